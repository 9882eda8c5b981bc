#include "ctlPicList.h"

#include "ColorModel.h"
#include "Dib.h"
#include "LibraryBinding.h"
#include "MainWindowSeams.h"
#include "PicListArt.h"
#include "Sort.h"
#include "SystemColors.h"
#include "SystemServices.h"
#include "fomCalendarSelect.h"
#include "modDataBase.h"
#include "modDirList.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "FileComEntries.h"
#include "modHiddenMaskBlt.h"
#include "modIconRead.h"
#include "modMoveDelSub.h"
#include "modPicIO.h"
#include "modPicLoad.h"
#include "modPicTypeCtrl.h"
#include "modSettings.h"
#include "modStdLib.h"
#include "modStrings.h"
#include "modSubClass.h"
#include "modVirtualCtrl.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace {

// The system's colour indexes the painter names.
constexpr int32_t COLOR_WINDOW = 5;
constexpr int32_t COLOR_WINDOWTEXT = 8;
constexpr int32_t COLOR_HIGHLIGHT = 13;
constexpr int32_t COLOR_HIGHLIGHTTEXT = 14;
constexpr int32_t COLOR_GRAYTEXT = 17;
constexpr int32_t kSysColor = static_cast<int32_t>(0x80000000u);

// The nearest integer, halves to the even neighbour.
int32_t Near(double v)
{
    const double r = std::nearbyint(v);
    if (!(r > -2147483648.0)) return INT32_MIN;
    if (!(r < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(r);
}

QColor ColorOf(uint32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }
QColor SysColor(int32_t index) { return ColorOf(platform::GetSysColor(index)); }
QRgb SysRgb(int32_t index) { return SysColor(index).rgb(); }


// The shortest decimal form of a number (210.5, 45.12, 80).
std::string Shortest(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// "yyyy/mm/dd hh:mm:ss" of a catalogue date.
std::string DateTextOf(double date)
{
    QDate day;
    int32_t secs = 0;
    kvdate::OleDateParts(date, day, secs);
    const int y = day.year(), h = secs / 3600;
    char buf[32];
    if (y < 0 || y > 9999 || h > 99) {
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", y, day.month(), day.day(), h, (secs / 60) % 60,
                      secs % 60);
        return buf;
    }
    // The common case by hand: a list of 50,000 files formats 50,000 dates.
    const auto two = [](char* p, int v) {
        p[0] = static_cast<char>('0' + v / 10);
        p[1] = static_cast<char>('0' + v % 10);
    };
    two(buf, y / 100);
    two(buf + 2, y % 100);
    buf[4] = '/';
    two(buf + 5, day.month());
    buf[7] = '/';
    two(buf + 8, day.day());
    buf[10] = ' ';
    two(buf + 11, h);
    buf[13] = ':';
    two(buf + 14, (secs / 60) % 60);
    buf[16] = ':';
    two(buf + 17, secs % 60);
    return std::string(buf, 19);
}

// Minute x 60 + second of a catalogue date, each to the nearest second as the date texts show it.
int32_t MinuteSecond(double date)
{
    QDate day;
    int32_t secs = 0;
    kvdate::OleDateParts(date, day, secs);
    return secs % 3600;
}

bool SameSecond(double a, double b)
{
    QDate da, db;
    int32_t sa = 0, sb = 0;
    kvdate::OleDateParts(a, da, sa);
    kvdate::OleDateParts(b, db, sb);
    return da == db && sa == sb;
}

// Copies a w x h rectangle of src at (sx, sy) to (x, y) of dest, clipped to both.
void Blt(QImage& dest, int32_t x, int32_t y, int32_t w, int32_t h, const QImage& src, int32_t sx, int32_t sy)
{
    if (src.isNull() || dest.isNull()) return;
    if (sx < 0) { x -= sx; w += sx; sx = 0; }
    if (sy < 0) { y -= sy; h += sy; sy = 0; }
    if (x < 0) { sx -= x; w += x; x = 0; }
    if (y < 0) { sy -= y; h += y; y = 0; }
    w = std::min({w, src.width() - sx, dest.width() - x});
    h = std::min({h, src.height() - sy, dest.height() - y});
    if (w <= 0 || h <= 0) return;
    const QImage s = src.format() == QImage::Format_RGB32 ? src : src.convertToFormat(QImage::Format_RGB32);
    for (int32_t r = 0; r < h; ++r)
        std::memcpy(dest.scanLine(y + r) + 4 * x, s.constScanLine(sy + r) + 4 * sx, static_cast<size_t>(w) * 4);
}

void FillRect(QImage& dest, int32_t l, int32_t t, int32_t r, int32_t b, QRgb color)
{
    l = std::max(l, 0);
    t = std::max(t, 0);
    r = std::min(r, dest.width() - 1);
    b = std::min(b, dest.height() - 1);
    for (int32_t y = t; y <= b; ++y) {
        auto* line = reinterpret_cast<QRgb*>(dest.scanLine(y));
        for (int32_t x = l; x <= r; ++x) line[x] = color;
    }
}

void Invert(QImage& dest, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= dest.width() || y >= dest.height()) return;
    auto* line = reinterpret_cast<QRgb*>(dest.scanLine(y));
    line[x] ^= 0x00FFFFFFu;
}

// The system's focus rectangle: a dotted frame inside left..right - 1, top..bottom - 1, drawn by
// inverting every other pixel, so that drawing it twice leaves the picture as it was.
void DrawFocusRect(QImage& dest, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (right - left < 1 || bottom - top < 1) return;
    for (int32_t x = left; x < right; ++x) {
        if ((x - left) % 2 == 0) {
            Invert(dest, x, top);
            if (bottom - 1 != top) Invert(dest, x, bottom - 1);
        }
    }
    for (int32_t y = top + 1; y < bottom - 1; ++y) {
        if ((y - top) % 2 == 0) {
            Invert(dest, left, y);
            if (right - 1 != left) Invert(dest, right - 1, y);
        }
    }
}

// A line from (x1, y1) toward (x2, y2), the last point left out.
void StripLine(QImage& img, int32_t x1, int32_t y1, int32_t x2, int32_t y2, QRgb color)
{
    const int32_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int32_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int32_t err = dx - dy;
    int32_t x = x1, y = y1;
    while (!(x == x2 && y == y2)) {
        if (x >= 0 && y >= 0 && x < img.width() && y < img.height())
            reinterpret_cast<QRgb*>(img.scanLine(y))[x] = color;
        const int32_t e2 = 2 * err;
        if (e2 > -dy) { err -= dy; x += sx; }
        if (e2 < dx) { err += dx; y += sy; }
    }
}

struct Polyline {
    int32_t color;
    std::vector<std::pair<int32_t, int32_t>> points;
};

// A strip filled with one ramp colour, then its lines.
QImage MakeStrip(int32_t W, int32_t H, const std::array<QRgb, 10>& ramp, int32_t fill,
                 const std::vector<Polyline>& lines)
{
    QImage img(W, H, QImage::Format_RGB32);
    if (img.isNull()) return img;
    img.fill(ramp[static_cast<size_t>(fill)]);
    for (const auto& l : lines)
        for (size_t i = 0; i + 1 < l.points.size(); ++i)
            StripLine(img, l.points[i].first, l.points[i].second, l.points[i + 1].first, l.points[i + 1].second,
                      ramp[static_cast<size_t>(l.color)]);
    return img;
}

int32_t ShiftOf(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

int32_t ButtonOf(Qt::MouseButton b) { return b == Qt::LeftButton ? 1 : b == Qt::RightButton ? 2 : b == Qt::MiddleButton ? 4 : 0; }

int32_t ButtonsOf(Qt::MouseButtons b)
{
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

} // namespace

// While a member opens folders, each folder's reachability and path are asked once, the
// catalogue's clock read once, and the new items' thumbnail requests handed over together.
class ctlPicList::BatchScope {
public:
    explicit BatchScope(ctlPicList& list) : list_(list), outer_(list.batch_) { list_.batch_ = true; }
    ~BatchScope()
    {
        if (outer_) return;
        try {
            list_.FlushQueued();
        } catch (...) {
        }
        list_.batch_ = false;
        list_.batchNow_ = 0;
        list_.infoSlots_.reset();
        list_.reachable_.clear();
        list_.folderPath_.clear();
    }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;

private:
    ctlPicList& list_;
    bool outer_;
};

// The first n of a list of `size` entries: n limited to 0 .. size.
int32_t Counted(int32_t n, size_t size) { return static_cast<int32_t>(std::clamp<int64_t>(n, 0, static_cast<int64_t>(size))); }

// ==================================================================== name layout

void LayoutItemName(ListItemRec& item, NameMeasure& measure, int32_t c)
{
    // Kept between calls: a folder lays out name after name.
    thread_local std::u16string name;
    thread_local std::vector<double> prefix;
    const std::string& text = item.ItemName;
    if (std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
        name.assign(text.begin(), text.end());
    } else {
        const QString q = QString::fromStdString(text);
        name.assign(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<size_t>(q.size()));
    }
    const size_t n = name.size();
    // One pass: the width of every prefix.
    prefix.assign(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + measure.Advance(name, i);
    const auto isLow = [&](size_t i) { return i < n && name[i] >= 0xDC00 && name[i] <= 0xDFFF && i > 0 && name[i - 1] >= 0xD800 && name[i - 1] <= 0xDBFF; };

    item.NameWidth1 = Near(prefix[n]);
    item.NameWidth2 = item.NameChars1 = item.NameChars2 = 0;
    if (item.NameWidth1 < c - 2) return;

    size_t i = 0, brk = 0;
    for (; i < n; ++i) {
        if (Near(prefix[i + 1]) + 2 > c - 2) break;
        const char16_t ch = name[i];
        if (ch == u' ' || ch == u'.' || ch == u'\u3000' || ch == u'\t') brk = i;
    }
    if (i >= n) return; // every character fits: one line
    while (i > 0 && isLow(i)) --i; // never between the halves of a pair
    const size_t chars1 = brk > 1 ? brk + 1 : i;
    item.NameChars1 = static_cast<int32_t>(chars1);
    item.NameWidth1 = Near(prefix[chars1]);

    const std::u16string dots = u"...";
    const double dotsWidth = measure.Advance(dots, 0) + measure.Advance(dots, 1) + measure.Advance(dots, 2);
    const size_t restLen = n - chars1;
    size_t j = 0;
    for (; j < restLen; ++j)
        if (Near(prefix[chars1 + j + 1] - prefix[chars1] + dotsWidth) + 2 > c - 2) break;
    if (j < restLen) {
        while (j > 0 && isLow(chars1 + j)) --j;
        item.NameChars2 = static_cast<int32_t>(j);
        item.NameWidth2 = Near(prefix[chars1 + j] - prefix[chars1] + dotsWidth);
    } else {
        item.NameChars2 = 0;
        item.NameWidth2 = Near(prefix[n] - prefix[chars1]);
    }
}

// ==================================================================== surface

PicListSurface::PicListSurface(ctlPicList& owner, QWidget* parent) : QWidget(parent), owner_(owner)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PicListSurface::Cls()
{
    const QSize s(std::max(1, width()), std::max(1, height()));
    if (image_.size() != s) image_ = QImage(s, QImage::Format_RGB32);
    image_.fill(SysRgb(COLOR_WINDOW));
}

void PicListSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), SysColor(COLOR_WINDOW));
    p.drawImage(0, 0, image_);
}

void PicListSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Cls();
}

void PicListSurface::mousePressEvent(QMouseEvent* event)
{
    afterDouble_ = false;
    owner_.picPicList_MouseDown(ButtonOf(event->button()), ShiftOf(event->modifiers()), event->position().x(),
                                event->position().y());
}

void PicListSurface::mouseMoveEvent(QMouseEvent* event)
{
    owner_.picPicList_MouseMove(ButtonsOf(event->buttons()) & 3, ShiftOf(event->modifiers()), event->position().x(),
                                event->position().y());
}

void PicListSurface::mouseReleaseEvent(QMouseEvent* event)
{
    owner_.picPicList_MouseUp(ButtonOf(event->button()), ShiftOf(event->modifiers()), event->position().x(),
                              event->position().y());
    // The release that ends a double click brings no click of its own.
    if (!afterDouble_) owner_.picPicList_Click();
    afterDouble_ = false;
}

void PicListSurface::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only the left button opens; another button's second press is a press.
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    // In place of the second press (Qt's own handler would run the press handler again).
    afterDouble_ = true;
    owner_.picPicList_DblClick();
}

void PicListSurface::keyPressEvent(QKeyEvent* event)
{
    int32_t code = 0;
    const int key = event->key();
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Up: code = 38; break;
    case Qt::Key_Left: code = 37; break;
    case Qt::Key_Down: code = 40; break;
    case Qt::Key_Right: code = 39; break;
    case Qt::Key_PageUp: code = 33; break;
    case Qt::Key_PageDown: code = 34; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: code = 13; break;
    case Qt::Key_Space: code = 32; break;
    case Qt::Key_Home: code = 36; break;
    case Qt::Key_End: code = 35; break;
    case Qt::Key_Delete: code = 46; break;
    case Qt::Key_F6: code = 117; break;
    case Qt::Key_F7: code = 118; break;
    case Qt::Key_F8: code = 119; break;
    case Qt::Key_F9: code = 120; break;
    case Qt::Key_Menu: code = 93; break;
    default:
        if (key >= Qt::Key_A && key <= Qt::Key_Z) code = key; // 65..90
        else if (key >= Qt::Key_0 && key <= Qt::Key_9 && !keypad) code = key; // 48..57; the keypad's digits have codes of their own
        break;
    }
    if (code == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    owner_.picPicList_KeyDown(code, ShiftOf(event->modifiers()) & 3);
}

void PicListSurface::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat()) return;
    owner_.picPicList_KeyUp(event->key(), ShiftOf(event->modifiers()) & 3);
}

void PicListSurface::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    owner_.picPicList_GotFocus();
}

void PicListSurface::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // A popup menu of the list (the host's file menu) leaves the list its focus look.
    if (event->reason() == Qt::PopupFocusReason) return;
    owner_.picPicList_LostFocus();
}

bool PicListSurface::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

// ==================================================================== control

ctlPicList::ctlPicList(QWidget* parent)
    : QWidget(parent), ctlSumCtrl_(std::make_unique<ctlSumCtrl>()), realQueue_(*ctlSumCtrl_), queue_(&realQueue_),
      editing_(&realEditing_)
{
    picPanel = new QWidget(this);
    picPicList = new PicListSurface(*this, picPanel);
    vscPicList = new QScrollBar(Qt::Vertical, picPanel);
    vscPicList->setSingleStep(1);
    picSum = new PictureBox(this);
    picSum->hide();
    nameFont_ = QFont(QStringLiteral("IPAGothic"));
    nameFont_.setPointSize(9);
    picPicList->setFont(nameFont_);
    fontMeasure_ = std::make_unique<FontNameMeasure>(nameFont_);
    measure_ = fontMeasure_.get();
    for (int32_t i = 0; i < 2; ++i) picIcon[static_cast<size_t>(i)] = PicListIcon(i);
    for (int32_t i = 0; i < 5; ++i) picMark[static_cast<size_t>(i)] = PicListMark(i);
    connect(vscPicList, &QScrollBar::valueChanged, this, [this](int) { vscPicList_Change(); });
    connect(ctlSumCtrl_.get(), &ctlSumCtrl::SumnailGet, this, [this](int32_t& FID, int32_t&) { PicReView(FID); });
    // The wheel over the surface, the panel or the bar moves the bar one row per notch.
    HookWheelV(picPicList, vscPicList);
    HookWheelV(picPanel, vscPicList);
    HookWheelV(vscPicList, vscPicList);
    MakeEditing();
    Init();
}

ctlPicList::~ctlPicList()
{
    UnhookWheelV(picPicList);
    UnhookWheelV(picPanel);
    UnhookWheelV(vscPicList);
}

void ctlPicList::SetQueue(IPicListQueue* queue) { queue_ = queue ? queue : &realQueue_; }
void ctlPicList::SetEditing(IPicListEditing* editing) { editing_ = editing ? editing : &realEditing_; }
void ctlPicList::SetNameMeasure(NameMeasure* measure) { measure_ = measure ? measure : fontMeasure_.get(); }

float ctlPicList::Timer() { return static_cast<float>(platform::Now().time().msecsSinceStartOfDay()) / 1000.0f; }

int32_t ctlPicList::ColumnWidth() const { return std::max(1, picPicList->width()) / std::max(1, Cols); }

// ==================================================================== items

void ctlPicList::SortAndShow()
{
    SortItems();
    ListView();
    SetAnchor();
}
//
// The members the host calls and the repaints catch every failure (memory, a broken library
// binding) at their own boundary: the step ends, and what was done before it stays.

int32_t ctlPicList::FindItem(int32_t FID) const
{
    const auto it = itemIndex_.find(FID);
    return it == itemIndex_.end() ? -1 : it->second;
}

void ctlPicList::ReindexItems()
{
    itemIndex_.clear();
    itemIndex_.reserve(static_cast<size_t>(ItemCount));
    for (int32_t i = 0; i < ItemCount; ++i) itemIndex_.emplace(Items[static_cast<size_t>(i)].FID, i);
    NameEditFollow();
}

void ctlPicList::Init()
{
    DirRefs.clear();
    VDirRefs.clear();
    Items.clear();
    itemIndex_.clear();
    CrntIdx = 0;
    ItemCount = 0;
    TopRow = 0;
    TopOffset = 0;
    VisRows = 1;
    Cols = 1;
    SelCount = 0;
    SortKeyNo = 0;
    SortOrderNo = 0;
    SortedFlg = true;
    vscPicList->setMinimum(0);
    EditIdx = -1;
    EditFID = -1;
    txtNameEdit->hide();
    nDragFID = 0;
    SetListLayout();
    LayoutPane();
    ListView();
}

void ctlPicList::Refresh()
{
    SetListLayout();
    emit InitPList();
    LayoutPane();
}

bool ctlPicList::FolderReachable(int32_t DID)
{
    if (!batch_) return IsDIDExist(DID);
    const auto it = reachable_.find(DID);
    if (it != reachable_.end()) return it->second;
    const bool r = IsDIDExist(DID);
    reachable_.emplace(DID, r);
    return r;
}

std::string ctlPicList::FolderPathOf(int32_t DID)
{
    if (!batch_) return GetFolderPath(DID);
    const auto it = folderPath_.find(DID);
    if (it != folderPath_.end()) return it->second;
    return folderPath_.emplace(DID, GetFolderPath(DID)).first->second;
}

double ctlPicList::ListNow()
{
    if (!batch_) return FL_Now();
    if (batchNow_ == 0) batchNow_ = FL_Now();
    return batchNow_;
}

void ctlPicList::QueueSumnail(int32_t FID)
{
    if (batch_) queued_.push_back(FID);
    else queue_->SumnailSet(FID, 0);
}

void ctlPicList::FlushQueued()
{
    if (queued_.empty()) return;
    std::vector<int32_t> FIDs;
    FIDs.swap(queued_);
    queue_->SumnailSetMany(FIDs, 0);
}

int32_t ctlPicList::FillItem(ListItemRec& item, int32_t FID, const Listed* listed)
{
    FileRec rec;
    if (FL_GetRec(rec, FID) != 0) rec = FileRec{};
    // The file's memo, title and keywords: while folders open, from one map of the table's
    // records instead of a search of the table per file.
    FileInfoRec own;
    const FileInfoRec* info = &own;
    if (batch_ && FID >= 0) {
        if (!infoSlots_) infoSlots_ = std::make_unique<std::unordered_map<int32_t, int32_t>>(FL_InfoSlots());
        const auto it = infoSlots_->find(FID);
        if (it != infoSlots_->end())
            if (const FileInfoRec* r = FL_InfoAt(it->second)) info = r;
    } else {
        FL_GetInfo(own, FID);
    }
    FL_SetDate(FID, 0, ListNow());

    item.FID = FID;
    item.DID = rec.DID;
    item.ItemName = rec.FileName;
    LayoutItemName(item, *measure_, CellWidth);
    item.DirPath = FolderPathOf(rec.DID);
    item.FileSize = rec.FileSize;
    item.DateText = DateTextOf(rec.FileDate);
    item.DateText2 = item.DateText;

    PicInfoRec pic;
    int32_t state = FL_GetPicInfo(pic, FID);

    // The listing of the file's folder already asked for the file's facts: its answer stands
    // for a stat of the same path.
    FileStatRec st;
    const ListedFileFacts* facts = listed && listed->facts && listed->facts->Known && listed->DID == rec.DID &&
                                           listed->name && *listed->name == rec.FileName
                                       ? listed->facts
                                       : nullptr;
    bool found = false;
    if (rec.DID >= 0 && !rec.FileName.empty() && FolderReachable(rec.DID)) {
        if (facts) {
            st.Written = facts->Written;
            st.Size = static_cast<int32_t>(static_cast<uint32_t>(facts->Size & 0xFFFFFFFFu));
            found = true;
        } else {
            found = GetFileStat(item.DirPath + item.ItemName, st) == 0 && !st.IsFolder;
        }
    }
    if (found) {
        if (MinuteSecond(rec.FileDate) != MinuteSecond(st.Written) || st.Size != rec.FileSize) {
            FL_UpdateStat(FID);
            FL_ClearPicInfo(FID);
            FL_SetDate(FID, 1, ListNow());
            state = -1;
        }
        item.ExistFlg = -1;
    } else {
        item.ExistFlg = 0;
    }

    if (state > 0) {
        const int32_t r = Near(pic.AvgRed * 255.0 / 10000.0);
        const int32_t g = Near(pic.AvgGreen * 255.0 / 10000.0);
        const int32_t b = Near(pic.AvgBlue * 255.0 / 10000.0);
        double h = 0, s = 0, v = 0;
        KAVREL(RGBtoHSV)(r, g, b, &h, &s, &v);
        item.HueVal = Near((h > 180 ? h - 360 : h) * 100);
        item.SatVal = Near(s * 10000);
        item.BrightVal = Near(v * 10000);
        item.PicWidth = pic.PicWidth;
        item.PicHeight = pic.PicHeight;
        item.PicType = pic.PicTypeNo;
        item.PicBits = pic.PicBits;
    } else {
        item.HueVal = item.SatVal = item.BrightVal = 0;
        item.PicWidth = item.PicHeight = item.PicType = item.PicBits = -1;
    }
    item.MemoFlg = info->FileMemo.empty() ? 0 : -1;
    item.TitleText = info->FileTitle;
    item.KeyCount = info->KeyCount;
    return state;
}

bool ctlPicList::AddItem(int32_t FID, const Listed* listed)
{
    const int32_t i = FindItem(FID);
    if (i >= 0) {
        ListItemRec& item = Items[static_cast<size_t>(i)];
        ++item.RefCount;
        FillItem(item, FID, listed);
        return false;
    }
    // A negative or unregistered FID (a path the catalogue could not take) lists nothing.
    if (FL_FileIndex(FID) < 0) return false;
    if (!Settings.FileViewFlg && FL_GetPicTypeNo(FID) == 0 && MatchPicType(FL_GetPath(FID)) == 0) return false;
    ListItemRec item;
    item.SelFlg = 0;
    item.RefCount = 1;
    const int32_t state = FillItem(item, FID, listed);
    Items.push_back(std::move(item));
    itemIndex_.emplace(FID, ItemCount);
    ++ItemCount;
    emit ItemAdded(FID);
    if (state < 0) QueueSumnail(FID);
    return true;
}

int32_t ctlPicList::AddDirRef(std::vector<DirRef>& refs, int32_t ID)
{
    for (auto& r : refs)
        if (r.ID == ID) {
            ++r.Refs;
            return 0;
        }
    for (auto& r : refs)
        if (r.ID == -1) {
            r = {ID, 1};
            return 1;
        }
    refs.push_back({ID, 1});
    return 1;
}

int32_t ctlPicList::ReleaseDirRef(std::vector<DirRef>& refs, int32_t ID)
{
    for (auto& r : refs)
        if (r.ID == ID && ID != -1) {
            if (--r.Refs > 0) return 1;
            r = {-1, 0};
            return 0;
        }
    return -1;
}

bool ctlPicList::ReadDirFIDs(int32_t DID, std::vector<int32_t>& FIDs, std::vector<std::string>* names,
                             std::vector<ListedFileFacts>* facts)
{
    // A folder that cannot be listed (unreadable, a read error part-way) is no empty folder: the
    // caller shows the catalogue's records and drops none.
    const std::string path = GetFolderPath(DID);
    std::vector<std::string> own;
    std::vector<std::string>& list = names ? *names : own;
    int32_t n = 0;
    FIDs.clear();
    if (facts) {
        n = ListDirFilesWithFacts(path, list, *facts);
        if (n < 0) return false;
        // The catalogue's name order, the facts following their names.
        if (n > 1) {
            std::vector<std::string> keys(static_cast<size_t>(n));
            std::vector<const char*> texts(static_cast<size_t>(n));
            std::vector<int32_t> order(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) {
                keys[static_cast<size_t>(i)] = UCaseAscii(list[static_cast<size_t>(i)]);
                texts[static_cast<size_t>(i)] = keys[static_cast<size_t>(i)].c_str();
                order[static_cast<size_t>(i)] = i;
            }
            if (KAVREL(QuickSortText)(texts.data(), n, order.data(), n, 0) >= 0) {
                bool moved = false;
                for (int32_t i = 0; i < n && !moved; ++i) moved = order[static_cast<size_t>(i)] != i;
                if (moved) {
                    std::vector<std::string> sortedNames(static_cast<size_t>(n));
                    std::vector<ListedFileFacts> sortedFacts(static_cast<size_t>(n));
                    for (int32_t i = 0; i < n; ++i) {
                        const auto o = static_cast<size_t>(order[static_cast<size_t>(i)]);
                        sortedNames[static_cast<size_t>(i)] = std::move(list[o]);
                        sortedFacts[static_cast<size_t>(i)] = (*facts)[o];
                    }
                    std::move(sortedNames.begin(), sortedNames.end(), list.begin());
                    std::copy(sortedFacts.begin(), sortedFacts.end(), facts->begin());
                }
            }
        }
        FL_AddDirFiles(FIDs, DID, list, n, *facts);
    } else {
        n = ListDirFilesChecked(path, list);
        if (n < 0) return false;
        SortNameList(list, n);
        FL_AddDirFiles(FIDs, DID, list, n);
    }
    FIDs.resize(static_cast<size_t>(n), -1);
    return true;
}

void ctlPicList::AddDir(int32_t DID, bool VFlg)
{
    try {
        if (AddDirRef(DirRefs, DID) == 0) return;
        BatchScope batch(*this);
        std::vector<int32_t> FIDs;
        std::vector<std::string> names;
        std::vector<ListedFileFacts> facts;
        if (FolderReachable(DID) && ReadDirFIDs(DID, FIDs, &names, &facts)) {
            FL_DelMissing(FIDs, static_cast<int32_t>(FIDs.size()), DID);
            for (size_t i = 0; i < FIDs.size(); ++i) {
                const Listed listed{DID, &names[i], &facts[i]};
                AddItem(FIDs[i], &listed);
            }
        } else {
            FL_GetDirFIDs(FIDs, DID);
            for (int32_t FID : FIDs) AddItem(FID);
        }
        FlushQueued();
        if (VFlg) SortAndShow();
    } catch (...) {
    }
}

void ctlPicList::AddDirs(const std::vector<int32_t>& DIDs, int32_t nDID)
{
    try {
        BatchScope batch(*this);
        const int32_t n = Counted(nDID, DIDs.size());
        std::vector<std::string> paths;
        std::vector<int32_t> FIDs;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t DID = DIDs[static_cast<size_t>(k)];
            if (AddDirRef(DirRefs, DID) != 1) continue;
            const std::string path = GetFolderPath(DID);
            std::vector<std::string> names;
            const int32_t m = FolderReachable(DID) ? ListDirFilesChecked(path, names) : -1;
            if (m >= 0) {
                for (int32_t i = 0; i < m; ++i) paths.push_back(path + names[static_cast<size_t>(i)]);
            } else {
                std::vector<int32_t> dirFIDs;
                FL_GetDirFIDs(dirFIDs, DID);
                FIDs.insert(FIDs.end(), dirFIDs.begin(), dirFIDs.end());
            }
        }
        if (!paths.empty()) {
            const auto np = static_cast<int32_t>(paths.size());
            SortNameList(paths, np);
            std::vector<int32_t> pathFIDs;
            FL_AddFiles(pathFIDs, paths, np);
            pathFIDs.resize(paths.size(), -1);
            FIDs.insert(FIDs.end(), pathFIDs.begin(), pathFIDs.end());
        }
        for (int32_t FID : FIDs) AddItem(FID);
        FlushQueued();
        SortAndShow();
    } catch (...) {
    }
}

void ctlPicList::RefreshFolder(int32_t DID)
{
    try {
        BatchScope batch(*this);
        if (!FolderReachable(DID)) return;
        const std::string path = GetFolderPath(DID);
        std::vector<int32_t> disk;
        if (!ReadDirFIDs(DID, disk)) return;
        std::vector<int32_t> listed;
        for (int32_t i = 0; i < ItemCount; ++i) {
            ListItemRec& item = Items[static_cast<size_t>(i)];
            if (item.DID != DID) continue;
            item.DirPath = path;
            listed.push_back(item.FID);
        }
        const std::unordered_set<int32_t> diskSet(disk.begin(), disk.end());
        const std::unordered_set<int32_t> listedSet(listed.begin(), listed.end());
        std::vector<int32_t> gone, added;
        for (int32_t FID : listed)
            if (!diskSet.count(FID)) gone.push_back(FID);
        for (int32_t FID : disk)
            if (FID >= 0 && !listedSet.count(FID)) added.push_back(FID);
        if (!gone.empty()) ReleaseItems(gone, false);
        if (!added.empty()) AddList(added, static_cast<int32_t>(added.size()));
    } catch (...) {
    }
}

void ctlPicList::RefreshVFolder(int32_t VFID)
{
    try {
        std::vector<int32_t> FIDs, missing;
        if (GetVFolderFIDs(VFID, FIDs) <= 0) return;
        for (int32_t FID : FIDs) {
            const int32_t i = FindItem(FID);
            if (i < 0) {
                missing.push_back(FID);
                continue;
            }
            ListItemRec& item = Items[static_cast<size_t>(i)];
            item.DID = FL_GetDID(FID);
            item.DirPath = GetFolderPath(item.DID);
        }
        if (!missing.empty()) AddList(missing, static_cast<int32_t>(missing.size()));
    } catch (...) {
    }
}

void ctlPicList::RefreshMarks()
{
    for (int32_t i = 0; i < ItemCount; ++i) {
        ListItemRec& item = Items[static_cast<size_t>(i)];
        FileInfoRec info;
        FL_GetInfo(info, item.FID);
        item.MemoFlg = info.FileMemo.empty() ? 0 : -1;
        item.KeyCount = info.KeyCount;
        item.TitleText = info.FileTitle;
    }
    ListReView(true);
}

void ctlPicList::ReMake(const std::vector<int32_t>& FIDs, int32_t nFID)
{
    try {
        const int32_t n = Counted(nFID, FIDs.size());
        for (int32_t k = 0; k < n; ++k) {
            const int32_t FID = FIDs[static_cast<size_t>(k)];
            if (!IsFIDExist(FID)) continue;
            FL_UpdateStat(FID);
            FL_ClearPicInfo(FID);
            queue_->SumnailSet(FID, 0);
            FL_SetDate(FID, 1, 0);
        }
        ListReView(true);
    } catch (...) {
    }
}

void ctlPicList::Add(int32_t FID)
{
    AddItem(FID);
    SortItems();
    ListView();
}

void ctlPicList::AddList(const std::vector<int32_t>& lst, int32_t n)
{
    try {
        BatchScope batch(*this);
        const int32_t m = Counted(n, lst.size());
        for (int32_t k = 0; k < m; ++k) AddItem(lst[static_cast<size_t>(k)]);
        FlushQueued();
        SortItems();
        ListView();
    } catch (...) {
    }
}

void ctlPicList::AddVDir(int32_t VFID, bool VFlg)
{
    try {
        BatchScope batch(*this);
        if (AddDirRef(VDirRefs, VFID) == 1) {
            std::vector<int32_t> FIDs;
            GetVFolderFIDs(VFID, FIDs);
            for (int32_t FID : FIDs) AddItem(FID);
        }
        FlushQueued();
        if (VFlg) SortAndShow();
    } catch (...) {
    }
}

void ctlPicList::AddVDirs(const std::vector<int32_t>& VFIDs, int32_t nVFID)
{
    try {
        BatchScope batch(*this);
        const int32_t n = Counted(nVFID, VFIDs.size());
        for (int32_t k = 0; k < n; ++k) AddVDir(VFIDs[static_cast<size_t>(k)], false);
        SortItems();
        if (CrntIdx < 0 && SelCount == 0 && ItemCount > 0) {
            CrntIdx = 0;
            SetSel(Items[0].FID, true);
        }
        ListView();
        SetAnchor();
    } catch (...) {
    }
}

std::vector<int32_t> ctlPicList::ShownFIDs(bool folder, int32_t ID) const
{
    std::vector<int32_t> FIDs;
    if (!folder) {
        GetVFolderFIDs(ID, FIDs);
        return FIDs;
    }
    for (int32_t i = 0; i < ItemCount; ++i)
        if (Items[static_cast<size_t>(i)].DID == ID) FIDs.push_back(Items[static_cast<size_t>(i)].FID);
    return FIDs;
}

void ctlPicList::CloseShown(bool folders, const std::vector<int32_t>& IDs, int32_t n)
{
    // Every ID is released first; the items of those no longer shown at all go in one release.
    std::vector<int32_t> closed;
    for (int32_t k = 0; k < Counted(n, IDs.size()); ++k)
        if (ReleaseDirRef(folders ? DirRefs : VDirRefs, IDs[static_cast<size_t>(k)]) == 0) closed.push_back(IDs[static_cast<size_t>(k)]);
    if (closed.empty()) return;
    std::vector<int32_t> FIDs;
    for (int32_t ID : closed) {
        const std::vector<int32_t> v = ShownFIDs(folders, ID);
        FIDs.insert(FIDs.end(), v.begin(), v.end());
    }
    ReleaseItems(FIDs, false);
}

void ctlPicList::DelVDir(int32_t VFID) { CloseShown(false, {VFID}, 1); }
void ctlPicList::DelDir(int32_t DID) { CloseShown(true, {DID}, 1); }
void ctlPicList::DelVDirs(const std::vector<int32_t>& VFIDs, int32_t nVFID) { CloseShown(false, VFIDs, nVFID); }
void ctlPicList::DelDirs(const std::vector<int32_t>& DIDs, int32_t nDID) { CloseShown(true, DIDs, nDID); }

void ctlPicList::DelAll()
{
    CrntIdx = ItemCount = TopRow = SelCount = TopOffset = 0;
    DirRefs.clear();
    VDirRefs.clear();
    Items.clear();
    itemIndex_.clear();
    NameEditFollow();
    ListView();
}

void ctlPicList::ReleaseItems(const std::vector<int32_t>& FIDs, bool ForceFlg)
{
    for (int32_t FID : FIDs) {
        const int32_t i = FindItem(FID);
        if (i < 0) continue;
        ListItemRec& item = Items[static_cast<size_t>(i)];
        if (ForceFlg) {
            item.RefCount = 0;
        } else {
            --item.RefCount;
            item.DID = FL_GetDID(FID);
            item.DirPath = GetFolderPath(item.DID);
        }
    }
    std::vector<ListItemRec> kept;
    kept.reserve(Items.size());
    for (int32_t i = 0; i < ItemCount; ++i) {
        ListItemRec& item = Items[static_cast<size_t>(i)];
        if (item.RefCount >= 1) kept.push_back(std::move(item));
        else if (item.SelFlg) --SelCount;
    }
    Items = std::move(kept);
    ItemCount = static_cast<int32_t>(Items.size());
    ReindexItems();
    if (CrntIdx >= ItemCount) CrntIdx = ItemCount - 1;
    ListView();
}

// ==================================================================== sorting

void ctlPicList::SortItems()
{
    try {
        if (!SortedFlg || ItemCount < 2) return;
        if (SortKeyNo == 0 || SortKeyNo == 1 || SortKeyNo == 3 || SortKeyNo == 4) SortItemsByText();
        else SortItemsByNumber();
    } catch (...) {
    }
}

void ctlPicList::PlaceSorted(const std::vector<int32_t>& order)
{
    bool same = true;
    for (int32_t i = 0; i < ItemCount && same; ++i) same = order[static_cast<size_t>(i)] == i;
    if (same) {
        // Already in order: every item stays where it is.
        ReindexItems();
        return;
    }
    const int32_t f = CrntValid() ? Items[static_cast<size_t>(CrntIdx)].FID : -1;
    std::vector<ListItemRec> sorted;
    sorted.reserve(Items.size());
    for (int32_t i = 0; i < ItemCount; ++i) {
        sorted.push_back(std::move(Items[static_cast<size_t>(order[static_cast<size_t>(i)])]));
        if (sorted.back().FID == f) CrntIdx = i;
    }
    Items = std::move(sorted);
    ReindexItems();
}

void ctlPicList::SortItemsByText()
{
    const auto n = static_cast<size_t>(ItemCount);
    std::vector<std::string> K(n), G(n);
    std::vector<const char*> texts(n);
    std::vector<int32_t> idx(n);
    for (size_t i = 0; i < n; ++i) {
        const ListItemRec& item = Items[i];
        switch (SortKeyNo) {
        case 0:
            G[i] = UCaseAscii(item.ItemName);
            K[i] = G[i] + '\t' + UCaseAscii(item.DirPath);
            break;
        case 1:
            G[i] = UCaseAscii(item.DirPath);
            K[i] = G[i] + UCaseAscii(item.ItemName);
            break;
        case 3:
            G[i] = K[i] = item.DateText;
            break;
        default:
            G[i] = K[i] = item.DateText2;
            break;
        }
        texts[i] = K[i].c_str();
        idx[i] = static_cast<int32_t>(i);
    }
    KAVREL(QuickSortText)(texts.data(), ItemCount, idx.data(), ItemCount, SortOrderNo != 0 ? 1 : 0);
    PlaceSorted(idx);
    Items[0].GroupIdx = 0;
    for (size_t i = 1; i < n; ++i)
        Items[i].GroupIdx = G[static_cast<size_t>(idx[i])] != G[static_cast<size_t>(idx[i - 1])] ? static_cast<int32_t>(i)
                                                                                                   : Items[i - 1].GroupIdx;
}

bool NumberSortKeys(const ListItemRec& item, int32_t key, int32_t& Key1, int32_t& Key2)
{
    Key1 = Key2 = 0;
    switch (key) {
    case 2: Key1 = item.FileSize; return true;
    case 5: Key1 = item.PicBits; return true;
    case 6:
        // The hue's distance from red weighed by the saturation: a saturated red 0, a grey 18000.
        Key1 = Near(18000.0 - (18000.0 - std::abs(static_cast<double>(item.HueVal))) * item.SatVal / 10000.0);
        Key2 = 10000 - item.BrightVal;
        return true;
    case 7:
        Key1 = 10000 - item.SatVal;
        Key2 = 10000 - item.BrightVal;
        return true;
    case 8:
        Key1 = 10000 - item.BrightVal;
        Key2 = 10000 - item.SatVal;
        return true;
    case 9: Key1 = item.PicType; return true;
    case 10: Key1 = item.PicWidth; return true;
    case 11: Key1 = item.PicHeight; return true;
    default: return false;
    }
}

void ctlPicList::SortItemsByNumber()
{
    const auto n = static_cast<size_t>(ItemCount);
    std::vector<SortIdxRec> recs(n);
    bool known = false;
    for (size_t i = 0; i < n; ++i) {
        int32_t k1 = 0, k2 = 0;
        known = NumberSortKeys(Items[i], SortKeyNo, k1, k2);
        recs[i] = SortIdxRec{k1, k2, static_cast<int32_t>(i), 0};
    }
    // Another key forms no keys: the order of adding stays, as one group.
    if (known) KAVREL(QuickSortList)(recs.data(), ItemCount, SortOrderNo != 0 ? 1 : 0);
    std::vector<int32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = recs[i].Index;
    PlaceSorted(order);
    Items[0].GroupIdx = 0;
    for (size_t i = 1; i < n; ++i)
        Items[i].GroupIdx = recs[i].Key1 != recs[i - 1].Key1 ? static_cast<int32_t>(i) : Items[i - 1].GroupIdx;
}

// ==================================================================== layout

void ctlPicList::SetListLayout()
{
    const platform::ScreenFacts screen = platform::Screen();
    ScreenMax = std::max({screen.width, screen.height, 1});
    MarkHalfWidth = Settings.ViewSortMark != 0 ? std::max(picMark[2].width(), picMark[3].width()) / 2 : 0;
    CellWidth = picIcon[0].width() + 12 + Settings.ViewOfset;
    CellHeight = picIcon[0].height() + 12 + Settings.ViewOfset;
    if (Settings.FileNameFlg) {
        const double dpi = picPicList->logicalDpiY() > 0 ? picPicList->logicalDpiY() : 96;
        NameLineHeight = Near(nameFont_.pointSizeF() * dpi / 72.0 + 2);
        CellHeight += 2 * NameLineHeight + 1;
    } else {
        NameLineHeight = 0;
    }
    picNameHeight = 2 * NameLineHeight;
    MakeFrameStrips();
}

std::array<QRgb, 10> MakeFrameColors(double H, double S)
{
    static const double sat[10] = {0, 0.2, 0.4, 0.6, 0.8, 1, 1, 1, 1, 1};
    static const double val[10] = {1, 1, 1, 1, 1, 1, 0.8, 0.6, 0.4, 0.2};
    std::array<QRgb, 10> ramp{};
    for (size_t i = 0; i < 10; ++i) {
        int32_t r = 0, g = 0, b = 0;
        const int32_t c = KAVREL(HSVtoRGB)(H, S * sat[i], val[i], &r, &g, &b);
        ramp[i] = ColorOf(static_cast<uint32_t>(c)).rgb();
    }
    return ramp;
}

void PaintPhotoFrame(std::array<QImage, 4>& strips, const std::array<QRgb, 10>& ramp, int32_t L)
{
    // A white inner edge and a thin dark line outside.
    const int32_t T = 6;
    int32_t W = L, H = T;
    strips[1] = MakeStrip(W, H, ramp, 5, {{6, {{0, H}, {0, 0}, {W, 0}}}, {0, {{1, H}, {1, 1}, {W, 1}}}});
    W = T, H = L;
    strips[0] = MakeStrip(W, H, ramp, 5,
                          {{6, {{0, 0}, {0, H - 1}}}, {0, {{1, 0}, {1, H - 1}}}, {9, {{0, H - 1}, {W, H - 1}}},
                           {7, {{1, H - 2}, {W, H - 2}}}});
    W = L, H = T;
    strips[3] = MakeStrip(W, H, ramp, 5, {{9, {{0, 5}, {W - 1, 5}, {W - 1, -1}}}, {7, {{0, 4}, {W - 2, 4}, {W - 2, -1}}}});
    W = T, H = L;
    strips[2] = MakeStrip(W, H, ramp, 5,
                          {{9, {{5, 0}, {5, H}}}, {7, {{4, 1}, {4, H}}}, {6, {{0, 0}, {W - 1, 0}}},
                           {0, {{0, 1}, {W - 2, 1}}}});
}

void PaintPictureFrame(std::array<QImage, 4>& strips, const std::array<QRgb, 10>& ramp, int32_t L)
{
    // Wood and metal: a bevel.
    const int32_t T = 6;
    int32_t W = L, H = T;
    strips[1] = MakeStrip(W, H, ramp, 7,
                          {{5, {{W - 1, 1}, {1, 1}, {1, H}}}, {8, {{W - 1, 3}, {3, 3}, {3, H}}},
                           {8, {{W - 1, 5}, {5, 5}, {5, H}}}});
    W = T, H = L;
    strips[0] = MakeStrip(W, H, ramp, 7,
                          {{9, {{0, H - 1}, {W, H - 1}}}, {8, {{1, H - 2}, {W, H - 2}}}, {5, {{1, H - 3}, {1, -1}}},
                           {6, {{4, H - 4}, {W, H - 4}}}, {8, {{3, H - 5}, {3, -1}}}, {8, {{5, H - 7}, {5, -1}}}});
    W = L, H = T;
    strips[3] = MakeStrip(W, H, ramp, 7,
                          {{9, {{0, 5}, {W - 1, 5}, {W - 1, -1}}}, {8, {{0, 4}, {W - 2, 4}, {W - 2, -1}}},
                           {6, {{0, 2}, {W - 4, 2}, {W - 4, -1}}}, {6, {{0, 0}, {W - 6, 0}}}});
    W = T, H = L;
    strips[2] = MakeStrip(W, H, ramp, 7,
                          {{9, {{5, 0}, {5, H - 1}}}, {8, {{4, 1}, {4, H - 1}}}, {5, {{0, 1}, {W - 3, 1}}},
                           {6, {{2, 4}, {2, H - 1}}}, {8, {{0, 3}, {2, 3}}}, {6, {{0, 6}, {0, H - 1}}}});
}

void PaintFrameStyle(std::array<QImage, 4>& strips, int32_t style, int32_t L)
{
    for (auto& f : strips) f = QImage();
    if (style == 1) PaintPhotoFrame(strips, MakeFrameColors(55, 0.2), L);
    else if (style == 2) PaintPictureFrame(strips, MakeFrameColors(30, 0.6), L);
    else if (style == 3) PaintPictureFrame(strips, MakeFrameColors(30, 0), L);
}

void ctlPicList::MakeFrameStrips()
{
    for (auto& f : picFrame) f = QImage();
    const int32_t style = Settings.FrameStyle;
    if (style < 1 || style > 3) return;
    std::array<QImage, 4> strips;
    PaintFrameStyle(strips, style, ScreenMax);
    for (size_t k = 0; k < 4; ++k) {
        picFrame[k] = strips[k];
        QImage faded(picFrame[k].size(), QImage::Format_RGB32);
        faded.fill(SysRgb(COLOR_WINDOW));
        PercentBlt(faded, 0, 0, faded.width(), faded.height(), picFrame[k], 0, 0, Settings.NothingPar);
        picFrame[k + 4] = faded;
    }
}

void ctlPicList::LayoutPane()
{
    const int32_t w = width(), h = height();
    const int32_t bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (h > 0) {
        picPanel->setGeometry(0, 0, picPanel->width(), h);
        vscPicList->setGeometry(vscPicList->x(), 0, bar, h);
        picPicList->setGeometry(0, 0, picPicList->width(), h);
    }
    if (w > 0) {
        picPanel->setGeometry(0, 0, w, picPanel->height());
        if (w > bar) {
            vscPicList->move(w - bar, 0);
            picPicList->resize(w - bar, picPicList->height());
        }
    }
    const int32_t sw = picPicList->width(), sh = picPicList->height();
    Cols = std::max(1, CellWidth > 0 ? sw / CellWidth : 1);
    VisRows = CellHeight > 0 ? sh / CellHeight : 1;
    BottomGap = sh - VisRows * CellHeight;
    VisRows = std::max(1, VisRows);
    picPicList->Cls();
    ScrollReset();
    ListReView(true);
}

void ctlPicList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutPane();
}

void ctlPicList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ListView();
}

void ctlPicList::ScrollReset()
{
    const int32_t total = CeilDiv(ItemCount, Cols);
    if (VisRows < total) {
        if (!vscPicList->isEnabled()) vscPicList->setEnabled(true);
        vscPicList->setMaximum(total - VisRows);
        vscPicList->setPageStep(VisRows);
    } else if (vscPicList->isEnabled() || vscPicList->maximum() != 0) {
        vscPicList->setEnabled(false);
        vscPicList->setValue(0);
        vscPicList->setMaximum(0);
    }
}

void ctlPicList::vscPicList_Change()
{
    editing_->NameEditCancel(*this);
    TopRow = vscPicList->value();
    ListReView(true);
}

void ctlPicList::ListView()
{
    if (CrntIdx < 0) CrntIdx = 0;
    ListIdxView(CrntIdx, true);
}

void ctlPicList::ListPosView(int32_t, int32_t y) { ListIdxView((y / std::max(1, CellHeight)) * Cols, true); }

void ctlPicList::ListIdxView(int32_t Idx, bool RFlg)
{
    ScrollReset();
    if (ItemCount == 0) {
        ListReView(RFlg);
        return;
    }
    const int32_t row = std::clamp(Idx / Cols, 0, CeilDiv(ItemCount, Cols) - 1);
    const int32_t v = vscPicList->value();
    if (row < v) {
        TopOffset = 0;
        vscPicList->setValue(row);
    } else if (row < v + VisRows) {
        ListReView(RFlg);
    } else {
        TopOffset = BottomGap;
        vscPicList->setValue(row - VisRows + 1);
    }
}

void ctlPicList::RefreshSurface() { picPicList->update(); }

void ctlPicList::ListReView(bool RFlg)
{
    try {
        SendStatus();
        picPicList->Cls();
        if (vscPicList->value() == 0) TopOffset = 0;
        TopRow = vscPicList->value();
        if (ItemCount > 0) {
            const int32_t first = std::max(0, TopOffset > 0 ? Cols * (TopRow - 1) : Cols * TopRow);
            const int32_t last = static_cast<int32_t>(std::min<int64_t>(int64_t(first) + int64_t(Cols) * (VisRows + 1), ItemCount));
            std::vector<int32_t> waiting;
            for (int32_t i = first; i < last; ++i) {
                if (i == CrntIdx) continue;
                if (DrawItem(i, false) < 0) waiting.push_back(Items[static_cast<size_t>(i)].FID);
            }
            if (CrntIdx >= first && CrntIdx < last && DrawItem(CrntIdx, false) < 0)
                queue_->SumnailReSet({Items[static_cast<size_t>(CrntIdx)].FID}, 1, 2);
            if (RFlg) RefreshSurface();
            if (!waiting.empty()) queue_->SumnailReSet(waiting, static_cast<int32_t>(waiting.size()), 1);
            return;
        }
        if (RFlg) RefreshSurface();
    } catch (...) {
    }
}

void ctlPicList::PictueReView(int32_t FID)
{
    try {
        SendStatus();
        const int32_t i = FindItem(FID);
        if (i < 0) return;
        const int32_t first = TopOffset > 0 ? Cols * (TopRow - 1) : Cols * TopRow;
        const int64_t last = int64_t(first) + int64_t(Cols) * (VisRows + 1);
        if (i < first || i >= last) return;
        DrawItem(i, true);
        if (CrntIdx >= first && CrntIdx < last && CrntIdx != i && CrntValid()) DrawItem(CrntIdx, true);
        RefreshSurface();
    } catch (...) {
    }
}

// ==================================================================== painting

int32_t ctlPicList::DrawItem(int32_t Idx, bool EraseFlg)
{
    QImage& dc = picPicList->Image();
    const ListItemRec& item = Items[static_cast<size_t>(Idx)];
    const int32_t w = ColumnWidth();
    const int32_t row = Idx / Cols, col = Idx % Cols;
    const int32_t top = TopOffset + (row - TopRow) * CellHeight;
    const int32_t left = w * col + (w - CellWidth) / 2 + MarkHalfWidth;
    const int32_t inset = Near(CellWidth - picIcon[0].width()) / 2;
    const int32_t ax = left + inset, ay = top + inset;
    const int32_t markBase = Near(picIcon[0].width() + left + inset + 12);
    int32_t markY, groupY;
    if (Settings.FileNameFlg) {
        markY = Near(top + CellHeight - picNameHeight - 16 - 1);
        groupY = top + Near(CellHeight - picNameHeight) / 2;
    } else {
        markY = top + CellHeight - 16;
        groupY = top + CellHeight / 2;
    }
    const bool CrntFlg = Idx == CrntIdx && FocusFlg != 0;
    const bool SelFlg = item.SelFlg != 0 && FocusFlg != 0;
    const bool ExistFlg = item.ExistFlg != 0;

    if (EraseFlg) FillRect(dc, left, top, left + CellWidth - 1, top + CellHeight - 1, SysRgb(COLOR_WINDOW));
    if (Settings.FileNameFlg) {
        if (Idx != EditIdx) DrawItemName(dc, left + 1, Near(top + CellHeight - picNameHeight - 1), item, SelFlg, CrntFlg, ExistFlg);
    } else if (CrntFlg || SelFlg) {
        DrawCellMark(dc, left, top, CrntFlg, SelFlg);
    }
    if (Settings.ViewSortMark > 0) DrawGroupMark(dc, Idx, groupY);

    DibHandle dib = 0;
    const int32_t state = FL_GetSumnail(item.FID, dib);
    if (state == 1 && dib) {
        DrawSumnail(dc, dib, ax, ay, CrntFlg, ExistFlg);
        KAVREL(PicIO_DibFree)(dib);
    } else if (state == 0) {
        const int32_t back = SelFlg && !Settings.FileNameFlg ? kSysColor | COLOR_HIGHLIGHT : kSysColor | COLOR_WINDOW;
        if (DrawListFileIcon(item.DirPath + item.ItemName, *picSum, back, ExistFlg) == 0)
            DrawFileIconTile(dc, ax, ay, back, ExistFlg);
        else
            DrawIconPic(dc, picIcon[1], ax, ay, ExistFlg);
    } else {
        if (dib) KAVREL(PicIO_DibFree)(dib);
        DrawIconPic(dc, picIcon[0], ax, ay, ExistFlg);
    }

    if (!item.TitleText.empty()) Blt(dc, markBase - 51, markY + 4, picMark[4].width(), picMark[4].height(), picMark[4], 0, 0);
    if (item.KeyCount > 0) Blt(dc, markBase - 31, markY + 1, picMark[1].width(), picMark[1].height(), picMark[1], 0, 0);
    if (item.MemoFlg) Blt(dc, markBase - 20, markY + 1, picMark[0].width(), picMark[0].height(), picMark[0], 0, 0);
    return state == 1 && !dib ? -1 : state;
}

void ctlPicList::DrawCellMark(QImage& dc, int32_t x, int32_t y, bool CrntFlg, bool SelFlg)
{
    if (SelFlg) FillRect(dc, x, y, x + CellWidth - 1, y + CellHeight - 1, SysRgb(COLOR_HIGHLIGHT));
    if (CrntFlg) DrawFocusRect(dc, x, y, x + CellWidth, y + CellHeight);
}

void ctlPicList::DrawItemName(QImage& dc, int32_t x, int32_t y, const ListItemRec& item, bool SelFlg, bool CrntFlg,
                              bool ExistFlg)
{
    const int32_t w1 = item.NameWidth1, w2 = item.NameWidth2, c1 = item.NameChars1, c2 = item.NameChars2;
    int32_t boxWidth, off1, off2;
    if (w1 > w2) {
        boxWidth = w1 + 2;
        off1 = 1;
        off2 = Near((w1 - w2) / 2.0 + 1);
    } else {
        boxWidth = w2 + 2;
        off1 = Near((w2 - w1) / 2.0 + 1);
        off2 = 1;
    }
    if (boxWidth > CellWidth - 2) boxWidth = CellWidth - 2;
    int32_t shift = ((CellWidth - 2) - boxWidth) / 2;
    const int32_t surfaceWidth = picPicList->width();
    if (surfaceWidth < x + boxWidth + shift) shift = Near(surfaceWidth - (x + boxWidth));
    if (x + shift < 0) shift = -x;
    const int32_t boxLeft = x + shift;

    const QString name = QString::fromStdString(item.ItemName);
    QString line1, line2;
    int32_t blockHeight;
    if (c1 < 1) {
        line1 = name;
        blockHeight = NameLineHeight;
    } else {
        line1 = name.left(c1);
        line2 = c2 > 0 ? name.mid(c1, c2) + QStringLiteral("...") : name.mid(c1);
        blockHeight = 2 * NameLineHeight;
    }
    QColor text;
    if (SelFlg) {
        text = ExistFlg ? SysColor(COLOR_HIGHLIGHTTEXT) : SysColor(COLOR_GRAYTEXT);
        FillRect(dc, boxLeft, y, boxLeft + boxWidth - 1, y + blockHeight - 1, SysRgb(COLOR_HIGHLIGHT));
    } else {
        text = ExistFlg ? SysColor(COLOR_WINDOWTEXT) : SysColor(COLOR_GRAYTEXT);
    }
    {
        QPainter p(&dc);
        p.setFont(nameFont_);
        p.setPen(text);
        const int ascent = QFontMetrics(nameFont_).ascent();
        p.drawText(QPoint(boxLeft + off1, y + 1 + ascent), line1);
        if (c1 >= 1) p.drawText(QPoint(boxLeft + off2, y + NameLineHeight + 1 + ascent), line2);
    }
    if (CrntFlg) DrawFocusRect(dc, boxLeft, y, boxLeft + boxWidth, y + blockHeight);
}

void ctlPicList::DrawGroupMark(QImage& dc, int32_t Idx, int32_t y)
{
    if (Idx <= 0) return;
    const int32_t w = ColumnWidth();
    const int32_t slotLeft = w * (Idx % Cols) + MarkHalfWidth;
    const QImage& mark = Items[static_cast<size_t>(Idx)].GroupIdx == Items[static_cast<size_t>(Idx - 1)].GroupIdx
                             ? picMark[2]
                             : picMark[3];
    const int32_t x = std::max(0, slotLeft - mark.width() / 2);
    Blt(dc, x, y - mark.height() / 2, mark.width(), mark.height(), mark, 0, 0);
}

void ctlPicList::DrawSumnail(QImage& dc, uintptr_t dib, int32_t x, int32_t y, bool CrntFlg, bool ExistFlg)
{
    if (!IsValidDib(dib)) return;
    int32_t W = 0, H = 0, bits = 0;
    GetDibInfo(dib, W, H, bits);
    if (bits != 24) return;
    const size_t f = ExistFlg ? 0 : 4;
    int32_t dW, dH, sx, sy, dx, dy;
    const int32_t surfaceW = dc.width(), surfaceH = dc.height();
    if (!CrntFlg) {
        dW = std::min(W, 64);
        dH = std::min(H, 64);
        sx = W > 64 ? (W - 64) / 2 : 0;
        sy = H > 64 ? (H - 64) / 2 : 0;
        dx = (64 - dW) / 2;
        dy = (64 - dH) / 2;
    } else {
        dW = W;
        dH = H;
        sx = sy = 0;
        dx = (64 - W) / 2;
        if (surfaceW < x + W + dx + 6) dx = Near(surfaceW - (x + W + 6));
        if (x + dx < 6) dx = 6 - x;
        dy = (64 - H) / 2;
        if (surfaceH < y + H + dy + 6) dy = Near(surfaceH - (y + H + 6));
        if (y + dy < 6) dy = 6 - y;
    }
    if (Settings.FrameStyle > 0 && !picFrame[f].isNull()) {
        const int32_t fx = x + dx - 6, fy = y + dy - 6, fw = dW + 6, fh = dH + 6, L = ScreenMax;
        const QImage& left = picFrame[f];
        const QImage& topS = picFrame[f + 1];
        const QImage& right = picFrame[f + 2];
        const QImage& bottom = picFrame[f + 3];
        if (fh > L) Blt(dc, fx, fy + 6, 6, L, left, 0, 0);
        else Blt(dc, fx, fy + 6, 6, fh, left, 0, left.height() - fh);
        Blt(dc, fx, fy, fw, 6, topS, 0, 0);
        Blt(dc, fx + fw, fy, 6, fh, right, 0, 0);
        if (fw > L) Blt(dc, fx + 6, fy + fh, L, 6, bottom, 0, 0);
        else Blt(dc, fx + 6, fy + fh, fw, 6, bottom, bottom.width() - fw, 0);
    }
    // The pixels, bottom-up rows of blue, green, red; the source rectangle counts its rows from
    // the picture's bottom row.
    const auto* bytes = reinterpret_cast<const uint8_t*>(dib) + DibBitsOffset(dib);
    const int64_t stride = ((int64_t(W) * 24 + 31) / 32) * 4;
    for (int32_t r = 0; r < dH; ++r) {
        const int32_t ty = y + dy + r;
        if (ty < 0 || ty >= surfaceH) continue;
        const int32_t fromTop = H - sy - dH + r; // row of the picture, counted from its top
        if (fromTop < 0 || fromTop >= H) continue;
        const uint8_t* src = bytes + int64_t(H - 1 - fromTop) * stride;
        auto* line = reinterpret_cast<QRgb*>(dc.scanLine(ty));
        for (int32_t c = 0; c < dW; ++c) {
            const int32_t tx = x + dx + c, s = sx + c;
            if (tx < 0 || tx >= surfaceW || s < 0 || s >= W) continue;
            const uint8_t* p = src + 3 * s;
            line[tx] = qRgb(p[2], p[1], p[0]);
        }
    }
}

void ctlPicList::DrawIconPic(QImage& dc, const QImage& source, int32_t x, int32_t y, bool ExistFlg)
{
    ColorKeyBlt(dc, x, y, source.width(), source.height(), source, 0, 0, kPicListKeyColor,
                ExistFlg ? 100 : Settings.NothingPar);
}

void ctlPicList::DrawFileIconTile(QImage& dc, int32_t x, int32_t y, int32_t BackColor, bool ExistFlg)
{
    const QImage tile = picSum->Image();
    const int32_t b = (64 - tile.width()) / 2;
    if (ExistFlg) Blt(dc, x + b, y + b, tile.width(), tile.height(), tile, 0, 0);
    else ColorKeyBlt(dc, x + b, y + b, tile.width(), tile.height(), tile, 0, 0, BackColor, Settings.NothingPar);
}

// ==================================================================== selection and status

bool ctlPicList::SetItemSel(int32_t Idx, bool SelFlg)
{
    if (Idx < 0 || Idx >= ItemCount) return false;
    ListItemRec& item = Items[static_cast<size_t>(Idx)];
    const bool old = item.SelFlg != 0;
    if (old != SelFlg) {
        item.SelFlg = SelFlg ? -1 : 0;
        SelCount += SelFlg ? 1 : -1;
    }
    return old;
}

bool ctlPicList::ToggleItemSel(int32_t Idx)
{
    if (Idx < 0 || Idx >= ItemCount) return false;
    ListItemRec& item = Items[static_cast<size_t>(Idx)];
    const bool old = item.SelFlg != 0;
    item.SelFlg = old ? 0 : -1;
    SelCount += old ? -1 : 1;
    return old;
}

void ctlPicList::SetAllSel(bool SelFlg)
{
    if (SelFlg) {
        SelCount = ItemCount;
        for (int32_t i = 0; i < ItemCount; ++i) Items[static_cast<size_t>(i)].SelFlg = -1;
        return;
    }
    if (SelCount == 0) return;
    if (SelCount == 1 && CrntValid() && Items[static_cast<size_t>(CrntIdx)].SelFlg) {
        Items[static_cast<size_t>(CrntIdx)].SelFlg = 0;
    } else {
        for (int32_t i = 0; i < ItemCount; ++i) Items[static_cast<size_t>(i)].SelFlg = 0;
    }
    SelCount = 0;
}

void ctlPicList::InvertSel()
{
    SelCount = 0;
    for (int32_t i = 0; i < ItemCount; ++i) {
        ListItemRec& item = Items[static_cast<size_t>(i)];
        item.SelFlg = item.SelFlg ? 0 : -1;
        if (item.SelFlg) ++SelCount;
    }
}

void ctlPicList::SendStatus()
{
    const std::string st1 = GroupedInt(ItemCount) + " 個のﾌｧｲﾙ";
    std::string st2, st3, st4;
    if (CrntValid()) {
        if (SelCount > 1) {
            int64_t total = 0;
            const std::string* common = nullptr;
            bool same = true;
            for (int32_t i = 0; i < ItemCount; ++i) {
                const ListItemRec& item = Items[static_cast<size_t>(i)];
                if (!item.SelFlg) continue;
                total += item.FileSize;
                if (!common) common = &item.DirPath;
                else if (*common != item.DirPath) same = false;
            }
            st2 = GroupedInt(SelCount) + " 個のﾌｧｲﾙを選択";
            st3 = GroupedInt(total) + " Byte";
            st4 = same && common ? CutBackSlash(*common) : std::string();
        } else {
            const ListItemRec& item = Items[static_cast<size_t>(CrntIdx)];
            st2 = AnsiShorten(item.ItemName, 30);
            st4 = CutBackSlash(item.DirPath);
            st3 = GroupedInt(item.FileSize) + " Byte";
            if (item.PicWidth >= 0) {
                st3 += "  " + GroupedInt(item.PicWidth) + "x" + GroupedInt(item.PicHeight);
                if (item.PicBits >= 0 && item.PicBits < 63) {
                    st3 += " (" + GroupedInt(int64_t(1) << item.PicBits) + ")";
                    const double hue = item.HueVal >= 0 ? item.HueVal / 100.0 : (item.HueVal + 36000) / 100.0;
                    st3 += "  H:" + Shortest(hue) + " S:" + Shortest(item.SatVal / 100.0) + " V:" +
                           Shortest(item.BrightVal / 100.0);
                }
            }
        }
    }
    emit Status(st1, st2, st3, st4, SelCount);
}

int32_t ctlPicList::SelList(std::vector<int32_t>& FIDs)
{
    FIDs.clear();
    for (int32_t i = 0; i < ItemCount; ++i)
        if (Items[static_cast<size_t>(i)].SelFlg) FIDs.push_back(Items[static_cast<size_t>(i)].FID);
    return static_cast<int32_t>(FIDs.size());
}

int32_t ctlPicList::SelNameList(std::vector<std::string>& fnms)
{
    fnms.clear();
    for (int32_t i = 0; i < ItemCount; ++i) {
        const ListItemRec& item = Items[static_cast<size_t>(i)];
        if (item.SelFlg) fnms.push_back(item.DirPath + item.ItemName);
    }
    return static_cast<int32_t>(fnms.size());
}

int32_t ctlPicList::ViewList(std::vector<int32_t>& FIDs)
{
    FIDs.clear();
    for (int32_t i = 0; i < ItemCount; ++i) FIDs.push_back(Items[static_cast<size_t>(i)].FID);
    return ItemCount;
}

bool ctlPicList::Sel(int32_t FID) const
{
    const int32_t i = FindItem(FID);
    return i >= 0 && Items[static_cast<size_t>(i)].SelFlg != 0;
}

void ctlPicList::SetSel(int32_t FID, bool vNewValue)
{
    const int32_t i = FindItem(FID);
    if (i >= 0) SetItemSel(i, vNewValue);
}

int32_t ctlPicList::CrntFID() const { return CrntValid() ? Items[static_cast<size_t>(CrntIdx)].FID : -1; }

void ctlPicList::SetCrntFID(int32_t FID)
{
    const int32_t i = FindItem(FID);
    if (i < 0 || i == CrntIdx) return;
    CrntIdx = i;
    ListReView(true);
    emit Click(FID);
}

int32_t ctlPicList::CrntSelFID(int32_t FID)
{
    SetAllSel(false);
    const int32_t i = FindItem(FID);
    if (i < 0) {
        ListView();
        return -1;
    }
    CrntIdx = i;
    SetItemSel(i, true);
    ListView();
    emit Click(FID);
    return 0;
}

void ctlPicList::FileNameChange() { editing_->FileNameChange(*this); }

void ctlPicList::AllSelect(bool vNewValue)
{
    SetAllSel(vNewValue);
    ListReView(true);
}

void ctlPicList::ReverceSelect()
{
    InvertSel();
    ListReView(true);
}

void ctlPicList::DeleteSelect(int32_t Shift) { SelDelete(Shift); }

int32_t ctlPicList::DeleteSelFiles(int32_t Shift)
{
    std::vector<std::string> paths;
    const int32_t n = SelNameList(paths);
    if (n == 0) return 0;
    bool forGood = Settings.DelMode == 1;
    if (Shift & 1) forGood = !forGood;
    return forGood ? DeletePathsAsk(paths, n) : TrashPathsAsk(paths, n);
}

void ctlPicList::SelDelete(int32_t Shift)
{
    try {
        MainWindowStatus().SetMousePointer(vbHourglass);
        if (DeleteSelFiles(Shift) > 0) ListView();
        MainWindowStatus().SetMousePointer(vbDefault);
    } catch (...) {
    }
}

void ctlPicList::DeleteList(const std::vector<int32_t>& FIDs, int32_t nFID, int16_t TrashFlg)
{
    const int32_t n = Counted(nFID, FIDs.size());
    const std::vector<int32_t> list(FIDs.begin(), FIDs.begin() + n);
    ReleaseItems(list, true);
    emit KillFiles(list, n, TrashFlg);
}

void ctlPicList::SortRefresh()
{
    SortItems();
    ListView();
}

void ctlPicList::SetSortKey(int32_t vNewValue)
{
    SortKeyNo = vNewValue;
    SortItems();
    ListView();
}

void ctlPicList::SetSortOrder(int32_t vNewValue)
{
    SortOrderNo = vNewValue;
    if (!SortedFlg) return;
    SortItems();
    ListView();
}

void ctlPicList::SetSorted(bool vNewValue)
{
    SortedFlg = vNewValue;
    if (!vNewValue) return;
    SortItems();
    ListView();
}

void ctlPicList::CollectTreeFiles(std::vector<std::string>& paths, int32_t DID, int32_t depth)
{
    // Real folders only (links to folders are never listed); the depth bound is a last guard.
    if (depth > 512) return;
    const std::string path = GetFolderPath(DID);
    if (path.empty()) return;
    std::vector<std::string> names;
    const int32_t n = ListDirFiles(path, names);
    for (int32_t i = 0; i < n; ++i) paths.push_back(path + names[static_cast<size_t>(i)]);
    std::vector<int32_t> subs;
    const int32_t m = ScanSubDIDs(DID, subs);
    for (int32_t i = 0; i < m; ++i) CollectTreeFiles(paths, subs[static_cast<size_t>(i)], depth + 1);
}

void ctlPicList::FolderTreeAnalysis(int32_t DID)
{
    try {
        std::vector<std::string> paths;
        CollectTreeFiles(paths, DID, 0);
        AnalyseTreeFiles(paths);
    } catch (...) {
    }
}

void ctlPicList::AnalyseTreeFiles(std::vector<std::string>& paths)
{
    const auto n = static_cast<int32_t>(paths.size());
    if (n == 0) return;
    SortNameList(paths, n);
    std::vector<int32_t> FIDs;
    FL_AddFiles(FIDs, paths, n);
    FIDs.resize(paths.size(), -1);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t FID = FIDs[static_cast<size_t>(i)];
        FileRec rec;
        if (FID < 0 || FL_GetRec(rec, FID) != 0) continue;
        PicInfoRec pic;
        int32_t state = FL_GetPicInfo(pic, FID);
        if (state == 1) {
            // A file that vanished since the listing is passed over; the walk goes on.
            FileStatRec st;
            if (GetFileStat(paths[static_cast<size_t>(i)], st) != 0 || st.IsFolder) continue;
            if (!SameSecond(st.Written, rec.FileDate) || st.Size != rec.FileSize) {
                FL_UpdateStat(FID);
                FL_ClearPicInfo(FID);
                FL_SetDate(FID, 1, 0);
                state = -1;
            }
        }
        if (state < 0) queue_->SumnailSet(FID, 0);
    }
}

// ==================================================================== thumbnail arrival

void ctlPicList::YoyakuClear() { queue_->SumnailClear(); }

void ctlPicList::PicReView(int32_t FID)
{
    try {
        const int32_t i = FindItem(FID);
        if (i < 0) return;
        FillItem(Items[static_cast<size_t>(i)], FID);
        PictueReView(FID);
    } catch (...) {
    }
}

void ctlPicList::ItemRecheck(int32_t FID)
{
    try {
        const int32_t i = FindItem(FID);
        if (i < 0 || !IsFIDExist(FID)) return;
        const ListItemRec& item = Items[static_cast<size_t>(i)];
        const std::string path = item.DirPath + item.ItemName;
        FileRec rec;
        if (FL_GetRec(rec, FID) != 0 || !IsFileExist(path)) return;
        FileStatRec st;
        if (GetFileStat(path, st) != 0) return;
        if (MinuteSecond(rec.FileDate) == MinuteSecond(st.Written) && rec.FileSize == st.Size) return;
        FL_UpdateStat(FID);
        FL_ClearPicInfo(FID);
        queue_->SumnailSet(FID, 0);
        FL_SetDate(FID, 1, 0);
        ListReView(true);
    } catch (...) {
    }
}

// ==================================================================== mouse

void ctlPicList::ListCoords(double X, double Y, int32_t& x, int32_t& y) const
{
    x = Near(X);
    y = Near(Y) - TopOffset + TopRow * CellHeight;
}

int32_t ctlPicList::ItemHitTest(int32_t x, int32_t y, int32_t& mt) const
{
    if (x >= picPicList->width() || x < 0 || y < 0) return -1;
    const int32_t w = ColumnWidth();
    const int32_t m = (w - CellWidth) / 2;
    // The column is taken from the same shifted x as the place in the cell, and only among the
    // columns there are: the strip right of the last column hits nothing.
    const int32_t xs = x - MarkHalfWidth;
    if (xs < 0) return -1;
    const int32_t col = xs / w;
    if (col >= Cols) return -1;
    const int32_t cx = xs % w;
    if (cx >= w - m || cx < m) return -1;
    const int64_t idx64 = int64_t(y / CellHeight) * Cols + col;
    if (idx64 >= ItemCount) return -1;
    const auto Idx = static_cast<int32_t>(idx64);
    const int32_t cy = y % CellHeight;
    const ListItemRec& item = Items[static_cast<size_t>(Idx)];

    const int32_t t = Near(CellWidth - picIcon[0].width()) / 2;
    const int32_t u = Near(picIcon[0].width() + m + t + 12);
    const int32_t markY = Settings.FileNameFlg ? CellHeight - picNameHeight - 17 : CellHeight - 16;
    const auto in = [](int32_t v, int32_t lo, int32_t len) { return v >= lo && v < lo + len; };
    if (!item.TitleText.empty() && in(cy, markY + 4, picMark[4].height()) && in(cx, u - 51, picMark[4].width())) {
        mt = 3;
        return Idx;
    }
    if (item.KeyCount > 0 && in(cy, markY + 1, picMark[1].height()) && in(cx, u - 31, picMark[1].width())) {
        mt = 2;
        return Idx;
    }
    if (item.MemoFlg && in(cy, markY + 1, picMark[0].height()) && in(cx, u - 20, picMark[0].width())) {
        mt = 1;
        return Idx;
    }
    if (Settings.FileNameFlg && cy >= CellHeight - 2 * NameLineHeight) {
        if (cy >= CellHeight - NameLineHeight && item.NameWidth2 <= 0) return -1;
        const int32_t nw = std::max(item.NameWidth1, item.NameWidth2);
        const int32_t k = (w - nw) / 2;
        if (cx >= k && cx < w - k) {
            mt = 0;
            return Idx;
        }
        return -1;
    }
    int32_t pw, ph;
    if (item.PicType >= 0) {
        FitSumnailSize(pw, ph, item.PicWidth, item.PicHeight, 64);
        pw = std::min(pw, 64);
        ph = std::min(ph, 64);
        if (Settings.FrameStyle != 0) {
            pw += 12;
            ph += 12;
        }
    } else if (FL_GetPmd(item.FID) < 0) {
        pw = 56;
        ph = 45;
    } else {
        pw = 44;
        ph = 32;
    }
    const int32_t k = (w - pw) / 2;
    if (cx < k || cx >= w - k) return -1;
    const int32_t n = Settings.FileNameFlg ? 2 * NameLineHeight : 0;
    const int32_t top = (CellHeight - ph - n) / 2;
    const int32_t bottom = Settings.FileNameFlg ? CellHeight : CellHeight - top;
    if (cy >= top && cy < bottom) {
        mt = 0;
        return Idx;
    }
    return -1;
}

void ctlPicList::picPicList_MouseDown(int32_t Button, int32_t Shift, double X, double Y)
{
    ListCoords(X, Y, DownX, DownY);
    DownShift = static_cast<int16_t>(Shift);
    DownButton = static_cast<int16_t>(Button);
    MoveX = DownX;
    MoveY = DownY;
    DownTime = Timer();
    if (FocusFlg == 0) FocusFlg = -1;
    int32_t mt = 0;
    DownIdx = ItemHitTest(DownX, DownY, mt);
    MouseMode = 0;
    const int32_t rowFirst = (DownY / CellHeight) * Cols;
    if (Shift == 0) {
        if (DownIdx < 0) {
            SetAllSel(false);
            ListReView(true);
        } else {
            CrntIdx = DownIdx;
            if (!Items[static_cast<size_t>(DownIdx)].SelFlg) ClickSelect(0);
            else ListIdxView(rowFirst, true);
        }
    } else if (DownIdx >= 0) {
        CrntIdx = DownIdx;
        ListIdxView(rowFirst, true);
    }
}

void ctlPicList::SetMouseArea(int32_t mt)
{
    if (mt > 0) picPicList->setCursor(PicListMouse(mt));
    else picPicList->unsetCursor();
    MouseIconArea = mt;
}

void ctlPicList::picPicList_MouseMove(int32_t Button, int32_t Shift, double X, double Y)
{
    int32_t x = 0, y = 0;
    ListCoords(X, Y, x, y);
    if (x == DownX && y == DownY) return;
    bool refresh = false;
    if (BandFlg) {
        DrawBand(DownX, DownY, MoveX, MoveY);
        refresh = true;
    } else {
        BandIdxs.clear();
        BandTopIdx = -1;
    }
    MoveX = x;
    MoveY = y;
    int32_t mt = 0;
    const int32_t idx = ItemHitTest(x, y, mt);
    const bool held = Button == 1 || Button == 2;
    if (!held && idx >= 0 && mt != 0) {
        if (mt != MouseIconArea) {
            SetMouseArea(mt);
            refresh = true;
        }
    } else if (MouseIconArea > 0) {
        SetMouseArea(0);
        refresh = true;
    }
    if (!held) {
        const QString tip = idx < 0 ? QString()
                            : mt == 3 ? QString::fromStdString(Items[static_cast<size_t>(idx)].TitleText)
                                      : QString::fromStdString(Items[static_cast<size_t>(idx)].ItemName);
        if (picPicList->toolTip() != tip) picPicList->setToolTip(tip);
    } else if (DownIdx < 0) {
        MouseMode = 2;
        const int32_t r = (MoveY / CellHeight) * Cols;
        std::vector<int32_t> c = BandItems(DownX, DownY, MoveX, MoveY);
        if (MergeSelection(c, BandIdxs, Shift)) {
            BandIdxs = std::move(c);
            ListIdxView(r, false);
        } else if (r != BandTopIdx) {
            ListIdxView(r, false);
        }
        BandTopIdx = r;
        DrawBand(DownX, DownY, MoveX, MoveY);
        BandFlg = -1;
        refresh = true;
    } else if (MouseMode != 1 && SelCount > 0 && idx != DownIdx) {
        // The pointer left the pressed item with the button held, long enough after the press; a
        // clock before the press (midnight passed) starts nothing until the next press.
        const float t = Timer();
        if (t >= DownTime && t > DownTime + 0.3f) {
            MouseMode = 1;
            editing_->StartDrag(*this);
        }
    }
    if (refresh) RefreshSurface();
}

void ctlPicList::picPicList_MouseUp(int32_t, int32_t, double, double)
{
    if (BandFlg) {
        DrawBand(DownX, DownY, MoveX, MoveY);
        RefreshSurface();
        BandFlg = 0;
    }
    if (MouseMode != 0) {
        MouseMode = 0;
        return;
    }
    if (DownButton == 1 && DownIdx >= 0) ClickSelect(DownShift);
}

void ctlPicList::picPicList_Click()
{
    int32_t mt = 0;
    const int32_t idx = ItemHitTest(DownX, DownY, mt);
    if (DownButton == 1 && idx >= 0) ItemRecheck(Items[static_cast<size_t>(idx)].FID);
    if (DownButton == 2) {
        const auto x = static_cast<float>(DownX);
        const auto y = static_cast<float>(DownY - TopRow * CellHeight + TopOffset);
        const int32_t FID = DownShift == 0 ? (idx >= 0 ? Items[static_cast<size_t>(idx)].FID : -1)
                                           : (SelCount > 0 ? FirstSelFID() : -1);
        emit RightClick(FID, x, y);
    }
}

void ctlPicList::picPicList_DblClick()
{
    int32_t mt = 0;
    const int32_t idx = ItemHitTest(DownX, DownY, mt);
    if (idx >= 0 && idx == CrntIdx) OpenCurrent(DownShift, mt);
}

void ctlPicList::picPicList_GotFocus()
{
    FocusFlg = -1;
    ListReView(true);
}

void ctlPicList::picPicList_LostFocus()
{
    FocusFlg = 0;
    ListReView(true);
}

void ctlPicList::OpenCurrent(int32_t, int32_t mt)
{
    if (ItemCount > 0 && CrntIdx >= 0 && CrntIdx < ItemCount) emit DblClick(Items[static_cast<size_t>(CrntIdx)].FID, mt);
}

void ctlPicList::SetAnchor()
{
    AnchorIdx = CrntIdx;
    RangeIdxs.clear();
    if (CrntValid() && Items[static_cast<size_t>(CrntIdx)].SelFlg) RangeIdxs.push_back(CrntIdx);
}

void ctlPicList::CursorMove(int32_t Shift)
{
    if (CrntValid()) {
        if (Shift & 2) {
        } else if (Shift & 1) {
            RangeSelect(Shift);
        } else {
            SetAllSel(false);
            SetAnchor();
            SetItemSel(CrntIdx, true);
        }
        emit Click(Items[static_cast<size_t>(CrntIdx)].FID);
    }
    ListView();
}

void ctlPicList::ClickSelect(int32_t Shift)
{
    if (CrntValid()) {
        if (Shift & 2) {
            ToggleItemSel(CrntIdx);
        } else if (Shift & 1) {
            RangeSelect(Shift);
        } else {
            SetAllSel(false);
            SetAnchor();
            SetItemSel(CrntIdx, true);
        }
        emit Click(Items[static_cast<size_t>(CrntIdx)].FID);
    }
    ListView();
}

std::vector<int32_t> ctlPicList::BlockItems(int32_t a, int32_t b, int32_t cols)
{
    const int32_t c1 = std::min(a % cols, b % cols), c2 = std::max(a % cols, b % cols);
    const int32_t r1 = std::min(a / cols, b / cols), r2 = std::max(a / cols, b / cols);
    std::vector<int32_t> out;
    for (int32_t r = r1; r <= r2; ++r)
        for (int32_t c = c1; c <= c2; ++c) out.push_back(r * cols + c);
    return out;
}

void ctlPicList::RangeSelect(int32_t Shift)
{
    std::vector<int32_t> c = BlockItems(std::max(0, AnchorIdx), std::max(0, CrntIdx), Cols);
    if (MergeSelection(c, RangeIdxs, Shift)) RangeIdxs = std::move(c);
}

bool ctlPicList::MergeSelection(const std::vector<int32_t>& newIdxs, const std::vector<int32_t>& oldIdxs, int32_t Shift)
{
    bool changed = false;
    const bool toggle = Shift == 2;
    const auto enter = [&](int32_t i) {
        if (i < 0 || i >= ItemCount) return;
        if (toggle) {
            ToggleItemSel(i);
            changed = true;
        } else if (!SetItemSel(i, true)) {
            changed = true;
        }
    };
    const auto leave = [&](int32_t i) {
        if (i < 0 || i >= ItemCount) return;
        if (toggle) {
            ToggleItemSel(i);
            changed = true;
        } else if (SetItemSel(i, false)) {
            changed = true;
        }
    };
    size_t a = 0, b = 0;
    while (a < newIdxs.size() || b < oldIdxs.size()) {
        if (b >= oldIdxs.size() || (a < newIdxs.size() && newIdxs[a] < oldIdxs[b])) {
            enter(newIdxs[a++]);
        } else if (a >= newIdxs.size() || oldIdxs[b] < newIdxs[a]) {
            leave(oldIdxs[b++]);
        } else {
            ++a;
            ++b;
        }
    }
    return changed;
}

std::vector<int32_t> ctlPicList::BandItems(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    const int32_t W = picPicList->width();
    const int32_t xmin = std::clamp(std::min(x1, x2), 0, W), xmax = std::clamp(std::max(x1, x2), 0, W);
    const int32_t ymin = std::min(y1, y2), ymax = std::max(y1, y2);
    const int32_t w = ColumnWidth();
    const int32_t ox = (w - 32) / 2 + MarkHalfWidth;
    const int32_t oy = (CellHeight - 2 * NameLineHeight - 32) / 2;
    // Columns take the same rule as rows: an edge short of the first core square covers no
    // column, and only the columns there are count.
    int32_t fc = (xmin - ox) / w + ((xmin - ox) % w > 32 ? 1 : 0);
    int32_t lc = (xmax - ox) / w - ((xmax - ox) % w < 0 ? 1 : 0);
    int32_t fr = (ymin - oy) / CellHeight + ((ymin - oy) % CellHeight > 32 ? 1 : 0);
    int32_t lr = (ymax - oy) / CellHeight - ((ymax - oy) % CellHeight < 0 ? 1 : 0);
    fc = std::max(fc, 0);
    lc = std::min(lc, Cols - 1);
    fr = std::max(fr, 0);
    lr = std::min(lr, CeilDiv(ItemCount, Cols)); // rows past the list's end hold no items
    std::vector<int32_t> out;
    for (int32_t r = fr; r <= lr; ++r)
        for (int32_t c = fc; c <= lc; ++c) out.push_back(r * Cols + c);
    return out;
}

void ctlPicList::DrawBand(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (x1 == x2 && y1 == y2) return;
    const int32_t dy = -TopRow * CellHeight + TopOffset;
    y1 += dy;
    y2 += dy;
    DrawFocusRect(picPicList->Image(), std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

int32_t ctlPicList::FirstSelFID() const
{
    if (ItemCount == 0 || SelCount <= 0) return -1;
    if (CrntValid() && Items[static_cast<size_t>(CrntIdx)].SelFlg) return Items[static_cast<size_t>(CrntIdx)].FID;
    for (int32_t i = 0; i < ItemCount; ++i)
        if (Items[static_cast<size_t>(i)].SelFlg) return Items[static_cast<size_t>(i)].FID;
    return -1;
}

// ==================================================================== keys

void ctlPicList::picPicList_KeyDown(int32_t KeyCode, int32_t Shift)
{
    if (FocusFlg == 0) FocusFlg = -1;
    switch (KeyCode) {
    case 38: CursorUp(Shift); break;
    case 37: CursorLeft(Shift); break;
    case 40: CursorDown(Shift); break;
    case 39: CursorRight(Shift); break;
    case 33: CursorPageUp(Shift); break;
    case 34: CursorPageDown(Shift); break;
    case 13: OpenCurrent(Shift, 0); break;
    case 32: SpaceSelect(Shift); break;
    case 36: CursorHome(Shift); break;
    case 35: CursorEnd(Shift); break;
    case 46: SelDelete(Shift); break;
    case 117: SameKeyNext(Shift, true); break;
    case 118: SameKeyPrev(Shift, true); break;
    case 119: SameKeyNext(Shift, false); break;
    case 120: SameKeyPrev(Shift, false); break;
    case 93: AppsMenu(Shift); break;
    case 65:
        if (Shift == 2) {
            SetAllSel(true);
            ListReView(true);
        } else if (!(Shift & 2)) {
            FindByKey(KeyCode, Shift);
        }
        break;
    default:
        if (((KeyCode >= 65 && KeyCode <= 90) || (KeyCode >= 48 && KeyCode <= 57)) && !(Shift & 2))
            FindByKey(KeyCode, Shift);
        break;
    }
}

void ctlPicList::picPicList_KeyUp(int32_t, int32_t)
{
    if (CrntValid()) ItemRecheck(Items[static_cast<size_t>(CrntIdx)].FID);
}

void ctlPicList::CursorUp(int32_t Shift)
{
    if (ItemCount == 0) return;
    if (CrntIdx < Cols && Items[static_cast<size_t>(CrntIdx)].SelFlg) return;
    if (CrntIdx >= Cols) CrntIdx -= Cols;
    CursorMove(Shift);
}

void ctlPicList::CursorDown(int32_t Shift)
{
    if (ItemCount == 0) return;
    const int32_t n = ItemCount, c = CrntIdx;
    if (c + Cols < n) {
        CrntIdx = c + Cols;
        CursorMove(Shift);
    } else if (c / Cols >= (n - 1) / Cols) {
        if (!Items[static_cast<size_t>(c)].SelFlg) CursorMove(Shift);
    } else {
        CrntIdx = n - 1;
        CursorMove(Shift);
    }
}

void ctlPicList::CursorLeft(int32_t Shift)
{
    if (ItemCount == 0) return;
    if (CrntIdx < 1 && Items[static_cast<size_t>(CrntIdx)].SelFlg) return;
    if (CrntIdx > 0) --CrntIdx;
    CursorMove(Shift);
}

void ctlPicList::CursorRight(int32_t Shift)
{
    if (ItemCount == 0) return;
    if (CrntIdx == ItemCount - 1 && Items[static_cast<size_t>(CrntIdx)].SelFlg) return;
    if (CrntIdx < ItemCount - 1) ++CrntIdx;
    CursorMove(Shift);
}

void ctlPicList::CursorPageUp(int32_t Shift)
{
    if (ItemCount == 0) return;
    if (CrntIdx < Cols && Items[static_cast<size_t>(CrntIdx)].SelFlg) return;
    if (CrntIdx >= Cols) {
        const int32_t c = CrntIdx - Cols * VisRows;
        CrntIdx = c < 0 ? CrntIdx % Cols : c;
    }
    CursorMove(Shift);
}

void ctlPicList::CursorPageDown(int32_t Shift)
{
    if (ItemCount == 0) return;
    const int32_t n = ItemCount;
    if (CrntIdx / Cols >= (n - 1) / Cols) {
        if (!Items[static_cast<size_t>(CrntIdx)].SelFlg) CursorMove(Shift);
        return;
    }
    int64_t c = int64_t(CrntIdx) + int64_t(Cols) * VisRows;
    if (c >= n) c = int64_t(Cols) * ((n - 1) / Cols) + CrntIdx % Cols;
    if (c >= n) c = n - 1;
    CrntIdx = static_cast<int32_t>(c);
    CursorMove(Shift);
}

void ctlPicList::CursorHome(int32_t Shift)
{
    if (ItemCount == 0) return;
    if (CrntIdx == 0 && Items[0].SelFlg) return;
    CrntIdx = 0;
    CursorMove(Shift);
}

void ctlPicList::CursorEnd(int32_t Shift)
{
    if (ItemCount == 0) return;
    if (CrntIdx == ItemCount - 1 && Items[static_cast<size_t>(CrntIdx)].SelFlg) return;
    CrntIdx = ItemCount - 1;
    CursorMove(Shift);
}

void ctlPicList::SpaceSelect(int32_t Shift)
{
    if (ItemCount == 0) return;
    if (Shift == 2) ToggleItemSel(CrntIdx);
    CursorMove(Shift);
}

void ctlPicList::FindByKey(int32_t KeyCode, int32_t Shift)
{
    if (ItemCount == 0) return;
    const float t = Timer();
    int32_t start;
    if (t - FindTime <= 1.0f && t >= FindTime) {
        start = CrntIdx;
    } else {
        FindText.clear();
        start = CrntIdx + 1;
    }
    FindTime = t;
    FindText += static_cast<char>(KeyCode);
    const size_t n = FindText.size();
    const auto matches = [&](int32_t i) {
        const std::string& name = Items[static_cast<size_t>(i)].ItemName;
        return name.size() >= n && UCaseAscii(std::string_view(name).substr(0, n)) == FindText;
    };
    int32_t found = -1;
    for (int32_t i = std::max(0, start); i < ItemCount && found < 0; ++i)
        if (matches(i)) found = i;
    for (int32_t i = 0; i < std::min(start, ItemCount) && found < 0; ++i)
        if (matches(i)) found = i;
    if (found < 0) {
        platform::Beep();
        return;
    }
    CrntIdx = found;
    CursorMove(Shift);
}

void ctlPicList::SameKeyNext(int32_t Shift, bool sameRun)
{
    if (ItemCount == 0) return;
    const int32_t n = ItemCount;
    const auto g = [&](int32_t i) { return Items[static_cast<size_t>(i)].GroupIdx; };
    int32_t i = CrntIdx + 1;
    for (; i <= n - 2; ++i)
        if ((g(i + 1) == g(i)) == sameRun) break;
    if (i < n - 1) {
        CrntIdx = i;
        CursorMove(Shift);
    } else {
        platform::Beep();
    }
}

void ctlPicList::SameKeyPrev(int32_t Shift, bool sameRun)
{
    if (ItemCount == 0) return;
    const auto g = [&](int32_t i) { return Items[static_cast<size_t>(i)].GroupIdx; };
    int32_t i = CrntIdx - 1;
    for (; i >= 1; --i)
        if ((g(i - 1) == g(i)) == sameRun) break;
    if (i >= 1) {
        CrntIdx = i;
        CursorMove(Shift);
    } else {
        platform::Beep();
    }
}

void ctlPicList::AppsMenu(int32_t Shift)
{
    int32_t FID = -1;
    float x = 0, y = 0;
    if (Shift == 0) {
        if (ItemCount > 0 && CrntIdx >= 0 && CrntIdx < ItemCount) {
            const int32_t c = CrntIdx, w = ColumnWidth();
            FID = Items[static_cast<size_t>(c)].FID;
            y = static_cast<float>((c / Cols - TopRow) * CellHeight + (CellHeight - NameLineHeight) / 2 + TopOffset);
            x = static_cast<float>(w * (c % Cols) + (w - CellWidth) / 2 + CellWidth / 2 + MarkHalfWidth);
        }
    } else {
        FID = SelCount > 0 ? FirstSelFID() : -1;
    }
    emit RightClick(FID, x, y);
}
