// Depth conversions of packed DIBs that the readers, the 256-colour reduction and the device
// bitmaps share: run-length expansion and conversion of any depth to 24 bits.
#pragma once
#include "KavrelApi.h"

#include <cstdint>

namespace kavrel {

// Expands a run-length picture (byte runs at 8 bits, nibble runs at 4 bits) into a new
// uncompressed picture of the same depth with its colour table; 0 for any other picture.
DibHandle DibExpandRle(DibHandle dib);

// A new uncompressed 24-bit copy of a picture of 1, 2, 4, 8, 16, 24 or 32 bits (run-length
// pictures expanded first); 0 on failure. PicIO_Bmp24 is this behind the export boundary.
DibHandle DibTo24(DibHandle dib);

} // namespace kavrel
