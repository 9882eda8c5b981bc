// IsTextInFile reads a file in overlapping windows: for any file and any text it must answer
// exactly what a search of the whole file for the text's bytes answers. The file search's
// reading looks for two forms of a text in one walk: it must answer what a search of the whole
// file for each form answers.
#include "DriveTable.h"
#include "FuzzSupport.h"
#include "TextCodec.h"
#include "modDirList.h"
#include "modFileSearch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using kavrel_fuzz::OwnFolder;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::DriveTable::Instance().MapTestDrive('F', OwnFolder(), platform::VolumeFacts{});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    // First byte: the needle's length (scaled so that texts near 1024 bytes come up), then the
    // needle, then the file. Files are repeated to reach a few windows.
    const size_t needleLen = std::min<size_t>(size - 1, data[0] < 200 ? data[0] : (data[0] - 199) * 64 + 900);
    const std::string needle(reinterpret_cast<const char*>(data + 1), needleLen);
    std::string file(reinterpret_cast<const char*>(data + 1 + needleLen), size - 1 - needleLen);
    const size_t repeat = file.empty() ? 0 : std::min<size_t>(4096 / file.size() + 1, 64);
    std::string content;
    for (size_t i = 0; i < repeat; ++i) content += file;
    if (!needle.empty() && (data[0] & 1)) content.insert(std::min(content.size(), content.size() / 2 + data[0]), needle);
    kavrel_fuzz::WriteWhole(OwnFolder() + "/f.bin", content);

    bool lossless = true;
    std::string bytes = platform::ToCp932(needle, &lossless);
    if (!lossless) bytes = needle;
    const bool expected = !bytes.empty() && content.size() >= bytes.size() &&
                          ::memmem(content.data(), content.size(), bytes.data(), bytes.size()) != nullptr;
    if (IsTextInFile("F:\\f.bin", needle) != expected) std::abort();

    const auto inContent = [&](std::string_view n) {
        return !n.empty() && content.size() >= n.size() && ::memmem(content.data(), content.size(), n.data(), n.size()) != nullptr;
    };
    // The file search's two forms: the CP932 bytes and the UTF-8 bytes (one form where they
    // are the same or there is no CP932 form).
    if (IsTextInFileAnyCode("F:\\f.bin", needle) != (inContent(bytes) || (lossless && inContent(needle)))) std::abort();
    // Any two texts in one walk, the second a tail of the first (so that both come up often).
    const std::string tail = needle.substr(std::min(needle.size(), static_cast<size_t>(data[0] % 7)));
    if (HasEitherBytes(content, tail, needle) != (inContent(tail) || inContent(needle))) std::abort();
    return 0;
}
