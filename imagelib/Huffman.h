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

// Whole files with a 16-byte "HFMN" header (CodecFile.h); 0 or -1. A failure leaves no output file and
// an existing output file unchanged.
KAVREL_API int32_t EncodeHuffmanFile(const char* outPath, const char* inPath);
KAVREL_API int32_t DecodeHuffmanFile(const char* outPath, const char* inPath);

namespace kavrel {

// The canonical coder with 64-bit sizes (the exports narrow them).
int64_t CanonicalEncode(uint8_t* dst, int64_t capacity, const uint8_t* src, int64_t length);
int64_t CanonicalDecode(uint8_t* dst, int64_t length, const uint8_t* src, int64_t srcLength);
// Exact size of the canonical block for `length` bytes at `src`.
int64_t CanonicalEncodedSize(const uint8_t* src, int64_t length);

// Code lengths (0 = value absent) that the canonical encoder assigns to the given byte
// frequencies: the tree of the scaled weights, at most 16 levels deep.
void CanonicalCodeLengths(const uint64_t freq[256], uint8_t lengths[256]);

} // namespace kavrel
