// Thumbnails of pictures too large to read whole: above the budget a PNG or BMP is read
// reduced as it is decoded and keeps its own size and bits in the analysis; below it every
// thumbnail is the one the whole read makes, byte for byte.
#include "../../imagelib/tests/JpegHeads.h"
#include "PicTypeTestSupport.h"
#include "PeakHeap.h"
#include "PictureTestSupport.h"
#include "Jpg.h"
#include "MemoryLimit.h"
#include "Png.h"
#include "Strech.h"
#include "TiffSubset.h"
#include "modPicIO.h"
#include "modPicLoad.h"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <thread>

#include <png.h>

using namespace picture_test;

namespace {

TEST(SumnailReadFactor, WholeUpToTheBudgetReducedIntoTheSmallPictureAbove)
{
    struct Case {
        int64_t width, height;
        int32_t factor;
    };
    const Case cases[] = {
        {6000, 4000, 1},                 // a camera's photograph
        {11648, 8736, 1},                // a 102-megapixel medium-format back's
        {int64_t{1} << 14, int64_t{1} << 13, 1}, // exactly the budget
        {(int64_t{1} << 14) + 1, int64_t{1} << 13, 3},
        {26700, 26700, 7},
        {1000000, 1000000, 245},
        {40000, 3400, 3},
        // Sides the program takes: the whole read of a side above 32767 is refused unread,
        {32767, 4096, 1},
        {32768, 4096, 0},
        {1000000, 100, 0},
        // and the reduced read's factor brings both sides within it (31 for a million),
        {1000000, 200, 31},
        {kMaxPictureSide * int64_t{4096}, 2, 4096},
        // or the picture is refused unread where even the largest factor (4096) cannot,
        {kMaxPictureSide * int64_t{4096} + 1, 2, 0},
        {140000000, 1, 0},
        {int64_t{1} << 28, 1, 0},
        {1, int64_t{1} << 31, 0},
        // and below the budget a side above 32767 is never read (the whole read would keep it).
        {kMaxPictureSide * int64_t{4096}, 1, 0},
        {0, 5, 1},
        {-4, 5, 1},
    };
    auto side = [](int64_t n, int64_t f) { return (n + f - 1) / f; };
    for (const Case& c : cases) {
        const int32_t f = SumnailReadFactor(c.width, c.height);
        EXPECT_EQ(f, c.factor) << c.width << "x" << c.height;
        if (f > 1) {
            // The smallest factor whose picture fits the budget and the sides.
            EXPECT_LE(side(c.width, f) * side(c.height, f), kReducedReadPixels);
            EXPECT_LE(std::max(side(c.width, f), side(c.height, f)), kMaxPictureSide);
            if (f > 2) {
                EXPECT_TRUE(side(c.width, f - 1) * side(c.height, f - 1) > kReducedReadPixels ||
                            std::max(side(c.width, f - 1), side(c.height, f - 1)) > kMaxPictureSide)
                    << c.width << "x" << c.height;
            }
        }
    }
}

// A 1-bit palette PNG written a row at a time: `left` on the left half, `right` on the other.
void WriteTwoColourPng(const fs::path& p, uint32_t width, uint32_t height, png_color left, png_color right)
{
    FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {left, right};
    png_set_PLTE(png, info, palette, 2);
    png_write_info(png, info);
    std::vector<uint8_t> row((width + 7) / 8, 0);
    for (uint32_t x = width / 2; x < width; ++x) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// The same picture as an 8-bit run-length BMP: runs of 255, an end of line after each row.
void WriteTwoColourRle8(const fs::path& p, uint32_t width, uint32_t height, png_color left, png_color right)
{
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < width;) {
        const uint8_t index = x < width / 2 ? 0 : 1;
        const uint32_t end = index == 0 ? width / 2 : width;
        const uint32_t n = std::min<uint32_t>(255, end - x);
        row.insert(row.end(), {static_cast<uint8_t>(n), index});
        x += n;
    }
    row.insert(row.end(), {0, 0});
    const uint32_t stream = static_cast<uint32_t>(row.size()) * height + 2;
    std::vector<uint8_t> b = {'B', 'M'};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint32_t v) {
        for (int i = 0; i < 2; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put32(14 + 40 + 8 + stream);
    put32(0);
    put32(14 + 40 + 8);
    put32(40);
    put32(width);
    put32(height);
    put16(1);
    put16(8);
    put32(1); // run-length, 8 bits
    put32(stream);
    put32(0);
    put32(0);
    put32(2);
    put32(0);
    for (const png_color& c : {left, right}) b.insert(b.end(), {c.blue, c.green, c.red, 0});
    b.reserve(b.size() + stream);
    for (uint32_t y = 0; y < height; ++y) b.insert(b.end(), row.begin(), row.end());
    b.insert(b.end(), {0, 1});
    WriteBytes(p, b);
}

// The memory these tests read with unless a case sets its own: a machine with plenty, whatever
// this one has free while other tests run (the budget of a huge read follows the free memory).
constexpr int64_t kPlentyOfMemory = int64_t{8} << 30;

class HugeSumnail : public ::testing::Test {
protected:
    void SetUp() override
    {
        BindLibrary();
        platform::SetAvailableMemoryForTests(kPlentyOfMemory);
        dir = TempDir(std::string("huge-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { platform::SetAvailableMemoryForTests(std::nullopt); }
    fs::path dir;
};

// Just above the budget: 11,600 × 11,600 pixels, orange on the left, blue on the right.
constexpr uint32_t kSide = 11600;
const png_color kOrange{200, 100, 10}, kBlue{10, 40, 250};

class HugeSumnailOfType : public HugeSumnail, public ::testing::WithParamInterface<int32_t> {};

TEST_P(HugeSumnailOfType, APictureAboveTheBudgetGetsItsThumbnailWithItsOwnSize)
{
    const uint32_t side = kSide;
    ASSERT_GT(int64_t{side} * side, kWholeReadPixels);
    const png_color orange = kOrange, blue = kBlue;
    struct Case {
        const char* name;
        int32_t type, bits;
    };
    const Case c = GetParam() == 6 ? Case{"huge.png", 6, 1} : Case{"huge.bmp", 1, 8};
    if (c.type == 6)
        WriteTwoColourPng(dir / c.name, side, side, orange, blue);
    else
        WriteTwoColourRle8(dir / c.name, side, side, orange, blue);
    {
        PicInfoRec r{};
        InitPicInfo(r);
        r.PicTypeNo = c.type;
        const Dib thumb(MakeSumnailDib(Win(dir / c.name), 64, r));
        ASSERT_TRUE(thumb) << c.name;
        EXPECT_EQ(thumb.Header().biWidth, 64);
        EXPECT_EQ(thumb.Header().biHeight, 64);
        // The file's own size and bits, not the reduced picture's.
        EXPECT_EQ(r.PicWidth, static_cast<int32_t>(side)) << c.name;
        EXPECT_EQ(r.PicHeight, static_cast<int32_t>(side)) << c.name;
        EXPECT_EQ(r.PicBits, c.bits) << c.name;
        // Each half keeps its colour; only the column over the seam mixes them.
        const std::vector<uint8_t> rgb = Rgb(thumb.h);
        for (int y = 0; y < 64; y += 9)
            for (int x = 0; x < 64; ++x) {
                if (x == 32) continue;
                const png_color& want = x < 32 ? orange : blue;
                const uint8_t* px = &rgb[static_cast<size_t>(3 * (64 * y + x))];
                ASSERT_EQ(px[0], want.red) << c.name << " " << x << "," << y;
                ASSERT_EQ(px[1], want.green) << c.name << " " << x << "," << y;
                ASSERT_EQ(px[2], want.blue) << c.name << " " << x << "," << y;
            }
        // The statistics the colour-likeness search reads: the halves' mean within the seam's column.
        EXPECT_NEAR(r.AvgRed, (200 + 10) / 2.0 * 10000 / 255, 10000 / 255.0 / 64 * 200 + 2) << c.name;
        EXPECT_NEAR(r.AvgBlue, (10 + 250) / 2.0 * 10000 / 255, 10000 / 255.0 / 64 * 250 + 2) << c.name;
        EXPECT_EQ(r.MaxLevel, 250);
        EXPECT_EQ(r.MinLevel, 10);
    }
}

// The PNG (a 1-bit palette file) and the BMP (an 8-bit run-length file).
INSTANTIATE_TEST_SUITE_P(PngAndBmp, HugeSumnailOfType, ::testing::Values(6, 1));

// The thumbnail as the whole read makes it: the picture whole, in 24 bits, resampled.
struct WholeThumb {
    std::vector<uint8_t> rgb;
    StrechStats stats{};
    int32_t width = 0, height = 0, bits = 0;
};

WholeThumb ThumbOfWholeRead(const fs::path& p, bool png)
{
    WholeThumb t;
    Dib whole(png ? PicIO_PngRead(p.c_str()) : PicIO_BmpRead(p.c_str()));
    if (!whole) return t;
    t.width = whole.Header().biWidth;
    t.height = whole.Header().biHeight;
    t.bits = whole.Header().biBitCount;
    const bool plain = t.bits == 24 && whole.Header().biCompression == 0 && whole.Header().biClrUsed == 0;
    Dib converted(plain ? 0 : PicIO_Bmp24(whole.h));
    int32_t w = 0, h = 0;
    FitSumnailSize(w, h, t.width, t.height, 64);
    Dib thumb(PicIO_DibCreate(w, h, 24));
    if (DibStrechInfo(thumb.h, plain ? whole.h : converted.h, &t.stats) == 0) t.rgb = Rgb(thumb.h);
    return t;
}

TEST_F(HugeSumnail, OrdinaryPicturesKeepTheThumbnailOfTheirWholeRead)
{
    // A photograph-sized gradient (24 megapixels), and conformance files of every kind.
    const uint32_t w = 6000, h = 4000;
    {
        FILE* f = std::fopen((dir / "photo.png").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> row(3 * w);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                row[3 * x] = static_cast<uint8_t>(x * 255 / w);
                row[3 * x + 1] = static_cast<uint8_t>(y * 255 / h);
                row[3 * x + 2] = static_cast<uint8_t>((x ^ y) & 0xFF);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
    }
    const fs::path png = fs::path(KAVREL_FIXTURES) / "pngsuite";
    const fs::path bmp = fs::path(KAVREL_FIXTURES) / "bmpsuite" / "g";
    struct Case {
        fs::path path;
        bool png;
    };
    const Case cases[] = {
        {dir / "photo.png", true},        {png / "basn2c08.png", true}, {png / "basn3p04.png", true},
        {png / "basi6a16.png", true},     {png / "basn0g02.png", true}, {bmp / "rgb24.bmp", false},
        {bmp / "pal8rle.bmp", false},     {bmp / "pal4.bmp", false},    {bmp / "pal8topdown.bmp", false},
    };
    for (const Case& c : cases) {
        const WholeThumb want = ThumbOfWholeRead(c.path, c.png);
        ASSERT_FALSE(want.rgb.empty()) << c.path;
        PicInfoRec r{};
        InitPicInfo(r);
        r.PicTypeNo = c.png ? 6 : 1;
        const Dib thumb(MakeSumnailDib(Win(c.path), 64, r));
        ASSERT_TRUE(thumb) << c.path;
        EXPECT_EQ(Rgb(thumb.h), want.rgb) << c.path;
        EXPECT_EQ(r.PicWidth, want.width);
        EXPECT_EQ(r.PicHeight, want.height);
        EXPECT_EQ(r.PicBits, want.bits);
        EXPECT_EQ(r.AvgRed, want.stats.AvgRed) << c.path;
        EXPECT_EQ(r.AvgGreen, want.stats.AvgGreen) << c.path;
        EXPECT_EQ(r.AvgBlue, want.stats.AvgBlue) << c.path;
        EXPECT_EQ(r.AvgLevel, want.stats.AvgAll) << c.path;
        EXPECT_EQ(r.MaxLevel, want.stats.MaxValue) << c.path;
        EXPECT_EQ(r.MinLevel, want.stats.MinValue) << c.path;
    }
}

// The analysis as the type trial runs it, over the default file-type table.
class HugeSumnailAnalysis : public HugeSumnail {
protected:
    void SetUp() override
    {
        HugeSumnail::SetUp();
        DefaultTypes();
    }
    void TearDown() override
    {
        DataBase.PicTypes.Clear();
        HugeSumnail::TearDown();
    }
};

TEST_F(HugeSumnailAnalysis, TheThumbnailAfterTheAnalysisTakesTheAnalysisRead)
{
    const fs::path p = dir / "huge.png";
    WriteTwoColourPng(p, kSide, kSide, kOrange, kBlue);
    // The larger thumbnail as its own pass makes it; a pass of its own keeps nothing.
    PicInfoRec alone{};
    InitPicInfo(alone);
    alone.PicTypeNo = 6;
    const Dib want(MakeSumnailDib(Win(p), 96, alone));
    ASSERT_TRUE(want);
    EXPECT_FALSE(KeepsReducedPicture(Win(p)));

    const int64_t reads = ReducedReadsMade();
    PicInfoRec analysed{};
    const Dib small(AnalizePicFile(Win(p), analysed));
    ASSERT_TRUE(small);
    EXPECT_EQ(ReducedReadsMade(), reads + 1);
    EXPECT_TRUE(KeepsReducedPicture(Win(p)));
    PicInfoRec r = analysed;
    const Dib thumb(MakeSumnailDib(Win(p), 96, r));
    ASSERT_TRUE(thumb);
    // No second read, and the same thumbnail, size, bits and statistics as its own pass gave.
    EXPECT_EQ(ReducedReadsMade(), reads + 1);
    EXPECT_FALSE(KeepsReducedPicture(Win(p))); // taken, not copied
    EXPECT_EQ(Rgb(thumb.h), Rgb(want.h));
    EXPECT_EQ(r.PicWidth, alone.PicWidth);
    EXPECT_EQ(r.PicHeight, alone.PicHeight);
    EXPECT_EQ(r.PicBits, alone.PicBits);
    EXPECT_EQ(r.AvgLevel, alone.AvgLevel);
    EXPECT_EQ(r.AvgRed, alone.AvgRed);
    EXPECT_EQ(r.AvgBlue, alone.AvgBlue);
    EXPECT_EQ(r.MaxLevel, alone.MaxLevel);
    EXPECT_EQ(r.MinLevel, alone.MinLevel);
}

TEST_F(HugeSumnailAnalysis, AKeptPictureServesOnlyTheUnchangedFile)
{
    const fs::path p = dir / "huge.png";
    WriteTwoColourPng(p, kSide, kSide, kOrange, kBlue);
    PicInfoRec rec{};
    {
        const Dib small(AnalizePicFile(Win(p), rec));
        ASSERT_TRUE(small);
    }
    ASSERT_TRUE(KeepsReducedPicture(Win(p)));
    // Rewritten in place with the colours swapped (the same size): its thumbnail reads the new file.
    WriteTwoColourPng(p, kSide, kSide, kBlue, kOrange);
    const int64_t reads = ReducedReadsMade();
    PicInfoRec r{};
    InitPicInfo(r);
    r.PicTypeNo = 6;
    const Dib thumb(MakeSumnailDib(Win(p), 64, r));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(ReducedReadsMade(), reads + 1);
    const std::vector<uint8_t> rgb = Rgb(thumb.h);
    EXPECT_EQ(rgb[0], kBlue.red);
    EXPECT_EQ(rgb[2], kBlue.blue);
    EXPECT_FALSE(KeepsReducedPicture(Win(p)));

    // The analysis of another file drops what the last one kept.
    {
        const Dib small(AnalizePicFile(Win(p), rec));
        ASSERT_TRUE(small);
    }
    ASSERT_TRUE(KeepsReducedPicture(Win(p)));
    const fs::path other = dir / "other.png";
    WriteTwoColourPng(other, 300, 200, kOrange, kBlue);
    PicInfoRec o{};
    const Dib otherThumb(AnalizePicFile(Win(other), o));
    ASSERT_TRUE(otherThumb);
    EXPECT_FALSE(KeepsReducedPicture(Win(p)));
    EXPECT_FALSE(KeepsReducedPicture(Win(other))); // read whole: nothing to keep
}

// Whether the read waits for the huge reads' turn that this thread holds: either it finishes
// meanwhile, or it waits for the turn.
bool WaitsForTheTurn(const std::function<void()>& read)
{
    std::atomic<bool> done{false};
    bool waited = false;
    std::thread reader;
    {
        const HugeReadTurn held(true);
        reader = std::thread([&] {
            read();
            done = true;
        });
        while (!done && HugeReadTurn::Waiting() == 0) std::this_thread::yield();
        waited = !done;
    }
    reader.join();
    return waited;
}

TEST_F(HugeSumnail, AJpegWhoseCoefficientStorePassesTheBudgetTakesTheTurn)
{
    // libjpeg fills a store of every coefficient of a progressive file before its first row,
    // at every scale: above the budget even the thumbnail's scaled read waits for the huge
    // reads' turn, and so does a whole read of a picture under the pixel budget whose store is
    // above it. A single-scan file is decoded a strip at a time: only its whole read, above the
    // pixel budget, waits. The files are heads only (their reads fail at once once they start).
    struct Case {
        const char* name;
        uint8_t frame;
        int side;
        uint8_t lumaSampling;
        bool thumbnailWaits, wholeReadWaits;
    };
    const Case cases[] = {
        {"progressive 4:2:0 of 20,000", 0xC2, 20000, 0x22, true, true},
        // 81 megapixels, a store of 486 MB.
        {"progressive 4:4:4 of 9,000", 0xC2, 9000, 0x11, true, true},
        {"baseline 4:2:0 of 20,000", 0xC0, 20000, 0x22, false, true},
        {"progressive 4:2:0 of 6,000", 0xC2, 6000, 0x22, false, false},
    };
    for (const Case& c : cases) {
        const fs::path p = dir / "head.jpg";
        WriteBytes(p, kavrel_test::JpegHead(c.frame, c.side, c.side, {c.lumaSampling, 0x11, 0x11}, 3));
        EXPECT_EQ(WaitsForTheTurn([&] {
                      PicInfoRec r{};
                      InitPicInfo(r);
                      r.PicTypeNo = 2;
                      const Dib none(MakeSumnailDib(Win(p), 64, r));
                  }),
                  c.thumbnailWaits)
            << c.name;
        EXPECT_EQ(WaitsForTheTurn([&] {
                      PicInfoRec r{};
                      InitPicInfo(r);
                      r.PicTypeNo = 2;
                      const Dib none(LoadPicByType(Win(p), r, 0xFFFFFF));
                  }),
                  c.wholeReadWaits)
            << c.name;
    }
}

// A whole read of every type whose header gives its size is weighed once its turn came: refused
// unread where the process cannot hold the picture, read where it can.
TEST_F(HugeSumnail, AWholeReadIsRefusedWhereTheMemoryCannotHoldIt)
{
    const Dib picture(PicIO_DibCreate(64, 48, 24));
    ASSERT_TRUE(picture);
    struct Case {
        const char* name;
        int32_t type;
    };
    const Case cases[] = {{"a.bmp", 1}, {"a.jpg", 2}, {"a.tif", 5}, {"a.png", 6}};
    ASSERT_EQ(PicIO_BmpSave((dir / "a.bmp").c_str(), picture.h), 0);
    ASSERT_EQ(PicIO_JpgSave((dir / "a.jpg").c_str(), picture.h, 90, 0), kJpgSaveOk);
    ASSERT_EQ(SaveTiff24(picture.h, Win(dir / "a.tif")), 0);
    ASSERT_EQ(PicIO_PngSave((dir / "a.png").c_str(), picture.h), 0);
    struct MemoryFigure {
        ~MemoryFigure() { platform::SetAvailableMemoryForTests(kPlentyOfMemory); }
    } restored;
    for (const Case& c : cases) {
        const int64_t need = 64 * 48 * 3;
        EXPECT_EQ(WholeReadBytes((dir / c.name).string(), c.type), need) << c.name;
        for (const int64_t figure : {need - 1, need}) {
            platform::SetAvailableMemoryForTests(figure);
            PicInfoRec r{};
            InitPicInfo(r);
            r.PicTypeNo = c.type;
            EXPECT_EQ(static_cast<bool>(Dib(LoadPicByType(Win(dir / c.name), r, 0xFFFFFF))), figure == need) << c.name;
        }
    }
}

// A JPEG's store of coefficients is weighed before anything waits or decodes: above the stated
// ceiling the file is refused before the huge reads' turn, whatever its size on the disk.
TEST_F(HugeSumnail, AJpegStoreAboveTheCeilingIsRefusedBeforeItWaits)
{
    // 12.9 GB of coefficients from a head of a few hundred bytes.
    const fs::path p = dir / "head.jpg";
    WriteBytes(p, kavrel_test::JpegHead(0xC2, 65500, 65500, {0x22, 0x11, 0x11}, 3));
    ASSERT_GT(PicIO_JpgCoefficientBytes(p.c_str()), kMaxJpegStoreBytes);
    for (const bool whole : {false, true}) {
        bool read = true;
        EXPECT_FALSE(WaitsForTheTurn([&] {
            PicInfoRec r{};
            InitPicInfo(r);
            r.PicTypeNo = 2;
            const Dib none(whole ? LoadPicByType(Win(p), r, 0xFFFFFF) : MakeSumnailDib(Win(p), 64, r));
            read = static_cast<bool>(none);
        })) << whole;
        EXPECT_FALSE(read);
    }
}

// A JPEG of several scans whose store and picture the process cannot hold is refused unread;
// one it can is decoded once for the analysis and the thumbnail that follows at the same scale.
TEST_F(HugeSumnailAnalysis, AJpegOfSeveralScansIsWeighedAndDecodedOnce)
{
    // 3,200 × 2,400: its thumbnails of 64 and 96 both decode at 1/8 (400 × 300), one of 200 at 1/4.
    const fs::path p = dir / "progressive.jpg";
    {
        const Dib photo(PicIO_DibCreate(3200, 2400, 24));
        ASSERT_TRUE(photo);
        uint8_t* bits = reinterpret_cast<uint8_t*>(photo.h) + 40;
        for (int64_t i = 0; i < int64_t{9600} * 2400; ++i) bits[i] = static_cast<uint8_t>((i * 7) ^ (i >> 13));
        ASSERT_EQ(PicIO_JpgSave(p.c_str(), photo.h, 80, 1), kJpgSaveOk);
    }
    const int64_t store = PicIO_JpgCoefficientBytes(p.c_str());
    ASSERT_GT(store, 0);
    const int64_t need = store + 1200 * 300;
    struct MemoryFigure {
        ~MemoryFigure() { platform::SetAvailableMemoryForTests(kPlentyOfMemory); }
    } restored;
    for (const int64_t figure : {need - 1, need}) {
        platform::SetAvailableMemoryForTests(figure);
        const int64_t reads = ReducedReadsMade();
        PicInfoRec r{};
        InitPicInfo(r);
        r.PicTypeNo = 2;
        const Dib thumb(MakeSumnailDib(Win(p), 64, r));
        EXPECT_EQ(static_cast<bool>(thumb), figure == need);
        EXPECT_EQ(ReducedReadsMade(), reads + (figure == need ? 1 : 0));
        // The whole read holds the store and the whole picture.
        PicInfoRec w{};
        InitPicInfo(w);
        w.PicTypeNo = 2;
        EXPECT_FALSE(Dib(LoadPicByType(Win(p), w, 0xFFFFFF)));
    }
    platform::SetAvailableMemoryForTests(kPlentyOfMemory);

    auto thumbnail = [&](int32_t max) {
        PicInfoRec r{};
        InitPicInfo(r);
        r.PicTypeNo = 2;
        const Dib t(MakeSumnailDib(Win(p), max, r));
        EXPECT_EQ(r.PicWidth, 3200);
        return t ? Rgb(t.h) : std::vector<uint8_t>{};
    };
    const std::vector<uint8_t> want96 = thumbnail(96);
    ASSERT_FALSE(want96.empty());
    EXPECT_FALSE(KeepsReducedPicture(Win(p))); // a thumbnail's own pass keeps nothing

    PicInfoRec rec{};
    const int64_t reads = ReducedReadsMade();
    {
        const Dib small(AnalizePicFile(Win(p), rec));
        ASSERT_TRUE(small);
    }
    EXPECT_EQ(rec.PicWidth, 3200);
    EXPECT_EQ(rec.PicHeight, 2400);
    EXPECT_EQ(ReducedReadsMade(), reads + 1);
    ASSERT_TRUE(KeepsReducedPicture(Win(p)));
    // A thumbnail at another scale decodes for itself and leaves the kept picture alone.
    EXPECT_FALSE(thumbnail(200).empty());
    EXPECT_EQ(ReducedReadsMade(), reads + 2);
    ASSERT_TRUE(KeepsReducedPicture(Win(p)));
    // The one at the same scale takes it: the same thumbnail, nothing decoded.
    EXPECT_EQ(thumbnail(96), want96);
    EXPECT_EQ(ReducedReadsMade(), reads + 2);
    EXPECT_FALSE(KeepsReducedPicture(Win(p)));
}

// A 1-bit BMP whose upper `blueRows` rows are index 1 (blue) and the rest index 0 (orange),
// bottom-up or top-down (a negative height); only the first `keptRows` rows the file stores are
// written (a cut file: the rest read as index 0).
void WriteTwoColourBmp1(const fs::path& p, int32_t width, int32_t height, int32_t blueRows, bool topDown,
                        int32_t keptRows = INT32_MAX)
{
    const int64_t stride = (int64_t{width} + 31) / 32 * 4;
    const int64_t stored = std::min(keptRows, height);
    std::vector<uint8_t> b(static_cast<size_t>(62 + stride * stored), 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<uint32_t>(b.size()), 4);
    put(10, 62, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(topDown ? -height : height), 4);
    put(26, 1, 2);
    put(28, 1, 2);
    put(46, 2, 4);
    for (int i = 0; i < 2; ++i) {
        const png_color& c = i == 0 ? kOrange : kBlue;
        b[54 + 4 * i] = c.blue;
        b[55 + 4 * i] = c.green;
        b[56 + 4 * i] = c.red;
    }
    for (int64_t r = 0; r < stored; ++r) {
        const int64_t fromTop = topDown ? r : height - 1 - r;
        if (fromTop < blueRows) std::fill_n(b.begin() + 62 + r * stride, stride, uint8_t{0xFF});
    }
    WriteBytes(p, b);
}

// Above the budget a top-down BMP takes the reduced read like its bottom-up twin: 33,000 ×
// 4,100 pixels, wider than any picture the program holds, so that a whole read (which the
// top-down file got before) gives no thumbnail at all.
TEST_F(HugeSumnail, TopDownPicturesAboveTheBudgetAreReadReducedAsTheirTwins)
{
    const int32_t width = 33000, height = 4100;
    ASSERT_GT(int64_t{width} * height, kWholeReadPixels);
    std::vector<uint8_t> thumbs[2];
    for (const bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        const fs::path p = dir / (topDown ? "down.bmp" : "up.bmp");
        WriteTwoColourBmp1(p, width, height, height / 2, topDown);
        EXPECT_TRUE(IsHugePicture(p.string(), 1));
        PicInfoRec r{};
        InitPicInfo(r);
        r.PicTypeNo = 1;
        const Dib thumb(MakeSumnailDib(Win(p), 64, r));
        ASSERT_TRUE(thumb);
        EXPECT_EQ(r.PicWidth, width);
        EXPECT_EQ(r.PicHeight, height);
        EXPECT_EQ(r.PicBits, 1);
        const int32_t tw = thumb.Header().biWidth, th = thumb.Header().biHeight;
        thumbs[topDown ? 1 : 0] = Rgb(thumb.h);
        const std::vector<uint8_t>& rgb = thumbs[topDown ? 1 : 0];
        // Blue above, orange below, whichever way the file stores its rows.
        const uint8_t* top = &rgb[static_cast<size_t>(3 * (tw / 2))];
        const uint8_t* bottom = &rgb[static_cast<size_t>(3 * (tw * (th - 1) + tw / 2))];
        EXPECT_EQ((std::array<uint8_t, 3>{top[0], top[1], top[2]}), (std::array<uint8_t, 3>{kBlue.red, kBlue.green, kBlue.blue}));
        EXPECT_EQ((std::array<uint8_t, 3>{bottom[0], bottom[1], bottom[2]}),
                  (std::array<uint8_t, 3>{kOrange.red, kOrange.green, kOrange.blue}));
        fs::remove(p);
    }
    EXPECT_EQ(thumbs[0], thumbs[1]);
}

// Whether a whole read takes the huge reads' turn is decided from the header, top-down BMPs
// and OS/2 ones too: headers of a few bytes are enough.
TEST_F(HugeSumnail, TheTurnIsDecidedFromTheHeaderWhicheverWayTheRowsRun)
{
    struct Case {
        const char* what;
        int32_t width, height;
        bool core, huge;
    };
    const Case cases[] = {
        {"11,590 square, bottom-up", 11590, 11590, false, true},
        {"11,590 square, top-down", 11590, -11590, false, true},
        {"at the budget, top-down", 1 << 14, -(1 << 13), false, false},
        {"a photograph, top-down", 6000, -4000, false, false},
        {"OS/2 header of 65,535 square", 65535, 65535, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b(c.core ? 26 : 54, 0);
        b[0] = 'B';
        b[1] = 'M';
        b[14] = c.core ? 12 : 40;
        b[c.core ? 24 : 28] = 24; // bits a pixel
        const uint32_t w = static_cast<uint32_t>(c.width), h = static_cast<uint32_t>(c.height);
        for (int i = 0; i < (c.core ? 2 : 4); ++i) {
            b[static_cast<size_t>(18 + i)] = static_cast<uint8_t>(w >> (8 * i));
            b[static_cast<size_t>((c.core ? 20 : 22) + i)] = static_cast<uint8_t>(h >> (8 * i));
        }
        const fs::path p = dir / "head.bmp";
        WriteBytes(p, b);
        EXPECT_EQ(IsHugePicture(p.string(), 1), c.huge);
    }
    EXPECT_FALSE(IsHugePicture((dir / "missing.bmp").string(), 1));
}

// A header's declared size saturates, and a header the library refuses is refused in the plan:
// the 32-byte BMP whose 40-byte header declares sides near 2^31 (PicIO_BmpInfo refuses it: the
// header needs 54 bytes) plans no read at all, and its 54-byte twin, which the library's size
// query takes, plans the most a need can be, takes the turn and is refused unread.
TEST_F(HugeSumnail, AHeaderNear2To31PlansNoNegativeNeed)
{
    const auto header = [](size_t size, uint32_t headerSize, int32_t width, int32_t height, uint16_t bits) {
        std::vector<uint8_t> b(size, 0);
        const auto put = [&](size_t at, uint32_t v, int n) {
            for (int i = 0; i < n && at + i < size; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        b[0] = 'B';
        b[1] = 'M';
        put(14, headerSize, 4);
        if (headerSize == 12) { // OS/2: 16-bit sides, planes and bits
            put(18, static_cast<uint32_t>(width), 2);
            put(20, static_cast<uint32_t>(height), 2);
            put(22, 1, 2);
            put(24, bits, 2);
            return b;
        }
        put(18, static_cast<uint32_t>(width), 4);
        put(22, static_cast<uint32_t>(height), 4);
        put(26, 1, 2);
        put(28, bits, 2);
        return b;
    };
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const int32_t side = 0x7FFFFFF0;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int64_t need; // WholeReadBytes
    };
    const Case cases[] = {
        {"32 bytes, sides near 2^31", header(32, 40, side, side, 24), -1},
        {"54 bytes, sides near 2^31", header(54, 40, side, side, 24), kMax},
        {"54 bytes, top-down, sides near 2^31", header(54, 40, side, -side, 24), kMax},
        {"no bit count", header(54, 40, 100, 100, 0), -1},
        {"a header size no BMP has", header(54, 8, 100, 100, 24), -1},
        {"a header size beyond any BMP's", header(54, 1025, 100, 100, 24), -1},
        {"a photograph's header", header(54, 40, 6000, 4000, 24), int64_t{6000} * 4000 * 3},
        {"an OS/2 header in 26 bytes", header(26, 12, 100, 50, 8), 100 * 50 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = dir / "head.bmp";
        WriteBytes(p, c.bytes);
        EXPECT_EQ(WholeReadBytes(p.string(), 1), c.need);
        EXPECT_EQ(IsHugePicture(p.string(), 1), c.need == kMax);
        int32_t w = 0, h = 0, bits = 0;
        // The plan refuses what the library's size query refuses (top-down files aside).
        if (c.need < 0) {
            EXPECT_EQ(PicIO_BmpInfo(p.c_str(), &w, &h, &bits), -1);
        }
        PicInfoRec r{};
        InitPicInfo(r);
        r.PicTypeNo = 1;
        if (c.need == kMax || c.need < 0) {
            EXPECT_FALSE(Dib(LoadPicByType(Win(p), r, 0xFFFFFF)));
        }
    }
    // The probe's own size, when the header gives none, saturates too.
    const fs::path p = dir / "head.bmp";
    WriteBytes(p, header(32, 40, side, side, 24));
    PicInfoRec r{};
    InitPicInfo(r);
    r.PicTypeNo = 1;
    r.PicWidth = r.PicHeight = side;
    EXPECT_FALSE(Dib(LoadPicByType(Win(p), r, 0xFFFFFF)));
    struct Bytes {
        int64_t width, height, store, bytes;
    };
    const Bytes table[] = {
        {4, 2, 10, 34},
        {0, 5, 7, 7},
        {side, side, 0, kMax},
        {int64_t{1} << 31, int64_t{1} << 31, kMax, kMax},
        {1, 1, kMax - 2, kMax},
        {1, 1, kMax - 3, kMax},
        {1, 1, -5, 3},
    };
    for (const Bytes& t : table) EXPECT_EQ(PictureReadBytes(t.width, t.height, t.store), t.bytes) << t.width << " " << t.store;
}

// The thumbnail queue's lane and the whole reads' turn weigh a file by one rule: a file is set
// aside for the lane exactly where its whole read is a huge one, at any memory, and only a JPEG
// whose store is a huge read by itself takes the turn in the lane. A 9,000² progressive JPEG
// (a store of 243 MB, a whole read of 486 MB) is no ordinary read for a worker.
TEST_F(HugeSumnail, TheLaneAndTheTurnWeighAFileAlike)
{
    struct Case {
        const char* what;
        int64_t figure;
        uint8_t frame;
        int side;
        uint8_t lumaSampling;
        SumnailReadWeight weight;
    };
    using W = SumnailReadWeight;
    const int64_t plenty = int64_t{8} << 30, cgroup = int64_t{256} << 20;
    const Case cases[] = {
        {"progressive 4:2:0 of 9,000", plenty, 0xC2, 9000, 0x22, W::Huge},
        {"progressive 4:4:4 of 9,000", plenty, 0xC2, 9000, 0x11, W::HugeWithTurn},
        {"progressive 4:2:0 of 6,000", plenty, 0xC2, 6000, 0x22, W::Ordinary},
        {"progressive 4:2:0 of 6,000 in 256 MiB", cgroup, 0xC2, 6000, 0x22, W::Huge},
        {"progressive 4:2:0 of 8,000 in 256 MiB", cgroup, 0xC2, 8000, 0x22, W::HugeWithTurn},
        {"baseline 4:2:0 of 20,000", plenty, 0xC0, 20000, 0x22, W::Huge},
        {"baseline 4:2:0 of 6,000 in 256 MiB", cgroup, 0xC0, 6000, 0x22, W::Ordinary},
        {"baseline 4:2:0 of 8,000 in 256 MiB", cgroup, 0xC0, 8000, 0x22, W::Huge},
        {"a store above the ceiling", plenty, 0xC2, 65500, 0x22, W::Ordinary},
    };
    struct MemoryFigure {
        ~MemoryFigure() { platform::SetAvailableMemoryForTests(kPlentyOfMemory); }
    } restored;
    const fs::path p = dir / "head.jpg";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::SetAvailableMemoryForTests(c.figure);
        WriteBytes(p, kavrel_test::JpegHead(c.frame, c.side, c.side, {c.lumaSampling, 0x11, 0x11}, 3));
        EXPECT_EQ(WeighSumnailRead(p.string(), 2), c.weight);
        EXPECT_EQ(IsHugePicture(p.string(), 2), c.weight != W::Ordinary);
    }
}

// Pictures of which no read gives a picture the program takes, nor a thumbnail it takes, are
// refused before anything is read or made: the RLE8 BMP of 2^28 × 1 pixels (2.1 MB), one of
// 140,000,000 × 1 (1.1 MB), a 1-bit one of 40,000 × 3,000 whose whole read would keep a side
// above 32767, and one whose thumbnail would.
TEST_F(HugeSumnail, PicturesNoReadCanTakeAreRefusedUnread)
{
    struct Case {
        const char* what;
        int64_t width, height;
        bool rle;
    };
    const Case cases[] = {
        {"RLE8, 2^28 x 1", int64_t{1} << 28, 1, true},
        {"RLE8, 140,000,000 x 1", 140000000, 1, true},
        {"1 bit, 40,000 x 3,000", 40000, 3000, false},
        // Its reduced read (at 4096) would be a picture of 32767 x 1, but the thumbnail keeps
        // the short side of 2 and with it the whole width.
        {"RLE8, 134,213,632 x 2", kMaxPictureSide * int64_t{4096}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = dir / "wide.bmp";
        if (c.rle)
            WriteTwoColourRle8(p, static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height), kOrange, kBlue);
        else
            WriteTwoColourBmp1(p, static_cast<int32_t>(c.width), static_cast<int32_t>(c.height), 10, false, 800);
        for (const int32_t max : {64, 96}) {
            PicInfoRec r{};
            InitPicInfo(r);
            r.PicTypeNo = 1;
            DibHandle thumb = 0;
            const int64_t peak = kavrel_peak_heap::PeakHeap([&] { thumb = MakeSumnailDib(Win(p), max, r); });
            EXPECT_EQ(thumb, 0u) << max;
            if (thumb) PicIO_DibFree(thumb);
            // Nothing of the picture's size, nor of its width: the header only.
            if (peak >= 0) {
                EXPECT_LE(peak, int64_t{1} << 20) << "peak heap " << peak;
            }
        }
        fs::remove(p);
    }
}

TEST(HugeReadTurn, WholeReadsOfHugePicturesTakeTurns)
{
    // The second huge read starts its work only after the first gave its turn back, whenever
    // its thread gets to run; reads of other pictures never wait.
    std::atomic<int> step{0};
    std::atomic<int> seen{-1};
    std::thread second;
    {
        const HugeReadTurn first(true);
        second = std::thread([&] {
            const HugeReadTurn mine(true);
            seen = step.load();
        });
        {
            const HugeReadTurn ordinary(false); // does not wait for the turn held above
        }
        step = 1;
    }
    second.join();
    EXPECT_EQ(seen.load(), 1);
}

// The thread that holds the turn has it for the reads inside (the thumbnail read of the
// queue's huge-read lane, which takes it itself); a wait that is given up ends without it.
TEST(HugeReadTurn, TheHolderHasItInsideAndAWaitCanBeGivenUp)
{
    std::atomic<bool> giveUp{false};
    std::atomic<int> outcome{-1}; // 1: the waiter got the turn, 0: it gave up
    {
        const HugeReadTurn outer(true);
        {
            const HugeReadTurn inner(true);
            EXPECT_TRUE(inner.Held());
        }
        EXPECT_TRUE(outer.Held());
        std::thread waiter([&] {
            const HugeReadTurn mine(true, [&] { return giveUp.load(); });
            outcome = mine.Held() ? 1 : 0;
        });
        while (HugeReadTurn::Waiting() == 0 && outcome == -1) std::this_thread::yield();
        // The inner turn's end did not give it back: the waiter waits.
        EXPECT_EQ(outcome.load(), -1);
        giveUp = true;
        HugeReadTurn::WakeWaiters();
        waiter.join();
        EXPECT_EQ(outcome.load(), 0);
        EXPECT_EQ(HugeReadTurn::Waiting(), 0);
    }
    // Once given back, the next one gets it; a picture that needs none is never held.
    const HugeReadTurn next(true, [] { return false; });
    EXPECT_TRUE(next.Held());
    EXPECT_FALSE(HugeReadTurn(false).Held());
}

} // namespace
