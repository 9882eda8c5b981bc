// The HTML album's page generator: a top page, one folder per page holding the page, its
// thumbnails and (on request) the picture copies, and for the frame layout two more pages.
// Pages are whole text files (CP932 when the text has that form, else UTF-8 with a byte-order
// mark) that declare their encoding; every text reaching HTML is escaped and every link is
// percent-encoded.
#pragma once

#include "modHtmlThumb.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One run's options, filled by the album dialog.
struct HtmlJobRec {
    std::string Comment;           // "Kavrel 自動作成ページ " + "YYYY/MM/DD HH:MM:SS"
    std::string OutFolder;         // ending in "\"
    std::string TopFileName;       // name + extension
    std::string ContentsFileName;  // "contents" + extension
    int32_t BackColor = -1, TextColor = -1, LinkColor = -1, VLinkColor = -1, ALinkColor = -1;
    int32_t StyleNo = 1;           // 0 frames, 1 table, 2 list
    bool MemoFlg = false;
    bool FileNameFlg = false;
    bool CopyFlg = false;
    std::string SubHeadName = "page";
    std::string MenuFileName;      // "menu" + extension
    std::string ViewFileName;      // "view" + extension
    std::string ThumbHead = "s";
    std::string PicHead = "pic";
    int32_t PageKeta = 1;          // digits of (pages - 1)
    int32_t FileKeta = 1;          // digits of (file count - 1)
    int32_t Rows = 5;
    int32_t Cols = 1;
    int32_t Pages = 1;
    int32_t ThumbType = 0;         // 0 JPEG, 1 PNG
    int32_t JpegQuality = 75;
    int32_t PngColor = 0;          // 0 full colour, 1 256 colours
    int32_t FrameStyle = 0;        // 0 none, 1 photo, 2 wood, 3 metal
    int32_t FileCount = 0;
};

// Writes the album: 0 when every file was written (the completion message shown), -1 when the
// run stopped (cancel request, a given-up save, a page folder that cannot be made).
int32_t WriteHtmlPages(const HtmlJobRec& job, const std::vector<int32_t>& FIDs, int32_t count, HtmlWorkArea& work);
std::string MakeBodyTag(const HtmlJobRec& job);
// "#RRGGBB" of a colour value 0x00BBGGRR; "（標準）" for a negative one.
std::string FormatHtmlColor(int32_t color);
// The colour of "#RRGGBB" (hexadecimal digits in either case); -1, the default, for any other
// text.
int32_t ParseHtmlColor(std::string_view text);
// Writes the page: 0 saved, -1 when the user gave up after a failure.
int32_t SaveHtmlText(const std::string& path, const std::string& text);
std::string FormatSerialNo(int32_t value, int32_t digits);
std::string FormatPageLabel(int32_t value, int32_t width);
// The number of decimal digits of a value (1 for 0).
int32_t DecimalDigits(int32_t value);
// & < > " as entities.
std::string HtmlEscape(std::string_view text);
// A relative link of a name's bytes (never decoded first): everything but unreserved
// characters, "/" and the sub-delimiters percent-encoded.
std::string PercentEncodePath(std::string_view text);
// A file URL of the picture's host path.
std::string FileUrlOf(const std::string& winPath);
// The memo as a cell's text: trailing blanks and line breaks cut, escaped, CR LF as <BR>.
std::string HtmlMemoText(std::string_view memo);
