/*
 * Runs the editor's picture reading, probing and saving against real files on a test drive, and
 * checks what comes back together with the message boxes shown and the history entries made. The
 * fixture lends the drive, the box recorder and an optional recording plug-in; a case writes its
 * files by host path and then calls the code with the Windows path. Pictures travel as handles
 * that the test frees once the code has given them back. The plug-in pointer, the settings, the
 * history and the figure for available memory are process-wide, so a case that changes one has to
 * put it back or start from a known value.
 */
#include "RetouchTestSupport.h"

#include "FileSizeLimit.h"
#include "HostFile.h"
#include "MemoryLimit.h"
#include "ReadMemory.h"
#include "TiffSubset.h"
#include "clsSpiCtrl.h"
#include "modPicLoad.h"
#include "modRetouchPicIO.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <optional>
#include <atomic>
#include <memory>

using namespace retouch_test;

namespace {

class PicIO : public RetouchTest {
protected:
    PicIO()
    {
        // The plug-in looks up this variable whenever it records a call and opens the path with
        // fopen, so it needs the host path and not the Windows one.
        record_ = drive.Host("spi-record.txt");
        platform::host::SetEnv("KV_SPI_RECORD", record_);
    }
    ~PicIO() override
    {
        // The global pointer is cleared here because the destructor's body runs before spi_ is
        // destroyed; otherwise it would dangle between the two.
        SetSpiCtrl(nullptr);
        platform::host::UnsetEnv("KV_SPI_RECORD");
    }
    // The recording plug-in joins in.
    void WithPlugin()
    {
        // The fixture keeps ownership and SetSpiCtrl gets a bare pointer. The assertion leaves
        // this function early if the folder does not give exactly one plug-in, and the controller
        // is then not installed.
        spi_ = std::make_unique<clsSpiCtrl>(platform::WinPath(KAVREL_RETOUCH_SPI_DIR));
        ASSERT_EQ(spi_->nSpi(), 1);
        SetSpiCtrl(spi_.get());
    }
    // The files the plug-in was asked about.
    std::string PluginCalls() const { return drive.Get("spi-record.txt"); }

    std::string record_;
    std::unique_ptr<clsSpiCtrl> spi_;
};

// Sixty-four bytes: the four of the zip signature and a filler. The length matters, since the
// table of foreign files below shows 15 bytes with the same signature not being taken for an
// archive.
std::string ZipBytes()
{
    std::string zip("PK\x03\x04", 4);
    zip += std::string(60, 'z');
    return zip;
}

} // namespace

TEST_F(PicIO, TheExtensionChoosesTheProbeAndOnlyAGoodReadEntersTheHistory)
{
    WithPlugin();
    // The pictures differ in width (40, 41, 20, 12 and the default 64), so a record filled from
    // the wrong file shows up in the width check.
    PutPicture(drive.Host("photo.JPEG"), Kind::Jpeg, 40, 30);
    PutPicture(drive.Host("photo.jpe"), Kind::Jpeg, 41, 31);
    PutPicture(drive.Host("x.bmp"), Kind::Png);
    PutPicture(drive.Host("jpeg.zip"), Kind::Jpeg, 20, 10);
    PutPicture(drive.Host("bare"), Kind::Png, 12, 9);
    drive.Put("a.zip", ZipBytes());

    struct Case {
        const char* name;
        int32_t type;      // 0: the analysis fails
        int32_t width;
        bool askedPlugin;  // the plug-in saw the file
    };
    const Case cases[] = {
        {"photo.JPEG", 2, 40, false},
        {"photo.jpe", 2, 41, false},
        {"x.bmp", kRetouchSpiType, 64, true}, // PNG bytes: the BMP probe fails, the plug-in reads PNG
        {"jpeg.zip", 2, 20, false},   // no archive: the content probes find the JPEG
        {"a.zip", 0, 0, false},       // an archive: refused before any plug-in
        {"bare", kRetouchSpiType, 12, true}, // PNG has no content probe: only the plug-in reads it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plug-in appends to its record, so it is emptied before a case; what it holds
        // afterwards belongs to this file alone.
        drive.Put("spi-record.txt", "");
        RetouchPicInfoRec rec;
        const int32_t r = PicFileAnalysis(drive.Win(c.name), rec);
        if (c.type == 0) {
            EXPECT_EQ(r, -1);
            // A failed analysis leaves the width of the fresh record at zero.
            EXPECT_EQ(rec.PicWidth, 0);
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(rec.PicTypeNo, c.type);
            EXPECT_EQ(rec.PicWidth, c.width);
            EXPECT_EQ(rec.SID, -1);
            EXPECT_EQ(rec.AvgLevel, -1);
        }
        // The plug-in writes its line before it looks at the file's contents. An empty record
        // therefore means it was not asked at all, not that it was asked and declined.
        EXPECT_EQ(!PluginCalls().empty(), c.askedPlugin) << PluginCalls();
    }
}

// No plug-in is installed here, so PNG bytes named .bmp, or without an extension, have no reader
// left, although the previous test reads the same kinds of file.
TEST_F(PicIO, AFileNoReaderKnowsSaysSoAndStaysOutOfTheHistory)
{
    PutPicture(drive.Host("x.bmp"), Kind::Png);
    PutPicture(drive.Host("bare"), Kind::Png);
    PutPicture(drive.Host("good.jpg"), Kind::Jpeg);
    drive.Put("a.zip", ZipBytes());

    EXPECT_EQ(ReadPicFile(""), 0u);
    EXPECT_TRUE(boxes.Calls().empty()) << "an empty path is silent";
    for (const char* name : {"x.bmp", "bare", "a.zip"}) EXPECT_EQ(ReadPicFile(drive.Win(name)), 0u) << name;
    // One box for each of the three failed reads; the empty path before them added none.
    ASSERT_EQ(boxes.Calls().size(), 3u);
    EXPECT_EQ(boxes.Calls()[0].text, "x.bmp の読み込みに失敗しました。");
    EXPECT_EQ(boxes.Calls()[0].style, platform::vbCritical);
    EXPECT_EQ(boxes.Calls()[0].title, "Retouch");
    EXPECT_EQ(nHistory, 0);

    const DibHandle d = ReadPicFile(drive.Win("good.jpg"));
    ASSERT_NE(d, 0u);
    // The reader hands out the picture ready for editing, which means 24 bits, and the caller has
    // to free it.
    EXPECT_EQ(DibBits(d), 24);
    KAVREL(PicIO_DibFree)(d);
    // The four unsuccessful calls above left the history empty, so the one good read makes the
    // first entry.
    ASSERT_EQ(nHistory, 1);
    EXPECT_EQ(History[0], drive.Win("good.jpg"));
}

// Checks who owns what after the conversion. When the same handle comes back, it is still the
// caller's; when another comes back, the one passed in is gone and must not be used or freed
// again.
TEST(EditedPicture, APlain24BitPictureIsTakenAsItIsEveryOtherIsConverted)
{
    struct Case {
        const char* what;
        int32_t bits;
        bool same; // the very picture comes back
    };
    const Case cases[] = {
        {"plain 24-bit", 24, true},
        {"8-bit palette", 8, false},
        {"1-bit", 1, false},
        {"32-bit", 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nine pixels at 24 bits make 27 bytes, padded to 28, so the rows are not a multiple of
        // four by themselves and the padding takes part in the conversion.
        const DibHandle dib = KAVREL(PicIO_DibCreate)(9, 5, c.bits);
        ASSERT_NE(dib, 0u);
        const DibHandle out = AsEditedPicture(dib);
        ASSERT_NE(out, 0u);
        EXPECT_EQ(out == dib, c.same);
        EXPECT_EQ(DibBits(out), 24);
        EXPECT_EQ(DibWidth(out), 9);
        EXPECT_EQ(DibHeight(out), 5);
        KAVREL(PicIO_DibFree)(out); // the converted ones' originals went with the conversion
    }
    // No picture, or no valid one: nothing, and the invalid one freed.
    EXPECT_EQ(AsEditedPicture(0), 0u);
    const DibHandle wide = KAVREL(PicIO_DibCreate)(4, 4, 24);
    // The handle is the address of the bitmap header, so the width can be falsified in place. The
    // memory behind it is still that of a 4 x 4 picture, so the refusal has to come from the
    // header before any pixel is touched.
    reinterpret_cast<BitmapInfoHeader*>(wide)->biWidth = 40000;
    EXPECT_EQ(AsEditedPicture(wide), 0u);
}

// Pins down the estimate of memory for an open. Two 24-bit pictures are counted, plus the decoded
// one if its depth is known and not 24. If the decoded picture and the coefficient store together
// need more, that sum is the answer instead. For 100 x 50 at 8 bits: 2 x 15,000 + 5,000 = 35,000
// bytes.
TEST(EditedPicture, AnOpenHoldsTheEditedPictureTwiceAndTheDecodedOneBesideIt)
{
    struct Case {
        int32_t width, height, bits;
        int64_t bytes;
        // Zero means no store of coefficients, so the rows for other pictures can leave it out.
        int64_t store = 0;
    };
    // The result for sizes whose product does not fit 64 bits. An estimate that wrapped round
    // could come out small and let an impossible picture through.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // In the first row one component has 3,000 x 3,000 blocks of 128 bytes, and there are three
    // components. The second row's store is one byte smaller than the decoded picture, so the two
    // 24-bit pictures win by that byte.
    const Case cases[] = {
        // A progressive JPEG's store of coefficients is held beside the decoded picture, and
        // freed before the copy: 5.2 GB for 24,000² at 4:4:4, not the pictures' 3.5.
        {24000, 24000, 24, int64_t{72000} * 24000 + int64_t{3} * 9000000 * 128, int64_t{3} * 9000000 * 128},
        {24000, 24000, 24, int64_t{2} * 72000 * 24000, int64_t{72000} * 24000 - 1}, // a smaller store: the pictures
        {2147483647, 2147483647, 24, kMax, int64_t{1} << 40},
        {0, 50, 24, 0, 1000},
        {100, 50, 24, 2 * 300 * 50},
        {101, 50, 24, 2 * 304 * 50},               // rows padded to four bytes
        {100, 50, 8, 2 * 300 * 50 + 100 * 50},     // the 8-bit picture is converted
        {100, 50, 32, 2 * 300 * 50 + 400 * 50},
        {26700, 26700, 24, int64_t{2} * 80100 * 26700}, // 4,278 MB: the huge PNG
        {100, 50, 0, 2 * 300 * 50},                // bits unknown (a plug-in's): the 24-bit pictures
        {0, 50, 24, 0},
        {100, -3, 24, 0},
        {2147483647, 2147483647, 32, kMax},        // saturates, never wraps
    };
    for (const Case& c : cases) {
        RetouchPicInfoRec rec;
        rec.PicWidth = c.width;
        rec.PicHeight = c.height;
        rec.PicBits = c.bits;
        rec.StoreBytes = c.store;
        EXPECT_EQ(PictureOpenBytes(rec), c.bytes) << c.width << " x " << c.height << " x " << c.bits << " + " << c.store;
    }
}

// Sets the available memory to the exact need and to one byte less, so an error of one in the
// estimate or in the comparison fails a case. The 100 x 50 PNG needs 2 x 300 x 50 = 30,000 bytes.
TEST_F(PicIO, APictureTheMemoryCannotHoldIsRefusedBeforeItIsDecoded)
{
    PutPicture(drive.Host("a.png"), Kind::Png, 100, 50); // 30,000 bytes opened
    {
        // The same picture as a progressive JPEG: its decode keeps 168 blocks of coefficients
        // (4:2:0, the luma's rounded up to whole units) beside the picture of 15,000 bytes.
        const DibHandle dib = MakePicture(100, 50);
        // At 4:2:0 a unit covers 16 x 16 pixels, so 100 x 50 takes 7 x 4 = 28 units. Each has four
        // luma and two chroma blocks, which makes 168. With 128 bytes a block, the store is 21,504
        // bytes, and with the picture 36,504, more than the 30,000 of the two pictures.
        ASSERT_EQ(KAVREL(PicIO_JpgSave)(drive.Host("p.jpg").c_str(), dib, 90, 1), 0);
        KAVREL(PicIO_DibFree)(dib);
    }
    // A PNG whose header says 12,000 × 12,000 and whose pixels are one pixel's: a read of it fails
    // silently, so the refusal's message shows that it came before any decoding.
    std::string bare;
    {
        const DibHandle tiny = MakePicture(1, 1);
        ASSERT_EQ(KAVREL(PicIO_PngSave)(drive.Host("tiny.png").c_str(), tiny), 0);
        KAVREL(PicIO_DibFree)(tiny);
        bare = drive.Get("tiny.png");
        ASSERT_GT(bare.size(), 24u);
        // Eight bytes of signature, four of chunk length and four of chunk type come first, which
        // puts the width at 16 and the height at 20. 12,000 is 0x2EE0, so the four bytes become 00
        // 00 2E E0.
        for (int i : {16, 20}) { // IHDR's width and height, big-endian
            bare[static_cast<size_t>(i) + 0] = 0;
            bare[static_cast<size_t>(i) + 1] = 0;
            bare[static_cast<size_t>(i) + 2] = static_cast<char>(12000 >> 8);
            bare[static_cast<size_t>(i) + 3] = static_cast<char>(12000 & 0xFF);
        }
        // The header's CRC-32 over its type and data, bytes 12 to 28, again.
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = 12; i < 29; ++i) {
            crc ^= static_cast<uint8_t>(bare[i]);
            // The subtraction gives all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xFFFFFFFFu;
        // PNG stores the checksum with its high byte first, right behind the 13 bytes of header
        // data. It has to match the changed size, or the header itself would count as damaged.
        for (int k = 0; k < 4; ++k) bare[29 + static_cast<size_t>(k)] = static_cast<char>(crc >> (24 - 8 * k));
        drive.Put("claims.png", bare);
    }
    struct Case {
        const char* name;
        int64_t available; // -1: the figure cannot be read
        bool opens;
        const char* message; // nullptr: none
    };
    // Amounts below one megabyte are shown as 1, so the need and the free memory look equal here
    // although they differ by a byte.
    const std::string refusedSmall = "a.png を開くにはメモリが足りません。\n必要なメモリ 約 1 MB、空きメモリ 約 1 MB";
    const std::string refusedStore = "p.jpg を開くにはメモリが足りません。\n必要なメモリ 約 1 MB、空きメモリ 約 1 MB";
    // Two pictures of 36,000 x 12,000 bytes are 864,000,000 bytes, shown as 824 MB; the free
    // memory of 2 to the 29th is 512 MB.
    const std::string refusedHuge = "claims.png を開くにはメモリが足りません。\n必要なメモリ 約 824 MB、空きメモリ 約 512 MB";
    const Case cases[] = {
        {"a.png", 30000, true, nullptr},                 // exactly enough
        {"a.png", 29999, false, refusedSmall.c_str()},   // a byte short
        {"a.png", -1, true, nullptr},                    // unknown: nothing refused
        {"p.jpg", 15000 + 168 * 128, true, nullptr},     // the store counted
        {"p.jpg", 15000 + 168 * 128 - 1, false, refusedStore.c_str()},
        {"claims.png", int64_t{1} << 29, false, refusedHuge.c_str()},
        {"claims.png", -1, false, nullptr},              // tried, and its decoding fails silently
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.available));
        platform::SetAvailableMemoryForTests(c.available);
        // The boxes add up over the whole loop, so a case compares with the count from before its
        // own read.
        const size_t shown = boxes.Calls().size();
        nHistory = 0;
        const DibHandle d = ReadPicFile(drive.Win(c.name));
        // Taken back before the checks, because a failed ASSERT leaves the test at once and would
        // otherwise leave the false figure to later tests.
        platform::SetAvailableMemoryForTests(std::nullopt);
        EXPECT_EQ(d != 0, c.opens);
        EXPECT_EQ(nHistory, c.opens ? 1 : 0);
        if (c.message) {
            ASSERT_EQ(boxes.Calls().size(), shown + 1);
            EXPECT_EQ(boxes.Calls().back().text, c.message);
            EXPECT_EQ(boxes.Calls().back().style, platform::vbCritical);
            EXPECT_EQ(boxes.Calls().back().title, "Retouch");
        } else {
            EXPECT_EQ(boxes.Calls().size(), shown);
        }
        if (d) KAVREL(PicIO_DibFree)(d);
    }
}

// Both files are ten bytes long and begin with the right signature, so it is their length and not
// their kind that makes the probes fail.
TEST_F(PicIO, AFileShorterThanItsProbeNeedsIsNoPicture)
{
    drive.Put("tiny.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + "012345");
    drive.Put("tiny.bmp", "BM01234567");
    RetouchPicInfoRec rec;
    // A mark that is neither the default nor a size in the file: a probe that cleared or half
    // filled the record before failing would be noticed.
    rec.PicWidth = 7;
    EXPECT_EQ(JpgPicInfo(drive.Win("tiny.jpg"), rec), -1);
    EXPECT_EQ(BmpPicInfo(drive.Win("tiny.bmp"), rec), -1);
    EXPECT_EQ(rec.PicTypeNo, 0) << "the record is not touched";
    EXPECT_EQ(rec.PicWidth, 7);
}

TEST(ForeignFile, ArchivesProgramsAndSoundsWhoseBytesAgreeWithTheirName)
{
    // Builds a buffer of the given size and overwrites parts of it in place. The filler is 1 and
    // not 0, because a zero in the first byte has a meaning of its own: it goes with a zip
    // signature at offset 128.
    const auto bytes = [](std::initializer_list<std::pair<size_t, std::string>> parts, size_t size) {
        std::string b(size, '\x01');
        for (const auto& [at, s] : parts) b.replace(at, s.size(), s);
        return b;
    };
    struct Case {
        const char* what;
        std::string data;
        const char* ext;
        bool foreign;
    };
    const std::string zip("PK\x03\x04", 4);
    std::string zeroLead = bytes({{128, zip}}, 136);
    zeroLead[0] = '\0';
    const Case cases[] = {
        {"zip at 0", bytes({{0, zip}}, 64), ".zip", true},
        {"zip at 128 behind a zero", zeroLead, ".zip", true},
        {"zip bytes, other name", bytes({{0, zip}}, 64), ".dat", false},
        {"no signature", bytes({}, 64), ".zip", false},
        {"15 bytes", bytes({{0, zip}}, 15), ".zip", false},
        {"lzh", bytes({{2, "-lh5-"}}, 64), ".lzh", true},
        {"cab", bytes({{0, "MSCF"}}, 64), ".cab", true},
        {"installshield cab", bytes({{0, "ISc("}}, 64), ".cab", true},
        {"exe", bytes({{0, "MZ"}}, 64), ".exe", true},
        {"dll", bytes({{0, "MZ"}}, 64), ".dll", true},
        {"wav", bytes({{0, "RIFF"}, {8, "WAVE"}}, 64), ".wav", true},
        {"riff but avi", bytes({{0, "RIFF"}, {8, "AVI "}}, 64), ".wav", false},
    };
    TestDrive drive('T');
    for (const Case& c : cases) {
        // The file has no extension of its own. The extension is passed as an argument, so the
        // same name serves all cases.
        drive.Put("f", c.data);
        EXPECT_EQ(ForeignFileCheck(drive.Win("f"), c.ext), c.foreign) << c.what;
    }
    EXPECT_TRUE(ForeignFileCheck(drive.Win("missing.zip"), ".zip")) << "a read failure counts as foreign";
    // A signature that reaches beyond the bytes read counts as found.
    std::string shortZip(130, '\0');
    // With a zero first byte the signature is looked for at 128, where its four bytes would end at
    // 132, beyond the 130 given.
    EXPECT_TRUE(ForeignBytesCheck(reinterpret_cast<const uint8_t*>(shortZip.data()), shortZip.size(), ".zip"));
}

// Saves one picture under several names and analyses the files again, so the depth is taken from
// what was written and not from the settings. A palette setting of 1 gives 8 bits, while a JPEG
// stays at 24.
TEST_F(PicIO, SavingFollowsTheExtensionAndTheQualitySettings)
{
    const DibHandle dib = MakePicture(32, 24);
    struct Case {
        const char* name;
        // A pointer to member lets a row name the one setting it changes.
        int32_t RetouchSettingsRec::*setting;
        int32_t value;
        int32_t bits; // of the file written
    };
    const Case cases[] = {
        {"full.bmp", &RetouchSettingsRec::BmpQualty, 0, 24},
        {"pal.bmp", &RetouchSettingsRec::BmpQualty, 1, 8},
        {"full.png", &RetouchSettingsRec::PngQualty, 0, 24},
        {"pal.png", &RetouchSettingsRec::PngQualty, 1, 8},
        {"full.tif", &RetouchSettingsRec::TiffQualty, 0, 24},
        {"pal.tif", &RetouchSettingsRec::TiffQualty, 1, 8},
        {"q.jpg", &RetouchSettingsRec::JpegQualty, 50, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Goes back to the defaults first, so that a palette setting from an earlier row cannot
        // influence this one.
        SetDefaultSettings();
        RetouchSettings.*c.setting = c.value;
        ASSERT_EQ(WritePicFile(dib, drive.Win(c.name)), 0);
        RetouchPicInfoRec rec;
        ASSERT_EQ(PicFileAnalysis(drive.Win(c.name), rec), 0);
        EXPECT_EQ(rec.PicBits, c.bits);
        // A successful save enters the history as well, and the newest entry is at the front.
        EXPECT_EQ(History[0], drive.Win(c.name));
    }
    // All the names are new on the drive, so nobody was asked about overwriting.
    EXPECT_TRUE(boxes.Calls().empty());
    KAVREL(PicIO_DibFree)(dib);
}

TEST_F(PicIO, AnExistingFileIsReplacedOnlyAfterOkAndOnce)
{
    const DibHandle dib = MakePicture(32, 24);
    drive.Put("x.jpg", "old bytes of the file");

    // The answer is set before the call, since the box is asked for and answered inside
    // WritePicFile.
    boxes.Answer(platform::vbCancel);
    EXPECT_EQ(WritePicFile(dib, drive.Win("x.jpg")), -1);
    ASSERT_EQ(boxes.Calls().size(), 1u) << "Cancel ends it without another message";
    EXPECT_EQ(boxes.Calls()[0].text, "x.jpg は存在します。上書きしますか？");
    // The second button is Cancel, so pressing Enter without reading keeps the old file.
    EXPECT_EQ(boxes.Calls()[0].style, platform::vbOKCancel | platform::vbDefaultButton2);
    EXPECT_EQ(boxes.Calls()[0].title, "Retouch");
    EXPECT_EQ(drive.Get("x.jpg"), "old bytes of the file");
    EXPECT_EQ(nHistory, 0);

    // OK replaces the file.
    boxes.Answer(platform::vbOK);
    EXPECT_EQ(WritePicFile(dib, drive.Win("x.jpg")), 0);
    // One question from the cancelled save and one from this one; the count covers the whole test.
    EXPECT_EQ(boxes.Calls().size(), 2u);
    RetouchPicInfoRec rec;
    EXPECT_EQ(JpgPicInfo(drive.Win("x.jpg"), rec), 0);
    EXPECT_EQ(rec.PicWidth, 32);
    EXPECT_EQ(History[0], drive.Win("x.jpg"));
    KAVREL(PicIO_DibFree)(dib);
}

TEST_F(PicIO, AFailedWriteSaysSoAndKeepsTheOldFileWhole)
{
    const DibHandle big = MakePicture(400, 300);
    drive.Put("x.bmp", "the old file");
    boxes.Answer(platform::vbOK);
    // The pixels alone take 1,200 x 300 = 360,000 bytes, so the write runs into the limit after
    // the overwriting has been agreed to.
    kavrel_test::WithFileSizeLimit([&] { EXPECT_EQ(WritePicFile(big, drive.Win("x.bmp")), -1); });
    ASSERT_EQ(boxes.Calls().size(), 2u);
    // Box 0 was the question about overwriting, box 1 is the failure.
    EXPECT_EQ(boxes.Calls()[1].text, "x.bmp の書きこみに失敗しました。");
    EXPECT_EQ(boxes.Calls()[1].style, platform::vbCritical);
    // The old contents can only survive if the new bytes do not go straight over them.
    EXPECT_EQ(drive.Get("x.bmp"), "the old file");
    EXPECT_EQ(nHistory, 0);

    // A folder that does not exist cannot take the file.
    EXPECT_EQ(WritePicFile(big, drive.Win("no-folder\\y.png")), -1);
    // There is no old file to ask about, so the failure is the only new box, and it names the file
    // without its folder.
    EXPECT_EQ(boxes.Calls().back().text, "y.png の書きこみに失敗しました。");
    KAVREL(PicIO_DibFree)(big);
}

// The length limit counts ANSI bytes, not characters, and a Japanese character takes two of them.
// The three dots are part of the limit, so 30 leaves 27 bytes for the end of the path.
TEST(RetouchText, ShortenHeadAmpersandsAndSignedCeiling)
{
    const std::string forty = "C:\\folder\\sub\\another\\pictures\\photo.jpg";
    ASSERT_EQ(forty.size(), 40u);
    // Of 40 bytes the last 27 stay, which begin at offset 13.
    EXPECT_EQ(AnsiShortenHead(forty, 30), "..." + forty.substr(13));
    // Exactly 30 bytes: text that just fits comes back without dots.
    const std::string thirty = forty.substr(10);
    EXPECT_EQ(AnsiShortenHead(thirty, 30), thirty);
    // A cut that would split a double-byte character takes one byte fewer.
    EXPECT_EQ(AnsiShortenHead("C:\\写真\\ああああああああああああ.jpg", 30), "...あああああああああああ.jpg");
    EXPECT_EQ(DoubleAmpersand("a&b"), "a&&b");
    EXPECT_EQ(DoubleAmpersand("&&"), "&&&&");
    // Rounds away from zero on both sides, so -7 / 5 gives -2 and not -1. Exact quotients stay as
    // they are, and a divisor of zero gives zero.
    EXPECT_EQ(SignedCeilDiv(7, 5), 2);
    EXPECT_EQ(SignedCeilDiv(-7, 5), -2);
    EXPECT_EQ(SignedCeilDiv(-5, 5), -1);
    EXPECT_EQ(SignedCeilDiv(0, 5), 0);
    EXPECT_EQ(SignedCeilDiv(3, 0), 0);
}

// The open reserves its memory beside the process's other reads: beside one that leaves too
// little it waits, until its stop is asked (nothing read, nothing refused) or the memory is
// given back; one that no moment could hold is refused unread.
TEST_F(PicIO, AnOpenWaitsForTheMemoryOfTheOtherReadsUntilItIsStopped)
{
    PutPicture(drive.Host("p.bmp"), Kind::Bmp, 40, 30);
    RetouchPicInfoRec rec;
    ASSERT_EQ(PicFileAnalysis(drive.Win("p.bmp"), rec), 0);
    // A row of 40 pixels is 120 bytes, thirty rows are 3,600, and two pictures are 7,200.
    ASSERT_EQ(PictureOpenBytes(rec), 7200); // the picture edited and the one kept as opened
    // Restores the real figure in its destructor, so that a failed ASSERT cannot leave the false
    // one behind.
    struct MemoryFigure {
        // Chosen between two bounds: 7,200 fits into 10,000 when nothing else is reserved, but not
        // into the 5,000 left beside the other reservation. The read therefore has to wait and may
        // not refuse.
        MemoryFigure() { platform::SetAvailableMemoryForTests(int64_t{10'000}); }
        ~MemoryFigure() { platform::SetAvailableMemoryForTests(std::nullopt); }
    } figure;
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "memory given back");
        // Held in an optional so that one of the two passes can give it back early; in the other
        // it lasts until the end of the pass.
        std::optional<ReadReservation> other(std::in_place, 5'000);
        int32_t flag = 0;
        // Starts as true, so the check after the join proves that the call itself set it to false.
        bool refused = true;
        std::atomic<bool> done{false};
        DibHandle read = 0;
        std::thread reader([&] {
            read = ReadPicByType(drive.Win("p.bmp"), rec, &flag, &refused);
            done = true;
        });
        while (ReadReservation::Waiting() == 0 && !done) std::this_thread::yield();
        // The loop above also ends when the read returns without waiting, which keeps the test
        // from hanging; this tells the two endings apart.
        EXPECT_FALSE(done);
        // The reader looks at the flag from its own thread while it waits, so the plain integer is
        // written through an atomic reference.
        if (stop) std::atomic_ref<int32_t>(flag).store(1);
        else other.reset();
        // The picture and the refusal are plain variables written by the other thread; they may be
        // read only after the join.
        reader.join();
        EXPECT_EQ(read != 0, !stop);
        EXPECT_FALSE(refused);
        if (read) KAVREL(PicIO_DibFree)(read);
    }
    // One byte less than needed with no other reservation left: waiting could not help, so the
    // call returns at once with a refusal.
    platform::SetAvailableMemoryForTests(int64_t{7'199});
    bool refused = false;
    EXPECT_EQ(ReadPicByType(drive.Win("p.bmp"), rec, nullptr, &refused), 0u);
    EXPECT_TRUE(refused);
}

TEST_F(PicIO, AReadWhoseStopIsAskedGivesNoPictureOfAnyKind)
{
    PutPicture(drive.Host("p.bmp"), Kind::Bmp, 40, 30);
    PutPicture(drive.Host("p.jpg"), Kind::Jpeg, 40, 30);
    PutPicture(drive.Host("p.png"), Kind::Png, 40, 30);
    const DibHandle picture = MakePicture(40, 30);
    ASSERT_EQ(SaveTiff24(picture, drive.Win("p.tif")), 0);
    KAVREL(PicIO_DibFree)(picture);
    for (const char* name : {"p.bmp", "p.jpg", "p.png", "p.tif"}) {
        SCOPED_TRACE(name);
        RetouchPicInfoRec rec;
        ASSERT_EQ(PicFileAnalysis(drive.Win(name), rec), 0);
        // The first read, with the flag at zero, shows that the file can be read, so the empty
        // result further down must come from the stop.
        int32_t flag = 0;
        const DibHandle read = ReadPicByType(drive.Win(name), rec, &flag);
        ASSERT_NE(read, 0u);
        EXPECT_EQ(DibWidth(read), 40);
        KAVREL(PicIO_DibFree)(read);
        // The stop is already set when the second read begins; this covers the four formats, not a
        // stop that arrives halfway.
        flag = 1;
        EXPECT_EQ(ReadPicByType(drive.Win(name), rec, &flag), 0u);
    }
}
