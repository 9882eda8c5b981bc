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
#include <utility>
#include <vector>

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

// The seccomp filters. Every system call of the machine's own kind is allowed, but those a run
// stops at (PTRACE_EVENT_SECCOMP): each number is one "jump if equal" over the next instruction
// (allow) to a trace. The stops for writes carry kWriteStop as their data, so that the tracer
// tells them from the counted ones by the event's message alone.
constexpr uint16_t kCountedStop = 0;
constexpr uint16_t kWriteStop = 1;

// The open flags that make an opening a write. O_TMPFILE (which holds O_DIRECTORY's bits and
// needs O_WRONLY or O_RDWR) opens a file without a name and is no write of a named file.
constexpr uint32_t kWriteFlags = O_WRONLY | O_RDWR | O_TRUNC | O_CREAT;

sock_filter Stmt(uint16_t code, uint32_t k) { return sock_filter{code, 0, 0, k}; }
sock_filter Jump(uint16_t code, uint32_t k, uint8_t jt, uint8_t jf) { return sock_filter{code, jt, jf, k}; }

void StopAt(std::vector<sock_filter>& f, long nr, uint16_t data)
{
    f.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 1));
    f.push_back(Stmt(BPF_RET | BPF_K, SECCOMP_RET_TRACE | data));
}

// A call that opens with flags in argument `flagsArg`: stops when they write to a named file.
// The flags are an int, the low half of the argument on these little-endian machines.
void StopAtWritingOpen(std::vector<sock_filter>& f, long nr, unsigned flagsArg)
{
    const uint32_t flags = static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * flagsArg);
    f.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 6)); // not this call: past the block
    f.push_back(Stmt(BPF_LD | BPF_W | BPF_ABS, flags));
    f.push_back(Jump(BPF_JMP | BPF_JSET | BPF_K, kWriteFlags, 0, 3)); // no write flag: allow
    f.push_back(Stmt(BPF_ALU | BPF_AND | BPF_K, static_cast<uint32_t>(O_TMPFILE)));
    f.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(O_TMPFILE), 1, 0)); // unnamed: allow
    f.push_back(Stmt(BPF_RET | BPF_K, SECCOMP_RET_TRACE | kWriteStop));
    f.push_back(Stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
}

enum class Stops { Renames, NameChanges, Traced };

std::vector<sock_filter> MakeFilter(Stops stops, bool writes)
{
    std::vector<sock_filter> f;
    f.push_back(Stmt(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offsetof(seccomp_data, arch))));
    f.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
    f.push_back(Stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    f.push_back(Stmt(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offsetof(seccomp_data, nr))));
#ifdef __NR_rename
    StopAt(f, __NR_rename, kCountedStop);
#endif
    StopAt(f, __NR_renameat, kCountedStop);
    StopAt(f, __NR_renameat2, kCountedStop);
    if (stops == Stops::NameChanges) {
#ifdef __NR_link
        StopAt(f, __NR_link, kCountedStop);
        StopAt(f, __NR_unlink, kCountedStop);
#endif
        StopAt(f, __NR_linkat, kCountedStop);
        StopAt(f, __NR_unlinkat, kCountedStop);
    }
    if (stops == Stops::Traced) {
#ifdef __NR_mkdir
        StopAt(f, __NR_mkdir, kCountedStop);
#endif
        StopAt(f, __NR_mkdirat, kCountedStop);
        StopAt(f, __NR_fsync, kCountedStop);
        StopAt(f, __NR_fdatasync, kCountedStop);
#ifdef __NR_unlink
        StopAt(f, __NR_unlink, kCountedStop);
#endif
        StopAt(f, __NR_unlinkat, kCountedStop);
    }
    if (writes) {
#ifdef __NR_creat
        StopAt(f, __NR_creat, kWriteStop);
#endif
#ifdef __NR_truncate
        StopAt(f, __NR_truncate, kWriteStop);
#endif
        StopAt(f, __NR_ftruncate, kWriteStop);
        StopAt(f, __NR_openat2, kWriteStop);
#ifdef __NR_open
        StopAtWritingOpen(f, __NR_open, 1);
#endif
        StopAtWritingOpen(f, __NR_openat, 2);
    }
    f.push_back(Stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return f;
}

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

// What a run watches for writes: the folder as given, and what it found.
struct WriteWatch {
    std::string folder;
    std::vector<FileWrite>* writes = nullptr;
};

// The folder part and the name of a path ("/a/b" -> "/a", "b"; a trailing "/" is no name).
std::pair<std::string, std::string> FolderAndName(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

bool SameEntry(const std::string& a, const std::string& b)
{
    platform::host::EntryStat sa, sb;
    return platform::host::StatPath(a, sa) == 0 && platform::host::StatPath(b, sb) == 0 && sa.device == sb.device
           && sa.inode == sb.inode;
}

// A word of the stopped thread's memory (openat2's flags lead the structure it is given); 0
// when it cannot be read.
uint64_t ReadWord(pid_t tid, uint64_t address)
{
    errno = 0;
    const long word = ptrace(PTRACE_PEEKDATA, tid, reinterpret_cast<void*>(address), nullptr);
    return errno == 0 ? static_cast<uint64_t>(word) : 0;
}

// A stop at a call of the write family: recorded when it writes to or cuts a named file directly
// in the watched folder.
void WatchWrite(pid_t tid, const __ptrace_syscall_info& info, const WriteWatch& watch)
{
    const uint64_t nr = info.seccomp.nr;
    const uint64_t* a = info.seccomp.args;
    [[maybe_unused]] const uint64_t cwd = static_cast<uint64_t>(AT_FDCWD);
    FileWrite write;
    std::string path;
    if (nr == __NR_ftruncate) {
        // The file behind the descriptor: one without a name (O_TMPFILE, or removed) is none of
        // the folder's files.
        const std::string fd = ProcPath(tid, "fd/" + std::to_string(static_cast<int>(a[0])));
        platform::host::EntryStat st;
        if (platform::host::StatPath(fd, st) != 0 || st.links == 0) return;
        write.call = "ftruncate";
        path = ReadLink(fd);
    } else if (nr == __NR_openat || nr == __NR_openat2) {
        write.call = nr == __NR_openat ? "openat" : "openat2";
        write.flags = nr == __NR_openat ? static_cast<uint32_t>(a[2]) : ReadWord(tid, a[2]);
        path = PathAt(tid, a[0], a[1]);
    }
#ifdef __NR_open
    else if (nr == __NR_open) {
        write.call = "open";
        write.flags = static_cast<uint32_t>(a[1]);
        path = PathAt(tid, cwd, a[0]);
    }
#endif
#ifdef __NR_creat
    else if (nr == __NR_creat) {
        write.call = "creat";
        write.flags = O_CREAT | O_WRONLY | O_TRUNC;
        path = PathAt(tid, cwd, a[0]);
    }
#endif
#ifdef __NR_truncate
    else if (nr == __NR_truncate) {
        write.call = "truncate";
        path = PathAt(tid, cwd, a[0]);
    }
#endif
    else {
        return;
    }
    if (write.call.starts_with("open")) {
        if ((write.flags & kWriteFlags) == 0) return;
        if ((write.flags & O_TMPFILE) == O_TMPFILE) return;
    }
    const auto [folder, name] = FolderAndName(path);
    if (name.empty() || name == "." || name == ".." || !SameEntry(folder, watch.folder)) return;
    write.path = watch.folder + "/" + name;
    watch.writes->push_back(std::move(write));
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
                     Trace* trace, const std::string& watchedFolder)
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
    WriteWatch watch;
    watch.folder = watchedFolder;
    while (watch.folder.size() > 1 && watch.folder.back() == '/') watch.folder.pop_back();
    watch.writes = &result.writes;
    const Stops stops = trace ? Stops::Traced : calls == KillCalls::Renames ? Stops::Renames : Stops::NameChanges;
    std::vector<sock_filter> filter = MakeFilter(stops, !watch.folder.empty());
    sock_fprog prog{};
    prog.len = static_cast<unsigned short>(filter.size());
    prog.filter = filter.data();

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
        if (signal == SIGTRAP && event == PTRACE_EVENT_SECCOMP && !watch.folder.empty()) {
            unsigned long data = 0;
            if (ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &data) == 0 && data == kWriteStop) {
                __ptrace_syscall_info info{};
                if (ptrace(PTRACE_GET_SYSCALL_INFO, tid, reinterpret_cast<void*>(sizeof info), &info) > 0
                    && info.op == PTRACE_SYSCALL_INFO_SECCOMP)
                    WatchWrite(tid, info, watch);
                Resume(tid);
                continue;
            }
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

std::string FileWrite::Text() const
{
    std::string text = call;
    if (call.starts_with("open") || call == "creat") {
        std::string names;
        const auto add = [&](uint64_t bit, const char* name) {
            if ((flags & bit) == bit) names += (names.empty() ? "" : "|") + std::string(name);
        };
        const uint64_t access = flags & O_ACCMODE;
        names = access == O_WRONLY ? "O_WRONLY" : access == O_RDWR ? "O_RDWR" : "O_RDONLY";
        add(O_CREAT, "O_CREAT");
        add(O_TRUNC, "O_TRUNC");
        add(O_EXCL, "O_EXCL");
        add(O_APPEND, "O_APPEND");
        text += " " + names;
    }
    return text + " " + path;
}

std::string WritesOtherThan(const std::vector<FileWrite>& writes, const std::string& allowed)
{
    std::string out;
    for (const FileWrite& w : writes)
        if (w.path != allowed) out += w.Text() + "\n";
    return out;
}

RenameKillResult RunKilledAtRename(const std::vector<std::string>& argv, int k, RenameKillPoint point, KillCalls calls,
                                   const std::string& watchedFolder)
{
    return Run(argv, k, point, calls, nullptr, watchedFolder);
}

TraceResult RunTraced(const std::vector<std::string>& argv, bool failFolderSyncs, const std::string& watchedFolder)
{
    Trace trace;
    trace.failFolderSyncs = failFolderSyncs;
    TraceResult result;
    static_cast<RenameKillResult&>(result) =
        Run(argv, 0, RenameKillPoint::AtEntry, KillCalls::Renames, &trace, watchedFolder);
    result.calls = std::move(trace.calls);
    return result;
}

} // namespace testsupport
