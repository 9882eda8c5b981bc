// "HFMN" files from untrusted bytes: decoding must fail cleanly or write exactly the
// length its header states, and a failure must leave no output file.
#include "FuzzSupport.h"
#include "Huffman.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string in = kavrel_fuzz::Scratch("hfmn", "in"), out = kavrel_fuzz::Scratch("hfmn", "out");
    kavrel_fuzz::CheckFileDecoder(DecodeHuffmanFile, in, out, data, size);
    return 0;
}
