// The screen's colour depth and size.
#pragma once

#include <cstdint>

struct DisplayInfoRec {
    int16_t ColorBits = 0; // bits per pixel
    int32_t Width = 0;     // pixels
    int32_t Height = 0;    // pixels
};

// 0 with the record filled, -1 (record untouched) when the screen cannot be queried.
int32_t GetDisplayInfo(DisplayInfoRec& info);
