#include "modSearchList.h"

#include "CatalogueState.h"
#include "modAlbumCtrl.h"
#include "modFolderCtrl.h"

#include <algorithm>

int32_t ListSearchDID(std::vector<int32_t>& DIDs, int32_t location, int16_t SubFlg)
{
    std::vector<int32_t> base;
    int32_t n = 0;
    if (location < 0) {
        n = ListSearchAlbumDID(base);
    } else if (IsAlbumSearch(location)) {
        n = GetAlbumDIDs(location, base);
    }
    n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(base.size()));
    if (DIDs.size() < static_cast<size_t>(n)) DIDs.resize(static_cast<size_t>(n));
    std::copy(base.begin(), base.begin() + n, DIDs.begin());
    int32_t count = n;
    if (SubFlg != 0) {
        // Only the base folders are expanded: a folder that is both a base folder and below
        // another one occurs twice, which the file merge tolerates.
        std::vector<int32_t> below;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t m = ListFolderTree(below, base[static_cast<size_t>(i)]);
            if (m <= 0) continue;
            const size_t need = static_cast<size_t>(count) + static_cast<size_t>(m);
            if (DIDs.size() < need) DIDs.resize(need + 100);
            std::copy(below.begin(), below.begin() + m, DIDs.begin() + count);
            count += m;
        }
    }
    return count;
}

int32_t ListSearchFID(std::vector<int32_t>& FIDs, int32_t location, int16_t SubFlg)
{
    std::vector<int32_t> positions;
    return ListSearchFIDSlots(FIDs, positions, location, SubFlg);
}

int32_t ListSearchFIDSlots(std::vector<int32_t>& FIDs, std::vector<int32_t>& positions, int32_t location, int16_t SubFlg)
{
    std::vector<int32_t> dids;
    const int32_t n = ListSearchDID(dids, location, SubFlg);
    if (n == 0) return 0;

    // The location's folders, each once, ascending; a folder's place in this list is the group
    // its files go to.
    std::vector<int32_t> folders(dids.begin(), dids.begin() + n);
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    folders.erase(folders.begin(), std::lower_bound(folders.begin(), folders.end(), 0));

    const auto& recs = FileDB.Data.Recs.Items;
    const int32_t nSlots = std::clamp<int32_t>(FileDB.Data.Count, 0, static_cast<int32_t>(recs.size()));
    // Folder IDs are small table numbers: a table from ID to group, unless an ID is far larger
    // than the tables (then a binary search of the list).
    std::vector<int32_t> groupOf;
    if (!folders.empty() && folders.back() <= 4 * (static_cast<int64_t>(nSlots) + n) + 65536) {
        groupOf.assign(static_cast<size_t>(folders.back()) + 1, -1);
        for (size_t g = 0; g < folders.size(); ++g) groupOf[static_cast<size_t>(folders[g])] = static_cast<int32_t>(g);
    }
    auto group = [&](int32_t did) -> int32_t {
        if (did < 0 || folders.empty() || did > folders.back()) return -1;
        if (!groupOf.empty()) return groupOf[static_cast<size_t>(did)];
        const auto it = std::lower_bound(folders.begin(), folders.end(), did);
        return it != folders.end() && *it == did ? static_cast<int32_t>(it - folders.begin()) : -1;
    };

    // One pass over the file table finds each file's group, a second places the files group by
    // group (a counting sort): folder by folder in ascending ID, within a folder in table order.
    std::vector<int32_t> slotGroup(static_cast<size_t>(nSlots), -1);
    std::vector<int32_t> start(folders.size() + 1, 0);
    for (int32_t s = 0; s < nSlots; ++s) {
        const FileRec& r = recs[static_cast<size_t>(s)];
        if (r.FID < 0) continue;
        const int32_t g = group(r.DID);
        if (g < 0) continue;
        slotGroup[static_cast<size_t>(s)] = g;
        ++start[static_cast<size_t>(g) + 1];
    }
    for (size_t g = 1; g < start.size(); ++g) start[g] += start[g - 1];
    const int32_t count = start.back();

    FIDs.assign(std::max<size_t>(1001, static_cast<size_t>(count)), 0);
    positions.assign(FIDs.size(), -1);
    for (int32_t s = 0; s < nSlots; ++s) {
        const int32_t g = slotGroup[static_cast<size_t>(s)];
        if (g < 0) continue;
        const auto at = static_cast<size_t>(start[static_cast<size_t>(g)]++);
        positions[at] = s;
        FIDs[at] = recs[static_cast<size_t>(s)].FID;
    }
    return count;
}
