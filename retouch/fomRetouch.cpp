#include "fomRetouch.h"

#include "Dib.h"
#include "DesktopShell.h"
#include "DriveTable.h"
#include "HostServices.h"
#include "LibraryBinding.h"
#include "PictureBox.h"
#include "QtTranslations.h"
#include "SystemServices.h"
#include "WindowFrame.h"
#include "WindowMap.h"
#include "clsSpiCtrl.h"
#include "fomVersion.h"
#include "fomRetouchParts.h"
#include "modHelpCtrl.h"
#include "modRetouchPicIO.h"
#include "modRetouchSettings.h"
#include "modStdLib.h"
#include "modStrings.h"
#include "modTwain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>

#include <cctype>
#include <cstring>
#include <utility>

namespace {

constexpr const char* kStartErrorTitle = "Kavrel Retouch 起動エラー";
constexpr int32_t kTwipsPerPixel = 15;
// The window's size at its first start, centred on the screen.
constexpr int kDesignWidth = 640;
constexpr int kDesignHeight = 480;

// Where the last four characters (code points) of a name start.
size_t Last4Start(const std::string& name)
{
    size_t start = name.size();
    for (int count = 0; start > 0 && count < 4;) {
        --start;
        if ((static_cast<unsigned char>(name[start]) & 0xC0) != 0x80) ++count;
    }
    return start;
}

// The last four characters of a name, ASCII letters lower-cased.
std::string Ext4(const std::string& name) { return LCaseAscii(std::string_view(name).substr(Last4Start(name))); }

// The command line's text as a path of the programs: a drive path stays; a host path, or one
// relative to the folder the program was started in, is mapped through the drive table.
std::string CommandLinePath(const std::string& text)
{
    const bool drivePath = text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
                           (text[2] == '\\' || text[2] == '/');
    if (drivePath) return text;
    const std::string host = text[0] == '/' ? text : platform::CurrentFolder() + "/" + text;
    const std::string win = platform::WinPath(host);
    return win.empty() ? text : win;
}

} // namespace

std::string JoinCommandLine(int argc, char** argv)
{
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

int RetouchMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kRetouchTitle));
    platform::InstallQtTranslations();
    fomRetouch window;
    if (!window.Form_Load(JoinCommandLine(argc, argv))) return 1;
    window.show();
    return app.exec();
}

fomRetouch::fomRetouch(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QString::fromUtf8(kRetouchWindowTitle));
    picTmp_ = std::make_unique<PictureBox>();
    picTmp_->hide();
    // The editor draws no file icons, but the picture routines it shares with the image
    // manager reach the blank page through the same main-window seam.
    picWhiteFileIcon_ = std::make_unique<PictureBox>();
    picWhiteFileIcon_->hide();
    picWhiteFileIcon_->SetAutoSize(true);
    picWhiteFileIcon_->SetPicture(WhiteFileIconPicture());
    BuildMenus();
    BuildView();
    BuildToolbar();
    BuildScanner();
    resize(kDesignWidth, kDesignHeight);
    SetMainWindow(this);
    LoadWait.shown = [this](bool waiting) { ShowLoadWait(waiting); };
    LoadWait.passes = [this](QObject* receiver, QEvent* input) { return PassesDuringLoad(receiver, input); };
}

fomRetouch::~fomRetouch()
{
    FreePictures();
    if (&MainWindow() == this) SetMainWindow(nullptr);
    if (spiCtrl_ && SpiCtrl() == spiCtrl_.get()) SetSpiCtrl(nullptr);
}

PictureBox& fomRetouch::picTmp() { return *picTmp_; }
PictureBox& fomRetouch::picWhiteFileIcon() { return *picWhiteFileIcon_; }

// ---------------------------------------------------------------- start-up and close

int32_t fomRetouch::CheckKavrelDll()
{
    return CheckKavrelLibrary(platform::KavrelClient::Editor, kStartErrorTitle, "retouch");
}

bool fomRetouch::Form_Load(const std::string& commandLine)
{
    ScrollLock = false;
    DragFlg = false;
    if (CheckKavrelDll() == -1) return false;

    spiCtrl_ = std::make_unique<clsSpiCtrl>();
    SetSpiCtrl(spiCtrl_.get());

    FreePictures();
    for (QScrollBar* bar : {hscBar, vscBar}) {
        bar->setMinimum(0);
        bar->setValue(0);
    }

    const std::string folder = platform::WinPath(platform::DataHome());
    // The help that ships with the program goes into the program folder where it is missing.
    if (!folder.empty()) InstallDefaultHelp(folder);
    const std::string help = (folder.empty() ? std::string() : AddBackSlash(folder)) + "Retouch.HLP";
    AppHelpFile = !folder.empty() && IsFileExist(help) ? help : "Retouch.HLP";

    LoadSettings();
    BuildHistoryMenu();
    PlaceWindow();
    // Without the scanner library the two scanner items are off; the toolbar's scan button
    // stays, and the scan then reports that it could not start. The library is only looked at
    // here (loaded with its entry points found, and unloaded again, nothing of it run): the
    // scanner helper loads it for each listing or scan, in a process of its own.
    const bool scanner = twain::ScannerLibraryThere();
    mnuFileReadScanner->setEnabled(scanner);
    mnuFileSelectScanner->setEnabled(scanner);
    loaded_ = true;

    // One path, the whole command line: surrounding quotes and blanks removed, never split.
    std::string text = commandLine;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    text = TrimChars(text, " ");
    if (!text.empty()) OpenPicFile(CommandLinePath(text));

    EditFlg = false;
    ResetView();
    return true;
}

void fomRetouch::PlaceWindow()
{
    const RetouchPlacement& p = MainWinPlacement;
    // The frame's size is known only once the desktop has framed the shown window: the window
    // fits itself again then.
    frameFitPending_ = true;
    // A placement never stored, or one no window can have, centres the design size in the
    // screen's available area.
    if (p.Width < kTwipsPerPixel || p.Height < kTwipsPerPixel) {
        resize(kDesignWidth, kDesignHeight);
        const platform::ScreenFacts screen = platform::Screen();
        const platform::ScreenArea area = platform::AvailableScreenArea(screen.width / 2, screen.height / 2);
        const QSize frame = size().grownBy(platform::FrameMarginsOf(this));
        move(area.left + (area.width - frame.width()) / 2, area.top + (area.height - frame.height()) / 2);
        FitFrameToScreen();
        return;
    }
    setGeometry(p.Left / kTwipsPerPixel, p.Top / kTwipsPerPixel, p.Width / kTwipsPerPixel, p.Height / kTwipsPerPixel);
    FitFrameToScreen();
    if (p.State == 1) setWindowState(Qt::WindowMinimized);
    else if (p.State == 2) setWindowState(Qt::WindowMaximized);
}

// The whole window, its frame too, inside the available area of the screen it is on (the status
// line at its bottom must not fall below the screen's edge or behind a panel): a window larger
// than the area becomes as large as the area, then the frame moves inside it. A maximised or
// minimised window is the desktop's to place.
void fomRetouch::FitFrameToScreen()
{
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
    // The frame is the window's own once framed; before, the one the desktop gave the program's
    // other windows. A window shown but not framed yet is left alone: moved now, it would be
    // placed as if it had no frame, and the window manager would frame it where it stood. It
    // fits itself once framed.
    const QMargins m = platform::FrameMarginsOf(this);
    if (isVisible() && frameGeometry() == geometry() && !m.isNull()) return;
    const QRect client = geometry();
    const QRect frame = client.marginsAdded(m);
    const platform::ScreenArea area = platform::AvailableScreenArea(frame.center().x(), frame.center().y());
    if (area.width <= 0 || area.height <= 0) return;
    const int frameW = m.left() + m.right();
    const int frameH = m.top() + m.bottom();
    const int w = std::max(1, std::min(client.width(), area.width - frameW));
    const int h = std::max(1, std::min(client.height(), area.height - frameH));
    const int x = std::max(area.left, std::min(frame.x(), area.left + area.width - (w + frameW)));
    const int y = std::max(area.top, std::min(frame.y(), area.top + area.height - (h + frameH)));
    if (w != client.width() || h != client.height()) resize(w, h);
    if (QPoint(x, y) != frame.topLeft()) move(x, y);
}

void fomRetouch::FitFrameOnceFramed()
{
    if (!frameFitPending_ || !isVisible()) return;
    frameFitPending_ = false;
    // The window manager frames the shown window a moment later, and does not always tell the
    // window of it by a move or a resize.
    platform::PlaceAgainOnceFramed(this, [this] { FitFrameToScreen(); });
}

bool fomRetouch::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // The program's own show (the start's, at once with the wait message or after the read):
    // the window must reach the screen even where the window manager lost the request.
    if (event->type() == QEvent::Show && !event->spontaneous()) platform::MapUntilShown(this);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange: FitFrameOnceFramed(); break;
    default: break;
    }
    return handled;
}

void fomRetouch::StorePlacement()
{
    RetouchPlacement& p = MainWinPlacement;
    p.State = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    QRect r = p.State == 0 ? geometry() : normalGeometry();
    if (!r.isValid()) r = geometry();
    p.Left = r.x() * kTwipsPerPixel;
    p.Top = r.y() * kTwipsPerPixel;
    p.Width = r.width() * kTwipsPerPixel;
    p.Height = r.height() * kTwipsPerPixel;
}

int32_t fomRetouch::Form_QueryUnload()
{
    if (SaveQuery() == -1) return -1;
    StorePlacement();
    FreePictures();
    SaveSettings();
    unloaded_ = true;
    return 0;
}

void fomRetouch::closeEvent(QCloseEvent* event)
{
    // While a picture is read the model must stay as it is: the read is stopped, and the window
    // closes once it has ended (a picture that came all the same is taken, so closing asks
    // nothing).
    if (loading_) {
        RunWhenLoaded([this] { close(); });
        event->ignore();
        return;
    }
    // A window whose start-up ended, or that has closed already, has nothing to store.
    if (!loaded_ || unloaded_ || Form_QueryUnload() == 0) {
        timAreaView->stop();
        event->accept();
    } else {
        event->ignore();
    }
}

void fomRetouch::FreePictures()
{
    ReleasePicture(CrntDib);
    ReleasePicture(UndoDib);
    ReleasePicture(OrgDib);
    FreeDib(ViewSrcDib);
    FreeDib(ViewDib);
}

void fomRetouch::ReleasePicture(DibHandle& dib)
{
    const auto heldElsewhere = [&](const DibHandle& other) { return &other != &dib && other == dib; };
    if (dib && !heldElsewhere(CrntDib) && !heldElsewhere(UndoDib) && !heldElsewhere(OrgDib)) KAVREL(PicIO_DibFree)(dib);
    dib = 0;
}

void fomRetouch::KeepAsOpened()
{
    ReleasePicture(UndoDib);
    ReleasePicture(OrgDib);
    // Undo right after an open or a save shows the same picture, and so does revert: one copy
    // serves both until an edit puts the picture before it in the undo's place. Without the
    // memory for it, both commands find nothing to go back to.
    UndoDib = OrgDib = CrntDib ? KAVREL(PicIO_DibCopy)(CrntDib) : 0;
}

// ---------------------------------------------------------------- the model

void fomRetouch::CopyDibTo(DibHandle& dest, DibHandle src)
{
    ReleasePicture(dest);
    dest = src ? KAVREL(PicIO_DibCopy)(src) : 0;
    if (&dest == &CrntDib) {
        DibInfo = BitmapInfoHeader{};
        if (CrntDib) std::memcpy(&DibInfo, reinterpret_cast<const void*>(CrntDib), sizeof DibInfo);
    }
}

int32_t fomRetouch::SaveQuery()
{
    if (!EditFlg || !CrntDib) return 0;
    const auto answer = platform::MsgBox("\"" + platform::NameForPeople(PathFileName(CrntFileName)) + "\" は修正されています。保存しますか？",
                                         platform::vbYesNoCancel | platform::vbInformation, kRetouchTitle);
    if (answer == platform::vbCancel) return -1;
    if (answer == platform::vbYes) return SavePictureAs() == 0 ? 0 : -1;
    return 0;
}

void fomRetouch::OpenPicFile(const std::string& path)
{
    const std::string previous = CrntFileName;
    CrntFileName = !path.empty() && IsFileExist(path) ? GetLongPath(path, 7) : std::string();
    DibHandle d = ReadPicFile(CrntFileName, LoadWait);
    if (d) {
        BuildHistoryMenu();
        TakeOpenedPicture(d);
    } else if (LoadWait.stop.Asked()) {
        // A read stopped for a close or another open leaves the window as it was.
        CrntFileName = previous;
        EndLoadWait();
        return;
    } else {
        // A picture shown before stays, now without a name.
        CrntFileName.clear();
    }
    EditFlg = false;
    ResetView();
    EndLoadWait();
}

void fomRetouch::mnuFileOpen_Click()
{
    if (loading_) return RunWhenLoaded([this] { mnuFileOpen_Click(); });
    if (SaveQuery() == -1) return;
    // The pointer is busy only while the file is read (ReadPicFile), never while the dialog
    // waits for the user.
    ComDlg.Filter("画像ﾌｧｲﾙ(bmp,jpg,gif,ico,png,tif)|*.bmp;*.dib;*.jpg;*.jpeg;*.gif;*.giff;*.ico;*.png;*.tif|"
                  "全てのﾌｧｲﾙ(*.*)|*.*");
    ComDlg.OwnerhWnd(this);
    ComDlg.Flags(OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    ComDlg.DialogTitle("入力ﾌｧｲﾙの選択");
    ComDlg.FileName(CrntFileName);
    ComDlg.FilterIndex(1);
    ComDlg.Action(1);
    repaint();
    const std::string chosen = ComDlg.FileName();
    if (!chosen.empty() && IsFileExist(chosen)) {
        // A file that cannot be read leaves the window as it was, its name included.
        const std::string previous = CrntFileName;
        CrntFileName = GetLongPath(chosen, 7);
        DibHandle d = ReadPicFile(CrntFileName, LoadWait);
        if (d) {
            TakeOpenedPicture(d);
            EditFlg = false;
            ResetView();
        } else {
            CrntFileName = previous;
        }
        EndLoadWait();
    }
    BuildHistoryMenu();
}

void fomRetouch::TakeOpenedPicture(DibHandle& d)
{
    // The pictures of before go first, so that the new one's copy does not stand beside them.
    ReleasePicture(CrntDib);
    ReleasePicture(UndoDib);
    ReleasePicture(OrgDib);
    DibHandle kept = 0;
    const auto keep = [&kept, &d] { kept = d ? KAVREL(PicIO_DibCopy)(d) : 0; };
    // A large picture's copy takes seconds: it is made off the window thread, behind the wait
    // message, from the picture only this command holds yet.
    const auto* h = reinterpret_cast<const BitmapInfoHeader*>(d);
    if (h && int64_t{h->biWidth} * h->biHeight > LoadWait.pixels) WaitFor(LoadWait, keep);
    else keep();
    // Whatever came in meanwhile (a scan's picture) gives way to the picture opened.
    ReleasePicture(CrntDib);
    ReleasePicture(UndoDib);
    ReleasePicture(OrgDib);
    CrntDib = std::exchange(d, 0);
    DibInfo = BitmapInfoHeader{};
    if (CrntDib) std::memcpy(&DibInfo, reinterpret_cast<const void*>(CrntDib), sizeof DibInfo);
    // Undo right after an open shows the same picture, and so does revert: one copy serves both
    // (KeepAsOpened). Without the memory for it, both commands find nothing to go back to.
    UndoDib = OrgDib = kept;
}

void fomRetouch::Saved()
{
    KeepAsOpened();
    EditFlg = false;
    ResetView();
}

int32_t fomRetouch::SavePicture()
{
    if (!CrntDib) return -1;
    // A name without a folder (a picture taken in from the clipboard) is given one in the save
    // dialog: the program's working folder means nothing to its user.
    if (CrntFileName.empty() || PathRootName(CrntFileName).empty()) return SavePictureAs();
    const std::string ext = Ext4(CrntFileName);
    if (ext != ".jpg" && ext != ".bmp" && ext != ".png" && ext != ".tif") return SavePictureAs();
    if (WritePicFile(CrntDib, CrntFileName) < 0) return -1;
    Saved();
    return 0;
}

int32_t fomRetouch::SavePictureAs()
{
    if (!CrntDib) return -1;
    ComDlg.Filter("ﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙ(bmp)|*.bmp|JPEGﾌｧｲﾙ(jpg)|*.jpg|PNGﾌｧｲﾙ(png)|*.png|TIFFﾌｧｲﾙ(tif)|*.tif|"
                  "全てのﾌｧｲﾙ(*.*)|*.*");
    ComDlg.OwnerhWnd(this);
    // Without OFN_OVERWRITEPROMPT: the writer asks before it replaces a file, once.
    ComDlg.Flags(OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    ComDlg.DialogTitle("書き出しﾌｧｲﾙの選択");
    const std::string ext = Ext4(CrntFileName);
    const int32_t index = ext == ".bmp" ? 1 : ext == ".jpg" ? 2 : ext == ".png" ? 3 : ext == ".tif" ? 4 : 0;
    ComDlg.FilterIndex(index);
    ComDlg.FileName(index != 0 ? CrntFileName.substr(0, Last4Start(CrntFileName)) : CrntFileName);
    ComDlg.Action(2);
    repaint();
    const std::string chosen = ComDlg.FileName();
    if (chosen.empty()) return -1;

    CrntFileName = chosen;
    const int32_t chosenIndex = ComDlg.FilterIndex();
    const char* wanted = chosenIndex == 2 ? ".jpg" : chosenIndex == 3 ? ".png" : chosenIndex == 4 ? ".tif" : ".bmp";
    if (Ext4(CrntFileName) != wanted) CrntFileName += wanted;
    if (WritePicFile(CrntDib, CrntFileName) < 0) return -1;
    Saved();
    return 0;
}

// Saving: the pointer is busy only while the file is written (WritePicFile), never while the
// save dialog or the question before replacing a file waits for the user.
void fomRetouch::mnuFileSave_Click()
{
    if (SavePicture() == 0) BuildHistoryMenu();
}

void fomRetouch::mnuFileSaveAs_Click()
{
    if (SavePictureAs() == 0) BuildHistoryMenu();
}

void fomRetouch::UndoPicture()
{
    // Before anything was kept for undo there is nothing to go back to.
    if (!UndoDib) return;
    std::swap(CrntDib, UndoDib);
    // The picture shown is written into by the commands, so it is never the one kept as opened:
    // where that one was the undo picture, the picture just put aside is the same (nothing was
    // edited since), and is kept as opened in its place.
    if (OrgDib == CrntDib) OrgDib = UndoDib;
    DibInfo = BitmapInfoHeader{};
    if (CrntDib) std::memcpy(&DibInfo, reinterpret_cast<const void*>(CrntDib), sizeof DibInfo);
    RefreshView();
}

void fomRetouch::RevertPicture()
{
    // Nothing opened or saved yet: nothing to go back to.
    if (!OrgDib) return;
    CopyDibTo(UndoDib, CrntDib);
    CopyDibTo(CrntDib, OrgDib);
    EditFlg = false;
    RefreshView();
}

// ---------------------------------------------------------------- file history

void fomRetouch::BuildHistoryMenu()
{
    for (int32_t i = 0; i < nHistory; ++i) {
        if (static_cast<size_t>(i) >= mnuFileHistory.size()) {
            auto* item = new QAction(mnuFile);
            connect(item, &QAction::triggered, this, [this, i] { mnuFileHistory_Click(i); });
            mnuFile->insertAction(mnuFilePart2, item);
            mnuFileHistory.push_back(item);
        }
        QAction* item = mnuFileHistory[static_cast<size_t>(i)];
        const std::string shown = platform::PathForPeople(History[static_cast<size_t>(i)]);
        item->setText(QString::fromStdString(DoubleAmpersand(AnsiShortenHead(shown, 30))));
        item->setVisible(true);
    }
    for (size_t i = static_cast<size_t>(nHistory); i < mnuFileHistory.size(); ++i) mnuFileHistory[i]->setVisible(false);
    mnuFilePart2->setVisible(nHistory > 0);
}

void fomRetouch::mnuFileHistory_Click(int32_t index)
{
    if (index < 0 || index >= nHistory) return;
    // Chosen during a read, the file named now is opened once the read has ended, whatever the
    // list holds by then.
    const std::string path = History[static_cast<size_t>(index)];
    RunWhenLoaded([this, path] {
        if (SaveQuery() == -1) return;
        OpenPicFile(path);
    });
}

// ---------------------------------------------------------------- help

void fomRetouch::mnuHelpTopic_Click() { ShowHelp(this, ""); }

void fomRetouch::mnuHelpVersion_Click()
{
    // The image manager's version window, without its developer-window gesture.
    ShowVersionWindow(this, "Retouch", RetouchVersionStamp, false);
}
