// Thumbnails of a small file that declares a huge picture: a 26,700 × 26,700 RGB PNG, every
// pixel black (about 2 MB, written here a row at a time), through the thumbnail worker's pass
// (MakeSumnailDib) and the analysis (AnalizePicFile), which read it reduced as it is decoded;
// beside the whole read those passes made before (the picture read whole, then resampled).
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

void RunPass(benchmark::State& state, bool (*pass)(const std::string&))
{
    SetUpTypes();
    const std::string& path = HugePng();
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

} // namespace

BENCHMARK_MAIN();
