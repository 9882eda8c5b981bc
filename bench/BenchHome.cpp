// Every benchmark program runs in a home of its own. The switch is linked into each benchmark
// (bench/CMakeLists.txt) and made by a constructor that runs before the program's own statics,
// so a benchmark cannot forget it and no static of a benchmark reads the user's folders first.
// The home goes when the program ends, by exit or by a signal that stops it (SIGTERM from
// timeout, SIGINT from Ctrl-C, SIGHUP, SIGQUIT); only SIGKILL, which no program sees, leaves it.
#include "BenchSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

namespace kavrel_bench {

namespace {

std::string& TheRunFolder()
{
    static std::string* const folder = new std::string;
    return *folder;
}

// <TempRoot()>/kavrel-bench-XXXXXX with a folder for each of the variables below, removed with
// all it holds when the program ends. A benchmark that cannot have one does not run: it would
// write into the user's own settings.
void MakeRunFolder()
{
    const std::string base = MakeTempFolder("kavrel-bench");
    if (base.empty()) {
        std::fprintf(stderr, "benchmark: no temporary folder under %s\n", TempRoot().c_str());
        std::_Exit(2);
    }
    const std::pair<const char*, const char*> dirs[] = {
        {"HOME", "home"},          {"KAVREL_HOME", "kavrel"},   {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"},
        {"XDG_RUNTIME_DIR", "runtime"}, {"TMPDIR", "tmp"}};
    for (const auto& [var, sub] : dirs) {
        const std::string path = base + "/" + sub;
        // The runtime folder is the user's alone, as Qt requires of it.
        if (::mkdir(path.c_str(), 0700) != 0) {
            std::fprintf(stderr, "benchmark: cannot make %s\n", path.c_str());
            std::_Exit(2);
        }
        ::setenv(var, path.c_str(), 1);
    }
    TheRunFolder() = base;
}

// What the signal handler removes, set before it is installed and never changed after: the
// run folder's path and the process that made it (a forked child that gets the signal leaves it
// to its parent, and ends by it).
char g_runPath[4096];
pid_t g_runOwner = 0;

bool IsDotName(const char* n) { return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')); }

// Removes the entry `name` of the folder `at` with all it holds. Only system calls, no memory
// from the heap and no locks: it runs in a signal handler, whatever the interrupted code held.
void RemoveTreeAt(int at, const char* name, int depth)
{
    if (::unlinkat(at, name, 0) == 0 || errno == ENOENT || depth > 48) return;
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    // Entries removed while the folder is read may make a pass skip others: passes go on until
    // one finds nothing left (or the program's other threads keep adding, for a while).
    for (int pass = 0; pass < 16; ++pass) {
        bool found = false;
        alignas(8) char buf[2048];
        ::lseek(fd, 0, SEEK_SET);
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
            if (n <= 0) break;
            for (long off = 0; off < n;) {
                struct Entry { // linux_dirent64
                    uint64_t ino;
                    int64_t next;
                    unsigned short reclen;
                    unsigned char type;
                    char name[1];
                };
                const auto* e = reinterpret_cast<const Entry*>(buf + off);
                off += e->reclen;
                if (IsDotName(e->name)) continue;
                found = true;
                RemoveTreeAt(fd, e->name, depth + 1);
            }
        }
        if (!found) break;
    }
    ::close(fd);
    ::unlinkat(at, name, AT_REMOVEDIR);
}

// 0 until a signal came, 1 while its handler removes the run folder, 2 when it is gone.
std::atomic<int> g_removal{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// A signal that ends the program: the run folder goes as at a normal exit, and the program then
// ends by the signal with its default action, so that the caller sees what stopped it. The
// handler stays for the whole removal: timeout sends its signal to the program and again to
// its process group, and a second signal on another thread (the benchmarks' workers) waits
// here for the first one's removal instead of ending the program half-way through it.
void RemoveRunFolderAndDie(int signal)
{
    if (::getpid() == g_runOwner) {
        int none = 0;
        if (g_removal.compare_exchange_strong(none, 1)) {
            RemoveTreeAt(AT_FDCWD, g_runPath, 0);
            g_removal.store(2);
        }
        const timespec pause{0, 1000000};
        while (g_removal.load() != 2) ::nanosleep(&pause, nullptr);
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    // Blocked while the handler runs: it ends the program as the handler returns.
    ::raise(signal);
}

void RemoveRunFolderOnSignals(const std::string& base)
{
    if (base.size() >= sizeof g_runPath) return;
    base.copy(g_runPath, base.size());
    g_runPath[base.size()] = '\0';
    g_runOwner = ::getpid();
    for (const int signal : kStopSignals) {
        struct sigaction now {};
        // A signal the caller set to be ignored (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = RemoveRunFolderAndDie;
        sigfillset(&act.sa_mask);
        ::sigaction(signal, &act, nullptr);
    }
}

// 101 is the first priority left to programs: before every static of default priority.
__attribute__((constructor(101))) void StartInARunFolder()
{
    MakeRunFolder();
    RemoveRunFolderOnSignals(TheRunFolder());
}

} // namespace

const std::string& RunFolder() { return TheRunFolder(); }

} // namespace kavrel_bench
