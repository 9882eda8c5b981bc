// BMP files and conversion of packed DIBs of any depth to 24 bits.
#pragma once
#include "KavrelApi.h"
#include "ReadStop.h"

#include <cstddef>
#include <cstdint>

// A new picture of the file in its own depth (run-length pictures stay compressed), always with
// a 40-byte header and bottom-up rows; 0 when the file cannot be read or is not a usable BMP.
// A picture of 1 to 8 bits always carries all 2^bits colour-table entries (biClrUsed says so):
// entries a short table (or a file without one) lacks are black, so no pixel can index past
// the table.
// Hostile sizes are refused before any memory is given to the picture:
// - an uncompressed file must hold at least a quarter of the pixel bytes its header declares
//   (a shorter, cut file still reads, the missing rows 0); so the picture's pixel bytes never
//   pass four times the file's size;
// - a run-length stream may expand to at most 1024 times its length plus 64 KiB (a blank
//   picture coded with the longest runs expands about 130 times).
KAVREL_API DibHandle PicIO_BmpRead(const char* fileName);
// Ours, not one of the system's exports: PicIO_BmpRead that ends, as 0, once the caller's flag
// `stop` holds a value other than 0 (set from any thread while the read runs; see FlagStop in
// ReadStop.h). The flag is looked at before each block of rows (at most a MiB or one row) is
// read and before each row a top-down picture turns; a stopped read gives back all it held. No
// flag (nullptr) reads as PicIO_BmpRead does.
KAVREL_API DibHandle PicIO_BmpReadStoppable(const char* fileName, const int32_t* stop);
// Ours, not one of the system's exports: the picture made smaller as it is read, for the
// thumbnails of pictures too large to hold whole: a bottom-up 24-bit picture whose pixels are
// the rounded averages of factor × factor blocks of the pixels PicIO_BmpRead's picture has
// (converted to 24 bits), blocks counted from the top-left corner, those at the right and
// bottom edges holding what is left: ceil(width / factor) × ceil(height / factor) pixels. The
// file is read a strip of a row at a time (a run-length stream decoded a row at a time, by the
// decoder the whole picture's expansion uses): memory is that picture and a strip of at most a
// few tens of KiB, whatever the file's width. width, height and bitCount receive the file's size and the bit count
// of PicIO_BmpRead's picture. 0 for a factor outside 1..4096, for every file PicIO_BmpRead
// refuses, and for bit-field files, of which no 24-bit picture is made.
KAVREL_API DibHandle PicIO_BmpReadReduced(const char* fileName, int32_t factor, int32_t* width, int32_t* height,
                                          int32_t* bitCount);
// Ours, not one of the system's exports: PicIO_BmpReadReduced that ends, as 0, once the caller's
// flag `stop` holds a value other than 0 (looked at before each row of an uncompressed file and
// before each 64 KiB of a run-length stream); a stopped read gives back all it held. No flag
// (nullptr) reads as PicIO_BmpReadReduced does.
KAVREL_API DibHandle PicIO_BmpReadReducedStoppable(const char* fileName, int32_t factor, int32_t* width, int32_t* height,
                                                   int32_t* bitCount, const int32_t* stop);
// 0 with width, height and bit count written; -1 (outputs untouched) otherwise.
KAVREL_API int32_t PicIO_BmpInfo(const char* fileName, int32_t* width, int32_t* height, int32_t* bitCount);
// 0 when the whole file was written; -1 otherwise, an existing file then stays as it was.
KAVREL_API int32_t PicIO_BmpSave(const char* fileName, DibHandle dib);
// Ours, not one of the system's exports: why the calling thread's last PicIO_BmpSave,
// PicIO_JpgSave or PicIO_PngSave failed on the disk, as an error number (errno: ENOSPC for a
// full disk, EROFS, EACCES, EIO ...); 0 when it succeeded or failed for another reason (a
// picture it cannot write).
KAVREL_API int32_t PicIO_SaveError();
// A new uncompressed 24-bit copy of a picture of 1, 2, 4, 8, 16, 24 or 32 bits; 0 on failure
// (the conversion itself lives with the other depth conversions, DibConvert.h).
KAVREL_API DibHandle PicIO_Bmp24(DibHandle dib);

namespace kavrel {

// Why the reader refused a file (for tests and fuzzing; the exports only say 0).
enum class BmpRefusal {
    None,
    Malformed,           // not a BMP the reader handles
    PixelsMostlyMissing, // an uncompressed file holding under a quarter of its pixel bytes
    RleStreamTooShort,   // a run-length stream too short for the picture it declares
    Stopped,             // the read was asked to stop
};

// The BMP reader over bytes already in memory (the fuzz target uses it), and over a file.
DibHandle BmpReadMemory(const uint8_t* data, size_t size, BmpRefusal* why = nullptr, ReadStop* stop = nullptr);
DibHandle BmpReadFile(const char* fileName, BmpRefusal* why, ReadStop* stop);
// PicIO_BmpReadReduced over bytes in memory, with a stop request.
DibHandle BmpReadMemoryReduced(const uint8_t* data, size_t size, int32_t factor, int32_t* width, int32_t* height,
                               int32_t* bitCount, BmpRefusal* why = nullptr, ReadStop* stop = nullptr);
// PicIO_BmpReadReduced over a file with a stop request, saying why it gave no picture.
DibHandle BmpReadFileReduced(const char* fileName, int32_t factor, int32_t* width, int32_t* height, int32_t* bitCount,
                             BmpRefusal* why, ReadStop* stop);

} // namespace kavrel
