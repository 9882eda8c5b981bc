// libFuzzer target for the AVI frame reader: every input gives a picture or 0 (and the file
// information a count or -1) without crashing, reading past anything or ending the process.
#include "AviFrame.h"
#include "Dib.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int32_t w = -7, h = -7, n = -7;
    const int32_t streams = AviBytesInfo(data, size, w, h, n);
    if (streams < -1 || (streams == -1 && (w != -7 || h != -7 || n != -7))) std::abort();
    // Keep the fuzzer fast: frames above a million pixels take the same code paths, but each
    // would cost a large block.
    for (int32_t frame : {0, 1}) {
        const DibHandle dib = AviBytesToFrame(data, size, frame, int64_t{1} << 20);
        if (!dib) continue;
        BitmapInfoHeader hdr;
        std::memcpy(&hdr, reinterpret_cast<const void*>(dib), sizeof hdr);
        if (streams < 0 || hdr.biBitCount != 24 || hdr.biWidth < 1 || hdr.biHeight < 1) std::abort();
        PicIO_DibFree(dib);
    }
    return 0;
}
