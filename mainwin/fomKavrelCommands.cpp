// The main window's commands: the file and edit commands on the focused pane and on the list's
// files, the two context menus of the list, the dialogs and tools, help and refresh.
#include "fomKavrel.h"
#include "DriveTable.h"

#include "BackupCommands.h"
#include "DialogEntries.h"
#include "PopupMenuModel.h"
#include "Printers.h"
#include "SystemServices.h"
#include "ctlFolderList.h"
#include "ctlPicList.h"
#include "fomPicTypeList.h"
#include "fomProgramList.h"
#include "fomTextEditer.h"
#include "fomTextInput.h"
#include "modClipBoard.h"
#include "modFileListCtrl.h"
#include "modHelpCtrl.h"
#include "modProgramCtrl.h"
#include "modQsort.h"
#include "modSendToCtrl.h"
#include "modShellEx.h"
#include "modShiftCtrl.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// A null action reads as an empty tag, so the result of At can be handed on without a test of its
// own.
std::string Tag(const QAction* a) { return a ? a->data().toString().toStdString() : std::string(); }
void SetTag(QAction* a, const std::string& tag) { a->setData(Q(tag)); }

// A program ID from an item's Tag; none for a text that is not a whole number.
std::optional<int32_t> TagID(const QAction* a)
{
    // The whole text must be one number that fits int32_t: "12" gives 12, while "12a" and " 12"
    // give nothing, the first through the end check and the second through ec. A number too large
    // for the type also fails through ec. A null action yields an empty text and so ends here as
    // well, which lets the click handlers pass an index without checking it first.
    const std::string t = Tag(a);
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

// An index outside the array gives nullptr rather than an error; the handlers then return without
// doing anything.
QAction* At(const std::vector<QAction*>& items, int32_t i)
{
    return i >= 0 && i < static_cast<int32_t>(items.size()) ? items[static_cast<size_t>(i)] : nullptr;
}

// The full paths of the files, in their order.
std::vector<std::string> Paths(const std::vector<int32_t>& FIDs, int32_t n)
{
    // The loop stops at the smaller of n and the vector's size, so a count larger than the vector
    // cannot read past its end.
    std::vector<std::string> out;
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(FIDs.size()); ++i) out.push_back(FL_GetPath(FIDs[static_cast<size_t>(i)]));
    return out;
}

void ProgramStartError(int32_t id)
{
    platform::MsgBox(GetProgramTitle(id) + " の起動に失敗しました。", platform::vbCritical, "プログラム起動のエラー");
}

// Item i of a control array of menu items, loaded when missing: inserted before `before` (or
// appended), named as the array, its clicks going to the handler with its index.
QAction* LoadedItem(fomKavrel& w, std::vector<QAction*>& items, int32_t i, QMenu* menu, QAction* before,
                    void (fomKavrel::*handler)(int32_t))
{
    // Items are made one after another up to i, so an item's place in the array is also the index
    // its click reports. With one item present and i = 3, items 1, 2 and 3 are made. The index is
    // captured by value when the item is made, so the array must not be reordered or have items
    // removed from its middle.
    while (static_cast<int32_t>(items.size()) <= i) {
        const int32_t index = static_cast<int32_t>(items.size());
        auto* a = new QAction(menu);
        a->setObjectName(items.empty() ? QString() : items.front()->objectName());
        if (before) menu->insertAction(before, a);
        else menu->addAction(a);
        // The window is the context object of the connection, so the connection ends with the
        // window that the lambda refers to.
        QObject::connect(a, &QAction::triggered, &w, [&w, handler, index] { (w.*handler)(index); });
        items.push_back(a);
    }
    return items[static_cast<size_t>(i)];
}

// Writes the model's items into the array; the items beyond them are hidden, never unloaded.
void FillItems(fomKavrel& w, std::vector<QAction*>& items, const std::vector<PopupMenuItem>& model, QMenu* menu,
               QAction* before, void (fomKavrel::*handler)(int32_t), bool checks)
{
    // Each position reuses the item already loaded there, so its separator state, text, tag and
    // tick are all written anew; whatever the previous model left in the item must not show
    // through.
    for (size_t i = 0; i < model.size(); ++i) {
        QAction* a = LoadedItem(w, items, static_cast<int32_t>(i), menu, before, handler);
        // A program titled "-" stands for a separator line, as a menu caption "-" always does.
        a->setSeparator(model[i].Caption == "-");
        // A separator carries no text: some styles draw it beside the line.
        a->setText(a->isSeparator() ? QString() : Q(model[i].Caption));
        // The tag is what the click handlers read back later: a program ID in the program arrays,
        // a verb in mnuWinProg.
        SetTag(a, model[i].Tag);
        // Only a ticked item is checkable, so the others show no empty box.
        a->setCheckable(checks && model[i].Checked);
        a->setChecked(checks && model[i].Checked);
        // An earlier, shorter model may have hidden this item.
        a->setVisible(true);
    }
    // With five items loaded and a model of three, items 3 and 4 are hidden. They keep their click
    // connections and come back when a longer model needs them.
    for (size_t i = model.size(); i < items.size(); ++i) items[i]->setVisible(false);
}

// The separator before which the loaded items of an array go.
QAction* Named(QMenu* menu, const char* name)
{
    // When no item has the name the result is nullptr, and LoadedItem then appends to the menu
    // instead of inserting.
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String(name)) return a;
    return nullptr;
}

} // namespace

// ====================================================================== set-up

void fomKavrel::ConnectCommands()
{
    // Each command, a dialog's or not, leaves the keys with the pane that had them.
    auto on = [this](QAction* a, void (fomKavrel::*handler)()) {
        // The handler runs to its end first, including any dialog it waits on; only then are the
        // keys dealt with.
        connect(a, &QAction::triggered, this, [this, handler] {
            (this->*handler)();
            // A dialog that closed may leave no window with the keys.
            TakeKeysBack();
            // This must follow TakeKeysBack, because a pane can get the keys only once this window
            // has them again.
            ReturnKeys();
        });
    };
    on(mnuFileShellFolder, &fomKavrel::mnuFileShellFolder_Click);
    // The new-document items are loaded at start-up; each click names its item.
    connect(mnuFileShell, &QMenu::triggered, this, [this](QAction* a) {
        // The menu's signal reports its other items too, so the item is looked up in the array and
        // ignored when it is not there. Its position becomes the index, which is why the items
        // need no connections of their own.
        const auto it = std::find(mnuFileShellNew.begin(), mnuFileShellNew.end(), a);
        if (it != mnuFileShellNew.end()) mnuFileShellNew_Click(static_cast<int32_t>(it - mnuFileShellNew.begin()));
    });
    // Both Delete items share one handler that asks for the pane at the click. Rename and
    // Properties differ: the File menu's items ask which pane has the focus, while the popup's
    // items act on the picture list without asking.
    on(mnuFileDelete, &fomKavrel::mnuPopupDelete_Click);
    on(mnuPopupDelete, &fomKavrel::mnuPopupDelete_Click);
    on(mnuFileRename, &fomKavrel::mnuFileRename_Click);
    on(mnuPopupRename, &fomKavrel::mnuPopupRename_Click);
    on(mnuFilePropaty, &fomKavrel::mnuFilePropaty_Click);
    on(mnuPopupPropaty, &fomKavrel::mnuPopupPropaty_Click);
    on(mnuEditAllSel, &fomKavrel::mnuEditAllSel_Click);
    on(mnuEditSelRev, &fomKavrel::mnuEditSelRev_Click);
    on(mnuPopupSumnailRead, &fomKavrel::mnuPopupSumnailRead_Click);
    on(mnuPopupClipboardCopy, &fomKavrel::mnuPopupClipboardCopy_Click);
    on(mnuPopupCopy, &fomKavrel::mnuPopupCopy_Click);
    // These two commands are free functions, and the helper above takes only member handlers, so
    // they are connected directly.
    connect(mnuDBBackup, &QAction::triggered, this, [] { ::mnuDBBackup_Click(); });
    connect(mnuDBRollback, &QAction::triggered, this, [] { ::mnuDBRollback_Click(); });

    // The first item of each array exists from the start; the others are loaded with their click.
    auto first = [this](std::vector<QAction*>& items, void (fomKavrel::*handler)(int32_t)) {
        // Index 0 is fixed here, and LoadedItem connects only the items it makes itself, so an
        // existing first item is not connected twice. An array that starts empty gets nothing
        // here; LoadedItem then makes item 0 together with its click.
        if (!items.empty()) connect(items.front(), &QAction::triggered, this, [this, handler] { (this->*handler)(0); });
    };
    first(mnuSendto, &fomKavrel::mnuSendto_Click);
    first(mnuProg, &fomKavrel::mnuProg_Click);
    first(mnuWinProg, &fomKavrel::mnuWinProg_Click);
    first(mnuPopup2Prog, &fomKavrel::mnuPopup2Prog_Click);

    // The same command appears in several menus. A new item for one of these dialogs must be added
    // here and also to its group in UpdateDialogItems, or it will not follow the state of the
    // entry point.
    for (QAction* a : {mnuEditFileSearch, mnuPopupFileSearch, mnuPopup2FileSearch}) on(a, &fomKavrel::FileSearch);
    for (QAction* a : {mnuEditSearch, mnuPopupSearch, mnuPopup2Search}) on(a, &fomKavrel::KeySearch);
    for (QAction* a : {mnuEditPicSearch, mnuPopupPicSearch}) on(a, &fomKavrel::PicSearch);
    for (QAction* a : {mnuFileKeyEdit, mnuPopupKeyWord}) on(a, &fomKavrel::EditKeyWords);
    for (QAction* a : {mnuFileMemoEdit, mnuPopupMemo}) on(a, &fomKavrel::EditMemo);
    on(mnuPopupTitle, &fomKavrel::EditTitle);
    on(mnuToolKeyWord, &fomKavrel::mnuToolKeyWord_Click);
    on(mnuToolRename, &fomKavrel::ToolRename);
    on(mnuToolPicConv, &fomKavrel::ToolPicConv);
    on(mnuToolHtml, &fomKavrel::ToolHtml);
    on(mnuFilePrint, &fomKavrel::PrintFiles);
    on(mnuFilePrintSetup, &fomKavrel::mnuFilePrintSetup_Click);
    on(mnuToolOption, &fomKavrel::mnuToolOption_Click);
    on(mnuToolPicType, &fomKavrel::mnuToolPicType_Click);
    on(mnuToolProgram, &fomKavrel::mnuToolProgram_Click);
    for (QAction* a : {mnuViewReset, mnuPopup2Reset}) on(a, &fomKavrel::mnuViewReset_Click);
    on(mnuHelpTopic, &fomKavrel::mnuHelpTopic_Click);
    on(mnuHelpSuport, &fomKavrel::mnuHelpSuport_Click);
    on(mnuVersion, &fomKavrel::mnuVersion_Click);

    for (QMenu* m : {mnuFile, mnuTool, mnuHelp, mnuPopup, mnuPopup2})
        connect(m, &QMenu::aboutToShow, this, [this] { UpdateDialogItems(); });
    UpdateDialogItems();
    // The program fills the entry points right after it made the window; look again once the
    // event loop runs.
    QTimer::singleShot(0, this, [this] { UpdateDialogItems(); });
    SetCommands(this);
}

// Sets the enabled state of each listed item purely from whether its entry point is filled. A
// listed item that other code disables is enabled again at the next run if its entry is filled, so
// a further condition for such an item belongs in this table.
void fomKavrel::UpdateDialogItems()
{
    const DialogEntryPoints& e = DialogEntries();
    // Commands whose dialogs are built directly in this file, such as the memo, the title and the
    // program list, depend on no entry point and are therefore not listed.
    const std::pair<std::vector<QAction*>, bool> items[] = {
        {{mnuEditFileSearch, mnuPopupFileSearch, mnuPopup2FileSearch}, bool(e.FileSearch)},
        {{mnuEditSearch, mnuPopupSearch, mnuPopup2Search}, bool(e.KeySearch)},
        {{mnuEditPicSearch, mnuPopupPicSearch}, bool(e.PicSearch)},
        {{mnuFileKeyEdit, mnuPopupKeyWord}, bool(e.KeyWordEdit)},
        {{mnuToolKeyWord}, bool(e.KeyWordSetup)},
        {{mnuToolRename}, bool(e.Rename)},
        {{mnuToolPicConv}, bool(e.PicConv)},
        {{mnuToolHtml}, bool(e.HtmlMake)},
        {{mnuFilePrint}, bool(e.PrintOut)},
        {{mnuFilePrintSetup}, bool(e.PrintSetup)},
        {{mnuToolOption}, bool(e.Setup)},
        {{mnuVersion}, bool(e.Version)},
    };
    for (const auto& [actions, filled] : items)
        for (QAction* a : actions) a->setEnabled(filled);
}

// A pane that is disabled does not count even when it holds the focus. The callers treat 0 as
// nothing to act on and return quietly.
int32_t fomKavrel::CommandPane() const
{
    if (ctlFolderList->Enabled() && ctlFolderList->IsForcus()) return 1;
    if (ctlPicList->Enabled() && ctlPicList->IsForcus()) return 2;
    return 0;
}

// ====================================================================== context menus

void fomKavrel::PopupMenuMake(int32_t FID) { ApplyPopupMenu(MakePopupMenuModel(GatherPopupMenuFacts(FID))); }

// Fills one of two popups. Without a file only the program items of mnuPopup2 are written and the
// file popup keeps its previous contents; with a file the Send To, verb and program items are
// written and mnuPopup2 is left alone.
void fomKavrel::ApplyPopupMenu(const PopupMenuModel& m)
{
    mnuPopupSendto->menuAction()->setEnabled(m.SendtoEnabled);
    if (!m.FileMenu) {
        FillItems(*this, mnuPopup2Prog, m.Popup2Prog, mnuPopup2, Named(mnuPopup2, "mnuPopup2Part1"),
                  &fomKavrel::mnuPopup2Prog_Click, false);
        return;
    }
    // A disabled submenu cannot be opened, so its old items may stay as they are until a later
    // model enables it.
    if (m.SendtoEnabled) FillItems(*this, mnuSendto, m.Sendto, mnuPopupSendto, nullptr, &fomKavrel::mnuSendto_Click, false);

    // A submenu is shown or hidden through the action that stands for it in its parent menu. While
    // it is hidden, its title, tag and items are not updated.
    mnuProg0->menuAction()->setVisible(m.Prog0Visible);
    if (m.Prog0Visible) {
        mnuProg0->setTitle(Q(m.Prog0Caption));
        SetTag(mnuProg0->menuAction(), m.Prog0Tag);
        // FillItems does not touch the enabled state, so the first item, which may exist before
        // any model was applied, is enabled here.
        if (!mnuWinProg.empty()) mnuWinProg.front()->setEnabled(true);
        FillItems(*this, mnuWinProg, m.WinProg, mnuProg0, nullptr, &fomKavrel::mnuWinProg_Click, true);
    }
    // The last argument allows ticks: the two program arrays of the file popup can show them,
    // while Send To and the empty-list popup pass false and show none, whatever their model says.
    FillItems(*this, mnuProg, m.Prog, mnuPopup, Named(mnuPopup, "mnuPart1"), &fomKavrel::mnuProg_Click, true);
}

// ====================================================================== file and edit commands

void fomKavrel::mnuFileShellFolder_Click() { ctlFolderList->MakeNewDir(); }

void fomKavrel::mnuFileShellNew_Click(int32_t Index)
{
    // The item's tag, not its caption, tells the folder tree which document to make.
    if (QAction* a = At(mnuFileShellNew, Index)) ctlFolderList->FolderNewMake(Tag(a));
}

void fomKavrel::mnuPopupDelete_Click()
{
    // The Shift key is read once as the command runs and passed to whichever pane has the focus as
    // 1 or 0.
    const int16_t Shift = IsShiftDown() ? 1 : 0;
    switch (CommandPane()) {
    case 1: ctlFolderList->DirDelete(Shift); break;
    case 2: ctlPicList->DeleteSelect(Shift); break;
    default: break;
    }
}

void fomKavrel::mnuFileRename_Click()
{
    switch (CommandPane()) {
    case 1: ctlFolderList->DirNameChange(); break;
    // From here on the command is the popup's own, so both ways of renaming a file stay the same.
    case 2: mnuPopupRename_Click(); break;
    default: break;
    }
}

void fomKavrel::mnuPopupRename_Click() { ctlPicList->FileNameChange(); }

void fomKavrel::mnuFilePropaty_Click()
{
    switch (CommandPane()) {
    case 1: ctlFolderList->FolderProperties(); break;
    case 2: mnuPopupPropaty_Click(); break;
    default: break;
    }
}

void fomKavrel::mnuPopupPropaty_Click()
{
    const int32_t fid = ctlPicList->CrntFID();
    if (fid < 0) return;
    if (IKavrelPanes* panes = Panes()) panes->OpenPropaty(fid);
}

void fomKavrel::mnuEditAllSel_Click()
{
    if (!ctlPicList->Enabled()) return;
    // The focus moves to the list before the selection is made, so the command also works when it
    // was given while the folder tree had the keys.
    ctlPicList->picPicList->setFocus(Qt::OtherFocusReason);
    ctlPicList->AllSelect(true);
}

void fomKavrel::mnuEditSelRev_Click()
{
    if (!ctlPicList->Enabled()) return;
    ctlPicList->picPicList->setFocus(Qt::OtherFocusReason);
    ctlPicList->ReverceSelect();
}

void fomKavrel::mnuPopupSumnailRead_Click()
{
    std::vector<int32_t> FIDs;
    // SelList fills the vector and returns the count; with nothing selected no thumbnails are
    // queued.
    const int32_t n = ctlPicList->SelList(FIDs);
    if (n > 0) ctlPicList->ReMake(FIDs, n);
}

void fomKavrel::mnuPopupClipboardCopy_Click()
{
    SetMousePointer(vbHourglass);
    int32_t r = -1;
    // An exception is turned into the same -1 as an ordinary failure. That way the pointer is
    // always set back below, and before the message box appears.
    try {
        r = CopyFileToClipboard(ctlPicList->CrntFID());
    } catch (...) {
        r = -1;
    }
    SetMousePointer(vbDefault);
    if (r < 0) platform::MsgBox("このファイルはクリップボードにコピーできません。", platform::vbExclamation);
}

void fomKavrel::mnuPopupCopy_Click()
{
    QClipboard* clip = QGuiApplication::clipboard();
    if (!clip) return;
    clip->clear();
    // The text is read at the click, so CopyText has to be set before the copy popup opens.
    clip->setText(Q(CopyText));
}

void fomKavrel::mnuSendto_Click(int32_t Index)
{
    QAction* a = At(mnuSendto, Index);
    if (!a) return;
    std::vector<int32_t> FIDs;
    const int32_t n = ctlPicList->SelList(FIDs);
    if (n <= 0) return;
    int32_t r = -1;
    try {
        // The item's visible text is the name of the target. Changing how FillItems writes the
        // caption would therefore change where the files are sent.
        r = SendToFile(a->text().toStdString(), SendToArguments(Paths(FIDs, n)));
    } catch (...) {
        r = -1;
    }
    if (r < 0) platform::MsgBox("実行に失敗しました。", platform::vbExclamation);
}

void fomKavrel::mnuProg_Click(int32_t Index)
{
    // A tag that is not a program ID ends the command without a message; a message appears only
    // when a program was really asked to start and failed.
    const auto id = TagID(At(mnuProg, Index));
    if (!id) return;
    std::vector<int32_t> FIDs;
    const int32_t n = ctlPicList->SelList(FIDs);
    if (n <= 0) return;
    if (ExecProgramFiles(*id, Paths(FIDs, n), n, "") < 0) ProgramStartError(*id);
}

void fomKavrel::mnuWinProg_Click(int32_t Index)
{
    QAction* a = At(mnuWinProg, Index);
    if (!a) return;
    std::vector<int32_t> FIDs;
    const int32_t n = ctlPicList->SelList(FIDs);
    if (n <= 0) return;
    // In this array the tag is a verb, not a program ID. An empty one selects the chooser branch
    // below.
    const std::string verb = Tag(a);
    const std::vector<std::string> paths = Paths(FIDs, n);
    if (verb.empty()) {
        // The desktop's chooser of a program, once for each file.
        for (const std::string& p : paths) {
            // The first failure ends the loop, so one message appears and the files after it are
            // not offered. With three files and a failure at the second, the third is skipped.
            if (ShellOpenWith(p) < 0) {
                platform::MsgBox("\"" + a->text().toStdString() + "\" の処理に失敗しました。", platform::vbCritical,
                                 "プログラム起動のエラー");
                return;
            }
        }
        return;
    }
    // Program ID 0 goes together with the verb here, whereas mnuProg_Click passes the ID of a
    // registered program.
    if (ExecProgramFiles(0, paths, n, verb) < 0)
        platform::MsgBox("\"" + a->text().toStdString() + "\" の処理に失敗しました。", platform::vbCritical, "プログラム起動のエラー");
}

void fomKavrel::mnuPopup2Prog_Click(int32_t Index)
{
    const auto id = TagID(At(mnuPopup2Prog, Index));
    if (!id) return;
    // This popup belongs to the empty list, so the program starts without files and the selection
    // is not read.
    if (ExecProgram(*id) < 0) ProgramStartError(*id);
}

// ====================================================================== dialogs and tools

namespace {

// The selected files (list order) and whether there are any shown or selected files at all.
struct FileSets {
    std::vector<int32_t> shown, selected;
    // The counts are those the list returned. They travel beside the vectors because the dialogs
    // take both.
    int32_t nShown = 0, nSelected = 0;
};

FileSets ReadFileSets(ctlPicList& list)
{
    FileSets s;
    s.nSelected = list.SelList(s.selected);
    s.nShown = list.ViewList(s.shown);
    return s;
}

// The keyword IDs of every file, each once, ascending.
std::vector<int32_t> GatherKeyWords(const std::vector<int32_t>& FIDs, int32_t n)
{
    // Only the first field of each record matters here; it holds the keyword ID and the other two
    // stay 0.
    std::vector<LongPairRec> all;
    for (int32_t i = 0; i < n; ++i) {
        FileInfoRec rec;
        FL_GetInfo(rec, FIDs[static_cast<size_t>(i)]);
        // The stored count is limited to the room the record really has, so a count that is
        // negative or too large cannot lead to a read outside the array.
        const int32_t k = std::clamp<int32_t>(rec.KeyCount, 0, static_cast<int32_t>(rec.KeyIDs.Size()));
        for (int32_t j = 0; j < k; ++j) all.push_back({rec.KeyIDs[static_cast<size_t>(j)], 0, 0});
    }
    // Sorting brings equal IDs together, so comparing with the last one kept is enough to drop
    // repeats. Files with the IDs 7, 3 and 3, 9 give 3, 3, 7, 9 and then 3, 7, 9.
    QSortLongPairs(all, static_cast<int32_t>(all.size()));
    std::vector<int32_t> keys;
    for (const LongPairRec& r : all)
        if (keys.empty() || keys.back() != r.Key1) keys.push_back(r.Key1);
    return keys;
}

void SetKeys(FileInfoRec& rec, const std::vector<int32_t>& keys)
{
    rec.KeyCount = static_cast<int32_t>(keys.size());
    // One element more than the count is requested, so an empty set still asks for one. KeyCount
    // alone tells how many IDs are valid; Size must not be used for that. The resize has to come
    // before the copy, which writes straight into the storage.
    rec.KeyIDs.ReDim(keys.size() + 1);
    std::copy(keys.begin(), keys.end(), rec.KeyIDs.Items.begin());
}

// Mode 0 gives every file exactly the set; mode 1 adds to each the IDs it lacks, in the set's
// order. A file whose record changed gets its dates.
void ApplyKeyWords(const std::vector<int32_t>& FIDs, int32_t n, const std::vector<int32_t>& keys, int32_t mode)
{
    for (int32_t i = 0; i < n; ++i) {
        const int32_t fid = FIDs[static_cast<size_t>(i)];
        FileInfoRec rec;
        // The whole record is read first and only its keywords are replaced, so the other fields
        // go back unchanged. FL_SetInfo gets no separate file ID, so the record itself must carry
        // it.
        FL_GetInfo(rec, fid);
        if (mode == 0) {
            SetKeys(rec, keys);
        } else {
            const int32_t k = std::clamp<int32_t>(rec.KeyCount, 0, static_cast<int32_t>(rec.KeyIDs.Size()));
            // Only the valid IDs are copied, without the spare room that SetKeys leaves behind
            // them.
            std::vector<int32_t> have(rec.KeyIDs.Items.begin(), rec.KeyIDs.Items.begin() + k);
            bool added = false;
            for (int32_t id : keys)
                if (std::find(have.begin(), have.end(), id) == have.end()) {
                    // New IDs go behind the existing ones, whose order is kept: a file with 5, 2
                    // and a set of 2, 8 ends with 5, 2, 8. Since the search covers what was just
                    // added, an ID repeated in the set is added once.
                    have.push_back(id);
                    added = true;
                }
            // A file that already has every ID is neither written nor dated. Mode 0 makes no such
            // comparison and writes each file.
            if (!added) continue;
            SetKeys(rec, have);
        }
        FL_SetInfo(rec);
        FL_SetDate(fid, 1, 0);
    }
}

} // namespace

void fomKavrel::FileSearch()
{
    // The entry is tested here as well as in UpdateDialogItems, because the method can be called
    // without going through its menu item.
    if (const auto& entry = DialogEntries().FileSearch) entry(this);
}

void fomKavrel::KeySearch()
{
    if (const auto& entry = DialogEntries().KeySearch) entry(this);
}

void fomKavrel::PicSearch()
{
    const auto& entry = DialogEntries().PicSearch;
    if (!entry) return;
    std::vector<int32_t> sel;
    const int32_t n = ctlPicList->SelList(sel);
    std::vector<int32_t> pictures;
    // Only files whose FL_GetPmd is 1 count as pictures. Other selected files are left out
    // silently, and the message appears only when no picture remains.
    for (int32_t i = 0; i < n; ++i)
        if (FL_GetPmd(sel[static_cast<size_t>(i)]) == 1) pictures.push_back(sel[static_cast<size_t>(i)]);
    if (pictures.empty()) {
        platform::MsgBox("画像ファイルが選択されていません。", platform::vbExclamation);
        return;
    }
    entry(this, pictures, static_cast<int32_t>(pictures.size()));
}

void fomKavrel::EditKeyWords()
{
    const auto& entry = DialogEntries().KeyWordEdit;
    if (!entry) return;
    std::vector<int32_t> FIDs;
    const int32_t n = ctlPicList->SelList(FIDs);
    if (n <= 0) return;
    // One file is named in the title; several are given as a count, so three files read "3
    // 個のファイル".
    const std::string title = n == 1 ? platform::NameForPeople(FL_GetName(FIDs[0])) : std::to_string(n) + " 個のファイル";
    // The dialog starts with the union of the keywords of all selected files, not with those they
    // have in common.
    std::vector<int32_t> keys = GatherKeyWords(FIDs, n);
    int32_t nKeys = static_cast<int32_t>(keys.size());
    bool initFlg = false;
    const int32_t result = entry(this, keys, nKeys, initFlg, title);
    // The result doubles as the mode of ApplyKeyWords: 0 replaces each file's set and 1 adds to
    // it. Any other value leaves the files untouched.
    if (result != 0 && result != 1) return;
    // The dialog reports the valid count separately from the vector, which may be longer: four
    // elements with a count of 2 keep the first two. The limits keep the resize from growing the
    // vector with IDs nobody chose.
    keys.resize(static_cast<size_t>(std::clamp<int32_t>(nKeys, 0, static_cast<int32_t>(keys.size()))));
    // With mode 0 and an empty set this removes all keywords from the selected files.
    ApplyKeyWords(FIDs, n, keys, result);
    for (int32_t fid : FIDs) ctlPicList->PicReView(fid);
}

void fomKavrel::EditMemo()
{
    // The memo belongs to the current file only, even when several files are selected; the same
    // holds for the title below.
    const int32_t fid = ctlPicList->CrntFID();
    if (fid < 0) return;
    FileInfoRec rec;
    FL_GetInfo(rec, fid);
    std::string memo = rec.FileMemo;
    fomTextEditer editor(this);
    // Any result but 0 returns before the record is changed, so neither the file's data nor its
    // dates are touched.
    if (editor.Edit(memo, platform::NameForPeople(FL_GetName(fid))) != 0) return;
    rec.FileMemo = memo;
    FL_SetInfo(rec);
    FL_SetDate(fid, 1, 0);
    ctlPicList->PicReView(fid);
}

void fomKavrel::EditTitle()
{
    const int32_t fid = ctlPicList->CrntFID();
    if (fid < 0) return;
    FileInfoRec rec;
    FL_GetInfo(rec, fid);
    const std::string name = platform::NameForPeople(FL_GetName(fid));
    // A file without a title offers its file name as the starting text. This is only the input's
    // content; the record changes once the input returns 0.
    std::string text = rec.FileTitle.empty() ? name : rec.FileTitle;
    fomTextInput input(this);
    if (input.EditEx(text, "タイトルの編集", "\"" + name + "\" のタイトルを入力して下さい。", "") != 0) return;
    rec.FileTitle = text;
    FL_SetInfo(rec);
    FL_SetDate(fid, 1, 0);
    ctlPicList->PicReView(fid);
}

void fomKavrel::mnuToolKeyWord_Click()
{
    const auto& entry = DialogEntries().KeyWordSetup;
    if (!entry) return;
    std::vector<int32_t> delkeys;
    // The marks are redrawn only for a positive result; 0 or less leaves the list as it stands.
    if (entry(this, delkeys) > 0) ctlPicList->RefreshMarks();
}

namespace {

// A batch tool or the print dialog over the shown and the selected files; its result, or
// nothing when there were no files.
std::optional<int32_t> RunFileSetsDialog(fomKavrel& w, const DialogEntryPoints::FileSetsDialog& entry)
{
    if (!entry) return std::nullopt;
    const FileSets s = ReadFileSets(*w.ctlPicList);
    // One non-empty set is enough. With files shown but none selected the dialog still opens and
    // gets an empty selection.
    if (s.nShown <= 0 && s.nSelected <= 0) {
        platform::MsgBox("ファイルが表示されていません。", platform::vbExclamation);
        return std::nullopt;
    }
    return entry(&w, s.shown, s.nShown, s.selected, s.nSelected);
}

void ReloadAfter(fomKavrel& w, std::optional<int32_t> result)
{
    // No result at all, because there was no entry or no file, and a negative one both mean no
    // reload. A result of 0 does reload the list.
    if (!result || *result < 0) return;
    if (IKavrelPanes* panes = w.Panes()) panes->ReloadPicList();
}

} // namespace

void fomKavrel::ToolRename() { ReloadAfter(*this, RunFileSetsDialog(*this, DialogEntries().Rename)); }
void fomKavrel::ToolPicConv() { ReloadAfter(*this, RunFileSetsDialog(*this, DialogEntries().PicConv)); }
// The result is dropped on purpose of the call's form: unlike the two tools above, this one never
// reloads the list.
void fomKavrel::ToolHtml() { RunFileSetsDialog(*this, DialogEntries().HtmlMake); }

void fomKavrel::PrintFiles()
{
    // The entry comes first, so no printer message appears when there is no print dialog to open.
    // The printer comes before the file sets, so the dialog never opens without one.
    if (!DialogEntries().PrintOut) return;
    if (CheckPrinter() < 0) return;
    RunFileSetsDialog(*this, DialogEntries().PrintOut);
}

int32_t fomKavrel::CheckPrinter()
{
    std::string name;
    try {
        const auto& entry = DialogEntries().CurrentPrinterName;
        // A filled entry point replaces the platform's own query. If either throws, the name is
        // cleared and the case is handled like a missing printer.
        name = entry ? entry() : platform::CurrentPrinterName();
    } catch (...) {
        name.clear();
    }
    if (!name.empty()) return 0;
    const auto& text = DialogEntries().NoPrinterText;
    platform::MsgBox(text ? text() : std::string("プリンタが正しく設定されているか確かめて下さい。"), platform::vbOKOnly);
    return -1;
}

void fomKavrel::mnuFilePrintSetup_Click()
{
    if (const auto& entry = DialogEntries().PrintSetup) entry(this);
}

void fomKavrel::mnuToolOption_Click()
{
    const auto& entry = DialogEntries().Setup;
    // The result 0 means the settings were taken over, and the list is drawn anew with them. The
    // left side of the test keeps an empty entry from being called.
    if (entry && entry(this) == 0) ctlPicList->Refresh();
}

void fomKavrel::mnuToolPicType_Click()
{
    fomPicTypeList dlg(this);
    dlg.View();
}

void fomKavrel::mnuToolProgram_Click()
{
    fomProgramList dlg(this);
    dlg.View();
}

void fomKavrel::mnuViewReset_Click()
{
    // With the focus in neither pane nothing is refreshed. With it in either one both are, the
    // folder tree first, so the list reloads after the folders were read again.
    if (CommandPane() == 0) return;
    ctlFolderList->RefreshFolderList(0);
    if (IKavrelPanes* panes = Panes()) panes->ReloadPicList();
}

void fomKavrel::mnuHelpTopic_Click() { ShowHelp(this, ""); }

void fomKavrel::mnuHelpSuport_Click() { ShellExecOpen(SupportPage, 1); }

void fomKavrel::mnuVersion_Click()
{
    if (const auto& entry = DialogEntries().Version) entry(this);
}
