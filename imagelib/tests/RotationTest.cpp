// Quarter turns and mirrors of packed pictures and of device bitmaps.
#include "Rotation.h"
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

using namespace kavrel_test;

namespace {

// Every pixel different: blue the column, green the line, red a mark.
Bgr Coord(int x, int y) { return Bgr{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0x5A}; }

} // namespace

// Type 1 turns counter-clockwise and type 3 clockwise. Both make a 2 × 3 picture out of 3 × 2, so
// the size alone cannot tell them apart; the corner that lands in the top line does.
TEST(Rotation, QuarterTurnsMoveTheCorners)
{
    DibPtr src{Dib24(3, 2, Coord)};
    DibPtr left{PictureRotationDib(src.get(), 1)};
    // A refusal comes back as handle 0, so the test has to stop here before the header is read
    // through it.
    ASSERT_NE(left.get(), 0u);
    EXPECT_EQ(kavrel::DibHeader(left.get())->biWidth, 2);
    EXPECT_EQ(kavrel::DibHeader(left.get())->biHeight, 3);
    EXPECT_EQ(Top(left.get(), 0, 0), Coord(2, 0)); // old top-right at the new top-left
    DibPtr right{PictureRotationDib(src.get(), 3)};
    ASSERT_NE(right.get(), 0u);
    EXPECT_EQ(Top(right.get(), 1, 0), Coord(0, 0)); // old top-left at the new top-right
}

TEST(Rotation, EveryPixelLandsWhereTheTurnSendsIt)
{
    // Sizes across the tiles of the quarter turn, with and without row padding.
    for (auto [W, H] : {std::pair{7, 5}, {1, 1}, {1, 67}, {131, 70}, {128, 3}}) {
        // No side exceeds 131, so the byte casts in Coord do not wrap and no two pixels of a
        // picture share a colour. A pixel sent to the wrong place therefore shows up.
        DibPtr src{Dib24(W, H, Coord)};
        for (int type = 0; type < 4; ++type) {
            DibPtr out{PictureRotationDib(src.get(), type)};
            ASSERT_NE(out.get(), 0u);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    int nx = x, ny = y;
                    // In the 7 × 5 picture, type 1 sends (6, 0) to (0, 0), type 2 sends it to (0,
                    // 4) and type 3 sends it to (4, 6).
                    if (type == 1) nx = y, ny = W - 1 - x;
                    if (type == 2) nx = W - 1 - x, ny = H - 1 - y;
                    if (type == 3) nx = H - 1 - y, ny = x;
                    // ASSERT ends the test at the first wrong pixel; EXPECT could print 9170
                    // failures for one bad turn of 131 × 70.
                    ASSERT_EQ(Top(out.get(), nx, ny), Coord(x, y)) << W << "x" << H << " type " << type << " at " << x << "," << y;
                }
            // Row padding stays zero.
            const int64_t stride = kavrel::DibStride(kavrel::DibHeader(out.get())->biWidth, 24);
            // The width is taken from the result because odd types swap the sides. A 128 × 3
            // picture fills its rows of 384 bytes, but after a quarter turn it is 3 wide and uses
            // 9 bytes of 12.
            const int64_t used = 3 * int64_t{kavrel::DibHeader(out.get())->biWidth};
            for (int64_t row = 0; row < kavrel::DibHeader(out.get())->biHeight; ++row)
                for (int64_t k = used; k < stride; ++k) ASSERT_EQ(kavrel::DibBits(out.get())[row * stride + k], 0);
        }
    }
}

TEST(Rotation, TurnsUndoEachOther)
{
    // 37 × 41 spans more than one tile of the quarter turn.
    DibPtr src{Noise24(37, 41, 7)};
    DibPtr half{PictureRotationDib(src.get(), 2)};
    DibPtr back{PictureRotationDib(half.get(), 2)};
    EXPECT_EQ(BitsOf(back.get()), BitsOf(src.get()));
    // Type 1 sends (x, y) to (y, 36 - x) in a picture 37 high, and type 3 then gives (36 - (36 -
    // x), y), the starting place.
    DibPtr left{PictureRotationDib(src.get(), 1)};
    DibPtr again{PictureRotationDib(left.get(), 3)};
    EXPECT_EQ(BitsOf(again.get()), BitsOf(src.get()));
    DibPtr copy{PictureRotationDib(src.get(), 0)};
    EXPECT_EQ(BitsOf(copy.get()), BitsOf(src.get()));
}

TEST(Rotation, RefusesBadTypesAndPictures)
{
    DibPtr src{Dib24(3, 2, Coord)};
    EXPECT_EQ(PictureRotationDib(src.get(), 4), 0u);
    EXPECT_EQ(PictureRotationDib(src.get(), -1), 0u);
    EXPECT_EQ(PictureRotationDib(0, 1), 0u);
    EXPECT_EQ(PictureReverceDib(0, 0), 0u);
    // Type and mode are valid in these calls, so the depth of 8 bits is what gets refused.
    DibPtr eight{PicIO_DibCreate(3, 2, 8)};
    EXPECT_EQ(PictureRotationDib(eight.get(), 1), 0u);
    EXPECT_EQ(PictureReverceDib(eight.get(), 1), 0u);
}

TEST(Rotation, MirrorsReverseRowsOrColumns)
{
    const int W = 5, H = 3;
    DibPtr src{Dib24(W, H, Coord)};
    DibPtr lr{PictureReverceDib(src.get(), 0)};
    DibPtr tb{PictureReverceDib(src.get(), 1)};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            EXPECT_EQ(Top(lr.get(), W - 1 - x, y), Coord(x, y));
            EXPECT_EQ(Top(tb.get(), x, H - 1 - y), Coord(x, y));
        }
    for (int mode : {0, 1}) {
        DibPtr once{PictureReverceDib(src.get(), mode)};
        DibPtr twice{PictureReverceDib(once.get(), mode)};
        EXPECT_EQ(BitsOf(twice.get()), BitsOf(src.get())) << mode;
    }
}

TEST(Rotation, TopBottomMirrorMovesThePaddingWithItsRow)
{
    DibPtr src{Dib24(1, 3, Coord)}; // stride 4: one padding byte per row
    uint8_t* bits = kavrel::DibBits(src.get());
    for (int row = 0; row < 3; ++row) bits[4 * row + 3] = static_cast<uint8_t>(0xA0 + row);
    DibPtr out{PictureReverceDib(src.get(), 1)};
    const uint8_t* o = kavrel::DibBits(out.get());
    // The mark of row 0 moves from byte 3 to byte 11 and that of row 2 from byte 11 to byte 3.
    // Exchanging just the three pixel bytes of each row would fail here.
    for (int row = 0; row < 3; ++row) EXPECT_EQ(o[4 * (2 - row) + 3], 0xA0 + row);
}

TEST(Rotation, OtherMirrorModeGivesBlack)
{
    DibPtr src{Dib24(4, 3, Coord)};
    DibPtr out{PictureReverceDib(src.get(), 2)};
    // An unknown mode is no refusal in this form: the result has the size of the source and zero
    // bytes. PictureReverce instead returns 0 and leaves the bitmap's pixels alone.
    ASSERT_NE(out.get(), 0u);
    EXPECT_EQ(kavrel::DibHeader(out.get())->biWidth, 4);
    EXPECT_EQ(BitsOf(out.get()), std::vector<uint8_t>(PixelBytes(out.get()), 0));
}

TEST(Rotation, BitmapTwinsGiveThePicturesPixels)
{
    const int W = 9, H = 6;
    DibPtr src{Noise24(W, H, 3)};
    Bitmap from = BitmapOf(src.get());
    for (int type = 0; type < 4; ++type) {
        DibPtr want{PictureRotationDib(src.get(), type)};
        const int dw = (type & 1) ? H : W, dh = (type & 1) ? W : H;
        // The stride is one byte more than the pixels need, for example 34 for 11 pixels, so code
        // that assumes rows padded to four bytes would write to the wrong place.
        Bitmap to(dw + 2, dh + 1, 3 * (dw + 2) + 1); // larger than the picture: only its corner changes
        std::fill(to.bits.begin(), to.bits.end(), 0x77);
        ASSERT_EQ(PictureRotation(&to.rec, dw, dh, &from.rec, W, H, type), 0);
        EXPECT_TRUE(SamePixels(to, want.get())) << type;
        // These are the first pixels to the right of and below the written area; the fill value
        // must survive in both.
        EXPECT_EQ(to.At(dw, 0)[0], 0x77);
        EXPECT_EQ(to.At(0, dh)[0], 0x77);
    }
    for (int mode : {0, 1}) {
        DibPtr want{PictureReverceDib(src.get(), mode)};
        // PictureReverce works in place, so each mode needs a fresh bitmap.
        Bitmap b = BitmapOf(src.get());
        ASSERT_EQ(PictureReverce(&b.rec, W, H, mode), 0);
        EXPECT_TRUE(SamePixels(b, want.get())) << mode;
    }
}

TEST(Rotation, BitmapTwinsTurnABitmapOntoItself)
{
    DibPtr src{Noise24(8, 8, 11)};
    DibPtr want{PictureRotationDib(src.get(), 1)};
    Bitmap b = BitmapOf(src.get());
    // Source and target are the same record. Pixel (7, 0) lands on (0, 0), whose own pixel belongs
    // at (0, 7), so a plain pixel-by-pixel copy would overwrite pixels not yet read. The square
    // shape lets the result fit.
    ASSERT_EQ(PictureRotation(&b.rec, 8, 8, &b.rec, 8, 8, 1), 0);
    EXPECT_TRUE(SamePixels(b, want.get()));
}

TEST(Rotation, BitmapTwinsRefuseBadTypesAndSizes)
{
    DibPtr src{Noise24(4, 3, 5)};
    Bitmap from = BitmapOf(src.get());
    Bitmap to(4, 4, 12);
    std::fill(to.bits.begin(), to.bits.end(), 0x33);
    const std::vector<uint8_t> before = to.bits;
    struct Case {
        int dw, dh, sw, sh, type;
    } cases[] = {
        {4, 3, 4, 3, 4},  {4, 3, 4, 3, -1}, // type outside 0..3
        {3, 4, 4, 3, 0},  {4, 3, 4, 3, 1},  // sizes that do not fit the type
        {3, 3, 4, 3, 2},  {0, 0, 0, 0, 0},  {4, 5, 5, 4, 1}, // sizes beyond the bitmaps
    };
    // The last case obeys the side swap of type 1, yet 5 × 4 exceeds the 4 × 3 source and 4 × 5
    // exceeds the 4 × 4 target, so the bitmap bounds alone must stop it.
    for (const Case& c : cases) {
        EXPECT_EQ(PictureRotation(&to.rec, c.dw, c.dh, &from.rec, c.sw, c.sh, c.type), -1) << c.type;
        EXPECT_EQ(to.bits, before);
    }
    EXPECT_EQ(PictureRotation(nullptr, 4, 3, &from.rec, 4, 3, 0), -1);

    Bitmap b = BitmapOf(src.get());
    const std::vector<uint8_t> bb = b.bits;
    EXPECT_EQ(PictureReverce(&b.rec, 4, 3, 2), 0);
    EXPECT_EQ(PictureReverce(&b.rec, 4, 3, -1), 0);
    EXPECT_EQ(b.bits, bb);
    EXPECT_EQ(PictureReverce(&b.rec, 5, 3, 0), -1);
    EXPECT_EQ(PictureReverce(&b.rec, 4, 0, 0), -1);
    EXPECT_EQ(b.bits, bb);
}
