// Folder memo files: finding a picture's paragraph, reading "Info.txt" in either encoding, and
// writing the export file.
#include "modPicAnalize.h"

#include "PictureTestSupport.h"
#include "SystemServices.h"
#include "TextCodec.h"
#include "modSettings.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace picture_test;

namespace {

std::string AsText(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }
std::vector<uint8_t> AsBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

} // namespace

TEST(FolderMemo, ParagraphsStartWithTheirNameLine)
{
    const std::string info = "a.jpg\r\nsunset\r\n\r\nb.jpg\r\nsea\r\n";
    struct Case { const char* what; std::string text, name, paragraph; };
    const Case cases[] = {
        {"first paragraph", info, "a.jpg", "a.jpg\r\nsunset\r\n"},
        {"last paragraph runs to the end", info, "b.jpg", "b.jpg\r\nsea\r\n"},
        {"inside a longer name", "xa.jpg\r\nmemo\r\n\r\na.jpg\r\nsun\r\n", "a.jpg", "a.jpg\r\nsun\r\n"},
        {"one character before the name", "xa.jpg\r\nmemo\r\n", "a.jpg", ""},
        {"last line without a line break", "b.jpg\r\nsea\r\n\r\na.jpg", "a.jpg", ""},
        {"a line in other letter case heads the paragraph", "A.JPG\r\nbig\r\n", "a.jpg", "A.JPG\r\nbig\r\n"},
        {"the exact line comes first", "A.JPG\r\nbig\r\n\r\na.jpg\r\nsmall\r\n", "a.jpg", "a.jpg\r\nsmall\r\n"},
        {"even inside another paragraph", "A.JPG\r\nbig\r\n\r\nb.jpg\r\na.jpg\r\n", "a.jpg", "a.jpg\r\n"},
        {"other letters than ASCII are not folded", "Ａ.jpg\r\nwide\r\n", "ａ.jpg", ""},
        {"a name line after a single line break", "title\r\na.jpg\r\nsun\r\n\r\nb.jpg\r\n", "a.jpg", "a.jpg\r\nsun\r\n"},
        {"a name line after a leading empty line", "\r\na.jpg\r\nsun\r\n", "a.jpg", "a.jpg\r\nsun\r\n"},
        {"a memo line equal to another name", "b.jpg\r\nsee also\r\na.jpg\r\n\r\na.jpg\r\nmine\r\n", "a.jpg",
         "a.jpg\r\nmine\r\n"},
        {"name not followed by a line break", "a.jpgx\r\n\r\na.jpg\r\nok\r\n", "a.jpg", "a.jpg\r\nok\r\n"},
        {"empty name", info, "", ""},
        {"Japanese name", "写真.jpg\r\n夕焼け\r\n", "写真.jpg", "写真.jpg\r\n夕焼け\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t start = 0, length = 0;
        const bool found = FindMemoParagraph(c.text, c.name, start, length);
        EXPECT_EQ(found, !c.paragraph.empty());
        if (found) {
            EXPECT_EQ(c.text.substr(start, length), c.paragraph);
        }
    }
}

TEST(FolderMemo, WritingPutsTheParagraphInPlace)
{
    const std::string abc = "a.jpg\r\none\r\n\r\nb.jpg\r\ntwo\r\n\r\nc.jpg\r\nthree\r\n\r\n";
    struct Case { const char* what; std::string text, name, memo, result; };
    const Case cases[] = {
        {"new file", "", "c.jpg", "line 1\r\n\r\nline 2", "c.jpg\r\nline 1\r\n \r\nline 2\r\n\r\n"},
        {"memo with its name line", "", "c.jpg", "c.jpg\r\nx\r\n", "c.jpg\r\nx\r\n\r\n"},
        {"name line in other case is not the name", "", "c.jpg", "C.JPG\r\nx", "c.jpg\r\nC.JPG\r\nx\r\n\r\n"},
        {"paragraph headed in other case", "A.JPG\r\nold\r\n\r\nb.jpg\r\n2\r\n\r\n", "a.jpg", "new",
         "a.jpg\r\nnew\r\n\r\nb.jpg\r\n2\r\n\r\n"},
        {"paragraph after a title line", "title\r\na.jpg\r\nold\r\n\r\nb.jpg\r\n2\r\n\r\n", "a.jpg", "new",
         "title\r\na.jpg\r\nnew\r\n\r\nb.jpg\r\n2\r\n\r\n"},
        {"removed after a title line, which keeps its empty line", "title\r\na.jpg\r\nold\r\n\r\nb.jpg\r\n2\r\n\r\n",
         "a.jpg", "", "title\r\n\r\nb.jpg\r\n2\r\n\r\n"},
        {"memo starting with a line break", "", "c.jpg", "\r\nx", "c.jpg\r\n \r\nx\r\n\r\n"},
        {"several empty lines", "", "c.jpg", "a\r\n\r\n\r\nb", "c.jpg\r\na\r\n \r\n \r\nb\r\n\r\n"},
        {"middle replaced in place", abc, "b.jpg", "new", "a.jpg\r\none\r\n\r\nb.jpg\r\nnew\r\n\r\nc.jpg\r\nthree\r\n\r\n"},
        {"middle removed", abc, "b.jpg", "", "a.jpg\r\none\r\n\r\nc.jpg\r\nthree\r\n\r\n"},
        {"last replaced", abc, "c.jpg", "3", "a.jpg\r\none\r\n\r\nb.jpg\r\ntwo\r\n\r\nc.jpg\r\n3\r\n\r\n"},
        {"appended", abc, "d.jpg", "4", abc + "d.jpg\r\n4\r\n\r\n"},
        {"appended to a file without its last empty line", "a.jpg\r\none", "d.jpg", "4",
         "a.jpg\r\none\r\n\r\nd.jpg\r\n4\r\n\r\n"},
        {"paragraph at the end without empty line", "a.jpg\r\none\r\n\r\nb.jpg\r\ntwo\r\n", "b.jpg", "2",
         "a.jpg\r\none\r\n\r\nb.jpg\r\n2\r\n\r\n"},
        {"nothing to remove", abc, "d.jpg", "", abc},
        // Else the line would head an empty paragraph before the new one, and be read first.
        {"the name as the last line without its line break", "b.jpg\r\nsea\r\n\r\na.jpg", "a.jpg", "4",
         "b.jpg\r\nsea\r\n\r\na.jpg\r\n4\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PutMemoParagraph(c.text, c.name, c.memo), c.result);
    }
}

TEST(FolderMemo, InfoTxtInCP932OrUTF8AndTheExportFile)
{
    BindLibrary();
    const fs::path dir = TempDir("memo");
    const std::string pic = Win(dir / "写真.jpg");
    // "写真.jpg\r\n夕焼け\r\n" in CP932.
    const std::vector<uint8_t> cp932 = {0x8E, 0xCA, 0x90, 0x5E, '.', 'j', 'p', 'g', '\r', '\n',
                                        0x97, 0x5B, 0x8F, 0xC4, 0x82, 0xAF, '\r', '\n'};
    const std::string want = "写真.jpg\r\n夕焼け\r\n";
    for (const std::vector<uint8_t>& bytes :
         {cp932, AsBytes(want), AsBytes("\xEF\xBB\xBF" + want)}) {
        WriteBytes(dir / "Info.txt", bytes);
        std::string memo;
        EXPECT_EQ(ReadInfoTxtMemo(memo, pic, 2), 13);
        EXPECT_EQ(memo, want);
        EXPECT_EQ(ReadInfoTxtMemo(memo, pic, 1), 0);
        EXPECT_EQ(memo, "");
        EXPECT_EQ(ReadInfoTxtMemo(memo, pic, 0), 0);
    }
    std::string memo = "old";
    GetInfoTxtParagraph(memo, Win(dir / "other.jpg"));
    EXPECT_EQ(memo, "");
    fs::remove(dir / "Info.txt");
    EXPECT_EQ(ReadInfoTxtMemo(memo, pic, 2), 0);

    // The export: CP932 while every character has a CP932 form, else UTF-8 with a BOM.
    Settings.MemoOutName = "Memo.txt";
    EXPECT_EQ(WriteFolderMemo("夕焼け", pic), static_cast<int32_t>(cp932.size() + 2));
    EXPECT_EQ(AsText(ReadBytes(dir / "Memo.txt")), AsText(cp932) + "\r\n");
    const std::string other = "\xF0\x9F\x8C\x85 sunrise"; // U+1F305 has no CP932 form
    ASSERT_GT(WriteFolderMemo(other, Win(dir / "b.jpg")), 0);
    EXPECT_EQ(AsText(ReadBytes(dir / "Memo.txt")), "\xEF\xBB\xBF" + want + "\r\nb.jpg\r\n" + other + "\r\n\r\n");
    // Removing the last paragraph leaves the first one as it is.
    ASSERT_GT(WriteFolderMemo("", Win(dir / "b.jpg")), 0);
    EXPECT_EQ(AsText(ReadBytes(dir / "Memo.txt")), "\xEF\xBB\xBF" + want + "\r\n");
}

// Writing one picture's memo changes the bytes of its paragraph only: another paragraph in
// another code page keeps its bytes, in every form the file may have.
TEST(FolderMemo, OtherParagraphsKeepTheirBytes)
{
    const std::string latin1 = "b.jpg\r\ncaf\xE9 au lait \xB5\xB6\r\n\r\n"; // no CP932, no UTF-8
    const std::string sjis = platform::ToCp932("c.jpg\r\n夕焼け\r\n\r\n");
    const std::string utf8 = "c.jpg\r\n한국\r\n\r\n";
    const std::string bom = "\xEF\xBB\xBF";
    const std::string memo = "写真";
    struct Case {
        const char* what;
        std::string before, after;
    };
    const Case cases[] = {
        {"Latin-1 beside, replaced", "a.jpg\r\nold\r\n\r\n" + latin1, "a.jpg\r\n" + platform::ToCp932(memo) + "\r\n\r\n" + latin1},
        {"Latin-1 beside, appended", latin1, latin1 + "a.jpg\r\n" + platform::ToCp932(memo) + "\r\n\r\n"},
        {"CP932 file", sjis, sjis + "a.jpg\r\n" + platform::ToCp932(memo) + "\r\n\r\n"},
        {"UTF-8 file without a mark", utf8, utf8 + "a.jpg\r\n" + memo + "\r\n\r\n"},
        {"UTF-8 file with a mark", bom + "a.jpg\r\nold\r\n\r\n" + "d.jpg\r\n\xFF\r\n\r\n",
         bom + "a.jpg\r\n" + memo + "\r\n\r\nd.jpg\r\n\xFF\r\n\r\n"},
        {"headed in other case", "A.JPG\r\nold\r\n\r\n" + latin1, "a.jpg\r\n" + platform::ToCp932(memo) + "\r\n\r\n" + latin1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = c.before;
        ASSERT_TRUE(PutMemoParagraphBytes(bytes, "a.jpg", memo));
        EXPECT_EQ(bytes, c.after);
    }
    // In CP932 an ASCII letter may be the second byte of a character: "ア" is 83 41 and "ヂ"
    // 83 61, which differ in the case of "A" and "a" only, and still the line "ヂ.jpg" is not
    // "ア.jpg".
    const std::string other = "\x83\x61.jpg\r\nkeep\r\n\r\n";
    std::string bytes = other;
    ASSERT_TRUE(PutMemoParagraphBytes(bytes, "ア.jpg", "x"));
    EXPECT_EQ(bytes, other + platform::ToCp932("ア.jpg") + "\r\nx\r\n\r\n");
}

// A memo without a CP932 form: a CP932 file whose text goes over whole becomes UTF-8; one
// that would lose a character is left as it is, and the write is refused with a message.
TEST(FolderMemo, AFileThatCannotKeepItsMemosIsRefused)
{
    BindLibrary();
    const std::string emoji = "\xF0\x9F\x8C\x85"; // U+1F305
    std::string clean = platform::ToCp932("c.jpg\r\n夕焼け\r\n\r\n");
    ASSERT_TRUE(PutMemoParagraphBytes(clean, "a.jpg", emoji));
    EXPECT_EQ(clean, "\xEF\xBB\xBF" "c.jpg\r\n夕焼け\r\n\r\na.jpg\r\n" + emoji + "\r\n\r\n");

    const fs::path dir = TempDir("memo-kept");
    const std::string latin1 = "b.jpg\r\ncaf\xE9 au lait \xB5\xB6\r\n\r\n";
    WriteBytes(dir / "Memo.txt", AsBytes(latin1));
    Settings.MemoOutName = "Memo.txt";
    platform::ScriptedMessageBox box;
    platform::MessageBoxService* old = platform::SetMessageBoxService(&box);
    EXPECT_EQ(WriteFolderMemo(emoji, Win(dir / "a.jpg")), -1);
    platform::SetMessageBoxService(old);
    EXPECT_EQ(AsText(ReadBytes(dir / "Memo.txt")), latin1);
    ASSERT_EQ(box.Calls().size(), 1u);
    EXPECT_EQ(box.Calls()[0].text, (dir / "Memo.txt").string() +
                                       " には別の文字コードで書かれたメモがあり、このメモを書き加えるとそれらが読めなくなるため、"
                                       "書き込みませんでした。");
    EXPECT_EQ(box.Calls()[0].style, platform::vbExclamation);
    // A memo the file can take goes in beside the other paragraph's bytes.
    ASSERT_GT(WriteFolderMemo("写真", Win(dir / "a.jpg")), 0);
    EXPECT_EQ(AsText(ReadBytes(dir / "Memo.txt")), latin1 + "a.jpg\r\n" + platform::ToCp932("写真") + "\r\n\r\n");
}

TEST(FolderMemo, AnExportThatCannotBeReadOrWrittenIsNotReplaced)
{
    BindLibrary();
    const fs::path dir = TempDir("memo-fail");
    Settings.MemoOutName = "Memo.txt";
    // A folder where the export file should be: neither read nor replaced.
    fs::create_directories(dir / "Memo.txt");
    EXPECT_EQ(WriteFolderMemo("x", Win(dir / "a.jpg")), -1);
    EXPECT_TRUE(fs::is_directory(dir / "Memo.txt"));
    // A folder that does not exist.
    EXPECT_EQ(WriteFolderMemo("x", Win(dir / "none" / "a.jpg")), -1);
    Settings.MemoOutName = "Other.txt";
    ASSERT_GT(WriteFolderMemo("x", Win(dir / "a.jpg")), 0);
    EXPECT_EQ(AsText(ReadBytes(dir / "Other.txt")), "a.jpg\r\nx\r\n\r\n");
    Settings.MemoOutName = "Memo.txt";
}

// The export's builder puts a folder's memos one after another exactly as PutMemoParagraphBytes
// does, whatever the file holds already and whatever the memos hold: the same bytes and the same
// answers after every memo.
TEST(FolderMemo, TheBuilderPutsEachMemoAsPutMemoParagraphBytes)
{
    BindLibrary();
    const std::string bom = "\xEF\xBB\xBF";
    const std::string emoji = "\xF0\x9F\x8C\x85";
    const std::string files[] = {
        "",
        "x.jpg\r\nold\r\n\r\n",
        "x.jpg\r\nold\r\n",                                   // no closing empty line
        "x.jpg\r\nold",                                       // no closing line break
        "b.jpg",                                              // the name as the last line, unbroken
        platform::ToCp932("c.jpg\r\n夕焼け\r\n\r\n"),
        "c.jpg\r\n한국\r\n\r\n",
        bom,
        bom + "c.jpg\r\n夕焼け\r\n\r\n",
        "a.jpg\r\nold\r\n\r\nB.JPG\r\nold\r\n\r\n",           // paragraphs of the names, one in other case
        "b.jpg\r\ncaf\xE9 au lait \xB5\xB6\r\n\r\n",        // neither CP932 nor UTF-8
        "\x83\x61.jpg\r\nkeep\r\n\r\n",                       // "ヂ.jpg" in CP932
    };
    using Memos = std::vector<std::pair<std::string, std::string>>;
    // Names of more lengths than the builder indexes one by one, the memos of the first twenty
    // each holding as a line, in the other case, a name of the next twenty; then one name
    // put twice.
    Memos manyLengths;
    const auto nameOf = [](size_t k) { return std::string(k, 'p') + ".jpg"; };
    for (size_t k = 1; k <= 40; ++k) {
        std::string later = nameOf(k + 20);
        for (char& c : later) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        manyLengths.emplace_back(nameOf(k), k <= 20 ? "memo " + std::to_string(k) + "\r\n" + later : "later");
    }
    manyLengths.emplace_back(nameOf(3), "again");
    const Memos runs[] = {
        manyLengths,
        {{"a.jpg", "one"}, {"b.jpg", "two"}, {"c.jpg", "写真"}},
        {{"a.jpg", "line\r\nb.jpg\r\nmore"}, {"b.jpg", "the name stood as a line of a memo"}},
        {{"a.jpg", "写真"}, {"ア.jpg", "x"}, {"b.jpg", emoji}, {"c.jpg", "after the change"}},
        {{"a.jpg", "\r\n\r\nblank lines\r\n\r\n"}, {"A.JPG", "other case"}, {"b.jpg", "\xFF bad byte"}},
        {{"a.jpg", "1"}, {"a.jpg", "twice"}, {"d.jpg", ""}, {"e.jpg", "한국"}},
        // Lines of eight bytes and about, names in the other case, memos that begin with their
        // own name line, and a name and memo with a byte that is no UTF-8.
        {{"a.jpg", "ABCDEFGH\r\nabcdefghI\r\n1234567\r\nIMG_0001.JPG"}, {"abcdefgh", "x"},
         {"ABCDEFGHi", "y"}, {"img_0001.jpg", "z"}, {"b.jpg", "b.jpg\r\nheaded already"},
         {"写真.jpg", "写真.jpg\r\n見出し付き"}, {"bad\xFF.jpg", "bad\xFF.jpg\r\nx"}},
        // Lone CRs and line breaks on either side of an eight-byte step.
        {{"a.jpg", "1234567\r8\r\n\r\r\n123456\r\n\r\n12345678\r\nb.jpg\r"}, {"8", "x"}, {"b.jpg", "y"},
         {"12345678", "z"}},
    };
    for (size_t f = 0; f < std::size(files); ++f) {
        for (size_t r = 0; r < std::size(runs); ++r) {
            SCOPED_TRACE("file " + std::to_string(f) + ", run " + std::to_string(r));
            std::string one = files[f];
            MemoFileBytes many(files[f]);
            for (const auto& [name, memo] : runs[r]) {
                SCOPED_TRACE(name);
                const bool a = PutMemoParagraphBytes(one, name, memo);
                const bool b = many.Put(name, memo);
                EXPECT_EQ(b, a);
                ASSERT_EQ(many.Bytes(), one);
            }
        }
    }
}
