/*
 * Puts a settings store kept in INI files to the test, mostly by asking QSettings to read the same
 * file and comparing the answers. The fixture points XDG_CONFIG_HOME at a fresh folder before a
 * test, and SettingsFilePath, SaveSetting, GetSetting and SettingsSave then work below it. Files
 * come from the store, from QSettings, from text written by hand or from a helper process that
 * inherits the variable. Counters of syncs and of file parses show how much work the store did,
 * and they run on through the process, so the tests compare differences. Faults are armed just
 * before the save they are to hit.
 */
#include "SettingsStore.h"

#include "HostFaults.h"
#include "HostFile.h"
#include "TestTime.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSize>
#include <QStringList>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;

namespace {

// The folder is joined to the name as adjacent string literals, so the build must define
// KAVREL_BIN_DIR as a quoted string.
const QString kHelper = QStringLiteral(KAVREL_BIN_DIR "/kavrel_settings_helper");

// Returns without waiting, so that several helpers can run at once beside the test's own writes.
// The caller owns the process and must wait for it and delete it.
QProcess* StartHelper(const QStringList& args)
{
    auto* p = new QProcess;
    p->start(kHelper, args);
    return p;
}

// Waits for the end before it reads, so the output is complete and a helper's write is on file
// when this returns. The checks are EXPECT and not ASSERT, because ASSERT cannot be used in a
// function that returns a value.
std::string RunHelper(const QStringList& args)
{
    QProcess p;
    p.start(kHelper, args);
    EXPECT_TRUE(p.waitForFinished(testtime::EventMs())) << args.join(' ').toStdString() << " did not end";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString();
    return p.readAllStandardOutput().toStdString();
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A file that cannot be opened gives the same empty string as an empty file, so a comparison with
// a text known not to be empty also shows that the file is there.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A quoted value that runs over two lines gives two entries here, and a carriage return stays at
// the end of its line.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// stat follows links, so a link gives the mode of its target. The value for a failed stat has bits
// outside 07777 and can equal no real mode.
uint32_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFFFFF;
}

// The names in the store's folder that begin with an application's name.
std::vector<std::string> FilesOf(const std::string& app)
{
    std::vector<std::string> names;
    const std::filesystem::path folder = std::filesystem::path(SettingsFilePath(app)).parent_path();
    // The iterator throws when the folder does not exist, so a save must have made it before this
    // is called.
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        // rfind from position 0 is a test for a prefix: with "Failing", both "Failing.ini" and a
        // leftover such as "Failing.ini.tmp" are listed.
        if (name.rfind(app, 0) == 0) names.push_back(name);
    }
    return names;
}

// Each test keeps its settings in a configuration folder of its own (XDG_CONFIG_HOME, which the
// helper process inherits), so that no test finds the stores another test, or an earlier run of
// itself, left behind.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* root = std::getenv("KAVREL_TEST_ROOT");
        // A fatal failure here skips the test's body, but TearDown still runs and must cope with a
        // half-made fixture.
        ASSERT_TRUE(root);
        std::string folder = std::string(root) + "/settings-XXXXXX";
        // mkdtemp writes the unique letters over the six X's in place, so the string must be one
        // that can be changed.
        ASSERT_TRUE(::mkdtemp(folder.data()));
        const char* old = std::getenv("XDG_CONFIG_HOME");
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        // Set only once the folder exists: TearDown takes an empty folder_ to mean that the
        // environment was not touched.
        folder_ = folder;
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override
    {
        if (folder_.empty()) return;
        if (saved_) ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        // With an error code the removal does not throw for a file system error, so a folder that
        // will not go does not fail a test that passed.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

private:
    std::string folder_;
    // Holds nothing when the variable was unset, which is not the same as set to an empty string:
    // the first is undone with unsetenv, the second with setenv.
    std::optional<std::string> saved_;
};

} // namespace

// All cases go into one save and so into one file. That way names that differ little, such as
// General and general, must also stay apart from each other.
TEST_F(SettingsStore, WhatASaveWritesQSettingsReadsBackAsTheSameText)
{
    const std::string app = "RoundTrip";
    struct Case {
        const char* section;
        std::string key;
        std::string value;
    };
    // The split literals in "Controls" keep a hex escape from swallowing the next letter: "\x01b"
    // would be one character, 0x1b. That value and "Nul" give their lengths, 8 and 3, because a
    // plain C string would end at the zero byte in the second.
    const Case cases[] = {
        {"Settings", "Plain", "640"},
        {"Settings", "Empty", ""},
        {"Settings", "Blanks", "  lead and trail\t"},
        {"Settings", "Marks", "a,b;c=d\"e\"\\f#g[h]%i"},
        {"Settings", "Breaks", "one\ntwo\r\n\tthree"},
        {"Settings", "Controls", std::string("a\x01" "b\x1f" "F\x7f" "9\x02", 8)},
        {"Settings", "Nul", std::string("a\0b", 3)},
        {"Settings", "At", "@x"},
        {"Settings", "Typed", "@Variant(\\0\\0\\0\\x7f)"},
        {"Settings", "AtAt", "@@"},
        {"Settings", "List", "a, b, c"},
        {"Settings\\写真", "Japanese", "写真, カメラ; 旅行"},
        {"Settings", "Private", "\uF03A\uF7C3"},
        {"General", "Key", "a section named General"},
        {"general", "Key", "and one named general"},
        {"", "TopLevel", "top"},
        {"Odd Section\\Sub Part", "we ird%key=1; @", "v"},
        {"Settings", "日本語キー", "k"},
        {"Settings", "é", "latin"},
    };
    SettingsSave save(app);
    for (const Case& c : cases) save.Set(c.section, c.key, c.value);
    ASSERT_TRUE(save.Commit());

    QSettings judge(Q(SettingsFilePath(app)), QSettings::IniFormat);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QString group = Q(c.section);
        // The store parts sections with a backslash and QSettings with a slash: "Settings\\写真"
        // with the key "Japanese" is asked for as "Settings/写真/Japanese". A case with no section
        // is asked for by its key alone.
        group.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QVariant v = judge.value(group.isEmpty() ? Q(c.key) : group + QLatin1Char('/') + Q(c.key));
        // The type matters as much as the text: "a, b, c" written without quotes would come back
        // as a string list, and a leading "@" left as it is could be taken for a typed value.
        EXPECT_EQ(v.userType(), QMetaType::QString);
        EXPECT_EQ(v.toString().toStdString(), c.value);
        // The default is a text that no case stores, so a missing key cannot pass for the case
        // whose value is empty.
        EXPECT_EQ(GetSetting(app, c.section, c.key, "<none>"), c.value);
    }
    // The 19 cases must give 19 keys. Fewer would mean that two names fell together, more that the
    // save wrote something nobody asked for.
    EXPECT_EQ(judge.allKeys().size(), qsizetype(std::size(cases))) << judge.allKeys().join(' ').toStdString();
}

TEST_F(SettingsStore, ASaveChangesItsOwnLinesAndLeavesEveryOtherOne)
{
    const std::string app = "Foreign";
    const std::string path = SettingsFilePath(app);
    {
        // QSettings lives only in this block, so it has written and let go of the file before the
        // hand-made lines are appended. Left alive, it could write its own view of the file again
        // later.
        QSettings other(Q(path), QSettings::IniFormat);
        other.setValue("Top", 7);
        other.setValue("Settings/List", QStringList{"a", "b"});
        other.setValue("Settings/Bytes", QByteArray("\0\xff", 2));
        other.setValue("Settings/Size", QSize(3, 4));
        other.setValue("Settings/Mine", "old");
        other.setValue("Settings/Twice", "old");
        other.setValue("Settings/Gone/A", "1");
        other.setValue("Settings/Gone/B", "2");
        other.setValue("Other/Text", QString::fromUtf8("日本, 語"));
        other.sync();
        ASSERT_EQ(other.status(), QSettings::NoError);
    }
    // What a person may write by hand: a comment, a value carried over two lines, a key
    // repeated under another spelling of its section.
    std::ofstream(path, std::ios::app) << "; a comment\n[Hand]\nquoted=\"two\nlines\"\n[Settings%2FSub]\nx=1\n"
                                          "[Settings]\nTwice=again\n";
    // Taken after the hand edit, so the comments, odd spellings and doubled keys are among the
    // lines that must survive.
    const std::string before = FileText(path);

    SettingsSave save(app);
    save.Set("Settings", "Mine", "new");
    save.Set("Settings", "Twice", "once");
    save.Set("Settings", "Added", "x");
    save.Set("Hand", "added", "y");
    save.Set("Fresh\\Sub", "k", "z");
    // No key is given, so the whole section goes: both Gone/A and Gone/B, which QSettings wrote as
    // "Gone\\A=" and "Gone\\B=" lines under [Settings].
    save.Delete("Settings\\Gone");
    ASSERT_TRUE(save.Commit());

    const std::string after = FileText(path);
    const std::vector<std::string> lines = LinesOf(after);
    for (const std::string& line : LinesOf(before)) {
        // These are the lines the save was told to change or drop. The rest must be found again
        // byte for byte, though this loop does not look at their order.
        if (line.rfind("Mine=", 0) == 0 || line.rfind("Twice=", 0) == 0 || line.rfind("Gone\\", 0) == 0) continue;
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "lost: " << line << "\n" << after;
    }
    QSettings judge(Q(path), QSettings::IniFormat);
    EXPECT_EQ(judge.value("Top").toInt(), 7);
    EXPECT_EQ(judge.value("Settings/List").toStringList(), (QStringList{"a", "b"}));
    EXPECT_EQ(judge.value("Settings/Bytes").toByteArray(), QByteArray("\0\xff", 2));
    EXPECT_EQ(judge.value("Settings/Size").toSize(), QSize(3, 4));
    EXPECT_EQ(judge.value("Other/Text").toString(), QString::fromUtf8("日本, 語"));
    EXPECT_EQ(judge.value("Hand/quoted").toString(), QStringLiteral("two\nlines"));
    // "%2F" in a section name is an escaped slash, so what the hand wrote as [Settings%2FSub] is
    // read as the section Sub within Settings.
    EXPECT_EQ(judge.value("Settings/Sub/x").toString(), QStringLiteral("1"));
    EXPECT_EQ(judge.value("Settings/Mine").toString(), QStringLiteral("new"));
    EXPECT_EQ(judge.value("Settings/Twice").toString(), QStringLiteral("once"));
    EXPECT_EQ(judge.value("Settings/Added").toString(), QStringLiteral("x"));
    EXPECT_EQ(judge.value("Hand/added").toString(), QStringLiteral("y"));
    EXPECT_EQ(judge.value("Fresh/Sub/k").toString(), QStringLiteral("z"));
    EXPECT_FALSE(judge.contains("Settings/Gone/A"));
    EXPECT_FALSE(judge.contains("Settings/Gone/B"));
    // The key stood in two lines, "Twice=old" and "Twice=again". The new value must be written in
    // one place, not once for each old line.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Twice=once"), 1) << after;
}

TEST_F(SettingsStore, ASaveOfManyKeysIsOneWriteWithAtMostTwoSyncs)
{
    const std::string app = "ManyKeys";
    SettingsSave save(app);
    // The remainder spreads the keys over the sections Part0 to Part6. Key199 lands in Part3,
    // since 199 = 28 * 7 + 3, and that is where it is looked up below.
    for (int i = 0; i < 200; ++i) save.Set("Settings\\Part" + std::to_string(i % 7), "Key" + std::to_string(i), std::to_string(i));
    const uint64_t before = platform::host::SyncCount();
    ASSERT_TRUE(save.Commit());
    // At least one sync shows that the save was brought to the disk, and the upper bound shows
    // that the cost does not grow with the 200 keys.
    EXPECT_GE(platform::host::SyncCount() - before, 1u);
    EXPECT_LE(platform::host::SyncCount() - before, 2u);
    EXPECT_EQ(GetSetting(app, "Settings\\Part3", "Key199"), "199");
    // The same values again change nothing: the file is not written at all.
    const uint64_t again = platform::host::SyncCount();
    // Commit is called a second time on the same object and must still report success, though
    // there is nothing to write.
    ASSERT_TRUE(save.Commit());
    EXPECT_EQ(platform::host::SyncCount(), again);
}

TEST_F(SettingsStore, ASaveKeepsTheModeSavesThroughALinkAndRefusesAReadOnlyFile)
{
    const std::string app = "Modes";
    const std::string path = SettingsFilePath(app);
    ASSERT_TRUE(SaveSetting(app, "S", "k", "1"));
    // A mode unlike the usual one for new files: a save that put a fresh file in place without
    // copying the mode would be likely to show here.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(SaveSetting(app, "S", "k", "2"));
    EXPECT_EQ(ModeOf(path), 0600u);

    // The file may be a link into a folder of the user's dotfiles: the link stays.
    const std::string real = path + ".real";
    // The stored file moves aside and a link takes its name, so the next save meets a link where
    // it had a plain file before.
    ASSERT_EQ(platform::host::Rename(path, real), 0);
    std::filesystem::create_symlink(real, path);
    ASSERT_TRUE(SaveSetting(app, "S", "k", "3"));
    // A save that renamed its new file onto the link's own name would leave a plain file here and
    // the old text behind in the target.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(GetSetting(app, "S", "k"), "3");
    EXPECT_EQ(ModeOf(real), 0600u);

    // A file without its owner's write bit is the user's way to keep it as it is.
    ASSERT_EQ(::chmod(real.c_str(), 0444), 0);
    const std::string kept = FileText(real);
    // Replacing a file by a rename needs write access to its folder and not to the file, so the
    // refusal has to come from a look at the file's mode.
    EXPECT_FALSE(SaveSetting(app, "S", "k", "4"));
    EXPECT_EQ(FileText(real), kept);
    EXPECT_EQ(GetSetting(app, "S", "k"), "3");
    ::chmod(real.c_str(), 0644);
}

TEST_F(SettingsStore, AFailedSaveLeavesTheOldFileWholeAndNothingBehind)
{
    const std::string app = "Failing";
    ASSERT_TRUE(SaveSetting(app, "S", "k", "old"));
    // Read once before the loop, so damage done by one failed save would still show in the turns
    // after it.
    const std::string kept = FileText(SettingsFilePath(app));
    for (const auto step : {platform::host::SaveStep::Write, platform::host::SaveStep::Sync,
                            platform::host::SaveStep::Rename}) {
        // Armed afresh in each turn and before the commit, so that one save fails at one known
        // step: while writing, while syncing or while renaming.
        platform::host::FailNextSave(step, EIO);
        SettingsSave save(app);
        save.Set("S", "k", "new");
        save.Set("S", "other", "new");
        EXPECT_FALSE(save.Commit());
        EXPECT_EQ(FileText(SettingsFilePath(app)), kept);
        // The list must hold the INI file alone. A temporary file whose name starts with the
        // application's name would make it longer.
        EXPECT_EQ(FilesOf(app), std::vector<std::string>{app + ".ini"});
    }
}

TEST_F(SettingsStore, EveryValueSavedIsReadBackAtOnce)
{
    // Values of one length saved in quick turns: each read sees the last save.
    for (int i = 0; i < 100; ++i) {
        // Even turns save "2" and odd turns "1", so the file changes in each turn but keeps its
        // size. A store that judged by size, or by a coarse time, would hand out the value before.
        const std::string v = i % 2 ? "1" : "2";
        ASSERT_TRUE(SaveSetting("Quick", "S", "k", v));
        ASSERT_EQ(GetSetting("Quick", "S", "k"), v) << i;
    }
}

TEST_F(SettingsStore, GetSetDeleteAndEnumerate)
{
    const std::string app = "StoreBasics";
    // Nothing has been saved yet, so this read meets a store without a file and must give the
    // default.
    EXPECT_EQ(GetSetting(app, "Settings\\MainWin", "Width", "-1"), "-1");
    EXPECT_TRUE(SaveSetting(app, "Settings\\MainWin", "Width", "640"));
    EXPECT_TRUE(SaveSetting(app, "Settings\\MainWin", "Height", "480"));
    EXPECT_TRUE(SaveSetting(app, "Settings", "Title", "写真, カメラ; =\"x\" @y"));
    EXPECT_TRUE(SaveSetting(app, "Settings", "Empty", ""));
    EXPECT_EQ(GetSetting(app, "Settings\\MainWin", "Width", "-1"), "640");
    EXPECT_EQ(GetSetting(app, "Settings", "Title"), "写真, カメラ; =\"x\" @y");
    // A stored empty value counts as found: the default is for missing keys only.
    EXPECT_EQ(GetSetting(app, "Settings", "Empty", "default"), "");
    EXPECT_EQ(GetSetting("OtherApp", "Settings\\MainWin", "Width", "-1"), "-1");

    // The section's own keys in key order; the sub-section's keys are not among them.
    const auto all = GetAllSettings(app, "Settings");
    ASSERT_EQ(all.size(), 2u);
    // Title was saved before Empty, so the order here comes from sorting and not from the order of
    // the saves.
    EXPECT_EQ(all[0].first, "Empty");
    EXPECT_EQ(all[1], std::make_pair(std::string("Title"), std::string("写真, カメラ; =\"x\" @y")));

    EXPECT_TRUE(DeleteSetting(app, "Settings\\MainWin", "Width"));
    EXPECT_EQ(GetSetting(app, "Settings\\MainWin", "Width", "-1"), "-1");
    EXPECT_EQ(GetSetting(app, "Settings\\MainWin", "Height"), "480");
    // Without a key the delete takes the section and what lies below it, so Height in
    // Settings\\MainWin is gone as well.
    EXPECT_TRUE(DeleteSetting(app, "Settings"));
    EXPECT_EQ(GetSetting(app, "Settings\\MainWin", "Height", "none"), "none");
    EXPECT_TRUE(GetAllSettings(app, "Settings").empty());
}

TEST_F(SettingsStore, FileIsUtf8IniUnderConfigHome)
{
    ASSERT_TRUE(SaveSetting("Kavrel", "Settings\\MainWin", "Caption", "写真"));
    const std::string path = SettingsFilePath("Kavrel");
    EXPECT_EQ(path, std::string(getenv("XDG_CONFIG_HOME")) + "/kavrel/Kavrel.ini");
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("[Settings]")) << text.toStdString();
    // Either layout of a sub-section will do: its name in front of the key under [Settings], or a
    // section header of its own. In the first form the caption must stand as plain UTF-8 and not
    // as escapes.
    EXPECT_TRUE(text.contains("MainWin\\Caption=写真") || text.contains("[Settings/MainWin]")) << text.toStdString();
}

TEST_F(SettingsStore, UnwritableStoreReportsFailure)
{
    // A folder where the file should be makes every write fail, whoever runs the test.
    const std::string path = SettingsFilePath("Blocked");
    // mkpath makes the last part of the path a folder too, so "Blocked.ini" is itself a directory.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));
    EXPECT_FALSE(SaveSetting("Blocked", "Settings", "Width", "1"));
}

TEST_F(SettingsStore, ValueWrittenByOneProcessIsReadByAnother)
{
    EXPECT_TRUE(SaveSetting("Kavrel", "Settings", "FromParent", "親"));
    EXPECT_EQ(RunHelper({"get", "Kavrel", "Settings", "FromParent", "none"}), "親");
    // The parent has already used this file, so the read after it shows that the store notices a
    // change made by another process.
    RunHelper({"set", "Kavrel", "Settings\\MainWin", "Left", "120"});
    EXPECT_EQ(GetSetting("Kavrel", "Settings\\MainWin", "Left", "-1"), "120");
}

TEST_F(SettingsStore, TwoProcessesWritingDifferentKeysKeepBoth)
{
    const int n = 40;
    // The two helpers and the loop below write to one section at the same time, with the letters
    // A, B and C keeping their keys apart. A writer that put back an old copy of the file would
    // lose keys of the others.
    QProcess* a = StartHelper({"setmany", "Kavrel", "Settings\\Both", "A", QString::number(n)});
    QProcess* b = StartHelper({"setmany", "Kavrel", "Settings\\Both", "B", QString::number(n)});
    for (int i = 0; i < n; ++i) EXPECT_TRUE(SaveSetting("Kavrel", "Settings\\Both", "C" + std::to_string(i), "x"));
    for (QProcess* p : {a, b}) {
        EXPECT_TRUE(p->waitForFinished(testtime::EventMs()));
        EXPECT_EQ(p->exitCode(), 0);
        delete p;
    }
    const auto all = GetAllSettings("Kavrel", "Settings\\Both");
    // Three writers with 40 keys each must leave 120. The loop after this checks the values as
    // well: the helpers store the number itself, so A7 holds "7".
    EXPECT_EQ(all.size(), 3u * n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(GetSetting("Kavrel", "Settings\\Both", "A" + std::to_string(i)), std::to_string(i));
        EXPECT_EQ(GetSetting("Kavrel", "Settings\\Both", "B" + std::to_string(i)), std::to_string(i));
        EXPECT_EQ(GetSetting("Kavrel", "Settings\\Both", "C" + std::to_string(i)), "x");
    }
}

namespace {

// What the store hands its callers for a value QSettings reads.
std::string JudgeText(const QVariant& v)
{
    // The store gives a list as one string with bare commas: "a, b ,c" in the file becomes
    // "a,b,c". An invalid value would give an empty text here, so callers check for that case
    // themselves.
    if (v.userType() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(',')).toStdString();
    return v.toString().toStdString();
}

// Makes the folder first, since no save may have done so yet. The stream is a temporary and closes
// at the end of its statement, so the text is in the file before the store reads it.
void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

TEST_F(SettingsStore, HandEditedFilesReadAsQSettingsReadsThem)
{
    const std::string texts[] = {
        // Blanks, comments, quotes and lists as people write them.
        "[Settings]\n  SpritLeft = 240  \nFileViewFlg=False ; why\n; a whole line\nTitle=\"a, b\" \nList=a, b ,c\n"
        "Quoted=\"  kept  \"\nEmpty=\n",
        // A key twice in a section, a section twice: the last line counts.
        "[Settings]\nk=1\nk=2\n[Other]\nx=1\n[Settings]\nk=3\nonly=here\n",
        // One key in two spellings of its section: the longer section name counts.
        "[Settings]\nMainWin\\Width=1\nMainWin\\Left=5\n[Settings\\MainWin]\nWidth=2\nHeight=3\n",
        // The top level, [General] and a section really called General.
        "top=1\n[General]\ng=2\n[%General]\nreal=3\n[general]\nlow=4\n",
        // Escapes, lines carried on, escaped names, typed values.
        "[S]\na=\"x\\ty\\x41\\101\"\nb=one\\\ntwo\nc=\"multi\nline\"\n%U5199%U771F=photo\nsp%20ace=1\nd=@Invalid()\n"
        "e=@ByteArray(abc)\nf=@@at\ng=@String(s)\nh=@Rect(1 2 3 4)\ni=@Size(1 2 3)\nj=a,@@b\nl=a,@Invalid()\n",
        // A byte-order mark and CRLF line ends.
        "\xEF\xBB\xBF[Settings]\r\nA=1\r\nB = two words \r\n[Settings\\Sub]\r\nC=3\r\n",
        // What a broken hand edit leaves.
        "[Unclosed\nk=1\nnoequals\n=empty\n[S]\nq=\"open\nnext=1\n[T] trailing\nt=1\n",
        // Bytes that are no UTF-8.
        "[S]\nx=\xE5\\x41\xA4\nk\xFF=1\nv=caf\xE9\n",
    };
    // Numbers the applications Hand0 to Hand7 in the order of the texts. The checks by name at the
    // end rely on these numbers, so a new text belongs at the end of the table.
    int n = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::string app = "Hand" + std::to_string(n++);
        const std::string path = SettingsFilePath(app);
        WriteText(path, text);
        QSettings judge(Q(path), QSettings::IniFormat);
        const QStringList keys = judge.allKeys();
        // With no keys the loops below would compare next to nothing and still pass.
        ASSERT_FALSE(keys.isEmpty());
        // Starts with the empty name, which stands for the top level, so that is compared too.
        QStringList groups{QString()};
        for (const QString& k : keys) {
            SCOPED_TRACE(k.toStdString());
            const QVariant want = judge.value(k);
            // The section is empty and the key holds the full path with slashes, such as
            // "Settings/MainWin/Width". An optional is asked for because a key may be listed and
            // yet have no value, as with "@Invalid()".
            const std::optional<std::string> got = FindSetting(app, "", k.toStdString());
            ASSERT_EQ(got.has_value(), want.isValid());
            if (got) {
                EXPECT_EQ(*got, JudgeText(want));
            }
            // Collects the groups above a key: "Settings/MainWin/Width" adds "Settings" and then
            // "Settings/MainWin". The loop ends when indexOf finds no further slash and gives -1.
            for (qsizetype slash = k.indexOf('/'); slash > 0; slash = k.indexOf('/', slash + 1)) groups.append(k.left(slash));
        }
        groups.removeDuplicates();
        for (const QString& g : groups) {
            SCOPED_TRACE("group " + g.toStdString());
            // Between beginGroup and endGroup the judge's names are relative to the group, as the
            // store's are. Leaving out endGroup would nest the next group inside this one.
            judge.beginGroup(g);
            std::vector<std::pair<std::string, std::string>> want;
            for (const QString& k : judge.childKeys()) want.emplace_back(k.toStdString(), JudgeText(judge.value(k)));
            std::vector<std::string> wantGroups;
            for (const QString& sub : judge.childGroups()) wantGroups.push_back(sub.toStdString());
            judge.endGroup();
            // Whole vectors are compared, so the order of keys and sub-sections must agree with
            // QSettings and not only the contents.
            EXPECT_EQ(GetAllSettings(app, g.toStdString()), want);
            EXPECT_EQ(GetSubSections(app, g.toStdString()), wantGroups);
        }
    }
    // A few by name, so that the table shows what a person meant.
    EXPECT_EQ(GetSetting("Hand0", "Settings", "SpritLeft"), "240");
    EXPECT_EQ(GetSetting("Hand0", "Settings", "FileViewFlg"), "False");
    EXPECT_EQ(GetSetting("Hand0", "Settings", "Title"), "a, b");
    EXPECT_EQ(GetSetting("Hand0", "Settings", "List"), "a,b,c");
    EXPECT_EQ(GetSetting("Hand1", "Settings", "k"), "3");
    EXPECT_EQ(GetSetting("Hand2", "Settings\\MainWin", "Width"), "2");
    // Left stands only under the other spelling of the section, so the two spellings must be
    // merged and not one chosen over the other.
    EXPECT_EQ(GetSetting("Hand2", "Settings\\MainWin", "Left"), "5");
    // "%U5199%U771F" in the file spells these two characters by their code points, and the key is
    // found by its plain name.
    EXPECT_EQ(GetSetting("Hand4", "S", "写真"), "photo");
    EXPECT_EQ(GetSetting("Hand4", "S", "d", "default"), "default");
    EXPECT_EQ(GetSetting("Hand5", "Settings", "B"), "two words");
}

TEST_F(SettingsStore, AFileIsReadOnceHoweverManyKeysAreReadUntilItChanges)
{
    const std::string app = "ManyRead";
    const std::string path = SettingsFilePath(app);
    std::string text = "[Settings]\n";
    // The value is seven times the number, so a lookup that hit a neighbouring key would show:
    // Key1 holds "7" and Key2 "14".
    for (int i = 0; i < 5000; ++i) text += "Key" + std::to_string(i) + "=" + std::to_string(i * 7) + "\n";
    text += "[Settings\\MainWin]\nWidth=640\n";
    WriteText(path, text);

    const uint64_t before = SettingsFileParses();
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(GetSetting(app, "Settings", "Key" + std::to_string(i)), std::to_string(i * 7));
    EXPECT_EQ(GetSetting(app, "Settings\\MainWin", "Width"), "640");
    EXPECT_EQ(GetSetting(app, "Settings", "Missing", "d"), "d");
    EXPECT_EQ(GetAllSettings(app, "Settings\\MainWin").size(), 1u);
    EXPECT_EQ(GetSubSections(app, "Settings"), std::vector<std::string>{"MainWin"});
    // The 5000 lookups, the missing key and both listings share one parse. A lookup that finds
    // nothing must not cause another.
    EXPECT_EQ(SettingsFileParses() - before, 1u);

    // Another process writes: the next read sees it, from one more read of the file.
    RunHelper({"set", Q(app), "Settings\\MainWin", "Width", "800"});
    EXPECT_EQ(GetSetting(app, "Settings\\MainWin", "Width"), "800");
    EXPECT_EQ(GetSetting(app, "Settings", "Key4999"), std::to_string(4999 * 7));
    // The helper counts its parses in its own process, so the second one here is the parent's,
    // made once for both reads.
    EXPECT_EQ(SettingsFileParses() - before, 2u);

    // A save of ours: the same.
    ASSERT_TRUE(SaveSetting(app, "Settings", "Key0", "zero"));
    EXPECT_EQ(GetSetting(app, "Settings", "Key0"), "zero");
    EXPECT_EQ(GetSetting(app, "Settings", "Key1"), "7");
    // One parse covers the save and the two reads after it.
    EXPECT_EQ(SettingsFileParses() - before, 3u);

    // The file gone: nothing stored, and nothing more to read while it stays gone.
    std::filesystem::remove(path);
    EXPECT_EQ(GetSetting(app, "Settings", "Key1", "gone"), "gone");
    EXPECT_EQ(GetSetting(app, "Settings", "Key2", "gone"), "gone");
    // Finding the file gone counts once. The second read must remember that and add nothing.
    EXPECT_EQ(SettingsFileParses() - before, 4u);
}

TEST_F(SettingsStore, ARewriteOfTheSameSizeAndTimeIsSeen)
{
    // An editor that writes the file in place and puts its old time back (as a sync tool
    // does): size and modification time tell nothing, the change time does.
    const std::string app = "InPlace";
    const std::string path = SettingsFilePath(app);
    WriteText(path, "[S]\nk=1\n");
    // Besides checking the value, this read makes the store take in the old text, which the
    // rewrite must then displace.
    EXPECT_EQ(GetSetting(app, "S", "k"), "1");
    platform::host::EntryStat old;
    ASSERT_EQ(platform::host::StatPath(path, old), 0);
    {
        // Opened for both reading and writing, the file is not cut short, so the inode and the
        // size stay. The block closes the stream before the old time is put back, since a late
        // flush would move the time again.
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        // "[S]\\n" takes four bytes and "k=" two more, so offset 6 is the digit. One byte is
        // replaced by one.
        f.seekp(6);
        f << '2';
    }
    ASSERT_EQ(platform::host::SetWrittenTime(path, old.written), 0);
    platform::host::EntryStat now;
    ASSERT_EQ(platform::host::StatPath(path, now), 0);
    // Had the inode or the size changed, the store could notice the rewrite by that and the test
    // would prove nothing about the change time.
    ASSERT_EQ(now.inode, old.inode);
    ASSERT_EQ(now.size, old.size);
    // A file system whose change times only move with its clock tick may give both writes
    // one time; the kernels we run on make a change after a look at the time a later time.
    if (now.changed.seconds == old.changed.seconds && now.changed.nanoseconds == old.changed.nanoseconds)
        GTEST_SKIP() << "the file system gave the rewrite the old change time";
    EXPECT_EQ(GetSetting(app, "S", "k"), "2");
}
