#include "ctlFolderList.h"

#include "CatalogueState.h"
#include "Dib.h"
#include "DriveTable.h"
#include "FileComEntries.h"
#include "FormScrollBar.h"
#include "LibraryBinding.h"
#include "MainWindowSeams.h"
#include "SystemColors.h"
#include "SystemServices.h"
#include "TrashWatch.h"
#include "clsLogCtrl.h"
#include "modAlbumCtrl.h"
#include "modDirList.h"
#include "modDriveCtrl.h"
#include "modFolderCtrl.h"
#include "modHiddenMaskBlt.h"
#include "modIconRead.h"
#include "modSettings.h"
#include "modShellEx.h"
#include "modStdLib.h"
#include "modSubClass.h"
#include "modTrash.h"
#include "modTreePicture.h"
#include "modTreePosition.h"
#include "modVirtualCtrl.h"
#include "modVolumeCtrl.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMimeData>
#include <QGuiApplication>
#include <QStyleHints>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

// Width of the vertical bar and height of the horizontal one.
constexpr int32_t kBar = 16;
// Row height and column width: those of the first tree picture.
constexpr int32_t kH = kTreePictureSize;
constexpr int32_t kW = kTreePictureSize;

constexpr int32_t kSysWindow = static_cast<int32_t>(0x80000005u);
constexpr int32_t kSysWindowText = static_cast<int32_t>(0x80000008u);
constexpr int32_t kSysHighlight = static_cast<int32_t>(0x8000000Du);
constexpr int32_t kSysHighlightText = static_cast<int32_t>(0x8000000Eu);
constexpr int32_t kSysGrayText = static_cast<int32_t>(0x80000011u);

// Virtual-key codes of the keys the tree acts on.
enum : int32_t {
    vbKeyReturn = 13, vbKeySpace = 32, vbKeyPageUp = 33, vbKeyPageDown = 34, vbKeyEnd = 35, vbKeyHome = 36,
    vbKeyLeft = 37, vbKeyUp = 38, vbKeyRight = 39, vbKeyDown = 40, vbKeyDelete = 46, vbKeyApps = 93,
    vbKeyNumpad0 = 96,
};

QColor SysColor(int32_t color)
{
    const uint32_t v = platform::ResolveColor(color);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

// [x]: the nearest whole number, halves to the even neighbour.
int32_t Round(double x) { return static_cast<int32_t>(std::nearbyint(x)); }

// Seconds since local midnight, single precision.
float SecondsNow()
{
    return static_cast<float>(platform::Now().time().msecsSinceStartOfDay()) / 1000.0f;
}

bool Contains(const std::vector<int32_t>& ids, int32_t n, int32_t id)
{
    const auto end = ids.begin() + std::clamp<int32_t>(n, 0, static_cast<int32_t>(ids.size()));
    return std::find(ids.begin(), end, id) != end;
}

// An open folder or virtual-folder row adds its ID to the matching list.
void NoteOpen(const FolderListRec& r, std::vector<int32_t>& DIDs, std::vector<int32_t>& VFIDs)
{
    if (!r.Opn) return;
    if (r.DID >= 0)
        DIDs.push_back(r.DID);
    else if (r.VFID >= 0)
        VFIDs.push_back(r.VFID);
}

// Closes an open folder or virtual-folder row, noting it; expanded rows of other kinds stay.
void CloseNoted(FolderListRec& r, std::vector<int32_t>& DIDs, std::vector<int32_t>& VFIDs)
{
    NoteOpen(r, DIDs, VFIDs);
    if (r.DID >= 0 || r.VFID >= 0) r.Opn = false;
}

// The first row whose field holds the ID; nullptr when none (a negative ID names no row).
template <class Rows>
auto FirstRowWith(Rows& rows, int32_t FolderListRec::*field, int32_t id) -> decltype(&rows[0])
{
    if (id < 0) return nullptr;
    for (auto& r : rows)
        if (r.*field == id) return &r;
    return nullptr;
}

int32_t NothingPercent()
{
    const int32_t p = Settings.NothingPar;
    return p >= 0 && p <= 100 ? p : 20;
}

} // namespace

// The drawing surface: shows the backing image and hands the mouse, the keys and the focus to
// the control's handlers.
class TreeSurface : public QWidget {
public:
    TreeSurface(ctlFolderList* tree, QWidget* parent) : QWidget(parent), tree_(tree)
    {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAcceptDrops(true);
    }

    void Detach() { tree_ = nullptr; }

protected:
    bool event(QEvent* e) override { return tree_ ? QWidget::event(e) : false; }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), SysColor(kSysWindow));
        p.drawImage(0, 0, tree_->Surface);
    }
    static int32_t ButtonBits(Qt::MouseButtons b)
    {
        return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
    }
    static int32_t ShiftBits(Qt::KeyboardModifiers m)
    {
        return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // The window system delivers the second press of a double-click as a press too; it is
        // part of the double-click, not a press of its own (it would toggle an expand mark back).
        const QPoint at = e->position().toPoint();
        const QStyleHints* hints = QGuiApplication::styleHints();
        const bool second = lastPress_ && !lastWasSecond_ && e->button() == lastButton_ &&
                            e->timestamp() - lastTime_ < static_cast<ulong>(hints->mouseDoubleClickInterval()) &&
                            (at - lastAt_).manhattanLength() <= hints->mouseDoubleClickDistance();
        lastPress_ = true;
        lastWasSecond_ = second;
        lastButton_ = e->button();
        lastTime_ = e->timestamp();
        lastAt_ = at;
        if (second) return;
        const QPointF p = e->position();
        tree_->picFolderList_MouseDown(ButtonBits(e->button()), ShiftBits(e->modifiers()), static_cast<float>(p.x()),
                                       static_cast<float>(p.y()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (rect().contains(e->position().toPoint())) tree_->picFolderList_Click();
    }
    // The second press of a double-click is no press: Qt's own handler would run the press
    // handler again and toggle an expand mark twice.
    void mouseDoubleClickEvent(QMouseEvent*) override { tree_->picFolderList_DblClick(); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPointF p = e->position();
        tree_->picFolderList_MouseMove(ButtonBits(e->buttons()), ShiftBits(e->modifiers()), static_cast<float>(p.x()),
                                       static_cast<float>(p.y()));
    }
    // Drop actions as effects (1 copy, 2 move, 4 link) and back.
    static Qt::DropAction Action(int32_t effect)
    {
        return effect == 1 ? Qt::CopyAction : effect == 2 ? Qt::MoveAction : effect == 4 ? Qt::LinkAction : Qt::IgnoreAction;
    }
    void Over(QDropEvent* e, int32_t state)
    {
        int32_t effect = DropEffect(e->possibleActions());
        const QPointF p = e->position();
        tree_->picFolderList_OLEDragOver(e->mimeData(), effect, ButtonBits(e->buttons()), ShiftBits(e->modifiers()),
                                        static_cast<float>(p.x()), static_cast<float>(p.y()), state);
        if (effect == 0) {
            // A file list entering over a row that refuses it: the tree still takes the drag,
            // or the rows that would take it never hear of the pointer.
            if (state == 0 && e->mimeData() && e->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) {
                e->setDropAction(Qt::IgnoreAction);
                e->accept();
                return;
            }
            e->ignore();
            return;
        }
        e->setDropAction(Action(effect));
        e->accept();
    }
    void dragEnterEvent(QDragEnterEvent* e) override { Over(e, 0); }
    void dragMoveEvent(QDragMoveEvent* e) override { Over(e, 2); }
    void dragLeaveEvent(QDragLeaveEvent*) override
    {
        int32_t effect = 0;
        tree_->picFolderList_OLEDragOver(nullptr, effect, 0, 0, 0, 0, 1);
    }
    void dropEvent(QDropEvent* e) override
    {
        int32_t effect = DropEffect(e->possibleActions());
        const QPointF p = e->position();
        tree_->picFolderList_OLEDragDrop(e->mimeData(), effect, ButtonBits(e->buttons()), ShiftBits(e->modifiers()),
                                        static_cast<float>(p.x()), static_cast<float>(p.y()));
        if (effect == 0) {
            e->ignore();
            return;
        }
        e->setDropAction(Action(effect));
        e->accept();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        const int32_t code = KeyCode(e);
        if (code < 0) {
            QWidget::keyPressEvent(e);
            return;
        }
        tree_->picFolderList_KeyDown(code, ShiftBits(e->modifiers()));
    }
    void focusInEvent(QFocusEvent* e) override
    {
        // Back from our own popup menu: the focus never left as far as the tree is concerned.
        if (e->reason() == Qt::PopupFocusReason && tree_->FocusFlg) return;
        tree_->picFolderList_GotFocus();
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        if (e->reason() == Qt::PopupFocusReason) return;
        tree_->picFolderList_LostFocus();
    }

private:
    // The virtual-key code of a key, -1 for keys the tree leaves alone.
    static int32_t KeyCode(const QKeyEvent* e)
    {
        const int k = e->key();
        if (k >= Qt::Key_0 && k <= Qt::Key_9)
            return (e->modifiers() & Qt::KeypadModifier) ? vbKeyNumpad0 + (k - Qt::Key_0) : 48 + (k - Qt::Key_0);
        if (k >= Qt::Key_A && k <= Qt::Key_Z) return 65 + (k - Qt::Key_A);
        switch (k) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return vbKeyReturn;
        case Qt::Key_Space: return vbKeySpace;
        case Qt::Key_PageUp: return vbKeyPageUp;
        case Qt::Key_PageDown: return vbKeyPageDown;
        case Qt::Key_End: return vbKeyEnd;
        case Qt::Key_Home: return vbKeyHome;
        case Qt::Key_Left: return vbKeyLeft;
        case Qt::Key_Up: return vbKeyUp;
        case Qt::Key_Right: return vbKeyRight;
        case Qt::Key_Down: return vbKeyDown;
        case Qt::Key_Delete: return vbKeyDelete;
        case Qt::Key_Menu: return vbKeyApps;
        default: return -1;
        }
    }

    ctlFolderList* tree_;
    bool lastPress_ = false;
    bool lastWasSecond_ = false;
    Qt::MouseButton lastButton_ = Qt::NoButton;
    ulong lastTime_ = 0;
    QPoint lastAt_;
};

// ====================================================================== construction

ctlFolderList::ctlFolderList(QWidget* parent) : QWidget(parent)
{
    picPanel = new QWidget(this);
    picPanel->setObjectName(QStringLiteral("picPanel"));
    picFolderList = new TreeSurface(this, picPanel);
    picFolderList->setObjectName(QStringLiteral("picFolderList"));
    // A disabled bar shows no thumb, and keeps no range that would tell of rows to scroll to.
    vscFolderList = new kvform::ScrollBar(Qt::Vertical, picPanel);
    vscFolderList->setObjectName(QStringLiteral("vscFolderList"));
    hscFolderList = new kvform::ScrollBar(Qt::Horizontal, picPanel);
    hscFolderList->setObjectName(QStringLiteral("hscFolderList"));
    vscFolderList->setSingleStep(1);
    hscFolderList->setSingleStep(kW);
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
        TopIdx = v;
        ListView();
    });
    connect(hscFolderList, &QScrollBar::valueChanged, this, [this](int v) {
        CancelNameEdit();
        picFolderList->move(-v, picFolderList->y());
    });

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
    delete TrashWatcher;
}

QWidget* ctlFolderList::DrawingSurface() const { return picFolderList; }

int32_t DragFlg = 0;

std::string TreeLabelCase(const std::string& label)
{
    const QString s = QString::fromStdString(label);
    if (s.isEmpty()) return {};
    const int first = s.at(0).isHighSurrogate() && s.size() > 1 ? 2 : 1;
    return (s.left(first).toUpper() + s.mid(first).toLower()).toStdString();
}

namespace {

// Drive rows keep the order of their letters, whatever names their captions show.
std::string SortCaption(const FolderListRec& r) { return r.DriveFlg ? GetFolderName(r.DID) : r.Caption; }

} // namespace

int32_t ctlFolderList::DriveRoots(std::vector<std::string>& roots) { return GetDriveList(roots); }

void ctlFolderList::OpenTrashWindow() { OpenTrash(); }

void ctlFolderList::RecountTrash() { TrashHasItems = CountTrash("") > 0; }

// ====================================================================== row lookups

int32_t ctlFolderList::FindRowIdx(int32_t RowID) const
{
    // RowIDs are unique; the row asked for last is often asked for again (a parent gaining
    // children one by one).
    const int32_t n = RowCount();
    if (FindHint < 0 || FindHint >= n) {
        for (int32_t i = 0; i < n; ++i)
            if (Rows[static_cast<size_t>(i)].RowID == RowID) return FindHint = i;
        return -1;
    }
    // Outward from the hint: the rows asked for next (a new child, its parent, a neighbour)
    // stand close to it.
    for (int32_t d = 0; FindHint - d >= 0 || FindHint + d < n; ++d) {
        if (const int32_t i = FindHint + d; i < n && Rows[static_cast<size_t>(i)].RowID == RowID) return FindHint = i;
        if (const int32_t i = FindHint - d; d > 0 && i >= 0 && Rows[static_cast<size_t>(i)].RowID == RowID)
            return FindHint = i;
    }
    return -1;
}

int32_t ctlFolderList::GetRowAID(int32_t RowID) const
{
    const int32_t i = FindRowIdx(RowID);
    return i < 0 ? -1 : Rows[static_cast<size_t>(i)].AID;
}

int32_t ctlFolderList::GetRowDID(int32_t RowID) const
{
    const int32_t i = FindRowIdx(RowID);
    return i < 0 ? -1 : Rows[static_cast<size_t>(i)].DID;
}

int32_t ctlFolderList::FindRowInRoot(int32_t DID, int32_t RootID) const
{
    if (DID < 0) return -1;
    for (const FolderListRec& r : Rows)
        if (r.DID == DID && r.RootID == RootID) return r.RowID;
    return -1;
}

int32_t ctlFolderList::FindVFolderRow(int32_t VFID, int32_t RootID) const
{
    if (VFID < 0) return -1;
    for (const FolderListRec& r : Rows)
        if (r.VFID == VFID && r.RootID == RootID) return r.RowID;
    return -1;
}

int32_t ctlFolderList::ListChildRowIDs(std::vector<int32_t>& RowIDs, int32_t ParentID) const
{
    RowIDs.clear();
    for (const FolderListRec& r : Rows)
        if (r.ParentID == ParentID && ParentID >= 0) RowIDs.push_back(r.RowID);
    return static_cast<int32_t>(RowIDs.size());
}

int32_t ctlFolderList::GetRowLevel(int32_t Idx) const
{
    if (Idx <= 0 || Idx >= RowCount()) return 0;
    int32_t depth = 0;
    int32_t at = Idx;
    while (Rows[static_cast<size_t>(at)].ParentID >= 0) {
        const int32_t parent = Rows[static_cast<size_t>(at)].ParentID;
        int32_t found = -1;
        for (int32_t i = 0; i < at; ++i)
            if (Rows[static_cast<size_t>(i)].RowID == parent) {
                found = i;
                break;
            }
        if (found < 0) break;
        ++depth;
        at = found;
    }
    return depth;
}

int32_t ctlFolderList::NewRowID() const
{
    if (MaxRowID < 0) {
        MaxRowID = 3;
        for (const FolderListRec& r : Rows) MaxRowID = std::max(MaxRowID, r.RowID);
    }
    return std::max(MaxRowID, 3) + 1;
}

int32_t ctlFolderList::FirstChildID(int32_t RowID) const
{
    for (const FolderListRec& r : Rows)
        if (r.ParentID == RowID && RowID >= 0) return r.RowID;
    return -1;
}

// Index just past the row's subtree: the rows stand in display order, so the subtree is the
// run of rows that the child counts account for.
int32_t ctlFolderList::SubtreeEnd(int32_t idx) const
{
    int32_t end = idx + 1;
    int32_t pending = Rows[static_cast<size_t>(idx)].ChildCount;
    while (pending > 0 && end < RowCount()) {
        pending += Rows[static_cast<size_t>(end)].ChildCount - 1;
        ++end;
    }
    return end;
}

bool ctlFolderList::IsTopLevelFolderParent(int32_t ParentID) const
{
    return ParentID == 0 || GetRowAID(ParentID) >= 0;
}

// ====================================================================== building rows

namespace {
constexpr size_t kMaxCaptionWidths = 1 << 16;
} // namespace

void ctlFolderList::MeasureCaption(FolderListRec& rec) const
{
    if (!Metrics || Metrics->font != picFolderList->font()) Metrics.emplace(CaptionMetrics{picFolderList->font(), QFontMetrics(picFolderList->font()), {}});
    auto& widths = Metrics->widths;
    if (const auto it = widths.find(rec.Caption); it != widths.end()) {
        rec.TextWidth = it->second;
    } else {
        rec.TextWidth = Metrics->metrics.horizontalAdvance(QString::fromStdString(rec.Caption));
        if (widths.size() >= kMaxCaptionWidths) widths.clear(); // a bound, not a policy: start over
        widths.emplace(rec.Caption, rec.TextWidth);
    }
    rec.TextHeight = Metrics->metrics.height();
}

void ctlFolderList::InsertRow(int32_t pos, FolderListRec rec)
{
    pos = std::clamp(pos, 0, RowCount());
    const int32_t parent = rec.ParentID;
    if (MaxRowID >= 0) MaxRowID = std::max(MaxRowID, rec.RowID);
    Rows.insert(Rows.begin() + pos, std::move(rec));
    // The current row stays on its row when rows come in above it.
    if (CrntIdx >= pos) ++CrntIdx;
    if (parent < 0) {
        ++RootCountV;
        return;
    }
    if (const int32_t p = FindRowIdx(parent); p >= 0) {
        FolderListRec& pr = Rows[static_cast<size_t>(p)];
        ++pr.ChildCount;
        pr.SubCount = std::max(pr.SubCount, pr.ChildCount);
    }
}

void ctlFolderList::ApplyVolumeStep(FolderListRec& rec)
{
    const std::string name = rec.Caption;
    VolumeRec v;
    const bool known = GetVolume(v, rec.VID) == 0;
    if (known) {
        if (v.DriveType == kDriveRemovable) {
            rec.IconNo = 2;
        } else if (v.DriveType == kDriveRemote) {
            rec.IconNo = 3;
        } else if (v.DriveType == kDriveCdRom) {
            rec.IconNo = 1;
            if (IsVolumeOnline(rec.VID, false)) {
                RefreshVolume(rec.VID);
                GetVolume(v, rec.VID);
            }
        }
    }
    rec.DriveFlg = name.size() == 3 && name[1] == ':' && name[2] == '\\';
    // A mounted volume is named as a file manager names it ("/", "LABEL (/media/me/LABEL)");
    // one not mounted now keeps its root and the label the catalogue remembers.
    const std::string shown = rec.DriveFlg ? platform::DriveForPeople(name) : name;
    const bool mounted = shown != name;
    if (known && !v.Title.empty()) {
        rec.Caption = shown + "  <" + v.Title + ">";
        rec.LabelFlg = true;
    } else if (mounted) {
        rec.Caption = shown;
    } else if (known && !v.Label.empty()) {
        rec.Caption = name + "  [" + TreeLabelCase(v.Label) + "]";
    }
}

// A top-level row of a fixed kind (computer, search results, recycle bin) at the end.
void ctlFolderList::AppendFixedRow(int32_t RowID, int32_t IconNo, const char* caption, bool opn)
{
    FolderListRec rec;
    rec.RowID = RowID;
    rec.IconNo = IconNo;
    rec.Opn = opn;
    rec.RootID = RowID;
    rec.Caption = caption;
    MeasureCaption(rec);
    InsertRow(RowCount(), std::move(rec));
}

FolderListRec ctlFolderList::AlbumRowRec(int32_t AID) const
{
    FolderListRec rec;
    rec.RowID = NewRowID();
    rec.RootID = rec.RowID;
    rec.AID = AID;
    rec.IconNo = AlbumIconNo(AID);
    rec.Caption = GetAlbumName(AID);
    rec.Opn = GetAlbumOpen(AID);
    MeasureCaption(rec);
    return rec;
}

int32_t ctlFolderList::AlbumIconNo(int32_t AID) { return 100 + 2 * std::clamp(GetAlbumColor(AID), 0, 6); }

void ctlFolderList::BuildRootRows()
{
    Rows.clear();
    MaxRowID = -1;
    RootCountV = 0;
    CrntIdx = -1;
    AppendFixedRow(0, 12, "マイコンピュータ", Settings.DesktopOpenFlg);
    if (Settings.DesktopOpenFlg) {
        std::vector<std::string> roots;
        const int32_t n = DriveRoots(roots);
        for (int32_t i = 0; i < n; ++i)
            if (const int32_t did = AddFolder(roots[static_cast<size_t>(i)], -1); did >= 0) AddFolderRow(did, 0);
    }
    std::vector<int32_t> aids;
    const int32_t na = ListAlbum(aids);
    for (int32_t a = 0; a < na; ++a) {
        const int32_t aid = aids[static_cast<size_t>(a)];
        const FolderListRec rec = AlbumRowRec(aid);
        const int32_t rowID = rec.RowID;
        InsertRow(RowCount(), rec);
        if (!rec.Opn) continue;
        std::vector<int32_t> dids;
        const int32_t nd = GetAlbumDIDs(aid, dids);
        std::vector<int32_t> open;
        const int32_t nOpen = GetAlbumOpenDIDs(aid, open);
        for (int32_t i = 0; i < nd; ++i) AddAlbumFolderRows(dids[static_cast<size_t>(i)], rowID, open, nOpen);
    }
    AppendFixedRow(2, 14, "検索結果", false);
    AppendFixedRow(3, 16, "ごみ箱", false);
    CrntIdx = 0;
}

bool ctlFolderList::ChildRunValid(const ChildRun& run, int32_t ParentID) const
{
    return run.ParentID == ParentID && run.RowsSeen == Rows.size() && run.ParentIdx >= 0 &&
           run.ParentIdx < RowCount() && Rows[static_cast<size_t>(run.ParentIdx)].RowID == ParentID;
}

bool ctlFolderList::StartChildRun(ChildRun& run, int32_t ParentID) const
{
    run = ChildRun{};
    const int32_t p = FindRowIdx(ParentID);
    if (p < 0) return false;
    run.ParentID = ParentID;
    run.ParentIdx = p;
    run.End = SubtreeEnd(p);
    run.RowsSeen = Rows.size();
    for (int32_t i = p + 1; i < run.End; ++i) {
        const FolderListRec& r = Rows[static_cast<size_t>(i)];
        if (r.ParentID != ParentID) continue;
        run.ChildRows.emplace(r.DID, r.RowID);
        run.LastChild = i;
    }
    if (run.LastChild >= 0)
        run.LastUpper = QString::fromStdString(SortCaption(Rows[static_cast<size_t>(run.LastChild)])).toUpper().toStdString();
    return true;
}

int32_t ctlFolderList::AddFolderRowIn(int32_t DID, int32_t ParentID, ChildRun* run, bool listedNext)
{
    if (DID < 0) return -1;
    if (ParentID < 0) run = nullptr;
    if (run && !ChildRunValid(*run, ParentID) && !StartChildRun(*run, ParentID)) return -1;
    const int32_t pidx = run ? run->ParentIdx : FindRowIdx(ParentID);
    if (ParentID >= 0 && pidx < 0) return -1;
    if (run) {
        if (const auto it = run->ChildRows.find(DID); it != run->ChildRows.end()) return it->second;
    } else {
        // Children stand in their parent's subtree; top-level rows anywhere.
        const int32_t from = ParentID >= 0 ? pidx + 1 : 0;
        const int32_t to = ParentID >= 0 ? SubtreeEnd(pidx) : RowCount();
        for (int32_t i = from; i < to; ++i) {
            const FolderListRec& r = Rows[static_cast<size_t>(i)];
            if (r.ParentID == ParentID && r.DID == DID) return r.RowID;
        }
    }
    FolderListRec rec;
    rec.DID = DID;
    rec.VID = GetFolderVID(DID);
    rec.Caption = GetFolderName(DID);
    rec.ParentID = ParentID;
    rec.RootID = pidx >= 0 ? Rows[static_cast<size_t>(pidx)].RootID : -1;
    const bool inAlbum = pidx >= 0 && Rows[static_cast<size_t>(pidx)].AID >= 0;
    if (ParentID == 0 || inAlbum) ApplyVolumeStep(rec);
    if (ParentID == 0) {
        rec.ExistFlg = true;
        rec.SubCount = 1;
    } else {
        // Whether it is there and has sub-folders, in one look at the disk; a folder whose
        // sub-folders are listed next needs only the first.
        bool hasSubDir = false;
        rec.ExistFlg = listedNext ? IsDIDExist(DID) : DiskFolderFacts(DID, hasSubDir);
        // Removed outside the program: only a sure "no such folder" on a volume in its drive
        // drops it; a folder that cannot be looked at stays.
        if (!rec.ExistFlg && inAlbum && IsVolumeOnline(rec.VID, false) && IsPathGone(GetFolderPath(DID))) {
            DeleteFolderTree(DID);
            return -1;
        }
        if (rec.ExistFlg) {
            rec.SubCount = hasSubDir ? 1 : 0;
        } else if (rec.RootID >= 4) {
            std::vector<int32_t> kids;
            rec.SubCount = std::max(0, ListChildFolder(kids, DID));
        }
    }
    MeasureCaption(rec);
    rec.RowID = NewRowID();
    if (ParentID < 0) rec.RootID = rec.RowID;
    // The catalogue may have changed the table meanwhile: the parent is looked up again.
    if (run && !ChildRunValid(*run, ParentID) && !StartChildRun(*run, ParentID)) return -1;
    int32_t pos = RowCount();
    std::string upper;
    if (ParentID >= 0) {
        const int32_t p = run ? run->ParentIdx : FindRowIdx(ParentID);
        if (p < 0) return -1;
        const int32_t end = run ? run->End : SubtreeEnd(p);
        if (Rows[static_cast<size_t>(p)].AID >= 0) {
            pos = end;
        } else {
            pos = p + 1;
            upper = QString::fromStdString(SortCaption(rec)).toUpper().toStdString();
            auto lower = [&](int32_t i) {
                return TextComp(QString::fromStdString(SortCaption(Rows[static_cast<size_t>(i)])).toUpper().toStdString(), upper) < 0;
            };
            // Children listed from the disk come in name order: a new last child needs one comparison.
            int32_t lastChild = -1;
            bool afterLast = false;
            if (run) {
                lastChild = run->LastChild;
                afterLast = lastChild >= 0 && TextComp(run->LastUpper, upper) < 0;
            } else {
                for (int32_t i = p + 1; i < end; i = SubtreeEnd(i))
                    if (Rows[static_cast<size_t>(i)].ParentID == ParentID) lastChild = i;
                afterLast = lastChild >= 0 && lower(lastChild);
            }
            if (afterLast) pos = end;
            for (int32_t i = p + 1; i < end && pos != end;) {
                const int32_t next = SubtreeEnd(i);
                if (Rows[static_cast<size_t>(i)].ParentID == ParentID && lower(i)) pos = next;
                i = next;
            }
        }
    }
    const int32_t rowID = rec.RowID;
    InsertRow(pos, std::move(rec));
    // The new row is the one asked for next (its own children, its facts).
    FindHint = pos;
    if (run) {
        // The parent stands above the new row; the subtree grew by one row.
        if (pos == run->End) {
            run->LastChild = pos;
            run->LastUpper = std::move(upper);
        } else if (pos <= run->LastChild) {
            ++run->LastChild;
        }
        ++run->End;
        run->RowsSeen = Rows.size();
        run->ChildRows.emplace(DID, rowID);
    }
    emit Append(DID);
    return rowID;
}

void ctlFolderList::AddAlbumFolderRows(int32_t DID, int32_t ParentID, const std::vector<int32_t>& OpenDIDs, int32_t nOpen)
{
    const bool isOpen = Contains(OpenDIDs, nOpen, DID);
    const int32_t rowID = AddFolderRowIn(DID, ParentID, nullptr, isOpen);
    if (rowID < 0 || !isOpen) return;
    int32_t idx = FindRowIdx(rowID);
    if (idx < 0) return;
    std::vector<int32_t> kids;
    int32_t n = -1;
    if (Rows[static_cast<size_t>(idx)].ExistFlg) n = ScanSubDIDs(DID, kids);
    // Absent, or present and unreadable: the catalogue's own children.
    if (n < 0 || !Rows[static_cast<size_t>(idx)].ExistFlg) n = ListChildFolder(kids, DID);
    n = std::max(n, 0);
    for (int32_t i = 0; i < n; ++i) AddAlbumFolderRows(kids[static_cast<size_t>(i)], rowID, OpenDIDs, nOpen);
    idx = FindRowIdx(rowID);
    if (idx >= 0) {
        FolderListRec& r = Rows[static_cast<size_t>(idx)];
        r.SubCount = std::max(n, r.ChildCount);
    }
}

int32_t ctlFolderList::AddVFolderRow(int32_t VFID)
{
    if (VFID < 0) return -1;
    if (const int32_t r = FindVFolderRow(VFID, 2); r >= 0) return r;
    const int32_t p = FindRowIdx(2);
    if (p < 0) return -1;
    int32_t pos = p + 1;
    while (pos < RowCount() && Rows[static_cast<size_t>(pos)].ParentID == 2) ++pos;
    FolderListRec rec;
    rec.RowID = NewRowID();
    rec.VFID = VFID;
    rec.ParentID = 2;
    rec.RootID = 2;
    rec.Caption = GetVFolderName(VFID);
    MeasureCaption(rec);
    const int32_t rowID = rec.RowID;
    InsertRow(pos, std::move(rec));
    return rowID;
}

// ====================================================================== expanding and removing

int32_t ctlFolderList::ExpandRow(int32_t RowID)
{
    if (RowID < 0) {
        RunLog().Output(3, "ctlFolderList.ExpandRow: 行IDが不正です (" + std::to_string(RowID) + ")");
        return 0;
    }
    const int32_t crntRow = CrntIdx >= 0 && CrntIdx < RowCount() ? Rows[static_cast<size_t>(CrntIdx)].RowID : -1;
    int32_t idx = FindRowIdx(RowID);
    if (idx < 0) return 0;
    int32_t added = 0;
    const FolderListRec row = Rows[static_cast<size_t>(idx)];
    if (RowID == 0) {
        Rows[static_cast<size_t>(idx)].Opn = true;
        Settings.DesktopOpenFlg = true;
        std::vector<std::string> roots;
        const int32_t n = DriveRoots(roots);
        for (int32_t i = 0; i < n; ++i)
            if (const int32_t did = AddFolder(roots[static_cast<size_t>(i)], -1); did >= 0) AddFolderRow(did, 0);
    } else if (row.AID >= 0) {
        Rows[static_cast<size_t>(idx)].Opn = true;
        SetAlbumOpen(row.AID, true);
        std::vector<int32_t> dids;
        const int32_t n = GetAlbumDIDs(row.AID, dids);
        for (int32_t i = 0; i < n; ++i) AddFolderRow(dids[static_cast<size_t>(i)], RowID);
    } else if (RowID == 2) {
        Rows[static_cast<size_t>(idx)].Opn = true;
        std::vector<int32_t> vfids;
        std::vector<std::string> names;
        const int32_t n = ListVFolder(vfids, names);
        for (int32_t i = 0; i < n; ++i) AddVFolderRow(vfids[static_cast<size_t>(i)]);
        // One event for the whole set.
        emit VAppend(-1);
    } else if (row.DID >= 0) {
        const bool exist = RecheckExist(RowID);
        std::vector<int32_t> kids;
        int32_t n = 0;
        const int32_t did = GetRowDID(RowID);
        if (did < 0) return 0;
        if (exist) {
            n = ScanSubDIDs(did, kids);
            if (n >= 0)
                DeleteMissingFolders(kids, n, did);
            else // unreadable is not empty: what the catalogue knows, and nothing dropped
                n = ListChildFolder(kids, did);
        } else if (row.RootID >= 4) {
            n = ListChildFolder(kids, did);
        }
        n = std::max(n, 0);
        ChildRun run;
        for (int32_t i = 0; i < n; ++i)
            if (AddFolderRowIn(kids[static_cast<size_t>(i)], RowID, &run) >= 0) ++added;
        idx = FindRowIdx(RowID);
        if (idx >= 0) {
            FolderListRec& r = Rows[static_cast<size_t>(idx)];
            r.SubCount = std::max(n, r.ChildCount);
        }
    }
    if (crntRow >= 0) CrntIdx = FindRowIdx(crntRow);
    return added;
}

std::vector<int32_t> ctlFolderList::RowIDsWith(int32_t FolderListRec::*field, int32_t id) const
{
    std::vector<int32_t> ids;
    if (id < 0) return ids;
    for (const FolderListRec& r : Rows)
        if (r.*field == id) ids.push_back(r.RowID);
    return ids;
}

void ctlFolderList::ExpandRowsOfDID(int32_t DID)
{
    for (int32_t id : RowIDsWith(&FolderListRec::DID, DID)) ExpandRow(id);
}

int32_t ctlFolderList::RemoveSubRows(int32_t RowID, std::vector<int32_t>& DIDs, int32_t& nDID,
                                     std::vector<int32_t>& VFIDs, int32_t& nVFID)
{
    const int32_t idx = FindRowIdx(RowID);
    if (idx < 0) return 0;
    const int32_t end = SubtreeEnd(idx);
    const int32_t n = end - idx - 1;
    int32_t crntRow = -1;
    bool crntSel = false;
    if (CrntIdx >= 0 && CrntIdx < RowCount()) {
        crntRow = Rows[static_cast<size_t>(CrntIdx)].RowID;
        crntSel = Rows[static_cast<size_t>(CrntIdx)].Sel;
        if (CrntIdx > idx && CrntIdx < end) crntRow = RowID;
    }
    DIDs.resize(static_cast<size_t>(std::max(nDID, 0)));
    VFIDs.resize(static_cast<size_t>(std::max(nVFID, 0)));
    for (int32_t i = idx + 1; i < end; ++i) NoteOpen(Rows[static_cast<size_t>(i)], DIDs, VFIDs);
    nDID = static_cast<int32_t>(DIDs.size());
    nVFID = static_cast<int32_t>(VFIDs.size());
    Rows.erase(Rows.begin() + idx + 1, Rows.begin() + end);
    MaxRowID = -1;
    Rows[static_cast<size_t>(idx)].ChildCount = 0;
    CrntIdx = crntRow >= 0 ? FindRowIdx(crntRow) : CrntIdx;
    if (crntRow >= 0 && CrntIdx >= 0) Rows[static_cast<size_t>(CrntIdx)].Sel = crntSel;
    return n;
}

void ctlFolderList::RaiseClosed(const std::vector<int32_t>& DIDs, int32_t nDID, const std::vector<int32_t>& VFIDs,
                                int32_t nVFID)
{
    if (nDID > 0) emit Clicks(std::vector<int32_t>(DIDs.begin(), DIDs.begin() + nDID), nDID, false);
    if (nVFID > 0) emit VClicks(std::vector<int32_t>(VFIDs.begin(), VFIDs.begin() + nVFID), nVFID, false);
}

void ctlFolderList::DeleteRow(int32_t RowID)
{
    int32_t idx = FindRowIdx(RowID);
    if (idx < 0) return;
    const FolderListRec row = Rows[static_cast<size_t>(idx)];
    std::vector<int32_t> DIDs, VFIDs;
    int32_t nDID = 0, nVFID = 0;
    NoteOpen(row, DIDs, VFIDs);
    nDID = static_cast<int32_t>(DIDs.size());
    nVFID = static_cast<int32_t>(VFIDs.size());
    if (row.ChildCount > 0) RemoveSubRows(RowID, DIDs, nDID, VFIDs, nVFID);
    idx = FindRowIdx(RowID);
    if (row.ParentID < 0) {
        --RootCountV;
    } else if (const int32_t p = FindRowIdx(row.ParentID); p >= 0) {
        // The parent loses one child row; what it knows of the disk drops with it.
        FolderListRec& pr = Rows[static_cast<size_t>(p)];
        pr.ChildCount = std::max(0, pr.ChildCount - 1);
        pr.SubCount = std::max(pr.SubCount - 1, pr.ChildCount);
    }
    Rows.erase(Rows.begin() + idx);
    MaxRowID = -1;
    if (idx < CrntIdx || CrntIdx >= RowCount()) --CrntIdx;
    RaiseClosed(DIDs, nDID, VFIDs, nVFID);
}

void ctlFolderList::DeleteRowsOfVFID(int32_t VFID)
{
    for (int32_t id : RowIDsWith(&FolderListRec::VFID, VFID)) DeleteRow(id);
}

int32_t ctlFolderList::DelFolderInfoDID(int32_t DID)
{
    if (DID < 0) return 0;
    const std::vector<int32_t> ids = RowIDsWith(&FolderListRec::DID, DID);
    DelAlbumDIDAll(DID);
    for (int32_t id : ids) DeleteRow(id); // a row already gone with an earlier subtree is skipped
    return 0;
}

// ====================================================================== refreshing rows

void ctlFolderList::SyncChildRows(int32_t ParentID, const std::vector<int32_t>& DIDs, int32_t nDID)
{
    std::vector<int32_t> children;
    ListChildRowIDs(children, ParentID);
    for (int32_t id : children) {
        const int32_t did = GetRowDID(id);
        if (did >= 0 && !Contains(DIDs, nDID, did)) DeleteRow(id);
    }
    // A folder that has its row keeps it as it is.
    for (int32_t i = 0; i < nDID && i < static_cast<int32_t>(DIDs.size()); ++i) AddFolderRow(DIDs[static_cast<size_t>(i)], ParentID);
}

int32_t ctlFolderList::RefreshFolderRow(int32_t RowID)
{
    int32_t idx = FindRowIdx(RowID);
    if (idx < 0 || Rows[static_cast<size_t>(idx)].DID < 0) return RowID;
    FolderListRec row = Rows[static_cast<size_t>(idx)];
    if (row.ParentID == 0) {
        const std::string path = GetFolderPath(row.DID);
        row.ExistFlg = !path.empty() && IsDirExist(path);
        if (row.ExistFlg) {
            // Another disc in the drive is another volume, so another folder.
            if (const int32_t did = AddFolder(path, -1); did >= 0) row.DID = did;
        }
    } else {
        row.ExistFlg = IsDIDExist(row.DID);
    }
    idx = FindRowIdx(RowID);
    if (idx < 0) return RowID;
    Rows[static_cast<size_t>(idx)].DID = row.DID;
    Rows[static_cast<size_t>(idx)].ExistFlg = row.ExistFlg;
    std::vector<int32_t> kids;
    if (row.ExistFlg) {
        if (Rows[static_cast<size_t>(idx)].ChildCount < 1) {
            Rows[static_cast<size_t>(idx)].SubCount = DiskHasSubDir(row.DID) ? 1 : 0;
        } else {
            const int32_t n = ScanSubDIDs(row.DID, kids);
            // A folder that cannot be listed keeps its rows and its catalogue children.
            if (n >= 0) {
                SyncChildRows(RowID, kids, n);
                DeleteMissingFolders(kids, n, row.DID);
                if ((idx = FindRowIdx(RowID)) < 0) return RowID;
                Rows[static_cast<size_t>(idx)].SubCount = std::max(n, Rows[static_cast<size_t>(idx)].ChildCount);
            }
        }
    } else if (row.RootID == 0) {
        // Absent in the computer branch: no children, and the rows below it leave with what
        // was open in them closed.
        std::vector<int32_t> DIDs, VFIDs;
        int32_t nDID = 0, nVFID = 0;
        if (Rows[static_cast<size_t>(idx)].ChildCount > 0) RemoveSubRows(RowID, DIDs, nDID, VFIDs, nVFID);
        if ((idx = FindRowIdx(RowID)) < 0) return RowID;
        Rows[static_cast<size_t>(idx)].SubCount = 0;
        Rows[static_cast<size_t>(idx)].ChildCount = 0;
        RaiseClosed(DIDs, nDID, VFIDs, nVFID);
    } else {
        const int32_t n = std::max(0, ListChildFolder(kids, row.DID));
        if (Rows[static_cast<size_t>(idx)].ChildCount > 0) SyncChildRows(RowID, kids, n);
        if ((idx = FindRowIdx(RowID)) < 0) return RowID;
        Rows[static_cast<size_t>(idx)].SubCount = std::max(n, Rows[static_cast<size_t>(idx)].ChildCount);
    }
    if ((idx = FindRowIdx(RowID)) < 0) return RowID;
    FolderListRec& r = Rows[static_cast<size_t>(idx)];
    r.VID = GetFolderVID(r.DID);
    r.Caption = GetFolderName(r.DID);
    r.VFID = -1;
    r.DriveFlg = false;
    r.LabelFlg = false;
    if (IsTopLevelFolderParent(r.ParentID)) {
        FolderListRec copy = r;
        ApplyVolumeStep(copy);
        if ((idx = FindRowIdx(RowID)) < 0) return RowID;
        FolderListRec& back = Rows[static_cast<size_t>(idx)];
        back.IconNo = copy.IconNo;
        back.DriveFlg = copy.DriveFlg;
        back.LabelFlg = copy.LabelFlg;
        back.Caption = copy.Caption;
    }
    MeasureCaption(Rows[static_cast<size_t>(idx)]);
    return RowID;
}

void ctlFolderList::RescanDrives()
{
    const int32_t top = FindRowIdx(0);
    if (top < 0 || !Rows[static_cast<size_t>(top)].Opn) return;
    std::vector<std::string> roots;
    const int32_t n = DriveRoots(roots);
    std::vector<int32_t> dids;
    for (int32_t i = 0; i < n; ++i) dids.push_back(AddFolder(roots[static_cast<size_t>(i)], -1));
    std::vector<int32_t> drives;
    ListChildRowIDs(drives, 0);
    for (int32_t id : drives) {
        const int32_t did = GetRowDID(id);
        if (!Contains(dids, n, did)) DeleteRow(FindRowInRoot(did, 0));
    }
    for (int32_t did : dids) AddFolderRow(did, 0); // a drive that has its row keeps it
}

bool ctlFolderList::RecheckExist(int32_t RowID)
{
    const int32_t idx = FindRowIdx(RowID);
    if (idx < 0) return false;
    const FolderListRec& r = Rows[static_cast<size_t>(idx)];
    if (r.DID < 0) return r.ExistFlg;
    if (r.ParentID == 0 && !r.ExistFlg) {
        if (IsDirExist(GetFolderPath(r.DID))) RefreshFolderRow(RowID);
        const int32_t again = FindRowIdx(RowID);
        return again >= 0 && Rows[static_cast<size_t>(again)].ExistFlg;
    }
    const bool exist = IsDIDExist(r.DID);
    if (const int32_t again = FindRowIdx(RowID); again >= 0) Rows[static_cast<size_t>(again)].ExistFlg = exist;
    return exist;
}

void ctlFolderList::SelectCrntOnly()
{
    if (Rows.empty()) return;
    if (CrntIdx < 0) CrntIdx = 0;
    AllSel(false);
    Rows[static_cast<size_t>(CrntIdx)].Sel = true;
    ListCrntView();
}

// ====================================================================== drawing

void ctlFolderList::SetSurfaceWidth(int32_t width)
{
    picFolderList->resize(std::max(width, 1), picFolderList->height());
}

void ctlFolderList::ExtendDrawWidth(int32_t right)
{
    if (right <= DrawWidth) return;
    DrawWidth = right;
    if (Surface.width() < DrawWidth) {
        QImage wider(DrawWidth + 16 * kW, std::max(Surface.height(), 1), QImage::Format_RGB32);
        wider.fill(SysColor(kSysWindow));
        QPainter p(&wider);
        p.drawImage(0, 0, Surface);
        p.end();
        Surface = std::move(wider);
    }
}

void ctlFolderList::DrawTreeLine(int32_t picture, int32_t x, int32_t y)
{
    const QImage& line = picLine[picture];
    ExtendDrawWidth(x + line.width());
    QPainter p(&Surface);
    p.drawImage(x, y, line);
}

void ctlFolderList::DrawTreeIcon(int32_t picture, int32_t x, int32_t y, bool normal)
{
    const QImage& icon = TreeIcon(picture);
    if (icon.isNull()) return;
    ExtendDrawWidth(x + icon.width());
    ColorKeyBlt(Surface, x, y, icon.width(), icon.height(), icon, 0, 0, kTreeKeyColor, normal ? 100 : NothingPercent());
}

bool ctlFolderList::DrawVolumeIcon(int32_t VID, int32_t x, int32_t y, bool present)
{
    DibHandle image = 0, mask = 0;
    if (GetVolumeIcon(image, mask, VID) != 1) return false;
    ExtendDrawWidth(x + kW);
    const int32_t drawn = DrawMaskedDib(Surface, x, y, image, mask, present ? 100 : NothingPercent());
    KAVREL(PicIO_DibFree)(image);
    KAVREL(PicIO_DibFree)(mask);
    return drawn == 1;
}

void ctlFolderList::DrawCaption(const std::string& caption, int32_t x, int32_t y, int32_t width, int32_t height,
                                bool selected, bool focus, bool normal, TreeRowPlan& plan)
{
    ExtendDrawWidth(x + width);
    QPainter p(&Surface);
    p.setFont(picFolderList->font());
    int32_t color = normal ? kSysWindowText : kSysGrayText;
    if (selected) {
        p.fillRect(x, y, width, kH, SysColor(kSysHighlight));
        color = kSysHighlightText;
    }
    p.setPen(SysColor(color));
    const QFontMetrics fm(p.font());
    p.drawText(x, y + (kH - height) / 2 + fm.ascent(), QString::fromStdString(caption));
    if (focus) {
        QPen pen(SysColor(kSysWindowText));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(x, y, width - 1, kH - 1);
    }
    plan.CaptionColor = color;
}

void ctlFolderList::ListView()
{
    const int32_t visible = picPanel->width() - kBar;
    DrawWidth = picPanel->width() > kBar ? visible : picFolderList->width();
    const int32_t h = std::max(picFolderList->height(), 1);
    Surface = QImage(std::max(DrawWidth * 2, 1), h, QImage::Format_RGB32);
    Surface.fill(SysColor(kSysWindow));
    Plans.clear();
    if (!Rows.empty()) {
        int32_t LIdx = 0;
        ListViewSub(u"", -1, LIdx, RootCountV);
    }
    Surface = Surface.copy(0, 0, std::max(DrawWidth, 1), h);
    SetSurfaceWidth(DrawWidth);
    SetHScroll();
    picFolderList->update();
}

void ctlFolderList::ListViewSub(const std::u16string& sp, int32_t pDID, int32_t& LIdx, int32_t nsID)
{
    (void)pDID;
    for (int32_t i = 0; i < nsID; ++i) {
        if (LIdx > TopIdx + PageRows || LIdx >= RowCount()) return;
        const int32_t idx = LIdx++;
        const bool last = i == nsID - 1;
        ListViewSubSub(sp + (last ? u"└" : u"├"), idx);
        const FolderListRec& r = Rows[static_cast<size_t>(idx)];
        if (r.ChildCount >= 1) ListViewSub(sp + (last ? u"　" : u"｜"), r.DID, LIdx, r.ChildCount);
    }
}

void ctlFolderList::ListViewSubSub(const std::u16string& sp, int32_t Idx)
{
    if (Idx < TopIdx || Idx > TopIdx + PageRows || Idx >= RowCount()) return;
    const FolderListRec& r = Rows[static_cast<size_t>(Idx)];
    TreeRowPlan plan;
    plan.Idx = Idx;
    plan.Y = (Idx - TopIdx) * kH;
    int32_t col = 0;
    for (size_t c = 1; c < sp.size(); ++c, ++col) {
        int32_t pic = -1;
        switch (sp[c]) {
        case u'├': pic = r.SubCount < 1 ? 6 : (r.ChildCount > 0 ? 1 : 0); break;
        case u'└': pic = r.SubCount < 1 ? 7 : (r.ChildCount > 0 ? 3 : 2); break;
        case u'｜': pic = 4; break;
        default: break;
        }
        plan.Lines.push_back(pic);
        if (pic >= 0) DrawTreeLine(pic, col * kW, plan.Y);
    }
    const bool normal = r.DID < 0 || r.ExistFlg || r.ParentID == 0;
    plan.Percent = normal ? 100 : NothingPercent();
    const int32_t overlay = r.Opn ? 11 : 10;
    switch (r.IconNo) {
    case 0:
        if (r.DriveFlg) {
            plan.Base = 8;
            plan.Overlay = overlay;
        } else {
            plan.Base = r.Opn ? 1 : 0;
        }
        break;
    case 1:
        plan.Overlay = overlay;
        if (DrawVolumeIcon(r.VID, col * kW, plan.Y, r.ExistFlg))
            plan.VolumeIcon = true;
        else
            plan.Base = 2;
        break;
    case 2: plan.Base = 4; plan.Overlay = overlay; break;
    case 3: plan.Base = 6; plan.Overlay = overlay; break;
    case 12:
    case 14: plan.Base = r.IconNo + (r.Opn ? 1 : 0); break;
    case 16: plan.Base = TrashFull() ? 17 : 16; break;
    default: plan.Base = r.IconNo + (r.Opn ? 1 : 0); break;
    }
    if (plan.Base >= 0) DrawTreeIcon(plan.Base, col * kW, plan.Y, normal);
    if (plan.Overlay >= 0) DrawTreeIcon(plan.Overlay, col * kW, plan.Y, normal);
    ++col;
    plan.Focus = Idx == CrntIdx && FocusFlg;
    plan.Selected = FocusFlg && r.Sel;
    plan.CaptionX = col * kW;
    DrawCaption(r.Caption, plan.CaptionX, plan.Y, r.TextWidth, r.TextHeight, plan.Selected, plan.Focus, normal, plan);
    Plans.push_back(std::move(plan));
}

void ctlFolderList::SetVValue(int32_t value)
{
    if (vscFolderList->value() == value)
        ListView();
    else
        vscFolderList->setValue(value); // its change handler redraws
}

void ctlFolderList::ListIndexView(int32_t Idx)
{
    if (PageRows < RowCount()) {
        vscFolderList->setMaximum(RowCount() - PageRows);
        vscFolderList->setEnabled(true);
        if (PageRows > 0) vscFolderList->setPageStep(PageRows);
    } else if (vscFolderList->isEnabled()) {
        vscFolderList->setValue(0);
        vscFolderList->setMaximum(0);
        vscFolderList->setEnabled(false);
    }
    if (Rows.empty()) {
        ListView();
        return;
    }
    const int32_t v = vscFolderList->value();
    const int32_t m = vscFolderList->maximum();
    if (Idx <= v && Idx > 0) {
        SetVValue(Idx - 1);
    } else if (Idx >= v) {
        if (Idx + 1 < v + PageRows || Idx + 1 >= m + PageRows) {
            if (Idx < v + PageRows)
                ListView();
            else
                SetVValue(Idx - PageRows + 1);
        } else {
            SetVValue(Idx - PageRows + 2);
        }
    } else {
        SetVValue(Idx);
    }
}

void ctlFolderList::ListCrntView() { ListIndexView(CrntIdx < 0 ? 0 : CrntIdx); }

void ctlFolderList::SetHScroll()
{
    const int32_t over = picFolderList->width() - (picPanel->width() - kBar);
    if (over < 1) {
        if (hscFolderList->isEnabled()) {
            hscFolderList->setValue(0);
            hscFolderList->setEnabled(false);
        }
        hscFolderList->setMaximum(0);
        picFolderList->move(0, picFolderList->y());
        return;
    }
    hscFolderList->setMaximum(over);
    hscFolderList->setPageStep(std::max(1, picFolderList->width() / 2));
    hscFolderList->setEnabled(true);
    picFolderList->move(-hscFolderList->value(), picFolderList->y());
}

// ====================================================================== set-up and layout

void ctlFolderList::UserControl_InitProperties()
{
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
    if (!TrashWatcher) TrashWatcher = new platform::TrashWatch([this] { RecountTrash(); });
    RecountTrash();
}

void ctlFolderList::MakeLinePictures()
{
    for (int32_t q = 0; q < 8; ++q) {
        const QImage& org = TreeLineOrg(q);
        picLine[q] = QImage(org.size(), QImage::Format_RGB32);
        picLine[q].fill(SysColor(kSysWindow));
        ColorKeyBlt(picLine[q], 0, 0, picLine[q].width(), picLine[q].height(), org, 0, 0, kTreeKeyColor, 100);
    }
}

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
        if (i >= static_cast<int32_t>(mnuFolderNewList.size())) break;
        QAction* item = mnuFolderNewList[static_cast<size_t>(i)];
        item->setText(QString::fromStdString(names[static_cast<size_t>(i)]));
        item->setData(QString::fromStdString(exts[static_cast<size_t>(i)]));
        item->setVisible(true);
    }
    for (size_t i = static_cast<size_t>(std::max(n, 0)); i < mnuFolderNewList.size(); ++i) mnuFolderNewList[i]->setVisible(false);
}

void ctlFolderList::UserControl_Resize()
{
    picPanel->setGeometry(0, 0, width(), height());
    const int32_t panelW = picPanel->width();
    const int32_t panelH = picPanel->height();
    if (panelH > kBar) {
        picFolderList->setGeometry(picFolderList->x(), 0, picFolderList->width(), panelH - kBar);
        hscFolderList->setGeometry(0, panelH - kBar, picFolderList->width(), kBar);
        PageRows = picFolderList->height() / kH;
    }
    if (panelW > kBar) {
        const int32_t w = panelW - kBar;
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
    ExpandRow(2);
    ListView();
}

void ctlFolderList::RefreshFolderList(int32_t md)
{
    if (md != 0 && md != 1) return;
    timRefresh.stop();
    timRefresh.setInterval(md == 0 ? 100 : 1500);
    RefreshArmedTick = platform::TickCount();
    timRefresh.start();
}

void ctlFolderList::timRefresh_Timer()
{
    if (RefreshArmedTick < 0) return;
    timRefresh.stop();
    timRefresh.setInterval(0);
    RefreshArmedTick = -1;
    ++Rescans;
    RescanDrives();
    for (int32_t i = 0; i < RowCount(); ++i) {
        const FolderListRec& r = Rows[static_cast<size_t>(i)];
        if (r.RootID >= 4 && r.RootID != r.RowID) RefreshFolderRow(r.RowID);
    }
    if (TrashWatcher) TrashWatcher->Rearm();
    RecountTrash();
    ListView();
}

int32_t ctlFolderList::RaiseRefresh(int32_t DID)
{
    if (DID < 0) return 0;
    int32_t n = 0;
    std::vector<int32_t> open;
    for (const FolderListRec& r : Rows)
        if (r.DID == DID && r.Opn) open.push_back(r.DID);
    for (int32_t d : open) {
        emit Refresh(d);
        ++n;
    }
    return n;
}

int32_t ctlFolderList::RaiseVRefresh(int32_t VFID)
{
    std::vector<int32_t> open;
    for (const FolderListRec& r : Rows)
        if (r.VFID >= 0 && r.Opn && (VFID < 0 || r.VFID == VFID)) open.push_back(r.VFID);
    for (int32_t v : open) emit VRefresh(v);
    return 0;
}

// ====================================================================== interface and open state

void ctlFolderList::Init()
{
    UserControl_InitProperties();
    BuildRootRows();
    UserControl_Resize();
    int32_t rowID = -1, aid = -1, did = -1;
    if (!ReadTreePosition(DataBase.FolderListPos, rowID, aid, did)) return;
    int32_t found = -1;
    if (rowID == 0 || rowID == 2 || rowID == 3) {
        found = FindRowIdx(rowID);
    } else if (aid >= 0) {
        for (int32_t i = 0; i < RowCount() && found < 0; ++i) {
            const FolderListRec& r = Rows[static_cast<size_t>(i)];
            if (did < 0 ? r.AID == aid && r.RowID == r.RootID : r.DID == did && GetRowAID(r.RootID) == aid) found = i;
        }
    }
    CrntIdx = found >= 0 ? found : 0;
    MoveCrnt(0);
}

int32_t ctlFolderList::OpenList()
{
    ClearAlbumOpenDIDs();
    std::vector<int32_t> gathered;
    int32_t group = -1;
    bool any = false;
    for (const FolderListRec& r : Rows) {
        if (r.DID < 0 || r.ChildCount < 1) continue;
        const int32_t aid = GetRowAID(r.RootID);
        if (any && aid != group) {
            SetAlbumOpenDIDs(group, gathered, static_cast<int32_t>(gathered.size()));
            gathered.clear();
        }
        group = aid;
        any = true;
        gathered.push_back(r.DID);
    }
    if (any) SetAlbumOpenDIDs(group, gathered, static_cast<int32_t>(gathered.size()));
    DataBase.FolderListPos.clear();
    if (CrntIdx >= 0 && CrntIdx < RowCount()) {
        const FolderListRec& r = Rows[static_cast<size_t>(CrntIdx)];
        DataBase.FolderListPos = MakeTreePosition(r.RowID, GetRowAID(r.RootID), r.DID);
    }
    return 0;
}

int32_t ctlFolderList::CreateCheck() const
{
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return 0;
    const FolderListRec& r = Rows[static_cast<size_t>(CrntIdx)];
    if (r.RowID == 2) return 1;
    if (r.DID < 0) {
        if (r.VFID >= 0) return 4 | 8;
        if (r.AID >= 0) return 4 | 8 | 16;
        return 0;
    }
    const bool cd = r.IconNo == 1;
    int32_t c = 0;
    if (r.ExistFlg && !cd) c |= 1 | 2;
    if (r.ExistFlg && !r.DriveFlg && !cd) c |= 4 | 8;
    if (r.ExistFlg) c |= 16;
    if (r.DriveFlg) c |= 32;
    return c;
}

int32_t ctlFolderList::SelectDirID() const
{
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return -1;
    return Rows[static_cast<size_t>(CrntIdx)].DID;
}

bool ctlFolderList::Sel(int32_t DID) const
{
    const FolderListRec* r = FirstRowWith(Rows, &FolderListRec::DID, DID);
    return r && r->Sel;
}

void ctlFolderList::Sel(int32_t DID, bool vNewValue)
{
    if (FolderListRec* r = FirstRowWith(Rows, &FolderListRec::DID, DID)) r->Sel = vNewValue;
}

void ctlFolderList::AllSel(bool vNewValue)
{
    for (FolderListRec& r : Rows) r.Sel = vNewValue;
}

bool ctlFolderList::Opn(int32_t DID) const
{
    const FolderListRec* r = FirstRowWith(Rows, &FolderListRec::DID, DID);
    return r && r->Opn;
}

void ctlFolderList::Opn(int32_t DID, bool vNewValue)
{
    if (FolderListRec* r = FirstRowWith(Rows, &FolderListRec::DID, DID)) r->Opn = vNewValue;
}

bool ctlFolderList::VOpn(int32_t VFID) const
{
    const FolderListRec* r = FirstRowWith(Rows, &FolderListRec::VFID, VFID);
    return r && r->Opn;
}

void ctlFolderList::VOpn(int32_t VFID, bool vNewValue)
{
    ExpandRow(2);
    FolderListRec* r = FirstRowWith(Rows, &FolderListRec::VFID, VFID);
    if (!r) return;
    r->Opn = vNewValue;
    ListCrntView();
    emit VClick(VFID, vNewValue);
}

void ctlFolderList::AllOpenList(std::vector<int32_t>& DIDs, int32_t& nDID, std::vector<int32_t>& VFIDs,
                                int32_t& nVFID) const
{
    DIDs.clear();
    VFIDs.clear();
    for (const FolderListRec& r : Rows) NoteOpen(r, DIDs, VFIDs);
    nDID = static_cast<int32_t>(DIDs.size());
    nVFID = static_cast<int32_t>(VFIDs.size());
    DIDs.resize(DIDs.size() + 1, 0);
    VFIDs.resize(VFIDs.size() + 1, 0);
}

void ctlFolderList::MakeNewDir() { mnuFolderNew_Click(); }

// ====================================================================== mouse and keyboard

void ctlFolderList::SetMenuState()
{
    const int32_t c = CreateCheck();
    mnuFolderNew->setEnabled(c & 1);
    for (QAction* item : mnuFolderProg) item->setEnabled(c & 2);
    mnuFolderReName->setEnabled(c & 4);
    mnuFolderDel->setEnabled(c & 8);
    mnuFolderProperties->setEnabled(c & 16);
    mnuFolderTitle->setEnabled(c & 32);
}

void ctlFolderList::MoveCrnt(int32_t Shift)
{
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return;
    const bool keep = (Shift & 2) || ((Shift & 1) && Rows[static_cast<size_t>(CrntIdx)].ParentID < 0);
    if (!keep) {
        AllSel(false);
        Rows[static_cast<size_t>(CrntIdx)].Sel = true;
        SetMenuState();
        emit SelFolder();
    }
    ListCrntView();
    if (!hscFolderList->isEnabled() || CrntIdx < TopIdx || CrntIdx > TopIdx + PageRows) return;
    const int32_t g = picPanel->width() - kBar;
    const int32_t d = GetRowLevel(CrntIdx);
    const int32_t tw = Rows[static_cast<size_t>(CrntIdx)].TextWidth;
    const int32_t left = d == 0 ? 0 : kW * d - kW;
    const int32_t m = d == 0 ? kW + tw : 2 * kW + tw;
    const int32_t right = left + m;
    const int32_t v = hscFolderList->value();
    if (m < g) {
        if (v > left)
            hscFolderList->setValue(left);
        else if (v + g < right)
            hscFolderList->setValue(right - g);
    } else {
        if (right < g + v)
            hscFolderList->setValue(right - g);
        else if (v < left)
            hscFolderList->setValue(left);
    }
}

void ctlFolderList::CrntHome(int32_t Shift)
{
    if (Rows.empty()) return;
    CrntIdx = 0;
    MoveCrnt(Shift);
}

void ctlFolderList::CrntEnd(int32_t Shift)
{
    if (Rows.empty()) return;
    CrntIdx = RowCount() - 1;
    MoveCrnt(Shift);
}

namespace {
// Rows that Shift+Up and Shift+Down move: album rows, virtual folders, folders directly in an album.
bool Movable(const FolderListRec& r, int32_t parentAID) { return parentAID >= 0 || r.AID >= 0 || r.ParentID == 2; }
} // namespace

void ctlFolderList::CrntUp(int32_t Shift)
{
    if (Shift & 2) {
        if (vscFolderList->isEnabled() && vscFolderList->value() > vscFolderList->minimum())
            vscFolderList->setValue(vscFolderList->value() - vscFolderList->singleStep());
        return;
    }
    if (CrntIdx == 0) {
        if (RowCount() == 1 && !Rows[0].Sel) {
            Rows[0].Sel = true;
            ListCrntView();
        }
        return;
    }
    if (CrntIdx < 0) return;
    if (Shift & 1) {
        const FolderListRec& r = Rows[static_cast<size_t>(CrntIdx)];
        if (Movable(r, GetRowAID(r.ParentID))) {
            MoveRowUp(r.RowID);
            ListCrntView();
        }
        return;
    }
    --CrntIdx;
    MoveCrnt(Shift);
}

void ctlFolderList::CrntDown(int32_t Shift)
{
    if (Shift & 2) {
        if (vscFolderList->isEnabled() && vscFolderList->value() < vscFolderList->maximum())
            vscFolderList->setValue(vscFolderList->value() + vscFolderList->singleStep());
        return;
    }
    if (CrntIdx >= RowCount() - 1) {
        if (CrntIdx == 0 && RowCount() == 1 && !Rows[0].Sel) {
            Rows[0].Sel = true;
            ListCrntView();
        }
        return;
    }
    if (Shift & 1) {
        if (CrntIdx < 0) return;
        const FolderListRec& r = Rows[static_cast<size_t>(CrntIdx)];
        if (Movable(r, GetRowAID(r.ParentID))) {
            MoveRowDown(r.RowID);
            ListCrntView();
        }
        return;
    }
    ++CrntIdx;
    MoveCrnt(Shift);
}

void ctlFolderList::CrntPageUp(int32_t Shift)
{
    const int32_t p = std::max(1, picPanel->height() / kH - 1);
    if (CrntIdx < 1) return;
    CrntIdx = std::max(0, CrntIdx - p);
    MoveCrnt(Shift);
}

void ctlFolderList::CrntPageDown(int32_t Shift)
{
    const int32_t p = std::max(1, picPanel->height() / kH - 1);
    if (CrntIdx >= RowCount() - 1) return;
    CrntIdx = std::min(RowCount() - 1, CrntIdx + p);
    MoveCrnt(Shift);
}

void ctlFolderList::CrntLeft(int32_t Shift)
{
    if (Shift == 2) {
        QScrollBar* h = hscFolderList;
        if (!h->isEnabled()) return;
        if (h->singleStep() < h->value() - h->minimum())
            h->setValue(h->value() - h->singleStep());
        else
            h->setValue(h->minimum());
        return;
    }
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return;
    const FolderListRec r = Rows[static_cast<size_t>(CrntIdx)];
    if (r.DID < 0 && r.VFID < 0) {
        Rows[static_cast<size_t>(CrntIdx)].Opn = false;
        if (r.AID >= 0) SetAlbumOpen(r.AID, false);
        if (r.RowID == 0) Settings.DesktopOpenFlg = false;
        ListCrntView();
    }
    const int32_t n = CollapseRow(r.RowID);
    if (n < 1) {
        const int32_t p = FindRowIdx(r.ParentID);
        if (p >= 0) {
            CrntIdx = p;
            MoveCrnt(0);
        }
    }
}

void ctlFolderList::CrntRight(int32_t Shift)
{
    if (Shift == 2) {
        QScrollBar* h = hscFolderList;
        if (!h->isEnabled()) return;
        if (h->value() + h->singleStep() >= h->maximum())
            h->setValue(h->maximum());
        else
            h->setValue(h->value() + h->singleStep());
        return;
    }
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return;
    const int32_t rowID = Rows[static_cast<size_t>(CrntIdx)].RowID;
    const int32_t k = FirstChildID(rowID);
    if (k < 0) {
        ExpandRowShow(rowID);
        ListCrntView();
    } else {
        CrntIdx = FindRowIdx(k);
        MoveCrnt(0);
    }
}

int32_t ctlFolderList::CollapseRow(int32_t RowID)
{
    if (FirstChildID(RowID) < 0) return 0;
    std::vector<int32_t> DIDs, VFIDs;
    int32_t nDID = 0, nVFID = 0;
    const int32_t n = RemoveSubRows(RowID, DIDs, nDID, VFIDs, nVFID);
    if (n > 0) ListCrntView();
    RaiseClosed(DIDs, nDID, VFIDs, nVFID);
    return n;
}

void ctlFolderList::ExpandRowShow(int32_t RowID)
{
    const int32_t c = ExpandRow(RowID);
    const int32_t i = FindRowIdx(RowID);
    if (c > 0 && i >= 0) ListIndexView(i + Rows[static_cast<size_t>(i)].ChildCount);
}

void ctlFolderList::OpenCrnt(int32_t Shift)
{
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return;
    const FolderListRec r = Rows[static_cast<size_t>(CrntIdx)];
    if (r.AID >= 0 || r.RowID == 0 || r.RowID == 2) {
        if (r.Opn)
            CrntLeft(0);
        else
            CrntRight(0);
    } else if (r.RowID == 3) {
        OpenTrashWindow();
    } else {
        const bool exist = RecheckExist(r.RowID);
        if (r.RootID == 0 && !exist) return;
        const int32_t idx = FindRowIdx(r.RowID);
        if (idx < 0) return;
        bool m = Settings.FolderMode == 1;
        if (Shift & 1) m = !m;
        const bool f = !Rows[static_cast<size_t>(idx)].Opn;
        if (m) {
            Rows[static_cast<size_t>(idx)].Opn = f;
            if (r.DID >= 0) emit Click(r.DID, f);
            if (r.VFID >= 0) emit VClick(r.VFID, f);
        } else {
            OpenOnly(r.RowID, f);
        }
    }
    ListView();
}

void ctlFolderList::OpenOnly(int32_t RowID, bool OpenFlg)
{
    std::vector<int32_t> DIDs, VFIDs;
    bool changed = false;
    int32_t did = -1, vfid = -1;
    for (FolderListRec& r : Rows) {
        if (r.RowID == RowID) {
            if (r.Opn != OpenFlg) {
                r.Opn = OpenFlg;
                changed = true;
                did = r.DID;
                vfid = r.VFID;
            }
        } else {
            CloseNoted(r, DIDs, VFIDs);
        }
    }
    if (changed || !DIDs.empty() || !VFIDs.empty()) ListView();
    RaiseClosed(DIDs, static_cast<int32_t>(DIDs.size()), VFIDs, static_cast<int32_t>(VFIDs.size()));
    if (changed) {
        if (did >= 0) emit Click(did, OpenFlg);
        if (vfid >= 0) emit VClick(vfid, OpenFlg);
    }
}

void ctlFolderList::AllClose()
{
    std::vector<int32_t> DIDs, VFIDs;
    for (FolderListRec& r : Rows) CloseNoted(r, DIDs, VFIDs);
    if (DIDs.empty() && VFIDs.empty()) return;
    ListView();
    RaiseClosed(DIDs, static_cast<int32_t>(DIDs.size()), VFIDs, static_cast<int32_t>(VFIDs.size()));
}

void ctlFolderList::KeyFind(int32_t KeyCode, int32_t Shift)
{
    if (Rows.empty()) return;
    const float t = SecondsNow();
    int32_t start = CrntIdx;
    if (t - KeyTime > 1.0f || t < KeyTime) {
        KeyPrefix.clear();
        start = CrntIdx + 1;
    }
    start = std::clamp(start, 0, RowCount());
    KeyTime = t;
    KeyPrefix += static_cast<char>(KeyCode);
    const QString prefix = QString::fromStdString(KeyPrefix);
    auto matches = [&](int32_t i) {
        return QString::fromStdString(Rows[static_cast<size_t>(i)].Caption).toUpper().startsWith(prefix);
    };
    int32_t found = -1;
    for (int32_t i = start; i < RowCount() && found < 0; ++i)
        if (matches(i)) found = i;
    for (int32_t i = 0; i < start && found < 0; ++i)
        if (matches(i)) found = i;
    if (found < 0) {
        platform::Beep();
        return;
    }
    CrntIdx = found;
    MoveCrnt(Shift);
}

void ctlFolderList::picFolderList_KeyDown(int32_t KeyCode, int32_t Shift)
{
    if (!FocusFlg) FocusFlg = true;
    switch (KeyCode) {
    case vbKeyHome: CrntHome(Shift); break;
    case vbKeyEnd: CrntEnd(Shift); break;
    case vbKeyUp: CrntUp(Shift); break;
    case vbKeyDown: CrntDown(Shift); break;
    case vbKeyLeft: CrntLeft(Shift); break;
    case vbKeyRight:
        MainWindowStatus().SetMousePointer(vbHourglass);
        MainWindowStatus().Refresh();
        CrntRight(Shift);
        MainWindowStatus().SetMousePointer(vbDefault);
        break;
    case vbKeyPageUp: CrntPageUp(Shift); break;
    case vbKeyPageDown: CrntPageDown(Shift); break;
    case vbKeyReturn:
    case vbKeySpace:
        MainWindowStatus().SetMousePointer(vbHourglass);
        OpenCrnt(Shift);
        MainWindowStatus().SetMousePointer(vbDefault);
        break;
    case vbKeyDelete: mnuFolderDel_Click(); break;
    case vbKeyApps:
        if (CrntIdx >= 0) ShowTreePopup(CrntIdx);
        break;
    default:
        if (((KeyCode >= 65 && KeyCode <= 90) || (KeyCode >= 48 && KeyCode <= 57)) && !(Shift & 2))
            KeyFind(KeyCode, Shift);
        break;
    }
}

int32_t ctlFolderList::RowAtY(float Y) const { return Round(kH * TopIdx + Y) / kH; }

void ctlFolderList::picFolderList_MouseDown(int32_t Button, int32_t Shift, float X, float Y)
{
    if (!FocusFlg) {
        FocusFlg = true;
        emit CtlGotFocus();
    }
    PressButton = Button;
    PressX = X;
    PressY = Y;
    PressShift = Shift;
    PressIdx = RowAtY(Y);
    PressCol = Round(X) / kW + 1;
    PressTime = SecondsNow();
    if (PressIdx >= RowCount() || PressIdx < 0) return;
    const int32_t d = GetRowLevel(PressIdx);
    const FolderListRec& r = Rows[static_cast<size_t>(PressIdx)];
    if (Button == 1 && PressCol == d && r.SubCount > 0) {
        if (r.ChildCount > 0)
            CollapseRow(r.RowID);
        else
            ExpandRowShow(r.RowID);
        ListView();
        PressButton = 0;
        return;
    }
    CrntIdx = PressIdx;
    MoveCrnt(0);
}

void ctlFolderList::picFolderList_Click()
{
    if (PressButton == 2) ShowTreePopup(PressIdx);
}

void ctlFolderList::picFolderList_DblClick()
{
    MainWindowStatus().SetMousePointer(vbHourglass);
    const int32_t r = Round(PressY) / kH + TopIdx;
    if (r == CrntIdx) OpenCrnt(PressShift);
    MainWindowStatus().SetMousePointer(vbDefault);
}

void ctlFolderList::picFolderList_MouseMove(int32_t Button, int32_t Shift, float X, float Y)
{
    (void)Shift;
    const int32_t r = RowAtY(Y);
    if (Button == 0) {
        picFolderList->setToolTip(QString::fromStdString(RowTipText(r)));
        return;
    }
    if (PressButton == 1 && SecondsNow() > PressTime + 0.5f && (X != PressX || Y != PressY) && r != PressIdx &&
        PressIdx > 0 && PressIdx < RowCount()) {
        CrntIdx = PressIdx;
        DragRowID = Rows[static_cast<size_t>(PressIdx)].RowID;
        ListCrntView();
        StartRowDrag();
    }
}

std::string ctlFolderList::RowTipText(int32_t Idx) const
{
    if (Idx < 0 || Idx >= RowCount()) return {};
    const FolderListRec& r = Rows[static_cast<size_t>(Idx)];
    if (r.AID >= 0) {
        std::vector<int32_t> dids;
        return "登録フォルダ数 " + std::to_string(GetAlbumDIDs(r.AID, dids)) + " 個";
    }
    if (r.RowID == 2) return "検索結果数 " + std::to_string(GetVFolderCount()) + " 個";
    if (r.RowID == 3) return "ごみ箱";
    if (r.DID < 0) return r.Caption;
    const std::string root = GetVolumeRoot(r.VID) + "\\";
    const std::string name = GetFolderName(r.DID);
    // The volume's root as people read it: its mount point ("/" for the root file system).
    const std::string shownRoot = platform::PathForPeople(root);
    const char separator = shownRoot.empty() || shownRoot.front() != '/' ? '\\' : '/';
    std::string text = shownRoot;
    if (name != root) {
        if (text.empty() || text.back() != separator) text += separator;
        text += std::string("...") + separator + name;
    }
    const std::string title = GetVolumeTitle(r.VID);
    if (!title.empty()) return text + "   <" + title + ">";
    const std::string label = GetVolumeLabel(r.VID);
    if (!label.empty()) return text + "   [" + TreeLabelCase(label) + "]";
    return text;
}

void ctlFolderList::picFolderList_GotFocus()
{
    FocusFlg = true;
    ListView();
    emit CtlGotFocus();
}

void ctlFolderList::picFolderList_LostFocus()
{
    FocusFlg = false;
    ListView();
    emit CtlLostFocus();
}
