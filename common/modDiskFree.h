// Free and total space of a drive.
#pragma once

#include <cstdint>
#include <string_view>

// Every free byte of the drive that holds the path (not only those the user may fill), -1 on
// failure (a path on no drive included).
int64_t DiskFreeBytes(std::string_view rootPath);
// All bytes of the drive, -1 on failure.
int64_t DiskTotalBytes(std::string_view rootPath);
