// The running catalogue's state, at the bottom of the catalogue: its six records, the
// program's version stamp and the paths of the data folder and its files. The tables read and
// change the records here; the defaults, load, save, reset and lock (modDataBase) stand above
// the tables and never below them.
#pragma once

#include "DataBaseRec.h"

#include <cstdint>
#include <string>

// The six records of the running catalogue.
extern DataBaseRec DataBase;
extern SumnailDBRec SumnailDB;
extern FileDBRec FileDB;
extern FileInfoDBRec FileInfoDB;
extern FileExDBRec FileExDB;
extern PicInfoDBRec PicInfoDB;

// How many times the running catalogue has changed since the program started: every changing
// function of the tables, a load, a reset and a restore count one (or more). Nothing is read
// from it but whether it moved, which tells the settle save whether there is anything to write.
// Counting costs one increment, so the thumbnail queue's ticks pay nothing for it.
uint64_t CatalogueChanges();
void NoteCatalogueChange();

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

// The data folder's host path without a trailing "/"; "" before SetDataBasePath or when no drive
// maps it.
std::string HostDataFolder();

// Renames a file of the data folder that does not read (a catalogue file, a commit record, a
// command journal) aside, beside the others: "<name>.bad-<date>-<time>", with a number added
// when that name is taken. The new host path, "" when it failed.
std::string SetAsideHost(const std::string& host);
// The same, the file at `host` taking the name `as` + ".bad-<date>-<time>" (a file written for
// the purpose, named as the one it was taken from would be).
std::string SetAsideHostAs(const std::string& host, const std::string& as);
// The same for a Windows path: the new path (Windows form), "" when it failed.
std::string SetAside(const std::string& winPath);

// Start-up, from the program folder (KAVREL_HOME when set, else $XDG_DATA_HOME/kavrel, normally
// ~/.local/share/kavrel): the stamp, the print-template folder, the data folder (created with any missing
// parent; a failure shows later, when the files are used) and the catalogue file paths.
void SetDataBasePath();

// Copies the program's four stamp bytes into bytes[0..3].
void SetVersionStamp(uint8_t* bytes);
inline void SetVersionStamp(Stamp4& stamp) { SetVersionStamp(stamp.data()); }
