// How much memory the machine can still give the program: what a reader asks before it takes a
// picture whose size would push the machine into swapping or get the program killed.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// The kernel's estimate of the memory available to a new allocation without swapping
// ("MemAvailable" of /proc/meminfo), in bytes; -1 when it cannot be read.
int64_t AvailableMemory();
// The MemAvailable line of a /proc/meminfo text in bytes; -1 when the text holds none that reads.
int64_t MemAvailableOf(std::string_view meminfo);

} // namespace platform
