// The picture comparator (see the header).
#include "modPicCompare.h"

#include "CatalogueState.h"
#include "ColorModel.h"
#include "LibraryBinding.h"
#include "modPicLoad.h"
#include "modSumCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t kSumnailMax = 64;
constexpr int32_t kMaxPalette = 256;

struct Hsv {
    double h = 0, s = 0, v = 0;
};

Hsv ToHsv(int32_t red, int32_t green, int32_t blue)
{
    Hsv c;
    KAVREL(RGBtoHSV)(red, green, blue, &c.h, &c.s, &c.v);
    return c;
}

Hsv AverageHsv(const PicInfoRec& rec)
{
    return ToHsv(AverageByte(rec.AvgRed), AverageByte(rec.AvgGreen), AverageByte(rec.AvgBlue));
}

// A thumbnail ready for the passes: its bytes, size and the HSV of every palette entry. The
// table always has 256 entries, so that any byte looks up inside it; the entries from the
// palette count on are never used for a verdict (a sampled pixel there makes the pair -1).
struct Thumb {
    std::vector<uint8_t> bytes;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t colours = 0;
    std::array<Hsv, kMaxPalette> palette{};
};

// Size of the thumbnail of a record, as the store made it; false for an empty size.
bool ThumbSize(const PicInfoRec& rec, int32_t& w, int32_t& h)
{
    if (FitSumnailSize(w, h, rec.PicWidth, rec.PicHeight, kSumnailMax) != 0) return false;
    return w >= 1 && h >= 1;
}

// The bytes of the record at an index position; false when they cannot be read.
bool ReadThumbBytes(int32_t position, std::vector<uint8_t>& bytes)
{
    const Table<SumnailRec>& t = SumnailDB.Data;
    if (position < 0 || static_cast<size_t>(position) >= t.Recs.Size()) return false;
    return ReadSumnailData(t.Recs[static_cast<size_t>(position)], bytes) == 0;
}

// Checks the bytes against the size (already in `t`) and fills stride, colour count and the
// palette table; false when the bytes do not hold such a thumbnail.
bool PrepareThumb(Thumb& t)
{
    const int64_t stride = (int64_t{t.width} + 3) / 4 * 4;
    const int64_t rows = stride * t.height;
    const int64_t size = static_cast<int64_t>(t.bytes.size());
    if (rows + 2 > size) return false;
    const uint8_t* b = t.bytes.data();
    const int32_t p = 256 * b[rows] + b[rows + 1];
    if (p > kMaxPalette || rows + 2 + int64_t{3} * p > size) return false;
    t.stride = static_cast<int32_t>(stride);
    t.colours = p;
    for (int32_t i = 0; i < p; ++i) {
        const uint8_t* e = b + rows + 2 + 3 * i;
        t.palette[static_cast<size_t>(i)] = ToHsv(e[2], e[1], e[0]);
    }
    std::fill(t.palette.begin() + p, t.palette.end(), Hsv{});
    return true;
}

struct RefPicCacheRec {
    bool valid = false;
    int32_t SID = -1;
    int32_t position = -1;
    Hsv average;
    Thumb thumb;
};

RefPicCacheRec RefPicCache;
int64_t g_lastPassCount = 0;
// The candidate's thumbnail, kept only to reuse its buffers from one call to the next.
Thumb g_cand;

// Allowed mean difference of a channel, on the 0-to-1 scale.
double Allowed(int32_t tolerance) { return (100 - tolerance) / 100.0; }

bool Active(const PicTolerances& tol, int c) { return tol[static_cast<size_t>(c)] >= 0; }

// Builds the cache for the reference; false (cache left not valid) when its thumbnail is
// missing or unusable.
bool PrepareReference(const PicInfoRec& ref)
{
    RefPicCacheRec& c = RefPicCache;
    c.valid = false;
    c.average = AverageHsv(ref);
    c.position = FindSumnail(ref.SID);
    if (c.position < 0) return false;
    if (!ReadThumbBytes(c.position, c.thumb.bytes)) return false;
    if (!ThumbSize(ref, c.thumb.width, c.thumb.height)) return false;
    if (!PrepareThumb(c.thumb)) return false;
    c.SID = ref.SID;
    c.valid = true;
    return true;
}

struct Window {
    int32_t wc = 0, hc = 0;
    int32_t rxo = 0, ryo = 0, cxo = 0, cyo = 0;
};

struct PassStart {
    int64_t count = 0;
    std::array<double, 3> sums{};
};

// One pass over the common window; -1 when a sampled pixel is not a colour of its palette,
// else 0 similar or 1 not similar.
int32_t Pass(const Thumb& r, const Thumb& c, const Window& w, const PassStart& start, const PicTolerances& tol,
             bool mirrorColumns, bool mirrorRows)
{
    const bool useH = Active(tol, 0), useS = Active(tol, 1), useV = Active(tol, 2);
    int64_t count = start.count;
    double sumH = start.sums[0], sumS = start.sums[1], sumV = start.sums[2];
    uint8_t refMax = 0, candMax = 0;
    const uint8_t* rb = r.bytes.data();
    const uint8_t* cb = c.bytes.data();
    for (int32_t y = 0; y < w.hc; y += 2) {
        const int32_t ry = mirrorRows ? w.hc - 1 - y : y;
        const uint8_t* rrow = rb + static_cast<int64_t>(ry + w.ryo) * r.stride + w.rxo;
        const uint8_t* crow = cb + static_cast<int64_t>(y + w.cyo) * c.stride + w.cxo;
        for (int32_t x = 0; x < w.wc; x += 2) {
            const int32_t rx = mirrorColumns ? w.wc - 1 - x : x;
            const uint8_t ri = rrow[rx], ci = crow[x];
            refMax = std::max(refMax, ri);
            candMax = std::max(candMax, ci);
            const Hsv& a = r.palette[ri];
            const Hsv& b = c.palette[ci];
            if (useH) sumH += HueDistance(a.h, b.h);
            if (useS) sumS += std::fabs(a.s - b.s);
            if (useV) sumV += std::fabs(a.v - b.v);
            ++count;
        }
    }
    g_lastPassCount = count;
    if (refMax >= r.colours || candMax >= c.colours) return -1;
    const double n = static_cast<double>(count);
    if (useH && Allowed(tol[0]) < sumH / (n * 180)) return 1;
    if (useS && Allowed(tol[1]) < sumS / n) return 1;
    if (useV && Allowed(tol[2]) < sumV / n) return 1;
    return 0;
}

} // namespace

int32_t AverageByte(int32_t level)
{
    const double b = std::nearbyint(static_cast<double>(level) * 255 / 10000);
    return static_cast<int32_t>(std::clamp(b, 0.0, 255.0));
}

int32_t HueDistance(double a, double b)
{
    const double r = std::nearbyint(a + 360 - b);
    // Hues are 0 to below 360, so r lies in 1..720; anything else (a damaged value) is folded
    // the same way without leaving the range.
    int64_t d = std::isfinite(r) && std::fabs(r) < 1e15 ? static_cast<int64_t>(r) % 360 : 0;
    if (d < 0) d += 360;
    if (d >= 180) d = 360 - d;
    return static_cast<int32_t>(d);
}

bool RefPicCacheValid() { return RefPicCache.valid; }

int64_t LastPassCount() { return g_lastPassCount; }

void ClearRefPicCache()
{
    RefPicCache.valid = false;
    RefPicCache.SID = -1;
    RefPicCache.position = -1;
}

int32_t ComparePicture(const PicInfoRec& ref, const PicInfoRec& cand, const PicTolerances& tol, int32_t mode)
{
    try {
        if (!RefPicCache.valid || RefPicCache.SID != ref.SID) {
            if (!PrepareReference(ref)) return -1;
        }
        const RefPicCacheRec& r = RefPicCache;

        // The average colours.
        const Hsv ca = AverageHsv(cand);
        if (Active(tol, 0) && Allowed(tol[0]) < HueDistance(r.average.h, ca.h) / 180.0) return 1;
        if (Active(tol, 1) && Allowed(tol[1]) < std::fabs(r.average.s - ca.s)) return 1;
        if (Active(tol, 2) && Allowed(tol[2]) < std::fabs(r.average.v - ca.v)) return 1;

        // The sizes.
        const int32_t position = FindSumnail(cand.SID);
        if (position < 0) return -1;
        Thumb& c = g_cand;
        if (!ThumbSize(cand, c.width, c.height)) return -1;
        const int32_t rw = r.thumb.width, rh = r.thumb.height, cw = c.width, ch = c.height;
        Window w;
        w.wc = std::min(rw, cw);
        w.hc = std::min(rh, ch);
        const int32_t dx = static_cast<int32_t>(std::nearbyint(std::abs(rw - cw) / 2.0));
        const int32_t dy = static_cast<int32_t>(std::nearbyint(std::abs(rh - ch) / 2.0));
        (rw > cw ? w.rxo : w.cxo) = dx;
        (rh > ch ? w.ryo : w.cyo) = dy;
        const int64_t e = int64_t{std::abs(rw - cw)} * (rw > cw ? rh : ch) + int64_t{std::abs(rh - ch)} * (rh > ch ? rw : cw);
        PassStart start;
        if (e > 0) {
            const double ratio = static_cast<double>(e) / (static_cast<double>(w.wc) * w.hc);
            for (int ch3 = 0; ch3 < 3; ++ch3)
                if (Active(tol, ch3) && Allowed(tol[static_cast<size_t>(ch3)]) < ratio) return 1;
            const int64_t e4 = static_cast<int64_t>(std::nearbyint(static_cast<double>(e) / 4));
            start.count = e4;
            start.sums = {180.0 * static_cast<double>(e4), static_cast<double>(e4), static_cast<double>(e4)};
        }

        // The candidate's thumbnail, then the passes.
        if (!ReadThumbBytes(position, c.bytes) || !PrepareThumb(c)) return -1;
        int32_t verdict = Pass(r.thumb, c, w, start, tol, false, false);
        if (verdict == 1 && (mode & 1)) verdict = Pass(r.thumb, c, w, start, tol, true, false);
        if (verdict == 1 && (mode & 2)) verdict = Pass(r.thumb, c, w, start, tol, false, true);
        if (verdict == 1 && mode == 3) verdict = Pass(r.thumb, c, w, start, tol, true, true);
        return verdict;
    } catch (...) {
        return -1;
    }
}
