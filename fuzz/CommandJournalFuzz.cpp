// The command journal ("KavrelJ.dat") through the reader the load settles it with. A selector
// byte first: 0 hands the rest over as the whole file; 1 seals the rest under the journal's
// magic first, so that the entries' own checks are reached past the checksum. What reads back
// must be written again to the same bytes and read to the same steps.
#include "SealedRecord.h"
#include "modCommandJournal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string bytes = data[0] == 1 ? SealRecord("KVJRNL01", rest) : std::string(rest);
    const auto steps = DecodeCommandJournal(bytes);
    if (!steps) return 0;
    const std::string again = EncodeCommandJournal(*steps);
    const auto back = DecodeCommandJournal(again);
    if (!back || *back != *steps || EncodeCommandJournal(*back) != again) std::abort();
    return 0;
}
