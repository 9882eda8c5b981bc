// The TIFF reader and writer on a 6000 × 4000 RGB picture, each beside a plain copy of the
// same bytes: reading the file whole into memory, and writing the file's bytes through the same
// atomic writer (so the ratio shows what the conversion between TIFF and DIB rows costs). And
// the parse of a hostile 50 KB file of 4,156 array entries that each span the file (it once
// read every value of every entry: seconds).
#include "BenchSupport.h"
#include "Dib.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "LibraryBinding.h"
#include "TiffSubset.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kavrel_bench::Clock;
using kavrel_bench::PeerTimes;

struct Fixture {
    std::string host, win, outHost, outWin;
    DibHandle dib = 0;
    std::vector<uint8_t> bytes; // the file as written
};

const Fixture& Big()
{
    static const Fixture f = [] {
        Fixture x;
        const std::string dir = kavrel_bench::MakeTempFolder("kavrel-tiffbench");
        if (dir.empty()) std::abort();
        x.host = dir + "/in.tif";
        x.outHost = dir + "/out.tif";
        x.win = platform::WinPath(x.host);
        x.outWin = platform::WinPath(x.outHost);
        x.dib = PicIO_DibCreate(6000, 4000, 24);
        uint8_t* bits = reinterpret_cast<uint8_t*>(x.dib) + 40;
        for (int64_t i = 0; i < int64_t{18000} * 4000; ++i) bits[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        if (SaveTiff24(x.dib, x.win) != 0) std::abort();
        if (platform::host::ReadWholeFile(x.host, x.bytes, int64_t{1} << 30) != 0) std::abort();
        return x;
    }();
    return f;
}

void BM_TiffRead6000x4000(benchmark::State& state)
{
    const Fixture& f = Big();
    PeerTimes t;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        int32_t bits = 0;
        const DibHandle d = ReadTiffToDib(f.win, bits);
        benchmark::DoNotOptimize(d);
        const auto t1 = Clock::now();
        std::vector<uint8_t> plain;
        platform::host::ReadWholeFile(f.host, plain, int64_t{1} << 30);
        benchmark::DoNotOptimize(plain.data());
        const auto t2 = Clock::now();
        if (!d || plain.size() != f.bytes.size()) state.SkipWithError("read failed");
        PicIO_DibFree(d);
        t.Add(state, t0, t1, t2);
    }
    t.Report(state, "peer: the file read whole into memory");
}
BENCHMARK(BM_TiffRead6000x4000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_TiffWrite6000x4000(benchmark::State& state)
{
    const Fixture& f = Big();
    PeerTimes t;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const int32_t rc = SaveTiff24(f.dib, f.outWin);
        const auto t1 = Clock::now();
        const int rc2 = platform::host::WriteFileAtomic(f.outHost, f.bytes.data(), f.bytes.size());
        const auto t2 = Clock::now();
        if (rc != 0 || rc2 != 0) state.SkipWithError("write failed");
        t.Add(state, t0, t1, t2);
    }
    t.Report(state, "peer: the same bytes through the atomic writer");
}
BENCHMARK(BM_TiffWrite6000x4000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_TiffParseRepeatedArrayTags(benchmark::State& state)
{
    std::vector<uint8_t> bytes;
    const std::string fixture = std::string(KAVREL_SOURCE_DIR) + "/picture/tests/data/repeated-array-tags.tif";
    if (platform::host::ReadWholeFile(fixture, bytes, int64_t{1} << 20) != 0) state.SkipWithError("no fixture");
    for (auto _ : state) {
        TiffState st;
        benchmark::DoNotOptimize(ParseTiff(st, bytes.data(), static_cast<int64_t>(bytes.size())));
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_TiffParseRepeatedArrayTags)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
