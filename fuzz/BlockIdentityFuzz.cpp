// What a medium's superblock says of itself (its UUID and label, read by libblkid for a device
// udev's links do not name) is the medium's to say: any bytes read as a device give an identity
// or none, as texts without a NUL, and never a crash or a read past them.
#include "BlockIdentity.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = ::memfd_create("superblock", MFD_CLOEXEC);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (done == size) {
        const platform::BlockIdentity id = platform::ReadBlockIdentity("/proc/self/fd/" + std::to_string(fd));
        for (const std::string* text : {&id.uuid, &id.label})
            if (text->find('\0') != std::string::npos) std::abort();
    }
    ::close(fd);
    return 0;
}
