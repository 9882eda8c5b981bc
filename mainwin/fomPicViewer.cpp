/*
 * Requests come in through a seam object that makes the window on first need, and OpenList or
 * ReView turns them into a list and a current index. ViewPicture then takes over the prefetched
 * picture or loads one, hands it to MoveDib, lays it out with Form_Resize and loads a neighbour
 * into PreDib. Dib and PreDib are owned by the window and released through FreeDib. DibKind
 * decides between the fitted drawing and the scrolled drawing. Two flags guard the order: BusyFlg
 * turns away a second request while a list is being opened, and PlaceFlg holds back scrolled
 * drawing until the bars have their final values.
 */
#include "fomPicViewer.h"

#include "Dib.h"
#include "DriveTable.h"
#include "FormCommon.h"
#include "LibraryBinding.h"
#include "MainWindowSeams.h"
#include "PictureBox.h"
#include "SystemColors.h"
#include "SystemServices.h"
#include "modForeWindow.h"
#include "modPicIO.h"
#include "modPicLoad.h"
#include "modSettings.h"
#include "modSubClass.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Stored placements are in twips and Qt geometry is in pixels, so Form_Load divides by this and
// SaveViewWinPos multiplies by it.
constexpr int32_t kTwips = kvform::kTwipsPerPixel;
// System colour indexes: button face, window background, window text.
constexpr int32_t kSysBtnFace = platform::SysColorValue(platform::kColorBtnFace);
constexpr int32_t kSysWindow = platform::SysColorValue(platform::kColorWindow);

// nearbyint rounds ties to even in the default rounding mode, so 5 gives 2 and 7 gives 4.
int32_t Half(int32_t v) { return static_cast<int32_t>(std::nearbyint(v / 2.0)); }

// The resolved colour carries red in its lowest byte, the reverse of QRgb: 0x0000FF is red here.
QColor ColorOf(int32_t color)
{
    const uint32_t c = platform::ResolveColor(color);
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// A picture the viewer can lay out: a bottom-up packed picture of known depth. Its width is not
// bound to 16 bits: the scroll bars span any width.
bool Usable(DibHandle dib)
{
    // A handle is the address of the packed picture, 0 meaning none. The header is copied out
    // before its fields are read, and a height of 0 or less is refused, because DrawScrolledPart
    // counts its rows from the bottom.
    if (!dib) return false;
    BitmapInfoHeader h;
    std::memcpy(&h, reinterpret_cast<const void*>(dib), sizeof h);
    const int b = h.biBitCount;
    return h.biSize == 40 && h.biWidth > 0 && h.biHeight > 0 && (b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32);
}

// One direction of the natural-size layout: a picture that fits the visible length is centred
// and its bar goes off at 0; a longer one is shown from the bar's value, the bar spanning the
// overhang (a value beyond it lowered) and paging by the visible length.
void PlaceAxis(QScrollBar* bar, int32_t visible, int32_t picture, int32_t& pos, int32_t& len)
{
    // With 800 visible and a picture of 500, pos becomes 150 and len 500. With a picture of 2000
    // the bar runs from 0 to 1200 and len is 800, so value plus len never passes the picture's
    // end.
    if (visible >= picture) {
        pos = Half(visible - picture);
        len = picture;
        bar->setEnabled(false);
        if (bar->value() > 0) bar->setValue(0);
        bar->setMaximum(0);
        return;
    }
    pos = 0;
    len = visible;
    const int32_t over = picture - visible;
    // A bar left at 1200 is pulled back to 900 when the window grows and the overhang shrinks to
    // 900. The change emits valueChanged, so DrawScrolledPart may run before the surface has its
    // new size; its bounds check covers that.
    if (bar->value() > over) bar->setValue(over);
    bar->setMaximum(over);
    bar->setPageStep(visible);
    if (!bar->isEnabled()) bar->setEnabled(true);
}

// The handle is taken by reference and zeroed, so freeing the same member twice does nothing the
// second time.
void FreeDib(DibHandle& dib)
{
    if (dib) KAVREL(PicIO_DibFree)(dib);
    dib = 0;
}

fomPicViewer* g_window = nullptr;
// True while the installed viewer is the one from here. RemovePicViewerWindow tests it so that it
// does not withdraw a viewer somebody else installed.
bool g_installed = false;

// Forwards the program's calls to the window. View and ViewList make the window when there is
// none; the other calls do nothing, or answer false, until it exists.
class PicViewerWindowSeam : public IPicViewer {
public:
    void View(const std::string& path) override { Window().View(path); }
    void ViewList(const std::vector<std::string>& files, int32_t n) override
    {
        // An empty list is turned away here, before Window() would make a window for it.
        if (n >= 1) Window().ViewList(files, n);
    }
    bool Visible() const override { return g_window && g_window->Visible(); }
    void SetFocus() override
    {
        if (g_window) g_window->SetFocus();
    }
    void ReView(const std::string& path) override
    {
        if (g_window) g_window->ReView(path);
    }
    void Unload() override
    {
        if (g_window) g_window->Unload();
    }

private:
    static fomPicViewer& Window()
    {
        if (!g_window) g_window = new fomPicViewer();
        return *g_window;
    }
};

PicViewerWindowSeam g_seam;

PropatyOpener g_propaty;

} // namespace

void InstallPicViewerWindow()
{
    if (PicViewerInstalled()) return;
    SetPicViewer(&g_seam);
    g_installed = true;
}

void RemovePicViewerWindow()
{
    if (!g_installed) return;
    g_installed = false;
    // The seam is withdrawn before the window is deleted, so no call through it can reach a window
    // that is going away.
    SetPicViewer(nullptr);
    delete g_window;
    g_window = nullptr;
}

fomPicViewer* PicViewerWindow() { return g_window; }

// Hands back the previous opener, so a caller can put it back later. An empty opener returns
// OpenViewerPropaty to recording.
PropatyOpener SetViewerPropatyOpener(PropatyOpener open)
{
    PropatyOpener old = std::move(g_propaty);
    g_propaty = std::move(open);
    return old;
}

std::vector<int32_t>& ViewerPropatyCalls()
{
    static std::vector<int32_t> calls;
    return calls;
}

void OpenViewerPropaty(int32_t FID)
{
    if (g_propaty)
        g_propaty(FID);
    else
        ViewerPropatyCalls().push_back(FID);
}

// ====================================================================== the window

fomPicViewer::fomPicViewer(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("fomPicViewer");
    setWindowTitle(QString::fromUtf8("ビュアー"));
    setFont(kvform::GothicFont());
    setFocusPolicy(Qt::StrongFocus);

    picPanel = new QWidget(this);
    picPanel->setObjectName("picPanel");
    picPanel->setAutoFillBackground(true);
    picPic = new PictureBox(picPanel);
    picPic->setObjectName("picPic");
    // The surface stays hidden until ViewPicture has laid out a picture.
    picPic->hide();
    vscPic = new QScrollBar(Qt::Vertical, picPanel);
    vscPic->setObjectName("vscPic");
    hscPic = new QScrollBar(Qt::Horizontal, picPanel);
    hscPic->setObjectName("hscPic");
    for (QScrollBar* bar : {vscPic, hscPic}) {
        bar->setRange(0, 0);
        bar->setSingleStep(16);
        bar->setFocusPolicy(Qt::NoFocus);
        bar->hide();
    }
    // The vertical bar's width and the horizontal bar's height are set once here, and Form_Resize
    // reads them back as the bar thicknesses. The 100 is a starting length that the layout
    // replaces.
    vscPic->resize(vscPic->sizeHint().width(), 100);
    hscPic->resize(100, hscPic->sizeHint().height());
    picConer = new QWidget(picPanel);
    picConer->setObjectName("picConer");
    picConer->setAutoFillBackground(true);
    picConer->setBackgroundRole(QPalette::Button);
    picConer->hide();

    timView = new QTimer(this);
    timView->setSingleShot(true);
    connect(timView, &QTimer::timeout, this, [this] { timView_Timer(); });
    // Every change of a bar's value redraws the visible part, whether it came from a key, a drag
    // or the layout itself.
    connect(hscPic, &QScrollBar::valueChanged, this, [this] { DrawScrolledPart(); });
    connect(vscPic, &QScrollBar::valueChanged, this, [this] { DrawScrolledPart(); });

    mnuPopup = new QMenu(this);
    mnuPopup->setObjectName("mnuPopup");
    auto item = [this](const char* caption, const char* name, void (fomPicViewer::*handler)()) {
        QAction* a = mnuPopup->addAction(QString::fromUtf8(caption));
        a->setObjectName(name);
        // triggered is emitted when an item is chosen, not when setChecked is called. SetViewMenu
        // can therefore set the ticks without starting a redisplay.
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    mnuViewMode = item("ウィンドウに合わせて拡大／縮小する(&Z)", "mnuViewMode", &fomPicViewer::ViewModeTicked);
    mnuViewMode->setCheckable(true);
    mnuResizeMode = item("    高画質で拡大／縮小する(&L)", "mnuResizeMode", &fomPicViewer::ResizeModeTicked);
    mnuResizeMode->setCheckable(true);
    mnuPopup->addSeparator();
    mnuFileDelete = item("削除(&D)", "mnuFileDelete", &fomPicViewer::mnuFileDelete_Click);
    mnuPopup->addSeparator();
    mnuEditCopy = item("画像をクリップボードにコピー(&C)", "mnuEditCopy", &fomPicViewer::mnuEditCopy_Click);
    // Shown beside the item; the key itself is the window's (Ctrl+C alone).
    mnuEditCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuEditCopy->setShortcutContext(Qt::WidgetShortcut);
    mnuEditVCopy = item("表示状態をクリップボードにコピー(&O)", "mnuEditVCopy", &fomPicViewer::mnuEditVCopy_Click);
    mnuPopup->addSeparator();
    mnuPropaty = item("プロパティ(&R)", "mnuPropaty", &fomPicViewer::mnuPropaty_Click);

    // The window hears every key whichever part has the focus, and the presses on the surface
    // and the panel.
    for (QWidget* w : {static_cast<QWidget*>(picPanel), static_cast<QWidget*>(picPic), static_cast<QWidget*>(vscPic),
                       static_cast<QWidget*>(hscPic), picConer})
        w->installEventFilter(this);
}

fomPicViewer::~fomPicViewer()
{
    // The hooks come off while the surface and the bars still exist; QWidget's own destructor
    // deletes the children after this body.
    if (hooked_) {
        UnhookWheelV(picPic);
        UnhookWheelV(vscPic);
        UnhookWheelH(hscPic);
    }
    ClearPicture();
}

// ---------------------------------------------------------------------- opening

void fomPicViewer::SetViewMenu()
{
    // A stored mode the viewer does not know is the default.
    const int32_t m = Settings.ViewMode;
    // 1 is fitted and 3 is fitted plus smooth, so the smooth item is ticked only together with the
    // fit item. A stored 2, smooth without fit, becomes 0.
    ViewMode = m == 1 || m == 3 ? m : 0;
    mnuViewMode->setChecked(ViewMode > 0);
    mnuResizeMode->setChecked(ViewMode == 3);
}

// Needs 1 <= n <= fnm.size(), since it copies the first n names without a check; View passes 1 and
// ViewList clamps.
void fomPicViewer::OpenList(const std::vector<std::string>& fnm, int32_t n)
{
    SetViewMenu();
    PlaceFlg = false;
    BusyFlg = true;
    // Emptying the prefetched name makes ViewPicture read the file anew, even if the same path was
    // loaded ahead earlier, perhaps in another view mode.
    PreName.clear();
    FileNames.assign(fnm.begin(), fnm.begin() + n);
    FileCount = n;
    FileIndex = 0;
    PrevIndex = 0;
    // A window that is already visible and topmost skips the showing and raising. Otherwise the
    // geometry is set before show, and the background before ViewPicture, because ReadPictureFile
    // passes that colour to the loader.
    if (!isVisible() || !Settings.ViewTopMost) {
        if (!loaded_) Form_Load();
        show();
        WindowToFront(this);
        if (Settings.ViewTopMost) SetTopMost(this);
        SetBackColor();
    }
    ViewPicture(0, -1);
    BusyFlg = false;
    update();
}

void fomPicViewer::View(const std::string& fnm)
{
    if (BusyFlg) return;
    OpenList({fnm}, 1);
}

void fomPicViewer::ViewList(const std::vector<std::string>& fnm, int32_t n)
{
    if (n < 1 || BusyFlg) return;
    // n may be larger than the list; it is cut to the real size before OpenList copies that many
    // names.
    n = std::min<int32_t>(n, static_cast<int32_t>(fnm.size()));
    if (n < 1) return;
    OpenList(fnm, n);
}

// Replaces the list by one file without showing or raising the window, and does nothing while the
// viewer is hidden.
void fomPicViewer::ReView(const std::string& fnm)
{
    if (!isVisible() || BusyFlg) return;
    SetViewMenu();
    PlaceFlg = false;
    BusyFlg = true;
    PreName.clear();
    FileNames = {fnm};
    FileCount = 1;
    FileIndex = 0;
    PrevIndex = 0;
    // The timer is single-shot and start() restarts it, so several calls within 400 ms end in one
    // load, of the last file named.
    timView->start(400);
    BusyFlg = false;
    update();
}

void fomPicViewer::timView_Timer()
{
    timView->stop();
    // The viewer may have been dismissed during the delay; that sets FileCount to 0, and nothing
    // is loaded.
    if (FileCount > 0) ViewPicture(FileIndex, -1);
}

void fomPicViewer::SetFocus()
{
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------- display

void fomPicViewer::SetViewCaption()
{
    std::string c = "ビュアー";
    // The position is counted from 1 and left out for a single file: index 2 of 5 is shown as 3／5.
    if (FileCount > 1) c += "（" + std::to_string(FileIndex + 1) + "／" + std::to_string(FileCount) + "）";
    c += "  ";
    if (FileIndex >= 0 && FileIndex < static_cast<int32_t>(FileNames.size()))
        c += platform::PathForPeople(FileNames[static_cast<size_t>(FileIndex)]);
    setWindowTitle(QString::fromStdString(c));
}

void fomPicViewer::SetBackColor()
{
    int32_t color = kSysBtnFace;
    switch (Settings.ViewBackColor) {
    case 1: color = kSysWindow; break;
    case 2: color = 0xFFFFFF; break;
    case 3: color = 0; break;
    default: break; // 0, and any value the viewer does not know
    }
    // The surface keeps the colour last applied, so an unchanged setting costs no repaint. The
    // panel gets the same colour because it shows around a picture smaller than the window.
    if (color == picPic->BackColor()) return;
    picPic->SetBackColor(color);
    QPalette pal = picPanel->palette();
    pal.setColor(QPalette::Window, ColorOf(color));
    picPanel->setPalette(pal);
    update();
}

DibHandle fomPicViewer::ReadPictureFile(const std::string& name)
{
    PicInfoRec scratch{};
    return LoadPicFile(name, scratch, static_cast<int32_t>(platform::ResolveColor(picPic->BackColor())));
}

// The caller owns the returned picture, which is 0 only if even the error picture could not be
// made.
DibHandle fomPicViewer::LoadViewData(const std::string& name, int32_t& kind)
{
    ++LoadCount;
    kind = ViewMode;
    DibHandle dib = ReadPictureFile(name);
    if (!Usable(dib)) {
        FreeDib(dib);
        // Text and error pictures are shown at natural size whatever the view mode is, so the kind
        // is set back to 0.
        kind = 0;
        dib = MakeTextPicture(name);
        if (!dib) dib = MakeErrorPicture(name);
    }
    return dib;
}

// Takes ownership of dib and makes it the current picture.
void fomPicViewer::MoveDib(DibHandle dib, int32_t kind)
{
    FreeDib(Dib);
    Dib = dib;
    DibKind = kind;
    // Not freed here: dib may be the prefetched handle itself, now owned by Dib, and in the other
    // case ViewPicture has freed PreDib already.
    PreDib = 0;
    // The converted copy belongs to the previous picture; if it stayed, DrawScrolledPart would go
    // on cutting parts out of the old image.
    delete converted_;
    converted_ = nullptr;
    DibWidth = DibHeight = DibBits = 0;
    // Even the error picture may fail: the surface then stays empty.
    if (Usable(Dib))
        GetDibInfo(Dib, DibWidth, DibHeight, DibBits);
    else
        FreeDib(Dib);
}

void fomPicViewer::ClearPicture()
{
    FreeDib(Dib);
    FreeDib(PreDib);
    delete converted_;
    converted_ = nullptr;
    DibWidth = DibHeight = DibBits = 0;
    picPic->SetPicture(QImage());
}

void fomPicViewer::ViewPicture(int32_t index, int32_t hint)
{
    if (index < 0 || index >= FileCount || index >= static_cast<int32_t>(FileNames.size())) return;
    setCursor(Qt::WaitCursor);
    SetViewCaption();
    const std::string& name = FileNames[static_cast<size_t>(index)];
    int32_t kind = 0;
    DibHandle dib = 0;
    // The handle is tested as well as the name, because ClearPicture and MoveDib leave PreName set
    // after PreDib has become 0.
    if (name != PreName || !PreDib) {
        FreeDib(PreDib);
        dib = LoadViewData(name, kind);
    } else {
        dib = PreDib;
        kind = PreKind;
    }
    MoveDib(dib, kind);
    picPic->hide();
    picPic->SetPicture(QImage());
    if (DibKind != 0) {
        vscPic->hide();
        hscPic->hide();
        picConer->hide();
        Form_Resize();
        picPic->show();
    } else {
        // From here to the second Form_Resize DrawScrolledPart returns at once, so moving the bars
        // to 0 and then to the anchor draws no intermediate views.
        PlaceFlg = true;
        hscPic->setValue(0);
        vscPic->setValue(0);
        hscPic->show();
        vscPic->show();
        picConer->show();
        // Both bars start disabled and PlaceAxis enables those with an overhang. isEnabled then
        // tells below which directions can be moved to the anchor.
        hscPic->setEnabled(false);
        vscPic->setEnabled(false);
        Form_Resize();
        const int32_t a = Settings.ViewerAnchor;
        if (a >= 0 && a <= 8) {
            // The anchor counts a 3 by 3 grid by rows. 5 gives column 2 and row 1: the right edge,
            // halfway down, which is 600 on a bar with maximum 1200. A value outside 0 to 8 leaves
            // the top left corner.
            const int32_t col = a % 3, row = a / 3;
            if (hscPic->isEnabled()) hscPic->setValue(col == 0 ? 0 : col == 1 ? Half(hscPic->maximum()) : hscPic->maximum());
            if (vscPic->isEnabled()) vscPic->setValue(row == 0 ? 0 : row == 1 ? Half(vscPic->maximum()) : vscPic->maximum());
        }
        PlaceFlg = false;
        // The bars now have their final values, so this pass draws the visible part.
        Form_Resize();
        picPic->show();
    }
    unsetCursor();
    // Paints the new picture before the neighbour is loaded, which can take as long as the load
    // just done.
    repaint();
    if (FileCount <= 1) return;

    // Without a hint the direction comes from PrevIndex. In a list of 5, going from 3 to 2 loads 1
    // ahead, and going from 1 to 2 loads 3. The last entry loads the one before it, and entry 0
    // loads entry 1.
    int32_t pre;
    if (hint >= 0)
        pre = hint;
    else if (FileIndex != 0 && (FileIndex == FileCount - 1 || FileIndex < PrevIndex))
        pre = FileIndex - 1;
    else
        pre = FileIndex + 1;
    if (pre < 0 || pre >= FileCount) return;
    setCursor(Qt::BusyCursor);
    const std::string& preName = FileNames[static_cast<size_t>(pre)];
    FreeDib(PreDib);
    PreDib = LoadViewData(preName, PreKind);
    PreName = preName;
    unsetCursor();
}

// ---------------------------------------------------------------------- layout and drawing

void fomPicViewer::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Form_Resize();
}

void fomPicViewer::Form_Resize()
{
    picPanel->setGeometry(0, 0, width(), height());
    const int32_t W = picPanel->width(), H = picPanel->height();
    if (DibKind != 0) {
        if (Dib && W > 0 && H > 0 && DibWidth > 0 && DibHeight > 0) {
            // The picture's proportions against the panel's decide which side fills the window. A
            // 1600 x 900 picture in 800 x 600 gets width 800 and height 450, and is placed 75 from
            // the top.
            const float panelRatio = static_cast<float>(W) / static_cast<float>(H);
            const float picRatio = static_cast<float>(DibWidth) / static_cast<float>(DibHeight);
            double sw, sh;
            if (picRatio > panelRatio) {
                sw = W;
                sh = static_cast<double>(W) * DibHeight / DibWidth;
            } else {
                sh = H;
                sw = static_cast<double>(H) * DibWidth / DibHeight;
            }
            const auto px = [](double v) { return static_cast<int32_t>(std::nearbyint(v)); };
            // A very flat picture could round to nothing: 10000 x 1 in a width of 800 gives a
            // height of 0.08, which is raised to 1.
            const int32_t w = std::max(1, px(sw)), h = std::max(1, px(sh));
            picPic->SetPicture(QImage());
            picPic->Move(px((W - sw) / 2), px((H - sh) / 2), w, h);
            DrawFitPicture();
        }
    } else {
        int32_t left = picPic->Left(), top = picPic->Top(), pw = picPic->Width(), ph = picPic->Height();
        const int32_t vw = vscPic->width(), hh = hscPic->height();
        // Each direction is laid out only when the panel is longer than the bar is thick, so no
        // part gets a negative size. This block sets the horizontal measures and the next one the
        // vertical.
        if (W > vw) {
            vscPic->setGeometry(W - vw, vscPic->y(), vw, vscPic->height());
            hscPic->setGeometry(0, hscPic->y(), W - vw, hh);
            if (Dib) PlaceAxis(hscPic, W - vw, DibWidth, left, pw);
        }
        if (H > hh) {
            vscPic->setGeometry(vscPic->x(), 0, vw, H - hh);
            hscPic->setGeometry(hscPic->x(), H - hh, hscPic->width(), hh);
            if (Dib) PlaceAxis(vscPic, H - hh, DibHeight, top, ph);
        }
        if (Dib) picPic->Move(left, top, pw, ph);
        DrawScrolledPart();
        picConer->setGeometry(W - vw, H - hh, vw, hh);
    }
    SaveViewWinPos();
}

void fomPicViewer::DrawFitPicture()
{
    if (!Dib) return;
    DrawDibStretch(*picPic, Dib, DibKind == 1 ? 0 : 1);
}

void fomPicViewer::DrawScrolledPart()
{
    // The bars also signal during layout, in fitted mode and while the window is hidden; none of
    // these may replace what is on the surface.
    if (!isVisible() || !Dib || PlaceFlg || DibKind != 0) return;
    const int64_t X = hscPic->value(), Y = vscPic->value();
    const int32_t w = std::min<int32_t>(picPic->Width(), DibWidth), h = std::min<int32_t>(picPic->Height(), DibHeight);
    // Bar values and surface size can disagree for a moment in the middle of a layout. Such a
    // state is skipped, since reading on would leave the pixel rows.
    if (w <= 0 || h <= 0 || X < 0 || Y < 0 || X + w > DibWidth || Y + h > DibHeight) return;
    QImage part;
    if (DibBits == 24) {
        // Only the visible part, straight from the rows (stored bottom-up).
        part = QImage(w, h, QImage::Format_RGB32);
        // Rows are padded to 4 bytes: a width of 5 needs 15 bytes and takes 16.
        const int64_t stride = (int64_t{DibWidth} * 24 + 31) / 32 * 4;
        const auto* bits = reinterpret_cast<const uint8_t*>(Dib) + DibBitsOffset(Dib);
        for (int32_t j = 0; j < h; ++j) {
            // The last stored row is the top one. With a height of 100 and Y at 10, the first line
            // drawn is stored row 89. The bytes of a pixel are blue, green, red.
            const uint8_t* s = bits + (int64_t{DibHeight} - 1 - (Y + j)) * stride + 3 * X;
            auto* d = reinterpret_cast<QRgb*>(part.scanLine(j));
            for (int32_t i = 0; i < w; ++i, s += 3) d[i] = qRgb(s[2], s[1], s[0]);
        }
    } else {
        // Other depths are converted whole on the first draw and kept, so later scrolling only
        // copies a rectangle.
        if (!converted_) converted_ = new QImage(DibToPicture(Dib));
        if (converted_->isNull()) return;
        part = converted_->copy(static_cast<int>(X), static_cast<int>(Y), w, h);
    }
    picPic->SetPicture(part);
}

// ---------------------------------------------------------------------- placement and life

void fomPicViewer::Form_Load()
{
    loaded_ = true;
    const WinPlacement& p = Settings.ViewWin;
    // A negative width means there is no placement to restore. The window then takes two thirds of
    // the screen, centred: on 1920 x 1080 it is 1280 x 720 at 320, 180.
    if (p.Width < 0) {
        const platform::ScreenFacts s = platform::Screen();
        setGeometry(s.width / 6, s.height / 6, s.width * 2 / 3, s.height * 2 / 3);
    } else {
        setGeometry(p.Left / kTwips, p.Top / kTwips, std::max(1, p.Width / kTwips), std::max(1, p.Height / kTwips));
        if (p.State == 2) setWindowState(Qt::WindowMaximized);
        else if (p.State == 1) setWindowState(Qt::WindowMinimized);
    }
}

void fomPicViewer::SaveViewWinPos()
{
    // Before Form_Load has applied the stored placement, a resize or move must not overwrite it
    // with the window's initial geometry.
    if (!loaded_) return;
    WinPlacement& p = Settings.ViewWin;
    const Qt::WindowStates s = windowState();
    p.State = s.testFlag(Qt::WindowMinimized) ? 1 : s.testFlag(Qt::WindowMaximized) ? 2 : 0;
    // A minimized or maximized window records its state and keeps the stored rectangle, which
    // stays that of the normal window.
    if (p.State != 0) return;
    const QRect r = geometry();
    p.Left = r.x() * kTwips;
    p.Top = r.y() * kTwips;
    p.Width = r.width() * kTwips;
    p.Height = r.height() * kTwips;
}

void fomPicViewer::Form_Activate()
{
    // Done at each activation, so a changed setting takes effect the next time the window is
    // activated.
    if (Settings.ViewTopMost)
        SetTopMost(this);
    else
        ResetTopMost(this);
    // Activation comes many times, and hooked_ keeps the hooks to one set until Form_QueryUnload
    // removes them.
    if (!hooked_) {
        hooked_ = true;
        HookWheelV(picPic, vscPic);
        HookWheelV(vscPic, vscPic);
        HookWheelH(hscPic, hscPic);
    }
}

void fomPicViewer::Form_QueryUnload()
{
    if (hooked_) {
        UnhookWheelV(picPic);
        UnhookWheelV(vscPic);
        UnhookWheelH(hscPic);
        hooked_ = false;
    }
    // An empty list turns away the movement commands, and a timer shot still pending.
    FileCount = 0;
    // Must come before loaded_ is cleared, or the last placement would not be saved. With loaded_
    // false, the next opening runs Form_Load again and restores it.
    SaveViewWinPos();
    ClearPicture();
    timView->stop();
    loaded_ = false;
}

void fomPicViewer::closeEvent(QCloseEvent* e)
{
    Form_QueryUnload();
    e->accept();
}

bool fomPicViewer::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::WindowActivate:
        Form_Activate();
        break;
    // Keys that reach the window itself take the same path as those the filter catches on its
    // parts, so they act alike wherever the focus is.
    case QEvent::KeyPress:
        // Every key is the viewer's own; Tab and Backtab are no focus moves either.
        return eventFilter(this, e);
    case QEvent::Move:
        SaveViewWinPos();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

