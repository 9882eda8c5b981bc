// File icons in the picture list: a cell whose path and tile are cached, and a cell of a path not
// seen yet, whose type is looked up in the desktop's databases (here 200 application entries,
// one MIME-apps default) before its tile comes from the cache.
#include "BenchSupport.h"
#include "PictureBox.h"
#include "modIconRead.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

void Put(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A desktop of its own: XDG_DATA_HOME with a MIME type, 200 applications and a one-icon theme.
const std::string& Desk()
{
    static const std::string root = [] {
        const std::string r = kavrel_bench::MakeTempFolder("kavrel-iconbench");
        if (r.empty()) std::abort();
        Put(r + "/data/mime/packages/bench.xml",
            "<?xml version=\"1.0\"?><mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
            "<mime-type type=\"application/x-kvb\"><comment>bench</comment><icon name=\"kvb\"/><glob pattern=\"*.kvb\"/></mime-type>"
            "<mime-type type=\"application/x-kvc\"><comment>other</comment><glob pattern=\"*.kvc\"/></mime-type>"
            "</mime-info>\n");
        for (int i = 0; i < 200; ++i)
            Put(r + "/data/applications/app" + std::to_string(i) + ".desktop",
                "[Desktop Entry]\nType=Application\nName=App " + std::to_string(i) + "\nExec=app" + std::to_string(i) +
                    " %f\nIcon=kvb\nMimeType=application/x-kvb;\n");
        Put(r + "/config/mimeapps.list", "[Default Applications]\napplication/x-kvb=app7.desktop\n");
        Put(r + "/data/icons/hicolor/index.theme",
            "[Icon Theme]\nName=Hicolor\nDirectories=32x32/mimetypes\n\n[32x32/mimetypes]\nSize=32\nType=Fixed\n");
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        icon.save(QString::fromStdString(r + "/data/icons/hicolor/32x32/mimetypes/kvb.png"));
        ::setenv("XDG_DATA_HOME", (r + "/data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (r + "/sys").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (r + "/config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (r + "/sysconfig").c_str(), 1);
        return r;
    }();
    return root;
}

void BM_ListTileCached(benchmark::State& state)
{
    Desk();
    ClearIconCache();
    PictureBox box;
    if (DrawListFileIcon("D:\\pics\\a.kvb", box, 0xFFFFFF, true) != 0) state.SkipWithError("no tile");
    for (auto _ : state) benchmark::DoNotOptimize(DrawListFileIcon("D:\\pics\\a.kvb", box, 0xFFFFFF, true));
    ClearIconCache();
}
BENCHMARK(BM_ListTileCached)->Unit(benchmark::kMicrosecond);

void BM_ListTileNewPath(benchmark::State& state)
{
    Desk();
    ClearIconCache();
    PictureBox box;
    int64_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(DrawListFileIcon("D:\\pics\\f" + std::to_string(n++) + ".kvb", box, 0xFFFFFF, true));
    ClearIconCache();
}
BENCHMARK(BM_ListTileNewPath)->Unit(benchmark::kMillisecond);

} // namespace

// The application lives in main, so that it is gone before the statics it reaches at its end
// (Qt's own among them) are destroyed at exit.
int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kavrel_bench::UseBenchRuntimeDir();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
