// The journal of a file command: what a rename, a move or a conversion that removes its sources
// is about to do on the disk, written (and synced) in one piece before the first entry is
// touched, and removed once the catalogue that follows the disk has been saved. A command killed
// half-way leaves it behind; the next load settles it against the disk as it is, so that a file
// renamed or moved before the kill keeps its record (keywords, memo, title, picture information,
// thumbnail: everything keyed by its FID) under its new name instead of coming back bare.
//
// The file is "KavrelJ.dat" in the data folder, a sealed record (SealedRecord.h): a journal that
// was cut, damaged or edited by hand fails the check, is set aside ("<name>.bad-<date>-<time>")
// with a line in the run log, and nothing in it is acted on.
//
// The journal holds steps, each the entries of one intent: normally one step per command. A step
// stays while the catalogue it leads to is not saved yet (a failed save), and a later command
// adds its own step behind it; the load settles the steps in order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What one entry is about to become.
struct JournalEntry {
    enum Kind : uint8_t { kFile = 0, kFolder = 1 };
    uint8_t kind = kFile;
    std::string folder;  // the old place's folder, Windows form, ending with "\"
    std::string name;    // the old place's name in that folder
    std::string newPath; // the new place, a full Windows path; "" when the file is removed
    // The entry's identity when it was journaled (a rename keeps it): device and inode, 0 and 0
    // when it could not be read.
    uint64_t device = 0;
    uint64_t inode = 0;
    // The identity of what stood at the new place then (0 and 0: nothing, or not asked), so that
    // a copy across file systems is never taken for the file that was there before it.
    uint64_t targetDevice = 0;
    uint64_t targetInode = 0;
    // A file's size and modification time when it was journaled (a rename and our copy keep
    // both), so that a new file that took a freed inode is never taken for it; written is in
    // nanoseconds since 1970, 0 when not known (a folder, or a journal of the first layout).
    uint64_t size = 0;
    int64_t written = 0;
    // The device of the file system the new place lies on (its folder's, or the nearest one's
    // that stood), so that a move onto a medium that is gone at the next start waits for it; 0
    // when not known (a removal, or a journal of an earlier layout).
    uint64_t newDevice = 0;
    // A folder's birth time when it was journaled, in nanoseconds since 1970, so that a new
    // folder that took the freed inode is never taken for it; 0 when the file system keeps none
    // (the catalogued files found inside then tell) or for a file.
    int64_t born = 0;
    // The file systems of the old place and of the new one by their own identity (the drive
    // table's: a UUID, else a label and type, else a network source or a mount point), so that
    // an entry is settled only against the medium it was written on, whatever device number
    // that has when it is back, never against another one that took the number meanwhile; ""
    // when not known (a removal's new place, a journal of an earlier layout).
    std::string volume;
    std::string newVolume;

    std::string OldPath() const { return folder + name; }
    bool operator==(const JournalEntry&) const = default;
};
using JournalStep = std::vector<JournalEntry>;

// "KavrelJ.dat" in the data folder (Windows form); "" before SetDataBasePath.
std::string CommandJournalFile();

// The sealed bytes of a journal, and its reader: the steps, or nothing for bytes that fail the
// seal or hold anything but well-formed entries. The load reads through this, and so does the
// fuzz target.
std::string EncodeCommandJournal(const std::vector<JournalStep>& steps);
std::optional<std::vector<JournalStep>> DecodeCommandJournal(std::string_view bytes);

// ---- Before a command touches the disk ----

// One step for registered files about to move: FIDs(i) to the full path newPaths(i). Each
// entry's identity is read now (the folders opened once each); with targets, the identity of
// whatever stands at the new place too. One write of the journal; 0, or -1 when it could not
// be written (a line in the run log and a message): the command then touches nothing.
int32_t JournalFileMoves(const std::vector<int32_t>& FIDs, std::vector<std::string> newPaths, bool targets);
// The same for files whose folder path (ending with "\") and name the caller has read from the
// catalogue already: folders(i) + names(i) to newPaths(i).
int32_t JournalFileMovesIn(const std::vector<std::string>& folders, const std::vector<std::string>& names,
                           std::vector<std::string> newPaths, bool targets);
// One step for a registered folder about to take a new path (its files and folders below follow).
int32_t JournalFolderMove(int32_t DID, const std::string& newPath);
// One step for every registered file below the folder `source` (Windows form, ending with "\")
// about to move to the place of the same name below `destination`: a folder that is walked
// (across file systems) moves file by file, each a new entry there.
int32_t JournalTreeFileMoves(const std::string& destination, const std::string& source);
// One step for the registered files among paths that are about to be deleted or trashed.
int32_t JournalFileRemovals(const std::vector<std::string>& paths);
// The step as given (for the builders above and the tests): 0, or -1.
int32_t JournalCommandStep(JournalStep step);

// ---- After the catalogue was saved ----

// The catalogue as saved now follows every step of this run: they leave the journal (which is
// removed when nothing else is in it). Called after a save with no command under way.
void RetireCommandJournal();
// Steps of this run waiting for a save.
bool CommandJournalPending();

// ---- At load ----

// What a settle did.
struct JournalSettlement {
    int32_t moved = 0;     // records moved to their entry's new place
    int32_t dropped = 0;   // records of removed files that are gone, or replaced by a move
    int32_t unchanged = 0; // entries not carried out (or with no record)
    int32_t kept = 0;      // entries whose drive is not reachable now, left for a later load
    int32_t copied = 0;    // files a move across file systems had copied but not yet removed:
                           // the copy got a copy of the record
    int32_t aside = 0;     // entries that prove nothing (below), set aside unacted on
    bool setAside = false; // the journal failed its check and was renamed aside
    // Where it went (Windows form; its own path when it could not be renamed), or where the
    // entries that prove nothing went.
    std::string asidePath;
};

// Settles a journal left behind, after the six files were read: every entry is judged against
// the disk (by identity first: the new place holds the journaled inode; then, for a copy across
// file systems, the old place gone and the new one holding another file than before; then the
// new place's folder searched for the inode, where a numbered name was taken), its record moved,
// dropped (a removed file that is really gone; the record of a file a move replaced) or left.
// A record moves only where the entry proves the file is the one it names: by its identity, or
// for a copy, by the journaled size and time together with those its record holds (and, beside
// a source still there, the source's bytes). An entry that proves nothing it would act on (a
// file's entry without an identity, which would move its record by its place alone; a new place
// no command of ours names, outside the catalogued folders and the folders a move takes there
// whole) acts on nothing: it leaves the journal for a file of its own named as a set-aside
// journal ("KavrelJ.dat.bad-<date>-<time>", in asidePath), with a line in the run log.
// Entries whose drive is not reachable now, or whose file systems (the old place's and the new
// one's, by their journaled devices) are not mounted, stay in the journal. A folder is the
// journaled one only when its birth time (or, where none was kept, the catalogued files found
// inside it, by name, size and modification time) agrees; otherwise its records stay where they are. A journal larger than the
// commands of the catalogue as loaded can write is set aside unread. When anything changed, `save`
// writes the catalogue; only when it succeeded does the journal go (or shrink to the kept
// entries). With no journal: nothing. The records the kept entries still name are told to the
// sweeps (KeptRecords.h), which leave them and their folders until a load settles the entries.
JournalSettlement SettleCommandJournal(const std::function<bool()>& save);

// The most bytes a journal may have for the catalogue as loaded now: the most steps (this run's
// unsaved ones and those kept from the load), each naming every record at most once, each entry
// at most its fixed fields and texts no longer than the catalogue's own longest folder path and
// name allow. The load sets a larger one aside; a command whose journal would grow beyond it is
// refused (logged, and said).
int64_t CommandJournalBound();
// The most unsaved steps of a run: commands whose saves failed in a row beyond it are refused.
inline constexpr size_t kMaxJournalSteps = 8;
// The most steps kept from the load (entries whose medium is out), their own share of the file
// beside this run's: more are joined into that many at the load (neighbours that share no place
// first), so that they never take the room a command needs, however long their medium stays
// away. The file holds at most both shares.
inline constexpr size_t kMaxKeptSteps = 8;

// For tests: the steps the journal holds now (this run's and those kept from the load).
std::vector<JournalStep> CommandJournalSteps();
