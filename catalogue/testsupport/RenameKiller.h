// For tests: runs a program and kills it (SIGKILL) at one of its renames, so that a test can
// stop a save at each step of its commit and look at what the next start finds; or runs it to
// its end and records what it did to folders, in order, failing its syncs of folders if asked;
// either way it can also record every write to a named file of one folder, so that a test sees
// a file changed in place where only new files taking their names were expected.
//
// The program runs traced (ptrace, from this process) with a seccomp filter that stops it at
// the entry of rename, renameat and renameat2 only (or of every call that changes a name in a
// folder, KillCalls), so it runs at full speed between them. The
// K-th such call entered by the program, any of its threads or any process it starts (all
// traced, counted in the order they reach the kernel) is where it dies: at its entry (the
// rename is not made) or right after it returned (the rename is made). No clock is involved:
// the same program with the same input dies at the same step every time. The program never
// outlives the calling process (PTRACE_O_EXITKILL).
//
// This is test machinery over Linux's tracing, which has no counterpart in platform/; no
// program of the project uses it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

enum class RenameKillPoint {
    AtEntry,     // killed as it enters the rename: the rename is not made
    AfterReturn, // killed as the rename returns: the rename is made
};

// A named file of the watched folder opened for writing, or cut, as the program entered the
// call (whether the call then succeeded or not).
struct FileWrite {
    std::string call;   // "open", "openat", "openat2", "creat", "truncate" or "ftruncate"
    std::string path;   // the watched folder as it was given, "/", the file's name
    uint64_t flags = 0; // the open flags; 0 for a truncation
    std::string Text() const; // "openat O_WRONLY|O_CREAT /data/KavrelP.dat"
};

struct RenameKillResult {
    bool killed = false; // false: the program ended by itself before its K-th rename
    int renames = 0;     // counted calls entered (up to and with the one it died at)
    int status = -1;     // the program's wait status; -1 when it could not be started
    std::string error;   // why it could not be started or traced; empty otherwise
    std::vector<FileWrite> writes; // in the watched folder, in the order they were entered

    bool Exited() const;  // ended by itself (exit)
    int ExitCode() const; // its exit code when Exited(), else -1
};

// The calls that are counted and killed at.
enum class KillCalls {
    Renames,     // rename, renameat, renameat2
    NameChanges, // those and every call that gives a file a name or takes one away (link,
                 // linkat, unlink, unlinkat): every step after which a folder reads otherwise
};

// Runs argv[0] (a path; no search of PATH) with argv and this process's environment, and
// kills it at its k-th rename or other name change, k >= 1; k = 0 never kills, and so counts the
// calls of a whole run. Its standard streams are this process's. LeakSanitizer cannot check a traced
// process (it stops the process with ptrace itself), so "detect_leaks=0" is appended to the
// program's ASAN_OPTIONS. The process group is the program's own: everything it starts is
// waited for (or killed with it) before this returns.
//
// With a watched folder (a host path), the filter also stops the program where it opens a file
// for writing (open, openat and creat with O_WRONLY, O_RDWR, O_TRUNC or O_CREAT, but not an
// unnamed O_TMPFILE; openat2, whose flags the filter cannot read, at every call) and where it
// cuts one (truncate, ftruncate); each such call on a named file directly in that folder is
// recorded in writes. The folder is recognised by its identity (device and inode), so any path
// that leads there counts: absolute, relative to the working folder or to a folder descriptor,
// through links. These stops are never counted or killed at.
RenameKillResult RunKilledAtRename(const std::vector<std::string>& argv, int k,
                                   RenameKillPoint point = RenameKillPoint::AtEntry,
                                   KillCalls calls = KillCalls::Renames, const std::string& watchedFolder = {});

// The writes other than to the one file allowed (a path as FileWrite gives it), a line each;
// empty when there are none. For a test's message: EXPECT_EQ(WritesOtherThan(...), "").
std::string WritesOtherThan(const std::vector<FileWrite>& writes, const std::string& allowed);

// One call of a traced run (RunTraced), as the program made it.
struct TracedCall {
    enum Kind { Rename, MakeFolder, SyncFolder, Unlink };
    Kind kind = Rename;
    // a rename's target, the folder made or synced, the name taken away (host paths, absolute)
    std::string path;
    std::string from; // a rename's source
    int64_t result = 0; // what the call returned: 0, or -errno
};

struct TraceResult : RenameKillResult {
    std::vector<TracedCall> calls; // in the order they returned
};

// Runs argv to its end, traced as RunKilledAtRename traces it and never killed, with a filter
// that stops it also at mkdir, mkdirat, fsync, fdatasync, unlink and unlinkat: every rename,
// every folder made, every sync of a folder and every name taken away (Unlink: a file's, or a
// folder's by unlinkat with AT_REMOVEDIR) is recorded (syncs of anything else are not). With
// failFolderSyncs each fsync or fdatasync of a folder is not made and returns EIO to the
// program, as a disk that cannot bring a folder's entries to it answers (the test's fault,
// injected from the tracer, so that the program under test carries no hook for it).
// A watched folder records its writes as RunKilledAtRename does.
TraceResult RunTraced(const std::vector<std::string>& argv, bool failFolderSyncs = false,
                      const std::string& watchedFolder = {});

} // namespace testsupport
