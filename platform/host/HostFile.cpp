#include "HostFile.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

// The test build of this module (KAVREL_HOST_FAULTS) consults at the points so marked the faults
// a test sets (testsupport/HostFaults.h); the programs and libKavrel.so are built without them.
#ifdef KAVREL_HOST_FAULTS
#include "HostFaults.h"
#endif

namespace platform::host {

namespace {

int Err() { return errno != 0 ? errno : EIO; }

EntryType TypeOfMode(uint32_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG: return EntryType::File;
    case S_IFDIR: return EntryType::Folder;
    case S_IFLNK: return EntryType::Link;
    case S_IFIFO: return EntryType::Fifo;
    case S_IFSOCK: return EntryType::Socket;
    case S_IFCHR: return EntryType::CharDevice;
    case S_IFBLK: return EntryType::BlockDevice;
    default: return EntryType::Unknown;
    }
}

void FromStatx(const struct statx& sx, EntryStat& out)
{
    EntryStat r;
    r.type = TypeOfMode(sx.stx_mode);
    r.mode = sx.stx_mode & 07777;
    r.uid = sx.stx_uid;
    r.gid = sx.stx_gid;
    r.size = sx.stx_size;
    r.device = (uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
    r.inode = sx.stx_ino;
    r.links = sx.stx_nlink;
    r.written = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
    r.accessed = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
    r.changed = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
    r.hasBirth = (sx.stx_mask & STATX_BTIME) != 0;
    if (r.hasBirth) r.born = {sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec};
    r.immutable = (sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
    r.appendOnly = (sx.stx_attributes & STATX_ATTR_APPEND) != 0;
    out = r;
}

int StatxAt(int dirFd, const char* name, int flags, EntryStat& out)
{
    struct statx sx {};
    if (::statx(dirFd, name, flags | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return Err();
    FromStatx(sx, out);
    return 0;
}

void CloseFd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Fills st for a descriptor just opened and insists on a regular file: a folder answers
// EISDIR, anything else (FIFO, device, socket) ENODEV. On any error the descriptor is closed.
int InsistRegular(int fd, struct stat& st)
{
    int e = 0;
    if (::fstat(fd, &st) != 0) e = Err();
    else if (!S_ISREG(st.st_mode)) e = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    if (e != 0) ::close(fd);
    return e;
}

// The folder part and the last name of a path ("." for a bare name).
void SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// The path a chain of symbolic links ends at (the path itself when it is no link); ELOOP
// after 40 links, as the kernel counts.
int ResolveLinks(std::string path, std::string& out)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = path;
            return 0;
        }
        std::string target(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return Err();
        if (static_cast<size_t>(n) >= target.size()) return ENAMETOOLONG;
        target.resize(static_cast<size_t>(n));
        if (target.empty()) return ENOENT;
        if (target[0] != '/') {
            std::string folder, name;
            SplitPath(path, folder, name);
            target = folder + "/" + target;
        }
        path = std::move(target);
    }
    return ELOOP;
}

// Every sync of a file or folder to the disk goes through here, so that tests can count them.
int SyncToDisk(int fd)
{
#ifdef KAVREL_HOST_FAULTS
    faults::CountSync();
#endif
    return ::fsync(fd);
}

// The folders whose entries were changed and not yet synced (SyncChangedFolders), each once
// however many of its entries a command changes.
std::mutex g_changedLock;
std::set<std::string> g_changed;
// The folders whose sync failed: kept apart from the noted ones (they never bring on the sync
// at kMaxChanged), tried again and their failure answered by the next SyncChangedFolders.
std::set<std::string> g_unsynced;
// Beyond this many folders the noted ones are synced at once, so the list stays small in a
// program that never asks.
constexpr size_t kMaxChanged = 4096;

// A folder's path without its trailing separators ("/" stays).
std::string TrimmedFolder(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// A folder whose sync failed: its failure is answered by the next SyncChangedFolders.
void NoteUnsyncedFolder(const std::string& folder)
{
    if (folder.empty()) return;
    const std::lock_guard<std::mutex> hold(g_changedLock);
    g_unsynced.insert(TrimmedFolder(folder));
}

// Syncs a folder after a change of this process's own in it (a save's rename, a copy's name);
// a failure is noted for SyncChangedFolders to answer.
void SyncedOrNoted(int dirFd, const std::string& folder)
{
    if (SyncToDisk(dirFd) != 0 && errno != EINVAL) NoteUnsyncedFolder(folder);
}

void NoteChangedFolder(const std::string& folder)
{
    if (folder.empty()) return;
    std::set<std::string> due;
    {
        const std::lock_guard<std::mutex> hold(g_changedLock);
        g_changed.insert(TrimmedFolder(folder));
        if (g_changed.size() > kMaxChanged) due.swap(g_changed);
    }
    for (const std::string& f : due)
        if (SyncFolder(f) != 0) NoteUnsyncedFolder(f);
}

// The folder of a changed entry's path.
void NoteChangedEntry(const std::string& path)
{
    std::string folder, name;
    SplitPath(path, folder, name);
    NoteChangedFolder(folder);
}

// A short temporary name, independent of the target's, so that any name that fits the
// folder can be saved: ".kv" and twelve hex digits.
std::string TempName()
{
    static std::atomic<uint64_t> counter{0};
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t x = (static_cast<uint64_t>(::getpid()) << 40) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^
                 static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 20) ^
                 reinterpret_cast<uintptr_t>(&ts);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    static const char hex[] = "0123456789abcdef";
    std::string name = ".kv";
    for (int i = 0; i < 12; ++i) name += hex[(x >> (4 * i)) & 15];
    return name;
}

// Whether a name is one TempName() makes: ".kv" and exactly twelve lowercase hex digits.
bool IsTempName(const char* name)
{
    if (name[0] != '.' || name[1] != 'k' || name[2] != 'v') return false;
    for (int i = 3; i < 15; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return name[15] == 0;
}

// A writer holds an exclusive flock on its temporary from the moment the file exists until its
// commit or abort is over; the lock belongs to the inode, so it covers the temporary's name too,
// and the kernel drops it when the writer dies. A temporary whose lock can be taken at once has
// no writer any more.
bool LockAsWriter(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Held by someone else: a sweep that is about to remove the name. Any other failure
        // (a file system without locks) leaves the file unlocked; a sweep there cannot lock it
        // either and keeps it.
        return errno != EWOULDBLOCK;
    }
    return true;
}

// Removes one stale temporary: a regular file with a single name, never reached through a
// link, that nobody holds a lock on. Anything else is kept. Nothing here waits.
void RemoveIfStale(int dirFd, const char* name)
{
    struct stat before {};
    if (::fstatat(dirFd, name, &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode)) return;
    // O_NONBLOCK and O_NOCTTY in case something else takes the name in between.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // A shared lock is enough to tell: the writer holds an exclusive one.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_dev == before.st_dev &&
        st.st_ino == before.st_ino && ::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        // The name must still be this file; it goes while the lock is held, so that a writer
        // that created it a moment ago sees its lock refused and gives the name up.
        struct stat now {};
        if (::fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino)
            (void)::unlinkat(dirFd, name, 0);
    }
    ::close(fd);
}

// Lists the folder behind dirFd through a descriptor of its own, so that the listing position is
// its own, and hands found(name, d_type) every name TempName() could have made. Returns how many
// entries were listed ("." and ".." included), 0 when the folder cannot be listed.
template <class Found>
uint64_t ForEachTempName(int dirFd, Found found)
{
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return 0;
    DIR* list = ::fdopendir(listFd);
    if (!list) {
        ::close(listFd);
        return 0;
    }
    uint64_t entries = 0;
    while (const dirent* e = ::readdir(list)) {
        ++entries;
        if (IsTempName(e->d_name)) found(e->d_name, e->d_type);
    }
    ::closedir(list);
    return entries;
}

// Listing a folder costs in proportion to its entries (about 2 ms for 10,000 on ext4, a fifth
// of a small synced save). After listing n entries, a process skips the sweep on its next
// n / kEntriesPerSweep saves into that folder: a folder of fewer entries is swept on every
// save, a large one costs a save no more than listing kEntriesPerSweep entries on average, and
// a batch of saves into one folder stays linear. Another process sweeps on its first save.
constexpr uint64_t kEntriesPerSweep = 256;
std::mutex g_sweepLock;
// By device, inode and birth time of the folder (where the file system records one), since a
// removed folder's inode number is soon given to a new one.
std::map<std::array<uint64_t, 4>, uint64_t> g_savesUntilSweep;

// Removes the temporaries of ours in the folder that no writer holds any more: what a save
// killed between naming its temporary and renaming it (or, without O_TMPFILE, at any point)
// left behind.
void SweepStaleTemporaries(int dirFd)
{
    struct statx folder {};
    if (::statx(dirFd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &folder) != 0) return;
    const bool born = (folder.stx_mask & STATX_BTIME) != 0;
    const std::array<uint64_t, 4> key{(uint64_t{folder.stx_dev_major} << 32) | folder.stx_dev_minor, folder.stx_ino,
                                      born ? static_cast<uint64_t>(folder.stx_btime.tv_sec) : 0,
                                      born ? folder.stx_btime.tv_nsec : 0};
    {
        std::lock_guard lock(g_sweepLock);
        const auto it = g_savesUntilSweep.find(key);
        if (it != g_savesUntilSweep.end() && it->second > 0) {
            --it->second;
            return;
        }
    }
    const uint64_t entries = ForEachTempName(dirFd, [dirFd](const char* name, unsigned char type) {
        if (type == DT_REG || type == DT_UNKNOWN) RemoveIfStale(dirFd, name);
    });
    if (entries == 0) return;
    std::lock_guard lock(g_sweepLock);
    if (g_savesUntilSweep.size() >= 4096) g_savesUntilSweep.clear();
    g_savesUntilSweep[key] = entries / kEntriesPerSweep;
}

bool WriteAll(int fd, const char* p, size_t n, int& err)
{
    while (n) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            err = w < 0 ? Err() : EIO;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

} // namespace

int StatPath(const std::string& path, EntryStat& out, bool followLinks)
{
    if (path.empty()) return ENOENT;
    return StatxAt(AT_FDCWD, path.c_str(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW, out);
}

// ---- ReadFile ----

ReadFile::~ReadFile() { Close(); }

ReadFile::ReadFile(ReadFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        size_ = other.size_;
        other.fd_ = -1;
    }
    return *this;
}

int ReadFile::Open(const std::string& path)
{
    Close();
    if (path.empty()) return ENOENT;
    // O_NONBLOCK: opening a FIFO without a writer (or a device that waits) returns at once;
    // it means nothing for a regular file, and the descriptor is checked before any read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Err();
    struct stat st {};
    if (const int e = InsistRegular(fd, st)) return e;
    // Ordinary blocking reads from here on.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    size_ = st.st_size;
    return 0;
}

int64_t ReadFile::ReadAt(int64_t off, void* dst, int64_t len) const
{
    if (fd_ < 0 || off < 0 || len < 0) return -1;
    auto* out = static_cast<uint8_t*>(dst);
    int64_t got = 0;
    while (got < len) {
        const size_t chunk = static_cast<size_t>(std::min<int64_t>(len - got, int64_t{1} << 30));
        const ssize_t n = ::pread(fd_, out + got, chunk, static_cast<off_t>(off + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += n;
    }
    return got;
}

int64_t ReadFile::Read(void* dst, int64_t len)
{
    if (fd_ < 0 || len < 0) return -1;
    auto* out = static_cast<uint8_t*>(dst);
    int64_t got = 0;
    while (got < len) {
        const size_t chunk = static_cast<size_t>(std::min<int64_t>(len - got, int64_t{1} << 30));
        const ssize_t n = ::read(fd_, out + got, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return got > 0 ? got : -1;
        if (n == 0) break;
        got += n;
    }
    return got;
}

FILE* ReadFile::ReleaseToStream()
{
    if (fd_ < 0) return nullptr;
    FILE* f = ::fdopen(fd_, "rb");
    if (!f) ::close(fd_);
    fd_ = -1;
    return f;
}

void ReadFile::Close() { CloseFd(fd_); }

int WriteFileAt(const std::string& path, int64_t offset, const void* data, size_t bytes)
{
    if (path.empty()) return ENOENT;
    if (offset < 0) return EINVAL;
#ifdef KAVREL_HOST_FAULTS
    if (const int e = faults::ReadOnlyEntry(path)) return e;
#endif
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    // A FIFO without a reader refuses a non-blocking writer with ENXIO: it is no file either.
    if (fd < 0) return errno == ENXIO ? ENODEV : Err();
    struct stat st {};
    if (const int e = InsistRegular(fd, st)) return e;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < bytes) {
        const size_t chunk = std::min<size_t>(bytes - done, size_t{1} << 30);
        const ssize_t n = ::pwrite(fd, p + done, chunk, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int e = n < 0 ? Err() : EIO;
            ::close(fd);
            return e;
        }
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 ? 0 : Err();
}

namespace {

template <class Buffer>
int ReadWhole(const std::string& path, Buffer& out, int64_t maxBytes)
{
    ReadFile f;
    if (const int e = f.Open(path)) return e;
    if (f.Size() < 0 || f.Size() > maxBytes) return EFBIG;
    Buffer buf(static_cast<size_t>(f.Size()), 0);
    const int64_t got = f.ReadAt(0, buf.data(), f.Size());
    if (got < 0) return EIO;
    // A file that shrank while it was read is taken as it was read.
    buf.resize(static_cast<size_t>(got));
    out = std::move(buf);
    return 0;
}

} // namespace

int ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, int64_t maxBytes)
{
    return ReadWhole(path, out, maxBytes);
}

int ReadWholeFile(const std::string& path, std::string& out, int64_t maxBytes) { return ReadWhole(path, out, maxBytes); }

// ---- AtomicFile ----

AtomicFile::~AtomicFile() { Abort(); }

int AtomicFile::Fail(int err)
{
    if (error_ == 0) error_ = err != 0 ? err : EIO;
    return error_;
}

int AtomicFile::Open(const std::string& target)
{
    Abort();
    error_ = 0;
    if (target.empty()) return Fail(ENOENT);
    if (target.back() == '/') return Fail(EISDIR);
    std::string path;
    if (const int e = ResolveLinks(target, path)) return Fail(e);
    SplitPath(path, folder_, name_);
    if (name_.empty() || name_ == "." || name_ == "..") return Fail(EISDIR);
#ifdef KAVREL_HOST_FAULTS
    if (const int e = faults::ReadOnlyEntry(path)) return Fail(e);
#endif

    struct stat old {};
    replacing_ = ::stat(path.c_str(), &old) == 0;
    if (!replacing_ && errno != ENOENT) return Fail(Err());
    if (replacing_) {
        if (S_ISDIR(old.st_mode)) return Fail(EISDIR);
        if (!S_ISREG(old.st_mode)) return Fail(ENODEV);
        // No owner write bit: the file is read-only and stays as it is.
        if (!(old.st_mode & S_IWUSR)) return Fail(EACCES);
        keepMode_ = old.st_mode & 07777;
        keepUid_ = old.st_uid;
        keepGid_ = old.st_gid;
    }

    dirFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) {
        const int e = Err();
        Abort();
        return Fail(e);
    }
    SweepStaleTemporaries(dirFd_);
#ifdef KAVREL_HOST_FAULTS
    if (const int e = faults::AtSave(SaveStep::Create)) {
        Abort();
        return Fail(e);
    }
#endif
    // 0666 is narrowed by the umask (or the folder's default ACL) as for any new file.
    fd_ = ::openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    unnamed_ = fd_ >= 0;
    // Nobody else can reach a file without a name: the lock is ours before it gets one.
    if (unnamed_) (void)LockAsWriter(fd_);
    if (fd_ < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
            const int e = Err();
            Abort();
            return Fail(e);
        }
        int e = EEXIST;
        for (int tries = 0; tries < 100 && fd_ < 0; ++tries) {
            tempName_ = TempName();
            fd_ = ::openat(dirFd_, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd_ < 0) {
                e = Err();
                if (e != EEXIST) break;
                continue;
            }
            // The name exists a moment before the lock: a sweep of another save may take the
            // file in between and remove it. Then this name is given up for a new one.
            struct stat mine {}, named {};
            if (!LockAsWriter(fd_) || ::fstat(fd_, &mine) != 0 ||
                ::fstatat(dirFd_, tempName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                mine.st_dev != named.st_dev || mine.st_ino != named.st_ino)
                CloseFd(fd_);
        }
        if (fd_ < 0) {
            tempName_.clear();
            Abort();
            return Fail(e);
        }
    }
    if (replacing_) {
        // The owner first (this clears set-id bits), then the permission bits. Another owner
        // is kept only where we may give the file away (root); ours is as good otherwise.
        if (keepUid_ != ::geteuid() || keepGid_ != ::getegid()) (void)::fchown(fd_, keepUid_, keepGid_);
        if (::fchmod(fd_, keepMode_) != 0) {
            const int e = Err();
            Abort();
            return Fail(e);
        }
    }
    return 0;
}

FILE* AtomicFile::Stream()
{
    if (fd_ < 0) return nullptr;
    if (!stream_) {
        const int dup = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (dup < 0) {
            Fail(Err());
            return nullptr;
        }
        stream_ = ::fdopen(dup, "wb");
        if (!stream_) {
            Fail(Err());
            ::close(dup);
        }
    }
    return stream_;
}

int AtomicFile::Write(const void* data, size_t bytes)
{
    // A prepared save's bytes are final; a late write is refused without spoiling the commit.
    if (prepared_) return EBADF;
    if (fd_ < 0) return Fail(EBADF);
    if (error_) return error_;
    if (bytes == 0) return 0;
#ifdef KAVREL_HOST_FAULTS
    if (const int e = faults::AtSave(SaveStep::Write)) return Fail(e);
#endif
    if (stream_) {
        if (std::fwrite(data, 1, bytes, stream_) != bytes) return Fail(Err());
        return 0;
    }
    int err = 0;
    if (!WriteAll(fd_, static_cast<const char*>(data), bytes, err)) return Fail(err);
    return 0;
}

int AtomicFile::Prepare()
{
    if (prepared_) return error_;
    if (fd_ < 0) return Fail(EBADF);
    if (stream_) {
        const bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
        const int e = Err();
        const bool closed = std::fclose(stream_) == 0;
        stream_ = nullptr;
        if (!ok || !closed) Fail(e);
    }
#ifdef KAVREL_HOST_FAULTS
    if (!error_) {
        if (const int e = faults::AtSave(SaveStep::Sync)) Fail(e);
    }
#endif
    if (!error_ && SyncToDisk(fd_) != 0) Fail(Err());
    if (!error_ && unnamed_) {
        // The unnamed file gets a short name of its own only now, for the rename.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        for (int tries = 0; tries < 100; ++tries) {
            tempName_ = TempName();
#ifdef KAVREL_HOST_FAULTS
            if (const int e = faults::AtSave(SaveStep::Link)) {
                tempName_.clear();
                Fail(e);
                break;
            }
#endif
            if (::linkat(AT_FDCWD, self.c_str(), dirFd_, tempName_.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
            const int e = Err();
            if (e == EEXIST) continue;
            // Without /proc: the descriptor itself (needs the right to link any file).
            if (::linkat(fd_, "", dirFd_, tempName_.c_str(), AT_EMPTY_PATH) == 0) break;
            tempName_.clear();
            Fail(e);
            break;
        }
        if (!error_ && tempName_.empty()) Fail(EEXIST);
    }
    if (error_) {
        const int e = error_;
        Abort();
        error_ = e;
        return e;
    }
    // The descriptor stays open, and with it the writer's lock on the named temporary, until
    // the commit or abort: no sweep takes a prepared file for a stale one.
    prepared_ = true;
    return 0;
}

int AtomicFile::Commit() { return Finish(true); }

int AtomicFile::CommitNoted() { return Finish(false); }

int AtomicFile::Finish(bool syncFolder)
{
    if (!prepared_) {
        if (const int e = Prepare()) return e;
    }
#ifdef KAVREL_HOST_FAULTS
    if (!error_) {
        if (const int e = faults::AtSave(SaveStep::Rename)) Fail(e);
    }
#endif
    if (!error_ && ::renameat(dirFd_, tempName_.c_str(), dirFd_, name_.c_str()) != 0) Fail(Err());
    if (error_) {
        const int e = error_;
        Abort();
        error_ = e;
        return e;
    }
    tempName_.clear();
    prepared_ = false;
    // The descriptor (and with it the lock) is kept until the file has its place, so that no
    // sweep takes the named temporary for a stale one. Its write errors were reported by the
    // successful fsync above, which leaves nothing for close to report.
    CloseFd(fd_);
    // The new name reaches the disk with the folder. The file is in place by now either way; a
    // failed sync, or one left to the caller, is answered by the next SyncChangedFolders, before
    // any record that relies on it.
    if (syncFolder)
        SyncedOrNoted(dirFd_, folder_);
    else
        NoteUnsyncedFolder(folder_);
    CloseFd(dirFd_);
    return 0;
}

void AtomicFile::Abort()
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    // The name goes while the lock is still held.
    if (!tempName_.empty() && dirFd_ >= 0) ::unlinkat(dirFd_, tempName_.c_str(), 0);
    tempName_.clear();
    CloseFd(fd_);
    CloseFd(dirFd_);
    unnamed_ = false;
    prepared_ = false;
}

void AtomicFile::Leave()
{
    if (prepared_) tempName_.clear();
    Abort();
}

int WriteFileAtomic(const std::string& hostPath, const void* data, size_t bytes)
{
    AtomicFile f;
    if (const int e = f.Open(hostPath)) return e;
    if (const int e = f.Write(data, bytes)) return e;
    return f.Commit();
}

int WriteFileAtomic(const std::string& hostPath, std::string_view bytes)
{
    return WriteFileAtomic(hostPath, bytes.data(), bytes.size());
}

bool IsSaveLeftoverName(std::string_view name)
{
    return name.size() == 15 && IsTempName(std::string(name).c_str());
}

namespace {

// Removes the temporaries of ours no writer holds from the open folder, and closes it.
int SweepLeftovers(int dirFd)
{
    std::vector<std::string> names;
    (void)ForEachTempName(dirFd, [&names](const char* name, unsigned char) { names.emplace_back(name); });
    int removed = 0;
    for (const std::string& name : names) {
        RemoveIfStale(dirFd, name.c_str());
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) ++removed;
    }
    ::close(dirFd);
    return removed;
}

} // namespace

int RemoveSaveLeftovers(const std::string& folder)
{
#ifdef KAVREL_HOST_FAULTS
    if (faults::ReadOnlyFolder(folder) != 0) return 0;
#endif
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return dirFd < 0 ? 0 : SweepLeftovers(dirFd);
}

int RemoveSaveLeftoversBelow(const std::string& top, const std::string& folder)
{
#ifdef KAVREL_HOST_FAULTS
    if (faults::ReadOnlyFolder(folder) != 0) return 0;
#endif
    if (top.empty() || top.front() != '/' || folder.compare(0, top.size(), top) != 0) return 0;
    std::string_view rest = std::string_view(folder).substr(top.size());
    if (!rest.empty() && rest.front() != '/' && top.back() != '/') return 0; // "/a/bc" is not below "/a/b"
    int dirFd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Each folder below from the descriptor of the one above it, never through a link.
    while (dirFd >= 0 && !rest.empty()) {
        const size_t cut = std::min(rest.find('/'), rest.size());
        const std::string name(rest.substr(0, cut));
        rest.remove_prefix(std::min(cut + 1, rest.size()));
        if (name.empty() || name == ".") continue;
        const int next = name == ".." ? -1 : ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dirFd);
        dirFd = next;
    }
    return dirFd < 0 ? 0 : SweepLeftovers(dirFd);
}

// ---- Dir ----

Dir::~Dir() { Close(); }

Dir::Dir(Dir&& other) noexcept
    : fd_(other.fd_), stream_(other.stream_), listError_(other.listError_), path_(std::move(other.path_))
{
    other.fd_ = -1;
    other.stream_ = nullptr;
}

Dir& Dir::operator=(Dir&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        stream_ = other.stream_;
        listError_ = other.listError_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
        other.stream_ = nullptr;
    }
    return *this;
}

int Dir::Open(const std::string& path)
{
    Close();
    if (path.empty()) return ENOENT;
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) path_ = path;
    return fd_ < 0 ? Err() : 0;
}

int Dir::OpenSub(const char* name, Dir& out) const
{
    out.Close();
    if (fd_ < 0) return EBADF;
    out.fd_ = ::openat(fd_, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (out.fd_ >= 0 && !path_.empty()) out.path_ = path_ + (path_.back() == '/' ? "" : "/") + name;
    return out.fd_ < 0 ? Err() : 0;
}

namespace {

// The listing of an open folder, read straight from its descriptor in large pieces: no second
// descriptor and no directory stream, which would cost five more calls into the system for
// each folder listed (a folder tree lists thousands of small folders). The descriptor's
// position moves, which nothing else of an open folder depends on (every other operation
// names an entry relative to it).
struct DirListing {
    static constexpr size_t kSize = 32768;
    size_t pos = 0;
    size_t len = 0;
    alignas(dirent64) char buf[kSize];
};

} // namespace

bool Dir::Next(DirEntry& entry)
{
    if (fd_ < 0) return false;
    if (!stream_) stream_ = new (std::nothrow) DirListing;
    auto* l = static_cast<DirListing*>(stream_);
    if (!l) {
        listError_ = ENOMEM;
        return false;
    }
    for (;;) {
        if (l->pos >= l->len) {
            const ssize_t got = ::getdents64(fd_, l->buf, DirListing::kSize);
            if (got <= 0) {
                listError_ = got < 0 ? errno : 0;
                l->pos = l->len = 0;
                return false;
            }
            l->pos = 0;
            l->len = static_cast<size_t>(got);
        }
        const auto* e = reinterpret_cast<const dirent64*>(l->buf + l->pos);
        l->pos += e->d_reclen;
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        entry.name = n;
        entry.inode = e->d_ino;
        switch (e->d_type) {
        case DT_REG: entry.type = EntryType::File; break;
        case DT_DIR: entry.type = EntryType::Folder; break;
        case DT_LNK: entry.type = EntryType::Link; break;
        case DT_FIFO: entry.type = EntryType::Fifo; break;
        case DT_SOCK: entry.type = EntryType::Socket; break;
        case DT_CHR: entry.type = EntryType::CharDevice; break;
        case DT_BLK: entry.type = EntryType::BlockDevice; break;
        default: entry.type = EntryType::Unknown; break;
        }
        return true;
    }
}

int Dir::Stat(const char* name, EntryStat& out, bool followLinks) const
{
    if (fd_ < 0) return EBADF;
    if (!name || !*name) return StatxAt(fd_, "", AT_EMPTY_PATH, out);
    return StatxAt(fd_, name, followLinks ? 0 : AT_SYMLINK_NOFOLLOW, out);
}

bool Dir::IsMountRoot(const char* name) const
{
    if (fd_ < 0) return false;
    struct statx sx {};
    if (::statx(fd_, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO, &sx) != 0) return false;
    if (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // Older kernels: a different device than the folder marks a mount point.
    struct statx parent {};
    if (::statx(fd_, "", AT_EMPTY_PATH, STATX_TYPE, &parent) != 0) return false;
    return sx.stx_dev_major != parent.stx_dev_major || sx.stx_dev_minor != parent.stx_dev_minor;
}

int Dir::RemoveFile(const char* name) const
{
    if (fd_ < 0) return EBADF;
#ifdef KAVREL_HOST_FAULTS
    if (const int e = faults::ReadOnlyFolder(path_)) return e;
#endif
    if (::unlinkat(fd_, name, 0) != 0) return Err();
    NoteChangedFolder(path_);
    return 0;
}

int Dir::RemoveFolder(const char* name) const
{
    if (fd_ < 0) return EBADF;
#ifdef KAVREL_HOST_FAULTS
    if (const int e = faults::ReadOnlyFolder(path_)) return e;
#endif
    if (::unlinkat(fd_, name, AT_REMOVEDIR) != 0) return Err();
    NoteChangedFolder(path_);
    return 0;
}

int Dir::SetMode(const char* name, uint32_t mode) const
{
    if (fd_ < 0) return EBADF;
#ifdef KAVREL_HOST_FAULTS
    if (const int e = faults::ReadOnlyFolder(path_)) return e;
#endif
    return ::fchmodat(fd_, name, static_cast<mode_t>(mode & 07777), 0) == 0 ? 0 : Err();
}

void Dir::Close()
{
    delete static_cast<DirListing*>(stream_);
    stream_ = nullptr;
    CloseFd(fd_);
    listError_ = 0;
    path_.clear();
}

// ---- Locks ----

LockFile::~LockFile() { Release(); }

int LockFile::Take(const std::string& path)
{
    if (fd_ >= 0) return 0;
    if (path.empty()) return ENOENT;
    // A file deleted by its last holder between our open and our lock is not the lock any
    // more: a few rounds settle it, as each round needs another holder to come and go.
    for (int round = 0; round < 100; ++round) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) return errno == ELOOP ? ENODEV : Err();
        struct stat held {};
        if (const int e = InsistRegular(fd, held)) return e;
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int e = errno == EWOULDBLOCK ? EWOULDBLOCK : Err();
            ::close(fd);
            return e;
        }
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            fd_ = fd;
            path_ = path;
            return 0;
        }
        ::close(fd);
    }
    return EAGAIN;
}

void LockFile::ReleaseAndRemove()
{
    if (fd_ < 0) return;
    (void)::unlink(path_.c_str());
    Release();
}

void LockFile::Release()
{
    CloseFd(fd_);
    path_.clear();
}

// ---- Paths ----

int MakeFolder(const std::string& path)
{
    if (path.empty()) return ENOENT;
    if (::mkdir(path.c_str(), 0777) != 0) return Err();
    // The new name is an entry of its parent: synced with it before a record relies on it.
    NoteChangedEntry(TrimmedFolder(path));
    return 0;
}

int MakeFolders(const std::string& path)
{
    if (path.empty()) return ENOENT;
    EntryStat st;
    if (StatPath(path, st) == 0) return st.IsFolder() ? 0 : EEXIST;
    const std::string trimmed = TrimmedFolder(path);
    const size_t slash = trimmed.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        if (const int e = MakeFolders(trimmed.substr(0, slash))) return e;
    }
    if (::mkdir(trimmed.c_str(), 0777) == 0) {
        NoteChangedEntry(trimmed);
        return 0;
    }
    const int e = Err();
    return e == EEXIST && StatPath(trimmed, st) == 0 && st.IsFolder() ? 0 : e;
}

int RemoveFile(const std::string& path)
{
#ifdef KAVREL_HOST_FAULTS
    if (const int e = faults::ReadOnlyEntry(path)) return e;
#endif
    if (::unlink(path.c_str()) != 0) return Err();
    NoteChangedEntry(path);
    return 0;
}

int RemoveFolder(const std::string& path)
{
#ifdef KAVREL_HOST_FAULTS
    if (const int e = faults::ReadOnlyEntry(path)) return e;
#endif
    if (::rmdir(path.c_str()) != 0) return Err();
    NoteChangedEntry(path);
    return 0;
}

int SyncFolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Err();
    int e = SyncToDisk(fd) == 0 ? 0 : Err();
    if (e == EINVAL) e = 0; // no way to sync a folder there: nothing more can be done
    ::close(fd);
    return e;
}

int SyncChangedFolders(std::string* failedFolder)
{
    std::set<std::string> due;
    {
        const std::lock_guard<std::mutex> hold(g_changedLock);
        due.swap(g_changed);
        due.merge(g_unsynced);
        g_unsynced.clear();
    }
    int first = 0;
    for (const std::string& f : due) {
        int e = SyncFolder(f);
        // Gone meanwhile: the removal noted the folder that held it.
        if (e == ENOENT || e == ENOTDIR) e = 0;
        if (e == 0) continue;
        NoteUnsyncedFolder(f);
        if (first == 0) {
            first = e;
            if (failedFolder) *failedFolder = f;
        }
    }
    return first;
}

namespace {

// Copies every byte from one descriptor to the other; 0 or the error.
int CopyBytes(int in, int out, uint64_t size)
{
    uint64_t done = 0;
    bool plain = false;
    while (done < size && !plain) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(size - done, 1u << 30));
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
        if (n > 0) {
            done += static_cast<uint64_t>(n);
        } else if (n == 0) {
            break; // the source shrank; the size check tells
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                   errno == EBADF) {
            plain = true; // no kernel copy between these file systems: read and write
        } else {
            return Err();
        }
    }
    if (!plain) return 0;
    if (::lseek(in, static_cast<off_t>(done), SEEK_SET) < 0 || ::lseek(out, static_cast<off_t>(done), SEEK_SET) < 0)
        return Err();
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return Err();
        }
        for (ssize_t w = 0; w < n;) {
            const ssize_t m = ::write(out, buf.data() + w, static_cast<size_t>(n - w));
            if (m < 0) {
                if (errno == EINTR) continue;
                return Err();
            }
            w += m;
        }
    }
}

} // namespace

int SetWrittenTime(const std::string& path, const TimeStamp& written)
{
    if (written.nanoseconds < 0 || written.nanoseconds >= 1000000000) return EINVAL;
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(written.seconds);
    times[1].tv_nsec = static_cast<long>(written.nanoseconds);
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : Err();
}

namespace {

int RenameRawAt(int fromDir, const char* from, int toDir, const char* to, bool noReplace)
{
    const unsigned flags = noReplace ? RENAME_NOREPLACE : 0;
    int e = 0;
#ifdef KAVREL_HOST_FAULTS
    if (noReplace && faults::NoRenameFlags()) e = EINVAL;
#endif
    if (e == 0) {
        if (::renameat2(fromDir, from, toDir, to, flags) == 0) return 0;
        e = Err();
    }
    if (!noReplace || (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP)) return e;
    // The file system has no RENAME_NOREPLACE: look first, then rename.
    struct stat st {};
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return Err();
    return ::renameat(fromDir, from, toDir, to) == 0 ? 0 : Err();
}

int RenameRaw(const std::string& from, const std::string& to, bool noReplace)
{
    return RenameRawAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), noReplace);
}

} // namespace

int Rename(const std::string& from, const std::string& to, bool noReplace)
{
#ifdef KAVREL_HOST_FAULTS
    if (faults::CrossDevice()) return EXDEV;
    if (const int e = faults::ReadOnlyEntry(from)) return e;
    if (const int e = faults::ReadOnlyEntry(to)) return e;
#endif
    const int e = RenameRaw(from, to, noReplace);
    if (e == 0) {
        NoteChangedEntry(from);
        NoteChangedEntry(to);
    }
    return e;
}

int Dir::Rename(const char* from, const char* to, bool noReplace) const
{
    if (fd_ < 0) return EBADF;
#ifdef KAVREL_HOST_FAULTS
    if (faults::CrossDevice()) return EXDEV;
    if (const int e = faults::ReadOnlyFolder(path_)) return e;
#endif
    const int e = RenameRawAt(fd_, from, fd_, to, noReplace);
    if (e == 0) NoteChangedFolder(path_);
    return e;
}

int CopyFile(const std::string& from, const std::string& to, bool replace)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return Err();
    struct stat src {};
    if (const int e = InsistRegular(in, src)) return e;
#ifdef KAVREL_HOST_FAULTS
    if (const int e = faults::ReadOnlyEntry(to)) {
        ::close(in);
        return e;
    }
#endif
    std::string folder, base;
    SplitPath(to, folder, base);
    std::string temp;
    int out = -1;
    // The copy's temporary has the atomic writer's form and is locked as a writer's is, from
    // its creation until it has its name or is gone: what a killed copy leaves is swept like a
    // killed save's temporary (RemoveSaveLeftovers, the next save into the folder).
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
        temp = folder + "/" + TempName();
        out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0 && errno != EEXIST) break;
        if (out >= 0 && !LockAsWriter(out)) {
            // A sweep took it the moment it was made: it removes the name; take another.
            ::close(out);
            out = -1;
        }
    }
    if (out < 0) {
        const int e = Err();
        ::close(in);
        return e;
    }
    int e = CopyBytes(in, out, static_cast<uint64_t>(src.st_size));
    struct stat done {};
    if (e == 0 && ::fchmod(out, src.st_mode & 07777) != 0) e = Err();
    if (e == 0) {
        const struct timespec times[2] = {src.st_atim, src.st_mtim};
        if (::futimens(out, times) != 0) e = Err();
    }
    if (e == 0 && SyncToDisk(out) != 0) e = Err();
    if (e == 0 && ::fstat(out, &done) != 0) e = Err();
    // A source that changed length meanwhile is no faithful copy.
    struct stat after {};
    if (e == 0 && (::fstat(in, &after) != 0 || done.st_size != src.st_size || after.st_size != src.st_size)) e = EIO;
    ::close(in);
    if (e == 0) {
        e = RenameRaw(temp, to, !replace);
    }
    if (e != 0) ::unlink(temp.c_str());
    // The lock goes with the descriptor, once the temporary has its name or is gone (the bytes
    // were synced and checked before).
    ::close(out);
    if (e != 0) return e;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        SyncedOrNoted(dir, folder);
        ::close(dir);
    } else {
        NoteUnsyncedFolder(folder);
    }
    return 0;
}

int MoveFile(const std::string& from, const std::string& to, bool replace)
{
    const int e = Rename(from, to, !replace);
    if (e != EXDEV) return e;
    struct stat st {};
    if (::fstatat(AT_FDCWD, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Err();
    if (!S_ISREG(st.st_mode)) return EXDEV;
    if (const int c = CopyFile(from, to, replace); c != 0) return c;
    return RemoveFile(from);
}

int CreateNewFile(const std::string& path)
{
#ifdef KAVREL_HOST_FAULTS
    if (const int e = faults::ReadOnlyEntry(path)) return e;
#endif
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return Err();
    ::close(fd);
    return 0;
}

bool MayWrite(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

bool MaySearch(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0; }

uint32_t EffectiveUserId() { return ::geteuid(); }

// ---- Environment ----

namespace {
// getenv and setenv share the environment block; one lock keeps our own calls apart.
std::mutex g_envLock;
} // namespace

std::optional<std::string> GetEnv(const char* name)
{
    std::lock_guard lock(g_envLock);
    const char* v = ::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

int32_t UsableCores()
{
    // A machine with more cores than a mask of this size reports EINVAL: a larger one is asked.
    for (int n = 1024; n <= 65536; n *= 2) {
        cpu_set_t* set = CPU_ALLOC(n);
        if (!set) break;
        const size_t size = CPU_ALLOC_SIZE(n);
        CPU_ZERO_S(size, set);
        const int rc = ::sched_getaffinity(0, size, set);
        const int err = errno;
        const int count = rc == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (rc == 0) return std::max(1, count);
        if (err != EINVAL) break;
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int32_t>(std::min<long>(online, 1 << 20)) : 1;
}

int SetEnv(const char* name, const std::string& value)
{
    std::lock_guard lock(g_envLock);
    return ::setenv(name, value.c_str(), 1) == 0 ? 0 : Err();
}

int UnsetEnv(const char* name)
{
    std::lock_guard lock(g_envLock);
    return ::unsetenv(name) == 0 ? 0 : Err();
}

// ---- Shared libraries ----

void* LoadLibrary(const std::string& path, std::string* error, bool keep)
{
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (keep ? RTLD_NODELETE : 0));
    if (!h && error) {
        const char* e = ::dlerror();
        *error = e ? e : "";
    }
    return h;
}

void* LibrarySymbol(void* library, const char* name)
{
    if (!library || !name) return nullptr;
    return ::dlsym(library, name);
}

void UnloadLibrary(void* library)
{
    if (library) ::dlclose(library);
}

#ifdef KAVREL_HOST_FAULTS
size_t ChangedFolderCount()
{
    const std::lock_guard<std::mutex> hold(g_changedLock);
    std::set<std::string> all = g_changed;
    all.insert(g_unsynced.begin(), g_unsynced.end());
    return all.size();
}
#endif

} // namespace platform::host
