// A picture made smaller while it is decoded: each pixel of the result is the average of a
// block of factor × factor pixels of the file (the blocks at the right and bottom edges hold
// what is left of the picture), so that a reader never holds more than the result and a strip
// of the file: the sums it keeps are one per pixel of the result, never one per pixel of a row. The readers' reduced reads (PicIO_PngReadReduced, PicIO_BmpReadReduced)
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
    // otherwise rows come one after another, top-down or bottom-up, every pixel of each, and
    // only the sums of one row of the result are kept.
    bool Init(int64_t width, int64_t height, int64_t factor, bool anyOrder);
    // Row y (counted from the top) of blue, green, red triples, the whole width. Without
    // `anyOrder` the rows of a block come together.
    void AddRow(int64_t y, const uint8_t* bgr);
    // Without `anyOrder`: `count` pixels of row y from column x0 on (blue, green, red triples),
    // or as many pixels of the one colour `bgr`; a row may come in such pieces, left to right.
    void AddSpan(int64_t y, int64_t x0, const uint8_t* bgr, int64_t count);
    void AddFill(int64_t y, int64_t x0, int64_t count, const uint8_t bgr[3]);
    // `count` pixels of row y at columns x0, x0 + dx, x0 + 2 dx ... (with `anyOrder` only).
    void AddPixels(int64_t y, const uint8_t* bgr, int64_t count, int64_t x0, int64_t dx);
    // The result (a bottom-up 24-bit picture), its pixels the rounded averages of the pixels
    // given; the reducer is then empty.
    DibHandle Finish();

private:
    void FlushBand();
    // The band of row y begun (the one before averaged), y counted; false when y is outside.
    bool EnterRow(int64_t y);
    uint8_t* OutRow(int64_t band) const;

    int64_t width_ = 0, height_ = 0, factor_ = 1;
    int64_t outWidth_ = 0, outHeight_ = 0;
    bool anyOrder_ = false;
    DibPtr out_;
    // Row mode: the sums of one band's blocks, three per pixel of a result row; the band, how
    // many of its rows were added and the last of them.
    std::vector<uint32_t> rowSums_;
    int64_t band_ = -1;
    int64_t bandRows_ = 0;
    int64_t lastRow_ = -1;
    // Any order: the sums of every block, three per pixel of the result.
    std::vector<uint32_t> blockSums_;
};

} // namespace kavrel
