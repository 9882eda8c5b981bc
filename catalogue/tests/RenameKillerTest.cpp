// The harness that kills a program at its K-th rename: a chain of renames made on a thread of
// the helper program is stopped before and after each of its steps.
#include "RenameKiller.h"

#include "HostFile.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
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
