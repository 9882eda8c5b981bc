// Catalogue entries against the disk (the half of modFileCom that needs the catalogue; the
// plain disk tests live in common/modFileCom.h): which sub-folders a catalogued folder has on
// the disk (registered on the way), and renaming on the disk the folder or file behind an
// entry. Whether the folder or file an entry names is there now is asked of its own table
// (IsDIDExist in modFolderCtrl.h, IsFIDExist in modFileListCtrl.h), which the file table's
// analysis asks too. The catalogue is never changed
// here except for the folders ScanSubDIDs registers; updating entries after a rename is the
// caller's work.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FolderRenamer;

// The folder's sub-folders on the disk in the library's text order of their names, looked up
// or registered, their DIDs in DIDs from index 0: their number. 0 when the folder is not
// there (DIDs untouched). -1 when the folder is there but cannot be listed (unreadable, a read
// error): DIDs untouched, and the caller must not take the folder for one without sub-folders.
int32_t ScanSubDIDs(int32_t DID, std::vector<int32_t>& DIDs);
// True when IsDIDExist holds and the folder has a sub-folder on the disk.
bool DiskHasSubDir(int32_t DID);
// IsDIDExist and DiskHasSubDir in one look at the disk: whether the folder is there, and in
// hasSubDir (false when it is not there or cannot be listed) whether it has a sub-folder.
bool DiskFolderFacts(int32_t DID, bool& hasSubDir);
// MovePath(new path, the folder's path), trailing "\" removed from both: 0, or -1 when it fails
// or the DID is unregistered. The move is journaled first (modCommandJournal.h), so that a kill
// before the caller updates the catalogue still leaves the records to follow the folder; when it
// cannot be journaled (said to the user), -1 with nothing touched.
int32_t RenameDIDDir(int32_t DID, const std::string& newPath);
// MovePath(folder + new name, folder + old name): 0, or -1 when it fails or the FID is
// unregistered. With keepTarget, MovePathKeep: an entry at the new name is never replaced.
// Journaled first, as RenameDIDDir is.
int32_t RenameFIDFile(int32_t FID, const std::string& newName, bool keepTarget = false);
// RenameFIDFile with keepTarget for a file whose folder path (ending with "\") and name the
// caller read from the catalogue, through a renamer that serves a batch of renames; not
// journaled here: the batch journals all its renames before the first. -1 when either is "".
int32_t RenameFileIn(const std::string& folder, const std::string& name, const std::string& newName,
                     FolderRenamer& renamer);
// All three first measure the new name in bytes of its host form against the longest name the
// volume takes: a longer one is not tried, and they answer kNameTooLong, showing nothing; the
// caller tells the person (ShowNameTooLong), once for a batch.
inline constexpr int32_t kNameTooLong = -2;
// The new name for people followed by " は名前が長すぎるため、このディスクには付けられません。",
// OK only, exclamation icon.
void ShowNameTooLong(const std::string& newName);
