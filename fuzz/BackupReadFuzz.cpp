// The backup reader on untrusted files, in the layout the stamp names as the restore chooses
// it. A backup that reads must name only data files of the data folder, each name once, each
// lying within the file after the one before it, and its records must write and read back to the same bytes.
#include "HostFile.h"
#include "RecordCodec.h"
#include "modBackup.h"
#include "modDataBase.h"

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

namespace {

template <class Rec>
void RoundTrip(const Rec& rec)
{
    const std::string once = EncodeRecord(rec);
    Rec back;
    if (!DecodeRecord(once, back) || EncodeRecord(back) != once) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const kavrel_fuzz::MemoryFile file("backup");
    file.Set(data, size);
    platform::host::ReadFile in;
    if (in.Open(file.Path()) != 0) std::abort();
    const bool old = size >= 8 && IsOldDataBaseStamp(Stamp4{data[4], data[5], data[6], data[7]});
    BackupContents c;
    if (ReadBackup(in, old, c) != 0) return 0;

    int64_t end = 0;
    std::set<std::string> names;
    for (const auto& f : c.dataFiles) {
        const char first = f.name.empty() ? '\0' : f.name[0];
        if (!IsBackupDataFileName(f.name, first) || (first != 'S' && first != 'I')) std::abort();
        if (!names.insert(f.name).second) std::abort(); // no name twice
        if (f.size < 0 || f.offset < end || f.offset + f.size > static_cast<int64_t>(size)) std::abort();
        end = f.offset + f.size;
    }
    if (old) RoundTrip(c.oldMain);
    else RoundTrip(c.main);
    RoundTrip(c.sumnail);
    RoundTrip(c.files);
    RoundTrip(c.infos);
    RoundTrip(c.ex);
    RoundTrip(c.picInfos);
    return 0;
}
