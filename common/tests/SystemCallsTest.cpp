/*
 * Checks the calls that reach outside the program: send-to entries, the wallpaper setter, help,
 * disk space, the screen and keyboard, the folder picker, and text boxes and windows. Programs
 * that would be started are shell scripts that write their arguments to a file, each ended by a
 * NUL, and Slurp and Words turn that file back into a list. Services are replaced through a Set
 * call that returns the previous one, and each test puts that back before its fake goes out of
 * scope. Environment variables are changed too, mostly by small classes that restore them in their
 * destructors.
 */
#include "FormShots.h"
#include "HostFile.h"
#include "HostServices.h"
#include "SystemServices.h"
#include "TestDrive.h"
#include "modDiskFree.h"
#include "modDisplayInfo.h"
#include "modFolderDlg3.h"
#include "modForeWindow.h"
#include "modHelpCtrl.h"
#include "modSendToCtrl.h"
#include "modShiftCtrl.h"
#include "modTextBoxCtrl.h"
#include "modWallPaper.h"
#include "modWinVer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QUrl>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QThread>
#include <QWidget>

#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a program that never ran gives no
// words rather than an error.
std::string Slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteExecutable(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the script is complete on
    // disk before anyone can run it.
    std::ofstream(path, std::ios::binary) << text;
    // Replaces the permissions rather than adding to them: the owner may read, write and run the
    // script, and others get nothing.
    fs::permissions(path, fs::perms::owner_all);
}

// The NUL-separated words of a record file.
std::vector<std::string> Words(const std::string& bytes)
{
    // A word counts only once its NUL has been seen. "/w\0-v\0" gives "/w" and "-v", an empty
    // argument stays as an empty word, and bytes after the last NUL are dropped.
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') {
            out.push_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// Waits for a started program to leave its records (finished records are renamed into place).
std::vector<std::string> WaitForRecords(const std::string& folder, size_t count)
{
    std::vector<std::string> records;
    // Looks up to 1500 times with 10 ms between, so it gives up after about 15 seconds and returns
    // what is there. A count of 0 returns after the first look.
    for (int i = 0; i < 1500; ++i) {
        records.clear();
        // With an error code a missing folder gives an empty listing instead of an exception.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().extension() == ".rec") records.push_back(Slurp(e.path()));
        if (records.size() >= count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Programs finish in no fixed order and a directory is listed in none, so the records are
    // sorted by content to make the result repeatable.
    std::sort(records.begin(), records.end());
    return records;
}

// The send-to folder under the program folder, emptied for each test, and a recording program.
class SendTo : public ::testing::Test {
protected:
    // Needs KAVREL_HOME and KAVREL_TEST_ROOT in the environment, as the folders built from them
    // are deleted with their contents and made anew.
    void SetUp() override
    {
        folder_ = platform::host::GetEnv("KAVREL_HOME").value_or("") + "/SendTo";
        recs_ = platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("") + "/records";
        fs::remove_all(folder_);
        fs::remove_all(recs_);
        fs::create_directories(folder_);
        fs::create_directories(recs_);
        // The script names its record after its own process id, so two runs at once do not write
        // to the same one. Word 0 is the working folder and the arguments start at word 1.
        script_ = platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("") + "/record.sh";
        // Each run writes its working folder and its arguments, NUL-separated, into a record of its own.
        WriteExecutable(script_, "#!/bin/sh\nout=\"" + recs_ + "/$$\"\npwd | tr -d '\\n' > \"$out\"\nprintf '\\0' >> \"$out\"\n"
                                 "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out\"; done\nmv \"$out\" \"$out.rec\"\n");
    }
    void TearDown() override
    {
        fs::remove_all(folder_);
        fs::remove_all(recs_);
        fs::remove(script_);
    }
    // The body has to bring its own line ends. Name= is set to the whole file name, such as
    // "A.desktop", so a list that shows "A" does not repeat that value as it stands.
    void Entry(const std::string& name, const std::string& body) const
    {
        std::ofstream(folder_ + "/" + name, std::ios::binary) << "[Desktop Entry]\nType=Application\nName=" << name << "\n" << body;
    }

    std::string folder_;
    std::string recs_;
    std::string script_;
};

} // namespace

TEST_F(SendTo, ListsTheVisibleEntriesAndOneEmptyElement)
{
    Entry("B.desktop", "Exec=b\n");
    Entry("A.desktop", "Exec=a\n");
    Entry(".C.desktop", "Exec=c\n");
    Entry("notes.txt", "");
    std::vector<std::string> names;
    // The result counts the entries and leaves out the empty element that closes the list. The
    // hidden .C.desktop and the file without the .desktop extension are passed over.
    EXPECT_EQ(ListSendTo(names), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", ""}));

    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // An empty folder and a missing one both return 0. They differ in the list: an empty folder
    // reduces it to the one empty element, a missing folder leaves it alone.
    EXPECT_EQ(ListSendTo(names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{""}));

    // Without a send-to folder nothing changes.
    fs::remove_all(folder_);
    names = {"x", "y"};
    EXPECT_EQ(ListSendTo(names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
}

TEST_F(SendTo, NamesReachTheProgramIntactAsSeparateArguments)
{
    TestDrive t;
    t.Dir("work dir");
    // The arguments are told apart by double quotes, so a quote inside a name would end its
    // argument early. HostNameToWin gives a drive-side spelling, and the program must still get
    // the host's real name.
    const std::string quoteName = platform::HostNameToWin("say \"hi\".jpg");
    // A name that is not UTF-8, as an old camera card leaves it, goes on as its own bytes.
    const std::string cameraName = "x\x93\xFA.jpg";
    t.Put(cameraName, "x");
    const std::vector<std::string> names = {"a b.jpg", quoteName, "$(x).jpg", "semi;colon.jpg", platform::HostNameToWin(cameraName)};
    std::string arguments;
    for (const auto& n : names) {
        // The last name is skipped because the camera file was already put on the drive above,
        // under its own bytes.
        if (n != names.back()) t.Put(n, "x");
        // Builds one string of quoted paths with a single space between them, the form in which
        // SendToFile takes its files.
        arguments += (arguments.empty() ? "\"" : " \"") + t.Win(n) + "\"";
    }
    const std::string hostWork = t.Host("work dir");
    // The script's path is quoted in Exec, and %F stands for the whole list, so a single run gets
    // each file as an argument of its own. Path becomes the working folder, the first word of the
    // record.
    Entry("Record.desktop", "Exec=\"" + script_ + "\" --first %F\nPath=" + hostWork + "\n");

    EXPECT_EQ(SendToFile("Record", arguments), 0);

    const auto records = WaitForRecords(recs_, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Words(records[0]), (std::vector<std::string>{hostWork, "--first", t.Host("a b.jpg"), t.Host("say \"hi\".jpg"),
                                                           t.Host("$(x).jpg"), t.Host("semi;colon.jpg"),
                                                           t.Host(cameraName)}));
}

TEST_F(SendTo, SingleFileCodesRunOncePerFileAndNoCodeAppends)
{
    TestDrive t;
    t.Put("1.jpg", "x");
    t.Put("2.jpg", "x");
    const std::string arguments = "\"" + t.Win("1.jpg") + "\" \"" + t.Win("2.jpg") + "\"";
    t.Dir("w d");
    // %u takes one address, so two files mean two runs, each leaving its own record.
    Entry("Each.desktop", "Exec=" + script_ + " %u\nPath=\"" + t.Host("w d") + "\"\n");
    EXPECT_EQ(SendToFile("Each", arguments), 0);
    auto records = WaitForRecords(recs_, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Words(records.at(0)).at(0), t.Host("w d")); // the quotes around the folder are no part of it
    std::vector<std::string> seen = {Words(records[0]).at(1), Words(records[1]).at(1)};
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"file://" + t.Host("1.jpg"), "file://" + t.Host("2.jpg")}));

    // Without a file code the files are appended.
    fs::remove_all(recs_);
    // The two earlier records would already satisfy a wait for one, so the folder is emptied
    // before the next run.
    fs::create_directories(recs_);
    Entry("Append.desktop", "Exec=" + script_ + " -v\n");
    EXPECT_EQ(SendToFile("Append", arguments), 0);
    records = WaitForRecords(recs_, 1);
    ASSERT_EQ(records.size(), 1u);
    const auto words = Words(records[0]);
    // Skips word 0, the working folder, because this entry sets no Path and the test does not say
    // where it runs.
    EXPECT_EQ(std::vector<std::string>(words.begin() + 1, words.end()),
              (std::vector<std::string>{"-v", t.Host("1.jpg"), t.Host("2.jpg")}));
}

TEST_F(SendTo, MissingEntriesProgramsAndFoldersFail)
{
    TestDrive t;
    t.Put("a.jpg", "x");
    const std::string arg = "\"" + t.Win("a.jpg") + "\"";
    Entry("NoProgram.desktop", "Exec=/nonexistent/kavrel-no-such-program %F\n");
    Entry("NoFolder.desktop", "Exec=" + script_ + " %F\nPath=" + t.Host("missing") + "\n");
    // A complete application entry that would start, so its two failures below come from the
    // argument or from the name it is asked for. The entry of Type=Link is Url.desktop.
    Entry("Link.desktop", "Exec=" + script_ + "\n");
    // A second group at the end of the entry, with no keys of its own.
    std::ofstream(folder_ + "/Link.desktop", std::ios::app) << "[Desktop Action x]\n";
    std::ofstream(folder_ + "/Url.desktop") << "[Desktop Entry]\nType=Link\nURL=http://example.com\n";
    struct Case {
        std::string name;
        std::string arguments;
    };
    const Case cases[] = {
        {"Missing", arg},
        {"NoProgram", arg},
        {"NoFolder", arg},
        {"Url", arg},
        {"Link", "\"relative\\a.jpg\""},     // a path on no drive is never passed on
        {"..\\SendTo\\Link", arg},          // an entry name is one name
        {"", arg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SendToFile(c.name, c.arguments), -1);
    }
    // No send-to folder at all.
    fs::remove_all(folder_);
    // The same name and argument as before, but the entry went with the folder.
    EXPECT_EQ(SendToFile("Link", arg), -1);
    EXPECT_TRUE(WaitForRecords(recs_, 0).empty());
}

// ---------------------------------------------------------------- wallpaper

namespace {

// Puts a fake gsettings in front of the real one for as long as the object lives. The objects
// share one folder, which the destructor deletes, so two must not be alive at once; the tests keep
// each in a block of its own.
class FakeSetter {
public:
    // A "gsettings" in a folder put first on PATH that records its arguments and exits with rc.
    // It keeps the picture it is set to and prints it back as gsettings does, in single quotes;
    // one that does not keep it says what gsettings says without a session bus, exiting as told.
    explicit FakeSetter(int rc, bool keeps = true)
    {
        bin_ = platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("") + "/fakebin";
        fs::create_directories(bin_);
        record_ = bin_ + "/gsettings.rec";
        const std::string store = bin_ + "/picture-uri";
        fs::remove(record_);
        // The picture is stored only for the key picture-uri, so setting another key cannot
        // overwrite what a later get prints.
        const std::string set = keeps ? "[ \"$3\" = picture-uri ] && printf '%s' \"$4\" > \"" + store + "\""
                                      : std::string("echo 'failed to commit changes to dconf' >&2");
        WriteExecutable(bin_ + "/gsettings",
                        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> \"" + record_ + "\"; done\n"
                        "case \"$1\" in\n"
                        "set) " + set + " ;;\n"
                        "get) if [ -e \"" + store + "\" ]; then printf \"'%s'\\n\" \"$(cat \"" + store +
                            "\")\"; else echo \"'file:///usr/share/backgrounds/old.jpg'\"; fi ;;\n"
                        "esac\nexit " + std::to_string(rc) + "\n");
        oldPath_ = platform::host::GetEnv("PATH").value_or("");
        // The old PATH stays behind the new folder because the script itself needs cat.
        platform::host::SetEnv("PATH", bin_ + ":" + oldPath_);
    }
    ~FakeSetter()
    {
        platform::host::SetEnv("PATH", oldPath_);
        fs::remove_all(bin_);
    }
    // The calls run together in one list, in the order they were made: four words for setting a
    // key, then three for reading one.
    std::vector<std::string> Recorded() const { return Words(Slurp(record_)); }

private:
    std::string bin_;
    std::string record_;
    std::string oldPath_;
};

// Sets the desktop's name for the length of a block; a null name removes the variable altogether.
class Desktop {
public:
    explicit Desktop(const char* name)
    {
        // Kept as an optional because a variable that was not set must be removed again
        // afterwards, not set to an empty string.
        old_ = platform::host::GetEnv("XDG_CURRENT_DESKTOP");
        if (name) platform::host::SetEnv("XDG_CURRENT_DESKTOP", name);
        else platform::host::UnsetEnv("XDG_CURRENT_DESKTOP");
    }
    ~Desktop()
    {
        if (old_) platform::host::SetEnv("XDG_CURRENT_DESKTOP", *old_);
        else platform::host::UnsetEnv("XDG_CURRENT_DESKTOP");
    }

private:
    std::optional<std::string> old_;
};

} // namespace

TEST(WallPaper, GnomeGetsTheFileUriThroughGsettings)
{
    TestDrive t;
    t.Put("壁紙 1.bmp", "BM");
    // The expected address is percent-encoded, which covers the Japanese characters and the space
    // in the name.
    const std::string uri = QUrl::fromLocalFile(QString::fromStdString(t.Host("壁紙 1.bmp"))).toEncoded().toStdString();
    {
        // The variable is a list separated by colons, and GNOME counts even when it is not the
        // first name in it.
        Desktop d("ubuntu:GNOME");
        FakeSetter ok(0);
        EXPECT_EQ(SetWallPaper(t.Win("壁紙 1.bmp")), 0);
        const auto rec = ok.Recorded();
        // Only the first four words and the last three are checked, so further calls between the
        // first set and the final read do not matter.
        ASSERT_GE(rec.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(rec.begin(), rec.begin() + 4),
                  (std::vector<std::string>{"set", "org.gnome.desktop.background", "picture-uri", uri}));
        // What the desktop kept is read back.
        ASSERT_GE(rec.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(rec.end() - 3, rec.end()),
                  (std::vector<std::string>{"get", "org.gnome.desktop.background", "picture-uri"}));
        // The setter works here, so -1 comes from the path: first a file that is not there, then a
        // drive that is not there.
        EXPECT_EQ(SetWallPaper(t.Win("missing.bmp")), -1);
        EXPECT_EQ(SetWallPaper("Q:\\nowhere.bmp"), -1);
    }
    {
        // A quote in the name, which gsettings would print otherwise, goes as %27.
        Desktop d("GNOME");
        FakeSetter ok(0);
        t.Put("it's.bmp", "BM");
        EXPECT_EQ(SetWallPaper(t.Win("it's.bmp")), 0);
        const auto rec = ok.Recorded();
        ASSERT_GE(rec.size(), 4u);
        // Word 3 of the set call is the address, after "set", the schema and the key.
        EXPECT_NE(rec[3].find("it%27s.bmp"), std::string::npos) << rec[3];
    }
    {
        Desktop d("GNOME");
        // This setter does keep the picture, so reading it back would match; the exit code of 1
        // alone has to make the call fail.
        FakeSetter failing(1);
        EXPECT_EQ(SetWallPaper(t.Win("壁紙 1.bmp")), -1);
    }
    {
        // gsettings exits with 0 where dconf cannot be reached, and the setting stays as it was.
        Desktop d("GNOME");
        FakeSetter notKept(0, false);
        EXPECT_EQ(SetWallPaper(t.Win("壁紙 1.bmp")), -1);
        const auto rec = notKept.Recorded();
        ASSERT_GE(rec.size(), 3u);
        // A read takes three words, so "get" third from the end shows that the value was asked
        // for. The fake then prints its old picture, which differs from the one set and gives -1.
        EXPECT_EQ(rec[rec.size() - 3], "get");
    }
    // A desktop with no setter is told apart from a file the setter refused.
    {
        Desktop none(nullptr);
        FakeSetter ok(0);
        // The results are 0 for a picture that was set, -1 for a file or setter that failed and -2
        // where there is no setter to use.
        EXPECT_EQ(SetWallPaper(t.Win("壁紙 1.bmp")), -2);
        EXPECT_TRUE(ok.Recorded().empty());
        // With both the file and the setter missing, the file decides the answer.
        EXPECT_EQ(SetWallPaper(t.Win("missing.bmp")), -1);
    }
    {
        Desktop other("Sway");
        EXPECT_EQ(SetWallPaper(t.Win("壁紙 1.bmp")), -2);
    }
    {
        // GNOME without its setter installed.
        Desktop d("GNOME");
        const std::string oldPath = platform::host::GetEnv("PATH").value_or("");
        // A folder that does not exist as the whole PATH means that no gsettings can be found, not
        // even one installed on the machine.
        platform::host::SetEnv("PATH", platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("") + "/no-such-bin");
        EXPECT_EQ(SetWallPaper(t.Win("壁紙 1.bmp")), -2);
        platform::host::SetEnv("PATH", oldPath);
    }
}

// ---------------------------------------------------------------- help

TEST(Help, WithoutAHelpFileItSaysSo)
{
    platform::ScriptedMessageBox box;
    auto* old = platform::SetMessageBoxService(&box);
    TestDrive t;
    // The three calls cover no help file at all, a bare name without a drive, and a full path to a
    // file that is not there. Each must show the box once.
    AppHelpFile.clear();
    ShowHelp(nullptr, "");
    AppHelpFile = "Kavrel.HLP"; // the bare name start-up leaves when the file is missing
    ShowHelp(nullptr, "");
    ShowHelp(nullptr, t.Win("missing.HLP"));
    // Put back before the first ASSERT, because a failing ASSERT leaves the function at once and
    // would leave the service pointing at a dead box.
    platform::SetMessageBoxService(old);
    ASSERT_EQ(box.Calls().size(), 3u);
    for (const auto& c : box.Calls()) {
        EXPECT_EQ(c.text, "ﾍﾙﾌﾟを表示できません。 このﾌﾟﾛｸﾞﾗﾑに関連付けられたﾍﾙﾌﾟが存在しません。");
        EXPECT_EQ(c.style, platform::vbInformation);
    }
    AppHelpFile.clear();
}

TEST(Help, TheHelpFileOpensInAHelpWindow)
{
    platform::ScriptedMessageBox box;
    auto* old = platform::SetMessageBoxService(&box);
    TestDrive t;
    t.Put("Kavrel.HLP", "<html><head><title>Kavrel ヘルプ</title></head><body><h1>Kavrel ヘルプ</h1>"
                        "<p>フォルダを選んで、画像を一覧します。</p><ul><li>目次</li><li>検索</li></ul></body></html>");
    AppHelpFile = t.Win("Kavrel.HLP");
    // An empty name means the file in AppHelpFile; the second call below names the same file
    // directly and must reach the same window.
    ShowHelp(nullptr, "");
    platform::SetMessageBoxService(old);
    EXPECT_TRUE(box.Calls().empty());
    QWidget* w = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == QStringLiteral("Kavrel ヘルプ")) w = top;
    // The window is recognised by its title, which is the title element of the page.
    ASSERT_NE(w, nullptr);
    const QImage shot = w->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    SaveFormShot(shot, "help-window");
    // Asking again raises the same window.
    ShowHelp(nullptr, t.Win("Kavrel.HLP"));
    int windows = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == QStringLiteral("Kavrel ヘルプ")) ++windows;
    EXPECT_EQ(windows, 1);
    w->close();
    AppHelpFile.clear();
}

// ---------------------------------------------------------------- disk space

TEST(DiskFree, TheRootDriveReportsEveryFreeByte)
{
    // statvfs counts its blocks in units of f_frsize, so that is the factor for free and total
    // figures alike.
    const auto bytes = [](uint64_t blocks, const struct statvfs& s) { return static_cast<int64_t>(blocks * s.f_frsize); };
    // Other programs write meanwhile: the answer must lie between two readings taken around it,
    // give or take; a busy disk gets a few tries.
    constexpr int64_t slack = 256 << 20;
    bool between = false;
    struct statvfs before {};
    int64_t free = -1;
    for (int attempt = 0; attempt < 20 && !between; ++attempt) {
        ASSERT_EQ(::statvfs("/", &before), 0);
        free = DiskFreeBytes("C:\\");
        struct statvfs after {};
        ASSERT_EQ(::statvfs("/", &after), 0);
        // Space may shrink or grow between the two readings, so either one can be the lower bound.
        const int64_t lo = std::min(bytes(before.f_bfree, before), bytes(after.f_bfree, after));
        const int64_t hi = std::max(bytes(before.f_bfree, before), bytes(after.f_bfree, after));
        between = free >= lo - slack && free <= hi + slack;
    }
    EXPECT_TRUE(between) << free;
    // The size of the file system does not move with other programs' writes, so it is compared
    // exactly.
    EXPECT_EQ(DiskTotalBytes("C:\\"), bytes(before.f_blocks, before));
    const int64_t reserved = bytes(before.f_bfree - before.f_bavail, before);
    // f_bfree includes the blocks kept for the system, f_bavail does not. The two can be told
    // apart only if the gap is wider than the tolerance: above 4 * 256 MiB, or 1 GiB, f_bfree less
    // the slack is still higher than f_bavail plus the slack.
    if (reserved > 4 * slack) {
        EXPECT_GT(free, bytes(before.f_bavail, before) + slack); // not the user's share only
    }
    EXPECT_GT(DiskFreeBytes("C:"), 0);
}

TEST(DiskFree, PathsOnNoDriveFail)
{
    char unused = 0;
    // Searches downwards from Z for a letter without a volume, and stops at the first. The test
    // needs one, hence the ASSERT after the loop.
    for (char l = 'Z'; l >= 'D' && !unused; --l)
        if (!platform::DriveTable::Instance().Volume(l)) unused = l;
    ASSERT_NE(unused, 0);
    const std::string root = std::string(1, unused) + ":\\";
    EXPECT_EQ(DiskFreeBytes(root), -1);
    EXPECT_EQ(DiskTotalBytes(root), -1);
    EXPECT_EQ(DiskFreeBytes(""), -1);
    EXPECT_EQ(DiskFreeBytes("\\\\srv\\share\\"), -1);
    TestDrive t;
    EXPECT_GT(DiskTotalBytes(t.Win()), 0);
    // The drive is mapped, yet the missing folder still fails: the call does not fall back to the
    // drive's root.
    EXPECT_EQ(DiskFreeBytes(t.Win("missing\\")), -1);
}

// ---------------------------------------------------------------- screen, keys, platform

TEST(DisplayInfo, FromTheScreenService)
{
    platform::FakeScreen screen({16, 1280, 1024});
    auto* old = platform::SetScreen(&screen);
    DisplayInfoRec info;
    EXPECT_EQ(GetDisplayInfo(info), 0);
    EXPECT_EQ(info.ColorBits, 16);
    EXPECT_EQ(info.Width, 1280);
    EXPECT_EQ(info.Height, 1024);
    screen.Set({24, 0, 0}); // no screen to ask
    // Filled with values no screen gave, to show that a failed call leaves the caller's record as
    // it was.
    info = DisplayInfoRec{7, 8, 9};
    EXPECT_EQ(GetDisplayInfo(info), -1);
    EXPECT_EQ(info.ColorBits, 7);
    platform::SetScreen(old);
}

TEST(Keys, ShiftAndCtrlFromTheKeyboardService)
{
    platform::FakeKeyboard keys;
    auto* old = platform::SetKeyboard(&keys);
    struct Case { uint32_t held; bool shift, ctrl; };
    // Alt is held in two of the rows, once with the others and once alone, to show that its bit
    // neither hides nor imitates Shift or Ctrl.
    const Case cases[] = {
        {0, false, false},
        {platform::vbShiftMask, true, false},
        {platform::vbCtrlMask, false, true},
        {platform::vbShiftMask | platform::vbCtrlMask | platform::vbAltMask, true, true},
        {platform::vbAltMask, false, false},
    };
    for (const Case& c : cases) {
        keys.Hold(c.held);
        EXPECT_EQ(IsShiftDown(), c.shift) << c.held;
        EXPECT_EQ(IsCtrlDown(), c.ctrl) << c.held;
    }
    platform::SetKeyboard(old);
    EXPECT_TRUE(IsWinNT());
}

// ---------------------------------------------------------------- folder picker

TEST(FolderPicker, StartsAtTheGivenOrCurrentFolderAndAnswersDrivePaths)
{
    TestDrive t;
    t.Dir("d\\sub");
    platform::ScriptedFolderPicker picker;
    auto* old = platform::SetFolderPicker(&picker);
    // The answer is set before each call, as a host path. BrowseFolder turns it into a drive path,
    // and into an empty string when no drive covers it.
    picker.Answer(t.Host("d/sub"));
    EXPECT_EQ(BrowseFolder(nullptr, "フォルダの選択", t.Win("d"), 13), t.Win("d\\sub"));
    // No value stands for a user who cancels. The empty start folder of this call is what
    // Calls()[1] is checked for below.
    picker.Answer(std::nullopt);
    EXPECT_EQ(BrowseFolder(nullptr, "フォルダの選択", "", 13), "");
    picker.Answer(std::string("/proc/self")); // a folder on no drive
    EXPECT_EQ(BrowseFolder(nullptr, "", t.Win("d"), 13), "");
    platform::SetFolderPicker(old);
    ASSERT_EQ(picker.Calls().size(), 3u);
    EXPECT_EQ(picker.Calls()[0].title, "フォルダの選択");
    EXPECT_EQ(picker.Calls()[0].startHost, t.Host("d"));
    EXPECT_EQ(picker.Calls()[1].startHost, QDir::currentPath().toStdString());
}

// ---------------------------------------------------------------- text boxes and windows

TEST(TextBox, LineCountsAndLimits)
{
    QLineEdit line;
    EXPECT_EQ(GetTextLineCount(&line), 1);
    SetTextLimit(&line, 5);
    line.setText("abcdefgh");
    EXPECT_EQ(line.text(), "abcde");

    QPlainTextEdit box;
    box.setPlainText("a\nb\nc");
    EXPECT_EQ(GetTextLineCount(&box), 3);
    box.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box.resize(120, 200);
    // One paragraph of 200 characters with spaces at 10, 50 and 120, leaving words of 10, 39, 69
    // and 79 characters. It has no line break, so a count above 1 can only come from wrapping.
    box.setPlainText(QString(200, u'x').replace(10, 1, u' ').replace(50, 1, u' ').replace(120, 1, u' '));
    box.show();
    // Lets the box be shown and laid out at its width first, since wrapped lines exist only after
    // that.
    QApplication::processEvents();
    EXPECT_GT(GetTextLineCount(&box), 1); // wrapped lines count
    box.hide();

    SetTextLimit(&box, 4);
    box.clear();
    QTextCursor c(box.document());
    // The text goes in through a cursor on the document, not through typing, and is still cut.
    // Four of the five characters stay, so the limit counts characters and not their bytes in
    // UTF-8.
    c.insertText("写真データ");
    EXPECT_EQ(box.toPlainText(), "写真デー");
    // A limit of 0 means no limit, so the character cut off before now fits.
    SetTextLimit(&box, 0);
    c.movePosition(QTextCursor::End);
    c.insertText("タ");
    EXPECT_EQ(box.toPlainText(), "写真データ");
    EXPECT_EQ(GetTextLineCount(nullptr), 0);
}

TEST(ForeWindow, TopMostComesAndGoes)
{
    QWidget w;
    w.show();
    SetTopMost(&w);
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a window when its flags change, so the call has to show it again; the visibility
    // checks after each change guard that step.
    EXPECT_TRUE(w.isVisible());
    ResetTopMost(&w);
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w.isVisible());
    SetTopMost(&w);
    // Bringing the window to the front also ends its top-most state, as the next check shows.
    WindowToFront(&w);
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w.isVisible());
    QWidget hidden;
    SetTopMost(&hidden);
    EXPECT_FALSE(hidden.isVisible()); // a hidden window is not shown by it
    // Has no result to check: the call only has to return when given no window.
    SetTopMost(nullptr);
}
