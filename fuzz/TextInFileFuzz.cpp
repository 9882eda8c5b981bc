// IsTextInFile reads a file in overlapping windows: for any file and any text it must answer
// exactly what a search of the whole file for the text's bytes answers.
#include "DriveTable.h"
#include "TextCodec.h"
#include "modDirList.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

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
    platform::DriveTable::Instance().MapTestDrive('F', g_folder, platform::VolumeFacts{});
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    // First byte: the needle's length (scaled so that texts near 1024 bytes come up), then the
    // needle, then the file. Files are repeated to reach a few windows.
    const size_t needleLen = std::min<size_t>(size - 1, data[0] < 200 ? data[0] : (data[0] - 199) * 64 + 900);
    const std::string needle(reinterpret_cast<const char*>(data + 1), needleLen);
    std::string file(reinterpret_cast<const char*>(data + 1 + needleLen), size - 1 - needleLen);
    const size_t repeat = file.empty() ? 0 : std::min<size_t>(4096 / file.size() + 1, 64);
    std::string content;
    for (size_t i = 0; i < repeat; ++i) content += file;
    if (!needle.empty() && (data[0] & 1)) content.insert(std::min(content.size(), content.size() / 2 + data[0]), needle);
    std::ofstream(g_folder + "/f.bin", std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));

    bool lossless = true;
    std::string bytes = platform::ToCp932(needle, &lossless);
    if (!lossless) bytes = needle;
    const bool expected = !bytes.empty() && content.size() >= bytes.size() &&
                          ::memmem(content.data(), content.size(), bytes.data(), bytes.size()) != nullptr;
    if (IsTextInFile("F:\\f.bin", needle) != expected) std::abort();
    return 0;
}
