// Internal helpers every module of the image library uses on packed DIBs.
// Sizes are 64-bit throughout: a picture whose block would exceed 2^31 - 1 bytes is refused.
#pragma once
#include "KavrelApi.h"

#include <cstddef>
#include <cstdint>

namespace kavrel {

constexpr int64_t kMaxDibBytes = 0x7FFFFFFF;

inline BitmapInfoHeader* DibHeader(DibHandle dib) { return reinterpret_cast<BitmapInfoHeader*>(dib); }

// Row length in bytes: ((bits × width + 31) div 32) × 4, computed in 64 bits.
inline int64_t DibStride(int64_t width, int64_t bitCount) { return (bitCount * width + 31) / 32 * 4; }

// Colour-table entries: biClrUsed when set, else 2^bits below 16 bits, else 0.
int64_t DibColorCount(const BitmapInfoHeader* h);
// biSize + 4 × colour count.
int64_t DibBitsOffset(const BitmapInfoHeader* h);
// Pixel bytes: biSizeImage when set, else stride × |height|.
int64_t DibImageSize(const BitmapInfoHeader* h);
// DibBitsOffset + DibImageSize.
int64_t DibTotalSize(const BitmapInfoHeader* h);

inline uint8_t* DibBits(DibHandle dib) { return reinterpret_cast<uint8_t*>(dib) + DibBitsOffset(DibHeader(dib)); }
inline uint8_t* DibPalette(DibHandle dib) { return reinterpret_cast<uint8_t*>(dib) + DibHeader(dib)->biSize; }

// The 24-bit picture test: handle set, width > 0, height > 0, 24 bits, no compression, no colour table.
bool IsDib24(DibHandle dib);

// A block from the library heap; 0 when bytes is not in 1..kMaxDibBytes or memory runs out.
DibHandle DibAlloc(int64_t bytes);
// A zero-filled picture with a 40-byte header and `colors` table entries (biClrUsed stays 0
// unless the caller sets it). 0 for a non-positive size or a block above kMaxDibBytes.
DibHandle DibNew(int64_t width, int64_t height, int bitCount, int64_t colors);

} // namespace kavrel
