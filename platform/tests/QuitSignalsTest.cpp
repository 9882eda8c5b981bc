#include "QuitSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

// Runs the message loop until the condition holds (or, failing, for a generous while).
template <class Cond>
bool LoopUntil(Cond cond)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(1);
    }
    return cond();
}

} // namespace

TEST(QuitSignals, EachSignalBecomesOneCallFromTheMessageLoop)
{
    std::vector<int> heard;
    platform::WatchQuitSignals([&heard](int sig) { heard.push_back(sig); });
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        const size_t before = heard.size();
        std::raise(sig);
        // Nothing runs inside the handler: the call waits for the loop.
        EXPECT_EQ(heard.size(), before);
        ASSERT_TRUE(LoopUntil([&] { return heard.size() == before + 1; }));
        EXPECT_EQ(heard.back(), sig);
    }
    // A second watch replaces the handler.
    int replaced = 0;
    platform::WatchQuitSignals([&replaced](int) { ++replaced; });
    std::raise(SIGTERM);
    ASSERT_TRUE(LoopUntil([&] { return replaced == 1; }));
    EXPECT_EQ(heard.size(), 3u);
    platform::StopWatchingQuitSignals();
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}
