#include "modHiddenMaskBlt.h"

#include "SystemColors.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Span {
    int32_t x, y, width, height, sx, sy;
};

// The rectangle cut to the parts that lie inside both pictures, in 64-bit arithmetic.
bool Clip(const QImage& dest, const QImage& source, Span& s)
{
    if (dest.isNull() || source.isNull() || s.width <= 0 || s.height <= 0) return false;
    int64_t x = s.x, y = s.y, sx = s.sx, sy = s.sy, w = s.width, h = s.height;
    const auto cutLow = [&](int64_t& a, int64_t& b, int64_t& len) {
        const int64_t lead = std::max<int64_t>({0, -a, -b});
        a += lead;
        b += lead;
        len -= lead;
    };
    cutLow(x, sx, w);
    cutLow(y, sy, h);
    w = std::min({w, int64_t{dest.width()} - x, int64_t{source.width()} - sx});
    h = std::min({h, int64_t{dest.height()} - y, int64_t{source.height()} - sy});
    if (w <= 0 || h <= 0) return false;
    s = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w), static_cast<int32_t>(h),
         static_cast<int32_t>(sx), static_cast<int32_t>(sy)};
    return true;
}

bool Direct32(QImage::Format f) { return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32; }

// The source rectangle as non-premultiplied ARGB, copied first so that drawing a picture onto
// itself reads the pixels as they were.
std::vector<QRgb> SourcePixels(const QImage& source, const Span& s)
{
    std::vector<QRgb> px(static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
    QRgb* out = px.data();
    for (int32_t r = 0; r < s.height; ++r) {
        if (Direct32(source.format())) {
            const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(s.sy + r)) + s.sx;
            out = std::copy(line, line + s.width, out);
        } else {
            for (int32_t c = 0; c < s.width; ++c) *out++ = source.pixelColor(s.sx + c, s.sy + r).rgba();
        }
    }
    if (source.format() == QImage::Format_RGB32)
        for (QRgb& p : px) p |= 0xFF000000u;
    return px;
}

// dest = (dest AND mask) OR (source AND NOT mask), the mask being g in every channel, or all
// ones (the destination kept) at key pixels.
void Mix(QImage& dest, const Span& s, const std::vector<QRgb>& px, uint8_t g, bool keyed, QRgb key)
{
    const uint32_t mask = 0x01010101u * g;
    // An opaque picture stays opaque whatever alpha the source carries.
    const QRgb opaque = dest.format() == QImage::Format_RGB32 ? 0xFF000000u : 0u;
    const QRgb* in = px.data();
    for (int32_t r = 0; r < s.height; ++r) {
        QRgb* line = Direct32(dest.format()) ? reinterpret_cast<QRgb*>(dest.scanLine(s.y + r)) + s.x : nullptr;
        for (int32_t c = 0; c < s.width; ++c) {
            const QRgb src = *in++;
            if (keyed && (src & 0xFFFFFFu) == key) continue;
            if (line) {
                line[c] = (line[c] & mask) | (src & ~mask) | opaque;
            } else {
                const QRgb d = dest.pixelColor(s.x + c, s.y + r).rgba();
                dest.setPixelColor(s.x + c, s.y + r, QColor::fromRgba((d & mask) | (src & ~mask)));
            }
        }
    }
}

// Mix for two 32-bit pictures that do not share their pixels, row by row straight from the
// source: the panes draw their placeholders and marks this way, hundreds to a screen.
void MixDirect(QImage& dest, const Span& s, const QImage& source, uint8_t g, bool keyed, QRgb key)
{
    const uint32_t mask = 0x01010101u * g;
    const QRgb opaque = dest.format() == QImage::Format_RGB32 ? 0xFF000000u : 0u;
    // A source without alpha reads as opaque, as SourcePixels makes it.
    const QRgb sourceAlpha = source.format() == QImage::Format_RGB32 ? 0xFF000000u : 0u;
    for (int32_t r = 0; r < s.height; ++r) {
        QRgb* line = reinterpret_cast<QRgb*>(dest.scanLine(s.y + r)) + s.x;
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(s.sy + r)) + s.sx;
        for (int32_t c = 0; c < s.width; ++c) {
            const QRgb src = in[c] | sourceAlpha;
            const QRgb mixed = (line[c] & mask) | (src & ~mask) | opaque;
            line[c] = keyed && (src & 0xFFFFFFu) == key ? line[c] : mixed;
        }
    }
}

void Blt(QImage& dest, Span s, const QImage& source, bool keyed, int32_t keyColor, int32_t percent)
{
    // The key resolves before anything is drawn, as a colour value (red in the low byte).
    const uint32_t key = keyed ? platform::ResolveColor(keyColor) : 0;
    if (!Clip(dest, source, s)) return;
    const QRgb keyRgb = qRgb(static_cast<int>(key & 0xFF), static_cast<int>(key >> 8 & 0xFF),
                             static_cast<int>(key >> 16 & 0xFF)) & 0xFFFFFFu;
    if (Direct32(dest.format()) && Direct32(source.format()) && &dest != &source) {
        // Writing detaches the destination first, so pixels it shared with the source are
        // then its own copy: the source is read as it was.
        dest.bits();
        if (dest.constBits() != source.constBits()) {
            MixDirect(dest, s, source, MixLevel(percent), keyed, keyRgb);
            return;
        }
    }
    const std::vector<QRgb> px = SourcePixels(source, s);
    Mix(dest, s, px, MixLevel(percent), keyed, keyRgb);
}

} // namespace

uint8_t MixLevel(int32_t percent)
{
    const int32_t p = std::clamp(percent, 0, 100);
    return static_cast<uint8_t>(std::nearbyint((25500.0 - p * 255.0) / 100.0));
}

void ColorKeyBlt(QImage& dest, int32_t x, int32_t y, int32_t width, int32_t height, const QImage& source,
                 int32_t sourceX, int32_t sourceY, int32_t keyColor, int32_t percent)
{
    Blt(dest, {x, y, width, height, sourceX, sourceY}, source, true, keyColor, percent);
}

void PercentBlt(QImage& dest, int32_t x, int32_t y, int32_t width, int32_t height, const QImage& source,
                int32_t sourceX, int32_t sourceY, int32_t percent)
{
    Blt(dest, {x, y, width, height, sourceX, sourceY}, source, false, 0, percent);
}
