#include "Runlen.h"

#include "CodecFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// The `unit` bytes at a equal those at b (unit 1 or 3 from the encoder).
inline bool SameUnit(const uint8_t* a, const uint8_t* b, uint64_t unit)
{
    if (unit == 1) return *a == *b;
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Results are 32-bit: an encoding stays below 2^31 bytes, a decoding at most 2^31 − 1.
constexpr uint64_t kEncodeLimit = uint64_t{1} << 31;
constexpr uint64_t kDecodeLimit = INT32_MAX;

int32_t Encode(uint8_t* dst, uint64_t capacity, const uint8_t* src, uint64_t length)
{
    capacity = std::min(capacity, kEncodeLimit);
    if (capacity < 2 || !dst || (!src && length > 0)) return -1;

    uint64_t count[256] = {};
    for (uint64_t p = 0; p < length; ++p) ++count[src[p]];

    // Which unit pays better: single bytes or triplets.
    uint64_t gain1 = 0, gain3 = 0, j = 1, i = 1;
    for (uint64_t p = 0; p + 1 < length; ++p) {
        if (src[p] == src[p + 1]) {
            ++j;
        } else {
            if (j > 2) gain1 += j - 2;
            j = 1;
        }
    }
    // Triplets at the positions divisible by 3 that have a whole triplet after their own.
    for (uint64_t p = 0; p + 6 <= length; p += 3) {
        if (SameUnit(src + p, src + p + 3, 3)) {
            ++i;
        } else {
            if (i > 2) gain3 += 3 * i - 2;
            i = 1;
        }
    }
    if (j > 2) gain1 += j - 2;
    if (i > 2) gain3 += 3 * i - 2;
    const uint64_t unit = gain1 < gain3 ? 3 : 1;

    // The escape: the rarest value of 0..254, the lowest on equal counts.
    unsigned esc = 0;
    for (unsigned v = 1; v < 255; ++v)
        if (count[v] < count[esc]) esc = v;

    dst[0] = static_cast<uint8_t>(esc);
    dst[1] = static_cast<uint8_t>(unit);
    uint64_t w = 2;
    for (uint64_t p = 0; p < length;) {
        // A run never takes in the unit that ends exactly at the end of the input.
        uint64_t k = 1;
        while (k < 255 && p + (k + 1) * unit < length && SameUnit(src + p + k * unit, src + p, unit)) ++k;
        if (k >= 2 && k * unit >= 4) {
            if (w + unit + 2 >= capacity) return -1;
            dst[w] = static_cast<uint8_t>(esc);
            dst[w + 1] = static_cast<uint8_t>(k);
            std::memcpy(dst + w + 2, src + p, unit);
            w += unit + 2;
            p += k * unit;
        } else {
            if (w + 1 >= capacity) return -1;
            if (src[p] == esc) {
                if (w + 2 >= capacity) return -1;
                dst[w++] = static_cast<uint8_t>(esc);
                dst[w++] = 0;
            } else {
                dst[w++] = src[p];
            }
            ++p;
        }
    }
    return static_cast<int32_t>(w);
}

int32_t Decode(uint8_t* dst, uint64_t capacity, const uint8_t* src, uint64_t length)
{
    capacity = std::min(capacity, kDecodeLimit);
    if (length < 2 || !src || (!dst && capacity > 0)) return -1;
    const uint8_t esc = src[0];
    const uint64_t unit = src[1];
    uint64_t d = 0;
    for (uint64_t p = 2; p < length;) {
        if (d >= capacity) return -1;
        const uint8_t b = src[p];
        if (b != esc) {
            dst[d++] = b;
            ++p;
            continue;
        }
        // An escape cut off by the end of the input is a damaged block.
        if (p + 1 >= length) return -1;
        const uint64_t k = src[p + 1];
        if (k == 0) {
            dst[d++] = esc;
            p += 2;
            continue;
        }
        if (length - (p + 2) < unit) return -1;
        if (d + k * unit >= capacity) return -1;
        for (uint64_t r = 0; r < k; ++r, d += unit) std::memcpy(dst + d, src + p + 2, unit);
        p += 2 + unit;
    }
    return static_cast<int32_t>(d);
}

} // namespace

using namespace kavrel;

KAVREL_API int32_t EncodeRunlenBuf(uint8_t* dst, uint32_t capacity, const uint8_t* src, uint32_t length)
{
    return Encode(dst, capacity, src, length);
}

KAVREL_API int32_t DecodeRunlenBuf(uint8_t* dst, uint32_t capacity, const uint8_t* src, uint32_t length)
{
    return Decode(dst, capacity, src, length);
}

KAVREL_API int32_t EncodeRunlenBuf2(uint8_t* dst, uint32_t dstCount, uint32_t capacity, const uint8_t* src,
                                    uint32_t srcCount, uint32_t length)
{
    if (!dst || !src || length > srcCount) return -1;
    return Encode(dst, std::min(capacity, dstCount), src, length);
}

KAVREL_API int32_t EncodeRunlenFile(const char* outPath, const char* inPath)
{
    return EncodeCodecFile(outPath, inPath, "RUNL",
                           [](std::vector<uint8_t>& file, const uint8_t* src, int64_t length) -> int64_t {
                               // The capacity is the input length: only data that become shorter make a file.
                               const size_t at = file.size();
                               file.resize(at + static_cast<size_t>(length), 0);
                               return Encode(file.data() + at, static_cast<uint64_t>(length), src,
                                             static_cast<uint64_t>(length));
                           });
}

KAVREL_API int32_t DecodeRunlenFile(const char* outPath, const char* inPath)
{
    // A token of 2 + U bytes yields at most 255 × U.
    return DecodeCodecFile(outPath, inPath, "RUNL", 255,
                           [](uint8_t* dst, int64_t length, const uint8_t* src, int64_t srcLength) -> int64_t {
                               return Decode(dst, static_cast<uint64_t>(length), src,
                                             static_cast<uint64_t>(srcLength));
                           });
}
