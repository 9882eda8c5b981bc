/*
 * Runs the HTML album generator on small picture sets in a temporary tree and checks the pages,
 * thumbnails, copies and message boxes it leaves behind. A typical case registers files to get
 * their FIDs, builds an HtmlJobRec with Job, calls Run, then reads the output back, either decoded
 * through Page or as raw bytes through x_.Get. Box answers, blocking folders and cancel requests
 * have to be in place before Run, because Run carries the album through to its end or its abort.
 * The HtmlText cases need no tree and check the formatting functions directly.
 */
#include "HtmlAlbumTestSupport.h"

#include "DriveTable.h"
#include "FormShots.h"
#include "TextCodec.h"
#include "modFileListCtrl.h"

#include <QTextBrowser>


namespace html_test {
namespace {

using platform::vbCancel;
using platform::vbCritical;
using platform::vbOK;
using platform::vbOKCancel;

// Expected first line of a generated page. The time stamp is part of it, so whole-page comparisons
// hold only while the run sees exactly this date and time.
const std::string kComment = "<!-- Kavrel 自動作成ページ 2001/05/01 12:00:00 -->\r\n";

using HtmlPages = HtmlAlbumTest;

// Compares the raw file, so encoding and CRLF line ends count as well as the text. The two blanks
// in "Page  1" come from the padded label: "Page " followed by " 1", as FormatPageLabel(1, 2)
// gives it.
TEST_F(HtmlPages, TableTopPageOfOneFileByteForByte)
{
    const auto FIDs = Files(1);
    ASSERT_EQ(Run(Job(1, 1), FIDs), 0);
    const std::string expected = kComment + "<HTML>\r\n"
                                 "  <HEAD><META charset=\"Shift_JIS\"><TITLE>index.htm</TITLE></HEAD>\r\n"
                                 "  <BODY>\r\n"
                                 "    <CENTER>\r\n"
                                 "       <A href=\"page0/menu.htm\">Page  1</A><BR>\r\n"
                                 "    </CENTER>\r\n"
                                 "  </BODY>\r\n"
                                 "</HTML>\r\n";
    // The expected text is UTF-8 in this source while Get returns the bytes on disk, hence the
    // conversion to CP932. Tests that read through Page compare decoded text and need none.
    EXPECT_EQ(x_.Get("out\\index.htm"), platform::ToCp932(expected));
}

TEST_F(HtmlPages, TablePageOfOneFile)
{
    const auto FIDs = Files(1);
    ASSERT_EQ(Run(Job(1, 1), FIDs), 0);
    // Without CopyFlg a cell links to the original picture by an absolute file URL. That URL
    // depends on where the temporary tree lies, so it is computed here instead of being written
    // out.
    const std::string url = FileUrlOf(x_.Win("pics\\a0.png"));
    const std::string expected = kComment + "<HTML>\r\n"
                                 "  <HEAD><META charset=\"Shift_JIS\"><TITLE>menu.htm</TITLE></HEAD>\r\n"
                                 "  <BODY>\r\n"
                                 "    <CENTER>\r\n"
                                 "      Page 1\r\n"
                                 "      <TABLE border=\"4\">\r\n"
                                 "        <TBODY ALIGN=\"CENTER\">\r\n"
                                 "          <TR>\r\n"
                                 "            <TD><A href=\"" + HtmlEscape(url) + "\"><IMG src=\"s0.jpg\" ALT=\"a0.png\" border=\"0\"></A></TD>\r\n"
                                 "          </TR>\r\n"
                                 "        </TBODY>\r\n"
                                 "      </TABLE>\r\n"
                                 "      <A href=\"../index.htm\">Index</A>\r\n"
                                 "       Back\r\n"
                                 "       Next\r\n"
                                 "    </CENTER>\r\n"
                                 "  </BODY>\r\n"
                                 "</HTML>\r\n";
    EXPECT_EQ(Page("page0\\menu.htm"), expected);
    EXPECT_TRUE(Has("page0\\s0.jpg"));
    // A successful run shows exactly one box, the completion message. The count is asserted before
    // the element is read, since indexing an empty list would be undefined.
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "HTMLファイルの作成が完了しました。");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbOKOnly);
}

TEST_F(HtmlPages, FrameLayoutWritesFourFiles)
{
    const auto FIDs = Files(2);
    HtmlJobRec job = Job(0, 2);
    // Adds the file name as a caption behind the image, which is the "<BR>a1.png" expected in the
    // menu page below.
    job.FileNameFlg = true;
    ASSERT_EQ(Run(job, FIDs), 0);
    const std::string top = Page("index.htm");
    // The frame names set here are what the links rely on: contents.htm opens pages in "menu", and
    // the picture links of a menu page open in "view". Renaming a frame means changing the
    // matching TARGET too.
    EXPECT_NE(top.find("  <FRAMESET rows=\"60,*\">\r\n"
                       "    <FRAME src=\"contents.htm\" name=\"contents\">\r\n"
                       "    <FRAMESET cols=\"140,*\">\r\n"
                       "      <FRAME src=\"page0/menu.htm\" name=\"menu\">\r\n"
                       "      <FRAME src=\"view.htm\" name=\"view\">\r\n"
                       "    </FRAMESET>\r\n"
                       "    <NOFRAMES>\r\n"
                       "      <BODY>\r\n"
                       "        <P>このページを閲覧するにはフレーム対応のブラウザが必要です。</P>\r\n"
                       "      </BODY>\r\n"
                       "    </NOFRAMES>\r\n"
                       "  </FRAMESET>\r\n"
                       "</HTML>\r\n"),
              std::string::npos)
        << top;
    EXPECT_EQ(Page("view.htm"), kComment + "<HTML>\r\n  <HEAD><META charset=\"Shift_JIS\"><TITLE>view.htm</TITLE></HEAD>\r\n"
                                           "  <BODY>\r\n  </BODY>\r\n</HTML>\r\n");
    EXPECT_NE(Page("contents.htm").find("  <BODY>\r\n     <A href=\"page0/menu.htm\" TARGET=\"menu\"> 1</A>\r\n  </BODY>\r\n"),
              std::string::npos);
    const std::string menu = Page("page0\\menu.htm");
    EXPECT_NE(menu.find("    Page 1\r\n    <P ALIGN=\"CENTER\">\r\n      <A HREF=\""), std::string::npos) << menu;
    // Starts at the closing quote of the link, which leaves out the URL that varies with the
    // temporary tree. The closing P tag shows that a1.png is the last entry of the page.
    EXPECT_NE(menu.find("\" TARGET=\"view\"><IMG SRC=\"s1.jpg\" ALT=\"a1.png\" border=\"0\"><BR>a1.png</A><BR>\r\n    </P>\r\n"),
              std::string::npos)
        << menu;
}

TEST_F(HtmlPages, ListLayoutHasMemoCells)
{
    const auto FIDs = Files(2);
    // The first memo covers escaping and the loss of trailing line breaks, the second a line break
    // inside the text, which has to survive as <BR>.
    SetInfo(FIDs[0], "a<b>&c\r\n\r\n", 0, "");
    SetInfo(FIDs[1], "one\r\ntwo", 0, "");
    HtmlJobRec job = Job(2, 2);
    job.MemoFlg = true;
    ASSERT_EQ(Run(job, FIDs), 0);
    const std::string menu = Page("page0\\menu.htm");
    // The fragment runs on into the next <TR>, so it also proves that the memo is the last cell of
    // its row and that the second file gets a row of its own.
    EXPECT_NE(menu.find("            <TD ALIGN=\"LEFT\">a&lt;b&gt;&amp;c</TD>\r\n          </TR>\r\n          <TR>\r\n"),
              std::string::npos)
        << menu;
    EXPECT_NE(menu.find("<TD ALIGN=\"LEFT\">one<BR>two</TD>"), std::string::npos);
    // Equal first and last positions mean that the label has no second occurrence: two files on
    // one page must not produce two links to it.
    EXPECT_EQ(Page("index.htm").find("Page  1"), Page("index.htm").rfind("Page  1"));
}

// Trailing blanks and line breaks are dropped before the inner breaks turn into <BR>, so a memo of
// nothing but white space gives an empty cell and not a row of <BR> tags. Escaping must not touch
// the inserted <BR> itself.
TEST(HtmlText, MemoCellText)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a<b>&c\r\n\r\n", "a&lt;b&gt;&amp;c"},
        {"   \r\n  \r\n ", ""},
        {"", ""},
        {"x\r\ny  ", "x<BR>y"},
        {"say \"hi\"", "say &quot;hi&quot;"},
    };
    for (const auto& [memo, cell] : cases) EXPECT_EQ(HtmlMemoText(memo), cell) << memo;
}

// Colours hold red in the lowest byte and blue in the third, the reverse of HTML's order.
// 0x00336699 has red 99, green 66 and blue 33, which gives #996633. The value -1 stands for no
// chosen colour and gives the label for the default instead of a code.
TEST(HtmlText, ColoursAndBodyTag)
{
    EXPECT_EQ(FormatHtmlColor(255), "#FF0000");
    EXPECT_EQ(FormatHtmlColor(0x00336699), "#996633");
    EXPECT_EQ(FormatHtmlColor(0), "#000000");
    EXPECT_EQ(FormatHtmlColor(-1), "（標準）");
    // A new record has no colour set, and an unset colour leaves its attribute out altogether, so
    // the tag stays bare.
    HtmlJobRec job;
    EXPECT_EQ(MakeBodyTag(job), "<BODY>");
    job.BackColor = 255;
    job.ALinkColor = 0xFF0000;
    EXPECT_EQ(MakeBodyTag(job), "<BODY BGCOLOR=\"#FF0000\" ALINK=\"#0000FF\">");
    // Zero is a real colour, black, and must not be taken for unset. The attributes come out in a
    // fixed order whatever order the fields were set in: ALINK was set early and still stands
    // last.
    job.TextColor = 0, job.LinkColor = 1, job.VLinkColor = 2;
    EXPECT_EQ(MakeBodyTag(job), "<BODY BGCOLOR=\"#FF0000\" TEXT=\"#000000\" LINK=\"#010000\" VLINK=\"#020000\" ALINK=\"#0000FF\">");
}

// The second argument is a minimum width: 3 becomes "03", while 123 at width 1 keeps all its
// digits. Serial numbers are filled with zeros for file names, page labels with blanks for
// display. Zero counts as one digit, which matters because numbering starts at 0.
TEST(HtmlText, SerialNumbersAndLabels)
{
    EXPECT_EQ(FormatSerialNo(3, 2), "03");
    EXPECT_EQ(FormatSerialNo(10, 2), "10");
    EXPECT_EQ(FormatSerialNo(123, 1), "123");
    EXPECT_EQ(FormatPageLabel(1, 2), " 1");
    EXPECT_EQ(FormatPageLabel(1, 3), "  1");
    EXPECT_EQ(FormatPageLabel(11, 3), " 11");
    EXPECT_EQ(DecimalDigits(0), 1);
    EXPECT_EQ(DecimalDigits(9), 1);
    EXPECT_EQ(DecimalDigits(10), 2);
}

// PercentEncodePath works on UTF-8 bytes, so 写 becomes %E5%86%99. It leaves "/" and "&" alone; the
// "&" still needs HtmlEscape before the URL goes into an attribute. A literal "%" has to become
// %25, or decoding the link would misread it.
TEST(HtmlText, EscapesAndPercentEncoding)
{
    EXPECT_EQ(HtmlEscape("a&b <c> \"d\""), "a&amp;b &lt;c&gt; &quot;d&quot;");
    EXPECT_EQ(PercentEncodePath("写真 1/a&b #1.jpg"), "%E5%86%99%E7%9C%9F%201/a&b%20%231.jpg");
    EXPECT_EQ(PercentEncodePath("100%?\""), "100%25%3F%22");
}

TEST_F(HtmlPages, TenFilesInThreeByThreeMakeTwoPages)
{
    const auto FIDs = Files(10);
    // Three by three holds nine cells, so the tenth file opens a second page. The last index is 9,
    // so one digit is enough for the thumbnail numbers.
    ASSERT_EQ(Run(Job(1, 10, 3, 3), FIDs), 0);
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(Has("page0\\s" + std::to_string(i) + ".jpg")) << i;
    EXPECT_TRUE(Has("page1\\s9.jpg"));
    const std::string second = Page("page1\\menu.htm");
    // A single row on the second page: places without a file do not add empty rows.
    EXPECT_EQ(second.find("<TR>"), second.rfind("<TR>"));
    EXPECT_NE(second.find("<A href=\"../page0/menu.htm\">Back</A>"), std::string::npos);
    // On the last page "Next" is plain text without a link, just as "Back" is on the first page.
    EXPECT_NE(second.find("       Next\r\n"), std::string::npos);
    const std::string first = Page("page0\\menu.htm");
    EXPECT_NE(first.find(" <A href=\"../page1/menu.htm\">Next</A>"), std::string::npos);
    // The first page has eight more cell lines (9 against 1) and two more rows, each with an
    // opening and a closing line: 8 + 2 * 2 = 12. An extra or missing line in either page breaks
    // the sum.
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n') - std::count(second.begin(), second.end(), '\n'), 12);
}

// The width follows the highest index and not the count: eleven files end at index 10 and need two
// digits, ten files end at 9 and need one. A grid of 5 by 3 holds all of them, so the folder is
// still page0.
TEST_F(HtmlPages, ElevenFilesGetTwoDigitThumbnails)
{
    const auto FIDs = Files(11);
    ASSERT_EQ(Run(Job(1, 11, 5, 3), FIDs), 0);
    EXPECT_TRUE(Has("page0\\s00.jpg"));
    EXPECT_TRUE(Has("page0\\s10.jpg"));
    EXPECT_FALSE(Has("page0\\s0.jpg"));
}

TEST_F(HtmlPages, ElevenPagesGetTwoDigitFoldersAndWideLabels)
{
    const auto FIDs = Files(11);
    const HtmlJobRec job = Job(1, 11, 1, 1);
    // The names checked below depend on there being eleven pages, so a different page count stops
    // the test here and not at a confusing missing file.
    ASSERT_EQ(job.Pages, 11);
    ASSERT_EQ(Run(job, FIDs), 0);
    EXPECT_TRUE(Has("page00\\menu.htm"));
    EXPECT_TRUE(Has("page10\\menu.htm"));
    // Thumbnail numbers run on through the whole album and do not restart in each folder: the only
    // picture of the eleventh page is s10.jpg.
    EXPECT_TRUE(Has("page10\\s10.jpg"));
    const std::string top = Page("index.htm");
    // With eleven pages the labels are three wide, so page 1 shows as "  1" after "Page " and
    // lines up with " 11".
    EXPECT_NE(top.find("<A href=\"page00/menu.htm\">Page   1</A><BR>"), std::string::npos);
    EXPECT_NE(top.find("<A href=\"page10/menu.htm\">Page  11</A><BR>"), std::string::npos);
}

TEST_F(HtmlPages, CopyOfANameWithoutDotEndsInTheDot)
{
    Folder("pics");
    std::vector<int32_t> FIDs;
    for (int i = 0; i < 20; ++i) {
        // One file without an extension sits among twenty, enough for two-digit numbers. Its copy
        // name is "pic", the number, a dot and an empty extension: "pic03.".
        const std::string rel = i == 3 ? "pics\\noext" : "pics\\f" + std::to_string(i) + ".png";
        x_.Put(rel, "bytes" + std::to_string(i));
        FIDs.push_back(Reg(rel));
    }
    HtmlJobRec job = Job(1, 20, 5, 4);
    job.CopyFlg = true;
    job.FileNameFlg = true;
    ASSERT_EQ(Run(job, FIDs), 0);
    EXPECT_EQ(x_.Get("out\\page0\\pic03."), "bytes3");
    EXPECT_EQ(x_.Get("out\\page0\\pic19.png"), "bytes19");
    const std::string menu = Page("page0\\menu.htm");
    // With copying on, the link, the ALT text and the caption all use the name of the copy, not
    // the original "noext".
    EXPECT_NE(menu.find("<A href=\"pic03.\"><IMG src=\"s03.jpg\" ALT=\"pic03.\" border=\"0\"><BR>pic03.</A>"), std::string::npos)
        << menu;
}

TEST_F(HtmlPages, HtmlExtensionReachesEveryLink)
{
    for (const int style : {0, 1}) {
        const auto FIDs = Files(4, 64, 48, "p" + std::to_string(style));
        // Four files in a grid of 1 by 2 make two pages in the table layout, so the links between
        // pages are covered along with those from the top page.
        HtmlJobRec job = Job(style, 4, 1, 2, ".html");
        x_.Dir("out" + std::to_string(style));
        job.OutFolder = x_.Win("out" + std::to_string(style)) + "\\";
        ASSERT_EQ(Run(job, FIDs), 0);
        const std::string dir = "out" + std::to_string(style) + "\\";
        std::string all;
        for (const auto& e : fs::recursive_directory_iterator(x_.Host(dir)))
            if (e.path().extension() == ".html") all += platform::DecodeTextFile(x_.Get(dir + fs::relative(e.path(), x_.Host(dir)).string()));
        // The closing quote in the pattern is essential: it finds a link that ends in .htm, while
        // one ending in .html does not match.
        EXPECT_EQ(all.find(".htm\""), std::string::npos) << style;
        EXPECT_NE(all.find("menu.html\""), std::string::npos) << style;
        EXPECT_FALSE(fs::exists(x_.Host(dir + "index.htm")));
    }
}

TEST_F(HtmlPages, NonPictureThumbnailStandsOnTheAlbumBackground)
{
    Folder("docs");
    x_.Put("docs\\notes.txt", "text");
    const int32_t FID = Reg("docs\\notes.txt");
    Analyse(FID);
    // Both rounds write to the same folder, so the second also shows that an earlier thumbnail is
    // replaced. An unset background gives white; 0x0000FF is red, since red is the lowest byte,
    // and QImage reports it as 0xFF0000.
    for (const int32_t back : {-1, 0x0000FF}) {
        HtmlJobRec job = Job(1, 1);
        job.BackColor = back;
        job.ThumbType = 1;
        ASSERT_EQ(Run(job, {FID}), 0);
        const QImage s0 = Image("page0\\s0.png");
        ASSERT_EQ(s0.size(), QSize(32, 32));
        // The corner pixel lies outside the drawn icon and shows the background. The mask removes
        // the alpha byte, which is not under test.
        EXPECT_EQ(s0.pixel(0, 0) & 0xFFFFFF, back < 0 ? 0xFFFFFFu : 0xFF0000u) << back;
    }
}

// ------------------------------------------------------------------ the run

TEST_F(HtmlPages, GivenUpSaveStopsWithoutFurtherMessage)
{
    const auto FIDs = Files(3);
    x_.Dir("out\\page0\\s1.jpg"); // a folder where the second thumbnail goes
    // OK tries the save again. The folder is still in the way, so the same question returns, and
    // Cancel then ends the run. No further box may follow, neither the completion message nor a
    // report of the abort.
    box_.Answer(vbOK);
    box_.Answer(vbCancel);
    EXPECT_EQ(Run(Job(1, 3), FIDs), -1);
    // Messages name the files by their host paths.
    const std::string q = x_.Host("out/page0/s1.jpg") + " への保存ができません。再試行しますか？";
    ASSERT_EQ(box_.Calls().size(), 2u);
    for (const auto& c : box_.Calls()) {
        EXPECT_EQ(c.text, q);
        EXPECT_EQ(c.style, vbOKCancel | vbCritical);
    }
    // What exists shows the order of work: top page, then thumbnails one after the other, then the
    // page that shows them. An abort at the second thumbnail leaves the first two outputs and no
    // menu page.
    EXPECT_TRUE(Has("index.htm"));
    EXPECT_TRUE(Has("page0\\s0.jpg"));
    EXPECT_FALSE(Has("page0\\s2.jpg"));
    EXPECT_FALSE(Has("page0\\menu.htm"));
}

TEST_F(HtmlPages, GivenUpPageSaveStops)
{
    const auto FIDs = Files(1);
    // A folder under the page's name makes the save fail. The top page is written before any page
    // folder is made, so cancelling here leaves no page0.
    x_.Dir("out\\index.htm");
    box_.Answer(vbCancel);
    EXPECT_EQ(Run(Job(1, 1), FIDs), -1);
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, x_.Host("out/index.htm") + " への保存ができません。再試行しますか？");
    EXPECT_FALSE(Has("page0"));
}

TEST_F(HtmlPages, GivenUpCopyStopsAfterItsThumbnail)
{
    const auto FIDs = Files(2);
    // Blocks the copy and not the thumbnail. Each cell writes its thumbnail first and its copy
    // second, so s0.jpg is there and the second cell is never begun.
    x_.Dir("out\\page0\\pic0.png");
    HtmlJobRec job = Job(1, 2);
    job.CopyFlg = true;
    box_.Answer(vbCancel);
    EXPECT_EQ(Run(job, FIDs), -1);
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, x_.Host("out/page0/pic0.png") + " への保存ができません。再試行しますか？");
    EXPECT_TRUE(Has("page0\\s0.jpg"));
    EXPECT_FALSE(Has("page0\\s1.jpg"));
}

TEST_F(HtmlPages, CancelRequestStopsBeforeTheNextCell)
{
    const auto FIDs = Files(3);
    // The request arrives while the run yields before its first cell.
    QTimer::singleShot(0, [this] { work_.CancelRequest = true; });
    // A cancelled run returns -1 like a failed one, but shows no message, and what was already
    // written stays in place.
    EXPECT_EQ(Run(Job(1, 3), FIDs), -1);
    EXPECT_TRUE(box_.Calls().empty());
    EXPECT_TRUE(Has("index.htm")); // the top page is written first and links to missing pages
    EXPECT_FALSE(Has("page0\\s0.jpg"));
    EXPECT_FALSE(Has("page0\\menu.htm"));
}

TEST_F(HtmlPages, CancelRequestInFramesStopsBeforeTheNextPage)
{
    const auto FIDs = Files(3);
    // Set before the run starts, so Run must not clear the flag on entry. The request is noticed
    // only after the three fixed frame files are written and before the first page folder is made.
    work_.CancelRequest = true;
    EXPECT_EQ(Run(Job(0, 3, 1), FIDs), -1);
    EXPECT_TRUE(box_.Calls().empty());
    EXPECT_TRUE(Has("index.htm"));
    EXPECT_TRUE(Has("contents.htm"));
    EXPECT_TRUE(Has("view.htm"));
    EXPECT_FALSE(Has("page0"));
}

TEST_F(HtmlPages, UnregisteredFileIsSkippedButCounted)
{
    auto FIDs = Files(2);
    // An FID that belongs to no file takes the middle place. It still uses up number 1, so the
    // file after it gets s2.jpg, and its place leaves no broken link in the page. The job's count
    // of 3 includes it.
    FIDs.insert(FIDs.begin() + 1, 9999);
    ASSERT_EQ(Run(Job(1, 3), FIDs), 0);
    EXPECT_TRUE(Has("page0\\s0.jpg"));
    EXPECT_FALSE(Has("page0\\s1.jpg"));
    EXPECT_TRUE(Has("page0\\s2.jpg"));
    EXPECT_EQ(Page("page0\\menu.htm").find("s1.jpg"), std::string::npos);
}

// ------------------------------------------------------------------ sound behaviour

TEST_F(HtmlPages, PageFolderBlockedByAFileStopsWithOurMessage)
{
    const auto FIDs = Files(1);
    const HtmlJobRec job = Job(1, 1);
    // A plain file has the name the page folder needs. This ends the run with a single message and
    // no retry question, and the file must keep its content.
    x_.Put("out\\page0", "a file");
    EXPECT_EQ(Run(job, FIDs), -1);
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, x_.Host("out/page0") + " フォルダを作成できません。HTMLファイルの作成を中止します。");
    EXPECT_EQ(x_.Get("out\\page0"), "a file");
}

TEST_F(HtmlPages, NamesAreEscapedAndLinksPercentEncoded)
{
    Folder("写真 1");
    Picture("写真 1\\a&b #1.png", 20, 20);
    const int32_t FID = Reg("写真 1\\a&b #1.png");
    Analyse(FID);
    HtmlJobRec job = Job(1, 1);
    job.FileNameFlg = true;
    ASSERT_EQ(Run(job, {FID}), 0);
    const std::string menu = Page("page0\\menu.htm");
    const std::string host = x_.Host("");
    // The path is percent-encoded first and HTML-escaped second. "#" becomes %23, since a browser
    // would otherwise cut the URL there, and the remaining "&" becomes &amp;. ALT text and caption
    // are only escaped, so they keep the readable "#" and blank.
    EXPECT_NE(menu.find("<A href=\"file://" + PercentEncodePath(host) + "/%E5%86%99%E7%9C%9F%201/a&amp;b%20%231.png\">"),
              std::string::npos)
        << menu;
    EXPECT_NE(menu.find(" ALT=\"a&amp;b #1.png\" border=\"0\"><BR>a&amp;b #1.png</A>"), std::string::npos) << menu;
}

TEST_F(HtmlPages, EveryPageDeclaresItsEncoding)
{
    Folder("pics");
    // The encoding is chosen for each page by its own text: one Hangul name turns the menu page
    // into UTF-8 with a byte order mark, while the index without that name stays Shift_JIS. The
    // charset in META has to follow the choice.
    Picture("pics\\한국.png", 20, 20); // no CP932 form: the page is UTF-8
    const int32_t FID = Reg("pics\\한국.png");
    Analyse(FID);
    ASSERT_EQ(Run(Job(1, 1), {FID}), 0);
    // Read raw, because Page would decode the text and hide the mark and the encoding.
    const std::string bytes = x_.Get("out\\page0\\menu.htm");
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(bytes.find("<HEAD><META charset=\"UTF-8\"><TITLE>"), std::string::npos);
    const std::string top = x_.Get("out\\index.htm");
    EXPECT_NE(top.find("<HEAD><META charset=\"Shift_JIS\"><TITLE>"), std::string::npos);
    EXPECT_NE(top.find(platform::ToCp932("自動作成ページ")), std::string::npos);
}

TEST_F(HtmlPages, CopyOntoItsOwnSourceKeepsIt)
{
    // The picture already lies where its copy would go. Copying a file onto itself could empty it,
    // so the run has to succeed and leave the content alone.
    Folder("out\\page0");
    x_.Put("out\\page0\\pic0.png", "original");
    const int32_t FID = Reg("out\\page0\\pic0.png");
    HtmlJobRec job = Job(1, 1);
    job.CopyFlg = true;
    ASSERT_EQ(Run(job, {FID}), 0);
    EXPECT_EQ(x_.Get("out\\page0\\pic0.png"), "original");
    // The same rule for the function by itself: equal source and target count as success, 0.
    EXPECT_EQ(CopyPicFile(x_.Win("out\\page0\\pic0.png"), x_.Win("out\\page0\\pic0.png")), 0);
    EXPECT_EQ(x_.Get("out\\page0\\pic0.png"), "original");
}

// Every href and src of an album names an existing file.
TEST_F(HtmlPages, EveryLinkResolves)
{
    for (const int style : {0, 1, 2}) {
        Folder("写真 " + std::to_string(style));
        std::vector<int32_t> FIDs;
        for (int i = 0; i < 5; ++i) {
            const std::string rel = "写真 " + std::to_string(style) + "\\a&b #" + std::to_string(i) + ".png";
            Picture(rel, 30, 20);
            FIDs.push_back(Reg(rel));
            Analyse(FIDs.back());
        }
        for (const bool copy : {false, true}) {
            // Five files at four to a page make two pages in the table layout. Each combination of
            // layout and copying gets its own output folder, so no file left by another run can
            // satisfy a link.
            HtmlJobRec job = Job(style, 5, 2, 2);
            job.CopyFlg = copy;
            const std::string dir = "album" + std::to_string(style) + (copy ? "c" : "l");
            x_.Dir(dir);
            job.OutFolder = x_.Win(dir) + "\\";
            ASSERT_EQ(Run(job, FIDs), 0);
            int links = 0;
            for (const auto& e : fs::recursive_directory_iterator(x_.Host(dir))) {
                if (e.path().extension() != ".htm") continue;
                std::ifstream f(e.path(), std::ios::binary);
                const QString text = QString::fromStdString(platform::DecodeTextFile(std::string(std::istreambuf_iterator<char>(f), {})));
                // Case must not matter, since the frame layout writes HREF and SRC in capitals
                // where the table uses lower case.
                static const QRegularExpression re("(?:href|src)=\"([^\"]*)\"", QRegularExpression::CaseInsensitiveOption);
                for (auto it = re.globalMatch(text); it.hasNext();) {
                    // Undoes the two encodings in reverse order: the HTML entity first, then the
                    // percent codes.
                    QString url = it.next().captured(1).replace("&amp;", "&");
                    const std::string decoded = QByteArray::fromPercentEncoding(url.toUtf8()).toStdString();
                    const fs::path target = decoded.rfind("file://", 0) == 0 ? fs::path(decoded.substr(7))
                                                                             : e.path().parent_path() / decoded;
                    EXPECT_TRUE(fs::is_regular_file(target)) << style << " " << e.path() << " -> " << decoded;
                    ++links;
                }
            }
            // Guards against a pass without any checks, should the pattern stop matching. A table
            // album of this size has 16 links: 2 on the top page, 10 in cells, 2 to the index, one
            // Next and one Back.
            EXPECT_GT(links, 10) << style;
        }
    }
}


// ------------------------------------------------------------------ the run's sources

std::string Bytes(const fs::path& p)
{
    // Takes a host path, unlike x_.Get. A file that cannot be opened gives an empty string, the
    // same as an empty file.
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A thumbnail never replaces a picture of the same run: not its own file at the thumbnail's
// name, not another name of a picture (a symbolic or hard link). It takes another name, and
// the page links that one.
TEST_F(HtmlPages, ThumbnailsNeverReplaceTheRunsPictures)
{
    struct Case {
        const char* what;
        std::string source;  // the picture, relative to X:
        std::string link;    // what lies at out\page0\s0.jpg: "" the picture itself, "sym", "hard"
    };
    // Comparing paths would catch only the first case. Writing through a symbolic link follows it
    // to the picture, and a hard link shares the picture's data under a second name, so both need
    // a check of the file's identity.
    const Case cases[] = {
        {"the picture itself", "out\\page0\\s0.jpg", ""},
        {"a symbolic link to it", "pics\\sym.png", "sym"},
        {"a hard link of it", "pics\\hard.png", "hard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the output of the case before; creating the next link would fail if something
        // still lay at s0.jpg.
        fs::remove_all(x_.Host("out"));
        Folder("out\\page0");
        Folder("pics");
        Picture(c.source, 64, 43, qRgb(0, 0, 250));
        const std::string source = x_.Host(c.source);
        const std::string at = x_.Host("out/page0/s0.jpg");
        if (c.link == "sym") fs::create_symlink(source, at);
        if (c.link == "hard") fs::create_hard_link(source, at);
        const std::string before = Bytes(source);
        const int32_t FID = Reg(c.source);
        Analyse(FID);
        ASSERT_EQ(Run(Job(1, 1), {FID}), 0);
        EXPECT_EQ(Bytes(source), before);
        // The free name is built by adding " (1)" before the extension, and the page has to link
        // that name with its blank encoded as %20.
        EXPECT_EQ(Image("page0\\s0 (1).jpg").size(), QSize(64, 43));
        EXPECT_NE(Page("page0\\menu.htm").find("<IMG src=\"s0%20(1).jpg\""), std::string::npos);
    }
}

// Two pictures inside the page folder at each other's copy names: each keeps its colour, and
// each copy takes another name.
TEST_F(HtmlPages, CopiesNeverReplaceTheRunsPictures)
{
    Folder("out\\page0");
    Picture("out\\page0\\pic0.png", 8, 8, qRgb(250, 0, 0));
    Picture("out\\page0\\pic1.png", 8, 8, qRgb(0, 0, 250));
    const int32_t red = Reg("out\\page0\\pic0.png"), blue = Reg("out\\page0\\pic1.png");
    HtmlJobRec job = Job(1, 2);
    job.CopyFlg = true;
    // The order is the point: blue comes first and would be copied to pic0.png, which is red's own
    // file. Overwriting it would lose red before its turn. Both copies therefore move to names
    // with " (1)".
    ASSERT_EQ(Run(job, {blue, red}), 0);
    EXPECT_EQ(Image("page0\\pic0.png").pixel(0, 0) & 0xFFFFFF, 0xFA0000u);
    EXPECT_EQ(Image("page0\\pic1.png").pixel(0, 0) & 0xFFFFFF, 0x0000FAu);
    EXPECT_EQ(Image("page0\\pic0 (1).png").pixel(0, 0) & 0xFFFFFF, 0x0000FAu);
    EXPECT_EQ(Image("page0\\pic1 (1).png").pixel(0, 0) & 0xFFFFFF, 0xFA0000u);
    const std::string menu = Page("page0\\menu.htm");
    EXPECT_NE(menu.find("<A href=\"pic0%20(1).png\"><IMG src=\"s0.jpg\" ALT=\"pic0 (1).png\""), std::string::npos) << menu;
    EXPECT_NE(menu.find("<A href=\"pic1%20(1).png\"><IMG src=\"s1.jpg\" ALT=\"pic1 (1).png\""), std::string::npos) << menu;
}

// A page of the album at a picture's place stops the run with a message, the picture kept.
TEST_F(HtmlPages, APageNeverReplacesTheRunsPictures)
{
    Folder("out");
    x_.Put("out\\index.htm", "the user's own page");
    const int32_t FID = Reg("out\\index.htm");
    ASSERT_GE(FID, 0);
    // The top page is the first thing written, so the refusal comes before any folder exists. The
    // box offers only OK, unlike the retry question of a failed save.
    EXPECT_EQ(Run(Job(1, 1), {FID}), -1);
    EXPECT_EQ(x_.Get("out\\index.htm"), "the user's own page");
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text,
              x_.Host("out/index.htm") + " はこのアルバムの元のファイルのため上書きできません。HTMLファイルの作成を中止します。");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbOKOnly | platform::vbCritical);
    EXPECT_FALSE(Has("page0"));
}

// Names that are no UTF-8 or hold a ":" show in ALT texts and captions as a file manager shows
// them (U+FFFD for a byte that is no character, the real colon), never as the private-use
// escapes; the links keep the names' own bytes.
TEST_F(HtmlPages, CaptionsShowNamesAsAFileManagerDoes)
{
    Folder("odd");
    // The picture's bytes, made under a plain name (Qt takes file names as UTF-8).
    Picture("odd\\plain.png", 8, 8, qRgb(0, 200, 0));
    const std::string png = x_.Get("odd\\plain.png");
    fs::remove(x_.Host("odd/plain.png"));
    std::vector<int32_t> FIDs;
    // The bytes 93 and FA do not form valid UTF-8, and a colon cannot stand in a Windows file
    // name. The third name has its colon in the extension, which the copy takes over.
    for (const char* name : {"x\x93\xFA.png", "a:b.png", "c.p:g"}) {
        x_.Put(std::string("odd\\") + name, png);
        FIDs.push_back(FL_AddFile(platform::WinPath(x_.Host(std::string("odd/") + name))));
        ASSERT_GE(FIDs.back(), 0) << name;
        Analyse(FIDs.back());
    }
    // Both rounds use the same output folder. The second still gets s2.jpg without a suffix: files
    // left by an earlier run are overwritten, and only the run's own sources force another name.
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copies" : "links");
        HtmlJobRec job = Job(1, 3);
        job.FileNameFlg = true;
        job.CopyFlg = copy;
        ASSERT_EQ(Run(job, FIDs), 0);
        const std::string menu = Page("page0\\menu.htm");
        // The internal escapes for these names: byte 93 is held as U+F793, FA as U+F7FA and the
        // colon as U+F03A. None of them may reach the page.
        for (const char* escape : {"\uF793", "\uF7FA", "\uF03A"}) EXPECT_EQ(menu.find(escape), std::string::npos) << menu;
        const std::string folder = platform::FileUrl(x_.Host("odd"));
        if (!copy) {
            // The link carries the name's real bytes as %93%FA, so it still finds the file, while
            // the visible text shows one U+FFFD for each of the two bytes.
            EXPECT_NE(menu.find("<A href=\"" + folder + "/x%93%FA.png\"><IMG src=\"s0.jpg\" ALT=\"x\uFFFD\uFFFD.png\" border=\"0\"><BR>x\uFFFD\uFFFD.png</A>"),
                      std::string::npos) << menu;
            EXPECT_NE(menu.find("<A href=\"" + folder + "/a:b.png\"><IMG src=\"s1.jpg\" ALT=\"a:b.png\" border=\"0\"><BR>a:b.png</A>"),
                      std::string::npos) << menu;
            QTextBrowser view;
            // The thumbnails are linked by relative names, and HTML set from a string has no
            // folder of its own, so the view needs the page folder as its search path to show
            // them.
            view.setSearchPaths({QString::fromStdString(x_.Host("out/page0"))});
            view.setHtml(QString::fromStdString(menu));
            view.resize(360, 260);
            ASSERT_TRUE(view.grab().save(FormShotPath("html-album-odd-names")));
        } else {
            // The copy of "c.p:g" is "pic2.p:g": its link names the file that is there.
            EXPECT_NE(menu.find("<A href=\"pic2.p:g\"><IMG src=\"s2.jpg\" ALT=\"pic2.p:g\" border=\"0\"><BR>pic2.p:g</A>"),
                      std::string::npos) << menu;
            EXPECT_EQ(Bytes(x_.Host("out/page0/pic2.p:g")), png);
        }
    }
}

} // namespace
} // namespace html_test
