// The helper's side of HelperProcess.h: a program of its own, which links nothing else of the
// platform (a helper starts fast, without Qt).
#include "HelperProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

constexpr int kChannelFd = 3;

} // namespace

int OpenHelperChannel()
{
    struct stat st {};
    if (::fstat(kChannelFd, &st) != 0 || !S_ISSOCK(st.st_mode)) return -1;
    const int fd = ::fcntl(kChannelFd, F_DUPFD_CLOEXEC, 10);
    if (fd < 0) return -1;
    ::close(kChannelFd);
    ::signal(SIGPIPE, SIG_IGN);
    return fd;
}

bool SendOnChannel(int fd, const void* data, size_t bytes)
{
    const auto* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::send(fd, p, bytes, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

bool ReceiveOnChannel(int fd, void* data, size_t bytes)
{
    auto* p = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::recv(fd, p, bytes, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace platform
