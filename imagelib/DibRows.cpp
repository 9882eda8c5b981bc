/*
 * Turns palette entries and packed pixel rows into blue, green, red triples. PaletteLut must fill
 * the table before ConvertRow handles a row of 8 bits or fewer; deeper rows do not use it.
 */
#include "DibRows.h"

#include <algorithm>
#include <cstring>

namespace kavrel {

// Blue, green, red of every colour-table entry; entries the table lacks stay black.
void PaletteLut(const uint8_t* table, int64_t count, int bits, uint8_t lut[256][3])
{
    std::memset(lut, 0, 256 * 3);
    // Bounds the copy by the depth, so a longer colour table cannot run past the entries.
    const int64_t n = std::min<int64_t>(count, int64_t{1} << bits);
    for (int64_t i = 0; i < n; ++i) {
        lut[i][0] = table[4 * i];
        lut[i][1] = table[4 * i + 1];
        lut[i][2] = table[4 * i + 2];
    }
}

// Depths without a case, 24 among them, write nothing; DibTo24 copies such rows itself.
void ConvertRow(const uint8_t* s, uint8_t* d, int64_t width, int bits, const uint8_t lut[256][3])
{
    switch (bits) {
    case 1: case 2: case 4: {
        const int perByte = 8 / bits;
        const int mask = (1 << bits) - 1;
        for (int64_t x = 0; x < width; ++x, d += 3) {
            // The leftmost pixel is in the highest bits. At 2 bits, x = 5 reads byte 1 with shift
            // 4.
            const int shift = 8 - bits * (1 + static_cast<int>(x % perByte));
            const uint8_t* c = lut[(s[x / perByte] >> shift) & mask];
            d[0] = c[0]; d[1] = c[1]; d[2] = c[2];
        }
        break;
    }
    case 8:
        for (int64_t x = 0; x < width; ++x, d += 3) {
            const uint8_t* c = lut[s[x]];
            d[0] = c[0]; d[1] = c[1]; d[2] = c[2];
        }
        break;
    case 16:
        for (int64_t x = 0; x < width; ++x, d += 3) {
            const uint32_t v = static_cast<uint32_t>(s[2 * x] | s[2 * x + 1] << 8);
            // Scaling by 8 maps 31 to 248, so full white comes out slightly below 255.
            d[0] = static_cast<uint8_t>((v & 31) * 8);
            d[1] = static_cast<uint8_t>(((v >> 5) & 31) * 8);
            d[2] = static_cast<uint8_t>(((v >> 10) & 31) * 8);
        }
        break;
    case 32:
        // Steps over the fourth source byte.
        for (int64_t x = 0; x < width; ++x, d += 3, s += 4) {
            d[0] = s[0]; d[1] = s[1]; d[2] = s[2];
        }
        break;
    }
}

} // namespace kavrel
