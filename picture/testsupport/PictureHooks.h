// Faults and introspection of the picture input for tests. Only the test build of the files
// that hold them (modIconRead.cpp and modPicIO.cpp compiled with KAVREL_TEST_HOOKS, see
// cmake/KavrelTestHooks.cmake) has them: programs whose target sets the KAVREL_TEST_HOOKS
// property link that build, while kavrel and retouch link the plain one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace iconread_test {
struct TileKey {
    int32_t kind;
    std::string iconFile;
    int32_t iconIndex;
    int32_t backColor;
};
// The tile cache's keys and the source cache's paths, most recent first.
std::vector<TileKey> Tiles();
std::vector<std::string> SourcePaths();
// How many tile DIBs the cache has freed so far.
int64_t FreedTiles();
} // namespace iconread_test

namespace picio_test {
// The next 256-colour reduction of SavePicBoxPng256 fails, once.
void FailNextReduction();
} // namespace picio_test
