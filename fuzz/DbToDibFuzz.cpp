// Thumbnail blocks come from the thumbnail data files: the expansion must never read past the
// block it is given, whatever its count and indexes say.
#include "DevBitmap.h"
#include "Dib.h"
#include "DibCore.h"

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    // The first two bytes choose the size; the block is the rest, in a buffer of exactly its length.
    const int32_t width = 1 + data[0] % 96, height = 1 + data[1] % 96;
    const size_t length = size - 2;
    std::unique_ptr<uint8_t[]> block(new uint8_t[length ? length : 1]);
    if (length) std::memcpy(block.get(), data + 2, length);
    const kavrel::DibPtr d(PicIO_DbToDib(block.get(), width, height, static_cast<int32_t>(length)));
    return 0;
}
