#include "Rotation.h"

#include "Dib.h"
#include "DibCore.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace kavrel {

namespace {

// Quarter turns go tile by tile, so that both pictures are walked through the cache in
// short runs rather than one of them a column at a time.
constexpr int64_t kTile = 64;

inline void Put(uint8_t* d, const uint8_t* s)
{
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}

} // namespace

void RotatePixels(Rows24 dst, Rows24 src, int64_t w, int64_t h, int type)
{
    switch (type) {
    case 0:
        for (int64_t i = 0; i < h; ++i) std::memcpy(dst.Row(i), src.Row(i), static_cast<size_t>(3 * w));
        break;
    case 2:
        for (int64_t i = 0; i < h; ++i) {
            const uint8_t* s = src.Row(i);
            uint8_t* d = dst.Row(h - 1 - i) + 3 * (w - 1);
            for (int64_t j = 0; j < w; ++j, s += 3, d -= 3) Put(d, s);
        }
        break;
    case 1:
    case 3: {
        // Type 1: source (row i, column j) goes to row j, column h - 1 - i.
        // Type 3: to row w - 1 - j, column i.
        // Within a tile, each destination row takes a run of one source column, written from
        // left to right: four bytes at a time, the fourth landing on the next pixel of the run
        // before that pixel is written, so the run's last pixel takes three. Four bytes are read
        // only where the source row has a pixel to the right.
        for (int64_t i0 = 0; i0 < h; i0 += kTile) {
            const int64_t i1 = std::min(h, i0 + kTile), n = i1 - i0;
            for (int64_t j0 = 0; j0 < w; j0 += kTile) {
                const int64_t j1 = std::min(w, j0 + kTile);
                for (int64_t j = j0; j < j1; ++j) {
                    uint8_t* d;
                    const uint8_t* s;
                    ptrdiff_t sstep;
                    if (type == 1) {
                        d = dst.Row(j) + 3 * (h - i1);
                        s = src.Row(i1 - 1) + 3 * j;
                        sstep = -src.step;
                    } else {
                        d = dst.Row(w - 1 - j) + 3 * i0;
                        s = src.Row(i0) + 3 * j;
                        sstep = src.step;
                    }
                    int64_t k = 1;
                    if (j + 1 < w) {
                        for (; k < n; ++k, s += sstep, d += 3) {
                            uint32_t v;
                            std::memcpy(&v, s, 4);
                            std::memcpy(d, &v, 4);
                        }
                    } else {
                        for (; k < n; ++k, s += sstep, d += 3) Put(d, s);
                    }
                    Put(d, s);
                }
            }
        }
        break;
    }
    default: break;
    }
}

namespace {

Rows24 DibRows(DibHandle dib)
{
    const BitmapInfoHeader* h = DibHeader(dib);
    return Rows24{DibBits(dib), static_cast<ptrdiff_t>(DibStride(h->biWidth, 24))};
}

Rows24 BitmapRows(const KavrelBitmap* b, int64_t height)
{
    return Rows24{b->bits + (height - 1) * static_cast<ptrdiff_t>(b->stride), -static_cast<ptrdiff_t>(b->stride)};
}

bool BitmapFits(const KavrelBitmap* b, int32_t width, int32_t height)
{
    return b && b->bits && width > 0 && height > 0 && width <= b->width && height <= b->height &&
           int64_t{b->stride} >= 3 * int64_t{b->width};
}

// A bottom-up copy of the width × height part of a bitmap, rows of 3 × width bytes.
struct RowCopy {
    std::vector<uint8_t> bytes;
    Rows24 rows{};
    RowCopy(const KavrelBitmap* b, int64_t width, int64_t height)
        : bytes(static_cast<size_t>(3 * width * height))
    {
        rows = Rows24{bytes.data(), static_cast<ptrdiff_t>(3 * width)};
        const Rows24 from = BitmapRows(b, height);
        for (int64_t y = 0; y < height; ++y) std::memcpy(rows.Row(y), from.Row(y), static_cast<size_t>(3 * width));
    }
};

void MirrorRows(Rows24 dst, Rows24 src, int64_t w, int64_t h, int mode, int64_t rowBytes)
{
    if (mode == 0) {
        for (int64_t i = 0; i < h; ++i) {
            const uint8_t* s = src.Row(i);
            uint8_t* d = dst.Row(i) + 3 * (w - 1);
            for (int64_t j = 0; j < w; ++j, s += 3, d -= 3) Put(d, s);
        }
    } else if (mode == 1) {
        for (int64_t i = 0; i < h; ++i) std::memcpy(dst.Row(h - 1 - i), src.Row(i), static_cast<size_t>(rowBytes));
    }
}

} // namespace
} // namespace kavrel

using namespace kavrel;

KAVREL_API DibHandle PictureRotationDib(DibHandle src, int32_t type)
{
    if (!IsDib24(src) || static_cast<uint32_t>(type) > 3) return 0;
    const int32_t w = DibHeader(src)->biWidth, h = DibHeader(src)->biHeight;
    const DibHandle dst = (type & 1) ? PicIO_DibCreate(h, w, 24) : PicIO_DibCreate(w, h, 24);
    if (!dst) return 0;
    RotatePixels(DibRows(dst), DibRows(src), w, h, type);
    return dst;
}

KAVREL_API DibHandle PictureReverceDib(DibHandle src, int32_t mode)
{
    if (!IsDib24(src)) return 0;
    const int32_t w = DibHeader(src)->biWidth, h = DibHeader(src)->biHeight;
    const DibHandle dst = PicIO_DibCreate(w, h, 24);
    if (!dst) return 0;
    MirrorRows(DibRows(dst), DibRows(src), w, h, mode, DibStride(w, 24));
    return dst;
}

KAVREL_API int32_t PictureRotation(KavrelBitmap* dst, int32_t dstWidth, int32_t dstHeight, const KavrelBitmap* src,
                                   int32_t srcWidth, int32_t srcHeight, int32_t type)
{
    if (static_cast<uint32_t>(type) > 3) return -1;
    if (!BitmapFits(dst, dstWidth, dstHeight) || !BitmapFits(src, srcWidth, srcHeight)) return -1;
    const bool turned = (type & 1) != 0;
    if ((turned ? dstWidth != srcHeight || dstHeight != srcWidth : dstWidth != srcWidth || dstHeight != srcHeight))
        return -1;
    try {
        // Read the source whole first: the destination may be the same bitmap.
        const RowCopy from(src, srcWidth, srcHeight);
        RotatePixels(BitmapRows(dst, dstHeight), from.rows, srcWidth, srcHeight, type);
    } catch (...) {
        return -1;
    }
    return 0;
}

KAVREL_API int32_t PictureReverce(KavrelBitmap* bitmap, int32_t width, int32_t height, int32_t mode)
{
    if (!BitmapFits(bitmap, width, height)) return -1;
    if (mode != 0 && mode != 1) return 0;
    try {
        const RowCopy from(bitmap, width, height);
        MirrorRows(BitmapRows(bitmap, height), from.rows, width, height, mode, 3 * int64_t{width});
    } catch (...) {
        return -1;
    }
    return 0;
}
