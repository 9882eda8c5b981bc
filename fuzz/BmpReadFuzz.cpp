// libFuzzer target for the BMP reader: every input must give a picture or 0, and a picture
// must convert to 24 bits (or be refused) without reading past anything. The reduced read (a
// block side of 1 to 4, taken from the input's length) gives a picture exactly when the whole
// read's 24-bit form exists, of the reduced size, and at side 1 that form's pixels. A read, whole
// or reduced, asked to stop at one of its asks gives no picture and leaves nothing behind.
#include "Bmp.h"
#include "Dib.h"
#include "DibCore.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
    kavrel_fuzz::CheckStoppedRead(data, size, dib.get(), [&](kavrel::StopAtAsk& stop, bool& stopped) {
        kavrel::BmpRefusal why = kavrel::BmpRefusal::None;
        const DibHandle d = kavrel::BmpReadMemory(data, size, &why, &stop);
        stopped = why == kavrel::BmpRefusal::Stopped;
        return d;
    });
    const kavrel::DibPtr whole24(dib ? PicIO_Bmp24(dib.get()) : 0);
    const int32_t factor = 1 + static_cast<int32_t>(size % 4);
    int32_t w = 0, h = 0, bits = 0;
    const kavrel::DibPtr reduced(kavrel::BmpReadMemoryReduced(data, size, factor, &w, &h, &bits));
    if (bool(reduced) != bool(whole24)) std::abort();
    if (reduced) {
        const auto* hdr = kavrel::DibHeader(reduced.get());
        const auto* whole = kavrel::DibHeader(whole24.get());
        if (!kavrel::IsDib24(reduced.get()) || w != whole->biWidth || h != whole->biHeight ||
            bits != kavrel::DibHeader(dib.get())->biBitCount)
            std::abort();
        if (hdr->biWidth != (w + factor - 1) / factor || hdr->biHeight != (h + factor - 1) / factor) std::abort();
        if (factor == 1) {
            const int64_t rowBytes = 3 * int64_t{w}, stride = kavrel::DibStride(w, 24);
            for (int64_t y = 0; y < h; ++y)
                if (std::memcmp(kavrel::DibBits(reduced.get()) + y * stride, kavrel::DibBits(whole24.get()) + y * stride,
                                static_cast<size_t>(rowBytes)) != 0)
                    std::abort();
        }
    }
    kavrel_fuzz::CheckStoppedRead(data, size, reduced.get(), [&](kavrel::StopAtAsk& stop, bool& stopped) {
        kavrel::BmpRefusal why = kavrel::BmpRefusal::None;
        int32_t sw = 0, sh = 0, sbits = 0;
        const DibHandle d = kavrel::BmpReadMemoryReduced(data, size, factor, &sw, &sh, &sbits, &why, &stop);
        stopped = why == kavrel::BmpRefusal::Stopped;
        return d;
    });
    return 0;
}
