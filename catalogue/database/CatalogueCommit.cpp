#include "CatalogueCommit.h"

#include "HostFile.h"
#include "RecordCodec.h"
#include "SealedRecord.h"
#include "clsLogCtrl.h"
#include "modFileCom.h"
#ifdef KAVREL_TEST_HOOKS
#include "CatalogueFaults.h"
#endif

#include <algorithm>
#include <cerrno>
#include <set>

namespace {

constexpr std::string_view kCommitMagic = "KVCOMMIT";
// A commit names six catalogue files and, for a restore, its data files; no real one comes
// near this.
constexpr int32_t kMaxSteps = 100000;
// Names are short: the longest a record holds is "KavrelS.dat" or a temporary's 15 bytes.
constexpr size_t kMaxNameBytes = 64;
// The whole record is read only when it is no larger than this.
constexpr int64_t kMaxRecordBytes = int64_t{kMaxSteps} * 2 * (kMaxNameBytes + 1) + 64;

constexpr std::string_view kSixFiles[] = {"Kavrel.dat", "KavrelS.dat", "KavrelF.dat",
                                          "KavrelI.dat", "KavrelX.dat", "KavrelP.dat"};

#ifdef KAVREL_TEST_HOOKS
// The test build fails a commit at a chosen one of its renames (CatalogueFaults.h).
int g_failAtRename = 0;
bool FaultAtRename() { return g_failAtRename > 0 && --g_failAtRename == 0; }
#else
constexpr bool FaultAtRename() { return false; }
#endif

// "SD" or "ID", six digits, ".dat": a thumbnail or drive icon data file.
bool IsDataFileName(std::string_view n)
{
    if (n.size() != 12 || (n[0] != 'S' && n[0] != 'I') || n[1] != 'D' || n.substr(8) != ".dat") return false;
    return std::all_of(n.begin() + 2, n.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

void PutName(RecordWriter& w, std::string_view name)
{
    w.Put(static_cast<uint8_t>(name.size()));
    w.Raw(name.data(), name.size());
}

bool GetName(RecordReader& r, std::string& name)
{
    uint8_t n = 0;
    if (!r.Get(n) || n == 0 || n > kMaxNameBytes) return false;
    name.assign(n, '\0');
    return r.Raw(name.data(), n);
}

std::string Join(const std::string& folder, std::string_view name)
{
    std::string out = folder;
    if (out.empty() || out.back() != '/') out += '/';
    out.append(name);
    return out;
}

bool SameFolder(const std::string& a, const std::string& b)
{
    if (a == b) return true;
    platform::host::EntryStat x, y;
    return platform::host::StatPath(a, x) == 0 && platform::host::StatPath(b, y) == 0 && x.device == y.device &&
           x.inode == y.inode;
}

// Removes the record; with sync, the removal is brought to the disk. A commit's own removal
// needs no sync: every rename it recorded is on the disk already (the commit syncs the folder
// after its renames, and checks that it did), so a record that comes back after a crash names
// temporaries that are all gone, and finishing it changes nothing.
int RemoveRecord(const std::string& hostFolder, bool sync)
{
    const int e = platform::host::RemoveFile(Join(hostFolder, kCommitRecordName));
    if (e != 0 && e != ENOENT) return e;
    return sync ? platform::host::SyncFolder(hostFolder) : 0;
}

// A temporary the record may give a catalogue name: a regular file with no other name than its
// own (a file linked in from elsewhere is not one our writer made), right in the data folder
// (the record's names hold no separator).
bool IsOurTemporary(const std::string& hostPath)
{
    platform::host::EntryStat t;
    return platform::host::StatPath(hostPath, t, false) == 0 && t.IsFile() && t.links == 1;
}

} // namespace

int SyncChangesToDisk()
{
    std::string folder;
    const int e = platform::host::SyncChangedFolders(&folder);
    if (e != 0)
        RunLog().Output(2, "フォルダの変更をディスクに書き込めません: " + folder + " " + DiskErrorText(e));
    return e;
}

bool IsCommitTarget(std::string_view name)
{
    return std::find(std::begin(kSixFiles), std::end(kSixFiles), name) != std::end(kSixFiles) || IsDataFileName(name);
}

std::string EncodeCommitRecord(const std::vector<CommitStep>& steps)
{
    RecordWriter w;
    w.Put(static_cast<int32_t>(steps.size()));
    for (const CommitStep& s : steps) {
        PutName(w, s.temporary);
        PutName(w, s.target);
    }
    return SealRecord(kCommitMagic, w.Bytes);
}

std::optional<std::vector<CommitStep>> DecodeCommitRecord(std::string_view bytes)
{
    const std::optional<std::string> payload = OpenSealedRecord(kCommitMagic, bytes);
    if (!payload) return std::nullopt;
    RecordReader r(*payload);
    int32_t count = 0;
    if (!r.Get(count) || count <= 0 || count > kMaxSteps) return std::nullopt;
    // Each step takes at least four bytes: never more steps than the bytes can hold.
    if (static_cast<uint64_t>(count) * 4 > r.Left()) return std::nullopt;
    std::vector<CommitStep> steps(static_cast<size_t>(count));
    std::set<std::string> temporaries, targets;
    for (CommitStep& s : steps) {
        if (!GetName(r, s.temporary) || !GetName(r, s.target)) return std::nullopt;
        if (!platform::host::IsSaveLeftoverName(s.temporary) || !IsCommitTarget(s.target)) return std::nullopt;
        if (!temporaries.insert(s.temporary).second || !targets.insert(s.target).second) return std::nullopt;
    }
    if (r.Left() != 0) return std::nullopt;
    return steps;
}

int CommitFiles(const std::string& hostFolder, const std::vector<platform::host::AtomicFile*>& files)
{
    using platform::host::AtomicFile;
    const auto abandonAll = [&files] {
        for (AtomicFile* f : files) f->Abort();
    };
    std::vector<CommitStep> steps;
    steps.reserve(files.size());
    for (AtomicFile* f : files) {
        if (!f->IsPrepared()) {
            const int e = f->Prepare();
            if (e != 0) {
                abandonAll();
                return e;
            }
        }
        // Every file of one commit lives in the folder of the record (a catalogue file that
        // is a link into another folder cannot be finished from here).
        if (!SameFolder(f->PreparedFolder(), hostFolder)) {
            abandonAll();
            return EXDEV;
        }
        steps.push_back({f->PreparedName(), f->TargetName()});
    }
    const std::string record = EncodeCommitRecord(steps);
    if (!DecodeCommitRecord(record)) {
        abandonAll();
        return EINVAL;
    }
    // What the commands before this save did on the disk (renames, moves, removals, folders
    // made) is there before the record of the catalogue that follows it; if it cannot be, the
    // save stops here, the old catalogue stays, and a command's journal with it.
    if (const int e = SyncChangesToDisk()) {
        abandonAll();
        return e;
    }
    // The atomic writer gives the record its name only whole and syncs the folder after; a
    // record whose name may not be on the disk decides nothing: it goes, and so does the save.
    if (const int e = platform::host::WriteFileAtomic(Join(hostFolder, kCommitRecordName), record)) {
        abandonAll();
        return e;
    }
    if (const int e = SyncChangesToDisk()) {
        abandonAll();
        (void)RemoveRecord(hostFolder, false);
        return e;
    }
    // From here on the commit is decided: what a failure leaves, the next run finishes. The
    // folder is synced once, after the last rename: until then the record on the disk stands
    // for every one of them.
    for (size_t i = 0; i < files.size(); ++i) {
        const int e = FaultAtRename() ? EIO : files[i]->CommitNoted();
        if (e != 0) {
            for (size_t j = i; j < files.size(); ++j) files[j]->Leave();
            return e;
        }
    }
    // Renames that may not be on the disk keep the record, for the next load or save to finish.
    if (const int e = SyncChangesToDisk()) return e;
    return RemoveRecord(hostFolder, false);
}

CommitSettled SettleCommit(const std::string& hostFolder, bool rollForward,
                           std::string (*asideName)(const std::string& hostPath), std::string& where)
{
    const std::string path = Join(hostFolder, kCommitRecordName);
    where = path;
    platform::host::EntryStat st;
    const int s = platform::host::StatPath(path, st, false);
    if (s == ENOENT) return CommitSettled::None;
    std::string bytes;
    std::optional<std::vector<CommitStep>> steps;
    if (s == 0 && st.IsFile() && platform::host::ReadWholeFile(path, bytes, kMaxRecordBytes) == 0)
        steps = DecodeCommitRecord(bytes);
    if (!steps) {
        const std::string moved = asideName ? asideName(path) : std::string();
        if (!moved.empty()) where = moved;
        return CommitSettled::SetAside;
    }
    if (!rollForward) return RemoveRecord(hostFolder, true) == 0 ? CommitSettled::Dropped : CommitSettled::Failed;
    bool ok = true;
    for (const CommitStep& step : *steps) {
        const std::string temporary = Join(hostFolder, step.temporary);
        // Gone: renamed before the kill. Only a temporary of ours takes a catalogue name.
        if (!IsOurTemporary(temporary)) continue;
        if (platform::host::Rename(temporary, Join(hostFolder, step.target)) != 0) ok = false;
    }
    // The record goes only once its renames are on the disk.
    if (!ok || platform::host::SyncFolder(hostFolder) != 0) return CommitSettled::Failed;
    return RemoveRecord(hostFolder, true) == 0 ? CommitSettled::Finished : CommitSettled::Failed;
}

#ifdef KAVREL_TEST_HOOKS
void FailCommitAtRename(int n) { g_failAtRename = n; }
#endif
