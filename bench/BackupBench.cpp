// Backup and restore of a 200,000-file catalogue (20,000 folders, 20,000 memos, 200,000
// picture-information records) with 5,000 thumbnails in five thumbnail data files, beside a
// plain copy of the same bytes (records and data files into one file, synced) plus zlib level
// 6 of them, in the same run. Counters "backup_ratio" and "restore_ratio": our time over the
// peer's (copy + zlib).
#include "BenchSupport.h"
#include "BenchStandIns.h"
#include "DriveTable.h"
#include "RecordCodec.h"
#include "SystemServices.h"
#include "modBackup.h"
#include "modDataBase.h"
#include "../catalogue/tests/CatalogueSample.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds a catalogue in the global tables and its thumbnail files on disk, then times a backup and
// a restore of it against a copy and a deflate of the same content. The data path has to be set
// before the catalogue is made, because the thumbnail files go under it. The catalogue has to
// exist before the peer's buffer is gathered from those tables and files. That buffer is built
// once, outside the timed steps, and reused by each iteration.
constexpr int kFiles = 200000;
constexpr int kFolders = 20000;
// Memo i belongs to file i * 10, so the last one goes to file 199,990. More than kFiles / 10 memos
// would point past the last file.
constexpr int kMemos = 20000;
// Keep this a multiple of 1,000: the loops write and read kThumbnails / 1000 files, and a
// remainder would be counted in the table but get no record or bytes.
constexpr int kThumbnails = 5000;

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string Folder()
{
    // Made on the first call; later calls return the same path, so the data folder, the backup and
    // the peer's file share one root.
    static const std::string dir = [] {
        std::string p = kavrel_bench::MakeTempFolder("kavrel-bench-backup");
        if (p.empty()) std::abort();
        return p;
    }();
    return dir;
}

// The catalogue in memory and its thumbnail data files in the data folder.
void MakeCatalogue()
{
    InitDataBaseRec(DataBase);
    DataBase.Volumes.Count = 1;
    DataBase.Volumes.Recs.ReDim(2);
    DataBase.Volumes.Recs[0].Root = "D:";
    DataBase.Volumes.Recs[0].Label = "写真";
    DataBase.Folders.Count = kFolders;
    DataBase.Folders.Recs.ReDim(kFolders + 1);
    for (int i = 0; i < kFolders; ++i) {
        FolderRec& f = DataBase.Folders.Recs[i];
        f.DID = i;
        // Every fourth folder has a Japanese path, so the records hold multi-byte text too: folder
        // 4 is under 2004年, folder 5 is \Photos\2005\Trip 5\.
        f.Path = i % 4 == 0 ? "\\写真\\" + std::to_string(2000 + i % 20) + "年\\旅行 " + std::to_string(i) + "\\"
                            : "\\Photos\\" + std::to_string(2000 + i % 20) + "\\Trip " + std::to_string(i) + "\\";
    }
    InitFileExDB(FileExDB);
    InitFileDB(FileDB);
    FileDB.Data.Count = kFiles;
    FileDB.Data.Recs.ReDim(kFiles + 100);
    for (int i = 0; i < kFiles; ++i) {
        FileRec& f = FileDB.Data.Recs[i];
        f.FID = i;
        // Files are dealt round the folders, ten to each: files 7, 20,007, 40,007 and so on share
        // folder 7.
        f.DID = i % kFolders;
        f.FileName = i % 10 == 0 ? "夏の海_" + std::to_string(i) + ".jpg" : "IMG_" + std::to_string(100000 + i) + ".JPG";
        f.FileSize = 1000000 + i * 37;
        f.FileDate = 40000.5 + i * 0.001;
        f.RegDate = f.UpdDate = f.UseDate = 45000.25;
        f.Pmd = 1;
    }
    InitFileInfoDB(FileInfoDB);
    FileInfoDB.Data.Count = kMemos;
    FileInfoDB.Data.Recs.ReDim(kMemos + 100);
    for (int i = 0; i < kMemos; ++i) {
        FileInfoRec& r = FileInfoDB.Data.Recs[i];
        r.FID = i * 10;
        r.KeyCount = 2;
        r.KeyIDs.ReDim(3);
        // Only entry 1 is given a value here, cycling through 0 to 6.
        r.KeyIDs[1] = i % 7;
        r.FileMemo = "海辺で撮った夕焼け。\r\n" + std::to_string(i) + " 枚目、風が強かった日。";
    }
    InitPicInfoDB(PicInfoDB);
    PicInfoDB.Data.Count = kFiles;
    PicInfoDB.Data.Recs.ReDim(kFiles + 100);
    // The first 5,000 records carry their own index as thumbnail number, matching the SIDs set
    // below; the others carry -1.
    for (int i = 0; i < kFiles; ++i)
        PicInfoDB.Data.Recs[i] = PicInfoRec{i, 2, 5000, 5200, 5000, 4800, 255, 0, 4000, 3000, 24, i < kThumbnails ? i : -1, 0, 0, 0};

    // Thumbnails as the store keeps them: about 6 KB each of coded picture bytes, 1,000 to a file.
    InitSumnailDB(SumnailDB);
    SumnailDB.Data.Count = kThumbnails;
    SumnailDB.Data.Recs.ReDim(kThumbnails + 1);
    // The fixed seed gives the same sizes and bytes in every run, so results can be compared
    // between runs.
    std::mt19937 rng(11);
    const std::string data = platform::HostPath(DataBasePath);
    for (int file = 0; file < kThumbnails / 1000; ++file) {
        std::string bytes;
        for (int k = 0; k < 1000; ++k) {
            const int sid = file * 1000 + k;
            // Between 4,000 and 7,999 bytes, so a data file stays below 8 MB and its offsets fit
            // in 32 bits.
            const size_t size = 4000 + rng() % 4000;
            SumnailRec& s = SumnailDB.Data.Recs[sid];
            s.SID = sid;
            s.FileNo = file;
            s.SrcForm = 1;
            s.Coding = 3;
            s.RawSize = static_cast<int32_t>(size * 2);
            // Taken before this thumbnail's bytes are appended, so it is where they start: if the
            // first is 4,500 bytes long, the second has offset 4500.
            s.Offset = static_cast<int32_t>(bytes.size());
            s.StoredSize = static_cast<int32_t>(size);
            // Coded picture bytes: mostly high-entropy, with some repetition.
            for (size_t i = 0; i < size; ++i) bytes += static_cast<char>(i % 16 < 12 ? rng() : (i & 0xFF));
        }
        char name[32];
        std::snprintf(name, sizeof name, "/SD%06d.dat", file);
        FILE* f = std::fopen((data + name).c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
        std::fclose(f);
    }
}

// What the backup holds, as one buffer: the records and the data files.
std::string SameBytes()
{
    RecordWriter w;
    Encode(w, DataBase);
    Encode(w, SumnailDB);
    Encode(w, FileDB);
    Encode(w, FileInfoDB);
    Encode(w, FileExDB);
    Encode(w, PicInfoDB);
    std::string all = std::move(w.Bytes);
    const std::string data = platform::HostPath(DataBasePath);
    for (int file = 0; file < kThumbnails / 1000; ++file) {
        char name[32];
        // Must match the name pattern in MakeCatalogue; a file that cannot be opened ends the
        // program.
        std::snprintf(name, sizeof name, "/SD%06d.dat", file);
        FILE* f = std::fopen((data + name).c_str(), "rb");
        if (!f) std::abort();
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
        std::fclose(f);
    }
    return all;
}

// The peer: the same bytes copied to one file (write, fsync) and deflated at level 6.
void Copy(const std::string& bytes, const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    // One call has to take the whole buffer; a short write aborts rather than timing a partial
    // copy.
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::fsync(fd);
    ::close(fd);
}

void Deflate(const std::string& bytes)
{
    // The worst-case size for this input, so the output always fits. compress2 takes it as the
    // capacity and overwrites it with the compressed length.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<Bytef> out(size);
    if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 6) !=
        Z_OK)
        std::abort();
    benchmark::DoNotOptimize(out.data());
}

void Backup_Catalogue(benchmark::State& state)
{
    ::setenv("KAVREL_HOME", (Folder() + "/kavrel").c_str(), 1);
    SetDataBasePath();
    MakeCatalogue();
    const std::string bytes = SameBytes();
    kavrel_bench::EnterBox box;
    platform::SetMessageBoxService(&box);
    const std::string target = platform::WinPath(Folder()) + "\\big.kbk";
    const std::string peerPath = Folder() + "/peer.bin";
    double backup = 0, restore = 0, copy = 0, zlib = 0;
    // Message boxes expected so far. It rises by one per iteration, so an extra box from either
    // call, or a missing report, fails the run.
    size_t shown = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        BackupDataBase(target);
        const auto t1 = Clock::now();
        const int32_t restored = RestoreDataBase(target);
        const auto t2 = Clock::now();
        Copy(bytes, peerPath);
        const auto t3 = Clock::now();
        Deflate(bytes);
        const auto t4 = Clock::now();
        // A good run shows one message: the restore's report.
        if (restored != 0 || box.shown != ++shown) {
            state.SkipWithError("backup or restore failed");
            break;
        }
        backup += Seconds(t0, t1);
        restore += Seconds(t1, t2);
        copy += Seconds(t2, t3);
        zlib += Seconds(t3, t4);
        // Only the backup and restore count as the iteration's time; the peer's steps show up in
        // the counters alone.
        state.SetIterationTime(Seconds(t0, t2));
    }
    // Unbound before `box` goes out of scope; the failure path breaks out of the loop and passes
    // here too.
    platform::SetMessageBoxService(nullptr);
    const double n = static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["backup_ms"] = backup / n * 1e3;
    state.counters["restore_ms"] = restore / n * 1e3;
    const double peer = copy + zlib;
    state.counters["copy_ms"] = copy / n * 1e3;
    state.counters["zlib6_ms"] = zlib / n * 1e3;
    state.counters["copy_zlib6_ms"] = peer / n * 1e3;
    // Ratios use the totals, as the iteration count cancels out: 3 s of backup against 1 s of copy
    // plus 5 s of zlib gives 0.5.
    state.counters["backup_ratio"] = backup / peer;
    state.counters["restore_ratio"] = restore / peer;
    state.SetLabel("peer: copy + zlib level 6 of the same bytes");
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
}

} // namespace

// Manual time makes the library use the value from SetIterationTime, and the fixed count stops it
// from choosing its own number of iterations.
BENCHMARK(Backup_Catalogue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
