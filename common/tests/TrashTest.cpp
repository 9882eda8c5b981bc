/*
 * Exercises moving files to the trash, counting and emptying it, looking up special folders, and
 * opening the trash window, against a real file system. Paths go in as drive-letter paths from a
 * test drive, and the results are read back from the "files" and "info" folders of the trash on
 * disk. A fixture swaps in a scripted message box and a fake clock, so questions, error boxes and
 * deletion dates can be compared exactly. The window tests put their own xdg-open script on PATH
 * and watch what it records or how it ends. Environment variables and the home trash are shared by
 * the whole process, so tests put back what they change.
 */
#include "RecycleBin.h"

#include "HostFile.h"
#include "SystemServices.h"
#include "TestDrive.h"
#include "TrashLimit.h"
#include "modSpecialFilder.h"
#include "modTrash.h"
#include "RunEvents.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>
#include <chrono>

namespace fs = std::filesystem;

namespace {

std::string HomeTrash()
{
    return platform::HomeTrashFolder();
}

// Passing an error code makes the iterator come up empty when the folder can't be read, so a
// missing folder and an empty one both give an empty set.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.insert(e.path().filename().string());
    return out;
}

// A file that can't be opened reads as an empty string, which lets callers poll for a file that
// doesn't exist yet.
std::string Slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Every test starts with an empty home trash, scripted questions and a fixed clock, and counts
// only the trashes of its own test drives, never the machine's.
class Trash : public ::testing::Test {
protected:
    // The trash is cleared first because a test that broke off may have left items, or a plain
    // file, in its place. The setters hand back the previous services, which TearDown needs. The
    // limit names the letters T and U, the two drives the volume test creates.
    void SetUp() override
    {
        std::error_code ec;
        fs::remove_all(HomeTrash(), ec);
        oldBox_ = platform::SetMessageBoxService(&box_);
        oldClock_ = platform::SetClock(&clock_);
        platform::LimitTrashDrivesForTests(std::string("TU"));
    }
    void TearDown() override
    {
        platform::LimitTrashDrivesForTests(std::nullopt);
        platform::SetClock(oldClock_);
        platform::SetMessageBoxService(oldBox_);
        std::error_code ec;
        fs::remove(HomeTrash(), ec);
        fs::remove_all(HomeTrash(), ec);
    }

    platform::ScriptedMessageBox box_;
    // This moment turns up in the info files as DeletionDate=2002-03-04T15:06:07.
    platform::FakeClock clock_{QDateTime(QDate(2002, 3, 4), QTime(15, 6, 7))};
    platform::MessageBoxService* oldBox_ = nullptr;
    platform::Clock* oldClock_ = nullptr;
};

} // namespace

TEST_F(Trash, PathsGoToTheHomeTrashWithTheirInfoAndEmptyAsksFirst)
{
    TestDrive t;
    t.Put("a.jpg", "A");
    t.Put("写真 #1.jpg", "B");
    t.Dir("album\\sub");
    t.Put("album\\sub\\c.jpg", "C");
    // The list mixes a plain file, a name with non-ASCII characters, a space and "#", a folder
    // with a trailing backslash, and a file that was never created.
    const std::vector<std::string> paths = {t.Win("a.jpg"), t.Win("写真 #1.jpg"), t.Win("album\\"), t.Win("missing.jpg")};

    // The result lists the paths that stayed behind. The missing file is not among them, so a path
    // with nothing at it doesn't count as a failure.
    EXPECT_TRUE(TrashPaths(nullptr, paths, 4).empty());

    EXPECT_FALSE(t.Exists("a.jpg"));
    EXPECT_FALSE(t.Exists("album"));
    EXPECT_EQ(Names(HomeTrash() + "/files"), (std::set<std::string>{"a.jpg", "写真 #1.jpg", "album"}));
    EXPECT_EQ(Names(HomeTrash() + "/info"),
              (std::set<std::string>{"a.jpg.trashinfo", "写真 #1.jpg.trashinfo", "album.trashinfo"}));
    EXPECT_EQ(Slurp(HomeTrash() + "/files/album/sub/c.jpg"), "C");
    // The original place, percent-encoded, and the local time of the move.
    const std::string host = t.Host("写真 #1.jpg");
    // "/" is excluded from the encoding so the separators stay readable, while the space and "#"
    // in the name become %20 and %23.
    EXPECT_EQ(Slurp(HomeTrash() + "/info/写真 #1.jpg.trashinfo"),
              "[Trash Info]\nPath=" + QUrl::toPercentEncoding(QString::fromStdString(host), "/").toStdString() +
                  "\nDeletionDate=2002-03-04T15:06:07\n");
    // A folder counts as one item whatever it holds: a.jpg, 写真 #1.jpg and album make 3, and c.jpg
    // inside album adds nothing.
    EXPECT_EQ(CountTrash(""), 3);

    box_.Answer(platform::vbNo);
    EXPECT_NE(EmptyTrash(nullptr, ""), 0);
    ASSERT_EQ(box_.Calls().size(), 1u);
    // The second button is the default, so pressing Enter without reading answers No.
    EXPECT_EQ(box_.Calls()[0].style, platform::vbYesNo | platform::vbExclamation | platform::vbDefaultButton2);
    EXPECT_EQ(box_.Calls()[0].text, "ごみ箱の 3 個の項目を完全に削除してもよろしいですか？");
    EXPECT_EQ(CountTrash(""), 3);

    box_.Answer(platform::vbYes);
    EXPECT_EQ(EmptyTrash(nullptr, ""), 0);
    EXPECT_EQ(CountTrash(""), 0);
    EXPECT_TRUE(Names(HomeTrash() + "/info").empty());

    // An empty trash is not asked about.
    EXPECT_EQ(EmptyTrash(nullptr, ""), 0);
    // The two calls are the No and the Yes above; the third EmptyTrash added none.
    EXPECT_EQ(box_.Calls().size(), 2u);
}

TEST_F(Trash, TheDefaultAnswerKeepsEverything)
{
    TestDrive t;
    t.Put("a.jpg", "A");
    EXPECT_TRUE(TrashPath(nullptr, t.Win("a.jpg")));
    EXPECT_EQ(EmptyTrash(nullptr, ""), kEmptyTrashCancelled); // script used up: the default, No
    EXPECT_EQ(CountTrash(""), 1);
}

// Later arrivals get a number before the extension, starting at 2: contents "0", "1" and "2" land
// in a.jpg, a.2.jpg and a.3.jpg. Each round can create a.jpg afresh because the previous one has
// been moved away.
TEST_F(Trash, SameNamesAreKeptApart)
{
    TestDrive t;
    for (int i = 0; i < 3; ++i) {
        t.Put("a.jpg", std::string(1, static_cast<char>('0' + i)));
        ASSERT_TRUE(TrashPath(nullptr, t.Win("a.jpg")));
    }
    t.Put(".hidden", "h");
    ASSERT_TRUE(TrashPath(nullptr, t.Win(".hidden")));
    EXPECT_EQ(Names(HomeTrash() + "/files"), (std::set<std::string>{"a.jpg", "a.2.jpg", "a.3.jpg", ".hidden"}));
    EXPECT_EQ(Slurp(HomeTrash() + "/files/a.3.jpg"), "2");
    EXPECT_EQ(CountTrash(""), 4);
}

TEST_F(Trash, ALinkToAFolderGoesAsTheLink)
{
    TestDrive t;
    t.Dir("real");
    t.Put("real\\keep.jpg", "K");
    ASSERT_EQ(::symlink(t.Host("real").c_str(), t.Host("link").c_str()), 0);

    // The trailing backslash matters: on POSIX a path ending in a slash resolves through the link
    // to its target, so it has to be dropped for the link itself to move.
    EXPECT_TRUE(TrashPath(nullptr, t.Win("link\\")));

    EXPECT_FALSE(t.Exists("link"));
    EXPECT_TRUE(fs::is_symlink(HomeTrash() + "/files/link"));
    EXPECT_EQ(t.Get("real\\keep.jpg"), "K");

    box_.Answer(platform::vbYes);
    EXPECT_EQ(EmptyTrash(nullptr, ""), 0);
    EXPECT_EQ(t.Get("real\\keep.jpg"), "K"); // emptying removes the link, never its target
}

TEST_F(Trash, DriveRootsAndPathsOnNoDriveStay)
{
    TestDrive t;
    t.Put("a.jpg", "A");
    const std::vector<std::string> paths = {t.Win(), std::string(1, t.Letter()) + ":", t.Win("a.jpg"), ""};
    // Both spellings of the drive root come back as not moved. The empty string is skipped without
    // being reported, and a.jpg after the roots is still moved, which gives the count of 1 below.
    EXPECT_EQ(TrashPaths(nullptr, paths, 4), (std::vector<std::string>{t.Win(), std::string(1, t.Letter()) + ":"}));
    EXPECT_TRUE(fs::is_directory(t.Host()));
    EXPECT_FALSE(TrashPath(nullptr, t.Win()));
    EXPECT_EQ(CountTrash(""), 1);
    // The host layer refuses the root of the file system whatever asks.
    EXPECT_EQ(platform::MoveToTrash("/"), platform::TrashOutcome::Refused);
}

TEST_F(Trash, CountBelowOneDoesNothing)
{
    TestDrive t;
    t.Put("a.jpg", "A");
    EXPECT_TRUE(TrashPaths(nullptr, {t.Win("a.jpg")}, 0).empty());
    EXPECT_TRUE(t.Exists("a.jpg"));
    // A count larger than the list is also accepted; here 5 is asked for and nothing is there.
    EXPECT_TRUE(TrashPaths(nullptr, {}, 5).empty());
}

TEST_F(Trash, AnUnusableHomeTrashLeavesThePathsWhereTheyWere)
{
    TestDrive t;
    t.Put("a.jpg", "A");
    t.Dir("d");
    // A plain file where the trash folder belongs means "files" and "info" can't be created
    // beneath it.
    std::ofstream(HomeTrash()) << "not a folder";
    const std::string cwd = fs::current_path();

    const std::vector<std::string> paths = {t.Win("a.jpg"), t.Win("d\\")};
    EXPECT_EQ(TrashPaths(nullptr, paths, 2), paths);

    EXPECT_EQ(t.Get("a.jpg"), "A");
    EXPECT_TRUE(fs::is_directory(t.Host("d")));
    // Guards against the move ending up in a "files" folder relative to the working directory when
    // the trash folder can't be had.
    EXPECT_FALSE(fs::exists(cwd + "/files/a.jpg"));
    EXPECT_EQ(Slurp(HomeTrash()), "not a folder");
    // An unusable home trash counts as 0 items, not as the -1 given for an unknown drive.
    EXPECT_EQ(CountTrash(""), 0);
}

TEST_F(Trash, CountAndEmptyCoverTheTrashesOfEveryVolume)
{
    TestDrive t('T');
    TestDrive u('U');
    const std::string uid = std::to_string(::getuid());
    // T: holds a shared sticky ".Trash" with this user's folder and a ".Trash-$uid".
    t.Dir(".Trash\\" + uid + "\\files\\old");
    t.Put(".Trash\\" + uid + "\\files\\old\\x.jpg", "x");
    t.Dir(".Trash\\" + uid + "\\info");
    t.Put(".Trash\\" + uid + "\\info\\old.trashinfo", "[Trash Info]\nPath=old\nDeletionDate=2001-01-01T00:00:00\n");
    // The leading 1 in 01777 is the sticky bit, which decides whether a shared ".Trash" is used;
    // the folder on U: gets 0777 and is ignored.
    ASSERT_EQ(::chmod(t.Host(".Trash").c_str(), 01777), 0);
    t.Dir(".Trash-" + uid + "\\files");
    t.Put(".Trash-" + uid + "\\files\\y.jpg", "y");
    t.Put(".Trash-" + uid + "\\files\\z.jpg", "z");
    // U: a ".Trash" without the sticky bit must not be used.
    u.Dir(".Trash\\" + uid + "\\files");
    u.Put(".Trash\\" + uid + "\\files\\w.jpg", "w");
    ASSERT_EQ(::chmod(u.Host(".Trash").c_str(), 0777), 0);
    u.Put("v.jpg", "v");
    ASSERT_TRUE(TrashPath(nullptr, u.Win("v.jpg"))); // to the home trash, on the volume of the test root

    // T: has the folder "old" in the shared trash plus y.jpg and z.jpg in the user's own, so 3. U:
    // gives 0 because w.jpg is ignored and v.jpg went to the home trash. The empty string covers
    // all of them: 3 + 0 + 1 = 4.
    EXPECT_EQ(CountTrash(t.Win()), 3);
    EXPECT_EQ(CountTrash(u.Win()), 0);
    EXPECT_EQ(CountTrash(""), 4);
    EXPECT_EQ(CountTrash("Q:\\"), -1);
    EXPECT_EQ(CountTrash("nonsense"), -1);

    box_.Answer(platform::vbYes);
    EXPECT_EQ(EmptyTrash(nullptr, t.Win()), 0);
    EXPECT_EQ(box_.Calls().at(0).text, "ごみ箱の 3 個の項目を完全に削除してもよろしいですか？");
    EXPECT_EQ(CountTrash(t.Win()), 0);
    // Emptying has to take the info file along with the item it describes.
    EXPECT_FALSE(t.Exists(".Trash\\" + uid + "\\info\\old.trashinfo"));
    EXPECT_TRUE(u.Exists(".Trash\\" + uid + "\\files\\w.jpg"));
    EXPECT_EQ(CountTrash(""), 1); // the home trash was not on T:
    EXPECT_EQ(EmptyTrash(nullptr, "Q:\\"), kEmptyTrashFailed);
}

// Folders are looked up by number and returned as drive-letter paths, or as an empty string when
// the number has no folder or the folder isn't on disk. The test deletes whole folders under HOME
// and KAVREL_HOME, so both must point to scratch places when it runs.
TEST(SpecialFolders, PicturesDocumentsSendToAndTheVirtualRecycleBin)
{
    const std::string home = platform::host::GetEnv("HOME").value_or("");
    const std::string program = platform::host::GetEnv("KAVREL_HOME").value_or("");
    fs::create_directories(home + "/Pictures");
    fs::create_directories(home + "/Documents");
    fs::create_directories(program + "/SendTo");
    EXPECT_EQ(GetSpecialDir(39), platform::WinPath(home + "/Pictures"));
    EXPECT_EQ(GetSpecialDir(5), platform::WinPath(home + "/Documents"));
    EXPECT_EQ(GetSpecialDir(9), platform::WinPath(program + "/SendTo"));
    EXPECT_EQ(GetSpecialDir(39).substr(1, 2), ":\\");
    EXPECT_EQ(GetSpecialDir(10), "");
    EXPECT_EQ(GetSpecialDir(-1), "");
    EXPECT_EQ(GetSpecialDir(13), ""); // no music folder made: none
    fs::remove_all(home + "/Pictures");
    // The same number gave a path a moment ago, so the lookup must check the disk on each call
    // instead of remembering its answer.
    EXPECT_EQ(GetSpecialDir(39), "");
    fs::remove_all(home + "/Documents");
    fs::remove_all(program + "/SendTo");
}

TEST(TrashWindow, OpensTheDesktopsTrashAndFallsBackToItForProperties)
{
    const std::string bin = platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("") + "/openbin";
    fs::create_directories(bin);
    const std::string record = bin + "/xdg-open.rec";
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" << record << ".tmp\"\nmv \"" << record << ".tmp\" \"" << record << "\"\n";
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    const std::string oldPath = platform::host::GetEnv("PATH").value_or("");
    // Our folder goes in front of the old PATH, so this xdg-open is found first while the script
    // can still find mv.
    platform::host::SetEnv("PATH", bin + ":" + oldPath);
    // No session bus answers here: the properties fall back to the trash window.
    const std::optional<std::string> bus = platform::host::GetEnv("DBUS_SESSION_BUS_ADDRESS");
    platform::host::SetEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kavrel-bus");
    // Polls up to 1500 times at 10 ms, about 15 seconds, and returns what is there at the end, so
    // a failed comparison shows the actual content.
    const auto waitFor = [&](const std::string& expected) {
        for (int i = 0; i < 1500 && Slurp(record) != expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Slurp(record);
    };
    OpenTrash();
    EXPECT_EQ(waitFor("trash:///\n"), "trash:///\n");
    // Without this the second wait would be satisfied by the record of the first command.
    fs::remove(record);
    ShowTrashProps();
    EXPECT_EQ(waitFor("trash:///\n"), "trash:///\n");
    platform::host::SetEnv("PATH", oldPath);
    // A variable that was unset before must be unset again, since an empty value is not the same
    // as none.
    if (bus) platform::host::SetEnv("DBUS_SESSION_BUS_ADDRESS", *bus);
    else platform::host::UnsetEnv("DBUS_SESSION_BUS_ADDRESS");
    fs::remove_all(bin);
}

// A desktop that cannot open the trash ("xdg-open trash:///" ends with a failure where nothing
// handles "trash:", or there is no xdg-open at all) is said to the person, for the window and
// for the properties that fall back to it; an opener that succeeds, or that still runs the
// window it opened, says nothing.
TEST_F(Trash, ATrashWindowThatCannotOpenIsSaid)
{
    const std::string bin = platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("") + "/failbin";
    fs::create_directories(bin);
    const std::string oldPath = platform::host::GetEnv("PATH").value_or("");
    const std::optional<std::string> bus = platform::host::GetEnv("DBUS_SESSION_BUS_ADDRESS");
    platform::host::SetEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kavrel-bus");
    const struct {
        const char* what;
        const char* opener; // the xdg-open script's body; nullptr: no xdg-open on PATH
        bool said;
    } cases[] = {
        {"nothing handles trash:", "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3", true},
        {"opened", "exit 0", false},
        // It ends once the test lets it go, or its folder is gone.
        {"runs the window itself", "while [ ! -e \"$0.go\" ] && [ -d \"${0%/*}\" ]; do /bin/sleep 0.02; done\nexit 0", false},
        {"no xdg-open", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(bin + "/xdg-open");
        if (c.opener) {
            std::ofstream(bin + "/xdg-open") << "#!/bin/sh\n" << c.opener << "\n";
            fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        }
        // Only our folder: the machine's own xdg-open stays out of it.
        platform::host::SetEnv("PATH", bin + ":/nonexistent");
        for (void (*command)() : {OpenTrash, ShowTrashProps}) {
            // A go file left from the previous command would let the waiting opener end at once.
            fs::remove(bin + "/xdg-open.go");
            // The message box keeps its calls across all cases, so each check is made against the
            // count before the command.
            const size_t before = box_.Calls().size();
            command();
            // For the silent cases this shows that no box appears while the opener may still be
            // running; the go file is written only afterwards.
            RunEvents(200, [&] { return box_.Calls().size() > before; });
            if (!c.said) {
                EXPECT_EQ(box_.Calls().size(), before);
            }
            std::ofstream(bin + "/xdg-open.go") << "";
            // A case that expects a box gets a long limit, which ends early once the box arrives.
            // A silent case has nothing to wait for and spends its short limit in full.
            RunEvents(c.said ? 20000 : 100, [&] { return box_.Calls().size() > before; });
            ASSERT_EQ(box_.Calls().size(), before + (c.said ? 1 : 0));
            if (c.said) {
                EXPECT_EQ(box_.Calls().back().text, "\"ごみ箱\" の処理に失敗しました。");
                EXPECT_EQ(box_.Calls().back().style, platform::vbCritical);
                EXPECT_EQ(box_.Calls().back().title, "プログラム起動のエラー");
            }
        }
    }
    platform::host::SetEnv("PATH", oldPath);
    if (bus) platform::host::SetEnv("DBUS_SESSION_BUS_ADDRESS", *bus);
    else platform::host::UnsetEnv("DBUS_SESSION_BUS_ADDRESS");
    fs::remove_all(bin);
}
