// The keyword and memo search over a catalogue of 200,000 files in 2,000 folders of one album,
// each with a file-info record whose memo holds 40 to 200 characters (a quarter of them "Sun"),
// a quarter carrying keyword 3. Two searches at "（アルバム全体）" with subfolders: the memo text
// "Sun" with no keyword, and NOT keyword 3 without memo text. The peer is a plain
// std::string_view::find over the same 200,000 memo texts in the same run; the ratio is ours
// over the peer's. The search runs with its dialog's caption and yields as in the program.
#include "BenchSupport.h"
#include "BenchStandIns.h"

#include "CatalogueState.h"
#include "DriveTable.h"
#include "SearchCommon.h"
#include "modAlbumCtrl.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modKeySearch.h"
#include "modSettings.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace kavrel_bench;

namespace {

constexpr int kFolders = 2000;
constexpr int kPerFolder = 100;
constexpr int kFiles = kFolders * kPerFolder;

struct Catalogue {
    std::string host;
    bool ok = false;
    size_t sunCount = 0;
    size_t key3Count = 0;

    Catalogue()
    {
        host = kavrel_bench::MakeTempFolder("kavrel-bench-keysearch");
        if (host.empty()) return;
        kavrel_bench::DiskWin() = kavrel_bench::WinFolder(host);
        Settings.VolumeMode = 0;
        InitFileDB(FileDB);
        InitFileInfoDB(FileInfoDB);
        FL_ResetIndex();
        DataBase.Albums.Clear();
        const int32_t AID = CreateAlbum("写真");
        std::mt19937 rng(20261213);
        const std::string_view words = "the quick brown fox jumps over a lazy dog near Moon lake and rivers ";
        std::vector<std::string> names;
        for (int i = 0; i < kPerFolder; ++i) names.push_back("IMG_" + std::to_string(1000 + i) + ".jpg");
        Table<FileInfoRec>& info = FileInfoDB.Data;
        info.Recs.ReDim(static_cast<size_t>(kFiles) + 1);
        for (int f = 0; f < kFolders; ++f) {
            const int32_t DID = AddFolder(kavrel_bench::DiskWin() + "\\Photos\\F" + std::to_string(10000 + f) + "\\", -1);
            if (DID < 0) return;
            AddAlbumDID(AID, DID);
            std::vector<int32_t> FIDs;
            FL_AddDirFiles(FIDs, DID, names, kPerFolder);
            for (int i = 0; i < kPerFolder; ++i) {
                FileInfoRec& r = info.Recs[static_cast<size_t>(info.Count)];
                r.FID = FIDs[static_cast<size_t>(i)];
                const size_t len = 40 + rng() % 161;
                std::string memo;
                while (memo.size() < len) memo += words.substr(rng() % 40, 8);
                memo.resize(len);
                if (rng() % 4 == 0) {
                    memo.replace(rng() % (len - 3), 3, "Sun");
                    ++sunCount;
                }
                r.FileMemo = memo;
                const bool key3 = rng() % 4 == 0;
                key3Count += key3;
                r.KeyCount = key3 ? 2 : 1;
                r.KeyIDs.ReDim(3);
                r.KeyIDs[0] = 1;
                if (key3) r.KeyIDs[1] = 3;
                ++info.Count;
            }
        }
        info.Recs[static_cast<size_t>(info.Count)].FID = -1;
        ok = FileDB.Data.Count == kFiles;
    }
};

Catalogue& TheCatalogue()
{
    static Catalogue c;
    return c;
}

// The peer: how many of the memo texts contain the text.
size_t PlainScan(std::string_view text)
{
    size_t n = 0;
    const Table<FileInfoRec>& t = FileInfoDB.Data;
    for (int32_t i = 0; i < t.Count; ++i)
        if (std::string_view(t.Recs[static_cast<size_t>(i)].FileMemo).find(text) != std::string_view::npos) ++n;
    return n;
}

void Search(benchmark::State& state, KeySearchCond cond, size_t expected, const char* label)
{
    Catalogue& c = TheCatalogue();
    if (!c.ok) {
        state.SkipWithError("no catalogue");
        return;
    }
    QWidget dialog;
    dialog.setWindowTitle(QString::fromUtf8("ｷｰﾜｰﾄﾞ検索"));
    cond.Dialog = &dialog;
    PeerTimes times;
    for (auto _ : state) {
        std::vector<int32_t> hits;
        const auto t0 = Clock::now();
        const int32_t n = SearchKeyWord(cond, hits);
        const auto t1 = Clock::now();
        const size_t m = PlainScan("Sun");
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(m);
        if (static_cast<size_t>(n) != expected || m != c.sunCount) state.SkipWithError("count");
        times.Add(state, t0, t1, t2);
    }
    times.Report(state, label);
}

void BM_MemoSearchSunInTheAlbum(benchmark::State& state)
{
    KeySearchCond cond;
    cond.Location = kLocAllAlbums;
    cond.SubFlg = true;
    cond.Kind = kKeyOr;
    cond.Memo = "Sun";
    Search(state, cond, TheCatalogue().sunCount, "peer: string_view::find over the 200,000 memos");
}
BENCHMARK(BM_MemoSearchSunInTheAlbum)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_NotKeyword3InTheAlbum(benchmark::State& state)
{
    KeySearchCond cond;
    cond.Location = kLocAllAlbums;
    cond.SubFlg = true;
    cond.Kind = kKeyNot;
    cond.Keys = {3};
    cond.nKey = 1;
    Search(state, cond, static_cast<size_t>(kFiles) - TheCatalogue().key3Count,
           "peer: string_view::find over the 200,000 memos");
}
BENCHMARK(BM_NotKeyword3InTheAlbum)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    const std::string home = UseBenchHome();
    if (home.empty()) return 2;
    // Offscreen unless the caller chose a platform (Xvfb: QT_QPA_PLATFORM=xcb).
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kavrel_bench::UseBenchRuntimeDir();
    QApplication app(argc, argv);
    SetDataBasePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(TheCatalogue().host, ec);
    std::filesystem::remove_all(home, ec);
    return 0;
}
