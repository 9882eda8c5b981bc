// Directory listings over the drive table: sub-folders, plain files, all entries, a quick
// "has sub-folders" test, the facts of one file and a byte search inside a file. Walks list
// regular files and real folders only: links to folders, FIFOs, sockets and devices are never
// listed, and mounted pseudo or other lettered volumes are not shown under a folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The facts of one file or folder; dates are local OLE dates (days since 1899-12-30).
struct FileStatRec {
    double Created = 0; // the last write where the file system keeps no birth time
    bool HasBirth = false; // whether it keeps one
    double Written = 0;
    double Accessed = 0;
    int32_t Size = 0; // low 32 bits of the size
    bool IsFolder = false;
    bool ReadOnly = false;
    bool Hidden = false;
    bool Archive = false;
    bool System = false;
};

// The lists return the count; names holds them from index 0 in name order, the array sized
// 0..100 and grown by 100 entries as needed (entries after the count are empty). A folder that
// cannot be read gives 0.
int32_t ListSubDirs(std::string_view folder, std::vector<std::string>& names);
int32_t ListDirFiles(std::string_view folder, std::vector<std::string>& names);
int32_t ListDirEntries(std::string_view folder, std::vector<std::string>& names);
// The same lists for callers that act on what is missing from a folder: -1 (names emptied)
// when the folder cannot be listed (missing, unreadable, a read error part-way), so that a
// failed listing is never taken for an empty folder.
int32_t ListSubDirsChecked(std::string_view folder, std::vector<std::string>& names);
int32_t ListDirFilesChecked(std::string_view folder, std::vector<std::string>& names);
int32_t ListDirEntriesChecked(std::string_view folder, std::vector<std::string>& names);

// The size and last write of a listed file, as a stat of its path would give them (links
// followed); Known is false when the file could not be asked (gone since it was listed).
struct ListedFileFacts {
    bool Known = false;
    uint64_t Size = 0;
    double Written = 0; // local OLE date
};
// ListDirFilesChecked with each file's facts from the same pass over the folder: facts[i]
// belongs to names[i]. Asking the folder once spares a walk of the whole path per file.
int32_t ListDirFilesWithFacts(std::string_view folder, std::vector<std::string>& names, std::vector<ListedFileFacts>& facts);
// True as soon as one sub-folder (hidden ones included) is met.
bool HasSubDirs(std::string_view folder);
// The same look in one opening that also tells a folder that cannot be listed: 1 as soon as
// one sub-folder is met, 0 when it has none, -1 when it cannot be listed (missing, not a
// folder, unreadable).
int32_t SubDirState(std::string_view folder);
// 0 and the record filled, or -1 with the record untouched when nothing is at the path.
int32_t GetFileStat(std::string_view path, FileStatRec& stat);
// True when the file's bytes contain the text's CP932 bytes (byte comparison, windows of
// 1024 bytes or twice the text, overlapping by the text's length). False when the file is
// missing or unreadable, the text empty or the file shorter than the text.
bool IsTextInFile(std::string_view path, std::string_view text);

// Local OLE date of a host time (seconds and nanoseconds since 1970, UTC).
double OleDateFromUnix(int64_t seconds, int64_t nanoseconds);
