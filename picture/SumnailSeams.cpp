#include "SumnailSeams.h"

#include "modBackup.h"
#include "modFileListCtrl.h"
#include "modSumCtrl.h"

std::string CatalogueSumnailSeam::FL_GetPath(int32_t FID) { return ::FL_GetPath(FID); }

int32_t CatalogueSumnailSeam::FL_GetPmd(int32_t FID) { return ::FL_GetPmd(FID); }

int32_t CatalogueSumnailSeam::FL_PicAnalize(int32_t FID)
{
    ::FL_PicAnalize(FID);
    return ::FL_GetPmd(FID);
}

int32_t CatalogueSumnailSeam::FL_PicAnalizePrepared(int32_t FID, const PicInfoRec& rec, DibHandle dib)
{
    ::FL_PicAnalizePrepared(FID, rec, dib);
    return ::FL_GetPmd(FID);
}

void CatalogueSumnailSeam::FL_MakeSIDIndex() { ::FL_MakeSIDIndex(); }

int32_t CatalogueSumnailSeam::FL_SIDToFID(int32_t SID) { return ::FL_SIDToFID(SID); }

void CatalogueSumnailSeam::FL_ClearPicInfo(int32_t FID) { ::FL_ClearPicInfo(FID); }

CatalogueSumnailSeam& RealSumnailCatalogue()
{
    static CatalogueSumnailSeam real;
    return real;
}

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

namespace {
ISumnailCatalogue* g_catalogue = nullptr;
} // namespace

ISumnailCatalogue& SumnailCatalogue()
{
    return g_catalogue ? *g_catalogue : RealSumnailCatalogue();
}

void SetSumnailCatalogue(ISumnailCatalogue* catalogue) { g_catalogue = catalogue; }

bool CatalogueSumnailSeam::BusyFlg() { return ::BusyFlg != 0; }
