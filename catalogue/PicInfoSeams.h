// What the file table asks of the picture-information table, which is built later: a file that
// leaves the catalogue takes its picture information and thumbnail with it, a copied file gets
// a copy of its source's, and a reset of the lookup orders re-sorts that table too. The
// picture-information table implements the interface and installs itself; until then a
// stand-in answers that no file has picture information.
#pragma once

#include <cstdint>

class IFilePicInfoTable {
public:
    virtual ~IFilePicInfoTable() = default;
    // Deletes the file's record and its thumbnail; nothing when it has none.
    virtual void FL_DelPicInfo(int32_t FID) = 0;
    // The destination's record (with its thumbnail) is deleted; when the source has a record,
    // a copy with a duplicated thumbnail is stored under the destination.
    virtual void FL_CopyPicInfo(int32_t destFID, int32_t srcFID) = 0;
    // Marks the table's FID order stale and sorts it at once (after a load or a restore).
    virtual void ResetPicInfoOrder() = 0;
};

// Installs the real table (nullptr: the stand-in again); returns the one it replaces (nullptr
// when the stand-in was installed).
IFilePicInfoTable* SetFilePicInfoTable(IFilePicInfoTable* table);

// The calls the file table makes, through whatever is installed.
void FilesFL_DelPicInfo(int32_t FID);
void FilesFL_CopyPicInfo(int32_t destFID, int32_t srcFID);
void FilesResetPicInfoOrder();

// Stand-in for the picture-information table: no file has picture information, so there is
// nothing to delete, copy or sort.
class StandInFilePicInfoTable : public IFilePicInfoTable {
public:
    void FL_DelPicInfo(int32_t FID) override;
    void FL_CopyPicInfo(int32_t destFID, int32_t srcFID) override;
    void ResetPicInfoOrder() override;
};
