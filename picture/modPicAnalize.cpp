#include "modPicAnalize.h"

#include "modSettings.h"
#include "modStdLib.h"
#include "modStrings.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kEmptyLine = "\r\n\r\n";
constexpr std::string_view kUnreadable = "\xff";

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

bool StartsWith(std::string_view text, std::string_view head)
{
    return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

bool FindMemoParagraph(std::string_view text, std::string_view name, size_t& start, size_t& length)
{
    start = length = 0;
    if (name.empty()) return false;
    size_t p = 0;
    while ((p = text.find(name, p)) != std::string_view::npos) {
        const bool paragraphStart = p == 0 || (p >= 4 && text.compare(p - 4, 4, kEmptyLine) == 0);
        const size_t after = p + name.size();
        if (paragraphStart && text.compare(after, 2, kCrLf) == 0 && text.size() >= after + 2) {
            // The paragraph's end is looked for after its name, so that it always holds its
            // whole name line.
            const size_t e = text.find(kEmptyLine, after);
            start = p;
            length = e == std::string_view::npos ? text.size() - p : e + 2 - p;
            return true;
        }
        ++p;
    }
    return false;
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

std::string PutMemoParagraph(std::string_view text, std::string_view name, std::string_view memo)
{
    std::string head(text), tail;
    size_t start = 0, length = 0;
    if (FindMemoParagraph(text, name, start, length)) {
        head = std::string(text.substr(0, start));
        // The paragraph's own empty line goes with it.
        const size_t end = start + length;
        if (end + 2 <= text.size() && text.compare(end, 2, kCrLf) == 0) tail = std::string(text.substr(end + 2));
    }
    if (!memo.empty()) {
        std::string m(memo);
        if (StartsWith(m, kCrLf)) m.insert(0, " ");
        if (!EndsWith(m, kCrLf)) m += kCrLf;
        size_t at = 0;
        while ((at = m.find(kEmptyLine, at)) != std::string::npos) m.replace(at, 4, "\r\n \r\n");
        const std::string nameLine = std::string(name) + std::string(kCrLf);
        if (!StartsWith(m, nameLine)) m.insert(0, nameLine);
        // A hand-written file may end without its empty line: the new paragraph must not run
        // into the last one.
        if (!head.empty() && !EndsWith(head, kEmptyLine)) head += EndsWith(head, kCrLf) ? "\r\n" : "\r\n\r\n";
        head += m;
        head += kCrLf;
    }
    return head + tail;
}

int32_t WriteFolderMemo(const std::string& memo, const std::string& path)
{
    const std::string file = AddBackSlash(PathDirName(path)) + Settings.MemoOutName;
    std::string text;
    if (IsFileExist(file)) {
        // A file that is there but cannot be read is not replaced by this one paragraph: the
        // memos of the other pictures would be lost. Decoded text is valid UTF-8, which never
        // holds the byte 0xFF, so that byte marks the failed read.
        text = ReadTextFile(file, kUnreadable);
        if (text == kUnreadable) return -1;
    }
    return WriteTextFile(file, PutMemoParagraph(text, PathFileName(path), memo));
}
