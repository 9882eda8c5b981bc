// Which volumes the trash search covers, for tests, so that a test never reaches the machine's
// own trashes. Only the test build of RecycleBin.cpp (compiled with KAVREL_TEST_HOOKS, see
// cmake/KavrelTestHooks.cmake) has it: kavrel and retouch link the plain build, which always
// searches every drive and every mounted volume.
#pragma once

#include <optional>
#include <string>

namespace platform {

// TrashFolders searches, besides the home trash, the top folders of these drive letters and the
// mount points that the mount table `mountinfo` ("" none) lists at or below the folder
// `mountsUnder`.
struct TrashSearchLimit {
    std::string letters;
    std::string mountinfo;
    std::string mountsUnder = "/";
};
// nullopt: every drive and every mounted volume again.
void LimitTrashSearchForTests(std::optional<TrashSearchLimit> limit);
// The same with drive letters only, no mounted volumes.
void LimitTrashDrivesForTests(std::optional<std::string> letters);

} // namespace platform
