// A probe for the tracer's watch of writes: it makes one kind of system call on a file of a
// folder, exactly that call (through syscall(), so that the C library does not choose another
// one for it), and ends. The tracer's tests run it traced and check what the tracer saw.
//   write_probe <mode> <folder> <name>
// Modes: rewrite (the file written over in place through the host door, as a careless save
// would), save (the host door's atomic save), open-wronly, openat-rdwr (relative to a descriptor
// of the folder), openat-trunc (relative to the working folder), openat-creat, openat2-wronly,
// creat, truncate, ftruncate (the file opened O_RDWR, then cut), tmpfile (an unnamed file in the
// folder, written and cut), read. Exit 0 when the call did what it was asked, 1 when it failed,
// 2 for a mode it does not know.
#include "HostFile.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

long Call(long nr, long a = 0, long b = 0, long c = 0, long d = 0) { return ::syscall(nr, a, b, c, d); }

long Text(const std::string& s) { return reinterpret_cast<long>(s.c_str()); }

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) return 2;
    const std::string mode = argv[1];
    const std::string folder = argv[2];
    const std::string name = argv[3];
    const std::string path = folder + "/" + name;
    if (mode == "rewrite") return platform::host::WriteFileAt(path, 0, "x", 1) == 0 ? 0 : 1;
    if (mode == "save") return platform::host::WriteFileAtomic(path, std::string_view("saved")) == 0 ? 0 : 1;
    const long dir = Call(SYS_openat, AT_FDCWD, Text(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 1;
    long fd = -1;
    if (mode == "open-wronly") {
#ifdef SYS_open
        fd = Call(SYS_open, Text(path), O_WRONLY);
#else
        fd = Call(SYS_openat, AT_FDCWD, Text(path), O_WRONLY);
#endif
    } else if (mode == "openat-rdwr") {
        fd = Call(SYS_openat, dir, Text(name), O_RDWR);
    } else if (mode == "openat-trunc") {
        if (Call(SYS_fchdir, dir) != 0) return 1;
        fd = Call(SYS_openat, AT_FDCWD, Text(name), O_RDONLY | O_TRUNC);
    } else if (mode == "openat-creat") {
        fd = Call(SYS_openat, AT_FDCWD, Text(path), O_RDONLY | O_CREAT, 0666);
    } else if (mode == "openat2-wronly") {
        open_how how;
        std::memset(&how, 0, sizeof how);
        how.flags = O_WRONLY;
        fd = Call(SYS_openat2, dir, Text(name), reinterpret_cast<long>(&how), sizeof how);
    } else if (mode == "creat") {
#ifdef SYS_creat
        fd = Call(SYS_creat, Text(path), 0666);
#else
        fd = Call(SYS_openat, AT_FDCWD, Text(path), O_CREAT | O_WRONLY | O_TRUNC, 0666);
#endif
    } else if (mode == "truncate") {
        return Call(SYS_truncate, Text(path), 0) == 0 ? 0 : 1;
    } else if (mode == "ftruncate") {
        fd = Call(SYS_openat, dir, Text(name), O_RDWR);
        if (fd < 0 || Call(SYS_ftruncate, fd, 0) != 0) return 1;
    } else if (mode == "tmpfile") {
        fd = Call(SYS_openat, dir, Text(std::string(".")), O_TMPFILE | O_WRONLY, 0600);
        if (fd < 0 || Call(SYS_write, fd, Text(name), static_cast<long>(name.size())) < 0) return 1;
        if (Call(SYS_ftruncate, fd, 0) != 0) return 1;
    } else if (mode == "read") {
        fd = Call(SYS_openat, dir, Text(name), O_RDONLY);
    } else {
        return 2;
    }
    return fd >= 0 ? 0 : 1;
}
