// The catalogue saved while the session goes on: when its changes have settled, at the end of a
// command, never without a change, never while something is at work; the tables' change count.
#include "CatalogueAutoSave.h"

#include "CatalogueTestSupport.h"
#include "DriveTable.h"
#include "modAlbumCtrl.h"
#include "modBackup.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modKeyWordCtrl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int64_t kSettle = CatalogueAutoSave::kSettleMs;

// An autosave whose save and report are recorded; the save's result is scripted.
struct Recorder {
    int32_t saves = 0;
    int32_t result = 0;
    std::vector<int32_t> reported;
    bool retry = false;
    CatalogueAutoSave autosave{[this] {
                                   ++saves;
                                   return result;
                               },
                               [this](int32_t kind) {
                                   reported.push_back(kind);
                                   return retry;
                               }};
};

// The autosave installed for the ends of commands while it lives.
struct Installed {
    explicit Installed(CatalogueAutoSave& a) : old(InstallCatalogueAutoSave(&a)) {}
    ~Installed() { InstallCatalogueAutoSave(old); }
    CatalogueAutoSave* old;
};

TEST(CatalogueAutoSave, AChangeIsSavedOnceWhenItHasSettled)
{
    Recorder r;
    // Any steady clock: the window's starts anywhere.
    const int64_t t0 = 1'000'000;
    EXPECT_FALSE(r.autosave.Poll(t0));
    NoteCatalogueChange();
    EXPECT_FALSE(r.autosave.Poll(t0 + 100)); // the change is seen here
    EXPECT_FALSE(r.autosave.Poll(t0 + 100 + kSettle - 1));
    EXPECT_EQ(r.saves, 0);
    EXPECT_TRUE(r.autosave.Poll(t0 + 100 + kSettle));
    EXPECT_EQ(r.saves, 1);
    EXPECT_FALSE(r.autosave.Pending());
    for (int64_t t = t0 + 200 + kSettle; t < t0 + 10 * kSettle; t += 500) r.autosave.Poll(t);
    EXPECT_EQ(r.saves, 1);
}

TEST(CatalogueAutoSave, EveryFurtherChangePutsTheSaveOff)
{
    Recorder r;
    int64_t t = 0;
    r.autosave.Poll(t);
    // A change every second for ten seconds: nothing is written while they go on.
    for (int i = 0; i < 10; ++i) {
        NoteCatalogueChange();
        t += 1000;
        r.autosave.Poll(t);
    }
    EXPECT_EQ(r.saves, 0);
    r.autosave.Poll(t + kSettle);
    EXPECT_EQ(r.saves, 1);
}

TEST(CatalogueAutoSave, SteadyWorkIsSavedWithinTheLongestWait)
{
    // A change every second for two minutes never rests for the settle time, yet no more than
    // the longest wait of it is ever unsaved.
    Recorder r;
    int64_t t = 0;
    r.autosave.Poll(t);
    int64_t lastSave = t;
    for (int i = 0; i < 120; ++i) {
        NoteCatalogueChange();
        t += 1000;
        if (r.autosave.Poll(t)) lastSave = t;
        EXPECT_LE(t - lastSave, CatalogueAutoSave::kLongestWaitMs);
    }
    EXPECT_GE(r.saves, 3);
    EXPECT_LE(r.saves, 5);
}

TEST(CatalogueAutoSave, NothingChangedNothingIsWritten)
{
    Recorder r;
    const Installed installed(r.autosave);
    for (int64_t t = 0; t < 20 * kSettle; t += 500) r.autosave.Poll(t);
    { const CatalogueCommand command; }
    EXPECT_FALSE(r.autosave.SaveIfChanged());
    EXPECT_EQ(r.saves, 0);
    // What the load brought counts as saved.
    NoteCatalogueChange();
    r.autosave.MarkSaved();
    for (int64_t t = 0; t < 4 * kSettle; t += 500) r.autosave.Poll(t);
    EXPECT_EQ(r.saves, 0);
}

TEST(CatalogueAutoSave, ACommandsEndSavesAtOnceAndTheSettleSaveWaitsForIt)
{
    Recorder r;
    const Installed installed(r.autosave);
    r.autosave.Poll(0);
    {
        const CatalogueCommand command;
        NoteCatalogueChange();
        {
            const CatalogueCommand inner; // a command that runs another: the outer end saves
            NoteCatalogueChange();
        }
        EXPECT_EQ(r.saves, 0);
        // However long the command runs, the settle save leaves it alone.
        for (int64_t t = 0; t < 5 * kSettle; t += 500) r.autosave.Poll(t);
        EXPECT_EQ(r.saves, 0);
        EXPECT_TRUE(IsCatalogueCommandOpen());
    }
    EXPECT_FALSE(IsCatalogueCommandOpen());
    EXPECT_EQ(r.saves, 1);
    EXPECT_FALSE(r.autosave.Pending());
    // A command without an autosave installed saves nothing and harms nothing.
    InstallCatalogueAutoSave(nullptr);
    {
        const CatalogueCommand command;
        NoteCatalogueChange();
    }
    EXPECT_EQ(r.saves, 1);
}

TEST(CatalogueAutoSave, TheSaveWaitsWhileSomethingIsAtWork)
{
    struct Case {
        const char* what;
        std::function<void(bool)> set;
    };
    bool queueBusy = false;
    const Case cases[] = {
        {"the thumbnail queue has files waiting", [&](bool on) { queueBusy = on; }},
        {"a search, backup or optimise holds the busy flag", [](bool on) { BusyFlg = on ? -1 : 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        r.autosave.SetBusy([&] { return queueBusy; });
        int64_t t = 0;
        r.autosave.Poll(t);
        c.set(true);
        NoteCatalogueChange();
        for (; t < 6 * kSettle; t += 500) r.autosave.Poll(t);
        EXPECT_EQ(r.saves, 0);
        c.set(false);
        // Settled long ago: the first look once it rests saves.
        EXPECT_TRUE(r.autosave.Poll(t));
        EXPECT_EQ(r.saves, 1);
    }
    BusyFlg = 0;
}

TEST(CatalogueAutoSave, AFailureIsReportedOncePerKindAndTheSessionGoesOn)
{
    Recorder r;
    const Installed installed(r.autosave);
    int64_t t = 0;
    r.autosave.Poll(t);
    r.result = kSaveFailedFiles;
    NoteCatalogueChange();
    r.autosave.Poll(t += 100);
    EXPECT_FALSE(r.autosave.Poll(t += kSettle));
    EXPECT_EQ(r.saves, 1);
    EXPECT_EQ(r.reported, std::vector<int32_t>{kSaveFailedFiles});
    EXPECT_TRUE(r.autosave.Pending());
    // Not tried again at every look: only after a further change or at a command's end.
    for (int i = 0; i < 10; ++i) r.autosave.Poll(t += 500);
    EXPECT_EQ(r.saves, 1);
    NoteCatalogueChange();
    r.autosave.Poll(t += 100);
    r.autosave.Poll(t += kSettle);
    EXPECT_EQ(r.saves, 2);
    { const CatalogueCommand command; }
    EXPECT_EQ(r.saves, 3);
    // The same kind again is not asked again; another kind is.
    EXPECT_EQ(r.reported, std::vector<int32_t>{kSaveFailedFiles});
    r.result = kSaveFailedSettings;
    NoteCatalogueChange();
    EXPECT_FALSE(r.autosave.SaveIfChanged());
    EXPECT_EQ(r.reported, (std::vector<int32_t>{kSaveFailedFiles, kSaveFailedSettings}));
    // Once the disk takes it again, the next save goes through.
    r.result = 0;
    NoteCatalogueChange();
    EXPECT_TRUE(r.autosave.SaveIfChanged());
    EXPECT_FALSE(r.autosave.Pending());
}

// A failure after saves went through again is a new one: the person hears of it, not only of
// the first of the session.
TEST(CatalogueAutoSave, AFailureAfterASuccessfulSaveIsReportedAgain)
{
    Recorder r;
    r.result = kSaveFailedFiles;
    NoteCatalogueChange();
    EXPECT_FALSE(r.autosave.SaveIfChanged());
    r.result = 0;
    NoteCatalogueChange();
    EXPECT_TRUE(r.autosave.SaveIfChanged());
    r.result = kSaveFailedFiles;
    NoteCatalogueChange();
    EXPECT_FALSE(r.autosave.SaveIfChanged());
    EXPECT_EQ(r.reported, (std::vector<int32_t>{kSaveFailedFiles, kSaveFailedFiles}));
    EXPECT_TRUE(r.autosave.Pending());
}

TEST(CatalogueAutoSave, AYesToTheQuestionTriesAgainAtOnce)
{
    Recorder r;
    r.result = kSaveFailedFiles;
    r.retry = true;
    int attempts = 0;
    CatalogueAutoSave autosave(
        [&] {
            // The second attempt goes through.
            return ++attempts == 1 ? kSaveFailedFiles : 0;
        },
        [&](int32_t kind) {
            r.reported.push_back(kind);
            return true;
        });
    NoteCatalogueChange();
    EXPECT_TRUE(autosave.SaveIfChanged());
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(r.reported, std::vector<int32_t>{kSaveFailedFiles});
}

// ---- The tables' change count: what changes the catalogue counts, what only reads it does not.

class CatalogueChangeCount : public CatalogueTest {
protected:
    CatalogueChangeCount() : CatalogueTest("autosave") {}
    void SetUp() override
    {
        CatalogueTest::SetUp();
        if (HasFatalFailure()) return;
        DataBase.KeyWords.Clear();
        DataBase.Bunruis.Clear();
        folder_ = home_ + "/pics";
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ + "/a.jpg") << "a";
        std::ofstream(folder_ + "/b.jpg") << "b";
    }
    void TearDown() override
    {
        DataBase.KeyWords.Clear();
        DataBase.Bunruis.Clear();
        DataBase.Albums.Clear();
        CatalogueTest::TearDown();
    }
    std::string Win(const std::string& name) const { return platform::WinPath(folder_ + "/" + name); }
    std::string folder_;
};

TEST_F(CatalogueChangeCount, ChangesCountAndReadsDoNot)
{
    const int32_t a = FL_AddFile(Win("a.jpg"));
    ASSERT_GE(a, 0);
    const int32_t key = AddKeyWord("海", -1);
    const int32_t album = CreateAlbum("旅行");
    struct Case {
        const char* what;
        std::function<void()> run;
        bool changes;
    };
    const Case cases[] = {
        {"a file registered", [&] { FL_AddFile(Win("b.jpg")); }, true},
        {"a registered file asked for", [&] { FL_AddFile(Win("b.jpg")); }, false},
        {"names and paths read", [&] { (void)FL_GetName(a), (void)FL_GetPath(a), (void)FL_FindFile(Win("a.jpg")); }, false},
        {"a name set", [&] { FL_SetName(a, "c.jpg"); }, true},
        {"the same name set", [&] { FL_SetName(a, "c.jpg"); }, false},
        {"the names of a batch set", [&] { FL_SetNames({a}, {"a.jpg"}, 1); }, true},
        {"a memo stored",
         [&] {
             FileInfoRec info;
             FL_InitInfo(info);
             info.FID = a;
             info.FileMemo = "メモ";
             info.KeyCount = 1;
             info.KeyIDs.ReDim(2);
             info.KeyIDs[0] = key;
             FL_SetInfo(info);
         },
         true},
        {"a memo read",
         [&] {
             FileInfoRec info;
             FL_GetInfo(info, a);
         },
         false},
        {"the picture state set anew", [&] { FL_SetPmd(a, 1); }, true},
        {"the picture state set as it is", [&] { FL_SetPmd(a, 1); }, false},
        {"the file's dates set", [&] { FL_SetDate(a, 1, 0); }, true},
        {"a folder registered", [&] { AddFolder(platform::WinPath(home_ + "/other"), -1); }, true},
        {"a registered folder asked for", [&] { AddFolder(platform::WinPath(folder_), -1); }, false},
        {"keywords listed and found",
         [&] {
             std::vector<int32_t> ids;
             ListKeyWord(-1, ids);
             (void)FindKeyWord("海");
         },
         false},
        {"a keyword renamed", [&] { RenameKeyWord(key, "山"); }, true},
        {"a keyword taken off every file", [&] { FL_DelKeyWord(key); }, true},
        {"an album renamed", [&] { RenameAlbum(album, "家族"); }, true},
        {"albums listed", [&] {
             std::vector<int32_t> ids;
             ListAlbum(ids);
             (void)GetAlbumName(album);
         },
         false},
        {"a file's record dropped", [&] { FL_Delete({a}, 1); }, true},
        {"a dropped file dropped again", [&] { FL_Delete({a}, 1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = CatalogueChanges();
        c.run();
        EXPECT_EQ(CatalogueChanges() != before, c.changes);
    }
}

// The real save: the files on the disk hold the change, and the lock stays with the session.
TEST_F(CatalogueChangeCount, TheSaveWritesTheSixFilesAndKeepsTheLock)
{
    ASSERT_EQ(DataBaseLock(), 0);
    CatalogueAutoSave autosave;
    const int32_t a = FL_AddFile(Win("a.jpg"));
    FileInfoRec info;
    FL_InitInfo(info);
    info.FID = a;
    info.FileMemo = "花のメモ";
    ASSERT_EQ(FL_SetInfo(info), 0);
    EXPECT_TRUE(autosave.SaveIfChanged());
    EXPECT_TRUE(IsDataBaseLocked());
    FileInfoDBRec fresh;
    ASSERT_TRUE(ReadRecordFile(FileInfoDBFile, fresh));
    ASSERT_EQ(fresh.Data.Count, 1);
    EXPECT_EQ(fresh.Data.Recs[0].FID, a);
    EXPECT_EQ(fresh.Data.Recs[0].FileMemo, "花のメモ");
    DataBaseUnlock();
}

} // namespace
