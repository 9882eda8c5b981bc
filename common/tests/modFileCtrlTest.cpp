#include "modFileCtrl.h"

#include "HostFile.h"
#include "SystemServices.h"
#include "TestDrive.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using platform::ScriptedMessageBox;

// Installs a scripted message box for one test.
struct BoxScope {
    explicit BoxScope(std::deque<platform::MsgBoxResult> answers = {}) : box(std::move(answers))
    {
        old = platform::SetMessageBoxService(&box);
    }
    ~BoxScope() { platform::SetMessageBoxService(old); }
    ScriptedMessageBox box;
    platform::MessageBoxService* old = nullptr;
};

struct CrossDeviceScope {
    CrossDeviceScope() { platform::host::SimulateCrossDevice(true); }
    ~CrossDeviceScope() { platform::host::SimulateCrossDevice(false); }
};

constexpr int32_t kAskStyle = platform::vbOKCancel | platform::vbExclamation;

} // namespace

TEST(GetNumberedPath, TakesTheFirstFreeNumber)
{
    TestDrive drive;
    drive.Dir("n");
    drive.Put("n\\a.jpg", "");
    drive.Put("n\\a (1).jpg", "");
    drive.Put("n\\report.final.txt", "");
    drive.Put("n\\name", "");
    drive.Put("n\\x (1234567).jpg", "");
    drive.Put("n\\(1).jpg", "");
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"n\\a (3).jpg", "n\\a (2).jpg"},
        {"n\\a(3).jpg", "n\\a (2).jpg"},
        {"n\\report.final.txt", "n\\report.final (1).txt"},
        {"n\\name", "n\\name (1)"},
        {"n\\x (1234567).jpg", "n\\x (1234567) (1).jpg"},
        {"n\\(1).jpg", "n\\(1) (1).jpg"},
        {"n\\b (12).jpg", "n\\b.jpg"},
    };
    for (const Case& c : cases) EXPECT_EQ(GetNumberedPath(drive.Win(c.path)), drive.Win(c.expected)) << c.path;

    drive.Dir("m");
    drive.Put("m\\a (1).jpg", "");
    EXPECT_EQ(GetNumberedPath(drive.Win("m\\a (3).jpg")), drive.Win("m\\a.jpg"));
}

TEST(GetFreePath, ThePathItselfWhenFreeElseNumbered)
{
    TestDrive drive;
    EXPECT_EQ(GetFreePath(drive.Win("a.txt")), drive.Win("a.txt"));
    drive.Put("a.txt", "");
    EXPECT_EQ(GetFreePath(drive.Win("a.txt")), drive.Win("a (1).txt"));
    drive.Put("a (1).txt", "");
    drive.Dir("a (2).txt");
    EXPECT_EQ(GetFreePath(drive.Win("a.txt")), drive.Win("a (3).txt"));
    drive.Dir("d");
    EXPECT_EQ(GetFreePath(drive.Win("d")), drive.Win("d (1)"));
    EXPECT_EQ(GetFreePath(""), "");
}

TEST(CopyPath, AsksBeforeReplacingAndCancelStopsTheWholeCopy)
{
    TestDrive drive;
    drive.Dir("src");
    drive.Dir("dst");
    for (int i = 1; i <= 5; ++i) {
        drive.Put("src\\f" + std::to_string(i) + ".jpg", "new" + std::to_string(i));
        drive.Put("dst\\f" + std::to_string(i) + ".jpg", "old" + std::to_string(i));
    }
    BoxScope scope({platform::vbOK, platform::vbOK, platform::vbCancel});
    EXPECT_EQ(CopyPath(drive.Win("dst"), drive.Win("src")), -1);
    ASSERT_EQ(scope.box.Calls().size(), 3u);
    EXPECT_EQ(scope.box.Calls()[0].text, "f1.jpg は既に存在します。上書きしますか？");
    EXPECT_EQ(scope.box.Calls()[0].style, kAskStyle);
    EXPECT_EQ(drive.Get("dst\\f1.jpg"), "new1");
    EXPECT_EQ(drive.Get("dst\\f2.jpg"), "new2");
    for (int i = 3; i <= 5; ++i) EXPECT_EQ(drive.Get("dst\\f" + std::to_string(i) + ".jpg"), "old" + std::to_string(i));
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(drive.Exists("src\\f" + std::to_string(i) + ".jpg"));
}

TEST(CopyPath, MergesIntoAnExistingFolderAndSameTextDoesNothing)
{
    TestDrive drive;
    drive.Dir("src\\sub");
    drive.Dir("dst\\sub");
    drive.Put("src\\sub\\a.jpg", "a");
    drive.Put("dst\\sub\\keep.jpg", "k");
    BoxScope scope;
    EXPECT_EQ(CopyPath(drive.Win("dst"), drive.Win("src\\")), 0);
    EXPECT_EQ(drive.Get("dst\\sub\\a.jpg"), "a");
    EXPECT_EQ(drive.Get("dst\\sub\\keep.jpg"), "k");
    EXPECT_EQ(CopyPath(drive.Win("src\\sub\\a.jpg"), drive.Win("src\\sub\\a.jpg")), 0);
    EXPECT_EQ(drive.Get("src\\sub\\a.jpg"), "a");
    EXPECT_TRUE(scope.box.Calls().empty());
}

TEST(CopyPath, ReadOnlyTargetAfterOkFails)
{
    TestDrive drive;
    drive.Put("a.jpg", "new");
    drive.Dir("d");
    drive.Put("d\\a.jpg", "old");
    ::chmod(drive.Host("d/a.jpg").c_str(), 0444);
    BoxScope scope({platform::vbOK});
    EXPECT_EQ(CopyPath(drive.Win("d\\a.jpg"), drive.Win("a.jpg")), -1);
    EXPECT_EQ(drive.Get("d\\a.jpg"), "old");
}

TEST(CopyPathUnique, NumbersInsteadOfAskingAndCopiesOntoItself)
{
    TestDrive drive;
    drive.Put("a.jpg", "A");
    drive.Dir("d");
    drive.Put("d\\a.jpg", "old");
    BoxScope scope;
    std::string dest = drive.Win("a.jpg");
    EXPECT_EQ(CopyPathUnique(dest, drive.Win("a.jpg")), 0);
    EXPECT_EQ(dest, drive.Win("a (1).jpg"));
    EXPECT_EQ(drive.Get("a (1).jpg"), "A");
    EXPECT_EQ(drive.Get("a.jpg"), "A");

    dest = drive.Win("d\\a.jpg");
    EXPECT_EQ(CopyPathUnique(dest, drive.Win("a.jpg")), 0);
    EXPECT_EQ(dest, drive.Win("d\\a (1).jpg"));
    EXPECT_EQ(drive.Get("d\\a.jpg"), "old");
    EXPECT_TRUE(scope.box.Calls().empty());
}

TEST(CopyMove, FailureMessages)
{
    TestDrive drive;
    drive.Dir("d");
    BoxScope scope;
    std::string dest = drive.Win("d\\x.jpg");
    EXPECT_EQ(CopyPathUnique(dest, drive.Win("missing.jpg")), -1);
    EXPECT_EQ(MovePath(drive.Win("d\\x.jpg"), drive.Win("gone\\missing.jpg")), -1);
    EXPECT_EQ(CopyPath(drive.Win("d\\x.jpg"), drive.Win("missing.jpg")), -1);
    ASSERT_EQ(scope.box.Calls().size(), 2u);
    EXPECT_EQ(scope.box.Calls()[0].text, "missing.jpg はコピーできません。");
    EXPECT_EQ(scope.box.Calls()[0].style, platform::vbExclamation);
    EXPECT_EQ(scope.box.Calls()[1].text, "missing.jpg は移動できません。");
    EXPECT_EQ(scope.box.Calls()[1].style, platform::vbExclamation);
}

TEST(MovePath, RebuildsAFolderAndRemovesTheSource)
{
    TestDrive drive;
    drive.Dir("src\\sub");
    drive.Put("src\\a.jpg", "a");
    drive.Put("src\\sub\\b.jpg", "b");
    BoxScope scope;
    EXPECT_EQ(MovePath(drive.Win("new"), drive.Win("src")), 0);
    EXPECT_EQ(drive.Get("new\\a.jpg"), "a");
    EXPECT_EQ(drive.Get("new\\sub\\b.jpg"), "b");
    EXPECT_FALSE(drive.Exists("src"));
}

TEST(MovePath, AFailedEntryKeepsItAndEveryLaterEntryInTheSource)
{
    TestDrive drive;
    drive.Dir("src");
    drive.Dir("dst");
    drive.Put("src\\a.jpg", "a");
    drive.Put("src\\b.jpg", "b");
    drive.Put("src\\c.jpg", "c");
    drive.Put("dst\\b.jpg", "locked");
    ::chmod(drive.Host("dst/b.jpg").c_str(), 0444);
    BoxScope scope({platform::vbOK});
    EXPECT_EQ(MovePath(drive.Win("dst"), drive.Win("src")), -1);
    EXPECT_EQ(drive.Get("dst\\a.jpg"), "a");
    EXPECT_FALSE(drive.Exists("src\\a.jpg"));
    EXPECT_EQ(drive.Get("src\\b.jpg"), "b");
    EXPECT_EQ(drive.Get("src\\c.jpg"), "c");
    EXPECT_EQ(drive.Get("dst\\b.jpg"), "locked");
    EXPECT_FALSE(drive.Exists("dst\\c.jpg"));
}

TEST(MovePath, AcrossFileSystemsKeepsBytesModeAndDate)
{
    TestDrive drive;
    drive.Dir("to");
    drive.Put("a.jpg", std::string(200000, 'x') + "end");
    ::chmod(drive.Host("a.jpg").c_str(), 0640);
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, drive.Host("a.jpg").c_str(), times, 0), 0);
    BoxScope scope;
    {
        CrossDeviceScope cross;
        EXPECT_EQ(MovePath(drive.Win("to\\a.jpg"), drive.Win("a.jpg")), 0);
    }
    EXPECT_FALSE(drive.Exists("a.jpg"));
    EXPECT_EQ(drive.Get("to\\a.jpg"), std::string(200000, 'x') + "end");
    struct stat st {};
    ASSERT_EQ(::stat(drive.Host("to/a.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500);
}

TEST(MovePath, ReplacesOnlyAfterOk)
{
    TestDrive drive;
    drive.Put("a.jpg", "new");
    drive.Dir("d");
    drive.Put("d\\a.jpg", "old");
    BoxScope scope({platform::vbCancel, platform::vbOK});
    EXPECT_EQ(MovePath(drive.Win("d\\a.jpg"), drive.Win("a.jpg")), -1);
    EXPECT_EQ(drive.Get("d\\a.jpg"), "old");
    EXPECT_EQ(drive.Get("a.jpg"), "new");
    EXPECT_EQ(MovePath(drive.Win("d\\a.jpg"), drive.Win("a.jpg")), 0);
    EXPECT_EQ(drive.Get("d\\a.jpg"), "new");
    EXPECT_FALSE(drive.Exists("a.jpg"));
}

TEST(MovePathUnique, NumbersAndWritesTheNameBack)
{
    TestDrive drive;
    drive.Put("a.jpg", "new");
    drive.Dir("d");
    drive.Put("d\\a.jpg", "old");
    BoxScope scope;
    std::string dest = drive.Win("d\\a.jpg");
    EXPECT_EQ(MovePathUnique(dest, drive.Win("a.jpg")), 0);
    EXPECT_EQ(dest, drive.Win("d\\a (1).jpg"));
    EXPECT_EQ(drive.Get("d\\a (1).jpg"), "new");
    EXPECT_EQ(drive.Get("d\\a.jpg"), "old");
    EXPECT_TRUE(scope.box.Calls().empty());
}

// A second name of the same file (a hard link) is the source itself: nothing is deleted.
TEST(CopyMoveSound, OntoTheSourceItselfDeletesNothing)
{
    TestDrive drive;
    drive.Put("a.jpg", "A");
    ASSERT_EQ(::link(drive.Host("a.jpg").c_str(), drive.Host("b.jpg").c_str()), 0);
    BoxScope scope({platform::vbOK, platform::vbOK});
    EXPECT_EQ(CopyPath(drive.Win("b.jpg"), drive.Win("a.jpg")), 0);
    EXPECT_EQ(MovePath(drive.Win("b.jpg"), drive.Win("a.jpg")), 0);
    EXPECT_EQ(drive.Get("a.jpg"), "A");
    EXPECT_EQ(drive.Get("b.jpg"), "A");
    // A second name that differs only in letter case is a name of its own, not the same name.
    ASSERT_EQ(::link(drive.Host("a.jpg").c_str(), drive.Host("A.JPG").c_str()), 0);
    EXPECT_EQ(MovePath(drive.Win("A.JPG"), drive.Win("a.jpg")), 0);
    EXPECT_EQ(drive.Get("a.jpg"), "A");
    EXPECT_EQ(drive.Get("A.JPG"), "A");
    EXPECT_TRUE(scope.box.Calls().empty());
}

TEST(CopyMoveSound, ADestinationInsideTheSourceIsRefused)
{
    TestDrive drive;
    drive.Dir("src\\sub");
    drive.Put("src\\a.jpg", "a");
    BoxScope scope;
    EXPECT_EQ(CopyPath(drive.Win("src\\sub\\copy"), drive.Win("src")), -1);
    EXPECT_EQ(MovePath(drive.Win("src\\sub\\moved\\"), drive.Win("src\\")), -1);
    std::string dest = drive.Win("src\\sub");
    EXPECT_EQ(CopyPathUnique(dest, drive.Win("src")), -1);
    EXPECT_FALSE(drive.Exists("src\\sub\\copy"));
    EXPECT_FALSE(drive.Exists("src\\sub\\moved"));
    EXPECT_EQ(drive.Get("src\\a.jpg"), "a");
}

TEST(CopyMoveSound, AMovedFolderStaysWhileEntriesNoListingShowsAreInIt)
{
    TestDrive drive;
    drive.Dir("src");
    drive.Dir("elsewhere");
    drive.Put("src\\a.jpg", "a");
    ASSERT_EQ(::mkfifo(drive.Host("src/pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(drive.Host("elsewhere").c_str(), drive.Host("src/link").c_str()), 0);
    BoxScope scope;
    EXPECT_EQ(MovePath(drive.Win("dst"), drive.Win("src")), 0);
    EXPECT_EQ(drive.Get("dst\\a.jpg"), "a");
    EXPECT_TRUE(drive.Exists("src\\pipe"));
    EXPECT_TRUE(drive.Exists("src\\link"));
    EXPECT_TRUE(drive.Exists("elsewhere"));
}

// A folder whose listing fails is a failure, never a folder copied or moved with nothing in it.
TEST(CopyMoveSound, AFolderThatCannotBeListedFails)
{
    TestDrive drive('T', false, true);
    drive.Dir("src");
    drive.Put("src\\a.jpg", "a");
    ::chmod(drive.Host().c_str(), 0777);
    ::chmod(drive.Host("src").c_str(), 0333); // may be searched and changed, not listed
    BoxScope scope;
    int32_t copied = 0, moved = 0;
    AsUnprivileged([&] {
        copied = CopyPath(drive.Win("copy"), drive.Win("src"));
        moved = MovePath(drive.Win("moved"), drive.Win("src"));
    });
    ::chmod(drive.Host("src").c_str(), 0755);
    EXPECT_EQ(copied, -1);
    EXPECT_EQ(moved, -1);
    EXPECT_EQ(drive.Get("src\\a.jpg"), "a");
}
