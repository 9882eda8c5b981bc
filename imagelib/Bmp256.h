// Reduction of true-colour pictures to 8-bit palette pictures: the median cut, and the
// popularity palette for thumbnails.
#pragma once
#include "KavrelApi.h"

#include <cstdint>

namespace kavrel {

// Builds a palette of at most `colors` entries (four bytes each: blue, green, red, 0) for
// bottom-up 24-bit rows of stride ((width × 3 + 3) / 4) × 4.
// When the picture has no more than `colors` distinct colours, the palette is exactly those
// colours in order of first appearance (first row in memory, left to right). Otherwise a median
// cut over a 16 × 64 × 32 (blue, green, red) histogram splits boxes, in mode 0 the most populous
// box at its median, in mode 1 the widest box at its middle, and writes one entry per box
// (the pixel-weighted mean of its cells), fewest pixels first.
// Returns the number of entries written; -1 for a non-positive size or count, a mode other
// than 0 or 1, or when memory runs out.
int32_t MakeMedianCutPalette(const uint8_t* pixels, uint8_t* palette, int32_t width, int32_t height, int32_t colors,
                             int32_t mode);

} // namespace kavrel

// New 8-bit picture by median cut with a 256-entry table (biClrUsed 0), every pixel mapped to
// its nearest entry. 24-bit pictures are reduced as they stand, 16- and 32-bit ones after
// conversion to 24 bits (0 when that fails, as for bit-field masks); pictures of fewer bits
// come back as a plain copy. 0 for a bad picture or when memory runs out.
KAVREL_API DibHandle PicIO_Bmp256(DibHandle dib);

// Like PicIO_Bmp256 with the popularity palette: biClrUsed is the number of colours found and
// the table holds exactly that many entries, the index rows following it.
KAVREL_API DibHandle PicIO_Bmp256Thumb(DibHandle dib);
