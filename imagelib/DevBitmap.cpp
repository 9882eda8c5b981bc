/*
 * Moves pictures between the top-down BGR888 bitmap record and bottom-up DIBs, and builds logical
 * palettes and 24-bit pictures from colour tables and thumbnail blocks. PicIO_DdbToDib fills the
 * colour table first, sets up a nearest-colour search over its real entries, and only then maps
 * pixels. Both directions between bitmap and DIB flip the row order, whereas thumbnail rows are
 * copied in the order they are stored. The exported functions catch exceptions and report failure
 * as 0, or as -4 when drawing; the handles they return are newly allocated blocks.
 */
#include "DevBitmap.h"

#include "DibConvert.h"
#include "Dib.h"
#include "DibCore.h"
#include "Palette256.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

using namespace kavrel;

namespace {

// The bitmap record is usable: positive sizes, bits present, rows long enough.
bool BitmapOk(const KavrelBitmap* bm)
{
    // The product is taken in 64 bits, since three times a width above 715,827,882 would overflow
    // 32. A negative stride fails too.
    return bm && bm->bits && bm->width > 0 && bm->height > 0 && int64_t{bm->stride} >= int64_t{bm->width} * 3;
}

// The stock default palette's 20 colours (red, green, blue).
constexpr uint8_t kSystemColours[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

// Fills `table` (blue, green, red, 0 entries) for a 1-, 4- or 8-bit picture; returns how many
// entries are real colours of the palette (the others stay black and are never chosen).
int FillTable(uint8_t* table, int bitCount, PaletteHandle palette)
{
    const int size = 1 << bitCount;
    // Palettes and the stock colours are red first, the DIB table blue first; the swap happens
    // here.
    auto put = [&](int i, uint8_t r, uint8_t g, uint8_t b) {
        table[4 * i] = b;
        table[4 * i + 1] = g;
        table[4 * i + 2] = r;
        table[4 * i + 3] = 0;
    };
    if (palette != 0) {
        const auto* pal = reinterpret_cast<const KavrelLogPalette*>(palette);
        // A longer palette is cut to the table. A shorter one lowers the returned count, so an
        // 8-entry palette in a 4-bit picture limits the search to indexes 0 to 7.
        const int n = std::min<int>(pal->palNumEntries, size);
        const KavrelPaletteEntry* e = KavrelPaletteEntries(pal);
        for (int i = 0; i < n; ++i) put(i, e[i].peRed, e[i].peGreen, e[i].peBlue);
        return n;
    }
    if (bitCount == 1) {
        put(0, 0, 0, 0);
        put(1, 255, 255, 255);
        return 2;
    }
    int n = 0;
    for (int i = 0; i < 20; ++i) {
        // The 16 standard colours leave out the four extra system colours (8 to 11).
        if (bitCount == 4 && i >= 8 && i <= 11) continue;
        // n moves only when a colour is stored, so the 4-bit table has no gaps: stock colour 12
        // lands at index 8.
        put(n++, kSystemColours[i][0], kSystemColours[i][1], kSystemColours[i][2]);
    }
    return n;
}

} // namespace

KAVREL_API DibHandle PicIO_DdbToDib(const KavrelBitmap* bitmap, PaletteHandle palette, int32_t bitCount,
                                    int32_t compression)
{
    try {
        if (!BitmapOk(bitmap) || compression != 0) return 0;
        if (bitCount == 0) bitCount = 24;
        if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
            return 0;
        const int32_t width = bitmap->width, height = bitmap->height;
        const int64_t tableSize = bitCount <= 8 ? (int64_t{1} << bitCount) : 0;
        // out owns the block, so the early returns and exceptions below free it; release() hands
        // it to the caller at the end.
        DibPtr out(DibNew(width, height, bitCount, tableSize));
        if (!out) return 0;
        BitmapInfoHeader* h = DibHeader(out.get());
        const int64_t stride = DibStride(width, bitCount);
        h->biSizeImage = static_cast<uint32_t>(stride * height);
        h->biClrUsed = static_cast<uint32_t>(tableSize);
        // The table follows the 40-byte header at 4 bytes an entry, and the pixels follow the
        // table: a 4-bit picture has 16 entries, so its bits start at byte 104.
        uint8_t* table = reinterpret_cast<uint8_t*>(out.get()) + 40;
        uint8_t* bits = table + 4 * tableSize;

        const int real = tableSize ? FillTable(table, bitCount, palette) : 0;
        // An empty palette leaves no entry to choose from, so this must come before the search is
        // built.
        if (tableSize && real == 0) return 0;
        // Set only for 1, 4 and 8 bits, which are also the only cases below that use it.
        std::optional<NearestPalette> search;
        if (tableSize) search.emplace(table, real);

        for (int32_t y = 0; y < height; ++y) {
            // Output rows run bottom-up, the bitmap's top-down.
            const uint8_t* src = bitmap->bits + int64_t{height - 1 - y} * bitmap->stride;
            uint8_t* dst = bits + y * stride;
            for (int32_t x = 0; x < width; ++x, src += 3) {
                const uint8_t b = src[0], g = src[1], r = src[2];
                switch (bitCount) {
                case 24:
                    dst[3 * x] = b, dst[3 * x + 1] = g, dst[3 * x + 2] = r;
                    break;
                case 32:
                    dst[4 * x] = b, dst[4 * x + 1] = g, dst[4 * x + 2] = r;
                    break;
                case 16: {
                    // The low three bits of each channel are dropped. Red 255, green 128, blue 8
                    // become 31, 16 and 1, so the word is 0x7E01, stored as 01 7E.
                    const uint16_t v = static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
                    dst[2 * x] = static_cast<uint8_t>(v);
                    dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                    break;
                }
                case 8:
                    dst[x] = static_cast<uint8_t>(search->Find(b, g, r));
                    break;
                case 4:
                    // Two pixels share a byte, the even column in the high half. ORing them in
                    // relies on the new picture's bits starting at zero, as does the 1-bit case.
                    dst[x / 2] |= static_cast<uint8_t>(search->Find(b, g, r) << (x % 2 ? 0 : 4));
                    break;
                default: // 1
                    // The leftmost pixel takes the top bit: column 10 goes to byte 1, bit 5.
                    dst[x / 8] |= static_cast<uint8_t>(search->Find(b, g, r) << (7 - x % 8));
                    break;
                }
            }
        }
        return out.release();
    } catch (...) {
        return 0;
    }
}

KAVREL_API PaletteHandle PicIO_DibToPal(DibHandle dib)
{
    try {
        if (dib == 0) return 0;
        const BitmapInfoHeader* h = DibHeader(dib);
        if (h->biSize != 40) return 0;
        // palNumEntries holds 16 bits, so only the low 16 of biClrUsed are taken. A zero there
        // means a full table at 8 bits or fewer, such as 16 entries for 4 bits.
        int64_t count = h->biClrUsed & 0xFFFF;
        if (count == 0 && h->biBitCount <= 8) count = int64_t{1} << h->biBitCount;
        const bool fixed = count == 0;
        if (fixed) {
            // Depths from 9 to 15 bits have neither an implied table nor the fixed palette.
            if (h->biBitCount < 16) return 0;
            count = 256;
        }
        const DibHandle block = DibAlloc(4 + 4 * count);
        if (block == 0) return 0;
        auto* pal = reinterpret_cast<KavrelLogPalette*>(block);
        pal->palVersion = 0x300;
        pal->palNumEntries = static_cast<uint16_t>(count);
        KavrelPaletteEntry* e = KavrelPaletteEntries(pal);
        const uint8_t* table = reinterpret_cast<const uint8_t*>(dib) + 40;
        for (int64_t i = 0; i < count; ++i) {
            if (fixed) {
                // The index itself is the colour: its low three bits are red, the next three green
                // and the top two blue, in steps of 32, 32 and 64. Entry 100 is (128, 128, 64),
                // and the brightest, 255, is (224, 224, 192).
                e[i] = {static_cast<uint8_t>(i % 8 * 32), static_cast<uint8_t>(i / 8 % 8 * 32),
                        static_cast<uint8_t>(i / 64 * 64), 0};
            } else {
                e[i] = {table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
            }
        }
        return block;
    } catch (...) {
        return 0;
    }
}

KAVREL_API DibHandle PicIO_DbToDib(const uint8_t* block, int32_t width, int32_t height, int32_t blockBytes)
{
    try {
        if (!block || width <= 0 || height <= 0 || blockBytes <= 0) return 0;
        const int64_t stride8 = Stride8(width);
        const int64_t rows = stride8 * int64_t{height};
        // The rows and the two count bytes must fit before the count can be read; the sums are in
        // 64 bits, so large sizes cannot wrap past the test.
        if (rows + 2 > blockBytes) return 0;
        const int count = block[rows] << 8 | block[rows + 1];
        // Width 5 and height 4 give a stride of 8 and 32 bytes of rows; with 16 entries the block
        // needs 32 + 2 + 48 = 82 bytes.
        if (count > 256 || rows + 2 + 3 * int64_t{count} > blockBytes) return 0;
        const uint8_t* palette = block + rows + 2;

        const DibHandle out = DibNew(width, height, 24, 0);
        if (out == 0) return 0;
        // A 24-bit picture made without a table has its pixels right behind the 40-byte header.
        uint8_t* bits = reinterpret_cast<uint8_t*>(out) + 40;
        const int64_t stride24 = Stride24(width);
        for (int32_t y = 0; y < height; ++y) {
            // Source and result rows have the same order but different strides: for width 5, 8
            // bytes against 16.
            const uint8_t* src = block + y * stride8;
            uint8_t* dst = bits + y * stride24;
            for (int32_t x = 0; x < width; ++x, dst += 3) {
                const int p = src[x];
                // An index beyond the stored entries has no colour: black, never a read past the block.
                if (p < count) std::memcpy(dst, palette + 3 * p, 3);
            }
        }
        return out;
    } catch (...) {
        return 0;
    }
}

KAVREL_API int32_t PicIO_DIBtoPicture(KavrelBitmap* target, int32_t /*unused*/, DibHandle dib)
{
    try {
        if (!BitmapOk(target) || dib == 0) return -4;
        // Pictures of other depths are drawn through their 24-bit form.
        DibPtr converted;
        const BitmapInfoHeader* h = DibHeader(dib);
        if (h->biBitCount != 24 || h->biCompression != 0) {
            converted.reset(DibTo24(dib));
            if (!converted) return -4;
            // From here dib is the converted copy, which converted keeps alive until the function
            // returns. The header pointer must be fetched again because it still describes the
            // source picture.
            dib = converted.get();
            h = DibHeader(dib);
        }
        // An uncompressed 24-bit picture with a negative height reaches this test unconverted and
        // is refused.
        if (h->biWidth <= 0 || h->biHeight <= 0) return -4;
        const int64_t stride = DibStride(h->biWidth, 24);
        const uint8_t* bits = reinterpret_cast<const uint8_t*>(dib) + DibBitsOffset(h);
        // Both limits are at least 1 here, as the bitmap and the picture have been checked to have
        // positive sizes.
        const int32_t w = std::min(h->biWidth, target->width);
        const int32_t lines = std::min(h->biHeight, target->height);
        for (int32_t ty = 0; ty < lines; ++ty)
            std::memcpy(target->bits + int64_t{ty} * target->stride, bits + (h->biHeight - 1 - ty) * stride,
                        static_cast<size_t>(w) * 3);
        return lines > 0 ? 0 : -4;
    } catch (...) {
        return -4;
    }
}
