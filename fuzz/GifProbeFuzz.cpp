// libFuzzer target for the GIF header probe: every input passes or fails without reading past
// the bytes given; a pass needs the signature and at least 15 bytes, and the type is always 3.
#include "modPicLoad.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The probe sees what a read of the file's head gives: an exact-size copy, so a read past
    // it is caught.
    const auto n = static_cast<int64_t>(std::min<size_t>(size, kProbeReadLimit));
    std::vector<uint8_t> head(data, data + n);
    for (int64_t length : {int64_t(size), int64_t(size) + kProbeReadLimit}) {
        PicInfoRec rec{};
        const int32_t rc = CheckGifBytes(head.data(), n, length, rec);
        if (rc != 0 && rc != -1) std::abort();
        if (rec.PicTypeNo != 3) std::abort();
        if (rc == 0 && (length < 15 || head[0] != 'G' || head[1] != 'I' || head[2] != 'F')) std::abort();
        if (rc == 0 && (rec.PicBits < 1 || rec.PicBits > 8)) std::abort();
    }
    return 0;
}
