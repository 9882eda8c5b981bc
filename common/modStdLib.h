// Path strings and the file system for the programs: taking Windows-style paths apart,
// comparing file names, existence tests, folder trees, whole text files, writability probes,
// library probes and byte counts for people. Disk access maps paths through the drive table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;
namespace platform {
enum class KavrelClient;
}

// ---- Path anatomy (text only, "\" is the one separator) ----

// "D:" for "D:\dir\a.jpg", "\\srv\sh" for "\\srv\sh\a.jpg", "" without a root.
std::string PathRootName(std::string_view path);
// The path after its root: "\dir\a.jpg" for "D:\dir\a.jpg".
std::string PathNoRoot(std::string_view path);
// The folder part: "D:\dir" for "D:\dir\a.jpg", "D:\" for "D:\a.jpg", "" without a root.
std::string PathDirName(std::string_view path);
std::string PathFileName(std::string_view path);
// Extension without its dot; "" when the last name has none.
std::string PathExt(std::string_view path);
std::string PathNoExt(std::string_view path);
// Trimmed of blanks, with one trailing "\" added (unless empty) or removed (a drive root keeps it).
std::string AddBackSlash(std::string_view path);
std::string CutBackSlash(std::string_view path);

// Order of two names for people (ICU "ja" at secondary strength); 0 only for the same entry,
// which on Linux means exactly equal names. Names the collator equates are ordered with
// ASCII letters folded, then by UTF-16 code units.
int16_t FileNameComp(std::string_view a, std::string_view b);
// A code point's place in UTF-16 code-unit order: supplementary characters (surrogates
// D800-DFFF) sort before U+E000-U+FFFF.
uint32_t Utf16Rank(char32_t cp);
// The people's text order alone (ICU "ja" at secondary strength: letter case, character width
// and kana type ignored) of what people read (PeopleOrderText): -1, 0 or 1; texts it equates
// give 0 even when their bytes differ.
int16_t TextComp(std::string_view a, std::string_view b);
// What a name or path in its Windows form is ordered by wherever names are sorted for people:
// the characters people read of it (platform::NameForPeople), each escape of a host character
// (U+F000 + the code of \ : * ? " < > |) as that character and each escaped byte that begins no
// character as U+FFFD, so that "a:b.jpg" sorts before "apple.jpg". A text without escapes comes
// back as it is.
std::string PeopleOrderText(std::string_view text);
// 3 usable as a file name; 1 holds "\" or ":"; 0 holds one of / * ? " < > |.
int16_t CheckFileName(std::string_view name);
// 1-based byte position of the first blank, tab, CR or LF outside double quotes; 0 when none.
int32_t FindBlankOutQuote(std::string_view text);
// a / b rounded up for a >= 0, b > 0; 0 when b is 0.
int32_t CeilDiv(int32_t a, int32_t b);
// "#,##0": a whole number with thousands separators ("-1,234").
std::string GroupedInt(int64_t v);
// "2.5 KB （2,560 バイト）".
std::string ByteSizeText(int64_t bytes);
// Index of the first checked button; defaultIndex when none is checked.
int32_t GetOptionIndex(const std::vector<QAbstractButton*>& buttons, int32_t defaultIndex);

// ---- File system ----

// Existence: a regular file (links followed), a folder; every error means absence.
bool IsFileExist(std::string_view path);
bool IsDirExist(std::string_view path);
bool IsPathExist(std::string_view path);
// Gone for sure: the file system answers that nothing is at the path (ENOENT). A folder that
// cannot be read, an I/O error or a path on no drive is no proof, so callers that drop records
// of what is gone keep them then. Links are not followed.
bool IsPathGone(std::string_view path);
// There are no short names: the path itself when it exists, "" otherwise.
std::string GetShortPath(std::string_view path);
// The path with the on-disk form of every component; "" when it does not exist or its
// attributes (read-only 1, hidden 2, system 4, folder 16) do not fit attrMask.
std::string GetLongPath(std::string_view path, int16_t attrMask);
// Creates the folder and its missing parents: 0 when it exists afterwards, -1 on failure.
int16_t MakeDirPath(std::string_view path);
// Deletes a folder and everything below it: 0 or -1. Links are removed, never followed.
int32_t DeleteDirTree(std::string_view path);
// The whole text file decoded (BOM/UTF-8/CP932); defaultText when it cannot be read.
std::string ReadTextFile(std::string_view path, std::string_view defaultText);
// Replaces the file with the text (CP932, else BOM + UTF-8) through a temporary file:
// the byte count written, -1 on failure (an old file stays whole).
int32_t WriteTextFile(std::string_view path, std::string_view text);
// Whether a new file can be made at a path where nothing exists.
bool CanMakeFile(std::string_view path);
// Whether an existing file or folder could be renamed in its folder (tested, not tried).
bool CanRenamePath(std::string_view path);
bool CanWritePath(std::string_view path);
// folder\$n for the first n = 0, 1, ... that names no entry.
std::string GetTempName(std::string_view folder);
// Whether the shared library loads and (unless proc is "") exports proc.
bool DllHasProc(std::string_view library, std::string_view proc);
// The check of the image library each program makes at start-up, before any other call to it:
// 0 when "Kavrel.dll" loads, exports its version and the probe accepts that version for the
// client; else -1 after a critical box under title: "必要な DLL ファイル KAVREL.DLL が見つかりま
// せんでした。" for a missing library, "DLL ファイル KAVREL.DLL のバージョンが合いません。" for a
// missing version export or a version too old. A negative version shows no box; the reason goes
// to the standard error, after program and ": ", for whoever started the program.
int32_t CheckKavrelLibrary(platform::KavrelClient client, const std::string& title, std::string_view program);
