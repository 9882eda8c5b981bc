#include "FileIO.h"

namespace kavrel {

bool ReadFileBytes(const char* path, std::vector<uint8_t>& out, int64_t maxBytes)
{
    return path && platform::host::ReadWholeFile(path, out, maxBytes) == 0;
}

FILE* OpenRegularFile(const char* path)
{
    if (!path || !*path) return nullptr;
    platform::host::ReadFile f;
    if (f.Open(path) != 0) return nullptr;
    return f.ReleaseToStream();
}

bool WriteFileAtomic(const char* path, const void* data, size_t bytes)
{
    return path && platform::host::WriteFileAtomic(path, data, bytes) == 0;
}

} // namespace kavrel
