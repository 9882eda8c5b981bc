/*
 * Passes the seam's catalogue calls on to the global functions of the same names, and picks the
 * installed catalogue or the real one for callers.
 */
#include "SumnailSeams.h"

#include "modBackup.h"
#include "modFileListCtrl.h"

// Without the leading :: the name would find this member and call itself without end.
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
    // Built on the first call and shared by all later ones, so its yoyakuCount persists between
    // calls.
    static CatalogueSumnailSeam real;
    return real;
}

namespace {
ISumnailCatalogue* g_catalogue = nullptr;
} // namespace

ISumnailCatalogue& SumnailCatalogue()
{
    // Chosen anew at each call; a reference taken before SetSumnailCatalogue still names the
    // earlier catalogue.
    return g_catalogue ? *g_catalogue : RealSumnailCatalogue();
}

void SetSumnailCatalogue(ISumnailCatalogue* catalogue) { g_catalogue = catalogue; }

bool CatalogueSumnailSeam::BusyFlg() { return ::BusyFlg != 0; }
