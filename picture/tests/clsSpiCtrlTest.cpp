/*
 * Exercises the Susie plug-in controller end to end: test plug-ins are copied into temporary
 * folders, small text pictures are written beside them, and the controller's list, picture info
 * and decoded pixels are compared with known values. The fixture points the store's Path value at
 * one folder, and the second folder is handed to the controller's constructor, so plug-ins have to
 * be in place before the controller is built. One test carries the list on into the shared picture
 * type table. The last test needs no plug-in and feeds header and pixel blocks straight to
 * SpiBlocksToDib.
 */
#include "CatalogueLink.h"
#include "PicTypeTestSupport.h"
#include "PictureBox.h"
#include "PictureTestSupport.h"
#include "SettingsStore.h"
#include "clsSpiCtrl.h"
#include "modPicIO.h"
#include "modRegIO3.h"
#include "modSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace picture_test;

namespace {

constexpr const char* kSusieKey = "Software\\Velhorne\\Susie\\Plug-in";

// Overwriting lets a copy left in the folder by an earlier run be replaced instead of making
// copy_file throw. The name is given separately from the variant so that tests can choose its
// case, extension and sort position.
void CopyPlugin(const std::string& variant, const fs::path& folder, const std::string& name)
{
    fs::copy_file(fs::path(KAVREL_PICSPI_DIR) / (variant + ".spi"), folder / name, fs::copy_options::overwrite_existing);
}

// The text holds one colour for the whole picture: "KFT 3 2 FF0000" decodes to six red pixels. The
// stream is a temporary, so the file is flushed and closed before a plug-in opens it.
void WriteKft(const fs::path& p, int w, int h, const char* hex)
{
    std::ofstream(p) << "KFT " << w << " " << h << " " << hex << "\n";
}

// Gives each test its own pair of folders, named after the running test, so plug-ins copied by one
// test can't show up in another's list.
class SpiCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BindLibrary();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        spiDir = TempDir("spi-" + name);
        progDir = TempDir("prog-" + name);
        SetStorePath(spiDir.string());
    }
    // Removes the whole "Software" branch, which contains kSusieKey, so no Path value reaches the
    // next test.
    void TearDown() override { platform::DeleteSetting(kRegUserStore, "Software"); }
    // ASSERT_TRUE returns from the function it stands in, so this helper has to be void, and a
    // failed save ends the helper but not its caller.
    static void SetStorePath(const std::string& value)
    {
        ASSERT_TRUE(platform::SaveSetting(kRegUserStore, kSusieKey, "Path", value));
    }
    // The comparison is case-sensitive, so callers pass the upper-case form the list uses. The
    // result points into the controller's list and must not be used after the controller is gone.
    static const SpiRec* Listed(const clsSpiCtrl& spi, const std::string& file)
    {
        for (const SpiRec& r : spi.Spis())
            if (r.SpiFile == file) return &r;
        return nullptr;
    }
    fs::path spiDir, progDir;
};

TEST_F(SpiCtrlTest, OnlyImportPluginsWithACompletePairAreListed)
{
    CopyPlugin("good", spiDir, "Foo.SPI");
    CopyPlugin("am", spiDir, "am.spi");
    CopyPlugin("loweri", spiDir, "loweri.spi");
    CopyPlugin("shortver", spiDir, "shortver.spi");
    CopyPlugin("half", spiDir, "half.spi");
    CopyPlugin("nopair", spiDir, "nopair.spi");
    CopyPlugin("good", spiDir, "notaplugin.dll");
    std::ofstream(spiDir / "junk.spi") << "not a shared object";

    const clsSpiCtrl spi(Win(progDir));
    EXPECT_EQ(spi.SpiPath(), Win(spiDir));
    std::vector<std::string> files, infos;
    ASSERT_EQ(spi.PluginList(files, infos), 2);
    ASSERT_EQ(files.size(), 3u);
    // The vector has one element more than the returned count, so just the first two are compared.
    // Sorting them keeps the check independent of the order in which the folder was read.
    std::vector<std::string> listed(files.begin(), files.begin() + 2);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"FOO.SPI", "HALF.SPI"}));

    const SpiRec* foo = Listed(spi, "FOO.SPI");
    ASSERT_NE(foo, nullptr);
    EXPECT_EQ(foo->SpiVer, "00IN");
    EXPECT_EQ(foo->SpiDesc, "Kavrel test plug-in");
    EXPECT_EQ(foo->HostFile, (spiDir / "Foo.SPI").string()); // called by its real name
    const SpiRec* half = Listed(spi, "HALF.SPI");
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->nSfx, 1); // "*.bb" came without its format name
    EXPECT_EQ(half->SfxList, (std::vector<std::string>{"*.aa", ""}));
    EXPECT_EQ(half->TypeNames, (std::vector<std::string>{"AA picture", ""}));

    std::vector<std::string> sfxs{"keep"};
    EXPECT_EQ(spi.PluginSuffix("foo.spi", sfxs), 1);
    EXPECT_EQ(sfxs, (std::vector<std::string>{"*.kft", ""}));
    // Refilled because the successful call replaced the contents. A plug-in that isn't listed
    // gives 0 and must leave the caller's vector as it was.
    sfxs = {"keep"};
    EXPECT_EQ(spi.PluginSuffix("AM.SPI", sfxs), 0);
    EXPECT_EQ(sfxs, (std::vector<std::string>{"keep"}));

    // The picture through the plug-in, named by a case variant of its listed name.
    WriteKft(spiDir / "x.kft", 3, 2, "FF0000");
    // No picture has a size or depth of -5, so the value shows whether a call wrote its outputs.
    // It is set again below to prove that failing calls leave the width alone.
    int32_t w = -5, h = -5, d = -5;
    EXPECT_EQ(spi.PicInfo(Win(spiDir / "x.kft"), w, h, d, "Foo.spi"), 0);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(d, 24);
    Dib pic(spi.PicDrawDib(Win(spiDir / "x.kft"), "FOO.SPI"));
    ASSERT_TRUE(pic);
    EXPECT_TRUE(IsValidDib(pic.h));
    EXPECT_EQ(Rgb(pic.h), (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0}));
    w = h = d = -5;
    EXPECT_EQ(spi.PicInfo(Win(spiDir / "x.kft"), w, h, d, ""), -1);
    EXPECT_EQ(spi.PicInfo(Win(spiDir / "missing.kft"), w, h, d, "FOO.SPI"), -1);
    EXPECT_EQ(w, -5);
    EXPECT_EQ(spi.PicDrawDib(Win(spiDir / "x.kft"), "AM.SPI"), 0u);

    PictureBox box;
    EXPECT_EQ(spi.PicDraw(box, Win(spiDir / "x.kft"), "FOO.SPI"), 0);
    EXPECT_EQ(box.Width(), 3);
    // Column 2, row 1 is the last pixel of the 3 by 2 picture, so the drawing must have covered
    // the full area.
    EXPECT_EQ(box.Image().pixel(2, 1), qRgb(255, 0, 0));
    EXPECT_EQ(spi.PicDraw(box, Win(spiDir / "missing.kft"), "FOO.SPI"), -1);
}

TEST_F(SpiCtrlTest, ANameInBothFoldersIsListedOnceAndTheDataHomeFileIsCalled)
{
    // Two different variants share one name, so the result tells which was called: the inverting
    // one turns 10 20 30 into EF DF CF, while the description still comes from the other.
    CopyPlugin("good", spiDir, "dup.spi");
    CopyPlugin("invert", progDir, "dup.spi");
    CopyPlugin("multi", progDir, "multi.spi");
    const clsSpiCtrl spi(Win(progDir));
    std::vector<std::string> files, infos;
    ASSERT_EQ(spi.PluginList(files, infos), 2);
    EXPECT_EQ(files[0], "DUP.SPI");
    EXPECT_EQ(infos[0], "Kavrel test plug-in"); // the plug-in folder's pass
    EXPECT_EQ(files[1], "MULTI.SPI");
    WriteKft(spiDir / "y.kft", 1, 1, "102030");
    Dib pic(spi.PicDrawDib(Win(spiDir / "y.kft"), "DUP.SPI"));
    ASSERT_TRUE(pic);
    EXPECT_EQ(Rgb(pic.h), (std::vector<uint8_t>{0xEF, 0xDF, 0xCF})); // the inverting copy ran
}

TEST_F(SpiCtrlTest, WithoutAStoreValueOnlyTheDataHomeAndTheWorkingFolderStays)
{
    // SetUp has already stored the path, so it is taken away here; good.spi in that folder must
    // then stay unlisted.
    platform::DeleteSetting(kRegUserStore, "Software");
    CopyPlugin("good", spiDir, "good.spi");
    CopyPlugin("multi", progDir, "multi.spi");
    const fs::path before = fs::current_path();
    const clsSpiCtrl spi(Win(progDir));
    EXPECT_EQ(spi.SpiPath(), "");
    ASSERT_EQ(spi.nSpi(), 1);
    EXPECT_EQ(spi.Spis()[0].SpiFile, "MULTI.SPI");
    EXPECT_EQ(fs::current_path(), before);

    // A folder that is not there lists nothing from it.
    SetStorePath((spiDir / "gone").string());
    const clsSpiCtrl none(Win(progDir / "gone"));
    EXPECT_EQ(none.nSpi(), 0);
}

TEST_F(SpiCtrlTest, PicInfoDllNamTakesTheFirstPluginThatReadsTheFile)
{
    // The prefixes set the expected order. The first plug-in fails and must not stop the search,
    // and the third can read this format too, so B_GOOD.SPI has to win by position. The upper-case
    // extension of z.KFT must still match "*.kft".
    CopyPlugin("failinfo", spiDir, "a_fail.spi");
    CopyPlugin("good", spiDir, "b_good.spi");
    CopyPlugin("invert", spiDir, "c_invert.spi");
    const clsSpiCtrl spi(Win(progDir));
    ASSERT_EQ(spi.nSpi(), 3);
    WriteKft(spiDir / "z.KFT", 4, 5, "00FF00");
    int32_t w = 0, h = 0, d = 0;
    EXPECT_EQ(spi.PicInfoDllNam(Win(spiDir / "z.KFT"), w, h, d), "B_GOOD.SPI");
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(spi.PicInfoDllNam(Win(spiDir / "z.png"), w, h, d), "");
}

TEST_F(SpiCtrlTest, MakeSusiePicTypesSplitsPatternTexts)
{
    CopyPlugin("multi", spiDir, "multi.spi");
    CopyPlugin("good", spiDir, "good.spi");
    const clsSpiCtrl spi(Win(progDir));
    DefaultTypes();
    // Stored in lower case while the list says GOOD.SPI, so the later lookup succeeds only if case
    // is ignored.
    PicTypeRec known = TypeRow(0, "Known", {"*.kft"});
    known.SpiFlg = 1;
    known.SpiFile = "good.spi";
    ASSERT_EQ(AddPicType(known), 100);

    // With the flag off the call must add no row, which is why the same list is passed again after
    // switching it on.
    Settings.SusieFlg = false;
    MakeSusiePicTypes(SusiePluginList(spi));
    EXPECT_EQ(FindPluginPicType("MULTI.SPI"), -1);

    Settings.SusieFlg = true;
    MakeSusiePicTypes(SusiePluginList(spi));
    const int32_t id = FindPluginPicType("MULTI.SPI");
    ASSERT_EQ(id, 101);
    PicTypeRec row;
    ASSERT_EQ(GetPicType(row, id), 0);
    EXPECT_EQ(row.TypeName, "Susie Plugin - MULTI.SPI");
    EXPECT_EQ(row.SpiFlg, 1);
    EXPECT_EQ(row.SpiFile, "MULTI.SPI");
    EXPECT_EQ(row.StdProg, 1);
    EXPECT_EQ(row.EnableFlg, 1);
    ASSERT_EQ(row.nSfx, 4);
    EXPECT_EQ(std::vector<std::string>(row.SfxList.Items.begin(), row.SfxList.Items.begin() + 4),
              (std::vector<std::string>{"*.a", "*.d", "*.b", "*.c"}));
    EXPECT_EQ(FindPluginPicType("GOOD.SPI"), 100); // known: no second row
    MakeSusiePicTypes(SusiePluginList(spi));
    std::vector<int32_t> ids;
    EXPECT_EQ(ListPicType(ids), 8);
    // The type table is global and outlives the fixture, so the rows added here are cleared for
    // later tests.
    DataBase.PicTypes.Clear();
}

TEST_F(SpiCtrlTest, PluginOutputIsCheckedAgainstItsBlocks)
{
    CopyPlugin("shortblock", spiDir, "shortblock.spi");
    CopyPlugin("bigimage", spiDir, "bigimage.spi");
    CopyPlugin("shortinfo", spiDir, "shortinfo.spi");
    const clsSpiCtrl spi(Win(progDir));
    ASSERT_EQ(spi.nSpi(), 3);
    WriteKft(spiDir / "p.kfs", 10, 10, "FFFFFF");
    WriteKft(spiDir / "p.kfb", 10, 10, "0000FF");
    WriteKft(spiDir / "p.kfi", 10, 10, "0000FF");
    EXPECT_EQ(spi.PicDrawDib(Win(spiDir / "p.kfs"), "SHORTBLOCK.SPI"), 0u);
    EXPECT_EQ(spi.PicDrawDib(Win(spiDir / "p.kfi"), "SHORTINFO.SPI"), 0u);
    Dib big(spi.PicDrawDib(Win(spiDir / "p.kfb"), "BIGIMAGE.SPI"));
    ASSERT_TRUE(big);
    // Ten 24-bit pixels take 30 bytes, padded to 32 per row, so ten rows give 320.
    EXPECT_EQ(big.Header().biSizeImage, 320u); // the pixel block's rows, not the header's claim
    EXPECT_EQ(DibTotalSize(big.h), 40 + 320);
    EXPECT_EQ(Rgb(big.h)[2], 255);
}

TEST(SpiBlocks, HeaderSizesAgainstBlockLengths)
{
    // The sizes fit exactly: a 1-bit picture has two colour entries of 4 bytes after the 40-byte
    // header, and 3 pixels pad to a 4-byte row, so two rows need 8 bytes. The total is 40 + 8 + 8
    // = 56, and each length below that falls one byte short must be refused.
    std::vector<uint8_t> info(40 + 8, 0);
    auto* h = reinterpret_cast<BitmapInfoHeader*>(info.data());
    h->biSize = 40;
    h->biWidth = 3;
    h->biHeight = 2;
    h->biPlanes = 1;
    h->biBitCount = 1;
    std::vector<uint8_t> rows(8, 0xFF);
    BindLibrary();
    Dib ok(SpiBlocksToDib(info.data(), info.size(), rows.data(), rows.size()));
    ASSERT_TRUE(ok);
    EXPECT_EQ(DibTotalSize(ok.h), 56);
    EXPECT_EQ(SpiBlocksToDib(info.data(), 47, rows.data(), rows.size()), 0u);   // table cut short
    EXPECT_EQ(SpiBlocksToDib(info.data(), 39, rows.data(), rows.size()), 0u);   // header cut short
    EXPECT_EQ(SpiBlocksToDib(info.data(), info.size(), rows.data(), 7), 0u);    // rows cut short
    EXPECT_EQ(SpiBlocksToDib(nullptr, 0, rows.data(), rows.size()), 0u);
    // Times 4 bytes per entry this is 2^32, which wraps to 0 in 32-bit arithmetic and would make
    // the table seem to fit.
    h->biClrUsed = 0x40000000u; // a table far beyond the block
    EXPECT_EQ(SpiBlocksToDib(info.data(), info.size(), rows.data(), rows.size()), 0u);
    // Rows whose product overflows 64 bits (found by the fuzz target).
    h->biClrUsed = 0;
    h->biWidth = 0x7FFFFFFF;
    h->biHeight = 0x60000104;
    // A row is then about 1.99e10 bytes, and 1.61e9 rows make about 3.2e19, beyond the 64-bit
    // limit of 9.2e18. The block must be refused, and DibTotalSize must report the largest value
    // rather than a wrapped one.
    h->biBitCount = 74;
    EXPECT_EQ(SpiBlocksToDib(info.data(), info.size(), rows.data(), rows.size()), 0u);
    EXPECT_EQ(DibTotalSize(reinterpret_cast<DibHandle>(info.data())), INT64_MAX);
}

} // namespace
