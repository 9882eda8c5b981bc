#include "RetouchArea.h"

#include "ColorModel.h"
#include "DibCore.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kavrel {

bool MakeDiscMask(int64_t radius, int64_t width, int64_t height, DiscMask* mask)
{
    if (radius < 1 || width < 1 || height < 1) return false;
    const int64_t reach = std::min(radius == 1 ? int64_t{1} : radius - 1, height - 1);
    mask->reach = reach;
    mask->half.assign(static_cast<size_t>(2 * reach + 1), 1);
    for (int64_t dy = -reach; dy <= reach; ++dy) {
        int64_t h;
        if (radius == 1) {
            h = dy == 0 ? 2 : 1;
        } else {
            const double r = static_cast<double>(radius), d = static_cast<double>(dy);
            const double hw = std::sqrt(r * r - d * d) + 0.5;
            h = hw >= static_cast<double>(width) ? width : static_cast<int64_t>(hw);
        }
        mask->half[static_cast<size_t>(dy + reach)] = std::min(h, width);
    }
    return true;
}

namespace {

inline uint8_t Clamp255(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

struct Frame {
    uint8_t* dst;
    const uint8_t* src;
    int64_t width, height, stride;
    const uint8_t* S(int64_t row, int64_t col) const { return src + row * stride + 3 * col; }
    uint8_t* D(int64_t row, int64_t col) const { return dst + row * stride + 3 * col; }
};

// Channel sums and pixel count of the disc around one pixel.
struct Sums {
    int64_t b, g, r, n;
};

// A channel mean: sum / count, the sum never negative. Sums of discs up to about 16 million
// pixels take the quicker 32-bit division.
inline int Mean(int64_t sum, int64_t n)
{
    if (sum <= INT32_MAX && n <= INT32_MAX) return static_cast<int>(static_cast<uint32_t>(sum) / static_cast<uint32_t>(n));
    return static_cast<int>(sum / n);
}

// Walks the disc over every pixel, row by row from left to right, and calls
// perPixel(y, x, sums) with the sums of the source pixels inside the picture under the disc.
// Moving one pixel right takes one pixel off and one on per mask row.
template <class PerPixel>
void WideSumPass(const DiscMask& m, const Frame& f, PerPixel&& perPixel)
{
    const int64_t W = f.width, H = f.height;
    const int64_t* half = m.half.data() + m.reach; // half[dy]
    for (int64_t y = 0; y < H; ++y) {
        const int64_t lo = std::max(-m.reach, -y), hi = std::min(m.reach, H - 1 - y);
        int64_t b = 0, g = 0, r = 0, n = 0;
        for (int64_t dy = lo; dy <= hi; ++dy) {
            const uint8_t* p = f.S(y + dy, 0);
            const int64_t end = std::min(half[dy] - 1, W - 1);
            for (int64_t c = 0; c <= end; ++c, p += 3) {
                b += p[0];
                g += p[1];
                r += p[2];
            }
            n += end + 1;
        }
        perPixel(y, int64_t{0}, Sums{b, g, r, n});
        for (int64_t x = 1; x < W; ++x) {
            for (int64_t dy = lo; dy <= hi; ++dy) {
                const int64_t h = half[dy], out = x - h, in = x + h - 1;
                if (out >= 0) {
                    const uint8_t* p = f.S(y + dy, out);
                    b -= p[0];
                    g -= p[1];
                    r -= p[2];
                    --n;
                }
                if (in < W) {
                    const uint8_t* p = f.S(y + dy, in);
                    b += p[0];
                    g += p[1];
                    r += p[2];
                    ++n;
                }
            }
            perPixel(y, x, Sums{b, g, r, n});
        }
    }
}

// The same walk with the three channels of a pixel in one 64-bit word, 21 bits each, for
// discs small enough that no channel sum reaches 2^21: one addition per pixel instead of three.
// The rows under the disc are kept packed in a ring of 2 × reach + 1 rows.
constexpr int kLaneBits = 21;
constexpr uint64_t kLaneMask = (uint64_t{1} << kLaneBits) - 1;

template <class PerPixel>
void PackedSumPass(const DiscMask& m, const Frame& f, PerPixel&& perPixel)
{
    const int64_t W = f.width, H = f.height, ringRows = 2 * m.reach + 1;
    const int64_t* half = m.half.data() + m.reach; // half[dy]
    std::vector<uint64_t> ring(static_cast<size_t>(ringRows * W));
    auto packed = [&](int64_t row) { return ring.data() + (row % ringRows) * W; };
    std::vector<const uint64_t*> rows(static_cast<size_t>(ringRows));
    std::vector<int64_t> halves(static_cast<size_t>(ringRows));
    int64_t next = 0; // the first row not packed yet
    for (int64_t y = 0; y < H; ++y) {
        const int64_t lo = std::max(-m.reach, -y), hi = std::min(m.reach, H - 1 - y);
        for (; next <= y + hi; ++next) {
            uint64_t* q = packed(next);
            const uint8_t* p = f.S(next, 0);
            for (int64_t x = 0; x < W; ++x, p += 3)
                q[x] = uint64_t{p[0]} | uint64_t{p[1]} << kLaneBits | uint64_t{p[2]} << (2 * kLaneBits);
        }
        // Per mask row: its packed pixels and half-width.
        for (int64_t dy = lo; dy <= hi; ++dy) {
            rows[static_cast<size_t>(dy - lo)] = packed(y + dy);
            halves[static_cast<size_t>(dy - lo)] = half[dy];
        }
        const int64_t count = hi - lo + 1;
        uint64_t acc = 0;
        int64_t n = 0;
        for (int64_t dy = lo; dy <= hi; ++dy) {
            const uint64_t* q = packed(y + dy);
            const int64_t end = std::min(half[dy] - 1, W - 1);
            for (int64_t c = 0; c <= end; ++c) acc += q[c];
            n += end + 1;
        }
        auto emit = [&](int64_t x) {
            perPixel(y, x,
                     Sums{static_cast<int64_t>(acc & kLaneMask), static_cast<int64_t>((acc >> kLaneBits) & kLaneMask),
                          static_cast<int64_t>(acc >> (2 * kLaneBits)), n});
        };
        emit(0);
        for (int64_t x = 1; x < W; ++x) {
            for (int64_t k = 0; k < count; ++k) {
                const uint64_t* q = rows[static_cast<size_t>(k)];
                const int64_t h = halves[static_cast<size_t>(k)], out = x - h, in = x + h - 1;
                // Off first, on second: the word being taken off is part of the sum, so no
                // channel's field ever goes below zero.
                if (out >= 0) {
                    acc -= q[out];
                    --n;
                }
                if (in < W) {
                    acc += q[in];
                    ++n;
                }
            }
            emit(x);
        }
    }
}

template <class PerPixel>
void SumPass(const DiscMask& m, const Frame& f, PerPixel&& perPixel)
{
    int64_t most = 0; // pixels under the whole disc
    for (const int64_t h : m.half) most += 2 * h - 1;
    if (most * 255 <= static_cast<int64_t>(kLaneMask) && (2 * m.reach + 1) * f.width <= (int64_t{1} << 26))
        PackedSumPass(m, f, perPixel);
    else
        WideSumPass(m, f, perPixel);
}

void DiscMean(const DiscMask& m, const Frame& f)
{
    SumPass(m, f, [&](int64_t y, int64_t x, const Sums& w) {
        uint8_t* d = f.D(y, x);
        d[0] = static_cast<uint8_t>(Mean(w.b, w.n));
        d[1] = static_cast<uint8_t>(Mean(w.g, w.n));
        d[2] = static_cast<uint8_t>(Mean(w.r, w.n));
    });
}

// v + c × (v − mean) in integers: v − ((S − v × n) × c) / n.
void Sharpen(const DiscMask& m, const Frame& f, int64_t c)
{
    int64_t maxN = 0;
    for (int64_t h : m.half) maxN += 2 * h - 1;
    // (S − v × n) stays within ±255 × n; wider products go through 128 bits.
    const bool narrow = maxN <= (int64_t{1} << 62) / 255 / (std::abs(c) + 1);
    auto one = [&](int64_t v, int64_t s, int64_t n) -> uint8_t {
        if (narrow) return Clamp255(v - ((s - v * n) * c) / n);
        const __int128 q = (static_cast<__int128>(s - v * n) * c) / n;
        const __int128 out = v - q;
        return static_cast<uint8_t>(out < 0 ? 0 : (out > 255 ? 255 : static_cast<int>(out)));
    };
    SumPass(m, f, [&](int64_t y, int64_t x, const Sums& w) {
        const uint8_t* s = f.S(y, x);
        uint8_t* d = f.D(y, x);
        d[0] = one(s[0], w.b, w.n);
        d[1] = one(s[1], w.g, w.n);
        d[2] = one(s[2], w.r, w.n);
    });
}

void Emboss(const Frame& f, int64_t k)
{
    for (int64_t y = 0; y < f.height; ++y) {
        const int64_t up = std::min(y + 1, f.height - 1), down = std::max(y - 1, int64_t{0});
        for (int64_t x = 0; x < f.width; ++x) {
            const uint8_t* ul = f.S(up, std::max(x - 1, int64_t{0}));
            const uint8_t* dr = f.S(down, std::min(x + 1, f.width - 1));
            uint8_t* d = f.D(y, x);
            for (int c = 0; c < 3; ++c) d[c] = Clamp255((int64_t{dr[c]} - ul[c]) * k + 128);
        }
    }
}

// The disc median keeps a histogram of the window's keys (blue + green + red) / 3, the key at
// the middle index count / 2 of the sorted keys with the number of samples below it, and for
// every key the sample that entered the window last with it. Equal keys may come in any order,
// so any sample of the middle key is the middle sample: the last one entered is taken while
// it is still inside (it almost always is: samples leave a row's window at its left edge, in
// the order they entered), else the window is searched for one.
bool DiscMedian(const DiscMask& m, const Frame& f)
{
    const int64_t W = f.width, H = f.height;
    if (W * H > kMaxDibBytes) return false;
    std::vector<uint8_t> keys(static_cast<size_t>(W * H));
    for (int64_t y = 0; y < H; ++y)
        for (int64_t x = 0; x < W; ++x) {
            const uint8_t* p = f.S(y, x);
            keys[static_cast<size_t>(y * W + x)] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
        }
    const uint8_t* key = keys.data();
    const int64_t* half = m.half.data() + m.reach; // half[dy]
    for (int64_t y = 0; y < H; ++y) {
        const int64_t lo = std::max(-m.reach, -y), hi = std::min(m.reach, H - 1 - y);
        int64_t hist[256] = {};
        int64_t lastRow[256], lastCol[256];
        int64_t count = 0, below = 0;
        int mid = 0;
        auto add = [&](int64_t row, int64_t col) {
            const int k = key[row * W + col];
            ++hist[k];
            ++count;
            below += k < mid;
            lastRow[k] = row;
            lastCol[k] = col;
        };
        auto remove = [&](int64_t row, int64_t col) {
            const int k = key[row * W + col];
            --hist[k];
            --count;
            below -= k < mid;
        };
        for (int64_t dy = lo; dy <= hi; ++dy)
            for (int64_t c = 0, end = std::min(half[dy] - 1, W - 1); c <= end; ++c) add(y + dy, c);
        for (int64_t x = 0; x < W; ++x) {
            if (x > 0) {
                for (int64_t dy = lo; dy <= hi; ++dy) {
                    const int64_t h = half[dy], out = x - h, in = x + h - 1;
                    if (out >= 0) remove(y + dy, out);
                    if (in < W) add(y + dy, in);
                }
            }
            const int64_t t = count / 2;
            while (below > t) below -= hist[--mid];
            while (below + hist[mid] <= t) below += hist[mid++];
            int64_t row = lastRow[mid], col = lastCol[mid];
            if (col < x - (half[row - y] - 1)) {
                bool found = false;
                for (int64_t dy = lo; dy <= hi && !found; ++dy) {
                    const int64_t h = half[dy];
                    for (int64_t c = std::max(int64_t{0}, x - h + 1), end = std::min(W - 1, x + h - 1); c <= end; ++c)
                        if (key[(y + dy) * W + c] == mid) {
                            row = y + dy;
                            col = c;
                            found = true;
                            break;
                        }
                }
                lastRow[mid] = row;
                lastCol[mid] = col;
            }
            std::memcpy(f.D(y, x), f.S(row, col), 3);
        }
    }
    return true;
}

bool IsGrey(int b, int g, int r) { return b == g && g == r; }

// Flags: 1 the mean's hue, 2 its saturation, 4 its lightness replace the pixel's. A grey has
// no hue: the hue then comes from the other colour, and is 0 when both are grey.
void BlurHsl(const DiscMask& m, const Frame& f, int32_t flags)
{
    SumPass(m, f, [&](int64_t y, int64_t x, const Sums& w) {
        const int mb = Mean(w.b, w.n), mg = Mean(w.g, w.n), mr = Mean(w.r, w.n);
        const uint8_t* s = f.S(y, x);
        double mh = 0, ms, ml, ph = 0, ps, pl;
        RGBtoHSL(mr, mg, mb, &mh, &ms, &ml);
        RGBtoHSL(s[2], s[1], s[0], &ph, &ps, &pl);
        const bool meanGrey = IsGrey(mb, mg, mr), pixelGrey = IsGrey(s[0], s[1], s[2]);
        double h;
        if (flags & 1)
            h = !meanGrey ? mh : (!pixelGrey ? ph : 0);
        else
            h = !pixelGrey ? ph : (!meanGrey ? mh : 0);
        int32_t r, g, b;
        HSLtoRGB(h, (flags & 2) ? ms : ps, (flags & 4) ? ml : pl, &r, &g, &b);
        uint8_t* d = f.D(y, x);
        d[0] = Clamp255(b);
        d[1] = Clamp255(g);
        d[2] = Clamp255(r);
    });
}

void Edge(const Frame& f, int32_t gain)
{
    const double scale = gain / 10.0 + 1;
    for (int64_t y = 0; y < f.height; ++y) {
        for (int64_t x = 0; x < f.width; ++x) {
            uint8_t* d = f.D(y, x);
            if (y == 0 || x == f.width - 1) {
                d[0] = d[1] = d[2] = 0;
                continue;
            }
            const uint8_t* p = f.S(y, x);
            const uint8_t* right = f.S(y, x + 1);
            const uint8_t* below = f.S(y - 1, x);
            const uint8_t* belowRight = f.S(y - 1, x + 1);
            for (int c = 0; c < 3; ++c) {
                const double a = int{p[c]} - belowRight[c], b = int{right[c]} - below[c];
                double v = std::fabs(std::sqrt(a * a + b * b) * scale);
                if (v > 255) v = 255;
                d[c] = static_cast<uint8_t>(v);
            }
        }
    }
}

} // namespace

bool RetouchArea(int32_t mode, uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t p1, int32_t p2)
{
    if (mode < 10 || mode > 15 || width <= 0 || height <= 0) return false;
    const Frame f{dst, src, width, height, DibStride(width, 24)};
    try {
        DiscMask m;
        switch (mode) {
        case 10:
            if (!MakeDiscMask(p1, width, height, &m)) return false;
            DiscMean(m, f);
            return true;
        case 11:
            if (!MakeDiscMask(p2, width, height, &m)) return false;
            Sharpen(m, f, p1);
            return true;
        case 12:
            if (p1 < 1) return false;
            Emboss(f, p2 != 0 ? -int64_t{p1} : int64_t{p1});
            return true;
        case 13:
            if (!MakeDiscMask(p1, width, height, &m)) return false;
            return DiscMedian(m, f);
        case 14:
            if (!MakeDiscMask(p1, width, height, &m)) return false;
            BlurHsl(m, f, p2);
            return true;
        default:
            Edge(f, p1);
            return true;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace kavrel
