// The template reader, the folder's list, the summary, the paper table and the paper choice.
#include "PrintTestSupport.h"
#include "TextCodec.h"
#include "modPTemp.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <clocale>

using namespace print_test;

namespace {

// A template of the lines given, CR LF between them.
std::string Tpl(std::initializer_list<std::string> lines)
{
    // The word line comes first because ParsePTemp refuses a text that does not start with it, so
    // callers pass only the lines below it.
    std::string t = "PrinterTemplate\r\n";
    for (const std::string& l : lines) t += l + "\r\n";
    return t;
}

// Parses a text that must be accepted. The check is an EXPECT, so a refusal fails the test with
// the text shown, but the record is still returned and the caller's checks go on. The path given
// here is the one that KeysAndValues looks for in t.Path.
PTempRec Read(const std::string& text)
{
    PTempRec t;
    EXPECT_EQ(ParsePTemp(t, text, "T:\\PTemp\\x.kvt"), 0) << text;
    return t;
}

} // namespace

// The word has to stand at the very first character, in upper or lower case. A blank or an empty
// line before it is enough for a refusal, while further words on the same line do no harm.
TEST(PTempReader, OnlyTextsThatStartWithTheWordAreTemplates)
{
    struct Case {
        std::string text;
        int32_t result;
    };
    const Case cases[] = {
        {"PrinterTemplate\r\nname=a\r\n", 0},
        {"printertemplate", 0},
        {"PRINTERTEMPLATE extra words\r\n", 0},
        {"\r\nPrinterTemplate\r\nname=a\r\n", -1},
        {" PrinterTemplate\r\nname=a\r\n", -1},
        {"PrinterTemplat", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        PTempRec t;
        // The marker shows that a refused text leaves the caller's record as it was.
        t.Name = "untouched";
        EXPECT_EQ(ParsePTemp(t, c.text, "p"), c.result) << c.text;
        if (c.result != 0) {
            EXPECT_EQ(t.Name, "untouched");
        }
    }
}

TEST(PTempReader, LfAndCrLfBothEndALine)
{
    // Templates edited on Linux end their lines with LF alone.
    const std::string crlf = Tpl({"name=Linux", "photonumbers=2", "photo1.area=1,2,3,4"});
    std::string lf = crlf;
    // Erasing one character at p removes the CR and leaves the LF. That place no longer matches,
    // so the loop moves on and ends once no pair is left.
    for (size_t p; (p = lf.find("\r\n")) != std::string::npos;) lf.erase(p, 1);
    for (const std::string& text : {crlf, lf}) {
        const PTempRec t = Read(text);
        EXPECT_EQ(t.Name, "Linux");
        EXPECT_EQ(t.PhotoNumbers, 2);
        // The count comes from the highest frame number plus one, here photo1 and so 2, and not
        // from photonumbers. PhotoFrames gets 3 frames with no photonumbers line at all.
        EXPECT_EQ(t.FrameCount, 2);
        EXPECT_EQ(PTempNameOfText(text), "Linux");
    }
}

TEST(PTempReader, KeysAndValues)
{
    // One template with a case per line: a comment behind an apostrophe, a key in capitals with
    // blanks and a tab around it, quotes, a key without a value, a word where a number belongs, an
    // unknown key, and a name after the end that must not count.
    const PTempRec t = Read(Tpl({
        "' name=comment",
        "description=a",
        "  Description\t= b ",
        "name=\"say \"\"hi\"\" \"",
        "unit=inches",
        "version",
        "backcolor=&HFF",
        "word.color=red",
        "bogus.key=1",
        "endtemplate",
        "name=after the end",
    }));
    // A second description line is appended to the first, with its outer blanks removed: "a" and "
    // b " give "ab".
    EXPECT_EQ(t.Description, "ab");
    // Inside quotes a doubled quote stands for one, and the blank before the closing quote is
    // kept, although blanks around an unquoted value are dropped.
    EXPECT_EQ(t.Name, "say \"hi\" ");
    EXPECT_EQ(t.Unit, 5);
    EXPECT_EQ(t.Version, ""); // a key without "=" has an empty value
    EXPECT_EQ(t.BackColor, 255);
    EXPECT_EQ(t.Word.Color, 0); // not a number: unset, then black
    EXPECT_EQ(t.Path, "T:\\PTemp\\x.kvt");
    // An unknown unit falls back to 6, the number these tests also pass to PrnSetScaleMode when
    // they work in millimetres.
    EXPECT_EQ(Read(Tpl({"unit=furlong"})).Unit, 6);
    EXPECT_EQ(Read(Tpl({"unit=CM"})).Unit, 7);
}

TEST(PTempReader, PaperSizesAndOrientation)
{
    struct Case {
        std::vector<std::string> lines;
        double w, h;
    };
    // Paper names match without regard to case. "210X297" is read neither as a name nor as a size
    // and gives 0 by 0. Orientation 2 exchanges the sides only when the paper is upright: A4 turns
    // to 297 by 210, but the double postcard already lies at 200 by 147 and stays. Orientation 1
    // turns nothing, so 300 by 200 remains wide.
    const Case cases[] = {
        {{"papersize=a4"}, 210, 297},
        {{"papersize=210X297"}, 0, 0},
        {{"papersize=100 x 150"}, 100, 150},
        {{"papersize= ハガキ "}, 100, 147},
        {{"papersize=A4", "orientation=2"}, 297, 210},
        {{"papersize=往復ハガキ", "orientation=2"}, 200, 147},
        {{"papersize=300 x 200", "orientation=1"}, 300, 200},
        {{"papersize=A4", "orientation=1"}, 210, 297},
    };
    for (const Case& c : cases) {
        // Built by hand because Tpl takes an initializer list, which cannot be made from the
        // vector of a case.
        std::string text = "PrinterTemplate\r\n";
        for (const std::string& l : c.lines) text += l + "\r\n";
        const PTempRec t = Read(text);
        EXPECT_EQ(t.PaperWidth, c.w) << c.lines[0];
        EXPECT_EQ(t.PaperHeight, c.h) << c.lines[0];
    }
    // The name keeps the spelling of the template; only the lookup of the size ignores case.
    EXPECT_EQ(Read(Tpl({"papersize=a4"})).PaperName, "a4");
}

TEST(PTempReader, PhotoFrames)
{
    // Naming frame 2 also creates frames 0 and 1. They get their own index as No and the default
    // anchor, but their area stays undefined, which is how a frame that only fills a gap can be
    // told apart.
    const PTempRec t = Read(Tpl({"photo2.area=10,10,50,50"}));
    ASSERT_EQ(t.FrameCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.Frames[i].No, i);
        EXPECT_EQ(t.Frames[i].Area.Defined, i == 2);
        EXPECT_EQ(t.Frames[i].Anchor, 4);
    }
    EXPECT_EQ(t.Frames[2].Area.Width, 50);

    // With no digits between "photo" and the dot, the key writes to frame 0.
    EXPECT_EQ(Read(Tpl({"photo.no=3"})).Frames[0].No, 3);
    // Area values are taken one by one, and a token that is empty or no number leaves its field
    // alone. The first line sets only Y to 5, the second only Height to 8, and Y survives the
    // second.
    const PTempRec partial = Read(Tpl({"photo0.area=x,5", "photo0.area=,,,8"}));
    EXPECT_TRUE(partial.Frames[0].Area.Defined);
    EXPECT_EQ(partial.Frames[0].Area.Y, 5);
    EXPECT_EQ(partial.Frames[0].Area.Height, 8);

    // Frame numbers are bounded; negative, unnumbered and oversized ones are skipped.
    for (const std::string key : {"photo1000.area", "photo-1.area", "photox.area", "photo", "photo99999999999.area"})
        EXPECT_EQ(Read(Tpl({key + "=1,2,3,4"})).FrameCount, 0) << key;
    // 999 is the highest number accepted, and since the lower frames are created with it, this
    // single line gives 1000 frames.
    EXPECT_EQ(Read(Tpl({"photo999.area=1,2,3,4"})).FrameCount, 1000);
}

TEST(PTempReader, PrintItems)
{
    // Five of these twelve lines are rejected: the line with three numbers instead of four, the
    // text with nothing after its fourth comma, the picture without a file name, the empty colour,
    // and the filled box with "x" among its numbers. The other seven become items in the order of
    // the lines, which the indexes below rely on.
    const PTempRec t = Read(Tpl({
        "print.line=1,2,3",
        "print.box=10,10,,20",
        "print.circle=1,2,3,4",
        "print.text=10, 20, 100, 30, a, b",
        "print.text=1,2,3,4,\"q \"\"x\"\"\"",
        "print.text=1,2,3,4,",
        "print.picture=1,2,3",
        "print.word.color=",
        "print.word.color=&HFFFF, 9",
        "print.draw.width=0.5",
        "print.word.name=",
        "print.fillbox=1,2,x,4",
    }));
    ASSERT_EQ(t.ItemCount, 7);
    ASSERT_EQ(t.Items.size(), 7u); // rejected lines leave no item
    EXPECT_EQ(t.Items[0].ItemType, 102);
    // An empty token between commas counts as 0, so "10,10,,20" still has its four numbers.
    EXPECT_EQ(t.Items[0].Numbers, (std::vector<double>{10, 10, 0, 20}));
    EXPECT_EQ(t.Items[1].ItemType, 104);
    // A circle reads three numbers; the fourth is dropped and does not reject the line.
    EXPECT_EQ(t.Items[1].Numbers, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(t.Items[2].ItemType, 100);
    // The text is everything after the fourth comma, so its own commas stay in it; only the blank
    // in front is removed.
    EXPECT_EQ(t.Items[2].Texts[0], "a, b");
    EXPECT_EQ(t.Items[2].Numbers, (std::vector<double>{10, 20, 100, 30}));
    EXPECT_EQ(t.Items[3].Texts[0], "q \"x\"");
    EXPECT_EQ(t.Items[4].ItemType, 1);
    // Only the first token is read. &HFFFF must come out as 65535 and not as -1, which is what a
    // signed 16-bit reading would make of it.
    EXPECT_EQ(t.Items[4].Longs, (std::vector<int32_t>{65535}));
    EXPECT_EQ(t.Items[5].ItemType, 10);
    EXPECT_EQ(t.Items[6].ItemType, 2); // "word.name" is always accepted
    EXPECT_EQ(t.Items[6].Texts[0], "");
}

TEST(PTempReader, HandEditedLinesOfMillionsOfCommasGiveTheFewNumbersRead)
{
    // What follows the numbers an item or an area reads is never looked at, however long.
    const std::string commas(3'000'000, ',');
    const PTempRec t = Read(Tpl({
        "print.line=1,2,3,4" + commas + "x",
        "print.circle=" + commas,           // empty tokens count as 0
        "print.word.color=255" + commas + "x",
        "print.text=1,2,3,4," + commas,     // the text is everything after the fourth comma
        "photo0.area=5,6,7,8" + commas + "x",
        "print.box=1,x" + commas,           // a token that is no number still rejects
    }));
    // Six lines give four items: photo0.area fills a frame and makes no item, and the box is
    // rejected for its "x".
    ASSERT_EQ(t.ItemCount, 4);
    EXPECT_EQ(t.Items[0].Numbers, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(t.Items[1].Numbers, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(t.Items[2].Longs, (std::vector<int32_t>{255}));
    EXPECT_EQ(t.Items[3].Texts[0], commas);
    EXPECT_EQ(t.Frames[0].Area.Height, 8);
}

TEST(PTempReader, ManyItemsAndLinesThatLookLikeItemsButAreNone)
{
    // Few items, many lines that are none: the list holds the items and little room besides.
    std::string text = "PrinterTemplate\r\nprint.box=1,2,3,4\r\n";
    // Even turns add a box whose second token is no number, ended by LF alone; odd turns add an
    // unknown print key in capitals after a blank. Both look like items until they are read
    // closely.
    for (int i = 0; i < 5000; ++i) text += i % 2 ? " PRINT.nothing=1\r\n" : "print.box=1,x,3,4\n";
    // The end word is recognised in mixed case with a tab before it and a blank behind it. The box
    // after it and the 5000 that follow must not be counted, so the total stays at 2.
    text += "print.line=5,6,7,8\r\n\tEndTemplate \r\nprint.box=9,9,9,9\r\n";
    for (int i = 0; i < 5000; ++i) text += "print.box=1,2,3,4\r\n";
    PTempRec t = Read(text);
    ASSERT_EQ(t.ItemCount, 2);
    EXPECT_EQ(t.Items[0].ItemType, 102);
    EXPECT_EQ(t.Items[1].ItemType, 101);
    EXPECT_EQ(t.Items[1].Numbers, (std::vector<double>{5, 6, 7, 8}));
    // Thousands of lines begin like items but only two are, so room reserved by counting such
    // lines would break this limit.
    EXPECT_LE(t.Items.capacity(), 100u);

    // Many items among as many lines that are none, and more after the end.
    text = "PrinterTemplate\r\n";
    // Every third turn writes a box with three empty tokens, one too few, which is rejected. That
    // leaves 4000 of 6000 boxes. Every fifth turn adds a commented line, which must not count
    // either.
    for (int i = 0; i < 6000; ++i)
        text += (i % 3 ? "print.box=" + std::to_string(i) + ",2,3,4\r\n" : std::string("print.box=,,\r\n")) +
                (i % 5 ? "" : "'print.line=1,2,3,4\r\n");
    // The end word also ends the template when an equals sign follows it.
    text += "endtemplate=\r\n";
    for (int i = 0; i < 6000; ++i) text += "print.box=1,2,3,4\r\n";
    t = Read(text);
    ASSERT_EQ(t.ItemCount, 4000);
    EXPECT_EQ(t.Items.size(), 4000u);
    EXPECT_EQ(t.Items[0].Numbers, (std::vector<double>{1, 2, 3, 4}));
    // The turns 0, 3, 6 and so on are rejected, so the first item comes from turn 1 and the last
    // from turn 5999.
    EXPECT_EQ(t.Items[3999].Numbers, (std::vector<double>{5999, 2, 3, 4}));
    // The limit is 4000 + 500 + 64 = 4564, below the 6000 box lines before the end, so reserving
    // one place for each of those lines would fail here.
    EXPECT_LE(t.Items.capacity(), 4000u + 4000u / 8 + 64);
}

TEST(PTempReader, FinishingFillsAndInheritsStyles)
{
    // With one frame area and nothing else, what is checked here is what finishing the template
    // fills in.
    const PTempRec bare = Read(Tpl({"photo0.area=1,1,1,1"}));
    EXPECT_EQ(bare.Word.Anchor, 0);
    EXPECT_EQ(bare.Word.Color, 0);
    EXPECT_EQ(bare.Word.Direction, 0);
    EXPECT_EQ(bare.Word.Size, 10);
    EXPECT_EQ(bare.Page.Format, "0");
    EXPECT_EQ(bare.TotalPage.Format, "0");
    EXPECT_EQ(bare.TimeStamp.Format, "YYYY/MM/DD");
    const PhotoFrameRec& f0 = bare.Frames[0];
    // Name and memo keep an empty format, while sizes get "0" and dates get a date pattern.
    EXPECT_EQ(f0.Name.Format, "");
    EXPECT_EQ(f0.Memo.Format, "");
    EXPECT_EQ(f0.FileSize.Format, "0");
    EXPECT_EQ(f0.Width.Format, "0");
    EXPECT_EQ(f0.Height.Format, "0");
    EXPECT_EQ(f0.CDate.Format, "YYYY/MM/DD");
    EXPECT_EQ(f0.UDate.Format, "YYYY/MM/DD");
    EXPECT_EQ(f0.Overlay.MaskColor, 0xFFFFFF);

    // Each style field is inherited separately. The page field sets only its size to 3 and still
    // takes colour 255, anchor 5 and direction 1 from the template's word style; the captions of
    // the frames inherit in the same way.
    const PTempRec t = Read(Tpl({
        "word.size=7", "word.color=255", "word.anchor=5", "word.direction=1", "word.name=IPAGothic",
        "page.word.size=3", "timestamp.word.color=65280",
        "overlay.mode=1", "overlay.picture=frame.png", "overlay.maskcolor=&HFF00FF",
        "photo0.name.word.anchor=2", "photo1.overlay.picture=own.png", "photo1.overlay.maskcolor=0",
    }));
    EXPECT_EQ(t.Page.Word.Size, 3);
    EXPECT_EQ(t.Page.Word.Color, 255);
    EXPECT_EQ(t.Page.Word.Anchor, 5);
    EXPECT_EQ(t.Page.Word.Direction, 1);
    EXPECT_EQ(t.Page.Word.FontName, ""); // the font name is never inherited
    EXPECT_EQ(t.TotalPage.Word.Size, 7);
    EXPECT_EQ(t.TimeStamp.Word.Color, 65280);
    EXPECT_EQ(t.Frames[0].Name.Word.Anchor, 2);
    EXPECT_EQ(t.Frames[0].Name.Word.Size, 7);
    EXPECT_EQ(t.Frames[0].UDate.Word.Color, 255);
    EXPECT_EQ(t.Frames[0].Memo.Word.FontName, "");
    EXPECT_EQ(t.Frames[0].Overlay.Picture, "frame.png");
    EXPECT_EQ(t.Frames[0].Overlay.MaskColor, 0xFF00FF);
    EXPECT_EQ(t.Frames[0].Overlay.Mode, 0); // the mode is not inherited
    EXPECT_EQ(t.Frames[1].Overlay.Picture, "own.png");
    // 0 is a colour that was set, not a missing one, so the template's &HFF00FF must not replace
    // it. A reader that took 0 for unset would fail here.
    EXPECT_EQ(t.Frames[1].Overlay.MaskColor, 0);
}

TEST(PTempReader, Numbers)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Overflowing values are refused instead of becoming infinity, and so are the words "inf" and
    // "nan", which the C library's own conversion would accept. 9007199254740993 is 2^53 + 1,
    // which a double cannot hold; it lies midway between two doubles and rounds to the even one,
    // ending in 992.
    const Case cases[] = {
        {"&HFF", true, 255},  {"&HFFFF", true, 65535}, {"&hff", true, 255},   {"1.5", true, 1.5},
        {"-2.5e1", true, -25}, {"+3", true, 3},        {" 7 ", true, 7},      {".5", true, 0.5},
        {"1e400", false, 0},  {"\"", false, 0},        {"1,5", false, 0},     {"inf", false, 0},
        {"nan", false, 0},    {"", false, 0},          {"&H", false, 0},      {"1e", false, 0},
        {"&HFFFFFFFFFFFFFFFFF", false, 0},
        // Plain decimals of up to 15 digits, and longer ones, come out correctly rounded.
        {"0.1", true, 0.1},   {"-0.3", true, -0.3},    {"5.", true, 5},       {"1.2.3", false, 0},
        {"123456789012345", true, 123456789012345.0},  {"1234567890123456", true, 1234567890123456.0},
        {"9007199254740993", true, 9007199254740992.0}, {"0.000000000000001", true, 1e-15},
        {"12345678901234.5", true, 12345678901234.5},  {"3.14159265358979", true, 3.14159265358979},
        {"00000000000000000007.5", true, 7.5},         {"-", false, 0},       {"+.", false, 0},
        {"1 2", false, 0},    {"7\t", true, 7},
    };
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(ParsePTempNumber(c.text, v), c.ok) << c.text;
        // The value is compared only for accepted texts; what a refused one leaves in v is not
        // tested.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // Minus zero keeps its sign.
    double zero = 0;
    ASSERT_TRUE(ParsePTempNumber("-0", zero));
    // Minus zero compares equal to zero, so only the sign bit can show the difference.
    EXPECT_TRUE(std::signbit(zero));
    // Values too large for their field are skipped, whatever the field.
    const PTempRec t = Read(Tpl({"photonumbers=4", "photonumbers=99999999999", "orientation=70000", "backcolor=1e400",
                                 "backcolor=\"", "word.size=1e400"}));
    // The second photonumbers does not fit, so the 4 read before it stays. Fields with no earlier
    // value keep their unset value, -1 for the back colour, or get the usual default, 10 for the
    // word size.
    EXPECT_EQ(t.PhotoNumbers, 4);
    EXPECT_EQ(t.Orientation, 0);
    EXPECT_EQ(t.BackColor, -1);
    EXPECT_EQ(t.Word.Size, 10);
}

TEST(PTempReader, NumbersIgnoreTheLocale)
{
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    double v = 0;
    EXPECT_TRUE(ParsePTempNumber("1.5", v));
    EXPECT_EQ(v, 1.5);
    EXPECT_FALSE(ParsePTempNumber("1,5", v));
    // The locale belongs to the whole process, so it is put back before the skip below leaves the
    // test; otherwise later tests would run with the German decimal comma.
    std::setlocale(LC_NUMERIC, old.c_str());
    // The checks above have run in either case. The skip reports that they ran without the locale
    // that makes them meaningful.
    if (!german) GTEST_SKIP() << "no de_DE.UTF-8 locale (setup.sh makes it)";
}

TEST(PTempReader, Cp932Utf8AndBomReadTheSame)
{
    const std::string text = Tpl({"name=写真 4 枚", "description=ハガキ用", "papersize=往復ハガキ"});
    const fs::path dir = TempDir("codes");
    // The same text is stored in three encodings: CP932, plain UTF-8, and UTF-8 behind a byte
    // order mark. The mark must be removed before the first word is compared, or the file would
    // not count as a template.
    WriteText(dir / "cp932.kvt", platform::ToCp932(text));
    WriteText(dir / "utf8.kvt", text);
    WriteText(dir / "bom.kvt", "\xEF\xBB\xBF" + text);
    for (const char* file : {"cp932.kvt", "utf8.kvt", "bom.kvt"}) {
        PTempRec t;
        ASSERT_EQ(LoadPTemp(t, Win(dir / file)), 0) << file;
        EXPECT_EQ(t.Name, "写真 4 枚") << file;
        EXPECT_EQ(t.Description, "ハガキ用") << file;
        EXPECT_EQ(t.PaperWidth, 200) << file;
        // The name can also be read without loading the whole record, and both ways must decode
        // the file alike.
        EXPECT_EQ(ReadPTempName(Win(dir / file)), "写真 4 枚") << file;
    }
}

TEST(PTempList, ListsNamedKvtFilesOnly)
{
    BindLibrary();
    const fs::path dir = TempDir("list");
    WriteText(dir / "one.kvt", Tpl({"name=One"}));
    // With two name lines, the list shows the first.
    WriteText(dir / "two.kvt", Tpl({"name=Two", "name=Second name"}));
    WriteText(dir / ".hidden.kvt", Tpl({"name=Hidden"}));
    WriteText(dir / "other.txt", Tpl({"name=Other"}));
    WriteText(dir / "unnamed.kvt", Tpl({"papersize=A4"}));
    // A name after the end word does not count, so this file is treated like the unnamed one.
    WriteText(dir / "late.kvt", Tpl({"endtemplate", "name=Late"}));
    WriteText(dir / "nottemplate.kvt", "name=Plain\r\n");
    // A folder whose name ends in .kvt must not be listed as a template.
    fs::create_directories(dir / "folder.kvt");

    std::vector<std::string> names, files;
    ASSERT_EQ(GetPTempList(Win(dir), names, files), 2);
    // The order in which a folder yields its files is not fixed, so the results are sorted.
    // Pairing first keeps each name with its own file.
    std::vector<std::pair<std::string, std::string>> got;
    for (size_t i = 0; i < names.size(); ++i) got.emplace_back(names[i], files[i]);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got[0], std::make_pair(std::string("One"), std::string("one.kvt")));
    EXPECT_EQ(got[1], std::make_pair(std::string("Two"), std::string("two.kvt")));
    EXPECT_EQ(ReadPTempName(Win(dir / "late.kvt")), "");
    EXPECT_EQ(ReadPTempName(Win(dir / "missing.kvt")), "");
    // A missing folder gives -1, which differs from the 0 of a folder without templates.
    EXPECT_EQ(GetPTempList(Win(dir / "missing"), names, files), -1);
}

TEST(PTempList, SummaryCountsFramesInUseAfterTheTurn)
{
    BindLibrary();
    const fs::path dir = TempDir("info");
    // photo3 creates frames 0 to 3. Frame 0 has an area and frame 1 only a memo area, and both
    // count as in use; frame 2 is empty and frame 3 has only a number. So 2 are in use, whatever
    // photonumbers says.
    WriteText(dir / "a.kvt", Tpl({"name=Sum", "version=2.1", "papersize=A4", "orientation=2", "photonumbers=3",
                                  "photo0.area=1,1,1,1", "photo1.memo.area=1,1,1,1", "photo3.no=1"}));
    PTempInfoRec info;
    // Starts at a value that is neither success nor failure, so the 0 below must have been written
    // by the call.
    int32_t result = 5;
    GetPTempInfo(result, info, Win(dir / "a.kvt"));
    ASSERT_EQ(result, 0);
    EXPECT_EQ(info.Name, "Sum");
    EXPECT_EQ(info.Version, "2.1");
    EXPECT_EQ(info.PaperWidth, 297);
    EXPECT_EQ(info.PaperHeight, 210);
    EXPECT_EQ(info.Orientation, 2);
    EXPECT_EQ(info.PhotoNumbers, 3);
    EXPECT_EQ(info.FramesInUse, 2);

    // A failed reading reports -1 and leaves the caller's summary alone.
    info.Name = "kept";
    GetPTempInfo(result, info, Win(dir / "missing.kvt"));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(info.Name, "kept");
}

TEST(PTempList, AReadingIsKeptWhileTheFileStaysAsItWas)
{
    BindLibrary();
    const fs::path dir = TempDir("reading");
    const fs::path file = dir / "a.kvt";
    WriteText(file, Tpl({"name=First", "photonumbers=2"}));
    WriteText(dir / "b.kvt", Tpl({"name=Other"}));
    PTempReading reading;
    const std::shared_ptr<const PTempRec> first = reading.Get(Win(file));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Name, "First");
    EXPECT_EQ(first->Path, Win(file));
    // Compares the pointers, not the contents: an unchanged file must give the very same record.
    EXPECT_EQ(reading.Get(Win(file)), first); // the same reading

    // Another size, or the same size written at another time, is read anew; so is another file.
    WriteText(file, Tpl({"name=Second", "photonumbers=12"}));
    const std::shared_ptr<const PTempRec> second = reading.Get(Win(file));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Name, "Second");
    EXPECT_EQ(second->PhotoNumbers, 12);
    // This text is exactly as long as the one before it, so the size cannot reveal the change and
    // only the time of writing can.
    WriteText(file, Tpl({"name=Thirds", "photonumbers=13"}));
    // Two writes in quick succession may carry the same time, so the time is moved on by five
    // seconds to make the difference certain.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    const std::shared_ptr<const PTempRec> third = reading.Get(Win(file));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->Name, "Thirds");
    EXPECT_EQ(third->PhotoNumbers, 13);
    EXPECT_EQ(reading.Get(Win(dir / "b.kvt"))->Name, "Other");
    EXPECT_EQ(reading.Get(Win(file))->Name, "Thirds");

    // A file gone, or no template any more, gives nothing; cleared, the file is read again.
    const std::shared_ptr<const PTempRec> kept = reading.Get(Win(file));
    reading.Clear();
    // A new record is expected although the file has not changed. Comparing addresses is sound
    // because kept still holds the old record, so its memory cannot be given to the new one.
    EXPECT_NE(reading.Get(Win(file)), kept);
    fs::remove(file);
    EXPECT_EQ(reading.Get(Win(file)), nullptr);
    WriteText(file, "name=Plain\r\n");
    EXPECT_EQ(reading.Get(Win(file)), nullptr);
    // A folder gives nothing as well, like a missing file or one that is no template.
    EXPECT_EQ(reading.Get(Win(dir)), nullptr);
    // What was handed out stays whole.
    EXPECT_EQ(kept->Name, "Thirds");
}

TEST(PTempPaper, TableHoldsSeventeenPapers)
{
    std::vector<std::string> names;
    std::vector<double> w, h;
    std::vector<int16_t> codes;
    ASSERT_EQ(GetPaperTable(names, w, h, codes), 17);
    // The position in the table is tested together with the code, so inserting or reordering
    // papers fails here. 9 and 43 are the Windows paper codes for A4 and the Japanese postcard.
    EXPECT_EQ(names[5], "A4");
    EXPECT_EQ(codes[5], 9);
    EXPECT_EQ(names[14], "ハガキ");
    EXPECT_EQ(codes[14], 43);
    EXPECT_EQ(names[15], "往復ハガキ");
    // The double postcard is listed lying on its side, which is why orientation 2 leaves it
    // unturned in PaperSizesAndOrientation.
    EXPECT_GT(w[15], h[15]);
    EXPECT_EQ(names[16], "フォトカード");
}

namespace {

struct PaperCall {
    int16_t code;
    float w, h;
};
// Global because the setter is given a plain function, which has no object to keep the calls in.
// The test clears the list before each case.
std::vector<PaperCall> g_paperCalls;
void RecordPaper(int16_t code, float w, float h) { g_paperCalls.push_back({code, w, h}); }

} // namespace

TEST(PTempPaper, SelectPTempPaperChoosesByCodeOrSize)
{
    struct Case {
        int16_t code;
        double w, h;
        bool called;
        PaperCall sent;
    };
    // Code -1 chooses by size: 297 by 210 finds A4 lying on its side, and 210.9 by 296.2 is still
    // A4, being less than 1 mm off, though the size is passed on unrounded. 123 by 456 matches
    // nothing and goes out as 256 with its measures. A given code such as 11 is sent with size 0
    // by 0, and code 0 makes no call.
    const Case cases[] = {
        {-1, 100, 147, true, {43, 100, 147}},   {-1, 297, 210, true, {9, 297, 210}},
        {-1, 123, 456, true, {256, 123, 456}}, {-1, 210.9, 296.2, true, {9, 210.9f, 296.2f}},
        {-1, 200, 147, true, {256, 200, 147}}, {11, 210, 297, true, {11, 0, 0}},
        {0, 210, 297, false, {}},
    };
    // The setter hands back the one it replaces, so it can be restored at the end;
    // AutomaticPaperReachesThePrinter needs the calls to arrive at the printer again.
    const PTempPaperSetter old = SetPTempPaperSetter(&RecordPaper);
    for (const Case& c : cases) {
        g_paperCalls.clear();
        SelectPTempPaper(c.code, c.w, c.h);
        ASSERT_EQ(g_paperCalls.size(), c.called ? 1u : 0u) << c.w << "x" << c.h;
        // With no call recorded there is no first element to look at.
        if (!c.called) continue;
        EXPECT_EQ(g_paperCalls[0].code, c.sent.code) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(g_paperCalls[0].w, c.sent.w);
        EXPECT_FLOAT_EQ(g_paperCalls[0].h, c.sent.h);
    }
    SetPTempPaperSetter(old);
}

TEST(PTempPaper, AutomaticPaperReachesThePrinter)
{
    // The same choice without the recorder, on a printer that offers A5, postcard and A4, so the
    // chosen code has to arrive at the printer itself.
    ScriptedPrinter p = OfficePrinter();
    p.Papers = {A5(), Postcard(), A4()};
    ScriptedPrinters printers({p});
    ASSERT_EQ(PrnStartJob("Office"), 0);
    PrnSetScaleMode(6);
    SelectPTempPaper(-1, 100, 147);
    EXPECT_EQ(PrnCurrentPrinter()->PaperCode(), 43);
    SelectPTempPaper(-1, 297, 210);
    EXPECT_EQ(PrnCurrentPrinter()->PaperCode(), 9);
}

TEST(PTempDefaults, ShipAndInstallWhenMissing)
{
    BindLibrary();
    ASSERT_EQ(DefaultPTemps().size(), 4u);
    std::vector<int32_t> photos;
    for (const DefaultPTemp& d : DefaultPTemps()) {
        const std::string text = d.Text;
        // The first LF must directly follow the first CR. A text with no CR LF also fails, since
        // npos + 1 wraps round to 0.
        EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << d.FileName; // CR LF
        PTempRec t;
        ASSERT_EQ(ParsePTemp(t, text, d.FileName), 0) << d.FileName;
        EXPECT_FALSE(t.Name.empty());
        // A shipped template has to use as many frames as the number of photos it announces.
        EXPECT_EQ(FramesInUse(t), t.PhotoNumbers) << d.FileName;
        photos.push_back(t.PhotoNumbers);
    }
    EXPECT_EQ(photos, (std::vector<int32_t>{1, 2, 4, 1}));

    // The PTemp folder itself is not created here, so the installation has to make it.
    const fs::path dir = TempDir("defaults") / "PTemp";
    WriteText(fs::path(dir.string() + "-x"), ""); // a neighbour, not the folder
    EXPECT_EQ(InstallDefaultPTemps(Win(dir)), 4);
    // One file is replaced by a user's own and another removed. The next installation must write
    // only the removed one and leave the user's text in place.
    WriteText(dir / "Photo2A4.kvt", Tpl({"name=Mine"}));
    fs::remove(dir / "Photo1A4.kvt");
    EXPECT_EQ(InstallDefaultPTemps(Win(dir)), 1); // only the missing one
    EXPECT_EQ(ReadPTempName(Win(dir / "Photo2A4.kvt")), "Mine");
    std::vector<std::string> names, files;
    EXPECT_EQ(GetPTempList(Win(dir), names, files), 4);
    EXPECT_NE(ReadAll(dir / "PostCard.kvt").find("\r\n"), std::string::npos);
}

// "A4 4枚" as the first version wrote it (the file in data/, as it lies in a user's folder)
// promised the sizes and printed the names only. Start-up renews a file that still holds those
// bytes; a file edited since, saved again in another form, or the user's own under that name is
// left as it is.
TEST(PTempDefaults, AnUneditedEarlierTextIsRenewedAnyOtherFileStays)
{
    BindLibrary();
    const std::string earlier = ReadAll(fs::path(KAVREL_SOURCE_DIR) / "print/tests/data/Photo4A4-names-only.kvt");
    // Searches only for the plain ASCII part of the name, which reads the same before the file is
    // decoded.
    ASSERT_NE(earlier.find("name=A4 4"), std::string::npos);
    std::string current;
    for (const DefaultPTemp& d : DefaultPTemps())
        if (std::string(d.FileName) == "Photo4A4.kvt") current = d.Text;
    // If the two texts were equal, the check for a renewed file below would pass even when nothing
    // was rewritten.
    ASSERT_NE(current, platform::DecodeTextFile(earlier));
    std::string edited = earlier;
    // 13 is the length of "word.size=3.5", and the new text is just as long. The file keeps its
    // size, so a comparison by size alone would miss the edit.
    edited.replace(edited.find("word.size=3.5"), 13, "word.size=4.0");
    const struct {
        const char* what;
        std::string bytes;
        bool renewed;
    } cases[] = {
        {"as written", earlier, true},
        {"edited", edited, false},
        {"a line added", earlier + "' mine\r\n", false},
        {"cut short", earlier.substr(0, earlier.size() - 2), false},
        {"saved again as UTF-8", "\xEF\xBB\xBF" + platform::DecodeTextFile(earlier), false},
        {"the user's own", Tpl({"name=Mine"}), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives each case a folder of its own, so no files are left over from the case
        // before.
        const fs::path dir = TempDir("earlier-" + std::to_string(n++)) / "PTemp";
        fs::create_directories(dir);
        WriteText(dir / "Photo4A4.kvt", c.bytes);
        // The other three templates are missing and are written in each case, so 3 means the file
        // was left alone and 4 that it was renewed too.
        EXPECT_EQ(InstallDefaultPTemps(Win(dir)), c.renewed ? 4 : 3);
        if (c.renewed) EXPECT_EQ(platform::DecodeTextFile(ReadAll(dir / "Photo4A4.kvt")), current);
        else EXPECT_EQ(ReadAll(dir / "Photo4A4.kvt"), c.bytes);
        // The next start finds nothing to write.
        EXPECT_EQ(InstallDefaultPTemps(Win(dir)), 0);
    }
}
