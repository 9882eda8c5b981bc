// ReadVolumeIcon reads a slot of the drive icon store: for any store file it gives no icon, or
// a 16 x 16 image of 24 bits and a mask of 1 bit whose headers say exactly that.
#include "Dib.h"
#include "DriveTable.h"
#include "LibraryBinding.h"
#include "modDataBase.h"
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
std::string g_store;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char tmpl[] = "/tmp/kavrel-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    g_folder = tmpl;
    ::setenv("XDG_CONFIG_HOME", g_folder.c_str(), 1);
    ::setenv("XDG_DATA_HOME", g_folder.c_str(), 1);
    ::setenv("KAVREL_HOME", (g_folder + "/home").c_str(), 1);
    SetDataBasePath();
    g_store = platform::HostPath(IconDataFile(1));
    if (g_store.empty()) std::abort();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Slot 1 starts at byte 920: the input is the file from there, behind an empty slot 0.
    std::string file(920, '\0');
    file.append(reinterpret_cast<const char*>(data), size);
    std::ofstream(g_store, std::ios::binary | std::ios::trunc).write(file.data(), static_cast<std::streamsize>(file.size()));
    DibHandle image = 0, mask = 0;
    if (ReadVolumeIcon(image, mask, 1) == 1) {
        BitmapInfoHeader hi, hm;
        std::memcpy(&hi, reinterpret_cast<const void*>(image), sizeof hi);
        std::memcpy(&hm, reinterpret_cast<const void*>(mask), sizeof hm);
        if (hi.biWidth != 16 || hi.biHeight != 16 || hi.biBitCount != 24 || hm.biBitCount != 1 || hm.biWidth != 16)
            std::abort();
        KAVREL(PicIO_DibFree)(image);
        KAVREL(PicIO_DibFree)(mask);
    } else if (image || mask) {
        std::abort();
    }
    return 0;
}
