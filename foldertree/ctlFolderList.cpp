// The folder tree's control through its life: construction and teardown, the set-up of its
// properties, pictures and menus, the layout of the pane and its bars, and the delayed refresh
// it raises. Rows, drawing, the interface, input, commands, drag and rename: ctlFolderList*.cpp.
#include "ctlFolderList.h"

#include "FormScrollBar.h"
#include "SystemServices.h"
#include "TrashWatch.h"
#include "TreeMetrics.h"
#include "modDriveCtrl.h"
#include "modHiddenMaskBlt.h"
#include "modShellEx.h"
#include "modSubClass.h"
#include "modTrash.h"
#include "modTreePicture.h"

#include <QAction>
#include <QMenu>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>
#include <string>
#include <vector>

// ====================================================================== construction

ctlFolderList::ctlFolderList(QWidget* parent) : QWidget(parent)
{
    picPanel = new QWidget(this);
    picPanel->setObjectName(QStringLiteral("picPanel"));
    // The surface is a child of the panel, not of the control: it can be wider than the panel,
    // which clips it, and horizontal scrolling moves it there.
    picFolderList = new TreeSurface(this, picPanel);
    picFolderList->setObjectName(QStringLiteral("picFolderList"));
    // A disabled bar shows no thumb, and keeps no range that would tell of rows to scroll to.
    vscFolderList = new kvform::ScrollBar(Qt::Vertical, picPanel);
    vscFolderList->setObjectName(QStringLiteral("vscFolderList"));
    hscFolderList = new kvform::ScrollBar(Qt::Horizontal, picPanel);
    hscFolderList->setObjectName(QStringLiteral("hscFolderList"));
    vscFolderList->setSingleStep(1);
    hscFolderList->setSingleStep(kW);
    // A click on a bar must not take the focus from the surface, or the tree would report it as
    // lost.
    vscFolderList->setFocusPolicy(Qt::NoFocus);
    hscFolderList->setFocusPolicy(Qt::NoFocus);
    vscFolderList->setRange(0, 0);
    hscFolderList->setRange(0, 0);
    vscFolderList->setEnabled(false);
    hscFolderList->setEnabled(false);
    setFocusProxy(picFolderList);

    // Scrolling cancels a rename in progress: the box would stand over another row.
    connect(vscFolderList, &QScrollBar::valueChanged, this, [this](int v) {
        CancelNameEdit();
        // Vertical scrolling works by rows: the bar's value is the index of the top row, and the
        // visible rows are drawn anew from it.
        TopIdx = v;
        ListView();
    });
    connect(hscFolderList, &QScrollBar::valueChanged, this, [this](int v) {
        CancelNameEdit();
        // Horizontal scrolling redraws nothing; it shifts the whole surface, so a value of 40 puts
        // its left edge at x = -40.
        picFolderList->move(-v, picFolderList->y());
    });

    // A repeating timer, unlike timRefresh, which fires once per arming. Neither is started here.
    timHover.setInterval(100);
    connect(&timHover, &QTimer::timeout, this, [this] { timHover_Timer(); });
    timRefresh.setSingleShot(true);
    connect(&timRefresh, &QTimer::timeout, this, [this] { timRefresh_Timer(); });

    BuildMenus();
    BuildNameEdit();
}

ctlFolderList::~ctlFolderList()
{
    // The surface outlives this part of the control by a little: what reaches it then (its
    // focus leaving as it goes) finds no control.
    picFolderList->Detach();
    // The hooks go before the windows they name.
    if (HookedFlg) {
        UnhookWheelV(picFolderList);
        UnhookWheelV(vscFolderList);
        UnhookWheelH(hscFolderList);
    }
    // The watcher has no Qt parent to delete it, and its callback holds this control, so it must
    // not outlive it. Deleting null is harmless when set-up never ran.
    delete TrashWatcher;
}

QWidget* ctlFolderList::DrawingSurface() const { return picFolderList; }

int32_t DragFlg = 0;

// Counts UTF-16 units: a first character outside the basic plane takes two, and splitting the pair
// would spoil it. "DATA disk" becomes "Data disk"; an empty label stays empty.
std::string TreeLabelCase(const std::string& label)
{
    const QString s = QString::fromStdString(label);
    if (s.isEmpty()) return {};
    const int first = s.at(0).isHighSurrogate() && s.size() > 1 ? 2 : 1;
    return (s.left(first).toUpper() + s.mid(first).toLower()).toStdString();
}

int32_t ctlFolderList::DriveRoots(std::vector<std::string>& roots) { return GetDriveList(roots); }

void ctlFolderList::OpenTrashWindow() { OpenTrash(); }

// A count of zero and a negative one both leave the bin shown as empty.
void ctlFolderList::RecountTrash() { TrashHasItems = CountTrash("") > 0; }

// ====================================================================== set-up and layout

void ctlFolderList::UserControl_InitProperties()
{
    // Set-up can run again on the same control; the flag keeps the hooks from being installed
    // twice and tells the destructor that there are some to remove.
    if (!HookedFlg) {
        HookWheelV(picFolderList, vscFolderList);
        HookWheelV(vscFolderList, vscFolderList);
        HookWheelH(hscFolderList, hscFolderList);
        HookedFlg = true;
    }
    CrntIdx = -1;
    Rows.clear();
    MaxRowID = -1;
    RootCountV = 0;
    TopIdx = 0;
    PageRows = 0;
    {
        // Shrinking the range can change the bar's value, whose handler would call ListView in the
        // middle of this reset. The horizontal bar stays unblocked: its handler only ends a rename
        // and moves the surface back to x = 0.
        const QSignalBlocker quiet(vscFolderList);
        vscFolderList->setRange(0, 0);
        vscFolderList->setEnabled(false);
    }
    hscFolderList->setRange(0, 0);
    hscFolderList->setEnabled(false);
    DragRowID = -1;
    HoverTime = -1.0f;
    HoverRowID = -1;
    DragOverY = -1.0f;
    timHover.stop();
    EditRowID = -1;
    txtNameEdit->hide();
    FillNewDocMenu();
    MakeLinePictures();
    // Made once and kept over later set-ups. It reports only later changes, so the count is also
    // taken directly below.
    if (!TrashWatcher) TrashWatcher = new platform::TrashWatch([this] { RecountTrash(); });
    RecountTrash();
}

// Lays each line picture over the window colour once, leaving out the key colour, so that the
// results are opaque and ready to draw. They keep the window colour of this moment until the
// method runs again.
void ctlFolderList::MakeLinePictures()
{
    for (int32_t q = 0; q < 8; ++q) {
        const QImage& org = TreeLineOrg(q);
        picLine[q] = QImage(org.size(), QImage::Format_RGB32);
        picLine[q].fill(SysColor(kSysWindow));
        ColorKeyBlt(picLine[q], 0, 0, picLine[q].width(), picLine[q].height(), org, 0, 0, kTreeKeyColor, 100);
    }
}

// Menu items are reused, not rebuilt: missing ones are added, the first n get caption and
// extension, and the rest are hidden. With 5 items from before and n = 3, items 3 and 4 disappear
// from view but stay in the list.
void ctlFolderList::FillNewDocMenu()
{
    std::vector<std::string> names, exts;
    const int32_t n = ListShellNewTypes(names, exts);
    QMenu* shell = mnuFolderShell;
    for (int32_t i = 0; i < n; ++i) {
        if (i >= static_cast<int32_t>(mnuFolderNewList.size()) && shell) {
            QAction* item = shell->addAction(QString());
            item->setObjectName(QStringLiteral("mnuFolderNewList"));
            mnuFolderNewList.push_back(item);
        }
        // Without a shell menu no items can be added, so types beyond the existing items are
        // dropped instead of indexing past the list.
        if (i >= static_cast<int32_t>(mnuFolderNewList.size())) break;
        QAction* item = mnuFolderNewList[static_cast<size_t>(i)];
        item->setText(QString::fromStdString(names[static_cast<size_t>(i)]));
        item->setData(QString::fromStdString(exts[static_cast<size_t>(i)]));
        item->setVisible(true);
    }
    // A negative n is taken as 0 before the cast; otherwise it would become a huge index and leave
    // old items visible.
    for (size_t i = static_cast<size_t>(std::max(n, 0)); i < mnuFolderNewList.size(); ++i) mnuFolderNewList[i]->setVisible(false);
}

void ctlFolderList::UserControl_Resize()
{
    picPanel->setGeometry(0, 0, width(), height());
    const int32_t panelW = picPanel->width();
    const int32_t panelH = picPanel->height();
    // The bar's strip at the bottom is kept free even when the bar is disabled. A panel 216 high
    // gives a surface of 200 and a bar at y = 200. A panel no higher than the bar keeps the former
    // heights and PageRows.
    if (panelH > kBar) {
        picFolderList->setGeometry(picFolderList->x(), 0, picFolderList->width(), panelH - kBar);
        hscFolderList->setGeometry(0, panelH - kBar, picFolderList->width(), kBar);
        PageRows = picFolderList->height() / kH;
    }
    if (panelW > kBar) {
        const int32_t w = panelW - kBar;
        // The surface is only widened here, never narrowed, since it may be wider than the pane to
        // hold long rows.
        if (w > picFolderList->width()) picFolderList->resize(w, picFolderList->height());
        vscFolderList->setGeometry(w, 0, kBar, picFolderList->height());
        hscFolderList->setGeometry(0, hscFolderList->y(), w, kBar);
    }
    ListCrntView();
}

void ctlFolderList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UserControl_Resize();
}

void ctlFolderList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ListCrntView();
}

// ====================================================================== refresh

void ctlFolderList::RefreshSearchList()
{
    // Row 2 is the search results row.
    ExpandRow(2);
    ListView();
}

void ctlFolderList::RefreshFolderList(int32_t md)
{
    // Any other md leaves a running countdown untouched.
    if (md != 0 && md != 1) return;
    timRefresh.stop();
    timRefresh.setInterval(md == 0 ? 100 : 1500);
    // RefreshDueTick adds the interval to this tick. With md 0 at tick 1000 the rescan is due at
    // 1100; md 1 at 1050 then replaces it and moves it to 2550.
    RefreshArmedTick = platform::TickCount();
    timRefresh.start();
}

void ctlFolderList::timRefresh_Timer()
{
    // Nothing is armed, so a direct call or a late timeout does no rescan.
    if (RefreshArmedTick < 0) return;
    timRefresh.stop();
    timRefresh.setInterval(0);
    RefreshArmedTick = -1;
    ++Rescans;
    RescanDrives();
    for (int32_t i = 0; i < RowCount(); ++i) {
        const FolderListRec& r = Rows[static_cast<size_t>(i)];
        // Leaves out the computer, search results and recycle bin branches (roots below 4) and
        // each branch's own top row. RowCount is read anew on each pass because a refresh may
        // change the table; for the same reason r must not be used after this call.
        if (r.RootID >= 4 && r.RootID != r.RowID) RefreshFolderRow(r.RowID);
    }
    if (TrashWatcher) TrashWatcher->Rearm();
    RecountTrash();
    ListView();
}

int32_t ctlFolderList::RaiseRefresh(int32_t DID)
{
    // Rows that are not folders hold -1 as DID, so a negative argument would match them.
    if (DID < 0) return 0;
    int32_t n = 0;
    // The IDs are copied before any signal goes out, because the handlers run at once and may
    // change Rows. A folder open in two rows, say under a drive and in an album, is raised twice
    // and counted as 2.
    std::vector<int32_t> open;
    for (const FolderListRec& r : Rows)
        if (r.DID == DID && r.Opn) open.push_back(r.DID);
    for (int32_t d : open) {
        emit Refresh(d);
        ++n;
    }
    return n;
}

// A negative VFID stands for every open virtual folder. Unlike RaiseRefresh, the result is always
// 0, not a count.
int32_t ctlFolderList::RaiseVRefresh(int32_t VFID)
{
    std::vector<int32_t> open;
    for (const FolderListRec& r : Rows)
        if (r.VFID >= 0 && r.Opn && (VFID < 0 || r.VFID == VFID)) open.push_back(r.VFID);
    for (int32_t v : open) emit VRefresh(v);
    return 0;
}
