// Whole-file input and safe output for the library's readers and writers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kavrel {

// Upper bound for a file the library reads whole.
constexpr int64_t kMaxReadBytes = int64_t{1} << 31;

// Reads a regular file whole; false when it cannot be opened, is not a regular file,
// is larger than maxBytes or a read fails.
bool ReadFileBytes(const char* path, std::vector<uint8_t>& out, int64_t maxBytes = kMaxReadBytes);

// Opens a regular file for reading; a folder, FIFO or device is refused (O_NONBLOCK keeps
// the open from blocking on a FIFO and means nothing for a regular file). nullptr on failure.
FILE* OpenRegularFile(const char* path);

// Closes the stream it holds when it goes out of scope.
struct FileCloser {
    FILE* f;
    ~FileCloser()
    {
        if (f) std::fclose(f);
    }
};

// Writes a file through a temporary file in the same folder that is renamed over the target
// only after every write succeeded, so a failure leaves an existing file whole and no empty
// file behind. Use: Open(), write to File() (or Write()), then Commit(); the destructor
// removes the temporary file when Commit() was not reached or failed.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool Open(const char* target);
    FILE* File() const { return file_; }
    bool Write(const void* data, size_t bytes);
    // Flushes, checks every earlier write, syncs and renames; false on any failure.
    bool Commit();
    void Abort();

private:
    FILE* file_ = nullptr;
    std::string target_;
    std::string temp_;
    bool failed_ = false;
};

// One call: the whole buffer through AtomicFile.
bool WriteFileAtomic(const char* path, const void* data, size_t bytes);

} // namespace kavrel
