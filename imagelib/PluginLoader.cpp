/*
 * Wraps dlopen, dlsym and dlclose, stopping null arguments before the call.
 */
#include "PluginLoader.h"

#include <dlfcn.h>

namespace kavrel {

void* LoadLibrary(const char* path)
{
    // Given null, dlopen would return the main program's handle instead of failing.
    if (!path) return nullptr;
    return ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* LibrarySymbol(void* library, const char* name)
{
    if (!library || !name) return nullptr;
    return ::dlsym(library, name);
}

void UnloadLibrary(void* library)
{
    if (library) ::dlclose(library);
}

} // namespace kavrel
