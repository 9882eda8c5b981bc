#include "RecycleBin.h"
#include "SendToEntry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace platform;

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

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
    if (!fs::is_directory(top) || DeviceOf(top) == DeviceOf(base) || DeviceOf(top) == DeviceOf("/"))
        GTEST_SKIP() << "no second writable volume at " << top;
    const std::string trash = top + "/.Trash-" + std::to_string(::getuid());
    const bool trashExisted = fs::exists(trash);
    std::string tmpl = top + "/kavrel-trash-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::string folder = tmpl;
    const std::string name = fs::path(folder).filename().string();
    std::ofstream(folder + "/a b.jpg") << "A";

    EXPECT_EQ(MoveToTrash(folder + "/a b.jpg"), TrashOutcome::Moved);
    EXPECT_EQ(MoveToTrash(folder + "/"), TrashOutcome::Moved);

    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_directory(trash + "/files/" + name));
    EXPECT_TRUE(fs::is_empty(trash + "/files/" + name)); // the folder went after its file
    EXPECT_EQ(Slurp(trash + "/files/a b.jpg"), "A");
    const std::string info = Slurp(trash + "/info/a b.jpg.trashinfo");
    EXPECT_EQ(info.substr(0, info.find("DeletionDate=")), "[Trash Info]\nPath=" + name + "/a%20b.jpg\n");
    EXPECT_EQ(fs::status(trash).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(MoveToTrash(folder + "/a b.jpg"), TrashOutcome::Missing);

    std::error_code ec;
    fs::remove(trash + "/files/a b.jpg", ec);
    fs::remove(trash + "/info/a b.jpg.trashinfo", ec);
    fs::remove_all(trash + "/files/" + name, ec);
    fs::remove(trash + "/info/" + name + ".trashinfo", ec);
    if (!trashExisted) fs::remove_all(trash, ec);
}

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

// ---------------------------------------------------------------- desktop entries

TEST(SendToEntry, ParsesTheDesktopEntryGroupOnly)
{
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
    EXPECT_FALSE(ParseDesktopEntry("[Desktop Action]\nExec=x\n"));
    EXPECT_FALSE(ParseDesktopEntry(""));
}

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
    const V two = {"/p/a b.jpg", "/p/$(x);.jpg"};
    DesktopEntryKeys entry;
    entry.name = "Viewer";
    entry.icon = "viewer-icon";
    struct Case {
        std::string exec;
        V files;
        std::optional<L> lines;
    };
    const Case cases[] = {
        {"prog %F", two, L{{"prog", "/p/a b.jpg", "/p/$(x);.jpg"}}},
        {"prog %U", two, L{{"prog", "file:///p/a%20b.jpg", "file:///p/$(x);.jpg"}}},
        {"prog %f", two, L{{"prog", "/p/a b.jpg"}, {"prog", "/p/$(x);.jpg"}}},
        {"prog --in=%f", {"/p/a"}, L{{"prog", "--in=/p/a"}}},
        {"prog %u", {"/p/a"}, L{{"prog", "file:///p/a"}}},
        {"prog -x", two, L{{"prog", "-x", "/p/a b.jpg", "/p/$(x);.jpg"}}},
        // Characters a URI escapes come back whole in a path.
        {"prog %F --one=%f", {"/p/100% #1?.jpg"}, L{{"prog", "/p/100% #1?.jpg", "--one=/p/100% #1?.jpg"}}},
        {"prog %f", {}, L{{"prog"}}},
        {"prog %i %c %k 100%%", {}, L{{"prog", "--icon", "viewer-icon", "Viewer", "/e/v.desktop", "100%"}}},
        {"prog \"%f\" \"50%%\"", {"/p/a"}, L{{"prog", "%f", "50%", "/p/a"}}},
        {"prog %d %D %n %N %v %m %F", {"/p/a"}, L{{"prog", "/p/a"}}},
        {"prog %z", {"/p/a"}, std::nullopt},
        {"prog %", {"/p/a"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        const auto args = SplitExecArgs(c.exec);
        ASSERT_TRUE(args);
        const auto got = SendToCommandLines(*args, entry, "/e/v.desktop", c.files);
        ASSERT_EQ(got.has_value(), c.lines.has_value());
        if (got) EXPECT_EQ(*got, *c.lines);
    }
}
