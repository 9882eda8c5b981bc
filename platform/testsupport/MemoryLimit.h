// The memory figure the programs see, for tests, so that a test of a refusal never depends on
// the machine's own memory. Only the test build of MemoryFacts.cpp (compiled with
// KAVREL_TEST_HOOKS, see cmake/KavrelTestHooks.cmake) has it: kavrel and retouch link the plain
// one, which always asks the kernel.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// AvailableMemory() answers bytes (-1: as if it could not be read); nullopt: the kernel again.
void SetAvailableMemoryForTests(std::optional<int64_t> bytes);

} // namespace platform
