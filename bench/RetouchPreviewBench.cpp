// The filter dialogs' live preview: one render of the preview control (the unfiltered view
// copied over the display buffer, the dialog's filter in place, the buffer drawn) on a
// 300 × 300 preview, for every mode the dialogs send at its largest parameters, beside
// PicIO_DibCopy of the same buffer in the same run (ratio_vs_peer = our time over the copy's).
// The filters' own times are RetouchBench's; the control adds one copy and one draw.
#include "BenchSupport.h"
#include "LibraryBinding.h"
#include "PictureBox.h"
#include "RetouchMode.h"
#include "ctlPreView.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using kavrel_bench::Clock;

// A photograph-like picture of 300 × 300, made once.
DibHandle Photo300()
{
    static DibHandle d = 0;
    if (!d) {
        d = PicIO_DibCreate(300, 300, 24);
        std::vector<uint8_t> row(3 * 300);
        uint32_t seed = 1;
        const int64_t stride = kavrel::DibStride(300, 24);
        for (int y = 0; y < 300; ++y) {
            kavrel_bench::PhotoRow(row, 300, y, seed, 8);
            std::memcpy(kavrel::DibBits(d) + y * stride, row.data(), row.size());
        }
    }
    return d;
}

void PreviewRender(benchmark::State& state, RetouchParam param, int zm)
{
    ctlPreView ctl;
    // A preview area of exactly 300 × 300: the crop (or the fitted resample) is the whole picture.
    ctl.resize(300 + 2 * ctl.frameWidth(), 300 + 2 * ctl.frameWidth());
    QObject::connect(&ctl, &ctlPreView::SetPicture,
                     [&param](DibHandle dest, DibHandle src) {
                         if (param.Mode >= 0) RetouchDib(dest, src, param);
                     });
    ctl.Picture(Photo300(), zm);
    const DibHandle buffer = ctl.CropBuffer();
    if (!buffer || ctl.picPicture->width() != 300 || ctl.picPicture->height() != 300) {
        state.SkipWithError("the preview is not 300 x 300");
        return;
    }
    const auto copy = KAVREL(PicIO_DibCopy);
    const auto release = KAVREL(PicIO_DibFree);
    kavrel_bench::PeerTimes times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ctl.RequestPicture();
        const auto t1 = Clock::now();
        const DibHandle c = copy(buffer);
        benchmark::DoNotOptimize(c);
        release(c);
        times.Add(state, t0, t1, Clock::now());
    }
    times.Report(state, "peer: PicIO_DibCopy of the 300 x 300 buffer");
}

} // namespace

// The control's own share: a host that filters nothing (Mode −1 here), so the render is the
// copy and the draw alone.
BENCHMARK_CAPTURE(PreviewRender, control_only, RetouchParam{-1, 0, 0, 0}, 0)->UseManualTime();
// The tone and posterise dialogs preview fitted (0), the neighbourhood dialogs one to one (1).
BENCHMARK_CAPTURE(PreviewRender, m00_Contrast127, ContrastParam(127, 128), 0)->UseManualTime();
BENCHMARK_CAPTURE(PreviewRender, m01_Brightness255, BrightnessParam(255), 0)->UseManualTime();
BENCHMARK_CAPTURE(PreviewRender, m02_MonotoneSepia, MonotoneParam(0x002840, 0xA0F0FF), 0)->UseManualTime();
BENCHMARK_CAPTURE(PreviewRender, m03_Levels, LevelParam(0x404040, 0xC0C0C0), 0)->UseManualTime();
BENCHMARK_CAPTURE(PreviewRender, m05_Hsb180_100_100, HueSatParam(180, 100, 100), 0)->UseManualTime();
BENCHMARK_CAPTURE(PreviewRender, m06_Reduce256, PosterParam(6, 256), 0)->UseManualTime();
BENCHMARK_CAPTURE(PreviewRender, m07_Posterize256, PosterParam(7, 256), 0)->UseManualTime();
BENCHMARK_CAPTURE(PreviewRender, m08_Diffuse256, PosterParam(8, 256), 0)->UseManualTime();
BENCHMARK_CAPTURE(PreviewRender, m10_Blur_r10, ShadeParam(10, 0), 1)->UseManualTime();
BENCHMARK_CAPTURE(PreviewRender, m11_Sharpen20_r10, SharpParam(20, 10), 1)->UseManualTime();
BENCHMARK_CAPTURE(PreviewRender, m12_Engrave20, EnbosParam(20, 1), 1)->UseManualTime();
BENCHMARK_CAPTURE(PreviewRender, m13_Median_r10, NoiseParam(10), 1)->UseManualTime();
BENCHMARK_CAPTURE(PreviewRender, m14_BlurHsl_r10, ShadeParam(10, 7), 1)->UseManualTime();
BENCHMARK_CAPTURE(PreviewRender, m16_EqualiseBrightness, HistParam(0), 0)->UseManualTime();
BENCHMARK_CAPTURE(PreviewRender, m17_EqualiseChannels, HistParam(1), 0)->UseManualTime();

int main(int argc, char** argv)
{
    // The control is a widget: an off-screen application is enough to draw it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kavrel_bench::UseBenchRuntimeDir();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
