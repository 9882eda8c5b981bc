// The folder tree: expanding a folder of 2,000 sub-folders (each child row also learns whether
// it has sub-folders of its own), and building a tree of 100 albums whose 50 folders each are
// all stored as expanded (each read on the disk again). The peer lists the same folders with a
// plain readdir loop in the same run; the ratio is ours over the peer's.
#include "BenchSupport.h"
#include "BenchStandIns.h"

#include "CatalogueState.h"
#include "DriveTable.h"
#include "IFolderList.h"
#include "LibraryBinding.h"
#include "ctlFolderList.h"
#include "modAlbumCtrl.h"
#include "modDataBase.h"
#include "modFolderCtrl.h"
#include "modSettings.h"
#include "modVolumeCtrl.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace kavrel_bench;

namespace {

class BenchTree : public ctlFolderList {
public:
    using ctlFolderList::BuildRootRows;
    using ctlFolderList::CollapseRow;
    using ctlFolderList::ExpandRow;
    using ctlFolderList::Rows;

protected:
    int32_t DriveRoots(std::vector<std::string>& roots) override
    {
        roots = {kavrel_bench::DiskWin() + "\\"};
        return 1;
    }
};

// Drive "B:" over a temporary folder: Wide\ with 2,000 sub-folders, and Albums\A000 ... A099
// with 50 folders each.
struct Disk {
    std::string host;
    Disk()
    {
        host = kavrel_bench::MakeTempFolder("kavrel-bench-tree");
        if (host.empty()) return;
        for (int i = 0; i < 2000; ++i) std::filesystem::create_directories(host + "/Wide/写真 " + std::to_string(i));
        for (int a = 0; a < 100; ++a)
            for (int f = 0; f < 50; ++f)
                std::filesystem::create_directories(host + "/Albums/A" + std::to_string(1000 + a) + "/F" + std::to_string(f));
        kavrel_bench::DiskWin() = kavrel_bench::WinFolder(host);
    }
};

Disk& TheDisk()
{
    static Disk d;
    return d;
}

// The peer: what any program does to list the sub-folders of a folder.
size_t ReaddirFolders(const std::string& host)
{
    size_t n = 0;
    DIR* d = ::opendir(host.c_str());
    if (!d) return 0;
    while (dirent* e = ::readdir(d))
        if (e->d_type == DT_DIR && e->d_name[0] != '.') ++n;
    ::closedir(d);
    return n;
}

void BM_ExpandTwoThousandSubFolders(benchmark::State& state)
{
    Disk& disk = TheDisk();
    if (disk.host.empty()) {
        state.SkipWithError("no disk");
        return;
    }
    BenchTree tree;
    tree.resize(300, 600);
    Settings.DesktopOpenFlg = true;
    tree.Init();
    tree.ExpandRow(tree.Rows[1].RowID);
    int32_t wide = -1;
    for (const FolderListRec& r : tree.Rows)
        if (r.Caption == "Wide") wide = r.RowID;
    if (wide < 0) {
        state.SkipWithError("no row");
        return;
    }
    std::vector<std::string> children;
    for (int i = 0; i < 2000; ++i) children.push_back(disk.host + "/Wide/写真 " + std::to_string(i));
    PeerTimes times;
    for (auto _ : state) {
        tree.CollapseRow(wide);
        const auto t0 = Clock::now();
        const int32_t n = tree.ExpandRow(wide);
        const auto t1 = Clock::now();
        // The same folders: the one expanded, then each child (the tree looks into each for
        // sub-folders of its own).
        size_t m = ReaddirFolders(disk.host + "/Wide");
        for (const std::string& c : children) m += ReaddirFolders(c);
        const auto t2 = Clock::now();
        if (n != 2000 || m != 2000) state.SkipWithError("count");
        times.Add(state, t0, t1, t2);
    }
    times.Report(state, "peer: readdir of the folder and its 2,000 sub-folders");
}
BENCHMARK(BM_ExpandTwoThousandSubFolders)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BuildHundredAlbumsOfFiftyOpenFolders(benchmark::State& state)
{
    Disk& disk = TheDisk();
    if (disk.host.empty()) {
        state.SkipWithError("no disk");
        return;
    }
    // The albums are made once: the benchmark function runs more than once.
    static std::vector<std::string> folders;
    for (int a = 0; a < 100 && folders.size() < 5000; ++a) {
        const int32_t aid = CreateAlbum("アルバム " + std::to_string(a));
        std::vector<int32_t> dids;
        for (int f = 0; f < 50; ++f) {
            const std::string rel = "Albums/A" + std::to_string(1000 + a) + "/F" + std::to_string(f);
            folders.push_back(disk.host + "/" + rel);
            std::string win = kavrel_bench::DiskWin() + "\\" + rel;
            for (char& c : win)
                if (c == '/') c = '\\';
            const int32_t did = AddFolder(win, -1);
            AddAlbumDID(aid, did);
            dids.push_back(did);
        }
        SetAlbumOpen(aid, true);
        SetAlbumOpenDIDs(aid, dids, static_cast<int32_t>(dids.size()));
    }
    BenchTree tree;
    tree.resize(300, 600);
    Settings.DesktopOpenFlg = false;
    tree.Init();
    PeerTimes times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        tree.BuildRootRows();
        const auto t1 = Clock::now();
        size_t m = 0;
        for (const std::string& f : folders) m += ReaddirFolders(f) + 1;
        const auto t2 = Clock::now();
        if (tree.RowCount() != 3 + 100 + 5000 || m != 5000) state.SkipWithError("count");
        times.Add(state, t0, t1, t2);
    }
    times.Report(state, "peer: readdir of the 5,000 folders");
}
BENCHMARK(BM_BuildHundredAlbumsOfFiftyOpenFolders)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

// The drive table keeps letters in the settings store, the catalogue its data folder: the
// benchmark keeps its own.
int main(int argc, char** argv)
{
    const std::string home = UseBenchHome();
    if (home.empty()) return 2;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kavrel_bench::UseBenchRuntimeDir();
    QApplication app(argc, argv);
    SetDataBasePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(TheDisk().host, ec);
    std::filesystem::remove_all(home, ec);
    return 0;
}
