// The 256-colour palette builders: the median cut and the fast palette for thumbnails
// (popularity over a coarse colour grid); the two ways of mapping 24-bit pixels to a palette,
// and the bitmap exports built on them.
#pragma once
#include "Dib.h"
#include "KavrelApi.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kavrel {

// Palette entries are four bytes: blue, green, red, 0.
// Pixel rows are 24-bit (blue, green, red) of stride ((width × 3 + 3) / 4) × 4; index rows are
// one byte per pixel of stride ((width + 3) / 4) × 4. Both run bottom-up like the source.
inline int64_t Stride24(int64_t width) { return (width * 3 + 3) / 4 * 4; }
inline int64_t Stride8(int64_t width) { return (width + 3) / 4 * 4; }

// Builds a palette of at most `colors` entries (four bytes each: blue, green, red, 0) for
// bottom-up 24-bit rows of stride ((width × 3 + 3) / 4) × 4.
// When the picture has no more than `colors` distinct colours, the palette is exactly those
// colours in order of first appearance (first row in memory, left to right). Otherwise a median
// cut over a 16 × 64 × 32 (blue, green, red) histogram splits boxes, in mode 0 the most populous
// box at its median, in mode 1 the widest box at its middle, and writes one entry per box
// (the pixel-weighted mean of its cells), fewest pixels first.
// Returns the number of entries written; -1 for a non-positive size or count, a mode other
// than 0 or 1, or when memory runs out.
int32_t MakeMedianCutPalette(const uint8_t* pixels, uint8_t* palette, int32_t width, int32_t height, int32_t colors,
                             int32_t mode);

// Popularity palette: counts the pixels of the 4096 cells of an 8 × 32 × 16 (blue, green, red)
// grid and takes the most populous occupied cells (at most maxEntries), each as the middle of
// its cell. Cells of equal count come in cell-number order. Returns the number of entries,
// -1 for a bad size or when memory runs out.
int32_t MakePopularPalette(const uint8_t* pixels, uint8_t* palette, int32_t width, int32_t height,
                           int32_t maxEntries);

// Maps every pixel, rounded to the nearest multiple of 32 (blue), 8 (green) and 16 (red), to
// the palette entry closest by the sum of absolute differences (the first of equal entries).
// The bytes that pad each index row repeat the row's last index. `indexes` may share memory
// with `pixels`. Returns the index bytes written (index stride × height), -1 on a bad argument
// or when memory runs out.
int64_t MapToPopularPalette(const uint8_t* palette, int32_t entries, uint8_t* indexes, const uint8_t* pixels,
                            int32_t width, int32_t height);

// Maps every pixel's exact colour to the palette entry closest by the sum of absolute
// differences (the first of equal entries); padding as above; `indexes` may share memory with
// `pixels`. Returns the index bytes written, -1 on a bad argument or when memory runs out.
int64_t MapToNearestPalette(const uint8_t* palette, int32_t entries, uint8_t* indexes, const uint8_t* pixels,
                            int32_t width, int32_t height);

// Exact nearest-entry search (sum of absolute differences, lowest index among equals) that
// answers in a handful of comparisons: the colour cube is cut into 8 × 8 × 8 cells and each
// cell, at its first use, keeps only the entries that can be nearest to some colour inside it.
class NearestPalette {
public:
    // palette: `entries` four-byte entries (blue, green, red, x); entries in 1..256.
    NearestPalette(const uint8_t* palette, int32_t entries);
    int Find(uint8_t blue, uint8_t green, uint8_t red);

private:
    void BuildCell(int cell);

    int entries_;
    uint8_t blue_[256], green_[256], red_[256];
    // Per cell: start of its candidate list in candidates_ and its length (0 = not built yet).
    std::unique_ptr<uint32_t[]> cellStart_;
    std::unique_ptr<uint16_t[]> cellCount_;
    std::vector<uint8_t> candidates_;
};

} // namespace kavrel

// Reads the width × height part of `bitmap` at its top-left corner as 24 bits, writes a palette of at
// most 256 entries behind the 40-byte header in `header` (a buffer of 1064 bytes), the 8-bit
// index rows (bottom-up, stride ((width + 3) / 4) × 4) into `indexes`, and fills the header
// (8 bits, image size = the index bytes, colours-used 0). Returns the number of palette
// entries, -1 when an argument is bad, the bitmap is smaller than width × height, or memory runs out.
// Get256Thumb uses the popularity palette, Get256Bitmap the median cut.
KAVREL_API int32_t Get256Thumb(BitmapInfoHeader* header, const KavrelBitmap* bitmap, uint8_t* indexes, int32_t width,
                               int32_t height);
KAVREL_API int32_t Get256Bitmap(BitmapInfoHeader* header, const KavrelBitmap* bitmap, uint8_t* indexes,
                                int32_t width, int32_t height);
