// Reading the small hostile files of the readers' tests (each declares a picture of up to
// 26000 × 26000): the time until the reader refuses them. Target: under 2 s each, and no memory
// for the picture. No peer: a reader without the size rules takes seconds to a minute on them.
#include "BenchSupport.h"
#include "Bmp.h"
#include "Dib.h"
#include "Jpg.h"
#include "../imagelib/tests/HostileFiles.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace kavrel_bench;
using namespace kavrel_hostile;

namespace {

std::string WriteTemp(const char* name, const std::vector<uint8_t>& bytes)
{
    return MakeTempFile(name, [&](FILE* f) { std::fwrite(bytes.data(), 1, bytes.size(), f); });
}

const std::string& TinyJpeg()
{
    static const std::string path = [] {
        auto f = JpegFile(16, 16, false, false, 90, 128);
        SetFrameSize(f, 26000, 26000);
        return WriteTemp("kavrel-hostile-tiny", f);
    }();
    return path;
}

const std::string& ProgressiveJpeg(int side, int scans, size_t bytes)
{
    static std::string paths[2];
    std::string& p = paths[side == 26000 ? 0 : 1];
    if (p.empty()) {
        auto f = JpegFile(16, 16, false, true, 90, 128);
        SetFrameSize(f, side, side);
        p = WriteTemp("kavrel-hostile-progressive", WithScansAndSize(f, scans, bytes));
    }
    return p;
}

void BM_Hostile_TinyJpeg26000(benchmark::State& state)
{
    const std::string& p = TinyJpeg();
    for (auto _ : state) kavrel::DibPtr{PicIO_JpgRead(p.c_str())};
}
BENCHMARK(BM_Hostile_TinyJpeg26000)->Unit(benchmark::kMillisecond);

void BM_Hostile_ProgressiveJpeg26000_999Scans(benchmark::State& state)
{
    const std::string& p = ProgressiveJpeg(26000, 999, 2200000);
    for (auto _ : state) kavrel::DibPtr{PicIO_JpgRead(p.c_str())};
}
BENCHMARK(BM_Hostile_ProgressiveJpeg26000_999Scans)->Unit(benchmark::kMillisecond);

void BM_Hostile_ProgressiveJpeg16384_2000Scans(benchmark::State& state)
{
    const std::string& p = ProgressiveJpeg(16384, 2000, 1250000);
    for (auto _ : state) kavrel::DibPtr{PicIO_JpgRead(p.c_str())};
}
BENCHMARK(BM_Hostile_ProgressiveJpeg16384_2000Scans)->Unit(benchmark::kMillisecond);

void BM_Hostile_TopDownBmp26000(benchmark::State& state)
{
    static const std::string p = WriteTemp("kavrel-hostile-bmp", BmpFile(26000, -26000, 24, 0, {1, 2, 3, 4, 5, 6}));
    for (auto _ : state) kavrel::DibPtr{PicIO_BmpRead(p.c_str())};
}
BENCHMARK(BM_Hostile_TopDownBmp26000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
