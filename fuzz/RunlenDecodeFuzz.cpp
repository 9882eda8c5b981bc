// Run-length blocks from untrusted bytes: the first two bytes give the output capacity,
// the rest is the block. The decoder must stay inside its buffers; the encoder's block of
// the same bytes, when it makes one, must decode back with the input's length as capacity.
#include "Runlen.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const uint32_t capacity = static_cast<uint32_t>(data[0] << 8 | data[1]) * 4;
    const uint8_t* block = data + 2;
    const auto blockSize = static_cast<uint32_t>(size - 2);
    {
        std::vector<uint8_t> in(block, block + blockSize), out(capacity);
        const int32_t r = DecodeRunlenBuf(out.data(), capacity, in.data(), blockSize);
        if (r < -1 || r > static_cast<int32_t>(capacity)) std::abort();
    }
    {
        std::vector<uint8_t> in(block, block + blockSize), coded(blockSize + 2), back(blockSize);
        const int32_t n = EncodeRunlenBuf(coded.data(), blockSize + 2, in.data(), blockSize);
        if (n < 0) return 0;
        coded.resize(static_cast<size_t>(n));
        if (DecodeRunlenBuf(back.data(), blockSize, coded.data(), static_cast<uint32_t>(n)) != static_cast<int32_t>(blockSize) ||
            back != in)
            std::abort();
    }
    return 0;
}
