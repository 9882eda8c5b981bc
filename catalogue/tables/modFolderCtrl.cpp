/*
 * Keeps the catalogue's folder table: each live record holds a folder's DID, its volume's VID and
 * its path without the volume root, and a full path is put together on request. Two orders of
 * table slots, by DID and by key text, answer lookups by bisection. FolderIndex and FolderKeyIndex
 * rebuild them first when they are stale, while adding, moving and deleting folders update them in
 * place. A record therefore leaves both orders before its DID, VID or path changes and enters them
 * again afterwards. Deleting blanks a record where it stands, so slot numbers stay good and the
 * hole can be filled later.
 */
#include "modFolderCtrl.h"

#include "CatalogueState.h"
#include "DriveTable.h"
#include "FolderSeams.h"
#include "IFolderList.h"
#include "KeptRecords.h"
#include "LibraryBinding.h"
#include "Sort.h"
#include "modStdLib.h"
#include "modVolumeCtrl.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

// Key text by slot, parallel to the table, so that a bisection step need not format a key. The
// entry of a freed slot may still hold its old text; the orders no longer lead to it.
std::vector<std::string> FolderKeys;
std::vector<int32_t> FolderDIDOrder;
std::vector<int32_t> FolderKeyOrder;
// Entries in use in both orders. The vectors may be longer, and what lies past this count is
// leftover.
int32_t FolderOrderCount = 0;
bool FolderOrderValid = false;

namespace {

Table<FolderRec>& Folders()
{
    return DataBase.Folders;
}

// Slots 0 to count - 1 are in use; a count beyond the array (a damaged table) is read as the array.
int32_t SlotCount()
{
    const auto& t = Folders();
    return std::clamp<int32_t>(t.Count, 0, static_cast<int32_t>(std::min<size_t>(t.Recs.Size(), INT32_MAX)));
}

FolderRec& Rec(int32_t slot)
{
    return Folders().Recs[static_cast<size_t>(slot)];
}

bool IsLive(int32_t slot)
{
    return Rec(slot).DID >= 0;
}

// TakeSlot lengthens the table, so the keys must grow with it before a slot's key is written.
// Existing keys are kept.
void EnsureKeySlots()
{
    if (FolderKeys.size() < Folders().Recs.Size()) FolderKeys.resize(Folders().Recs.Size());
}

// Orders made for another table (one replaced whole without a reset) are rebuilt, never read.
bool OrdersFitTable()
{
    // Compares sizes only and never looks at the records, so it tells whether the orders can be
    // read within bounds, not whether they are sorted.
    const int32_t slots = SlotCount();
    return FolderOrderCount <= slots && FolderKeys.size() >= static_cast<size_t>(slots) &&
           FolderDIDOrder.size() >= static_cast<size_t>(FolderOrderCount) &&
           FolderKeyOrder.size() >= static_cast<size_t>(FolderOrderCount);
}

void EnsureOrders()
{
    if (!FolderOrderValid || !OrdersFitTable()) {
        // Cleared before the rebuild, so that an exception halfway leaves the orders marked stale.
        FolderOrderValid = false;
        MakeFolderIndex();
    }
}

// Code point at p (lenient: a byte that starts no valid sequence stands for itself).
uint32_t DecodeAt(const unsigned char* p, const unsigned char* end, int* len)
{
    const unsigned c = p[0];
    // Tests the bound before the byte, so a sequence cut off at the end of the text falls through
    // to the single-byte case.
    auto cont = [&](int i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF && cont(1)) {
        *len = 2;
        // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        return ((c & 0x1F) << 6) | (p[1] & 0x3F);
    }
    if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
        *len = 3;
        return ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    }
    if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        *len = 4;
        return ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    }
    *len = 1;
    return c;
}

// Bisection over an order. Find mode: the slot at the equal position or -1; position mode:
// the equal position or the insertion point.
template <class Cmp>
int32_t Bisect(const std::vector<int32_t>& order, Cmp compareWithSlot, bool findMode)
{
    // Searches the half-open range low to high; the order must already be sorted by the same
    // comparison. With DIDs 2, 5, 9 and 7 sought, 5 moves low to 2, 9 moves high to 2, and
    // position 2 is the insertion point.
    int32_t low = 0, high = FolderOrderCount;
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        const int c = compareWithSlot(order[static_cast<size_t>(mid)]);
        if (c < 0) high = mid;
        else if (c > 0) low = mid + 1;
        else return findMode ? order[static_cast<size_t>(mid)] : mid;
    }
    return findMode ? -1 : low;
}

int32_t SearchFolderDID(int32_t DID, bool findMode)
{
    return Bisect(
        FolderDIDOrder, [&](int32_t slot) { return DID < Rec(slot).DID ? -1 : DID > Rec(slot).DID ? 1 : 0; },
        findMode);
}

int32_t SearchFolderKey(std::string_view key, bool findMode)
{
    // KeyCompare has to agree with the order the text sort leaves in MakeFolderIndex, or the
    // bisection would turn the wrong way and miss registered folders.
    return Bisect(
        FolderKeyOrder, [&](int32_t slot) { return KeyCompare(key, FolderKeys[static_cast<size_t>(slot)]); },
        findMode);
}

void InsertAt(std::vector<int32_t>& order, int32_t pos, int32_t slot)
{
    // Grows only when no leftover element is free behind the entries. FolderOrderCount stays as it
    // is here, because the caller still needs the old length for the other order.
    if (order.size() <= static_cast<size_t>(FolderOrderCount)) order.resize(static_cast<size_t>(FolderOrderCount) + 1);
    // The ranges overlap and move right, so the copy has to run from the back.
    std::copy_backward(order.begin() + pos, order.begin() + FolderOrderCount, order.begin() + FolderOrderCount + 1);
    order[static_cast<size_t>(pos)] = slot;
}

void RemoveAt(std::vector<int32_t>& order, int32_t pos)
{
    std::copy(order.begin() + pos + 1, order.begin() + FolderOrderCount, order.begin() + pos);
}

int32_t LinearFind(const std::vector<int32_t>& order, int32_t slot)
{
    for (int32_t i = 0; i < FolderOrderCount; ++i)
        if (order[static_cast<size_t>(i)] == slot) return i;
    return -1;
}

// The next DID (largest live DID + 1, 0 when none; -1 when the largest is INT32_MAX) and the
// lowest free slot (-1 when none), in one pass.
void ScanForNew(int32_t& nextDID, int32_t& freeSlot, int32_t fromSlot = 0)
{
    // Numbers continue from the largest live DID, and gaps below it are not filled. With DIDs 0,
    // -1, 4 in the slots, nextDID is 5 and freeSlot is 1.
    int32_t maxDID = -1;
    freeSlot = -1;
    const int32_t slots = SlotCount();
    for (int32_t s = 0; s < slots; ++s) {
        const int32_t d = Rec(s).DID;
        if (d < 0) {
            // fromSlot limits only the search for a hole; the largest DID is still taken over the
            // whole table.
            if (freeSlot < 0 && s >= fromSlot) freeSlot = s;
        } else if (d > maxDID) {
            maxDID = d;
        }
    }
    nextDID = maxDID == INT32_MAX ? -1 : maxDID + 1;
}

// A slot to fill: the free one found, or one new slot at the end (the array one element ahead).
int32_t TakeSlot(int32_t freeSlot)
{
    if (freeSlot >= 0) return freeSlot;
    auto& t = Folders();
    const int32_t slot = SlotCount();
    t.Recs.Sized = true;
    // With 5 slots in use the array gets 7 elements and Count becomes 6. The resize may move the
    // records, so a reference from Rec or a pointer from FindFolderRec must not be held across it.
    t.Recs.Items.resize(static_cast<size_t>(slot) + 2);
    t.Count = slot + 1;
    EnsureKeySlots();
    return slot;
}

void FillSlot(int32_t slot, int32_t DID, int32_t VID, std::string storedPath)
{
    NoteCatalogueChange();
    FolderRec& r = Rec(slot);
    InitFolderRec(r);
    r.DID = DID;
    r.VID = VID;
    r.Path = std::move(storedPath);
    EnsureKeySlots();
    // Built from r.Path because storedPath has been moved from. Record and key must both be
    // complete before InsertFolderIndex, which bisects by them.
    FolderKeys[static_cast<size_t>(slot)] = FolderKey(VID, r.Path);
    InsertFolderIndex(slot);
}

// The files of each folder leave the catalogue, then the folder tree hears of the folder; the
// records are freed after all of them.
void DropFolders(const std::vector<int32_t>& list)
{
    std::vector<int32_t> fids;
    for (int32_t did : list) {
        const int32_t n = FolderFL_GetDirFIDs(fids, did);
        if (n > 0) FolderFL_Delete(fids, n);
        if (IFolderList* tree = FolderList()) tree->DelFolderInfoDID(did);
    }
    // Until here the DIDs still resolve, so the file and tree calls above can look the folders up.
    DeleteFolders(list, static_cast<int32_t>(list.size()));
}

} // namespace

// ---- Internals ----

void InitFolderRec(FolderRec& rec)
{
    rec = FolderRec{};
    rec.DID = -1;
    rec.VID = -1;
}

std::string FolderKey(int32_t VID, std::string_view storedPath)
{
    char num[16];
    // VID 12 with the stored path "dir\" gives "000012:dir\". The zeros keep volumes in numeric
    // order up to six digits, and the colon ends the number, so one VID's keys cannot run into
    // another's.
    std::snprintf(num, sizeof num, "%06d:", VID);
    std::string key(num);
    key.append(storedPath);
    return key;
}

std::string StoredFolderPath(std::string_view fullPath)
{
    // The closing backslash makes "dir" and "dir\" one key. It also lets the prefix tests below
    // stop at whole names: "dir\" is no prefix of "dir2\".
    return PathNoRoot(AddBackSlash(fullPath));
}

int KeyCompare(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    // When one text is the beginning of the other, the shorter comes first, so a folder's key
    // stands before the keys of its subfolders.
    if (i == a.size() && i == b.size()) return 0;
    if (i == a.size()) return -1;
    if (i == b.size()) return 1;
    // Back up to the start of the characters that differ.
    while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80) --i;
    auto pa = reinterpret_cast<const unsigned char*>(a.data());
    auto pb = reinterpret_cast<const unsigned char*>(b.data());
    int la = 0, lb = 0;
    // Ranks decide instead of bytes because UTF-8 byte order and UTF-16 unit order disagree above
    // U+FFFF: U+FF5E sorts before U+1F600 by bytes, but after it by units, since the latter begins
    // with D83D.
    const uint32_t ra = Utf16Rank(DecodeAt(pa + i, pa + a.size(), &la));
    const uint32_t rb = Utf16Rank(DecodeAt(pb + i, pb + b.size(), &lb));
    if (ra != rb) return ra < rb ? -1 : 1;
    // Different bytes can decode alike: a stray E9 stands for 0xE9, and so does C3 A9. The bytes
    // then decide, so that only identical keys compare equal.
    const int c = a.substr(i).compare(b.substr(i));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int32_t FolderIndex(int32_t DID)
{
    // Holes carry DID -1 and are not in the orders, so a negative DID can be answered without a
    // rebuild.
    if (DID < 0) return -1;
    EnsureOrders();
    return SearchFolderDID(DID, true);
}

int32_t FolderKeyIndex(int32_t VID, std::string_view storedPath)
{
    if (VID < 0) return -1;
    EnsureOrders();
    return SearchFolderKey(FolderKey(VID, storedPath), true);
}

void MakeFolderIndex()
{
    // Returns at once while the orders are current; a caller that wants a forced rebuild clears
    // FolderOrderValid first, as ResetFolderIndex does.
    if (FolderOrderValid && OrdersFitTable()) return;
    const int32_t slots = SlotCount();
    FolderOrderCount = 0;
    FolderKeys.assign(Folders().Recs.Size(), std::string());
    FolderDIDOrder.assign(static_cast<size_t>(slots), 0);
    FolderKeyOrder.assign(static_cast<size_t>(slots), 0);
    std::vector<SortIdxRec> sort;
    sort.reserve(static_cast<size_t>(slots));
    for (int32_t s = 0; s < slots; ++s) {
        const FolderRec& r = Rec(s);
        if (r.DID < 0) continue;
        // The DID is the sort value and the slot travels with it. Slots holding DIDs 7, -1, 3 give
        // the pairs (7, 0) and (3, 2), and so the DID order 2, 0.
        sort.push_back(SortIdxRec{r.DID, 0, s, 0});
        FolderKeyOrder[static_cast<size_t>(FolderOrderCount)] = s;
        FolderKeys[static_cast<size_t>(s)] = FolderKey(r.VID, r.Path);
        ++FolderOrderCount;
    }
    if (FolderOrderCount > 1) {
        KAVREL(QuickSortList)(sort.data(), FolderOrderCount, 0);
        // One pointer for each slot, holes included, because the entries of FolderKeyOrder are
        // slot numbers that index this array. The pointers hold only while FolderKeys is
        // unchanged.
        std::vector<const char*> texts(FolderKeys.size());
        for (size_t i = 0; i < FolderKeys.size(); ++i) texts[i] = FolderKeys[i].c_str();
        KAVREL(QuickSortText)(texts.data(), static_cast<int32_t>(texts.size()), FolderKeyOrder.data(),
                              FolderOrderCount, 0);
    }
    // Needed for a single folder too, where the sort above is skipped.
    for (int32_t i = 0; i < FolderOrderCount; ++i) FolderDIDOrder[static_cast<size_t>(i)] = sort[static_cast<size_t>(i)].Index;
    FolderOrderValid = true;
}

// Requires sorted orders that do not yet contain the slot, and its record and key already written.
// The count rises only after both inserts, since InsertAt reads it as the old length.
void InsertFolderIndex(int32_t slot)
{
    const FolderRec& r = Rec(slot);
    const int32_t didPos = SearchFolderDID(r.DID, false);
    const int32_t keyPos = SearchFolderKey(FolderKeys[static_cast<size_t>(slot)], false);
    InsertAt(FolderDIDOrder, didPos, slot);
    InsertAt(FolderKeyOrder, keyPos, slot);
    ++FolderOrderCount;
}

// Must run while the record and its key still hold the values they were sorted by, since the
// bisection finds the entries through them.
void RemoveFolderIndex(int32_t slot)
{
    if (slot < 0 || slot >= SlotCount()) return;
    const FolderRec& r = Rec(slot);
    // Bisection finds an equal entry, which could belong to another slot; only a position that
    // holds this very slot counts.
    auto exact = [&](const std::vector<int32_t>& order, int32_t pos) {
        return pos >= 0 && pos < FolderOrderCount && order[static_cast<size_t>(pos)] == slot ? pos : -1;
    };
    int32_t didPos = -1, keyPos = -1;
    if (r.DID >= 0) didPos = exact(FolderDIDOrder, SearchFolderDID(r.DID, false));
    else didPos = LinearFind(FolderDIDOrder, slot);
    if (!r.Path.empty() && r.VID >= 0 && static_cast<size_t>(slot) < FolderKeys.size())
        keyPos = exact(FolderKeyOrder, SearchFolderKey(FolderKeys[static_cast<size_t>(slot)], false));
    else keyPos = LinearFind(FolderKeyOrder, slot);
    if (didPos >= 0 && keyPos >= 0) {
        RemoveAt(FolderDIDOrder, didPos);
        RemoveAt(FolderKeyOrder, keyPos);
        --FolderOrderCount;
    } else if (didPos >= 0 || keyPos >= 0) {
        // Both orders share one count, so an entry found in only one of them cannot be taken out
        // alone. Marking them stale leaves the repair to the next lookup.
        FolderOrderValid = false;
    }
}

// ---- Operations ----

void ResetFolderIndex()
{
    FolderOrderValid = false;
    MakeFolderIndex();
}

int32_t FindFolder(std::string_view path, int32_t VID)
{
    if (path.empty()) return -1;
    // A VID passed in saves the volume query. If the volume cannot be identified, the VID stays
    // negative and FolderKeyIndex answers -1.
    if (VID < 0) VID = AddVolume(path);
    const int32_t slot = FolderKeyIndex(VID, StoredFolderPath(path));
    return slot < 0 ? -1 : Rec(slot).DID;
}

int32_t AddFolder(std::string_view path, int32_t VID)
{
    if (path.empty()) return -1;
    // The volume is identified once: a medium without serial may be asked about.
    if (VID < 0) VID = AddVolume(path);
    if (VID < 0) return -1;
    // Besides avoiding a second record, this lookup brings the orders up to date, which the
    // insertion in FillSlot relies on.
    const int32_t found = FindFolder(path, VID);
    if (found >= 0) return found;
    int32_t nextDID = 0, freeSlot = -1;
    ScanForNew(nextDID, freeSlot);
    if (nextDID < 0) return -1;
    FillSlot(TakeSlot(freeSlot), nextDID, VID, StoredFolderPath(path));
    return nextDID;
}

int32_t AddFolders(std::vector<int32_t>& DIDs, const std::vector<std::string>& paths, int32_t n, int32_t VID)
{
    // The result is this clamped number of entries handled, not the number of folders added;
    // entries that could not be registered stay -1.
    n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(std::min<size_t>(paths.size(), INT32_MAX)));
    DIDs.assign(static_cast<size_t>(n), -1);
    std::vector<int32_t> vids(static_cast<size_t>(n), VID);
    bool missing = false;
    // A volume is known by the root of the path alone: the paths of one folder's listing share
    // theirs, and the drive is asked about once for them, not once for each path.
    std::string lastRoot;
    int32_t lastVID = -1;
    bool haveRoot = false;
    for (int32_t i = 0; i < n; ++i) {
        const std::string& p = paths[static_cast<size_t>(i)];
        if (p.empty()) continue;
        if (VID < 0) {
            std::string root = PathRootName(p);
            // haveRoot makes the first path ask even if its root is empty and so equals the
            // initial lastRoot.
            if (!haveRoot || root != lastRoot) {
                lastVID = AddVolume(p);
                lastRoot = std::move(root);
                haveRoot = true;
            }
            vids[static_cast<size_t>(i)] = lastVID;
        }
        DIDs[static_cast<size_t>(i)] = FindFolder(p, vids[static_cast<size_t>(i)]);
        if (DIDs[static_cast<size_t>(i)] < 0 && vids[static_cast<size_t>(i)] >= 0) missing = true;
    }
    // When every path is known or cannot be registered, the table scan is spared.
    if (!missing) return n;
    int32_t nextDID = 0, freeSlot = -1;
    ScanForNew(nextDID, freeSlot);
    for (int32_t i = 0; i < n; ++i) {
        const std::string& p = paths[static_cast<size_t>(i)];
        const int32_t vid = vids[static_cast<size_t>(i)];
        if (DIDs[static_cast<size_t>(i)] >= 0 || p.empty() || vid < 0 || nextDID < 0) continue;
        std::string stored = StoredFolderPath(p);
        // A path given twice is registered once.
        if (const int32_t slot = FolderKeyIndex(vid, stored); slot >= 0) {
            DIDs[static_cast<size_t>(i)] = Rec(slot).DID;
            continue;
        }
        const int32_t slot = TakeSlot(freeSlot);
        FillSlot(slot, nextDID, vid, std::move(stored));
        DIDs[static_cast<size_t>(i)] = nextDID;
        nextDID = nextDID == INT32_MAX ? -1 : nextDID + 1;
        int32_t unused = 0;
        // Slots before the one just filled are in use, so the search goes on behind it. With holes
        // 1 and 4, the first new folder takes 1, the second 4, and the third is appended. The DID
        // is counted in nextDID, hence the unused result.
        ScanForNew(unused, freeSlot, slot + 1);
    }
    return n;
}

std::string GetFolderPath(int32_t DID)
{
    const int32_t slot = FolderIndex(DID);
    if (slot < 0) return {};
    // The root is asked for at each call and is not part of the record, so a volume that gets
    // another root needs no change here.
    return GetVolumeRoot(Rec(slot).VID) + Rec(slot).Path;
}

int32_t GetFolder(FolderRec& rec, int32_t DID)
{
    const int32_t slot = FolderIndex(DID);
    if (slot < 0) return -1;
    rec = Rec(slot);
    return 0;
}

// The pointer leads into the table itself: adding folders may move the records, and deleting the
// folder blanks what it points to.
const FolderRec* FindFolderRec(int32_t DID)
{
    const int32_t slot = FolderIndex(DID);
    return slot < 0 ? nullptr : &Rec(slot);
}

int32_t GetFolderVID(int32_t DID)
{
    const int32_t slot = FolderIndex(DID);
    return slot < 0 ? -1 : Rec(slot).VID;
}

bool IsDIDExist(int32_t DID)
{
    try {
        const std::string path = GetFolderPath(DID);
        if (path.empty()) return false;
        // The volume is asked first, so the directory is not looked for on one that is offline. An
        // exception on the way counts as "does not exist".
        return IsVolumeOnline(GetFolderVID(DID), true) && IsDirExist(path);
    } catch (...) {
        return false;
    }
}

std::string GetParentPath(int32_t DID)
{
    const std::string full = GetFolderPath(DID);
    if (full.empty()) return {};
    // The closing backslash has to go first so that the last name is what gets cut: "X:\a\b\"
    // becomes "X:\a\b", then "X:\a", and returns as "X:\a\".
    return AddBackSlash(PathDirName(CutBackSlash(full)));
}

std::string GetFolderName(int32_t DID)
{
    std::string full = GetFolderPath(DID);
    if (full.empty()) return {};
    auto endsWith = [&](std::string_view tail) {
        return full.size() >= tail.size() && full.compare(full.size() - tail.size(), tail.size(), tail) == 0;
    };
    // A root has no last name, so it is returned whole: "X:\" stays "X:\", while "X:\dir\a\" gives
    // "a".
    if (endsWith(":\\") || endsWith("\\\\")) return full;
    if (full.back() == '\\') full.pop_back();
    const size_t cut = full.find_last_of("\\:");
    return cut == std::string::npos ? full : full.substr(cut + 1);
}

std::string ChangeFolderPath(int32_t DID, std::string_view newPath)
{
    const int32_t slot = FolderIndex(DID);
    if (slot < 0) return {};
    const int32_t oldVID = Rec(slot).VID;
    // A copy, because the record is rewritten below while the old path is still needed for cutting
    // prefixes and as the result. The result has no volume root.
    const std::string oldPath = Rec(slot).Path;
    const int32_t newVID = AddVolume(newPath);
    if (newVID < 0) return {};
    const std::string newStored = StoredFolderPath(newPath);

    // Takes the folder itself and all below it, in ascending slot order, which the binary search
    // further down depends on.
    std::vector<int32_t> moving;
    const int32_t slots = SlotCount();
    for (int32_t s = 0; s < slots; ++s)
        if (IsLive(s) && Rec(s).VID == oldVID && Rec(s).Path.starts_with(oldPath)) moving.push_back(s);

    // A record that already holds one of the new paths is one that does not move (the moving
    // paths stay distinct among themselves): it stands for a folder that was gone before the
    // rename, and leaves so that one key never names two records.
    std::vector<int32_t> stale;
    for (int32_t s : moving) {
        const std::string moved = newStored + Rec(s).Path.substr(oldPath.size());
        const int32_t other = FolderKeyIndex(newVID, moved);
        if (other >= 0 && !std::binary_search(moving.begin(), moving.end(), other)) stale.push_back(Rec(other).DID);
    }
    // Must come before the move, while the new keys are still free to be cleared. Freed records
    // leave holes, so the slots in moving keep their meaning.
    if (!stale.empty()) DropFolders(stale);

    if (!moving.empty()) NoteCatalogueChange();
    for (int32_t s : moving) {
        // Out of both orders under the old key, then rewritten, then in under the new one. With
        // "a\" renamed to "b\", the record "a\c\" becomes "b\" + "c\" = "b\c\".
        RemoveFolderIndex(s);
        FolderRec& r = Rec(s);
        r.Path = newStored + r.Path.substr(oldPath.size());
        r.VID = newVID;
        EnsureKeySlots();
        FolderKeys[static_cast<size_t>(s)] = FolderKey(newVID, r.Path);
        InsertFolderIndex(s);
    }
    return oldPath;
}

int32_t ListFolderTree(std::vector<int32_t>& DIDs, int32_t DID)
{
    const int32_t slot = FolderIndex(DID);
    if (slot < 0) return -1;
    const int32_t vid = Rec(slot).VID;
    const std::string path = Rec(slot).Path;
    DIDs.clear();
    const int32_t slots = SlotCount();
    // Descendants at any depth match, but not the folder itself. An empty stored path is a prefix
    // of everything, so it yields all other live folders of the volume.
    for (int32_t s = 0; s < slots; ++s)
        if (s != slot && IsLive(s) && Rec(s).VID == vid && Rec(s).Path.starts_with(path)) DIDs.push_back(Rec(s).DID);
    return static_cast<int32_t>(DIDs.size());
}

int32_t ListChildFolder(std::vector<int32_t>& DIDs, int32_t DID)
{
    const int32_t slot = FolderIndex(DID);
    if (slot < 0) return -1;
    const int32_t vid = Rec(slot).VID;
    const size_t pathLen = Rec(slot).Path.size();
    const std::string key = FolderKey(vid, Rec(slot).Path);
    DIDs.clear();
    const int32_t slots = SlotCount();
    for (int32_t s = 0; s < slots; ++s) {
        if (s == slot || !IsLive(s) || Rec(s).VID != vid || Rec(s).Path.size() <= pathLen) continue;
        const std::string childKey = FolderKey(vid, Rec(s).Path);
        if (!childKey.starts_with(key)) continue;
        std::string_view rest(childKey);
        rest.remove_prefix(key.size());
        // Without its closing backslash, a direct child has no separator left. Under "a\", the
        // folder "a\b\" leaves "b" and is listed; "a\b\c\" leaves "b\c" and is not, even if "a\b\"
        // is unregistered.
        if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
        if (rest.find('\\') == std::string_view::npos) DIDs.push_back(Rec(s).DID);
    }
    return static_cast<int32_t>(DIDs.size());
}

int32_t ListParentFolder(std::vector<int32_t>& DIDs, int32_t DID)
{
    const int32_t vid = GetFolderVID(DID);
    // The list starts with the folder itself and climbs from there; an unregistered DID comes back
    // alone, with the result 1.
    DIDs.assign(1, DID);
    std::string previous = GetFolderPath(DID);
    if (previous.empty()) return 1;
    for (;;) {
        const std::string parent = GetParentPath(DIDs.back());
        // At the top the parent path is empty or repeats the path before it; without this test the
        // climb would not end.
        if (parent.empty() || parent == previous) break;
        // Ancestors not yet in the table are registered here, so this listing can change the
        // catalogue.
        const int32_t p = AddFolder(parent, vid);
        if (p < 0) break;
        DIDs.push_back(p);
        previous = parent;
    }
    return static_cast<int32_t>(DIDs.size());
}

// Frees the folder records only; DropFolders sees to their files and the folder tree beforehand. A
// DID listed twice is skipped the second time, as it no longer resolves.
void DeleteFolders(const std::vector<int32_t>& DIDs, int32_t n)
{
    n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(std::min<size_t>(DIDs.size(), INT32_MAX)));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t slot = FolderIndex(DIDs[static_cast<size_t>(i)]);
        if (slot < 0) continue;
        // Has to precede the blanking, which wipes the DID and VID that the removal searches by.
        RemoveFolderIndex(slot);
        InitFolderRec(Rec(slot));
        NoteCatalogueChange();
    }
}

void DeleteFolderTree(int32_t DID)
{
    std::vector<int32_t> list;
    // The whole tree is collected before anything is dropped, because the listing needs the top
    // folder's own record.
    if (ListFolderTree(list, DID) < 0) return;
    list.push_back(DID);
    DropFolders(list);
}

void DeleteMissingFolders(const std::vector<int32_t>& DIDs, int32_t n, int32_t DID)
{
    std::vector<int32_t> children;
    if (ListChildFolder(children, DID) < 0) return;
    n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(std::min<size_t>(DIDs.size(), INT32_MAX)));
    // Only the first n DIDs count as found. With n 0 each direct child not kept is dropped with
    // its tree, so the caller must really have read the folder.
    const auto found = DIDs.begin() + n;
    std::vector<int32_t> list, tree;
    for (int32_t child : children) {
        if (std::find(DIDs.begin(), found, child) != found) continue;
        // A folder that holds (or is) what a kept journal entry names stays, with its tree,
        // until the entry's settle: the records' files are on a medium that is out.
        if (IsKeptFolder(child)) continue;
        list.push_back(child);
        if (ListFolderTree(tree, child) > 0) list.insert(list.end(), tree.begin(), tree.end());
    }
    if (!list.empty()) DropFolders(list);
}

int32_t CheckFolderIndex()
{
    const int32_t slots = SlotCount();
    auto valid = [&](int32_t s) { return s >= 0 && s < slots && static_cast<size_t>(s) < FolderKeys.size(); };
    if (FolderOrderCount < 0 || FolderDIDOrder.size() < static_cast<size_t>(FolderOrderCount) ||
        FolderKeyOrder.size() < static_cast<size_t>(FolderOrderCount))
        return -1;
    for (int32_t i = 0; i + 1 < FolderOrderCount; ++i) {
        const int32_t a = FolderDIDOrder[static_cast<size_t>(i)], b = FolderDIDOrder[static_cast<size_t>(i) + 1];
        if (!valid(a) || !valid(b)) return -1;
        // Equal DIDs fail here, while the key loop below accepts equal neighbours. Nothing is
        // rebuilt, so the orders are judged as they stand.
        if (Rec(b).DID <= Rec(a).DID) return -1;
    }
    for (int32_t i = 0; i + 1 < FolderOrderCount; ++i) {
        const int32_t a = FolderKeyOrder[static_cast<size_t>(i)], b = FolderKeyOrder[static_cast<size_t>(i) + 1];
        if (!valid(a) || !valid(b)) return -1;
        if (KeyCompare(FolderKeys[static_cast<size_t>(a)], FolderKeys[static_cast<size_t>(b)]) > 0) return -1;
    }
    return 0;
}

std::string CatalogueMediumLabel(std::string_view path)
{
    if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) return std::string();
    const auto letter = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
    const std::string folder = StoredFolderPath(path);
    // The path may name a file, so the folder containing it is tried as well as the path itself.
    const std::string parent = StoredFolderPath(PathDirName(path));
    std::string first;
    const Table<VolumeRec>& volumes = DataBase.Volumes;
    const int32_t count = std::clamp<int32_t>(volumes.Count, 0, static_cast<int32_t>(volumes.Recs.Size()));
    for (int32_t i = 0; i < count; ++i) {
        const VolumeRec& v = volumes.Recs[i];
        if (v.Label.empty() || v.Root.size() < 2 || v.Root[1] != ':' || letter(v.Root[0]) != letter(path[0])) continue;
        // Several volumes may have been recorded under one drive letter. The first labelled one
        // that has the folder or its parent registered wins; failing that, the first labelled one
        // with this letter.
        if (FolderKeyIndex(v.VID, folder) >= 0 || FolderKeyIndex(v.VID, parent) >= 0) return v.Label;
        if (first.empty()) first = v.Label;
    }
    return first;
}

void InstallMediumLabels()
{
    // The callback answers only on the thread that installed it and gives "" on others, because a
    // lookup may rebuild the shared orders and nothing here locks them.
    const std::thread::id window = std::this_thread::get_id();
    platform::SetOutMediumLabels([window](std::string_view path) {
        return std::this_thread::get_id() == window ? CatalogueMediumLabel(path) : std::string();
    });
}
