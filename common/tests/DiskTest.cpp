/*
 * Tests the disk helpers, which take Windows-style paths, against real files on Linux. A TestDrive
 * supplies a drive letter backed by a host folder: a test sets up entries through it, calls a
 * helper with the Win() path, then checks the outcome through the Host() path or Get(). Besides
 * results, the tests check what is left behind, such as temporary files, half-made folders or
 * changed content. Permission tests run the helper inside AsUnprivileged, because root is not held
 * back by file modes.
 */
#include "FileSizeLimit.h"
#include "HostFile.h"
#include "TestDrive.h"
#include "modFileCom.h"
#include "modStdLib.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Gives 0 when the entry cannot be examined. Comparing the number before and after a call shows
// whether a file is still the same one or was replaced by a copy.
uint64_t Inode(const std::string& host)
{
    platform::host::EntryStat st;
    return platform::host::StatPath(host, st, false) == 0 ? st.inode : 0;
}

// Counts hidden entries too, but not "." and "..", and does not go into subfolders, so a leftover
// temporary file beside the tested one shows up.
size_t EntryCount(const std::string& host)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(host)) ++n;
    return n;
}

} // namespace

TEST(DiskExistence, FilesFoldersAndEverythingElse)
{
    TestDrive t;
    t.Put("a.jpg", "x");
    t.Dir("dir");
    ASSERT_EQ(::mkfifo(t.Host("pipe").c_str(), 0644), 0);
    ASSERT_EQ(::symlink(t.Host("a.jpg").c_str(), t.Host("link.jpg").c_str()), 0);
    // The flags say whether the path counts as a file or as a folder; with neither set, it must be
    // reported as not existing. A link counts as what it points to, and a trailing "\" is accepted
    // after a folder only.
    struct Case { std::string path; bool file, dir; };
    const Case cases[] = {
        {t.Win("a.jpg"), true, false},
        {t.Win("link.jpg"), true, false},
        {t.Win("dir"), false, true},
        {t.Win("dir\\"), false, true},
        {t.Win(), false, true},
        {t.Win("missing"), false, false},
        {t.Win("a.jpg\\"), false, false},
        {t.Win("pipe"), false, false}, // a FIFO is no file to open
        {"", false, false},
        {"Q:\\a.jpg", false, false},  // no such drive
        {"\\\\srv\\sh\\a.jpg", false, false},
        {"dir\\a.jpg", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsFileExist(c.path), c.file);
        EXPECT_EQ(DiskFileExist(c.path), c.file);
        EXPECT_EQ(IsDirExist(c.path), c.dir);
        EXPECT_EQ(DiskDirExist(c.path), c.dir);
        EXPECT_EQ(IsPathExist(c.path), c.file || c.dir);
        // The conditional covers the whole "or": an existing path comes back unchanged, anything
        // else gives an empty string.
        EXPECT_EQ(GetShortPath(c.path), c.file || c.dir ? c.path : "");
    }
}

TEST(GetLongPath, ChecksAttributesAgainstTheMask)
{
    TestDrive t;
    t.Dir("Dir");
    t.Put("Dir\\a.jpg", "x");
    t.Put("Dir\\.cfg", "x");
    t.Put("Dir\\ro.jpg", "x");
    ::chmod(t.Host("Dir\\ro.jpg").c_str(), 0444);
    struct Case { std::string path; int16_t mask; std::string want; };
    // The mask lists attributes that are allowed, not required: 1 for read-only, 2 for hidden, 16
    // for a folder. So a.jpg passes with 0 and with 7, while .cfg needs the 2. A path that passes
    // is returned as written, even with ".." in it.
    const Case cases[] = {
        {t.Win("Dir\\a.jpg"), 0, t.Win("Dir\\a.jpg")},
        {t.Win("Dir\\a.jpg"), 7, t.Win("Dir\\a.jpg")},
        {t.Win("Dir\\.cfg"), 0, ""},
        {t.Win("Dir\\.cfg"), 2, t.Win("Dir\\.cfg")},
        {t.Win("Dir\\ro.jpg"), 0, ""},
        {t.Win("Dir\\ro.jpg"), 1, t.Win("Dir\\ro.jpg")},
        {t.Win("Dir"), 0, ""},
        {t.Win("Dir"), 16, t.Win("Dir")},
        {t.Win("Dir\\"), 16, t.Win("Dir\\")},
        {t.Win("Dir\\..\\Dir\\a.jpg"), 0, t.Win("Dir\\..\\Dir\\a.jpg")},
        {t.Win("dir\\a.jpg"), 0, ""}, // names are exact on Linux
        {t.Win("Dir\\missing.jpg"), 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GetLongPath(c.path, c.mask), c.want) << c.path << " " << c.mask;
}

TEST(MakeDirPath, CreatesParentsAndStopsAtFiles)
{
    TestDrive t;
    t.Put("file", "keep");
    EXPECT_EQ(MakeDirPath(t.Win("a\\b\\c")), 0);
    EXPECT_TRUE(fs::is_directory(t.Host("a/b/c")));
    EXPECT_EQ(MakeDirPath(t.Win("a\\b\\c\\")), 0); // exists already
    EXPECT_EQ(MakeDirPath(t.Win("x\\\\y\\")), 0);  // doubled and trailing "\" make no component
    EXPECT_TRUE(fs::is_directory(t.Host("x/y")));
    EXPECT_EQ(MakeDirPath(t.Win("file\\sub")), -1);
    EXPECT_EQ(t.Get("file"), "keep");
    // Linux would accept "*" in a name; the Windows rules for names are applied instead.
    EXPECT_EQ(MakeDirPath(t.Win("bad*name\\sub")), -1);
    EXPECT_EQ(MakeDirPath("Q:\\nowhere"), -1);
    // One folder only, and true means failure.
    EXPECT_FALSE(DiskMakeDir(t.Win("one")));
    EXPECT_TRUE(fs::is_directory(t.Host("one")));
    // The second call fails because the folder now exists, which MakeDirPath counts as success.
    EXPECT_TRUE(DiskMakeDir(t.Win("one")));
    EXPECT_TRUE(DiskMakeDir(t.Win("p\\q")));
}

TEST(MakeDirPath, ReadOnlyVolumeRefuses)
{
    TestDrive t('R', true);
    t.Dir("there");
    EXPECT_EQ(MakeDirPath(t.Win("there")), 0);
    EXPECT_EQ(MakeDirPath(t.Win("new\\sub")), -1);
    // The refusal must come before the first missing component is made, or "new" would be left
    // behind.
    EXPECT_FALSE(t.Exists("new"));
    EXPECT_TRUE(DiskMakeDir(t.Win("new")));
}

TEST(DeleteDirTree, RemovesReadOnlyAndHiddenContentButNeverFollowsLinks)
{
    TestDrive t;
    TestDrive outside('U');
    outside.Put("precious.jpg", "keep");
    t.Dir("tree\\sub\\.hidden");
    t.Put("tree\\a.jpg", "1");
    t.Put("tree\\.hidden.jpg", "2");
    t.Put("tree\\ro.jpg", "3");
    ::chmod(t.Host("tree\\ro.jpg").c_str(), 0444);
    t.Put("tree\\sub\\.hidden\\b.jpg", "4");
    // Folders get their read-only mode only after they are filled, since a 0555 folder takes no
    // new entries from an ordinary user. For the same reason a deletion has to make such a folder
    // writable before emptying it.
    t.Dir("tree\\rodir");
    t.Put("tree\\rodir\\c.jpg", "5");
    ::chmod(t.Host("tree\\rodir").c_str(), 0555);
    // The link leads to another drive's folder. Deleting must remove the link itself; following it
    // would destroy precious.jpg.
    ASSERT_EQ(::symlink(outside.Host().c_str(), t.Host("tree\\sub\\link").c_str()), 0);
    ASSERT_EQ(::mkfifo(t.Host("tree\\pipe").c_str(), 0644), 0);
    ::chmod(t.Host("tree").c_str(), 0555);

    EXPECT_EQ(DeleteDirTree(t.Win("tree")), 0);
    EXPECT_FALSE(t.Exists("tree"));
    EXPECT_EQ(outside.Get("precious.jpg"), "keep");
    EXPECT_TRUE(t.Exists("")); // the drive's folder itself stays
}

TEST(DeleteDirTree, RefusesWhatIsNotAFolderTree)
{
    TestDrive t;
    t.Put("file.jpg", "keep");
    t.Dir("target");
    t.Put("target\\inside.jpg", "keep");
    ASSERT_EQ(::symlink(t.Host("target").c_str(), t.Host("dirlink").c_str()), 0);
    EXPECT_EQ(DeleteDirTree(t.Win("file.jpg")), -1);
    EXPECT_EQ(t.Get("file.jpg"), "keep");
    EXPECT_EQ(DeleteDirTree(t.Win("missing")), -1);
    EXPECT_EQ(DeleteDirTree(t.Win("dirlink")), -1); // a link to a folder is not the folder
    EXPECT_EQ(t.Get("target/inside.jpg"), "keep");
    EXPECT_EQ(DeleteDirTree(t.Win()), -1); // drive roots are never deleted
    // The root is tried in three spellings: with its backslash, as a bare letter and colon, and as
    // a folder followed by "..", which leads back to it.
    EXPECT_EQ(DeleteDirTree(std::string(1, t.Letter()) + ":"), -1);
    EXPECT_EQ(DeleteDirTree(t.Win("target\\..")), -1);
    EXPECT_FALSE(CanRenamePath(t.Win("target\\..\\")));
    EXPECT_TRUE(t.Exists("target"));
    TestDrive ro('R', true);
    ro.Dir("tree");
    EXPECT_EQ(DeleteDirTree(ro.Win("tree")), -1);
    EXPECT_TRUE(ro.Exists("tree"));
}

TEST(TextFiles, WriteInCodePageAndReadBack)
{
    TestDrive t;
    // The result counts bytes as stored, not characters: two characters at two bytes each in CP932
    // make 4, though the same text takes 6 in UTF-8.
    EXPECT_EQ(WriteTextFile(t.Win("a.txt"), "日本"), 4);
    EXPECT_EQ(t.Get("a.txt"), "\x93\xFA\x96\x7B");
    EXPECT_EQ(ReadTextFile(t.Win("a.txt"), "def"), "日本");
    // Text without a CP932 form keeps every character: BOM + UTF-8.
    EXPECT_EQ(WriteTextFile(t.Win("e.txt"), "a\xF0\x9F\x98\x80"), 8);
    // 3 bytes of BOM, 1 for "a" and 4 for the emoji make the 8 returned. The literal is split
    // because "a" is a hex digit and would otherwise be read as part of \xBF.
    EXPECT_EQ(t.Get("e.txt"), "\xEF\xBB\xBF" "a\xF0\x9F\x98\x80");
    EXPECT_EQ(ReadTextFile(t.Win("e.txt"), ""), "a\xF0\x9F\x98\x80");
    // A shorter text replaces a longer file whole.
    t.Put("long.txt", std::string(5000, 'x'));
    EXPECT_EQ(WriteTextFile(t.Win("long.txt"), "ab"), 2);
    EXPECT_EQ(t.Get("long.txt"), "ab");
    EXPECT_EQ(WriteTextFile(t.Win("empty.txt"), ""), 0);
    EXPECT_TRUE(t.Exists("empty.txt"));
    // The default stands in for a file that cannot be read; an empty file is read successfully and
    // gives an empty text.
    EXPECT_EQ(ReadTextFile(t.Win("empty.txt"), "def"), "");
    EXPECT_EQ(ReadTextFile(t.Win("missing.txt"), "def"), "def");
    EXPECT_EQ(ReadTextFile(t.Win(), "def"), "def");
    ASSERT_EQ(::mkfifo(t.Host("pipe").c_str(), 0644), 0);
    EXPECT_EQ(ReadTextFile(t.Win("pipe"), "def"), "def"); // never waits for a writer
    EXPECT_EQ(WriteTextFile(t.Win("pipe"), "x"), -1);
    // With the pipe gone, the count below is a.txt, e.txt, long.txt and empty.txt.
    platform::host::RemoveFile(t.Host("pipe"));
    EXPECT_EQ(WriteTextFile(t.Win("nodir\\a.txt"), "x"), -1);
    EXPECT_EQ(WriteTextFile(t.Win(), "x"), -1);
    EXPECT_EQ(EntryCount(t.Host()), 4u); // no temporary file left behind
}

TEST(TextFiles, FailedWriteLeavesTheOldFileWhole)
{
    TestDrive t;
    t.Put("memo.txt", "old memo");
    // A file-size limit makes the write fail part way, as a full disk would.
    int32_t written = 0;
    kavrel_test::WithFileSizeLimit([&] { written = WriteTextFile(t.Win("memo.txt"), std::string(1000, 'n')); }, 100);
    EXPECT_EQ(written, -1);
    // 1000 characters cannot fit under the limit of 100. Writing straight into memo.txt would
    // already have overwritten the old text by the time the failure shows.
    EXPECT_EQ(t.Get("memo.txt"), "old memo");
    EXPECT_EQ(EntryCount(t.Host()), 1u);

    TestDrive ro('R', true);
    ro.Put("memo.txt", "old");
    EXPECT_EQ(WriteTextFile(ro.Win("memo.txt"), "new"), -1);
    EXPECT_EQ(ro.Get("memo.txt"), "old");
}

TEST(Writability, MakeFileProbeLeavesNoTrace)
{
    TestDrive t;
    t.Put("a.jpg", "keep");
    EXPECT_TRUE(CanMakeFile(t.Win("new.jpg")));
    EXPECT_FALSE(t.Exists("new.jpg"));
    EXPECT_FALSE(CanMakeFile(t.Win("a.jpg")));
    EXPECT_EQ(t.Get("a.jpg"), "keep");
    EXPECT_FALSE(CanMakeFile(t.Win("nodir\\new.jpg")));
    EXPECT_TRUE(CanWritePath(t.Win("new.jpg")));
    TestDrive ro('R', true);
    EXPECT_FALSE(CanMakeFile(ro.Win("new.jpg")));
    EXPECT_FALSE(CanWritePath(ro.Win("new.jpg")));
    EXPECT_FALSE(ro.Exists("new.jpg"));
}

TEST(Writability, RenameProbeNeverTouchesTheEntry)
{
    TestDrive t;
    t.Put("a.jpg", "keep");
    t.Dir("dir");
    const ino_t before = Inode(t.Host("a.jpg"));
    EXPECT_TRUE(CanRenamePath(t.Win("a.jpg")));
    EXPECT_TRUE(CanRenamePath(t.Win("dir\\")));
    EXPECT_TRUE(CanWritePath(t.Win("a.jpg")));
    // The same inode and still two entries show that the probe neither swapped the file for a copy
    // nor left a second name behind.
    EXPECT_EQ(Inode(t.Host("a.jpg")), before);
    EXPECT_EQ(EntryCount(t.Host()), 2u);
    EXPECT_FALSE(CanRenamePath(t.Win("missing.jpg")));
    EXPECT_FALSE(CanRenamePath(t.Win()));
    TestDrive ro('R', true);
    ro.Put("a.jpg", "keep");
    EXPECT_FALSE(CanRenamePath(ro.Win("a.jpg")));
    EXPECT_FALSE(CanWritePath(ro.Win("a.jpg")));
}

TEST(Writability, RenameProbeFollowsFolderPermissions)
{
    TestDrive t('P', false, true);
    t.Dir("ro");
    t.Put("ro\\a.jpg", "x");
    ::chmod(t.Host("ro").c_str(), 0555);
    t.Dir("rw");
    t.Put("rw\\a.jpg", "x");
    ::chmod(t.Host("rw").c_str(), 0777);
    // Both start as the opposite of what is expected, so the test cannot pass unless the probes
    // set them. Renaming depends on write permission for the folder, not for the file.
    bool inRo = true, inRw = false;
    AsUnprivileged([&] {
        inRo = CanRenamePath(t.Win("ro\\a.jpg"));
        inRw = CanRenamePath(t.Win("rw\\a.jpg"));
    });
    EXPECT_FALSE(inRo);
    EXPECT_TRUE(inRw);
}

TEST(Writability, StickyFolderLetsOnlyOwnersRename)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own files as two different users";
    TestDrive t('P', false, true);
    t.Dir("sticky");
    ::chmod(t.Host("sticky").c_str(), 01777);
    t.Put("sticky\\root.jpg", "x");
    t.Put("sticky\\mine.jpg", "x");
    // In a sticky folder an entry may be renamed by its owner, the folder's owner or root. Giving
    // mine.jpg to the unprivileged user makes it the one file that user may rename.
    ASSERT_EQ(::chown(t.Host("sticky\\mine.jpg").c_str(), 65534, 65534), 0);
    bool other = true, mine = false;
    AsUnprivileged([&] {
        other = CanRenamePath(t.Win("sticky\\root.jpg"));
        mine = CanRenamePath(t.Win("sticky\\mine.jpg"));
    });
    EXPECT_FALSE(other);
    EXPECT_TRUE(mine);
    EXPECT_TRUE(CanRenamePath(t.Win("sticky\\root.jpg")));
}

TEST(GetTempName, SkipsEveryExistingEntry)
{
    TestDrive t;
    EXPECT_EQ(GetTempName(t.Win()), t.Win("$0"));
    t.Put("$0", "");
    t.Dir("$1");
    EXPECT_EQ(GetTempName(t.Win()), t.Win("$2"));
    // Asking again gives "$2" once more, as the call only finds a free name and creates nothing. A
    // drive without its backslash gets one in the result.
    EXPECT_EQ(GetTempName(t.Win().substr(0, 2)), t.Win("$2"));
    t.Dir("sub");
    EXPECT_EQ(GetTempName(t.Win("sub")), t.Win("sub\\$0"));
}

TEST(DllHasProc, LoadsProbesAndReleases)
{
    EXPECT_TRUE(DllHasProc("Kavrel.dll", "KavrelGetVersion"));
    // An empty procedure name asks only whether the library can be loaded.
    EXPECT_TRUE(DllHasProc("Kavrel.dll", ""));
    EXPECT_FALSE(DllHasProc("Kavrel.dll", "NoSuchExport"));
    EXPECT_FALSE(DllHasProc("Missing.dll", ""));
    EXPECT_FALSE(DllHasProc("Q:\\nowhere\\plugin.spi", ""));
    TestDrive t;
    t.Put("junk.spi", "not a library");
    EXPECT_FALSE(DllHasProc(t.Win("junk.spi"), ""));
}

TEST(DeleteDirTree, ClearsReadOnlyFoldersAsAnOrdinaryUser)
{
    TestDrive t('P', false, true);
    t.Dir("tree\\ro\\deeper");
    t.Put("tree\\ro\\deeper\\a.jpg", "1");
    t.Put("tree\\ro\\b.jpg", "2");
    if (::geteuid() == 0) {
        // Root hands the tree to "nobody", who then deletes it without root's privileges.
        for (const auto& e : fs::recursive_directory_iterator(t.Host("tree"))) {
            ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
        }
        // The iterator above visits what is inside the tree but not the tree's own folder.
        // Ownership matters because only an owner or root may change a folder's mode, which the
        // deletion needs for the two 0555 folders.
        ASSERT_EQ(::lchown(t.Host("tree").c_str(), 65534, 65534), 0);
    }
    ::chmod(t.Host("tree\\ro\\deeper").c_str(), 0555);
    ::chmod(t.Host("tree\\ro").c_str(), 0555);
    int32_t rc = 1;
    AsUnprivileged([&] { rc = DeleteDirTree(t.Win("tree")); });
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(t.Exists("tree"));
}
