// libFuzzer target for the ICO header probe: every input passes or fails without reading past
// the bytes given; a pass needs the icon header and at least 23 bytes, and the type is always 4.
#include "modPicLoad.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto n = static_cast<int64_t>(std::min<size_t>(size, kProbeReadLimit));
    std::vector<uint8_t> head(data, data + n);
    PicInfoRec rec{};
    const int32_t rc = CheckIcoBytes(head.data(), n, int64_t(size), rec);
    if (rc != 0 && rc != -1) std::abort();
    if (rec.PicTypeNo != 4) std::abort();
    if (rc == 0 && (size < 23 || head[0] != 0 || head[1] != 0 || head[2] != 1 || head[3] != 0)) std::abort();
    if (rec.PicWidth < 0 || rec.PicWidth > 255 || rec.PicHeight < 0 || rec.PicHeight > 255) std::abort();
    return 0;
}
