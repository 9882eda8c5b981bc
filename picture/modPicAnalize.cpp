#include "modPicAnalize.h"

#include "DiskAccess.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "SystemServices.h"
#include "TextCodec.h"
#include "modSettings.h"
#include "modStdLib.h"
#include "modStrings.h"

#include <bit>
#include <cstring>

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kEmptyLine = "\r\n\r\n";
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr int64_t kMaxMemoFile = int64_t{1} << 30;

// Characters as the system counts them: UTF-16 code units of the decoded text.
int32_t CharCount(std::string_view text)
{
    int64_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++n;
        if (c >= 0xF0) ++n; // a character beyond the basic plane takes two units
    }
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// Where the next CR at or after `from` is in the n bytes; n when there is none. Eight bytes are
// looked at a step: a paragraph's lines are too short for a library search to pay its call.
size_t NextCr(const char* p, size_t from, size_t n)
{
    static_assert(std::endian::native == std::endian::little, "the first byte of a word is its lowest");
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    size_t i = from;
    for (; n - i >= 8; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        const uint64_t x = w ^ '\r' * kOnes;
        // The lowest high bit set marks the first zero byte of x exactly (little-endian).
        const uint64_t zero = (x - kOnes) & ~x & 0x80 * kOnes;
        if (zero != 0) return i + static_cast<size_t>(std::countr_zero(zero)) / 8;
    }
    for (; i < n; ++i)
        if (p[i] == '\r') return i;
    return n;
}

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsAscii(std::string_view bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualFoldingAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// Tells whether a line (its bytes, without its CR LF) is the name: 2 written exactly as the
// name, 1 differing only in the case of ASCII letters, 0 not the name.
class NameLine {
public:
    // The name as it stands in UTF-8 text (decoded text, or a UTF-8 file's bytes).
    explicit NameLine(std::string_view name) : bytes_(name), name_(name), usable_(!name.empty()) {}
    // The name as it stands in a CP932 file's bytes; a name without a CP932 form stands in none.
    static NameLine Cp932(std::string_view name)
    {
        NameLine n(name);
        bool lossless = true;
        n.bytes_ = platform::ToCp932(name, &lossless);
        n.cp932_ = true;
        n.usable_ = lossless && !name.empty();
        return n;
    }

    int Match(std::string_view line) const
    {
        if (!usable_ || line.size() != bytes_.size()) return 0;
        if (line == bytes_) return 2;
        if (!EqualFoldingAscii(line, bytes_)) return 0;
        // In UTF-8 an ASCII byte is always a character of its own. In CP932 the second byte of
        // a double-byte character may be an ASCII letter: the decoded line decides.
        if (!cp932_) return 1;
        return EqualFoldingAscii(platform::FromCp932(line), name_) ? 1 : 0;
    }

private:
    std::string bytes_;
    std::string name_;
    bool cp932_ = false;
    bool usable_ = false;
};

// The paragraph of the name in the text (UTF-8 text or a file's bytes, the matcher knowing
// which): its start and length in bytes.
bool FindParagraph(std::string_view text, const NameLine& name, size_t& start, size_t& length)
{
    start = length = 0;
    // Best so far: exact before folded, then a paragraph's first line before any other line.
    int best = 0;
    size_t bestAt = 0, bestEnd = 0;
    bool paragraphStart = true;
    for (size_t at = 0; at < text.size();) {
        const size_t eol = text.find(kCrLf, at);
        if (eol == std::string_view::npos) break; // a last line without its line break is no name line
        const int m = name.Match(text.substr(at, eol - at));
        if (m > 0) {
            const int rank = 2 * m + (paragraphStart ? 1 : 0);
            if (rank > best) {
                best = rank;
                bestAt = at;
                bestEnd = eol;
                if (rank == 5) break;
            }
        }
        paragraphStart = eol == at;
        at = eol + 2;
    }
    if (best == 0) return false;
    // The paragraph's end is looked for after its name, so that it always holds its whole
    // name line.
    const size_t e = text.find(kEmptyLine, bestEnd);
    start = bestAt;
    length = e == std::string_view::npos ? text.size() - bestAt : e + 2 - bestAt;
    return true;
}

// The memo as the name's paragraph, its closing empty line not included; "" for an empty memo.
// Text in memory is UTF-8; a byte that is none never reaches the file, where it would make a
// UTF-8 file read as CP932.
// MakeParagraph into `m`, whose room is kept from one memo to the next. Without `sanitize` the
// memo's bytes go in as they are: for a caller that sends any text with a bad byte down
// another way, as the CP932 form of a U+FFFD and of a bad byte are both lossy.
void MakeParagraphInto(std::string& m, std::string_view name, std::string_view memo, bool sanitize)
{
    m.clear();
    if (memo.empty()) return;
    // A memo is short: its empty lines are counted with a plain look at its bytes. The line
    // break put after it and the space put before it make none, nor does a U+FFFD.
    size_t emptyLines = 0;
    for (size_t i = NextCr(memo.data(), 0, memo.size()); i + 3 < memo.size(); i = NextCr(memo.data(), i + 1, memo.size()))
        if (memo[i + 1] == '\n' && memo[i + 2] == '\r' && memo[i + 3] == '\n') ++emptyLines;
    // Room for the name line, the spaces, and the line break the file form adds after it.
    m.reserve(name.size() + memo.size() + emptyLines + 8);
    if (memo.starts_with(kCrLf)) m += ' ';
    if (!sanitize || platform::IsValidUtf8(memo))
        m += memo;
    else
        m += platform::ReplaceInvalidUtf8(memo);
    if (!EndsWith(m, kCrLf)) m += kCrLf;
    size_t at = 0;
    if (emptyLines > 0)
        while ((at = m.find(kEmptyLine, at)) != std::string::npos) m.replace(at, 4, "\r\n \r\n");
    if (!(m.starts_with(name) && m.compare(name.size(), kCrLf.size(), kCrLf) == 0)) {
        m.insert(0, kCrLf);
        m.insert(0, name);
    }
}

// Whether MakeParagraphInto makes the memo's paragraph of the name's line and the memo, its
// bytes unchanged: no line break to begin with, no empty line, no name line of its own, and,
// where it is made good, no bad byte.
bool IsPlainParagraph(std::string_view name, std::string_view memo, bool sanitize)
{
    if (memo.empty() || memo.starts_with(kCrLf)) return false;
    for (size_t i = NextCr(memo.data(), 0, memo.size()); i + 3 < memo.size(); i = NextCr(memo.data(), i + 1, memo.size()))
        if (memo[i + 1] == '\n' && memo[i + 2] == '\r' && memo[i + 3] == '\n') return false;
    // With its line break added, a memo that is the name or begins with its line heads itself.
    if (memo.starts_with(name) && (memo.size() == name.size() || memo.substr(name.size()).starts_with(kCrLf))) return false;
    return !sanitize || platform::IsValidUtf8(memo);
}

// A plain paragraph (IsPlainParagraph) and its closing empty line on the end of `out`, in
// UTF-8 or in CP932; false when some character has no CP932 form (a '?' stands there).
bool AppendPlainParagraph(std::string& out, std::string_view name, std::string_view memo, bool cp932)
{
    bool lossless = true;
    if (cp932) {
        lossless = platform::AppendCp932(out, name);
        out += kCrLf;
        lossless = platform::AppendCp932(out, memo) && lossless;
    } else {
        out += name;
        out += kCrLf;
        out += memo;
    }
    if (!EndsWith(memo, kCrLf)) out += kCrLf;
    out += kCrLf;
    return lossless;
}

std::string MakeParagraph(std::string_view name, std::string_view memo)
{
    std::string m;
    MakeParagraphInto(m, name, memo, true);
    return m;
}

// The text with the paragraph (already in the text's own form) in place of the name's old one,
// or after the last one. Only the old paragraph's bytes change; where the new one is added at
// the end, an empty line is put before it when the text does not end in one.
std::string PutParagraph(std::string_view text, const NameLine& name, std::string_view paragraph)
{
    size_t start = 0, length = 0;
    if (!FindParagraph(text, name, start, length)) {
        std::string head(text);
        if (paragraph.empty()) return head;
        // The name as the text's last line without its line break heads no paragraph, but it
        // is the picture's own: the new paragraph goes there, or it would head one before it.
        const size_t last = text.rfind(kCrLf);
        const size_t at = last == std::string_view::npos ? 0 : last + 2;
        const bool paragraphStart = at == 0 || (at >= 4 && text.compare(at - 4, 4, kEmptyLine) == 0) || at == 2;
        if (at < text.size() && paragraphStart && name.Match(text.substr(at)) == 2)
            return std::string(text.substr(0, at)) + std::string(paragraph) + std::string(kCrLf);
        // A hand-written file may end without its empty line: the new paragraph must not run
        // into the last one.
        if (!head.empty() && !EndsWith(head, kEmptyLine)) head += EndsWith(head, kCrLf) ? "\r\n" : "\r\n\r\n";
        return head + std::string(paragraph) + std::string(kCrLf);
    }
    std::string head(text.substr(0, start));
    const size_t end = start + length;
    const bool closed = end + 2 <= text.size() && text.compare(end, 2, kCrLf) == 0;
    const std::string_view tail = closed ? text.substr(end + 2) : std::string_view();
    if (!paragraph.empty()) return head + std::string(paragraph) + std::string(kCrLf) + std::string(tail);
    // Removed: a paragraph that began inside another one leaves that one its empty line.
    const bool inside = !head.empty() && !EndsWith(head, kEmptyLine);
    return head + (inside && closed ? std::string(kCrLf) : std::string()) + std::string(tail);
}

// Whether every byte of a CP932 text decodes and encodes back to itself.
bool Cp932RoundTrips(std::string_view bytes)
{
    bool lossless = true;
    return platform::ToCp932(platform::FromCp932(bytes), &lossless) == bytes && lossless;
}

} // namespace

bool FindMemoParagraph(std::string_view text, std::string_view name, size_t& start, size_t& length)
{
    return FindParagraph(text, NameLine(name), start, length);
}

std::string PutMemoParagraph(std::string_view text, std::string_view name, std::string_view memo)
{
    return PutParagraph(text, NameLine(name), MakeParagraph(name, memo));
}

bool PutMemoParagraphBytes(std::string& bytes, std::string_view name, std::string_view memo)
{
    const std::string paragraph = MakeParagraph(name, memo);
    if (bytes.starts_with(kBom)) {
        bytes = std::string(kBom) + PutParagraph(std::string_view(bytes).substr(kBom.size()), NameLine(name), paragraph);
        return true;
    }
    // What the readers take the file for: UTF-8 when it is valid UTF-8 beyond ASCII, else
    // CP932. An empty or ASCII file is CP932, as the system writes its files where it can.
    if (!IsAscii(bytes) && platform::IsValidUtf8(bytes)) {
        bytes = PutParagraph(bytes, NameLine(name), paragraph);
        return true;
    }
    bool lossless = true;
    const std::string cp932 = platform::ToCp932(paragraph, &lossless);
    if (lossless) {
        std::string out = PutParagraph(bytes, NameLine::Cp932(name), cp932);
        // Taking the old paragraph out may leave bytes that read as UTF-8: the file would then
        // be read otherwise than it was written.
        if (IsAscii(out) || !platform::IsValidUtf8(out)) {
            bytes = std::move(out);
            return true;
        }
    }
    // The memo needs UTF-8: the whole file goes over, but only when not one of its characters
    // is lost on the way.
    if (!Cp932RoundTrips(bytes)) return false;
    bytes = std::string(kBom) + PutMemoParagraph(platform::FromCp932(bytes), name, memo);
    return true;
}

namespace {

// Eight bytes with each ASCII capital (0x41-0x5A) made small, every other byte as it is.
uint64_t FoldAsciiWord(uint64_t w)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const uint64_t low7 = w & 0x7F * kOnes;
    const uint64_t atLeastA = low7 + (0x80 - 0x41) * kOnes; // high bit: low seven bits >= 'A'
    const uint64_t pastZ = low7 + (0x80 - 0x5B) * kOnes;    // high bit: low seven bits > 'Z'
    const uint64_t capital = atLeastA & ~pastZ & ~w & 0x80 * kOnes;
    return w | capital >> 2;
}

// A line's hash with ASCII letters folded, so that lines a name line could match hash alike.
// It is taken from the line's length and at most 24 of its bytes (its first, middle and last
// eight): lines that differ elsewhere only hash alike, which costs a slower put, never a
// wrong one.
uint64_t FoldedHash(std::string_view line)
{
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    const size_t n = line.size();
    const char* const p = line.data();
    uint64_t first = 0, middle = 0, last = 0;
    if (n >= 8) {
        std::memcpy(&first, p, 8);
        std::memcpy(&last, p + n - 8, 8);
        if (n > 16) std::memcpy(&middle, p + n / 2 - 4, 8);
    } else {
        std::memcpy(&first, p, n);
    }
    uint64_t h = (FoldAsciiWord(first) ^ n) * kMul;
    h = (h ^ (h >> 29) ^ FoldAsciiWord(middle)) * kMul;
    h = (h ^ (h >> 29) ^ FoldAsciiWord(last)) * kMul;
    return h ^ h >> 32;
}

// Where a hash's probe starts: its bits spread over the table's size.
size_t Start(uint64_t h, size_t mask) { return static_cast<size_t>((h * 0x9E3779B97F4A7C15ull) >> 32) & mask; }

} // namespace

void MemoFileBytes::LineHashes::Clear()
{
    slots_.clear();
    count_ = 0;
}

bool MemoFileBytes::LineHashes::Insert(uint64_t h)
{
    if (h == 0) h = 1;
    if ((count_ + 1) * 2 > slots_.size()) {
        std::vector<uint64_t> old = std::move(slots_);
        // Four times the room: a folder of thousands of memos moves its hashes a few times.
        slots_.assign(old.empty() ? 256 : old.size() * 4, 0);
        count_ = 0;
        for (const uint64_t o : old)
            if (o != 0) Insert(o);
    }
    const size_t mask = slots_.size() - 1;
    for (size_t i = Start(h, mask);; i = (i + 1) & mask) {
        if (slots_[i] == h) return false;
        if (slots_[i] == 0) {
            slots_[i] = h;
            ++count_;
            return true;
        }
    }
}

void MemoFileBytes::Survey()
{
    bom_ = bytes_.starts_with(kBom);
    const std::string_view text = std::string_view(bytes_).substr(bom_ ? kBom.size() : 0);
    ascii_ = IsAscii(bytes_);
    utf8_ = platform::IsValidUtf8(bytes_);
    closed_ = text.empty() || EndsWith(text, kEmptyLine);
    lines_.Clear();
    indexed_.clear();
    indexedCount_ = 0;
    allIndexed_ = false;
    surveyed_ = true;
}

namespace {

// How many line lengths are indexed one by one, each with a walk over the whole file, before
// the lines of every length are: a walk a length stays cheap for a folder's few name lengths,
// and a file is never walked more than this many times and once more.
constexpr size_t kLazyLengths = 16;

// Calls f with each line FindParagraph would try as a name line: those ending in a line break.
// An empty line is left out, as no one looks it up: an empty name heads no paragraph, and its
// memo goes on the end either way.
template <class F>
void ForEachBrokenLine(std::string_view text, F&& f)
{
    const char* const p = text.data();
    const size_t n = text.size();
    size_t start = 0;
    for (size_t i = NextCr(p, 0, n); i + 1 < n; i = NextCr(p, i + 1, n)) {
        if (p[i + 1] != '\n') continue;
        if (i > start) f(start, i - start);
        start = i + 2;
        ++i;
    }
}

} // namespace

// Puts the lines of the indexed lengths among the text's into the table.
void MemoFileBytes::AddLines(std::string_view text)
{
    if (allIndexed_) {
        ForEachBrokenLine(text, [&](size_t at, size_t len) { lines_.Insert(FoldedHash(text.substr(at, len))); });
        return;
    }
    if (indexedCount_ == 0) return;
    ForEachBrokenLine(text, [&](size_t at, size_t len) {
        if (len < indexed_.size() && indexed_[len]) lines_.Insert(FoldedHash(text.substr(at, len)));
    });
}

bool MemoFileBytes::MayHaveLineElseAdd(std::string_view line)
{
    const size_t len = line.size();
    if (len == 0) return false; // no empty line is taken for a name's
    if (!allIndexed_ && !(len < indexed_.size() && indexed_[len])) {
        const std::string_view text = std::string_view(bytes_).substr(bom_ ? kBom.size() : 0);
        if (indexedCount_ == kLazyLengths) {
            // One walk more takes every line in.
            lines_.Clear();
            allIndexed_ = true;
            AddLines(text);
        } else {
            if (indexed_.size() <= len) indexed_.resize(len + 1, false);
            indexed_[len] = true;
            ++indexedCount_;
            ForEachBrokenLine(text, [&](size_t at, size_t n) {
                if (n == len) lines_.Insert(FoldedHash(text.substr(at, n)));
            });
        }
    }
    return !lines_.Insert(FoldedHash(line));
}

bool MemoFileBytes::PutSlowly(std::string_view name, std::string_view memo)
{
    surveyed_ = false;
    return PutMemoParagraphBytes(bytes_, name, memo);
}

bool MemoFileBytes::Put(std::string_view name, std::string_view memo)
{
    if (!surveyed_) Survey();
    // Where no line can be the name's, the paragraph is not found and goes on the end; a file
    // that ends in an empty line takes it with nothing put between.
    if (memo.empty() || !closed_) return PutSlowly(name, memo);
    const size_t old = bytes_.size();
    // The name's line as the file holds it: the paragraph's first line, put in the table
    // with the look-up (a put that goes the slow way surveys the file again).
    std::string_view nameLine = name;
    if (bom_ || (!ascii_ && utf8_)) {
        if (MayHaveLineElseAdd(name)) return PutSlowly(name, memo);
        if (IsPlainParagraph(name, memo, true)) {
            AppendPlainParagraph(bytes_, name, memo, false);
        } else {
            MakeParagraphInto(paragraph_, name, memo, true);
            paragraph_ += kCrLf;
            bytes_ += paragraph_;
        }
    } else {
        // An ASCII name is its own CP932 form.
        bool nameLossless = true;
        const bool nameAscii = IsAscii(name);
        const std::string nameBytes = nameAscii ? std::string() : platform::ToCp932(name, &nameLossless);
        if (!nameAscii) nameLine = nameBytes;
        if (nameLossless && MayHaveLineElseAdd(nameLine)) return PutSlowly(name, memo);
        // A memo with a bad byte has no lossless CP932 form either way (sanitized, the byte is
        // U+FFFD, which has none): it goes the other way, where it is made good.
        bool lossless;
        if (IsPlainParagraph(name, memo, false)) {
            lossless = AppendPlainParagraph(bytes_, name, memo, true);
        } else {
            MakeParagraphInto(paragraph_, name, memo, false);
            paragraph_ += kCrLf;
            lossless = platform::AppendCp932(bytes_, paragraph_);
        }
        const std::string_view added = std::string_view(bytes_).substr(old);
        // Bytes that would read as UTF-8 afterwards make the whole file go over to UTF-8.
        if (!lossless || (!(ascii_ && IsAscii(added)) && utf8_ && platform::IsValidUtf8(added))) {
            bytes_.resize(old);
            return PutSlowly(name, memo);
        }
        if (!nameAscii) nameLine = std::string_view(bytes_).substr(old, nameBytes.size());
    }
    // The old bytes end in a line break: the facts of the whole are those of the two parts.
    const std::string_view added = std::string_view(bytes_).substr(old);
    ascii_ = ascii_ && IsAscii(added);
    utf8_ = utf8_ && platform::IsValidUtf8(added);
    // The name's line is in the table already; a name with a line break in it is no one line.
    const bool oneLine = !nameLine.empty() && NextCr(nameLine.data(), 0, nameLine.size()) == nameLine.size();
    AddLines(oneLine ? added.substr(nameLine.size() + kCrLf.size()) : added);
    return true;
}

void TellMemoFileKept(const std::string& file)
{
    platform::MsgBox(platform::PathForPeople(file) + " には別の文字コードで書かれたメモがあり、このメモを書き加えるとそれらが読めなくなるため、"
                            "書き込みませんでした。",
                     platform::vbExclamation);
}

bool ReadMemoFileBytes(const std::string& file, std::string& bytes)
{
    bytes.clear();
    if (!IsFileExist(file)) return true;
    const std::string host = platform::HostPath(file);
    return !host.empty() && platform::host::ReadWholeFile(host, bytes, kMaxMemoFile) == 0;
}

int32_t WriteMemoFileBytes(const std::string& file, const std::string& bytes)
{
    if (bytes.size() > INT32_MAX || kvdisk::VolumeReadOnly(file)) return -1;
    const std::string host = platform::HostPath(file);
    if (host.empty() || host.back() == '/' || platform::host::WriteFileAtomic(host, bytes) != 0) return -1;
    return static_cast<int32_t>(bytes.size());
}

void GetInfoTxtParagraph(std::string& memo, const std::string& path)
{
    memo.clear();
    const std::string file = AddBackSlash(PathDirName(path)) + "Info.txt";
    if (!IsFileExist(file)) return;
    const std::string text = ReadTextFile(file, "");
    size_t start = 0, length = 0;
    if (FindMemoParagraph(text, PathFileName(path), start, length)) memo = text.substr(start, length);
}

int32_t ReadInfoTxtMemo(std::string& memo, const std::string& path, int32_t memoType)
{
    memo.clear();
    if (memoType == 2) GetInfoTxtParagraph(memo, path);
    return CharCount(memo);
}

int32_t WriteFolderMemo(const std::string& memo, const std::string& path)
{
    const std::string file = AddBackSlash(PathDirName(path)) + Settings.MemoOutName;
    // A file that is there but cannot be read is not replaced by this one paragraph: the memos
    // of the other pictures would be lost.
    std::string bytes;
    if (!ReadMemoFileBytes(file, bytes)) return -1;
    if (!PutMemoParagraphBytes(bytes, PathFileName(path), memo)) {
        TellMemoFileKept(file);
        return -1;
    }
    return WriteMemoFileBytes(file, bytes);
}
