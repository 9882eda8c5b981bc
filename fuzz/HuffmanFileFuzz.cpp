// "HFMN" files from untrusted bytes: decoding must fail cleanly or write exactly the
// length its header states, and a failure must leave no output file.
#include "Huffman.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {
std::string Scratch(const char* name)
{
    const char* dir = getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/kavrel-hfmn-fuzz-" + std::to_string(getpid()) + "-" + name;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string in = Scratch("in"), out = Scratch("out");
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    ::unlink(out.c_str());
    const int32_t r = DecodeHuffmanFile(out.c_str(), in.c_str());
    struct stat st {};
    const bool exists = ::stat(out.c_str(), &st) == 0;
    if (r == 0) {
        if (!exists || size < 16) std::abort();
        const uint32_t plain = data[12] | data[13] << 8 | data[14] << 16 | uint32_t(data[15]) << 24;
        if (static_cast<uint64_t>(st.st_size) != plain) std::abort();
    } else if (r != -1 || exists) {
        std::abort();
    }
    return 0;
}
