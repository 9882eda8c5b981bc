// Quarter-turn rotation and mirroring of 24-bit pictures.
#pragma once
#include "KavrelApi.h"

#include <cstddef>
#include <cstdint>

// Rotation types: 0 copy, 1 a quarter turn to the left (anticlockwise), 2 a half turn, 3 a
// quarter turn to the right. Mirror modes: 0 left-right, 1 top-bottom.

// New picture (width and height exchanged for types 1 and 3); 0 for a picture that is not a
// plain 24-bit picture, a type outside 0..3, or when memory runs out.
KAVREL_API DibHandle PictureRotationDib(DibHandle src, int32_t type);
// New picture of the source's size; mode 1 moves whole rows, padding included. Any other
// mode gives a black picture. 0 as above.
KAVREL_API DibHandle PictureReverceDib(DibHandle src, int32_t mode);

// The same on device bitmaps: the width × height parts at the bitmaps' top-left corners.
// The destination sizes must be the source's for types 0 and 2 and exchanged for 1 and 3.
// -1, destination unchanged, for a type outside 0..3, sizes that do not fit the type or
// their bitmaps, or when memory runs out. Source and destination may be one bitmap.
KAVREL_API int32_t PictureRotation(KavrelBitmap* dst, int32_t dstWidth, int32_t dstHeight, const KavrelBitmap* src,
                                   int32_t srcWidth, int32_t srcHeight, int32_t type);
// Mirrors the width × height part in place; a mode other than 0 and 1 leaves it as it is.
// -1 for sizes that do not fit the bitmap or when memory runs out.
KAVREL_API int32_t PictureReverce(KavrelBitmap* bitmap, int32_t width, int32_t height, int32_t mode);

namespace kavrel {

// 24-bit rows addressed bottom-up: row y starts at row0 + y × step (step is negative for a
// top-down bitmap seen bottom-up).
struct Rows24 {
    uint8_t* row0;
    ptrdiff_t step;
    uint8_t* Row(int64_t y) const { return row0 + y * step; }
};

// Writes the source (w × h) turned by `type` (0..3) into dst, whose size fits the type.
// The two must not overlap.
void RotatePixels(Rows24 dst, Rows24 src, int64_t w, int64_t h, int type);

} // namespace kavrel
