// The folder tree's popup menus and the commands behind them: albums, new folders and virtual
// folders, deleting, new documents, shell verbs, properties and volume labels; opening and
// closing whole subtrees, moving albums, album folders and virtual folders among their
// siblings, and the popups of the search results and the recycle bin.
#include "ctlFolderList.h"

#include "DriveTable.h"
#include "FileComEntries.h"
#include "MainWindowSeams.h"
#include "SystemServices.h"
#include "fomAlbumPropaty.h"
#include "fomTextInput.h"
#include "modAlbumCtrl.h"
#include "modFileCom.h"
#include "modFileCtrl.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modFolderDlg3.h"
#include "modMoveDelSub.h"
#include "modProgramCtrl.h"
#include "modSettings.h"
#include "modShellEx.h"
#include "modShiftCtrl.h"
#include "modStdLib.h"
#include "modTrash.h"
#include "modTreePicture.h"
#include "modVirtualCtrl.h"
#include "modVolumeCtrl.h"

#include <algorithm>

namespace {

constexpr int32_t kH = kTreePictureSize;
constexpr int32_t kW = kTreePictureSize;
// The check in mnuAlbumAdd_Click refuses at this count, so with 99 albums one more is made and
// with 100 none is. CreateAlbumRow itself does not test it.
constexpr int32_t kMaxAlbums = 100;

// The wait cursor of the main window for the length of a command.
class WaitCursor {
public:
    // The destructor ends the hourglass, so each early return of a command also gives the normal
    // pointer back.
    WaitCursor() { MainWindowStatus().SetMousePointer(vbHourglass); }
    ~WaitCursor() { MainWindowStatus().SetMousePointer(vbDefault); }
    // Not copyable, since a destroyed copy would reset the pointer while the command is still
    // running.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Appends a backslash only where one is lacking: "C:\" stays as it is and "C:\a" becomes "C:\a\".
// An empty path stays empty, so that a missing folder does not turn into the root of the current
// drive.
std::string WithSep(std::string path)
{
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path;
}

// The object name lets the separator be found by name later, as with the menu items.
QAction* Separator(QMenu* menu, const char* name)
{
    QAction* a = menu->addSeparator();
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

} // namespace

// ====================================================================== the menus

void ctlFolderList::BuildMenus()
{
    // Makes one entry and wires it to a member function. The click goes through OnPopupRow, which
    // first makes the row under the popup the current one, because the commands work on CrntIdx.
    // The command pointer is captured by value, as the connection outlives this call.
    auto item = [this](QMenu* menu, const char* name, const char* caption, void (ctlFolderList::*command)()) {
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, command] { OnPopupRow(command); });
        return a;
    };

    mnuPopup = new QMenu(QStringLiteral("ﾎﾟｯﾌﾟｱｯﾌﾟ"), this);
    mnuPopup->setObjectName(QStringLiteral("mnuPopup"));
    mnuFolderWindows = mnuPopup->addMenu(QStringLiteral("(Windows標準)"));
    mnuFolderWindows->setObjectName(QStringLiteral("mnuFolderWindows"));
    // Entry 0 is made once and stays for good. ShowFolderPopup fills it in, appends more entries
    // when there are more verbs, and uses this one for the "none" text when there are no verbs.
    mnuFolderProg.push_back(mnuFolderWindows->addAction(QString()));
    mnuFolderProg[0]->setObjectName(QStringLiteral("mnuFolderProg"));
    // The verb entries need an index, so they cannot use OnPopupRow. They look the row up again by
    // its ID in the same way, but do nothing at all when the popup was opened without a row.
    connect(mnuFolderProg[0], &QAction::triggered, this, [this] {
        if (PopupRowID < 0 || FindRowIdx(PopupRowID) < 0) return;
        CrntIdx = FindRowIdx(PopupRowID);
        mnuFolderProg_Click(0);
    });
    Separator(mnuPopup, "mnuPart5");
    mnuFolderShell = mnuPopup->addMenu(QStringLiteral("新規作成(&N)"));
    mnuFolderShell->setObjectName(QStringLiteral("mnuFolderShell"));
    mnuFolderNew = item(mnuFolderShell, "mnuFolderNew", "新規ﾌｫﾙﾀﾞ作成(&N)", &ctlFolderList::mnuFolderNew_Click);
    Separator(mnuFolderShell, "mnuFolderNewPart1");
    mnuFolderNewList.push_back(mnuFolderShell->addAction(QString()));
    mnuFolderNewList[0]->setObjectName(QStringLiteral("mnuFolderNewList"));
    mnuFolderNewList[0]->setVisible(false);
    // Same lookup as for the verb entries: the row is found anew by ID, since its index may have
    // changed while the menu was open.
    connect(mnuFolderNewList[0], &QAction::triggered, this, [this] {
        if (PopupRowID < 0 || FindRowIdx(PopupRowID) < 0) return;
        CrntIdx = FindRowIdx(PopupRowID);
        mnuFolderNewList_Click(0);
    });
    mnuFolderDel = item(mnuPopup, "mnuFolderDel", "選択ﾌｫﾙﾀﾞを削除(&D)", &ctlFolderList::mnuFolderDel_Click);
    mnuFolderReName = item(mnuPopup, "mnuFolderReName", "名前の変更(&M)", &ctlFolderList::mnuFolderReName_Click);
    mnuFolderTitle = item(mnuPopup, "mnuFolderTitle", "表示ラベルの変更(&L)", &ctlFolderList::mnuFolderTitle_Click);
    Separator(mnuPopup, "mnuPart0");
    mnuFolderTreeOpen =
        item(mnuPopup, "mnuFolderTreeOpen", "ﾌｫﾙﾀﾞ以降をすべて開く(&O)", &ctlFolderList::mnuFolderTreeOpen_Click);
    mnuFolderTreeClose =
        item(mnuPopup, "mnuFolderTreeClose", "ﾌｫﾙﾀﾞ以降をすべて閉じる(&C)", &ctlFolderList::mnuFolderTreeClose_Click);
    mnuFolderTreeAnalysis = item(mnuPopup, "mnuFolderTreeAnalysis", "ﾌｫﾙﾀﾞ以降のﾌｧｲﾙをすべて調査する(&S)",
                                 &ctlFolderList::mnuFolderTreeAnalysis_Click);
    mnuFolderTreeClear = item(mnuPopup, "mnuFolderTreeClear", "ﾌｫﾙﾀﾞ以降の情報をﾃﾞｰﾀﾍﾞｰｽから除去する",
                              &ctlFolderList::mnuFolderTreeClear_Click);
    // Hidden here and again on each showing of the folder popup.
    mnuFolderTreeClear->setVisible(false);
    Separator(mnuPopup, "mnuPart1");
    mnuFolderUp = item(mnuPopup, "mnuFolderUp", "上に移動(&U)", &ctlFolderList::mnuFolderUp_Click);
    mnuFolderDown = item(mnuPopup, "mnuFolderDown", "下に移動(&W)", &ctlFolderList::mnuFolderDown_Click);
    Separator(mnuPopup, "mnuPart2");
    mnuAlbumAdd = item(mnuPopup, "mnuAlbumAdd", "新規アルバムを作成(&K)", &ctlFolderList::mnuAlbumAdd_Click);
    mnuAlbumDelete = item(mnuPopup, "mnuAlbumDelete", "アルバムを削除(&E)", &ctlFolderList::mnuAlbumDelete_Click);
    Separator(mnuPopup, "mnuPart4");
    mnuFolderAdd = item(mnuPopup, "mnuFolderAdd", "アルバムに追加(&A)", &ctlFolderList::mnuFolderAdd_Click);
    mnuFolderRemove = item(mnuPopup, "mnuFolderRemove", "アルバムから除去(&P)", &ctlFolderList::mnuFolderRemove_Click);
    Separator(mnuPopup, "mnuPart3");
    mnuFolderProperties =
        item(mnuPopup, "mnuFolderProperties", "プロパティ(&R)", &ctlFolderList::mnuFolderProperties_Click);

    mnuSearch = new QMenu(QStringLiteral("検索結果用ポップアップ"), this);
    mnuSearch->setObjectName(QStringLiteral("mnuSearch"));
    item(mnuSearch, "mnuVFolderNew", "新規仮想ﾌｫﾙﾀﾞ作成(&N)", &ctlFolderList::mnuVFolderNew_Click);
    Separator(mnuSearch, "mnuSearchPart1");
    // Same commands as in the folder popup. They tell the search results row apart by its RowID 2
    // and then open virtual folders instead of folders on disk.
    item(mnuSearch, "mnuSearchTreeOpen", "ﾌｫﾙﾀﾞ以降をすべて開く(&O)", &ctlFolderList::mnuFolderTreeOpen_Click);
    item(mnuSearch, "mnuSearchTreeClose", "ﾌｫﾙﾀﾞ以降をすべて閉じる(&C)", &ctlFolderList::mnuFolderTreeClose_Click);
    Separator(mnuSearch, "mnuSearchPart2");
    mnuSearchAllDelete =
        item(mnuSearch, "mnuSearchAllDelete", "検索結果をすべて削除する(&R)", &ctlFolderList::mnuSearchAllDelete_Click);

    mnuTrash = new QMenu(QStringLiteral("ごみ箱用ポップアップ"), this);
    mnuTrash->setObjectName(QStringLiteral("mnuTrash"));
    item(mnuTrash, "mnuTrashOpen", "開く(&O)", &ctlFolderList::mnuTrashOpen_Click);
    mnuTrashCrear = item(mnuTrash, "mnuTrashCrear", "ごみ箱を空にする(&B)", &ctlFolderList::mnuTrashCrear_Click);
    Separator(mnuTrash, "mnuTrashPart1");
    item(mnuTrash, "mnuTrashProperties", "プロパティ(&P)", &ctlFolderList::mnuTrashProperties_Click);
}

// A negative PopupRowID means the popup was opened over no row. The command then runs with CrntIdx
// as it stands, and has to check the index itself.
void ctlFolderList::OnPopupRow(void (ctlFolderList::*command)())
{
    if (PopupRowID >= 0) {
        // The row may have moved or gone while the menu was up: a rescan, a drive change.
        const int32_t idx = FindRowIdx(PopupRowID);
        if (idx < 0) return;
        CrntIdx = idx;
    }
    (this->*command)();
}

// The position arrives in the coordinates of this control, while exec wants screen coordinates.
// The call blocks until the menu is closed, so rows may change before it returns.
void ctlFolderList::ExecPopup(QMenu* menu, const QPoint& at) { menu->exec(mapToGlobal(at)); }

int32_t ctlFolderList::DirVerbs(std::vector<std::string>& captions, std::vector<std::string>& verbs)
{
    return GetDirVerbs(captions, verbs);
}

// A negative result is what mnuFolderProg_Click reports to the user as a failure.
int32_t ctlFolderList::RunDirVerb(const std::string& path, const std::string& verb)
{
    return ExecProgramFiles(0, {path}, 1, verb);
}

// AddAlbumFolder takes an empty result as "nothing chosen" and adds nothing.
std::string ctlFolderList::PickAlbumFolder(const std::string& start)
{
    return BrowseFolder(nullptr, "アルバムに追加するフォルダを選択して下さい。", start, 13);
}

void ctlFolderList::ShowFolderProps(const std::string& path) { ShowFileProps(path); }

// FolderProperties refreshes the album's icon only when this returns 0.
int32_t ctlFolderList::AlbumPropertiesDialog(int32_t AID)
{
    fomAlbumPropaty dialog(MainWindowStatus().Owner());
    return dialog.View(AID);
}

int32_t ctlFolderList::TrashItemCount() { return CountTrash(""); }

void ctlFolderList::ShowTrashProperties() { ShowTrashProps(); }

// ====================================================================== showing the popups

void ctlFolderList::ShowTreePopup(int32_t Idx)
{
    // With an index given, the popup is placed on that row's label; with a negative one, at the
    // last press position, whose row is taken from PressIdx. PressIdx may lie outside the table,
    // so the RowID is read only after a range check and is -1 otherwise.
    const int32_t row = Idx >= 0 ? Idx : PressIdx;
    const int32_t rowID = row >= 0 && row < RowCount() ? Rows[static_cast<size_t>(row)].RowID : -1;
    int32_t x = 0, y = 0;
    if (Idx >= 0 && Idx < RowCount()) {
        // Middle of the label, vertically relative to the first visible row. For a row at level 1
        // with Idx 5 and TopIdx 2, x is two cells plus half the text width plus the surface
        // offset, and y is three and a half cells.
        x = kW * (GetRowLevel(Idx) + 1) + Rows[static_cast<size_t>(Idx)].TextWidth / 2 + DrawingSurface()->x();
        y = kH * (Idx - TopIdx) + kH / 2;
    } else {
        x = static_cast<int32_t>(PressX) + DrawingSurface()->x();
        y = static_cast<int32_t>(PressY) + DrawingSurface()->y();
    }
    // Has to be set before the menu is shown, because the click handlers read it while exec is
    // still running.
    PopupRowID = rowID;
    if (rowID == 2)
        ShowSearchPopup(row, x, y);
    else if (rowID == 3)
        ShowTrashPopup(row, x, y);
    else
        ShowFolderPopup(rowID >= 0 ? row : RowCount(), x, y);
}

// Greys or enables each entry from the kind of row, then shows the menu. An index outside the
// table, which ShowTreePopup passes as RowCount() for empty space, is judged by a default record,
// so the same tests serve both cases.
void ctlFolderList::ShowFolderPopup(int32_t Idx, int32_t X, int32_t Y)
{
    const bool inTable = Idx >= 0 && Idx < RowCount();
    const FolderListRec none;
    // This is a reference into Rows, not a copy. It must not be read after ExecPopup, since a
    // command run from the menu can insert or remove rows.
    const FolderListRec& r = inTable ? Rows[static_cast<size_t>(Idx)] : none;
    const bool folder = r.DID >= 0;
    const bool vfolder = r.VFID >= 0;
    const bool album = r.AID >= 0;
    const bool present = r.ExistFlg;
    const bool drive = r.DriveFlg;
    // True only for direct children of the search results row or of an album. inAlbumBranch below
    // is wider: it holds at any depth under an album.
    const bool underAlbumOrSearch = inTable && (r.ParentID == 2 || GetRowAID(r.ParentID) >= 0);
    const bool inAlbumBranch = inTable && GetRowAID(r.RootID) >= 0;

    mnuFolderWindows->setEnabled(folder);
    // The submenu and its entry in the parent menu are enabled separately; the entry is what the
    // user sees greyed.
    mnuFolderWindows->menuAction()->setEnabled(folder);
    if (folder) {
        std::vector<std::string> captions, verbs;
        // A negative count, meaning failure, is handled like an empty list.
        const int32_t n = std::max(0, DirVerbs(captions, verbs));
        for (int32_t i = 0; i < n; ++i) {
            // Entries are added when needed and reused from then on, so each action is connected
            // once. The captured i equals the action's position in mnuFolderProg, because the
            // action is pushed right at that index.
            if (i >= static_cast<int32_t>(mnuFolderProg.size())) {
                QAction* a = mnuFolderWindows->addAction(QString());
                a->setObjectName(QStringLiteral("mnuFolderProg"));
                connect(a, &QAction::triggered, this, [this, i] {
                    if (PopupRowID < 0 || FindRowIdx(PopupRowID) < 0) return;
                    CrntIdx = FindRowIdx(PopupRowID);
                    mnuFolderProg_Click(i);
                });
                mnuFolderProg.push_back(a);
            }
            QAction* a = mnuFolderProg[static_cast<size_t>(i)];
            a->setEnabled(true);
            a->setVisible(true);
            a->setText(QString::fromStdString(captions[static_cast<size_t>(i)]));
            // The verb travels in the action's data; mnuFolderProg_Click reads it from there, not
            // from the caption.
            a->setData(QString::fromStdString(verbs[static_cast<size_t>(i)]));
        }
        // Hides entries left from a longer list. With five entries made earlier and three verbs
        // now, entries 3 and 4 disappear but stay for later use.
        for (size_t i = static_cast<size_t>(n); i < mnuFolderProg.size(); ++i) mnuFolderProg[i]->setVisible(false);
        // The loop above has just hidden entry 0, so it is shown again, disabled, to keep the
        // submenu from being empty.
        if (n == 0) {
            mnuFolderProg[0]->setVisible(true);
            mnuFolderProg[0]->setEnabled(false);
            mnuFolderProg[0]->setText(QStringLiteral("（なし）"));
            mnuFolderProg[0]->setData(QString());
        }
    }

    mnuFolderShell->menuAction()->setEnabled(true);
    // On the search results row this entry makes a virtual folder, which needs no folder on disk;
    // elsewhere the folder must exist.
    mnuFolderNew->setEnabled(r.RowID == 2 || (folder && present));
    for (QAction* a : mnuFolderNewList) a->setEnabled(folder && present);
    // DirDeleteSub refuses drive roots too, so the rule also holds when deletion is started
    // without this menu.
    mnuFolderDel->setEnabled((folder || vfolder) && !drive);
    mnuFolderReName->setEnabled(album || vfolder || (folder && present && !drive));
    mnuFolderTitle->setEnabled(drive || underAlbumOrSearch);
    const bool subtree = folder || album || r.RowID == 2;
    mnuFolderTreeOpen->setEnabled(subtree);
    mnuFolderTreeClose->setEnabled(subtree);
    mnuFolderTreeAnalysis->setEnabled(folder);
    mnuFolderTreeClear->setVisible(false);
    // Plain folders can move only as direct children of an album or of the search results, because
    // only there is their order kept by hand. IsMovableRow tests the row again when the command
    // runs.
    const bool movable = album || vfolder || (folder && underAlbumOrSearch);
    mnuFolderUp->setEnabled(movable);
    mnuFolderDown->setEnabled(movable);
    mnuAlbumAdd->setEnabled(true);
    mnuAlbumDelete->setEnabled(album);
    mnuFolderAdd->setEnabled(album);
    // Removal takes the album from the parent row, so a folder deeper inside an album folder is
    // not offered it.
    mnuFolderRemove->setEnabled(folder && inAlbumBranch && underAlbumOrSearch);
    mnuFolderProperties->setEnabled(album || (folder && present));
    ExecPopup(mnuPopup, QPoint(X, Y));
}

void ctlFolderList::ShowSearchPopup(int32_t Idx, int32_t X, int32_t Y)
{
    (void)Idx;
    mnuSearchAllDelete->setEnabled(GetVFolderCount() > 0);
    ExecPopup(mnuSearch, QPoint(X, Y));
}

void ctlFolderList::ShowTrashPopup(int32_t Idx, int32_t X, int32_t Y)
{
    (void)Idx;
    // A count that failed leaves the command offered: emptying reports for itself.
    mnuTrashCrear->setEnabled(TrashItemCount() != 0);
    ExecPopup(mnuTrash, QPoint(X, Y));
}

// ====================================================================== albums

int32_t ctlFolderList::CreateAlbumRow(const std::string& name)
{
    // The album is created first, since its row record is built from its ID. The row goes directly
    // before the search results row (RowID 2), which keeps albums above it; without that row it
    // goes to the end.
    const int32_t AID = CreateAlbum(name);
    int32_t pos = FindRowIdx(2);
    if (pos < 0) pos = RowCount();
    FolderListRec rec = AlbumRowRec(AID);
    // Read before rec is moved into the table, as rec must not be relied on afterwards. Callers
    // get the RowID rather than an index, which later inserts would shift.
    const int32_t rowID = rec.RowID;
    InsertRow(pos, std::move(rec));
    return rowID;
}

// The album ID is fetched while the row still exists; after DeleteRow it could no longer be looked
// up.
void ctlFolderList::DeleteAlbumRow(int32_t RowID)
{
    const int32_t AID = GetRowAID(RowID);
    DeleteRow(RowID);
    if (AID >= 0) DeleteAlbum(AID);
}

void ctlFolderList::mnuAlbumAdd_Click()
{
    std::vector<int32_t> aids;
    if (ListAlbum(aids) >= kMaxAlbums) {
        platform::MsgBox("アルバムは 100冊以上作れません。", platform::vbExclamation, "");
        return;
    }
    const int32_t rowID = CreateAlbumRow("新規アルバム");
    // CrntIdx is set first, so that the two calls below find the new album as the current row.
    CrntIdx = FindRowIdx(rowID);
    MoveCrnt(0);
    DirNameChange();
}

void ctlFolderList::mnuAlbumDelete_Click()
{
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return;
    // A copy, because the question box lets events run and the deletion changes Rows; a reference
    // could then point at another row or at nothing.
    const FolderListRec r = Rows[static_cast<size_t>(CrntIdx)];
    if (r.AID < 0) return;
    const std::string question = "アルバム「" + GetAlbumName(r.AID) + "」を削除します。宜しいですか？";
    if (platform::MsgBox(question, platform::vbYesNo | platform::vbDefaultButton1, "") != platform::vbYes) return;
    DeleteAlbumRow(r.RowID);
    ListView();
}

// Puts a folder chosen by the user into the current album. Each step can end it quietly: no album
// row, nothing chosen, a path that does not exist, or no ID or row for the folder.
void ctlFolderList::AddAlbumFolder()
{
    if (CrntIdx < 1 || CrntIdx >= RowCount()) return;
    const FolderListRec r = Rows[static_cast<size_t>(CrntIdx)];
    if (r.AID < 0) return;
    const std::string path = PickAlbumFolder(GetFolderPath(r.DID));
    if (path.empty() || !DiskDirExist(path)) return;
    const int32_t DID = AddFolder(path, -1);
    if (DID < 0) return;
    // The row comes first and the album entry second, so a folder that gets no row is not recorded
    // in the album either.
    if (AddFolderRow(DID, r.RowID) < 0) return;
    AddAlbumDID(r.AID, DID);
    ListCrntView();
}

void ctlFolderList::mnuFolderAdd_Click() { AddAlbumFolder(); }

void ctlFolderList::mnuFolderRemove_Click()
{
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return;
    const FolderListRec r = Rows[static_cast<size_t>(CrntIdx)];
    // The album is read from the parent row, so only direct children of an album pass; for others
    // the ID is negative and the command ends.
    const int32_t AID = GetRowAID(r.ParentID);
    if (AID < 0 || r.DID < 0) return;
    DelAlbumDID(AID, r.DID);
    DeleteRow(r.RowID);
    // Moves to the row above the removed one. At index 0 it stays where it is, so the index never
    // becomes negative.
    if (CrntIdx > 0) --CrntIdx;
    MoveCrnt(0);
}

// ====================================================================== new folders, deleting

void ctlFolderList::mnuFolderNew_Click()
{
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return;
    const FolderListRec r = Rows[static_cast<size_t>(CrntIdx)];
    if (r.DID >= 0) {
        // GetFreePath returns a name not yet taken, or an empty string if it finds none.
        const std::string path = GetFreePath(WithSep(GetFolderPath(r.DID)) + "新しいフォルダ");
        if (path.empty()) {
            platform::MsgBox("新しいフォルダ名が取得できませんでした。", platform::vbExclamation, "新規フォルダの作成");
            return;
        }
        if (DiskMakeDir(path)) { // true: it failed
            platform::MsgBox("\"" + platform::NameForPeople(PathFileName(path)) + "\" の作成に失敗しました。", platform::vbExclamation,
                             "新規フォルダの作成");
            return;
        }
        const int32_t DID = AddFolder(path, -1);
        // From here on the folder already exists on disk. If the row does not expand, only the
        // selecting and renaming are left out.
        if (ExpandRow(r.RowID) < 1) return;
        // The same folder can have rows under a drive and under albums, so the search is limited
        // to the root in which the user gave the command.
        const int32_t rowID = FindRowInRoot(DID, r.RootID);
        if (rowID < 0) return;
        CrntIdx = FindRowIdx(rowID);
        MoveCrnt(0);
        DirNameChange();
    } else if (r.RowID == 2) {
        const int32_t VFID = AddVFolder("新しい仮想フォルダ", {}, 0);
        // The row is expanded first so that the new virtual folder has a row to be found.
        ExpandRow(2);
        const int32_t rowID = FindVFolderRow(VFID, r.RootID);
        if (rowID < 0) return;
        CrntIdx = FindRowIdx(rowID);
        MoveCrnt(0);
        DirNameChange();
    }
}

// From the search popup OnPopupRow has made row 2 current, so the shared command takes its virtual
// folder branch.
void ctlFolderList::mnuVFolderNew_Click() { mnuFolderNew_Click(); }

void ctlFolderList::mnuFolderDel_Click()
{
    const WaitCursor wait;
    DirDelete(IsShiftDown() ? 1 : 0);
}

void ctlFolderList::DirDelete(int16_t Shift)
{
    // On any result but 0 the current row stays put, so a declined or failed deletion does not
    // move the selection.
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return;
    if (DirDeleteSub(Rows[static_cast<size_t>(CrntIdx)].RowID, Shift) != 0) return;
    if (CrntIdx > 0) --CrntIdx;
    MoveCrnt(0);
}

// Returns 0 when done, 1 when no folder was deleted, for instance because the user declined, and
// -1 when the row is gone or is of a kind that cannot be deleted, such as an album.
int32_t ctlFolderList::DirDeleteSub(int32_t Id, int16_t Shift)
{
    const int32_t idx = FindRowIdx(Id);
    if (idx < 0) return -1;
    const FolderListRec r = Rows[static_cast<size_t>(idx)];
    if (r.DID >= 0) {
        // A drive root is never deleted nor sent to the recycle bin.
        if (r.DriveFlg) return -1;
        const std::string path = GetFolderPath(r.DID);
        if (path.empty()) return -1;
        // Shift reverses the configured mode. With DelMode 1, a plain delete is for good and Shift
        // sends to the bin; with any other mode, a plain delete goes to the bin and Shift deletes
        // for good.
        const bool forGood = (Settings.DelMode == 1) != ((Shift & 1) != 0);
        const std::vector<std::string> paths{path};
        const int32_t n = forGood ? DeletePathsAsk(paths, 1) : TrashPathsAsk(paths, 1);
        return n > 0 ? 0 : 1;
    }
    if (r.VFID >= 0) {
        // The rows go before the virtual folder itself, so no row is left with an ID that no
        // longer exists.
        DeleteRowsOfVFID(r.VFID);
        DeleteVFolder(r.VFID);
        return 0;
    }
    return -1;
}

// ====================================================================== documents, verbs, properties, labels

int32_t ctlFolderList::FolderNewMake(const std::string& sfx)
{
    // Returns -1 when no file was made, 0 when it was made but could not be brought up in the
    // list, and 1 otherwise. A missing picture list still gives 1, as the file itself is there.
    const int32_t DID = SelectDirID();
    // Without a folder there is nowhere to make it (not the working folder of the program).
    if (DID < 0) return -1;
    const std::string path = GetFolderPath(DID);
    if (path.empty()) return -1;
    const std::string made = MakeShellNewFile(path, sfx);
    if (made.empty()) return -1;
    // The folder is refreshed before the file is looked up for selection. A result under 1 ends
    // here with 0, since the file has been made all the same.
    if (RaiseRefresh(DID) < 1) return 0;
    const int32_t FID = FL_AddFile(made);
    if (FID < 0) return 0;
    if (PicListLink) {
        PicListLink->CrntSelFID(FID);
        PicListLink->TakeFocus();
        PicListLink->FileNameChange();
    }
    return 1;
}

void ctlFolderList::mnuFolderNewList_Click(int32_t Index)
{
    if (Index < 0 || Index >= static_cast<int32_t>(mnuFolderNewList.size())) return;
    // The action's data holds the suffix of the new document.
    FolderNewMake(mnuFolderNewList[static_cast<size_t>(Index)]->data().toString().toStdString());
}

void ctlFolderList::mnuFolderProg_Click(int32_t Index)
{
    if (Index < 0 || Index >= static_cast<int32_t>(mnuFolderProg.size())) return;
    // Row 0 is left out as well as indexes beyond the table.
    if (CrntIdx <= 0 || CrntIdx >= RowCount()) return;
    const std::string path = GetFolderPath(Rows[static_cast<size_t>(CrntIdx)].DID);
    if (path.empty()) return;
    QAction* a = mnuFolderProg[static_cast<size_t>(Index)];
    if (RunDirVerb(path, a->data().toString().toStdString()) < 0)
        platform::MsgBox("\"" + a->text().toStdString() + " の処理に失敗しました。", platform::vbCritical,
                         "プログラム起動のエラー");
}

void ctlFolderList::FolderProperties()
{
    // Albums get their own dialog, other rows the shell's property sheet. Row 0 has neither, and a
    // row without a folder path does nothing.
    if (CrntIdx < 1 || CrntIdx >= RowCount()) return;
    const FolderListRec r = Rows[static_cast<size_t>(CrntIdx)];
    if (r.AID < 0) {
        const std::string path = GetFolderPath(r.DID);
        if (!path.empty()) ShowFolderProps(path);
        return;
    }
    if (AlbumPropertiesDialog(r.AID) != 0) return;
    // Looked up again by ID, since the table may have changed while the dialog was open; r is a
    // copy from before it.
    const int32_t idx = FindRowIdx(r.RowID);
    if (idx < 0) return;
    Rows[static_cast<size_t>(idx)].IconNo = AlbumIconNo(r.AID);
    ListView();
}

void ctlFolderList::mnuFolderProperties_Click() { FolderProperties(); }

void ctlFolderList::mnuFolderTitle_Click()
{
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return;
    const FolderListRec r = Rows[static_cast<size_t>(CrntIdx)];
    if (r.VID < 0) return;
    // The recheck can change the table and the exist flag, so the index is found again and the
    // flag is read from Rows, not from the copy r.
    RecheckExist(r.RowID);
    const int32_t idx = FindRowIdx(r.RowID);
    if (idx < 0) return;
    // Under root 0 the drive must be present now. Elsewhere, such as in an album, the label of an
    // absent volume can still be edited.
    if (r.RootID == 0 && !Rows[static_cast<size_t>(idx)].ExistFlg) return;
    // The volume as its drive row names it; one not mounted now by its root and remembered label.
    const std::string root = GetVolumeRoot(r.VID) + "\\";
    std::string name = platform::DriveForPeople(root);
    if (const std::string label = GetVolumeLabel(r.VID); name == root && !label.empty())
        name += "  [" + TreeLabelCase(label) + "]";
    std::string text = GetVolumeTitle(r.VID);
    fomTextInput input(MainWindowStatus().Owner());
    // text goes in as the current label and comes back edited; a negative result means cancelled,
    // and nothing is stored.
    if (input.EditEx(text, "表示ラベルの編集", "\"" + name + "\" の表示ラベルを入力して下さい。", "") < 0) return;
    SetVolumeTitle(r.VID, text);
    // The label belongs to the volume, not to the row, so each row with this VID is redrawn,
    // including those in other branches.
    for (int32_t id : RowIDsWith(&FolderListRec::VID, r.VID)) RefreshFolderRow(id);
    ListView();
}

// ====================================================================== subtrees

void ctlFolderList::mnuFolderTreeOpen_Click()
{
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return;
    const WaitCursor wait;
    const FolderListRec r = Rows[static_cast<size_t>(CrntIdx)];
    // Collects just the folders that change from closed to open. They are reported in one Clicks
    // signal at the end, when the table is complete, rather than one by one while rows are still
    // being inserted.
    std::vector<int32_t> DIDs;
    int32_t nDID = 0;
    if (r.DID >= 0) {
        RecheckExist(r.RowID);
        const int32_t idx = FindRowIdx(r.RowID);
        if (idx < 0) return;
        if (!Rows[static_cast<size_t>(idx)].Opn) {
            Rows[static_cast<size_t>(idx)].Opn = true;
            DIDs.push_back(r.DID);
            nDID = 1;
        }
        const int32_t added = OpenSubTree(r.RowID, DIDs, nDID);
        // Rows may have shifted during the recheck and the inserts, so the index is taken again
        // from the ID.
        CrntIdx = FindRowIdx(r.RowID);
        // Brings the last row of the subtree into view first and then the current row, so the
        // second call has the final word. At index 4 with 7 rows added, the first target is 11.
        ListIndexView(CrntIdx + added);
        ListCrntView();
    } else if (r.AID >= 0) {
        Rows[static_cast<size_t>(CrntIdx)].Opn = true;
        // The open state of an album is also stored with the album, not just in its row.
        SetAlbumOpen(r.AID, true);
        std::vector<int32_t> albumDIDs;
        const int32_t n = GetAlbumDIDs(r.AID, albumDIDs);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t did = albumDIDs[static_cast<size_t>(i)];
            const int32_t child = AddFolderRow(did, r.RowID);
            const int32_t ci = FindRowIdx(child);
            if (ci < 0) continue;
            // A child that was open already is not reported again, but its subtree is still walked
            // below, as deeper folders may be closed.
            if (!Rows[static_cast<size_t>(ci)].Opn) {
                Rows[static_cast<size_t>(ci)].Opn = true;
                DIDs.push_back(did);
                ++nDID;
            }
            OpenSubTree(child, DIDs, nDID);
        }
        CrntIdx = FindRowIdx(r.RowID);
        ListCrntView();
    } else if (r.RowID == 2) {
        Rows[static_cast<size_t>(CrntIdx)].Opn = true;
        std::vector<int32_t> vfids, opened;
        std::vector<std::string> names;
        const int32_t n = ListVFolder(vfids, names);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t ri = FindRowIdx(AddVFolderRow(vfids[static_cast<size_t>(i)]));
            if (ri < 0 || Rows[static_cast<size_t>(ri)].Opn) continue;
            Rows[static_cast<size_t>(ri)].Opn = true;
            opened.push_back(vfids[static_cast<size_t>(i)]);
        }
        CrntIdx = FindRowIdx(r.RowID);
        ListCrntView();
        // Virtual folders have a signal of their own; the return keeps the folder signal from
        // following it.
        if (!opened.empty()) emit VClicks(opened, static_cast<int32_t>(opened.size()), true);
        return;
    } else {
        return;
    }
    if (nDID > 0) emit Clicks(std::vector<int32_t>(DIDs.begin(), DIDs.begin() + nDID), nDID, true);
}

// Opens everything below one row, depth first, appending newly opened folders to DIDs and counting
// them in nDID. Returns the number of rows below it, open before or not: two children, the first
// with three leaves, give (1+3)+(1+0) = 5.
int32_t ctlFolderList::OpenSubTree(int32_t RowID, std::vector<int32_t>& DIDs, int32_t& nDID)
{
    int32_t idx = FindRowIdx(RowID);
    if (idx < 0) return 0;
    // A copy, since the inserts below can move the storage of Rows.
    const FolderListRec r = Rows[static_cast<size_t>(idx)];
    if (r.DID < 0) return 0;
    std::vector<int32_t> kids;
    int32_t n = 0;
    if (r.ExistFlg) {
        n = ScanSubDIDs(r.DID, kids);
        if (n >= 0)
            DeleteMissingFolders(kids, n, r.DID);
        else // a folder that cannot be listed is not an empty one: what the catalogue knows
            n = ListChildFolder(kids, r.DID);
    } else if (r.RootID == 0 || GetRowAID(r.RootID) >= 0) {
        // A folder not present now still shows its catalogued children under root 0 and in albums;
        // in other branches n stays 0.
        n = ListChildFolder(kids, r.DID);
    }
    n = std::max(n, 0);
    // Cuts the list to nDID entries, so that each push_back lands at index nDID and list and
    // counter stay in step through the recursion.
    DIDs.resize(static_cast<size_t>(std::max(nDID, 0)));
    DIDs.reserve(DIDs.size() + static_cast<size_t>(n));
    int32_t added = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t did = kids[static_cast<size_t>(i)];
        const int32_t child = AddFolderRow(did, RowID);
        const int32_t ci = FindRowIdx(child);
        // A folder that went while the subtree opened has no row to open.
        if (ci < 0) continue;
        if (!Rows[static_cast<size_t>(ci)].Opn) {
            Rows[static_cast<size_t>(ci)].Opn = true;
            DIDs.push_back(did);
            ++nDID;
        }
        added += 1 + OpenSubTree(child, DIDs, nDID);
    }
    if ((idx = FindRowIdx(RowID)) >= 0) {
        // The row is fetched again after the inserts. SubCount takes the larger of the children
        // found and the child rows present, so it is never below what the tree shows.
        FolderListRec& back = Rows[static_cast<size_t>(idx)];
        back.SubCount = std::max(n, back.ChildCount);
    }
    return added;
}

void ctlFolderList::mnuFolderTreeClose_Click()
{
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return;
    const WaitCursor wait;
    const int32_t rowID = Rows[static_cast<size_t>(CrntIdx)].RowID;
    RecheckExist(rowID);
    const int32_t idx = FindRowIdx(rowID);
    if (idx < 0) return;
    std::vector<int32_t> DIDs, VFIDs;
    // A reference into Rows, good only until RemoveSubRows takes rows out; it is not used after
    // that.
    FolderListRec& r = Rows[static_cast<size_t>(idx)];
    // A row already closed is not reported as closing, but the rows below it are still removed.
    if (r.Opn) {
        if (r.DID >= 0)
            DIDs.push_back(r.DID);
        else if (r.VFID >= 0)
            VFIDs.push_back(r.VFID);
        else if (r.AID >= 0)
            SetAlbumOpen(r.AID, false);
        r.Opn = false;
    }
    int32_t nDID = static_cast<int32_t>(DIDs.size()), nVFID = static_cast<int32_t>(VFIDs.size());
    // RemoveSubRows extends both lists and counters with what it closes below this row. The
    // signals go out only after the table has been updated and drawn.
    if (RemoveSubRows(rowID, DIDs, nDID, VFIDs, nVFID) > 0) CrntIdx = FindRowIdx(rowID);
    ListCrntView();
    RaiseClosed(DIDs, nDID, VFIDs, nVFID);
}

void ctlFolderList::mnuFolderTreeAnalysis_Click()
{
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return;
    const WaitCursor wait;
    const FolderListRec r = Rows[static_cast<size_t>(CrntIdx)];
    if (r.DID < 0) return;
    // The files are examined by the picture list, so without one, or with the folder gone, nothing
    // happens.
    if (RecheckExist(r.RowID) && PicListLink) PicListLink->FolderTreeAnalysis(r.DID);
}

void ctlFolderList::mnuFolderTreeClear_Click()
{
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return;
    const int32_t DID = Rows[static_cast<size_t>(CrntIdx)].DID;
    if (DID < 0) return;
    DeleteFolderTree(DID);
    ListCrntView();
}

// ====================================================================== moving rows

bool ctlFolderList::IsMovableRow(int32_t RowID) const
{
    // Albums, and direct children of the search results or of an album, have an order of their own
    // that can be changed. Folders below a drive or deeper down do not.
    const int32_t idx = FindRowIdx(RowID);
    if (idx < 0) return false;
    const FolderListRec& r = Rows[static_cast<size_t>(idx)];
    return r.AID >= 0 || r.ParentID == 2 || GetRowAID(r.ParentID) >= 0;
}

void ctlFolderList::mnuFolderUp_Click()
{
    // The popup's row counts if there is one, otherwise the pressed row. A popup row that has
    // since gone gives a negative index and ends the command.
    const int32_t idx = PopupRowID >= 0 ? FindRowIdx(PopupRowID) : PressIdx;
    if (idx < 0 || idx >= RowCount()) return;
    const int32_t rowID = Rows[static_cast<size_t>(idx)].RowID;
    if (IsMovableRow(rowID)) MoveRowUp(rowID);
}

void ctlFolderList::mnuFolderDown_Click()
{
    const int32_t idx = PopupRowID >= 0 ? FindRowIdx(PopupRowID) : PressIdx;
    if (idx < 0 || idx >= RowCount()) return;
    const int32_t rowID = Rows[static_cast<size_t>(idx)].RowID;
    if (IsMovableRow(rowID)) MoveRowDown(rowID);
}

// Walks upwards to the nearest row with the same parent, passing over the subtree of the sibling
// above. Without such a sibling the row is already at the top and nothing changes.
void ctlFolderList::MoveRowUp(int32_t RowID)
{
    const int32_t idx = FindRowIdx(RowID);
    if (idx < 0) return;
    const FolderListRec& r = Rows[static_cast<size_t>(idx)];
    int32_t neighbour = -1;
    for (int32_t i = idx - 1; i >= 0 && neighbour < 0; --i) {
        const FolderListRec& o = Rows[static_cast<size_t>(i)];
        // Albums share their parent level with other kinds of rows, so an album may change places
        // only with another album.
        if (o.ParentID == r.ParentID && (r.AID < 0 || o.AID >= 0)) neighbour = o.RowID;
    }
    if (neighbour < 0) return;
    SwapRowBlocks(RowID, neighbour);
    ListView();
}

void ctlFolderList::MoveRowDown(int32_t RowID)
{
    const int32_t idx = FindRowIdx(RowID);
    if (idx < 0) return;
    const FolderListRec& r = Rows[static_cast<size_t>(idx)];
    int32_t neighbour = -1;
    // Mirror of MoveRowUp: the first hits downwards are this row's own descendants, whose parent
    // differs, so they are passed over.
    for (int32_t i = idx + 1; i < RowCount() && neighbour < 0; ++i) {
        const FolderListRec& o = Rows[static_cast<size_t>(i)];
        if (o.ParentID == r.ParentID && (r.AID < 0 || o.AID >= 0)) neighbour = o.RowID;
    }
    if (neighbour < 0) return;
    SwapRowBlocks(RowID, neighbour);
    ListView();
}

int32_t ctlFolderList::CountSubRows(int32_t RowID) const
{
    const int32_t idx = FindRowIdx(RowID);
    // SubtreeEnd is one past the last descendant: for a row at 4 whose subtree ends at 9, the rows
    // 5 to 8 count, which is 4.
    return idx < 0 ? 0 : SubtreeEnd(idx) - idx - 1;
}

int32_t ctlFolderList::SumChildCounts(int32_t RowID) const
{
    const int32_t idx = FindRowIdx(RowID);
    if (idx < 0) return 0;
    int32_t sum = 0;
    // The sum starts with the row itself, so its own children are included.
    for (int32_t i = idx; i < SubtreeEnd(idx); ++i) sum += Rows[static_cast<size_t>(i)].ChildCount;
    return sum;
}

// start and size are set only when the result is true. The block is the row together with all its
// descendants.
bool ctlFolderList::GetMoveBlock(int32_t RowID, int32_t& start, int32_t& size) const
{
    if (!IsMovableRow(RowID)) return false;
    start = FindRowIdx(RowID);
    size = 1 + CountSubRows(RowID);
    return true;
}

// Exchanges two sibling rows with their subtrees, then swaps their order in the catalogue to
// match. Both must be movable, otherwise nothing happens.
void ctlFolderList::SwapRowBlocks(int32_t a, int32_t b)
{
    if (a == b) return;
    int32_t aStart = 0, aSize = 0, bStart = 0, bSize = 0;
    if (!GetMoveBlock(a, aStart, aSize) || !GetMoveBlock(b, bStart, bSize)) return;
    // Blocks that overlap are a row and one of its own descendants: nothing to exchange.
    if (aStart < bStart + bSize && bStart < aStart + aSize) return;
    // Remembers the current row by ID, so the selection follows its row to the new place.
    const int32_t crntRow = CrntIdx >= 0 && CrntIdx < RowCount() ? Rows[static_cast<size_t>(CrntIdx)].RowID : -1;
    const FolderListRec ra = Rows[static_cast<size_t>(aStart)];
    const FolderListRec rb = Rows[static_cast<size_t>(bStart)];
    const std::vector<FolderListRec> old = Rows;
    std::vector<FolderListRec> table;
    table.reserve(old.size());
    // i runs over the old positions, and at either block the other one is written instead. With a
    // at 2 to 4 and b at 7 to 8, the new order is 0 1 7 8 5 6 2 3 4; this works whichever block
    // comes first and with different sizes.
    for (int32_t i = 0; i < static_cast<int32_t>(old.size());) {
        if (i == aStart) {
            table.insert(table.end(), old.begin() + bStart, old.begin() + bStart + bSize);
            i += aSize;
        } else if (i == bStart) {
            table.insert(table.end(), old.begin() + aStart, old.begin() + aStart + aSize);
            i += bSize;
        } else {
            table.push_back(old[static_cast<size_t>(i)]);
            ++i;
        }
    }
    Rows = std::move(table);
    // The remembered lookup position belongs to the old order, so it is dropped before FindRowIdx
    // is used again.
    FindHint = -1;
    if (crntRow >= 0) CrntIdx = FindRowIdx(crntRow);
    // Two folders change places within the album that is their root, two virtual folders in their
    // own list, and anything else is taken as a pair of albums.
    if (ra.DID >= 0 && rb.DID >= 0)
        SwapAlbumDID(GetRowAID(ra.RootID), ra.DID, rb.DID);
    else if (ra.VFID < 0 || rb.VFID < 0)
        SwapAlbum(ra.AID, rb.AID);
    else
        SwapVFolder(ra.VFID, rb.VFID);
}

// ====================================================================== search results and the bin

void ctlFolderList::mnuSearchAllDelete_Click()
{
    const int32_t idx = FindRowIdx(2);
    if (idx < 0) return;
    // Collapsed first, while the virtual folders still exist, so that their rows are closed before
    // the entries behind them are cleared.
    CollapseRow(2);
    // Also while the row is collapsed: the command says all search results go.
    ClearVFolders();
    // The row is looked up again after the clearing, and marked closed since nothing is left below
    // it.
    if (const int32_t i = FindRowIdx(2); i >= 0) Rows[static_cast<size_t>(i)].Opn = false;
    ListView();
}

void ctlFolderList::mnuTrashCrear_Click()
{
    EmptyTrash(MainWindowStatus().Owner(), "");
    // Recounted whatever the outcome, as the user may have declined or only part of the bin may
    // have been emptied.
    RecountTrash();
    ListView();
}

void ctlFolderList::mnuTrashOpen_Click() { OpenTrashWindow(); }

void ctlFolderList::mnuTrashProperties_Click() { ShowTrashProperties(); }
