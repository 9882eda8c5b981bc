// The library's one door to the dynamic loader: plug-ins are opened, looked up and closed here.
#pragma once

namespace kavrel {

// Opens a shared object by the path given (symbols resolved at once, kept local to it);
// nullptr when it cannot be loaded.
void* LoadLibrary(const char* path);
// The address of an exported name; nullptr when the library lacks it.
void* LibrarySymbol(void* library, const char* name);
void UnloadLibrary(void* library);

} // namespace kavrel
