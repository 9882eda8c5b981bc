/* A Susie plug-in for the editor's tests: it answers for every file name ("*"), writes each file
 * it is asked about as one line to the file named by KV_SPI_RECORD, and reads PNG files (the
 * size from their header) as a picture of one grey. */
#include "SusiePlugin.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Keeps the entry points visible to a host that looks them up by name, even when the library is
   built with hidden symbols. */
#define EXPORT __attribute__((visibility("default")))

EXPORT SpiGetPluginInfoFn GetPluginInfo;
EXPORT SpiGetPictureInfoFn GetPictureInfo;
EXPORT SpiGetPictureFn GetPicture;

/* Returns the number of bytes copied without the closing zero, and 0 for an unknown number or no
   buffer. Longer text is cut to fit: with a buffer of 3, "00IN" becomes "00" and the result is 2. */
int32_t GetPluginInfo(int32_t infono, char* buf, int32_t buflen)
{
    static const char* info[] = {"00IN", "Recording plug-in", "*", "Any file"};
    if (infono < 0 || infono > 3 || !buf || buflen <= 0) return 0;
    int32_t n = (int32_t)strlen(info[infono]);
    if (n > buflen - 1) n = buflen - 1;
    memcpy(buf, info[infono], (size_t)n);
    buf[n] = '\0';
    return n;
}

static void Record(const char* name)
{
    const char* out = getenv("KV_SPI_RECORD");
    if (!out) return;
    /* Opened for appending and closed again on each call, so the line is in the file when the test
       reads it. */
    FILE* f = fopen(out, "ab");
    if (!f) return;
    fprintf(f, "%s\n", name);
    fclose(f);
}

static uint32_t Big32(const unsigned char* p)
{
    /* The bytes are widened before shifting, since a first byte of 0x80 or more would overflow a
       signed int. */
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

/* 0 with the size of a PNG file, 2 for anything else. */
static int32_t PngSize(const char* name, int32_t* w, int32_t* h)
{
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    /* Just enough for the signature, the first chunk's length and type, and the width and height
       behind them. */
    unsigned char head[24];
    FILE* f = fopen(name, "rb");
    if (!f) return 6;
    const size_t got = fread(head, 1, sizeof head, f);
    fclose(f);
    if (got != sizeof head || memcmp(head, sig, 8) != 0) return 2;
    const uint32_t width = Big32(head + 16), height = Big32(head + 20);
    /* The upper limit keeps both values within int32_t and the later allocation below about 50 MB. */
    if (width == 0 || height == 0 || width > 4096 || height > 4096) return 2;
    *w = (int32_t)width;
    *h = (int32_t)height;
    return 0;
}

int32_t GetPictureInfo(const char* buf, int32_t len, uint32_t flag, SusieInfoRec* info)
{
    int32_t w = 0, h = 0;
    if (len != 0 || flag != 0) return 2;
    /* Recorded before the contents are checked, so files that are then declined are listed too. */
    Record(buf);
    const int32_t rc = PngSize(buf, &w, &h);
    if (rc != 0) return rc;
    memset(info, 0, sizeof *info);
    info->width = w;
    info->height = h;
    info->colorDepth = 24;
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
    /* Takes only a file name, without a progress callback; GetPicture does not record the call. */
    if (progress != NULL || lData != 0 || len != 0 || flag != 0) return 8;
    const int32_t rc = PngSize(buf, &w, &h);
    if (rc != 0) return rc;
    /* Rows are padded to four bytes: 41 pixels are 123 bytes and become 124. */
    const size_t stride = ((size_t)w * 3 + 3) / 4 * 4;
    unsigned char* info = calloc(1, 40);
    unsigned char* pixels = malloc(stride * (size_t)h);
    if (!info || !pixels) {
        free(info);
        free(pixels);
        return 4;
    }
    memset(pixels, 0x80, stride * (size_t)h);
    /* Fills a 40-byte bitmap header field by field; what is not set stays zero from calloc. On
       success both blocks pass to the caller. */
    Put32(info, 40);
    Put32(info + 4, (uint32_t)w);
    Put32(info + 8, (uint32_t)h);
    info[12] = 1;
    info[14] = 24;
    Put32(info + 20, (uint32_t)(stride * (size_t)h));
    *pHBInfo = info;
    *pHBm = pixels;
    return 0;
}
