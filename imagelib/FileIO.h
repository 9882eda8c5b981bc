// Whole-file input and safe output for the library's readers and writers, over the host-file
// module's one regular-file opener and one atomic writer.
#pragma once

#include "HostFile.h"

#include <cerrno>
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

// Why this thread's last picture save failed on the disk (PicIO_SaveError): each save export
// calls BeginSave() first, and AtomicFile notes the error number of its first failure.
void BeginSave();
void NoteSaveError(int error);
int LastSaveError();

// A file replaced only when the whole new content is on the disk (see
// platform::host::AtomicFile). Use: Open(), write to File() (or Write()), then Commit(); the
// destructor abandons the save when Commit() was not reached or failed. Every failure's error
// number is noted for PicIO_SaveError.
class AtomicFile {
public:
    bool Open(const char* target) { return Noted(target ? file_.Open(target) : ENOENT); }
    FILE* File() { return file_.Stream(); }
    bool Write(const void* data, size_t bytes) { return Noted(file_.Write(data, bytes)); }
    // Flushes, checks every earlier write, syncs and renames; false on any failure.
    bool Commit() { return Noted(file_.Commit()); }
    void Abort() { file_.Abort(); }

private:
    static bool Noted(int error)
    {
        if (error != 0) NoteSaveError(error);
        return error == 0;
    }
    platform::host::AtomicFile file_;
};

// One call: the whole buffer through AtomicFile.
bool WriteFileAtomic(const char* path, const void* data, size_t bytes);

} // namespace kavrel
