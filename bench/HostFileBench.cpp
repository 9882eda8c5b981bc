// What the atomic writer's sweep of stale temporaries costs. Every save lists its folder for
// temporaries a killed save left, except in a large folder, which a process lists on every
// (entries / 256)-th save only. ListFolder is one full listing (what a sweep costs when it
// runs); SmallSave is a whole save of 4 KB (temporary, sync, name, rename, folder sync, and the
// sweep where it runs) into a folder of that many entries. The counter "list_vs_save" is one
// listing over one save into the same folder: what listing on every save would add.
#include "BenchSupport.h"
#include "HostFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
namespace host = platform::host;

namespace {

// A folder of `entries` empty files named like photographs, made once per size.
fs::path FolderOf(int entries)
{
    const fs::path dir = kavrel_bench::MakeTempFolder(("kavrel-hostfile-bench-" + std::to_string(entries)).c_str());
    for (int i = 0; i < entries; ++i) std::ofstream(dir / ("IMG_" + std::to_string(100000 + i) + ".JPG"));
    return dir;
}

double ListOnce(const fs::path& dir)
{
    const auto t0 = std::chrono::steady_clock::now();
    host::Dir d;
    host::DirEntry e;
    size_t n = 0;
    if (d.Open(dir) == 0)
        while (d.Next(e)) ++n;
    benchmark::DoNotOptimize(n);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void ListFolder(benchmark::State& state)
{
    const fs::path dir = FolderOf(static_cast<int>(state.range(0)));
    for (auto _ : state) state.SetIterationTime(ListOnce(dir));
    fs::remove_all(dir);
}

void SmallSave(benchmark::State& state)
{
    const fs::path dir = FolderOf(static_cast<int>(state.range(0)));
    const std::string bytes(4096, 'x');
    const std::string target = (dir / "IMG_100000.JPG").string();
    double saving = 0, listing = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (host::WriteFileAtomic(target, bytes) != 0) state.SkipWithError("save failed");
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        saving += s;
        listing += ListOnce(dir);
    }
    state.counters["list_ms"] = benchmark::Counter(listing * 1000, benchmark::Counter::kAvgIterations);
    state.counters["list_vs_save"] = saving > 0 ? listing / saving : 0;
    fs::remove_all(dir);
}

} // namespace

BENCHMARK(ListFolder)->Arg(256)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SmallSave)->Arg(0)->Arg(256)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
