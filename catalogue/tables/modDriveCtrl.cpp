/*
 * Both queries ask the shared drive table afresh on each call and turn its volume types into the
 * plain numbers of the header.
 */
#include "modDriveCtrl.h"

#include "DriveTable.h"
#include "modStdLib.h"

#include <cctype>

int32_t GetDriveList(std::vector<std::string>& roots)
{
    std::vector<std::string> found;
    for (const platform::VolumeFacts& v : platform::DriveTable::Instance().Drives()) {
        const auto type = static_cast<int32_t>(v.type);
        if (type >= kDriveRemovable && type <= kDriveRamDisk) found.push_back(std::string(1, v.letter) + ":\\");
    }
    // Counted before the move below, which may empty the list.
    const auto count = static_cast<int32_t>(found.size());
    if (count > 0) roots = std::move(found);
    return count;
}

int32_t GetPathDriveType(std::string_view path)
{
    // The root must come as two characters, "C:" without a backslash, to reach the drive table.
    const std::string root = PathRootName(path);
    // Shares have no letter on this machine; the drive table knows only lettered volumes.
    if (root.size() != 2 || root[1] != ':' || !std::isalpha(static_cast<unsigned char>(root[0])))
        return kDriveNoRootDir;
    return static_cast<int32_t>(platform::DriveTable::Instance().DriveTypeOf(root[0]));
}
