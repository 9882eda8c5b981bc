#include "RecycleBin.h"

#include "DriveTable.h"
#include "HostFile.h"
#include "ProcessStart.h"
#include "SystemServices.h"
#include "TextCodec.h"
#ifdef KAVREL_TEST_HOOKS
#include "TrashLimit.h"
#endif

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cctype>
#include <cerrno>
#include <climits>
#include <mutex>
#include <set>
#include <utility>

namespace platform {

namespace {

namespace hf = platform::host;

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool IsRealDir(const std::string& path)
{
    hf::EntryStat st;
    return hf::StatPath(path, st, false) == 0 && st.IsFolder();
}

// Makes a private folder unless it exists; true when a real folder (no link) is there after.
bool EnsurePrivateDir(const std::string& path)
{
    const int rc = hf::MakeFolder(path);
    if (rc == 0) {
        hf::Dir parent;
        if (parent.Open(ParentOf(path)) != 0 || parent.SetMode(BaseOf(path).c_str(), 0700) != 0) return false;
    } else if (rc != EEXIST) {
        return false;
    }
    return IsRealDir(path);
}

std::string Uid()
{
    return std::to_string(hf::EffectiveUserId());
}

// The shared trash "$topdir/.Trash" may be used only when it is a real folder with the sticky bit.
bool SharedTrashUsable(const std::string& topdir)
{
    hf::EntryStat st;
    return hf::StatPath(Join(topdir, ".Trash"), st, false) == 0 && st.IsFolder() && (st.mode & 01000);
}

// A trash folder of a volume is the user's only when it is a real folder (no link) that the
// user owns: another user's folder is neither filled nor emptied.
bool OwnTrashDir(const std::string& path)
{
    hf::EntryStat st;
    return hf::StatPath(path, st, false) == 0 && st.IsFolder() && st.uid == hf::EffectiveUserId();
}

// The existing trash folders of a volume's top folder.
std::vector<std::string> TopdirTrashes(const std::string& topdir)
{
    std::vector<std::string> out;
    if (SharedTrashUsable(topdir)) {
        const std::string own = Join(Join(topdir, ".Trash"), Uid());
        if (OwnTrashDir(own)) out.push_back(own);
    }
    const std::string own = Join(topdir, ".Trash-" + Uid());
    if (OwnTrashDir(own)) out.push_back(own);
    return out;
}

// The trash for an item on a volume other than the home trash's: the shared one when usable,
// else the user's own, made when missing.
std::string TopdirTrashFor(const std::string& topdir)
{
    if (SharedTrashUsable(topdir)) {
        const std::string own = Join(Join(topdir, ".Trash"), Uid());
        if (EnsurePrivateDir(own) && OwnTrashDir(own)) return own;
    }
    const std::string own = Join(topdir, ".Trash-" + Uid());
    if (EnsurePrivateDir(own) && OwnTrashDir(own)) return own;
    return {};
}

// The highest folder above (and including) folder that is still on device dev.
std::string TopdirOf(std::string folder, uint64_t dev)
{
    while (folder != "/") {
        const std::string up = ParentOf(folder);
        hf::EntryStat st;
        if (hf::StatPath(up, st) != 0 || st.device != dev) break;
        folder = up;
    }
    return folder;
}

// Device of the nearest existing entry at or above path.
std::optional<uint64_t> DeviceAt(std::string path)
{
    for (;;) {
        hf::EntryStat st;
        const int rc = hf::StatPath(path, st);
        if (rc == 0) return st.device;
        if (rc != ENOENT || path == "/" || path.empty()) return std::nullopt;
        path = ParentOf(path);
    }
}

// "name" for the first try, then "stem.2.ext", "stem.3.ext", ...
std::string TrashName(const std::string& base, int n)
{
    if (n == 1) return base;
    const size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) return base + "." + std::to_string(n);
    return base.substr(0, dot) + "." + std::to_string(n) + base.substr(dot);
}

// Cuts a name so that it and ".trashinfo" plus a counter fit one name component, at a UTF-8
// character boundary.
std::string FitName(std::string base)
{
    constexpr size_t kMax = NAME_MAX - sizeof(".trashinfo") - 12;
    if (base.size() <= kMax) return base;
    size_t cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    return base.substr(0, cut);
}

// Removes one entry of a folder for good; folders are emptied first. Links are removed, never
// followed, and a folder of another volume is not entered.
bool RemoveEntry(const hf::Dir& dir, const char* name, uint64_t dev)
{
    hf::EntryStat st;
    if (const int rc = dir.Stat(name, st, false); rc != 0) return rc == ENOENT;
    if (!st.IsFolder()) return dir.RemoveFile(name) == 0;
    if (st.device != dev || dir.IsMountRoot(name)) return false;
    // A folder trashed read-only must still be emptied.
    if ((st.mode & 0700) != 0700) dir.SetMode(name, st.mode | 0700);
    hf::Dir sub;
    if (dir.OpenSub(name, sub) != 0) return false;
    std::vector<std::string> names;
    hf::DirEntry e;
    while (sub.Next(e)) names.emplace_back(e.name);
    bool ok = sub.ListError() == 0;
    for (const auto& n : names) ok = RemoveEntry(sub, n.c_str(), dev) && ok;
    sub.Close();
    return dir.RemoveFolder(name) == 0 && ok;
}

// Removes every entry of a folder (which itself stays); a missing folder is empty.
bool ClearFolder(const std::string& folder)
{
    hf::EntryStat st;
    if (const int rc = hf::StatPath(folder, st, false); rc != 0) return rc == ENOENT;
    if (!st.IsFolder()) return false;
    hf::Dir dir;
    if (dir.Open(folder) != 0) return false;
    std::vector<std::string> names;
    hf::DirEntry e;
    while (dir.Next(e)) names.emplace_back(e.name);
    bool ok = dir.ListError() == 0;
    for (const auto& n : names) ok = RemoveEntry(dir, n.c_str(), st.device) && ok;
    return ok;
}

// Percent-encoding of a path for the Path key: every byte but unreserved characters and "/",
// taken as it is, so that a name that is no UTF-8 (CP932 bytes) keeps its bytes.
std::string EncodePath(const std::string& path) { return PercentEncode(path, "/"); }

#ifdef KAVREL_TEST_HOOKS
// The test build searches only the volumes a test names (TrashLimit.h).
bool AtOrBelow(const std::string& path, const std::string& folder)
{
    if (folder == "/") return !path.empty() && path.front() == '/';
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

std::mutex g_limitMutex;
std::optional<TrashSearchLimit> g_limit;

bool DriveSearched(char letter)
{
    std::lock_guard lock(g_limitMutex);
    return !g_limit || g_limit->letters.find(letter) != std::string::npos;
}
#else
constexpr bool DriveSearched(char) { return true; }
#endif

// The mount points whose volumes' trashes count: every one of the machine, read anew each
// time (a volume mounted a moment ago counts at once).
std::vector<std::string> SearchedMounts()
{
#ifndef KAVREL_TEST_HOOKS
    return MountedFolders();
#else
    std::optional<TrashSearchLimit> limit;
    {
        std::lock_guard lock(g_limitMutex);
        limit = g_limit;
    }
    if (!limit) return MountedFolders();
    if (limit->mountinfo.empty()) return {};
    std::vector<std::string> out;
    for (auto& m : MountedFolders(limit->mountinfo))
        if (AtOrBelow(m, limit->mountsUnder)) out.push_back(std::move(m));
    return out;
#endif
}

// The drive letter a host folder shows under, 0 when none.
char LetterOfHost(const std::string& hostPath)
{
    const std::string win = WinPath(hostPath);
    return win.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(win[0])));
}

} // namespace

#ifdef KAVREL_TEST_HOOKS
void LimitTrashSearchForTests(std::optional<TrashSearchLimit> limit)
{
    std::lock_guard lock(g_limitMutex);
    g_limit = std::move(limit);
}

void LimitTrashDrivesForTests(std::optional<std::string> letters)
{
    LimitTrashSearchForTests(letters ? std::optional<TrashSearchLimit>(TrashSearchLimit{*letters, {}, "/"}) : std::nullopt);
}
#endif

std::string HomeTrashFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return {};
    return (data + QStringLiteral("/Trash")).toStdString();
}

TrashOutcome MoveToTrash(const std::string& hostPathIn)
{
    std::string path = hostPathIn;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty() || path.front() != '/') return TrashOutcome::Failed;
    if (path == "/") return TrashOutcome::Refused;

    hf::EntryStat st;
    if (const int rc = hf::StatPath(path, st, false); rc != 0)
        return rc == ENOENT || rc == ENOTDIR ? TrashOutcome::Missing : TrashOutcome::Failed;
    const std::string base = BaseOf(path);
    if (base == "." || base == "..") return TrashOutcome::Failed;
    // The real folder the entry sits in, so that the volume's top folder is found on real paths.
    const std::string parent = QFileInfo(QString::fromStdString(ParentOf(path))).canonicalFilePath().toStdString();
    if (parent.empty()) return TrashOutcome::Failed;
    const std::string item = Join(parent, base);
    hf::Dir parentDir;
    hf::EntryStat pst;
    if (parentDir.Open(parent) != 0 || parentDir.Stat("", pst) != 0) return TrashOutcome::Failed;
    // A mount point is the root of a volume.
    if (parentDir.IsMountRoot(base.c_str()) || (st.IsFolder() && st.device != pst.device)) return TrashOutcome::Refused;

    std::string trash;
    std::string recorded; // the Path value before encoding
    const std::string home = HomeTrashFolder();
    const std::optional<uint64_t> homeDev = home.empty() ? std::nullopt : DeviceAt(home);
    if (homeDev && *homeDev == pst.device) {
        // Items of the home trash's volume go there or nowhere.
        hf::EntryStat hst;
        if (const int rc = hf::StatPath(home, hst); rc != 0) {
            if (rc != ENOENT || hf::MakeFolders(ParentOf(home)) != 0 || !EnsurePrivateDir(home)) return TrashOutcome::Failed;
        } else if (!hst.IsFolder()) {
            return TrashOutcome::Failed;
        }
        trash = home;
        recorded = item;
    } else {
        const std::string topdir = TopdirOf(parent, pst.device);
        trash = TopdirTrashFor(topdir);
        if (trash.empty()) return TrashOutcome::Failed;
        recorded = topdir == "/" ? item.substr(1) : item.substr(topdir.size() + 1);
    }
    const std::string files = Join(trash, "files");
    const std::string info = Join(trash, "info");
    if (!EnsurePrivateDir(files) || !EnsurePrivateDir(info)) return TrashOutcome::Failed;

    const std::string fitted = FitName(base);
    const std::string text = "[Trash Info]\nPath=" + EncodePath(recorded) + "\nDeletionDate=" +
                             Now().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toStdString() + "\n";
    for (int n = 1; n < 10000; ++n) {
        const std::string name = TrashName(fitted, n);
        const std::string infoFile = Join(info, name + ".trashinfo");
        // The .trashinfo file is made first, exclusively: it reserves the name.
        if (const int rc = hf::CreateNewFile(infoFile); rc != 0) {
            if (rc == EEXIST) continue;
            return TrashOutcome::Failed;
        }
        if (hf::WriteFileAtomic(infoFile, text) != 0) {
            hf::RemoveFile(infoFile);
            return TrashOutcome::Failed;
        }
        const int rc = hf::Rename(item, Join(files, name), true);
        if (rc == 0) return TrashOutcome::Moved;
        hf::RemoveFile(infoFile);
        if (rc == EEXIST) continue; // an orphan in files: take the next name
        return TrashOutcome::Failed;
    }
    return TrashOutcome::Failed;
}

std::optional<std::vector<std::string>> TrashFolders(std::string_view winRoot)
{
    std::vector<std::string> candidates;
    const std::string home = HomeTrashFolder();
    const std::vector<std::string> mounts = SearchedMounts();
    if (winRoot.empty()) {
        if (!home.empty() && IsRealDir(home)) candidates.push_back(home);
        for (const VolumeFacts& v : DriveTable::Instance().Drives())
            if (DriveSearched(v.letter))
                for (auto& t : TopdirTrashes(v.hostRoot)) candidates.push_back(std::move(t));
        // Volumes without a letter of their own (a disk at /data, a loop mount) have trashes too.
        for (const auto& m : mounts)
            for (auto& t : TopdirTrashes(m)) candidates.push_back(std::move(t));
    } else {
        if (winRoot.size() < 2 || winRoot[1] != ':') return std::nullopt;
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(winRoot[0])));
        const std::optional<VolumeFacts> v = DriveTable::Instance().Volume(letter);
        if (!v) return std::nullopt;
        if (!home.empty() && IsRealDir(home) && LetterOfHost(home) == letter) candidates.push_back(home);
        for (auto& t : TopdirTrashes(v->hostRoot)) candidates.push_back(std::move(t));
        // A volume mounted inside the drive's folders shows as a folder of that drive.
        for (const auto& m : mounts)
            if (LetterOfHost(m) == letter)
                for (auto& t : TopdirTrashes(m)) candidates.push_back(std::move(t));
    }
    // One trash may be reached twice (a drive mounted inside another's folder, the home trash on C:).
    std::set<std::pair<uint64_t, uint64_t>> seen;
    std::vector<std::string> out;
    for (auto& c : candidates) {
        hf::EntryStat st;
        if (hf::StatPath(c, st) != 0) continue;
        if (seen.insert({st.device, st.inode}).second) out.push_back(std::move(c));
    }
    return out;
}

int64_t CountTrashItems(const std::vector<std::string>& trashFolders)
{
    int64_t count = 0;
    for (const auto& trash : trashFolders) {
        hf::Dir dir;
        if (const int rc = dir.Open(Join(trash, "files")); rc != 0) {
            if (rc == ENOENT) continue;
            return -1;
        }
        hf::DirEntry e;
        while (dir.Next(e)) ++count;
        if (dir.ListError() != 0) return -1;
    }
    return count;
}

bool EmptyTrashFolders(const std::vector<std::string>& trashFolders)
{
    bool ok = true;
    for (const auto& trash : trashFolders) {
        ok = ClearFolder(Join(trash, "files")) && ok;
        ok = ClearFolder(Join(trash, "info")) && ok;
        if (const int rc = hf::RemoveFile(Join(trash, "directorysizes")); rc != 0 && rc != ENOENT) ok = false;
    }
    return ok;
}

bool OpenTrashWindow(std::function<void()> failed)
{
    // xdg-open starts at once whatever the desktop; where nothing opens "trash:" it ends with
    // a failure a moment later, and where it runs the file manager itself it ends with it.
    return StartWatched("xdg-open", {"trash:///"}, {}, [failed = std::move(failed)](bool succeeded) {
               if (!succeeded && failed) failed();
           }) != 0;
}

bool ShowTrashProperties(std::function<void()> failed)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                           QStringLiteral("/org/freedesktop/FileManager1"),
                                                           QStringLiteral("org.freedesktop.FileManager1"),
                                                           QStringLiteral("ShowItemProperties"));
        call << QStringList{QStringLiteral("trash:///")} << QString();
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage) return true;
    }
    return OpenTrashWindow(std::move(failed));
}

} // namespace platform
