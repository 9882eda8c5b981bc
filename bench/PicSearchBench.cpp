// The picture search over 200,000 catalogued pictures with 64 × 48 thumbnails, about a tenth of
// them passing the average-colour gate at 80: SearchPictures over one album holding them all,
// with 1 and 10 references at 80 and at 50, beside a plain loop over the same picture-info
// records that calls ComparePicture directly, in the same run. Counters: "ratio_vs_peer"
// (search over loop) and "pair_ns", the search's time per reference and candidate pair.
#include "BenchCatalogue.h"
#include "BenchSupport.h"

#include "SearchCommon.h"
#include "modAlbumCtrl.h"
#include "modFolderCtrl.h"
#include "modPicCompare.h"
#include "modPicSearch.h"

#include <QApplication>
#include <QWidget>

#include <filesystem>
#include <fstream>

using namespace kavrel_bench;

namespace {

constexpr int32_t kFiles = 200000;
// Distinct thumbnails; the records share them (one data file holds them all).
constexpr int32_t kThumbs = 1000;

QApplication& App()
{
    // QApplication keeps references to argc and argv for as long as it lives, so they are static
    // too. The platform variable has to be set before the constructor runs, which is when Qt
    // chooses its platform plugin.
    static int argc = 1;
    static char name[] = "PicSearchBench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kavrel_bench::UseBenchRuntimeDir();
    static QApplication app(argc, argv);
    return app;
}

// The temporary folder that holds everything this program writes; main deletes it at the end. If
// no benchmark has run by then, main's call creates it just before removing it.
std::string& Root()
{
    static std::string root = [] {
        std::string made = kavrel_bench::MakeTempFolder("kavrel-picsearch-bench");
        if (made.empty()) std::abort();
        return made;
    }();
    return root;
}

// A 64 × 48 thumbnail of two colours in a pattern that depends on k.
std::vector<uint8_t> Thumb(int32_t k, const std::array<uint8_t, 3>& a, const std::array<uint8_t, 3>& b)
{
    std::vector<uint8_t> bytes(64 * 48);
    // Diagonal stripes 8 pixels wide that recur every 40. With k = 0, pixel (0, 0) gives 1, (8, 0)
    // gives 0, and (32, 6) gives 1 because 4 + 1 = 5. Adding 40 to k yields the same pattern
    // again.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) bytes[static_cast<size_t>(y * 64 + x)] = ((x + k) / 8 + y / 6) % 5 == 0 ? 1 : 0;
    // Eight bytes follow the 3,072 pixel bytes, making 3,080 per thumbnail. Both colours are
    // stored with their last component first.
    bytes.insert(bytes.end(), {0, 2, a[2], a[1], a[0], b[2], b[1], b[0]});
    return bytes;
}

// Scales 0..255 to 0..10000, rounding to the nearest by adding 127 before the division: 170
// becomes 6667, not 6666.
int32_t Level(uint8_t byte) { return (byte * 10000 + 127) / 255; }

// The catalogue, made once: the album's AID.
int32_t Catalogue()
{
    // Stays at -1 until the album exists, so the four benchmark runs share one catalogue and only
    // the first pays for building it.
    static int32_t aid = -1;
    if (aid >= 0) return aid;
    App();
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "KAVREL_HOME"})
        ::setenv(var, (Root() + "/home").c_str(), 1);
    std::filesystem::create_directories(Root() + "/home/DataBase");
    std::filesystem::create_directories(Root() + "/disk/pics");
    SetDataBasePath();
    FreshCatalogue({{"JPEG", "*.jpg"}}, Root() + "/disk");
    const int32_t DID = AddFolder(kavrel_bench::DiskWin() + "\\pics\\", -1);

    // Thumbnails: the first tenth greyish (like the references), the rest strongly coloured.
    std::ofstream data(Root() + "/home/DataBase/" + SumnailFileName(0), std::ios::binary);
    // The records are written straight into the tables, without analysing real files. That is why
    // the thumbnail store and the file index are reset once their tables are filled.
    Table<SumnailRec>& index = SumnailDB.Data;
    index.Recs.ReDim(kThumbs + 1);
    int32_t offset = 0;
    for (int32_t s = 0; s < kThumbs; ++s) {
        const bool grey = s % 10 == 0;
        const std::array<uint8_t, 3> a = grey ? std::array<uint8_t, 3>{128, 128, 128} : std::array<uint8_t, 3>{200, 30, 40};
        const std::array<uint8_t, 3> b = grey ? std::array<uint8_t, 3>{140, 136, 130} : std::array<uint8_t, 3>{30, 60, 220};
        const std::vector<uint8_t> t = Thumb(s, a, b);
        data.write(reinterpret_cast<const char*>(t.data()), static_cast<std::streamsize>(t.size()));
        SumnailRec& r = index.Recs[static_cast<size_t>(s)];
        r.SID = s;
        r.FileNo = 0;
        r.SrcForm = 2;
        r.Coding = 0;
        // The bytes go to the file just as they are, so both sizes agree and the offsets advance
        // by 3,080: thumbnail 2 starts at 6,160.
        r.RawSize = r.StoredSize = static_cast<int32_t>(t.size());
        r.Offset = offset;
        offset += r.RawSize;
    }
    // The extra slot from ReDim holds a closing record with ID -1, which Count leaves out. The
    // file and picture tables below end the same way.
    index.Recs[kThumbs].SID = -1;
    index.Count = kThumbs;
    // Closing flushes the stream, so the whole data file is on disk before the store is reset and
    // thumbnails are read.
    data.close();
    ResetSumnailStore();

    FileDB.Data.Recs.ReDim(kFiles + 1);
    PicInfoDB.Data.Recs.ReDim(kFiles + 1);
    for (int32_t i = 0; i < kFiles; ++i) {
        FileRec& f = FileDB.Data.Recs[static_cast<size_t>(i)];
        f.FID = i;
        f.DID = DID;
        f.FileName = "p" + std::to_string(i) + ".jpg";
        f.FileSize = 50000;
        f.Pmd = 1;
        PicInfoRec& p = PicInfoDB.Data.Recs[static_cast<size_t>(i)];
        // Pictures 0, 1000, 2000 and so on share thumbnail 0. The grey test matches the one in the
        // thumbnail loop, so averages and thumbnails belong together; 20,000 of the 200,000
        // pictures are grey.
        const int32_t s = i % kThumbs;
        const bool grey = s % 10 == 0;
        p.FID = i;
        p.PicTypeNo = 1;
        p.AvgRed = Level(grey ? 130 : 170);
        p.AvgGreen = Level(grey ? 129 : 40);
        p.AvgBlue = Level(grey ? 128 : 80);
        p.PicWidth = 640;
        p.PicHeight = 480;
        p.PicBits = 24;
        p.SID = s;
    }
    FileDB.Data.Recs[kFiles].FID = -1;
    PicInfoDB.Data.Recs[kFiles].FID = -1;
    FileDB.Data.Count = kFiles;
    PicInfoDB.Data.Count = kFiles;
    FL_ResetIndex();

    aid = CreateAlbum("bench");
    AddAlbumDID(aid, DID);
    SetAlbumSearchMode(aid, kAlbumSearchAlways);
    return aid;
}

void BM_SearchPictures(benchmark::State& state)
{
    const int32_t aid = Catalogue();
    const int32_t refs = static_cast<int32_t>(state.range(0));
    const int32_t tol = static_cast<int32_t>(state.range(1));
    QWidget window;
    window.setWindowTitle(QStringLiteral("画像検索"));
    PicSearchCond cond;
    cond.Location = aid;
    cond.HSV = {tol, tol, tol};
    cond.RevMode = 1;
    cond.Dialog = &window;
    // Multiples of 1000 all map to thumbnail 0, so every reference is grey and has the same
    // pixels.
    for (int32_t r = 0; r < refs; ++r) cond.FIDs.push_back(r * kThumbs); // greyish references
    cond.nFID = refs;

    PeerTimes times;
    int64_t hits = 0, peerHits = 0;
    for (auto _ : state) {
        std::vector<int32_t> found;
        const auto t0 = Clock::now();
        hits = SearchPictures(cond, found);
        const auto t1 = Clock::now();
        peerHits = 0;
        // Empties the reference cache so that the loop does not profit from what the search just
        // before it left there. The cost counts towards the peer.
        ClearRefPicCache();
        for (int32_t r = 0; r < refs; ++r) {
            // A FID can serve as the index here because Catalogue() gave record i the FID i.
            const PicInfoRec ref = PicInfoDB.Data.Recs[static_cast<size_t>(cond.FIDs[static_cast<size_t>(r)])];
            for (int32_t i = 0; i < PicInfoDB.Data.Count; ++i)
                if (ComparePicture(ref, PicInfoDB.Data.Recs[static_cast<size_t>(i)], cond.HSV, cond.RevMode) == 0) ++peerHits;
        }
        const auto t2 = Clock::now();
        times.Add(state, t0, t1, t2);
        benchmark::DoNotOptimize(found.data());
    }
    // The two totals are only checked for zero, not compared: the loop counts a picture once for
    // each reference it matches.
    if (hits == 0 || peerHits == 0) state.SkipWithError("nothing found");
    times.Report(state, "plain ComparePicture loop");
    state.counters["hits"] = static_cast<double>(hits);
    // kAvgIterations divides the summed time by the number of iterations. With 10 references there
    // are 2,000,000 pairs, so three searches taking 0.6 s together give 100 ns per pair.
    state.counters["pair_ns"] = benchmark::Counter(times.ours * 1e9 / (static_cast<double>(kFiles) * refs),
                                                   benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SearchPictures)
    ->Args({1, 80})
    ->Args({1, 50})
    ->Args({10, 80})
    ->Args({10, 50})
    ->ArgNames({"refs", "tol"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With an error code, remove_all does not throw, so a failed clean-up leaves the exit status
    // at 0.
    std::error_code ec;
    std::filesystem::remove_all(Root(), ec);
    return 0;
}
