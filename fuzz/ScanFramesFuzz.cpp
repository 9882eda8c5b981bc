// libFuzzer target for the assembly of a scanner's frames into one picture. The input is a byte
// that sets the picture's byte bound (small, so that runs stay fast), then frames: a 12-byte
// announcement (format, last-frame flag, 24-bit bytes per row, 16-bit pixels per row, signed
// 16-bit rows, bits per sample, 16-bit data length) and that many data bytes, fed in pieces of
// uneven length. A picture that comes back must be a whole 24-bit DIB within the bound, and is
// read to its last byte.
#include "ScanFrames.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint32_t Le(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t{p[i]} << (8 * i);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const int64_t limit = 40 + (int64_t{data[0]} << 10);
    ScanFrames frames(limit);
    size_t at = 1;
    bool ok = true;
    while (ok && at + 12 <= size) {
        const uint8_t* h = data + at;
        ScanFrame f;
        f.format = static_cast<int8_t>(h[0]);
        f.lastFrame = h[1] & 1;
        f.bytesPerLine = static_cast<int32_t>(Le(h + 2, 3));
        f.pixelsPerLine = static_cast<int32_t>(Le(h + 5, 2));
        f.lines = static_cast<int16_t>(Le(h + 7, 2));
        f.depth = h[9];
        size_t len = Le(h + 10, 2);
        at += 12;
        if (len > size - at) len = size - at;
        ok = frames.BeginFrame(f);
        for (size_t sent = 0; ok && sent < len;) {
            const size_t piece = std::min<size_t>(len - sent, 1 + (sent * 7) % 61);
            ok = frames.Feed(data + at + sent, piece);
            sent += piece;
        }
        at += len;
        if (ok) ok = frames.EndFrame();
    }
    if (!frames.Complete()) return 0;
    const std::vector<uint8_t> dib = frames.TakeDib();
    if (dib.size() < 40 || static_cast<int64_t>(dib.size()) > limit) std::abort();
    int32_t w, hgt;
    std::memcpy(&w, dib.data() + 4, 4);
    std::memcpy(&hgt, dib.data() + 8, 4);
    if (w < 1 || w > ScanFrames::kMaxSide || hgt < 1 || hgt > ScanFrames::kMaxSide || dib[14] != 24) std::abort();
    if (dib.size() != 40 + static_cast<size_t>((int64_t{w} * 3 + 3) / 4 * 4 * hgt)) std::abort();
    uint32_t sum = 0;
    for (const uint8_t b : dib) sum += b;
    (void)sum;
    return 0;
}
