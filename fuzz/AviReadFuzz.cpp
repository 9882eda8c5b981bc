// libFuzzer target for the AVI frame reader: every input gives a picture or 0 (and the file
// information a count or -1, the frame's size query 0 or -1) without crashing, reading past
// anything or ending the process. A frame that reads has the size its query told.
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
        int32_t fw = -7, fh = -7;
        int64_t store = -7;
        const int32_t known = AviBytesFrameSize(data, size, frame, fw, fh, store);
        if (known != 0 && (known != -1 || fw != -7 || fh != -7 || store != -7)) std::abort();
        if (known == 0 && (fw < 1 || fh < 1 || store < 0)) std::abort();
        const DibHandle dib = AviBytesToFrame(data, size, frame, int64_t{1} << 20);
        if (!dib) continue;
        BitmapInfoHeader hdr;
        std::memcpy(&hdr, reinterpret_cast<const void*>(dib), sizeof hdr);
        if (streams < 0 || hdr.biBitCount != 24 || hdr.biWidth < 1 || hdr.biHeight < 1) std::abort();
        if (known != 0 || hdr.biWidth != fw || hdr.biHeight != fh) std::abort();
        PicIO_DibFree(dib);
    }
    return 0;
}
