/*
 * Tests the way from a picture file to a PicInfoRec and a bitmap. The first tests call the
 * thumbnail size rule and the GIF and ICO header probes directly, mostly on byte arrays built in
 * memory. The TypeTrial tests write files to a temporary folder and run AnalizePicFile and
 * LoadPicFile, which pick rows of the type table by file name and hand the file to a probe, reader
 * or plug-in. They share the global type table, the registered plug-in controller and the work box
 * picTmp, so the fixture resets the first two after each test and the GIF and ICO test checks the
 * box.
 */
#include "Jpg.h"
#include "LoadTestSupport.h"
#include "PicTypeTestSupport.h"
#include "PictureBox.h"
#include "PictureSeams.h"
#include "PictureTestSupport.h"
#include "SettingsStore.h"
#include "AviFrame.h"
#include "TiffSubset.h"
#include "clsSpiCtrl.h"
#include "modPicIO.h"
#include "modPicLoad.h"
#include "modRegIO3.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

using namespace picture_test;

namespace {

TEST(FitSumnailSize, Cases)
{
    struct Case {
        int32_t width, height, w, h, rc;
    };
    // The longer side is brought to 64, but the shorter side is not shrunk below a third of 64.
    // 100 × 70 gives 64 by 44.8, so 45. 300 × 60 would give a height of 12.8, so the height
    // becomes 21.33 and the width five times that, 106.67: 107 × 21. 2000 × 20 is already below
    // the third and keeps its size. Halves go to the even number: 128 × 45 gives 22.5 and 22, 128
    // × 47 gives 23.5 and 24.
    const Case cases[] = {
        {1, 1, 1, 1, 0},       {64, 64, 64, 64, 0},  {65, 65, 64, 64, 0},   {100, 70, 64, 45, 0},
        {70, 100, 45, 64, 0},  {300, 60, 107, 21, 0}, {2000, 20, 2000, 20, 0}, {128, 45, 64, 22, 0},
        {128, 47, 64, 24, 0},  {200, 67, 64, 21, 0}, {200, 66, 65, 21, 0},   {64, 65, 63, 64, 0},
        {0, 5, 0, 0, -1},      {5, 0, 0, 0, -1},     {-3, 9, 0, 0, -1},
    };
    for (const Case& c : cases) {
        // The start value differs from the expected results, so the last three cases also prove
        // that a refused size sets both outputs to 0 instead of leaving them alone.
        int32_t w = 99, h = 99;
        EXPECT_EQ(FitSumnailSize(w, h, c.width, c.height, 64), c.rc) << c.width << "x" << c.height;
        EXPECT_EQ(w, c.w) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.h) << c.width << "x" << c.height;
    }
}

PicInfoRec Fresh()
{
    // The braces zero the whole record before InitPicInfo writes its own values, and a new record
    // keeps the results of one probe out of the next check.
    PicInfoRec r{};
    InitPicInfo(r);
    return r;
}

TEST(GifProbe, Cases)
{
    const std::vector<uint8_t> minimal = Gif1x1();
    PicInfoRec r = Fresh();
    EXPECT_EQ(CheckGifBytes(minimal.data(), static_cast<int64_t>(minimal.size()), static_cast<int64_t>(minimal.size()), r), 0);
    EXPECT_EQ(r.PicTypeNo, 3);
    EXPECT_EQ(r.PicWidth, 1);
    EXPECT_EQ(r.PicHeight, 1);
    EXPECT_EQ(r.PicBits, 1);

    // Under 15 bytes.
    r = Fresh();
    EXPECT_EQ(CheckGifBytes(minimal.data(), 14, 14, r), -1);
    // The type number is set even when the probe fails, so callers must go by the return value and
    // not by PicTypeNo.
    EXPECT_EQ(r.PicTypeNo, 3);

    // Blocks ending exactly at the end, no trailer.
    const std::vector<uint8_t> noTrailer = Gif1x1(1, false, false);
    r = Fresh();
    EXPECT_EQ(CheckGifBytes(noTrailer.data(), static_cast<int64_t>(noTrailer.size()),
                            static_cast<int64_t>(noTrailer.size()), r), 0);

    // A sub-block running past the end.
    std::vector<uint8_t> truncated = Gif1x1(1, false, false);
    // The sub-block announces two data bytes but only 44 is left of them.
    truncated.resize(truncated.size() - 2); // "44 01 00" loses "01 00"
    r = Fresh();
    EXPECT_EQ(CheckGifBytes(truncated.data(), static_cast<int64_t>(truncated.size()),
                            static_cast<int64_t>(truncated.size()), r), -1);

    // Not a GIF, and an unknown block.
    std::vector<uint8_t> jpeg = minimal;
    jpeg[0] = 0xFF;
    EXPECT_EQ(CheckGifBytes(jpeg.data(), static_cast<int64_t>(jpeg.size()), static_cast<int64_t>(jpeg.size()), r), -1);
    std::vector<uint8_t> junk = Gif1x1(1, false, false);
    // 0x55 is neither an extension (0x21), an image (0x2C) nor the trailer (0x3B), so the walk
    // over the blocks has to stop with a failure.
    junk.push_back(0x55);
    EXPECT_EQ(CheckGifBytes(junk.data(), static_cast<int64_t>(junk.size()), static_cast<int64_t>(junk.size()), r), -1);

    // A colour table that claims the whole rest of the data.
    std::vector<uint8_t> bigTable = Gif1x1();
    // Byte 10 holds the colour table flag in its top bit and the table size in its low three bits.
    // 0x87 means 2^(7+1) = 256 colours, or 768 bytes, far more than this file has. The bits per
    // pixel, 7 + 1 = 8, are stored before the failure is found.
    bigTable[10] = 0x87;
    EXPECT_EQ(CheckGifBytes(bigTable.data(), static_cast<int64_t>(bigTable.size()),
                            static_cast<int64_t>(bigTable.size()), r), -1);
    EXPECT_EQ(r.PicBits, 8);
}

// A GIF of more than 1 MiB: one image whose data runs in 255-byte sub-blocks; with
// trailerFirst a whole 1 × 1 GIF with its trailer comes first.
std::vector<uint8_t> LongGif(size_t subBlocks, bool trailerFirst)
{
    std::vector<uint8_t> b = Gif1x1(1, false, trailerFirst);
    // The four bytes dropped are one sub-block and its terminator: a length byte, 44 01 and 00.
    // What follows then continues the same image.
    if (!trailerFirst) b.resize(b.size() - 4); // keep the code size, drop the image data
    for (size_t i = 0; i < subBlocks; ++i) {
        // Each round adds 256 bytes, a length byte of 255 and its data, so 5000 rounds give
        // 1,280,000 bytes against 1,048,576 in a MiB.
        b.push_back(0xFF);
        b.insert(b.end(), 255, 0x11);
    }
    // A zero length ends the chain of sub-blocks, and 0x3B is the GIF trailer.
    b.push_back(0x00);
    b.push_back(0x3B);
    return b;
}

TEST(GifProbe, LongFilesAreJudgedOnTheirFirstMiB)
{
    BindLibrary();
    const fs::path dir = TempDir("gif-long");
    const std::vector<uint8_t> inside = LongGif(5000, false); // about 1.2 MiB
    // If the limit were raised above this size, the next check would no longer test a file that is
    // cut off by it.
    ASSERT_GT(inside.size(), static_cast<size_t>(kProbeReadLimit));
    WriteBytes(dir / "inside.gif", inside);
    PicInfoRec r = Fresh();
    // The file is well formed, but its sub-blocks run on past the part that is read, which counts
    // as a failure just like a truncated file.
    EXPECT_EQ(CheckGifFile(Win(dir / "inside.gif"), r), -1);
    EXPECT_EQ(r.PicTypeNo, 3);
    WriteBytes(dir / "trailer.gif", LongGif(5000, true));
    r = Fresh();
    // The trailer lies within the first bytes, so the probe is done before it reaches the long
    // remainder.
    EXPECT_EQ(CheckGifFile(Win(dir / "trailer.gif"), r), 0);
    r = Fresh();
    EXPECT_EQ(CheckGifFile(Win(dir / "missing.gif"), r), -1);
    EXPECT_EQ(r.PicTypeNo, 3);
}

TEST(IcoProbe, Cases)
{
    const std::vector<uint8_t> two = Ico({{16, 0xFF0000}, {32, 0x0000FF}});
    PicInfoRec r = Fresh();
    EXPECT_EQ(CheckIcoBytes(two.data(), static_cast<int64_t>(two.size()), static_cast<int64_t>(two.size()), r), 0);
    EXPECT_EQ(r.PicTypeNo, 4);
    // The directory lists 16 × 16 first, yet the 32 × 32 entry supplies the reported size.
    EXPECT_EQ(r.PicWidth, 32);
    EXPECT_EQ(r.PicHeight, 32);
    EXPECT_EQ(r.PicBits, 32);

    // The second image's bits are told apart from the first's.
    std::vector<uint8_t> mixed = two;
    // An ICO file has a 6-byte header and 16-byte entries with the data offset at byte 12, so the
    // second offset starts at byte 34. Two of its four bytes are enough for a file this small.
    // Byte 14 of the image's bitmap header is its bit count.
    const uint32_t secondOffset = mixed[6 + 16 + 12] | (mixed[6 + 16 + 13] << 8);
    mixed[secondOffset + 14] = 8;
    r = Fresh();
    EXPECT_EQ(CheckIcoBytes(mixed.data(), static_cast<int64_t>(mixed.size()), static_cast<int64_t>(mixed.size()), r), 0);
    EXPECT_EQ(r.PicBits, 8);

    // Count 2 and fewer than 38 bytes.
    r = Fresh();
    // The header and two entries need 6 + 2 × 16 = 38 bytes, so 37 is one byte short.
    EXPECT_EQ(CheckIcoBytes(two.data(), 37, 37, r), -1);
    EXPECT_EQ(r.PicTypeNo, 4);

    // An offset near the top of the 32-bit range, in one entry.
    std::vector<uint8_t> far = Ico({{16, 0xFF0000}});
    // The offset becomes 0xFFFFFFF0. Adding an image size to it in 32 bits could wrap round to a
    // small number that looks as if it lay inside the file, so the end must be worked out in a
    // wider type.
    far[6 + 12] = 0xF0;
    far[6 + 13] = far[6 + 14] = far[6 + 15] = 0xFF;
    r = Fresh();
    EXPECT_EQ(CheckIcoBytes(far.data(), static_cast<int64_t>(far.size()), static_cast<int64_t>(far.size()), r), -1);

    // First entry inside, the 32 × 32 entry beyond the data.
    std::vector<uint8_t> outside = two;
    // Only the data of the larger image is out of reach. Its size still comes from the directory,
    // so the probe succeeds, and the bit count falls back to an image that can be read.
    outside[6 + 16 + 12] = 0xF0;
    outside[6 + 16 + 13] = outside[6 + 16 + 14] = outside[6 + 16 + 15] = 0xFF;
    r = Fresh();
    EXPECT_EQ(CheckIcoBytes(outside.data(), static_cast<int64_t>(outside.size()),
                            static_cast<int64_t>(outside.size()), r), 0);
    EXPECT_EQ(r.PicWidth, 32);
    EXPECT_EQ(r.PicHeight, 32);
    EXPECT_EQ(r.PicBits, 32); // the first image's

    // Header faults.
    std::vector<uint8_t> bad = two;
    // Bytes 2 and 3 hold the resource type, where 1 is an icon and 2 a cursor.
    bad[2] = 2;
    EXPECT_EQ(CheckIcoBytes(bad.data(), static_cast<int64_t>(bad.size()), static_cast<int64_t>(bad.size()), r), -1);
    bad = two;
    // An image count of zero.
    bad[4] = bad[5] = 0;
    EXPECT_EQ(CheckIcoBytes(bad.data(), static_cast<int64_t>(bad.size()), static_cast<int64_t>(bad.size()), r), -1);
    // 22 bytes hold the header and one entry, while the count still says two.
    EXPECT_EQ(CheckIcoBytes(two.data(), 22, 22, r), -1);
}

// The type trial over the default table with a folder of test files.
class TypeTrial : public ::testing::Test {
protected:
    void SetUp() override
    {
        BindLibrary();
        DefaultTypes();
        // Naming the folder after the running test keeps the files of different tests apart.
        dir = TempDir(std::string("trial-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        DataBase.PicTypes.Clear();
        // The controller a test registers is a local of its body and is gone by now, so the
        // pointer must not stay for the next test.
        SetSpiCtrl(nullptr);
    }
    std::string SaveBmp(const std::string& name, int w, int h, std::array<uint8_t, 3> rgb)
    {
        Dib d(MakeDib24(w, h, [&](int, int) { return rgb; }));
        const fs::path p = dir / name;
        // A function that returns a value cannot use ASSERT_EQ, so a failed save is reported here
        // and the test goes on with the path.
        EXPECT_EQ(PicIO_BmpSave(p.c_str(), d.h), 0);
        return Win(p);
    }
    // Loading a GIF or ICO draws in the shared picTmp box. Afterwards the box must be without a
    // picture, with its old back colour and with AutoSize off, or the next load would start from
    // leftovers.
    static void ExpectBoxAtRest(int32_t back)
    {
        PictureBox& box = MainWindow().picTmp();
        EXPECT_TRUE(box.Picture().isNull());
        EXPECT_EQ(box.BackColor(), back);
        EXPECT_FALSE(box.AutoSize());
    }
    fs::path dir;
};

TEST_F(TypeTrial, AnalysisOfSolidRedBitmaps)
{
    struct Case {
        int w, h, tw, th, red, level;
    };
    // 200 × 140 goes by block average; 100 × 70 by area average, which truncates some 255s.
    for (const Case& c : {Case{200, 140, 64, 45, 10000, 3333}, Case{100, 70, 64, 45, 9990, 3330}}) {
        const std::string path = SaveBmp("red.bmp", c.w, c.h, {255, 0, 0});
        PicInfoRec r{};
        // Set beforehand to show that the analysis keeps the caller's FID while it fills in the
        // rest.
        r.FID = 12;
        Dib thumb(AnalizePicFile(path, r));
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb.Header().biWidth, c.tw);
        EXPECT_EQ(thumb.Header().biHeight, c.th);
        EXPECT_EQ(r.FID, 12);
        EXPECT_EQ(r.PicTypeNo, 1);
        EXPECT_EQ(r.PicWidth, c.w);
        EXPECT_EQ(r.PicHeight, c.h);
        EXPECT_EQ(r.PicBits, 24);
        // Averages run from 0 to 10000, where 10000 stands for a channel that is 255 throughout.
        // The level is the mean of the three channels: 10000 / 3 gives 3333, and 9990 / 3 gives
        // 3330.
        EXPECT_EQ(r.AvgRed, c.red);
        EXPECT_EQ(r.AvgGreen, 0);
        EXPECT_EQ(r.AvgBlue, 0);
        EXPECT_EQ(r.AvgLevel, c.level);
        // The extremes are taken over single channels and not over the brightness of a pixel: pure
        // red has 255 in one channel and 0 in the other two.
        EXPECT_EQ(r.MaxLevel, 255);
        EXPECT_EQ(r.MinLevel, 0);
        EXPECT_EQ(r.SID, -1);
    }
}

TEST_F(TypeTrial, NoMatchingEnabledTypeLeavesTheInitialisedRecord)
{
    std::ofstream(dir / "a.txt") << "text";
    const std::string bmp = SaveBmp("b.bmp", 2, 2, {1, 2, 3});
    // With row 1 switched off, the valid bitmap finds no type to try either.
    ASSERT_EQ(SetPicTypeEnabled(1, 0), 0);
    for (const std::string& path : {Win(dir / "a.txt"), bmp, Win(dir / "missing.bmp"), std::string()}) {
        PicInfoRec r{};
        r.PicTypeNo = 77;
        r.MaxLevel = 5;
        r.PicWidth = 9;
        EXPECT_EQ(AnalizePicFile(path, r), 0u) << path;
        // PicTypeNo and MaxLevel keep the caller's values, whereas PicWidth, AvgLevel and SID are
        // reset even though nothing was read.
        EXPECT_EQ(r.PicTypeNo, 77);
        EXPECT_EQ(r.MaxLevel, 5);
        EXPECT_EQ(r.PicWidth, 0);
        EXPECT_EQ(r.AvgLevel, -1);
        EXPECT_EQ(r.SID, -1);
        EXPECT_EQ(LoadPicFile(path, r, 0), 0u);
    }
}

TEST_F(TypeTrial, AFailedGifProbeHandsOverToTheNextType)
{
    // A JPEG named .gif with the GIF type only: nothing.
    Dib d(MakeDib24(4, 4, [](int, int) { return std::array<uint8_t, 3>{9, 9, 9}; }));
    ASSERT_EQ(PicIO_JpgSave((dir / "photo.gif").c_str(), d.h, 90, 0), 0);
    PicInfoRec r{};
    EXPECT_EQ(AnalizePicFile(Win(dir / "photo.gif"), r), 0u);
    // Left behind by the failed GIF probe, although no bitmap came back.
    EXPECT_EQ(r.PicTypeNo, 3);

    // A plug-in type also claims .gif: the plug-in reads this "GIF".
    const fs::path spiDir = TempDir("trial-spi");
    fs::copy_file(fs::path(KAVREL_PICSPI_DIR) / "good.spi", spiDir / "good.spi", fs::copy_options::overwrite_existing);
    platform::DeleteSetting(kRegUserStore, "Software");
    clsSpiCtrl spi(Win(spiDir));
    SetSpiCtrl(&spi);
    PicTypeRec plug = TypeRow(0, "Susie Plugin - GOOD.SPI", {"*.gif"});
    // SpiFlg marks a plug-in row and SpiFile names the plug-in. The file on disk is good.spi, so
    // the name has to match without regard to case.
    plug.SpiFlg = 1;
    plug.SpiFile = "GOOD.SPI";
    const int32_t id = AddPicType(plug);
    std::ofstream(dir / "kft.gif") << "KFT 3 2 00FF00";
    r = PicInfoRec{};
    Dib thumb(AnalizePicFile(Win(dir / "kft.gif"), r));
    ASSERT_TRUE(thumb);
    // The built-in GIF row was tried first and failed, and the number it left is replaced by that
    // of the row that read the file.
    EXPECT_EQ(r.PicTypeNo, id);
    EXPECT_EQ(r.PicWidth, 3);
    EXPECT_EQ(r.PicHeight, 2);
    EXPECT_EQ(r.PicBits, 24);
    EXPECT_EQ(r.AvgGreen, 10000);

    // A plug-in row whose plug-in is not listed, an added row without plug-in and a row 7.
    PicTypeRec gone = plug;
    gone.SpiFile = "GONE.SPI";
    gone.SfxList[0] = "*.kg";
    AddPicType(gone);
    PicTypeRec plain = TypeRow(0, "Plain", {"*.kp"});
    AddPicType(plain);
    // PutPicType keeps the ID it is given, whereas AddPicType assigns one.
    PutPicType(TypeRow(7, "Seven", {"*.k7"}));
    for (const char* name : {"x.kg", "x.kp", "x.k7"}) {
        std::ofstream(dir / name) << "KFT 3 2 00FF00";
        r = PicInfoRec{};
        EXPECT_EQ(AnalizePicFile(Win(dir / name), r), 0u) << name;
        EXPECT_EQ(LoadPicFile(Win(dir / name), r, 0), 0u) << name;
    }
}

TEST_F(TypeTrial, TiffTakesTheReadersBits)
{
    Dib d(MakeDib24(5, 3, [](int x, int) { return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 40), 0, 0}; }));
    ASSERT_EQ(SaveTiff256(d.h, Win(dir / "p.tif")), 0);
    PicInfoRec r{};
    Dib pic(LoadPicFile(Win(dir / "p.tif"), r, 0));
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic.Header().biBitCount, 24);
    EXPECT_EQ(r.PicTypeNo, 5);
    EXPECT_EQ(r.PicWidth, 5);
    // The bitmap is 24-bit, but the record tells the depth stored in the file: SaveTiff256 writes
    // 8 bits per pixel.
    EXPECT_EQ(r.PicBits, 8);
}

TEST_F(TypeTrial, GifAndIcoThroughTheWorkBoxOnTheBackColour)
{
    PictureBox& box = MainWindow().picTmp();
    const int32_t back = box.BackColor();
    WriteBytes(dir / "t.gif", Gif1x1(8, true));
    PicInfoRec r{};
    Dib pic(LoadPicFile(Win(dir / "t.gif"), r, 0x00FF00)); // green
    ASSERT_TRUE(pic);
    EXPECT_EQ(Rgb(pic.h), (std::vector<uint8_t>{0, 255, 0})); // the transparent pixel took it
    EXPECT_EQ(r.PicTypeNo, 3);
    // LoadPicFile reports the depth of the bitmap it returns; AnalizePicFile below reports 8 for
    // the same file.
    EXPECT_EQ(r.PicBits, 24); // the loader's bitmap
    ExpectBoxAtRest(back);

    r = PicInfoRec{};
    Dib thumb(AnalizePicFile(Win(dir / "t.gif"), r));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(r.PicBits, 8); // the colour-table bits
    EXPECT_EQ(r.AvgLevel, 10000); // drawn on white
    ExpectBoxAtRest(back);

    // Passes the probe (a trailer at once), but the loader finds no picture.
    std::vector<uint8_t> empty = Gif1x1(1, false, false);
    // Keeps the 13 bytes of header and screen description and the 2 × 3 bytes of colour table.
    // With the trailer that makes 20 bytes, enough to pass the 15-byte minimum.
    empty.resize(13 + 6);
    empty.push_back(0x3B);
    WriteBytes(dir / "empty.gif", empty);
    r = PicInfoRec{};
    EXPECT_EQ(LoadPicFile(Win(dir / "empty.gif"), r, 0), 0u);
    ExpectBoxAtRest(back);

    WriteBytes(dir / "i.ico", Ico({{16, 0xFF0000}, {32, 0x0000FF}}));
    r = PicInfoRec{};
    Dib icon(AnalizePicFile(Win(dir / "i.ico"), r));
    ASSERT_TRUE(icon);
    EXPECT_EQ(r.PicTypeNo, 4);
    EXPECT_EQ(r.PicWidth, 32);
    EXPECT_EQ(r.PicHeight, 32);
    EXPECT_EQ(r.PicBits, 32);
    EXPECT_EQ(r.AvgBlue, 10000);
    EXPECT_EQ(r.AvgRed, 0);
    ExpectBoxAtRest(back);

    // The 32-pixel image claims bytes beyond the file: the first image is shown.
    std::vector<uint8_t> cut = Ico({{16, 0xFF0000}, {32, 0x0000FF}});
    // Byte 8 of an entry starts its data size. The three bytes make at least 0x0FFFFF, or
    // 1,048,575 bytes, so this image cannot be complete.
    cut[6 + 16 + 8] = 0xFF;
    cut[6 + 16 + 9] = 0xFF;
    cut[6 + 16 + 10] = 0x0F;
    WriteBytes(dir / "cut.ico", cut);
    r = PicInfoRec{};
    Dib first(LoadPicFile(Win(dir / "cut.ico"), r, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(r.PicWidth, 16);
    EXPECT_EQ(Rgb(first.h)[0], 255);
    ExpectBoxAtRest(back);
}

} // namespace

namespace {

TEST_F(TypeTrial, AFifoIsNoPictureAndNeverBlocks)
{
    PutPicType(TypeRow(10, "AVI", {"*.avi"}));
    for (const char* name : {"f.gif", "f.ico", "f.bmp", "f.tif", "f.avi", "f.png"}) {
        const fs::path p = dir / name;
        // Opening a FIFO for reading normally waits until a writer appears, and none does here. A
        // reader that opens it without checking would hang the test instead of failing it.
        ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
        PicInfoRec r{};
        EXPECT_EQ(AnalizePicFile(Win(p), r), 0u) << name;
        EXPECT_EQ(LoadPicFile(Win(p), r, 0), 0u) << name;
    }
    PicInfoRec r{};
    // The probes are also called directly, because they open the file themselves and need the same
    // protection without the type trial in front.
    EXPECT_EQ(CheckGifFile(Win(dir / "f.gif"), r), -1);
    EXPECT_EQ(CheckIcoFile(Win(dir / "f.ico"), r), -1);
}

} // namespace

namespace {

TEST_F(TypeTrial, AnAviRowReadsTheFirstFrame)
{
    PutPicType(TypeRow(10, "AVI", {"*.avi"}));
    const fs::path avi = dir / "clip.avi";
    fs::copy_file(fs::path(KAVREL_SOURCE_DIR) / "fuzz/seeds/AviReadFuzz/uncompressed-24.avi", avi);
    int32_t w = 0, h = 0, frames = 0;
    // The expected size is taken from the AVI reader, so the checks below compare the record with
    // what the clip itself says.
    ASSERT_GE(AviFileInfo(Win(avi), w, h, frames), 1);
    PicInfoRec r{};
    Dib pic(LoadPicFile(Win(avi), r, 0));
    ASSERT_TRUE(pic);
    EXPECT_EQ(r.PicTypeNo, 10);
    EXPECT_EQ(r.PicWidth, w);
    EXPECT_EQ(r.PicHeight, h);
    EXPECT_EQ(r.PicBits, 24);
}

} // namespace
