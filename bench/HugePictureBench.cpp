// Thumbnails of a small file that declares a huge picture: a 26,700 × 26,700 RGB PNG, every
// pixel black (about 2 MB, written here a row at a time), through the thumbnail worker's pass
// (MakeSumnailDib) and the analysis (AnalizePicFile), which read it reduced as it is decoded;
// beside the whole read those passes made before (the picture read whole, then resampled).
// Beside them two BMPs: an 8-bit run-length file of 2^28 × 1 pixels (2.1 MB), through the
// analysis and then the thumbnail worker's pass at 96 (no read of it gives a picture the
// program takes: both refuse it unread), and a top-down 24-bit file of 11,590 × 11,590
// (403 MB) through five thumbnail passes at once on five threads (each reads it reduced; the
// one file stands for five, the page cache being no part of the process's size).
// Each pass runs in a child process of its own, so that its peak resident size (getrusage's
// ru_maxrss, counter "peak_mb") is its own; "seconds" is the pass's time in the child.
#include "BenchSupport.h"

#include "DriveTable.h"
#include "LibraryBinding.h"
#include "Png.h"
#include "Strech.h"
#include "modDataBase.h"
#include "modPicLoad.h"
#include "modPicTypeCtrl.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <atomic>
#include <thread>
#include <utility>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kavrel_bench;

namespace {

constexpr uint32_t kSide = 26700;

const std::string& HugePng()
{
    static const std::string path = MakeTempFile("kavrel-hugebench", [](FILE* f) {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_filter(png, 0, PNG_FILTER_NONE);
        png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const std::vector<uint8_t> row(size_t{kSide} * 3, 0);
        for (uint32_t y = 0; y < kSide; ++y) png_write_row(png, row.data());
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
    });
    return path;
}

// The file header and a 40-byte information header of a BMP whose colour table (`colours`
// entries) and pixel bytes follow.
void WriteBmpHeader(FILE* f, int32_t width, int32_t height, int bits, uint32_t compression, uint32_t pixelBytes,
                    uint32_t colours)
{
    uint8_t h[54] = {'B', 'M'};
    auto put = [&](int at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const uint32_t offBits = 54 + 4 * colours;
    put(2, offBits + pixelBytes, 4);
    put(10, offBits, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, static_cast<uint32_t>(bits), 2);
    put(30, compression, 4);
    put(34, pixelBytes, 4);
    put(46, colours, 4);
    std::fwrite(h, 1, sizeof h, f);
}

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
    static const std::string path = MakeTempFile("kavrel-hugebmp", [](FILE* f) {
        const int64_t stride = (int64_t{kTopDownSide} * 3 + 3) / 4 * 4;
        WriteBmpHeader(f, kTopDownSide, -kTopDownSide, 24, 0, static_cast<uint32_t>(stride * kTopDownSide), 0);
        std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
        for (int32_t y = 0; y < kTopDownSide; ++y) {
            std::fill(row.begin(), row.end(), static_cast<uint8_t>(y * 255 / kTopDownSide));
            std::fwrite(row.data(), 1, row.size(), f);
        }
    });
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

struct ChildResult {
    int32_t ok = 0;
    double seconds = 0;
    long maxRssKiB = 0;
};

// Runs `pass` in a child process: whether it made its picture, its time and the child's peak
// resident size.
ChildResult InChild(bool (*pass)(const std::string&), const std::string& path)
{
    ChildResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ChildResult c;
        const auto t0 = Clock::now();
        c.ok = pass(path) ? 1 : 0;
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

void RunPass(benchmark::State& state, bool (*pass)(const std::string&), const std::string& (*file)() = HugePng)
{
    SetUpTypes();
    const std::string& path = file();
    ChildResult last;
    for (auto _ : state) {
        last = InChild(pass, path);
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

void BM_HugeRle8Bmp_AnalysisThenWorkerPass(benchmark::State& state) { RunPass(state, WideRleBmpPass, WideRleBmp); }
BENCHMARK(BM_HugeRle8Bmp_AnalysisThenWorkerPass)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TopDownBmp_FiveWorkerPassesAtOnce(benchmark::State& state) { RunPass(state, FiveTopDownPasses, TopDownBmp); }
BENCHMARK(BM_TopDownBmp_FiveWorkerPassesAtOnce)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
