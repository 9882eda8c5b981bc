/*
 * Builds and checks the sealed bytes that CatalogueCommit.cpp uses for its commit record.
 * SealRecord lays zeroed head room before a copy of the payload and hands it to SealInPlace, which
 * fills the head and appends the checksum. OpenSealedRecord checks size, magic, length and
 * checksum in that order, then returns a copy of the payload.
 */
#include "SealedRecord.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kMagicBytes = 8;
static_assert(kSealHeadBytes == kMagicBytes + 8);

void PutLE(std::string& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint64_t GetLE(const char* p, int bytes)
{
    uint64_t v = 0;
    // Through uint8_t first: where char is signed, a byte such as 0x80 would otherwise sign-extend
    // and set every higher bit.
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(p[i])) << (8 * i);
    return v;
}

} // namespace

// zlib's CRC-32 is the same check (its polynomial, its inversions, continued from a previous
// value), many times faster than a byte at a time over a large journal.
uint32_t Crc32(std::string_view bytes, uint32_t crc)
{
    return static_cast<uint32_t>(
        crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<z_size_t>(bytes.size())));
}

void SealInPlace(std::string_view magic, std::string& bytes)
{
    if (bytes.size() < kSealHeadBytes) bytes.resize(kSealHeadBytes, '\0');
    const std::string_view m = magic.substr(0, kMagicBytes);
    // Clears whatever the caller left here, so a magic shorter than 8 bytes ends in zeros, as
    // OpenSealedRecord expects.
    std::fill(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kMagicBytes), '\0');
    std::copy(m.begin(), m.end(), bytes.begin());
    const uint64_t length = bytes.size() - kSealHeadBytes;
    for (size_t i = 0; i < 8; ++i) bytes[kMagicBytes + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    // The checksum is taken before PutLE appends to the string, so it covers only head and
    // payload.
    PutLE(bytes, Crc32(bytes), 4);
}

std::string SealRecord(std::string_view magic, std::string_view payload)
{
    std::string out;
    out.reserve(kSealHeadBytes + payload.size() + 4);
    out.resize(kSealHeadBytes, '\0');
    out.append(payload);
    SealInPlace(magic, out);
    return out;
}

std::optional<std::string> OpenSealedRecord(std::string_view magic, std::string_view bytes)
{
    // At least 20 bytes, so the subtraction below cannot wrap; a 3-byte payload makes 23 bytes,
    // and 23 - 20 gives 3.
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
