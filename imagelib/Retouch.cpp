#include "Retouch.h"

#include "ColorModel.h"
#include "Dib.h"
#include "DibCore.h"
#include "Palette256.h"
#include "RetouchArea.h"
#include "RetouchLevel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kavrel {
namespace {

struct Pixels {
    uint8_t* bits;
    int64_t width, height, stride;
    uint8_t* Row(int64_t y) const { return bits + y * stride; }
};

inline uint8_t Clamp255(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline double ClampUnit(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

template <class Op>
void EachPixel(const Pixels& p, Op&& op)
{
    for (int64_t y = 0; y < p.height; ++y) {
        uint8_t* q = p.Row(y);
        for (int64_t x = 0; x < p.width; ++x, q += 3) op(q);
    }
}

// One table for all three channels.
void ApplyTable(const Pixels& p, const uint8_t table[256])
{
    EachPixel(p, [&](uint8_t* q) {
        q[0] = table[q[0]];
        q[1] = table[q[1]];
        q[2] = table[q[2]];
    });
}

void Contrast(const Pixels& p, int32_t c, int32_t anchor)
{
    const double k = c < 0 ? (c + 128) / 128.0 : 255.0 / (255.0 - 2.0 * c);
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        double x = anchor + (v - anchor) * k;
        x = x < 0 ? 0 : (x > 255 ? 255 : x);
        table[v] = static_cast<uint8_t>(x);
    }
    ApplyTable(p, table);
}

void Brightness(const Pixels& p, int32_t offset)
{
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) table[v] = Clamp255(int64_t{v} + offset);
    ApplyTable(p, table);
}

// Channel bytes of a colour value in pixel order: blue, green, red.
void Bgr(int32_t colour, int out[3])
{
    const auto c = static_cast<uint32_t>(colour);
    out[0] = static_cast<int>((c >> 16) & 0xFF);
    out[1] = static_cast<int>((c >> 8) & 0xFF);
    out[2] = static_cast<int>(c & 0xFF);
}

void Duotone(const Pixels& p, int32_t forBlack, int32_t forWhite)
{
    int b[3], w[3];
    Bgr(forBlack, b);
    Bgr(forWhite, w);
    EachPixel(p, [&](uint8_t* q) {
        const double y = (0.299 * q[2] + 0.587 * q[1] + 0.114 * q[0]) / 255;
        for (int c = 0; c < 3; ++c) q[c] = Clamp255(static_cast<int64_t>((w[c] - b[c]) * y + b[c]));
    });
}

void Levels(const Pixels& p, int32_t blackPoints, int32_t whitePoints)
{
    int lo[3], hi[3];
    Bgr(blackPoints, lo);
    Bgr(whitePoints, hi);
    uint8_t table[3][256];
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) {
            if (v <= lo[c])
                table[c][v] = 0;
            else if (v >= hi[c])
                table[c][v] = 255;
            else if (lo[c] >= hi[c])
                table[c][v] = 0;
            else
                table[c][v] = static_cast<uint8_t>((v - lo[c]) * 255 / (hi[c] - lo[c]));
        }
    EachPixel(p, [&](uint8_t* q) {
        for (int c = 0; c < 3; ++c) q[c] = table[c][q[c]];
    });
}

void ShiftHsv(const Pixels& p, int32_t dh, int32_t ds, int32_t dv)
{
    EachPixel(p, [&](uint8_t* q) {
        double h, s, v;
        RGBtoHSV(q[2], q[1], q[0], &h, &s, &v);
        // The sum's remainder is exact: the same as adding or subtracting 360 until it is in range.
        h = WrapDegrees(h + dh);
        s = ClampUnit(s + ds / 100.0);
        v = ClampUnit(v + dv / 100.0);
        int32_t r, g, b;
        HSVtoRGB(h, s, v, &r, &g, &b);
        q[0] = Clamp255(b);
        q[1] = Clamp255(g);
        q[2] = Clamp255(r);
    });
}

// The change rule of the HSL shift for a component x in 0..1 and a change s.
double Change(double x, double s, bool saturation)
{
    double r;
    if (s < 0)
        r = x * (1 + s);
    else if (s < 1 && x < 1)
        r = x * (1 / (1 - s));
    else
        r = saturation ? (x > 0 ? 1 : 0) : 1;
    return ClampUnit(r);
}

void ShiftHsl(const Pixels& p, int32_t dh, int32_t ds, int32_t dl)
{
    const double sChange = ds / 100.0, lChange = dl / 100.0;
    EachPixel(p, [&](uint8_t* q) {
        double h = 0, s, l; // a grey keeps hue 0
        RGBtoHSL(q[2], q[1], q[0], &h, &s, &l);
        int32_t r, g, b;
        HSLtoRGB(h + dh, Change(s, sChange, true), Change(l, lChange, false), &r, &g, &b);
        q[0] = Clamp255(b);
        q[1] = Clamp255(g);
        q[2] = Clamp255(r);
    });
}

// Nearest palette entry by the sum of absolute differences, the first of equal entries.
// The colour cube is cut into cells of 16 levels a side. Each cell, at its first use, keeps
// the entries that can be nearest to some colour inside it (those whose nearest point of the
// cell is no farther than the farthest point of the cell from the entry that is best in the
// worst case), ordered by that nearest distance. No entry is nearer to a colour of the cell
// than its distance to the cell, so the search stops at the first entry whose distance to the
// cell exceeds the best distance found; equal distances go to the lower index.
class Nearest {
public:
    static constexpr int kShift = 4;
    static constexpr int kSide = 256 >> kShift;
    static constexpr int kSpan = (1 << kShift) - 1;

    Nearest(const uint8_t* palette, int32_t entries)
        : palette_(palette), entries_(entries), cells_(static_cast<size_t>(kSide * kSide * kSide))
    {
    }
    int Find(int b, int g, int r)
    {
        const int cell = ((b >> kShift) * kSide + (g >> kShift)) * kSide + (r >> kShift);
        std::vector<Candidate>& list = cells_[static_cast<size_t>(cell)];
        if (list.empty()) Build(b >> kShift << kShift, g >> kShift << kShift, r >> kShift << kShift, list);
        int best = 768, found = 0;
        for (const Candidate& c : list) {
            if (c.reach > best) break;
            const uint8_t* e = palette_ + 4 * c.index;
            const int d = std::abs(b - e[0]) + std::abs(g - e[1]) + std::abs(r - e[2]);
            if (d < best || (d == best && c.index < found)) {
                best = d;
                found = c.index;
            }
        }
        return found;
    }

private:
    struct Candidate {
        int32_t reach; // distance from the entry to the nearest point of the cell
        int32_t index;
    };

    void Build(int lb, int lg, int lr, std::vector<Candidate>& list) const
    {
        auto dmin = [](int v, int lo) { return v < lo ? lo - v : (v > lo + kSpan ? v - lo - kSpan : 0); };
        auto dmax = [](int v, int lo) { return std::max(std::abs(v - lo), std::abs(v - lo - kSpan)); };
        int bound = 768;
        for (int32_t i = 0; i < entries_; ++i) {
            const uint8_t* e = palette_ + 4 * i;
            bound = std::min(bound, dmax(e[0], lb) + dmax(e[1], lg) + dmax(e[2], lr));
        }
        for (int32_t i = 0; i < entries_; ++i) {
            const uint8_t* e = palette_ + 4 * i;
            const int d = dmin(e[0], lb) + dmin(e[1], lg) + dmin(e[2], lr);
            if (d <= bound) list.push_back(Candidate{d, i});
        }
        std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) { return a.reach < b.reach; });
    }

    const uint8_t* palette_;
    int32_t entries_;
    std::vector<std::vector<Candidate>> cells_;
};

// Builds the palette of at most n colours; empty when n < 1 or the builder fails.
std::vector<uint8_t> BuildPalette(const Pixels& p, int32_t n, int32_t mode, int32_t* entries)
{
    *entries = 0;
    if (n < 1) return {};
    // The builder writes one entry per distinct colour (at most one per pixel, at most 2^24)
    // or per box of its histogram.
    const int64_t room = std::min<int64_t>({int64_t{n}, p.width * p.height, int64_t{1} << 24});
    std::vector<uint8_t> palette(static_cast<size_t>(4 * room));
    const int32_t got = MakeMedianCutPalette(p.bits, palette.data(), static_cast<int32_t>(p.width),
                                             static_cast<int32_t>(p.height), n, mode);
    if (got <= 0) return {};
    *entries = got;
    return palette;
}

void MedianCutReduce(const Pixels& p, int32_t n)
{
    int32_t entries;
    const std::vector<uint8_t> palette = BuildPalette(p, n, 0, &entries);
    if (entries <= 0) return;
    Nearest nearest(palette.data(), entries);
    EachPixel(p, [&](uint8_t* q) {
        const uint8_t* e = &palette[static_cast<size_t>(4 * nearest.Find(q[0], q[1], q[2]))];
        q[0] = e[0];
        q[1] = e[1];
        q[2] = e[2];
    });
}

void Posterize(const Pixels& p, int32_t n)
{
    if (n <= 1) return;
    const double s = 255.0 / (static_cast<double>(n) - 1);
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        double x = s * std::trunc((v + s / 2) / s);
        x = x < 0 ? 0 : (x > 255 ? 255 : x);
        table[v] = static_cast<uint8_t>(x);
    }
    ApplyTable(p, table);
}

// Error diffusion from the top line down: each channel's error goes on to the next pixel of
// the row and, in the row below, to the pixel beneath (whole) and its two neighbours (half).
void DiffuseReduce(const Pixels& p, int32_t n)
{
    int32_t entries;
    const std::vector<uint8_t> palette = BuildPalette(p, n, 1, &entries);
    if (entries <= 0) return;
    Nearest nearest(palette.data(), entries);
    const int64_t w = p.width;
    std::vector<int32_t> cur(static_cast<size_t>(3 * w)), next(static_cast<size_t>(3 * w), 0);
    for (int64_t y = p.height - 1; y >= 0; --y) {
        cur.swap(next);
        std::fill(next.begin(), next.end(), 0);
        int32_t carry[3] = {0, 0, 0};
        uint8_t* q = p.Row(y);
        for (int64_t x = 0; x < w; ++x, q += 3) {
            int t[3];
            for (int c = 0; c < 3; ++c) {
                const int64_t v = int64_t{q[c]} + carry[c] + cur[static_cast<size_t>(3 * x + c)];
                t[c] = v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v));
            }
            const uint8_t* e = &palette[static_cast<size_t>(4 * nearest.Find(t[0], t[1], t[2]))];
            for (int c = 0; c < 3; ++c) {
                const int32_t err = ((q[c] + t[c]) / 2 - e[c]) / 3;
                carry[c] = err;
                next[static_cast<size_t>(3 * x + c)] += err;
                if (x > 0) next[static_cast<size_t>(3 * (x - 1) + c)] += err / 2;
                if (x + 1 < w) next[static_cast<size_t>(3 * (x + 1) + c)] += err / 2;
                q[c] = e[c];
            }
        }
    }
}

} // namespace

void RetouchPixels(const RetouchParam& param, uint8_t* dst, const uint8_t* src, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return;
    if (param.Mode >= 10) {
        if (!RetouchArea(param.Mode, dst, src, width, height, param.P1, param.P2))
            RetouchLevel(param.Mode, dst, src, width, height, param.P1, param.P2, param.P3);
        return;
    }
    const Pixels p{dst, width, height, DibStride(width, 24)};
    switch (param.Mode) {
    case 0: Contrast(p, param.P1, param.P2); break;
    case 1: Brightness(p, param.P1); break;
    case 2: Duotone(p, param.P1, param.P2); break;
    case 3: Levels(p, param.P1, param.P2); break;
    case 4: ShiftHsv(p, param.P1, param.P2, param.P3); break;
    case 5: ShiftHsl(p, param.P1, param.P2, param.P3); break;
    case 6: MedianCutReduce(p, param.P1); break;
    case 7: Posterize(p, param.P1); break;
    case 8: DiffuseReduce(p, param.P1); break;
    default: break;
    }
}

} // namespace kavrel

using namespace kavrel;

namespace {

bool Overlaps(const uint8_t* a, int64_t an, const uint8_t* b, int64_t bn) { return a < b + bn && b < a + an; }

} // namespace

KAVREL_API DibHandle PictureRetouchDib(DibHandle dst, DibHandle src, const RetouchParam* param)
{
    if (!IsDib24(src) || !param) return 0;
    const BitmapInfoHeader* sh = DibHeader(src);
    const int64_t total = DibTotalSize(sh);
    // A stated pixel size too small for the rows: the copy would be too short for the filter.
    if (DibImageSize(sh) < DibStride(sh->biWidth, 24) * sh->biHeight) return 0;
    try {
        DibHandle out = dst;
        DibPtr made; // the new picture when there is no destination, handed over only at the end
        if (dst) {
            const BitmapInfoHeader* dh = DibHeader(dst);
            if (dh->biWidth != sh->biWidth || dh->biHeight != sh->biHeight || dh->biBitCount != sh->biBitCount ||
                dh->biCompression != sh->biCompression || dh->biClrUsed != sh->biClrUsed)
                return 0;
            // The copy must fit the destination's own block, and the pixels must sit where they
            // sit in the source.
            if (DibTotalSize(dh) < total || dh->biSize != sh->biSize) return 0;
            if (dst != src)
                std::memmove(reinterpret_cast<void*>(dst), reinterpret_cast<const void*>(src), static_cast<size_t>(total));
        } else {
            made.reset(PicIO_DibCopy(src));
            if (!made) return 0;
            out = made.get();
        }
        const int32_t w = sh->biWidth, h = sh->biHeight;
        const int64_t bytes = DibStride(w, 24) * h;
        uint8_t* outBits = DibBits(out);
        const uint8_t* srcBits = DibBits(src);
        std::vector<uint8_t> copy;
        if (param->Mode >= 10 && Overlaps(outBits, bytes, srcBits, bytes)) {
            // A picture retouched onto itself: read from a copy.
            copy.assign(srcBits, srcBits + bytes);
            srcBits = copy.data();
        }
        try {
            RetouchPixels(*param, outBits, srcBits, w, h);
        } catch (const std::bad_alloc&) {
            // The operation stops before changing a pixel; the copy stands.
        }
        made.release();
        return out;
    } catch (...) {
        return 0;
    }
}

KAVREL_API int32_t PictureRetouch(KavrelBitmap* bitmap, int32_t width, int32_t height, const RetouchParam* param)
{
    if (!param || !bitmap || !bitmap->bits || width <= 0 || height <= 0 || width > bitmap->width ||
        height > bitmap->height || int64_t{bitmap->stride} < 3 * int64_t{bitmap->width})
        return -1;
    const int64_t stride = DibStride(width, 24);
    try {
        std::vector<uint8_t> first(static_cast<size_t>(stride * height));
        for (int64_t y = 0; y < height; ++y)
            std::memcpy(&first[static_cast<size_t>(y * stride)], bitmap->bits + (height - 1 - y) * bitmap->stride,
                        static_cast<size_t>(3 * width));
        std::vector<uint8_t> second;
        uint8_t* result = first.data();
        if (param->Mode >= 10) {
            second = first; // pixels an operation leaves alone keep their values
            result = second.data();
        }
        RetouchPixels(*param, result, first.data(), width, height);
        for (int64_t y = 0; y < height; ++y)
            std::memcpy(bitmap->bits + (height - 1 - y) * bitmap->stride, result + y * stride, static_cast<size_t>(3 * width));
    } catch (...) {
        return -1;
    }
    return 0;
}
