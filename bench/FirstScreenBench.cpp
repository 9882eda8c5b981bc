// What the user waits for when a folder is opened (a double click on its row): the main window's folder tree and picture
// list side by side, one folder of 1,000 camera-like JPEG photos (2 to 12 megapixels, each with
// the 160 x 120 thumbnail cameras embed in their Exif block) already shown once, then a click on
// the row of a second such folder until the list's first screen of thumbnails is painted.
// "Second folder, cold": the second folder's photos are dropped from the page cache before each
// click (store:1 drops the catalogue's thumbnail store too). analysed:1 is a folder the
// catalogue knows whole (its thumbnails stored); analysed:0 one whose files are registered but
// whose thumbnails are still to be made, so the click waits for the visible cells' decoding.
// Beside our figure stand the times outside judges measured for Linux peers on the same kind of
// folder (they are not measured here).
//
// The photos (about 5 GB) are made into the run's temporary folder under $TMPDIR and removed
// with it; KAVREL_BENCH_PHOTOS names a folder where they are made once and kept for later runs.
#include "BenchCatalogue.h"
#include "BenchSupport.h"

#include "DriveTable.h"
#include "LibraryBinding.h"
#include "ctlFolderList.h"
#include "ctlPicList.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modSettings.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>

#include <fcntl.h>
#include <jpeglib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace kavrel_bench;
namespace fs = std::filesystem;

namespace {

constexpr int kPhotos = 1000;

// The times outside judges measured on Linux for a second, already-catalogued folder of camera
// photos, cold: the bars to beat.
constexpr double kDigikam = 0.28, kGthumb = 0.40, kGeeqie = 0.47;

// The application lives in main, so it ends before the statics Qt's own clean-up reads.
QApplication* TheApp = nullptr;

void App()
{
    if (!TheApp) std::abort();
}

std::string& Root()
{
    static std::string root = MakeTempFolder("kavrel-firstscreen-bench");
    return root;
}

// Where the photos are made: a kept folder when the caller names one, else the run's own.
const std::string& PhotoRoot()
{
    static const std::string root = [] {
        const char* kept = std::getenv("KAVREL_BENCH_PHOTOS");
        return kept && *kept ? std::string(kept) : Root() + "/photos";
    }();
    return root;
}

// ------------------------------------------------------------------ photos

// One JPEG in memory: quality q, 4:2:0, rows from `row`.
template <class Row>
std::vector<unsigned char> EncodeJpeg(int w, int h, int q, Row row, const std::vector<unsigned char>* exifThumb)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, q, TRUE);
    c.write_JFIF_header = FALSE; // cameras write Exif instead
    jpeg_start_compress(&c, TRUE);
    if (exifThumb) {
        // "Exif\0\0", a little-endian TIFF header, IFD0 with no entries, IFD1 naming the
        // embedded JPEG thumbnail (compression 6, its offset and length), then the thumbnail.
        std::vector<unsigned char> app = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
        auto u16 = [&](unsigned v) { app.push_back(v & 0xFF); app.push_back((v >> 8) & 0xFF); };
        auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
        u16(0);     // IFD0: no entries
        u32(14);    // next IFD at 14 (TIFF offsets count from the 'II')
        u16(3);     // IFD1: three entries
        const unsigned thumbAt = 14 + 2 + 3 * 12 + 4;
        u16(0x0103); u16(3); u32(1); u32(6);
        u16(0x0201); u16(4); u32(1); u32(thumbAt);
        u16(0x0202); u16(4); u32(1); u32(static_cast<unsigned>(exifThumb->size()));
        u32(0);
        app.insert(app.end(), exifThumb->begin(), exifThumb->end());
        jpeg_write_marker(&c, JPEG_APP0 + 1, app.data(), static_cast<unsigned>(app.size()));
    }
    std::vector<unsigned char> line(static_cast<size_t>(w) * 3);
    while (c.next_scanline < c.image_height) {
        row(static_cast<int>(c.next_scanline), line.data());
        JSAMPROW p = line.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<unsigned char> out(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

// A photograph-like picture: broad soft shapes, fine texture and sensor noise, so that the
// file's size per pixel is a camera's (about 2 to 4 bits per pixel at quality 90).
struct PhotoPixels {
    int w, h, seed;
    void operator()(int y, unsigned char* out) const
    {
        uint32_t s = static_cast<uint32_t>(seed * 7919 + y * 104729);
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            const int noise = static_cast<int>((s >> 24) & 31) - 16;
            const double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
            const int tex = ((x / 3 + y / 5 + seed) % 17) * 3;
            const int r = static_cast<int>(120 + 100 * std::sin(fx * 6.0 + seed) * std::cos(fy * 4.0)) + tex / 2 + noise;
            const int g = static_cast<int>(110 + 90 * std::cos(fx * 3.0 - fy * 5.0 + seed * 0.3)) + tex / 3 + noise;
            const int b = static_cast<int>(100 + 80 * std::sin(fy * 7.0 + fx * 2.0)) + noise;
            out[3 * x] = static_cast<unsigned char>(std::clamp(r, 0, 255));
            out[3 * x + 1] = static_cast<unsigned char>(std::clamp(g, 0, 255));
            out[3 * x + 2] = static_cast<unsigned char>(std::clamp(b, 0, 255));
        }
    }
};

void WritePhoto(const std::string& path, int i)
{
    static const int sizes[][2] = {{1920, 1080}, {2592, 1944}, {3264, 2448}, {4000, 3000}, {2304, 1728}, {3648, 2736}};
    const int w = sizes[i % 6][0], h = sizes[i % 6][1];
    const PhotoPixels px{w, h, i};
    // The embedded thumbnail: the photo's own picture at 160 x 120.
    const std::vector<unsigned char> thumb =
        EncodeJpeg(160, 120, 80, [&](int y, unsigned char* out) {
            std::vector<unsigned char> big(static_cast<size_t>(w) * 3);
            px(y * h / 120, big.data());
            for (int x = 0; x < 160; ++x)
                for (int k = 0; k < 3; ++k) out[3 * x + k] = big[static_cast<size_t>(3 * (x * w / 160) + k)];
        }, nullptr);
    const std::vector<unsigned char> jpg = EncodeJpeg(w, h, 90, px, &thumb);
    const std::string tmp = path + ".part";
    if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
        std::fwrite(jpg.data(), 1, jpg.size(), f);
        std::fclose(f);
        fs::rename(tmp, path);
    }
}

std::string PhotoName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "DSC%05d.JPG", i + 1);
    return name;
}

// Two folders of 1,000 photos each, made on four threads (once, where KAVREL_BENCH_PHOTOS keeps them).
bool MakePhotos()
{
    const std::string done = PhotoRoot() + "/complete";
    if (fs::exists(done)) return true;
    std::vector<std::string> todo;
    for (const char* folder : {"Trip1", "Trip2"}) {
        fs::create_directories(PhotoRoot() + "/" + folder);
        for (int i = 0; i < kPhotos; ++i) {
            const std::string p = PhotoRoot() + "/" + folder + "/" + PhotoName(i);
            if (!fs::exists(p)) todo.push_back(p);
        }
    }
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (size_t k; (k = next++) < todo.size();) {
                const std::string& p = todo[k];
                const int i = std::stoi(p.substr(p.size() - 9, 5)) - 1 + (p.find("Trip2") != std::string::npos ? 7 : 0);
                WritePhoto(p, i);
            }
        });
    for (auto& t : threads) t.join();
    std::ofstream(done).put('1');
    return true;
}

// Drops a file's pages from the page cache (written pages are written out first).
void Evict(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void EvictFolder(const std::string& folder)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file(ec)) Evict(e.path().string());
}

// ------------------------------------------------------------------ the window

class BenchTree : public ctlFolderList {
public:
    using ctlFolderList::ExpandRow;
    using ctlFolderList::GetRowLevel;
    using ctlFolderList::Rows;

protected:
    int32_t DriveRoots(std::vector<std::string>& roots) override
    {
        roots = {"B:\\"};
        return 1;
    }
};

struct Window {
    QWidget top;
    BenchTree* tree = nullptr;
    ctlPicList* list = nullptr;
    int32_t trip1 = -1, trip2 = -1;

    Window()
    {
        auto* layout = new QHBoxLayout(&top);
        layout->setContentsMargins(0, 0, 0, 0);
        tree = new BenchTree;
        list = new ctlPicList;
        tree->setFixedWidth(300);
        layout->addWidget(tree);
        layout->addWidget(list, 1);
        // The main window's wiring of a click on a folder row.
        QObject::connect(tree, &ctlFolderList::Click, list, [this](int32_t DID, bool open) {
            if (open) list->AddDir(DID);
            else list->DelDir(DID);
        });
        QObject::connect(tree, &ctlFolderList::Clicks, list, [this](const std::vector<int32_t>& DIDs, int32_t n, bool open) {
            if (open) list->AddDirs(DIDs, n);
            else list->DelDirs(DIDs, n);
        });
        top.resize(1580, 860);
        top.show();
        Settings.DesktopOpenFlg = true;
        tree->Init();
        QApplication::processEvents();
    }

    // The row of a folder, expanding the drive's row first.
    int32_t RowIdx(int32_t DID)
    {
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i = 0; i < tree->Rows.size(); ++i)
                if (tree->Rows[i].DID == DID) return static_cast<int32_t>(i);
            for (const FolderListRec& r : tree->Rows)
                if (r.DriveFlg && r.ChildCount == 0) tree->ExpandRow(r.RowID);
        }
        return -1;
    }

    void ClickRow(int32_t DID)
    {
        const int32_t idx = RowIdx(DID);
        if (idx < 0) return;
        QWidget* s = tree->DrawingSurface();
        const QPoint at((tree->GetRowLevel(idx) + 1) * 16 + 8, (idx - tree->TopIndex()) * 16 + 8);
        // The tree opens a folder on a double click of its row (a single click selects it).
        static quint64 stamp = 0;
        stamp += 10000;
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(at), QPointF(s->mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            e.setTimestamp(stamp += 50);
            QApplication::sendEvent(s, &e);
        }
    }

    // The cells of the list's first screen.
    std::vector<int32_t> VisibleFIDs() const
    {
        std::vector<int32_t> v;
        std::vector<int32_t> all;
        list->ViewList(all);
        const int32_t n = std::min<int32_t>(static_cast<int32_t>(all.size()), list->Cols * (list->VisRows + 1));
        v.assign(all.begin(), all.begin() + n);
        return v;
    }
};

Window*& WindowPtr()
{
    static Window* w = nullptr;
    return w;
}

Window& TheWindow()
{
    static Window* w = WindowPtr() = [] {
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "KAVREL_HOME"})
            ::setenv(var, (Root() + "/home").c_str(), 1);
        fs::create_directories(Root() + "/home/DataBase");
        SetDataBasePath();
        // The usual table: JPEG is type 2, which the library's own reader decodes.
        FreshCatalogueOnDriveB({{"Bitmap", "*.bmp"}, {"JPEG", "*.jpg"}, {"GIF", "*.gif"}, {"ICO", "*.ico"},
                                {"TIFF", "*.tif"}, {"PNG", "*.png"}},
                               PhotoRoot().c_str());
        Settings.FolderMode = 0; // opening a folder closes the one shown before
        return new Window;
    }();
    return *w;
}

// Registers both folders and, with `analyse`, has the list's background queue make every
// photo's analysis and thumbnail, as it does when a folder is first shown.
void Catalogue(Window& w, bool analyse)
{
    static int state = -1; // -1 nothing, 0 registered, 1 analysed
    if (state >= (analyse ? 1 : 0)) return;
    w.trip1 = AddFolder("B:\\Trip1", -1);
    w.trip2 = AddFolder("B:\\Trip2", -1);
    for (int32_t DID : {w.trip1, w.trip2}) {
        std::vector<std::string> names;
        for (int i = 0; i < kPhotos; ++i) names.push_back(PhotoName(i));
        std::vector<int32_t> FIDs;
        FL_AddDirFiles(FIDs, DID, names, kPhotos);
        if (!analyse) continue;
        w.list->DelAll();
        w.list->AddDir(DID);
        while (w.list->SumCtrl().Waiting(0) + w.list->SumCtrl().Waiting(1) + w.list->SumCtrl().Waiting(2) > 0) QApplication::processEvents(QEventLoop::AllEvents, 5);
        w.list->DelAll();
    }
    state = analyse ? 1 : 0;
}

// Until every cell of the first screen shows its thumbnail (or gave up on it).
bool FirstScreenDone(Window& w)
{
    for (int32_t FID : w.VisibleFIDs()) {
        DibHandle dib = 0;
        const int32_t s = FL_GetSumnail(FID, dib);
        if (dib) KAVREL(PicIO_DibFree)(dib);
        if (s < 0) return false;
    }
    return true;
}

void BM_SecondFolderCold(benchmark::State& state)
{
    const bool analysed = state.range(0) != 0;
    const bool storeCold = state.range(1) != 0;
    App();
    if (!MakePhotos()) {
        state.SkipWithError("no photos");
        return;
    }
    Window& w = TheWindow();
    Catalogue(w, analysed);
    if (!analysed) {
        // Each iteration starts from thumbnails still to be made.
        for (int32_t DID : {w.trip1, w.trip2}) {
            std::vector<int32_t> FIDs;
            FL_GetDirFIDs(FIDs, DID);
            for (int32_t FID : FIDs) FL_ClearPicInfo(FID);
        }
    }
    const std::string second = PhotoRoot() + "/Trip2";
    int32_t cells = 0;
    double seconds = 0;
    for (auto _ : state) {
        // The program shows the first folder (its thumbnails done), nothing left queued.
        w.ClickRow(w.trip1);
        for (int i = 0; i < 100000 && !FirstScreenDone(w); ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
        w.list->YoyakuClear();
        QApplication::processEvents();
        if (!analysed) {
            std::vector<int32_t> FIDs;
            FL_GetDirFIDs(FIDs, w.trip2);
            for (int32_t FID : FIDs) FL_ClearPicInfo(FID);
        }
        EvictFolder(second);
        if (storeCold) EvictFolder(Root() + "/home/DataBase");

        const auto t0 = Clock::now();
        w.ClickRow(w.trip2);
        while (!FirstScreenDone(w)) QApplication::processEvents(QEventLoop::AllEvents, 5);
        w.list->ListReView(false); // the cells finished since the last repaint
        w.list->repaint();
        const double s = Seconds(t0);
        state.SetIterationTime(s);
        seconds += s;
        cells = static_cast<int32_t>(w.VisibleFIDs().size());
        std::vector<int32_t> shown;
        if (w.list->ViewList(shown) != kPhotos) state.SkipWithError("the second folder is not listed whole");
    }
    state.counters["cells"] = cells;
    state.counters["digiKam_s"] = kDigikam;
    state.counters["gThumb_s"] = kGthumb;
    state.counters["Geeqie_s"] = kGeeqie;
    state.counters["ratio_vs_digiKam"] = benchmark::Counter(seconds / kDigikam, benchmark::Counter::kAvgIterations);
    state.SetLabel("bars (judges, Linux): digiKam 0.28 s, gThumb 0.40 s, Geeqie 0.47 s");
}

} // namespace

BENCHMARK(BM_SecondFolderCold)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"analysed", "store"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kavrel_bench::UseBenchRuntimeDir();
    QApplication app(argc, argv);
    TheApp = &app;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The window (its queue's threads with it) goes before the application does.
    delete WindowPtr();
    WindowPtr() = nullptr;
    platform::DriveTable::Instance().UnmapAllTestDrives();
    return 0;
}
