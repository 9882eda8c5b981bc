// The drives that can hold pictures and the drive type of a path, as the drive table sees them.
// Only queries: no state, no messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The drive-type values: 0 not determined, 1 no root folder, 2 removable, 3 fixed, 4 remote,
// 5 CD-ROM, 6 RAM disk. Types 2 to 6 are drives.
constexpr int32_t kDriveUnknown = 0;
constexpr int32_t kDriveNoRootDir = 1;
constexpr int32_t kDriveRemovable = 2;
constexpr int32_t kDriveFixed = 3;
constexpr int32_t kDriveRemote = 4;
constexpr int32_t kDriveCdRom = 5;
constexpr int32_t kDriveRamDisk = 6;

// The roots "A:\" ... "Z:\" of every drive in letter order in roots(0 ... count - 1), and their
// count; with no drive at all roots stays as the caller passed it and the result is 0.
int32_t GetDriveList(std::vector<std::string>& roots);
// The drive type of the path's root: "X:\Photos" gives that of "X:\"; a path without a
// drive letter (a share, or no root at all) has no root folder here (1).
int32_t GetPathDriveType(std::string_view path);
