// What the folder table asks of the file table: when a folder leaves the catalogue, its files
// leave with it. The folder table calls through this interface, which the real file table
// (modFileListCtrl) answers unless a test installs another.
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

// Installs another file table (nullptr: the real one again); returns the one it replaces
// (nullptr when the real one was installed).
IFolderFileTable* SetFolderFileTable(IFolderFileTable* table);

// The calls the folder table makes, through whatever is installed.
int32_t FolderFL_GetDirFIDs(std::vector<int32_t>& FIDs, int32_t DID);
void FolderFL_Delete(const std::vector<int32_t>& FIDs, int32_t n);

// The real file table behind the interface; its answers live with the file table
// (modFileListCtrl.cpp), so this module never calls into it.
class FileListFolderTable : public IFolderFileTable {
public:
    int32_t FL_GetDirFIDs(std::vector<int32_t>& FIDs, int32_t DID) override;
    void FL_Delete(const std::vector<int32_t>& FIDs, int32_t n) override;
};
