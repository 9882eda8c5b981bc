// The catalogue's defaults, load and reset with the real file-type and program tables and the
// Susie plug-in manager behind them.
#include "CatalogueLink.h"
#include "HostFile.h"
#include "PictureServices.h"
#include "PictureTestSupport.h"
#include "SettingsStore.h"
#include "SystemServices.h"
#include "clsSpiCtrl.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modPicTypeCtrl.h"
#include "modProgramCtrl.h"
#include "modRegIO3.h"
#include "modSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace picture_test;

namespace {

// The tables and both indexes are globals, so rows loaded by one test would still be there in the
// next. Tests also call this halfway through to imitate a new program start, where whatever
// LoadDataBase brings back must come from disk.
void ClearCatalogue()
{
    DataBase = DataBaseRec{};
    SumnailDB = SumnailDBRec{};
    FileDB = FileDBRec{};
    FileInfoDB = FileInfoDBRec{};
    FileExDB = FileExDBRec{};
    PicInfoDB = PicInfoDBRec{};
    ResetFolderIndex();
    FL_ResetIndex();
}

// Gives each test its own program, settings and plug-in folders, named after the running test, so
// that a catalogue saved by one is not loaded by another. The message box is a scripted one for
// the whole test.
class CatalogueWithPictureInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        BindLibrary();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        savedHome_ = platform::host::GetEnv("KAVREL_HOME").value_or("");
        progDir_ = TempDir("catalogue-" + name);
        platform::host::SetEnv("KAVREL_HOME", progDir_.string());
        // The settings a test saves (the program's, the plug-in folder) are its own too: a test
        // that turns the plug-in setting off must not leave it off for the next one.
        savedConfig_ = platform::host::GetEnv("XDG_CONFIG_HOME").value_or("");
        platform::host::SetEnv("XDG_CONFIG_HOME", TempDir("catalogue-config-" + name).string());
        spiDir_ = TempDir("catalogue-spi-" + name);
        // Must come after XDG_CONFIG_HOME has been moved, so that the plug-in path goes to the
        // test's own settings and not to the user's.
        ASSERT_TRUE(platform::SaveSetting(kRegUserStore, "Software\\Velhorne\\Susie\\Plug-in", "Path", spiDir_.string()));
        platform::SetMessageBoxService(&box_);
        link_ = &InstallPictureCatalogueLink();
        // The link outlives the test, so its counter is set back to zero here; a test can then
        // expect an exact number of resets.
        link_->sumnailResets = 0;
        ClearCatalogue();
    }
    void TearDown() override
    {
        DataBaseUnlock();
        // The manager a test registers is a local of the test body and is already destroyed here,
        // so the pointer has to be dropped before anything uses it. The message box, a member of
        // the fixture, is unregistered for the same reason.
        SetSpiCtrl(nullptr);
        SetDataBasePictureInput(nullptr);
        platform::SetMessageBoxService(nullptr);
        // Has to run while XDG_CONFIG_HOME still names the test's folder; after the restore below
        // it would delete from the user's own settings.
        platform::DeleteSetting(kRegUserStore, "Software");
        platform::host::SetEnv("XDG_CONFIG_HOME", savedConfig_);
        platform::host::SetEnv("KAVREL_HOME", savedHome_);
        ClearCatalogue();
    }
    // Copies a built plug-in variant into the test's plug-in folder. The target name matters,
    // because the catalogue finds the row by it: a file copied as multi.spi is looked up as
    // MULTI.SPI.
    void AddPlugin(const std::string& variant, const std::string& name)
    {
        fs::copy_file(fs::path(KAVREL_PICSPI_DIR) / (variant + ".spi"), spiDir_ / name,
                      fs::copy_options::overwrite_existing);
    }

    platform::ScriptedMessageBox box_;
    PictureCatalogueLink* link_ = nullptr;
    std::string savedHome_, savedConfig_;
    fs::path progDir_, spiDir_;
};

} // namespace

TEST_F(CatalogueWithPictureInput, NewCatalogueHasTheSixTypesAndFourPrograms)
{
    ASSERT_EQ(ResetDataBase(), 0);
    EXPECT_EQ(DataBase.PicTypes.Count, 6);
    // The array keeps one element more than Count, here 7 for 6 types. The empty NoProgs list
    // below has size 1 for the same reason, so loops must stop at the count and not at the size.
    EXPECT_EQ(DataBase.PicTypes.Recs.Size(), 7u);
    for (int32_t i = 0; i < 6; ++i) {
        const PicTypeRec& t = DataBase.PicTypes.Recs[static_cast<size_t>(i)];
        EXPECT_EQ(t.ID, i + 1);
        EXPECT_EQ(t.EnableFlg, 1);
        EXPECT_EQ(t.StdProg, 1);
        EXPECT_EQ(t.SpiFlg, 0);
        EXPECT_EQ(t.nNoProg, 0);
        EXPECT_EQ(t.NoProgs.Size(), 1u);
    }
    EXPECT_EQ(MatchPicType("C:\\p\\IMG_0001.JPG"), 2);
    EXPECT_EQ(GetPicTypeName(6), "PNG イメージ");
    std::vector<int32_t> ids;
    EXPECT_EQ(ListProgram(ids), 4);
    // The list also ends in a spare 0, which the returned count of 4 leaves out. The first entry
    // is a real program with ID 0, so a 0 can't serve as an end mark.
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 100, 101, 0}));
    EXPECT_EQ(GetProgramTitle(100), "Kavrel レタッチ");
    EXPECT_EQ(GetPicTypeProgram(2), 1);
}

TEST_F(CatalogueWithPictureInput, LoadAddsTypesOfNewPluginsOnceAndRebuildsTheThumbnailIndex)
{
    AddPlugin("multi", "multi.spi");
    clsSpiCtrl spi;
    SetSpiCtrl(&spi);
    int storeResets = 0;
    link_->resetSumnailStore = [&storeResets] { ++storeResets; };
    ASSERT_EQ(LoadDataBase(), 0);
    // The callback holds a reference to a local counter and the link lives on after the test, so
    // it is removed as soon as the load is over.
    link_->resetSumnailStore = nullptr;
    EXPECT_EQ(storeResets, 1);
    EXPECT_EQ(link_->sumnailResets, 1);
    const int32_t id = FindPluginPicType("MULTI.SPI");
    // The built-in types use 1 to 6, while the first plug-in type gets 100. Its position is still
    // 6, right behind them, as the check after the reload shows.
    ASSERT_EQ(id, 100);
    PicTypeRec row;
    ASSERT_EQ(GetPicType(row, id), 0);
    EXPECT_EQ(row.TypeName, "Susie Plugin - MULTI.SPI");
    ASSERT_EQ(row.nSfx, 4);
    EXPECT_EQ(std::vector<std::string>(row.SfxList.Items.begin(), row.SfxList.Items.begin() + 4),
              (std::vector<std::string>{"*.a", "*.d", "*.b", "*.c"}));
    ASSERT_EQ(SaveDataBaseSub(), 0);

    // The next start reads the row back and adds no second one.
    ClearCatalogue();
    ASSERT_EQ(LoadDataBase(), 0);
    std::vector<int32_t> ids;
    EXPECT_EQ(ListPicType(ids), 7);
    EXPECT_EQ(PicTypeIndex(100), 6);

    // With the setting off, a new plug-in gets no row.
    AddPlugin("good", "good.spi");
    clsSpiCtrl more;
    // The row for multi.spi stays in the catalogue with the setting off, so the count below
    // remains 7; only the new good.spi goes without one.
    SetSpiCtrl(&more);
    Settings.SusieFlg = false;
    ASSERT_TRUE(SaveSettings(Settings));
    ASSERT_EQ(SaveDataBaseSub(), 0);
    ClearCatalogue();
    ASSERT_EQ(LoadDataBase(), 0);
    // Shows that the flag survived the load; otherwise the missing row below would prove nothing
    // about the setting.
    EXPECT_FALSE(Settings.SusieFlg);
    EXPECT_EQ(FindPluginPicType("GOOD.SPI"), -1);
    EXPECT_EQ(ListPicType(ids), 7);
}

TEST_F(CatalogueWithPictureInput, ProgramTableRules)
{
    ASSERT_EQ(ResetDataBase(), 0);
    ProgramRec row;
    InitProgramRec(row);
    EXPECT_EQ(row.ID, -1);
    EXPECT_EQ(row.WinStyle, 4);
    row.ProgTitle = "Viewer X";
    row.ProgPath = "viewx";
    row.ID = 5; // ignored
    // The new ID is the largest one in the table plus one, 101 + 1 = 102, whatever the caller put
    // in the record.
    EXPECT_EQ(AddProgram(row), 102);
    EXPECT_EQ(DataBase.Programs.Count, 5);
    EXPECT_EQ(DataBase.Programs.Recs.Size(), 6u);
    EXPECT_EQ(ProgramIndex(102), 4);

    // The largest ID, deleted, is handed out again in its own slot.
    DeleteProgram(102);
    EXPECT_EQ(ProgramIndex(102), -1);
    // A freshly initialised record carries the ID -1, yet looking for -1 must find nothing.
    EXPECT_EQ(ProgramIndex(-1), -1);
    EXPECT_EQ(AddProgram(row), 102);
    EXPECT_EQ(ProgramIndex(102), 4);
    EXPECT_EQ(DataBase.Programs.Count, 5);
    DeleteProgram(555); // absent: nothing happens
    EXPECT_EQ(DataBase.Programs.Count, 5);

    ProgramRec got;
    got.ProgTitle = "untouched";
    // A failed lookup returns -1 and leaves the caller's record as it was.
    EXPECT_EQ(GetProgram(got, 555), -1);
    EXPECT_EQ(got.ProgTitle, "untouched");
    EXPECT_EQ(GetProgramTitle(555), "");
    ASSERT_EQ(GetProgram(got, 101), 0);
    EXPECT_EQ(got.ProgPath, "kolourpaint");

    got.ProgTitle = "Paint";
    // Returns the ID the row ended up with: 101 when it was replaced in place, 103 when the
    // unknown ID 300 led to a new row after 102.
    EXPECT_EQ(SetProgram(got), 101);
    EXPECT_EQ(GetProgramTitle(101), "Paint");
    got.ID = 300; // absent: added under a new ID
    EXPECT_EQ(SetProgram(got), 103);

    EXPECT_EQ(SwapProgram(100, 100), -1);
    EXPECT_EQ(SwapProgram(100, 555), -1);
    // Swapping exchanges the positions and each row keeps its ID, so 101 now comes before 100 in
    // the list. The two refused swaps above left no trace in it.
    EXPECT_EQ(SwapProgram(100, 101), 0);
    std::vector<int32_t> ids;
    EXPECT_EQ(ListProgram(ids), 6);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 101, 100, 102, 103, 0}));
}

TEST_F(CatalogueWithPictureInput, BindingThePictureServicesInstallsTheLink)
{
    // SetUp has already installed the link, so it is taken out first; otherwise the check would
    // pass even if BindPictureServices did nothing.
    SetDataBasePictureInput(nullptr);
    BindPictureServices();
    EXPECT_EQ(&DataBasePictureInput(), static_cast<IDataBasePictureInput*>(link_));
}
