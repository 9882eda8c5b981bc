/*
 * Stores small pictures as coded byte blocks in numbered data files and keeps an index record for
 * each, plus an in-memory cache of decoded ones. Adding a thumbnail reduces the picture, picks the
 * shortest worthwhile coding, writes the bytes behind the last used ones of the file, and only
 * then enters the record in the index. Reading goes from the cache to the index, then through the
 * file read and the decoder, and ends with a copy for the caller. The flag g_sorted is shared by
 * the lookups and must be cleared by whatever changes SIDs or their order. Deleting only marks a
 * record free; the compaction rebuilds files and index together and gives the lost space back.
 */
#include "modSumCtrl.h"

#include "DevBitmap.h"
#include "Dib.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "Huffman.h"
#include "LibraryBinding.h"
#include "Runlen.h"
#include "Sort.h"
#include "SumnailSeams.h"
#include "SystemServices.h"
#include "modDataBase.h"
#include "modPicIO.h"
#include "modPicLoad.h"
#include "modQsort.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr int32_t kCacheSize = 100;
// SID / 1000 picks the file for a new thumbnail, so SID 2345 goes to file 2. The compaction
// numbers files by position in path order instead, so an existing record must be located by its
// FileNo, not by its SID.
constexpr int32_t kSumnailsPerFile = 1000;
constexpr int32_t kIndexGrowth = 100;
// The largest block a thumbnail can have: FitSumnailSize keeps a side of 21 pixels or less at
// its size, so a 32767 × 21 picture has 32768 × 21 index bytes, plus the count and 256
// colours. Nothing larger is ever allocated for a stored size or a decoded length.
constexpr int64_t kMaxSumnailBytes = int64_t{32768} * 64 + 2 + 3 * 256;

// True only while records 0 to count - 1 are in the order the halving search needs. PlaceRecord,
// DeleteSumnail, ResetSumnailStore and the compaction clear it; SortSumnailIndex sets it.
bool g_sorted = false;

// A slot is live when SID is 0 or more and dib is set. The cache owns the dib, so a live entry
// must go through FreeDib before it is overwritten.
struct CacheEntry {
    int32_t SID = -1;
    int32_t width = 0;
    int32_t height = 0;
    DibHandle dib = 0;
};
std::array<CacheEntry, kCacheSize> g_cache;

Table<SumnailRec>& Index() { return SumnailDB.Data; }

// Records 0 to count - 1 that really are in the array.
int32_t IndexCount()
{
    const Table<SumnailRec>& t = Index();
    const int64_t n = std::min<int64_t>(std::max<int32_t>(t.Count, 0), static_cast<int64_t>(t.Recs.Size()));
    return static_cast<int32_t>(n);
}

void FreeDib(DibHandle dib)
{
    if (dib) KAVREL(PicIO_DibFree)(dib);
}

std::string HostDataFile(int32_t fileNo) { return platform::HostPath(SumnailFilePath(fileNo)); }

// The first free slot (-1 when none) and the next SID (-1 when the SIDs ran out).
void WalkIndex(int32_t& freeSlot, int32_t& newSID)
{
    freeSlot = -1;
    int64_t largest = -1;
    const Table<SumnailRec>& t = Index();
    const int32_t n = IndexCount();
    for (int32_t i = 0; i < n; ++i) {
        const SumnailRec& r = t.Recs[i];
        if (r.SID < 0) {
            if (freeSlot < 0) freeSlot = i;
        } else if (r.SID > largest) {
            largest = r.SID;
        }
    }
    newSID = largest >= std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(largest + 1);
}

// Puts the record into the free slot or appends it, keeping one spare slot beyond the count.
int32_t PlaceRecord(const SumnailRec& rec, int32_t freeSlot)
{
    Table<SumnailRec>& t = Index();
    g_sorted = false;
    NoteCatalogueChange();
    if (freeSlot >= 0) {
        t.Recs[freeSlot] = rec;
        return freeSlot;
    }
    const int32_t pos = IndexCount();
    t.Recs.Sized = true;
    // With pos 100 and 101 items the test holds and the array grows to 201, which leaves room for
    // the next hundred appends without another resize.
    if (static_cast<size_t>(pos) + 1 >= t.Recs.Items.size()) t.Recs.Items.resize(static_cast<size_t>(pos) + 1 + kIndexGrowth);
    t.Recs.Items[pos] = rec;
    t.Count = pos + 1;
    return pos;
}

// Codes the uncoded bytes and writes the chosen form at the record's place; sets Coding and
// StoredSize. The stored size, -1 when the file cannot be written.
int32_t WriteSumnailData(SumnailRec& rec, const std::vector<uint8_t>& raw)
{
    const int32_t n = static_cast<int32_t>(raw.size());
    if (n < 1 || rec.Offset < 0) return -1;
    // Both coded forms get buffers as long as the raw bytes: a form that needs more than n would
    // not be chosen anyway.
    std::vector<uint8_t> huff(static_cast<size_t>(n)), runs(static_cast<size_t>(n));
    const int32_t h = KAVREL(EncodeHuffmanBuf)(huff.data(), n, raw.data(), n);
    const int32_t r = KAVREL(EncodeRunlenBuf)(runs.data(), static_cast<uint32_t>(n), raw.data(), static_cast<uint32_t>(n));
    const int32_t coding = ChooseSumnailCoding(n, h, r);
    const uint8_t* out = raw.data();
    int32_t stored = n;
    if (coding == 3) {
        out = huff.data();
        stored = h;
    } else if (coding == 2) {
        out = runs.data();
        stored = r;
    }
    // Offsets are 32-bit in the record, so the end of the block must fit too. The sum is taken in
    // 64 bits because it could overflow otherwise.
    if (int64_t{rec.Offset} + stored > std::numeric_limits<int32_t>::max()) return -1;
    // The record is changed before the write can fail, so after -1 the caller must not put this
    // rec into the index as a stored thumbnail.
    rec.Coding = coding;
    rec.StoredSize = stored;
    const std::string path = HostDataFile(rec.FileNo);
    if (path.empty()) return -1;
    if (platform::host::WriteFileAt(path, rec.Offset, out, static_cast<size_t>(stored)) != 0) return -1;
    return stored;
}

// Sorts small keys that carry each record's old position, then gathers the records through them.
// Free slots with SID -1 take part like the others. Every index position obtained before a call
// that really sorts is stale afterwards.
void SortSumnailIndex()
{
    if (g_sorted) return;
    Table<SumnailRec>& t = Index();
    const int32_t n = IndexCount();
    std::vector<SortIdxRec> keys(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) keys[i] = SortIdxRec{t.Recs[i].SID, 0, i, 0};
    if (n > 1) KAVREL(QuickSortList)(keys.data(), n, 0);
    // The records are gathered in a separate array, since writing them straight into place would
    // overwrite some that are still to be read.
    std::vector<SumnailRec> sorted(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) sorted[i] = t.Recs[keys[i].Index];
    std::copy(sorted.begin(), sorted.end(), t.Recs.Items.begin());
    g_sorted = true;
}

// Needs an index sorted by ascending SID. The range is half open: lo can still match, hi cannot,
// so an empty index ends at once with -1.
int32_t BinSearchSumnail(int32_t SID)
{
    const Table<SumnailRec>& t = Index();
    int32_t lo = 0, hi = IndexCount();
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t s = t.Recs[mid].SID;
        if (s == SID) return mid;
        if (SID < s) hi = mid;
        else lo = mid + 1;
    }
    return -1;
}

// A halving search when the index is sorted, else a scan from the front without sorting.
int32_t SearchSumnail(int32_t SID)
{
    if (SID < 0) return -1;
    // This lookup leaves the order alone, unlike FindSumnail, at the price of a full scan while
    // the index is unsorted.
    if (g_sorted) return BinSearchSumnail(SID);
    const Table<SumnailRec>& t = Index();
    const int32_t n = IndexCount();
    for (int32_t i = 0; i < n; ++i)
        if (t.Recs[i].SID == SID) return i;
    return -1;
}

// A hit does not move the entry to the front, so entries leave in the order they were added, not
// by their last use. The picture size asked for plays no part in the match.
int32_t FindSumnailCache(int32_t SID)
{
    if (SID < 0) return -1;
    for (int32_t i = 0; i < kCacheSize; ++i)
        if (g_cache[i].SID == SID && g_cache[i].dib) return i;
    return -1;
}

// The new entry goes to the front; the last one falls out.
void AddSumnailCache(int32_t SID, int32_t w, int32_t h, DibHandle dib)
{
    FreeDib(g_cache[kCacheSize - 1].dib);
    // Shifting runs from the back so that each entry is copied before it is overwritten. The dib
    // handles move along, and slot 0 is replaced without freeing because slot 1 now owns its old
    // picture.
    for (int32_t i = kCacheSize - 1; i > 0; --i) g_cache[i] = g_cache[i - 1];
    g_cache[0] = CacheEntry{SID, w, h, dib};
}

void DelSumnailCache(int32_t SID)
{
    // Empty slots carry SID -1, so a negative SID would match them.
    if (SID < 0) return;
    for (CacheEntry& e : g_cache)
        if (e.SID == SID) {
            FreeDib(e.dib);
            e = CacheEntry{};
        }
}

// ---- Compaction ----

struct KeptSumnail {
    SumnailRec rec;
    int32_t FID = -1;
};

void Caption(const std::string& text) { ShowMainWinCaption(text); }

// The name has 12 characters: "SD", six digits and a four-character ext that includes its dot.
// "SD000012.dat" gives 12. Six digits stay below a million, so the number cannot overflow. The
// number may be changed even when the result is false.
bool IsDataFileName(const std::string& name, const char* ext, int32_t& number)
{
    if (name.size() != 12 || name.compare(0, 2, "SD") != 0 || name.compare(8, 4, ext) != 0) return false;
    number = 0;
    for (size_t i = 2; i < 8; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        number = number * 10 + (name[i] - '0');
    }
    return true;
}

std::string TempFileName(int32_t fileNo)
{
    char name[24];
    std::snprintf(name, sizeof name, "SD%06d.$$$", static_cast<int>(fileNo));
    return name;
}

// Writes the kept thumbnails into new ".$$$" files, 1000 to a file: false on any failure.
// The records get their new places in `kept`; a thumbnail that cannot be read leaves it.
bool WriteCompactedFiles(const std::string& hostFolder, std::vector<KeptSumnail>& kept, std::vector<int32_t>& lost,
                         int32_t& nFiles)
{
    const int32_t k = static_cast<int32_t>(kept.size());
    std::vector<KeptSumnail> out;
    out.reserve(kept.size());
    platform::host::AtomicFile target;
    int32_t fileNo = -1;
    int64_t offset = 0;
    nFiles = 0;
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < k; ++i) {
        if (i % 100 == 0)
            Caption(std::string(kAppTitle) + " - 縮小画像整理中(" +
                    std::to_string(static_cast<int64_t>(std::nearbyint(static_cast<double>(i) / k * 100))) + " ％)");
        // The file is chosen by the position in the input, not by the thumbnails written: position
        // 2000 opens file 2 even if some before it were lost. A file may therefore hold fewer than
        // 1000. The file before it is committed first, because target is reused.
        if (i % kSumnailsPerFile == 0) {
            if (target.IsOpen() && target.Commit() != 0) return false;
            fileNo = i / kSumnailsPerFile;
            offset = 0;
            if (target.Open(hostFolder + "/" + TempFileName(fileNo)) != 0) return false;
            // Raised only after the open succeeded, and kept in the caller's variable, so that a
            // later failure knows which temporary files to remove.
            nFiles = fileNo + 1;
        }
        SumnailRec rec = kept[i].rec;
        // The stored bytes are copied in their coded form without decoding, so Coding, StoredSize
        // and RawSize stay valid and only FileNo and Offset change.
        const int32_t got = ReadSumnailFile(bytes, SumnailFilePath(rec.FileNo), rec.Offset, rec.StoredSize);
        if (rec.StoredSize < 1 || got != rec.StoredSize || offset + rec.StoredSize > std::numeric_limits<int32_t>::max()) {
            // A lost thumbnail does not advance offset, so the next one closes the gap and the
            // offsets match the bytes really written.
            lost.push_back(kept[i].FID);
            continue;
        }
        if (target.Write(bytes.data(), bytes.size()) != 0) return false;
        rec.FileNo = fileNo;
        rec.Offset = static_cast<int32_t>(offset);
        offset += rec.StoredSize;
        out.push_back(KeptSumnail{rec, kept[i].FID});
    }
    if (target.IsOpen() && target.Commit() != 0) return false;
    // Replaced only after the last commit, so a false result leaves the caller's records with
    // their old places.
    kept = std::move(out);
    return true;
}

// The data folder's entries of one kind ("dat" or "$$$") with their numbers.
std::vector<std::pair<std::string, int32_t>> ListDataFiles(const std::string& hostFolder, const char* ext)
{
    std::vector<std::pair<std::string, int32_t>> found;
    platform::host::Dir dir;
    if (dir.Open(hostFolder) != 0) return found;
    platform::host::DirEntry e;
    while (dir.Next(e)) {
        int32_t number = 0;
        const std::string name = e.name;
        if (IsDataFileName(name, ext, number)) found.emplace_back(name, number);
    }
    return found;
}

// Removes only numbers below the limit, which are the files this run got to open; temporary files
// with higher numbers are left.
void RemoveTempFiles(const std::string& hostFolder, int32_t below)
{
    for (const auto& [name, number] : ListDataFiles(hostFolder, ".$$$"))
        if (number < below) (void)platform::host::RemoveFile(hostFolder + "/" + name);
}

// An empty folder skips the removal and leaves just the message and the caption. The compaction
// uses that once its temporary files are already gone.
void CompactionFailed(const std::string& hostFolder, int32_t nFiles)
{
    if (!hostFolder.empty()) RemoveTempFiles(hostFolder, nFiles);
    platform::MsgBox("最適化処理に失敗しました。", platform::vbCritical, kAppTitle);
    Caption(kAppTitle);
}

} // namespace

DibHandle SumnailBytesToDib(const std::vector<uint8_t>& bytes, int32_t width, int32_t height, int32_t& w, int32_t& h)
{
    // Both sizes are zeroed first, so a caller sees 0 × 0 when the size cannot be fitted.
    w = h = 0;
    if (FitSumnailSize(w, h, width, height, 64) != 0 || w < 1 || h < 1) return 0;
    return KAVREL(PicIO_DbToDib)(bytes.data(), w, h, static_cast<int32_t>(bytes.size()));
}

// With n = 1000, h = 800 and r = 900 give 3. A tie of 800 each gives 2, since h must be strictly
// smaller. With h = 995 and r = 1000 neither saves enough and the result is 0.
int32_t ChooseSumnailCoding(int32_t n, int32_t h, int32_t r)
{
    if (h < 1) h = n;
    if (r < 1) r = n;
    const double limit = 0.99 * static_cast<double>(n);
    if (limit > h && h < r) return 3;
    if (limit > r) return 2;
    return 0;
}

std::string SumnailFileName(int32_t fileNo)
{
    char name[24];
    std::snprintf(name, sizeof name, "SD%06d.dat", static_cast<int>(fileNo));
    return name;
}

// The two parts are joined as they are, so DataBasePath must already end with a separator.
std::string SumnailFilePath(int32_t fileNo) { return DataBasePath + SumnailFileName(fileNo); }

// Two records of 500 and 300 bytes at offsets 0 and 500 give 800. Deleted records still count,
// because DeleteSumnail leaves their FileNo, Offset and StoredSize; their space is not reused
// until the compaction. A negative StoredSize counts as 0.
int32_t GetSumnailFileEnd(int32_t FileNo)
{
    const Table<SumnailRec>& t = Index();
    const int32_t n = IndexCount();
    int64_t end = 0;
    for (int32_t i = 0; i < n; ++i) {
        const SumnailRec& r = t.Recs[i];
        if (r.FileNo != FileNo) continue;
        end = std::max<int64_t>(end, int64_t{r.Offset} + std::max<int32_t>(r.StoredSize, 0));
    }
    return end > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(end);
}

int32_t ReadSumnailFile(std::vector<uint8_t>& bytes, const std::string& path, int64_t offset, int64_t count)
{
    if (count <= 0) return 0;
    // The size is limited before the resize below, so a damaged record cannot ask for a huge
    // buffer.
    if (offset < 0 || count > kMaxSumnailBytes) return -1;
    const std::string host = platform::HostPath(path);
    if (host.empty()) return -1;
    platform::host::ReadFile file;
    if (file.Open(host) != 0) return -1;
    if (file.Size() < offset + count) return -1;
    try {
        bytes.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (file.ReadAt(offset, bytes.data(), count) != count) return -1;
    return static_cast<int32_t>(count);
}

int32_t DecodeSumnailBytes(const SumnailRec& rec, const uint8_t* stored, int64_t storedBytes, std::vector<uint8_t>& bytes)
{
    if (rec.RawSize < 1 || rec.RawSize > kMaxSumnailBytes || storedBytes < 1) return -1;
    // A Coding outside 1 to 3 means uncoded bytes, for which the stored length must equal RawSize;
    // StoredSize is not looked at in this branch.
    if (rec.Coding < 1 || rec.Coding > 3) {
        if (storedBytes != rec.RawSize) return -1;
        bytes.assign(stored, stored + storedBytes);
        return 0;
    }
    if (storedBytes != rec.StoredSize) return -1;
    // Decoding goes into a buffer of its own, so on failure the caller's bytes stay as they were.
    // It is handed over only when the decoder gave exactly RawSize bytes.
    std::vector<uint8_t> out;
    try {
        out.resize(static_cast<size_t>(rec.RawSize));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const int32_t n = static_cast<int32_t>(storedBytes);
    int32_t got = -1;
    switch (rec.Coding) {
    case 1: got = KAVREL(deHuffman)(out.data(), rec.RawSize, stored, n); break;
    case 2: got = KAVREL(DecodeRunlenBuf)(out.data(), static_cast<uint32_t>(rec.RawSize), stored, static_cast<uint32_t>(n)); break;
    case 3: got = KAVREL(DecodeHuffmanBuf)(out.data(), rec.RawSize, stored, n); break;
    }
    if (got != rec.RawSize) return -1;
    bytes = std::move(out);
    return 0;
}

int32_t ReadSumnailData(const SumnailRec& rec, std::vector<uint8_t>& bytes)
{
    const bool coded = rec.Coding >= 1 && rec.Coding <= 3;
    // Uncoded blocks are read by RawSize, coded ones by StoredSize, matching the length check that
    // DecodeSumnailBytes makes for each kind.
    const int64_t count = coded ? rec.StoredSize : rec.RawSize;
    if (count < 1 || rec.Offset < 0 || rec.RawSize < 1) return -1;
    std::vector<uint8_t> stored;
    if (ReadSumnailFile(stored, SumnailFilePath(rec.FileNo), rec.Offset, count) != count) return -1;
    return DecodeSumnailBytes(rec, stored.data(), static_cast<int64_t>(stored.size()), bytes);
}

int32_t AddSumnail(DibHandle dib, const PicInfoRec& /*rec*/)
{
    try {
        int32_t freeSlot = -1, SID = -1;
        WalkIndex(freeSlot, SID);
        if (SID < 0) return -1;
        SumnailRec r{};
        r.SID = SID;
        r.FileNo = SID / kSumnailsPerFile;
        // Taken before the record enters the index. If it reuses a free slot, the bytes that slot
        // described still count here, so the new block goes behind them.
        r.Offset = GetSumnailFileEnd(r.FileNo);
        if (r.Offset < 0) return -1;
        std::vector<uint8_t> raw;
        if (MakeSumnailBlock(dib, raw) < 1) return -1;
        r.SrcForm = 2;
        r.RawSize = static_cast<int32_t>(raw.size());
        // The bytes go to the file before the record goes into the index, so a failed write leaves
        // no record that names missing bytes.
        if (WriteSumnailData(r, raw) < 0) return -1;
        PlaceRecord(r, freeSlot);
        return SID;
    } catch (...) {
        return -1;
    }
}

DibHandle GetSumnailDib(int32_t SID, int32_t width, int32_t height)
{
    try {
        const int32_t hit = FindSumnailCache(SID);
        // The caller frees what it gets, so it is given a copy while the cache keeps its own
        // picture.
        if (hit >= 0) return KAVREL(PicIO_DibCopy)(g_cache[hit].dib);
        const int32_t pos = FindSumnail(SID);
        if (pos < 0) return 0;
        std::vector<uint8_t> bytes;
        if (ReadSumnailData(Index().Recs[pos], bytes) != 0) return 0;
        int32_t w = 0, h = 0;
        const DibHandle dib = SumnailBytesToDib(bytes, width, height, w, h);
        if (!dib) return 0;
        // The copy is made before the decoded picture is cached. If it fails, the picture still
        // belongs to this function and is freed here.
        const DibHandle copy = KAVREL(PicIO_DibCopy)(dib);
        if (!copy) {
            FreeDib(dib);
            return 0;
        }
        AddSumnailCache(SID, w, h, dib);
        return copy;
    } catch (...) {
        return 0;
    }
}

void DeleteSumnail(int32_t SID)
{
    if (SID < 0) return;
    Table<SumnailRec>& t = Index();
    const int32_t n = IndexCount();
    for (int32_t i = 0; i < n; ++i)
        if (t.Recs[i].SID == SID) {
            // Only the SID is changed. Offset and StoredSize stay, and GetSumnailFileEnd goes on
            // counting them until the slot is used again.
            t.Recs[i].SID = -1;
            g_sorted = false;
            NoteCatalogueChange();
            break;
        }
    DelSumnailCache(SID);
}

int32_t CopySumnail(int32_t SID)
{
    try {
        const int32_t src = SearchSumnail(SID);
        if (src < 0) return -1;
        int32_t freeSlot = -1, newSID = -1;
        WalkIndex(freeSlot, newSID);
        if (newSID < 0) return -1;
        const SumnailRec source = Index().Recs[src];
        SumnailRec r = source;
        // The new record differs from its source only in SID and place for now; a successful write
        // also sets Coding and StoredSize.
        r.SID = newSID;
        r.FileNo = newSID / kSumnailsPerFile;
        r.Offset = GetSumnailFileEnd(r.FileNo);
        if (r.Offset < 0) return -1;
        // The record claims its place first, so that a failed copy leaves it without bytes
        // (no file refers to it; the next compaction drops it) rather than leaving nothing.
        std::vector<uint8_t> raw;
        // The bytes are decoded and coded afresh, so a source in coding 1 becomes a copy in 0, 2
        // or 3.
        const bool read = ReadSumnailData(source, raw) == 0;
        // WriteSumnailData alters the record before its write can fail, so it works on a copy and
        // r keeps its values for the failure case.
        SumnailRec written = r;
        const bool ok = read && WriteSumnailData(written, raw) >= 0;
        const int32_t pos = PlaceRecord(ok ? written : r, freeSlot);
        (void)pos;
        return ok ? newSID : -1;
    } catch (...) {
        return -1;
    }
}

int32_t GetSumnailSize(int32_t SID)
{
    if (SID < 0) return 0;
    const Table<SumnailRec>& t = Index();
    const int32_t n = IndexCount();
    for (int32_t i = 0; i < n; ++i)
        if (t.Recs[i].SID == SID) return t.Recs[i].StoredSize + 40;
    return 0;
}

// May sort the whole index, so use the returned position before the next change and drop positions
// found earlier.
int32_t FindSumnail(int32_t SID)
{
    if (SID < 0) return -1;
    SortSumnailIndex();
    return BinSearchSumnail(SID);
}

void ResetSumnailStore()
{
    // The catalogue was replaced without passing through this code. With the flag still set,
    // SortSumnailIndex would return at once and searches would run on unsorted records. The cache
    // goes too, since the same SID may now mean another picture.
    g_sorted = false;
    ClearSumnailCache();
    SortSumnailIndex();
}

void ClearSumnailCache()
{
    for (CacheEntry& e : g_cache) {
        FreeDib(e.dib);
        e = CacheEntry{};
    }
}

bool IsSumnailIndexSorted() { return g_sorted; }

int32_t SumnailCacheCount()
{
    int32_t n = 0;
    for (const CacheEntry& e : g_cache)
        if (e.SID >= 0 && e.dib) ++n;
    return n;
}

// Runs in three phases: collect the thumbnails in use and order them by path, write them to
// temporary files, then rename these over the data files and replace the index. A failure in the
// first two leaves the old data files and index untouched. SIDs are kept throughout; only places
// change.
void OptimizeSumnailFiles()
{
    const std::string hostFolder = HostDataFolder();
    int32_t nFiles = 0;
    try {
        Caption(std::string(kAppTitle) + " - 縮小画像整理中(前処理)");
        if (hostFolder.empty()) {
            CompactionFailed(hostFolder, 0);
            return;
        }
        ISumnailCatalogue& cat = SumnailCatalogue();
        cat.FL_MakeSIDIndex();

        // The thumbnails that files still hold, with their paths.
        const Table<SumnailRec>& t = Index();
        const int32_t n = IndexCount();
        std::vector<KeptSumnail> found;
        std::vector<StrPairRec> keys;
        for (int32_t i = 0; i < n; ++i) {
            const SumnailRec& r = t.Recs[i];
            if (r.SID < 0) continue;
            const int32_t FID = cat.FL_SIDToFID(r.SID);
            // A thumbnail that no file refers to is left out here, which is how orphaned records
            // and their bytes disappear.
            if (FID < 0) continue;
            // The key's Index remembers the position in found, so that the records can be picked
            // in path order after the sort.
            keys.push_back(StrPairRec{cat.FL_GetPath(FID), "", static_cast<int32_t>(found.size()), 0});
            found.push_back(KeptSumnail{r, FID});
        }
        QSortStrPairs(keys, static_cast<int32_t>(keys.size()));
        std::vector<KeptSumnail> kept;
        kept.reserve(found.size());
        for (const StrPairRec& k : keys) kept.push_back(found[static_cast<size_t>(k.Index)]);

        // The new files are built apart; the old ones and the index stay as they are until every
        // write succeeded.
        std::vector<int32_t> lost;
        if (!WriteCompactedFiles(hostFolder, kept, lost, nFiles)) {
            CompactionFailed(hostFolder, nFiles);
            return;
        }
        Caption(std::string(kAppTitle) + " - 縮小画像整理中(後処理)");
        // A rename that fails leaves the files before it with their new bytes: those keep their
        // thumbnails, the thumbnails meant for the rest are dropped and their files analysed
        // again, so that no record ever names bytes that are not its own.
        bool renamed = true;
        // If three files are due and renaming file 1 fails, records of file 0 are kept, those of
        // files 1 and 2 go to lost, and nFiles becomes 1. The clean-up below then removes every
        // data file numbered 1 or higher.
        for (int32_t f = 0; f < nFiles; ++f)
            if (platform::host::Rename(hostFolder + "/" + TempFileName(f), hostFolder + "/" + SumnailFileName(f)) != 0) {
                renamed = false;
                std::vector<KeptSumnail> done;
                for (const KeptSumnail& s : kept) {
                    if (s.rec.FileNo < f) done.push_back(s);
                    else lost.push_back(s.FID);
                }
                kept = std::move(done);
                nFiles = f;
                break;
            }
        for (const auto& [name, number] : ListDataFiles(hostFolder, ".dat"))
            if (number >= nFiles) (void)platform::host::RemoveFile(hostFolder + "/" + name);
        for (const auto& [name, number] : ListDataFiles(hostFolder, ".$$$"))
            (void)platform::host::RemoveFile(hostFolder + "/" + name);

        // The index follows the files at once, in memory and on the disk.
        Table<SumnailRec>& idx = Index();
        // One slot more than the records, the same spare that PlaceRecord keeps. The records stand
        // in path order, so the sorted flag must fall.
        idx.Recs.ReDim(kept.size() + 1);
        for (size_t i = 0; i < kept.size(); ++i) idx.Recs[i] = kept[i].rec;
        idx.Count = static_cast<int32_t>(kept.size());
        g_sorted = false;
        NoteCatalogueChange();
        ClearSumnailCache();
        // Runs after the new index is in place and before the save, so the cleared picture
        // information is written together with it.
        for (int32_t FID : lost) cat.FL_ClearPicInfo(FID);
        // The whole catalogue as one commit: the optimise changed the file table and the
        // picture information too, and the thumbnail index alone beside old tables would name
        // thumbnails the others no longer hold.
        ClearDataBaseAttr();
        const bool saved = WriteDataBaseFiles() == 0;
        // A failed rename is reported only now, after index and files agree again and have been
        // saved.
        if (!saved || !renamed) {
            CompactionFailed("", 0);
            return;
        }
        Caption(kAppTitle);
    } catch (...) {
        CompactionFailed(hostFolder, nFiles);
    }
}
