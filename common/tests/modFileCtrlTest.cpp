/*
 * Checks file copying, moving, free-name numbering and batch renaming against real entries on a
 * temporary drive. A test builds a small tree through TestDrive, calls the function with
 * Windows-style paths, then reads bytes and existence back, so the return value, the disk and the
 * messages are judged together. A scripted message box supplies the answers, and its call log
 * shows whether anything was asked. The simulated cross-device and rename-flag switches stay on
 * until they are turned off, so each use ends by resetting them. FolderRenamer is held to
 * MovePathKeep by running both on identical fresh drives and comparing the outcomes.
 */
#include "modFileCtrl.h"

#include "HostFaults.h"
#include "HostFile.h"
#include "SystemServices.h"
#include "TestDrive.h"
#include "modFileCom.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using platform::ScriptedMessageBox;

// Installs a scripted message box for one test.
struct BoxScope {
    // The service receives the address of the member box, so a scope must stay where it was built
    // while it is installed. With no answers given, the log is still kept, which lets a test prove
    // that no question was shown.
    explicit BoxScope(std::deque<platform::MsgBoxResult> answers = {}) : box(std::move(answers))
    {
        old = platform::SetMessageBoxService(&box);
    }
    // The destructor body runs before the members are destroyed, so the old service is back in
    // place before box goes away.
    ~BoxScope() { platform::SetMessageBoxService(old); }
    ScriptedMessageBox box;
    platform::MessageBoxService* old = nullptr;
};

// Resets the switch even when an ASSERT leaves the test early. It sets false instead of the
// earlier value, so an inner scope would end an outer one's simulation.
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
    // A bracketed number at the end of the stem is dropped, with or without a space before it, and
    // the search restarts from the bare name. For "a (3).jpg" the names "a.jpg" and "a (1).jpg"
    // are taken, which gives "a (2).jpg"; "b (12).jpg" falls back to the free "b.jpg". The
    // seven-digit number is kept as part of the name, and so is "(1)" when nothing stands before
    // it. The new number goes before the last dot only.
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
    // The bare name is tried before any number, so a free "a.jpg" wins although "a (1).jpg"
    // exists.
    EXPECT_EQ(GetNumberedPath(drive.Win("m\\a (3).jpg")), drive.Win("m\\a.jpg"));
}

TEST(GetFreePath, ThePathItselfWhenFreeElseNumbered)
{
    TestDrive drive;
    EXPECT_EQ(GetFreePath(drive.Win("a.txt")), drive.Win("a.txt"));
    drive.Put("a.txt", "");
    EXPECT_EQ(GetFreePath(drive.Win("a.txt")), drive.Win("a (1).txt"));
    drive.Put("a (1).txt", "");
    // A folder occupies a name just as a file does, so number 2 is skipped.
    drive.Dir("a (2).txt");
    EXPECT_EQ(GetFreePath(drive.Win("a.txt")), drive.Win("a (3).txt"));
    drive.Dir("d");
    EXPECT_EQ(GetFreePath(drive.Win("d")), drive.Win("d (1)"));
    // An empty path comes back empty instead of being numbered.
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
    // Five files collide but only three answers are queued. The third is Cancel, which must end
    // the whole copy: f1 and f2 are already replaced and stay so, while f3 to f5 are neither asked
    // about nor touched.
    BoxScope scope({platform::vbOK, platform::vbOK, platform::vbCancel});
    EXPECT_EQ(CopyPath(drive.Win("dst"), drive.Win("src")), -1);
    // ASSERT stops the test here, because the next lines index into the list of calls.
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
    // The trailing backslash on the source must not change the result. Folders that exist on both
    // sides merge without a question; only a file collision would ask.
    EXPECT_EQ(CopyPath(drive.Win("dst"), drive.Win("src\\")), 0);
    EXPECT_EQ(drive.Get("dst\\sub\\a.jpg"), "a");
    EXPECT_EQ(drive.Get("dst\\sub\\keep.jpg"), "k");
    // Source and destination with the same text succeed at once, before the overwrite question
    // could come up.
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
    // The OK answer permits replacing the file but does not override its read-only mode 0444, so
    // the call fails and the old bytes remain.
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
    // dest is both input and output: it carries the wanted path in and the path really used out.
    // Copying a file onto itself therefore makes "a (1).jpg", where CopyPath with equal paths does
    // nothing.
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
    // Three calls fail but only two messages appear. The order of the texts shows that
    // CopyPathUnique and MovePath each report, while the plain CopyPath of a missing source
    // returns -1 silently. The message names just the last part of the path.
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
    // The destination does not exist yet, so the source's contents land directly in "new" and not
    // in "new\src".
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
    // The single OK answers the question about b.jpg, whose read-only target then makes the move
    // fail. The expectations rely on the entries being handled in name order: a.jpg has already
    // moved and is not brought back, b.jpg stays, and c.jpg is never tried.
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
    // The payload is 200,003 bytes with a distinct ending, so a copy cut short or missing its last
    // block would show.
    drive.Put("a.jpg", std::string(200000, 'x') + "end");
    ::chmod(drive.Host("a.jpg").c_str(), 0640);
    // The first entry is the access time and the second the modification time. The extra 500
    // nanoseconds are less than a microsecond, so a date carried over at coarser resolution would
    // fail the check below.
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
    // The mask removes the file type bits from st_mode, leaving only the permission bits to
    // compare with 0640.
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
    // The two answers serve two attempts on the same pair of files. The cancelled one must leave
    // both files whole, or the second would have nothing valid to move.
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
    // The caller has to read dest after the call, since the file now lies under a name other than
    // the one requested.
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
    // The queued OKs are there to stay unused. If a question did appear, it would be answered with
    // OK and the replacement would go ahead, so the checks on the bytes would catch the loss as
    // well as the call log.
    BoxScope scope({platform::vbOK, platform::vbOK});
    EXPECT_EQ(CopyPath(drive.Win("b.jpg"), drive.Win("a.jpg")), 0);
    // Success here means that nothing was done: a.jpg keeps its name although a move normally
    // removes the source. Deleting either name after treating them as two files would lose one of
    // the entries checked below.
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
    // Both paths end in a backslash, which must not hide that the destination lies within the
    // source.
    EXPECT_EQ(MovePath(drive.Win("src\\sub\\moved\\"), drive.Win("src\\")), -1);
    std::string dest = drive.Win("src\\sub");
    // The destination exists, so it would be numbered, but a sibling such as "src\sub (1)" still
    // lies inside src and the copy must be refused as well.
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
    // Walked, as across file systems (on one, the folder is renamed whole with all it holds).
    platform::host::SimulateCrossDevice(true);
    // The result is 0 although src remains. The walk moves a.jpg, passes over the pipe and the
    // link, and then must leave the folder standing because it is not empty.
    EXPECT_EQ(MovePath(drive.Win("dst"), drive.Win("src")), 0);
    platform::host::SimulateCrossDevice(false);
    EXPECT_EQ(drive.Get("dst\\a.jpg"), "a");
    EXPECT_TRUE(drive.Exists("src\\pipe"));
    EXPECT_TRUE(drive.Exists("src\\link"));
    // The link's target has to survive too: following the link while clearing the source would
    // have removed it.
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
    // Root passes permission checks, so mode 0333 would not stop a listing there; the calls run as
    // an ordinary user instead. Results go into locals and are checked after the privileges are
    // back.
    AsUnprivileged([&] {
        copied = CopyPath(drive.Win("copy"), drive.Win("src"));
        platform::host::SimulateCrossDevice(true); // a move walks only across file systems
        moved = MovePath(drive.Win("moved"), drive.Win("src"));
        platform::host::SimulateCrossDevice(false);
    });
    ::chmod(drive.Host("src").c_str(), 0755);
    EXPECT_EQ(copied, -1);
    EXPECT_EQ(moved, -1);
    // A listing error read as an empty folder would let the move remove src or report success, so
    // the file must still be there.
    EXPECT_EQ(drive.Get("src\\a.jpg"), "a");
}

namespace {

// Every entry under the drive (links not followed): its path, kind and bytes or link target.
std::string Snapshot(const TestDrive& drive)
{
    std::vector<std::string> lines;
    for (const auto& e : std::filesystem::recursive_directory_iterator(drive.Host())) {
        // Paths are cut down to the part below the drive's root, so snapshots of two drives with
        // different roots can be compared. Link targets are shortened by the same length, which
        // requires them to lie under the drive as well.
        std::string line = e.path().string().substr(drive.Host().size()) + " ";
        // Links must be tested first, because is_directory and is_regular_file look through a link
        // and would report its target's kind.
        if (e.is_symlink()) line += "link " + std::filesystem::read_symlink(e.path()).string().substr(drive.Host().size());
        else if (e.is_directory()) line += "dir";
        else if (e.is_regular_file()) line += "file " + drive.Get(e.path().string().substr(drive.Host().size() + 1));
        else line += "other";
        lines.push_back(line);
    }
    // Directory iteration has no fixed order, so without sorting two equal trees could give
    // different text.
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// One starting situation for a rename inside folder d. setUp runs when d already exists, and both
// names are relative to d. The four flags default to off and are given by position in the table:
// read-only drive, unprivileged user, other file system, no rename flags.
struct RenameCase {
    const char* what;
    std::function<void(const TestDrive&)> setUp;
    const char* name;
    const char* newName;
    bool readOnlyDrive = false;
    bool unprivileged = false;
    bool crossDevice = false;
    bool noRenameFlags = false;
};

// Everything by which two ways of renaming are compared: return value, full disk state and message
// texts in order.
struct RenameOutcome {
    int32_t result = 0;
    std::string disk;
    std::vector<std::string> messages;
};

// One rename of the case on a fresh drive, through `renameWith`.
RenameOutcome RunRename(const RenameCase& c,
                        const std::function<int32_t(const std::string& folder, const std::string&, const std::string&)>& renameWith)
{
    TestDrive drive('T', c.readOnlyDrive, c.unprivileged);
    drive.Dir("d");
    c.setUp(drive);
    // Write permission is taken from the folder only after setUp, which has to create entries in
    // it. Mode 0555 still allows listing and searching, so the rename fails on permission and not
    // on a missing name.
    if (c.unprivileged) ::chmod(drive.Host("d").c_str(), 0555);
    BoxScope scope;
    platform::host::SimulateCrossDevice(c.crossDevice);
    platform::host::SimulateNoRenameFlags(c.noRenameFlags);
    RenameOutcome out;
    // The call is wrapped once so that it can run directly or under AsUnprivileged; the result
    // comes out through the captured reference.
    const auto body = [&] { out.result = renameWith(drive.Win("d\\"), c.name, c.newName); };
    if (c.unprivileged) AsUnprivileged(body);
    else body();
    platform::host::SimulateCrossDevice(false);
    platform::host::SimulateNoRenameFlags(false);
    ::chmod(drive.Host("d").c_str(), 0755);
    // The snapshot is taken after the switches and the folder mode are reset, so it reads the disk
    // under normal conditions whatever the case simulated.
    out.disk = Snapshot(drive);
    for (const auto& call : scope.box.Calls()) out.messages.push_back(call.text);
    return out;
}

} // namespace

// The batch renamer ends every rename as MovePathKeep does: the same result, the same entries
// on the disk and the same messages, whatever stands at either name.
TEST(FolderRenamer, EndsEveryRenameAsMovePathKeep)
{
    // These helpers return closures that run later, on each fresh drive. They capture by value,
    // and the captured pointers refer to string literals, so they stay valid after the helper has
    // returned.
    const auto file = [](const char* rel, const char* bytes) {
        return [=](const TestDrive& d) { d.Put(rel, bytes); };
    };
    // The target is named relative to the drive and need not exist, which is how the dangling link
    // is made. ASSERT inside the lambda leaves only the lambda, not the test.
    const auto link = [](const char* rel, const char* target) {
        return [=](const TestDrive& d) { ASSERT_EQ(::symlink(d.Host(target).c_str(), d.Host(rel).c_str()), 0); };
    };
    const auto both = [](std::function<void(const TestDrive&)> a, std::function<void(const TestDrive&)> b) {
        return [=](const TestDrive& d) { a(d); b(d); };
    };
    const auto dir = [](const char* rel) { return [=](const TestDrive& d) { d.Dir(rel); }; };
    const RenameCase cases[] = {
        {"a free name", file("d\\a.jpg", "A"), "a.jpg", "b.jpg"},
        {"a Japanese name", file("d\\a.jpg", "A"), "a.jpg", "写真 1.jpg"},
        {"a file at the new name", both(file("d\\a.jpg", "A"), file("d\\b.jpg", "B")), "a.jpg", "b.jpg"},
        {"a folder at the new name", both(file("d\\a.jpg", "A"), dir("d\\b.jpg")), "a.jpg", "b.jpg"},
        {"a dangling link at the new name", both(file("d\\a.jpg", "A"), link("d\\b.jpg", "gone")), "a.jpg", "b.jpg"},
        {"a second name of the same file",
         both(file("d\\a.jpg", "A"),
              [](const TestDrive& d) { ASSERT_EQ(::link(d.Host("d/a.jpg").c_str(), d.Host("d/b.jpg").c_str()), 0); }),
         "a.jpg", "b.jpg"},
        {"the same name", file("d\\a.jpg", "A"), "a.jpg", "a.jpg"},
        {"a missing source", file("d\\x.jpg", "X"), "a.jpg", "b.jpg"},
        {"a folder", both(dir("d\\a"), file("d\\a\\in.jpg", "I")), "a", "b"},
        {"a link to a folder", both(both(dir("e"), file("e\\in.jpg", "I")), link("d\\a", "e")), "a", "b"},
        {"a link to a file", both(file("e.jpg", "E"), link("d\\a.jpg", "e.jpg")), "a.jpg", "b.jpg"},
        {"a path for a name", both(dir("d\\s"), file("d\\a.jpg", "A")), "a.jpg", "s\\b.jpg"},
        {"a read-only drive", file("d\\a.jpg", "A"), "a.jpg", "b.jpg", true},
        {"a folder this user may not change", file("d\\a.jpg", "A"), "a.jpg", "b.jpg", false, true},
        {"another file system", file("d\\a.jpg", "A"), "a.jpg", "b.jpg", false, false, true},
        {"no no-replace renames", file("d\\a.jpg", "A"), "a.jpg", "b.jpg", false, false, false, true},
        {"no no-replace renames and a file there", both(file("d\\a.jpg", "A"), file("d\\b.jpg", "B")), "a.jpg",
         "b.jpg", false, false, false, true},
    };
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected outcome is computed once per case. MovePathKeep takes the destination first
        // and the source second, while Rename takes the old name before the new one.
        const RenameOutcome general = RunRename(c, [](const std::string& folder, const std::string& name,
                                                      const std::string& newName) {
            return MovePathKeep(folder + newName, folder + name);
        });
        // A batch's first renames ask the disk; a long batch answers from one listing.
        for (const int asked : {0, 100}) {
            SCOPED_TRACE(asked);
            const RenameOutcome batch = RunRename(c, [asked](const std::string& folder, const std::string& name,
                                                             const std::string& newName) {
                FolderRenamer renamer;
                // The answers are thrown away, since only the number of questions matters here.
                // Names such as "free 7" occur in no case, so asking about them does not touch the
                // outcome.
                for (int i = 0; i < asked; ++i) (void)renamer.Taken(folder, "free " + std::to_string(i));
                return renamer.Rename(folder, name, newName);
            });
            EXPECT_EQ(batch.result, general.result);
            EXPECT_EQ(batch.disk, general.disk);
            EXPECT_EQ(batch.messages, general.messages);
        }
    }
}

// A long batch in one folder: the listing follows the batch's own renames, and a name that
// appeared after it is still never renamed over.
TEST(FolderRenamer, ALongBatchFollowsItsOwnRenamesAndTheDisk)
{
    TestDrive drive;
    drive.Dir("d");
    for (int i = 0; i < 100; ++i) drive.Put("d\\a" + std::to_string(i) + ".jpg", std::to_string(i));
    BoxScope scope;
    FolderRenamer renamer;
    const std::string d = drive.Win("d\\");
    for (int i = 0; i < 100; ++i) {
        const std::string from = "a" + std::to_string(i) + ".jpg", to = "b" + std::to_string(i) + ".jpg";
        // Each round checks both sides of a rename: for i = 0, "b0.jpg" is free before and taken
        // after, and "a0.jpg" becomes free. A listing that is not updated after each rename would
        // fail at once.
        ASSERT_FALSE(renamer.Taken(d, to)) << i;
        ASSERT_EQ(renamer.Rename(d, from, to), 0) << i;
        EXPECT_TRUE(renamer.Taken(d, to)) << i;
        EXPECT_FALSE(renamer.Taken(d, from)) << i;
    }
    // Made behind the renamer's back after it listed the folder.
    drive.Put("d\\late.jpg", "late");
    // An older listing does not hold this name, so the refusal has to come from the rename itself;
    // replacing the file would destroy "late".
    EXPECT_EQ(renamer.Rename(d, "b0.jpg", "late.jpg"), -1);
    EXPECT_EQ(drive.Get("d\\late.jpg"), "late");
    EXPECT_EQ(drive.Get("d\\b0.jpg"), "0");
    // b0.jpg is still in place because its own rename was refused just above. A failed rename must
    // not mark the old name as free.
    EXPECT_EQ(renamer.Rename(d, "b1.jpg", "b0.jpg"), -1) << "taken by the batch itself";
    EXPECT_EQ(renamer.Rename(d, "b1.jpg", "c1.jpg"), 0);
    EXPECT_EQ(drive.Get("d\\c1.jpg"), "1");
    EXPECT_FALSE(drive.Exists("d\\a5.jpg"));
    EXPECT_EQ(drive.Get("d\\b99.jpg"), "99");
}

// Thousands of names renamed back and forth through the listing, each step asked of before and
// after: every answer stays the disk's, however crowded the listing's table grows.
TEST(FolderRenamer, ABatchOfThousandsKeepsItsListingTrue)
{
    TestDrive drive;
    drive.Dir("d");
    constexpr int kFiles = 3000;
    const auto name = [](char head, int i) { return std::string(1, head) + std::to_string(i) + ".jpg"; };
    for (int i = 0; i < kFiles; ++i) drive.Put("d\\" + name('a', i), std::to_string(i));
    BoxScope scope;
    FolderRenamer renamer;
    const std::string d = drive.Win("d\\");
    // a -> b for all, then b -> a for every other file, then the rest b -> c.
    for (const auto& [from, to, step] : {std::tuple{'a', 'b', 1}, std::tuple{'b', 'a', 2}}) {
        for (int i = 0; i < kFiles; i += step) {
            ASSERT_FALSE(renamer.Taken(d, name(to, i))) << i;
            ASSERT_TRUE(renamer.Taken(d, name(from, i))) << i;
            ASSERT_EQ(renamer.Rename(d, name(from, i), name(to, i)), 0) << i;
            ASSERT_TRUE(renamer.Taken(d, name(to, i))) << i;
            ASSERT_FALSE(renamer.Taken(d, name(from, i))) << i;
        }
    }
    for (int i = 1; i < kFiles; i += 2) ASSERT_EQ(renamer.Rename(d, name('b', i), name('c', i)), 0) << i;
    for (int i = 0; i < kFiles; ++i) {
        // Final layout: even numbers are back at 'a', odd ones are at 'c', and no 'b' is left. For
        // i = 4 only "a4.jpg" may be taken; for i = 5 only "c5.jpg".
        const char now = i % 2 == 0 ? 'a' : 'c';
        for (const char head : {'a', 'b', 'c'})
            ASSERT_EQ(renamer.Taken(d, name(head, i)), head == now) << name(head, i);
        // Each file holds its own number, so a rename that mixed up two entries would show here
        // even if all the names were right.
        ASSERT_EQ(drive.Get("d\\" + name(now, i)), std::to_string(i));
    }
    EXPECT_TRUE(scope.box.Calls().empty());
}

TEST(FolderRenamer, KeepsToTheFolderOfEachCallAcrossABatch)
{
    TestDrive drive;
    drive.Dir("one");
    drive.Dir("two");
    // Each file's content is its own relative path, so the bytes read later tell which file ended
    // up under a name.
    for (const char* rel : {"one\\a.jpg", "one\\b.jpg", "two\\a.jpg"}) drive.Put(rel, rel);
    BoxScope scope;
    FolderRenamer renamer;
    EXPECT_EQ(renamer.Rename(drive.Win("one\\"), "a.jpg", "c.jpg"), 0);
    // The same pair of names is used in another folder. If answers about "one" were carried over,
    // c.jpg would seem taken and this call would fail.
    EXPECT_EQ(renamer.Rename(drive.Win("two\\"), "a.jpg", "c.jpg"), 0);
    EXPECT_EQ(renamer.Rename(drive.Win("one\\"), "b.jpg", "c.jpg"), -1); // taken a moment ago
    EXPECT_EQ(renamer.Rename(drive.Win("one\\"), "b.jpg", "d.jpg"), 0);
    EXPECT_EQ(drive.Get("one\\c.jpg"), "one\\a.jpg");
    EXPECT_EQ(drive.Get("one\\d.jpg"), "one\\b.jpg");
    EXPECT_EQ(drive.Get("two\\c.jpg"), "two\\a.jpg");
    EXPECT_FALSE(drive.Exists("one\\a.jpg"));
    EXPECT_FALSE(drive.Exists("two\\a.jpg"));
    EXPECT_TRUE(scope.box.Calls().empty());
}

// Taken answers as DiskFileExist || DiskDirExist of the full path.
TEST(FolderRenamer, TakenAsTheDiskTests)
{
    TestDrive drive;
    drive.Dir("d\\sub");
    drive.Put("d\\a.jpg", "A");
    ASSERT_EQ(::symlink(drive.Host("d/a.jpg").c_str(), drive.Host("d/file-link").c_str()), 0);
    ASSERT_EQ(::symlink(drive.Host("d/sub").c_str(), drive.Host("d/dir-link").c_str()), 0);
    ASSERT_EQ(::symlink(drive.Host("gone").c_str(), drive.Host("d/dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo(drive.Host("d/pipe").c_str(), 0644), 0);
    FolderRenamer renamer;
    // Asked again and again, as a long batch asks, the answers come from a listing.
    for (int round = 0; round < 10; ++round) {
        for (const char* name : {"a.jpg", "sub", "file-link", "dir-link", "dangling", "pipe", "missing", "A.JPG", ".",
                                 "..", "sub\\x", ""}) {
            SCOPED_TRACE(name);
            const std::string path = drive.Win("d\\") + name;
            EXPECT_EQ(renamer.Taken(drive.Win("d\\"), name), DiskFileExist(path) || DiskDirExist(path)) << round;
        }
    }
    // These fixed answers guard against both sides of the comparison above being wrong in the same
    // way.
    EXPECT_TRUE(renamer.Taken(drive.Win("d\\"), "a.jpg"));
    EXPECT_FALSE(renamer.Taken(drive.Win("d\\"), "missing"));
    // A folder that is not there gives "not taken" rather than an error.
    EXPECT_FALSE(renamer.Taken("Q:\\none\\", "a.jpg"));
}

// On one file system a folder moves whole by one rename: it keeps its identity and everything in
// it, also what no walk would take.
TEST(CopyMoveSound, AFolderOnOneFileSystemMovesByOneRename)
{
    TestDrive drive;
    drive.Dir("src");
    drive.Put("src\\a.jpg", "a");
    ASSERT_EQ(::mkfifo(drive.Host("src/pipe").c_str(), 0600), 0);
    platform::host::EntryStat before, after;
    ASSERT_EQ(platform::host::StatPath(drive.Host("src"), before), 0);
    BoxScope scope;
    EXPECT_EQ(MovePath(drive.Win("dst"), drive.Win("src")), 0);
    ASSERT_EQ(platform::host::StatPath(drive.Host("dst"), after), 0);
    // A folder rebuilt by a walk would be a new directory beside the old one, with another inode,
    // so equality shows that the original was renamed.
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(drive.Get("dst\\a.jpg"), "a");
    EXPECT_TRUE(drive.Exists("dst\\pipe"));
    EXPECT_FALSE(drive.Exists("src"));
    // A folder cannot be renamed into itself. This helper returns the error number directly,
    // unlike MovePath with its -1.
    EXPECT_EQ(kvfilectrl::RenameWholeFolder(drive.Win("dst\\inside"), drive.Win("dst")), EINVAL);
}
