#include "modFileListCtrl.h"

#include "CatalogueState.h"
#include "DiskAccess.h"
#include "Dib.h"
#include "FolderSeams.h"
#include "KeptRecords.h"
#include "LibraryBinding.h"
#include "MainWindowSeams.h"
#include "PicInfoSeams.h"
#include "PicServices.h"
#include "Sort.h"
#include "SystemServices.h"
#include "VolumeSeams.h"
#include "clsLogCtrl.h"
#include "modAlbumCtrl.h"
#include "modDirList.h"
#include "modFolderCtrl.h"
#include "modSettings.h"
#include "modStdLib.h"
#include "modVirtualCtrl.h"
#include "modVolumeCtrl.h"

#include <QDateTime>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

bool FileOrderValid = false;
int32_t FileOrderCount = 0;
std::vector<int32_t> FileFIDOrder;
std::vector<int32_t> FileKeyOrder;

namespace {

// The table's slot count as the orders know it: a table that changed size under them (replaced
// whole without a reset) makes the next lookup rebuild instead of reading past it.
int32_t g_orderSlots = 0;
// While the orders are valid, no hole lies below this position.
int32_t g_holeHint = 0;

int32_t ClampCount(int32_t n, size_t size)
{
    return std::clamp<int32_t>(n, 0, static_cast<int32_t>(std::min<size_t>(size, INT32_MAX)));
}

// Slots 0 to count - 1 are in use; a count beyond the array (a damaged table) is read as the array.
template <class T>
int32_t UsedSlots(const Table<T>& t)
{
    return ClampCount(t.Count, t.Recs.Size());
}

Table<FileRec>& Files()
{
    return FileDB.Data;
}

int32_t SlotCount()
{
    return UsedSlots(Files());
}

FileRec& Rec(int32_t pos)
{
    return Files().Recs[static_cast<size_t>(pos)];
}

bool IsHole(int32_t pos)
{
    return Rec(pos).FID < 0;
}

bool OrdersFitTable()
{
    return FileOrderCount >= 0 && g_orderSlots == SlotCount() &&
           FileFIDOrder.size() == static_cast<size_t>(FileOrderCount) &&
           FileKeyOrder.size() == static_cast<size_t>(FileOrderCount);
}

void EnsureOrders()
{
    if (!FileOrderValid || !OrdersFitTable()) {
        FileOrderValid = false;
        FL_MakeIndex();
    }
}

// The key order: holes (the empty key) first, then the DID as the unsigned number its eight
// hexadecimal digits spell, then the name by UTF-16 code units. For DIDs 0 and above this is
// the numeric order the system's bisection uses, and for every DID the text order of the keys.
int CompareDIDs(int32_t a, int32_t b)
{
    const auto ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    return ua < ub ? -1 : ua > ub ? 1 : 0;
}

// A live key against the record at a position.
int CompareKeyWith(int32_t DID, std::string_view name, int32_t pos)
{
    const FileRec& r = Rec(pos);
    if (r.FID < 0) return 1;
    if (const int c = CompareDIDs(DID, r.DID); c != 0) return c;
    return KeyCompare(name, r.FileName);
}

int ComparePositions(int32_t a, int32_t b)
{
    const bool ha = IsHole(a), hb = IsHole(b);
    if (ha || hb) return ha == hb ? 0 : ha ? -1 : 1;
    return CompareKeyWith(Rec(a).DID, Rec(a).FileName, b);
}

template <class Cmp>
int32_t Bisect(const std::vector<int32_t>& order, Cmp compareWithPos, bool findMode)
{
    int32_t low = 0, high = static_cast<int32_t>(order.size());
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        const int c = compareWithPos(order[static_cast<size_t>(mid)]);
        if (c < 0) high = mid;
        else if (c > 0) low = mid + 1;
        else return findMode ? order[static_cast<size_t>(mid)] : mid;
    }
    return findMode ? -1 : low;
}

void SyncCount()
{
    FileOrderCount = static_cast<int32_t>(FileFIDOrder.size());
    if (FileKeyOrder.size() != FileFIDOrder.size()) FileOrderValid = false;
}

// Largest live FID + 1 (0 when none; -1 when the largest is INT32_MAX) and the first hole
// (-1 when none), in one pass.
void ScanForNew(int32_t& next, int32_t& hole)
{
    int32_t maxFID = -1;
    hole = -1;
    const int32_t nSlots = SlotCount();
    for (int32_t s = 0; s < nSlots; ++s) {
        const int32_t f = Rec(s).FID;
        if (f < 0) {
            if (hole < 0) hole = s;
        } else if (f > maxFID) {
            maxFID = f;
        }
    }
    next = maxFID == INT32_MAX ? -1 : maxFID + 1;
}

// Room for `more` records after the count (0 for one record): when count + more reaches the
// last slot number, the array grows to the last slot number count + more + 100.
void Reserve(int32_t more)
{
    auto& t = Files();
    const int64_t count = SlotCount();
    const int64_t upper = static_cast<int64_t>(t.Recs.Size()) - 1;
    if (count + more >= upper) {
        t.Recs.Sized = true;
        t.Recs.Items.resize(static_cast<size_t>(count + more + 101));
    }
    t.Count = static_cast<int32_t>(count);
}

// The record of a file whose folder is already known; now: the registration date (0: this
// moment); facts: what the folder's listing already learnt of the file.
void MakeRecIn(FileRec& rec, const std::string& path, int32_t DID, std::string_view name, double now = 0,
               const ListedFileFacts* facts = nullptr)
{
    rec = FileRec{};
    if (now == 0) now = FL_Now();
    rec.RegDate = now;
    rec.UpdDate = now;
    rec.UseDate = now;
    rec.FileSize = -1;
    rec.Pmd = -1;
    rec.DID = DID;
    rec.FileName = std::string(name);
    if (facts && facts->Known) {
        rec.FileSize = static_cast<int32_t>(std::min<uint64_t>(facts->Size, INT32_MAX));
        rec.FileDate = facts->Written;
        return;
    }
    const std::string host = kvdisk::Host(path);
    platform::host::EntryStat st;
    // Only a regular file is a picture file; a folder, FIFO or device at the path is as missing.
    if (host.empty() || platform::host::StatPath(host, st) != 0 || !st.IsFile()) return;
    rec.FileSize = static_cast<int32_t>(std::min<uint64_t>(st.size, INT32_MAX));
    rec.FileDate = OleDateFromUnix(st.written.seconds, st.written.nanoseconds);
}

// New records were written at the positions `added` (ascending FIDs, each above every FID in
// the orders): both orders take them in one merge, as inserting them one by one would.
// `current`: the orders were valid and fitted the table before the records were appended.
void MergeIntoOrders(const std::vector<int32_t>& added, bool current)
{
    if (added.empty()) return;
    if (!current || !FileOrderValid) {
        FileOrderValid = false;
        return;
    }
    std::vector<int32_t> byFID(added);
    std::stable_sort(byFID.begin(), byFID.end(), [](int32_t a, int32_t b) { return Rec(a).FID < Rec(b).FID; });
    if (!FileFIDOrder.empty() && Rec(FileFIDOrder.back()).FID >= Rec(byFID.front()).FID) {
        // Never the case for FIDs given out as the largest + 1; keep the order whatever came.
        FileOrderValid = false;
        return;
    }
    FileFIDOrder.insert(FileFIDOrder.end(), byFID.begin(), byFID.end());

    std::vector<int32_t> byKey(added);
    std::stable_sort(byKey.begin(), byKey.end(), [](int32_t a, int32_t b) { return ComparePositions(a, b) < 0; });
    const size_t old = FileKeyOrder.size();
    FileKeyOrder.resize(old + byKey.size());
    // From the back: an existing entry moves up while it sorts after the next new one, so that
    // a new key lands after existing equal keys.
    size_t i = old, j = byKey.size(), k = FileKeyOrder.size();
    while (j > 0) {
        if (i > 0 && ComparePositions(FileKeyOrder[i - 1], byKey[j - 1]) > 0) FileKeyOrder[--k] = FileKeyOrder[--i];
        else FileKeyOrder[--k] = byKey[--j];
    }
    for (int32_t p : added) g_orderSlots = std::max(g_orderSlots, p + 1);
    SyncCount();
}

// Removes every entry whose position is marked from both orders.
void RemoveMarked(const std::vector<char>& marked)
{
    auto gone = [&](int32_t p) { return p >= 0 && static_cast<size_t>(p) < marked.size() && marked[static_cast<size_t>(p)]; };
    std::erase_if(FileFIDOrder, gone);
    std::erase_if(FileKeyOrder, gone);
    SyncCount();
}

// FL_DelInfo of each listed FID, in one pass over the table.
void DelInfos(const std::vector<int32_t>& FIDs)
{
    std::unordered_set<int32_t> pending(FIDs.begin(), FIDs.end());
    auto& t = FileInfoDB.Data;
    const int32_t nSlots = UsedSlots(t);
    for (int32_t s = 0; s < nSlots && !pending.empty(); ++s) {
        FileInfoRec& r = t.Recs[static_cast<size_t>(s)];
        if (r.FID >= 0 && pending.erase(r.FID)) r.FID = -1;
    }
}

} // namespace

// ---------------------------------------------------------------- internals

std::string FL_FileKey(int32_t DID, std::string_view name)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(DID));
    std::string key(hex);
    key.append(name);
    return key;
}

double FL_Now()
{
    static const QDate base(1899, 12, 30);
    const QDateTime now = platform::Now();
    return static_cast<double>(base.daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

void FL_MakeRec(FileRec& rec, const std::string& path)
{
    const int32_t DID = AddFolder(PathDirName(path), -1);
    MakeRecIn(rec, path, DID, PathFileName(path));
}

void FL_MakeIndex()
{
    if (FileOrderValid && OrdersFitTable()) return;
    const int32_t nSlots = SlotCount();
    std::vector<SortIdxRec> sort(static_cast<size_t>(nSlots));
    std::vector<std::string> keys(static_cast<size_t>(nSlots));
    std::vector<const char*> texts(static_cast<size_t>(nSlots));
    FileKeyOrder.resize(static_cast<size_t>(nSlots));
    for (int32_t s = 0; s < nSlots; ++s) {
        const FileRec& r = Rec(s);
        sort[static_cast<size_t>(s)] = SortIdxRec{r.FID, 0, s, 0};
        if (r.FID >= 0) keys[static_cast<size_t>(s)] = FL_FileKey(r.DID, r.FileName);
        texts[static_cast<size_t>(s)] = keys[static_cast<size_t>(s)].c_str();
        FileKeyOrder[static_cast<size_t>(s)] = s;
    }
    if (nSlots > 1) {
        KAVREL(QuickSortList)(sort.data(), nSlots, 0);
        KAVREL(QuickSortText)(texts.data(), nSlots, FileKeyOrder.data(), nSlots, 0);
    }
    FileFIDOrder.resize(static_cast<size_t>(nSlots));
    for (int32_t i = 0; i < nSlots; ++i) FileFIDOrder[static_cast<size_t>(i)] = sort[static_cast<size_t>(i)].Index;
    FileOrderCount = nSlots;
    g_orderSlots = nSlots;
    g_holeHint = 0;
    FileOrderValid = true;
}

int32_t FL_SearchFID(int32_t FID, bool findMode)
{
    return Bisect(
        FileFIDOrder, [&](int32_t pos) { return FID < Rec(pos).FID ? -1 : FID > Rec(pos).FID ? 1 : 0; }, findMode);
}

int32_t FL_SearchKey(int32_t DID, std::string_view name, bool findMode)
{
    return Bisect(FileKeyOrder, [&](int32_t pos) { return CompareKeyWith(DID, name, pos); }, findMode);
}

void FL_IndexAdd(int32_t position)
{
    const FileRec& r = Rec(position);
    const int32_t b = FL_SearchFID(r.FID, false);
    const int32_t c = r.FID < 0 ? 0 : FL_SearchKey(r.DID, r.FileName, false);
    FileFIDOrder.insert(FileFIDOrder.begin() + b, position);
    FileKeyOrder.insert(FileKeyOrder.begin() + c, position);
    g_orderSlots = std::max(g_orderSlots, position + 1);
    SyncCount();
}

void FL_IndexDel(int32_t position)
{
    std::erase(FileFIDOrder, position);
    std::erase(FileKeyOrder, position);
    SyncCount();
}

void FL_ResortKey(int32_t position)
{
    const size_t before = FileKeyOrder.size();
    std::erase(FileKeyOrder, position);
    if (FileKeyOrder.size() == before) {
        // The position was not in the order: the orders are not what they claim.
        FileOrderValid = false;
        SyncCount();
        return;
    }
    const FileRec& r = Rec(position);
    const int32_t c = FL_SearchKey(r.DID, r.FileName, false);
    FileKeyOrder.insert(FileKeyOrder.begin() + c, position);
    SyncCount();
}

// ---------------------------------------------------------------- file table

void FL_ResetIndex()
{
    FileOrderValid = false;
    FL_MakeIndex();
    FilesResetPicInfoOrder();
}

int32_t FL_FileIndex(int32_t FID)
{
    if (FID < 0) return -1;
    EnsureOrders();
    // Callers ask for one file several times in a row (its record, its dates, its state): the
    // last answer stands while its position still holds that FID.
    static int32_t lastPos = -1;
    if (lastPos >= 0 && lastPos < SlotCount() && Rec(lastPos).FID == FID) return lastPos;
    // A walk through a folder's files in their order asks for the next slot's file.
    if (lastPos >= 0 && lastPos + 1 < SlotCount() && Rec(lastPos + 1).FID == FID) return ++lastPos;
    const int32_t p = FL_SearchFID(FID, true);
    if (p >= 0) lastPos = p;
    return p;
}

int32_t FL_KeyIndex(int32_t DID, std::string_view name)
{
    if (DID < 0) return -1;
    EnsureOrders();
    return FL_SearchKey(DID, name, true);
}

int32_t FL_AddDirFiles(std::vector<int32_t>& FIDs, int32_t DID, const std::vector<std::string>& names, int32_t n)
{
    return FL_AddDirFiles(FIDs, DID, names, n, {});
}

int32_t FL_AddDirFiles(std::vector<int32_t>& FIDs, int32_t DID, const std::vector<std::string>& names, int32_t n,
                       const std::vector<ListedFileFacts>& facts)
{
    n = ClampCount(n, names.size());
    FIDs.assign(static_cast<size_t>(n), -1);
    const std::string dir = GetFolderPath(DID);
    if (dir.empty()) return 0;
    // pos: the record's position; -1 to be registered; -2 none (an empty name, or a name listed
    // before, which gets the earlier entry's FID: one name is one record).
    std::vector<int32_t> pos(static_cast<size_t>(n), -1), same(static_cast<size_t>(n), -1);
    std::unordered_map<std::string_view, int32_t> missing;
    // The folder's records are one run of the key order: a whole folder's names are looked up
    // there by hash instead of a bisection of the table each. A name held by two records is
    // left to the bisection, which decides between them as it always has.
    std::unordered_map<std::string_view, int32_t> held;
    const bool byHash = n >= 32 && DID >= 0;
    if (byHash) {
        EnsureOrders();
        auto first = std::partition_point(FileKeyOrder.begin(), FileKeyOrder.end(),
                                          [&](int32_t p) { return IsHole(p) || CompareDIDs(Rec(p).DID, DID) < 0; });
        for (auto it = first; it != FileKeyOrder.end() && !IsHole(*it) && Rec(*it).DID == DID; ++it)
            if (const auto [at, isNew] = held.emplace(Rec(*it).FileName, *it); !isNew) at->second = -2;
    }
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i) {
        const std::string& name = names[static_cast<size_t>(i)];
        int32_t& p = pos[static_cast<size_t>(i)];
        if (name.empty()) {
            p = -2;
            continue;
        }
        if (byHash) {
            const auto at = held.find(name);
            p = at == held.end() ? -1 : at->second >= 0 ? at->second : FL_KeyIndex(DID, name);
        } else {
            p = FL_KeyIndex(DID, name);
        }
        if (p >= 0) continue;
        if (const auto [it, isNew] = missing.emplace(name, i); !isNew) {
            same[static_cast<size_t>(i)] = it->second;
            p = -2;
            continue;
        }
        ++m;
    }
    if (m > 0) {
        int32_t next = 0, hole = -1;
        ScanForNew(next, hole);
        if (next < 0 || static_cast<int64_t>(next) + m - 1 > INT32_MAX) m = 0; // no FIDs left
        else {
            const bool current = FileOrderValid && OrdersFitTable();
            Reserve(m);
            NoteCatalogueChange();
            std::vector<int32_t> added;
            added.reserve(static_cast<size_t>(m));
            // One registration date for the whole folder.
            const double now = FL_Now();
            for (int32_t i = 0; i < n; ++i) {
                if (pos[static_cast<size_t>(i)] != -1) continue;
                const int32_t p = Files().Count;
                FileRec& r = Rec(p);
                MakeRecIn(r, dir + names[static_cast<size_t>(i)], DID, names[static_cast<size_t>(i)], now,
                          static_cast<size_t>(i) < facts.size() ? &facts[static_cast<size_t>(i)] : nullptr);
                r.FID = next++;
                Files().Count = p + 1;
                pos[static_cast<size_t>(i)] = p;
                added.push_back(p);
            }
            MergeIntoOrders(added, current);
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t p = pos[static_cast<size_t>(i)], s = same[static_cast<size_t>(i)];
        if (p >= 0) FIDs[static_cast<size_t>(i)] = Rec(p).FID;
        else if (s >= 0) FIDs[static_cast<size_t>(i)] = FIDs[static_cast<size_t>(s)];
    }
    return m;
}

int32_t FL_AddFiles(std::vector<int32_t>& FIDs, const std::vector<std::string>& paths, int32_t n)
{
    n = ClampCount(n, paths.size());
    FIDs.assign(static_cast<size_t>(n), -1);
    // pos as in FL_AddDirFiles; a path listed twice gets the earlier entry's FID.
    std::vector<int32_t> pos(static_cast<size_t>(n), -2), dids(static_cast<size_t>(n), -1),
        same(static_cast<size_t>(n), -1);
    std::vector<std::string> names(static_cast<size_t>(n));
    std::unordered_map<std::string, int32_t> missing;
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i) {
        const std::string& path = paths[static_cast<size_t>(i)];
        std::string& name = names[static_cast<size_t>(i)];
        name = PathFileName(path);
        if (name.empty()) continue;
        // Registering a folder may register its volume, and a disc's icon file with it.
        const int32_t d = AddFolder(PathDirName(path), -1);
        dids[static_cast<size_t>(i)] = d;
        if (d < 0) continue;
        int32_t& p = pos[static_cast<size_t>(i)];
        p = FL_KeyIndex(d, name);
        if (p >= 0) continue;
        if (const auto [it, isNew] = missing.emplace(FL_FileKey(d, name), i); !isNew) {
            same[static_cast<size_t>(i)] = it->second;
            p = -2;
            continue;
        }
        ++m;
    }
    if (m > 0) {
        int32_t next = 0, hole = -1;
        ScanForNew(next, hole);
        if (next < 0 || static_cast<int64_t>(next) + m - 1 > INT32_MAX) m = 0;
        else {
            const bool current = FileOrderValid && OrdersFitTable();
            Reserve(m);
            NoteCatalogueChange();
            std::vector<int32_t> added;
            added.reserve(static_cast<size_t>(m));
            const double now = FL_Now();
            for (int32_t i = 0; i < n; ++i) {
                if (pos[static_cast<size_t>(i)] != -1) continue;
                const int32_t p = Files().Count;
                FileRec& r = Rec(p);
                MakeRecIn(r, paths[static_cast<size_t>(i)], dids[static_cast<size_t>(i)], names[static_cast<size_t>(i)], now);
                r.FID = next++;
                Files().Count = p + 1;
                pos[static_cast<size_t>(i)] = p;
                added.push_back(p);
            }
            MergeIntoOrders(added, current);
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t p = pos[static_cast<size_t>(i)], s = same[static_cast<size_t>(i)];
        if (p >= 0) FIDs[static_cast<size_t>(i)] = Rec(p).FID;
        else if (s >= 0) FIDs[static_cast<size_t>(i)] = FIDs[static_cast<size_t>(s)];
    }
    return m;
}

int32_t FL_AddFile(const std::string& path)
{
    const std::string name = PathFileName(path);
    if (name.empty()) return -1;
    // Registering the folder may register its volume, and a disc's icon file with it: this
    // function may be running twice, so nothing about the table is held across this call.
    const int32_t d = AddFolder(PathDirName(path), -1);
    if (d < 0) return -1;
    // Looked up by the path's own name, present on the disk or not: a second call finds the
    // record the first one made.
    if (const int32_t p = FL_KeyIndex(d, name); p >= 0) return Rec(p).FID;

    FileRec rec;
    MakeRecIn(rec, path, d, name);
    int32_t next = 0, target = -1;
    const bool current = FileOrderValid && OrdersFitTable();
    if (current) {
        // The orders hold every live record: the largest FID is the last of the FID order, and
        // no hole lies below the hint, so a run of registrations never scans the whole table.
        const int32_t largest = FileFIDOrder.empty() ? -1 : Rec(FileFIDOrder.back()).FID;
        next = largest == INT32_MAX ? -1 : std::max(largest, -1) + 1;
        const int32_t nSlots = SlotCount();
        int32_t s = std::clamp(g_holeHint, 0, nSlots);
        while (s < nSlots && !IsHole(s)) ++s;
        g_holeHint = s;
        target = s < nSlots ? s : -1;
    } else {
        ScanForNew(next, target);
    }
    if (next < 0) return -1;
    NoteCatalogueChange();
    const bool wasHole = target >= 0;
    if (!wasHole) {
        target = SlotCount();
        Reserve(0);
        Files().Count = target + 1;
    }
    rec.FID = next;
    Rec(target) = std::move(rec);
    // Into the current orders, so that a run of registrations never sorts the whole table.
    if (current) {
        if (wasHole) FL_IndexDel(target);
        FL_IndexAdd(target);
        g_holeHint = target + 1;
    } else {
        FileOrderValid = false;
    }
    return next;
}

int32_t FL_FindFile(const std::string& path)
{
    const int32_t d = FindFolder(PathDirName(path), -1);
    if (d < 0) return -1;
    const std::string name = PathFileName(path);
    if (name.empty()) return -1;
    if (FL_KeyIndex(d, name) < 0) return -1;
    // The first matching record in table order, should a name be registered twice.
    const int32_t at = FL_SearchKey(d, name, false);
    int32_t best = FileKeyOrder[static_cast<size_t>(at)];
    for (int32_t i = at - 1; i >= 0 && CompareKeyWith(d, name, FileKeyOrder[static_cast<size_t>(i)]) == 0; --i)
        best = std::min(best, FileKeyOrder[static_cast<size_t>(i)]);
    for (int32_t i = at + 1; i < FileOrderCount && CompareKeyWith(d, name, FileKeyOrder[static_cast<size_t>(i)]) == 0; ++i)
        best = std::min(best, FileKeyOrder[static_cast<size_t>(i)]);
    return Rec(best).FID;
}

int32_t FL_GetRec(FileRec& rec, int32_t FID)
{
    const int32_t p = FL_FileIndex(FID);
    if (p < 0) return -1;
    rec = Rec(p);
    return 0;
}

std::string FL_GetPath(int32_t FID)
{
    const int32_t p = FL_FileIndex(FID);
    if (p < 0) return {};
    return GetFolderPath(Rec(p).DID) + Rec(p).FileName;
}

std::string FL_GetDirPath(int32_t FID)
{
    const int32_t p = FL_FileIndex(FID);
    if (p < 0) return {};
    return GetFolderPath(Rec(p).DID);
}

std::string FL_GetName(int32_t FID)
{
    const int32_t p = FL_FileIndex(FID);
    return p < 0 ? std::string() : Rec(p).FileName;
}

int32_t FL_GetDID(int32_t FID)
{
    const int32_t p = FL_FileIndex(FID);
    return p < 0 ? -1 : Rec(p).DID;
}

bool IsFIDExist(int32_t FID)
{
    try {
        const int32_t DID = FL_GetDID(FID);
        if (DID < 0 || !IsDIDExist(DID)) return false;
        return IsFileExist(FL_GetPath(FID));
    } catch (...) {
        return false;
    }
}

int32_t FL_GetDirFIDs(std::vector<int32_t>& FIDs, int32_t DID)
{
    FIDs.clear();
    if (DID < 0) return 0;
    if (FileOrderValid && OrdersFitTable()) {
        // The folder's records are one run of the key order.
        auto first = std::partition_point(FileKeyOrder.begin(), FileKeyOrder.end(),
                                          [&](int32_t p) { return IsHole(p) || CompareDIDs(Rec(p).DID, DID) < 0; });
        std::vector<int32_t> positions;
        for (auto it = first; it != FileKeyOrder.end() && !IsHole(*it) && Rec(*it).DID == DID; ++it)
            positions.push_back(*it);
        std::sort(positions.begin(), positions.end());
        FIDs.reserve(positions.size());
        for (int32_t p : positions) FIDs.push_back(Rec(p).FID);
    } else {
        const int32_t nSlots = SlotCount();
        for (int32_t s = 0; s < nSlots; ++s)
            if (!IsHole(s) && Rec(s).DID == DID) FIDs.push_back(Rec(s).FID);
    }
    return static_cast<int32_t>(FIDs.size());
}

void FL_UpdateStat(int32_t FID)
{
    const int32_t p = FL_FileIndex(FID);
    if (p < 0) return;
    const std::string host = kvdisk::Host(GetFolderPath(Rec(p).DID) + Rec(p).FileName);
    platform::host::EntryStat st;
    if (host.empty() || platform::host::StatPath(host, st) != 0 || !st.IsFile()) return;
    const int32_t size = static_cast<int32_t>(std::min<uint64_t>(st.size, INT32_MAX));
    const double date = OleDateFromUnix(st.written.seconds, st.written.nanoseconds);
    if (Rec(p).FileSize == size && Rec(p).FileDate == date) return;
    Rec(p).FileSize = size;
    Rec(p).FileDate = date;
    NoteCatalogueChange();
}

int32_t FL_SetDate(int32_t FID, int16_t mode, double date)
{
    const int32_t p = FL_FileIndex(FID);
    if (p < 0) return -1;
    if (date == 0) date = FL_Now();
    NoteCatalogueChange();
    FileRec& r = Rec(p);
    r.UseDate = date;
    if (mode != 0) r.UpdDate = date;
    if (mode != 0 && mode != 1) r.RegDate = date;
    return 0;
}

namespace {

// The FIDs of records that still hold, in the file's own folder, a name the listed files have
// just taken on the disk. A rename there never replaces a file without asking, so what such a
// record named was gone, or replaced at the user's word, when the file took its name: the
// record is stale and must not stand beside the renamed file's own. A holder that is itself
// renamed in the same step is no stale record.
std::vector<int32_t> StaleHolders(const std::vector<int32_t>& FIDs, const std::vector<std::string>& names, int32_t n)
{
    std::unordered_set<int32_t> renamed;
    for (int32_t i = 0; i < n; ++i) renamed.insert(FIDs[static_cast<size_t>(i)]);
    std::vector<int32_t> stale;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t p = FL_FileIndex(FIDs[static_cast<size_t>(i)]);
        if (p < 0 || Rec(p).FileName == names[static_cast<size_t>(i)]) continue;
        const int32_t h = FL_KeyIndex(Rec(p).DID, names[static_cast<size_t>(i)]);
        if (h >= 0 && h != p && !renamed.count(Rec(h).FID)) stale.push_back(Rec(h).FID);
    }
    return stale;
}

} // namespace

int32_t FL_SetName(int32_t FID, std::string_view name)
{
    const int32_t p = FL_FileIndex(FID);
    if (p < 0) return -1;
    if (Rec(p).FileName == name) return 0;
    const std::vector<int32_t> stale = StaleHolders({FID}, {std::string(name)}, 1);
    if (!stale.empty()) FL_Delete(stale, static_cast<int32_t>(stale.size()));
    Rec(p).FileName = std::string(name);
    FL_ResortKey(p);
    NoteCatalogueChange();
    return 0;
}

int32_t FL_SetNames(const std::vector<int32_t>& FIDs, const std::vector<std::string>& names, int32_t n)
{
    n = ClampCount(n, std::min(FIDs.size(), names.size()));
    const std::vector<int32_t> stale = StaleHolders(FIDs, names, n);
    if (!stale.empty()) FL_Delete(stale, static_cast<int32_t>(stale.size()));
    int32_t changed = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t p = FL_FileIndex(FIDs[static_cast<size_t>(i)]);
        if (p < 0 || Rec(p).FileName == names[static_cast<size_t>(i)]) continue;
        Rec(p).FileName = names[static_cast<size_t>(i)];
        ++changed;
    }
    if (changed > 0) {
        FileOrderValid = false;
        NoteCatalogueChange();
    }
    return changed;
}

int32_t FL_Rename(int32_t DID, const std::vector<int32_t>& FIDs, const std::vector<std::string>& names, int32_t n)
{
    n = ClampCount(n, std::min(FIDs.size(), names.size()));
    if (DID < 0) {
        RunLog().Output(3, "FL_Rename fatal error!!! DID:" + std::to_string(DID));
        return -1;
    }
    std::vector<int32_t> pos(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) pos[static_cast<size_t>(i)] = FL_FileIndex(FIDs[static_cast<size_t>(i)]);
    std::string failed;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t p = pos[static_cast<size_t>(i)];
        if (p < 0) {
            failed += " " + std::to_string(FIDs[static_cast<size_t>(i)]);
            continue;
        }
        if (Rec(p).DID != DID) {
            Rec(p).DID = DID;
            FL_ResortKey(p);
            NoteCatalogueChange();
        }
        if (Rec(p).FileName != names[static_cast<size_t>(i)]) {
            Rec(p).FileName = names[static_cast<size_t>(i)];
            FL_ResortKey(p);
            NoteCatalogueChange();
        }
    }
    if (failed.empty()) return 0;
    // The other entries are done and the catalogue stays usable: the caller hears of the
    // failure, and the log keeps the FIDs that were not found.
    RunLog().Output(3, "FL_Rename fatal error!!! FID:" + failed.substr(1));
    return -1;
}

int32_t FL_MoveFiles(const std::vector<int32_t>& FIDs, const std::vector<std::string>& paths, int32_t n)
{
    n = ClampCount(n, std::min(FIDs.size(), paths.size()));
    std::vector<int32_t> pos(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) pos[static_cast<size_t>(i)] = FL_FileIndex(FIDs[static_cast<size_t>(i)]);
    std::string last;
    int32_t d = -1;
    bool haveLast = false;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t p = pos[static_cast<size_t>(i)];
        if (p < 0) continue;
        const std::string& path = paths[static_cast<size_t>(i)];
        const std::string dir = AddBackSlash(PathDirName(path));
        const std::string name = PathFileName(path);
        if (!haveLast || dir != last) {
            d = AddFolder(dir, -1);
            last = dir;
            haveLast = true;
        }
        // A destination whose folder cannot be registered leaves the record where it was.
        if (d < 0 || name.empty()) continue;
        if (Rec(p).DID != d) {
            Rec(p).DID = d;
            FileOrderValid = false;
            NoteCatalogueChange();
        }
        if (Rec(p).FileName != name) {
            Rec(p).FileName = name;
            FileOrderValid = false;
            NoteCatalogueChange();
        }
    }
    return 0;
}

int32_t FL_FileCopy2(const std::vector<std::string>& paths, const std::vector<int32_t>& FIDs, int32_t n)
{
    n = ClampCount(n, std::min(FIDs.size(), paths.size()));
    std::vector<std::string> list(paths.begin(), paths.begin() + n);
    std::vector<int32_t> copies;
    FL_AddFiles(copies, list, n);
    std::vector<int32_t> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        a[static_cast<size_t>(i)] = FL_FileIndex(copies[static_cast<size_t>(i)]);
        b[static_cast<size_t>(i)] = FL_FileIndex(FIDs[static_cast<size_t>(i)]);
    }
    bool failed = false;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t dst = copies[static_cast<size_t>(i)], src = FIDs[static_cast<size_t>(i)];
        if (dst >= 0 && dst == src) continue; // the copy is the source's own record
        const int32_t pa = a[static_cast<size_t>(i)], pb = b[static_cast<size_t>(i)];
        if (pa < 0 || pb < 0) {
            failed = true;
            continue;
        }
        FilesFL_CopyPicInfo(dst, src);
        FL_CopyInfo(dst, src);
        Rec(pa).Pmd = Rec(pb).Pmd;
        NoteCatalogueChange();
    }
    if (!failed) return 0;
    platform::MsgBox("FL_FileCopy2 error!!!!", platform::vbOKOnly);
    return -1;
}

void FL_Delete(const std::vector<int32_t>& FIDs, int32_t n)
{
    n = ClampCount(n, FIDs.size());
    std::vector<int32_t> pos(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) pos[static_cast<size_t>(i)] = FL_FileIndex(FIDs[static_cast<size_t>(i)]);
    std::vector<int32_t> dropped;
    std::vector<char> marked;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t p = pos[static_cast<size_t>(i)];
        // A FID listed twice is a hole by its second turn.
        if (p < 0 || Rec(p).FID != FIDs[static_cast<size_t>(i)]) continue;
        FileRec& r = Rec(p);
        r.FID = -1;
        r.DID = -1;
        r.FileName.clear();
        if (marked.empty()) marked.assign(static_cast<size_t>(SlotCount()), 0);
        marked[static_cast<size_t>(p)] = 1;
        g_holeHint = std::min(g_holeHint, p);
        dropped.push_back(FIDs[static_cast<size_t>(i)]);
    }
    if (dropped.empty()) return;
    NoteCatalogueChange();
    RemoveMarked(marked);
    DelInfos(dropped);
    FilesFL_DelPicInfos(dropped);
    DeleteVFolderFIDs(dropped);
}

bool FL_IsKept(int32_t FID)
{
    if (!AnyKeptRecords()) return false;
    const int32_t p = FL_FileIndex(FID);
    return p >= 0 && IsKeptFile(FID, Rec(p).DID, Rec(p).FileName);
}

void FL_DelMissing(const std::vector<int32_t>& FIDs, int32_t n, int32_t DID)
{
    n = ClampCount(n, FIDs.size());
    std::vector<int32_t> held;
    if (FL_GetDirFIDs(held, DID) == 0) return;
    std::vector<int32_t> found(FIDs.begin(), FIDs.begin() + n);
    std::sort(found.begin(), found.end());
    std::vector<int32_t> gone;
    for (int32_t fid : held) {
        if (std::binary_search(found.begin(), found.end(), fid)) continue;
        // A record a kept journal entry names: its file is on a medium that is out, and the
        // entry's settle carries the record there once it is back.
        if (FL_IsKept(fid)) continue;
        gone.push_back(fid);
    }
    if (!gone.empty()) FL_Delete(gone, static_cast<int32_t>(gone.size()));
}

int32_t FL_CheckIndex()
{
    const int32_t nSlots = SlotCount();
    if (FileOrderCount < 0 || FileFIDOrder.size() != static_cast<size_t>(FileOrderCount) ||
        FileKeyOrder.size() != static_cast<size_t>(FileOrderCount))
        return -1;
    auto inTable = [&](int32_t p) { return p >= 0 && p < nSlots; };
    for (int32_t i = 0; i + 1 < FileOrderCount; ++i) {
        const int32_t a = FileFIDOrder[static_cast<size_t>(i)], b = FileFIDOrder[static_cast<size_t>(i) + 1];
        if (!inTable(a) || !inTable(b)) return -1;
        if (Rec(b).FID < Rec(a).FID || (Rec(b).FID == Rec(a).FID && Rec(a).FID >= 0)) return -1;
    }
    for (int32_t i = 0; i + 1 < FileOrderCount; ++i) {
        const int32_t a = FileKeyOrder[static_cast<size_t>(i)], b = FileKeyOrder[static_cast<size_t>(i) + 1];
        if (!inTable(a) || !inTable(b)) return -1;
        const int c = ComparePositions(a, b);
        if (c > 0 || (c == 0 && !IsHole(a))) return -1;
    }
    if (FileOrderCount > 0 && (!inTable(FileFIDOrder[0]) || !inTable(FileKeyOrder[0]))) return -1;
    return 0;
}

// ---------------------------------------------------------------- file information

namespace {

Table<FileInfoRec>& Infos()
{
    return FileInfoDB.Data;
}

int32_t InfoSlots()
{
    return UsedSlots(Infos());
}

FileInfoRec& Info(int32_t slot)
{
    return Infos().Recs[static_cast<size_t>(slot)];
}

} // namespace

void FL_InitInfo(FileInfoRec& rec)
{
    rec = FileInfoRec{};
    rec.FID = -1;
    rec.KeyCount = 0;
    rec.KeyIDs.ReDim(1);
}

int32_t FL_InfoIndex(int32_t FID)
{
    if (FID < 0) return -1;
    const int32_t nSlots = InfoSlots();
    for (int32_t s = 0; s < nSlots; ++s)
        if (Info(s).FID == FID) return s;
    return -1;
}

std::unordered_map<int32_t, int32_t> FL_InfoSlots()
{
    std::unordered_map<int32_t, int32_t> found;
    const int32_t nSlots = InfoSlots();
    for (int32_t s = 0; s < nSlots; ++s)
        if (Info(s).FID >= 0) found.emplace(Info(s).FID, s); // the first slot stands, as in FL_InfoIndex
    return found;
}

std::vector<int32_t> FL_InfoSlotsOf(const std::vector<int32_t>& FIDs, int32_t n)
{
    const size_t count = std::min(FIDs.size(), static_cast<size_t>(std::max(n, 0)));
    std::vector<int32_t> at(count, -1);
    // The wanted FIDs in an open-addressed table, each with the first slot holding its record.
    struct Entry {
        int32_t fid = -1;
        int32_t slot = -1;
    };
    size_t size = 16;
    while (size < 2 * count) size *= 2;
    std::vector<Entry> table(size);
    const size_t mask = size - 1;
    const auto home = [mask](int32_t fid) { return (static_cast<uint32_t>(fid) * 0x9E3779B1u >> 7) & mask; };
    const auto find = [&](int32_t fid) -> Entry* {
        for (size_t k = home(fid);; k = (k + 1) & mask) {
            if (table[k].fid == fid || table[k].fid < 0) return &table[k];
        }
    };
    size_t wanted = 0;
    for (size_t i = 0; i < count; ++i) {
        if (FIDs[i] < 0) continue;
        Entry* e = find(FIDs[i]);
        if (e->fid < 0) {
            e->fid = FIDs[i];
            ++wanted;
        }
    }
    const int32_t nSlots = InfoSlots();
    for (int32_t s = 0, placed = 0; s < nSlots && static_cast<size_t>(placed) < wanted; ++s) {
        const int32_t fid = Info(s).FID;
        if (fid < 0) continue;
        Entry* e = find(fid);
        if (e->fid == fid && e->slot < 0) {
            e->slot = s; // the first slot stands, as in FL_InfoIndex
            ++placed;
        }
    }
    for (size_t i = 0; i < count; ++i)
        if (FIDs[i] >= 0) at[i] = find(FIDs[i])->slot;
    return at;
}

const FileInfoRec* FL_InfoAt(int32_t slot) { return slot >= 0 && slot < InfoSlots() ? &Info(slot) : nullptr; }

int32_t FL_GetInfo(FileInfoRec& rec, int32_t FID)
{
    if (const int32_t s = FL_InfoIndex(FID); s >= 0) {
        rec = Info(s);
        return 1;
    }
    FL_InitInfo(rec);
    rec.FID = FID;
    return 0;
}

void FL_DelInfo(int32_t FID)
{
    if (const int32_t s = FL_InfoIndex(FID); s >= 0) {
        Info(s).FID = -1;
        NoteCatalogueChange();
    }
}

int32_t FL_SetInfo(const FileInfoRec& rec)
{
    if (rec.FileMemo.empty() && rec.KeyCount <= 0 && rec.FileTitle.empty()) {
        FL_DelInfo(rec.FID);
        return -1;
    }
    // A negative FID is no file: storing it would make a record nobody finds.
    if (rec.FID < 0) return -1;
    NoteCatalogueChange();
    int32_t freeSlot = -1;
    const int32_t nSlots = InfoSlots();
    for (int32_t s = 0; s < nSlots; ++s) {
        const int32_t f = Info(s).FID;
        if (f < 0) {
            if (freeSlot < 0) freeSlot = s;
        } else if (f == rec.FID) {
            Info(s) = rec;
            return 1;
        }
    }
    if (freeSlot < 0) {
        auto& t = Infos();
        freeSlot = nSlots;
        const int64_t upper = static_cast<int64_t>(t.Recs.Size()) - 1;
        if (nSlots >= upper) {
            t.Recs.Sized = true;
            t.Recs.Items.resize(static_cast<size_t>(nSlots) + 101);
        }
        t.Count = nSlots + 1;
    }
    Info(freeSlot) = rec;
    return 0;
}

void FL_CopyInfo(int32_t destFID, int32_t srcFID)
{
    FL_DelInfo(destFID);
    if (destFID < 0) return;
    FileInfoRec copy;
    if (FL_GetInfo(copy, srcFID) != 1) return;
    copy.FID = destFID;
    FL_SetInfo(copy);
}

void FL_DelKeyWord(int32_t keyID)
{
    const int32_t nSlots = InfoSlots();
    for (int32_t s = 0; s < nSlots; ++s) {
        FileInfoRec& r = Info(s);
        if (r.FID < 0) continue;
        const int32_t n = ClampCount(r.KeyCount, r.KeyIDs.Size());
        auto& ids = r.KeyIDs.Items;
        // Every occurrence: an ID left behind would later name whatever keyword takes it.
        const auto end = std::remove(ids.begin(), ids.begin() + n, keyID);
        const int32_t kept = static_cast<int32_t>(end - ids.begin());
        if (kept == n) continue;
        NoteCatalogueChange();
        r.KeyCount = kept;
        r.KeyIDs.Sized = true;
        ids.resize(static_cast<size_t>(kept) + 1);
        ids[static_cast<size_t>(kept)] = 0;
    }
}

// ---------------------------------------------------------------- picture information

bool PicInfoSorted = false;
std::vector<int32_t> PicSIDOrder;
int32_t PicSIDOrderCount = 0;

namespace {

Table<PicInfoRec>& Pics()
{
    return PicInfoDB.Data;
}

int32_t PicCount()
{
    return UsedSlots(Pics());
}

PicInfoRec& Pic(int32_t pos)
{
    return Pics().Recs[static_cast<size_t>(pos)];
}

// Removes the record at pos: the later ones move up, the freed slot at the end is cleared.
void RemovePicAt(int32_t pos)
{
    auto& items = Pics().Recs.Items;
    const int32_t n = PicCount();
    std::move(items.begin() + pos + 1, items.begin() + n, items.begin() + pos);
    items[static_cast<size_t>(n) - 1] = PicInfoRec{};
    Pics().Count = n - 1;
    NoteCatalogueChange();
}

void DeleteThumbnail(int32_t SID)
{
    if (SID >= 0) PicServices().DeleteSumnail(SID);
}

// The first record of the FID in slot order; -1 when none.
int32_t FirstPicOf(int32_t FID)
{
    if (PicInfoSorted) {
        int32_t p = FL_SearchPic(FID);
        while (p > 0 && Pic(p - 1).FID == FID) --p;
        return p;
    }
    const int32_t n = PicCount();
    for (int32_t s = 0; s < n; ++s)
        if (Pic(s).FID == FID) return s;
    return -1;
}

// FL_DelPicInfo of each listed FID in one pass over the table.
void DelPicInfos(const std::unordered_set<int32_t>& FIDs)
{
    if (FIDs.empty()) return;
    auto& items = Pics().Recs.Items;
    const int32_t n = PicCount();
    std::unordered_set<int32_t> pending = FIDs;
    int32_t w = 0;
    for (int32_t r = 0; r < n; ++r) {
        PicInfoRec& rec = items[static_cast<size_t>(r)];
        if (pending.erase(rec.FID)) {
            DeleteThumbnail(rec.SID);
            continue;
        }
        if (w != r) items[static_cast<size_t>(w)] = std::move(rec);
        ++w;
    }
    for (int32_t s = w; s < n; ++s) items[static_cast<size_t>(s)] = PicInfoRec{};
    Pics().Count = w;
    if (w != n) NoteCatalogueChange();
}

} // namespace

int32_t FL_GetPmd(int32_t FID)
{
    const int32_t p = FL_FileIndex(FID);
    return p < 0 ? -1 : Rec(p).Pmd;
}

int32_t FL_SetPmd(int32_t FID, int32_t state)
{
    const int32_t p = FL_FileIndex(FID);
    if (p < 0) return 0;
    const int32_t old = Rec(p).Pmd;
    Rec(p).Pmd = state;
    if (old != state) NoteCatalogueChange();
    return old;
}

void FL_SortPicInfo()
{
    if (PicInfoSorted) return;
    auto& t = Pics();
    if (!t.Recs.Sized || t.Recs.Size() == 0) t.Clear();
    const int32_t n = PicCount();
    t.Count = n;
    std::stable_sort(t.Recs.Items.begin(), t.Recs.Items.begin() + n,
                     [](const PicInfoRec& a, const PicInfoRec& b) { return a.FID < b.FID; });
    PicInfoSorted = true;
}

int32_t FL_SearchPic(int32_t FID)
{
    int32_t low = 0, high = PicCount();
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        const int32_t f = Pic(mid).FID;
        if (f == FID) return mid;
        if (FID < f) high = mid;
        else low = mid + 1;
    }
    return -1;
}

int32_t FL_PicIndex(int32_t FID)
{
    if (!PicInfoSorted) FL_SortPicInfo();
    return FL_SearchPic(FID);
}

int32_t FL_GetPicInfo(PicInfoRec& rec, int32_t FID)
{
    const int32_t p = FL_PicIndex(FID);
    if (p >= 0 && FID >= 0) {
        rec = Pic(p);
        return 1;
    }
    const int32_t pmd = FL_GetPmd(FID);
    if (pmd == 1) {
        FL_SetPmd(FID, -1);
        return -1;
    }
    return pmd;
}

int32_t FL_GetPicTypeNo(int32_t FID)
{
    if (FL_GetPmd(FID) != 1) return 0;
    const int32_t p = FL_PicIndex(FID);
    return p < 0 ? 0 : Pic(p).PicTypeNo;
}

int32_t FL_GetSumnail(int32_t FID, DibHandle& dib)
{
    dib = 0;
    const int32_t p = FID < 0 ? -1 : FL_PicIndex(FID);
    if (p < 0) {
        const int32_t pmd = FL_GetPmd(FID);
        if (pmd != 1) return pmd;
        FL_SetPmd(FID, -1);
        return -1;
    }
    const PicInfoRec rec = Pic(p);
    if (rec.SID >= 0) {
        dib = PicServices().GetSumnailDib(rec.SID, rec.PicWidth, rec.PicHeight);
        if (dib) return 1;
    }
    FL_SetPmd(FID, -1);
    return -1;
}

void FL_ClearPicInfo(int32_t FID)
{
    FL_SetPmd(FID, -1);
    FL_DelPicInfo(FID);
}

int32_t FL_PutPicInfo(const PicInfoRec& rec)
{
    NoteCatalogueChange();
    auto& t = Pics();
    if (!t.Recs.Sized || t.Recs.Size() == 0) t.Clear();
    const int32_t n = PicCount();
    t.Count = n;
    const int32_t a = rec.FID;
    const int32_t last = n > 0 ? Pic(n - 1).FID : a - 1;
    int32_t at = n;
    if (!(last < a)) {
        for (int32_t s = 0; s < n; ++s) {
            if (Pic(s).FID == a) {
                Pic(s) = rec;
                return s;
            }
            if (Pic(s).FID > a) {
                at = s;
                break;
            }
        }
    }
    // The array keeps a spare slot beyond the count and grows by 100 slots.
    if (static_cast<size_t>(n) + 1 >= t.Recs.Size()) t.Recs.Items.resize(static_cast<size_t>(n) + 101);
    auto& items = t.Recs.Items;
    std::move_backward(items.begin() + at, items.begin() + n, items.begin() + n + 1);
    items[static_cast<size_t>(at)] = rec;
    t.Count = n + 1;
    return at;
}

void FL_DelPicInfo(int32_t FID)
{
    const int32_t p = FirstPicOf(FID);
    if (p < 0) return;
    DeleteThumbnail(Pic(p).SID);
    RemovePicAt(p);
}

void FL_CopyPicInfo(int32_t destFID, int32_t srcFID)
{
    if (destFID < 0) return;
    FL_DelPicInfo(destFID);
    const int32_t p = srcFID < 0 ? -1 : FL_PicIndex(srcFID);
    if (p < 0) return;
    PicInfoRec copy = Pic(p);
    copy.FID = destFID;
    copy.SID = copy.SID >= 0 ? PicServices().CopySumnail(copy.SID) : -1;
    FL_PutPicInfo(copy);
}

namespace {

// What an analysis leaves behind, once the picture was read (dib 0: no type read it): the
// thumbnail stored, the record and Pmd set, the folder's memo text added. dib stays the caller's.
void StoreAnalysis(int32_t FID, const std::string& path, PicInfoRec rec, DibHandle dib)
{
    rec.FID = FID;
    int32_t state = 0;
    if (dib) {
        rec.SID = PicServices().AddSumnail(dib, rec);
        // A thumbnail that cannot be stored leaves everything as it was, to try again later.
        if (rec.SID < 0) return;
        // The record replaced takes its own thumbnail with it: nothing else refers to it.
        if (const int32_t old = FL_PicIndex(FID); old >= 0 && Pic(old).SID != rec.SID) DeleteThumbnail(Pic(old).SID);
        FL_PutPicInfo(rec);
        state = 1;
    } else {
        FL_DelPicInfo(FID);
    }
    FL_SetPmd(FID, state);
    if (Settings.PicMemoType >= 1) {
        std::string text;
        PicServices().ReadInfoTxtMemo(text, path, Settings.PicMemoType);
        if (!text.empty()) {
            FileInfoRec info;
            FL_GetInfo(info, FID);
            // The folder's text goes in once: a memo that holds it already is left alone.
            if (info.FileMemo.find(text) == std::string::npos) {
                info.FileMemo += text;
                info.FID = FID;
                FL_SetInfo(info);
            }
        }
    }
}

} // namespace

void FL_PicAnalize(int32_t FID)
{
    DibHandle dib = 0;
    try {
        if (!IsFIDExist(FID)) return;
        PicInfoRec rec{};
        rec.FID = FID;
        const std::string path = FL_GetPath(FID);
        bool memoryShort = false;
        dib = PicServices().AnalizePicFileOrWait(path, rec, memoryShort);
        // A read not made for want of memory is no verdict on the file: it is left as it was, to
        // be read again when memory allows.
        if (!memoryShort) StoreAnalysis(FID, path, rec, dib);
    } catch (...) {
    }
    if (dib) KAVREL(PicIO_DibFree)(dib);
}

void FL_PicAnalizePrepared(int32_t FID, const PicInfoRec& rec, DibHandle dib)
{
    try {
        // The file may have gone while it was read elsewhere: then it is as if never analysed.
        if (!IsFIDExist(FID)) return;
        StoreAnalysis(FID, FL_GetPath(FID), rec, dib);
    } catch (...) {
    }
}

void FL_MakeSIDIndex()
{
    std::vector<SortIdxRec> sort;
    const int32_t n = PicCount();
    for (int32_t s = 0; s < n; ++s) {
        const PicInfoRec& r = Pic(s);
        if (r.FID >= 0 && r.SID >= 0) sort.push_back(SortIdxRec{r.SID, 0, s, 0});
    }
    std::stable_sort(sort.begin(), sort.end(), [](const SortIdxRec& a, const SortIdxRec& b) { return a.Key1 < b.Key1; });
    PicSIDOrder.resize(sort.size());
    for (size_t i = 0; i < sort.size(); ++i) PicSIDOrder[i] = sort[i].Index;
    PicSIDOrderCount = static_cast<int32_t>(sort.size());
}

int32_t FL_SearchSID(int32_t SID)
{
    const int32_t n = std::min<int32_t>(PicSIDOrderCount, static_cast<int32_t>(PicSIDOrder.size()));
    const int32_t nPics = PicCount();
    int32_t low = 0, high = n;
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        const int32_t pos = PicSIDOrder[static_cast<size_t>(mid)];
        // An order older than the table never reads past it.
        if (pos < 0 || pos >= nPics) return -1;
        const int32_t s = Pic(pos).SID;
        if (s == SID) return pos;
        if (SID < s) high = mid;
        else low = mid + 1;
    }
    return -1;
}

int32_t FL_SIDToFID(int32_t SID)
{
    if (SID < 0) return -1;
    const int32_t p = FL_SearchSID(SID);
    return p < 0 ? -1 : Pic(p).FID;
}

// The real picture-information table behind the file table's seam.
void FileListPicInfoTable::FL_DelPicInfo(int32_t FID) { ::FL_DelPicInfo(FID); }
void FileListPicInfoTable::FL_DelPicInfos(const std::vector<int32_t>& FIDs)
{
    DelPicInfos(std::unordered_set<int32_t>(FIDs.begin(), FIDs.end()));
}
void FileListPicInfoTable::FL_CopyPicInfo(int32_t destFID, int32_t srcFID) { ::FL_CopyPicInfo(destFID, srcFID); }
void FileListPicInfoTable::ResetPicInfoOrder()
{
    PicInfoSorted = false;
    FL_SortPicInfo();
}

// ---------------------------------------------------------------- optimise and sizes

int64_t Utf16Length(std::string_view text)
{
    int64_t units = 0;
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool valid = len > 0 && i + len <= text.size();
        for (size_t k = 1; valid && k < len; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (!valid) {
            ++units;
            ++i;
            continue;
        }
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

namespace {

// Whole hours since the epoch of a catalogue date, after rounding to whole seconds.
int64_t HourOf(double date)
{
    const double seconds = std::nearbyint(date * 86400.0);
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e15) return 0;
    const auto s = static_cast<int64_t>(seconds);
    return s >= 0 ? s / 3600 : -((-s + 3599) / 3600);
}

// Gone for sure: the file system answers that no such entry exists (ENOENT); an unreadable
// folder, an I/O error or a path the drive table cannot map is no proof.
bool FileGone(const std::string& path)
{
    const std::string host = kvdisk::Host(path);
    if (host.empty()) return false;
    platform::host::EntryStat st;
    const int e = platform::host::StatPath(host, st);
    return e == ENOENT;
}

template <class T, class F>
int64_t SumSlots(const Table<T>& t, F size)
{
    const int32_t n = UsedSlots(t);
    int64_t total = 0;
    for (int32_t s = 0; s < n; ++s) total += size(t.Recs[static_cast<size_t>(s)]);
    return total;
}

int64_t SideCount(int32_t count)
{
    return std::max<int32_t>(count, 0);
}

// The total length of the data folder's files named prefix + six characters + ".dat".
int64_t DataFilesSize(const char* prefix)
{
    try {
        std::vector<std::string> names;
        const int32_t n = ListDirFiles(DataBasePath, names);
        int64_t total = 0;
        for (int32_t i = 0; i < n; ++i) {
            const std::string& name = names[static_cast<size_t>(i)];
            if (name.size() != 12 || name.compare(0, 2, prefix) != 0 || name.compare(8, 4, ".dat") != 0) continue;
            platform::host::EntryStat st;
            const std::string host = kvdisk::Host(DataBasePath + name);
            if (!host.empty() && platform::host::StatPath(host, st) == 0 && st.IsFile())
                total += static_cast<int64_t>(std::min<uint64_t>(st.size, INT64_MAX / 4));
        }
        return total;
    } catch (...) {
        return 0;
    }
}

} // namespace

int32_t FL_InDirList(int32_t DID, const std::vector<int32_t>& DIDs, int32_t n)
{
    n = ClampCount(n, DIDs.size());
    std::vector<int32_t> chain;
    ListParentFolder(chain, DID);
    for (int32_t d : chain)
        if (std::find(DIDs.begin(), DIDs.begin() + n, d) != DIDs.begin() + n) return -1;
    return 0;
}

void FL_Optimize()
{
    // The album folders and every registered folder below them. Asking per file folder whether
    // an ancestor is an album folder (FL_InDirList) would register the missing ancestors on the
    // way: the optimise would grow the catalogue it is meant to shrink, and report a negative
    // figure when nothing was dropped.
    std::unordered_set<int32_t> inAlbums;
    {
        std::vector<int32_t> albums, tree;
        const int32_t nAlbums = std::max<int32_t>(ListAlbumDID(albums), 0);
        for (int32_t i = 0; i < nAlbums && static_cast<size_t>(i) < albums.size(); ++i) {
            const int32_t DID = albums[static_cast<size_t>(i)];
            inAlbums.insert(DID);
            if (ListFolderTree(tree, DID) > 0) inAlbums.insert(tree.begin(), tree.end());
        }
    }
    int32_t lastDID = -1, lastVID = -1;
    bool online = false;
    bool lastInAlbums = false;
    const int64_t nowHour = HourOf(FL_Now());
    const int64_t limit = static_cast<int64_t>(Settings.DelPeriod) * 24;

    std::unordered_set<int32_t> withInfo;
    {
        const int32_t nInfo = InfoSlots();
        for (int32_t s = 0; s < nInfo; ++s)
            if (Info(s).FID >= 0) withInfo.insert(Info(s).FID);
    }

    auto& items = Files().Recs.Items;
    const int32_t n = SlotCount();
    int32_t count = n; // the table count as the one-by-one shifting would see it
    int32_t w = 0;     // the slot being examined in that shifting: the records kept so far
    std::unordered_set<int32_t> dropped;
    std::vector<int32_t> droppedList;
    for (int32_t r = 0; r < n; ++r) {
        if (w % 100 == 0) {
            const double p = std::nearbyint(static_cast<double>(w) / count * 100.0);
            ShowMainWinCaption(std::string(kAppTitle) + " - 最適化中(" + std::to_string(static_cast<int64_t>(p)) +
                               " ％)");
        }
        FileRec& rec = items[static_cast<size_t>(r)];
        if (rec.FID >= 0) {
            if (rec.DID != lastDID) {
                const int32_t v = GetFolderVID(rec.DID);
                if (v != lastVID) {
                    online = IsVolumeOnline(v, true);
                    lastVID = v;
                }
                lastDID = rec.DID;
                lastInAlbums = inAlbums.count(rec.DID) != 0;
            }
            bool drop = false;
            if (online) {
                const std::string folder = GetFolderPath(rec.DID);
                drop = !folder.empty() && FileGone(folder + rec.FileName);
            }
            if (!drop && !lastInAlbums) drop = nowHour - HourOf(rec.UseDate) >= limit;
            // A record a kept journal entry names waits for its settle, info or none.
            if (drop && !withInfo.count(rec.FID) && !IsKeptFile(rec.FID, rec.DID, rec.FileName)) {
                dropped.insert(rec.FID);
                droppedList.push_back(rec.FID);
                rec.FID = -1;
            }
        }
        if (rec.FID < 0) {
            --count;
            continue;
        }
        if (w != r) items[static_cast<size_t>(w)] = std::move(rec);
        ++w;
    }
    for (int32_t s = w; s < n; ++s) items[static_cast<size_t>(s)] = FileRec{};
    Files().Count = w;
    // The compaction moves records even when none was dropped.
    NoteCatalogueChange();
    DelPicInfos(dropped);
    // A dropped FID is handed out again later: no virtual folder may keep it.
    if (!droppedList.empty()) DeleteVFolderFIDs(droppedList);
    FileOrderValid = false;
    g_holeHint = 0;
}

int32_t FL_GetDBSize(int32_t FID)
{
    const int32_t p = FL_FileIndex(FID);
    if (p < 0) return 0;
    int64_t size = 64 + 2 * Utf16Length(Rec(p).FileName);
    if (const int32_t s = FL_InfoIndex(FID); s >= 0) {
        const FileInfoRec& info = Info(s);
        size += 32 + 4 * static_cast<int64_t>(std::max(info.KeyCount, 0)) + 2 * Utf16Length(info.FileMemo) +
                2 * Utf16Length(info.FileTitle);
    }
    PicInfoRec pic;
    if (FL_GetPicInfo(pic, FID) == 1) size += 60 + (pic.SID >= 0 ? PicServices().GetSumnailSize(pic.SID) : 0);
    return static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
}

int64_t GetMainDBSize()
{
    int64_t size = 128;
    size += SumSlots(DataBase.PicTypes, [](const PicTypeRec& r) {
        int64_t s = 72 + 2 * (Utf16Length(r.SpiFile) + Utf16Length(r.TypeName)) +
                    4 * static_cast<int64_t>(std::max(r.nNoProg, 0));
        const size_t nSfx = std::min<size_t>(static_cast<size_t>(std::max(r.nSfx, 0)), r.SfxList.Size());
        for (size_t i = 0; i < nSfx; ++i) s += 2 * Utf16Length(r.SfxList[i]);
        return s;
    });
    size += SumSlots(DataBase.Programs,
                     [](const ProgramRec& r) { return 44 + 2 * (Utf16Length(r.ProgPath) + Utf16Length(r.ProgTitle)); });
    size += SumSlots(DataBase.Bunruis, [](const BunruiRec& r) { return 32 + 2 * Utf16Length(r.Name); });
    size += SumSlots(DataBase.KeyWords, [](const KeyWordRec& r) { return 24 + 2 * Utf16Length(r.Name); });
    size += SumSlots(DataBase.Volumes,
                     [](const VolumeRec& r) { return 60 + 2 * (Utf16Length(r.Root) + Utf16Length(r.Label)); });
    size += SumSlots(DataBase.Folders, [](const FolderRec& r) { return 44 + 2 * Utf16Length(r.Path); });
    size += SumSlots(DataBase.Albums, [](const AlbumRec& r) {
        return 56 + 2 * Utf16Length(r.Name) + 4 * static_cast<int64_t>(std::max(r.nDID, 0));
    });
    return size;
}

int64_t GetPicInfoDBSize() { return 16 + 60 * SideCount(PicInfoDB.Data.Count); }

int64_t GetFileDBSize()
{
    return 16 + SumSlots(FileDB.Data, [](const FileRec& r) { return 64 + 2 * Utf16Length(r.FileName); });
}

int64_t GetFileInfoDBSize()
{
    return 16 + SumSlots(FileInfoDB.Data, [](const FileInfoRec& r) {
               return 32 + 4 * static_cast<int64_t>(std::max(r.KeyCount, 0)) + 2 * Utf16Length(r.FileMemo);
           });
}

int64_t GetFileExDBSize() { return 16 + 52 * SideCount(FileExDB.Data.Count); }

int64_t GetSumnailDBSize() { return 16 + 40 * SideCount(SumnailDB.Data.Count); }

int64_t GetSumnailDataSize() { return DataFilesSize("SD"); }

int64_t GetIconDataSize() { return DataFilesSize("ID"); }

int64_t GetDataBaseSize()
{
    return GetMainDBSize() + GetPicInfoDBSize() + GetFileDBSize() + GetFileInfoDBSize() + GetFileExDBSize() +
           GetSumnailDBSize() + GetSumnailDataSize() + GetIconDataSize();
}

// ---------------------------------------------------------------- the file table behind the seams

// The folder and volume tables reach the file table through their seams; these are the real
// answers, kept here so that neither table's module calls back into the file table's.
int32_t FileListFolderTable::FL_GetDirFIDs(std::vector<int32_t>& FIDs, int32_t DID)
{
    return ::FL_GetDirFIDs(FIDs, DID);
}

void FileListFolderTable::FL_Delete(const std::vector<int32_t>& FIDs, int32_t n)
{
    ::FL_Delete(FIDs, n);
}

int32_t FileListVolumeTable::FL_AddFile(const std::string& path)
{
    return ::FL_AddFile(path);
}
