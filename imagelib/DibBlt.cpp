/*
 * Copies, blends and fills rectangles by clipping first and then working along memory rows. Each
 * drawing call checks its pictures with IsDib24, views them through Pic, cuts the columns and
 * lines down to what lies inside, and returns 0 without drawing when nothing is left. Callers
 * count lines from the top while memory rows run from the bottom, so Pic translates between the
 * two.
 */
#include "DibBlt.h"

#include "DibCore.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace kavrel {
namespace {

// A borrowed view of a picture; it frees nothing. Build it only after IsDib24 has accepted the
// handle, since the stride is fixed at 24 bits and the row arithmetic needs a positive height.
struct Pic {
    uint8_t* bits;
    int64_t width, height, stride;
    explicit Pic(DibHandle d)
        : bits(DibBits(d)), width(DibHeader(d)->biWidth), height(DibHeader(d)->biHeight),
          stride(DibStride(DibHeader(d)->biWidth, 24))
    {
    }
    // Memory row of line i of a rectangle of height h whose top line is y.
    int64_t MemRow(int64_t y, int64_t h, int64_t i) const { return height - y - h + i; }
    // Does no range check: callers clip row and column beforehand.
    uint8_t* At(int64_t row, int64_t col) const { return bits + row * stride + 3 * col; }
};

// The lines i of a rectangle (0 <= i < h) for which both memory rows lie inside their
// pictures: [*first, *last). Each memory row is base + i.
void ClipLines(int64_t h, int64_t baseA, int64_t heightA, int64_t baseB, int64_t heightB, int64_t* first, int64_t* last)
{
    *first = std::max({int64_t{0}, -baseA, -baseB});
    *last = std::min({h, heightA - baseA, heightB - baseB});
}

} // namespace
} // namespace kavrel

using namespace kavrel;

KAVREL_API int32_t PicIO_DibBlt(DibHandle dst, int32_t dstX, int32_t dstY, int32_t width, int32_t height, DibHandle src,
                                int32_t srcX, int32_t srcY)
{
    if (!IsDib24(dst) || !IsDib24(src)) return -1;
    const Pic d(dst), s(src);
    // Equal widths mean equal strides, so one move carries all rows, padding included. It has to
    // be memmove because both handles may name the same picture.
    if (dstX == 0 && dstY == 0 && srcX == 0 && srcY == 0 && width == d.width && width == s.width &&
        height == d.height && height == s.height) {
        std::memmove(d.bits, s.bits, static_cast<size_t>(d.stride * d.height));
        return 0;
    }
    int64_t dx = dstX, sx = srcX, w = width;
    const int64_t h = height;
    // Columns cut off on one side shift the start on the other side equally. With srcX = -5, dstX
    // = 10 and width 20, the copy starts at source column 0 and destination column 15, 15 pixels
    // wide.
    if (sx < 0) {
        dx -= sx;
        w += sx;
        sx = 0;
    }
    // Runs after the source cut and only moves sx to the right, so sx stays non-negative.
    if (dx < 0) {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    // A start beyond the right edge makes w zero or negative here, which the test below turns into
    // an empty copy.
    w = std::min(w, s.width - sx);
    w = std::min(w, d.width - dx);
    if (w <= 0 || h <= 0) return 0;
    const int64_t sBase = s.MemRow(srcY, h, 0), dBase = d.MemRow(dstY, h, 0);
    int64_t first, last;
    ClipLines(h, sBase, s.height, dBase, d.height, &first, &last);
    if (first >= last) return 0;
    const size_t run = static_cast<size_t>(3 * w);
    // A picture copied onto itself: walk the rows so that none is read after it was written.
    if (d.At(dBase + first, dx) > s.At(sBase + first, sx)) {
        // The row order settles overlap between rows; memmove settles sideways overlap within one
        // row.
        for (int64_t i = last - 1; i >= first; --i) std::memmove(d.At(dBase + i, dx), s.At(sBase + i, sx), run);
    } else {
        for (int64_t i = first; i < last; ++i) std::memmove(d.At(dBase + i, dx), s.At(sBase + i, sx), run);
    }
    return 0;
}

KAVREL_API int32_t PicIO_DibMaskBlt(DibHandle dst, int32_t dstX, int32_t dstY, int32_t width, int32_t height,
                                    DibHandle src, int32_t srcX, int32_t srcY, int32_t key, int32_t percent)
{
    if (!IsDib24(dst) || !IsDib24(src)) return -1;
    const Pic d(dst), s(src);
    percent = std::clamp(percent, 0, 100);
    const double alpha = percent / 100.0, beta = 1 - alpha;
    const auto k = static_cast<uint32_t>(key);
    // The key holds red in its low byte while pixels are stored blue first. Key 0x00FF0000
    // therefore matches the bytes 255, 0, 0, and the key's top byte is ignored.
    const uint8_t kb = static_cast<uint8_t>(k >> 16), kg = static_cast<uint8_t>(k >> 8), kr = static_cast<uint8_t>(k);
    const int64_t h = height;
    if (h <= 0 || width <= 0) return 0;
    // Columns j where both source and destination columns lie inside their pictures.
    const int64_t j0 = std::max({int64_t{0}, -int64_t{srcX}, -int64_t{dstX}});
    // With width 20, srcX = -5, dstX = 10, a source 100 wide and a destination 25 wide, j0 is 5
    // and j1 is min(20, 105, 15) = 15, so ten columns remain.
    const int64_t j1 = std::min({int64_t{width}, s.width - srcX, d.width - dstX});
    const int64_t sBase = s.MemRow(srcY, h, 0), dBase = d.MemRow(dstY, h, 0);
    int64_t first, last;
    ClipLines(h, sBase, s.height, dBase, d.height, &first, &last);
    if (j0 >= j1 || first >= last) return 0;
    try {
        // The same picture on both sides: blend from a copy of the source part.
        std::vector<uint8_t> copy;
        const uint8_t* sbits = s.bits;
        int64_t sStride = s.stride, sRow0 = sBase, sCol0 = srcX;
        const uint8_t* sLo = s.bits;
        const uint8_t* sHi = s.bits + s.stride * s.height;
        const uint8_t* dLo = d.bits;
        const uint8_t* dHi = d.bits + d.stride * d.height;
        // Compares the pixel address ranges, and copies only the clipped part when they meet.
        // Without the copy, pixels already blended could be read again as source.
        if (sLo < dHi && dLo < sHi) {
            const int64_t cw = j1 - j0;
            copy.resize(static_cast<size_t>(3 * cw * (last - first)));
            for (int64_t i = first; i < last; ++i)
                std::memcpy(&copy[static_cast<size_t>(3 * cw * (i - first))], s.At(sBase + i, srcX + j0),
                            static_cast<size_t>(3 * cw));
            sbits = copy.data();
            sStride = 3 * cw;
            // These offsets cancel the loop's starting values: at i = first and j = j0 the source
            // address is exactly the start of the copy.
            sRow0 = -first;
            sCol0 = -j0;
        }
        for (int64_t i = first; i < last; ++i) {
            const uint8_t* srow = sbits + (sRow0 + i) * sStride + 3 * sCol0;
            uint8_t* drow = d.At(dBase + i, dstX);
            for (int64_t j = j0; j < j1; ++j) {
                const uint8_t* sp = srow + 3 * j;
                if (sp[0] == kb && sp[1] == kg && sp[2] == kr) continue;
                uint8_t* dp = drow + 3 * j;
                if (alpha >= 1) {
                    dp[0] = sp[0];
                    dp[1] = sp[1];
                    dp[2] = sp[2];
                } else {
                    // The fraction is dropped: at 50 percent, 100 under 201 gives 150.5 and stores
                    // 150.
                    for (int c = 0; c < 3; ++c) dp[c] = static_cast<uint8_t>(static_cast<int>(dp[c] * beta + sp[c] * alpha));
                }
            }
        }
    } catch (...) {
        // The buffer for the copy is allocated before any blending, so a failed allocation leaves
        // the destination as it was.
        return -1;
    }
    return 0;
}

KAVREL_API int32_t PicIO_DibBox(DibHandle dib, int32_t x, int32_t y, int32_t width, int32_t height, int32_t colour)
{
    if (!IsDib24(dib)) return -1;
    const Pic p(dib);
    const auto c = static_cast<uint32_t>(colour);
    const uint8_t b = static_cast<uint8_t>(c >> 16), g = static_cast<uint8_t>(c >> 8), r = static_cast<uint8_t>(c);
    const int64_t h = height;
    // A grey has three equal bytes, so memset can fill without regard to pixel boundaries.
    if (b == g && g == r && x == 0 && y == 0 && width == p.width && height == p.height) {
        std::memset(p.bits, b, static_cast<size_t>(p.stride * p.height));
        return 0;
    }
    int64_t x0 = x, w = width;
    if (x0 < 0) {
        w += x0;
        x0 = 0;
    }
    w = std::min(w, p.width - x0);
    if (w <= 0 || h <= 0) return 0;
    const int64_t base = p.MemRow(y, h, 0);
    // The same cut as ClipLines makes, for a single picture.
    const int64_t first = std::max(int64_t{0}, -base), last = std::min(h, p.height - base);
    if (first >= last) return 0;
    if (b == g && g == r) {
        for (int64_t i = first; i < last; ++i) std::memset(p.At(base + i, x0), b, static_cast<size_t>(3 * w));
        return 0;
    }
    // One row of the rectangle, then copies of it.
    uint8_t* row = p.At(base + first, x0);
    for (int64_t j = 0; j < w; ++j) {
        row[3 * j] = b;
        row[3 * j + 1] = g;
        row[3 * j + 2] = r;
    }
    // The first row is already clipped and the other rows never overlap it, so memcpy is enough.
    for (int64_t i = first + 1; i < last; ++i) std::memcpy(p.At(base + i, x0), row, static_cast<size_t>(3 * w));
    return 0;
}

KAVREL_API int32_t PicIO_DibCls(DibHandle dib, int32_t colour)
{
    // The header is read before PicIO_DibBox makes its own check, so a zero handle must stop here.
    if (dib == 0) return -1;
    const BitmapInfoHeader* h = DibHeader(dib);
    return PicIO_DibBox(dib, 0, 0, h->biWidth, h->biHeight, colour);
}
