#include "LibraryBinding.h"

#include "HostFile.h"
#include "ProgramStart.h"

#include <strings.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

// Where an installation puts the programs' libraries, seen from the programs' folder; the build
// system sets it from the installation's folders.
#ifndef KAVREL_LIBRARY_FROM_PROGRAM
#define KAVREL_LIBRARY_FROM_PROGRAM "../lib/kavrel"
#endif

namespace platform {


namespace {

// One lock for the folder, the handles and the symbol table.
std::mutex g_lock;
std::string g_folderOverride;
std::string g_scannerOverride;
constexpr const char* kScannerSystemName = "twain_32.dll";
constexpr const char* kScannerLibrary = "libsane.so.1";
void* g_handle = nullptr;
std::string g_handlePath;
std::string g_lastError;
std::map<std::string, void*> g_symbols;

std::string ExecutableFolder()
{
    const std::string folder = RunningProgramFolder();
    return folder.empty() ? std::string(".") : folder;
}

// The library file of a system name in a folder.
std::string LibraryFile(const std::string& folder, const std::string& systemName)
{
    std::string base = systemName;
    if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".dll") == 0) base.resize(base.size() - 4);
    return folder + "/lib" + base + ".so";
}

// The folder "Kavrel.dll" is looked for in; the caller holds g_lock.
std::string LibraryFolderLocked()
{
    return g_folderOverride.empty() ? ProgramLibraryFolder(ExecutableFolder()) : g_folderOverride;
}

// Opens the library once; the caller holds g_lock. A library once loaded stays loaded for the
// life of the process: every KAVREL() call site keeps the address it looked up. When tests
// point the binding to another folder, that library is opened beside it and looked up anew.
void* OpenLibrary()
{
    const std::string path = LibraryFile(LibraryFolderLocked(), "Kavrel.dll");
    if (g_handle && g_handlePath == path) return g_handle;
    std::string error;
    void* h = host::LoadLibrary(path, &error);
    if (!h) {
        g_lastError = "Kavrel.dll (" + path + ") を読み込めません: " + error;
        return nullptr;
    }
    g_handle = h;
    g_handlePath = path;
    g_symbols.clear();
    return g_handle;
}

} // namespace

std::string ProgramLibraryFolder(const std::string& programFolder)
{
    const auto hasLibrary = [](const std::string& folder) {
        std::error_code ec;
        return std::filesystem::is_regular_file(LibraryFile(folder, "Kavrel.dll"), ec);
    };
    if (hasLibrary(programFolder)) return programFolder;
    const std::string installed =
        (std::filesystem::path(programFolder) / KAVREL_LIBRARY_FROM_PROGRAM).lexically_normal().string();
    return hasLibrary(installed) ? installed : programFolder;
}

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
    std::string folder;
    {
        std::lock_guard lock(g_lock);
        if (strcasecmp(systemName.c_str(), kScannerSystemName) == 0)
            return g_scannerOverride.empty() ? std::string(kScannerLibrary) : g_scannerOverride;
        folder = LibraryFolderLocked();
    }
    return LibraryFile(folder, systemName);
}

void MapScannerLibrary(const std::string& file)
{
    std::lock_guard lock(g_lock);
    g_scannerOverride = file;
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
    void* p = host::LibrarySymbol(h, name);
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
