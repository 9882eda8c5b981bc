/*
 * Sends the volume table's file registration and icon drawing to replaceable objects, each with
 * its own default. The default renderer checks only that the icon file exists, then paints a fixed
 * pair of packed DIBs. Both handles reach the caller together on success; on a 0 return neither
 * output is written.
 */
#include "VolumeSeams.h"

#include "Dib.h"
#include "LibraryBinding.h"
#include "modStdLib.h"

#include <cstring>

namespace {

FileListVolumeTable g_realTable;
StandInDriveIconRenderer g_standInRenderer;
IVolumeFileTable* g_table = nullptr;
IDriveIconRenderer* g_renderer = nullptr;

uint8_t* DibBytes(DibHandle dib)
{
    return reinterpret_cast<uint8_t*>(dib);
}

} // namespace

IVolumeFileTable* SetVolumeFileTable(IVolumeFileTable* table)
{
    IVolumeFileTable* old = g_table;
    g_table = table;
    return old;
}

IDriveIconRenderer* SetDriveIconRenderer(IDriveIconRenderer* renderer)
{
    IDriveIconRenderer* old = g_renderer;
    g_renderer = renderer;
    return old;
}

int32_t VolumeFL_AddFile(const std::string& path)
{
    return (g_table ? g_table : &g_realTable)->FL_AddFile(path);
}

int32_t VolumeExtractSmallIconDib(DibHandle& image, DibHandle& mask, const std::string& iconFile, int32_t iconIndex)
{
    return (g_renderer ? g_renderer : &g_standInRenderer)->ExtractSmallIconDib(image, mask, iconFile, iconIndex);
}

int32_t StandInDriveIconRenderer::ExtractSmallIconDib(DibHandle& image, DibHandle& mask, const std::string& iconFile,
                                                      int32_t /*iconIndex*/)
{
    if (!IsFileExist(iconFile)) return 0;
    try {
        const DibHandle img = KAVREL(PicIO_DibCreate)(16, 16, 24);
        const DibHandle msk = KAVREL(PicIO_DibCreate)(16, 16, 1);
        // Either creation can fail alone, so whichever DIB was made is freed here.
        if (!img || !msk) {
            if (img) KAVREL(PicIO_DibFree)(img);
            if (msk) KAVREL(PicIO_DibFree)(msk);
            return 0;
        }
        uint8_t* px = DibBytes(img) + 40;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // A row takes 16 * 3 = 48 bytes, already a multiple of four, so it needs no
                // padding; x = 2, y = 1 lands at offset 54.
                uint8_t* p = px + y * 48 + x * 3;
                p[0] = static_cast<uint8_t>(x * 16);      // blue
                p[1] = static_cast<uint8_t>(y * 16);      // green
                p[2] = static_cast<uint8_t>(255 - x * 8); // red
            }
        uint8_t* m = DibBytes(msk) + 40;
        const uint8_t white[4] = {255, 255, 255, 0};
        std::memcpy(m + 4, white, 4); // colour 1: transparent
        // Two 4-byte palette entries lie between the header and the mask's pixels.
        uint8_t* rows = m + 8;
        for (int y = 0; y < 16; ++y) {
            const bool edge = y == 0 || y == 15;
            // Sixteen 1-bit pixels fill 2 bytes of each 4-byte row; 0x80 and 0x01 set just the
            // leftmost and rightmost pixel, so the frame is one pixel wide.
            rows[y * 4] = edge ? 0xFF : 0x80;
            rows[y * 4 + 1] = edge ? 0xFF : 0x01;
        }
        image = img;
        mask = msk;
        return 1;
    } catch (const platform::KavrelBindError&) {
        return 0;
    }
}
