// What the user waits for when a folder is opened (a double click on its row): the main window's
// folder tree and picture list side by side, two folders of 1,000 camera-like JPEG photos (2 to
// 12 megapixels, no embedded thumbnails), their pictures dropped from the page cache.
//
// BM_NewFolder: the first folder is opened and, while its thumbnail queue is still full, the
// second; both folders' thumbnails are still to be made. The time runs from the click on the
// second folder's row until every cell of the list's first screen holds its thumbnail. Its peer,
// timed in the same run: libvips' own thumbnail call making the same cells' thumbnails from the
// same cold files inside this process, a thread per core the benchmark may run on (VipsPeer.h),
// libvips started and warm before the clock starts. Counters: Kavrel's wait (kavrel_ms), the
// peer's (peer_ms) and ratio_vs_peer, the one over the other.
// BM_ReopenedFolder: a folder the catalogue knows whole (its thumbnails stored), opened after
// another whose queue was emptied; store:1 drops the thumbnail store from the page cache too.
// BM_HugePicturesFirst: a folder of 20 new photos behind eight huge pictures (PNGs of 26,700²,
// BMPs and progressive JPEGs of 20,000², made into the same folder), from the click until all
// the photos have their thumbnails, beside the same photos in a folder without the huge ones.
//
// The photos (about 5 GB, and 2.4 GB of huge pictures) are made into the run's temporary folder
// under $TMPDIR and removed with it; KAVREL_BENCH_PHOTOS names a folder where they are made once
// and kept for later runs.
#include "BenchCatalogue.h"
#include "BenchSupport.h"
#include "HugeFiles.h"
#include "HugePng.h"
#include "VipsPeer.h"

#include "DriveTable.h"
#include "HostFile.h"
#include "LibraryBinding.h"
#include "ctlFolderList.h"
#include "ctlPicList.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modSettings.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTimer>

#include <fcntl.h>
#include <jpeglib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace kavrel_bench;
namespace fs = std::filesystem;

namespace {

constexpr int kPhotos = 1000;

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

// The cores the benchmark may run on (taskset narrows them), counted as the program's thumbnail
// workers count them.
int Cores() { return platform::host::UsableCores(); }

// The program's first argument, for libvips' start.
const char* Argv0 = "FirstScreenBench";

// ------------------------------------------------------------------ photos

// One JPEG in memory: quality q, 4:2:0, rows from `row`, an Exif marker as cameras write (no
// embedded thumbnail).
template <class Row>
std::vector<unsigned char> EncodeJpeg(int w, int h, int q, Row row)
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
    // "Exif\0\0", a little-endian TIFF header and an IFD0 with no entries.
    const unsigned char exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    jpeg_write_marker(&c, JPEG_APP0 + 1, exif, sizeof exif);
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
        const double fy = static_cast<double>(y) / h;
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            const int noise = static_cast<int>((s >> 24) & 31) - 16;
            const double fx = static_cast<double>(x) / w;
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

// The distinct pictures the folders are made of: six camera sizes (2 to 12 megapixels), each
// drawn from two seeds. Every file is one of them with a comment of its own, so that no two
// files are the same bytes, while the run encodes only twelve pictures.
constexpr int kBases = 12;

std::vector<unsigned char> BasePhoto(int k)
{
    static const int sizes[][2] = {{1920, 1080}, {2592, 1944}, {3264, 2448}, {4000, 3000}, {2304, 1728}, {3648, 2736}};
    const int w = sizes[k % 6][0], h = sizes[k % 6][1];
    return EncodeJpeg(w, h, 90, PhotoPixels{w, h, k});
}

std::string PhotoName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "DSC%05d.JPG", i + 1);
    return name;
}

// Writes picture `base` with a comment marker naming the file after its start-of-image marker.
void WritePhoto(const std::string& path, const std::vector<unsigned char>& base)
{
    const std::string note = "Kavrel bench " + path;
    const size_t len = note.size() + 2;
    std::vector<unsigned char> out;
    out.reserve(base.size() + len + 2);
    out.insert(out.end(), base.begin(), base.begin() + 2);
    out.insert(out.end(), {0xFF, 0xFE, static_cast<unsigned char>(len >> 8), static_cast<unsigned char>(len & 0xFF)});
    out.insert(out.end(), note.begin(), note.end());
    out.insert(out.end(), base.begin() + 2, base.end());
    const std::string tmp = path + ".part";
    if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
        fs::rename(tmp, path);
    }
}

// Runs `one(k)` for k from 0 to n - 1 on four threads.
template <class Fn>
void OnFourThreads(size_t n, Fn one)
{
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (size_t k; (k = next++) < n;) one(k);
        });
    for (auto& t : threads) t.join();
}

// The encoded pictures, made once a run on four threads.
const std::vector<std::vector<unsigned char>>& Bases()
{
    static const std::vector<std::vector<unsigned char>> bases = [] {
        std::vector<std::vector<unsigned char>> b(kBases);
        OnFourThreads(b.size(), [&](size_t k) { b[k] = BasePhoto(static_cast<int>(k)); });
        return b;
    }();
    return bases;
}

// Two folders of 1,000 photos each, made on four threads (once, where KAVREL_BENCH_PHOTOS keeps them).
bool MakePhotos()
{
    const std::string done = PhotoRoot() + "/complete-plain";
    if (fs::exists(done)) return true;
    std::vector<std::string> todo;
    for (const char* folder : {"Trip1", "Trip2"}) {
        fs::create_directories(PhotoRoot() + "/" + folder);
        for (int i = 0; i < kPhotos; ++i) todo.push_back(PhotoRoot() + "/" + folder + "/" + PhotoName(i));
    }
    const auto& bases = Bases();
    OnFourThreads(todo.size(), [&](size_t k) { WritePhoto(todo[k], bases[(k * 7 + k / kPhotos) % kBases]); });
    std::ofstream(done).put('1');
    return true;
}

// ------------------------------------------------------------------ a folder with huge pictures

// BM_HugePicturesFirst's folders: "Plain", 20 photos; "Huge", 20 such photos and eight huge
// pictures whose names sort them first: three 26,700² PNGs (HugePng.h, 2 MB each), a 20,000²
// 24-bit BMP bottom-up and one top-down (1.2 GB each) and three 20,000² progressive JPEGs
// (HugeFiles.h; each one's decode keeps a 1.2 GB coefficient store).
constexpr int kOrdinary = 20;
const char* const kHugeNames[] = {"0 huge 1.png", "0 huge 2.png", "0 huge 3.png", "0 huge 4.bmp",
                                  "0 huge 5.bmp", "0 huge 6.jpg", "0 huge 7.jpg", "0 huge 8.jpg"};

bool MakeHugeFolders()
{
    const std::string done = PhotoRoot() + "/complete-huge";
    if (fs::exists(done)) return true;
    const std::string plain = PhotoRoot() + "/Plain", huge = PhotoRoot() + "/Huge";
    std::vector<std::string> todo;
    for (const std::string& folder : {plain, huge}) {
        fs::create_directories(folder);
        for (int i = 0; i < kOrdinary; ++i) todo.push_back(folder + "/" + PhotoName(i));
    }
    const auto& bases = Bases();
    OnFourThreads(todo.size(), [&](size_t k) { WritePhoto(todo[k], bases[k % kBases]); });
    const std::string at = huge + "/";
    std::error_code ec;
    for (int i = 0; i < 3; ++i) fs::copy_file(HugeBlackPng(), at + kHugeNames[i], fs::copy_options::overwrite_existing, ec);
    for (int i = 3; i < 5; ++i) {
        FILE* f = std::fopen((at + kHugeNames[i]).c_str(), "wb");
        if (!f) return false;
        WriteGreyBmp24(f, 20000, i == 4);
        if (std::fclose(f) != 0) return false;
    }
    WriteHugeProgressiveJpeg(at + kHugeNames[5], kHugeJpegSide);
    for (int i = 6; i < 8; ++i) fs::copy_file(at + kHugeNames[5], at + kHugeNames[i], fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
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
    using ctlFolderList::RefreshFolderRow;
    using ctlFolderList::Rows;

protected:
    int32_t DriveRoots(std::vector<std::string>& roots) override
    {
        roots = {kavrel_bench::DiskWin() + "\\"};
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
        tree->setFixedWidth(220);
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
        // The panes of the main window at 1366 x 768: the list shows 11 x 5 cells and a row
        // partly, 66 cells.
        top.resize(1366, 700);
        top.show();
        Settings.DesktopOpenFlg = true;
        tree->Init();
        QApplication::processEvents();
    }

    // The row of a folder, expanding the top row first (the disk's folder, under the computer's
    // row: a folder of its own, not a drive root). A top row expanded before the folder was made
    // (an earlier benchmark of the run opened the disk's folder) is rescanned as the tree's
    // refresh rescans it, so that the folder made since gets its row.
    int32_t RowIdx(int32_t DID)
    {
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i = 0; i < tree->Rows.size(); ++i)
                if (tree->Rows[i].DID == DID) return static_cast<int32_t>(i);
            std::vector<int32_t> tops, expanded;
            for (const FolderListRec& r : tree->Rows)
                if (r.DID >= 0 && r.ParentID == 0) (r.ChildCount == 0 ? tops : expanded).push_back(r.RowID);
            for (int32_t row : tops) tree->ExpandRow(row);
            for (int32_t row : expanded) tree->RefreshFolderRow(row);
        }
        return -1;
    }

    // A double click on the folder's row; false when the folder has no row to click.
    bool ClickRow(int32_t DID)
    {
        const int32_t idx = RowIdx(DID);
        if (idx < 0) return false;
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
        return true;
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

    int32_t Waiting() const
    {
        ctlSumCtrl& q = list->SumCtrl();
        return q.Waiting(0) + q.Waiting(1) + q.Waiting(2);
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
        FreshCatalogue({{"Bitmap", "*.bmp"}, {"JPEG", "*.jpg"}, {"GIF", "*.gif"}, {"ICO", "*.ico"},
                                {"TIFF", "*.tif"}, {"PNG", "*.png"}},
                               PhotoRoot().c_str());
        Settings.FolderMode = 0; // opening a folder closes the one shown before
        return new Window;
    }();
    return *w;
}

// The event loop runs for `ms` milliseconds, waiting for events as the program does.
void RunEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Registers both folders and, with `analyse`, has the list's background queue make every
// photo's analysis and thumbnail, as it does when a folder is first shown.
void Catalogue(Window& w, bool analyse)
{
    static int state = -1; // -1 nothing, 0 registered, 1 analysed
    if (state >= (analyse ? 1 : 0)) return;
    w.trip1 = AddFolder(kavrel_bench::DiskWin() + "\\Trip1", -1);
    w.trip2 = AddFolder(kavrel_bench::DiskWin() + "\\Trip2", -1);
    for (int32_t DID : {w.trip1, w.trip2}) {
        std::vector<std::string> names;
        for (int i = 0; i < kPhotos; ++i) names.push_back(PhotoName(i));
        std::vector<int32_t> FIDs;
        FL_AddDirFiles(FIDs, DID, names, kPhotos);
        if (!analyse) continue;
        w.list->DelAll();
        w.list->AddDir(DID);
        while (w.Waiting() > 0) QApplication::processEvents(QEventLoop::AllEvents, 5);
        w.list->DelAll();
    }
    state = analyse ? 1 : 0;
}

// Every file of the folders has its thumbnail still to be made.
void ForgetThumbnails(const std::vector<int32_t>& DIDs)
{
    for (int32_t DID : DIDs) {
        std::vector<int32_t> FIDs;
        FL_GetDirFIDs(FIDs, DID);
        for (int32_t FID : FIDs) FL_ClearPicInfo(FID);
    }
}

// The queue emptied and its workers' reads finished, so that nothing else runs on the cores.
void Quiet(Window& w)
{
    w.list->YoyakuClear();
    for (int i = 0; i < 5; ++i) RunEvents(20);
}

// The longest wait for thumbnails: a first screen or 20 photos take about a second, the huge
// folder's photos as long, on a quiet machine; this bound only keeps a run that went wrong (a
// click that opened nothing, a queue that sits idle) from waiting without end.
constexpr int kThumbnailWaitSeconds = 600;

// Waits until every file of `FIDs` has its thumbnail (or the queue gave up on it), looking every
// 5 ms as the event loop runs; the cells are then painted as they stand. False when some file
// still has none after kThumbnailWaitSeconds.
bool UntilThumbnails(Window& w, const std::vector<int32_t>& FIDs)
{
    std::set<int32_t> open(FIDs.begin(), FIDs.end());
    const auto end = Clock::now() + std::chrono::seconds(kThumbnailWaitSeconds);
    for (;;) {
        for (auto it = open.begin(); it != open.end();) {
            DibHandle dib = 0;
            const int32_t s = FL_GetSumnail(*it, dib);
            if (dib) KAVREL(PicIO_DibFree)(dib);
            it = s < 0 ? std::next(it) : open.erase(it);
        }
        if (open.empty() || Clock::now() >= end) break;
        RunEvents(5);
    }
    w.list->ListReView(false); // the cells finished since the last repaint
    w.list->repaint();
    return open.empty();
}

// Waits until every cell of the first screen shows its thumbnail (or gave up on it).
bool UntilFirstScreenDone(Window& w) { return UntilThumbnails(w, w.VisibleFIDs()); }

// A folder that could not be opened or thumbnails that did not come end the benchmark with an
// error: true when `ok` is false.
constexpr const char* kNoRow = "the folder has no row in the tree to click";
constexpr const char* kNoThumbnails = "thumbnails still missing after the longest wait";
bool Failed(benchmark::State& state, bool ok, const char* why)
{
    if (!ok) state.SkipWithError(why);
    return !ok;
}

void BM_NewFolder(benchmark::State& state)
{
    App();
    if (!MakePhotos()) {
        state.SkipWithError("no photos");
        return;
    }
    Window& w = TheWindow();
    Catalogue(w, false);
    // libvips started and warm (its loaders loaded) on a file of the first folder, whose pages
    // are dropped again with the folder's below.
    if (!VipsPeerStart(Argv0, PhotoRoot() + "/Trip1/" + PhotoName(0))) {
        state.SkipWithError("libvips cannot start or thumbnail a photo");
        return;
    }
    int32_t cells = 0;
    double ours = 0, peer = 0, first = 0;
    for (auto _ : state) {
        // Both folders new and cold; the first one opened and shown, its queue still full.
        Quiet(w);
        ForgetThumbnails({w.trip1, w.trip2});
        EvictFolder(PhotoRoot() + "/Trip1");
        EvictFolder(PhotoRoot() + "/Trip2");
        auto t0 = Clock::now();
        if (Failed(state, w.ClickRow(w.trip1), kNoRow) || Failed(state, UntilFirstScreenDone(w), kNoThumbnails)) break;
        first += Seconds(t0);
        if (w.Waiting() < kPhotos / 2) state.SkipWithError("the first folder's queue is not full");

        t0 = Clock::now();
        if (Failed(state, w.ClickRow(w.trip2), kNoRow) || Failed(state, UntilFirstScreenDone(w), kNoThumbnails)) break;
        const double s = Seconds(t0);
        state.SetIterationTime(s);
        ours += s;
        const std::vector<int32_t> visible = w.VisibleFIDs();
        cells = static_cast<int32_t>(visible.size());
        std::vector<int32_t> shown;
        if (w.list->ViewList(shown) != kPhotos) state.SkipWithError("the second folder is not listed whole");

        // The peer: the same cells' files, cold again, with nothing of ours running.
        Quiet(w);
        std::vector<std::string> files;
        for (int32_t FID : visible) files.push_back(platform::HostPath(FL_GetPath(FID)));
        for (const std::string& f : files) Evict(f);
        t0 = Clock::now();
        if (!VipsPeerThumbnails(files, Cores())) state.SkipWithError("vips_thumbnail failed");
        peer += Seconds(t0);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["cells"] = cells;
    state.counters["cores"] = Cores();
    state.counters["first_folder_ms"] = n > 0 ? first * 1000 / n : 0;
    state.counters["kavrel_ms"] = n > 0 ? ours * 1000 / n : 0;
    state.counters["peer_ms"] = n > 0 ? peer * 1000 / n : 0;
    state.counters["ratio_vs_peer"] = peer > 0 ? ours / peer : 0;
    state.counters["rss_MiB"] = static_cast<double>(StatusKiB("VmRSS:")) / 1024;
    state.SetLabel("peer: vips_thumbnail 64x64 in-process, a thread per core (" + std::to_string(Cores()) + ")");
}

void BM_ReopenedFolder(benchmark::State& state)
{
    const bool storeCold = state.range(0) != 0;
    App();
    if (!MakePhotos()) {
        state.SkipWithError("no photos");
        return;
    }
    Window& w = TheWindow();
    Catalogue(w, true);
    const std::string second = PhotoRoot() + "/Trip2";
    int32_t cells = 0;
    for (auto _ : state) {
        // The program shows the first folder (its thumbnails done), nothing left queued.
        if (Failed(state, w.ClickRow(w.trip1), kNoRow) || Failed(state, UntilFirstScreenDone(w), kNoThumbnails)) break;
        w.list->YoyakuClear();
        QApplication::processEvents();
        EvictFolder(second);
        if (storeCold) EvictFolder(Root() + "/home/DataBase");

        const auto t0 = Clock::now();
        if (Failed(state, w.ClickRow(w.trip2), kNoRow) || Failed(state, UntilFirstScreenDone(w), kNoThumbnails)) break;
        state.SetIterationTime(Seconds(t0));
        cells = static_cast<int32_t>(w.VisibleFIDs().size());
        std::vector<int32_t> shown;
        if (w.list->ViewList(shown) != kPhotos) state.SkipWithError("the second folder is not listed whole");
    }
    state.counters["cells"] = cells;
}

// A folder of 20 new photos whose eight huge pictures come first in the list (MakeHugeFolders):
// the time from the click on its row until all 20 photos have their thumbnails, the huge ones
// still being read or waiting. The peer, timed in the same run just before: the same 20 photos
// in a folder without the huge pictures. Both folders' files are cold. Counters: kavrel_ms (the
// folder with the huge pictures), peer_ms (without), ratio_vs_peer, and first_photo_ms, when the
// thumbnail of the first photo in the list was there.
void BM_HugePicturesFirst(benchmark::State& state)
{
    App();
    if (!MakeHugeFolders()) {
        state.SkipWithError("the huge pictures cannot be made");
        return;
    }
    Window& w = TheWindow();
    static int32_t plain = -1, huge = -1;
    static std::vector<int32_t> plainPhotos, hugePhotos;
    if (plain < 0) {
        plain = AddFolder(kavrel_bench::DiskWin() + "\\Plain", -1);
        huge = AddFolder(kavrel_bench::DiskWin() + "\\Huge", -1);
        std::vector<std::string> names;
        for (int i = 0; i < kOrdinary; ++i) names.push_back(PhotoName(i));
        FL_AddDirFiles(plainPhotos, plain, names, kOrdinary);
        FL_AddDirFiles(hugePhotos, huge, names, kOrdinary);
    }
    const auto cold = [&] {
        EvictFolder(PhotoRoot() + "/Plain");
        EvictFolder(PhotoRoot() + "/Huge");
    };
    double ours = 0, peer = 0, first = 0;
    for (auto _ : state) {
        Quiet(w);
        ForgetThumbnails({plain, huge});
        cold();
        auto t0 = Clock::now();
        if (Failed(state, w.ClickRow(plain), kNoRow) || Failed(state, UntilThumbnails(w, plainPhotos), kNoThumbnails)) break;
        peer += Seconds(t0);

        Quiet(w);
        ForgetThumbnails({plain, huge});
        cold();
        t0 = Clock::now();
        if (Failed(state, w.ClickRow(huge), kNoRow) || Failed(state, UntilThumbnails(w, {hugePhotos.front()}), kNoThumbnails))
            break;
        first += Seconds(t0);
        if (Failed(state, UntilThumbnails(w, hugePhotos), kNoThumbnails)) break;
        const double s = Seconds(t0);
        state.SetIterationTime(s);
        ours += s;
        std::vector<int32_t> shown;
        if (w.list->ViewList(shown) != kOrdinary + 8) state.SkipWithError("the folder is not listed whole");
        if (std::find(hugePhotos.begin(), hugePhotos.end(), shown.front()) != hugePhotos.end())
            state.SkipWithError("the huge pictures do not come first");
        // The huge read still under way ends before anything else is timed.
        Quiet(w);
        w.list->SumCtrl().FinishReads();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["cores"] = Cores();
    state.counters["first_photo_ms"] = n > 0 ? first * 1000 / n : 0;
    state.counters["kavrel_ms"] = n > 0 ? ours * 1000 / n : 0;
    state.counters["peer_ms"] = n > 0 ? peer * 1000 / n : 0;
    state.counters["ratio_vs_peer"] = peer > 0 ? ours / peer : 0;
    state.SetLabel("peer: the same 20 photos in a folder without the huge pictures");
}

} // namespace

BENCHMARK(BM_NewFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(BM_ReopenedFolder)->Arg(0)->Arg(1)->ArgName("store")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(BM_HugePicturesFirst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kavrel_bench::UseBenchRuntimeDir();
    QApplication app(argc, argv);
    TheApp = &app;
    if (argc > 0) Argv0 = argv[0];
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The window (its queue's threads with it) goes before the application does.
    delete WindowPtr();
    WindowPtr() = nullptr;
    VipsPeerStop();
    return 0;
}
