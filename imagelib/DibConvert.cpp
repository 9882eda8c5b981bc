/*
 * Expands run-length pictures and converts the supported depths to 24 bits, always into a new
 * block that the caller owns. DibTo24 sends a compressed source through DibExpandRle first, then
 * fills a palette table once and converts row by row. For the expansion, DecodeRleRows pulls bytes
 * from StreamBytes and pushes pixels into IntoRows. The export wrapper turns exceptions into a 0
 * result.
 */
#include "DibConvert.h"

#include "Bmp.h"
#include "DibCore.h"
#include "DibRows.h"
#include "RleRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kavrel {
namespace {

// The stream of a run-length picture in memory, for the row decoder.
class StreamBytes {
public:
    StreamBytes(const uint8_t* data, int64_t length) : p_(data), left_(length) {}
    int64_t Remaining() const { return left_; }
    // Does not test for the end: Remaining() must be above 0 before each call.
    uint8_t Get()
    {
        --left_;
        return *p_++;
    }

private:
    const uint8_t* p_;
    int64_t left_;
};

// The decoded pixels written into the rows of an uncompressed picture, which start zero-filled
// (so runs of index 0 need no writing).
class IntoRows {
public:
    IntoRows(uint8_t* bits, int64_t stride, bool nibbles) : bits_(bits), stride_(stride), nibbles_(nibbles) {}
    // The alternation counts from the start of the run, not from the column, so the first pixel
    // gets `even` even when x is odd. At 8 bits only `even` is used.
    void Run(int64_t y, int64_t x, int64_t count, uint8_t even, uint8_t odd)
    {
        if (even == 0 && odd == 0) return;
        uint8_t* row = bits_ + y * stride_;
        if (!nibbles_) {
            std::memset(row + x, even, static_cast<size_t>(count));
            return;
        }
        for (int64_t i = 0; i < count; ++i) Put(row, x + i, (i & 1) ? odd : even);
    }
    // Takes one index per byte at both depths; Put packs them when the picture has nibbles.
    void Literal(int64_t y, int64_t x, const uint8_t* indexes, int64_t count)
    {
        uint8_t* row = bits_ + y * stride_;
        if (!nibbles_) {
            std::memcpy(row + x, indexes, static_cast<size_t>(count));
            return;
        }
        for (int64_t i = 0; i < count; ++i) Put(row, x + i, indexes[i]);
    }
    // Pixels go straight into their final place, so there is nothing to flush.
    void EndRow(int64_t) {}

private:
    static void Put(uint8_t* row, int64_t x, uint8_t v)
    {
        uint8_t& b = row[x >> 1];
        // The left pixel of a pair sits in the high nibble, and the neighbour's nibble is kept.
        // Column 5 is the low nibble of byte 2.
        b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F)) : static_cast<uint8_t>((b & 0x0F) | (v << 4));
    }
    uint8_t* bits_;
    int64_t stride_;
    bool nibbles_;
};

} // namespace

DibHandle DibExpandRle(DibHandle dib)
{
    if (dib == 0) return 0;
    const BitmapInfoHeader* h = DibHeader(dib);
    const bool nibbles = h->biCompression == kCompressionRle4;
    if (!(h->biCompression == kCompressionRle8 && h->biBitCount == 8) && !(nibbles && h->biBitCount == 4)) return 0;
    if (h->biWidth <= 0 || h->biHeight <= 0) return 0;
    const int64_t colors = DibColorCount(h);
    const DibHandle out = DibNew(h->biWidth, h->biHeight, h->biBitCount, colors);
    if (!out) return 0;
    BitmapInfoHeader* oh = DibHeader(out);
    // Copies every field first, then overwrites those that no longer hold for an uncompressed
    // picture with a 40-byte header.
    std::memcpy(oh, h, sizeof *oh);
    const int64_t stride = DibStride(h->biWidth, h->biBitCount);
    oh->biSize = 40;
    oh->biClrUsed = static_cast<uint32_t>(colors);
    oh->biCompression = kCompressionRgb;
    oh->biSizeImage = static_cast<uint32_t>(stride * h->biHeight);
    // Each palette is located through its own biSize, so a source header longer than 40 bytes
    // still yields the right table.
    std::memcpy(DibPalette(out), DibPalette(dib), static_cast<size_t>(4 * colors));
    StreamBytes in(DibBits(dib), DibImageSize(h));
    IntoRows rows(DibBits(out), stride, nibbles);
    DecodeRleRows(in, nibbles, h->biWidth, h->biHeight, rows);
    return out;
}

DibHandle DibTo24(DibHandle dib)
{
    if (dib == 0) return 0;
    const BitmapInfoHeader* h = DibHeader(dib);
    if (h->biWidth <= 0 || h->biHeight <= 0 || !DibBitCountSupported(h->biBitCount)) return 0;
    // Owns the temporary expansion until return; src merely borrows it.
    DibPtr expanded;
    DibHandle src = dib;
    // Bitfield pictures also come this way and end in 0, because DibExpandRle accepts run-length
    // data only.
    if (h->biCompression != kCompressionRgb) {
        expanded.reset(DibExpandRle(dib));
        if (!expanded) return 0;
        src = expanded.get();
    }
    const BitmapInfoHeader* sh = DibHeader(src);
    const int64_t width = sh->biWidth, height = sh->biHeight;
    DibPtr out(DibNew(width, height, 24, 0));
    if (!out) return 0;
    const int bits = sh->biBitCount;
    const int64_t outStride = DibStride(width, 24);
    BitmapInfoHeader* oh = DibHeader(out.get());
    const uint32_t keepSizeImage = h->biSizeImage;
    std::memcpy(oh, h, sizeof *oh);
    oh->biSize = 40;
    oh->biPlanes = 1;
    oh->biCompression = kCompressionRgb;
    // The new block has no colour table. A count kept from the source would make DibBits point
    // past the real start of the pixels.
    oh->biClrUsed = 0;
    if (bits == 24) {
        // A 24-bit picture keeps its header; a size that does not describe the copy goes.
        oh->biSizeImage = keepSizeImage == outStride * height ? keepSizeImage : 0;
    } else {
        oh->biBitCount = 24;
        oh->biSizeImage = 0;
        oh->biClrImportant = 0;
    }

    uint8_t lut[256][3];
    if (bits <= 8) PaletteLut(DibPalette(src), DibColorCount(sh), bits, lut);
    const uint8_t* sbits = DibBits(src);
    const int64_t sStride = DibStride(width, bits);
    // Rows the source block does not hold (a biSizeImage below stride × height) stay black.
    const int64_t sBytes = DibImageSize(sh);
    uint8_t* dbits = DibBits(out.get());
    std::vector<uint8_t> partial;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* s = sbits + y * sStride;
        // With a stride of 12 and 30 bytes held, rows 0 and 1 are whole, row 2 gets its 6
        // remaining bytes plus zeros, and row 3 ends the loop. In a palette picture those zeros
        // read as entry 0.
        if ((y + 1) * sStride > sBytes) {
            if (y * sStride >= sBytes) break;
            partial.assign(static_cast<size_t>(sStride), 0);
            std::memcpy(partial.data(), s, static_cast<size_t>(sBytes - y * sStride));
            s = partial.data();
        }
        if (bits == 24) {
            std::memcpy(dbits + y * outStride, s, static_cast<size_t>(outStride)); // padding too: a plain copy
        } else {
            ConvertRow(s, dbits + y * outStride, width, bits, lut);
        }
    }
    // Without release() the owner would free the result on the way out.
    return out.release();
}

} // namespace kavrel

using namespace kavrel;

KAVREL_API DibHandle PicIO_Bmp24(DibHandle dib)
{
    try {
        return DibTo24(dib);
    } catch (...) {
        return 0;
    }
}
