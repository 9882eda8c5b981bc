// Catalogue backups ("*.kbk"): the six records in one block (Huffman-coded when that is
// smaller) followed by the thumbnail and icon data files byte for byte; their restore, in the
// current layout and the older one without icon data files; and the busy flag. The database
// menu's two commands are the main window's (mainwin/BackupCommands.h).
#pragma once

#include "DataBaseRec.h"
#include "RecordCodec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::host {
class ReadFile;
}

// -1 while a backup is written (the optimise command and the searches set it too); the
// background thumbnail builder stays idle while it is set.
extern int16_t BusyFlg;

// The head of a backup file.
struct BackupHeadRec {
    Magic4 Magic{};
    Stamp4 Stamp{};
    double BackupDate = 0;  // when it was written (days since 1899-12-30, local time)
    int32_t DataSize = 0;   // bytes of the encoded records
    int32_t CompSize = 0;   // bytes of their Huffman-coded form; 0 when stored uncoded
    int32_t SumnailCount = 0;
    int32_t IconCount = 0;
    std::array<uint8_t, 16> Reserved{};
    std::string DataPath;   // the data folder when it was written; not used by the restore
    std::array<std::string, 4> RsvTexts;
    DynArray<std::string> SumnailFiles;
    DynArray<int32_t> SumnailSizes;
    DynArray<std::string> IconFiles;
    DynArray<int32_t> IconSizes;
    DynArray<std::string> RsvTextList1;
    DynArray<int32_t> RsvLongList1;
    DynArray<std::string> RsvTextList2;
    DynArray<int32_t> RsvLongList2;
};

// The head as older versions wrote it: no icon data files.
struct OldBackupHeadRec {
    Magic4 Magic{};
    Stamp4 Stamp{};
    double BackupDate = 0;
    int32_t DataSize = 0;
    int32_t CompSize = 0;
    int32_t SumnailCount = 0;
    std::string Text;
    DynArray<std::string> SumnailFiles;
    DynArray<int32_t> SumnailSizes;
};

void Encode(RecordWriter& w, const BackupHeadRec& rec);
void Encode(RecordWriter& w, const OldBackupHeadRec& rec);
bool Decode(RecordReader& r, BackupHeadRec& out);
bool Decode(RecordReader& r, OldBackupHeadRec& out);

// Everything a backup holds, read and checked in memory before anything is written.
struct BackupContents {
    bool old = false;           // the older layout (its main record replaces only the tables)
    Stamp4 stamp{};
    double backupDate = 0;
    DataBaseRec main;           // current layout
    OldDataBaseRec oldMain;     // older layout
    SumnailDBRec sumnail;
    FileDBRec files;
    FileInfoDBRec infos;
    FileExDBRec ex;
    PicInfoDBRec picInfos;
    struct DataFile {
        std::string name;       // "SD" or "ID", six digits, ".dat"
        int64_t offset = 0;     // where its bytes start in the backup
        int32_t size = 0;
    };
    std::vector<DataFile> dataFiles; // thumbnail data files, then icon data files
};

// True for "SD" (first 'S') or "ID" (first 'I') followed by six digits and ".dat", exactly.
bool IsBackupDataFileName(const std::string& name, char first);

// Reads a whole backup in the given layout and checks it: head counts and sizes non-negative
// and within the file, the records decoded, every data file named as above (no name twice)
// and lying within the file. 0, or an error number (EINVAL for a backup that is not sound, else the read error).
int ReadBackup(platform::host::ReadFile& file, bool old, BackupContents& out);

// Writes the backup file (Windows path); reports its own failure. The file is written under
// a temporary name beside the target and takes its name only when complete.
void BackupDataBase(const std::string& path);
// 0 restored, -1 not restored (every failure has been reported).
int32_t RestoreDataBase(const std::string& path);
// Current and old layout, without messages: 0, or -1 with nothing changed when the backup is
// not sound. Data files go to temporaries first, are renamed, and then the records are taken.
int32_t RestoreBackupData(const std::string& path);
int32_t RestoreOldBackupData(const std::string& path);
// The description of the last backup or restore failure ("" when it had none).
std::string BackupErrorText();
