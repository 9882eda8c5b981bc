// JPEG files over libjpeg-turbo: reading into 24-bit pictures, the size query and the saver.
#pragma once
#include "KavrelApi.h"

// Status codes of PicIO_JpgSave.
enum : int32_t {
    kJpgSaveOk = 0,
    kJpgSaveCannotCreate = -1,    // the file cannot be created
    kJpgSaveNot24 = -2,           // the picture cannot be converted to 24 bits
    kJpgSaveWriteFailed = -3,     // libjpeg refused the picture or the file could not be written whole;
                                  // an existing file is left as it was
};

// A new bottom-up 24-bit picture (blue, green, red), or 0 when the file cannot be opened or
// is no readable JPEG. Damaged image data gives the picture as far as it was decoded.
KAVREL_API DibHandle PicIO_JpgRead(const char* fileName);

// 0 with the width, the height and 24 (for every JPEG, grey ones included); -1 otherwise.
// The outputs are written only on success.
KAVREL_API int32_t PicIO_JpgInfo(const char* fileName, int32_t* width, int32_t* height, int32_t* bitCount);

// Writes the picture as a JPEG of the given quality (libjpeg limits it to 1..100), progressive
// when `progressive` is not 0. Codes above; the target is replaced only by a complete file.
KAVREL_API int32_t PicIO_JpgSave(const char* fileName, DibHandle dib, int32_t quality, int32_t progressive);
