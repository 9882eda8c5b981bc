// Retouch filters that compute each pixel from a neighbourhood of the source: disc mean,
// sharpen, emboss, disc median, blur in HSL and edge (modes 10 to 15).
#pragma once
#include <cstdint>
#include <vector>

namespace kavrel {

// Half-widths of the disc mask of radius r, one per row offset dy from -Reach to +Reach:
// the row at dy holds the columns -(h - 1)..h - 1. Radius 1 is the centre and its four
// neighbours; from radius 2 on, h = trunc(sqrt(r² - dy²) + 0.5) for |dy| < r. Rows and
// half-widths that reach beyond a picture of width × height are cut off there (they would
// only cover pixels outside it), so any radius gives a table of at most 2 × height - 1 rows.
struct DiscMask {
    int64_t reach = 0;         // rows from -reach to +reach
    std::vector<int64_t> half; // half[dy + reach]
};
bool MakeDiscMask(int64_t radius, int64_t width, int64_t height, DiscMask* mask);

// Writes the whole destination from the source (both bottom-up 24-bit rows of stride
// ((width × 3 + 3) / 4) × 4, separate blocks) for modes 10..15. False, nothing written, for
// another mode, refused parameters (radius below 1, emboss strength below 1) or when memory
// runs out. Sums are 64-bit.
bool RetouchArea(int32_t mode, uint8_t* dst, const uint8_t* src, int32_t width, int32_t height, int32_t p1, int32_t p2);

} // namespace kavrel
