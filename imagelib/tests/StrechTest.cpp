/*
 * Checks the scaling of 24-bit DIBs against values worked out by hand. DibStrech and DibStrechInfo
 * pick a copy, an area average, a block average or nearest neighbour from the two sizes, while
 * DibQuickStrech repeats or drops pixels and DibStrechLine interpolates. A typical test paints a
 * source through Pic, scales it into a second Pic and reads pixels back in memory order, bottom
 * row first. The thread and baseline settings outlast a call, so the tests that change them put
 * them back at the end.
 */
#include "Dib.h"
#include "DibCore.h"
#include "Strech.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace kavrel;

namespace {

// Owns a DIB and keeps its handle at hand for the calls. The owner must stay declared before h,
// because h is initialised from it. Stride, Px and Fill reckon with 24 bits, so a Pic of another
// depth is good for its handle alone.
struct Pic {
    DibPtr owner;
    DibHandle h;
    Pic(int w, int hgt, int bits = 24) : owner(PicIO_DibCreate(w, hgt, bits)), h(owner.get()) {}
    int W() const { return DibHeader(h)->biWidth; }
    int H() const { return DibHeader(h)->biHeight; }
    int64_t Stride() const { return DibStride(W(), 24); }
    // (x, y) with y counted in memory order (row 0 is the bottom row).
    uint8_t* Px(int x, int y) const { return DibBits(h) + y * Stride() + 3 * x; }
    // Visits pixels row by row from memory row 0, left to right. The hashed test below draws its
    // noise in this order, so another order would change its pictures and hashes.
    void Fill(const std::function<void(int, int, uint8_t*)>& f) const
    {
        for (int y = 0; y < H(); ++y)
            for (int x = 0; x < W(); ++x) f(x, y, Px(x, y));
    }
};

bool SameStats(const StrechStats& a, const StrechStats& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST(Strech, AreaAverageOfThreeIntoTwo)
{
    Pic src(3, 1), dst(2, 1);
    src.Px(0, 0)[0] = 0;
    src.Px(1, 0)[0] = 150;
    src.Px(2, 0)[0] = 255;
    ASSERT_EQ(DibStrech(dst.h, src.h), 0);
    // Each destination pixel covers 1.5 source pixels: (0 + 0.5 × 150) / 1.5 = 50, and (0.5 × 150
    // + 255) / 1.5 = 220.
    EXPECT_EQ(dst.Px(0, 0)[0], 50);
    EXPECT_EQ(dst.Px(1, 0)[0], 220);
}

TEST(Strech, UniformReductionStatistics)
{
    Pic src(1000, 800), dst(100, 80);
    src.Fill([](int, int, uint8_t* p) { p[0] = 255, p[1] = 0, p[2] = 128; });
    StrechStats st{};
    ASSERT_EQ(DibStrechInfo(dst.h, src.h, &st), 0);
    // Averages are scaled so that 255 reads 10000, and fractions are dropped: 128 × 10000 / 255
    // gives 5019, and the mean of the three channels, 383 / 3, gives 5006. The last two fields are
    // the highest and lowest value over all channels.
    const StrechStats want{10000, 0, 5019, 5006, 255, 0};
    EXPECT_TRUE(SameStats(st, want)) << st.AvgBlue << " " << st.AvgGreen << " " << st.AvgRed << " " << st.AvgAll << " "
                                     << st.MaxValue << " " << st.MinValue;
    EXPECT_EQ(dst.Px(99, 79)[2], 128);
}

TEST(Strech, BlockAverageSamplesSixteenPixelsPerBlock)
{
    // 10 × 10 blocks sampled at offsets 0, 3, 6 and 9: a column at offset 1 is never seen,
    // one at offset 3 is one sample in four.
    Pic src(1000, 800), dst(100, 80);
    src.Fill([](int x, int y, uint8_t* p) {
        p[0] = x % 10 == 1 ? 255 : 0;
        p[1] = x % 10 == 3 ? 160 : 0;
        p[2] = y % 10 == 9 ? 200 : 0;
    });
    ASSERT_EQ(DibStrech(dst.h, src.h), 0);
    dst.Fill([](int x, int y, uint8_t* p) {
        // ASSERT_EQ leaves just the lambda, so the walk goes on with the next pixel after a
        // failure.
        ASSERT_EQ(p[0], 0) << x << "," << y;
        // Four of the sixteen samples lie in the column at offset 3: 4 × 160 / 16 = 40. The row at
        // offset 9 gives 4 × 200 / 16 = 50 in the same way.
        ASSERT_EQ(p[1], 40) << x << "," << y;
        ASSERT_EQ(p[2], 50) << x << "," << y;
    });
}

TEST(Strech, SameSizeIsAByteCopyWithTheSourceStatistics)
{
    Pic src(7, 5), dst(7, 5);
    src.Fill([](int x, int y, uint8_t* p) { p[0] = uint8_t(x * 37 + y), p[1] = uint8_t(200 - x * y), p[2] = uint8_t(y * 51); });
    // Without this pixel the highest value would be 226, the blue at (6, 4), and the check for 255
    // would have nothing to find.
    src.Px(3, 2)[0] = 255;
    src.Px(3, 2)[1] = 0;
    StrechStats st{};
    ASSERT_EQ(DibStrechInfo(dst.h, src.h, &st), 0);
    // 21 bytes are the seven pixels of a row; the padding up to the stride is not compared.
    for (int y = 0; y < 5; ++y) EXPECT_EQ(std::memcmp(dst.Px(0, y), src.Px(0, y), 21), 0) << y;
    EXPECT_EQ(st.MaxValue, 255);
    EXPECT_EQ(st.MinValue, 0);
}

TEST(Strech, SizeRuleChoosesTheKernel)
{
    // One bright pixel at the bottom-left corner (memory row 0) or a bright second column
    // shows the kernel in the first destination pixels.
    struct Case {
        const char* what;
        int sw, sh, dw, dh;
        bool brightSecondColumn;
        std::function<void(const Pic&)> check;
    };
    // The pairs sit on both sides of the rule's limits. Going from 10² to 30² takes nearest
    // neighbour, while 29² still averages. With the height halved, a width of 30 takes nearest
    // neighbour and a width of 20 averages, so the width decides there.
    const Case cases[] = {
        {"150² → 100²: area average", 150, 150, 100, 100, false,
         [](const Pic& d) { EXPECT_EQ(d.Px(0, 0)[0], 113); /* 255 / (1 + 0.5 + 0.5 + 0.25) */ }},
        {"10² → 30²: nearest neighbour", 10, 10, 30, 30, true,
         [](const Pic& d) {
             // Tripling turns source column 1 into destination columns 3 to 5.
             for (int x = 0; x < 30; ++x) EXPECT_EQ(d.Px(x, 17)[0], x / 3 == 1 ? 255 : 0) << x;
         }},
        {"10² → 29²: area average", 10, 10, 29, 29, true,
         [](const Pic& d) {
             // Destination column 2 spans [0.69, 1.03): mostly column 0, a little of column 1.
             EXPECT_GT(d.Px(2, 3)[0], 0);
             // The part beyond 1.0 is about 0.034 of a span of 0.345, a tenth, so the value is
             // near 25.
             EXPECT_LT(d.Px(2, 3)[0], 255);
         }},
        {"wider but lower, width tripled: nearest neighbour", 10, 10, 30, 5, true,
         [](const Pic& d) { EXPECT_EQ(d.Px(5, 2)[0], 255); EXPECT_EQ(d.Px(6, 2)[0], 0); }},
        {"wider but lower, width doubled: area average", 10, 10, 20, 5, true,
         [](const Pic& d) { EXPECT_EQ(d.Px(2, 2)[0], 255); EXPECT_EQ(d.Px(1, 2)[0], 0); }},
        {"width halved, height barely smaller: block average", 100, 10, 40, 9, true,
         [](const Pic& d) { EXPECT_EQ(d.Px(0, 0)[0], 127); /* columns 0 and 1 of a block of 2 */ }},
        {"width barely smaller, height tenfold smaller: area average", 100, 100, 60, 10, false,
         [](const Pic& d) { EXPECT_EQ(d.Px(0, 0)[0], 15); /* 255 / ((1 + 0.6667) × 10) */ }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pic src(c.sw, c.sh), dst(c.dw, c.dh);
        if (c.brightSecondColumn)
            src.Fill([](int x, int, uint8_t* p) { p[0] = x == 1 ? 255 : 0; });
        else
            src.Px(0, 0)[0] = 255;
        StrechStats st{};
        ASSERT_EQ(DibStrechInfo(dst.h, src.h, &st), 0);
        c.check(dst);
    }
}

TEST(Strech, RefusesOtherPicturesAndLeavesTheStatistics)
{
    Pic ok(4, 4), eight(4, 4, 8), sixteen(4, 4, 16), thirtyTwo(4, 4, 32);
    const StrechStats sentinel{-5, -5, -5, -5, -5, -5};
    // The null handle stands beside the three wrong depths. Each is tried as source and as
    // destination, since either side alone must be enough to refuse the call.
    for (DibHandle bad : {eight.h, sixteen.h, thirtyTwo.h, DibHandle{0}}) {
        StrechStats st = sentinel;
        EXPECT_EQ(DibStrechInfo(ok.h, bad, &st), -1);
        EXPECT_EQ(DibStrechInfo(bad, ok.h, &st), -1);
        EXPECT_TRUE(SameStats(st, sentinel));
        EXPECT_EQ(DibStrech(ok.h, bad), -1);
        EXPECT_EQ(DibQuickStrech(bad, ok.h), -1);
        EXPECT_EQ(DibStrechLine(ok.h, bad), -1);
    }
}

TEST(Strech, ThinEdgeCoverageNeverGivesBlack)
{
    // 1 × 2 into 1 × 256 (area average, the width decides; ratio 1/128 exactly): destination
    // rows 127 and 255 end on a pixel boundary with a first coverage of 1/128, so no source
    // pixel counts. They take the pixel under them.
    Pic src(1, 2), dst(1, 256);
    src.Px(0, 0)[0] = 10;
    src.Px(0, 1)[0] = 250;
    ASSERT_EQ(DibStrech(dst.h, src.h), 0);
    EXPECT_EQ(dst.Px(0, 127)[0], 10);
    EXPECT_EQ(dst.Px(0, 255)[0], 250);
    // The darkest source value is 10, so a zero can only come from a destination row that found no
    // source pixel.
    for (int y = 0; y < 256; ++y) EXPECT_GT(dst.Px(0, y)[0], 0) << y;
}

TEST(Strech, StatisticsHoldForVeryWidePictures)
{
    // A row sum of 255 × 100 × 90000 needs more than 32 bits.
    Pic src(90000, 1), dst(90000, 1);
    // Equal sizes make this a copy, which leaves the statistics as the thing under test: 255 × 100
    // × 90000 is 2,295,000,000, past the largest signed 32-bit value of 2,147,483,647.
    src.Fill([](int, int, uint8_t* p) { p[0] = p[1] = p[2] = 255; });
    StrechStats st{};
    ASSERT_EQ(DibStrechInfo(dst.h, src.h, &st), 0);
    EXPECT_EQ(st.AvgBlue, 10000);
    EXPECT_EQ(st.AvgAll, 10000);
}

TEST(Strech, BilinearAnchoredAtTheFirstPixel)
{
    Pic src(2, 2), dst(4, 4);
    src.Fill([](int x, int y, uint8_t* p) { p[0] = x ? 255 : 0; p[1] = y ? 200 : 0; });
    ASSERT_EQ(DibStrechLine(dst.h, src.h), 0);
    // Destination i reads the source at i / 2, so the positions are 0, 0.5, 1 and 1.5. Position
    // 0.5 gives 255 / 2, cut to 127, and 1.5 lies past the last pixel and holds its value.
    // Sampling at pixel centres would give 63 at index 1 instead.
    const int wantB[] = {0, 127, 255, 255};
    const int wantG[] = {0, 100, 200, 200};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dst.Px(i, 0)[0], wantB[i]) << i;
        EXPECT_EQ(dst.Px(0, i)[1], wantG[i]) << i;
    }
}

TEST(Strech, QuickStrechCopiesRows)
{
    Pic src(5, 4);
    // The loop runs over the whole stride, so the padding bytes hold values too and the padding
    // check below has something to compare.
    for (int64_t i = 0; i < src.Stride() * 4; ++i) DibBits(src.h)[i] = static_cast<uint8_t>(i * 7);
    {
        Pic same(5, 4);
        ASSERT_EQ(DibQuickStrech(same.h, src.h), 0);
        EXPECT_EQ(std::memcmp(DibBits(same.h), DibBits(src.h), static_cast<size_t>(src.Stride() * 4)), 0) << "padding too";
    }
    {
        Pic tall(5, 8);
        ASSERT_EQ(DibQuickStrech(tall.h, src.h), 0);
        // Rows are doubled whole: 16 bytes are five pixels plus one byte of padding.
        for (int y = 0; y < 8; ++y) EXPECT_EQ(std::memcmp(tall.Px(0, y), src.Px(0, y / 2), 16), 0) << y;
    }
    {
        Pic wide(10, 2);
        ASSERT_EQ(DibQuickStrech(wide.h, src.h), 0);
        // Halving the height keeps every second row, so destination row 1 shows source row 2,
        // while the columns are doubled.
        for (int x = 0; x < 10; ++x) EXPECT_EQ(std::memcmp(wide.Px(x, 1), src.Px(x / 2, 2), 3), 0) << x;
    }
}

TEST(Strech, BandsOfRowsGiveTheSameResult)
{
    // The kernel is a plain function pointer, which is why the lambda for DibStrechLine captures
    // nothing. That call reports no statistics, so both records stay zero and compare equal.
    struct Case { const char* what; int sw, sh, dw, dh; int (*run)(DibHandle, DibHandle, StrechStats*); };
    const Case cases[] = {
        {"area average", 900, 700, 640, 480, DibStrechInfo},
        {"block average", 1600, 1200, 700, 520, DibStrechInfo},
        {"nearest neighbour", 200, 150, 1200, 900, DibStrechInfo},
        {"bilinear", 300, 200, 700, 500, [](DibHandle d, DibHandle s, StrechStats*) { return DibStrechLine(d, s); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pic src(c.sw, c.sh), one(c.dw, c.dh), many(c.dw, c.dh);
        // Neighbouring rows and columns differ, so a band that starts at the wrong row would show
        // in the bytes.
        src.Fill([](int x, int y, uint8_t* p) { p[0] = uint8_t(x * 7 ^ y), p[1] = uint8_t(x + y * 3), p[2] = uint8_t(x * y >> 3); });
        StrechStats a{}, b{};
        SetStrechThreads(1);
        ASSERT_EQ(c.run(one.h, src.h, &a), 0);
        SetStrechThreads(4);
        ASSERT_EQ(c.run(many.h, src.h, &b), 0);
        SetStrechThreads(0);
        // The comparison covers the full stride, so padding must agree between one thread and four
        // as well.
        EXPECT_EQ(std::memcmp(DibBits(one.h), DibBits(many.h), static_cast<size_t>(one.Stride() * c.dh)), 0);
        EXPECT_TRUE(SameStats(a, b));
    }
}

TEST(Strech, PictureOntoItself)
{
    Pic pic(5, 3);
    pic.Fill([](int x, int y, uint8_t* p) { p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 9; });
    // Source and destination are the same memory, so the expected bytes have to be saved before
    // the calls.
    std::vector<uint8_t> before(DibBits(pic.h), DibBits(pic.h) + pic.Stride() * 3);
    StrechStats st{};
    EXPECT_EQ(DibStrechInfo(pic.h, pic.h, &st), 0);
    EXPECT_EQ(DibQuickStrech(pic.h, pic.h), 0);
    EXPECT_EQ(std::vector<uint8_t>(DibBits(pic.h), DibBits(pic.h) + pic.Stride() * 3), before);
    // Blue reaches 4 and green 2, so the constant red of 9 is the highest value.
    EXPECT_EQ(st.MaxValue, 9);
}

namespace {

// FNV-1a over bytes.
uint64_t Fnv(uint64_t h, const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    // The running value comes in as h, so a second call carries on where the first ended. The
    // unsigned product wraps modulo 2^64, which the hash relies on.
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

} // namespace

// The area average's pixels and statistics, hashed over sizes whose coverages differ in every
// way (partial edges, thin edges, more whole pixels than partial ones, enlargements, a height
// reduced tenfold under a width barely reduced), are those the kernel has always given, on one
// thread and on bands, with the baseline kernels and with the wider ones.
TEST(Strech, AreaAverageResultsStayTheSame)
{
    struct Case {
        int sw, sh, dw, dh;
        uint64_t hash;
    };
    const Case cases[] = {
        {600, 400, 400, 267, 0xbb951914c58a653d},   {1999, 1001, 1000, 501, 0x756e224b8dadd150},
        {97, 65, 64, 43, 0x79e3ddfc826bfc3e},       {150, 150, 100, 100, 0x6259a2c95dcd4d91},
        {101, 77, 73, 51, 0xabbcedda8f2ebb76},      {40, 30, 97, 61, 0x3fb82ae3e707fe14},
        {33, 21, 98, 62, 0x06a31fe9471702af},       {10, 10, 29, 29, 0x9a354f6a7f8305de},
        {100, 100, 60, 10, 0x279e0e8013065d96},     {10, 10, 20, 5, 0x28ae137e3911fe9f},
        {7, 5, 13, 3, 0x46e36ca11ffebc46},          {1203, 805, 1202, 803, 0xf245be1db1df73e8},
    };
    for (const Case& c : cases) {
        Pic src(c.sw, c.sh);
        // The seed comes from the source size alone, 600 × 7919 + 400 = 4751800 for the first
        // case, so the picture is the same on every run.
        uint32_t seed = static_cast<uint32_t>(c.sw * 7919 + c.sh);
        src.Fill([&](int x, int y, uint8_t* p) {
            // Unsigned wraparound is part of the generator; a wider type would produce other noise
            // and other hashes.
            seed = seed * 1664525u + 1013904223u;
            // Smooth ramps with noise: sums near the truncation boundaries happen often.
            p[0] = static_cast<uint8_t>(x * 3 + (seed >> 28));
            p[1] = static_cast<uint8_t>(y * 5 + x);
            p[2] = static_cast<uint8_t>(seed >> 24);
        });
        for (int run = 0; run < 4; ++run) {
            // The low bit of run picks the thread setting and the upper half the baseline kernels:
            // runs 0 to 3 give threads 0, 1, 0, 1 with the baseline off, off, on, on.
            const int threads = run % 2;
            SetStrechThreads(threads);
            SetStrechBaseline(run >= 2);
            // A new destination for each run keeps one run's pixels from standing in for the next
            // one's.
            Pic dst(c.dw, c.dh);
            StrechStats st{};
            ASSERT_EQ(DibStrechInfo(dst.h, src.h, &st), 0);
            // The hash takes in the padding bytes and then the statistics record, so a change to
            // the padding or to the layout of StrechStats alters the expected values even when the
            // pixels agree.
            uint64_t h = Fnv(1469598103934665603ull, DibBits(dst.h), static_cast<size_t>(dst.Stride() * c.dh));
            h = Fnv(h, &st, sizeof st);
            EXPECT_EQ(h, c.hash) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " threads " << threads
                                 << " baseline " << (run >= 2) << std::hex << " 0x" << h;
        }
    }
    SetStrechThreads(0);
    SetStrechBaseline(false);
}
