// What the folder table asks of the file table, which is built later: when a folder leaves the
// catalogue, its files leave with it. The file table implements the interface and installs
// itself; until then a stand-in answers that no folder holds files.
#pragma once

#include <cstdint>
#include <vector>

class IFolderFileTable {
public:
    virtual ~IFolderFileTable() = default;
    // The number of registered files of the folder, their FIDs in table order (FIDs resized).
    virtual int32_t FL_GetDirFIDs(std::vector<int32_t>& FIDs, int32_t DID) = 0;
    // Drops the first n listed files from the catalogue with all their data; unregistered FIDs
    // are skipped.
    virtual void FL_Delete(const std::vector<int32_t>& FIDs, int32_t n) = 0;
};

// Installs the real file table (nullptr: the stand-in again); returns the one it replaces
// (nullptr when the stand-in was installed).
IFolderFileTable* SetFolderFileTable(IFolderFileTable* table);

// The calls the folder table makes, through whatever is installed.
int32_t FolderFL_GetDirFIDs(std::vector<int32_t>& FIDs, int32_t DID);
void FolderFL_Delete(const std::vector<int32_t>& FIDs, int32_t n);

// Stand-in for the file table: no folder holds files, and nothing is dropped.
class StandInFolderFileTable : public IFolderFileTable {
public:
    int32_t FL_GetDirFIDs(std::vector<int32_t>& FIDs, int32_t DID) override;
    void FL_Delete(const std::vector<int32_t>& FIDs, int32_t n) override;
};
