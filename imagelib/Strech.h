// Resampling of 24-bit pictures: packed DIBs and device bitmaps.
#pragma once
#include "KavrelApi.h"

#include <cstdint>

// Colour statistics of a resampled picture: channel averages on a 0..10000 scale (10000 is
// 255), their integer mean, and the largest and smallest channel byte written.
struct StrechStats {
    int32_t AvgBlue;
    int32_t AvgGreen;
    int32_t AvgRed;
    int32_t AvgAll;
    int32_t MaxValue;
    int32_t MinValue;
};

// Every export takes the destination first; the caller creates it in the wanted size.
// 0 on success; -1 when a picture is not a plain 24-bit picture (stats then untouched).
KAVREL_API int32_t DibStrechInfo(DibHandle dst, DibHandle src, StrechStats* stats);
KAVREL_API int32_t DibStrech(DibHandle dst, DibHandle src);
KAVREL_API int32_t DibQuickStrech(DibHandle dst, DibHandle src);
KAVREL_API int32_t DibStrechLine(DibHandle dst, DibHandle src);

// The same on device bitmaps (top-down BGR rows, see KavrelBitmap). The sizes given are the
// part of each bitmap that takes part, from its top-left corner; -1 when a size is not above 0
// or exceeds its bitmap, or memory runs out. The destination is unchanged on failure.
KAVREL_API int32_t PictureStrech(KavrelBitmap* dst, int32_t dstWidth, int32_t dstHeight, const KavrelBitmap* src,
                                 int32_t srcWidth, int32_t srcHeight, StrechStats* stats);
KAVREL_API int32_t PictureStrechQuick(KavrelBitmap* dst, int32_t dstWidth, int32_t dstHeight, const KavrelBitmap* src,
                                      int32_t srcWidth, int32_t srcHeight);
KAVREL_API int32_t PictureStrechLine(KavrelBitmap* dst, int32_t dstWidth, int32_t dstHeight, const KavrelBitmap* src,
                                     int32_t srcWidth, int32_t srcHeight);
// Copies the source rectangle onto the destination rectangle by nearest neighbour (rectangles
// top-down: top 0 is the first row). Pixels outside either bitmap are skipped; the rest of
// the destination keeps its values.
KAVREL_API int32_t StrechPaintPicture(KavrelBitmap* dst, int32_t dstWidth, int32_t dstHeight, int32_t left, int32_t top,
                                      int32_t width, int32_t height, const KavrelBitmap* src, int32_t srcWidth,
                                      int32_t srcHeight, int32_t srcLeft, int32_t srcTop, int32_t srcRectWidth,
                                      int32_t srcRectHeight);

namespace kavrel {
// Upper bound for the threads one large resampling call uses (0: the machine's cores, up to
// 8). The result never depends on it; tests and benchmarks set it.
void SetStrechThreads(int threads);
// True: the area average takes its baseline x86-64 kernels even where the CPU has wider vectors
// (both give the same bytes; tests run both).
void SetStrechBaseline(bool baseline);
} // namespace kavrel
