// Packed-picture routines of the picture input: the header arithmetic and the validity check
// every decoded picture passes before it is used.
#pragma once

#include "KavrelApi.h"

#include <cstdint>

// True when the header is usable: size 40, one plane, width and height from 1 to 32767 (a
// top-down picture, with a negative height, is refused), image size and colours used not
// negative as 32-bit numbers, and 1, 4, 8, 16, 24 or 32 bits per pixel. False for 0.
bool IsValidDib(DibHandle dib);

// Bytes of the whole packed picture: 40 + 4 × colour-table entries (colours used when above 0,
// else 2^bits up to 8 bits, else none) + the larger of row bytes × height and the header's
// image size, row bytes being ((width × bits + 31) div 32) × 4. Computed in 64 bits; 0 for 0.
int64_t DibTotalSize(DibHandle dib);
