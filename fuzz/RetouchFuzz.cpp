// The retouch filters, turns, mirrors, blits and fills take their parameters from dialogs and
// their pictures from files: whatever the numbers, nothing may be read or written outside the
// pictures and no arithmetic may overflow.
#include "DibBlt.h"
#include "Dib.h"
#include "DibCore.h"
#include "Retouch.h"
#include "Rotation.h"

#include <cstdint>
#include <cstring>

namespace {

int32_t Int(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(v);
}

} // namespace

// Input: width and height (one byte each, 1..64), the mode byte, then P1, P2, P3 and four
// more integers for the blits (little-endian), then pixel bytes (repeated to fill the picture).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kHead = 3 + 7 * 4;
    if (size < kHead + 1) return 0;
    const int32_t w = 1 + data[0] % 64, h = 1 + data[1] % 64;
    const int32_t mode = static_cast<int8_t>(data[2]) % 24;
    const RetouchParam p{mode, Int(data + 3), Int(data + 7), Int(data + 11)};
    const int32_t x = Int(data + 15), y = Int(data + 19), bw = Int(data + 23), bh = Int(data + 27);
    const uint8_t* pixels = data + kHead;
    const size_t n = size - kHead;

    const kavrel::DibPtr owner(PicIO_DibCreate(w, h, 24));
    const DibHandle src = owner.get();
    uint8_t* bits = kavrel::DibBits(src);
    const int64_t bytes = kavrel::DibStride(w, 24) * h;
    for (int64_t i = 0; i < bytes; ++i) bits[i] = pixels[i % static_cast<int64_t>(n)];

    kavrel::DibPtr{PictureRetouchDib(0, src, &p)};
    const kavrel::DibPtr otherOwner(PicIO_DibCreate(h, w, 24));
    const DibHandle other = otherOwner.get();
    PicIO_DibBlt(other, x, y, bw, bh, src, y, x);
    PicIO_DibMaskBlt(other, x, y, bw, bh, src, x, y, p.P1, p.P2);
    PicIO_DibMaskBlt(src, x, y, bw, bh, src, y, x, p.P1, p.P2);
    PicIO_DibBlt(src, y, x, bw, bh, src, x, y);
    PicIO_DibBox(other, x, y, bw, bh, p.P3);
    kavrel::DibPtr{PictureRotationDib(src, p.P1 & 3)};
    kavrel::DibPtr{PictureReverceDib(src, p.P2 & 1)};
    return 0;
}
