// The first frame of an AVI video as a picture, and the size an AVI file states, from our own
// RIFF reader. Frames: uncompressed (1, 4, 8, 16, 24 and 32 bits), RLE8, RLE4 and Motion JPEG
// (through libjpeg-turbo; frames that leave out their Huffman tables get the standard ones).
//
// Paths are the programs' Windows-style paths; files are read through the host-file module.
// Nothing in a file is trusted: every chunk, index entry and frame is checked against the bytes
// there before it is used.
#pragma once

#include "KavrelApi.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The largest frame the readers make, in pixels (the sides are at most 32767 each).
constexpr int64_t kAviMaxPixels = int64_t{32767} * 32767;

// A new 24-bit picture of frame `frame` (0 = the first) of the file's chosen video stream: the
// one with the lowest priority value, the earlier one on a tie. 0 when there is none, the frame
// is not below the stream's length, its format has no decoder here, or the file is damaged.
DibHandle ReadAviFrame(const std::string& path, int32_t frame);

// The file's number of streams, with the frame width, height and length in frames from its
// main header; -1 when the file cannot be opened or is no AVI (the outputs then stay as they
// were).
int32_t AviFileInfo(const std::string& path, int32_t& width, int32_t& height, int32_t& frames);

// The size of frame `frame` (0 = the first) as its read makes it (a Motion JPEG frame's own
// header, else the stream's format) and the bytes of the store of coefficients libjpeg keeps
// beside the picture while it decodes the frame (a Motion JPEG frame whose scans are not
// interleaved, kavrel::JpegCoefficientStoreBytes; 0 for every other frame): 0, or -1 when the
// file has no such frame or its header is none the reader takes (the outputs then stay as they
// were). Only the headers are read. The frame's read refuses, before it gets memory, a store
// and frame that the process cannot hold.
int32_t AviFrameSize(const std::string& path, int32_t frame, int32_t& width, int32_t& height, int64_t& store);

// The same over an AVI file held in memory; frames of more than maxPixels pixels are refused
// (the fuzz target keeps them small).
DibHandle AviBytesToFrame(const uint8_t* bytes, size_t length, int32_t frame, int64_t maxPixels = kAviMaxPixels);
int32_t AviBytesInfo(const uint8_t* bytes, size_t length, int32_t& width, int32_t& height, int32_t& frames);
int32_t AviBytesFrameSize(const uint8_t* bytes, size_t length, int32_t frame, int32_t& width, int32_t& height,
                          int64_t& store);

namespace avi_internal {

// The standard Huffman tables of the JPEG standard (its annex K.3), in the form of a DHT
// segment: 16 code counts, then the values. Index 0 DC luminance, 1 AC luminance, 2 DC
// chrominance, 3 AC chrominance.
struct HuffmanSpec {
    uint8_t counts[16];
    const uint8_t* values;
    int valueCount;
};
const HuffmanSpec& StandardHuffman(int which);

} // namespace avi_internal
