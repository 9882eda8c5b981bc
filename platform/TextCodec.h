// Text rules: UTF-8 in memory, code page 932 where the system measures text in bytes or writes
// it into files it defines, and a UTF-8 escape for text that CP932 cannot hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// UTF-8 → CP932 through iconv "CP932". A character without a CP932 form becomes "?" and
// *lossless (when given) is set false.
std::string ToCp932(std::string_view utf8, bool* lossless = nullptr);
// ToCp932's bytes put on the end of `out`; whether every character had its form.
bool AppendCp932(std::string& out, std::string_view utf8);
// CP932 → UTF-8; undecodable bytes become U+FFFD.
std::string FromCp932(std::string_view cp932);
// True when every character of the UTF-8 text has a CP932 form.
bool HasCp932Form(std::string_view utf8);

// Bytes the character takes in CP932: 1 for ASCII and half-width katakana, else 2 (a character
// without a CP932 form counts 2 as well).
int AnsiCharBytes(char32_t cp);
// Byte count of a UTF-8 text in CP932 (table-driven, no conversion).
int64_t AnsiByteCount(std::string_view utf8);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t cp);
// Decodes the UTF-8 character at utf8[pos] (an invalid byte decodes as itself, one byte long).
char32_t DecodeUtf8At(std::string_view utf8, size_t pos, size_t* len);
bool IsValidUtf8(std::string_view bytes);
// Valid UTF-8 as it is; every byte that begins no valid sequence becomes U+FFFD, as a UTF-8
// desktop shows a name that is no UTF-8.
std::string ReplaceInvalidUtf8(std::string_view bytes);

// Catalogue text fields: CP932 bytes when every character has a CP932 form, else EF BB BF + UTF-8.
std::string EncodeField(std::string_view utf8);
std::string DecodeField(std::string_view bytes);

// Whole text files the system writes: CP932 when the whole text has a form, else BOM + UTF-8.
std::string EncodeTextFile(std::string_view utf8);
// Text files read from disk: a BOM means UTF-8; else valid UTF-8 is UTF-8; else CP932.
std::string DecodeTextFile(std::string_view bytes);

// ---- Names in URLs ----
//
// A name goes into a URL as its own bytes, never decoded first: a host name that is no UTF-8
// (CP932 bytes, say) then reaches another program as the file it is.

// Every byte but the unreserved characters (A-Z a-z 0-9 - . _ ~) and those of `kept` as %XX
// (upper-case hexadecimal).
std::string PercentEncode(std::string_view bytes, std::string_view kept);
// Each %XX (hexadecimal digits in either case) as the byte it stands for; a "%" without two
// digits stays as it is.
std::string PercentDecode(std::string_view text);
// A URL's path of a path's bytes: "/" and the sub-delimiters (! $ & ' ( ) * + , ; = : @) kept,
// as the desktop's own file URLs keep them.
std::string PercentEncodeUrlPath(std::string_view bytes);
// The file URL of an absolute host path: "file://" and the path's bytes as a URL's path.
std::string FileUrl(std::string_view hostPath);
// The host path a local file URL names ("file:///p" or "file://localhost/p", the scheme in
// either case), escapes decoded to their bytes; "" for any other URL and for one whose path
// holds a NUL.
std::string HostPathOfFileUrl(std::string_view url);
// A "text/uri-list" of the URLs: each followed by CR LF.
std::string UriList(const std::vector<std::string>& urls);
// The URLs of a "text/uri-list": one a line (CR LF or LF), comment lines ("#") and empty lines
// left out, blanks around each cut.
std::vector<std::string> UriListItems(std::string_view list);

} // namespace platform
