// The harness that kills a program at its K-th rename: a chain of renames made on a thread of
// the helper program is stopped before and after each of its steps; and its watch of writes,
// which a probe making each kind of write shows.
#include "RenameKiller.h"

#include "HostFile.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::RenameKillPoint;
using testsupport::RunKilledAtRename;

namespace {

constexpr int kChain = 4;

fs::path FreshFolder(const std::string& name)
{
    const auto root = platform::host::GetEnv("KAVREL_TEST_ROOT");
    const fs::path folder = fs::path(root.value_or("/tmp")) / "renamekiller" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The one "f<i>" the chain left in the folder (-1 when there is none or more than one).
int ChainStep(const fs::path& folder)
{
    int step = -1;
    int count = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        ++count;
        step = std::stoi(e.path().filename().string().substr(1));
    }
    return count == 1 ? step : -1;
}

std::vector<std::string> Chain(const fs::path& folder)
{
    return {std::string(KAVREL_BIN_DIR) + "/kavrel_database_helper", "rename-chain", folder.string(),
            std::to_string(kChain)};
}

} // namespace

TEST(RenameKiller, CountsTheRenamesOfAWholeRunWithoutKilling)
{
    const fs::path folder = FreshFolder("count");
    const auto run = RunKilledAtRename(Chain(folder), 0);
    EXPECT_TRUE(run.error.empty()) << run.error;
    EXPECT_FALSE(run.killed);
    EXPECT_EQ(run.renames, kChain);
    EXPECT_TRUE(run.Exited());
    EXPECT_EQ(run.ExitCode(), 0);
    EXPECT_EQ(ChainStep(folder), kChain);
}

TEST(RenameKiller, KillsAtEachRenameBeforeOrAfterIt)
{
    struct Case {
        int k;
        RenameKillPoint point;
        int left; // the name the file has after the kill
    };
    std::vector<Case> cases;
    for (int k = 1; k <= kChain; ++k) {
        cases.push_back({k, RenameKillPoint::AtEntry, k - 1});
        cases.push_back({k, RenameKillPoint::AfterReturn, k});
    }
    for (const Case& c : cases) {
        const bool after = c.point == RenameKillPoint::AfterReturn;
        SCOPED_TRACE("rename " + std::to_string(c.k) + (after ? " after" : " at entry"));
        const fs::path folder = FreshFolder("kill");
        const auto run = RunKilledAtRename(Chain(folder), c.k, c.point);
        EXPECT_TRUE(run.error.empty()) << run.error;
        EXPECT_TRUE(run.killed);
        EXPECT_EQ(run.renames, c.k);
        EXPECT_FALSE(run.Exited());
        ASSERT_TRUE(WIFSIGNALED(run.status));
        EXPECT_EQ(WTERMSIG(run.status), SIGKILL);
        EXPECT_EQ(ChainStep(folder), c.left);
    }
}

TEST(RenameKiller, AProgramWithFewerRenamesEndsByItself)
{
    const fs::path folder = FreshFolder("fewer");
    for (const RenameKillPoint point : {RenameKillPoint::AtEntry, RenameKillPoint::AfterReturn}) {
        const auto run = RunKilledAtRename(Chain(folder), kChain + 1, point);
        EXPECT_FALSE(run.killed);
        EXPECT_EQ(run.renames, kChain);
        EXPECT_EQ(run.ExitCode(), 0);
        fs::remove(folder / ("f" + std::to_string(kChain)));
    }
}

TEST(RenameKiller, ReportsTheProgramsOwnFailure)
{
    // The chain cannot start in a folder that is not there: no rename, exit code 4.
    const fs::path folder = FreshFolder("missing") / "not-there";
    const auto run = RunKilledAtRename(Chain(folder), 1);
    EXPECT_FALSE(run.killed);
    EXPECT_EQ(run.renames, 0);
    EXPECT_EQ(run.ExitCode(), 4);
    const auto none = RunKilledAtRename({"/nonexistent/program"}, 1);
    EXPECT_FALSE(none.killed);
    EXPECT_EQ(none.ExitCode(), 127);
}

// A traced run records every rename with its paths, every folder made and every sync of a
// folder, in the order they returned; asked to, it fails the syncs of folders with EIO, and the
// program sees the failure.
TEST(RenameKiller, TracesRenamesFoldersMadeAndFolderSyncsAndCanFailTheSyncs)
{
    using testsupport::TracedCall;
    const fs::path folder = fs::canonical(FreshFolder("trace"));
    const auto chain = testsupport::RunTraced(Chain(folder));
    ASSERT_TRUE(chain.error.empty()) << chain.error;
    EXPECT_EQ(chain.ExitCode(), 0);
    EXPECT_EQ(chain.renames, kChain);
    std::vector<std::string> renamed;
    for (const TracedCall& c : chain.calls)
        if (c.kind == TracedCall::Rename) {
            EXPECT_EQ(c.result, 0);
            EXPECT_EQ(fs::path(c.from).parent_path(), folder);
            renamed.push_back(fs::path(c.from).filename().string() + ">" + fs::path(c.path).filename().string());
        }
    EXPECT_EQ(renamed, (std::vector<std::string>{"f0>f1", "f1>f2", "f2>f3", "f3>f4"}));

    const std::vector<std::string> make = {std::string(KAVREL_BIN_DIR) + "/kavrel_database_helper", "make-folder",
                                           folder.string()};
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "syncs failed" : "syncs made");
        fs::remove_all(folder / "d");
        const auto run = testsupport::RunTraced(make, fail);
        ASSERT_TRUE(run.error.empty()) << run.error;
        EXPECT_EQ(run.ExitCode(), fail ? 6 : 0);
        // The calls in the test's folder (the program's start-up may make folders of its own).
        std::vector<TracedCall> mine;
        for (const TracedCall& c : run.calls)
            if (c.path == folder.string() || c.path.starts_with(folder.string() + "/")) mine.push_back(c);
        ASSERT_EQ(mine.size(), 2u);
        EXPECT_EQ(mine[0].kind, TracedCall::MakeFolder);
        EXPECT_EQ(mine[0].path, (folder / "d").string());
        EXPECT_EQ(mine[0].result, 0);
        EXPECT_EQ(mine[1].kind, TracedCall::SyncFolder);
        EXPECT_EQ(mine[1].path, folder.string()) << "the folder that holds the one made";
        EXPECT_EQ(mine[1].result, fail ? -EIO : 0);
        EXPECT_TRUE(fs::is_directory(folder / "d"));
    }
}

// A traced run records every name taken away, with its path and what the call answered.
TEST(RenameKiller, TracesTheNamesTakenAway)
{
    using testsupport::TracedCall;
    const fs::path folder = fs::canonical(FreshFolder("unlink"));
    const auto run = testsupport::RunTraced(
        {std::string(KAVREL_BIN_DIR) + "/kavrel_database_helper", "remove-file", folder.string()});
    ASSERT_TRUE(run.error.empty()) << run.error;
    EXPECT_EQ(run.ExitCode(), 0);
    std::vector<TracedCall> mine;
    for (const TracedCall& c : run.calls)
        if (c.path.starts_with(folder.string() + "/")) mine.push_back(c);
    ASSERT_EQ(mine.size(), 2u);
    for (const TracedCall& c : mine) {
        EXPECT_EQ(c.kind, TracedCall::Unlink);
        EXPECT_EQ(c.path, (folder / "f").string());
    }
    EXPECT_EQ(mine[0].result, 0);
    EXPECT_EQ(mine[1].result, -ENOENT);
    EXPECT_FALSE(fs::exists(folder / "f"));
}

namespace {

std::vector<std::string> Probe(const std::string& mode, const fs::path& folder)
{
    return {std::string(KAVREL_BIN_DIR) + "/kavrel_write_probe", mode, folder.string(), "KavrelP.dat"};
}

std::string Calls(const std::vector<testsupport::FileWrite>& writes)
{
    std::string out;
    for (const testsupport::FileWrite& w : writes) out += (out.empty() ? "" : " ") + w.call;
    return out;
}

} // namespace

// With a watched folder, every opening of one of its named files for writing and every cut of
// one is recorded, by whichever call and path it comes: a file rewritten in place, as a careless
// save would, is seen. Reads, unnamed files and the atomic save's new file are not writes of a
// named file, and another folder is not watched.
TEST(RenameKiller, RecordsEveryWriteToANamedFileOfTheWatchedFolder)
{
    const fs::path folder = fs::canonical(FreshFolder("writes"));
    const fs::path other = fs::canonical(FreshFolder("writes-other"));
    // The folder reached through a link: the same folder.
    const fs::path link = folder.parent_path() / "writes-link";
    fs::remove(link);
    fs::create_directory_symlink(folder, link);
#ifdef __NR_open
    const char* openCall = "open";
#else
    const char* openCall = "openat";
#endif
#ifdef __NR_creat
    const char* creatCall = "creat";
#else
    const char* creatCall = "openat";
#endif
    struct Case {
        const char* mode;
        fs::path at;       // the folder the probe is given
        std::string calls; // what the tracer records
    };
    const Case cases[] = {
        {"rewrite", folder, "openat"},
        {"rewrite", link, "openat"},
        {"open-wronly", folder, openCall},
        {"openat-rdwr", folder, "openat"},
        {"openat-trunc", folder, "openat"},
        {"openat-creat", link, "openat"},
        {"openat2-wronly", folder, "openat2"},
        {"creat", folder, creatCall},
        {"truncate", link, "truncate"},
        {"ftruncate", folder, "openat ftruncate"},
        {"tmpfile", folder, ""},
        {"read", folder, ""},
        {"save", folder, ""},
        {"rewrite", other, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " in " + c.at.string());
        for (const fs::path& f : {folder, other}) {
            std::ofstream(f / "KavrelP.dat", std::ios::binary) << "the picture facts";
        }
        const auto run = RunKilledAtRename(Probe(c.mode, c.at), 0, RenameKillPoint::AtEntry,
                                           testsupport::KillCalls::Renames, folder.string());
        ASSERT_TRUE(run.error.empty()) << run.error;
        EXPECT_EQ(run.ExitCode(), 0) << "the probe's call failed";
        // The atomic save's new file takes its name by a link or a rename, never by a write; a
        // file system without unnamed files would show its named temporary, never the target.
        std::vector<testsupport::FileWrite> writes;
        for (const testsupport::FileWrite& w : run.writes)
            if (!platform::host::IsSaveLeftoverName(fs::path(w.path).filename().string())) writes.push_back(w);
        EXPECT_EQ(Calls(writes), c.calls);
        for (const testsupport::FileWrite& w : writes) EXPECT_EQ(w.path, (folder / "KavrelP.dat").string());
        EXPECT_EQ(testsupport::WritesOtherThan(writes, (folder / "KavrelP.dat").string()), "");
    }
    // The flags are the call's own.
    const auto rewrite = RunKilledAtRename(Probe("openat-rdwr", folder), 0, RenameKillPoint::AtEntry,
                                           testsupport::KillCalls::Renames, folder.string());
    ASSERT_EQ(rewrite.writes.size(), 1u);
    EXPECT_EQ(rewrite.writes[0].Text(), "openat O_RDWR " + (folder / "KavrelP.dat").string());
    EXPECT_EQ(testsupport::WritesOtherThan(rewrite.writes, (folder / "Kavrel.loc").string()),
              "openat O_RDWR " + (folder / "KavrelP.dat").string() + "\n");
}

// The watch counts nothing: the kills fall on the same renames, the traced run records the same
// calls, and the writes of a killed run up to its kill are there.
TEST(RenameKiller, TheWatchOfWritesLeavesTheKillsAndTracesAsTheyAre)
{
    const fs::path folder = fs::canonical(FreshFolder("watch"));
    const auto whole = RunKilledAtRename(Chain(folder), 0, RenameKillPoint::AtEntry, testsupport::KillCalls::Renames,
                                         folder.string());
    EXPECT_EQ(whole.renames, kChain);
    EXPECT_EQ(whole.ExitCode(), 0);
    // "f0" is made (O_CREAT | O_EXCL) before the chain renames it.
    ASSERT_EQ(Calls(whole.writes), "openat");
    EXPECT_EQ(whole.writes[0].path, (folder / "f0").string());
    for (int k = 1; k <= kChain; ++k) {
        SCOPED_TRACE(k);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const auto run = RunKilledAtRename(Chain(folder), k, RenameKillPoint::AfterReturn,
                                           testsupport::KillCalls::Renames, folder.string());
        EXPECT_TRUE(run.killed);
        EXPECT_EQ(run.renames, k);
        EXPECT_EQ(ChainStep(folder), k);
        EXPECT_EQ(Calls(run.writes), "openat");
    }
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto traced = testsupport::RunTraced(Chain(folder), false, folder.string());
    EXPECT_EQ(traced.ExitCode(), 0);
    EXPECT_EQ(traced.renames, kChain);
    EXPECT_EQ(Calls(traced.writes), "openat");
    int renamed = 0;
    for (const testsupport::TracedCall& c : traced.calls) renamed += c.kind == testsupport::TracedCall::Rename;
    EXPECT_EQ(renamed, kChain);
}
