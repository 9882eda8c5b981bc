// Text measured and cut in bytes of its code-page 932 form (never splitting a double-byte
// character), and a few general string tools.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// True when byte n (1-based) of the CP932 bytes is the lead byte of a double-byte character.
bool IsLeadByteAt(std::string_view ansiBytes, int16_t n);
// Bytes of the text's CP932 form (a character without one counts 2).
int32_t AnsiLen(std::string_view text);
// Exactly n bytes: cut, padded with blanks, a split character replaced by a blank.
std::string AnsiLeftFix(std::string_view text, int16_t n);
// At most n bytes from the left; a split character becomes one blank.
std::string AnsiLeft(std::string_view text, int16_t n);
// At most n bytes from the right; a split character is left out.
std::string AnsiRight(std::string_view text, int16_t n);
// The text, or its first n-6 bytes + "..." + its last 3 bytes when longer than n bytes.
std::string AnsiShorten(std::string_view text, int32_t n);

// Strips characters of the set from both ends.
std::string TrimChars(std::string_view text, std::string_view set);
// The text without the blanks (" ") at either end; a view into the same characters.
std::string_view TrimBlanks(std::string_view s);
// Every occurrence of find replaced, left to right, never rescanning a replacement.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement);
// Only a-z / A-Z change case.
std::string UCaseAscii(std::string_view text);
std::string LCaseAscii(std::string_view text);
// 1 when path is the folder, 1 + depth when it lies below it, 0 otherwise. Compared by whole
// components, without a trailing "\", exactly but for the drive letter's case.
int32_t SubDirLevel(std::string_view folder, std::string_view path);
// Splits at each CR LF: the count; lines holds them from 0 with one empty spare entry after.
int32_t SplitLines(std::vector<std::string>& lines, std::string_view text);
