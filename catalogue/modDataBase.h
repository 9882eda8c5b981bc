// The catalogue store's global records, the paths of its files, the version stamp, the
// conversion of the old main-file layout, and the safe reading and writing of the six files.
#pragma once

#include "DataBaseRec.h"
#include "IFolderList.h"

#include <cstdint>
#include <string>
#include <string_view>

// The six records of the running catalogue.
extern DataBaseRec DataBase;
extern SumnailDBRec SumnailDB;
extern FileDBRec FileDB;
extern FileInfoDBRec FileInfoDB;
extern FileExDBRec FileExDB;
extern PicInfoDBRec PicInfoDB;

// The program's stamp, made by SetDataBasePath: major div 256, major mod 256, minor, revision.
extern Stamp4 VersionStamp;

// Paths, made by SetDataBasePath, in the programs' Windows form ("C:\...").
extern std::string PTempPath;      // print templates, ends with "\"
extern std::string DataBasePath;   // the data folder "DataBase", ends with "\"
extern std::string DataBaseFile;   // "Kavrel.dat"
extern std::string SumnailDBFile;  // "KavrelS.dat"
extern std::string FileDBFile;     // "KavrelF.dat"
extern std::string FileInfoDBFile; // "KavrelI.dat"
extern std::string FileExDBFile;   // "KavrelX.dat"
extern std::string PicInfoDBFile;  // "KavrelP.dat"
extern std::string DataBaseLockFile; // "Kavrel.loc"

// Start-up, from the program folder (KAVREL_HOME when set, else $XDG_DATA_HOME/kavrel, normally
// ~/.local/share/kavrel): the stamp, the print-template folder, the data folder (created with any missing
// parent; a failure shows later, when the files are used) and the catalogue file paths.
void SetDataBasePath();

// Copies the program's four stamp bytes into bytes[0..3].
void SetVersionStamp(uint8_t* bytes);
inline void SetVersionStamp(Stamp4& stamp) { SetVersionStamp(stamp.data()); }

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

// The folder tree, told when a folder leaves the catalogue; none until the main window sets it.
void SetFolderList(IFolderList* tree);
IFolderList* FolderList();
