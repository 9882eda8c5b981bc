// The memory figure the programs see, for tests, so that a test of a refusal never depends on
// the machine's own memory. Only the host module's test build (kavrel_host_faults, see
// platform/host/CMakeLists.txt) has it: kavrel, retouch and libKavrel.so link the plain one,
// which always asks the kernel.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// AvailableMemory() answers bytes (-1: as if it could not be read), and MemoryHolds weighs every
// need against them, small ones too; nullopt: the kernel again.
void SetAvailableMemoryForTests(std::optional<int64_t> bytes);

} // namespace platform
