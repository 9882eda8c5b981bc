// Rectangle copies and fills on 24-bit packed DIBs. Positions are top-down (y = 0 is the top
// line); colours are 0x00BBGGRR. Rectangles are clipped to both pictures in 64-bit arithmetic:
// nothing outside either picture is read or written, and a picture may be copied onto itself.
#pragma once
#include "KavrelApi.h"

#include <cstdint>

// Copies width × height pixels from (srcX, srcY) of src to (dstX, dstY) of dst.
// 0; -1 when either picture is not a plain 24-bit picture.
KAVREL_API int32_t PicIO_DibBlt(DibHandle dst, int32_t dstX, int32_t dstY, int32_t width, int32_t height, DibHandle src,
                                int32_t srcX, int32_t srcY);
// As PicIO_DibBlt, leaving out source pixels of the key colour and blending the others at
// `percent` (clamped to 0..100) over the destination.
KAVREL_API int32_t PicIO_DibMaskBlt(DibHandle dst, int32_t dstX, int32_t dstY, int32_t width, int32_t height,
                                    DibHandle src, int32_t srcX, int32_t srcY, int32_t key, int32_t percent);
// Fills the rectangle with the colour; a grey over the whole picture sets the row padding too.
// 0; -1 when the picture is not a plain 24-bit picture.
KAVREL_API int32_t PicIO_DibBox(DibHandle dib, int32_t x, int32_t y, int32_t width, int32_t height, int32_t colour);
// Fills the whole picture; -1 for no picture, else as PicIO_DibBox.
KAVREL_API int32_t PicIO_DibCls(DibHandle dib, int32_t colour);
