/*
 * Checks bitwise picture mixing and colour-key copying on small in-memory images. Most tests build
 * a patterned source and a different backdrop, keep a copy of the backdrop, run the copy and
 * compare pixels with values worked out separately. The percentage is the source's share and
 * becomes a mask level g: the destination keeps the bits set in g and the source fills the rest,
 * so the result is not an ordinary average. With ColorKeyBlt, source pixels in the key colour
 * leave the destination alone; PercentBlt has no such exception.
 */
#include "modHiddenMaskBlt.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include <cstdint>

namespace {

constexpr int32_t kKey = 0x808000; // red 0, green 128, blue 128
// The same colour in Qt's layout, 0xFF008080, with red in the third byte; kKey holds red in its
// lowest byte. Confusing the two would swap red and blue.
const QRgb kKeyRgb = qRgb(0, 128, 128);

// A source whose left column and top row are the key colour, the rest a varied pattern.
QImage IconSource(QImage::Format format, QRgb key = kKeyRgb)
{
    // Green in rows 1 to 5 is 177, 154, 131, 108 and 85, so no pattern pixel can match the key's
    // 128 by chance. Drawing in RGB32 and converting last gives every format the same colours.
    QImage img(8, 6, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, x == 0 || y == 0 ? key : qRgb(37 * x + 11 * y, 200 - 23 * y, 13 * x * y % 256));
    return img.convertToFormat(format);
}

QImage Backdrop(QImage::Format format)
{
    // Larger than the 8 by 6 source, so pixels outside the copied rectangle can be checked too.
    QImage img(12, 10, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(255 - 9 * x, 17 * y, 128 + 5 * x + 3 * y));
    return img.convertToFormat(format);
}

QRgb Mixed(QRgb dst, QRgb src, int g)
{
    // For d = 0xF0, s = 0x12 and g = 128 this gives 0x80 | 0x12 = 0x92. With g = 0 the source
    // replaces the destination; with g = 255 the destination stays. The final 0xFF drops the high
    // bits that ~g sets in an int.
    const auto ch = [g](int d, int s) { return (d & g) | (s & ~g & 0xFF); };
    return qRgb(ch(qRed(dst), qRed(src)), ch(qGreen(dst), qGreen(src)), ch(qBlue(dst), qBlue(src)));
}

// Puts red in the lowest byte, as kKey does: qRgb(1, 2, 3) becomes 0x030201.
uint32_t ColorValue(QRgb c) { return qRed(c) | qGreen(c) << 8 | qBlue(c) << 16; }

} // namespace

TEST(ColorKeyBlt, KeyPixelsKeepTheDestinationOthersMixBitwise)
{
    struct Case { int32_t percent; int g; };
    // Percentages out of range are clamped: 150 acts as 100 and -20 as 0.
    const Case cases[] = {{100, 0}, {50, 128}, {0, 255}, {30, 178}, {150, 0}, {-20, 255}};
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_BGR888}) {
        for (const Case& c : cases) {
            const QImage src = IconSource(format);
            const QImage before = Backdrop(format);
            // Assignment shares the pixels between the two images, so before keeps its values only
            // if the copy detaches dst before writing.
            QImage dst = before;
            ColorKeyBlt(dst, 3, 2, src.width(), src.height(), src, 0, 0, kKey, c.percent);
            for (int y = 0; y < dst.height(); ++y) {
                for (int x = 0; x < dst.width(); ++x) {
                    const bool inside = x >= 3 && x < 3 + src.width() && y >= 2 && y < 2 + src.height();
                    const QRgb s = inside ? src.pixel(x - 3, y - 2) : 0;
                    // Alpha is masked out, so only the three colour bytes decide whether a pixel
                    // is the key.
                    const bool key = inside && (s & 0xFFFFFF) == (kKeyRgb & 0xFFFFFF);
                    const QRgb want = inside && !key ? Mixed(before.pixel(x, y), s, c.g) : before.pixel(x, y);
                    ASSERT_EQ(dst.pixel(x, y), want)
                        << "format " << format << " percent " << c.percent << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(ColorKeyBlt, FiftyPercentKeepsTheTopBitOfTheDestination)
{
    QImage src(1, 1, QImage::Format_RGB32);
    src.fill(qRgb(0x12, 0xFF, 0x80));
    QImage dst(1, 1, QImage::Format_RGB32);
    dst.fill(qRgb(0xF0, 0x00, 0x7F));
    ColorKeyBlt(dst, 0, 0, 1, 1, src, 0, 0, kKey, 50);
    // Blue ends at 0 although both inputs are nonzero: 0x7F lacks the top bit kept from the
    // destination, and 0x80 has only the bit that the source may not supply.
    EXPECT_EQ(dst.pixel(0, 0), qRgb(0x80 | 0x12, 0x7F, 0x00));
}

TEST(ColorKeyBlt, NegativeKeyIsTheButtonFaceColour)
{
    // The palette belongs to the whole application, so it is saved here and put back at the end;
    // otherwise later tests would see the changed button colour.
    const QPalette old = QGuiApplication::palette();
    QPalette pal = old;
    const QRgb face = qRgb(10, 20, 30);
    pal.setColor(QPalette::Button, QColor(face));
    QGuiApplication::setPalette(pal);

    const QImage src = IconSource(QImage::Format_RGB32, face);
    QImage dst = Backdrop(QImage::Format_RGB32);
    const QImage before = dst;
    // The constant has its top bit set, so the cast makes it negative, and the key is then taken
    // from the palette instead of from its bytes.
    ColorKeyBlt(dst, 0, 0, src.width(), src.height(), src, 0, 0, static_cast<int32_t>(0x8000000Fu), 100);
    EXPECT_EQ(dst.pixel(0, 0), before.pixel(0, 0)); // key: button face
    EXPECT_EQ(dst.pixel(0, 3), before.pixel(0, 3));
    EXPECT_EQ(dst.pixel(2, 3), src.pixel(2, 3));
    // The ordinary key colour is an ordinary pixel now.
    const QImage teal = IconSource(QImage::Format_RGB32);
    ColorKeyBlt(dst, 0, 0, teal.width(), teal.height(), teal, 0, 0, static_cast<int32_t>(0x8000000Fu), 100);
    EXPECT_EQ(dst.pixel(0, 0), kKeyRgb);
    QGuiApplication::setPalette(old);
}

TEST(PercentBlt, MixLevelRoundsHalvesToEven)
{
    // White under black: every channel of the result is g itself.
    struct Case { int32_t percent; int g; };
    // g is 255 times the remaining share, rounded to nearest with halves going to the even number.
    // 50 percent gives 127.5 and so 128, 30 gives 178.5 and so 178, 10 gives 229.5 and so 230.
    // Always rounding halves up would turn 178 into 179.
    const Case cases[] = {{100, 0}, {50, 128}, {30, 178}, {10, 230}, {0, 255}, {1, 252}, {99, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(MixLevel(c.percent), c.g) << c.percent;
        QImage src(2, 2, QImage::Format_RGB32);
        src.fill(qRgb(0, 0, 0));
        QImage dst(2, 2, QImage::Format_RGB32);
        dst.fill(qRgb(255, 255, 255));
        PercentBlt(dst, 0, 0, 2, 2, src, 0, 0, c.percent);
        EXPECT_EQ(ColorValue(dst.pixel(1, 1)), 0x010101u * c.g) << c.percent;
    }
}

TEST(PercentBlt, KeyColourIsNotSpecial)
{
    const QImage src = IconSource(QImage::Format_RGB32);
    QImage dst = Backdrop(QImage::Format_RGB32);
    PercentBlt(dst, 0, 0, src.width(), src.height(), src, 0, 0, 100);
    EXPECT_EQ(dst.copy(0, 0, src.width(), src.height()), src);
}

TEST(ColorKeyBlt, RectanglesAreClippedToBothPictures)
{
    const QImage src = IconSource(QImage::Format_RGB32);
    struct Case { int x, y, w, h, sx, sy; };
    // The last two rows guard the arithmetic. INT32_MAX plus a width of INT32_MAX does not fit in
    // 32 bits, and INT32_MIN plus INT32_MAX is -1, which ends just left of the picture, so neither
    // row may change a pixel.
    const Case cases[] = {
        {-3, -2, 8, 6, 0, 0},    // off the destination's top left
        {10, 8, 8, 6, 0, 0},     // off its bottom right
        {0, 0, 20, 20, 4, 3},    // beyond the source
        {0, 0, 4, 4, -2, -1},    // source origin outside
        {0, 0, 0, 5, 0, 0},      // empty
        {0, 0, 5, -1, 0, 0},     // negative
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, 0},
    };
    for (const Case& c : cases) {
        QImage dst = Backdrop(QImage::Format_RGB32);
        const QImage before = dst;
        ColorKeyBlt(dst, c.x, c.y, c.w, c.h, src, c.sx, c.sy, kKey, 100);
        for (int y = 0; y < dst.height(); ++y)
            for (int x = 0; x < dst.width(); ++x) {
                // Maps a destination pixel back to its source pixel: with the destination at -3
                // and source origin 0, column 0 reads source column 3. 64 bits are needed because
                // x - INT32_MIN overflows an int.
                const int64_t u = int64_t{x} - c.x + c.sx, v = int64_t{y} - c.y + c.sy;
                const bool inside = x - int64_t{c.x} >= 0 && x - int64_t{c.x} < c.w && y - int64_t{c.y} >= 0 &&
                                    y - int64_t{c.y} < c.h && u >= 0 && u < src.width() && v >= 0 && v < src.height();
                const QRgb s = inside ? src.pixel(static_cast<int>(u), static_cast<int>(v)) : 0;
                const bool copied = inside && (s & 0xFFFFFF) != (kKeyRgb & 0xFFFFFF);
                ASSERT_EQ(dst.pixel(x, y), copied ? s : before.pixel(x, y)) << c.x << "," << c.y << " at " << x << "," << y;
            }
    }
}

TEST(ColorKeyBlt, PictureOntoItselfReadsThePixelsAsTheyWere)
{
    QImage img(4, 1, QImage::Format_RGB32);
    const QRgb a = qRgb(1, 2, 3), b = qRgb(4, 5, 6), c = qRgb(7, 8, 9);
    img.setPixel(0, 0, a);
    img.setPixel(1, 0, b);
    img.setPixel(2, 0, c);
    img.setPixel(3, 0, kKeyRgb);
    // Copying in place from left to right would read pixels already written and spread a over the
    // whole row. Column 3 held the key colour but is overwritten, because the key is tested on the
    // source pixel, here c.
    ColorKeyBlt(img, 1, 0, 3, 1, img, 0, 0, kKey, 100);
    EXPECT_EQ(img.pixel(0, 0), a);
    EXPECT_EQ(img.pixel(1, 0), a);
    EXPECT_EQ(img.pixel(2, 0), b);
    EXPECT_EQ(img.pixel(3, 0), c);
}

// A copy of the destination sharing its pixels, and a source in each 32-bit format (with and
// without alpha) or another format, all give the mixture of the untouched source.
TEST(ColorKeyBlt, SharedPixelsAndEachSourceFormatGiveTheSameMixture)
{
    for (QImage::Format sf : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888}) {
        for (QImage::Format df : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
            SCOPED_TRACE(std::to_string(sf) + " onto " + std::to_string(df));
            const QImage src = IconSource(sf);
            QImage dst = Backdrop(df);
            const QImage before = dst;
            ColorKeyBlt(dst, 2, 3, 8, 6, src, 0, 0, kKey, 30);
            for (int y = 0; y < dst.height(); ++y)
                for (int x = 0; x < dst.width(); ++x) {
                    const bool inside = x >= 2 && x < 10 && y >= 3 && y < 9;
                    const QRgb s = inside ? src.pixel(x - 2, y - 3) : 0;
                    const bool keep = !inside || (s & 0xFFFFFFu) == (kKeyRgb & 0xFFFFFFu);
                    const QRgb want = keep ? before.pixel(x, y) : Mixed(before.pixel(x, y), s, MixLevel(30));
                    // Only the colour bytes are compared; alpha is left out.
                    ASSERT_EQ(dst.pixel(x, y) & 0xFFFFFFu, want & 0xFFFFFFu) << x << "," << y;
                }
        }
    }
    // The source is a copy that shares the destination's pixels: shifted one to the right.
    QImage img(4, 1, QImage::Format_RGB32);
    for (int x = 0; x < 4; ++x) img.setPixel(x, 0, qRgb(10 * x + 1, 2, 3));
    // shared uses the same pixel buffer until one side is written, so the source must be kept
    // apart from the writes to img; the last expectation checks that it stayed unchanged.
    const QImage shared = img;
    ColorKeyBlt(img, 1, 0, 3, 1, shared, 0, 0, kKey, 100);
    for (int x = 1; x < 4; ++x) EXPECT_EQ(img.pixel(x, 0), qRgb(10 * (x - 1) + 1, 2, 3)) << x;
    EXPECT_EQ(shared.pixel(1, 0), qRgb(11, 2, 3));
}
