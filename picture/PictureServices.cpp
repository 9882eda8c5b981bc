/*
 * Answers the catalogue's picture, thumbnail and drive-icon calls by forwarding them to global
 * functions. The classes hold no state of their own, so one static object of each serves all
 * calls. BindPictureServices hands over their addresses and then installs the catalogue link.
 */
#include "PictureServices.h"

#include "CatalogueLink.h"
#include "ReadMemory.h"

#include "modIconRead.h"
#include "modPicAnalize.h"
#include "modPicLoad.h"
#include "modSumCtrl.h"

DibHandle PictureServices::AnalizePicFile(const std::string& path, PicInfoRec& rec)
{
    return ::AnalizePicFile(path, rec);
}

DibHandle PictureServices::AnalizePicFileOrWait(const std::string& path, PicInfoRec& rec, bool& memoryShort)
{
    // Made before the read, since it notes only reservations that fail on this thread while it
    // lives.
    const ReadMemoryWatch watch;
    const DibHandle dib = ::AnalizePicFile(path, rec);
    // A picture in hand outweighs a failed reservation along the way: memoryShort is true only
    // with a 0 result.
    memoryShort = !dib && watch.Short();
    return dib;
}

int32_t PictureServices::AddSumnail(DibHandle dib, const PicInfoRec& rec) { return ::AddSumnail(dib, rec); }

void PictureServices::DeleteSumnail(int32_t SID) { ::DeleteSumnail(SID); }

int32_t PictureServices::CopySumnail(int32_t SID) { return ::CopySumnail(SID); }

DibHandle PictureServices::GetSumnailDib(int32_t SID, int32_t picWidth, int32_t picHeight)
{
    return ::GetSumnailDib(SID, picWidth, picHeight);
}

int32_t PictureServices::GetSumnailSize(int32_t SID) { return ::GetSumnailSize(SID); }

void PictureServices::OptimizeSumnailFiles() { ::OptimizeSumnailFiles(); }

int32_t PictureServices::ReadInfoTxtMemo(std::string& memo, const std::string& path, int32_t memoType)
{
    return ::ReadInfoTxtMemo(memo, path, memoType);
}

int32_t IconReadDriveIcons::ExtractSmallIconDib(DibHandle& image, DibHandle& mask, const std::string& iconFile,
                                                int32_t iconIndex)
{
    return ::ExtractSmallIconDib(image, mask, iconFile, iconIndex);
}

void BindPictureServices()
{
    // Static, so the address passed on stays valid after the return.
    static PictureServices services;
    SetPicServices(&services);
    static IconReadDriveIcons driveIcons;
    SetDriveIconRenderer(&driveIcons);
    // The file-type and program tables, the plug-in types and the thumbnail index of the
    // catalogue's defaults and load.
    InstallPictureCatalogueLink();
}
