// Folder memo files: memos that travel with the pictures as a text file in their folder, one
// paragraph per picture headed by a line that is the picture's file name. "Info.txt" is read
// when a picture is analysed; the memo export writes the file named by MemoOutName. (Loading
// and analysing the pictures themselves lives in modPicLoad.)
//
// A paragraph runs from its name line to the first empty line (CR LF CR LF) or the end of the
// text. A name line is a whole line (at the start of the text or after a CR LF, followed by a
// CR LF) that is the picture's name. A line written exactly as the name comes before one that
// differs only in the letter case of ASCII letters ("A.JPG" heads "a.jpg" only where no line
// reads "a.jpg"); and of equal lines, one that starts a paragraph (at the start of the text or
// after an empty line) comes before one inside a paragraph, so that a memo line that happens to
// equal another picture's name takes that picture's paragraph only where it has none of its own.
//
// A memo file is hand-made as often as it is ours, in whatever code page its writer used. The
// export changes only the bytes of the paragraph it writes: every other paragraph keeps its
// bytes, whatever they are, and a file that cannot take the new paragraph that way is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The picture's paragraph of "Info.txt" in its folder when memoType is 2, otherwise "": the
// memo's length in characters.
int32_t ReadInfoTxtMemo(std::string& memo, const std::string& path, int32_t memoType);
// The picture's paragraph of its folder's "Info.txt", name line included; "" when there is no
// such file or paragraph.
void GetInfoTxtParagraph(std::string& memo, const std::string& path);
// Puts the memo as the picture's paragraph into the export file (MemoOutName) of its folder:
// in place of its old paragraph, else at the end; an empty memo removes the paragraph. The
// file is replaced whole through a temporary file: the bytes written, -1 on failure (a file
// that cannot keep its other paragraphs is refused with a message).
int32_t WriteFolderMemo(const std::string& memo, const std::string& path);

// ---- The memo file's bytes, for the memo export ----

// The file's bytes: true with "" when there is no file, false when something is there that
// cannot be read (it must then not be replaced).
bool ReadMemoFileBytes(const std::string& file, std::string& bytes);
// Replaces the file with the bytes through a temporary file: the byte count, -1 on failure.
int32_t WriteMemoFileBytes(const std::string& file, const std::string& bytes);
// Puts the memo as the name's paragraph into the memo file's bytes, keeping the bytes of
// everything else. The paragraph is written in the file's own form: UTF-8 in a file with a
// byte-order mark or one that is UTF-8, else CP932 (an empty or ASCII file too). Where the
// memo has no CP932 form, a CP932 file whose every byte decodes as CP932 and encodes back to
// itself becomes UTF-8 with a byte-order mark (its text kept whole); any other file cannot
// take the memo: false, the bytes untouched.
bool PutMemoParagraphBytes(std::string& bytes, std::string_view name, std::string_view memo);
// A memo file's bytes taking the paragraphs of one folder's memos one after another, each put
// in exactly as PutMemoParagraphBytes puts it. A paragraph whose name stands on no line of the
// file yet, in a file that ends in an empty line, goes on the end at the cost of its own bytes
// (the file's form and the lines it holds are kept up to date); any other takes
// PutMemoParagraphBytes' way.
class MemoFileBytes {
public:
    MemoFileBytes() = default;
    explicit MemoFileBytes(std::string bytes) : bytes_(std::move(bytes)) {}
    // As PutMemoParagraphBytes(Bytes(), name, memo).
    bool Put(std::string_view name, std::string_view memo);
    const std::string& Bytes() const { return bytes_; }

private:
    void Survey();
    void AddLines(std::string_view text);
    // Whether a line-broken line of the file could be the name's line (its bytes in the
    // file's form): false only when none is, and then the line goes into the table, as the
    // line the name's paragraph brings.
    bool MayHaveLineElseAdd(std::string_view line);
    bool PutSlowly(std::string_view name, std::string_view memo);

    std::string bytes_;
    bool surveyed_ = false;
    bool bom_ = false;        // begins with the byte-order mark
    bool ascii_ = false;      // every byte ASCII
    bool utf8_ = false;       // valid UTF-8
    bool closed_ = false;     // empty (after the mark) or ending in an empty line
    // The hashes of the line-broken lines, ASCII letters folded: an open-addressed table, as
    // an export puts in a few lines a memo and looks one up. Only a line as long as a name
    // can be that name's line, and a folder's names come in a few lengths: the table holds
    // the lines of the lengths names have been looked up in (`indexed_`), each length taken
    // from the whole file when first asked; past kLazyLengths lengths, the lines of all.
    class LineHashes {
    public:
        void Clear();
        // False when the hash was there already.
        bool Insert(uint64_t h);

    private:
        std::vector<uint64_t> slots_; // 0 marks a free slot; a hash of 0 is kept as 1
        size_t count_ = 0;
    };
    LineHashes lines_;
    std::vector<bool> indexed_;
    size_t indexedCount_ = 0;
    bool allIndexed_ = false;
    std::string paragraph_; // the paragraph being put in, its room kept for the next
};
// The message that the memo file was left as it is because it could not keep its other memos.
void TellMemoFileKept(const std::string& file);

// ---- Steps, open to the tests and the fuzz target ----

// Where the paragraph of the file name starts in the (decoded) text, as a byte offset, and
// how many bytes it takes; false when the text holds none.
bool FindMemoParagraph(std::string_view text, std::string_view name, size_t& start, size_t& length);
// The decoded export text with the memo as the name's paragraph (see WriteFolderMemo).
std::string PutMemoParagraph(std::string_view text, std::string_view name, std::string_view memo);
