#include "FileIO.h"

#include "KavrelApi.h"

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

namespace {
thread_local int t_saveError = 0;
} // namespace

void BeginSave() { t_saveError = 0; }
void NoteSaveError(int error)
{
    if (t_saveError == 0) t_saveError = error;
}
int LastSaveError() { return t_saveError; }

bool WriteFileAtomic(const char* path, const void* data, size_t bytes)
{
    const int e = path ? platform::host::WriteFileAtomic(path, data, bytes) : ENOENT;
    if (e != 0) NoteSaveError(e);
    return e == 0;
}

} // namespace kavrel

KAVREL_API int32_t PicIO_SaveError() { return kavrel::LastSaveError(); }
