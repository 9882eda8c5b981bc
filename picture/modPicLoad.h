// Picture loading and analysis: the trial of a file's types in table order, reading by type,
// the GIF and ICO header probes, the thumbnail with its colour statistics, and the thumbnail
// size rule. Every picture returned is a new 24-bit packed picture owned by the caller; 0 means
// none. Paths are the programs' Windows paths.
#pragma once

#include "DataBaseRec.h"
#include "KavrelApi.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The probes read at most this much of a file.
constexpr int64_t kProbeReadLimit = 1048576;

// Statistics and SID to -1; size, bits and the reserved fields to 0; FID, PicTypeNo,
// MaxLevel and MinLevel kept.
void InitPicInfo(PicInfoRec& rec);

// The thumbnail (FitSumnailSize(PicWidth, PicHeight, 64)) of the first enabled type that reads
// the file, with type, size, bits and statistics; 0 when none does.
DibHandle AnalizePicFile(const std::string& path, PicInfoRec& rec);
// The whole picture of the first enabled type that reads the file; GIF and ICO drawn on
// BackColor (0x00BBGGRR).
DibHandle LoadPicFile(const std::string& path, PicInfoRec& rec, int32_t BackColor);
// The whole picture by the reader of rec.PicTypeNo, with width, height and bits.
DibHandle LoadPicByType(const std::string& path, PicInfoRec& rec, int32_t BackColor);

// The header probes: 0 passed, -1 not; PicTypeNo becomes 3 (4) in every case.
int32_t CheckGifFile(const std::string& path, PicInfoRec& rec);
int32_t CheckIcoFile(const std::string& path, PicInfoRec& rec);
// The same over the first n bytes of a file of fileLength bytes (n is the smaller of the
// length and kProbeReadLimit); for the fuzz targets.
int32_t CheckGifBytes(const uint8_t* bytes, int64_t n, int64_t fileLength, PicInfoRec& rec);
int32_t CheckIcoBytes(const uint8_t* bytes, int64_t n, int64_t fileLength, PicInfoRec& rec);

// A thumbnail of at most max pixels (the size rule below) with the statistics; 0 on failure.
DibHandle MakeSumnailDib(const std::string& path, int32_t max, PicInfoRec& rec);

// 0 and the thumbnail size of a width × height picture; -1 and 0 × 0 when a side is below 1.
// A side of max/3 or less keeps the size; otherwise the long side becomes max and the short
// side never goes below max/3; nearest integers with halves to even, in double precision.
int32_t FitSumnailSize(int32_t& w, int32_t& h, int32_t width, int32_t height, int32_t max);

// The GIF and ICO pictures through the system picture loader into the work box, drawn on
// BackColor; 0 when the loader rejects the bytes. The box is restored on every path.
DibHandle LoadSystemPicture(const std::string& path, int32_t picTypeNo, int32_t BackColor);
