// Byte access to small host files for the catalogue's side files (a medium's identification
// file, the drive icon store): a ranged read through a non-blocking regular-file open, the
// read-only bit and removal. Host paths; results are 0 or the errno value of the failure.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Up to `size` bytes at `offset` of a regular file into out (fewer at the end of the file), and
// the file's length in fileSize. A FIFO, device or folder at the path is refused at once
// (ENODEV, EISDIR); a negative offset or size is EINVAL.
int ReadFileRange(const std::string& hostPath, int64_t offset, int64_t size, std::string& out, int64_t& fileSize);
// Clears every write bit of the file (links followed): the programs' read-only attribute.
int SetFileReadOnly(const std::string& hostPath);
// Removes a file (a link itself, never what it names).
int RemoveHostFile(const std::string& hostPath);

} // namespace platform
