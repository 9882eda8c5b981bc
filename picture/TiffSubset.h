// The program's own TIFF support: uncompressed files of four kinds (bilevel, 8-bit palette,
// 24-bit and 32-bit RGB) read into 24-bit pictures, their analysis, and the writer of
// uncompressed little-endian files in full colour or with a 256-colour palette.
//
// Paths are the programs' Windows-style paths; files are read and written through the host-file
// module, a save through a temporary that replaces the old file only when it is whole.
#pragma once

#include "KavrelApi.h"
#include "ReadStop.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The working record of one parse or one write.
struct TiffState {
    int32_t byteOrder = 0;            // 1 big-endian (MM), 0 little-endian (II)
    int32_t imageWidth = 0;           // 256
    int32_t imageLength = 0;          // 257
    int32_t newSubfileType = 0;       // 254
    int64_t bitsPerSample = 1;        // 258: the sum of its values (0 for more than four)
    std::vector<int32_t> sampleBits{1};      // 258: its values, when there are at most four
    int64_t colorMapOffset = 0;       // 320: where its values start
    int64_t colorMapCount = 0;        // 320: how many values
    int32_t compression = 1;          // 259
    int32_t photometric = 0;          // 262
    std::vector<int32_t> stripOffsets{0};    // 273: as many values as the picture has strips
    int32_t rowsPerStrip = 0;         // 278
    int32_t samplesPerPixel = 0;      // 277
    int32_t planarConfiguration = 0;  // 284
    std::vector<int32_t> stripByteCounts{0}; // 279: likewise, when they can be read
    int32_t xResolution = 0;          // 282
    int32_t yResolution = 0;          // 283
    int32_t resolutionUnit = 2;       // 296
    int32_t extraSamplesValue = 0;    // 338: first value
    int32_t extraSamplesCount = 0;    // 338: count
    bool tiled = false;               // 322 to 325: the picture is stored in tiles
};

// Files are read up to this many bytes; what lies beyond is not seen.
constexpr int64_t kTiffReadLimit = 104857600;

// Bytes of one value of a field type: 1 for BYTE, ASCII, SBYTE, UNDEFINED; 2 for SHORT, SSHORT;
// 4 for LONG, SLONG, FLOAT; 8 for RATIONAL, SRATIONAL, DOUBLE; 0 for any other code.
int32_t TiffTypeSize(int32_t fieldType);

// The value at `position` as a 32-bit integer in the file's byte order; nullopt when it lies
// beyond the `length` bytes held or cannot be converted (a big-endian LONG or RATIONAL part with
// its top bit set, a zero denominator, a FLOAT or DOUBLE outside the 32-bit range). SLONG and
// SRATIONAL are signed in both byte orders. Floating values round to the nearest integer,
// halves to even. Codes outside 1 to 12 give 0.
std::optional<int32_t> ReadTiffValue(const uint8_t* bytes, int64_t length, int64_t position, const TiffState& state,
                                     int32_t fieldType);

// Reads the header and every directory of the chain into `state`: 0 inside the subset, -1
// outside it or damaged, -2 compressed. A directory met a second time ends the chain. Only the
// values the picture depends on must be readable (size, samples and their bits, compression,
// photometric, strips, planar configuration); others are recorded when they can be read, and
// tags the reader has no use for are not read at all. Array values are read once, for the last
// entry of their tag, and only as many as the picture needs. The subset: bilevel (one 1-bit
// sample), palette (one 8-bit sample and a ColorMap) and RGB (three or four 8-bit samples),
// in strips, interleaved or in planes; tiled files are outside it.
int32_t ParseTiff(TiffState& state, const uint8_t* bytes, int64_t length);

// The picture of a parsed file's bytes: a new 24-bit bottom-up picture and the file's
// BitsPerSample sum in `bits`; 0 when the bytes are no picture of the subset. Each strip is
// read from its own offset (a file with one strip offset holds every row there); a file with
// fewer strips than its rows need, or a strip beyond the bytes held, gives 0. `stop` (none:
// nullptr) is asked before the picture takes its memory and before each batch of rows: a read
// asked to stop gives 0 (`bits` untouched) and frees its picture.
DibHandle TiffBytesToDib(const uint8_t* bytes, int64_t length, int32_t& bits, kavrel::ReadStop* stop = nullptr);

// A new 24-bit picture of the file and its BitsPerSample sum (1, 8, 24 or 32) in `bits`; 0 for
// a file under 8 bytes, outside the subset, compressed or damaged, or one that cannot be read
// (or ends sooner than it did when opened). Only the blocks of the file its directories and
// arrays lie in are read besides the rows, which go from the file into the picture. `stop` as
// for TiffBytesToDib.
DibHandle ReadTiffToDib(const std::string& path, int32_t& bits, kavrel::ReadStop* stop = nullptr);

// Size and depth of a file: 0 with width, height and the BitsPerSample sum; -1 for a file under
// 8 bytes, outside the subset, compressed, damaged or unreadable. The pixel rows are not read.
int32_t TiffFileInfo(const std::string& path, int32_t& width, int32_t& height, int32_t& bits);

// The analysis into a picture-information record (fields PicTypeNo, PicWidth, PicHeight,
// PicBits): 0 and type 5 with the size and depth; -1 (the record untouched) otherwise.
template <class PicInfoRecord>
int32_t TiffPicInfo(const std::string& path, PicInfoRecord& rec)
{
    int32_t width = 0, height = 0, bits = 0;
    if (TiffFileInfo(path, width, height, bits) != 0) return -1;
    rec.PicTypeNo = 5;
    rec.PicWidth = width;
    rec.PicHeight = height;
    rec.PicBits = bits;
    return 0;
}

// Writes `value` (and for RATIONAL types `second` as the denominator) little-endian at
// `position`, growing the array when needed; the number of bytes written (0 for an unknown type).
int32_t WriteTiffValue(std::vector<uint8_t>& bytes, int64_t position, int32_t fieldType, int64_t value,
                       int64_t second = 0);

// The file image of a picture: bits 24 gives RGB, bits 8 a 256-colour palette file; empty on
// failure. The picture stays the caller's.
std::vector<uint8_t> BuildTiff(DibHandle dib, int32_t bits);

// 0 written, -1 not written (an existing file then stays as it was). The rows go to the file a
// batch at a time, the bytes those of BuildTiff. `error`, when given, receives why the disk
// refused the file (an errno value such as ENOSPC), 0 when it was written or failed for another
// reason.
int32_t WriteTiff(DibHandle dib, const std::string& path, int32_t bits, int* error = nullptr);
int32_t SaveTiff24(DibHandle dib, const std::string& path, int32_t unused = 0);
int32_t SaveTiff256(DibHandle dib, const std::string& path, int32_t unused = 0);
