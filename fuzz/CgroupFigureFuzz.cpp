// A memory cgroup's figures (memory.max, memory.current, memory.limit_in_bytes, ...), its
// memory.stat and the address-space line of /proc/self/limits: whatever the text, each figure is
// -1, a number of bytes or "no limit", and no read passes the text.
#include "MemoryFacts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string_view t(text);
    for (const int64_t bytes : {platform::CgroupBytesOf(t), platform::CgroupStatOf(t, "inactive_file"),
                                platform::CgroupStatOf(t, "total_inactive_file"), platform::AddressSpaceLimitOf(t)})
        if (bytes < -1) std::abort();
    // A figure that reads is the text's own number: written back, it reads the same.
    if (const int64_t b = platform::CgroupBytesOf(t); b >= 0 && b != platform::kNoMemoryLimit &&
                                                      platform::CgroupBytesOf(std::to_string(b)) != b)
        std::abort();
    return 0;
}
