// The image manager's start-up: from the program's entry to the shown main window.
#include "fomKavrel.h"

#include "CatalogueIndexBinding.h"
#include "CatalogueState.h"
#include "DriveTable.h"
#include "FormSettingsBinding.h"
#include "HostServices.h"
#include "LibraryBinding.h"
#include "PictureServices.h"
#include "QtTranslations.h"
#include "QuitSignals.h"
#include "RunningCopy.h"
#include "SystemServices.h"
#include "WindowMap.h"
#include "clsComDlg.h"
#include "clsLogCtrl.h"
#include "clsSpiCtrl.h"
#include "ctlFolderList.h"
#include "ctlPicList.h"
#include "fomLogo.h"
#include "modBackup.h"
#include "modDataBase.h"
#include "modDeviceChange.h"
#include "modDiskFree.h"
#include "modHelpCtrl.h"
#include "modSettings.h"
#include "modShellEx.h"
#include "modStdLib.h"
#include "modVirtualCtrl.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QSessionManager>

#include <algorithm>
#include <cmath>
#include <cstdio>

// What the start-up makes and the window keeps to its end: the splash window and the program's
// one file dialog object and plug-in manager (the run log is the program's own already).
struct KavrelStartupParts {
    std::unique_ptr<fomLogo> logo;
    std::unique_ptr<clsComDlg> comDlg;
    std::unique_ptr<clsSpiCtrl> spiCtrl;
    clsComDlg* replacedComDlg = nullptr;
    clsSpiCtrl* replacedSpiCtrl = nullptr;

    ~KavrelStartupParts()
    {
        if (comDlg && &ComDlg() == comDlg.get()) SetComDlg(replacedComDlg);
        if (spiCtrl && SpiCtrl() == spiCtrl.get()) SetSpiCtrl(replacedSpiCtrl);
    }
};

namespace {

// Once the start is asked to end, every modal box it still shows closes as soon as it appears,
// as without an answer: the request may come between the start's last look at it and a box
// (the catalogue in use by another copy), which would otherwise wait for a person.
class CloseStartBoxes : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QDialog*>(watched); box && box->isModal())
                QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }
};

// Watches the whole program from the request on, until the start has stopped.
QPointer<CloseStartBoxes> g_closeStartBoxes;

void CloseTheStartsBoxes()
{
    if (g_closeStartBoxes || !qApp) return;
    g_closeStartBoxes = new CloseStartBoxes;
    qApp->installEventFilter(g_closeStartBoxes);
}

void KeepLaterBoxes() { delete g_closeStartBoxes.data(); }

constexpr const char* kStartErrorTitle = "Kavrel 起動エラー";
constexpr const char* kStartWarningTitle = "Kavrel 起動の警告";
constexpr int32_t kTwipsPerPixel = 15;
// The question of the full reset stays in front of every window.
constexpr int32_t kSystemModal = 4096;

void DeleteParts(KavrelStartupParts* parts) { delete parts; }

FreeBytesReader& Reader()
{
    static FreeBytesReader reader;
    return reader;
}

int32_t ToPixels(int32_t twips) { return static_cast<int32_t>(std::nearbyint(static_cast<double>(twips) / kTwipsPerPixel)); }

} // namespace

std::string DataBaseFolder()
{
    return DataBasePath.empty() ? platform::WinPath(platform::DataHome()) : DataBasePath;
}

int64_t DataBaseFreeBytes()
{
    const std::string folder = DataBaseFolder();
    if (Reader()) return Reader()(folder);
    return DiskFreeBytes(folder);
}

FreeBytesReader SetFreeBytesReader(FreeBytesReader reader)
{
    FreeBytesReader old = std::move(Reader());
    Reader() = std::move(reader);
    return old;
}

KavrelStartupParts& fomKavrel::Parts()
{
    if (!parts_) parts_ = std::unique_ptr<KavrelStartupParts, void (*)(KavrelStartupParts*)>(new KavrelStartupParts, DeleteParts);
    return *parts_;
}

fomLogo& fomKavrel::Logo()
{
    KavrelStartupParts& parts = Parts();
    if (!parts.logo) parts.logo = std::make_unique<fomLogo>();
    return *parts.logo;
}

void fomKavrel::LogoStep(const std::string& text)
{
    Steps.push_back("logo:" + text);
    Logo().View(text);
}

bool fomKavrel::StopStart(int32_t exitCode)
{
    KeepLaterBoxes();
    Logo().UnView();
    StartStep("UnView");
    // A start that stopped because it was asked to end ends as asked, not as a failure.
    startExitCode_ = endAsked_ ? 0 : exitCode;
    return false;
}

int32_t fomKavrel::DllCheck()
{
    // The language library of the old desktop has no counterpart here.
    StartStep("CheckLangDll");
    StartStep("DllCheck");
    return LibraryCheck();
}

int32_t fomKavrel::LibraryCheck()
{
    return CheckKavrelLibrary(platform::KavrelClient::Manager, kStartErrorTitle, "kavrel");
}

int32_t fomKavrel::DisplayCheck()
{
    StartStep("DisplayCheck");
    const platform::ScreenFacts screen = platform::Screen();
    if (screen.colorBits <= 0 || screen.width <= 0 || screen.height <= 0) {
        platform::MsgBox("現在のディスプレイ設定の取得に失敗しました。動作に異常がある場合は直ちに終了して下さい。",
                         platform::vbCritical, kStartErrorTitle);
        return 0;
    }
    if (screen.colorBits > 8) return 0;
    const int32_t answer = platform::MsgBox(
        "Kavrel は 256色環境では表示や印刷などの画質が極端に低下します。\r\nKavrel の起動を続行しますか？",
        platform::vbYesNo | platform::vbCritical | platform::vbDefaultButton2, kStartWarningTitle);
    return answer == platform::vbYes ? 0 : -1;
}

void fomKavrel::MakeShellNewMenu()
{
    StartStep("MakeShellNewMenu");
    std::vector<std::string> names, extensions;
    const int32_t n = std::max(0, ListShellNewTypes(names, extensions));
    for (int32_t i = 0; i < n; ++i) {
        if (i >= static_cast<int32_t>(mnuFileShellNew.size())) {
            QAction* a = mnuFileShell->addAction(QString());
            a->setObjectName(QStringLiteral("mnuFileShellNew"));
            mnuFileShellNew.push_back(a);
        }
        QAction* item = mnuFileShellNew[static_cast<size_t>(i)];
        item->setText(QString::fromStdString(names[static_cast<size_t>(i)]));
        // The tag: what the New command hands to the folder tree.
        item->setData(QString::fromStdString(extensions[static_cast<size_t>(i)]));
        item->setVisible(true);
    }
    for (size_t i = static_cast<size_t>(n); i < mnuFileShellNew.size(); ++i) mnuFileShellNew[i]->setVisible(false);
}

void fomKavrel::PlaceWindow()
{
    StartStep("Placement");
    const WinPlacement& p = Settings.MainWin;
    if (p.Width < 0) {
        const platform::ScreenFacts screen = platform::Screen();
        const auto part = [](int32_t v, double f) { return static_cast<int32_t>(std::nearbyint(v * f)); };
        setGeometry(part(screen.width, 1.0 / 6), part(screen.height, 1.0 / 6), part(screen.width, 2.0 / 3),
                    part(screen.height, 2.0 / 3));
    } else {
        setGeometry(ToPixels(p.Left), ToPixels(p.Top), ToPixels(p.Width), ToPixels(p.Height));
        if (p.State == 1) setWindowState(Qt::WindowMinimized);
        else if (p.State == 2) setWindowState(Qt::WindowMaximized);
    }
    // The window is not shown yet: its parts take the new size now, so that the splitter is
    // kept within the width the window will have.
    if (layout()) {
        layout()->invalidate();
        layout()->activate();
    }
}

bool fomKavrel::Form_Load()
{
    Steps.clear();
    started_ = false;
    LogoStep("");
    if (DllCheck() != 0) return StopStart(1);
    // The user's No ends the program as they asked: no failure.
    if (DisplayCheck() != 0) return StopStart(0);
    // Asked to end meanwhile: the catalogue is not touched.
    if (endAsked_) return StopStart(0);
    LogoStep("初期化中・・・");

    KavrelStartupParts& parts = Parts();
    parts.comDlg = std::make_unique<clsComDlg>();
    parts.replacedComDlg = SetComDlg(parts.comDlg.get());
    StartStep("clsComDlg");
    parts.spiCtrl = std::make_unique<clsSpiCtrl>();
    parts.replacedSpiCtrl = SetSpiCtrl(parts.spiCtrl.get());
    StartStep("clsSpiCtrl");
    // What the load settles or sets aside is logged before the log knows its file: held until
    // it starts.
    RunLog().Hold();
    StartStep("clsLogCtrl");

    const std::string folder = platform::WinPath(platform::DataHome());
    // The help that ships with the program goes into the program folder where it is missing.
    if (!folder.empty()) InstallDefaultHelp(folder);
    const std::string help = (folder.empty() ? std::string() : AddBackSlash(folder)) + "Kavrel.HLP";
    AppHelpFile = !folder.empty() && IsFileExist(help) ? help : "Kavrel.HLP";
    StartStep("AppHelpFile");

    const uint32_t both = platform::vbShiftMask | platform::vbCtrlMask;
    bool reset = false;
    if ((platform::KeyModifiers() & both) == both) {
        reset = platform::MsgBox("すべての情報を初期状態に戻してから起動しますか？",
                                 platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2 | kSystemModal,
                                 "") == platform::vbYes;
    }
    std::vector<std::string> setAside;
    int32_t loaded = 0;
    if (endAsked_) return StopStart(0);
    if (reset) {
        StartStep("ResetDataBase");
        loaded = ResetDataBase();
    } else {
        LogoStep("データベース読込中・・・");
        StartStep("LoadDataBase");
        loaded = LoadDataBase(setAside);
    }
    // The catalogue store said why (it is in use by another copy).
    if (loaded < 0) return StopStart(1);
    if (!setAside.empty()) {
        // Files that could not be read were kept under new names; the catalogue starts without them.
        std::string text = "読み込めなかったデータベースファイルを次の名前で残し、その内容を使わずに起動します。";
        for (const std::string& path : setAside) text += "\r\n" + platform::PathForPeople(path);
        platform::MsgBox(text, platform::vbExclamation, kStartWarningTitle);
        StartStep("SetAside");
    }
    LogoStep("環境構築中・・・");

    StartStep("DiskFreeCheck");
    if (DiskFreeCheck(0) != 0) {
        DataBaseUnlock();
        StartStep("DataBaseUnlock");
        return StopStart(0);
    }

    RunLog().LogStart("Kavrel.log", Settings.LogOutMode, Settings.LogMaxLines);
    RunLog().Output(0, "Kavrel起動");
    // The load ran before the log: what it set aside (unreadable files, a commit record it did
    // not trust) is written now.
    for (const std::string& path : setAside)
        RunLog().Output(1, "読み込めなかったファイルを使わずに残しました: " + platform::PathForPeople(path));
    StartStep("LogStart");
    BusyFlg = 0;
    StartStep("BusyFlg");
    HookDeviceChange(this);
    StartStep("HookDeviceChange");
    ClearVFolders();
    StartStep("ClearVFolders");
    ctlFolderList->Init();
    StartStep("ctlFolderList.Init");
    ctlPicList->Init();
    StartStep("ctlPicList.Init");
    MenuInit();
    StartStep("MenuInit");
    PlaceWindow();
    SpritMove(Settings.SpritLeft);
    StartStep("SpritMove");
    MakeShellNewMenu();
    Logo().UnView();
    StartStep("UnView");
    KeepLaterBoxes();
    started_ = true;
    StartAutoSave();
    return true;
}

bool fomKavrel::EndDuringStart()
{
    endAsked_ = true;
    if (IsDataBaseLocked()) return false;
    // The start may wait on a message (the catalogue in use by another copy, the colour or reset
    // question), or come to one yet: it closes as without an answer, and the start stops at its
    // next step.
    CloseTheStartsBoxes();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QDialog*>(w);
        if (box && box->isVisible() && box->isModal()) box->reject();
    }
    return true;
}

void fomKavrel::BringToFront()
{
    if (!isVisible()) return;
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

int KavrelMain(int argc, char** argv, const std::function<void(fomKavrel&)>& programParts)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    // What the question to a running copy and the listen say is held for the log, which learns
    // its file and mode during the start.
    RunLog().Hold();
    // A second copy raises the first and ends before anything else is shown. One that cannot ask
    // says why and goes on (the catalogue's lock then tells whether a copy runs).
    RunningCopy copy(RunningCopy::NameFor(platform::DataHome()));
    if (copy.RaiseRunning()) return 0;
    if (!copy.Why().empty()) std::fprintf(stderr, "kavrel: %s\n", copy.Why().c_str());
    platform::InstallQtTranslations();
    // A missing or unfit image library is reported, and ends the program, before the window's
    // panes call into it.
    if (fomKavrel::LibraryCheck() != 0) return 1;
    BindPictureServices();
    BindFormSettings();
    BindCatalogueIndex();
    fomKavrel window;
    // A failure is in the run log: later starts then go on to the catalogue's lock.
    if (!copy.Listen([&window] { window.BringToFront(); })) std::fprintf(stderr, "kavrel: %s\n", copy.Why().c_str());
    // Once the window begins to end, later starts no longer come here.
    window.OnEnding = [&copy] { copy.StopListening(); };
    // Ended from outside: through the shutdown, which never asks then. A request during the
    // start-up stops a start that holds no catalogue at once (nothing to save), and waits for
    // one that holds it to complete (the splash lets the loop run between the stages).
    bool quitAsked = false;
    platform::WatchQuitSignals([&window, &quitAsked](int) {
        if (window.Started()) {
            window.Unload(3);
        } else {
            quitAsked = true;
            window.EndDuringStart();
        }
    });
    const bool started = window.Form_Load();
    int code = window.StartExitCode();
    if (started) {
        if (programParts) programParts(window);
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                         [&window](QSessionManager&) { window.Unload(2); });
        window.OnShutDown = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
        if (quitAsked) {
            window.Unload(3);
            code = 0;
        } else {
            window.show();
            // A session's start can map the window while its window manager is still starting.
            platform::MapUntilShown(&window);
            code = app.exec();
        }
    }
    platform::StopWatchingQuitSignals();
    return code;
}
