#include "RetouchTestSupport.h"

#include "FileSizeLimit.h"
#include "HostFile.h"
#include "TiffSubset.h"
#include "clsSpiCtrl.h"
#include "modRetouchPicIO.h"

#include <gtest/gtest.h>

#include <memory>

using namespace retouch_test;

namespace {

class PicIO : public RetouchTest {
protected:
    PicIO()
    {
        record_ = drive.Host("spi-record.txt");
        platform::host::SetEnv("KV_SPI_RECORD", record_);
    }
    ~PicIO() override
    {
        SetSpiCtrl(nullptr);
        platform::host::UnsetEnv("KV_SPI_RECORD");
    }
    // The recording plug-in joins in.
    void WithPlugin()
    {
        spi_ = std::make_unique<clsSpiCtrl>(platform::WinPath(KAVREL_RETOUCH_SPI_DIR));
        ASSERT_EQ(spi_->nSpi(), 1);
        SetSpiCtrl(spi_.get());
    }
    // The files the plug-in was asked about.
    std::string PluginCalls() const { return drive.Get("spi-record.txt"); }

    std::string record_;
    std::unique_ptr<clsSpiCtrl> spi_;
};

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
        drive.Put("spi-record.txt", "");
        RetouchPicInfoRec rec;
        const int32_t r = PicFileAnalysis(drive.Win(c.name), rec);
        if (c.type == 0) {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(rec.PicWidth, 0);
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(rec.PicTypeNo, c.type);
            EXPECT_EQ(rec.PicWidth, c.width);
            EXPECT_EQ(rec.SID, -1);
            EXPECT_EQ(rec.AvgLevel, -1);
        }
        EXPECT_EQ(!PluginCalls().empty(), c.askedPlugin) << PluginCalls();
    }
}

TEST_F(PicIO, AFileNoReaderKnowsSaysSoAndStaysOutOfTheHistory)
{
    PutPicture(drive.Host("x.bmp"), Kind::Png);
    PutPicture(drive.Host("bare"), Kind::Png);
    PutPicture(drive.Host("good.jpg"), Kind::Jpeg);
    drive.Put("a.zip", ZipBytes());

    EXPECT_EQ(ReadPicFile(""), 0u);
    EXPECT_TRUE(boxes.Calls().empty()) << "an empty path is silent";
    for (const char* name : {"x.bmp", "bare", "a.zip"}) EXPECT_EQ(ReadPicFile(drive.Win(name)), 0u) << name;
    ASSERT_EQ(boxes.Calls().size(), 3u);
    EXPECT_EQ(boxes.Calls()[0].text, "x.bmp の読み込みに失敗しました。");
    EXPECT_EQ(boxes.Calls()[0].style, platform::vbCritical);
    EXPECT_EQ(boxes.Calls()[0].title, "Retouch");
    EXPECT_EQ(nHistory, 0);

    const DibHandle d = ReadPicFile(drive.Win("good.jpg"));
    ASSERT_NE(d, 0u);
    EXPECT_EQ(DibBits(d), 24);
    KAVREL(PicIO_DibFree)(d);
    ASSERT_EQ(nHistory, 1);
    EXPECT_EQ(History[0], drive.Win("good.jpg"));
}

TEST_F(PicIO, AFileShorterThanItsProbeNeedsIsNoPicture)
{
    drive.Put("tiny.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + "012345");
    drive.Put("tiny.bmp", "BM01234567");
    RetouchPicInfoRec rec;
    rec.PicWidth = 7;
    EXPECT_EQ(JpgPicInfo(drive.Win("tiny.jpg"), rec), -1);
    EXPECT_EQ(BmpPicInfo(drive.Win("tiny.bmp"), rec), -1);
    EXPECT_EQ(rec.PicTypeNo, 0) << "the record is not touched";
    EXPECT_EQ(rec.PicWidth, 7);
}

TEST(ForeignFile, ArchivesProgramsAndSoundsWhoseBytesAgreeWithTheirName)
{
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
        drive.Put("f", c.data);
        EXPECT_EQ(ForeignFileCheck(drive.Win("f"), c.ext), c.foreign) << c.what;
    }
    EXPECT_TRUE(ForeignFileCheck(drive.Win("missing.zip"), ".zip")) << "a read failure counts as foreign";
    // A signature that reaches beyond the bytes read counts as found.
    std::string shortZip(130, '\0');
    EXPECT_TRUE(ForeignBytesCheck(reinterpret_cast<const uint8_t*>(shortZip.data()), shortZip.size(), ".zip"));
}

TEST_F(PicIO, SavingFollowsTheExtensionAndTheQualitySettings)
{
    const DibHandle dib = MakePicture(32, 24);
    struct Case {
        const char* name;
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
        SetDefaultSettings();
        RetouchSettings.*c.setting = c.value;
        ASSERT_EQ(WritePicFile(dib, drive.Win(c.name)), 0);
        RetouchPicInfoRec rec;
        ASSERT_EQ(PicFileAnalysis(drive.Win(c.name), rec), 0);
        EXPECT_EQ(rec.PicBits, c.bits);
        EXPECT_EQ(History[0], drive.Win(c.name));
    }
    EXPECT_TRUE(boxes.Calls().empty());
    KAVREL(PicIO_DibFree)(dib);
}

TEST_F(PicIO, AnExistingFileIsReplacedOnlyAfterOkAndOnce)
{
    const DibHandle dib = MakePicture(32, 24);
    drive.Put("x.jpg", "old bytes of the file");

    boxes.Answer(platform::vbCancel);
    EXPECT_EQ(WritePicFile(dib, drive.Win("x.jpg")), -1);
    ASSERT_EQ(boxes.Calls().size(), 1u) << "Cancel ends it without another message";
    EXPECT_EQ(boxes.Calls()[0].text, "x.jpg は存在します。上書きしますか？");
    EXPECT_EQ(boxes.Calls()[0].style, platform::vbOKCancel | platform::vbDefaultButton2);
    EXPECT_EQ(boxes.Calls()[0].title, "Retouch");
    EXPECT_EQ(drive.Get("x.jpg"), "old bytes of the file");
    EXPECT_EQ(nHistory, 0);

    // OK replaces the file.
    boxes.Answer(platform::vbOK);
    EXPECT_EQ(WritePicFile(dib, drive.Win("x.jpg")), 0);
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
    kavrel_test::WithFileSizeLimit([&] { EXPECT_EQ(WritePicFile(big, drive.Win("x.bmp")), -1); });
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[1].text, "x.bmp の書きこみに失敗しました。");
    EXPECT_EQ(boxes.Calls()[1].style, platform::vbCritical);
    EXPECT_EQ(drive.Get("x.bmp"), "the old file");
    EXPECT_EQ(nHistory, 0);

    // A folder that does not exist cannot take the file.
    EXPECT_EQ(WritePicFile(big, drive.Win("no-folder\\y.png")), -1);
    EXPECT_EQ(boxes.Calls().back().text, "y.png の書きこみに失敗しました。");
    KAVREL(PicIO_DibFree)(big);
}

TEST(RetouchText, ShortenHeadAmpersandsAndSignedCeiling)
{
    const std::string forty = "C:\\folder\\sub\\another\\pictures\\photo.jpg";
    ASSERT_EQ(forty.size(), 40u);
    EXPECT_EQ(AnsiShortenHead(forty, 30), "..." + forty.substr(13));
    const std::string thirty = forty.substr(10);
    EXPECT_EQ(AnsiShortenHead(thirty, 30), thirty);
    // A cut that would split a double-byte character takes one byte fewer.
    EXPECT_EQ(AnsiShortenHead("C:\\写真\\ああああああああああああ.jpg", 30), "...あああああああああああ.jpg");
    EXPECT_EQ(DoubleAmpersand("a&b"), "a&&b");
    EXPECT_EQ(DoubleAmpersand("&&"), "&&&&");
    EXPECT_EQ(SignedCeilDiv(7, 5), 2);
    EXPECT_EQ(SignedCeilDiv(-7, 5), -2);
    EXPECT_EQ(SignedCeilDiv(-5, 5), -1);
    EXPECT_EQ(SignedCeilDiv(0, 5), 0);
    EXPECT_EQ(SignedCeilDiv(3, 0), 0);
}
