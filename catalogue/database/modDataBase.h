// The catalogue store above its tables: the conversion of the old main-file layout, the safe
// reading and writing of the six files, the lock, the default catalogue, and the load at
// start-up, the save at exit and the reset. The records, paths and stamp it works on are the
// catalogue's state (CatalogueState.h), beneath the tables.
#pragma once

#include "CatalogueState.h"
#include "DataBaseRec.h"
#include "IFolderList.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ListedFileFacts;
namespace platform::host {
class AtomicFile;
}

// True when a "Kavrel.dat" with this stamp holds the old layout (0, at most 1, at most 4).
bool IsOldDataBaseStamp(const Stamp4& stamp);

// Takes over the seven tables of an old-layout main record: each count is kept and each array
// made anew with count + 1 slots, the spare one empty. The other fields of the target stay.
void ConvertOldDataBase(const OldDataBaseRec& old, DataBaseRec& rec);
inline void ConvertOldDataBase(const OldDataBaseRec& old) { ConvertOldDataBase(old, DataBase); }

// The empty side records of a new catalogue: magic, the program's stamp, count 0, array 0..0.
void InitSumnailDB(SumnailDBRec& rec);
void InitFileDB(FileDBRec& rec);
void InitFileInfoDB(FileInfoDBRec& rec);
void InitFileExDB(FileExDBRec& rec);
void InitPicInfoDB(PicInfoDBRec& rec);

// Writes one record as the whole of its file: through a temporary file in the same folder,
// renamed over the old file only after every byte was written and synced. False on any
// failure; the old file is then as it was. Paths are in the programs' Windows form.
bool WriteRecordFile(const std::string& path, const DataBaseRec& rec);
bool WriteRecordFile(const std::string& path, const OldDataBaseRec& rec);
bool WriteRecordFile(const std::string& path, const SumnailDBRec& rec);
bool WriteRecordFile(const std::string& path, const FileDBRec& rec);
bool WriteRecordFile(const std::string& path, const FileInfoDBRec& rec);
bool WriteRecordFile(const std::string& path, const FileExDBRec& rec);
bool WriteRecordFile(const std::string& path, const PicInfoDBRec& rec);

// The main record from the whole bytes of "Kavrel.dat", in the layout its stamp names (an old
// one converted into `rec`); false for a file shorter than its head or garbled, `rec` untouched.
bool DecodeMainFile(std::string_view bytes, DataBaseRec& rec);

// Reads one record from its file. False for a missing, unreadable, truncated or garbled file,
// and `rec` is then untouched. The main file is read in the layout its stamp names; an old
// one is converted into `rec` (ConvertOldDataBase), whose other fields stay.
bool ReadRecordFile(const std::string& path, DataBaseRec& rec);
bool ReadRecordFile(const std::string& path, SumnailDBRec& rec);
bool ReadRecordFile(const std::string& path, FileDBRec& rec);
bool ReadRecordFile(const std::string& path, FileInfoDBRec& rec);
bool ReadRecordFile(const std::string& path, FileExDBRec& rec);
bool ReadRecordFile(const std::string& path, PicInfoDBRec& rec);

// The six records of a catalogue, in file order.
struct CatalogueRecords {
    DataBaseRec main;
    SumnailDBRec sumnail;
    FileDBRec files;
    FileInfoDBRec infos;
    FileExDBRec ex;
    PicInfoDBRec pics;
};

// Reads the six files (paths in file order, Windows form) into `recs`, each as its reader below
// does: 1 read (and stamped), 0 no such file, -1 the file exists but cannot be read; a record not
// read stays as it was. The file table and the picture information, by far the largest files,
// are read on threads of their own while the calling thread reads the other four.
std::array<int32_t, 6> ReadCatalogueFiles(const std::array<std::string, 6>& paths, CatalogueRecords& recs);

// ---- Lock ("Kavrel.loc") ----

// 0 when this process holds the catalogue's lock (already, or now). -1 when another process
// holds it or the lock file cannot be made, after the start-up error message.
int32_t DataBaseLock();
// Deletes "Kavrel.loc" while still holding it, then lets it go; nothing when not held.
void DataBaseUnlock();
bool IsDataBaseLocked();

// ---- Defaults ----

// The whole default catalogue: main record, empty side records, the open album "アルバム"
// holding the user's picture folder when no "Kavrel.dat" exists.
void SetDefaultDataBase();
void InitDataBaseRec(DataBaseRec& rec);
// Programs 0, 1, 100 "Kavrel レタッチ" and 101 "ペイント" in slots 0..3 of five.
void InitProgramTable(DataBaseRec& rec);
void ClearPicTypeTable(DataBaseRec& rec);
// The six built-in picture types into the running catalogue's table.
void InitPicTypeTable();
// Picture types for new Susie plug-ins (through the installed picture input).
void AddSusiePicTypes();
// Sorts names[0..n-1] in place by their text with a-z taken as A-Z.
void SortNameList(std::vector<std::string>& names, int32_t n);
// The same for names listed with their facts, each fact moving with its name.
void SortNameList(std::vector<std::string>& names, std::vector<ListedFileFacts>& facts, int32_t n);
// The identifiers the catalogue holds for one file, shown in a plain message box.
void ShowFileIDs(int32_t FID);
// Its six lines joined by CR LF, as ShowFileIDs shows them.
std::string FileIDsText(int32_t FID);

// ---- Load, save, reset ----

// Start-up: paths, lock (-1 when it cannot be had), what a killed save left settled (a commit
// whose record "KavrelC.dat" is whole finished, a record that does not read set aside, with a
// run-log line, and named in setAside; the temporaries no record names removed), settings,
// defaults, attributes cleared, the six files read, Susie types, index rebuilds. A file that exists but cannot be read is renamed aside ("<name>.bad-<yyyymmdd-hhmmss>") and
// keeps its defaults; an unreadable "Kavrel.dat" takes the five side files aside with it, as
// their IDs name its tables. The paths set aside (Windows form) go to setAside, to be shown; a
// command journal that does not read goes there too. A whole commit record that cannot be
// finished (a file it must replace refuses, a data folder now read-only) is never read as a mix
// of old and new files: the load stops (-1) with a message naming the data folder and what to
// do, and the record and its temporaries stay for a start that can finish them.
int32_t LoadDataBase(std::vector<std::string>& setAside);
int32_t LoadDataBase();
// Start-up with an empty catalogue: the stored catalogue deleted, settings at their defaults.
// A commit record left by a killed save is removed unused (or set aside when it does not read).
int32_t ResetDataBase();
// Exit: one save attempt after another while the user answers Yes to the retry question.
void SaveDataBase();
// One attempt: settings, the six files, unlock. 0 done; -1 failed (the lock stays held). The
// six files are written to temporaries first and replace the old files only when all six were
// written, so a failed or killed attempt leaves every file either old or new, never damaged.
int32_t SaveDataBaseSub();
// The writing of one attempt without the unlock, for a save while the session goes on: 0 done,
// else what failed (the settings store, or the six files, which then all stay as they were).
constexpr int32_t kSaveFailedSettings = 1;
constexpr int32_t kSaveFailedFiles = 2;
int32_t SaveCatalogueNow();
// The question a failed save asks, the exit's and the session's: true to try again.
bool AskSaveAgain();

// The readers: 1 read (and stamped), 0 no such file (the record as it was), -1 the file exists
// but cannot be read (the record as it was).
int32_t ReadMainDB();
int32_t ReadSumnailDB();
int32_t ReadFileDB();
int32_t ReadFileInfoDB();
int32_t ReadFileExDB();
int32_t ReadPicInfoDB();
// The first 8 bytes of "Kavrel.dat": 8, or -1 when missing or unreadable.
int32_t ReadDataBaseHead(std::array<uint8_t, 8>& head);
// The six files written together as a save attempt does (without settings and unlock), as one
// commit (CatalogueCommit.h, record "KavrelC.dat" in the data folder): 0, or -1 with every old
// file as it was (or, when a rename failed, the commit left for the next load or save to
// finish). WriteCatalogueFiles writes the given records, committing files already prepared in
// the data folder (a restore's data files) together with them, those first.
int32_t WriteDataBaseFiles();
struct CatalogueRecordRefs {
    const DataBaseRec& main;
    const SumnailDBRec& sumnail;
    const FileDBRec& files;
    const FileInfoDBRec& infos;
    const FileExDBRec& ex;
    const PicInfoDBRec& pics;
};
int32_t WriteCatalogueFiles(const CatalogueRecordRefs& recs,
                            const std::vector<platform::host::AtomicFile*>& alsoPrepared = {});
// Finishes a commit that a failed save left in the data folder; for a writer that is about to
// prepare files there. A record that does not read goes aside, with a line in the run log.
// False when a whole record could not be finished: its temporaries must stay, so the writer
// opens no file there (opening sweeps the folder) and fails.
bool SettleLeftCommit();

// Gives the six files and the thumbnail and icon data files their owner's write bit again.
void ClearDataBaseAttr();
// Deletes the six files and the thumbnail and icon data files; errors ignored.
void DeleteDataBaseFiles();
