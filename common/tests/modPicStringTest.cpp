#include "modPicString.h"

#include "TextCodec.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>

#include <map>
#include <string>
#include <vector>

namespace {

// Every character is 1 unit wide unless the table says otherwise; a line is 10 units high.
// Widths of texts add up character by character; every measurement is recorded.
class FakeSurface : public TextSurface {
public:
    std::map<char32_t, float> widths;
    mutable std::vector<std::string> measured;

    float TextWidth(std::string_view text) const override
    {
        measured.emplace_back(text);
        float w = 0;
        for (size_t pos = 0; pos < text.size();) {
            size_t len = 1;
            const char32_t cp = platform::DecodeUtf8At(text, pos, &len);
            const auto it = widths.find(cp);
            w += it == widths.end() ? 1.0f : it->second;
            pos += len;
        }
        return w;
    }
    float TextHeight(std::string_view text) const override
    {
        int lines = 1;
        for (size_t p = text.find("\r\n"); p != std::string_view::npos; p = text.find("\r\n", p + 2)) ++lines;
        return 10.0f * lines;
    }
};

int32_t SlotOf(const std::string& text)
{
    const TextWidthCache& c = WidthCacheState();
    for (int32_t i = 0; i < c.filled; ++i)
        if (c.texts[i] == text) return i;
    return -1;
}

} // namespace

TEST(CachedTextWidth, HundredSlotsOverwrittenOldestFirst)
{
    FakeSurface s;
    CachedTextWidth(nullptr, "");
    for (int i = 0; i < 100; ++i) CachedTextWidth(&s, "t" + std::to_string(i));
    EXPECT_EQ(WidthCacheState().filled, 100);
    EXPECT_EQ(s.measured.size(), 100u);
    // A hit measures nothing.
    EXPECT_EQ(CachedTextWidth(&s, "t42"), 3.0f);
    EXPECT_EQ(s.measured.size(), 100u);
    // The 101st distinct text takes slot 0; the first text is then measured anew into slot 1.
    CachedTextWidth(&s, "t100");
    EXPECT_EQ(SlotOf("t100"), 0);
    EXPECT_EQ(SlotOf("t0"), -1);
    CachedTextWidth(&s, "t0");
    EXPECT_EQ(SlotOf("t0"), 1);
    EXPECT_EQ(SlotOf("t1"), -1);
    EXPECT_EQ(s.measured.back(), "t0");
    EXPECT_EQ(s.measured.size(), 102u);

    // A null surface empties even a full cache.
    EXPECT_EQ(CachedTextWidth(nullptr, "t0"), 0.0f);
    EXPECT_EQ(WidthCacheState().filled, 0);
    EXPECT_EQ(WidthCacheState().next, 0);
    CachedTextWidth(&s, "t0");
    EXPECT_EQ(s.measured.size(), 103u);
}

TEST(FitCharCount, CountsCharactersWhoseWidthsFit)
{
    FakeSurface s;
    s.widths = {{U'写', 2.0f}, {U'真', 2.0f}, {U'W', 2.5f}};
    struct Case { const char* text; float width; int32_t want; };
    const Case cases[] = {
        {"", 10, 0},
        {"abc", 3, 3},       // a sum equal to the width still fits
        {"abc", 2.9f, 2},
        {"abc", 100, 3},
        {"Wab", 2, 0},       // the first character alone is wider
        {"a写真b", 3, 2},    // characters are code points, never bytes of one
        {"a写真b", 4.9f, 2},
        {"a写真b", 5, 3},
        {"😀😀", 1, 1},       // a four-byte character is one character
    };
    for (const Case& c : cases) {
        CachedTextWidth(nullptr, "");
        EXPECT_EQ(FitCharCount(&s, c.width, c.text), c.want) << c.text << " " << c.width;
    }
    EXPECT_EQ(FitCharCount(nullptr, 10, "abc"), 0);
}

TEST(FitCharCount, MeasuresEachDistinctCharacterOnce)
{
    FakeSurface s;
    CachedTextWidth(nullptr, "");
    EXPECT_EQ(FitCharCount(&s, 1000, "abababab写写写"), 11);
    EXPECT_EQ(s.measured, (std::vector<std::string>{"a", "b", "写"}));
}

TEST(WrapText, BreaksBetweenAnyTwoCharacters)
{
    FakeSurface s;
    s.widths = {{U'漢', 2.0f}, {U'字', 2.0f}, {U'M', 5.0f}};
    struct Case { const char* line; float width; const char* want; };
    const Case cases[] = {
        {"abcd", 4, "abcd"},
        {"abcdefgh", 3, "abc\r\ndef\r\ngh"},
        {"abcdef", 3, "abc\r\ndef"},
        {"漢字かな", 3, "漢\r\n字か\r\nな"},
        {"abMcd", 4, ""},    // one character wider than the width
        {"", 4, ""},
        {"a b", 2, "a \r\nb"}, // words are not kept together
    };
    for (const Case& c : cases) EXPECT_EQ(WrapText(&s, c.width, c.line), c.want) << c.line;
}

TEST(WrapTextInBox, WholeLinesAsFarAsTheyFit)
{
    FakeSurface s;
    struct Case { const char* text; float width; float height; const char* want; };
    const Case cases[] = {
        {"abc", 10, 9, ""},                                  // lower than one line
        {"abc", 10, 10, "abc"},
        {"abcdef\r\nghi", 3, 20, "abc\r\ndef\r\n"},          // the second paragraph does not fit
        {"abcdef\r\nghi", 3, 30, "abc\r\ndef\r\nghi"},
        {"abcdef\r\nghi", 3, 10, ""},                        // a line is taken whole or not at all
        {"ab\r\n\r\ncd", 5, 30, "ab\r\n\r\ncd"},             // empty lines count as lines
        {"ab\r\n\r\ncd", 5, 20, "ab\r\n\r\n"},
        {"ab\r\n", 5, 30, "ab\r\n"},
        {"ab\r\ncMd", 3, 100, "ab\r\n"},                      // a line that cannot be wrapped ends it
    };
    s.widths = {{U'M', 5.0f}};
    for (const Case& c : cases) EXPECT_EQ(WrapTextInBox(&s, c.width, c.height, c.text), c.want) << c.text << " " << c.height;
    EXPECT_EQ(WrapTextInBox(nullptr, 10, 10, "abc"), "");
}

TEST(FitPathText, ShortensInTheMiddle)
{
    FakeSurface s;
    // "......" is 6 wide, so the available width is the width less 6.
    struct Case { const char* path; float width; const char* want; char separator = '\\'; };
    const Case cases[] = {
        {"C:\\a\\b.jpg", 5.9f, ""},                              // below "......"
        {"C:\\a\\b.jpg", 6, "..."},                               // no room: no character of the name
        {"C:\\a\\b.jpg", 8, "b...."},                             // name cut: "b." + "..."
        {"name.jpg", 15, "name.jpg"},                             // name and one "\" fit: unchanged
        {"name.jpg", 14.9f, "...name.jpg"},                       // name fits, not with one "\" more
        {"name.jpg", 14, "...name.jpg"},
        {"name.jpg", 13.9f, "name.jp..."},
        {"C:\\Photos\\2002\\Trip\\name.jpg", 40, "C:\\Photos\\2002\\Trip\\name.jpg"},
        {"C:\\Photos\\2002\\Trip\\name.jpg", 25, "C:\\Photos\\...\\name.jpg"},
        {"C:\\Photos\\2002\\Trip\\name.jpg", 20, "C:\\...\\name.jpg"},
        {"C:\\Photos\\2002\\Trip\\name.jpg", 17, "...\\name.jpg"}, // not even the first component
        {"C:\\Photos\\", 16, "C:\\Photos\\"},                     // a trailing "\" gives an empty name
        {"C:\\Photos\\", 14, "C:\\...\\"},
        {"C:\\Photos\\", 9, "...\\"},
        // Host paths as people read them divide at "/"; a "\" is part of a name there.
        {"/Photos/2002/Trip/name.jpg", 40, "/Photos/2002/Trip/name.jpg", '/'},
        {"/Photos/2002/Trip/name.jpg", 25, "/Photos/.../name.jpg", '/'},
        {"/Photos/2002/Trip/name.jpg", 20, "/.../name.jpg", '/'},
        {"/Photos/2002/Trip/name.jpg", 17, "/.../name.jpg", '/'}, // the root's empty name costs nothing
        {"/a\\b/c\\d.jpg", 14, ".../c\\d.jpg", '/'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitPathText(&s, c.width, c.path, c.separator), c.want) << c.path << " " << c.width;
    EXPECT_EQ(FitPathText(nullptr, 100, "C:\\a"), "");
}

TEST(FontTextSurface, MeasuresInTheFontsUnits)
{
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(16);
    QImage page(10, 10, QImage::Format_RGB32);
    const FontTextSurface px(font, &page);
    const FontTextSurface twips(font, &page, 15.0f);
    EXPECT_GT(px.TextWidth("写真"), 0.0f);
    EXPECT_FLOAT_EQ(twips.TextWidth("写真"), 15.0f * px.TextWidth("写真"));
    EXPECT_FLOAT_EQ(px.TextHeight("a\r\nb\r\nc"), 3.0f * px.TextHeight("a"));
    EXPECT_FLOAT_EQ(px.TextWidth("ab\r\nabcd"), px.TextWidth("abcd"));
}
