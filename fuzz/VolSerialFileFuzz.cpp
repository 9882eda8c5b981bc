// ReadVolSerialFile reads a medium's "kvserial.dat": for any file it answers the serial at
// offset 16 of a 32-byte file that starts with "KVVS", and 0 for everything else.
#include "DriveTable.h"
#include "modVolumeCtrl.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
    // The drive table keeps its letters in the settings store: keep the fuzzer's own.
    ::setenv("XDG_CONFIG_HOME", g_folder.c_str(), 1);
    ::setenv("XDG_DATA_HOME", g_folder.c_str(), 1);
    platform::VolumeFacts facts;
    facts.type = platform::DriveType::Removable;
    platform::DriveTable::Instance().MapTestDrive('F', g_folder, facts);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::ofstream(g_folder + "/kvserial.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    int32_t expected = 0;
    if (size == 32 && std::memcmp(data, "KVVS", 4) == 0)
        expected = static_cast<int32_t>(data[16] | data[17] << 8 | data[18] << 16 | static_cast<uint32_t>(data[19]) << 24);
    if (ReadVolSerialFile("F:") != expected) std::abort();
    if (DecodeVolSerial(std::string(reinterpret_cast<const char*>(data), size)) != expected) std::abort();
    return 0;
}
