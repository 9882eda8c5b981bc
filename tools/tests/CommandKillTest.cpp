// File commands killed at each of their renames (before the rename call and after it): the next
// load finds every file that is on the disk with its keywords and memo, and no record of a file
// the disk no longer holds.
#include "CommandHelper.h"
#include "RenameKiller.h"

#include "HostFile.h"
#include "SystemServices.h"
#include "TestDrive.h"
#include "ctlPicList.h"
#include "modCommandJournal.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modStdLib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 3;
constexpr int32_t kKeyWord = 3;

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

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

class CommandKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto root = platform::host::GetEnv("KAVREL_TEST_ROOT");
        ASSERT_TRUE(root);
        savedHome_ = platform::host::GetEnv("KAVREL_HOME").value_or("");
        savedConfig_ = platform::host::GetEnv("XDG_CONFIG_HOME").value_or("");
        home_ = fs::path(*root) / "command-kill" / "kavrel";
        platform::host::SetEnv("KAVREL_HOME", home_.string());
        // A settings folder of its own: what other tests left in the shared one (or took from
        // it) never changes which rename the helper dies at.
        const fs::path config = fs::path(*root) / "command-kill" / "config";
        fs::remove_all(config);
        fs::create_directories(config);
        platform::host::SetEnv("XDG_CONFIG_HOME", config.string());
        oldBox_ = platform::SetMessageBoxService(&box_);
    }
    void TearDown() override
    {
        platform::DriveTable::Instance().SetTestFileSystem(x_.Host("dst"), "");
        DataBaseUnlock();
        ClearCatalogue();
        platform::SetMessageBoxService(oldBox_ == &box_ ? nullptr : oldBox_);
        platform::host::SetEnv("KAVREL_HOME", savedHome_);
        platform::host::SetEnv("XDG_CONFIG_HOME", savedConfig_);
    }

    // The disk and the saved catalogue before a run: X:\p holds tagged files f1.jpg ... (each
    // holding its own name), X:\p\sub and X:\dst are empty registered folders, X:\dst on the
    // drive's own file system (no medium's identity).
    void Prepare()
    {
        platform::DriveTable::Instance().SetTestFileSystem(x_.Host("dst"), "");
        std::error_code ec;
        fs::remove_all(x_.Host("p"), ec);
        fs::remove_all(x_.Host("dst"), ec);
        fs::remove_all(x_.Host("album2"), ec);
        fs::remove_all(home_ / "DataBase", ec);
        fs::create_directories(x_.Host("p/sub"));
        fs::create_directories(x_.Host("dst"));
        ClearCatalogue();
        ASSERT_EQ(LoadDataBase(), 0);
        AddFolder("X:\\p\\sub", -1);
        AddFolder("X:\\dst", -1);
        for (int i = 1; i <= kFiles; ++i) {
            const std::string name = "f" + std::to_string(i) + ".jpg";
            x_.Put("p\\" + name, name);
            const int32_t FID = FL_AddFile("X:\\p\\" + name);
            ASSERT_GE(FID, 0);
            FileInfoRec info;
            FL_InitInfo(info);
            info.FID = FID;
            info.FileMemo = "memo " + name;
            info.KeyCount = 1;
            info.KeyIDs.ReDim(1);
            info.KeyIDs[0] = kKeyWord;
            ASSERT_GE(FL_SetInfo(info), 0);
        }
        ASSERT_EQ(WriteDataBaseFiles(), 0);
        DataBaseUnlock();
    }

    // A command killed at its k-th rename. The kills stop it only where a name changes; that
    // they find every state a kill can leave rests on nothing being written in place between
    // two of them, which each run checks: no named file of the data folder but the lock is
    // opened for writing or cut.
    // extra: the helper's further arguments.
    testsupport::RenameKillResult Run(const std::string& mode, int k, testsupport::RenameKillPoint point,
                                      const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = {std::string(KAVREL_BIN_DIR) + "/kavrel_command_helper", mode, x_.Host()};
        args.insert(args.end(), extra.begin(), extra.end());
        testsupport::RenameKillResult r =
            testsupport::RunKilledAtRename(args, k, point, testsupport::KillCalls::Renames, Data());
        EXPECT_EQ(testsupport::WritesOtherThan(r.writes, Data() + "/Kavrel.loc"), "") << mode << " killed at rename " << k;
        return r;
    }

    std::string Data() const { return (home_ / "DataBase").string(); }

    // Each mode's command (a walk) run whole with X:\dst standing for the medium of that identity,
    // then killed after each of its renames from the second (the first is the journal's), the
    // disk and the catalogue prepared afresh before each: killed(mode, k, what) makes that run
    // (Run with "medium=" + medium) and checks what it left.
    template <class Killed>
    void EachKillAfterARename(std::initializer_list<std::string> modes, const std::string& medium, Killed killed)
    {
        for (const std::string& mode : modes) {
            SCOPED_TRACE(mode);
            Prepare();
            if (HasFatalFailure()) return;
            const testsupport::RenameKillResult whole =
                Run(mode, 0, testsupport::RenameKillPoint::AtEntry, {"medium=" + medium});
            EXPECT_TRUE(whole.error.empty()) << whole.error;
            EXPECT_TRUE(whole.Exited() && whole.ExitCode() == 0) << mode << " run whole";
            if (HasFailure()) return;
            for (int k = 2; k <= std::min(whole.renames, kFiles + 2); ++k) {
                const std::string what = mode + " killed at rename " + std::to_string(k);
                SCOPED_TRACE(what);
                Prepare();
                if (HasFatalFailure()) return;
                killed(mode, k, what);
                if (HasFatalFailure()) return;
            }
        }
    }

    // The next start: every file on the disk has its memo and keyword, every record names a file
    // that is there, and no record is lost or doubled. A walk across file systems killed between
    // a copy and its source's removal leaves the file twice, each with its tags (copies). With
    // kept entries written by PrepareKept, the journal then holds exactly those.
    void CheckLoad(const std::string& what, int copies = 0)
    {
        SCOPED_TRACE(what);
        ClearCatalogue();
        ASSERT_EQ(LoadDataBase(), 0);
        int onDisk = 0;
        std::string seen;
        for (const auto& e : fs::recursive_directory_iterator(x_.Host())) {
            if (!e.is_regular_file()) continue;
            ++onDisk;
            std::string rel = fs::relative(e.path(), x_.Host()).string();
            seen += " " + rel;
            for (char& c : rel)
                if (c == '/') c = '\\';
            const int32_t FID = FL_FindFile("X:\\" + rel);
            ASSERT_GE(FID, 0) << rel << " has no record";
            FileInfoRec info;
            ASSERT_EQ(FL_GetInfo(info, FID), 1) << rel << " came back bare";
            EXPECT_EQ(info.FileMemo, "memo " + Slurp(e.path())) << rel;
            ASSERT_EQ(info.KeyCount, 1) << rel;
            EXPECT_EQ(info.KeyIDs[0], kKeyWord) << rel;
        }
        EXPECT_GE(onDisk, kFiles + keptEntries_) << seen;
        EXPECT_LE(onDisk, kFiles + keptEntries_ + copies) << seen;
        int records = 0;
        for (int32_t i = 0; i < FileDB.Data.Count; ++i) {
            const FileRec& r = FileDB.Data.Recs[static_cast<size_t>(i)];
            if (r.FID < 0) continue;
            ++records;
            const std::string path = FL_GetPath(r.FID);
            EXPECT_TRUE(fs::is_regular_file(platform::HostPath(path))) << path << " names a file that is gone";
        }
        EXPECT_EQ(records, onDisk);
        if (keptEntries_ == 0) {
            EXPECT_FALSE(fs::exists(home_ / "DataBase" / "KavrelJ.dat"));
        } else {
            size_t kept = 0;
            for (const JournalStep& step : CommandJournalSteps())
                for (const JournalEntry& e : step) {
                    EXPECT_TRUE(e.newPath.starts_with("X:\\gone\\")) << e.OldPath() << " -> " << e.newPath;
                    ++kept;
                }
            EXPECT_EQ(kept, static_cast<size_t>(keptEntries_));
            EXPECT_LE(CommandJournalSteps().size(), kMaxKeptSteps);
        }
        DataBaseUnlock();
    }

    // Beside Prepare's files, tagged files X:\held\k1.jpg ... whose journal entries (one step
    // each, as left by as many killed commands) move them onto a file system that is not mounted
    // and never comes back.
    void PrepareKept(int steps)
    {
        std::error_code ec;
        fs::remove_all(x_.Host("held"), ec);
        fs::create_directories(x_.Host("held"));
        ClearCatalogue();
        ASSERT_EQ(LoadDataBase(), 0);
        std::vector<JournalStep> journal;
        for (int i = 1; i <= steps; ++i) {
            const std::string name = "k" + std::to_string(i) + ".jpg";
            x_.Put("held\\" + name, name);
            const int32_t FID = FL_AddFile("X:\\held\\" + name);
            ASSERT_GE(FID, 0);
            FileInfoRec info;
            FL_InitInfo(info);
            info.FID = FID;
            info.FileMemo = "memo " + name;
            info.KeyCount = 1;
            info.KeyIDs.ReDim(1);
            info.KeyIDs[0] = kKeyWord;
            ASSERT_GE(FL_SetInfo(info), 0);
            platform::host::EntryStat st;
            ASSERT_EQ(platform::host::StatPath(x_.Host("held/" + name), st, false), 0);
            JournalEntry e;
            e.folder = "X:\\held\\";
            e.name = name;
            e.newPath = "X:\\gone\\" + name;
            e.device = st.device;
            e.inode = st.inode;
            e.size = st.size;
            e.written = st.written.seconds * 1000000000 + st.written.nanoseconds;
            // A device the mount table does not name: a medium that is out.
            e.newDevice = (uint64_t{0x7FFF} << 32) | 0x7FFE;
            journal.push_back({e});
        }
        ASSERT_EQ(WriteDataBaseFiles(), 0);
        ASSERT_EQ(platform::host::WriteFileAtomic((home_ / "DataBase" / "KavrelJ.dat").string(),
                                                  EncodeCommandJournal(journal)), 0);
        DataBaseUnlock();
        keptEntries_ = steps;
    }

    // A medium mounted on X:\dst taken out (its files gone, its mount point left an empty folder,
    // where another file system may stand) and put back.
    void DstOut()
    {
        ASSERT_EQ(platform::host::Rename(x_.Host("dst"), x_.Host("dst-out")), 0);
        fs::create_directories(x_.Host("dst"));
    }
    void DstBack()
    {
        fs::remove(x_.Host("dst"));
        ASSERT_EQ(platform::host::Rename(x_.Host("dst-out"), x_.Host("dst")), 0);
    }
    // The same with its device not mounted while it is out.
    void MediumOut(uint64_t device)
    {
        DstOut();
        if (HasFatalFailure()) return;
        platform::DriveTable::Instance().SetTestDeviceGone(device, true);
    }
    void MediumBack(uint64_t device)
    {
        platform::DriveTable::Instance().SetTestDeviceGone(device, false);
        DstBack();
    }

    // A start that opens the folder X:\p and closes: the picture list lists it, the folder
    // tree the drive's folders, the optimise runs, and the session's save writes the catalogue.
    void StartAndListTheSource()
    {
        ClearCatalogue();
        ASSERT_EQ(LoadDataBase(), 0);
        if (const int32_t DID = FindFolder("X:\\p\\", -1); DID >= 0) {
            ctlPicList list;
            list.AddDir(DID, false);
        }
        std::vector<int32_t> found;
        for (const auto& e : fs::directory_iterator(x_.Host()))
            if (e.is_directory()) found.push_back(AddFolder("X:\\" + e.path().filename().string(), -1));
        DeleteMissingFolders(found, static_cast<int32_t>(found.size()), AddFolder("X:\\", -1));
        FL_Optimize();
        ASSERT_EQ(WriteDataBaseFiles(), 0);
        DataBaseUnlock();
    }

    testsupport::TraceResult Traced(const std::string& mode, bool failFolderSyncs)
    {
        testsupport::TraceResult r = testsupport::RunTraced(
            {std::string(KAVREL_BIN_DIR) + "/kavrel_command_helper", mode, x_.Host(), "log"}, failFolderSyncs, Data());
        EXPECT_EQ(testsupport::WritesOtherThan(r.writes, Data() + "/Kavrel.loc"), "") << mode << " traced";
        return r;
    }

    // The six catalogue files as they are on the disk.
    std::vector<std::string> CatalogueOnDisk() const
    {
        std::vector<std::string> out;
        for (const char* name : {"Kavrel.dat", "KavrelS.dat", "KavrelF.dat", "KavrelI.dat", "KavrelX.dat", "KavrelP.dat"})
            out.push_back(Slurp(home_ / "DataBase" / name));
        return out;
    }

    // Each kill point of the command, at both sides of each rename or at the one given.
    void EveryKillPoint(const std::string& mode, std::optional<testsupport::RenameKillPoint> only = std::nullopt);

    TestDrive x_{'X', CommandDriveFacts()};
    int keptEntries_ = 0;
    fs::path home_;
    std::string savedHome_, savedConfig_;
    platform::ScriptedMessageBox box_;
    platform::MessageBoxService* oldBox_ = nullptr;
};

// Each command killed at each of its renames: the journal's, the files', and the first ones of
// the save at its end (the save's own kills are the six files' tests). A folder renamed in place
// or moved on one file system is one rename; the "-walk" runs answer every rename as if across
// file systems, so the folder is walked: a new one, each file copied and its source removed.
void CommandKill::EveryKillPoint(const std::string& mode, std::optional<testsupport::RenameKillPoint> only)
{
    SCOPED_TRACE(mode);
    const int copies = mode.ends_with("-walk") ? 1 : 0;
    Prepare();
    if (HasFatalFailure()) return;
    if (keptEntries_ > 0) PrepareKept(keptEntries_);
    if (HasFatalFailure()) return;
    const testsupport::RenameKillResult whole = Run(mode, 0, testsupport::RenameKillPoint::AtEntry);
    ASSERT_TRUE(whole.error.empty()) << whole.error;
    ASSERT_TRUE(whole.Exited());
    ASSERT_EQ(whole.ExitCode(), 0);
    // The journal, a rename of each file (or the folder) and the save's renames at least.
    ASSERT_GE(whole.renames, mode == "renamedir" ? 3 : kFiles + 2);
    CheckLoad(mode + " whole");
    for (int k = 1; k <= std::min(whole.renames, kFiles + 3); ++k) {
        for (const auto point : {testsupport::RenameKillPoint::AtEntry, testsupport::RenameKillPoint::AfterReturn}) {
            if (only && point != *only) continue;
            const std::string what = mode + " killed at rename " + std::to_string(k) +
                                     (point == testsupport::RenameKillPoint::AtEntry ? " (entry)" : " (return)");
            Prepare();
            if (HasFatalFailure()) return;
            if (keptEntries_ > 0) PrepareKept(keptEntries_);
            if (HasFatalFailure()) return;
            const testsupport::RenameKillResult r = Run(mode, k, point);
            // A run may make fewer renames than the first (its settings file is there now).
            ASSERT_TRUE(r.killed || (r.Exited() && r.ExitCode() == 0)) << what;
            CheckLoad(what, copies);
            if (HasFatalFailure()) return;
        }
    }
}

// One command's kills at one side of its renames (entry or return) make a test of their own,
// and so an entry of ctest's: each a few minutes' worth of helper runs on a busy machine, well
// inside the time ctest gives an entry, where all of them at once were not.
namespace {

struct KillPointsOf {
    const char* mode;
    testsupport::RenameKillPoint point;
};

// "movetree_walk_entry": a test's name takes no "-".
std::string KillPointsName(const KillPointsOf& k)
{
    std::string name = std::string(k.mode) + (k.point == testsupport::RenameKillPoint::AtEntry ? "_entry" : "_return");
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

void PrintTo(const KillPointsOf& k, std::ostream* os) { *os << KillPointsName(k); }

class CommandKillEach : public CommandKill, public ::testing::WithParamInterface<KillPointsOf> {};

} // namespace

TEST_P(CommandKillEach, EveryKillPointLeavesEveryFileWithItsTags)
{
    EveryKillPoint(GetParam().mode, GetParam().point);
}

INSTANTIATE_TEST_SUITE_P(, CommandKillEach,
                         ::testing::ValuesIn(std::vector<KillPointsOf>{
                             {"rename", testsupport::RenameKillPoint::AtEntry},
                             {"rename", testsupport::RenameKillPoint::AfterReturn},
                             {"movetree", testsupport::RenameKillPoint::AtEntry},
                             {"movetree", testsupport::RenameKillPoint::AfterReturn},
                             {"dropfiles", testsupport::RenameKillPoint::AtEntry},
                             {"dropfiles", testsupport::RenameKillPoint::AfterReturn},
                             // Across file systems the folder is walked, each file journaled before
                             // the first moves: a kill between any two files leaves each with its
                             // tags where it is on the disk.
                             {"movetree-walk", testsupport::RenameKillPoint::AtEntry},
                             {"movetree-walk", testsupport::RenameKillPoint::AfterReturn},
                             {"renamedir-walk", testsupport::RenameKillPoint::AtEntry},
                             {"renamedir-walk", testsupport::RenameKillPoint::AfterReturn},
                         }),
                         [](const ::testing::TestParamInfo<KillPointsOf>& i) { return KillPointsName(i.param); });

// The folder tree's rename in place: the folder takes its new name by one rename, and a kill
// before or after it (or in the save after it) finds every file with its tags under the name
// the folder has on the disk.
TEST_F(CommandKill, AFolderRenamedInPlaceKeepsEveryFilesTagsAtEveryKillPoint)
{
    EveryKillPoint("renamedir");
}


// What a command did on the disk is there before the catalogue that follows it is committed:
// each folder it made is synced in the folder that holds it, and both folders of each rename,
// after the call and before the commit record takes its name.
TEST_F(CommandKill, WhatACommandDidIsSyncedBeforeTheCommitRecord)
{
    using testsupport::TracedCall;
    for (const std::string mode : {"movetree-walk", "renamedir-walk", "movetree", "rename", "dropfiles"}) {
        SCOPED_TRACE(mode);
        Prepare();
        if (HasFatalFailure()) return;
        const std::string drive = fs::canonical(x_.Host()).string() + "/";
        const testsupport::TraceResult run = Traced(mode, false);
        ASSERT_TRUE(run.error.empty()) << run.error;
        ASSERT_EQ(run.ExitCode(), 0);
        const auto record = std::find_if(run.calls.begin(), run.calls.end(), [](const TracedCall& c) {
            return c.kind == TracedCall::Rename && fs::path(c.path).filename() == "KavrelC.dat";
        });
        ASSERT_NE(record, run.calls.end()) << "the save after the command commits";
        // The folders each call changed, to be synced after it and before the record.
        int checked = 0;
        for (auto it = run.calls.begin(); it != record; ++it) {
            if (it->result != 0 || !it->path.starts_with(drive)) continue;
            std::vector<std::string> changed;
            if (it->kind == TracedCall::MakeFolder) changed = {fs::path(it->path).parent_path().string()};
            if (it->kind == TracedCall::Rename)
                changed = {fs::path(it->from).parent_path().string(), fs::path(it->path).parent_path().string()};
            for (const std::string& folder : changed) {
                ++checked;
                EXPECT_TRUE(std::any_of(it + 1, record, [&folder](const TracedCall& c) {
                    return c.kind == TracedCall::SyncFolder && c.result == 0 && c.path == folder;
                })) << folder << " is not synced after " << (it->kind == TracedCall::MakeFolder ? "making " : "renaming into ")
                    << it->path;
            }
        }
        EXPECT_GE(checked, 2);
        CheckLoad(mode + " traced");
        if (HasFatalFailure()) return;
    }
}

// A folder walked across file systems: each folder the walk makes is synced in the folder that
// holds it before the walk takes away the first source after it, so that a power cut after a
// source's removal never finds its copy in a folder whose name the disk lost.
TEST_F(CommandKill, AWalkSyncsEachFolderItMadeBeforeItRemovesASource)
{
    using testsupport::TracedCall;
    for (const std::string mode : {"movetree-walk", "renamedir-walk"}) {
        SCOPED_TRACE(mode);
        Prepare();
        if (HasFatalFailure()) return;
        const std::string drive = fs::canonical(x_.Host()).string() + "/";
        const std::string sources = drive + "p/";
        const testsupport::TraceResult run = Traced(mode, false);
        ASSERT_TRUE(run.error.empty()) << run.error;
        ASSERT_EQ(run.ExitCode(), 0);
        int made = 0, followed = 0;
        for (auto it = run.calls.begin(); it != run.calls.end(); ++it) {
            if (it->kind != TracedCall::MakeFolder || it->result != 0 || !it->path.starts_with(drive)) continue;
            ++made;
            const auto removal = std::find_if(it + 1, run.calls.end(), [&sources](const TracedCall& c) {
                return c.kind == TracedCall::Unlink && c.result == 0 && c.path.starts_with(sources);
            });
            // A folder made after the last source went (the walk's order is the listing's).
            if (removal == run.calls.end()) continue;
            ++followed;
            const std::string parent = fs::path(it->path).parent_path().string();
            EXPECT_TRUE(std::any_of(it + 1, removal, [&parent](const TracedCall& c) {
                return c.kind == TracedCall::SyncFolder && c.result == 0 && c.path == parent;
            })) << parent << " is not synced between making " << it->path << " and removing " << removal->path;
        }
        EXPECT_EQ(made, 2) << "the new folder and its sub-folder";
        EXPECT_GE(followed, 1) << "the new folder is made before the first source goes";
        CheckLoad(mode + " traced");
        if (HasFatalFailure()) return;
    }
}

// A disk that cannot bring a folder's entries to it (every sync of a folder fails with EIO): the
// command's files are moved, but the catalogue is not committed over a disk that may not hold
// them: the save fails and says so (the session's report; a line of the run log naming a
// folder), the old catalogue and the command's journal stay, and the next start settles the
// journal, so that every file keeps its tags where it is.
TEST_F(CommandKill, AFolderSyncThatFailsKeepsTheJournalAndIsSaid)
{
    using testsupport::TracedCall;
    for (const std::string mode : {"movetree-walk", "rename"}) {
        SCOPED_TRACE(mode);
        Prepare();
        if (HasFatalFailure()) return;
        fs::remove(home_ / "Kavrel.log");
        const std::vector<std::string> before = CatalogueOnDisk();
        const testsupport::TraceResult run = Traced(mode, true);
        ASSERT_TRUE(run.error.empty()) << run.error;
        EXPECT_EQ(run.ExitCode(), 7) << "the command is done and its save failed";
        EXPECT_TRUE(std::none_of(run.calls.begin(), run.calls.end(), [](const TracedCall& c) {
            return c.kind == TracedCall::Rename && fs::path(c.path).filename() == "KavrelC.dat";
        })) << "no commit record";
        EXPECT_TRUE(std::any_of(run.calls.begin(), run.calls.end(),
                                [](const TracedCall& c) { return c.kind == TracedCall::SyncFolder && c.result == -EIO; }));
        EXPECT_EQ(CatalogueOnDisk(), before) << "the old catalogue stays";
        EXPECT_FALSE(fs::exists(home_ / "DataBase" / "KavrelC.dat"));
        EXPECT_TRUE(fs::exists(home_ / "DataBase" / "KavrelJ.dat")) << "the journal stays for the next start";
        const std::string log = ReadTextFile(platform::WinPath((home_ / "Kavrel.log").string()), "");
        EXPECT_NE(log.find("フォルダの変更をディスクに書き込めません: /"), std::string::npos) << log;
        CheckLoad(mode + " with failed folder syncs");
        if (HasFatalFailure()) return;
    }
}

// A folder moved onto a file system mounted on a folder of its own (no letter; here a folder
// that the test's drive table counts as not mounted while it is out): killed at each rename of
// the walk, the file system out at the next start (its mount point empty), then back at the
// start after. The start without it keeps what it cannot judge; the start with it finds every
// file with its tags, none on the medium without a record.
TEST_F(CommandKill, AMoveOntoAFileSystemThatIsOutAtTheNextStartIsSettledWhenItIsBack)
{
    Prepare();
    if (HasFatalFailure()) return;
    const testsupport::RenameKillResult whole = Run("movetree-walk", 0, testsupport::RenameKillPoint::AtEntry);
    ASSERT_TRUE(whole.error.empty()) << whole.error;
    ASSERT_TRUE(whole.Exited());
    platform::host::EntryStat st;
    ASSERT_EQ(platform::host::StatPath(x_.Host("dst"), st), 0);
    const uint64_t device = st.device;
    struct Gone {
        uint64_t device;
        ~Gone() { platform::DriveTable::Instance().SetTestDeviceGone(device, false); }
    } gone{device};
    for (int k = 2; k <= std::min(whole.renames, kFiles + 2); ++k) {
        const std::string what = "killed at rename " + std::to_string(k);
        SCOPED_TRACE(what);
        Prepare();
        if (HasFatalFailure()) return;
        const testsupport::RenameKillResult r = Run("movetree-walk", k, testsupport::RenameKillPoint::AfterReturn);
        ASSERT_TRUE(r.killed) << what;
        // Out: the medium's files are not there, its mount point is an empty folder.
        MediumOut(device);
        if (HasFatalFailure()) return;
        ClearCatalogue();
        ASSERT_EQ(LoadDataBase(), 0);
        DataBaseUnlock();
        EXPECT_TRUE(fs::exists(home_ / "DataBase" / "KavrelJ.dat")) << "the journal went while its medium was out";
        // Back.
        MediumBack(device);
        if (HasFatalFailure()) return;
        CheckLoad(what, 1);
        if (HasFatalFailure()) return;
    }
}

// Files moved onto a medium mounted on a folder of its own, killed at each rename of the walk.
// The next start has the medium out and opens the files' old folder (the picture list lists it,
// the folder tree the drive), optimises and saves: the records the journal waits to move stay
// where they are, and so does the journal. The start after it, the medium back, finds every file
// with its tags.
TEST_F(CommandKill, AListingWhileTheMediumIsOutKeepsTheRecordsTheJournalWaitsToMove)
{
    for (const std::string mode : {"dropdst-walk", "movetree-walk"}) {
        SCOPED_TRACE(mode);
        Prepare();
        if (HasFatalFailure()) return;
        const testsupport::RenameKillResult whole = Run(mode, 0, testsupport::RenameKillPoint::AtEntry);
        ASSERT_TRUE(whole.error.empty()) << whole.error;
        ASSERT_TRUE(whole.Exited());
        ASSERT_EQ(whole.ExitCode(), 0);
        platform::host::EntryStat st;
        ASSERT_EQ(platform::host::StatPath(x_.Host("dst"), st), 0);
        const uint64_t device = st.device;
        struct Gone {
            uint64_t device;
            ~Gone() { platform::DriveTable::Instance().SetTestDeviceGone(device, false); }
        } gone{device};
        for (int k = 2; k <= std::min(whole.renames, kFiles + 2); ++k) {
            const std::string what = mode + " killed at rename " + std::to_string(k);
            SCOPED_TRACE(what);
            Prepare();
            if (HasFatalFailure()) return;
            const testsupport::RenameKillResult r = Run(mode, k, testsupport::RenameKillPoint::AfterReturn);
            ASSERT_TRUE(r.killed) << what;
            MediumOut(device);
            if (HasFatalFailure()) return;
            StartAndListTheSource();
            if (HasFatalFailure()) return;
            EXPECT_TRUE(fs::exists(home_ / "DataBase" / "KavrelJ.dat")) << "the journal went while its medium was out";
            MediumBack(device);
            if (HasFatalFailure()) return;
            CheckLoad(what, 1);
            if (HasFatalFailure()) return;
        }
    }
}

// Files moved onto a medium mounted on X:\dst (a file system of its own, known by its identity),
// killed at each rename of the walk. Before the medium is back, another one is there under the
// same device number: mounted on X:\dst itself, or elsewhere with X:\dst an empty folder (a start
// that lists the files' old folder and saves, then a bare start). Neither settles anything
// against it. The medium then comes back under another device number than the one the journal
// was written under, and that start settles every entry: every file with its tags.
TEST_F(CommandKill, AnotherMediumUnderTheSameNumberSettlesNothingAndTheMediumBackUnderAnotherSettlesWhole)
{
    const std::string dst = x_.Host("dst");
    const std::string medium = "uuid:0f6a1c2e-kill-medium";
    EachKillAfterARename({"dropdst-walk", "movetree-walk"}, medium, [&](const std::string& mode, int k,
                                                                        const std::string& what) {
        const testsupport::RenameKillResult r =
            Run(mode, k, testsupport::RenameKillPoint::AfterReturn, {"medium=" + medium});
        ASSERT_TRUE(r.killed) << what;
        const fs::path journal = home_ / "DataBase" / "KavrelJ.dat";
        const bool journaled = fs::exists(journal);
        if (journaled) {
            // Every entry names the medium for its new place.
            const auto steps = DecodeCommandJournal(Slurp(journal));
            ASSERT_TRUE(steps);
            for (const JournalStep& step : *steps)
                for (const JournalEntry& e : step) EXPECT_EQ(e.newVolume, medium) << e.newPath;
        }
        // Out; another medium under the same number, on its mount point and then elsewhere.
        ASSERT_NO_FATAL_FAILURE(DstOut());
        platform::DriveTable::Instance().SetTestFileSystem(dst, "uuid:another-medium");
        StartAndListTheSource();
        if (HasFatalFailure()) return;
        platform::DriveTable::Instance().SetTestFileSystem(dst, "");
        ClearCatalogue();
        ASSERT_EQ(LoadDataBase(), 0);
        DataBaseUnlock();
        EXPECT_EQ(fs::exists(journal), journaled) << "the journal went while its medium was out";
        if (journaled) {
            // The journal as written under another device number than the medium has now.
            auto steps = DecodeCommandJournal(Slurp(journal));
            ASSERT_TRUE(steps);
            const uint64_t then = (uint64_t{7} << 32) | 0;
            for (JournalStep& step : *steps)
                for (JournalEntry& e : step) {
                    if (e.targetDevice == e.newDevice && e.targetDevice != 0) e.targetDevice = then;
                    e.newDevice = then;
                }
            ASSERT_EQ(platform::host::WriteFileAtomic(journal.string(), EncodeCommandJournal(*steps)), 0);
        }
        // Back.
        ASSERT_NO_FATAL_FAILURE(DstBack());
        platform::DriveTable::Instance().SetTestFileSystem(dst, medium);
        CheckLoad(what, 1);
    });
}

// Files moved onto a medium mounted on X:\dst, killed at each rename of the walk after its first
// source went. The medium is taken out and another file system stands at its place under the
// same identity: a copy of it made before the move (X:\dst as it was, without what the walk put
// there). A start lists the files' old folder and saves: what the stand-in lacks proves nothing,
// the entries of the files found at neither place stay in the journal and their records in the
// catalogue, and so do those of the files still at their old place (the last one's copy may
// stand on the medium). The medium back,
// the next start finds every file with its tags, each moved one under its own record (its FID,
// which its thumbnail, title and picture information are kept by), and no record of a file that
// is not there.
TEST_F(CommandKill, AStandInOfTheSameIdentityAtTheMediumsPlaceSettlesNothingItLacks)
{
    const std::string medium = "uuid:51a7d-kill-medium";
    std::map<std::string, int> standIns; // by mode
    EachKillAfterARename({"movetree-walk", "dropdst-walk"}, medium, [&](const std::string& mode, int k,
                                                                        const std::string& what) {
        std::map<std::string, int32_t> fids;
        {
            ClearCatalogue();
            ASSERT_EQ(LoadDataBase(), 0);
            for (int i = 1; i <= kFiles; ++i) {
                const std::string name = "f" + std::to_string(i) + ".jpg";
                fids[name] = FL_FindFile("X:\\p\\" + name);
            }
            DataBaseUnlock();
        }
        const testsupport::RenameKillResult r =
            Run(mode, k, testsupport::RenameKillPoint::AfterReturn, {"medium=" + medium});
        ASSERT_TRUE(r.killed) << what;
        const fs::path journal = home_ / "DataBase" / "KavrelJ.dat";
        int gone = 0;
        for (const auto& [name, FID] : fids) gone += fs::exists(x_.Host("p/" + name)) ? 0 : 1;
        // Until a source goes, a copy of the medium made before the move is the medium as the
        // walk found it (a copy the walk made before any source went comes back a file of its
        // own): from then on the medium must hold what the walk put there.
        if (gone == 0) return;
        ++standIns[mode];
        ASSERT_TRUE(fs::exists(journal)) << "files moved without a journal";
        // Out; the copy made before the move in its place, under the medium's identity.
        ASSERT_NO_FATAL_FAILURE(DstOut());
        platform::DriveTable::Instance().SetTestFileSystem(x_.Host("dst"), medium);
        StartAndListTheSource();
        if (HasFatalFailure()) return;
        EXPECT_TRUE(fs::exists(journal)) << "the journal went while the medium was out";
        if (fs::exists(journal)) {
            const auto steps = DecodeCommandJournal(Slurp(journal));
            ASSERT_TRUE(steps);
            std::set<std::string> kept;
            for (const JournalStep& step : *steps)
                for (const JournalEntry& e : step) kept.insert(e.name);
            for (const auto& [name, FID] : fids) {
                if (!fs::exists(x_.Host("p/" + name))) {
                    EXPECT_TRUE(kept.count(name)) << name << " was settled";
                }
            }
        }
        // Back.
        ASSERT_NO_FATAL_FAILURE(DstBack());
        CheckLoad(what, 1);
        if (HasFatalFailure()) return;
        const std::string moved = mode == "movetree-walk" ? "X:\\dst\\p\\" : "X:\\dst\\";
        for (const auto& [name, FID] : fids) {
            if (!fs::exists(x_.Host("p/" + name))) {
                EXPECT_EQ(FL_FindFile(moved + name), FID) << name;
            }
        }
    });
    if (HasFatalFailure()) return;
    for (const std::string mode : {"movetree-walk", "dropdst-walk"})
        EXPECT_GE(standIns[mode], kFiles - 1) << mode << ": kill points after a source went";
}

// Steps kept from earlier starts whose medium never comes back, as many as the file holds: a folder renamed (in place, and walked across file systems) killed at each of
// its renames is journaled all the same, and every file keeps its tags; the kept entries all stay.
TEST_F(CommandKill, KeptStepsOfAMediumThatNeverComesBackLeaveRoomForTheNextCommand)
{
    // As many as the file holds, the run's share and the kept one.
    keptEntries_ = static_cast<int>(kMaxKeptSteps + kMaxJournalSteps);
    for (const std::string mode : {"renamedir", "renamedir-walk"}) {
        EveryKillPoint(mode);
        if (HasFatalFailure()) return;
    }
}

} // namespace
