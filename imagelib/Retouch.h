// The retouch tool's filters: one dispatcher for every mode, and the point operations
// (modes 0 to 8) that change each pixel from its own value or from a palette of the picture.
#pragma once
#include "KavrelApi.h"

#include <cstdint>

// Mode and parameters of one filter, as the retouch tool builds them.
struct RetouchParam {
    int32_t Mode; // 0 contrast, 1 brightness, 2 duotone, 3 levels, 4 HSV shift, 5 HSL shift,
                  // 6 median-cut reduction, 7 posterize, 8 reduction with error diffusion,
                  // 10 disc mean, 11 sharpen, 12 emboss, 13 disc median, 14 blur in HSL,
                  // 15 edge, 16 equalise brightness, 17 equalise channels, 18 frame
    int32_t P1;
    int32_t P2;
    int32_t P3;
};

// Applies the filter to a copy of src: into dst when given (it must have the source's width,
// height, bit count, compression and colour count, and room for the source's bytes; it first
// receives a copy of them), else into a new picture the caller owns. Returns the picture
// written; 0, nothing written, when src is not a plain 24-bit picture, dst does not match, or
// memory runs out. A mode without an operation, or parameters an operation refuses, leave the
// copy as it is.
KAVREL_API DibHandle PictureRetouchDib(DibHandle dst, DibHandle src, const RetouchParam* param);

// The same on the width × height part at the bitmap's top-left corner, in place. 0; -1, bitmap
// unchanged, for a size that is not positive or does not fit the bitmap, or when memory runs out.
KAVREL_API int32_t PictureRetouch(KavrelBitmap* bitmap, int32_t width, int32_t height, const RetouchParam* param);

namespace kavrel {

// Runs one mode over bottom-up 24-bit rows of stride ((width × 3 + 3) / 4) × 4: modes below 10
// change `dst` in place (src unused), the others read `src` and write `dst` (separate blocks
// that start equal). Nothing happens for a mode without an operation or refused parameters.
void RetouchPixels(const RetouchParam& param, uint8_t* dst, const uint8_t* src, int32_t width, int32_t height);

} // namespace kavrel
