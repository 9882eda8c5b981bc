#include "modFileSearch.h"

#include "DriveTable.h"
#include "FileSearchTestSupport.h"
#include "HostFile.h"
#include "NamePattern.h"
#include "modStrings.h"
#include "SearchCommon.h"
#include "TextCodec.h"
#include "fomCalendarSelect.h"
#include "modDirList.h"

#include <QEvent>
#include <QWidget>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

namespace {

using fstest::Sorted;

const QDateTime kStart(QDate(2001, 3, 15), QTime(10, 5));

double Ole(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return kvdate::OleDateOf(QDate(y, mo, d), h * 3600 + mi * 60 + s);
}

FileRec Named(const std::string& name)
{
    FileRec r;
    r.FID = 1;
    r.FileName = name;
    return r;
}

// ------------------------------------------------------------------ names

TEST(FileSearchName, PatternTable)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool hit;
    };
    const Case cases[] = {
        {"*.JPG", "photo.jpg", true},
        {"*.JPG", "PHOTO.JPG", true},
        {"*.JPG", "photo.jpeg", false},
        {"A?C", "abc", true},
        {"A?C", "a.c", true},
        {"A?C", "aあc", true},   // a double-byte character is one character
        {"A?C", "ac", false},
        {"#*", "1a.jpg", true},
        {"#*", "１a.jpg", false}, // a full-width digit is no digit
        {"IMG#.JPG", "img#.jpg", false},
        {"IMG[#].JPG", "img#.jpg", true},
        {"[!A-C]*", "d.jpg", true},
        {"[!A-C]*", "a.jpg", false},
        {"Ａ", "ａ", false},      // full-width letters are not folded
        {"Ａ", "Ａ", true},
        {"[A*", "[a", false},     // an unclosed list takes no name
        {"[A*", "a.jpg", false},
        // Plain names and "*" + a plain tail are decided on the bytes: the same answers.
        {"README.TXT", "readme.txt", true},
        {"README.TXT", "readme.txt2", false},
        {"*", "", true},
        {"*.TXT", ".txt", true},
        {"*.TXT", "a.tx", false},
        {"*.TXT", "\xE3.txt", true}, // a broken byte before the tail
        {"*.Txt", "a.txt", false},    // the name is upper-cased, the pattern taken as it is
        {"*あ.TXT", "aあ.txt", true},
    };
    FileSearchCond cond;
    for (const Case& c : cases) {
        cond.Name = c.pattern;
        EXPECT_EQ(FileMatches(cond, Named(c.name)), c.hit) << c.pattern << " / " << c.name;
        // The one pattern matcher of the file types says the same.
        EXPECT_EQ(LikeMatch(UCaseAscii(c.name), c.pattern), c.hit) << c.pattern << " / " << c.name;
    }
    // No pattern takes every name; a free slot never matches.
    cond.Name.clear();
    EXPECT_TRUE(FileMatches(cond, Named("anything")));
    FileRec freeSlot = Named("photo.jpg");
    freeSlot.FID = -1;
    EXPECT_FALSE(FileMatches(cond, freeSlot));
}

// A typed pattern finds the names as a person reads them: the catalogue keeps a host name that
// cannot be a Windows name in its escaped form, the pattern is mapped to it.
TEST(FileSearchName, TypedPatternsFindNamesAsPeopleReadThem)
{
    struct Case {
        const char* what;
        const char* pattern; // as the dialog hands it on: typed, ASCII upper-cased
        std::string host;    // the name on the disk
        bool hit;
    };
    const Case cases[] = {
        {"colon", "A:B*", "a:bZ.jpg", true},
        {"colon, the head alone", "A*", "a:bZ.jpg", true},
        {"colon is no other character", "A:B*", "a_bZ.jpg", false},
        {"colon in the middle", "*:*", "x:y.jpg", true},
        {"backslash", "BACK\\SLASH*", "back\\slash.jpg", true},
        {"quote, angles, bar", "\"<>|*", "\"<>|.png", true},
        {"a real U+F03A is no colon", "A:B", "a\xEF\x80\xBA" "b", false},
        {"a typed U+F03A finds itself", "A\xEF\x80\xBA" "B", "a\xEF\x80\xBA" "b", true},
        {"a typed U+F03A is no colon", "A\xEF\x80\xBA" "B", "a:b", false},
        {"U+FFFD, any byte of no character", "X\xEF\xBF\xBD.JPG", "x\xFF.jpg", true},
        {"U+FFFD, another byte", "X\xEF\xBF\xBD.JPG", "x\x93.jpg", true},
        {"U+FFFD, a real U+FFFD", "X\xEF\xBF\xBD.JPG", "x\xEF\xBF\xBD.jpg", true},
        {"U+FFFD is one byte", "X\xEF\xBF\xBD.JPG", "x\x93\xFA.jpg", false},
        {"U+FFFD twice", "X\xEF\xBF\xBD\xEF\xBF\xBD.JPG", "x\x93\xFA.jpg", true},
        {"U+FFFD is no letter", "X\xEF\xBF\xBD.JPG", "xy.jpg", false},
        {"an invalid byte under a star", "*.JPG", "x\x93\xFA.jpg", true},
        {"a control picture finds its control character", "A\xE2\x90\x89" "B", "a\tb", true},
        {"a control picture finds itself", "A\xE2\x90\x89" "B", "a\xE2\x90\x89" "b", true},
        {"plain", "PHOTO.JPG", "photo.jpg", true},
        {"plain, another name", "PHOTO.JPG", "photo2.jpg", false},
        // Wildcards stay wildcards: they take any character, escapes included.
        {"star", "A*", "abc.jpg", true},
        {"question mark", "A?B", "a:b", true},
        {"question mark, a byte", "X?.JPG", "x\xFF.jpg", true},
        {"question mark, plain", "A?B", "axb", true},
        {"digit", "IMG#.JPG", "img7.jpg", true},
        // In a list a member stands for itself: a real "*" or "?" or ":" there.
        {"list with a star", "[*]*", "*star.jpg", true},
        {"list with a star, a letter", "[*]*", "star.jpg", false},
        {"list with a question mark", "A[?]", "a?", true},
        {"list with a colon", "A[:;]B", "a:b", true},
        {"list with a colon, the other", "A[:;]B", "a;b", true},
        {"negated list", "A[!:]B", "a:b", false},
        {"negated list, another", "A[!:]B", "axb", true},
        {"list with U+FFFD", "X[\xEF\xBF\xBD" "A].JPG", "x\x80.jpg", true},
        {"range kept", "[A-C]:*", "b:1.jpg", true},
        {"unclosed list", "[A:*", "a:b", false},
    };
    FileSearchCond cond;
    for (const Case& c : cases) {
        cond.Name = c.pattern;
        EXPECT_EQ(FileMatches(cond, Named(platform::HostNameToWin(c.host))), c.hit) << c.what;
    }
    // A pattern with nothing to map is the pattern itself: the file types' matcher and the
    // file search read it alike.
    for (const char* p : {"*.JPG", "A?C", "[!A-C]*", "IMG[#].JPG", "#*", "[A*", "*あ.TXT"})
        EXPECT_EQ(NamePatternFromPeople(p), p);
    EXPECT_EQ(NamePatternFromPeople("A:B*"), "A\xEF\x80\xBA" "B*");
}

// ------------------------------------------------------------------ contents

// What a plain search of the bytes for either text answers.
bool EitherByMemmem(std::string_view hay, std::string_view a, std::string_view b)
{
    for (std::string_view n : {a, b})
        if (!n.empty() && n.size() <= hay.size() && ::memmem(hay.data(), hay.size(), n.data(), n.size()) != nullptr)
            return true;
    return false;
}

// The one walk for both forms of a text beside memmem for each: the same answer, also where
// its byte pairs mislead (runs of one byte, texts whose heads end alike, pairs of equal keys).
TEST(FileSearchBytes, EitherFormAnswersAsMemmemForEach)
{
    const std::string sjis = platform::ToCp932("見つからない文字列");
    const std::string utf8 = "見つからない文字列";
    std::string runs(3000, 'a');
    struct Case {
        std::string hay, a, b;
        bool hit;
    };
    const Case cases[] = {
        {"", "abc", "", false},
        {"abc", "", "", false},
        {"xxabcxx", "abc", "", true},
        {"xxabcxx", "", "abc", true},
        {"ab", "abc", "b", true},                  // the longer text does not fit, the other does
        {"abc", "abcd", "zzz", false},
        {"abcdef", "abcdef", "def", true},          // at the very start and the very end
        {"zzzzzzzzdef", "abcdef", "def", true},
        {"zzzzzzzzabcdeX", "abcdef", "abcde", true}, // the shorter head at the end, the longer cut off
        {"zzzzzzzzabcde", "abcdef", "abcdX", false},
        {"xy" + sjis + "z", sjis, utf8, true},
        {"xy" + utf8 + "z", sjis, utf8, true},
        {"xy" + utf8.substr(0, utf8.size() - 1), sjis, utf8, false},
        {runs, runs.substr(0, 200) + "b", runs.substr(0, 300) + "c", false}, // every place a candidate
        {runs + "b", runs.substr(0, 200) + "b", runs.substr(0, 300) + "c", true},
        {runs, "ab" + runs.substr(0, 100) + "a", "aa", true},
        {runs, "ab" + runs.substr(0, 100) + "a", "ba" + runs.substr(0, 50) + "a", false},
        {std::string(400, 'q') + "X" + std::string(300, 'r'), std::string(300, 'r') + "!", std::string(280, 'q') + "X", true},
        {std::string(700, 'q'), std::string(300, 'q'), std::string(400, 'r'), true}, // heads past 256 bytes
        {"..ab..ba..", "ab.", "ba.", true},
        {"..aX..bX..", "zaX", "ybX", false},
        {"\x01\x08\x01\x08\x02\x10", "\x09\x01\x08", "\x02\x10\x07", false}, // pairs of one key
    };
    for (const Case& c : cases) {
        ASSERT_EQ(EitherByMemmem(c.hay, c.a, c.b), c.hit) << c.a.substr(0, 20) << " / " << c.b.substr(0, 20);
        EXPECT_EQ(HasEitherBytes(c.hay, c.a, c.b), c.hit) << c.a.substr(0, 20) << " / " << c.b.substr(0, 20);
        EXPECT_EQ(HasEitherBytes(c.hay, c.b, c.a), c.hit) << c.b.substr(0, 20) << " / " << c.a.substr(0, 20);
    }
    // Small alphabets make many near misses: texts cut from the bytes, or made up, found
    // exactly where memmem finds them.
    std::minstd_rand rng(7);
    int hits = 0;
    for (int round = 0; round < 3000; ++round) {
        const int letters = 2 + round % 3;
        auto text = [&](size_t n) {
            std::string t;
            for (size_t i = 0; i < n; ++i) t += static_cast<char>('a' + rng() % letters);
            return t;
        };
        const std::string hay = text(rng() % 200);
        auto needle = [&] {
            const size_t n = 1 + rng() % 12;
            if (rng() % 2 == 0 || hay.size() < n) return text(n);
            return hay.substr(rng() % (hay.size() - n + 1), n);
        };
        const std::string a = needle(), b = round % 5 == 0 ? std::string() : needle();
        const bool expected = EitherByMemmem(hay, a, b);
        hits += expected;
        ASSERT_EQ(HasEitherBytes(hay, a, b), expected) << hay << " / " << a << " / " << b;
    }
    EXPECT_GT(hits, 300); // both answers come up often
    EXPECT_LT(hits, 2700);
}

// ------------------------------------------------------------------ periods

TEST(FileSearchPeriod, BoundariesFromTheStartTime)
{
    struct Case {
        int32_t type;
        int32_t count;
        double date;
        bool hit;
    };
    const Case cases[] = {
        {kPeriodMonths, 1, Ole(2001, 2, 1), true},
        {kPeriodMonths, 1, Ole(2001, 1, 31, 23, 59), false},
        {kPeriodPastDays, 0, Ole(2001, 3, 15), true},
        {kPeriodPastDays, 0, Ole(2001, 3, 14, 23, 59), false},
        {kPeriodHours, 1, Ole(2001, 3, 15, 9, 0, 0), true},
        {kPeriodHours, 1, Ole(2001, 3, 15, 8, 59, 59), false},
        // Later than the start: a negative difference passes every past test.
        {kPeriodMonths, 0, Ole(2001, 6, 1), true},
        {kPeriodPastDays, 0, Ole(2001, 3, 16), true},
        {kPeriodHours, 0, Ole(2001, 3, 15, 11, 0), true},
        {kPeriodHours, -1, Ole(2001, 3, 15, 11, 0), true},
        {kPeriodHours, -1, Ole(2001, 3, 15, 10, 59), false},
    };
    SearchStartTime = Ole(2001, 3, 15, 10, 5);
    FileSearchCond cond;
    cond.DateInfo = kFileDateWritten;
    for (const Case& c : cases) {
        cond.DateType = c.type;
        cond.Month = cond.Day = cond.Hour = c.count;
        FileRec r = Named("a.jpg");
        r.FileDate = c.date;
        EXPECT_EQ(FileMatches(cond, r), c.hit) << "type " << c.type << " count " << c.count << " date " << c.date;
    }
}

TEST(FileSearchPeriod, DayRangeIncludesBothDaysWholly)
{
    FileSearchCond cond;
    cond.DateInfo = kFileDateWritten;
    cond.DateType = kPeriodDays;
    cond.StartDay = Ole(2001, 5, 1, 12, 0); // the time of day does not count
    cond.EndDay = Ole(2001, 5, 31);
    const std::pair<double, bool> cases[] = {
        {Ole(2001, 5, 31, 23, 59), true},
        {Ole(2001, 5, 1, 0, 0), true},
        {Ole(2001, 4, 30, 23, 59), false},
        {Ole(2001, 6, 1, 0, 0), false},
    };
    for (const auto& [date, hit] : cases) {
        FileRec r = Named("a.jpg");
        r.FileDate = date;
        EXPECT_EQ(FileMatches(cond, r), hit) << date;
    }
    // A start after the end takes nothing.
    std::swap(cond.StartDay, cond.EndDay);
    FileRec r = Named("a.jpg");
    r.FileDate = Ole(2001, 5, 15);
    EXPECT_FALSE(FileMatches(cond, r));
}

TEST(FileSearchPeriod, DifferencesAreOnLocalWallClockDates)
{
    // On 2001-03-25 Berlin's clocks went from 02:00 to 03:00: 01:59 and 03:10 are one elapsed
    // hour apart but two o'clock boundaries.
    const std::optional<std::string> saved = platform::host::GetEnv("TZ");
    platform::host::SetEnv("TZ", "Europe/Berlin");
    ::tzset();
    EXPECT_EQ(HoursBetween(Ole(2001, 3, 25, 1, 59), Ole(2001, 3, 25, 3, 10)), 2);
    EXPECT_EQ(DaysBetween(Ole(2001, 3, 24, 23, 59), Ole(2001, 3, 25, 0, 0)), 1);
    EXPECT_EQ(MonthsBetween(Ole(2000, 12, 31), Ole(2001, 1, 1)), 1);
    if (saved) platform::host::SetEnv("TZ", *saved);
    else platform::host::UnsetEnv("TZ");
    ::tzset();
}

// ------------------------------------------------------------------ on the catalogue

class FileSearchRun : public fstest::SearchCatalogue {
protected:
    FileSearchRun() : SearchCatalogue("fsrun", kStart) {}
    void SetUp() override
    {
        SearchCatalogue::SetUp();
        SetSearchYieldBudget(0);
        SearchAbortFlg = 0;
        BusyFlg = 0;
    }
    void TearDown() override
    {
        SetSearchYieldBudget(10);
        SearchAbortFlg = 0;
        BusyFlg = 0;
        SearchCatalogue::TearDown();
    }
    FileRec& Rec(int32_t FID) { return FileDB.Data.Recs[static_cast<size_t>(FL_FileIndex(FID))]; }
    std::vector<int32_t> Run(FileSearchCond cond)
    {
        std::vector<int32_t> fids;
        const int32_t n = SearchFiles(cond, fids);
        EXPECT_EQ(static_cast<size_t>(n), fids.size());
        return fids;
    }
    void SetTimes(const std::string& rel, double atime, double mtime)
    {
        const auto unix = [](double ole) {
            // Local wall clock back to seconds since 1970 through mktime.
            QDate day;
            int32_t secs = 0;
            kvdate::OleDateParts(ole, day, secs);
            std::tm tm{};
            tm.tm_year = day.year() - 1900;
            tm.tm_mon = day.month() - 1;
            tm.tm_mday = day.day();
            tm.tm_hour = secs / 3600;
            tm.tm_min = secs / 60 % 60;
            tm.tm_sec = secs % 60;
            tm.tm_isdst = -1;
            return timespec{std::mktime(&tm), 0};
        };
        const timespec ts[2] = {unix(atime), unix(mtime)};
        ASSERT_EQ(::utimensat(AT_FDCWD, drive_.Host(rel).c_str(), ts, 0), 0);
    }
};

TEST_F(FileSearchRun, EachDateKindFindsOnlyItsFile)
{
    // Six files; file k carries the date of kind k in May 2001, every other date in 1990.
    const int32_t dir = Folder("d", true);
    std::vector<int32_t> fids;
    for (int k = 1; k <= 6; ++k) fids.push_back(File(dir, "f" + std::to_string(k) + ".txt"));
    const double old = Ole(1990, 1, 1), may = Ole(2001, 5, 15, 12);
    for (int k = 1; k <= 6; ++k) {
        FileRec& r = Rec(fids[static_cast<size_t>(k - 1)]);
        r.FileDate = k == 1 ? may : old;
        r.UpdDate = k == 4 ? may : old;
        r.RegDate = k == 5 ? may : old;
        r.UseDate = k == 6 ? may : old;
    }
    Album("album", {dir});

    FileSearchCond cond;
    cond.DateType = kPeriodDays;
    cond.StartDay = Ole(2001, 5, 1);
    cond.EndDay = Ole(2001, 5, 31);
    for (int32_t kind : {1, 4, 5, 6}) {
        cond.DateInfo = kind;
        EXPECT_EQ(Run(cond), (std::vector<int32_t>{fids[static_cast<size_t>(kind - 1)]})) << "kind " << kind;
    }
    // Kind 3: file 3 is on the disk, last read in May 2001 and written in 1990; the absent
    // files use their record's file time, which for file 1 lies in May.
    drive_.Put("d\\f3.txt", "x");
    SetTimes("d\\f3.txt", may, old);
    cond.DateInfo = kFileDateAccessed;
    EXPECT_EQ(Sorted(Run(cond)), Sorted({fids[0], fids[2]}));

    // Kind 2: the creation time read now (the birth time, or the last write where the file
    // system keeps none); the absent files fall back to their record's 1990 file time.
    std::filesystem::remove(drive_.Host("d\\f3.txt"));
    drive_.Put("d\\f2.txt", "x");
    SetTimes("d\\f2.txt", old, may);
    FileStatRec st;
    ASSERT_EQ(GetFileStat(drive_.Win("d\\f2.txt"), st), 0);
    cond.DateInfo = kFileDateCreated;
    cond.StartDay = cond.EndDay = st.Created;
    EXPECT_EQ(Run(cond), (std::vector<int32_t>{fids[1]}));

    // With the volume gone both disk kinds use the record's file time.
    drive_.Unmap();
    ClearVolumeCaches();
    cond.StartDay = Ole(2001, 5, 1);
    cond.EndDay = Ole(2001, 5, 31);
    for (int32_t kind : {2, 3}) {
        cond.DateInfo = kind;
        EXPECT_EQ(Run(cond), (std::vector<int32_t>{fids[0]})) << "kind " << kind;
    }
}

TEST_F(FileSearchRun, ContainedTextInEitherCodeAndFilesThatCannotBeRead)
{
    const int32_t dir = Folder("t", true);
    const std::string text = "日本語のテキスト";
    const std::string sjis = platform::ToCp932(text);
    // The Shift-JIS bytes across the first 1024-byte window's end.
    std::string straddle(1020, 'x');
    straddle += sjis + std::string(3000, 'y');
    drive_.Put("t\\sjis.txt", straddle);
    // The UTF-8 bytes across the end of the first 64 KiB window of the reading for both codes.
    drive_.Put("t\\utf8.txt", std::string(65536 - 7, 'z') + text + "\n");
    drive_.Put("t\\other.txt", std::string(5000, 'q'));
    drive_.Put("t\\short.txt", "日");
    ASSERT_EQ(::mkfifo(drive_.Host("t\\fifo.txt").c_str(), 0600), 0);
    drive_.Dir("t\\folder.txt");
    const auto fids = Files(dir, {"absent.txt", "fifo.txt", "folder.txt", "sjis.txt", "other.txt", "short.txt", "utf8.txt"});
    Album("album", {dir});

    FileSearchCond cond;
    cond.Memo = text;
    EXPECT_EQ(Sorted(Run(cond)), Sorted({fids[3], fids[6]}));
    // Bytes compared exactly: ASCII letters keep their case.
    drive_.Put("t\\other.txt", "hello World");
    cond.Memo = "World";
    EXPECT_EQ(Run(cond), (std::vector<int32_t>{fids[4]}));
    // An ASCII text across the first 1024-byte window.
    drive_.Put("t\\other.txt", std::string(1020, '-') + "World" + std::string(2000, '-'));
    EXPECT_EQ(Run(cond), (std::vector<int32_t>{fids[4]}));
    cond.Memo = "world";
    EXPECT_TRUE(Run(cond).empty());
}

// Records each caption the progress window is given; can raise the abort flag on a caption.
class CaptionLog : public QWidget {
public:
    std::vector<std::string> titles;
    std::string abortOn;
    std::function<void()> onFirstProgress; // run at the first progress caption
    std::function<void(const std::string&)> onCaption; // run at every caption

protected:
    void changeEvent(QEvent* e) override
    {
        if (e->type() == QEvent::WindowTitleChange) {
            titles.push_back(windowTitle().toStdString());
            if (!abortOn.empty() && titles.back() == abortOn) SearchAbortFlg = -1;
            if (onFirstProgress && titles.back().find("検索中") != std::string::npos) std::exchange(onFirstProgress, nullptr)();
            if (onCaption) onCaption(titles.back());
        }
        QWidget::changeEvent(e);
    }
};

TEST_F(FileSearchRun, CaptionShowsProgressAndAbortKeepsTheHits)
{
    const int32_t dir = Folder("p");
    const auto fids = Files(dir, {"a1.jpg", "a2.jpg", "a3.jpg", "b1.png", "b2.png", "b3.png"});
    Album("album", {dir});
    CaptionLog w;
    w.setWindowTitle("ファイル検索");
    w.titles.clear();
    FileSearchCond cond;
    cond.Name = "*.JPG";
    cond.Frm = &w;
    // The candidates come in folder order, within it in no set order: the shown files (list
    // order) fix the order here.
    cond.Location = -2;
    cond.FFIDs = fids;
    cond.nFFID = 6;

    EXPECT_EQ(Run(cond), (std::vector<int32_t>{fids[0], fids[1], fids[2]}));
    ASSERT_FALSE(w.titles.empty());
    EXPECT_EQ(w.titles.front(), "ファイル検索 - 検索候補抽出");
    EXPECT_NE(std::find(w.titles.begin(), w.titles.end(), "ファイル検索 - 検索中(50 ％)  該当 3 件"), w.titles.end());
    EXPECT_EQ(w.titles.back(), "ファイル検索");
    EXPECT_EQ(w.windowTitle(), "ファイル検索");
    EXPECT_EQ(BusyFlg, 0);

    // Cancelled at 50 %: the three hits found so far come back.
    cond.FFIDs = {fids[0], fids[1], fids[2], fids[0], fids[3], fids[4]};
    w.titles.clear();
    w.abortOn = "ファイル検索 - 検索中(50 ％)  該当 3 件";
    EXPECT_EQ(Run(cond), (std::vector<int32_t>{fids[0], fids[1], fids[2]}));
    w.abortOn.clear();
    // Without the abort the repeated shown file counts twice.
    EXPECT_EQ(Run(cond), (std::vector<int32_t>{fids[0], fids[1], fids[2], fids[0]}));

    // No candidates: the caption is back at once.
    w.titles.clear();
    cond.Location = 77;
    EXPECT_TRUE(Run(cond).empty());
    EXPECT_EQ(w.titles, (std::vector<std::string>{"ファイル検索 - 検索候補抽出", "ファイル検索"}));
}

TEST_F(FileSearchRun, CandidatesFromTheAlbumWithSubfolders)
{
    const int32_t a = Folder("A"), ab = Folder("A\\B"), c = Folder("C");
    const int32_t fa = File(a, "x.jpg"), fab = File(ab, "y.jpg");
    File(c, "z.jpg");
    const int32_t aid = Album("album", {a});
    FileSearchCond cond;
    cond.Location = aid;
    cond.SubFlg = -1;
    EXPECT_EQ(Sorted(Run(cond)), Sorted({fa, fab}));
    cond.SubFlg = 0;
    EXPECT_EQ(Run(cond), (std::vector<int32_t>{fa}));
    // Records deleted while the run yields are skipped.
    const int32_t late = File(c, "late.jpg");
    const auto more = Files(a, {"m1.jpg", "m2.jpg", "m3.jpg"});
    CaptionLog w;
    w.setWindowTitle("ファイル検索");
    w.onFirstProgress = [&] { FL_Delete({more[1], late}, 2); };
    cond.Frm = &w;
    cond.Location = -1;
    EXPECT_EQ(Sorted(Run(cond)), Sorted({fa, more[0], more[2]}));
    cond.Frm = nullptr;
    // A candidate whose record went away meanwhile is skipped.
    cond.Location = -2;
    cond.FFIDs = {fa, 999, fab};
    cond.nFFID = 3;
    EXPECT_EQ(Run(cond), (std::vector<int32_t>{fa, fab}));
}

// Another medium in the drive while the run yields (the volume caches cleared): the folders
// after the change are asked about again and are not the catalogued volume's, though their
// paths are still there.
TEST_F(FileSearchRun, AMediumChangedDuringTheRunIsAskedAboutAgain)
{
    const int32_t x = Folder("x", true), y = Folder("y", true);
    drive_.Put("x\\a.txt", "needle");
    drive_.Put("y\\b.txt", "needle");
    const int32_t fa = File(x, "a.txt"), fb = File(y, "b.txt");
    CaptionLog w;
    w.setWindowTitle("ファイル検索");
    bool changed = false;
    w.onCaption = [&](const std::string& title) {
        if (changed || title.find("該当 1 件") == std::string::npos) return;
        changed = true;
        drive_.Facts().type = platform::DriveType::Removable;
        drive_.Facts().serial ^= 0x5A5A5A5A;
        drive_.Map();
        ClearVolumeCaches();
    };
    FileSearchCond cond;
    cond.Memo = "needle";
    cond.Frm = &w;
    cond.Location = -2;
    cond.FFIDs = {fa, fb};
    cond.nFFID = 2;
    EXPECT_EQ(Run(cond), (std::vector<int32_t>{fa}));
    EXPECT_TRUE(changed);
}

} // namespace
