/*
 * Checks the run log by its exact bytes. A test starts a clsLogCtrl on a file of a test drive,
 * sends it lines, then compares the whole file with the expected text, converted by Cp932() where
 * the file should hold CP932. The fixture stops the clock, so the time stamps are known in advance
 * and move only when a test advances it. Mode, line limit, start and end marks and held lines all
 * show up in those bytes, so the order of the calls on the log is part of what is tested.
 */
#include "clsLogCtrl.h"

#include "HostFile.h"
#include "SystemServices.h"
#include "TestDrive.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The CP932 bytes of UTF-8 text, by the C library's converter.
std::string Cp932(const std::string& utf8)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Room enough for any text: a CP932 character takes at most two bytes, and the buffer has two
    // for each UTF-8 byte plus eight spare.
    std::string out(utf8.size() * 2 + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), static_cast<size_t>(-1)) << utf8;
    iconv_close(cd);
    // iconv counts outLeft down as it writes, so the difference is the number of bytes produced.
    out.resize(out.size() - outLeft);
    return out;
}

const std::string kStamp = "2002/03/04 15:06:07 ";

// A fresh drive T: for each test, and the clock stopped at 2002/03/04 15:06:07.
class RunLogFile : public ::testing::Test {
protected:
    void SetUp() override { oldClock_ = platform::SetClock(&clock_); }
    // clock_ dies with the fixture and must not stay installed. If the saved pointer is clock_
    // itself, null is installed instead.
    void TearDown() override { platform::SetClock(oldClock_ == &clock_ ? nullptr : oldClock_); }

    std::string Log() const { return drive_.Win("Kavrel.log"); }
    std::string Bytes() const { return drive_.Get("Kavrel.log"); }
    bool Exists() const { return drive_.Exists("Kavrel.log"); }

    platform::FakeClock clock_{QDateTime(QDate(2002, 3, 4), QTime(15, 6, 7))};
    platform::Clock* oldClock_ = nullptr;
    TestDrive drive_;
};

} // namespace

// Mode 0 still records the file name, but neither the start, the lines nor the end create the
// file. Levels -1 and 4 lie just outside the valid range of 0 to 3.
TEST_F(RunLogFile, ModeZeroTouchesNoFile)
{
    clsLogCtrl log;
    EXPECT_EQ(log.LogFileName(), "");
    log.LogStart(Log(), 0, 100);
    for (int level = -1; level <= 4; ++level) log.Output(level, "x");
    log.LogEnd();
    EXPECT_FALSE(Exists());
    EXPECT_EQ(log.LogFileName(), Log());
}

// A mode from 1 to 3 admits the levels from 3 minus the mode upwards: mode 2 writes 1, 2 and 3.
// Mode 7 admits the same levels as mode 3. A negative mode, or a limit below 1, writes nothing,
// not even the start mark.
TEST_F(RunLogFile, ModeDecidesWhichLevelsAreWritten)
{
    struct Case {
        int mode;
        int limit;
        std::vector<int> written; // of the levels -1 to 4
    };
    const Case cases[] = {
        {1, 100, {2, 3}}, {2, 100, {1, 2, 3}}, {3, 100, {0, 1, 2, 3}}, {7, 100, {0, 1, 2, 3}},
        {-1, 100, {}},    {3, 0, {}},          {3, -5, {}},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the bytes come from this case alone and the cases that write
        // nothing still have a file to read.
        drive_.Put("Kavrel.log", "");
        clsLogCtrl log;
        log.LogStart(Log(), c.mode, c.limit);
        std::string want;
        if (c.mode >= 1 && c.limit >= 1) {
            // A mode above 3 gets the start mark without a mode name in parentheses.
            const std::string name = c.mode == 1 ? "(障害のみ)" : c.mode == 2 ? "(障害と警告)" : c.mode == 3 ? "(全情報)" : "";
            want += kStamp + "●:ログ記録開始" + name + "\r\n";
        }
        for (int level = -1; level <= 4; ++level) log.Output(level, "m" + std::to_string(level));
        const char* const letters[] = {"情", "警", "軽", "重"};
        for (int level : c.written) want += kStamp + letters[level] + ":m" + std::to_string(level) + "\r\n";
        EXPECT_EQ(Bytes(), Cp932(want)) << "mode " << c.mode << " limit " << c.limit;
    }
}

TEST_F(RunLogFile, StartAndFirstLineAreCp932Bytes)
{
    clsLogCtrl log;
    log.LogStart(Log(), 3, 100);
    log.Output(0, "Kavrel起動");
    EXPECT_EQ(Bytes(), Cp932(kStamp + "●:ログ記録開始(全情報)\r\n" + kStamp + "情:Kavrel起動\r\n"));
    // 8 days, 8 hours, 53 minutes and 52 seconds, in milliseconds: from 15:06:07 on the 4th to
    // 23:59:59 on the 12th.
    clock_.Advance((((8 * 24 + 8) * 60 + 53) * 60 + 52) * 1000LL);
    log.Output(3, "x");
    const std::string last = Cp932("2002/03/12 23:59:59 重:x\r\n");
    ASSERT_GE(Bytes().size(), last.size());
    EXPECT_EQ(Bytes().substr(Bytes().size() - last.size()), last);
}

TEST_F(RunLogFile, RestartAndEndMarks)
{
    clsLogCtrl log;
    log.LogStart(Log(), 3, 100);
    const std::string started = kStamp + "●:ログ記録開始(全情報)\r\n";
    log.LogReStart(Log(), 0, 100);
    EXPECT_EQ(Bytes(), Cp932(started)) << "switching off writes nothing";
    log.Output(3, "lost");
    log.LogReStart(Log(), 2, 100);
    const std::string changed = started + kStamp + "○:ログ設定変更(障害と警告)\r\n";
    EXPECT_EQ(Bytes(), Cp932(changed));
    log.LogEnd();
    // The second end adds no second mark, and a line sent after it is dropped. The file name
    // outlives the end.
    log.LogEnd();
    log.Output(3, "after the end");
    EXPECT_EQ(Bytes(), Cp932(changed + kStamp + "○:ログ記録終了\r\n"));
    EXPECT_EQ(log.LogFileName(), Log());
}

// The limit counts the line about to be written, so at most limit minus one old lines stay: at
// limit 3 the start mark follows "old 99" and "old 100". Only CR LF ends a line, so the text with
// a lone LF and a lone CR counts as one. A last line without CR LF counts as a line too.
TEST_F(RunLogFile, FileKeepsTheNewestLinesUpToTheLimit)
{
    std::string hundred;
    for (int i = 1; i <= 100; ++i) hundred += "old " + std::to_string(i) + "\r\n";
    struct Case {
        std::string before;
        int limit;
        std::string after; // without the new line
    };
    const Case cases[] = {
        {hundred, 100, hundred.substr(hundred.find("old 2\r\n"))},
        {hundred, 101, hundred},
        {hundred, 1, ""},
        {hundred, 3, "old 99\r\nold 100\r\n"},
        {"a\r\nb\r\nhand-edited", 100, "a\r\nb\r\nhand-edited"},
        {"a\r\nb\r\nhand-edited", 3, "b\r\nhand-edited"},
        {"a\r\nb\r\nhand-edited", 1, ""},
        {"lone\nLF\rCR\r\n", 2, "lone\nLF\rCR\r\n"},
        {"", 5, ""},
    };
    for (const Case& c : cases) {
        drive_.Put("Kavrel.log", c.before);
        clsLogCtrl log;
        log.LogStart(Log(), 1, c.limit);
        EXPECT_EQ(Bytes(), c.after + Cp932(kStamp + "●:ログ記録開始(障害のみ)\r\n")) << c.limit << " " << c.before.substr(0, 12);
    }
    // A hundred-line file at limit 100: the start mark drops line 1; each further line one more.
    drive_.Put("Kavrel.log", hundred);
    clsLogCtrl log;
    log.LogStart(Log(), 1, 100);
    log.Output(3, "new");
    const std::string bytes = Bytes();
    EXPECT_EQ(bytes.substr(0, 9), "old 3\r\nol");
    int lines = 0;
    for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++lines;
    // 98 old lines, the start mark and "new".
    EXPECT_EQ(lines, 100);
}

// A name without a folder is completed from KAVREL_HOME when the log starts, so the two logs get
// different full paths as the variable changes between them.
TEST_F(RunLogFile, BareNameGoesIntoTheDataHome)
{
    const std::string saved = platform::host::GetEnv("KAVREL_HOME").value_or("");
    platform::host::SetEnv("KAVREL_HOME", drive_.Host());
    clsLogCtrl log;
    log.LogStart("Kavrel.log", 2, 100);
    const std::string atRoot = log.LogFileName();
    drive_.Dir("prog");
    platform::host::SetEnv("KAVREL_HOME", drive_.Host("prog"));
    clsLogCtrl other;
    other.LogStart("Kavrel.log", 1, 100);
    // Put back before the checks, as the variable belongs to the whole process and later tests
    // read it.
    platform::host::SetEnv("KAVREL_HOME", saved);

    EXPECT_EQ(atRoot, "T:\\Kavrel.log");
    EXPECT_EQ(Bytes(), Cp932(kStamp + "●:ログ記録開始(障害と警告)\r\n"));
    EXPECT_EQ(other.LogFileName(), "T:\\prog\\Kavrel.log");
    EXPECT_TRUE(drive_.Exists("prog\\Kavrel.log"));
}

// One character that CP932 lacks changes the encoding of the whole file: the start mark, written
// before it, is now UTF-8 as well, behind a byte order mark.
TEST_F(RunLogFile, TextWithoutCp932FormTurnsTheFileToUtf8)
{
    clsLogCtrl log;
    log.LogStart(Log(), 3, 100);
    log.Output(1, "😀");
    EXPECT_EQ(Bytes(), "\xEF\xBB\xBF" + kStamp + "●:ログ記録開始(全情報)\r\n" + kStamp + "警:😀\r\n");
    // Once the line has rolled out, the file is CP932 again.
    log.LogReStart(Log(), 3, 1);
    EXPECT_EQ(Bytes(), Cp932(kStamp + "○:ログ設定変更(全情報)\r\n"));
}

TEST_F(RunLogFile, FailedWriteLosesTheLineNotTheFile)
{
    const std::string old = Cp932(kStamp + "情:before\r\n");
    // A read-only volume: the rewrite fails, the old file stays.
    TestDrive readOnly('R', true);
    readOnly.Put("Kavrel.log", old);
    clsLogCtrl log;
    log.LogStart(readOnly.Win("Kavrel.log"), 3, 100);
    log.Output(3, "lost");
    EXPECT_EQ(readOnly.Get("Kavrel.log"), old);

    // A log that exists but cannot be read is not replaced by the new line alone.
    TestDrive unreadable('U', false, true);
    unreadable.Put("Kavrel.log", old);
    ::chmod(unreadable.Host("Kavrel.log").c_str(), 0222);
    clsLogCtrl blind;
    // Mode 0222 allows writing but not reading. Root ignores these bits, so the start runs without
    // privileges, and the mode is reset before the content is compared.
    AsUnprivileged([&] { blind.LogStart(unreadable.Win("Kavrel.log"), 3, 100); });
    ::chmod(unreadable.Host("Kavrel.log").c_str(), 0644);
    EXPECT_EQ(unreadable.Get("Kavrel.log"), old);

    // A folder where the file should be: nothing happens to it.
    drive_.Dir("Kavrel.log");
    log.LogStart(Log(), 3, 100);
    EXPECT_TRUE(drive_.Exists("Kavrel.log"));
}

// The kept text leaves room for one new line, so limit 1 keeps nothing and limit 2 keeps the last
// line: "a\r\nb\r\n" becomes "b\r\n". Empty lines count like others.
TEST(RunLogLines, KeepLastLines)
{
    struct Case {
        const char* text;
        int limit;
        const char* kept;
    };
    const Case cases[] = {
        {"", 1, ""},           {"a\r\n", 1, ""},           {"a\r\n", 2, "a\r\n"},       {"a\r\nb\r\n", 2, "b\r\n"},
        {"a\r\nb", 2, "b"},    {"a\r\nb", 3, "a\r\nb"},    {"\r\n\r\n\r\n", 2, "\r\n"}, {"a\rb\nc", 1, ""},
        {"a\r\nb", 1, ""},     {"a\r\n\r\nb", 3, "\r\nb"}, {"x", 2, "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(kvlog::KeepLastLines(c.text, c.limit), c.kept) << c.text << " " << c.limit;
}

// What the start-up did before the log knew its file (the catalogue's load), held, is written
// once the log starts, with the time it happened, as the mode admits it.
TEST_F(RunLogFile, LinesBeforeTheStartAreWrittenByIt)
{
    clsLogCtrl log;
    // Sent before Hold() and before any start, this line is lost. Of the two held lines, mode 2
    // admits level 1 but not level 0.
    log.Output(1, "before the hold");
    log.Hold();
    log.Output(1, "set aside");
    log.Output(0, "only with every line");
    // Separates the two times: the start mark reads 15:07:08, while the held line below it keeps
    // 15:06:07.
    clock_.Advance(61 * 1000LL);
    log.LogStart(Log(), 2, 100);
    EXPECT_EQ(Bytes(), Cp932("2002/03/04 15:07:08 ●:ログ記録開始(障害と警告)\r\n" + kStamp + "警:set aside\r\n"));
    log.Output(3, "later");
    log.LogStart(Log(), 2, 100);
    // The first and the last occurrence are the same one, so the second start did not write the
    // held line again.
    EXPECT_EQ(Bytes().find(Cp932("警:set aside")), Bytes().rfind(Cp932("警:set aside"))) << "held lines go once";
}
