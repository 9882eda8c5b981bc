// Virtual folders: named lists of files (by FID) that the folder tree shows beside the real
// folders and the albums; every search result becomes one. They live in memory only and are
// emptied at every start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VFolderRec {
    int32_t VFID = -1; // negative: a free slot
    std::string VFName;
    int32_t FIDCount = 0;
    std::vector<int32_t> FIDs; // entries 0 to FIDCount - 1 are valid
};

// The table: slots 0 to VFolderCount - 1 are in use; their order is the display order.
extern int32_t VFolderCount;
extern std::vector<VFolderRec> VFolders;

// Count 0, the array back to one empty slot.
void ClearVFolders();
// VFID of a new folder holding a copy of the first n FIDs.
int32_t AddVFolder(const std::string& name, const std::vector<int32_t>& FIDs, int32_t n);
// Removes the folder; the later ones move up one place. Unregistered: nothing.
void DeleteVFolder(int32_t VFID);
// Exchanges the places of two folders; nothing unless both are registered.
void SwapVFolder(int32_t VFID1, int32_t VFID2);
int32_t GetVFolderCount();
// Number of live folders; their VFIDs and names in table order.
int32_t ListVFolder(std::vector<int32_t>& VFIDs, std::vector<std::string>& names);
// "" when unregistered.
std::string GetVFolderName(int32_t VFID);
// 0 with the new name; -1 when unregistered.
int32_t RenameVFolder(int32_t VFID, const std::string& name);
// FIDCount and a copy of the valid entries; -1 when unregistered.
int32_t GetVFolderFIDs(int32_t VFID, std::vector<int32_t>& FIDs);
// 0 when the FID was added or already there; -1 when unregistered.
int32_t AddVFolderFID(int32_t VFID, int32_t FID);
// Removes the FID from every folder: its first entry takes the folder's last entry.
void DeleteVFolderFID(int32_t FID);
// DeleteVFolderFID of each listed FID in list order, one pass per folder (a file table
// dropping thousands of files at once).
void DeleteVFolderFIDs(const std::vector<int32_t>& FIDs);
// Slot of the folder, -1 when unregistered.
int32_t VFolderIndex(int32_t VFID);
