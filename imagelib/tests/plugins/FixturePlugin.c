/* A Susie plug-in for the bridge's tests. It reads "KFT <width> <height> <colour as hex RRGGBB>"
 * text files and paints the whole picture in that colour. Every entry point counts its calls in
 * a static counter and reports the count (information 100, x_density, biXPelsPerMeter), so a
 * test sees whether the plug-in was loaded afresh. Built without GetPicture when
 * KV_NO_GETPICTURE is defined. */
#include "SusiePlugin.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static int32_t g_calls;

EXPORT SpiGetPluginInfoFn GetPluginInfo;
EXPORT SpiGetPictureInfoFn GetPictureInfo;

static int32_t CopyText(const char* text, char* buf, int32_t buflen)
{
    if (!buf || buflen <= 0) return 0;
    int32_t n = (int32_t)strlen(text);
    if (n > buflen - 1) n = buflen - 1;
    memcpy(buf, text, (size_t)n);
    buf[n] = '\0';
    return n;
}

int32_t GetPluginInfo(int32_t infono, char* buf, int32_t buflen)
{
    char count[16];
    ++g_calls;
    switch (infono) {
    case 0: return CopyText("00IN", buf, buflen);
    case 1: return CopyText("Kavrel test plug-in", buf, buflen);
    case 2: return CopyText("*.kft", buf, buflen);
    case 3: return CopyText("Kavrel fixture", buf, buflen);
    case 100:
        snprintf(count, sizeof count, "%d", (int)g_calls);
        return CopyText(count, buf, buflen);
    default: return 0;
    }
}

/* 0, or the plug-in's error code. */
static int32_t ReadKft(const char* name, int32_t len, uint32_t flag, int32_t* w, int32_t* h, uint32_t* rgb)
{
    if (len != 0 || flag != 0) return 8; /* the bridge always asks for the file from offset 0 */
    FILE* f = fopen(name, "rb");
    if (!f) return 6;
    unsigned int colour = 0;
    const int got = fscanf(f, "KFT %d %d %x", w, h, &colour);
    fclose(f);
    if (got != 3 || *w <= 0 || *h <= 0 || *w > 4096 || *h > 4096) return 2;
    *rgb = colour;
    return 0;
}

int32_t GetPictureInfo(const char* buf, int32_t len, uint32_t flag, SusieInfoRec* info)
{
    int32_t w = 0, h = 0;
    uint32_t rgb = 0;
    ++g_calls;
    const int32_t rc = ReadKft(buf, len, flag, &w, &h, &rgb);
    if (rc != 0) return rc;
    memset(info, 0, sizeof *info);
    info->width = w;
    info->height = h;
    info->x_density = (uint16_t)g_calls;
    info->colorDepth = 24;
    return 0;
}

#ifndef KV_NO_GETPICTURE
EXPORT SpiGetPictureFn GetPicture;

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
    ++g_calls;
    if (progress != NULL || lData != 0) return 8;
    const int32_t rc = ReadKft(buf, len, flag, &w, &h, &rgb);
    if (rc != 0) return rc;
    const size_t stride = ((size_t)w * 3 + 3) / 4 * 4;
    unsigned char* info = calloc(1, 40);
    unsigned char* bits = calloc((size_t)h, stride);
    if (!info || !bits) {
        free(info);
        free(bits);
        return 4;
    }
    Put32(info, 40);
    Put32(info + 4, (uint32_t)w);
    Put32(info + 8, (uint32_t)h);
    info[12] = 1;  /* planes */
    info[14] = 24; /* bits per pixel */
    Put32(info + 20, (uint32_t)(stride * (size_t)h));
    Put32(info + 24, (uint32_t)g_calls); /* biXPelsPerMeter: the call count */
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            unsigned char* p = bits + (size_t)y * stride + (size_t)x * 3;
            p[0] = (unsigned char)rgb;         /* blue */
            p[1] = (unsigned char)(rgb >> 8);  /* green */
            p[2] = (unsigned char)(rgb >> 16); /* red */
        }
    *pHBInfo = info;
    *pHBm = bits;
    return 0;
}
#endif
