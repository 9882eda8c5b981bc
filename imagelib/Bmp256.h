// Reduction of packed DIBs to 8-bit palette pictures, over the palette builders of
// Palette256.h (the median cut, and the popularity palette for thumbnails).
#pragma once
#include "KavrelApi.h"

// New 8-bit picture by median cut with a 256-entry table (biClrUsed 0), every pixel mapped to
// its nearest entry. 24-bit pictures are reduced as they stand, 16- and 32-bit ones after
// conversion to 24 bits (0 when that fails, as for bit-field masks); pictures of fewer bits
// come back as a plain copy. 0 for a bad picture or when memory runs out.
KAVREL_API DibHandle PicIO_Bmp256(DibHandle dib);

// Like PicIO_Bmp256 with the popularity palette: biClrUsed is the number of colours found and
// the table holds exactly that many entries, the index rows following it.
KAVREL_API DibHandle PicIO_Bmp256Thumb(DibHandle dib);
