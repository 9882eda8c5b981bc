// The desktop wallpaper.
#pragma once

#include <cstdint>
#include <string_view>

// Makes the picture file the desktop wallpaper through the running desktop's own setting, which
// keeps it: 0 when set; -2 when this desktop's wallpaper cannot be set from here (a desktop we
// have no setter for, or its setter is not installed); -1 otherwise (no such file, the setter
// failed).
int32_t SetWallPaper(std::string_view bitmapPath);
