// Rows of packed pictures as blue, green, red triples: what the 24-bit conversion and the
// readers that convert a row at a time share.
#pragma once

#include <cstdint>

namespace kavrel {

// Blue, green, red of every colour-table entry (4-byte entries, `count` of them); entries the
// table lacks, up to 2^bits, black.
void PaletteLut(const uint8_t* table, int64_t count, int bits, uint8_t lut[256][3]);
// One uncompressed row of 1, 2, 4, 8, 16 (5-5-5) or 32 bits as blue, green, red triples.
void ConvertRow(const uint8_t* s, uint8_t* d, int64_t width, int bits, const uint8_t lut[256][3]);

} // namespace kavrel
