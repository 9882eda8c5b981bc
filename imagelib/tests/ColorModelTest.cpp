// HSV and HSL conversions and the colour chooser's painters.
#include "ColorModel.h"
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kavrel_test;

namespace {

struct Rgb {
    int32_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

Rgb Hsv(double h, double s, double v, int32_t* result = nullptr)
{
    Rgb c{-1, -1, -1};
    const int32_t value = HSVtoRGB(h, s, v, &c.r, &c.g, &c.b);
    if (result) *result = value;
    return c;
}

Rgb Hsl(double h, double s, double l)
{
    Rgb c{-1, -1, -1};
    HSLtoRGB(h, s, l, &c.r, &c.g, &c.b);
    return c;
}

} // namespace

TEST(ColorModel, HsvToRgbTable)
{
    struct Case {
        double h, s, v;
        Rgb want;
    } cases[] = {
        {0, 1, 1, {255, 0, 0}},     {120, 1, 1, {0, 255, 0}},   {240, 1, 1, {0, 0, 255}},
        {60, 1, 1, {255, 255, 0}},  {300, 1, 1, {255, 0, 255}}, {0, 0, 0.5, {127, 127, 127}},
        {77, -1, 0.5, {127, 127, 127}}, {30, 1, 1, {255, 127, 0}}, {0, 1, 0, {0, 0, 0}},
        // Saturation and value pass through unclamped.
        {0, 0, 2, {510, 510, 510}},
    };
    for (const Case& c : cases) EXPECT_EQ(Hsv(c.h, c.s, c.v), c.want) << c.h << " " << c.s << " " << c.v;
}

TEST(ColorModel, HsvResultIsTheColourValue)
{
    int32_t value = 0;
    Hsv(0, 1, 1, &value);
    EXPECT_EQ(value, 255);
    Hsv(240, 1, 1, &value);
    EXPECT_EQ(value, 255 * 65536);
    Hsv(200, 0.3, 0.7, &value);
    const Rgb c = Hsv(200, 0.3, 0.7);
    EXPECT_EQ(value, c.r + c.g * 256 + c.b * 65536);
}

TEST(ColorModel, HsvHueWrapsAround)
{
    EXPECT_EQ(Hsv(360, 1, 1), Hsv(0, 1, 1));
    EXPECT_EQ(Hsv(720, 1, 1), Hsv(0, 1, 1));
    EXPECT_EQ(Hsv(-60, 1, 1), Hsv(300, 1, 1));
    EXPECT_EQ(Hsv(-420, 0.5, 0.8), Hsv(300, 0.5, 0.8));
    EXPECT_EQ(Hsv(365.5, 0.5, 0.8), Hsv(5.5, 0.5, 0.8));
}

// Hues whose reduction would take forever by repeated subtraction, or that are no number,
// still give a colour; a tiny negative hue that rounds to a full turn is red.
TEST(ColorModel, HsvExtremeHues)
{
    for (double h : {1e300, -1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        const Rgb c = Hsv(h, 1, 1);
        for (int32_t ch : {c.r, c.g, c.b}) {
            EXPECT_GE(ch, 0) << h;
            EXPECT_LE(ch, 255) << h;
        }
    }
    EXPECT_EQ(Hsv(std::numeric_limits<double>::quiet_NaN(), 1, 1), Hsv(0, 1, 1));
    EXPECT_EQ(Hsv(-1e-300, 1, 1), (Rgb{255, 0, 0}));
}

TEST(ColorModel, RgbToHsvTable)
{
    struct Case {
        Rgb in;
        double h, s, v;
    } cases[] = {
        {{128, 128, 128}, 0, 0, 128 / 255.0},
        {{255, 255, 0}, 60, 1, 1}, // red is the first of the tied maxima
        {{255, 0, 255}, 300, 1, 1},
        {{0, 255, 255}, 180, 1, 1},
        {{255, 0, 0}, 0, 1, 1},
        {{0, 0, 255}, 240, 1, 1},
        {{100, 50, 0}, 30, 1, 100 / 255.0},
    };
    for (const Case& c : cases) {
        double h = -1, s = -1, v = -1;
        RGBtoHSV(c.in.r, c.in.g, c.in.b, &h, &s, &v);
        EXPECT_DOUBLE_EQ(h, c.h) << c.in.r << "," << c.in.g << "," << c.in.b;
        EXPECT_DOUBLE_EQ(s, c.s);
        EXPECT_DOUBLE_EQ(v, c.v);
    }
}

TEST(ColorModel, HslToRgbTable)
{
    EXPECT_EQ(Hsl(0, 1, 0.5), (Rgb{255, 0, 0}));
    EXPECT_EQ(Hsl(120, 1, 0.5), (Rgb{0, 255, 0}));
    EXPECT_EQ(Hsl(240, 1, 0.5), (Rgb{0, 0, 255}));
    EXPECT_EQ(Hsl(77, 0.3, 1.0), (Rgb{255, 255, 255}));
    EXPECT_EQ(Hsl(77, 0.3, 1.5), (Rgb{255, 255, 255}));
    EXPECT_EQ(Hsl(10, 0.5, -0.2), (Rgb{0, 0, 0}));
    EXPECT_EQ(Hsl(0, 2.0, 0.5), Hsl(0, 1.0, 0.5)); // saturation clamped
    EXPECT_EQ(Hsl(0, -1.0, 0.5), (Rgb{127, 127, 127}));
    EXPECT_EQ(Hsl(-120, 1, 0.5), Hsl(240, 1, 0.5));
    EXPECT_EQ(Hsl(480, 1, 0.5), Hsl(120, 1, 0.5));
    // Lightness above one half: m2 = (1 - s) × l + s.
    EXPECT_EQ(Hsl(0, 1, 0.75), (Rgb{255, 127, 127}));
    // A hue that is no number gives a colour all the same.
    const Rgb nan = Hsl(std::numeric_limits<double>::quiet_NaN(), 1, 0.5);
    EXPECT_GE(nan.r, 0);
    EXPECT_LE(nan.r, 255);
}

TEST(ColorModel, RgbToHslTable)
{
    double h = 123, s = -1, l = -1;
    RGBtoHSL(200, 200, 200, &h, &s, &l);
    EXPECT_EQ(h, 123); // a grey leaves the hue alone
    EXPECT_EQ(s, 0);
    EXPECT_DOUBLE_EQ(l, 200 / 255.0);

    struct Case {
        Rgb in;
        double h, s, l;
    } cases[] = {
        {{255, 0, 0}, 0, 1, 0.5},
        {{0, 255, 0}, 120, 1, 0.5},
        {{0, 0, 255}, 240, 1, 0.5},
        {{255, 0, 255}, 300, 1, 0.5},
        {{255, 128, 128}, 0, 1, (1 + 128 / 255.0) / 2},
        {{300, -5, 0}, 0, 1, 0.5}, // channels clamped to 0..1
    };
    for (const Case& c : cases) {
        RGBtoHSL(c.in.r, c.in.g, c.in.b, &h, &s, &l);
        EXPECT_DOUBLE_EQ(h, c.h) << c.in.r << "," << c.in.g << "," << c.in.b;
        EXPECT_DOUBLE_EQ(s, c.s);
        EXPECT_DOUBLE_EQ(l, c.l);
    }
}

TEST(ColorModel, ToneStripRunsFromFullValueOnTopToBlack)
{
    Bitmap b(4, 256, 16);
    EXPECT_EQ(PaintTonePalet(&b.rec, 4, 256, 0, 1), 0);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ((Bgr{b.At(x, 0)[0], b.At(x, 0)[1], b.At(x, 0)[2]}), (Bgr{0, 0, 255}));
        EXPECT_EQ((Bgr{b.At(x, 255)[0], b.At(x, 255)[1], b.At(x, 255)[2]}), (Bgr{0, 0, 0}));
    }
    // Row i has value (height - i - 1) / (height - 1).
    const Rgb mid = Hsv(0, 1, 155 / 255.0);
    EXPECT_EQ(b.At(2, 100)[2], mid.r);
}

TEST(ColorModel, HsvFieldRunsHueAcrossAndSaturationDown)
{
    Bitmap b(12, 5, 40);
    EXPECT_EQ(PaintHsvPalet(&b.rec, 12, 5, 0.8), 0);
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 5; ++y) {
            const Rgb want = Hsv(x * 360.0 / 12, (5 - y - 1) / 4.0, 0.8);
            const uint8_t* p = b.At(x, y);
            EXPECT_EQ((Rgb{p[2], p[1], p[0]}), want) << x << "," << y;
        }
    // The bottom row has no saturation: grey at the value.
    EXPECT_EQ(b.At(7, 4)[0], 204);
    EXPECT_EQ(b.At(7, 4)[2], 204);
}

// One row gives no fraction: nothing is drawn; nor for sizes below one; a field larger than
// the bitmap is cut at its edges.
TEST(ColorModel, PaintersDrawNothingWithoutTwoRowsAndClipToTheBitmap)
{
    Bitmap b(6, 4, 18);
    std::fill(b.bits.begin(), b.bits.end(), 0x55);
    const std::vector<uint8_t> before = b.bits;
    EXPECT_EQ(PaintHsvPalet(&b.rec, 6, 1, 1.0), 0);
    EXPECT_EQ(PaintTonePalet(&b.rec, 6, 1, 0, 1), 0);
    EXPECT_EQ(PaintHsvPalet(&b.rec, 0, 4, 1.0), 0);
    EXPECT_EQ(PaintTonePalet(&b.rec, -3, 4, 0, 1), 0);
    EXPECT_EQ(PaintTonePalet(nullptr, 6, 4, 0, 1), 0);
    EXPECT_EQ(b.bits, before);

    EXPECT_EQ(PaintTonePalet(&b.rec, 100, 100, 0, 1), 0);
    EXPECT_EQ(b.At(5, 0)[2], 255);
    EXPECT_EQ(b.At(5, 3)[2], Hsv(0, 1, 96 / 99.0).r);
}

// The shortcut of the hue reduction gives the remainder's result for every hue.
TEST(ColorModel, WrapDegreesEqualsTheRemainder)
{
    for (double d : {0.0, -0.0, 0.5, 359.99999999999994, 360.0, 360.5, 719.9999999999999, 720.0, 1e10, -1e10, -0.5, -1e-300,
                     -359.5, -360.0, -360.5, -720.0, 1080.25, 12345.678}) {
        double want = std::fmod(d, 360.0);
        if (want < 0) want += 360;
        EXPECT_EQ(kavrel::WrapDegrees(d), want) << d;
    }
}
