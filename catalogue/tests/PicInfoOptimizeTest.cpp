/*
 * Tests the picture information table, the optimise, the size counts and the checks of catalogue
 * entries against the disk. The fixture empties the tables, sets a fixed time and links fake
 * picture services, a caption recorder and a silent folder tree; the tests then register files on
 * a simulated drive X and call the catalogue functions directly. SIDs come from a counter in the
 * fake, so their expected values depend on the order of the calls. Tables and links are shared
 * globals, which is why the fixture sets them up and unlinks its own objects for each test.
 */
#include "FileComEntries.h"
#include "HostFile.h"
#include "IFolderList.h"
#include "LibraryBinding.h"
#include "MainWindowSeams.h"
#include "PicServices.h"
#include "SystemServices.h"
#include "VolumeTestSupport.h"
#include "modAlbumCtrl.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modSettings.h"
#include "modVirtualCtrl.h"
#include "modVolumeCtrl.h"

#include "CatalogueTestSupport.h"
#include "Dib.h"

#include <optional>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using platform::DriveType;

namespace {

// The fixture's clock starts here, and the ages in the optimise tests are counted back from it.
const QDateTime kNow(QDate(2026, 3, 5), QTime(10, 0, 0));

// Gives a date as days since 30 December 1899, with the time as a fraction of a day. For kNow that
// is 46086 days plus 10/24, about 46086.4167. This is the form UseDate holds.
double OleDate(const QDateTime& t)
{
    static const QDate base(1899, 12, 30);
    return static_cast<double>(base.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

// Picture services that read a file as a picture when its bytes begin with "pic", and keep
// thumbnails as a set of SIDs.
class FakePicServices : public IPicServices {
public:
    // The answer hangs on `readable` alone: the path is noted and the file is not opened. The
    // record is reset first, so an unreadable file leaves sizes of 0 and a SID of -1.
    DibHandle AnalizePicFile(const std::string& path, PicInfoRec& rec) override
    {
        analysed.push_back(path);
        rec.AvgLevel = rec.AvgRed = rec.AvgGreen = rec.AvgBlue = -1;
        rec.SID = -1;
        rec.PicWidth = rec.PicHeight = rec.PicBits = 0;
        if (!readable) return 0;
        rec.PicTypeNo = 1;
        rec.PicWidth = 40;
        rec.PicHeight = 30;
        rec.PicBits = 24;
        // A real but tiny DIB serves as the thumbnail; its 4 by 3 pixels need not match the 40 by
        // 30 in the record.
        return KAVREL(PicIO_DibCreate)(4, 3, 24);
    }
    // SIDs count up from 0 and are not used again after a delete, so a test can tell a new
    // thumbnail from a replaced one. A failed add returns -1 and uses up no number.
    int32_t AddSumnail(DibHandle, const PicInfoRec&) override
    {
        if (failAdd) return -1;
        stored.insert(nextSID);
        return nextSID++;
    }
    // The SID is logged even when nothing is stored under it, so `deleted` shows the requests and
    // `stored` what is left.
    void DeleteSumnail(int32_t SID) override
    {
        deleted.push_back(SID);
        stored.erase(SID);
    }
    // The copy gets a SID of its own, so deleting the original leaves it in place. An unknown SID
    // gives -1.
    int32_t CopySumnail(int32_t SID) override
    {
        if (!stored.count(SID)) return -1;
        stored.insert(nextSID);
        return nextSID++;
    }
    DibHandle GetSumnailDib(int32_t SID, int32_t, int32_t) override
    {
        return stored.count(SID) ? KAVREL(PicIO_DibCreate)(4, 3, 24) : 0;
    }
    // A stored thumbnail counts 140 bytes, the figure the size test adds for an analysed file.
    int32_t GetSumnailSize(int32_t SID) override { return stored.count(SID) ? 100 + 40 : 0; }
    void OptimizeSumnailFiles() override {}
    // Text comes back for memo type 2 alone; another type empties the memo and returns 0.
    int32_t ReadInfoTxtMemo(std::string& memo, const std::string&, int32_t memoType) override
    {
        memo = memoType == 2 ? infoText : std::string();
        return static_cast<int32_t>(memo.size());
    }

    bool readable = true;
    bool failAdd = false;
    int32_t nextSID = 0;
    std::set<int32_t> stored;
    std::vector<int32_t> deleted;
    std::vector<std::string> analysed;
    std::string infoText;
};

// Accepts the removal of a folder and does nothing, so catalogue code that reports to the folder
// tree has something to call.
class NoTree : public IFolderList {
public:
    int32_t DelFolderInfoDID(int32_t) override { return 0; }
};

// Gives each test empty tables and its own services. The linked objects are members, so the global
// links must be taken down before the fixture is destroyed.
class Catalogue : public CatalogueTest {
protected:
    Catalogue() : CatalogueTest("picinfo", kNow) {}
    void SetUp() override
    {
        CatalogueTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it has to be asked
        // for here before the set-up goes on.
        if (HasFatalFailure()) return;
        // The age limit in days that the optimise tests rely on: with kNow at 10:00 on 5 March,
        // the border falls on 2 March.
        Settings.DelPeriod = 3;
        Settings.PicMemoType = 0;
        InitSumnailDB(SumnailDB);
        InitFileExDB(FileExDB);
        SetPicServices(&services_);
        oldWindow_ = SetMainWindowStatus(&caption_);
        SetFolderList(&tree_);
        // The lookup order belongs to the tables as they were, so it is reset once they have been
        // emptied.
        FL_ResetIndex();
    }
    // Links are cleared while the objects behind them still exist, and the base TearDown comes
    // last.
    void TearDown() override
    {
        SetFolderList(nullptr);
        SetMainWindowStatus(oldWindow_);
        SetPicServices(nullptr);
        CatalogueTest::TearDown();
    }

    // A file on drive X (made on the disk when `onDisk`), registered.
    int32_t File(const std::string& rel, bool onDisk = true, MediaDrive* drive = nullptr)
    {
        MediaDrive& d = drive ? *drive : x_;
        // With `onDisk` false neither the file nor its folder is made, yet the path is registered
        // all the same: this is how a test gets a record whose file is missing.
        if (onDisk) {
            fs::create_directories(fs::path(d.Host(rel)).parent_path());
            d.Put(rel, "pic");
        }
        return FL_AddFile(d.Win(rel));
    }
    // The FID must be registered: a lookup that gives -1 would turn into a huge index in the cast.
    FileRec& At(int32_t FID) { return FileDB.Data.Recs[static_cast<size_t>(FL_FileIndex(FID))]; }
    // Lists the FIDs in slot order without skipping holes, so a hole would show as -1. Comparing
    // the result after an optimise therefore also checks that the table was closed up.
    std::vector<int32_t> LiveFIDs()
    {
        std::vector<int32_t> out;
        for (int32_t s = 0; s < FileDB.Data.Count; ++s) out.push_back(FileDB.Data.Recs[static_cast<size_t>(s)].FID);
        return out;
    }
    // Fields not set here are zero, so two records made from the same arguments compare equal. The
    // default SID of -1 means no thumbnail.
    static PicInfoRec Info(int32_t FID, int32_t SID = -1)
    {
        PicInfoRec r{};
        r.FID = FID;
        r.SID = SID;
        r.PicTypeNo = 1;
        return r;
    }
    // Keeps the order of the table, so that the tests can see whether it is sorted by FID.
    static std::vector<int32_t> PicFIDs()
    {
        std::vector<int32_t> out;
        for (int32_t s = 0; s < PicInfoDB.Data.Count; ++s) out.push_back(PicInfoDB.Data.Recs[static_cast<size_t>(s)].FID);
        return out;
    }

    MediaDrive x_{'X', DriveType::Fixed, "DATA", 0x1234, true};
    FakePicServices services_;
    MainWindowStatusStandIn caption_;
    IMainWindowStatus* oldWindow_ = nullptr;
    NoTree tree_;
};

} // namespace

// ---------------------------------------------------------------- picture information

TEST_F(Catalogue, GetPicInfoAnswersByPmdAndRepairsAMissingRecord)
{
    const int32_t a = File("p\\a.jpg");
    const int32_t b = File("p\\b.jpg");
    // Filled with values no lookup here would give, so that any write by a failed lookup shows in
    // the comparison below.
    PicInfoRec out = Info(99, 7);
    const PicInfoRec untouched = out;

    // Pmd 1 claims a record that was not stored. The lookup answers -1 and sets Pmd back to -1,
    // which leaves the file to be analysed.
    FL_SetPmd(a, 1);
    EXPECT_EQ(FL_GetPicInfo(out, a), -1);
    EXPECT_EQ(FL_GetPmd(a), -1);
    // Pmd 0 marks a file that is no readable picture; the lookup answers 0, which differs from the
    // -1 of a file not yet analysed.
    FL_SetPmd(b, 0);
    EXPECT_EQ(FL_GetPicInfo(out, b), 0);
    EXPECT_EQ(out, untouched);
    EXPECT_EQ(FL_GetPicInfo(out, 12345), -1);
    EXPECT_EQ(FL_GetPicInfo(out, -1), -1);
    EXPECT_EQ(FL_GetPmd(-1), -1);
    EXPECT_EQ(FL_SetPmd(-1, 1), 0);

    // Set again because the failed lookup above took the mark back.
    FL_SetPmd(a, 1);
    FL_PutPicInfo(Info(a, 5));
    EXPECT_EQ(FL_GetPicInfo(out, a), 1);
    EXPECT_EQ(out, Info(a, 5));
    EXPECT_EQ(FL_GetPicTypeNo(a), 1);
    EXPECT_EQ(FL_GetPicTypeNo(b), 0);
}

TEST_F(Catalogue, PutPicInfoKeepsFidOrder)
{
    // The return value is the slot used. 10 and 20 take slots 0 and 1, 5 goes in front at 0, and
    // 15 lands at 2, between 10 and 20.
    EXPECT_EQ(FL_PutPicInfo(Info(10)), 0);
    EXPECT_EQ(FL_PutPicInfo(Info(20)), 1);
    EXPECT_EQ(FL_PutPicInfo(Info(5)), 0);
    EXPECT_EQ(FL_PutPicInfo(Info(15)), 2);
    // The same FID again overwrites slot 2 and adds no second record.
    PicInfoRec replaced = Info(15, 3);
    EXPECT_EQ(FL_PutPicInfo(replaced), 2);
    EXPECT_EQ(PicFIDs(), (std::vector<int32_t>{5, 10, 15, 20}));
    EXPECT_EQ(FL_PicIndex(15), 2);
    EXPECT_EQ(PicInfoDB.Data.Recs[2].SID, 3);
    EXPECT_GT(PicInfoDB.Data.Recs.Size(), static_cast<size_t>(PicInfoDB.Data.Count)) << "a spare slot stays";
    // Enough records to make the table grow: 4 + 250 = 254, so the last FID, 349, sits in slot
    // 253.
    for (int32_t f = 100; f < 350; ++f) FL_PutPicInfo(Info(f));
    EXPECT_EQ(PicInfoDB.Data.Count, 254);
    EXPECT_EQ(FL_PicIndex(349), 253);
    EXPECT_EQ(FL_PicIndex(-1), -1);
}

TEST_F(Catalogue, AnalysisStoresReplacesAndDropsRecords)
{
    const int32_t a = File("p\\a.jpg");
    FL_PicAnalize(a);
    EXPECT_EQ(FL_GetPmd(a), 1);
    PicInfoRec r;
    // The first thumbnail stored in this test has SID 0, a valid number, so "none" must be tested
    // as -1 and not as zero.
    ASSERT_EQ(FL_GetPicInfo(r, a), 1);
    EXPECT_EQ(r.FID, a);
    EXPECT_EQ(r.SID, 0);
    EXPECT_EQ(r.PicWidth, 40);

    // Analysed again: the record is replaced and its old thumbnail goes.
    FL_SetPmd(a, -1);
    FL_PicAnalize(a);
    ASSERT_EQ(FL_GetPicInfo(r, a), 1);
    EXPECT_EQ(r.SID, 1);
    EXPECT_EQ(PicFIDs(), std::vector<int32_t>{a});
    EXPECT_EQ(services_.deleted, std::vector<int32_t>{0});

    // A thumbnail that cannot be stored changes nothing and leaves the file to be tried again.
    services_.failAdd = true;
    // The new thumbnail is refused, so the old record with SID 1 has to survive together with its
    // thumbnail: the old one may go only after the new one is stored.
    FL_SetPmd(a, -1);
    FL_PicAnalize(a);
    EXPECT_EQ(FL_GetPmd(a), -1);
    ASSERT_EQ(FL_GetPicInfo(r, a), 1);
    EXPECT_EQ(r.SID, 1);
    EXPECT_EQ(services_.stored, std::set<int32_t>{1});

    // An unreadable file: Pmd 0, the old record and its thumbnail gone.
    services_.failAdd = false;
    services_.readable = false;
    // Pmd is still -1 from the refused attempt, so the file is due for analysis again.
    FL_PicAnalize(a);
    EXPECT_EQ(FL_GetPmd(a), 0);
    EXPECT_TRUE(PicFIDs().empty());
    EXPECT_TRUE(services_.stored.empty());

    // A file that is not there is not analysed.
    const int32_t gone = File("p\\gone.jpg", false);
    // Emptied so that the paths of the earlier analyses do not count below.
    services_.analysed.clear();
    FL_PicAnalize(gone);
    EXPECT_TRUE(services_.analysed.empty());
    EXPECT_EQ(FL_GetPmd(gone), -1);
}

TEST_F(Catalogue, TheInfoTextJoinsTheMemoOnlyOnce)
{
    const int32_t a = File("p\\a.jpg");
    Settings.PicMemoType = 2;
    services_.infoText = "海の写真";
    FileInfoRec info;
    FL_InitInfo(info);
    info.FID = a;
    info.FileMemo = "mine ";
    FL_SetInfo(info);
    // The first analysis appends the folder's text to the memo "mine "; the second finds the text
    // already there and must not append it again.
    FL_PicAnalize(a);
    FL_SetPmd(a, -1);
    FL_PicAnalize(a);
    ASSERT_EQ(FL_GetInfo(info, a), 1);
    EXPECT_EQ(info.FileMemo, "mine 海の写真");

    const int32_t b = File("p\\b.jpg");
    Settings.PicMemoType = 1;
    FL_PicAnalize(b);
    EXPECT_EQ(FL_GetInfo(info, b), 0) << "only setting 2 reads the folder's text";
}

TEST_F(Catalogue, ThumbnailsCopyFollowTheFileAndMapBackToIt)
{
    const int32_t a = File("p\\a.jpg");
    const int32_t b = File("p\\b.jpg");
    const int32_t c = File("p\\c.jpg");
    // The order fixes the SIDs: a gets 0, c gets 1, and the copy for b below gets 2.
    FL_PicAnalize(a);
    FL_PicAnalize(c);
    DibHandle dib = 0;
    EXPECT_EQ(FL_GetSumnail(a, dib), 1);
    ASSERT_NE(dib, 0u);
    // The caller owns the DIB that FL_GetSumnail hands out and has to free it.
    KAVREL(PicIO_DibFree)(dib);

    // The target comes first: b receives a's information with a thumbnail of its own.
    FL_CopyPicInfo(b, a);
    PicInfoRec rb;
    ASSERT_EQ(FL_GetPicInfo(rb, b), 1);
    EXPECT_EQ(rb.SID, 2);
    EXPECT_EQ(services_.stored, (std::set<int32_t>{0, 1, 2}));

    // The index from SID to FID is built on request, so it is made after the copy in order to hold
    // all three thumbnails.
    FL_MakeSIDIndex();
    EXPECT_EQ(PicSIDOrderCount, 3);
    EXPECT_EQ(FL_SIDToFID(0), a);
    EXPECT_EQ(FL_SIDToFID(1), c);
    EXPECT_EQ(FL_SIDToFID(2), b);
    EXPECT_EQ(FL_SIDToFID(77), -1);
    EXPECT_EQ(FL_SIDToFID(-1), -1);

    // The file table's delete reaches the real table: record and thumbnail go.
    FL_Delete({a}, 1);
    EXPECT_EQ(FL_PicIndex(a), -1);
    EXPECT_EQ(services_.stored, (std::set<int32_t>{1, 2}));

    // A thumbnail found missing sends the file back to analysis.
    services_.stored.erase(1);
    // The record of c still names SID 1, but its thumbnail has been taken from the store. The
    // lookup returns -1 with a zero handle and resets Pmd.
    FL_SetPmd(c, 1);
    EXPECT_EQ(FL_GetSumnail(c, dib), -1);
    EXPECT_EQ(dib, 0u);
    EXPECT_EQ(FL_GetPmd(c), -1);

    FL_ClearPicInfo(b);
    EXPECT_EQ(FL_PicIndex(b), -1);
    EXPECT_EQ(FL_GetPmd(b), -1);
}

TEST_F(Catalogue, AReloadedTableIsSortedBeforeItsFirstLookup)
{
    // Fills the table directly, as a load would, with the FIDs out of order. The reset has to sort
    // it, because a lookup by FID relies on that order; 30 moves from slot 0 to slot 2.
    PicInfoDB.Data.Count = 3;
    PicInfoDB.Data.Recs.ReDim(4);
    PicInfoDB.Data.Recs[0] = Info(30);
    PicInfoDB.Data.Recs[1] = Info(10);
    PicInfoDB.Data.Recs[2] = Info(20);
    FL_ResetIndex();
    EXPECT_EQ(PicFIDs(), (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(FL_PicIndex(30), 2);
}

// ---------------------------------------------------------------- optimise

TEST_F(Catalogue, OptimiseDropsByAgeInHourBoundariesAndByMissingFiles)
{
    const int32_t old = File("p\\old.jpg");
    const int32_t young = File("p\\young.jpg");
    const int32_t memo = File("p\\memo.jpg", false);
    const int32_t gone = File("p\\gone.jpg", false);
    const int32_t albumGone = File("alb\\gone.jpg", false);
    const int32_t albumOld = File("alb\\sub\\old.jpg");
    // Age counts in hour boundaries, not in elapsed time. From 10:59:59 on 2 March to 10:00 on 5
    // March 72 boundaries are crossed, the full three days, though less time has passed; from
    // 11:00:00 it is 71, so that file stays.
    At(old).UseDate = OleDate(QDateTime(QDate(2026, 3, 2), QTime(10, 59, 59)));
    At(young).UseDate = OleDate(QDateTime(QDate(2026, 3, 2), QTime(11, 0, 0)));
    // Used just now, so age cannot drop these three; what decides is that their files are missing.
    // The memo saves one, while lying in an album folder does not save `albumGone`.
    At(memo).UseDate = At(gone).UseDate = At(albumGone).UseDate = OleDate(kNow);
    // Years past the limit, but below an album folder, which exempts it from the age rule.
    At(albumOld).UseDate = OleDate(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    FileInfoRec info;
    FL_InitInfo(info);
    info.FID = memo;
    info.FileMemo = "keep";
    FL_SetInfo(info);
    const int32_t aid = CreateAlbum("旅行");
    AddAlbumDID(aid, FindFolder(x_.Win("alb"), -1));
    // Gives the file that will be dropped a picture record and a thumbnail, to show that both go
    // with it.
    FL_PutPicInfo(Info(old, 40));
    services_.stored.insert(40);
    const int32_t vf = AddVFolder("v", {old, young}, 2);

    FL_Optimize();
    EXPECT_EQ(LiveFIDs(), (std::vector<int32_t>{young, memo, albumOld}));
    // Dropping records shifts the slots, so the sorted order is marked invalid, and the next
    // lookup has to work from the new places.
    EXPECT_FALSE(FileOrderValid);
    EXPECT_EQ(FL_FileIndex(albumOld), 2);
    EXPECT_EQ(FL_CheckIndex(), 0);
    EXPECT_TRUE(PicFIDs().empty());
    EXPECT_TRUE(services_.stored.empty());
    std::vector<int32_t> inFolder;
    GetVFolderFIDs(vf, inFolder);
    EXPECT_EQ(std::count(inFolder.begin(), inFolder.end(), old), 0) << "a dropped FID leaves the virtual folders";
    EXPECT_EQ(std::count(inFolder.begin(), inFolder.end(), young), 1);
}

// The album test looks down from the album folders: the folders above a file's folder stay
// unregistered, so an optimise that drops nothing leaves the catalogue as large as it was.
TEST_F(Catalogue, OptimiseRegistersNoFoldersAndGrowsNothing)
{
    const int32_t deep = File("a\\b\\c\\deep.jpg");
    const int32_t albumOld = File("alb\\sub\\old.jpg");
    const int32_t outsideOld = File("out\\old.jpg");
    At(deep).UseDate = OleDate(kNow);
    At(albumOld).UseDate = At(outsideOld).UseDate = OleDate(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    const int32_t aid = CreateAlbum("旅行");
    // Only alb\sub holds a file, so alb itself is registered here to give the album a folder above
    // it.
    AddAlbumDID(aid, AddFolder(x_.Win("alb"), -1));
    // Both figures are taken after the set-up, so a difference later comes from the optimise
    // alone.
    const int32_t folders = DataBase.Folders.Count;
    const int64_t before = GetDataBaseSize();

    FL_Optimize();
    // Below an album folder an old file stays, outside it goes.
    EXPECT_EQ(LiveFIDs(), (std::vector<int32_t>{deep, albumOld}));
    EXPECT_EQ(DataBase.Folders.Count, folders);
    const int32_t VID = GetFolderVID(FL_GetDID(deep));
    for (const char* above : {"", "a", "a\\b"}) EXPECT_LT(FindFolder(x_.Win(above), VID), 0) << above;
    // A file record counts 64 bytes plus two for each UTF-16 unit of its name; "old.jpg" has 7
    // units, so 78 bytes go.
    EXPECT_EQ(GetDataBaseSize(), before - (64 + 2 * 7)) << "only the dropped record";
}

TEST_F(Catalogue, OptimiseDropsOnAnAbsentVolumeOnlyByAge)
{
    MediaDrive y('Y', DriveType::Removable, "CARD", 0x5555);
    const int32_t oldOff = File("d\\old.jpg", true, &y);
    const int32_t newOff = File("d\\new.jpg", true, &y);
    At(oldOff).UseDate = OleDate(QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    At(newOff).UseDate = OleDate(kNow);
    y.Unmap();
    // Without this the answer from when the drive was mapped could be used again. With the volume
    // out, a file that cannot be seen is no proof that it is gone, so the recent one stays and the
    // old one goes by age.
    ClearVolumeCaches();
    FL_Optimize();
    EXPECT_EQ(LiveFIDs(), std::vector<int32_t>{newOff});
}

// "Cannot read" is not "missing": a file in a folder that cannot be searched stays.
TEST_F(Catalogue, OptimiseKeepsFilesItCannotSee)
{
    const int32_t hidden = File("closed\\a.jpg");
    At(hidden).UseDate = OleDate(kNow);
    ::chmod(x_.Host("closed").c_str(), 0);
    // Root is not held back by mode bits, so the optimise runs without privileges; otherwise the
    // closed folder would be readable and the test would show nothing.
    AsUnprivileged([] { FL_Optimize(); });
    ::chmod(x_.Host("closed").c_str(), 0755);
    EXPECT_EQ(LiveFIDs(), std::vector<int32_t>{hidden});
}

TEST_F(Catalogue, OptimiseCaptionsFollowTheShiftingTable)
{
    // A caption is due at each slot number divisible by 100, as a percentage of the current count.
    // With holes at 100 and 101, slot 100 is looked at three times while the count falls from 250
    // to 248: 40, 40.2 and 40.3 all give 40, and slot 200 gives 200/248, or 81. Exact halves go to
    // the even number: 12.5 gives 12 and 37.5 gives 38.
    struct Case {
        int32_t records;
        std::vector<int32_t> holes;
        std::vector<std::string> percents;
    } cases[] = {
        {250, {}, {"0", "40", "80"}},
        {250, {100, 101}, {"0", "40", "40", "40", "81"}},
        {800, {}, {"0", "12", "25", "38", "50", "62", "75", "88"}},
        {0, {}, {}},
    };
    for (const Case& c : cases) {
        InitFileDB(FileDB);
        auto& t = FileDB.Data;
        t.Recs.ReDim(static_cast<size_t>(c.records) + 1);
        t.Count = c.records;
        for (int32_t s = 0; s < c.records; ++s) {
            FileRec& r = t.Recs[static_cast<size_t>(s)];
            // No folder and a fresh date: nothing but the holes is dropped, so the captions depend
            // on the counts alone.
            r.DID = -1;
            r.UseDate = OleDate(kNow);
            r.FileName = "f" + std::to_string(s);
            r.FID = std::count(c.holes.begin(), c.holes.end(), s) ? -1 : s;
        }
        caption_.captions.clear();
        FL_Optimize();
        std::vector<std::string> expected;
        for (const std::string& p : c.percents) expected.push_back("Kavrel - 最適化中(" + p + " ％)");
        EXPECT_EQ(caption_.captions, expected) << c.records;
        EXPECT_EQ(t.Count, c.records - static_cast<int32_t>(c.holes.size()));
        EXPECT_FALSE(FileOrderValid);
    }
}

TEST_F(Catalogue, InDirListLooksAtTheFolderAndItsAncestors)
{
    const int32_t album = AddFolder(x_.Win("a"), -1);
    const int32_t below = AddFolder(x_.Win("a\\b\\c"), -1);
    const int32_t parent = FindFolder(x_.Win(""), -1);
    // The answer is -1 for "in the list" and 0 for "not". With a last argument of 1 the folders
    // above count too, so a\b\c is found through a; with 0 only the folder itself is compared.
    EXPECT_EQ(FL_InDirList(below, {album}, 1), -1);
    EXPECT_EQ(FL_InDirList(album, {album}, 1), -1);
    EXPECT_EQ(FL_InDirList(parent, {album}, 1), 0);
    EXPECT_EQ(FL_InDirList(below, {album}, 0), 0);
}

// ---------------------------------------------------------------- sizes

TEST_F(Catalogue, SizesCountUtf16UnitsHolesAndDataFiles)
{
    const int32_t a = File("p\\a.jpg");
    const int32_t photo = File("p\\写真.jpg");
    // Names count in UTF-16 units of two bytes, not in UTF-8 bytes: a.jpg is 64 + 2 * 5 = 74, and
    // 写真.jpg, with 6 units, is 76.
    EXPECT_EQ(FL_GetDBSize(a), 74);
    EXPECT_EQ(FL_GetDBSize(photo), 76);
    FileInfoRec info;
    FL_InitInfo(info);
    info.FID = a;
    info.FileMemo = "メモ";
    info.FileTitle = "t";
    FL_SetInfo(info);
    FL_PicAnalize(a);
    // Adds to the file record the information record with its keys, 4 bytes for the two-unit memo,
    // 2 for the title, 60 for the picture record and 140 for the fake's thumbnail.
    EXPECT_EQ(FL_GetDBSize(a), 74 + 32 + 4 * info.KeyCount + 4 + 2 + 60 + 140);

    const int64_t files = GetFileDBSize();
    EXPECT_EQ(files, 16 + 74 + 76);
    FL_Delete({photo}, 1);
    // The deleted slot keeps its 64 bytes but loses the 12 of its name.
    EXPECT_EQ(GetFileDBSize(), 16 + 74 + 64) << "a hole counts like a live slot";
    EXPECT_EQ(GetPicInfoDBSize(), 16 + 60);
    // The four bytes are one character outside the basic plane, which takes a surrogate pair: 2
    // units, and 1 for the x.
    EXPECT_EQ(Utf16Length("\xF0\xA0\xAE\xB7x"), 3);
    // A byte that is not valid UTF-8 counts as one unit and does not stop the count.
    EXPECT_EQ(Utf16Length("\xFF" "a"), 2);

    const int64_t before = GetDataBaseSize();
    const std::string data = home_ + "/DataBase/";
    std::ofstream(data + "SD000000.dat", std::ios::binary) << std::string(1000, 'x');
    std::ofstream(data + "ID000001.dat", std::ios::binary) << std::string(300, 'x');
    // Has five digits where the counted names have six, so its 50 bytes must not appear in any
    // total.
    std::ofstream(data + "SD00000.dat", std::ios::binary) << std::string(50, 'x');
    EXPECT_EQ(GetSumnailDataSize(), 1000);
    EXPECT_EQ(GetIconDataSize(), 300);
    EXPECT_EQ(GetDataBaseSize(), before + 1300);
    EXPECT_EQ(GetDataBaseSize(), GetMainDBSize() + GetPicInfoDBSize() + GetFileDBSize() + GetFileInfoDBSize() +
                                     GetFileExDBSize() + GetSumnailDBSize() + 1300);
}

// ---------------------------------------------------------------- catalogue entries against the disk

TEST_F(Catalogue, ScanSubDIDsRegistersSubFoldersInNameOrder)
{
    fs::create_directories(x_.Host("top/b"));
    fs::create_directories(x_.Host("top/A"));
    fs::create_directories(x_.Host("top/c"));
    x_.Put("top/file.jpg", "");
    const int32_t top = AddFolder(x_.Win("top"), -1);
    std::vector<int32_t> dids;
    // Just the three folders count; file.jpg is left out.
    ASSERT_EQ(ScanSubDIDs(top, dids), 3);
    EXPECT_EQ(GetFolderPath(dids[0]), x_.Win("top\\A\\"));
    EXPECT_EQ(GetFolderPath(dids[1]), x_.Win("top\\b\\"));
    EXPECT_EQ(GetFolderPath(dids[2]), x_.Win("top\\c\\"));
    std::vector<int32_t> again;
    ASSERT_EQ(ScanSubDIDs(top, again), 3);
    // The return value says how many entries are valid, so the first three are compared and not
    // the whole vectors. Equal DIDs show that a second scan finds the folders registered by the
    // first.
    EXPECT_EQ(std::vector<int32_t>(again.begin(), again.begin() + 3), std::vector<int32_t>(dids.begin(), dids.begin() + 3));
    EXPECT_TRUE(DiskHasSubDir(top));
    EXPECT_FALSE(DiskHasSubDir(dids[0]));
    EXPECT_EQ(ScanSubDIDs(dids[0], again), 0);
    // A scan with nothing to report must leave the caller's vector alone; the 42 would show a
    // write.
    std::vector<int32_t> untouched{42};
    EXPECT_EQ(ScanSubDIDs(-1, untouched), 0);
    EXPECT_EQ(untouched, std::vector<int32_t>{42});
}

// A folder that cannot be listed is no folder without sub-folders: nobody may drop its children.
TEST_F(Catalogue, ScanSubDIDsTellsAFailedListing)
{
    fs::create_directories(x_.Host("top/closed/inner"));
    const int32_t closed = AddFolder(x_.Win("top\\closed"), -1);
    ::chmod(x_.Host("top/closed").c_str(), 0);
    std::vector<int32_t> dids{42};
    int32_t n = 0;
    AsUnprivileged([&] { n = ScanSubDIDs(closed, dids); });
    ::chmod(x_.Host("top/closed").c_str(), 0755);
    // -1 sets a failed listing apart from 0, an empty one. A caller that took it for 0 could
    // delete the entries of folders that are still on the disk.
    EXPECT_EQ(n, -1);
    EXPECT_EQ(dids, std::vector<int32_t>{42});
}

// The one look at the disk answers as the two separate questions do, for every state a
// registered folder can be in; a folder gone from the disk has no sub-folders to scan.
TEST_F(Catalogue, DiskFolderFactsAnswersAsIsDIDExistAndDiskHasSubDir)
{
    fs::create_directories(x_.Host("facts/full/sub"));
    fs::create_directories(x_.Host("facts/empty"));
    fs::create_directories(x_.Host("facts/closed/sub"));
    x_.Put("facts/file", "");
    struct Case {
        const char* rel;
        bool exists;
        bool hasSub;
    };
    const Case cases[] = {
        {"facts\\full", true, true},
        {"facts\\empty", true, false},
        {"facts\\closed", true, false}, // there, but its sub-folders cannot be seen
        {"facts\\gone", false, false},
        {"facts\\file", false, false},
    };
    ::chmod(x_.Host("facts/closed").c_str(), 0);
    for (const Case& c : cases) {
        const int32_t did = AddFolder(x_.Win(c.rel), -1);
        // Each `hasSub` starts as true, so a function that forgot to write it would fail in the
        // cases that expect false.
        bool hasSub = true, exists = false, separate = false, separateSub = true;
        // All three questions are asked under the same rights and with the disk unchanged, so
        // their answers can be compared.
        AsUnprivileged([&] {
            exists = DiskFolderFacts(did, hasSub);
            separate = IsDIDExist(did);
            separateSub = DiskHasSubDir(did);
        });
        EXPECT_EQ(exists, c.exists) << c.rel;
        EXPECT_EQ(hasSub, c.hasSub) << c.rel;
        EXPECT_EQ(exists, separate) << c.rel;
        EXPECT_EQ(hasSub, separateSub) << c.rel;
    }
    ::chmod(x_.Host("facts/closed").c_str(), 0755);
    bool hasSub = true;
    EXPECT_FALSE(DiskFolderFacts(-1, hasSub));
    EXPECT_FALSE(hasSub);

    std::vector<int32_t> untouched{42};
    // A folder that is gone gives 0, unlike one that cannot be listed, which gives -1.
    EXPECT_EQ(ScanSubDIDs(AddFolder(x_.Win("facts\\gone"), -1), untouched), 0);
    EXPECT_EQ(untouched, std::vector<int32_t>{42});
}

TEST_F(Catalogue, AnAbsentVolumeIsNotProbedAgainWithinTenSeconds)
{
    MediaDrive y('Y', DriveType::Removable, "CARD", 0x7777);
    const int32_t f = File("d\\a.jpg", true, &y);
    EXPECT_TRUE(IsFIDExist(f));
    y.Unmap();
    ClearVolumeCaches();
    EXPECT_FALSE(IsFIDExist(f));
    // The medium is back, but the caches are left alone this time, so the stored "absent" still
    // answers.
    y.Map();
    clock_.Advance(9000);
    EXPECT_FALSE(IsFIDExist(f)) << "the absent answer of 9 s ago is reused";
    // Now 20 s after the probe and 11 s after the last question, so the ten seconds are over by
    // either count.
    clock_.Advance(11000);
    EXPECT_TRUE(IsFIDExist(f));
    EXPECT_FALSE(IsFIDExist(-1));
    EXPECT_FALSE(IsDIDExist(-1));
}

TEST_F(Catalogue, RenamesGoThroughMovePath)
{
    const int32_t f = File("p\\a.jpg");
    const int32_t other = File("p\\b.jpg");
    // Answers the question about overwriting b.jpg, which is already there; Cancel makes the
    // rename return -1.
    box_.Answer(platform::vbCancel);
    EXPECT_EQ(RenameFIDFile(f, "b.jpg"), -1);
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "b.jpg は既に存在します。上書きしますか？");
    // The old and new names differ in case alone, and the rename still has to reach the disk.
    EXPECT_EQ(RenameFIDFile(f, "A.JPG"), 0);
    EXPECT_TRUE(x_.Exists("p/A.JPG"));
    EXPECT_EQ(RenameFIDFile(12345, "x.jpg"), -1);
    const int32_t did = FindFolder(x_.Win("p"), -1);
    // The new name is a full path ending in a backslash. The folder moves as a whole, so both
    // files turn up under q and p is gone.
    EXPECT_EQ(RenameDIDDir(did, x_.Win("q\\")), 0);
    EXPECT_TRUE(x_.Exists("q/A.JPG"));
    EXPECT_TRUE(x_.Exists("q/b.jpg"));
    EXPECT_FALSE(x_.Exists("p"));
    EXPECT_EQ(RenameDIDDir(-1, x_.Win("r")), -1);
    (void)other;
}
