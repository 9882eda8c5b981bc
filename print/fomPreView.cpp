#include "fomPreView.h"

#include "Dib.h"
#include "FormCommon.h"
#include "LibraryBinding.h"
#include "PictureBox.h"
#include "PrnPreviewBox.h"
#include "SystemServices.h"
#include "WindowFrame.h"
#include "clsLogCtrl.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modIconRead.h"
#include "modPicIO.h"
#include "modPicLoad.h"
#include "modPrinterLib.h"
#include "modSettings.h"
#include "modStdLib.h"
#include "modSubClass.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int32_t kTwips = kvform::kTwipsPerPixel;
// The control bar: a fixed size.
constexpr int kCtrlWidth = 520, kCtrlHeight = 40;
// The smallest window keeps the whole bar and a strip of the page above it in view.
constexpr int kMinPageHeight = 120;
// Pictures that are no picture files (no picture information) are shown by their icon.
constexpr int32_t kButtonFace = static_cast<int32_t>(0x8000000Fu);


uint32_t ShiftBits(Qt::KeyboardModifiers m)
{
    uint32_t s = 0;
    if (m & Qt::ShiftModifier) s |= platform::vbShiftMask;
    if (m & Qt::ControlModifier) s |= platform::vbCtrlMask;
    if (m & Qt::AltModifier) s |= platform::vbAltMask;
    return s;
}

// The hourglass for the length of a scope.
struct Hourglass {
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

} // namespace

fomPreView::fomPreView(QWidget* owner) : QDialog(owner)
{
    setObjectName("fomPreView");
    setWindowTitle(QStringLiteral("印刷プレビュー"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    // Modal however it is shown (set before it shows; later it would not count): the pages come
    // from the print dialog's choices, which stay as they are while it is open.
    setWindowModality(Qt::ApplicationModal);
    setFont(kvform::GothicFont());
    setMinimumSize(kCtrlWidth, kCtrlHeight + kMinPageHeight);

    picPanel = new QWidget(this);
    picPanel->setObjectName("picPanel");
    picPanel->setAutoFillBackground(true);
    QPalette pal = picPanel->palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    picPanel->setPalette(pal);
    picPreView = new PrnPreviewBox(picPanel);
    picPreView->setObjectName("picPreView");
    picPreView->SetBackColor(0xFFFFFF);
    vscBar = new QScrollBar(Qt::Vertical, picPanel);
    vscBar->setObjectName("vscBar");
    picPanel->setGeometry(0, 0, kCtrlWidth, 300);
    vscBar->setGeometry(kCtrlWidth - vscBar->sizeHint().width(), 0, vscBar->sizeHint().width(), 300);
    picPreView->Move(0, 0, kCtrlWidth - vscBar->width(), 300);

    picCtrl = new QWidget(this);
    picCtrl->setObjectName("picCtrl");
    picCtrl->setGeometry(0, 300, kCtrlWidth, kCtrlHeight);
    chkQualty = new QCheckBox(QStringLiteral("高画質(&Q)"), picCtrl);
    chkQualty->setObjectName("chkQualty");
    chkQualty->setGeometry(8, 8, 110, 24);
    cmdBack = new QPushButton(QStringLiteral("＜"), picCtrl);
    cmdBack->setObjectName("cmdBack");
    cmdBack->setGeometry(124, 7, 36, 26);
    lblPage = new QLabel(QStringLiteral("1／1"), picCtrl);
    lblPage->setObjectName("lblPage");
    lblPage->setAlignment(Qt::AlignCenter);
    lblPage->setGeometry(162, 7, 80, 26);
    cmdNext = new QPushButton(QStringLiteral("＞"), picCtrl);
    cmdNext->setObjectName("cmdNext");
    cmdNext->setGeometry(244, 7, 36, 26);
    cmdPrintPage = new QPushButton(QStringLiteral("印刷(&P)"), picCtrl);
    cmdPrintPage->setObjectName("cmdPrintPage");
    cmdPrintPage->setGeometry(330, 7, 88, 26);
    cmdExit = new QPushButton(QStringLiteral("戻る"), picCtrl);
    cmdExit->setObjectName("cmdExit");
    cmdExit->setGeometry(424, 7, 88, 26);
    cmdExit->setDefault(true);
    for (QPushButton* b : {cmdBack, cmdNext, cmdPrintPage}) b->setAutoDefault(false);

    picTmp1 = new PictureBox(this);
    picTmp1->setObjectName("picTmp1");
    picTmp1->hide();
    picTmp = new PictureBox(this);
    picTmp->setObjectName("picTmp");
    picTmp->hide();

    // The window sees the keys before its controls.
    for (QWidget* w : {static_cast<QWidget*>(picPanel), static_cast<QWidget*>(picPreView), static_cast<QWidget*>(vscBar),
                       picCtrl, static_cast<QWidget*>(chkQualty), static_cast<QWidget*>(cmdBack),
                       static_cast<QWidget*>(cmdNext), static_cast<QWidget*>(cmdPrintPage),
                       static_cast<QWidget*>(cmdExit)})
        w->installEventFilter(this);

    connect(vscBar, &QScrollBar::valueChanged, this, [this](int v) { picPreView->move(0, -v); });
    connect(cmdBack, &QPushButton::clicked, this, [this] { cmdBack_Click(); });
    connect(cmdNext, &QPushButton::clicked, this, [this] { cmdNext_Click(); });
    connect(cmdPrintPage, &QPushButton::clicked, this, [this] { cmdPrintPage_Click(); });
    connect(chkQualty, &QCheckBox::clicked, this, [this] { chkQualty_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { close(); });
}

fomPreView::~fomPreView() = default;

// ---------------------------------------------------------------------- opening and placement

void fomPreView::Prepare(const std::string& fnm, int32_t rec, int32_t fit, int32_t Qualty, int32_t TempOfs,
                         int32_t pCopies, int16_t PaperSize, const std::vector<int32_t>& pFIDs, int32_t nFID)
{
    RunLog().Output(0, "PreView nm(" + fnm + ") f(" + std::to_string(fit) + ") q(" + std::to_string(Qualty) + ") t(" +
                           std::to_string(TempOfs) + ") s(" + std::to_string(PaperSize) + ") n(" +
                           std::to_string(nFID) + ")");
    CurrentPage = 0;
    const int32_t n = std::clamp<int32_t>(nFID, 0, static_cast<int32_t>(pFIDs.size()));
    FIDs.assign(pFIDs.begin(), pFIDs.begin() + n);
    FileCount = n;
    TemplatePath = fnm;
    Rotation = rec;
    Fit = fit;
    Quality = Qualty;
    StartSlot = TempOfs;
    Copies = pCopies;
    Paper = PaperSize;
    Info = PTempInfoRec{};
    int32_t result = -1;
    GetPTempInfo(result, Info, TemplatePath);
    PageCount = PrintPageCount(StartSlot, FileCount, Info.PhotoNumbers);
    {
        const QSignalBlocker block(chkQualty);
        chkQualty->setChecked(false);
    }
    Form_Load();
}

void fomPreView::PreView(const std::string& fnm, int32_t rec, int32_t fit, int32_t Qualty, int32_t TempOfs,
                         int32_t pCopies, int16_t PaperSize, const std::vector<int32_t>& pFIDs, int32_t nFID)
{
    Prepare(fnm, rec, fit, Qualty, TempOfs, pCopies, PaperSize, pFIDs, nFID);
    exec();
}

void fomPreView::Form_Load()
{
    Closing = false;
    WheelHooked = false;
    PageBuilt = false;
    const WinPlacement& p = Settings.PreViewWin;
    if (p.Width < 0) {
        const platform::ScreenFacts s = platform::Screen();
        setWindowState(Qt::WindowNoState);
        setGeometry(s.width / 6, s.height / 6, s.width * 2 / 3, s.height * 2 / 3);
    } else {
        // The stored placement, made to fit the screen's free area with its frame: at least the
        // smallest size, and the title bar and every edge on the screen (a screen may have shrunk,
        // a panel taken its edge, or the window been moved off it).
        setWindowState(Qt::WindowNoState);
        PlaceOnScreen(QRect(p.Left / kTwips, p.Top / kTwips, p.Width / kTwips, p.Height / kTwips));
        if (p.State == 2) setWindowState(Qt::WindowMaximized);
        else if (p.State == 1) setWindowState(Qt::WindowMinimized);
    }
}

void fomPreView::PlaceOnScreen(const QRect& client)
{
    const QMargins m = FrameMargins();
    const QRect frame = PlaceFrameInArea(client, m, FreeScreenArea(), minimumSize());
    resize(frame.width() - m.left() - m.right(), frame.height() - m.top() - m.bottom());
    // A window's position is its frame's.
    move(frame.topLeft());
}

void fomPreView::KeepFrameOnScreen()
{
    // The frame becomes known once the window is shown (and framed by the window manager): the
    // placement is made again with it, unless the window is maximised or minimised.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
    // Shown but not framed yet: a move now would place the window as if it had no frame, and the
    // window manager then frames it where it stood. It is placed once framed.
    if (isVisible() && frameGeometry() == geometry() && !FrameMargins().isNull()) return;
    const QRect frame = PlaceFrameInArea(geometry(), FrameMargins(), FreeScreenArea(), minimumSize());
    if (frame != frameGeometry()) PlaceOnScreen(geometry());
}

QMargins fomPreView::FrameMargins() const
{
    // Its own once framed; before, the frame the window manager gave the program's other windows.
    return platform::FrameMarginsOf(this);
}

QRect fomPreView::FreeScreenArea() const
{
    // The screen's size as the program sees it, less what the desktop's panels take of the screen
    // the window is on.
    const platform::ScreenFacts s = platform::Screen();
    QRect area(0, 0, s.width, s.height);
    if (const QScreen* q = screen()) {
        const QRect all = q->geometry(), free = q->availableGeometry();
        area.adjust(std::max(0, free.left() - all.left()), std::max(0, free.top() - all.top()),
                    -std::max(0, all.right() - free.right()), -std::max(0, all.bottom() - free.bottom()));
    }
    return area;
}

QRect PlaceFrameInArea(const QRect& client, const QMargins& frame, const QRect& area, const QSize& minimum)
{
    const int mw = frame.left() + frame.right(), mh = frame.top() + frame.bottom();
    // The frame at most the area, the client at least the smallest size.
    const int w = std::max(std::min(client.width() + mw, area.width()), minimum.width() + mw);
    const int h = std::max(std::min(client.height() + mh, area.height()), minimum.height() + mh);
    QRect f(client.left() - frame.left(), client.top() - frame.top(), w, h);
    if (f.right() > area.right()) f.moveRight(area.right());
    if (f.bottom() > area.bottom()) f.moveBottom(area.bottom());
    if (f.left() < area.left()) f.moveLeft(area.left());
    if (f.top() < area.top()) f.moveTop(area.top());
    return f;
}

void fomPreView::Form_Activate()
{
    if (WheelHooked) return;
    WheelHooked = true;
    KeepFrameOnScreen();
    HookWheelV(picPreView, vscBar);
    HookWheelV(vscBar, vscBar);
}

bool fomPreView::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Show:
        // Each opening shows its own job: when the restored placement is the last one, no
        // resize comes to build the page, so the page is built here.
        if (!Closing) KeepFrameOnScreen();
        // The window manager frames the shown window a moment later: placed again with its frame.
        if (!Closing) platform::PlaceAgainOnceFramed(this, [this] { KeepFrameOnScreen(); });
        if (!Closing && !PageBuilt) Form_Resize();
        if (!Closing) Form_Activate();
        break;
    case QEvent::WindowActivate:
        if (!Closing) Form_Activate();
        break;
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (Form_KeyDown(k->key(), ShiftBits(k->modifiers()))) return true;
        break;
    }
    default:
        break;
    }
    return QDialog::event(e);
}

bool fomPreView::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (Form_KeyDown(k->key(), ShiftBits(k->modifiers()))) return true;
    }
    return QDialog::eventFilter(watched, e);
}

void fomPreView::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    Form_Resize();
}

void fomPreView::done(int r)
{
    if (!Closing) Form_QueryUnload();
    QDialog::done(r);
}

void fomPreView::Form_QueryUnload()
{
    if (WheelHooked) {
        UnhookWheelV(picPreView);
        UnhookWheelV(vscBar);
        WheelHooked = false;
    }
    Closing = true;
    SavePreViewWinPos();
}

void fomPreView::SavePreViewWinPos()
{
    WinPlacement& p = Settings.PreViewWin;
    const Qt::WindowStates s = windowState();
    p.State = s.testFlag(Qt::WindowMinimized) ? 1 : s.testFlag(Qt::WindowMaximized) ? 2 : 0;
    QRect r = geometry();
    if (p.State != 0) {
        // The normal rectangle is stored, so the next opening restores it under the state.
        const QRect normal = normalGeometry();
        setWindowState(Qt::WindowNoState);
        r = normal.isValid() && !normal.isEmpty() ? normal : geometry();
    }
    p.Left = r.x() * kTwips;
    p.Top = r.y() * kTwips;
    p.Width = r.width() * kTwips;
    p.Height = r.height() * kTwips;
}

// ---------------------------------------------------------------------- layout and scrolling

void fomPreView::Form_Resize()
{
    const int W = width(), H = height();
    const int bar = vscBar->width();
    // At the smallest width, the bar's own width, the panel follows too: it may be wider from
    // before, and the scroll bar at its right edge would be outside the window.
    if (W >= picCtrl->width()) {
        picPanel->setGeometry(0, 0, W, picPanel->height());
        picPreView->Move(0, picPreView->Top(), picPanel->width() - bar, picPreView->Height());
        vscBar->setGeometry(picPanel->width() - bar, 0, bar, vscBar->height());
    }
    if (H > picCtrl->height()) {
        picPanel->setGeometry(0, 0, picPanel->width(), H - picCtrl->height());
        picCtrl->move(0, H - picCtrl->height());
        vscBar->setGeometry(vscBar->x(), vscBar->y(), bar, picPanel->height());
    }
    if (Closing) return;
    ReDrawPage();
    SetPreViewScroll();
}

void fomPreView::SetPreViewScroll()
{
    vscBar->setMinimum(0);
    const int overflow = picPreView->Height() - picPanel->height();
    if (overflow < 1) {
        vscBar->setEnabled(false);
        vscBar->setValue(0);
        picPreView->move(0, 0);
        return;
    }
    vscBar->setEnabled(true);
    if (vscBar->value() > overflow) vscBar->setValue(overflow);
    vscBar->setMaximum(overflow);
    vscBar->setSingleStep(std::max(1, picPanel->height() / 10));
    vscBar->setPageStep(std::max(1, picPanel->height()));
}

bool fomPreView::Form_KeyDown(int key, uint32_t shift)
{
    const bool withShift = (shift & platform::vbShiftMask) != 0;
    switch (key) {
    case Qt::Key_Left:
        if (CurrentPage <= 0) {
            platform::Beep();
        } else {
            CurrentPage = withShift ? 0 : CurrentPage - 1;
            ReDrawPage();
        }
        break;
    case Qt::Key_Right:
        if (CurrentPage + 1 >= PageCount) {
            platform::Beep();
        } else {
            CurrentPage = withShift ? PageCount - 1 : CurrentPage + 1;
            ReDrawPage();
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        if (!vscBar->isEnabled()) break;
        const bool large = key == Qt::Key_PageUp || key == Qt::Key_PageDown || withShift;
        const int step = large ? vscBar->pageStep() : vscBar->singleStep();
        const int v = vscBar->value();
        if (key == Qt::Key_Up || key == Qt::Key_PageUp) vscBar->setValue(step < v ? v - step : 0);
        else vscBar->setValue(v + step < vscBar->maximum() ? v + step : vscBar->maximum());
        break;
    }
    default:
        return false;
    }
    Refocus(picCtrl);
    return true;
}

void fomPreView::Refocus(QWidget* control)
{
    control->setEnabled(false);
    control->setEnabled(true);
    setFocus();
}

// ---------------------------------------------------------------------- pages

void fomPreView::ReDrawPage()
{
    Hourglass busy;
    picPreView->hide();
    MakePreViewPage(true, chkQualty->isChecked() ? kCap400 : kCap200);
    PageBuilt = true;
    picPreView->show();
    picPreView->repaint();
}

int32_t fomPreView::MakePreViewPage(bool mode, int32_t cap)
{
    lblPage->setText(QString::number(int64_t{CurrentPage} + 1) + QStringLiteral("／") + QString::number(PageCount));
    lblPage->repaint();
    cmdBack->setEnabled(CurrentPage >= 1);
    cmdNext->setEnabled(int64_t{CurrentPage} + 1 < PageCount);

    PrintJobRec job;
    job.TemplatePath = TemplatePath;
    job.DeviceName = Settings.Printer.DeviceName;
    job.Quality = Quality;
    job.PrintDate = FL_Now();
    job.FirstPage = CurrentPage + 1;
    job.TotalPages = PageCount;
    job.FileCount = FileCount;
    job.XOffset = Settings.Printer.XOfset;
    job.YOffset = Settings.Printer.YOfset;
    job.StartSlot = CurrentPage == 0 ? StartSlot : 1;
    job.Copies = Copies;
    job.PaperCode = Paper;
    job.WorkBox = picTmp1;
    // The page's job is named after the first picture on it.
    const int64_t first = std::max<int64_t>(0, int64_t{Info.PhotoNumbers} * CurrentPage - (int64_t{StartSlot} - 1));
    if (!mode) job.DocName = PrintDocName(Info.Name, TemplatePath, first < FileCount && first < static_cast<int64_t>(FIDs.size()) ? FIDs[static_cast<size_t>(first)] : -1);
    const int32_t started = mode ? PreViewJobStart(*picPreView, 0, job) : PrintJobStart(job);
    LastJob = job;
    // A printer job that found no printer because the service does not answer or lost the queue
    // is a page that did not reach the printer.
    if (started != 0) return !mode && PrnServiceAnswer().Fault != platform::PrintServiceFault::None ? -2 : -1;

    const int32_t perPage = Info.PhotoNumbers;
    int64_t at = int64_t{perPage} * CurrentPage - (int64_t{StartSlot} - 1);
    for (int32_t j = 0; j < perPage && at < FileCount; ++j, ++at) {
        if (at < 0) continue;
        PrintPhotoRec photo;
        photo.Rotation = Rotation;
        photo.Fit = Fit;
        photo.SizeCap = cap;
        std::string path;
        const int32_t FID = FIDs[static_cast<size_t>(at)];
        if (!ReadPrintPhotoFile(FID, photo, path)) continue;
        PicInfoRec pic;
        if (FL_GetPicInfo(pic, FID) < 1) {
            // Not a picture: its icon, 32 x 32.
            if (DrawFileIcon(path, *picTmp) == 0) {
                photo.Dib = PictureToDib24(picTmp->Image());
                photo.Width = photo.Height = 32;
            }
        } else {
            photo.Width = pic.PicWidth;
            photo.Height = pic.PicHeight;
            if (cap == kCap200) {
                FL_GetSumnail(FID, photo.Dib);
            } else {
                PicInfoRec loaded = pic;
                photo.Dib = LoadPicFile(path, loaded, kButtonFace);
            }
        }
        PrintPhoto(photo);
        if (photo.Dib) KAVREL(PicIO_DibFree)(photo.Dib);
    }
    return PrintJobEnd();
}

void fomPreView::cmdBack_Click()
{
    if (CurrentPage > 0) --CurrentPage;
    ReDrawPage();
    Refocus(picCtrl);
}

void fomPreView::cmdNext_Click()
{
    if (int64_t{CurrentPage} + 1 < PageCount) ++CurrentPage;
    ReDrawPage();
    Refocus(picCtrl);
}

void fomPreView::chkQualty_Click()
{
    if (chkQualty->isChecked()) ReDrawPage();
    Refocus(chkQualty);
}

void fomPreView::cmdPrintPage_Click()
{
    if (PageCount < 1) return;
    if (platform::MsgBox("表示中のページを印刷します。宜しいですか？", platform::vbYesNo) != platform::vbYes)
        return;
    // A stopped printer would hold the page: sent only when the user says so.
    if (!ConfirmPrintQueue(Settings.Printer.DeviceName)) {
        Refocus(picCtrl);
        return;
    }
    int32_t printed = 0;
    {
        Hourglass busy;
        printed = MakePreViewPage(false, kCapNone);
        PrinterSettingsRec& s = Settings.Printer;
        s.AutoRotation = static_cast<int16_t>(Rotation);
        s.FittMode = Fit;
        s.PTempFileName = TemplatePath;
        s.PrintQuality = static_cast<int16_t>(Quality);
        s.PaperSize = Paper;
    }
    // A page that did not reach the printer is told as the print dialog tells it.
    if (printed == -2) platform::MsgBox(PrintFailureText(), platform::vbOKOnly);
    Refocus(picCtrl);
}

fomPreView& PreViewWindow()
{
    static fomPreView* window = new fomPreView;
    return *window;
}
