// Printing a 24 MP picture fitted onto A4 at 600 dpi into a PDF file: our device layer sends
// it in tiles of at most 481 × 481 pixels through one work bitmap; the peer is one
// QPainter::drawImage of the whole picture into the same page. Both run in the same iteration
// (ours first). Peak memory: each variant runs once more after the process's peak resident size
// is reset, and the counters give how far the peak rose above the resident size before it.
#include "BenchSupport.h"
#include "BenchStandIns.h"
#include "LibraryBinding.h"
#include "PictureBox.h"
#include "PrinterBackend.h"
#include "modPicIO.h"
#include "modPrinterLib.h"

#include <QApplication>
#include <QPainter>
#include <QPrinter>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

using namespace kavrel_bench;

namespace {

constexpr int kWidth = 6000, kHeight = 4000; // 24 MP

std::string Folder()
{
    static const std::string dir = [] {
        std::string d = kavrel_bench::MakeTempFolder("kavrel-printbench");
        if (d.empty()) std::abort();
        return d;
    }();
    return dir;
}

DibHandle Photo()
{
    static const DibHandle dib = [] {
        const DibHandle d = KAVREL(PicIO_DibCreate)(kWidth, kHeight, 24);
        const int stride = (kWidth * 3 + 3) / 4 * 4;
        auto* bits = reinterpret_cast<uint8_t*>(d) + 40;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* p = bits + static_cast<size_t>(y) * stride + 3 * x;
                p[0] = static_cast<uint8_t>(x * 7 + y);
                p[1] = static_cast<uint8_t>(y * 3);
                p[2] = static_cast<uint8_t>((x ^ y) & 0xFF);
            }
        return d;
    }();
    return dib;
}

kavrel_bench::PdfPrinterBackend& Backend()
{
    static kavrel_bench::PdfPrinterBackend backend("bench", Folder(), 600, 1200, 5);
    return backend;
}

// Ours: the picture fitted into the printable area (200 × 287 mm).
void PrintOurs(PictureBox& work)
{
    PrnStartJob("bench");
    PrnSetScaleMode(6);
    PrnBeginDocument();
    PrnSetPictureAlign(1, 1);
    PrnDrawPictureFit(Photo(), work, 0, 0, 200, 287);
    PrnEndJob();
}

// The peer: the same page and place, one drawImage of the whole picture.
void PrintPeer(const QImage& image)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(Folder() + "/peer.pdf"));
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
    QPainter p(&printer);
    const double pxPerMm = 600 / 25.4;
    const double w = 200 * pxPerMm, h = w * kHeight / kWidth;
    p.drawImage(QRectF(0, (287 * pxPerMm - h) / 2, w, h), image);
    p.end();
}

void BM_PrintPhotoA4(benchmark::State& state)
{
    SetPrinterBackend(&Backend());
    PictureBox work;
    const QImage image = DibToPicture(Photo());
    PeerTimes times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        PrintOurs(work);
        const auto t1 = Clock::now();
        PrintPeer(image);
        times.Add(state, t0, t1, Clock::now());
    }
    times.Report(state, "peer: one QPainter::drawImage of the whole picture");

    state.counters["ours_peak_MiB"] = PeakRiseKiB([&] { PrintOurs(work); }) / 1024.0;
    state.counters["peer_peak_MiB"] = PeakRiseKiB([&] { PrintPeer(image); }) / 1024.0;
    SetPrinterBackend(nullptr);
}
BENCHMARK(BM_PrintPhotoA4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kavrel_bench::UseBenchRuntimeDir();
    QApplication app(argc, argv);
    platform::SetKavrelLibraryFolder(QCoreApplication::applicationDirPath().toStdString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
