// Equalisation, frames and the channel histograms.
#include "RetouchLevel.h"
#include "Retouch.h"
#include "FilterTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using namespace kavrel_test;

namespace {

DibHandle Apply(DibHandle src, RetouchParam p) { return PictureRetouchDib(0, src, &p); }

std::vector<int> Map(const std::vector<std::pair<int, int64_t>>& bins, int64_t pixels)
{
    int64_t hist[256] = {};
    for (auto [bin, count] : bins) hist[bin] = count;
    uint8_t map[256];
    kavrel::LevelMap(hist, pixels, map);
    return std::vector<int>(map, map + 256);
}

} // namespace

TEST(RetouchLevel, LevelMap)
{
    // Two pixels a level: every level keeps its place.
    std::vector<std::pair<int, int64_t>> even;
    for (int i = 0; i < 256; ++i) even.push_back({i, 2});
    const std::vector<int> same = Map(even, 512);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(same[i], i);
    // A full bin carries its excess on: the following output levels take no input until it
    // is used up (level 250 here), then the next bins up to the target are taken.
    const std::vector<int> full = Map({{0, 500}, {7, 12}}, 512);
    EXPECT_EQ(full[0], 0);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(full[i], 250) << i;
    for (int i = 8; i < 256; ++i) EXPECT_EQ(full[i], 255) << i;
    // Half the pixels dark, half bright.
    const std::vector<int> two = Map({{10, 256}, {20, 256}}, 512);
    EXPECT_EQ(two[0], 0);
    EXPECT_EQ(two[10], 0);
    EXPECT_EQ(two[11], 128);
    EXPECT_EQ(two[20], 128);
    EXPECT_EQ(two[21], 255);
    // No pixel a level: everything to 255.
    EXPECT_EQ(Map({{3, 100}}, 100), std::vector<int>(256, 255));
    // Counts beyond 32 bits.
    const int64_t big = int64_t{1} << 40;
    const std::vector<int> wide = Map({{0, big}, {255, big}}, 2 * big);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(wide[255], 128);
}

TEST(RetouchLevel, SmallPicturesEqualiseToFullLevels)
{
    DibPtr pic{Dib24(5, 3, [](int x, int y) { return x == 0 && y == 0 ? Grey(0) : (x % 2 ? Grey(10) : Grey(25)); })};
    DibPtr channels{Apply(pic.get(), {17, 0, 0, 0})};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Top(channels.get(), x, y), Grey(255));
    DibPtr bright{Apply(pic.get(), {16, 0, 0, 0})};
    EXPECT_EQ(Top(bright.get(), 0, 0), Grey(0));   // black stays black
    EXPECT_EQ(Top(bright.get(), 1, 0), Grey(255)); // 10 × 25.5
    EXPECT_EQ(Top(bright.get(), 2, 0), Grey(254)); // 25 × (255 / 25) = 254.99999999999997
}

TEST(RetouchLevel, BrightnessScalesAllChannelsTogether)
{
    // 512 pixels: half brightness 100 (a colour), half 200 (grey).
    DibPtr pic{Dib24(32, 16, [](int x, int) { return x < 16 ? Bgr{50, 100, 20} : Grey(200); })};
    DibPtr out{Apply(pic.get(), {16, 0, 0, 0})};
    // 100 maps to output level 0 + carries: levels 0..127 are taken by the first bin.
    EXPECT_EQ(Top(out.get(), 0, 0), Grey(0));
    EXPECT_EQ(Top(out.get(), 20, 0), Grey(128));
}

TEST(RetouchLevel, ChannelsEqualiseOnTheirOwn)
{
    // A ramp of 256 pixels per line: target 1 a level on four lines is 4: one level each.
    DibPtr ramp{Dib24(256, 4, [](int x, int) { return Bgr{static_cast<uint8_t>(x), static_cast<uint8_t>(x / 2), 7}; })};
    DibPtr out{Apply(ramp.get(), {17, 0, 0, 0})};
    EXPECT_EQ(Top(out.get(), 37, 2)[0], 37);
    EXPECT_EQ(Top(out.get(), 37, 2)[1], 2 * 18);       // green levels are taken two at a time
    EXPECT_EQ(Top(out.get(), 37, 2)[2], 0);            // one full bin
}

TEST(RetouchLevel, FlatFrameCoversHalfThePictureAtMost)
{
    DibPtr pic{Noise24(20, 10, 2)};
    DibPtr out{Apply(pic.get(), {18, 0, 16, 0x123456})};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) EXPECT_EQ(Top(out.get(), x, y), (Bgr{0x12, 0x34, 0x56}));
    DibPtr thin{Apply(pic.get(), {18, 0, 2, 0x0000FF})};
    EXPECT_EQ(Top(thin.get(), 1, 5), (Bgr{0, 0, 255}));
    EXPECT_EQ(Top(thin.get(), 10, 1), (Bgr{0, 0, 255}));
    EXPECT_EQ(Top(thin.get(), 2, 2), Top(pic.get(), 2, 2));
    EXPECT_EQ(Top(thin.get(), 17, 7), Top(pic.get(), 17, 7));
}

TEST(RetouchLevel, SoftFrameFadesFromTheColour)
{
    const int W = 20, H = 16, e = 4;
    DibPtr pic{Noise24(W, H, 3)};
    DibPtr out{Apply(pic.get(), {18, 1, e, 0x00FF00})};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int depth = std::min({x, y, W - 1 - x, H - 1 - y});
            if (depth == 0) {
                EXPECT_EQ(Top(out.get(), x, y), (Bgr{0, 255, 0})) << x << "," << y;
            } else if (depth >= e) {
                EXPECT_EQ(Top(out.get(), x, y), Top(pic.get(), x, y)) << x << "," << y;
            }
        }
    // Line 1 in the middle: alpha 3/4.
    const Bgr p = Top(pic.get(), 9, 1), q = Top(out.get(), 9, 1);
    EXPECT_EQ(q[0], static_cast<int>(p[0] * 0.25));
    EXPECT_EQ(q[1], static_cast<int>(p[1] * 0.25 + 255 * 0.75));
}

TEST(RetouchLevel, RaisedBevel)
{
    DibPtr pic{Flat24(10, 8, Grey(100))};
    DibPtr out{Apply(pic.get(), {18, 2, 2, 0})};
    EXPECT_EQ(Top(out.get(), 5, 0), Grey(228)); // top +128
    EXPECT_EQ(Top(out.get(), 5, 7), Grey(0));   // bottom -128
    EXPECT_EQ(Top(out.get(), 0, 4), Grey(164)); // left +64
    EXPECT_EQ(Top(out.get(), 9, 4), Grey(36));  // right -64
    EXPECT_EQ(Top(out.get(), 0, 0), Grey(255)); // both: 228, then +64
    EXPECT_EQ(Top(out.get(), 9, 7), Grey(0));
    EXPECT_EQ(Top(out.get(), 5, 4), Grey(100));
}

TEST(RetouchLevel, MouldingHasOuterAndInnerBands)
{
    DibPtr pic{Flat24(30, 30, Grey(100))};
    DibPtr out{Apply(pic.get(), {18, 3, 10, 0})};
    // Down the middle column from the top: bands 0-1 raised, 2-7 unchanged, 8-9 sunk.
    const int want[12] = {228, 228, 100, 100, 100, 100, 100, 100, 0, 0, 100, 100};
    for (int y = 0; y < 12; ++y) EXPECT_EQ(Top(out.get(), 15, y), Grey(want[y])) << y;
    EXPECT_EQ(Top(out.get(), 15, 29), Grey(0));
    EXPECT_EQ(Top(out.get(), 15, 21), Grey(228));
    EXPECT_EQ(Top(out.get(), 0, 15), Grey(164));
    EXPECT_EQ(Top(out.get(), 8, 15), Grey(36));
}

TEST(RetouchLevel, OtherFrameTypesCopy)
{
    DibPtr pic{Noise24(12, 9, 4)};
    for (const RetouchParam p : {RetouchParam{18, 4, 3, 0}, RetouchParam{18, -1, 3, 0}, RetouchParam{18, 0, 0, 0xFF},
                                 RetouchParam{18, 0, -5, 0xFF}, RetouchParam{18, 1, INT_MIN, 0xFF}}) {
        DibPtr out{Apply(pic.get(), p)};
        EXPECT_EQ(BitsOf(out.get()), BitsOf(pic.get())) << p.P1 << " " << p.P2;
    }
    DibPtr wide{Apply(pic.get(), {18, 0, INT_MAX, 0xFF})}; // bounded by half the picture
    EXPECT_EQ(Top(wide.get(), 6, 3), (Bgr{0, 0, 255}));
    EXPECT_EQ(Top(wide.get(), 6, 4), Top(pic.get(), 6, 4));
}

TEST(RetouchLevel, ValueInfoScalesToTheFullestBin)
{
    Bitmap b(4, 3, 14);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            b.At(x, y)[0] = 30; // blue
            b.At(x, y)[1] = 20;
            b.At(x, y)[2] = x == 0 ? 99 : 10; // red: 9 pixels of 10, 3 of 99
        }
    uint8_t r[256], g[256], bl[256];
    ASSERT_EQ(PictureValueInfo(&b.rec, 4, 3, r, g, bl), 0);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(bl[i], i == 30 ? 255 : 0);
        EXPECT_EQ(g[i], i == 20 ? 255 : 0);
        EXPECT_EQ(r[i], i == 10 ? 191 : (i == 99 ? 63 : 0)) << i; // 9 × 255 / 12, 3 × 255 / 12
    }
}

TEST(RetouchLevel, ValueInfoRefusesBadSizes)
{
    Bitmap b(4, 3, 12);
    uint8_t r[256], g[256], bl[256];
    std::fill(std::begin(r), std::end(r), 7);
    for (auto [w, h] : {std::pair{0, 3}, {4, 0}, {-1, 3}, {5, 3}, {4, 4}}) EXPECT_EQ(PictureValueInfo(&b.rec, w, h, r, g, bl), -1);
    EXPECT_EQ(PictureValueInfo(nullptr, 4, 3, r, g, bl), -1);
    EXPECT_EQ(PictureValueInfo(&b.rec, 4, 3, nullptr, g, bl), -1);
    EXPECT_EQ(r[0], 7);
}
