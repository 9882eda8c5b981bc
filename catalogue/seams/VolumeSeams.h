// What the volume table asks of other parts: the file table registers a CD-ROM's icon file
// (FL_AddFile; the real file table answers unless a test installs another), the file-icon
// renderer of a later folder draws that icon as a small image and mask (ExtractSmallIconDib;
// the programs install it at start-up, a stand-in answers until then).
#pragma once

#include "KavrelApi.h"

#include <cstdint>
#include <string>

// The file table's registration of one path (with its folder). It may register the folder's
// volume and so re-enter the volume table.
class IVolumeFileTable {
public:
    virtual ~IVolumeFileTable() = default;
    // The file's FID; a negative value when it cannot be registered.
    virtual int32_t FL_AddFile(const std::string& path) = 0;
};

// The renderer of an icon file's icon as a 16 x 16 pair: a 24-bit image and a 1-bit mask,
// new packed DIBs the caller frees with PicIO_DibFree.
class IDriveIconRenderer {
public:
    virtual ~IDriveIconRenderer() = default;
    // 1 with both DIBs made; 0 when the file holds no such icon (nothing is handed out then).
    virtual int32_t ExtractSmallIconDib(DibHandle& image, DibHandle& mask, const std::string& iconFile,
                                        int32_t iconIndex) = 0;
};

// Install other parts (nullptr: the real file table, the stand-in renderer again); each
// returns the one it replaces (nullptr when the default was installed).
IVolumeFileTable* SetVolumeFileTable(IVolumeFileTable* table);
IDriveIconRenderer* SetDriveIconRenderer(IDriveIconRenderer* renderer);

// The calls the volume table makes, through whatever is installed.
int32_t VolumeFL_AddFile(const std::string& path);
int32_t VolumeExtractSmallIconDib(DibHandle& image, DibHandle& mask, const std::string& iconFile, int32_t iconIndex);

// The real file table behind the interface; its answers live with the file table
// (modFileListCtrl.cpp), so this module never calls into it.
class FileListVolumeTable : public IVolumeFileTable {
public:
    int32_t FL_AddFile(const std::string& path) override;
};

// Stand-in for the icon renderer: for an icon file that exists, the same fixed 16 x 16 image
// (a colour gradient) and mask (a frame of transparent pixels) whatever the index; 0 when the
// file is missing.
class StandInDriveIconRenderer : public IDriveIconRenderer {
public:
    int32_t ExtractSmallIconDib(DibHandle& image, DibHandle& mask, const std::string& iconFile,
                                int32_t iconIndex) override;
};
