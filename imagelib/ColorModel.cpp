/*
 * Converts colours between integer RGB channels and floating-point HSV or HSL, and paints HSV
 * gradients into a bitmap. HSV to RGB picks one of six 60-degree sectors, while HSL to RGB samples
 * one curve three times, 120 degrees apart; both end in ChannelOf, which bounds the cast to an
 * integer. The painters pass null channel pointers to HSVtoRGB and use only its packed return
 * value, which PutPixel splits into bytes. No state is kept between calls.
 */
#include "ColorModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kavrel {

// Casting a double outside the integer's range is undefined, so NaN and both ends are dealt with
// before the cast. 0.5 becomes 127.5 and then 127.
int32_t ChannelOf(double x)
{
    const double v = x * 255;
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

double WrapDegrees(double degrees)
{
    // Below 360 the remainder is the value itself; from 360 to 720 it is the exact difference.
    if (degrees >= 0 && degrees < 360) return degrees;
    if (degrees >= 360 && degrees < 720) return degrees - 360;
    if (degrees >= -360 && degrees < 0) return degrees + 360;
    // fmod keeps the sign of its first argument: -730 leaves -10, which becomes 350. An infinite
    // or NaN input comes out as NaN.
    const double c = std::fmod(degrees, 360.0);
    return c < 0 ? c + 360 : c;
}

namespace {

int32_t ColourValue(int32_t r, int32_t g, int32_t b)
{
    // Channels are added, not masked, so one outside 0..255 carries into its neighbours: a red of
    // 256 adds 1 to green. The 64-bit sum cannot overflow and is then cut to its low 32 bits.
    return static_cast<int32_t>(static_cast<uint32_t>(int64_t{r} + int64_t{g} * 256 + int64_t{b} * 65536));
}

// The bitmap can take pixels: bits present and rows long enough for its width.
bool Drawable(const KavrelBitmap* t)
{
    return t && t->bits && t->width > 0 && t->height > 0 && int64_t{t->stride} >= 3 * int64_t{t->width};
}

// Writes the colour's bytes, as a device would take the colour value.
void PutPixel(KavrelBitmap* t, int64_t x, int64_t y, int32_t colour)
{
    // The colour value has red in its low byte but the bitmap stores blue first, so 0x000080FF is
    // written as 00 80 FF.
    uint8_t* p = t->bits + y * t->stride + 3 * x;
    const auto c = static_cast<uint32_t>(colour);
    p[0] = static_cast<uint8_t>(c >> 16);
    p[1] = static_cast<uint8_t>(c >> 8);
    p[2] = static_cast<uint8_t>(c);
}

} // namespace
} // namespace kavrel

using namespace kavrel;

KAVREL_API int32_t HSVtoRGB(double hue, double saturation, double value, int32_t* red, int32_t* green, int32_t* blue)
{
    double r, g, b;
    if (saturation <= 0) {
        r = g = b = value;
    } else {
        // The remainder is exact, so this equals subtracting or adding 6 until 0 <= h < 6
        // for every hue where that loop ends, and it ends for every hue.
        double h = std::isfinite(hue) ? hue / 60 : 0.0;
        if (!(h >= 0 && h < 6)) {
            h = std::fmod(h, 6.0);
            if (h < 0) h += 6;
        }
        int i = static_cast<int>(h);
        double f = h - i;
        if (i >= 6) { // h rounded up to 6 on adding 6 to a tiny negative remainder: sector 0
            i = 0;
            f = 0;
        }
        // In each sector one channel stays at value, one at the floor p, and the third ramps: q
        // falls and t rises as f grows. Hue 210, saturation 0.5, value 1 gives i = 3, f = 0.5, p =
        // 0.5 and q = 0.75, so the channels are 127, 191 and 255.
        const double p = value * (1 - saturation);
        const double q = value * (1 - saturation * f);
        const double t = value * (1 - saturation * (1 - f));
        switch (i) {
        case 0: r = value, g = t, b = p; break;
        case 1: r = q, g = value, b = p; break;
        case 2: r = p, g = value, b = t; break;
        case 3: r = p, g = q, b = value; break;
        case 4: r = t, g = p, b = value; break;
        default: r = value, g = p, b = q; break;
        }
    }
    const int32_t ri = ChannelOf(r), gi = ChannelOf(g), bi = ChannelOf(b);
    if (red) *red = ri;
    if (green) *green = gi;
    if (blue) *blue = bi;
    return ColourValue(ri, gi, bi);
}

KAVREL_API void RGBtoHSV(int32_t red, int32_t green, int32_t blue, double* hue, double* saturation, double* value)
{
    double h, s, v;
    // Greys leave here, so mx - mn is never 0 as a divisor below.
    if (red == green && green == blue) {
        h = 0;
        s = 0;
        v = red / 255.0;
    } else {
        const double c[3] = {red / 255.0, green / 255.0, blue / 255.0};
        int maxI = 0, minI = 0;
        for (int i = 1; i < 3; ++i) {
            // Strict comparisons let the first channel win a tie: yellow (255, 255, 0) counts red
            // as the largest and gets hue 60.
            if (c[i] > c[maxI]) maxI = i;
            if (c[i] < c[minI]) minI = i;
        }
        const double mx = c[maxI], mn = c[minI];
        v = mx;
        // The largest channel can be 0 here only when another is negative; the test avoids
        // dividing by it.
        s = mx != 0 ? (mx - mn) / mx : 0;
        // The difference of the other two channels, taken in cyclic order, is offset by 0, 2 or 4
        // sectors for red, green or blue. (255, 0, 128) gives about -0.502, then 5.498 after
        // adding 6, so about 329.9 degrees.
        h = (c[(maxI + 1) % 3] - c[(maxI + 2) % 3]) / (mx - mn) + 2 * maxI;
        if (h < 0) h += 6;
        h *= 60;
    }
    if (hue) *hue = h;
    if (saturation) *saturation = s;
    if (value) *value = v;
}

namespace {

// The curve climbs from m1 to m2 over 0..60 degrees, stays at m2 until 180, falls back by 240 and
// then rests at m1. A wrapped angle that rounds up to 360 therefore gives m1, just as 0 does.
int32_t HslChannel(double hue, double m1, double m2)
{
    const double c = WrapDegrees(hue);
    if (c < 60) return ChannelOf(m1 + (m2 - m1) * c / 60);
    if (c < 180) return ChannelOf(m2);
    if (c < 240) return ChannelOf(m1 + (m2 - m1) * (240 - c) / 60);
    return ChannelOf(m1);
}

} // namespace

KAVREL_API void HSLtoRGB(double hue, double saturation, double lightness, int32_t* red, int32_t* green, int32_t* blue)
{
    int32_t r = 255, g = 255, b = 255;
    if (lightness < 0) lightness = 0;
    // The negated test also lets NaN in, which ChannelOf turns into 0; at 1 or above the preset
    // white stands.
    if (!(lightness >= 1)) {
        if (saturation < 0) saturation = 0;
        if (saturation > 1) saturation = 1;
        double m1, m2;
        // m1 and m2 are the lowest and highest channel levels, with lightness as their mean.
        // Lightness 0.5 and saturation 1 give 0 and 1; hue 0 then samples the curve at 120, 0 and
        // 240 degrees, which is pure red.
        if (lightness > 0.5) {
            m2 = (1 - saturation) * lightness + saturation;
            m1 = 2 * lightness - m2;
        } else {
            m1 = (1 - saturation) * lightness;
            m2 = 2 * lightness - m1;
        }
        r = HslChannel(hue + 120, m1, m2);
        g = HslChannel(hue, m1, m2);
        b = HslChannel(hue - 120, m1, m2);
    }
    if (red) *red = r;
    if (green) *green = g;
    if (blue) *blue = b;
}

KAVREL_API void RGBtoHSL(int32_t red, int32_t green, int32_t blue, double* hue, double* saturation, double* lightness)
{
    // Unlike RGBtoHSV, channels are clamped first. With mn < mx <= 1, the divisor 2 - mx - mn
    // below stays above 0.
    auto unit = [](int32_t v) {
        const double x = v / 255.0;
        return x < 0 ? 0.0 : (x > 1 ? 1.0 : x);
    };
    const double r = unit(red), g = unit(green), b = unit(blue);
    double mx, mn;
    if (r > g) {
        mx = r;
        mn = g;
    } else {
        mx = g;
        mn = r;
    }
    if (b > mx)
        mx = b;
    else if (b < mn)
        mn = b;
    const double l = (mx + mn) / 2;
    if (lightness) *lightness = l;
    if (mx == mn) {
        if (saturation) *saturation = 0;
        return;
    }
    const double d = mx - mn;
    const double s = l <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    double h;
    // Exact comparison works because mx is a copy of one of the three; on a tie red goes before
    // green and green before blue.
    if (r == mx)
        h = (g - b) / d;
    else if (g == mx)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    h *= 60;
    while (h < 0) h += 360; // h >= -360 here, so this runs at most once
    if (saturation) *saturation = s;
    if (hue) *hue = h;
}

KAVREL_API int32_t PaintHsvPalet(KavrelBitmap* target, int32_t width, int32_t height, double value)
{
    if (!Drawable(target) || width <= 0 || height <= 1) return 0;
    // Only the loops are clipped. The fractions still use the requested width and height, so a
    // small bitmap shows a cut-off field and not a squeezed one.
    const int64_t w = std::min<int64_t>(width, target->width), h = std::min<int64_t>(height, target->height);
    for (int64_t i = 0; i < h; ++i) {
        // With height 101, row 0 gives 1, row 50 gives 0.5 and row 100 gives 0; a height of 1
        // would divide by zero, hence the check above.
        const double sat = static_cast<double>(height - i - 1) / (height - 1);
        for (int64_t j = 0; j < w; ++j)
            PutPixel(target, j, i, HSVtoRGB(static_cast<double>(j) * 360 / width, sat, value, nullptr, nullptr, nullptr));
    }
    return 0;
}

KAVREL_API int32_t PaintTonePalet(KavrelBitmap* target, int32_t width, int32_t height, double hue, double saturation)
{
    if (!Drawable(target) || width <= 0 || height <= 1) return 0;
    const int64_t w = std::min<int64_t>(width, target->width), h = std::min<int64_t>(height, target->height);
    for (int64_t i = 0; i < h; ++i) {
        // Hue and saturation are fixed, so one conversion serves the whole row.
        const int32_t colour =
            HSVtoRGB(hue, saturation, static_cast<double>(height - i - 1) / (height - 1), nullptr, nullptr, nullptr);
        for (int64_t j = 0; j < w; ++j) PutPixel(target, j, i, colour);
    }
    return 0;
}
