// Helpers the benchmarks share: timing our code beside a peer's in the same run, temporary files
// and folders under $TMPDIR that go when the program ends, and rows of a photograph-like picture.
#pragma once

#include "Dib.h"
#include "DibCore.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace kavrel_bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Seconds from `from` until now.
inline double Seconds(Clock::time_point from) { return Seconds(from, Clock::now()); }

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS").
inline long StatusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key) + 1);
    return -1;
}

// How far the peak resident size rises above the present one while work runs (KiB): the peak
// is reset first (writing 5 to /proc/self/clear_refs). With trimFirst, what earlier work freed
// is handed back first, so that it is not counted as resident.
inline long PeakRiseKiB(const std::function<void()>& work, bool trimFirst = false)
{
    if (trimFirst) ::malloc_trim(0);
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    const long before = StatusKiB("VmRSS:");
    work();
    return StatusKiB("VmHWM:") - before;
}

// Our time beside a peer's over a benchmark's iterations, each timed ours first (t0 to t1) and
// the peer next (t1 to t2). The iteration's manual time is ours.
struct PeerTimes {
    double ours = 0, peer = 0;

    void Add(benchmark::State& state, Clock::time_point t0, Clock::time_point t1, Clock::time_point t2)
    {
        const double us = Seconds(t0, t1);
        ours += us;
        peer += Seconds(t1, t2);
        state.SetIterationTime(us);
    }

    // Counters "peer_ms" (per iteration) and "ratio_vs_peer" (ours over the peer's); the label
    // names the peer.
    void Report(benchmark::State& state, const char* label) const
    {
        state.counters["peer_ms"] = benchmark::Counter(peer * 1000, benchmark::Counter::kAvgIterations);
        state.counters["ratio_vs_peer"] = peer > 0 ? ours / peer : 0;
        state.SetLabel(label);
    }
};

// Each iteration reads `path` with `plain` (a plain library decode into a buffer from malloc)
// and then with `ours`; the manual time is ours. Counters "ours_ms" and "plain_ms" per
// iteration, and "ratio", ours over the plain one.
inline void ReadBesidePlain(benchmark::State& state, const std::string& path, uint8_t* (*plain)(const char*),
                            DibHandle (*ours)(const char*), const char* failure)
{
    double oursSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        uint8_t* pixels = plain(path.c_str());
        plainSeconds += Seconds(t0);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);

        t0 = Clock::now();
        const kavrel::DibPtr dib(ours(path.c_str()));
        const double t = Seconds(t0);
        oursSeconds += t;
        state.SetIterationTime(t);
        if (!dib) state.SkipWithError(failure);
    }
    state.counters["ours_ms"] = benchmark::Counter(oursSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["plain_ms"] = benchmark::Counter(plainSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = plainSeconds > 0 ? oursSeconds / plainSeconds : 0;
}

// The folder the benchmarks' temporaries go under: $TMPDIR when it is set, else /tmp.
inline std::string TempRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

namespace detail {

// The paths to remove when the program ends. The list lives on the heap and is never freed, so
// that the removal at exit never reads an object whose destructor has already run, whatever
// order the statics of a benchmark were made in; and only the process that made the paths
// removes them (a forked child that exits leaves them to its parent).
struct Leftovers {
    pid_t owner = ::getpid();
    std::vector<std::string> paths;
};

inline Leftovers& TheLeftovers()
{
    static Leftovers* const leftovers = [] {
        auto* l = new Leftovers;
        std::atexit([] {
            Leftovers& all = TheLeftovers();
            if (::getpid() != all.owner) return;
            for (auto p = all.paths.rbegin(); p != all.paths.rend(); ++p) {
                std::error_code ec;
                std::filesystem::remove_all(*p, ec);
            }
        });
        return l;
    }();
    return *leftovers;
}

} // namespace detail

// Removes `path` (a file, or a folder with all it holds) when the program ends.
inline void RemoveAtExit(const std::string& path) { detail::TheLeftovers().paths.push_back(path); }

// A new folder <TempRoot()>/<stem>-XXXXXX, removed with all it holds when the program ends;
// "" when it cannot be made.
inline std::string MakeTempFolder(const char* stem)
{
    std::string name = TempRoot() + "/" + stem + "-XXXXXX";
    if (!::mkdtemp(name.data())) return {};
    RemoveAtExit(name);
    return name;
}

// The folder every benchmark program runs in, made before any of its own statics
// (BenchHome.cpp, linked into each benchmark): HOME, KAVREL_HOME, the XDG folders and TMPDIR
// all point into it, so that no benchmark reads or writes the user's settings, catalogue or
// caches, and what a benchmark or the code it runs leaves in TMPDIR goes with it at exit.
const std::string& RunFolder();

// A fresh home (<TempRoot()>/kavrel-bench-home-XXXXXX) as XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME and KAVREL_HOME, for a benchmark that wants its settings and catalogue to
// start empty again; "" when it cannot be made. It is removed when the program ends.
inline std::string UseBenchHome()
{
    const std::string home = MakeTempFolder("kavrel-bench-home");
    if (home.empty()) return {};
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "KAVREL_HOME"})
        ::setenv(var, home.c_str(), 1);
    return home;
}

// Qt keeps its runtime files in XDG_RUNTIME_DIR and, when that is not set, makes
// <TMPDIR>/runtime-<user> and leaves it behind. Called before a benchmark makes its Qt
// application: without a runtime folder of the caller's, it gets one of its own
// (<TempRoot()>/kavrel-bench-runtime-XXXXXX, private to the user), removed when the program ends.
inline void UseBenchRuntimeDir()
{
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    if (set && *set) return;
    const std::string dir = MakeTempFolder("kavrel-bench-runtime");
    if (!dir.empty()) ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

// A new file <TempRoot()>/<stem>-XXXXXX filled by `write`, removed when the program ends.
inline std::string MakeTempFile(const char* stem, const std::function<void(FILE*)>& write)
{
    std::string name = TempRoot() + "/" + stem + "-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) std::abort();
    RemoveAtExit(name);
    FILE* f = fdopen(fd, "wb");
    write(f);
    std::fclose(f);
    return name;
}

// What a pass run in a child process of its own reports: whether it did its work, its time in
// the child, moments of its own choosing (`marks`, seconds from the pass's start: a window's
// showing, a read's end) and the child's peak resident size (getrusage's ru_maxrss), which is
// then the pass's own.
struct ChildResult {
    int32_t ok = 0;
    double seconds = 0;
    double marks[2] = {0, 0};
    long maxRssKiB = 0;
};

// Runs `pass` in a child process (fork) and reports what it did; all zero when the child could
// not run or report.
inline ChildResult InChild(const std::function<bool(double (&marks)[2])>& pass)
{
    ChildResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ChildResult c;
        const auto t0 = Clock::now();
        c.ok = pass(c.marks) ? 1 : 0;
        c.seconds = Seconds(t0);
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        c.maxRssKiB = u.ru_maxrss;
        const ssize_t n = write(fds[1], &c, sizeof c);
        _exit(n == static_cast<ssize_t>(sizeof c) ? 0 : 1);
    }
    close(fds[1]);
    if (pid > 0) {
        if (read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r = ChildResult{};
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(fds[0]);
    return r;
}

// Row y of a photograph-like RGB picture `width` pixels wide: smooth shading, some structure
// and grain of -grain to grain - 1 levels (grain a power of two), drawn from `seed`.
inline void PhotoRow(std::vector<uint8_t>& row, int width, int y, uint32_t& seed, int grain)
{
    for (int x = 0; x < width; ++x) {
        seed = seed * 1103515245 + 12345;
        const int g = static_cast<int>((seed >> 16) & static_cast<uint32_t>(2 * grain - 1)) - grain;
        const double s = std::sin(x * 0.004) * std::cos(y * 0.006);
        const int v[3] = {static_cast<int>(128 + 100 * s) + g, (x * 255 / width + y / 40) % 256 + g,
                          ((x / 64 + y / 64) % 2 ? 200 : 60) + g};
        for (int i = 0; i < 3; ++i) row[x * 3 + i] = static_cast<uint8_t>(v[i] < 0 ? 0 : v[i] > 255 ? 255 : v[i]);
    }
}

} // namespace kavrel_bench
