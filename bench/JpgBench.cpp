// PicIO_JpgRead of a 6000 × 4000 JPEG against a plain libjpeg-turbo decode of the same file to
// blue, green, red rows, measured in the same run; "ratio" is ours over the plain decode.
#include "BenchSupport.h"
#include "HugeFiles.h"
#include "Dib.h"
#include "Jpg.h"
#include "../imagelib/tests/ReferenceJpeg.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

using namespace kavrel_bench;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// A photograph-like picture: smooth shading, some structure and a little grain, quality 90,
// the usual 2 × 2 chroma subsampling. Written once to a temporary file.
const std::string& TestFile()
{
    static const std::string path = MakeTempFile("kavrel-jpgbench", [](FILE* f) { WritePhotoJpeg(f, kWidth, kHeight); });
    return path;
}

// The plain decode: libjpeg-turbo straight to blue, green, red rows of a new buffer.
uint8_t* PlainDecode(const char* path) { return kavrel_reference::PlainJpegDecode(path, JCS_EXT_BGR, 3, 4); }

void BM_JpgRead_6000x4000(benchmark::State& state)
{
    ReadBesidePlain(state, TestFile(), PlainDecode, PicIO_JpgRead, "PicIO_JpgRead failed");
}
BENCHMARK(BM_JpgRead_6000x4000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_JpgSave_6000x4000(benchmark::State& state)
{
    const kavrel::DibPtr dib(PicIO_JpgRead(TestFile().c_str()));
    const std::string out = TestFile() + ".out.jpg";
    for (auto _ : state)
        if (PicIO_JpgSave(out.c_str(), dib.get(), 90, 0) != 0) state.SkipWithError("PicIO_JpgSave failed");
    std::remove(out.c_str());
}
BENCHMARK(BM_JpgSave_6000x4000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
