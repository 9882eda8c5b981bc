#include "FileComEntries.h"

#include "DriveTable.h"
#include "LibraryBinding.h"
#include "Sort.h"
#include "modDirList.h"
#include "modFileCtrl.h"
#include "modCommandJournal.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modStdLib.h"
#include "modVolumeCtrl.h"

#include "SystemServices.h"


namespace {

// Whether the entry at oldPath can take the new name on the host. A name is measured in the bytes
// of its host form (a Japanese character takes three), not in characters: one the file system
// would refuse is refused before it is tried, and the caller says why (ShowNameTooLong).
bool HostNameFits(const std::string& oldPath, const std::string& newName)
{
    return platform::WinNameToHost(newName).size() <= LongestHostName(oldPath);
}

} // namespace

void ShowNameTooLong(const std::string& newName)
{
    platform::MsgBox(platform::NameForPeople(newName) + " は名前が長すぎるため、このディスクには付けられません。",
                     platform::vbOKOnly | platform::vbExclamation);
}

int32_t ScanSubDIDs(int32_t DID, std::vector<int32_t>& DIDs)
{
    try {
        // The listing itself shows that the folder is there; only a folder that cannot be
        // listed is looked at again, to tell a missing one (0) from an unreadable one (-1).
        std::string path;
        try {
            path = GetFolderPath(DID);
            if (!path.empty() && !IsVolumeOnline(GetFolderVID(DID), true)) path.clear();
        } catch (...) {
            path.clear();
        }
        if (path.empty()) return 0;
        const std::string folder = AddBackSlash(path);
        std::vector<std::string> names;
        const int32_t n = ListSubDirsChecked(folder, names);
        if (n < 0) return IsDirExist(path) ? -1 : 0;
        // In the order of the names people read.
        std::vector<int32_t> order(static_cast<size_t>(n) + 1);
        std::vector<std::string> keys(static_cast<size_t>(n) + 1);
        std::vector<const char*> texts(static_cast<size_t>(n) + 1, "");
        for (int32_t i = 0; i < n; ++i) {
            order[static_cast<size_t>(i)] = i;
            keys[static_cast<size_t>(i)] = PeopleOrderText(names[static_cast<size_t>(i)]);
            texts[static_cast<size_t>(i)] = keys[static_cast<size_t>(i)].c_str();
        }
        if (n > 1) KAVREL(QuickSortText)(texts.data(), n, order.data(), n, 0);
        std::vector<std::string> paths(static_cast<size_t>(n) + 1);
        for (int32_t j = 0; j < n; ++j)
            paths[static_cast<size_t>(j)] = folder + names[static_cast<size_t>(order[static_cast<size_t>(j)])];
        std::vector<int32_t> found(static_cast<size_t>(n) + 1, 0);
        AddFolders(found, paths, n, -1);
        DIDs = std::move(found);
        return n;
    } catch (...) {
        return -1;
    }
}

bool DiskHasSubDir(int32_t DID)
{
    try {
        return IsDIDExist(DID) && HasSubDirs(GetFolderPath(DID));
    } catch (...) {
        return false;
    }
}

bool DiskFolderFacts(int32_t DID, bool& hasSubDir)
{
    hasSubDir = false;
    try {
        const std::string path = GetFolderPath(DID);
        if (path.empty() || !IsVolumeOnline(GetFolderVID(DID), true)) return false;
        // A folder that opens is there; one that does not may still be there, unreadable.
        const int32_t state = SubDirState(path);
        if (state >= 0) {
            hasSubDir = state > 0;
            return true;
        }
        return IsDirExist(path);
    } catch (...) {
        hasSubDir = false;
        return false;
    }
}

int32_t RenameDIDDir(int32_t DID, const std::string& newPath)
{
    const std::string old = GetFolderPath(DID);
    if (old.empty()) return -1;
    if (!HostNameFits(old, PathFileName(CutBackSlash(newPath)))) return kNameTooLong;
    // Every record below the folder follows it, also after a kill before the caller could tell
    // the catalogue. Within one file system the folder takes its name by one rename, keeping
    // its identity, which the journal's entry finds at the new place.
    // Unjournaled nothing is touched (the journal said why).
    if (JournalFolderMove(DID, newPath) != 0) return -1;
    const std::string to = CutBackSlash(newPath), from = CutBackSlash(old);
    if (!IsPathExist(to) && CanRenamePath(from) && kvfilectrl::RenameWholeFolder(to, from) == 0) return 0;
    // Otherwise (another file system) it is walked: a new folder, each entry moved into it, the
    // old one removed. Each file is then a new entry there, journaled before the first moves.
    if (JournalTreeFileMoves(AddBackSlash(to), AddBackSlash(from)) != 0) return -1;
    return MovePath(to, from) == 0 ? 0 : -1;
}

int32_t RenameFIDFile(int32_t FID, const std::string& newName, bool keepTarget)
{
    const std::string folder = FL_GetDirPath(FID);
    const std::string name = FL_GetName(FID);
    if (folder.empty() || name.empty()) return -1;
    if (!HostNameFits(folder + name, newName)) return kNameTooLong;
    if (JournalFileMoves({FID}, {folder + newName}, true) != 0) return -1;
    if (keepTarget) return MovePathKeep(folder + newName, folder + name) == 0 ? 0 : -1;
    return MovePath(folder + newName, folder + name) == 0 ? 0 : -1;
}

int32_t RenameFileIn(const std::string& folder, const std::string& name, const std::string& newName,
                     FolderRenamer& renamer)
{
    if (folder.empty() || name.empty()) return -1;
    if (!renamer.NameFits(folder, newName)) return kNameTooLong;
    return renamer.Rename(folder, name, newName) == 0 ? 0 : -1;
}
