#include "Strech.h"
#include "DibCore.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <immintrin.h>
#include <thread>
#include <vector>

namespace kavrel {
namespace {

// Rows of 24-bit pixels addressed bottom-up (row 0 is the bottom row), as a packed DIB
// stores them; a top-down bitmap is seen through a negative step.
struct Plane {
    uint8_t* row0 = nullptr;
    ptrdiff_t step = 0;
    int64_t width = 0;
    int64_t height = 0;
    int64_t rowBytes = 0; // bytes a whole-row copy moves (a DIB's stride, a bitmap's pixels)
    uint8_t* Row(int64_t y) const { return row0 + y * step; }
};

Plane DibPlane(DibHandle dib)
{
    const BitmapInfoHeader* h = DibHeader(dib);
    Plane p;
    p.width = h->biWidth;
    p.height = h->biHeight;
    p.step = static_cast<ptrdiff_t>(DibStride(h->biWidth, 24));
    p.rowBytes = p.step;
    p.row0 = DibBits(dib);
    return p;
}

Plane BitmapPlane(const KavrelBitmap* b, int64_t width, int64_t height)
{
    Plane p;
    p.width = width;
    p.height = height;
    p.step = -static_cast<ptrdiff_t>(b->stride);
    p.rowBytes = 3 * width;
    p.row0 = b->bits + (height - 1) * static_cast<ptrdiff_t>(b->stride);
    return p;
}

// Statistics gathered while destination pixels are written (64-bit sums throughout).
class StatsAcc {
public:
    explicit StatsAcc(int64_t width) : width_(width) {}
    void Pixel(int b, int g, int r)
    {
        rowB_ += b;
        rowG_ += g;
        rowR_ += r;
        max_ = std::max(max_, std::max(b, std::max(g, r)));
        min_ = std::min(min_, std::min(b, std::min(g, r)));
    }
    // A whole row at once: its byte sums and its largest and smallest byte.
    void Row(int64_t b, int64_t g, int64_t r, int max, int min)
    {
        rowB_ = b;
        rowG_ = g;
        rowR_ = r;
        max_ = std::max(max_, max);
        min_ = std::min(min_, min);
        EndRow();
    }
    // Each row adds byte × 100 per pixel; the row's sum over the width goes to the total.
    void EndRow()
    {
        totB_ += rowB_ * 100 / width_;
        totG_ += rowG_ * 100 / width_;
        totR_ += rowR_ * 100 / width_;
        rowB_ = rowG_ = rowR_ = 0;
    }
    // Adds the rows another accumulator saw (a band of the same destination).
    void Merge(const StatsAcc& o)
    {
        totB_ += o.totB_;
        totG_ += o.totG_;
        totR_ += o.totR_;
        max_ = std::max(max_, o.max_);
        min_ = std::min(min_, o.min_);
    }
    void Store(StrechStats* s, int64_t height) const
    {
        if (!s) return;
        const auto avg = [height](int64_t total) { return static_cast<int32_t>(total / height * 100 / 255); };
        s->AvgBlue = avg(totB_);
        s->AvgGreen = avg(totG_);
        s->AvgRed = avg(totR_);
        s->AvgAll = (s->AvgBlue + s->AvgGreen + s->AvgRed) / 3;
        s->MaxValue = max_;
        s->MinValue = min_;
    }

private:
    int64_t width_;
    int64_t rowB_ = 0, rowG_ = 0, rowR_ = 0;
    int64_t totB_ = 0, totG_ = 0, totR_ = 0;
    int max_ = 0, min_ = 255;
};

int64_t Clamp(int64_t v, int64_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

int g_maxThreads = 0; // 0: as many as the machine has, up to 8
bool g_baseline = false;

// The CPU's vectors beyond the baseline, asked once.
bool HasAvx()
{
    static const bool avx = __builtin_cpu_supports("avx");
    return avx && !g_baseline;
}
bool HasAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && !g_baseline;
}

// Large jobs are split into bands of destination rows, one thread each. Every row is
// computed exactly as in one pass and the statistics are sums of per-row values, so the
// result does not depend on the split.
int BandCount(int64_t rows, int64_t work)
{
    if (work < (int64_t{1} << 18) || rows < 16) return 1;
    const unsigned hw = std::thread::hardware_concurrency();
    int64_t n = std::clamp<int64_t>(hw ? hw : 1, 1, 8);
    if (g_maxThreads > 0) n = std::min<int64_t>(n, g_maxThreads);
    return static_cast<int>(std::max<int64_t>(1, std::min(n, rows / 8)));
}

// fn(band, first row, end row, statistics of the band) runs for every band; it must not throw.
template <class Fn>
void RunBands(int bands, int64_t rows, int64_t width, StatsAcc* st, Fn&& fn)
{
    std::vector<StatsAcc> parts(static_cast<size_t>(bands), StatsAcc(width));
    auto from = [&](int b) { return rows * b / bands; };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(bands));
    for (int b = 1; b < bands; ++b) {
        try {
            threads.emplace_back([&, b] { fn(b, from(b), from(b + 1), parts[static_cast<size_t>(b)]); });
        } catch (...) {
            // No thread to be had: the band runs here.
            fn(b, from(b), from(b + 1), parts[static_cast<size_t>(b)]);
        }
    }
    fn(0, from(0), from(1), parts[0]);
    for (auto& t : threads) t.join();
    if (st)
        for (const auto& p : parts) st->Merge(p);
}

// Source pixel of each destination pixel along one axis: trunc(i × ratio).
std::vector<int32_t> NearestIndex(int64_t dn, int64_t sn, double ratio)
{
    std::vector<int32_t> idx(static_cast<size_t>(dn));
    for (int64_t i = 0; i < dn; ++i) idx[static_cast<size_t>(i)] = static_cast<int32_t>(Clamp(static_cast<int64_t>(i * ratio), sn - 1));
    return idx;
}

// Area coverage along one axis: for destination index i, the source indexes and coverages in
// the order they are visited (first partial, whole ones, last partial).
struct Coverage {
    std::vector<int32_t> start; // dn + 1 offsets into index/weight
    std::vector<int32_t> index;
    std::vector<double> weight;
    std::vector<int32_t> centre; // the source pixel under the middle of the span
};

Coverage AreaCoverage(int64_t dn, int64_t sn, double ratio)
{
    Coverage c;
    c.start.reserve(static_cast<size_t>(dn + 1));
    c.centre.reserve(static_cast<size_t>(dn));
    for (int64_t i = 0; i < dn; ++i) {
        c.start.push_back(static_cast<int32_t>(c.index.size()));
        const double a = i * ratio;
        const double b = (i + 1) * ratio;
        const double ca = std::ceil(a);
        const int64_t ta = static_cast<int64_t>(a), tb = static_cast<int64_t>(b);
        auto add = [&](int64_t at, double w) {
            if (at >= 0 && at < sn) {
                c.index.push_back(static_cast<int32_t>(at));
                c.weight.push_back(w);
            }
        };
        const double fa = ca - a;
        if (fa > 0.01) add(ta, fa);
        for (int64_t k = static_cast<int64_t>(ca); k < tb; ++k) add(k, 1.0);
        const double fb = b - static_cast<double>(tb);
        if (fb > 0.01) add(tb, fb);
        c.centre.push_back(static_cast<int32_t>(Clamp(static_cast<int64_t>((a + b) / 2), sn - 1)));
    }
    c.start.push_back(static_cast<int32_t>(c.index.size()));
    return c;
}

uint8_t TruncByte(double v)
{
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<uint8_t>(v);
}

// Area coverage along x, each destination column padded to the same number of taps: a padding
// tap has weight 0 and a valid index, so it adds exactly +0 to every sum and the sums are those
// of the unpadded run, operation for operation. A fixed count keeps the inner loop free of
// branches that depend on the column.
struct PaddedTaps {
    int64_t k = 1;
    std::vector<int32_t> index; // k per column
    std::vector<double> weight;
};

PaddedTaps PadTaps(const Coverage& c, int64_t dn)
{
    PaddedTaps t;
    for (int64_t i = 0; i < dn; ++i)
        t.k = std::max<int64_t>(t.k, c.start[static_cast<size_t>(i + 1)] - c.start[static_cast<size_t>(i)]);
    t.index.assign(static_cast<size_t>(dn * t.k), 0);
    t.weight.assign(static_cast<size_t>(dn * t.k), 0.0);
    for (int64_t i = 0; i < dn; ++i) {
        const int32_t c0 = c.start[static_cast<size_t>(i)], c1 = c.start[static_cast<size_t>(i + 1)];
        for (int32_t j = c0; j < c1; ++j) {
            t.index[static_cast<size_t>(i * t.k + (j - c0))] = c.index[static_cast<size_t>(j)];
            t.weight[static_cast<size_t>(i * t.k + (j - c0))] = c.weight[static_cast<size_t>(j)];
        }
    }
    return t;
}

// A source row as blue, green, red and 1 per pixel, four 32-bit integers each: one load per tap
// converted to doubles gives the three weighted sums and the sum of weights in one vector
// multiply and add (w × 1.0 is w).
void WidenRow(const uint8_t* row, int64_t width, int32_t* out)
{
    for (int64_t x = 0; x < width; ++x, row += 3, out += 4) {
        out[0] = row[0];
        out[1] = row[1];
        out[2] = row[2];
        out[3] = 1;
    }
}

__attribute__((target("avx2"))) void WidenRowAvx2(const uint8_t* row, int64_t width, int32_t* out)
{
    // Four pixels from 16 bytes; the last pixels, whose 16 bytes would pass the row, one by one.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i ones = _mm_setr_epi8(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1);
    int64_t x = 0;
    for (; 3 * x + 16 <= 3 * width; x += 4, row += 12, out += 16) {
        const __m128i px = _mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)), spread), ones);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepu8_epi32(px));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_cvtepu8_epi32(_mm_srli_si128(px, 8)));
    }
    WidenRow(row, width - x, out);
}

// The source rows of a band, widened once while destination rows need them.
class WideRows {
public:
    WideRows(const Plane& s, int64_t slots) : s_(s), rows_(static_cast<size_t>(slots), -1),
        data_(static_cast<size_t>(slots * s.width * 4)) {}
    const int32_t* Get(int64_t row)
    {
        const size_t n = rows_.size();
        for (size_t i = 0; i < n; ++i)
            if (rows_[i] == row) return Slot(i);
        // Rows come in ascending order: the slot of the lowest row is the one no longer needed.
        size_t victim = 0;
        for (size_t i = 1; i < n; ++i)
            if (rows_[i] < rows_[victim]) victim = i;
        rows_[victim] = row;
        (HasAvx2() ? WidenRowAvx2 : WidenRow)(s_.Row(row), s_.width, Slot(victim));
        return Slot(victim);
    }

private:
    int32_t* Slot(size_t i) { return data_.data() + i * static_cast<size_t>(s_.width * 4); }
    const Plane& s_;
    std::vector<int64_t> rows_;
    std::vector<int32_t> data_;
};

// The four sums of one destination pixel: over the row taps (outer) and the column taps (inner)
// of (wx × wy) × (b, g, r, 1), in the order of the coverage. Each pixel's sums are its own, so
// a destination row can take its source rows one after the other: every sum still sees the
// same additions in the same order.
struct Sums4 {
    double b, g, r, w;
};

// Adds one widened source row, weighted wy, to the sums of a destination row.
template <int64_t K>
void AreaAddRowSse2(const int32_t* row, double wy, const PaddedTaps& t, int64_t width, Sums4* sums, bool first)
{
    const int64_t k = K > 0 ? K : t.k;
    const int32_t* idx = t.index.data();
    const double* wx = t.weight.data();
    for (int64_t x = 0; x < width; ++x, idx += k, wx += k) {
        __m128d bg = first ? _mm_setzero_pd() : _mm_loadu_pd(&sums[x].b);
        __m128d rw = first ? _mm_setzero_pd() : _mm_loadu_pd(&sums[x].r);
        for (int64_t c = 0; c < k; ++c) {
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * int64_t{idx[c]}));
            const __m128d w = _mm_set1_pd(wx[c] * wy);
            bg = _mm_add_pd(bg, _mm_mul_pd(w, _mm_cvtepi32_pd(px)));
            rw = _mm_add_pd(rw, _mm_mul_pd(w, _mm_cvtepi32_pd(_mm_srli_si128(px, 8))));
        }
        _mm_storeu_pd(&sums[x].b, bg);
        _mm_storeu_pd(&sums[x].r, rw);
    }
}

template <int64_t K>
__attribute__((target("avx"))) void AreaAddRowAvx(const int32_t* row, double wy, const PaddedTaps& t, int64_t width,
                                                   Sums4* sums, bool first)
{
    const int64_t k = K > 0 ? K : t.k;
    const int32_t* idx = t.index.data();
    const double* wx = t.weight.data();
    for (int64_t x = 0; x < width; ++x, idx += k, wx += k) {
        __m256d acc = first ? _mm256_setzero_pd() : _mm256_loadu_pd(&sums[x].b);
        for (int64_t c = 0; c < k; ++c) {
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * int64_t{idx[c]}));
            const __m256d w = _mm256_set1_pd(wx[c] * wy);
            acc = _mm256_add_pd(acc, _mm256_mul_pd(w, _mm256_cvtepi32_pd(px)));
        }
        _mm256_storeu_pd(&sums[x].b, acc);
    }
}

// The bytes of destination pixels from their sums: trunc(sum / weight sum) within 0 to 255,
// four pixels per division instruction (a vector division rounds as the scalar one does), with
// the row's byte sums and its largest and smallest byte. It stops before the first four pixels
// of which one has no weight; returns the pixels done.
struct RowStats {
    int64_t b = 0, g = 0, r = 0;
    int most = 0, least = 255;
};

__attribute__((target("avx2"))) int64_t AreaQuotientsAvx2(const Sums4* sums, int64_t n, uint8_t* out, RowStats& st)
{
    const __m256d zero = _mm256_setzero_pd(), top = _mm256_set1_pd(255.0);
    alignas(16) int32_t b[4], g[4], r[4];
    __m128i sb = _mm_setzero_si128(), sg = _mm_setzero_si128(), sr = _mm_setzero_si128();
    __m128i hi = _mm_setzero_si128(), lo = _mm_set1_epi32(255);
    int64_t x = 0;
    for (; x + 4 <= n; x += 4, out += 12) {
        const __m256d p0 = _mm256_loadu_pd(&sums[x].b), p1 = _mm256_loadu_pd(&sums[x + 1].b);
        const __m256d p2 = _mm256_loadu_pd(&sums[x + 2].b), p3 = _mm256_loadu_pd(&sums[x + 3].b);
        const __m256d t0 = _mm256_unpacklo_pd(p0, p1), t1 = _mm256_unpackhi_pd(p0, p1);
        const __m256d t2 = _mm256_unpacklo_pd(p2, p3), t3 = _mm256_unpackhi_pd(p2, p3);
        const __m256d w = _mm256_permute2f128_pd(t1, t3, 0x31);
        if (_mm256_movemask_pd(_mm256_cmp_pd(w, zero, _CMP_GT_OQ)) != 0xF) break;
        const __m256d qb = _mm256_div_pd(_mm256_permute2f128_pd(t0, t2, 0x20), w);
        const __m256d qg = _mm256_div_pd(_mm256_permute2f128_pd(t1, t3, 0x20), w);
        const __m256d qr = _mm256_div_pd(_mm256_permute2f128_pd(t0, t2, 0x31), w);
        const __m128i ib = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(qb, zero), top));
        const __m128i ig = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(qg, zero), top));
        const __m128i ir = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(qr, zero), top));
        sb = _mm_add_epi32(sb, ib);
        sg = _mm_add_epi32(sg, ig);
        sr = _mm_add_epi32(sr, ir);
        hi = _mm_max_epi32(hi, _mm_max_epi32(ib, _mm_max_epi32(ig, ir)));
        lo = _mm_min_epi32(lo, _mm_min_epi32(ib, _mm_min_epi32(ig, ir)));
        _mm_store_si128(reinterpret_cast<__m128i*>(b), ib);
        _mm_store_si128(reinterpret_cast<__m128i*>(g), ig);
        _mm_store_si128(reinterpret_cast<__m128i*>(r), ir);
        for (int i = 0; i < 4; ++i) {
            out[3 * i] = static_cast<uint8_t>(b[i]);
            out[3 * i + 1] = static_cast<uint8_t>(g[i]);
            out[3 * i + 2] = static_cast<uint8_t>(r[i]);
        }
    }
    // Lane sums stay below 2^31: the caller passes rows of fewer than 2^22 pixels.
    alignas(16) int32_t v[4];
    const auto total = [&](__m128i a) {
        _mm_store_si128(reinterpret_cast<__m128i*>(v), a);
        return int64_t{v[0]} + v[1] + v[2] + v[3];
    };
    st.b = total(sb);
    st.g = total(sg);
    st.r = total(sr);
    _mm_store_si128(reinterpret_cast<__m128i*>(v), hi);
    st.most = std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
    _mm_store_si128(reinterpret_cast<__m128i*>(v), lo);
    st.least = std::min(std::min(v[0], v[1]), std::min(v[2], v[3]));
    return x;
}

using AreaAddRowFn = void (*)(const int32_t*, double, const PaddedTaps&, int64_t, Sums4*, bool);

// The kernel for k taps per column: a fixed count where it is small, the CPU's wider vectors
// where it has them (the library itself targets baseline x86-64). Every variant does the same
// double operations in the same order, and none fuses a multiply with an add.
AreaAddRowFn PickAreaAddRow(int64_t k)
{
    if (HasAvx()) {
        switch (k) {
        case 1: return AreaAddRowAvx<1>;
        case 2: return AreaAddRowAvx<2>;
        case 3: return AreaAddRowAvx<3>;
        case 4: return AreaAddRowAvx<4>;
        default: return AreaAddRowAvx<0>;
        }
    }
    switch (k) {
    case 1: return AreaAddRowSse2<1>;
    case 2: return AreaAddRowSse2<2>;
    case 3: return AreaAddRowSse2<3>;
    case 4: return AreaAddRowSse2<4>;
    default: return AreaAddRowSse2<0>;
    }
}

void AreaAverage(const Plane& d, const Plane& s, StatsAcc* st)
{
    const Coverage cx = AreaCoverage(d.width, s.width, static_cast<double>(s.width) / d.width);
    const Coverage cy = AreaCoverage(d.height, s.height, static_cast<double>(s.height) / d.height);
    const PaddedTaps tx = PadTaps(cx, d.width);
    const AreaAddRowFn addRow = PickAreaAddRow(tx.k);
    const bool avx2 = HasAvx2();
    const int bands = BandCount(d.height, d.width * d.height);
    RunBands(bands, d.height, d.width, st, [&](int, int64_t y0, int64_t y1, StatsAcc& part) {
        // Two widened rows: the last row of a destination row is often the first of the next.
        WideRows wide(s, 2);
        std::vector<Sums4> sums(static_cast<size_t>(d.width));
        for (int64_t y = y0; y < y1; ++y) {
            const int32_t r0 = cy.start[static_cast<size_t>(y)], r1 = cy.start[static_cast<size_t>(y + 1)];
            // The first row starts every sum at +0, as a cleared row would.
            if (r0 == r1) std::fill(sums.begin(), sums.end(), Sums4{0, 0, 0, 0});
            for (int32_t r = r0; r < r1; ++r)
                addRow(wide.Get(cy.index[static_cast<size_t>(r)]), cy.weight[static_cast<size_t>(r)], tx, d.width, sums.data(),
                       r == r0);
            // Locals only: statistics written per pixel into the band's accumulator would share
            // cache lines with the other bands'.
            uint8_t* out = d.Row(y);
            RowStats rs;
            const int64_t done = avx2 && d.width < (int64_t{1} << 22) ? AreaQuotientsAvx2(sums.data(), d.width, out, rs) : 0;
            int64_t rowB = rs.b, rowG = rs.g, rowR = rs.r;
            int most = rs.most, least = rs.least;
            out += 3 * done;
            for (int64_t x = done; x < d.width; ++x, out += 3) {
                const Sums4& q = sums[static_cast<size_t>(x)];
                if (q.w > 0) {
                    out[0] = TruncByte(q.b / q.w);
                    out[1] = TruncByte(q.g / q.w);
                    out[2] = TruncByte(q.r / q.w);
                } else {
                    // Both edge coverages too thin to count: the pixel under it, never black.
                    const uint8_t* p = s.Row(cy.centre[static_cast<size_t>(y)]) + 3 * cx.centre[static_cast<size_t>(x)];
                    out[0] = p[0];
                    out[1] = p[1];
                    out[2] = p[2];
                }
                rowB += out[0];
                rowG += out[1];
                rowR += out[2];
                most = std::max<int>(most, std::max(out[0], std::max(out[1], out[2])));
                least = std::min<int>(least, std::min(out[0], std::min(out[1], out[2])));
            }
            part.Row(rowB, rowG, rowR, most, least);
        }
    });
}

// Samples of block average along one axis: for destination index i, `count` source pixels
// from trunc(i × ratio) on, `step` apart (the step is the same for every i).
struct BlockAxis {
    std::vector<int32_t> first;
    std::vector<int32_t> count;
    int64_t step = 1;
    int64_t widest = 1;
};

BlockAxis BlockSamples(int64_t dn, int64_t sn, double ratio, int factor)
{
    BlockAxis a;
    const int64_t block = std::max<int64_t>(1, static_cast<int64_t>(ratio));
    a.step = static_cast<int64_t>(std::ceil(static_cast<double>(block) / factor));
    a.first.resize(static_cast<size_t>(dn));
    a.count.resize(static_cast<size_t>(dn));
    for (int64_t i = 0; i < dn; ++i) {
        const int64_t base = Clamp(static_cast<int64_t>(i * ratio), sn - 1);
        int64_t n = 0;
        // Samples k × step below the block size, and never past the source.
        for (int64_t k = 0; k < block && base + k < sn; k += a.step) ++n;
        a.first[static_cast<size_t>(i)] = static_cast<int32_t>(base);
        a.count[static_cast<size_t>(i)] = static_cast<int32_t>(n);
        a.widest = std::max(a.widest, n);
    }
    return a;
}

void BlockAverage(const Plane& d, const Plane& s, int factor, StatsAcc* st)
{
    const BlockAxis ax = BlockSamples(d.width, s.width, static_cast<double>(s.width) / d.width, factor);
    const BlockAxis ay = BlockSamples(d.height, s.height, static_cast<double>(s.height) / d.height, factor);
    // ceil(2^24 / n) for every sample count n: floor(sum × m / 2^24) = floor(sum / n) for
    // every sum below 2^24 / n, and a sum is at most 255 × n.
    const int64_t maxSamples = ax.widest * ay.widest;
    std::vector<uint64_t> recip(static_cast<size_t>(maxSamples + 1));
    for (int64_t n = 1; n <= maxSamples; ++n) recip[static_cast<size_t>(n)] = ((uint64_t{1} << 24) + n - 1) / n;
    const int64_t colStep = 3 * ax.step;
    // Rows first: the sampled source rows of a destination row are added into one row of
    // sums (a loop the compiler turns into vector adds), then each destination pixel adds its
    // sampled columns of that row. At most 4 rows of bytes: the sums fit 16 bits.
    const int64_t rowBytes = 3 * s.width;
    const int bands = BandCount(d.height, d.width * d.height + d.height * ay.widest * rowBytes / 4);
    std::vector<std::vector<uint16_t>> sums(static_cast<size_t>(bands), std::vector<uint16_t>(static_cast<size_t>(rowBytes)));
    const int32_t* const xFirst = ax.first.data();
    const int32_t* const xCount = ax.count.data();
    const uint64_t* const rcp = recip.data();
    const int64_t width = d.width;
    RunBands(bands, d.height, d.width, st, [&](int band, int64_t y0, int64_t y1, StatsAcc& part) {
        uint16_t* const acc = sums[static_cast<size_t>(band)].data();
        for (int64_t y = y0; y < y1; ++y) {
            const int64_t ny = ay.count[static_cast<size_t>(y)];
            const int64_t y0r = ay.first[static_cast<size_t>(y)];
            const uint8_t* r0 = s.Row(y0r);
            // Up to four rows in one pass over the sums (the usual case), any further rows after.
            const uint8_t* r1 = s.Row(y0r + std::min<int64_t>(1, ny - 1) * ay.step);
            const uint8_t* r2 = s.Row(y0r + std::min<int64_t>(2, ny - 1) * ay.step);
            const uint8_t* r3 = s.Row(y0r + std::min<int64_t>(3, ny - 1) * ay.step);
            switch (std::min<int64_t>(ny, 4)) {
            case 1: for (int64_t i = 0; i < rowBytes; ++i) acc[i] = r0[i]; break;
            case 2: for (int64_t i = 0; i < rowBytes; ++i) acc[i] = static_cast<uint16_t>(r0[i] + r1[i]); break;
            case 3: for (int64_t i = 0; i < rowBytes; ++i) acc[i] = static_cast<uint16_t>(r0[i] + r1[i] + r2[i]); break;
            default:
                for (int64_t i = 0; i < rowBytes; ++i) acc[i] = static_cast<uint16_t>(r0[i] + r1[i] + r2[i] + r3[i]);
                break;
            }
            for (int64_t k = 4; k < ny; ++k) {
                const uint8_t* r = s.Row(y0r + k * ay.step);
                for (int64_t i = 0; i < rowBytes; ++i) acc[i] = static_cast<uint16_t>(acc[i] + r[i]);
            }
            // Locals only in the pixel loop: the byte stores would otherwise make the compiler
            // reload everything reachable through a pointer.
            uint8_t* out = d.Row(y);
            int64_t rowB = 0, rowG = 0, rowR = 0;
            uint32_t most = 0, least = 255;
            for (int64_t x = 0; x < width; ++x, out += 3) {
                const int64_t nx = xCount[x];
                const uint16_t* p = acc + 3 * int64_t{xFirst[x]};
                uint32_t sb = 0, sg = 0, sr = 0;
                for (int64_t c = 0; c < nx; ++c, p += colStep) {
                    sb += p[0];
                    sg += p[1];
                    sr += p[2];
                }
                // Integer sums of bytes are exact, so the integer quotient equals trunc of the
                // quotient the sums in double precision would give.
                const uint64_t m = rcp[nx * ny];
                const uint32_t b = static_cast<uint32_t>(sb * m >> 24);
                const uint32_t g = static_cast<uint32_t>(sg * m >> 24);
                const uint32_t r = static_cast<uint32_t>(sr * m >> 24);
                out[0] = static_cast<uint8_t>(b);
                out[1] = static_cast<uint8_t>(g);
                out[2] = static_cast<uint8_t>(r);
                rowB += b;
                rowG += g;
                rowR += r;
                most = std::max(most, std::max(b, std::max(g, r)));
                least = std::min(least, std::min(b, std::min(g, r)));
            }
            part.Row(rowB, rowG, rowR, static_cast<int>(most), static_cast<int>(least));
        }
    });
}

void NearestKernel(const Plane& d, const Plane& s, StatsAcc* st)
{
    const auto xi = NearestIndex(d.width, s.width, static_cast<double>(s.width) / d.width);
    const auto yi = NearestIndex(d.height, s.height, static_cast<double>(s.height) / d.height);
    const int bands = BandCount(d.height, d.width * d.height / 4);
    RunBands(bands, d.height, d.width, st, [&](int, int64_t y0, int64_t y1, StatsAcc& part) {
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t* out = d.Row(y);
            const uint8_t* row = s.Row(yi[static_cast<size_t>(y)]);
            for (int64_t x = 0; x < d.width; ++x, out += 3) {
                const uint8_t* p = row + 3 * xi[static_cast<size_t>(x)];
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
                part.Pixel(out[0], out[1], out[2]);
            }
            part.EndRow();
        }
    });
}

// Same size: the area average reproduces every pixel, so the pixels are copied.
void SameSize(const Plane& d, const Plane& s, StatsAcc* st)
{
    for (int64_t y = 0; y < d.height; ++y) {
        uint8_t* out = d.Row(y);
        std::memmove(out, s.Row(y), static_cast<size_t>(3 * d.width)); // a picture onto itself is allowed
        if (st) {
            for (int64_t x = 0; x < d.width; ++x, out += 3) st->Pixel(out[0], out[1], out[2]);
            st->EndRow();
        }
    }
}

void Bilinear(const Plane& d, const Plane& s)
{
    const double rx = static_cast<double>(s.width) / d.width;
    const double ry = static_cast<double>(s.height) / d.height;
    struct Tap { int64_t i0, i1; double f; };
    auto taps = [](int64_t dn, int64_t sn, double ratio) {
        std::vector<Tap> t(static_cast<size_t>(dn));
        for (int64_t i = 0; i < dn; ++i) {
            const double u = i * ratio;
            const int64_t i0 = Clamp(static_cast<int64_t>(u), sn - 1);
            t[static_cast<size_t>(i)] = {i0, i0 < sn - 1 ? i0 + 1 : i0, u - static_cast<double>(static_cast<int64_t>(u))};
        }
        return t;
    };
    const auto tx = taps(d.width, s.width, rx);
    const auto ty = taps(d.height, s.height, ry);
    const int bands = BandCount(d.height, d.width * d.height);
    RunBands(bands, d.height, d.width, nullptr, [&](int, int64_t y0, int64_t y1, StatsAcc&) {
        for (int64_t y = y0; y < y1; ++y) {
            const Tap& v = ty[static_cast<size_t>(y)];
            const uint8_t* row0 = s.Row(v.i0);
            const uint8_t* row1 = s.Row(v.i1);
            const double fy = v.f;
            uint8_t* out = d.Row(y);
            for (int64_t x = 0; x < d.width; ++x, out += 3) {
                const Tap& u = tx[static_cast<size_t>(x)];
                const double fx = u.f;
                const double w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
                for (int ch = 0; ch < 3; ++ch) {
                    const double val = w00 * row0[3 * u.i0 + ch] + w10 * row0[3 * u.i1 + ch] + w01 * row1[3 * u.i0 + ch] +
                                       w11 * row1[3 * u.i1 + ch];
                    out[ch] = TruncByte(val);
                }
            }
        }
    });
}

void QuickNearest(const Plane& d, const Plane& s)
{
    if (d.width == s.width) {
        const double ry = static_cast<double>(s.height) / d.height;
        const int64_t bytes = std::min(d.rowBytes, s.rowBytes);
        for (int64_t y = 0; y < d.height; ++y) {
            const int64_t sy = d.height == s.height ? y : Clamp(static_cast<int64_t>(y * ry), s.height - 1);
            std::memcpy(d.Row(y), s.Row(sy), static_cast<size_t>(bytes));
        }
        return;
    }
    NearestKernel(d, s, nullptr);
}

// The size rule: which kernel fits a source into a destination.
void Resample(const Plane& d, const Plane& s, StrechStats* stats)
{
    StatsAcc acc(d.width);
    if (d.width < s.width && d.height < s.height) {
        if (static_cast<double>(s.width) / d.width >= 2.0)
            BlockAverage(d, s, 4, &acc);
        else
            AreaAverage(d, s, &acc);
    } else if (static_cast<double>(d.width) / s.width >= 3.0) {
        NearestKernel(d, s, &acc);
    } else if (d.width == s.width && d.height == s.height) {
        SameSize(d, s, &acc);
    } else {
        AreaAverage(d, s, &acc);
    }
    acc.Store(stats, d.height);
}

bool BitmapUsable(const KavrelBitmap* b, int32_t width, int32_t height)
{
    return b && b->bits && width > 0 && height > 0 && width <= b->width && height <= b->height &&
           int64_t{b->stride} >= 3 * int64_t{b->width};
}

bool Overlap(const KavrelBitmap* a, const KavrelBitmap* b)
{
    const auto lo = [](const KavrelBitmap* x) { return reinterpret_cast<uintptr_t>(x->bits); };
    const auto hi = [](const KavrelBitmap* x) {
        return reinterpret_cast<uintptr_t>(x->bits) + static_cast<uintptr_t>(int64_t{x->stride} * x->height);
    };
    return lo(a) < hi(b) && lo(b) < hi(a);
}

enum class Kernel { BySize, Quick, Line };

int32_t RunOnBitmaps(Kernel k, KavrelBitmap* dst, int32_t dW, int32_t dH, const KavrelBitmap* src, int32_t sW, int32_t sH,
                     StrechStats* stats)
{
    if (!BitmapUsable(dst, dW, dH) || !BitmapUsable(src, sW, sH)) return -1;
    Plane d = BitmapPlane(dst, dW, dH);
    Plane s = BitmapPlane(src, sW, sH);
    // One bitmap as source and destination: work from a copy of the source.
    std::vector<uint8_t> copy;
    KavrelBitmap tmp{};
    if (Overlap(dst, src)) {
        copy.resize(static_cast<size_t>(int64_t{sH} * 3 * sW));
        for (int32_t y = 0; y < sH; ++y)
            std::memcpy(&copy[static_cast<size_t>(int64_t{y} * 3 * sW)], src->bits + int64_t{y} * src->stride, static_cast<size_t>(3 * sW));
        tmp = KavrelBitmap{sW, sH, 3 * sW, copy.data()};
        s = BitmapPlane(&tmp, sW, sH);
    }
    switch (k) {
    case Kernel::BySize: Resample(d, s, stats); break;
    case Kernel::Quick: QuickNearest(d, s); break;
    case Kernel::Line: Bilinear(d, s); break;
    }
    return 0;
}

template <class F>
int32_t Guard(F&& f)
{
    try {
        return f();
    } catch (...) {
        return -1;
    }
}

} // namespace

void SetStrechThreads(int threads) { g_maxThreads = threads < 0 ? 0 : threads; }
void SetStrechBaseline(bool baseline) { g_baseline = baseline; }

} // namespace kavrel

using namespace kavrel;

KAVREL_API int32_t DibStrechInfo(DibHandle dst, DibHandle src, StrechStats* stats)
{
    return Guard([&] {
        if (!IsDib24(dst) || !IsDib24(src)) return -1;
        Resample(DibPlane(dst), DibPlane(src), stats);
        return 0;
    });
}

KAVREL_API int32_t DibStrech(DibHandle dst, DibHandle src)
{
    StrechStats discarded{};
    return DibStrechInfo(dst, src, &discarded);
}

KAVREL_API int32_t DibQuickStrech(DibHandle dst, DibHandle src)
{
    return Guard([&] {
        if (!IsDib24(dst) || !IsDib24(src)) return -1;
        const Plane d = DibPlane(dst), s = DibPlane(src);
        if (d.width == s.width && d.height == s.height) {
            std::memmove(d.row0, s.row0, static_cast<size_t>(d.step * d.height));
            return 0;
        }
        QuickNearest(d, s);
        return 0;
    });
}

KAVREL_API int32_t DibStrechLine(DibHandle dst, DibHandle src)
{
    return Guard([&] {
        if (!IsDib24(dst) || !IsDib24(src)) return -1;
        Bilinear(DibPlane(dst), DibPlane(src));
        return 0;
    });
}

KAVREL_API int32_t PictureStrech(KavrelBitmap* dst, int32_t dstWidth, int32_t dstHeight, const KavrelBitmap* src,
                                 int32_t srcWidth, int32_t srcHeight, StrechStats* stats)
{
    return Guard([&] { return RunOnBitmaps(Kernel::BySize, dst, dstWidth, dstHeight, src, srcWidth, srcHeight, stats); });
}

KAVREL_API int32_t PictureStrechQuick(KavrelBitmap* dst, int32_t dstWidth, int32_t dstHeight, const KavrelBitmap* src,
                                      int32_t srcWidth, int32_t srcHeight)
{
    return Guard([&] { return RunOnBitmaps(Kernel::Quick, dst, dstWidth, dstHeight, src, srcWidth, srcHeight, nullptr); });
}

KAVREL_API int32_t PictureStrechLine(KavrelBitmap* dst, int32_t dstWidth, int32_t dstHeight, const KavrelBitmap* src,
                                     int32_t srcWidth, int32_t srcHeight)
{
    return Guard([&] { return RunOnBitmaps(Kernel::Line, dst, dstWidth, dstHeight, src, srcWidth, srcHeight, nullptr); });
}

KAVREL_API int32_t StrechPaintPicture(KavrelBitmap* dst, int32_t dstWidth, int32_t dstHeight, int32_t left, int32_t top,
                                      int32_t width, int32_t height, const KavrelBitmap* src, int32_t srcWidth,
                                      int32_t srcHeight, int32_t srcLeft, int32_t srcTop, int32_t srcRectWidth,
                                      int32_t srcRectHeight)
{
    return Guard([&] {
        if (!BitmapUsable(dst, dstWidth, dstHeight) || !BitmapUsable(src, srcWidth, srcHeight)) return -1;
        if (width <= 0 || height <= 0) return 0; // nothing to paint
        std::vector<uint8_t> copy;
        const uint8_t* sbits = src->bits;
        int64_t sstride = src->stride;
        if (Overlap(dst, src)) {
            copy.assign(src->bits, src->bits + int64_t{srcHeight - 1} * src->stride + 3 * int64_t{srcWidth});
            sbits = copy.data();
        }
        const double ry = static_cast<double>(srcRectHeight) / height;
        const double rx = static_cast<double>(srcRectWidth) / width;
        for (int64_t i = 0; i < height; ++i) {
            // Rows pair up from the bottom of both rectangles, as in bottom-up buffers.
            const int64_t dy = int64_t{top} + height - 1 - i;
            const int64_t sy = int64_t{srcTop} + srcRectHeight - 1 - static_cast<int64_t>(i * ry);
            if (dy < 0 || dy >= dstHeight || sy < 0 || sy >= srcHeight) continue;
            uint8_t* drow = dst->bits + dy * dst->stride;
            const uint8_t* srow = sbits + sy * sstride;
            for (int64_t j = 0; j < width; ++j) {
                const int64_t dx = int64_t{left} + j;
                const int64_t sx = int64_t{srcLeft} + static_cast<int64_t>(j * rx);
                if (dx < 0 || dx >= dstWidth || sx < 0 || sx >= srcWidth) continue;
                std::memcpy(drow + 3 * dx, srow + 3 * sx, 3);
            }
        }
        return 0;
    });
}
