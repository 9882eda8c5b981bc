#include "HelperProcess.h"

#include "ProgramStart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {

namespace {

constexpr int kChannelFd = 3;
std::atomic<int> g_live{0};

} // namespace

std::shared_ptr<HelperProcess> HelperProcess::Start(const std::string& program, const std::vector<std::string>& args)
{
    const std::string file = FindProgram(program);
    if (file.empty()) return nullptr;
    for (const std::string& a : args)
        if (a.find('\0') != std::string::npos) return nullptr;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
    // The child's end above the standard descriptors and descriptor 3, so that its copy onto 3
    // is a real copy (which is not closed on exec).
    const int childEnd = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    ::close(fds[1]);
    if (childEnd < 0) {
        ::close(fds[0]);
        return nullptr;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(file.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, childEnd, kChannelFd);
    // A group of its own: a kill ends what the helper's libraries started too.
    posix_spawnattr_setpgroup(&attr, 0);
    // Signals we ignore or block would stay so in the helper.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, file.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(childEnd);
    if (rc != 0) {
        ::close(fds[0]);
        return nullptr;
    }
    std::shared_ptr<HelperProcess> helper(new HelperProcess);
    helper->pid_ = pid;
    helper->fd_ = fds[0];
    ++g_live;
    return helper;
}

HelperProcess::~HelperProcess()
{
    if (fd_ >= 0) ::close(fd_);
    Kill();
    // Never waited for here: a killed process inside a device's driver may take its time to
    // go, and whoever drops the last hold on it must not wait with it.
    std::lock_guard guard(lock_);
    if (reaped_ || pid_ <= 0) return;
    std::thread([pid = static_cast<pid_t>(pid_)] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        --g_live;
    }).detach();
}

bool HelperProcess::Send(const void* data, size_t bytes) { return SendOnChannel(fd_, data, bytes); }

bool HelperProcess::Receive(void* data, size_t bytes) { return ReceiveOnChannel(fd_, data, bytes); }

void HelperProcess::EndSending() { ::shutdown(fd_, SHUT_WR); }

bool HelperProcess::AwaitEnd(std::chrono::milliseconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    char sink[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
        if (r < 0 && errno != EINTR) return false;
        if (r <= 0) continue;
        const ssize_t n = ::recv(fd_, sink, sizeof sink, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
    }
}

bool HelperProcess::AwaitExit(std::chrono::milliseconds bound)
{
    int pidfd = -1;
    {
        std::lock_guard guard(lock_);
        if (reaped_ || pid_ <= 0) return true;
        // Opened under the lock: an unreaped child keeps its number, so the descriptor is its.
        // Through syscall: Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage.
        pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid_), 0));
    }
    // Without a process descriptor (an old kernel) the end cannot be awaited: the caller kills.
    if (pidfd < 0) return false;
    const auto until = std::chrono::steady_clock::now() + bound;
    bool ended = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{pidfd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::clamp<int64_t>(left.count(), 0, 1000)));
        if (r > 0) {
            ended = true;
            break;
        }
        if ((r < 0 && errno != EINTR) || left.count() <= 0) break;
    }
    ::close(pidfd);
    return ended;
}

void HelperProcess::Kill()
{
    std::lock_guard guard(lock_);
    // Once reaped its number may be another's.
    if (reaped_ || pid_ <= 0) return;
    ::kill(-static_cast<pid_t>(pid_), SIGKILL);
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
}

void HelperProcess::Reap()
{
    {
        std::lock_guard guard(lock_);
        if (reaped_ || pid_ <= 0) return;
    }
    // Waited for without the lock and without reaping, so that a kill meanwhile still reaches
    // it; reaped under the lock, so that no kill can reach a process that took its number.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard guard(lock_);
    if (reaped_) return;
    while (::waitpid(static_cast<pid_t>(pid_), nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    --g_live;
}

int LiveHelpers() { return g_live.load(); }

} // namespace platform
