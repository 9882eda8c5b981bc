// The run log rereads its file before every line; the file may be anything a user or a crash
// left there. Whatever its bytes and the line limit, the rewritten text keeps a tail of the old
// text, holds at most the limit's number of lines, ends with the new line and reads back as
// it was written.
#include "TextCodec.h"
#include "clsLogCtrl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

int64_t Lines(std::string_view text)
{
    int64_t n = 0;
    size_t last = 0;
    for (size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2)) {
        ++n;
        last = at + 2;
    }
    return n + (last < text.size() ? 1 : 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const int32_t limit = 1 + data[0] % 40;
    const std::string old = platform::DecodeTextFile(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    const std::string_view kept = kvlog::KeepLastLines(old, limit);
    Check(old.size() >= kept.size() && old.compare(old.size() - kept.size(), kept.size(), kept) == 0);
    if (Lines(old) < limit) Check(kept.size() == old.size());
    const std::string line = "2002/03/04 15:06:07 情:Kavrel起動\r\n";
    const std::string text = std::string(kept) + line;
    Check(Lines(text) <= limit);
    Check(text.compare(text.size() - line.size(), line.size(), line) == 0);
    Check(platform::DecodeTextFile(platform::EncodeTextFile(text)) == text);
    return 0;
}
