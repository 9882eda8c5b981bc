// Thumbnails of a small file that declares a huge picture: a 26,700 × 26,700 RGB PNG, every
// pixel black (about 2 MB, HugePng.h), through the thumbnail worker's pass
// (MakeSumnailDib) and the analysis (AnalizePicFile), which read it reduced as it is decoded;
// beside the whole read those passes made before (the picture read whole, then resampled); and
// the analysis followed by a larger thumbnail of the same file, which takes the analysis's read.
// Three 20,000 × 20,000 progressive JPEGs (4:2:0, about 3 MB each, their coefficients written
// straight into libjpeg, HugeFiles.h) through three thumbnail passes at once, as the queue's workers run
// them, beside the same three scaled decodes without the huge reads' turn (the passes before).
// Beside them two BMPs: an 8-bit run-length file of 2^28 × 1 pixels (2.1 MB), through the
// analysis and then the thumbnail worker's pass at 96 (no read of it gives a picture the
// program takes: both refuse it unread), and a top-down 24-bit file of 11,590 × 11,590
// (403 MB) through five thumbnail passes at once on five threads (each reads it reduced; the
// one file stands for five, the page cache being no part of the process's size).
// Each pass runs in a child process of its own, so that its peak resident size (getrusage's
// ru_maxrss, counter "peak_mb") is its own; "seconds" is the pass's time in the child.
#include "BenchSupport.h"
#include "HugeFiles.h"
#include "HugePng.h"

#include "DriveTable.h"
#include "Jpg.h"
#include "LibraryBinding.h"
#include "Png.h"
#include "Strech.h"
#include "modDataBase.h"
#include "modPicLoad.h"
#include "modPicTypeCtrl.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <thread>
#include <utility>

using namespace kavrel_bench;

namespace {

constexpr uint32_t kSide = kHugePngSide;

const std::string& HugePng() { return HugeBlackPng(); }

// 2^28 × 1 pixels of an 8-bit run-length BMP: runs of 255 pixels of one grey.
constexpr int64_t kWideRle = int64_t{1} << 28;
const std::string& WideRleBmp()
{
    static const std::string path = MakeTempFile("kavrel-hugebmp", [](FILE* f) {
        std::vector<uint8_t> stream;
        for (int64_t x = 0; x < kWideRle; x += 255) stream.insert(stream.end(), {static_cast<uint8_t>(std::min<int64_t>(255, kWideRle - x)), 1});
        stream.insert(stream.end(), {0, 1});
        WriteBmpHeader(f, static_cast<int32_t>(kWideRle), 1, 8, 1, static_cast<uint32_t>(stream.size()), 2);
        const uint8_t table[8] = {0, 0, 0, 0, 90, 90, 90, 0};
        std::fwrite(table, 1, sizeof table, f);
        std::fwrite(stream.data(), 1, stream.size(), f);
    });
    return path;
}

// 11,590 × 11,590 pixels of a top-down 24-bit BMP, a grey that changes from row to row.
constexpr int32_t kTopDownSide = 11590;
const std::string& TopDownBmp()
{
    static const std::string path = MakeTempFile("kavrel-hugebmp", [](FILE* f) { WriteGreyBmp24(f, kTopDownSide, true); });
    return path;
}

// The file-type table's PNG and BMP rows, for the analysis's type trial.
void SetUpTypes()
{
    static bool done = false;
    if (done) return;
    done = true;
    DataBase.PicTypes.Clear();
    for (const auto& [id, pattern] : {std::pair{6, "kavrel-hugebench-*"}, std::pair{1, "kavrel-hugebmp-*"}}) {
        PicTypeRec t;
        InitPicTypeRec(t);
        t.ID = id;
        t.nSfx = 1;
        t.SfxList.ReDim(2);
        t.SfxList[0] = pattern;
        PutPicType(t);
    }
}

constexpr uint32_t kJpegSide = kHugeJpegSide;

const std::array<std::string, 3>& HugeJpegs()
{
    static const std::array<std::string, 3> paths = [] {
        std::array<std::string, 3> p;
        p[0] = MakeTempFile("kavrel-hugebench-jpeg", [](FILE*) {});
        WriteHugeProgressiveJpeg(p[0], kJpegSide);
        for (size_t i = 1; i < p.size(); ++i) {
            p[i] = MakeTempFile("kavrel-hugebench-jpeg", [](FILE*) {});
            std::filesystem::copy_file(p[0], p[i], std::filesystem::copy_options::overwrite_existing);
        }
        return p;
    }();
    return paths;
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

// The analysis, then the list's larger thumbnail of the same file.
bool AnalysisThenThumbnailPass(const std::string& host)
{
    PicInfoRec rec{};
    const DibHandle small = AnalizePicFile(platform::WinPath(host), rec);
    const DibHandle large = small ? MakeSumnailDib(platform::WinPath(host), 96, rec) : 0;
    const bool ok = small != 0 && large != 0 && rec.PicWidth == static_cast<int32_t>(kSide) && rec.AvgLevel == 0;
    PicIO_DibFree(small);
    PicIO_DibFree(large);
    return ok;
}

// Three threads, one file each, all started at once.
bool ThreeAtOnce(bool (*one)(const std::string&))
{
    std::array<bool, 3> ok{};
    std::array<std::thread, 3> threads;
    for (size_t i = 0; i < threads.size(); ++i) threads[i] = std::thread([&, i] { ok[i] = one(HugeJpegs()[i]); });
    for (std::thread& t : threads) t.join();
    return ok[0] && ok[1] && ok[2];
}

bool JpegThumbnail(const std::string& host)
{
    PicInfoRec rec{};
    InitPicInfo(rec);
    rec.PicTypeNo = 2;
    const DibHandle dib = MakeSumnailDib(platform::WinPath(host), 64, rec);
    const bool ok = dib != 0 && rec.PicWidth == static_cast<int32_t>(kJpegSide);
    PicIO_DibFree(dib);
    return ok;
}

// The thumbnail pass's decode as it was: scaled, without waiting for a turn.
bool JpegScaledDecode(const std::string& host)
{
    int32_t w = 0, h = 0;
    const DibHandle dib = PicIO_JpgReadScaled(host.c_str(), 4 * 64, 4 * 64, &w, &h);
    const bool ok = dib != 0 && w == static_cast<int32_t>(kJpegSide);
    PicIO_DibFree(dib);
    return ok;
}

bool ThreeJpegThumbnailsPass(const std::string&) { return ThreeAtOnce(JpegThumbnail); }
bool ThreeJpegDecodesBeforePass(const std::string&) { return ThreeAtOnce(JpegScaledDecode); }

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

// The analysis, then the worker's pass at 96, of the wide run-length BMP: a thumbnail or a
// refusal from each, the same from both.
bool WideRleBmpPass(const std::string& host)
{
    PicInfoRec rec{};
    const DibHandle analysed = AnalizePicFile(platform::WinPath(host), rec);
    PicInfoRec again{};
    InitPicInfo(again);
    again.PicTypeNo = 1;
    const DibHandle thumb = MakeSumnailDib(platform::WinPath(host), 96, again);
    const bool ok = (analysed != 0) == (thumb != 0);
    PicIO_DibFree(analysed);
    PicIO_DibFree(thumb);
    return ok;
}

// Five thumbnail passes of the top-down BMP at once.
bool FiveTopDownPasses(const std::string& host)
{
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 5; ++i)
        threads.emplace_back([&] {
            PicInfoRec rec{};
            InitPicInfo(rec);
            rec.PicTypeNo = 1;
            const DibHandle dib = MakeSumnailDib(platform::WinPath(host), 64, rec);
            if (dib && rec.PicWidth == kTopDownSide && rec.PicHeight == kTopDownSide) ++made;
            PicIO_DibFree(dib);
        });
    for (auto& t : threads) t.join();
    return made == 5;
}

void RunPass(benchmark::State& state, bool (*pass)(const std::string&), const std::string& path)
{
    SetUpTypes();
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

void BM_HugePng_WorkerPass(benchmark::State& state) { RunPass(state, WorkerPass, HugePng()); }
BENCHMARK(BM_HugePng_WorkerPass)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HugePng_Analysis(benchmark::State& state) { RunPass(state, AnalysisPass, HugePng()); }
BENCHMARK(BM_HugePng_Analysis)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HugePng_AnalysisThenThumbnail(benchmark::State& state) { RunPass(state, AnalysisThenThumbnailPass, HugePng()); }
BENCHMARK(BM_HugePng_AnalysisThenThumbnail)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HugePng_WholeReadBefore(benchmark::State& state) { RunPass(state, WholeReadPass, HugePng()); }
BENCHMARK(BM_HugePng_WholeReadBefore)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HugeJpeg_ThreeThumbnailsAtOnce(benchmark::State& state) { RunPass(state, ThreeJpegThumbnailsPass, HugeJpegs()[0]); }
BENCHMARK(BM_HugeJpeg_ThreeThumbnailsAtOnce)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HugeJpeg_ThreeDecodesAtOnceBefore(benchmark::State& state)
{
    RunPass(state, ThreeJpegDecodesBeforePass, HugeJpegs()[0]);
}
BENCHMARK(BM_HugeJpeg_ThreeDecodesAtOnceBefore)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HugeRle8Bmp_AnalysisThenWorkerPass(benchmark::State& state) { RunPass(state, WideRleBmpPass, WideRleBmp()); }
BENCHMARK(BM_HugeRle8Bmp_AnalysisThenWorkerPass)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TopDownBmp_FiveWorkerPassesAtOnce(benchmark::State& state) { RunPass(state, FiveTopDownPasses, TopDownBmp()); }
BENCHMARK(BM_TopDownBmp_FiveWorkerPassesAtOnce)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
