// Neighbourhood filters: disc mean, sharpen, emboss, disc median, blur in HSL, edge.
#include "RetouchArea.h"
#include "ColorModel.h"
#include "Retouch.h"
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

using namespace kavrel_test;

namespace {

DibHandle Apply(DibHandle src, RetouchParam p) { return PictureRetouchDib(0, src, &p); }

// Row widths of a disc mask, top to bottom.
std::vector<int64_t> Widths(int64_t radius, int64_t w = 100, int64_t h = 100)
{
    kavrel::DiscMask m;
    EXPECT_TRUE(kavrel::MakeDiscMask(radius, w, h, &m));
    std::vector<int64_t> out;
    for (int64_t half : m.half) out.push_back(2 * half - 1);
    return out;
}

// The mask samples around (x, yMem) inside the picture, walked the plain way.
std::vector<Bgr> Samples(DibHandle d, int radius, int x, int yMem)
{
    const int w = kavrel::DibHeader(d)->biWidth, h = kavrel::DibHeader(d)->biHeight;
    kavrel::DiscMask m;
    kavrel::MakeDiscMask(radius, w, h, &m);
    std::vector<Bgr> out;
    for (int64_t dy = -m.reach; dy <= m.reach; ++dy) {
        const int64_t half = m.half[static_cast<size_t>(dy + m.reach)];
        for (int64_t dx = -(half - 1); dx <= half - 1; ++dx) {
            const int64_t yy = yMem + dy, xx = x + dx;
            if (yy >= 0 && yy < h && xx >= 0 && xx < w) out.push_back(PixelAt(d, static_cast<int>(xx), static_cast<int>(yy)));
        }
    }
    return out;
}

int Key(const Bgr& c) { return (c[0] + c[1] + c[2]) / 3; }

} // namespace

TEST(RetouchArea, DiscMaskRows)
{
    EXPECT_EQ(Widths(1), (std::vector<int64_t>{1, 3, 1}));
    EXPECT_EQ(Widths(2), (std::vector<int64_t>{3, 3, 3}));
    EXPECT_EQ(Widths(3), (std::vector<int64_t>{3, 5, 5, 5, 3}));
    EXPECT_EQ(Widths(5), (std::vector<int64_t>{5, 7, 9, 9, 9, 9, 9, 7, 5}));
    kavrel::DiscMask m;
    EXPECT_FALSE(kavrel::MakeDiscMask(0, 10, 10, &m));
    EXPECT_FALSE(kavrel::MakeDiscMask(-3, 10, 10, &m));
    // Any radius gives a table no larger than the picture needs.
    EXPECT_EQ(Widths(INT_MAX, 4, 3), (std::vector<int64_t>{7, 7, 7, 7, 7}));
}

// The sliding window gives the plain per-pixel walk's results.
TEST(RetouchArea, MeanAndSharpenMatchThePlainWalk)
{
    DibPtr src{Noise24(23, 17, 31)};
    for (int radius : {1, 2, 3, 5, 9, 40}) {
        DibPtr mean{Apply(src.get(), {10, radius, 0, 0})};
        DibPtr sharp{Apply(src.get(), {11, 3, radius, 0})};
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x) {
                const std::vector<Bgr> s = Samples(src.get(), radius, x, y);
                const int64_t n = static_cast<int64_t>(s.size());
                const Bgr v = PixelAt(src.get(), x, y);
                for (int c = 0; c < 3; ++c) {
                    int64_t sum = 0;
                    for (const Bgr& p : s) sum += p[c];
                    ASSERT_EQ(PixelAt(mean.get(), x, y)[c], sum / n) << radius << " " << x << "," << y;
                    const int64_t want = std::clamp<int64_t>(v[c] - ((sum - v[c] * n) * 3) / n, 0, 255);
                    ASSERT_EQ(PixelAt(sharp.get(), x, y)[c], want) << radius << " " << x << "," << y;
                }
            }
    }
}

// A disc so large that its channel sums need more than 21 bits takes the wide sums.
TEST(RetouchArea, LargeDiscsMatchThePlainWalk)
{
    DibPtr src{Noise24(130, 120, 32)};
    const int radius = 60; // about 11,300 pixels: 255 × that passes 2^21
    DibPtr mean{Apply(src.get(), {10, radius, 0, 0})};
    DibPtr sharp{Apply(src.get(), {11, 2, radius, 0})};
    for (auto [x, y] : {std::pair{0, 0}, {65, 60}, {129, 119}, {3, 100}, {100, 7}}) {
        const std::vector<Bgr> s = Samples(src.get(), radius, x, y);
        const int64_t n = static_cast<int64_t>(s.size());
        const Bgr v = PixelAt(src.get(), x, y);
        for (int c = 0; c < 3; ++c) {
            int64_t sum = 0;
            for (const Bgr& p : s) sum += p[c];
            EXPECT_EQ(PixelAt(mean.get(), x, y)[c], sum / n) << x << "," << y;
            EXPECT_EQ(PixelAt(sharp.get(), x, y)[c], std::clamp<int64_t>(v[c] - ((sum - v[c] * n) * 2) / n, 0, 255));
        }
    }
}

TEST(RetouchArea, MeanAtACornerAndInside)
{
    DibPtr src{Dib24(5, 5, [](int x, int y) { return Grey(10 * (x + 5 * y)); })};
    DibPtr r1{Apply(src.get(), {10, 1, 0, 0})};
    // Top-left corner: itself (0), right (10), below (50).
    EXPECT_EQ(Top(r1.get(), 0, 0), Grey(20));
    DibPtr r2{Apply(src.get(), {10, 2, 0, 0})};
    EXPECT_EQ(Top(r2.get(), 2, 2), Grey(120)); // mean of the 3 × 3 block around 120
    // A radius beyond the picture: every pixel gets the mean of all.
    DibPtr all{Apply(src.get(), {10, INT_MAX, 0, 0})};
    EXPECT_EQ(Top(all.get(), 0, 0), Grey(120));
    EXPECT_EQ(Top(all.get(), 4, 3), Grey(120));
}

TEST(RetouchArea, SharpenExtremesDoNotOverflow)
{
    DibPtr src{Dib24(3, 3, [](int x, int) { return Grey(100 + 20 * x); })};
    DibPtr zero{Apply(src.get(), {11, 0, 2, 0})};
    EXPECT_EQ(BitsOf(zero.get()), BitsOf(src.get()));
    DibPtr hard{Apply(src.get(), {11, INT_MAX, INT_MAX, 0})};
    EXPECT_EQ(Top(hard.get(), 0, 1), Grey(0));   // below the mean
    EXPECT_EQ(Top(hard.get(), 1, 1), Grey(120)); // at the mean
    EXPECT_EQ(Top(hard.get(), 2, 1), Grey(255)); // above it
    DibPtr negative{Apply(src.get(), {11, INT_MIN, INT_MAX, 0})};
    EXPECT_EQ(Top(negative.get(), 0, 1), Grey(255));
}

TEST(RetouchArea, EmbossComparesTheDiagonalNeighbours)
{
    DibPtr flat{Flat24(6, 4, Bgr{10, 90, 250})};
    DibPtr out{Apply(flat.get(), {12, 5, 0, 0})};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(Top(out.get(), x, y), Grey(128));
    // Blue rises to the right by 10 a column: (down-right - up-left) = 20 inside, 10 at the edges.
    DibPtr ramp{Dib24(5, 3, [](int x, int) { return Bgr{static_cast<uint8_t>(10 * x), 0, 0}; })};
    DibPtr e1{Apply(ramp.get(), {12, 2, 0, 0})};
    EXPECT_EQ(Top(e1.get(), 2, 1)[0], 128 + 40);
    EXPECT_EQ(Top(e1.get(), 0, 1)[0], 128 + 20);
    EXPECT_EQ(Top(e1.get(), 4, 1)[0], 128 + 20);
    DibPtr e2{Apply(ramp.get(), {12, 2, 1, 0})}; // inverted
    EXPECT_EQ(Top(e2.get(), 2, 1)[0], 128 - 40);
    DibPtr huge{Apply(ramp.get(), {12, INT_MAX, 1, 0})};
    EXPECT_EQ(Top(huge.get(), 2, 1)[0], 0);
}

TEST(RetouchArea, MedianTakesTheMiddleKey)
{
    // Radius 1 at the centre: five samples with distinct keys 90, 30, 60, 120, 10.
    DibPtr src{Dib24(3, 3, [](int x, int y) {
        if (x == 1 && y == 1) return Bgr{90, 90, 90};
        if (x == 1 && y == 0) return Bgr{30, 20, 40};
        if (x == 0 && y == 1) return Bgr{0, 60, 120};
        if (x == 2 && y == 1) return Bgr{120, 120, 120};
        if (x == 1 && y == 2) return Bgr{10, 10, 10};
        return Grey(255);
    })};
    DibPtr out{Apply(src.get(), {13, 1, 0, 0})};
    EXPECT_EQ(Top(out.get(), 1, 1), (Bgr{0, 60, 120})); // keys sorted 10 30 60 90 120
}

TEST(RetouchArea, MedianMatchesTheSortedSamples)
{
    DibPtr src{Noise24(19, 14, 8)};
    for (int radius : {1, 2, 4, 7, 30}) {
        DibPtr out{Apply(src.get(), {13, radius, 0, 0})};
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 19; ++x) {
                std::vector<Bgr> s = Samples(src.get(), radius, x, y);
                std::stable_sort(s.begin(), s.end(), [](const Bgr& a, const Bgr& b) { return Key(a) < Key(b); });
                const int midKey = Key(s[s.size() / 2]);
                const Bgr got = PixelAt(out.get(), x, y);
                // Samples of equal keys may come in any order: any of them may be the middle one.
                const bool found = std::any_of(s.begin(), s.end(), [&](const Bgr& c) { return c == got && Key(c) == midKey; });
                ASSERT_TRUE(found) << radius << " " << x << "," << y;
            }
    }
}

TEST(RetouchArea, EdgeBlackensTheBottomLineAndRightColumn)
{
    DibPtr flat{Flat24(5, 4, Bgr{200, 100, 50})};
    DibPtr out{Apply(flat.get(), {15, 30, 0, 0})};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Top(out.get(), x, y), Grey(0));
    DibPtr noise{Noise24(6, 5, 4)};
    DibPtr e{Apply(noise.get(), {15, 0, 0, 0})};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(Top(e.get(), x, 4), Grey(0));
    for (int y = 0; y < 5; ++y) EXPECT_EQ(Top(e.get(), 5, y), Grey(0));
    // One pixel: a = P(i, j) - P(i - 1, j + 1), b = P(i, j + 1) - P(i - 1, j), gain 10 doubles.
    DibPtr four{Dib24(2, 2, [](int x, int y) { return Grey(y == 0 ? (x ? 13 : 10) : (x ? 0 : 4)); })};
    DibPtr e2{Apply(four.get(), {15, 10, 0, 0})};
    // Top-left: a = 10 - 0, b = 13 - 4; sqrt(100 + 81) × 2 = 26.9
    EXPECT_EQ(Top(e2.get(), 0, 0), Grey(26));
    DibPtr e3{Apply(four.get(), {15, 1000, 0, 0})};
    EXPECT_EQ(Top(e3.get(), 0, 0), Grey(255));
}

TEST(RetouchArea, RefusedParametersLeaveTheCopy)
{
    DibPtr src{Noise24(8, 6, 10)};
    for (const RetouchParam p : {RetouchParam{10, 0, 0, 0}, RetouchParam{11, 5, 0, 0}, RetouchParam{13, -1, 0, 0},
                                 RetouchParam{14, 0, 7, 0}, RetouchParam{12, 0, 0, 0}, RetouchParam{12, -4, 1, 0}}) {
        DibPtr out{Apply(src.get(), p)};
        EXPECT_EQ(BitsOf(out.get()), BitsOf(src.get())) << p.Mode;
    }
}

TEST(RetouchArea, BlurInHslTakesTheChosenComponentsOfTheMean)
{
    DibPtr src{Noise24(9, 7, 14)};
    DibPtr out{Apply(src.get(), {14, 2, 4, 0})}; // lightness only
    DibPtr mean{Apply(src.get(), {10, 2, 0, 0})};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            const Bgr p = PixelAt(src.get(), x, y), m = PixelAt(mean.get(), x, y);
            double ph = 0, ps, pl, mh = 0, ms, ml;
            RGBtoHSL(p[2], p[1], p[0], &ph, &ps, &pl);
            RGBtoHSL(m[2], m[1], m[0], &mh, &ms, &ml);
            int32_t r, g, b;
            HSLtoRGB(ph, ps, ml, &r, &g, &b);
            ASSERT_EQ(PixelAt(out.get(), x, y), (Bgr{static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)}));
        }
}

// A grey has no hue: the hue then comes from the other colour, and is 0 when both are grey.
TEST(RetouchArea, BlurInHslHueOfAGrey)
{
    // A reddish centre whose radius-1 mean is the grey 80.
    DibPtr src{Dib24(3, 3, [](int x, int y) {
        if (x == 1 && y == 1) return Bgr{50, 50, 200};
        if (x == 1 || y == 1) return (x + y) % 4 == 1 ? Bgr{88, 88, 50} : Bgr{87, 87, 50};
        return Grey(0);
    })};
    DibPtr hue{Apply(src.get(), {14, 1, 1, 0})};
    double h = 0, s, l;
    RGBtoHSL(200, 50, 50, &h, &s, &l);
    int32_t r, g, b;
    HSLtoRGB(h, s, l, &r, &g, &b); // the centre keeps its own hue
    EXPECT_EQ(Top(hue.get(), 1, 1), (Bgr{static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)}));

    // A grey centre among reds takes the mean's saturation with the mean's hue.
    DibPtr src2{Dib24(3, 3, [](int x, int y) { return x == 1 && y == 1 ? Grey(128) : Bgr{0, 0, 200}; })};
    DibPtr sat{Apply(src2.get(), {14, 1, 2, 0})};
    const Bgr c = Top(sat.get(), 1, 1);
    EXPECT_GT(c[2], c[1]);
    EXPECT_EQ(c[1], c[0]);

    // All grey: hue 0 and no saturation, so greys stay grey.
    DibPtr greys{Dib24(4, 4, [](int x, int y) { return Grey(20 * x + 40 * y); })};
    DibPtr still{Apply(greys.get(), {14, 2, 7, 0})};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const Bgr p = Top(still.get(), x, y);
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[1], p[2]);
        }
}
