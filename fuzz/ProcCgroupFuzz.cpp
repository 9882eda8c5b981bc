// /proc/self/cgroup to the process's cgroup in each hierarchy, and that path to the folders
// whose limits bind it under a mount: a path read is absolute, the folders lie under the mount
// point, deepest first, never climbing out of it, and no read passes the text.
#include "MemoryFacts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const platform::MemoryCgroupMount mounts[] = {{true, "/", "/sys/fs/cgroup"},
                                                  {false, "/outer", "/sys/fs/cgroup/memory"}};
    for (const platform::MemoryCgroupMount& m : mounts) {
        const std::optional<std::string> path = platform::CgroupPathOf(std::string_view(text), m.v2);
        if (!path) continue;
        if (path->empty() || path->front() != '/') std::abort();
        const std::vector<std::string> folders = platform::CgroupFoldersOf(m, *path);
        if (folders.size() > 65) std::abort();
        for (size_t i = 0; i < folders.size(); ++i) {
            const std::string& f = folders[i];
            // No folder climbs: a name that only starts with ".." is a name.
            if (f.compare(0, m.point.size(), m.point) != 0 || f.find("/../") != std::string::npos ||
                (f.size() >= 3 && f.compare(f.size() - 3, 3, "/..") == 0))
                std::abort();
            if (i > 0 && folders[i - 1].size() <= f.size()) std::abort();
        }
        if (!folders.empty() && folders.back() != m.point) std::abort();
    }
    return 0;
}
