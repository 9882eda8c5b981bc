// Volume recognition re-reads the drive on every call: AddVolume of a path on the root drive,
// 10,000 times, beside 10,000 stat + statvfs of the root folder, the least any reading of a
// drive's presence and size costs. The mounts (mountinfo) are read once, never per call.
// The AutoRun icon scan of a disc over two hostile "AutoRun.inf" files: 50,000 lone CRs before
// the icon line, and 5,000 icon lines naming missing files on a disc of 1,000 root entries
// (each once took seconds: the line search and the root listing were repeated per line).
#include "BenchSupport.h"
#include "BenchStandIns.h"
#include "DriveTable.h"
#include "modDataBase.h"
#include "modSettings.h"
#include "modVolumeCtrl.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

// A disc's root: a temporary folder holding a.ico and 1,000 other entries, removed at exit.
const std::string& DiscFolder()
{
    static const std::string folder = [] {
        const std::string name = kavrel_bench::MakeTempFolder("kavrel-autorun");
        if (name.empty()) std::abort();
        std::ofstream(name + "/a.ico") << "icon";
        for (int i = 0; i < 1000; ++i) std::ofstream(name + "/entry" + std::to_string(i) + ".txt") << "x";
        kavrel_bench::DiskWin() = kavrel_bench::WinFolder(name);
        return name;
    }();
    return folder;
}

void AutoRunScan(benchmark::State& state, const std::string& text)
{
    std::ofstream(DiscFolder() + "/AutoRun.inf", std::ios::binary) << text;
    for (auto _ : state) {
        int32_t index = 0;
        const std::string icon = GetAutoRunIcon(kavrel_bench::DiskWin(), index);
        if (icon != kavrel_bench::DiskWin() + "\\a.ico") state.SkipWithError("the icon was not found");
        benchmark::DoNotOptimize(icon.data());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_AutoRunLoneCrs(benchmark::State& state)
{
    AutoRunScan(state, "[autorun]" + std::string(50000, '\r') + "icon=a.ico\r\n");
}
BENCHMARK(BM_AutoRunLoneCrs)->Unit(benchmark::kMillisecond);

void BM_AutoRunMissingIcons(benchmark::State& state)
{
    std::string text = "[autorun]\r\n";
    for (int i = 0; i < 5000; ++i) text += "icon=missing" + std::to_string(i) + ".ico\r\n";
    AutoRunScan(state, text + "icon=a.ico\r\n");
}
BENCHMARK(BM_AutoRunMissingIcons)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
