/* Susie plug-ins for the plug-in manager's tests, one variant per build (KV_VARIANT). They read
 * "KFT <width> <height> <colour as hex RRGGBB>" text files and paint the whole picture in that
 * colour; the variants differ in the texts they declare and in how they answer. */
#include "SusiePlugin.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

enum {
    KV_GOOD = 1,       /* "00IN", "*.kft" */
    KV_AM = 2,         /* "00AM": an export plug-in */
    KV_LOWER_I = 3,    /* "00iN" */
    KV_SHORT_VER = 4,  /* "0I" */
    KV_HALF = 5,       /* a complete pair, then a pattern without its name */
    KV_NO_PAIR = 6,    /* a pattern without its name only */
    KV_MULTI = 7,      /* "*.a;*.b;*.c", "*.d" */
    KV_FAIL_INFO = 8,  /* "*.kft", GetPictureInfo always fails */
    KV_SHORT_BLOCK = 9,/* the pixel block is half the rows */
    KV_BIG_IMAGE = 10, /* the header's image size is far beyond the pixel block */
    KV_INVERT = 11,    /* like KV_GOOD, described "Inverted", paints the inverse colour */
    KV_SHORT_INFO = 12 /* an 8-bit header whose colour table is missing from its block */
};

EXPORT SpiGetPluginInfoFn GetPluginInfo;
EXPORT SpiGetPictureInfoFn GetPictureInfo;
EXPORT SpiGetPictureFn GetPicture;

static const char* Info(int32_t n)
{
    static const char* good[] = {"00IN", "Kavrel test plug-in", "*.kft", "KFT fixture", NULL};
    static const char* am[] = {"00AM", "Export", "*.kft", "KFT fixture", NULL};
    static const char* lowerI[] = {"00iN", "Lower i", "*.kft", "KFT fixture", NULL};
    static const char* shortVer[] = {"0I", "Short", "*.kft", "KFT fixture", NULL};
    static const char* half[] = {"00IN", "Half", "*.aa", "AA picture", "*.bb", NULL};
    static const char* noPair[] = {"00IN", "No pair", "*.x", NULL};
    static const char* multi[] = {"00IN", "Multi", "*.a;*.b;*.c", "ABC picture", "*.d", "D picture", NULL};
    static const char* failInfo[] = {"00IN", "Failing", "*.kft", "KFT fixture", NULL};
    static const char* shortBlock[] = {"00IN", "Short block", "*.kfs", "KFS fixture", NULL};
    static const char* bigImage[] = {"00IN", "Big image", "*.kfb", "KFB fixture", NULL};
    static const char* invert[] = {"00IN", "Inverted", "*.kft", "KFT fixture", NULL};
    static const char* shortInfo[] = {"00IN", "Short info", "*.kfi", "KFI fixture", NULL};
    const char** t = good;
    switch (KV_VARIANT) {
    case KV_AM: t = am; break;
    case KV_LOWER_I: t = lowerI; break;
    case KV_SHORT_VER: t = shortVer; break;
    case KV_HALF: t = half; break;
    case KV_NO_PAIR: t = noPair; break;
    case KV_MULTI: t = multi; break;
    case KV_FAIL_INFO: t = failInfo; break;
    case KV_SHORT_BLOCK: t = shortBlock; break;
    case KV_BIG_IMAGE: t = bigImage; break;
    case KV_INVERT: t = invert; break;
    case KV_SHORT_INFO: t = shortInfo; break;
    default: break;
    }
    for (int32_t i = 0; t[i]; ++i)
        if (i == n) return t[i];
    return NULL;
}

int32_t GetPluginInfo(int32_t infono, char* buf, int32_t buflen)
{
    const char* text = infono >= 0 ? Info(infono) : NULL;
    if (!text || !buf || buflen <= 0) return 0;
    int32_t n = (int32_t)strlen(text);
    if (n > buflen - 1) n = buflen - 1;
    memcpy(buf, text, (size_t)n);
    buf[n] = '\0';
    return n;
}

static int32_t ReadKft(const char* name, int32_t* w, int32_t* h, uint32_t* rgb)
{
    FILE* f = fopen(name, "rb");
    if (!f) return 6;
    unsigned int colour = 0;
    const int got = fscanf(f, "KFT %d %d %x", w, h, &colour);
    fclose(f);
    if (got != 3 || *w <= 0 || *h <= 0 || *w > 4096 || *h > 4096) return 2;
    *rgb = KV_VARIANT == KV_INVERT ? (colour ^ 0xFFFFFFu) : colour;
    return 0;
}

int32_t GetPictureInfo(const char* buf, int32_t len, uint32_t flag, SusieInfoRec* info)
{
    int32_t w = 0, h = 0;
    uint32_t rgb = 0;
    if (KV_VARIANT == KV_FAIL_INFO || len != 0 || flag != 0) return 2;
    const int32_t rc = ReadKft(buf, &w, &h, &rgb);
    if (rc != 0) return rc;
    memset(info, 0, sizeof *info);
    info->width = w;
    info->height = h;
    info->colorDepth = KV_VARIANT == KV_SHORT_INFO ? 8 : 24;
    return 0;
}

static void Put32(unsigned char* p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

int32_t GetPicture(const char* buf, int32_t len, uint32_t flag, void** pHBInfo, void** pHBm,
                   SpiProgressProc progress, int32_t lData)
{
    int32_t w = 0, h = 0;
    uint32_t rgb = 0;
    if (progress != NULL || lData != 0 || len != 0 || flag != 0) return 8;
    const int32_t rc = ReadKft(buf, &w, &h, &rgb);
    if (rc != 0) return rc;
    const int bits = KV_VARIANT == KV_SHORT_INFO ? 8 : 24;
    const size_t stride = ((size_t)w * (size_t)bits / 8 + 3) / 4 * 4;
    size_t rows = stride * (size_t)h;
    if (KV_VARIANT == KV_SHORT_BLOCK) rows /= 2;
    /* A plug-in of the short-info kind forgets the 1 KiB colour table of its 8-bit header. */
    unsigned char* info = calloc(1, 40);
    unsigned char* pixels = calloc(1, rows);
    if (!info || !pixels) {
        free(info);
        free(pixels);
        return 4;
    }
    Put32(info, 40);
    Put32(info + 4, (uint32_t)w);
    Put32(info + 8, (uint32_t)h);
    info[12] = 1;
    info[14] = (unsigned char)bits;
    Put32(info + 20, KV_VARIANT == KV_BIG_IMAGE ? 0x7FFFFFF0u : (uint32_t)(stride * (size_t)h));
    if (bits == 24)
        for (size_t y = 0; y < (size_t)h; ++y)
            for (size_t x = 0; x < (size_t)w; ++x) {
                const size_t at = y * stride + x * 3;
                if (at + 3 > rows) break;
                pixels[at] = (unsigned char)rgb;
                pixels[at + 1] = (unsigned char)(rgb >> 8);
                pixels[at + 2] = (unsigned char)(rgb >> 16);
            }
    *pHBInfo = info;
    *pHBm = pixels;
    return 0;
}
