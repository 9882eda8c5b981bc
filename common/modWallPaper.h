// The desktop wallpaper.
#pragma once

#include <cstdint>
#include <string_view>

// Makes the picture file the desktop wallpaper through the running desktop's own setting, which
// keeps it: 0 when set, -1 otherwise (no known desktop, the setter failed, no such file).
int32_t SetWallPaper(std::string_view bitmapPath);
