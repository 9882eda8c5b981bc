// ReadVolSerialFile reads a medium's "kvserial.dat": for any file it answers the serial at
// offset 16 of a 32-byte file that starts with "KVVS", and 0 for everything else.
#include "DriveTable.h"
#include "FuzzSupport.h"
#include "modVolumeCtrl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using kavrel_fuzz::OwnFolder;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::VolumeFacts facts;
    facts.type = platform::DriveType::Removable;
    platform::DriveTable::Instance().MapTestDrive('F', OwnFolder(), facts);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kavrel_fuzz::WriteWhole(OwnFolder() + "/kvserial.dat", kavrel_fuzz::Bytes(data, size));
    int32_t expected = 0;
    if (size == 32 && std::memcmp(data, "KVVS", 4) == 0)
        expected = static_cast<int32_t>(data[16] | data[17] << 8 | data[18] << 16 | static_cast<uint32_t>(data[19]) << 24);
    if (ReadVolSerialFile("F:") != expected) std::abort();
    if (DecodeVolSerial(std::string(kavrel_fuzz::Bytes(data, size))) != expected) std::abort();
    return 0;
}
