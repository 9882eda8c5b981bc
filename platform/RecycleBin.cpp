#include "RecycleBin.h"

#include "DriveTable.h"
#include "SystemServices.h"

#include <QDBusConnection>
#include <QDir>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>

namespace platform {

namespace {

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
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes a private folder unless it exists; true when a real folder (no link) is there after.
bool EnsurePrivateDir(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return IsRealDir(path);
}

std::string Uid()
{
    return std::to_string(static_cast<unsigned long>(::getuid()));
}

// The shared trash "$topdir/.Trash" may be used only when it is a real folder with the sticky bit.
bool SharedTrashUsable(const std::string& topdir)
{
    struct stat st {};
    return ::lstat(Join(topdir, ".Trash").c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
}

// The existing trash folders of a volume's top folder.
std::vector<std::string> TopdirTrashes(const std::string& topdir)
{
    std::vector<std::string> out;
    if (SharedTrashUsable(topdir)) {
        const std::string own = Join(Join(topdir, ".Trash"), Uid());
        if (IsRealDir(own)) out.push_back(own);
    }
    const std::string own = Join(topdir, ".Trash-" + Uid());
    if (IsRealDir(own)) out.push_back(own);
    return out;
}

// The trash for an item on a volume other than the home trash's: the shared one when usable,
// else the user's own, made when missing.
std::string TopdirTrashFor(const std::string& topdir)
{
    if (SharedTrashUsable(topdir)) {
        const std::string own = Join(Join(topdir, ".Trash"), Uid());
        if (EnsurePrivateDir(own)) return own;
    }
    const std::string own = Join(topdir, ".Trash-" + Uid());
    struct stat st {};
    if (EnsurePrivateDir(own) && ::lstat(own.c_str(), &st) == 0 && st.st_uid == ::getuid()) return own;
    return {};
}

// The highest folder above (and including) folder that is still on device dev.
std::string TopdirOf(std::string folder, dev_t dev)
{
    while (folder != "/") {
        const std::string up = ParentOf(folder);
        struct stat st {};
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != dev) break;
        folder = up;
    }
    return folder;
}

// Device of the nearest existing folder at or above path.
std::optional<dev_t> DeviceAt(std::string path)
{
    for (;;) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) return st.st_dev;
        if (errno != ENOENT || path == "/" || path.empty()) return std::nullopt;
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

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Removes one entry under dirFd for good; folders are emptied first. Links are removed, never
// followed, and a folder of another volume is not entered.
bool RemoveEntry(int dirFd, const char* name, dev_t dev)
{
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
    if (st.st_dev != dev) return false;
    // A folder trashed read-only must still be emptied.
    if ((st.st_mode & S_IRWXU) != S_IRWXU) ::fchmodat(dirFd, name, (st.st_mode & 07777) | S_IRWXU, 0);
    bool ok = true;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    if (DIR* dir = ::fdopendir(fd)) {
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(dir)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        for (const auto& n : names) ok = RemoveEntry(::dirfd(dir), n.c_str(), dev) && ok;
        ::closedir(dir);
    } else {
        ::close(fd);
        return false;
    }
    return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 && ok;
}

// Removes every entry of a folder (which itself stays); a missing folder is empty.
bool ClearFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    bool ok = true;
    for (const auto& n : names) ok = RemoveEntry(::dirfd(dir), n.c_str(), st.st_dev) && ok;
    ::closedir(dir);
    return ok;
}

// Percent-encoding of a path for the Path key: everything but unreserved characters and "/".
std::string EncodePath(const std::string& path)
{
    const QByteArray enc = QUrl::toPercentEncoding(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())), "/");
    return enc.toStdString();
}

std::mutex g_limitMutex;
std::optional<std::string> g_limitLetters;

bool DriveSearched(char letter)
{
    std::lock_guard lock(g_limitMutex);
    return !g_limitLetters || g_limitLetters->find(letter) != std::string::npos;
}

} // namespace

void LimitTrashDrivesForTests(std::optional<std::string> letters)
{
    std::lock_guard lock(g_limitMutex);
    g_limitLetters = std::move(letters);
}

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

    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? TrashOutcome::Missing : TrashOutcome::Failed;
    // The real folder the entry sits in, so that the volume's top folder is found on real paths.
    char* real = ::realpath(ParentOf(path).c_str(), nullptr);
    if (!real) return TrashOutcome::Failed;
    const std::string parent = real;
    std::free(real);
    const std::string base = BaseOf(path);
    if (base == "." || base == "..") return TrashOutcome::Failed;
    const std::string item = Join(parent, base);
    struct stat pst {};
    if (::stat(parent.c_str(), &pst) != 0) return TrashOutcome::Failed;
    // A mount point is the root of a volume.
    if (S_ISDIR(st.st_mode) && (st.st_dev != pst.st_dev || st.st_ino == pst.st_ino)) return TrashOutcome::Refused;

    std::string trash;
    std::string recorded; // the Path value before encoding
    const std::string home = HomeTrashFolder();
    const std::optional<dev_t> homeDev = home.empty() ? std::nullopt : DeviceAt(home);
    if (homeDev && *homeDev == pst.st_dev) {
        // Items of the home trash's volume go there or nowhere.
        struct stat hst {};
        if (::stat(home.c_str(), &hst) != 0) {
            if (errno != ENOENT) return TrashOutcome::Failed;
            QString parentData = QString::fromStdString(ParentOf(home));
            if (!QDir().mkpath(parentData) || !EnsurePrivateDir(home)) return TrashOutcome::Failed;
        } else if (!S_ISDIR(hst.st_mode)) {
            return TrashOutcome::Failed;
        }
        trash = home;
        recorded = item;
    } else {
        const std::string topdir = TopdirOf(parent, pst.st_dev);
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
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return TrashOutcome::Failed;
        }
        const bool written = WriteAll(fd, text);
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            ::unlink(infoFile.c_str());
            return TrashOutcome::Failed;
        }
        const std::string target = Join(files, name);
        if (::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return TrashOutcome::Moved;
        const int err = errno;
        ::unlink(infoFile.c_str());
        if (err == EEXIST) continue; // an orphan in files: take the next name
        return TrashOutcome::Failed;
    }
    return TrashOutcome::Failed;
}

std::optional<std::vector<std::string>> TrashFolders(std::string_view winRoot)
{
    std::vector<std::string> candidates;
    const std::string home = HomeTrashFolder();
    if (winRoot.empty()) {
        if (!home.empty() && IsRealDir(home)) candidates.push_back(home);
        for (const VolumeFacts& v : DriveTable::Instance().Drives())
            if (DriveSearched(v.letter))
                for (auto& t : TopdirTrashes(v.hostRoot)) candidates.push_back(std::move(t));
    } else {
        if (winRoot.size() < 2 || winRoot[1] != ':') return std::nullopt;
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(winRoot[0])));
        const std::optional<VolumeFacts> v = DriveTable::Instance().Volume(letter);
        if (!v) return std::nullopt;
        if (!home.empty() && IsRealDir(home)) {
            const std::string win = WinPath(home);
            if (!win.empty() && std::toupper(static_cast<unsigned char>(win[0])) == letter) candidates.push_back(home);
        }
        for (auto& t : TopdirTrashes(v->hostRoot)) candidates.push_back(std::move(t));
    }
    // One trash may be reached twice (a drive mounted inside another's folder, the home trash on C:).
    std::set<std::pair<dev_t, ino_t>> seen;
    std::vector<std::string> out;
    for (auto& c : candidates) {
        struct stat st {};
        if (::stat(c.c_str(), &st) != 0) continue;
        if (seen.insert({st.st_dev, st.st_ino}).second) out.push_back(std::move(c));
    }
    return out;
}

int64_t CountTrashItems(const std::vector<std::string>& trashFolders)
{
    int64_t count = 0;
    for (const auto& trash : trashFolders) {
        const std::string files = Join(trash, "files");
        DIR* dir = ::opendir(files.c_str());
        if (!dir) {
            if (errno == ENOENT) continue;
            return -1;
        }
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view n = e->d_name;
            if (n != "." && n != "..") ++count;
        }
        ::closedir(dir);
    }
    return count;
}

bool EmptyTrashFolders(const std::vector<std::string>& trashFolders)
{
    bool ok = true;
    for (const auto& trash : trashFolders) {
        ok = ClearFolder(Join(trash, "files")) && ok;
        ok = ClearFolder(Join(trash, "info")) && ok;
        if (::unlink(Join(trash, "directorysizes").c_str()) != 0 && errno != ENOENT) ok = false;
    }
    return ok;
}

bool OpenTrashWindow()
{
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QStringLiteral("trash:///")});
}

bool ShowTrashProperties()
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
    return OpenTrashWindow();
}

} // namespace platform
