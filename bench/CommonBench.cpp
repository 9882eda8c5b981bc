// The busiest text and listing utilities: name order over a million pairs, byte-counted
// lengths and shortening of list names beside one iconv call per name, and the listing of a
// folder of 10,000 files beside a plain readdir loop over the same folder.
#include "BenchSupport.h"
#include "BenchStandIns.h"
#include "DriveTable.h"
#include "modDirList.h"
#include "modStdLib.h"
#include "modStrings.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <iconv.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace kavrel_bench;

namespace {

// Names as a photo collection holds them: camera names, dated Japanese names, half-width
// katakana, mixed case.
std::vector<std::string> MakeNames(size_t n)
{
    // The stems mix ASCII, full-width and half-width characters, and the endings differ in case,
    // so that comparing and measuring meet one-byte and two-byte CP932 characters side by side.
    static const char* const stems[] = {"IMG_", "DSC", "写真 ", "旅行_京都_", "ｶﾒﾗ_", "Photo ", "photo_", "スキャン", "P", "家族 アルバム "};
    static const char* const exts[] = {".JPG", ".jpg", ".png", ".jpeg", ".BMP"};
    std::vector<std::string> names;
    names.reserve(n);
    // A fixed seed gives the same names in every run, which keeps runs comparable. The seed must
    // not be zero, as the shifts and exclusive-ors below would then yield zero for ever. Adding or
    // moving a draw changes every name after it.
    uint32_t s = 2463534242u;
    const auto next = [&] {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        return s;
    };
    for (size_t i = 0; i < n; ++i) {
        std::string name = stems[next() % std::size(stems)];
        name += std::to_string(next() % 100000);
        // About one name in four gets a copy number from 1 to 9 and, independently, about one in
        // three the long Japanese text. Names can repeat.
        if (next() % 4 == 0) name += " (" + std::to_string(next() % 9 + 1) + ")";
        if (next() % 3 == 0) name += "_長い名前のための説明文つき";
        name += exts[next() % std::size(exts)];
        names.push_back(std::move(name));
    }
    return names;
}

void BM_FileNameComp(benchmark::State& state)
{
    const std::vector<std::string> names = MakeNames(20000);
    constexpr size_t kPairs = 1000000;
    // The index pairs are drawn before the loop, so the timed part holds nothing but comparisons
    // and the summing of their results. A pair may hold the same index twice and then compares a
    // name with itself.
    std::vector<std::pair<uint32_t, uint32_t>> pairs(kPairs);
    uint32_t s = 88172645u;
    for (auto& p : pairs) {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        p.first = s % names.size();
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        p.second = s % names.size();
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& [a, b] : pairs) sum += FileNameComp(names[a], names[b]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPairs);
}
BENCHMARK(BM_FileNameComp)->Unit(benchmark::kMillisecond);

// The peer: the length of the CP932 form through one iconv conversion per name.
int64_t IconvLength(iconv_t cd, const std::string& name, std::vector<char>& out)
{
    // Twice the UTF-8 length plus 8 leaves ample room: "写真 " is 7 bytes, so the buffer has 22, and
    // its CP932 form takes 2 + 2 + 1, leaving 17 and returning 5.
    out.resize(name.size() * 2 + 8);
    char* in = const_cast<char*>(name.data());
    size_t inLeft = name.size();
    char* o = out.data();
    size_t outLeft = out.size();
    // A call without buffers puts the shared descriptor back into its initial state, so that
    // nothing left by the previous name affects this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv(cd, &in, &inLeft, &o, &outLeft);
    return static_cast<int64_t>(out.size() - outLeft);
}

void BM_AnsiLen(benchmark::State& state)
{
    const std::vector<std::string> names = MakeNames(100000);
    // Opened once for all names, so the peer pays for the conversions and not for setting up the
    // converter. iconv_open reports failure as -1 cast to its type, not as null.
    iconv_t cd = iconv_open("CP932//TRANSLIT", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("no CP932 in iconv");
        return;
    }
    // Shared by all names; once it has grown to the longest, resizing it allocates nothing more.
    std::vector<char> buf;
    PeerTimes times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        int64_t a = 0;
        for (const auto& n : names) a += AnsiLen(n);
        const auto t1 = Clock::now();
        int64_t b = 0;
        for (const auto& n : names) b += IconvLength(cd, n, buf);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        times.Add(state, t0, t1, t2);
    }
    iconv_close(cd);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(names.size()));
    times.Report(state, "peer: one iconv call per name");
}
BENCHMARK(BM_AnsiLen)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AnsiShorten(benchmark::State& state)
{
    const std::vector<std::string> names = MakeNames(100000);
    for (auto _ : state) {
        size_t total = 0;
        for (const auto& n : names) total += AnsiShorten(n, 30).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_AnsiShorten)->Unit(benchmark::kMillisecond);

// A folder of 10,000 picture files on drive "B:", made once.
struct BigFolder {
    std::string host;
    BigFolder()
    {
        host = kavrel_bench::MakeTempFolder("kavrel-bench");
        // An empty host marks the failure, and BM_ListDirFiles checks it before its loop.
        if (host.empty()) return;
        const std::vector<std::string> names = MakeNames(10000);
        // The number in front keeps every file name distinct although MakeNames can repeat itself.
        // A repeated name would overwrite a file and the folder would fall short of the 10,000
        // that the benchmark checks for.
        for (size_t i = 0; i < names.size(); ++i)
            std::ofstream(host + "/" + std::to_string(i) + "_" + names[i]).put('x');
        kavrel_bench::DiskWin() = kavrel_bench::WinFolder(host);
    }
    ~BigFolder()
    {
        std::error_code ec;
        // Main normally removes the folder before this static object is destroyed, and a second
        // removal of a missing path does nothing. The error code keeps the destructor from
        // throwing.
        if (!host.empty()) std::filesystem::remove_all(host, ec);
    }
};

BigFolder& TheFolder()
{
    static BigFolder f;
    return f;
}

// The peer: what any program does to list the regular files of a folder.
size_t ReaddirFiles(const std::string& host, std::vector<std::string>& out)
{
    out.clear();
    DIR* d = ::opendir(host.c_str());
    if (!d) return 0;
    while (dirent* e = ::readdir(d)) {
        // The type comes with the directory entry, so the peer needs no stat call per file; the
        // same test leaves out "." and ".." and any subfolder.
        if (e->d_type == DT_REG) out.emplace_back(e->d_name);
    }
    ::closedir(d);
    return out.size();
}

void BM_ListDirFiles(benchmark::State& state)
{
    BigFolder& folder = TheFolder();
    if (folder.host.empty()) {
        state.SkipWithError("no folder");
        return;
    }
    // Kept outside the loop so that both sides can reuse the storage of earlier passes.
    std::vector<std::string> names, peerNames;
    PeerTimes times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const int32_t n = ListDirFiles(kavrel_bench::DiskWin() + "\\", names);
        const auto t1 = Clock::now();
        const size_t m = ReaddirFiles(folder.host, peerNames);
        const auto t2 = Clock::now();
        // Both listings must see the whole folder, or the times would compare different amounts of
        // work.
        if (n != 10000 || m != 10000) state.SkipWithError("listing count");
        times.Add(state, t0, t1, t2);
    }
    times.Report(state, "peer: readdir loop");
}
BENCHMARK(BM_ListDirFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

// The drive table keeps letters in the settings store: the benchmark keeps its own.
int main(int argc, char** argv)
{
    // The home is set before any benchmark runs, because building the big folder already registers
    // a drive. Without a home the program ends with code 2 and measures nothing.
    const std::string home = UseBenchHome();
    if (home.empty()) return 2;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(TheFolder().host, ec);
    std::filesystem::remove_all(home, ec);
    return 0;
}
