// Saves killed at every step that changes a name in the data folder, one after another: every
// catalogue file is whole, old or new, the new ones are the files the commit renames first, and
// the next start loads and leaves nothing behind.
//
// Those steps give every state a kill can leave: a save writes each file into a file without a
// name (O_TMPFILE, which the test folder's file system has) and syncs it before it links it
// under a temporary name, so that a kill anywhere between two such steps leaves the folder as a
// kill right after the first of them does. A kill before the first step and one right after each
// step (RenameKiller) so reach all of those states, in a few dozen runs and with no clock
// involved, where kills at random moments of a large save took minutes and still left it to
// chance which of them were reached. The tracer checks the premise on every run: no named file
// of the data folder but the lock is opened for writing or cut.
#include "modDataBase.h"

#include "DataBaseHelper.h"
#include "DataBaseSeams.h"
#include "HostFile.h"
#include "RecordCodec.h"
#include "SystemServices.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"

#include "RenameKiller.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <utility>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::host::GetEnv;
using platform::host::SetEnv;

namespace kill_test {
namespace {

const char* const kSix[] = {"Kavrel.dat", "KavrelS.dat", "KavrelF.dat", "KavrelI.dat", "KavrelX.dat", "KavrelP.dat"};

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

template <class Rec>
void Sized(SideDBRec<Rec>& rec, int32_t n)
{
    rec.Data.Count = n;
    rec.Data.Recs.ReDim(static_cast<size_t>(n) + 1);
}

// What the helper will write: the files as they are, read, marked with the tag, encoded.
std::vector<std::string> Predict(const fs::path& data, int tag)
{
    DataBaseRec d;
    SumnailDBRec s;
    FileDBRec f;
    FileInfoDBRec i;
    FileExDBRec x;
    PicInfoDBRec p;
    EXPECT_TRUE(DecodeRecord(Slurp(data / kSix[0]), d));
    EXPECT_TRUE(DecodeRecord(Slurp(data / kSix[1]), s));
    EXPECT_TRUE(DecodeRecord(Slurp(data / kSix[2]), f));
    EXPECT_TRUE(DecodeRecord(Slurp(data / kSix[3]), i));
    EXPECT_TRUE(DecodeRecord(Slurp(data / kSix[4]), x));
    EXPECT_TRUE(DecodeRecord(Slurp(data / kSix[5]), p));
    std::swap(DataBase, d);
    std::swap(SumnailDB, s);
    std::swap(FileDB, f);
    std::swap(FileInfoDB, i);
    std::swap(FileExDB, x);
    std::swap(PicInfoDB, p);
    ChangeForSave(tag);
    std::vector<std::string> out = {EncodeRecord(DataBase), EncodeRecord(SumnailDB), EncodeRecord(FileDB),
                                    EncodeRecord(FileInfoDB), EncodeRecord(FileExDB), EncodeRecord(PicInfoDB)};
    ClearCatalogue();
    return out;
}

std::vector<std::string> SaveCommand(int tag)
{
    return {std::string(KAVREL_BIN_DIR) + "/kavrel_database_helper", "save", std::to_string(tag)};
}

std::vector<std::string> OnDisk(const fs::path& data)
{
    std::vector<std::string> out;
    for (const char* name : kSix) out.push_back(Slurp(data / name));
    return out;
}

} // namespace
} // namespace kill_test

using namespace kill_test;

TEST(DataBaseKill, KilledSavesLeaveEveryFileWholeOldOrNew)
{
    using testsupport::KillCalls;
    using testsupport::RenameKillPoint;
    const auto root = GetEnv("KAVREL_TEST_ROOT");
    ASSERT_TRUE(root);
    const std::string savedHome = GetEnv("KAVREL_HOME").value_or("");
    const std::string savedConfig = GetEnv("XDG_CONFIG_HOME").value_or("");
    const fs::path home = fs::path(*root) / "killed" / "kavrel";
    const fs::path data = home / "DataBase";
    fs::remove_all(home);
    SetEnv("KAVREL_HOME", home.string());
    // A settings folder of its own: what other tests did to the shared one never moves the
    // helper's steps.
    const fs::path config = fs::path(*root) / "killed" / "config";
    fs::remove_all(config);
    fs::create_directories(config);
    SetEnv("XDG_CONFIG_HOME", config.string());
    platform::ScriptedMessageBox box;
    platform::SetMessageBoxService(&box);

    // A catalogue of 5,000 files with information, thumbnails and picture information: every
    // file of the six holds records.
    ClearCatalogue();
    ASSERT_EQ(LoadDataBase(), 0);
    constexpr int32_t kFiles = 5000;
    Sized(FileDB, kFiles);
    Sized(FileInfoDB, kFiles);
    Sized(SumnailDB, kFiles);
    Sized(PicInfoDB, kFiles);
    for (int32_t i = 0; i < kFiles; ++i) {
        const size_t k = static_cast<size_t>(i);
        FileRec& f = FileDB.Data.Recs[k];
        f.FID = i;
        f.DID = 0;
        f.FileName = "IMG_" + std::to_string(100000 + i) + ".JPG";
        f.FileSize = 1000 + i;
        FileInfoRec& info = FileInfoDB.Data.Recs[k];
        info.FID = i;
        info.FileMemo = i % 7 == 0 ? "海辺の写真" : "";
        SumnailDB.Data.Recs[k].SID = i;
        PicInfoDB.Data.Recs[k].FID = i;
        PicInfoDB.Data.Recs[k].SID = i;
    }
    ASSERT_EQ(SaveDataBaseSub(), 0);
    ClearCatalogue();

    // The kills below stop a save only where a name changes. That they reach every state a kill
    // can leave rests on the save writing nothing in place: each run records every named file of
    // the data folder opened for writing or cut, and only the lock file may be among them.
    const std::string lock = (data / "Kavrel.loc").string();
    const auto save = [&](int tag, int k, RenameKillPoint point) {
        return testsupport::RunKilledAtRename(SaveCommand(tag), k, point, KillCalls::NameChanges, data.string());
    };

    // A first run writes what a program writes at its first start in a settings folder; the
    // second, a save run to its end, counts the steps of a save.
    ASSERT_EQ(save(1, 0, RenameKillPoint::AtEntry).ExitCode(), 0);
    std::vector<std::string> expectNew = Predict(data, 2);
    const auto whole = save(2, 0, RenameKillPoint::AtEntry);
    ASSERT_TRUE(whole.error.empty()) << whole.error;
    ASSERT_EQ(whole.ExitCode(), 0);
    EXPECT_EQ(testsupport::WritesOtherThan(whole.writes, lock), "") << "a save wrote a named file in place";
    EXPECT_FALSE(whole.writes.empty()) << "the lock file's opening was not seen: the watch sees nothing";
    ASSERT_EQ(OnDisk(data), expectNew);
    // At least the six temporaries' links, the commit record's link and rename, the six renames.
    ASSERT_GE(whole.renames, 14);

    std::array<int, 7> leftNew{}; // kills that left n of the six new, n = 0..6
    int tag = 2;
    std::vector<std::pair<int, RenameKillPoint>> kills = {{1, RenameKillPoint::AtEntry}};
    for (int k = 1; k <= whole.renames; ++k) kills.emplace_back(k, RenameKillPoint::AfterReturn);
    for (const auto& [k, point] : kills) {
        const bool after = point == RenameKillPoint::AfterReturn;
        SCOPED_TRACE("killed " + std::string(after ? "after" : "at") + " step " + std::to_string(k));
        ++tag;
        const std::vector<std::string> old = OnDisk(data);
        expectNew = Predict(data, tag);
        const auto run = save(tag, k, point);
        ASSERT_TRUE(run.error.empty()) << run.error;
        ASSERT_TRUE(run.killed);
        EXPECT_EQ(testsupport::WritesOtherThan(run.writes, lock), "") << "a save wrote a named file in place";
        // Renames go in file order, so the new files are a leading run of the six.
        size_t newCount = 0;
        bool inOrder = true;
        for (size_t i = 0; i < 6; ++i) {
            ASSERT_TRUE(fs::exists(data / kSix[i])) << kSix[i];
            const std::string now = Slurp(data / kSix[i]);
            const bool isOld = now == old[i];
            const bool isNew = now == expectNew[i];
            ASSERT_TRUE(isOld || isNew) << kSix[i] << " is neither version";
            if (isNew && !isOld) {
                if (newCount != i) inOrder = false;
                ++newCount;
            }
        }
        EXPECT_TRUE(inOrder);
        ++leftNew[newCount];

        // The next start loads: it finishes a commit whose record is whole, and removes what
        // the killed save left.
        ClearCatalogue();
        std::vector<std::string> aside;
        ASSERT_EQ(LoadDataBase(aside), 0);
        EXPECT_TRUE(aside.empty());
        EXPECT_EQ(FileDB.Data.Count, kFiles);
        const std::vector<std::string> loaded = OnDisk(data);
        EXPECT_TRUE(loaded == old || loaded == expectNew) << "a mix of old and new files";
        if (newCount > 0) {
            EXPECT_EQ(loaded, expectNew);
        }
        for (const auto& e : fs::directory_iterator(data)) {
            EXPECT_FALSE(platform::host::IsSaveLeftoverName(e.path().filename().string())) << e.path();
        }
        EXPECT_FALSE(fs::exists(data / "KavrelC.dat"));
        DataBaseUnlock();
        ClearCatalogue();
    }
    std::printf("killed saves by the new files they left (0..6):");
    for (const int n : leftNew) std::printf(" %d", n);
    std::printf("\n");
    // Every state of the commit was reached: none, each leading run of the six, and all of them.
    for (size_t n = 0; n < leftNew.size(); ++n) EXPECT_GT(leftNew[n], 0) << n << " new files";

    // The catalogue as the last start loaded it saves.
    ClearCatalogue();
    ASSERT_EQ(LoadDataBase(), 0);
    EXPECT_EQ(FileDB.Data.Count, kFiles);
    ASSERT_EQ(SaveDataBaseSub(), 0);
    ClearCatalogue();
    platform::SetMessageBoxService(nullptr);
    SetEnv("KAVREL_HOME", savedHome);
    SetEnv("XDG_CONFIG_HOME", savedConfig);
}
