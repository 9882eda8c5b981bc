/*
 * Moves real files into trash folders, then finds, counts and empties those folders, and
 * separately turns desktop entry text into command lines. The trash tests work on disk below
 * KAVREL_TEST_ROOT, which must be set, and share one home trash, so some clear it first or
 * subtract what it already holds. LimitTrashSearch narrows where trashes are looked for while it
 * is in scope. The desktop entry tests work on strings alone: SplitExecArgs cuts an Exec line into
 * arguments, and SendToCommandLines fills in the files.
 */
#include "RecycleBin.h"
#include "SendToEntry.h"
#include "TrashLimit.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison, not as an exception.
std::string Slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Gives 0 for a path that cannot be examined. A symbolic link counts as being on the volume of its
// target.
dev_t DeviceOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

} // namespace

// An item on a volume other than the home trash's goes to "$topdir/.Trash-$uid" of its own
// volume, with its place recorded relative to that volume's top folder.
TEST(RecycleBin, AnItemOnAnotherVolumeGoesToThatVolumesTrash)
{
    const std::string top = "/dev/shm";
    const std::string base = std::getenv("KAVREL_TEST_ROOT");
    // The test means something only if the folder is on a different device from both the test root
    // and the system root.
    if (!fs::is_directory(top) || DeviceOf(top) == DeviceOf(base) || DeviceOf(top) == DeviceOf("/"))
        GTEST_SKIP() << "no second writable volume at " << top;
    const std::string trash = top + "/.Trash-" + std::to_string(::getuid());
    // Remembered so that the cleanup removes the whole trash only if this test brought it into
    // being.
    const bool trashExisted = fs::exists(trash);
    std::string tmpl = top + "/kavrel-trash-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    // mkdtemp has replaced the X characters in place, so tmpl now holds the real folder name.
    const std::string folder = tmpl;
    const std::string name = fs::path(folder).filename().string();
    std::ofstream(folder + "/a b.jpg") << "A";

    EXPECT_EQ(MoveToTrash(folder + "/a b.jpg"), TrashOutcome::Moved);
    // With the trailing slash the last path component is empty, yet the folder must still be filed
    // under its own name, as the checks below expect.
    EXPECT_EQ(MoveToTrash(folder + "/"), TrashOutcome::Moved);

    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_directory(trash + "/files/" + name));
    EXPECT_TRUE(fs::is_empty(trash + "/files/" + name)); // the folder went after its file
    EXPECT_EQ(Slurp(trash + "/files/a b.jpg"), "A");
    const std::string info = Slurp(trash + "/info/a b.jpg.trashinfo");
    // The comparison stops before the deletion date, which differs on each run. For a folder named
    // kavrel-trash-Ab12Cd the line reads "Path=kavrel-trash-Ab12Cd/a%20b.jpg", with no leading
    // slash.
    EXPECT_EQ(info.substr(0, info.find("DeletionDate=")), "[Trash Info]\nPath=" + name + "/a%20b.jpg\n");
    EXPECT_EQ(fs::status(trash).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(MoveToTrash(folder + "/a b.jpg"), TrashOutcome::Missing);

    // The trash may hold items of the user, so the entries of this test are taken out by name. The
    // error code overloads keep a failed removal from throwing.
    std::error_code ec;
    fs::remove(trash + "/files/a b.jpg", ec);
    fs::remove(trash + "/info/a b.jpg.trashinfo", ec);
    fs::remove_all(trash + "/files/" + name, ec);
    fs::remove(trash + "/info/" + name + ".trashinfo", ec);
    if (!trashExisted) fs::remove_all(trash, ec);
}

// Three outcomes are told apart: Failed for a path that does not start at the root, Refused for
// the root itself or a mount point, and Missing for an absolute path with nothing there, even if
// its parent folder is absent too.
TEST(RecycleBin, RelativeAndOddPathsAreNotMoved)
{
    EXPECT_EQ(MoveToTrash(""), TrashOutcome::Failed);
    EXPECT_EQ(MoveToTrash("relative.jpg"), TrashOutcome::Failed);
    EXPECT_EQ(MoveToTrash("/"), TrashOutcome::Refused);
    EXPECT_EQ(MoveToTrash("///"), TrashOutcome::Refused);
    EXPECT_EQ(MoveToTrash("/proc"), TrashOutcome::Refused); // a mount point
    const std::string base = std::getenv("KAVREL_TEST_ROOT");
    EXPECT_EQ(MoveToTrash(base + "/no-such-file"), TrashOutcome::Missing);
    EXPECT_EQ(MoveToTrash(base + "/no-such-folder/x"), TrashOutcome::Missing);
}

// The Path key keeps the name's bytes: a name that is no UTF-8 (CP932 here) is restored as it
// was, percent-encoded as gio writes it.
TEST(RecycleBin, PathKeepsTheRawBytesOfTheName)
{
    const std::string base = std::getenv("KAVREL_TEST_ROOT");
    const std::string trash = HomeTrashFolder();
    std::error_code ec;
    // A leftover item of the same name could otherwise occupy the place in the trash that is
    // checked below.
    fs::remove_all(trash, ec);
    const std::string folder = base + "/raw~names";
    fs::create_directories(folder);
    const std::string name = "\x93\xFA\x96\x7B b.jpg"; // 日本 in CP932
    std::ofstream(folder + "/" + name) << "J";

    ASSERT_EQ(MoveToTrash(folder + "/" + name), TrashOutcome::Moved);
    EXPECT_EQ(Slurp(trash + "/files/" + name), "J");
    const std::string info = Slurp(trash + "/info/" + name + ".trashinfo");
    // In the home trash the path is absolute. Each byte outside ASCII becomes its own escape and
    // the space becomes %20, while the tilde stays as it is. The test root is inserted unescaped,
    // so it must itself need no escaping.
    EXPECT_EQ(info.substr(0, info.find("DeletionDate=")), "[Trash Info]\nPath=" + base + "/raw~names/%93%FA%96%7B%20b.jpg\n");
    fs::remove_all(trash, ec);
}

namespace {

// A trash folder of `uid` under top with one item in it.
void PutTrashItem(const std::string& trash, const std::string& item, uid_t uid = ::getuid())
{
    fs::create_directories(trash + "/files");
    fs::create_directories(trash + "/info");
    std::ofstream(trash + "/files/" + item) << item;
    std::ofstream(trash + "/info/" + item + ".trashinfo") << "[Trash Info]\nPath=" << item << "\n";
    // A group of -1 leaves the group unchanged. Giving the items to another user needs the
    // privilege to change owners; without it the failure is recorded here.
    for (const std::string& p : {trash, trash + "/files", trash + "/info", trash + "/files/" + item})
        if (::lchown(p.c_str(), uid, static_cast<gid_t>(-1)) != 0) ADD_FAILURE() << "chown " << p;
}

bool Contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Ties the limit to a scope: the destructor lifts it even when an ASSERT leaves the test early, so
// later tests search without it.
struct LimitTrashSearch {
    explicit LimitTrashSearch(TrashSearchLimit limit) { LimitTrashSearchForTests(std::move(limit)); }
    ~LimitTrashSearch() { LimitTrashSearchForTests(std::nullopt); }
};

} // namespace

// Volumes mounted outside the folders that get drive letters (a disk at /data) keep trashes of
// their own: what this user owns there counts and empties; pseudo file systems and trashes of
// other users are left alone.
TEST(RecycleBin, TrashesOfVolumesWithoutALetterCountAndEmpty)
{
    std::string tmpl = std::string(std::getenv("KAVREL_TEST_ROOT")) + "/mounts-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::string base = tmpl;
    const std::string uid = std::to_string(::getuid());
    PutTrashItem(base + "/data/.Trash-" + uid, "a.jpg");
    PutTrashItem(base + "/data/.Trash-" + uid, "b.jpg");
    fs::create_directories(base + "/shared/.Trash");
    // A .Trash shared by several users is writable by all, and the sticky bit keeps them from
    // removing each other's entries. The user's own trash is a folder inside it, named by the user
    // id.
    fs::permissions(base + "/shared/.Trash", fs::perms::all | fs::perms::sticky_bit);
    PutTrashItem(base + "/shared/.Trash/" + uid, "c.jpg");
    PutTrashItem(base + "/theirs/.Trash-" + uid, "d.jpg", 65534); // not this user's folder
    PutTrashItem(base + "/proc/.Trash-" + uid, "e.jpg");             // a pseudo file system
    // The fifth field is the mount point and the word after the lone dash is the file system type.
    // That type is what sets the proc line apart from the data line, since both folders hold a
    // trash owned by this user.
    std::ofstream(base + "/mountinfo") << "21 1 0:21 / " << base << "/proc rw - proc proc rw\n"
                                       << "40 1 8:17 / " << base << "/data rw,relatime - ext4 /dev/sdz1 rw\n"
                                       << "41 1 8:18 / " << base << "/shared rw,relatime - xfs /dev/sdz2 rw\n"
                                       << "42 1 8:19 / " << base << "/theirs rw,relatime - ext4 /dev/sdz3 rw\n"
                                       << "43 1 8:20 / /elsewhere rw,relatime - ext4 /dev/sdz4 rw\n";
    LimitTrashSearch limit({"", base + "/mountinfo", base});

    const auto folders = TrashFolders("");
    ASSERT_TRUE(folders);
    EXPECT_TRUE(Contains(*folders, base + "/data/.Trash-" + uid));
    EXPECT_TRUE(Contains(*folders, base + "/shared/.Trash/" + uid));
    EXPECT_FALSE(Contains(*folders, base + "/theirs/.Trash-" + uid));
    EXPECT_FALSE(Contains(*folders, base + "/proc/.Trash-" + uid));
    // The home trash may still hold items from elsewhere, so its count is subtracted: two items on
    // data and one on shared leave 3.
    EXPECT_EQ(CountTrashItems(*folders) - CountTrashItems({HomeTrashFolder()}), 3);
    // The volumes show as folders of drive C: (the root), so C: holds their trashes too.
    const auto onC = TrashFolders("C:");
    ASSERT_TRUE(onC);
    EXPECT_TRUE(Contains(*onC, base + "/data/.Trash-" + uid));

    EXPECT_TRUE(EmptyTrashFolders(*folders));
    // Emptying clears both files and info but leaves the two folders standing; is_empty would
    // throw if they were gone.
    EXPECT_TRUE(fs::is_empty(base + "/data/.Trash-" + uid + "/files"));
    EXPECT_TRUE(fs::is_empty(base + "/data/.Trash-" + uid + "/info"));
    EXPECT_TRUE(fs::is_empty(base + "/shared/.Trash/" + uid + "/files"));
    EXPECT_TRUE(fs::exists(base + "/theirs/.Trash-" + uid + "/files/d.jpg"));
    EXPECT_TRUE(fs::exists(base + "/proc/.Trash-" + uid + "/files/e.jpg"));
    std::error_code ec;
    fs::remove_all(base, ec);
}

// The same with a real volume: a tmpfs mounted in a mount namespace of one thread (so nothing
// else on the machine sees it), which the drive table gives no letter. The test skips only where
// the kernel refuses that namespace or the mount.
TEST(RecycleBin, ATrashOnARealMountWithoutALetterCountsAndEmpties)
{
    const std::string base = std::string(std::getenv("KAVREL_TEST_ROOT")) + "/realvol";
    const std::string vol = base + "/data";
    fs::create_directories(vol);
    std::error_code ec;
    // Starting with an empty home trash lets the counts below be exact: 1 after the move and 0
    // after emptying.
    fs::remove_all(HomeTrashFolder(), ec);
    const std::string trash = vol + "/.Trash-" + std::to_string(::getuid());
    std::string refused;
    TrashOutcome moved = TrashOutcome::Failed;
    std::optional<std::vector<std::string>> folders;
    // The starting values are ones the checks below reject, so a step that was not reached cannot
    // pass as a success.
    int64_t counted = -1, afterEmpty = -1;
    bool emptied = false, infoLeft = true, fileLeft = true;
    // The namespace change applies to the calling thread alone, so the work is done in a thread
    // that ends with it. Results leave through the captured variables, which are read only after
    // the join.
    std::thread([&] {
        const auto fail = [&](const char* what) { refused = std::string(what) + ": " + std::strerror(errno); };
        if (::unshare(CLONE_NEWNS) != 0) return fail("unshare");
        // Mounts may be shared between namespaces, in which case the tmpfs would appear outside as
        // well; making the whole tree private first prevents that.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return fail("private /");
        if (::mount("kavrel-data", vol.c_str(), "tmpfs", 0, "size=1m") != 0) return fail("tmpfs");
        std::ofstream(vol + "/a.jpg") << "A";
        // The mount table has to be that of this thread. The one under /proc/self belongs to the
        // main thread, which does not see the tmpfs.
        LimitTrashSearch limit({"", "/proc/thread-self/mountinfo", base});
        moved = MoveToTrash(vol + "/a.jpg");
        folders = TrashFolders("");
        if (folders) counted = CountTrashItems(*folders);
        if (folders) emptied = EmptyTrashFolders(*folders);
        if (folders) afterEmpty = CountTrashItems(*folders);
        // Looked up before the unmount and inside the thread, because the volume's contents cannot
        // be seen from outside.
        fileLeft = fs::exists(trash + "/files/a.jpg");
        infoLeft = fs::exists(trash + "/info/a.jpg.trashinfo");
        ::umount2(vol.c_str(), MNT_DETACH);
    }).join();
    if (!refused.empty()) GTEST_SKIP() << "no mount namespace here (" << refused << ")";
    EXPECT_EQ(moved, TrashOutcome::Moved);
    ASSERT_TRUE(folders);
    EXPECT_TRUE(Contains(*folders, trash));
    EXPECT_EQ(counted, 1);
    EXPECT_TRUE(emptied);
    EXPECT_EQ(afterEmpty, 0);
    EXPECT_FALSE(fileLeft);
    EXPECT_FALSE(infoLeft);
    fs::remove_all(base, ec);
}

// ---------------------------------------------------------------- desktop entries

TEST(SendToEntry, ParsesTheDesktopEntryGroupOnly)
{
    // The text mixes line endings, spaces around the equals sign, a localised name and groups
    // before and after the wanted one. Escapes are undone once: \s becomes a space, and the four
    // backslashes in the Exec value become two, which are left for the quoting rules of
    // SplitExecArgs.
    const auto keys = ParseDesktopEntry(
        "# comment\n[Other]\nExec=wrong\n[Desktop Entry]\r\nType=Application\r\nName = 画像ビューア\r\n"
        "Name[ja]=別名\nExec=viewer\\s--flag \"a\\\\\\\\b\" %F\nPath=/tmp/w\\sd\nIcon=viewer\n"
        "[Desktop Action New]\nExec=other\n");
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->type, "Application");
    EXPECT_EQ(keys->name, "画像ビューア");
    EXPECT_EQ(keys->exec, "viewer --flag \"a\\\\b\" %F");
    EXPECT_EQ(keys->path, "/tmp/w d");
    EXPECT_EQ(keys->icon, "viewer");
    // Without the group there is no result at all, rather than a set of empty keys.
    EXPECT_FALSE(ParseDesktopEntry("[Desktop Action]\nExec=x\n"));
    EXPECT_FALSE(ParseDesktopEntry(""));
}

// Blanks separate arguments except within double quotes, where a backslash before a quote,
// backtick, dollar sign or backslash stands for that character. Shell syntax such as $(...) stays
// plain text. An unclosed quote, a blank line or an empty program name gives no result.
TEST(SendToEntry, ExecLinesSplitByTheQuotingRules)
{
    struct Case {
        std::string exec;
        std::optional<std::vector<std::string>> args;
    };
    using V = std::vector<std::string>;
    const Case cases[] = {
        {"prog %f", V{"prog", "%f"}},
        {"  prog   a\tb ", V{"prog", "a", "b"}},
        {"\"/opt/my app/prog\" \"x y\"", V{"/opt/my app/prog", "x y"}},
        {"prog \"a\\\"b\\`c\\$d\\\\e\"", V{"prog", "a\"b`c$d\\e"}},
        {"prog \"$(rm -rf x); y\"", V{"prog", "$(rm -rf x); y"}},
        {"prog \"unterminated", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\"\" a", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        const auto got = SplitExecArgs(c.exec);
        ASSERT_EQ(got.has_value(), c.args.has_value());
        // Both sides lack a value here, as the assertion above has made sure, so there is nothing
        // left to compare.
        if (!got) continue;
        V texts;
        for (const auto& a : *got) texts.push_back(a.text);
        EXPECT_EQ(texts, *c.args);
    }
}

TEST(SendToEntry, FieldCodesExpandToSeparateArguments)
{
    using V = std::vector<std::string>;
    using L = std::vector<V>;
    // A space and shell characters in the names show whether a path stays one argument and is
    // quoted where a shell would read it.
    const V two = {"/p/a b.jpg", "/p/$(x);.jpg"};
    DesktopEntryKeys entry;
    entry.name = "Viewer";
    entry.icon = "viewer-icon";
    struct Case {
        std::string exec;
        V files;
        std::optional<L> lines;
    };
    // %F and %U put all files on one line, while %f makes one line per file, so two files give two
    // lines. Without a file code the paths are appended at the end, and without files one line
    // remains. %d, %D, %n, %N, %v and %m vanish, but an unknown code or a lone percent sign at the
    // end rejects the whole entry.
    const Case cases[] = {
        {"prog %F", two, L{{"prog", "/p/a b.jpg", "/p/$(x);.jpg"}}},
        {"prog %U", two, L{{"prog", "file:///p/a%20b.jpg", "file:///p/$(x);.jpg"}}},
        {"prog %f", two, L{{"prog", "/p/a b.jpg"}, {"prog", "/p/$(x);.jpg"}}},
        {"prog --in=%f", {"/p/a"}, L{{"prog", "--in=/p/a"}}},
        {"prog %u", {"/p/a"}, L{{"prog", "file:///p/a"}}},
        // A name that is no UTF-8 reaches the program as its own bytes, never as U+FFFD.
        {"prog %u", {"/p/x\x93\xFA.jpg"}, L{{"prog", "file:///p/x%93%FA.jpg"}}},
        {"prog %U --f=%f", {"/p/\xE9 1.jpg"}, L{{"prog", "file:///p/%E9%201.jpg", "--f=/p/\xE9 1.jpg"}}},
        {"prog -x", two, L{{"prog", "-x", "/p/a b.jpg", "/p/$(x);.jpg"}}},
        // Characters a URI escapes come back whole in a path.
        {"prog %F --one=%f", {"/p/100% #1?.jpg"}, L{{"prog", "/p/100% #1?.jpg", "--one=/p/100% #1?.jpg"}}},
        {"prog %f", {}, L{{"prog"}}},
        {"prog %i %c %k 100%%", {}, L{{"prog", "--icon", "viewer-icon", "Viewer", "/e/v.desktop", "100%"}}},
        // Codes within quotes expand too, as shell words of the quoted text.
        {"prog \"%f\" \"50%%\"", {"/p/a"}, L{{"prog", "'/p/a'", "50%"}}},
        {"sh -c \"view %f\"", two, L{{"sh", "-c", "view '/p/a b.jpg'"}, {"sh", "-c", "view '/p/$(x);.jpg'"}}},
        {"sh -c \"view %U\"", two, L{{"sh", "-c", "view 'file:///p/a%20b.jpg' 'file:///p/$(x);.jpg'"}}},
        {"prog %d %D %n %N %v %m %F", {"/p/a"}, L{{"prog", "/p/a"}}},
        {"prog %z", {"/p/a"}, std::nullopt},
        {"prog %", {"/p/a"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        const auto args = SplitExecArgs(c.exec);
        // Each Exec text in the table must split cleanly, so a missing result below comes from the
        // field codes and not from the quoting.
        ASSERT_TRUE(args);
        // The entry supplies the values of %i and %c, and the path given here that of %k. %i
        // becomes two arguments, --icon and the icon's name.
        const auto got = SendToCommandLines(*args, entry, "/e/v.desktop", c.files);
        ASSERT_EQ(got.has_value(), c.lines.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.lines);
        }
    }
}
