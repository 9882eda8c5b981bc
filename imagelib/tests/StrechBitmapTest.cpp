// The device-bitmap twins, on QImage-backed bitmaps as the programs fill them.
#include "Dib.h"
#include "DibCore.h"
#include "Strech.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <vector>

using namespace kavrel;

namespace {

// Gives the three channels different formulas, so a swapped channel or a shifted row or column
// changes the bytes. Values wrap modulo 256. BGR888 stores blue, green, red in memory, the same
// order as a 24-bit DIB.
QImage Pattern(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y) {
        // Rows are fetched through scanLine because QImage may pad them beyond 3 * w bytes.
        uint8_t* row = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<uint8_t>(x * 13 + y * 7 + seed);
            row[3 * x + 1] = static_cast<uint8_t>(x * y + seed * 3);
            row[3 * x + 2] = static_cast<uint8_t>(255 - y * 11 - x);
        }
    }
    return img;
}

KavrelBitmap Bitmap(QImage& img)
{
    // The record borrows the image's pixels, so the image must outlive it. The non-const bits()
    // detaches a shared image first, which keeps writes through the record away from other copies.
    return KavrelBitmap{img.width(), img.height(), static_cast<int32_t>(img.bytesPerLine()), img.bits()};
}

// The same picture as a packed DIB (rows turned bottom-up).
DibHandle ToDib(const QImage& img)
{
    const DibHandle d = PicIO_DibCreate(img.width(), img.height(), 24);
    const int64_t stride = DibStride(img.width(), 24);
    // Image row 0 is the top and goes to the last row in memory: with 30 rows, row 0 lands in
    // memory row 29. Only the 3 * width pixel bytes are copied, because the two strides need not
    // agree.
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(DibBits(d) + (img.height() - 1 - y) * stride, img.constScanLine(y), static_cast<size_t>(3 * img.width()));
    return d;
}

// First row where a bitmap and a DIB differ in their pixels, or -1.
int FirstDifference(const QImage& img, DibHandle d)
{
    const int64_t stride = DibStride(img.width(), 24);
    // The row returned counts from the top of the image. Padding is left out of the comparison,
    // since it carries no picture.
    for (int y = 0; y < img.height(); ++y)
        if (std::memcmp(DibBits(d) + (img.height() - 1 - y) * stride, img.constScanLine(y), static_cast<size_t>(3 * img.width())))
            return y;
    return -1;
}

} // namespace

TEST(StrechBitmap, TwinsGiveTheDibResults)
{
    struct Size { int sw, sh, dw, dh; };
    // The sizes cover reduction, enlargement by more than three (12 to 40 and 9 to 31),
    // enlargement by less than two, an unchanged size, and a width kept while the height grows.
    const Size sizes[] = {{40, 30, 17, 11}, {40, 30, 9, 7}, {12, 9, 40, 31}, {12, 9, 20, 13}, {8, 8, 8, 8}, {8, 6, 8, 19}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.sw) + "x" + std::to_string(s.sh) + " to " + std::to_string(s.dw) + "x" + std::to_string(s.dh));
        QImage src = Pattern(s.sw, s.sh, 5);
        const DibPtr srcDib(ToDib(src));
        KavrelBitmap sb = Bitmap(src);
        for (int kernel = 0; kernel < 3; ++kernel) {
            QImage dst(s.dw, s.dh, QImage::Format_BGR888);
            dst.fill(Qt::black);
            KavrelBitmap db = Bitmap(dst);
            const DibPtr dstDib(PicIO_DibCreate(s.dw, s.dh, 24));
            // Both records start zeroed, so the byte comparison in kernel 0 sees only what the two
            // calls wrote.
            StrechStats a{}, b{};
            switch (kernel) {
            case 0:
                ASSERT_EQ(PictureStrech(&db, s.dw, s.dh, &sb, s.sw, s.sh, &a), 0);
                ASSERT_EQ(DibStrechInfo(dstDib.get(), srcDib.get(), &b), 0);
                EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
                break;
            case 1:
                ASSERT_EQ(PictureStrechQuick(&db, s.dw, s.dh, &sb, s.sw, s.sh), 0);
                ASSERT_EQ(DibQuickStrech(dstDib.get(), srcDib.get()), 0);
                break;
            case 2:
                ASSERT_EQ(PictureStrechLine(&db, s.dw, s.dh, &sb, s.sw, s.sh), 0);
                ASSERT_EQ(DibStrechLine(dstDib.get(), srcDib.get()), 0);
                break;
            }
            EXPECT_EQ(FirstDifference(dst, dstDib.get()), -1) << "kernel " << kernel;
        }
    }
}

TEST(StrechBitmap, OneBitmapAsSourceAndDestination)
{
    QImage img = Pattern(30, 20, 1);
    // A deep copy is needed here: the call below writes into img, and the expected result must
    // come from the untouched pixels.
    const QImage before = img.copy();
    const DibPtr srcDib(ToDib(before));
    const DibPtr want(PicIO_DibCreate(15, 10, 24));
    ASSERT_EQ(DibStrech(want.get(), srcDib.get()), 0);
    KavrelBitmap b = Bitmap(img);
    StrechStats st{};
    // Shrink into the top-left corner of the same bitmap: the source is read whole first.
    ASSERT_EQ(PictureStrech(&b, 15, 10, &b, 30, 20, &st), 0);
    // The corner is cut out as an image of its own, because FirstDifference takes width, height
    // and stride from the image it is given.
    EXPECT_EQ(FirstDifference(img.copy(0, 0, 15, 10), want.get()), -1);
}

TEST(StrechBitmap, RefusesBadBitmapsAndKeepsTheDestination)
{
    QImage src = Pattern(10, 10, 2);
    QImage dst = Pattern(5, 5, 3);
    const QImage before = dst.copy();
    KavrelBitmap sb = Bitmap(src), db = Bitmap(dst);
    // Same size and stride as the good bitmap, so the null pixel pointer is the one reason for
    // refusal.
    KavrelBitmap noBits = db;
    noBits.bits = nullptr;
    // The value -1 marks the record as untouched; a refused call must leave it that way.
    StrechStats st{-1, -1, -1, -1, -1, -1};
    EXPECT_EQ(PictureStrech(&db, 6, 5, &sb, 10, 10, &st), -1) << "wider than the bitmap";
    EXPECT_EQ(PictureStrech(&db, 5, 5, &sb, 10, 11, &st), -1) << "source taller than its bitmap";
    EXPECT_EQ(PictureStrech(&db, 0, 5, &sb, 10, 10, &st), -1);
    EXPECT_EQ(PictureStrech(nullptr, 5, 5, &sb, 10, 10, &st), -1);
    EXPECT_EQ(PictureStrechQuick(&noBits, 5, 5, &sb, 10, 10), -1);
    EXPECT_EQ(PictureStrechLine(&db, 5, 5, nullptr, 10, 10), -1);
    // The 5 × 5 rectangle would fit, but the stated bitmap height of 6 exceeds the real 5, and
    // that alone refuses the call.
    EXPECT_EQ(StrechPaintPicture(&db, 5, 6, 0, 0, 5, 5, &sb, 10, 10, 0, 0, 10, 10), -1);
    EXPECT_EQ(st.AvgBlue, -1);
    EXPECT_EQ(dst, before);
}

TEST(StrechBitmap, PaintPictureScalesTheRectangle)
{
    // A 2 × 2 source rectangle at (1, 1) doubled onto a 4 × 4 rectangle at (2, 3).
    QImage src = Pattern(4, 4, 7);
    QImage dst(8, 8, QImage::Format_BGR888);
    dst.fill(Qt::white);
    KavrelBitmap sb = Bitmap(src), db = Bitmap(dst);
    // Arguments run bitmap, bitmap size, then left, top, width and height of the rectangle, first
    // for the destination and then for the source.
    ASSERT_EQ(StrechPaintPicture(&db, 8, 8, 2, 3, 4, 4, &sb, 4, 4, 1, 1, 2, 2), 0);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 3 && y < 7;
            const QRgb got = dst.pixel(x, y);
            // Integer division repeats each source pixel twice: destination (5, 6) gives 1 + 3 / 2
            // = 2 both ways, so it shows source (2, 2).
            const QRgb want = inside ? src.pixel(1 + (x - 2) / 2, 1 + (y - 3) / 2) : qRgb(255, 255, 255);
            EXPECT_EQ(got, want) << x << "," << y;
        }
    }
}

TEST(StrechBitmap, PaintPictureClipsBothRectangles)
{
    QImage src = Pattern(4, 4, 9);
    QImage dst(6, 6, QImage::Format_BGR888);
    dst.fill(Qt::white);
    KavrelBitmap sb = Bitmap(src), db = Bitmap(dst);
    // Destination rectangle hanging over the left and top edges: only the inside is written.
    ASSERT_EQ(StrechPaintPicture(&db, 6, 6, -2, -1, 4, 4, &sb, 4, 4, 0, 0, 4, 4), 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // The rectangle spans columns -2 to 1 and rows -1 to 2. Clipping must not shift the
            // picture, so destination (0, 0) shows source (2, 1), not source (0, 0).
            const bool inside = x < 2 && y < 3;
            EXPECT_EQ(dst.pixel(x, y), inside ? src.pixel(x + 2, y + 1) : qRgb(255, 255, 255)) << x << "," << y;
        }

    // Source rectangle reaching past the source bitmap: those pixels are skipped, none read.
    dst.fill(Qt::white);
    ASSERT_EQ(StrechPaintPicture(&db, 6, 6, 0, 0, 6, 6, &sb, 4, 4, 2, 2, 6, 6), 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // Rows pair up from the bottom: destination row y shows source row 2 + y.
            const bool inside = 2 + x < 4 && 2 + y < 4;
            EXPECT_EQ(dst.pixel(x, y), inside ? src.pixel(2 + x, 2 + y) : qRgb(255, 255, 255)) << x << "," << y;
        }
}

TEST(StrechBitmap, PaintPictureWithAnEmptyRectanglePaintsNothing)
{
    QImage src = Pattern(4, 4, 9);
    QImage dst(6, 6, QImage::Format_BGR888);
    dst.fill(Qt::white);
    const QImage before = dst.copy();
    KavrelBitmap sb = Bitmap(src), db = Bitmap(dst);
    // A zero or negative width or height counts as success with nothing drawn, whereas
    // PictureStrech answers -1 to a zero width.
    const int rects[][4] = {{0, 0, 0, 3}, {0, 0, 3, 0}, {1, 1, -2, 3}, {1, 1, 3, -1}};
    for (const auto& r : rects) EXPECT_EQ(StrechPaintPicture(&db, 6, 6, r[0], r[1], r[2], r[3], &sb, 4, 4, 0, 0, 4, 4), 0);
    EXPECT_EQ(dst, before);
}
