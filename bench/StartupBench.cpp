// The image manager's start-up and exit with a catalogue of 200,000 files (2,000 folders of 100,
// a picture-information record each), run in-process as the program runs them. Start: the main
// window made, its `Form_Load` (library probe, display check, splash, catalogue load, free-space
// check, panes, menus, placement), then shown and painted once offscreen; the peer is
// `LoadDataBase` alone of the same catalogue in the same run (target: within 1.5 times). Exit:
// the program's own close (`Unload(1)`: what the window stores, closes and frees, and the
// catalogue save); the peer is `SaveDataBase` alone of the same catalogue. First start: a
// machine that never ran the program opens its pictures folder until the first screen's
// thumbnails are drawn; the peer is libvips' own thumbnail call of the same files inside this
// process, a thread per core the program may run on (VipsPeer.h), libvips warm before the
// clock. Counter "ratio_vs_peer" is ours over the peer's.
#include "BenchSupport.h"
#include "BenchStandIns.h"
#include "VipsPeer.h"

#include "CatalogueIndexBinding.h"
#include "CatalogueState.h"
#include "DriveTable.h"
#include "FormSettingsBinding.h"
#include "HostFile.h"
#include "LibraryBinding.h"
#include "PictureServices.h"
#include "SystemServices.h"
#include "clsLogCtrl.h"
#include "fomKavrel.h"
#include "modDataBase.h"
#include "modDeviceChange.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modIconRead.h"
#include "modSettings.h"
#include "modSumCtrl.h"
#include "modStdLib.h"
#include "modSpecialFilder.h"
#include "ctlPicList.h"
#include "ctlFolderList.h"
#include "ctlSumCtrl.h"

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <utility>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace kavrel_bench;

namespace {

constexpr int kFolders = 2000;
constexpr int kPerFolder = 100;
constexpr int kFiles = kFolders * kPerFolder;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "StartupBench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kavrel_bench::UseBenchRuntimeDir();
    static QApplication app(argc, argv);
    return app;
}

// A home of the bench's own with a stored catalogue of kFiles files on drive B:, the program's
// services bound as its entry binds them, and every message box answered without a window.
struct StoredCatalogue {
    std::string home;
    bool ok = false;
    kavrel_bench::EnterBox box;

    StoredCatalogue()
    {
        App();
        home = UseBenchHome();
        if (home.empty()) return;
        platform::SetMessageBoxService(&box);
        platform::SetKavrelLibraryFolder(KAVREL_BIN_DIR);
        BindPictureServices();
        BindFormSettings();
        BindCatalogueIndex();
        std::filesystem::create_directories(home + "/disk");
        kavrel_bench::DiskWin() = kavrel_bench::WinFolder(home + "/disk");
        // A first start makes the default catalogue; the files go into it, and the exit stores it.
        if (LoadDataBase() < 0) return;
        std::vector<std::string> names;
        for (int i = 0; i < kPerFolder; ++i) names.push_back("IMG_" + std::to_string(1000 + i) + ".jpg");
        Table<PicInfoRec>& pics = PicInfoDB.Data;
        pics.Recs.ReDim(static_cast<size_t>(kFiles) + 1);
        for (int f = 0; f < kFolders; ++f) {
            const int32_t DID = AddFolder(kavrel_bench::DiskWin() + "\\Photos\\" + std::to_string(2000 + f % 20) + "\\Trip " + std::to_string(f) + "\\", -1);
            if (DID < 0) return;
            std::vector<int32_t> FIDs;
            FL_AddDirFiles(FIDs, DID, names, kPerFolder);
            for (int32_t FID : FIDs)
                pics.Recs[static_cast<size_t>(pics.Count++)] =
                    PicInfoRec{FID, 2, 5000, 5200, 5000, 4800, 255, 0, 4000, 3000, 24, FID, 0, 0, 0};
        }
        ok = FileDB.Data.Count == kFiles;
        SaveDataBase();
        ok = ok && !IsDataBaseLocked();
    }

    ~StoredCatalogue()
    {
        platform::SetMessageBoxService(nullptr);
        std::error_code ec;
        if (!home.empty()) std::filesystem::remove_all(home, ec);
    }
};

StoredCatalogue& TheCatalogue()
{
    static StoredCatalogue c;
    return c;
}

// What the program's entry does up to the first drawn window: the window made, its start-up,
// shown and painted.
std::unique_ptr<fomKavrel> StartWindow(benchmark::State& state)
{
    auto w = std::make_unique<fomKavrel>();
    if (!w->Form_Load()) {
        state.SkipWithError("start-up stopped");
        return w;
    }
    w->show();
    w->repaint();
    QCoreApplication::processEvents();
    return w;
}

// A window that never reaches its exit lets the catalogue go as a killed program's would not.
void Abandon(std::unique_ptr<fomKavrel>& w)
{
    w.reset();
    UnhookDeviceChange();
    DataBaseUnlock();
    RunLog().LogEnd();
}

void BM_StartToDrawnWindow(benchmark::State& state)
{
    StoredCatalogue& c = TheCatalogue();
    if (!c.ok) {
        state.SkipWithError("no catalogue");
        return;
    }
    PeerTimes times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::unique_ptr<fomKavrel> w = StartWindow(state);
        const auto t1 = Clock::now();
        const bool started = w->Started();
        const int32_t count = FileDB.Data.Count;
        Abandon(w);
        const auto t2 = Clock::now();
        const int32_t loaded = LoadDataBase();
        const auto t3 = Clock::now();
        const int32_t peerCount = FileDB.Data.Count;
        DataBaseUnlock();
        if (!started || loaded < 0 || count != kFiles || peerCount != kFiles) state.SkipWithError("catalogue not loaded");
        state.SetIterationTime(Seconds(t0, t1));
        times.ours += Seconds(t0, t1);
        times.peer += Seconds(t2, t3);
    }
    times.Report(state, "peer: LoadDataBase alone");
}

void BM_Exit(benchmark::State& state)
{
    StoredCatalogue& c = TheCatalogue();
    if (!c.ok) {
        state.SkipWithError("no catalogue");
        return;
    }
    PeerTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<fomKavrel> w = StartWindow(state);
        state.ResumeTiming();
        const auto t0 = Clock::now();
        w->Unload(1);
        const auto t1 = Clock::now();
        const bool closed = !w->isVisible() && !IsDataBaseLocked();
        Abandon(w);
        LoadDataBase();
        const auto t2 = Clock::now();
        SaveDataBase();
        const auto t3 = Clock::now();
        if (!closed || IsDataBaseLocked() || FileDB.Data.Count != kFiles) state.SkipWithError("exit did not save");
        state.SetIterationTime(Seconds(t0, t1));
        times.ours += Seconds(t0, t1);
        times.peer += Seconds(t2, t3);
    }
    times.Report(state, "peer: SaveDataBase alone");
}

// ---- A first start with 1,000 photographs in the desktop's pictures folder ----

constexpr int kPhotos = 1000;

// 1,000 photograph-like 1024 x 768 JPEG files, made once.
std::string PhotoFolder()
{
    static const std::string folder = [] {
        const std::string dir = TheCatalogue().home + "/Pictures";
        std::filesystem::create_directories(dir);
        std::vector<uint8_t> row(1024 * 3);
        uint32_t seed = 1;
        for (int i = 0; i < kPhotos; ++i) {
            QImage img(1024, 768, QImage::Format_RGB888);
            for (int y = 0; y < 768; ++y) {
                PhotoRow(row, 1024, y + i * 7, seed, 8);
                std::memcpy(img.scanLine(y), row.data(), row.size());
            }
            char name[64];
            std::snprintf(name, sizeof name, "/DSC%05d.jpg", i);
            if (!img.save(QString::fromStdString(dir + name), "JPEG", 85)) return std::string();
        }
        return dir;
    }();
    return folder;
}

// The items the list draws on its first screen.
std::pair<int32_t, int32_t> VisibleItems(const ctlPicList& list)
{
    const int32_t first = std::max(0, list.TopOffset > 0 ? list.Cols * (list.TopRow - 1) : list.Cols * list.TopRow);
    const int32_t last = std::min(first + list.Cols * (list.VisRows + 1), list.ItemCount);
    return {first, last};
}

// Every item of the first screen has its picture read and none waits for its thumbnail.
bool FirstScreenDrawn(ctlPicList& list)
{
    if (list.ItemCount <= 0) return false;
    const auto [first, last] = VisibleItems(list);
    for (int32_t i = first; i < last; ++i)
        if (list.Item(i).PicWidth < 0) return false;
    return list.SumCtrl().Waiting(1) == 0 && list.SumCtrl().Waiting(2) == 0;
}

void BM_FirstStartThumbnails(benchmark::State& state)
{
    StoredCatalogue& c = TheCatalogue();
    const std::string photos = c.ok ? PhotoFolder() : std::string();
    if (photos.empty()) {
        state.SkipWithError("no photographs");
        return;
    }
    // libvips started, its loaders loaded, before any clock starts.
    if (!VipsPeerStart("StartupBench", photos + "/DSC00000.jpg")) {
        state.SkipWithError("libvips cannot start or thumbnail a photo");
        return;
    }
    const int cores = platform::host::UsableCores();
    PeerTimes times;
    double visible = 0, listed = 0;
    int run = 0;
    for (auto _ : state) {
        // A machine that never ran the program: a home of its own whose pictures folder holds
        // the photographs, and nothing of the catalogue in memory.
        const std::string home = c.home + "/first" + std::to_string(run++);
        std::filesystem::create_directories(home);
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "KAVREL_HOME"})
            ::setenv(var, home.c_str(), 1);
        {
            std::ofstream dirs(home + "/user-dirs.dirs");
            dirs << "XDG_PICTURES_DIR=\"" << photos << "\"\n";
        }
        InitFileDB(FileDB);
        InitFileInfoDB(FileInfoDB);
        InitFileExDB(FileExDB);
        InitPicInfoDB(PicInfoDB);
        InitSumnailDB(SumnailDB);
        ResetSumnailStore();
        FL_ResetIndex();
        ClearSumnailCache();
        ClearIconCache();

        const auto t0 = Clock::now();
        std::unique_ptr<fomKavrel> w = StartWindow(state);
        // A first start opens on the album holding the pictures folder, with the list empty; the
        // user's first click in the tree opens the folder (the tree tells the window so).
        int32_t DID = FindFolder(GetSpecialDir(39) + "\\", -1);
        if (DID < 0) DID = FindFolder(GetSpecialDir(39), -1);
        if (DID >= 0) Q_EMIT w->ctlFolderList->Click(DID, true);
        const auto limit = Clock::now() + std::chrono::seconds(120);
        bool drawn = false;
        while (!(drawn = FirstScreenDrawn(*w->ctlPicList)) && Clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        w->repaint();
        const auto t1 = Clock::now();
        const auto [first, last] = VisibleItems(*w->ctlPicList);
        std::vector<std::string> files;
        for (int32_t i = first; i < last; ++i) files.push_back(photos + "/" + w->ctlPicList->Item(i).ItemName);
        listed += w->ctlPicList->ItemCount;
        visible += last - first;
        Abandon(w);
        const auto t2 = Clock::now();
        const bool peerDone = VipsPeerThumbnails(files, cores);
        const auto t3 = Clock::now();
        if (!drawn || !peerDone) state.SkipWithError(drawn ? "vips_thumbnail failed" : "first screen not drawn");
        state.SetIterationTime(Seconds(t0, t1));
        times.ours += Seconds(t0, t1);
        times.peer += Seconds(t2, t3);
    }
    const std::string label = "peer: vips_thumbnail 64x64 in-process of the first screen's files, a thread per core (" +
                              std::to_string(cores) + ")";
    times.Report(state, label.c_str());
    state.counters["kavrel_ms"] = benchmark::Counter(times.ours * 1000, benchmark::Counter::kAvgIterations);
    state.counters["cores"] = cores;
    state.counters["listed"] = benchmark::Counter(listed, benchmark::Counter::kAvgIterations);
    state.counters["first_screen"] = benchmark::Counter(visible, benchmark::Counter::kAvgIterations);
}

// A start takes a fifth to a third of a second: one alone makes a ratio that swings with
// whatever else the machine does in that moment (0.8 to 4.9 in three repetitions); fifty starts,
// each beside its load, give one that holds.
BENCHMARK(BM_StartToDrawnWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_Exit)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstStartThumbnails)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kavrel_bench::VipsPeerStop();
    return 0;
}
