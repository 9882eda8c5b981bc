// The editor's dialogs on small screens under a window manager (openbox on screens of
// 1366 x 768, 1024 x 600 and 640 x 480): each opens from the editor's window as a user opens
// it, with its whole frame, title bar included, on the screen and every button on the screen
// without scrolling (or, where a body scrolls, reachable by scrolling it). One run per screen
// size opens the dialogs in turn: the setup dialogs of the Tool menu (the colour palette of the
// frame's colour with them), the options, the version window, the save question, and the
// scanner's windows (its choice, the window of a scanner that keeps the editor waiting, and
// the reading's progress) over a scripted SANE library.
#include "RetouchWindowTest.h"

#include "DialogFrameCheck.h"
#include "HostFile.h"
#include "LibraryBinding.h"
#include "WindowManagerRun.h"
#include "fomRetouch.h"
#include "modTwain.h"
#include "sane/ScriptedSane.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include <string>
#include <vector>

using namespace retouch_test;

namespace {

class DialogFrames : public WindowTest {};

class DialogFramesOnAWindowManager : public WindowTest {
protected:
    void TearDown() override
    {
        if (lib_) {
            // Nothing left waiting on SANE's thread outlives the test.
            release_();
            wmtest::EventsUntil([] { return twain::PendingSaneCalls() == 0; });
            platform::MapScannerLibrary("");
            platform::host::UnloadLibrary(lib_);
        }
        WindowTest::TearDown();
    }

    // The scanner library mapped to the scripted one: before the window loads, which turns the
    // scanner's menu items on only where the library is there.
    void MapScriptedScanner()
    {
        platform::MapScannerLibrary(KAVREL_SCRIPTED_SANE);
        lib_ = platform::host::LoadLibrary(KAVREL_SCRIPTED_SANE);
        ASSERT_NE(lib_, nullptr);
        set_ = reinterpret_cast<decltype(set_)>(platform::host::LibrarySymbol(lib_, "ScriptedSaneSet"));
        release_ = reinterpret_cast<decltype(release_)>(platform::host::LibrarySymbol(lib_, "ScriptedSaneRelease"));
        ASSERT_TRUE(set_ && release_);
    }
    // Two scanners whose reading of a grey picture holds until it is cancelled.
    void Script(bool holdDevices)
    {
        ScriptedSaneScript s{};
        s.deviceCount = 2;
        s.frameCount = 1;
        s.frames[0].params = {SANE_FRAME_GRAY, SANE_TRUE, 8, 8, 8, 8};
        s.frames[0].data = pixels_.data();
        s.frames[0].bytes = static_cast<long>(pixels_.size());
        s.frames[0].endStatus = SANE_STATUS_EOF;
        s.holdUntilCancel = 1;
        s.holdDevices = holdDevices ? 1 : 0;
        set_(&s);
    }

    void* lib_ = nullptr;
    void (*set_)(const ScriptedSaneScript*) = nullptr;
    void (*release_)() = nullptr;
    std::vector<uint8_t> pixels_ = std::vector<uint8_t>(64, 0x80);
};

// A dialog of the Tool menu and the button of it that opens a second one, if any.
struct Opening {
    const char* name;
    QAction* fomRetouch::*item;
    const char* nestedButton;
};

const Opening kOpenings[] = {
    {"resize", &fomRetouch::mnuToolResize, nullptr},
    {"frame", &fomRetouch::mnuToolFrame, "cmdFrameColor"},
    {"value", &fomRetouch::mnuToolValue, nullptr},
    {"contrast", &fomRetouch::mnuToolContrast, nullptr},
    {"shade", &fomRetouch::mnuToolShade, nullptr},
    {"sharp", &fomRetouch::mnuToolSharp, nullptr},
    {"monotone", &fomRetouch::mnuToolMonotone, nullptr},
    {"poster", &fomRetouch::mnuToolPoster, nullptr},
    {"emboss", &fomRetouch::mnuToolEnbos, nullptr},
    {"noise", &fomRetouch::mnuToolNoise, nullptr},
    {"histogram", &fomRetouch::mnuToolHist, nullptr},
    {"level", &fomRetouch::mnuToolLevel, nullptr},
    {"hsb", &fomRetouch::mnuToolHSV, nullptr},
    {"options", &fomRetouch::mnuToolSetup, nullptr},
    {"version", &fomRetouch::mnuHelpVersion, nullptr},
};

} // namespace

TEST_F(DialogFrames, OnAWindowManagerEveryDialogLiesOnTheScreen)
{
    if (wmtest::OnWindowManager()) GTEST_SKIP() << "the run on the window manager's screen";
    wmtest::ExpectPassesOnEveryScreenSize("DialogFramesOnAWindowManager.*");
}

TEST_F(DialogFramesOnAWindowManager, EveryDialogOpensWithItsFrameAndButtonsOnTheScreen)
{
    if (!wmtest::OnWindowManager()) GTEST_SKIP() << "run by OnAWindowManagerEveryDialogLiesOnTheScreen";
    // The screen as it is.
    platform::SetScreen(nullptr);
    MapScriptedScanner();
    if (HasFatalFailure()) return;
    auto win = Opened(320, 240);
    win->show();
    ASSERT_TRUE(wmtest::EventsUntil([&] { return wmtest::Framed(win.get()); })) << "the window manager framed no window";

    for (const Opening& o : kOpenings)
        wmtest::ExpectOpensOnTheScreen(o.name, [&] { (win.get()->*o.item)->trigger(); }, o.nestedButton);

    // The question of a modified picture, in the real message box.
    win->mnuToolReverceH_Click();
    ASSERT_TRUE(win->EditFlg);
    platform::SetMessageBoxService(nullptr);
    wmtest::ExpectOpensOnTheScreen("save-question", [&] { win->mnuFileOpen->trigger(); });
    platform::SetMessageBoxService(&boxes);

    Script(false);
    wmtest::ExpectOpensOnTheScreen("scanner-choice", [&] { win->mnuFileSelectScanner->trigger(); });
    // A scanner that keeps the editor waiting: the wait window, which leaves the editor usable.
    Script(true);
    wmtest::ExpectOpensOnTheScreen("scanner-wait", [&] { win->mnuFileSelectScanner->trigger(); }, nullptr, nullptr,
                                   wmtest::Showing::AnyDialog);
    release_();
    EXPECT_TRUE(wmtest::EventsUntil([] { return twain::PendingSaneCalls() == 0; }));
    // The reading's window, shown while the reading goes on; its cancel ends the scan.
    Script(false);
    wmtest::ExpectOpensOnTheScreen("scanner-progress", [&] {
        win->mnuFileReadScanner->trigger();
        EXPECT_TRUE(wmtest::EventsUntil([] { return !QApplication::overrideCursor() && twain::PendingSaneCalls() == 0; }));
    });
    win->close();
}
