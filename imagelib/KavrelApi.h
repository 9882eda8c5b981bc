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

// The version the library reports: major in bits 16-23, minor 8-15, build 0-7.
#define KAVREL_DLL_VERSION 0x10500
