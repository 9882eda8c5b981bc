#include "modSearchList.h"

#include "CatalogueState.h"
#include "LibraryBinding.h"
#include "Sort.h"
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

    std::vector<SortIdxRec> folders(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) folders[static_cast<size_t>(i)] = SortIdxRec{dids[static_cast<size_t>(i)], 0, i, 0};
    const auto& recs = FileDB.Data.Recs.Items;
    const int32_t nSlots = std::clamp<int32_t>(FileDB.Data.Count, 0, static_cast<int32_t>(recs.size()));
    std::vector<SortIdxRec> files(static_cast<size_t>(nSlots));
    for (int32_t s = 0; s < nSlots; ++s) files[static_cast<size_t>(s)] = SortIdxRec{recs[static_cast<size_t>(s)].DID, 0, s, 0};
    if (n > 1) KAVREL(QuickSortList)(folders.data(), n, 0);
    if (nSlots > 1) KAVREL(QuickSortList)(files.data(), nSlots, 0);

    // One merge pass over both sorted lists. Only the file cursor moves on a match, so a folder
    // listed twice finds its files already passed the second time.
    FIDs.assign(1001, 0);
    positions.assign(1001, -1);
    int32_t count = 0;
    int32_t m = 0;
    int32_t k = 0;
    while (m < n && k < nSlots) {
        const int32_t dkey = folders[static_cast<size_t>(m)].Key1;
        const int32_t fkey = files[static_cast<size_t>(k)].Key1;
        if (dkey == fkey) {
            const FileRec& r = recs[static_cast<size_t>(files[static_cast<size_t>(k)].Index)];
            if (dkey >= 0 && r.FID >= 0) {
                if (static_cast<size_t>(count) >= FIDs.size()) {
                    FIDs.resize(FIDs.size() + 1000);
                    positions.resize(FIDs.size(), -1);
                }
                positions[static_cast<size_t>(count)] = files[static_cast<size_t>(k)].Index;
                FIDs[static_cast<size_t>(count++)] = r.FID;
            }
            ++k;
        } else if (dkey < fkey) {
            ++m;
        } else {
            ++k;
        }
    }
    return count;
}
