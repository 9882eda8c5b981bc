// "RUNL" files from untrusted bytes: decoding must fail cleanly or write exactly the
// length its header states, and a failure must leave no output file.
#include "FuzzSupport.h"
#include "Runlen.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string in = kavrel_fuzz::Scratch("runl", "in"), out = kavrel_fuzz::Scratch("runl", "out");
    kavrel_fuzz::CheckFileDecoder(DecodeRunlenFile, in, out, data, size);
    return 0;
}
