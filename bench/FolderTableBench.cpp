// The folder table with 20,000 folders: registration one by one (both lookup orders kept
// current entry by entry, one scan of the table per folder for the next DID and a free slot),
// the rebuild of both orders at once (after a load), and lookups by path and by DID through
// the orders. Items per second give the cost of one operation.
#include "modDataBase.h"
#include "modFolderCtrl.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kFolders = 20000;

const std::vector<std::string>& Paths()
{
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> p;
        p.reserve(kFolders);
        for (int i = 0; i < kFolders; ++i)
            p.push_back("D:\\写真\\" + std::to_string(2000 + i % 25) + "年\\" + std::to_string(i % 12 + 1) + "月\\旅行 " +
                        std::to_string(i) + "\\");
        return p;
    }();
    return paths;
}

void EmptyCatalogue()
{
    DataBase.Volumes.Clear();
    DataBase.Volumes.Count = 1;
    DataBase.Volumes.Recs.ReDim(2);
    DataBase.Volumes.Recs[0].VID = 0;
    DataBase.Volumes.Recs[0].Root = "D:";
    DataBase.Folders.Clear();
    ResetFolderIndex();
}

void RegisterAll()
{
    EmptyCatalogue();
    for (const std::string& p : Paths()) benchmark::DoNotOptimize(AddFolder(p, 0));
}

void BM_FolderRegister(benchmark::State& state)
{
    for (auto _ : state) RegisterAll();
    state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK(BM_FolderRegister)->Unit(benchmark::kMillisecond);

void BM_FolderRebuildOrders(benchmark::State& state)
{
    RegisterAll();
    for (auto _ : state) ResetFolderIndex();
    state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK(BM_FolderRebuildOrders)->Unit(benchmark::kMillisecond);

void BM_FolderFindByPath(benchmark::State& state)
{
    RegisterAll();
    for (auto _ : state)
        for (const std::string& p : Paths()) benchmark::DoNotOptimize(FindFolder(p, 0));
    state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK(BM_FolderFindByPath)->Unit(benchmark::kMillisecond);

void BM_FolderFindByDID(benchmark::State& state)
{
    RegisterAll();
    FolderRec rec;
    for (auto _ : state)
        for (int32_t did = 0; did < kFolders; ++did) benchmark::DoNotOptimize(GetFolder(rec, did));
    state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK(BM_FolderFindByDID)->Unit(benchmark::kMillisecond);

void BM_FolderPathByDID(benchmark::State& state)
{
    RegisterAll();
    for (auto _ : state)
        for (int32_t did = 0; did < kFolders; ++did) benchmark::DoNotOptimize(GetFolderPath(did));
    state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK(BM_FolderPathByDID)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
