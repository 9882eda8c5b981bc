// libFuzzer target for the BMP reader: every input must give a picture or 0, and a picture
// must convert to 24 bits (or be refused) without reading past anything.
#include "Bmp.h"
#include "Dib.h"
#include "DibCore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Keep the fuzzer fast: headers that announce more than a million pixels are read
    // (and refused or zero-filled) by the same code, but each would cost a large block.
    if (size >= 26) {
        auto u16 = [&](size_t at) { return int64_t{data[at]} | int64_t{data[at + 1]} << 8; };
        auto i32 = [&](size_t at) { return int64_t{static_cast<int32_t>(u16(at) | u16(at + 2) << 16)}; };
        const bool core = i32(14) == 12;
        const int64_t w = core ? u16(18) : i32(18);
        const int64_t h = core ? u16(20) : i32(22);
        if (std::llabs(w) * std::llabs(h) > (int64_t{1} << 20)) return 0;
    }
    const kavrel::DibPtr dib(kavrel::BmpReadMemory(data, size));
    if (dib) kavrel::DibPtr{PicIO_Bmp24(dib.get())};
    return 0;
}
