/*
 * Checks run-length decoding at 8 and 4 bits per pixel. One list of small streams with their
 * expected rows feeds two tests: one expands a whole picture block, the other drives the row
 * decoder directly through a byte source and a recording sink. The sink keeps a cursor and accepts
 * only the pixel that comes next, so it also notices gaps, repeats and unfinished rows that the
 * final bytes alone would hide. Further tests cover refused headers and the conversion to 24 bits,
 * which expands first.
 */
#include "Bmp.h"
#include "Dib.h"
#include "DibConvert.h"
#include "DibCore.h"
#include "RleRows.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kavrel;
using namespace kavrel_test;

namespace {

// A run-length picture as the reader hands it out: 40-byte header, `colors` entries, stream.
DibHandle RlePicture(int32_t w, int32_t h, int bits, const std::vector<uint8_t>& stream, uint32_t colors = 2)
{
    // Entry i is the grey 10 * i with a zero fourth byte, so the byte at table offset 4 is 10,
    // which shows later whether the table was copied. Two entries suffice even at 8 bits because
    // expansion is compared by index and not by colour.
    std::vector<uint8_t> table(4 * colors, 0);
    for (uint32_t i = 0; i < colors; ++i) table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = static_cast<uint8_t>(10 * i);
    return MakeDib(w, h, bits, colors, bits == 8 ? 1 : 2, table, stream);
}

// A refused picture gives an empty vector. Each expected result in the list has at least one row,
// so a refusal shows up as a mismatch.
std::vector<uint8_t> Expand(int32_t w, int32_t h, int bits, const std::vector<uint8_t>& stream)
{
    const DibPtr srcOwner(RlePicture(w, h, bits, stream));
    const DibPtr outOwner(DibExpandRle(srcOwner.get()));
    const DibHandle out = outOwner.get();
    std::vector<uint8_t> bytes;
    if (out) {
        const auto* oh = DibHeader(out);
        EXPECT_EQ(oh->biCompression, 0u);
        EXPECT_EQ(oh->biClrUsed, 2u);
        EXPECT_EQ(oh->biSizeImage, static_cast<uint32_t>(DibStride(w, bits) * h));
        EXPECT_EQ(DibPalette(out)[4], 10) << "table copied";
        bytes.assign(DibBits(out), DibBits(out) + oh->biSizeImage);
    }
    return bytes;
}


struct StreamCase {
    const char* what;
    int32_t w, h;
    int bits;
    std::vector<uint8_t> stream, want;
};

// Streams with the expanded picture's bytes (bottom-up rows, padded to four bytes).
const std::vector<StreamCase>& StreamCases()
{
    // Reading the first stream: 03 05 is a run of three fives, 00 03 01 02 03 a literal of three,
    // and the next 00 only pads the literal to an even length. Then 00 00 ends the line and 00 01
    // the picture. In the delta case 00 02 02 01 moves from column 1 to column 3, one row up.
    static const std::vector<StreamCase> cases = {
        {"byte runs, literal, end of line, end of picture", 6, 1, 8,
         {0x03, 0x05, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01},
         {0x05, 0x05, 0x05, 0x01, 0x02, 0x03, 0x00, 0x00}},
        {"nibble runs, two rows", 3, 2, 4, {0x03, 0x12, 0x00, 0x00, 0x03, 0x34, 0x00, 0x01},
         {0x12, 0x10, 0x00, 0x00, 0x34, 0x30, 0x00, 0x00}},
        {"nibble literal with odd count", 5, 1, 4, {0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x00, 0x01},
         {0x12, 0x34, 0x50, 0x00}},
        {"short line: the rest of the row is index 0", 4, 2, 8, {0x01, 0x07, 0x00, 0x00, 0x04, 0x08},
         {0x07, 0x00, 0x00, 0x00, 0x08, 0x08, 0x08, 0x08}},
        {"delta moves right and up", 4, 3, 8, {0x01, 0x07, 0x00, 0x02, 0x02, 0x01, 0x01, 0x09, 0x00, 0x01},
         {0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00}},
        {"nibble delta keeps the column", 4, 1, 4, {0x00, 0x02, 0x01, 0x00, 0x02, 0x56, 0x00, 0x01},
         {0x05, 0x60, 0x00, 0x00}},
        {"run past the right edge is dropped", 2, 2, 8, {0x05, 0x03, 0x00, 0x00, 0x01, 0x04},
         {0x03, 0x03, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}},
        {"rows past the top end the decoding", 1, 1, 8, {0x01, 0x01, 0x00, 0x00, 0x01, 0x02, 0x00, 0x02, 0x00, 0x09},
         {0x01, 0x00, 0x00, 0x00}},
        {"literal cut by the end of the stream", 4, 1, 8, {0x00, 0x04, 0x01, 0x02}, {0x01, 0x02, 0x00, 0x00}},
        {"delta cut by the end of the stream", 4, 1, 8, {0x01, 0x03, 0x00, 0x02, 0x01}, {0x03, 0x00, 0x00, 0x00}},
        {"no end-of-picture code", 2, 2, 8, {0x02, 0x06, 0x00, 0x00, 0x02, 0x07},
         {0x06, 0x06, 0x00, 0x00, 0x07, 0x07, 0x00, 0x00}},
        {"odd byte at the end is ignored", 2, 1, 8, {0x02, 0x06, 0x00}, {0x06, 0x06, 0x00, 0x00}},
    };
    return cases;
}

// The row decoder's pixels laid into rows, checking as they come that every pixel of every
// row comes once, rows in order and each left to right.
struct RowRecorder {
    int64_t width, height, stride;
    bool nibbles;
    std::vector<uint8_t> bits;
    // The cursor: the row and column of the pixel that must come next. It moves only when a call
    // is accepted.
    int64_t y = 0, x = 0;
    bool inOrder = true;

    RowRecorder(int64_t w, int64_t h, int depth)
        : width(w), height(h), stride(DibStride(w, depth)), nibbles(depth == 4), bits(static_cast<size_t>(stride * h), 0)
    {
    }
    // At 4 bits the even column takes the high nibble and the odd one the low nibble, so column 3
    // is the low half of byte 1. An odd column's value is not masked and must be below 16.
    void Put(int64_t at, uint8_t v)
    {
        uint8_t* row = bits.data() + y * stride;
        if (!nibbles)
            row[at] = v;
        else
            row[at >> 1] = (at & 1) ? static_cast<uint8_t>((row[at >> 1] & 0xF0) | v) : static_cast<uint8_t>((row[at >> 1] & 0x0F) | (v << 4));
    }
    // A piece must begin exactly at the cursor, hold at least one pixel and stay within the row. A
    // rejected piece is not stored, and inOrder stays false from then on.
    bool Starts(int64_t ry, int64_t rx, int64_t count)
    {
        const bool ok = ry == y && rx == x && count > 0 && rx + count <= width;
        inOrder = inOrder && ok;
        return ok;
    }
    // The two values alternate from the start of the run, not from the column's parity, so a run
    // that begins at column 1 still puts its first value there.
    void Run(int64_t ry, int64_t rx, int64_t count, uint8_t even, uint8_t odd)
    {
        if (!Starts(ry, rx, count)) return;
        for (int64_t i = 0; i < count; ++i) Put(x++, (i & 1) ? odd : even);
    }
    void Literal(int64_t ry, int64_t rx, const uint8_t* indexes, int64_t count)
    {
        if (!Starts(ry, rx, count)) return;
        for (int64_t i = 0; i < count; ++i) Put(x++, indexes[i]);
    }
    // A row may end only when the cursor has reached the width. The decoder must therefore hand
    // out the pixels that a short line or a delta skips.
    void EndRow(int64_t ry)
    {
        inOrder = inOrder && ry == y && x == width;
        ++y;
        x = 0;
    }
};

struct Bytes {
    const std::vector<uint8_t>& b;
    size_t at = 0;
    // Get does not check for the end, so the decoder has to ask Remaining before it reads. The
    // struct only refers to the stream, which must outlive it.
    int64_t Remaining() const { return static_cast<int64_t>(b.size() - at); }
    uint8_t Get() { return b[at++]; }
};

} // namespace

TEST(BmpRle, Streams)
{
    for (const auto& c : StreamCases()) EXPECT_EQ(Expand(c.w, c.h, c.bits, c.stream), c.want) << c.what;
}

// The one row decoder behind both the expansion and the reduced read hands out every pixel of
// every row once, in order, whatever the codes skip, cut or push past the edges.
TEST(BmpRle, RowDecoderGivesEveryPixelOnceRowsInOrder)
{
    for (const auto& c : StreamCases()) {
        RowRecorder rows(c.w, c.h, c.bits);
        Bytes in{c.stream};
        DecodeRleRows(in, c.bits == 4, c.w, c.h, rows);
        EXPECT_TRUE(rows.inOrder) << c.what;
        // All rows must have been closed, also when the stream stops early. The recorder's buffer
        // starts as zeros, so the byte comparison alone would not reveal rows that were never
        // delivered.
        EXPECT_EQ(rows.y, c.h) << c.what;
        EXPECT_EQ(rows.bits, c.want) << c.what;
    }
}

TEST(BmpRle, RefusesWhatItCannotExpand)
{
    struct Case { const char* what; int bits; uint32_t compression; int32_t height; };
    const Case cases[] = {
        {"byte runs at 4 bits", 4, 1, 1}, {"nibble runs at 8 bits", 8, 2, 1}, {"bit fields", 8, 3, 1},
        {"uncompressed", 8, 0, 1},        {"top-down", 8, 1, -1},
    };
    for (const auto& c : cases) {
        const DibPtr d(RlePicture(2, c.height, c.bits, {0x00, 0x01}));
        // The picture is built with the compression that suits its depth and then overwritten,
        // which gives the mismatched pairs. The uncompressed case is left out of the 24-bit check
        // below because plain 8-bit pictures do convert.
        d->biCompression = c.compression;
        EXPECT_EQ(DibExpandRle(d.get()), 0u) << c.what;
        if (c.compression != 0) {
            EXPECT_EQ(PicIO_Bmp24(d.get()), 0u) << c.what;
        }
    }
    EXPECT_EQ(DibExpandRle(0), 0u);
}

TEST(BmpRle, Bmp24ExpandsFirst)
{
    const DibPtr src(RlePicture(3, 1, 4, {0x03, 0x10, 0x00, 0x01}));
    const DibPtr d(PicIO_Bmp24(src.get()));
    ASSERT_NE(d.get(), 0u);
    // The run 03 10 alternates nibbles 1 and 0 over three pixels, giving entry 1, entry 0, entry
    // 1, that is grey 10, black, grey 10.
    const uint8_t want[] = {10, 10, 10, 0, 0, 0, 10, 10, 10};
    EXPECT_EQ(std::memcmp(DibBits(d.get()), want, sizeof want), 0);
    EXPECT_EQ(src->biCompression, 2u) << "source unchanged";
}
