// Helpers for the tests of the colour, rotation, blit and retouch operations: 24-bit pictures
// built from a pixel rule, pixels by top-down position, and device bitmaps of a picture.
#pragma once

#include "TestSupport.h"

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace kavrel_test {

// A new 24-bit picture whose pixel (x, yTop) (top-down) is rule(x, yTop); padding stays 0.
inline DibHandle Dib24(int w, int h, const std::function<Bgr(int, int)>& rule)
{
    const DibHandle d = PicIO_DibCreate(w, h, 24);
    const int64_t stride = kavrel::DibStride(w, 24);
    for (int yTop = 0; yTop < h; ++yTop)
        for (int x = 0; x < w; ++x) {
            const Bgr c = rule(x, yTop);
            uint8_t* p = kavrel::DibBits(d) + (h - 1 - yTop) * stride + 3 * x;
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    return d;
}

inline DibHandle Flat24(int w, int h, Bgr c)
{
    return Dib24(w, h, [c](int, int) { return c; });
}

// A picture of pseudo-random pixels, the same for the same seed.
inline DibHandle Noise24(int w, int h, unsigned seed)
{
    std::mt19937 gen(seed);
    return Dib24(w, h, [&](int, int) {
        return Bgr{static_cast<uint8_t>(gen()), static_cast<uint8_t>(gen()), static_cast<uint8_t>(gen())};
    });
}

inline Bgr Grey(int v) { return Bgr{static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)}; }

// Pixel (x, yTop) of a 24-bit picture, top-down.
inline Bgr Top(DibHandle d, int x, int yTop) { return PixelAt(d, x, kavrel::DibHeader(d)->biHeight - 1 - yTop); }

inline int64_t PixelBytes(DibHandle d)
{
    return kavrel::DibStride(kavrel::DibHeader(d)->biWidth, 24) * kavrel::DibHeader(d)->biHeight;
}

// The pixel array, padding included.
inline std::vector<uint8_t> BitsOf(DibHandle d)
{
    const uint8_t* b = kavrel::DibBits(d);
    return std::vector<uint8_t>(b, b + PixelBytes(d));
}

// The picture's pixels as a top-down bitmap, its rows `extra` bytes longer than the pixels.
inline Bitmap BitmapOf(DibHandle d, int extra = 5)
{
    const int w = kavrel::DibHeader(d)->biWidth, h = kavrel::DibHeader(d)->biHeight;
    Bitmap b(w, h, 3 * w + extra);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Bgr c = Top(d, x, y);
            std::memcpy(b.At(x, y), c.data(), 3);
        }
    return b;
}

// True when the bitmap's top-left part shows exactly the picture's pixels.
inline ::testing::AssertionResult SamePixels(Bitmap& b, DibHandle d)
{
    const int w = kavrel::DibHeader(d)->biWidth, h = kavrel::DibHeader(d)->biHeight;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Bgr c = Top(d, x, y);
            if (std::memcmp(b.At(x, y), c.data(), 3) != 0)
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
        }
    return ::testing::AssertionSuccess();
}

} // namespace kavrel_test
