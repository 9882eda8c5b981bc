// What the file table asks of the picture-information table: a file that
// leaves the catalogue takes its picture information and thumbnail with it, a copied file gets
// a copy of its source's, and a reset of the lookup orders re-sorts that table too. The
// picture-information table (modFileListCtrl) answers unless a test installs another.
#pragma once

#include <cstdint>
#include <vector>

class IFilePicInfoTable {
public:
    virtual ~IFilePicInfoTable() = default;
    // Deletes the file's record and its thumbnail; nothing when it has none.
    virtual void FL_DelPicInfo(int32_t FID) = 0;
    // FL_DelPicInfo of every listed FID; a table may do it in one pass.
    virtual void FL_DelPicInfos(const std::vector<int32_t>& FIDs)
    {
        for (int32_t FID : FIDs) FL_DelPicInfo(FID);
    }
    // The destination's record (with its thumbnail) is deleted; when the source has a record,
    // a copy with a duplicated thumbnail is stored under the destination.
    virtual void FL_CopyPicInfo(int32_t destFID, int32_t srcFID) = 0;
    // Marks the table's FID order stale and sorts it at once (after a load or a restore).
    virtual void ResetPicInfoOrder() = 0;
};

// Installs another table (nullptr: the real one again); returns the one it replaces (nullptr
// when the real one was installed).
IFilePicInfoTable* SetFilePicInfoTable(IFilePicInfoTable* table);

// The calls the file table makes, through whatever is installed.
void FilesFL_DelPicInfo(int32_t FID);
void FilesFL_DelPicInfos(const std::vector<int32_t>& FIDs);
void FilesFL_CopyPicInfo(int32_t destFID, int32_t srcFID);
void FilesResetPicInfoOrder();

// The real picture-information table behind the interface.
class FileListPicInfoTable : public IFilePicInfoTable {
public:
    void FL_DelPicInfo(int32_t FID) override;
    void FL_DelPicInfos(const std::vector<int32_t>& FIDs) override;
    void FL_CopyPicInfo(int32_t destFID, int32_t srcFID) override;
    void ResetPicInfoOrder() override;
};
