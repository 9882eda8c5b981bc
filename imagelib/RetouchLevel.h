// Retouch filters from statistics of the whole picture or on its border: brightness and
// channel equalisation and frames (modes 16 to 18), and the channel histograms for display.
#pragma once
#include "KavrelApi.h"

#include <cstdint>

// Histograms of the width × height part at the bitmap's top-left corner: entry i of each
// 256-byte table is trunc(count of i × 255 / the largest count of all three), so the fullest
// bin reads 255. -1, tables untouched, for a size that is not positive or does not fit the
// bitmap, a missing table, or when memory runs out.
KAVREL_API int32_t PictureValueInfo(const KavrelBitmap* bitmap, int32_t width, int32_t height, uint8_t* red,
                                    uint8_t* green, uint8_t* blue);

namespace kavrel {

// The level map of a 256-bin histogram over `pixels` samples: output levels take input
// levels in order until each has gathered pixels / 256 samples; input levels left over map to
// 255. Counts are 64-bit.
void LevelMap(const int64_t hist[256], int64_t pixels, uint8_t map[256]);

// Writes the whole destination from the source (bottom-up 24-bit rows of stride
// ((width × 3 + 3) / 4) × 4, separate blocks) for modes 16..18. False, nothing written, for
// another mode.
bool RetouchLevel(int32_t mode, uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t p1, int32_t p2,
                  int32_t p3);

} // namespace kavrel
