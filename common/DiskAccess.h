// Disk helpers shared by the modules of common/: the host side of a Windows path, the volume's
// read-only flag, attribute bits and mount points.
#pragma once

#include "HostFile.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kvdisk {

// Windows attribute bits as the programs use them.
constexpr int32_t kAttrReadOnly = 1;
constexpr int32_t kAttrHidden = 2;
constexpr int32_t kAttrSystem = 4;
constexpr int32_t kAttrFolder = 16;
constexpr int32_t kAttrArchive = 32;

// The host path of a Windows path; "" when the drive table cannot map it. A trailing "\"
// stays a trailing "/", so that only a folder answers to "X:\name\".
std::string Host(std::string_view winPath);
// The host path of a Windows path without a trailing "/" (the root stays "/"); "" when the
// drive table cannot map it.
std::string HostOf(std::string_view winPath);
// True when the path's drive is a read-only volume (a test drive may be marked so).
bool VolumeReadOnly(std::string_view winPath);
// True when the host path is the root folder of the Windows path's drive ("T:\dir\.." included).
bool IsVolumeRoot(std::string_view winPath, std::string_view hostPath);
// Attribute bits of an entry: folder, read-only = no owner write bit, hidden = leading dot.
int32_t AttrBits(const platform::host::EntryStat& st, std::string_view hostName);
// The last name of a host path.
std::string_view HostBaseName(std::string_view hostPath);
// True when a listing leaves the sub-folder out: a mount point of another lettered or a
// pseudo volume (one folder has one Windows path).
bool HiddenSubFolder(const platform::host::Dir& dir, const char* name, const std::string& hostChild);

} // namespace kvdisk
