#include "SealedRecord.h"

#include <array>
#include <cstring>

namespace {

constexpr size_t kMagicBytes = 8;

std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

void PutLE(std::string& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint64_t GetLE(const char* p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(p[i])) << (8 * i);
    return v;
}

} // namespace

uint32_t Crc32(std::string_view bytes, uint32_t crc)
{
    static const std::array<uint32_t, 256> table = MakeCrcTable();
    uint32_t c = crc ^ 0xFFFFFFFFu;
    for (const char ch : bytes) c = table[(c ^ static_cast<uint8_t>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string SealRecord(std::string_view magic, std::string_view payload)
{
    std::string out;
    out.reserve(kMagicBytes + 8 + payload.size() + 4);
    out.append(magic.substr(0, kMagicBytes));
    out.resize(kMagicBytes, '\0');
    PutLE(out, payload.size(), 8);
    out.append(payload);
    PutLE(out, Crc32(out), 4);
    return out;
}

std::optional<std::string> OpenSealedRecord(std::string_view magic, std::string_view bytes)
{
    if (bytes.size() < kMagicBytes + 8 + 4) return std::nullopt;
    std::string want(magic.substr(0, kMagicBytes));
    want.resize(kMagicBytes, '\0');
    if (bytes.substr(0, kMagicBytes) != want) return std::nullopt;
    const uint64_t length = GetLE(bytes.data() + kMagicBytes, 8);
    // The length must account for every byte there is, no more and no less.
    if (length != bytes.size() - (kMagicBytes + 8 + 4)) return std::nullopt;
    const std::string_view sealed = bytes.substr(0, bytes.size() - 4);
    if (Crc32(sealed) != static_cast<uint32_t>(GetLE(bytes.data() + bytes.size() - 4, 4))) return std::nullopt;
    return std::string(sealed.substr(kMagicBytes + 8));
}
