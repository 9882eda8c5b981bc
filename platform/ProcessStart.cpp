#include "ProcessStart.h"

#include "HostFile.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string_view>

extern char** environ;

namespace platform {

namespace {

// What the two processes between us and the program tell us through the pipe. One message is
// far below PIPE_BUF, so the two writers' messages never mix.
struct StartReport {
    int kind;  // kReportStarted, kReportFailed or kReportEnded
    int value; // the program's process id, the errno of what failed, or how the program ended
};
constexpr int kReportStarted = 1;
constexpr int kReportFailed = 2;
constexpr int kReportEnded = 3; // value: the program's wait status (-1 when it could not be waited for)

// Only async-signal-safe calls between fork and exec: the program may have threads.
void SendReport(int fd, int kind, int value)
{
    const StartReport r{kind, value};
    while (::write(fd, &r, sizeof r) < 0 && errno == EINTR) {
    }
}

bool HoldsNulByte(const std::string& s) { return s.find('\0') != std::string::npos; }

} // namespace

bool IsExecutableFile(const std::string& hostPath)
{
    if (hostPath.empty() || HoldsNulByte(hostPath)) return false;
    struct stat st {};
    if (::stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::faccessat(AT_FDCWD, hostPath.c_str(), X_OK, AT_EACCESS) == 0;
}

std::string FindOnPath(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos || HoldsNulByte(name)) return {};
    const auto path = host::GetEnv("PATH");
    const std::string_view folders = path ? std::string_view(*path) : std::string_view("/usr/local/bin:/usr/bin:/bin");
    size_t pos = 0;
    while (pos <= folders.size()) {
        size_t end = folders.find(':', pos);
        if (end == std::string_view::npos) end = folders.size();
        std::string folder(folders.substr(pos, end - pos));
        pos = end + 1;
        // An empty or relative entry would find programs in whatever the current folder is.
        if (folder.empty() || folder.front() != '/') continue;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        const std::string candidate = (folder == "/" ? folder : folder + '/') + name;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return {};
}

namespace {

// The middle process between us and the program and the pipes it reports through.
struct Launch {
    pid_t middle = -1;
    int startFd = -1; // read end: the program's id, or why it did not run; closes once it ran
    int endFd = -1;   // read end, watched starts only: how the program ended; closes after that
};

// Forks the middle process, which leaves our session and forks the program. Unwatched, the
// middle ends as soon as the program is forked, so that the program is nobody's child of ours;
// watched, it stays to wait for the program and sends its wait status through the end pipe.
// Checks nothing of the texts; middle -1 when nothing could be forked.
Launch Fork(const std::string& file, const std::string& program, const std::vector<std::string>& args,
            const std::string& workingFolder, bool watch)
{
    // Everything the children use is made here: after fork only async-signal-safe calls follow.
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const char* const folder = workingFolder.empty() ? nullptr : workingFolder.c_str();

    Launch l;
    int startFds[2];
    int endFds[2] = {-1, -1};
    if (::pipe2(startFds, O_CLOEXEC) != 0) return l;
    if (watch && ::pipe2(endFds, O_CLOEXEC) != 0) {
        ::close(startFds[0]);
        ::close(startFds[1]);
        return l;
    }
    const auto closeAll = [&] {
        for (int fd : {startFds[0], startFds[1], endFds[0], endFds[1]})
            if (fd >= 0) ::close(fd);
    };
    const pid_t middle = ::fork();
    if (middle < 0) {
        closeAll();
        return l;
    }
    if (middle == 0) {
        ::close(startFds[0]);
        if (endFds[0] >= 0) ::close(endFds[0]);
        ::setsid();
        if (watch) {
            // A SIGCHLD ignored here would reap the program before it could be waited for.
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            sigemptyset(&dfl.sa_mask);
            ::sigaction(SIGCHLD, &dfl, nullptr);
        }
        const pid_t child = ::fork();
        if (child == 0) {
            // A signal we ignore or block would stay ignored or blocked in the program.
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            sigemptyset(&dfl.sa_mask);
            ::sigaction(SIGPIPE, &dfl, nullptr);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            if (folder && ::chdir(folder) != 0) {
                SendReport(startFds[1], kReportFailed, errno);
                ::_exit(127);
            }
            ::execve(file.c_str(), argv.data(), environ);
            SendReport(startFds[1], kReportFailed, errno);
            ::_exit(127);
        }
        if (child < 0) SendReport(startFds[1], kReportFailed, errno);
        else SendReport(startFds[1], kReportStarted, static_cast<int>(child));
        ::close(startFds[1]);
        if (watch && child > 0) {
            int status = 0;
            pid_t r;
            while ((r = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
            }
            SendReport(endFds[1], kReportEnded, r == child ? status : -1);
        }
        ::_exit(0);
    }
    ::close(startFds[1]);
    if (endFds[1] >= 0) ::close(endFds[1]);
    l.middle = middle;
    l.startFd = startFds[0];
    l.endFd = endFds[0];
    return l;
}

// Reads the start pipe to its end (the program has been run, or both writers are gone) and
// closes it: the program's process id, 0 when it did not run.
int64_t ReadStart(int fd)
{
    int64_t pid = 0;
    bool failed = false;
    StartReport r{};
    size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, reinterpret_cast<char*>(&r) + got, sizeof r - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (got < sizeof r) continue;
        got = 0;
        if (r.kind == kReportStarted && r.value > 0) pid = r.value;
        else failed = true;
    }
    ::close(fd);
    return failed ? 0 : pid;
}

void Reap(pid_t pid)
{
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The texts checked and the program found: the file to run, "" when nothing can run.
std::string RunnableFile(const std::string& program, const std::vector<std::string>& args, const std::string& workingFolder)
{
    if (program.empty() || HoldsNulByte(program) || HoldsNulByte(workingFolder)) return {};
    for (const std::string& a : args)
        if (HoldsNulByte(a)) return {};
    return program.find('/') == std::string::npos ? FindOnPath(program) : program;
}

// Watches a started program's end pipe from the event loop: the middle's report of how the
// program ended, then the pipe's end, when the middle is reaped and the caller told.
class EndWatch : public QObject {
public:
    EndWatch(pid_t middle, int fd, std::function<void(bool)> ended)
        : QObject(QCoreApplication::instance()), middle_(middle), fd_(fd), ended_(std::move(ended)),
          notifier_(fd, QSocketNotifier::Read, this)
    {
        QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { Readable(); });
    }
    // The application going first leaves the middle to end by itself: the pipe closes under it.
    ~EndWatch() override
    {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    void Readable()
    {
        const ssize_t n = ::read(fd_, reinterpret_cast<char*>(&report_) + got_, sizeof report_ - got_);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n > 0) {
            got_ += static_cast<size_t>(n);
            if (got_ == sizeof report_) {
                got_ = 0;
                if (report_.kind == kReportEnded) {
                    const int st = report_.value;
                    succeeded_ = st >= 0 && WIFEXITED(st) && WEXITSTATUS(st) == 0;
                }
            }
            return;
        }
        // The middle has sent all it will and is ending.
        notifier_.setEnabled(false);
        ::close(fd_);
        fd_ = -1;
        Reap(middle_);
        const std::function<void(bool)> ended = std::move(ended_);
        const bool succeeded = succeeded_;
        deleteLater();
        if (ended) ended(succeeded);
    }

    pid_t middle_;
    int fd_;
    std::function<void(bool)> ended_;
    QSocketNotifier notifier_;
    StartReport report_{};
    size_t got_ = 0;
    bool succeeded_ = false;
};

} // namespace

int64_t StartDetached(const std::string& program, const std::vector<std::string>& args, const std::string& workingFolder)
{
    const std::string file = RunnableFile(program, args, workingFolder);
    if (file.empty()) return 0;
    const Launch l = Fork(file, program, args, workingFolder, false);
    if (l.middle < 0) return 0;
    const int64_t pid = ReadStart(l.startFd);
    Reap(l.middle);
    return pid;
}

int64_t StartWatched(const std::string& program, const std::vector<std::string>& args, const std::string& workingFolder,
                     std::function<void(bool succeeded)> ended)
{
    if (!QCoreApplication::instance()) return 0;
    const std::string file = RunnableFile(program, args, workingFolder);
    if (file.empty()) return 0;
    const Launch l = Fork(file, program, args, workingFolder, true);
    if (l.middle < 0) return 0;
    const int64_t pid = ReadStart(l.startFd);
    if (pid == 0) {
        // The middle ends as soon as the program's failed start has been waited for.
        ::close(l.endFd);
        Reap(l.middle);
        return 0;
    }
    new EndWatch(l.middle, l.endFd, std::move(ended));
    return pid;
}

} // namespace platform
