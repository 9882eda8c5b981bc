// The memory figures read from /proc/meminfo (MemAvailable) and /proc/self/status (VmSize):
// whatever the text, each is -1 or a whole number of KiB in bytes, and no read passes the text.
#include "MemoryFacts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of its own, so that a read past the text meets the sanitizer's red zone.
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const int64_t bytes : {platform::MemAvailableOf(std::string_view(text)), platform::VmSizeOf(std::string_view(text))})
        if (bytes != -1 && (bytes < 0 || bytes % 1024 != 0)) std::abort();
    return 0;
}
