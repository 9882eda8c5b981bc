// Thumbnails of a small file that declares a huge picture: a 26,700 × 26,700 RGB PNG, every
// pixel black (about 2 MB, HugePng.h), through the thumbnail worker's pass
// (MakeSumnailDib) and the analysis (AnalizePicFile), which read it reduced as it is decoded;
// beside the whole read those passes made before (the picture read whole, then resampled); and
// the analysis followed by a larger thumbnail of the same file, which takes the analysis's read.
// Three 20,000 × 20,000 progressive JPEGs (4:2:0, about 4 MB each, their coefficients written
// here straight into libjpeg) through three thumbnail passes at once, as the queue's workers run
// them, beside the same three scaled decodes without the huge reads' turn (the passes before).
// Beside them two BMPs: an 8-bit run-length file of 2^28 × 1 pixels (2.1 MB), through the
// analysis and then the thumbnail worker's pass at 96 (no read of it gives a picture the
// program takes: both refuse it unread), and a top-down 24-bit file of 11,590 × 11,590
// (403 MB) through five thumbnail passes at once on five threads (each reads it reduced; the
// one file stands for five, the page cache being no part of the process's size).
// Each pass runs in a child process of its own, so that its peak resident size (getrusage's
// ru_maxrss, counter "peak_mb") is its own; "seconds" is the pass's time in the child.
#include "BenchSupport.h"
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
#include <jpeglib.h>

#include <array>
#include <atomic>
#include <thread>
#include <utility>

#include <sys/wait.h>
#include <unistd.h>

using namespace kavrel_bench;

namespace {

constexpr uint32_t kSide = kHugePngSide;

const std::string& HugePng() { return HugeBlackPng(); }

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

constexpr uint32_t kJpegSide = 20000;

// A progressive 4:2:0 JPEG of kJpegSide², its DC coefficients a diagonal ramp and every AC
// coefficient 0: libjpeg writes it from a coefficient store it holds whole (1.2 GB), so it is
// made in a child process, away from the peaks measured.
void WriteHugeProgressiveJpeg(const std::string& path)
{
    const pid_t pid = fork();
    if (pid == 0) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) _exit(1);
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        jpeg_stdio_dest(&c, f);
        c.image_width = kJpegSide;
        c.image_height = kJpegSide;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c); // 2 × 2 luma sampling
        jpeg_simple_progression(&c);
        std::array<jvirt_barray_ptr, 3> arrays{};
        for (int i = 0; i < 3; ++i) {
            const jpeg_component_info& ci = c.comp_info[i];
            const JDIMENSION across = (kJpegSide * ci.h_samp_factor + 15) / 16, down = (kJpegSide * ci.v_samp_factor + 15) / 16;
            arrays[static_cast<size_t>(i)] = c.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, TRUE,
                                                                         across, down, static_cast<JDIMENSION>(ci.v_samp_factor));
        }
        c.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&c));
        for (int i = 0; i < 3; ++i) {
            const jpeg_component_info& ci = c.comp_info[i];
            const JDIMENSION across = (kJpegSide * ci.h_samp_factor + 15) / 16, down = (kJpegSide * ci.v_samp_factor + 15) / 16;
            for (JDIMENSION y = 0; y < down; ++y) {
                JBLOCKARRAY row = c.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&c), arrays[static_cast<size_t>(i)],
                                                            y, 1, TRUE);
                for (JDIMENSION x = 0; x < across; ++x)
                    row[0][x][0] = static_cast<JCOEF>(i == 0 ? static_cast<int>((x + y) % 64) - 32 : 0);
            }
        }
        jpeg_write_coefficients(&c, arrays.data());
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        _exit(std::fclose(f) == 0 ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

const std::array<std::string, 3>& HugeJpegs()
{
    static const std::array<std::string, 3> paths = [] {
        std::array<std::string, 3> p;
        p[0] = MakeTempFile("kavrel-hugebench-jpeg", [](FILE*) {});
        WriteHugeProgressiveJpeg(p[0]);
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
