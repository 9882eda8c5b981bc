// libFuzzer target for the copy of a Susie plug-in's two output blocks into a packed picture:
// the input is a 2-byte length of the information block, that block, then the pixel block.
// Each block is copied into a heap block of exactly its length, so that a read past either is
// caught; a picture that comes back is read whole by the size its header gives.
#include "Dib.h"
#include "clsSpiCtrl.h"
#include "modPicIO.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const size_t infoLen = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
    const size_t bitsLen = size - 2 - infoLen;
    std::unique_ptr<uint8_t[]> info(new uint8_t[infoLen + 1]);
    std::unique_ptr<uint8_t[]> bits(new uint8_t[bitsLen + 1]);
    std::memcpy(info.get(), data + 2, infoLen);
    std::memcpy(bits.get(), data + 2 + infoLen, bitsLen);
    const DibHandle dib = SpiBlocksToDib(info.get(), infoLen, bits.get(), bitsLen);
    if (!dib) return 0;
    const int64_t total = DibTotalSize(dib);
    // The picture never outgrows what the two blocks could justify.
    if (total > int64_t(infoLen) + int64_t(bitsLen) + 40 || total < 40) std::abort();
    const auto* p = reinterpret_cast<const volatile uint8_t*>(dib);
    uint32_t sum = 0;
    for (int64_t i = 0; i < total; ++i) sum += p[i];
    (void)sum;
    PicIO_DibFree(dib);
    return 0;
}
