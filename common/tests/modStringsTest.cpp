/*
 * Checks text helpers that take UTF-8 but measure and cut by CP932 bytes, along with trimming,
 * replacing, ASCII case, folder depth and line splitting. Most tests run a table of inputs through
 * one or two functions. The cutting tests place a double-byte character across the cut, since that
 * is where left and right cuts differ. IsLeadByteAt is the exception in its input: it is given raw
 * CP932 bytes.
 */
#include "modStrings.h"

#include "TextCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(AnsiCuts, LeftFixPadsAndNeverSplits)
{
    struct Case { const char* text; int16_t n; const char* want; };
    // 漢 takes bytes 5 and 6 of 7. A cut at 5 would keep half of it, so a blank fills that byte and
    // the length stays 5.
    const Case cases[] = {
        {"abcd漢x", 5, "abcd "},
        {"abcd漢x", 6, "abcd漢"},
        {"abcd漢x", 7, "abcd漢x"},
        {"ab", 5, "ab   "},
        {"ab", 0, ""},
        {"ｱｲｳｴｵ", 3, "ｱｲｳ"}, // half-width katakana are one byte each
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiLeftFix(c.text, c.n), c.want) << c.text << " " << c.n;
        EXPECT_EQ(AnsiLen(AnsiLeftFix(c.text, c.n)), c.n) << c.text << " " << c.n;
    }
}

TEST(AnsiCuts, LeftAndRight)
{
    struct Case { const char* text; int16_t n; const char* left; const char* right; };
    // Unlike AnsiLeftFix, a count beyond the text adds no padding: 9 returns the 7 bytes there
    // are. A split character becomes a blank on the left but is dropped on the right, so 漢字 cut to
    // 1 gives " " and "".
    const Case cases[] = {
        {"abcd漢x", 5, "abcd ", "cd漢x"},
        {"abcd漢x", 3, "abc", "漢x"},
        {"abcd漢x", 2, "ab", "x"}, // the right cut would start inside 漢: one byte fewer
        {"abcd漢x", 7, "abcd漢x", "abcd漢x"},
        {"abcd漢x", 9, "abcd漢x", "abcd漢x"},
        {"abcd漢x", 0, "", ""},
        {"漢字", 1, " ", ""},
        {"ｶﾒﾗ写真", 4, "ｶﾒﾗ ", "写真"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiLeft(c.text, c.n), c.left) << c.text << " " << c.n;
        EXPECT_EQ(AnsiRight(c.text, c.n), c.right) << c.text << " " << c.n;
    }
}

TEST(AnsiCuts, ShortenKeepsThirtyBytesAndCutsThirtyOne)
{
    const std::string thirty(30, 'a');
    EXPECT_EQ(AnsiShorten(thirty, 30), thirty);
    const std::string thirtyOne = "abcdefghijklmnopqrstuvwxyz01234"; // 31 bytes
    // The first 24 bytes, three dots and the last 3 bytes make exactly 30.
    EXPECT_EQ(AnsiShorten(thirtyOne, 30), "abcdefghijklmnopqrstuvwx...234");
    // A double-byte character across byte 24 becomes a blank; one across the last three
    // bytes is left out.
    const std::string mixed = "abcdefghijklmnopqrstuvw写真漢字"; // 23 + 4 + 4 = 31 bytes
    EXPECT_EQ(AnsiLen(mixed), 31);
    // 写 covers bytes 24 and 25, and the last three bytes begin in the middle of 漢. The result is
    // 23 + 1 + 3 + 2 = 29 bytes, one below the limit.
    EXPECT_EQ(AnsiShorten(mixed, 30), "abcdefghijklmnopqrstuvw ...字");
    // Half-width katakana count one byte each: 30 of them stay whole.
    std::string kana;
    // These 30 characters are 90 bytes in UTF-8, so counting the stored bytes would cut them.
    for (int i = 0; i < 30; ++i) kana += "ｱ";
    EXPECT_EQ(AnsiShorten(kana, 30), kana);
}

TEST(AnsiCuts, CharactersWithoutCodePageFormCountTwoAndSurvive)
{
    // The literal is split before "b" because b is a hex digit and would otherwise be read as part
    // of the \x80 escape.
    const std::string text = "a\xF0\x9F\x98\x80" "b"; // U+1F600 has no CP932 form
    EXPECT_EQ(AnsiLen(text), 4);
    EXPECT_EQ(AnsiLeft(text, 3), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(AnsiLeft(text, 2), "a ");
}

TEST(IsLeadByteAt, WalksFromTheFirstByte)
{
    const std::string bytes = platform::ToCp932("a漢ｱ表"); // 61 8A BF B1 95 5C
    ASSERT_EQ(bytes, "\x61\x8A\xBF\xB1\x95\x5C");
    struct Case { int16_t n; bool lead; };
    // Positions count from 1; 0, -1 and 7, one past the end, give false. Position 6 is the second
    // byte of 表, which has the code of a backslash.
    const Case cases[] = {{0, false}, {1, false}, {2, true}, {3, false}, {4, false}, {5, true}, {6, false}, {7, false}, {-1, false}};
    for (const Case& c : cases) EXPECT_EQ(IsLeadByteAt(bytes, c.n), c.lead) << c.n;
    // 0x80 and 0xA0 are single bytes.
    EXPECT_FALSE(IsLeadByteAt("\x80\x81", 1));
    // With 0x80 standing alone, 0x81 starts a new character and counts as a lead byte even with
    // nothing after it.
    EXPECT_TRUE(IsLeadByteAt("\x80\x81", 2));
    EXPECT_FALSE(IsLeadByteAt("\xA0\xE0", 1));
}

TEST(StringTools, TrimReplaceAndCase)
{
    EXPECT_EQ(TrimChars("  \"a \" b\"  ", " \""), "a \" b");
    EXPECT_EQ(TrimChars("abc", ""), "abc");
    EXPECT_EQ(TrimChars("「写真」", "「」"), "写真");
    EXPECT_EQ(TrimChars("   ", " "), "");
    // The search resumes after the inserted text; scanning it again would shrink this to "a", and
    // would never end for "&" to "&amp;" below.
    EXPECT_EQ(ReplaceAll("aaaa", "aa", "a"), "aa");
    EXPECT_EQ(ReplaceAll("a&b&&c", "&", "&amp;"), "a&amp;b&amp;&amp;c");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    std::string longText;
    for (int i = 0; i < 3000; ++i) longText += "ab";
    EXPECT_EQ(ReplaceAll(longText, "b", "写"), [&] {
        std::string s;
        for (int i = 0; i < 3000; ++i) s += "a写";
        return s;
    }());
    EXPECT_EQ(UCaseAscii("abcＡｂ写z"), "ABCＡｂ写Z");
    EXPECT_EQ(LCaseAscii("JPG.Ｊ写"), "jpg.Ｊ写");
}

TEST(SubDirLevel, ByWholeComponents)
{
    struct Case { const char* folder; const char* path; int32_t level; };
    // Level 0 means outside the folder, 1 the folder itself, and each component below adds one.
    // The drive letter ignores case, as the first row shows. FooBar shares the prefix Foo but not
    // the whole component, so it gives 0.
    const Case cases[] = {
        {"D:\\Foo", "d:\\Foo\\", 1},
        {"D:\\Foo", "D:\\foo\\a", 0}, // names are case-sensitive: another folder
        {"D:\\Foo", "D:\\Foo\\a", 2},
        {"D:\\Foo\\", "D:\\Foo\\a\\b", 3},
        {"D:\\Foo", "D:\\FooBar\\x", 0},
        {"D:\\Foo", "D:\\Fo", 0},
        {"D:\\FO", "D:\\FOO\\x", 0},
        {"D:\\Foo", "E:\\Foo\\a", 0},
        {"D:\\", "D:\\", 1},
        {"D:\\写真", "D:\\写真\\旅行", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(SubDirLevel(c.folder, c.path), c.level) << c.folder << " " << c.path;
}

TEST(SplitLines, SplitsAtCrLfOnly)
{
    struct Case { const char* text; std::vector<std::string> lines; };
    // A final CR LF ends the last line without opening an empty one, while a lone CR or LF stays
    // inside its line.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\nb\rc", {"a\nb\rc"}},
    };
    for (const Case& c : cases) {
        // The old entry must be gone afterwards, even for empty text.
        std::vector<std::string> lines{"stale"};
        const int32_t n = SplitLines(lines, c.text);
        // The sizes are asserted before the loop because it indexes lines by the expected count.
        ASSERT_EQ(n, static_cast<int32_t>(c.lines.size())) << c.text;
        ASSERT_EQ(lines.size(), c.lines.size() + 1) << c.text; // one empty spare entry
        for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[i], c.lines[i]);
        EXPECT_EQ(lines.back(), "");
    }
}

TEST(SplitLines, GrowsPastOneHundredLines)
{
    std::string text;
    for (int i = 0; i < 250; ++i) text += std::to_string(i) + "\r\n";
    std::vector<std::string> lines;
    EXPECT_EQ(SplitLines(lines, text), 250);
    EXPECT_EQ(lines.size(), 251u);
    EXPECT_EQ(lines[249], "249");
}
