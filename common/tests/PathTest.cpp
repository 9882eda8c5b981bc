/*
 * Checks the text helpers that split paths, compare and vet file names, find blanks, round up
 * divisions and word byte sizes, plus one that finds the checked radio button. Most tests walk a
 * table whose rows pair an input with the wanted result and name the failing row in the message.
 * The rules therefore sit mainly in the rows, and a change of behaviour should show up as a
 * changed row.
 */
#include "modFileCom.h"
#include "modStdLib.h"

#include <QApplication>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <string>

TEST(PathAnatomy, TakesPathsApart)
{
    // The root is a drive or \\server\share. The folder part keeps its closing backslash only
    // directly under the root: "D:\a.jpg" gives "D:\", but "D:\dir\a.jpg" gives "D:\dir". Without
    // a root nothing is split off as a folder, so "dir\a.jpg" is all file name. The extension is
    // sought in the last part only, so the dot in "D:\my.dir\file" does not count.
    struct Case { const char* path; const char* root; const char* noRoot; const char* dir; const char* file; const char* ext; const char* noExt; };
    const Case cases[] = {
        {"D:\\dir\\a.jpg", "D:", "\\dir\\a.jpg", "D:\\dir", "a.jpg", "jpg", "D:\\dir\\a"},
        {"D:\\dir\\sub\\a.jpg", "D:", "\\dir\\sub\\a.jpg", "D:\\dir\\sub", "a.jpg", "jpg", "D:\\dir\\sub\\a"},
        {"D:\\a.jpg", "D:", "\\a.jpg", "D:\\", "a.jpg", "jpg", "D:\\a"},
        {"D:a.jpg", "D:", "a.jpg", "D:", "a.jpg", "jpg", "D:a"},
        {"D:\\dir\\", "D:", "\\dir\\", "D:\\dir", "", "", "D:\\dir\\"},
        {"D:\\", "D:", "\\", "D:\\", "", "", "D:\\"},
        {"\\\\srv\\sh\\a.jpg", "\\\\srv\\sh", "\\a.jpg", "\\\\srv\\sh\\", "a.jpg", "jpg", "\\\\srv\\sh\\a"},
        {"\\\\srv\\sh", "\\\\srv\\sh", "", "\\\\srv\\sh", "", "", "\\\\srv\\sh"},
        {"\\\\srv", "", "", "", "\\srv", "", "\\\\srv"},
        {"dir\\a.jpg", "", "", "", "dir\\a.jpg", "jpg", "dir\\a"},
        {"archive.tar.gz", "", "", "", "archive.tar.gz", "gz", "archive.tar"},
        {"D:\\my.dir\\file", "D:", "\\my.dir\\file", "D:\\my.dir", "file", "", "D:\\my.dir\\file"},
        {"D:\\dir\\.cfg", "D:", "\\dir\\.cfg", "D:\\dir", ".cfg", "cfg", "D:\\dir\\"},
        {"D:\\dir\\name.", "D:", "\\dir\\name.", "D:\\dir", "name.", "", "D:\\dir\\name"},
        {"", "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PathRootName(c.path), c.root);
        EXPECT_EQ(PathNoRoot(c.path), c.noRoot);
        EXPECT_EQ(PathDirName(c.path), c.dir);
        EXPECT_EQ(PathFileName(c.path), c.file);
        EXPECT_EQ(PathExt(c.path), c.ext);
        EXPECT_EQ(PathNoExt(c.path), c.noExt);
    }
}

TEST(PathAnatomy, BackSlashesAddedAndCut)
{
    // Both functions trim surrounding blanks. Cutting removes at most one backslash and leaves
    // "D:\" whole, since "D:" alone is not the drive's root folder. The empty text stays empty
    // even when a backslash is to be added.
    struct Case { const char* in; const char* added; const char* cut; };
    const Case cases[] = {
        {"D:\\dir", "D:\\dir\\", "D:\\dir"},
        {"D:\\dir\\", "D:\\dir\\", "D:\\dir"},
        {"D:\\", "D:\\", "D:\\"},
        {"D:", "D:\\", "D:"},
        {"\\", "\\", ""},
        {"", "", ""},
        {"  D:\\dir\\  ", "D:\\dir\\", "D:\\dir"},
        {"D:\\dir\\\\", "D:\\dir\\\\", "D:\\dir\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddBackSlash(c.in), c.added) << c.in;
        EXPECT_EQ(CutBackSlash(c.in), c.cut) << c.in;
    }
}

TEST(FileNameComp, ZeroOnlyForTheSameName)
{
    // The wanted values are exact, so the result must be -1, 0 or 1 and not just carry the right
    // sign. Digits are compared one by one, not as numbers: "img2" comes after "IMG10" because 2
    // follows 1.
    struct Case { const char* a; const char* b; int want; };
    const Case cases[] = {
        {"photo.jpg", "photo.jpg", 0},
        {"写真.jpg", "写真.jpg", 0},
        // Linux names are case-sensitive: a case difference is another entry, ordered by code units.
        {"Photo.JPG", "photo.jpg", -1},
        {"photo.jpg", "Photo.JPG", 1},
        // Full-width and half-width forms and kana types are different names.
        {"ＡＢＣ", "ABC", 1},
        {"ABC", "ＡＢＣ", -1},
        {"ｶﾒﾗ", "カメラ", 1},
        {"かめら", "カメラ", -1},
        // For people: ordered by the Japanese collation, case ignored.
        {"a.jpg", "B.jpg", -1},
        {"B.jpg", "a.jpg", 1},
        {"img2", "IMG10", 1},
        {"あ", "い", -1},
        {"か", "が", -1},
        {"", "a", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(FileNameComp(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(FileNameComp, CaseVariantsSortTogetherAndConsistently)
{
    // "Photo" and "photo" are different names but neighbours, both before "pictures".
    EXPECT_LT(FileNameComp("Photo", "pictures"), 0);
    EXPECT_LT(FileNameComp("photo", "Pictures"), 0);
    // Swapping the arguments must flip the sign, or a sort would depend on the order of its input.
    EXPECT_EQ(FileNameComp("Photo", "photo"), -FileNameComp("photo", "Photo"));
    // A supplementary character sorts by its UTF-16 surrogates when the collator ties.
    EXPECT_NE(FileNameComp("\xF0\xA0\xAE\xB7", "\xEF\xBD\x9E"), 0);
}

// A host name's characters a Windows name cannot hold live in the program as private codes
// (U+F000 + the character, U+F700 + a byte that begins no character); names sort by what people
// read of them, never by those codes.
TEST(FileNameComp, EscapedCharactersSortAsPeopleReadThem)
{
    const std::string colon = "\xEF\x80\xBA"; // U+F03A, the escape of ":"
    struct Case {
        std::string before, after;
    };
    // In each row the private code has to be weighed as the character it stands for. "a:b.jpg"
    // comes before "apple.jpg" because ":" sorts before "p", whereas the raw code U+F03A would be
    // compared as some other character.
    const Case cases[] = {
        {"a" + colon + "b.jpg", "apple.jpg"},
        {"x" + colon + "y.jpg", "xzy.jpg"},
        {"1" + colon + "2.jpg", "12.jpg"},
        {"a\xEF\x80\xAA.jpg", "a0.jpg"},                    // "*"
        {"a\xEF\x80\xBF.jpg", "ab.jpg"},                    // "?"
        {"a\xEF\x80\xA2.jpg", "ab.jpg"},                    // '"'
        {"a\xEF\x80\xBC.jpg", "ab.jpg"},                    // "<"
        {"a\xEF\x80\xBE.jpg", "ab.jpg"},                    // ">"
        {"a\xEF\x81\xBC.jpg", "ab.jpg"},                    // "|"
        {"a\xEF\x81\x9C.jpg", "ab.jpg"},                    // "\\"
        {"\xE3\x81\x82.jpg", "\xEF\x9E\x93.jpg"},          // "あ" before U+FFFD (the byte 0x93)
        {"C:\\a" + colon + "b\\", "C:\\apple\\"},          // in a folder's path too
    };
    for (const Case& c : cases) {
        EXPECT_LT(FileNameComp(c.before, c.after), 0) << c.before << " / " << c.after;
        EXPECT_GT(FileNameComp(c.after, c.before), 0) << c.before << " / " << c.after;
        EXPECT_LT(TextComp(c.before, c.after), 0) << c.before << " / " << c.after;
    }
    // Still another name than one that reads the same.
    EXPECT_NE(FileNameComp("a" + colon + "b", "a:b"), 0);
    EXPECT_EQ(FileNameComp("a" + colon + "b", "a:b"), -FileNameComp("a:b", "a" + colon + "b"));
    EXPECT_EQ(PeopleOrderText("a" + colon + "b.jpg"), "a:b.jpg");
    // U+F793 stands for the lone byte 0x93, which is no character, so it reads as U+FFFD. The next
    // line's U+FF5E lies outside the escape codes and stays as it is.
    EXPECT_EQ(PeopleOrderText("x\xEF\x9E\x93.jpg"), "x\xEF\xBF\xBD.jpg");
    EXPECT_EQ(PeopleOrderText("plain \xEF\xBD\x9E.jpg"), "plain \xEF\xBD\x9E.jpg");
}

TEST(CheckFileName, Codes)
{
    // The disk check of a given name refuses control characters as well; the refusal names the
    // first character refused as a person reads it.
    struct Case { const char* name; int16_t code; int16_t disk; const char* refused; };
    // Code 3 accepts the name, 1 means it has a colon or backslash but none of the other forbidden
    // characters, and 0 means it has one of those. A control character lowers the disk code from 3
    // to 0 but leaves a 1 alone, as in "a:\n". Control characters below 0x20 are shown by their
    // picture at U+2400 plus the code, so a line feed, 0x0A, gives U+240A; 0x7F has its own
    // picture, and 0x85 is spelled "U+0085".
    const Case cases[] = {
        {"a.jpg", 3, 3, ""}, {"写真 (1).jpg", 3, 3, ""}, {"a:b", 1, 1, ":"}, {"a\\b", 1, 1, "\\"},
        {"a\\b*c", 0, 0, "\\"}, {"a/b", 0, 0, "/"}, {"a?", 0, 0, "?"}, {"\"a\"", 0, 0, "\""}, {"<a>", 0, 0, "<"},
        {"a|b", 0, 0, "|"}, {"mi\nsc2", 3, 0, "\u240A"}, {"a\tb", 3, 0, "\u2409"}, {"a\rb", 3, 0, "\u240D"},
        {"\x1F", 3, 0, "\u241F"}, {"a\x7F", 3, 0, "\u2421"}, {"a\xC2\x85" "b", 3, 0, "U+0085"},
        {"a\xC2\x9F", 3, 0, "U+009F"}, {"a\xC2\xA0" "b", 3, 3, ""}, {"caf\xC3\xA9", 3, 3, ""}, {"a:\n", 1, 1, ":"},
        {"\t:", 1, 1, "\u2409"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckFileName(c.name), c.code) << c.name;
        EXPECT_EQ(DiskNameCheck(c.name), c.disk) << c.name;
        EXPECT_EQ(DiskNameRefusal(c.name), c.refused) << c.name;
        EXPECT_EQ(DiskNameRefusal(c.name).empty(), c.disk == 3) << c.name;
    }
}

TEST(FindBlankOutQuote, FirstBlankOutsideQuotes)
{
    // Positions count from 1 and 0 means none. In the first row the blank inside the quotes, at
    // 12, is passed over and the one after the closing quote is at 25. A quote that never closes
    // hides all blanks after it.
    struct Case { const char* text; int32_t pos; };
    const Case cases[] = {
        {"\"C:\\Program Files\\x.exe\" arg", 25},
        {"plain", 0},
        {"a b", 2},
        {"a\tb", 2},
        {"\"open quote never closes", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(FindBlankOutQuote(c.text), c.pos) << c.text;
}

TEST(CeilDiv, RoundsUpAndGuardsZero)
{
    struct Case { int32_t a, b, want; };
    // Rounding goes towards positive infinity, so -7 / 2 = -3.5 gives -3. A zero divisor gives 0,
    // and INT32_MIN / -1, which would overflow, is held at INT32_MAX.
    const Case cases[] = {{10, 3, 4}, {9, 3, 3}, {0, 3, 0}, {5, 0, 0}, {1, 1, 1}, {-7, 2, -3}, {INT32_MIN, -1, INT32_MAX}};
    for (const Case& c : cases) EXPECT_EQ(CeilDiv(c.a, c.b), c.want) << c.a << "/" << c.b;
}

TEST(ByteSizeText, Units)
{
    struct Case { int64_t n; const char* text; };
    // The unit is chosen before rounding: 1,048,575 bytes is just under 1 MB, so it stays in KB,
    // and 1023.999 rounds to 1,024. At most two decimals are shown, without trailing zeros: 1100 /
    // 1024 = 1.074 gives 1.07, and 2560 gives 2.5.
    const Case cases[] = {
        {0, "0 バイト （0 バイト）"},
        {512, "512 バイト （512 バイト）"},
        {1023, "1,023 バイト （1,023 バイト）"},
        {1024, "1 KB （1,024 バイト）"},
        {2560, "2.5 KB （2,560 バイト）"},
        {1100, "1.07 KB （1,100 バイト）"},
        {1572864, "1.5 MB （1,572,864 バイト）"},
        {1048575, "1,024 KB （1,048,575 バイト）"},
        {int64_t{3} << 30, "3 GB （3,221,225,472 バイト）"},
        {int64_t{5} << 40, "5 TB （5,497,558,138,880 バイト）"},
    };
    for (const Case& c : cases) EXPECT_EQ(ByteSizeText(c.n), c.text) << c.n;
}

TEST(GetOptionIndex, FirstCheckedButtonOrDefault)
{
    QWidget box;
    // The buttons are children of box but live on the stack, so they must be declared after it.
    // They are then destroyed first and detach themselves; otherwise box would try to delete them.
    QRadioButton a(&box), b(&box), c(&box);
    std::vector<QAbstractButton*> buttons{&a, &b, &c};
    EXPECT_EQ(GetOptionIndex(buttons, 0), 0);
    EXPECT_EQ(GetOptionIndex({}, 7), 7);
    c.setChecked(true);
    EXPECT_EQ(GetOptionIndex(buttons, 0), 2);
    // Radio buttons under one parent exclude each other, so checking b unchecks c and the index
    // moves from 2 to 1.
    b.setChecked(true);
    EXPECT_EQ(GetOptionIndex(buttons, 0), 1);
}
