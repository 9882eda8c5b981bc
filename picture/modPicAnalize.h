// Folder memo files: memos that travel with the pictures as a text file in their folder, one
// paragraph per picture headed by a line that is the picture's file name. "Info.txt" is read
// when a picture is analysed; the memo export writes the file named by MemoOutName. (Loading
// and analysing the pictures themselves lives in modPicLoad.)
//
// A paragraph runs from its name line to the first empty line (CR LF CR LF) or the end of the
// text. A name line counts only where a paragraph starts, at the start of the text or after an
// empty line, so a memo line that happens to equal another picture's name never takes that
// picture's paragraph; names are compared exactly, as the file system does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The picture's paragraph of "Info.txt" in its folder when memoType is 2, otherwise "": the
// memo's length in characters.
int32_t ReadInfoTxtMemo(std::string& memo, const std::string& path, int32_t memoType);
// The picture's paragraph of its folder's "Info.txt", name line included; "" when there is no
// such file or paragraph.
void GetInfoTxtParagraph(std::string& memo, const std::string& path);
// Puts the memo as the picture's paragraph into the export file (MemoOutName) of its folder:
// in place of its old paragraph, else at the end; an empty memo removes the paragraph. The
// file is replaced whole through a temporary file: the bytes written, -1 on failure.
int32_t WriteFolderMemo(const std::string& memo, const std::string& path);

// ---- Steps, open to the tests and the fuzz target ----

// Where the paragraph of the file name starts in the text (byte offset) and how many bytes it
// takes; false when the text holds none.
bool FindMemoParagraph(std::string_view text, std::string_view name, size_t& start, size_t& length);
// The export text with the memo as the name's paragraph (see WriteFolderMemo).
std::string PutMemoParagraph(std::string_view text, std::string_view name, std::string_view memo);
