// The file table at catalogue size: 200,000 files (2,000 folders of 95 and one of 10,000), each
// operation beside one std::sort of the table's 200,000 file keys in the same run (what any
// whole re-sort of the orders costs at least). Counter "ratio_vs_sort": operation / sort.
//   AddDirFiles   5,000 new names into one folder (target: below 1).
//   AddFileCycle  1,000 x (FL_AddFile + FL_FileIndex); also beside a few cycles that re-sort
//                 the orders for each lookup, counter "ratio_vs_resort" per cycle.
//   Delete        FL_Delete of 10,000 files spread over the table.
//   DelMissing    FL_DelMissing in the 10,000-file folder, half of its files found.
#include "BenchSupport.h"
#include "BenchStandIns.h"
#include "DriveTable.h"
#include "LibraryBinding.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modSettings.h"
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
constexpr int kPerFolder = 95;
constexpr int kBigFolder = 10000;
// 2,000 × 95 + 10,000 = 200,000 files, with the big folder coming last.
constexpr int kFiles = kFolders * kPerFolder + kBigFolder;

std::string Name(int i)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "IMG_%06d.JPG", i);
    return buf;
}

// The starting point of every pass: a copy of the file table, the host folder, and the ids of the
// two folders that the benchmarks work on, which stay -1 until those folders are registered.
struct Saved {
    FileDBRec files;
    std::string host;
    int32_t bigDID = -1, newDID = -1;
};

// The catalogue is made once; every iteration starts from a copy of it.
Saved& Base()
{
    static Saved s = [] {
        Saved s;
        s.host = kavrel_bench::MakeTempFolder("kavrel-filebench");
        std::filesystem::create_directories(s.host + "/NEW");
        kavrel_bench::DiskWin() = kavrel_bench::WinFolder(s.host);
        // Empties the global volumes, folders and their caches before the first AddFolder, so that
        // the new folders are registered against nothing left from before.
        DataBase.Volumes.Clear();
        DataBase.Folders.Clear();
        ClearVolumeCaches();
        Settings.VolumeMode = 0;
        ResetFolderIndex();
        InitFileDB(FileDB);
        InitFileInfoDB(FileInfoDB);
        auto& t = FileDB.Data;
        t.Recs.ReDim(kFiles + 101);
        t.Count = kFiles;
        int slot = 0;
        // Runs to kFolders inclusive: F0000 to F1999 take 95 files each, and F2000 takes the
        // 10,000 and is remembered as bigDID.
        for (int f = 0; f <= kFolders; ++f) {
            char num[16];
            std::snprintf(num, sizeof num, "F%04d", f);
            const std::string dir = kavrel_bench::DiskWin() + "\\" + num;
            const int32_t did = AddFolder(dir, -1);
            const int n = f < kFolders ? kPerFolder : kBigFolder;
            if (f == kFolders) s.bigDID = did;
            // The slot runs on across folders and doubles as the file id, so file 3 of folder 7 is
            // record 7 × 95 + 3 = 668. BM_Delete relies on ids running from 0 to kFiles - 1
            // without gaps.
            for (int i = 0; i < n; ++i, ++slot) {
                FileRec& r = t.Recs[static_cast<size_t>(slot)];
                r.FID = slot;
                r.DID = did;
                r.FileName = Name(i);
                r.FileSize = 1000;
                r.Pmd = -1;
            }
        }
        s.newDID = AddFolder(kavrel_bench::DiskWin() + "\\NEW", -1);
        // The records were written straight into the table, past the registering functions, so the
        // orders kept beside it have to be reset before the table is used or copied.
        FL_ResetIndex();
        s.files = FileDB;
        return s;
    }();
    return s;
}

// Puts back the files alone; the folders stay as Base registered them, so the saved ids remain
// valid. The reset follows the copy because the orders still describe the table that the last pass
// changed. Callers do this before they start the clock.
void Restore()
{
    FileDB = Base().files;
    FL_ResetIndex();
}

// One std::sort of the table's file keys (made beforehand); seconds.
double SortKeys()
{
    const auto& t = FileDB.Data;
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(t.Count));
    for (int32_t i = 0; i < t.Count; ++i) keys.push_back(FL_FileKey(t.Recs[static_cast<size_t>(i)].DID, t.Recs[static_cast<size_t>(i)].FileName));
    // Keys taken in table order may already be partly sorted, which would change the cost of the
    // sort. A fixed seed gives the same shuffle every time, and the clock starts only after it.
    std::shuffle(keys.begin(), keys.end(), std::mt19937(1));
    const auto t0 = Clock::now();
    std::sort(keys.begin(), keys.end());
    const double s = Seconds(t0);
    benchmark::DoNotOptimize(keys.data());
    return s;
}

void Report(benchmark::State& state, double ours, double sort)
{
    // The library divides this sum by the number of passes. The ratio needs no such division, as
    // both sums cover the same passes: 0.25 s against 0.5 s over 5 passes gives sort_ms 100 and a
    // ratio of 0.5.
    state.counters["sort_ms"] = benchmark::Counter(sort * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio_vs_sort"] = sort > 0 ? ours / sort : 0;
}

void BM_AddDirFiles(benchmark::State& state)
{
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) names.push_back("NEW_" + Name(i));
    // Creates the empty files on disk once. The call to Base also builds the catalogue here, ahead
    // of the loop.
    for (const auto& n : names) std::fclose(std::fopen((Base().host + "/NEW/" + n).c_str(), "wb"));
    double ours = 0, sort = 0;
    for (auto _ : state) {
        Restore();
        std::vector<int32_t> fids;
        const auto t0 = Clock::now();
        const int32_t m = FL_AddDirFiles(fids, Base().newDID, names, static_cast<int32_t>(names.size()));
        const double t = Seconds(t0);
        // FileOrderValid must still be true, which shows that the call kept the orders up to date
        // and did not leave a re-sort to the next lookup. The checks come after the time is taken.
        if (m != 5000 || !FileOrderValid || FL_CheckIndex() != 0) state.SkipWithError("registration failed");
        ours += t;
        state.SetIterationTime(t);
        sort += SortKeys();
    }
    Report(state, ours, sort);
}
BENCHMARK(BM_AddDirFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AddFileCycle(benchmark::State& state)
{
    double ours = 0, sort = 0, resort = 0;
    constexpr int kCycles = 1000, kResortCycles = 3;
    for (auto _ : state) {
        Restore();
        const auto t0 = Clock::now();
        for (int i = 0; i < kCycles; ++i) {
            // The ADD_ prefix makes each name new to the folder, whose files are all called IMG_.
            // The lookup right after it is the point of the cycle, since it needs the orders to
            // include the new file.
            const int32_t fid = FL_AddFile(kavrel_bench::DiskWin() + "\\F0007\\ADD_" + Name(i));
            if (FL_FileIndex(fid) < 0) state.SkipWithError("lookup failed");
        }
        const double t = Seconds(t0);
        ours += t;
        state.SetIterationTime(t);
        if (FL_CheckIndex() != 0) state.SkipWithError("orders broken");
        sort += SortKeys();
        // The same cycle with the orders going stale at each registration.
        const auto t1 = Clock::now();
        for (int i = 0; i < kResortCycles; ++i) {
            const int32_t fid = FL_AddFile(kavrel_bench::DiskWin() + "\\F0008\\ADD_" + Name(i));
            // Marking the orders stale forces the next lookup to sort them again. Three such
            // cycles suffice for a mean, and they run on the table already grown by the 1,000
            // additions; the next pass restores it.
            FileOrderValid = false;
            benchmark::DoNotOptimize(FL_FileIndex(fid));
        }
        resort += Seconds(t1);
    }
    Report(state, ours, sort);
    state.counters["cycle_us"] = benchmark::Counter(ours * 1e6 / kCycles, benchmark::Counter::kAvgIterations);
    state.counters["resort_cycle_us"] = benchmark::Counter(resort * 1e6 / kResortCycles, benchmark::Counter::kAvgIterations);
    // Both sides are brought down to one cycle first: 10 ms for 1,000 cycles is 10 µs, 90 ms for 3
    // is 30 ms, and the ratio is about 0.0003.
    state.counters["ratio_vs_resort"] = resort > 0 ? (ours / kCycles) / (resort / kResortCycles) : 0;
}
BENCHMARK(BM_AddFileCycle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Delete(benchmark::State& state)
{
    std::vector<int32_t> fids;
    // The step is 200,000 / 10,000 = 20, giving the ids 3, 23 and so on up to 199,983: all
    // distinct and inside the table. They are shuffled next, so FL_Delete doesn't receive them in
    // order.
    for (int i = 0; i < 10000; ++i) fids.push_back(i * (kFiles / 10000) + 3);
    std::shuffle(fids.begin(), fids.end(), std::mt19937(2));
    double ours = 0, sort = 0;
    for (auto _ : state) {
        Restore();
        const auto t0 = Clock::now();
        FL_Delete(fids, static_cast<int32_t>(fids.size()));
        const double t = Seconds(t0);
        if (FileOrderCount != kFiles - 10000 || FL_CheckIndex() != 0) state.SkipWithError("delete failed");
        ours += t;
        state.SetIterationTime(t);
        sort += SortKeys();
    }
    Report(state, ours, sort);
}
BENCHMARK(BM_Delete)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DelMissing(benchmark::State& state)
{
    double ours = 0, sort = 0;
    for (auto _ : state) {
        Restore();
        std::vector<int32_t> held, found;
        FL_GetDirFIDs(held, Base().bigDID);
        // Takes positions 0, 2, 4 and so on, so 5,000 of the 10,000 files count as found. The
        // other 5,000 are to be deleted, leaving 195,000 in the orders, as checked below.
        for (size_t i = 0; i < held.size(); i += 2) found.push_back(held[i]);
        std::shuffle(found.begin(), found.end(), std::mt19937(3));
        const auto t0 = Clock::now();
        FL_DelMissing(found, static_cast<int32_t>(found.size()), Base().bigDID);
        const double t = Seconds(t0);
        if (FileOrderCount != kFiles - kBigFolder / 2 || FL_CheckIndex() != 0) state.SkipWithError("delete failed");
        ours += t;
        state.SetIterationTime(t);
        sort += SortKeys();
    }
    Report(state, ours, sort);
}
BENCHMARK(BM_DelMissing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
