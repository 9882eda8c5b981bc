// The file search over a catalogue of 200,000 files on disk in 2,000 folders of one album, each
// beside a peer measured in the same run (warm cache). Counter "ratio_vs_peer": ours / peer.
//   NameSearch     "*.JPG" with subfolders, beside a plain readdir walk of the same tree that
//                  tests each name with fnmatch(FNM_CASEFOLD) (target: at most 1.5).
//   ContentSearch  "*.TXT" narrowing to 2,000 files of 64 KiB and a text none of them holds,
//                  beside reading the same files whole and searching them with memmem
//                  (target: at most 2); /0 a Japanese text, /1 an ASCII one.
#include "BenchSupport.h"
#include "BenchStandIns.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "LibraryBinding.h"
#include "SearchCommon.h"
#include "modAlbumCtrl.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modFileSearch.h"
#include "modFolderCtrl.h"
#include "modSettings.h"
#include "modVolumeCtrl.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using kavrel_bench::Clock;

constexpr int kFolders = 2000;
constexpr int kPerFolder = 100; // the first one of each folder a 64 KiB text file
constexpr size_t kTextSize = 64 * 1024;

struct Tree {
    std::string host;
    int32_t AID = -1;
    std::vector<std::string> texts; // host paths of the text files
};

Tree& Base()
{
    static Tree t = [] {
        Tree t;
        kavrel_bench::UseBenchHome();
        SetDataBasePath();
        t.host = kavrel_bench::MakeTempFolder("kavrel-fsbench");
        kavrel_bench::DiskWin() = kavrel_bench::WinFolder(t.host);
        DataBase.Volumes.Clear();
        DataBase.Folders.Clear();
        DataBase.Albums.Clear();
        ClearVolumeCaches();
        Settings.VolumeMode = 0;
        ResetFolderIndex();
        InitFileDB(FileDB);
        InitFileInfoDB(FileInfoDB);
        const std::string text(kTextSize, 'a');
        std::filesystem::create_directories(t.host + "/ROOT");
        const int32_t root = AddFolder(kavrel_bench::DiskWin() + "\\ROOT", -1);
        for (int f = 0; f < kFolders; ++f) {
            char dir[32];
            std::snprintf(dir, sizeof dir, "F%04d", f);
            const std::string hostDir = t.host + "/ROOT/" + dir;
            std::filesystem::create_directories(hostDir);
            std::vector<std::string> names;
            for (int i = 0; i < kPerFolder; ++i) {
                char name[32];
                if (i == 0) std::snprintf(name, sizeof name, "note%04d.txt", f);
                else std::snprintf(name, sizeof name, "IMG_%06d.%s", f * kPerFolder + i, i % 2 ? "JPG" : "png");
                names.emplace_back(name);
                const std::string path = hostDir + "/" + name;
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (i == 0) {
                    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
                    t.texts.push_back(path);
                }
                ::close(fd);
            }
            const int32_t did = AddFolder(std::string(kavrel_bench::DiskWin() + "\\ROOT\\") + dir, -1);
            std::vector<int32_t> fids;
            FL_AddDirFiles(fids, did, names, kPerFolder);
        }
        t.AID = CreateAlbum("bench");
        AddAlbumDID(t.AID, root);
        SetSearchYieldBudget(10);
        return t;
    }();
    return t;
}

// The peer of the name search: every folder of the tree read with readdir, each name tested
// with fnmatch. The number of matches.
int WalkMatch(const std::string& folder, const char* pattern)
{
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 0;
    int n = 0;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        if (e->d_type == DT_DIR) n += WalkMatch(folder + "/" + e->d_name, pattern);
        else if (::fnmatch(pattern, e->d_name, FNM_CASEFOLD) == 0) ++n;
    }
    ::closedir(d);
    return n;
}

void BM_NameSearch(benchmark::State& state)
{
    Tree& t = Base();
    FileSearchCond cond;
    cond.Name = "*.JPG";
    cond.Location = t.AID;
    cond.SubFlg = -1;
    kavrel_bench::PeerTimes times;
    for (auto _ : state) {
        std::vector<int32_t> fids;
        const auto t0 = Clock::now();
        const int32_t n = SearchFiles(cond, fids);
        const auto t1 = Clock::now();
        const int m = WalkMatch(t.host + "/ROOT", "*.JPG");
        const auto t2 = Clock::now();
        times.Add(state, t0, t1, t2);
        if (n != m || n != kFolders * kPerFolder / 2) state.SkipWithError("the counts differ");
    }
    times.Report(state, "readdir walk + fnmatch(FNM_CASEFOLD)");
}

void BM_ContentSearch(benchmark::State& state)
{
    Tree& t = Base();
    FileSearchCond cond;
    cond.Name = "*.TXT";
    // Argument 0: a Japanese text (its CP932 and UTF-8 bytes looked for), 1: an ASCII text.
    cond.Memo = state.range(0) == 0 ? "見つからない文字列" : "no such text here";
    cond.Location = t.AID;
    cond.SubFlg = -1;
    const std::string needle = cond.Memo;
    kavrel_bench::PeerTimes times;
    for (auto _ : state) {
        std::vector<int32_t> fids;
        const auto t0 = Clock::now();
        const int32_t n = SearchFiles(cond, fids);
        const auto t1 = Clock::now();
        int found = 0;
        std::string bytes;
        for (const std::string& p : t.texts) {
            if (platform::host::ReadWholeFile(p, bytes, 1 << 20) != 0) continue;
            found += ::memmem(bytes.data(), bytes.size(), needle.data(), needle.size()) != nullptr;
        }
        const auto t2 = Clock::now();
        times.Add(state, t0, t1, t2);
        if (n != 0 || found != 0) state.SkipWithError("unexpected hits");
    }
    times.Report(state, "whole-file read + memmem");
}

BENCHMARK(BM_NameSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ContentSearch)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
