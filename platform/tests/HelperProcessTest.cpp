// A helper's end as its starter awaits it: bounded, whether the helper ends with its channel,
// lives on after closing it, or is stopped.
#include "HelperProcess.h"
#include "TestDeadline.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

// Past this the test's own awaits give up, so that a wait without its bound fails in seconds.
constexpr milliseconds kTestBound{5000};

} // namespace

// The channel's end is not the helper's end: AwaitExit answers within its bound either way, and
// a helper that lives on is ended by a kill and reaped at once.
TEST(HelperProcess, ItsEndIsAwaitedWithinABound)
{
    // A wait that lost its bound never returns: the test ends the program rather than hang.
    const TestDeadline deadline(std::chrono::seconds(20));
    struct Case {
        const char* name;
        const char* script;
        bool endsByItself;
    } cases[] = {
        {"ends with its channel", "exit 0", true},
        {"closes its channel and lives on", "exec 3>&-; exec sleep 600", false},
        {"stops itself", "exec 3>&-; kill -STOP $$", false},
    };
    for (const auto& c : cases) {
        const auto helper = platform::HelperProcess::Start("sh", {"-c", c.script});
        ASSERT_NE(helper, nullptr) << c.name;
        EXPECT_TRUE(helper->AwaitEnd(kTestBound)) << c.name;
        const auto started = std::chrono::steady_clock::now();
        const milliseconds bound = c.endsByItself ? kTestBound : milliseconds(200);
        EXPECT_EQ(helper->AwaitExit(bound), c.endsByItself) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, kTestBound) << c.name;
        if (!c.endsByItself) {
            helper->Kill();
            EXPECT_TRUE(helper->AwaitExit(kTestBound)) << c.name;
        }
        helper->Reap();
        // Reaped: nothing more to wait for.
        EXPECT_TRUE(helper->AwaitExit(milliseconds(0))) << c.name;
    }
    EXPECT_EQ(platform::LiveHelpers(), 0);
}
