#include "FileIO.h"

#include "KavrelApi.h"

#include <pthread.h>

#include <cstdint>
#include <cstdlib>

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

// The save error of each thread, under a thread key rather than as thread_local: the library is
// opened with dlopen, where a thread_local costs a dynamic TLS block in every thread that saves,
// which the sanitizers' leak check cannot always walk.
pthread_key_t SaveErrorKey()
{
    static const pthread_key_t key = [] {
        pthread_key_t k;
        if (pthread_key_create(&k, nullptr) != 0) std::abort(); // only when the system is out of keys at start
        return k;
    }();
    return key;
}

void SetSaveError(int error)
{
    pthread_setspecific(SaveErrorKey(), reinterpret_cast<void*>(static_cast<intptr_t>(error)));
}

} // namespace

void BeginSave() { SetSaveError(0); }
void NoteSaveError(int error)
{
    if (LastSaveError() == 0) SetSaveError(error);
}
int LastSaveError() { return static_cast<int>(reinterpret_cast<intptr_t>(pthread_getspecific(SaveErrorKey()))); }

bool WriteFileAtomic(const char* path, const void* data, size_t bytes)
{
    const int e = path ? platform::host::WriteFileAtomic(path, data, bytes) : ENOENT;
    if (e != 0) NoteSaveError(e);
    return e == 0;
}

} // namespace kavrel

KAVREL_API int32_t PicIO_SaveError() { return kavrel::LastSaveError(); }
