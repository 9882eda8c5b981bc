#include "RenameKiller.h"

#include "HostFile.h"

#include <elf.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__aarch64__)
#include <asm/ptrace.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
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

// Every system call of the machine's own kind is allowed, but the rename family, which stops
// for the tracer (PTRACE_EVENT_SECCOMP). Each number is one "jump if equal" over the next
// instruction (allow) to a trace.
#define KAVREL_TRACE_NR(nr)                                                                   \
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 1),                     \
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE)

#ifdef __NR_rename
#define KAVREL_TRACE_RENAMES                                                                  \
    KAVREL_TRACE_NR(__NR_rename), KAVREL_TRACE_NR(__NR_renameat), KAVREL_TRACE_NR(__NR_renameat2)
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
#define KAVREL_FILTER_HEAD                                                                    \
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offsetof(seccomp_data, arch))),  \
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0), BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW), \
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offsetof(seccomp_data, nr)))

// The kill runs: renames only.
sock_filter kFilter[] = {
    KAVREL_FILTER_HEAD,
    KAVREL_TRACE_RENAMES,
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
};

// The kill runs at every name change: renames, links and unlinks.
sock_filter kNameChangeFilter[] = {
    KAVREL_FILTER_HEAD,
    KAVREL_TRACE_RENAMES,
    KAVREL_TRACE_LINKS,
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
};

// The traced runs: renames, folders made, syncs, names taken away.
sock_filter kTraceFilter[] = {
    KAVREL_FILTER_HEAD,
    KAVREL_TRACE_RENAMES,
#ifdef __NR_mkdir
    KAVREL_TRACE_NR(__NR_mkdir),
#endif
    KAVREL_TRACE_NR(__NR_mkdirat),
    KAVREL_TRACE_NR(__NR_fsync),
    KAVREL_TRACE_NR(__NR_fdatasync),
#ifdef __NR_unlink
    KAVREL_TRACE_NR(__NR_unlink),
#endif
    KAVREL_TRACE_NR(__NR_unlinkat),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
};

#undef KAVREL_FILTER_HEAD
#undef KAVREL_TRACE_LINKS
#undef KAVREL_TRACE_RENAMES
#undef KAVREL_TRACE_NR

bool IsRenameCall(uint64_t nr)
{
#ifdef __NR_rename
    if (nr == __NR_rename) return true;
#endif
    return nr == __NR_renameat || nr == __NR_renameat2;
}

// What a traced run keeps: the calls recorded, the ones waiting for their return, the fault.
struct Trace {
    bool failFolderSyncs = false;
    std::vector<TracedCall> calls;
    std::map<pid_t, TracedCall> pending;
};

std::string ProcPath(pid_t tid, const std::string& rest) { return "/proc/" + std::to_string(tid) + "/" + rest; }

std::string ReadLink(const std::string& path)
{
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// A text of the stopped thread's memory, up to its NUL.
std::string ReadText(pid_t tid, uint64_t address)
{
    std::string out;
    for (size_t offset = 0; offset < 4096; offset += sizeof(long)) {
        errno = 0;
        const long word = ptrace(PTRACE_PEEKDATA, tid, reinterpret_cast<void*>(address + offset), nullptr);
        if (errno != 0) break;
        const char* bytes = reinterpret_cast<const char*>(&word);
        for (size_t i = 0; i < sizeof word; ++i) {
            if (bytes[i] == '\0') return out;
            out += bytes[i];
        }
    }
    return out;
}

// The absolute path a call's (folder descriptor, path) pair names.
std::string PathAt(pid_t tid, uint64_t dirFd, uint64_t address)
{
    const std::string name = ReadText(tid, address);
    if (!name.empty() && name[0] == '/') return name;
    const int fd = static_cast<int>(dirFd);
    const std::string base = ReadLink(fd == AT_FDCWD ? ProcPath(tid, "cwd") : ProcPath(tid, "fd/" + std::to_string(fd)));
    return name.empty() ? base : base + "/" + name;
}

// Makes the stopped call return -error without being made (seccomp: a call number of -1 skips
// it, and the return register holds what the program sees).
bool FailCall(pid_t tid, int error)
{
#if defined(__x86_64__)
    user_regs_struct regs{};
    if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0) return false;
    regs.orig_rax = static_cast<unsigned long long>(-1LL);
    regs.rax = static_cast<unsigned long long>(-static_cast<long long>(error));
    return ptrace(PTRACE_SETREGS, tid, nullptr, &regs) == 0;
#elif defined(__aarch64__)
    int nr = -1;
    iovec nrVec{&nr, sizeof nr};
    if (ptrace(PTRACE_SETREGSET, tid, reinterpret_cast<void*>(NT_ARM_SYSTEM_CALL), &nrVec) != 0) return false;
    user_pt_regs regs{};
    iovec regVec{&regs, sizeof regs};
    if (ptrace(PTRACE_GETREGSET, tid, reinterpret_cast<void*>(NT_PRSTATUS), &regVec) != 0) return false;
    regs.regs[0] = static_cast<uint64_t>(-static_cast<int64_t>(error));
    return ptrace(PTRACE_SETREGSET, tid, reinterpret_cast<void*>(NT_PRSTATUS), &regVec) == 0;
#endif
}

// A traced run's stop at a call of its filter: the call is recorded at its return (the thread
// goes on to its exit stop, true), failed at once, or let through unrecorded (false).
bool TraceCall(pid_t tid, const __ptrace_syscall_info& info, Trace& trace)
{
    const uint64_t nr = info.seccomp.nr;
    const uint64_t* a = info.seccomp.args;
    TracedCall call;
    if (IsRenameCall(nr)) {
        call.kind = TracedCall::Rename;
#ifdef __NR_rename
        if (nr == __NR_rename) {
            call.from = PathAt(tid, static_cast<uint64_t>(AT_FDCWD), a[0]);
            call.path = PathAt(tid, static_cast<uint64_t>(AT_FDCWD), a[1]);
        } else
#endif
        {
            call.from = PathAt(tid, a[0], a[1]);
            call.path = PathAt(tid, a[2], a[3]);
        }
    } else if (nr == __NR_mkdirat) {
        call.kind = TracedCall::MakeFolder;
        call.path = PathAt(tid, a[0], a[1]);
#ifdef __NR_mkdir
    } else if (nr == __NR_mkdir) {
        call.kind = TracedCall::MakeFolder;
        call.path = PathAt(tid, static_cast<uint64_t>(AT_FDCWD), a[0]);
#endif
    } else if (nr == __NR_unlinkat) {
        call.kind = TracedCall::Unlink;
        call.path = PathAt(tid, a[0], a[1]);
#ifdef __NR_unlink
    } else if (nr == __NR_unlink) {
        call.kind = TracedCall::Unlink;
        call.path = PathAt(tid, static_cast<uint64_t>(AT_FDCWD), a[0]);
#endif
    } else {
        const std::string fd = ProcPath(tid, "fd/" + std::to_string(static_cast<int>(a[0])));
        platform::host::EntryStat st;
        if (platform::host::StatPath(fd, st) != 0 || !st.IsFolder()) return false;
        call.kind = TracedCall::SyncFolder;
        call.path = ReadLink(fd);
        if (trace.failFolderSyncs && FailCall(tid, EIO)) {
            call.result = -EIO;
            trace.calls.push_back(std::move(call));
            return false;
        }
    }
    trace.pending[tid] = std::move(call);
    return true;
}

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

// A run under the tracer: killed at its k-th rename when k > 0, or traced to its end when a trace is given.
RenameKillResult Run(const std::vector<std::string>& argv, int k, RenameKillPoint point, KillCalls calls,
                     Trace* trace)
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
    if (trace) {
        prog.len = static_cast<unsigned short>(std::size(kTraceFilter));
        prog.filter = kTraceFilter;
    } else if (calls == KillCalls::Renames) {
        prog.len = static_cast<unsigned short>(std::size(kFilter));
        prog.filter = kFilter;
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
        if (signal == SIGTRAP && event == PTRACE_EVENT_SECCOMP && trace) {
            __ptrace_syscall_info info{};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, tid, reinterpret_cast<void*>(sizeof info), &info) > 0
                && info.op == PTRACE_SYSCALL_INFO_SECCOMP) {
                if (IsRenameCall(info.seccomp.nr)) ++result.renames;
                if (TraceCall(tid, info, *trace)) {
                    ptrace(PTRACE_SYSCALL, tid, nullptr, nullptr);
                    continue;
                }
            }
            Resume(tid);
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
            if (trace && trace->pending.count(tid) != 0) {
                __ptrace_syscall_info info{};
                if (ptrace(PTRACE_GET_SYSCALL_INFO, tid, reinterpret_cast<void*>(sizeof info), &info) > 0
                    && info.op == PTRACE_SYSCALL_INFO_EXIT) {
                    TracedCall call = std::move(trace->pending[tid]);
                    trace->pending.erase(tid);
                    call.result = info.exit.rval;
                    trace->calls.push_back(std::move(call));
                    Resume(tid);
                    continue;
                }
                ptrace(PTRACE_SYSCALL, tid, nullptr, nullptr);
                continue;
            }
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

} // namespace

RenameKillResult RunKilledAtRename(const std::vector<std::string>& argv, int k, RenameKillPoint point, KillCalls calls)
{
    return Run(argv, k, point, calls, nullptr);
}

TraceResult RunTraced(const std::vector<std::string>& argv, bool failFolderSyncs)
{
    Trace trace;
    trace.failFolderSyncs = failFolderSyncs;
    TraceResult result;
    static_cast<RenameKillResult&>(result) = Run(argv, 0, RenameKillPoint::AtEntry, KillCalls::Renames, &trace);
    result.calls = std::move(trace.calls);
    return result;
}

} // namespace testsupport
