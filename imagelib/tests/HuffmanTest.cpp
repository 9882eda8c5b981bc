// The canonical Huffman coder: its block layout, its limits and its decoder against a plain
// bit-by-bit walk of the code tree.
#include "Huffman.h"
#include "HuffmanSampleData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <numeric>
#include <string>
#include <vector>

using namespace kavrel;
using Bytes = std::vector<uint8_t>;

namespace {

// Encodes byte vectors and judges the blocks in three ways: against bits spelled out with BitText
// and PutLengths, by decoding them with the library, and by WalkDecode, a second reader of the
// same format. A block is a table of 256 code lengths followed by the code bits. It does not hold
// the length of the data, so a decode is told how many bytes to produce. Tests of refusals build
// damaged blocks by hand or flip bits in real ones.
Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Bits written as text ("0110 1..."; spaces ignored), packed most significant bit first.
class BitText {
public:
    BitText& operator<<(const std::string& bits)
    {
        for (char c : bits)
            if (c == '0' || c == '1') bits_.push_back(c == '1');
        return *this;
    }
    BitText& Zeros(size_t n)
    {
        bits_.insert(bits_.end(), n, false);
        return *this;
    }
    // Writes the low n bits of value, highest first. An n wider than the value gives leading
    // zeros, which PutLengths relies on: Put(2, 3) writes 010.
    void Put(uint32_t value, unsigned n)
    {
        for (unsigned i = n; i-- > 0;) bits_.push_back((value >> i) & 1);
    }
    Bytes Pack() const
    {
        // Rounds up to whole bytes and leaves the unused low bits of the last one zero, as the
        // expected blocks need.
        Bytes out((bits_.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits_.size(); ++i)
            if (bits_[i]) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        return out;
    }
    size_t Size() const { return bits_.size(); }

private:
    std::vector<bool> bits_;
};

// The length table of a block, as the format lays it out.
void PutLengths(BitText& b, const std::array<int, 256>& len)
{
    // Starting from length 0 makes absent values at the front cost a single 0 bit each.
    int prev = 0;
    for (int v = 0; v < 256; ++v) {
        if (len[v] == prev) {
            b << "0";
            continue;
        }
        // Not zero here, since equal lengths were handled above; the code written below has no
        // form for zero.
        const unsigned x = static_cast<unsigned>(prev ^ len[v]);
        unsigned width = 0;
        while ((x >> width) != 0) ++width;
        b << "1";
        // Writes width - 1 zeros and then x itself, so that a reader learns the width from the
        // zeros. From length 1 to 3, x is 2 with width 2, and the bits after the flag are 010.
        b.Put(x, 2 * width - 1);
        prev = len[v];
    }
}

int64_t Encode(Bytes& out, const Bytes& in, int64_t capacity = -1)
{
    // A negative capacity asks for a roomy default. The fixed 64 matters for tiny inputs, as even
    // an empty one needs 33 bytes for its length table.
    if (capacity < 0) capacity = static_cast<int64_t>(in.size()) + static_cast<int64_t>(in.size()) / 2 + 64;
    out.assign(static_cast<size_t>(capacity), 0xCC);
    const int32_t n = EncodeHuffmanBuf(out.data(), static_cast<int32_t>(capacity), in.data(), static_cast<int32_t>(in.size()));
    // On failure out keeps its full capacity and whatever was stored in it; only a success trims
    // it to the block.
    if (n >= 0) out.resize(static_cast<size_t>(n));
    return n;
}

// The decoder as the block format describes it: a tree built code by code and walked bit
// by bit, failing on any branch that leads nowhere.
int64_t WalkDecode(Bytes& out, int64_t length, const Bytes& in)
{
    size_t bit = 0;
    const size_t total = in.size() * 8;
    // Returns false once the input is used up, which the callers turn into -1; b is then left
    // unchanged.
    auto get = [&](int& b) {
        if (bit >= total) return false;
        b = (in[bit >> 3] >> (7 - (bit & 7))) & 1;
        ++bit;
        return true;
    };
    std::array<int, 256> len{};
    int prev = 0, b;
    for (int v = 0; v < 256; ++v) {
        if (!get(b)) return -1;
        if (b == 1) {
            int zeros = 0;
            for (;;) {
                if (!get(b)) return -1;
                if (b == 1) break;
                // Keeps x within 25 bits so that the shifts cannot overflow. Lengths are held to
                // their limit further down: five or more zeros give x of at least 32, and XOR with
                // a length up to 16 leaves it above 16.
                if (++zeros > 24) return -1;
            }
            unsigned x = 1;
            for (int i = 0; i < zeros; ++i) {
                if (!get(b)) return -1;
                x = (x << 1) | static_cast<unsigned>(b);
            }
            prev ^= static_cast<int>(x);
            if (prev > 16) return -1;
        }
        len[v] = prev;
    }
    int count[17] = {};
    for (int l : len)
        if (l) ++count[l];
    // One element more than the lengths need, because the pass for k = 16 still writes next[17].
    uint32_t next[18] = {};
    for (int k = 1; k <= 16; ++k) {
        // There are only 2^k codes of k bits, so passing that number means too many codes. For
        // abracadabra, one code of length 1 gives next[2] = 2 and next[3] = 4, so the codes of
        // length 3 begin at 100. A sum below 2^k is accepted, which lets incomplete codes through
        // to the walk.
        if (next[k] + count[k] > (1u << k)) return -1;
        next[k + 1] = (next[k] + count[k]) << 1;
    }
    struct Node {
        int child[2] = {-1, -1};
        int value = -1;
    };
    std::vector<Node> tree(1);
    for (int v = 0; v < 256; ++v) {
        if (!len[v]) continue;
        // Values of equal length take consecutive codes in rising order of value, which is why the
        // lengths alone are enough to rebuild the code.
        const uint32_t code = next[len[v]]++;
        int node = 0;
        for (int i = len[v] - 1; i >= 0; --i) {
            const int side = (code >> i) & 1;
            if (tree[node].child[side] < 0) {
                // Links are indexes and not pointers, because the vector may move its nodes when
                // it grows.
                tree[node].child[side] = static_cast<int>(tree.size());
                tree.emplace_back();
            }
            node = tree[node].child[side];
        }
        tree[node].value = v;
    }
    out.assign(static_cast<size_t>(length), 0);
    for (int64_t i = 0; i < length; ++i) {
        int node = 0;
        // The root never holds a value, so a symbol takes at least one bit, even if the data has
        // only one distinct value.
        while (tree[node].value < 0) {
            if (!get(b)) return -1;
            node = tree[node].child[b];
            // This branch belongs to no code, which can happen only when the code is incomplete.
            if (node < 0) return -1;
        }
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(tree[node].value);
    }
    // Up to seven bits may be left over as padding, and their content does not matter. A whole
    // unused byte means that length does not fit the block.
    return total - bit < 8 ? length : -1;
}

// Has the parameters and results of WalkDecode, so the two can be compared call for call. After a
// failure out still has the full length, and its content means nothing.
int64_t TableDecode(Bytes& out, int64_t length, const Bytes& in)
{
    out.assign(static_cast<size_t>(length), 0);
    return DecodeHuffmanBuf(out.data(), static_cast<int32_t>(length), in.data(), static_cast<int32_t>(in.size()));
}

// Code lengths the encoder gave the values, read back from a block.
std::array<int, 256> LengthsOf(const Bytes& block)
{
    std::array<int, 256> len{};
    size_t bit = 0;
    auto get = [&] {
        // The checked access throws if the block ends early. No other limits are tested, so this
        // reader is meant for blocks the encoder has just made.
        const int b = (block.at(bit >> 3) >> (7 - (bit & 7))) & 1;
        ++bit;
        return b;
    };
    int prev = 0;
    for (int v = 0; v < 256; ++v) {
        if (get()) {
            int zeros = 0;
            while (!get()) ++zeros;
            unsigned x = 1;
            for (int i = 0; i < zeros; ++i) x = (x << 1) | static_cast<unsigned>(get());
            prev ^= static_cast<int>(x);
        }
        len[v] = prev;
    }
    return len;
}

} // namespace

TEST(HuffmanBuf, EmptyInputIsOneCodeOfLengthOne)
{
    Bytes out;
    ASSERT_EQ(Encode(out, {}), 33);
    Bytes expected(33, 0);
    // Value 0 gets length 1, written 1 1, and value 1 returns to length 0, again 1 1. The other
    // 254 values add one 0 bit each: 258 bits, or 33 bytes.
    expected[0] = 0xF0;
    EXPECT_EQ(out, expected);
    // With nothing to produce, a null output is accepted.
    EXPECT_EQ(DecodeHuffmanBuf(nullptr, 0, out.data(), 33), 0);
}

TEST(HuffmanBuf, FourLettersA)
{
    Bytes out;
    ASSERT_EQ(Encode(out, FromText("AAAA")), 33);
    Bytes expected(33, 0);
    // 'A' is 65, so bit 64 is still a 0 and the four 1 bits of its entry follow: 0 1111 000 is
    // 0x78. The table ends after 258 bits, and the four letters, code 0, are zero bits like the
    // padding.
    expected[8] = 0x78;
    EXPECT_EQ(out, expected);
    Bytes back;
    EXPECT_EQ(TableDecode(back, 4, out), 4);
    EXPECT_EQ(back, FromText("AAAA"));
}

TEST(HuffmanBuf, AbracadabraLayout)
{
    Bytes out;
    ASSERT_EQ(Encode(out, FromText("abracadabra")), 37);
    std::array<int, 256> len{};
    len['a'] = 1;
    len['b'] = len['c'] = len['d'] = len['r'] = 3;
    BitText bits;
    PutLengths(bits, len);
    const std::map<char, std::string> code = {{'a', "0"}, {'b', "100"}, {'c', "101"}, {'d', "110"}, {'r', "111"}};
    for (char c : std::string("abracadabra")) bits << code.at(c);
    EXPECT_EQ(out, bits.Pack());
    // The layout spelled out once by hand: 97 values absent, a = 1, b = 3, c and d the
    // same, 13 absent, r = 3, 140 absent.
    BitText byHand;
    byHand.Zeros(97) << "1 1" << "1 010" << "0 0" << "1 011";
    byHand.Zeros(12) << "1 011" << "1 011";
    byHand.Zeros(140) << "0 100 111 0 101 0 110 0 100 111 0";
    EXPECT_EQ(out, byHand.Pack());
}

TEST(HuffmanBuf, CapacityMustHoldTheWholeBlock)
{
    for (const Bytes& in : {Bytes{}, FromText("abracadabra"), kavrel_samples::CatalogueLike(5000)}) {
        Bytes out;
        const int64_t n = Encode(out, in);
        ASSERT_GT(n, 0);
        Bytes again;
        // The exact size must be enough: the encoder may not ask for spare room beyond the block.
        EXPECT_EQ(Encode(again, in, n), n);
        EXPECT_EQ(again, out);
        // One byte short: refused, and nothing is stored beyond that capacity.
        Bytes shortBuf(static_cast<size_t>(n), 0xCC);
        EXPECT_EQ(EncodeHuffmanBuf(shortBuf.data(), static_cast<int32_t>(n - 1), in.data(), static_cast<int32_t>(in.size())),
                  -1);
        EXPECT_EQ(shortBuf.back(), 0xCC);
    }
}

TEST(HuffmanBuf, RoundTrips)
{
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"one symbol", Bytes(1000, 0x5A)},
        {"one byte", Bytes{0xFF}},
        {"all 256 symbols", all},
        {"64 KiB near-uniform", kavrel_samples::NearUniform(65536)},
        {"1 MiB catalogue-like", kavrel_samples::CatalogueLike(1 << 20)},
    };
    for (const auto& [name, in] : cases) {
        SCOPED_TRACE(name);
        Bytes block;
        const int64_t n = Encode(block, in);
        ASSERT_GT(n, 0);
        Bytes back, walked;
        ASSERT_EQ(TableDecode(back, static_cast<int64_t>(in.size()), block), static_cast<int64_t>(in.size()));
        EXPECT_EQ(back, in);
        // A round trip alone would also pass if encoder and decoder shared the same mistake about
        // the format; the walk does not use the library's decoder.
        EXPECT_EQ(WalkDecode(walked, static_cast<int64_t>(in.size()), block), static_cast<int64_t>(in.size()));
        EXPECT_EQ(walked, in);
    }
}

TEST(HuffmanBuf, LargeCountsKeepWideWeights)
{
    // Counts up to 255 are their own weights; the nodes near the root sum up to more
    // than 50000, beyond a signed 16-bit number. The code must still be an optimal one.
    Bytes in;
    std::vector<uint64_t> weights;
    for (int v = 0; v < 256; ++v) {
        // Gives counts from 156 to 255, scattered over the values so that they are not in sorted
        // order.
        const int count = 255 - (v * 37) % 100;
        weights.push_back(static_cast<uint64_t>(count));
        in.insert(in.end(), static_cast<size_t>(count), static_cast<uint8_t>(v));
    }
    uint64_t optimal = 0; // the cost of any Huffman tree: the sum of all joined weights
    // A multiset, since equal weights must all stay in the pool; erasing by iterator removes just
    // one of them.
    std::multiset<uint64_t> pool(weights.begin(), weights.end());
    while (pool.size() > 1) {
        const uint64_t a = *pool.begin();
        pool.erase(pool.begin());
        const uint64_t b = *pool.begin();
        pool.erase(pool.begin());
        optimal += a + b;
        pool.insert(a + b);
    }
    Bytes block, back;
    ASSERT_GT(Encode(block, in), 0);
    const auto len = LengthsOf(block);
    uint64_t cost = 0;
    // A leaf's weight goes into one join for each level above it, so count times length, summed
    // over the values, equals the sum of the joined weights.
    for (int v = 0; v < 256; ++v) cost += weights[static_cast<size_t>(v)] * static_cast<uint64_t>(len[v]);
    // Costs are compared and not lengths, because ties can be joined in different ways and give
    // different trees of the same cost.
    EXPECT_EQ(cost, optimal);
    ASSERT_EQ(TableDecode(back, static_cast<int64_t>(in.size()), block), static_cast<int64_t>(in.size()));
    EXPECT_EQ(back, in);
}

TEST(HuffmanBuf, DeepTreeIsLimitedToSixteenBits)
{
    // Fibonacci counts below 256 and 243 values of count 255: the plain tree is 18 levels deep.
    const int fib[] = {1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233};
    uint64_t freq[256];
    Bytes in;
    for (int v = 0; v < 256; ++v) {
        freq[v] = v < 13 ? fib[v] : 255;
        in.insert(in.end(), freq[v], static_cast<uint8_t>(v));
    }
    uint8_t lengths[256];
    CanonicalCodeLengths(freq, lengths);
    double kraft = 0;
    int deepest = 0;
    for (int v = 0; v < 256; ++v) {
        // All 256 values occur, so none may be left without a code.
        ASSERT_GE(lengths[v], 1);
        deepest = std::max<int>(deepest, lengths[v]);
        kraft += 1.0 / double(1u << lengths[v]);
    }
    EXPECT_LE(deepest, 16);
    // The terms are powers of two no smaller than 2^-16, so the sum is exact. Above 1 the codes
    // would collide; below 1 some bit patterns would go unused.
    EXPECT_DOUBLE_EQ(kraft, 1.0) << "still a complete code";

    Bytes block, back;
    ASSERT_GT(Encode(block, in), 0);
    ASSERT_EQ(TableDecode(back, static_cast<int64_t>(in.size()), block), static_cast<int64_t>(in.size()));
    EXPECT_EQ(back, in);
}

TEST(HuffmanBuf, ShorterOrLongerUncompressedLength)
{
    // abracadabra: 292 bits in 37 bytes, the last four bits padding.
    Bytes block, back;
    ASSERT_EQ(Encode(block, FromText("abracadabra")), 37);
    // The bits left after the last code decide the next four results: 11 letters leave 4, 10 leave
    // 5, 9 leave 8 and 8 leave 11. Fewer than eight are taken as padding.
    EXPECT_EQ(TableDecode(back, 11, block), 11);
    EXPECT_EQ(TableDecode(back, 10, block), 10) << "the one-bit code left over lies in the last byte";
    EXPECT_EQ(TableDecode(back, 9, block), -1) << "3 + 1 code bits and the padding make a whole byte";
    EXPECT_EQ(TableDecode(back, 8, block), -1);
    // The four zero bits of padding read as four more a's (code 0); then the input is gone.
    EXPECT_EQ(TableDecode(back, 15, block), 15);
    EXPECT_EQ(back, FromText("abracadabraaaaa"));
    EXPECT_EQ(TableDecode(back, 16, block), -1) << "runs out of input";
    EXPECT_EQ(TableDecode(back, 1000, block), -1);
}

TEST(HuffmanBuf, MalformedBlocksAreRefused)
{
    auto decode = [](const BitText& bits, int64_t length) {
        Bytes back;
        return TableDecode(back, length, bits.Pack());
    };
    {
        BitText b; // gamma with five leading zeros: no length needs it
        b << "1 00000 100001";
        // More than the 255 zero bits that the remaining values need, so the table is not cut
        // short.
        b.Zeros(300);
        EXPECT_EQ(decode(b, 0), -1);
    }
    {
        BitText b; // length 17
        // x is 17, and from length 0 this gives 17, one above the limit. Length 16 needs four
        // leading zeros too, so counting the zeros cannot tell the two apart.
        b << "1 0000 10001";
        b.Zeros(300);
        EXPECT_EQ(decode(b, 0), -1);
    }
    {
        BitText b; // three codes of length 1: over-subscribed
        std::array<int, 256> len{};
        len[1] = len[2] = len[3] = 1;
        PutLengths(b, len);
        b.Zeros(8);
        EXPECT_EQ(decode(b, 1), -1);
    }
    {
        BitText b; // cut off inside the length table
        // Packs into 13 bytes, or 104 bits, where the table needs at least 256.
        b.Zeros(100);
        EXPECT_EQ(decode(b, 0), -1);
    }
    {
        // Incomplete code: values 1 (code 0) and 2 (code 10); "11" leads nowhere.
        std::array<int, 256> len{};
        len[1] = 1;
        len[2] = 2;
        BitText ok;
        PutLengths(ok, len);
        ok << "0 10 0 10";
        Bytes back;
        // An incomplete code is not refused for itself: as long as the data uses only the codes
        // that exist, it decodes.
        ASSERT_EQ(TableDecode(back, 4, ok.Pack()), 4);
        EXPECT_EQ(back, (Bytes{1, 2, 1, 2}));
        BitText bad;
        PutLengths(bad, len);
        // The first symbol is valid; the decoder must give up at the second, in the middle of the
        // output.
        bad << "0 11 0";
        EXPECT_EQ(decode(bad, 3), -1);
    }
    // Even for no output the length table must be there, so an empty input fails.
    EXPECT_EQ(DecodeHuffmanBuf(nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(EncodeHuffmanBuf(nullptr, 100, nullptr, 0), -1);
    Bytes out(64);
    EXPECT_EQ(EncodeHuffmanBuf(out.data(), 64, nullptr, 5), -1);
    EXPECT_EQ(EncodeHuffmanBuf(out.data(), 64, out.data(), -1), -1);
}

TEST(HuffmanBuf, TableDecoderMatchesTreeWalk)
{
    // The fixed seed makes every run take the same rounds, so a round number in a failure message
    // can be reproduced.
    kavrel_samples::Lcg rnd(12345);
    int successes = 0;
    for (int round = 0; round < 400; ++round) {
        Bytes block;
        int64_t length;
        if (round % 2 == 0) {
            // A real block over skewed data, some of them with flipped bits.
            Bytes in(1 + rnd.Next() % 3000);
            const unsigned spread = 1 + rnd.Next() % 255;
            // The product of two draws favours small values, which gives codes of uneven length. A
            // spread of 1 makes all bytes 0, the case of a single symbol.
            for (auto& b : in) b = static_cast<uint8_t>((rnd.Next() % spread) * (rnd.Next() % spread) % 256);
            ASSERT_GT(Encode(block, in), 0);
            length = static_cast<int64_t>(in.size());
            if (round % 4 == 0)
                for (int f = 0; f < 3; ++f) block[rnd.Next() % block.size()] ^= static_cast<uint8_t>(1 << (rnd.Next() % 8));
        } else {
            // Random lengths up to 16 bits, complete or not, over random payload bits.
            std::array<int, 256> len{};
            const int used = 1 + static_cast<int>(rnd.Next() % 256);
            double kraft = 0;
            for (int i = 0; i < used; ++i) {
                const int v = static_cast<int>(rnd.Next() % 256);
                // A value drawn twice keeps its first length, so fewer than used values may get a
                // code.
                if (len[v]) continue;
                len[v] = 1 + static_cast<int>(rnd.Next() % 16);
                kraft += 1.0 / double(1u << len[v]);
            }
            // Lengthens codes one bit at a time, in turn, until they fit. Three codes of length 1
            // sum to 1.5; two of them raised to 2 bring it to 1. The loop ends, as 256 codes of 16
            // bits sum to far less than 1.
            for (int v = 0; kraft > 1.0; v = (v + 1) % 256)
                if (len[v] && len[v] < 16) {
                    // Going one bit longer halves the term, so the amount taken off is the new
                    // term; it must be computed before the length is raised.
                    kraft -= 1.0 / double(1u << (len[v] + 1));
                    ++len[v];
                }
            BitText b;
            PutLengths(b, len);
            const size_t payload = rnd.Next() % 4000;
            for (size_t i = 0; i < payload; ++i) b.Put(rnd.Next() & 1, 1);
            block = b.Pack();
            length = rnd.Next() % 600;
        }
        // Half the length leaves input unused and one more may run out of it, so the decoders must
        // also agree on when to refuse.
        for (const int64_t n : {length, length / 2, length + 1}) {
            Bytes fromTable, fromWalk;
            const int64_t r1 = TableDecode(fromTable, n, block);
            const int64_t r2 = WalkDecode(fromWalk, n, block);
            ASSERT_EQ(r1, r2) << "round " << round << " length " << n;
            if (r1 >= 0) {
                ++successes;
                ASSERT_EQ(fromTable, fromWalk) << "round " << round;
            }
        }
    }
    // Two decoders that refused everything would agree as well; this makes sure that enough blocks
    // were really decoded.
    EXPECT_GT(successes, 50);
}

TEST(HuffmanBuf, TableDecoderMatchesTreeWalkOnLongInputs)
{
    // Long outputs take the larger lookup table; Fibonacci counts give codes of up to 16 bits.
    const int fib[] = {1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233};
    kavrel_samples::Lcg rnd(777);
    for (int round = 0; round < 6; ++round) {
        Bytes in;
        // Doubling the counts keeps their proportions, and with them the deep tree, while the
        // input grows to 125148 bytes.
        for (int v = 0; v < 256; ++v) in.insert(in.end(), 2 * static_cast<size_t>(v < 13 ? fib[v] : 255), static_cast<uint8_t>(v));
        // Shuffles the sorted bytes, so that the rare values with long codes turn up between the
        // short ones.
        for (size_t i = in.size() - 1; i > 0; --i) std::swap(in[i], in[rnd.Next() % (i + 1)]);
        Bytes block;
        ASSERT_GT(Encode(block, in), 0);
        const auto len = LengthsOf(block);
        EXPECT_GT(*std::max_element(len.begin(), len.end()), 12) << "some codes are longer than the table";
        // Flips bits only in odd rounds and from the middle of the block on. The length table
        // takes at most 320 bytes at the front, so the damage falls on the code bits.
        if (round % 2)
            for (int f = 0; f < 2; ++f) block[block.size() / 2 + rnd.Next() % 100] ^= static_cast<uint8_t>(1 << (rnd.Next() % 8));
        for (const int64_t n : {static_cast<int64_t>(in.size()), static_cast<int64_t>(in.size()) - 1}) {
            Bytes fromTable, fromWalk;
            const int64_t r1 = TableDecode(fromTable, n, block);
            ASSERT_EQ(r1, WalkDecode(fromWalk, n, block)) << "round " << round;
            if (r1 >= 0) {
                ASSERT_EQ(fromTable, fromWalk);
            }
            // A damaged block may still decode to other bytes, and one byte less is not the whole
            // input, so only intact rounds at full length are compared with it.
            if (round % 2 == 0 && n == static_cast<int64_t>(in.size())) {
                EXPECT_EQ(fromTable, in);
            }
        }
    }
}
