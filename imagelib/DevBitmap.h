// Device bitmaps, logical palettes and thumbnail blocks.
// A device bitmap is the plain KavrelBitmap record (BGR888 rows, top-down) that the programs
// fill from a QImage; a logical palette is a plain block of the library's heap that the caller
// gives back with PicIO_DibFree.
#pragma once
#include "KavrelApi.h"

#include <cstdint>

// A logical palette: this 4-byte head, then palNumEntries entries of four bytes each.
struct KavrelLogPalette {
    uint16_t palVersion;    // 0x300
    uint16_t palNumEntries;
};
struct KavrelPaletteEntry {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags; // 0
};
static_assert(sizeof(KavrelLogPalette) == 4 && sizeof(KavrelPaletteEntry) == 4, "palette layout");

// Address of a KavrelLogPalette block; 0 means none.
typedef uintptr_t PaletteHandle;

inline KavrelPaletteEntry* KavrelPaletteEntries(KavrelLogPalette* pal)
{
    return reinterpret_cast<KavrelPaletteEntry*>(reinterpret_cast<uint8_t*>(pal) + sizeof(KavrelLogPalette));
}
inline const KavrelPaletteEntry* KavrelPaletteEntries(const KavrelLogPalette* pal)
{
    return reinterpret_cast<const KavrelPaletteEntry*>(reinterpret_cast<const uint8_t*>(pal) +
                                                       sizeof(KavrelLogPalette));
}

// New bottom-up picture of the bitmap. bitCount 0 or 24 gives 24 bits; 32 gives blue, green,
// red, 0; 16 gives 5-5-5 words; 1, 4 and 8 give a table of 2, 16 or 256 entries taken from
// `palette` (0: the stock default colours: black and white, the 16 standard colours, or the
// 20 system colours) with each pixel mapped to its nearest entry. biSizeImage is
// stride × height. 0 for a bad bitmap or bit count, a palette without entries, a compression
// other than 0 (no compressed form is produced), or when memory runs out.
KAVREL_API DibHandle PicIO_DdbToDib(const KavrelBitmap* bitmap, PaletteHandle palette, int32_t bitCount,
                                    int32_t compression);

// Logical palette of a picture: its colour table, or for 16 bits and more without a table a
// fixed 3-3-2 palette of 256 entries. 0 for no picture, a header other than 40 bytes, a table-less
// picture below 16 bits, or when memory runs out.
KAVREL_API PaletteHandle PicIO_DibToPal(DibHandle dib);

// Expands a stored 256-colour thumbnail block of `blockBytes` bytes into a new 24-bit picture:
// height rows of 8-bit indexes (bottom-up, stride ((width × 8 + 31) div 32) × 4), the entry
// count in 2 bytes high byte first, then that many entries of blue, green, red. 0 for a bad
// size, a block shorter than its rows, count and entries, a count above 256, or when memory runs
// out. An index at or beyond the count gives black.
KAVREL_API DibHandle PicIO_DbToDib(const uint8_t* block, int32_t width, int32_t height, int32_t blockBytes);

// Draws the whole picture into `target` with its top-left corner at (0, 0), clipped to the
// target. The second argument is not used. 0 when at least one line was drawn, else -4.
KAVREL_API int32_t PicIO_DIBtoPicture(KavrelBitmap* target, int32_t unused, DibHandle dib);
