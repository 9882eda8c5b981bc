#include "Huffman.h"

#include "CodecFile.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace kavrel {
namespace {

constexpr int kMaxCodeLength = 16;
constexpr int64_t kInt32Max = INT32_MAX;

// ---------------------------------------------------------------------------------------
// Bits, most significant first.

inline void Store32BE(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline uint64_t Load64BE(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// Packs codes into a buffer whose exact size the caller computed beforehand: only whole
// 32-bit groups are stored while coding, the rest by Finish().
class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : out_(out) {}

    // `code` has no bits above `len`; len <= 32.
    void Put(uint32_t code, unsigned len)
    {
        acc_ = (acc_ << len) | code;
        n_ += len;
        if (n_ >= 32) {
            n_ -= 32;
            Store32BE(out_, static_cast<uint32_t>(acc_ >> n_));
            out_ += 4;
        }
    }
    void Put64(uint64_t code, unsigned len)
    {
        if (len > 32) {
            Put(static_cast<uint32_t>(code >> 32), len - 32);
            Put(static_cast<uint32_t>(code), 32);
        } else {
            Put(static_cast<uint32_t>(code), len);
        }
    }
    // Pads the last byte with zero bits; returns the end of the written bytes.
    uint8_t* Finish()
    {
        if (n_ > 0) {
            uint64_t top = acc_ << (64 - n_);
            for (unsigned i = 0; i < n_; i += 8) {
                *out_++ = static_cast<uint8_t>(top >> 56);
                top <<= 8;
            }
            n_ = 0;
        }
        return out_;
    }

    uint64_t acc_ = 0;
    unsigned n_ = 0; // pending bits in the low end of acc_, always below 32 between calls
    uint8_t* out_;
};

// Reads bits from a buffer of `size` bytes. Past the end it supplies zero bits and keeps
// counting, so a caller learns that it ran out by comparing Consumed() with the size.
struct BitReader {
    const uint8_t* p;
    uint64_t size;
    uint64_t pos = 0;  // next byte to load
    uint64_t buf = 0;  // valid bits at the top
    unsigned bits = 0; // number of valid bits

    BitReader(const uint8_t* data, uint64_t n) : p(data), size(n) {}

    void Refill()
    {
        while (bits <= 56) {
            const uint64_t b = pos < size ? p[pos] : 0;
            buf |= b << (56 - bits);
            ++pos;
            bits += 8;
        }
    }
    // Loads whole bytes at once; needs 8 readable bytes at pos. Leaves 56 to 63 valid bits.
    void RefillFast()
    {
        buf |= Load64BE(p + pos) >> bits;
        pos += (63 - bits) >> 3;
        bits |= 56;
    }
    uint32_t Peek(unsigned n) const { return static_cast<uint32_t>(buf >> (64 - n)); }
    void Skip(unsigned n)
    {
        buf <<= n;
        bits -= n;
    }
    uint64_t Consumed() const { return pos * 8 - bits; }
    bool Overrun() const { return Consumed() > size * 8; }
};

// ---------------------------------------------------------------------------------------
// Canonical coder: code lengths and codes.

// Elias gamma code of x (1..31) as one number of 2 × width − 1 bits.
inline unsigned GammaBits(unsigned x) { return 2 * std::bit_width(x) - 1; }

uint64_t LengthTableBits(const uint8_t len[256])
{
    uint64_t bits = 0;
    unsigned prev = 0;
    for (int v = 0; v < 256; ++v) {
        if (len[v] == prev) {
            bits += 1;
        } else {
            bits += 1 + GammaBits(prev ^ len[v]);
            prev = len[v];
        }
    }
    return bits;
}

void PutLengthTable(BitWriter& w, const uint8_t len[256])
{
    unsigned prev = 0;
    for (int v = 0; v < 256; ++v) {
        if (len[v] == prev) {
            w.Put(0, 1);
        } else {
            const unsigned x = prev ^ len[v];
            const unsigned n = GammaBits(x);
            w.Put((1u << n) | x, n + 1); // the leading 1, then gamma(x) with its zero prefix
            prev = len[v];
        }
    }
}

// Tree over the leaves with non-zero weight: repeatedly join the two parentless nodes of
// smallest weight (lowest number on equal weights), new nodes numbered from 256. Writes the
// depth of every leaf (1 for a lone value) and returns the largest.
int TreeDepths(const uint32_t weight[256], uint8_t depthOut[256])
{
    uint64_t w[512] = {};
    int parent[512];
    std::fill(std::begin(parent), std::end(parent), -1);
    // (weight, number) keys: the heap order is exactly "smallest weight, then lowest number".
    uint64_t heap[512];
    int heapSize = 0;
    auto push = [&](uint64_t key) {
        heap[heapSize++] = key;
        std::push_heap(heap, heap + heapSize, std::greater<uint64_t>());
    };
    auto pop = [&]() {
        std::pop_heap(heap, heap + heapSize, std::greater<uint64_t>());
        return static_cast<int>(heap[--heapSize] & 0xFFFF);
    };
    for (int v = 0; v < 256; ++v) {
        w[v] = weight[v];
        if (weight[v]) push((uint64_t{weight[v]} << 16) | static_cast<unsigned>(v));
    }
    std::fill(depthOut, depthOut + 256, 0);
    if (heapSize == 0) return 0;
    int next = 256, root;
    for (;;) {
        const int a = pop();
        if (heapSize == 0) {
            if (a < 256) { // a single value: it hangs below a node of its own
                parent[a] = next;
                root = next;
            } else {
                root = a;
            }
            break;
        }
        const int b = pop();
        const int n = next++;
        w[n] = w[a] + w[b];
        parent[a] = parent[b] = n;
        push((w[n] << 16) | static_cast<unsigned>(n));
    }
    // Parents always carry higher numbers than their children.
    int depth[512] = {};
    int deepest = 0;
    for (int n = root - 1; n >= 0; --n) {
        if (parent[n] < 0) continue;
        depth[n] = depth[parent[n]] + 1;
        if (n < 256) {
            depthOut[n] = static_cast<uint8_t>(std::min(depth[n], 255));
            deepest = std::max(deepest, depth[n]);
        }
    }
    return deepest;
}

// Canonical codes for the lengths; false when the lengths ask for more codes than their
// bit counts allow (an over-subscribed table). An incomplete table is accepted.
bool AssignCodes(const uint8_t len[256], uint16_t code[256], uint32_t count[kMaxCodeLength + 1],
                 uint32_t first[kMaxCodeLength + 1])
{
    std::fill(count, count + kMaxCodeLength + 1, 0u);
    for (int v = 0; v < 256; ++v) {
        if (len[v] > kMaxCodeLength) return false;
        if (len[v]) ++count[len[v]];
    }
    uint32_t next[kMaxCodeLength + 2] = {};
    first[0] = 0;
    for (int k = 1; k <= kMaxCodeLength; ++k) {
        first[k] = next[k];
        if (next[k] + count[k] > (1u << k)) return false;
        next[k + 1] = (next[k] + count[k]) << 1;
    }
    for (int v = 0; v < 256; ++v)
        code[v] = len[v] ? static_cast<uint16_t>(next[len[v]]++) : 0;
    return true;
}

void Histogram(const uint8_t* src, int64_t length, uint64_t freq[256])
{
    uint64_t t[4][256] = {};
    int64_t i = 0;
    for (; i + 4 <= length; i += 4) {
        ++t[0][src[i]];
        ++t[1][src[i + 1]];
        ++t[2][src[i + 2]];
        ++t[3][src[i + 3]];
    }
    for (; i < length; ++i) ++t[0][src[i]];
    for (int v = 0; v < 256; ++v) freq[v] = t[0][v] + t[1][v] + t[2][v] + t[3][v];
}

struct CanonicalPlan {
    uint64_t freq[256];
    uint8_t len[256];
    uint16_t code[256];
    int64_t bytes;
};

void MakePlan(const uint8_t* src, int64_t length, CanonicalPlan& plan)
{
    Histogram(src, length, plan.freq);
    CanonicalCodeLengths(plan.freq, plan.len);
    uint32_t count[kMaxCodeLength + 1], first[kMaxCodeLength + 1];
    AssignCodes(plan.len, plan.code, count, first); // lengths from the tree are never over-subscribed
    uint64_t bits = LengthTableBits(plan.len);
    for (int v = 0; v < 256; ++v) bits += plan.freq[v] * plan.len[v];
    plan.bytes = static_cast<int64_t>((bits + 7) / 8);
}

void EmitPlan(const CanonicalPlan& plan, const uint8_t* src, int64_t length, uint8_t* dst)
{
    BitWriter w(dst);
    PutLengthTable(w, plan.len);
    uint32_t code[256];
    unsigned len[256];
    for (int v = 0; v < 256; ++v) {
        code[v] = plan.code[v];
        len[v] = plan.len[v];
    }
    // Two codes (at most 32 bits) between stores keep the accumulator below 64 bits.
    uint64_t acc = w.acc_;
    unsigned n = w.n_;
    uint8_t* out = w.out_;
    int64_t i = 0;
    for (; i + 2 <= length; i += 2) {
        const unsigned a = src[i], b = src[i + 1];
        acc = (acc << len[a]) | code[a];
        acc = (acc << len[b]) | code[b];
        n += len[a] + len[b];
        if (n >= 32) {
            n -= 32;
            Store32BE(out, static_cast<uint32_t>(acc >> n));
            out += 4;
        }
    }
    w.acc_ = acc;
    w.n_ = n;
    w.out_ = out;
    for (; i < length; ++i) w.Put(code[src[i]], len[src[i]]);
    w.Finish();
}

// ---------------------------------------------------------------------------------------
// Canonical decoder: a lookup table on the next few bits that yields one or two values at
// a time, and a search by length for codes longer than the table. Long inputs get a larger
// table (more pairs of values per lookup); short ones, such as thumbnails, a smaller one
// that is quicker to fill.

constexpr unsigned kMaxTableBits = 12;
constexpr unsigned kSmallTableBits = 10;
constexpr int64_t kLargeTableFrom = 64 * 1024;

// Entry: bits to skip for all its values (bits 0-5, first so that the shift needs no
// masking), number of values (6-7; 0 for a longer code or no code at all), value 1 (8-15),
// value 2 (16-23), length of value 1 (24-28).
inline uint32_t Entry(unsigned v1, unsigned v2, unsigned len1, unsigned lenAll, unsigned n)
{
    return lenAll | (n << 6) | (v1 << 8) | (v2 << 16) | (len1 << 24);
}
inline unsigned EntryCount(uint32_t e) { return (e >> 6) & 3; }
inline unsigned EntryBits(uint32_t e) { return e & 63; }
inline unsigned EntryValue1(uint32_t e) { return (e >> 8) & 0xFF; }
inline unsigned EntryLength1(uint32_t e) { return e >> 24; }

struct DecodeTables {
    unsigned tableBits;
    uint32_t fast[1u << kMaxTableBits];
    uint32_t count[kMaxCodeLength + 1];
    uint32_t first[kMaxCodeLength + 1];
    uint32_t offset[kMaxCodeLength + 1];
    uint8_t sorted[256];

    bool Build(const uint8_t len[256], unsigned bits)
    {
        tableBits = bits;
        const uint32_t size = 1u << bits;
        uint16_t code[256];
        if (!AssignCodes(len, code, count, first)) return false;
        uint32_t at = 0;
        for (int k = 1; k <= kMaxCodeLength; ++k) {
            offset[k] = at;
            at += count[k];
        }
        uint32_t fill[kMaxCodeLength + 1];
        std::copy(offset, offset + kMaxCodeLength + 1, fill);
        for (int v = 0; v < 256; ++v)
            if (len[v]) sorted[fill[len[v]]++] = static_cast<uint8_t>(v);

        std::fill(fast, fast + size, 0u);
        for (int v = 0; v < 256; ++v) {
            const unsigned l = len[v];
            if (l == 0 || l > bits) continue;
            const uint32_t start = uint32_t{code[v]} << (bits - l), n = 1u << (bits - l);
            for (uint32_t i = 0; i < n; ++i) fast[start + i] = Entry(v, 0, l, l, 1);
        }
        // Pairs in place: an entry that already became a pair keeps its first value and
        // that value's length, which is all the second lookup needs.
        for (uint32_t i = 0; i < size; ++i) {
            const uint32_t e = fast[i];
            if (!e) continue;
            const unsigned l1 = EntryLength1(e);
            if (l1 >= bits) continue;
            // The bits after the first code, as far as the index knows them.
            const uint32_t e2 = fast[(i << l1) & (size - 1)];
            const unsigned l2 = EntryLength1(e2);
            if (e2 && l2 <= bits - l1) fast[i] = Entry(EntryValue1(e), EntryValue1(e2), l1, l1 + l2, 2);
        }
        return true;
    }

    // The value whose code starts the 16 bits `top`; false when no code does.
    bool Slow(uint32_t top, unsigned* value, unsigned* length) const
    {
        for (unsigned k = 1; k <= kMaxCodeLength; ++k) {
            const uint32_t c = top >> (kMaxCodeLength - k);
            if (c - first[k] < count[k]) {
                *value = sorted[offset[k] + c - first[k]];
                *length = k;
                return true;
            }
        }
        return false;
    }
};

// Reads the code-length table; false when it is cut off or malformed.
bool ReadLengthTable(BitReader& r, uint8_t len[256])
{
    unsigned prev = 0;
    for (int v = 0; v < 256; ++v) {
        r.Refill();
        if (r.Peek(1) == 0) {
            r.Skip(1);
            len[v] = static_cast<uint8_t>(prev);
            continue;
        }
        r.Skip(1);
        // Lengths are 0..16, so prev XOR length has at most 5 bits: at most 4 leading zeros.
        unsigned zeros = 0;
        while (r.Peek(1) == 0) {
            if (++zeros > 4) return false;
            r.Skip(1);
        }
        const unsigned x = r.Peek(zeros + 1);
        r.Skip(zeros + 1);
        const unsigned l = prev ^ x;
        if (l > kMaxCodeLength) return false;
        len[v] = static_cast<uint8_t>(l);
        prev = l;
    }
    return !r.Overrun();
}

// ---------------------------------------------------------------------------------------
// Static coder.

constexpr int kStaticNodes = 514;
constexpr int kSentinel = 513;
constexpr int kEndSymbol = 256;
constexpr int32_t kStaticLimit = 65536;

struct StaticTree {
    int32_t count[kStaticNodes];
    int16_t parent[kStaticNodes];
    int16_t child[kStaticNodes][2];
    int root;

    // Joins the two parentless nodes of smallest count below 65536 (higher numbers win on
    // equal counts) until fewer than two are left. True when every used leaf, the end
    // symbol included, ended up under one root.
    bool Build(const uint32_t counts[256])
    {
        std::fill(std::begin(count), std::end(count), 0);
        std::fill(std::begin(parent), std::end(parent), int16_t{-1});
        for (auto& c : child) c[0] = c[1] = -1;
        for (int v = 0; v < 256; ++v) count[v] = static_cast<int32_t>(counts[v]);
        count[kEndSymbol] = 1;
        count[kSentinel] = kStaticLimit;
        int next = kEndSymbol + 1;
        for (;;) {
            int m1 = kSentinel, m2 = kSentinel;
            for (int n = 512; n >= 0; --n) {
                const int32_t c = count[n];
                if (c <= 0) continue;
                if (c < count[m1]) {
                    m2 = m1;
                    m1 = n;
                } else if (c < count[m2]) {
                    m2 = n;
                }
            }
            if (m2 == kSentinel || next > 512) break;
            const int n = next++;
            child[n][0] = static_cast<int16_t>(m1);
            child[n][1] = static_cast<int16_t>(m2);
            count[n] = count[m1] + count[m2];
            count[m1] = count[m2] = 0;
            parent[m1] = parent[m2] = static_cast<int16_t>(n);
        }
        root = Top(kEndSymbol);
        for (int v = 0; v < 256; ++v)
            if (counts[v] && Top(v) != root) return false;
        return true;
    }

    int Top(int n) const
    {
        while (parent[n] >= 0) n = parent[n];
        return n;
    }
};

void ReadStaticCounts(const uint8_t* src, uint32_t counts[256])
{
    for (int v = 0; v < 256; ++v) counts[v] = (uint32_t{src[2 * v]} << 8) | src[2 * v + 1];
}

int32_t StaticEncode(uint8_t* dst, int32_t capacity, const uint8_t* src, int32_t length)
{
    if (length < 1 || capacity <= 512 || !src || !dst) return -1;
    uint64_t raw[256];
    Histogram(src, length, raw);
    uint64_t largest = *std::max_element(raw, raw + 256);
    uint32_t counts[256];
    const uint64_t divisor = largest >= kStaticLimit ? largest / kStaticLimit + 1 : 1;
    for (int v = 0; v < 256; ++v)
        counts[v] = raw[v] ? static_cast<uint32_t>(std::max<uint64_t>(1, raw[v] / divisor)) : 0;
    auto tree = std::make_unique<StaticTree>();
    // Counts whose tree falls apart (their sum passes 65535) would give a block that no
    // decoder can read: halve them until the tree holds together.
    while (!tree->Build(counts))
        for (auto& c : counts) c = c ? std::max(1u, c / 2) : 0;

    uint64_t codes[257];
    unsigned lens[257] = {};
    for (int v = 0; v <= kEndSymbol; ++v) {
        if (v < 256 && !raw[v]) continue;
        uint64_t code = 0;
        unsigned l = 0;
        for (int n = v; tree->parent[n] >= 0; n = tree->parent[n], ++l) {
            if (l >= 64) return -1;
            if (tree->child[tree->parent[n]][1] == n) code |= uint64_t{1} << l;
        }
        codes[v] = code;
        lens[v] = l;
    }
    uint64_t bits = lens[kEndSymbol];
    for (int v = 0; v < 256; ++v) bits += raw[v] * lens[v];
    const uint64_t total = 512 + (bits + 7) / 8;
    if (total > static_cast<uint64_t>(capacity)) return -1;

    for (int v = 0; v < 256; ++v) {
        dst[2 * v] = static_cast<uint8_t>(counts[v] >> 8);
        dst[2 * v + 1] = static_cast<uint8_t>(counts[v]);
    }
    BitWriter w(dst + 512);
    for (int32_t i = 0; i < length; ++i) w.Put64(codes[src[i]], lens[src[i]]);
    w.Put64(codes[kEndSymbol], lens[kEndSymbol]);
    w.Finish();
    return static_cast<int32_t>(total);
}

int32_t StaticDecode(uint8_t* dst, int32_t capacity, const uint8_t* src, int32_t length)
{
    if (length <= 512 || !src || (!dst && capacity > 0)) return -1;
    uint32_t counts[256];
    ReadStaticCounts(src, counts);
    auto tree = std::make_unique<StaticTree>();
    if (!tree->Build(counts)) return -1;
    const int root = tree->root;
    const uint64_t endBit = uint64_t(length) * 8;
    uint64_t bit = 512 * 8;
    int32_t written = 0;
    int node = root;
    for (;;) {
        if (node == kEndSymbol) return written;
        if (node < kEndSymbol) {
            if (written >= capacity) return -1;
            dst[written++] = static_cast<uint8_t>(node);
            node = root;
            if (node < kEndSymbol) return -1; // a root that is a byte would never end
            continue;
        }
        if (bit >= endBit) return -1;
        const unsigned b = (src[bit >> 3] >> (7 - (bit & 7))) & 1;
        ++bit;
        const int next = tree->child[node][b];
        if (next < 0 || next >= node) return -1;
        node = next;
    }
}

// Array forms: the null pointer stands for an argument that is no byte array, a negative
// element count for an array of the wrong shape.
int32_t CheckArray(const void* p, int32_t count)
{
    if (!p) return -2;
    if (count < 0) return -1;
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------------------

void CanonicalCodeLengths(const uint64_t freq[256], uint8_t lengths[256])
{
    uint64_t largest = *std::max_element(freq, freq + 256);
    uint32_t weight[256];
    if (largest == 0) {
        // No byte at all: value 0 stands in, so that the block still carries one code.
        std::fill(weight, weight + 256, 0u);
        weight[0] = 1;
    } else {
        const uint64_t divisor = (largest >> 8) + 1;
        for (int v = 0; v < 256; ++v)
            weight[v] = freq[v] ? static_cast<uint32_t>(std::max<uint64_t>(1, freq[v] / divisor)) : 0;
    }
    // A crafted distribution can make the tree deeper than 16 levels; flattening the
    // weights step by step ends at equal weights, whose tree is at most 8 levels deep.
    while (TreeDepths(weight, lengths) > kMaxCodeLength)
        for (auto& w : weight) w = (w + 1) / 2;
}

int64_t CanonicalEncodedSize(const uint8_t* src, int64_t length)
{
    if (length < 0 || (!src && length > 0)) return -1;
    auto plan = std::make_unique<CanonicalPlan>();
    MakePlan(src, length, *plan);
    return plan->bytes;
}

int64_t CanonicalEncode(uint8_t* dst, int64_t capacity, const uint8_t* src, int64_t length)
{
    if (length < 0 || (!src && length > 0)) return -1;
    auto plan = std::make_unique<CanonicalPlan>();
    MakePlan(src, length, *plan);
    if (plan->bytes > capacity || !dst) return -1;
    EmitPlan(*plan, src, length, dst);
    return plan->bytes;
}

int64_t CanonicalDecode(uint8_t* dst, int64_t length, const uint8_t* src, int64_t srcLength)
{
    if (length < 0 || srcLength < 0 || (!src && srcLength > 0) || (!dst && length > 0)) return -1;
    BitReader r(src, static_cast<uint64_t>(srcLength));
    uint8_t len[256];
    if (!ReadLengthTable(r, len)) return -1;
    std::unique_ptr<DecodeTables> tables(new DecodeTables);
    if (!tables->Build(len, length >= kLargeTableFrom ? kMaxTableBits : kSmallTableBits)) return -1;
    const DecodeTables& t = *tables;
    const unsigned indexShift = 64 - t.tableBits;

    uint8_t* out = dst;
    uint8_t* const outEnd = dst + length;
    // One step takes at most 16 bits, so three steps fit in one fast refill (56 bits or more).
#define KAVREL_HUFFMAN_STEP()                                                  \
    do {                                                                       \
        const uint32_t e = t.fast[r.buf >> indexShift];                 \
        if (EntryCount(e)) {                                                   \
            out[0] = static_cast<uint8_t>(e >> 8);                             \
            out[1] = static_cast<uint8_t>(e >> 16);                            \
            out += EntryCount(e);                                              \
            r.Skip(EntryBits(e));                                              \
        } else {                                                               \
            unsigned value, bits;                                              \
            if (!t.Slow(r.Peek(kMaxCodeLength), &value, &bits)) return -1;     \
            *out++ = static_cast<uint8_t>(value);                              \
            r.Skip(bits);                                                      \
        }                                                                      \
    } while (0)
    while (r.pos + 8 <= r.size && outEnd - out >= 8) {
        r.RefillFast();
        KAVREL_HUFFMAN_STEP();
        KAVREL_HUFFMAN_STEP();
        KAVREL_HUFFMAN_STEP();
    }
#undef KAVREL_HUFFMAN_STEP
    while (out < outEnd) {
        r.Refill();
        const uint32_t e = t.fast[r.buf >> indexShift];
        unsigned value, bits;
        if (EntryCount(e)) {
            value = EntryValue1(e);
            bits = EntryLength1(e);
        } else if (!t.Slow(r.Peek(kMaxCodeLength), &value, &bits)) {
            return -1;
        }
        r.Skip(bits);
        if (r.Overrun()) return -1;
        *out++ = static_cast<uint8_t>(value);
    }
    // Every input byte must have been needed: what is left lies within the last one.
    const uint64_t consumed = r.Consumed(), total = r.size * 8;
    if (consumed > total || total - consumed >= 8) return -1;
    return length;
}

} // namespace kavrel

using namespace kavrel;

KAVREL_API int32_t EncodeHuffmanBuf(uint8_t* dst, int32_t capacity, const uint8_t* src, int32_t length)
{
    try {
        return static_cast<int32_t>(CanonicalEncode(dst, capacity, src, length));
    } catch (...) {
        return -1;
    }
}

KAVREL_API int32_t DecodeHuffmanBuf(uint8_t* dst, int32_t length, const uint8_t* src, int32_t srcLength)
{
    try {
        return static_cast<int32_t>(CanonicalDecode(dst, length, src, srcLength));
    } catch (...) {
        return -1;
    }
}

KAVREL_API int32_t enHuffman(uint8_t* dst, int32_t capacity, const uint8_t* src, int32_t length)
{
    try {
        return StaticEncode(dst, capacity, src, length);
    } catch (...) {
        return -1;
    }
}

KAVREL_API int32_t deHuffman(uint8_t* dst, int32_t capacity, const uint8_t* src, int32_t length)
{
    try {
        return StaticDecode(dst, capacity, src, length);
    } catch (...) {
        return -1;
    }
}

KAVREL_API int32_t EncodeHuffman(uint8_t* dst, int32_t dstCount, int32_t capacity, const uint8_t* src, int32_t srcCount,
                                 int32_t length)
{
    if (const int32_t bad = CheckArray(dst, dstCount)) return bad;
    if (const int32_t bad = CheckArray(src, srcCount)) return bad;
    if (length > srcCount) return -1;
    return enHuffman(dst, std::min(capacity, dstCount), src, length);
}

KAVREL_API int32_t DecodeHuffman(uint8_t* dst, int32_t dstCount, int32_t capacity, const uint8_t* src, int32_t srcCount,
                                 int32_t length)
{
    if (const int32_t bad = CheckArray(src, srcCount)) return bad;
    if (const int32_t bad = CheckArray(dst, dstCount)) return bad;
    if (length > srcCount) return -1;
    return deHuffman(dst, std::min(capacity, dstCount), src, length);
}

KAVREL_API int32_t EncodeHuffmanFile(const char* outPath, const char* inPath)
{
    return EncodeCodecFile(outPath, inPath, "HFMN",
                           [](std::vector<uint8_t>& file, const uint8_t* src, int64_t length) -> int64_t {
                               // The coded form must fit in one and a half times the input plus 32 bytes.
                               const int64_t capacity = std::min(length + length / 2 + 32, kInt32Max);
                               auto plan = std::make_unique<CanonicalPlan>();
                               MakePlan(src, length, *plan);
                               if (plan->bytes > capacity) return -1;
                               const size_t at = file.size();
                               file.resize(at + static_cast<size_t>(plan->bytes));
                               EmitPlan(*plan, src, length, file.data() + at);
                               return plan->bytes;
                           });
}

KAVREL_API int32_t DecodeHuffmanFile(const char* outPath, const char* inPath)
{
    // Every code takes at least one bit.
    return DecodeCodecFile(outPath, inPath, "HFMN", 8, CanonicalDecode);
}
