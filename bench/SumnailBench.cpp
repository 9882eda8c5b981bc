// Thumbnails of photographs, the road a user with a large collection waits on: our analysis
// (JPEG decoded at a DCT scale, resampled with the statistics) beside libvips' thumbnail call
// on the same files in the same run, on one thread and on every core; where the time goes
// (decode, resample, store); the full decode the analysis used before; the longest tick of the
// background queue while 24-megapixel JPEGs are queued; and 50,000 reservations.
//
// The batch is 200 thumbnails of 6000 × 4000 JPEGs (quality 90, 2 × 2 chroma), made from
// KAVREL_SUMNAIL_PHOTOS distinct files (default 8) taken in turn, so that the run does not need
// gigabytes of scratch space; both sides read the same files from the page cache.
// libvips comes first: glib's headers use words that Qt's headers define as macros.
#include <vips/vips.h>

#include "BenchSupport.h"
#include "HugeFiles.h"

#include "DriveTable.h"
#include "HostFile.h"
#include "Jpg.h"
#include "LibraryBinding.h"
#include "Strech.h"
#include "SumnailSeams.h"
#include "ctlSumCtrl.h"
#include "modDataBase.h"
#include "modPicIO.h"
#include "modPicLoad.h"
#include "modPicTypeCtrl.h"
#include "modSumCtrl.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace kavrel_bench;

namespace {

constexpr int kWidth = 6000, kHeight = 4000, kBatch = 200;

std::string WriteJpeg(int n)
{
    return MakeTempFile("kavrel-sumnailbench", [n](FILE* f) {
        WritePhotoJpeg(f, kWidth, kHeight, 12345u + 7919u * static_cast<uint32_t>(n), 97 * n);
    });
}

const std::vector<std::string>& Photos()
{
    static const std::vector<std::string> files = [] {
        const char* env = std::getenv("KAVREL_SUMNAIL_PHOTOS");
        const int n = std::clamp(env ? std::atoi(env) : 8, 1, kBatch);
        std::vector<std::string> v;
        for (int i = 0; i < n; ++i) v.push_back(WriteJpeg(i));
        return v;
    }();
    return files;
}

const std::string& Photo(int i) { return Photos()[static_cast<size_t>(i) % Photos().size()]; }

// The image manager's setting: the JPEG row of the file-type table, the data folder a temporary
// one.
void SetUpCatalogue()
{
    static bool done = false;
    if (done) return;
    done = true;
    DataBase.PicTypes.Clear();
    PicTypeRec t;
    InitPicTypeRec(t);
    t.ID = 2;
    t.nSfx = 1;
    t.SfxList.ReDim(2);
    t.SfxList[0] = "kavrel-sumnailbench-*";
    PutPicType(t);
    const std::string data = kavrel_bench::MakeTempFolder("kavrel-sumnailbench-db");
    if (data.empty()) std::abort();
    DataBasePath = platform::WinPath(data) + "\\";
    SumnailDBFile = DataBasePath + "KavrelS.dat";
    InitSumnailDB(SumnailDB);
    ResetSumnailStore();
}

// Ours: the analysis of one JPEG (the thumbnail with its statistics).
bool OurThumbnail(const std::string& host)
{
    PicInfoRec rec{};
    InitPicInfo(rec);
    rec.PicTypeNo = 2;
    const DibHandle dib = MakeSumnailDib(platform::WinPath(host), 64, rec);
    const bool ok = dib != 0;
    PicIO_DibFree(dib);
    return ok;
}

// libvips: its thumbnail call fitted into 64 × 64, evaluated into memory.
bool VipsThumbnail(const std::string& host)
{
    VipsImage* out = nullptr;
    if (vips_thumbnail(host.c_str(), &out, 64, "height", 64, nullptr) != 0) return false;
    size_t size = 0;
    void* pixels = vips_image_write_to_memory(out, &size);
    g_object_unref(out);
    g_free(pixels);
    return size > 0;
}

// The batch of 200 on `threads` threads, each taking the next file.
double RunBatch(bool (*thumb)(const std::string&), int threads, bool& ok)
{
    std::atomic<int> next{0};
    std::atomic<bool> good{true};
    const auto t0 = Clock::now();
    auto work = [&] {
        for (int i; (i = next++) < kBatch;)
            if (!thumb(Photo(i))) good = false;
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    ok = good;
    return Seconds(t0);
}

void Batch(benchmark::State& state, int threads)
{
    SetUpCatalogue();
    Photos();
    vips_concurrency_set(1); // one file per thread on both sides
    PeerTimes times;
    for (auto _ : state) {
        bool ok1 = false, ok2 = false;
        const auto t0 = Clock::now();
        RunBatch(OurThumbnail, threads, ok1);
        const auto t1 = Clock::now();
        RunBatch(VipsThumbnail, threads, ok2);
        const auto t2 = Clock::now();
        if (!ok1 || !ok2) state.SkipWithError("a thumbnail failed");
        times.Add(state, t0, t1, t2);
    }
    times.Report(state, "vips_thumbnail");
    state.counters["threads"] = threads;
    state.counters["distinct_files"] = static_cast<double>(Photos().size());
    state.counters["ours_ms_per_photo"] =
        benchmark::Counter(times.ours * 1000 / kBatch, benchmark::Counter::kAvgIterations);
}

void BM_Sumnail200_OneThread(benchmark::State& state) { Batch(state, 1); }
BENCHMARK(BM_Sumnail200_OneThread)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_Sumnail200_AllCores(benchmark::State& state)
{
    Batch(state, platform::host::UsableCores()); // the cores the program's workers would use
}
BENCHMARK(BM_Sumnail200_AllCores)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// Where the time of one photograph goes: the scaled decode, the resampling with statistics,
// and storing the thumbnail (256 colours, both codings, the write).
void BM_SumnailSplit(benchmark::State& state)
{
    SetUpCatalogue();
    double decode = 0, resample = 0, store = 0;
    int i = 0;
    for (auto _ : state) {
        const std::string& host = Photo(i++);
        const auto t0 = Clock::now();
        int32_t w = 0, h = 0, W = 0, H = 0, bits = 0;
        PicIO_JpgInfo(host.c_str(), &W, &H, &bits);
        FitSumnailSize(w, h, W, H, 64);
        const DibHandle src = PicIO_JpgReadScaled(host.c_str(), 4 * w, 4 * h, &W, &H);
        const auto t1 = Clock::now();
        const DibHandle dst = PicIO_DibCreate(w, h, 24);
        StrechStats stats{};
        DibStrechInfo(dst, src, &stats);
        const auto t2 = Clock::now();
        const int32_t SID = AddSumnail(dst, PicInfoRec{});
        const auto t3 = Clock::now();
        if (SID < 0) state.SkipWithError("AddSumnail failed");
        decode += Seconds(t0, t1);
        resample += Seconds(t1, t2);
        store += Seconds(t2, t3);
        state.SetIterationTime(Seconds(t0, t3));
        PicIO_DibFree(src);
        PicIO_DibFree(dst);
    }
    const double all = decode + resample + store;
    state.counters["decode_ms"] = benchmark::Counter(decode * 1000, benchmark::Counter::kAvgIterations);
    state.counters["resample_ms"] = benchmark::Counter(resample * 1000, benchmark::Counter::kAvgIterations);
    state.counters["store_ms"] = benchmark::Counter(store * 1000, benchmark::Counter::kAvgIterations);
    state.counters["decode_share"] = all > 0 ? decode / all : 0;
}
BENCHMARK(BM_SumnailSplit)->UseManualTime()->Iterations(16)->Unit(benchmark::kMillisecond);

// The analysis as it was: the whole picture decoded, then resampled; beside libvips.
void BM_SumnailFullDecode(benchmark::State& state)
{
    SetUpCatalogue();
    vips_concurrency_set(1);
    PeerTimes times;
    int i = 0;
    for (auto _ : state) {
        const std::string& host = Photo(i++);
        const auto t0 = Clock::now();
        const DibHandle src = PicIO_JpgRead(host.c_str());
        int32_t w = 0, h = 0;
        FitSumnailSize(w, h, kWidth, kHeight, 64);
        const DibHandle dst = PicIO_DibCreate(w, h, 24);
        StrechStats stats{};
        DibStrechInfo(dst, src, &stats);
        PicIO_DibFree(src);
        PicIO_DibFree(dst);
        const auto t1 = Clock::now();
        VipsThumbnail(host);
        times.Add(state, t0, t1, Clock::now());
    }
    times.Report(state, "vips_thumbnail");
}
BENCHMARK(BM_SumnailFullDecode)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

// The catalogue's analysis step as far as the queue drives it: the thumbnail stored for real.
class BenchCatalogue : public SumnailCatalogueStandIn {
public:
    int32_t FL_PicAnalizePrepared(int32_t FID, const PicInfoRec& rec, DibHandle dib) override
    {
        const int32_t state = dib && AddSumnail(dib, rec) >= 0 ? 1 : 0;
        files[FID].Pmd = state;
        return state;
    }
};

// The longest tick while 24-megapixel JPEGs are queued: the ticks store what the workers read.
void BM_QueueLongestTick(benchmark::State& state)
{
    SetUpCatalogue();
    BenchCatalogue catalogue;
    MainWindowStatusStandIn window;
    SetSumnailCatalogue(&catalogue);
    SetMainWindowStatus(&window);
    const int n = 48;
    double longest = 0, total = 0;
    int64_t ticks = 0;
    for (auto _ : state) {
        catalogue.files.clear();
        for (int i = 0; i < n; ++i) catalogue.files[i] = {platform::WinPath(Photo(i)), -1, -1};
        ctlSumCtrl queue;
        for (int i = 0; i < n; ++i) queue.SumnailSet(i);
        const auto start = Clock::now();
        while (queue.timBackGround.isActive()) {
            const auto t0 = Clock::now();
            queue.timBackGround_Timer();
            longest = std::max(longest, Seconds(t0));
            ++ticks;
            std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the timer's interval
        }
        total += Seconds(start);
        state.SetIterationTime(Seconds(start));
    }
    SetSumnailCatalogue(nullptr);
    SetMainWindowStatus(nullptr);
    state.counters["longest_tick_ms"] = longest * 1000;
    state.counters["ticks"] = static_cast<double>(ticks);
    state.counters["ms_per_photo"] = benchmark::Counter(total * 1000 / n, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_QueueLongestTick)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Twelve progressive 5500 × 4000 photographs (about 66 MB of coefficients each while they decode)
// on six workers: every thumbnail is made, and the reads side by side take turns with the memory
// (the one reservation of the reads in flight) instead of adding up. Run it inside a memory
// cgroup of 256 MiB to see it stay within: peak_mb is the process's peak resident size, and
// thumbnails the count made (12).
std::string WriteProgressivePhoto(int n)
{
    return MakeTempFile("kavrel-sumnailbench-progressive", [n](FILE* f) {
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        StartRgbCompressor(c, err, f, 5500, 4000);
        jpeg_set_quality(&c, 90, TRUE);
        jpeg_simple_progression(&c);
        jpeg_start_compress(&c, TRUE);
        std::vector<uint8_t> row(size_t{5500} * 3);
        uint32_t seed = 4242u + 7919u * static_cast<uint32_t>(n);
        while (c.next_scanline < c.image_height) {
            PhotoRow(row, 5500, static_cast<int>(c.next_scanline) + 31 * n, seed, 8);
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&c, &r, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
    });
}

void BM_TwelveProgressivePhotosOnSixWorkers(benchmark::State& state)
{
    SetUpCatalogue();
    static const std::vector<std::string> photos = [] {
        std::vector<std::string> v;
        for (int i = 0; i < 12; ++i) v.push_back(WriteProgressivePhoto(i));
        return v;
    }();
    BenchCatalogue catalogue;
    MainWindowStatusStandIn window;
    SetSumnailCatalogue(&catalogue);
    SetMainWindowStatus(&window);
    int made = 0;
    for (auto _ : state) {
        catalogue.files.clear();
        for (int i = 0; i < 12; ++i) catalogue.files[i] = {platform::WinPath(photos[static_cast<size_t>(i)]), -1, -1};
        const auto start = Clock::now();
        {
            ctlSumCtrl queue;
            queue.SetWorkerThreads(6);
            std::vector<int32_t> all(12);
            for (int32_t i = 0; i < 12; ++i) all[static_cast<size_t>(i)] = i;
            queue.SumnailReSet(all, 12, 1);
            while (queue.timBackGround.isActive()) {
                queue.timBackGround_Timer();
                std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the timer's interval
            }
        }
        state.SetIterationTime(Seconds(start));
        made = 0;
        for (const auto& [fid, e] : catalogue.files) made += e.Pmd == 1 ? 1 : 0;
        if (made != 12) state.SkipWithError("a thumbnail is missing");
    }
    SetSumnailCatalogue(nullptr);
    SetMainWindowStatus(nullptr);
    state.counters["thumbnails"] = made;
    state.counters["peak_mb"] = static_cast<double>(StatusKiB("VmHWM:")) / 1024;
}
BENCHMARK(BM_TwelveProgressivePhotosOnSixWorkers)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// 50,000 reservations, then the same again (every one a duplicate).
void BM_Reservations50000(benchmark::State& state)
{
    for (auto _ : state) {
        ctlSumCtrl queue;
        queue.SetWorkerThreads(0);
        for (int32_t FID = 0; FID < 50000; ++FID) queue.SumnailSet(FID);
        for (int32_t FID = 0; FID < 50000; ++FID) queue.SumnailSet(FID);
        benchmark::DoNotOptimize(queue.Waiting(0));
    }
}
BENCHMARK(BM_Reservations50000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    kavrel_bench::UseBenchRuntimeDir();
    QCoreApplication app(argc, argv);
    if (VIPS_INIT(argv[0]) != 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vips_shutdown();
    return 0;
}
