#include "DiskAccess.h"

#include "DriveTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace kvdisk {

std::string Host(std::string_view winPath)
{
    if (winPath.empty()) return {};
    try {
        std::string host = platform::HostPath(winPath);
        const char last = winPath.back();
        if (!host.empty() && host.back() != '/' && (last == '\\' || last == '/')) host += '/';
        return host;
    } catch (...) {
        return {};
    }
}

bool VolumeReadOnly(std::string_view winPath)
{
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
    const auto trim = [](std::string_view p) {
        while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
        return p;
    };
    try {
        const auto v = platform::DriveTable::Instance().Volume(
            static_cast<char>(std::toupper(static_cast<unsigned char>(winPath[0]))));
        return v && trim(v->hostRoot) == trim(hostPath);
    } catch (...) {
        return true;
    }
}

std::string_view HostBaseName(std::string_view hostPath)
{
    while (hostPath.size() > 1 && hostPath.back() == '/') hostPath.remove_suffix(1);
    const size_t slash = hostPath.rfind('/');
    return slash == std::string_view::npos ? hostPath : hostPath.substr(slash + 1);
}

int32_t AttrBits(const struct stat& st, std::string_view hostName)
{
    int32_t a = 0;
    if (S_ISDIR(st.st_mode)) a |= kAttrFolder;
    if (!(st.st_mode & S_IWUSR)) a |= kAttrReadOnly;
    if (!hostName.empty() && hostName[0] == '.' && hostName != "." && hostName != "..") a |= kAttrHidden;
    return a;
}

bool IsMountRoot(int dirFd, const char* name)
{
    struct statx sx {};
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &sx) != 0) return false;
    if (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // Older kernels: a different device than the parent marks a mount point.
    struct stat self {}, parent {};
    return ::fstatat(dirFd, name, &self, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(dirFd, &parent) == 0 &&
           self.st_dev != parent.st_dev;
}

bool HiddenSubFolder(int dirFd, const char* name, const std::string& hostChild)
{
    if (!IsMountRoot(dirFd, name)) return false;
    try {
        return platform::DriveTable::Instance().IsHiddenMountPoint(hostChild);
    } catch (...) {
        return true;
    }
}

namespace {

bool WriteAll(int fd, std::string_view bytes)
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

} // namespace

bool WriteReplacing(const std::string& hostPath, std::string_view bytes)
{
    if (hostPath.empty() || hostPath.back() == '/') return false;
    struct stat old {};
    const bool exists = ::stat(hostPath.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return false;
    mode_t mode;
    if (exists) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    std::string temp = hostPath + ".kvtmpXXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    if (::fchmod(fd, mode) != 0) {
        // The permissions are kept where possible; the content matters more.
    }
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), hostPath.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

} // namespace kvdisk
