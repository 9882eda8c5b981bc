// 256-colour reduction of a photograph against decoding the same photograph, and the cost of one
// catalogue thumbnail through the popularity palette and back from its stored block.
#include "BenchSupport.h"
#include "Bmp256.h"
#include "DevBitmap.h"
#include "Dib.h"
#include "DibCore.h"
#include "Palette256.h"

#if __has_include("Jpg.h")
#include "Jpg.h"
#define KAVREL_BENCH_HAS_JPEG 1
#endif

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kavrel;
using namespace kavrel_bench;

namespace {

// A photo-like picture: smooth gradients in every channel plus sensor-like noise of
// ±`noise` levels, so that it holds a great many distinct colours.
DibHandle MakePhoto(int w, int h, int noise)
{
    const DibHandle d = PicIO_DibCreate(w, h, 24);
    if (!d) return 0;
    std::vector<float> bx(w), gx(w), rx(w), by(h), gy(h), ry(h);
    for (int x = 0; x < w; ++x) {
        bx[x] = 60 * std::sin(x / 900.0f);
        gx[x] = 70 * std::sin(x / 650.0f + 1.0f);
        rx[x] = 55 * std::cos(x / 1200.0f);
    }
    for (int y = 0; y < h; ++y) {
        by[y] = 50 * std::cos(y / 700.0f) + 120;
        gy[y] = 40 * std::sin(y / 1300.0f + 2.0f) + 125;
        ry[y] = 60 * std::sin(y / 500.0f) + 130;
    }
    uint32_t s = 2463534242u;
    auto grain = [&]() {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        return static_cast<int>(s % (2 * noise + 1)) - noise;
    };
    auto clamp = [](float v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    const int64_t stride = DibStride(w, 24);
    uint8_t* bits = DibBits(d);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = bits + y * stride;
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = clamp(bx[x] + by[y] + grain());
            p[1] = clamp(gx[x] + gy[y] + grain());
            p[2] = clamp(rx[x] + ry[y] + grain());
        }
    }
    return d;
}

struct Photo {
    DibPtr owner;
    DibHandle dib = 0;
    std::string jpeg; // the same picture as a JPEG file, when the library can write one
    explicit Photo(int noise)
    {
        owner.reset(MakePhoto(6000, 4000, noise));
        dib = owner.get();
#ifdef KAVREL_BENCH_HAS_JPEG
        std::string path = kavrel_bench::TempRoot() + "/kavrel-bench-photo-XXXXXX";
        const int fd = mkstemp(path.data());
        if (fd >= 0) {
            close(fd);
            if (PicIO_JpgSave(path.c_str(), dib, 90, 0) == 0) jpeg = path;
            else std::remove(path.c_str());
        }
#endif
    }
    ~Photo()
    {
        if (!jpeg.empty()) std::remove(jpeg.c_str());
    }
};

// Made once per noise level and kept for the whole run.
Photo& ThePhoto(int noise)
{
    static Photo strong(6), light(2);
    return noise >= 6 ? strong : light;
}

// The peer the reduction must beat: decoding the photograph from JPEG, or, without a JPEG reader,
// a plain copy of its pixels.
DibHandle Peer(const Photo& photo)
{
#ifdef KAVREL_BENCH_HAS_JPEG
    if (!photo.jpeg.empty()) return PicIO_JpgRead(photo.jpeg.c_str());
#endif
    return PicIO_DibCopy(photo.dib);
}

void BM_Bmp256Photo(benchmark::State& state)
{
    Photo& photo = ThePhoto(static_cast<int>(state.range(0)));
    if (!photo.dib) {
        state.SkipWithError("no photo");
        return;
    }
    PeerTimes times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        DibPtr reduced(PicIO_Bmp256(photo.dib));
        const auto t1 = Clock::now();
        DibPtr decoded(Peer(photo));
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(reduced.get());
        benchmark::DoNotOptimize(decoded.get());
        if (!reduced || !decoded) state.SkipWithError("reduction or peer failed");
        reduced.reset();
        decoded.reset();
        times.Add(state, t0, t1, t2);
    }
    times.Report(state, photo.jpeg.empty() ? "peer: pixel copy" : "peer: PicIO_JpgRead");
}
// Argument: the noise level (±6 a grainy photograph, ±2 a clean one, which decodes faster).
BENCHMARK(BM_Bmp256Photo)->Arg(6)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// One thumbnail as the catalogue makes and shows it: popularity reduction, the stored block,
// and the expansion back to 24 bits.
void BM_ThumbnailRoundTrip(benchmark::State& state)
{
    const DibPtr thumb(MakePhoto(64, 64, 6));
    const int64_t stride8 = Stride8(64);
    std::vector<uint8_t> block;
    for (auto _ : state) {
        const DibPtr small(PicIO_Bmp256Thumb(thumb.get()));
        const uint32_t n = small->biClrUsed;
        const uint8_t* table = reinterpret_cast<const uint8_t*>(small.get()) + 40;
        block.assign(table + 4 * n, table + 4 * n + stride8 * 64);
        block.push_back(static_cast<uint8_t>(n >> 8));
        block.push_back(static_cast<uint8_t>(n));
        for (uint32_t i = 0; i < n; ++i) block.insert(block.end(), table + 4 * i, table + 4 * i + 3);
        const DibPtr back(PicIO_DbToDib(block.data(), 64, 64, static_cast<int32_t>(block.size())));
        benchmark::DoNotOptimize(back.get());
    }
}
BENCHMARK(BM_ThumbnailRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
