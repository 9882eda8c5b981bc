// Rectangle copies, keyed and blended copies, and fills of packed pictures.
#include "DibBlt.h"
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using namespace kavrel_test;

namespace {

// Each pixel spells out its own position, blue for x and green for y, so a misplaced pixel shows
// where it came from. The + 1 keeps both bytes above zero in these small pictures: Coord(0, 0) is
// (1, 1, 0x40) and can't be mistaken for kBlack.
Bgr Coord(int x, int y) { return Bgr{static_cast<uint8_t>(x + 1), static_cast<uint8_t>(y + 1), 0x40}; }
// PicIO_DibCreate hands out zeroed pixels, so black marks the places a copy did not write.
const Bgr kBlack{0, 0, 0};

} // namespace

// The rectangle covers destination columns -3..6. Clipping its left side must move the source
// start by the same 3 columns: source columns 3..9 land on 0..6, and columns 7..9 stay black.
TEST(DibBlt, NegativeDestinationXDropsTheLeftColumns)
{
    DibPtr src{Dib24(10, 10, Coord)};
    DibPtr dst{PicIO_DibCreate(10, 10, 24)};
    EXPECT_EQ(PicIO_DibBlt(dst.get(), -3, 0, 10, 10, src.get(), 0, 0), 0);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x <= 6; ++x) EXPECT_EQ(Top(dst.get(), x, y), Coord(x + 3, y));
        for (int x = 7; x < 10; ++x) EXPECT_EQ(Top(dst.get(), x, y), kBlack);
    }
}

TEST(DibBlt, NegativeDestinationYDropsTheTopRows)
{
    DibPtr src{Dib24(10, 10, Coord)};
    DibPtr dst{PicIO_DibCreate(10, 10, 24)};
    EXPECT_EQ(PicIO_DibBlt(dst.get(), 0, -2, 10, 5, src.get(), 0, 0), 0);
    for (int x = 0; x < 10; ++x) {
        for (int y = 0; y < 3; ++y) EXPECT_EQ(Top(dst.get(), x, y), Coord(x, y + 2));
        for (int y = 3; y < 10; ++y) EXPECT_EQ(Top(dst.get(), x, y), kBlack);
    }
}

TEST(DibBlt, CopiesARectangleBetweenPicturesOfOtherSizes)
{
    DibPtr src{Dib24(7, 6, Coord)};
    DibPtr dst{PicIO_DibCreate(5, 4, 24)};
    // Source (2..4, 1..3) to destination (1..3, 0..2); a negative source x shifts the other way.
    EXPECT_EQ(PicIO_DibBlt(dst.get(), 1, 0, 3, 3, src.get(), 2, 1), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Top(dst.get(), x + 1, y), Coord(x + 2, y + 1));
    // These three pixels lie just left of, right of and below the copied rectangle, so a copy one
    // pixel too wide or too high is noticed.
    EXPECT_EQ(Top(dst.get(), 0, 0), kBlack);
    EXPECT_EQ(Top(dst.get(), 4, 0), kBlack);
    EXPECT_EQ(Top(dst.get(), 1, 3), kBlack);

    DibPtr d2{PicIO_DibCreate(5, 4, 24)};
    // The source has no columns -2 and -1, so destination columns 0 and 1 get nothing and source
    // column 0 lands on column 2.
    EXPECT_EQ(PicIO_DibBlt(d2.get(), 0, 0, 4, 1, src.get(), -2, 0), 0);
    EXPECT_EQ(Top(d2.get(), 2, 0), Coord(0, 0));
    EXPECT_EQ(Top(d2.get(), 3, 0), Coord(1, 0));
    EXPECT_EQ(Top(d2.get(), 1, 0), kBlack);
}

// BitsOf includes the padding, so the final comparison holds only if the marker byte travels along
// with the nine pixel bytes of its row.
TEST(DibBlt, WholePictureCopyTakesThePadding)
{
    DibPtr src{Dib24(3, 4, Coord)};
    uint8_t* bits = kavrel::DibBits(src.get());
    bits[9] = 0xEE; // padding of the first row (stride 12)
    DibPtr dst{PicIO_DibCreate(3, 4, 24)};
    EXPECT_EQ(PicIO_DibBlt(dst.get(), 0, 0, 3, 4, src.get(), 0, 0), 0);
    EXPECT_EQ(BitsOf(dst.get()), BitsOf(src.get()));
}

// Far-out and huge rectangles are clipped in 64 bits: nothing outside is touched.
TEST(DibBlt, RectanglesOutsideOrHugeWriteOnlyInside)
{
    DibPtr src{Dib24(6, 5, Coord)};
    DibPtr dst{PicIO_DibCreate(6, 5, 24)};
    const std::vector<uint8_t> blank = BitsOf(dst.get());
    // Each of these rectangles has no pixel inside both pictures: it starts at or past an edge,
    // ends before one, or has a zero or negative size. INT_MAX + 3 would overflow an int and could
    // wrap back into view; INT_MIN with size INT_MAX ends at -1, still outside.
    struct Case {
        int dx, dy, w, h, sx, sy;
    } outside[] = {
        {6, 0, 3, 3, 0, 0},   {0, 5, 3, 3, 0, 0},   {-10, 0, 3, 3, 0, 0}, {0, 0, 3, 3, 6, 0},
        {0, 0, 0, 3, 0, 0},   {0, 0, 3, -2, 0, 0},  {INT_MAX, 0, 3, 3, 0, 0}, {0, INT_MIN, 3, 3, 0, 0},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
    };
    for (const Case& c : outside) {
        // A rectangle clipped down to nothing counts as success, 0; the -1 result is for pictures
        // that are refused.
        EXPECT_EQ(PicIO_DibBlt(dst.get(), c.dx, c.dy, c.w, c.h, src.get(), c.sx, c.sy), 0);
        EXPECT_EQ(PicIO_DibMaskBlt(dst.get(), c.dx, c.dy, c.w, c.h, src.get(), c.sx, c.sy, -1, 100), 0);
        EXPECT_EQ(BitsOf(dst.get()), blank) << c.dx << "," << c.dy;
    }
    EXPECT_EQ(PicIO_DibBlt(dst.get(), 0, 0, INT_MAX, 5, src.get(), 0, 0), 0);
    EXPECT_EQ(Top(dst.get(), 5, 4), Coord(5, 4));
    // This box ends at -1 in both directions and so writes nothing, which the last check on pixel
    // (1, 4) confirms.
    EXPECT_EQ(PicIO_DibBox(dst.get(), INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0x010203), 0);
    // Clipped to columns 2..5 and rows 1..4, this box reaches the corner (5, 4) but leaves column
    // 1 with the copied pixels.
    EXPECT_EQ(PicIO_DibBox(dst.get(), 2, 1, INT_MAX, INT_MAX, 0x0A0B0C), 0);
    EXPECT_EQ(Top(dst.get(), 5, 4), (Bgr{0x0A, 0x0B, 0x0C}));
    EXPECT_EQ(Top(dst.get(), 1, 4), Coord(1, 4));
}

// A picture copied onto itself, overlapping, comes out as if copied from a copy.
TEST(DibBlt, CopyOntoItselfReadsNothingAlreadyWritten)
{
    // Both directions are needed: an order of rows and pixels that suits a move down and right
    // overwrites unread source pixels on a move up and left.
    for (int shift : {1, -1}) {
        DibPtr pic{Noise24(9, 8, 21)};
        DibPtr copy{PicIO_DibCopy(pic.get())};
        DibPtr want{PicIO_DibCopy(pic.get())};
        // The expected picture reads from a separate copy, so overlap can't influence it.
        ASSERT_EQ(PicIO_DibBlt(want.get(), 1 + shift, 1 + shift, 6, 6, copy.get(), 1, 1), 0);
        ASSERT_EQ(PicIO_DibBlt(pic.get(), 1 + shift, 1 + shift, 6, 6, pic.get(), 1, 1), 0);
        EXPECT_EQ(BitsOf(pic.get()), BitsOf(want.get())) << shift;

        // The same seed gives the same noise, so copy still equals pic2 before the blend and can
        // serve as the source for want2.
        DibPtr pic2{Noise24(9, 8, 21)};
        DibPtr want2{PicIO_DibCopy(pic2.get())};
        ASSERT_EQ(PicIO_DibMaskBlt(want2.get(), 1 + shift, 1 + shift, 6, 6, copy.get(), 1, 1, 0, 50), 0);
        ASSERT_EQ(PicIO_DibMaskBlt(pic2.get(), 1 + shift, 1 + shift, 6, 6, pic2.get(), 1, 1, 0, 50), 0);
        EXPECT_EQ(BitsOf(pic2.get()), BitsOf(want2.get())) << shift;
    }
}

TEST(DibBlt, KeyColourIsTransparent)
{
    // Odd source columns are white, the key colour, and must let the grey 9 below show through;
    // even ones are red and replace it entirely at 100 percent.
    const Bgr white{255, 255, 255}, red{0, 0, 255};
    DibPtr src{Dib24(4, 2, [&](int x, int) { return x % 2 ? white : red; })};
    DibPtr dst{Flat24(4, 2, Grey(9))};
    EXPECT_EQ(PicIO_DibMaskBlt(dst.get(), 0, 0, 4, 2, src.get(), 0, 0, 0xFFFFFF, 100), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Top(dst.get(), x, y), x % 2 ? Grey(9) : red);
}

TEST(DibBlt, PercentBlendsOverTheDestination)
{
    DibPtr src{Flat24(3, 3, Bgr{200, 200, 10})};
    // Percentages below 0 act as 0 and those above 100 as 100. At 50, green becomes (50 + 200) / 2
    // = 125. The key 0x000000 matches no source pixel, so the percentage alone decides the result.
    struct Case {
        int percent;
        Bgr want;
    } cases[] = {
        {0, {100, 50, 90}}, {-20, {100, 50, 90}}, {50, {150, 125, 50}}, {100, {200, 200, 10}}, {250, {200, 200, 10}},
        {30, {130, 95, 66}}, // trunc(100 × 0.7 + 200 × 0.3) = 130, trunc(90 × 0.7 + 10 × 0.3) = 66
    };
    for (const Case& c : cases) {
        DibPtr dst{Flat24(3, 3, Bgr{100, 50, 90})};
        EXPECT_EQ(PicIO_DibMaskBlt(dst.get(), 0, 0, 3, 3, src.get(), 0, 0, 0x000000, c.percent), 0);
        EXPECT_EQ(Top(dst.get(), 1, 1), c.want) << c.percent;
    }
}

TEST(DibBlt, BoxFillsTheClippedRectangle)
{
    DibPtr pic{Flat24(5, 4, Grey(1))};
    // Columns -1..1 and rows 2..6 are clipped to columns 0..1 and rows 2..3.
    EXPECT_EQ(PicIO_DibBox(pic.get(), -1, 2, 3, 5, 0x332211), 0); // colour: blue 0x33, green 0x22, red 0x11
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(Top(pic.get(), x, y), ((x < 2 && y >= 2) ? Bgr{0x33, 0x22, 0x11} : Grey(1))) << x << "," << y;
    // The same with a grey, which fills runs of bytes.
    DibPtr g{Flat24(5, 4, Grey(1))};
    // Columns 3..11 are clipped to 3..4, and rows -1..0 to row 0 alone.
    EXPECT_EQ(PicIO_DibBox(g.get(), 3, -1, 9, 2, 0x505050), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Top(g.get(), x, y), (x >= 3 && y == 0) ? Grey(0x50) : Grey(1));
}

TEST(DibBlt, GreyOverTheWholePictureSetsThePadding)
{
    DibPtr pic{PicIO_DibCreate(3, 3, 24)}; // stride 12: three padding bytes per row
    EXPECT_EQ(PicIO_DibBox(pic.get(), 0, 0, 3, 3, 0x808080), 0);
    EXPECT_EQ(BitsOf(pic.get()), std::vector<uint8_t>(36, 128));
    EXPECT_EQ(PicIO_DibCls(pic.get(), 0x404040), 0);
    EXPECT_EQ(BitsOf(pic.get()), std::vector<uint8_t>(36, 64));
    // A colour with unequal bytes can't be laid down as one repeated byte; its low byte is red, so
    // the pixel reads (0, 0, 255).
    EXPECT_EQ(PicIO_DibCls(pic.get(), 0x0000FF), 0);
    EXPECT_EQ(Top(pic.get(), 2, 2), (Bgr{0, 0, 255}));
}

TEST(DibBlt, GreyBeyondTheRightEdgeWritesNothing)
{
    DibPtr pic{Flat24(4, 4, Grey(7))};
    const std::vector<uint8_t> before = BitsOf(pic.get());
    // Width left after clipping is 4 - 4 = 0 here and 4 - 9 = -5 in the next call. Both must count
    // as empty, for a grey as well as for a colour; a negative width taken as a byte count would
    // be enormous.
    EXPECT_EQ(PicIO_DibBox(pic.get(), 4, 0, 3, 3, 0x808080), 0);
    EXPECT_EQ(PicIO_DibBox(pic.get(), 9, 1, 3, 3, 0x123456), 0);
    EXPECT_EQ(BitsOf(pic.get()), before);
}

TEST(DibBlt, RefusesPicturesThatAreNotPlain24Bit)
{
    DibPtr pic{Flat24(4, 4, Grey(7))};
    // An 8-bit picture is refused as source and as destination alike, and so is a null handle; the
    // result is -1 even where the rectangle itself would fit.
    DibPtr eight{PicIO_DibCreate(4, 4, 8)};
    EXPECT_EQ(PicIO_DibCls(0, 0), -1);
    EXPECT_EQ(PicIO_DibCls(eight.get(), 0), -1);
    EXPECT_EQ(PicIO_DibBox(0, 0, 0, 1, 1, 0), -1);
    EXPECT_EQ(PicIO_DibBlt(pic.get(), 0, 0, 4, 4, eight.get(), 0, 0), -1);
    EXPECT_EQ(PicIO_DibBlt(eight.get(), 0, 0, 4, 4, pic.get(), 0, 0), -1);
    EXPECT_EQ(PicIO_DibMaskBlt(pic.get(), 0, 0, 4, 4, 0, 0, 0, 0, 100), -1);
}
