#include "Bmp.h"
#include "Dib.h"
#include "DibConvert.h"
#include "DibCore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kavrel;
using namespace kavrel_test;

namespace {

// A run-length picture as the reader hands it out: 40-byte header, `colors` entries, stream.
DibHandle RlePicture(int32_t w, int32_t h, int bits, const std::vector<uint8_t>& stream, uint32_t colors = 2)
{
    std::vector<uint8_t> table(4 * colors, 0);
    for (uint32_t i = 0; i < colors; ++i) table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = static_cast<uint8_t>(10 * i);
    return MakeDib(w, h, bits, colors, bits == 8 ? 1 : 2, table, stream);
}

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

} // namespace

TEST(BmpRle, Streams)
{
    struct Case {
        const char* what;
        int32_t w, h;
        int bits;
        std::vector<uint8_t> stream, want;
    };
    const Case cases[] = {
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
    for (const auto& c : cases) EXPECT_EQ(Expand(c.w, c.h, c.bits, c.stream), c.want) << c.what;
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
    const uint8_t want[] = {10, 10, 10, 0, 0, 0, 10, 10, 10};
    EXPECT_EQ(std::memcmp(DibBits(d.get()), want, sizeof want), 0);
    EXPECT_EQ(src->biCompression, 2u) << "source unchanged";
}
