// The memo export at catalogue size: about 200,000 files in 2,000 folders, one folder holding
// 2,000 pictures with a memo each, all selected: the main window's export (fomKavrel::MemoExport)
// and, in the same run, one atomic write of the memo file as it ends up. Beside them, once a
// run, the export as one replacement of the memo file per memo (WriteFolderMemo for each file),
// which is what consecutive memos of one folder are spared.
// Counters "ratio_vs_one_write" (the export / the one write) and "per_memo_ms".
#include "BenchCatalogue.h"
#include "BenchSupport.h"
#include "CatalogueState.h"
#include "HostFile.h"
#include "modFolderCtrl.h"
#include "modPicAnalize.h"
#include "modVolumeCtrl.h"
#include "fomKavrel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using kavrel_bench::Clock;
using kavrel_bench::Seconds;

constexpr int kFolders = 2000;
constexpr int kMemos = 2000;      // the files of the first folder, each with a memo
constexpr int kPerFolder = 99;    // the files of every other folder

struct Base {
    std::string host;
    std::vector<int32_t> fids;    // the first folder's files, in list order
};

Base& Catalogue()
{
    static Base b = [] {
        Base b;
        b.host = kavrel_bench::MakeTempFolder("kavrel-memobench");
        std::filesystem::create_directories(b.host + "/home");
        setenv("KAVREL_HOME", (b.host + "/home").c_str(), 1);
        SetDataBasePath();
        std::filesystem::create_directories(b.host + "/disk/F0000");
        kavrel_bench::FreshCatalogue({{"JPEG", "*.jpg"}}, b.host + "/disk");
        DataBase.Volumes.Clear();
        DataBase.Folders.Clear();
        ClearVolumeCaches();
        ResetFolderIndex();
        InitFileInfoDB(FileInfoDB);
        Settings.MemoOutName = "Memo.txt";
        auto& t = FileDB.Data;
        const int total = kMemos + (kFolders - 1) * kPerFolder;
        t.Recs.ReDim(static_cast<size_t>(total) + 101);
        t.Count = total;
        int slot = 0;
        for (int f = 0; f < kFolders; ++f) {
            char num[16];
            std::snprintf(num, sizeof num, "F%04d", f);
            const std::string dir = kavrel_bench::DiskWin() + "\\" + num;
            const int32_t did = AddFolder(dir, -1);
            const int n = f == 0 ? kMemos : kPerFolder;
            for (int i = 0; i < n; ++i, ++slot) {
                FileRec& r = t.Recs[static_cast<size_t>(slot)];
                char name[32];
                std::snprintf(name, sizeof name, "IMG_%06d.JPG", i);
                r.FID = slot;
                r.DID = did;
                r.FileName = name;
                r.FileSize = 1000;
                if (f == 0) b.fids.push_back(slot);
            }
        }
        FL_ResetIndex();
        for (int32_t fid : b.fids) {
            FileInfoRec info;
            FL_InitInfo(info);
            info.FID = fid;
            info.FileMemo = "撮影 " + std::to_string(fid) + "\r\n海辺の夕方、二枚目の候補。";
            FL_SetInfo(info);
        }
        // The folders were made a moment ago: the first file synced in them syncs them and
        // their parents too, a cost no folder of pictures has and that only the export, being
        // timed first, would pay. One file written and removed settles them.
        if (platform::host::WriteFileAtomic(b.host + "/disk/F0000/Settle.txt", "x") != 0) std::abort();
        std::filesystem::remove(b.host + "/disk/F0000/Settle.txt");
        return b;
    }();
    return b;
}

std::string Slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void BM_MemoExport(benchmark::State& state)
{
    const Base& b = Catalogue();
    const std::string memoFile = b.host + "/disk/F0000/Memo.txt";
    const std::string peerFile = b.host + "/disk/F0000/Peer.txt";
    double ours = 0, peer = 0, perMemo = 0;
    bool perMemoDone = false;
    for (auto _ : state) {
        std::filesystem::remove(memoFile);
        const auto t0 = Clock::now();
        std::string failed;
        const int32_t written = fomKavrel::MemoExport(b.fids, kMemos, failed);
        const double t = Seconds(t0);
        if (written != kMemos) state.SkipWithError("the export stopped early");
        const std::string bytes = Slurp(memoFile);
        std::filesystem::remove(peerFile);
        const auto t1 = Clock::now();
        if (platform::host::WriteFileAtomic(peerFile, bytes) != 0) state.SkipWithError("the one write failed");
        peer += Seconds(t1);
        ours += t;
        state.SetIterationTime(t);
        state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1024.0;
        // One replacement per memo, into a file of its own name: once a run, as it takes
        // 2,000 times the export's writing.
        if (perMemoDone) continue;
        perMemoDone = true;
        Settings.MemoOutName = "PerMemo.txt";
        std::filesystem::remove(b.host + "/disk/F0000/PerMemo.txt");
        const auto t2 = Clock::now();
        for (int32_t fid : b.fids) {
            FileInfoRec info;
            if (FL_GetInfo(info, fid) == 1 && WriteFolderMemo(info.FileMemo, FL_GetPath(fid)) < 0) break;
        }
        perMemo = Seconds(t2);
        Settings.MemoOutName = "Memo.txt";
        if (Slurp(b.host + "/disk/F0000/PerMemo.txt") != bytes) state.SkipWithError("the two exports differ");
    }
    state.counters["one_write_ms"] = benchmark::Counter(peer * 1000, benchmark::Counter::kAvgIterations);
    state.counters["per_memo_ms"] = perMemo * 1000;
    state.counters["ratio_vs_one_write"] = peer > 0 ? ours / peer : 0;
}
// Each run's export and one write are timed 50 times: a single write's fsync varies by more
// than the export's own work.
BENCHMARK(BM_MemoExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

BENCHMARK_MAIN();
