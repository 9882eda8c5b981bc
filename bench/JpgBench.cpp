// PicIO_JpgRead of a 6000 × 4000 JPEG against a plain libjpeg-turbo decode of the same file to
// blue, green, red rows, measured in the same run; "ratio" is ours over the plain decode.
#include "Dib.h"
#include "Jpg.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// A photograph-like picture: smooth shading, some structure and a little grain, quality 90,
// the usual 2 × 2 chroma subsampling. Written once to a temporary file.
const std::string& TestFile()
{
    static const std::string path = [] {
        char name[] = "/tmp/kavrel-jpgbench-XXXXXX";
        const int fd = mkstemp(name);
        FILE* f = fdopen(fd, "wb");
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        jpeg_stdio_dest(&c, f);
        c.image_width = kWidth;
        c.image_height = kHeight;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 90, TRUE);
        jpeg_start_compress(&c, TRUE);
        std::vector<uint8_t> row(kWidth * 3);
        uint32_t seed = 12345;
        while (c.next_scanline < c.image_height) {
            const int y = static_cast<int>(c.next_scanline);
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1103515245 + 12345;
                const int grain = static_cast<int>((seed >> 16) & 15) - 8;
                const double s = std::sin(x * 0.004) * std::cos(y * 0.006);
                const int v[3] = {static_cast<int>(128 + 100 * s) + grain, (x * 255 / kWidth + y / 40) % 256 + grain,
                                  ((x / 64 + y / 64) % 2 ? 200 : 60) + grain};
                for (int i = 0; i < 3; ++i) row[x * 3 + i] = static_cast<uint8_t>(v[i] < 0 ? 0 : v[i] > 255 ? 255 : v[i]);
            }
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&c, &r, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::fclose(f);
        static char made[sizeof name];
        std::memcpy(made, name, sizeof name);
        std::atexit([] { std::remove(made); });
        return std::string(name);
    }();
    return path;
}

// The plain decode: libjpeg-turbo straight to blue, green, red rows of a new buffer.
uint8_t* PlainDecode(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&d);
    const size_t stride = (size_t{d.output_width} * 3 + 3) / 4 * 4;
    auto* pixels = static_cast<uint8_t*>(std::malloc(stride * d.output_height));
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = pixels + stride * d.output_scanline;
        jpeg_read_scanlines(&d, &r, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return pixels;
}

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_JpgRead_6000x4000(benchmark::State& state)
{
    const std::string& path = TestFile();
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        uint8_t* plain = PlainDecode(path.c_str());
        peer += Seconds(t0);
        benchmark::DoNotOptimize(plain);
        std::free(plain);

        t0 = std::chrono::steady_clock::now();
        const DibHandle dib = PicIO_JpgRead(path.c_str());
        const double t = Seconds(t0);
        ours += t;
        state.SetIterationTime(t);
        if (!dib) state.SkipWithError("PicIO_JpgRead failed");
        PicIO_DibFree(dib);
    }
    state.counters["ours_ms"] = benchmark::Counter(ours * 1000, benchmark::Counter::kAvgIterations);
    state.counters["plain_ms"] = benchmark::Counter(peer * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}
BENCHMARK(BM_JpgRead_6000x4000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_JpgSave_6000x4000(benchmark::State& state)
{
    const DibHandle dib = PicIO_JpgRead(TestFile().c_str());
    const std::string out = TestFile() + ".out.jpg";
    for (auto _ : state)
        if (PicIO_JpgSave(out.c_str(), dib, 90, 0) != 0) state.SkipWithError("PicIO_JpgSave failed");
    std::remove(out.c_str());
    PicIO_DibFree(dib);
}
BENCHMARK(BM_JpgSave_6000x4000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
