/*
 * Checks how packed pictures are created, measured, recognised and copied. A picture is a single
 * block of memory holding a 40-byte header, a colour table for the low bit depths, and rows padded
 * to four bytes; its handle is also its address, so the tests cast it to look at raw bytes.
 * DibTotalSize derives the block's length from the header fields, and the copy test relies on it
 * agreeing with what PicIO_DibCopy carries over. Anything refused yields the handle 0.
 */
#include "Dib.h"
#include "DibCore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace kavrel;
using namespace kavrel_test;

TEST(Dib, Create1x1At24BitsIs44ZeroBytesButHeader)
{
    DibPtr d{PicIO_DibCreate(1, 1, 24)};
    ASSERT_NE(d.get(), 0u);
    const auto* h = DibHeader(d.get());
    EXPECT_EQ(DibTotalSize(h), 44);
    ExpectHeader(h, 1, 1, 24);
    EXPECT_EQ(h->biCompression, 0u);
    EXPECT_EQ(h->biSizeImage, 0u);
    EXPECT_EQ(h->biClrUsed, 0u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(d.get());
    // Bytes 0..15 hold the header size, width, height, planes and bit count, which ExpectHeader
    // looks at; everything after them, pixels included, must be zero.
    for (int i = 16; i < 44; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(Dib, CreateSizesByBitCount)
{
    struct Case { int w, h, bits; int64_t total; };
    // Totals are header + colour table + stride × height. Ten 8-bit pixels pad to 12 bytes a row,
    // 33 one-bit pixels take 5 bytes and pad to 8, and five 4-bit pixels take 3 and pad to 4. Only
    // depths up to 8 have a table, of four bytes for each possible index.
    const Case cases[] = {
        {10, 3, 8, 40 + 1024 + 12 * 3}, {33, 2, 1, 40 + 8 + 8 * 2}, {5, 5, 4, 40 + 64 + 4 * 5},
        {3, 2, 16, 40 + 8 * 2},         {2, 2, 32, 40 + 8 * 2},      {7, 1, 24, 40 + 24}};
    for (const auto& c : cases) {
        DibPtr d{PicIO_DibCreate(c.w, c.h, c.bits)};
        ASSERT_NE(d.get(), 0u) << c.bits;
        EXPECT_EQ(DibTotalSize(DibHeader(d.get())), c.total) << c.bits;
        const auto* bytes = reinterpret_cast<const uint8_t*>(d.get());
        for (int64_t i = 40; i < c.total; ++i) ASSERT_EQ(bytes[i], 0) << c.bits << " at " << i;
    }
}

TEST(Dib, CreateRefusesBadArguments)
{
    const int cases[][3] = {{1, 1, 2}, {1, 1, 0}, {0, 1, 24}, {1, 0, 24}, {-1, 1, 24}, {1, -5, 8}, {1, 1, 12}};
    for (const auto& c : cases) EXPECT_EQ(PicIO_DibCreate(c[0], c[1], c[2]), 0u) << c[0] << "," << c[1] << "," << c[2];
}

TEST(Dib, CreateRefusesPicturesAbove2GiB)
{
    // 50000 × 20000 × 3 bytes is about 3 GB: refused, never allocated short.
    EXPECT_EQ(PicIO_DibCreate(50000, 20000, 24), 0u);
    // Nearly 2^33 bytes a row times nearly 2^31 rows comes close to 2^64, which overflows even a
    // signed 64-bit size.
    EXPECT_EQ(PicIO_DibCreate(0x7FFFFFFF, 0x7FFFFFFF, 32), 0u);
}

TEST(Dib, IsDib24Test)
{
    DibPtr d{PicIO_DibCreate(4, 4, 24)};
    auto* h = DibHeader(d.get());
    EXPECT_TRUE(IsDib24(d.get()));
    EXPECT_FALSE(IsDib24(0));
    // Each case changes one header field. The last two show that a larger biSize and an odd
    // biSizeImage do not disqualify a picture.
    struct Case { const char* what; void (*mutate)(BitmapInfoHeader*); bool pass; };
    const Case cases[] = {
        {"negative height", [](BitmapInfoHeader* x) { x->biHeight = -4; }, false},
        {"clrUsed 1", [](BitmapInfoHeader* x) { x->biClrUsed = 1; }, false},
        {"compression 3", [](BitmapInfoHeader* x) { x->biCompression = 3; }, false},
        {"zero width", [](BitmapInfoHeader* x) { x->biWidth = 0; }, false},
        {"8 bits", [](BitmapInfoHeader* x) { x->biBitCount = 8; }, false},
        {"biSize 108", [](BitmapInfoHeader* x) { x->biSize = 108; }, true},
        {"biSizeImage odd", [](BitmapInfoHeader* x) { x->biSizeImage = 7; }, true},
    };
    for (const auto& c : cases) {
        // The header is put back after every case, so that one change can't decide the outcome of
        // the next.
        const BitmapInfoHeader saved = *h;
        c.mutate(h);
        EXPECT_EQ(IsDib24(d.get()), c.pass) << c.what;
        *h = saved;
    }
}

TEST(Dib, CopyHonoursClrUsedAndSizeImage)
{
    // 8-bit with 16 colours: 40 + 64 + pixel bytes.
    DibPtr src{PicIO_DibMalloc(40 + 64 + 8 * 3)};
    ASSERT_NE(src.get(), 0u);
    auto* bytes = reinterpret_cast<uint8_t*>(src.get());
    // Steps of 7 give all 128 bytes of the block different values, so a shifted or shortened copy
    // can't compare equal. The header is written over the first 40 afterwards.
    for (int i = 0; i < 40 + 64 + 24; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    auto* h = DibHeader(src.get());
    *h = BitmapInfoHeader{40, 5, 3, 1, 8, 0, 0, 0, 0, 16, 0};
    EXPECT_EQ(DibTotalSize(h), 40 + 64 + 24);
    DibPtr c1{PicIO_DibCopy(src.get())};
    ASSERT_NE(c1.get(), 0u);
    EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(c1.get()), bytes, 40 + 64 + 24), 0);

    h->biSizeImage = 10; // fewer than stride × height: exactly that many pixel bytes
    EXPECT_EQ(DibTotalSize(h), 40 + 64 + 10);
    DibPtr c2{PicIO_DibCopy(src.get())};
    ASSERT_NE(c2.get(), 0u);
    EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(c2.get()), bytes, 40 + 64 + 10), 0);
}

TEST(Dib, MallocRefusesNonPositive)
{
    EXPECT_EQ(PicIO_DibMalloc(0), 0u);
    EXPECT_EQ(PicIO_DibMalloc(-1), 0u);
    // One byte is too small for a header, yet it is granted: the allocator only asks for a
    // positive size.
    DibPtr d{PicIO_DibMalloc(1)};
    EXPECT_NE(d.get(), 0u);
}
