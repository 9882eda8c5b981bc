// The picture list: opening folders of 1,000, 10,000 and 50,000 files, the first time (the
// catalogue registers every file) and again (every file known), beside a readdir + stat walk of
// the same folder, with the time split into the listing, the catalogue and the rest (the fill,
// the sort and the first screen); the name layout of
// 50,000 names in one pass of character advances beside one font measure per prefix; a full
// repaint of a 1920 x 1080 pane of thumbnails; band and hover moves over 50,000 items.
#include "BenchCatalogue.h"
#include "BenchSupport.h"

#include "DriveTable.h"
#include "PictureServices.h"
#include "ctlPicList.h"
#include "modDataBase.h"
#include "modDirList.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modPicTypeCtrl.h"
#include "modSettings.h"
#include "modSumCtrl.h"
#include "modVolumeCtrl.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QResizeEvent>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

using namespace kavrel_bench;

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "PicListBench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kavrel_bench::UseBenchRuntimeDir();
    static QApplication app(argc, argv);
    return app;
}

std::string& Root()
{
    static std::string root = [] {
        std::string made = kavrel_bench::MakeTempFolder("kavrel-piclist-bench");
        if (made.empty()) std::abort();
        return made;
    }();
    return root;
}

// The catalogue in a folder of its own, with the six file types and the picture services.
void Catalogue()
{
    static bool done = false;
    if (done) return;
    done = true;
    App();
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "KAVREL_HOME"})
        ::setenv(var, (Root() + "/home").c_str(), 1);
    std::filesystem::create_directories(Root() + "/home/DataBase");
    SetDataBasePath();
    kavrel_bench::FreshCatalogue(
        {{"Bitmap", "*.bmp"}, {"JPEG", "*.jpg"}, {"GIF", "*.gif"}, {"ICO", "*.ico"}, {"TIFF", "*.tif"}, {"PNG", "*.png"}},
        Root() + "/disk");
}

// A folder of n one-byte ".jpg" files; its DID.
int32_t BigFolder(int n)
{
    static std::map<int, int32_t> made;
    Catalogue();
    if (made.count(n)) return made[n];
    const std::string rel = "f" + std::to_string(n);
    const std::string host = Root() + "/disk/" + rel;
    std::filesystem::create_directories(host);
    char name[64];
    for (int i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, "/IMG_%06d.jpg", (i * 7919) % n);
        std::ofstream(host + name).put('x');
    }
    return made[n] = AddFolder(kavrel_bench::DiskWin() + "\\" + rel, -1);
}

// The peer: what any program does to learn a folder's files with their sizes and dates.
size_t ReaddirStat(const std::string& host)
{
    DIR* d = ::opendir(host.c_str());
    if (!d) return 0;
    size_t n = 0;
    struct stat st;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) ++n;
    }
    ::closedir(d);
    return n;
}

void Forget(int32_t DID)
{
    // The catalogue forgets the folder's files: the next opening is a first one.
    std::vector<int32_t> none;
    FL_DelMissing(none, 0, DID);
}

std::unique_ptr<ctlPicList> MakeList(int w, int h)
{
    auto list = std::make_unique<ctlPicList>();
    list->resize(w, h);
    QResizeEvent e(list->size(), QSize());
    QApplication::sendEvent(list.get(), &e);
    return list;
}

void BM_OpenFolder(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool cold = state.range(1) != 0;
    const int32_t DID = BigFolder(n);
    const std::string host = Root() + "/disk/f" + std::to_string(n);
    auto list = MakeList(1920, 1080);
    list->SumCtrl().SetWorkerThreads(0);
    PeerTimes times;
    double total = 0, listing = 0, catalogue = 0;
    list->AddDir(DID); // the first opening registers the files
    for (auto _ : state) {
        list->DelAll();
        list->YoyakuClear();
        if (cold) Forget(DID);
        const auto t0 = Clock::now();
        list->AddDir(DID);
        const auto t1 = Clock::now();
        const size_t m = ReaddirStat(host);
        const auto t2 = Clock::now();
        if (list->ItemCount != n || m != static_cast<size_t>(n)) state.SkipWithError("count");
        times.Add(state, t0, t1, t2);
        total += Seconds(t0, t1);

        // The opening's first steps again, for the split: the listing with each file's facts,
        // then the catalogue's registration of the names in its order, as the opening sorts
        // them; the rest of the opening is the fill, the sort and the first screen.
        list->DelAll();
        list->YoyakuClear();
        if (cold) Forget(DID);
        auto s0 = Clock::now();
        std::vector<std::string> names;
        std::vector<ListedFileFacts> facts;
        const int32_t k = ListDirFilesWithFacts(kavrel_bench::DiskWin() + "\\f" + std::to_string(n) + "\\", names, facts);
        auto s1 = Clock::now();
        std::vector<int32_t> FIDs;
        SortNameList(names, facts, k);
        FL_AddDirFiles(FIDs, DID, names, k, facts);
        FL_DelMissing(FIDs, k, DID);
        auto s2 = Clock::now();
        listing += Seconds(s0, s1);
        catalogue += Seconds(s1, s2);
    }
    times.Report(state, "peer: readdir + fstatat walk");
    state.counters["listing_ms"] = benchmark::Counter(listing * 1000, benchmark::Counter::kAvgIterations);
    state.counters["catalogue_ms"] = benchmark::Counter(catalogue * 1000, benchmark::Counter::kAvgIterations);
    // What is left of the timed opening once the split's two steps are taken off: an estimate
    // from another opening. The catalogue step's time varies with the table's growth (a
    // forgotten folder's records leave their slots behind, and a step that grows the table
    // pays for the copy), the listing's with the disk: in a large folder, where the fill is
    // small beside them, it can come out below zero.
    state.counters["fill_sort_show_ms"] =
        benchmark::Counter((total - listing - catalogue) * 1000, benchmark::Counter::kAvgIterations);
}

std::vector<std::string> Names(int n)
{
    std::vector<std::string> v;
    const char* parts[] = {"写真", "IMG_", "旅行の記録", "summer holiday ", "京都・金閣寺", "DSC"};
    for (int i = 0; i < n; ++i)
        v.push_back(std::string(parts[i % 6]) + std::to_string(i * 37) + (i % 3 ? " (コピー).jpg" : "_final_version.jpeg"));
    return v;
}

void BM_NameLayout(benchmark::State& state)
{
    App();
    const std::vector<std::string> names = Names(50000);
    QFont font(QStringLiteral("IPAGothic"));
    font.setPointSize(9);
    FontNameMeasure measure(font);
    const QFontMetricsF fm(font);
    PeerTimes times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ListItemRec item;
        for (const auto& n : names) {
            item.ItemName = n;
            LayoutItemName(item, measure, 101);
            benchmark::DoNotOptimize(item.NameWidth1);
        }
        const auto t1 = Clock::now();
        // The peer: the font asked once for every prefix of every name.
        double sum = 0;
        for (const auto& n : names) {
            const QString q = QString::fromStdString(n);
            for (qsizetype i = 1; i <= q.size(); ++i) sum += fm.horizontalAdvance(q.left(i));
        }
        benchmark::DoNotOptimize(sum);
        const auto t2 = Clock::now();
        times.Add(state, t0, t1, t2);
    }
    times.Report(state, "peer: one QFontMetricsF measure per prefix");
}

// 2,000 analysed pictures: the pane of 1920 x 1080 shows the first ~170 of them.
int32_t PictureFolder()
{
    static int32_t DID = -1;
    if (DID >= 0) return DID;
    Catalogue();
    const std::string host = Root() + "/disk/pics";
    std::filesystem::create_directories(host);
    DID = AddFolder(kavrel_bench::DiskWin() + "\\pics", -1);
    for (int i = 0; i < 2000; ++i) {
        const int w = 40 + (i * 37) % 600, h = 30 + (i * 23) % 400;
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 255) / w, (y * 255) / h, (i * 40) % 256));
        char name[64];
        std::snprintf(name, sizeof name, "%05d.png", i);
        img.save(QString::fromStdString(host + "/" + name));
        if (i < 300) FL_PicAnalize(FL_AddFile(kavrel_bench::DiskWin() + "\\pics\\" + std::string(name)));
    }
    return DID;
}

void BM_FullRepaint(benchmark::State& state)
{
    const int32_t DID = PictureFolder();
    Settings.FileNameFlg = true;
    Settings.FrameStyle = 2;
    auto list = MakeList(1920, 1080);
    list->AddDir(DID);
    list->YoyakuClear();
    list->AllSelect(true);
    list->FocusFlg = -1;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        list->ListReView(false);
        state.SetIterationTime(Seconds(t0));
    }
    state.counters["cells"] = (list->VisRows + 1) * list->Cols;
    list->YoyakuClear();
}

// 50,000 items (never analysed, no thumbnails), 1920 x 1080.
ctlPicList& BigList()
{
    static std::unique_ptr<ctlPicList> list;
    if (list) return *list;
    const int32_t DID = BigFolder(50000);
    Settings.FileNameFlg = true;
    list = MakeList(1920, 1080);
    list->AddDir(DID);
    list->YoyakuClear();
    return *list;
}

void BM_BandMove(benchmark::State& state)
{
    ctlPicList& list = BigList();
    list.ListIdxView(0);
    list.AllSelect(false);
    list.picPicList_MouseDown(1, 0, 5, 5);
    bool far = false;
    for (auto _ : state) {
        far = !far;
        const auto t0 = Clock::now();
        list.picPicList_MouseMove(1, 0, far ? 1500 : 700, far ? 900 : 500);
        state.SetIterationTime(Seconds(t0));
    }
    list.picPicList_MouseUp(1, 0, 700, 500);
    list.YoyakuClear();
}

void BM_HoverMove(benchmark::State& state)
{
    ctlPicList& list = BigList();
    list.ListIdxView(25000);
    int step = 0;
    for (auto _ : state) {
        step = (step + 37) % 1900;
        const auto t0 = Clock::now();
        list.picPicList_MouseMove(0, 0, step, (step * 7) % 1000);
        state.SetIterationTime(Seconds(t0));
    }
}

BENCHMARK(BM_OpenFolder)
    ->ArgsProduct({{1000, 10000, 50000}, {0, 1}})
    ->ArgNames({"files", "cold"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_NameLayout)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FullRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BandMove)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_HoverMove)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(Root(), ec);
    return 0;
}
