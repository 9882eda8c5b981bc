// The folder tree's position text as the catalogue file brings it back: any bytes are read
// without harm, and a text the tree writes reads back as the numbers it was made of.
#include "modTreePosition.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int32_t row = 0, aid = 0, did = 0;
    const bool read = ReadTreePosition(text, row, aid, did);
    if (read != !text.empty()) std::abort();
    if (read) {
        int32_t r2 = 0, a2 = 0, d2 = 0;
        ReadTreePosition(MakeTreePosition(row, aid, did), r2, a2, d2);
        if (r2 != row || a2 != aid || d2 != did) std::abort();
    }
    return 0;
}
