#include "modDataBase.h"

#include "DriveTable.h"
#include "HostServices.h"
#include "RecordCodec.h"

#include "HostFile.h"

#include <memory>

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
    (void)platform::host::MakeFolders(host);
}

// A catalogue file written whole through the atomic writer: the old file is replaced only
// when every byte is written and on the disk. `fill` writes the bytes to the file.
template <class Fill>
bool WriteWholeFile(const std::string& winPath, Fill fill)
{
    const std::string host = platform::HostPath(winPath);
    if (host.empty()) return false;
    platform::host::AtomicFile file;
    if (file.Open(host) != 0) return false;
    bool ok = false;
    try {
        ok = fill(file);
    } catch (...) {
        ok = false;
    }
    return ok && file.Commit() == 0;
}

// Large records go out in pieces of this size, so saving never holds a second copy of them.
constexpr size_t kWriteChunk = 1 << 20;

template <class Rec>
bool WriteRecord(const std::string& path, const Rec& rec)
{
    return WriteWholeFile(path, [&](platform::host::AtomicFile& file) {
        RecordWriter w([&file](const char* p, size_t n) { return file.Write(p, n) == 0; }, kWriteChunk);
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
    // Only a regular file: a FIFO or device at the path fails at once instead of blocking.
    platform::host::ReadFile file;
    if (file.Open(host) != 0) return false;
    bool ok = false;
    try {
        if (file.Size() >= 0 && file.Size() <= kMaxRecordFileBytes) {
            RecordReader r(
                [&file](char* p, size_t n) {
                    const int64_t got = file.Read(p, static_cast<int64_t>(n));
                    return got > 0 ? static_cast<size_t>(got) : size_t{0};
                },
                static_cast<uint64_t>(file.Size()));
            ok = decode(r);
        }
    } catch (...) {
        ok = false;
    }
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
    const std::string folder = AddBackSlash(platform::WinPath(platform::ProgramFolder()));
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
    } catch (...) {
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
