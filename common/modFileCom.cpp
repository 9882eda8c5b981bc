#include "modFileCom.h"

#include "DiskAccess.h"
#include "modStdLib.h"

#include "HostFile.h"

bool DiskFileExist(std::string_view path) { return IsFileExist(path); }

bool DiskDirExist(std::string_view path) { return IsDirExist(path); }

int16_t DiskNameCheck(std::string_view name) { return CheckFileName(name); }

bool DiskMakeDir(std::string_view path)
{
    try {
        if (kvdisk::VolumeReadOnly(path)) return true;
        const std::string host = kvdisk::Host(path);
        return host.empty() || platform::host::MakeFolder(host) != 0;
    } catch (...) {
        return true;
    }
}
