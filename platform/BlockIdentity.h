// What a file system says of itself: the UUID and label in its superblock, read from its device
// (libblkid). The drive table asks it of a mounted device that the system's udev links
// (/dev/disk/by-uuid, by-label) do not name: a machine without udev, a container.
#pragma once

#include <string>

namespace platform {

struct BlockIdentity {
    std::string uuid;  // as udev names it ("ABCD-1234" for FAT, the dashed form for ext4), "" when none
    std::string label; // the label's bytes, "" when none
};

// The identity of the file system on a block device, or in a regular file that holds a file
// system's image; nothing where the device cannot be opened (a user not allowed to read it), is
// neither (a FIFO, a character device, a folder: never opened for reading), or holds no file
// system libblkid knows, or more than one.
BlockIdentity ReadBlockIdentity(const std::string& device);

} // namespace platform
