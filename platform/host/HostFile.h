// The one door to host files, folders, the environment and shared libraries. Plain C++ over
// Linux, without Qt, so that the image library uses it as well as the programs.
//
// Paths here are host paths (UTF-8 bytes, "/" separated). Calls that can fail return 0 on
// success or the errno value that describes the failure (ENOENT, EACCES, ...), so that a caller
// can tell "gone" from "cannot read".
//
// Tests make saves fail, renames cross file systems and folders read-only through the module's
// test build (testsupport/HostFaults.h); the programs and libKavrel.so carry none of that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::host {

// ---- Facts of an entry ----

enum class EntryType : uint8_t { Unknown, File, Folder, Link, Fifo, Socket, CharDevice, BlockDevice };

struct TimeStamp {
    int64_t seconds = 0;     // since 1970-01-01 UTC
    int64_t nanoseconds = 0;
};

struct EntryStat {
    EntryType type = EntryType::Unknown;
    uint32_t mode = 0;        // permission bits (07777)
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint64_t size = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint32_t links = 0;       // hard links to the entry (st_nlink)
    TimeStamp written;
    TimeStamp accessed;
    TimeStamp changed;        // the entry's last change of content or facts (ctime)
    TimeStamp born;           // valid when hasBirth
    bool hasBirth = false;
    bool immutable = false;   // the file system refuses changes (chattr +i)
    bool appendOnly = false;  // chattr +a
    bool IsFile() const { return type == EntryType::File; }
    bool IsFolder() const { return type == EntryType::Folder; }
    bool OwnerCanWrite() const { return (mode & 0200) != 0; }
};

// The facts of the entry at a path; links are followed unless followLinks is false.
// Automounts are not triggered.
int StatPath(const std::string& path, EntryStat& out, bool followLinks = true);

// ---- Reading: the one regular-file opener ----

// A regular file open for reading. Open() never blocks: a FIFO, socket, device or folder at
// the path is refused at once (EISDIR for a folder, ENODEV for anything else that is no
// regular file), whatever opens it first. The descriptor is closed with the object.
class ReadFile {
public:
    ReadFile() = default;
    ~ReadFile();
    ReadFile(ReadFile&& other) noexcept;
    ReadFile& operator=(ReadFile&& other) noexcept;
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    int Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    // The size when it was opened.
    int64_t Size() const { return size_; }
    // Up to len bytes at off: the count read (fewer at the end), -1 on a read error.
    int64_t ReadAt(int64_t off, void* dst, int64_t len) const;
    // Up to len bytes from the current position: the count read, 0 at the end, -1 on error.
    int64_t Read(void* dst, int64_t len);
    // Hands the descriptor over to a stdio stream ("rb") for decoders that read a FILE*;
    // nullptr (and the file closed) on failure. The caller closes the stream.
    FILE* ReleaseToStream();
    void Close();

private:
    int fd_ = -1;
    int64_t size_ = 0;
};

// A regular file read whole; EFBIG when it holds more than maxBytes. A file that shrinks
// while it is read is taken as it was read.
int ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, int64_t maxBytes);
int ReadWholeFile(const std::string& path, std::string& out, int64_t maxBytes);

// ---- Writing in place ----

// Writes the bytes at a byte offset of a regular file, creating the file (0666 less the umask)
// when it is missing; the bytes before and after the range stay as they are, and a gap before
// the offset reads as zeros. For stores that only ever add to their files. Anything but a
// regular file is refused at once (EISDIR, ENODEV), a negative offset is EINVAL. 0 or errno.
int WriteFileAt(const std::string& path, int64_t offset, const void* data, size_t bytes);

// ---- Writing: the one atomic writer ----

// Replaces a file only when the whole new content is on the disk. The bytes go to a
// temporary in the target's folder (unnamed where the file system offers O_TMPFILE, else a
// short name of its own); Commit() syncs it, gives an unnamed one a short name, gives it its
// place with rename and syncs the folder. A file that existed keeps its permission bits (and
// owner where we may set it); a new one gets 0666 less the umask, which is never changed. A
// file without its owner's write bit is read-only and refused (EACCES) untouched. A symbolic
// link is saved through: the file it names is replaced and the link stays. Any failure leaves
// the old file whole and no temporary behind; the destructor abandons a save that was not
// committed.
//
// A killed save leaves the old file or the new one whole. Where the file system offers
// O_TMPFILE it leaves no temporary either, but for a kill in the microseconds between naming
// the temporary and renaming it (the kernel has no link that replaces a name): that leaves one
// temporary, which the next save into the folder removes. Without O_TMPFILE a killed save
// leaves its named temporary, removed the same way. The short names are ".kv" and twelve
// lowercase hex digits, and a writer holds an exclusive flock on its temporary from its
// creation until the commit or abort is over. Open() removes from the folder the entries so
// named that are regular files with one name (links are not followed) and whose lock can be
// taken at once, since their writer is gone; it touches nothing else and never waits. It lists
// the folder: a folder of more than 256 entries is listed on every (entries / 256)-th save of
// a process only, so that a save never costs more than listing 256 entries on average; there
// "the next save" is a later one, or the first save of another process.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    int Open(const std::string& target);
    // Appends bytes; the first failure is kept and every later call reports it.
    int Write(const void* data, size_t bytes);
    int Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // A stdio stream over the temporary for encoders that write to a FILE*; owned by this
    // object (never close it). nullptr when not open.
    FILE* Stream();
    int Commit();
    // Commit for a caller that renames several prepared files into one folder and then syncs
    // it once (SyncChangedFolders) before relying on any of the new names: the folder is noted
    // for that sync instead of synced here.
    int CommitNoted();
    // The first half of Commit, for saves of several files that must all be written before
    // any of them replaces its old file: the bytes are synced and given a temporary name in
    // the target's folder, still locked by this writer; the old file is untouched, and no
    // further Write is taken. Commit() then only renames. An abandoned prepared save removes
    // its temporary; a killed one leaves it, unlocked, for the next sweep.
    int Prepare();
    bool IsPrepared() const { return prepared_; }
    // Where a prepared save stands, for a caller that records its commit of several files:
    // the folder (the target's, links resolved), the temporary's name in it and the target's
    // name in it. Empty texts when not prepared.
    std::string PreparedFolder() const { return prepared_ ? folder_ : std::string(); }
    std::string PreparedName() const { return prepared_ ? tempName_ : std::string(); }
    std::string TargetName() const { return prepared_ ? name_ : std::string(); }
    void Abort();
    // Gives up a prepared save and leaves its temporary in place (unlocked), for a caller
    // whose record of a commit names it and who lets a later run finish that commit. The next
    // sweep of the folder removes the temporary like any other left by a killed save.
    void Leave();
    bool IsOpen() const { return fd_ >= 0; }
    // The first failure so far, 0 when none.
    int Error() const { return error_; }

private:
    int Fail(int err);
    int Finish(bool syncFolder);
    int fd_ = -1;
    int dirFd_ = -1;
    FILE* stream_ = nullptr;
    bool unnamed_ = false;
    std::string folder_;
    std::string name_;      // the final name inside folder_
    std::string tempName_;  // the named temporary, when there is one
    uint32_t keepMode_ = 0;
    bool prepared_ = false;
    bool replacing_ = false;
    uint32_t keepUid_ = 0;
    uint32_t keepGid_ = 0;
    int error_ = 0;
};

// The whole buffer through AtomicFile.
int WriteFileAtomic(const std::string& hostPath, std::string_view bytes);
int WriteFileAtomic(const std::string& hostPath, const void* data, size_t bytes);

// True for the names the atomic writer gives its temporaries (".kv" and twelve hex digits).
bool IsSaveLeftoverName(std::string_view name);
// Sweeps the folder now, whatever the saves' own sweeping schedule: removes every temporary of
// ours that no writer holds (what killed saves left, prepared ones included). The number
// removed; errors are skipped.
int RemoveSaveLeftovers(const std::string& folder);
// The same for a folder that is `top` or lies below it (both absolute host paths, folder written
// below top by its text), reached without following a symbolic link: top is opened as it is, and
// each folder below it from the descriptor of the one above, never through a link, so that a
// folder replaced by a link to another place is never swept through the link. A link, a ".." or
// anything but a folder on the way sweeps nothing (0).
int RemoveSaveLeftoversBelow(const std::string& top, const std::string& folder);

// ---- Folders ----

struct DirEntry {
    const char* name = nullptr; // valid until the next Next()
    EntryType type = EntryType::Unknown; // Unknown when the file system does not say
    uint64_t inode = 0; // the listing's inode number of the entry (d_ino)
};

// An open folder: listing, and operations on its entries by name (links in the name never
// followed unless asked), so that a walk cannot be led elsewhere between two steps.
class Dir {
public:
    Dir() = default;
    ~Dir();
    Dir(Dir&& other) noexcept;
    Dir& operator=(Dir&& other) noexcept;
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;

    // A folder by path (links followed).
    int Open(const std::string& path);
    // A sub-folder of this one; a link in its place is refused (ELOOP/ENOTDIR).
    int OpenSub(const char* name, Dir& out) const;
    bool IsOpen() const { return fd_ >= 0; }

    // The next entry, "." and ".." left out; false at the end or on an error (ListError()).
    bool Next(DirEntry& entry);
    int ListError() const { return listError_; }

    // The facts of an entry ("" = this folder itself).
    int Stat(const char* name, EntryStat& out, bool followLinks = false) const;
    // True when the entry (links not followed) is the root of a mounted volume.
    bool IsMountRoot(const char* name) const;
    int RemoveFile(const char* name) const;
    int RemoveFolder(const char* name) const;
    int SetMode(const char* name, uint32_t mode) const;
    // Renames an entry of this folder to another name in it, as Rename does with full paths
    // (noReplace and its fallback).
    int Rename(const char* from, const char* to, bool noReplace = false) const;
    void Close();

private:
    int fd_ = -1;
    void* stream_ = nullptr; // the listing read so far (made by the first Next)
    int listError_ = 0;
    std::string path_; // as opened, for the folders noted by a change (SyncChangedFolders)
};

// Creates one folder (mode 0777 less the umask); EEXIST when something is there. The folder
// that holds it is noted as changed (SyncChangedFolders), as for a rename into it.
int MakeFolder(const std::string& path);
// Creates the folder and its missing parents; 0 when it is a folder afterwards. Each folder
// made is noted in its parent, as MakeFolder notes it.
int MakeFolders(const std::string& path);
int RemoveFile(const std::string& path);
int RemoveFolder(const std::string& path);
// Brings a folder's entries (names made, renamed or removed in it) to the disk. 0 or errno;
// a file system that has no way to sync a folder (fsync answers EINVAL) counts as synced.
int SyncFolder(const std::string& path);
// The folders whose entries this process made, renamed, moved or removed (MakeFolder(s),
// Rename, MoveFile, RemoveFile, RemoveFolder and the same calls of Dir) since the last call are
// noted; this syncs each of them once and forgets it, so that what a command did on the disk is
// there before a record that depends on it (a catalogue's commit, the removal of a command's
// journal) is written. A folder that is gone meanwhile is skipped (its parent, noted by the
// removal, is synced). 0 when every folder is on the disk; else the error of the first that
// failed (its host path into failedFolder when given): the folders that failed stay noted, so
// that every later call tries them again and fails until they sync. A folder whose sync failed
// after an atomic save or a copy into it (both sync their folder themselves) is noted too.
int SyncChangedFolders(std::string* failedFolder = nullptr);
// Renames an entry; with noReplace an existing target is never replaced (EEXIST).
int Rename(const std::string& from, const std::string& to, bool noReplace = false);
// Where a file system refuses RENAME_NOREPLACE, noReplace falls back to an existence check
// (links not followed) and a plain rename.

// Copies a regular file's bytes (copy_file_range, plain reads and writes where it cannot) to
// `to` with the source's permission bits and modification time. The copy is made under a
// temporary name in the target's folder (the atomic writer's form, locked while it is made, so
// that what a killed copy leaves is swept as a killed save's is), synced and its size checked
// against the source, and only then given its name: without replace an entry at `to` is never replaced (EEXIST), with
// replace a file there is replaced in one step. Any failure leaves `to` as it was and no
// temporary behind. A source that is no regular file is refused (EISDIR, ENODEV).
int CopyFile(const std::string& from, const std::string& to, bool replace = false);
// Moves an entry by rename (replace as above). Across file systems (EXDEV) a regular file is
// copied with CopyFile and the source removed only after the copy has its name; anything else
// gives EXDEV. When the source cannot be removed after the copy, its error is returned and both
// files stay.
int MoveFile(const std::string& from, const std::string& to, bool replace = false);
// Sets the modification time of an entry (links followed), leaving its access time.
int SetWrittenTime(const std::string& path, const TimeStamp& written);
// Creates a new empty file where nothing is (EEXIST otherwise; a link is not followed).
int CreateNewFile(const std::string& path);
// Whether the effective user may write to (and search, for a folder) the entry.
bool MayWrite(const std::string& path);
bool MaySearch(const std::string& path);
uint32_t EffectiveUserId();

// ---- Locks ----

// An exclusive lock between processes, held on a file as long as the object holds it: an
// advisory whole-file lock on a close-on-exec descriptor, so a program started meanwhile
// does not inherit it and a lock whose process died is free at once. The file is created when
// missing (never through a link in its place) and need not be writable.
class LockFile {
public:
    LockFile() = default;
    ~LockFile(); // releases the lock, leaving the file
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // 0 held; EWOULDBLOCK when another holder has it; another errno when the file cannot be
    // opened or made (ENODEV, EISDIR for something that is no regular file). A taker whose
    // file was deleted and made anew by someone else while it waited starts over, so two
    // holders never hold two different files of the same name.
    int Take(const std::string& path);
    bool IsHeld() const { return fd_ >= 0; }
    // Deletes the file while it is still held (so nobody takes the old one), then closes it.
    void ReleaseAndRemove();
    // Closes it and leaves the file.
    void Release();

private:
    int fd_ = -1;
    std::string path_;
};

// ---- Environment ----

std::optional<std::string> GetEnv(const char* name);
int SetEnv(const char* name, const std::string& value);
int UnsetEnv(const char* name);

// ---- Processor ----

// How many cores this process may run on: its affinity mask (taskset, a container's cpuset),
// never fewer than 1; the cores online when the mask cannot be read.
int32_t UsableCores();

// ---- Shared libraries ----

// Loads a shared library (RTLD_NOW, local symbols); nullptr and the reason in error on failure.
// With keep, the library stays mapped after its last UnloadLibrary (RTLD_NODELETE): for a
// library that is looked at and then used for the life of the process anyway, so that it is
// not unmapped and mapped again, with its thread-local storage, between the two.
void* LoadLibrary(const std::string& path, std::string* error = nullptr, bool keep = false);
void* LibrarySymbol(void* library, const char* name);
void UnloadLibrary(void* library);

} // namespace platform::host
