// The page composer. A print job of ten 24 MP photos, one to an A4 page at 600 dpi, into a PDF
// file: ours through a template (each picture copied, placed and sent in tiles); the peer draws
// each picture with one QPainter::drawImage onto its own page of the same PDF settings. Peak
// memory as in PrintBench: how far the peak resident size rises while one job runs (ours keeps
// one picture, its working copy and the tiles at a time). A preview page of 8 slots built from
// the catalogue's thumbnails on a box 900 pixels wide: ours through the preview window's page
// build; the peer draws the same 8 thumbnails (as QImages already decoded) fitted into the
// same frames of a page image with QPainter.
#include "BenchCatalogue.h"
#include "BenchSupport.h"

#include "LibraryBinding.h"
#include "PictureBox.h"
#include "PrinterBackend.h"
#include "PrnPreviewBox.h"
#include "fomPreView.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modPicIO.h"
#include "modPrintPage.h"
#include "modPrinterLib.h"
#include "modSettings.h"

#include <QApplication>
#include <QPainter>
#include <QPrinter>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace kavrel_bench;

namespace {

constexpr int kWidth = 6000, kHeight = 4000; // 24 MP
constexpr int kPhotos = 10;

const std::string& Root()
{
    static const std::string* root = [] {
        auto* home = new std::string(UseBenchHome());
        if (home->empty()) std::abort();
        return home;
    }();
    return *root;
}

std::string Win(const std::string& rel) { return kavrel_bench::DiskWin() + "\\" + rel; }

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
    static kavrel_bench::PdfPrinterBackend backend("bench", Root(), 600, 600, 5);
    return backend;
}

// The catalogue on drive B: with the templates and, for the preview, 8 analysed photos.
void SetUpCatalogue()
{
    static bool done = false;
    if (done) return;
    done = true;
    std::filesystem::create_directories(Root() + "/DataBase");
    std::filesystem::create_directories(Root() + "/disk/pics");
    SetDataBasePath();
    FreshCatalogue({{"Bitmap", "*.bmp"}, {"JPEG", "*.jpg"}}, Root() + "/disk");
    std::ofstream(Root() + "/disk/one.kvt", std::ios::binary)
        << "PrinterTemplate\r\nname=one\r\npapersize=A4\r\nunit=mm\r\nphotonumbers=1\r\nphoto0.area=5,5,200,287\r\n"
           "photo0.name.area=5,280,200,8\r\nendtemplate\r\n";
    std::ofstream eight(Root() + "/disk/eight.kvt", std::ios::binary);
    eight << "PrinterTemplate\r\nname=eight\r\npapersize=A4\r\nunit=mm\r\nphotonumbers=8\r\nword.size=4\r\n";
    for (int i = 0; i < 8; ++i) {
        const int x = 10 + (i % 2) * 98, y = 10 + (i / 2) * 70;
        eight << "photo" << i << ".area=" << x << "," << y << ",92,62\r\n";
    }
    eight << "endtemplate\r\n";
    eight.close();
    AddFolder(kavrel_bench::DiskWin() + "\\pics", -1);
    Settings.Printer.DeviceName = "bench";
    Settings.Printer.XOfset = Settings.Printer.YOfset = 0;
}

const std::vector<int32_t>& PreviewFiles()
{
    static const std::vector<int32_t> FIDs = [] {
        SetUpCatalogue();
        std::vector<int32_t> v;
        QImage img(1600, 1200, QImage::Format_RGB32);
        for (int i = 0; i < 8; ++i) {
            img.fill(qRgb(30 * i, 200 - 20 * i, 90));
            const std::string name = "IMG_" + std::to_string(i) + ".jpg";
            img.save(QString::fromStdString(Root() + "/disk/pics/" + name), "JPG");
            const int32_t FID = FL_AddFile(kavrel_bench::DiskWin() + "\\pics\\" + name);
            FL_PicAnalize(FID);
            v.push_back(FID);
        }
        return v;
    }();
    return FIDs;
}

void JobOurs(PictureBox& work)
{
    PrintJobRec job;
    job.TemplatePath = Win("one.kvt");
    job.DeviceName = "bench";
    job.Quality = 600;
    job.TotalPages = kPhotos;
    job.WorkBox = &work;
    if (PrintJobStart(job) != 0) std::abort();
    for (int i = 0; i < kPhotos; ++i) {
        PrintPhotoRec p;
        p.Dib = Photo();
        p.FileName = "IMG_" + std::to_string(i) + ".jpg";
        PrintPhoto(p);
    }
    PrintJobEnd();
}

void JobPeer()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(Root() + "/peer.pdf"));
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
    QPainter p(&printer);
    const double pxPerMm = 600 / 25.4;
    const double w = 200 * pxPerMm, h = w * kHeight / kWidth;
    for (int i = 0; i < kPhotos; ++i) {
        if (i > 0) printer.newPage();
        const QImage image = DibToPicture(Photo());
        p.drawImage(QRectF(0, (287 * pxPerMm - h) / 2, w, h), image);
    }
    p.end();
}

void BM_PrintJob10Photos24MP(benchmark::State& state)
{
    SetUpCatalogue();
    SetPrinterBackend(&Backend());
    PictureBox work;
    PeerTimes times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        JobOurs(work);
        const auto t1 = Clock::now();
        JobPeer();
        times.Add(state, t0, t1, Clock::now());
    }
    times.Report(state, "peer: one QPainter::drawImage per page");
    state.counters["ours_peak_MiB"] = PeakRiseKiB([&] { JobOurs(work); }) / 1024.0;
    state.counters["peer_peak_MiB"] = PeakRiseKiB([&] { JobPeer(); }) / 1024.0;
    SetPrinterBackend(nullptr);
}
BENCHMARK(BM_PrintJob10Photos24MP)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_PreviewPage8Thumbnails(benchmark::State& state)
{
    const std::vector<int32_t>& files = PreviewFiles();
    SetPrinterBackend(&Backend());
    fomPreView win;
    win.Prepare(Win("eight.kvt"), 0, 0, -4, 1, 1, -1, files, static_cast<int32_t>(files.size()));
    win.picPreView->Move(0, 0, 900, 1273);
    // The peer's thumbnails, decoded once, and its page.
    std::vector<QImage> thumbs;
    for (int32_t FID : files) {
        DibHandle d = 0;
        FL_GetSumnail(FID, d);
        thumbs.push_back(DibToPicture(d));
        KAVREL(PicIO_DibFree)(d);
    }
    PeerTimes times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        win.MakePreViewPage(true, kCap200);
        const auto t1 = Clock::now();
        QImage page(900, 1273, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        const double px = 900 / 210.0;
        for (int i = 0; i < 8; ++i) {
            const QRectF frame((10 + (i % 2) * 98) * px, (10 + (i / 2) * 70) * px, 92 * px, 62 * px);
            const QSizeF fitted = QSizeF(thumbs[i].size()).scaled(frame.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), thumbs[i]);
        }
        p.end();
        benchmark::DoNotOptimize(page.bits());
        times.Add(state, t0, t1, Clock::now());
    }
    // The page must show its pictures (frame 0's middle is not the paper).
    const QImage shown = win.picPreView->Image();
    const double px = shown.width() / 210.0;
    if ((shown.pixel(int(56 * px), int(41 * px)) & 0xFFFFFF) == 0xFFFFFF) state.SkipWithError("the preview page is empty");
    times.Report(state, "peer: QPainter draws the 8 decoded thumbnails into a page image");
    SetPrinterBackend(nullptr);
}
BENCHMARK(BM_PreviewPage8Thumbnails)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Root();
    kavrel_bench::UseBenchRuntimeDir();
    QApplication app(argc, argv);
    platform::SetKavrelLibraryFolder(QCoreApplication::applicationDirPath().toStdString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
