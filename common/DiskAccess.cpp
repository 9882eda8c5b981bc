/*
 * Maps Windows paths to host paths and answers questions about volumes and entries, using
 * platform::HostPath and the shared DriveTable. Exceptions from these two are caught here, and
 * each function turns them into its own fixed answer, so callers see a plain result.
 */
#include "DiskAccess.h"

#include "DriveTable.h"

#include <cctype>

namespace kvdisk {

std::string Host(std::string_view winPath)
{
    if (winPath.empty()) return {};
    try {
        std::string host = platform::HostPath(winPath);
        const char last = winPath.back();
        // Restores the closing separator when the mapped path came back without one.
        if (!host.empty() && host.back() != '/' && (last == '\\' || last == '/')) host += '/';
        return host;
    } catch (...) {
        return {};
    }
}

std::string HostOf(std::string_view winPath)
{
    std::string h = Host(winPath);
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    return h;
}

bool VolumeReadOnly(std::string_view winPath)
{
    // A path without a drive letter is never read-only. The unsigned char casts matter because
    // isalpha and toupper are undefined for negative chars, such as bytes of Japanese names.
    if (winPath.size() < 2 || winPath[1] != ':' || !std::isalpha(static_cast<unsigned char>(winPath[0]))) return false;
    try {
        const auto v = platform::DriveTable::Instance().Volume(
            static_cast<char>(std::toupper(static_cast<unsigned char>(winPath[0]))));
        return v && v->readOnly;
    } catch (...) {
        return false;
    }
}

bool IsVolumeRoot(std::string_view winPath, std::string_view hostPath)
{
    if (winPath.size() < 2 || winPath[1] != ':') return false;
    // Closing slashes are ignored on both sides, so "/mnt/d/" equals "/mnt/d"; a lone "/" stays.
    const auto trim = [](std::string_view p) {
        while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
        return p;
    };
    try {
        const auto v = platform::DriveTable::Instance().Volume(
            static_cast<char>(std::toupper(static_cast<unsigned char>(winPath[0]))));
        return v && trim(v->hostRoot) == trim(hostPath);
    } catch (...) {
        // A failed lookup counts as a root, unlike the false of VolumeReadOnly.
        return true;
    }
}

// The result is a view into the caller's text. "/a/b/" gives "b", and "/" gives an empty name.
std::string_view HostBaseName(std::string_view hostPath)
{
    while (hostPath.size() > 1 && hostPath.back() == '/') hostPath.remove_suffix(1);
    const size_t slash = hostPath.rfind('/');
    return slash == std::string_view::npos ? hostPath : hostPath.substr(slash + 1);
}

// A folder ".x" without owner write permission gives 16 + 1 + 2 = 19. The system and archive bits
// are never set here.
int32_t AttrBits(const platform::host::EntryStat& st, std::string_view hostName)
{
    int32_t a = 0;
    if (st.IsFolder()) a |= kAttrFolder;
    if (!st.OwnerCanWrite()) a |= kAttrReadOnly;
    if (!hostName.empty() && hostName[0] == '.' && hostName != "." && hostName != "..") a |= kAttrHidden;
    return a;
}

bool HiddenSubFolder(const platform::host::Dir& dir, const char* name, const std::string& hostChild)
{
    // Only mount points need the drive table; when that lookup fails, the folder is left out.
    if (!dir.IsMountRoot(name)) return false;
    try {
        return platform::DriveTable::Instance().IsHiddenMountPoint(hostChild);
    } catch (...) {
        return true;
    }
}

} // namespace kvdisk
