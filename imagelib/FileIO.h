// Whole-file input and safe output for the library's readers and writers, over the host-file
// module's one regular-file opener and one atomic writer.
#pragma once

#include "HostFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kavrel {

// Upper bound for a file the library reads whole.
constexpr int64_t kMaxReadBytes = int64_t{1} << 31;

// Reads a regular file whole; false when it cannot be opened, is not a regular file,
// is larger than maxBytes or a read fails. A FIFO or device at the path fails at once.
bool ReadFileBytes(const char* path, std::vector<uint8_t>& out, int64_t maxBytes = kMaxReadBytes);

// Opens a regular file for reading as a stream; a folder, FIFO or device is refused at once.
// nullptr on failure.
FILE* OpenRegularFile(const char* path);

// Closes the stream it holds when it goes out of scope.
struct FileCloser {
    FILE* f;
    ~FileCloser()
    {
        if (f) std::fclose(f);
    }
};

// A file replaced only when the whole new content is on the disk (see
// platform::host::AtomicFile). Use: Open(), write to File() (or Write()), then Commit(); the
// destructor abandons the save when Commit() was not reached or failed.
class AtomicFile {
public:
    bool Open(const char* target) { return target && file_.Open(target) == 0; }
    FILE* File() { return file_.Stream(); }
    bool Write(const void* data, size_t bytes) { return file_.Write(data, bytes) == 0; }
    // Flushes, checks every earlier write, syncs and renames; false on any failure.
    bool Commit() { return file_.Commit() == 0; }
    void Abort() { file_.Abort(); }

private:
    platform::host::AtomicFile file_;
};

// One call: the whole buffer through AtomicFile.
bool WriteFileAtomic(const char* path, const void* data, size_t bytes);

} // namespace kavrel
