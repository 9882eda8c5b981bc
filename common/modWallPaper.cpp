/*
 * Maps the path to its host form and turns the desktop setter's outcome into a code; an unmappable
 * path never reaches the setter.
 */
#include "modWallPaper.h"

#include "DriveTable.h"
#include "HostServices.h"

int32_t SetWallPaper(std::string_view bitmapPath)
{
    const std::string host = platform::HostPath(bitmapPath);
    if (host.empty()) return -1;
    switch (platform::SetDesktopWallpaper(host)) {
    case platform::WallpaperResult::Set: return 0;
    case platform::WallpaperResult::NoSetter: return -2;
    case platform::WallpaperResult::Failed: break;
    }
    return -1;
}
