#include "modStrings.h"

#include "TextCodec.h"

#include <algorithm>

namespace {

bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Bytes the character at text[pos] takes in CP932; *len receives its UTF-8 length.
int CharBytesAt(std::string_view text, size_t pos, size_t* len)
{
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
        *len = 1;
        return 1;
    }
    return platform::AnsiCharBytes(platform::DecodeUtf8At(text, pos, len));
}

// Start of the UTF-8 character that ends just before text[end].
size_t CharStartBefore(std::string_view text, size_t end)
{
    // Step back over continuation bytes, then check that the sequence found really spans up
    // to end; otherwise the last byte stands alone (an invalid byte decodes as itself).
    size_t start = end - 1;
    const size_t floor = end >= 4 ? end - 4 : 0;
    while (start > floor && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t len = 0;
    platform::DecodeUtf8At(text, start, &len);
    return start + len == end ? start : end - 1;
}

// Splits the text after `limit` CP932 bytes counted from the left. *bytes receives the bytes
// kept; *split is true when a double-byte character would have been cut in two.
size_t LeftCut(std::string_view text, int64_t limit, int64_t* bytes, bool* split)
{
    int64_t total = 0;
    size_t pos = 0;
    *split = false;
    while (pos < text.size()) {
        size_t len = 0;
        const int b = CharBytesAt(text, pos, &len);
        if (total + b > limit) {
            *split = total < limit;
            break;
        }
        total += b;
        pos += len;
    }
    *bytes = total;
    return pos;
}

std::string CaseAscii(std::string_view text, char from, char to)
{
    std::string out(text);
    for (char& c : out)
        if (c >= from && c <= static_cast<char>(from + 25)) c = static_cast<char>(c - from + to);
    return out;
}

// The comparable form of a folder: trimmed, one trailing "\" dropped (a drive root keeps
// its ":\"), the drive letter upper-cased. Linux names are case-sensitive, so "D:\Foo" and
// "D:\foo" are two folders and the rest of the path is compared exactly.
std::string ComparableFolder(std::string_view s)
{
    s = TrimBlanks(s);
    if (!s.empty() && s.back() == '\\' && !(s.size() >= 2 && s[s.size() - 2] == ':')) s.remove_suffix(1);
    std::string out(s);
    if (out.size() >= 2 && out[1] == ':') out[0] = UCaseAscii(out.substr(0, 1))[0];
    return out;
}

} // namespace

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool IsLeadByteAt(std::string_view ansiBytes, int16_t n)
{
    if (n <= 0 || static_cast<size_t>(n) > ansiBytes.size()) return false;
    const size_t target = static_cast<size_t>(n) - 1;
    size_t i = 0;
    while (i < target) i += IsLead(static_cast<unsigned char>(ansiBytes[i])) ? 2 : 1;
    return i == target && IsLead(static_cast<unsigned char>(ansiBytes[i]));
}

int32_t AnsiLen(std::string_view text)
{
    const int64_t n = platform::AnsiByteCount(text);
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

std::string AnsiLeftFix(std::string_view text, int16_t n)
{
    if (n <= 0) return {};
    int64_t bytes = 0;
    bool split = false;
    const size_t pos = LeftCut(text, n, &bytes, &split);
    std::string out(text.substr(0, pos));
    out.append(static_cast<size_t>(n - bytes), ' ');
    return out;
}

std::string AnsiLeft(std::string_view text, int16_t n)
{
    if (n <= 0) return {};
    int64_t bytes = 0;
    bool split = false;
    const size_t pos = LeftCut(text, n, &bytes, &split);
    if (pos == text.size()) return std::string(text);
    std::string out(text.substr(0, pos));
    if (split) out += ' ';
    return out;
}

std::string AnsiRight(std::string_view text, int16_t n)
{
    if (n <= 0) return {};
    int64_t total = 0;
    size_t pos = text.size();
    while (pos > 0) {
        const size_t start = CharStartBefore(text, pos);
        size_t len = 0;
        const int b = CharBytesAt(text, start, &len);
        if (total + b > n) break;
        total += b;
        pos = start;
    }
    return std::string(text.substr(pos));
}

std::string AnsiShorten(std::string_view text, int32_t n)
{
    if (platform::AnsiByteCount(text) <= n) return std::string(text);
    const int32_t left = std::clamp(n - 6, 0, 32767);
    return AnsiLeft(text, static_cast<int16_t>(left)) + "..." + AnsiRight(text, 3);
}

std::string TrimChars(std::string_view text, std::string_view set)
{
    if (set.empty()) return std::string(text);
    // The set's characters as whole UTF-8 sequences, so a multi-byte character matches only itself.
    std::vector<std::string_view> chars;
    for (size_t i = 0; i < set.size();) {
        size_t len = 0;
        platform::DecodeUtf8At(set, i, &len);
        chars.push_back(set.substr(i, len));
        i += len;
    }
    const auto inSet = [&](std::string_view c) { return std::find(chars.begin(), chars.end(), c) != chars.end(); };
    bool changed = true;
    while (changed && !text.empty()) {
        changed = false;
        size_t len = 0;
        platform::DecodeUtf8At(text, 0, &len);
        if (inSet(text.substr(0, len))) {
            text.remove_prefix(len);
            changed = true;
        }
        if (text.empty()) break;
        const size_t start = CharStartBefore(text, text.size());
        if (inSet(text.substr(start))) {
            text.remove_suffix(text.size() - start);
            changed = true;
        }
    }
    return std::string(text);
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement)
{
    if (find.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (;;) {
        const size_t hit = text.find(find, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(replacement);
        pos = hit + find.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string UCaseAscii(std::string_view text) { return CaseAscii(text, 'a', 'A'); }

std::string LCaseAscii(std::string_view text) { return CaseAscii(text, 'A', 'a'); }

int32_t SubDirLevel(std::string_view folder, std::string_view path)
{
    const std::string dir = ComparableFolder(folder);
    const std::string full = ComparableFolder(path);
    std::string_view p = full;
    int32_t level = 1;
    for (;;) {
        if (p.size() == dir.size()) return p == dir ? level : 0;
        if (p.size() < dir.size()) return 0;
        const size_t slash = p.rfind('\\');
        if (slash == std::string_view::npos) return 0;
        p = p.substr(0, slash);
        ++level;
    }
}

int32_t SplitLines(std::vector<std::string>& lines, std::string_view text)
{
    lines.assign(101, std::string());
    size_t count = 0;
    const auto store = [&](std::string_view line) {
        if (count >= lines.size() - 1) lines.resize(lines.size() + 100);
        lines[count++] = std::string(line);
    };
    size_t pos = 0;
    for (;;) {
        const size_t hit = text.find("\r\n", pos);
        if (hit == std::string_view::npos) break;
        store(text.substr(pos, hit - pos));
        pos = hit + 2;
    }
    if (pos < text.size()) store(text.substr(pos));
    lines.resize(count + 1);
    return static_cast<int32_t>(count);
}
