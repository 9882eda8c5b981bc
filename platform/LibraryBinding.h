// The programs' side of the image library binding. The programs name the library by its
// system name "Kavrel.dll"; here that becomes libKavrel.so in the executable's folder (in an
// installation, the library folder of the programs' prefix), opened with dlopen, each export
// looked up by name at its first call.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

enum class KavrelClient { Manager, Editor };

// The manager accepts 1.3 and later, the editor 1.5 and later; a negative value never passes.
bool VersionAccepted(int32_t version, KavrelClient client);

// The folder of the programs' libraries for programs in programFolder: that folder itself
// when libKavrel.so is there (the build folder), else the installation's library folder
// (<prefix>/lib/kavrel beside <prefix>/bin) when it holds libKavrel.so, else programFolder.
std::string ProgramLibraryFolder(const std::string& programFolder);

// "Kavrel.dll" → <ProgramLibraryFolder(executable folder)>/libKavrel.so; "Foo.dll" → libFoo.so alike. The scanner
// source manager "twain_32.dll" is the system's SANE library, "libsane.so.1", found where the
// dynamic loader looks (letter case of the system names does not count).
std::string MapLibraryName(const std::string& systemName);
// For tests: the file "twain_32.dll" maps to ("" restores the system's SANE library), so that a
// test makes the scanner library missing or puts a scripted one in its place.
void MapScannerLibrary(const std::string& file);
// For tests: where "Kavrel.dll" is looked for ("" restores the executable's folder).
void SetKavrelLibraryFolder(const std::string& folder);

struct ProbeResult {
    bool ok = false;
    int32_t version = -1;
    std::string error; // why the probe failed: missing file, missing export, or version too old
};
// The start-up probe both programs run before any other call.
ProbeResult ProbeKavrelLibrary(KavrelClient client);

// Address of an export, looked up at its first request and kept; nullptr when the library or
// the export is missing (LastBindError() tells which).
void* KavrelSymbol(const char* name);
std::string LastBindError();

struct KavrelBindError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

template <class Fn>
Fn KavrelProc(const char* name)
{
    void* p = KavrelSymbol(name);
    if (!p) throw KavrelBindError(LastBindError());
    return reinterpret_cast<Fn>(p);
}

} // namespace platform

// KAVREL(PicIO_DibCreate)(w, h, 24): calls the export through the binding; the declaration in
// the library's header gives the type, the name is looked up once per call site.
#define KAVREL(fn)                                                                                  \
    ([]() {                                                                                         \
        static const auto p = ::platform::KavrelProc<decltype(&::fn)>(#fn);                         \
        return p;                                                                                   \
    }())
