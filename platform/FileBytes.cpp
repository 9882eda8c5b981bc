/*
 * Reads a byte range of a host file, drops its write permission or unlinks it through plain POSIX
 * calls, each function standing alone and handing errno back as its result.
 */
#include "FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

int ReadFileRange(const std::string& hostPath, int64_t offset, int64_t size, std::string& out, int64_t& fileSize)
{
    out.clear();
    fileSize = 0;
    if (offset < 0 || size < 0 || hostPath.empty()) return EINVAL;
    // Non-blocking, so that a FIFO at the path cannot hang the program.
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    }
    fileSize = static_cast<int64_t>(st.st_size);
    // An offset at or past the end wants nothing: the call succeeds with out empty and fileSize
    // set. In a 100-byte file, offset 90 and size 20 give 10.
    const int64_t want = offset >= fileSize ? 0 : std::min<int64_t>(size, fileSize - offset);
    out.resize(static_cast<size_t>(want));
    int64_t got = 0;
    int err = 0;
    while (got < want) {
        const ssize_t n = ::pread(fd, out.data() + got, static_cast<size_t>(want - got), offset + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        // Zero means the file shrank after fstat, which is no error; out is then cut to what was
        // read.
        if (n <= 0) break;
        got += n;
    }
    ::close(fd);
    out.resize(static_cast<size_t>(got));
    return err;
}

int SetFileReadOnly(const std::string& hostPath)
{
    struct stat st {};
    if (::stat(hostPath.c_str(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return ENODEV;
    // 0644 becomes 0444, and 0755 becomes 0555.
    return ::chmod(hostPath.c_str(), (st.st_mode & 07777) & ~mode_t{0222}) == 0 ? 0 : errno;
}

int RemoveHostFile(const std::string& hostPath)
{
    return ::unlink(hostPath.c_str()) == 0 ? 0 : errno;
}

} // namespace platform
