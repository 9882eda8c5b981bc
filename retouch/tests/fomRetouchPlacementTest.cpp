// The editor's window under a window manager, whose frame comes a moment after show() returns:
// at its first showing the whole frame, title bar and status line included, lies in the
// screen's available area (openbox on screens of 1366 x 768 and 640 x 480).
#include "RetouchTestSupport.h"

#include "WindowManagerRun.h"
#include "XScreen.h"
#include "fomRetouch.h"
#include "modRetouchSettings.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <memory>
#include <string>

using namespace retouch_test;

namespace {

// A suite name of its own lets the filter "RetouchOnAWindowManager.*" pick just the inner test.
// The outer test belongs to RetouchTest, so the nested run does not start it again.
class RetouchOnAWindowManager : public RetouchTest {};

// Gives "0,0 1366x768" for a rectangle of that screen size at the corner, for the failure
// messages.
std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" + std::to_string(r.height());
}

} // namespace

TEST_F(RetouchTest, OnAWindowManagerTheFrameLiesOnTheScreen)
{
    if (wmtest::OnWindowManager()) GTEST_SKIP() << "the run on the window manager's screen";
    for (const QSize size : {QSize(1366, 768), QSize(640, 480)}) {
        const wmtest::Run r = wmtest::RunOnWindowManager("RetouchOnAWindowManager.*", size);
        if (!r.available) GTEST_SKIP() << "no Xvfb with openbox on this machine";
        EXPECT_EQ(r.exitCode, 0) << size.width() << "x" << size.height() << "\n" << r.output;
        // The exit code is 0 for a skipped test too; this line of the output shows that the inner
        // test really ran and passed.
        EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
    }
}

TEST_F(RetouchOnAWindowManager, FirstShowingsKeepTheFrameOnTheScreen)
{
    if (!wmtest::OnWindowManager()) GTEST_SKIP() << "run by OnAWindowManagerTheFrameLiesOnTheScreen";
    // The screen as it is.
    platform::SetScreen(nullptr);
    // The available area leaves out what panels reserve, while the stored sizes below are taken
    // from the full screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect all = QGuiApplication::primaryScreen()->geometry();
    // Stored values count 15 to a pixel, so a width of 1366 is kept as 20490. The last case is as
    // high as the screen and starts 20 pixels down, so it would hang over the bottom edge if it
    // were used as stored.
    const struct {
        const char* what;
        RetouchPlacement placement;
    } cases[] = {
        {"first start", {-1, -1, -1, -1, 0}},
        {"stored as large as the screen at its corner", {0, 0, all.width() * 15, all.height() * 15, 0}},
        {"stored 20 pixels down", {0, 20 * 15, all.width() * 15, all.height() * 15, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MainWinPlacement = c.placement;
        // The placement is written before the window is made, so that loading the form starts from
        // it.
        ASSERT_TRUE(SaveSettings());
        auto w = std::make_unique<fomRetouch>();
        ASSERT_TRUE(w->Form_Load(""));
        w->show();
        const auto inside = [&] { return wmtest::FrameOnTheScreen(w.get(), area); };
        // Called only when a check fails, as the streamed text is not evaluated otherwise.
        const auto where = [&] {
            return Text(wmtest::WhereTheServerHas(w.get()).frame) + " in " + Text(area) + " (Qt has the frame at " +
                   Text(w->frameGeometry()) + ")";
        };
        EXPECT_TRUE(wmtest::EventsUntil(inside)) << where();
        // The condition is never true, so events are handled for the whole time limit, which
        // catches a frame that is moved again after it first fitted.
        wmtest::EventsUntil([] { return false; }, 300); // and it stays there
        EXPECT_TRUE(inside()) << where();
        // Measured from where the X server has the window, since the title bar pushes the content
        // down and could move the status line off the screen.
        const QRect status = wmtest::OnTheScreen(w->picStatus, wmtest::WhereTheServerHas(w.get()));
        EXPECT_LE(status.bottom(), area.bottom());
        w->close();
    }
}
