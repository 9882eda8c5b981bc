#include "RenameKiller.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <set>

extern char** environ;

namespace testsupport {

bool RenameKillResult::Exited() const { return status >= 0 && WIFEXITED(status); }

int RenameKillResult::ExitCode() const { return Exited() ? WEXITSTATUS(status) : -1; }

namespace {

#if defined(__x86_64__)
constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#error "RenameKiller knows the system call numbers of x86-64 and AArch64 only"
#endif

// Every system call of the machine's own kind is allowed, but those counted, which stop for
// the tracer (PTRACE_EVENT_SECCOMP). Each number is one "jump if equal" over the next
// instruction (allow) to a trace.
#define KAVREL_TRACE_NR(nr)                                                                   \
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 1),                     \
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE)
#define KAVREL_LOAD_NR                                                                        \
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offsetof(seccomp_data, arch))), \
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0), BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW), \
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offsetof(seccomp_data, nr)))
#ifdef __NR_rename
#define KAVREL_TRACE_RENAMES KAVREL_TRACE_NR(__NR_rename), KAVREL_TRACE_NR(__NR_renameat), KAVREL_TRACE_NR(__NR_renameat2)
#else
#define KAVREL_TRACE_RENAMES KAVREL_TRACE_NR(__NR_renameat), KAVREL_TRACE_NR(__NR_renameat2)
#endif
#ifdef __NR_link
#define KAVREL_TRACE_LINKS                                                                    \
    KAVREL_TRACE_NR(__NR_link), KAVREL_TRACE_NR(__NR_linkat), KAVREL_TRACE_NR(__NR_unlink),   \
        KAVREL_TRACE_NR(__NR_unlinkat)
#else
#define KAVREL_TRACE_LINKS KAVREL_TRACE_NR(__NR_linkat), KAVREL_TRACE_NR(__NR_unlinkat)
#endif

sock_filter kRenameFilter[] = {
    KAVREL_LOAD_NR,
    KAVREL_TRACE_RENAMES,
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
};

sock_filter kNameChangeFilter[] = {
    KAVREL_LOAD_NR,
    KAVREL_TRACE_RENAMES,
    KAVREL_TRACE_LINKS,
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
};

#undef KAVREL_TRACE_LINKS
#undef KAVREL_TRACE_RENAMES
#undef KAVREL_LOAD_NR
#undef KAVREL_TRACE_NR

// The child side between fork and exec: only calls that are safe after a fork of a process
// with threads.
[[noreturn]] void StartTraced(char* const* argv, char* const* envp, const sock_fprog& prog)
{
    setpgid(0, 0);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    // Waits for the tracer to set its options before anything is traced.
    raise(SIGSTOP);
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(126);
    if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &prog) != 0) _exit(126);
    execve(argv[0], argv, envp);
    _exit(127);
}

std::vector<std::string> ChildEnvironment()
{
    std::vector<std::string> env;
    bool asan = false;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string entry = *e;
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
            entry += ":detect_leaks=0";
            asan = true;
        }
        env.push_back(std::move(entry));
    }
    if (!asan) env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

void Resume(pid_t tid, int signal = 0)
{
    ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal)));
}

} // namespace

RenameKillResult RunKilledAtRename(const std::vector<std::string>& argv, int k, RenameKillPoint point, KillCalls calls)
{
    RenameKillResult result;
    if (argv.empty() || k < 0) {
        result.error = "no program, or a negative rename number";
        return result;
    }
    std::vector<std::string> args = argv;
    std::vector<std::string> env = ChildEnvironment();
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    sock_fprog prog{};
    if (calls == KillCalls::Renames) {
        prog.len = static_cast<unsigned short>(std::size(kRenameFilter));
        prog.filter = kRenameFilter;
    } else {
        prog.len = static_cast<unsigned short>(std::size(kNameChangeFilter));
        prog.filter = kNameChangeFilter;
    }

    const pid_t pid = fork();
    if (pid < 0) {
        result.error = std::string("fork: ") + std::strerror(errno);
        return result;
    }
    if (pid == 0) StartTraced(argp.data(), envp.data(), prog);
    setpgid(pid, pid); // as the child does, so that the group is its own before we wait on it

    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGSTOP) {
        result.error = "the program did not stop for its tracer";
        if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        result.status = status;
        return result;
    }
    const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK
                         | PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
    if (ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(options)) != 0) {
        result.error = std::string("ptrace options: ") + std::strerror(errno);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        result.status = status;
        return result;
    }
    Resume(pid);

    std::set<pid_t> known = {pid};
    pid_t awaitingReturn = 0; // the thread whose k-th rename is to return before the kill
    bool killSent = false;
    const auto killAll = [&] {
        kill(-pid, SIGKILL);
        killSent = true;
        result.killed = true;
    };
    for (;;) {
        const pid_t tid = waitpid(-pid, &status, __WALL);
        if (tid < 0) {
            if (errno == EINTR) continue;
            break; // ECHILD: the program and everything it started are gone
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (tid == pid) result.status = status;
            known.erase(tid);
            continue;
        }
        if (!WIFSTOPPED(status)) continue;
        const int signal = WSTOPSIG(status);
        const int event = status >> 16;
        if (killSent) {
            Resume(tid); // SIGKILL is pending: it ends there
            continue;
        }
        if (known.insert(tid).second && signal == SIGSTOP) {
            Resume(tid); // a new thread or process starts stopped for its tracer
            continue;
        }
        if (signal == SIGTRAP && event == PTRACE_EVENT_SECCOMP) {
            ++result.renames;
            if (k > 0 && result.renames == k) {
                if (point == RenameKillPoint::AtEntry) {
                    // A fatal signal that arrives during the seccomp stop skips the call.
                    killAll();
                    continue;
                }
                awaitingReturn = tid;
                ptrace(PTRACE_SYSCALL, tid, nullptr, nullptr);
                continue;
            }
            Resume(tid);
            continue;
        }
        if (signal == (SIGTRAP | 0x80)) {
            if (tid == awaitingReturn) {
                __ptrace_syscall_info info{};
                if (ptrace(PTRACE_GET_SYSCALL_INFO, tid, reinterpret_cast<void*>(sizeof info), &info) > 0
                    && info.op == PTRACE_SYSCALL_INFO_EXIT) {
                    killAll();
                    continue;
                }
                ptrace(PTRACE_SYSCALL, tid, nullptr, nullptr);
                continue;
            }
            Resume(tid);
            continue;
        }
        if (signal == SIGTRAP && event != 0) {
            Resume(tid); // clone, fork, vfork, exec
            continue;
        }
        siginfo_t info{};
        if (ptrace(PTRACE_GETSIGINFO, tid, nullptr, &info) != 0) {
            Resume(tid); // a group stop: let it run on
            continue;
        }
        Resume(tid, signal); // a signal for the program: delivered
    }
    if (result.status < 0) result.error = "the program's end was not seen";
    return result;
}

} // namespace testsupport
