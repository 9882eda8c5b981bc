// The drive table: Windows-style paths ("X:\dir\file.jpg") inside the programs, host paths
// only here. "C:" is the root file system; other user-visible volumes get letters from "D:" on,
// kept by volume identity in the settings store so a volume keeps its letter from run to run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The values the system's drive-type query answers.
enum class DriveType : int32_t {
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

// File-system flags a volume reports (the system's values).
constexpr uint32_t kFsCaseSensitiveSearch = 0x1;
constexpr uint32_t kFsCasePreservedNames = 0x2;
constexpr uint32_t kFsUnicodeOnDisk = 0x4;
constexpr uint32_t kFsReadOnlyVolume = 0x80000;

struct VolumeFacts {
    char letter = 0;          // 'C'..'Z'
    std::string hostRoot;     // mount point (or the mapped folder of a test drive)
    DriveType type = DriveType::Fixed;
    std::string label;        // volume label, "" when none
    uint32_t serial = 0;      // 32-bit serial derived from the volume's UUID
    std::string fsName;       // file-system name ("ext4", "vfat", ...)
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    bool readOnly = false;
    uint32_t maxNameLength = 255; // longest name component
    uint32_t fsFlags = kFsCaseSensitiveSearch | kFsCasePreservedNames | kFsUnicodeOnDisk; // kFsReadOnlyVolume added when read-only
};

// A drive that came or went: the event and flag values are the system's device-broadcast values.
enum class DriveEvent : int32_t {
    Arrival = 0x8000,        // the letters of unitMask came
    RemoveComplete = 0x8004, // the letters of unitMask went
};
constexpr uint16_t kDriveFlagMedia = 0x1; // a disc in an optical drive
constexpr uint16_t kDriveFlagNet = 0x2;   // a network volume

struct DriveChange {
    DriveEvent event = DriveEvent::Arrival;
    uint32_t unitMask = 0; // one bit per letter, bit 0 for A
    uint16_t flags = 0;
};
using DriveListener = std::function<void(const DriveChange&)>;

// Where the table reads the machine's volumes; tests point it at files of their own.
struct DriveSources {
    std::string mountinfo = "/proc/self/mountinfo";
    std::string devDisk = "/dev/disk";   // by-uuid/ and by-label/ below it
    std::string sysBlock = "/sys/block"; // <disk>/removable, <disk>/<partition>/
    std::string settingsApp = "Kavrel";  // the settings store's application that keeps the letters
};

class DriveTable {
public:
    static DriveTable& Instance();
    // A table of its own over the given sources (tests: a second instance, fake mounts).
    static std::unique_ptr<DriveTable> Create(const DriveSources& sources);
    ~DriveTable();
    DriveTable(const DriveTable&) = delete;
    DriveTable& operator=(const DriveTable&) = delete;

    // Re-reads the mounted volumes (the settings store keeps the letters) and tells the
    // listeners which letters came and went.
    void Refresh();
    // Where this table reads its mounts (MountWatcher watches that file).
    const DriveSources& Sources() const;

    // Arrival and removal notices. Whenever the lettered drives change (Refresh, the test API), the
    // listeners hear first of the letters that went, then of those that came; a letter whose volume
    // was replaced by another goes and comes. Letters with the same flags share one notice. The
    // listeners run on the thread that changed the table, after the table has its new state.
    int64_t AddChangeListener(DriveListener listener);
    void RemoveChangeListener(int64_t id);

    // Lettered drives in letter order, the test drives included. Sizes are left 0 here (a
    // network volume may be slow to answer); Volume() reads them.
    std::vector<VolumeFacts> Drives() const;
    // Facts of one drive (free space read now); nullopt for an unused letter. Each call for a
    // letter counts as one probe of that drive (ProbeCount).
    std::optional<VolumeFacts> Volume(char letter) const;
    // The drive type of a letter from the table alone (no disk access, not a probe);
    // NoRootDir for an unused letter.
    DriveType DriveTypeOf(char letter) const;

    // "T:\a\b.jpg" → host path; nullopt for an unlettered or malformed path (UNC included) and for
    // a path inside a mount point hidden under the letter. "/" separates like "\"; "." and ".."
    // are resolved and never leave the drive.
    std::optional<std::string> ToHost(std::string_view winPath) const;
    // A folder's path translated once for the names in it (a walk over a folder's files):
    // ToHostIn(folder, name) answers what ToHost(folder path + name) answers, joining the name
    // to the folder's host path; the whole path is translated again where the table changed
    // since, where the name is no plain component, or where a mount stands at the joined path.
    struct HostFolder {
        std::string win;      // the folder's Windows path, ending in a separator to be joined
        std::string host;     // its host path when valid
        bool valid = false;
        uint64_t changes = 0; // the table's changes counted when it was translated
    };
    HostFolder ToHostFolder(std::string_view winFolder) const;
    std::optional<std::string> ToHostIn(const HostFolder& folder, std::string_view name) const;
    // Host path → Windows path through the most specific lettered mount; nullopt when the
    // path lies on no lettered volume or inside a mount point hidden under a letter.
    std::optional<std::string> ToWindows(std::string_view hostPath) const;
    // True for a host folder that is the mount point of another lettered or a pseudo volume:
    // listings of its parent leave it out, so that one folder has one Windows path.
    bool IsHiddenMountPoint(std::string_view hostPath) const;

    // What a person reads or copies of a path: "C:\home\me\a.jpg" as "/home/me/a.jpg", names
    // as a file manager shows them (NameForPeople), a trailing separator kept. A text that is no
    // path on a lettered drive (a letter not in use, a relative name, "") comes back unchanged.
    // A path on a letter no volume has now (a medium that is out) is shown by the label the
    // function given to SetOutMediumLabels answers, as "LABEL: /path/on/it"; unchanged where it
    // answers none.
    std::string ForPeople(std::string_view winPath) const;
    // A path a person typed: a host path ("/media/me/USB/a") becomes its Windows path (a trailing
    // "/" kept as "\"); a Windows path, and a host path on no lettered volume, come back unchanged.
    std::string FromPeople(std::string_view typed) const;
    // A drive root ("D:\") as a file manager names the volume: the root file system as "/", any
    // other volume as "LABEL (/media/me/LABEL)", or its mount point alone when it has no label.
    // An unused letter comes back unchanged.
    std::string DriveForPeople(std::string_view winRoot) const;
    // The volume (file system) that holds a path, named as DriveForPeople names it: the drive's
    // own volume, or the mount point of a file system that shows as a folder under the drive
    // ("/home", "LABEL (/srv/photos)" when it has a label). A path on an unused letter: its drive
    // root as DriveForPeople answers it; a path with no letter at all: "".
    std::string VolumeForPeople(std::string_view winPath) const;

    // Test API (MapTestDrive .. ResetProbeCounts): defined only in the test build of
    // DriveTable.cpp (KAVREL_TEST_HOOKS, cmake/KavrelTestHooks.cmake), which programs whose target
    // sets that property link; kavrel and retouch link the plain build, where no test drive,
    // gone device or probe count exists and a call of these does not link.
    // Maps a letter to a folder with the given facts (letter and hostRoot are taken from the
    // arguments). Mapping replaces whatever the letter had.
    void MapTestDrive(char letter, const std::string& hostFolder, VolumeFacts facts);
    void UnmapTestDrive(char letter);
    void UnmapAllTestDrives();
    // Whether the file system of a device (a stat's device number, major in the high 32 bits)
    // is mounted now, lettered or not: named in this table's mount table, or holding the nearest
    // existing folder of hostPath (a file system whose entries report another device than its
    // mount, as a btrfs subvolume's do). The mount table is read at each call. Device 0 (not
    // known) counts as mounted.
    bool DeviceMounted(uint64_t device, std::string_view hostPath) const;
    // Test API: a device that counts as not mounted, whatever the machine says (a medium taken
    // out in a test whose folders all lie on one file system); false gives it back.
    void SetTestDeviceGone(uint64_t device, bool gone);
    // The file system that holds a host path now, from the path's nearest existing folder: its
    // device number and its identity, the one the table keeps letters by (the file system's
    // UUID; else its label and type; else a network volume's source; else its mount point). A
    // medium keeps its identity wherever it is mounted and whatever number it gets; another
    // medium that took the number has another. The mount table is read at each call without a
    // reading (below), once a reading with one. Identity
    // "" where no mount holds the folder, or for a device the test API says is out.
    struct FileSystemId {
        std::string identity;
        uint64_t device = 0;
    };
    // The mount table and the disks' names as read once, by the first FileSystemAt asked with
    // it: a caller that asks of many folders in one go (a command's journal, a settle) has each
    // answered from that one reading.
    class MountReading {
    public:
        MountReading();
        ~MountReading();
        MountReading(const MountReading&) = delete;
        MountReading& operator=(const MountReading&) = delete;

    private:
        friend class DriveTable;
        struct Data;
        std::unique_ptr<Data> d;
    };
    FileSystemId FileSystemAt(std::string_view hostPath, MountReading* reading = nullptr) const;
    // Test API: the folder counts as the mount point of a file system of that identity (a medium
    // mounted there, in a test whose folders all lie on one file system): FileSystemAt answers
    // it for the folder and everything below it. "" takes it away.
    void SetTestFileSystem(const std::string& hostFolder, const std::string& identity);

    // Test API: how often Volume() was asked about a letter since the last reset.
    uint64_t ProbeCount(char letter) const;
    void ResetProbeCounts();
    // How often the table has read the machine's mounts (mountinfo) since it was made.
    uint64_t LoadCount() const;

private:
    explicit DriveTable(const DriveSources& sources);
    std::string OutMediumForPeople(std::string_view winPath) const;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The longest identity FileSystemAt answers: a longer one (a mount point deep down) is given as
// a hash of itself.
inline constexpr size_t kMaxFileSystemIdentity = 256;

// The folders where the mount table (a mountinfo file) has file systems that can hold files,
// lettered or not, each once: pseudo file systems (proc, sysfs, autofs, ...) are left out.
std::vector<std::string> MountedFolders(const std::string& mountinfo = "/proc/self/mountinfo");

// The devices of the file systems the mount table holds (its "major:minor" fields, as a stat's
// device number), lettered or not, pseudo file systems included.
std::set<uint64_t> MountedDevices(const std::string& mountinfo = "/proc/self/mountinfo");

// Shorthands over DriveTable::Instance(); "" when the path cannot be mapped.
std::string HostPath(std::string_view winPath);
std::string WinPath(std::string_view hostPath);
// The one form of a path for people (captions, labels, messages, the clipboard, printed fields,
// arguments of other programs' windows): DriveTable::ForPeople over Instance(). Never for
// finding a file.
std::string PathForPeople(std::string_view winPath);
// The label of the medium a path lies on, for a medium that is out (its letter unused now):
// only the catalogue remembers it. The function answers "" for a path it knows no medium of;
// it may be called from any thread. An empty function (the start) answers none.
void SetOutMediumLabels(std::function<std::string(std::string_view winPath)> label);
// A typed path (either form) as the programs keep it: DriveTable::FromPeople over Instance().
std::string PathFromPeople(std::string_view typed);
// A drive row's text: DriveTable::DriveForPeople over Instance().
std::string DriveForPeople(std::string_view winRoot);
// The volume that holds a path: DriveTable::VolumeForPeople over Instance().
std::string VolumeForPeople(std::string_view winPath);

// One name component: a host name that cannot be a Windows name round-trips through the
// private-use escapes (U+F000 + code for \ : * ? " < > |, U+F700 + byte for invalid UTF-8).
// A host name that itself holds one of the escape characters has that character's bytes
// escaped too, so that two host names never share a Windows name.
std::string HostNameToWin(std::string_view hostName);
std::string WinNameToHost(std::string_view winName);
// What a file manager shows of a name in its Windows form: the host name, decoded as UTF-8,
// each byte that begins no character shown as U+FFFD ("x\x93\xFA.jpg" as "x\uFFFD\uFFFD.jpg",
// "a:b" with its real colon). For captions and labels only: never for finding the file.
std::string NameForPeople(std::string_view winName);
// The Windows-form name a person's edit of a shown name stands for: `shown` is what the person
// left in a box that opened on NameForPeople(winName). The characters left as they were at the
// front and the back keep what they stood for in winName (a real ":" its escape, a U+FFFD its
// byte, a control picture its control character); what lies between is taken as typed, for the
// name checks to judge. An unchanged text gives winName itself.
std::string NameFromPeople(std::string_view winName, std::string_view shown);
// The part of `shown` that NameFromPeople takes as typed: what the person wrote anew between
// the characters left as they were. The checks of a new name judge this part only, so that a
// character the name already held (a tab, a real ":", a byte of no character) never refuses it.
std::string NameTypedByPeople(std::string_view winName, std::string_view shown);

} // namespace platform
