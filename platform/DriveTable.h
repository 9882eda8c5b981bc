// The drive table: Windows-style paths ("X:\dir\file.jpg") inside the programs, host paths
// only here. "C:" is the root file system; other user-visible volumes get letters from "D:" on,
// kept by volume identity in the settings store so a volume keeps its letter from run to run.
#pragma once

#include <cstdint>
#include <optional>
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
};

class DriveTable {
public:
    static DriveTable& Instance();

    // Re-reads the mounted volumes (the settings store keeps the letters).
    void Refresh();

    // Lettered drives in letter order, the test drives included.
    std::vector<VolumeFacts> Drives() const;
    // Facts of one drive (free space read now); nullopt for an unused letter.
    std::optional<VolumeFacts> Volume(char letter) const;

    // "T:\a\b.jpg" → host path; nullopt for an unlettered or malformed path (UNC included).
    std::optional<std::string> ToHost(std::string_view winPath) const;
    // Host path → Windows path through the most specific lettered mount; nullopt when the
    // path lies on no lettered volume or inside a mount point hidden under a letter.
    std::optional<std::string> ToWindows(std::string_view hostPath) const;

    // Test API: maps a letter to a folder with the given facts (letter and hostRoot are taken
    // from the arguments). Mapping replaces whatever the letter had.
    void MapTestDrive(char letter, const std::string& hostFolder, VolumeFacts facts);
    void UnmapTestDrive(char letter);
    void UnmapAllTestDrives();

private:
    DriveTable();
    struct Impl;
    Impl* d;
};

// Shorthands over DriveTable::Instance(); "" when the path cannot be mapped.
std::string HostPath(std::string_view winPath);
std::string WinPath(std::string_view hostPath);

// One name component: a host name that cannot be a Windows name round-trips through the
// private-use escapes (U+F000 + code for \ : * ? " < > |, U+F700 + byte for invalid UTF-8).
std::string HostNameToWin(std::string_view hostName);
std::string WinNameToHost(std::string_view winName);

} // namespace platform
