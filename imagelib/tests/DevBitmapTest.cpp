/*
 * Checks the conversions between three forms of a picture: a thumbnail block of palette indexes, a
 * packed picture behind a handle, and a bitmap record with its own stride. MakeBlock lays out
 * blocks by hand for PicIO_DbToDib, while the two round trips build theirs from what PicIO_Bmp256
 * returns. PalGuard reads back the palettes made by PicIO_DibToPal. The expectations work on raw
 * bytes, so row padding, row order and the blue, green, red order all matter. Refused input must
 * give handle 0, or -4 from PicIO_DIBtoPicture. No test depends on another.
 */
#include "Bmp.h"
#include "Bmp256.h"
#include "DevBitmap.h"
#include "Dib.h"
#include "DibCore.h"
#include "Palette256.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace kavrel;
using namespace kavrel_test;

namespace {

// A thumbnail block: index rows, the count high byte first, then blue, green, red entries.
std::vector<uint8_t> MakeBlock(int w, int h, const std::vector<uint8_t>& indexes, int count,
                               const std::vector<Bgr>& entries)
{
    // Rows are padded to four bytes and the padding stays zero: width 3 takes 4 bytes, width 2
    // also 4.
    std::vector<uint8_t> block(Stride8(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) block[y * Stride8(w) + x] = indexes[y * w + x];
    // The count is written as given, even if it disagrees with the number of entries, so that a
    // test can build a block with a false claim.
    block.push_back(static_cast<uint8_t>(count >> 8));
    block.push_back(static_cast<uint8_t>(count));
    // Three bytes per entry, without the fourth byte that a picture's colour table has.
    for (const Bgr& e : entries) block.insert(block.end(), e.begin(), e.end());
    return block;
}

// The decoder takes a signed 32-bit length, which is also why a negative one can be tested.
int32_t Len(const std::vector<uint8_t>& v) { return static_cast<int32_t>(v.size()); }

} // namespace

TEST(DbToDib, ExpandsTheTwoPixelExample)
{
    // The first pixel uses the second entry, so a decoder that copied entries in order instead of
    // looking them up would fail. The block is one row 01 00 00 00, the count 00 02, then six
    // colour bytes.
    const auto block = MakeBlock(2, 1, {1, 0}, 2, {{10, 20, 30}, {40, 50, 60}});
    ASSERT_EQ(block.size(), 4u + 2 + 6);
    DibPtr d{PicIO_DbToDib(block.data(), 2, 1, Len(block))};
    ASSERT_NE(d.get(), 0u);
    const BitmapInfoHeader* h = DibHeader(d.get());
    ExpectHeader(h, 2, 1, 24);
    EXPECT_EQ(h->biClrUsed, 0u);
    EXPECT_EQ(PixelAt(d.get(), 0, 0), (Bgr{40, 50, 60}));
    EXPECT_EQ(PixelAt(d.get(), 1, 0), (Bgr{10, 20, 30}));
    // Padding of the 8-byte row is zero, so equal blocks give equal bytes.
    EXPECT_EQ(DibBits(d.get())[6], 0);
    EXPECT_EQ(DibBits(d.get())[7], 0);
}

TEST(DbToDib, CountIsStoredHighByteFirst)
{
    // Blue carries the entry number, so the decoded pixel shows which entry was used.
    std::vector<Bgr> entries(256);
    for (int i = 0; i < 256; ++i) entries[i] = {static_cast<uint8_t>(i), 1, 2};
    // 256 entries: bytes 01 00.
    const auto block = MakeBlock(1, 1, {255}, 256, entries);
    // A row of width 1 fills four bytes, so the count starts at offset 4. Read in the wrong order
    // it would be 1, and index 255 would lie beyond it and come out black.
    EXPECT_EQ(block[4], 1);
    EXPECT_EQ(block[5], 0);
    DibPtr d{PicIO_DbToDib(block.data(), 1, 1, Len(block))};
    ASSERT_NE(d.get(), 0u);
    EXPECT_EQ(PixelAt(d.get(), 0, 0), (Bgr{255, 1, 2}));
}

TEST(DbToDib, RefusesBlocksShorterThanTheyClaimAndCountsAbove256)
{
    // Two rows of 4 bytes, 2 count bytes and 3 entries of 3 bytes make 19. The cases below pass a
    // smaller length over the same intact data: 18 loses the last red byte, and 9 leaves just the
    // high byte of the count.
    const auto good = MakeBlock(3, 2, {0, 1, 2, 2, 1, 0}, 3, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    ASSERT_EQ(Len(good), 8 + 2 + 9);
    struct Case { const char* what; int32_t length; bool ok; };
    const Case cases[] = {
        {"exact length", 19, true},  {"longer is fine", 19, true}, {"last entry cut", 18, false},
        {"count cut", 9, false},     {"rows only", 8, false},      {"rows cut", 7, false},
        {"zero length", 0, false},   {"negative length", -1, false},
    };
    for (const Case& c : cases) {
        DibPtr d{PicIO_DbToDib(good.data(), 3, 2, c.length)};
        EXPECT_EQ(d.get() != 0, c.ok) << c.what;
    }
    // All 257 entries are present, so the length fits the claim and the count alone is the reason
    // to refuse.
    auto tooMany = MakeBlock(1, 1, {0}, 257, std::vector<Bgr>(257));
    EXPECT_EQ(PicIO_DbToDib(tooMany.data(), 1, 1, Len(tooMany)), 0u);
    EXPECT_EQ(PicIO_DbToDib(nullptr, 1, 1, 100), 0u);
    EXPECT_EQ(PicIO_DbToDib(good.data(), 0, 2, Len(good)), 0u);
    EXPECT_EQ(PicIO_DbToDib(good.data(), 3, -2, Len(good)), 0u);
    // Width × height far beyond the block's length is refused before any row is read.
    EXPECT_EQ(PicIO_DbToDib(good.data(), 0x7FFFFFFF, 0x7FFFFFFF, Len(good)), 0u);
}

TEST(DbToDib, IndexBeyondTheCountGivesBlack)
{
    // With a count of 1, index 1 is the first one out of range and 200 is far beyond; both have to
    // be caught before the entry is read.
    const auto block = MakeBlock(3, 1, {0, 1, 200}, 1, {{9, 8, 7}});
    DibPtr d{PicIO_DbToDib(block.data(), 3, 1, Len(block))};
    ASSERT_NE(d.get(), 0u);
    EXPECT_EQ(PixelAt(d.get(), 0, 0), (Bgr{9, 8, 7}));
    EXPECT_EQ(PixelAt(d.get(), 1, 0), (Bgr{0, 0, 0}));
    EXPECT_EQ(PixelAt(d.get(), 2, 0), (Bgr{0, 0, 0}));
}

TEST(DbToDib, BlockOfAReducedPictureDecodesToTheSamePixels)
{
    // A picture of at most 256 colours reduced to 8 bits, stored as a block and expanded again.
    const int w = 7, h = 5;
    DibPtr src{PicIO_DibCreate(w, h, 24)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = DibBits(src.get()) + y * DibStride(w, 24) + 3 * x;
            // Blue differs in each column and green in each row (at most 222 and 204, so nothing
            // wraps). That makes 35 distinct colours, few enough for a 256-entry table to hold
            // without loss.
            p[0] = static_cast<uint8_t>(x * 37), p[1] = static_cast<uint8_t>(y * 51), p[2] = static_cast<uint8_t>(x ^ y);
        }
    DibPtr reduced{PicIO_Bmp256(src.get())};
    ASSERT_NE(reduced.get(), 0u);
    // The colour table follows the 40-byte header, four bytes per entry.
    const uint8_t* table = reinterpret_cast<const uint8_t*>(reduced.get()) + 40;
    // The reduced picture's rows can be copied unchanged because the block uses the same stride
    // and row order.
    std::vector<uint8_t> block(DibBits(reduced.get()), DibBits(reduced.get()) + Stride8(w) * h);
    block.push_back(1), block.push_back(0);
    // Copies blue, green and red, and drops the fourth byte of each table entry.
    for (int i = 0; i < 256; ++i) block.insert(block.end(), table + 4 * i, table + 4 * i + 3);
    DibPtr back{PicIO_DbToDib(block.data(), w, h, Len(block))};
    ASSERT_NE(back.get(), 0u);
    // Equal sizes are asserted first, since the comparison below reads that many bytes from both
    // blocks.
    ASSERT_EQ(DibTotalSize(DibHeader(back.get())), DibTotalSize(DibHeader(src.get())));
    // Compares header, pixels and padding together; a 24-bit row here has 21 pixel bytes and 3 of
    // padding.
    EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(back.get()), reinterpret_cast<void*>(src.get()),
                          DibTotalSize(DibHeader(src.get()))),
              0);
}

namespace {

// A palette block (freed like a picture block) and its entries.
struct PalGuard {
    // Releases the block when the guard goes out of scope; h is a plain copy of the same handle
    // for reading and must not be freed separately.
    DibPtr owner;
    PaletteHandle h;
    explicit PalGuard(PaletteHandle block) : owner(block), h(block) {}
    const KavrelLogPalette* pal() const { return reinterpret_cast<const KavrelLogPalette*>(h); }
    // Gives red, green, blue, flags as ints, so that a failed comparison prints numbers. The index
    // is not checked and must be below palNumEntries.
    std::array<int, 4> At(int i) const
    {
        const KavrelPaletteEntry& e = KavrelPaletteEntries(pal())[i];
        return {e.peRed, e.peGreen, e.peBlue, e.peFlags};
    }
};

} // namespace

TEST(DibToPal, TrueColourPicturesGetTheFixed332Palette)
{
    for (const int bits : {16, 24, 32}) {
        DibPtr d{PicIO_DibCreate(2, 2, bits)};
        PalGuard p{PicIO_DibToPal(d.get())};
        ASSERT_NE(p.h, 0u) << bits;
        EXPECT_EQ(p.pal()->palVersion, 0x300);
        EXPECT_EQ(p.pal()->palNumEntries, 256);
        EXPECT_EQ(p.At(0), (std::array<int, 4>{0, 0, 0, 0}));
        // The index holds red in its low three bits, green in the next three and blue in the top
        // two. 9 is binary 00 001 001, one step of 32 in red and green; 64 is one blue step of 64;
        // 255 gives 7 × 32, 7 × 32 and 3 × 64.
        EXPECT_EQ(p.At(9), (std::array<int, 4>{32, 32, 0, 0}));
        EXPECT_EQ(p.At(64), (std::array<int, 4>{0, 0, 64, 0}));
        EXPECT_EQ(p.At(255), (std::array<int, 4>{224, 224, 192, 0}));
    }
}

TEST(DibToPal, TablePicturesGiveTheirTable)
{
    struct Case { int bits; uint32_t clrUsed; int entries; };
    // A biClrUsed of 0 means the full table for the depth, 2, 16 or 256 entries. A 24-bit picture
    // that names a count gives its own table instead of the fixed palette.
    const Case cases[] = {{8, 16, 16}, {4, 0, 16}, {1, 0, 2}, {8, 0, 256}, {24, 3, 3}};
    for (const Case& c : cases) {
        DibPtr d{PicIO_DibCreate(3, 3, c.bits)};
        if (c.clrUsed) {
            // A table of clrUsed entries after the header (the block is large enough for it).
            DibHeader(d.get())->biClrUsed = c.clrUsed;
        }
        uint8_t* table = reinterpret_cast<uint8_t*>(d.get()) + 40;
        // Red carries the entry number. In the 24-bit case the three entries take 12 bytes, which
        // fall inside the 36 bytes of pixel rows.
        for (int i = 0; i < c.entries; ++i) table[4 * i] = 1, table[4 * i + 1] = 2, table[4 * i + 2] = static_cast<uint8_t>(i);
        PalGuard p{PicIO_DibToPal(d.get())};
        ASSERT_NE(p.h, 0u) << c.bits;
        EXPECT_EQ(p.pal()->palNumEntries, c.entries) << c.bits;
        // Checking the last entry shows that the whole table was copied, and that blue, green, red
        // became red, green, blue.
        EXPECT_EQ(p.At(c.entries - 1), (std::array<int, 4>{c.entries - 1, 2, 1, 0})) << c.bits;
    }
}

TEST(DibToPal, RefusesOtherHeadersAndTablelessLowDepths)
{
    DibPtr d{PicIO_DibCreate(2, 2, 24)};
    DibHeader(d.get())->biSize = 108;
    EXPECT_EQ(PicIO_DibToPal(d.get()), 0u);
    // Restores the size so that the next refusal can come from the bit count alone.
    DibHeader(d.get())->biSize = 40;
    DibHeader(d.get())->biBitCount = 12;
    EXPECT_EQ(PicIO_DibToPal(d.get()), 0u);
    EXPECT_EQ(PicIO_DibToPal(0), 0u);
}

TEST(DdbToDib, CopiesTheBitmapBottomUpAtEachDepth)
{
    Bitmap bm(3, 2, 12);
    std::memcpy(bm.At(0, 0), Bgr{255, 0, 0}.data(), 3);    // top-left blue
    std::memcpy(bm.At(2, 1), Bgr{255, 255, 255}.data(), 3); // bottom-right white
    // Depth 0 asks for no particular depth and is expected to give 24 bits.
    for (const int bits : {0, 24, 32, 16, 8, 4, 1}) {
        DibPtr d{PicIO_DdbToDib(&bm.rec, 0, bits, 0)};
        ASSERT_NE(d.get(), 0u) << bits;
        const BitmapInfoHeader* h = DibHeader(d.get());
        const int depth = bits ? bits : 24;
        EXPECT_EQ(h->biSize, 40u);
        EXPECT_EQ(h->biBitCount, depth);
        EXPECT_EQ(h->biCompression, 0u);
        EXPECT_EQ(h->biSizeImage, DibStride(3, depth) * 2);
        // Depths up to 8 state their full table size (256, 16 or 2), and deeper ones state 0.
        EXPECT_EQ(h->biClrUsed, depth <= 8 ? (1u << depth) : 0u);
        const uint8_t* row0 = DibBits(d.get());                          // bottom row
        const uint8_t* row1 = row0 + DibStride(3, depth);            // top row
        switch (depth) {
        case 24:
            // The white pixel is the third in its row, hence offset 6 here and offset 8 at 32
            // bits.
            EXPECT_EQ(std::memcmp(row0 + 6, "\xFF\xFF\xFF", 3), 0);
            EXPECT_EQ(std::memcmp(row1, "\xFF\x00\x00", 3), 0);
            break;
        case 32:
            EXPECT_EQ(std::memcmp(row0 + 8, "\xFF\xFF\xFF\x00", 4), 0);
            EXPECT_EQ(std::memcmp(row1, "\xFF\x00\x00\x00", 4), 0);
            break;
        case 16:
            // Five bits per channel, low byte first and the top bit clear: white is 0x7FFF and
            // blue fills the low five bits, 0x001F.
            EXPECT_EQ(row0[4] | row0[5] << 8, 0x7FFF);
            EXPECT_EQ(row1[0] | row1[1] << 8, 0x001F);
            break;
        case 8: {
            // The stock colours: black 0, blue 16, white 19.
            EXPECT_EQ(row0[0], 0);
            EXPECT_EQ(row0[2], 19);
            EXPECT_EQ(row1[0], 16);
            break;
        }
        case 4:
            // Black 0, blue 12, white 15 among the 16 standard colours; leftmost in the high nibble.
            EXPECT_EQ(row0[0], 0x00);
            // The third pixel is the high nibble of the second byte; the low nibble is unused and
            // stays zero.
            EXPECT_EQ(row0[1], 0xF0);
            EXPECT_EQ(row1[0], 0xC0);
            break;
        case 1:
            // The leftmost pixel is bit 7, so the white third pixel is bit 5, 0x20. Blue maps to
            // index 0, the same as black.
            EXPECT_EQ(row0[0], 0x20);
            EXPECT_EQ(row1[0], 0x00);
            break;
        }
    }
}

TEST(DdbToDib, MapsToAGivenPalette)
{
    Bitmap bm(2, 1, 6);
    // Neither colour is in the palette, so the nearest entry has to be found: this one is closest
    // to green, entry 2, and the next to red, entry 1.
    std::memcpy(bm.At(0, 0), Bgr{10, 200, 10}.data(), 3);
    std::memcpy(bm.At(1, 0), Bgr{0, 0, 250}.data(), 3);
    // Version and count take 4 bytes, followed by three entries of 4. The vector owns this memory,
    // so the conversion must not free the palette it is given.
    std::vector<uint8_t> block(4 + 3 * 4);
    auto* pal = reinterpret_cast<KavrelLogPalette*>(block.data());
    pal->palVersion = 0x300;
    pal->palNumEntries = 3;
    KavrelPaletteEntries(pal)[0] = {0, 0, 0, 0};
    KavrelPaletteEntries(pal)[1] = {255, 0, 0, 0};
    KavrelPaletteEntries(pal)[2] = {0, 255, 0, 0};
    DibPtr d{PicIO_DdbToDib(&bm.rec, reinterpret_cast<PaletteHandle>(block.data()), 8, 0)};
    ASSERT_NE(d.get(), 0u);
    // The table has the full size for 8 bits although the palette supplies just three entries.
    EXPECT_EQ(DibHeader(d.get())->biClrUsed, 256u);
    const uint8_t* table = reinterpret_cast<const uint8_t*>(d.get()) + 40;
    EXPECT_EQ(table[4 * 1 + 2], 255) << "entries stored as blue, green, red";
    EXPECT_EQ(DibBits(d.get())[0], 2);
    EXPECT_EQ(DibBits(d.get())[1], 1);
}

TEST(DdbToDib, RefusesBadBitmapsDepthsAndCompression)
{
    Bitmap bm(2, 2, 6);
    EXPECT_EQ(PicIO_DdbToDib(nullptr, 0, 24, 0), 0u);
    EXPECT_EQ(PicIO_DdbToDib(&bm.rec, 0, 24, 1), 0u) << "no compressed form is produced";
    EXPECT_EQ(PicIO_DdbToDib(&bm.rec, 0, 2, 0), 0u);
    EXPECT_EQ(PicIO_DdbToDib(&bm.rec, 0, 12, 0), 0u);
    const KavrelLogPalette empty{0x300, 0};
    EXPECT_EQ(PicIO_DdbToDib(&bm.rec, reinterpret_cast<PaletteHandle>(&empty), 8, 0), 0u) << "nothing to map to";
    KavrelBitmap bad = bm.rec;
    // Two pixels need 6 bytes, so a stride of 5 cannot hold a row.
    bad.stride = 5;
    EXPECT_EQ(PicIO_DdbToDib(&bad, 0, 24, 0), 0u);
    // Starts again from the good record, leaving the null bits as the sole defect.
    bad = bm.rec;
    bad.bits = nullptr;
    EXPECT_EQ(PicIO_DdbToDib(&bad, 0, 24, 0), 0u);
}

TEST(DIBtoPicture, DrawsTopLeftAndClips)
{
    DibPtr d{PicIO_DibCreate(3, 2, 24)};
    // Bottom row in memory first: bottom-left red, top-right green.
    std::memcpy(DibBits(d.get()), Bgr{0, 0, 255}.data(), 3);
    // Skips the 12-byte bottom row, then two pixels of the top row.
    std::memcpy(DibBits(d.get()) + 12 + 6, Bgr{0, 255, 0}.data(), 3);

    Bitmap big(4, 3, 12);
    // The filler value shows up any write outside the picture's 3 by 2 area.
    std::memset(big.bits.data(), 0x55, big.bits.size());
    EXPECT_EQ(PicIO_DIBtoPicture(&big.rec, 0, d.get()), 0);
    EXPECT_EQ(std::memcmp(big.At(2, 0), "\x00\xFF\x00", 3), 0);
    EXPECT_EQ(std::memcmp(big.At(0, 1), "\x00\x00\xFF", 3), 0);
    EXPECT_EQ(big.At(3, 0)[0], 0x55) << "outside the picture untouched";
    EXPECT_EQ(big.At(0, 2)[0], 0x55);

    Bitmap small(1, 1, 3);
    EXPECT_EQ(PicIO_DIBtoPicture(&small.rec, 0, d.get()), 0);
    // Black is the right pixel here; drawing the rows without turning them over would give the red
    // of the bottom row.
    EXPECT_EQ(std::memcmp(small.At(0, 0), "\x00\x00\x00", 3), 0) << "top-left pixel of the picture";

    EXPECT_EQ(PicIO_DIBtoPicture(&small.rec, 0, 0), -4);
    EXPECT_EQ(PicIO_DIBtoPicture(nullptr, 0, d.get()), -4);
}

TEST(DIBtoPicture, DrawsPalettePicturesThroughTheirColours)
{
    DibPtr d{PicIO_DibCreate(2, 1, 8)};
    uint8_t* table = reinterpret_cast<uint8_t*>(d.get()) + 40;
    table[4 * 7] = 10, table[4 * 7 + 1] = 20, table[4 * 7 + 2] = 30;
    DibBits(d.get())[1] = 7;
    Bitmap bm(2, 1, 6);
    // With the filler in place, the black first pixel must really have been drawn from table entry
    // 0.
    std::memset(bm.bits.data(), 0x55, bm.bits.size());
    EXPECT_EQ(PicIO_DIBtoPicture(&bm.rec, 0, d.get()), 0);
    EXPECT_EQ(std::memcmp(bm.At(0, 0), "\x00\x00\x00", 3), 0);
    EXPECT_EQ(std::memcmp(bm.At(1, 0), "\x0A\x14\x1E", 3), 0);
    DibHeader(d.get())->biBitCount = 32;
    DibHeader(d.get())->biCompression = 3;
    EXPECT_EQ(PicIO_DIBtoPicture(&bm.rec, 0, d.get()), -4) << "a picture that cannot be converted draws nothing";
}

TEST(DbToDib, PaletteFilesSurviveReductionAndTheStoredBlock)
{
    // Conformance pictures of at most 256 colours: read, made 24-bit, reduced by median cut, stored
    // as a thumbnail block and expanded: every pixel comes back as it was.
    for (const char* name : {"pal1.bmp", "pal4.bmp", "pal4rle.bmp", "pal8.bmp", "pal8rle.bmp", "pal8w125.bmp"}) {
        const std::string path = std::string(KAVREL_FIXTURES) + "/bmpsuite/g/" + name;
        DibPtr file{PicIO_BmpRead(path.c_str())};
        ASSERT_NE(file.get(), 0u) << name;
        // The 24-bit form is the reference for the final comparison, as the files themselves
        // differ in depth and compression.
        DibPtr rgb{PicIO_Bmp24(file.get())};
        ASSERT_NE(rgb.get(), 0u) << name;
        DibPtr reduced{PicIO_Bmp256(rgb.get())};
        ASSERT_NE(reduced.get(), 0u) << name;
        const int w = DibHeader(rgb.get())->biWidth, h = DibHeader(rgb.get())->biHeight;
        const uint8_t* table = reinterpret_cast<const uint8_t*>(reduced.get()) + 40;
        std::vector<uint8_t> block(DibBits(reduced.get()), DibBits(reduced.get()) + Stride8(w) * h);
        // The count is 256 for each file, since the whole table is stored however few colours the
        // picture uses.
        block.push_back(1), block.push_back(0);
        for (int i = 0; i < 256; ++i) block.insert(block.end(), table + 4 * i, table + 4 * i + 3);
        DibPtr back{PicIO_DbToDib(block.data(), w, h, Len(block))};
        ASSERT_NE(back.get(), 0u) << name;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(PixelAt(back.get(), x, y), PixelAt(rgb.get(), x, y)) << name << " " << x << "," << y;
    }
}
