// GetAutoRunIcon reads a disc's "AutoRun.inf" as text: for any file it answers "" with index
// 0, or the path of a file that exists on the disc.
#include "DriveTable.h"
#include "modStdLib.h"
#include "modVolumeCtrl.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
std::string g_folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char tmpl[] = "/tmp/kavrel-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    g_folder = tmpl;
    ::setenv("XDG_CONFIG_HOME", g_folder.c_str(), 1);
    ::setenv("XDG_DATA_HOME", g_folder.c_str(), 1);
    // A few files for the icon lines to find, in several spellings and a sub-folder.
    std::filesystem::create_directories(g_folder + "/Icons");
    for (const char* f : {"a.ico", "B.ICO", "my disc.ico", "x,1", "Icons/c.ico"}) std::ofstream(g_folder + "/" + f) << "i";
    platform::VolumeFacts facts;
    facts.type = platform::DriveType::CdRom;
    platform::DriveTable::Instance().MapTestDrive('F', g_folder, facts);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::ofstream(g_folder + "/AutoRun.inf", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    int32_t index = -1;
    const std::string icon = GetAutoRunIcon("F:", index);
    if (icon.empty() && index != 0) std::abort();
    if (!icon.empty() && (icon.rfind("F:\\", 0) != 0 || !IsFileExist(icon))) std::abort();
    return 0;
}
