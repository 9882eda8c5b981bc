// GetAutoRunIcon reads a disc's "AutoRun.inf" as text: for any file it answers "" with index
// 0, or the path of a file that exists on the disc.
#include "DriveTable.h"
#include "FuzzSupport.h"
#include "modStdLib.h"
#include "modVolumeCtrl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using kavrel_fuzz::OwnFolder;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string& folder = OwnFolder();
    // A few files for the icon lines to find, in several spellings and a sub-folder.
    std::filesystem::create_directories(folder + "/Icons");
    for (const char* f : {"a.ico", "B.ICO", "my disc.ico", "x,1", "Icons/c.ico"}) std::ofstream(folder + "/" + f) << "i";
    platform::VolumeFacts facts;
    facts.type = platform::DriveType::CdRom;
    platform::DriveTable::Instance().MapTestDrive('F', folder, facts);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kavrel_fuzz::WriteWhole(OwnFolder() + "/AutoRun.inf", kavrel_fuzz::Bytes(data, size));
    int32_t index = -1;
    const std::string icon = GetAutoRunIcon("F:", index);
    if (icon.empty() && index != 0) std::abort();
    if (!icon.empty() && (icon.rfind("F:\\", 0) != 0 || !IsFileExist(icon))) std::abort();
    return 0;
}
