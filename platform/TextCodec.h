// Text rules: UTF-8 in memory, code page 932 where the system measures text in bytes or writes
// it into files it defines, and a UTF-8 escape for text that CP932 cannot hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// UTF-8 → CP932 through iconv "CP932". A character without a CP932 form becomes "?" and
// *lossless (when given) is set false.
std::string ToCp932(std::string_view utf8, bool* lossless = nullptr);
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

// Catalogue text fields: CP932 bytes when every character has a CP932 form, else EF BB BF + UTF-8.
std::string EncodeField(std::string_view utf8);
std::string DecodeField(std::string_view bytes);

// Whole text files the system writes: CP932 when the whole text has a form, else BOM + UTF-8.
std::string EncodeTextFile(std::string_view utf8);
// Text files read from disk: a BOM means UTF-8; else valid UTF-8 is UTF-8; else CP932.
std::string DecodeTextFile(std::string_view bytes);

} // namespace platform
