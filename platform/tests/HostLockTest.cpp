// The host module's lock file and its prepared saves: a save of several files written whole
// before any of them takes its name, and the leftovers a killed save leaves.
#include "HostFaults.h"
#include "HostFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
namespace host = platform::host;

namespace {

fs::path Scratch(const std::string& name)
{
    const fs::path p = fs::path(host::GetEnv("KAVREL_TEST_ROOT").value_or("/tmp")) / "hostlock" / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

std::string Get(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::vector<std::string> Names(const fs::path& dir)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(HostLock, OneHolderAtATimeAndTheFileMadeWhenMissing)
{
    const fs::path dir = Scratch("one");
    const std::string path = (dir / "x.loc").string();
    host::LockFile a, b;
    ASSERT_EQ(a.Take(path), 0);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(a.Take(path), 0); // held already
    EXPECT_EQ(b.Take(path), EWOULDBLOCK);
    a.Release();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(b.Take(path), 0);
    b.ReleaseAndRemove();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(b.IsHeld());
}

TEST(HostLock, ReadOnlyLeftoverIsTakenAndOddEntriesAreRefused)
{
    const fs::path dir = Scratch("odd");
    Put(dir / "ro.loc", "");
    fs::permissions(dir / "ro.loc", fs::perms(0444), fs::perm_options::replace);
    host::LockFile lock;
    EXPECT_EQ(lock.Take((dir / "ro.loc").string()), 0);
    lock.Release();

    fs::create_directory(dir / "folder.loc");
    EXPECT_EQ(lock.Take((dir / "folder.loc").string()), EISDIR);
    ASSERT_EQ(::mkfifo((dir / "fifo.loc").c_str(), 0600), 0);
    EXPECT_EQ(lock.Take((dir / "fifo.loc").string()), ENODEV); // never blocks on a FIFO
    fs::create_symlink(dir / "ro.loc", dir / "link.loc");
    EXPECT_EQ(lock.Take((dir / "link.loc").string()), ENODEV);
    EXPECT_NE(lock.Take((dir / "missing" / "x.loc").string()), 0);
    EXPECT_FALSE(lock.IsHeld());
}

TEST(HostLock, StartedProgramsDoNotInheritTheLock)
{
    const fs::path dir = Scratch("exec");
    const std::string path = (dir / "x.loc").string();
    host::LockFile lock;
    ASSERT_EQ(lock.Take(path), 0);
    // A close-on-exec pipe tells when the child has started its program: its end closes then.
    int started[2];
    ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(started[1]);
    char byte = 0;
    EXPECT_EQ(::read(started[0], &byte, 1), 0);
    ::close(started[0]);
    lock.Release();
    host::LockFile next;
    EXPECT_EQ(next.Take(path), 0); // the sleeping program holds nothing
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST(HostLock, ADeadHoldersLockIsFreeAndARemovedFileIsNotTheLock)
{
    const fs::path dir = Scratch("dead");
    const std::string path = (dir / "x.loc").string();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        host::LockFile held;
        const char ok = held.Take(path) == 0 ? 'y' : 'n';
        (void)::write(ready[1], &ok, 1);
        for (;;) ::pause();
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    host::LockFile mine;
    EXPECT_EQ(mine.Take(path), EWOULDBLOCK);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(mine.Take(path), 0);

    // A holder that let go with its file deleted: the name is free for a new file at once.
    mine.ReleaseAndRemove();
    host::LockFile again;
    EXPECT_EQ(again.Take(path), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
}

TEST(HostPreparedSave, NothingReplacedUntilCommitAndAbandonedTemporariesGo)
{
    const fs::path dir = Scratch("prepared");
    Put(dir / "a", "old a");
    Put(dir / "b", "old b");
    {
        host::AtomicFile a, b;
        ASSERT_EQ(a.Open((dir / "a").string()), 0);
        ASSERT_EQ(a.Write("new a"), 0);
        ASSERT_EQ(a.Prepare(), 0);
        EXPECT_TRUE(a.IsPrepared());
        ASSERT_EQ(b.Open((dir / "b").string()), 0);
        ASSERT_EQ(b.Write("new b"), 0);
        ASSERT_EQ(b.Prepare(), 0);
        // Both written, neither in place yet; each has a temporary of the writer's pattern.
        EXPECT_EQ(Get(dir / "a"), "old a");
        EXPECT_EQ(Get(dir / "b"), "old b");
        const auto names = Names(dir);
        ASSERT_EQ(names.size(), 4u);
        EXPECT_TRUE(host::IsSaveLeftoverName(names[0]));
        EXPECT_TRUE(host::IsSaveLeftoverName(names[1]));
        ASSERT_EQ(a.Commit(), 0);
        EXPECT_EQ(Get(dir / "a"), "new a");
        // b is abandoned: its old file stays and its temporary goes.
    }
    EXPECT_EQ(Get(dir / "b"), "old b");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a", "b"}));

    // A failure while preparing leaves nothing behind either.
    host::AtomicFile c;
    ASSERT_EQ(c.Open((dir / "b").string()), 0);
    host::FailNextSave(host::SaveStep::Sync, EIO);
    EXPECT_EQ(c.Prepare(), EIO);
    EXPECT_FALSE(c.IsPrepared());
    EXPECT_EQ(c.Commit(), EIO); // the failure stays the answer
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a", "b"}));
}

TEST(HostPreparedSave, LeftoversAreKnownByTheirNamesOnly)
{
    const fs::path dir = Scratch("leftovers");
    Put(dir / ".kv0123456789ab", "left by a killed save");
    Put(dir / ".kv0123456789aB", "not the writer's");
    Put(dir / ".kv0123456789a", "too short");
    Put(dir / "kv0123456789abc", "no dot");
    fs::create_directory(dir / ".kvaaaaaaaaaaaa");
    EXPECT_EQ(host::RemoveSaveLeftovers(dir.string()), 1);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{".kv0123456789a", ".kv0123456789aB", ".kvaaaaaaaaaaaa",
                                                     "kv0123456789abc"}));
    EXPECT_EQ(host::RemoveSaveLeftovers((dir / "missing").string()), 0);
}

// A sweep from a folder down never passes through a symbolic link: a folder on the way, or the
// folder itself, replaced by a link to another place sweeps nothing there.
TEST(HostPreparedSave, ASweepBelowAFolderNeverPassesThroughALink)
{
    const fs::path top = Scratch("below");
    const fs::path elsewhere = Scratch("below-elsewhere");
    fs::create_directories(top / "a" / "b");
    fs::create_directories(elsewhere / "b");
    fs::create_directory_symlink(elsewhere, top / "linked");
    fs::create_directory_symlink(elsewhere / "b", top / "a" / "linkb");
    Put(top / "c", "a file on the way");
    struct Case {
        const char* what;
        fs::path from;   // where the sweep starts
        fs::path folder; // the folder swept
        fs::path holder; // where the leftover lies
        bool swept;
    } cases[] = {
        {"a folder below", top, top / "a" / "b", top / "a" / "b", true},
        {"the top itself", top, top, top, true},
        {"the top given with a slash", top.string() + "/", top / "a", top / "a", true},
        {"the folder a link", top, top / "a" / "linkb", elsewhere / "b", false},
        {"a link on the way", top, top / "linked" / "b", elsewhere / "b", false},
        {"a file on the way", top, top / "c" / "b", elsewhere / "b", false},
        {"a way back up", top, top / "a" / ".." / "linked", elsewhere, false},
        {"not below the top", top / "a", top / "ab", top / "a" / "b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.holder / ".kv0123456789ab", "left by a killed save");
        EXPECT_EQ(host::RemoveSaveLeftoversBelow(c.from.string(), c.folder.string()), c.swept ? 1 : 0);
        EXPECT_EQ(fs::exists(c.holder / ".kv0123456789ab"), !c.swept);
        fs::remove(c.holder / ".kv0123456789ab");
    }
}

TEST(HostPreparedSave, APreparedTemporaryIsNoLeftover)
{
    const fs::path dir = Scratch("held");
    Put(dir / "a", "old a");
    host::AtomicFile a;
    ASSERT_EQ(a.Open((dir / "a").string()), 0);
    ASSERT_EQ(a.Write("new a"), 0);
    ASSERT_EQ(a.Prepare(), 0);
    EXPECT_EQ(a.Write("more"), EBADF); // the bytes are final once prepared
    // Neither the sweep of another save into the folder nor the explicit one takes it.
    ASSERT_EQ(host::WriteFileAtomic((dir / "b").string(), "b"), 0);
    EXPECT_EQ(host::RemoveSaveLeftovers(dir.string()), 0);
    EXPECT_EQ(Names(dir).size(), 3u);
    ASSERT_EQ(a.Commit(), 0);
    EXPECT_EQ(Get(dir / "a"), "new a");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a", "b"}));
}
