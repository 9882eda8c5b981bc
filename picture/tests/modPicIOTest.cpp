/*
 * Table-driven checks of the size, validity and pixel-offset arithmetic for DIBs held in memory.
 * Each table row becomes a fresh header block, is adjusted through its fields, and goes to the
 * function under test as a handle made from the block's address. The blocks hold no pixel rows, so
 * results have to come from the header fields, and huge dimensions cost no memory. A zero handle
 * is checked apart from the tables.
 */
#include "modPicIO.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A header-only block with the given fields (and room for a colour table).
struct Header {
    // 40 header bytes plus 256 colour entries of 4 bytes. The zero fill leaves biSizeImage and
    // biClrUsed at 0 until a test sets them.
    std::vector<uint8_t> block = std::vector<uint8_t>(40 + 1024, 0);
    BitmapInfoHeader& h() { return *reinterpret_cast<BitmapInfoHeader*>(block.data()); }
    // The handle is the block's own address, so it must not outlive this Header.
    DibHandle dib() { return reinterpret_cast<DibHandle>(block.data()); }
    Header(int32_t w, int32_t ht, uint16_t bits)
    {
        h().biSize = 40;
        h().biWidth = w;
        h().biHeight = ht;
        h().biPlanes = 1;
        h().biBitCount = bits;
    }
};

TEST(modPicIO, DibTotalSizeCases)
{
    struct Case {
        int32_t w, h;
        uint16_t bits;
        uint32_t sizeImage, clrUsed;
        // Header, 4 bytes per colour, then rows padded to 4 bytes: 5x1 at 24 bits with 3 colours
        // is 40 + 12 + 16, the 15-byte row being padded. The 32767-square case exceeds int32_t,
        // hence 64 bits.
        int64_t total;
    };
    const Case cases[] = {
        {3, 2, 1, 0, 0, 40 + 8 + 8},                // two entries, rows of 4 bytes
        {3, 2, 24, 0, 0, 40 + 12 * 2},
        {3, 2, 24, 100, 0, 40 + 100},               // the header's image size when larger
        {3, 2, 24, 4, 0, 40 + 24},                  // ... and the rows when they are
        {5, 1, 8, 0, 16, 40 + 64 + 8},              // colours used
        {5, 1, 24, 0, 3, 40 + 12 + 16},             // counted above 8 bits too
        {4, 3, 4, 0, 0, 40 + 64 + 12},
        {2, 2, 32, 0, 0, 40 + 16},
        {3, -2, 24, 0, 0, 40 + 24},                 // top-down rows count as well
        {32767, 32767, 32, 0, 0, 40 + int64_t{32767} * 32767 * 4},
    };
    for (const Case& c : cases) {
        Header d(c.w, c.h, c.bits);
        d.h().biSizeImage = c.sizeImage;
        d.h().biClrUsed = c.clrUsed;
        EXPECT_EQ(DibTotalSize(d.dib()), c.total) << c.w << "x" << c.h << "x" << c.bits;
    }
    EXPECT_EQ(DibTotalSize(0), 0);
}

// The unsigned biSizeImage and biClrUsed are refused here with the top bit set, where int32_t
// would read them as negative. Height -2 is refused too, although DibTotalSize still sizes it.
TEST(modPicIO, IsValidDibCases)
{
    struct Case {
        const char* name;
        // Applied to a valid 3x2 header of 8 bits, so a failing row points to the one field it
        // changed.
        void (*change)(BitmapInfoHeader&);
        bool valid;
    };
    const Case cases[] = {
        {"plain", [](BitmapInfoHeader&) {}, true},
        {"negative height", [](BitmapInfoHeader& h) { h.biHeight = -2; }, false},
        {"two planes", [](BitmapInfoHeader& h) { h.biPlanes = 2; }, false},
        {"15 bits", [](BitmapInfoHeader& h) { h.biBitCount = 15; }, false},
        {"width 32768", [](BitmapInfoHeader& h) { h.biWidth = 32768; }, false},
        {"width 32767", [](BitmapInfoHeader& h) { h.biWidth = 32767; }, true},
        {"height 0", [](BitmapInfoHeader& h) { h.biHeight = 0; }, false},
        {"version-5 header", [](BitmapInfoHeader& h) { h.biSize = 124; }, false},
        {"core header", [](BitmapInfoHeader& h) { h.biSize = 12; }, false},
        {"image size negative", [](BitmapInfoHeader& h) { h.biSizeImage = 0x80000000u; }, false},
        {"colours used negative", [](BitmapInfoHeader& h) { h.biClrUsed = 0xFFFFFFFFu; }, false},
        {"1 bit", [](BitmapInfoHeader& h) { h.biBitCount = 1; }, true},
        {"4 bits", [](BitmapInfoHeader& h) { h.biBitCount = 4; }, true},
        {"16 bits", [](BitmapInfoHeader& h) { h.biBitCount = 16; }, true},
        {"32 bits", [](BitmapInfoHeader& h) { h.biBitCount = 32; }, true},
        {"2 bits", [](BitmapInfoHeader& h) { h.biBitCount = 2; }, false},
    };
    for (const Case& c : cases) {
        Header d(3, 2, 8);
        c.change(d.h());
        EXPECT_EQ(IsValidDib(d.dib()), c.valid) << c.name;
    }
    EXPECT_FALSE(IsValidDib(0));
}

TEST(modPicIO, DibBitsOffsetCases)
{
    struct Case {
        uint16_t bits;
        uint32_t clrUsed;
        int64_t offset;
    };
    // With no colours stated, 8 bits means 256 entries: 40 + 1024 = 1064. At 24 bits the offset
    // ignores the colours used, while DibTotalSize counts them.
    const Case cases[] = {{1, 0, 48}, {4, 0, 104}, {8, 0, 1064}, {8, 16, 104}, {24, 0, 40}, {24, 3, 40}, {32, 0, 40}};
    for (const Case& c : cases) {
        Header d(3, 2, c.bits);
        d.h().biClrUsed = c.clrUsed;
        EXPECT_EQ(DibBitsOffset(d.dib()), c.offset) << c.bits << " bits, " << c.clrUsed << " used";
    }
    EXPECT_EQ(DibBitsOffset(0), 0);
    Header one(3, 2, 1);
    // The offset of 48 plus two rows of 4 bytes.
    EXPECT_EQ(DibTotalSize(one.dib()), 56);
    int32_t w = 0, h = 0, bits = 0;
    GetDibInfo(one.dib(), w, h, bits);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(bits, 1);
}

} // namespace
