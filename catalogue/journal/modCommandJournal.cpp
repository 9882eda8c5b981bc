#include "modCommandJournal.h"

#include "CatalogueCommit.h"
#include "CatalogueState.h"
#include "KeptRecords.h"
#include "RecordCodec.h"
#include "SealedRecord.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modVolumeCtrl.h"

#include "DiskAccess.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "SystemServices.h"
#include "clsLogCtrl.h"
#include "modDirList.h"
#include "modStdLib.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace host = platform::host;
using kvdisk::HostOf;

namespace {

constexpr std::string_view kMagic = "KVJRNL01";
// 2: each entry also holds its file's size and modification time. 3: and the device of its new
// place's file system and a folder's birth time. 4: and the identities of its two places' file
// systems. Journals of layouts 1 to 3 (left by a kill under an older build) still read; what
// they lack is judged as not known.
constexpr int32_t kVersion = 4;
constexpr int32_t kFirstVersion = 1;
// The fewest bytes an entry takes: its kind, three empty texts and four identities (and in
// layout 2 its size and time, in layout 3 the new place's device and the birth time, in layout 4
// two empty identities).
constexpr uint64_t kMinEntryBytes = 1 + 3 * 2 + 4 * 8;
constexpr uint64_t kMinEntryBytes2 = kMinEntryBytes + 2 * 8;
constexpr uint64_t kMinEntryBytes3 = kMinEntryBytes2 + 2 * 8;
constexpr uint64_t kMinEntryBytes4 = kMinEntryBytes3 + 2 * 2;
// The most bytes beside the texts: the seal, the magic, the layout and the step count.
constexpr int64_t kJournalHeadBytes = 64;
// The longest name a new place may take: 255 bytes of a host name, each escaped to 3 at most.
constexpr int64_t kLongestNewName = 255 * 3;
// A text field takes its length (2 bytes) and, for text with no CP932 form, a byte-order mark.
constexpr int64_t kTextFieldBytes = 2 + 3;

// The most steps the file holds: those kept from the load and this run's, each their own share.
constexpr size_t kMaxFileSteps = kMaxKeptSteps + kMaxJournalSteps;

// Steps left by an earlier run whose drives were not reachable at the load.
std::vector<JournalStep> g_kept;
// Steps of this run (and settled ones whose save failed) not yet covered by a save.
std::vector<JournalStep> g_session;

// adding: the steps are the journal's with one more (a command about to start). encoded: the
// journal's bytes, made and checked against the bound already (steps are not looked at then).
bool WriteSteps(const std::vector<JournalStep>& steps, bool adding = false, const std::string* encoded = nullptr)
{
    const std::string file = CommandJournalFile();
    const std::string h = file.empty() ? std::string() : HostOf(file);
    if (h.empty()) return false;
    // What the commands did on the disk is there before the journal that would mend it
    // shrinks (or goes); if it cannot be, the journal stays as it is for the next start to
    // settle. A journal that only grows keeps every step it held: it is written all the same.
    if (SyncChangesToDisk() != 0 && !adding) return false;
    if (encoded) {
        try {
            return host::WriteFileAtomic(h, *encoded) == 0;
        } catch (...) {
            return false;
        }
    }
    if (steps.empty()) {
        const int e = host::RemoveFile(h);
        return e == 0 || e == ENOENT;
    }
    try {
        // A journal the next load would set aside unread is not written.
        if (steps.size() > kMaxFileSteps) return false;
        const std::string bytes = EncodeCommandJournal(steps);
        if (static_cast<int64_t>(bytes.size()) > CommandJournalBound()) return false;
        return host::WriteFileAtomic(h, bytes) == 0;
    } catch (...) {
        return false;
    }
}

std::vector<JournalStep> AllSteps()
{
    std::vector<JournalStep> all = g_kept;
    all.insert(all.end(), g_session.begin(), g_session.end());
    return all;
}

// No path of a catalogue comes near this; a longer text is no entry of ours.
constexpr size_t kMaxJournalText = 4096;

// A path whose parts are all plain names: none is "." or "..", which the path mapping would
// resolve to another folder than the one written (both "\\" and "/" separate there).
bool PlainParts(std::string_view path)
{
    // A plain walk over the characters: a batch checks thousands of long paths.
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '\\' && path[i] != '/') continue;
        const std::string_view part = path.substr(start, i - start);
        if (part == "." || part == "..") return false;
        start = i + 1;
    }
    return true;
}

bool ValidEntry(const JournalEntry& e)
{
    if (e.folder.size() > kMaxJournalText || e.name.size() > kMaxJournalText || e.newPath.size() > kMaxJournalText)
        return false;
    if (e.kind != JournalEntry::kFile && e.kind != JournalEntry::kFolder) return false;
    if (e.volume.size() > platform::kMaxFileSystemIdentity || e.newVolume.size() > platform::kMaxFileSystemIdentity)
        return false;
    if (e.folder.size() < 3 || e.folder.back() != '\\' || e.folder[1] != ':') return false;
    if (e.name.empty() || e.name.find_first_of("\\/") != std::string::npos) return false;
    if (!PlainParts(e.folder) || !PlainParts(e.name) || !PlainParts(e.newPath)) return false;
    if (e.newPath.empty()) return e.kind == JournalEntry::kFile; // only a file is removed
    return e.newPath.size() >= 3 && e.newPath[1] == ':' && e.newPath.back() != '\\';
}

// The identity of the entry at a host path, links not followed; the stat's error otherwise.
int IdentityAt(const std::string& hostPath, host::EntryStat& st)
{
    if (hostPath.empty()) return ENOENT;
    return host::StatPath(hostPath, st, false);
}

// The identity of what stands at a Windows path now into device and inode; untouched (0 and 0)
// when nothing can be read there.
void ReadIdentity(const std::string& winPath, uint64_t& device, uint64_t& inode)
{
    host::EntryStat st;
    if (IdentityAt(HostOf(winPath), st) != 0) return;
    device = st.device;
    inode = st.inode;
}

int64_t WrittenNs(const host::TimeStamp& t) { return t.seconds * 1000000000 + t.nanoseconds; }

// An entry's identity from its facts: a file's size and time, a folder's birth time.
void TakeFacts(JournalEntry& e, const host::EntryStat& st)
{
    e.device = st.device;
    e.inode = st.inode;
    if (e.kind == JournalEntry::kFile && st.IsFile()) {
        e.size = st.size;
        e.written = WrittenNs(st.written);
    }
    if (e.kind == JournalEntry::kFolder && st.IsFolder() && st.hasBirth) e.born = WrittenNs(st.born);
}

using FileSystemId = platform::DriveTable::FileSystemId;

// The file system a folder (Windows form) lies on, by its identity and its device now: the
// folder's own, or where that is not there yet (a folder the command makes), the nearest one's
// that is. Each folder is asked once, and the mount table read once for them all.
class PlaceFileSystems {
public:
    const FileSystemId& Of(const std::string& winFolder)
    {
        // A batch asks of its entries' two folders (the old one and the new one) in turn,
        // thousands of times: the last two answers stand for the same text.
        for (const Recent& r : recent_)
            if (r.id && r.win == winFolder) return *r.id;
        const std::string folder = CutBackSlash(winFolder);
        auto [it, fresh] = places_.try_emplace(folder);
        if (fresh) {
            const std::string h = folder.empty() ? std::string() : HostOf(AddBackSlash(folder));
            if (!h.empty()) it->second = platform::DriveTable::Instance().FileSystemAt(h, &reading_);
        }
        Recent& r = recent_[next_];
        next_ = (next_ + 1) % recent_.size();
        r.win = winFolder;
        r.id = &it->second;
        return it->second;
    }

private:
    struct Recent {
        std::string win;
        const FileSystemId* id = nullptr;
    };
    std::map<std::string, FileSystemId> places_; // its elements never move
    platform::DriveTable::MountReading reading_;
    std::array<Recent, 2> recent_;
    size_t next_ = 0;
};

// An entry's file systems: the old place's (named only where its folder lies on the file system
// the entry's own device is, so that the two never disagree) and the new one's.
void TakeFileSystems(JournalEntry& e, PlaceFileSystems& places)
{
    if (e.device != 0)
        if (const FileSystemId& old = places.Of(e.folder); old.device == e.device) e.volume = old.identity;
    if (e.newPath.empty()) return;
    const FileSystemId& now = places.Of(PathDirName(e.newPath));
    e.newDevice = now.device;
    e.newVolume = now.identity;
}

// The facts agree with the journaled file's size and time, where the journal knows them.
bool SameFacts(const host::EntryStat& st, const JournalEntry& e)
{
    return e.written == 0 || (st.size == e.size && WrittenNs(st.written) == e.written);
}

// The entry at a place is the journaled one: its identity, and for a file its size and time (a
// new file that took a freed inode is not it).
bool Holds(int err, const host::EntryStat& st, const JournalEntry& e)
{
    return err == 0 && e.inode != 0 && st.device == e.device && st.inode == e.inode && SameFacts(st, e);
}

// The Windows path of the entry of a folder that holds the identity, "" when none: a move that
// took a numbered name instead of the one journaled. Each folder is listed once per settle.
class FolderSearch {
public:
    std::string Find(const std::string& newPath, const JournalEntry& e)
    {
        const std::string folder = PathDirName(newPath);
        if (folder.empty()) return {};
        auto [it, fresh] = folders_.try_emplace(folder);
        if (fresh) List(AddBackSlash(folder), it->second);
        const auto found = it->second.find({e.device, e.inode});
        if (found == it->second.end() || !SameFacts(found->second.second, e)) return {};
        return found->second.first;
    }

private:
    using Ids = std::map<std::pair<uint64_t, uint64_t>, std::pair<std::string, host::EntryStat>>;
    static void List(const std::string& winFolder, Ids& ids)
    {
        host::Dir dir;
        if (dir.Open(HostOf(winFolder)) != 0) return;
        host::DirEntry e;
        while (dir.Next(e)) {
            const std::string_view n(e.name);
            if (n == "." || n == "..") continue;
            host::EntryStat st;
            if (dir.Stat(e.name, st, false) != 0) continue;
            ids.emplace(std::make_pair(st.device, st.inode), std::make_pair(winFolder + platform::HostNameToWin(n), st));
        }
    }
    std::map<std::string, Ids> folders_;
};

// What became of one entry.
struct Verdict {
    // kAside: the entry proves nothing it would act on (a file's entry without its identity, an
    // entry whose new place lies outside the catalogued folders): set aside, acted on in nothing.
    enum What { kKeep, kNothing, kMove, kDrop, kCopy, kAside } what = kNothing;
    std::string to;
    // Found by the entry's own facts (its inode with its size and time, a folder's birth time or
    // catalogued files): no other medium could show it.
    bool proven = false;
    // Kept because the entry moves onto another file system whose medium lacks it there (found at
    // neither place, or the catalogue following it already): that medium proves nothing.
    bool nowhere = false;
    // Found at the new place by its identity (the journaled inode with its size and time, a
    // folder's birth time): the command put it there, and may have left its temporaries beside it.
    bool identity = false;
};

// The file systems of this settle's places (drive roots among them), by Windows folder: each
// asked once.
PlaceFileSystems* g_places = nullptr;

// How an entry's places stand now. Where the journal names a place's file system by its
// identity, the place is looked at only while that file system holds it (a medium mounted on a
// folder with no letter that is out leaves its empty mount point; another medium mounted there,
// or one that took its device number elsewhere, is not it), and the journaled device stands for
// the one it has now. An entry of an earlier layout names its file systems by device number
// alone: the place must be on that number now, and unless it is its drive's own file system
// (whose letter the drive table keeps by identity, so the path names the medium already), the
// number may be another medium's: only what the entry's own facts prove there settles it.
struct Places {
    bool reachable = false;
    bool sure = true;
    JournalEntry now; // the entry with its devices as they are now
};

Places LookAt(const JournalEntry& e)
{
    Places p;
    p.now = e;
    if (HostOf(e.OldPath()).empty() || (!e.newPath.empty() && HostOf(e.newPath).empty())) return p;
    PlaceFileSystems& places = *g_places;
    // One side: the file system that holds the place now, against the journaled identity, or
    // for an entry without one, its journaled device (0: not known).
    const auto side = [&](const std::string& winFolder, const std::string& identity, uint64_t device, bool old,
                          uint64_t& deviceNow) {
        const FileSystemId& fs = places.Of(winFolder);
        if (!identity.empty()) {
            deviceNow = fs.device;
            return fs.identity == identity;
        }
        if (fs.identity.empty()) return false;
        const FileSystemId& drive = places.Of(winFolder.substr(0, 2) + "\\");
        const bool drives = fs.identity == drive.identity && fs.device == drive.device;
        // A new place not on the journaled number now shows another file system than the one
        // the file went to. An old place on its drive's own file system, whose journaled
        // number is mounted elsewhere, is looked at as it always was.
        if (device != 0 && fs.device != device &&
            (!old || !drives || !platform::DriveTable::Instance().DeviceMounted(device, HostOf(AddBackSlash(winFolder)))))
            return false;
        if (!drives) p.sure = false;
        return true;
    };
    uint64_t oldNow = e.device, newNow = e.newDevice;
    if (!side(e.folder, e.volume, e.device, true, oldNow)) return p;
    if (!e.newPath.empty() && !side(PathDirName(e.newPath), e.newVolume, e.newDevice, false, newNow)) return p;
    // The journaled numbers as they are now: the entry's own (its old place's file system), and
    // what stood at the new place (the new place's).
    const auto mapped = [&](uint64_t d) {
        if (d == 0) return d;
        if (!e.newVolume.empty() && d == e.newDevice) return newNow;
        if (!e.volume.empty() && d == e.device) return oldNow;
        return d;
    };
    p.now.device = e.volume.empty() ? e.device : oldNow;
    p.now.newDevice = mapped(e.newDevice);
    p.now.targetDevice = mapped(e.targetDevice);
    p.reachable = true;
    return p;
}

// Whether a file's modification time now is the one its record holds (kept in the catalogue's
// date form, to the millisecond): within the two seconds of the coarsest file system a copy may
// land on (FAT; ext2 keeps whole seconds), so that a copy that kept the time still agrees.
bool SameRecordTime(const host::EntryStat& st, const FileRec& rec)
{
    const double now = OleDateFromUnix(st.written.seconds, st.written.nanoseconds);
    return std::fabs(now - rec.FileDate) * 86400.0 < 2.0;
}

// Whether the file (its facts in st) has the size and modification time its record holds: the
// catalogue's own word on the file, which no journal can change.
bool AgreesWithRecord(const host::EntryStat& st, const FileRec& rec)
{
    return st.IsFile() && static_cast<int64_t>(std::min<uint64_t>(st.size, INT32_MAX)) == rec.FileSize &&
           SameRecordTime(st, rec);
}

bool AgreesWithRecord(const host::EntryStat& st, int32_t FID)
{
    FileRec rec;
    return FID >= 0 && FL_GetRec(rec, FID) == 0 && AgreesWithRecord(st, rec);
}

// Whether the file at `part` holds the first bytes of the file at `whole` (all of them when
// `complete`), at least one: a copy of it, or one cut short by a kill. Read in growing pieces, so
// that files that differ are told apart by their first few thousand bytes.
bool BytesOf(const std::string& part, const std::string& whole, bool complete)
{
    host::ReadFile a, b;
    if (a.Open(part) != 0 || b.Open(whole) != 0) return false;
    const int64_t n = a.Size();
    if (n <= 0 || n > b.Size() || (complete && n != b.Size())) return false;
    std::vector<char> x, y;
    int64_t piece = 4096;
    for (int64_t at = 0; at < n; at += piece, piece = std::min<int64_t>(piece * 4, int64_t{1} << 20)) {
        const int64_t len = std::min(piece, n - at);
        x.resize(static_cast<size_t>(len));
        y.resize(static_cast<size_t>(len));
        if (a.ReadAt(at, x.data(), len) != len || b.ReadAt(at, y.data(), len) != len || x != y) return false;
    }
    return true;
}

// Whether the folder at a place (its facts in st) is the journaled folder, whose record is DID:
// device and inode, and then its birth time; where the journal or the file system has none, the
// catalogued files of the folder found inside it by name, size and modification time (a folder
// made anew that took the freed inode holds other files, even where their names and sizes are
// the same). No evidence either way is not the folder: its records stay.
bool SameFolder(const host::EntryStat& st, const std::string& winPath, const JournalEntry& e, int32_t DID,
                bool byIdentity)
{
    if (!st.IsFolder()) return false;
    if (byIdentity) {
        if (e.inode == 0 || st.device != e.device || st.inode != e.inode) return false;
        if (e.born != 0 && st.hasBirth) return WrittenNs(st.born) == e.born;
    }
    if (DID < 0) return false;
    std::vector<int32_t> fids;
    const int32_t n = FL_GetDirFIDs(fids, DID);
    const std::string folder = AddBackSlash(winPath);
    int32_t found = 0;
    for (int32_t i = 0; i < n && static_cast<size_t>(i) < fids.size(); ++i) {
        FileRec rec;
        if (FL_GetRec(rec, fids[static_cast<size_t>(i)]) != 0) continue;
        host::EntryStat f;
        const int err = IdentityAt(HostOf(folder + rec.FileName), f);
        if (err == ENOENT) continue;
        // A catalogued name that holds another thing there: not the folder the records describe.
        if (err != 0 || !AgreesWithRecord(f, rec)) return false;
        ++found;
    }
    return found > 0;
}

// Whether the entry moves onto another file system than its old place's (by the identities the
// journal names, else by its device numbers then): the new place is then a medium of its own,
// which may be out, or stood in for by another one at its mount point.
bool Crossing(const JournalEntry& e)
{
    if (e.newPath.empty()) return false;
    if (!e.volume.empty() && !e.newVolume.empty()) return e.volume != e.newVolume;
    return e.device != 0 && e.newDevice != 0 && e.device != e.newDevice;
}

Verdict JudgeOnDisk(const JournalEntry& e, int32_t id, const std::set<std::tuple<std::string, uint64_t, uint64_t>>& later,
                    FolderSearch& search)
{
    const bool folder = e.kind == JournalEntry::kFolder;
    host::EntryStat was, now;
    const int oldErr = IdentityAt(HostOf(e.OldPath()), was);
    if (e.newPath.empty()) {
        // Only "no such entry" is gone; a file that cannot be looked at is still there.
        return oldErr == ENOENT ? Verdict{Verdict::kDrop, {}} : Verdict{};
    }
    const int newErr = IdentityAt(HostOf(e.newPath), now);
    // The entry at a place is the journaled one.
    const auto holds = [&](int err, const host::EntryStat& st, const std::string& winPath) {
        return folder ? err == 0 && SameFolder(st, winPath, e, id, true) : Holds(err, st, e);
    };
    if (e.inode != 0) {
        if (holds(newErr, now, e.newPath)) return {Verdict::kMove, e.newPath, true, false, true};
        // A later step found it at its new place: it moved on from there afterwards.
        if (later.count({e.newPath, e.device, e.inode})) return {Verdict::kMove, e.newPath, true};
        if (oldErr == 0 && (folder ? was.IsFolder() && was.device == e.device && was.inode == e.inode : Holds(oldErr, was, e))) {
            // A move across file systems killed between the copy taking its name and the source's
            // removal: both are there, the copy whole (it is named only once synced and checked)
            // with the journaled file's size and time, and the source's bytes. The copy takes a
            // copy of the record, so that neither comes back bare.
            if (e.kind == JournalEntry::kFile && e.written != 0 && newErr == 0 && now.IsFile() &&
                SameFacts(now, e) && (now.device != e.device || now.inode != e.inode) &&
                !(now.device == e.targetDevice && now.inode == e.targetInode) &&
                BytesOf(HostOf(e.newPath), HostOf(e.OldPath()), true))
                return {Verdict::kCopy, e.newPath, true};
            return {};
        }
        // Copied to another file system, the source removed: another entry than the one that
        // stood there before, with the journaled file's size and time (which the copy keeps) where
        // the journal knows them, else on another device; and with the size and time its record
        // holds, which no journal can give a file that is not the catalogued one. A folder copied
        // so holds the catalogued files.
        const bool copied = folder          ? now.device != e.device && SameFolder(now, e.newPath, e, id, false)
                            : e.written != 0 ? SameFacts(now, e) && (now.device != e.device || now.inode != e.inode) &&
                                                   AgreesWithRecord(now, id)
                                             : now.device != e.device && AgreesWithRecord(now, id);
        if (oldErr == ENOENT && newErr == 0 && copied && !(now.device == e.targetDevice && now.inode == e.targetInode))
            return {Verdict::kMove, e.newPath, folder || e.written != 0};
        const std::string found = search.Find(e.newPath, e);
        if (!found.empty() && FileNameComp(found, e.OldPath()) != 0) {
            if (!folder) return {Verdict::kMove, found, true, false, true};
            host::EntryStat there;
            if (holds(IdentityAt(HostOf(found), there), there, found)) return {Verdict::kMove, found, true, false, true};
        }
    } else if (oldErr == ENOENT && newErr == 0 && !(now.device == e.targetDevice && now.inode == e.targetInode)) {
        // No identity journaled: a folder is known by the catalogued files inside. A file would be
        // known by its place alone, which any file put there has: the entry proves nothing.
        if (!folder) return {Verdict::kAside, {}};
        if (SameFolder(now, e.newPath, e, id, false)) return {Verdict::kMove, e.newPath};
    }
    // Found at neither place. A move onto another file system takes its source away only once
    // the copy stands at the new place, synced, in the folder the walk made for it: the medium
    // it was journaled onto must hold it. One that does not is not that medium as the command
    // left it (a copy of it made before, under the same identity; another file system mounted
    // where it was, known by its mount point alone), or cannot be read: it proves nothing, and
    // the entry waits for the medium that holds the file.
    if (Crossing(e) && oldErr != 0 && newErr != 0) return {Verdict::kKeep, {}, false, true};
    return {};
}

// Whether an entry's new place lies where a command of ours puts what it moves: in the folder its
// old place lies in (a rename), in a catalogued folder under its own name (a drop, a move into a
// folder), or below a folder taken so whole, under the same names below it (a folder renamed in
// place or moved into a catalogued folder, by one rename or walked). No command names a place
// anywhere else (a folder the catalogue does not hold, under another name): such an entry
// proves nothing and is acted on in nothing. Asked of the catalogue before the entry's step moves
// any record.
bool InsideCatalogue(const JournalEntry& e)
{
    if (e.newPath.empty()) return true;
    std::string from = CutBackSlash(e.OldPath()), to = CutBackSlash(e.newPath);
    for (;;) {
        const std::string fromFolder = PathDirName(from), toFolder = PathDirName(to);
        if (fromFolder.empty() || toFolder.empty()) return false;
        if (FileNameComp(toFolder, fromFolder) == 0) return true;
        if (FileNameComp(PathFileName(to), PathFileName(from)) != 0) return false;
        if (FindFolder(AddBackSlash(toFolder), -1) >= 0) return true;
        if (toFolder.size() >= to.size() || fromFolder.size() >= from.size()) return false;
        to = toFolder;
        from = fromFolder;
    }
}

Verdict Judge(const Places& places, int32_t id, int32_t VID, bool inside,
              const std::set<std::tuple<std::string, uint64_t, uint64_t>>& later, FolderSearch& search)
{
    if (!places.reachable || (VID >= 0 && !IsVolumeOnline(VID, false))) return {Verdict::kKeep, {}};
    if (!inside) return {Verdict::kAside, {}};
    Verdict v = JudgeOnDisk(places.now, id, later, search);
    // A place whose file system may be another medium under the journaled number: only a
    // verdict the entry's own facts prove stands; anything else waits. An entry that proves
    // nothing of itself is set aside on any medium.
    if (!places.sure && !v.proven && v.what != Verdict::kAside) return {Verdict::kKeep, {}};
    return v;
}

// An entry whose record is no longer at its old place: the catalogue follows it already (a save
// went through before the kill), or never knew it. A move onto another file system that the
// catalogue follows, on a medium that lacks it at its new place, proves nothing of that medium
// either, as an entry found at neither place does: it waits, and with it the record at its new
// place.
Verdict Followed(const JournalEntry& e, const Places& places)
{
    if (!Crossing(e)) return {};
    const bool recorded = e.kind == JournalEntry::kFile ? FL_FindFile(e.newPath) >= 0
                                                        : FindFolder(AddBackSlash(e.newPath), -1) >= 0;
    host::EntryStat st;
    if (!recorded || IdentityAt(HostOf(places.now.newPath), st) == 0) return {};
    return {Verdict::kKeep, {}, false, true};
}

// The file's volume, -1 when unknown.
int32_t FileVID(int32_t FID) { return FID >= 0 ? GetFolderVID(FL_GetDID(FID)) : -1; }

// The temporaries a killed copy may have left in a folder (the atomic writer's names: regular
// files of at least one byte), each folder listed once per settle. A folder is proven to be one a
// copy of ours went into once one of them holds the first bytes (or all) of the file an entry
// copied there: a kill in the copy leaves the part written, one at its rename the whole file.
class CopyTemporaries {
public:
    // Whether the folder (Windows form, no trailing "\") holds such a temporary of the file at
    // the host path `source`.
    bool HoldsBytesOf(const std::string& folder, const std::string& source)
    {
        Folder& f = At(folder);
        if (f.proven) return true;
        host::EntryStat st;
        if (f.temps.empty() || IdentityAt(source, st) != 0 || !st.IsFile()) return false;
        for (const auto& [path, size] : f.temps)
            if (size <= st.size && BytesOf(path, source, false)) return f.proven = true;
        return false;
    }

    // Whether the folder holds any temporary at all: a folder that holds none (as after every
    // rename) costs no look at the entries' files.
    bool HoldsAny(const std::string& folder) { return !At(folder).temps.empty(); }

private:
    struct Folder {
        std::vector<std::pair<std::string, uint64_t>> temps; // host path, size
        bool proven = false;
    };
    Folder& At(const std::string& folder)
    {
        auto [it, fresh] = folders_.try_emplace(folder);
        if (fresh) List(AddBackSlash(folder), it->second);
        return it->second;
    }
    static void List(const std::string& winFolder, Folder& f)
    {
        std::string h = HostOf(winFolder);
        host::Dir dir;
        if (h.empty() || dir.Open(h) != 0) return;
        if (h.back() != '/') h += '/';
        host::DirEntry e;
        while (dir.Next(e)) {
            if (!host::IsSaveLeftoverName(e.name)) continue;
            host::EntryStat st;
            if (dir.Stat(e.name, st, false) != 0 || !st.IsFile() || st.size == 0) continue;
            f.temps.emplace_back(h + e.name, st.size);
        }
    }
    std::map<std::string, Folder> folders_;
};

// One step against the catalogue: the records are looked up by their old places before any of
// them moves, so that a chain or a swap inside the step (X to Y, then Z to X) moves each record once.
// places: how each entry's places stand now. found: the folders whose copy temporaries go: where
// an entry was found at its new place by its identity (a file's folder, a folder itself), and an
// entry's new folder that holds a temporary with the bytes of the entry's file (its source still
// at its old place, or its copy found at the new one). aside: the entries (of the step as given) that prove nothing.
void SettleStep(const JournalStep& step, const std::vector<Places>& places,
                const std::set<std::tuple<std::string, uint64_t, uint64_t>>& later, FolderSearch& search,
                CopyTemporaries& temporaries, JournalStep& keep, JournalStep& done,
                std::set<const JournalEntry*>& aside, JournalSettlement& out, std::set<std::string>& found)
{
    std::vector<int32_t> ids(step.size(), -1);
    for (size_t i = 0; i < step.size(); ++i) {
        const JournalEntry& e = step[i];
        ids[i] = e.kind == JournalEntry::kFile ? FL_FindFile(e.OldPath()) : FindFolder(AddBackSlash(e.OldPath()), -1);
    }
    std::vector<Verdict> verdicts(step.size());
    // The new places' file systems (by identity, else by device now) that lack an entry of the
    // step they must hold: not the medium as the command left it.
    std::set<std::string> unproven;
    const auto fileSystemKey = [&](size_t i) {
        return step[i].newVolume.empty() ? "#" + std::to_string(places[i].now.newDevice) : step[i].newVolume;
    };
    for (size_t i = 0; i < step.size(); ++i) {
        const JournalEntry& e = step[i];
        const int32_t id = ids[i];
        const int32_t VID = id < 0 ? -1 : (e.kind == JournalEntry::kFile ? FileVID(id) : GetFolderVID(id));
        // No record at the old place: the catalogue already follows the entry, or never knew it;
        // unless the old place's drive is not there to be looked up at all.
        const bool inside = id < 0 || !places[i].reachable || InsideCatalogue(e);
        verdicts[i] = id >= 0                 ? Judge(places[i], id, VID, inside, later, search)
                      : places[i].reachable ? Followed(e, places[i])
                                            : Verdict{Verdict::kKeep, {}};
        if (verdicts[i].nowhere) unproven.insert(fileSystemKey(i));
    }
    // On such a file system, an entry whose source is still there and whose new place is empty
    // proves nothing either: on the medium the walk had reached, its copy may stand (a kill
    // between the copy and the source's removal), which that start must give a record.
    if (!unproven.empty())
        for (size_t i = 0; i < step.size(); ++i) {
            host::EntryStat st;
            if (ids[i] >= 0 && verdicts[i].what == Verdict::kNothing && Crossing(step[i]) &&
                unproven.count(fileSystemKey(i)) && IdentityAt(HostOf(places[i].now.newPath), st) != 0)
                verdicts[i] = {Verdict::kKeep, {}};
        }
    std::vector<int32_t> moveFIDs, dropFIDs, copyFIDs;
    std::vector<std::string> movePaths, copyPaths;
    std::vector<std::pair<int32_t, std::string>> folderMoves;
    for (size_t i = 0; i < step.size(); ++i) {
        const JournalEntry& e = step[i];
        const int32_t id = ids[i];
        const Verdict& v = verdicts[i];
        if (v.what == Verdict::kAside) aside.insert(&e);
        else (v.what == Verdict::kKeep ? keep : done).push_back(e);
        if ((v.what == Verdict::kMove || v.what == Verdict::kCopy) && v.identity)
            found.insert(e.kind == JournalEntry::kFile ? PathDirName(v.to) : CutBackSlash(v.to));
        if (const std::string folder = PathDirName(e.newPath);
            e.kind == JournalEntry::kFile && id >= 0 && !folder.empty() && !found.count(folder) &&
            (v.what == Verdict::kNothing || v.what == Verdict::kMove || v.what == Verdict::kCopy) &&
            temporaries.HoldsAny(folder)) {
            // The file the entry's copies hold the bytes of: its copy found at the new place, or
            // the source still at its old place.
            std::string file;
            host::EntryStat st;
            if (v.what != Verdict::kNothing) file = HostOf(v.to);
            else if (const std::string old = HostOf(places[i].now.OldPath()); Holds(IdentityAt(old, st), st, places[i].now))
                file = old;
            if (!file.empty() && temporaries.HoldsBytesOf(folder, file)) found.insert(folder);
        }
        switch (v.what) {
        case Verdict::kKeep: ++out.kept; break;
        case Verdict::kAside: ++out.aside; break;
        case Verdict::kNothing: ++out.unchanged; break;
        case Verdict::kDrop:
            dropFIDs.push_back(id);
            ++out.dropped;
            break;
        case Verdict::kCopy:
            // Only where no record names the copy's place already.
            if (FL_FindFile(v.to) < 0) {
                copyFIDs.push_back(id);
                copyPaths.push_back(v.to);
                ++out.copied;
            } else {
                ++out.unchanged;
            }
            break;
        case Verdict::kMove:
            if (e.kind == JournalEntry::kFile) {
                moveFIDs.push_back(id);
                movePaths.push_back(v.to);
            } else {
                folderMoves.emplace_back(id, v.to);
            }
            ++out.moved;
            break;
        }
    }
    // A record that still holds a new place named the file the move replaced: it goes, as the
    // live command drops it, unless it moves itself in this step.
    const std::set<int32_t> moving(moveFIDs.begin(), moveFIDs.end());
    for (const std::string& p : movePaths) {
        const int32_t holder = FL_FindFile(p);
        if (holder >= 0 && !moving.count(holder) &&
            std::find(dropFIDs.begin(), dropFIDs.end(), holder) == dropFIDs.end()) {
            dropFIDs.push_back(holder);
            ++out.dropped;
        }
    }
    if (!dropFIDs.empty()) FL_Delete(dropFIDs, static_cast<int32_t>(dropFIDs.size()));
    if (!moveFIDs.empty()) FL_MoveFiles(moveFIDs, movePaths, static_cast<int32_t>(moveFIDs.size()));
    if (!copyFIDs.empty()) FL_FileCopy2(copyPaths, copyFIDs, static_cast<int32_t>(copyFIDs.size()));
    for (const auto& [DID, to] : folderMoves) ChangeFolderPath(DID, AddBackSlash(to));
}

} // namespace

int64_t CommandJournalBound()
{
    // A step names each record once: a file's entry its folder's path and its name, a folder's
    // its parent's path and its name; a new place lies in a folder the catalogue holds (a drop
    // target, the file's own folder for a rename) or below one with the moved tree's own path
    // under it, so it is no longer than two folder paths and a name, the catalogue's longest or
    // a new one (the longest a file system takes, 255 bytes, each at most 3 in the programs'
    // form). No text is longer than an entry may hold.
    int64_t records = 1, longestFolder = 3, longestName = 1;
    for (int32_t i = 0; i < FileDB.Data.Count && static_cast<size_t>(i) < FileDB.Data.Recs.Size(); ++i) {
        const FileRec& r = FileDB.Data.Recs[static_cast<size_t>(i)];
        if (r.FID < 0) continue;
        ++records;
        longestName = std::max<int64_t>(longestName, static_cast<int64_t>(r.FileName.size()));
    }
    for (int32_t i = 0; i < DataBase.Folders.Count && static_cast<size_t>(i) < DataBase.Folders.Recs.Size(); ++i) {
        const FolderRec& r = DataBase.Folders.Recs[static_cast<size_t>(i)];
        if (r.DID < 0) continue;
        ++records;
        const int64_t path = static_cast<int64_t>(GetFolderPath(r.DID).size()) + 1;
        longestFolder = std::max(longestFolder, path);
        longestName = std::max(longestName, path);
    }
    const auto text = [](int64_t n) { return kTextFieldBytes + std::min<int64_t>(n, kMaxJournalText); };
    const int64_t entry = static_cast<int64_t>(kMinEntryBytes4) - 3 * 2 + text(longestFolder) + text(longestName) +
                          text(2 * longestFolder + std::max<int64_t>(longestName, kLongestNewName)) +
                          2 * static_cast<int64_t>(platform::kMaxFileSystemIdentity);
    return kJournalHeadBytes + static_cast<int64_t>(kMaxFileSteps) * (4 + records * entry);
}

std::string CommandJournalFile() { return DataBasePath.empty() ? std::string() : DataBasePath + "KavrelJ.dat"; }

namespace {

// The journal of the steps pointed at, in order: a command's step is encoded where it stands,
// beside the others, without copying any of them.
std::string EncodeSteps(const std::vector<const JournalStep*>& steps)
{
    // Built behind the seal's room, in one piece sized beforehand (a text's count, and for one
    // the catalogue cannot hold as it is, the three bytes that mark it UTF-8), and sealed where
    // it stands: a batch of thousands of files is never copied or grown on its way to the disk.
    size_t size = kSealHeadBytes + 8 + 4;
    for (const JournalStep* step : steps) {
        size += 4;
        for (const JournalEntry& e : *step)
            size += kMinEntryBytes4 + 3 * 3 + e.folder.size() + e.name.size() + e.newPath.size() + e.volume.size() +
                    e.newVolume.size();
    }
    RecordWriter w;
    w.Bytes.reserve(size);
    w.Bytes.resize(kSealHeadBytes);
    w.Put(kVersion);
    w.Put(static_cast<int32_t>(steps.size()));
    for (const JournalStep* stepAt : steps) {
        const JournalStep& step = *stepAt;
        w.Put(static_cast<int32_t>(step.size()));
        for (const JournalEntry& e : step) {
            w.Put(e.kind);
            w.Put(e.folder);
            w.Put(e.name);
            w.Put(e.newPath);
            w.Put(static_cast<int64_t>(e.device));
            w.Put(static_cast<int64_t>(e.inode));
            w.Put(static_cast<int64_t>(e.targetDevice));
            w.Put(static_cast<int64_t>(e.targetInode));
            w.Put(static_cast<int64_t>(e.size));
            w.Put(e.written);
            w.Put(static_cast<int64_t>(e.newDevice));
            w.Put(e.born);
            // Identities are bytes as the host gives them (a label need not be text).
            for (const std::string* id : {&e.volume, &e.newVolume}) {
                w.Put(static_cast<int16_t>(id->size()));
                w.Raw(id->data(), id->size());
            }
        }
    }
    SealInPlace(kMagic, w.Bytes);
    return std::move(w.Bytes);
}

} // namespace

std::string EncodeCommandJournal(const std::vector<JournalStep>& steps)
{
    std::vector<const JournalStep*> at;
    at.reserve(steps.size());
    for (const JournalStep& step : steps) at.push_back(&step);
    return EncodeSteps(at);
}

std::optional<std::vector<JournalStep>> DecodeCommandJournal(std::string_view bytes)
{
    try {
        const std::optional<std::string> payload = OpenSealedRecord(kMagic, bytes);
        if (!payload) return std::nullopt;
        RecordReader r(*payload);
        int32_t version = 0, nSteps = 0;
        if (!r.Get(version) || version < kFirstVersion || version > kVersion || !r.Get(nSteps) || nSteps < 0)
            return std::nullopt;
        const uint64_t minEntry = version >= 4   ? kMinEntryBytes4
                                  : version >= 3 ? kMinEntryBytes3
                                  : version >= 2 ? kMinEntryBytes2
                                                 : kMinEntryBytes;
        // Every step takes at least its count: a count beyond the bytes there is a lie.
        if (static_cast<uint64_t>(nSteps) > r.Left() / 4) return std::nullopt;
        std::vector<JournalStep> steps;
        steps.reserve(static_cast<size_t>(nSteps));
        for (int32_t s = 0; s < nSteps; ++s) {
            int32_t nEntries = 0;
            if (!r.Get(nEntries) || nEntries < 0 || static_cast<uint64_t>(nEntries) > r.Left() / minEntry)
                return std::nullopt;
            JournalStep step;
            step.reserve(static_cast<size_t>(nEntries));
            for (int32_t i = 0; i < nEntries; ++i) {
                JournalEntry e;
                int64_t d = 0, n = 0, td = 0, tn = 0;
                if (!r.Get(e.kind) || !r.Get(e.folder) || !r.Get(e.name) || !r.Get(e.newPath) || !r.Get(d) ||
                    !r.Get(n) || !r.Get(td) || !r.Get(tn))
                    return std::nullopt;
                e.device = static_cast<uint64_t>(d);
                e.inode = static_cast<uint64_t>(n);
                e.targetDevice = static_cast<uint64_t>(td);
                e.targetInode = static_cast<uint64_t>(tn);
                if (version >= 2) {
                    int64_t size = 0;
                    if (!r.Get(size) || !r.Get(e.written) || size < 0) return std::nullopt;
                    e.size = static_cast<uint64_t>(size);
                }
                if (version >= 3) {
                    int64_t device = 0;
                    if (!r.Get(device) || !r.Get(e.born)) return std::nullopt;
                    e.newDevice = static_cast<uint64_t>(device);
                    // Only a folder keeps its birth time.
                    if (e.born != 0 && e.kind != JournalEntry::kFolder) return std::nullopt;
                }
                if (version >= 4)
                    for (std::string* id : {&e.volume, &e.newVolume}) {
                        int16_t n = 0;
                        if (!r.Get(n) || n < 0 || static_cast<size_t>(n) > platform::kMaxFileSystemIdentity ||
                            static_cast<uint64_t>(n) > r.Left())
                            return std::nullopt;
                        id->resize(static_cast<size_t>(n));
                        if (n > 0 && !r.Raw(id->data(), id->size())) return std::nullopt;
                    }
                if (!ValidEntry(e)) return std::nullopt;
                step.push_back(std::move(e));
            }
            steps.push_back(std::move(step));
        }
        // Bytes after the last step were never written by us.
        if (r.Left() != 0) return std::nullopt;
        return steps;
    } catch (...) {
        return std::nullopt;
    }
}

namespace {

// A place of the journal as compared with another: ASCII case folded (so that two spellings the
// catalogue takes for one place count as one), no trailing "\\".
std::string PlaceKey(std::string_view path)
{
    std::string key(path);
    while (!key.empty() && key.back() == '\\') key.pop_back();
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

// Each place an entry names (its old place and its new one) into `places`, and every folder
// above one into `above`.
void NotePlaces(const JournalStep& step, std::set<std::string>& places, std::set<std::string>* above)
{
    for (const JournalEntry& e : step)
        for (const std::string* p : {&e.folder, &e.newPath}) {
            if (p->empty()) continue;
            const std::string key = PlaceKey(p == &e.folder ? e.OldPath() : *p);
            places.insert(key);
            if (!above) continue;
            for (size_t cut = key.find_last_of('\\'); cut != std::string::npos && cut > 0; cut = key.find_last_of('\\', cut - 1))
                above->insert(key.substr(0, cut));
        }
}

// Whether two steps name a common place, or one a place inside another's: settled together,
// one step could then find a record the other should have moved first.
bool SharePlaces(const JournalStep& a, const JournalStep& b)
{
    std::set<std::string> placesA, aboveA, placesB;
    NotePlaces(a, placesA, &aboveA);
    NotePlaces(b, placesB, nullptr);
    for (const std::string& p : placesB) {
        if (placesA.count(p) || aboveA.count(p)) return true;
        for (size_t cut = p.find_last_of('\\'); cut != std::string::npos && cut > 0; cut = p.find_last_of('\\', cut - 1))
            if (placesA.count(p.substr(0, cut))) return true;
    }
    return false;
}

// The kept steps in no more than their share of the file, so that they never take the room a
// command of this run needs: beyond it, neighbours that share no place are settled as one step,
// which they settle alike; only where every neighbour shares a place (commands that each went
// onto a medium that stayed out, over the same places) are the oldest ones joined all the same,
// with a line in the run log.
std::vector<JournalStep> FitKeptSteps(std::vector<JournalStep> kept)
{
    while (kept.size() > kMaxKeptSteps) {
        size_t at = kept.size();
        for (size_t i = 0; i + 1 < kept.size(); ++i)
            if (!SharePlaces(kept[i], kept[i + 1])) {
                at = i;
                break;
            }
        if (at == kept.size()) {
            at = 0;
            RunLog().Output(2, "保留中のコマンドの記録が多すぎるため、古いものを一つにまとめました: " + CommandJournalFile());
        }
        kept[at].insert(kept[at].end(), std::make_move_iterator(kept[at + 1].begin()),
                        std::make_move_iterator(kept[at + 1].end()));
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    }
    return kept;
}

// Tells the sweeps which records the kept entries still name (KeptRecords.h): a file entry's
// record at its old place or its new one (a save that went through before the kill), a folder
// entry's folder with its tree and every file in it, and the folders that hold them up to the
// drive.
void ShareKeptRecords()
{
    std::vector<KeptFileRecord> files;
    std::vector<int32_t> folders;
    std::set<int32_t> seen;
    const auto withParents = [&](int32_t DID) {
        if (!seen.insert(DID).second) return;
        folders.push_back(DID);
        const int32_t VID = GetFolderVID(DID);
        for (std::string path = CutBackSlash(GetFolderPath(DID));;) {
            const std::string up = PathDirName(path);
            if (up.empty() || up.size() >= path.size()) break;
            if (const int32_t d = FindFolder(AddBackSlash(up), VID); d >= 0) {
                if (!seen.insert(d).second) break;
                folders.push_back(d);
            }
            path = up;
        }
    };
    const auto file = [&files](int32_t FID) {
        FileRec rec;
        if (FL_GetRec(rec, FID) == 0) files.push_back({FID, rec.DID, rec.FileName});
    };
    const auto hold = [&](const JournalEntry& e, const std::string& place) {
        if (place.empty()) return;
        if (e.kind == JournalEntry::kFile) {
            const int32_t FID = FL_FindFile(place);
            if (FID < 0) return;
            file(FID);
            withParents(FL_GetDID(FID));
            return;
        }
        const int32_t DID = FindFolder(AddBackSlash(place), -1);
        if (DID < 0) return;
        std::vector<int32_t> tree;
        if (ListFolderTree(tree, DID) < 0) tree.clear();
        for (int32_t d : tree)
            if (seen.insert(d).second) folders.push_back(d);
        tree.push_back(DID);
        for (int32_t d : tree) {
            std::vector<int32_t> fids;
            const int32_t n = FL_GetDirFIDs(fids, d);
            for (int32_t i = 0; i < n && static_cast<size_t>(i) < fids.size(); ++i) file(fids[static_cast<size_t>(i)]);
        }
        withParents(DID);
    };
    for (const JournalStep& step : g_kept)
        for (const JournalEntry& e : step) {
            hold(e, e.OldPath());
            hold(e, e.newPath);
        }
    SetKeptRecords(std::move(files), std::move(folders));
}

} // namespace

int32_t JournalCommandStep(JournalStep step)
{
    if (step.empty()) return 0;
    try {
        std::vector<const JournalStep*> all;
        for (const auto* steps : {&g_kept, &g_session})
            for (const JournalStep& s : *steps) all.push_back(&s);
        all.push_back(&step);
        // Only this run's steps count against its share: the kept ones keep to theirs (the
        // load fits them in it). A journal the next load would set aside unread helps no one:
        // the command is refused, as when the journal cannot be written. The bytes are made and
        // measured once, and written as they are.
        const std::string bytes = g_session.size() >= kMaxJournalSteps || all.size() > kMaxFileSteps
                                      ? std::string()
                                      : EncodeSteps(all);
        if (bytes.empty() || static_cast<int64_t>(bytes.size()) > CommandJournalBound()) {
            RunLog().Output(2, "コマンドの記録が大きすぎるため書きません: " + CommandJournalFile());
        } else {
            g_session.push_back(std::move(step));
            if (WriteSteps({}, true, &bytes)) return 0;
            g_session.pop_back();
            RunLog().Output(2, "コマンドの記録を書けません: " + CommandJournalFile());
        }
    } catch (...) {
        RunLog().Output(2, "コマンドの記録を書けません: " + CommandJournalFile());
    }
    // Unjournaled, a kill part-way would leave the moved files without their keywords and memos:
    // nothing is touched.
    platform::MsgBox("ファイルの変更を記録できないため、この操作を中止しました。\r\n" +
                         platform::PathForPeople(CommandJournalFile()),
                     platform::vbOKOnly | platform::vbExclamation, "");
    return -1;
}

namespace {

// What the facts of one entry of a step are read from: its folder, opened once for the entries
// that follow each other in it, and its host name; for a move onto a place that may hold
// another entry, that place's host path. Each entry's identity, size and time come from its own
// facts (a listing's inode numbers carry no size or time, and a file system that stacks folders
// may not keep them).
struct FactsQuestion {
    const host::Dir* folder = nullptr; // null when the folder could not be opened
    std::string name;
    std::string target; // "" when not asked
};

// From this many entries a thread on, the facts are read on several threads: each is a look-up
// in a folder that may hold thousands of names, and the command waits for all of them before
// its first change. The threads only ask the file system, never the catalogue, and each writes
// the facts of its own entries only.
constexpr size_t kFactsPerThread = 1024;
constexpr size_t kMostFactThreads = 8;
// The folders held open for the questions at once: a tree of thousands of folders must not take
// every descriptor the process may have.
constexpr size_t kMostOpenFolders = 64;

// The facts of the entries of the step from `first` on into them, the question of the same
// position telling where they are read.
void ReadFacts(const std::vector<FactsQuestion>& questions, JournalStep& step, size_t first)
{
    const size_t end = std::min(questions.size(), step.size());
    const size_t n = end > first ? end - first : 0;
    const auto read = [&questions, &step, first](size_t from, size_t to) noexcept {
        from += first;
        to += first;
        host::EntryStat st;
        for (size_t i = from; i < to; ++i) {
            const FactsQuestion& q = questions[i];
            JournalEntry& e = step[i];
            if (q.folder && q.folder->Stat(q.name.c_str(), st, false) == 0) TakeFacts(e, st);
            if (!q.target.empty() && IdentityAt(q.target, st) == 0) {
                e.targetDevice = st.device;
                e.targetInode = st.inode;
            }
        }
    };
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t parts = std::max<size_t>(1, std::min({cores, kMostFactThreads, n / kFactsPerThread}));
    const size_t per = (n + parts - 1) / parts;
    std::vector<std::thread> workers;
    size_t started = 1; // the first part is this thread's
    try {
        workers.reserve(parts - 1);
        for (; started < parts; ++started) workers.emplace_back(read, started * per, std::min(n, (started + 1) * per));
    } catch (...) {
        // A part no thread could be started for is read here, after this thread's own.
    }
    read(0, std::min(n, per));
    for (size_t part = started; part < parts; ++part) read(part * per, std::min(n, (part + 1) * per));
    for (std::thread& w : workers) w.join();
}

} // namespace

int32_t JournalFileMoves(const std::vector<int32_t>& FIDs, std::vector<std::string> newPaths, bool targets)
{
    std::vector<std::string> folders, names;
    try {
        const size_t n = std::min(FIDs.size(), newPaths.size());
        folders.reserve(n);
        names.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            folders.push_back(FL_GetDirPath(FIDs[i]));
            names.push_back(FL_GetName(FIDs[i]));
        }
    } catch (...) {
        return -1;
    }
    return JournalFileMovesIn(folders, names, std::move(newPaths), targets);
}

int32_t JournalFileMovesIn(const std::vector<std::string>& folders, const std::vector<std::string>& names,
                           std::vector<std::string> newPaths, bool targets)
{
    JournalStep step;
    try {
        const size_t n = std::min({folders.size(), names.size(), newPaths.size()});
        std::vector<FactsQuestion> questions;
        std::vector<std::unique_ptr<host::Dir>> opened;
        step.reserve(n);
        questions.reserve(n);
        const host::Dir* open = nullptr;
        size_t asked = 0; // the entries before this one have their facts
        for (size_t i = 0; i < n; ++i) {
            const std::string& folder = folders[i];
            const std::string& name = names[i];
            if (folder.empty() || name.empty() || newPaths[i].empty()) continue;
            if (step.empty() || folder != step.back().folder) {
                if (opened.size() >= kMostOpenFolders) {
                    ReadFacts(questions, step, asked);
                    asked = step.size();
                    opened.clear();
                }
                opened.push_back(std::make_unique<host::Dir>());
                open = opened.back()->Open(HostOf(folder)) == 0 ? opened.back().get() : nullptr;
            }
            FactsQuestion& q = questions.emplace_back();
            q.folder = open;
            q.name = platform::WinNameToHost(name);
            if (targets) q.target = HostOf(newPaths[i]);
            JournalEntry& e = step.emplace_back();
            e.folder = folder;
            e.name = name;
            e.newPath = std::move(newPaths[i]);
        }
        ReadFacts(questions, step, asked);
        PlaceFileSystems fileSystems;
        for (JournalEntry& e : step) TakeFileSystems(e, fileSystems);
        std::erase_if(step, [](const JournalEntry& e) { return !ValidEntry(e); });
    } catch (...) {
        return -1;
    }
    return JournalCommandStep(std::move(step));
}

int32_t JournalFolderMove(int32_t DID, const std::string& newPath)
{
    JournalStep step;
    try {
        const std::string path = CutBackSlash(GetFolderPath(DID));
        JournalEntry e;
        e.kind = JournalEntry::kFolder;
        e.folder = AddBackSlash(PathDirName(path));
        e.name = PathFileName(path);
        e.newPath = CutBackSlash(newPath);
        if (host::EntryStat st; IdentityAt(HostOf(path), st) == 0) TakeFacts(e, st);
        ReadIdentity(e.newPath, e.targetDevice, e.targetInode);
        PlaceFileSystems fileSystems;
        TakeFileSystems(e, fileSystems);
        if (ValidEntry(e)) step.push_back(std::move(e));
    } catch (...) {
        return -1;
    }
    return JournalCommandStep(std::move(step));
}

int32_t JournalTreeFileMoves(const std::string& destination, const std::string& source)
{
    std::vector<int32_t> FIDs;
    std::vector<std::string> paths;
    try {
        const std::string src = AddBackSlash(source), dst = AddBackSlash(destination);
        const int32_t top = FindFolder(src, -1);
        if (top < 0) return 0;
        std::vector<int32_t> folders;
        ListFolderTree(folders, top);
        folders.insert(folders.begin(), top);
        for (int32_t DID : folders) {
            const std::string folder = AddBackSlash(GetFolderPath(DID));
            if (folder.size() < src.size() || FileNameComp(folder.substr(0, src.size()), src) != 0) continue;
            const std::string to = dst + folder.substr(src.size());
            std::vector<int32_t> fids;
            const int32_t n = FL_GetDirFIDs(fids, DID);
            for (int32_t i = 0; i < n && static_cast<size_t>(i) < fids.size(); ++i) {
                FIDs.push_back(fids[static_cast<size_t>(i)]);
                paths.push_back(to + FL_GetName(fids[static_cast<size_t>(i)]));
            }
        }
    } catch (...) {
        return -1;
    }
    return JournalFileMoves(FIDs, std::move(paths), true);
}

int32_t JournalFileRemovals(const std::vector<std::string>& paths)
{
    JournalStep step;
    try {
        PlaceFileSystems fileSystems;
        for (const std::string& p : paths) {
            const int32_t FID = FL_FindFile(p);
            if (FID < 0) continue;
            JournalEntry e;
            e.folder = FL_GetDirPath(FID);
            e.name = FL_GetName(FID);
            if (host::EntryStat st; IdentityAt(HostOf(p), st) == 0) TakeFacts(e, st);
            TakeFileSystems(e, fileSystems);
            if (ValidEntry(e)) step.push_back(std::move(e));
        }
    } catch (...) {
        return -1;
    }
    return JournalCommandStep(std::move(step));
}

void RetireCommandJournal()
{
    if (g_session.empty()) return;
    g_session.clear();
    // Should the file stay, its steps describe a catalogue already saved: settling them again
    // finds no record at their old places and changes nothing.
    (void)WriteSteps(g_kept);
}

bool CommandJournalPending() { return !g_session.empty(); }

std::vector<JournalStep> CommandJournalSteps() { return AllSteps(); }

namespace {

// A folder in which the catalogue holds records of files: that folder itself, nothing below it
// (every folder lies below a catalogued drive root).
bool FolderHoldsRecords(const std::string& folder)
{
    const int32_t DID = FindFolder(AddBackSlash(folder), -1);
    if (DID < 0) return false;
    std::vector<int32_t> fids;
    return FL_GetDirFIDs(fids, DID) > 0;
}

// The new folders of the reachable entries that the catalogue holds records of files in (that
// folder, not what lies below it), before the settle moves any record, each with the entries that
// name it.
std::map<std::string, std::vector<const JournalEntry*>> FoldersHoldingRecords(
    const std::vector<JournalStep>& steps, const std::vector<std::vector<Places>>& places)
{
    std::map<std::string, std::vector<const JournalEntry*>> folders;
    std::set<std::string> asked;
    for (size_t s = 0; s < steps.size(); ++s)
        for (size_t i = 0; i < steps[s].size(); ++i) {
            const JournalEntry& e = steps[s][i];
            if (e.newPath.empty() || !places[s][i].reachable) continue;
            const std::string folder = e.kind == JournalEntry::kFile ? PathDirName(e.newPath) : CutBackSlash(e.newPath);
            if (folder.empty()) continue;
            if (asked.insert(folder).second && FolderHoldsRecords(folder)) folders[folder];
            if (const auto it = folders.find(folder); it != folders.end()) it->second.push_back(&e);
        }
    return folders;
}

// Entries that prove nothing, as a journal of their own set aside beside the data folder's other
// set-aside files ("KavrelJ.dat.bad-<date>-<time>"), where what they name can still be looked at:
// its path (Windows form), "" when it could not be written.
std::string SetEntriesAside(const std::vector<JournalStep>& steps)
{
    const std::string file = CommandJournalFile();
    const std::string h = file.empty() ? std::string() : HostOf(file);
    if (h.empty()) return {};
    const std::string part = h + ".aside";
    try {
        if (host::WriteFileAtomic(part, EncodeCommandJournal(steps)) != 0) return {};
    } catch (...) {
        return {};
    }
    const std::string moved = SetAsideHostAs(part, h);
    if (moved.empty()) {
        (void)host::RemoveFile(part);
        return {};
    }
    return file + moved.substr(h.size());
}

// A move across file systems killed while it copied left the copy's temporary in the new
// place's folder: swept (only temporaries no live writer holds go). Only where the catalogue or
// the disk vouches for the folder: one the catalogue holds records of files in, named by an entry
// that proves something; the new folder of an entry found there by its identity (a file at its
// new place, a folder at its own); one holding a temporary with the bytes of an entry's file (a
// walk's new folder). Any other folder a journal names (one it only says a file was going to,
// also one below a catalogued folder) is left alone, whatever record the entry names, and the
// journal file's own time vouches for none.
//
// The folder is reached without passing through a symbolic link from the folder that holds the
// highest one on its way that the catalogue holds (the drive's root where that is catalogued;
// the folder's own parent where none is): a catalogued folder replaced by a link to another
// place is never swept through the link.
void SweepCopyTemporaries(const std::set<std::string>& folders)
{
    for (const std::string& folder : folders) {
        std::string top = PathDirName(folder);
        for (std::string path = folder;;) {
            if (FindFolder(AddBackSlash(path), -1) >= 0) top = PathDirName(path);
            const std::string up = PathDirName(path);
            if (up.empty() || up.size() >= path.size()) break;
            path = up;
        }
        const std::string hf = HostOf(AddBackSlash(folder)), ht = top.empty() ? std::string() : HostOf(AddBackSlash(top));
        if (!hf.empty() && !ht.empty()) (void)host::RemoveSaveLeftoversBelow(ht, hf);
    }
}

} // namespace

JournalSettlement SettleCommandJournal(const std::function<bool()>& save)
{
    JournalSettlement out;
    g_kept.clear();
    g_session.clear();
    SetKeptRecords({}, {});
    const std::string file = CommandJournalFile();
    const std::string h = file.empty() ? std::string() : HostOf(file);
    if (h.empty()) return out;
    std::string bytes;
    const int err = host::ReadWholeFile(h, bytes, CommandJournalBound());
    if (err == ENOENT) return out;
    std::optional<std::vector<JournalStep>> steps;
    if (err == 0) steps = DecodeCommandJournal(bytes);
    if (steps && steps->size() > kMaxFileSteps) steps.reset();
    if (!steps) {
        const std::string moved = SetAside(file);
        out.setAside = !moved.empty();
        out.asidePath = moved.empty() ? file : moved;
        RunLog().Output(2, std::string(err == EFBIG ? "コマンドの記録が大きすぎるため読まずに退避しました: "
                                                    : "コマンドの記録を読めないため退避しました: ") +
                               (moved.empty() ? file : moved));
        return out;
    }
    try {
        PlaceFileSystems fileSystems;
        g_places = &fileSystems;
        struct Unset {
            ~Unset() { g_places = nullptr; }
        } unset;
        // How every entry's places stand, with its devices as they are now.
        std::vector<std::vector<Places>> places(steps->size());
        for (size_t s = 0; s < steps->size(); ++s)
            for (const JournalEntry& e : (*steps)[s]) places[s].push_back(LookAt(e));
        // Every place a later step found a file at, with that file's identity.
        std::vector<std::set<std::tuple<std::string, uint64_t, uint64_t>>> later(steps->size());
        std::set<std::tuple<std::string, uint64_t, uint64_t>> seen;
        for (size_t s = steps->size(); s-- > 0;) {
            later[s] = seen;
            for (const Places& p : places[s])
                if (p.now.inode != 0) seen.emplace(p.now.OldPath(), p.now.device, p.now.inode);
        }
        const auto holdingRecords = FoldersHoldingRecords(*steps, places);
        std::set<std::string> sweep;
        std::set<const JournalEntry*> asideAt;
        FolderSearch search;
        CopyTemporaries temporaries;
        std::vector<JournalStep> keep, settled, aside;
        for (size_t s = 0; s < steps->size(); ++s) {
            JournalStep kept, done;
            SettleStep((*steps)[s], places[s], later[s], search, temporaries, kept, done, asideAt, out, sweep);
            if (!kept.empty()) keep.push_back(std::move(kept));
            if (!done.empty()) settled.push_back(std::move(done));
        }
        // A folder the catalogue holds records in is swept for an entry that names it, unless that
        // entry proves nothing.
        for (const auto& [folder, naming] : holdingRecords)
            if (std::any_of(naming.begin(), naming.end(), [&](const JournalEntry* e) { return !asideAt.count(e); }))
                sweep.insert(folder);
        SweepCopyTemporaries(sweep);
        for (const JournalStep& step : *steps) {
            JournalStep set;
            for (const JournalEntry& e : step)
                if (asideAt.count(&e)) set.push_back(e);
            if (!set.empty()) aside.push_back(std::move(set));
        }
        if (!aside.empty()) {
            // Entries that prove nothing leave the journal for a file of their own, as a journal
            // that fails its check does; one that cannot be written keeps them in the journal.
            const std::string moved = SetEntriesAside(aside);
            if (moved.empty()) {
                RunLog().Output(2, "証明できないコマンドの記録を退避できません: " + file);
                for (JournalStep& step : aside) keep.push_back(std::move(step));
            } else {
                out.asidePath = moved;
                RunLog().Output(2, "証明できないコマンドの記録 " + std::to_string(out.aside) + " 件を実行せずに退避しました: " + moved);
            }
        }
        g_kept = FitKeptSteps(std::move(keep));
        ShareKeptRecords();
        const bool changed = out.moved > 0 || out.dropped > 0 || out.copied > 0;
        if (changed && !(save && save())) {
            // The catalogue on the disk still names the old places: the file stays as it is, and
            // the settled steps wait, as a command's do, for the next save (or the next load).
            g_session = std::move(settled);
            RunLog().Output(2, "コマンドの記録による目録の更新を保存できません: " + file);
            return out;
        }
        if (!WriteSteps(g_kept)) RunLog().Output(2, "コマンドの記録を更新できません: " + file);
        if (out.moved + out.dropped + out.copied + out.kept > 0)
            RunLog().Output(1, "コマンドの記録を反映しました: 移動 " + std::to_string(out.moved) + "、削除 " +
                                   std::to_string(out.dropped) + "、複写 " + std::to_string(out.copied) + "、保留 " +
                                   std::to_string(out.kept));
    } catch (...) {
        RunLog().Output(2, "コマンドの記録を反映できません: " + file);
    }
    return out;
}
