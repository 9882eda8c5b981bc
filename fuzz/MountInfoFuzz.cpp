// /proc/self/mountinfo to the mounted hierarchies that hold the memory controller: whatever the
// text, each mount found has an absolute root and mount point, escapes undone, and no read passes
// the text.
#include "MemoryFacts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const platform::MemoryCgroupMount& m : platform::MemoryCgroupMountsOf(std::string_view(text))) {
        if (m.root.empty() || m.root.front() != '/' || m.point.empty() || m.point.front() != '/') std::abort();
        // Every mount is one line: at most as many as the text has.
        if (m.point.size() > size) std::abort();
    }
    return 0;
}
