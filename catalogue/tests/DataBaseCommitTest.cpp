// The six catalogue files commit as one: a save killed at each of its renames, before and
// after it, leaves a catalogue that the next load reads wholly old or wholly new; a commit
// record that is damaged, cut or edited by hand is set aside and never acted on.
#include "CatalogueCommit.h"

#include "CatalogueFaults.h"
#include "DataBaseHelper.h"
#include "HostFaults.h"
#include "HostFile.h"
#include "RecordCodec.h"
#include "RenameKiller.h"
#include "SealedRecord.h"
#include "SystemServices.h"
#include "clsLogCtrl.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modKeyWordCtrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::host::GetEnv;
using platform::host::SetEnv;

// Its own namespace: the suite is built in one unit with other catalogue tests that have
// helpers of the same names.
namespace commit_test {
namespace {

const char* const kSix[] = {"Kavrel.dat", "KavrelS.dat", "KavrelF.dat", "KavrelI.dat", "KavrelX.dat", "KavrelP.dat"};
constexpr int32_t kFiles = 60;
constexpr int32_t kTagged = 36; // files that carry the keyword deleted by the save

using Six = std::vector<std::string>;

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Spill(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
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

template <class Rec>
void Sized(SideDBRec<Rec>& rec, int32_t n)
{
    rec.Data.Count = n;
    rec.Data.Recs.ReDim(static_cast<size_t>(n) + 1);
}

Six Encoded()
{
    return {EncodeRecord(DataBase), EncodeRecord(SumnailDB), EncodeRecord(FileDB),
            EncodeRecord(FileInfoDB), EncodeRecord(FileExDB), EncodeRecord(PicInfoDB)};
}

// What remains in the data folder that a commit leaves: temporaries and the record.
std::vector<std::string> Leftovers(const fs::path& data)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(data)) {
        const std::string name = e.path().filename().string();
        if (platform::host::IsSaveLeftoverName(name) || name == kCommitRecordName) out.push_back(name);
    }
    return out;
}

class CatalogueCommit : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto root = GetEnv("KAVREL_TEST_ROOT");
        ASSERT_TRUE(root);
        savedHome_ = GetEnv("KAVREL_HOME").value_or("");
        savedConfig_ = GetEnv("XDG_CONFIG_HOME").value_or("");
        home_ = fs::path(*root) / "commit" / "kavrel";
        data_ = home_ / "DataBase";
        fs::remove_all(home_);
        SetEnv("KAVREL_HOME", home_.string());
        // A settings folder of its own: what other tests did to the shared one (a settings file
        // removed) never moves the helper's kill points.
        const fs::path config = fs::path(*root) / "commit" / "config";
        fs::remove_all(config);
        fs::create_directories(config);
        SetEnv("XDG_CONFIG_HOME", config.string());
        platform::SetMessageBoxService(&box_);

        // The old catalogue: files, 36 of them with a keyword that the new one has deleted.
        ClearCatalogue();
        ASSERT_EQ(LoadDataBase(), 0);
        std::vector<int32_t> classes;
        ASSERT_GT(ListBunrui(classes), 0);
        const int32_t keyword = AddKeyWord(kDoomedKeyWord, classes[0]);
        ASSERT_GE(keyword, 0);
        Sized(FileDB, kFiles);
        Sized(FileInfoDB, kFiles);
        for (int32_t i = 0; i < kFiles; ++i) {
            const size_t k = static_cast<size_t>(i);
            FileRec& f = FileDB.Data.Recs[k];
            f.FID = i;
            f.DID = 0;
            f.FileName = "IMG_" + std::to_string(1000 + i) + ".JPG";
            FileInfoRec& info = FileInfoDB.Data.Recs[k];
            info.FID = i;
            info.FileMemo = "写真 " + std::to_string(i);
            if (i < kTagged) {
                info.KeyCount = 1;
                info.KeyIDs.ReDim(2);
                info.KeyIDs[0] = keyword;
            }
        }
        FL_ResetIndex();
        ASSERT_EQ(SaveDataBaseSub(), 0);
        for (const char* name : kSix) old_.push_back(Slurp(data_ / name));

        // The new one, as the helper makes it from the old.
        ClearCatalogue();
        ASSERT_EQ(LoadDataBase(), 0);
        DataBaseUnlock();
        DeleteKeyWordForSave(7);
        ASSERT_LT(FindKeyWord(kDoomedKeyWord), 0);
        new_ = Encoded();
        ClearCatalogue();
        for (size_t i = 0; i < 6; ++i) ASSERT_NE(old_[i], new_[i]) << kSix[i];
    }

    void TearDown() override
    {
        DataBaseUnlock();
        ClearCatalogue();
        platform::SetMessageBoxService(nullptr);
        platform::host::SimulateReadOnlyFolder("");
        SetEnv("KAVREL_HOME", savedHome_);
        SetEnv("XDG_CONFIG_HOME", savedConfig_);
    }

    // The data folder as the old save left it.
    void BackToOld()
    {
        for (const std::string& name : Leftovers(data_)) fs::remove(data_ / name);
        for (size_t i = 0; i < 6; ++i) Spill(data_ / kSix[i], old_[i]);
    }

    Six OnDisk() const
    {
        Six out;
        for (const char* name : kSix) out.push_back(Slurp(data_ / name));
        return out;
    }

    // A save killed at its k-th rename, every named file of the data folder it opened for
    // writing or cut recorded.
    testsupport::RenameKillResult Save(int k, testsupport::RenameKillPoint point) const
    {
        return testsupport::RunKilledAtRename(SaveCommand(), k, point, testsupport::KillCalls::Renames, data_.string());
    }

    // A save writes new files and gives them their names: nothing of the data folder but the
    // lock is written in place.
    std::string InPlaceWrites(const testsupport::RenameKillResult& run) const
    {
        return testsupport::WritesOtherThan(run.writes, (data_ / "Kavrel.loc").string());
    }

    std::vector<std::string> SaveCommand() const
    {
        return {std::string(KAVREL_BIN_DIR) + "/kavrel_database_helper", "save-keyword", "7"};
    }

    platform::ScriptedMessageBox box_;
    std::string savedHome_, savedConfig_;
    fs::path home_, data_;
    Six old_, new_;
};

} // namespace

TEST_F(CatalogueCommit, ASaveKilledAtAnyRenameLoadsWhollyOldOrWhollyNew)
{
    using testsupport::RenameKillPoint;
    // A first run writes what a program writes at its first start in a settings folder (the
    // drive letters it gave the volumes); from then on the helper's renames are the save's alone.
    ASSERT_EQ(Save(0, RenameKillPoint::AtEntry).ExitCode(), 0);
    BackToOld();
    // A save that runs to its end: the record's rename, then the six.
    const auto whole = Save(0, RenameKillPoint::AtEntry);
    ASSERT_TRUE(whole.error.empty()) << whole.error;
    ASSERT_EQ(whole.ExitCode(), 0);
    EXPECT_EQ(InPlaceWrites(whole), "");
    ASSERT_EQ(whole.renames, 7);
    EXPECT_EQ(OnDisk(), new_);
    EXPECT_TRUE(Leftovers(data_).empty());

    for (int k = 1; k <= whole.renames; ++k) {
        for (const RenameKillPoint point : {RenameKillPoint::AtEntry, RenameKillPoint::AfterReturn}) {
            const bool after = point == RenameKillPoint::AfterReturn;
            SCOPED_TRACE("killed " + std::string(after ? "after" : "at") + " rename " + std::to_string(k));
            BackToOld();
            const auto run = Save(k, point);
            ASSERT_TRUE(run.killed);
            EXPECT_EQ(InPlaceWrites(run), "");
            // Only a save killed before its record had its name leaves the old catalogue.
            const bool expectOld = k == 1 && !after;
            if (k > 1 || after) {
                EXPECT_TRUE(fs::exists(data_ / kCommitRecordName));
            }

            ClearCatalogue();
            std::vector<std::string> aside;
            ASSERT_EQ(LoadDataBase(aside), 0);
            EXPECT_TRUE(aside.empty());
            const Six now = OnDisk();
            EXPECT_TRUE(now == old_ || now == new_) << "a mix of old and new files";
            EXPECT_EQ(now, expectOld ? old_ : new_);
            EXPECT_EQ(FindKeyWord(kDoomedKeyWord) >= 0, expectOld);
            int32_t ticked = 0;
            for (int32_t i = 0; i < kFiles; ++i) ticked += FileInfoDB.Data.Recs[static_cast<size_t>(i)].KeyCount;
            EXPECT_EQ(ticked, expectOld ? kTagged : 0);
            EXPECT_TRUE(Leftovers(data_).empty());
            DataBaseUnlock();
            ClearCatalogue();
        }
    }
}

TEST_F(CatalogueCommit, AFailedRenameIsFinishedByTheNextLoad)
{
    ClearCatalogue();
    ASSERT_EQ(LoadDataBase(), 0);
    DeleteKeyWordForSave(7);
    FailCommitAtRename(3);
    EXPECT_EQ(WriteDataBaseFiles(), -1);
    // Two files renamed, four waiting under the record.
    EXPECT_EQ(Leftovers(data_).size(), 5u);
    DataBaseUnlock();
    ClearCatalogue();
    std::vector<std::string> aside;
    ASSERT_EQ(LoadDataBase(aside), 0);
    EXPECT_TRUE(aside.empty());
    EXPECT_EQ(OnDisk(), new_);
    EXPECT_TRUE(Leftovers(data_).empty());
}

// A save killed at its 4th rename leaves a whole record; a start that cannot finish it (the data
// folder now read-only) never reads the mix of old and new files on the disk: it stops, saying
// which folder and what to do, and leaves the record and its temporaries. Once the folder can be
// written again, the next start finishes the commit: wholly new.
TEST_F(CatalogueCommit, AStartThatCannotFinishACommitStopsAndKeepsItForALaterOne)
{
    const auto run = Save(4, testsupport::RenameKillPoint::AtEntry);
    EXPECT_EQ(InPlaceWrites(run), "");
    ASSERT_TRUE(run.error.empty()) << run.error;
    ASSERT_TRUE(run.killed);
    const Six mixed = OnDisk();
    ASSERT_NE(mixed, old_);
    ASSERT_NE(mixed, new_);
    const std::vector<std::string> left = Leftovers(data_);
    ASSERT_TRUE(std::find(left.begin(), left.end(), std::string(kCommitRecordName)) != left.end());

    platform::host::SimulateReadOnlyFolder(data_.string());
    ClearCatalogue();
    std::vector<std::string> aside;
    const size_t before = box_.Calls().size();
    EXPECT_EQ(LoadDataBase(aside), -1);
    ASSERT_EQ(box_.Calls().size(), before + 1);
    const std::string said = box_.Calls().back().text;
    EXPECT_NE(said.find(data_.string()), std::string::npos) << said;
    EXPECT_NE(said.find("書き込めるように"), std::string::npos) << said;
    EXPECT_EQ(FileDB.Data.Count, 0) << "nothing of the mix was read";
    // A save meanwhile (another run that got the lock) does not make the mix permanent either.
    EXPECT_EQ(WriteDataBaseFiles(), -1);
    platform::host::SimulateReadOnlyFolder("");
    EXPECT_EQ(OnDisk(), mixed);
    EXPECT_EQ(Leftovers(data_), left);

    ClearCatalogue();
    ASSERT_EQ(LoadDataBase(aside), 0);
    EXPECT_TRUE(aside.empty());
    EXPECT_EQ(OnDisk(), new_);
    EXPECT_TRUE(Leftovers(data_).empty());
}

// A command journal that does not read is set aside and named, as a commit record that does not
// read is, for the start-up to show.
TEST_F(CatalogueCommit, AJournalThatDoesNotReadIsNamedWithTheFilesSetAside)
{
    Spill(data_ / "KavrelJ.dat", "KVJRNL01 not a journal");
    ClearCatalogue();
    std::vector<std::string> aside;
    ASSERT_EQ(LoadDataBase(aside), 0);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(aside[0].find("KavrelJ.dat.bad-"), std::string::npos) << aside[0];
    EXPECT_FALSE(fs::exists(data_ / "KavrelJ.dat"));
    EXPECT_EQ(OnDisk(), old_);
}

TEST_F(CatalogueCommit, ALaterSaveFinishesTheRecordAFailedOneLeft)
{
    ClearCatalogue();
    ASSERT_EQ(LoadDataBase(), 0);
    DeleteKeyWordForSave(7);
    FailCommitAtRename(2);
    EXPECT_EQ(WriteDataBaseFiles(), -1);
    // The next attempt fails before its own record: the left commit was finished first.
    FailNextDataBaseWrite(4);
    EXPECT_EQ(WriteDataBaseFiles(), -1);
    EXPECT_EQ(OnDisk(), new_);
    EXPECT_TRUE(Leftovers(data_).empty());
}

TEST_F(CatalogueCommit, ARecordThatDoesNotReadIsSetAsideAndTheLoadGoesOnWithTheFilesAsTheyAre)
{
    // A real record left by a commit that stopped after two renames.
    ClearCatalogue();
    ASSERT_EQ(LoadDataBase(), 0);
    DeleteKeyWordForSave(7);
    FailCommitAtRename(3);
    ASSERT_EQ(WriteDataBaseFiles(), -1);
    DataBaseUnlock();
    ClearCatalogue();
    const Six mixed = OnDisk();
    const std::string record = Slurp(data_ / kCommitRecordName);
    const std::vector<std::string> left = Leftovers(data_);
    std::vector<std::string> temporaries;
    for (const std::string& name : left)
        if (name != kCommitRecordName) temporaries.push_back(name);
    ASSERT_EQ(temporaries.size(), 4u);
    auto steps = DecodeCommitRecord(record);
    ASSERT_TRUE(steps);
    const std::string magic = record.substr(0, 8);
    // A payload edited and sealed again: a good seal around names that are not ours.
    const auto seal = [&magic](const std::vector<CommitStep>& s) {
        RecordWriter w;
        w.Put(static_cast<int32_t>(s.size()));
        for (const CommitStep& step : s) {
            w.Put(static_cast<uint8_t>(step.temporary.size()));
            w.Raw(step.temporary.data(), step.temporary.size());
            w.Put(static_cast<uint8_t>(step.target.size()));
            w.Raw(step.target.data(), step.target.size());
        }
        return SealRecord(magic, w.Bytes);
    };
    ASSERT_EQ(seal(*steps), record); // the test's sealing is the writer's
    auto edited = [&](auto change) {
        std::vector<CommitStep> s = *steps;
        change(s);
        return seal(s);
    };

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string flipped = record;
    flipped[record.size() / 2] ^= 0x20;
    std::string otherMagic = record;
    otherMagic[0] = 'X';
    const std::vector<Case> cases = {
        {"a byte changed", flipped},
        {"cut short", record.substr(0, record.size() - 5)},
        {"cut to its head", record.substr(0, 12)},
        {"empty", ""},
        {"another magic", otherMagic},
        {"a target outside the catalogue", edited([](auto& s) { s[0].target = "../Kavrel.ini"; })},
        {"a target of another name", edited([](auto& s) { s[0].target = "Kavrel.ini"; })},
        {"a temporary not of the writer's form", edited([](auto& s) { s[0].temporary = "Kavrel.dat"; })},
        {"a target named twice", edited([](auto& s) { s[1].target = s[0].target; })},
        {"no steps", edited([](auto& s) { s.clear(); })},
        {"bytes after the steps", SealRecord(magic, *OpenSealedRecord(magic, record) + "x")},
    };
    const std::string logHost = (home_ / "commit.log").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder as the stopped commit left it, with this record.
        for (const std::string& name : Leftovers(data_)) fs::remove(data_ / name);
        for (const auto& e : fs::directory_iterator(data_))
            if (e.path().filename().string().find(".bad-") != std::string::npos) fs::remove(e.path());
        for (size_t i = 0; i < 6; ++i) Spill(data_ / kSix[i], mixed[i]);
        for (const std::string& t : temporaries) Spill(data_ / t, "temporary");
        Spill(data_ / kCommitRecordName, c.bytes);
        EXPECT_FALSE(DecodeCommitRecord(c.bytes));
        fs::remove(logHost);
        RunLog().LogStart(platform::WinPath(logHost), 3, 100);

        ClearCatalogue();
        std::vector<std::string> aside;
        ASSERT_EQ(LoadDataBase(aside), 0);
        RunLog().LogEnd();
        // Never acted on: the files stay as they are, the temporaries are swept.
        EXPECT_EQ(OnDisk(), mixed);
        EXPECT_TRUE(Leftovers(data_).empty());
        ASSERT_EQ(aside.size(), 1u);
        const std::string movedHost = platform::HostPath(aside[0]);
        EXPECT_EQ(fs::path(movedHost).parent_path(), data_);
        EXPECT_EQ(fs::path(movedHost).filename().string().rfind(std::string(kCommitRecordName) + ".bad-", 0), 0u);
        EXPECT_EQ(Slurp(movedHost), c.bytes);
        EXPECT_NE(Slurp(logHost).find(movedHost), std::string::npos) << "no run-log line names it";
        DataBaseUnlock();
        ClearCatalogue();
        fs::remove(movedHost);
    }
}

// A disk that cannot bring the data folder's entries to it (every sync of a folder fails with
// EIO, injected by the tracer): the record may not be there after a crash while the renames it
// decides are, so nothing is renamed: the save fails, the record and the temporaries go, and the
// old catalogue stays whole.
TEST_F(CatalogueCommit, ASaveWhoseFolderSyncFailsCommitsNothing)
{
    const auto run = testsupport::RunTraced(SaveCommand(), true, data_.string());
    ASSERT_TRUE(run.error.empty()) << run.error;
    EXPECT_EQ(InPlaceWrites(run), "");
    EXPECT_EQ(run.ExitCode(), 5) << "the save is said to have failed";
    EXPECT_TRUE(std::any_of(run.calls.begin(), run.calls.end(), [](const testsupport::TracedCall& c) {
        return c.kind == testsupport::TracedCall::SyncFolder && c.result == -EIO;
    }));
    for (const testsupport::TracedCall& c : run.calls) {
        if (c.kind != testsupport::TracedCall::Rename) continue;
        EXPECT_EQ(std::find(std::begin(kSix), std::end(kSix), fs::path(c.path).filename().string()), std::end(kSix))
            << "renamed onto " << c.path;
    }
    EXPECT_EQ(OnDisk(), old_);
    EXPECT_TRUE(Leftovers(data_).empty());
}

// The roll-forward gives a catalogue name only to a temporary our writer made: a regular file
// of one link in the data folder. A name of the temporaries' form that is another file's second
// name (a hard link to a file elsewhere) is left alone: that file never becomes a catalogue file,
// which a later save would make writable and replace.
TEST_F(CatalogueCommit, TheRollForwardTakesOnlyATemporaryOfOurs)
{
    ClearCatalogue();
    ASSERT_EQ(LoadDataBase(), 0);
    DeleteKeyWordForSave(7);
    FailCommitAtRename(3);
    ASSERT_EQ(WriteDataBaseFiles(), -1);
    DataBaseUnlock();
    ClearCatalogue();
    const auto steps = DecodeCommitRecord(Slurp(data_ / kCommitRecordName));
    ASSERT_TRUE(steps);
    // Two files were renamed; the temporaries of the other four wait.
    ASSERT_EQ(steps->size(), 6u);
    const CommitStep& linked = (*steps)[3];
    ASSERT_TRUE(fs::exists(data_ / linked.temporary));
    const fs::path elsewhere = home_ / "elsewhere.dat";
    Spill(elsewhere, "not a catalogue file");
    fs::remove(data_ / linked.temporary);
    fs::create_hard_link(elsewhere, data_ / linked.temporary);
    const std::string before = Slurp(data_ / linked.target);

    std::string where;
    EXPECT_EQ(SettleCommit(data_.string(), true, nullptr, where), CommitSettled::Finished);
    EXPECT_EQ(Slurp(data_ / linked.target), before) << "the linked file took a catalogue name";
    EXPECT_EQ(Slurp(elsewhere), "not a catalogue file");
    EXPECT_EQ(fs::hard_link_count(elsewhere), 2u);
    for (size_t i = 0; i < 6; ++i) {
        if (kSix[i] == linked.target) continue;
        EXPECT_EQ(Slurp(data_ / kSix[i]), new_[i]) << kSix[i];
    }
    EXPECT_FALSE(fs::exists(data_ / kCommitRecordName));
}

TEST_F(CatalogueCommit, AResetDropsAWholeRecordWithoutFinishingIt)
{
    ClearCatalogue();
    ASSERT_EQ(LoadDataBase(), 0);
    DeleteKeyWordForSave(7);
    FailCommitAtRename(3);
    ASSERT_EQ(WriteDataBaseFiles(), -1);
    DataBaseUnlock();
    ClearCatalogue();
    ASSERT_EQ(ResetDataBase(), 0);
    EXPECT_TRUE(Leftovers(data_).empty());
    for (const char* name : kSix) EXPECT_FALSE(fs::exists(data_ / name)) << name;
    for (const auto& e : fs::directory_iterator(data_))
        EXPECT_EQ(e.path().filename().string().find(".bad-"), std::string::npos) << e.path();
}

TEST(CommitRecord, TheWritersRecordReadsBackAndEveryCutOfItIsRefused)
{
    const std::vector<CommitStep> steps = {{".kv0123456789ab", "Kavrel.dat"},
                                           {".kvba9876543210", "KavrelP.dat"},
                                           {".kv00000000000f", "SD000001.dat"}};
    const std::string bytes = EncodeCommitRecord(steps);
    const auto back = DecodeCommitRecord(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ((*back)[i].temporary, steps[i].temporary);
        EXPECT_EQ((*back)[i].target, steps[i].target);
    }
    for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(DecodeCommitRecord(bytes.substr(0, n))) << n;
    EXPECT_TRUE(IsCommitTarget("KavrelX.dat"));
    EXPECT_TRUE(IsCommitTarget("ID123456.dat"));
    EXPECT_FALSE(IsCommitTarget("KavrelC.dat"));
    EXPECT_FALSE(IsCommitTarget("Kavrel.loc"));
    EXPECT_FALSE(IsCommitTarget("SD12345x.dat"));
    EXPECT_FALSE(IsCommitTarget("../Kavrel.dat"));
}

} // namespace commit_test

