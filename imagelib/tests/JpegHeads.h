// Hand-made JPEG heads for the tests of what a header tells (sizes, scans, the coefficient
// store) without a picture behind them: no encoder has to hold a huge picture to make one.
#pragma once

#include <cstdint>
#include <vector>

namespace kavrel_test {

// A JPEG's markers up to its first scan's header and no further (what the header queries
// read): a frame of the given kind and size whose components have the given sampling factors
// (horizontal × 16 + vertical), and a first scan over the first `inScan` of them.
inline std::vector<uint8_t> JpegHead(uint8_t frame, int width, int height, const std::vector<uint8_t>& sampling, int inScan)
{
    std::vector<uint8_t> b = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    b.insert(b.end(), 64, 1);
    const auto n = static_cast<uint8_t>(sampling.size());
    b.insert(b.end(), {0xFF, frame, 0x00, static_cast<uint8_t>(8 + 3 * n), 8, static_cast<uint8_t>(height >> 8),
                       static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), n});
    for (uint8_t i = 0; i < n; ++i) b.insert(b.end(), {static_cast<uint8_t>(i + 1), sampling[i], 0});
    const bool progressive = frame == 0xC2;
    b.insert(b.end(), {0xFF, 0xDA, 0x00, static_cast<uint8_t>(6 + 2 * inScan), static_cast<uint8_t>(inScan)});
    for (int i = 0; i < inScan; ++i) b.insert(b.end(), {static_cast<uint8_t>(i + 1), 0x00});
    b.insert(b.end(), {0x00, static_cast<uint8_t>(progressive ? 0 : 63), 0x00, 0x00, 0xFF, 0xD9});
    return b;
}

} // namespace kavrel_test
