/*
 * Exercises the folder listings, the file stat, the OLE date conversion and the byte search on
 * real files in a TestDrive folder. Entries are made through the drive or by POSIX calls on its
 * host paths, and the functions under test are then given the Windows form of those paths. The
 * list functions return a count and fill an array longer than that count, so comparisons first cut
 * it down. The stat tests share a fixture that fixes the time zone, because the dates they expect
 * are local times.
 */
#include "HostFile.h"
#include "TestDrive.h"
#include "modDirList.h"
#include "modStdLib.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The arrays carry empty elements past the count, so only the first n are compared. n must lie
// between 0 and names.size().
std::vector<std::string> Head(const std::vector<std::string>& names, int32_t n)
{
    return std::vector<std::string>(names.begin(), names.begin() + n);
}

// A folder with every kind of entry the walks meet.
void FillMixedFolder(const TestDrive& t)
{
    t.Dir("dir");
    t.Dir(".hd");
    t.Put("b.jpg", "b");
    t.Put("A.jpg", "a");
    t.Put(".hidden", "h");
    ASSERT_EQ(::symlink(t.Host("A.jpg").c_str(), t.Host("link.jpg").c_str()), 0);
    ASSERT_EQ(::symlink(t.Host("dir").c_str(), t.Host("dirlink").c_str()), 0);
    // The target is never created, so following this link finds neither a file nor a folder.
    ASSERT_EQ(::symlink(t.Host("gone").c_str(), t.Host("dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo(t.Host("pipe").c_str(), 0644), 0);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // A socket's path has room for about 100 bytes: under a long TMPDIR it is bound by its name
    // from inside its folder.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(t.Host());
    const std::string sock = "sock";
    // addr was zeroed above, so the four copied bytes are already followed by a terminator.
    std::copy(sock.begin(), sock.end(), addr.sun_path);
    const int bound = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // The working directory belongs to the whole process, so it is put back before the assertion,
    // which would leave the function on failure.
    std::filesystem::current_path(here);
    ASSERT_EQ(bound, 0);
    ::close(s);
    ASSERT_TRUE(std::filesystem::is_socket(t.Host("sock")));
}

} // namespace

TEST(Listings, RegularFilesAndRealFoldersInNameOrder)
{
    TestDrive t;
    FillMixedFolder(t);
    std::vector<std::string> names{"stale"};
    // The second round passes only the first two characters, the drive letter and colon, and
    // expects the same contents.
    for (const std::string& folder : {t.Win(), t.Win().substr(0, 2)}) {
        SCOPED_TRACE(folder);
        int32_t n = ListDirFiles(folder, names);
        // A link to a file counts as a file, while dirlink is missing from the folders below. The
        // dangling link, the pipe and the socket turn up in none of the lists.
        EXPECT_EQ(Head(names, n), (std::vector<std::string>{".hidden", "A.jpg", "b.jpg", "link.jpg"}));
        // Four names still give indexes 0 to 100, and the unused ones are empty.
        EXPECT_EQ(names.size(), 101u);
        EXPECT_EQ(names[n], "");
        n = ListSubDirs(folder, names);
        EXPECT_EQ(Head(names, n), (std::vector<std::string>{".hd", "dir"}));
        n = ListDirEntries(folder, names);
        // Files and folders share one name order here; folders are not put first.
        EXPECT_EQ(Head(names, n), (std::vector<std::string>{".hd", ".hidden", "A.jpg", "b.jpg", "dir", "link.jpg"}));
        EXPECT_TRUE(HasSubDirs(folder));
    }
}

TEST(Listings, EmptyFilesOnlyAndHiddenSubFolder)
{
    TestDrive t;
    t.Dir("empty");
    t.Dir("files");
    t.Put("files\\a.jpg", "");
    t.Dir("hidden\\.sub");
    std::vector<std::string> names;
    // The trailing backslash on the second path must make no difference.
    for (const char* f : {"empty", "files\\"}) {
        EXPECT_EQ(ListSubDirs(t.Win(f), names), 0) << f;
        EXPECT_EQ(ListDirEntries(t.Win(f), names), std::string(f) == "empty" ? 0 : 1) << f;
        EXPECT_FALSE(HasSubDirs(t.Win(f))) << f;
    }
    EXPECT_EQ(ListDirFiles(t.Win("empty"), names), 0);
    // The only child has a dot name, so this fails if hidden folders are skipped.
    EXPECT_TRUE(HasSubDirs(t.Win("hidden")));
    EXPECT_EQ(ListSubDirs(t.Win("hidden"), names), 1);
    EXPECT_EQ(names[0], ".sub");
    // A folder that cannot be read gives an emptied array.
    names.assign(3, "stale");
    EXPECT_EQ(ListDirFiles(t.Win("missing"), names), 0);
    // The three stale elements are gone and the usual 101 empty ones stand in their place,
    // although nothing was listed.
    EXPECT_EQ(names, std::vector<std::string>(101));
    EXPECT_EQ(ListDirFiles(t.Win("files\\a.jpg"), names), 0);
    EXPECT_FALSE(HasSubDirs("Q:\\"));
}

TEST(Listings, GrowInStepsOfOneHundred)
{
    TestDrive t;
    // Starting at 1000 gives each number four digits, so name order equals creation order.
    for (int i = 0; i < 150; ++i) t.Put("f" + std::to_string(1000 + i) + ".jpg", "");
    std::vector<std::string> names;
    EXPECT_EQ(ListDirFiles(t.Win(), names), 150);
    EXPECT_EQ(names.size(), 201u); // upper bound 200
    EXPECT_EQ(names[0], "f1000.jpg");
    EXPECT_EQ(names[149], "f1149.jpg");
    EXPECT_EQ(names[150], "");
    for (int i = 150; i < 200; ++i) t.Put("f" + std::to_string(1000 + i) + ".jpg", "");
    EXPECT_EQ(ListDirFiles(t.Win(), names), 200);
    // Exactly 200 names fit without another step: they fill indexes 0 to 199 and leave index 200
    // spare.
    EXPECT_EQ(names.size(), 201u);
}

// Sets the zone to JST-9, which in POSIX notation means nine hours ahead of UTC, so that local
// dates come out alike on any machine. The earlier TZ is kept together with a flag, because an
// unset variable and an empty one have to be restored differently. tzset follows each change so
// that the C library takes it up.
class GetFileStatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto tz = platform::host::GetEnv("TZ");
        savedTz_ = tz.value_or("");
        hadTz_ = tz.has_value();
        platform::host::SetEnv("TZ", "JST-9");
        ::tzset();
    }
    void TearDown() override
    {
        if (hadTz_) platform::host::SetEnv("TZ", savedTz_); else platform::host::UnsetEnv("TZ");
        ::tzset();
    }
    std::string savedTz_;
    bool hadTz_ = false;
};

TEST_F(GetFileStatTest, LocalOleDatesSizeAndFlags)
{
    TestDrive t;
    t.Put(".memo.txt", std::string(1234, 'x'));
    struct tm tm {};
    // tm counts years from 1900 and months from 0, so this is 4 March 2002, 15:06:07. The -1
    // leaves it to mktime to work out daylight saving.
    tm.tm_year = 102, tm.tm_mon = 2, tm.tm_mday = 4, tm.tm_hour = 15, tm.tm_min = 6, tm.tm_sec = 7, tm.tm_isdst = -1;
    const time_t when = ::mktime(&tm);
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, t.Host(".memo.txt").c_str(), times, 0), 0);
    ::chmod(t.Host(".memo.txt").c_str(), 0444);

    FileStatRec r;
    ASSERT_EQ(GetFileStat(t.Win(".memo.txt"), r), 0);
    // Day 37319 counts from 30 December 1899, and 15:06:07 is 54367 seconds, so the fraction is
    // 54367 / 86400 = 0.629247685.
    EXPECT_NEAR(r.Written, 37319.629247685, 1e-9);
    EXPECT_NEAR(r.Accessed, 37319.629247685, 1e-9);
    EXPECT_GT(r.Created, 0.0);
    EXPECT_EQ(r.Size, 1234);
    EXPECT_FALSE(r.IsFolder);
    EXPECT_TRUE(r.ReadOnly);
    EXPECT_TRUE(r.Hidden);
    EXPECT_FALSE(r.Archive);
    EXPECT_FALSE(r.System);

    t.Dir("dir");
    // The record is reused on purpose: ReadOnly and Hidden are still true from the file and must
    // be overwritten to read false.
    ASSERT_EQ(GetFileStat(t.Win("dir"), r), 0);
    EXPECT_TRUE(r.IsFolder);
    EXPECT_FALSE(r.ReadOnly);
    EXPECT_FALSE(r.Hidden);
}

TEST_F(GetFileStatTest, MissingPathLeavesTheRecordUntouched)
{
    TestDrive t;
    FileStatRec r;
    // Non-default values, so that a failing call that cleared the record would show.
    r.Written = 12.5;
    r.Size = 77;
    r.Hidden = true;
    EXPECT_EQ(GetFileStat(t.Win("missing.jpg"), r), -1);
    EXPECT_EQ(GetFileStat("Q:\\x.jpg", r), -1);
    EXPECT_EQ(r.Written, 12.5);
    EXPECT_EQ(r.Size, 77);
    EXPECT_TRUE(r.Hidden);
}

TEST(OleDate, FromHostTime)
{
    platform::host::SetEnv("TZ", "UTC0");
    ::tzset();
    // 25569 is the OLE day number of 1 January 1970. Under UTC the local offset is zero, so no
    // shift is added.
    EXPECT_DOUBLE_EQ(OleDateFromUnix(0, 0), 25569.0);
    EXPECT_DOUBLE_EQ(OleDateFromUnix(43200, 0), 25569.5);
    // One millisecond is about 1.2e-8 of a day, so a tolerance of 1e-10 tells 999 ms from a
    // round-up to 1000 ms.
    EXPECT_NEAR(OleDateFromUnix(0, 999999999), 25569.0 + 999.0 / 86400000.0, 1e-10); // whole milliseconds kept
    EXPECT_LT(OleDateFromUnix(0, 999999999), 25569.0 + 1.0 / 86400.0);
    platform::host::UnsetEnv("TZ");
    ::tzset();
}

TEST(IsTextInFile, FindsBytesAcrossWindows)
{
    TestDrive t;
    std::string straddle(3000, '.');
    // The digits take offsets 1020 to 1029 and so lie across the 1024-byte mark, where a search in
    // separate 1024-byte blocks would miss them.
    straddle.replace(1020, 10, "0123456789");
    t.Put("straddle.txt", straddle);
    std::string tail(5000, '.');
    std::string big;
    for (int i = 0; i < 1024; ++i) big += static_cast<char>('a' + i % 26);
    // The 1024-byte text starts at offset 5000 and ends with the file at 6024, so it crosses the
    // multiple of 1024 at 5120 and its last byte is the file's last.
    tail += big;
    t.Put("tail.txt", tail);
    // The second byte, 0x5C, is also the ASCII backslash, which is why the search for a lone
    // backslash succeeds in this file.
    t.Put("sjis.txt", "\x95\x5C"); // 表 in CP932
    t.Put("short.txt", "abc");
    struct Case { const char* file; std::string text; bool found; };
    const Case cases[] = {
        {"straddle.txt", "0123456789", true},
        {"straddle.txt", "9876", false},
        {"tail.txt", big, true},
        {"sjis.txt", "表", true},
        {"sjis.txt", "\\", true}, // the search compares bytes, not characters
        {"short.txt", "abcd", false},
        {"short.txt", "", false},
        {"short.txt", "ABC", false},
        {"missing.txt", "a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsTextInFile(t.Win(c.file), c.text), c.found) << c.file << " " << c.text.size();
    t.Dir("dir");
    EXPECT_FALSE(IsTextInFile(t.Win("dir"), "a"));
    // A text without a CP932 form is looked for as its UTF-8 bytes, never as "?" stand-ins.
    t.Put("question.txt", "a?b");
    // The literal is split because a hex escape swallows all hex digits after it, and "b" is one.
    t.Put("emoji.txt", "xx a\xF0\x9F\x98\x80" "b yy");
    EXPECT_FALSE(IsTextInFile(t.Win("question.txt"), "a\xF0\x9F\x98\x80" "b"));
    EXPECT_TRUE(IsTextInFile(t.Win("emoji.txt"), "a\xF0\x9F\x98\x80" "b"));
}

TEST(IsTextInFile, UnreadableFileIsFalse)
{
    TestDrive t('P', false, true);
    t.Put("secret.txt", "needle");
    ::chmod(t.Host("secret.txt").c_str(), 0);
    // Starts true, so that the false expected below can only come from the call.
    bool found = true;
    AsUnprivileged([&] { found = IsTextInFile(t.Win("secret.txt"), "needle"); });
    EXPECT_FALSE(found);
    // Root reads a file of mode 0 all the same, so the direct call finds the text exactly when the
    // test runs as root.
    EXPECT_EQ(::geteuid() == 0, IsTextInFile(t.Win("secret.txt"), "needle"));
}

TEST(Listings, HostNamesComeBackAsWindowsNamesThatReachTheSameFile)
{
    TestDrive t;
    // Besides plain names, this has characters Windows forbids (":" and "?"), a byte that is not
    // valid UTF-8, and two names that already hold private codes, U+F03A and U+F7FF. Those last
    // two must not be mixed up with the escapes made for the others.
    const std::string hostNames[] = {
        "plain.jpg", "写真.jpg", "ＡＢＣ.jpg", "ｶﾒﾗ.jpg", "a:b.jpg", "what?.jpg",
        "bad\xFF.jpg", "\xEF\x80\xBA" "escape-like.jpg", "\xEF\x9F\xBF" "too.jpg",
    };
    for (const std::string& h : hostNames) t.Put(h, h);
    std::vector<std::string> names;
    const int32_t n = ListDirFiles(t.Win(), names);
    ASSERT_EQ(n, static_cast<int32_t>(std::size(hostNames)));
    std::vector<std::string> want;
    for (const std::string& h : hostNames) want.push_back(platform::HostNameToWin(h));
    std::vector<std::string> got(names.begin(), names.begin() + n);
    // Both sides are sorted because this test is about which names come back, not their order.
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_TRUE(IsFileExist(t.Win(names[i]))) << names[i];
        // Each file was written with its own name as content, so an empty read means the Windows
        // name did not lead back to it.
        EXPECT_EQ(ReadTextFile(t.Win(names[i]), "?").empty(), false) << names[i];
    }
}

// A caller that drops what a folder no longer holds must tell a folder it cannot read from an
// empty one.
TEST(Listings, CheckedListsTellAFailedListingFromAnEmptyFolder)
{
    TestDrive t('T', false, true);
    t.Dir("empty");
    t.Dir("closed\\sub");
    t.Put("closed\\a.jpg", "a");
    ::chmod(t.Host("closed").c_str(), 0);
    std::vector<std::string> names;
    EXPECT_EQ(ListDirFilesChecked(t.Win("empty"), names), 0);
    EXPECT_EQ(ListSubDirsChecked(t.Win("empty\\"), names), 0);
    EXPECT_EQ(ListDirEntriesChecked(t.Win("missing"), names), -1);
    int32_t files = 0, dirs = 0, entries = 0, plain = 0;
    // Root could list the folder despite its mode 0, so the failure only appears with those rights
    // dropped.
    AsUnprivileged([&] {
        files = ListDirFilesChecked(t.Win("closed"), names);
        dirs = ListSubDirsChecked(t.Win("closed"), names);
        entries = ListDirEntriesChecked(t.Win("closed"), names);
        plain = ListDirFiles(t.Win("closed"), names);
    });
    EXPECT_EQ(files, -1);
    EXPECT_EQ(dirs, -1);
    EXPECT_EQ(entries, -1);
    // The unchecked form gives 0 for the same folder, which a caller cannot tell from an empty
    // one.
    EXPECT_EQ(plain, 0);
    ::chmod(t.Host("closed").c_str(), 0755);
    // With the mode restored, the file and the subfolder are counted, so the -1 came from the
    // permissions.
    EXPECT_EQ(ListDirEntriesChecked(t.Win("closed"), names), 2);
}

// The listing with facts names what ListDirFilesChecked names, in its order, and each file's
// facts are what a stat of its own path gives (a link: its target's), sizes past 4 GB whole.
TEST_F(GetFileStatTest, ListingWithFactsAgreesWithTheListAndEachFilesStat)
{
    TestDrive t;
    FillMixedFolder(t);
    t.Put("big.jpg", "");
    // Extends the empty file to 4 GB plus 5 bytes without writing any data.
    ASSERT_EQ(::truncate(t.Host("big.jpg").c_str(), 0x100000005LL), 0);
    t.Put("\xE5\x86\x99\xE7\x9C\x9F.jpg", std::string(300, 'p'));
    std::vector<std::string> plain, names{"stale"};
    std::vector<ListedFileFacts> facts;
    const int32_t want = ListDirFilesChecked(t.Win(), plain);
    const int32_t n = ListDirFilesWithFacts(t.Win(), names, facts);
    ASSERT_EQ(n, want);
    EXPECT_EQ(names, plain);
    ASSERT_EQ(facts.size(), names.size());
    for (int32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(names[i]);
        FileStatRec st;
        ASSERT_EQ(GetFileStat(t.Win(names[i]), st), 0);
        EXPECT_TRUE(facts[i].Known);
        EXPECT_EQ(facts[i].Written, st.Written);
        // The stat record holds only 32 bits of the size, so the low half is compared: 0x100000005
        // becomes 5.
        EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(facts[i].Size & 0xFFFFFFFFu)), st.Size);
    }
    const auto at = std::find(names.begin(), names.begin() + n, "big.jpg") - names.begin();
    EXPECT_EQ(facts[static_cast<size_t>(at)].Size, 0x100000005ULL);
    // The element just past the count is padding, and its facts must not claim to be known.
    EXPECT_FALSE(facts[static_cast<size_t>(n)].Known);
}

TEST(Listings, ListingWithFactsTellsAFailedListing)
{
    TestDrive t('T', false, true);
    t.Dir("empty");
    t.Dir("closed");
    t.Put("closed\\a.jpg", "a");
    ::chmod(t.Host("closed").c_str(), 0);
    std::vector<std::string> names{"stale"};
    // Three elements to begin with, so the size checks show that facts is resized along with
    // names, on failure too.
    std::vector<ListedFileFacts> facts(3);
    EXPECT_EQ(ListDirFilesWithFacts(t.Win("empty"), names, facts), 0);
    EXPECT_EQ(names, std::vector<std::string>(101));
    EXPECT_EQ(facts.size(), 101u);
    EXPECT_EQ(ListDirFilesWithFacts(t.Win("missing"), names, facts), -1);
    EXPECT_EQ(facts.size(), names.size());
    int32_t closed = 0;
    AsUnprivileged([&] { closed = ListDirFilesWithFacts(t.Win("closed"), names, facts); });
    EXPECT_EQ(closed, -1);
    ::chmod(t.Host("closed").c_str(), 0755);
}
