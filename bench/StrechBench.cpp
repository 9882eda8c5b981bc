// Resampling a 6000 × 4000 picture against QImage::scaled(..., Qt::SmoothTransformation) on the
// same picture in the same run: the thumbnail path (64 × 43), the screen path (1920 × 1280),
// and a mild reduction that takes the area average (4000 × 2667).
#include "Dib.h"
#include "DibCore.h"
#include "Strech.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <chrono>
#include <ctime>
#include <cstring>

namespace {

struct Source {
    kavrel::DibPtr owner;
    DibHandle dib = 0;
    QImage bgr; // as the programs hold pictures
    QImage rgb32; // Qt's own fastest format, for reference
    Source()
    {
        owner.reset(PicIO_DibCreate(6000, 4000, 24));
        dib = owner.get();
        const int64_t stride = kavrel::DibStride(6000, 24);
        uint8_t* bits = kavrel::DibBits(dib);
        for (int y = 0; y < 4000; ++y)
            for (int x = 0; x < 6000; ++x) {
                uint8_t* p = bits + y * stride + 3 * x;
                p[0] = static_cast<uint8_t>(x ^ y);
                p[1] = static_cast<uint8_t>((x * 3 + y) >> 2);
                p[2] = static_cast<uint8_t>(x * y >> 5);
            }
        bgr = QImage(6000, 4000, QImage::Format_BGR888);
        for (int y = 0; y < 4000; ++y) std::memcpy(bgr.scanLine(y), bits + (3999 - y) * stride, 6000 * 3);
        rgb32 = bgr.convertToFormat(QImage::Format_RGB32);
    }
};

const Source& Src()
{
    static const Source s;
    return s;
}

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// CPU time of the whole process: Qt scales on its thread pool, so wall time alone would
// flatter it on an idle machine and punish it on a busy one.
double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Ours, then Qt on the same picture and size in BGR888 and in RGB32, each iteration.
void Compare(benchmark::State& state, int dw, int dh, bool withStats, int threads = 0)
{
    kavrel::SetStrechThreads(threads);
    const Source& s = Src();
    const kavrel::DibPtr dstOwner(PicIO_DibCreate(dw, dh, 24));
    const DibHandle dst = dstOwner.get();
    auto ours = [&] {
        StrechStats st{};
        if (withStats)
            DibStrechInfo(dst, s.dib, &st);
        else
            DibStrech(dst, s.dib);
    };
    auto qt = [&](const QImage& img) {
        QImage out = img.scaled(dw, dh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(out.constBits());
    };
    // Warm-up: first touches of the destination and Qt's thread pool start.
    ours();
    qt(s.rgb32);
    double wOurs = 0, wBgr = 0, wRgb = 0, cOurs = 0, cBgr = 0, cRgb = 0;
    for (auto _ : state) {
        const double c0 = CpuMs();
        const auto t0 = Clock::now();
        ours();
        const auto t1 = Clock::now();
        const double c1 = CpuMs();
        state.PauseTiming();
        qt(s.bgr);
        const auto t2 = Clock::now();
        const double c2 = CpuMs();
        qt(s.rgb32);
        const auto t3 = Clock::now();
        const double c3 = CpuMs();
        state.ResumeTiming();
        wOurs += Ms(t0, t1);
        wBgr += Ms(t1, t2);
        wRgb += Ms(t2, t3);
        cOurs += c1 - c0;
        cBgr += c2 - c1;
        cRgb += c3 - c2;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = wOurs / n;
    state.counters["qt_bgr888_ms"] = wBgr / n;
    state.counters["qt_rgb32_ms"] = wRgb / n;
    state.counters["ratio_vs_qt_bgr888"] = wOurs / wBgr;
    state.counters["ratio_vs_qt_rgb32"] = wOurs / wRgb;
    state.counters["cpu_ratio_vs_qt_bgr888"] = cOurs / cBgr;
    state.counters["cpu_ratio_vs_qt_rgb32"] = cOurs / cRgb;
    kavrel::SetStrechThreads(0);
}

void BM_StrechInfoThumbnail64x43(benchmark::State& state) { Compare(state, 64, 43, true); }
void BM_Strech1920x1280(benchmark::State& state) { Compare(state, 1920, 1280, false); }
void BM_StrechAreaAverage4000x2667(benchmark::State& state) { Compare(state, 4000, 2667, false); }
// The same on one thread, to show the work apart from the split into bands.
void BM_Strech1920x1280OneThread(benchmark::State& state) { Compare(state, 1920, 1280, false, 1); }
void BM_StrechAreaAverage4000x2667OneThread(benchmark::State& state) { Compare(state, 4000, 2667, false, 1); }

BENCHMARK(BM_StrechInfoThumbnail64x43)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Strech1920x1280)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StrechAreaAverage4000x2667)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Strech1920x1280OneThread)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StrechAreaAverage4000x2667OneThread)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
