/*
 * Remaps tones by histogram, draws borders in the picture, and reports channel histograms. The
 * retouch entry copies or computes every pixel from a separate source block into the destination,
 * both with the same row layout. Equalising takes two passes: counts over the whole source are
 * turned into a level table, which then rewrites the pixels. The border styles instead edit the
 * destination in place, so the source is copied there first. The histogram query stands apart and
 * only reads its bitmap.
 */
#include "RetouchLevel.h"

#include "DibCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace kavrel {

// Walks input and output levels together, giving each output level about pixels / 256 samples, so
// the map never decreases. With 2560 pixels the target is 10: if level 0 holds 25 and level 1
// holds 5, level 0 maps to 0, the surplus uses up output 1, and level 1 maps to 2. Below 256
// pixels the target is 0 and every entry becomes 255.
void LevelMap(const int64_t hist[256], int64_t pixels, uint8_t map[256])
{
    const int64_t target = pixels / 256;
    int64_t acc = 0;
    int r = 0;
    for (int q = 0; q < 256 && r < 256; ++q) {
        while (acc < target && r < 256) {
            acc += hist[r];
            map[r++] = static_cast<uint8_t>(q);
        }
        // The surplus carries over, so a crowded input level leaves gaps in the output instead of
        // being split.
        acc -= target;
    }
    // The division's remainder can leave the brightest levels unassigned after output 255; they
    // share it.
    for (; r < 256; ++r) map[r] = 255;
}

namespace {

struct Frame {
    uint8_t* bits;
    int64_t width, height, stride;
    uint8_t* At(int64_t row, int64_t col) const { return bits + row * stride + 3 * col; }
};

inline uint8_t Clamp255(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Equalises the largest channel and scales all three by the same factor, which keeps their ratios
// apart from truncation. If 200 maps to 250, the factor is 1.25 and (50, 100, 200) becomes (62,
// 125, 250).
void EqualiseBrightness(const Frame& d, const uint8_t* src)
{
    int64_t hist[256] = {};
    for (int64_t y = 0; y < d.height; ++y) {
        const uint8_t* p = src + y * d.stride;
        for (int64_t x = 0; x < d.width; ++x, p += 3) ++hist[std::max({p[0], p[1], p[2]})];
    }
    uint8_t map[256];
    LevelMap(hist, d.width * d.height, map);
    double factor[256];
    // Level 0 means a black pixel, which stays black; this also avoids dividing by zero.
    factor[0] = 0;
    for (int v = 1; v < 256; ++v) factor[v] = static_cast<double>(map[v]) / v;
    for (int64_t y = 0; y < d.height; ++y) {
        const uint8_t* p = src + y * d.stride;
        uint8_t* q = d.At(y, 0);
        for (int64_t x = 0; x < d.width; ++x, p += 3, q += 3) {
            const double f = factor[std::max({p[0], p[1], p[2]})];
            for (int c = 0; c < 3; ++c) {
                const double v = p[c] * f;
                q[c] = static_cast<uint8_t>(v > 255 ? 255 : static_cast<int>(v));
            }
        }
    }
}

// Each channel gets its own map, so unlike the brightness version this can change a pixel's hue.
void EqualiseChannels(const Frame& d, const uint8_t* src)
{
    int64_t hist[3][256] = {};
    for (int64_t y = 0; y < d.height; ++y) {
        const uint8_t* p = src + y * d.stride;
        for (int64_t x = 0; x < d.width; ++x, p += 3) {
            ++hist[0][p[0]];
            ++hist[1][p[1]];
            ++hist[2][p[2]];
        }
    }
    uint8_t map[3][256];
    for (int c = 0; c < 3; ++c) LevelMap(hist[c], d.width * d.height, map[c]);
    for (int64_t y = 0; y < d.height; ++y) {
        const uint8_t* p = src + y * d.stride;
        uint8_t* q = d.At(y, 0);
        for (int64_t x = 0; x < d.width; ++x, p += 3, q += 3) {
            q[0] = map[0][p[0]];
            q[1] = map[1][p[1]];
            q[2] = map[2][p[2]];
        }
    }
}

// Runs over the frame's bands. Rows: memory rows `row` from column c0 to c1 (inclusive);
// columns likewise.
template <class Op>
void RowRun(const Frame& d, int64_t row, int64_t c0, int64_t c1, Op&& op)
{
    for (int64_t x = c0; x <= c1; ++x) op(d.At(row, x));
}
template <class Op>
void ColumnRun(const Frame& d, int64_t col, int64_t r0, int64_t r1, Op&& op)
{
    for (int64_t y = r0; y <= r1; ++y) op(d.At(y, col));
}

void Frame18(const Frame& d, int32_t type, int64_t width, int32_t colour)
{
    // Limiting the band to half of each side keeps opposite bands from overlapping. Zero or a
    // negative width runs no loop, so the picture stays as copied.
    const int64_t e = std::min({width, d.width / 2, d.height / 2});
    const auto cu = static_cast<uint32_t>(colour);
    // The colour holds red in its low byte and blue in its third, while pixels are stored blue
    // first.
    const uint8_t cb = static_cast<uint8_t>(cu >> 16), cg = static_cast<uint8_t>(cu >> 8), cr = static_cast<uint8_t>(cu);
    const int64_t W = d.width, H = d.height;
    auto fill = [&](uint8_t* p) {
        p[0] = cb;
        p[1] = cg;
        p[2] = cr;
    };
    auto shift = [](int amount) {
        return [amount](uint8_t* p) {
            for (int c = 0; c < 3; ++c) p[c] = Clamp255(int64_t{p[c]} + amount);
        };
    };
    // Runs shorten by one pixel at each end per step inward, giving mitred corners. Diagonal
    // pixels get both the row and the column shift, and clamping makes the order matter: at the
    // top right, 200 + 128 clamps to 255, then - 64 gives 191.
    auto rowBands = [&](int64_t u, int bottom, int top) {
        RowRun(d, u, u, W - 1 - u, shift(bottom));
        RowRun(d, H - 1 - u, u, W - 1 - u, shift(top));
    };
    auto columnBands = [&](int64_t v, int left, int right) {
        ColumnRun(d, v, v, H - 1 - v, shift(left));
        ColumnRun(d, W - 1 - v, v, H - 1 - v, shift(right));
    };
    switch (type) {
    case 0:
        for (int64_t u = 0; u < e; ++u) {
            RowRun(d, u, u, W - 1 - u, fill);
            RowRun(d, H - 1 - u, u, W - 1 - u, fill);
        }
        for (int64_t v = 0; v < e; ++v) {
            ColumnRun(d, v, v, H - 1 - v, fill);
            ColumnRun(d, W - 1 - v, v, H - 1 - v, fill);
        }
        break;
    case 1: {
        // The weight a is the frame colour's share: with a = 0.75, a channel of 100 under colour
        // 200 becomes 175.
        auto blend = [&](double a) {
            return [a, cb, cg, cr](uint8_t* p) {
                const double k = 1 - a;
                p[0] = static_cast<uint8_t>(static_cast<int>(p[0] * k + cb * a));
                p[1] = static_cast<uint8_t>(static_cast<int>(p[1] * k + cg * a));
                p[2] = static_cast<uint8_t>(static_cast<int>(p[2] * k + cr * a));
            };
        };
        const double ed = static_cast<double>(e);
        for (int64_t u = 0; u < e; ++u) {
            const auto b = blend(static_cast<double>(e - u) / ed);
            // The straight runs leave out the corner squares, so no pixel is blended twice. They
            // are empty when the two bands fill the whole side.
            RowRun(d, u, e, W - e - 1, b);
            RowRun(d, H - 1 - u, e, W - e - 1, b);
            for (int64_t i = 0; i < e; ++i) {
                const double di = static_cast<double>(e - i), du = static_cast<double>(e - u);
                // Corners fade with the distance from their inner corner, capped at full colour,
                // so the fade is rounded there.
                const auto c = blend(std::min(1.0, std::sqrt(di * di + du * du) / ed));
                c(d.At(u, i));
                c(d.At(H - 1 - u, i));
                c(d.At(u, W - 1 - i));
                c(d.At(H - 1 - u, W - 1 - i));
            }
        }
        for (int64_t v = 0; v < e; ++v) {
            const auto b = blend(static_cast<double>(e - v) / ed);
            ColumnRun(d, v, e, H - e - 1, b);
            ColumnRun(d, W - 1 - v, e, H - e - 1, b);
        }
        break;
    }
    case 2:
        for (int64_t u = 0; u < e; ++u) rowBands(u, -128, 128);
        for (int64_t v = 0; v < e; ++v) columnBands(v, 64, -64);
        break;
    case 3: {
        // Two thin bevels with opposite shifts lie at the outer and inner edges of the band, and
        // the part between is unchanged. A band of 10 shifts steps 0, 1 and 8, 9; a band of 1
        // shifts nothing.
        int64_t depth = e / 5;
        if (depth == 0 && e >= 2) depth = 1;
        for (int64_t u = 0; u < depth; ++u) rowBands(u, -128, 128);
        for (int64_t i = e - depth; i < e; ++i) rowBands(i, 128, -128);
        for (int64_t v = 0; v < depth; ++v) columnBands(v, 64, -64);
        for (int64_t i = e - depth; i < e; ++i) columnBands(i, -64, 64);
        break;
    }
    default: break;
    }
}

} // namespace

bool RetouchLevel(int32_t mode, uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t p1, int32_t p2,
                  int32_t p3)
{
    if (mode < 16 || mode > 18 || width <= 0 || height <= 0) return false;
    const Frame d{dst, width, height, DibStride(width, 24)};
    switch (mode) {
    case 16: EqualiseBrightness(d, src); break;
    case 17: EqualiseChannels(d, src); break;
    default:
        // Copies whole rows, padding included; the equalising modes write only pixel bytes.
        std::memcpy(dst, src, static_cast<size_t>(d.stride * d.height));
        Frame18(d, p1, p2, p3);
        break;
    }
    return true;
}

} // namespace kavrel

using namespace kavrel;

// Fills three 256-entry tables with bar heights from 0 to 255 for the top-left part in memory
// order. Returns -1 before writing anything if an argument is refused.
KAVREL_API int32_t PictureValueInfo(const KavrelBitmap* bitmap, int32_t width, int32_t height, uint8_t* red,
                                    uint8_t* green, uint8_t* blue)
{
    if (!bitmap || !bitmap->bits || width <= 0 || height <= 0 || width > bitmap->width || height > bitmap->height ||
        int64_t{bitmap->stride} < 3 * int64_t{bitmap->width} || !red || !green || !blue)
        return -1;
    double hist[3][256] = {};
    int64_t count[3][256] = {};
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* p = bitmap->bits + y * bitmap->stride;
        for (int64_t x = 0; x < width; ++x, p += 3) {
            ++count[0][p[2]];
            ++count[1][p[1]];
            ++count[2][p[0]];
        }
    }
    // One scale serves all three channels, so their bars stay comparable. If the largest count is
    // 400, a count of 100 gives 63. At least one pixel was counted, so the divisor is never zero.
    double scale = 0;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            hist[c][i] = static_cast<double>(count[c][i]);
            scale = std::max(scale, hist[c][i]);
        }
    uint8_t* out[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) out[c][i] = static_cast<uint8_t>(static_cast<int>(hist[c][i] * 255 / scale));
    return 0;
}
