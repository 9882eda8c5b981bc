// PicIO_PngRead of a 4000 × 3000 RGB PNG against a plain libpng read of the same file to rows,
// measured in the same run; "ratio" is ours over the plain read.
#include "Dib.h"
#include "Png.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// A photograph-like picture (smooth shading, structure, a little grain) written once with
// libpng's default compression and filters to a temporary file.
const std::string& TestFile()
{
    static const std::string path = [] {
        char name[] = "/tmp/kavrel-pngbench-XXXXXX";
        const int fd = mkstemp(name);
        FILE* f = fdopen(fd, "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> row(kWidth * 3);
        uint32_t seed = 12345;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1103515245 + 12345;
                const int grain = static_cast<int>((seed >> 16) & 7) - 4;
                const double s = std::sin(x * 0.004) * std::cos(y * 0.006);
                const int v[3] = {static_cast<int>(128 + 100 * s) + grain, (x * 255 / kWidth + y / 40) % 256 + grain,
                                  ((x / 64 + y / 64) % 2 ? 200 : 60) + grain};
                for (int i = 0; i < 3; ++i) row[x * 3 + i] = static_cast<uint8_t>(v[i] < 0 ? 0 : v[i] > 255 ? 255 : v[i]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        static char made[sizeof name];
        std::memcpy(made, name, sizeof name);
        std::atexit([] { std::remove(made); });
        return std::string(name);
    }();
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

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_PngRead_4000x3000(benchmark::State& state)
{
    const std::string& path = TestFile();
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        uint8_t* plain = PlainRead(path.c_str());
        peer += Seconds(t0);
        benchmark::DoNotOptimize(plain);
        std::free(plain);

        t0 = std::chrono::steady_clock::now();
        const DibHandle dib = PicIO_PngRead(path.c_str());
        const double t = Seconds(t0);
        ours += t;
        state.SetIterationTime(t);
        if (!dib) state.SkipWithError("PicIO_PngRead failed");
        PicIO_DibFree(dib);
    }
    state.counters["ours_ms"] = benchmark::Counter(ours * 1000, benchmark::Counter::kAvgIterations);
    state.counters["plain_ms"] = benchmark::Counter(peer * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}
BENCHMARK(BM_PngRead_4000x3000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_PngSave_4000x3000(benchmark::State& state)
{
    const DibHandle dib = PicIO_PngRead(TestFile().c_str());
    const std::string out = TestFile() + ".out.png";
    for (auto _ : state)
        if (PicIO_PngSave(out.c_str(), dib) != 0) state.SkipWithError("PicIO_PngSave failed");
    std::remove(out.c_str());
    PicIO_DibFree(dib);
}
BENCHMARK(BM_PngSave_4000x3000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
