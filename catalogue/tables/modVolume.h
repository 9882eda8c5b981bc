// A volume's label, serial number and file system, read through the drive table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VolumeInfoRec {
    std::string Label;         // cut at its first NUL
    int32_t Serial = 0;        // as the volume reports it, read as signed
    int32_t MaxNameLength = 0; // longest name component
    int32_t Flags = 0;         // file-system flags
    std::string FileSystem;    // cut at its first NUL
};

// 0 with the record filled; -1 when the root ("X:\") is not a folder now or the drive gives no
// facts, the record then unchanged.
int32_t GetVolumeInfo(VolumeInfoRec& info, std::string_view root);
// The same reading, with the drive's total bytes taken from the same query (-1 on failure),
// so that a caller that needs both asks the drive once.
int32_t GetVolumeInfoAndSize(VolumeInfoRec& info, std::string_view root, int64_t& totalBytes);
