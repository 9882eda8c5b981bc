#include "modMoveDelSub.h"
#include "DriveTable.h"

#include "MainWindowSeams.h"

#include "CatalogueAutoSave.h"
#include "DiskAccess.h"
#include "IFolderList.h"
#include "IPicList.h"
#include "KeptRecords.h"
#include "SystemServices.h"
#include "clsLogCtrl.h"
#include "fomMsgbox.h"
#include "modCommandJournal.h"
#include "modDirList.h"
#include "modFileCtrl.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modStdLib.h"
#include "modTrash.h"

#include "HostFile.h"

#include <algorithm>
#include <cerrno>

namespace host = platform::host;

namespace {

using namespace kvfilectrl;
using kvdisk::HostOf;

constexpr const char* kCannotMove = " を移動できません。";
constexpr const char* kCannotCopy = " をコピーできません。";
constexpr const char* kCannotDelete = " を削除できません。";
constexpr const char* kMoveTitle = "ファイルの移動のエラー";
constexpr const char* kCopyTitle = "ファイルのコピーのエラー";
constexpr const char* kDeleteTitle = "ファイルの削除のエラー";
constexpr const char* kDeleteAskTitle = "ファイル削除の確認";

DeleteQuestionFn g_ask;

// The working lists of one move or copy.
std::vector<int32_t> MadeDIDs;
std::vector<int32_t> KillFIDs;
std::vector<int32_t> MoveFIDs;
std::vector<std::string> MovePaths;

void ClearLists()
{
    MadeDIDs.clear();
    KillFIDs.clear();
    MoveFIDs.clear();
    MovePaths.clear();
}

int32_t Count(size_t n) { return static_cast<int32_t>(std::min<size_t>(n, INT32_MAX)); }

void Tell(const std::string& path, const char* text, const char* title)
{
    platform::MsgBox(ShownName(path) + text, platform::vbOKOnly | platform::vbExclamation, title);
}

// Gone for sure: the file system answers that no such entry exists. An unreadable folder, an
// I/O error or a path on no drive is no proof, so its records stay.
bool Gone(const std::string& path)
{
    const std::string h = HostOf(path);
    host::EntryStat st;
    return !h.empty() && host::StatPath(h, st, false) == ENOENT;
}

// Both paths name one entry on the disk (a link to it, another letter case on a volume that
// ignores case): such an entry is never deleted or emptied to make room for itself.
bool SameEntry(const std::string& a, const std::string& b)
{
    const std::string ha = HostOf(a), hb = HostOf(b);
    host::EntryStat sa, sb;
    if (ha.empty() || hb.empty() || host::StatPath(ha, sa) != 0 || host::StatPath(hb, sb) != 0) return false;
    return sa.device == sb.device && sa.inode == sb.inode;
}

void AddMadeDID(const std::string& folder)
{
    const int32_t DID = FindFolder(folder, -1);
    if (DID >= 0 && std::find(MadeDIDs.begin(), MadeDIDs.end(), DID) == MadeDIDs.end()) MadeDIDs.push_back(DID);
}

void TellTree(int32_t DID)
{
    if (IFolderList* tree = FolderList()) tree->DelFolderInfoDID(DID);
}

// One box for the entries a delete left where they were, each line a name and the reason, and
// a warning line for each in the run log.
void ReportStayed(const std::vector<std::string>& paths)
{
    if (paths.empty()) return;
    std::string text;
    for (const auto& p : paths) {
        RunLog().Output(1, "削除できません: " + CutBackSlash(p));
        if (!text.empty()) text += "\n";
        text += ShownName(p) + kCannotDelete;
    }
    platform::MsgBox(text, platform::vbOKOnly | platform::vbExclamation, kDeleteTitle);
}

// Drops the records of the registered files of the folders whose paths are gone, and of those
// folders; the folder tree hears of each folder first.
void DropGoneFolders(const std::vector<int32_t>& DIDs, bool tellTree)
{
    std::vector<int32_t> dropFIDs, dropDIDs;
    for (int32_t DID : DIDs) {
        std::vector<int32_t> fids;
        const int32_t n = FL_GetDirFIDs(fids, DID);
        for (int32_t i = 0; i < n && static_cast<size_t>(i) < fids.size(); ++i)
            if (const int32_t FID = fids[static_cast<size_t>(i)]; Gone(FL_GetPath(FID)) && !FL_IsKept(FID))
                dropFIDs.push_back(FID);
        // A folder that holds what a kept journal entry names stays for the entry's settle.
        if (Gone(GetFolderPath(DID)) && !IsKeptFolder(DID)) dropDIDs.push_back(DID);
    }
    if (!dropFIDs.empty()) FL_Delete(dropFIDs, Count(dropFIDs.size()));
    if (tellTree)
        for (int32_t DID : dropDIDs) TellTree(DID);
    if (!dropDIDs.empty()) DeleteFolders(dropDIDs, Count(dropDIDs.size()));
}

// The catalogue step after a registered folder went to the trash: the folders below it leave
// the catalogue with their files; its own record and its direct files stay.
void DropTrashedFolderInfo(int32_t DID)
{
    std::vector<int32_t> below;
    if (ListFolderTree(below, DID) > 0) DropGoneFolders(below, false);
}

int32_t MoveFileList(const std::vector<std::string>& targets, const std::vector<std::string>& sources, int32_t n,
                     bool unique)
{
    for (int32_t i = 0; i < n; ++i) {
        const std::string& source = sources[static_cast<size_t>(i)];
        std::string target = targets[static_cast<size_t>(i)];
        if (!CanRenamePath(source)) {
            Tell(source, kCannotMove, kMoveTitle);
            return -1;
        }
        bool replace = false, itself = false;
        int32_t replacedFID = -1;
        if (IsPathExist(target)) {
            if (SameEntry(target, source)) {
                itself = true;
            } else if (unique) {
                target = GetNumberedPath(target);
                if (target.empty()) {
                    Tell(source, kCannotMove, kMoveTitle);
                    return -1;
                }
            } else {
                if (!AsksReplace(target)) return -1;
                replacedFID = FL_FindFile(target);
                replace = true;
            }
        }
        if (target == source) continue;
        const bool moved = itself ? RenameThroughTemp(target, source) : MoveOneEntry(target, source, replace);
        if (!moved) {
            Tell(source, kCannotMove, kMoveTitle);
            return -1;
        }
        // The replaced file's record goes only now that the file really was replaced.
        if (replacedFID >= 0) KillFIDs.push_back(replacedFID);
        const int32_t FID = FL_FindFile(source);
        if (FID >= 0) {
            MoveFIDs.push_back(FID);
            MovePaths.push_back(target);
        }
    }
    return 0;
}

int32_t MoveDirTreeSub(const std::string& destination, const std::string& source, bool unique)
{
    try {
        const std::string dst = AddBackSlash(destination), src = AddBackSlash(source);
        if (!CanRenamePath(src)) {
            Tell(src, kCannotMove, "");
            return -1;
        }
        if (MakeWalkFolder(dst) != 0) {
            Tell(dst, kCannotMove, "");
            return -1;
        }
        // A folder that cannot be listed is not an empty one: the walk stops with its message.
        std::vector<std::string> names;
        int32_t n = ListSubDirsChecked(src, names);
        if (n < 0) {
            Tell(src, kCannotMove, "");
            return -1;
        }
        if (n > 0) AddMadeDID(dst);
        for (int32_t i = 0; i < n; ++i) {
            const std::string& name = names[static_cast<size_t>(i)];
            if (MoveDirTreeSub(dst + name, src + name, unique) != 0) return -1;
        }
        n = ListDirFilesChecked(src, names);
        if (n < 0) {
            Tell(src, kCannotMove, "");
            return -1;
        }
        if (n > 0) {
            AddMadeDID(dst);
            std::vector<std::string> targets, sources;
            for (int32_t i = 0; i < n; ++i) {
                targets.push_back(dst + names[static_cast<size_t>(i)]);
                sources.push_back(src + names[static_cast<size_t>(i)]);
            }
            if (MoveFileList(targets, sources, n, unique) != 0) return -1;
        }
        // Only an empty folder goes: what the listings leave out (links to folders, devices,
        // mounted volumes, entries that could not be read) stays with its folder.
        const std::string h = HostOf(src);
        if (!h.empty() && !kvdisk::VolumeReadOnly(src)) host::RemoveFolder(h);
        return 0;
    } catch (...) {
        return -1;
    }
}

int32_t CopyDirTreeSub(const std::string& destination, const std::string& source, bool unique)
{
    try {
        const std::string dst = AddBackSlash(destination), src = AddBackSlash(source);
        const int32_t srcDID = FindFolder(src, -1);
        if (MakeDirPath(dst) != 0) {
            Tell(dst, kCannotCopy, kCopyTitle);
            return -1;
        }
        // Registered only once it exists on the disk.
        if (srcDID >= 0) AddFolder(dst, -1);
        std::vector<std::string> names;
        int32_t n = ListSubDirsChecked(src, names);
        if (n < 0) {
            Tell(src, kCannotCopy, kCopyTitle);
            return -1;
        }
        if (n > 0) AddMadeDID(dst);
        for (int32_t i = 0; i < n; ++i) {
            const std::string& name = names[static_cast<size_t>(i)];
            if (CopyDirTreeSub(dst + name, src + name, unique) != 0) return -1;
        }
        n = ListDirFilesChecked(src, names);
        if (n < 0) {
            Tell(src, kCannotCopy, kCopyTitle);
            return -1;
        }
        if (n > 0) AddMadeDID(dst);
        for (int32_t i = 0; i < n; ++i) {
            const std::string from = src + names[static_cast<size_t>(i)];
            std::string target = dst + names[static_cast<size_t>(i)];
            bool replace = false;
            if (IsPathExist(target)) {
                // The file itself (a folder reached twice through a link): nothing to copy.
                if (SameEntry(target, from)) continue;
                if (unique) {
                    target = GetNumberedPath(target);
                    if (target.empty()) {
                        Tell(from, kCannotCopy, kCopyTitle);
                        return -1;
                    }
                } else {
                    if (!AsksReplace(target)) return -1;
                    replace = true;
                }
            }
            if (!CopyOneFile(target, from, replace)) {
                Tell(from, kCannotCopy, kCopyTitle);
                return -1;
            }
            // Noted at once, so that a later stop still registers what was copied.
            if (srcDID >= 0) {
                const int32_t FID = FL_FindFile(from);
                if (FID >= 0) {
                    MoveFIDs.push_back(FID);
                    MovePaths.push_back(target);
                }
            }
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

// The folder moved onto itself: only its name changes (another letter case on a volume that
// ignores it); the catalogue follows only when the disk did.
int32_t RenameFolderItself(const std::string& dst, const std::string& src)
{
    if (dst == src) return 0;
    const CatalogueCommand command;
    if (const int32_t DID = FindFolder(src, -1); DID >= 0 && JournalFolderMove(DID, dst) != 0) return -1;
    if (!CanRenamePath(src) || !RenameThroughTemp(CutBackSlash(dst), CutBackSlash(src))) {
        Tell(src, kCannotMove, "");
        return -1;
    }
    const int32_t DID = FindFolder(src, -1);
    if (DID >= 0) ChangeFolderPath(DID, dst);
    return 0;
}

// The intent of a tree's move, journaled in one write before anything moves: every registered
// file under the source folder and the place of the same name under the destination (a clash
// may still give it a numbered name, which the load finds by the file's identity). A move by
// one rename keeps each file's identity at that place too. 0, or -1 when it could not be
// journaled (said): nothing moves then.
int32_t JournalTreeMove(const std::string& dst, const std::string& src) { return JournalTreeFileMoves(dst, src); }

// The catalogue's side of a folder moved whole by one rename: every registered file below it
// takes the place of the same name below the destination, as the walk would have moved it.
void NoteTreeRenamed(const std::string& dst, const std::string& src)
{
    const int32_t top = FindFolder(src, -1);
    if (top < 0) return;
    std::vector<int32_t> folders;
    ListFolderTree(folders, top);
    folders.insert(folders.begin(), top);
    std::vector<std::string> made;
    for (int32_t DID : folders) {
        const std::string folder = AddBackSlash(GetFolderPath(DID));
        if (folder.size() < src.size() || FileNameComp(folder.substr(0, src.size()), src) != 0) continue;
        const std::string to = dst + folder.substr(src.size());
        made.push_back(to);
        std::vector<int32_t> fids;
        const int32_t n = FL_GetDirFIDs(fids, DID);
        for (int32_t i = 0; i < n && static_cast<size_t>(i) < fids.size(); ++i) {
            MoveFIDs.push_back(fids[static_cast<size_t>(i)]);
            MovePaths.push_back(to + FL_GetName(fids[static_cast<size_t>(i)]));
        }
    }
    if (!MoveFIDs.empty()) FL_MoveFiles(MoveFIDs, MovePaths, Count(MoveFIDs.size()));
    MoveFIDs.clear();
    MovePaths.clear();
    for (const std::string& folder : made) AddMadeDID(folder);
}

void HandOut(std::vector<int32_t>& DIDs, int32_t& count)
{
    DIDs = MadeDIDs;
    count = Count(MadeDIDs.size());
}

int32_t Ask(int32_t ico, const std::string& title, const std::string& question, QWidget* owner)
{
    if (g_ask) return g_ask(ico, title, question);
    fomMsgbox box(owner);
    return box.View(ico, title, question);
}

struct Trashed {
    std::string path;
    int32_t DID = -1; // a registered folder
};

int32_t DeletePathsSub(const std::vector<std::string>& paths, int32_t count, bool trash, QWidget* owner)
{
    if (!owner) owner = MainWindowStatus().Owner();
    const int32_t n = std::clamp<int32_t>(count, 0, Count(paths.size()));
    int32_t folders = 0, files = 0;
    std::string last;
    for (int32_t i = 0; i < n; ++i) {
        const std::string& p = paths[static_cast<size_t>(i)];
        if (IsDirExist(p)) {
            ++folders;
            last = p;
        } else if (IsFileExist(p)) {
            ++files;
            last = p;
        }
    }
    if (folders + files == 0) return 0;

    std::string subject;
    int32_t ico = 0;
    if (folders > 0 && files > 0) {
        subject = "これら " + std::to_string(folders) + " 個のフォルダと " + std::to_string(files) + " 個のファイル";
        ico = 2;
    } else if (folders == 1) {
        subject = "\"" + ShownName(last) + "\" ";
        ico = 1;
    } else if (folders > 1) {
        subject = "これら " + std::to_string(folders) + " 個のフォルダ";
        ico = 1;
    } else if (files == 1) {
        subject = "\"" + ShownName(last) + "\" ";
        ico = 0;
    } else {
        subject = "これら " + std::to_string(files) + " 個のファイル";
        ico = 0;
    }
    const std::string question = subject + (trash ? "をごみ箱に移動してもよろしいですか？" : "を削除してもよろしいですか？");
    if (!trash) ico += 3;
    if (Ask(ico, kDeleteAskTitle, question, owner) != 1) return 0;

    int32_t handled = 0;
    std::vector<Trashed> recycle;
    std::vector<int32_t> FIDs;
    std::vector<std::string> stayed;
    for (int32_t i = 0; i < n; ++i) {
        const std::string& p = paths[static_cast<size_t>(i)];
        if (!CanRenamePath(p)) {
            Tell(p, kCannotDelete, kDeleteTitle);
            break;
        }
        if (IsDirExist(p)) {
            const int32_t DID = FindFolder(AddBackSlash(p), -1);
            if (DID >= 0) {
                if (trash) {
                    if (TrashDirInfo(DID) == 0) recycle.push_back({GetFolderPath(DID), DID});
                } else if (DeleteDirInfo(DID) == 0) {
                    TellTree(DID);
                    ++handled;
                } else {
                    stayed.push_back(p);
                }
            } else if (trash) {
                recycle.push_back({p, -1});
            } else {
                if (DeleteDirTree(p) != 0) {
                    Tell(p, kCannotDelete, kDeleteTitle);
                    break;
                }
                ++handled;
            }
        } else if (IsFileExist(p)) {
            const int32_t FID = FL_FindFile(p);
            if (FID >= 0) {
                FIDs.push_back(FID);
                ++handled;
            } else if (trash) {
                recycle.push_back({p, -1});
            } else {
                const std::string h = HostOf(p);
                if (h.empty() || kvdisk::VolumeReadOnly(p) || (host::RemoveFile(h) != 0 && !Gone(p))) {
                    Tell(p, kCannotDelete, kDeleteTitle);
                    break;
                }
                ++handled;
            }
        }
    }

    if (!recycle.empty()) {
        std::vector<std::string> list;
        for (const auto& t : recycle) list.push_back(t.path);
        TrashPaths(owner, list, Count(list.size()));
        // The catalogue follows what really left the disk.
        for (const auto& t : recycle) {
            if (!Gone(t.path)) {
                stayed.push_back(t.path);
                continue;
            }
            if (t.DID >= 0) {
                DropTrashedFolderInfo(t.DID);
                TellTree(t.DID);
            }
            ++handled;
        }
    }
    ReportStayed(stayed);
    if (!FIDs.empty()) {
        if (IPicList* list = PicList()) list->DeleteList(FIDs, Count(FIDs.size()), trash ? 1 : 0);
        else KillFiles(FIDs, Count(FIDs.size()), trash ? 1 : 0);
    }
    return handled;
}

} // namespace


DeleteQuestionFn SetDeleteQuestion(DeleteQuestionFn ask)
{
    DeleteQuestionFn old = std::move(g_ask);
    g_ask = std::move(ask);
    return old;
}

int32_t MoveDirTree(const std::string& destination, const std::string& source, int16_t unique,
                    std::vector<int32_t>& DIDs, int32_t& count)
{
    const std::string dst = AddBackSlash(destination), src = AddBackSlash(source);
    DIDs.clear();
    count = 0;
    if (FileNameComp(dst, src) == 0 || SameEntry(dst, src)) return RenameFolderItself(dst, src);
    if (InsideFolder(dst, src)) {
        Tell(src, kCannotMove, "");
        return -1;
    }
    const CatalogueCommand command;
    if (JournalTreeMove(dst, src) != 0) return -1;
    ClearLists();
    // Within one file system the folder moves whole, by one rename; across file systems, or
    // onto a folder that is there, it is walked file by file.
    if (!IsPathExist(dst) && CanRenamePath(src) && RenameWholeFolder(dst, src) == 0) {
        NoteTreeRenamed(dst, src);
        HandOut(DIDs, count);
        ClearLists();
        return 0;
    }
    const int32_t result = MoveDirTreeSub(dst, src, unique != 0);
    if (!KillFIDs.empty()) FL_Delete(KillFIDs, Count(KillFIDs.size()));
    if (!MoveFIDs.empty()) FL_MoveFiles(MoveFIDs, MovePaths, Count(MoveFIDs.size()));
    HandOut(DIDs, count);
    ClearLists();
    return result;
}

int32_t CopyDirTree(const std::string& destination, const std::string& source, int16_t unique,
                    std::vector<int32_t>& DIDs, int32_t& count)
{
    const std::string dst = AddBackSlash(destination), src = AddBackSlash(source);
    DIDs.clear();
    count = 0;
    if (FileNameComp(dst, src) == 0 || SameEntry(dst, src)) return MoveDirTree(dst, src, unique, DIDs, count);
    if (InsideFolder(dst, src)) {
        Tell(src, kCannotCopy, kCopyTitle);
        return -1;
    }
    const CatalogueCommand command;
    ClearLists();
    const int32_t result = CopyDirTreeSub(dst, src, unique != 0);
    if (!MoveFIDs.empty()) FL_FileCopy2(MovePaths, MoveFIDs, Count(MoveFIDs.size()));
    HandOut(DIDs, count);
    ClearLists();
    return result;
}

int32_t DeletePathsAsk(const std::vector<std::string>& paths, int32_t count, QWidget* owner)
{
    const CatalogueCommand command;
    return DeletePathsSub(paths, count, false, owner);
}

int32_t TrashPathsAsk(const std::vector<std::string>& paths, int32_t count, QWidget* owner)
{
    const CatalogueCommand command;
    return DeletePathsSub(paths, count, true, owner);
}

int32_t DeleteDirInfo(int32_t DID)
{
    const std::string path = GetFolderPath(DID);
    if (path.empty()) return -1;
    std::vector<int32_t> tree;
    ListFolderTree(tree, DID);
    const int32_t result = DeleteDirTree(path);
    // Whatever is gone leaves the catalogue, the folder's own files included; after a partial
    // delete the tree hears of the folders below that went (the caller tells it of the folder
    // itself once it is gone).
    tree.push_back(DID);
    DropGoneFolders(tree, false);
    if (result != 0) {
        std::vector<int32_t> below(tree.begin(), tree.end() - 1);
        for (int32_t D : below)
            if (GetFolderPath(D).empty()) TellTree(D);
    }
    return result == 0 && GetFolderPath(DID).empty() ? 0 : -1;
}

int32_t TrashDirInfo(int32_t DID)
{
    const std::string path = GetFolderPath(DID);
    return !path.empty() && CanRenamePath(path) ? 0 : -1;
}

void DropGoneFileRecords(const std::vector<std::string>& paths)
{
    std::vector<int32_t> drop;
    for (const std::string& p : paths) {
        const int32_t FID = FL_FindFile(p);
        if (FID >= 0 && Gone(p) && !FL_IsKept(FID)) drop.push_back(FID);
    }
    if (!drop.empty()) FL_Delete(drop, Count(drop.size()));
}

void KillFiles(const std::vector<int32_t>& FIDs, int32_t nFID, int16_t TrashFlg)
{
    const CatalogueCommand command;
    const int32_t n = std::clamp<int32_t>(nFID, 0, Count(FIDs.size()));
    std::vector<int32_t> fids;
    std::vector<std::string> paths;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t FID = FIDs[static_cast<size_t>(i)];
        std::string p = FL_GetPath(FID);
        if (p.empty()) continue;
        fids.push_back(FID);
        paths.push_back(std::move(p));
    }
    if (TrashFlg) {
        TrashPaths(MainWindowStatus().Owner(), paths, Count(paths.size()));
    } else {
        for (const auto& p : paths) {
            // Errors are looked at below, by what is still there.
            const std::string h = HostOf(p);
            if (!h.empty() && !kvdisk::VolumeReadOnly(p) && IsFileExist(p)) host::RemoveFile(h);
        }
    }
    std::vector<int32_t> drop;
    std::vector<std::string> stayed;
    for (size_t i = 0; i < fids.size(); ++i) {
        if (Gone(paths[i])) drop.push_back(fids[i]);
        else stayed.push_back(paths[i]);
    }
    if (!drop.empty()) FL_Delete(drop, Count(drop.size()));
    ReportStayed(stayed);
}
