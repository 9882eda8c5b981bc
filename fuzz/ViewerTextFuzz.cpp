// The viewer's text of a file: whatever the bytes and wherever the read stopped, the lines are
// valid UTF-8 without line ends and no more than asked for; and a UTF-8 text cut anywhere keeps
// reading as UTF-8, its lines those of the whole text (the last one possibly shorter).
#include "TextCodec.h"
#include "fomPicViewer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int32_t maxLines = 1 + data[0] % 64;
    const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    const size_t cut = bytes.empty() ? 0 : data[1] % (bytes.size() + 1);

    for (bool more : {false, true}) {
        const auto lines = ViewerTextLines(bytes, more, maxLines);
        if (static_cast<int32_t>(lines.size()) > maxLines) std::abort();
        for (const std::string& l : lines)
            if (!platform::IsValidUtf8(l) || l.find_first_of("\r\n") != std::string::npos) std::abort();
    }

    if (platform::IsValidUtf8(bytes)) {
        const auto whole = ViewerTextLines(bytes, false, 1 << 20);
        const auto part = ViewerTextLines(bytes.substr(0, cut), true, 1 << 20);
        if (part.size() > whole.size()) std::abort();
        for (size_t i = 0; i < part.size(); ++i) {
            const bool last = i + 1 == part.size();
            if (last ? whole[i].compare(0, part[i].size(), part[i]) != 0 : part[i] != whole[i]) std::abort();
        }
    }
    return 0;
}
