/*
 * Turns a special-folder number into a Windows path by way of its host path.
 */
#include "modSpecialFilder.h"

#include "DriveTable.h"
#include "HostServices.h"

std::string GetSpecialDir(int32_t folderNo)
{
    const std::string host = platform::SpecialFolderHost(folderNo);
    return host.empty() ? std::string() : platform::WinPath(host);
}
