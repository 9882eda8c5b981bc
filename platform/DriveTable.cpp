#include "DriveTable.h"

#include "BlockIdentity.h"
#include "SettingsStore.h"
#include "TextCodec.h"
#include "HostFile.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace platform {

namespace {

// The settings section that keeps each volume's letter, keyed by the volume's identity.
constexpr const char* kLetterSection = "Platform\\DriveLetters";

constexpr std::string_view kWinReserved = "\\:*?\"<>|";

// ---------------------------------------------------------------- name escapes

// The characters WinNameToHost turns back into something else.
bool IsEscapeChar(char32_t cp)
{
    if (cp >= 0xF780 && cp <= 0xF7FF) return true;
    return cp >= 0xF000 && cp < 0xF080 && kWinReserved.find(static_cast<char>(cp - 0xF000)) != std::string_view::npos;
}

// ---------------------------------------------------------------- host paths

// Absolute host path → its components, "." dropped and ".." resolved; nullopt when relative
// or holding a NUL.
std::optional<std::vector<std::string>> HostComponents(std::string_view path)
{
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        const size_t j = std::min(path.find('/', i), path.size());
        const std::string_view c = path.substr(i, j - i);
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!c.empty() && c != ".") {
            parts.emplace_back(c);
        }
        i = j + 1;
    }
    return parts;
}

std::string JoinHost(const std::vector<std::string>& parts)
{
    if (parts.empty()) return "/";
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out;
}

std::string NormalHost(std::string_view path)
{
    const auto parts = HostComponents(path);
    return parts ? JoinHost(*parts) : std::string();
}

// True when path equals root or lies below it (whole components).
bool Within(std::string_view path, std::string_view root)
{
    if (root == "/") return true;
    return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

// ---------------------------------------------------------------- mountinfo

struct Mount {
    std::string point;
    std::string device; // "major:minor" of the file system: the same for every mount of one volume
    std::string root; // the folder of the file system mounted there ("/" unless a bind mount)
    std::string fsType;
    std::string source;
    std::string options;
};

// mountinfo writes blanks, tabs, newlines and backslashes as \ooo.
std::string UnescapeOctal(std::string_view s)
{
    const auto oct = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && oct(s[i + 1]) && oct(s[i + 2]) && oct(s[i + 3])) {
            out += static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<Mount> ReadMountinfo(const std::string& file)
{
    std::vector<Mount> mounts;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::vector<std::string> f;
        for (std::string w; ls >> w;) f.push_back(w);
        // id parent major:minor root point options [optional...] - type source superoptions
        const auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 6 || dash == f.end() || f.end() - dash < 3 || dash - f.begin() < 6) continue;
        Mount m;
        m.device = f[2];
        m.root = UnescapeOctal(f[3]);
        m.point = NormalHost(UnescapeOctal(f[4]));
        m.options = f[5];
        m.fsType = UnescapeOctal(dash[1]);
        m.source = UnescapeOctal(dash[2]);
        if (m.point.empty()) continue;
        // A later mount on the same point covers the earlier one.
        mounts.erase(std::remove_if(mounts.begin(), mounts.end(), [&](const Mount& o) { return o.point == m.point; }),
                     mounts.end());
        mounts.push_back(std::move(m));
    }
    return mounts;
}

bool IsPseudoFsType(const std::string& t)
{
    static const std::set<std::string> kPseudo = {
        "proc",      "sysfs",     "devtmpfs",   "devpts",     "cgroup",      "cgroup2",     "securityfs",
        "pstore",    "bpf",       "debugfs",    "tracefs",    "configfs",    "fusectl",     "mqueue",
        "hugetlbfs", "autofs",    "binfmt_misc", "efivarfs",  "rpc_pipefs",  "nsfs",        "squashfs",
        "overlay",   "selinuxfs", "nfsd",       "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs",
    };
    return kPseudo.count(t) != 0;
}

bool IsNetworkFsType(const std::string& t)
{
    return t == "nfs" || t == "nfs4" || t == "cifs" || t == "smb3" || t == "smbfs" || t == "sshfs" ||
           t == "fuse.sshfs";
}

bool IsOpticalFsType(const std::string& t)
{
    return t == "iso9660" || t == "udf";
}

bool UnderSystemFolder(const std::string& point)
{
    if (Within(point, "/run/media")) return false;
    return Within(point, "/proc") || Within(point, "/sys") || Within(point, "/dev") || Within(point, "/run");
}

bool UnderUserMountFolder(const std::string& point)
{
    return (point != "/media" && Within(point, "/media")) || (point != "/run/media" && Within(point, "/run/media")) ||
           Within(point, "/mnt");
}

bool HasOption(const std::string& options, std::string_view opt)
{
    size_t i = 0;
    while (i <= options.size()) {
        const size_t j = std::min(options.find(',', i), options.size());
        if (std::string_view(options).substr(i, j - i) == opt) return true;
        i = j + 1;
    }
    return false;
}

// ---------------------------------------------------------------- volume identity

std::string Canonical(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(path, ec);
    return ec ? fs::path(path).lexically_normal().string() : p.string();
}

// udev writes unsafe characters of labels as \xNN.
std::string UnescapeHex(std::string_view s)
{
    std::string out;
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && hex(s[i + 2]) >= 0 && hex(s[i + 3]) >= 0) {
            out += static_cast<char>(hex(s[i + 2]) * 16 + hex(s[i + 3]));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Canonical device path → name of its link in a /dev/disk/by-* folder.
std::map<std::string, std::string> ReadDiskLinks(const std::string& folder, bool hexEscaped)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code lec;
        const fs::path target = fs::read_symlink(it->path(), lec);
        if (lec) continue;
        const fs::path abs = target.is_absolute() ? target : it->path().parent_path() / target;
        const std::string name = it->path().filename().string();
        out[Canonical(abs.lexically_normal().string())] = hexEscaped ? UnescapeHex(name) : name;
    }
    return out;
}

bool ReadRemovable(const std::string& sysBlock, const std::string& device)
{
    const std::string base = fs::path(device).filename().string();
    if (base.empty()) return false;
    auto flag = [](const fs::path& file) {
        std::ifstream in(file);
        int v = 0;
        return static_cast<bool>(in >> v) && v == 1;
    };
    std::error_code ec;
    if (fs::exists(fs::path(sysBlock) / base / "removable", ec)) return flag(fs::path(sysBlock) / base / "removable");
    for (fs::directory_iterator it(sysBlock, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (fs::exists(it->path() / base, e2)) return flag(it->path() / "removable");
    }
    return false;
}

uint32_t Fnv1a(std::string_view s)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

bool AllHex(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// FAT keeps its "XXXX-XXXX" serial; NTFS has 64 bits of which the system shows the low 32;
// every other UUID is folded by hash.
uint32_t SerialFromUuid(const std::string& uuid)
{
    if (uuid.size() == 9 && uuid[4] == '-' && AllHex(uuid.substr(0, 4)) && AllHex(uuid.substr(5)))
        return static_cast<uint32_t>(std::stoul(uuid.substr(0, 4) + uuid.substr(5), nullptr, 16));
    if (uuid.size() == 16 && AllHex(uuid)) return static_cast<uint32_t>(std::stoull(uuid.substr(8), nullptr, 16));
    return Fnv1a(uuid);
}

using DiskLinks = std::map<std::string, std::string>;
// What each device said of itself, by device path: a device mounted more than once (bind
// mounts, the same medium at two places) is asked once.
using DeviceIdentities = std::map<std::string, BlockIdentity>;

// What a mount's device says of itself: its UUID and label as udev's links name them, else (a
// device they do not name: a machine without udev, a container) as its superblock holds them,
// so that a file system is known by its mount point only where the device cannot be read.
// Nothing for a network volume or a source that is no device path.
BlockIdentity DeviceNames(const Mount& m, const std::string& device, const DiskLinks& uuids, const DiskLinks& labels,
                          DeviceIdentities& known)
{
    if (device.empty() || IsNetworkFsType(m.fsType)) return {};
    auto [it, fresh] = known.try_emplace(device);
    if (!fresh) return it->second;
    BlockIdentity& out = it->second;
    if (const auto link = uuids.find(device); link != uuids.end()) out.uuid = link->second;
    if (const auto link = labels.find(device); link != labels.end()) out.label = link->second;
    if (out.uuid.empty() && out.label.empty()) out = ReadBlockIdentity(device);
    return out;
}

// A file system's identity: its UUID, else its label and type, else a network volume's source,
// else its mount point.
std::string FileSystemIdentity(const Mount& m, const std::string& uuid, const std::string& label)
{
    if (!uuid.empty()) return "uuid:" + uuid;
    if (!label.empty()) return "label:" + label + "|" + m.fsType;
    if (IsNetworkFsType(m.fsType)) return "net:" + m.source;
    return "mount:" + m.point;
}

// Settings keys must not hold the store's separators: everything but letters, digits and
// ". _ -" is written as %XX.
std::string IdentityKey(const std::string& identity)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : identity) {
        if (std::isalnum(c) || c == '.' || c == '_' || c == '-') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

DriveType TypeOf(const Mount& m, bool removable)
{
    if (m.point == "/") return DriveType::Fixed;
    if (IsOpticalFsType(m.fsType)) return DriveType::CdRom;
    if (IsNetworkFsType(m.fsType)) return DriveType::Remote;
    if (m.fsType == "tmpfs" || m.fsType == "ramfs") return DriveType::RamDisk;
    return removable ? DriveType::Removable : DriveType::Fixed;
}

struct Entry {
    std::string_view point; // normalised host folder, owned by the table (valid under its lock)
    char letter = 0;        // 0: a hidden mount (pseudo, or a volume without a letter of its own)
};

} // namespace

// ---------------------------------------------------------------- name escapes (public)

std::string HostNameToWin(std::string_view hostName)
{
    std::string out;
    out.reserve(hostName.size());
    for (size_t i = 0; i < hostName.size();) {
        size_t n = 0;
        const char32_t cp = DecodeUtf8At(hostName, i, &n);
        if (n == 1 && cp >= 0x80) { // a byte of no valid sequence
            AppendUtf8(out, 0xF700 + cp);
        } else if (cp < 0x80 && kWinReserved.find(static_cast<char>(cp)) != std::string_view::npos) {
            AppendUtf8(out, 0xF000 + cp);
        } else if (IsEscapeChar(cp)) {
            for (size_t k = 0; k < n; ++k) AppendUtf8(out, 0xF700 + static_cast<unsigned char>(hostName[i + k]));
        } else {
            out.append(hostName.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string WinNameToHost(std::string_view winName)
{
    // Only a name with an escape character (U+F000-U+F7FF, lead byte EF) changes.
    if (winName.find('\xEF') == std::string_view::npos) return std::string(winName);
    std::string out;
    out.reserve(winName.size());
    for (size_t i = 0; i < winName.size();) {
        size_t n = 0;
        const char32_t cp = DecodeUtf8At(winName, i, &n);
        if (n > 1 && IsEscapeChar(cp))
            out += static_cast<char>(cp >= 0xF700 ? cp - 0xF700 : cp - 0xF000);
        else
            out.append(winName.substr(i, n));
        i += n;
    }
    return out;
}

namespace {

// One component of a Windows path joined onto a host path.
void AppendComponent(std::string& host, std::string_view component)
{
    if (host != "/") host += '/';
    // Only a name with an escape character (U+F000-U+F7FF, lead byte EF) changes.
    if (component.find('\xEF') == std::string_view::npos) host.append(component);
    else host += WinNameToHost(component);
}

} // namespace

namespace {

// The mark a control character of a host text is drawn as: its picture in the Control Pictures
// block (U+2409 for a tab, U+2421 for DEL), so that a tab or a line feed in a name shows where
// it stands, as a desktop's text engine draws such a character as a box of its own, instead of
// moving the rest of the line or breaking it; 0 for a character that is no control character.
char32_t ControlPicture(char32_t cp)
{
    if (cp < 0x20) return 0x2400 + cp;
    return cp == 0x7F ? 0x2421 : 0;
}

// One shown character of a host text: its length in bytes, and what it shows as.
struct ShownChar {
    size_t bytes = 1;
    char32_t shown = 0xFFFD;
};

ShownChar ShownCharAt(std::string_view host, size_t i)
{
    ShownChar c;
    const char32_t cp = DecodeUtf8At(host, i, &c.bytes);
    if (c.bytes == 0) c.bytes = 1;
    if (c.bytes == 1 && cp >= 0x80) return c; // a byte that begins no character
    const char32_t mark = ControlPicture(cp);
    c.shown = mark ? mark : cp;
    return c;
}

// A host text (a name, a path, a label) as a person reads it: UTF-8 with each byte that begins
// no character as U+FFFD and each control character as its picture.
std::string ShowHostText(std::string_view host)
{
    const bool plain = std::none_of(host.begin(), host.end(), [](char ch) {
        const auto b = static_cast<unsigned char>(ch);
        return b < 0x20 || b == 0x7F;
    });
    if (plain) return ReplaceInvalidUtf8(host);
    std::string out;
    out.reserve(host.size() + 4);
    for (size_t i = 0; i < host.size();) {
        const ShownChar c = ShownCharAt(host, i);
        if (c.shown >= 0x80 || c.shown != static_cast<unsigned char>(host[i])) AppendUtf8(out, c.shown);
        else out += host[i];
        i += c.bytes;
    }
    return out;
}

// A volume as a drive row names it: "LABEL (/mount/point)", or its mount point alone when it
// has no label.
std::string VolumeText(std::string_view label, std::string_view point)
{
    std::string shown = ShowHostText(point);
    return label.empty() ? shown : ShowHostText(label) + " (" + shown + ")";
}

// A Windows-form name cut into the smallest pieces that are whole both in the Windows form and
// in what a person reads of it: a piece's shown text stands for its Windows text.
struct NamePiece {
    std::string win;
    std::string shown;
};

std::vector<NamePiece> NamePieces(std::string_view winName)
{
    // Host bytes where a Windows character ends, and where a shown character ends.
    std::string host;
    std::vector<size_t> winEnds;
    std::vector<size_t> winStarts; // into winName, by Windows character
    for (size_t i = 0; i < winName.size();) {
        size_t n = 0;
        DecodeUtf8At(winName, i, &n);
        if (n == 0) n = 1;
        winStarts.push_back(i);
        host += WinNameToHost(winName.substr(i, n));
        winEnds.push_back(host.size());
        i += n;
    }
    winStarts.push_back(winName.size());
    std::vector<NamePiece> pieces;
    size_t w = 0, wFrom = 0;
    std::string shown;
    for (size_t i = 0; i < host.size();) {
        const ShownChar c = ShownCharAt(host, i);
        AppendUtf8(shown, c.shown);
        i += c.bytes;
        while (w < winEnds.size() && winEnds[w] < i) ++w;
        if (w < winEnds.size() && winEnds[w] == i) {
            ++w;
            pieces.push_back({std::string(winName.substr(winStarts[wFrom], winStarts[w] - winStarts[wFrom])), std::move(shown)});
            shown.clear();
            wFrom = w;
        }
    }
    return pieces;
}

} // namespace

std::string NameForPeople(std::string_view winName)
{
    // Lists ask this of every name they paint: a name without an escape character (U+F000 to
    // U+F7FF, lead byte EF) is its own host name and is not rebuilt first.
    if (winName.find('\xEF') == std::string_view::npos) return ShowHostText(winName);
    return ShowHostText(WinNameToHost(winName));
}

namespace {

// How an edit of a shown name splits: the pieces left as they were at the front and at the back
// (never overlapping), and the bytes of the shown text they take.
struct NameEdit {
    std::vector<NamePiece> pieces;
    size_t front = 0, frontBytes = 0;
    size_t back = 0, backBytes = 0;
};

NameEdit SplitNameEdit(std::string_view winName, std::string_view shown)
{
    NameEdit e;
    e.pieces = NamePieces(winName);
    const std::vector<NamePiece>& pieces = e.pieces;
    while (e.front < pieces.size() && shown.substr(e.frontBytes).starts_with(pieces[e.front].shown))
        e.frontBytes += pieces[e.front++].shown.size();
    while (e.front + e.back < pieces.size()) {
        const std::string& s = pieces[pieces.size() - 1 - e.back].shown;
        if (e.frontBytes + e.backBytes + s.size() > shown.size() || !shown.substr(0, shown.size() - e.backBytes).ends_with(s))
            break;
        e.backBytes += s.size();
        ++e.back;
    }
    return e;
}

} // namespace

std::string NameFromPeople(std::string_view winName, std::string_view shown)
{
    const NameEdit e = SplitNameEdit(winName, shown);
    std::string out;
    out.reserve(shown.size() + 8);
    for (size_t i = 0; i < e.front; ++i) out += e.pieces[i].win;
    // What was typed anew is taken as typed: the checks of a new name judge it.
    out.append(shown.substr(e.frontBytes, shown.size() - e.frontBytes - e.backBytes));
    for (size_t i = e.pieces.size() - e.back; i < e.pieces.size(); ++i) out += e.pieces[i].win;
    return out;
}

std::string NameTypedByPeople(std::string_view winName, std::string_view shown)
{
    const NameEdit e = SplitNameEdit(winName, shown);
    return std::string(shown.substr(e.frontBytes, shown.size() - e.frontBytes - e.backBytes));
}

// ---------------------------------------------------------------- the table

namespace {

// What a letter shows, as far as the arrival and removal notices are concerned.
struct LetterState {
    std::string hostRoot;
    std::string label;
    std::string fsName;
    uint32_t serial = 0;
    DriveType type = DriveType::Unknown;
    bool operator==(const LetterState&) const = default;
};
using LetterStates = std::map<char, LetterState>;

uint16_t NoticeFlags(DriveType type)
{
    if (type == DriveType::CdRom) return kDriveFlagMedia;
    if (type == DriveType::Remote) return kDriveFlagNet;
    return 0;
}

} // namespace

struct DriveTable::Impl {
    DriveSources sources;
    mutable std::shared_mutex mutex;
    std::map<char, VolumeFacts> volumes; // lettered volumes of the machine (the root included)
    std::vector<std::string> hidden;     // mount points that take no letter and are not shown
    // File systems shown as folders of the drive above them (/home, /boot ...): mount point and
    // label ("" when none), so that a path can name the volume it really is on.
    std::vector<std::pair<std::string, std::string>> plain;
#ifdef KAVREL_TEST_HOOKS
    // The test build's letters mapped to folders, devices that count as gone, and probe counts
    // (the test API of DriveTable.h).
    std::map<char, VolumeFacts> testDrives;
    std::set<uint64_t> goneDevices;
    std::map<std::string, std::string> testFileSystems; // mount folder → identity
    mutable std::array<std::atomic<uint64_t>, 26> probes{};
#endif
    std::atomic<uint64_t> loads{0};
    uint64_t changes = 0; // every change of the mounts or letters counts one (under the lock)

    void Load();
    // Calls f(entry) for every mount the table knows, the hidden ones first; no copies, so that
    // path mapping, which every disk access goes through, allocates nothing here.
    template <class F>
    void ForEachEntry(F&& f) const
    {
        for (const auto& p : hidden) f(Entry{p, 0});
#ifdef KAVREL_TEST_HOOKS
        for (const auto& [l, v] : volumes) f(Entry{v.hostRoot, testDrives.count(l) ? '\0' : l});
        for (const auto& [l, v] : testDrives) f(Entry{v.hostRoot, l});
#else
        for (const auto& [l, v] : volumes) f(Entry{v.hostRoot, l});
#endif
    }
    const VolumeFacts* Find(char letter) const;
    std::optional<Entry> Owner(const std::string& path) const;
    // DriveTable::ToHost; called under the lock.
    std::optional<std::string> ToHost(std::string_view winPath) const;
    // The letters in use and their volumes; called under the lock.
    LetterStates Letters() const;

    std::mutex listenerMutex;
    std::map<int64_t, std::shared_ptr<DriveListener>> listeners;
    int64_t nextListener = 1;
    // Tells the listeners how `before` became `after`; called without the table's lock, so that
    // a listener may ask the table anything.
    void Notify(const LetterStates& before, const LetterStates& after);
};

LetterStates DriveTable::Impl::Letters() const
{
    LetterStates out;
    for (char l = 'A'; l <= 'Z'; ++l)
        if (const VolumeFacts* v = Find(l)) out[l] = {v->hostRoot, v->label, v->fsName, v->serial, v->type};
    return out;
}

void DriveTable::Impl::Notify(const LetterStates& before, const LetterStates& after)
{
    if (before == after) return;
    std::vector<std::shared_ptr<DriveListener>> targets;
    {
        std::lock_guard lock(listenerMutex);
        for (const auto& [id, l] : listeners) targets.push_back(l);
    }
    if (targets.empty()) return;
    // flags → unit mask, for each of the two events.
    std::map<uint16_t, uint32_t> gone, came;
    for (const auto& [l, st] : before) {
        const auto it = after.find(l);
        if (it == after.end() || !(it->second == st)) gone[NoticeFlags(st.type)] |= 1u << (l - 'A');
    }
    for (const auto& [l, st] : after) {
        const auto it = before.find(l);
        if (it == before.end() || !(it->second == st)) came[NoticeFlags(st.type)] |= 1u << (l - 'A');
    }
    std::vector<DriveChange> notices;
    for (const auto& [flags, mask] : gone) notices.push_back({DriveEvent::RemoveComplete, mask, flags});
    for (const auto& [flags, mask] : came) notices.push_back({DriveEvent::Arrival, mask, flags});
    for (const DriveChange& n : notices)
        for (const auto& l : targets) (*l)(n);
}

void DriveTable::Impl::Load()
{
    loads.fetch_add(1, std::memory_order_relaxed);
    volumes.clear();
    hidden.clear();
    plain.clear();
    const std::vector<Mount> mounts = ReadMountinfo(sources.mountinfo);
    const auto uuids = ReadDiskLinks(sources.devDisk + "/by-uuid", false);
    const auto labels = ReadDiskLinks(sources.devDisk + "/by-label", true);
    DeviceIdentities devices;

    struct Candidate {
        const Mount* mount;
        VolumeFacts facts;
        std::string identity;
    };
    // Letters kept from earlier runs, by identity key.
    std::map<std::string, char> stored;
    std::set<char> reserved;
    for (const auto& [key, value] : GetAllSettings(sources.settingsApp, kLetterSection)) {
        if (value.size() != 1) continue;
        const char l = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
        if (l < 'D' || l > 'Z') continue; // a value out of range means no letter
        stored[key] = l;
        reserved.insert(l);
    }

    // One volume is one file system (its device number) seen from one of its folders (the root
    // of the mount): however often it is mounted, it takes one letter and its other mount
    // points are hidden, so that a file has one Windows path. The device number changes from
    // boot to boot, so the letter stays keyed by the identity below.
    const auto volumeKey = [](const Mount& m) { return m.device.empty() ? std::string() : m.device + "|" + m.root; };
    std::vector<Candidate> candidates;
    std::set<std::string> identities;
    std::map<std::string, size_t> byVolume;  // volume key → index in candidates
    std::set<std::string> letteredVolumes;   // volume keys of the root and the candidates
    std::vector<const Mount*> plainMounts;   // mounts that are folders of the tree above them
    for (const Mount& m : mounts) {
        const bool isRoot = m.point == "/";
        // Pseudo and system file systems: proc, sysfs, tmpfs under /run and /dev, snaps, overlays.
        if (!isRoot && (IsPseudoFsType(m.fsType) || UnderSystemFolder(m.point))) {
            hidden.push_back(m.point);
            continue;
        }
        const std::string device = m.source.starts_with("/") ? Canonical(m.source) : std::string();
        const bool removable = !device.empty() && ReadRemovable(sources.sysBlock, device);
        const bool network = IsNetworkFsType(m.fsType);
        if (!isRoot && !removable && !network && !IsOpticalFsType(m.fsType) && !UnderUserMountFolder(m.point)) {
            plainMounts.push_back(&m); // an ordinary part of the folder tree above it (/home, /boot, /tmp ...)
            continue;
        }

        VolumeFacts f;
        f.hostRoot = m.point;
        f.fsName = m.fsType;
        f.type = TypeOf(m, removable);
        f.readOnly = HasOption(m.options, "ro");
        BlockIdentity names = DeviceNames(m, device, uuids, labels, devices);
        const std::string uuid = std::move(names.uuid);
        f.label = std::move(names.label);
        std::string identity = FileSystemIdentity(m, uuid, f.label);
        if (m.root != "/") identity += "|" + m.root; // a bind mount of a folder is a volume of its own
        f.serial = uuid.empty() ? Fnv1a(identity) : SerialFromUuid(uuid);
        if (f.readOnly) f.fsFlags |= kFsReadOnlyVolume;

        const std::string key = volumeKey(m);
        if (isRoot) {
            f.letter = 'C';
            volumes['C'] = f;
            if (!key.empty()) letteredVolumes.insert(key);
            continue;
        }
        if (!key.empty() && letteredVolumes.count(key)) { // the same volume mounted a second time
            const auto seen = byVolume.find(key);
            // The mount point whose identity kept a letter from an earlier run shows the volume,
            // so that the letter does not move when the mounts come up in another order.
            if (seen != byVolume.end() && !stored.count(IdentityKey(candidates[seen->second].identity)) &&
                stored.count(IdentityKey(identity)) && !identities.count(identity)) {
                Candidate& c = candidates[seen->second];
                hidden.push_back(c.facts.hostRoot);
                identities.erase(c.identity);
                identities.insert(identity);
                c = {&m, std::move(f), identity};
            } else {
                hidden.push_back(m.point);
            }
            continue;
        }
        if (!identities.insert(identity).second) { // the same volume by its UUID or label
            hidden.push_back(m.point);
            continue;
        }
        if (!key.empty()) {
            letteredVolumes.insert(key);
            byVolume[key] = candidates.size();
        }
        candidates.push_back({&m, std::move(f), identity});
    }
    // A volume that has a letter shows nowhere else either, not even as a folder under another
    // drive (a bind mount of a card under /srv would give its files a second path, a bind mount
    // of the root file system would give the tree a loop).
    for (const Mount* m : plainMounts) {
        const std::string key = volumeKey(*m);
        if (!key.empty() && letteredVolumes.count(key)) {
            hidden.push_back(m->point);
            continue;
        }
        const std::string device = m->source.starts_with("/") ? Canonical(m->source) : std::string();
        const auto label = device.empty() ? labels.end() : labels.find(device);
        plain.emplace_back(m->point, label == labels.end() ? std::string() : label->second);
    }

    // Letters kept from earlier runs first, then the lowest letter that no known volume holds.
    std::set<char> taken = {'A', 'B', 'C'};
    std::vector<Candidate*> later;
    for (Candidate& c : candidates) {
        const auto it = stored.find(IdentityKey(c.identity));
        if (it != stored.end() && taken.insert(it->second).second)
            c.facts.letter = it->second;
        else
            later.push_back(&c);
    }
    for (Candidate* c : later) {
        char pick = 0;
        for (int pass = 0; pass < 2 && !pick; ++pass)
            for (char l = 'D'; l <= 'Z' && !pick; ++l)
                if (!taken.count(l) && (pass == 1 || !reserved.count(l))) pick = l;
        if (!pick) {
            hidden.push_back(c->facts.hostRoot);
            continue;
        }
        taken.insert(pick);
        c->facts.letter = pick;
        SaveSetting(sources.settingsApp, kLetterSection, IdentityKey(c->identity), std::string(1, pick));
    }
    for (Candidate& c : candidates)
        if (c.facts.letter) volumes[c.facts.letter] = std::move(c.facts);
}

const VolumeFacts* DriveTable::Impl::Find(char letter) const
{
#ifdef KAVREL_TEST_HOOKS
    if (auto it = testDrives.find(letter); it != testDrives.end()) return &it->second;
#endif
    if (auto it = volumes.find(letter); it != volumes.end()) return &it->second;
    return nullptr;
}

// The entry of the most specific mount that holds the path; nullopt when none does.
std::optional<Entry> DriveTable::Impl::Owner(const std::string& path) const
{
    std::optional<Entry> best;
    ForEachEntry([&](const Entry& e) {
        if (!Within(path, e.point)) return;
        // A lettered folder and a hidden mount on the same point: the letter shows it.
        if (!best || e.point.size() > best->point.size() || (e.point.size() == best->point.size() && e.letter))
            best = e;
    });
    return best;
}

namespace {

char LetterOf(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

} // namespace

DriveTable::DriveTable(const DriveSources& sources) : d(std::make_unique<Impl>())
{
    d->sources = sources;
    d->Load();
}

DriveTable::~DriveTable() = default;

DriveTable& DriveTable::Instance()
{
    static DriveTable* table = new DriveTable(DriveSources{});
    return *table;
}

std::unique_ptr<DriveTable> DriveTable::Create(const DriveSources& sources)
{
    return std::unique_ptr<DriveTable>(new DriveTable(sources));
}

void DriveTable::Refresh()
{
    LetterStates before, after;
    {
        std::unique_lock lock(d->mutex);
        before = d->Letters();
        d->Load();
        ++d->changes;
        after = d->Letters();
    }
    d->Notify(before, after);
}

const DriveSources& DriveTable::Sources() const
{
    return d->sources;
}

int64_t DriveTable::AddChangeListener(DriveListener listener)
{
    std::lock_guard lock(d->listenerMutex);
    const int64_t id = d->nextListener++;
    d->listeners[id] = std::make_shared<DriveListener>(std::move(listener));
    return id;
}

void DriveTable::RemoveChangeListener(int64_t id)
{
    std::lock_guard lock(d->listenerMutex);
    d->listeners.erase(id);
}

std::vector<VolumeFacts> DriveTable::Drives() const
{
    std::shared_lock lock(d->mutex);
    std::vector<VolumeFacts> out;
    for (char l = 'A'; l <= 'Z'; ++l)
        if (const VolumeFacts* v = d->Find(l)) out.push_back(*v);
    return out;
}

std::optional<VolumeFacts> DriveTable::Volume(char letter) const
{
    letter = LetterOf(letter);
#ifdef KAVREL_TEST_HOOKS
    if (letter >= 'A' && letter <= 'Z') d->probes[letter - 'A'].fetch_add(1, std::memory_order_relaxed);
#endif
    VolumeFacts f;
    {
        std::shared_lock lock(d->mutex);
        const VolumeFacts* v = d->Find(letter);
        if (!v) return std::nullopt;
#ifdef KAVREL_TEST_HOOKS
        if (d->testDrives.count(letter)) return *v;
#endif
        f = *v;
    }
    struct statvfs st {};
    if (statvfs(f.hostRoot.c_str(), &st) == 0) {
        f.totalBytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
        f.freeBytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
        if (st.f_namemax > 0) f.maxNameLength = static_cast<uint32_t>(st.f_namemax);
        if (st.f_flag & ST_RDONLY) f.readOnly = true;
    }
    if (f.readOnly) f.fsFlags |= kFsReadOnlyVolume;
    return f;
}

DriveType DriveTable::DriveTypeOf(char letter) const
{
    std::shared_lock lock(d->mutex);
    const VolumeFacts* v = d->Find(LetterOf(letter));
    return v ? v->type : DriveType::NoRootDir;
}

std::optional<std::string> DriveTable::Impl::ToHost(std::string_view winPath) const
{
    if (winPath.size() < 2 || winPath[1] != ':' || !std::isalpha(static_cast<unsigned char>(winPath[0])))
        return std::nullopt;
    if (winPath.size() > 2 && winPath[2] != '\\' && winPath[2] != '/') return std::nullopt; // "X:dir" is relative
    if (winPath.find('\0') != std::string_view::npos) return std::nullopt;
    const char letter = LetterOf(winPath[0]);

    const VolumeFacts* v = Find(letter);
    if (!v) return std::nullopt;
    // The components are joined onto the root in place; a ".." cuts the last one joined (never
    // the root). Every path of the disk goes through here, so nothing is built twice.
    std::string host;
    host.reserve(v->hostRoot.size() + winPath.size() + 8);
    host = v->hostRoot;
    size_t starts[64];
    std::vector<size_t> moreStarts; // past 64 components
    size_t depth = 0;
    for (size_t i = 2; i < winPath.size();) {
        const size_t j = std::min(winPath.find_first_of("\\/", i + 1), winPath.size());
        const std::string_view c = winPath.substr(i + 1, j - i - 1);
        if (c == "..") {
            if (depth > 0) {
                --depth;
                host.resize(depth < 64 ? starts[depth] : moreStarts[depth - 64]);
                if (depth >= 64) moreStarts.pop_back();
            }
        } else if (!c.empty() && c != ".") {
            if (depth < 64) starts[depth] = host.size();
            else moreStarts.push_back(host.size());
            ++depth;
            AppendComponent(host, c);
        }
        i = j;
    }
    const auto owner = Owner(host);
    if (!owner || owner->letter != letter) return std::nullopt; // inside a mount hidden under the letter
    return host;
}

std::optional<std::string> DriveTable::ToHost(std::string_view winPath) const
{
    std::shared_lock lock(d->mutex);
    return d->ToHost(winPath);
}

DriveTable::HostFolder DriveTable::ToHostFolder(std::string_view winFolder) const
{
    HostFolder f;
    f.win = std::string(winFolder);
    std::shared_lock lock(d->mutex);
    f.changes = d->changes;
    // Only a folder path that ends in a separator takes a name as its next component.
    if (winFolder.size() < 3 || (winFolder.back() != '\\' && winFolder.back() != '/')) return f;
    if (auto host = d->ToHost(winFolder)) {
        f.host = std::move(*host);
        f.valid = true;
    }
    return f;
}

std::optional<std::string> DriveTable::ToHostIn(const HostFolder& folder, std::string_view name) const
{
    std::shared_lock lock(d->mutex);
    // A name that is one plain component joins as ToHost would join it; anything else (".",
    // "..", separators, NUL, nothing), a folder without a host path, or a table that changed
    // since the folder was translated: the whole path translated.
    const bool plain = !name.empty() && name != "." && name != ".." &&
                       name.find_first_of(std::string_view("\\/\0", 3)) == std::string_view::npos;
    if (!folder.valid || !plain || folder.changes != d->changes) return d->ToHost(folder.win + std::string(name));
    std::string host;
    host.reserve(folder.host.size() + name.size() + 1);
    host = folder.host;
    // The escapes give back bytes of a name, never a "/": still one component.
    AppendComponent(host, name);
    // The folder's owner is the letter's volume; a mount can own the joined path instead only
    // when its point is that path itself (any other mount holding it holds the folder too).
    bool mountHere = false;
    d->ForEachEntry([&](const Entry& e) { mountHere = mountHere || (e.point.size() == host.size() && e.point == host); });
    if (mountHere) return d->ToHost(folder.win + std::string(name));
    return host;
}

std::optional<std::string> DriveTable::ToWindows(std::string_view hostPath) const
{
    const auto parts = HostComponents(hostPath);
    if (!parts) return std::nullopt;
    const std::string host = JoinHost(*parts);
    std::shared_lock lock(d->mutex);
    const auto owner = d->Owner(host);
    if (!owner || !owner->letter) return std::nullopt;
    const auto rootParts = HostComponents(owner->point);
    std::string win = std::string(1, owner->letter) + ":\\";
    for (size_t i = rootParts ? rootParts->size() : 0; i < parts->size(); ++i) {
        if (win.back() != '\\') win += '\\';
        win += HostNameToWin((*parts)[i]);
    }
    return win;
}

namespace {

std::mutex g_outMediumMutex;
std::function<std::string(std::string_view)> g_outMediumLabel;

} // namespace

void SetOutMediumLabels(std::function<std::string(std::string_view winPath)> label)
{
    std::lock_guard lock(g_outMediumMutex);
    g_outMediumLabel = std::move(label);
}

std::string DriveTable::ForPeople(std::string_view winPath) const
{
    const auto host = ToHost(winPath);
    if (!host) return OutMediumForPeople(winPath);
    std::string shown = ShowHostText(*host);
    const char last = winPath.back();
    if (winPath.size() > 3 && (last == '\\' || last == '/') && shown.back() != '/') shown += '/';
    return shown;
}

std::string DriveTable::OutMediumForPeople(std::string_view winPath) const
{
    // "E:\DCIM\100TEST" on a letter no volume has now, a medium that is out: its label and the
    // path on it, "KVCARD: /DCIM/100TEST", as the medium is named while it is in.
    const bool lettered = winPath.size() >= 2 && winPath[1] == ':' && std::isalpha(static_cast<unsigned char>(winPath[0])) &&
                          (winPath.size() == 2 || winPath[2] == '\\' || winPath[2] == '/');
    if (!lettered) return std::string(winPath);
    {
        std::shared_lock lock(d->mutex);
        if (d->Find(LetterOf(winPath[0]))) return std::string(winPath);
    }
    std::function<std::string(std::string_view)> labelOf;
    {
        std::lock_guard lock(g_outMediumMutex);
        labelOf = g_outMediumLabel;
    }
    const std::string label = labelOf ? labelOf(winPath) : std::string();
    if (label.empty()) return std::string(winPath);
    std::string shown = ShowHostText(label) + ": ";
    std::string_view rest = winPath.substr(std::min<size_t>(3, winPath.size()));
    if (rest.empty()) return shown + "/";
    while (!rest.empty()) {
        const size_t j = std::min(rest.find_first_of("\\/"), rest.size());
        shown += '/';
        shown += NameForPeople(rest.substr(0, j));
        rest.remove_prefix(std::min(j + 1, rest.size()));
    }
    const char last = winPath.back();
    if (last == '\\' || last == '/') shown += '/';
    return shown;
}

std::string DriveTable::FromPeople(std::string_view typed) const
{
    if (typed.empty() || typed.front() != '/') return std::string(typed);
    auto win = ToWindows(typed);
    if (!win) return std::string(typed);
    if (typed.size() > 1 && typed.back() == '/' && win->back() != '\\') *win += '\\';
    return *win;
}

std::string DriveTable::DriveForPeople(std::string_view winRoot) const
{
    if (winRoot.size() < 2 || winRoot[1] != ':' || !std::isalpha(static_cast<unsigned char>(winRoot[0])))
        return std::string(winRoot);
    std::string root, label;
    {
        std::shared_lock lock(d->mutex);
        const VolumeFacts* v = d->Find(LetterOf(winRoot[0]));
        if (!v) return std::string(winRoot);
        root = v->hostRoot;
        label = v->label;
    }
    return VolumeText(root == "/" ? std::string() : label, root);
}

std::string DriveTable::VolumeForPeople(std::string_view winPath) const
{
    if (winPath.size() < 2 || winPath[1] != ':' || !std::isalpha(static_cast<unsigned char>(winPath[0]))) return {};
    const std::string root = std::string(winPath.substr(0, 2));
    std::string point, label;
    {
        std::shared_lock lock(d->mutex);
        const auto host = d->ToHost(winPath);
        const VolumeFacts* v = d->Find(LetterOf(root[0]));
        if (!host || !v) return DriveForPeople(root + "\\");
        // The most specific ordinary mount below the drive's own root that holds the path.
        for (const auto& [p, l] : d->plain) {
            if (p.size() <= v->hostRoot.size() || !Within(p, v->hostRoot) || !Within(*host, p)) continue;
            if (p.size() > point.size()) {
                point = p;
                label = l;
            }
        }
    }
    if (point.empty()) return DriveForPeople(root + "\\");
    return VolumeText(label, point);
}

bool DriveTable::IsHiddenMountPoint(std::string_view hostPath) const
{
    const std::string host = NormalHost(hostPath);
    if (host.empty() || host == "/") return false;
    std::shared_lock lock(d->mutex);
    bool found = false;
    d->ForEachEntry([&](const Entry& e) { found = found || e.point == host; });
    return found;
}

#ifdef KAVREL_TEST_HOOKS
void DriveTable::MapTestDrive(char letter, const std::string& hostFolder, VolumeFacts facts)
{
    letter = LetterOf(letter);
    if (letter < 'A' || letter > 'Z') return;
    facts.letter = letter;
    facts.hostRoot = NormalHost(hostFolder);
    if (facts.hostRoot.empty()) return;
    if (facts.readOnly) facts.fsFlags |= kFsReadOnlyVolume;
    LetterStates before, after;
    {
        std::unique_lock lock(d->mutex);
        before = d->Letters();
        d->testDrives[letter] = std::move(facts);
        ++d->changes;
        after = d->Letters();
    }
    d->Notify(before, after);
}

void DriveTable::UnmapTestDrive(char letter)
{
    LetterStates before, after;
    {
        std::unique_lock lock(d->mutex);
        before = d->Letters();
        d->testDrives.erase(LetterOf(letter));
        ++d->changes;
        after = d->Letters();
    }
    d->Notify(before, after);
}

void DriveTable::UnmapAllTestDrives()
{
    LetterStates before, after;
    {
        std::unique_lock lock(d->mutex);
        before = d->Letters();
        d->testDrives.clear();
        ++d->changes;
        after = d->Letters();
    }
    d->Notify(before, after);
}

uint64_t DriveTable::ProbeCount(char letter) const
{
    letter = LetterOf(letter);
    return letter >= 'A' && letter <= 'Z' ? d->probes[letter - 'A'].load(std::memory_order_relaxed) : 0;
}

void DriveTable::ResetProbeCounts()
{
    for (auto& p : d->probes) p.store(0, std::memory_order_relaxed);
}

void DriveTable::SetTestDeviceGone(uint64_t device, bool gone)
{
    std::unique_lock lock(d->mutex);
    if (gone) d->goneDevices.insert(device);
    else d->goneDevices.erase(device);
}

void DriveTable::SetTestFileSystem(const std::string& hostFolder, const std::string& identity)
{
    const std::string folder = NormalHost(hostFolder);
    if (folder.empty()) return;
    std::unique_lock lock(d->mutex);
    if (identity.empty()) d->testFileSystems.erase(folder);
    else d->testFileSystems[folder] = identity;
}
#endif

uint64_t DriveTable::LoadCount() const
{
    return d->loads.load(std::memory_order_relaxed);
}

bool DriveTable::DeviceMounted(uint64_t device, std::string_view hostPath) const
{
    if (device == 0) return true;
#ifdef KAVREL_TEST_HOOKS
    {
        std::shared_lock lock(d->mutex);
        if (d->goneDevices.count(device)) return false;
    }
#endif
    if (MountedDevices(d->sources.mountinfo).count(device)) return true;
    // The nearest folder that is there: a path whose folders are gone (a mount point removed)
    // is looked at from the first one that still stands.
    std::string path = NormalHost(std::string(hostPath));
    while (!path.empty() && path.front() == '/') {
        host::EntryStat st;
        if (host::StatPath(path, st, false) == 0) return st.IsFolder() && st.device == device;
        if (path == "/") break;
        const size_t slash = path.find_last_of('/');
        path = slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    return false;
}

struct DriveTable::MountReading::Data {
    std::optional<std::vector<Mount>> mounts;
    std::optional<DiskLinks> uuids, labels;
    DeviceIdentities devices;
};

DriveTable::MountReading::MountReading() : d(std::make_unique<Data>()) {}
DriveTable::MountReading::~MountReading() = default;

DriveTable::FileSystemId DriveTable::FileSystemAt(std::string_view hostPath, MountReading* reading) const
{
    FileSystemId out;
    // The nearest folder that is there: a place not made yet, or whose folders are gone, lies
    // on the file system of the first one that still stands.
    std::string folder = NormalHost(std::string(hostPath));
    host::EntryStat st;
    for (;;) {
        if (folder.empty() || folder.front() != '/') return out;
        if (host::StatPath(folder, st, false) == 0) break;
        if (folder == "/") return out;
        const size_t slash = folder.find_last_of('/');
        folder = slash == 0 ? std::string("/") : folder.substr(0, slash);
    }
    out.device = st.device;
    const auto bounded = [](std::string identity) {
        if (identity.size() <= kMaxFileSystemIdentity) return identity;
        uint64_t h = 14695981039346656037ull;
        for (unsigned char c : identity) {
            h ^= c;
            h *= 1099511628211ull;
        }
        static const char digits[] = "0123456789abcdef";
        std::string hashed = "hash:";
        for (int shift = 60; shift >= 0; shift -= 4) hashed += digits[(h >> shift) & 15];
        return hashed;
    };
#ifdef KAVREL_TEST_HOOKS
    {
        std::shared_lock lock(d->mutex);
        if (d->goneDevices.count(out.device)) return out;
        const std::string* best = nullptr;
        size_t bestLength = 0;
        for (const auto& [point, identity] : d->testFileSystems)
            if (Within(folder, point) && (!best || point.size() > bestLength)) {
                best = &identity;
                bestLength = point.size();
            }
        if (best) {
            out.identity = bounded(*best);
            return out;
        }
    }
#endif
    MountReading once;
    MountReading::Data& read = *(reading ? reading : &once)->d;
    const bool readNow = !read.mounts;
    if (readNow) read.mounts = ReadMountinfo(d->sources.mountinfo);
    const std::string number = std::to_string(out.device >> 32) + ":" + std::to_string(out.device & 0xFFFFFFFFull);
    // The mount of that device (its whole file system rather than a bind mount of a folder of
    // it); where the mount table names none (a file system whose entries report another device
    // than its mount, as a btrfs subvolume's do), the most specific mount that holds the folder.
    const auto ofDevice = [&]() -> const Mount* {
        const Mount* best = nullptr;
        for (const Mount& m : *read.mounts)
            if (m.device == number && (!best || (best->root != "/" && m.root == "/"))) best = &m;
        return best;
    };
    const Mount* pick = ofDevice();
    // A device a reading taken before does not name may have been mounted since the folder was
    // looked at: the table is read again rather than the folder's taken for its parent's.
    if (!pick && !readNow) {
        read.mounts = ReadMountinfo(d->sources.mountinfo);
        read.uuids.reset();
        read.labels.reset();
        read.devices.clear();
        pick = ofDevice();
    }
    const std::vector<Mount>& mounts = *read.mounts;
    if (!pick)
        for (const Mount& m : mounts)
            if (Within(folder, m.point) && (!pick || m.point.size() > pick->point.size())) pick = &m;
    if (!pick) return out;
    BlockIdentity names;
    if (pick->source.starts_with("/")) {
        if (!read.uuids) read.uuids = ReadDiskLinks(d->sources.devDisk + "/by-uuid", false);
        if (!read.labels) read.labels = ReadDiskLinks(d->sources.devDisk + "/by-label", true);
        names = DeviceNames(*pick, Canonical(pick->source), *read.uuids, *read.labels, read.devices);
    }
    out.identity = bounded(FileSystemIdentity(*pick, names.uuid, names.label));
    return out;
}

std::set<uint64_t> MountedDevices(const std::string& mountinfo)
{
    std::set<uint64_t> out;
    for (const Mount& m : ReadMountinfo(mountinfo)) {
        const size_t colon = m.device.find(':');
        if (colon == std::string::npos) continue;
        try {
            size_t a = 0, b = 0;
            const unsigned long long major = std::stoull(m.device.substr(0, colon), &a);
            const unsigned long long minor = std::stoull(m.device.substr(colon + 1), &b);
            if (a != colon || b != m.device.size() - colon - 1 || major > 0xFFFFFFFFull || minor > 0xFFFFFFFFull) continue;
            out.insert((uint64_t{major} << 32) | uint64_t{minor});
        } catch (...) {
        }
    }
    return out;
}

std::vector<std::string> MountedFolders(const std::string& mountinfo)
{
    std::vector<std::string> out;
    for (Mount& m : ReadMountinfo(mountinfo))
        if (!IsPseudoFsType(m.fsType)) out.push_back(std::move(m.point));
    return out;
}

std::string HostPath(std::string_view winPath)
{
    return DriveTable::Instance().ToHost(winPath).value_or(std::string());
}

std::string WinPath(std::string_view hostPath)
{
    return DriveTable::Instance().ToWindows(hostPath).value_or(std::string());
}

std::string PathForPeople(std::string_view winPath) { return DriveTable::Instance().ForPeople(winPath); }
std::string PathFromPeople(std::string_view typed) { return DriveTable::Instance().FromPeople(typed); }
std::string DriveForPeople(std::string_view winRoot) { return DriveTable::Instance().DriveForPeople(winRoot); }
std::string VolumeForPeople(std::string_view winPath) { return DriveTable::Instance().VolumeForPeople(winPath); }

} // namespace platform
