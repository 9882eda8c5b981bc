// The records that entries kept in the command journal still name: a move onto a medium that is
// not here at the load waits in the journal for a later load, and its settle then finds each
// record at its old place and carries it to the new one. Until then nothing that squares the
// catalogue with the disk (a folder's listing, the folder tree's, the optimise, the drop of the
// records of files that are gone) may drop such a record or the folders that hold it: its file
// lives on that medium, and dropped it would come back bare. The journal names them at each load;
// the tables and the windows ask here before such a sweep drops a record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A file record as the kept entry found it: its FID, folder and name.
struct KeptFileRecord {
    int32_t FID = -1;
    int32_t DID = -1;
    std::string name;
};

// Replaces what is kept: the file records and the folders (each folder that holds a kept record
// or lies above one, and a kept folder's whole tree). An empty pair: nothing is kept.
void SetKeptRecords(std::vector<KeptFileRecord> files, std::vector<int32_t> folders);

// Whether the record FID (in folder DID under that name now) is one a kept entry names. A FID
// handed out again to another file is not.
bool IsKeptFile(int32_t FID, int32_t DID, const std::string& name);
// Whether the folder DID holds a kept record, lies above one or is (or lies in) a kept folder.
bool IsKeptFolder(int32_t DID);
// Whether anything is kept at all (the sweeps skip their lookups when not).
bool AnyKeptRecords();
