// Quarter turns and mirrors of packed pictures and of device bitmaps.
#include "Rotation.h"
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

using namespace kavrel_test;

namespace {

// Every pixel different: blue the column, green the line, red a mark.
Bgr Coord(int x, int y) { return Bgr{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0x5A}; }

} // namespace

TEST(Rotation, QuarterTurnsMoveTheCorners)
{
    DibGuard src{Dib24(3, 2, Coord)};
    DibGuard left{PictureRotationDib(src.h, 1)};
    ASSERT_NE(left.h, 0u);
    EXPECT_EQ(kavrel::DibHeader(left.h)->biWidth, 2);
    EXPECT_EQ(kavrel::DibHeader(left.h)->biHeight, 3);
    EXPECT_EQ(Top(left.h, 0, 0), Coord(2, 0)); // old top-right at the new top-left
    DibGuard right{PictureRotationDib(src.h, 3)};
    ASSERT_NE(right.h, 0u);
    EXPECT_EQ(Top(right.h, 1, 0), Coord(0, 0)); // old top-left at the new top-right
}

TEST(Rotation, EveryPixelLandsWhereTheTurnSendsIt)
{
    // Sizes across the tiles of the quarter turn, with and without row padding.
    for (auto [W, H] : {std::pair{7, 5}, {1, 1}, {1, 67}, {131, 70}, {128, 3}}) {
        DibGuard src{Dib24(W, H, Coord)};
        for (int type = 0; type < 4; ++type) {
            DibGuard out{PictureRotationDib(src.h, type)};
            ASSERT_NE(out.h, 0u);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    int nx = x, ny = y;
                    if (type == 1) nx = y, ny = W - 1 - x;
                    if (type == 2) nx = W - 1 - x, ny = H - 1 - y;
                    if (type == 3) nx = H - 1 - y, ny = x;
                    ASSERT_EQ(Top(out.h, nx, ny), Coord(x, y)) << W << "x" << H << " type " << type << " at " << x << "," << y;
                }
            // Row padding stays zero.
            const int64_t stride = kavrel::DibStride(kavrel::DibHeader(out.h)->biWidth, 24);
            const int64_t used = 3 * int64_t{kavrel::DibHeader(out.h)->biWidth};
            for (int64_t row = 0; row < kavrel::DibHeader(out.h)->biHeight; ++row)
                for (int64_t k = used; k < stride; ++k) ASSERT_EQ(kavrel::DibBits(out.h)[row * stride + k], 0);
        }
    }
}

TEST(Rotation, TurnsUndoEachOther)
{
    // 37 × 41 spans more than one tile of the quarter turn.
    DibGuard src{Noise24(37, 41, 7)};
    DibGuard half{PictureRotationDib(src.h, 2)};
    DibGuard back{PictureRotationDib(half.h, 2)};
    EXPECT_EQ(BitsOf(back.h), BitsOf(src.h));
    DibGuard left{PictureRotationDib(src.h, 1)};
    DibGuard again{PictureRotationDib(left.h, 3)};
    EXPECT_EQ(BitsOf(again.h), BitsOf(src.h));
    DibGuard copy{PictureRotationDib(src.h, 0)};
    EXPECT_EQ(BitsOf(copy.h), BitsOf(src.h));
}

TEST(Rotation, RefusesBadTypesAndPictures)
{
    DibGuard src{Dib24(3, 2, Coord)};
    EXPECT_EQ(PictureRotationDib(src.h, 4), 0u);
    EXPECT_EQ(PictureRotationDib(src.h, -1), 0u);
    EXPECT_EQ(PictureRotationDib(0, 1), 0u);
    EXPECT_EQ(PictureReverceDib(0, 0), 0u);
    DibGuard eight{PicIO_DibCreate(3, 2, 8)};
    EXPECT_EQ(PictureRotationDib(eight.h, 1), 0u);
    EXPECT_EQ(PictureReverceDib(eight.h, 1), 0u);
}

TEST(Rotation, MirrorsReverseRowsOrColumns)
{
    const int W = 5, H = 3;
    DibGuard src{Dib24(W, H, Coord)};
    DibGuard lr{PictureReverceDib(src.h, 0)};
    DibGuard tb{PictureReverceDib(src.h, 1)};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            EXPECT_EQ(Top(lr.h, W - 1 - x, y), Coord(x, y));
            EXPECT_EQ(Top(tb.h, x, H - 1 - y), Coord(x, y));
        }
    for (int mode : {0, 1}) {
        DibGuard once{PictureReverceDib(src.h, mode)};
        DibGuard twice{PictureReverceDib(once.h, mode)};
        EXPECT_EQ(BitsOf(twice.h), BitsOf(src.h)) << mode;
    }
}

TEST(Rotation, TopBottomMirrorMovesThePaddingWithItsRow)
{
    DibGuard src{Dib24(1, 3, Coord)}; // stride 4: one padding byte per row
    uint8_t* bits = kavrel::DibBits(src.h);
    for (int row = 0; row < 3; ++row) bits[4 * row + 3] = static_cast<uint8_t>(0xA0 + row);
    DibGuard out{PictureReverceDib(src.h, 1)};
    const uint8_t* o = kavrel::DibBits(out.h);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(o[4 * (2 - row) + 3], 0xA0 + row);
}

TEST(Rotation, OtherMirrorModeGivesBlack)
{
    DibGuard src{Dib24(4, 3, Coord)};
    DibGuard out{PictureReverceDib(src.h, 2)};
    ASSERT_NE(out.h, 0u);
    EXPECT_EQ(kavrel::DibHeader(out.h)->biWidth, 4);
    EXPECT_EQ(BitsOf(out.h), std::vector<uint8_t>(PixelBytes(out.h), 0));
}

TEST(Rotation, BitmapTwinsGiveThePicturesPixels)
{
    const int W = 9, H = 6;
    DibGuard src{Noise24(W, H, 3)};
    Bitmap from = BitmapOf(src.h);
    for (int type = 0; type < 4; ++type) {
        DibGuard want{PictureRotationDib(src.h, type)};
        const int dw = (type & 1) ? H : W, dh = (type & 1) ? W : H;
        Bitmap to(dw + 2, dh + 1, 3 * (dw + 2) + 1); // larger than the picture: only its corner changes
        std::fill(to.bits.begin(), to.bits.end(), 0x77);
        ASSERT_EQ(PictureRotation(&to.rec, dw, dh, &from.rec, W, H, type), 0);
        EXPECT_TRUE(SamePixels(to, want.h)) << type;
        EXPECT_EQ(to.At(dw, 0)[0], 0x77);
        EXPECT_EQ(to.At(0, dh)[0], 0x77);
    }
    for (int mode : {0, 1}) {
        DibGuard want{PictureReverceDib(src.h, mode)};
        Bitmap b = BitmapOf(src.h);
        ASSERT_EQ(PictureReverce(&b.rec, W, H, mode), 0);
        EXPECT_TRUE(SamePixels(b, want.h)) << mode;
    }
}

TEST(Rotation, BitmapTwinsTurnABitmapOntoItself)
{
    DibGuard src{Noise24(8, 8, 11)};
    DibGuard want{PictureRotationDib(src.h, 1)};
    Bitmap b = BitmapOf(src.h);
    ASSERT_EQ(PictureRotation(&b.rec, 8, 8, &b.rec, 8, 8, 1), 0);
    EXPECT_TRUE(SamePixels(b, want.h));
}

TEST(Rotation, BitmapTwinsRefuseBadTypesAndSizes)
{
    DibGuard src{Noise24(4, 3, 5)};
    Bitmap from = BitmapOf(src.h);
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
    for (const Case& c : cases) {
        EXPECT_EQ(PictureRotation(&to.rec, c.dw, c.dh, &from.rec, c.sw, c.sh, c.type), -1) << c.type;
        EXPECT_EQ(to.bits, before);
    }
    EXPECT_EQ(PictureRotation(nullptr, 4, 3, &from.rec, 4, 3, 0), -1);

    Bitmap b = BitmapOf(src.h);
    const std::vector<uint8_t> bb = b.bits;
    EXPECT_EQ(PictureReverce(&b.rec, 4, 3, 2), 0);
    EXPECT_EQ(PictureReverce(&b.rec, 4, 3, -1), 0);
    EXPECT_EQ(b.bits, bb);
    EXPECT_EQ(PictureReverce(&b.rec, 5, 3, 0), -1);
    EXPECT_EQ(PictureReverce(&b.rec, 4, 0, 0), -1);
    EXPECT_EQ(b.bits, bb);
}
