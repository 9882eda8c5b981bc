// The picture services the catalogue calls (IPicServices) answered by this folder: the picture
// analysis of modPicLoad, the thumbnail store of modSumCtrl and the "Info.txt" memo of
// modPicAnalize; and the volume table's drive icons (modIconRead). The catalogue cannot reach
// this folder itself, so the programs install them at start-up.
#pragma once

#include "PicServices.h"
#include "VolumeSeams.h"

class PictureServices : public IPicServices {
public:
    DibHandle AnalizePicFile(const std::string& path, PicInfoRec& rec) override;
    DibHandle AnalizePicFileOrWait(const std::string& path, PicInfoRec& rec, bool& memoryShort) override;
    int32_t AddSumnail(DibHandle dib, const PicInfoRec& rec) override;
    void DeleteSumnail(int32_t SID) override;
    int32_t CopySumnail(int32_t SID) override;
    DibHandle GetSumnailDib(int32_t SID, int32_t picWidth, int32_t picHeight) override;
    int32_t GetSumnailSize(int32_t SID) override;
    void OptimizeSumnailFiles() override;
    int32_t ReadInfoTxtMemo(std::string& memo, const std::string& path, int32_t memoType) override;
};

// The volume table's drive icons drawn by the file-icon renderer (modIconRead).
class IconReadDriveIcons : public IDriveIconRenderer {
public:
    int32_t ExtractSmallIconDib(DibHandle& image, DibHandle& mask, const std::string& iconFile,
                                int32_t iconIndex) override;
};

// Installs this folder's services into the catalogue, with the picture input of its defaults
// and load (CatalogueLink.h), once at start-up before the catalogue is loaded; again after a
// test put its own in. The picture routines' own seams to the catalogue answer from the real catalogue
// already.
void BindPictureServices();
