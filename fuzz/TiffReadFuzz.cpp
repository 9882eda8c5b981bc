// libFuzzer target for the TIFF reader: every input gives a picture or 0 without crashing or
// reading past anything; a picture agrees with the parse, and written back by our writer it
// reads again to the same pixels. The input read from a file (a block of directories at a time,
// rows in batches) gives the picture, the analysis the size and depth, that its bytes give. A
// read asked to stop at one of its asks gives no picture and leaves nothing behind.
#include "Dib.h"
#include "DriveTable.h"
#include "FuzzSupport.h"
#include "TiffSubset.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kavrel_fuzz::OwnFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A file of the fuzzer's own folder, which the drive table gives a program path.
    static const std::string host = kavrel_fuzz::OwnFolder() + "/input.tif";
    static const std::string path = platform::WinPath(host);
    if (path.empty()) std::abort();
    kavrel_fuzz::WriteWhole(host, kavrel_fuzz::Bytes(data, size));
    TiffState st;
    const int32_t parse = ParseTiff(st, data, int64_t(size));
    if (parse != 0 && parse != -1 && parse != -2) std::abort();
    int32_t width = -7, height = -7, depth = -7;
    const int32_t info = TiffFileInfo(path, width, height, depth);
    if ((info == 0) != (parse == 0)) std::abort();
    if (info == 0 && (width != st.imageWidth || height != st.imageLength || depth != st.bitsPerSample)) std::abort();
    int32_t bits = -7, fileBits = -7;
    const DibHandle dib = TiffBytesToDib(data, int64_t(size), bits);
    const DibHandle fromFile = ReadTiffToDib(path, fileBits);
    if ((dib == 0) != (fromFile == 0) || fileBits != bits) std::abort();
    // The reader says nothing of its own of a stop: a stopped read is one that gave 0 at the ask
    // the request came.
    kavrel_fuzz::CheckStoppedRead(data, size, dib, [&](kavrel::StopAtAsk& stop, bool& stopped) {
        int32_t stoppedBits = -7;
        const DibHandle d = TiffBytesToDib(data, int64_t(size), stoppedBits, &stop);
        stopped = !d && stop.Came();
        if (stoppedBits != (d ? bits : -7)) std::abort();
        return d;
    });
    if (!dib) {
        if (bits != -7) std::abort();
        return 0;
    }
    BitmapInfoHeader h;
    std::memcpy(&h, reinterpret_cast<const void*>(dib), sizeof h);
    const int64_t rowBytes = (int64_t{h.biWidth} * 3 + 3) / 4 * 4;
    if (std::memcmp(reinterpret_cast<const void*>(dib), reinterpret_cast<const void*>(fromFile),
                    size_t(40 + rowBytes * h.biHeight)) != 0)
        std::abort();
    PicIO_DibFree(fromFile);
    if (parse != 0 || st.tiled || h.biWidth != st.imageWidth || h.biHeight != st.imageLength || h.biBitCount != 24 ||
        bits != st.bitsPerSample)
        std::abort();
    const std::vector<uint8_t> file = BuildTiff(dib, 24);
    int32_t bits2 = 0;
    const DibHandle again = TiffBytesToDib(file.data(), int64_t(file.size()), bits2);
    const int64_t stride = (int64_t{h.biWidth} * 3 + 3) / 4 * 4;
    if (!again || bits2 != 24 ||
        std::memcmp(reinterpret_cast<const void*>(again), reinterpret_cast<const void*>(dib), size_t(40 + stride * h.biHeight)) != 0)
        std::abort();
    PicIO_DibFree(again);
    PicIO_DibFree(dib);
    return 0;
}
