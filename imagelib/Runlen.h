// Run-length codec for thumbnails: runs of single bytes or of three-byte triplets behind an
// escape byte, and the "RUNL" file form.
#pragma once
#include "KavrelApi.h"

#include <cstdint>

// Results: bytes written / bytes decoded, or -1.
KAVREL_API int32_t EncodeRunlenBuf(uint8_t* dst, uint32_t capacity, const uint8_t* src, uint32_t length);
KAVREL_API int32_t DecodeRunlenBuf(uint8_t* dst, uint32_t capacity, const uint8_t* src, uint32_t length);

// EncodeRunlenBuf over caller arrays, each given as its first element and its element
// count: -1 also for a null array. A capacity beyond the output array is cut to the array;
// an input length beyond the input array is refused.
KAVREL_API int32_t EncodeRunlenBuf2(uint8_t* dst, uint32_t dstCount, uint32_t capacity, const uint8_t* src,
                                    uint32_t srcCount, uint32_t length);

// Whole files with a 16-byte "RUNL" header; 0 or -1. A failure leaves no output file and an
// existing output file unchanged.
KAVREL_API int32_t EncodeRunlenFile(const char* outPath, const char* inPath);
KAVREL_API int32_t DecodeRunlenFile(const char* outPath, const char* inPath);
