// The picture viewer at natural size: one scroll step over a 6000 × 4000 photograph in a window
// of two thirds of a 1920 × 1080 screen puts only the visible part on the surface. Reported
// beside a 60 Hz frame (16.7 ms).
#include "BenchSupport.h"
#include "Dib.h"
#include "LibraryBinding.h"
#include "PictureBox.h"
#include "fomPicViewer.h"
#include "modSettings.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <chrono>
#include <cstdlib>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "ViewerBench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kavrel_bench::UseBenchRuntimeDir();
    static QApplication app(argc, argv);
    return app;
}

void BM_NaturalSizeScrollStep(benchmark::State& state)
{
    App();
    Settings.ViewerAnchor = 0;
    fomPicViewer viewer;
    viewer.resize(1280, 720);
    viewer.show();
    const DibHandle dib = KAVREL(PicIO_DibCreate)(6000, 4000, 24);
    uint8_t* bits = reinterpret_cast<uint8_t*>(dib) + 40;
    for (int64_t i = 0; i < int64_t{6000} * 3 * 4000; ++i) bits[i] = static_cast<uint8_t>(i * 7 >> 3);
    // Handed over as a prefetched picture: the viewer owns it from here.
    viewer.FileNames = {"C:\\photo.bmp"};
    viewer.FileCount = 1;
    viewer.PreName = "C:\\photo.bmp";
    viewer.PreDib = dib;
    viewer.ViewPicture(0, -1);
    QScrollBar* bar = viewer.hscPic;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // Right, or back to the left edge at the end.
        if (bar->value() + 16 > bar->maximum()) bar->setValue(0);
        viewer.ScrollRightStep(0);
        const auto t1 = std::chrono::steady_clock::now();
        const double sec = std::chrono::duration<double>(t1 - t0).count();
        total += sec;
        state.SetIterationTime(sec);
    }
    state.counters["visible_w"] = viewer.picPic->Width();
    state.counters["visible_h"] = viewer.picPic->Height();
    state.counters["share_of_60hz_frame"] = total / static_cast<double>(state.iterations()) / (1.0 / 60.0);
}

BENCHMARK(BM_NaturalSizeScrollStep)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
