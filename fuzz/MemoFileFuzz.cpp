// libFuzzer target for the folder memo files: a picture's paragraph found in any text lies
// inside it and starts with a whole name line; a memo written for a name is found again; and
// writing into a memo file's bytes, in whatever code page they are, changes one paragraph's
// bytes only (or, refused, none), and writing the same memo twice changes nothing more. The
// export's builder (MemoFileBytes) puts a run of memos exactly as PutMemoParagraphBytes does.
//
// Input: the name's length (1 byte), the name, the memo's length (1 byte), the memo, then the
// text of the memo file (taken both as decoded text and as the file's bytes).
#include "TextCodec.h"
#include "modPicAnalize.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameFoldingAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

void CheckFound(std::string_view text, std::string_view name)
{
    size_t start = 0, length = 0;
    if (!FindMemoParagraph(text, name, start, length)) return;
    if (start > text.size() || length > text.size() - start) std::abort();
    // A whole line: at the start of the text or after a CR LF, and followed by one.
    if (start != 0 && (start < 2 || text.substr(start - 2, 2) != "\r\n")) std::abort();
    const std::string_view para = text.substr(start, length);
    if (!SameFoldingAscii(para.substr(0, name.size()), name) || para.substr(name.size(), 2) != "\r\n") std::abort();
    // No line of the text is the name exactly where a line in other letter case was taken.
    if (para.substr(0, name.size()) != name) {
        for (size_t at = 0; (at = text.find(name, at)) != std::string_view::npos; ++at) {
            const bool whole = (at == 0 || (at >= 2 && text.substr(at - 2, 2) == "\r\n")) &&
                               text.substr(at + name.size(), 2) == "\r\n";
            if (whole) std::abort();
        }
    }
    const bool plainName = name.find_first_of("\r\n") == std::string_view::npos;
    if (plainName && para.find("\r\n\r\n") != std::string_view::npos) std::abort();
}

size_t Count(std::string_view text, std::string_view what)
{
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string_view::npos; ++at) ++n;
    return n;
}

void CheckBytes(std::string_view file, std::string_view name, std::string_view memo)
{
    std::string bytes(file);
    if (!PutMemoParagraphBytes(bytes, name, memo)) {
        if (bytes != file) std::abort(); // refused: untouched
        return;
    }
    const std::string_view bom = "\xEF\xBB\xBF";
    const bool converted = file.substr(0, 3) != bom && std::string_view(bytes).substr(0, 3) == bom;
    if (!converted) {
        // What changed lies within one paragraph of the file: the bytes before and after the
        // change are the file's own, and the changed part holds at most the one empty line
        // that closed the paragraph.
        size_t p = 0;
        while (p < file.size() && p < bytes.size() && file[p] == bytes[p]) ++p;
        size_t s = 0;
        while (s < file.size() - p && s < bytes.size() - p && file[file.size() - 1 - s] == bytes[bytes.size() - 1 - s]) ++s;
        if (Count(file.substr(p, file.size() - p - s), "\r\n\r\n") > 1) std::abort();
    }
    // A name that can be a line (names in memory are UTF-8): the same memo again changes
    // nothing (a removal takes the next paragraph of the name, if there are two), and a memo is
    // found again.
    const bool plainName = !name.empty() && name.find_first_of("\r\n") == std::string_view::npos && platform::IsValidUtf8(name);
    std::string again = bytes;
    if (plainName && !memo.empty() && (!PutMemoParagraphBytes(again, name, memo) || again != bytes)) std::abort();
    size_t start = 0, length = 0;
    if (plainName && !memo.empty() && !FindMemoParagraph(platform::DecodeTextFile(bytes), name, start, length))
        std::abort();
}

// A run of memos of names around the given one, the given memo among others that hold the names
// as lines, through the builder and one by one: the same answers and bytes after each.
void CheckBuilder(std::string_view file, std::string_view name, std::string_view memo)
{
    const std::string n(name);
    std::string upper = n;
    for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    const std::pair<std::string, std::string> run[] = {
        {n, std::string(memo)}, {n + "1", "x\r\n" + upper + "\r\n"}, {upper, "写真"}, {n + "1", std::string(memo)},
        {"\xE3\x82\xA2" + n, "\xF0\x9F\x8C\x85"}, {n + "2", std::string(memo)},
    };
    std::string one(file);
    MemoFileBytes many{std::string(file)};
    for (const auto& [runName, runMemo] : run) {
        const bool a = PutMemoParagraphBytes(one, runName, runMemo);
        if (many.Put(runName, runMemo) != a || many.Bytes() != one) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view in(reinterpret_cast<const char*>(data), size);
    if (in.empty()) return 0;
    const size_t nameLen = std::min<size_t>(static_cast<uint8_t>(in[0]), in.size() - 1);
    const std::string_view name = in.substr(1, nameLen);
    in.remove_prefix(1 + nameLen);
    if (in.empty()) return 0;
    const size_t memoLen = std::min<size_t>(static_cast<uint8_t>(in[0]), in.size() - 1);
    const std::string_view memo = in.substr(1, memoLen);
    const std::string_view text = in.substr(1 + memoLen);

    CheckFound(text, name);
    const std::string written = PutMemoParagraph(text, name, memo);
    CheckFound(written, name);
    const bool plainName = !name.empty() && name.find_first_of("\r\n") == std::string_view::npos;
    size_t start = 0, length = 0;
    if (plainName && !memo.empty() && !FindMemoParagraph(written, name, start, length)) std::abort();
    CheckBytes(text, name, memo);
    CheckBuilder(text, name, memo);
    return 0;
}
