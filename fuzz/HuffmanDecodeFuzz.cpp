// Canonical Huffman blocks from untrusted bytes: the first four bytes give the uncompressed
// length, the rest is the block. The decoder must neither crash nor leave its buffers, and
// whatever the encoder makes of the same bytes must decode back to them.
#include "Huffman.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    uint32_t length;
    std::memcpy(&length, data, 4);
    length %= 1u << 20;
    const uint8_t* block = data + 4;
    const auto blockSize = static_cast<int32_t>(size - 4);
    {
        std::vector<uint8_t> in(block, block + blockSize), out(length);
        const int32_t r = DecodeHuffmanBuf(out.data(), static_cast<int32_t>(length), in.data(), blockSize);
        if (r != -1 && r != static_cast<int32_t>(length)) std::abort();
    }
    {
        std::vector<uint8_t> in(block, block + blockSize);
        // The encoder's own measure of its block: a guessed margin would stop the target on the
        // first input whose code lengths run long.
        const auto capacity = static_cast<int32_t>(kavrel::CanonicalEncodedSize(in.data(), blockSize));
        if (capacity <= 0) std::abort();
        std::vector<uint8_t> coded(static_cast<size_t>(capacity)), back(in.size());
        const int32_t n = EncodeHuffmanBuf(coded.data(), capacity, in.data(), blockSize);
        if (n != capacity) std::abort();
        coded.resize(static_cast<size_t>(n));
        if (DecodeHuffmanBuf(back.data(), blockSize, coded.data(), n) != blockSize || back != in) std::abort();
    }
    return 0;
}
