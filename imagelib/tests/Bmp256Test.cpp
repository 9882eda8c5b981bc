/*
 * Checks the reduction of pictures to 8 bits with a 256-colour table. Test pictures are built in
 * memory from a colour function, reduced, and the result is read as raw bytes: a 40-byte header,
 * the table of four-byte entries, then index rows padded to four bytes. Pictures with few colours
 * must keep them exactly, and those with more go through a median cut, so several tests choose
 * their colour count to land on one side or the other. The palette routine is also called directly
 * with tiny rows whose box means can be worked out by hand.
 */
#include "Bmp256.h"
#include "Dib.h"
#include "DibCore.h"
#include "Palette256.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

using namespace kavrel;
using namespace kavrel_test;

namespace {

// A 24-bit picture whose pixel (x, y) is colour(x, y), y counting rows in memory (bottom-up).
DibHandle MakeDib24(int w, int h, const std::function<Bgr(int, int)>& colour)
{
    // The caller owns the returned handle, and the tests put it into a DibPtr at once. Only the
    // three colour bytes of each pixel are written here, so a test must not rely on what the row
    // padding of the source holds.
    const DibHandle d = PicIO_DibCreate(w, h, 24);
    uint8_t* bits = DibBits(d);
    const int64_t stride = DibStride(w, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memcpy(bits + y * stride + 3 * x, colour(x, y).data(), 3);
    return d;
}

// 200 distinct colours, colour i at memory position i.
Bgr Distinct(int i) { return {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)}; }

} // namespace

// The 20 by 10 pixels give 200 different colours, which fit into 256 entries, so entry i must be
// colour i and the pixel at position i must hold index i. A width of 20 needs no padding at 8
// bits, hence the plain y * 20 + x.
TEST(Bmp256, FewColoursGiveExactlyThoseColoursInOrderOfAppearance)
{
    DibPtr src{MakeDib24(20, 10, [](int x, int y) { return Distinct(y * 20 + x); })};
    DibPtr out{PicIO_Bmp256(src.get())};
    ASSERT_NE(out.get(), 0u);
    const BitmapInfoHeader* h = DibHeader(out.get());
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biWidth, 20);
    EXPECT_EQ(h->biHeight, 10);
    EXPECT_EQ(h->biBitCount, 8);
    EXPECT_EQ(h->biCompression, 0u);
    EXPECT_EQ(h->biSizeImage, 0u);
    EXPECT_EQ(h->biClrUsed, 0u);
    // A biClrUsed of 0 stands for the full table at 8 bits, so the indexes begin after 256 entries
    // of four bytes even though only 200 are used.
    EXPECT_EQ(DibBitsOffset(h), 40 + 1024);
    const uint8_t* table = reinterpret_cast<const uint8_t*>(out.get()) + 40;
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(Entry(table, i), Distinct(i)) << i;
        EXPECT_EQ(table[4 * i + 3], 0) << i;
    }
    for (int i = 200 * 4; i < 1024; ++i) EXPECT_EQ(table[i], 0) << "unused table byte " << i;
    const uint8_t* idx = table + 1024;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) EXPECT_EQ(idx[y * 20 + x], y * 20 + x);
}

TEST(Bmp256, RowPaddingRepeatsTheLastIndex)
{
    // Both the exact palette (few colours) and the median cut (many) pad the same way.
    for (const int rows : {2, 80}) {
        // Two rows have at most 10 colours; 80 rows have 400, since x * 50 and y * 3 stay distinct
        // within a byte, and so pass the 256 limit. Five indexes are padded to a row of 8, which
        // leaves bytes 5 to 7 to repeat byte 4.
        DibPtr src{MakeDib24(5, rows, [](int x, int y) {
            return Bgr{static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 3), static_cast<uint8_t>(x * y)};
        })};
        DibPtr out{PicIO_Bmp256(src.get())};
        ASSERT_NE(out.get(), 0u);
        const uint8_t* idx = DibBits(out.get());
        for (int y = 0; y < rows; ++y)
            for (int k = 5; k < 8; ++k) EXPECT_EQ(idx[y * 8 + k], idx[y * 8 + 4]) << "rows " << rows << " y " << y;
    }
}

TEST(Bmp256, LoneWhiteBoxTakesTheLowerCellEdges)
{
    // 300 dark colours inside one histogram cell and one white pixel: the median cut can only
    // separate two boxes, the smaller (white) first.
    DibPtr src{MakeDib24(31, 10, [](int x, int y) {
        // The dark pixels are all different because i is split into i % 16, i / 16 % 4 and i / 64.
        // With the white one that makes 310 colours, too many for the exact palette, yet the dark
        // ones share one cell of 16 by 4 by 8 levels.
        const int i = y * 31 + x;
        if (i == 305) return Bgr{255, 255, 255};
        return Bgr{static_cast<uint8_t>(i % 16), static_cast<uint8_t>(i / 16 % 4), static_cast<uint8_t>(i / 64)};
    })};
    DibPtr out{PicIO_Bmp256(src.get())};
    ASSERT_NE(out.get(), 0u);
    const uint8_t* table = reinterpret_cast<const uint8_t*>(out.get()) + 40;
    // White falls to the lower edges of its cell: 255 becomes 240 in steps of 16, 252 in steps of
    // 4 and 248 in steps of 8.
    EXPECT_EQ(Entry(table, 0), (Bgr{240, 252, 248}));
    EXPECT_EQ(Entry(table, 1), (Bgr{0, 0, 0}));
    for (int i = 8; i < 1024; ++i) ASSERT_EQ(table[i], 0) << i;
    const uint8_t* idx = table + 1024;
    // Rows of 31 indexes are stored in 32 bytes, so pixel i lies at i / 31 * 32 + i % 31. White
    // pixel 305 is column 26 of row 9.
    for (int i = 0; i < 310; ++i) EXPECT_EQ(idx[i / 31 * 32 + i % 31], i == 305 ? 0 : 1) << i;
}

// The expected index is found by a full search over the finished table, using the sum of the three
// channel differences. This ties the pixel mapping to the entries actually written, whatever way
// the palette came about.
TEST(Bmp256, ManyColoursGive256EntriesAndEveryPixelItsNearest)
{
    DibPtr src{MakeDib24(64, 48, [](int x, int y) {
        return Bgr{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5), static_cast<uint8_t>((x * y) & 255)};
    })};
    DibPtr out{PicIO_Bmp256(src.get())};
    ASSERT_NE(out.get(), 0u);
    const uint8_t* table = reinterpret_cast<const uint8_t*>(out.get()) + 40;
    const uint8_t* idx = table + 1024;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const Bgr c = PixelAt(src.get(), x, y);
            // 768 is above the largest possible distance, 3 * 255 = 765, so entry 0 is always
            // accepted first. The strict comparison then keeps the lowest index when two entries
            // are equally near.
            int best = 768, bestIndex = 0;
            for (int i = 0; i < 256; ++i) {
                const Bgr e = Entry(table, i);
                const int d = std::abs(c[0] - e[0]) + std::abs(c[1] - e[1]) + std::abs(c[2] - e[2]);
                if (d < best) best = d, bestIndex = i;
            }
            ASSERT_EQ(idx[y * 64 + x], bestIndex) << x << "," << y;
        }
    // Entries are means of lower cell edges, so no channel passes the top cell's edge.
    for (int i = 0; i < 256; ++i) {
        EXPECT_LE(table[4 * i], 240);
        EXPECT_LE(table[4 * i + 1], 252);
        EXPECT_LE(table[4 * i + 2], 248);
    }
}

TEST(Bmp256, PicturesOfFewBitsComeBackAsCopies)
{
    DibPtr src{PicIO_DibCreate(7, 3, 8)};
    uint8_t* raw = reinterpret_cast<uint8_t*>(src.get());
    // Filling starts right after the 40-byte header and so covers table, indexes and row padding.
    // The later memcmp over the total size therefore notices a copy that drops or rebuilds any
    // part of them.
    for (int64_t i = 40; i < DibTotalSize(DibHeader(src.get())); ++i) raw[i] = static_cast<uint8_t>(i * 13);
    for (auto fn : {PicIO_Bmp256, PicIO_Bmp256Thumb}) {
        DibPtr out{fn(src.get())};
        ASSERT_NE(out.get(), 0u);
        EXPECT_NE(out.get(), src.get());
        ASSERT_EQ(DibTotalSize(DibHeader(out.get())), DibTotalSize(DibHeader(src.get())));
        EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(out.get()), raw, DibTotalSize(DibHeader(src.get()))), 0);
    }
}

// The header of one 4 by 4 block is altered step by step, and each refusal must come from the
// header alone. At 60000 by 60000 the result would need 3.6 billion index bytes, while the block
// behind the header still holds only 16 pixels.
TEST(Bmp256, RefusesWhatCannotBeReduced)
{
    EXPECT_EQ(PicIO_Bmp256(0), 0u);
    EXPECT_EQ(PicIO_Bmp256Thumb(0), 0u);
    DibPtr bad{PicIO_DibCreate(4, 4, 24)};
    DibHeader(bad.get())->biHeight = -4;
    EXPECT_EQ(PicIO_Bmp256(bad.get()), 0u);
    DibHeader(bad.get())->biHeight = 4;
    DibHeader(bad.get())->biWidth = 0;
    EXPECT_EQ(PicIO_Bmp256Thumb(bad.get()), 0u);
    // A result above the library's 2 GiB bound is refused before any pixel is read.
    DibHeader(bad.get())->biWidth = 60000;
    DibHeader(bad.get())->biHeight = 60000;
    EXPECT_EQ(PicIO_Bmp256(bad.get()), 0u);
    EXPECT_EQ(PicIO_Bmp256Thumb(bad.get()), 0u);
}

TEST(Bmp256, PixelsFollowTheDeclaredHeaderAndTable)
{
    // A 24-bit picture with a 108-byte header and a 2-entry table: the pixels are read after them
    // and the result has the usual 40-byte header.
    const int w = 3, h = 2;
    const int64_t stride = DibStride(w, 24);
    std::vector<uint8_t> block(108 + 8 + stride * h, 0);
    BitmapInfoHeader hdr{};
    hdr.biSize = 108, hdr.biWidth = w, hdr.biHeight = h, hdr.biPlanes = 1, hdr.biBitCount = 24, hdr.biClrUsed = 2;
    std::memcpy(block.data(), &hdr, 40);
    // The filler covers the rest of the long header and the two table entries. Pixels read from
    // offset 40 or 108 instead of 116 would bring 0xEE into the palette.
    for (int i = 40; i < 116; ++i) block[i] = 0xEE;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = block.data() + 116 + y * stride + 3 * x;
            p[0] = static_cast<uint8_t>(10 * x), p[1] = static_cast<uint8_t>(20 * y), p[2] = 7;
        }
    // The vector keeps ownership of the source block, so its address is passed as a bare handle
    // and only the result goes into a DibPtr.
    DibPtr out{PicIO_Bmp256(reinterpret_cast<DibHandle>(block.data()))};
    ASSERT_NE(out.get(), 0u);
    EXPECT_EQ(DibHeader(out.get())->biSize, 40u);
    EXPECT_EQ(DibHeader(out.get())->biClrUsed, 0u);
    const uint8_t* table = reinterpret_cast<const uint8_t*>(out.get()) + 40;
    EXPECT_EQ(Entry(table, 0), (Bgr{0, 0, 7}));
    // The six pixels have six colours in order of appearance, so entry 5 is x = 2, y = 1: blue 10
    // * 2, green 20 * 1, red 7.
    EXPECT_EQ(Entry(table, 5), (Bgr{20, 20, 7}));
}

TEST(Bmp256Thumb, TableHoldsExactlyTheColoursFound)
{
    // Two colours in two grid cells, the second more frequent.
    DibPtr src{MakeDib24(5, 3, [](int x, int) { return x == 0 ? Bgr{200, 100, 50} : Bgr{0, 0, 255}; })};
    DibPtr out{PicIO_Bmp256Thumb(src.get())};
    ASSERT_NE(out.get(), 0u);
    const BitmapInfoHeader* h = DibHeader(out.get());
    EXPECT_EQ(h->biBitCount, 8);
    EXPECT_EQ(h->biClrUsed, 2u);
    EXPECT_EQ(h->biSizeImage, 0u);
    EXPECT_EQ(DibBitsOffset(h), 48);
    const uint8_t* table = reinterpret_cast<const uint8_t*>(out.get()) + 40;
    // The 12 pixels of the frequent colour come before the 3 of the other. The values fit the
    // centres of cells 32, 8 and 16 levels wide in blue, green and red: 200 lies in 192..223 with
    // centre 208, and 50 in 48..63 with centre 56.
    EXPECT_EQ(Entry(table, 0), (Bgr{16, 4, 248}));
    EXPECT_EQ(Entry(table, 1), (Bgr{208, 100, 56}));
    const uint8_t* idx = table + 8;
    for (int y = 0; y < 3; ++y) {
        const uint8_t expect[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(idx + y * 8, expect, 8), 0) << y;
    }
}

TEST(MedianCutPalette, SplitsAtTheMedianOrInTheMiddle)
{
    // Pixels differ in red only (levels 0..3, lower cell edges 0, 8, 16, 24); two boxes asked.
    struct Case {
        // Worked cases, 8 pixels each. {5,1,1,1}: level 0 alone reaches half, leaving 8, 16 and 24
        // with mean 16. {1,1,1,5}: half is reached only at the top level, so the cut falls below
        // it and gives means 8 and 24. By extent the same counts split into levels 0 and 1, mean
        // 4, and levels 2 and 3, (16 + 5 * 24) / 6 = 22 after truncation.
        const char* what;
        int mode;
        std::array<int, 4> counts; // pixels on red levels 0..3
        std::array<int, 2> reds;   // the entries' red, fewest pixels first
    };
    const Case cases[] = {
        {"population, half reached at level 0", 0, {5, 1, 1, 1}, {16, 0}},
        {"population, stops below the highest level", 0, {1, 1, 1, 5}, {8, 24}},
        {"extent, cut in the middle", 1, {1, 1, 1, 5}, {4, 22}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> px;
        for (int level = 0; level < 4; ++level)
            for (int n = 0; n < c.counts[level]; ++n) {
                // Distinct colours inside the cell, so that the exact palette does not apply.
                px.insert(px.end(), {static_cast<uint8_t>(px.size() % 16), 0, static_cast<uint8_t>(level * 8 + n % 8)});
            }
        const int w = static_cast<int>(px.size() / 3);
        px.resize(Stride24(w), 0);
        uint8_t pal[8 * 4] = {};
        // Bytes 2 and 6 of the palette are the red bytes of entries 0 and 1. The result is the
        // number of entries made, so both boxes must have been produced.
        ASSERT_EQ(MakeMedianCutPalette(px.data(), pal, w, 1, 2, c.mode), 2) << c.what;
        EXPECT_EQ(pal[2], c.reds[0]) << c.what;
        EXPECT_EQ(pal[6], c.reds[1]) << c.what;
    }
}

TEST(MedianCutPalette, RefusesBadArguments)
{
    uint8_t px[12] = {};
    uint8_t pal[16] = {};
    EXPECT_EQ(MakeMedianCutPalette(px, pal, 0, 1, 4, 0), -1);
    EXPECT_EQ(MakeMedianCutPalette(px, pal, 1, 0, 4, 0), -1);
    EXPECT_EQ(MakeMedianCutPalette(px, pal, 1, 1, 0, 0), -1);
    EXPECT_EQ(MakeMedianCutPalette(px, pal, 1, 1, 4, 2), -1);
    // The one valid call: a single pixel gives one entry although four were allowed, so the result
    // counts colours found and not colours asked for.
    EXPECT_EQ(MakeMedianCutPalette(px, pal, 1, 1, 4, 1), 1);
}

TEST(Bmp256, SixteenAndThirtyTwoBitPicturesAreConvertedFirst)
{
    // 16 bits: 0x7FFF is (248, 248, 248) and 0x001F pure blue (248, 0, 0); 32 bits: the fourth byte goes.
    DibPtr p16{PicIO_DibCreate(3, 1, 16)};
    const uint8_t words[] = {0xFF, 0x7F, 0x1F, 0x00, 0xFF, 0x7F};
    std::memcpy(DibBits(p16.get()), words, sizeof words);
    DibPtr p32{PicIO_DibCreate(2, 1, 32)};
    const uint8_t quads[] = {1, 2, 3, 99, 4, 5, 6, 99};
    std::memcpy(DibBits(p32.get()), quads, sizeof quads);
    struct Case { DibHandle src; std::vector<Bgr> colours; std::vector<int> indexes; };
    const Case cases[] = {
        {p16.get(), {{248, 248, 248}, {248, 0, 0}}, {0, 1, 0}},
        {p32.get(), {{1, 2, 3}, {4, 5, 6}}, {0, 1}},
    };
    for (const Case& c : cases) {
        for (auto fn : {PicIO_Bmp256, PicIO_Bmp256Thumb}) {
            DibPtr out{fn(c.src)};
            ASSERT_NE(out.get(), 0u);
            EXPECT_EQ(DibHeader(out.get())->biBitCount, 8);
            EXPECT_EQ(DibHeader(out.get())->biWidth, DibHeader(c.src)->biWidth);
            // Exact colours and indexes are compared for the full reduction only, because the
            // thumbnail variant writes cell values instead of the source colours.
            if (fn == PicIO_Bmp256) {
                const uint8_t* table = reinterpret_cast<const uint8_t*>(out.get()) + 40;
                for (size_t i = 0; i < c.colours.size(); ++i) EXPECT_EQ(Entry(table, static_cast<int>(i)), c.colours[i]);
                for (size_t x = 0; x < c.indexes.size(); ++x) EXPECT_EQ(table[1024 + x], c.indexes[x]);
            }
        }
    }
    // A 32-bit picture with bit-field masks cannot be converted.
    DibHeader(p32.get())->biCompression = 3;
    EXPECT_EQ(PicIO_Bmp256(p32.get()), 0u);
    EXPECT_EQ(PicIO_Bmp256Thumb(p32.get()), 0u);
}
