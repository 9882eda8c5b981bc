// Small GIF and ICO files made byte by byte for the probe and loader tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace picture_test {

inline void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A 1 × 1 GIF whose pixel is colour 0 of a global table of 2^tableBits entries (entry 0 red,
// the rest blue); with `transparent` colour 0 is the transparent one. The image data follows
// the descriptor, and the trailer when asked.
inline std::vector<uint8_t> Gif1x1(int tableBits = 1, bool transparent = false, bool trailer = true)
{
    std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(b, 1);
    Put16(b, 1);
    b.push_back(static_cast<uint8_t>(0x80 | (tableBits - 1)));
    b.push_back(0);
    b.push_back(0);
    for (int i = 0; i < (1 << tableBits); ++i) {
        if (i == 0) b.insert(b.end(), {0xFF, 0x00, 0x00});
        else b.insert(b.end(), {0x00, 0x00, 0xFF});
    }
    if (transparent) b.insert(b.end(), {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00});
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    // LZW, minimum code size 2: clear, index 0, end.
    b.insert(b.end(), {0x02, 0x02, 0x44, 0x01, 0x00});
    if (trailer) b.push_back(0x3B);
    return b;
}

// An icon whose images are solid 32-bit squares of the given sides and colours (0xRRGGBB).
inline std::vector<uint8_t> Ico(const std::vector<std::pair<int, uint32_t>>& images)
{
    std::vector<uint8_t> b;
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(images.size()));
    std::vector<std::vector<uint8_t>> bodies;
    for (const auto& [side, rgb] : images) {
        std::vector<uint8_t> body;
        Put32(body, 40);
        Put32(body, static_cast<uint32_t>(side));
        Put32(body, static_cast<uint32_t>(side * 2));
        Put16(body, 1);
        Put16(body, 32);
        for (int i = 0; i < 6; ++i) Put32(body, 0);
        for (int i = 0; i < side * side; ++i)
            body.insert(body.end(), {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                                     static_cast<uint8_t>(rgb >> 16), 0xFF});
        const int maskRow = (side + 31) / 32 * 4;
        body.insert(body.end(), static_cast<size_t>(maskRow * side), 0);
        bodies.push_back(std::move(body));
    }
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        b.push_back(static_cast<uint8_t>(images[i].first));
        b.push_back(static_cast<uint8_t>(images[i].first));
        b.push_back(0);
        b.push_back(0);
        Put16(b, 1);
        Put16(b, 32);
        Put32(b, static_cast<uint32_t>(bodies[i].size()));
        Put32(b, offset);
        offset += static_cast<uint32_t>(bodies[i].size());
    }
    for (const auto& body : bodies) b.insert(b.end(), body.begin(), body.end());
    return b;
}

} // namespace picture_test
