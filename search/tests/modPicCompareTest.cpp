// The picture comparator over thumbnails made byte by byte in the real thumbnail store: the
// average-colour gate, the size gate with its excess area, the sampled passes and the mirrored
// ones, the channels left out, missing and damaged thumbnails, and the reference cache.
#include "modPicCompare.h"

#include "PicSearchTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace pictest;

namespace {

const Rgb kGrey{128, 128, 128};
const Rgb kRed{255, 0, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kHue350{180, 0, 30};
const Rgb kHue10{180, 30, 0};

ThumbSpec Plain(Rgb c, int32_t w = 64, int32_t h = 48)
{
    ThumbSpec t;
    t.w = w;
    t.h = h;
    t.palette = {c};
    return t;
}

// Left half one colour, right half the other; `swap` gives its left-right mirror.
ThumbSpec Halves(bool swap)
{
    ThumbSpec t;
    t.palette = {kRed, kBlue};
    t.pixel = [swap](int32_t x, int32_t) { return static_cast<uint8_t>((x < 32) != swap ? 0 : 1); };
    return t;
}

// A picture with its thumbnail (none: the SID is not in the store).
struct Pic {
    Rgb average;
    std::optional<ThumbSpec> thumb;
    int32_t w = 64;
    int32_t h = 48;
};

Pic Same(Rgb c, int32_t w = 64, int32_t h = 48) { return Pic{c, Plain(c, w, h), w, h}; }

struct Case {
    const char* what;
    Pic ref;
    Pic cand;
    PicTolerances tol;
    int32_t mode;
    int32_t result;
};

class PicCompare : public ::testing::Test {
protected:
    void SetUp() override { ClearRefPicCache(); }
    void TearDown() override { ClearRefPicCache(); }

    int32_t Run(const Case& c)
    {
        ThumbStore store;
        ClearRefPicCache();
        if (c.ref.thumb) store.Put(1, *c.ref.thumb);
        if (c.cand.thumb) store.Put(2, *c.cand.thumb);
        return ComparePicture(Info(1, c.ref.average, c.ref.w, c.ref.h), Info(2, c.cand.average, c.cand.w, c.cand.h),
                              c.tol, c.mode);
    }
};

TEST_F(PicCompare, TableOfPairs)
{
    ThumbSpec oneOff = Plain(kGrey);
    oneOff.palette.push_back(kRed);
    oneOff.pixel = [](int32_t x, int32_t y) { return static_cast<uint8_t>(x == 10 && y == 20 ? 1 : 0); };
    ThumbSpec unsampledOff = oneOff;
    unsampledOff.pixel = [](int32_t x, int32_t y) { return static_cast<uint8_t>(x == 11 && y == 20 ? 1 : 0); };
    const Pic halves{kGrey, Halves(false)};
    const Pic mirrored{kGrey, Halves(true)};
    const Pic noThumb{kGrey, std::nullopt};

    const Case cases[] = {
        {"64x48 against 64x40 passes the size gate at 80", Same(kGrey), Same(kGrey, 64, 40), {80, 80, 80}, 0, 0},
        {"64x48 against 64x40 fails the size gate at 90", Same(kGrey), Same(kGrey, 64, 40), {90, 90, 90}, 0, 1},
        {"a taller candidate too", Same(kGrey, 64, 40), Same(kGrey), {80, 80, 80}, 0, 0},
        {"landscape against portrait at 50", Same(kGrey), Same(kGrey, 48, 64), {50, 50, 50}, 0, 1},
        {"landscape against portrait, value alone at 50", Same(kGrey), Same(kGrey, 48, 64), {-1, -1, 50}, 0, 1},
        {"different sizes at 100 on one channel", Same(kGrey), Same(kGrey, 64, 47), {-1, 100, -1}, 0, 1},
        {"hues 350 and 10 pass 80", Same(kHue350), Same(kHue10), {80, 80, 80}, 0, 0},
        {"hues 350 and 10 fail 90", Same(kHue350), Same(kHue10), {90, 90, 90}, 0, 1},
        {"hues 10 and 350 fail 90 too", Same(kHue10), Same(kHue350), {90, -1, -1}, 0, 1},
        {"identical thumbnails at 100", Same(kGrey), Same(kGrey), {100, 100, 100}, 0, 0},
        {"one sampled pixel differs at 100", Same(kGrey), Pic{kGrey, oneOff}, {100, 100, 100}, 0, 1},
        {"one sampled pixel differs, hue alone (red and grey share hue 0)", Same(kGrey), Pic{kGrey, oneOff},
         {100, -1, -1}, 0, 0},
        {"a pixel between the samples does not count", Same(kGrey), Pic{kGrey, unsampledOff}, {100, 100, 100}, 0, 0},
        {"left-right mirror, mode 0", halves, mirrored, {90, 90, 90}, 0, 1},
        {"left-right mirror, mode 1", halves, mirrored, {90, 90, 90}, 1, 0},
        {"left-right mirror, mode 2", halves, mirrored, {90, 90, 90}, 2, 1},
        {"left-right mirror, mode 3", halves, mirrored, {90, 90, 90}, 3, 0},
        {"grey against pure red: no hue distance", Same(kGrey), Same(kRed), {100, -1, -1}, 0, 0},
        {"grey against pure red: saturation differs", Same(kGrey), Same(kRed), {-1, 50, -1}, 0, 1},
        {"value alone ignores colour", Same(kRed), Same(kBlue), {-1, -1, 100}, 0, 0},
        {"value alone ignores colour, also with a size difference", Same(kRed), Same(kBlue, 64, 40), {-1, -1, 80}, 0, 0},
        {"hue alone sees red against blue", Same(kRed), Same(kBlue), {50, -1, -1}, 0, 1},
        {"all channels off: any two readable thumbnails", Same(kRed), Same(kBlue, 48, 64), {-1, -1, -1}, 0, 0},
        {"missing candidate thumbnail", Same(kGrey), noThumb, {80, 80, 80}, 0, -1},
        {"missing candidate thumbnail, all channels off", Same(kGrey), noThumb, {-1, -1, -1}, 0, -1},
        {"missing candidate thumbnail rejected by its average first", Same(kGrey), Pic{kRed, std::nullopt},
         {-1, 50, -1}, 0, 1},
        {"missing reference thumbnail", noThumb, Same(kGrey), {80, 80, 80}, 0, -1},
        {"missing reference thumbnail, candidate rejected by average", noThumb, Pic{kRed, Plain(kRed)}, {-1, 50, -1},
         0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c), c.result);
    }
}

// After the size gate a quarter of the excess area starts every pass as fully different
// samples: 20 rows × 32 columns are sampled and 128 more counted.
TEST_F(PicCompare, ExcessAreaCountsAsDifferentSamples)
{
    EXPECT_EQ(Run({"", Same(kGrey), Same(kGrey, 64, 40), {80, 80, 80}, 0, 0}), 0);
    EXPECT_EQ(LastPassCount(), 768);
    EXPECT_EQ(Run({"", Same(kGrey, 64, 40), Same(kGrey, 64, 40), {80, 80, 80}, 0, 0}), 0);
    EXPECT_EQ(LastPassCount(), 640);

    // Value alone at 80 (0.2 allowed) with the 640 window samples differing by d: the mean is
    // (128 + 640 d) / 768, within 0.2 for d = 5 / 255 and beyond it for d = 25 / 255.
    const Rgb grey133{133, 133, 133}, grey153{153, 153, 153};
    EXPECT_EQ(Run({"", Same(kGrey), Same(grey133, 64, 40), {-1, -1, 80}, 0, 0}), 0);
    EXPECT_EQ(Run({"", Same(kGrey), Same(grey153, 64, 40), {-1, -1, 80}, 0, 0}), 1);
    EXPECT_EQ(Run({"", Same(kGrey, 64, 40), Same(grey153, 64, 40), {-1, -1, 80}, 0, 0}), 0);
}

// The mirrored passes run only after a rejection, and mode 3 tries all four.
TEST_F(PicCompare, UpDownAndBothWays)
{
    ThumbSpec upDown;
    upDown.palette = {kRed, kBlue};
    upDown.pixel = [](int32_t, int32_t y) { return static_cast<uint8_t>(y < 24 ? 0 : 1); };
    ThumbSpec flipped = upDown;
    flipped.pixel = [](int32_t, int32_t y) { return static_cast<uint8_t>(y < 24 ? 1 : 0); };
    ThumbSpec quarters;
    quarters.palette = {kRed, kBlue};
    quarters.pixel = [](int32_t x, int32_t y) { return static_cast<uint8_t>((x < 32) == (y < 24) ? 0 : 1); };
    ThumbSpec corner;
    corner.palette = {kRed, kBlue};
    corner.pixel = [](int32_t x, int32_t y) { return static_cast<uint8_t>(x < 32 && y < 24 ? 1 : 0); };
    ThumbSpec corner180 = corner;
    corner180.pixel = [](int32_t x, int32_t y) { return static_cast<uint8_t>(x >= 32 && y >= 24 ? 1 : 0); };

    const struct {
        const char* what;
        ThumbSpec ref, cand;
        int32_t mode, result;
    } cases[] = {
        {"up-down mirror, mode 1", upDown, flipped, 1, 1},
        {"up-down mirror, mode 2", upDown, flipped, 2, 0},
        {"turned half way, mode 1", corner, corner180, 1, 1},
        {"turned half way, mode 2", corner, corner180, 2, 1},
        {"turned half way, mode 3", corner, corner180, 3, 0},
        {"symmetric quarters need no mirror", quarters, quarters, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run({c.what, Pic{kGrey, c.ref}, Pic{kGrey, c.cand}, {95, 95, 95}, c.mode, 0}), c.result);
    }
}

TEST_F(PicCompare, AveragesRoundHalvesToEven)
{
    EXPECT_EQ(AverageByte(5000), 128); // 127.5
    EXPECT_EQ(AverageByte(4980), 127); // 126.99
    EXPECT_EQ(AverageByte(0), 0);
    EXPECT_EQ(AverageByte(10000), 255);
    EXPECT_EQ(AverageByte(-40), 0);
    EXPECT_EQ(AverageByte(20000), 255);
    EXPECT_EQ(HueDistance(350, 10), 20);
    EXPECT_EQ(HueDistance(10, 350), 20);
    EXPECT_EQ(HueDistance(0, 180), 180);
    EXPECT_EQ(HueDistance(0, 180.4), 180);
    EXPECT_EQ(HueDistance(0, 179.5), 180); // round(180.5) is 180
    EXPECT_EQ(HueDistance(0, 178.5), 178); // round(181.5) is 182, folded to 178
    EXPECT_EQ(HueDistance(90, 90), 0);
}

// Thumbnail bytes that do not hold what the picture information says are unreadable (-1),
// never read past their end.
TEST_F(PicCompare, DamagedThumbnailsAreUnreadable)
{
    const std::vector<uint8_t> good = ThumbBytes(Plain(kGrey));
    const size_t rows = 64 * 48;
    auto withCount = [&](int n) {
        std::vector<uint8_t> b(good.begin(), good.begin() + static_cast<long>(rows));
        b.push_back(static_cast<uint8_t>(n / 256));
        b.push_back(static_cast<uint8_t>(n % 256));
        for (int i = 0; i < n; ++i) b.insert(b.end(), {128, 128, 128});
        return b;
    };
    std::vector<uint8_t> pixelOut = good;
    pixelOut[20 * 64 + 10] = 1; // a sampled pixel beyond the single colour
    std::vector<uint8_t> unsampledOut = good;
    unsampledOut[20 * 64 + 11] = 1;
    std::vector<uint8_t> over256 = withCount(257);

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t result;
    } cases[] = {
        {"good", good, 0},
        {"rows only", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(rows)), -1},
        {"count without its colours", std::vector<uint8_t>(good.begin(), good.end() - 1), -1},
        {"257 colours", over256, -1},
        {"256 colours", withCount(256), 0},
        {"no colour", withCount(0), -1},
        {"a sampled pixel beyond the palette", pixelOut, -1},
        {"a pixel between the samples beyond the palette", unsampledOut, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool asReference : {false, true}) {
            ThumbStore store;
            ClearRefPicCache();
            store.PutBytes(1, asReference ? c.bytes : good);
            store.PutBytes(2, asReference ? good : c.bytes);
            EXPECT_EQ(ComparePicture(Info(1, kGrey), Info(2, kGrey), {90, 90, 90}, 0), c.result) << asReference;
        }
    }

    // A picture without a size has no thumbnail to compare.
    ThumbStore store;
    store.Put(1, Plain(kGrey));
    store.Put(2, Plain(kGrey));
    ClearRefPicCache();
    EXPECT_EQ(ComparePicture(Info(1, kGrey), Info(2, kGrey, 0, 48), {90, 90, 90}, 0), -1);
    ClearRefPicCache();
    EXPECT_EQ(ComparePicture(Info(1, kGrey, 64, 0), Info(2, kGrey), {90, 90, 90}, 0), -1);
    EXPECT_FALSE(RefPicCacheValid());
    EXPECT_EQ(ComparePicture(Info(1, kGrey), Info(2, kGrey), {90, 90, 90}, 0), 0);
}

// The reference is prepared once and kept under its thumbnail ID; a reference that could not
// be prepared leaves no half-built cache, and the next one is prepared normally.
TEST_F(PicCompare, ReferenceCache)
{
    ThumbStore store;
    store.Put(1, Plain(kGrey));
    store.Put(2, Plain(kGrey));
    store.Put(3, Plain(kRed));
    const PicTolerances tol{90, 90, 90};

    ClearRefPicCache();
    EXPECT_EQ(ComparePicture(Info(9, kGrey), Info(2, kGrey), tol, 0), -1);
    EXPECT_FALSE(RefPicCacheValid());
    EXPECT_EQ(ComparePicture(Info(9, kGrey), Info(1, kGrey), tol, 0), -1);
    EXPECT_EQ(ComparePicture(Info(1, kGrey), Info(2, kGrey), tol, 0), 0);
    EXPECT_TRUE(RefPicCacheValid());

    // The cache answers for SID 1 even after its thumbnail changed under the same ID...
    ThumbStore other;
    other.Put(1, Plain(kRed));
    other.Put(2, Plain(kGrey));
    EXPECT_EQ(ComparePicture(Info(1, kGrey), Info(2, kGrey), tol, 0), 0);
    // ...until it is cleared, as each search does.
    ClearRefPicCache();
    EXPECT_FALSE(RefPicCacheValid());
    EXPECT_EQ(ComparePicture(Info(1, kGrey), Info(2, kGrey), tol, 0), 1);
}

} // namespace
