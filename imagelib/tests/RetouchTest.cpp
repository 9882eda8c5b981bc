// The retouch dispatcher and the point operations.
#include "Retouch.h"
#include "ColorModel.h"
#include "FilterTestSupport.h"
#include "Palette256.h"

#include <gtest/gtest.h>

#include <set>

using namespace kavrel_test;

namespace {

// The source's pixels after the filter, through a new picture.
DibHandle Apply(DibHandle src, RetouchParam p) { return PictureRetouchDib(0, src, &p); }

// A row of greys 0..255 from left to right, four lines high.
DibHandle Ramp() { return Dib24(256, 4, [](int x, int) { return Grey(x); }); }

} // namespace

TEST(Retouch, RefusesSourcesThatAreNotPlain24Bit)
{
    // Mode 0 with all parameters 0 is a valid request, as the last call here shows, so the
    // refusals before it come from the source or the null parameter pointer. A refusal returns
    // handle 0.
    DibPtr eight{PicIO_DibCreate(4, 4, 8)};
    const RetouchParam p{0, 0, 0, 0};
    EXPECT_EQ(PictureRetouchDib(0, eight.get(), &p), 0u);
    EXPECT_EQ(PictureRetouchDib(0, 0, &p), 0u);
    DibPtr pic{Noise24(4, 4, 1)};
    EXPECT_EQ(PictureRetouchDib(0, pic.get(), nullptr), 0u);
    // A stated pixel size shorter than the rows: a copy of it could not hold the result.
    kavrel::DibHeader(pic.get())->biSizeImage = 47;
    EXPECT_EQ(PictureRetouchDib(0, pic.get(), &p), 0u);
    // Four pixels of 3 bytes make a 12-byte row that needs no padding, so four rows take exactly
    // 48 bytes. 47 is one byte short, and 48 is the smallest size that must be accepted.
    kavrel::DibHeader(pic.get())->biSizeImage = 48;
    DibPtr ok{PictureRetouchDib(0, pic.get(), &p)};
    EXPECT_NE(ok.get(), 0u);
}

TEST(Retouch, RefusesADestinationThatDoesNotMatch)
{
    DibPtr src{Noise24(6, 5, 2)};
    const RetouchParam p{1, 50, 0, 0};
    // The source is 6 × 5 at 24 bits. Each case departs from it in one property only, width,
    // height or depth, so a check that is dropped shows up as its own failing case.
    struct Case {
        int w, h, bits;
    } cases[] = {{5, 5, 24}, {6, 4, 24}, {6, 5, 32}, {6, 5, 8}};
    for (const Case& c : cases) {
        DibPtr dst{PicIO_DibCreate(c.w, c.h, c.bits)};
        const int64_t total = kavrel::DibTotalSize(kavrel::DibHeader(dst.get()));
        // The snapshot starts at the header and runs to the end of the pixels, so a refused call
        // that changed a header field would be caught as well as one that wrote pixels.
        std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(dst.get()), reinterpret_cast<uint8_t*>(dst.get()) + total);
        EXPECT_EQ(PictureRetouchDib(dst.get(), src.get(), &p), 0u);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), reinterpret_cast<uint8_t*>(dst.get())));
    }
    // A destination whose header is longer than the source's would take the pixels elsewhere.
    DibPtr odd{PicIO_DibCreate(6, 5, 24)};
    kavrel::DibHeader(odd.get())->biSize = 20;
    EXPECT_EQ(PictureRetouchDib(odd.get(), src.get(), &p), 0u);
}

TEST(Retouch, ModesWithoutAnOperationCopy)
{
    DibPtr src{Noise24(7, 3, 3)};
    // 9 is a gap among the modes in use, 19 lies just past the last one, and the rest are negative
    // or far out. The parameters are 5 and not 0, so that running some operation by mistake would
    // be likely to alter the noise.
    for (int mode : {9, 19, -1, 1000, INT32_MIN}) {
        DibPtr out{Apply(src.get(), RetouchParam{mode, 5, 5, 5})};
        ASSERT_NE(out.get(), 0u);
        EXPECT_EQ(BitsOf(out.get()), BitsOf(src.get())) << mode;
    }
}

TEST(Retouch, GivenDestinationReceivesTheResult)
{
    DibPtr src{Noise24(7, 3, 4)};
    DibPtr dst{PicIO_DibCreate(7, 3, 24)};
    const RetouchParam p{1, 20, 0, 0};
    // The call returns the destination's own handle, not a new picture. It is therefore not put in
    // another DibPtr, which would make two owners of one handle.
    EXPECT_EQ(PictureRetouchDib(dst.get(), src.get(), &p), dst.get());
    DibPtr fresh{Apply(src.get(), p)};
    EXPECT_EQ(BitsOf(dst.get()), BitsOf(fresh.get()));
}

TEST(Retouch, ContrastAroundTheAnchor)
{
    DibPtr ramp{Ramp()};
    DibPtr same{Apply(ramp.get(), {0, 0, 100, 0})};
    EXPECT_EQ(BitsOf(same.get()), BitsOf(ramp.get()));
    // Each level becomes anchor + (level - anchor) × k. For negative settings k = (128 + P1) /
    // 128, so -128 gives k = 0 and the whole ramp falls onto the anchor 77. The step of 15 visits
    // both ends, since 17 × 15 = 255.
    DibPtr flat{Apply(ramp.get(), {0, -128, 77, 0})};
    for (int x = 0; x < 256; x += 15) EXPECT_EQ(Top(flat.get(), x, 0), Grey(77));
    // At the top setting a single level of distance from the anchor already reaches 0 or 255,
    // while the anchor itself must stay where it is.
    DibPtr steep{Apply(ramp.get(), {0, 127, 128, 0})};
    EXPECT_EQ(Top(steep.get(), 127, 0), Grey(0));
    EXPECT_EQ(Top(steep.get(), 128, 0), Grey(128));
    EXPECT_EQ(Top(steep.get(), 129, 0), Grey(255));
    // Halfway down: k = 64 / 128; 200 → trunc(100 + 100 × 0.5) = 150.
    DibPtr half{Apply(ramp.get(), {0, -64, 100, 0})};
    EXPECT_EQ(Top(half.get(), 200, 0), Grey(150));
    EXPECT_EQ(Top(half.get(), 31, 0), Grey(65)); // 100 - 69 × 0.5 = 65.5
}

TEST(Retouch, BrightnessSaturates)
{
    DibPtr ramp{Ramp()};
    DibPtr up{Apply(ramp.get(), {1, 300, 0, 0})};
    DibPtr down{Apply(ramp.get(), {1, -300, 0, 0})};
    DibPtr some{Apply(ramp.get(), {1, 10, 0, 0})};
    for (int x = 0; x < 256; ++x) {
        EXPECT_EQ(Top(up.get(), x, 0), Grey(255));
        EXPECT_EQ(Top(down.get(), x, 0), Grey(0));
        EXPECT_EQ(Top(some.get(), x, 0), Grey(std::min(255, x + 10)));
    }
    // Level 0 plus INT32_MAX is still a valid int, but adding to a brighter level would pass the
    // range of 32 bits. The sum has to be limited without wrapping round to a dark value.
    DibPtr far{Apply(ramp.get(), {1, INT32_MAX, 0, 0})};
    EXPECT_EQ(Top(far.get(), 0, 0), Grey(255));
}

TEST(Retouch, DuotoneMapsBlackAndWhite)
{
    DibPtr pic{Dib24(2, 1, [](int x, int) { return Grey(x ? 255 : 0); })};
    // Colours in the parameters hold red in the low byte and blue in the high one, the reverse of
    // how Bgr lists its channels: 0x00FFFF is blue 0, green 255, red 255.
    const int32_t red = 0x0000FF, yellow = 0x00FFFF;
    DibPtr out{Apply(pic.get(), {2, red, yellow, 0})};
    EXPECT_EQ(Top(out.get(), 0, 0), (Bgr{0, 0, 255}));
    EXPECT_EQ(Top(out.get(), 1, 0), (Bgr{0, 255, 255}));

    // Black to white gives the luminance grey.
    DibPtr colour{Flat24(1, 1, Bgr{30, 200, 100})};
    DibPtr grey{Apply(colour.get(), {2, 0, 0xFFFFFF, 0})};
    // The weighted sum is 29.9 + 117.4 + 3.42 = 150.72. Divided by 255 it is the position between
    // the two end colours, and scaling back truncates to grey 150.
    const int y = static_cast<int>(255 * ((0.299 * 100 + 0.587 * 200 + 0.114 * 30) / 255));
    EXPECT_EQ(Top(grey.get(), 0, 0), Grey(y));
}

TEST(Retouch, LevelsStretchBetweenBlackAndWhitePoints)
{
    DibPtr ramp{Ramp()};
    DibPtr same{Apply(ramp.get(), {3, 0, 0xFFFFFF, 0})};
    EXPECT_EQ(BitsOf(same.get()), BitsOf(ramp.get()));
    // Red 50..150, green 0..255, blue 100..100 (equal points: all 0 or 255).
    DibPtr out{Apply(ramp.get(), {3, 0x640032, 0x64FF96, 0})};
    // The values sit on both sides of each limit. For red, 51 gives 1 × 255 / 100 = 2 and 149
    // gives 99 × 255 / 100 = 252. For blue both points are 100, a span of zero that must not be
    // divided by: 100 goes to 0 and 101 to 255.
    for (int v : {0, 50, 51, 100, 101, 149, 150, 200}) {
        const Bgr p = Top(out.get(), v, 0);
        const int red = v <= 50 ? 0 : (v >= 150 ? 255 : (v - 50) * 255 / 100);
        EXPECT_EQ(p[2], red) << v;
        EXPECT_EQ(p[1], v);
        EXPECT_EQ(p[0], v <= 100 ? 0 : 255) << v;
    }
}

TEST(Retouch, PosterizeSteps)
{
    DibPtr ramp{Ramp()};
    DibPtr two{Apply(ramp.get(), {7, 2, 0, 0})};
    EXPECT_EQ(Top(two.get(), 127, 0), Grey(0));
    EXPECT_EQ(Top(two.get(), 128, 0), Grey(255));
    // Three steps are spaced 255 / 2 = 127.5 apart, and the middle one is truncated to 127.
    DibPtr three{Apply(ramp.get(), {7, 3, 0, 0})};
    std::set<int> levels;
    for (int x = 0; x < 256; ++x) levels.insert(Top(three.get(), x, 0)[0]);
    EXPECT_EQ(levels, (std::set<int>{0, 127, 255}));
    // Fewer than two steps leave no interval to spread 0..255 over, so such counts must give a
    // copy.
    for (int n : {1, 0, -5}) {
        DibPtr same{Apply(ramp.get(), {7, n, 0, 0})};
        EXPECT_EQ(BitsOf(same.get()), BitsOf(ramp.get())) << n;
    }
}

TEST(Retouch, HsvShift)
{
    DibPtr red{Flat24(2, 2, Bgr{0, 0, 255})};
    DibPtr green{Apply(red.get(), {4, 120, 0, 0})};
    EXPECT_EQ(Top(green.get(), 0, 0), (Bgr{0, 255, 0}));
    DibPtr blue{Apply(red.get(), {4, -120, 0, 0})};
    EXPECT_EQ(Top(blue.get(), 0, 0), (Bgr{255, 0, 0}));
    // Hue is in degrees and wraps over several turns: 960 = 2 × 360 + 240, which is blue, the same
    // place that -120 reaches from red.
    DibPtr around{Apply(red.get(), {4, 720 + 240, 0, 0})};
    EXPECT_EQ(Top(around.get(), 0, 0), (Bgr{255, 0, 0}));
    // Taking away all saturation leaves the value alone, and pure red has the full value 1, hence
    // white and not a middle grey. In the next case half of that value is 127.5, truncated to 127.
    DibPtr grey{Apply(red.get(), {4, 0, -100, 0})};
    EXPECT_EQ(Top(grey.get(), 0, 0), Grey(255));
    DibPtr dark{Apply(red.get(), {4, 0, 0, -50})};
    EXPECT_EQ(Top(dark.get(), 0, 0), (Bgr{0, 0, 127}));
}

TEST(Retouch, HslShift)
{
    DibPtr red{Flat24(2, 2, Bgr{0, 0, 255})};
    DibPtr green{Apply(red.get(), {5, 120, 0, 0})};
    EXPECT_EQ(Top(green.get(), 0, 0), (Bgr{0, 255, 0}));
    DibPtr wrapped{Apply(red.get(), {5, 360 + 240, 0, 0})};
    EXPECT_EQ(Top(wrapped.get(), 0, 0), (Bgr{255, 0, 0}));
    DibPtr white{Apply(red.get(), {5, 0, 0, 100})}; // lightness change 1: lightness 1
    EXPECT_EQ(Top(white.get(), 0, 0), Grey(255));
    DibPtr black{Apply(red.get(), {5, 0, 0, -100})};
    EXPECT_EQ(Top(black.get(), 0, 0), Grey(0));
    // Saturation doubled (s = 0.5): x / (1 - 0.5), clamped to 1.
    DibPtr pale{Flat24(1, 1, Bgr{64, 64, 191})};
    DibPtr vivid{Apply(pale.get(), {5, 0, 50, 0})};
    double h = 0, s, l;
    // The conversion takes red first while Bgr lists blue first, so {64, 64, 191} goes in as 191,
    // 64, 64. That gives l = 255 / 510 = 0.5 and s = 127 / 255, about 0.498; doubled it is 0.996,
    // just under the limit of 1.
    RGBtoHSL(191, 64, 64, &h, &s, &l);
    int32_t r, g, b;
    HSLtoRGB(h, std::min(1.0, s * (1 / (1 - 0.5))), l, &r, &g, &b);
    EXPECT_EQ(Top(vivid.get(), 0, 0), (Bgr{static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)}));
    // A grey keeps no hue whatever the shift.
    DibPtr grey{Flat24(1, 1, Grey(100))};
    // Saturation is multiplied and not added to: a change of 90 means a factor of 10, and 10 × 0
    // is still 0. The three channels therefore stay equal, though the lightness may move.
    DibPtr still{Apply(grey.get(), {5, 77, 90, 10})};
    const Bgr p = Top(still.get(), 0, 0);
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
}

TEST(Retouch, MedianCutReductionKeepsFewColours)
{
    const Bgr c[3] = {{10, 20, 30}, {200, 100, 0}, {1, 2, 3}};
    DibPtr pic{Dib24(9, 7, [&](int x, int y) { return c[(x + 2 * y) % 3]; })};
    // The picture has three colours, so 256 entries hold them all and nothing changes. A count of
    // 0 must give a copy too.
    DibPtr same{Apply(pic.get(), {6, 256, 0, 0})};
    EXPECT_EQ(BitsOf(same.get()), BitsOf(pic.get()));
    DibPtr none{Apply(pic.get(), {6, 0, 0, 0})};
    EXPECT_EQ(BitsOf(none.get()), BitsOf(pic.get()));
    // Two colours: the near pair shares one entry, the far colour has the other.
    DibPtr two{Apply(pic.get(), {6, 2, 0, 0})};
    std::set<Bgr> seen;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) seen.insert(Top(two.get(), x, y));
    EXPECT_EQ(seen.size(), 2u);
    // Only the grouping is checked, not the shared colour itself, because that value is the
    // palette builder's choice.
    EXPECT_EQ(Top(two.get(), 0, 0), Top(two.get(), 2, 0)); // c[0] and c[2]
    EXPECT_NE(Top(two.get(), 0, 0), Top(two.get(), 1, 0));
    // A huge colour count is harmless.
    DibPtr many{Apply(pic.get(), {6, INT32_MAX, 0, 0})};
    EXPECT_EQ(BitsOf(many.get()), BitsOf(pic.get()));
}

TEST(Retouch, MedianCutWithMoreThan256EntriesMapsEachColourToItself)
{
    // 600 pixels hold at most 600 colours, so 1000 entries are enough for each to have its own.
    // Entry numbers here can pass 255, and one cut down to a byte would give a wrong colour.
    DibPtr pic{Noise24(30, 20, 9)};
    DibPtr out{Apply(pic.get(), {6, 1000, 0, 0})};
    EXPECT_EQ(BitsOf(out.get()), BitsOf(pic.get()));
}

// Every pixel takes the nearest of the builder's entries, the first of equal ones; palettes of
// more than 256 entries too.
TEST(Retouch, MedianCutTakesTheNearestEntry)
{
    DibPtr pic{Noise24(40, 30, 10)};
    for (const int32_t n : {2, 64, 256, 300}) {
        std::vector<uint8_t> palette(4 * n);
        const int32_t entries = kavrel::MakeMedianCutPalette(kavrel::DibBits(pic.get()), palette.data(), 40, 30, n, 0);
        // The builder may return fewer entries than asked for, so the search below stops at this
        // number. The lower bound keeps the test from passing on a nearly empty palette.
        ASSERT_GT(entries, n / 2);
        DibPtr out{Apply(pic.get(), {6, n, 0, 0})};
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const Bgr p = Top(pic.get(), x, y);
                // The largest possible distance is 3 × 255 = 765, so starting at 768 lets the
                // first entry be taken. The strict comparison below then keeps the lower index on
                // a tie.
                int best = 768, found = 0;
                for (int i = 0; i < entries; ++i) {
                    const int d = std::abs(p[0] - palette[4 * i]) + std::abs(p[1] - palette[4 * i + 1]) +
                                  std::abs(p[2] - palette[4 * i + 2]);
                    if (d < best) best = d, found = i;
                }
                ASSERT_EQ(Top(out.get(), x, y), Entry(palette.data(), found)) << n << ": " << x << "," << y;
            }
    }
}

// Error diffusion from the top line down: the carry along the row, the error
// ((byte + t) / 2 - entry) / 3 and its shares in the row below decide the result.
TEST(Retouch, ErrorDiffusionOnFourByTwoGreys)
{
    const int top[4] = {0, 128, 255, 100}, bottom[4] = {200, 255, 160, 128};
    DibPtr pic{Dib24(4, 2, [&](int x, int y) { return Grey(y == 0 ? top[x] : bottom[x]); })};
    DibPtr out{Apply(pic.get(), {8, 2, 0, 0})};
    // By nearest entry alone the top line would be D L L D: 128 is 238 from D but 168 from L, and
    // 100 is 154 from D but 252 from L. The expected D D L L differs in both, and so does the last
    // pixel below, so these three prove that the error is passed on.
    const Bgr D{48, 50, 48}, L{181, 186, 185};
    const Bgr want[2][4] = {{D, D, L, L}, {L, L, L, D}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Top(out.get(), x, y), want[y][x]) << x << "," << y;
    DibPtr none{Apply(pic.get(), {8, 0, 0, 0})};
    EXPECT_EQ(BitsOf(none.get()), BitsOf(pic.get()));
}

TEST(Retouch, ErrorDiffusionUsesOnlyPaletteColours)
{
    DibPtr pic{Noise24(40, 30, 12)};
    DibPtr out{Apply(pic.get(), {8, 16, 0, 0})};
    std::set<Bgr> seen;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) seen.insert(Top(out.get(), x, y));
    EXPECT_LE(seen.size(), 16u);
    // A flat result would also satisfy the upper limit, so at least two colours are required.
    EXPECT_GT(seen.size(), 1u);
}

// The bitmap form runs the same operations: the same pixels for every mode.
TEST(Retouch, BitmapFormGivesThePicturesPixels)
{
    DibPtr src{Noise24(13, 9, 5)};
    // Modes 9 and 19 and the disc mean of radius 0 only copy, so the two forms must also agree
    // where nothing is to be done.
    const RetouchParam params[] = {
        {0, 40, 128, 0}, {1, -30, 0, 0}, {2, 0x102030, 0xF0E0D0, 0}, {3, 0x101010, 0xE0E0E0, 0}, {4, 30, 10, -10},
        {5, -40, 20, 10}, {6, 8, 0, 0}, {7, 4, 0, 0}, {8, 8, 0, 0}, {9, 0, 0, 0}, {10, 2, 0, 0}, {11, 3, 2, 0},
        {12, 2, 1, 0}, {13, 2, 0, 0}, {14, 2, 7, 0}, {15, 5, 0, 0}, {16, 0, 0, 0}, {17, 0, 0, 0}, {18, 1, 3, 0x00FF00},
        {18, 7, 3, 0}, {19, 0, 0, 0}, {10, 0, 0, 0},
    };
    for (const RetouchParam& p : params) {
        DibPtr want{PictureRetouchDib(0, src.get(), &p)};
        Bitmap b = BitmapOf(src.get());
        b.bits.resize(b.bits.size() + 90, 0xAB); // rows beyond the part keep their bytes
        // The resize may have moved the vector's storage, so the record's pointer has to be taken
        // again. Otherwise the filter would work on freed memory.
        b.rec.bits = b.bits.data();
        ASSERT_EQ(PictureRetouch(&b.rec, 13, 9, &p), 0);
        EXPECT_TRUE(SamePixels(b, want.get())) << "mode " << p.Mode;
        EXPECT_EQ(b.bits.back(), 0xAB);
    }
}

TEST(Retouch, BitmapFormRefusesBadSizes)
{
    DibPtr src{Noise24(4, 4, 5)};
    Bitmap b = BitmapOf(src.get());
    // A brightness change of 50 would show in the noise, so one comparison at the end is enough to
    // prove that none of the refused calls wrote to the bitmap.
    const std::vector<uint8_t> before = b.bits;
    const RetouchParam p{1, 50, 0, 0};
    EXPECT_EQ(PictureRetouch(&b.rec, 0, 4, &p), -1);
    EXPECT_EQ(PictureRetouch(&b.rec, 4, -1, &p), -1);
    EXPECT_EQ(PictureRetouch(&b.rec, 5, 4, &p), -1);
    EXPECT_EQ(PictureRetouch(&b.rec, 4, 4, nullptr), -1);
    EXPECT_EQ(PictureRetouch(nullptr, 4, 4, &p), -1);
    EXPECT_EQ(b.bits, before);
}

// A picture retouched onto itself reads its source from a copy.
TEST(Retouch, PictureOntoItself)
{
    for (const RetouchParam p : {RetouchParam{10, 2, 0, 0}, RetouchParam{13, 2, 0, 0}, RetouchParam{1, 9, 0, 0}}) {
        DibPtr src{Noise24(11, 8, 6)};
        // The expected picture must be made first, because the next call overwrites the source.
        // Modes 10 and 13 read neighbours, and without a copy later pixels would take in already
        // filtered ones. Mode 1 needs only the pixel itself.
        DibPtr want{PictureRetouchDib(0, src.get(), &p)};
        EXPECT_EQ(PictureRetouchDib(src.get(), src.get(), &p), src.get());
        EXPECT_EQ(BitsOf(src.get()), BitsOf(want.get())) << p.Mode;
    }
}
