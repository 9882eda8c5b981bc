/*
 * Checks the making of 256-colour palettes and the mapping of 24-bit pixels to palette indexes.
 * Small pictures are built in memory, a palette is made or written by hand, the mapper runs, and
 * indexes, entries and return values are compared with hand-worked numbers or with an exhaustive
 * search. The Get256 tests cover the whole path from a bitmap record to header, palette and
 * indexes. Pixel and index rows are padded and stored bottom row first, so offsets go through the
 * stride helpers or the padded width. Random data comes from fixed seeds, so a failure repeats on
 * the next run.
 */
#include "Palette256.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using namespace kavrel;
using namespace kavrel_test;

namespace {

// Bottom-up 24-bit rows of a w × h picture, every pixel one colour.
std::vector<uint8_t> Fill(int w, int h, Bgr c)
{
    std::vector<uint8_t> px(Stride24(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memcpy(px.data() + y * Stride24(w) + 3 * x, c.data(), 3);
    return px;
}

// Reference search by the sum of absolute channel differences. The largest possible distance is 3
// × 255 = 765, so the start value 768 lets entry 0 win at first. The strict comparison keeps the
// lowest index among equal distances, which the fast search has to match.
int BruteNearest(const uint8_t* pal, int n, int b, int g, int r)
{
    int best = 768, found = 0;
    for (int i = 0; i < n; ++i) {
        const int d = std::abs(b - pal[4 * i]) + std::abs(g - pal[4 * i + 1]) + std::abs(r - pal[4 * i + 2]);
        if (d < best) best = d, found = i;
    }
    return found;
}

} // namespace

// A cell spans 32 blue, 8 green and 16 red levels, and its entry is the cell's start plus half of
// each span. Blue 200 lies in 192..223 and gives 208, green 100 in 96..103 gives 100, red 50 in
// 48..63 gives 56.
TEST(PopularPalette, OneColourIsTheMiddleOfItsCell)
{
    struct Case { Bgr colour, entry; };
    const Case cases[] = {
        {{200, 100, 50}, {208, 100, 56}},
        {{255, 255, 255}, {240, 252, 248}},
        {{0, 0, 0}, {16, 4, 8}},
    };
    for (const Case& c : cases) {
        auto px = Fill(5, 3, c.colour);
        uint8_t pal[1024];
        // The palette starts as 0xAA so that a fourth byte of 0 proves it was written.
        std::memset(pal, 0xAA, sizeof pal);
        ASSERT_EQ(MakePopularPalette(px.data(), pal, 5, 3, 256), 1);
        EXPECT_EQ(Entry(pal, 0), c.entry);
        EXPECT_EQ(pal[3], 0) << "fourth byte written as 0";
        // Five pixels pad to 8 index bytes, so three rows make the 24 returned below. The 0xFF
        // filling exposes padding bytes left unwritten.
        std::vector<uint8_t> idx(8 * 3, 0xFF);
        EXPECT_EQ(MapToPopularPalette(pal, 1, idx.data(), px.data(), 5, 3), 24);
        for (uint8_t i : idx) EXPECT_EQ(i, 0);
    }
}

TEST(PopularPalette, MoreThan256CellsKeepTheMostPopulous)
{
    // 300 occupied cells: cells 0..299 in cell-number terms (red steps, then green), the first
    // 256 with two pixels and the rest with one.
    std::vector<uint8_t> px;
    // Inverts the cell number: blue in the bits from 9 up, green in bits 4 to 8, red in the low
    // four. Cell 299 gives blue 0, green 18 × 8 = 144 and red 11 × 16 = 176, the lowest colour of
    // that cell.
    auto cellColour = [](int cell) {
        return Bgr{static_cast<uint8_t>((cell >> 9) * 32), static_cast<uint8_t>(((cell >> 4) & 31) * 8),
                   static_cast<uint8_t>((cell & 15) * 16)};
    };
    for (int cell = 0; cell < 300; ++cell)
        for (int k = 0; k < (cell < 256 ? 2 : 1); ++k) {
            const Bgr c = cellColour(cell);
            px.insert(px.end(), c.begin(), c.end());
        }
    // 256 × 2 + 44 = 556 pixels in a single row.
    const int w = static_cast<int>(px.size() / 3);
    px.resize(Stride24(w), 0);
    uint8_t pal[1024] = {};
    ASSERT_EQ(MakePopularPalette(px.data(), pal, w, 1, 256), 256);
    // All kept cells have two pixels, so this also fixes the order among equal counts: ascending
    // cell number. Cell 17 starts at (0, 8, 16) and must appear as entry 17 with (16, 12, 24).
    for (int i = 0; i < 256; ++i) {
        const Bgr c = cellColour(i);
        EXPECT_EQ(Entry(pal, i), (Bgr{static_cast<uint8_t>(c[0] + 16), static_cast<uint8_t>(c[1] + 4),
                                      static_cast<uint8_t>(c[2] + 8)}))
            << i;
    }
    // The last argument caps the palette even when far more cells are occupied.
    EXPECT_EQ(MakePopularPalette(px.data(), pal, w, 1, 10), 10);
}

// Each channel is rounded to the nearest multiple of its cell span, blue 32, green 8 and red 16,
// and capped at 255 before distances are measured. An expected index must therefore be worked out
// from the rounded colour, not from the pixel.
TEST(PopularPalette, MappingRoundsThenTakesTheFirstNearestEntry)
{
    // Hand palette: entry 1 and 3 are equal, so 3 is never chosen.
    const uint8_t pal[] = {0, 0, 0, 0, 64, 64, 64, 0, 128, 128, 128, 0, 64, 64, 64, 0, 255, 255, 255, 0};
    struct Case { Bgr pixel; int index; };
    const Case cases[] = {
        {{15, 3, 7}, 0},     // rounds to (0, 0, 0)
        {{16, 4, 8}, 0},     // rounds to (32, 8, 16): distance 56 to entry 0, 136 to entry 1
        {{40, 60, 60}, 1},   // (32, 64, 64)
        {{250, 250, 250}, 4} // (255, 248, 255) capped
    };
    for (const Case& c : cases) {
        auto px = Fill(2, 1, c.pixel);
        uint8_t idx[4];
        ASSERT_EQ(MapToPopularPalette(pal, 5, idx, px.data(), 2, 1), 4);
        EXPECT_EQ(idx[0], c.index) << int(c.pixel[0]) << "," << int(c.pixel[1]) << "," << int(c.pixel[2]);
        // Two pixels pad to four bytes, and the padding repeats the index of the last pixel.
        EXPECT_EQ(idx[3], idx[1]);
    }
}

TEST(PaletteMapping, InPlaceEqualsSeparateAndPadsWithTheLastIndex)
{
    std::mt19937 rng(7);
    const int w = 5, h = 9;
    std::vector<uint8_t> px(Stride24(w) * h);
    // Padding bytes of the pixel rows are random as well, so they must not influence the indexes.
    for (auto& b : px) b = static_cast<uint8_t>(rng());
    uint8_t pal[1024];
    for (auto& b : pal) b = static_cast<uint8_t>(rng());
    for (auto map : {MapToPopularPalette, MapToNearestPalette}) {
        std::vector<uint8_t> separate(Stride8(w) * h);
        ASSERT_EQ(map(pal, 256, separate.data(), px.data(), w, h), 8 * h);
        // Source and target are the same buffer here. Index rows take 8 bytes and pixel rows 16,
        // so a mapper that wrote ahead of its reading would destroy pixels it still needs and
        // differ from the separate result.
        std::vector<uint8_t> shared = px;
        ASSERT_EQ(map(pal, 256, shared.data(), shared.data(), w, h), 8 * h);
        EXPECT_EQ(std::memcmp(shared.data(), separate.data(), separate.size()), 0);
        for (int y = 0; y < h; ++y)
            for (int k = 5; k < 8; ++k) EXPECT_EQ(separate[y * 8 + k], separate[y * 8 + 4]);
    }
}

TEST(PaletteMapping, NearestIsExactEvenWithRepeatedEntries)
{
    // Random palettes, some with duplicates and close clusters: the fast search must agree with
    // a full scan, the first of equal entries included.
    std::mt19937 rng(11);
    for (int round = 0; round < 6; ++round) {
        // Round 0 has a single entry and round 1 has three. The later rounds use a full palette.
        const int n = round == 0 ? 1 : (round == 1 ? 3 : 256);
        uint8_t pal[1024] = {};
        // Odd rounds draw channels from 0, 60, 120 and 180 only. That allows 64 different colours,
        // so the 256 entries of rounds 3 and 5 must contain repeats and many equal distances.
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                pal[4 * i + c] = static_cast<uint8_t>(round % 2 ? (rng() % 4) * 60 : rng() % 256);
        // A width of 97 leaves padding in both kinds of row: 292 bytes for pixels and 100 for
        // indexes.
        const int w = 97, h = 61;
        std::vector<uint8_t> px(Stride24(w) * h);
        for (auto& b : px) b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> idx(Stride8(w) * h);
        ASSERT_EQ(MapToNearestPalette(pal, n, idx.data(), px.data(), w, h), Stride8(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = px.data() + y * Stride24(w) + 3 * x;
                ASSERT_EQ(idx[y * Stride8(w) + x], BruteNearest(pal, n, p[0], p[1], p[2]))
                    << "round " << round << " at " << x << "," << y;
            }
    }
}

TEST(PaletteMapping, RefusesBadArguments)
{
    // The palette holds only two entries, so a count of 257 has to be refused before any entry is
    // read.
    uint8_t px[12] = {}, pal[8] = {}, idx[4] = {};
    for (auto map : {MapToPopularPalette, MapToNearestPalette}) {
        EXPECT_EQ(map(pal, 0, idx, px, 1, 1), -1);
        EXPECT_EQ(map(pal, 257, idx, px, 1, 1), -1);
        EXPECT_EQ(map(pal, 1, idx, px, 0, 1), -1);
        EXPECT_EQ(map(nullptr, 1, idx, px, 1, 1), -1);
    }
    EXPECT_EQ(MakePopularPalette(px, pal, 1, 0, 256), -1);
    EXPECT_EQ(MakePopularPalette(px, pal, 1, 1, 0), -1);
}

TEST(Get256, ReadsTheBitmapBottomUpAndFillsTheHeader)
{
    Bitmap bm(5, 2, 16); // stride longer than the row
    // Top row white, bottom row (200, 100, 50).
    for (int x = 0; x < 5; ++x) {
        std::memcpy(bm.At(x, 0), Bgr{255, 255, 255}.data(), 3);
        std::memcpy(bm.At(x, 1), Bgr{200, 100, 50}.data(), 3);
    }
    for (auto fn : {Get256Thumb, Get256Bitmap}) {
        // 40 bytes of header and 256 entries of 4 bytes. The alignment is needed for the cast to
        // the header type.
        alignas(4) uint8_t buf[1064];
        std::memset(buf, 0xAA, sizeof buf);
        auto* hdr = reinterpret_cast<BitmapInfoHeader*>(buf);
        uint8_t idx[16];
        std::memset(idx, 0xAA, sizeof idx);
        // The return value is the number of colours found, not the height; both happen to be 2
        // here.
        ASSERT_EQ(fn(hdr, &bm.rec, idx, 5, 2), 2);
        ExpectHeader(hdr, 5, 2, 8);
        EXPECT_EQ(hdr->biSizeImage, 16u);
        EXPECT_EQ(hdr->biClrUsed, 0u);
        const uint8_t* pal = buf + 40;
        // Index rows are 8 bytes long and start with the bottom row, so idx[8] is the first pixel
        // of the top row.
        const Bgr bottom = Entry(pal, idx[0]), top = Entry(pal, idx[8]);
        if (fn == Get256Thumb) {
            EXPECT_EQ(bottom, (Bgr{208, 100, 56}));
            EXPECT_EQ(top, (Bgr{240, 252, 248}));
        } else {
            // The median-cut palette keeps up to 256 colours exactly, in order of appearance.
            EXPECT_EQ(bottom, (Bgr{200, 100, 50}));
            EXPECT_EQ(top, (Bgr{255, 255, 255}));
            // The bottom row is read first, so its colour gets entry 0.
            EXPECT_EQ(idx[0], 0);
        }
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(idx[k], idx[0]);
            EXPECT_EQ(idx[8 + k], idx[8]);
        }
        // Two entries occupy bytes 0 to 7. The rest held 0xAA before the call and must have been
        // cleared.
        for (int i = 8; i < 1024; ++i) ASSERT_EQ(pal[i], 0) << "unused entries are zero";
    }
}

TEST(Get256, TakesThePartAtTheTopLeftCorner)
{
    // Of a 3 × 3 bitmap, the 1 × 2 part: the top two rows of the first column.
    Bitmap bm(3, 3, 9);
    std::memcpy(bm.At(0, 0), Bgr{1, 1, 1}.data(), 3);
    std::memcpy(bm.At(0, 1), Bgr{2, 2, 2}.data(), 3);
    std::memcpy(bm.At(0, 2), Bgr{3, 3, 3}.data(), 3);
    alignas(4) uint8_t buf[1064];
    auto* hdr = reinterpret_cast<BitmapInfoHeader*>(buf);
    uint8_t idx[8];
    ASSERT_EQ(Get256Bitmap(hdr, &bm.rec, idx, 1, 2), 2);
    // At counts rows from the top while the output starts at the bottom, so the first index row is
    // bitmap row 1. Row 2 lies outside the part, and its colour must not turn up.
    EXPECT_EQ(Entry(buf + 40, idx[0]), (Bgr{2, 2, 2})) << "bottom row of the part first";
    EXPECT_EQ(Entry(buf + 40, idx[4]), (Bgr{1, 1, 1}));
}

TEST(Get256, RefusesBadArguments)
{
    Bitmap bm(4, 4, 12);
    alignas(4) uint8_t buf[1064];
    auto* hdr = reinterpret_cast<BitmapInfoHeader*>(buf);
    uint8_t idx[64];
    for (auto fn : {Get256Thumb, Get256Bitmap}) {
        EXPECT_EQ(fn(hdr, &bm.rec, idx, 5, 4), -1) << "wider than the bitmap";
        EXPECT_EQ(fn(hdr, &bm.rec, idx, 4, 5), -1) << "taller than the bitmap";
        EXPECT_EQ(fn(hdr, &bm.rec, idx, 0, 4), -1);
        EXPECT_EQ(fn(hdr, nullptr, idx, 4, 4), -1);
        EXPECT_EQ(fn(nullptr, &bm.rec, idx, 4, 4), -1);
        // Altering a copy keeps bm.rec valid for the last call, which shows that the same
        // arguments succeed once nothing is wrong. Four pixels need 12 bytes, so a stride of 11 is
        // one too few.
        KavrelBitmap shortRows = bm.rec;
        shortRows.stride = 11;
        EXPECT_EQ(fn(hdr, &shortRows, idx, 4, 4), -1) << "rows shorter than the width";
        EXPECT_EQ(fn(hdr, &bm.rec, idx, 4, 4), 1);
    }
}

TEST(PaletteMapping, LargePicturesMapAsSmallerOnes)
{
    // A picture of 2^20 pixels goes through the per-colour memory; one row fewer does not.
    // Both must agree.
    const int w = 2048, h = 512;
    std::mt19937 rng(5);
    std::vector<uint8_t> px(Stride24(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + y * Stride24(w) + 3 * x;
            // Gradients with noise: colours repeat across the picture, as in a photograph.
            p[0] = static_cast<uint8_t>(x / 8 + rng() % 7), p[1] = static_cast<uint8_t>(y / 2 + rng() % 7);
            p[2] = static_cast<uint8_t>((x + y) / 10 + rng() % 7);
        }
    uint8_t pal[1024];
    for (auto& b : pal) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> whole(Stride8(w) * h), rows(Stride8(w) * h);
    ASSERT_EQ(MapToNearestPalette(pal, 256, whole.data(), px.data(), w, h), Stride8(w) * h);
    ASSERT_EQ(MapToNearestPalette(pal, 256, rows.data(), px.data(), w, h - 1), Stride8(w) * (h - 1));
    // The last row is mapped alone into its place, so the two smaller calls together fill the same
    // 2048 × 512 indexes as the single large one.
    ASSERT_EQ(MapToNearestPalette(pal, 256, rows.data() + (h - 1) * Stride8(w), px.data() + (h - 1) * Stride24(w), w,
                                  1),
              Stride8(w));
    EXPECT_EQ(whole, rows);
}
