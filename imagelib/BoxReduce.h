// A picture made smaller while it is decoded: each pixel of the result is the average of a
// block of factor × factor pixels of the file (the blocks at the right and bottom edges hold
// what is left of the picture), so that a reader never holds more than the result and a row
// or two of the file. The readers' reduced reads (PicIO_PngReadReduced, PicIO_BmpReadReduced)
// build on it.
#pragma once
#include "DibCore.h"

#include <cstdint>
#include <vector>

namespace kavrel {

// The largest block side a reduction takes: a block's sums stay within 32 bits.
constexpr int64_t kMaxReduceFactor = 4096;

class BoxReducer {
public:
    // How many pixels a side of n pixels keeps.
    static int64_t ReducedSide(int64_t n, int64_t factor) { return (n + factor - 1) / factor; }

    // Makes the 24-bit result for a width × height picture; false when the factor is outside
    // 1..kMaxReduceFactor, a side is not above 0, or the result cannot be had. `anyOrder`: the
    // pixels come in any order (interlaced files), and sums are kept for the whole result;
    // otherwise whole rows come one after another, top-down or bottom-up, and only one row of
    // sums is kept.
    bool Init(int64_t width, int64_t height, int64_t factor, bool anyOrder);
    // Row y (counted from the top) of blue, green, red triples, the whole width. Without
    // `anyOrder` the rows of a block come together.
    void AddRow(int64_t y, const uint8_t* bgr);
    // `count` pixels of row y at columns x0, x0 + dx, x0 + 2 dx ... (with `anyOrder` only).
    void AddPixels(int64_t y, const uint8_t* bgr, int64_t count, int64_t x0, int64_t dx);
    // The result (a bottom-up 24-bit picture), its pixels the rounded averages of the pixels
    // given; the reducer is then empty.
    DibHandle Finish();

private:
    void FlushBand();
    uint8_t* OutRow(int64_t band) const;

    int64_t width_ = 0, height_ = 0, factor_ = 1;
    int64_t outWidth_ = 0, outHeight_ = 0;
    bool anyOrder_ = false;
    DibPtr out_;
    // Row mode: the sums of one band's rows, a value per byte of a file row; the band and how
    // many of its rows were added.
    std::vector<uint32_t> rowSums_;
    int64_t band_ = -1;
    int64_t bandRows_ = 0;
    // Any order: the sums of every block, three per pixel of the result.
    std::vector<uint32_t> blockSums_;
};

} // namespace kavrel
