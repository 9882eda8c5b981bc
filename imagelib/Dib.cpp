/*
 * Measures, allocates, copies and frees packed DIBs, where one block holds the header, the colour
 * table and the pixel rows in that order. The measuring functions build on one another, from
 * colour count to bits offset to total size, and copying relies on that total. DibAlloc and DibNew
 * both draw on the C heap, so one free function serves blocks from either.
 */
#include "Dib.h"
#include "DibCore.h"

#include <cstdlib>
#include <cstring>

namespace kavrel {

int64_t DibColorCount(const BitmapInfoHeader* h)
{
    if (h->biClrUsed != 0) return h->biClrUsed;
    if (h->biBitCount < 16) return int64_t{1} << h->biBitCount;
    return 0;
}

int64_t DibBitsOffset(const BitmapInfoHeader* h) { return int64_t{h->biSize} + 4 * DibColorCount(h); }

int64_t DibImageSize(const BitmapInfoHeader* h)
{
    if (h->biSizeImage != 0) return h->biSizeImage;
    // Widened before the sign change, because the negative of the lowest 32-bit value does not fit
    // in 32 bits.
    const int64_t height = h->biHeight < 0 ? -int64_t{h->biHeight} : int64_t{h->biHeight};
    return DibStride(h->biWidth, h->biBitCount) * height;
}

int64_t DibTotalSize(const BitmapInfoHeader* h) { return DibBitsOffset(h) + DibImageSize(h); }

bool IsDib24(DibHandle dib)
{
    if (dib == 0) return false;
    const BitmapInfoHeader* h = DibHeader(dib);
    return h->biWidth > 0 && h->biHeight > 0 && h->biBitCount == 24 && h->biCompression == 0 && h->biClrUsed == 0;
}

DibHandle DibAlloc(int64_t bytes)
{
    if (bytes <= 0 || bytes > kMaxDibBytes) return 0;
    return reinterpret_cast<DibHandle>(std::malloc(static_cast<size_t>(bytes)));
}

DibHandle DibNew(int64_t width, int64_t height, int bitCount, int64_t colors)
{
    if (width <= 0 || height <= 0 || width > kMaxDibBytes || height > kMaxDibBytes) return 0;
    if (colors < 0 || colors > 65536) return 0;
    const int64_t stride = DibStride(width, bitCount);
    // Dividing the limit by the stride tests the size before the product below is formed.
    if (stride <= 0 || height > (kMaxDibBytes - 40 - 4 * colors) / stride) return 0;
    const int64_t total = 40 + 4 * colors + stride * height;
    // Zero filling also leaves biCompression and biSizeImage at 0, so DibImageSize works the size
    // out from stride and height.
    void* p = std::calloc(1, static_cast<size_t>(total));
    if (!p) return 0;
    auto* h = static_cast<BitmapInfoHeader*>(p);
    h->biSize = 40;
    h->biWidth = static_cast<int32_t>(width);
    h->biHeight = static_cast<int32_t>(height);
    h->biPlanes = 1;
    h->biBitCount = static_cast<uint16_t>(bitCount);
    return reinterpret_cast<DibHandle>(p);
}

} // namespace kavrel

using namespace kavrel;

KAVREL_API int32_t KavrelGetVersion(void) { return KAVREL_DLL_VERSION; }

KAVREL_API uintptr_t PicIO_DibMalloc(int32_t size) { return DibAlloc(size); }

KAVREL_API DibHandle PicIO_DibCreate(int32_t width, int32_t height, int32_t bitCount)
{
    switch (bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return 0;
    }
    // At 8 bits this reserves 256 black entries; biClrUsed stays 0, and DibColorCount derives the
    // same 256 from the depth.
    return DibNew(width, height, bitCount, bitCount < 16 ? (int64_t{1} << bitCount) : 0);
}

KAVREL_API DibHandle PicIO_DibCopy(DibHandle dib)
{
    if (dib == 0) return 0;
    // The header alone decides how many bytes are read, so the block must be at least that long.
    const int64_t total = DibTotalSize(DibHeader(dib));
    const DibHandle copy = DibAlloc(total);
    if (copy) std::memcpy(reinterpret_cast<void*>(copy), reinterpret_cast<const void*>(dib), static_cast<size_t>(total));
    return copy;
}

KAVREL_API void PicIO_DibFree(uintptr_t block) { DibFree(block); }
