// The picture view of the editor's window: zoom, scroll bars, panning, file drops, the status
// line, and the selection with its blinking frame.
#include "fomRetouch.h"

#include "Dib.h"
#include "DibBlt.h"
#include "DriveTable.h"
#include "FormCommon.h"
#include "FormScrollBar.h"
#include "LibraryBinding.h"
#include "PictureBox.h"
#include "Strech.h"
#include "SystemServices.h"
#include "modPicIO.h"
#include "modRetouchPicIO.h"
#include "modStdLib.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// The integer nearest to v, halves to the even neighbour.
int32_t Nearest(double v) { return static_cast<int32_t>(std::nearbyint(v)); }
// Rounds down for negative values too, where a plain cast would round towards zero: -0.5 gives -1.
// It finds the picture pixel that lies under the pointer.
int32_t Floor(double v) { return static_cast<int32_t>(std::floor(v)); }

// In screen pixels, so the frame stays equally thick at any zoom.
constexpr int32_t kFrameThickness = 3;
// The window's size at its first start.
constexpr int kDesignWidth = 640;
// In picture pixels, the unit of the bars' ranges.
constexpr int32_t kScrollSmallStep = 16;

// The mouse handlers act on 1 and 2 only; the middle button's 4 and the 0 of other buttons pass
// through them without effect.
int16_t ButtonOf(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

} // namespace

// Creates the central widget and everything in it except the toolbar, which BuildToolbar adds to
// it afterwards. Sizes given here are only starting values; Form_Resize and LayoutPanel set the
// real ones once resize events reach eventFilter.
void fomRetouch::BuildView()
{
    // The window lays its parts out itself (Form_Resize): the toolbar, the view panel and the
    // status strip, from top to bottom.
    auto* central = new QWidget(this);
    central->installEventFilter(this);

    picPanel = new QWidget(central);
    picPanel->setAcceptDrops(true);
    picPanel->installEventFilter(this);

    picPicture = new PictureBox(picPanel);
    picPicture->hide();
    // With tracking on, moves arrive without a pressed button too, which the hand cursor over a
    // selection needs.
    picPicture->setMouseTracking(true);
    picPicture->setAcceptDrops(true);
    picPicture->installEventFilter(this);
    // The four sides of the selection frame, in the order left, top, right, bottom. Even indexes
    // are thus the upright sides, dragged horizontally, and indexes below 2 the low sides;
    // EdgeDragTo relies on both. As children of picPicture the boxes are placed in its
    // coordinates.
    for (size_t i = 0; i < picArea.size(); ++i) {
        picArea[i] = new PictureBox(picPicture);
        picArea[i]->hide();
        picArea[i]->setCursor(i % 2 == 0 ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        picArea[i]->installEventFilter(this);
    }

    // Disabled (an empty window, a picture that fits), a bar shows no thumb.
    hscBar = new kvform::ScrollBar(Qt::Horizontal, picPanel);
    vscBar = new kvform::ScrollBar(Qt::Vertical, picPanel);
    for (QScrollBar* bar : {hscBar, vscBar}) {
        bar->setRange(0, 0);
        bar->setSingleStep(kScrollSmallStep);
        bar->setEnabled(false);
        // Keys keep going to the window.
        bar->setFocusPolicy(Qt::NoFocus);
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            // ScrollLock is set while the code itself moves a bar and redraws afterwards. For a
            // move by the user, PlacePicture comes first because it copies the bars' values into
            // ViewX and ViewY, from which DrawView cuts the picture.
            if (ScrollLock) return;
            PlacePicture();
            DrawView();
            picPicture->update();
        });
    }
    // Only the thickness matters here: LayoutPanel replaces the length but takes the bars' width
    // and height from this size.
    vscBar->resize(vscBar->sizeHint().width(), 100);
    hscBar->resize(100, hscBar->sizeHint().height());

    // Above the picture shown before, if any, while a large picture is read.
    lblLoading = new QLabel(QString::fromUtf8(kPictureWaitText), picPanel);
    lblLoading->setObjectName(QStringLiteral("lblLoading"));
    lblLoading->setTextFormat(Qt::PlainText);
    lblLoading->setFont(kvform::GothicFont(12));
    lblLoading->setFrameShape(QFrame::Panel);
    lblLoading->setFrameShadow(QFrame::Raised);
    lblLoading->setMargin(12);
    lblLoading->setAutoFillBackground(true);
    lblLoading->hide();

    picStatus = new QWidget(central);
    // The forms' fixed-pitch face: its half-width characters are narrow enough for the fields.
    picStatus->setFont(kvform::GothicFont(9));
    const QFontMetrics metrics(picStatus->font());
    const int statusHeight = metrics.height() + 6;
    picStatus->resize(kDesignWidth, statusHeight);
    for (size_t i = 0; i < lblStatus.size(); ++i) {
        lblStatus[i] = new QLabel(picStatus);
        lblStatus[i]->setFrameShape(QFrame::Panel);
        lblStatus[i]->setFrameShadow(QFrame::Sunken);
        lblStatus[i]->setTextFormat(Qt::PlainText);
    }
    lblStatus[1]->setAlignment(Qt::AlignCenter);
    for (QLabel* label : lblStatus) label->resize(label->width(), statusHeight - 2);
    LayoutStatus();
    setCentralWidget(central);

    timAreaView = new QTimer(this);
    // The frame changes its colours twice a second. ShowAreaFrame starts the timer and
    // ClearSelection stops it.
    timAreaView->setInterval(500);
    connect(timAreaView, &QTimer::timeout, this, [this] { timAreaView_Timer(); });
}

// The bars along the panel's right and bottom edges (each side only when the panel is larger
// than the bar across it); then the view follows the new size.
void fomRetouch::LayoutPanel()
{
    // Each bar stops short of the corner where the two would meet. The calls at the end need their
    // order: SetScrollBars settles ranges and origin, DrawView gives the picture box its size, and
    // PlacePicture centres the box by that size.
    const int w = picPanel->width();
    const int h = picPanel->height();
    const int vw = vscBar->width();
    const int hh = hscBar->height();
    if (w > vw) {
        vscBar->move(w - vw, vscBar->y());
        hscBar->setGeometry(0, hscBar->y(), w - vw, hh);
    }
    if (h > hh) {
        vscBar->setGeometry(vscBar->x(), 0, vw, h - hh);
        hscBar->move(hscBar->x(), h - hh);
    }
    SetScrollBars();
    DrawView();
    PlacePicture();
    PlaceLoadWait();
}

void fomRetouch::PlaceLoadWait()
{
    // adjustSize fits the label to its text before it is centred over the part of the panel that
    // the bars leave free. In a panel smaller than the label it starts at 0, so the beginning of
    // the text stays visible.
    if (lblLoading->isHidden()) return;
    lblLoading->adjustSize();
    const int x = std::max(0, (static_cast<int>(VisW()) - lblLoading->width()) / 2);
    const int y = std::max(0, (static_cast<int>(VisH()) - lblLoading->height()) / 2);
    lblLoading->move(x, y);
}

// Called with true when a read begins and with false when it ends. The flag decides in
// RunWhenLoaded whether a command runs or waits, so it is set before anything else.
void fomRetouch::ShowLoadWait(bool waiting)
{
    loading_ = waiting;
    HoldMenusDuringLoad(waiting);
    if (waiting) {
        // At start-up the window shows at once, with the message, not after the read.
        if (loaded_ && !isVisible()) show();
        lblLoading->show();
        lblLoading->raise();
        PlaceLoadWait();
        return;
    }
    // The message stays until the opens have taken the picture in (EndLoadWait): keeping the
    // picture as opened copies it, a second or more for a huge one. What was asked meanwhile
    // runs after that, from the window's own loop.
    if (auto command = std::exchange(afterLoad_, nullptr))
        QTimer::singleShot(0, this, [this, command = std::move(command)] { RunWhenLoaded(command); });
}

// Runs the command at once, or during a load keeps it and signals LoadWait.stop. Only one command
// is kept, so a later request replaces an earlier one. ShowLoadWait sends the kept command through
// here again, so if another load has begun by then, it waits once more.
void fomRetouch::RunWhenLoaded(std::function<void()> command)
{
    if (!loading_) return command();
    afterLoad_ = std::move(command);
    LoadWait.stop.Ask();
}

// Tells whether an input event may go through while a picture is read. Drops count only over the
// view; other input only for the menu bar, the File menu and the first toolbar button, which opens
// a file.
bool fomRetouch::PassesDuringLoad(QObject* receiver, QEvent* input) const
{
    switch (input->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: return receiver == picPanel || receiver == picPicture;
    // Alt+F opens the File menu (the other menus are off); Ctrl+O goes to its command.
    case QEvent::Shortcut: return receiver == menuBar() || receiver == mnuFileOpen;
    default: return receiver == menuBar() || receiver == mnuFile || receiver == cmdButton[0];
    }
}

void fomRetouch::HoldMenusDuringLoad(bool hold)
{
    if (!hold) {
        // The exchange empties the list, so the next load records afresh. Each item returns to the
        // state it had before, and one that was disabled then stays disabled.
        for (const auto& [item, enabled] : std::exchange(heldMenus_, {})) item->setEnabled(enabled);
        return;
    }
    // A second hold without a release would record the items as disabled and leave them so for
    // good.
    if (!heldMenus_.empty()) return;
    std::vector<QAction*> items{mnuFileSave, mnuFileSaveAs, mnuFileReadScanner, mnuFileSelectScanner};
    // The File menu itself stays usable; of its items only the four above are turned off, so
    // opening and closing still work.
    for (QAction* menu : menuBar()->actions())
        if (menu != mnuFile->menuAction()) items.push_back(menu);
    for (QAction* item : items) {
        heldMenus_.emplace_back(item, item->isEnabled());
        item->setEnabled(false);
    }
}

void fomRetouch::EndLoadWait() { lblLoading->hide(); }

// The bars keep their room even when disabled, so the visible area does not change when a picture
// begins or ceases to fit.
double fomRetouch::VisW() const { return picPanel->width() - vscBar->width(); }
double fomRetouch::VisH() const { return picPanel->height() - hscBar->height(); }

// ---------------------------------------------------------------- drawing

void fomRetouch::ResetView()
{
    ViewX = ViewY = 0;
    ZoomRate = 1.0;
    ClearSelection();
    // The lock keeps each setValue from redrawing on its own; RefreshView below draws once with
    // everything reset.
    ScrollLock = true;
    hscBar->setValue(0);
    vscBar->setValue(0);
    ScrollLock = false;
    RefreshView();
}

// Brings the view in line with CrntDib, DibInfo and the selection after any of them changed.
// DibInfo must already describe the new picture, because the selection is cut to its size here and
// dropped if nothing of it is left.
void fomRetouch::RefreshView()
{
    if (SelFlg && !NormalizeSelection()) ClearSelection();
    picPicture->setVisible(CrntDib != 0);
    SetScrollBars();
    DrawView();
    PlacePicture();
    ShowStatus();
}

void fomRetouch::SetScrollBars()
{
    if (!CrntDib) {
        hscBar->setEnabled(false);
        vscBar->setEnabled(false);
        return;
    }
    // The visible extent in picture pixels: 800 screen pixels show 400 at zoom 2 and 1600 at zoom
    // 0.5.
    const int32_t vw = Nearest(VisW() / ZoomRate);
    const int32_t vh = Nearest(VisH() / ZoomRate);
    if (vw < 1 || vh < 1) return;
    // Changing a range can move the value and so emit a change; the callers redraw themselves
    // after this method.
    ScrollLock = true;
    const auto set = [](QScrollBar* bar, int32_t visible, int32_t size, int32_t& origin) {
        if (visible < size) {
            // The last origin that still fills the view: a picture 1000 wide with 400 visible
            // gives 600, and an origin of 700 is pulled back to it. The maximum is set before the
            // value, because a bar cuts its value to the current range.
            const int32_t max = size - visible;
            origin = std::min(origin, max);
            bar->setMaximum(max);
            bar->setPageStep(visible);
            bar->setValue(origin);
            bar->setEnabled(true);
        } else {
            bar->setEnabled(false);
            // A picture that fits starts at its first pixel. The bar's old value may remain, but
            // PlacePicture ignores it while the bar is disabled.
            origin = 0;
        }
    };
    set(hscBar, vw, DibInfo.biWidth, ViewX);
    set(vscBar, vh, DibInfo.biHeight, ViewY);
    ScrollLock = false;
}

void fomRetouch::PrepareViewBuffer(DibHandle& buffer, int32_t width, int32_t height)
{
    // A buffer of the right size is used again, so scrolling at a constant zoom allocates nothing.
    // A failed creation leaves 0, which DrawView checks before it draws.
    if (buffer) {
        const auto* h = reinterpret_cast<const BitmapInfoHeader*>(buffer);
        if (h->biWidth == width && h->biHeight == height) return;
        KAVREL(PicIO_DibFree)(buffer);
        buffer = 0;
    }
    buffer = KAVREL(PicIO_DibCreate)(width, height, 24);
}

// Draws the visible part in two stages: it is copied unscaled from CrntDib into ViewSrcDib, then
// stretched into ViewDib, which goes into the picture box. Only what shows is scaled, so the cost
// does not grow with the whole picture at high zoom.
void fomRetouch::DrawView()
{
    if (!CrntDib) return;
    const int32_t w = DibInfo.biWidth;
    const int32_t h = DibInfo.biHeight;
    // The inner edges of the bars bound the drawing, so LayoutPanel must have placed them. Below 1
    // there is no room and the old drawing stays.
    const int32_t barLeft = Nearest(vscBar->x());
    const int32_t barTop = Nearest(hscBar->y());
    if (barLeft < 1 || barTop < 1) return;
    // The smaller of the room and the zoomed picture. With 620 pixels of room, a picture 1000 wide
    // gives 500 at zoom 0.5 and 620 at zoom 2.
    const int32_t sw = Nearest(std::min<double>(barLeft, w * ZoomRate));
    const int32_t sh = Nearest(std::min<double>(barTop, h * ZoomRate));
    // A picture narrower or lower than one screen pixel at this zoom shows nothing, and no
    // scale is taken from a drawing of no pixels.
    if (sw < 1 || sh < 1) {
        picPicture->Move(picPicture->Left(), picPicture->Top(), 0, 0);
        return;
    }

    // The frame is placed anew after the drawing. Its boxes stay shown meanwhile: they are not
    // part of the drawn image, and hiding them would end a drag of a side that is under way.
    const bool selected = SelFlg;
    SelFlg = false;

    // Rounding can give more than the picture has: a width of 3 at zoom 0.5 becomes 2 on screen,
    // and 2 / 0.5 = 4 is cut back to 3. With cw never above w, the clamp further down also has a
    // valid range.
    const int32_t cw = std::min(Nearest(sw / ZoomRate), w);
    const int32_t ch = std::min(Nearest(sh / ZoomRate), h);
    PrepareViewBuffer(ViewSrcDib, cw, ch);
    PrepareViewBuffer(ViewDib, sw, sh);
    if (ViewSrcDib && ViewDib) {
        // The copy keeps its rows inside the picture whatever the origin.
        const int32_t sx = std::clamp(ViewX, 0, w - cw);
        const int32_t sy = std::clamp(ViewY, 0, h - ch);
        KAVREL(PicIO_DibBlt)(ViewSrcDib, 0, 0, cw, ch, CrntDib, sx, sy);
        KAVREL(DibQuickStrech)(ViewDib, ViewSrcDib);
        DrawDibToPicBox(*picPicture, ViewDib);
    }
    // Picture pixels per screen pixel as drawn, after rounding, rather than 1 / ZoomRate.
    // ShowAreaFrame divides by it so that the frame lies on the drawn pixels: 310 picture pixels
    // on 620 screen pixels give 0.5.
    ViewScaleX = Nearest(sw / ZoomRate) / static_cast<double>(sw);
    ViewScaleY = Nearest(sh / ZoomRate) / static_cast<double>(sh);

    if (selected) {
        SelFlg = true;
        // Has to follow the new scale and the new image, since the frame is both placed and
        // coloured from them.
        ShowAreaFrame();
    }
    picPicture->update();
}

// Takes the origin from the bars and sets the picture box. On an axis with an enabled bar the box
// sits at 0; otherwise it is centred, so 400 drawn pixels in 600 visible ones start at 100.
// Centring uses the size DrawView gave the box, so after a change of zoom or picture DrawView
// comes first.
void fomRetouch::PlacePicture()
{
    if (!CrntDib) return;
    int32_t top = 0;
    if (vscBar->isEnabled()) {
        ViewY = vscBar->value();
    } else {
        ViewY = 0;
        top = Nearest((Nearest(VisH()) - picPicture->height()) / 2.0);
    }
    int32_t left = 0;
    if (hscBar->isEnabled()) {
        ViewX = hscBar->value();
    } else {
        ViewX = 0;
        left = Nearest((Nearest(VisW()) - picPicture->width()) / 2.0);
    }
    picPicture->Move(left, top, picPicture->width(), picPicture->height());
}

void fomRetouch::ShowStatus()
{
    std::string field1, field2;
    statusName_.clear();
    statusSize_.clear();
    if (CrntDib) {
        // A label shows "&" as written: no doubling here.
        statusName_ = QString::fromStdString(platform::NameForPeople(PathFileName(CrntFileName)));
        statusSize_ = QString::fromStdString("  (" + std::to_string(DibInfo.biWidth) + " x " + std::to_string(DibInfo.biHeight) + ")");
    }
    // A zoom of 0.25 shows as one over 4 and a zoom of 2 as twice the size.
    if (ZoomRate == 1.0) field1 = "等倍";
    else if (ZoomRate < 1.0) field1 = "1／" + std::to_string(Nearest(1.0 / ZoomRate));
    else field1 = std::to_string(Nearest(ZoomRate)) + "倍";
    if (SelFlg) {
        const int32_t sw = SelRight - SelLeft;
        const int32_t sh = SelBottom - SelTop;
        const float fw = static_cast<float>(sw);
        const float fh = static_cast<float>(sh);
        char ratio[64];
        // The shorter side is 1.00: 300 x 200 gives 1.50:1.00 and 200 x 300 gives 1.00:1.50.
        // Neither side is zero, because SelFlg is set only for a selection that NormalizeSelection
        // accepted.
        if (fw > fh) std::snprintf(ratio, sizeof ratio, "%.2f:1.00", static_cast<double>(fw / fh));
        else std::snprintf(ratio, sizeof ratio, "1.00:%.2f", static_cast<double>(fh / fw));
        field2 = " 選択範囲 (" + std::to_string(SelLeft) + "," + std::to_string(SelTop) + ")-(" +
                 std::to_string(SelRight) + "," + std::to_string(SelBottom) + ")  " + std::to_string(sw) + "x" +
                 std::to_string(sh) + "   縦横比 " + ratio;
    }
    lblStatus[1]->setText(QString::fromStdString(field1));
    lblStatus[2]->setText(QString::fromStdString(field2));
    // The first field gets its text in there, as the name may have to be shortened to the room
    // that the other two leave.
    LayoutStatus();
}

// The fields follow their texts: the zoom keeps the room of its longest text, the name and size
// take what their text needs, the selection what its text needs; an empty selection gives its
// room to the name. Only when both do not fit is the name shortened in its middle, the size kept
// whole (the field never below a quarter of the first start's width). The last field reaches the
// strip's right edge.
void fomRetouch::LayoutStatus()
{
    const QFontMetrics metrics(picStatus->font());
    // A framed label keeps half an "x" free on each side of its text, inside the frame.
    const int indent = metrics.horizontalAdvance(QLatin1Char('x')) / 2;
    // What a label needs beyond its text: the frame on both sides, the two half indents, and 2
    // pixels to spare.
    const int framing = 2 * lblStatus[0]->frameWidth() + metrics.horizontalAdvance(QLatin1Char('x')) + 2;
    const auto room = [&](const QString& text) { return text.isEmpty() ? 0 : metrics.horizontalAdvance(text) + framing; };
    const auto need = [&](const QLabel* label) { return room(label->text()); };
    const QString nameText = statusName_.isEmpty() && statusSize_.isEmpty() ? QString() : QStringLiteral(" ") + statusName_ + statusSize_;
    // The zoom limits allow 1/16 to 16, so no zoom text is wider than these three and the field
    // does not jump while zooming.
    const int zoomWidth = std::max({room(QStringLiteral("等倍")), room(QStringLiteral("1／16")), room(QStringLiteral("16倍"))});
    constexpr int kMargin = 2, kGap = 2;
    const int strip = picStatus->width();
    // What the strip leaves for the name. It can turn negative in a narrow window; the next line
    // then holds the field at 640 / 4 = 160 pixels.
    const int free = strip - 2 * kMargin - 2 * kGap - zoomWidth - need(lblStatus[2]);
    const int nameWidth = std::max(kDesignWidth / 4, std::min(room(nameText), free));
    const int height = lblStatus[0]->height();
    lblStatus[0]->setGeometry(kMargin, 1, nameWidth, height);
    // The name gets what the field's text room leaves beside the blank before it and the size.
    QString shown = nameText;
    const int textRoom = lblStatus[0]->contentsRect().width() - 2 * indent;
    if (!nameText.isEmpty() && metrics.horizontalAdvance(nameText) > textRoom) {
        // The size text is subtracted first, so only the name is shortened. If not even the size
        // fits, the room for the name becomes 0, not negative.
        const int nameRoom = textRoom - metrics.horizontalAdvance(QStringLiteral(" ") + statusSize_);
        shown = QStringLiteral(" ") + metrics.elidedText(statusName_, Qt::ElideMiddle, std::max(0, nameRoom)) + statusSize_;
    }
    lblStatus[0]->setText(shown);
    lblStatus[1]->setGeometry(kMargin + nameWidth + kGap, 1, zoomWidth, height);
    const int left = kMargin + nameWidth + kGap + zoomWidth + kGap;
    // The selection's field is never narrower than its text, even if it then runs past the strip's
    // edge.
    lblStatus[2]->setGeometry(left, 1, std::max(strip - left, need(lblStatus[2])), height);
}

// ---------------------------------------------------------------- zoom and scrolling

void fomRetouch::mnuViewZoomIn_Click()
{
    // At 8 one more step is allowed, to 16, and there it ends.
    if (ZoomRate > 8) return;
    Zoom(2.0);
}

void fomRetouch::mnuViewZoomDown_Click()
{
    // At 0.125 one more step is allowed, to 1/16, and there it ends.
    if (ZoomRate < 0.125) return;
    Zoom(0.5);
}

// Changes ZoomRate and moves the origin so that the view stays centred. Without a picture only the
// rate and the status line change.
void fomRetouch::Zoom(double factor)
{
    const double visW = VisW(), visH = VisH();
    const int32_t oldW = Nearest(visW / ZoomRate), oldH = Nearest(visH / ZoomRate);
    ZoomRate *= factor;
    const int32_t newW = Nearest(visW / ZoomRate), newH = Nearest(visH / ZoomRate);
    // The point at the centre stays at the centre; a picture that was wholly visible and no
    // longer fits is shown around its own centre.
    const auto origin = [](int32_t oldExtent, int32_t newExtent, int32_t size, int32_t& view) {
        // With 800 pixels visible from origin 100 the centre is 500. Doubling the zoom leaves 400
        // visible, and 400 + 100 - 200 = 300 puts the centre at 300 + 200 = 500 again. When
        // zooming out the result may lie past the last origin; SetScrollBars then pulls it back.
        if (oldExtent < size) view = std::max(0, Nearest(oldExtent / 2.0 + view - newExtent / 2.0));
        else if (newExtent < size) view = Nearest((size - newExtent) / 2.0);
    };
    if (CrntDib) {
        origin(oldW, newW, DibInfo.biWidth, ViewX);
        origin(oldH, newH, DibInfo.biHeight, ViewY);
    }
    SetScrollBars();
    DrawView();
    PlacePicture();
    ShowStatus();
}

// Moves both bars under the lock and redraws once, so a diagonal drag does not draw twice. The
// result tells that an enabled bar was asked to move, even if it was already at its end.
bool fomRetouch::ScrollBy(int32_t dx, int32_t dy)
{
    bool scrolled = false;
    const auto step = [&](QScrollBar* bar, int32_t d) {
        if (!bar->isEnabled() || d == 0) return;
        ScrollLock = true;
        bar->setValue(std::clamp(bar->value() + d, bar->minimum(), bar->maximum()));
        ScrollLock = false;
        scrolled = true;
    };
    step(vscBar, dy);
    step(hscBar, dx);
    if (scrolled) {
        PlacePicture();
        DrawView();
    }
    return scrolled;
}

// Mode 0 is the arrow, 1 the open hand and 2 the closed hand. This runs on each mouse move, so the
// cursor is set only when its shape differs.
void fomRetouch::SetViewCursor(int32_t mode)
{
    switch (mode) {
    case 0:
        if (picPicture->cursor().shape() != Qt::ArrowCursor) picPicture->setCursor(Qt::ArrowCursor);
        break;
    case 1:
        if (picPicture->cursor().shape() != Qt::OpenHandCursor) picPicture->setCursor(Qt::OpenHandCursor);
        break;
    case 2:
        if (picPicture->cursor().shape() != Qt::ClosedHandCursor) picPicture->setCursor(Qt::ClosedHandCursor);
        break;
    default: break;
    }
}

void fomRetouch::FileDrop(const std::vector<QUrl>& urls)
{
    // During a load the drop is put off with its own copy of the list, as the event it came from
    // will be gone by then.
    if (loading_) return RunWhenLoaded([this, urls] { FileDrop(urls); });
    std::vector<std::string> files;
    // An address that is not a local file becomes an empty string. It keeps its place, so the
    // first item dropped decides: if that one is unusable, nothing is opened.
    for (const QUrl& url : urls) files.push_back(url.isLocalFile() ? platform::WinPath(url.toLocalFile().toStdString()) : "");
    if (files.empty() || files[0].empty() || !IsFileExist(files[0])) return;
    // A result of -1 ends the drop before anything is opened.
    if (SaveQuery() == -1) return;
    if (files.size() > 1) {
        platform::MsgBox("複数の画像を同時に開くことはできません。\n\"" + platform::NameForPeople(PathFileName(files[0])) + "\" のみを開きます。",
                         platform::vbInformation, kRetouchTitle);
    }
    OpenPicFile(files[0]);
    BuildHistoryMenu();
}

// ---------------------------------------------------------------- selection

void fomRetouch::ClearSelection()
{
    if (SelFlg) {
        SelFlg = false;
        for (PictureBox* box : picArea) box->hide();
    }
    // Stopped even without a selection, so no blinking outlives the frame. The four coordinates
    // keep their values; SelFlg alone says whether they count.
    timAreaView->stop();
}

// Orders the corners and cuts them to the picture, and returns whether an area is left; SelFlg is
// for the caller to set. Right and bottom are exclusive ends, so they may equal the picture's
// width and height. In a picture 100 wide, a drag from 50 to -10 becomes 0 to 50, and one from 120
// to 150 becomes 100 to 100, which is empty.
bool fomRetouch::NormalizeSelection()
{
    if (SelRight < SelLeft) std::swap(SelLeft, SelRight);
    if (SelBottom < SelTop) std::swap(SelTop, SelBottom);
    const int32_t w = DibInfo.biWidth;
    const int32_t h = DibInfo.biHeight;
    for (int32_t* v : {&SelLeft, &SelTop, &SelRight, &SelBottom}) *v = std::max(*v, 0);
    SelLeft = std::min(SelLeft, w);
    SelRight = std::min(SelRight, w);
    SelTop = std::min(SelTop, h);
    SelBottom = std::min(SelBottom, h);
    return SelLeft != SelRight && SelTop != SelBottom;
}

// Shifts the selection without changing its size and cuts the distance at the picture's edges. The
// cut distance goes back through dx and dy: in a picture 100 wide, a selection from 60 to 90 asked
// to move by 20 moves by 10.
void fomRetouch::MoveSelection(int32_t& dx, int32_t& dy)
{
    if (!SelFlg) return;
    const int32_t w = DibInfo.biWidth;
    const int32_t h = DibInfo.biHeight;
    if (SelLeft + dx < 0) dx = -SelLeft;
    if (SelRight + dx >= w) dx = w - SelRight;
    if (SelTop + dy < 0) dy = -SelTop;
    if (SelBottom + dy >= h) dy = h - SelBottom;
    SelLeft += dx;
    SelRight += dx;
    SelTop += dy;
    SelBottom += dy;
}

void fomRetouch::ShowAreaFrame()
{
    // From picture to box coordinates: with the origin at 100 and a scale of 0.5, a left side at
    // 150 lands on pixel 100.
    int32_t x0 = Nearest((SelLeft - ViewX) / ViewScaleX);
    int32_t y0 = Nearest((SelTop - ViewY) / ViewScaleY);
    int32_t x1 = Nearest((SelRight - ViewX) / ViewScaleX);
    int32_t y1 = Nearest((SelBottom - ViewY) / ViewScaleY);
    // A selection narrower than one screen pixel has no frame. Boxes that stay shown are only
    // moved, so that a side being dragged keeps the pointer.
    if (x1 == x0 || y1 == y0) {
        for (PictureBox* box : picArea) box->hide();
        return;
    }
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    // Starting a running timer restarts its interval, so during a steady drag the frame stays in
    // its first phase instead of blinking.
    timAreaView->start();
    const int32_t t = kFrameThickness;
    picArea[0]->Move(x0, y0, t, y1 - y0);
    picArea[1]->Move(x0, y0, x1 - x0, t);
    // The right and bottom boxes lie inside the selection by their thickness, so the outer edge of
    // the frame is the edge of the selection.
    picArea[2]->Move(x1 - t, y0, t, y1 - y0);
    picArea[3]->Move(x0, y1 - t, x1 - x0, t);
    AreaPhase = 0;
    PaintAreaFrame();
    for (PictureBox* box : picArea) box->show();
    update();
}

void fomRetouch::PaintAreaFrame()
{
    if (!CrntDib || !SelFlg) return;
    // The picture beneath XOR white (inverted) or XOR yellow (red and green inverted).
    const QRgb mask = AreaPhase == 0 ? 0x00FFFFFFu : 0x00FFFF00u;
    // Taken from the box's image, which does not contain the frame, so repeated painting does not
    // invert the inversion. The conversion gives the 32-bit pixels that the loop below works on.
    const QImage beneath = picPicture->Image().convertToFormat(QImage::Format_RGB32);
    for (PictureBox* box : picArea) {
        QImage block = beneath.copy(box->Left(), box->Top(), box->Width(), box->Height());
        for (int y = 0; y < block.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(block.scanLine(y));
            // A pixel of 0x336699 turns into 0xCC9966 in the first phase and 0xCC9999 in the
            // second, where the blue part stays.
            for (int x = 0; x < block.width(); ++x) line[x] ^= mask;
        }
        box->SetPicture(block);
        box->update();
    }
}

// Makes the four coordinates, as a drag left them, into the selection. One that comes out empty,
// such as a drag back to its starting column, removes the selection.
void fomRetouch::TakeSelection()
{
    if (NormalizeSelection()) {
        SelFlg = true;
        ShowAreaFrame();
    } else {
        ClearSelection();
    }
}

void fomRetouch::timAreaView_Timer()
{
    AreaPhase = AreaPhase == 0 ? 1 : 0;
    PaintAreaFrame();
}

// Scrolls while a drag is outside the visible area, faster the further out the pointer is: by a
// fifth of the distance, so 10 pixels beyond an edge give a step of 2. The point comes in
// picPicture's coordinates, and the box's position is added to compare it with the panel.
bool fomRetouch::AutoScroll(int32_t x, int32_t y)
{
    bool moved = false;
    const auto step = [&](QScrollBar* bar, int32_t p, int32_t visible) {
        if (!bar->isEnabled()) return;
        int32_t d = 0;
        if (p < 0) d = -CeilDiv(-p, 5);
        else if (p >= visible) d = CeilDiv(p - visible + 1, 5);
        if (d == 0) return;
        ScrollLock = true;
        const int32_t before = bar->value();
        bar->setValue(std::clamp(before + d, bar->minimum(), bar->maximum()));
        ScrollLock = false;
        // Compares the values, so a bar already at its end does not cause a redraw.
        moved = moved || bar->value() != before;
    };
    step(vscBar, picPicture->Top() + y, Nearest(VisH()));
    step(hscBar, picPicture->Left() + x, Nearest(VisW()));
    if (moved) {
        PlacePicture();
        DrawView();
    }
    return moved;
}

// ---------------------------------------------------------------- mouse

void fomRetouch::picPicture_MouseDown(int16_t button, double x, double y)
{
    // DragX and DragY hold different units by button: screen pixels for the right button, which
    // pans, and picture pixels for the left, which selects. The left anchor therefore stays on its
    // picture point when the view scrolls under the drag.
    DragFlg = true;
    DragButton = button;
    if (button == 2) {
        DragX = Nearest(x);
        DragY = Nearest(y);
        SetViewCursor(1);
    } else if (button == 1) {
        DragX = Floor(x / ZoomRate) + ViewX;
        DragY = Floor(y / ZoomRate) + ViewY;
        const bool outside = DragX < SelLeft || DragX > SelRight || DragY < SelTop || DragY > SelBottom;
        // A press outside the selection removes it and begins a new one, which appears with the
        // next LeftDragTo. A press inside takes hold of the selection to move it.
        if (!SelFlg || outside) {
            MoveFlg = false;
            ClearSelection();
        } else {
            MoveFlg = true;
            SetViewCursor(2);
        }
    }
}

void fomRetouch::LeftDragTo(double x, double y)
{
    // Has to come first: it may change ViewX and ViewY, from which the pointer's picture position
    // is computed next.
    AutoScroll(Nearest(x), Nearest(y));
    const int32_t px = Nearest(x / ZoomRate + ViewX);
    const int32_t py = Nearest(y / ZoomRate + ViewY);
    if (MoveFlg) {
        int32_t dx = px - DragX;
        int32_t dy = py - DragY;
        MoveSelection(dx, dy);
        // The anchor advances by the distance really moved. When the selection is stopped at an
        // edge, the pointer has to come back to the grabbed point before the selection follows
        // again.
        DragX += dx;
        DragY += dy;
        ShowAreaFrame();
    } else {
        // Both corners are set anew from the anchor each time, because NormalizeSelection may have
        // swapped them in the step before.
        SelLeft = DragX;
        SelTop = DragY;
        SelRight = px;
        SelBottom = py;
        TakeSelection();
    }
    ShowStatus();
}

void fomRetouch::picPicture_MouseMove(double x, double y)
{
    if (DragFlg && DragButton == 2) {
        // The view moves against the pointer, so the picture follows the hand. The last position
        // is then stored, which makes each event scroll only by its own part.
        ScrollBy(Nearest(DragX - x), Nearest(DragY - y));
        DragX = Nearest(x);
        DragY = Nearest(y);
    } else if (DragFlg && DragButton == 1) {
        LeftDragTo(x, y);
    } else if (!DragFlg) {
        const int32_t px = Floor(x / ZoomRate) + ViewX;
        const int32_t py = Floor(y / ZoomRate) + ViewY;
        const bool inside = SelFlg && px >= SelLeft && px <= SelRight && py >= SelTop && py <= SelBottom;
        SetViewCursor(inside ? 1 : 0);
    }
}

void fomRetouch::picPicture_MouseUp(int16_t button, double x, double y)
{
    // A release without a press that began a drag is ignored, such as the one that ends a double
    // click.
    if (!DragFlg) return;
    DragFlg = false;
    if (button == 2) {
        ScrollBy(Nearest(DragX - x), Nearest(DragY - y));
        DragX = Nearest(x);
        DragY = Nearest(y);
        SetViewCursor(0);
    } else if (button == 1) {
        // The release counts as a last step of the drag, so the selection ends where the button
        // went up.
        LeftDragTo(x, y);
    }
}

// Qt delivers the double click in place of the second press, so no new drag begins with it.
void fomRetouch::picPicture_DblClick() { ClearSelection(); }

void fomRetouch::picArea_MouseDown(int16_t index, int16_t button, double x, double y)
{
    if (button != 1) return;
    edgeDrag_ = true;
    EdgeIndex = index;
    // The grabbed point is kept relative to the side's own box, in picture pixels, unlike the
    // absolute position that picPicture_MouseDown keeps.
    DragX = Nearest(x / ZoomRate);
    DragY = Nearest(y / ZoomRate);
}

// Moves one side of the selection by the pointer's distance from the grabbed point. That distance
// is measured inside the box, which follows its side, so a side that has caught up with the
// pointer gives 0. The pointer is turned into picPicture's coordinates only for the scrolling.
void fomRetouch::EdgeDragTo(int16_t index, bool shift, double x, double y)
{
    const PictureBox* box = picArea[static_cast<size_t>(index)];
    AutoScroll(Nearest(x + box->Left()), Nearest(y + box->Top()));
    const int32_t dx = Nearest(x / ZoomRate - DragX);
    const int32_t dy = Nearest(y / ZoomRate - DragY);
    // One side moves; with Shift the opposite side moves the other way. A side never passes its
    // opposite: the selection keeps at least one pixel.
    const bool horizontal = index % 2 == 0;
    int32_t& low = horizontal ? SelLeft : SelTop;
    int32_t& high = horizontal ? SelRight : SelBottom;
    const int32_t d = horizontal ? dx : dy;
    const bool lowSide = index < 2;
    // For a selection from 40 to 80 and a left side dragged by 5, low becomes 45; with Shift high
    // becomes 75 instead. For the right side dragged by 5, high becomes 85, or with Shift low
    // becomes 35.
    if (lowSide != shift) {
        low += lowSide ? d : -d;
        if (low >= high) low = high - 1;
    } else {
        high += lowSide ? -d : d;
        if (low >= high) high = low + 1;
    }
    TakeSelection();
    ShowStatus();
}

void fomRetouch::picArea_MouseMove(int16_t index, bool shift, double x, double y)
{
    if (edgeDrag_) EdgeDragTo(index, shift, x, y);
}

void fomRetouch::picArea_MouseUp(int16_t index, int16_t button, bool shift, double x, double y)
{
    if (button != 1 || !edgeDrag_) return;
    // Cleared before the last step, so later moves over the box no longer drag the side.
    edgeDrag_ = false;
    EdgeDragTo(index, shift, x, y);
}

// Receives the events of the central widget, the panel, the picture box and the four frame boxes,
// and passes them to the handlers above. Returning true keeps an event from its widget; false lets
// the widget have it too.
bool fomRetouch::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((watched == picPanel || watched == picPicture) &&
        (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
        // The enter and move events derive from QDropEvent, so one cast serves all three types.
        // They have to be accepted as well, or Qt would not deliver the drop.
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData() || !drop->mimeData()->hasUrls()) return false;
        drop->acceptProposedAction();
        if (type == QEvent::Drop) {
            const QList<QUrl> urls = drop->mimeData()->urls();
            FileDrop(std::vector<QUrl>(urls.begin(), urls.end()));
        }
        return true;
    }
    if (type == QEvent::Resize) {
        if (watched == centralWidget()) Form_Resize();
        else if (watched == picPanel) LayoutPanel();
        // The widget still has to handle its own resize, so the event is not consumed.
        return false;
    }
    const bool mouseEvent = type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                            type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick;
    if (!mouseEvent) return QMainWindow::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The position is relative to the watched widget, which is why EdgeDragTo adds the box's own
    // offset.
    const double x = mouse->position().x();
    const double y = mouse->position().y();
    if (watched == picPicture) {
        switch (type) {
        case QEvent::MouseButtonPress: picPicture_MouseDown(ButtonOf(mouse->button()), x, y); break;
        case QEvent::MouseMove: picPicture_MouseMove(x, y); break;
        case QEvent::MouseButtonRelease: picPicture_MouseUp(ButtonOf(mouse->button()), x, y); break;
        default: picPicture_DblClick(); break;
        }
        // Consumed, so the event does not travel on to the parent widgets.
        return true;
    }
    for (size_t i = 0; i < picArea.size(); ++i) {
        if (watched != picArea[i]) continue;
        const auto index = static_cast<int16_t>(i);
        const bool shift = (mouse->modifiers() & Qt::ShiftModifier) != 0;
        switch (type) {
        case QEvent::MouseButtonPress: picArea_MouseDown(index, ButtonOf(mouse->button()), x, y); break;
        case QEvent::MouseMove: picArea_MouseMove(index, shift, x, y); break;
        case QEvent::MouseButtonRelease: picArea_MouseUp(index, ButtonOf(mouse->button()), shift, x, y); break;
        // A double click on the frame is swallowed here and leaves the selection as it is.
        default: break;
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
