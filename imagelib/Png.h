// PNG files over libpng 1.6: reading into packed pictures, the size query and the saver.
#pragma once
#include "KavrelApi.h"
#include "ReadStop.h"

// Status codes of PicIO_PngSave.
enum : int32_t {
    kPngSaveOk = 0,
    kPngSaveCannotCreate = -1,    // the file cannot be created
    kPngSaveNotExpanded = -2,     // a compressed palette picture cannot be expanded
    kPngSaveBadBitCount = -3,     // the bit count is not 1, 4, 8, 16, 24 or 32
    kPngSaveNoWriteStruct = -4,   // libpng's write object cannot be created
    kPngSaveNoInfoStruct = -5,    // libpng's information object cannot be created
    kPngSaveWriteFailed = -6,     // libpng refused the picture or the file could not be written whole;
                                  // an existing file is left as it was
};

// A new picture, or 0. Palette files keep their depth (1, 2, 4 or 8 bits) and palette; every
// other file becomes a bottom-up 24-bit picture: 16-bit samples reduced to 8, the file's gamma
// corrected to 2.2, grey expanded to three equal channels, alpha composited over black.
KAVREL_API DibHandle PicIO_PngRead(const char* fileName);

// Ours, not one of the system's exports: PicIO_PngRead that ends, as 0, once the caller's flag
// `stop` holds a value other than 0 (set from any thread while the read runs; see FlagStop in
// ReadStop.h). The flag is looked at before the picture takes its memory and between rows; a
// stopped read gives back all it held. No flag (nullptr) reads as PicIO_PngRead does.
KAVREL_API DibHandle PicIO_PngReadStoppable(const char* fileName, const int32_t* stop);

namespace kavrel {

// Why the PNG reader gave no picture (for tests and fuzzing; the exports only say 0).
enum class PngRefusal {
    None,
    Unreadable, // cannot be opened, no PNG, damaged, or a picture too large for the library
    Stopped,    // the read was asked to stop
};

DibHandle PngReadFile(const char* fileName, ReadStop* stop, PngRefusal* why);

} // namespace kavrel

// Ours, not one of the system's exports: the picture made smaller as it is decoded, for the
// thumbnails of pictures too large to hold whole. Each pixel of the new bottom-up 24-bit
// picture is the rounded average of a factor × factor block of the file's pixels, read as
// PicIO_PngRead reads them (palette indexes through their table, those beyond it black),
// blocks counted from the top-left corner, those at the right and bottom edges holding what is
// left: ceil(width / factor) × ceil(height / factor) pixels. Memory is that picture, its row of
// sums (for an interlaced file its sums, four bytes a sample) and a row of the file. width,
// height and bitCount receive the file's own size and the bit count PicIO_PngRead's picture
// has; factor 1 gives PicIO_PngRead's pixels. 0 for a factor outside 1..4096 and for every file
// PicIO_PngRead refuses, save one too large for memory whose reduced picture fits.
KAVREL_API DibHandle PicIO_PngReadReduced(const char* fileName, int32_t factor, int32_t* width, int32_t* height,
                                          int32_t* bitCount);
// Ours, not one of the system's exports: PicIO_PngReadReduced that ends, as 0, once the caller's
// flag `stop` holds a value other than 0 (as PicIO_PngReadStoppable: looked at before every row
// the file gives, every row of each pass of an interlaced file); a stopped read gives back all it
// held. No flag (nullptr) reads as PicIO_PngReadReduced does.
KAVREL_API DibHandle PicIO_PngReadReducedStoppable(const char* fileName, int32_t factor, int32_t* width, int32_t* height,
                                                   int32_t* bitCount, const int32_t* stop);

namespace kavrel {
// PicIO_PngReadReduced with a stop request, saying why it gave no picture.
DibHandle PngReadFileReduced(const char* fileName, int32_t factor, int32_t* width, int32_t* height, int32_t* bitCount,
                             ReadStop* stop, PngRefusal* why);
} // namespace kavrel

// 0 with the width, the height and the bit count (the bit depth for palette files, 24 for all
// others); -1 otherwise. The outputs are written only on success.
KAVREL_API int32_t PicIO_PngInfo(const char* fileName, int32_t* width, int32_t* height, int32_t* bitCount);

// Writes 1-, 4- and 8-bit pictures as palette files, 16-, 24- and 32-bit ones as 8-bit RGB.
// Codes above; the target is replaced only by a complete file.
KAVREL_API int32_t PicIO_PngSave(const char* fileName, DibHandle dib);
