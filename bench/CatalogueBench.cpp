// Writing and reading a large catalogue (200,000 files in 20,000 folders, 20,000 memos,
// 200,000 picture-information records) beside a plain write and read of the same bytes in the
// same run. Counter "ratio": catalogue time / plain time (target: within 3).
// Catalogue_SessionSave: the save the window makes while the session goes on (settings and the
// six files of a 50,000-file catalogue, through temporaries, as at exit), beside the plain write
// of the same bytes; "save_ms" is how long the window stands still for it.
#include "BenchSupport.h"
#include "DriveTable.h"
#include "RecordCodec.h"
#include "modDataBase.h"
#include "../catalogue/tests/CatalogueSample.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 200000;
constexpr int kFolders = 20000;
constexpr int kMemos = 20000;

// The six records of a catalogue, in file order.
using Catalogue = SampleCatalogueRecs;

// The parameters hide the constants of the same names, which lets Catalogue_SessionSave ask for a
// smaller catalogue. In each table Count is the number of filled records and Recs is made longer,
// so the loops fill only the entries below Count.
Catalogue Make(int kFiles, int kFolders, int kMemos)
{
    {
        Catalogue c;
        SetMagic(c.main.Magic, "KVSY");
        c.main.Stamp = {0, 1, 5, 0};
        c.main.PicTypes.Clear();
        c.main.Programs.Clear();
        c.main.Bunruis.Clear();
        c.main.KeyWords.Clear();
        c.main.Albums.Clear();
        c.main.Volumes.Count = 1;
        c.main.Volumes.Recs.ReDim(2);
        c.main.Volumes.Recs[0].Root = "D:";
        c.main.Volumes.Recs[0].Label = "写真";
        c.main.Folders.Count = kFolders;
        c.main.Folders.Recs.ReDim(kFolders + 1);
        for (int i = 0; i < kFolders; ++i) {
            FolderRec& f = c.main.Folders.Recs[i];
            f.DID = i;
            f.Path = i % 4 == 0 ? "\\写真\\" + std::to_string(2000 + i % 20) + "年\\旅行 " + std::to_string(i) + "\\"
                                : "\\Photos\\" + std::to_string(2000 + i % 20) + "\\Trip " + std::to_string(i) + "\\";
        }
        InitSumnailDB(c.sumnail);
        InitFileExDB(c.ex);
        InitFileDB(c.files);
        c.files.Data.Count = kFiles;
        c.files.Data.Recs.ReDim(kFiles + 100);
        for (int i = 0; i < kFiles; ++i) {
            FileRec& f = c.files.Data.Recs[i];
            f.FID = i;
            // Deals the files out in turn. With 200,000 files and 20,000 folders each folder gets
            // ten, and files 5 and 20,005 share folder 5.
            f.DID = i % kFolders;
            // The test for ten comes first, so file 970, divisible by both 10 and 97, gets the
            // Japanese name. File 97 becomes "café 97.jpg" and file 1 "IMG_100001.JPG"; adding
            // 100,000 keeps the number at six digits for every count used here.
            f.FileName = i % 10 == 0 ? "夏の海_" + std::to_string(i) + ".jpg"
                         : i % 97 == 0 ? "café " + std::to_string(i) + ".jpg"
                                       : "IMG_" + std::to_string(100000 + i) + ".JPG";
            f.FileSize = 1000000 + i;
            f.FileDate = 40000.5 + i * 0.001;
            f.RegDate = f.UpdDate = f.UseDate = 45000.25;
            f.Pmd = 1;
        }
        InitFileInfoDB(c.infos);
        c.infos.Data.Count = kMemos;
        c.infos.Data.Recs.ReDim(kMemos + 100);
        for (int i = 0; i < kMemos; ++i) {
            FileInfoRec& r = c.infos.Data.Recs[i];
            // Memos belong to every tenth file, so ten times kMemos must not exceed kFiles or a
            // memo would name a file that isn't in the table. The big catalogue ends at file
            // 199,990 and the session one at 49,990.
            r.FID = i * 10;
            r.KeyCount = 2;
            r.KeyIDs.ReDim(3);
            r.KeyIDs[0] = 0;
            r.KeyIDs[1] = i % 7;
            r.FileMemo = "海辺で撮った夕焼け。\r\n" + std::to_string(i) + " 枚目、風が強かった日。";
            r.FileTitle = i % 3 == 0 ? "夕焼け" : "";
        }
        InitPicInfoDB(c.pics);
        c.pics.Data.Count = kFiles;
        c.pics.Data.Recs.ReDim(kFiles + 100);
        // The values below are positional: a change in the order of PicInfoRec's fields must be
        // carried over to this list.
        for (int i = 0; i < kFiles; ++i)
            c.pics.Data.Recs[i] = PicInfoRec{i, 2, 5000, 5200, 5000, 4800, 255, 0, 4000, 3000, 24, i, 0, 0, 0};
        return c;
    }
}

// Built on first use and then shared read-only by the write and read benchmarks, which call it
// before their loops so that the building is not timed.
const Catalogue& Big()
{
    static const Catalogue c = Make(kFiles, kFolders, kMemos);
    return c;
}

std::string Folder()
{
    static const std::string dir = [] {
        std::string p = kavrel_bench::MakeTempFolder("kavrel-bench");
        // An empty folder name would turn the paths below into ones at the file system root, such
        // as /plain-Kavrel.dat.
        if (p.empty()) std::abort();
        return p;
    }();
    return dir;
}

// The index ties a name to its record: main, sumnail, files, infos, ex, pics. Encoded and every
// list of six reads or writes use the same order, so a change here must be made in all of them.
const char* const kNames[] = {"Kavrel.dat", "KavrelS.dat", "KavrelF.dat", "KavrelI.dat", "KavrelX.dat", "KavrelP.dat"};

// The catalogue's functions are given Windows-style paths and the plain peer host paths. Both lead
// to the same folder, and the "plain-" prefix keeps the two sets of files apart.
std::string WinFile(int i) { return platform::WinPath(Folder()) + "\\" + kNames[i]; }
std::string PlainFile(int i) { return Folder() + "/plain-" + kNames[i]; }

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The peer: the same bytes written with the same durability (write, fsync), and read whole.
void PlainWrite(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    // One call has to take the whole record. A short write ends the program, so a partly written
    // file can't enter the comparison.
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::fsync(fd);
    ::close(fd);
}

std::string PlainRead(const std::string& path)
{
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) std::abort();
    std::fseek(f, 0, SEEK_END);
    // Sizing the string also fills it with zeros before fread overwrites them, and that cost
    // counts in the peer's time.
    out.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(out.data(), 1, out.size(), f) != out.size()) std::abort();
    std::fclose(f);
    return out;
}

std::vector<std::string> Encoded(const Catalogue& c)
{
    return {EncodeRecord(c.main), EncodeRecord(c.sumnail), EncodeRecord(c.files),
            EncodeRecord(c.infos), EncodeRecord(c.ex),      EncodeRecord(c.pics)};
}

// The encoding alone, streamed in 1 MiB pieces to a sink that keeps nothing (as the file writer
// streams them to the disk).
void EncodeOnly(const Catalogue& c)
{
    size_t total = 0;
    RecordWriter w(
        [&total](const char*, size_t n) {
            total += n;
            return true;
        },
        1 << 20);
    Encode(w, c.main);
    Encode(w, c.sumnail);
    Encode(w, c.files);
    Encode(w, c.infos);
    Encode(w, c.ex);
    Encode(w, c.pics);
    // Flushing comes before total is read, so that a last piece smaller than 1 MiB is counted too.
    // Handing total to DoNotOptimize keeps the result of the encoding in use.
    w.Flush();
    benchmark::DoNotOptimize(total);
}

void Catalogue_Write(benchmark::State& state)
{
    const Catalogue& c = Big();
    // The peer's bytes are encoded once, ahead of the loop. Its time is therefore file work alone,
    // while the catalogue's time includes turning records into bytes; the separate encode_only_ms
    // shows how much that part costs.
    const std::vector<std::string> bytes = Encoded(c);
    size_t total = 0;
    for (const auto& b : bytes) total += b.size();
    double plain = 0, ours = 0, encode = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 6; ++i) PlainWrite(PlainFile(i), bytes[i]);
        const auto t1 = Clock::now();
        // The chain stops at the first file that fails, and the pass is then reported as an error.
        const bool ok = WriteRecordFile(WinFile(0), c.main) && WriteRecordFile(WinFile(1), c.sumnail) &&
                        WriteRecordFile(WinFile(2), c.files) && WriteRecordFile(WinFile(3), c.infos) &&
                        WriteRecordFile(WinFile(4), c.ex) && WriteRecordFile(WinFile(5), c.pics);
        const auto t2 = Clock::now();
        if (!ok) state.SkipWithError("catalogue write failed");
        EncodeOnly(c);
        const auto t3 = Clock::now();
        plain += Seconds(t0, t1);
        ours += Seconds(t1, t2);
        encode += Seconds(t2, t3);
        // Only the catalogue's own write becomes the benchmark's time. The peer and the encoding
        // run in the same pass but show up solely in the counters.
        state.SetIterationTime(Seconds(t1, t2));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(total) / 1e6;
    state.counters["plain_ms"] = plain / n * 1e3;
    state.counters["catalogue_ms"] = ours / n * 1e3;
    state.counters["encode_only_ms"] = encode / n * 1e3;
    state.counters["ratio"] = ours / plain;
}

// Both reads write the files and time the peer first, each in its own run.
bool WriteAll(benchmark::State& state)
{
    const Catalogue& c = Big();
    const std::vector<std::string> bytes = Encoded(c);
    for (int i = 0; i < 6; ++i) PlainWrite(PlainFile(i), bytes[i]);
    // Leaves both sets of files in the folder for the reads that follow. On failure the state
    // already carries the error, and TimeRead returns without entering its loop.
    if (!(WriteRecordFile(WinFile(0), c.main) && WriteRecordFile(WinFile(1), c.sumnail) &&
          WriteRecordFile(WinFile(2), c.files) && WriteRecordFile(WinFile(3), c.infos) &&
          WriteRecordFile(WinFile(4), c.ex) && WriteRecordFile(WinFile(5), c.pics))) {
        state.SkipWithError("catalogue write failed");
        return false;
    }
    return true;
}

// Assigning an empty catalogue drops the old records at this call, not at the end of the scope,
// which lets TimeRead place the cost inside its pause.
void Free(Catalogue& c) { c = Catalogue{}; }

// Shared frame of the two read benchmarks. readSix receives an empty Catalogue, fills its six
// records and returns whether all of them were read. A new one is made for each pass, so no read
// can profit from storage left by the one before.
template <class ReadSix>
void TimeRead(benchmark::State& state, ReadSix readSix)
{
    if (!WriteAll(state)) return;
    double plain = 0, ours = 0;
    for (auto _ : state) {
        Catalogue in;
        const auto t0 = Clock::now();
        // Each string is freed at the end of its statement, so the peer's time includes releasing
        // its memory and no more than one file is held at once.
        for (int i = 0; i < 6; ++i) benchmark::DoNotOptimize(PlainRead(PlainFile(i)));
        const auto t1 = Clock::now();
        const bool ok = readSix(in);
        const auto t2 = Clock::now();
        if (!ok) state.SkipWithError("catalogue read failed");
        plain += Seconds(t0, t1);
        ours += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t1, t2));
        // SetIterationTime has already fixed the reported time; the pause keeps the freeing out of
        // the CPU time that the library measures itself.
        state.PauseTiming();
        Free(in); // freeing the records is not part of the read
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plain / n * 1e3;
    state.counters["catalogue_ms"] = ours / n * 1e3;
    state.counters["ratio"] = ours / plain;
}

// What the start-up load reads the six files with.
void Catalogue_Read(benchmark::State& state)
{
    const std::array<std::string, 6> paths = {WinFile(0), WinFile(1), WinFile(2), WinFile(3), WinFile(4), WinFile(5)};
    TimeRead(state, [&paths](Catalogue& in) {
        const std::array<int32_t, 6> got = ReadCatalogueFiles(paths, in);
        // A result of 1 stands for a file that was read; any other value in any of the six places
        // fails the whole pass.
        for (const int32_t g : got)
            if (g != 1) return false;
        return true;
    });
}

// The same six files one after another on one thread.
void Catalogue_ReadOneThread(benchmark::State& state)
{
    TimeRead(state, [](Catalogue& in) {
        return ReadRecordFile(WinFile(0), in.main) && ReadRecordFile(WinFile(1), in.sumnail) &&
               ReadRecordFile(WinFile(2), in.files) && ReadRecordFile(WinFile(3), in.infos) &&
               ReadRecordFile(WinFile(4), in.ex) && ReadRecordFile(WinFile(5), in.pics);
    });
}

// SaveCatalogueNow takes no arguments and works on the global records, so these are filled first,
// saved in each pass and emptied at the end. The library may call this function several times, and
// each call builds them anew.
void Catalogue_SessionSave(benchmark::State& state)
{
    // Being static, the bench home is set up once however often the library calls this function,
    // and a failure is remembered as well.
    static const bool home = [] { return !kavrel_bench::UseBenchHome().empty(); }();
    if (!home) {
        state.SkipWithError("no bench home");
        return;
    }
    // Must follow UseBenchHome, so that whatever the path takes from the home comes from the
    // bench's own one.
    SetDataBasePath();
    {
        Catalogue c = Make(50000, 5000, 5000);
        DataBase = std::move(c.main);
        SumnailDB = std::move(c.sumnail);
        FileDB = std::move(c.files);
        FileInfoDB = std::move(c.infos);
        FileExDB = std::move(c.ex);
        PicInfoDB = std::move(c.pics);
    }
    // Encoded from the globals, because the local catalogue's records have been moved out by now.
    const std::vector<std::string> bytes = {EncodeRecord(DataBase), EncodeRecord(SumnailDB), EncodeRecord(FileDB),
                                            EncodeRecord(FileInfoDB), EncodeRecord(FileExDB), EncodeRecord(PicInfoDB)};
    size_t total = 0;
    for (const auto& b : bytes) total += b.size();
    double plain = 0, ours = 0, worst = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 6; ++i) PlainWrite(PlainFile(i), bytes[i]);
        const auto t1 = Clock::now();
        const int32_t failed = SaveCatalogueNow();
        const auto t2 = Clock::now();
        if (failed != 0) state.SkipWithError("session save failed");
        plain += Seconds(t0, t1);
        ours += Seconds(t1, t2);
        // The longest single save is kept beside the mean, which would hide one long stall: saves
        // of 40, 40 and 100 ms give save_ms 60 but worst_ms 100.
        worst = std::max(worst, Seconds(t1, t2));
        state.SetIterationTime(Seconds(t1, t2));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(total) / 1e6;
    state.counters["plain_ms"] = plain / n * 1e3;
    state.counters["save_ms"] = ours / n * 1e3;
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["ratio"] = ours / plain;
    DataBase = DataBaseRec{};
    SumnailDB = SumnailDBRec{};
    FileDB = FileDBRec{};
    FileInfoDB = FileInfoDBRec{};
    FileExDB = FileExDBRec{};
    PicInfoDB = PicInfoDBRec{};
}

// UseManualTime makes the library take the value given to SetIterationTime; without it the peer's
// work would be counted in the result.
BENCHMARK(Catalogue_Write)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(Catalogue_Read)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(Catalogue_ReadOneThread)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(Catalogue_SessionSave)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // Runs after the last benchmark, since they all share this folder. If none of them used it,
    // the call to Folder makes it here and it is removed at once. With the error code a failed
    // removal doesn't throw.
    std::filesystem::remove_all(Folder(), ec);
    return 0;
}
