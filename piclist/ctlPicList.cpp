// The picture list's control and its drawing surface: construction and the seams it is given,
// the surface's Qt events handed to the list's handlers, and the two-line layout of a file name.
// Items, order, layout, painting, selection and input have files of their own (ctlPicList*.cpp).
#include "ctlPicList.h"

#include "ctlPicListInternal.h"
#include "DriveTable.h"
#include "PicListArt.h"
#include "SystemServices.h"
#include "modSubClass.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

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

// The first n of a list of `size` entries: n limited to 0 .. size.
int32_t Counted(int32_t n, size_t size) { return static_cast<int32_t>(std::clamp<int64_t>(n, 0, static_cast<int64_t>(size))); }

// ==================================================================== name layout

QString ShownName(const std::string& name)
{
    // A name of plain UTF-8 without controls or escapes (lead byte EF) shows as it is.
    const bool plain = std::none_of(name.begin(), name.end(), [](char ch) {
        const auto b = static_cast<unsigned char>(ch);
        return b < 0x20 || b == 0x7F || b == 0xEF;
    });
    return QString::fromStdString(plain ? name : platform::NameForPeople(name));
}

void LayoutItemName(ListItemRec& item, NameMeasure& measure, int32_t c)
{
    // Kept between calls: a folder lays out name after name.
    thread_local std::u16string name;
    thread_local std::vector<double> prefix;
    // The name as it is drawn: as a file manager shows it.
    const std::string& text = item.ItemName;
    if (std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; })) {
        name.assign(text.begin(), text.end());
    } else {
        const QString q = ShownName(text);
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
    // On a high-resolution screen the image holds the screen's device pixels (the list draws
    // in its own pixels through the image's ratio): names and thumbnails as sharp as the
    // screen shows them.
    const qreal k = devicePixelRatioF();
    QSize s(std::max(1, width()), std::max(1, height()));
    if (k != 1.0) s = QSize(static_cast<int>(std::ceil(s.width() * k)), static_cast<int>(std::ceil(s.height() * k)));
    const QRgb back = SysRgb(platform::kColorWindow);
    if (image_.size() != s || image_.devicePixelRatio() != k) {
        image_ = QImage(s, QImage::Format_RGB32);
        image_.setDevicePixelRatio(k);
        clear_ = false;
    }
    if (clear_ && clearColor_ == back) return;
    image_.fill(back);
    clear_ = true;
    clearColor_ = back;
}

void PicListSurface::paintEvent(QPaintEvent*)
{
    // Moved to a screen of another pixel ratio: the cells are drawn again at the new one.
    if (image_.devicePixelRatio() != devicePixelRatioF()) owner_.ListReView(false);
    QPainter p(this);
    p.fillRect(rect(), SysColor(platform::kColorWindow));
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
    // A shown list loses its focus while it is still whole: hidden later, in the base's
    // destructor, the surface's focus-out would reach a list already taken down. Its window is
    // going too, so what the focus-out tells it (the status) reaches nobody.
    blockSignals(true);
    hide();
    UnhookWheelV(picPicList);
    UnhookWheelV(picPanel);
    UnhookWheelV(vscPicList);
}

void ctlPicList::SetQueue(IPicListQueue* queue) { queue_ = queue ? queue : &realQueue_; }
void ctlPicList::SetEditing(IPicListEditing* editing) { editing_ = editing ? editing : &realEditing_; }
void ctlPicList::SetNameMeasure(NameMeasure* measure) { measure_ = measure ? measure : fontMeasure_.get(); }

float ctlPicList::Timer() { return static_cast<float>(platform::Now().time().msecsSinceStartOfDay()) / 1000.0f; }

int32_t ctlPicList::ColumnWidth() const { return std::max(1, picPicList->width()) / std::max(1, Cols); }
