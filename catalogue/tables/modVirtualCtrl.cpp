/*
 * Keeps an ordered table of named FID lists in memory, shared by every function here through
 * VFolders and VFolderCount. Callers hold a VFID, which VFolderIndex turns into a slot by a linear
 * walk; the slot order is the order ListVFolder reports. A negative VFID marks a free slot. Both
 * the table and each FID list may have array elements beyond their count, and those are leftovers
 * that must not be read as entries.
 */
#include "modVirtualCtrl.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>

int32_t VFolderCount = 0;
std::vector<VFolderRec> VFolders(1);

namespace {

// Slots in use; a count beyond the array is read as the array.
int32_t SlotCount()
{
    // The size is capped at INT32_MAX before the cast so that it can't turn negative. A count of 5
    // over 3 elements gives 3, and a negative count gives 0.
    return std::clamp<int32_t>(VFolderCount, 0, static_cast<int32_t>(std::min<size_t>(VFolders.size(), INT32_MAX)));
}

// Valid entries of a folder; a count beyond its array is read as the array.
int32_t ValidCount(const VFolderRec& f)
{
    return std::clamp<int32_t>(f.FIDCount, 0, static_cast<int32_t>(std::min<size_t>(f.FIDs.size(), INT32_MAX)));
}

// Removes the first valid entry equal to FID, the last valid entry taking its place.
void RemoveFirst(VFolderRec& f, int32_t FID)
{
    // Order is given up to avoid shifting: removing 7 from 4, 7, 9, 2 leaves 4, 2, 9 with a count
    // of 3. The array itself keeps its size.
    const int32_t n = ValidCount(f);
    for (int32_t i = 0; i < n; ++i) {
        if (f.FIDs[static_cast<size_t>(i)] != FID) continue;
        if (i != n - 1) f.FIDs[static_cast<size_t>(i)] = f.FIDs[static_cast<size_t>(n) - 1];
        f.FIDCount = n - 1;
        return;
    }
}

} // namespace

void ClearVFolders()
{
    VFolderCount = 0;
    VFolders.assign(1, VFolderRec{});
}

int32_t VFolderIndex(int32_t VFID)
{
    // A negative VFID would otherwise match the first free slot.
    if (VFID < 0) return -1;
    const int32_t used = SlotCount();
    for (int32_t s = 0; s < used; ++s)
        if (VFolders[static_cast<size_t>(s)].VFID == VFID) return s;
    return -1;
}

// Takes the first free slot, else appends. The new VFID is the highest in use plus one, so 0, 5, 2
// gives 6, and the highest VFID is given out again once its folder is deleted. Neither the name
// nor the FIDs are checked for duplicates.
int32_t AddVFolder(const std::string& name, const std::vector<int32_t>& FIDs, int32_t n)
{
    n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(std::min<size_t>(FIDs.size(), INT32_MAX)));
    const int32_t used = SlotCount();
    int32_t maxVFID = -1, target = -1;
    for (int32_t s = 0; s < used; ++s) {
        const int32_t v = VFolders[static_cast<size_t>(s)].VFID;
        if (v < 0) {
            if (target < 0) target = s;
        } else {
            maxVFID = std::max(maxVFID, v);
        }
    }
    // Leaves before anything changes, as maxVFID + 1 would overflow.
    if (maxVFID == INT32_MAX) return -1;
    const bool append = target < 0;
    if (append) {
        target = used;
        if (VFolders.size() <= static_cast<size_t>(used)) VFolders.resize(static_cast<size_t>(used) + 1);
    }
    // The reference must be taken after the resize, which may move the records.
    VFolderRec& f = VFolders[static_cast<size_t>(target)];
    f.VFID = maxVFID + 1;
    f.VFName = name;
    f.FIDCount = n;
    f.FIDs.assign(FIDs.begin(), FIDs.begin() + n);
    if (append) VFolderCount = used + 1;
    return f.VFID;
}

void DeleteVFolder(int32_t VFID)
{
    const int32_t s = VFolderIndex(VFID);
    if (s < 0) return;
    const int32_t used = SlotCount();
    // Later folders shift down one slot, so their order survives but slot numbers obtained earlier
    // no longer hold.
    for (int32_t i = s; i + 1 < used; ++i) VFolders[static_cast<size_t>(i)] = VFolders[static_cast<size_t>(i) + 1];
    VFolderCount = used - 1;
}

void SwapVFolder(int32_t VFID1, int32_t VFID2)
{
    const int32_t a = VFolderIndex(VFID1), b = VFolderIndex(VFID2);
    if (a < 0 || b < 0) return;
    // Whole records trade slots, VFID included, so callers' VFIDs still find the same folders and
    // only the listing order changes.
    std::swap(VFolders[static_cast<size_t>(a)], VFolders[static_cast<size_t>(b)]);
}

int32_t GetVFolderCount()
{
    return VFolderCount;
}

int32_t ListVFolder(std::vector<int32_t>& VFIDs, std::vector<std::string>& names)
{
    VFIDs.clear();
    names.clear();
    const int32_t used = SlotCount();
    for (int32_t s = 0; s < used; ++s) {
        const VFolderRec& f = VFolders[static_cast<size_t>(s)];
        if (f.VFID < 0) continue;
        VFIDs.push_back(f.VFID);
        names.push_back(f.VFName);
    }
    return static_cast<int32_t>(VFIDs.size());
}

std::string GetVFolderName(int32_t VFID)
{
    const int32_t s = VFolderIndex(VFID);
    return s < 0 ? std::string() : VFolders[static_cast<size_t>(s)].VFName;
}

int32_t RenameVFolder(int32_t VFID, const std::string& name)
{
    const int32_t s = VFolderIndex(VFID);
    if (s < 0) return -1;
    VFolders[static_cast<size_t>(s)].VFName = name;
    return 0;
}

// For an unregistered VFID the caller's FIDs stay untouched; an empty folder clears them and
// returns 0.
int32_t GetVFolderFIDs(int32_t VFID, std::vector<int32_t>& FIDs)
{
    const int32_t s = VFolderIndex(VFID);
    if (s < 0) return -1;
    const VFolderRec& f = VFolders[static_cast<size_t>(s)];
    const int32_t n = ValidCount(f);
    FIDs.assign(f.FIDs.begin(), f.FIDs.begin() + n);
    return n;
}

int32_t AddVFolderFID(int32_t VFID, int32_t FID)
{
    const int32_t s = VFolderIndex(VFID);
    if (s < 0) return -1;
    VFolderRec& f = VFolders[static_cast<size_t>(s)];
    const int32_t n = ValidCount(f);
    // The search ends at the valid count, so a leftover of a removed FID doesn't pass for a
    // present one.
    if (std::find(f.FIDs.begin(), f.FIDs.begin() + n, FID) != f.FIDs.begin() + n) return 0;
    // May shrink the array as well as grow it, dropping leftovers so that the new FID lands right
    // after the last valid entry.
    f.FIDs.resize(static_cast<size_t>(n) + 1);
    f.FIDs[static_cast<size_t>(n)] = FID;
    f.FIDCount = n + 1;
    return 0;
}

void DeleteVFolderFID(int32_t FID)
{
    const int32_t used = SlotCount();
    for (int32_t s = 0; s < used; ++s)
        if (VFolders[static_cast<size_t>(s)].VFID >= 0) RemoveFirst(VFolders[static_cast<size_t>(s)], FID);
}

void DeleteVFolderFIDs(const std::vector<int32_t>& FIDs)
{
    if (FIDs.empty()) return;
    // The sorted copy serves only the membership test; removals follow the caller's order, which
    // decides which entry fills which gap.
    std::vector<int32_t> sorted(FIDs);
    std::sort(sorted.begin(), sorted.end());
    const int32_t used = SlotCount();
    for (int32_t s = 0; s < used; ++s) {
        VFolderRec& f = VFolders[static_cast<size_t>(s)];
        if (f.VFID < 0) continue;
        int32_t n = ValidCount(f);
        // The entries of the listed FIDs, each FID's positions in ascending order, so that the
        // removals below happen as one removal per FID in list order would make them.
        std::map<int32_t, std::set<int32_t>> where;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t fid = f.FIDs[static_cast<size_t>(i)];
            if (std::binary_search(sorted.begin(), sorted.end(), fid)) where[fid].insert(i);
        }
        if (where.empty()) continue;
        // With entries 5, 8, 5, 3 and the list 5, 3: removing the first 5 moves 3 to the front,
        // then removing 3 moves the other 5 there, leaving 5, 8. A FID listed twice loses up to
        // two entries.
        for (const int32_t fid : FIDs) {
            auto it = where.find(fid);
            if (it == where.end() || it->second.empty()) continue;
            const int32_t pos = *it->second.begin();
            it->second.erase(it->second.begin());
            const int32_t last = n - 1;
            if (pos != last) {
                const int32_t moved = f.FIDs[static_cast<size_t>(last)];
                f.FIDs[static_cast<size_t>(pos)] = moved;
                // The moved entry may itself be awaiting removal, so its recorded position must
                // follow it; a stale one would point past the shrunken range.
                if (auto m = where.find(moved); m != where.end()) {
                    m->second.erase(last);
                    m->second.insert(pos);
                }
            }
            n = last;
        }
        f.FIDCount = n;
    }
}
