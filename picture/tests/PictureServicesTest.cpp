// The picture folder bound to the real catalogue: a registered file analysed through the
// catalogue with this folder's services, its thumbnail in the data file and read back, its
// record and memo in the catalogue; the worker threads' prepared analysis; a file cleared.
#include "PictureServices.h"

#include "PicTypeTestSupport.h"
#include "PictureSeams.h"
#include "PictureTestSupport.h"
#include "SumnailSeams.h"
#include "MemoryLimit.h"
#include "TestDrive.h"
#include "modBackup.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modPicLoad.h"
#include "modSettings.h"
#include "modSumCtrl.h"
#include "modVirtualCtrl.h"
#include "modVolumeCtrl.h"

#include <gtest/gtest.h>

using namespace picture_test;

namespace {

class BoundCatalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        BindLibrary();
        DefaultTypes();
        const fs::path home = TempDir(std::string("bound-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        savedHome_ = platform::host::GetEnv("KAVREL_HOME").value_or("");
        platform::host::SetEnv("KAVREL_HOME", home.string());
        SetDataBasePath();
        fs::create_directories(platform::HostPath(DataBasePath));
        DataBase.Volumes.Clear();
        DataBase.Folders.Clear();
        ClearVolumeCaches();
        Settings.VolumeMode = 0;
        Settings.PicMemoType = 2;
        ResetFolderIndex();
        InitFileDB(FileDB);
        InitFileInfoDB(FileInfoDB);
        InitPicInfoDB(PicInfoDB);
        InitSumnailDB(SumnailDB);
        ResetSumnailStore();
        ClearVFolders();
        FL_ResetIndex();
        BindPictureServices();
        x_.Dir("p");
    }
    void TearDown() override
    {
        SetPicServices(nullptr);
        ClearSumnailCache();
        InitFileDB(FileDB);
        InitFileInfoDB(FileInfoDB);
        InitPicInfoDB(PicInfoDB);
        InitSumnailDB(SumnailDB);
        FL_ResetIndex();
        DataBase.Volumes.Clear();
        DataBase.Folders.Clear();
        DataBase.PicTypes.Clear();
        ResetFolderIndex();
        ClearVolumeCaches();
        Settings.PicMemoType = 0;
        platform::host::SetEnv("KAVREL_HOME", savedHome_);
    }
    // A solid bitmap in X:\p, registered.
    int32_t Picture(const std::string& name, int w, int h, std::array<uint8_t, 3> rgb)
    {
        Dib d(MakeDib24(w, h, [&](int, int) { return rgb; }));
        EXPECT_EQ(PicIO_BmpSave(x_.Host("p\\" + name).c_str(), d.h), 0);
        return FL_AddFile(x_.Win("p\\" + name));
    }

    TestDrive x_{'X'};
    std::string savedHome_;
};

TEST_F(BoundCatalogue, AnalysisStoresTheThumbnailAndTheRecord)
{
    x_.Put("p\\Info.txt", "red.bmp\r\n赤い壁\r\n\r\nother.bmp\r\nnot this\r\n");
    const int32_t FID = Picture("red.bmp", 200, 140, {255, 0, 0});
    ASSERT_GE(FID, 0);
    EXPECT_TRUE(FileTable().IsFIDExist(FID));
    EXPECT_EQ(SumnailCatalogue().FL_GetPmd(FID), -1);

    EXPECT_EQ(SumnailCatalogue().FL_PicAnalize(FID), 1);

    PicInfoRec rec{};
    ASSERT_EQ(FileTable().FL_GetPicInfo(rec, FID), 1);
    EXPECT_EQ(rec.FID, FID);
    EXPECT_EQ(rec.PicTypeNo, 1);
    EXPECT_EQ(rec.PicWidth, 200);
    EXPECT_EQ(rec.PicHeight, 140);
    EXPECT_EQ(rec.AvgRed, 10000);
    ASSERT_GE(rec.SID, 0);
    EXPECT_EQ(PicInfoDB.Data.Count, 1);

    // The thumbnail's bytes went to the first data file of the catalogue's data folder.
    const std::string data = platform::HostPath(SumnailFilePath(0));
    EXPECT_EQ(fs::path(data).filename(), "SD000000.dat");
    ASSERT_TRUE(fs::exists(data));
    EXPECT_GT(fs::file_size(data), 0u);
    EXPECT_GT(PicServices().GetSumnailSize(rec.SID), 40);

    // Read back from the file, not from the cache.
    ClearSumnailCache();
    Dib thumb(PicServices().GetSumnailDib(rec.SID, rec.PicWidth, rec.PicHeight));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb.Header().biWidth, 64);
    EXPECT_EQ(thumb.Header().biHeight, 45);
    // The stored thumbnail keeps 256 colours: red comes back as the nearest of them.
    const std::vector<uint8_t> rgb = Rgb(thumb.h);
    ASSERT_GE(rgb.size(), 3u);
    EXPECT_NEAR(rgb[0], 255, 16);
    EXPECT_NEAR(rgb[1], 0, 16);
    EXPECT_NEAR(rgb[2], 0, 16);
    DibHandle viaCatalogue = 0;
    EXPECT_EQ(FL_GetSumnail(FID, viaCatalogue), 1);
    Dib owned(viaCatalogue);
    EXPECT_TRUE(owned);

    // The folder's "Info.txt" paragraph became the file's memo.
    FileInfoRec info;
    FL_GetInfo(info, FID);
    EXPECT_NE(info.FileMemo.find("赤い壁"), std::string::npos);
    EXPECT_EQ(info.FileMemo.find("not this"), std::string::npos);

    // Cleared: to be analysed again, the thumbnail gone from the store.
    SumnailCatalogue().FL_ClearPicInfo(FID);
    EXPECT_EQ(SumnailCatalogue().FL_GetPmd(FID), -1);
    EXPECT_EQ(FileTable().FL_GetPicInfo(rec, FID), -1);
    EXPECT_EQ(PicServices().GetSumnailSize(rec.SID), 0);
}

TEST_F(BoundCatalogue, PreparedAnalysisStoresWhatAWorkerRead)
{
    const int32_t blue = Picture("blue.bmp", 30, 20, {0, 0, 255});
    x_.Put("p\\notes.bmp", "not a bitmap");
    const int32_t other = FL_AddFile(x_.Win("p\\notes.bmp"));
    ASSERT_GE(blue, 0);
    ASSERT_GE(other, 0);

    PicInfoRec read{};
    Dib thumb(AnalizePicFile(FL_GetPath(blue), read));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(SumnailCatalogue().FL_PicAnalizePrepared(blue, read, thumb.h), 1);
    EXPECT_EQ(thumb.Header().biWidth, 30) << "the picture stays the caller's";

    PicInfoRec rec{};
    ASSERT_EQ(FL_GetPicInfo(rec, blue), 1);
    EXPECT_EQ(rec.FID, blue);
    EXPECT_EQ(rec.PicWidth, 30);
    ASSERT_GE(rec.SID, 0);
    SumnailCatalogue().FL_MakeSIDIndex();
    EXPECT_EQ(SumnailCatalogue().FL_SIDToFID(rec.SID), blue);
    ClearSumnailCache();
    Dib back(PicServices().GetSumnailDib(rec.SID, rec.PicWidth, rec.PicHeight));
    ASSERT_TRUE(back);
    EXPECT_EQ(back.Header().biWidth, 30);
    EXPECT_EQ(back.Header().biHeight, 20);
    const std::vector<uint8_t> rgb = Rgb(back.h);
    ASSERT_GE(rgb.size(), 3u);
    EXPECT_NEAR(rgb[0], 0, 16);
    EXPECT_NEAR(rgb[1], 0, 16);
    EXPECT_NEAR(rgb[2], 255, 16);

    // Nothing could read it: analysed, without picture information.
    EXPECT_EQ(SumnailCatalogue().FL_PicAnalizePrepared(other, PicInfoRec{}, 0), 0);
    EXPECT_EQ(FL_GetPicInfo(rec, other), 0);
    EXPECT_EQ(PicInfoDB.Data.Count, 1);

    // A file gone by the time its reading is stored stays unanalysed.
    const int32_t gone = FL_AddFile(x_.Win("p\\gone.bmp"));
    ASSERT_GE(gone, 0);
    EXPECT_EQ(SumnailCatalogue().FL_PicAnalizePrepared(gone, read, thumb.h), -1);
    EXPECT_EQ(PicInfoDB.Data.Count, 1);
}

// A picture refused for want of memory is no verdict on the file: it stays unanalysed (not "no
// picture"), its earlier record kept, and is read again once memory allows. A file that is no
// picture is still one, whatever the memory.
TEST_F(BoundCatalogue, APictureRefusedForMemoryStaysToBeReadAgain)
{
    const int32_t red = Picture("red.bmp", 200, 140, {255, 0, 0});
    x_.Put("p\\notes.bmp", "not a bitmap");
    const int32_t notes = FL_AddFile(x_.Win("p\\notes.bmp"));
    ASSERT_GE(red, 0);
    ASSERT_GE(notes, 0);
    struct MemoryFigure {
        ~MemoryFigure() { platform::SetAvailableMemoryForTests(std::nullopt); }
    } restored;
    // Less than the 200 × 140 picture's 84,000 bytes.
    platform::SetAvailableMemoryForTests(int64_t{50'000});
    EXPECT_EQ(SumnailCatalogue().FL_PicAnalize(red), -1);
    PicInfoRec rec{};
    EXPECT_EQ(FL_GetPicInfo(rec, red), -1);
    EXPECT_EQ(PicInfoDB.Data.Count, 0);
    EXPECT_EQ(SumnailCatalogue().FL_PicAnalize(notes), 0);

    platform::SetAvailableMemoryForTests(std::nullopt);
    EXPECT_EQ(SumnailCatalogue().FL_PicAnalize(red), 1);
    ASSERT_EQ(FL_GetPicInfo(rec, red), 1);
    EXPECT_EQ(rec.PicWidth, 200);

    // Analysed again while memory is short: the record it has stays.
    platform::SetAvailableMemoryForTests(int64_t{50'000});
    EXPECT_EQ(SumnailCatalogue().FL_PicAnalize(red), 1);
    ASSERT_EQ(FL_GetPicInfo(rec, red), 1);
    EXPECT_EQ(rec.PicHeight, 140);
}

} // namespace

TEST(BoundCatalogueFlags, TheQueueSeesTheCatalogueBusyWhileABackupRuns)
{
    const int16_t old = BusyFlg;
    BusyFlg = -1;
    EXPECT_TRUE(RealSumnailCatalogue().BusyFlg());
    BusyFlg = 0;
    EXPECT_FALSE(RealSumnailCatalogue().BusyFlg());
    BusyFlg = old;
}
