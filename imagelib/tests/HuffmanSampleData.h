// Sample inputs for the codec tests and benchmarks, made on the fly so that no large file
// is kept in the repository.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kavrel_samples {

class Lcg {
public:
    explicit Lcg(uint32_t seed) : s_(seed) {}
    uint32_t Next()
    {
        s_ = s_ * 1664525u + 1013904223u;
        return s_ >> 8;
    }

private:
    uint32_t s_;
};

// Bytes in the shape of the catalogue's records: length-prefixed paths and Shift-JIS memos,
// 32-bit IDs, 64-bit dates, sizes and flags.
inline std::vector<uint8_t> CatalogueLike(size_t bytes, uint32_t seed = 7)
{
    static const char* const kFolders[] = {"C:\\Photos\\2021\\", "D:\\DCIM\\100CANON\\", "C:\\Users\\kei\\Pictures\\",
                                           "E:\\Scans\\Album\\"};
    static const char* const kExt[] = {".JPG", ".jpg", ".png", ".BMP"};
    std::vector<uint8_t> out;
    out.reserve(bytes + 512);
    Lcg rnd(seed);
    auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    int32_t fid = 1000;
    while (out.size() < bytes) {
        char name[96];
        const int len = std::snprintf(name, sizeof name, "%sIMG_%04u%s", kFolders[rnd.Next() % 4], rnd.Next() % 10000,
                                      kExt[rnd.Next() % 4]);
        const uint16_t n16 = static_cast<uint16_t>(len);
        put(&n16, 2);
        put(name, static_cast<size_t>(len));
        ++fid;
        const int32_t did = static_cast<int32_t>(rnd.Next() % 40);
        put(&fid, 4);
        put(&did, 4);
        const double date = 44000.0 + rnd.Next() % 2000 + (rnd.Next() % 86400) / 86400.0;
        put(&date, 8);
        const uint32_t size = 200000 + rnd.Next() % 5000000;
        put(&size, 4);
        const uint16_t flags = static_cast<uint16_t>(rnd.Next() % 4);
        put(&flags, 2);
        // Every third record has a memo of double-byte characters.
        uint16_t memo = 0;
        if (rnd.Next() % 3 == 0) memo = static_cast<uint16_t>(2 * (2 + rnd.Next() % 12));
        put(&memo, 2);
        for (int i = 0; i < memo; i += 2) {
            const uint8_t ch[2] = {static_cast<uint8_t>(0x82 + rnd.Next() % 2), static_cast<uint8_t>(0x9F + rnd.Next() % 80)};
            put(ch, 2);
        }
    }
    out.resize(bytes);
    return out;
}

// Uniformly random bytes.
inline std::vector<uint8_t> NearUniform(size_t bytes, uint32_t seed = 3)
{
    std::vector<uint8_t> out(bytes);
    Lcg rnd(seed);
    for (auto& b : out) b = static_cast<uint8_t>(rnd.Next());
    return out;
}

} // namespace kavrel_samples
