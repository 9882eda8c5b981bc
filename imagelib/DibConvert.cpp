#include "DibConvert.h"

#include "Bmp.h"
#include "DibCore.h"
#include "DibRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kavrel {
namespace {

// Decodes a run-length stream into bottom-up rows that start zero-filled. The position moves
// as the codes say: end of line to the start of the next row, delta right and up. Pixels
// beyond the right edge are dropped; rows beyond the picture end the decoding.
void DecodeRle(const uint8_t* in, int64_t len, bool nibbles, uint8_t* out, int64_t width, int64_t height, int64_t stride)
{
    int64_t x = 0, y = 0, pos = 0;
    auto put = [&](uint8_t v) {
        if (x < width && y < height) {
            uint8_t* row = out + y * stride;
            if (nibbles) {
                uint8_t& b = row[x >> 1];
                b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F)) : static_cast<uint8_t>((b & 0x0F) | (v << 4));
            } else {
                row[x] = v;
            }
        }
        ++x;
    };
    while (pos + 1 < len && y < height) {
        const uint8_t first = in[pos];
        const uint8_t second = in[pos + 1];
        pos += 2;
        if (first > 0) {
            for (int i = 0; i < first; ++i) put(nibbles ? ((i & 1) ? (second & 0x0F) : (second >> 4)) : second);
            continue;
        }
        switch (second) {
        case 0: // end of line
            x = 0;
            ++y;
            break;
        case 1: // end of picture
            return;
        case 2: // delta: right by the next byte, up by the one after
            if (pos + 1 >= len) return;
            x += in[pos];
            y += in[pos + 1];
            pos += 2;
            break;
        default: { // absolute: `second` literal pixels, padded to a whole byte pair
            const int count = second;
            const int64_t bytes = nibbles ? (count + 1) / 2 : count;
            for (int i = 0; i < count; ++i) {
                const int64_t at = pos + (nibbles ? i / 2 : i);
                if (at >= len) return;
                put(nibbles ? ((i & 1) ? (in[at] & 0x0F) : (in[at] >> 4)) : in[at]);
            }
            pos += (bytes + 1) & ~int64_t{1};
            break;
        }
        }
    }
}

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
    std::memcpy(oh, h, sizeof *oh);
    const int64_t stride = DibStride(h->biWidth, h->biBitCount);
    oh->biSize = 40;
    oh->biClrUsed = static_cast<uint32_t>(colors);
    oh->biCompression = kCompressionRgb;
    oh->biSizeImage = static_cast<uint32_t>(stride * h->biHeight);
    std::memcpy(DibPalette(out), DibPalette(dib), static_cast<size_t>(4 * colors));
    DecodeRle(DibBits(dib), DibImageSize(h), nibbles, DibBits(out), h->biWidth, h->biHeight, stride);
    return out;
}

DibHandle DibTo24(DibHandle dib)
{
    if (dib == 0) return 0;
    const BitmapInfoHeader* h = DibHeader(dib);
    if (h->biWidth <= 0 || h->biHeight <= 0 || !DibBitCountSupported(h->biBitCount)) return 0;
    DibPtr expanded;
    DibHandle src = dib;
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
