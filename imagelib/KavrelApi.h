// Common types of the Kavrel image library's exported interface.
// The library is plain C++ with extern "C" exports; nothing here pulls in Qt.
#pragma once

#include <stdint.h>

#if defined(KAVREL_BUILDING_LIBRARY)
#define KAVREL_API extern "C" __attribute__((visibility("default")))
#else
#define KAVREL_API extern "C"
#endif

// A packed DIB in one block of the library's heap; 0 means no picture.
typedef uintptr_t DibHandle;

#pragma pack(push, 1)
struct BitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40, "BITMAPINFOHEADER is 40 bytes");

// A device bitmap as the library sees it: the programs fill it from a QImage in
// QImage::Format_BGR888 (rows top-down, three bytes per pixel in blue, green, red order,
// `stride` bytes from one row to the next). The library never allocates or frees `bits`.
struct KavrelBitmap {
    int32_t width;
    int32_t height;
    int32_t stride;
    uint8_t* bits;
};

// The version the library reports: major in bits 16-23, minor 8-15, build 0-7.
#define KAVREL_DLL_VERSION 0x10500
