#include "modBackup.h"

#include "DataBaseSeams.h"
#include "DriveTable.h"
#include "HostServices.h"
#include "Huffman.h"
#include "LibraryBinding.h"
#include "SystemServices.h"
#include "fomCalendarSelect.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modFileCom.h"
#include "modFolderCtrl.h"
#include "modStdLib.h"
#include "modVirtualCtrl.h"
#ifdef KAVREL_TEST_HOOKS
#include "CatalogueFaults.h"
#endif

#include "HostFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <new>

int16_t BusyFlg = 0;

namespace {

constexpr Magic4 kBackupMagic{'K', 'V', 'B', 'K'};
constexpr const char* kWorkFileName = "KVBACKUP.tmp";
// Data files are copied in pieces of this size, never held whole.
constexpr int64_t kCopyChunk = int64_t{1} << 20;
// Every Huffman code takes at least one bit, so a block never decodes to more than 8 bytes
// for each of its own.
constexpr int64_t kMaxHuffmanGain = 8;

std::string g_errorText;
#ifdef KAVREL_TEST_HOOKS
// The test build fails a backup part-way (CatalogueFaults.h).
int g_failBackupWrite = 0;
int FaultAtBackupWrite() { return std::exchange(g_failBackupWrite, 0); }
#else
constexpr int FaultAtBackupWrite() { return 0; }
#endif

// The runtime's descriptions of the failures a backup or restore meets.
std::string ErrorDescription(int e)
{
    // A backup that does not read as one is a file of the wrong form, not a disk's failure.
    return e == EINVAL ? "ファイル形式が不正です。" : DiskErrorText(e);
}

// A failure that keeps its error number up to the procedure's boundary.
struct BackupFailure {
    int error;
};

[[noreturn]] void Fail(int e) { throw BackupFailure{e ? e : EIO}; }
void Check(int e)
{
    if (e) Fail(e);
}

std::string JoinHost(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string WorkFilePath() { return JoinHost(platform::DataHome(), kWorkFileName); }

// Removes the working file when it is there; a folder or anything else of that name stays.
void RemoveWorkFile()
{
    const std::string path = WorkFilePath();
    platform::host::EntryStat st;
    if (platform::host::StatPath(path, st, false) == 0 && st.IsFile()) (void)platform::host::RemoveFile(path);
}

template <class T>
int32_t CountOf(const DynArray<T>& a)
{
    return static_cast<int32_t>(a.Size());
}

// ---------------------------------------------------------------- writing

struct FoundFile {
    std::string name;
    int32_t size = 0;
};

// The data files of one kind in the data folder, by name: regular files only, whose names the
// restore accepts; zero-length ones are not counted (they hold nothing).
std::vector<FoundFile> ListDataFiles(const std::string& folder, char first)
{
    std::vector<FoundFile> found;
    platform::host::Dir dir;
    const int opened = dir.Open(folder);
    if (opened == ENOENT) return found;
    Check(opened);
    platform::host::DirEntry e;
    while (dir.Next(e)) {
        const std::string name = e.name;
        if (!IsBackupDataFileName(name, first)) continue;
        platform::host::EntryStat st;
        if (dir.Stat(name.c_str(), st, false) != 0 || !st.IsFile()) continue;
        if (st.size == 0) continue;
        if (st.size > static_cast<uint64_t>(INT32_MAX)) Fail(EFBIG);
        found.push_back({name, static_cast<int32_t>(st.size)});
    }
    Check(dir.ListError());
    std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
    return found;
}

void PutList(const std::vector<FoundFile>& files, DynArray<std::string>& names, DynArray<int32_t>& sizes)
{
    if (files.empty()) return; // never sized
    names.ReDim(files.size());
    sizes.ReDim(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        names[i] = files[i].name;
        sizes[i] = files[i].size;
    }
}

// The six records as one block, by way of the working file "KVBACKUP.tmp" in the program folder.
std::string EncodeRecordsThroughWorkFile()
{
    const std::string work = WorkFilePath();
    {
        platform::host::AtomicFile file;
        Check(file.Open(work));
        RecordWriter w([&file](const char* p, size_t n) { return file.Write(p, n) == 0; }, size_t{1} << 20);
        Encode(w, DataBase);
        Encode(w, SumnailDB);
        Encode(w, FileDB);
        Encode(w, FileInfoDB);
        Encode(w, FileExDB);
        Encode(w, PicInfoDB);
        if (!w.Flush()) Fail(file.Error());
        Check(file.Commit());
    }
    std::string block;
    const int read = platform::host::ReadWholeFile(work, block, INT32_MAX);
    (void)platform::host::RemoveFile(work);
    Check(read);
    return block;
}

// Appends exactly `size` bytes of the data file; a file that changed meanwhile fails the backup.
void AppendDataFile(platform::host::AtomicFile& out, const std::string& folder, const FoundFile& f,
                    std::vector<char>& buffer)
{
    platform::host::ReadFile in;
    Check(in.Open(JoinHost(folder, f.name)));
    if (in.Size() != f.size) Fail(EIO);
    int64_t done = 0;
    while (done < f.size) {
        const int64_t want = std::min<int64_t>(kCopyChunk, f.size - done);
        const int64_t got = in.ReadAt(done, buffer.data(), want);
        if (got != want) Fail(EIO);
        Check(out.Write(buffer.data(), static_cast<size_t>(got)));
        done += got;
    }
}

void WriteBackup(const std::string& path)
{
    const std::string target = platform::HostPath(path);
    if (target.empty()) Fail(ENOENT);

    BackupHeadRec head;
    head.Magic = kBackupMagic;
    SetVersionStamp(head.Stamp);
    head.BackupDate = FL_Now();
    head.RsvTextList1.ReDim(1);
    head.RsvLongList1.ReDim(1);
    head.RsvTextList2.ReDim(1);
    head.RsvLongList2.ReDim(1);

    std::string block = EncodeRecordsThroughWorkFile();
    if (block.size() > static_cast<size_t>(INT32_MAX)) Fail(EFBIG);
    const int32_t n = static_cast<int32_t>(block.size());
    head.DataSize = n;
    std::vector<uint8_t> coded(block.size());
    const int32_t got = n > 0 ? KAVREL(EncodeHuffmanBuf)(coded.data(), n, reinterpret_cast<const uint8_t*>(block.data()), n)
                              : -1;
    if (got >= 0 && got < n) {
        head.CompSize = got;
        coded.resize(static_cast<size_t>(got));
        std::string().swap(block);
    } else {
        head.CompSize = 0;
        std::vector<uint8_t>().swap(coded);
    }
    head.DataPath = DataBasePath;

    const std::string folder = HostDataFolder();
    const std::vector<FoundFile> sumnails = ListDataFiles(folder, 'S');
    const std::vector<FoundFile> icons = ListDataFiles(folder, 'I');
    PutList(sumnails, head.SumnailFiles, head.SumnailSizes);
    PutList(icons, head.IconFiles, head.IconSizes);
    head.SumnailCount = static_cast<int32_t>(sumnails.size());
    head.IconCount = static_cast<int32_t>(icons.size());

    // The target takes its name only when every byte is written: a failure leaves no partial
    // backup, and a backup of the same name from before stays whole.
    platform::host::AtomicFile out;
    Check(out.Open(target));
    RecordWriter w;
    Encode(w, head);
    Check(out.Write(w.Bytes));
    if (head.CompSize > 0) Check(out.Write(coded.data(), coded.size()));
    else Check(out.Write(block));
    if (const int e = FaultAtBackupWrite()) Fail(e);
    std::vector<char> buffer(static_cast<size_t>(kCopyChunk));
    for (const FoundFile& f : sumnails) AppendDataFile(out, folder, f, buffer);
    for (const FoundFile& f : icons) AppendDataFile(out, folder, f, buffer);
    Check(out.Commit());
}

// ---------------------------------------------------------------- reading

// Takes the first `count` entries of a kind, each after the bytes before it.
void TakeDataFiles(int32_t count, const DynArray<std::string>& names, const DynArray<int32_t>& sizes, char first,
                   int64_t& offset, int64_t fileSize, std::vector<BackupContents::DataFile>& out)
{
    if (count < 0 || static_cast<size_t>(count) > names.Size() || static_cast<size_t>(count) > sizes.Size()) Fail(EINVAL);
    for (int32_t i = 0; i < count; ++i) {
        const std::string& name = names[static_cast<size_t>(i)];
        const int32_t size = sizes[static_cast<size_t>(i)];
        // A name is only ever a name in the data folder, never a path elsewhere.
        if (!IsBackupDataFileName(name, first) || size < 0) Fail(EINVAL);
        if (size > fileSize - offset) Fail(EINVAL);
        out.push_back({name, offset, size});
        offset += size;
    }
}

// The records of the data block, decoded from memory.
template <class Main>
void DecodeBlock(std::string_view block, Main& main, BackupContents& out)
{
    RecordReader r(block);
    if (!Decode(r, main) || !Decode(r, out.sumnail) || !Decode(r, out.files) || !Decode(r, out.infos) ||
        !Decode(r, out.ex) || !Decode(r, out.picInfos))
        Fail(EINVAL);
}

template <class Head>
void ReadWithHead(platform::host::ReadFile& file, Head& head, BackupContents& out)
{
    const int64_t fileSize = file.Size();
    if (fileSize < 0) Fail(EIO);
    // The head is read from byte 0 in pieces, wherever the file's position stands.
    int64_t at = 0;
    RecordReader r(
        [&file, &at](char* p, size_t n) {
            const int64_t got = file.ReadAt(at, p, static_cast<int64_t>(n));
            if (got <= 0) return size_t{0};
            at += got;
            return static_cast<size_t>(got);
        },
        static_cast<uint64_t>(fileSize));
    if (!Decode(r, head)) Fail(EINVAL);
    if (head.Magic != kBackupMagic) Fail(EINVAL);
    int64_t offset = fileSize - static_cast<int64_t>(r.Left());

    // The data block: sizes non-negative, within the file, and a coded block no larger than
    // what it can decode to.
    if (head.DataSize < 0 || head.CompSize < 0) Fail(EINVAL);
    const int64_t stored = head.CompSize > 0 ? head.CompSize : head.DataSize;
    if (stored > fileSize - offset) Fail(EINVAL);
    if (head.CompSize > 0 && head.DataSize > int64_t{head.CompSize} * kMaxHuffmanGain) Fail(EINVAL);
    std::string block(static_cast<size_t>(stored), '\0');
    if (stored > 0 && file.ReadAt(offset, block.data(), stored) != stored) Fail(EIO);
    offset += stored;
    if (head.CompSize > 0) {
        std::string plain(static_cast<size_t>(head.DataSize), '\0');
        const int32_t got = KAVREL(DecodeHuffmanBuf)(reinterpret_cast<uint8_t*>(plain.data()), head.DataSize,
                                                     reinterpret_cast<const uint8_t*>(block.data()), head.CompSize);
        if (got != head.DataSize) Fail(EINVAL);
        block.swap(plain);
    }

    out.stamp = head.Stamp;
    out.backupDate = head.BackupDate;
    out.dataFiles.clear();
    TakeDataFiles(head.SumnailCount, head.SumnailFiles, head.SumnailSizes, 'S', offset, fileSize, out.dataFiles);
    if constexpr (std::is_same_v<Head, BackupHeadRec>)
        TakeDataFiles(head.IconCount, head.IconFiles, head.IconSizes, 'I', offset, fileSize, out.dataFiles);
    // Two entries of one name would restore one file and silently drop the other's bytes.
    std::vector<std::string> names;
    names.reserve(out.dataFiles.size());
    for (const BackupContents::DataFile& f : out.dataFiles) names.push_back(f.name);
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end()) Fail(EINVAL);
    if constexpr (std::is_same_v<Head, BackupHeadRec>) {
        DecodeBlock(block, out.main, out);
    } else {
        DecodeBlock(block, out.oldMain, out);
    }
}

// Copies one data file out of the backup into a prepared temporary beside its target.
void PrepareDataFile(platform::host::ReadFile& backup, const std::string& folder, const BackupContents::DataFile& f,
                     platform::host::AtomicFile& out, std::vector<char>& buffer)
{
    Check(out.Open(JoinHost(folder, f.name)));
    int64_t done = 0;
    while (done < f.size) {
        const int64_t want = std::min<int64_t>(kCopyChunk, f.size - done);
        if (backup.ReadAt(f.offset + done, buffer.data(), want) != want) Fail(EIO);
        Check(out.Write(buffer.data(), static_cast<size_t>(want)));
        done += want;
    }
    Check(out.Prepare());
}

int32_t RestoreLayout(const std::string& path, bool old)
{
    g_errorText.clear();
    try {
        const std::string host = platform::HostPath(path);
        if (host.empty()) Fail(ENOENT);
        platform::host::ReadFile backup;
        Check(backup.Open(host));
        auto contents = std::make_unique<BackupContents>();
        Check(ReadBackup(backup, old, *contents));

        // Every data file is written and synced under a temporary name first, then the six
        // catalogue files from the backup's records; all of them take their names as one
        // commit (WriteCatalogueFiles), so that a restore killed or failed at any point leaves
        // the catalogue and its data files all as they were or all restored. Only then are the
        // records taken.
        const std::string folder = HostDataFolder();
        // A commit a failed save left is finished before any file here is opened; one that
        // cannot be finished keeps its temporaries, which opening files here would sweep.
        if (!SettleLeftCommit()) Fail(EIO);
        ClearDataBaseAttr();
        std::vector<std::unique_ptr<platform::host::AtomicFile>> prepared;
        std::vector<char> buffer(contents->dataFiles.empty() ? 0 : static_cast<size_t>(kCopyChunk));
        for (const BackupContents::DataFile& f : contents->dataFiles) {
            prepared.push_back(std::make_unique<platform::host::AtomicFile>());
            PrepareDataFile(backup, folder, f, *prepared.back(), buffer);
        }
        backup.Close();
        DataBaseRec main;
        if (old) {
            main = DataBase;
            ConvertOldDataBase(contents->oldMain, main);
        } else {
            main = std::move(contents->main);
        }
        std::vector<platform::host::AtomicFile*> files;
        for (auto& file : prepared) files.push_back(file.get());
        if (WriteCatalogueFiles({main, contents->sumnail, contents->files, contents->infos, contents->ex,
                                 contents->picInfos},
                                files) != 0)
            Fail(EIO);
        RemoveWorkFile();

        DataBase = std::move(main);
        SumnailDB = std::move(contents->sumnail);
        FileDB = std::move(contents->files);
        FileInfoDB = std::move(contents->infos);
        FileExDB = std::move(contents->ex);
        PicInfoDB = std::move(contents->picInfos);
        NoteCatalogueChange();
        return 0;
    } catch (const BackupFailure& f) {
        g_errorText = ErrorDescription(f.error);
    } catch (const std::bad_alloc&) {
        g_errorText = ErrorDescription(ENOMEM);
    } catch (...) {
        g_errorText = ErrorDescription(EIO);
    }
    return -1;
}

// "2024年03月05日(火) 09時07分03秒": the weekday in Japanese whatever the locale.
std::string BackupTimeText(double date)
{
    QDate day;
    int32_t seconds = 0;
    kvdate::OleDateParts(date, day, seconds);
    static const char* const kWeekdays[] = {"月", "火", "水", "木", "金", "土", "日"};
    const int dow = day.dayOfWeek();
    char text[96];
    std::snprintf(text, sizeof text, "%04d年%02d月%02d日(%s) %02d時%02d分%02d秒", day.year(), day.month(), day.day(),
                  dow >= 1 && dow <= 7 ? kWeekdays[dow - 1] : "", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

void ShowReadFailure()
{
    platform::MsgBox("バックアップの読み込みに失敗しました\r\n" + g_errorText, platform::vbCritical, "");
}

} // namespace

// ---------------------------------------------------------------- records

void Encode(RecordWriter& w, const BackupHeadRec& rec)
{
    w.Raw(rec.Magic.data(), 4);
    w.Raw(rec.Stamp.data(), 4);
    w.Put(rec.BackupDate);
    w.Put(rec.DataSize);
    w.Put(rec.CompSize);
    w.Put(rec.SumnailCount);
    w.Put(rec.IconCount);
    w.Raw(rec.Reserved.data(), rec.Reserved.size());
    w.Put(rec.DataPath);
    for (const std::string& t : rec.RsvTexts) w.Put(t);
    Encode(w, rec.SumnailFiles);
    Encode(w, rec.SumnailSizes);
    Encode(w, rec.IconFiles);
    Encode(w, rec.IconSizes);
    Encode(w, rec.RsvTextList1);
    Encode(w, rec.RsvLongList1);
    Encode(w, rec.RsvTextList2);
    Encode(w, rec.RsvLongList2);
}

void Encode(RecordWriter& w, const OldBackupHeadRec& rec)
{
    w.Raw(rec.Magic.data(), 4);
    w.Raw(rec.Stamp.data(), 4);
    w.Put(rec.BackupDate);
    w.Put(rec.DataSize);
    w.Put(rec.CompSize);
    w.Put(rec.SumnailCount);
    w.Put(rec.Text);
    Encode(w, rec.SumnailFiles);
    Encode(w, rec.SumnailSizes);
}

bool Decode(RecordReader& r, BackupHeadRec& out)
{
    BackupHeadRec rec;
    bool ok = r.Raw(rec.Magic.data(), 4) && r.Raw(rec.Stamp.data(), 4) && r.Get(rec.BackupDate) && r.Get(rec.DataSize) &&
              r.Get(rec.CompSize) && r.Get(rec.SumnailCount) && r.Get(rec.IconCount) &&
              r.Raw(rec.Reserved.data(), rec.Reserved.size()) && r.Get(rec.DataPath);
    for (std::string& t : rec.RsvTexts) ok = ok && r.Get(t);
    ok = ok && Decode(r, rec.SumnailFiles) && Decode(r, rec.SumnailSizes) && Decode(r, rec.IconFiles) &&
         Decode(r, rec.IconSizes) && Decode(r, rec.RsvTextList1) && Decode(r, rec.RsvLongList1) &&
         Decode(r, rec.RsvTextList2) && Decode(r, rec.RsvLongList2);
    if (ok) out = std::move(rec);
    return ok;
}

bool Decode(RecordReader& r, OldBackupHeadRec& out)
{
    OldBackupHeadRec rec;
    const bool ok = r.Raw(rec.Magic.data(), 4) && r.Raw(rec.Stamp.data(), 4) && r.Get(rec.BackupDate) &&
                    r.Get(rec.DataSize) && r.Get(rec.CompSize) && r.Get(rec.SumnailCount) && r.Get(rec.Text) &&
                    Decode(r, rec.SumnailFiles) && Decode(r, rec.SumnailSizes);
    if (ok) out = std::move(rec);
    return ok;
}

bool IsBackupDataFileName(const std::string& name, char first)
{
    if (name.size() != 12 || name[0] != first || name[1] != 'D' || name.compare(8, 4, ".dat") != 0) return false;
    for (size_t i = 2; i < 8; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
    }
    return true;
}

int ReadBackup(platform::host::ReadFile& file, bool old, BackupContents& out)
{
    try {
        out.old = old;
        if (old) {
            OldBackupHeadRec head;
            ReadWithHead(file, head, out);
        } else {
            BackupHeadRec head;
            ReadWithHead(file, head, out);
        }
        return 0;
    } catch (const BackupFailure& f) {
        return f.error;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (...) {
        return EIO;
    }
}

// ---------------------------------------------------------------- backup and restore

void BackupDataBase(const std::string& path)
{
    BusyFlg = -1;
    g_errorText.clear();
    int error = 0;
    try {
        WriteBackup(path);
    } catch (const BackupFailure& f) {
        error = f.error;
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    } catch (...) {
        error = EIO;
    }
    BusyFlg = 0;
    if (!error) return;
    // The working file is ours alone; nothing of a failed backup stays behind.
    RemoveWorkFile();
    g_errorText = ErrorDescription(error);
    platform::MsgBox("バックアップの作成に失敗しました\r\n" + g_errorText, platform::vbCritical, "");
}

int32_t RestoreBackupData(const std::string& path) { return RestoreLayout(path, false); }
int32_t RestoreOldBackupData(const std::string& path) { return RestoreLayout(path, true); }

std::string BackupErrorText() { return g_errorText; }

#ifdef KAVREL_TEST_HOOKS
void FailNextBackupWrite(int error) { g_failBackupWrite = error; }
#endif

int32_t RestoreDataBase(const std::string& path)
{
    g_errorText.clear();
    try {
        if (!IsFileExist(path)) {
            platform::MsgBox(platform::PathForPeople(path) + " が存在しません", platform::vbExclamation, "");
            return -1;
        }
        const std::string host = platform::HostPath(path);
        platform::host::ReadFile file;
        if (const int e = file.Open(host)) Fail(e);
        char head[16] = {};
        if (file.ReadAt(0, head, 16) < 0) Fail(EIO);
        file.Close();
        if (Magic4{head[0], head[1], head[2], head[3]} != kBackupMagic) {
            platform::MsgBox(platform::PathForPeople(path) + "は正常なバックアップファイルではありません\r\n", platform::vbCritical, "");
            return -1;
        }
        const Stamp4 stamp{static_cast<uint8_t>(head[4]), static_cast<uint8_t>(head[5]), static_cast<uint8_t>(head[6]),
                           static_cast<uint8_t>(head[7])};
        int32_t result;
        if (IsOldDataBaseStamp(stamp)) {
            result = RestoreOldBackupData(path);
        } else {
            for (int i = 0; i < 3; ++i) {
                if (stamp[static_cast<size_t>(i)] > VersionStamp[static_cast<size_t>(i)]) {
                    platform::MsgBox("このバックアップファイルは現在の Kavrel のバージョンでは読み込めません",
                                     platform::vbCritical, "");
                    return -1;
                }
            }
            result = RestoreBackupData(path);
        }
        if (result == -1) {
            ShowReadFailure();
            return -1;
        }
        // The restored tables need their lookup orders anew, and the thumbnail index its store;
        // the virtual folders name FIDs of the catalogue that is gone.
        FL_ResetIndex();
        ResetFolderIndex();
        DataBasePictureInput().ResetSumnailStore();
        ClearVFolders();
        double date = 0;
        std::memcpy(&date, head + 8, 8);
        platform::MsgBox(BackupTimeText(date) + "のバックアップをデータベースに書き戻しました。", platform::vbOKOnly, "");
        return 0;
    } catch (const BackupFailure& f) {
        g_errorText = ErrorDescription(f.error);
    } catch (...) {
        g_errorText = ErrorDescription(EIO);
    }
    ShowReadFailure();
    return -1;
}
