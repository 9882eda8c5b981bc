// Volume recognition re-reads the drive on every call: AddVolume of a path on the root drive,
// 10,000 times, beside 10,000 stat + statvfs of the root folder, the least any reading of a
// drive's presence and size costs. The mounts (mountinfo) are read once, never per call.
#include "BenchSupport.h"
#include "DriveTable.h"
#include "modDataBase.h"
#include "modSettings.h"
#include "modVolumeCtrl.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

using namespace kavrel_bench;

namespace {

void BM_AddVolume(benchmark::State& state)
{
    constexpr int kCalls = 10000;
    DataBase.Volumes = Table<VolumeRec>{};
    platform::DriveTable& table = platform::DriveTable::Instance();
    if (AddVolume("C:\\Photos\\a.jpg") != 0) state.SkipWithError("the root drive is not a volume");
    const uint64_t loads = table.LoadCount();
    PeerTimes times;
    int64_t sink = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kCalls; ++i) sink += AddVolume("C:\\Photos\\a.jpg");
        const auto t1 = Clock::now();
        for (int i = 0; i < kCalls; ++i) {
            struct stat st {};
            struct statvfs vfs {};
            sink += ::stat("/", &st) + ::statvfs("/", &vfs);
            benchmark::DoNotOptimize(st);
            benchmark::DoNotOptimize(vfs);
        }
        times.Add(state, t0, t1, Clock::now());
    }
    benchmark::DoNotOptimize(sink);
    times.Report(state, "peer: stat + statvfs of /");
    state.counters["mountinfo_reads"] = static_cast<double>(table.LoadCount() - loads);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCalls);
}
BENCHMARK(BM_AddVolume)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
