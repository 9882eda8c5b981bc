#include "modDataBase.h"

#include "CatalogueCommit.h"
#include "DataBaseSeams.h"
#include "DriveTable.h"
#include "LibraryBinding.h"
#include "PicInfoSeams.h"
#include "RecordCodec.h"
#include "SystemServices.h"
#include "clsLogCtrl.h"
#ifdef KAVREL_TEST_HOOKS
#include "CatalogueFaults.h"
#endif
#include "modAlbumCtrl.h"
#include "modCommandJournal.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modKeyWordCtrl.h"
#include "modSettings.h"
#include "modSpecialFilder.h"
#include "modStdLib.h"
#include "modStrings.h"
#include "modVolumeCtrl.h"

#include "HostFile.h"
#include "modDirList.h"
#include "Sort.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>

#include <QThreadPool>

namespace {

// No catalogue file of a real collection comes near this; a larger file is not read.
constexpr int64_t kMaxRecordFileBytes = int64_t{1} << 30;

std::string AddBackSlash(std::string path)
{
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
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

// ---------------------------------------------------------------- lock

namespace {

platform::host::LockFile g_lock;

constexpr const char* kLockMessage = "他のプロセスによりデータベースが使用中のため起動できません。";
constexpr const char* kLockTitle = "Kavrel 起動エラー";
constexpr const char* kSaveRetryMessage = "データベースの保存に失敗しました。再試行しますか？";
// A start that cannot finish the save a kill interrupted: the folder and what to do.
constexpr const char* kUnfinishedCommitMessage1 = "途中で止まったデータベースの保存を完了できないため、起動を中止します。\r\nデータベースのフォルダ ";
constexpr const char* kUnfinishedCommitMessage2 =
    " とその中のファイルに書き込めるようにしてから、もう一度起動してください。保存の途中のファイルはそのまま残してあります。";

} // namespace

int32_t DataBaseLock()
{
    if (g_lock.IsHeld()) return 0;
    // Held on a close-on-exec descriptor: a program started from here never keeps it, and the
    // file of a process that died holds nobody up, whatever its mode.
    const std::string host = platform::HostPath(DataBaseLockFile);
    if (!host.empty() && g_lock.Take(host) == 0) return 0;
    platform::MsgBox(kLockMessage, platform::vbCritical | platform::vbOKOnly, kLockTitle);
    return -1;
}

void DataBaseUnlock() { g_lock.ReleaseAndRemove(); }

bool IsDataBaseLocked() { return g_lock.IsHeld(); }

// ---------------------------------------------------------------- defaults

namespace {

struct DefaultType {
    int32_t id;
    const char* name;
    std::vector<const char*> patterns;
};

const std::vector<DefaultType>& DefaultTypes()
{
    static const std::vector<DefaultType> types = {
        {1, "Bitmap イメージ", {"*.bmp"}},
        {2, "JPEG イメージ", {"*.jpg", "*.jpeg", "*.jpe"}},
        {3, "GIFF イメージ", {"*.gif", "*.giff"}},
        {4, "ICON イメージ", {"*.ico"}},
        {5, "TIFF イメージ", {"*.tif", "*.tiff"}},
        {6, "PNG イメージ", {"*.png"}},
    };
    return types;
}

// The user's picture folder for a first start: the desktop's pictures folder, else the
// documents folder's "My Pictures" when it exists, else the documents folder; "" for none.
std::string DefaultPictureFolder()
{
    std::string path = GetSpecialDir(39);
    if (path.empty()) {
        path = GetSpecialDir(5);
        if (!path.empty()) {
            const std::string mine = AddBackSlash(path) + "My Pictures";
            if (IsDirExist(mine)) path = mine;
        }
    }
    return path;
}

} // namespace

void InitProgramTable(DataBaseRec& rec)
{
    struct Row {
        int32_t id;
        const char* title;
        const char* path;
    };
    // The editor is looked for beside the program first; the paint program by its fixed name
    // on the search path, so every machine writes the same defaults.
    static const Row rows[] = {
        {0, "（Windows標準）", ""},
        {1, "（ビュアー）", ""},
        {100, "Kavrel レタッチ", "retouch"},
        {101, "ペイント", "kolourpaint"},
    };
    rec.Programs.Count = 4;
    rec.Programs.Recs.ReDim(5);
    for (size_t i = 0; i < 4; ++i) {
        ProgramRec& p = rec.Programs.Recs[i];
        DataBasePictureInput().InitProgramRec(p);
        p.ID = rows[i].id;
        p.ProgTitle = rows[i].title;
        p.ProgPath = rows[i].path;
    }
}

void ClearPicTypeTable(DataBaseRec& rec) { rec.PicTypes.Clear(); }

void InitPicTypeTable()
{
    PicTypeRec row;
    DataBasePictureInput().InitPicTypeRec(row);
    row.StdProg = 1;
    for (const DefaultType& t : DefaultTypes()) {
        row.ID = t.id;
        row.TypeName = t.name;
        row.nSfx = static_cast<int32_t>(t.patterns.size());
        row.SfxList.ReDim(t.patterns.size() + 1);
        for (size_t i = 0; i < t.patterns.size(); ++i) row.SfxList[i] = t.patterns[i];
        DataBasePictureInput().PutPicType(row);
    }
}

void InitDataBaseRec(DataBaseRec& rec)
{
    rec.Magic = {'K', 'V', 'S', 'Y'};
    SetVersionStamp(rec.Stamp);
    rec.FolderListPos.clear();
    rec.PicTypes.Clear();
    rec.Programs.Clear();
    rec.Bunruis.Clear();
    rec.KeyWords.Clear();
    rec.Folders.Clear();
    rec.Albums.Clear();
    rec.Reserved.fill(0);
    for (std::string& t : rec.RsvTexts) t.clear();
    InitProgramTable(rec);
    ClearPicTypeTable(rec);
    // The file types, keyword classes and keywords are filled through their tables' own
    // operations, which work on the running catalogue; another record keeps its empty tables.
    if (&rec != &DataBase) return;
    InitPicTypeTable();
    const int32_t kind = AddBunrui("種類");
    for (const char* k : {"写真", "絵画", "漫画"}) AddKeyWord(k, kind);
    const int32_t content = AddBunrui("内容");
    for (const char* k : {"人物", "動物", "植物", "建物"}) AddKeyWord(k, content);
}

void SetDefaultDataBase()
{
    InitDataBaseRec(DataBase);
    InitSumnailDB(SumnailDB);
    InitFileDB(FileDB);
    InitFileInfoDB(FileInfoDB);
    InitFileExDB(FileExDB);
    InitPicInfoDB(PicInfoDB);
    // The lookup orders follow the emptied tables before anything is added to them.
    ResetFolderIndex();
    FL_ResetIndex();
    const int32_t aid = CreateAlbum("アルバム");
    SetAlbumOpen(aid, true);
    if (!IsFileExist(DataBaseFile)) {
        const std::string folder = DefaultPictureFolder();
        if (!folder.empty()) {
            const int32_t did = AddFolder(folder, -1);
            if (did >= 0) AddAlbumDID(aid, did);
        }
    }
}

void AddSusiePicTypes() { DataBasePictureInput().AddSusiePicTypes(); }

namespace {

// The order that sorts names[0..n-1] (at most `held` of them) by the text people read of them
// (PeopleOrderText) with a-z taken as A-Z; empty when nothing moves (fewer than two, already in
// order, or the sort failed).
std::vector<int32_t> NameListOrder(const std::vector<std::string>& names, int32_t n, size_t held)
{
    if (n < 2) return {};
    const size_t count = std::min(static_cast<size_t>(n), held);
    if (count < 2) return {};
    std::vector<std::string> keys(count);
    std::vector<const char*> texts(count);
    std::vector<int32_t> order(count);
    for (size_t i = 0; i < count; ++i) {
        keys[i] = UCaseAscii(PeopleOrderText(names[i]));
        texts[i] = keys[i].c_str();
        order[i] = static_cast<int32_t>(i);
    }
    if (KAVREL(QuickSortText)(texts.data(), static_cast<int32_t>(count), order.data(), static_cast<int32_t>(count),
                              0) < 0)
        return {};
    for (size_t i = 0; i < count; ++i)
        if (order[i] != static_cast<int32_t>(i)) return order;
    return {};
}

template <class T>
void Reorder(std::vector<T>& items, const std::vector<int32_t>& order)
{
    std::vector<T> sorted(order.size());
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = std::move(items[static_cast<size_t>(order[i])]);
    std::move(sorted.begin(), sorted.end(), items.begin());
}

} // namespace

void SortNameList(std::vector<std::string>& names, int32_t n)
{
    const std::vector<int32_t> order = NameListOrder(names, n, names.size());
    if (!order.empty()) Reorder(names, order);
}

void SortNameList(std::vector<std::string>& names, std::vector<ListedFileFacts>& facts, int32_t n)
{
    const std::vector<int32_t> order = NameListOrder(names, n, std::min(names.size(), facts.size()));
    if (order.empty()) return;
    Reorder(names, order);
    Reorder(facts, order);
}

std::string FileIDsText(int32_t FID)
{
    FileRec file;
    PicInfoRec info;
    FolderRec folder;
    VolumeRec volume;
    // A record that is not there shows zeros, and so do the records it would have led to:
    // the empty file record's folder 0 is not this file's folder.
    const bool hasFile = FL_GetRec(file, FID) >= 0;
    if (!hasFile) file = FileRec{};
    if (!hasFile || FL_GetPicInfo(info, FID) != 1) info = PicInfoRec{};
    const bool hasFolder = hasFile && GetFolder(folder, file.DID) >= 0;
    if (!hasFolder) folder = FolderRec{};
    if (!hasFolder || GetVolume(volume, folder.VID) < 0) volume = VolumeRec{};
    char serial[16];
    std::snprintf(serial, sizeof serial, "%X", static_cast<uint32_t>(volume.Serial));
    return "VID:" + std::to_string(folder.VID) + "\r\n" + "SNo:0x" + serial + "\r\n" + "DID:" +
           std::to_string(file.DID) + "\r\n" + "FID:" + std::to_string(FID) + "\r\n" + "SID:" +
           std::to_string(info.SID) + "\r\n" + "Pmd:" + std::to_string(file.Pmd);
}

void ShowFileIDs(int32_t FID) { platform::MsgBox(FileIDsText(FID), platform::vbOKOnly, ""); }

// ---------------------------------------------------------------- files

namespace {

#ifdef KAVREL_TEST_HOOKS
// The test build fails a save while writing a chosen file (CatalogueFaults.h).
int g_failWriteIndex = -1;
bool FaultAtWrite(size_t index)
{
    if (g_failWriteIndex != static_cast<int>(index)) return false;
    g_failWriteIndex = -1;
    return true;
}
#else
constexpr bool FaultAtWrite(size_t) { return false; }
#endif

std::array<const std::string*, 6> SixFiles()
{
    return {&DataBaseFile, &SumnailDBFile, &FileDBFile, &FileInfoDBFile, &FileExDBFile, &PicInfoDBFile};
}

bool FileExists(const std::string& winPath)
{
    const std::string host = platform::HostPath(winPath);
    if (host.empty()) return false;
    platform::host::EntryStat st;
    // Only a sure "no such file" is missing; a file we cannot look at is there and unreadable.
    return platform::host::StatPath(host, st) != ENOENT;
}

// One catalogue file into its record: 1 read (and stamped), 0 no such file, -1 unreadable. For
// the main file ReadRecordFile chooses the layout from the stamp and converts an old one.
template <class Rec>
int32_t ReadStampedFile(const std::string& path, Rec& rec)
{
    if (!FileExists(path)) return 0;
    if (!ReadRecordFile(path, rec)) return -1;
    SetVersionStamp(rec.Stamp);
    return 1;
}

// The folder part of a host path and the name in it.
void SplitHost(const std::string& host, std::string& folder, std::string& name)
{
    const size_t slash = host.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : host.substr(0, slash));
    name = slash == std::string::npos ? host : host.substr(slash + 1);
}

// Gives the entry its owner's write bit (the old "normal attributes"); errors ignored.
void MakeWritable(const platform::host::Dir& dir, const char* name)
{
    platform::host::EntryStat st;
    if (dir.Stat(name, st, false) != 0 || !st.IsFile()) return;
    if (!st.OwnerCanWrite()) (void)dir.SetMode(name, st.mode | 0200);
}

// "SD??????.dat" / "ID??????.dat": the thumbnail and drive icon data files.
bool IsDataFileName(const char* name, char first)
{
    const std::string_view n(name);
    if (n.size() != 12 || n[0] != first || n[1] != 'D' || n.substr(8) != ".dat") return false;
    return true;
}

// The thumbnail and icon data files of the data folder (a hidden file, with its leading dot,
// never matches the patterns).
std::vector<std::string> DataFiles(const std::string& hostFolder)
{
    std::vector<std::string> names;
    platform::host::Dir dir;
    if (dir.Open(hostFolder) != 0) return names;
    platform::host::DirEntry e;
    while (dir.Next(e)) {
        if (IsDataFileName(e.name, 'S') || IsDataFileName(e.name, 'I')) names.emplace_back(e.name);
    }
    return names;
}

// Settles a commit record left in the data folder (CatalogueCommit.h): a whole one is
// finished (or, for a reset, dropped), one that does not read goes aside with a line in the
// run log and its path (Windows form) in setAside. False when a whole record could not be
// settled: its temporaries must then stay for the next try.
bool SettleDataFolderCommit(bool rollForward, std::vector<std::string>* setAside)
{
    const std::string folder = HostDataFolder();
    if (folder.empty()) return true;
    std::string where;
    const CommitSettled settled = SettleCommit(folder, rollForward, &SetAsideHost, where);
    switch (settled) {
    case CommitSettled::SetAside:
        RunLog().Output(1, "読み込めないコミット記録を使わずに残しました: " + platform::PathForPeople(platform::WinPath(where)));
        if (setAside) setAside->push_back(platform::WinPath(where));
        return true;
    case CommitSettled::Finished:
        RunLog().Output(0, "途中で止まったデータベースの保存を完了しました");
        return true;
    case CommitSettled::Failed:
        RunLog().Output(2, "途中で止まったデータベースの保存を完了できません: " + platform::PathForPeople(platform::WinPath(where)));
        return false;
    default: return true;
    }
}

} // namespace

int32_t ReadDataBaseHead(std::array<uint8_t, 8>& head)
{
    const std::string host = platform::HostPath(DataBaseFile);
    if (host.empty()) return -1;
    platform::host::ReadFile file;
    if (file.Open(host) != 0) return -1;
    std::array<uint8_t, 8> got{};
    if (file.ReadAt(0, got.data(), 8) != 8) return -1;
    head = got;
    return 8;
}

namespace {

// Runs `fn` on a thread of the process's pool, or here when the pool has no thread free; the
// destructor waits until it has run.
class PoolTask {
public:
    template <class Fn>
    explicit PoolTask(Fn fn)
    {
        // The promise goes with the task: it is still being set when this side may already see
        // it set and go.
        auto done = std::make_shared<std::promise<void>>();
        finished_ = done->get_future();
        bool started = false;
        try {
            started = QThreadPool::globalInstance()->tryStart([done, fn] {
                fn();
                done->set_value();
            });
        } catch (...) {
            started = false;
        }
        if (!started) {
            fn();
            finished_ = {};
        }
    }
    ~PoolTask()
    {
        if (finished_.valid()) finished_.wait();
    }
    PoolTask(const PoolTask&) = delete;
    PoolTask& operator=(const PoolTask&) = delete;

private:
    std::future<void> finished_;
};

} // namespace

std::array<int32_t, 6> ReadCatalogueFiles(const std::array<std::string, 6>& paths, CatalogueRecords& recs)
{
    std::array<int32_t, 6> got{};
    // Each reader writes only its own record and result; nothing throws out of one.
    const auto guarded = [&got](int i, auto read) noexcept {
        try {
            got[i] = read();
        } catch (...) {
            got[i] = -1;
        }
    };
    {
        PoolTask files([&] { guarded(2, [&] { return ReadStampedFile(paths[2], recs.files); }); });
        PoolTask pics([&] { guarded(5, [&] { return ReadStampedFile(paths[5], recs.pics); }); });
        guarded(0, [&] { return ReadStampedFile(paths[0], recs.main); });
        guarded(3, [&] { return ReadStampedFile(paths[3], recs.infos); });
        guarded(1, [&] { return ReadStampedFile(paths[1], recs.sumnail); });
        guarded(4, [&] { return ReadStampedFile(paths[4], recs.ex); });
    }
    return got;
}

int32_t ReadMainDB()
{
    if (!FileExists(DataBaseFile)) return 0;
    std::array<uint8_t, 8> head{};
    if (ReadDataBaseHead(head) != 8) return -1;
    return ReadStampedFile(DataBaseFile, DataBase);
}

int32_t ReadSumnailDB() { return ReadStampedFile(SumnailDBFile, SumnailDB); }
int32_t ReadFileDB() { return ReadStampedFile(FileDBFile, FileDB); }
int32_t ReadFileInfoDB() { return ReadStampedFile(FileInfoDBFile, FileInfoDB); }
int32_t ReadFileExDB() { return ReadStampedFile(FileExDBFile, FileExDB); }
int32_t ReadPicInfoDB() { return ReadStampedFile(PicInfoDBFile, PicInfoDB); }

#ifdef KAVREL_TEST_HOOKS
void FailNextDataBaseWrite(int index) { g_failWriteIndex = index; }
#endif

bool SettleLeftCommit() { return SettleDataFolderCommit(true, nullptr); }

int32_t WriteCatalogueFiles(const CatalogueRecordRefs& recs, const std::vector<platform::host::AtomicFile*>& alsoPrepared)
{
    const auto paths = SixFiles();
    const std::string folder = HostDataFolder();
    if (folder.empty()) return -1;
    // A commit that a failed save left is finished before any file here is opened (opening
    // sweeps the temporaries of the folder, the ones that commit names too); one that cannot be
    // finished fails this save, so that its temporaries stay.
    if (!SettleLeftCommit()) return -1;
    std::array<platform::host::AtomicFile, 6> files;
    constexpr size_t kChunk = size_t{1} << 20;
    // Every file is written and synced under a temporary name first; only when all six are
    // complete do they take their names, as one commit: a failure or a kill before the commit
    // record is whole leaves every old file as it was, one after it is finished by the next load.
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string host = platform::HostPath(*paths[i]);
        if (host.empty()) return -1;
        if (files[i].Open(host) != 0) return -1;
        if (FaultAtWrite(i)) return -1;
        platform::host::AtomicFile& file = files[i];
        RecordWriter w([&file](const char* p, size_t n) { return file.Write(p, n) == 0; }, kChunk);
        try {
            switch (i) {
            case 0: Encode(w, recs.main); break;
            case 1: Encode(w, recs.sumnail); break;
            case 2: Encode(w, recs.files); break;
            case 3: Encode(w, recs.infos); break;
            case 4: Encode(w, recs.ex); break;
            default: Encode(w, recs.pics); break;
            }
        } catch (...) {
            return -1;
        }
        if (!w.Flush() || file.Prepare() != 0) return -1;
    }
    std::vector<platform::host::AtomicFile*> commit = alsoPrepared;
    for (platform::host::AtomicFile& file : files) commit.push_back(&file);
    return CommitFiles(folder, commit) == 0 ? 0 : -1;
}

int32_t WriteDataBaseFiles()
{
    return WriteCatalogueFiles({DataBase, SumnailDB, FileDB, FileInfoDB, FileExDB, PicInfoDB});
}

int32_t SaveCatalogueNow()
{
    try {
        if (!SaveSettings(Settings)) return kSaveFailedSettings;
        ClearDataBaseAttr();
        if (WriteDataBaseFiles() != 0) return kSaveFailedFiles;
        return 0;
    } catch (...) {
        return kSaveFailedFiles;
    }
}

int32_t SaveDataBaseSub()
{
    if (SaveCatalogueNow() != 0) return -1;
    RetireCommandJournal();
    DataBaseUnlock();
    return 0;
}

bool AskSaveAgain()
{
    return platform::MsgBox(kSaveRetryMessage, platform::vbYesNo | platform::vbCritical | platform::vbDefaultButton1,
                            "") == platform::vbYes;
}

void SaveDataBase()
{
    for (;;) {
        if (SaveDataBaseSub() == 0) return;
        if (!AskSaveAgain()) return;
    }
}

void ClearDataBaseAttr()
{
    const std::string folder = HostDataFolder();
    platform::host::Dir dir;
    if (folder.empty() || dir.Open(folder) != 0) return;
    for (const std::string* path : SixFiles()) {
        std::string f, name;
        SplitHost(platform::HostPath(*path), f, name);
        MakeWritable(dir, name.c_str());
    }
    for (const std::string& name : DataFiles(folder)) MakeWritable(dir, name.c_str());
}

void DeleteDataBaseFiles()
{
    const std::string folder = HostDataFolder();
    platform::host::Dir dir;
    if (folder.empty() || dir.Open(folder) != 0) return;
    for (const std::string* path : SixFiles()) {
        std::string f, name;
        SplitHost(platform::HostPath(*path), f, name);
        MakeWritable(dir, name.c_str());
        (void)dir.RemoveFile(name.c_str());
    }
    for (const std::string& name : DataFiles(folder)) {
        platform::host::EntryStat st;
        if (dir.Stat(name.c_str(), st, false) != 0 || !st.IsFile()) continue;
        MakeWritable(dir, name.c_str());
        (void)dir.RemoveFile(name.c_str());
    }
}

namespace {

// Start-up steps shared by the load and the reset: paths, lock, what a killed save left. A
// commit whose record is whole is finished first, so that the load reads all six files new;
// a reset, which deletes the files anyway, drops the record instead. A record that does not
// read goes aside (named in setAside). Then the temporaries no record names are removed. A
// whole record that cannot be settled stops the start: the files on the disk may be a mix of
// old and new, which is never read; the record and its temporaries stay for a later start.
int32_t TakeDataBase(bool reset, std::vector<std::string>* setAside)
{
    SetDataBasePath();
    if (DataBaseLock() < 0) return -1;
    // Holding the lock, nobody else writes here: temporaries are what a killed save left.
    if (!SettleDataFolderCommit(!reset, setAside)) {
        DataBaseUnlock();
        platform::MsgBox(kUnfinishedCommitMessage1 + platform::PathForPeople(DataBasePath) + kUnfinishedCommitMessage2,
                         platform::vbOKOnly | platform::vbCritical, "");
        return -1;
    }
    (void)platform::host::RemoveSaveLeftovers(HostDataFolder());
    return 0;
}

} // namespace

int32_t LoadDataBase(std::vector<std::string>& setAside)
{
    setAside.clear();
    if (TakeDataBase(false, &setAside) < 0) return -1;
    InitSettings(Settings);
    LoadSettings(Settings);
    SetDefaultDataBase();
    ClearDataBaseAttr();

    auto putAside = [&setAside](const std::string& path) {
        const std::string moved = SetAside(path);
        setAside.push_back(moved.empty() ? path : moved);
    };
    // The defaults go in and come back out wherever a file is missing or unreadable (an old
    // main record keeps the fields its layout lacks from them).
    CatalogueRecords recs{std::move(DataBase), std::move(SumnailDB), std::move(FileDB),
                          std::move(FileInfoDB), std::move(FileExDB), std::move(PicInfoDB)};
    const auto six = SixFiles();
    std::array<std::string, 6> paths;
    for (size_t i = 0; i < six.size(); ++i) paths[i] = *six[i];
    const std::array<int32_t, 6> got = ReadCatalogueFiles(paths, recs);
    DataBase = std::move(recs.main);
    SumnailDB = std::move(recs.sumnail);
    FileDB = std::move(recs.files);
    FileInfoDB = std::move(recs.infos);
    FileExDB = std::move(recs.ex);
    PicInfoDB = std::move(recs.pics);
    NoteCatalogueChange();
    if (got[0] < 0) {
        // The side files name the main file's folders and IDs: without it they mean nothing,
        // and a save over them would mix the defaults with them. They go aside together.
        putAside(DataBaseFile);
        for (const std::string* path : SixFiles()) {
            if (path != &DataBaseFile && FileExists(*path)) putAside(*path);
        }
        SetDefaultDataBase();
    } else {
        for (size_t i = 1; i < paths.size(); ++i)
            if (got[i] < 0) putAside(paths[i]);
    }

    AddSusiePicTypes();
    FL_ResetIndex();
    ResetFolderIndex();
    InstallMediumLabels();
    DataBasePictureInput().ResetSumnailStore();
    // A file command killed half-way: its records follow what it did on the disk.
    const JournalSettlement settled = SettleCommandJournal([] {
        ClearDataBaseAttr();
        return WriteDataBaseFiles() == 0;
    });
    if (!settled.asidePath.empty()) setAside.push_back(settled.asidePath);
    return 0;
}

int32_t LoadDataBase()
{
    std::vector<std::string> setAside;
    return LoadDataBase(setAside);
}

int32_t ResetDataBase()
{
    if (TakeDataBase(true, nullptr) < 0) return -1;
    InitSettings(Settings);
    DeleteDataBaseFiles();
    SetDefaultDataBase();
    NoteCatalogueChange();
    AddSusiePicTypes();
    return 0;
}
