/*
 * Tests the table of catalogued files: registration, lookup, renaming, copying and deletion, and
 * the information records tied to each file. A file is known by its FID, its slot in FileDB can be
 * reused, and two sorted orders, by FID and by folder plus name, lead to the slot. Single changes
 * keep those orders current, some batches only mark them stale, and the next lookup rebuilds them,
 * which is why so many tests end with FL_CheckIndex. Records written straight into the global
 * tables need FL_ResetIndex before any lookup. Deletions and copies also reach the
 * picture-information table and the virtual folders, which recorders and lookups check.
 */
#include "modFileListCtrl.h"

#include "CatalogueTestSupport.h"
#include "HostFile.h"
#include "IFolderList.h"
#include "LibraryBinding.h"
#include "PicInfoSeams.h"
#include "SystemServices.h"
#include "VolumeTestSupport.h"
#include "clsLogCtrl.h"
#include "modDataBase.h"
#include "modDirList.h"
#include "modFolderCtrl.h"
#include "modSettings.h"
#include "modStdLib.h"
#include "modVirtualCtrl.h"
#include "modVolumeCtrl.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <random>
#include <set>

namespace fs = std::filesystem;
using platform::DriveType;

namespace {

// The date below counts days from 1899-12-30: 45418 is 2024-05-06, and 07:08:09 is 25689 seconds,
// or about 0.2973 of a day.
const QDateTime kNow(QDate(2024, 5, 6), QTime(7, 8, 9));
// 2024-05-06 07:08:09 as a catalogue date.
const double kNowDate = 45418.0 + (7 * 3600 + 8 * 60 + 9) / 86400.0;

// Records what the file table asks of the picture-information table.
class RecordingPicInfo : public IFilePicInfoTable {
public:
    // Each call is kept as a line of text, so that one comparison checks which calls came, with
    // which FIDs, in what order and how often.
    void FL_DelPicInfo(int32_t FID) override { events.push_back("del " + std::to_string(FID)); }
    void FL_CopyPicInfo(int32_t dst, int32_t src) override
    {
        events.push_back("copy " + std::to_string(dst) + " " + std::to_string(src));
    }
    void ResetPicInfoOrder() override { events.push_back("reset"); }
    std::vector<std::string> events;
};

class Files : public CatalogueTest {
protected:
    Files() : CatalogueTest("files", kNow) {}
    void SetUp() override
    {
        CatalogueTest::SetUp();
        // A fatal failure inside the base SetUp only returns from that function, so it has to be
        // asked for here before going on.
        if (HasFatalFailure()) return;
        // The recorder is installed before FL_ResetIndex, which tells the picture table to reset
        // its order too. Clearing the events afterwards keeps that call out of each test's list.
        SetFilePicInfoTable(&pics_);
        SetFolderList(&tree_);
        FL_ResetIndex();
        pics_.events.clear();
    }
    void TearDown() override
    {
        // Both globals point at members of this fixture, so they are cleared before it goes away.
        SetFolderList(nullptr);
        SetFilePicInfoTable(nullptr);
        CatalogueTest::TearDown();
    }

    // The FID must be registered: for an unknown one the index is -1 and the cast makes it a huge
    // subscript. The reference holds only until the array grows.
    const FileRec& At(int32_t FID) { return FileDB.Data.Recs[static_cast<size_t>(FL_FileIndex(FID))]; }
    int32_t Live() const
    {
        int32_t n = 0;
        // Deleted records stay below Count as holes with FID -1, so Count alone does not tell how
        // many files there are.
        for (int32_t s = 0; s < FileDB.Data.Count; ++s) n += FileDB.Data.Recs[static_cast<size_t>(s)].FID >= 0;
        return n;
    }
    // Registers the names in folder X:\dir (made on the disk when `onDisk`).
    std::vector<int32_t> AddNames(const std::string& dir, const std::vector<std::string>& names)
    {
        // For a folder that is already registered this gives the number it has, so a test can call
        // AddNames for the same folder again and again.
        const int32_t did = AddFolder(x_.Win(dir), -1);
        std::vector<int32_t> fids;
        FL_AddDirFiles(fids, did, names, static_cast<int32_t>(names.size()));
        return fids;
    }

    MediaDrive x_{'X', DriveType::Fixed, "DATA", 0x1234};
    RecordingPicInfo pics_;
    FakeTree tree_;
};

// Puts a record straight into the table, as a catalogue load does.
void PutRec(int32_t slot, int32_t FID, int32_t DID, const std::string& name)
{
    // Bypasses the registration functions, so neither sorted order learns of the record. Call
    // FL_ResetIndex after the last PutRec and before a lookup.
    auto& t = FileDB.Data;
    // Keeps at least one spare slot behind the new one: writing slot 0 into a one-slot array makes
    // it two slots.
    if (t.Recs.Size() <= static_cast<size_t>(slot) + 1) t.Recs.Items.resize(static_cast<size_t>(slot) + 2);
    // Resizing Items directly does not mark the array as sized, so the flag is set by hand.
    t.Recs.Sized = true;
    t.Count = std::max(t.Count, slot + 1);
    FileRec& r = t.Recs[static_cast<size_t>(slot)];
    r = FileRec{};
    r.FID = FID;
    r.DID = DID;
    r.FileName = name;
}

std::vector<std::string> KeyOrderNames()
{
    std::vector<std::string> out;
    // The order holds slot numbers, not FIDs, so each entry is used directly as a subscript.
    for (int32_t p : FileKeyOrder) {
        const FileRec& r = FileDB.Data.Recs[static_cast<size_t>(p)];
        out.push_back(r.FID < 0 ? "(hole)" : std::to_string(r.DID) + ":" + r.FileName);
    }
    return out;
}

void SetMTime(const std::string& host, int y, int mo, int d, int h, int mi, int s)
{
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // Lets mktime find out whether summer time applies, so that the hour given is local time as
    // written.
    t.tm_isdst = -1;
    // The first entry is the access time and the second the modification time; both get the same
    // second with no fraction.
    const timespec times[2] = {{std::mktime(&t), 0}, {std::mktime(&t), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
}

// ---------------------------------------------------------------- keys and orders

TEST_F(Files, KeysSortByFolderNumberThenNameByCodeUnits)
{
    // A key is the folder number as eight upper-case hexadecimal digits followed by the name: 26
    // is 1A. The fixed width makes text order agree with numeric order, so 255 (000000FF) comes
    // before 4096 (00001000).
    EXPECT_EQ(FL_FileKey(26, "a.jpg"), "0000001Aa.jpg");
    EXPECT_EQ(FL_FileKey(4096, ""), "00001000");
    PutRec(0, 0, 4096, "a");
    PutRec(1, 1, 255, "b");
    PutRec(2, -1, -1, "");
    PutRec(3, 2, 0, "a.jpg");
    PutRec(4, 3, 0, "B.jpg");
    FL_ResetIndex();
    // The hole comes first, and within folder 0 the capital B precedes the small a because names
    // are compared by code, not by alphabet.
    EXPECT_EQ(KeyOrderNames(), (std::vector<std::string>{"(hole)", "0:B.jpg", "0:a.jpg", "255:b", "4096:a"}));
    EXPECT_EQ(FL_CheckIndex(), 0);
    // The answer is the slot in the table, not the place in the order: 4096:a is last in key order
    // but was put into slot 0.
    EXPECT_EQ(FL_KeyIndex(4096, "a"), 0);
    EXPECT_EQ(FL_KeyIndex(0, "B.jpg"), 4);
    EXPECT_EQ(FL_KeyIndex(0, "b.jpg"), -1);
    // The hole is part of the order, yet its own folder number and empty name must not find it.
    EXPECT_EQ(FL_KeyIndex(-1, ""), -1);
    EXPECT_EQ(pics_.events, std::vector<std::string>{"reset"});
}

TEST_F(Files, NamesOrderByUtf16CodeUnitsInRebuildAndInsertAlike)
{
    // U+F03A (a host ':') is above the surrogates of U+20BB7 in UTF-16, below them in UTF-8.
    const std::vector<std::string> names = {"a\xEF\x80\xBA" "b.jpg", "\xF0\xA0\xAE\xB7.jpg", "z.jpg", "\xEF\xBD\x81.jpg"};
    const std::vector<int32_t> fids = AddNames("P", names);
    const int32_t did = FindFolder(x_.Win("P"), -1);
    // Looks up each name by its key and compares the FID found there. If insertion and lookup
    // ordered names differently, some names would be missed although their records exist.
    auto allFound = [&] {
        for (size_t i = 0; i < names.size(); ++i) {
            const int32_t p = FL_KeyIndex(did, names[i]);
            if (p < 0 || FileDB.Data.Recs[static_cast<size_t>(p)].FID != fids[i]) return false;
        }
        return FL_CheckIndex() == 0;
    };
    EXPECT_TRUE(allFound());
    // The order built by inserting names is kept, to be compared with the one that a full rebuild
    // gives for the same records.
    const std::vector<std::string> inserted = KeyOrderNames();
    FL_ResetIndex();
    EXPECT_TRUE(allFound());
    EXPECT_EQ(KeyOrderNames(), inserted);
    // More names into the rebuilt orders.
    const std::vector<int32_t> more = AddNames("P", {"\xEF\x80\xBA.jpg", "\xF0\x9F\x98\x80.jpg", "A.jpg"});
    // The first four names took FIDs 0 to 3, so these go on from 4.
    EXPECT_EQ(more, (std::vector<int32_t>{4, 5, 6}));
    EXPECT_TRUE(allFound());
    EXPECT_GE(FL_KeyIndex(did, "\xF0\x9F\x98\x80.jpg"), 0);
    const std::vector<std::string> merged = KeyOrderNames();
    FL_ResetIndex();
    EXPECT_EQ(KeyOrderNames(), merged);
}

TEST_F(Files, CheckIndexHoldsAfterRandomOperationsAndFindsABrokenOrder)
{
    // A fixed seed, and remainders instead of a library distribution, so a failing round number
    // can be reproduced.
    std::mt19937 rng(7);
    std::vector<std::string> pool;
    // Some names differ only in case: i = 1 gives img1.jpg and i = 18 gives IMG1.JPG. The pool
    // also repeats names, so files are registered again as well as anew.
    for (int i = 0; i < 40; ++i) pool.push_back((i % 3 ? "img" : "IMG") + std::to_string(i % 17) + (i % 2 ? ".jpg" : ".JPG"));
    for (int round = 0; round < 300; ++round) {
        const std::string dir = "D" + std::to_string(rng() % 4);
        const std::string& name = pool[rng() % pool.size()];
        switch (rng() % 7) {
        case 0: AddNames(dir, {name, name + "x"}); break;
        case 1: FL_AddFile(x_.Win(dir + "\\" + name)); break;
        case 2: {
            // FIDs are drawn from 0 to 59 whether or not they are registered, so unknown ones and
            // ones already deleted are tried too.
            std::vector<int32_t> v{static_cast<int32_t>(rng() % 60)};
            FL_Delete(v, 1);
            break;
        }
        // Renames take names no file has (on the disk a rename never makes two equal names).
        case 3: FL_SetName(static_cast<int32_t>(rng() % 60), name + "~" + std::to_string(round)); break;
        case 4: {
            std::vector<int32_t> fids;
            FL_AddFiles(fids, {x_.Win(dir + "\\" + name), x_.Win("E\\" + name)}, 2);
            break;
        }
        case 5:
            FL_Rename(AddFolder(x_.Win(dir), -1), {static_cast<int32_t>(rng() % 60)}, {name + "~" + std::to_string(round)}, 1);
            break;
        case 6: {
            std::vector<int32_t> keep;
            FL_GetDirFIDs(keep, AddFolder(x_.Win(dir), -1));
            // Leaves out the folder's last file, which FL_DelMissing then has to drop. An empty
            // folder is passed on as an empty list.
            if (!keep.empty()) keep.pop_back();
            FL_DelMissing(keep, static_cast<int32_t>(keep.size()), AddFolder(x_.Win(dir), -1));
            break;
        }
        }
        // The batch operations may leave the orders stale, and FL_CheckIndex has to see them
        // current, so this lookup comes first.
        FL_FileIndex(0); // rebuilds when stale
        ASSERT_EQ(FL_CheckIndex(), 0) << "round " << round;
        // Every live record is found both ways.
        for (int32_t s = 0; s < FileDB.Data.Count; ++s) {
            const FileRec& r = FileDB.Data.Recs[static_cast<size_t>(s)];
            if (r.FID < 0) continue;
            ASSERT_EQ(FL_FileIndex(r.FID), s);
            ASSERT_EQ(FileDB.Data.Recs[static_cast<size_t>(FL_KeyIndex(r.DID, r.FileName))].FID >= 0, true);
        }
    }
    // With fewer than two entries the swap of first and last would change nothing.
    ASSERT_GE(FileOrderCount, 2);
    std::swap(FileKeyOrder[0], FileKeyOrder[static_cast<size_t>(FileOrderCount) - 1]);
    EXPECT_EQ(FL_CheckIndex(), -1);
    FL_ResetIndex();
    EXPECT_EQ(FL_CheckIndex(), 0);
    // The key order was repaired by the rebuild just above, so this -1 can come only from the FID
    // order.
    std::swap(FileFIDOrder[0], FileFIDOrder[static_cast<size_t>(FileOrderCount) - 1]);
    EXPECT_EQ(FL_CheckIndex(), -1);
}

// ---------------------------------------------------------------- IDs and slots

TEST_F(Files, FidsAreGivenAsTheLargestPlusOneAndHolesAreFilledOnlyBySingleRegistration)
{
    EXPECT_EQ(FL_FileIndex(0), -1);
    // The lookup in an untouched table has given the array its first slot.
    ASSERT_EQ(FileDB.Data.Recs.Size(), 1u);
    EXPECT_EQ(FL_AddFile(x_.Win("a.jpg")), 0);
    EXPECT_EQ(FileDB.Data.Count, 1);
    // The first registration makes room for 100 slots more than it needs, and the spare slots are
    // written to the file and read back with the rest.
    EXPECT_EQ(FileDB.Data.Recs.Size(), 101u);
    const std::string file = FileDBFile;
    ASSERT_TRUE(WriteRecordFile(file, FileDB));
    FileDBRec back;
    ASSERT_TRUE(ReadRecordFile(file, back));
    EXPECT_EQ(back.Data.Recs.Size(), 101u);
    EXPECT_EQ(back.Data.Count, 1);

    EXPECT_EQ(FL_AddFile(x_.Win("b.jpg")), 1);
    EXPECT_EQ(FL_AddFile(x_.Win("c.jpg")), 2);
    // The largest is given again after its delete; a middle one is not.
    FL_Delete({2}, 1);
    // With 0 and 1 left, the largest plus one is 2 again. After 1 is deleted below, 2 is still the
    // largest, so the next file gets 3.
    EXPECT_EQ(FL_AddFile(x_.Win("d.jpg")), 2);
    EXPECT_EQ(FL_FileIndex(2), 2); // it filled the hole
    FL_Delete({1}, 1);
    EXPECT_EQ(FL_AddFile(x_.Win("e.jpg")), 3);
    EXPECT_EQ(FL_FileIndex(3), 1); // the first hole
    FL_Delete({0}, 1);
    // Batch registrations append even with a hole at slot 0.
    std::vector<int32_t> fids;
    // The hole at slot 0 is passed over: FIDs 4 and 5 go into slots 3 and 4, behind the three
    // slots in use.
    EXPECT_EQ(FL_AddFiles(fids, {x_.Win("f.jpg"), x_.Win("a.jpg")}, 2), 2);
    EXPECT_EQ(fids, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(FL_FileIndex(4), 3);
    EXPECT_EQ(FL_FileIndex(5), 4);
    // Only g.jpg is new. f.jpg is found as FID 4, and the result keeps the order of the names
    // given.
    EXPECT_EQ(AddNames("", {"g.jpg", "f.jpg"}), (std::vector<int32_t>{6, 4}));
    EXPECT_EQ(FL_FileIndex(6), 5);
    EXPECT_EQ(FileDB.Data.Recs[0].FID, -1);
    EXPECT_EQ(FL_CheckIndex(), 0);
}

TEST_F(Files, BatchRegistrationGrowsTheArrayOnceBeyondItsNeed)
{
    std::vector<std::string> names;
    for (int i = 0; i < 250; ++i) names.push_back("n" + std::to_string(i));
    AddNames("", names);
    EXPECT_EQ(FileDB.Data.Count, 250);
    // 250 records plus 101 slots beyond them. One more name fits into that reserve, so the size
    // stays.
    EXPECT_EQ(FileDB.Data.Recs.Size(), 351u);
    AddNames("", {"x1"});
    EXPECT_EQ(FileDB.Data.Recs.Size(), 351u);
}

TEST_F(Files, ANameListedTwiceInOneBatchIsOneRecord)
{
    const int32_t did = AddFolder(x_.Win("P"), -1);
    std::vector<int32_t> fids;
    // The return value counts new records only, while the list has one entry per name: a repeat
    // gets the FID given earlier in the same batch and an empty name gets -1.
    EXPECT_EQ(FL_AddDirFiles(fids, did, {"a", "b", "a", "", "b"}, 5), 2);
    EXPECT_EQ(fids, (std::vector<int32_t>{0, 1, 0, -1, 1}));
    // Whole paths behave the same way: P\a is already known as 0, both entries for Q\c share FID
    // 2, and a path that ends at the folder has no name and gives -1.
    EXPECT_EQ(FL_AddFiles(fids, {x_.Win("Q\\c"), x_.Win("P\\a"), x_.Win("Q\\c"), x_.Win("Q\\")}, 4), 1);
    EXPECT_EQ(fids, (std::vector<int32_t>{2, 0, 2, -1}));
    EXPECT_EQ(Live(), 3);
    EXPECT_EQ(FL_CheckIndex(), 0);
}

TEST_F(Files, NegativeIdsAreNeverRegistered)
{
    PutRec(0, -1, -1, "");
    PutRec(1, 0, 0, "a");
    FL_ResetIndex();
    ASSERT_EQ(FileOrderCount, 2); // the hole is in the orders, FID -1 first
    FileRec rec;
    // A mark to show that a failed FL_GetRec leaves the caller's record as it was.
    rec.FileName = "untouched";
    EXPECT_EQ(FL_FileIndex(-1), -1);
    EXPECT_EQ(FL_GetRec(rec, -1), -1);
    EXPECT_EQ(rec.FileName, "untouched");
    EXPECT_EQ(FL_GetPath(-1), "");
    EXPECT_EQ(FL_GetName(-1), "");
    EXPECT_EQ(FL_GetDID(-1), -1);
    EXPECT_EQ(FL_SetDate(-1, 2, 0), -1);
    EXPECT_EQ(FL_SetName(-1, "x"), -1);
    FL_Delete({-1}, 1);
    EXPECT_EQ(FileOrderCount, 2);
    // A registration takes the loaded hole out of the orders as it fills it.
    EXPECT_EQ(FL_AddFile(x_.Win("b.jpg")), 1);
    EXPECT_EQ(FL_FileIndex(1), 0);
    // Still two: the loaded hole left the orders and the new record came in.
    EXPECT_EQ(FileOrderCount, 2);
    EXPECT_TRUE(FileOrderValid);
    EXPECT_EQ(FL_CheckIndex(), 0);
    // A freed information slot has FID -1 too.
    FileInfoRec info;
    FL_InitInfo(info);
    info.FID = 0;
    info.FileMemo = "m";
    ASSERT_EQ(FL_SetInfo(info), 0);
    // Freeing sets the slot's FID to -1 but leaves the memo in it. A lookup of -1 that compared
    // only numbers would hand out that old memo.
    FL_DelInfo(0);
    FileInfoRec out;
    EXPECT_EQ(FL_GetInfo(out, -1), 0);
    EXPECT_EQ(out.FileMemo, "");
    EXPECT_EQ(FL_InfoIndex(-1), -1);
    info.FID = -1;
    EXPECT_EQ(FL_SetInfo(info), -1);
    EXPECT_EQ(FileInfoDB.Data.Recs[0].FileMemo, "m"); // the free slot kept its fields
}

// ---------------------------------------------------------------- records from the disk

TEST_F(Files, NewRecordsTakeTheClockAndTheFilesFacts)
{
    fs::create_directories(x_.Host("P"));
    x_.Put("P\\a.jpg", "12345");
    // Set after the file is written, because writing would move the time again.
    SetMTime(x_.Host("P/a.jpg"), 2002, 3, 4, 15, 6, 7);
    const int32_t a = FL_AddFile(x_.Win("P\\a.jpg"));
    FileRec r;
    ASSERT_EQ(FL_GetRec(r, a), 0);
    EXPECT_EQ(r.FileName, "a.jpg");
    EXPECT_EQ(r.FileSize, 5);
    // 37319 is 2002-03-04 as a day number, and 15:06:07 is 54367 seconds, or 0.629247685 of a day.
    EXPECT_NEAR(r.FileDate, 37319.629247685, 1e-8);
    EXPECT_NEAR(r.RegDate, kNowDate, 1e-8);
    // Compared exactly: the three dates must hold the same value.
    EXPECT_EQ(r.UpdDate, r.RegDate);
    EXPECT_EQ(r.UseDate, r.RegDate);
    EXPECT_EQ(r.Pmd, -1);
    // The combined value is 0 only if each of the three fields is 0.
    EXPECT_EQ(r.Reserved1 | r.Reserved2 | r.Reserved3, 0);
    EXPECT_EQ(FL_GetPath(a), "X:\\P\\a.jpg");
    EXPECT_EQ(FL_GetDirPath(a), "X:\\P\\");
    EXPECT_EQ(FL_GetDID(a), FindFolder(x_.Win("P"), -1));

    // Missing files, a folder and a FIFO at the path: the path's name, no length, no date.
    fs::create_directories(x_.Host("P/sub.jpg"));
    // Opening a FIFO for reading waits for a writer, so a test of the path that opened it this way
    // would hang here.
    ASSERT_EQ(::mkfifo(x_.Host("P/pipe.jpg").c_str(), 0600), 0);
    for (const char* name : {"gone.jpg", "sub.jpg", "pipe.jpg"}) {
        const int32_t f = FL_AddFile(x_.Win(std::string("P\\") + name));
        ASSERT_EQ(FL_GetRec(r, f), 0) << name;
        EXPECT_EQ(r.FileName, name);
        EXPECT_EQ(r.FileSize, -1);
        EXPECT_EQ(r.FileDate, 0);
        // Registered once: a second call finds it by the path's name.
        EXPECT_EQ(FL_AddFile(x_.Win(std::string("P\\") + name)), f);
    }
    // The file a.jpg and the three paths that are no ordinary files have one record each; the
    // repeated calls added none.
    EXPECT_EQ(Live(), 4);
    // No file name, no volume: nothing registered.
    EXPECT_EQ(FL_AddFile(x_.Win("P\\")), -1);
    EXPECT_EQ(FL_AddFile("\\\\nowhere"), -1);
    EXPECT_EQ(Live(), 4);
}

// A folder's listing hands its facts over: the records are those the disk would give, one
// registration date for the whole folder; a file the listing could not ask is asked again.
TEST_F(Files, RecordsFromAListingsFactsEqualThoseFromTheDisk)
{
    fs::create_directories(x_.Host("P"));
    fs::create_directories(x_.Host("Q"));
    // Two folders with equal contents, one for each way of registering, so that the records can be
    // compared field by field.
    for (const char* dir : {"P", "Q"}) {
        x_.Put(std::string(dir) + "\\a.jpg", "12345");
        x_.Put(std::string(dir) + "\\b.jpg", "");
        SetMTime(x_.Host(std::string(dir) + "/a.jpg"), 2002, 3, 4, 15, 6, 7);
        SetMTime(x_.Host(std::string(dir) + "/b.jpg"), 2011, 12, 13, 1, 2, 3);
    }
    // Exactly 2^32 bytes: the lower 32 bits are zero, so a length merely cut to 32 bits would be
    // stored as 0 and not as the largest value.
    ASSERT_EQ(::truncate(x_.Host("Q/b.jpg").c_str(), 0x100000000LL), 0);
    ASSERT_EQ(::truncate(x_.Host("P/b.jpg").c_str(), 0x100000000LL), 0);
    // Changing the length also changed the modification time, so it is set again.
    SetMTime(x_.Host("P/b.jpg"), 2011, 12, 13, 1, 2, 3);
    SetMTime(x_.Host("Q/b.jpg"), 2011, 12, 13, 1, 2, 3);
    std::vector<std::string> names;
    std::vector<ListedFileFacts> facts;
    ASSERT_EQ(ListDirFilesWithFacts(x_.Win("P"), names, facts), 2);
    facts[0].Written += 1; // a stand-in date shows that the listing's facts are taken
    std::vector<int32_t> viaFacts, viaDisk;
    FL_AddDirFiles(viaFacts, AddFolder(x_.Win("P"), -1), names, 2, facts);
    FL_AddDirFiles(viaDisk, AddFolder(x_.Win("Q"), -1), names, 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        // Copies, so that neither depends on where the table keeps its records.
        const FileRec a = At(viaFacts[i]), b = At(viaDisk[i]);
        EXPECT_EQ(a.FileName, b.FileName);
        EXPECT_EQ(a.FileSize, b.FileSize);
        EXPECT_EQ(a.FileDate, b.FileDate + (i == 0 ? 1 : 0));
        EXPECT_NEAR(a.RegDate, kNowDate, 1e-8);
        EXPECT_EQ(a.UpdDate, a.RegDate);
        EXPECT_EQ(a.UseDate, a.RegDate);
        EXPECT_EQ(a.Pmd, -1);
    }
    EXPECT_EQ(At(viaFacts[1]).FileSize, INT32_MAX);
    // Unknown facts: the disk is asked.
    x_.Put("P\\c.jpg", "123");
    std::vector<int32_t> one;
    // One default-made entry, which stands for a file whose facts the listing could not get. The
    // length of 3 shows that the disk was asked.
    FL_AddDirFiles(one, AddFolder(x_.Win("P"), -1), {"c.jpg"}, 1, std::vector<ListedFileFacts>(1));
    EXPECT_EQ(At(one[0]).FileSize, 3);
    EXPECT_EQ(FL_CheckIndex(), 0);
}

// A whole folder's names are looked up at once: each gets the record a lookup of it alone
// finds, a name two records hold (a damaged catalogue) included, and the rest are registered.
TEST_F(Files, AWholeFolderIsLookedUpAsEachNameAlone)
{
    const int32_t did = AddFolder(x_.Win("P"), -1);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("n" + std::to_string(100 + i) + ".jpg");
    const std::vector<std::string> half(names.begin(), names.begin() + 20);
    std::vector<int32_t> first, all;
    FL_AddDirFiles(first, did, half, 20);
    PutRec(FileDB.Data.Count, 500, did, "n105.jpg");
    FL_ResetIndex();
    // Two records now have the same key. Which of them a single lookup finds is not laid down
    // here; the batch only has to find the same one.
    const int32_t twice = FileDB.Data.Recs[static_cast<size_t>(FL_KeyIndex(did, "n105.jpg"))].FID;
    EXPECT_EQ(FL_AddDirFiles(all, did, names, 40), 20);
    ASSERT_EQ(all.size(), 40u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(all[i], i == 5 ? twice : first[i]) << names[i];
    for (int i = 20; i < 40; ++i) {
        // The record placed by hand has FID 500, so the twenty new names go on from 501.
        EXPECT_EQ(all[i], 501 + (i - 20)) << names[i];
        EXPECT_EQ(FL_GetName(all[i]), names[i]);
    }
}

// Lookups of one file in a row answer from the last position only while it still holds the file.
TEST_F(Files, ARepeatedLookupFollowsTheRecordsThatTakeItsPlace)
{
    const int32_t a = FL_AddFile(x_.Win("a.jpg"));
    const int32_t b = FL_AddFile(x_.Win("b.jpg"));
    const int32_t c = FL_AddFile(x_.Win("c.jpg"));
    EXPECT_EQ(FL_FileIndex(b), 1);
    // Asked twice so that the second answer can come from the remembered position before the
    // record there is taken away.
    EXPECT_EQ(FL_FileIndex(b), 1);
    FL_Delete({b}, 1);
    EXPECT_EQ(FL_FileIndex(b), -1);
    const int32_t d = FL_AddFile(x_.Win("d.jpg")); // fills the hole at 1
    // Slot 1, where b was last found, now holds d. An answer from the remembered position without
    // a check of its FID would return 1 here.
    EXPECT_EQ(FL_FileIndex(b), -1);
    EXPECT_EQ(FL_FileIndex(d), 1);
    EXPECT_EQ(FL_GetName(d), "d.jpg");
    // The table replaced whole, as a catalogue load does: the same slot now holds another FID.
    PutRec(1, 40, FL_GetDID(a), "e.jpg");
    PutRec(2, 41, FL_GetDID(a), "f.jpg");
    // Slots 1 and 2 were overwritten in place, so d and c are gone and only a, in slot 0, is still
    // the same file.
    FL_ResetIndex();
    EXPECT_EQ(FL_FileIndex(d), -1);
    EXPECT_EQ(FL_FileIndex(c), -1);
    EXPECT_EQ(FL_FileIndex(40), 1);
    EXPECT_EQ(FL_GetName(41), "f.jpg");
    EXPECT_EQ(FL_FileIndex(a), 0);
}

TEST_F(Files, LengthsBeyondThirtyOneBitsAreStoredAsTheLargestValue)
{
    x_.Put("big.jpg", "");
    // Above 2147483647. Forced into a signed 32-bit number, this length would become negative.
    fs::resize_file(x_.Host("big.jpg"), 3'000'000'000ull);
    const int32_t f = FL_AddFile(x_.Win("big.jpg"));
    EXPECT_EQ(At(f).FileSize, 2147483647);
    fs::resize_file(x_.Host("big.jpg"), 10);
    FL_UpdateStat(f);
    EXPECT_EQ(At(f).FileSize, 10);
    // Cut to 32 bits, this length would be 705032704, a believable but wrong value, so it tests
    // more than the sign.
    fs::resize_file(x_.Host("big.jpg"), 5'000'000'000ull);
    FL_UpdateStat(f);
    EXPECT_EQ(At(f).FileSize, 2147483647);
    // Gone from the disk: the old facts stay.
    fs::remove(x_.Host("big.jpg"));
    FL_UpdateStat(f);
    EXPECT_EQ(At(f).FileSize, 2147483647);
    FL_UpdateStat(99); // unregistered: nothing
}

TEST_F(Files, NamesDifferingInCaseAreTwoFilesWithTheirOwnData)
{
    // Needs a host file system that tells upper and lower case apart; the two lengths show which
    // file each record took its facts from.
    x_.Put("IMG.JPG", "1");
    x_.Put("img.jpg", "22");
    const std::vector<int32_t> fids = AddNames("", {"IMG.JPG", "img.jpg"});
    ASSERT_EQ(fids.size(), 2u);
    EXPECT_NE(fids[0], fids[1]);
    for (int i = 0; i < 2; ++i) {
        FileInfoRec info;
        FL_GetInfo(info, fids[static_cast<size_t>(i)]);
        info.FileMemo = "memo " + std::to_string(i);
        EXPECT_EQ(FL_SetInfo(info), 0);
    }
    EXPECT_EQ(FL_FindFile(x_.Win("IMG.JPG")), fids[0]);
    EXPECT_EQ(FL_FindFile(x_.Win("img.jpg")), fids[1]);
    EXPECT_EQ(FL_FindFile(x_.Win("Img.jpg")), -1);
    EXPECT_EQ(FL_FindFile(x_.Win("Q\\img.jpg")), -1); // folder not registered
    // Searching in an unknown folder must not register that folder.
    EXPECT_TRUE(GetFolderPath(FindFolder(x_.Win("Q"), -1)).empty());
    FileInfoRec info;
    ASSERT_EQ(FL_GetInfo(info, fids[1]), 1);
    EXPECT_EQ(info.FileMemo, "memo 1");
    EXPECT_EQ(At(fids[0]).FileSize, 1);
    EXPECT_EQ(At(fids[1]).FileSize, 2);
}

TEST_F(Files, AFileRenamedOnTheDiskIsANewFileAndTheOldRecordGoesWithItsData)
{
    x_.Put("A.JPG", "a");
    const int32_t did = AddFolder(x_.Win(""), -1);
    // The first of the two FIDs. keep.jpg is the neighbour that has to survive the clean-up below.
    const int32_t old = AddNames("", {"A.JPG", "keep.jpg"})[0];
    FileInfoRec info;
    FL_GetInfo(info, old);
    info.FileTitle = "title";
    ASSERT_EQ(FL_SetInfo(info), 0);
    // Puts the file into a virtual folder too, to show that dropping its record removes the
    // membership as well.
    const int32_t vf = AddVFolder("search", {old}, 1);
    ASSERT_EQ(platform::host::Rename(x_.Host("A.JPG"), x_.Host("a.jpg")), 0);
    const std::vector<int32_t> now = AddNames("", {"a.jpg", "keep.jpg"});
    EXPECT_NE(now[0], old);
    pics_.events.clear();
    // The list names the files the folder still has; every other file registered in that folder is
    // dropped together with its information and picture records.
    FL_DelMissing(now, 2, did);
    EXPECT_EQ(FL_FileIndex(old), -1);
    EXPECT_EQ(FL_InfoIndex(old), -1);
    EXPECT_EQ(pics_.events, std::vector<std::string>{"del " + std::to_string(old)});
    std::vector<int32_t> members;
    EXPECT_EQ(GetVFolderFIDs(vf, members), 0);
    std::vector<int32_t> held;
    EXPECT_EQ(FL_GetDirFIDs(held, did), 2);
    // keep.jpg was registered first and sits in the lower slot, so it precedes a.jpg although the
    // list passed above had them the other way round.
    EXPECT_EQ(held, (std::vector<int32_t>{now[1], now[0]})); // table order
    // Nothing more to drop; an unregistered folder has nothing.
    FL_DelMissing(now, 2, did);
    EXPECT_EQ(FL_GetDirFIDs(held, did), 2);
    EXPECT_EQ(FL_GetDirFIDs(held, 999), 0);
    std::vector<int32_t> none;
    EXPECT_EQ(FL_AddDirFiles(none, 999, {"a.jpg"}, 1), 0);
    // An unregistered folder registers nothing, but the result still has one entry per name, each
    // -1.
    EXPECT_EQ(none, std::vector<int32_t>{-1});
}

TEST_F(Files, DirFidsComeInTableOrderWhetherTheOrdersAreCurrentOrNot)
{
    // Registered out of alphabetical order, so that a list taken from the key order without
    // putting it back into slot order would be noticed.
    const std::vector<int32_t> p = AddNames("P", {"z", "b", "m"});
    const std::vector<int32_t> q = AddNames("Q", {"a"});
    FL_AddFile(x_.Win("P\\c"));
    const int32_t did = FindFolder(x_.Win("P"), -1);
    std::vector<int32_t> fids;
    ASSERT_TRUE(FileOrderValid);
    EXPECT_EQ(FL_GetDirFIDs(fids, did), 4);
    EXPECT_EQ(fids, (std::vector<int32_t>{p[0], p[1], p[2], 4}));
    // Marks the orders as stale by hand so that the same question is answered without current
    // orders. FID 4 is P\c, registered after the file in Q.
    FileOrderValid = false;
    EXPECT_EQ(FL_GetDirFIDs(fids, did), 4);
    EXPECT_EQ(fids, (std::vector<int32_t>{p[0], p[1], p[2], 4}));
}

// ---------------------------------------------------------------- changing records

TEST_F(Files, SetDateModesSetOneTwoOrThreeDates)
{
    const int32_t f = FL_AddFile(x_.Win("a.jpg"));
    struct Case {
        int16_t mode;
        double date;
        bool use, upd, reg;
    };
    const double later = kNowDate + 1.5;
    // A mode of 0 sets the last use, 1 the update as well, and 2 or more the registration too; 7
    // acts like 2. A date of 0 means the clock's time, any other date is taken as given.
    for (const Case& c : {Case{0, 0, true, false, false}, Case{1, 0, true, true, false}, Case{2, 0, true, true, true},
                          Case{7, 0, true, true, true}, Case{1, 40000.25, true, true, false}}) {
        // The reference stays good through the pass because no file is registered in the loop.
        FileRec& r = FileDB.Data.Recs[static_cast<size_t>(FL_FileIndex(f))];
        // The value 1 marks a date as untouched, so the checks also catch a mode that sets too
        // much.
        r.UseDate = r.UpdDate = r.RegDate = 1;
        // 36 hours after the registration, which is the 1.5 days added in later.
        clock_.SetNow(kNow.addSecs(36 * 3600));
        EXPECT_EQ(FL_SetDate(f, c.mode, c.date), 0);
        const double want = c.date == 0 ? later : c.date;
        EXPECT_NEAR(r.UseDate, c.use ? want : 1, 1e-8) << c.mode;
        EXPECT_NEAR(r.UpdDate, c.upd ? want : 1, 1e-8) << c.mode;
        EXPECT_NEAR(r.RegDate, c.reg ? want : 1, 1e-8) << c.mode;
    }
    EXPECT_EQ(FL_SetDate(42, 0, 0), -1);
}

TEST_F(Files, NamesChangeExactlyAndKeepTheOrdersCurrent)
{
    const std::vector<int32_t> f = AddNames("P", {"a.jpg", "b.jpg"});
    const int32_t did = FindFolder(x_.Win("P"), -1);
    EXPECT_EQ(FL_SetName(f[0], "a.jpg"), 0);
    EXPECT_TRUE(FileOrderValid);
    EXPECT_EQ(FL_SetName(f[0], "A.jpg"), 0);
    EXPECT_EQ(FL_GetName(f[0]), "A.jpg");
    EXPECT_TRUE(FileOrderValid);
    EXPECT_EQ(FL_CheckIndex(), 0);
    EXPECT_EQ(FL_KeyIndex(did, "A.jpg"), FL_FileIndex(f[0]));
    EXPECT_EQ(FL_KeyIndex(did, "a.jpg"), -1);

    // Returns 1 because only b.jpg changes: the first file already has its name and 77 is not
    // registered.
    EXPECT_EQ(FL_SetNames({f[0], f[1], 77}, {"A.jpg", "c.jpg", "x"}, 3), 1);
    EXPECT_FALSE(FileOrderValid);
    // The batch left the orders stale, and this lookup rebuilds them before it searches.
    EXPECT_EQ(FL_KeyIndex(did, "c.jpg"), FL_FileIndex(f[1]));

    // Moves take the path's last component as the name; runs into one folder register it once.
    EXPECT_EQ(FL_MoveFiles({f[0], f[1], 99}, {x_.Win("Q\\n1.jpg"), x_.Win("Q\\N2.JPG"), x_.Win("R\\z")}, 3), 0);
    const int32_t q = FindFolder(x_.Win("Q"), -1);
    EXPECT_EQ(FL_GetPath(f[0]), "X:\\Q\\n1.jpg");
    EXPECT_EQ(FL_GetPath(f[1]), "X:\\Q\\N2.JPG");
    EXPECT_EQ(FL_KeyIndex(q, "N2.JPG"), FL_FileIndex(f[1]));
    // The entry for R belonged to the unregistered FID 99, so its folder is not registered either.
    EXPECT_EQ(FindFolder(x_.Win("R"), -1), -1);
    // A destination without a volume leaves the record where it was.
    EXPECT_EQ(FL_MoveFiles({f[0]}, {"\\\\nowhere\\x.jpg"}, 1), 0);
    EXPECT_EQ(FL_GetPath(f[0]), "X:\\Q\\n1.jpg");
    EXPECT_EQ(FL_CheckIndex(), 0);
}

TEST_F(Files, ANewNameTakesItsPlaceFromTheStaleRecordThatHeldIt)
{
    // b.jpg went from the disk while catalogued; a.jpg has just taken its name there.
    const std::vector<int32_t> f = AddNames("P", {"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    const int32_t did = FindFolder(x_.Win("P"), -1);
    auto info = [](int32_t FID, const std::string& memo) {
        FileInfoRec r;
        FL_InitInfo(r);
        r.FID = FID;
        r.FileMemo = memo;
        // Adding gives 0 and replacing gives 1, so anything from 0 up means stored.
        ASSERT_GE(FL_SetInfo(r), 0);
    };
    info(f[0], "mine");
    info(f[1], "gone");
    // Two records of one folder cannot share a name. The file being renamed keeps its record and
    // memo, and the earlier holder of the name is deleted along with its information.
    EXPECT_EQ(FL_SetName(f[0], "b.jpg"), 0);
    EXPECT_EQ(FL_FileIndex(f[1]), -1);
    EXPECT_EQ(FL_InfoIndex(f[1]), -1);
    EXPECT_EQ(FL_FindFile(x_.Win("P\\b.jpg")), f[0]);
    FileInfoRec out;
    ASSERT_EQ(FL_GetInfo(out, f[0]), 1);
    EXPECT_EQ(out.FileMemo, "mine");
    // In one step: d.jpg takes the name c.jpg leaves, and no record goes for it; x.jpg held by
    // nobody changes nothing else.
    EXPECT_EQ(FL_SetNames({f[2], f[3]}, {"x.jpg", "c.jpg"}, 2), 2);
    EXPECT_EQ(FL_GetPath(f[2]), x_.Win("P\\x.jpg"));
    EXPECT_EQ(FL_GetPath(f[3]), x_.Win("P\\c.jpg"));
    // A stale holder in a batch goes too.
    const std::vector<int32_t> g = AddNames("P", {"e.jpg", "f.jpg"});
    // Here the holder of f.jpg is not part of the batch, so its record is dropped as in the single
    // rename above.
    EXPECT_EQ(FL_SetNames({g[0]}, {"f.jpg"}, 1), 1);
    EXPECT_EQ(FL_FileIndex(g[1]), -1);
    std::vector<int32_t> left;
    FL_GetDirFIDs(left, did);
    EXPECT_EQ(std::set<int32_t>(left.begin(), left.end()), (std::set<int32_t>{f[0], f[2], f[3], g[0]}));
    EXPECT_EQ(FL_CheckIndex(), 0);
}

TEST_F(Files, RenameOfAnUnregisteredFidDoesTheOthersAndReportsInTheLog)
{
    const std::vector<int32_t> f = AddNames("P", {"a.jpg", "b.jpg"});
    const int32_t q = AddFolder(x_.Win("Q"), -1);
    RunLog().LogStart(x_.Win("Kavrel.log"), 1, 100);
    // The unknown FID in the middle must not stop the entry after it. b.jpg keeps its name and
    // changes only its folder.
    EXPECT_EQ(FL_Rename(q, {f[0], 55, f[1]}, {"x.jpg", "y.jpg", "b.jpg"}, 3), -1);
    // The log is closed before it is read back below.
    RunLog().LogEnd();
    // This failure goes to the log only; no message box is shown.
    EXPECT_TRUE(box_.Calls().empty());
    EXPECT_EQ(FL_GetPath(f[0]), "X:\\Q\\x.jpg");
    EXPECT_EQ(FL_GetPath(f[1]), "X:\\Q\\b.jpg");
    EXPECT_TRUE(FileOrderValid);
    EXPECT_EQ(FL_CheckIndex(), 0);
    EXPECT_EQ(FL_KeyIndex(q, "x.jpg"), FL_FileIndex(f[0]));
    const std::string log = ReadTextFile(x_.Win("Kavrel.log"), "");
    EXPECT_NE(log.find("FL_Rename fatal error!!! FID:55"), std::string::npos) << log;
    EXPECT_EQ(FL_Rename(q, {f[0]}, {"x.jpg"}, 1), 0);
}

// ---------------------------------------------------------------- deleting and copying

TEST_F(Files, DeleteSkipsUnregisteredFidsAndDropsAFidListedTwiceOnce)
{
    const std::vector<int32_t> f = AddNames("P", {"a", "b", "c"});
    // A copy of the whole table, to show that unknown FIDs change nothing at all.
    const FileDBRec before = FileDB;
    FL_Delete({42, -3}, 2);
    EXPECT_EQ(FileDB, before);
    EXPECT_TRUE(pics_.events.empty());
    FL_Delete({f[1], f[1], 42}, 3);
    EXPECT_EQ(pics_.events, std::vector<std::string>{"del " + std::to_string(f[1])});
    EXPECT_EQ(FileDB.Data.Count, 3); // the slot stays as a hole
    const FileRec& hole = FileDB.Data.Recs[1];
    EXPECT_EQ(hole.FID, -1);
    EXPECT_EQ(hole.DID, -1);
    EXPECT_EQ(hole.FileName, "");
    // A record deleted in this session leaves the orders at once, unlike a hole that comes in with
    // a loaded table.
    EXPECT_EQ(FileOrderCount, 2);
    EXPECT_EQ(FL_CheckIndex(), 0);
}

TEST_F(Files, DroppingFilesAndFoldersTakesEveryRecordOfTheFile)
{
    const std::vector<int32_t> f = AddNames("P", {"a", "b"});
    const std::vector<int32_t> g = AddNames("P\\S", {"c"});
    const int32_t other = AddNames("Q", {"d"})[0];
    for (int32_t fid : {f[0], f[1], g[0], other}) {
        FileInfoRec info;
        FL_GetInfo(info, fid);
        info.KeyCount = 1;
        // One slot more than the keyword count: the array keeps a spare slot at its end.
        info.KeyIDs.ReDim(2);
        info.KeyIDs[0] = 3;
        ASSERT_EQ(FL_SetInfo(info), 0);
    }
    const int32_t v1 = AddVFolder("one", {f[0], other, g[0], f[1]}, 4);
    const int32_t v2 = AddVFolder("two", {g[0]}, 1);
    pics_.events.clear();
    // Takes the subfolder P\S with it, so the files of both folders go while the one in Q stays.
    DeleteFolderTree(FindFolder(x_.Win("P"), -1));
    for (int32_t fid : {f[0], f[1], g[0]}) {
        EXPECT_EQ(FL_FileIndex(fid), -1);
        EXPECT_EQ(FL_InfoIndex(fid), -1);
    }
    EXPECT_GE(FL_InfoIndex(other), 0);
    EXPECT_EQ(pics_.events.size(), 3u);
    std::vector<int32_t> members;
    EXPECT_EQ(GetVFolderFIDs(v1, members), 1);
    // The virtual folder itself remains and keeps only the file that still exists.
    EXPECT_EQ(members, std::vector<int32_t>{other});
    EXPECT_EQ(GetVFolderFIDs(v2, members), 0);
    EXPECT_EQ(FindFolder(x_.Win("P"), -1), -1);
    EXPECT_EQ(tree_.heard.size(), 2u);
    EXPECT_EQ(FL_CheckIndex(), 0);
}

TEST_F(Files, FileCopyGivesCopiesTheSourcesDataAndReportsUnresolvedEntriesAfterTheOthers)
{
    const int32_t src = AddNames("P", {"a.jpg"})[0];
    FileInfoRec info;
    FL_GetInfo(info, src);
    info.FileMemo = "memo";
    ASSERT_EQ(FL_SetInfo(info), 0);
    // Set directly in the table so that the copy's Pmd can be told from the -1 a new record starts
    // with.
    FileDB.Data.Recs[static_cast<size_t>(FL_FileIndex(src))].Pmd = 1;
    pics_.events.clear();
    // The copy onto the source's own path resolves to its record: nothing to copy, no failure.
    EXPECT_EQ(FL_FileCopy2({x_.Win("Q\\a.jpg"), x_.Win("P\\a.jpg")}, {src, src}, 2), 0);
    EXPECT_TRUE(box_.Calls().empty());
    const int32_t copy = FL_FindFile(x_.Win("Q\\a.jpg"));
    ASSERT_GE(copy, 0);
    // One copy for two entries: the second destination is the source's own record, and copying a
    // record onto itself is skipped.
    EXPECT_EQ(pics_.events, std::vector<std::string>{"copy " + std::to_string(copy) + " " + std::to_string(src)});
    FileInfoRec got;
    ASSERT_EQ(FL_GetInfo(got, copy), 1);
    EXPECT_EQ(got.FileMemo, "memo");
    EXPECT_EQ(At(copy).Pmd, 1);

    // An unregistered source: the others are done first, then the message and -1.
    pics_.events.clear();
    // Nothing is known about source 77, so its destination gets no data, but it is still
    // registered and the second entry is still copied.
    EXPECT_EQ(FL_FileCopy2({x_.Win("R\\x.jpg"), x_.Win("R\\a.jpg")}, {77, src}, 2), -1);
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "FL_FileCopy2 error!!!!");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbOKOnly);
    const int32_t second = FL_FindFile(x_.Win("R\\a.jpg"));
    EXPECT_EQ(pics_.events, std::vector<std::string>{"copy " + std::to_string(second) + " " + std::to_string(src)});
    EXPECT_GE(FL_FindFile(x_.Win("R\\x.jpg")), 0);
}

TEST_F(Files, ADiscWhoseIconTheFileTableRegistersIsOneVolume)
{
    MediaDrive q('Q', DriveType::CdRom, "DISC", 0x51);
    q.Put("disc.ico", "icon");
    // The number after the file name is an icon index and must not become part of the registered
    // path.
    q.Put("AutoRun.inf", "[autorun]\r\nicon=disc.ico 2\r\n");
    ASSERT_EQ(AddVolume("Q:\\"), 0);
    // Adding the volume registers its icon file, and registering a file looks up its volume in
    // turn. A count of 1 shows that this did not add the disc a second time.
    EXPECT_EQ(DataBase.Volumes.Count, 1);
    const int32_t icon = DataBase.Volumes.Recs[0].IconFID;
    EXPECT_EQ(FL_GetPath(icon), "Q:\\disc.ico");
    EXPECT_EQ(At(icon).FileSize, 4);
    // Registering a file of the disc later finds the same volume and folder.
    EXPECT_EQ(FL_AddFile("Q:\\disc.ico"), icon);
    EXPECT_EQ(DataBase.Volumes.Count, 1);
}

// ---------------------------------------------------------------- file information

TEST_F(Files, InformationRecordsAreAddedReplacedAndFreed)
{
    FileInfoRec rec;
    // A leftover that FL_GetInfo has to clear: for a file without information it returns 0 and
    // hands back an empty record that already carries the FID asked for.
    rec.FileMemo = "stale";
    EXPECT_EQ(FL_GetInfo(rec, 12), 0);
    EXPECT_EQ(rec.FID, 12);
    EXPECT_EQ(rec.KeyCount, 0);
    EXPECT_EQ(rec.KeyIDs.Size(), 1u);
    EXPECT_EQ(rec.FileMemo, "");

    rec.FileMemo = "one";
    // Storing returns 0 for a new record, 1 for a replaced one and -1 when the record is empty and
    // therefore not kept.
    EXPECT_EQ(FL_SetInfo(rec), 0);
    rec.FileMemo = "two";
    EXPECT_EQ(FL_SetInfo(rec), 1);
    FileInfoRec b;
    FL_GetInfo(b, 13);
    b.FileTitle = "title only";
    EXPECT_EQ(FL_SetInfo(b), 0);
    EXPECT_EQ(FL_InfoIndex(13), 1);
    EXPECT_EQ(FileInfoDB.Data.Recs.Size(), 101u);

    // Empty (leftover keyword entries do not count): freed, and the slot is taken next.
    rec.FileMemo = "";
    rec.KeyCount = 0;
    rec.KeyIDs.ReDim(3);
    // KeyCount of 0 decides. The 5 left in the array does not make the record worth keeping.
    rec.KeyIDs[0] = 5;
    EXPECT_EQ(FL_SetInfo(rec), -1);
    EXPECT_EQ(FL_InfoIndex(12), -1);
    EXPECT_EQ(FL_SetInfo(rec), -1); // nothing to free
    FileInfoRec c;
    FL_GetInfo(c, 14);
    c.KeyCount = 1;
    c.KeyIDs.ReDim(2);
    c.KeyIDs[0] = 9;
    EXPECT_EQ(FL_SetInfo(c), 0);
    EXPECT_EQ(FL_InfoIndex(14), 0);
    // The new record took the freed slot 0, so the count did not grow.
    EXPECT_EQ(FileInfoDB.Data.Count, 2);

    // A copy frees the destination first, even when the source has nothing.
    FL_CopyInfo(13, 14);
    FileInfoRec got;
    ASSERT_EQ(FL_GetInfo(got, 13), 1);
    EXPECT_EQ(got.FileTitle, "");
    EXPECT_EQ(got.KeyIDs[0], 9);
    // File 99 has no information. The destination is cleared all the same, so a copy ends up with
    // exactly what its source has.
    FL_CopyInfo(14, 99);
    EXPECT_EQ(FL_InfoIndex(14), -1);
    EXPECT_EQ(FL_GetInfo(got, 13), 1);
    FL_DelInfo(13);
    // A second deletion finds no record and does nothing.
    FL_DelInfo(13);
    EXPECT_EQ(FL_InfoIndex(13), -1);
}

// The slots of chosen files are those the whole table's map gives them: none for a file without
// a record, a negative FID or one beyond the table; a FID chosen twice has its slot twice; the
// first slot where a damaged table holds one FID twice.
TEST_F(Files, TheSlotsOfChosenFilesAreThoseOfTheWholeTable)
{
    for (const int32_t fid : {3, 7, 8, 20, 21}) {
        FileInfoRec r;
        FL_InitInfo(r);
        r.FID = fid;
        r.FileMemo = "memo " + std::to_string(fid);
        ASSERT_GE(FL_SetInfo(r), 0);
    }
    // A second record of 8 after its first.
    FileInfoRec twice;
    FL_InitInfo(twice);
    twice.FID = 8;
    twice.FileTitle = "second";
    // The duplicate goes behind the five records just stored, into slot 5, straight into the table
    // because FL_SetInfo would have replaced the first one.
    const int32_t extra = FileInfoDB.Data.Count;
    FileInfoDB.Data.Recs.ReDim(static_cast<size_t>(extra) + 101);
    FileInfoDB.Data.Recs[static_cast<size_t>(extra)] = twice;
    FileInfoDB.Data.Count = extra + 1;
    FL_DelInfo(20);

    const auto all = FL_InfoSlots();
    // For the whole list the slots are 2, -1, 0, -1, 2, -1, -1 and 4: file 8 is found in its first
    // slot both times, and 20 has just been deleted.
    const std::vector<int32_t> chosen = {8, -1, 3, 99, 8, 20, 2147483647, 21};
    // Counts of -1 and 0 give an empty list, and 9 is more than the eight files chosen, so it is
    // held to eight.
    for (const int32_t n : {-1, 0, 1, 3, 5, 8, 9}) {
        SCOPED_TRACE(n);
        std::vector<int32_t> expected;
        for (int32_t i = 0; i < std::min<int32_t>(n, static_cast<int32_t>(chosen.size())); ++i) {
            const auto it = all.find(chosen[static_cast<size_t>(i)]);
            expected.push_back(it == all.end() ? -1 : it->second);
        }
        EXPECT_EQ(FL_InfoSlotsOf(chosen, n), expected);
    }
    EXPECT_EQ(FL_InfoSlotsOf(chosen, 1)[0], FL_InfoIndex(8));
    // Many files at once, a few with a record.
    std::vector<int32_t> many;
    for (int32_t fid = 0; fid < 3000; ++fid) many.push_back(fid);
    // Almost all of these files have no record, so this compares the batch with single lookups
    // when misses prevail.
    const std::vector<int32_t> got = FL_InfoSlotsOf(many, 3000);
    for (int32_t fid = 0; fid < 3000; ++fid) ASSERT_EQ(got[static_cast<size_t>(fid)], FL_InfoIndex(fid)) << fid;
}

TEST_F(Files, DeletingAKeywordRemovesEveryOccurrence)
{
    FileInfoRec rec;
    FL_GetInfo(rec, 1);
    rec.KeyCount = 4;
    rec.KeyIDs.ReDim(5);
    // Four keywords and a spare slot. Keyword 7 occurs twice and not side by side, so removal has
    // to go on after the first hit.
    rec.KeyIDs.Items = {7, 3, 7, 8, 0};
    ASSERT_EQ(FL_SetInfo(rec), 0);
    FileInfoRec other;
    FL_GetInfo(other, 2);
    other.KeyCount = 1;
    // One keyword and no spare slot. After the removal the count is 0 and the array still has one
    // slot.
    other.KeyIDs.Items = {7};
    ASSERT_EQ(FL_SetInfo(other), 0);
    FL_DelKeyWord(7);
    FileInfoRec got;
    ASSERT_EQ(FL_GetInfo(got, 1), 1);
    EXPECT_EQ(got.KeyCount, 2);
    // The remaining keywords close up in their old order, and the array shrinks to two keywords
    // plus the spare slot.
    EXPECT_EQ(got.KeyIDs.Items, (std::vector<int32_t>{3, 8, 0}));
    // A record left without data stays until it is stored again.
    ASSERT_EQ(FL_GetInfo(got, 2), 1);
    EXPECT_EQ(got.KeyCount, 0);
    EXPECT_EQ(got.KeyIDs.Size(), 1u);
    // Storing the now empty record is what frees its slot; until then a lookup still finds it.
    EXPECT_EQ(FL_SetInfo(got), -1);
    EXPECT_EQ(FL_InfoIndex(2), -1);
}

} // namespace
