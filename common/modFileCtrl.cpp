#include "modFileCtrl.h"

#include "DiskAccess.h"
#include "DriveTable.h"
#include "SystemServices.h"
#include "modDirList.h"
#include "modFileCom.h"
#include "modStdLib.h"

#include "HostFile.h"

#include <cctype>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host = platform::host;
using kvdisk::HostOf;

namespace kvfilectrl {

constexpr const char* kAskReplace = " は既に存在します。上書きしますか？";

// True when the destination lies strictly below the source folder, by the entries on the disk
// (so links and letter case cannot hide it): such a walk would meet its own copy forever.
bool InsideFolder(const std::string& destination, const std::string& source)
{
    const std::string hs = HostOf(source);
    std::string hd = HostOf(destination);
    host::EntryStat src;
    if (hs.empty() || hd.empty() || host::StatPath(hs, src) != 0) return false;
    while (true) {
        const size_t slash = hd.rfind('/');
        if (slash == std::string::npos || hd.size() <= 1) return false;
        hd = slash == 0 ? "/" : hd.substr(0, slash);
        host::EntryStat st;
        if (host::StatPath(hd, st) == 0 && st.device == src.device && st.inode == src.inode) return true;
        if (hd == "/") return false;
    }
}

bool AsksReplace(const std::string& destination)
{
    return platform::MsgBox(platform::NameForPeople(PathFileName(destination)) + kAskReplace,
                            platform::vbOKCancel | platform::vbExclamation | platform::vbDefaultButton1) ==
           platform::vbOK;
}

// The one file copy: never over an entry unless replace, with the source's mode and date.
bool CopyOneFile(const std::string& destination, const std::string& source, bool replace)
{
    if (kvdisk::VolumeReadOnly(destination)) return false;
    const std::string hd = HostOf(destination), hs = HostOf(source);
    return !hd.empty() && !hs.empty() && host::CopyFile(hs, hd, replace) == 0;
}

bool MoveOneEntry(const std::string& destination, const std::string& source, bool replace)
{
    if (kvdisk::VolumeReadOnly(destination)) return false;
    const std::string hd = HostOf(destination), hs = HostOf(source);
    return !hd.empty() && !hs.empty() && host::MoveFile(hs, hd, replace) == 0;
}

int RenameWholeFolder(const std::string& destination, const std::string& source)
{
    const std::string a = CutBackSlash(destination), b = CutBackSlash(source);
    if (kvdisk::VolumeReadOnly(a) || kvdisk::VolumeReadOnly(b)) return EROFS;
    const std::string hd = HostOf(a), hs = HostOf(b);
    if (hd.empty() || hs.empty()) return ENOENT;
    if (InsideFolder(a, b)) return EINVAL;
    return host::Rename(hs, hd, true);
}

// A name change the file system cannot see as one (the same entry under another letter case)
// goes through a temporary name in the same folder; on failure the old name comes back.
bool RenameThroughTemp(const std::string& destination, const std::string& source)
{
    const std::string hs = HostOf(source), hd = HostOf(destination);
    const std::string temp = HostOf(GetTempName(PathDirName(CutBackSlash(source))));
    if (hs.empty() || hd.empty() || temp.empty()) return false;
    if (host::Rename(hs, temp, true) != 0) return false;
    if (host::Rename(temp, hd, true) == 0) return true;
    host::Rename(temp, hs, true);
    return false;
}

std::string ShownName(const std::string& path) { return platform::NameForPeople(PathFileName(CutBackSlash(path))); }

int32_t MakeWalkFolder(const std::string& folder)
{
    // The folders that are not there yet, from the deepest up.
    std::vector<std::string> made;
    for (std::string f = CutBackSlash(folder); !f.empty() && !IsPathExist(f);) {
        made.push_back(f);
        const std::string up = PathDirName(f);
        if (up.empty() || up.size() >= f.size()) break;
        f = up;
    }
    if (MakeDirPath(folder) != 0) return -1;
    // From the top down: each new name is synced once the folder that holds it is there for good.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        if (const std::string h = HostOf(AddBackSlash(PathDirName(*it))); !h.empty()) (void)host::SyncFolder(h);
    return 0;
}

} // namespace kvfilectrl

namespace {

using namespace kvfilectrl;

constexpr const char* kCannotMove = " は移動できません。";
constexpr const char* kCannotCopy = " はコピーできません。";

void Tell(const std::string& source, const char* text)
{
    platform::MsgBox(ShownName(source) + text, platform::vbOKOnly | platform::vbExclamation);
}

// A file the existence test before the question sees: a regular file (links followed) that is
// neither hidden nor a system file.
bool PlainFileAt(const std::string& path, host::EntryStat* out = nullptr)
{
    const std::string h = HostOf(path);
    host::EntryStat st;
    if (h.empty() || host::StatPath(h, st) != 0 || !st.IsFile()) return false;
    if (kvdisk::AttrBits(st, kvdisk::HostBaseName(h)) & (kvdisk::kAttrHidden | kvdisk::kAttrSystem)) return false;
    if (out) *out = st;
    return true;
}

// True when both paths name one entry on the disk (a hard link, or another letter case on a
// volume that ignores case): the entry itself is never deleted to make room for itself.
bool SameEntry(const std::string& a, const std::string& b)
{
    const std::string ha = HostOf(a), hb = HostOf(b);
    host::EntryStat sa, sb;
    if (ha.empty() || hb.empty() || host::StatPath(ha, sa, false) != 0 || host::StatPath(hb, sb, false) != 0)
        return false;
    return sa.device == sb.device && sa.inode == sb.inode;
}

bool SameFolder(const std::string& a, const std::string& b)
{
    return PathDirName(CutBackSlash(a)) == PathDirName(CutBackSlash(b));
}

bool EqualFoldingAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto f = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        if (f(a[i]) != f(b[i])) return false;
    }
    return true;
}

// True when the folder's listing holds the path's name exactly: a name of its own (a hard
// link), not the same entry reached through a volume that ignores case.
bool ListedExactly(const std::string& path)
{
    std::vector<std::string> names;
    const int32_t n = ListDirEntriesChecked(PathDirName(path), names);
    const std::string name = PathFileName(path);
    for (int32_t i = 0; i < n; ++i)
        if (names[static_cast<size_t>(i)] == name) return true;
    return false;
}

int32_t Copy(std::string& destination, const std::string& source, bool unique);
// keep: anything at the destination fails the move at once, without a question.
int32_t Move(std::string& destination, const std::string& source, bool unique, bool keep = false);

// Gives the destination the next free numbered name; when there is none, says the source
// cannot go and answers false.
bool TakeNumberedName(std::string& destination, const std::string& source, const char* cannot)
{
    std::string numbered = GetNumberedPath(destination);
    if (numbered.empty()) {
        Tell(source, cannot);
        return false;
    }
    destination = numbered;
    return true;
}

// Copies or moves a folder's entries one by one into the destination folder, which is made
// first; a move then takes away the emptied source folder.
int32_t WalkFolder(std::string destination, std::string source, bool unique, bool move)
{
    const char* const cannot = move ? kCannotMove : kCannotCopy;
    if (InsideFolder(destination, source)) {
        if (unique) Tell(source, cannot);
        return -1;
    }
    destination = AddBackSlash(destination);
    source = AddBackSlash(source);
    std::vector<std::string> names;
    const int32_t n = (move ? MakeWalkFolder(destination) : MakeDirPath(destination)) != 0
                          ? -1
                          : ListDirEntriesChecked(source, names);
    if (n < 0) {
        if (unique) Tell(source, cannot);
        return -1;
    }
    for (int32_t i = 0; i < n; ++i) {
        std::string to = destination + names[static_cast<size_t>(i)];
        const std::string from = source + names[static_cast<size_t>(i)];
        if ((move ? Move(to, from, unique) : Copy(to, from, unique)) < 0) return -1;
    }
    // Only an empty folder goes: entries no listing shows (links to folders, FIFOs, sockets)
    // or that appeared meanwhile stay with it.
    if (move)
        if (const std::string h = HostOf(source); !h.empty()) host::RemoveFolder(h);
    return 0;
}

int32_t Copy(std::string& destination, const std::string& source, bool unique)
{
    try {
        if (!unique && destination == source) return 0;
        if (IsDirExist(source)) {
            if (!unique && SameEntry(destination, source)) return 0;
            return WalkFolder(destination, source, unique, false);
        }
        bool replace = false;
        host::EntryStat target;
        if (unique) {
            if ((PlainFileAt(destination) || SameEntry(destination, source)) &&
                !TakeNumberedName(destination, source, kCannotCopy))
                return -1;
        } else if (PlainFileAt(destination, &target)) {
            if (SameEntry(destination, source)) return 0;
            if (!AsksReplace(destination)) return -1;
            // A read-only file cannot be deleted to make room.
            if (!target.OwnerCanWrite()) return -1;
            replace = true;
        }
        if (CopyOneFile(destination, source, replace)) return 0;
        if (unique) Tell(source, kCannotCopy);
        return -1;
    } catch (...) {
        return -1;
    }
}

int32_t Move(std::string& destination, const std::string& source, bool unique, bool keep)
{
    try {
        if (!CanRenamePath(source)) {
            Tell(source, kCannotMove);
            return -1;
        }
        if (FileNameComp(destination, source) == 0 || CutBackSlash(destination) == CutBackSlash(source)) return 0;
        if (SameEntry(destination, source)) {
            // Another letter case of the same entry on a volume that ignores case: a rename
            // onto itself would do nothing, so it goes through a temporary name.
            const std::string a = CutBackSlash(destination), b = CutBackSlash(source);
            if (SameFolder(a, b) && EqualFoldingAscii(PathFileName(a), PathFileName(b)) && !ListedExactly(a)) {
                if (RenameThroughTemp(a, b)) return 0;
                if (unique) Tell(source, kCannotMove);
                return -1;
            }
            return 0; // a second name of the same file: nothing to move, nothing to delete
        }
        if (keep && IsPathExist(destination)) return -1;
        if (IsDirExist(source)) {
            // Within one file system a folder moves whole, by one rename: it keeps its identity
            // and its entries, and a kill leaves it on one side. Across file systems (or onto
            // a folder that is there, whose entries it joins) it is walked.
            if (!IsPathExist(destination) && RenameWholeFolder(destination, source) == 0) return 0;
            return WalkFolder(destination, source, unique, true);
        }
        bool replace = false;
        host::EntryStat target;
        if (PlainFileAt(destination, &target)) {
            if (unique) {
                if (!TakeNumberedName(destination, source, kCannotMove)) return -1;
            } else {
                if (!AsksReplace(destination)) return -1;
                if (!target.OwnerCanWrite()) return -1;
                replace = true;
            }
        }
        if (MoveOneEntry(destination, source, replace)) return 0;
        if (unique) Tell(source, kCannotMove);
        return -1;
    } catch (...) {
        return -1;
    }
}

bool AllDigits(std::string_view s)
{
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

} // namespace

int32_t CopyPath(const std::string& destination, const std::string& source)
{
    std::string d = destination;
    return Copy(d, source, false);
}

int32_t MovePath(const std::string& destination, const std::string& source)
{
    std::string d = destination;
    return Move(d, source, false);
}

int32_t MovePathKeep(const std::string& destination, const std::string& source)
{
    std::string d = destination;
    return Move(d, source, false, true);
}

int32_t CopyPathUnique(std::string& destination, const std::string& source)
{
    return Copy(destination, source, true);
}

int32_t MovePathUnique(std::string& destination, const std::string& source)
{
    return Move(destination, source, true);
}

size_t DuplicateNumberLength(std::string_view stem)
{
    if (stem.empty() || stem.back() != ')') return 0;
    // "?*(#)" to "?*(######)": at least one character before the bracket.
    for (size_t digits = 1; digits <= 6; ++digits) {
        if (stem.size() < digits + 3) break;
        const size_t open = stem.size() - digits - 2;
        if (stem[open] == '(' && AllDigits(stem.substr(open + 1, digits))) return digits + 2;
    }
    return 0;
}

std::string GetNumberedPath(std::string_view path)
{
    try {
        std::string p(path);
        if (p.size() > 1 && p.back() == '\\') p = CutBackSlash(p);
        std::string folder = PathDirName(p);
        if (folder.empty()) return {};
        if (folder.back() != '\\') folder += '\\';
        const std::string name = PathFileName(p);
        if (name.empty()) return {};
        std::string base = PathNoExt(name);
        const std::string e = PathExt(name);
        const std::string ext = e.empty() ? std::string() : "." + e;
        if (const size_t cut = DuplicateNumberLength(base); cut > 0) {
            base.resize(base.size() - cut);
            while (!base.empty() && base.back() == ' ') base.pop_back();
        }
        std::string candidate = folder + base + ext;
        if (!IsPathExist(candidate)) return candidate;
        for (int n = 1; n <= 9999; ++n) {
            candidate = folder + base + " (" + std::to_string(n) + ")" + ext;
            if (!IsPathExist(candidate)) return candidate;
        }
        return {};
    } catch (...) {
        return {};
    }
}

std::string GetFreePath(std::string_view path)
{
    try {
        if (path.empty()) return {};
        if (!IsPathExist(path)) return std::string(path);
        return GetNumberedPath(path);
    } catch (...) {
        return {};
    }
}

size_t LongestHostName(const std::string& path)
{
    const std::string root = PathRootName(path);
    if (root.size() == 2 && root[1] == ':' && std::isalpha(static_cast<unsigned char>(root[0])))
        if (const auto facts = platform::DriveTable::Instance().Volume(root[0]); facts && facts->maxNameLength > 0)
            return facts->maxNameLength;
    return 255;
}

// ---- FolderRenamer ----

namespace {

// The names of a listed folder and what each is, in one flat table whose slots hold short names
// themselves: a batch asks about two names between one rename and the next, when the system's
// own work has left little of the table in the processor's caches, and each question then
// reaches one slot instead of a bucket and a node.
class ListedNames {
public:
    void Clear()
    {
        slots_.clear();
        count_ = 0;
    }
    const host::EntryType* Find(std::string_view name) const
    {
        if (slots_.empty()) return nullptr;
        const size_t h = Hash(name);
        for (size_t i = h & Mask();; i = (i + 1) & Mask()) {
            const Slot& s = slots_[i];
            if (!s.used) return nullptr;
            if (s.hash == h && s.name == name) return &s.type;
        }
    }
    // The name's entry, made or replaced.
    void Set(std::string name, host::EntryType type)
    {
        if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
        const size_t h = Hash(name);
        for (size_t i = h & Mask();; i = (i + 1) & Mask()) {
            Slot& s = slots_[i];
            if (!s.used) {
                s.used = true;
                s.hash = h;
                s.name = std::move(name);
                s.type = type;
                ++count_;
                return;
            }
            if (s.hash == h && s.name == name) {
                s.type = type;
                return;
            }
        }
    }
    void Erase(std::string_view name)
    {
        if (slots_.empty()) return;
        const size_t h = Hash(name);
        size_t gap = h & Mask();
        for (;; gap = (gap + 1) & Mask()) {
            if (!slots_[gap].used) return;
            if (slots_[gap].hash == h && slots_[gap].name == name) break;
        }
        // The names after it in the run move back into the gap where their own place allows, so
        // that every name stays reachable from its place without marks for erased slots.
        for (size_t j = (gap + 1) & Mask(); slots_[j].used; j = (j + 1) & Mask()) {
            const size_t home = slots_[j].hash & Mask();
            if (((j - home) & Mask()) >= ((j - gap) & Mask())) {
                slots_[gap] = std::move(slots_[j]);
                gap = j;
            }
        }
        slots_[gap] = Slot{};
        --count_;
    }

private:
    struct Slot {
        size_t hash = 0;
        std::string name;
        host::EntryType type = host::EntryType::Unknown;
        bool used = false;
    };
    size_t Mask() const { return slots_.size() - 1; }
    static size_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }
    void Grow()
    {
        std::vector<Slot> old(std::max<size_t>(64, slots_.size() * 2));
        old.swap(slots_);
        count_ = 0;
        for (Slot& s : old)
            if (s.used) Set(std::move(s.name), s.type);
    }

    std::vector<Slot> slots_; // a power of two of them, at most three quarters used
    size_t count_ = 0;
};

} // namespace

struct FolderRenamer::Folder {
    std::string win;          // the Windows folder path as the caller gave it
    std::string host;         // its host path, no trailing "/"
    host::Dir dir;            // open when host is
    bool quick = false;       // the folder itself allows renames in it
    // The longest name component the folder's volume takes, in bytes of the host name: the
    // volume is asked once for the batch's folder, not once a file (the ask reads its free
    // space too). 0 until asked.
    size_t longestName = 0;
    // A large batch in one folder asks about every name twice (the new one free, the old one a
    // file): from kListAfter questions on, one listing answers for the entries it shows as
    // plain files and folders, and our own renames keep it current. A name it has not seen is
    // free; a rename that appeared there since is still refused by the no-replace rename. Any
    // other kind of entry, and every name after a rename by the general move, is asked of the
    // disk as before.
    static constexpr int kListAfter = 64;
    int asked = 0;
    bool listed = false;
    ListedNames entries;

    // The listing's word on a host name: File or Folder, Unknown when absent, nullopt when it
    // does not know (not listed, or a link or another kind of entry).
    std::optional<host::EntryType> Listed(const std::string& hostName)
    {
        if (!listed && ++asked >= kListAfter) List();
        if (!listed) return std::nullopt;
        const host::EntryType* type = entries.Find(hostName);
        if (!type) return host::EntryType::Unknown;
        if (*type == host::EntryType::File || *type == host::EntryType::Folder) return *type;
        return std::nullopt;
    }
    void List()
    {
        asked = 0;
        host::Dir list;
        if (host.empty() || list.Open(host) != 0) return;
        entries.Clear();
        host::DirEntry e;
        while (list.Next(e)) entries.Set(e.name, e.type);
        listed = true;
    }
    void Forget()
    {
        listed = false;
        entries.Clear();
    }

    // The host form of a plain entry name of this folder; "" for anything else (a path, "."),
    // which then goes the general way.
    static std::string HostName(const std::string& name)
    {
        if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("\\/\0", 3)) != std::string::npos)
            return {};
        return platform::WinNameToHost(name);
    }
};

FolderRenamer::FolderRenamer() = default;
FolderRenamer::~FolderRenamer() = default;

FolderRenamer::Folder* FolderRenamer::Enter(const std::string& folder)
{
    if (folder_ && folder_->win == folder) return folder_.get();
    folder_ = std::make_unique<Folder>();
    Folder& f = *folder_;
    f.win = folder;
    // Only a folder path ("X:\dir\") whose entries' host paths are its own host path and
    // their names (a hidden mount point has none).
    if (folder.size() < 3 || folder.back() != '\\' || folder[1] != ':') return &f;
    f.host = HostOf(folder);
    if (f.host.empty() || f.dir.Open(f.host) != 0) {
        f.host.clear();
        return &f;
    }
    // What renaming any entry of the folder asks of the folder itself (CanRenamePath).
    host::EntryStat st;
    if (kvdisk::VolumeReadOnly(folder) || !host::MayWrite(f.host) || !host::MaySearch(f.host) ||
        f.dir.Stat("", st) != 0 || st.immutable || st.appendOnly)
        return &f;
    f.quick = true;
    return &f;
}

int32_t FolderRenamer::Rename(const std::string& folder, const std::string& name, const std::string& newName)
{
    try {
        const auto general = [&] { return MovePathKeep(folder + newName, folder + name); };
        Folder* f = Enter(folder);
        const std::string from = Folder::HostName(name), to = Folder::HostName(newName);
        // The same name (FileNameComp is 0 only for the same bytes) is the general move's case.
        if (!f->quick || from.empty() || to.empty() || newName == name) return general();
        // A folder (or a link to one) is walked by the general move. Anything else is renamed
        // at once, never over an entry; a rename refused (an entry at the new name, a lock,
        // stickiness, a mount point, another file system) changed nothing, and the general
        // move then decides and says why, as it would have.
        if (f->Listed(from) != host::EntryType::File) {
            host::EntryStat self;
            if (f->dir.Stat(from.c_str(), self, true) != 0 || self.IsFolder()) {
                f->Forget();
                return general();
            }
        }
        // The entry's place in the listing moves to its new name, as it is, before the rename:
        // the names just asked about are still at hand then, and a refused rename forgets the
        // whole listing anyway.
        if (f->listed) {
            const host::EntryType* was = f->entries.Find(from);
            const host::EntryType type = was ? *was : host::EntryType::Unknown;
            f->entries.Erase(from);
            f->entries.Set(to, type);
        }
        if (f->dir.Rename(from.c_str(), to.c_str(), true) == 0) return 0;
        f->Forget();
        return general();
    } catch (...) {
        // The listing may have taken a rename that was not made.
        if (folder_) folder_->Forget();
        return -1;
    }
}

bool FolderRenamer::NameFits(const std::string& folder, const std::string& newName)
{
    try {
        Folder* f = Enter(folder);
        if (f->longestName == 0) f->longestName = LongestHostName(folder);
        return platform::WinNameToHost(newName).size() <= f->longestName;
    } catch (...) {
        return false;
    }
}

bool FolderRenamer::Taken(const std::string& folder, const std::string& name)
{
    try {
        Folder* f = Enter(folder);
        const std::string h = Folder::HostName(name);
        if (!f->host.empty() && !h.empty()) {
            const std::optional<host::EntryType> listed = f->Listed(h);
            if (listed == host::EntryType::Unknown) return false;
            if (listed == host::EntryType::File) return true;
            host::EntryStat st;
            if (f->dir.Stat(h.c_str(), st, true) != 0) return false;
            // A mount point may have no Windows path of its own: the general test decides.
            if (!f->dir.IsMountRoot(h.c_str())) return st.IsFile() || st.IsFolder();
        }
    } catch (...) {
    }
    const std::string path = folder + name;
    return DiskFileExist(path) || DiskDirExist(path);
}
