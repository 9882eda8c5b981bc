/*
 * Builds a linked set of HTML pages that show a list of picture files as thumbnails, either as
 * tables or lists with an index page, or as a frameset. WriteHtmlPages readies the work area,
 * notes the path of each source file and hands over to one of two layout writers. For each page
 * these make a folder, let ProduceCell save one thumbnail (and a copy if wanted) per file, turn
 * the returned CellParts into markup in a PageText, and save it through SavePage. The work area is
 * shared by the run: its source set must be filled before the first write, because the write steps
 * consult it. A stopped run returns -1, and what it had written stays on the disk.
 */
#include "modHtmlMake.h"

#include "DriveTable.h"
#include "SystemServices.h"
#include "TextCodec.h"
#include "modFileListCtrl.h"
#include "modStdLib.h"
#include "modStrings.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

const char* const kCrLf = "\r\n";

// A page built line by line: each line at indent level k (2 x k blanks), ended with CR LF.
class PageText {
public:
    void Line(int32_t level, std::string_view text)
    {
        text_.append(static_cast<size_t>(2 * level), ' ');
        text_.append(text);
        text_.append(kCrLf);
    }
    void Append(std::string_view text) { text_.append(text); }
    // A row buffer handed over to the page once it holds more than `limit` characters, so that
    // the large page text takes few appends.
    void FlushInto(PageText& page, size_t limit)
    {
        // Limit 0 moves any remaining text, which is how the layout writers empty the buffer
        // before the closing tags.
        if (text_.size() <= limit) return;
        page.Append(text_);
        text_.clear();
    }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// The page's bytes decide its declared encoding: CP932 where the whole text has that form,
// else UTF-8 (written with a byte-order mark). The declaration goes into the head line.
std::string WithCharset(const std::string& text)
{
    // The choice is made on the finished text, and the tag is plain ASCII, so inserting it cannot
    // change the outcome.
    const std::string meta = platform::HasCp932Form(text) ? "<META charset=\"Shift_JIS\">" : "<META charset=\"UTF-8\">";
    std::string out = text;
    const size_t at = out.find("<HEAD>");
    // Six is the length of "<HEAD>", so the declaration lands before the title, whose bytes it
    // already applies to.
    if (at != std::string::npos) out.insert(at + 6, meta);
    return out;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Folder numbers count from 0 while the page numbers shown count from 1: with PageKeta 2 the first
// page's folder ends in "00" and is shown as page 1.
std::string PageFolderName(const HtmlJobRec& job, int32_t p) { return job.SubHeadName + FormatSerialNo(p, job.PageKeta); }

// The relative link to page p's page from the output folder.
std::string PageLink(const HtmlJobRec& job, int32_t p)
{
    // A page that itself lies in a page folder has to put "../" in front of this link.
    return PercentEncodePath(PageFolderName(job, p) + "/" + job.MenuFileName);
}

// Expects a URL that is already percent-encoded; the escaping here only keeps the attribute value
// intact, so an "&" in the URL becomes "&amp;".
std::string Href(std::string_view url) { return Quoted(HtmlEscape(url)); }

void HeadLines(PageText& t, const HtmlJobRec& job, const std::string& title)
{
    // The body or frameset is left to the caller. The literal "<HEAD>" must stay as it is, since
    // WithCharset searches for it when the page is saved.
    t.Line(0, "<!-- " + job.Comment + " -->");
    t.Line(0, "<HTML>");
    t.Line(1, "<HEAD><TITLE>" + HtmlEscape(title) + "</TITLE></HEAD>");
}

// Lets pending window events run during the long loops; the callers test work.CancelRequest right
// afterwards, as a handler may have set it.
void YieldToLoop() { QCoreApplication::processEvents(); }

// A folder that cannot be made (a file has its name, no permission) stops the run.
bool MakePageFolder(const std::string& folder)
{
    // An existing folder is used as it stands, with its contents. A new one counts as made only
    // when the call reports success and the folder can then be found.
    if (IsDirExist(folder)) return true;
    if (MakeDirPath(folder) == 0 && IsDirExist(folder)) return true;
    platform::MsgBox(platform::PathForPeople(folder) + " フォルダを作成できません。HTMLファイルの作成を中止します。", platform::vbOKOnly | platform::vbCritical);
    return false;
}

// One cell's parts, made and saved by ProduceCell.
struct CellParts {
    std::string link;      // as it goes into href (percent-encoded, not yet escaped)
    std::string thumbName; // percent-encoded
    std::string shownName; // plain text
    std::string memo;      // plain text
};

// A page-folder name as a relative link: the host name's own bytes, percent-encoded.
std::string NameLink(const std::string& path) { return PercentEncodePath(platform::WinNameToHost(PathFileName(path))); }

// Where a thumbnail or copy is written: its own name, or another one where that would replace
// a source of the run. "" (after the message) when no name is free: the run stops.
std::string WriteTarget(const HtmlWorkArea& work, const std::string& path)
{
    // Callers must save to and link to the returned path, since it can differ from the one they
    // asked for.
    const std::string target = work.Sources.FreeTarget(path);
    if (target.empty()) TellSourceKept(path);
    return target;
}

// 1 produced, 0 skipped (unregistered), -1 the run stops.
int32_t ProduceCell(const HtmlJobRec& job, HtmlWorkArea& work, int32_t FID, int32_t i, const std::string& pageFolder,
                    CellParts& cell)
{
    HtmlFileInfo info;
    // The thumbnail is left in work.picTmp2, which the next cell reuses, so it has to be saved
    // before this method returns. A skipped file still uses up its number i: if file 3 is skipped,
    // the saved names go from 2 to 4.
    if (MakeHtmlThumb(work, info, FID, job.FrameStyle) != 0) return 0;
    const std::string thumb =
        WriteTarget(work, pageFolder + "\\" + job.ThumbHead + FormatSerialNo(i, job.FileKeta) + (job.ThumbType == 0 ? ".jpg" : ".png"));
    if (thumb.empty()) return -1;
    // One argument carries two settings: the JPEG quality for type 0, PngColor for the PNG types.
    const int32_t quality = job.ThumbType == 0 ? job.JpegQuality : job.PngColor;
    if (SaveThumbFile(thumb, work.picTmp2, job.ThumbType, quality) != 0) return -1;
    // The link is taken from the path really written, not from the name first asked for, because
    // WriteTarget may have changed it.
    cell.thumbName = NameLink(thumb);
    if (job.CopyFlg) {
        const size_t dot = info.FileName.rfind('.');
        const std::string ext = dot == std::string::npos ? std::string() : info.FileName.substr(dot + 1);
        std::string copy = pageFolder + "\\" + job.PicHead + FormatSerialNo(i, job.FileKeta) + "." + ext;
        // The picture's own file at the copy's name is the copy already; any other source there
        // keeps its file and the copy takes another name.
        if (!SameHtmlEntry(copy, info.FullPath)) copy = WriteTarget(work, copy);
        // The empty check comes first, so a refused target ends the run without a copy attempt.
        if (copy.empty() || CopyPicFile(copy, info.FullPath) != 0) return -1;
        cell.link = NameLink(copy);
        cell.shownName = platform::NameForPeople(PathFileName(copy));
    } else {
        // Without copies the page points at the picture where it lies, so the link works only
        // where that path can be reached.
        cell.link = FileUrlOf(info.FullPath);
        cell.shownName = platform::NameForPeople(info.FileName);
    }
    cell.memo = info.FileMemo;
    return 1;
}

std::string ImgTag(const char* tag, const CellParts& c)
{
    // Here "tag" is the attribute name, "src" or "SRC". The thumbnail lies in the same folder as
    // the page, so its bare name is enough as a link.
    return std::string("<IMG ") + tag + "=" + Href(c.thumbName) + " ALT=" + Quoted(HtmlEscape(c.shownName)) +
           " border=\"0\">";
}

std::string Caption(const HtmlJobRec& job, const CellParts& c)
{
    return job.FileNameFlg ? "<BR>" + HtmlEscape(c.shownName) : std::string();
}

// A page never replaces a source of the run: the run stops with a message instead.
int32_t SavePage(const HtmlWorkArea& work, const std::string& path, const PageText& t)
{
    // Pages get no substitute name as thumbnails do: the links to them are built from the fixed
    // names in the job, and a renamed page would not be reached.
    if (work.Sources.Holds(path)) {
        TellSourceKept(path);
        return -1;
    }
    return SaveHtmlText(path, WithCharset(t.Text()));
}

int32_t WriteTopPage(const HtmlJobRec& job, const HtmlWorkArea& work)
{
    PageText t;
    HeadLines(t, job, job.TopFileName);
    t.Line(1, MakeBodyTag(job));
    t.Line(2, "<CENTER>");
    // Page index p becomes label p + 1, which can need one digit more than p (folder 9 is labelled
    // 10), hence the width PageKeta + 1.
    for (int32_t p = 0; p < job.Pages; ++p)
        t.Line(3, " <A href=" + Href(PageLink(job, p)) + ">Page " + FormatPageLabel(p + 1, job.PageKeta + 1) + "</A><BR>");
    t.Line(2, "</CENTER>");
    t.Line(1, "</BODY>");
    t.Line(0, "</HTML>");
    return SavePage(work, job.OutFolder + job.TopFileName, t);
}

// Table and list layouts.
int32_t WriteTablePages(const HtmlJobRec& job, const std::vector<int32_t>& FIDs, int32_t count, HtmlWorkArea& work)
{
    // The index is written first and links to each page before it exists, so a run stopped later
    // leaves links without targets.
    if (WriteTopPage(job, work) != 0) return -1;
    // Only style 1 uses Cols; other styles here become a single column. The product is taken in 64
    // bits so that large settings cannot overflow.
    const int32_t cols = job.StyleNo == 1 ? std::max(job.Cols, 1) : 1;
    const int64_t perPage = static_cast<int64_t>(std::max(job.Rows, 1)) * cols;
    // Runs on across the pages. With 4 rows, 5 columns and 45 files the pages take positions 0-19,
    // 20-39 and 40-44; files beyond Pages times perPage are left out.
    int32_t pos = 0;
    for (int32_t p = 0; p < job.Pages; ++p) {
        const std::string folder = job.OutFolder + PageFolderName(job, p);
        if (!MakePageFolder(folder)) return -1;
        PageText t;
        HeadLines(t, job, job.MenuFileName);
        t.Line(1, MakeBodyTag(job));
        t.Line(2, "<CENTER>");
        t.Line(3, "Page " + std::to_string(p + 1));
        t.Line(3, "<TABLE border=\"4\">");
        t.Line(4, "<TBODY ALIGN=\"CENTER\">");
        PageText row;
        for (int64_t k = 0; k < perPage && pos < count; ++k, ++pos) {
            YieldToLoop();
            // Tested before each cell. The page in progress is not saved, though its thumbnails so
            // far remain.
            if (work.CancelRequest) {
                return -1;
            }
            // Rows break by position, before the cell is produced: with 3 columns at k = 0, 3 and
            // 6. A skipped file still counts, so its row is one picture shorter, but the row is
            // opened even when its first file is skipped. The last row is closed after the loop.
            if (k % cols == 0) {
                if (k > 0) row.Line(5, "</TR>");
                row.Line(5, "<TR>");
            }
            CellParts c;
            const int32_t r = ProduceCell(job, work, FIDs[static_cast<size_t>(pos)], pos, folder, c);
            if (r < 0) return -1;
            if (r == 0) continue;
            row.Line(6, "<TD><A href=" + Href(c.link) + ">" + ImgTag("src", c) + Caption(job, c) + "</A></TD>");
            // The memo is a cell of its own, so with memos each picture takes two table cells, and
            // "LEFT" overrides the centring of the table body.
            if (job.MemoFlg) row.Line(6, "<TD ALIGN=\"LEFT\">" + HtmlMemoText(c.memo) + "</TD>");
            row.FlushInto(t, 2048);
        }
        // The rest of the rows must reach the page before the closing tags follow.
        row.FlushInto(t, 0);
        t.Line(5, "</TR>");
        t.Line(4, "</TBODY>");
        t.Line(3, "</TABLE>");
        t.Line(3, "<A href=" + Href("../" + PercentEncodePath(job.TopFileName)) + ">Index</A>");
        // The first page has no predecessor and the last no successor; there the word stands as
        // plain text to keep the line's layout.
        t.Line(3, p > 0 ? " <A href=" + Href("../" + PageLink(job, p - 1)) + ">Back</A>" : std::string(" Back"));
        t.Line(3, p < job.Pages - 1 ? " <A href=" + Href("../" + PageLink(job, p + 1)) + ">Next</A>" : std::string(" Next"));
        t.Line(2, "</CENTER>");
        t.Line(1, "</BODY>");
        t.Line(0, "</HTML>");
        if (SavePage(work, folder + "\\" + job.MenuFileName, t) != 0) return -1;
    }
    return 0;
}

// Frame layout.
int32_t WriteFramePages(const HtmlJobRec& job, const std::vector<int32_t>& FIDs, int32_t count, HtmlWorkArea& work)
{
    {
        // The frame names tie the pages together: links in "contents" load a page folder's list
        // into "menu", and thumbnails there open in "view". Page 0 is the list loaded at the
        // start.
        PageText t;
        HeadLines(t, job, job.TopFileName);
        t.Line(1, "<FRAMESET rows=\"60,*\">");
        t.Line(2, "<FRAME src=" + Href(PercentEncodePath(job.ContentsFileName)) + " name=\"contents\">");
        t.Line(2, "<FRAMESET cols=\"140,*\">");
        t.Line(3, "<FRAME src=" + Href(PageLink(job, 0)) + " name=\"menu\">");
        t.Line(3, "<FRAME src=" + Href(PercentEncodePath(job.ViewFileName)) + " name=\"view\">");
        t.Line(2, "</FRAMESET>");
        t.Line(2, "<NOFRAMES>");
        t.Line(3, MakeBodyTag(job));
        t.Line(4, "<P>このページを閲覧するにはフレーム対応のブラウザが必要です。</P>");
        t.Line(3, "</BODY>");
        t.Line(2, "</NOFRAMES>");
        t.Line(1, "</FRAMESET>");
        t.Line(0, "</HTML>");
        if (SavePage(work, job.OutFolder + job.TopFileName, t) != 0) return -1;
    }
    {
        // An empty page in the album's colours, shown in the "view" frame until a thumbnail is
        // clicked.
        PageText t;
        HeadLines(t, job, job.ViewFileName);
        t.Line(1, MakeBodyTag(job));
        t.Line(1, "</BODY>");
        t.Line(0, "</HTML>");
        if (SavePage(work, job.OutFolder + job.ViewFileName, t) != 0) return -1;
    }
    {
        PageText t;
        HeadLines(t, job, job.ContentsFileName);
        t.Line(1, MakeBodyTag(job));
        for (int32_t p = 0; p < job.Pages; ++p)
            t.Line(2, " <A href=" + Href(PageLink(job, p)) + " TARGET=\"menu\">" + FormatPageLabel(p + 1, job.PageKeta + 1) +
                          "</A>");
        t.Line(1, "</BODY>");
        t.Line(0, "</HTML>");
        if (SavePage(work, job.OutFolder + job.ContentsFileName, t) != 0) return -1;
    }
    int32_t pos = 0;
    for (int32_t p = 0; p < job.Pages; ++p) {
        YieldToLoop();
        // Tested once per page here, not per picture, so a cancel takes effect only when the next
        // page begins.
        if (work.CancelRequest) return -1;
        const std::string folder = job.OutFolder + PageFolderName(job, p);
        if (!MakePageFolder(folder)) return -1;
        PageText t;
        HeadLines(t, job, job.MenuFileName);
        t.Line(1, MakeBodyTag(job));
        t.Line(2, "Page " + std::to_string(p + 1));
        t.Line(2, "<P ALIGN=\"CENTER\">");
        PageText row;
        // The menu is one column, so a page holds Rows pictures; Cols and the memo setting play no
        // part in this layout.
        for (int32_t k = 0; k < std::max(job.Rows, 1) && pos < count; ++k, ++pos) {
            CellParts c;
            const int32_t r = ProduceCell(job, work, FIDs[static_cast<size_t>(pos)], pos, folder, c);
            if (r < 0) return -1;
            if (r == 0) continue;
            row.Line(3, "<A HREF=" + Href(c.link) + " TARGET=\"view\">" + ImgTag("SRC", c) + Caption(job, c) + "</A><BR>");
            row.FlushInto(t, 2048);
        }
        row.FlushInto(t, 0);
        t.Line(2, "</P>");
        t.Line(1, "</BODY>");
        t.Line(0, "</HTML>");
        if (SavePage(work, folder + "\\" + job.MenuFileName, t) != 0) return -1;
    }
    return 0;
}

} // namespace

int32_t DecimalDigits(int32_t value)
{
    // Zero counts as one digit, 99 gives 2 and 100 gives 3; a minus sign would be counted too.
    return static_cast<int32_t>(std::to_string(value).size());
}

std::string FormatSerialNo(int32_t value, int32_t digits)
{
    std::string s = std::to_string(value);
    // Pads but never cuts: 7 with 3 digits gives "007", 1234 with 3 digits stays "1234".
    if (static_cast<int32_t>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
    return s;
}

std::string FormatPageLabel(int32_t value, int32_t width)
{
    // Takes the last `width` characters of blanks plus number: 5 at width 3 gives "  5". Unlike
    // FormatSerialNo it cuts a number that is too wide, 1234 becoming "234", so the caller must
    // allow enough width.
    const std::string s = std::string(static_cast<size_t>(std::max(width, 0)), ' ') + std::to_string(value);
    return s.substr(s.size() - static_cast<size_t>(std::max(width, 0)));
}

std::string FormatHtmlColor(int32_t color)
{
    // A negative colour means the default and gives a label, not a colour; ParseHtmlColor turns
    // that label back into -1.
    if (color < 0) return "（標準）";
    char buf[8];
    // Red sits in the lowest byte, so 0x0000FF gives "#FF0000". The buffer holds exactly the seven
    // characters and the terminator.
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return buf;
}

int32_t ParseHtmlColor(std::string_view text)
{
    // Only the full six-digit form is accepted; anything else gives -1, the same value that stands
    // for the default colour.
    if (text.size() != 7 || text[0] != '#') return -1;
    int32_t rgb = 0;
    for (size_t i = 1; i < 7; ++i) {
        const char c = text[i];
        int v = 0;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return -1;
        // Collects the digits with red on top; the return swaps red and blue. "#FF8000" is read as
        // 0xFF8000 and returned as 0x0080FF.
        rgb = rgb * 16 + v;
    }
    // "#RRGGBB" to 0x00BBGGRR.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

std::string MakeBodyTag(const HtmlJobRec& job)
{
    std::string tag = "<BODY";
    const std::pair<int32_t, const char*> attrs[] = {{job.BackColor, " BGCOLOR="},
                                                     {job.TextColor, " TEXT="},
                                                     {job.LinkColor, " LINK="},
                                                     {job.VLinkColor, " VLINK="},
                                                     {job.ALinkColor, " ALINK="}};
    // A default colour is left out, so the browser's own applies; the test also keeps the label of
    // FormatHtmlColor out of the tag. With all five at default the result is "<BODY>".
    for (const auto& [color, name] : attrs)
        if (color >= 0) tag += std::string(name) + Quoted(FormatHtmlColor(color));
    return tag + ">";
}

int32_t SaveHtmlText(const std::string& path, const std::string& text)
{
    // Repeats the same write until it succeeds or GiveUpSave reports that the user's run should
    // end, which gives -1.
    for (;;) {
        if (WriteTextFile(path, text) >= 0) return 0;
        if (GiveUpSave(path)) return -1;
    }
}

std::string HtmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the "&" of an inserted entity is not escaped again. Single
    // quotes stay as they are, so attribute values must stand in double quotes, as Quoted makes
    // them.
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string PercentEncodePath(std::string_view text) { return platform::PercentEncodeUrlPath(text); }

std::string FileUrlOf(const std::string& winPath)
{
    return platform::FileUrl(platform::HostPath(winPath));
}

std::string HtmlMemoText(std::string_view memo)
{
    std::string m(memo);
    const auto cutBlanks = [&m] {
        while (!m.empty() && m.back() == ' ') m.pop_back();
    };
    cutBlanks();
    // Blanks and line ends can alternate at the end, so blanks are cut again after each removed CR
    // LF: "abc \r\n \r\n" ends as "abc". Leading blanks and inner empty lines stay.
    while (m.size() >= 2 && m.compare(m.size() - 2, 2, "\r\n") == 0) {
        m.resize(m.size() - 2);
        cutBlanks();
    }
    if (m.empty()) return m;
    // "&" must be replaced first, or the "&" of the entities made below would be escaped again.
    // The line ends come last, so that the "<BR>" tags are not escaped themselves.
    m = ReplaceAll(m, "&", "&amp;");
    m = ReplaceAll(m, "<", "&lt;");
    m = ReplaceAll(m, ">", "&gt;");
    m = ReplaceAll(m, "\"", "&quot;");
    return ReplaceAll(m, "\r\n", "<BR>");
}

int32_t WriteHtmlPages(const HtmlJobRec& job, const std::vector<int32_t>& FIDs, int32_t count, HtmlWorkArea& work)
{
    PrepareFramePics(work, job.FrameStyle);
    // The layout writers index FIDs up to count without a check of their own; a negative count
    // becomes 0, one too large the list's size.
    count = std::clamp<int32_t>(count, 0, static_cast<int32_t>(FIDs.size()));
    // Every file of the run is known before anything is written, so that no thumbnail, copy
    // or page replaces a picture that a later cell still reads.
    work.Sources.Clear();
    for (int32_t k = 0; k < count; ++k) {
        const std::string path = FL_GetPath(FIDs[static_cast<size_t>(k)]);
        // A file without a path has nothing to protect and is left out of the set.
        if (!path.empty()) work.Sources.Add(path);
    }
    // Icons and blank boxes stand on the album's background, white when it is the default.
    work.picTmp2.SetBackColor(job.BackColor >= 0 ? job.BackColor : 0xFFFFFF);
    // Style 0 is the frame layout; the table writer takes the others and tells table from list by
    // StyleNo itself.
    const int32_t r = job.StyleNo == 0 ? WriteFramePages(job, FIDs, count, work) : WriteTablePages(job, FIDs, count, work);
    // A cancel and a failed write both arrive here as non-zero, and neither shows the completion
    // message.
    if (r != 0) return -1;
    platform::MsgBox("HTMLファイルの作成が完了しました。", platform::vbOKOnly);
    return 0;
}
