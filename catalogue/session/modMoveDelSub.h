// Moving, copying and deleting the user's selection of folders and files, with the catalogue
// kept in step: folder records through the folder table, file records through the file table,
// registered files deleted through the picture list (which has the main window delete them).
//
// It lives beside the catalogue tables rather than with the other disk helpers because every
// step looks folders and files up in them and tells the folder tree and the picture list.
//
// The disk always goes first and the catalogue follows what really happened: records are
// dropped only for paths that are gone (no such entry), a replaced file's record only once the
// file was replaced, and a renamed folder's records only once the rename succeeded. Drive roots
// are never deleted, moved or sent to the trash, a destination inside its source is refused
// before anything is touched, and an entry is never deleted to make room for itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

// Moves the folder tree at source to destination (merging into an existing folder; clashing
// file names take a free numbered name with unique set, else the user is asked). 0 when all of
// it moved, -1 when it stopped; what moved before a stop is recorded at its new place. Its
// registered files are journaled before the first moves (modCommandJournal.h): after a kill the
// load moves the records of those that had moved; one that cannot be journaled moves nothing
// (-1, said). DIDs
// receives the registered destination folders that received something, each once; count their
// number.
int32_t MoveDirTree(const std::string& destination, const std::string& source, int16_t unique,
                    std::vector<int32_t>& DIDs, int32_t& count);
// The same for a copy; the registered copies get their sources' catalogue data.
int32_t CopyDirTree(const std::string& destination, const std::string& source, int16_t unique,
                    std::vector<int32_t>& DIDs, int32_t& count);
// Deletes the first count paths for good, or sends them to the trash, after one question. The
// number of items handled; 0 when nothing was there or the user said no. The question and the
// trash operation belong to owner, the window the user asked from (nullptr: the main window).
int32_t DeletePathsAsk(const std::vector<std::string>& paths, int32_t count, QWidget* owner = nullptr);
int32_t TrashPathsAsk(const std::vector<std::string>& paths, int32_t count, QWidget* owner = nullptr);

// The main window's handler of the picture list's KillFiles: deletes the first nFID registered
// files (TrashFlg: to the trash in one operation owned by the main window), then drops the
// records of those whose paths are gone; the rest are reported and keep their records.
void KillFiles(const std::vector<int32_t>& FIDs, int32_t nFID, int16_t TrashFlg);

// Drops the records of the registered files among paths that are really gone (no such entry);
// the others keep theirs. For a command that removed files itself (the conversion's sources).
void DropGoneFileRecords(const std::vector<std::string>& paths);

// The owner of the trash operations and of the delete question is the main window's
// `Owner()` (MainWindowSeams.h) unless the caller names its own window.

// The delete question: fomMsgbox.View(picture, title, question) over the main window, 1 for yes.
// Tests install their own; an empty function puts the dialog back. Returns the one replaced.
using DeleteQuestionFn = std::function<int32_t(int32_t ico, const std::string& title, const std::string& question)>;
DeleteQuestionFn SetDeleteQuestion(DeleteQuestionFn ask);

// ---- Inner steps, open to the tests ----

// A registered folder's disk and catalogue step for a delete for good: 0 when the tree is gone
// from the disk, its folders and files out of the catalogue; -1 when part of it stayed (what is
// gone has still left the catalogue).
int32_t DeleteDirInfo(int32_t DID);
// The check before a registered folder goes to the trash: 0 when it can go, -1 otherwise.
int32_t TrashDirInfo(int32_t DID);
