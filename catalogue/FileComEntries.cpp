/*
 * Turns catalogue IDs into disk paths and works on the disk through them: it registers a folder's
 * subfolders, tests for subfolders, and renames folders and files. The scan and the test turn any
 * exception into a failure value, while the renames let exceptions through to the caller.
 */
#include "FileComEntries.h"

#include "LibraryBinding.h"
#include "Sort.h"
#include "modDirList.h"
#include "modFileCtrl.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modStdLib.h"
#include "modVolumeCtrl.h"

int32_t ScanSubDIDs(int32_t DID, std::vector<int32_t>& DIDs)
{
    try {
        // An unknown DID gives 0, the same as a folder without subfolders, and leaves DIDs as it
        // was; so does a failure (-1).
        if (!IsDIDExist(DID)) return 0;
        const std::string folder = AddBackSlash(GetFolderPath(DID));
        std::vector<std::string> names;
        const int32_t n = ListSubDirsChecked(folder, names);
        if (n < 0) return -1;
        std::vector<int32_t> order(static_cast<size_t>(n) + 1);
        // These pointers borrow the strings in names, which must stay unchanged until the sort is
        // done.
        std::vector<const char*> texts(static_cast<size_t>(n) + 1, "");
        for (int32_t i = 0; i < n; ++i) {
            order[static_cast<size_t>(i)] = i;
            texts[static_cast<size_t>(i)] = names[static_cast<size_t>(i)].c_str();
        }
        if (n > 1) KAVREL(QuickSortText)(texts.data(), n, order.data(), n, 0);
        std::vector<std::string> paths(static_cast<size_t>(n) + 1);
        // The names stay in listing order and are reached through order: with names {b, a} and
        // order {1, 0}, paths[0] ends in a.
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

int32_t RenameDIDDir(int32_t DID, const std::string& newPath)
{
    const std::string old = GetFolderPath(DID);
    if (old.empty()) return -1;
    // The destination comes first, and both paths lose their trailing backslash.
    return MovePath(CutBackSlash(newPath), CutBackSlash(old)) == 0 ? 0 : -1;
}

int32_t RenameFIDFile(int32_t FID, const std::string& newName, bool keepTarget)
{
    const std::string folder = FL_GetDirPath(FID);
    const std::string name = FL_GetName(FID);
    if (folder.empty() || name.empty()) return -1;
    if (keepTarget) return MovePathKeep(folder + newName, folder + name) == 0 ? 0 : -1;
    return MovePath(folder + newName, folder + name) == 0 ? 0 : -1;
}
