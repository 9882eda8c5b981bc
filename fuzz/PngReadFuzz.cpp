// libFuzzer target for the PNG reader: every input gives a picture or 0 (and the size query
// 0 or -1) without crashing, reading past anything or ending the process. The reduced read
// (a block side of 1 to 5, taken from the input's length) gives a picture exactly when the
// whole read does, of the reduced size with the whole read's size and bits, and at side 1
// the whole read's pixels in 24 bits. A read, whole or reduced, asked to stop at one of its asks
// gives no picture and leaves nothing behind.
#include "Bmp.h"
#include "Dib.h"
#include "DibCore.h"
#include "FuzzSupport.h"
#include "Png.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader takes a file name: the input goes into an in-memory file.
    static const kavrel_fuzz::MemoryFile input("png-fuzz");
    input.Set(data, size);
    int32_t w = 0, h = 0, bits = 0;
    const int32_t rc = PicIO_PngInfo(input.Path(), &w, &h, &bits);
    if (rc != 0 && rc != -1) std::abort();
    // Keep the fuzzer fast: pictures above 4 million pixels take the same code paths, but each
    // would cost a large block and a long decode.
    if (rc == 0 && int64_t{w} * h > (int64_t{1} << 22)) return 0;
    const kavrel::DibPtr dib(PicIO_PngRead(input.Path()));
    if (dib) {
        const auto* hdr = kavrel::DibHeader(dib.get());
        if (rc != 0 || hdr->biWidth != w || hdr->biHeight != h || hdr->biBitCount != bits) std::abort();
        if (bits != 24 && (hdr->biClrUsed == 0 || hdr->biClrUsed > (1u << bits))) std::abort();
    }
    kavrel_fuzz::CheckStoppedRead(data, size, dib.get(), [&](kavrel::StopAtAsk& stop, bool& stopped) {
        kavrel::PngRefusal why = kavrel::PngRefusal::None;
        const DibHandle d = kavrel::PngReadFile(input.Path(), &stop, &why);
        stopped = why == kavrel::PngRefusal::Stopped;
        return d;
    });
    const int32_t factor = 1 + static_cast<int32_t>(size % 5);
    int32_t rw = 0, rh = 0, rbits = 0;
    const kavrel::DibPtr reduced(PicIO_PngReadReduced(input.Path(), factor, &rw, &rh, &rbits));
    if (bool(reduced) != bool(dib)) std::abort();
    if (reduced) {
        const auto* hdr = kavrel::DibHeader(reduced.get());
        if (!kavrel::IsDib24(reduced.get()) || rw != w || rh != h || rbits != bits) std::abort();
        if (hdr->biWidth != (w + factor - 1) / factor || hdr->biHeight != (h + factor - 1) / factor) std::abort();
        if (factor == 1) {
            const kavrel::DibPtr whole24(bits == 24 ? 0 : PicIO_Bmp24(dib.get()));
            const DibHandle want = bits == 24 ? dib.get() : whole24.get();
            if (!want) std::abort();
            const int64_t rowBytes = 3 * int64_t{w}, stride = kavrel::DibStride(w, 24);
            for (int64_t y = 0; y < h; ++y)
                if (std::memcmp(kavrel::DibBits(reduced.get()) + y * stride, kavrel::DibBits(want) + y * stride,
                                static_cast<size_t>(rowBytes)) != 0)
                    std::abort();
        }
    }
    kavrel_fuzz::CheckStoppedRead(data, size, reduced.get(), [&](kavrel::StopAtAsk& stop, bool& stopped) {
        kavrel::PngRefusal why = kavrel::PngRefusal::None;
        int32_t sw = 0, sh = 0, sbits = 0;
        const DibHandle d = kavrel::PngReadFileReduced(input.Path(), factor, &sw, &sh, &sbits, &stop, &why);
        stopped = why == kavrel::PngRefusal::Stopped;
        return d;
    });
    return 0;
}
