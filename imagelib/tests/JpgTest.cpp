// JPEG reading, size query and saving. Test files are made here with libjpeg-turbo itself.
#include "Dib.h"
#include "DibCore.h"
#include "Jpg.h"
#include "JpegHeads.h"
#include "JpegMarkers.h"
#include "MemoryLimit.h"
#include "ReferenceJpeg.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace fs = std::filesystem;
using namespace kavrel;
using namespace kavrel_test;

namespace {

fs::path TempDir(const std::string& name) { return TestDir(fs::path("jpg") / name); }

// How a test file is coded: the samples handed to libjpeg, their colour space and the
// colour space stored in the file.
struct JpegRecipe {
    int width = 16, height = 8;
    int components = 3;
    J_COLOR_SPACE in = JCS_RGB;
    J_COLOR_SPACE stored = JCS_YCbCr;
    bool adobeMarker = true; // libjpeg writes it for CMYK and YCCK unless told otherwise
    int quality = 100;
    bool progressive = false;
    bool arithmetic = false;
};

// Samples of pixel (x, y), top-down, in the recipe's input order.
using SampleFn = std::function<void(int x, int y, uint8_t* out)>;

void WriteJpeg(const fs::path& p, const JpegRecipe& s, const SampleFn& sample)
{
    FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = s.width;
    c.image_height = s.height;
    c.input_components = s.components;
    c.in_color_space = s.in;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, s.stored);
    if (!s.adobeMarker) c.write_Adobe_marker = FALSE;
    jpeg_set_quality(&c, s.quality, TRUE);
    // No chroma subsampling, so that solid colours survive exactly enough to compare.
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    if (s.progressive) jpeg_simple_progression(&c);
    c.arith_code = s.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(s.width * s.components));
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < s.width; ++x) sample(x, static_cast<int>(c.next_scanline), &row[x * s.components]);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

// A plain libjpeg decode of the file to top-down rows of `components` samples.
std::vector<uint8_t> ReferenceDecode(const fs::path& p, J_COLOR_SPACE out, int components, unsigned denom = 1)
{
    size_t bytes = 0;
    uint8_t* pixels = kavrel_reference::PlainJpegDecode(p.c_str(), out, components, 1, &bytes, denom);
    std::vector<uint8_t> rows(pixels, pixels + bytes);
    std::free(pixels);
    return rows;
}

// Blue, green, red of pixel (x, y) counted from the top of a 24-bit picture.
const uint8_t* Px(DibHandle dib, int x, int y)
{
    const auto* h = DibHeader(dib);
    return DibBits(dib) + (h->biHeight - 1 - y) * DibStride(h->biWidth, 24) + 3 * x;
}

void Gradient(int x, int y, uint8_t* rgb)
{
    rgb[0] = static_cast<uint8_t>(x * 16);
    rgb[1] = static_cast<uint8_t>(y * 30);
    rgb[2] = static_cast<uint8_t>(255 - x * 8);
}

// A bottom-up 24-bit picture whose top-down pixel (x, y) has the given red, green, blue.
DibHandle MakeDib24(int w, int h, const SampleFn& rgbAt)
{
    const DibHandle dib = PicIO_DibCreate(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t rgb[3];
            rgbAt(x, y, rgb);
            auto* px = const_cast<uint8_t*>(Px(dib, x, y));
            px[0] = rgb[2];
            px[1] = rgb[1];
            px[2] = rgb[0];
        }
    return dib;
}

bool HasMarker(const std::vector<uint8_t>& bytes, uint8_t code)
{
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == code) return true;
    return false;
}

} // namespace

TEST(JpgRead, ColourFileEqualsPlainDecodeBottomUpInBlueGreenRed)
{
    const auto p = TempDir("colour") / "g.jpg";
    JpegRecipe s;
    s.width = 13; // odd width: rows carry a padding byte
    s.height = 11;
    s.quality = 90;
    WriteJpeg(p, s, Gradient);
    DibPtr d{PicIO_JpgRead(p.c_str())};
    ASSERT_NE(d.get(), 0u);
    const auto* h = DibHeader(d.get());
    ExpectHeader(h, 13, 11, 24);
    EXPECT_EQ(h->biCompression, 0u);
    EXPECT_EQ(h->biSizeImage, 40u * 11);
    EXPECT_EQ(h->biXPelsPerMeter, 0);
    EXPECT_EQ(h->biYPelsPerMeter, 0);
    EXPECT_EQ(h->biClrUsed, 0u);
    EXPECT_EQ(h->biClrImportant, 0u);

    const auto ref = ReferenceDecode(p, JCS_RGB, 3);
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 13; ++x) {
            const uint8_t* px = Px(d.get(), x, y);
            const uint8_t* r = &ref[(y * 13 + x) * 3];
            ASSERT_EQ(px[0], r[2]) << x << "," << y;
            ASSERT_EQ(px[1], r[1]) << x << "," << y;
            ASSERT_EQ(px[2], r[0]) << x << "," << y;
        }
        EXPECT_EQ(Px(d.get(), 13, y)[0], 0) << "padding of row " << y;
    }
}

TEST(JpgRead, ScaledDecodeTakesTheLargestScaleThatKeepsTheMinimum)
{
    const auto p = TempDir("scaled") / "s.jpg";
    JpegRecipe s;
    s.width = 203; // 26, 51 and 102 pixels across at 1/8, 1/4 and 1/2
    s.height = 120;
    s.quality = 90;
    WriteJpeg(p, s, [](int x, int y, uint8_t* rgb) {
        rgb[0] = static_cast<uint8_t>(x);
        rgb[1] = static_cast<uint8_t>(y * 2);
        rgb[2] = static_cast<uint8_t>((x ^ y) & 0xF0);
    });
    struct Case { int32_t minW, minH; unsigned denom; };
    const Case cases[] = {
        {0, 0, 1}, {26, 15, 8}, {27, 15, 4}, {26, 16, 4}, {51, 30, 4}, {102, 60, 2}, {103, 60, 1}, {1, 1, 8}, {203, 120, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minW << "x" << c.minH);
        int32_t w = -1, h = -1;
        DibPtr d{PicIO_JpgReadScaled(p.c_str(), c.minW, c.minH, &w, &h)};
        ASSERT_NE(d.get(), 0u);
        EXPECT_EQ(w, 203);
        EXPECT_EQ(h, 120);
        const int dw = static_cast<int>((203 + c.denom - 1) / c.denom), dh = static_cast<int>((120 + c.denom - 1) / c.denom);
        ASSERT_EQ(DibHeader(d.get())->biWidth, dw);
        ASSERT_EQ(DibHeader(d.get())->biHeight, dh);
        EXPECT_EQ(DibHeader(d.get())->biBitCount, 24);
        const auto ref = ReferenceDecode(p, JCS_RGB, 3, c.denom);
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                const uint8_t* px = Px(d.get(), x, y);
                const uint8_t* r = &ref[(y * dw + x) * 3];
                ASSERT_EQ(px[0], r[2]) << x << "," << y;
                ASSERT_EQ(px[1], r[1]) << x << "," << y;
                ASSERT_EQ(px[2], r[0]) << x << "," << y;
            }
    }
    int32_t w = -1, h = -1;
    EXPECT_EQ(PicIO_JpgReadScaled(p.c_str(), -1, 10, &w, &h), 0u);
    EXPECT_EQ(PicIO_JpgReadScaled((p.string() + ".none").c_str(), 10, 10, &w, &h), 0u);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
}

TEST(JpgRead, GreyFileGivesEqualBlueGreenRedAndInfoSays24Bits)
{
    const auto p = TempDir("grey") / "grey.jpg";
    JpegRecipe s;
    s.components = 1;
    s.in = JCS_GRAYSCALE;
    s.stored = JCS_GRAYSCALE;
    WriteJpeg(p, s, [](int x, int y, uint8_t* g) { *g = static_cast<uint8_t>(x * 15 + y * 3); });
    DibPtr d{PicIO_JpgRead(p.c_str())};
    ASSERT_NE(d.get(), 0u);
    EXPECT_EQ(DibHeader(d.get())->biBitCount, 24);
    const auto ref = ReferenceDecode(p, JCS_GRAYSCALE, 1);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const uint8_t* px = Px(d.get(), x, y);
            ASSERT_EQ(px[0], ref[y * s.width + x]);
            ASSERT_EQ(px[1], px[0]);
            ASSERT_EQ(px[2], px[0]);
        }
    int32_t w = 0, hgt = 0, bits = 0;
    EXPECT_EQ(PicIO_JpgInfo(p.c_str(), &w, &hgt, &bits), 0);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(hgt, 8);
    EXPECT_EQ(bits, 24);
}

TEST(JpgRead, RowsArePaddedToFourBytesWithZeros)
{
    struct Case { int width; int stride; };
    for (const Case c : {Case{1, 4}, Case{2, 8}, Case{3, 12}, Case{5, 16}}) {
        const auto p = TempDir("narrow") / ("w" + std::to_string(c.width) + ".jpg");
        JpegRecipe s;
        s.width = c.width;
        s.height = 5;
        WriteJpeg(p, s, [](int, int, uint8_t* rgb) { rgb[0] = rgb[1] = rgb[2] = 255; });
        DibPtr d{PicIO_JpgRead(p.c_str())};
        ASSERT_NE(d.get(), 0u) << c.width;
        EXPECT_EQ(DibHeader(d.get())->biSizeImage, static_cast<uint32_t>(c.stride * 5));
        const uint8_t* bits = DibBits(d.get());
        for (int y = 0; y < 5; ++y) {
            EXPECT_GE(bits[y * c.stride], 250) << "the pixel itself";
            for (int b = c.width * 3; b < c.stride; ++b) EXPECT_EQ(bits[y * c.stride + b], 0) << c.width << " row " << y;
        }
    }
}

TEST(JpgRead, FourComponentFilesReadIntoTheirColours)
{
    // Solid colours in each stored form; what a reader must see is the same red, green, blue.
    struct Case { const char* name; J_COLOR_SPACE stored; bool adobe; bool invertedSamples; };
    const Case cases[] = {
        {"adobe-cmyk", JCS_CMYK, true, true},   // Photoshop's form: 255 means no ink
        {"adobe-ycck", JCS_YCCK, true, true},
        {"plain-cmyk", JCS_CMYK, false, false}, // no Adobe marker: samples are amounts of ink
    };
    // Ink (c, m, y, k) and the colour it makes.
    struct Ink { uint8_t c, m, y, k; uint8_t r, g, b; };
    const Ink inks[] = {
        {0, 255, 255, 0, 255, 0, 0},     // red
        {255, 0, 255, 0, 0, 255, 0},     // green
        {0, 0, 0, 0, 255, 255, 255},     // paper white
        {0, 0, 0, 255, 0, 0, 0},         // black ink
        {0, 128, 0, 64, 191, 95, 191},   // half magenta under a quarter black
    };
    for (const Case& c : cases) {
        const auto p = TempDir("cmyk") / (std::string(c.name) + ".jpg");
        JpegRecipe s;
        s.width = 8 * 5;
        s.components = 4;
        s.in = JCS_CMYK;
        s.stored = c.stored;
        s.adobeMarker = c.adobe;
        WriteJpeg(p, s, [&](int x, int, uint8_t* out) {
            const Ink& ink = inks[x / 8];
            const uint8_t v[4] = {ink.c, ink.m, ink.y, ink.k};
            for (int i = 0; i < 4; ++i) out[i] = c.invertedSamples ? static_cast<uint8_t>(255 - v[i]) : v[i];
        });
        DibPtr d{PicIO_JpgRead(p.c_str())};
        ASSERT_NE(d.get(), 0u) << c.name;
        for (int i = 0; i < 5; ++i) {
            const uint8_t* px = Px(d.get(), i * 8 + 4, 4);
            EXPECT_NEAR(px[2], inks[i].r, 6) << c.name << " ink " << i;
            EXPECT_NEAR(px[1], inks[i].g, 6) << c.name << " ink " << i;
            EXPECT_NEAR(px[0], inks[i].b, 6) << c.name << " ink " << i;
        }
        int32_t bits = 0, w = 0, hgt = 0;
        EXPECT_EQ(PicIO_JpgInfo(p.c_str(), &w, &hgt, &bits), 0);
        EXPECT_EQ(bits, 24);
    }
}

TEST(JpgRead, ProgressiveFileEqualsPlainDecode)
{
    const auto p = TempDir("progressive") / "p.jpg";
    JpegRecipe s;
    s.width = 40;
    s.height = 24;
    s.progressive = true;
    WriteJpeg(p, s, Gradient);
    DibPtr d{PicIO_JpgRead(p.c_str())};
    ASSERT_NE(d.get(), 0u);
    const auto ref = ReferenceDecode(p, JCS_RGB, 3);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(Px(d.get(), x, y)[2], ref[(y * 40 + x) * 3]) << x << "," << y;
}

// Arithmetic coding codes a flat block in far less than a bit, so the floor of one coded bit per
// block holds only for Huffman coding: such files read as libjpeg reads them. The fixture is
// `cjpeg -arithmetic` of a flat 4000 × 3000 picture: 214 bytes for 562,500 blocks.
TEST(JpgRead, ArithmeticCodedFilesReadAsLibjpegReadsThem)
{
    const fs::path flat = fs::path(KAVREL_IMAGELIB_TEST_DATA) / "flat-arithmetic-4000x3000.jpg";
    ASSERT_LT(fs::file_size(flat) * 8, uintmax_t{3 * 500 * 375});
    JpgRefusal why = JpgRefusal::Unreadable;
    DibPtr d{JpgReadFile(flat.c_str(), &why)};
    ASSERT_NE(d.get(), 0u);
    EXPECT_EQ(why, JpgRefusal::None);
    ASSERT_EQ(DibHeader(d.get())->biWidth, 4000);
    ASSERT_EQ(DibHeader(d.get())->biHeight, 3000);
    const auto ref = ReferenceDecode(flat, JCS_RGB, 3);
    for (int y = 0; y < 3000; y += 7)
        for (int x = 0; x < 4000; x += 13)
            for (int k = 0; k < 3; ++k) ASSERT_EQ(Px(d.get(), x, y)[2 - k], ref[(size_t{4000} * y + x) * 3 + k]) << x << "," << y;
    // libjpeg's own arithmetic-coded files of a gradient, one scan and progressive.
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "sequential");
        const auto p = TempDir("arithmetic") / "a.jpg";
        JpegRecipe s;
        s.width = 40;
        s.height = 24;
        s.progressive = progressive;
        s.arithmetic = true;
        WriteJpeg(p, s, Gradient);
        DibPtr a{PicIO_JpgRead(p.c_str())};
        ASSERT_NE(a.get(), 0u);
        const auto r = ReferenceDecode(p, JCS_RGB, 3);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(Px(a.get(), x, y)[2], r[(y * 40 + x) * 3]) << x << "," << y;
    }
    // The marker walk tells the coding from the frame header.
    for (const bool arithmetic : {false, true}) {
        const std::vector<uint8_t> head = JpegHead(arithmetic ? 0xC9 : 0xC0, 16, 16, {0x11}, 1);
        JpegMemoryBytes bytes(head.data(), head.size());
        EXPECT_EQ(MeasureJpeg(bytes).arithmetic, arithmetic);
    }
}

TEST(JpgRead, DamagedFilesFailAndTheProcessLivesOn)
{
    const auto dir = TempDir("damaged");
    const auto good = dir / "good.jpg";
    JpegRecipe s;
    s.width = 64;
    s.height = 64;
    WriteJpeg(good, s, Gradient);
    const auto bytes = FileBytes(good);

    struct Case { const char* name; std::vector<uint8_t> content; };
    std::vector<Case> cases = {
        {"empty", {}},
        {"not a jpeg", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
        {"start marker only", {0xFF, 0xD8}},
        {"cut inside the header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100)},
    };
    // A frame header that declares a size of 0 × 0.
    auto zero = bytes;
    for (size_t i = 0; i + 8 < zero.size(); ++i)
        if (zero[i] == 0xFF && zero[i + 1] == 0xC0) {
            zero[i + 5] = zero[i + 6] = zero[i + 7] = zero[i + 8] = 0;
            break;
        }
    cases.push_back({"zero size", zero});

    for (const Case& c : cases) {
        const auto p = dir / "bad.jpg";
        WriteBytes(p, c.content);
        EXPECT_EQ(PicIO_JpgRead(p.c_str()), 0u) << c.name;
        int32_t w = -7, h = -7, bits = -7;
        EXPECT_EQ(PicIO_JpgInfo(p.c_str(), &w, &h, &bits), -1) << c.name;
        EXPECT_EQ(w, -7) << "outputs untouched on failure";
        EXPECT_EQ(h, -7);
        EXPECT_EQ(bits, -7);
    }
}

TEST(JpgRead, FrameTooLargeForAPictureIsRefusedBeforeDecoding)
{
    const auto p = TempDir("huge") / "huge.jpg";
    JpegRecipe s;
    WriteJpeg(p, s, Gradient);
    auto bytes = FileBytes(p);
    // The frame header now declares 65500 × 65500: 12 GB as a picture.
    for (size_t i = 0; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = bytes[i + 7] = 0xFF;
            bytes[i + 6] = bytes[i + 8] = 0xDC;
            break;
        }
    WriteBytes(p, bytes);
    int32_t w = 0, h = 0, bits = 0;
    ASSERT_EQ(PicIO_JpgInfo(p.c_str(), &w, &h, &bits), 0);
    EXPECT_EQ(w, 65500);
    EXPECT_EQ(h, 65500);
    EXPECT_EQ(PicIO_JpgRead(p.c_str()), 0u);
}

// The store of coefficients a file of several scans keeps is refused before libjpeg gets it:
// above the stated ceiling whatever the file's size and the machine's memory, and wherever the
// store and the picture together are more than the process may still take.
TEST(JpgRead, AStoreBeyondTheCeilingOrTheMemoryIsRefusedBeforeDecoding)
{
    const auto dir = TempDir("store");
    struct Head {
        const char* name;
        int width, height;
        std::vector<uint8_t> sampling;
        JpgRefusal why;
    };
    const Head heads[] = {
        // 12.9 GB of coefficients: refused for it, not for the file's few bytes.
        {"65500 x 65500 at 4:2:0", 65500, 65500, {0x22, 0x11, 0x11}, JpgRefusal::StoreAboveCeiling},
        {"65500 x 16000 at 4:4:4", 65500, 16000, {0x11, 0x11, 0x11}, JpgRefusal::StoreAboveCeiling},
        // 3.3 GB: below the ceiling, so the head is refused for its missing scan data.
        {"24000 x 24000 at 4:4:4", 24000, 24000, {0x11, 0x11, 0x11}, JpgRefusal::TooShortForBlocks},
    };
    for (const Head& c : heads) {
        const auto p = dir / "head.jpg";
        WriteBytes(p, JpegHead(0xC2, c.width, c.height, c.sampling, 3));
        for (const int32_t min : {0, 64}) {
            JpgRefusal why = JpgRefusal::None;
            EXPECT_EQ(JpgReadFileScaled(p.c_str(), min, min, &why), 0u) << c.name;
            EXPECT_EQ(why, c.why) << c.name << " at minimum " << min;
        }
    }

    struct MemoryFigure {
        ~MemoryFigure() { platform::SetAvailableMemoryForTests(std::nullopt); }
    } restored;
    for (const bool progressive : {true, false}) {
        const auto p = dir / "small.jpg";
        JpegRecipe s;
        s.width = 256;
        s.height = 256;
        s.progressive = progressive;
        WriteJpeg(p, s, Gradient);
        const int64_t store = PicIO_JpgCoefficientBytes(p.c_str());
        ASSERT_EQ(store > 0, progressive);
        struct Read {
            int32_t min;
            int64_t picture;
        };
        for (const Read r : {Read{0, 40 + 768 * 256}, Read{32, 40 + 96 * 32}}) {
            const int64_t need = store + r.picture;
            for (const int64_t figure : {need - 1, need, int64_t{-1}}) {
                platform::SetAvailableMemoryForTests(figure);
                JpgRefusal why = JpgRefusal::Unreadable;
                DibPtr d{JpgReadFileScaled(p.c_str(), r.min, r.min, &why)};
                const bool fits = figure != need - 1;
                EXPECT_EQ(d.get() != 0, fits) << progressive << " " << r.min << " " << figure;
                EXPECT_EQ(why, fits ? JpgRefusal::None : JpgRefusal::MemoryShort) << progressive << " " << r.min;
            }
        }
    }
}

TEST(JpgRead, FileCutInTheImageDataGivesThePictureAsFarAsDecoded)
{
    const auto dir = TempDir("cut");
    const auto p = dir / "cut.jpg";
    JpegRecipe s;
    s.width = 64;
    s.height = 64;
    WriteJpeg(p, s, Gradient);
    const auto ref = ReferenceDecode(p, JCS_RGB, 3);
    auto bytes = FileBytes(p);
    bytes.resize(bytes.size() * 2 / 3);
    WriteBytes(p, bytes);
    DibPtr d{PicIO_JpgRead(p.c_str())};
    ASSERT_NE(d.get(), 0u);
    EXPECT_EQ(DibHeader(d.get())->biWidth, 64);
    EXPECT_EQ(DibHeader(d.get())->biHeight, 64);
    // The top stripe came before the cut.
    for (int x = 0; x < 64; ++x) EXPECT_EQ(Px(d.get(), x, 0)[2], ref[x * 3]) << x;
}

TEST(JpgRead, EndlessScansStopDecoding)
{
    // A progressive file whose last scan is repeated: a few repeats decode as usual, but a
    // file with more scans than any encoder writes is cut off before it can keep the reader
    // busy. No row exists before the last scan, so the file gives no picture.
    const auto dir = TempDir("scans");
    const auto base = dir / "base.jpg";
    JpegRecipe s;
    s.components = 1;
    s.in = JCS_GRAYSCALE;
    s.stored = JCS_GRAYSCALE;
    s.progressive = true;
    WriteJpeg(base, s, [](int, int, uint8_t* g) { *g = 200; });
    const auto bytes = FileBytes(base);
    size_t lastScan = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) lastScan = i;
    ASSERT_GT(lastScan, 0u);
    const std::vector<uint8_t> scan(bytes.begin() + lastScan, bytes.end() - 2); // up to the end marker

    struct Case { int repeats; bool decoded; };
    for (const Case c : {Case{20, true}, Case{1100, false}}) {
        std::vector<uint8_t> file(bytes.begin(), bytes.end() - 2);
        for (int i = 0; i < c.repeats; ++i) file.insert(file.end(), scan.begin(), scan.end());
        file.push_back(0xFF);
        file.push_back(0xD9);
        const auto p = dir / ("r" + std::to_string(c.repeats) + ".jpg");
        WriteBytes(p, file);
        JpgRefusal why = JpgRefusal::Unreadable;
        DibPtr d{JpgReadFile(p.c_str(), &why)};
        if (c.decoded) {
            ASSERT_NE(d.get(), 0u) << c.repeats;
            EXPECT_EQ(why, JpgRefusal::None);
            EXPECT_NEAR(Px(d.get(), 3, 3)[0], 200, 4) << c.repeats;
        } else {
            EXPECT_EQ(d.get(), 0u) << c.repeats;
            EXPECT_EQ(why, JpgRefusal::TooManyScans);
        }
    }
}

TEST(JpgRead, MissingFileFolderAndNullNameFail)
{
    const auto dir = TempDir("missing");
    const std::string missing = (dir / "nope.jpg").string(), folder = dir.string();
    int32_t w = 0, h = 0, bits = 0;
    for (const char* name : {missing.c_str(), folder.c_str(), "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(PicIO_JpgRead(name), 0u);
        EXPECT_EQ(PicIO_JpgInfo(name, &w, &h, &bits), -1);
    }
}

TEST(JpgInfo, ReportsTheFrameSize)
{
    const auto p = TempDir("info") / "i.jpg";
    JpegRecipe s;
    s.width = 37;
    s.height = 3;
    WriteJpeg(p, s, Gradient);
    int32_t w = 0, h = 0, bits = 0;
    ASSERT_EQ(PicIO_JpgInfo(p.c_str(), &w, &h, &bits), 0);
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(bits, 24);
}

TEST(JpgCoefficientBytes, FilesOfSeveralScansKeepTwoBytesForEveryCoefficient)
{
    // 128 bytes for each block of each component, its blocks rounded up to whole units of its
    // sampling factors, as libjpeg sizes the store; nothing for a file of one scan.
    const auto dir = TempDir("coefficients");
    struct Case {
        const char* name;
        uint8_t frame;
        int width, height;
        std::vector<uint8_t> sampling;
        int inScan;
        int64_t bytes;
    };
    const Case cases[] = {
        // 2,500² luma blocks and twice 1,250² chroma blocks: 3 bytes a pixel.
        {"progressive 4:2:0", 0xC2, 20000, 20000, {0x22, 0x11, 0x11}, 3, int64_t{9375000} * 128},
        {"progressive 4:4:4", 0xC2, 20000, 20000, {0x11, 0x11, 0x11}, 3, int64_t{3 * 6250000} * 128},
        {"progressive grey", 0xC2, 20000, 20000, {0x11}, 1, int64_t{6250000} * 128},
        // 125 luma blocks across round up to 126 for the factor 2; 63 chroma blocks stay.
        {"progressive 4:2:0 of 1000", 0xC2, 1000, 1000, {0x22, 0x11, 0x11}, 3, int64_t{126 * 126 + 2 * 63 * 63} * 128},
        // A sequential file whose first scan holds one component of three: several scans too.
        {"sequential in scans of their own", 0xC0, 20000, 20000, {0x22, 0x11, 0x11}, 1, int64_t{9375000} * 128},
        {"baseline", 0xC0, 20000, 20000, {0x22, 0x11, 0x11}, 3, 0},
        {"extended sequential", 0xC1, 20000, 20000, {0x11, 0x11, 0x11}, 3, 0},
    };
    for (const Case& c : cases) {
        const auto p = dir / "head.jpg";
        WriteBytes(p, JpegHead(c.frame, c.width, c.height, c.sampling, c.inScan));
        EXPECT_EQ(PicIO_JpgCoefficientBytes(p.c_str()), c.bytes) << c.name;
        int32_t w = 0, h = 0, bits = 0;
        EXPECT_EQ(PicIO_JpgInfo(p.c_str(), &w, &h, &bits), 0) << c.name;
        EXPECT_EQ(w, c.width) << c.name;
    }
    // Files written by libjpeg itself: its progressive script, and one scan.
    for (const bool progressive : {true, false}) {
        const auto p = dir / "written.jpg";
        JpegRecipe s;
        s.width = 37;
        s.height = 21;
        s.progressive = progressive;
        WriteJpeg(p, s, Gradient);
        EXPECT_EQ(PicIO_JpgCoefficientBytes(p.c_str()), progressive ? int64_t{3 * 5 * 3} * 128 : 0);
    }
    const std::string missing = (dir / "nope.jpg").string();
    EXPECT_EQ(PicIO_JpgCoefficientBytes(missing.c_str()), -1);
    EXPECT_EQ(PicIO_JpgCoefficientBytes(dir.c_str()), -1);
    EXPECT_EQ(PicIO_JpgCoefficientBytes(nullptr), -1);
    WriteBytes(dir / "not.jpg", std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'});
    EXPECT_EQ(PicIO_JpgCoefficientBytes((dir / "not.jpg").c_str()), -1);
}

TEST(JpgSave, RoundTripKeepsThePictureAndItsOrientation)
{
    const auto p = TempDir("save") / "s.jpg";
    DibPtr src{MakeDib24(64, 32, [](int x, int y, uint8_t* rgb) {
        // Four solid quadrants, so that orientation and channel order both show.
        const bool right = x >= 32, bottom = y >= 16;
        rgb[0] = right ? 230 : 20;
        rgb[1] = bottom ? 200 : 40;
        rgb[2] = (right != bottom) ? 180 : 10;
    })};
    ASSERT_EQ(PicIO_JpgSave(p.c_str(), src.get(), 100, 0), kJpgSaveOk);
    const auto bytes = FileBytes(p);
    EXPECT_TRUE(HasMarker(bytes, 0xC0)) << "baseline frame";
    EXPECT_FALSE(HasMarker(bytes, 0xC2));
    DibPtr back{PicIO_JpgRead(p.c_str())};
    ASSERT_NE(back.get(), 0u);
    for (int y : {0, 7, 20, 31})
        for (int x : {0, 12, 40, 63})
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(Px(back.get(), x, y)[c], Px(src.get(), x, y)[c], 8) << x << "," << y << " c" << c;
}

TEST(JpgSave, ProgressiveFlagWritesAProgressiveFrameThatReadsBack)
{
    const auto p = TempDir("save-progressive") / "p.jpg";
    DibPtr src{MakeDib24(50, 30, Gradient)};
    ASSERT_EQ(PicIO_JpgSave(p.c_str(), src.get(), 90, 1), kJpgSaveOk);
    const auto bytes = FileBytes(p);
    EXPECT_TRUE(HasMarker(bytes, 0xC2)) << "SOF2";
    EXPECT_FALSE(HasMarker(bytes, 0xC0));
    DibPtr back{PicIO_JpgRead(p.c_str())};
    ASSERT_NE(back.get(), 0u);
    EXPECT_EQ(DibHeader(back.get())->biWidth, 50);
    EXPECT_EQ(DibHeader(back.get())->biHeight, 30);
    EXPECT_NEAR(Px(back.get(), 25, 15)[0], Px(src.get(), 25, 15)[0], 8);
}

TEST(JpgSave, QualityIsLimitedTo1Through100)
{
    const auto dir = TempDir("quality");
    DibPtr src{MakeDib24(64, 64, Gradient)};
    std::vector<size_t> sizes;
    for (int q : {-5, 1, 100, 1000}) {
        const auto p = dir / ("q" + std::to_string(q) + ".jpg");
        ASSERT_EQ(PicIO_JpgSave(p.c_str(), src.get(), q, 0), kJpgSaveOk) << q;
        sizes.push_back(fs::file_size(p));
    }
    EXPECT_EQ(sizes[0], sizes[1]);
    EXPECT_EQ(sizes[2], sizes[3]);
    EXPECT_LT(sizes[1], sizes[2]);
}

TEST(JpgSave, PalettePictureSavesItsColours)
{
    const auto p = TempDir("save-palette") / "p8.jpg";
    DibPtr src{PicIO_DibCreate(32, 32, 8)};
    // Table entries 0..3: red, green, blue, a light grey, as blue, green, red, 0.
    const uint8_t table[4][4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {200, 200, 200, 0}};
    std::memcpy(DibPalette(src.get()), table, sizeof table);
    // Quadrants: entry = (right ? 1 : 0) + (top ? 2 : 0), bottom-up rows.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) DibBits(src.get())[y * 32 + x] = static_cast<uint8_t>((x >= 16) + 2 * (y >= 16));
    ASSERT_EQ(PicIO_JpgSave(p.c_str(), src.get(), 95, 0), kJpgSaveOk);
    DibPtr back{PicIO_JpgRead(p.c_str())};
    ASSERT_NE(back.get(), 0u);
    struct Probe { int x, y, entry; }; // y from the top
    for (const Probe pr : {Probe{8, 24, 0}, Probe{24, 24, 1}, Probe{8, 8, 2}, Probe{24, 8, 3}})
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(Px(back.get(), pr.x, pr.y)[c], table[pr.entry][c], 10) << pr.entry << " c" << c;
}

TEST(JpgSave, RefusedPictureLeavesTheTargetAlone)
{
    const auto dir = TempDir("refused");
    const auto existing = dir / "old.jpg";
    WriteBytes(existing, {'o', 'l', 'd'});
    DibPtr bitfields{PicIO_DibCreate(4, 4, 32)};
    DibHeader(bitfields.get())->biCompression = 3;
    DibPtr masks16{PicIO_DibCreate(4, 4, 16)};
    DibHeader(masks16.get())->biCompression = 3;
    for (DibHandle dib : {DibHandle{0}, bitfields.get(), masks16.get()}) {
        EXPECT_EQ(PicIO_JpgSave(existing.c_str(), dib, 80, 0), kJpgSaveNot24);
        EXPECT_EQ(FileBytes(existing), (std::vector<uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(PicIO_JpgSave((dir / "new.jpg").c_str(), dib, 80, 0), kJpgSaveNot24);
        EXPECT_FALSE(fs::exists(dir / "new.jpg")) << "no empty file behind";
    }
    EXPECT_EQ(EntriesIn(dir), 1u);
}

TEST(JpgSave, PictureWiderThanJpegAllowsIsAFailureWithNoFileBehind)
{
    const auto dir = TempDir("too-wide");
    DibPtr src{PicIO_DibCreate(65501, 1, 24)};
    EXPECT_EQ(PicIO_JpgSave((dir / "wide.jpg").c_str(), src.get(), 80, 0), kJpgSaveWriteFailed);
    EXPECT_EQ(EntriesIn(dir), 0u);
}


// The marker walk counts a scan's coded bytes, its stuffed zeros and restart markers included,
// up to the marker that ends it; fill bytes before a marker are not counted.
TEST(JpegMarkers, ScanBytesAreCountedUpToTheMarkerThatEndsThem)
{
    const std::vector<uint8_t> head = {0xFF, 0xD8, // SOI; a 16 x 16 frame of one component (4 blocks)
                                       0xFF, 0xC0, 0x00, 0x0B, 8, 0x00, 0x10, 0x00, 0x10, 1, 1, 0x11, 0};
    const std::vector<uint8_t> sos = {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0x00, 0, 63, 0};
    struct Case {
        const char* what;
        std::vector<uint8_t> scans; // after the frame header
        int64_t codedBytes;
        int scans_;
    };
    std::vector<uint8_t> big(200000, 0x5A);
    big[70000] = 0xFF;
    big[70001] = 0x00;
    const auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<Case> cases = {
        {"stuffing and a restart", join({sos, {0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD0, 0x78, 0xFF, 0xFF, 0xD9}}), 8, 1},
        {"cut in the data", join({sos, {0x12, 0x34}}), 2, 1},
        {"cut after a 0xFF", join({sos, {0x12, 0xFF}}), 1, 1},
        {"two scans", join({sos, {1, 2, 3}, sos, {4, 0xFF, 0x00}, {0xFF, 0xD9}}), 6, 2},
        {"nothing coded", join({sos, {0xFF, 0xD9}}), 0, 1},
        {"a long scan", join({sos, big, {0xFF, 0xD9}}), 200000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> stream = join({head, c.scans});
        kavrel::JpegMemoryBytes bytes(stream.data(), stream.size());
        const kavrel::JpegCost cost = kavrel::MeasureJpeg(bytes);
        EXPECT_TRUE(cost.known);
        EXPECT_EQ(cost.codedBytes, c.codedBytes);
        EXPECT_EQ(cost.scans, c.scans_);
        EXPECT_EQ(cost.scanBlocks, 4 * c.scans_);
    }
}
