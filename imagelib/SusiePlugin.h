/* The Susie plug-in convention on Linux, for plug-ins (C or C++) and their callers.
 *
 * A plug-in is an ELF shared object, loaded by its full path only (never by a bare name
 * searched in the library paths). It exports, with C linkage and the types below (fixed widths,
 * 32-bit where the system has 32 bits, pointer-sized where it passes a memory block):
 *
 *   GetPluginInfo(infono, buf, buflen)   the information text infono, at most buflen bytes with its
 *                                        NUL into buf; result: the number of bytes copied
 *   GetPictureInfo(buf, len, flag, info) fills a SusieInfoRec for the file named by buf (a UTF-8
 *                                        host path; len 0 and flag 0: read the file from offset 0)
 *   GetPicture(buf, len, flag, pHBInfo, pHBm, progress, lData)
 *                                        decodes the file into two memory blocks (below)
 *
 * Results of the picture calls: 0 success, -1 not implemented, 1 stopped by the progress routine,
 * 2 unknown format, 3 broken data, 4 out of memory, 5 memory error, 6 read error, 8 internal error.
 *
 * The two blocks of GetPicture. *pHBInfo receives the bitmap information (a 40-byte
 * BITMAPINFOHEADER and its colour table), *pHBm the pixel rows (bottom-up, each row padded to
 * 4 bytes). Each is one block from malloc(): from then on it belongs to the caller, who frees it
 * with free(), also after the plug-in is unloaded; the image library's bridge neither reads nor
 * frees them. The caller learns how many bytes it may read from a block with SpiBlockLength()
 * (the allocator's own count, malloc_usable_size: at least what the plug-in asked for, never
 * more than the block holds) and checks every size the header states against it.
 */
#ifndef KAVREL_SUSIE_PLUGIN_H
#define KAVREL_SUSIE_PLUGIN_H

#include <malloc.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The picture-information record GetPictureInfo fills: 28 bytes, natural alignment. */
typedef struct SusieInfoRec {
    int32_t left;       /* where the picture starts in its file's picture area */
    int32_t top;
    int32_t width;      /* pixels */
    int32_t height;
    uint16_t x_density; /* pixels per unit, 0 when unknown */
    uint16_t y_density;
    int16_t colorDepth; /* bits per pixel */
    uint16_t reserved1;
    uint32_t hInfo;     /* the text-information handle of the convention: always 0 on Linux */
} SusieInfoRec;

/* Progress routine: a non-zero result asks the plug-in to stop. The bridge passes none. */
typedef int32_t (*SpiProgressProc)(int32_t nNum, int32_t nDenom, int32_t lData);

typedef int32_t SpiGetPluginInfoFn(int32_t infono, char* buf, int32_t buflen);
typedef int32_t SpiGetPictureInfoFn(const char* buf, int32_t len, uint32_t flag, SusieInfoRec* lpInfo);
typedef int32_t SpiGetPictureFn(const char* buf, int32_t len, uint32_t flag, void** pHBInfo, void** pHBm,
                                SpiProgressProc lpPrgressCallback, int32_t lData);

/* The number of bytes the caller may read from a block GetPicture returned; 0 for no block. */
static inline uint64_t SpiBlockLength(const void* block)
{
    return block ? (uint64_t)malloc_usable_size((void*)block) : 0;
}

#ifdef __cplusplus
}
static_assert(sizeof(SusieInfoRec) == 28, "the picture-information record is 28 bytes");
static_assert(offsetof(SusieInfoRec, width) == 8 && offsetof(SusieInfoRec, height) == 12 &&
                  offsetof(SusieInfoRec, colorDepth) == 20,
              "width, height and colour depth lie where the callers read them");
#endif

#endif /* KAVREL_SUSIE_PLUGIN_H */
