// The stand-in catalogue of the thumbnail store's and queue's tests (declared with the seams).
// It lives apart from the seams because clearing a file's picture information deletes its
// thumbnail from the store, and the store itself reaches the catalogue through the seams.
#include "SumnailSeams.h"

#include "modSumCtrl.h"

std::string SumnailCatalogueStandIn::FL_GetPath(int32_t FID)
{
    const auto it = files.find(FID);
    return it == files.end() ? std::string() : it->second.path;
}

int32_t SumnailCatalogueStandIn::FL_GetPmd(int32_t FID)
{
    const auto it = files.find(FID);
    return it == files.end() ? -1 : it->second.Pmd;
}

int32_t SumnailCatalogueStandIn::FL_PicAnalize(int32_t FID)
{
    analysed.push_back(FID);
    if (analize) return analize(FID);
    const auto it = files.find(FID);
    if (it == files.end()) return 0;
    it->second.Pmd = 0;
    return 0;
}

int32_t SumnailCatalogueStandIn::FL_PicAnalizePrepared(int32_t FID, const PicInfoRec& rec, DibHandle dib)
{
    prepared.push_back(Prepared{FID, rec, dib != 0});
    const int32_t state = dib ? 1 : 0;
    const auto it = files.find(FID);
    if (it != files.end()) it->second.Pmd = state;
    return state;
}

void SumnailCatalogueStandIn::FL_MakeSIDIndex()
{
    sidIndex_.clear();
    for (const auto& [fid, e] : files)
        if (fid >= 0 && e.Pmd == 1 && e.SID >= 0) sidIndex_[e.SID] = fid;
}

int32_t SumnailCatalogueStandIn::FL_SIDToFID(int32_t SID)
{
    const auto it = sidIndex_.find(SID);
    return it == sidIndex_.end() ? -1 : it->second;
}

void SumnailCatalogueStandIn::FL_ClearPicInfo(int32_t FID)
{
    cleared.push_back(FID);
    const auto it = files.find(FID);
    if (it == files.end()) return;
    if (it->second.SID >= 0) DeleteSumnail(it->second.SID);
    it->second.Pmd = -1;
    it->second.SID = -1;
}
