// The static Huffman coder (frequency header and end symbol) and its byte-array forms.
#include "Huffman.h"
#include "HuffmanSampleData.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

int32_t StaticEncode(Bytes& out, const Bytes& in)
{
    out.assign(in.size() * 2 + 1024, 0);
    const int32_t n = enHuffman(out.data(), static_cast<int32_t>(out.size()), in.data(), static_cast<int32_t>(in.size()));
    if (n >= 0) out.resize(static_cast<size_t>(n));
    return n;
}

} // namespace

TEST(HuffmanStatic, TwoLettersLayout)
{
    // Leaves a and b (count 1) and the end symbol (count 1). The first join takes the end
    // symbol and b (higher numbers win ties), the second a and that node:
    // a = 0, end = 10, b = 11, so "ab" + end = 0 11 10.
    Bytes out;
    ASSERT_EQ(StaticEncode(out, {'a', 'b'}), 513);
    Bytes expected(513, 0);
    expected[2 * 'a' + 1] = 1;
    expected[2 * 'b' + 1] = 1;
    expected[512] = 0x70;
    EXPECT_EQ(out, expected);
    Bytes back(2);
    EXPECT_EQ(deHuffman(back.data(), 2, out.data(), 513), 2);
    EXPECT_EQ(back, (Bytes{'a', 'b'}));
    EXPECT_EQ(deHuffman(back.data(), 1, out.data(), 513), -1) << "capacity one short";
}

TEST(HuffmanStatic, CountsAreBigEndianAndScaled)
{
    Bytes in(70000, 'x');
    in.insert(in.end(), 300, 'y');
    Bytes out;
    ASSERT_GT(StaticEncode(out, in), 512);
    // 70000 ≥ 65536: every count is divided by 70000 div 65536 + 1 = 2.
    EXPECT_EQ(out[2 * 'x'], 35000 >> 8);
    EXPECT_EQ(out[2 * 'x' + 1], 35000 & 0xFF);
    EXPECT_EQ(out[2 * 'y'], 0);
    EXPECT_EQ(out[2 * 'y' + 1], 150);
    Bytes back(in.size());
    EXPECT_EQ(deHuffman(back.data(), static_cast<int32_t>(back.size()), out.data(), static_cast<int32_t>(out.size())),
              static_cast<int32_t>(in.size()));
    EXPECT_EQ(back, in);
}

TEST(HuffmanStatic, RoundTrips)
{
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"one symbol", Bytes(1000, 0x5A)},
        {"one byte", Bytes{0}},
        {"all 256 symbols", all},
        {"65534 near-uniform bytes", kavrel_samples::NearUniform(65534)},
        {"64 KiB near-uniform", kavrel_samples::NearUniform(65536)},
        // Counts whose sum passes 65535 even after scaling: the coder flattens them further
        // rather than write a block whose tree falls apart.
        {"1 MiB catalogue-like", kavrel_samples::CatalogueLike(1 << 20)},
    };
    for (const auto& [name, in] : cases) {
        SCOPED_TRACE(name);
        Bytes block;
        const int32_t n = StaticEncode(block, in);
        ASSERT_GT(n, 512);
        const auto size = static_cast<int32_t>(in.size());
        Bytes back(in.size());
        ASSERT_EQ(deHuffman(back.data(), size, block.data(), n), size);
        EXPECT_EQ(back, in);

        Bytes arrayOut(block.size());
        EXPECT_EQ(EncodeHuffman(arrayOut.data(), n, n, in.data(), size, size), n);
        EXPECT_EQ(arrayOut, block);
        Bytes arrayBack(in.size());
        EXPECT_EQ(DecodeHuffman(arrayBack.data(), size, size, block.data(), n, n), size);
        EXPECT_EQ(arrayBack, in);
    }
}

TEST(HuffmanStatic, LimitsOfTheBuffers)
{
    const Bytes in = kavrel_samples::CatalogueLike(3000);
    Bytes block;
    const int32_t n = StaticEncode(block, in);
    ASSERT_GT(n, 512);
    Bytes out(static_cast<size_t>(n), 0xCC);
    EXPECT_EQ(enHuffman(out.data(), n, in.data(), 3000), n);
    out.assign(static_cast<size_t>(n), 0xCC);
    EXPECT_EQ(enHuffman(out.data(), n - 1, in.data(), 3000), -1);
    EXPECT_EQ(out.back(), 0xCC) << "nothing stored beyond the capacity";
    EXPECT_EQ(enHuffman(out.data(), 512, in.data(), 3000), -1);
    EXPECT_EQ(enHuffman(out.data(), n, in.data(), 0), -1);

    Bytes back(3000);
    EXPECT_EQ(deHuffman(back.data(), 3000, block.data(), 512), -1);
    EXPECT_EQ(deHuffman(back.data(), 2999, block.data(), n), -1);
    EXPECT_EQ(deHuffman(back.data(), 3000, block.data(), n - 1), -1) << "input cut short";
}

TEST(HuffmanStatic, ForeignHeaderNeverOverrunsTheOutput)
{
    const Bytes in = kavrel_samples::CatalogueLike(4000, 1);
    const Bytes other = kavrel_samples::CatalogueLike(4000, 2);
    Bytes block, otherBlock;
    ASSERT_GT(StaticEncode(block, in), 512);
    ASSERT_GT(StaticEncode(otherBlock, other), 512);
    // The other data's header over this data's codes.
    std::copy(otherBlock.begin(), otherBlock.begin() + 512, block.begin());
    for (const int32_t capacity : {0, 100, 4000}) {
        Bytes out(static_cast<size_t>(capacity) + 16, 0xCC);
        const int32_t r = deHuffman(out.data(), capacity, block.data(), static_cast<int32_t>(block.size()));
        EXPECT_LE(r, capacity);
        for (size_t i = static_cast<size_t>(capacity); i < out.size(); ++i) ASSERT_EQ(out[i], 0xCC);
    }
    // A header whose counts cannot form one tree (three values near 65535 each) is refused.
    Bytes broken(600, 0);
    for (int v = 1; v <= 3; ++v) {
        broken[2 * v] = 0xFF;
        broken[2 * v + 1] = 0xF0;
    }
    Bytes out(100);
    EXPECT_EQ(deHuffman(out.data(), 100, broken.data(), 600), -1);
}

TEST(HuffmanStatic, ArrayArgumentsAreChecked)
{
    const Bytes in = {'a', 'b', 'a'};
    Bytes out(600), back(3);
    // Encoding looks at the output array first, decoding at the input array first.
    EXPECT_EQ(EncodeHuffman(nullptr, 600, 600, in.data(), -1, 3), -2);
    EXPECT_EQ(EncodeHuffman(out.data(), -1, 600, nullptr, 3, 3), -1);
    EXPECT_EQ(EncodeHuffman(out.data(), 600, 600, nullptr, 3, 3), -2);
    EXPECT_EQ(DecodeHuffman(nullptr, -1, 3, out.data(), -1, 600), -1);
    EXPECT_EQ(DecodeHuffman(nullptr, 3, 3, out.data(), 600, 600), -2);
    EXPECT_EQ(DecodeHuffman(back.data(), 3, 3, nullptr, 600, 600), -2);

    // The length may not reach beyond the input array; a capacity beyond the output array
    // is cut to the array.
    EXPECT_EQ(EncodeHuffman(out.data(), 600, 600, in.data(), 2, 3), -1);
    Bytes small(512);
    EXPECT_EQ(EncodeHuffman(small.data(), 512, 100000, in.data(), 3, 3), -1);
    const int32_t n = EncodeHuffman(out.data(), 600, 100000, in.data(), 3, 3);
    ASSERT_EQ(n, 513);
    Bytes two(2);
    EXPECT_EQ(DecodeHuffman(two.data(), 2, 100000, out.data(), n, n), -1);
    EXPECT_EQ(DecodeHuffman(back.data(), 3, 100000, out.data(), n, n), 3);
    EXPECT_EQ(back, in);
    EXPECT_EQ(DecodeHuffman(back.data(), 3, 3, out.data(), n - 1, n), -1);
}
