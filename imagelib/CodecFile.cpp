/*
 * Wraps a codec callback in whole-file work: the input is read into memory, the 16-byte header is
 * parsed or built, the callback turns one buffer into another, and the result goes out in one
 * atomic write. Failures in either half, exceptions included, come back as -1, and nothing is
 * written until the coding has succeeded.
 */
#include "CodecFile.h"

#include "FileIO.h"

#include <climits>
#include <cstring>

namespace kavrel {

void PutCodecHeader(uint8_t* out, const char magic[4], int32_t codedLength, int32_t plainLength)
{
    std::memcpy(out, magic, 4);
    out[4] = '0';
    out[5] = '1';
    out[6] = out[7] = 0;
    for (int i = 0; i < 4; ++i) {
        // Shifting the unsigned value gives little-endian bytes on any host: 300 (0x12C) is stored
        // as 2C 01 00 00.
        out[8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(codedLength) >> (8 * i));
        out[12 + i] = static_cast<uint8_t>(static_cast<uint32_t>(plainLength) >> (8 * i));
    }
}

bool GetCodecHeader(const uint8_t* in, const char magic[4], int32_t* codedLength, int32_t* plainLength)
{
    if (std::memcmp(in, magic, 4) != 0 || in[4] != '0' || in[5] != '1') return false;
    uint32_t coded = 0, plain = 0;
    for (int i = 0; i < 4; ++i) {
        coded |= uint32_t{in[8 + i]} << (8 * i);
        plain |= uint32_t{in[12 + i]} << (8 * i);
    }
    // The lengths are gathered unsigned, so one with its top bit set is caught here instead of
    // turning negative in the casts.
    if (coded < 1 || coded > INT32_MAX || plain < 1 || plain > INT32_MAX) return false;
    *codedLength = static_cast<int32_t>(coded);
    *plainLength = static_cast<int32_t>(plain);
    return true;
}

int32_t DecodeCodecFile(const char* outPath, const char* inPath, const char magic[4], int64_t maxExpansion,
                        CodecDecodeFn decode)
{
    try {
        if (!outPath || !inPath) return -1;
        std::vector<uint8_t> data;
        if (!ReadFileBytes(inPath, data)) return -1;
        int32_t coded, plain;
        if (data.size() < kCodecHeaderBytes || !GetCodecHeader(data.data(), magic, &coded, &plain)) return -1;
        // The size test above keeps this subtraction from wrapping. Bytes behind the coded block
        // are tolerated and not handed to the decoder.
        if (data.size() - kCodecHeaderBytes < static_cast<size_t>(coded)) return -1;
        if (int64_t{plain} > int64_t{coded} * maxExpansion) return -1;
        std::vector<uint8_t> out(static_cast<size_t>(plain));
        if (decode(out.data(), plain, data.data() + kCodecHeaderBytes, coded) != plain) return -1;
        return WriteFileAtomic(outPath, out.data(), out.size()) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

int32_t EncodeCodecFile(const char* outPath, const char* inPath, const char magic[4], CodecEncodeFn encode)
{
    try {
        if (!outPath || !inPath) return -1;
        std::vector<uint8_t> data;
        if (!ReadFileBytes(inPath, data, INT32_MAX)) return -1;
        std::vector<uint8_t> file(kCodecHeaderBytes, 0);
        const int64_t coded = encode(file, data.data(), static_cast<int64_t>(data.size()));
        if (coded < 0 || coded > INT32_MAX) return -1;
        // The header can only be filled in now, when the coded length is known; the INT32_MAX
        // limit on the read makes the second cast exact.
        PutCodecHeader(file.data(), magic, static_cast<int32_t>(coded), static_cast<int32_t>(data.size()));
        return WriteFileAtomic(outPath, file.data(), kCodecHeaderBytes + static_cast<size_t>(coded)) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

} // namespace kavrel
