#include "FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kavrel {

bool ReadFileBytes(const char* path, std::vector<uint8_t>& out, int64_t maxBytes)
{
    if (!path) return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && st.st_size <= maxBytes;
    if (ok) {
        std::vector<uint8_t> buf(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < buf.size()) {
            const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // A file that shrank while being read is taken as it was read.
        buf.resize(got);
        ok = got == buf.size();
        if (ok) out = std::move(buf);
    }
    ::close(fd);
    return ok;
}

FILE* OpenRegularFile(const char* path)
{
    if (!path || !*path) return nullptr;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    FILE* f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}

AtomicFile::~AtomicFile() { Abort(); }

bool AtomicFile::Open(const char* target)
{
    Abort();
    if (!target || !*target) return false;
    target_ = target;
    temp_ = target_ + ".kvtmpXXXXXX";
    const int fd = ::mkstemp(temp_.data());
    if (fd < 0) {
        temp_.clear();
        return false;
    }
    // Keep the permissions an ordinary new file would get (mkstemp makes it 0600).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    failed_ = false;
    return true;
}

bool AtomicFile::Write(const void* data, size_t bytes)
{
    if (!file_) return false;
    if (bytes && std::fwrite(data, 1, bytes, file_) != bytes) failed_ = true;
    return !failed_;
}

bool AtomicFile::Commit()
{
    if (!file_) return false;
    bool ok = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_) && ::fsync(::fileno(file_)) == 0;
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    if (ok) ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok) ::unlink(temp_.c_str());
    temp_.clear();
    return ok;
}

void AtomicFile::Abort()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool WriteFileAtomic(const char* path, const void* data, size_t bytes)
{
    AtomicFile f;
    return f.Open(path) && f.Write(data, bytes) && f.Commit();
}

} // namespace kavrel
