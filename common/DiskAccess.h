// Disk helpers shared by the modules of common/: the host side of a Windows path, the volume's
// read-only flag, attribute bits, mount points and the replace-through-a-temporary write.
#pragma once

#include <sys/stat.h>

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
// True when the path's drive is a read-only volume (a test drive may be marked so).
bool VolumeReadOnly(std::string_view winPath);
// True when the host path is the root folder of the Windows path's drive ("T:\dir\.." included).
bool IsVolumeRoot(std::string_view winPath, std::string_view hostPath);
// Attribute bits of an entry: folder, read-only = no owner write bit, hidden = leading dot.
int32_t AttrBits(const struct stat& st, std::string_view hostName);
// The last name of a host path.
std::string_view HostBaseName(std::string_view hostPath);
// True when the entry (name under dirFd, links not followed) is the root of a mounted volume.
bool IsMountRoot(int dirFd, const char* name);
// True when a listing leaves the sub-folder out: a mount point of another lettered or a
// pseudo volume (one folder has one Windows path).
bool HiddenSubFolder(int dirFd, const char* name, const std::string& hostChild);
// Writes the bytes to a temporary file beside the target and renames it over the target
// once every byte is on disk; false on any failure, with the old file untouched.
bool WriteReplacing(const std::string& hostPath, std::string_view bytes);

} // namespace kvdisk
