#include "modWallPaper.h"

#include "DriveTable.h"
#include "HostServices.h"

int32_t SetWallPaper(std::string_view bitmapPath)
{
    const std::string host = platform::HostPath(bitmapPath);
    if (host.empty()) return -1;
    return platform::SetDesktopWallpaper(host) ? 0 : -1;
}
