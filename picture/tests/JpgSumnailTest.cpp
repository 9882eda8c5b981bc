// A JPEG's thumbnail from the DCT-scaled decode against the thumbnail of a full decode: the
// same size, the file's own size in the record, and statistics that differ only by the scale's
// averaging.
#include "modPicLoad.h"

#include "Jpg.h"
#include "Png.h"
#include "PictureTestSupport.h"
#include "Strech.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace picture_test;

namespace {

struct Stats {
    int32_t w = 0, h = 0;
    StrechStats s{};
};

// The thumbnail of a full decode, as the analysis made it before the scaled decode.
Stats FullDecodeStats(const fs::path& jpg)
{
    Stats out;
    Dib full(PicIO_JpgRead(jpg.c_str()));
    if (!full) return out;
    FitSumnailSize(out.w, out.h, full.Header().biWidth, full.Header().biHeight, 64);
    Dib thumb(PicIO_DibCreate(out.w, out.h, 24));
    EXPECT_EQ(DibStrechInfo(thumb.h, full.h, &out.s), 0);
    return out;
}

} // namespace

TEST(JpgSumnail, ScaledDecodeKeepsTheStatisticsOfTheFullDecode)
{
    BindLibrary();
    const fs::path dir = TempDir("jpg-sumnail");
    const std::string fixtures = KAVREL_FIXTURES;
    // Fixture pictures enlarged into photographs large enough for every scale.
    struct Case { const char* file; int times; };
    const Case cases[] = {
        {"/pngsuite/basn2c08.png", 40}, {"/pngsuite/basn2c16.png", 9}, {"/pngsuite/tbrn2c08.png", 24},
        {"/pngsuite/f01n2c08.png", 17}, {"/bmpsuite/g/rgb24.bmp", 12}, {"/bmpsuite/g/pal8.bmp", 10},
        {"/bmpsuite/g/pal4.bmp", 16}, {"/bmpsuite/g/pal4.bmp", 3}, {"/bmpsuite/g/pal8.bmp", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string src = fixtures + c.file;
        Dib pic(std::string(c.file).ends_with(".png") ? PicIO_PngRead(src.c_str()) : PicIO_BmpRead(src.c_str()));
        ASSERT_TRUE(pic);
        Dib pic24(PicIO_Bmp24(pic.h));
        const int32_t W = pic24.Header().biWidth * c.times, H = pic24.Header().biHeight * c.times;
        Dib big(PicIO_DibCreate(W, H, 24));
        ASSERT_EQ(DibStrech(big.h, pic24.h), 0);
        const fs::path jpg = dir / (fs::path(c.file).stem().string() + ".jpg");
        ASSERT_EQ(PicIO_JpgSave(jpg.c_str(), big.h, 90, 0), 0);

        const Stats full = FullDecodeStats(jpg);
        PicInfoRec rec{};
        InitPicInfo(rec);
        rec.PicTypeNo = 2;
        Dib thumb(MakeSumnailDib(Win(jpg), 64, rec));
        ASSERT_TRUE(thumb);
        EXPECT_EQ(rec.PicWidth, W);
        EXPECT_EQ(rec.PicHeight, H);
        EXPECT_EQ(rec.PicBits, 24);
        EXPECT_EQ(thumb.Header().biWidth, full.w);
        EXPECT_EQ(thumb.Header().biHeight, full.h);
        // 0.5 % of the range 0 to 10000.
        EXPECT_NEAR(rec.AvgRed, full.s.AvgRed, 50);
        EXPECT_NEAR(rec.AvgGreen, full.s.AvgGreen, 50);
        EXPECT_NEAR(rec.AvgBlue, full.s.AvgBlue, 50);
        EXPECT_NEAR(rec.AvgLevel, full.s.AvgAll, 50);
        std::printf("%-24s %5d x %-5d avg %+d %+d %+d level %+d, max %+d, min %+d\n", c.file, W, H,
                    rec.AvgRed - full.s.AvgRed, rec.AvgGreen - full.s.AvgGreen, rec.AvgBlue - full.s.AvgBlue,
                    rec.AvgLevel - full.s.AvgAll, rec.MaxLevel - full.s.MaxValue, rec.MinLevel - full.s.MinValue);
    }
}

// An arithmetic-coded JPEG of a flat picture codes far less than a bit per block (`cjpeg
// -arithmetic` of a flat 4000 × 3000 picture: 214 bytes): it reads, whole and for its thumbnail,
// through the shipped library.
TEST(JpgSumnail, AnArithmeticCodedFlatPictureReads)
{
    BindLibrary();
    const fs::path flat = fs::path(KAVREL_SOURCE_DIR) / "imagelib/tests/data/flat-arithmetic-4000x3000.jpg";
    PicInfoRec rec{};
    InitPicInfo(rec);
    rec.PicTypeNo = 2;
    const Dib whole(LoadPicByType(Win(flat), rec, 0xFFFFFF));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole.Header().biWidth, 4000);
    EXPECT_EQ(whole.Header().biHeight, 3000);
    EXPECT_EQ(rec.PicWidth, 4000);
    // The flat colour (libjpeg decodes 90, 140, 199), as blue, green, red.
    const uint8_t* px = reinterpret_cast<const uint8_t*>(whole.h) + 40;
    EXPECT_EQ(px[0], 199);
    EXPECT_EQ(px[1], 140);
    EXPECT_EQ(px[2], 90);
    PicInfoRec thumbRec{};
    InitPicInfo(thumbRec);
    thumbRec.PicTypeNo = 2;
    const Dib thumb(MakeSumnailDib(Win(flat), 64, thumbRec));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb.Header().biWidth, 64);
    EXPECT_EQ(thumb.Header().biHeight, 48);
    EXPECT_EQ(thumbRec.PicWidth, 4000);
    EXPECT_EQ(thumbRec.PicHeight, 3000);
}
