// Internal helpers every module of the image library uses on packed DIBs.
// Sizes are 64-bit throughout: a picture whose block would exceed 2^31 - 1 bytes is refused.
#pragma once
#include "KavrelApi.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace kavrel {

constexpr int64_t kMaxDibBytes = 0x7FFFFFFF;

// biCompression values the library knows.
constexpr uint32_t kCompressionRgb = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint32_t kCompressionBitfields = 3;

// The depths a packed DIB may have.
inline bool DibBitCountSupported(uint32_t bits)
{
    switch (bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
    }
}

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
// Gives a block from DibAlloc or DibNew back to the library heap; 0 does nothing.
inline void DibFree(DibHandle dib) { std::free(reinterpret_cast<void*>(dib)); }

// The one owner of a picture block: frees it when the owner goes, hands it on by move only.
// release() gives the block to a caller (an export's result), get() lends it.
class DibPtr {
public:
    DibPtr() = default;
    explicit DibPtr(DibHandle dib) : dib_(dib) {}
    DibPtr(DibPtr&& other) noexcept : dib_(other.release()) {}
    DibPtr& operator=(DibPtr&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    DibPtr(const DibPtr&) = delete;
    DibPtr& operator=(const DibPtr&) = delete;
    ~DibPtr() { DibFree(dib_); }

    DibHandle get() const { return dib_; }
    explicit operator bool() const { return dib_ != 0; }
    BitmapInfoHeader* operator->() const { return DibHeader(dib_); }
    DibHandle release()
    {
        const DibHandle dib = dib_;
        dib_ = 0;
        return dib;
    }
    void reset(DibHandle dib = 0)
    {
        if (dib != dib_) DibFree(dib_);
        dib_ = dib;
    }

private:
    DibHandle dib_ = 0;
};

} // namespace kavrel
