#include "ProcessStart.h"

#include "HostFile.h"
#include "ProgramStart.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

extern char** environ;

namespace platform {

namespace {

// What the two processes between us and the program tell us through the pipe. One message is
// far below PIPE_BUF, so the two writers' messages never mix.
struct StartReport {
    int kind;  // kReportStarted or kReportFailed
    int value; // the program's process id, or the errno of what failed
};
constexpr int kReportStarted = 1;
constexpr int kReportFailed = 2;

// Only async-signal-safe calls between fork and exec: the program may have threads.
void SendReport(int fd, int kind, int value)
{
    const StartReport r{kind, value};
    while (::write(fd, &r, sizeof r) < 0 && errno == EINTR) {
    }
}

bool HoldsNulByte(const std::string& s) { return s.find('\0') != std::string::npos; }

} // namespace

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

int64_t StartDetached(const std::string& program, const std::vector<std::string>& args, const std::string& workingFolder)
{
    if (program.empty() || HoldsNulByte(program) || HoldsNulByte(workingFolder)) return 0;
    for (const std::string& a : args)
        if (HoldsNulByte(a)) return 0;
    const std::string file = program.find('/') == std::string::npos ? FindOnPath(program) : program;
    if (file.empty()) return 0;

    // Everything the children use is made here: after fork only async-signal-safe calls follow.
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const char* const folder = workingFolder.empty() ? nullptr : workingFolder.c_str();

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return 0;
    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return 0;
    }
    if (middle == 0) {
        // The middle process leaves our session and ends as soon as it has started the
        // program, so that the program is nobody's child of ours: the system reaps it.
        ::close(pipeFds[0]);
        ::setsid();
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
                SendReport(pipeFds[1], kReportFailed, errno);
                ::_exit(127);
            }
            ::execve(file.c_str(), argv.data(), environ);
            SendReport(pipeFds[1], kReportFailed, errno);
            ::_exit(127);
        }
        if (child < 0) SendReport(pipeFds[1], kReportFailed, errno);
        else SendReport(pipeFds[1], kReportStarted, static_cast<int>(child));
        ::_exit(0);
    }

    ::close(pipeFds[1]);
    // The pipe closes when the program has been run (close-on-exec) or both writers are gone.
    int64_t pid = 0;
    bool failed = false;
    StartReport r{};
    size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], reinterpret_cast<char*>(&r) + got, sizeof r - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (got < sizeof r) continue;
        got = 0;
        if (r.kind == kReportStarted && r.value > 0) pid = r.value;
        else failed = true;
    }
    ::close(pipeFds[0]);
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    return failed ? 0 : pid;
}

} // namespace platform
