// PicIO_PngRead of a 4000 × 3000 RGB PNG against a plain libpng read of the same file to rows,
// measured in the same run; "ratio" is ours over the plain read.
#include "BenchSupport.h"
#include "Dib.h"
#include "Png.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <png.h>

using namespace kavrel_bench;

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// A photograph-like picture (smooth shading, structure, a little grain) written once with
// libpng's default compression and filters to a temporary file.
const std::string& TestFile()
{
    static const std::string path = MakeTempFile("kavrel-pngbench", [](FILE* f) {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> row(kWidth * 3);
        uint32_t seed = 12345;
        for (int y = 0; y < kHeight; ++y) {
            PhotoRow(row, kWidth, y, seed, 4);
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
    });
    return path;
}

// The plain read: libpng's rows as the file stores them, into a new buffer.
uint8_t* PlainRead(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_read_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    auto* pixels = static_cast<uint8_t*>(std::malloc(rowBytes * height));
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return pixels;
}

void BM_PngRead_4000x3000(benchmark::State& state)
{
    ReadBesidePlain(state, TestFile(), PlainRead, PicIO_PngRead, "PicIO_PngRead failed");
}
BENCHMARK(BM_PngRead_4000x3000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_PngSave_4000x3000(benchmark::State& state)
{
    const kavrel::DibPtr dib(PicIO_PngRead(TestFile().c_str()));
    const std::string out = TestFile() + ".out.png";
    for (auto _ : state)
        if (PicIO_PngSave(out.c_str(), dib.get()) != 0) state.SkipWithError("PicIO_PngSave failed");
    std::remove(out.c_str());
}
BENCHMARK(BM_PngSave_4000x3000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
