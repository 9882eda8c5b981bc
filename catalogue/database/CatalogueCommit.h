// The catalogue's files commit as one. A save prepares every new file under a temporary name
// (written and synced, the old files untouched), then writes the commit record "KavrelC.dat"
// into the data folder, naming each temporary and the file it replaces; the record is sealed
// (SealedRecord.h) and given its name by the atomic writer, folder synced. Only then are the
// temporaries renamed onto their files, one after another (each rename synced with its folder);
// at the end the record is removed. A save killed before the record is whole leaves every old file; one
// killed after it is finished by the next load, which renames the temporaries the record
// names that are still there (the others were renamed already). So the next start sees the
// files all old or all new, never a mix.
//
// The files a record may name: the six catalogue files, and the thumbnail and icon data files
// ("SD??????.dat", "ID??????.dat") a restore writes in the same commit; each temporary has the
// atomic writer's form (".kv" and twelve hex digits).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::host {
class AtomicFile;
}

// The record's name in the data folder.
constexpr const char* kCommitRecordName = "KavrelC.dat";

struct CommitStep {
    std::string temporary; // name in the data folder
    std::string target;    // name in the data folder
};

// The sealed bytes of a record.
std::string EncodeCommitRecord(const std::vector<CommitStep>& steps);

// The steps of a record's bytes: nothing unless the seal is whole, the payload is exactly a
// count and that many pairs of names, every temporary has the writer's form, every target is
// a file a commit may replace, and no temporary or target appears twice. The one reader of
// the record: the load and the fuzz target use it.
std::optional<std::vector<CommitStep>> DecodeCommitRecord(std::string_view bytes);

// Whether a name is one a commit may replace.
bool IsCommitTarget(std::string_view name);

// Commits prepared files of one folder (hostFolder, as their PreparedFolder() says) as one,
// in the order given: record, renames, record removed. 0 done; else the error, and then:
// failed before the record was whole, every file is abandoned and every old file stays; failed
// at a rename, the record and the temporaries not yet renamed stay for the next load (or save)
// to finish. A folder that will not sync fails it too: before the record (the command's changes
// or the record itself, which then goes), or after the renames (the record stays).
int CommitFiles(const std::string& hostFolder, const std::vector<platform::host::AtomicFile*>& files);

// What SettleCommit found.
enum class CommitSettled {
    None,       // no record
    Finished,   // a whole record: its temporaries took their names, the record is gone
    Dropped,    // a whole record removed unused (a reset)
    SetAside,   // a record that is not whole or not ours: renamed aside
    Failed,     // a whole record whose renames or removal failed: it stays
};

// Settles what a killed commit left in the folder: a whole record is finished (rollForward:
// each temporary it names that is still there, a regular file of one link, takes its name)
// or removed unused (!rollForward), then removed once the folder is synced; a record that does not read (see
// DecodeCommitRecord) is never acted on and goes aside, under the name `asideName` gives it
// (asideName renames it and returns the new host path, "" when it could not). The temporaries
// left are then the caller's to sweep. `where` receives the record's host path, or the new one.
CommitSettled SettleCommit(const std::string& hostFolder, bool rollForward,
                           std::string (*asideName)(const std::string& hostPath), std::string& where);

// Brings what this process changed on the disk to it (SyncChangedFolders) before a record that
// relies on it; a folder that would not sync is named in the run log. 0, or the error.
int SyncChangesToDisk();
