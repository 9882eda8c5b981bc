// Catalogue text fields and text files come from disk: whatever their bytes, decoding must give
// valid UTF-8, and a decoded field must encode and decode back to the same text. The same bytes
// as a host file name must come back exactly from their Windows name, and as a path on a drive
// they must map to the host path that joining their components one by one gives.
#include "DriveTable.h"
#include "TextCodec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kDriveRoot = "/kavrel-fuzz-drive";

// The drive path's host form built the plain way: every component converted and kept in a
// list, ".." taking the last one off, then all joined onto the root.
std::string JoinedHost(std::string_view winPath)
{
    std::vector<std::string> parts;
    for (size_t i = 2; i < winPath.size();) {
        const size_t j = std::min(winPath.find_first_of("\\/", i + 1), winPath.size());
        const std::string_view c = winPath.substr(i + 1, j - i - 1);
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!c.empty() && c != ".") {
            parts.push_back(platform::WinNameToHost(c));
        }
        i = j;
    }
    std::string host = kDriveRoot;
    for (const auto& p : parts) host += "/" + p;
    return host;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string field = platform::DecodeField(bytes);
    if (!platform::IsValidUtf8(field)) std::abort();
    if (platform::DecodeField(platform::EncodeField(field)) != field) std::abort();
    if (platform::AnsiByteCount(field) < 0) std::abort();

    const std::string text = platform::DecodeTextFile(bytes);
    if (!platform::IsValidUtf8(text)) std::abort();
    if (platform::DecodeTextFile(platform::EncodeTextFile(text)) != text) std::abort();

    const std::string win = platform::HostNameToWin(bytes);
    if (!platform::IsValidUtf8(win) || platform::WinNameToHost(win) != bytes) std::abort();

    static const bool mapped = [] {
        platform::DriveTable::Instance().MapTestDrive('B', kDriveRoot, platform::VolumeFacts{});
        return true;
    }();
    (void)mapped;
    const std::string drivePath = "B:\\" + std::string(bytes);
    const std::optional<std::string> host = platform::DriveTable::Instance().ToHost(drivePath);
    if (bytes.find('\0') != std::string_view::npos) {
        if (host) std::abort();
    } else if (host != JoinedHost(drivePath)) {
        std::abort();
    }
    return 0;
}
