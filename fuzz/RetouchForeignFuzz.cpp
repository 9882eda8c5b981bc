// libFuzzer target for the editor's refusal of archives, programs and sound files: the first
// byte chooses the extension, the rest is the head of the file. Every input is answered without
// reading past the bytes given, and a name outside the table is never refused.
#include "modRetouchPicIO.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static constexpr std::string_view kExts[] = {".lzh", ".zip", ".cab", ".dll", ".exe", ".wav", ".jpg", ".ZIP"};
    if (size == 0) return 0;
    const std::string_view ext = kExts[data[0] % std::size(kExts)];
    // An exact-size copy, so that a read past it is caught.
    const std::vector<uint8_t> head(data + 1, data + size);
    const bool foreign = ForeignBytesCheck(head.data(), head.size(), ext);
    if (head.empty() && foreign) std::abort();
    if ((ext == ".jpg" || ext == ".ZIP") && foreign) std::abort();
    return 0;
}
