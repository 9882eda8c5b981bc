#include "RetouchArea.h"

#include "ColorModel.h"
#include "DibCore.h"

#include <algorithm>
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

// Walks the disc over every pixel of memory row y from left to right, keeping `win` up to
// date with Add(row, col) and Remove(row, col) for the pixels inside the picture, and calls
// emit(x) once the window is that of pixel x. Costs two updates per mask row and pixel.
template <class Win, class Emit>
void SlideRow(const DiscMask& m, const Frame& f, int64_t y, Win& win, Emit&& emit)
{
    const int64_t lo = std::max(-m.reach, -y), hi = std::min(m.reach, f.height - 1 - y);
    for (int64_t dy = lo; dy <= hi; ++dy) {
        const int64_t h = m.half[static_cast<size_t>(dy + m.reach)];
        const int64_t end = std::min(h - 1, f.width - 1);
        for (int64_t c = 0; c <= end; ++c) win.Add(y + dy, c);
    }
    emit(int64_t{0});
    for (int64_t x = 1; x < f.width; ++x) {
        for (int64_t dy = lo; dy <= hi; ++dy) {
            const int64_t h = m.half[static_cast<size_t>(dy + m.reach)];
            const int64_t out = x - h, in = x + h - 1;
            if (out >= 0) win.Remove(y + dy, out);
            if (in < f.width) win.Add(y + dy, in);
        }
        emit(x);
    }
}

// Channel sums and pixel count of the window.
struct SumWindow {
    const Frame& f;
    int64_t b = 0, g = 0, r = 0, n = 0;
    void Add(int64_t row, int64_t col)
    {
        const uint8_t* p = f.S(row, col);
        b += p[0];
        g += p[1];
        r += p[2];
        ++n;
    }
    void Remove(int64_t row, int64_t col)
    {
        const uint8_t* p = f.S(row, col);
        b -= p[0];
        g -= p[1];
        r -= p[2];
        --n;
    }
};

template <class PerPixel>
void SumPass(const DiscMask& m, const Frame& f, PerPixel&& perPixel)
{
    for (int64_t y = 0; y < f.height; ++y) {
        SumWindow win{f};
        SlideRow(m, f, y, win, [&](int64_t x) { perPixel(y, x, win); });
    }
}

void DiscMean(const DiscMask& m, const Frame& f)
{
    SumPass(m, f, [&](int64_t y, int64_t x, const SumWindow& w) {
        uint8_t* d = f.D(y, x);
        d[0] = static_cast<uint8_t>(w.b / w.n);
        d[1] = static_cast<uint8_t>(w.g / w.n);
        d[2] = static_cast<uint8_t>(w.r / w.n);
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
    SumPass(m, f, [&](int64_t y, int64_t x, const SumWindow& w) {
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

// The window of the disc median: a histogram of the keys (blue + green + red) / 3, the key at
// the middle index count / 2 of the sorted keys with the number of samples below it, and for
// every key a list of the window's samples with that key, so that a sample of the middle key
// is at hand. Equal keys may come in any order, so any of them is the middle sample.
class MedianWindow {
public:
    MedianWindow(const Frame& f, const uint8_t* keys, int64_t rows)
        : f_(f), keys_(keys), prev_(static_cast<size_t>(rows * f.width)), next_(static_cast<size_t>(rows * f.width))
    {
    }
    void Reset(int64_t firstRow)
    {
        first_ = firstRow;
        std::fill(std::begin(hist_), std::end(hist_), 0);
        std::fill(std::begin(head_), std::end(head_), -1);
        count_ = below_ = 0;
        mid_ = 0;
    }
    void Add(int64_t row, int64_t col)
    {
        const int key = keys_[row * f_.width + col];
        const int32_t node = Node(row, col);
        prev_[node] = -1;
        next_[node] = head_[key];
        if (head_[key] >= 0) prev_[head_[key]] = node;
        head_[key] = node;
        ++hist_[key];
        ++count_;
        if (key < mid_) ++below_;
    }
    void Remove(int64_t row, int64_t col)
    {
        const int key = keys_[row * f_.width + col];
        const int32_t node = Node(row, col);
        if (prev_[node] >= 0)
            next_[prev_[node]] = next_[node];
        else
            head_[key] = next_[node];
        if (next_[node] >= 0) prev_[next_[node]] = prev_[node];
        --hist_[key];
        --count_;
        if (key < mid_) --below_;
    }
    // The source pixel at the middle index.
    const uint8_t* Middle()
    {
        const int64_t t = count_ / 2;
        while (below_ > t) below_ -= hist_[--mid_];
        while (below_ + hist_[mid_] <= t) below_ += hist_[mid_++];
        const int32_t node = head_[mid_];
        return f_.S(first_ + node / f_.width, node % f_.width);
    }

private:
    int32_t Node(int64_t row, int64_t col) const { return static_cast<int32_t>((row - first_) * f_.width + col); }

    const Frame& f_;
    const uint8_t* keys_;
    std::vector<int32_t> prev_, next_;
    int32_t head_[256];
    int64_t hist_[256];
    int64_t first_ = 0, count_ = 0, below_ = 0;
    int mid_ = 0;
};

bool DiscMedian(const DiscMask& m, const Frame& f)
{
    const int64_t rows = 2 * m.reach + 1;
    if (rows * f.width > INT32_MAX || f.width * f.height > kMaxDibBytes) return false;
    std::vector<uint8_t> keys(static_cast<size_t>(f.width * f.height));
    for (int64_t y = 0; y < f.height; ++y)
        for (int64_t x = 0; x < f.width; ++x) {
            const uint8_t* p = f.S(y, x);
            keys[static_cast<size_t>(y * f.width + x)] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
        }
    MedianWindow win(f, keys.data(), rows);
    for (int64_t y = 0; y < f.height; ++y) {
        win.Reset(y - m.reach);
        SlideRow(m, f, y, win, [&](int64_t x) { std::memcpy(f.D(y, x), win.Middle(), 3); });
    }
    return true;
}

bool IsGrey(int b, int g, int r) { return b == g && g == r; }

// Flags: 1 the mean's hue, 2 its saturation, 4 its lightness replace the pixel's. A grey has
// no hue: the hue then comes from the other colour, and is 0 when both are grey.
void BlurHsl(const DiscMask& m, const Frame& f, int32_t flags)
{
    SumPass(m, f, [&](int64_t y, int64_t x, const SumWindow& w) {
        const int mb = static_cast<int>(w.b / w.n), mg = static_cast<int>(w.g / w.n), mr = static_cast<int>(w.r / w.n);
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
