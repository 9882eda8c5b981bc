// Library frame: version and packed-DIB memory services.
#pragma once
#include "KavrelApi.h"

KAVREL_API int32_t KavrelGetVersion(void);
KAVREL_API uintptr_t PicIO_DibMalloc(int32_t size);
KAVREL_API DibHandle PicIO_DibCreate(int32_t width, int32_t height, int32_t bitCount);
KAVREL_API DibHandle PicIO_DibCopy(DibHandle dib);
KAVREL_API void PicIO_DibFree(uintptr_t block);
