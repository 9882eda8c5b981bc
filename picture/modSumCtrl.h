// The thumbnail store: the small pictures of analysed files, their index in the catalogue
// (SumnailDB, "KavrelS.dat") and their bytes in the data files "SD" + six digits + ".dat" of
// the catalogue's data folder, a cache of the last 100 decoded thumbnails, and the compaction
// of the data files.
//
// A thumbnail is its 256-colour block (index rows bottom-up, padded to 4 bytes; the colour
// count in two bytes, high byte first; blue, green, red of each colour), stored with Huffman
// coding (3), run-length coding (2) or as it is (0), whichever saves more than 1 %. Coding 1
// (static Huffman) is only read. Everything read from a data file is checked against the bytes
// really there; a thumbnail that cannot be read is a failure, never a wrong picture.
#pragma once

#include "DataBaseRec.h"
#include "KavrelApi.h"

#include <cstdint>
#include <string>
#include <vector>

// Stores a thumbnail made from the 24-bit, thumbnail-sized picture: the new SID, or -1 with the
// index unchanged when the reduction or the write failed. `rec` (the picture's information) is
// not changed; the caller keeps the SID in it.
int32_t AddSumnail(DibHandle dib, const PicInfoRec& rec);
// A new 24-bit picture of the thumbnail at FitSumnailSize(width, height, 64), width and height
// being the picture's own; a cached thumbnail comes at its cached size. 0 when the SID is
// absent or its bytes cannot be read and decoded. The caller frees the picture.
DibHandle GetSumnailDib(int32_t SID, int32_t width, int32_t height);
// Frees the SID's record (its bytes stay until the compaction) and drops it from the cache.
void DeleteSumnail(int32_t SID);
// A second copy of the thumbnail under a new SID; -1 when the source is absent or its bytes
// cannot be read or written (the new record then stays without bytes until the compaction).
int32_t CopySumnail(int32_t SID);
// Stored bytes + 40, what the thumbnail takes in the catalogue; 0 for an absent SID.
int32_t GetSumnailSize(int32_t SID);
// Index position of the SID (the index sorted first when needed); -1 when absent.
int32_t FindSumnail(int32_t SID);
// The uncoded bytes of a record (RawSize of them): 0, or -1 when the data file is missing or
// short, a size or offset is out of range, or the decoded length is not RawSize.
int32_t ReadSumnailData(const SumnailRec& rec, std::vector<uint8_t>& bytes);
// After a load or restore of the catalogue: the index unsorted, the cache empty, the index
// sorted.
void ResetSumnailStore();
// Frees every cached picture (the main window closes).
void ClearSumnailCache();
// Compacts the data files: the thumbnails that files still hold, in the order of their paths,
// 1000 to a file. The caller sets the catalogue's busy flag around it.
void OptimizeSumnailFiles();

// ---- Steps of the store, open to its tests and fuzz target ----

// The coding for n uncoded bytes whose Huffman form takes h bytes and run-length form r bytes
// (a result below 1 counts as n): 3 when 0.99 × n > h and h < r, else 2 when 0.99 × n > r,
// else 0.
int32_t ChooseSumnailCoding(int32_t n, int32_t h, int32_t r);
// "SD000012.dat" for 12.
std::string SumnailFileName(int32_t fileNo);
// The data file's path in the catalogue's data folder (Windows form).
std::string SumnailFilePath(int32_t fileNo);
// Where a new thumbnail goes in the data file: the furthest end of a record naming the file
// (free slots included), 0 when none does; -1 when it lies beyond 32-bit offsets.
int32_t GetSumnailFileEnd(int32_t FileNo);
// count bytes at offset of a data file: count, 0 for a count of 0 or below (nothing read), -1
// for a missing file, a file shorter than offset + count, a negative offset or a read error.
int32_t ReadSumnailFile(std::vector<uint8_t>& bytes, const std::string& path, int64_t offset, int64_t count);
// The uncoded bytes of a record from the stored bytes as they are, the file's length given:
// what ReadSumnailData does after the read. 0 or -1.
int32_t DecodeSumnailBytes(const SumnailRec& rec, const uint8_t* stored, int64_t storedBytes,
                           std::vector<uint8_t>& bytes);
// The 24-bit picture of uncoded thumbnail bytes, sized FitSumnailSize(width, height, 64) from
// the picture's own size (w, h receive it); 0 when the size is empty or the bytes do not hold
// that picture.
DibHandle SumnailBytesToDib(const std::vector<uint8_t>& bytes, int32_t width, int32_t height, int32_t& w, int32_t& h);
// True while the index is sorted by SID.
bool IsSumnailIndexSorted();
// Decoded thumbnails in the cache (live entries).
int32_t SumnailCacheCount();
