#include "LibraryBinding.h"

#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>

namespace platform {

namespace {

std::mutex g_lock;
std::string g_folderOverride;
void* g_handle = nullptr;
std::string g_handlePath;
std::string g_lastError;
std::map<std::string, void*> g_symbols;

std::string ExecutableFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// Opens the library once; the caller holds g_lock.
void* OpenLibrary()
{
    const std::string path = MapLibraryName("Kavrel.dll");
    if (g_handle && g_handlePath == path) return g_handle;
    if (g_handle) {
        dlclose(g_handle);
        g_handle = nullptr;
        g_symbols.clear();
    }
    g_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!g_handle) {
        const char* e = dlerror();
        g_lastError = "Kavrel.dll (" + path + ") を読み込めません: " + (e ? e : "");
        return nullptr;
    }
    g_handlePath = path;
    return g_handle;
}

} // namespace

bool VersionAccepted(int32_t version, KavrelClient client)
{
    if (version < 0) return false;
    const int major = (version & 0xFF0000) / 65536;
    const int minor = (version & 0xFF00) / 256;
    const int minMinor = client == KavrelClient::Manager ? 2 : 4;
    return major > 1 || (major == 1 && minor > minMinor);
}

std::string MapLibraryName(const std::string& systemName)
{
    std::string base = systemName;
    if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".dll") == 0) base.resize(base.size() - 4);
    std::string folder;
    {
        // Read without the lock held by callers that already have it: a plain copy.
        folder = g_folderOverride.empty() ? ExecutableFolder() : g_folderOverride;
    }
    return folder + "/lib" + base + ".so";
}

void SetKavrelLibraryFolder(const std::string& folder)
{
    std::lock_guard lock(g_lock);
    g_folderOverride = folder;
}

void* KavrelSymbol(const char* name)
{
    std::lock_guard lock(g_lock);
    void* h = OpenLibrary();
    if (!h) return nullptr;
    const auto it = g_symbols.find(name);
    if (it != g_symbols.end()) return it->second;
    void* p = dlsym(h, name);
    if (!p) {
        g_lastError = std::string("Kavrel.dll にエントリポイント ") + name + " がありません";
        return nullptr;
    }
    g_symbols.emplace(name, p);
    return p;
}

std::string LastBindError()
{
    std::lock_guard lock(g_lock);
    return g_lastError;
}

ProbeResult ProbeKavrelLibrary(KavrelClient client)
{
    ProbeResult r;
    void* p = KavrelSymbol("KavrelGetVersion");
    if (!p) {
        r.error = LastBindError();
        return r;
    }
    r.version = reinterpret_cast<int32_t (*)()>(p)();
    r.ok = VersionAccepted(r.version, client);
    if (!r.ok) r.error = "Kavrel.dll のバージョンが違います";
    return r;
}

} // namespace platform
