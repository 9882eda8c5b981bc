#include "PrintServiceWait.h"

#include "Printers.h"
#include "ServiceWait.h"

#include <QApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// How long a wait goes before its window shows: a service that answers does so sooner, and the
// window would only flash.
constexpr int kWaitWindowDelayMs = 1000;
// How long the program's end waits for the work of waits given up.
constexpr int kEndWaitMs = 2000;
// Work tried again (KeepTryingPrintServiceWork): the longest spacing of its tries, and how long
// it goes on in all.
constexpr auto kMostTrySpacing = std::chrono::seconds(30);
constexpr auto kTryingFor = std::chrono::minutes(10);

// One piece of work on its thread. The waiter is told under the lock, and only while it still
// waits, so the wait is alive whenever it is told.
struct Work {
    std::mutex lock;
    bool ended = false;
    ServiceWait* wait = nullptr;
};

// The threads of the works: each is joined by the next wait that finds it ended, or at the end.
struct Threads {
    std::mutex lock;
    std::condition_variable changed; // a work ended, or the works tried again are to stop
    std::vector<std::pair<std::thread, std::shared_ptr<Work>>> running;
    // Counts the stops of the works tried again: a work stops when it changes.
    uint64_t stops = 0;
    // The program's end: the works tried again then have one last try, done by this time.
    std::optional<std::chrono::steady_clock::time_point> lastTryBy;

    // Waits for the spacing before a try, under lock: the bound of each wait of the try (its
    // steps' own, or what is left of the end's last try), or nothing when the works tried again
    // were stopped since `since` (and not for a last try); last: it is the last.
    std::optional<int32_t> PauseBeforeTry(std::chrono::steady_clock::duration spacing, uint64_t since, bool& last)
    {
        std::unique_lock<std::mutex> g(lock);
        last = changed.wait_for(g, spacing, [&] { return stops != since; });
        if (!last) return PrintServiceWaitMs();
        if (!lastTryBy) return std::nullopt;
        // The connection and each answer of the try are waited for in turn. A try that comes
        // after the end's wait is left to end with the program.
        constexpr int64_t kSteps = 4;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*lastTryBy - std::chrono::steady_clock::now());
        return static_cast<int32_t>(std::clamp<int64_t>(left.count() / kSteps, 1, PrintServiceWaitMs()));
    }
    // lastTryBy: the works tried again have one last try, done by then.
    void StopTrying(std::optional<std::chrono::steady_clock::time_point> lastTry = std::nullopt)
    {
        std::lock_guard<std::mutex> g(lock);
        ++stops;
        lastTryBy = lastTry;
        changed.notify_all();
    }

    void JoinEnded()
    {
        std::vector<std::thread> done;
        {
            std::lock_guard<std::mutex> g(lock);
            for (auto it = running.begin(); it != running.end();) {
                bool over;
                {
                    std::lock_guard<std::mutex> w(it->second->lock);
                    over = it->second->ended;
                }
                if (over) {
                    done.push_back(std::move(it->first));
                    it = running.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (std::thread& t : done) t.join();
    }
    // Waits at most about waitMs for the works to end; one still in the service's own waits
    // then (a document handed to a service that stopped answering, which libcups waits for
    // minutes) is left to end with the program.
    void JoinAll(int32_t waitMs)
    {
        std::unique_lock<std::mutex> g(lock);
        changed.wait_for(g, std::chrono::milliseconds(waitMs), [this] {
            for (auto& [t, w] : running) {
                std::lock_guard<std::mutex> l(w->lock);
                if (!w->ended) return false;
            }
            return true;
        });
        std::vector<std::pair<std::thread, std::shared_ptr<Work>>> all;
        all.swap(running);
        g.unlock();
        for (auto& [t, w] : all) {
            bool over;
            {
                std::lock_guard<std::mutex> l(w->lock);
                over = w->ended;
            }
            if (over) t.join();
            else t.detach();
        }
    }
};

Threads& WorkThreads()
{
    // Never destroyed: a work left to end with the program still finds it.
    static Threads* const threads = new Threads;
    return *threads;
}

// Starts the work on a thread of its own with this thread's print server; the wait (null: none)
// is told when it ends.
std::shared_ptr<Work> StartWork(std::function<void()> work, ServiceWait* wait)
{
    Threads& threads = WorkThreads();
    auto state = std::make_shared<Work>();
    state->wait = wait;
    std::lock_guard<std::mutex> g(threads.lock);
    threads.running.emplace_back(std::thread([state, work = std::move(work), server = platform::PrintServer()] {
                                     platform::UsePrintServer(server);
                                     work();
                                     {
                                         std::lock_guard<std::mutex> w(state->lock);
                                         state->ended = true;
                                         if (state->wait) state->wait->Finish();
                                     }
                                     // Under the threads' lock, not the work's: a waiter at the
                                     // end looks at every work under it.
                                     std::lock_guard<std::mutex> l(WorkThreads().lock);
                                     WorkThreads().changed.notify_all();
                                 }),
                                 state);
    return state;
}

} // namespace

bool AwaitPrintService(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app) || QThread::currentThread() != app->thread()) {
        work();
        return true;
    }
    Threads& threads = WorkThreads();
    threads.JoinEnded();
    static const bool joinAtQuit = [app] {
        // The program's end gives the work left behind a moment to end while the application is
        // still there, and never waits long for it: it is work the user gave up. A document
        // given up is never whole at the service unless the user was told that it may print, so
        // a withdrawal cut short by the end prints nothing either.
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { EndPrintServiceWork(); });
        return true;
    }();
    (void)joinAtQuit;

    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = QApplication::activeWindow();
    // The windows open now (the main window, the print dialogs) are held while the service is
    // waited for. The owner closing gives the wait up like the user's キャンセル: the command
    // that waited is gone, and what it left behind is taken back by the caller.
    ServiceWait wait(owner, {QStringLiteral("fomPrintWait"), QString::fromUtf8("印刷"),
                             QString::fromUtf8("印刷サービス (CUPS) の応答を待っています・・・"), 340, kWaitWindowDelayMs,
                             true});
    const std::shared_ptr<Work> state = StartWork(std::move(work), &wait);
    // Ends with the work, the wait window's キャンセル or the owner window closing.
    wait.Exec();
    bool ended;
    {
        std::lock_guard<std::mutex> w(state->lock);
        state->wait = nullptr;
        ended = state->ended;
    }
    if (ended) threads.JoinEnded();
    return ended;
}

ServiceWaitWindow* PrintServiceWaitWindow()
{
    const ServiceWait* wait = ServiceWait::Current();
    ServiceWaitWindow* window = wait ? wait->Window() : nullptr;
    return window && window->isVisible() && window->objectName() == QLatin1String("fomPrintWait") ? window : nullptr;
}

void KeepTryingPrintServiceWork(std::function<bool(int32_t waitMs)> tryOnce)
{
    Threads& threads = WorkThreads();
    uint64_t since = 0;
    {
        std::lock_guard<std::mutex> g(threads.lock);
        since = threads.stops;
    }
    StartWork(
        [tryOnce = std::move(tryOnce), since] {
            const auto until = std::chrono::steady_clock::now() + kTryingFor;
            std::chrono::steady_clock::duration spacing = std::chrono::milliseconds(PrintServiceWaitMs());
            for (;;) {
                bool last = false;
                const std::optional<int32_t> waitMs = WorkThreads().PauseBeforeTry(spacing, since, last);
                if (!waitMs || tryOnce(*waitMs) || last || std::chrono::steady_clock::now() + spacing > until) return;
                spacing = std::min<std::chrono::steady_clock::duration>(spacing * 2, kMostTrySpacing);
            }
        },
        nullptr);
}

void FinishAbandonedPrintServiceWork()
{
    WorkThreads().StopTrying();
    WorkThreads().JoinAll(PrintServiceWaitMs() * 3);
}

void EndPrintServiceWork()
{
    // A cancel still owed has one last try within the end's wait: the service may answer now.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndWaitMs);
    WorkThreads().StopTrying(end);
    WorkThreads().JoinAll(kEndWaitMs);
}
