// Journal entries kept for a medium that is out: the records they name outlive every sweep of
// the catalogue against the disk until the entries settle, and however many are kept, a new
// command is journaled; one that cannot be is refused before it touches a file.
#include "modCommandJournal.h"

#include "CatalogueTestSupport.h"
#include "DriveTable.h"
#include "FileComEntries.h"
#include "KeptRecords.h"
#include "PicInfoSeams.h"
#include "VolumeTestSupport.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modMoveDelSub.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using platform::DriveType;

namespace {

class KeptNoPicInfo : public IFilePicInfoTable {
public:
    void FL_DelPicInfo(int32_t) override {}
    void FL_CopyPicInfo(int32_t, int32_t) override {}
    void ResetPicInfoOrder() override {}
};

class JournalKept : public CatalogueTest {
protected:
    JournalKept() : CatalogueTest("journal-kept") {}
    void SetUp() override
    {
        CatalogueTest::SetUp();
        if (HasFatalFailure()) return;
        FL_ResetIndex();
        SetFilePicInfoTable(&pics_);
        (void)SettleCommandJournal({});
    }
    void TearDown() override
    {
        platform::DriveTable::Instance().SetTestDeviceGone(Device(), false);
        (void)SettleCommandJournal({});
        SetFilePicInfoTable(nullptr);
        CatalogueTest::TearDown();
    }

    // A registered file at the relative path, holding its own name, with the memo of its name.
    int32_t Tagged(const std::string& rel)
    {
        fs::create_directories(fs::path(x_.Host(rel)).parent_path());
        x_.Put(rel, rel);
        const int32_t FID = FL_AddFile(x_.Win(rel));
        FileInfoRec info;
        FL_InitInfo(info);
        info.FID = FID;
        info.FileMemo = "memo " + rel;
        EXPECT_GE(FL_SetInfo(info), 0);
        return FID;
    }
    std::string Memo(const std::string& rel)
    {
        const int32_t FID = FL_FindFile(x_.Win(rel));
        if (FID < 0) return "(none)";
        FileInfoRec info;
        return FL_GetInfo(info, FID) == 1 ? info.FileMemo : "(bare)";
    }
    uint64_t Device() const
    {
        platform::host::EntryStat st;
        return platform::host::StatPath(x_.Host(), st) == 0 ? st.device : 0;
    }
    fs::path JournalPath() const { return fs::path(home_) / "DataBase" / "KavrelJ.dat"; }
    JournalSettlement Settle()
    {
        return SettleCommandJournal([] { return true; });
    }
    // An entry of a file moved from rel to X:\gone\<name>, on a file system the mount table
    // does not name (a medium that is out and may never come back).
    JournalEntry GoneMove(const std::string& folder, const std::string& name) const
    {
        JournalEntry e;
        e.folder = x_.Win(folder + "\\");
        e.name = name;
        e.newPath = x_.Win("gone\\" + name);
        e.newDevice = (uint64_t{0x7FFF} << 32) | 0x7FFD;
        return e;
    }

    MediaDrive x_{'X', DriveType::Fixed, "DATA", 0x5678};
    KeptNoPicInfo pics_;
};

// Files and a folder moved onto a medium mounted on X:\dest, killed part-way; at the next load the
// medium is out. Every sweep that squares the catalogue with the disk leaves the records the kept
// entries name (and the folders that hold them), while it still drops a record whose file is
// really gone; the load with the medium back moves them, each with its memo.
TEST_F(JournalKept, EverySweepLeavesTheRecordsKeptEntriesNameUntilTheySettle)
{
    const int32_t a = Tagged("p\\a.jpg");
    const int32_t b = Tagged("p\\b.jpg");
    const int32_t c = Tagged("p\\c.jpg");
    const int32_t t = Tagged("album\\tree\\t.jpg");
    // Without keywords or memo: the optimise's own rule would not keep it.
    x_.Put("p\\d.jpg", "d");
    const int32_t d = FL_AddFile(x_.Win("p\\d.jpg"));
    fs::create_directories(x_.Host("dest"));
    AddFolder(x_.Win("dest"), -1);
    ASSERT_EQ(JournalFileMoves({a, b, d}, {x_.Win("dest\\a.jpg"), x_.Win("dest\\b.jpg"), x_.Win("dest\\d.jpg")}, true), 0);
    ASSERT_EQ(JournalFolderMove(FindFolder(x_.Win("album\\tree\\"), -1), x_.Win("dest\\tree")), 0);
    // Killed after a.jpg, d.jpg and the folder moved; c.jpg is deleted outside the program.
    ASSERT_EQ(platform::host::Rename(x_.Host("p/a.jpg"), x_.Host("dest/a.jpg")), 0);
    ASSERT_EQ(platform::host::Rename(x_.Host("p/d.jpg"), x_.Host("dest/d.jpg")), 0);
    ASSERT_EQ(platform::host::Rename(x_.Host("album/tree"), x_.Host("dest/tree")), 0);
    fs::remove(x_.Host("p/c.jpg"));
    // The medium out: its mount point empty, its file system not mounted.
    ASSERT_EQ(platform::host::Rename(x_.Host("dest"), x_.Host("dest-out")), 0);
    fs::create_directories(x_.Host("dest"));
    platform::DriveTable::Instance().SetTestDeviceGone(Device(), true);
    JournalSettlement s = Settle();
    ASSERT_EQ(s.kept, 4);
    EXPECT_TRUE(FL_IsKept(a));
    EXPECT_TRUE(FL_IsKept(d));
    EXPECT_TRUE(FL_IsKept(t));
    EXPECT_FALSE(FL_IsKept(c));

    struct Sweep {
        const char* what;
        std::function<void()> run;
        bool dropsGone; // it drops c.jpg's record (the optimise keeps a record with a memo)
    } sweeps[] = {
        {"the picture list's listing of X:\\p",
         [&] {
             std::vector<int32_t> found = {b};
             FL_DelMissing(found, 1, FindFolder(x_.Win("p\\"), -1));
         },
         true},
        {"the folder tree's listing of X:\\album", [&] { DeleteMissingFolders({}, 0, FindFolder(x_.Win("album\\"), -1)); },
         false},
        {"the records of files that are gone, after a delete",
         [&] {
             DropGoneFileRecords({x_.Win("p\\a.jpg"), x_.Win("p\\c.jpg"), x_.Win("p\\d.jpg"), x_.Win("album\\tree\\t.jpg")});
         },
         true},
        {"the optimise", [] { FL_Optimize(); }, false},
    };
    for (const Sweep& sweep : sweeps) {
        SCOPED_TRACE(sweep.what);
        (void)Tagged("p\\c.jpg");
        fs::remove(x_.Host("p/c.jpg"));
        sweep.run();
        EXPECT_EQ(Memo("p\\a.jpg"), "memo p\\a.jpg");
        EXPECT_EQ(Memo("p\\b.jpg"), "memo p\\b.jpg");
        EXPECT_EQ(FL_FindFile(x_.Win("p\\d.jpg")), d);
        EXPECT_EQ(Memo("album\\tree\\t.jpg"), "memo album\\tree\\t.jpg");
        EXPECT_GE(FindFolder(x_.Win("album\\tree\\"), -1), 0);
        if (sweep.dropsGone) {
            EXPECT_EQ(Memo("p\\c.jpg"), "(none)") << "a file really gone";
        }
    }
    // A later load with the medium still out keeps them again; with it back, they move.
    s = Settle();
    EXPECT_EQ(s.kept, 4);
    platform::DriveTable::Instance().SetTestDeviceGone(Device(), false);
    fs::remove(x_.Host("dest"));
    ASSERT_EQ(platform::host::Rename(x_.Host("dest-out"), x_.Host("dest")), 0);
    s = Settle();
    EXPECT_EQ(s.kept, 0);
    EXPECT_EQ(Memo("dest\\a.jpg"), "memo p\\a.jpg");
    EXPECT_EQ(FL_FindFile(x_.Win("dest\\d.jpg")), d);
    EXPECT_EQ(Memo("p\\b.jpg"), "memo p\\b.jpg");
    EXPECT_EQ(Memo("dest\\tree\\t.jpg"), "memo album\\tree\\t.jpg");
    EXPECT_FALSE(fs::exists(JournalPath()));
    EXPECT_FALSE(FL_IsKept(a));
}

// More kept steps than their share: at the load they are joined into it, neighbours that share
// no place first, so that every entry stays and a run's commands have all their room; steps that
// all share a place are joined all the same. The run's share is its own: beyond it a command is
// refused and said.
TEST_F(JournalKept, KeptStepsNeverTakeTheRoomOfTheRunsCommands)
{
    for (int i = 0; i < 4; ++i) (void)Tagged("q\\f" + std::to_string(i) + ".jpg");
    struct Case {
        const char* what;
        bool sharing; // every step names the same old place
    } cases[] = {{"steps over other places", false}, {"steps over one place", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<JournalStep> kept;
        for (int i = 0; i < static_cast<int>(2 * kMaxKeptSteps); ++i)
            kept.push_back({GoneMove("held", c.sharing ? "k.jpg" : "k" + std::to_string(i) + ".jpg")});
        ASSERT_EQ(platform::host::WriteFileAtomic(JournalPath().string(), EncodeCommandJournal(kept)), 0);
        const JournalSettlement s = Settle();
        EXPECT_EQ(s.kept, static_cast<int32_t>(kept.size()));
        const std::vector<JournalStep> fitted = CommandJournalSteps();
        EXPECT_EQ(fitted.size(), kMaxKeptSteps);
        JournalStep all, joined;
        for (const JournalStep& step : kept) all.insert(all.end(), step.begin(), step.end());
        for (const JournalStep& step : fitted) joined.insert(joined.end(), step.begin(), step.end());
        EXPECT_EQ(joined, all) << "every entry stays, in its order";
        const auto onDisk = DecodeCommandJournal([&] {
            std::string bytes;
            EXPECT_EQ(platform::host::ReadWholeFile(JournalPath().string(), bytes, 1 << 20), 0);
            return bytes;
        }());
        ASSERT_TRUE(onDisk);
        EXPECT_EQ(*onDisk, fitted);

        // Every command of the run up to its share is journaled; the next is refused and said.
        const size_t calls = box_.Calls().size();
        for (int i = 0; i < static_cast<int>(kMaxJournalSteps); ++i) {
            JournalEntry e;
            e.folder = x_.Win("q\\");
            e.name = "f" + std::to_string(i % 4) + ".jpg";
            e.newPath = x_.Win("q\\g" + std::to_string(i) + ".jpg");
            EXPECT_EQ(JournalCommandStep({e}), 0) << i;
        }
        EXPECT_EQ(box_.Calls().size(), calls);
        EXPECT_EQ(CommandJournalSteps().size(), kMaxKeptSteps + kMaxJournalSteps);
        JournalEntry more;
        more.folder = x_.Win("q\\");
        more.name = "f0.jpg";
        more.newPath = x_.Win("q\\h.jpg");
        EXPECT_EQ(JournalCommandStep({more}), -1);
        ASSERT_EQ(box_.Calls().size(), calls + 1);
        EXPECT_NE(box_.Calls().back().text.find("KavrelJ.dat"), std::string::npos) << box_.Calls().back().text;
        // The file the next load reads is within what it reads.
        const auto read = DecodeCommandJournal([&] {
            std::string bytes;
            EXPECT_EQ(platform::host::ReadWholeFile(JournalPath().string(), bytes, CommandJournalBound()), 0);
            return bytes;
        }());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->size(), kMaxKeptSteps + kMaxJournalSteps);
        // The run's steps retire with its save; the kept ones stay.
        RetireCommandJournal();
        EXPECT_EQ(CommandJournalSteps(), fitted);
        fs::remove(JournalPath());
    }
}

// A journal that cannot be written (its name is held by a folder): a rename and a folder's
// rename are refused with a message, and nothing on the disk or in the catalogue changes.
TEST_F(JournalKept, ACommandThatCannotBeJournaledIsRefusedBeforeItTouchesAFile)
{
    const int32_t a = Tagged("p\\a.jpg");
    fs::create_directories(JournalPath() / "in-the-way");
    const size_t calls = box_.Calls().size();
    EXPECT_EQ(RenameFIDFile(a, "x.jpg"), -1);
    EXPECT_TRUE(fs::exists(x_.Host("p/a.jpg")));
    EXPECT_FALSE(fs::exists(x_.Host("p/x.jpg")));
    EXPECT_EQ(RenameDIDDir(FindFolder(x_.Win("p\\"), -1), x_.Win("p2")), -1);
    EXPECT_TRUE(fs::exists(x_.Host("p/a.jpg")));
    EXPECT_FALSE(fs::exists(x_.Host("p2")));
    ASSERT_EQ(box_.Calls().size(), calls + 2);
    EXPECT_NE(box_.Calls().back().text.find("KavrelJ.dat"), std::string::npos) << box_.Calls().back().text;
    EXPECT_TRUE(CommandJournalSteps().empty());
    EXPECT_EQ(Memo("p\\a.jpg"), "memo p\\a.jpg");
    fs::remove_all(JournalPath());
}

} // namespace
