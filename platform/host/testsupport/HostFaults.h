// Faults and counters of the host-file module for tests. Only the module's test build
// (kavrel_host_faults, HostFile.cpp compiled with KAVREL_HOST_FAULTS) has them: a program whose
// target sets the KAVREL_TEST_HOOKS property (the test programs and the test helpers that need
// it) links that build, while kavrel, retouch and libKavrel.so link the plain one, which holds
// neither these calls nor any check of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::host {

// The steps of an atomic save (AtomicFile) that a test can make fail.
enum class SaveStep { None, Create, Write, Sync, Link, Rename };

// The next atomic save fails at this step with this error, once; None ends it.
void FailNextSave(SaveStep step, int error);
// While on, every rename (Rename, Dir::Rename, and so MoveFile) answers EXDEV, as if each target
// lay on another file system.
void SimulateCrossDevice(bool on);
// Tests run as root, whom permissions do not stop: this folder answers as on a read-only mount
// (EROFS) to every call of the module that would make, rename, remove or write an entry directly
// in it: the atomic writer, WriteFileAt, CreateNewFile, CopyFile, Rename and MoveFile (either
// side), RemoveFile, RemoveFolder, Dir's RemoveFile, RemoveFolder, Rename and SetMode, and
// RemoveSaveLeftovers (which removes nothing there). "" ends it.
void SimulateReadOnlyFolder(const std::string& folder);
// While on, renames answer as a file system that refuses RENAME_NOREPLACE (EINVAL).
void SimulateNoRenameFlags(bool on);
// How many times this process has synced a file or folder to the disk (saves, copies) so far.
uint64_t SyncCount();
// How many folders are noted as changed and not yet synced (SyncChangedFolders).
size_t ChangedFolderCount();

// The module's side: where its test build consults the faults above.
namespace faults {
// The failure set for this save step, taken once; 0 when none.
int AtSave(SaveStep step);
// EROFS when the entry (a path) lies directly in the folder made read-only; else 0.
int ReadOnlyEntry(const std::string& path);
// EROFS when this folder is the one made read-only; else 0.
int ReadOnlyFolder(const std::string& folder);
bool CrossDevice();
bool NoRenameFlags();
void CountSync();
} // namespace faults

} // namespace platform::host
