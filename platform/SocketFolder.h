// A folder of this user's own for local sockets. A socket's path must fit the 108 bytes of a
// socket address, and a socket in a folder others may enter can be replaced or listened on by
// them, so neither TMPDIR (often long, in tests far too long) nor a shared folder will do.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The bytes a socket's path may hold (a socket address's path less its closing NUL).
constexpr size_t kSocketPathBytes = 107;

struct SocketFolder {
    std::string folder; // a host path; empty when no folder could be had
    // Why the runtime folder was passed over, or why no folder could be had; empty when the
    // runtime folder was taken.
    std::string why;
};

// The folder for a socket whose name takes nameBytes bytes in it: $XDG_RUNTIME_DIR when it is set
// to an absolute path of a folder (not a link) of this user's own that nobody else may enter
// and the name fits below it; else "/tmp/kavrel-<uid>", made with mode 0700 when it is missing
// and taken only when it is such a folder (a folder of another user's, a link, or a folder open
// to others is refused with its reason). The fallback's parent is "/tmp" unless fallbackParent
// names another (tests).
SocketFolder PrivateSocketFolder(size_t nameBytes, const std::string& fallbackParent = "/tmp");

} // namespace platform
