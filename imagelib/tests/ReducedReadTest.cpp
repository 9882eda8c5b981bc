// The reduced reads of the PNG and BMP readers: every conformance file read reduced gives the
// block averages of its whole read, interlaced and run-length files included.
#include "Bmp.h"
#include "BoxReduce.h"
#include "Dib.h"
#include "HostileFiles.h"
#include "DibCore.h"
#include "PeakHeap.h"
#include "Png.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <png.h>

namespace fs = std::filesystem;
using namespace kavrel;
using namespace kavrel_test;

namespace {

using ReducedRead = DibHandle (*)(const char*, int32_t, int32_t*, int32_t*, int32_t*);

// The file's whole read as 24 bits; 0 when either step refuses it.
DibPtr Whole24(const fs::path& p, bool png)
{
    DibPtr whole(png ? PicIO_PngRead(p.c_str()) : PicIO_BmpRead(p.c_str()));
    if (!whole) return {};
    if (IsDib24(whole.get())) return whole;
    return DibPtr(PicIO_Bmp24(whole.get()));
}

// The blocks' rounded averages of a 24-bit picture, counted from its top-left corner, as
// top-down rows of blue, green, red.
std::vector<uint8_t> BoxAverage(DibHandle dib, int64_t f)
{
    const BitmapInfoHeader* h = DibHeader(dib);
    const int64_t w = h->biWidth, ht = h->biHeight, stride = DibStride(w, 24);
    const int64_t ow = (w + f - 1) / f, oh = (ht + f - 1) / f;
    std::vector<uint8_t> out;
    for (int64_t by = 0; by < oh; ++by)
        for (int64_t bx = 0; bx < ow; ++bx)
            for (int ch = 0; ch < 3; ++ch) {
                uint64_t sum = 0, n = 0;
                for (int64_t y = by * f; y < std::min(ht, (by + 1) * f); ++y)
                    for (int64_t x = bx * f; x < std::min(w, (bx + 1) * f); ++x, ++n)
                        sum += DibBits(dib)[(ht - 1 - y) * stride + 3 * x + ch];
                out.push_back(static_cast<uint8_t>((sum + n / 2) / n));
            }
    return out;
}

std::vector<uint8_t> TopDownPixels(DibHandle dib)
{
    const BitmapInfoHeader* h = DibHeader(dib);
    const int64_t stride = DibStride(h->biWidth, 24);
    std::vector<uint8_t> out;
    for (int64_t y = h->biHeight - 1; y >= 0; --y) {
        const uint8_t* row = DibBits(dib) + y * stride;
        out.insert(out.end(), row, row + 3 * int64_t{h->biWidth});
    }
    return out;
}

std::vector<fs::path> Files(const std::vector<fs::path>& dirs, const std::string& ext)
{
    std::vector<fs::path> out;
    for (const auto& d : dirs)
        for (const auto& e : fs::directory_iterator(d))
            if (e.path().extension() == ext) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

void CheckEveryFile(const std::vector<fs::path>& files, bool png)
{
    const ReducedRead read = png ? PicIO_PngReadReduced : PicIO_BmpReadReduced;
    ASSERT_FALSE(files.empty());
    int compared = 0;
    for (const auto& p : files) {
        const DibPtr whole = Whole24(p, png);
        const DibPtr raw(png ? PicIO_PngRead(p.c_str()) : PicIO_BmpRead(p.c_str()));
        for (const int32_t f : {1, 3, 7}) {
            int32_t w = -1, h = -1, bits = -1;
            const DibPtr reduced(read(p.c_str(), f, &w, &h, &bits));
            if (!whole) {
                EXPECT_FALSE(reduced) << p.filename() << " factor " << f;
                continue;
            }
            ASSERT_TRUE(reduced) << p.filename() << " factor " << f;
            ASSERT_TRUE(IsDib24(reduced.get()));
            EXPECT_EQ(w, DibHeader(whole.get())->biWidth) << p.filename();
            EXPECT_EQ(h, DibHeader(whole.get())->biHeight) << p.filename();
            EXPECT_EQ(bits, DibHeader(raw.get())->biBitCount) << p.filename();
            EXPECT_EQ(DibHeader(reduced.get())->biWidth, (w + f - 1) / f);
            EXPECT_EQ(DibHeader(reduced.get())->biHeight, (h + f - 1) / f);
            EXPECT_EQ(TopDownPixels(reduced.get()), BoxAverage(whole.get(), f)) << p.filename() << " factor " << f;
            ++compared;
        }
    }
    EXPECT_GT(compared, 3 * 20);
}

} // namespace

TEST(ReducedRead, EveryPngSuiteFileGivesTheBlockAveragesOfItsWholeRead)
{
    // Interlaced files of every size from 1 × 1 up, palette, grey, alpha, 16-bit and gamma
    // files, and the broken ones, which both reads refuse.
    CheckEveryFile(Files({fs::path(KAVREL_FIXTURES) / "pngsuite"}, ".png"), true);
}

TEST(ReducedRead, EveryBmpSuiteFileGivesTheBlockAveragesOfItsWholeRead)
{
    // Run-length files with deltas and cut streams, top-down, OS/2 and short-table files.
    const fs::path suite = fs::path(KAVREL_FIXTURES) / "bmpsuite";
    CheckEveryFile(Files({suite / "g", suite / "q"}, ".bmp"), false);
}

TEST(ReducedRead, InterlacedFileReducesAsItsPlainTwin)
{
    // 13 × 10 pixels of distinct colours: every pass puts its pixels in a different block.
    const auto dir = TestDir("reduced/adam7");
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < 10; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 13; ++x)
            for (int v : {x * 19, y * 23, (x * 7 + y * 11) % 256}) row.push_back(static_cast<uint8_t>(v));
        rows.push_back(row);
    }
    for (const bool interlaced : {false, true}) {
        FILE* f = std::fopen((dir / (interlaced ? "i.png" : "p.png")).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_IHDR(png, info, 13, 10, 8, PNG_COLOR_TYPE_RGB, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_bytep> ptrs;
        for (auto& r : rows) ptrs.push_back(r.data());
        png_write_image(png, ptrs.data());
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
    }
    for (const int32_t f : {2, 4, 5}) {
        const DibPtr plain(PicIO_PngReadReduced((dir / "p.png").c_str(), f, nullptr, nullptr, nullptr));
        const DibPtr adam7(PicIO_PngReadReduced((dir / "i.png").c_str(), f, nullptr, nullptr, nullptr));
        ASSERT_TRUE(plain && adam7);
        EXPECT_EQ(TopDownPixels(plain.get()), TopDownPixels(adam7.get())) << "factor " << f;
    }
}

TEST(ReducedRead, FactorsOutsideTheRangeAndMissingFilesGiveNothing)
{
    const fs::path png = fs::path(KAVREL_FIXTURES) / "pngsuite" / "basn2c08.png";
    const fs::path bmp = fs::path(KAVREL_FIXTURES) / "bmpsuite" / "g" / "rgb24.bmp";
    int32_t w = -1;
    for (const int32_t f : {0, -1, int32_t{kMaxReduceFactor} + 1}) {
        EXPECT_EQ(PicIO_PngReadReduced(png.c_str(), f, &w, nullptr, nullptr), 0u) << f;
        EXPECT_EQ(PicIO_BmpReadReduced(bmp.c_str(), f, &w, nullptr, nullptr), 0u) << f;
    }
    EXPECT_EQ(w, -1); // outputs untouched
    EXPECT_EQ(PicIO_PngReadReduced("/nonexistent/a.png", 2, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(PicIO_BmpReadReduced("/nonexistent/a.bmp", 2, nullptr, nullptr, nullptr), 0u);
    // The largest factor takes a whole small picture into one pixel.
    const DibPtr one(PicIO_PngReadReduced(png.c_str(), int32_t{kMaxReduceFactor}, nullptr, nullptr, nullptr));
    ASSERT_TRUE(one);
    EXPECT_EQ(DibHeader(one.get())->biWidth, 1);
    EXPECT_EQ(DibHeader(one.get())->biHeight, 1);
}

namespace {

// A run-length stream for a width × height picture of `bits` (8 or 4): on each row runs, literal
// strips and deltas to the right, now and then a delta up or a row left short, and the stream's
// end two rows below the top, so that every code falls on strips and blocks anywhere in a row.
std::vector<uint8_t> MixedRleStream(int32_t width, int32_t height, int bits, uint32_t seed)
{
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)) + lo; };
    const int top = bits == 8 ? 255 : 15;
    std::vector<uint8_t> s;
    for (int32_t y = 0; y < height - 2; ++y) {
        int64_t x = 0;
        while (x < width + 300) {
            const int kind = pick(0, 9);
            if (kind < 5) { // a run
                const int n = pick(1, 255);
                s.insert(s.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(bits == 8 ? pick(0, top) : pick(0, 255))});
                x += n;
            } else if (kind < 8) { // a literal strip
                const int n = pick(3, 255);
                s.insert(s.end(), {0, static_cast<uint8_t>(n)});
                const int bytes = bits == 8 ? n : (n + 1) / 2;
                for (int i = 0; i < bytes; ++i) s.push_back(static_cast<uint8_t>(pick(0, 255)));
                if (bytes & 1) s.push_back(0);
                x += n;
            } else if (kind == 8) { // a delta to the right
                const int dx = pick(0, 255);
                s.insert(s.end(), {0, 2, static_cast<uint8_t>(dx), 0});
                x += dx;
            } else if (pick(0, 3) == 0) { // the row left short
                break;
            }
        }
        if (pick(0, 4) == 0) {
            // A delta up a row (keeping the column), then the rest of that row as coded.
            s.insert(s.end(), {0, 2, static_cast<uint8_t>(pick(0, 50)), 1});
            s.insert(s.end(), {7, 3});
            ++y;
        }
        s.insert(s.end(), {0, 0});
    }
    return s;
}

} // namespace

// Rows wider than the strip the reduced read holds (8192 pixels), in every kind of file: each
// strip and each code of a run-length stream lands in its blocks as in the whole read.
TEST(ReducedRead, WideRowsGiveTheBlockAveragesOfTheirWholeRead)
{
    struct Case {
        const char* what;
        int32_t width, height;
        int bits;
        uint32_t compression, colours;
    };
    const Case cases[] = {
        {"24 bits", 20001, 3, 24, 0, 0},
        {"24 bits, top-down", 17000, -3, 24, 0, 0},
        {"1 bit", 20003, 3, 1, 0, 2},
        {"4 bits", 20001, 2, 4, 0, 16},
        {"8 bits", 16500, 2, 8, 0, 256},
        {"run-length, 8 bits", 20001, 7, 8, 1, 256},
        {"run-length, 4 bits", 20001, 7, 4, 2, 16},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pixels;
        if (c.compression != 0) {
            pixels = MixedRleStream(c.width, c.height, c.bits, 11);
        } else {
            pixels.resize(static_cast<size_t>(DibStride(c.width, c.bits) * std::abs(c.height)));
            for (auto& b : pixels) b = static_cast<uint8_t>(rng());
        }
        const auto file = kavrel_hostile::BmpFile(c.width, c.height, c.bits, c.compression, pixels, c.colours);
        const DibPtr raw(BmpReadMemory(file.data(), file.size()));
        ASSERT_TRUE(raw);
        const DibPtr whole(PicIO_Bmp24(raw.get()));
        ASSERT_TRUE(whole);
        for (const int32_t f : {1, 3, 64, int32_t{kMaxReduceFactor}}) {
            int32_t w = -1, h = -1, bits = -1;
            const DibPtr reduced(BmpReadMemoryReduced(file.data(), file.size(), f, &w, &h, &bits));
            ASSERT_TRUE(reduced) << "factor " << f;
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, std::abs(c.height));
            EXPECT_EQ(bits, c.bits);
            EXPECT_EQ(TopDownPixels(reduced.get()), BoxAverage(whole.get(), f)) << "factor " << f;
        }
    }
}

// The reduced read holds its result, the sums of one row of it and a strip of the file, never
// anything as wide as the file's rows: a picture one row high and 134 million pixels wide
// (4096 × 32767) makes its 32767 × 1 picture in well under a MiB beyond it.
TEST(ReducedRead, MemoryFollowsTheResultNotTheFilesWidth)
{
    struct Case {
        const char* what;
        int64_t width;
        int bits;
        uint32_t compression, colours;
        int32_t factor;
    };
    const Case cases[] = {
        {"run-length, 8 bits, 4096 x 32767 wide", int64_t{kMaxReduceFactor} * 32767, 8, 1, 3, int32_t{kMaxReduceFactor}},
        {"run-length, 4 bits, 4096 x 32767 wide", int64_t{kMaxReduceFactor} * 32767, 4, 2, 3, int32_t{kMaxReduceFactor}},
        {"1 bit, 16 million wide", int64_t{1} << 24, 1, 0, 2, 512},
        {"24 bits, a million wide", 1000000, 24, 0, 0, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pixels;
        if (c.compression != 0) {
            // Runs of 255 pixels of indexes 1 and 2 (at 4 bits both in each run), one row.
            for (int64_t x = 0; x < c.width; x += 255) {
                const auto n = static_cast<uint8_t>(std::min<int64_t>(255, c.width - x));
                pixels.insert(pixels.end(), {n, static_cast<uint8_t>(c.bits == 8 ? 1 + (x / 255) % 2 : 0x12)});
            }
            pixels.insert(pixels.end(), {0, 1});
        } else {
            pixels.assign(static_cast<size_t>(DibStride(c.width, c.bits)), 0x5A);
        }
        const auto file = kavrel_hostile::BmpFile(static_cast<int32_t>(c.width), 1, c.bits, c.compression, pixels, c.colours);
        const int64_t resultWidth = (c.width + c.factor - 1) / c.factor;
        DibPtr reduced;
        const int64_t peak =
            kavrel_peak_heap::PeakHeap([&] { reduced.reset(BmpReadMemoryReduced(file.data(), file.size(), c.factor, nullptr, nullptr, nullptr)); });
        ASSERT_TRUE(reduced);
        EXPECT_EQ(DibHeader(reduced.get())->biWidth, resultWidth);
        EXPECT_EQ(DibHeader(reduced.get())->biHeight, 1);
        // Every block of the run-length rows mixes its two colours; the plain rows are flat.
        const uint8_t* px = DibBits(reduced.get());
        EXPECT_GE(px[0], 1);
        if (peak >= 0) {
            const int64_t result = 40 + DibStride(resultWidth, 24);
            EXPECT_LE(peak, result + 4 * 3 * resultWidth + (int64_t{1} << 20)) << "peak heap " << peak;
        }
    }
}
