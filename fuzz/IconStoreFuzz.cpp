// ReadVolumeIcon reads a slot of the drive icon store: for any store file it gives no icon, or
// a 16 x 16 image of 24 bits and a mask of 1 bit whose headers say exactly that.
#include "Dib.h"
#include "DriveTable.h"
#include "FuzzSupport.h"
#include "LibraryBinding.h"
#include "modDataBase.h"
#include "modVolumeCtrl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
std::string g_store;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ::setenv("KAVREL_HOME", (kavrel_fuzz::OwnFolder() + "/home").c_str(), 1);
    SetDataBasePath();
    g_store = platform::HostPath(IconDataFile(1));
    if (g_store.empty()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Slot 1 starts at byte 920: the input is the file from there, behind an empty slot 0.
    std::string file(920, '\0');
    file.append(kavrel_fuzz::Bytes(data, size));
    kavrel_fuzz::WriteWhole(g_store, file);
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
