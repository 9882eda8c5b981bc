#include "TextCodec.h"

#include "HexBytes.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

using namespace platform;
using kavrel_test::Hex;

namespace {

std::string Utf8(char32_t cp)
{
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// A short text through iconv from a reset state, whole: false when iconv refuses any of it.
bool Iconv(iconv_t cd, const std::string& in, std::string& out)
{
    char buf[16];
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char* op = buf;
    size_t ol = sizeof buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return false;
    out.assign(buf, op);
    return true;
}

} // namespace

TEST(TextCodec, FieldEncodingTable)
{
    struct Case { const char* text; std::string bytes; };
    const Case cases[] = {
        {"写真", "\x8E\xCA\x90\x5E"},
        {"～", "\x81\x60"}, // U+FF5E: CP932's wave dash, which SHIFT_JIS would refuse
        {"café", "\xEF\xBB\xBF" "caf\xC3\xA9"},
        {"", ""},
        {"DSC0001.JPG", "DSC0001.JPG"},
        {"ｱｲｳ", "\xB1\xB2\xB3"},
        {"①Ⅱ", "\x87\x40\x87\x55"},
        {"写真😀", "\xEF\xBB\xBF" "写真😀"},
        // Characters iconv would squeeze into another one that reads back differently keep
        // their own form: ¥ (to 5C "\"), 〜 U+301C (to 81 60 "～"), — U+2014 (to 81 5C "―").
        {"¥100", "\xEF\xBB\xBF" "¥100"},
        {"a〜b", "\xEF\xBB\xBF" "a〜b"},
        {"—", "\xEF\xBB\xBF" "—"},
        // A name escape of the drive table (":" in a host name) is no CP932 character.
        {"a\xEF\x80\xBA" "b", "\xEF\xBB\xBF" "a\xEF\x80\xBA" "b"},
    };
    for (const auto& c : cases) {
        const std::string enc = EncodeField(c.text);
        EXPECT_EQ(Hex(enc), Hex(c.bytes)) << c.text;
        EXPECT_EQ(DecodeField(enc), c.text) << c.text;
        EXPECT_EQ(HasCp932Form(c.text), c.bytes.rfind("\xEF\xBB\xBF", 0) != 0) << c.text;
    }
}

TEST(TextCodec, AnsiByteCountTable)
{
    struct Case { const char* text; int64_t bytes; };
    const Case cases[] = {
        {"café", 5}, {"写真", 4}, {"", 0}, {"abc", 3}, {"ｱｲｳ", 3}, {"写真.jpg", 8},
        {"😀", 2}, {"¥", 2}, {"한", 2}, {"\xEF\x80\xBA", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(AnsiByteCount(c.text), c.bytes) << c.text;
}

// The table behind the byte count must agree with the code page itself: exactly ASCII and the
// half-width katakana are single bytes, every other character with a form takes two.
TEST(TextCodec, ByteTableAgreesWithCodePage)
{
    for (uint32_t cp = 0; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000) continue;
        const std::string u = Utf8(cp);
        bool lossless = false;
        const std::string a = ToCp932(u, &lossless);
        if (lossless) {
            ASSERT_EQ(static_cast<int>(a.size()), AnsiCharBytes(cp)) << std::hex << cp;
            ASSERT_EQ(FromCp932(a), u) << std::hex << cp;
            // No CP932 text starts like the UTF-8 mark, so a field's first bytes tell its form.
            ASSERT_NE(static_cast<unsigned char>(a[0]), 0xEF) << std::hex << cp;
        } else {
            ASSERT_EQ(AnsiCharBytes(cp), 2) << std::hex << cp;
        }
    }
}

// Each character is written as the code iconv gives it, where that code reads back as the
// character; every other character has no form. Among CP932's codes of one character (the NEC
// and IBM rows) it is iconv's choice that a file gets.
TEST(TextCodec, EveryCharacterTakesIconvsCodeWhereItReadsBack)
{
    iconv_t enc = iconv_open("CP932", "UTF-32LE");
    iconv_t dec = iconv_open("UTF-32LE", "CP932");
    ASSERT_NE(enc, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(dec, reinterpret_cast<iconv_t>(-1));
    for (uint32_t cp = 0x80; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000) continue;
        const std::string utf32{static_cast<char>(cp), static_cast<char>(cp >> 8), '\0', '\0'};
        std::string code, back;
        const bool readsBack = Iconv(enc, utf32, code) && Iconv(dec, code, back) && back == utf32;
        bool lossless = false;
        const std::string ours = ToCp932(Utf8(cp), &lossless);
        ASSERT_EQ(lossless, readsBack) << std::hex << cp;
        if (readsBack) {
            ASSERT_EQ(Hex(ours), Hex(code)) << std::hex << cp;
        }
    }
    iconv_close(enc);
    iconv_close(dec);
}

TEST(TextCodec, Cp932SingleBytesAreAsciiAndHalfWidthKatakana)
{
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (unsigned b = 0; b < 0x100; ++b) {
        char in = static_cast<char>(b);
        char out[8];
        char* ip = &in;
        size_t il = 1;
        char* op = out;
        size_t ol = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || ol != 4) continue; // lead or unused byte
        uint32_t cp;
        std::memcpy(&cp, out, 4);
        EXPECT_EQ(AnsiCharBytes(cp), 1) << std::hex << b;
        EXPECT_TRUE(b < 0x80 || (b >= 0xA1 && b <= 0xDF)) << std::hex << b;
    }
    iconv_close(cd);
}

TEST(TextCodec, ToCp932MarksLoss)
{
    bool lossless = true;
    EXPECT_EQ(ToCp932("a😀写", &lossless), "a?\x8E\xCA");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(ToCp932("写真", &lossless), "\x8E\xCA\x90\x5E");
    EXPECT_TRUE(lossless);
}

// Every two bytes decode as iconv decodes them: one character when iconv reads them as one,
// else each byte on its own (a byte that is no character becomes U+FFFD).
TEST(TextCodec, EveryBytePairDecodesAsTheCodePage)
{
    iconv_t cd = iconv_open("UTF-8", "CP932");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    const auto decode = [&](const std::string& in, std::string& out) { return Iconv(cd, in, out); };
    // iconv's reading of the bytes when it is exactly one character.
    const auto oneChar = [&](const std::string& in, std::string& out) {
        size_t len = 0;
        if (!decode(in, out) || out.empty()) return false;
        DecodeUtf8At(out, 0, &len);
        return len == out.size();
    };
    std::string single[256];
    for (unsigned b = 0; b < 256; ++b)
        if (!oneChar(std::string(1, static_cast<char>(b)), single[b])) single[b] = "\uFFFD";
    for (unsigned code = 0; code < 0x10000; ++code) {
        const std::string in{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        std::string expected;
        if (!oneChar(in, expected)) expected = single[code >> 8] + single[code & 0xFF];
        ASSERT_EQ(FromCp932(in), expected) << Hex(in);
    }
    iconv_close(cd);
}

// Texts longer than the ones names and memos hold decode the same as their pieces.
TEST(TextCodec, LongTextsDecodeLikeTheirPieces)
{
    const std::string pieces[] = {"IMG_0001.JPG ", "\x8E\xCA\x90\x5E\x82\xCC", "\xB6\xD2\xD7", "a\xFF" "b", "\x81\x20"};
    for (const std::string& piece : pieces) {
        for (size_t times : {1, 100, 1000, 20000}) {
            std::string text, expected;
            for (size_t i = 0; i < times; ++i) text += piece;
            const std::string one = FromCp932(piece);
            for (size_t i = 0; i < times; ++i) expected += one;
            ASSERT_EQ(FromCp932(text), expected) << Hex(piece) << " x" << times;
        }
    }
}

TEST(TextCodec, UndecodableBytesBecomeReplacement)
{
    struct Case { std::string bytes; const char* text; };
    const Case cases[] = {
        {"\x81", "\uFFFD"},                 // lead byte cut off at the end
        {"\x81\x20x", "\uFFFD x"},          // lead byte before a byte that is no trail: the blank stays
        {"a\xFF" "b", "a\uFFFD" "b"},
        {"\xEF\xBB\xBF" "a\xC3", "a\uFFFD"}, // UTF-8 field with a broken sequence
        {"\xEF\xBB\xBF" "\xC0\xAF", "\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeField(c.bytes), c.text) << Hex(c.bytes);
}

TEST(TextCodec, TextFileDecodingOrder)
{
    struct Case { std::string bytes; const char* text; };
    const Case cases[] = {
        {"写真の説明\r\n", "写真の説明\r\n"},                     // UTF-8 without a mark
        {"\x8E\xCA\x90\x5E\x82\xCC\x90\xE0\x96\xBE\r\n", "写真の説明\r\n"}, // CP932
        {"\xEF\xBB\xBF" "写真", "写真"},                           // the mark is dropped
        {"\xEF\xBB\xBF" "\x8E\xCA", "\uFFFD\uFFFD"},               // the mark means UTF-8 even when it is not
        {"[autorun]\r\nlabel=\xB6\xD2\xD7", "[autorun]\r\nlabel=ｶﾒﾗ"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeTextFile(c.bytes), c.text) << Hex(c.bytes);

    EXPECT_EQ(EncodeTextFile("写真\r\n"), "\x8E\xCA\x90\x5E\r\n");
    EXPECT_EQ(EncodeTextFile("café"), "\xEF\xBB\xBF" "café");
    EXPECT_EQ(EncodeTextFile("plain text"), "plain text");
}

// "黻Ы" has a CP932 form, EA 84 84 5C, which is also valid UTF-8 ("ꄄ\"): written as CP932 it
// would read back as other text, so the file is written in UTF-8 with the mark.
TEST(TextCodec, TextFileWhoseCp932FormLooksLikeUtf8)
{
    std::ifstream in(KAVREL_SOURCE_DIR "/platform/tests/data/text-cp932-form-reads-as-utf8.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(text, "黻Ы");
    ASSERT_EQ(Hex(ToCp932(text)), "EA 84 84 5C");
    EXPECT_EQ(Hex(EncodeTextFile(text)), Hex("\xEF\xBB\xBF" + text));
    EXPECT_EQ(DecodeTextFile(EncodeTextFile(text)), text);
    // The catalogue field has no such doubt: its CP932 form stays.
    EXPECT_EQ(Hex(EncodeField(text)), "EA 84 84 5C");
    EXPECT_EQ(DecodeField(EncodeField(text)), text);
}

TEST(TextCodec, Utf8Decoding)
{
    struct Case { std::string bytes; char32_t cp; size_t len; bool valid; };
    const Case cases[] = {
        {"A", U'A', 1, true},         {"é", 0xE9, 2, true},  {"写", 0x5199, 3, true}, {"😀", 0x1F600, 4, true},
        {"\xC0\xAF", 0xC0, 1, false},    // overlong
        {"\xED\xA0\x80", 0xED, 1, false}, // surrogate
        {"\xE5\x86", 0xE5, 1, false},    // cut short
        {"\xF4\x90\x80\x80", 0xF4, 1, false}, // beyond U+10FFFF
        {"\x80", 0x80, 1, false},
    };
    for (const auto& c : cases) {
        size_t len = 0;
        EXPECT_EQ(static_cast<uint32_t>(DecodeUtf8At(c.bytes, 0, &len)), static_cast<uint32_t>(c.cp)) << Hex(c.bytes);
        EXPECT_EQ(len, c.len) << Hex(c.bytes);
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << Hex(c.bytes);
    }
}

// A name goes into a file URL as its own bytes: a name that is no UTF-8 is never decoded (and
// so never replaced) on the way, and the URL decodes back to the same bytes.
TEST(TextCodec, FileUrlsCarryTheNamesOwnBytes)
{
    struct Case { std::string host, url; };
    const Case cases[] = {
        {"/p/x\x93\xFA.jpg", "file:///p/x%93%FA.jpg"},
        {"/p/caf\xE9.jpg", "file:///p/caf%E9.jpg"},
        {"/p/写真 1.jpg", "file:///p/%E5%86%99%E7%9C%9F%201.jpg"},
        {"/p/100% #1?.jpg", "file:///p/100%25%20%231%3F.jpg"},
        {"/p/$(x);a:b@c,d.jpg", "file:///p/$(x);a:b@c,d.jpg"}, // sub-delimiters stay, as gio keeps them
        {"/p/a\\b\"c\".jpg", "file:///p/a%5Cb%22c%22.jpg"},
        {"/", "file:///"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileUrl(c.host), c.url) << c.host;
        EXPECT_EQ(HostPathOfFileUrl(c.url), c.host) << c.url;
    }
    // Other spellings of a local file URL, and URLs that name no local file.
    EXPECT_EQ(HostPathOfFileUrl("FILE://localhost/p/a%2fb%e5%86%99"), "/p/a/b\xE5\x86\x99");
    EXPECT_EQ(HostPathOfFileUrl("file:///p/a.jpg#top"), "/p/a.jpg");
    for (const char* none : {"http://host/a.jpg", "file://server/a.jpg", "file://", "file:", "/p/a.jpg", "file:///p/a%00b"})
        EXPECT_EQ(HostPathOfFileUrl(none), "") << none;
    // A "%" without two hexadecimal digits is taken as it is.
    EXPECT_EQ(PercentDecode("a%4"), "a%4");
    EXPECT_EQ(PercentDecode("%zz%41%6a%"), "%zzAj%");
    // The trash's form keeps "/" only.
    EXPECT_EQ(PercentEncode("/p/a b;c\x93", "/"), "/p/a%20b%3Bc%93");
}

TEST(TextCodec, UriLists)
{
    EXPECT_EQ(UriList({"file:///a", "file:///b%93"}), "file:///a\r\nfile:///b%93\r\n");
    EXPECT_EQ(UriList({}), "");
    EXPECT_EQ(UriListItems("# a comment\r\nfile:///a\r\n\r\n  file:///b \nfile:///c"),
              (std::vector<std::string>{"file:///a", "file:///b", "file:///c"}));
    EXPECT_TRUE(UriListItems("").empty());
}

TEST(TextCodec, InvalidUtf8IsReplacedForPeople)
{
    EXPECT_EQ(ReplaceInvalidUtf8("x\x93\xFA.jpg"), "x\uFFFD\uFFFD.jpg");
    EXPECT_EQ(ReplaceInvalidUtf8("写真\xE5\x86"), "写真\uFFFD\uFFFD");
    EXPECT_EQ(ReplaceInvalidUtf8("a:b"), "a:b");
}

// The whole-text checks and conversions skip runs of ASCII eight bytes at a time and decode the
// common two- and three-byte forms in line: wherever a good or bad sequence falls in the text,
// they agree with a walk of the text one character at a time.
TEST(TextCodec, WholeTextsAgreeWithACharacterByCharacterWalk)
{
    const std::string sequences[] = {
        "\xC2\x80", "\xDF\xBF", "\xC2", "\xC2\x41", "\xC1\xBF",                  // two bytes
        "\xE1\x80\x80", "\xEC\xBF\xBF", "\xEE\x80\x80", "\xEF\xBF\xBD", "\xE5\x86", // three bytes
        "\xE5\x41\x80", "\xE5\x86\x41", "\xE0\x80\x80", "\xE0\xA0\x80",
        "\xED\x9F\xBF", "\xED\xA0\x80", "\xF0\x9F\x98\x80", "\xF4\x90\x80\x80", "\x80", "\xFF",
        "写", "ｱ", "é",
    };
    for (size_t lead = 0; lead <= 9; ++lead) {
        for (const std::string& seq : sequences) {
            for (size_t tail : {size_t{0}, size_t{1}, size_t{8}}) {
                const std::string text = std::string(lead, 'A') + seq + std::string(tail, 'z');
                bool valid = true;
                std::string replaced, cp932;
                bool lossless = true;
                for (size_t i = 0; i < text.size();) {
                    size_t n = 0;
                    DecodeUtf8At(text, i, &n);
                    const bool bad = n == 1 && static_cast<unsigned char>(text[i]) >= 0x80;
                    if (bad) {
                        valid = lossless = false;
                        replaced += "\uFFFD";
                        cp932 += '?';
                    } else {
                        const std::string one = text.substr(i, n);
                        bool oneLossless = true;
                        replaced += one;
                        cp932 += ToCp932(one, &oneLossless);
                        lossless = lossless && oneLossless;
                    }
                    i += n;
                }
                SCOPED_TRACE(Hex(text));
                EXPECT_EQ(IsValidUtf8(text), valid);
                EXPECT_EQ(ReplaceInvalidUtf8(text), replaced);
                bool all = !lossless;
                EXPECT_EQ(ToCp932(text, &all), cp932);
                EXPECT_EQ(all, lossless);
                std::string appended = "kept";
                EXPECT_EQ(AppendCp932(appended, text), lossless);
                EXPECT_EQ(appended, "kept" + cp932);
            }
        }
    }
}
