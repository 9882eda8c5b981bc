// PicIO_BmpRead of a 6000 × 4000 24-bit BMP against a plain read of the same file into memory.
#include "BenchSupport.h"
#include "Bmp.h"
#include "Dib.h"
#include "DibCore.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The first call writes the file and later calls return the same path. Both benchmarks call this
// ahead of their loops, so making the picture is never part of a measured pass, whichever of them
// runs first.
const std::string& BigBmp()
{
    static const std::string path = [] {
        const std::string p = kavrel_bench::MakeTempFolder("kavrel-bmpbench") + "/big.bmp";
        const kavrel::DibPtr d(PicIO_DibCreate(6000, 4000, 24));
        uint8_t* bits = kavrel::DibBits(d.get());
        // Fills the rows with scattered bytes, taking bits 24 to 31 of a multiplied index. For i =
        // 1 the product is 0x9E3779B1 and the byte 0x9E; for i = 2 it is 0x13C6EF362 and the cast
        // keeps 0x3C. The signed 64-bit product stays far below overflow at this size.
        for (int64_t i = 0; i < kavrel::DibStride(6000, 24) * 4000; ++i) bits[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        PicIO_BmpSave(p.c_str(), d.get());
        return p;
    }();
    return path;
}

// The peer: open, read the whole file into one block, close.
void PlainRead(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const off_t size = lseek(fd, 0, SEEK_END);
    auto* buf = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    off_t got = 0;
    // pread may return fewer bytes than asked, so got serves as both the buffer position and the
    // file offset until the whole size is in. An error or an early end leaves the loop.
    while (got < size) {
        const ssize_t n = pread(fd, buf + got, static_cast<size_t>(size - got), got);
        if (n <= 0) break;
        got += n;
    }
    close(fd);
    benchmark::DoNotOptimize(buf[size - 1]);
    std::free(buf);
}

// The picture is released at the closing brace, so the measured time includes freeing it, as
// PlainRead's includes its free.
void OurRead(const std::string& path)
{
    const kavrel::DibPtr d(PicIO_BmpRead(path.c_str()));
    benchmark::DoNotOptimize(d.get());
}

void BM_BmpRead6000x4000(benchmark::State& state)
{
    const auto& p = BigBmp();
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        OurRead(p);
        auto t1 = std::chrono::steady_clock::now();
        state.PauseTiming();
        PlainRead(p);
        auto t2 = std::chrono::steady_clock::now();
        state.ResumeTiming();
        ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
        peer += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    // The sums are divided by the passes here, while the ratio takes them whole because the count
    // cancels: 300 ms against 150 ms over 10 passes gives 30, 15 and 2.
    state.counters["ours_ms"] = ours / static_cast<double>(state.iterations());
    state.counters["plain_read_ms"] = peer / static_cast<double>(state.iterations());
    state.counters["ratio_vs_plain_read"] = ours / peer;
}
BENCHMARK(BM_BmpRead6000x4000)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PlainRead6000x4000(benchmark::State& state)
{
    const auto& p = BigBmp();
    for (auto _ : state) PlainRead(p);
}
BENCHMARK(BM_PlainRead6000x4000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
