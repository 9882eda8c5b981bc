// Canonical Huffman coding of 50 MB of catalogue-like bytes beside zlib on the same data:
// decoding against inflate (of a default-level deflate stream), encoding against deflate
// at level 1. Each pair is timed in the same benchmark; "speed_ratio" is zlib's time over ours
// (above 1: we are faster).
#include "BenchSupport.h"
#include "Huffman.h"
#include "Runlen.h"

#include "../imagelib/tests/HuffmanSampleData.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <vector>

using namespace kavrel_bench;

namespace {

// Small enough for the int32_t lengths of the Huffman calls: even the encode buffer of one and a
// half times this plus 64, 75,000,064 bytes, stays below 2^31.
constexpr size_t kBytes = 50u * 1000 * 1000;

const std::vector<uint8_t>& Plain()
{
    static const std::vector<uint8_t> data = kavrel_samples::CatalogueLike(kBytes);
    return data;
}

const std::vector<uint8_t>& HuffmanBlock()
{
    // Built on the first call and kept, so later calls hand back the same block without coding
    // again.
    static const std::vector<uint8_t> block = [] {
        const auto& in = Plain();
        std::vector<uint8_t> out(in.size() + in.size() / 2 + 64);
        const int32_t n = EncodeHuffmanBuf(out.data(), static_cast<int32_t>(out.size()), in.data(), static_cast<int32_t>(in.size()));
        if (n <= 0) std::abort();
        // Cut to the coded length, because HuffmanDecode passes block.size() as the length of the
        // input.
        out.resize(static_cast<size_t>(n));
        return out;
    }();
    return block;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& in, int level)
{
    // compressBound gives zlib's worst case for this input, so compress2 cannot run out of room;
    // compress2 then replaces size with the length it wrote.
    uLongf size = compressBound(in.size());
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, in.data(), in.size(), level) != Z_OK) std::abort();
    out.resize(size);
    return out;
}

const std::vector<uint8_t>& ZlibBlock()
{
    static const std::vector<uint8_t> block = Deflate(Plain(), Z_DEFAULT_COMPRESSION);
    return block;
}

// The caller must size out to the plain length beforehand: that size is both the room offered and
// the length the decoder has to return.
void HuffmanDecode(std::vector<uint8_t>& out)
{
    const auto& block = HuffmanBlock();
    if (DecodeHuffmanBuf(out.data(), static_cast<int32_t>(out.size()), block.data(), static_cast<int32_t>(block.size())) !=
        static_cast<int32_t>(out.size()))
        std::abort();
}

void ZlibInflate(std::vector<uint8_t>& out)
{
    // Goes in as the room in out and comes back as the bytes written, so a stream that inflates to
    // fewer bytes also aborts.
    uLongf size = out.size();
    const auto& block = ZlibBlock();
    if (uncompress(out.data(), &size, block.data(), block.size()) != Z_OK || size != out.size()) std::abort();
}

void BM_HuffmanDecode_vs_Inflate(benchmark::State& state)
{
    std::vector<uint8_t> out(Plain().size());
    // One untimed round of each decoder builds the static blocks before the clocks start and
    // compares every byte; inside the loop only the lengths are checked.
    HuffmanDecode(out);
    if (out != Plain()) std::abort();
    ZlibInflate(out);
    if (out != Plain()) std::abort();
    double ours = 0, zlib = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        HuffmanDecode(out);
        ours += Seconds(t);
        benchmark::DoNotOptimize(out.data());
        t = std::chrono::steady_clock::now();
        ZlibInflate(out);
        zlib += Seconds(t);
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput counts plain bytes, not coded ones: 10 iterations are 500 MB, and 2 s spent on
    // them gives 250 MB/s.
    const double bytes = double(out.size()) * double(state.iterations());
    state.counters["huffman_MBps"] = bytes / ours / 1e6;
    state.counters["inflate_MBps"] = bytes / zlib / 1e6;
    state.counters["speed_ratio"] = zlib / ours;
    state.counters["huffman_size"] = double(HuffmanBlock().size());
    state.counters["zlib_size"] = double(ZlibBlock().size());
}
BENCHMARK(BM_HuffmanDecode_vs_Inflate)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_HuffmanEncode_vs_Deflate1(benchmark::State& state)
{
    const auto& in = Plain();
    std::vector<uint8_t> out(in.size() + in.size() / 2 + 64);
    std::vector<uint8_t> zout(compressBound(in.size()));
    double ours = 0, zlib = 0;
    int32_t n = 0;
    uLongf zsize = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        n = EncodeHuffmanBuf(out.data(), static_cast<int32_t>(out.size()), in.data(), static_cast<int32_t>(in.size()));
        ours += Seconds(t);
        benchmark::DoNotOptimize(out.data());
        t = std::chrono::steady_clock::now();
        // Reset for each iteration, since compress2 overwrites it with the compressed length;
        // otherwise the next round would offer only that much room.
        zsize = zout.size();
        if (compress2(zout.data(), &zsize, in.data(), in.size(), 1) != Z_OK) std::abort();
        zlib += Seconds(t);
        benchmark::DoNotOptimize(zout.data());
    }
    if (n <= 0) std::abort();
    const double bytes = double(in.size()) * double(state.iterations());
    state.counters["huffman_MBps"] = bytes / ours / 1e6;
    state.counters["deflate1_MBps"] = bytes / zlib / 1e6;
    state.counters["speed_ratio"] = zlib / ours;
    state.counters["huffman_size"] = double(n);
    state.counters["deflate1_size"] = double(zsize);
}
BENCHMARK(BM_HuffmanEncode_vs_Deflate1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A thumbnail-sized round (about 4 KiB of palette indexes), as the thumbnail store codes them.
void BM_ThumbnailCodings(benchmark::State& state)
{
    std::vector<uint8_t> pixels;
    kavrel_samples::Lcg rnd(5);
    // Tiles of 8 x 8 pixels, each with a base value plus a little noise: the last tile has (7 + 7)
    // * 7 = 98 before the remainder is added.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) pixels.push_back(static_cast<uint8_t>((x / 8 + y / 8) * 7 + rnd.Next() % 3));
    std::vector<uint8_t> h(pixels.size()), r(pixels.size()), back(pixels.size());
    for (auto _ : state) {
        const int32_t hn = EncodeHuffmanBuf(h.data(), 4096, pixels.data(), 4096);
        const int32_t rn = EncodeRunlenBuf(r.data(), 4096, pixels.data(), 4096);
        // The coded buffers are no larger than the input, and a result of zero or less leaves
        // nothing to decode, so that decoder is skipped for the round.
        if (hn > 0) benchmark::DoNotOptimize(DecodeHuffmanBuf(back.data(), 4096, h.data(), hn));
        if (rn > 0) benchmark::DoNotOptimize(DecodeRunlenBuf(back.data(), 4096, r.data(), static_cast<uint32_t>(rn)));
    }
    // The 4096 bytes are counted once per iteration, so the reported rate covers both encoders and
    // the decoders that ran, not a single coding.
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_ThumbnailCodings);

} // namespace

BENCHMARK_MAIN();
