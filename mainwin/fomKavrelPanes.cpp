// The main window's answers to its two panes. The folder tree and the picture list never call
// each other: they raise events, and the window tells the other pane what to add, remove or
// reread, sets the menus that depend on the pane that reported last, writes the status labels,
// opens, deletes and offers files, and shows the popup menus.
#include "fomKavrel.h"

#include "CatalogueAutoSave.h"
#include "MainWindowSeams.h"
#include "PicViewerSeam.h"
#include "ctlFolderList.h"
#include "ctlPicList.h"
#include "fomPicViewer.h"
#include "fomPropaty.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modMoveDelSub.h"
#include "modPicString.h"
#include "modPicTypeCtrl.h"
#include "modProgramCtrl.h"
#include "modQsort.h"
#include "modSettings.h"
#include "modStdLib.h"
#include "modVolumeCtrl.h"

#include "DriveTable.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

// The hourglass on the main window while the list changes its contents, the default pointer
// afterwards, also when a step fails.
class Hourglass {
public:
    explicit Hourglass(fomKavrel& w) : w_(w) { w_.SetMousePointer(vbHourglass); }
    ~Hourglass() { w_.SetMousePointer(vbDefault); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    fomKavrel& w_;
};

// Hears the mouse on the status labels and the folder label for the window, and puts the
// viewer's properties opener back when the window goes.
class PaneEvents : public QObject {
public:
    explicit PaneEvents(fomKavrel& w) : QObject(&w), w_(w)
    {
        setObjectName(QStringLiteral("PaneEvents"));
        previousOpener_ = SetViewerPropatyOpener([this](int32_t FID) { w_.OpenPropaty(FID); });
        w_.lblDirName->installEventFilter(this);
        for (QLabel* l : w_.lblStatus) l->installEventFilter(this);
    }
    ~PaneEvents() override { SetViewerPropatyOpener(std::move(previousOpener_)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonRelease) return false;
        auto* m = static_cast<QMouseEvent*>(event);
        const int32_t button = m->button() == Qt::LeftButton    ? 1
                               : m->button() == Qt::RightButton ? 2
                               : m->button() == Qt::MiddleButton ? 4
                                                                 : 0;
        const QPoint at = m->position().toPoint();
        if (watched == w_.lblDirName) {
            w_.lblDirName_MouseUp(button, at.x(), at.y());
            return false;
        }
        for (size_t i = 0; i < w_.lblStatus.size(); ++i)
            if (watched == w_.lblStatus[i]) w_.lblStatus_MouseUp(static_cast<int32_t>(i), button, at.x(), at.y());
        return false;
    }

private:
    fomKavrel& w_;
    PropatyOpener previousOpener_;
};

int32_t Count(size_t n) { return static_cast<int32_t>(n); }

} // namespace

void fomKavrel::ConnectPanes()
{
    if (findChild<PaneEvents*>(QStringLiteral("PaneEvents"), Qt::FindDirectChildrenOnly)) return;
    new PaneEvents(*this);
    SetPanes(this);
    if (!ExecPopupMenu) ExecPopupMenu = [](QMenu* menu, const QPoint& at) { menu->exec(at); };
    if (!ExecFiles) ExecFiles = ExecProgramFiles;

    ::ctlFolderList* tree = ctlFolderList;
    connect(tree, &::ctlFolderList::Click, this, [this](int32_t DID, bool f) { ctlFolderList_Click(DID, f); });
    connect(tree, &::ctlFolderList::Clicks, this,
            [this](const std::vector<int32_t>& DIDs, int32_t n, bool f) { ctlFolderList_Clicks(DIDs, n, f); });
    connect(tree, &::ctlFolderList::VClick, this, [this](int32_t VFID, bool f) { ctlFolderList_VClick(VFID, f); });
    connect(tree, &::ctlFolderList::VClicks, this,
            [this](const std::vector<int32_t>& VFIDs, int32_t n, bool f) { ctlFolderList_VClicks(VFIDs, n, f); });
    connect(tree, &::ctlFolderList::Refresh, this, [this](int32_t DID) { ctlFolderList_Refresh(DID); });
    connect(tree, &::ctlFolderList::VRefresh, this, [this](int32_t VFID) { ctlFolderList_VRefresh(VFID); });
    connect(tree, &::ctlFolderList::Delete, this, [this](int32_t DID) { ctlFolderList_Delete(DID); });
    connect(tree, &::ctlFolderList::SelFolder, this, [this] { ctlFolderList_SelFolder(); });
    connect(tree, &::ctlFolderList::CtlGotFocus, this, [this] { ctlFolderList_SelFolder(); });
    connect(tree, &::ctlFolderList::CtlLostFocus, this, [this] { ctlFolderList_CtlLostFocus(); });

    ::ctlPicList* list = ctlPicList;
    connect(list, &::ctlPicList::Click, this, [this](int32_t FID) { ctlPicList_Click(FID); });
    connect(list, &::ctlPicList::DblClick, this, [this](int32_t FID, int32_t mt) { ctlPicList_DblClick(FID, mt); });
    connect(list, &::ctlPicList::RightClick, this,
            [this](int32_t FID, float x, float y) { ctlPicList_RightClick(FID, x, y); });
    connect(list, &::ctlPicList::KillFiles, this,
            [this](const std::vector<int32_t>& FIDs, int32_t n, int16_t trash) { ctlPicList_KillFiles(FIDs, n, trash); });
    connect(list, &::ctlPicList::Status, this,
            [this](const std::string& s1, const std::string& s2, const std::string& s3, const std::string& s4,
                   int32_t n) { ctlPicList_Status(s1, s2, s3, s4, n); });
    connect(list, &::ctlPicList::InitPList, this, [this] { ReloadPicList(); });
}

// ====================================================================== folder tree

void fomKavrel::ctlFolderList_Click(int32_t DID, bool OpenFlg)
{
    Hourglass wait(*this);
    if (OpenFlg) ctlPicList->AddDir(DID);
    else ctlPicList->DelDir(DID);
}

void fomKavrel::ctlFolderList_Clicks(const std::vector<int32_t>& DIDs, int32_t nDID, bool OpenFlg)
{
    Hourglass wait(*this);
    if (OpenFlg) ctlPicList->AddDirs(DIDs, nDID);
    else ctlPicList->DelDirs(DIDs, nDID);
}

void fomKavrel::ctlFolderList_VClick(int32_t VFID, bool OpenFlg)
{
    Hourglass wait(*this);
    if (OpenFlg) ctlPicList->AddVDir(VFID);
    else ctlPicList->DelVDir(VFID);
}

void fomKavrel::ctlFolderList_VClicks(const std::vector<int32_t>& VFIDs, int32_t nVFID, bool OpenFlg)
{
    Hourglass wait(*this);
    if (OpenFlg) ctlPicList->AddVDirs(VFIDs, nVFID);
    else ctlPicList->DelVDirs(VFIDs, nVFID);
}

void fomKavrel::ctlFolderList_Refresh(int32_t DID)
{
    ctlPicList->RefreshFolder(DID);
    ctlPicList->SortRefresh();
}

void fomKavrel::ctlFolderList_VRefresh(int32_t VFID)
{
    ctlPicList->RefreshVFolder(VFID);
    ctlPicList->SortRefresh();
}

void fomKavrel::ctlFolderList_Delete(int32_t DID)
{
    Hourglass wait(*this);
    DelDirList(DID);
}

void fomKavrel::DelDirList(int32_t DID) { ctlPicList->DelDir(DID); }

void fomKavrel::ctlFolderList_SelFolder() { CreateCheckMenus(ctlFolderList->CreateCheck()); }

void fomKavrel::ctlFolderList_CtlLostFocus() { mnuFileShell->menuAction()->setEnabled(false); }

void fomKavrel::CreateCheckMenus(int32_t mask)
{
    mnuFileShell->menuAction()->setEnabled((mask & 1) != 0);
    for (QAction* a : mnuFileShellNew)
        if (a) a->setEnabled((mask & 2) != 0);
    mnuFileRename->setEnabled((mask & 4) != 0);
    mnuFileDelete->setEnabled((mask & 8) != 0);
    mnuFilePropaty->setEnabled((mask & 16) != 0);
}

// ====================================================================== picture list

void fomKavrel::ctlPicList_Click(int32_t FID)
{
    const bool file = FID >= 0;
    mnuFileDelete->setEnabled(file);
    mnuFileRename->setEnabled(file);
    mnuFilePropaty->setEnabled(file);
    // A shown viewer follows the list's current file (a moment after the last move).
    if (Settings.CursolViewFlg && PicViewer().Visible() && IsFIDExist(FID)) PicViewer().ReView(FL_GetPath(FID));
}

void fomKavrel::ctlPicList_DblClick(int32_t FID, int32_t mt)
{
    (void)FID;
    IKavrelCommands* commands = Commands();
    switch (mt) {
    case 0: OpenSelFiles(); break;
    case 1:
        if (commands) commands->EditMemo();
        break;
    case 2:
        if (commands) commands->EditKeyWords();
        break;
    case 3:
        if (commands) commands->EditTitle();
        break;
    default: break;
    }
}

void fomKavrel::ctlPicList_RightClick(int32_t FID, float x, float y)
{
    const QPoint at(ctlPicList->x() + static_cast<int>(std::nearbyint(x)), ctlPicList->y() + static_cast<int>(std::nearbyint(y)));
    if (IKavrelCommands* commands = Commands()) commands->PopupMenuMake(FID);
    ExecPopupMenu(FID < 0 ? mnuPopup2 : mnuPopup, picClient->mapToGlobal(at));
}

int32_t fomKavrel::FileRightClick(int32_t FID)
{
    const std::string before = FL_GetPath(FID);
    if (IKavrelCommands* commands = Commands()) commands->PopupMenuMake(FID);
    ExecPopupMenu(FID < 0 ? mnuPopup2 : mnuPopup, QCursor::pos());
    if (FL_GetPath(FID) == before) return 0;
    return before.empty() ? 2 : 1;
}

void fomKavrel::OpenSelFiles()
{
    std::vector<int32_t> FIDs;
    const int32_t n = ctlPicList->SelList(FIDs);
    if (n <= 0) return;
    // {program, position among the files taken, FID}: sorted by program, the list order kept
    // within one program.
    std::vector<LongPairRec> recs;
    for (int32_t i = 0; i < n && i < Count(FIDs.size()); ++i) {
        const int32_t FID = FIDs[static_cast<size_t>(i)];
        // A file still waiting for its analysis is left out without a word.
        if (!IsFIDExist(FID) || FL_GetPmd(FID) < 0) continue;
        recs.push_back({GetPicTypeProgram(FL_GetPicTypeNo(FID)), Count(recs.size()), FID});
    }
    if (recs.empty()) return;
    QSortLongPairs(recs, Count(recs.size()));
    size_t i = 0;
    while (i < recs.size()) {
        const int32_t program = recs[i].Key1;
        std::vector<std::string> paths{FL_GetPath(recs[i].Value)};
        size_t j = i + 1;
        // Program 0 hands each file to the desktop on its own.
        if (program != 0)
            for (; j < recs.size() && recs[j].Key1 == program; ++j) paths.push_back(FL_GetPath(recs[j].Value));
        ExecFiles(program, paths, Count(paths.size()), "");
        i = j;
    }
}

void fomKavrel::ctlPicList_KillFiles(const std::vector<int32_t>& FIDs, int32_t nFID, int16_t TrashFlg)
{
    // The disk is touched only for files whose catalogued volume is in its drive: another
    // medium in the same drive may hold an unrelated file at the same path. A record goes only
    // with its file; one on an absent volume stays until the volume can say.
    const CatalogueCommand command;
    std::vector<int32_t> present, gone;
    const int32_t n = std::min(std::max(nFID, 0), Count(FIDs.size()));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t FID = FIDs[static_cast<size_t>(i)];
        try {
            if (IsFIDExist(FID)) {
                present.push_back(FID);
            } else {
                const int32_t DID = FL_GetDID(FID);
                // A record a kept journal entry names: its file is on a medium that is out.
                if (DID >= 0 && !FL_IsKept(FID) && IsVolumeOnline(GetFolderVID(DID), true) && IsPathGone(FL_GetPath(FID)))
                    gone.push_back(FID);
            }
        } catch (...) {
        }
    }
    if (!present.empty()) ::KillFiles(present, Count(present.size()), TrashFlg);
    if (!gone.empty()) FL_Delete(gone, Count(gone.size()));
}

void fomKavrel::ctlPicList_Status(const std::string& st1, const std::string& st2, const std::string& st3,
                                  const std::string& st4, int32_t SelCnt)
{
    NameText = SelCnt > 1 ? std::string() : st2;
    // The folder is read and copied as the host path a terminal or a file manager understands.
    DirNameText = platform::PathForPeople(st4);
    const std::string texts[3] = {st1, st2, st3};
    for (size_t i = 0; i < lblStatus.size(); ++i) lblStatus[i]->setText(QString::fromStdString(" " + texts[i]));
    const FontTextSurface surface(font());
    const std::string fitted =
        FitPathForPeople(&surface, static_cast<float>(lblDirName->contentsRect().width()), st4, " ");
    lblDirName->setText(QString::fromStdString(fitted));
    if (isVisible()) {
        for (QLabel* l : lblStatus) l->repaint();
        lblDirName->repaint();
    }
}

void fomKavrel::ReloadPicList()
{
    ctlPicList->DelAll();
    std::vector<int32_t> DIDs, VFIDs;
    int32_t nDID = 0, nVFID = 0;
    ctlFolderList->AllOpenList(DIDs, nDID, VFIDs, nVFID);
    ctlFolderList_Clicks(DIDs, nDID, true);
    ctlFolderList_VClicks(VFIDs, nVFID, true);
}

void fomKavrel::OpenPropaty(int32_t FID)
{
    // A new modeless window each time; it deletes itself when closed.
    auto* window = new fomPropaty(this);
    int32_t result = 0;
    window->Edit(FID, result);
}

// ====================================================================== copy popups

void fomKavrel::lblDirName_MouseUp(int32_t Button, int32_t X, int32_t Y)
{
    if (Button != 2 || DirNameText.empty()) return;
    CopyText = DirNameText;
    ExecPopupMenu(mnuPopup3, lblDirName->mapToGlobal(QPoint(X, Y)));
}

void fomKavrel::lblStatus_MouseUp(int32_t Index, int32_t Button, int32_t X, int32_t Y)
{
    if (Button != 2 || Index < 0 || Index >= Count(lblStatus.size())) return;
    // Only the name of one current file is offered, never counts or sizes.
    CopyText = Index == 1 ? NameText : std::string();
    if (CopyText.empty()) return;
    ExecPopupMenu(mnuPopup3, lblStatus[static_cast<size_t>(Index)]->mapToGlobal(QPoint(X, Y)));
}
