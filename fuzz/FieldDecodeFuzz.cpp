// Catalogue text fields and text files come from disk: whatever their bytes, decoding must give
// valid UTF-8, and a decoded field must encode and decode back to the same text. The same bytes
// as a host file name must come back exactly from their Windows name.
#include "DriveTable.h"
#include "TextCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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
    return 0;
}
