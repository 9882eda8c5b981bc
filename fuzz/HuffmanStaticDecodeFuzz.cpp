// Static Huffman blocks from untrusted bytes: the first two bytes give the output capacity,
// the rest is the block (512-byte count header and codes). The decoder and its array form
// must stay inside their buffers; the encoder's block of the same bytes must decode back.
#include "Huffman.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int32_t capacity = (data[0] << 8 | data[1]) * 4;
    const uint8_t* block = data + 2;
    const auto blockSize = static_cast<int32_t>(size - 2);
    {
        // One spare byte each keeps the arrays non-null when they are empty.
        std::vector<uint8_t> in(block, block + blockSize), out(static_cast<size_t>(capacity) + 1);
        in.push_back(0);
        const int32_t r = deHuffman(out.data(), capacity, in.data(), blockSize);
        if (r < -1 || r > capacity) std::abort();
        const int32_t a = DecodeHuffman(out.data(), capacity, capacity, in.data(), blockSize, blockSize);
        if (a != r) std::abort();
    }
    if (blockSize >= 1) {
        std::vector<uint8_t> in(block, block + blockSize);
        const int32_t cap = 2 * blockSize + 1024;
        std::vector<uint8_t> coded(static_cast<size_t>(cap)), back(in.size());
        const int32_t n = enHuffman(coded.data(), cap, in.data(), blockSize);
        if (n <= 512) std::abort();
        coded.resize(static_cast<size_t>(n));
        if (deHuffman(back.data(), blockSize, coded.data(), n) != blockSize || back != in) std::abort();
    }
    return 0;
}
