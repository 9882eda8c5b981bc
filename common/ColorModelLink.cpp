#include "ColorModelLink.h"

#include <algorithm>
#include <cmath>

namespace {

// Truncates toward zero: 0.5 gives 127.5 and so 127. Values outside 32 bits are clamped, since
// casting them would be undefined.
int32_t Channel(double x)
{
    const double v = x * 255;
    // Only NaN differs from itself; it would pass both range tests below and reach the cast.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The painters divide by height - 1, hence at least two rows. The format test guards Put's
// three-byte pixels.
bool Paintable(const QImage& t, int32_t width, int32_t height)
{
    return !t.isNull() && t.format() == QImage::Format_BGR888 && width >= 1 && height >= 2;
}

// Blue comes first in BGR888. Nothing is bounds-checked here, so callers clip x and y to the
// picture.
void Put(QImage& t, int x, int y, int32_t r, int32_t g, int32_t b)
{
    uchar* p = t.scanLine(y) + 3 * x;
    p[0] = static_cast<uchar>(b);
    p[1] = static_cast<uchar>(g);
    p[2] = static_cast<uchar>(r);
}

ColorModelStandIn gStandIn;
ColorModelLink* gLink = &gStandIn;

} // namespace

int32_t ColorModelStandIn::HSVtoRGB(double hue, double saturation, double value, int32_t* red, int32_t* green,
                                    int32_t* blue)
{
    double r, g, b;
    if (saturation <= 0) {
        r = g = b = value;
    } else {
        // Hue wraps by whole turns into six sectors of 60 degrees. fmod keeps the sign: -30 gives
        // -0.5, then 5.5.
        double h = std::isfinite(hue) ? std::fmod(hue / 60, 6.0) : 0.0;
        if (h < 0) h += 6;
        int i = static_cast<int>(h);
        double f = h - i;
        // A tiny negative h plus 6 can round to exactly 6, which is the start of sector 0 again.
        if (i >= 6) {
            i = 0;
            f = 0;
        }
        // Hue 90 with saturation and value 1 gives i = 1, f = 0.5, p = 0, q = 0.5: red 127, green
        // 255, blue 0.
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
    const int32_t ri = Channel(r), gi = Channel(g), bi = Channel(b);
    if (red) *red = ri;
    if (green) *green = gi;
    if (blue) *blue = bi;
    // Summed in 64 bits because clamped channels would overflow 32; the result keeps the low 32
    // bits.
    return static_cast<int32_t>(static_cast<uint32_t>(int64_t{ri} + int64_t{gi} * 256 + int64_t{bi} * 65536));
}

void ColorModelStandIn::RGBtoHSV(int32_t red, int32_t green, int32_t blue, double* hue, double* saturation,
                                 double* value)
{
    // Greys leave early: their spread d would be 0, and the hue divides by it.
    if (red == green && green == blue) {
        *hue = 0;
        *saturation = 0;
        *value = red / 255.0;
        return;
    }
    const double c[3] = {red / 255.0, green / 255.0, blue / 255.0};
    int mx = 0, mn = 0;
    for (int i = 1; i < 3; ++i) {
        if (c[i] > c[mx]) mx = i;
        if (c[i] < c[mn]) mn = i;
    }
    const double d = c[mx] - c[mn];
    *value = c[mx];
    *saturation = d / c[mx];
    // The largest channel sets the base sector (red 0, green 2, blue 4) and the other two shift it
    // by up to one. For 255, 0, 128 that is -0.502, then 5.498, about 330 degrees.
    double h = (c[(mx + 1) % 3] - c[(mx + 2) % 3]) / d + 2 * mx;
    if (h < 0) h += 6;
    *hue = h * 60;
}

int32_t ColorModelStandIn::PaintHsvPalet(QImage& target, int32_t width, int32_t height, double value)
{
    if (!Paintable(target, width, height)) return 0;
    // Only the loops are clipped to the picture; the colour scale still follows the requested
    // width and height.
    const int w = std::min(width, target.width());
    const int h = std::min(height, target.height());
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            int32_t r, g, b;
            HSVtoRGB(j * 360.0 / width, double(height - i - 1) / (height - 1), value, &r, &g, &b);
            Put(target, j, i, r, g, b);
        }
    return 0;
}

int32_t ColorModelStandIn::PaintTonePalet(QImage& target, int32_t width, int32_t height, double hue,
                                          double saturation)
{
    if (!Paintable(target, width, height)) return 0;
    const int w = std::min(width, target.width());
    const int h = std::min(height, target.height());
    for (int i = 0; i < h; ++i) {
        int32_t r, g, b;
        // One colour serves the whole row, so it is computed once per row.
        HSVtoRGB(hue, saturation, double(height - i - 1) / (height - 1), &r, &g, &b);
        for (int j = 0; j < w; ++j) Put(target, j, i, r, g, b);
    }
    return 0;
}

ColorModelLink& ColorModels() { return *gLink; }

// Returns the previous link so that a caller can put it back. The link is not owned and must
// outlive its use here.
ColorModelLink* SetColorModels(ColorModelLink* link)
{
    ColorModelLink* old = gLink;
    gLink = link ? link : &gStandIn;
    return old;
}
