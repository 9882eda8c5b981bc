// The "HFMN" and "RUNL" file forms that the Huffman and the run-length codecs share: a 16-byte
// header in front of one coded block, read and written whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavrel {

// The 16-byte header: magic, version "01", two reserved zero bytes, then the coded and the
// uncompressed length as little-endian 32-bit integers.
constexpr size_t kCodecHeaderBytes = 16;
void PutCodecHeader(uint8_t* out, const char magic[4], int32_t codedLength, int32_t plainLength);
// True when the header carries the magic, version "01" and both lengths in 1..2^31-1.
bool GetCodecHeader(const uint8_t* in, const char magic[4], int32_t* codedLength, int32_t* plainLength);

// The decoding half: reads and checks the header, refuses an uncompressed length above
// `maxExpansion` times the coded length (it cannot be met, so it is never allocated), decodes
// with `decode` (which returns the bytes produced) and writes the result through a temporary
// file. 0 or -1.
using CodecDecodeFn = int64_t (*)(uint8_t* dst, int64_t length, const uint8_t* src, int64_t srcLength);
int32_t DecodeCodecFile(const char* outPath, const char* inPath, const char magic[4], int64_t maxExpansion,
                        CodecDecodeFn decode);

// The encoding half: reads the input whole (at most 2^31 - 1 bytes), lets `encode` append the
// coded block to `file` behind the header room (it sizes the block itself and returns the coded
// length, or -1 when the codec refuses), fills in the header and writes the file through a
// temporary file. 0 or -1.
using CodecEncodeFn = int64_t (*)(std::vector<uint8_t>& file, const uint8_t* src, int64_t length);
int32_t EncodeCodecFile(const char* outPath, const char* inPath, const char magic[4], CodecEncodeFn encode);

} // namespace kavrel
