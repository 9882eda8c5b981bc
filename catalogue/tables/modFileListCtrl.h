// The file table and the file-information records.
//
// The file table gives every picture file the catalogue has met a file ID (FID) and keeps its
// folder (DID), its name as the directory listing spells it, its length and dates, and the
// state of its picture information. Every other table refers to a file by FID only; a full
// path is formed at each use from the folder's path and the name. Beside the table live two
// orders of table positions, by FID and by file key (DID, then name by UTF-16 code units,
// exact), searched by bisection and rebuilt lazily when stale.
//
// The file-information table holds a file's keywords, memo and title; a file has a record
// only while one of them is set.
//
// Paths are the programs' Windows-style paths ("X:\dir\a.jpg"); names compare exactly, as the
// file system does on Linux, so "IMG.JPG" and "img.jpg" are two files.
#pragma once

#include "DataBaseRec.h"
#include "KavrelApi.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct ListedFileFacts;

// ---- Lookup orders (memory only) ----

// True when both orders are current; false makes the next lookup rebuild them.
extern bool FileOrderValid;
// Entries of both orders.
extern int32_t FileOrderCount;
// Table positions ascending by FID (holes, FID -1, first).
extern std::vector<int32_t> FileFIDOrder;
// Table positions ascending by file key (holes, the empty key, first).
extern std::vector<int32_t> FileKeyOrder;

// ---- File table ----

// Marks the orders (and the picture-information order) stale and rebuilds them at once; after
// a catalogue load or restore.
void FL_ResetIndex();
// Registers the names found in folder DID: FIDs(i) is the FID of names(i), new records made
// for the missing names and inserted into both orders. The number of new records. A name
// listed twice is one record; an empty name gets -1; an unregistered DID gives 0 and every
// FID -1.
int32_t FL_AddDirFiles(std::vector<int32_t>& FIDs, int32_t DID, const std::vector<std::string>& names, int32_t n);
// The same with each name's facts from the folder's listing (facts[i] for names[i]): a new
// record takes its size and date from them instead of asking the disk again.
int32_t FL_AddDirFiles(std::vector<int32_t>& FIDs, int32_t DID, const std::vector<std::string>& names, int32_t n,
                       const std::vector<ListedFileFacts>& facts);
// Registers full paths (folders too): FIDs(i) is the FID of paths(i), -1 for a path whose
// folder cannot be registered or that ends without a name; a path listed twice is one
// record. The number of new records.
int32_t FL_AddFiles(std::vector<int32_t>& FIDs, const std::vector<std::string>& paths, int32_t n);
// FID of the file at the path, folder and file registered when new (a new record fills the
// first hole; a path with no file on the disk is registered once, by its name); -1 when the
// folder cannot be registered or the path ends without a name.
int32_t FL_AddFile(const std::string& path);
// FID of the registered file at the path; -1 when its folder or the file is not registered.
// Never registers anything.
int32_t FL_FindFile(const std::string& path);
// Position of the FID's record; -1 when unregistered (negative FIDs never match).
int32_t FL_FileIndex(int32_t FID);
// Position of the live record with this folder and exactly this name; -1 when none.
int32_t FL_KeyIndex(int32_t DID, std::string_view name);
// 0 with a copy of the record; -1 when unregistered (rec untouched).
int32_t FL_GetRec(FileRec& rec, int32_t FID);
// Folder path & name; "" when unregistered.
std::string FL_GetPath(int32_t FID);
// The folder's path, ending with "\"; "" when unregistered.
std::string FL_GetDirPath(int32_t FID);
std::string FL_GetName(int32_t FID);
// -1 when unregistered.
int32_t FL_GetDID(int32_t FID);
// True when IsDIDExist holds for the file's folder and the file exists.
bool IsFIDExist(int32_t FID);
// The number of files of the folder; their FIDs in table order.
int32_t FL_GetDirFIDs(std::vector<int32_t>& FIDs, int32_t DID);
// FileSize and FileDate read again from the disk (kept when the file cannot be read).
void FL_UpdateStat(int32_t FID);
// 0; -1 when unregistered. date 0 is now. Mode 0 sets UseDate, 1 UseDate and UpdDate, any
// other mode UseDate, UpdDate and RegDate.
int32_t FL_SetDate(int32_t FID, int16_t mode, double date);
// 0 with the record renamed (nothing changes for an exactly equal name); -1 when unregistered.
// Called once the file has taken the name on the disk: another record of its folder that still
// holds the name named a file that is gone (or was replaced), and is dropped with its data
// (FL_Delete), so that the renamed file keeps its own record and one name is one record.
int32_t FL_SetName(int32_t FID, std::string_view name);
// The number of records whose name changed. Stale holders of the new names go as in FL_SetName;
// a holder that is renamed by the same call is none.
int32_t FL_SetNames(const std::vector<int32_t>& FIDs, const std::vector<std::string>& names, int32_t n);
// Each listed record moves to folder DID under names(i). 0; -1 (after doing the other entries,
// with a line in the run log) when an FID is unregistered or DID is negative.
int32_t FL_Rename(int32_t DID, const std::vector<int32_t>& FIDs, const std::vector<std::string>& names, int32_t n);
// Each registered record takes the folder and last name of its new full path. 0.
int32_t FL_MoveFiles(const std::vector<int32_t>& FIDs, const std::vector<std::string>& paths, int32_t n);
// Registers the copies at paths(i) and gives each the catalogue data of FIDs(i). 0; -1 after
// the message "FL_FileCopy2 error!!!!" when a copy or a source cannot be resolved.
int32_t FL_FileCopy2(const std::vector<std::string>& paths, const std::vector<int32_t>& FIDs, int32_t n);
// Drops the listed files with their file information, picture information, thumbnails and
// virtual-folder entries; unregistered FIDs are skipped. The slots stay as holes.
void FL_Delete(const std::vector<int32_t>& FIDs, int32_t n);
// Drops every file of folder DID whose FID is not among the first n listed (the files found on
// the disk), except a record a kept journal entry names (KeptRecords.h). Callers pass only the
// listing of a folder that could be read.
void FL_DelMissing(const std::vector<int32_t>& FIDs, int32_t n, int32_t DID);
// Whether a kept journal entry names the record FID (KeptRecords.h): no sweep drops it.
bool FL_IsKept(int32_t FID);
// 0 when both orders are in order, -1 otherwise. Does not rebuild first.
int32_t FL_CheckIndex();

// ---- File table internals, open to the catalogue store and its tests ----

// "0000001Aa.jpg": the DID in eight upper-case hexadecimal digits, then the name.
std::string FL_FileKey(int32_t DID, std::string_view name);
// A new record for a full path: the catalogue dates now, Pmd -1, the folder registered, the
// file's length and date; a missing file keeps FileSize -1 and FileDate 0.
void FL_MakeRec(FileRec& rec, const std::string& path);
void FL_MakeIndex();
// Bisection; find mode: the table position or -1; otherwise the order position or the
// insertion point.
int32_t FL_SearchFID(int32_t FID, bool findMode);
int32_t FL_SearchKey(int32_t DID, std::string_view name, bool findMode);
void FL_IndexAdd(int32_t position);
void FL_IndexDel(int32_t position);
void FL_ResortKey(int32_t position);
// The current local date-time as a catalogue date (days since 1899-12-30).
double FL_Now();

// ---- File information ----

// 1 with a copy of the file's record; 0 when it has none (rec then empty, with this FID).
int32_t FL_GetInfo(FileInfoRec& rec, int32_t FID);
// Stores the record under its FID: 1 replaced, 0 added, -1 when the record is empty (the
// file's record, if any, freed instead) or its FID negative.
int32_t FL_SetInfo(const FileInfoRec& rec);
// FID -1, no keywords (one element 0), empty texts.
void FL_InitInfo(FileInfoRec& rec);
// Frees the file's record; nothing when it has none.
void FL_DelInfo(int32_t FID);
// Slot of the file's record, -1 when none.
int32_t FL_InfoIndex(int32_t FID);
// The slot FL_InfoIndex gives for every FID that has a record, in one pass over the table, for
// a caller that asks for many files while the table stands still.
std::unordered_map<int32_t, int32_t> FL_InfoSlots();
// The slot FL_InfoIndex gives for each of the first n FIDs (-1 for none), in one pass over the
// table: a table of any size costs one look at each record, not a map of every record.
std::vector<int32_t> FL_InfoSlotsOf(const std::vector<int32_t>& FIDs, int32_t n);
// The record in a slot (nullptr outside the table).
const FileInfoRec* FL_InfoAt(int32_t slot);
// The destination's record is freed; a copy of the source's (if any) stored under it.
void FL_CopyInfo(int32_t destFID, int32_t srcFID);
// Removes the keyword (every occurrence) from every record.
void FL_DelKeyWord(int32_t keyID);

// ---- Picture information ----
//
// The picture-information table (PicInfoDB) holds the analysis of every analysed file: type,
// size, colour statistics and the SID of its thumbnail, in FID order (slots 0 to count - 1 all
// live). A file's Pmd says where it stands: -1 not analysed yet (or found missing and to be
// made again), 0 analysed without picture information, 1 a record is stored here.

// True when the table is in FID order; false makes the next lookup sort it first.
extern bool PicInfoSorted;
// Positions of the records that have a thumbnail, ascending by SID (FL_MakeSIDIndex).
extern std::vector<int32_t> PicSIDOrder;
extern int32_t PicSIDOrderCount;

// The file's Pmd; -1 also when the FID is unregistered.
int32_t FL_GetPmd(int32_t FID);
// Stores the state and returns the previous one; 0 and nothing changed when unregistered.
int32_t FL_SetPmd(int32_t FID, int32_t state);
// Position of the file's record, -1 when none.
int32_t FL_PicIndex(int32_t FID);
// 1 with a copy of the record; otherwise the file's Pmd (rec untouched). A Pmd of 1 without a
// record becomes -1 and -1 is returned.
int32_t FL_GetPicInfo(PicInfoRec& rec, int32_t FID);
// PicTypeNo of the file's record; 0 when Pmd is not 1 or there is no record.
int32_t FL_GetPicTypeNo(int32_t FID);
// 1 with a new thumbnail DIB owned by the caller (PicIO_DibFree); otherwise dib is 0 and the
// result is the Pmd, which becomes -1 when the record or its thumbnail is found missing.
int32_t FL_GetSumnail(int32_t FID, DibHandle& dib);
// Pmd -1 and the file's record and thumbnail deleted, so that it is analysed again.
void FL_ClearPicInfo(int32_t FID);
// Analyses the file and stores the outcome (the background builder's step for one file). A file
// that gave no picture only because memory was short is left as it was (a file not analysed
// stays so, never "no picture"), to be read again when memory allows.
void FL_PicAnalize(int32_t FID);
// The same step with the picture already read (AnalizePicFile done elsewhere, on a worker
// thread): rec and dib (0 when no type read the file) are its result; dib stays the caller's.
void FL_PicAnalizePrepared(int32_t FID, const PicInfoRec& rec, DibHandle dib);
// Stores the record under its FID (replacing that FID's record, else inserted in FID order);
// the position where it stands.
int32_t FL_PutPicInfo(const PicInfoRec& rec);
// The destination's record and thumbnail deleted; a copy of the source's record with a
// duplicated thumbnail stored under the destination.
void FL_CopyPicInfo(int32_t destFID, int32_t srcFID);
// Deletes the file's record and its thumbnail; nothing when it has none.
void FL_DelPicInfo(int32_t FID);
void FL_SortPicInfo();
void FL_MakeSIDIndex();
// FID of the record holding the thumbnail, -1 when none (uses PicSIDOrder as last built).
int32_t FL_SIDToFID(int32_t SID);
// Bisections over the table by FID and over PicSIDOrder by SID: the table position or -1.
int32_t FL_SearchPic(int32_t FID);
int32_t FL_SearchSID(int32_t SID);

// ---- Optimise and size accounting ----

// Drops the records of files missing from an online volume (gone for sure: no such entry in a
// folder that could be searched) and of files outside every album's folders not seen for
// DelPeriod days, unless they have file information or a kept journal entry names them; closes
// every hole of the table in one pass and marks the orders stale. Registers nothing: the album
// test looks down from the album folders instead of up from each file's folder. Shows its
// progress in the main window's caption.
void FL_Optimize();
// -1 when the folder or one of its ancestors is among DIDs(0..n-1), else 0.
int32_t FL_InDirList(int32_t DID, const std::vector<int32_t>& DIDs, int32_t n);
// Bytes the registered file takes in the catalogue (estimate).
int32_t FL_GetDBSize(int32_t FID);
// Bytes the whole catalogue takes on the disk (estimate), and its parts.
int64_t GetDataBaseSize();
int64_t GetMainDBSize();
int64_t GetPicInfoDBSize();
int64_t GetFileDBSize();
int64_t GetFileInfoDBSize();
int64_t GetFileExDBSize();
int64_t GetSumnailDBSize();
int64_t GetSumnailDataSize();
int64_t GetIconDataSize();
// Length of a UTF-8 text in UTF-16 code units (an invalid byte counts as one unit).
int64_t Utf16Length(std::string_view text);
