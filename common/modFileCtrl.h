// Copying and moving files and folder trees on the disk, and free names for new entries.
//
// Every operation takes the destination first and the source second, both full paths of the
// entry itself. CopyPath and MovePath ask before a plain file at the target is replaced;
// CopyPathUnique and MovePathUnique never replace: a file at the target makes them take the
// next free numbered name ("a (1).jpg"), written back into the destination text. Results are 0
// when done, -1 when cancelled or failed; what was done before a failure stays. The catalogue
// is not touched here: keeping it in step is the caller's work.
//
// A copy or move onto the source itself (the same entry by device and inode) deletes nothing;
// a folder is never copied or moved into itself; a file is replaced only after the question's
// OK and then in one step; a folder moved where nothing is at the destination, within one file
// system, moves whole by a single rename, RenameWholeFolder; across file systems, or onto a folder that is
// there, it is walked: a moved file is copied, synced and checked before its source goes, and
// the folder is removed only once it is empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

int32_t CopyPath(const std::string& destination, const std::string& source);
int32_t MovePath(const std::string& destination, const std::string& source);
int32_t CopyPathUnique(std::string& destination, const std::string& source);
int32_t MovePathUnique(std::string& destination, const std::string& source);
// A move that never replaces and never asks: anything at the destination, also an entry that
// appears during the move, fails it (-1) and leaves both as they were.
int32_t MovePathKeep(const std::string& destination, const std::string& source);

// Renames in one folder after another, each exactly as MovePathKeep(folder + newName, folder +
// name) and each existence test as DiskFileExist || DiskDirExist of folder + name, for a batch
// of renames in a few folders. What every such rename asks of the folder (its host path, the
// read-only volume, write and search permission, locks) is asked once per folder, and the
// entries are reached through the open folder by their names: an entry that is no folder is
// renamed at once, never over an entry. A folder, a folder that refuses, and a rename the host
// refuses (which changed nothing) go through MovePathKeep, which decides and says why.
class FolderRenamer {
public:
    FolderRenamer();
    ~FolderRenamer();
    FolderRenamer(const FolderRenamer&) = delete;
    FolderRenamer& operator=(const FolderRenamer&) = delete;

    // folder: a Windows folder path ending in "\"; name, newName: entry names in it.
    int32_t Rename(const std::string& folder, const std::string& name, const std::string& newName);
    // True when a file or a folder (links followed) has the name in the folder.
    bool Taken(const std::string& folder, const std::string& name);
    // Whether newName fits the longest name component the folder's volume takes, measured in
    // bytes of its host form (255 when the volume cannot say); the volume is asked once a folder.
    bool NameFits(const std::string& folder, const std::string& newName);

private:
    struct Folder;
    Folder* Enter(const std::string& folder);
    std::unique_ptr<Folder> folder_;
};

// The longest name component the volume of a path takes, in bytes of the host name; 255 (the
// common limit of Linux file systems) when the volume cannot say.
size_t LongestHostName(const std::string& path);

// The path itself when nothing exists there, else GetNumberedPath of it; "" on any failure.
std::string GetFreePath(std::string_view path);
// The first free path base + " (" + n + ")" + extension (n from 1 to 9999) in the path's
// folder, after a bracketed number of up to six digits at the end of the base is cut; the
// plain base + extension when that is free. "" when all are taken.
std::string GetNumberedPath(std::string_view path);
// Bytes of the bracketed duplicate number ("(1)" to "(999999)") at the end of a name's stem,
// when at least one character stands before the bracket; 0 when there is none.
size_t DuplicateNumberLength(std::string_view stem);

// The single-entry steps the copy and move walks are made of, shared with the catalogue's
// selection commands, which walk the same trees and keep the catalogue in step.
namespace kvfilectrl {
// True when the destination lies strictly below the source folder, judged by the entries on
// the disk (device and inode of each ancestor), so links and letter case cannot hide it.
bool InsideFolder(const std::string& destination, const std::string& source);
// The replace question: name + " は既に存在します。上書きしますか？" (OK/Cancel, exclamation);
// true for OK.
bool AsksReplace(const std::string& destination);
// One file copied or moved (moved: renamed, across file systems copied then removed); never
// over an entry unless replace; false on a read-only volume or any failure.
bool CopyOneFile(const std::string& destination, const std::string& source, bool replace);
bool MoveOneEntry(const std::string& destination, const std::string& source, bool replace);
// A folder moved or renamed as one rename, never over an entry: within one file system it keeps
// its identity and its entries, and the move is whole or not made. 0, or the errno: EXDEV
// across file systems (the caller then walks it), EEXIST when something is at the
// destination, EROFS on a read-only volume, EINVAL for a destination inside the source.
int RenameWholeFolder(const std::string& destination, const std::string& source);
// A name change the file system cannot see as one (the same entry under another letter case)
// through a temporary name in the same folder; on failure the old name comes back.
bool RenameThroughTemp(const std::string& destination, const std::string& source);
// The last component of a file or folder path as the messages show it to a person.
std::string ShownName(const std::string& path);
// The folder a move's walk fills (and any folder above it that is missing), as MakeDirPath
// makes it; each folder made is then synced in the folder that holds it, before the walk
// removes its first source, so that a power cut never keeps the removals without the new
// folder's name. A sync that fails is answered by the save after the command (the folder stays
// noted), as a copy's is. 0, or -1 when the folder cannot be made.
int32_t MakeWalkFolder(const std::string& folder);
} // namespace kvfilectrl
