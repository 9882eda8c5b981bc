// libFuzzer target for the JPEG reader: every input gives a picture or 0 (the size query 0 or
// -1, the coefficient store's size -1 or a size of its own frame) without crashing, reading past
// anything or ending the process. A read asked to stop at one of its asks gives no picture and
// leaves nothing behind.
#include "Dib.h"
#include "DibCore.h"
#include "FuzzSupport.h"
#include "Jpg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader takes a file name: the input goes into an in-memory file.
    static const kavrel_fuzz::MemoryFile input("jpg-fuzz");
    input.Set(data, size);
    int32_t w = 0, h = 0, bits = 0;
    const int32_t rc = PicIO_JpgInfo(input.Path(), &w, &h, &bits);
    if (rc != 0 && rc != -1) std::abort();
    // The store is 128 bytes for every block of each of at most 10 components (libjpeg's limit),
    // none with more blocks than the frame has 8 × 8 squares, rounded up to its sampling unit
    // of at most 4; it is known only of a header the size query reads too.
    const int64_t store = PicIO_JpgCoefficientBytes(input.Path());
    if (store < -1 || (store >= 0 && rc != 0)) std::abort();
    if (store > 128 * 10 * (int64_t{w} / 8 + 4) * (int64_t{h} / 8 + 4)) std::abort();
    // Keep the fuzzer fast: frames above 4 million pixels take the same code paths, but each
    // would cost a large block and a long decode.
    if (rc == 0 && int64_t{w} * h > (int64_t{1} << 22)) return 0;
    const kavrel::DibPtr dib(PicIO_JpgRead(input.Path()));
    if (dib) {
        const auto* hdr = kavrel::DibHeader(dib.get());
        if (rc != 0 || hdr->biWidth != w || hdr->biHeight != h || hdr->biBitCount != 24) std::abort();
    }
    kavrel_fuzz::CheckStoppedRead(data, size, dib.get(), [&](kavrel::StopAtAsk& stop, bool& stopped) {
        kavrel::JpgRefusal why = kavrel::JpgRefusal::None;
        const DibHandle d = kavrel::JpgReadFile(input.Path(), &why, &stop);
        stopped = why == kavrel::JpgRefusal::Stopped;
        return d;
    });
    return 0;
}
