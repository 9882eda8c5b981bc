/*
 * Turns a drive root into a volume record by passing three checks, folder present,
 * letter-and-colon name, facts found, before the first field is written.
 */
#include "modVolume.h"

#include "DriveTable.h"
#include "modStdLib.h"

#include <cctype>

namespace {

std::string CutAtNul(const std::string& s)
{
    // Without a NUL, find returns npos and substr keeps the whole string.
    return s.substr(0, s.find('\0'));
}

} // namespace

int32_t GetVolumeInfoAndSize(VolumeInfoRec& info, std::string_view root, int64_t& totalBytes)
{
    totalBytes = -1;
    // A drive without a medium is never asked about its volume: the root folder test fails first.
    if (!IsDirExist(root)) return -1;
    const std::string name = PathRootName(root);
    // The cast is needed because isalpha is undefined for negative char values.
    if (name.size() != 2 || name[1] != ':' || !std::isalpha(static_cast<unsigned char>(name[0]))) return -1;
    const auto facts = platform::DriveTable::Instance().Volume(name[0]);
    if (!facts) return -1;
    info.Label = CutAtNul(facts->label);
    info.Serial = static_cast<int32_t>(facts->serial);
    info.MaxNameLength = static_cast<int32_t>(facts->maxNameLength);
    info.Flags = static_cast<int32_t>(facts->fsFlags);
    info.FileSystem = CutAtNul(facts->fsName);
    // A size above INT64_MAX becomes -1 although the call still returns 0 with the record filled.
    totalBytes = facts->totalBytes > static_cast<uint64_t>(INT64_MAX) ? -1 : static_cast<int64_t>(facts->totalBytes);
    return 0;
}

int32_t GetVolumeInfo(VolumeInfoRec& info, std::string_view root)
{
    int64_t total = 0;
    return GetVolumeInfoAndSize(info, root, total);
}
