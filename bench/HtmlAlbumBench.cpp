// The HTML album: 1,000 files in the table layout with wood-framed JPEG thumbnails, 5 x 4 per
// page. Thumbnails come from the store; no picture file is read while the album is written.
// Reported: the time per file.
#include "BenchCatalogue.h"
#include "BenchSupport.h"

#include "DriveTable.h"
#include "PictureServices.h"
#include "SystemServices.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modHtmlMake.h"
#include "modPicTypeCtrl.h"
#include "modSettings.h"
#include "modStdLib.h"
#include "modSumCtrl.h"
#include "modVolumeCtrl.h"

#include <QApplication>
#include <QImage>

#include <filesystem>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "HtmlAlbumBench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kavrel_bench::UseBenchRuntimeDir();
    static QApplication app(argc, argv);
    return app;
}

// The benchmark's home (catalogue, settings, drive B:); removed at exit.
const std::string& Root()
{
    static const std::string* root = [] {
        auto* home = new std::string(kavrel_bench::UseBenchHome());
        if (home->empty()) std::abort();
        return home;
    }();
    return *root;
}

// 1,000 analysed JPEG pictures in a catalogue of their own; their IDs.
const std::vector<int32_t>& AlbumFiles()
{
    static std::vector<int32_t> FIDs = [] {
        App();
        std::filesystem::create_directories(Root() + "/DataBase");
        std::filesystem::create_directories(Root() + "/disk/pics");
        SetDataBasePath();
        // Type IDs name the readers: 2 is the JPEG reader.
        kavrel_bench::FreshCatalogue({{"Bitmap", "*.bmp"}, {"JPEG", "*.jpg"}}, Root() + "/disk");
        AddFolder(kavrel_bench::DiskWin() + "\\pics", -1);
        QImage img(160, 120, QImage::Format_RGB32);
        std::vector<int32_t> v;
        for (int i = 0; i < 1000; ++i) {
            img.fill(qRgb(i % 256, (i * 7) % 256, (i * 13) % 256));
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

void BM_HtmlAlbumTable1000(benchmark::State& state)
{
    const auto& FIDs = AlbumFiles();
    kavrel_bench::EnterBox box;
    platform::MessageBoxService* old = platform::SetMessageBoxService(&box);
    HtmlJobRec job;
    job.Comment = "Kavrel 自動作成ページ 2001/05/01 12:00:00";
    job.OutFolder = kavrel_bench::DiskWin() + "\\album\\";
    MakeDirPath(kavrel_bench::DiskWin() + "\\album");
    job.TopFileName = "index.htm";
    job.ContentsFileName = "contents.htm";
    job.MenuFileName = "menu.htm";
    job.ViewFileName = "view.htm";
    job.StyleNo = 1;
    job.Rows = 5;
    job.Cols = 4;
    job.Pages = 50;
    job.PageKeta = 2;
    job.FileKeta = 3;
    job.FrameStyle = 2;
    job.FileCount = static_cast<int32_t>(FIDs.size());
    HtmlWorkArea work;
    for (auto _ : state) benchmark::DoNotOptimize(WriteHtmlPages(job, FIDs, job.FileCount, work));
    platform::SetMessageBoxService(old);
    state.counters["us_per_file"] =
        benchmark::Counter(static_cast<double>(FIDs.size()) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_HtmlAlbumTable1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
