// The file search reads a file in overlapping windows for two byte strings at once, and
// through the drive table for either code: for any file and any text it must answer exactly what
// a search of the whole file for the CP932 bytes or the UTF-8 bytes answers.
#include "DriveTable.h"
#include "FuzzSupport.h"
#include "TextCodec.h"
#include "modFileSearch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using kavrel_fuzz::OwnFolder;

namespace {

bool Holds(const std::string& content, std::string_view bytes)
{
    return !bytes.empty() && content.size() >= bytes.size() &&
           ::memmem(content.data(), content.size(), bytes.data(), bytes.size()) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::DriveTable::Instance().MapTestDrive('F', OwnFolder(), platform::VolumeFacts{});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    // First byte: the needle's length (scaled so that long texts come up), second: how often the
    // file is repeated (up to past two 64 KiB windows), then the needle, then the file.
    const size_t needleLen = std::min<size_t>(size - 2, data[0] < 200 ? data[0] : (data[0] - 199) * 512 + 900);
    const std::string needle(reinterpret_cast<const char*>(data + 2), needleLen);
    const std::string file(reinterpret_cast<const char*>(data + 2 + needleLen), size - 2 - needleLen);
    std::string content;
    const size_t target = static_cast<size_t>(data[1]) * 1024;
    while (!file.empty() && content.size() < target) content += file;
    if (content.empty()) content = file;
    if (!needle.empty() && (data[1] & 1)) {
        // Across a window's end now and then.
        const size_t at = std::min(content.size(), (data[0] & 2) ? size_t{65536} - needle.size() / 2 : content.size() / 2);
        content.insert(at, needle);
    }
    const std::string host = OwnFolder() + "/f.bin";
    kavrel_fuzz::WriteWhole(host, content);

    if (IsBytesInHostFile(host, needle) != Holds(content, needle)) std::abort();
    const std::string_view tail = std::string_view(needle).substr(needle.size() / 2);
    if (IsBytesInHostFile(host, tail, needle) != (Holds(content, needle) || Holds(content, tail))) std::abort();
    bool lossless = true;
    const std::string cp932 = platform::ToCp932(needle, &lossless);
    const bool either = Holds(content, lossless ? cp932 : needle) || Holds(content, needle);
    if (IsTextInFileAnyCode("F:\\f.bin", needle) != either) std::abort();
    return 0;
}
