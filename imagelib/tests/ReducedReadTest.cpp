// The reduced reads of the PNG and BMP readers: every conformance file read reduced gives the
// block averages of its whole read, interlaced and run-length files included.
#include "Bmp.h"
#include "BoxReduce.h"
#include "Dib.h"
#include "DibCore.h"
#include "Png.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
