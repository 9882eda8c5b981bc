// The retouch filters and the quarter turn against a plain memcpy of the same pixel bytes in
// the same run (ratio_vs_peer = our time over memcpy's), the live preview's times of every
// filter on a 300 × 300 sample (a frame at 60 Hz is 16.7 ms), and the editor's open of the huge
// PNG (HugePng.h) from its command line, in a child process of its own, beside the library's
// bare whole read of the same file in another.
#include "BenchSupport.h"
#include "Dib.h"
#include "DibCore.h"
#include "HugePng.h"
#include "Png.h"
#include "Retouch.h"
#include "Rotation.h"
#include "DriveTable.h"
#include "SystemServices.h"
#include "fomRetouch.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstring>
#include <map>
#include <vector>

namespace {

using kavrel_bench::ChildResult;
using kavrel_bench::Clock;
using kavrel_bench::HugeBlackPng;
using kavrel_bench::InChild;
using kavrel_bench::kHugePngSide;
using kavrel_bench::Seconds;

// A photograph-like picture of w × h, made once per size.
DibHandle Photo(int w, int h)
{
    static std::map<std::pair<int, int>, DibHandle> made;
    DibHandle& d = made[{w, h}];
    if (!d) {
        d = PicIO_DibCreate(w, h, 24);
        std::vector<uint8_t> row(static_cast<size_t>(3 * w));
        uint32_t seed = 1;
        const int64_t stride = kavrel::DibStride(w, 24);
        for (int y = 0; y < h; ++y) {
            kavrel_bench::PhotoRow(row, w, y, seed, 8);
            std::memcpy(kavrel::DibBits(d) + y * stride, row.data(), row.size());
        }
    }
    return d;
}

int64_t PixelBytes(DibHandle d) { return kavrel::DibStride(kavrel::DibHeader(d)->biWidth, 24) * kavrel::DibHeader(d)->biHeight; }

// Each iteration runs ours, then memcpy of the picture's pixel bytes.
template <class Ours>
void BesideMemcpy(benchmark::State& state, DibHandle src, Ours&& ours)
{
    const int64_t bytes = PixelBytes(src);
    std::vector<uint8_t> to(static_cast<size_t>(bytes));
    kavrel_bench::PeerTimes times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ours();
        const auto t1 = Clock::now();
        std::memcpy(to.data(), kavrel::DibBits(src), static_cast<size_t>(bytes));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        times.Add(state, t0, t1, Clock::now());
    }
    times.Report(state, "peer: memcpy of the pixel bytes");
}

void Retouch_1000(benchmark::State& state, int mode, int p1)
{
    const DibHandle src = Photo(1000, 1000);
    const kavrel::DibPtr dst(PicIO_DibCreate(1000, 1000, 24));
    const RetouchParam p{mode, p1, 0, 0};
    BesideMemcpy(state, src, [&] { benchmark::DoNotOptimize(PictureRetouchDib(dst.get(), src, &p)); });
}

void Rotation_QuarterTurn6000x4000(benchmark::State& state)
{
    const DibHandle src = Photo(6000, 4000);
    BesideMemcpy(state, src, [&] { kavrel::DibPtr{PictureRotationDib(src, 1)}; });
}

// The preview: the dialog's sample into its preview picture, as the retouch tool calls it.
void Preview300(benchmark::State& state, RetouchParam p)
{
    const DibHandle src = Photo(300, 300);
    const kavrel::DibPtr dst(PicIO_DibCreate(300, 300, 24));
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(PictureRetouchDib(dst.get(), src, &p));
        const double t = Seconds(t0);
        total += t;
        state.SetIterationTime(t);
    }
    state.counters["preview_ms"] = benchmark::Counter(total * 1000, benchmark::Counter::kAvgIterations);
}

// A message box in the child would wait for a user: it counts and answers at once.
class CountedBoxes : public platform::MessageBoxService {
public:
    int shown = 0;
    platform::MsgBoxResult Show(const std::string&, int32_t style, const std::string&) override
    {
        ++shown;
        return platform::MsgBoxDefaultAnswer(style);
    }
};

// The huge PNG under a name the editor knows by its extension (it tries only the content probes
// of JPEG, GIF, BMP and ICO on other names).
const std::string& HugePngNamedPng()
{
    static const std::string path = [] {
        const std::string named = HugeBlackPng() + ".png";
        std::error_code ec;
        std::filesystem::create_hard_link(HugeBlackPng(), named, ec);
        kavrel_bench::RemoveAtExit(named);
        return named;
    }();
    return path;
}

// `retouch huge.png`: the window's start-up with the command line, on Qt's offscreen platform.
// marks: when the window showed (with its wait message), and when the read ended (the copy kept
// for undo and revert follows, behind the same message).
bool RetouchOpen(double (&marks)[2])
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char arg0[] = "retouch";
    char* argv[] = {arg0, nullptr};
    const auto t0 = Clock::now();
    QApplication app(argc, argv);
    CountedBoxes boxes;
    platform::SetMessageBoxService(&boxes);
    fomRetouch window;
    const auto shown = window.LoadWait.shown;
    window.LoadWait.shown = [&](bool waiting) {
        shown(waiting);
        if (waiting && window.isVisible() && marks[0] == 0) marks[0] = Seconds(t0);
        if (!waiting && marks[1] == 0) marks[1] = Seconds(t0);
    };
    if (!window.Form_Load(platform::WinPath(HugePngNamedPng()))) return false;
    return boxes.shown == 0 && window.CrntDib != 0 && window.DibInfo.biWidth == static_cast<int32_t>(kHugePngSide);
}

// The peer: the library's whole read of the file and nothing else.
bool LibraryRead(double (&)[2])
{
    const DibHandle d = PicIO_PngRead(HugeBlackPng().c_str());
    PicIO_DibFree(d);
    return d != 0;
}

void RetouchOpen_HugePng(benchmark::State& state)
{
    HugePngNamedPng();
    ChildResult ours, peer;
    for (auto _ : state) {
        // The peer first: the child that runs first pays for taking the memory back from the
        // page cache.
        peer = InChild(LibraryRead);
        ours = InChild(RetouchOpen);
        if (!ours.ok || !peer.ok) state.SkipWithError("the picture did not open");
        state.SetIterationTime(ours.seconds);
    }
    state.counters["seconds"] = ours.seconds;
    state.counters["window_shown_s"] = ours.marks[0];
    state.counters["read_s"] = ours.marks[1];
    state.counters["peak_mb"] = static_cast<double>(ours.maxRssKiB) / 1024.0;
    state.counters["peer_seconds"] = peer.seconds;
    state.counters["peer_peak_mb"] = static_cast<double>(peer.maxRssKiB) / 1024.0;
    state.counters["peak_vs_peer"] = peer.maxRssKiB > 0 ? static_cast<double>(ours.maxRssKiB) / static_cast<double>(peer.maxRssKiB) : 0;
    state.counters["ratio_vs_peer"] = peer.seconds > 0 ? ours.seconds / peer.seconds : 0;
}

} // namespace

BENCHMARK(RetouchOpen_HugePng)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Retouch_1000, DiscMean_r10, 10, 10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Retouch_1000, DiscMedian_r10, 13, 10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Rotation_QuarterTurn6000x4000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Preview300, m00_Contrast, RetouchParam{0, 40, 128, 0})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Preview300, m01_Brightness, RetouchParam{1, 30, 0, 0})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Preview300, m02_Duotone, RetouchParam{2, 0x200000, 0xC0F0FF, 0})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Preview300, m03_Levels, RetouchParam{3, 0x101010, 0xE0E0E0, 0})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Preview300, m04_HsvShift, RetouchParam{4, 30, 10, -10})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Preview300, m05_HslShift, RetouchParam{5, 30, 10, -10})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Preview300, m06_MedianCut256, RetouchParam{6, 256, 0, 0})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Preview300, m07_Posterize, RetouchParam{7, 4, 0, 0})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Preview300, m08_Diffusion256, RetouchParam{8, 256, 0, 0})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Preview300, m10_DiscMean_r10, RetouchParam{10, 10, 0, 0})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Preview300, m11_Sharpen_r10, RetouchParam{11, 3, 10, 0})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Preview300, m12_Emboss, RetouchParam{12, 2, 0, 0})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Preview300, m13_DiscMedian_r10, RetouchParam{13, 10, 0, 0})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Preview300, m14_BlurHsl_r10, RetouchParam{14, 10, 7, 0})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Preview300, m15_Edge, RetouchParam{15, 10, 0, 0})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Preview300, m16_EqualiseBrightness, RetouchParam{16, 0, 0, 0})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Preview300, m17_EqualiseChannels, RetouchParam{17, 0, 0, 0})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Preview300, m18_SoftFrame, RetouchParam{18, 1, 30, 0xFFFFFF})->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
