#include "modVolumeCtrl.h"

#include "CatalogueState.h"
#include "DiskAccess.h"
#include "Dib.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "LibraryBinding.h"
#include "SystemServices.h"
#include "VolumeSeams.h"
#include "clsLogCtrl.h"
#include "modDirList.h"
#include "modDriveCtrl.h"
#include "modFileCom.h"
#include "modSettings.h"
#include "modStdLib.h"
#include "modStrings.h"
#include "modVolume.h"

#include <QDateTime>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

namespace {

// ---------------------------------------------------------------- host files

namespace host = platform::host;

// Up to `size` bytes at `offset` of a regular file (fewer at its end) and the file's length:
// 0, or the errno value of the failure (a FIFO or device is refused at once).
int ReadFileRange(const std::string& hostPath, int64_t offset, int64_t size, std::string& out, int64_t& fileSize)
{
    out.clear();
    fileSize = 0;
    if (hostPath.empty() || offset < 0 || size < 0) return EINVAL;
    host::ReadFile file;
    if (const int err = file.Open(hostPath); err != 0) return err;
    fileSize = file.Size();
    const int64_t want = offset >= fileSize ? 0 : std::min(size, fileSize - offset);
    out.resize(static_cast<size_t>(want));
    const int64_t got = want > 0 ? file.ReadAt(offset, out.data(), want) : 0;
    if (got < 0) return EIO;
    out.resize(static_cast<size_t>(got));
    return 0;
}

// Clears every write bit of the file: the programs' read-only attribute.
int SetReadOnly(const std::string& hostPath)
{
    const size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return EINVAL;
    host::Dir dir;
    if (const int err = dir.Open(slash == 0 ? "/" : hostPath.substr(0, slash)); err != 0) return err;
    const std::string name = hostPath.substr(slash + 1);
    host::EntryStat st;
    if (const int err = dir.Stat(name.c_str(), st); err != 0) return err;
    if (!st.IsFile()) return EINVAL;
    return dir.SetMode(name.c_str(), st.mode & ~uint32_t{0222});
}

// ---------------------------------------------------------------- presence caches

constexpr int kCacheSize = 5;
constexpr int64_t kOnlineCacheSeconds = 10;
constexpr int64_t kDirCacheSeconds = 3;

struct OnlineCacheRec {
    QDateTime Time; // UTC
    int32_t VID = -1;
    bool Result = false;
};

struct DirCacheRec {
    QDateTime Time; // UTC
    std::string Path;
    bool Result = false;
};

std::vector<OnlineCacheRec> VolumeOnlineCache;
std::vector<DirCacheRec> DirExistCache;

// Whole seconds from then to now; an entry from the future (the clock was set back) is stale.
bool Fresh(const QDateTime& then, const QDateTime& now, int64_t seconds)
{
    const int64_t age = then.secsTo(now);
    return age >= 0 && age < seconds;
}

// The entry of this key gets the new time and result; without one a new entry is appended
// while there are fewer than five, else the oldest (the first of equal times) is replaced.
template <class Rec, class Key>
void StoreInCache(std::vector<Rec>& cache, Key Rec::*field, const Key& key, const QDateTime& now, bool result)
{
    Rec* slot = nullptr;
    for (Rec& r : cache)
        if (r.*field == key) {
            slot = &r;
            break;
        }
    if (!slot) {
        if (cache.size() < static_cast<size_t>(kCacheSize)) {
            slot = &cache.emplace_back();
        } else {
            slot = &*std::min_element(cache.begin(), cache.end(),
                                      [](const Rec& a, const Rec& b) { return a.Time < b.Time; });
        }
    }
    slot->*field = key;
    slot->Time = now;
    slot->Result = result;
}

// ---------------------------------------------------------------- table helpers

Table<VolumeRec>& Volumes()
{
    return DataBase.Volumes;
}

int32_t LiveCount()
{
    const Table<VolumeRec>& t = Volumes();
    return std::clamp<int32_t>(t.Count, 0, static_cast<int32_t>(t.Recs.Size()));
}

// The largest VID of the table plus one; 0 for an empty table.
int32_t NextVID()
{
    int32_t next = 0;
    for (int32_t i = 0; i < LiveCount(); ++i) {
        const int32_t vid = Volumes().Recs[i].VID;
        if (vid >= 0 && vid < std::numeric_limits<int32_t>::max()) next = std::max(next, vid + 1);
    }
    return next;
}

// "x:" is the drive of "X:": roots are kept with the letter upper-cased, so that one drive
// has one record however a path spells it.
std::string NormalRoot(std::string root)
{
    if (root.size() == 2 && root[1] == ':') root[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
    return root;
}

void TakeDriveData(VolumeRec& rec, const VolumeRec& work)
{
    // Asked at every registration of a folder: only a drive that really changed is a change.
    if (rec.Serial == work.Serial && rec.Label == work.Label && rec.Root == work.Root &&
        rec.DiskSize == work.DiskSize && rec.FileSystem == work.FileSystem)
        return;
    NoteCatalogueChange();
    rec.Serial = work.Serial;
    rec.Label = work.Label;
    rec.Root = work.Root;
    rec.DiskSize = work.DiskSize;
    rec.FileSystem = work.FileSystem;
}

bool IsMediaType(int32_t type)
{
    return type == kDriveRemovable || type == kDriveCdRom || type == kDriveRamDisk;
}

int32_t ByteReverse(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    return static_cast<int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}

std::string HexUpper(int32_t v)
{
    static const char digits[] = "0123456789ABCDEF";
    uint32_t u = static_cast<uint32_t>(v);
    std::string out;
    do {
        out.insert(out.begin(), digits[u & 15]);
        u >>= 4;
    } while (u);
    return out;
}

// A date value: days since 30 December 1899, the time of day as the fraction.
double DateValue(const QDateTime& t)
{
    static const QDate base(1899, 12, 30);
    return static_cast<double>(base.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

// The registered file of a disc's icon, and its slot in the store, on the working record.
void TakeAutoRunIcon(VolumeRec& rec, const std::string& path, int32_t index, int32_t slot)
{
    rec.IconFID = VolumeFL_AddFile(path);
    rec.IconIndex = index;
    rec.IconSlot = StoreVolumeIcon(path, index, slot);
    if (rec.IconSlot < 1) rec.IconFID = 0;
}

} // namespace

// ---------------------------------------------------------------- volume table

void InitVolumeRec(VolumeRec& rec)
{
    rec = VolumeRec{};
    rec.VID = -1;
    rec.DriveType = 0;
    rec.Serial = -1;
    rec.IconFID = -1;
    rec.IconIndex = 0;
    rec.IconSlot = 0;
    rec.DiskSize = 0;
}

int32_t VolumeIndex(int32_t VID)
{
    if (VID < 0) return -1;
    for (int32_t i = 0; i < LiveCount(); ++i)
        if (Volumes().Recs[i].VID == VID) return i;
    return -1;
}

int32_t ReadDriveInfo(VolumeRec& rec, std::string_view root)
{
    const std::string r(root);
    rec.DriveType = GetPathDriveType(r + "\\");
    rec.Root = r;
    VolumeInfoRec info;
    int64_t total = -1;
    // Label, serial and size come from one reading of the drive.
    if (GetVolumeInfoAndSize(info, r + "\\", total) == 0) {
        rec.Serial = info.Serial;
        if (rec.DriveType == kDriveRemovable && rec.Serial == -1) rec.Serial = 0;
        rec.Label = info.Label;
        rec.FileSystem = info.FileSystem;
        constexpr int64_t kMaxBytes = std::numeric_limits<int64_t>::max() / 10000;
        rec.DiskSize = total < 0 ? 0 : std::min(total, kMaxBytes) * 10000;
    } else {
        rec.Serial = -1;
        rec.Label.clear();
        rec.FileSystem.clear();
        rec.DiskSize = 0;
    }
    rec.IconFID = -1;
    rec.IconIndex = 0;
    rec.IconSlot = 0;
    return 0;
}

int32_t MatchVolume(const VolumeRec& a, const VolumeRec& b)
{
    if (a.DriveType != b.DriveType) return -1;
    if (IsMediaType(a.DriveType)) {
        if (a.Serial != b.Serial && a.Serial != ByteReverse(b.Serial)) return -1;
        if (a.Serial != 0 && a.Serial != -1) return 1;
        if (a.Serial == 0) return a.Root == b.Root && a.Label == b.Label ? 0 : -1;
        return a.Root == b.Root ? 1 : -1; // no medium read on either side
    }
    return a.Root == b.Root ? 1 : -1;
}

int32_t AddVolume(std::string_view path)
{
    const std::string root = NormalRoot(PathRootName(path));
    if (root.empty()) return -1;
    VolumeRec work;
    InitVolumeRec(work);
    ReadDriveInfo(work, root);
    if (work.Serial == 0 && work.DriveType == kDriveRemovable) {
        if (const int32_t serial = ReadVolSerialFile(root); serial != 0) work.Serial = serial;
    }

    // Positions, never references: the questions below and the file table re-enter the table.
    int32_t target = -1;
    int32_t weak = -1;
    for (int32_t i = 0; i < LiveCount(); ++i) {
        VolumeRec& rec = Volumes().Recs[i];
        if (rec.VID < 0) {
            if (target < 0) target = i;
            continue;
        }
        const int32_t m = MatchVolume(rec, work);
        if (m == 1) {
            TakeDriveData(rec, work);
            return rec.VID;
        }
        if (m == 0) weak = i;
    }

    if (work.Serial == 0) {
        if (work.DriveType == kDriveRemovable && Settings.VolumeMode != 0) {
            if (const int32_t serial = MakeVolSerialFile(root); serial != 0) work.Serial = serial;
        }
        if (work.Serial == 0 && weak >= 0 && weak < LiveCount() && Volumes().Recs[weak].VID >= 0) {
            VolumeRec& rec = Volumes().Recs[weak];
            TakeDriveData(rec, work);
            return rec.VID;
        }
    }

    // Registration. The largest VID is taken over every record now, weak candidates included.
    const int32_t vid = NextVID();
    if (target < 0 || target >= LiveCount() || Volumes().Recs[target].VID >= 0) {
        target = -1;
        for (int32_t i = 0; i < LiveCount() && target < 0; ++i)
            if (Volumes().Recs[i].VID < 0) target = i;
    }
    if (target < 0) {
        Table<VolumeRec>& t = Volumes();
        const int32_t count = LiveCount();
        t.Recs.Sized = true;
        t.Recs.Items.resize(static_cast<size_t>(count) + 2);
        t.Recs.Items[count + 1] = VolumeRec{};
        t.Count = count + 1;
        target = count;
    }
    work.VID = vid;
    Volumes().Recs[target] = work;
    NoteCatalogueChange();

    if (work.DriveType == kDriveCdRom) {
        int32_t index = 0;
        const std::string icon = GetAutoRunIcon(root, index);
        if (!icon.empty()) {
            TakeAutoRunIcon(work, icon, index, 0);
            if (const int32_t i = VolumeIndex(vid); i >= 0) {
                VolumeRec& rec = Volumes().Recs[i];
                rec.IconFID = work.IconFID;
                rec.IconIndex = work.IconIndex;
                rec.IconSlot = work.IconSlot;
            }
        }
    }

    RunLog().Output(0, "新規ドライブの認識 ID:" + std::to_string(vid) + " SNO:" + HexUpper(work.Serial) +
                           " Label:" + work.Label + " Name:" + work.Root +
                           " Type:" + std::to_string(work.DriveType) + " I:" + std::to_string(work.IconFID));
    return vid;
}

int32_t RefreshVolume(int32_t VID)
{
    const int32_t i = VolumeIndex(VID);
    if (i < 0) return -1;
    VolumeRec copy = Volumes().Recs[i];
    const int32_t oldSlot = copy.IconSlot;
    ReadDriveInfo(copy, copy.Root);
    if (copy.DriveType == kDriveCdRom) {
        int32_t index = 0;
        std::string icon = GetAutoRunIcon(copy.Root, index);
        if (!icon.empty()) {
            if (std::string longPath = GetLongPath(icon, 7); !longPath.empty()) icon = std::move(longPath);
            TakeAutoRunIcon(copy, icon, index, oldSlot);
        }
    }
    const int32_t j = VolumeIndex(VID);
    if (j < 0) return -1;
    VolumeRec& rec = Volumes().Recs[j];
    copy.VID = rec.VID;
    copy.Title = rec.Title;
    if (!(copy == rec)) NoteCatalogueChange();
    rec = std::move(copy);
    return 0;
}

bool IsDirExistCache(std::string_view path, bool useCache)
{
    // Ages are measured in UTC: a local time would look up the time zone on every call, and
    // the tree asks for each folder it shows.
    const QDateTime now = platform::NowUtc();
    const std::string key(path);
    if (useCache) {
        for (const DirCacheRec& e : DirExistCache)
            if (e.Path == key && !e.Result && Fresh(e.Time, now, kDirCacheSeconds)) return false;
    }
    const bool result = DiskDirExist(key);
    StoreInCache(DirExistCache, &DirCacheRec::Path, key, now, result);
    return result;
}

bool IsVolumeOnline(int32_t VID, bool useCache)
{
    const QDateTime now = platform::NowUtc();
    if (useCache) {
        for (OnlineCacheRec& e : VolumeOnlineCache) {
            if (e.VID == VID && Fresh(e.Time, now, kOnlineCacheSeconds)) {
                e.Time = now;
                return e.Result;
            }
        }
    }
    bool result = false;
    if (const int32_t i = VolumeIndex(VID); i >= 0) {
        const VolumeRec stored = Volumes().Recs[i];
        if (IsDirExistCache(stored.Root + "\\", true)) {
            VolumeRec work;
            InitVolumeRec(work);
            ReadDriveInfo(work, stored.Root);
            if (work.Serial == 0 && work.DriveType == kDriveRemovable) {
                if (const int32_t serial = ReadVolSerialFile(stored.Root); serial != 0) work.Serial = serial;
            }
            result = MatchVolume(work, stored) >= 0;
        }
    }
    StoreInCache(VolumeOnlineCache, &OnlineCacheRec::VID, VID, now, result);
    return result;
}

namespace {
uint64_t g_volumeCacheGeneration = 0;
} // namespace

uint64_t VolumeCacheGeneration() { return g_volumeCacheGeneration; }

void ClearVolumeCaches()
{
    ++g_volumeCacheGeneration;
    VolumeOnlineCache.clear();
    DirExistCache.clear();
}

int32_t GetVolume(VolumeRec& rec, int32_t VID)
{
    const int32_t i = VolumeIndex(VID);
    if (i < 0) return -1;
    rec = Volumes().Recs[i];
    return 0;
}

std::string GetVolumeRoot(int32_t VID)
{
    const int32_t i = VolumeIndex(VID);
    return i < 0 ? std::string() : Volumes().Recs[i].Root;
}

std::string GetVolumeLabel(int32_t VID)
{
    const int32_t i = VolumeIndex(VID);
    return i < 0 ? std::string() : Volumes().Recs[i].Label;
}

std::string GetVolumeTitle(int32_t VID)
{
    const int32_t i = VolumeIndex(VID);
    return i < 0 ? std::string() : Volumes().Recs[i].Title;
}

std::string SetVolumeTitle(int32_t VID, std::string_view title)
{
    const int32_t i = VolumeIndex(VID);
    if (i < 0) return {};
    std::string old = std::move(Volumes().Recs[i].Title);
    Volumes().Recs[i].Title = std::string(title);
    NoteCatalogueChange();
    return old;
}

// ---------------------------------------------------------------- identification file

namespace {

constexpr const char* kVolSerialName = "kvserial.dat";
constexpr size_t kVolSerialBytes = 32;
const char kVolSerialTitle[] = "ドライブ識別ファイルの作成";

uint64_t SplitMix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

int32_t DecodeVolSerial(std::string_view bytes)
{
    if (bytes.size() != kVolSerialBytes || bytes.substr(0, 4) != "KVVS") return 0;
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(bytes[16 + k]);
    return static_cast<int32_t>(v);
}

std::string EncodeVolSerial(double time, int32_t serial)
{
    std::string out(kVolSerialBytes, '\0');
    std::memcpy(out.data(), "KVVS", 4);
    uint8_t stamp[4];
    SetVersionStamp(stamp);
    std::memcpy(out.data() + 4, stamp, 4);
    const uint64_t bits = std::bit_cast<uint64_t>(time);
    for (int k = 0; k < 8; ++k) out[8 + k] = static_cast<char>(bits >> (8 * k));
    const auto s = static_cast<uint32_t>(serial);
    for (int k = 0; k < 4; ++k) out[16 + k] = static_cast<char>(s >> (8 * k));
    return out;
}

int32_t ReadVolSerialFile(std::string_view root)
{
    try {
        const std::string path = std::string(root) + "\\" + kVolSerialName;
        if (!DiskFileExist(path)) return 0;
        std::string bytes;
        int64_t size = 0;
        // One byte more than the record, so that a longer file shows as one.
        if (ReadFileRange(kvdisk::Host(path), 0, kVolSerialBytes + 1, bytes, size) != 0) return 0;
        if (size != static_cast<int64_t>(kVolSerialBytes)) return 0;
        return DecodeVolSerial(bytes);
    } catch (...) {
        return 0;
    }
}

int32_t NewVolSerial(double time)
{
    uint64_t state = std::bit_cast<uint64_t>(-time);
    std::vector<int32_t> taken;
    for (int32_t i = 0; i < LiveCount(); ++i) taken.push_back(Volumes().Recs[i].Serial);
    for (;;) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(SplitMix(state) % 256) << (8 * k);
        const auto serial = static_cast<int32_t>(v);
        if (serial == 0 || serial == -1) continue;
        // A byte-reversed serial would be taken for that medium too (MatchVolume).
        const bool clash = std::any_of(taken.begin(), taken.end(),
                                       [&](int32_t t) { return t == serial || t == ByteReverse(serial); });
        if (!clash) return serial;
    }
}

int32_t MakeVolSerialFile(std::string_view root)
{
    try {
        const std::string r(root);
        if (!DiskDirExist(r + "\\")) return 0;
        const std::string path = r + "\\" + kVolSerialName;
        const std::string hostPath = kvdisk::Host(path);
        if (hostPath.empty()) return 0;
        if (DiskFileExist(path)) {
            // A file the reader rejected is replaced; one that cannot even be read may be
            // something else of value and is left alone.
            std::string bytes;
            int64_t size = 0;
            if (ReadFileRange(hostPath, 0, kVolSerialBytes + 1, bytes, size) != 0) return 0;
            if (host::RemoveFile(hostPath) != 0) return 0;
        }
        const std::string question = std::string("このドライブにはシリアル番号が設定されていません。") + "\r\n" +
                                     "Kavrel はドライブを正しく認識する為に識別ファイル(" + platform::PathForPeople(path) + ")を作成します。" +
                                     "\r\n" + "宜しいですか？";
        if (platform::MsgBox(question, platform::vbYesNo, kVolSerialTitle) != platform::vbYes) return 0;
        while (!CanWritePath(path)) {
            const std::string protect =
                std::string("メディアが書き込み禁止になっています。") + "\r\n" + "プロテクトを解除してから [OK] を選択して下さい。";
            if (platform::MsgBox(protect, platform::vbOKCancel, kVolSerialTitle) != platform::vbOK) return 0;
        }
        const double now = DateValue(platform::Now());
        const int32_t serial = NewVolSerial(now);
        if (host::WriteFileAtomic(hostPath, EncodeVolSerial(now, serial)) != 0) return 0;
        // The file is complete: a read-only bit the medium refuses does not undo it.
        SetReadOnly(hostPath);
        return serial;
    } catch (...) {
        return 0;
    }
}

// ---------------------------------------------------------------- drive icon store

namespace {

// Entries of a disc's folders found by their exact name, else by the first whose name equals
// it ignoring ASCII case (discs mounted as iso9660 show "autorun.inf"). Each folder is listed
// at most once, however many names are looked up in it.
class DiscNames {
public:
    // The entry's path, "" when there is none.
    std::string Find(const std::string& folder, const std::string& name, bool wantFolder)
    {
        const std::string exact = AddBackSlash(folder) + name;
        if (wantFolder ? IsDirExist(exact) : IsFileExist(exact)) return exact;
        auto [it, fresh] = listings_.try_emplace({AddBackSlash(folder), wantFolder});
        if (fresh) {
            std::vector<std::string> names;
            const int32_t n = wantFolder ? ListSubDirs(it->first.first, names) : ListDirFiles(it->first.first, names);
            for (int32_t i = 0; i < n && i < static_cast<int32_t>(names.size()); ++i)
                it->second.try_emplace(LCaseAscii(names[i]), names[i]);
        }
        const auto found = it->second.find(LCaseAscii(name));
        return found == it->second.end() ? std::string() : it->first.first + found->second;
    }

    // The file at a path below the root, each name found exactly or else ignoring ASCII case.
    std::string Resolve(const std::string& root, const std::string& path)
    {
        if (path.size() <= root.size() + 1) return {};
        std::string found = root;
        std::string_view rest = std::string_view(path).substr(root.size() + 1);
        // A name directly below the root is tried exactly by Find itself.
        if (rest.find('\\') != std::string_view::npos && IsFileExist(path)) return path;
        for (;;) {
            const size_t slash = rest.find('\\');
            const std::string name(rest.substr(0, slash));
            const bool last = slash == std::string_view::npos;
            // A name ending with "\" names a folder, which is no icon file.
            if (name.empty() || name == "." || name == "..") return {};
            found = Find(found, name, !last);
            if (found.empty() || last) return found;
            rest.remove_prefix(slash + 1);
        }
    }

private:
    // By folder and kind of entry: the entries by their lower-case name.
    std::map<std::pair<std::string, bool>, std::unordered_map<std::string, std::string>> listings_;
};

// VB's test for a number, as far as an icon index needs it: blanks around a decimal number
// with an optional sign and fraction, rounded half to even; out of the 32-bit range is no index.
bool WholeNumber(std::string_view s, int32_t& out)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    if (digits == 0 || i != s.size()) return false;
    const double v = std::nearbyint(std::strtod(std::string(s).c_str(), nullptr));
    if (!(v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())) return false;
    out = static_cast<int32_t>(v);
    return true;
}

uint8_t* DibBytes(DibHandle dib)
{
    return reinterpret_cast<uint8_t*>(dib);
}

// The header of a 16 x 16 DIB of the given depth as the store keeps it.
bool IconHeaderFits(const uint8_t* bytes, uint16_t bitCount)
{
    BitmapInfoHeader h;
    std::memcpy(&h, bytes, sizeof h);
    return h.biSize == 40 && h.biWidth == 16 && h.biHeight == 16 && h.biPlanes == 1 && h.biBitCount == bitCount &&
           h.biCompression == 0 && h.biClrUsed <= (bitCount == 1 ? 2u : 0u);
}

void FreeDib(DibHandle dib)
{
    if (dib) KAVREL(PicIO_DibFree)(dib);
}

} // namespace

std::string ScanAutoRunText(std::string_view text, std::string_view root, int32_t& index,
                            const std::function<std::string(const std::string&)>& resolve)
{
    index = 0;
    const size_t start = LCaseAscii(text).find("[autorun]");
    if (start == std::string::npos) return {};
    // Lines end at CR LF, at a lone CR and at a lone LF, found in one pass over the text.
    size_t pos = start;
    while (pos <= text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        size_t next;
        if (end == std::string_view::npos) {
            end = text.size();
            next = text.size() + 1;
        } else {
            next = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        }
        std::string_view line = text.substr(pos, end - pos);
        pos = next;
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        if (line.size() < 5 || LCaseAscii(line.substr(0, 4)) != "icon" || line[4] != '=') continue;
        const std::string_view value = line.substr(5);
        std::string name(value);
        int32_t lineIndex = 0;
        if (const int32_t sep = FindBlankOutQuote(value); sep > 0) {
            WholeNumber(value.substr(static_cast<size_t>(sep)), lineIndex);
            name = std::string(value.substr(0, static_cast<size_t>(sep) - 1));
        }
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
        const std::string candidate = std::string(root) + (name.starts_with('\\') ? "" : "\\") + name;
        const std::string found = resolve(candidate);
        if (!found.empty()) {
            index = lineIndex;
            return found;
        }
    }
    return {};
}

std::string GetAutoRunIcon(std::string_view root, int32_t& index)
{
    index = 0;
    try {
        const std::string r(root);
        DiscNames names;
        const std::string inf = names.Find(r + "\\", "AutoRun.inf", false);
        if (inf.empty()) return {};
        const std::string text = ReadTextFile(inf, "");
        return ScanAutoRunText(text, r, index, [&](const std::string& p) { return names.Resolve(r, p); });
    } catch (...) {
        index = 0;
        return {};
    }
}

std::string IconDataFile(int32_t slot)
{
    char name[32];
    std::snprintf(name, sizeof name, "ID%06d.dat", slot / 1000);
    return DataBasePath + name;
}

int32_t NewIconSlot()
{
    std::vector<int32_t> held;
    for (int32_t i = 0; i < LiveCount(); ++i) held.push_back(Volumes().Recs[i].IconSlot);
    std::sort(held.begin(), held.end());
    int32_t k = 1;
    for (const int32_t s : held) {
        if (s == k) ++k;
        else if (s > k) break;
    }
    return k;
}

int32_t WriteIconData(std::string_view bytes, const std::string& file, int64_t offset)
{
    try {
        if (offset < 0) return -1;
        const std::string hostPath = kvdisk::Host(file);
        if (hostPath.empty()) return -1;
        // The store file is rewritten whole through a temporary file: a failed write leaves
        // every other slot as it was. No store file comes near this size.
        constexpr int64_t kMaxStoreBytes = int64_t{64} << 20;
        if (offset > kMaxStoreBytes) return -1;
        std::string content;
        int64_t size = 0;
        const int err = ReadFileRange(hostPath, 0, kMaxStoreBytes + 1, content, size);
        if (err == ENOENT) content.clear();
        else if (err != 0 || size > kMaxStoreBytes || static_cast<int64_t>(content.size()) != size) return -1;
        const size_t end = static_cast<size_t>(offset) + bytes.size();
        if (content.size() < end) content.resize(end, '\0');
        std::memcpy(content.data() + offset, bytes.data(), bytes.size());
        return host::WriteFileAtomic(hostPath, content) == 0 ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

int32_t ReadIconData(std::string& bytes, const std::string& file, int64_t offset, int32_t size)
{
    if (size <= 0) return 0;
    try {
        bytes.assign(static_cast<size_t>(size), '\0');
        if (offset < 0) return -1;
        const std::string hostPath = kvdisk::Host(file);
        if (hostPath.empty()) return -1;
        std::string got;
        int64_t length = 0;
        if (ReadFileRange(hostPath, offset, size, got, length) != 0) return -1;
        if (length < offset + size || got.size() != static_cast<size_t>(size)) return -1;
        bytes = std::move(got);
        return size;
    } catch (...) {
        return -1;
    }
}

int32_t StoreVolumeIcon(const std::string& file, int32_t index, int32_t slot)
{
    if (slot <= 0) slot = NewIconSlot();
    DibHandle image = 0, mask = 0;
    if (VolumeExtractSmallIconDib(image, mask, file, index) != 1 || !image || !mask) {
        try {
            FreeDib(image);
            FreeDib(mask);
        } catch (...) {
        }
        return -1;
    }
    std::string slotBytes(kIconSlotBytes, '\0');
    bool ok = IconHeaderFits(DibBytes(image), 24) && IconHeaderFits(DibBytes(mask), 1);
    if (ok) {
        // The mask starts at byte 807, over the image's last byte, and byte 919 stays zero:
        // stored files and their backups have this layout, so it is kept.
        std::memcpy(slotBytes.data(), DibBytes(image), kIconImageBytes);
        std::memcpy(slotBytes.data() + kIconMaskOffset, DibBytes(mask), kIconMaskBytes);
    }
    try {
        FreeDib(image);
        FreeDib(mask);
    } catch (...) {
    }
    if (!ok) return -1;
    if (WriteIconData(slotBytes, IconDataFile(slot), static_cast<int64_t>(slot % 1000) * kIconSlotBytes) != 0)
        return -1;
    return slot;
}

int32_t ReadVolumeIcon(DibHandle& image, DibHandle& mask, int32_t slot)
{
    if (slot <= 0) return 0;
    std::string bytes;
    if (ReadIconData(bytes, IconDataFile(slot), static_cast<int64_t>(slot % 1000) * kIconSlotBytes, kIconSlotBytes) !=
        kIconSlotBytes)
        return 0;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    // What the file says is checked before it becomes a DIB: a header that claimed more than
    // the 808 or 112 bytes would lead every later reader past the block.
    if (!IconHeaderFits(b, 24) || !IconHeaderFits(b + kIconMaskOffset, 1)) return 0;
    try {
        const DibHandle img = KAVREL(PicIO_DibCreate)(16, 16, 24);
        if (!img) return 0;
        const DibHandle msk = KAVREL(PicIO_DibCreate)(16, 16, 1);
        if (!msk) {
            FreeDib(img);
            return 0;
        }
        std::memcpy(DibBytes(img), b, kIconImageBytes);
        std::memcpy(DibBytes(msk), b + kIconMaskOffset, kIconMaskBytes);
        image = img;
        mask = msk;
        return 1;
    } catch (const platform::KavrelBindError&) {
        return 0;
    }
}

int32_t GetVolumeIcon(DibHandle& image, DibHandle& mask, int32_t VID)
{
    const int32_t i = VolumeIndex(VID);
    if (i < 0) return 0;
    const VolumeRec& rec = Volumes().Recs[i];
    if (rec.IconFID < 0 || rec.IconSlot <= 0) return 0;
    return ReadVolumeIcon(image, mask, rec.IconSlot);
}
