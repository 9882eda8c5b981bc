#include "modDataBase.h"

#include "DriveTable.h"
#include "RecordCodec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

DataBaseRec DataBase;
SumnailDBRec SumnailDB;
FileDBRec FileDB;
FileInfoDBRec FileInfoDB;
FileExDBRec FileExDB;
PicInfoDBRec PicInfoDB;

Stamp4 VersionStamp{};

std::string PTempPath;
std::string DataBasePath;
std::string DataBaseFile;
std::string SumnailDBFile;
std::string FileDBFile;
std::string FileInfoDBFile;
std::string FileExDBFile;
std::string PicInfoDBFile;
std::string DataBaseLockFile;

namespace {

// The program's version, as the stamp carries it.
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 5;
constexpr int kVersionRevision = 0;

// No catalogue file of a real collection comes near this; a larger file is not read.
constexpr int64_t kMaxRecordFileBytes = int64_t{1} << 30;

IFolderList* g_folderList = nullptr;

std::string HostProgramFolder()
{
    std::string folder;
    if (const char* home = std::getenv("KAVREL_HOME"); home && *home) folder = home;
    else if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) folder = std::string(data) + "/kavrel";
    else folder = std::string(std::getenv("HOME") ? std::getenv("HOME") : "") + "/.local/share/kavrel";
    // A relative setting is taken from the working folder, as the shell that set it meant.
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(folder, ec);
    return ec ? folder : abs.lexically_normal().string();
}

std::string AddBackSlash(std::string path)
{
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
}

// The data folder and any missing parent; errors show later, when the files are used.
void MakeDataFolder(const std::string& winPath)
{
    const std::string host = platform::HostPath(winPath);
    if (host.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(host, ec);
}

bool WriteAll(int fd, const char* p, size_t n)
{
    while (n) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

size_t ReadSome(int fd, char* p, size_t n)
{
    for (;;) {
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        return got > 0 ? static_cast<size_t>(got) : 0;
    }
}

// A catalogue file written whole through a temporary file in the same folder, renamed over the
// old one only when every byte is written and on the disk. `fill` writes the bytes to the fd.
template <class Fill>
bool WriteWholeFile(const std::string& winPath, Fill fill)
{
    const std::string host = platform::HostPath(winPath);
    if (host.empty()) return false;
    std::string temp = host + ".kvtmpXXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    // An ordinary new file's permissions, not mkstemp's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    bool ok = false;
    try {
        ok = fill(fd);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), host.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const std::string folder = std::filesystem::path(host).parent_path().string();
    if (const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// Large records go out in pieces of this size, so saving never holds a second copy of them.
constexpr size_t kWriteChunk = 1 << 20;

template <class Rec>
bool WriteRecord(const std::string& path, const Rec& rec)
{
    return WriteWholeFile(path, [&](int fd) {
        RecordWriter w([fd](const char* p, size_t n) { return WriteAll(fd, p, n); }, kWriteChunk);
        Encode(w, rec);
        return w.Flush();
    });
}

// Opens a regular catalogue file and hands a reader over its bytes to `decode`; the file is
// read in pieces, never held whole.
template <class DecodeFn>
bool ReadWholeFile(const std::string& winPath, DecodeFn decode)
{
    const std::string host = platform::HostPath(winPath);
    if (host.empty()) return false;
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = false;
    try {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && st.st_size <= kMaxRecordFileBytes) {
            RecordReader r([fd](char* p, size_t n) { return ReadSome(fd, p, n); }, static_cast<uint64_t>(st.st_size));
            ok = decode(r);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    ::close(fd);
    return ok;
}

template <class Rec>
bool ReadRecord(const std::string& path, Rec& rec)
{
    return ReadWholeFile(path, [&](RecordReader& r) { return Decode(r, rec); });
}

// The main record in the layout its stamp names; an old one converted into `rec`.
bool DecodeMain(RecordReader& r, const Stamp4& stamp, DataBaseRec& rec)
{
    if (!IsOldDataBaseStamp(stamp)) return Decode(r, rec);
    OldDataBaseRec old;
    if (!Decode(r, old)) return false;
    DataBaseRec converted = rec;
    ConvertOldDataBase(old, converted);
    rec = std::move(converted);
    return true;
}

Stamp4 StampOf(const char* head)
{
    return {static_cast<uint8_t>(head[4]), static_cast<uint8_t>(head[5]), static_cast<uint8_t>(head[6]),
            static_cast<uint8_t>(head[7])};
}

template <class T>
void InitSide(SideDBRec<T>& rec, const char* magic)
{
    for (int i = 0; i < 4; ++i) rec.Magic[i] = magic[i];
    SetVersionStamp(rec.Stamp);
    rec.Data.Clear();
}

template <class T>
void TakeOver(const Table<T>& from, Table<T>& to)
{
    const size_t count = from.Count > 0 ? static_cast<size_t>(from.Count) : 0;
    DynArray<T> recs;
    recs.ReDim(count + 1);
    for (size_t i = 0; i < count && i < from.Recs.Size(); ++i) recs[i] = from.Recs[i];
    to.Count = static_cast<int32_t>(count);
    to.Recs = std::move(recs);
}

} // namespace

void SetVersionStamp(uint8_t* bytes)
{
    for (int i = 0; i < 4; ++i) bytes[i] = VersionStamp[i];
}

void SetDataBasePath()
{
    VersionStamp = {static_cast<uint8_t>(kVersionMajor / 256), static_cast<uint8_t>(kVersionMajor % 256),
                    static_cast<uint8_t>(kVersionMinor), static_cast<uint8_t>(kVersionRevision)};
    const std::string folder = AddBackSlash(platform::WinPath(HostProgramFolder()));
    PTempPath = folder + "PTemp\\";
    DataBasePath = folder + "DataBase\\";
    MakeDataFolder(DataBasePath);
    DataBaseFile = DataBasePath + "Kavrel.dat";
    SumnailDBFile = DataBasePath + "KavrelS.dat";
    FileDBFile = DataBasePath + "KavrelF.dat";
    FileInfoDBFile = DataBasePath + "KavrelI.dat";
    FileExDBFile = DataBasePath + "KavrelX.dat";
    PicInfoDBFile = DataBasePath + "KavrelP.dat";
    DataBaseLockFile = DataBasePath + "Kavrel.loc";
}

bool IsOldDataBaseStamp(const Stamp4& stamp) { return stamp[0] == 0 && stamp[1] <= 1 && stamp[2] <= 4; }

void ConvertOldDataBase(const OldDataBaseRec& old, DataBaseRec& rec)
{
    TakeOver(old.PicTypes, rec.PicTypes);
    TakeOver(old.Programs, rec.Programs);
    TakeOver(old.Bunruis, rec.Bunruis);
    TakeOver(old.KeyWords, rec.KeyWords);
    TakeOver(old.Volumes, rec.Volumes);
    TakeOver(old.Folders, rec.Folders);
    TakeOver(old.Albums, rec.Albums);
}

void InitSumnailDB(SumnailDBRec& rec) { InitSide(rec, "KVSM"); }
void InitFileDB(FileDBRec& rec) { InitSide(rec, "KVFM"); }
void InitFileInfoDB(FileInfoDBRec& rec) { InitSide(rec, "KVFI"); }
void InitFileExDB(FileExDBRec& rec) { InitSide(rec, "KVFX"); }
void InitPicInfoDB(PicInfoDBRec& rec) { InitSide(rec, "KVFP"); }

bool WriteRecordFile(const std::string& path, const DataBaseRec& rec) { return WriteRecord(path, rec); }
bool WriteRecordFile(const std::string& path, const OldDataBaseRec& rec) { return WriteRecord(path, rec); }
bool WriteRecordFile(const std::string& path, const SumnailDBRec& rec) { return WriteRecord(path, rec); }
bool WriteRecordFile(const std::string& path, const FileDBRec& rec) { return WriteRecord(path, rec); }
bool WriteRecordFile(const std::string& path, const FileInfoDBRec& rec) { return WriteRecord(path, rec); }
bool WriteRecordFile(const std::string& path, const FileExDBRec& rec) { return WriteRecord(path, rec); }
bool WriteRecordFile(const std::string& path, const PicInfoDBRec& rec) { return WriteRecord(path, rec); }

bool DecodeMainFile(std::string_view bytes, DataBaseRec& rec)
{
    if (bytes.size() < 8) return false;
    RecordReader r(bytes);
    try {
        return DecodeMain(r, StampOf(bytes.data()), rec);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ReadRecordFile(const std::string& path, DataBaseRec& rec)
{
    return ReadWholeFile(path, [&](RecordReader& r) {
        const char* head = r.Peek(8);
        return head && DecodeMain(r, StampOf(head), rec);
    });
}

bool ReadRecordFile(const std::string& path, SumnailDBRec& rec) { return ReadRecord(path, rec); }
bool ReadRecordFile(const std::string& path, FileDBRec& rec) { return ReadRecord(path, rec); }
bool ReadRecordFile(const std::string& path, FileInfoDBRec& rec) { return ReadRecord(path, rec); }
bool ReadRecordFile(const std::string& path, FileExDBRec& rec) { return ReadRecord(path, rec); }
bool ReadRecordFile(const std::string& path, PicInfoDBRec& rec) { return ReadRecord(path, rec); }

void SetFolderList(IFolderList* tree) { g_folderList = tree; }
IFolderList* FolderList() { return g_folderList; }
