// The image manager's start-up and shutdown, run in-process: the library, display, keyboard,
// free space and message boxes are the tests' own, and every step is checked in its order.
#include "CatalogueTestSupport.h"
#include "VolumeTestSupport.h"
#include "XdgFixture.h"

#include "CatalogueAutoSave.h"
#include "CatalogueFaults.h"
#include "CatalogueState.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "HostServices.h"
#include "LibraryBinding.h"
#include "PicServices.h"
#include "PicViewerSeam.h"
#include "PictureServices.h"
#include "QuitSignals.h"
#include "RunningCopy.h"
#include "SystemServices.h"
#include "TextCodec.h"
#include "clsComDlg.h"
#include "clsLogCtrl.h"
#include "clsSpiCtrl.h"
#include "ctlFolderList.h"
#include "ctlPicList.h"
#include "fomDebug.h"
#include "fomKavrel.h"
#include "fomLogo.h"
#include "modBackup.h"
#include "modDataBase.h"
#include "modDeviceChange.h"
#include "modDiskFree.h"
#include "modFileListCtrl.h"
#include "modHelpCtrl.h"
#include "modIconRead.h"
#include "modKeyWordCtrl.h"
#include "modSettings.h"
#include "modShellEx.h"
#include "modStdLib.h"
#include "modSumCtrl.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

namespace {

namespace fs = std::filesystem;

using platform::vbNo;
using platform::vbYes;

// 10 x 1024 x 1024 bytes. Need() adds this fixed part to three times the size of the catalogue.
constexpr int64_t kMiB10 = 10485760;

// Reads the bytes as they are, with no line-end or encoding change. A file that cannot be opened
// gives an empty string and no error, so a caller that compares two reads has to check first that
// one of them holds something.
std::string Slurp(const std::string& host)
{
    std::ifstream f(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A program folder on a test drive X:, its own desktop (settings store, Templates), a fake
// screen, keyboard and viewer, and a free-space reader that answers what the test sets.
class StartupTest : public CatalogueTest {
protected:
    StartupTest() : CatalogueTest("startup", QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0))) {}

    void SetUp() override
    {
        CatalogueTest::SetUp();
        // A fatal failure inside the base's SetUp only returns from that function, so it has to be
        // asked for here. After this return win_ stays empty, and TearDown still runs.
        if (HasFatalFailure()) return;
        savedSettings_ = Settings;
        xdg_ = std::make_unique<XdgFixture>();
        // The program folder lies on X:, so the messages name "X:\".
        program_ = x_.Host("kavrel");
        fs::create_directories(program_);
        platform::host::SetEnv("KAVREL_HOME", program_);
        BindPictureServices();
        // Both setters hand back what was installed before; TearDown needs these pointers to put
        // the old objects back.
        oldScreen_ = platform::SetScreen(&screen_);
        oldKeys_ = platform::SetKeyboard(&keys_);
        SetPicViewer(&viewer_);
        // Notes each folder it is asked about and answers with free_, or with 2^40 bytes when the
        // test set none, so the free-space check passes unless a test wants otherwise. The reader
        // holds this, so it must be taken out again before the fixture goes.
        SetFreeBytesReader([this](const std::string& folder) {
            freeAsked_.push_back(folder);
            return free_ ? free_() : int64_t{1} << 40;
        });
        // The window is built last: its constructor already meets the test's program folder,
        // screen, keyboard, viewer and free-space reader.
        win_ = std::make_unique<fomKavrel>();
        // The thumbnail queue's ticks run on a clock that stands still: what a tick serves
        // never depends on the machine's load.
        win_->ctlPicList->SumCtrl().SetTickClock([] { return int64_t{0}; });
    }

    void TearDown() override
    {
        // The window goes first, while the fakes it was given are still installed. The device
        // hook, the catalogue lock and the run log belong to the process and not to the window, so
        // they are ended here for tests that never went through Unload.
        win_.reset();
        UnhookDeviceChange();
        DataBaseUnlock();
        RunLog().LogEnd();
        SetFreeBytesReader(nullptr);
        SetPicViewer(nullptr);
        // When SetUp got this fixture's own fake back as the old object, nullptr is installed
        // instead. Otherwise a pointer to a member would stay behind after the fixture is
        // destroyed.
        platform::SetKeyboard(oldKeys_ == &keys_ ? nullptr : oldKeys_);
        platform::SetScreen(oldScreen_ == &screen_ ? nullptr : oldScreen_);
        platform::SetKavrelLibraryFolder(KAVREL_BIN_DIR);
        SetPicServices(nullptr);
        // The caches, the thumbnail table, the picture types and Settings are globals. They are
        // emptied or put back so that the next test in this process does not start with this one's
        // contents.
        ClearSumnailCache();
        ClearIconCache();
        InitSumnailDB(SumnailDB);
        DataBase.PicTypes.Clear();
        Settings = savedSettings_;
        xdg_.reset();
        CatalogueTest::TearDown();
    }

    // The reference is good only until Restart() or TearDown(), which destroy the window. Anything
    // taken from it, such as a reference to the thumbnail queue, ends with it too.
    fomKavrel& W() { return *win_; }

    // A new window in place of the old one, as the next start of the program would have.
    void Restart()
    {
        // The old window has to be gone before the new one is made, and the hook and the lock are
        // freed by hand because the old one may have started without being shut down. Settings,
        // the program folder and the scripted answers stay, so what the last run stored is there
        // for the next.
        win_.reset();
        UnhookDeviceChange();
        DataBaseUnlock();
        win_ = std::make_unique<fomKavrel>();
        // The thumbnail queue's ticks run on a clock that stands still: what a tick serves
        // never depends on the machine's load.
        win_->ctlPicList->SumCtrl().SetTickClock([] { return int64_t{0}; });
    }

    // Takes a path relative to the program folder and gives the host's path. The program itself
    // names the same place in drive form: "Kavrel.HLP" is Host("Kavrel.HLP") here and
    // "X:\kavrel\Kavrel.HLP" there.
    std::string Host(const std::string& rel) const { return program_ + "/" + rel; }
    bool Exists(const std::string& rel) const { return fs::exists(Host(rel)); }

    // Mostly used as Texts().front() in the message of a failed check. gtest evaluates that part
    // only when the check has failed, which there means that at least one box was shown, so
    // front() is not called on an empty list.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const auto& c : box_.Calls()) out.push_back(c.text);
        return out;
    }

    // The need of the free-space check for the catalogue as it is now.
    static int64_t Need() { return 3 * GetDataBaseSize() + kMiB10; }

    // The volume label DATA and the drive's host path both turn up in the expected free-space
    // messages, so a change here changes those texts.
    MediaDrive x_{'X', platform::DriveType::Fixed, "DATA", 0x1234};
    std::unique_ptr<XdgFixture> xdg_;
    std::string program_;
    // 24 bits of colour on 1920 x 1080. The expected window rectangle and the splash position are
    // worked out from this size, and the colour depth is high enough that DisplayCheck asks
    // nothing.
    platform::FakeScreen screen_{{24, 1920, 1080}};
    platform::FakeKeyboard keys_;
    PicViewerStandIn viewer_;
    // Called anew at every free-space check, so a test can change it between two starts, and a
    // function that calls Need() follows the size of the catalogue at that moment.
    std::function<int64_t()> free_;
    std::vector<std::string> freeAsked_;
    // Declared after the fakes: members are destroyed in reverse order, so even without the reset
    // in TearDown the window would go before the screen, keyboard and viewer it uses.
    std::unique_ptr<fomKavrel> win_;

private:
    SettingsRec savedSettings_;
    platform::ScreenInfo* oldScreen_ = nullptr;
    platform::KeyboardState* oldKeys_ = nullptr;
};

// The whole of Steps after a good start, compared entry by entry, so a step that is added, dropped
// or moved in Form_Load has to be changed here too. A "logo:" entry is a text put on the splash,
// the first one empty. The test of the reset derives its own list from this one.
const std::vector<std::string> kStartSteps = {
    "logo:", "CheckLangDll", "DllCheck", "DisplayCheck", "logo:初期化中・・・", "clsComDlg", "clsSpiCtrl",
    "clsLogCtrl", "AppHelpFile", "logo:データベース読込中・・・", "LoadDataBase", "logo:環境構築中・・・",
    "DiskFreeCheck", "LogStart", "BusyFlg", "HookDeviceChange", "ClearVFolders", "ctlFolderList.Init",
    "ctlPicList.Init", "MenuInit", "Placement", "SpritMove", "MakeShellNewMenu", "UnView"};

// The whole of Steps after a shutdown. It holds none of the start's entries, so the list begins
// afresh when the window is closed. The device hook goes first, the other windows are closed
// before the catalogue is saved, and the log ends only after the save.
const std::vector<std::string> kShutSteps = {
    "logo:終了処理中・・・", "UnhookDeviceChange", "SpritLeft", "State", "Rectangle", "SortState", "OpenList",
    "PicViewer.Unload", "CloseWindows", "logo:データベース保存中・・・", "ClearCaches", "SaveDataBase",
    "logo:終了・・・", "LogEnd", "UnView"};

} // namespace

// ====================================================================== start-up

TEST_F(StartupTest, AFirstStartRunsEveryStepInOrderAndPlacesTheWindowInTheMiddle)
{
    // Set to a busy value beforehand, so that the 0 found after the start can only come from the
    // start itself.
    BusyFlg = 1;
    ASSERT_TRUE(W().Form_Load());
    EXPECT_EQ(W().Steps, kStartSteps);
    EXPECT_TRUE(W().Started());
    EXPECT_TRUE(box_.Calls().empty()) << Texts().front();
    // The splash showed its stages and is gone.
    EXPECT_EQ(W().Logo().Shown(), (std::vector<std::string>{"", "初期化中・・・", "データベース読込中・・・", "環境構築中・・・"}));
    EXPECT_FALSE(W().Logo().isVisible());
    // What lives from here to the end.
    EXPECT_TRUE(IsDataBaseLocked());
    EXPECT_EQ(DeviceHookWindow(), &W());
    EXPECT_NE(SpiCtrl(), nullptr);
    EXPECT_EQ(BusyFlg, 0);
    // The help that ships with the program is in the program folder now, and is the program's.
    EXPECT_EQ(AppHelpFile, "X:\\kavrel\\Kavrel.HLP");
    for (const std::string& name : DefaultHelpFiles()) EXPECT_TRUE(Exists(name)) << name;
    // The free space asked about is the catalogue folder's.
    ASSERT_EQ(freeAsked_.size(), 1u);
    EXPECT_EQ(freeAsked_[0], DataBasePath);
    EXPECT_EQ(DataBasePath, "X:\\kavrel\\DataBase\\");
    // A sixth of the 1920 x 1080 screen in, two thirds of it in size.
    EXPECT_EQ(W().geometry(), QRect(320, 180, 1280, 720));
    // No catalogue file written: the catalogue is written at the end only.
    EXPECT_FALSE(Exists("DataBase/Kavrel.dat"));
    W().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
    SaveShot(&W(), "startup-first-start");
    SaveShot(&W().Logo(), "startup-splash");
}

TEST_F(StartupTest, TheSplashIsABorderlessPictureWithItsLine)
{
    fomLogo& logo = W().Logo();
    logo.View("データベース読込中・・・");
    EXPECT_TRUE(logo.isVisible());
    // The size decides the position checked below: (1920 - 380) / 2 = 770 across and (1080 - 120)
    // / 2 = 480 down.
    EXPECT_EQ(logo.size(), QSize(380, 120));
    EXPECT_TRUE(logo.windowFlags() & Qt::FramelessWindowHint);
    // Centred on the 1920 x 1080 screen.
    EXPECT_EQ(logo.pos(), QPoint(770, 480));
    EXPECT_EQ(logo.lblInfo->text().toStdString(), "データベース読込中・・・");
    EXPECT_EQ(logo.Info(), "データベース読込中・・・");
    const QImage shot = SaveShot(&logo, "startup-splash-loading");
    EXPECT_EQ(shot.size(), QSize(380, 120));
    logo.UnView();
    EXPECT_FALSE(logo.isVisible());
    // Hiding a splash that is hidden already must be harmless. No check follows; it is enough that
    // the call returns.
    logo.UnView();
}

TEST_F(StartupTest, TheHelpFileIsTheDataHomesWhenItIsThere)
{
    // The user's own stays as it is; the pages missing beside it come.
    std::ofstream(Host("Kavrel.HLP")) << "<html></html>";
    ASSERT_TRUE(W().Form_Load());
    EXPECT_EQ(AppHelpFile, "X:\\kavrel\\Kavrel.HLP");
    std::ifstream in(Host("Kavrel.HLP"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<html></html>");
    // The help files are supplied one by one: finding the contents page in place does not keep the
    // other pages from being copied.
    EXPECT_TRUE(Exists("Help/kv_main.html"));
}

// Help > トピックの検索 and the toolbar's "?" open the program's help at its contents, in a
// window of the main window's; a link leads on to a page.
TEST_F(StartupTest, TheHelpCommandsShowTheProgramsHelp)
{
    ASSERT_TRUE(W().Form_Load());
    W().show();
    const QUrl contents = QUrl::fromLocalFile(QString::fromStdString(Host("Kavrel.HLP")));
    // Looks through all the main window's descendants for a text browser that is on screen and a
    // window of its own; one embedded in a form would not count. The search is made anew at each
    // call, so it gives nullptr once the help has been closed.
    const auto shown = [&]() -> QTextBrowser* {
        for (QTextBrowser* b : W().findChildren<QTextBrowser*>())
            if (b->isVisible() && b->isWindow()) return b;
        return nullptr;
    };
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"menu", [&] { W().mnuHelpTopic->trigger(); }},
        {"toolbar", [&] { QTest::mouseClick(W().cmdButton[16], Qt::LeftButton); }},
    };
    // Each round leaves the help on the viewer page, so the next command has to bring it back to
    // the contents and not merely raise the window. The menu command after the loop checks this
    // for the toolbar's round.
    for (const auto& [how, run] : commands) {
        run();
        QTextBrowser* help = shown();
        ASSERT_NE(help, nullptr) << how;
        EXPECT_EQ(help->source(), contents) << how;
        EXPECT_EQ(help->windowTitle().toStdString(), "Kavrel ヘルプ") << how;
        // The right source alone would also be found on an empty page; a word from the text shows
        // that the contents were really loaded.
        EXPECT_TRUE(help->toPlainText().contains(QStringLiteral("ビュアー"))) << how;
        SaveShot(help, std::string("startup-help-") + how);
        // On to a page and back to the contents at the next command.
        help->setSource(QUrl::fromLocalFile(QString::fromStdString(Host("Help/kv_viewer.html"))));
        EXPECT_EQ(help->windowTitle().toStdString(), "ビュアー - Kavrel ヘルプ") << how;
    }
    W().mnuHelpTopic->trigger();
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->source(), contents);
    shown()->close();
    EXPECT_TRUE(box_.Calls().empty()) << Texts().front();
}

TEST_F(StartupTest, TheImageLibraryIsProbedForItsVersion)
{
    struct Row {
        const char* folder;
        const char* message; // "" none
        int32_t result;
    };
    // The rows below keep only pointers into these two strings, so both have to be declared before
    // the table and stay unchanged for as long as it is used.
    const std::string missing = "必要な DLL ファイル KAVREL.DLL が見つかりませんでした。";
    const std::string version = "DLL ファイル KAVREL.DLL のバージョンが合いません。";
    // v010200 is refused and v010300 is taken, so the lowest accepted version lies between the
    // two, and later ones pass as well. A library that can be asked but reports failure gives -1
    // without a message, unlike one that is missing or has the wrong version.
    const Row rows[] = {
        {"missing", missing.c_str(), -1}, {"noversion", version.c_str(), -1}, {"v010200", version.c_str(), -1},
        {"v010300", "", 0},               {"v010500", "", 0},                  {"v020000", "", 0},
        {"negative", "", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.folder);
        // Each row has a box of its own, so the count of messages starts from zero every time.
        platform::ScriptedMessageBox box;
        platform::MessageBoxService* old = platform::SetMessageBoxService(&box);
        platform::SetKavrelLibraryFolder(std::string(KAVREL_MAINWIN_STUB_DIR) + "/" + row.folder);
        EXPECT_EQ(W().DllCheck(), row.result);
        // Put back before the checks that follow: an ASSERT leaves the function at once, and the
        // service would then still point at this round's local box.
        platform::SetMessageBoxService(old);
        if (*row.message) {
            ASSERT_EQ(box.Calls().size(), 1u);
            EXPECT_EQ(box.Calls()[0].text, row.message);
            EXPECT_EQ(box.Calls()[0].style, platform::vbCritical);
            EXPECT_EQ(box.Calls()[0].title, "Kavrel 起動エラー");
        } else {
            EXPECT_TRUE(box.Calls().empty());
        }
    }
}

TEST_F(StartupTest, AFailedProbeEndsTheStartBeforeTheCatalogue)
{
    platform::SetKavrelLibraryFolder(std::string(KAVREL_MAINWIN_STUB_DIR) + "/negative");
    EXPECT_FALSE(W().Form_Load());
    // 1 marks a start that failed. A start that the user declined at a question ends with 0, as
    // the tests of the two questions check.
    EXPECT_EQ(W().StartExitCode(), 1);
    EXPECT_EQ(W().Steps, (std::vector<std::string>{"logo:", "CheckLangDll", "DllCheck", "UnView"}));
    EXPECT_TRUE(box_.Calls().empty());
    EXPECT_FALSE(W().Logo().isVisible());
    EXPECT_FALSE(IsDataBaseLocked());
    // Not even the folder is made: the probe comes before anything that touches the catalogue.
    EXPECT_FALSE(Exists("DataBase"));
}

TEST_F(StartupTest, TheDisplayIsCheckedForItsColours)
{
    struct Row {
        platform::ScreenFacts screen;
        std::vector<platform::MsgBoxResult> answers;
        int32_t result;
        // The style of the box that is expected, or -1 when no box may appear.
        int32_t style;
    };
    // The second button, No, is the default, so pressing Enter at this warning ends the start. The
    // row with 4 bits and no scripted answer goes this way and gives -1.
    const int32_t question = platform::vbYesNo | platform::vbCritical | platform::vbDefaultButton2;
    const Row rows[] = {
        {{24, 1024, 768}, {}, 0, -1},
        {{16, 1024, 768}, {}, 0, -1},
        {{8, 1024, 768}, {vbYes}, 0, question},
        {{8, 1024, 768}, {vbNo}, -1, question},
        {{4, 640, 480}, {}, -1, question}, // Enter: the default No
        {{0, 0, 0}, {}, 0, platform::vbCritical},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.screen.colorBits);
        screen_.Set(row.screen);
        platform::ScriptedMessageBox box({row.answers.begin(), row.answers.end()});
        platform::MessageBoxService* old = platform::SetMessageBoxService(&box);
        EXPECT_EQ(W().DisplayCheck(), row.result);
        platform::SetMessageBoxService(old);
        // 24 and 16 bits pass in silence. The row of zeros stands for a display that could not be
        // read: that shows a message with no choice in it, and the result is still 0, so the start
        // goes on.
        if (row.style < 0) {
            EXPECT_TRUE(box.Calls().empty());
            continue;
        }
        ASSERT_EQ(box.Calls().size(), 1u);
        EXPECT_EQ(box.Calls()[0].style, row.style);
        if (row.style == question) {
            EXPECT_EQ(box.Calls()[0].text, "Kavrel は 256色環境では表示や印刷などの画質が極端に低下します。\r\n"
                                           "Kavrel の起動を続行しますか？");
            EXPECT_EQ(box.Calls()[0].title, "Kavrel 起動の警告");
        } else {
            EXPECT_EQ(box.Calls()[0].text,
                      "現在のディスプレイ設定の取得に失敗しました。動作に異常がある場合は直ちに終了して下さい。");
            EXPECT_EQ(box.Calls()[0].title, "Kavrel 起動エラー");
        }
    }
}

TEST_F(StartupTest, NoOnTheColourQuestionEndsBeforeTheCatalogueIsTouched)
{
    screen_.Set({8, 1024, 768});
    box_.Answer(vbNo);
    EXPECT_FALSE(W().Form_Load());
    EXPECT_EQ(W().StartExitCode(), 0);
    EXPECT_EQ(W().Steps.back(), "UnView");
    // Steps is searched for the load itself, since the end of the list would look the same if the
    // catalogue had been loaded and released again.
    EXPECT_EQ(std::count(W().Steps.begin(), W().Steps.end(), "LoadDataBase"), 0);
    EXPECT_FALSE(IsDataBaseLocked());
    EXPECT_FALSE(Exists("DataBase"));
    EXPECT_FALSE(W().Logo().isVisible());
}

TEST_F(StartupTest, ShiftAndCtrlOfferTheResetAndNoLoadsWhatThereIs)
{
    // A stored setting, and a main file that cannot be read.
    Settings.SpritLeft = 250;
    ASSERT_TRUE(SaveSettings(Settings));
    fs::create_directories(Host("DataBase"));
    std::ofstream(Host("DataBase/Kavrel.dat"), std::ios::binary) << "garbage, not a catalogue";
    keys_.Hold(platform::vbShiftMask | platform::vbCtrlMask);
    box_.Answer(vbNo);
    ASSERT_TRUE(W().Form_Load());
    EXPECT_EQ(Settings.SpritLeft, 250);
    const auto& calls = box_.Calls();
    // The order of the boxes counts: first the offer to reset, which is declined, and then the
    // warning about the file, which can only come once the load has been tried.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "すべての情報を初期状態に戻してから起動しますか？");
    EXPECT_EQ(calls[0].style, platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2 | 4096);
    EXPECT_EQ(calls[0].title, "");
    // The file that could not be read was kept aside and is named; the start went on.
    EXPECT_EQ(calls[1].style, platform::vbExclamation);
    EXPECT_EQ(calls[1].title, "Kavrel 起動の警告");
    EXPECT_NE(calls[1].text.find(x_.Host("kavrel/DataBase/Kavrel.dat.bad-")), std::string::npos) << calls[1].text;
    EXPECT_NE(std::find(W().Steps.begin(), W().Steps.end(), "logo:データベース読込中・・・"), W().Steps.end());
    EXPECT_NE(std::find(W().Steps.begin(), W().Steps.end(), "SetAside"), W().Steps.end());
}

// With Yes the stored 250 gives way to the default splitter position 168 and the main file is
// removed. It is never read, so the warning about a bad file does not appear and one box is all
// there is.
TEST_F(StartupTest, ShiftAndCtrlWithYesStartFromTheDefaults)
{
    Settings.SpritLeft = 250;
    ASSERT_TRUE(SaveSettings(Settings));
    fs::create_directories(Host("DataBase"));
    std::ofstream(Host("DataBase/Kavrel.dat"), std::ios::binary) << "garbage, not a catalogue";
    // Alt is held as well: a further key beside Shift and Ctrl does not stop the offer.
    keys_.Hold(platform::vbShiftMask | platform::vbCtrlMask | platform::vbAltMask);
    box_.Answer(vbYes);
    ASSERT_TRUE(W().Form_Load());
    EXPECT_EQ(Settings.SpritLeft, 168);
    EXPECT_FALSE(Exists("DataBase/Kavrel.dat"));
    EXPECT_EQ(box_.Calls().size(), 1u);
    std::vector<std::string> expected = kStartSteps;
    // Makes the expected list from the normal one. The load's splash text becomes "ResetDataBase",
    // and the entry after it, "LoadDataBase", is taken out. Erasing at load + 1 leaves load itself
    // valid.
    const auto load = std::find(expected.begin(), expected.end(), "logo:データベース読込中・・・");
    *load = "ResetDataBase";
    expected.erase(load + 1);
    EXPECT_EQ(W().Steps, expected);
}

TEST_F(StartupTest, OneOfTheTwoKeysAsksNothing)
{
    for (uint32_t keys : {uint32_t{platform::vbShiftMask}, uint32_t{platform::vbCtrlMask}}) {
        keys_.Hold(keys);
        ASSERT_TRUE(W().Form_Load());
        EXPECT_TRUE(box_.Calls().empty());
        // Form_Load is run once on a window, so the second key gets a new one.
        Restart();
    }
}

// The need is three times the catalogue's size plus 10 MiB: a catalogue of 1,000,000 bytes would
// need 3,000,000 + 10,485,760 = 13,485,760 bytes. That amount passes, and 13,485,759 brings the
// question.
TEST_F(StartupTest, FreeSpaceOfExactlyTheNeedPassesAndOneByteLessAsks)
{
    // Need() is called inside the function, so it is worked out when the check runs and the
    // catalogue is loaded, not here before the start.
    free_ = [] { return Need(); };
    ASSERT_TRUE(W().Form_Load());
    EXPECT_TRUE(box_.Calls().empty());
    Restart();

    free_ = [] { return Need() - 1; };
    box_.Answer(vbYes);
    ASSERT_TRUE(W().Form_Load());
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].title, "Kavrel 起動の警告");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbYesNo | platform::vbExclamation | platform::vbDefaultButton2);
}

TEST_F(StartupTest, NoOnTheFreeSpaceQuestionUnlocksAndEnds)
{
    // 5000 / 1024 = 4.88, which is why the message shows 4.88 KB beside the exact 5,000 bytes.
    free_ = [] { return int64_t{5000}; };
    box_.Answer(vbNo);
    EXPECT_FALSE(W().Form_Load());
    EXPECT_EQ(W().StartExitCode(), 0);
    EXPECT_FALSE(IsDataBaseLocked());
    EXPECT_FALSE(Exists("DataBase/Kavrel.loc"));
    EXPECT_FALSE(W().Logo().isVisible());
    const std::vector<std::string> tail = {"DiskFreeCheck", "DataBaseUnlock", "UnView"};
    // Makes sure that there are three entries to step back over; end() - 3 on a shorter list would
    // be undefined.
    ASSERT_GE(W().Steps.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(W().Steps.end() - 3, W().Steps.end()), tail);
    ASSERT_EQ(box_.Calls().size(), 1u);
    // The drive is named as a file manager names the volume.
    EXPECT_EQ(box_.Calls()[0].text, "ドライブ DATA (" + x_.Host() + ") のディスク残量が不足しています。残り空き容量 4.88 KB （5,000 バイト）\r\n"
                                    "現在の環境で安全に利用するには " +
                                        ByteSizeText(Need()) +
                                        " 以上の空き容量を\r\n確保することをお勧めします。\r\n\r\nKavrel の起動を続行しますか？");
}

TEST_F(StartupTest, TheCommandsCheckRefusesWhenShortAndAnUnreadableDiskAsks)
{
    ASSERT_TRUE(W().Form_Load());
    free_ = [] { return int64_t{5000}; };
    box_.Answer(platform::vbOK);
    // With 1 the check serves a command: too little space is refused outright with a plain message
    // and -1. With 0 it is the check of the start, which asks whether to go on.
    EXPECT_EQ(W().DiskFreeCheck(1), -1);
    free_ = [] { return Need(); };
    EXPECT_EQ(W().DiskFreeCheck(1), 0);
    // A negative answer from the reader means that the free space could not be found out. The
    // start's check then asks as well, and No gives -1.
    free_ = [] { return int64_t{-1}; };
    box_.Answer(vbNo);
    EXPECT_EQ(W().DiskFreeCheck(0), -1);
    ASSERT_EQ(box_.Calls().size(), 2u);
    EXPECT_EQ(box_.Calls()[0].text,
              "ドライブ DATA (" + x_.Host() + ") のディスク残量が不足しているのでこの機能は使用できません。\r\n残り空き容量 4.88 KB （5,000 バイト）");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbExclamation);
    EXPECT_EQ(box_.Calls()[0].title, "");
    EXPECT_EQ(box_.Calls()[1].title, "Kavrel 起動の警告");
}

TEST_F(StartupTest, TheRealDiskIsAskedAboutTheCataloguesFolder)
{
    // Takes the test's reader out, so the two calls below get their figures from the disk the test
    // runs on. Only a value above zero can be expected there.
    SetFreeBytesReader(nullptr);
    ASSERT_TRUE(W().Form_Load());
    EXPECT_GT(DataBaseFreeBytes(), 0);
    EXPECT_GT(DiskFreeBytes(DataBasePath), 0);
}

TEST_F(StartupTest, TheNewMenuListsTheTemplatesWithTheirExtensionsAsTags)
{
    xdg_->Put("Templates/Text.txt", "");
    xdg_->Put("Templates/Sheet.ods", "");
    std::vector<std::string> names, exts;
    // The list is read once directly, and the menu is then held against it entry by entry, so
    // names and extensions have to come in the same order in both. The sorted copy further down
    // checks which extensions there are without relying on an order.
    ASSERT_EQ(ListShellNewTypes(names, exts), 2);
    ASSERT_TRUE(W().Form_Load());
    std::vector<std::string> tags, captions;
    for (QAction* a : W().mnuFileShellNew) {
        // Entries of the array that hold no template are hidden, so they are passed over.
        if (!a->isVisible()) continue;
        tags.push_back(a->data().toString().toStdString());
        captions.push_back(a->text().toStdString());
    }
    EXPECT_EQ(tags, exts);
    EXPECT_EQ(captions, names);
    std::vector<std::string> sortedTags = tags;
    std::sort(sortedTags.begin(), sortedTags.end());
    EXPECT_EQ(sortedTags, (std::vector<std::string>{".ods", ".txt"}));
    EXPECT_TRUE(W().mnuFileShellFolder->isVisible());
    EXPECT_TRUE(W().mnuFileShellPart->isVisible());
}

TEST_F(StartupTest, WithoutTemplatesTheNewMenuHoldsTheFolderAndTheLineOnly)
{
    ASSERT_TRUE(W().Form_Load());
    std::vector<std::string> shown;
    for (QAction* a : W().mnuFileShell->actions())
        if (a->isVisible()) shown.push_back(a->objectName().toStdString());
    EXPECT_EQ(shown, (std::vector<std::string>{"mnuFileShellFolder", "mnuFileShellPart"}));
}

TEST_F(StartupTest, TheStoredSplitterAndSortKeyComeBack)
{
    Settings.SpritLeft = 20;
    Settings.ViewSortKey = 3;
    // The stored rectangle is left, top, width and height at 15 units to the pixel, then the
    // window's state. These values come back as a window at 50, 40 of 1000 x 700 pixels.
    Settings.MainWin = {15 * 50, 15 * 40, 15 * 1000, 15 * 700, 0};
    ASSERT_TRUE(SaveSettings(Settings));
    ASSERT_TRUE(W().Form_Load());
    EXPECT_EQ(W().geometry(), QRect(50, 40, 1000, 700));
    // Below the least the splitter may be: at the least.
    EXPECT_EQ(W().picSprit->x(), 60);
    EXPECT_EQ(W().ctlPicList->SortKey(), 3);
    EXPECT_EQ(W().ctlPicList->SortOrder(), 0);
    // Settings keeps what the first start loaded, so the next window is again 1000 pixels wide and
    // has room for a splitter at 900.
    Restart();
    Settings.SpritLeft = 900;
    ASSERT_TRUE(SaveSettings(Settings));
    ASSERT_TRUE(W().Form_Load());
    // Kept inside the window's new width, not the design's.
    EXPECT_EQ(W().picSprit->x(), 900);
}

TEST_F(StartupTest, AWindowClosedMinimisedOpensMinimised)
{
    // 1500 / 15 = 100, and likewise 80, 800 and 600 pixels. The last number is the state: 0 is
    // normal, 1 minimised and 2 maximised.
    Settings.MainWin = {1500, 1200, 12000, 9000, 1};
    ASSERT_TRUE(SaveSettings(Settings));
    ASSERT_TRUE(W().Form_Load());
    EXPECT_TRUE(W().windowState() & Qt::WindowMinimized);
}

// ====================================================================== shutdown

TEST_F(StartupTest, TheExitCommandRunsTheWholeShutdownWithoutAsking)
{
    Settings.LogOutMode = 3;
    ASSERT_TRUE(SaveSettings(Settings));
    ASSERT_TRUE(W().Form_Load());
    W().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
    // One thumbnail is left waiting on purpose. The close box would ask because of it; the Exit
    // command must not.
    W().ctlPicList->SumCtrl().SumnailSet(12345, 0);
    // The debug window and two properties windows are open.
    auto* debug = new fomDebug(&W());
    debug->show();
    QWidget props[2];
    for (QWidget& p : props) {
        // These windows have no parent, so their object name is all that marks them for the
        // shutdown. They lie on the stack and must be closed, not deleted.
        p.setObjectName(QStringLiteral("fomPropaty"));
        p.show();
    }
    bool ended = false;
    W().OnShutDown = [&ended] { ended = true; };
    W().mnuFileExit->trigger();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(W().ShutDown());
    EXPECT_EQ(W().Steps, kShutSteps);
    EXPECT_TRUE(box_.Calls().empty());
    EXPECT_FALSE(W().isVisible());
    // The pointer is used after the shutdown, so closing may hide the debug window but must not
    // destroy it.
    EXPECT_FALSE(debug->isVisible());
    EXPECT_FALSE(props[0].isVisible());
    EXPECT_FALSE(props[1].isVisible());
    ASSERT_FALSE(viewer_.calls.empty());
    EXPECT_EQ(viewer_.calls.back().kind, "Unload");
    EXPECT_EQ(DeviceHookWindow(), nullptr);
    EXPECT_EQ(W().Logo().Shown(), (std::vector<std::string>{"", "初期化中・・・", "データベース読込中・・・", "環境構築中・・・",
                                                             "終了処理中・・・", "データベース保存中・・・", "終了・・・"}));
    EXPECT_FALSE(W().Logo().isVisible());
    // Written, unlocked, logged.
    EXPECT_TRUE(Exists("DataBase/Kavrel.dat"));
    EXPECT_FALSE(Exists("DataBase/Kavrel.loc"));
    EXPECT_FALSE(IsDataBaseLocked());
    // The log is stored encoded, so its bytes are turned into text first; a search in the raw file
    // could miss the Japanese words.
    const std::string log = platform::DecodeTextFile(Slurp(Host("Kavrel.log")));
    const size_t up = log.find("Kavrel起動");
    const size_t down = log.find("Kavrel終了");
    ASSERT_NE(up, std::string::npos) << log;
    ASSERT_NE(down, std::string::npos) << log;
    // The file holds the session in order: the line for the start lies before the one for the end.
    EXPECT_LT(up, down);
    EXPECT_NE(log.find("○:ログ記録終了"), std::string::npos);
    // A second close does nothing more.
    W().Unload(1);
    EXPECT_EQ(W().Steps, kShutSteps);
}

// While the window runs, its catalogue is saved once the changes have settled, never while
// thumbnails are queued, and the shutdown takes the session's save out before its own.
TEST_F(StartupTest, TheSessionSavesSettledChangesAfterTheThumbnailQueueRests)
{
    ASSERT_TRUE(W().Form_Load());
    ASSERT_NE(W().AutoSave(), nullptr);
    EXPECT_EQ(InstalledCatalogueAutoSave(), W().AutoSave());
    ASSERT_NE(W().AutoSaveTimer(), nullptr);
    EXPECT_TRUE(W().AutoSaveTimer()->isActive());
    // Loaded and untouched: nothing to write, however long the window waits.
    const int64_t t0 = 10'000'000;
    // The time is handed in, so four settling periods pass in steps of 500 ms without any waiting.
    // Nothing has changed since the load, so every tick must decline.
    for (int64_t t = t0; t < t0 + 4 * CatalogueAutoSave::kSettleMs; t += 500) EXPECT_FALSE(W().AutoSaveTick(t));
    EXPECT_FALSE(Exists("DataBase/Kavrel.dat"));

    ctlSumCtrl& queue = W().ctlPicList->SumCtrl();
    queue.SumnailSet(12345, 0);
    // This changes the catalogue while a thumbnail is still queued, the state in which no save may
    // be made.
    AddKeyWord("夕焼け", -1);
    // t lives on after the loop. The ticks run from five to eight settling periods after t0, far
    // longer than the change needs to settle, so only the queue can hold the save back. Once the
    // queue is cleared, the very next tick saves.
    int64_t t = t0 + 5 * CatalogueAutoSave::kSettleMs;
    for (const int64_t end = t + 3 * CatalogueAutoSave::kSettleMs; t < end; t += 500) EXPECT_FALSE(W().AutoSaveTick(t));
    EXPECT_FALSE(Exists("DataBase/Kavrel.dat"));
    queue.SumnailClear();
    EXPECT_TRUE(W().AutoSaveTick(t));
    EXPECT_TRUE(Exists("DataBase/Kavrel.dat"));
    // A save during the session must keep the lock, unlike the one at the end, which gives it up.
    EXPECT_TRUE(IsDataBaseLocked());
    EXPECT_TRUE(box_.Calls().empty());

    EXPECT_TRUE(W().close());
    EXPECT_EQ(W().AutoSave(), nullptr);
    EXPECT_EQ(InstalledCatalogueAutoSave(), nullptr);
    // The session's save is taken out without an entry of its own in Steps, so the list is the
    // same as for a window that never saved on its own.
    EXPECT_EQ(W().Steps, kShutSteps);
    EXPECT_FALSE(IsDataBaseLocked());
}

TEST_F(StartupTest, TheCloseBoxAsksWhileThumbnailsAreQueuedAndCancelKeepsEverything)
{
    ASSERT_TRUE(W().Form_Load());
    W().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
    ctlSumCtrl& queue = W().ctlPicList->SumCtrl();
    queue.SumnailSet(12345, 0);
    const QRect before = W().geometry();
    box_.Answer(platform::vbCancel);
    EXPECT_FALSE(W().close());
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "データベースの登録作業が完了していませんが、終了しても宜しいですか？");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbOKCancel | platform::vbQuestion | platform::vbDefaultButton2);
    EXPECT_EQ(box_.Calls()[0].title, "");
    // The question is the only step taken. The hook, the queue, the lock and the window's place
    // are checked next to show that nothing was undone before the answer.
    EXPECT_EQ(W().Steps, (std::vector<std::string>{"Confirm"}));
    EXPECT_TRUE(W().isVisible());
    EXPECT_EQ(W().geometry(), before);
    EXPECT_EQ(DeviceHookWindow(), &W());
    EXPECT_EQ(queue.Waiting(0), 1);
    EXPECT_TRUE(IsDataBaseLocked());
    EXPECT_FALSE(W().ShutDown());
    EXPECT_FALSE(Exists("DataBase/Kavrel.dat"));

    box_.Answer(platform::vbOK);
    EXPECT_TRUE(W().close());
    // "Confirm" is expected once, not twice: the second close starts the list anew and does not
    // add to that of the declined one.
    std::vector<std::string> expected = {"Confirm"};
    expected.insert(expected.end(), kShutSteps.begin(), kShutSteps.end());
    EXPECT_EQ(W().Steps, expected);
    EXPECT_TRUE(Exists("DataBase/Kavrel.dat"));
}

TEST_F(StartupTest, TheCloseBoxWithNothingQueuedDoesNotAsk)
{
    ASSERT_TRUE(W().Form_Load());
    W().show();
    EXPECT_TRUE(W().close());
    EXPECT_TRUE(box_.Calls().empty());
    EXPECT_EQ(W().Steps, kShutSteps);
}

TEST_F(StartupTest, ASignalEndsThroughTheShutdownWithoutAsking)
{
    ASSERT_TRUE(W().Form_Load());
    W().show();
    W().ctlPicList->SumCtrl().SumnailSet(12345, 0);
    // Unload is called directly and not through the close box, so the waiting thumbnail brings no
    // question.
    platform::WatchQuitSignals([this](int) { W().Unload(3); });
    std::raise(SIGTERM);
    // QTRY_VERIFY lets the event loop run while it waits, so the handler may be called after
    // raise() has returned.
    QTRY_VERIFY(W().ShutDown());
    platform::StopWatchingQuitSignals();
    EXPECT_TRUE(box_.Calls().empty());
    EXPECT_EQ(W().Steps, kShutSteps);
    EXPECT_TRUE(Exists("DataBase/Kavrel.dat"));
}

// The shutdown stops taking second starts when it begins, while the catalogue is still held (it
// is saved and released after), and not when the close is declined.
TEST_F(StartupTest, TheEndStopsTakingStartsBeforeItSaves)
{
    ASSERT_TRUE(W().Form_Load());
    W().show();
    // One entry for each call of OnEnding, holding whether the catalogue was locked then. The list
    // {true} at the end proves both that it was called just once and that the lock was still held.
    std::vector<bool> heldAtEnding;
    W().OnEnding = [&heldAtEnding] { heldAtEnding.push_back(IsDataBaseLocked()); };
    W().ctlPicList->SumCtrl().SumnailSet(12345, 0);
    box_.Answer(platform::vbCancel);
    EXPECT_FALSE(W().close());
    EXPECT_TRUE(heldAtEnding.empty()) << "a declined close goes on taking starts";
    box_.Answer(platform::vbOK);
    EXPECT_TRUE(W().close());
    EXPECT_EQ(heldAtEnding, std::vector<bool>{true});
    EXPECT_FALSE(IsDataBaseLocked());
    EXPECT_TRUE(Exists("DataBase/Kavrel.dat"));
}

// A request to end (a signal) while the start holds no catalogue stops it at once: before the
// load, the catalogue is not touched; at the message that another copy holds the catalogue, the
// message closes and the start stops.
TEST_F(StartupTest, ARequestToEndStopsAStartThatHoldsNoCatalogue)
{
    // The request comes before Form_Load has begun. It is remembered, and the start then stops by
    // itself with exit code 0.
    EXPECT_TRUE(W().EndDuringStart());
    EXPECT_FALSE(W().Form_Load());
    EXPECT_EQ(W().StartExitCode(), 0);
    EXPECT_FALSE(IsDataBaseLocked());
    EXPECT_FALSE(Exists("DataBase"));

    Restart();
    fs::create_directories(Host("DataBase"));
    platform::host::LockFile other;
    // Plays the other copy by holding the lock file, so that Form_Load meets a catalogue in use.
    ASSERT_EQ(other.Take(Host("DataBase/Kavrel.loc")), 0);
    // A real message box is needed here. The scripted one answers by itself, so no message would
    // stay open for the request to close.
    platform::QtMessageBox real;
    platform::SetMessageBoxService(&real);
    std::string shown;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Form_Load is stuck in the message's own event loop, so only a timer can act while it is
        // open. It waits until the box can be seen, and the stored text keeps it from asking a
        // second time.
        if (!box || !box->isVisible() || !shown.empty()) return;
        shown = box->text().toStdString();
        EXPECT_TRUE(W().EndDuringStart());
    });
    timer.start(10);
    EXPECT_FALSE(W().Form_Load());
    timer.stop();
    // The real box is a local of this test, so the fixture's own has to be back before it goes.
    platform::SetMessageBoxService(&box_);
    EXPECT_EQ(shown, "他のプロセスによりデータベースが使用中のため起動できません。");
    EXPECT_FALSE(IsDataBaseLocked());
    // The start that was turned away must not take or free the lock of the copy that holds it.
    EXPECT_TRUE(other.IsHeld());
    EXPECT_FALSE(Exists("DataBase/Kavrel.dat"));
}

TEST_F(StartupTest, AMaximisedWindowStoresItsNormalRectangleAndComesBackMaximised)
{
    ASSERT_TRUE(W().Form_Load());
    W().setGeometry(100, 80, 800, 600);
    W().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
    W().showMaximized();
    QTRY_VERIFY(W().isMaximized());
    W().Unload(1);
    // The normal rectangle 100, 80, 800 x 600 times 15, with state 2 for maximised. If the
    // rectangle on screen were stored instead, the window would have no normal size to go back to
    // after the next start.
    const WinPlacement expected{1500, 1200, 12000, 9000, 2};
    EXPECT_EQ(Settings.MainWin, expected);
    WinPlacement stored;
    LoadWinPlacement("MainWin", stored);
    EXPECT_EQ(stored, expected);

    // The next start places that rectangle, then maximises; an exit without changes stores the same.
    Restart();
    ASSERT_TRUE(W().Form_Load());
    EXPECT_TRUE(W().windowState() & Qt::WindowMaximized);
    EXPECT_EQ(W().normalGeometry(), QRect(100, 80, 800, 600));
    W().show();
    QTRY_VERIFY(W().isMaximized());
    W().Unload(1);
    LoadWinPlacement("MainWin", stored);
    EXPECT_EQ(stored, expected);

    // And a normal window stores where it is, start after start.
    Restart();
    // Settings still says maximised from the run before; with 0 the same rectangle opens as a
    // normal window.
    Settings.MainWin.State = 0;
    ASSERT_TRUE(SaveSettings(Settings));
    ASSERT_TRUE(W().Form_Load());
    W().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
    W().Unload(1);
    LoadWinPlacement("MainWin", stored);
    EXPECT_EQ(stored, (WinPlacement{1500, 1200, 12000, 9000, 0}));
}

TEST_F(StartupTest, ADeclinedSaveRetryLeavesTheOldFilesAndNoLock)
{
    ASSERT_TRUE(W().Form_Load());
    W().Unload(1);
    const std::string old = Slurp(Host("DataBase/Kavrel.dat"));
    // An empty read would make the comparison at the end pass for a file that is not there.
    ASSERT_FALSE(old.empty());
    Restart();
    ASSERT_TRUE(W().Form_Load());
    // Gives the second session a change to save, so a file that was written after all would differ
    // from the old one.
    ASSERT_GE(AddFolder(x_.Win("pics"), -1), 0);
    // Set just before the end, so that the shutdown's save is the write that fails; the answer No
    // then declines the retry.
    FailNextDataBaseWrite(0);
    box_.Answer(vbNo);
    W().Unload(1);
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "データベースの保存に失敗しました。再試行しますか？");
    EXPECT_EQ(Slurp(Host("DataBase/Kavrel.dat")), old);
    // Giving up the save must not leave the lock behind, or the next start would find the
    // catalogue in use.
    EXPECT_FALSE(Exists("DataBase/Kavrel.loc"));
    EXPECT_FALSE(IsDataBaseLocked());
    EXPECT_EQ(W().Steps.back(), "UnView");
}

// ====================================================================== second start

namespace {

// An environment variable set (or unset, nullopt) for a scope, and put back at its end.
class EnvFor {
public:
    // The old value is read in the initialiser list, before the body changes the variable. The
    // name is kept as a pointer only, so it has to outlive the object, as a string literal does.
    EnvFor(const char* name, const std::optional<std::string>& value) : name_(name), old_(platform::host::GetEnv(name))
    {
        if (value) platform::host::SetEnv(name, *value);
        else platform::host::UnsetEnv(name);
    }
    ~EnvFor()
    {
        // A variable that was not set is removed again and not left empty, since the two can mean
        // different things to the code that reads it.
        if (old_) platform::host::SetEnv(name_, *old_);
        else platform::host::UnsetEnv(name_);
    }
    EnvFor(const EnvFor&) = delete;
    EnvFor& operator=(const EnvFor&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A folder of at least `bytes` bytes' path below the test run's folder.
std::string LongFolder(size_t bytes)
{
    // Pads the path with "x" up to the length asked for: a root of 40 bytes plus "/long-" makes
    // 46, so 120 takes 74 more. A path that is long enough already stays as it is, and 0 gives the
    // bare "/long-" folder.
    std::string path = platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("/tmp") + "/long-";
    if (path.size() < bytes) path += std::string(bytes - path.size(), 'x');
    fs::create_directories(path);
    return path;
}

// A short runtime folder of this user's own, as a session's /run/user/<uid> is: under /tmp,
// named after the test run's folder (unique), mode 0700; removed with the object.
class ShortRuntimeFolder {
public:
    ShortRuntimeFolder()
    {
        const std::string run = platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("/tmp/kavrel-test-x");
        path_ = "/tmp/kvrt-" + fs::path(run).filename().string();
        // Clears what an earlier run of the same name may have left, so the folder starts empty.
        fs::remove_all(path_);
        fs::create_directories(path_);
        // Replaces the mode outright, since the one that create_directories gives depends on the
        // umask.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace);
    }
    ~ShortRuntimeFolder()
    {
        std::error_code ec;
        // The form with an error code does not throw, which a destructor must not do; a folder
        // that cannot be removed is left.
        fs::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace

// Whatever TMPDIR is (a test run's can be 120 characters), the socket lies in the runtime folder
// when that is usable, else in this user's folder under /tmp, and a second start reaches it.
TEST_F(StartupTest, ASecondStartRaisesTheRunningWindow)
{
    const std::string ownFallback = "/tmp/kavrel-" + std::to_string(platform::host::EffectiveUserId());
    const ShortRuntimeFolder shortRuntime;
    const std::string longRuntime = LongFolder(120);
    // Private to the user like a good runtime folder, so its length is the only thing that can
    // rule it out.
    fs::permissions(longRuntime, fs::perms::owner_all, fs::perm_options::replace);
    const std::string openRuntime = LongFolder(0) + "open";
    fs::create_directories(openRuntime);
    // Mode 0711: others can pass through the folder but not list it. Even that is enough for the
    // socket to go to the fallback folder.
    fs::permissions(openRuntime, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::replace);
    struct Case {
        const char* what;
        std::optional<std::string> runtime;
        std::string folder; // where the socket must lie
    };
    const Case cases[] = {
        {"runtime folder set", shortRuntime.Path(), shortRuntime.Path()},
        {"runtime folder unset", std::nullopt, ownFallback},
        {"runtime folder too long", longRuntime, ownFallback},
        {"runtime folder open to others", openRuntime, ownFallback},
        {"runtime folder relative", std::string("run/user"), ownFallback},
    };
    // Stands for all the cases: a socket path that followed TMPDIR would miss the expected folder
    // in each of them.
    const EnvFor tmp("TMPDIR", LongFolder(120));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EnvFor runtime("XDG_RUNTIME_DIR", c.runtime);
        // The name is made from the program folder, so copies with different folders do not meet.
        // The suffix keeps the test's sockets apart from a copy that goes by the plain name.
        const std::string name = RunningCopy::NameFor(program_) + "-test";
        RunningCopy first(name);
        EXPECT_EQ(first.Path(), c.folder + "/" + name);
        ASSERT_FALSE(first.RaiseRunning());
        EXPECT_EQ(first.Why(), "") << "nobody listens: no copy runs, nothing to say";
        int raised = 0;
        ASSERT_TRUE(first.Listen([&raised] { ++raised; })) << first.Why();
        RunningCopy second(name);
        EXPECT_TRUE(second.RaiseRunning()) << second.Why();
        QTRY_COMPARE(raised, 1);
        // A copy that answers keeps its socket.
        EXPECT_FALSE(RunningCopy(name).Listen([] {}));
        // The copy that was refused above is gone by now. Its end must not have taken the first
        // copy's socket along, so the first one has to be reached once more.
        EXPECT_TRUE(RunningCopy(name).RaiseRunning());
        QTRY_COMPARE(raised, 2);
        // Another program folder is another copy.
        EXPECT_FALSE(RunningCopy(RunningCopy::NameFor(program_ + "-other") + "-test").RaiseRunning());
        EXPECT_NE(RunningCopy::NameFor(program_), RunningCopy::NameFor(program_ + "-other"));
    }
}

// A first copy that cannot listen writes why in the run log; a later start finds nobody to ask
// and goes on at once, saying why where it could not even ask.
TEST_F(StartupTest, AFirstCopyThatCannotListenIsLoggedAndALaterStartGoesOn)
{
    fs::remove(program_ + "/Kavrel.log");
    RunLog().LogStart("Kavrel.log", 3, 100);
    const ShortRuntimeFolder runtime;
    // The name is given directly here and not made with NameFor, because a folder of exactly this
    // name has to stand where the socket would be.
    const std::string name = "kavrel-listen-test";
    // A folder stands where the socket would: the name cannot be had, nor taken over.
    fs::create_directories(runtime.Path() + "/" + name + "/held");
    struct Case {
        const char* what;
        std::string folder;
        std::string folderWhy;
        bool laterSaysWhy;
    };
    // In the first case the folder can be used and nobody answers, so a later start has nothing to
    // report. In the second there is no folder, only the reason for that, so the later start
    // cannot even ask and has to say why.
    const Case cases[] = {
        {"name taken by a folder", runtime.Path(), "", false},
        {"no socket folder", "", "/tmp/kavrel-0 は使えません: 他のユーザーのフォルダです", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunningCopy first(name, c.folder, c.folderWhy);
        EXPECT_FALSE(first.Listen([] {}));
        ASSERT_NE(first.Why(), "");
        RunningCopy later(name, c.folder, c.folderWhy);
        EXPECT_FALSE(later.RaiseRunning());
        EXPECT_EQ(!later.Why().empty(), c.laterSaysWhy) << later.Why();
        const std::string log = ReadTextFile(RunLog().LogFileName(), "");
        // The log is read while it is still open, so the reason must be in the file as soon as
        // Listen has failed and not only after LogEnd.
        EXPECT_NE(log.find(first.Why()), std::string::npos) << log;
        if (c.laterSaysWhy) {
            EXPECT_NE(log.find(later.Why()), std::string::npos) << log;
        }
    }
    EXPECT_TRUE(fs::is_directory(runtime.Path() + "/" + name + "/held")) << "what stood there stays";
    RunLog().LogEnd();
}

TEST_F(StartupTest, TheRaisedWindowComesBackFromTheTaskBar)
{
    ASSERT_TRUE(W().Form_Load());
    W().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
    W().showMinimized();
    // The window system may carry out the change of state later, so both directions are awaited
    // and not checked at once.
    QTRY_VERIFY(W().isMinimized());
    W().BringToFront();
    QTRY_VERIFY(!W().isMinimized());
    EXPECT_TRUE(W().isVisible());
}

TEST_F(StartupTest, AStartedWindowShowsAFolderOfPictures)
{
    ASSERT_TRUE(W().Form_Load());
    x_.Dir("photos");
    // Twelve pictures of 160 x 120 whose colours shift with i, so no two are alike.
    for (int i = 0; i < 12; ++i) {
        QImage img(160, 120, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb((x * 255 / 160 + i * 20) % 256, (y * 255 / 120) % 256, (i * 37) % 256));
        ASSERT_TRUE(img.save(QString::fromStdString(x_.Host("photos/p" + std::to_string(i) + ".jpg"))));
    }
    const int32_t did = AddFolder(x_.Win("photos"), -1);
    ASSERT_GE(did, 0);
    W().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
    W().ctlPicList->AddDir(did);
    ctlSumCtrl& queue = W().ctlPicList->SumCtrl();
    // Waits until all three of the queue's counts are zero, for at most 30 seconds. The picture
    // information checked at the end comes from this work, so closing earlier could leave it
    // incomplete.
    QTRY_VERIFY_WITH_TIMEOUT(queue.Waiting(0) == 0 && queue.Waiting(1) == 0 && queue.Waiting(2) == 0, 30000);
    // Lets events that are still pending, such as repaints, be handled before the picture of the
    // window is taken.
    QApplication::processEvents();
    SaveShot(&W(), "startup-folder-open");
    // The exit stores the picture information the queue made.
    W().Unload(1);
    EXPECT_TRUE(Exists("DataBase/KavrelP.dat"));
}
