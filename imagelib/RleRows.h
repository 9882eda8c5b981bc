// The run-length streams of BMP pictures (byte runs at 8 bits, nibble runs at 4 bits) decoded a
// row at a time, the one decoder behind both the whole picture's expansion (DibExpandRle) and
// the reduced read of pictures too large to hold whole (PicIO_BmpReadReduced). It hands out
// pixels as runs and literal strips, never as a whole row, so that what it holds does not
// grow with the picture's width.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kavrel {

// Decodes `in` (any type with `int64_t Remaining()` and `uint8_t Get()`, the latter only while
// Remaining() is above 0) for a width × height picture, rows counted from the bottom. `rows`
// receives every pixel of every row exactly once, rows in order and each left to right:
//   Run(y, x, count, even, odd)   count pixels from column x: even, odd, even ... (one value
//                                 at 8 bits; the two nibbles of a run at 4 bits)
//   Literal(y, x, indexes, count) count pixels from column x, an index a byte
//   EndRow(y)                     row y is complete
// The position moves as the codes say: end of line to the start of the next row, delta right
// and up. Pixels the codes skip over, rows they jump and everything after the stream ends are
// index 0; pixels beyond the right edge are dropped, rows beyond the top end the decoding.
// A run or literal never covers more than 255 pixels, except runs of index 0.
template <class In, class Rows>
void DecodeRleRows(In& in, bool nibbles, int64_t width, int64_t height, Rows& rows)
{
    int64_t x = 0, y = 0;
    int64_t given = 0; // columns of row y handed out so far
    // Hands out index 0 from `given` up to column `to` (at most the width).
    auto blankTo = [&](int64_t to) {
        to = std::min(to, width);
        if (to > given) rows.Run(y, given, to - given, uint8_t{0}, uint8_t{0});
        given = std::max(given, to);
    };
    // Row y ends, and the rows below `to` are blank.
    auto rowsTo = [&](int64_t to) {
        blankTo(width);
        rows.EndRow(y);
        for (++y; y < to && y < height; ++y) {
            rows.Run(y, 0, width, uint8_t{0}, uint8_t{0});
            rows.EndRow(y);
        }
        y = std::max(y, to);
        given = 0;
    };
    uint8_t literal[255];
    bool open = true;
    while (open && in.Remaining() >= 2 && y < height) {
        const uint8_t first = in.Get();
        const uint8_t second = in.Get();
        if (first > 0) {
            blankTo(x);
            if (x < width) {
                const uint8_t even = nibbles ? static_cast<uint8_t>(second >> 4) : second;
                const uint8_t odd = nibbles ? static_cast<uint8_t>(second & 0x0F) : second;
                const int64_t n = std::min<int64_t>(first, width - x);
                rows.Run(y, x, n, even, odd);
                given = x + n;
            }
            x += first;
            continue;
        }
        switch (second) {
        case 0: // end of line
            rowsTo(y + 1);
            x = 0;
            break;
        case 1: // end of picture
            open = false;
            break;
        case 2: { // delta: right by the next byte, up by the one after
            if (in.Remaining() < 2) {
                open = false;
                break;
            }
            x += in.Get();
            const int dy = in.Get();
            if (dy > 0) rowsTo(y + dy);
            break;
        }
        default: { // absolute: `second` literal pixels, padded to a whole byte pair
            const int count = second;
            int got = 0;
            uint8_t byte = 0;
            for (; got < count; ++got) {
                if (!nibbles || (got & 1) == 0) {
                    if (in.Remaining() <= 0) {
                        open = false;
                        break;
                    }
                    byte = in.Get();
                }
                literal[got] = nibbles ? static_cast<uint8_t>((got & 1) ? (byte & 0x0F) : (byte >> 4)) : byte;
            }
            blankTo(x);
            if (x < width && got > 0) {
                const int64_t n = std::min<int64_t>(got, width - x);
                rows.Literal(y, x, literal, n);
                given = x + n;
            }
            x += got;
            if (open) {
                const int64_t bytes = nibbles ? (count + 1) / 2 : count;
                if ((bytes & 1) && in.Remaining() > 0) in.Get();
            }
            break;
        }
        }
    }
    if (y < height) rowsTo(height);
}

} // namespace kavrel
