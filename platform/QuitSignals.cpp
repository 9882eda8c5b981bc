/*
 * Carries a signal out of handler context into the Qt event loop: the handler writes the signal's
 * number as one byte into a socket pair, and a notifier on the other end reads it back and runs
 * the stored callback there. The pair and the notifier are made on the first watch and kept until
 * the watch is stopped.
 */
#include "QuitSignals.h"

#include <QSocketNotifier>

#include <memory>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The handler may only write: the byte it writes wakes the notifier on the loop's thread.
int g_fds[2] = {-1, -1};

void OnSignal(int sig)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    if (g_fds[0] >= 0) (void)!::write(g_fds[0], &b, 1);
    errno = saved;
}

struct Watch {
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void(int)> onQuit;
};

Watch& State()
{
    static Watch w;
    return w;
}

} // namespace

void WatchQuitSignals(std::function<void(int)> onQuit)
{
    Watch& w = State();
    w.onQuit = std::move(onQuit);
    if (!w.notifier) {
        // Non-blocking at both ends: a full buffer cannot hang the handler, and the read loop ends
        // once the bytes are drained.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) return;
        w.notifier = std::make_unique<QSocketNotifier>(g_fds[1], QSocketNotifier::Read);
        QObject::connect(w.notifier.get(), &QSocketNotifier::activated, [] {
            unsigned char b = 0;
            while (::read(g_fds[1], &b, 1) == 1) {
                // Copied: the handler may replace or stop the watch.
                const std::function<void(int)> call = State().onQuit;
                if (call) call(b);
            }
        });
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
}

void StopWatchingQuitSignals()
{
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    // Default actions return before the descriptors close, so later signals no longer reach
    // OnSignal.
    for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
    Watch& w = State();
    w.notifier.reset();
    w.onQuit = nullptr;
    for (int& fd : g_fds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

} // namespace platform
