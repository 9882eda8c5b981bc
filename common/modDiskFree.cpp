/*
 * Asks the platform for a drive's space anew on each call and turns a missing answer into -1.
 */
#include "modDiskFree.h"

#include "HostServices.h"

int64_t DiskFreeBytes(std::string_view rootPath)
{
    const auto space = platform::DiskSpace(rootPath);
    return space ? space->freeBytes : -1;
}

int64_t DiskTotalBytes(std::string_view rootPath)
{
    const auto space = platform::DiskSpace(rootPath);
    return space ? space->totalBytes : -1;
}
