#include "BlockIdentity.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform {

BlockIdentity ReadBlockIdentity(const std::string& device)
{
    BlockIdentity out;
    if (device.empty() || device.find('\0') != std::string::npos) return out;
    // Looked at before it is opened, and again once open: a FIFO would hold the open, a
    // terminal or another character device is nothing to read an identity from.
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0 || !(S_ISBLK(st.st_mode) || S_ISREG(st.st_mode))) return out;
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return out;
    if (::fstat(fd, &st) == 0 && (S_ISBLK(st.st_mode) || S_ISREG(st.st_mode))) {
        if (blkid_probe probe = blkid_new_probe()) {
            // The superblocks' identities only: no partition tables, no topology.
            if (blkid_probe_set_device(probe, fd, 0, 0) == 0 && blkid_probe_enable_superblocks(probe, 1) == 0 &&
                blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_UUID | BLKID_SUBLKS_LABEL) == 0 &&
                blkid_probe_enable_partitions(probe, 0) == 0 && blkid_do_safeprobe(probe) == 0) {
                const auto value = [probe](const char* name) {
                    const char* data = nullptr;
                    size_t size = 0;
                    if (blkid_probe_lookup_value(probe, name, &data, &size) != 0 || !data) return std::string();
                    return std::string(data, ::strnlen(data, size));
                };
                out.uuid = value("UUID");
                out.label = value("LABEL");
            }
            blkid_free_probe(probe);
        }
    }
    ::close(fd);
    return out;
}

} // namespace platform
