// Picture loading and analysis: the trial of a file's types in table order, reading by type,
// the GIF and ICO header probes, the thumbnail with its colour statistics, and the thumbnail
// size rule. Every picture returned is a new 24-bit packed picture owned by the caller; 0 means
// none. Paths are the programs' Windows paths.
#pragma once

#include "DataBaseRec.h"
#include "KavrelApi.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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
// The whole picture by the reader of rec.PicTypeNo, with width, height and bits. A read whose
// need (WholeReadBytes, else the record's size at 24 bits) is a huge one (IsHugeRead) takes the
// huge reads' turn; once the turn is its own it reserves its need beside the other reads in
// flight (ReadReservation, ReadMemory.h), waiting until it fits, and one that no moment could
// hold is refused (0) before anything is decoded.
DibHandle LoadPicByType(const std::string& path, PicInfoRec& rec, int32_t BackColor);
// Takes a decoded picture over and answers it as the programs keep pictures: itself when it
// already is a plain 24-bit picture (no copy), else a new 24-bit copy and the picture freed;
// 0 (the picture freed) when it is no valid picture.
DibHandle AsEditedPicture(DibHandle dib);

// The header probes: 0 passed, -1 not; PicTypeNo becomes 3 (4) in every case.
int32_t CheckGifFile(const std::string& path, PicInfoRec& rec);
int32_t CheckIcoFile(const std::string& path, PicInfoRec& rec);
// The same over the first n bytes of a file of fileLength bytes (n is the smaller of the
// length and kProbeReadLimit); for the fuzz targets.
int32_t CheckGifBytes(const uint8_t* bytes, int64_t n, int64_t fileLength, PicInfoRec& rec);
int32_t CheckIcoBytes(const uint8_t* bytes, int64_t n, int64_t fileLength, PicInfoRec& rec);

// A thumbnail of at most max pixels (the size rule below) with the statistics; 0 on failure.
// A PNG or BMP above kWholeReadPixels is read reduced as it is decoded (SumnailReadFactor),
// never whole; PicWidth, PicHeight and PicBits stay the file's own. One of which neither the
// reduced picture nor the thumbnail can have both sides within kMaxPictureSide is refused
// before anything is read. A JPEG is decoded scaled; one whose decode keeps a store of
// coefficients (a file of several scans, every progressive one) is refused unread when the store
// is above kMaxJpegStoreBytes; a huge one (IsHugeRead) takes the huge reads' turn (HugeReadTurn),
// and once its turn came the store and the picture are reserved beside the other reads in flight
// (ReadReservation): a read waits until they fit, and is refused when no moment could hold them.
// A read not made for want of memory is noted to the thread's ReadMemoryWatch. The reads of a
// JPEG and of such a PNG or BMP end without a picture once the caller's flag `stop` (nullptr:
// none) holds a value other than 0 (FlagStop, ReadStop.h).
DibHandle MakeSumnailDib(const std::string& path, int32_t max, PicInfoRec& rec, const int32_t* stop = nullptr);
// The analysis of such a PNG or BMP (AnalizePicFile) keeps the reduced picture it read, so that
// the thumbnail of the same file that follows (MakeSumnailDib at any size) reads nothing: one
// picture at most (kReducedReadPixels at 24 bits), taken by that thumbnail if the file has not
// changed since (same entry, size, modification and change times), dropped by the analysis of
// any other file. The analysis of a JPEG of several scans keeps its scaled picture alike, for a
// thumbnail that decodes at the same scale (every size up to a quarter of the picture's sides
// over 8). For tests: whether a picture is kept for the file, and how many reduced reads (of
// such a PNG or BMP, or of a JPEG of several scans) the process has made.
bool KeepsReducedPicture(const std::string& path);
int64_t ReducedReadsMade();

// Pictures up to this many pixels are read whole for their thumbnails, as every photograph a
// camera makes is; larger ones are read reduced, and their whole reads (the viewer's) take
// turns.
constexpr int64_t kWholeReadPixels = int64_t{1} << 27;
// What a whole read at that budget holds (24 bits a pixel): a JPEG whose decode keeps a larger
// store of coefficients, whatever its scale, takes the huge reads' turn too.
constexpr int64_t kWholeReadBytes = kWholeReadPixels * 3;
// The most pixels a reduced read keeps: far more than a thumbnail's resampling looks at.
constexpr int64_t kReducedReadPixels = int64_t{1} << 24;
// 1 for a picture read whole; above kWholeReadPixels the smallest block side whose reduced
// picture keeps at most kReducedReadPixels and no side above kMaxPictureSide (modPicIO.h).
// 0 when no read can give a picture the program takes (a side above kMaxPictureSide that the
// whole read would keep, or one beyond the largest block side's reach): the picture is then
// refused unread. 1 for a side below 1 (the read itself then decides).
int32_t SumnailReadFactor(int64_t width, int64_t height);

// What a whole read of the file (a host path) of type 1 (BMP, top-down ones too), 2 (JPEG), 5
// (TIFF), 6 (PNG) or 10 (AVI: its first frame) holds at once, from its headers: the picture at
// 24 bits (PictureReadBytes, saturated) and the store of coefficients libjpeg keeps beside it (a
// JPEG's PicIO_JpgCoefficientBytes, an AVI frame's from AviFrameSize); -1 when the header cannot
// be read or is one the type's reader refuses (the read itself then decides: it gives nothing),
// and for other types.
int64_t WholeReadBytes(const std::string& host, int32_t picTypeNo);
// The bytes of a width × height picture at 24 bits and a store beside it, as WholeReadBytes counts
// them; INT64_MAX where they do not fit (a header may declare sides up to 2^31 each).
int64_t PictureReadBytes(int64_t width, int64_t height, int64_t store);
// The most a read may hold beside others: kWholeReadBytes, or half of what the process may still
// take (platform::AvailableMemory) where that is less.
int64_t HugeReadBytes();
// Whether a read that holds need bytes takes the huge reads' turn below: above 16 MiB and above
// HugeReadBytes().
bool IsHugeRead(int64_t need);
// Whether the file's whole read is a huge one (IsHugeRead of its WholeReadBytes); never for a
// JPEG whose store is above kMaxJpegStoreBytes, which is refused unread at once.
bool IsHugePicture(const std::string& host, int32_t picTypeNo);

// How a thumbnail's read of the file (a host path) of type 1, 2, 6 or 10 is weighed, from its
// header alone, by the same rule as IsHugePicture: Ordinary where the file is no huge picture
// (also when the header cannot be read, and for other types), else HugeWithTurn for a JPEG whose
// coefficient store is a huge read by itself (IsHugeRead: its thumbnail's read also takes the
// turn below) and for an AVI (its first frame is read whole), else Huge (seconds of decoding even
// reduced or scaled, or, where memory is short, a read the workers must not hold beside theirs).
enum class SumnailReadWeight { Ordinary, Huge, HugeWithTurn };
SumnailReadWeight WeighSumnailRead(const std::string& host, int32_t picTypeNo);

// Held around a whole read: for a huge read (IsHugeRead) it waits until no other such read runs
// in the process, so that two of them never hold their memory at once; for any other picture it
// does nothing. A thread that holds the turn already has it for reads inside.
class HugeReadTurn {
public:
    explicit HugeReadTurn(bool huge);
    // The same, except that the wait ends without the turn once `abandon` answers true: it is
    // asked when the wait starts, whenever the turn is given back and after WakeWaiters.
    HugeReadTurn(bool huge, const std::function<bool()>& abandon);
    ~HugeReadTurn();
    // Whether the thread holds the turn (false for a picture that needs none, or a wait given up).
    bool Held() const { return held_ || inner_; }
    // How many threads wait for the turn at this moment: tests see a read wait without timing it.
    static int32_t Waiting();
    // Has every waiter ask its `abandon` again (call it after making one answer true).
    static void WakeWaiters();
    HugeReadTurn(const HugeReadTurn&) = delete;
    HugeReadTurn& operator=(const HugeReadTurn&) = delete;

private:
    bool held_ = false;  // taken here: given back by the destructor
    bool inner_ = false; // held by an outer turn of the same thread
};

// 0 and the thumbnail size of a width × height picture; -1 and 0 × 0 when a side is below 1.
// A side of max/3 or less keeps the size; otherwise the long side becomes max and the short
// side never goes below max/3; nearest integers with halves to even, in double precision.
int32_t FitSumnailSize(int32_t& w, int32_t& h, int32_t width, int32_t height, int32_t max);

// The GIF and ICO pictures through the system picture loader into the work box, drawn on
// BackColor; 0 when the loader rejects the bytes. The box is restored on every path.
DibHandle LoadSystemPicture(const std::string& path, int32_t picTypeNo, int32_t BackColor);
