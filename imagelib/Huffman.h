// Huffman codecs: the canonical coder (code lengths in the block, the caller keeps the
// uncompressed size), the static coder (a 512-byte frequency header and an end symbol),
// their byte-array forms and the "HFMN" file form.
#pragma once
#include "KavrelApi.h"

#include <cstddef>
#include <cstdint>

// Canonical coder. Results: bytes written / the uncompressed length, or -1.
KAVREL_API int32_t EncodeHuffmanBuf(uint8_t* dst, int32_t capacity, const uint8_t* src, int32_t length);
KAVREL_API int32_t DecodeHuffmanBuf(uint8_t* dst, int32_t length, const uint8_t* src, int32_t srcLength);

// Static coder. Results: 512 + coded bytes / bytes decoded, or -1.
KAVREL_API int32_t enHuffman(uint8_t* dst, int32_t capacity, const uint8_t* src, int32_t length);
KAVREL_API int32_t deHuffman(uint8_t* dst, int32_t capacity, const uint8_t* src, int32_t length);

// The static coder over caller arrays, each given as its first element and its element
// count. As enHuffman / deHuffman; -2 when an array pointer is null, -1 when an array count
// is negative. A capacity beyond the output array is cut to the array; an input length
// beyond the input array is refused with -1. EncodeHuffman checks the output array first,
// DecodeHuffman the input array first.
KAVREL_API int32_t EncodeHuffman(uint8_t* dst, int32_t dstCount, int32_t capacity, const uint8_t* src, int32_t srcCount,
                                 int32_t length);
KAVREL_API int32_t DecodeHuffman(uint8_t* dst, int32_t dstCount, int32_t capacity, const uint8_t* src, int32_t srcCount,
                                 int32_t length);

// Whole files with a 16-byte "HFMN" header; 0 or -1. A failure leaves no output file and
// an existing output file unchanged.
KAVREL_API int32_t EncodeHuffmanFile(const char* outPath, const char* inPath);
KAVREL_API int32_t DecodeHuffmanFile(const char* outPath, const char* inPath);

namespace kavrel {

// The 16-byte header of "HFMN" and "RUNL" files: magic, version "01", two reserved zero
// bytes, then the coded and the uncompressed length as little-endian 32-bit integers.
constexpr size_t kCodecHeaderBytes = 16;
void PutCodecHeader(uint8_t* out, const char magic[4], int32_t codedLength, int32_t plainLength);
// True when the header carries the magic, version "01" and both lengths in 1..2^31-1.
bool GetCodecHeader(const uint8_t* in, const char magic[4], int32_t* codedLength, int32_t* plainLength);

// The decoding half of both file forms: reads and checks the header, refuses an uncompressed
// length above `maxExpansion` times the coded length (it cannot be met, so it is never
// allocated), decodes with `decode` (which returns the bytes produced) and writes the result
// through a temporary file. 0 or -1.
using CodecDecodeFn = int64_t (*)(uint8_t* dst, int64_t length, const uint8_t* src, int64_t srcLength);
int32_t DecodeCodecFile(const char* outPath, const char* inPath, const char magic[4], int64_t maxExpansion,
                        CodecDecodeFn decode);

// The canonical coder with 64-bit sizes (the exports narrow them).
int64_t CanonicalEncode(uint8_t* dst, int64_t capacity, const uint8_t* src, int64_t length);
int64_t CanonicalDecode(uint8_t* dst, int64_t length, const uint8_t* src, int64_t srcLength);
// Exact size of the canonical block for `length` bytes at `src`.
int64_t CanonicalEncodedSize(const uint8_t* src, int64_t length);

// Code lengths (0 = value absent) that the canonical encoder assigns to the given byte
// frequencies: the tree of the scaled weights, at most 16 levels deep.
void CanonicalCodeLengths(const uint64_t freq[256], uint8_t lengths[256]);

} // namespace kavrel
