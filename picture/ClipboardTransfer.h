// Pictures to and from the clipboard for the editor's copy, cut and paste. The clipboard
// formats are the system's CF_DIB (a packed DIB, on Linux "image/bmp") and CF_BITMAP (any
// image form Qt reads).
#pragma once

#include "KavrelApi.h"

#include <cstdint>

constexpr int32_t kCfBitmap = 2;
constexpr int32_t kCfDib = 8;

// Places the picture on the clipboard as CF_DIB (the bitmap form offered beside it); the
// number of bytes placed (the picture's total size), 0 on failure. The picture stays the
// caller's.
int32_t ClipboardPutDib(DibHandle dib);

// A new picture from the clipboard: CF_DIB when offered (in its own depth), else CF_BITMAP
// (24 bits); 0 when there is no usable picture. A CF_DIB that cannot be read gives 0 without a
// second try with CF_BITMAP.
DibHandle ClipboardGetDib();

// The same for one format, kCfDib or kCfBitmap; 0 for any other.
DibHandle ClipboardReadFormat(int32_t format);
