// The folder table: every folder the catalogue knows gets a folder ID (DID) tied to the volume
// that holds it (VID). A folder's path is stored below its volume root, so the folders of a
// removable medium keep their IDs when it comes back under another letter. Lookups by DID and
// by path bisect two orders of the live records that are kept current entry by entry and
// rebuilt whole only when they went stale.
//
// Paths are full Windows-style paths ("X:\Photos\2001\"); names compare exactly, as the file
// system does on Linux, so "X:\photos" and "X:\Photos" are two folders.
#pragma once

#include "DataBaseRec.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- Lookup orders (memory only) ----

// The folder key of each table slot; entries of free slots are stale and never read.
extern std::vector<std::string> FolderKeys;
// The live slots in ascending DID order and in ascending key order (UTF-16 code units).
extern std::vector<int32_t> FolderDIDOrder;
extern std::vector<int32_t> FolderKeyOrder;
// Entries of both orders.
extern int32_t FolderOrderCount;
// False makes the next lookup rebuild both orders.
extern bool FolderOrderValid;

// ---- Operations ----

// Marks the orders stale and rebuilds them at once (after a load or a restore).
void ResetFolderIndex();
// DID of the folder at the full path, registered when new. VID < 0: the path's volume is
// identified first. -1 for an empty path or one without a volume.
int32_t AddFolder(std::string_view path, int32_t VID);
// n paths at once (the sub-folders found in one folder): DIDs(i) is the DID of paths(i), the
// missing ones registered in list order with consecutive DIDs. Returns n; an empty path or one
// without a volume gets -1.
int32_t AddFolders(std::vector<int32_t>& DIDs, const std::vector<std::string>& paths, int32_t n, int32_t VID);
// DID of the registered folder at the path; -1 when none. Never registers a folder (with
// VID < 0 the volume is identified, which may register a volume).
int32_t FindFolder(std::string_view path, int32_t VID);
// Volume root and stored path, ending with "\"; "" when unregistered.
std::string GetFolderPath(int32_t DID);
// True when the folder's volume is online (a result of the last 10 seconds reused) and the
// folder exists. False for an unregistered DID or an absent volume.
bool IsDIDExist(int32_t DID);
// 0 with a copy of the record; -1 when unregistered.
int32_t GetFolder(FolderRec& rec, int32_t DID);
// The record itself, nullptr when unregistered; it is valid until the folder table changes.
const FolderRec* FindFolderRec(int32_t DID);
int32_t GetFolderVID(int32_t DID);
// Full path of the parent, ending with "\"; a root is its own parent; "" when unregistered.
std::string GetParentPath(int32_t DID);
// The folder's last name; a root gives its whole path; "" when unregistered.
std::string GetFolderName(int32_t DID);
// Gives the folder and every folder below it the new path prefix and the new path's volume;
// returns the old stored path, "" when unregistered or when the new path has no volume
// (nothing changed then). Callers rename on disk first onto a path that did not exist, so a
// record that already holds one of the new paths describes a folder that was gone: it leaves
// the catalogue with its files (the folder tree told) and the moved record keeps its place.
std::string ChangeFolderPath(int32_t DID, std::string_view newPath);
// Folders below DID at any depth, in table order; -1 when unregistered.
int32_t ListFolderTree(std::vector<int32_t>& DIDs, int32_t DID);
// Direct children of DID, in table order; -1 when unregistered.
int32_t ListChildFolder(std::vector<int32_t>& DIDs, int32_t DID);
// DID, then its parent, grandparent ... up to the volume root, missing ancestors registered on
// the way; the number of entries (1 for an unregistered DID).
int32_t ListParentFolder(std::vector<int32_t>& DIDs, int32_t DID);
// Frees the records of the listed DIDs (unregistered ones skipped); their files stay.
void DeleteFolders(const std::vector<int32_t>& DIDs, int32_t n);
// Drops the folder and every folder below it with their files, telling the folder tree of
// each (those below in table order, the folder itself last).
void DeleteFolderTree(int32_t DID);
// Drops the direct children of DID that are not in DIDs (the children found on the disk),
// each with its tree and files; not one that holds what a kept journal entry names
// (KeptRecords.h).
void DeleteMissingFolders(const std::vector<int32_t>& DIDs, int32_t n, int32_t DID);
// 0 when both orders are in order, -1 otherwise. Does not rebuild first.
int32_t CheckFolderIndex();

// ---- Internals, open to the catalogue store and its tests ----

void InitFolderRec(FolderRec& rec);
// "000003:\Photos\2001\": the VID in six or more digits, ":" and the stored path.
std::string FolderKey(int32_t VID, std::string_view storedPath);
// The stored path of a full path: "\Photos\2001\" for X:\Photos\2001 and X:\Photos\2001\,
// "\" for X:\.
std::string StoredFolderPath(std::string_view fullPath);
// Ordinal order of two keys by UTF-16 code units, as the image library's text sort orders.
int KeyCompare(std::string_view a, std::string_view b);
// Slot of a DID, of a key; -1 when none (negative DIDs never match).
int32_t FolderIndex(int32_t DID);
int32_t FolderKeyIndex(int32_t VID, std::string_view storedPath);
void InsertFolderIndex(int32_t slot);
void RemoveFolderIndex(int32_t slot);
void MakeFolderIndex();

// The label of the medium a path of the catalogue lies on, by the path's root ("E:\\DCIM"): of
// the media registered on that root, one that has the path's folder (or its parent folder, for
// a file), else the first with a label; "" when none has a label.
std::string CatalogueMediumLabel(std::string_view path);
// Hands CatalogueMediumLabel to the platform, for what a person reads of a path on a medium that
// is out. The tables are the window thread's: a text asked for on another thread gets no label.
void InstallMediumLabels();
