// Names and texts reach the path and byte-count utilities from disk and from users: whatever
// the bytes, the cuts keep their byte promises, the path parts stay parts of the path, lines
// join back to the text and the name order is a consistent order.
#include "TextCodec.h"
#include "modStdLib.h"
#include "modStrings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

bool IsPrefix(std::string_view p, std::string_view s) { return s.substr(0, p.size()) == p; }
bool IsSuffix(std::string_view p, std::string_view s) { return s.size() >= p.size() && s.substr(s.size() - p.size()) == p; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int16_t n = static_cast<int16_t>(data[0] % 64);
    const std::string_view all(reinterpret_cast<const char*>(data + 1), size - 1);
    // The rest splits at its first NUL into two texts (a second name, a set, a find text).
    const size_t nul = all.find('\0');
    const std::string_view text = all.substr(0, nul);
    const std::string_view other = nul == std::string_view::npos ? std::string_view() : all.substr(nul + 1);
    const int32_t len = AnsiLen(text);

    const std::string fix = AnsiLeftFix(text, n);
    Check(AnsiLen(fix) == n);
    const std::string left = AnsiLeft(text, n);
    Check(len <= n ? left == text : AnsiLen(left) == n || AnsiLen(left) == n - 0);
    Check(len <= n || IsPrefix(left.substr(0, left.size() - (left.empty() ? 0 : 1)), text));
    const std::string right = AnsiRight(text, n);
    Check(IsSuffix(right, text) && AnsiLen(right) <= std::max<int32_t>(n, 0));
    Check(len <= n || AnsiLen(right) >= n - 1);
    const std::string shortened = AnsiShorten(text, n < 6 ? 6 : n);
    Check(len <= (n < 6 ? 6 : n) ? shortened == text : AnsiLen(shortened) <= (n < 6 ? 6 : n));
    const std::string bytes = platform::ToCp932(text);
    for (int16_t i = -1; i <= static_cast<int16_t>(std::min<size_t>(bytes.size() + 1, 64)); ++i) (void)IsLeadByteAt(bytes, i);

    // Path parts.
    const std::string dir = PathDirName(text);
    Check(IsPrefix(dir, text));
    Check(IsSuffix(PathFileName(text), text));
    Check(IsPrefix(PathNoExt(text), text));
    Check(IsSuffix(PathExt(text), text));
    Check(IsPrefix(PathRootName(text), text));
    Check(IsSuffix(PathNoRoot(text), text));
    Check(CutBackSlash(AddBackSlash(text)).size() <= text.size() + 1);
    const int16_t code = CheckFileName(text);
    Check(code == 0 || code == 1 || code == 3);
    const int32_t blank = FindBlankOutQuote(text);
    Check(blank >= 0 && static_cast<size_t>(blank) <= text.size());
    (void)SubDirLevel(text, other);

    // Lines join back to the text (a final line break leaves no empty last line).
    std::vector<std::string> lines;
    const int32_t count = SplitLines(lines, text);
    Check(lines.size() == static_cast<size_t>(count) + 1 && lines.back().empty());
    std::string joined;
    for (int32_t i = 0; i < count; ++i) joined += (i ? "\r\n" : "") + lines[i];
    Check(joined == text || joined + "\r\n" == text);

    // Replacing and trimming.
    if (!other.empty()) {
        const std::string replaced = ReplaceAll(text, other, "");
        Check(replaced.size() <= text.size());
    }
    const std::string trimmed = TrimChars(text, other);
    Check(trimmed.size() <= text.size() && text.find(trimmed) != std::string_view::npos);
    Check(UCaseAscii(text).size() == text.size() && LCaseAscii(text).size() == text.size());

    // Name order: 0 exactly for equal names, antisymmetric otherwise.
    const int16_t ab = FileNameComp(text, other);
    const int16_t ba = FileNameComp(other, text);
    Check((ab == 0) == (text == other) && ab == -ba);
    Check(FileNameComp(text, text) == 0);
    return 0;
}
