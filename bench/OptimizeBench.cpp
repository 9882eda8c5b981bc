// The catalogue optimise at catalogue size: 200,000 files in 2,000 folders of a volume that is
// out of its drive, each with a picture-information record; 20,000 of them (every tenth) not
// seen for a year, so the optimise drops them by age and closes the 20,000 holes in one
// compacting pass. Beside it, in the same run, one std::sort of the table's 200,000 file keys.
// Counter "ratio_vs_sort": optimise / sort.
#include "BenchSupport.h"
#include "BenchStandIns.h"
#include "DriveTable.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modSettings.h"
#include "modVirtualCtrl.h"
#include "modVolumeCtrl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using kavrel_bench::Clock;
using kavrel_bench::Seconds;

constexpr int kFolders = 2000;
constexpr int kPerFolder = 100;
constexpr int kFiles = kFolders * kPerFolder;
constexpr int kDropped = kFiles / 10;

struct Saved {
    FileDBRec files;
    PicInfoDBRec pics;
    std::string host;
};

Saved& Base()
{
    static Saved s = [] {
        Saved s;
        s.host = kavrel_bench::MakeTempFolder("kavrel-optbench");
        kavrel_bench::DiskWin() = kavrel_bench::WinFolder(s.host);
        DataBase.Volumes.Clear();
        DataBase.Folders.Clear();
        DataBase.Albums.Clear();
        ClearVolumeCaches();
        Settings.VolumeMode = 0;
        Settings.DelPeriod = 3;
        ResetFolderIndex();
        InitFileDB(FileDB);
        InitFileInfoDB(FileInfoDB);
        InitPicInfoDB(PicInfoDB);
        ClearVFolders();
        const double now = FL_Now();
        auto& t = FileDB.Data;
        t.Recs.ReDim(kFiles + 101);
        t.Count = kFiles;
        auto& p = PicInfoDB.Data;
        p.Recs.ReDim(kFiles + 101);
        p.Count = kFiles;
        int slot = 0;
        for (int f = 0; f < kFolders; ++f) {
            char num[16];
            std::snprintf(num, sizeof num, "F%04d", f);
            const std::string dir = kavrel_bench::DiskWin() + "\\" + num;
            const int32_t did = AddFolder(dir, -1);
            for (int i = 0; i < kPerFolder; ++i, ++slot) {
                FileRec& r = t.Recs[static_cast<size_t>(slot)];
                char name[32];
                std::snprintf(name, sizeof name, "IMG_%06d.JPG", i);
                r.FID = slot;
                r.DID = did;
                r.FileName = name;
                r.Pmd = 1;
                r.UseDate = slot % 10 == 5 ? now - 365 : now;
                PicInfoRec& pic = p.Recs[static_cast<size_t>(slot)];
                pic.FID = slot;
                pic.SID = slot;
            }
        }
        // The medium leaves its drive: its volume is re-rooted on a letter no drive has now, so
        // that files are dropped by age only.
        char out = 'Z';
        while (out > 'D' && platform::DriveTable::Instance().DriveTypeOf(out) != platform::DriveType::NoRootDir) --out;
        for (int32_t i = 0; i < DataBase.Volumes.Count; ++i) DataBase.Volumes.Recs[static_cast<size_t>(i)].Root = std::string(1, out) + ":";
        ClearVolumeCaches();
        FL_ResetIndex();
        s.files = FileDB;
        s.pics = PicInfoDB;
        return s;
    }();
    return s;
}

double SortKeys()
{
    const auto& t = Base().files.Data;
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(t.Count));
    for (int32_t i = 0; i < t.Count; ++i)
        keys.push_back(FL_FileKey(t.Recs[static_cast<size_t>(i)].DID, t.Recs[static_cast<size_t>(i)].FileName));
    std::shuffle(keys.begin(), keys.end(), std::mt19937(1));
    const auto t0 = Clock::now();
    std::sort(keys.begin(), keys.end());
    const double s = Seconds(t0);
    benchmark::DoNotOptimize(keys.data());
    return s;
}

void BM_Optimize(benchmark::State& state)
{
    double ours = 0, sort = 0;
    for (auto _ : state) {
        FileDB = Base().files;
        PicInfoDB = Base().pics;
        FL_ResetIndex();
        ClearVolumeCaches();
        const auto t0 = Clock::now();
        FL_Optimize();
        const double t = Seconds(t0);
        if (FileDB.Data.Count != kFiles - kDropped || PicInfoDB.Data.Count != kFiles - kDropped)
            state.SkipWithError("optimise dropped the wrong records");
        ours += t;
        state.SetIterationTime(t);
        sort += SortKeys();
    }
    state.counters["sort_ms"] = benchmark::Counter(sort * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio_vs_sort"] = sort > 0 ? ours / sort : 0;
}
BENCHMARK(BM_Optimize)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
