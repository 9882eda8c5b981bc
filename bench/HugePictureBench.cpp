// Thumbnails of a small file that declares a huge picture: a 26,700 × 26,700 RGB PNG, every
// pixel black (about 2 MB, HugePng.h), through the thumbnail worker's pass
// (MakeSumnailDib) and the analysis (AnalizePicFile), which read it reduced as it is decoded;
// beside the whole read those passes made before (the picture read whole, then resampled).
// Each pass runs in a child process of its own, so that its peak resident size (getrusage's
// ru_maxrss, counter "peak_mb") is its own; "seconds" is the pass's time in the child.
#include "BenchSupport.h"
#include "HugePng.h"

#include "DriveTable.h"
#include "LibraryBinding.h"
#include "Png.h"
#include "Strech.h"
#include "modDataBase.h"
#include "modPicLoad.h"
#include "modPicTypeCtrl.h"

#include <benchmark/benchmark.h>

using namespace kavrel_bench;

namespace {

constexpr uint32_t kSide = kHugePngSide;

// The file-type table's PNG row, for the analysis's type trial.
void SetUpTypes()
{
    static bool done = false;
    if (done) return;
    done = true;
    DataBase.PicTypes.Clear();
    PicTypeRec t;
    InitPicTypeRec(t);
    t.ID = 6;
    t.nSfx = 1;
    t.SfxList.ReDim(2);
    t.SfxList[0] = "kavrel-hugebench-*";
    PutPicType(t);
}

bool WorkerPass(const std::string& host)
{
    PicInfoRec rec{};
    InitPicInfo(rec);
    rec.PicTypeNo = 6;
    const DibHandle dib = MakeSumnailDib(platform::WinPath(host), 64, rec);
    const bool ok = dib != 0 && rec.PicWidth == static_cast<int32_t>(kSide) && rec.PicHeight == static_cast<int32_t>(kSide);
    PicIO_DibFree(dib);
    return ok;
}

bool AnalysisPass(const std::string& host)
{
    PicInfoRec rec{};
    const DibHandle dib = AnalizePicFile(platform::WinPath(host), rec);
    const bool ok = dib != 0 && rec.PicTypeNo == 6 && rec.PicWidth == static_cast<int32_t>(kSide) && rec.AvgLevel == 0;
    PicIO_DibFree(dib);
    return ok;
}

// The pass as it was: the picture whole, then resampled with the statistics.
bool WholeReadPass(const std::string& host)
{
    const DibHandle whole = PicIO_PngRead(host.c_str());
    if (!whole) return false;
    const DibHandle thumb = PicIO_DibCreate(64, 64, 24);
    StrechStats stats{};
    const bool ok = thumb && DibStrechInfo(thumb, whole, &stats) == 0;
    PicIO_DibFree(thumb);
    PicIO_DibFree(whole);
    return ok;
}

void RunPass(benchmark::State& state, bool (*pass)(const std::string&))
{
    SetUpTypes();
    const std::string& path = HugeBlackPng();
    ChildResult last;
    for (auto _ : state) {
        last = InChild([&](double(&)[2]) { return pass(path); });
        if (!last.ok) state.SkipWithError("no thumbnail made");
        state.SetIterationTime(last.seconds);
    }
    state.counters["seconds"] = last.seconds;
    state.counters["peak_mb"] = static_cast<double>(last.maxRssKiB) / 1024.0;
    std::error_code ec;
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path, ec)) / 1048576.0;
}

void BM_HugePng_WorkerPass(benchmark::State& state) { RunPass(state, WorkerPass); }
BENCHMARK(BM_HugePng_WorkerPass)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HugePng_Analysis(benchmark::State& state) { RunPass(state, AnalysisPass); }
BENCHMARK(BM_HugePng_Analysis)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HugePng_WholeReadBefore(benchmark::State& state) { RunPass(state, WholeReadPass); }
BENCHMARK(BM_HugePng_WholeReadBefore)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
