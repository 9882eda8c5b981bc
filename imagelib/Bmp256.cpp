/*
 * Turns a packed DIB into an 8-bit palette picture in two passes over its 24-bit pixels: the first
 * chooses the colours, the second maps each pixel to one of them. Both exports run the same steps
 * and differ in the palette builder and in where the index rows begin. A half-made result is freed
 * by its DibPtr, and exceptions end as 0 at the exports.
 */
#include "Bmp256.h"

#include "DibConvert.h"
#include "Dib.h"
#include "DibCore.h"
#include "Palette256.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

using namespace kavrel;

namespace {

// Shared frame of both exports: `popular` chooses the thumbnail palette.
DibHandle ReduceTo256(DibHandle dib, bool popular)
{
    if (dib == 0) return 0;
    const BitmapInfoHeader* src = DibHeader(dib);
    const uint8_t* pixels = nullptr;
    DibPtr converted;
    switch (src->biBitCount) {
    case 0:
    case 24:
        // Pixels follow the header and any colour table it declares.
        pixels = reinterpret_cast<const uint8_t*>(dib) + int64_t{src->biSize} + 4 * int64_t{src->biClrUsed};
        break;
    case 16:
    case 32: {
        // Bit-field masks and other forms the conversion does not know give 0.
        converted.reset(DibTo24(dib));
        if (!converted) return 0;
        // `pixels` now points into `converted`, which therefore lives outside the switch until the
        // mapping is done.
        pixels = DibBits(converted.get());
        break;
    }
    default:
        return PicIO_DibCopy(dib);
    }
    const int32_t width = src->biWidth, height = src->biHeight;
    DibPtr out(DibNew(width, height, 8, 256));
    if (!out) return 0;
    BitmapInfoHeader* h = DibHeader(out.get());
    // Size and resolution carry over from the source; the fields for depth, compression and table
    // are then rewritten for 8 bits.
    std::memcpy(h, src, 40);
    h->biSize = 40;
    h->biBitCount = 8;
    h->biCompression = 0;
    h->biSizeImage = 0;
    h->biClrUsed = 0;
    uint8_t* table = reinterpret_cast<uint8_t*>(out.get()) + 40;

    bool ok;
    if (popular) {
        uint8_t palette[1024] = {};
        const int32_t n = MakePopularPalette(pixels, palette, width, height, 256);
        ok = n > 0;
        if (ok) {
            std::memcpy(table, palette, 4 * static_cast<size_t>(n));
            h->biClrUsed = static_cast<uint32_t>(n);
            // The rows directly follow the n entries: with n = 10 they start 40 bytes after
            // `table`, not 1024.
            ok = MapToPopularPalette(table, n, table + 4 * n, pixels, width, height) >= 0;
        }
    } else {
        const int32_t n = MakeMedianCutPalette(pixels, table, width, height, 256, 0);
        ok = n > 0 && MapToNearestPalette(table, n, table + 1024, pixels, width, height) >= 0;
    }
    return ok ? out.release() : 0;
}

} // namespace

KAVREL_API DibHandle PicIO_Bmp256(DibHandle dib)
{
    try {
        return ReduceTo256(dib, false);
    } catch (...) {
        return 0;
    }
}

KAVREL_API DibHandle PicIO_Bmp256Thumb(DibHandle dib)
{
    try {
        return ReduceTo256(dib, true);
    } catch (...) {
        return 0;
    }
}
