// JPEG files over libjpeg-turbo: reading into 24-bit pictures, the size query and the saver.
#pragma once
#include "KavrelApi.h"
#include "ReadStop.h"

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
// Hostile sizes are refused (0) before the picture or libjpeg gets memory. The file's markers
// are walked first, and:
// - the scans of a Huffman-coded file must hold at least one coded bit per 8×8 block of each
//   component (every block codes at least its DC difference; real photographs spend tens to
//   hundreds of bits per block, a flat picture at the lowest quality a few). Arithmetic coding
//   has no such floor (a flat picture codes in a few bytes): such a file is read as libjpeg
//   reads it, within the rules below;
// - a progressive file may have at most 1000 scans, and the blocks its scans walk together may
//   not pass 2^28 (the largest picture the library accepts, about 715 megapixels, walks under
//   160 million with the usual progressive scripts). The same limits stop libjpeg while it reads,
//   for anything the walk could not see; no row is given out before the last scan, so nothing
//   of such a file is kept.
// Memory then stays at the picture's own size, plus for a progressive file, or one whose scans
// are not interleaved (a scan for each component), libjpeg's store of coefficients (128 bytes per
// block: about the picture's size at 4:2:0, twice it at 4:4:4).
// Before libjpeg gets memory for either, a file is refused
// - whose store is above kMaxJpegStoreBytes, before anything else is looked at;
// - whose store and picture together are more than the process may still take
//   (platform::AvailableMemory: the machine's free memory, the room its memory cgroups leave and
//   the address-space limit's headroom).
KAVREL_API DibHandle PicIO_JpgRead(const char* fileName);

// The largest store of coefficients a decode keeps (4 GiB): that of a progressive picture of the
// library's largest size (about 715 megapixels, kMaxDibBytes at 24 bits) sampled 4:4:4, or of
// about twice as many pixels at 4:2:0. A file above it is refused at every scale, whatever the memory: a file of a few
// megabytes may declare a store of tens of gigabytes.
constexpr int64_t kMaxJpegStoreBytes = int64_t{1} << 32;

// Ours, not one of the system's exports: PicIO_JpgRead that ends, as 0, once the caller's flag
// `stop` holds a value other than 0 (set from any thread while the read runs; see FlagStop in
// ReadStop.h). libjpeg's progress monitor looks at it for every row of blocks it reads (a
// progressive file's scans filling the coefficient store included) and every call for rows; a
// stopped read gives back all it held. No flag (nullptr) reads as PicIO_JpgRead does.
KAVREL_API DibHandle PicIO_JpgReadStoppable(const char* fileName, const int32_t* stop);

namespace kavrel {

// Why the JPEG reader gave no picture (for tests and fuzzing; the export only says 0).
enum class JpgRefusal {
    None,
    Unreadable,        // cannot be opened, no JPEG, or a picture too large for the library
    TooShortForBlocks, // under one bit per block
    TooManyScans,      // more than 1000 scans
    WorkBudget,        // the scans together walk more blocks than the budget
    StoreAboveCeiling, // a store of coefficients above kMaxJpegStoreBytes
    MemoryShort,       // the store and the picture are more than the process may still take
    Stopped,           // the read was asked to stop
};

DibHandle JpgReadFile(const char* fileName, JpgRefusal* why, ReadStop* stop = nullptr);
// The same at the largest of the scales 1/8, 1/4 and 1/2 that keeps the picture at least
// minWidth × minHeight (the full size when none does, or for 0 × 0).
DibHandle JpgReadFileScaled(const char* fileName, int32_t minWidth, int32_t minHeight, JpgRefusal* why,
                            ReadStop* stop = nullptr);
// The scale's denominator that read takes for a picture of width × height (8, 4 or 2; 1 when
// none of them keeps both sides, rounded up, at least the minimums): callers that plan a scaled
// read's memory size it by the same rule.
constexpr int32_t JpgScaleDenominator(int64_t width, int64_t height, int64_t minWidth, int64_t minHeight)
{
    for (const int32_t denom : {8, 4, 2})
        if ((width + denom - 1) / denom >= minWidth && (height + denom - 1) / denom >= minHeight) return denom;
    return 1;
}

} // namespace kavrel

// Ours, not one of the system's exports: the picture decoded smaller, for thumbnails. libjpeg
// scales in its inverse DCT, so at 1/8 each 8×8 block becomes one pixel averaged from the
// block and most of a large picture's decoding work is never done. The scale is the largest of
// 1/8, 1/4 and 1/2 at which both sides (rounded up) stay at least minWidth and minHeight; when
// none does, or both minimums are 0, the picture comes at its full size. width and height
// receive the file's own size (not the decoded one) when a picture is returned. Files are
// checked and refused as by PicIO_JpgRead; 0 also for a negative minimum.
KAVREL_API DibHandle PicIO_JpgReadScaled(const char* fileName, int32_t minWidth, int32_t minHeight, int32_t* width,
                                         int32_t* height);
// Ours, not one of the system's exports: PicIO_JpgReadScaled that ends, as 0, once the caller's
// flag `stop` holds a value other than 0 (looked at as PicIO_JpgReadStoppable looks at it: a
// progressive file's scans filling the coefficient store included); a stopped read gives back
// all it held. No flag (nullptr) reads as PicIO_JpgReadScaled does.
KAVREL_API DibHandle PicIO_JpgReadScaledStoppable(const char* fileName, int32_t minWidth, int32_t minHeight,
                                                  int32_t* width, int32_t* height, const int32_t* stop);

// Ours, not one of the system's exports: the bytes libjpeg keeps for the file's coefficients
// while it decodes it, at every scale. A file of several scans (every progressive file, and a
// sequential one whose components come in scans of their own) is read whole into a store of
// 64 two-byte coefficients for every 8×8 block of every component before its first row is
// given: that store's size (about 3 bytes a pixel at 4:2:0 sampling, 6 at 4:4:4; libjpeg has
// no smaller way to read such a file, buffered-image mode included). 0 for a file of one
// scan, which is decoded a strip of blocks at a time; -1 when the header cannot be read.
KAVREL_API int64_t PicIO_JpgCoefficientBytes(const char* fileName);

// 0 with the width, the height and 24 (for every JPEG, grey ones included); -1 otherwise.
// The outputs are written only on success.
KAVREL_API int32_t PicIO_JpgInfo(const char* fileName, int32_t* width, int32_t* height, int32_t* bitCount);

// Writes the picture as a JPEG of the given quality (libjpeg limits it to 1..100), progressive
// when `progressive` is not 0. Codes above; the target is replaced only by a complete file.
KAVREL_API int32_t PicIO_JpgSave(const char* fileName, DibHandle dib, int32_t quality, int32_t progressive);
