/*
 * Holds the running catalogue's records, its change counter and the paths derived from the data
 * home. SetDataBasePath fills the stamp and the paths, so it has to run before anything reads
 * them; until then the paths are empty strings and the stamp is zeros. The set-aside functions
 * share one rename loop, in SetAsideHostAs: SetAside turns a Windows path into a host path and
 * passes it on through SetAsideHost.
 */
#include "CatalogueState.h"

#include "DiskAccess.h"
#include "DriveTable.h"
#include "HostServices.h"
#include "SystemServices.h"

#include "HostFile.h"

#include <cerrno>

DataBaseRec DataBase;
SumnailDBRec SumnailDB;
FileDBRec FileDB;
FileInfoDBRec FileInfoDB;
FileExDBRec FileExDB;
PicInfoDBRec PicInfoDB;

Stamp4 VersionStamp{};

std::string PTempPath;
std::string DataBasePath;
std::string DataBaseFile;
std::string SumnailDBFile;
std::string FileDBFile;
std::string FileInfoDBFile;
std::string FileExDBFile;
std::string PicInfoDBFile;
std::string DataBaseLockFile;

namespace {

uint64_t g_catalogueChanges = 0;

// The program's version, as the stamp carries it.
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 5;
constexpr int kVersionRevision = 0;

std::string AddBackSlash(std::string path)
{
    // The empty test has to come first, as back() is undefined on an empty string; an empty path
    // becomes a lone "\".
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
}

// The data folder and any missing parent; errors show later, when the files are used.
void MakeDataFolder(const std::string& winPath)
{
    const std::string host = platform::HostPath(winPath);
    if (host.empty()) return;
    (void)platform::host::MakeFolders(host);
}

} // namespace

uint64_t CatalogueChanges() { return g_catalogueChanges; }
void NoteCatalogueChange() { ++g_catalogueChanges; }

void SetVersionStamp(uint8_t* bytes)
{
    for (int i = 0; i < 4; ++i) bytes[i] = VersionStamp[i];
}

void SetDataBasePath()
{
    // Version 1.5.0 gives the bytes 0, 1, 5, 0. A minor or revision number above 255 would wrap in
    // the cast.
    VersionStamp = {static_cast<uint8_t>(kVersionMajor / 256), static_cast<uint8_t>(kVersionMajor % 256),
                    static_cast<uint8_t>(kVersionMinor), static_cast<uint8_t>(kVersionRevision)};
    const std::string folder = AddBackSlash(platform::WinPath(platform::DataHome()));
    PTempPath = folder + "PTemp\\";
    DataBasePath = folder + "DataBase\\";
    MakeDataFolder(DataBasePath);
    DataBaseFile = DataBasePath + "Kavrel.dat";
    SumnailDBFile = DataBasePath + "KavrelS.dat";
    FileDBFile = DataBasePath + "KavrelF.dat";
    FileInfoDBFile = DataBasePath + "KavrelI.dat";
    FileExDBFile = DataBasePath + "KavrelX.dat";
    PicInfoDBFile = DataBasePath + "KavrelP.dat";
    DataBaseLockFile = DataBasePath + "Kavrel.loc";
}

std::string HostDataFolder() { return kvdisk::HostOf(DataBasePath); }

std::string SetAsideHost(const std::string& host) { return SetAsideHostAs(host, host); }

std::string SetAsideHostAs(const std::string& host, const std::string& as)
{
    if (host.empty() || as.empty()) return {};
    const std::string stamp = platform::Now().toString("yyyyMMdd-HHmmss").toStdString();
    for (int n = 1; n < 100; ++n) {
        std::string suffix = ".bad-" + stamp;
        if (n > 1) suffix += "-" + std::to_string(n);
        const int e = platform::host::Rename(host, as + suffix, true);
        if (e == 0) return as + suffix;
        // Only a taken name is worth the next number, "-2" up to "-99"; any other error ends the
        // search with "".
        if (e != EEXIST) return {};
    }
    return {};
}

std::string SetAside(const std::string& winPath)
{
    const std::string host = platform::HostPath(winPath);
    const std::string moved = SetAsideHost(host);
    // The new host path is the old one plus the suffix, so the part beyond the old length can be
    // added to the Windows form unchanged.
    return moved.empty() ? std::string() : winPath + moved.substr(host.size());
}
