// PNG reading, size query and saving. Small test files are made here with libpng itself.
#include "Dib.h"
#include "DibCore.h"
#include "Png.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace kavrel;
using namespace kavrel_test;

namespace {

// Gives each test its own folder under "png". Tests that count directory entries depend on finding
// nothing there but what they wrote themselves.
fs::path TempDir(const std::string& name) { return TestDir(fs::path("png") / name); }

fs::path Suite(const char* name) { return fs::path(KAVREL_FIXTURES) / "pngsuite" / name; }

// A PNG written with libpng from top-down rows as the file stores them.
struct PngSpec {
    // The defaults describe one 8-bit RGB pixel, so a test sets only what differs. Rows must hold
    // as many entries as the height, each with the packed bytes of a full row, because libpng
    // reads them by pointer without knowing their length.
    int width = 1, height = 1, depth = 8, colourType = PNG_COLOR_TYPE_RGB;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<png_color> palette;
    std::vector<uint8_t> trns; // palette alpha entries
    bool interlaced = false;
    // In units of 1/100000, so 45455 stands for a file gamma of 0.45455.
    png_fixed_point gamma = 0; // a gAMA chunk when set
};

// Returns void because ASSERT macros need that. A failed ASSERT leaves only this function, and the
// calling test goes on to its own checks.
void WritePng(const fs::path& p, const PngSpec& s)
{
    FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, s.width, s.height, s.depth, s.colourType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Optional chunks must be set before png_write_info, which writes them ahead of the image
    // data.
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    if (!s.trns.empty()) png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
    if (s.gamma != 0) png_set_gAMA_fixed(png, info, s.gamma);
#ifdef PNG_CHECK_FOR_INVALID_INDEX_SUPPORTED
    png_set_check_for_invalid_index(png, 0); // so that a test can write indexes beyond the palette
#endif
    png_write_info(png, info);
    // libpng takes an array of non-const row pointers, hence the cast. png_write_image goes
    // through all interlace passes itself, so plain and interlaced files use the same rows.
    std::vector<png_bytep> rows;
    for (const auto& r : s.rows) rows.push_back(const_cast<png_bytep>(r.data()));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered bytes, so the reader under test finds a complete file.
    std::fclose(f);
}

// Turns a row counted from the top into its place in bottom-up storage. With a height of 9, row 2
// is stored row 6. It holds only for a positive biHeight.
const uint8_t* Row(DibHandle dib, int yFromTop)
{
    const auto* h = DibHeader(dib);
    return DibBits(dib) + (h->biHeight - 1 - yFromTop) * DibStride(h->biWidth, h->biBitCount);
}

// The chunk types of a file in order.
std::vector<std::string> Chunks(const fs::path& p)
{
    const auto b = FileBytes(p);
    std::vector<std::string> types;
    // Starts after the 8-byte signature. A chunk takes 4 bytes of length, 4 of type, the data and
    // 4 of checksum, so each step is 12 plus the length.
    for (size_t pos = 8; pos + 12 <= b.size();) {
        const uint32_t len = uint32_t{b[pos]} << 24 | uint32_t{b[pos + 1]} << 16 | uint32_t{b[pos + 2]} << 8 | b[pos + 3];
        types.emplace_back(reinterpret_cast<const char*>(&b[pos + 4]), 4);
        // The sum is widened to size_t so that a large length cannot wrap around in 32 bits where
        // size_t is wider.
        pos += 12 + size_t{len};
    }
    return types;
}

} // namespace

TEST(PngRead, AlphaIsCompositedOverBlack)
{
    const auto p = TempDir("rgba") / "a.png";
    PngSpec s;
    s.width = 4;
    s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    s.rows = {{200, 100, 50, 128, 10, 20, 30, 0, 10, 20, 30, 255, 255, 255, 255, 1}};
    WritePng(p, s);
    DibPtr d{PicIO_PngRead(p.c_str())};
    ASSERT_NE(d.get(), 0u);
    EXPECT_EQ(DibHeader(d.get())->biBitCount, 24);
    const uint8_t* px = Row(d.get(), 0);
    // Stored as blue, green, red. The first pixel has alpha 128, so red 200 becomes 200 × 128 /
    // 255 = 100.4 and is kept as 100, green 100 becomes 50 and blue 50 becomes 25. Alpha 0 gives
    // black, 255 leaves the colour as it is, and white at alpha 1 gives 1.
    const uint8_t want[] = {25, 50, 100, 0, 0, 0, 30, 20, 10, 1, 1, 1};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(px[i], want[i]) << i;
}

TEST(PngRead, InterlacedAlphaFileEqualsItsPlainForm)
{
    const auto dir = TempDir("interlaced");
    PngSpec s;
    s.width = 11;
    s.height = 9;
    s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (int y = 0; y < s.height; ++y) {
        std::vector<uint8_t> row;
        // Every channel varies with the position, so a pixel put in the wrong place by the
        // interlace passes changes the result. The size of 11 × 9 is not a multiple of the 8 × 8
        // interlace pattern, which leaves incomplete blocks at the right and bottom edges.
        for (int x = 0; x < s.width; ++x)
            for (int v : {x * 20, y * 25, 255 - x * 7, (x * 31 + y * 17) % 256}) row.push_back(static_cast<uint8_t>(v));
        s.rows.push_back(row);
    }
    WritePng(dir / "plain.png", s);
    s.interlaced = true;
    WritePng(dir / "adam7.png", s);
    DibPtr plain{PicIO_PngRead((dir / "plain.png").c_str())};
    DibPtr adam7{PicIO_PngRead((dir / "adam7.png").c_str())};
    ASSERT_NE(plain.get(), 0u);
    ASSERT_NE(adam7.get(), 0u);
    // The comparison covers the whole memory block, so header fields and row padding have to agree
    // as well as the pixels.
    const int64_t total = DibTotalSize(DibHeader(plain.get()));
    EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(plain.get()), reinterpret_cast<void*>(adam7.get()), total), 0);
    // Spot check: pixel (3, 2) of the top-down file.
    const uint8_t* px = Row(plain.get(), 2) + 3 * 3;
    // 93 + 34 = 127. Red 60 then becomes 60 × 127 / 255 = 29.9, and the tolerance of 0.5 admits
    // only the rounded value 30.
    const unsigned a = (3 * 31 + 2 * 17) % 256;
    EXPECT_NEAR(px[2], 60 * a / 255.0, 0.5);
    EXPECT_NEAR(px[1], 50 * a / 255.0, 0.5);
    EXPECT_NEAR(px[0], (255 - 21) * a / 255.0, 0.5);
}

TEST(PngRead, GreyFilesBecomeGrey24BitPictures)
{
    // Covers the grey depths from 1 to 16 bits, two files with alpha and an interlaced one. All of
    // them must come out with 24 bits and no colour table.
    for (const char* name : {"basn0g01.png", "basn0g02.png", "basn0g04.png", "basn0g08.png", "basn0g16.png",
                             "basn4a08.png", "basn4a16.png", "basi0g04.png"}) {
        DibPtr d{PicIO_PngRead(Suite(name).c_str())};
        ASSERT_NE(d.get(), 0u) << name;
        const auto* h = DibHeader(d.get());
        EXPECT_EQ(h->biBitCount, 24) << name;
        EXPECT_EQ(h->biClrUsed, 0u) << name;
        // Counts changes between neighbouring pixels in reading order rather than different
        // values. The first pixel always counts because last starts at -1, so a flat picture ends
        // at 1 and fails the check below.
        int distinct = 0, last = -1;
        for (int y = 0; y < h->biHeight; ++y)
            for (int x = 0; x < h->biWidth; ++x) {
                const uint8_t* px = Row(d.get(), y) + 3 * x;
                ASSERT_EQ(px[0], px[1]) << name << " " << x << "," << y;
                ASSERT_EQ(px[0], px[2]) << name << " " << x << "," << y;
                if (px[0] != last) ++distinct, last = px[0];
            }
        EXPECT_GT(distinct, 1) << name << " is not one flat colour";
    }
    // Grey with alpha is composited like colour: grey 200 at alpha 128 gives 100.
    const auto p = TempDir("grey-alpha") / "ga.png";
    PngSpec s;
    s.width = 2;
    s.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    s.rows = {{200, 128, 77, 255}};
    WritePng(p, s);
    DibPtr d{PicIO_PngRead(p.c_str())};
    ASSERT_NE(d.get(), 0u);
    const uint8_t want[] = {100, 100, 100, 77, 77, 77};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Row(d.get(), 0)[i], want[i]) << i;
}

TEST(PngRead, TwoBitPaletteFileKeepsItsDepth)
{
    const auto p = Suite("basn3p02.png");
    DibPtr d{PicIO_PngRead(p.c_str())};
    ASSERT_NE(d.get(), 0u);
    const auto* h = DibHeader(d.get());
    EXPECT_EQ(h->biBitCount, 2);
    EXPECT_GE(h->biClrUsed, 1u);
    EXPECT_LE(h->biClrUsed, 4u);
    // 32 pixels at 2 bits are 8 bytes, already a multiple of four, times 32 rows.
    EXPECT_EQ(h->biSizeImage, 8u * 32) << "stride of 32 pixels at 2 bits";
    int32_t w = 0, hh = 0, bits = 0;
    ASSERT_EQ(PicIO_PngInfo(p.c_str(), &w, &hh, &bits), 0);
    EXPECT_EQ(bits, 2);
}

TEST(PngRead, PaletteTransparencyIsIgnored)
{
    const auto p = TempDir("trns") / "t.png";
    PngSpec s;
    s.width = 3;
    s.depth = 4;
    s.colourType = PNG_COLOR_TYPE_PALETTE;
    s.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    // Entry 0 is fully transparent and entry 1 about half. If the reader applied this, entry 0
    // would turn black and entry 1 would darken, so the unchanged table below proves the chunk has
    // no effect.
    s.trns = {0, 128};
    // Two pixels per byte with the left one in the high half: indexes 0, 1 and 2, then an unused
    // half byte.
    s.rows = {{0x01, 0x20}};
    WritePng(p, s);
    DibPtr d{PicIO_PngRead(p.c_str())};
    ASSERT_NE(d.get(), 0u);
    const auto* h = DibHeader(d.get());
    EXPECT_EQ(h->biBitCount, 4);
    EXPECT_EQ(h->biClrUsed, 3u);
    // Table entries are blue, green, red and a zero, the reverse of the order in the file's
    // palette.
    const uint8_t wantTable[] = {30, 20, 10, 0, 60, 50, 40, 0, 90, 80, 70, 0};
    EXPECT_EQ(std::memcmp(DibPalette(d.get()), wantTable, sizeof wantTable), 0);
    EXPECT_EQ(Row(d.get(), 0)[0], 0x01);
    EXPECT_EQ(Row(d.get(), 0)[1], 0x20);
}

// A 9×9 palette picture with a gAMA chunk, plain and interlaced, beside its RGB twin: the
// palette entries get the correction the RGB samples get, computed independently here.
TEST(PngRead, PaletteEntriesAreGammaCorrectedLikeRgbSamples)
{
    const auto dir = TempDir("palette-gamma");
    const std::vector<png_color> palette = {{0, 0, 0}, {16, 64, 128}, {200, 230, 250}, {255, 1, 100}};
    struct Gamma { png_fixed_point file; bool corrected; };
    // The exponent is 100000 / (file × 2.2). A value of 100000 gives 0.4545 and brightens, 25000
    // gives 1.818 and darkens. With 45455 it is within 0.00002 of 1, and the samples must stay
    // exactly as stored.
    for (const Gamma g : {Gamma{100000, true}, Gamma{25000, true}, Gamma{45455, false}}) {
        SCOPED_TRACE(g.file);
        PngSpec pal;
        pal.width = pal.height = 9;
        pal.depth = 8;
        pal.colourType = PNG_COLOR_TYPE_PALETTE;
        pal.palette = palette;
        pal.gamma = g.file;
        // Copied before any rows exist, so the twin shares size, depth and gamma but receives its
        // own RGB rows. Its palette is emptied so that no palette chunk is written.
        PngSpec rgb = pal;
        rgb.colourType = PNG_COLOR_TYPE_RGB;
        rgb.palette.clear();
        for (int y = 0; y < 9; ++y) {
            std::vector<uint8_t> prow, crow;
            for (int x = 0; x < 9; ++x) {
                // The pattern uses all four entries and shifts by two from row to row, so swapped
                // rows or columns show up.
                const int i = (x + 2 * y) % 4;
                prow.push_back(static_cast<uint8_t>(i));
                crow.insert(crow.end(), {palette[i].red, palette[i].green, palette[i].blue});
            }
            pal.rows.push_back(prow);
            rgb.rows.push_back(crow);
        }
        // Copied only after the rows are filled, so the interlaced file holds the same pixels.
        PngSpec palInterlaced = pal;
        palInterlaced.interlaced = true;
        WritePng(dir / "plain.png", pal);
        WritePng(dir / "interlaced.png", palInterlaced);
        WritePng(dir / "rgb.png", rgb);

        DibPtr twin{PicIO_PngRead((dir / "rgb.png").c_str())};
        ASSERT_NE(twin.get(), 0u);
        for (const char* name : {"plain.png", "interlaced.png"}) {
            SCOPED_TRACE(name);
            DibPtr d{PicIO_PngRead((dir / name).c_str())};
            ASSERT_NE(d.get(), 0u);
            ASSERT_EQ(DibHeader(d.get())->biClrUsed, 4u);
            const uint8_t* table = DibPalette(d.get());
            const double exponent = 100000.0 / (g.file * 2.2);
            for (int i = 0; i < 4; ++i) {
                const uint8_t in[3] = {palette[i].blue, palette[i].green, palette[i].red};
                for (int c = 0; c < 3; ++c) {
                    // At a file value of 100000, sample 64 gives 255 × (64 / 255)^0.4545 = 136.03,
                    // so 136 is expected. Adding 0.5 and taking the floor rounds to the nearest
                    // integer.
                    const int want = g.corrected ? static_cast<int>(std::floor(255 * std::pow(in[c] / 255.0, exponent) + 0.5)) : in[c];
                    EXPECT_EQ(table[4 * i + c], want) << "entry " << i << " channel " << c;
                }
            }
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 9; ++x) {
                    // The correction belongs in the table alone: the index has to stay as written,
                    // and looking it up must give the colour the RGB twin has at the same place.
                    const uint8_t index = Row(d.get(), y)[x];
                    ASSERT_EQ(index, (x + 2 * y) % 4);
                    for (int c = 0; c < 3; ++c)
                        EXPECT_EQ(table[4 * index + c], Row(twin.get(), y)[3 * x + c]) << x << "," << y << " channel " << c;
                }
        }
    }
}

// A short palette with pixels beyond it: the picture carries every entry its depth reaches.
TEST(PngRead, IndexesBeyondAShortPaletteGetTheWholeTable)
{
    const auto p = TempDir("short-palette") / "s.png";
    PngSpec s;
    s.width = 4;
    s.depth = 4;
    s.colourType = PNG_COLOR_TYPE_PALETTE;
    s.palette = {{10, 20, 30}, {40, 50, 60}};
    // The pixels are 0, 1, 15 and 1, while the palette defines only entries 0 and 1.
    s.rows = {{0x01, 0xF1}};
    WritePng(p, s);
    DibPtr d{PicIO_PngRead(p.c_str())};
    ASSERT_NE(d.get(), 0u);
    // Four bits reach 16 entries, and the table grows to that size so that index 15 stays inside
    // it. The added entries are black.
    EXPECT_EQ(DibHeader(d.get())->biClrUsed, 16u);
    const uint8_t* table = DibPalette(d.get());
    EXPECT_EQ(Entry(table, 1), (Bgr{60, 50, 40}));
    EXPECT_EQ(Entry(table, 15), (Bgr{0, 0, 0}));
    EXPECT_EQ(Row(d.get(), 0)[1], 0xF1);
    // Saved and read back, the table and the pixels stay.
    const auto saved = TempDir("short-palette") / "saved.png";
    // The table now has all 16 entries, so the saved file no longer contains an index beyond its
    // palette, and the second reading gets the 16 from the file itself.
    ASSERT_EQ(PicIO_PngSave(saved.c_str(), d.get()), kPngSaveOk);
    DibPtr back{PicIO_PngRead(saved.c_str())};
    ASSERT_NE(back.get(), 0u);
    EXPECT_EQ(DibHeader(back.get())->biClrUsed, 16u);
    EXPECT_EQ(Row(back.get(), 0)[1], 0xF1);
}

TEST(PngInfo, ReportsSizeAndDepth)
{
    struct Case { const char* name; int bits; };
    // Palette files report the depth they store, the others 24 whatever their sample size: 16-bit
    // colour, 8-bit grey and RGB with alpha alike.
    for (const Case c : {Case{"basn3p01.png", 1}, Case{"basn3p04.png", 4}, Case{"basn3p08.png", 8},
                         Case{"basn2c16.png", 24}, Case{"basn0g08.png", 24}, Case{"basn6a08.png", 24},
                         Case{"s01n3p01.png", 1}}) {
        int32_t w = 0, h = 0, bits = 0;
        ASSERT_EQ(PicIO_PngInfo(Suite(c.name).c_str(), &w, &h, &bits), 0) << c.name;
        EXPECT_EQ(bits, c.bits) << c.name;
        // The one name starting with 's' is a picture of 1 × 1; the rest are 32 × 32.
        EXPECT_EQ(w, c.name[0] == 's' ? 1 : 32) << c.name;
        EXPECT_EQ(h, c.name[0] == 's' ? 1 : 32) << c.name;
    }
}

TEST(PngRead, DamagedFilesFail)
{
    const auto dir = TempDir("damaged");
    const auto good = FileBytes(Suite("basn2c08.png"));
    struct Case { const char* name; std::vector<uint8_t> bytes; bool infoFails; };
    auto badCrc = good;
    // The offsets follow from the fixed start of a PNG: 8 bytes of signature, 4 of length and 4 of
    // type put the header data at 16. Width is at 16, height at 20, bit depth at 24, and the
    // checksum fills bytes 29 to 32.
    badCrc[29] ^= 0xFF; // inside the header chunk's checksum
    auto badDepth = good;
    badDepth[24] = 3; // bit depth 3 does not exist
    // The size query needs nothing beyond the header, so it still succeeds on the last two files.
    // Reading has to fail on all of them, even when just the 12 bytes of the empty end chunk are
    // gone and the image data is complete.
    const std::vector<Case> cases = {
        {"empty", {}, true},
        {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8), true},
        {"not a png", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"header checksum", badCrc, true},
        {"bit depth 3", badDepth, true},
        {"cut in the image data", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), false},
        {"no end chunk", std::vector<uint8_t>(good.begin(), good.end() - 12), false},
    };
    for (const Case& c : cases) {
        const auto p = dir / "bad.png";
        WriteBytes(p, c.bytes);
        EXPECT_EQ(PicIO_PngRead(p.c_str()), 0u) << c.name;
        // Three times -7 adds up to -21, the sum checked after a failure.
        int32_t w = -7, h = -7, bits = -7;
        EXPECT_EQ(PicIO_PngInfo(p.c_str(), &w, &h, &bits), c.infoFails ? -1 : 0) << c.name;
        if (c.infoFails) {
            EXPECT_EQ(w + h + bits, -21) << "outputs untouched on failure";
        }
    }
    // Named strings keep the pointers in the list below valid for the whole loop.
    const std::string missing = (dir / "nope.png").string(), folder = dir.string();
    int32_t w = 0, h = 0, bits = 0;
    for (const char* name : {missing.c_str(), folder.c_str(), "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(PicIO_PngRead(name), 0u);
        EXPECT_EQ(PicIO_PngInfo(name, &w, &h, &bits), -1);
    }
}

TEST(PngRead, PictureTooLargeForMemoryIsRefused)
{
    // basn2c08 with its header saying 900000 × 900000 (and the header's checksum made good).
    auto bytes = FileBytes(Suite("basn2c08.png"));
    // 900000 is 0x000DBBA0, stored with the high byte first. It stays below libpng's default limit
    // of 1000000 per side, so the header is acceptable to libpng and the size query succeeds. The
    // pixels would need about 2.4 × 10^12 bytes at 24 bits, which is why only the reading is
    // refused.
    const uint8_t side[4] = {0x00, 0x0D, 0xBB, 0xA0};
    std::memcpy(&bytes[16], side, 4);
    std::memcpy(&bytes[20], side, 4);
    // The checksum covers the 4 type bytes and the 13 data bytes but not the length, hence 17
    // bytes from offset 12.
    const uLong crc = crc32(0, &bytes[12], 17);
    for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    const auto p = TempDir("huge") / "huge.png";
    WriteBytes(p, bytes);
    int32_t w = 0, h = 0, bits = 0;
    ASSERT_EQ(PicIO_PngInfo(p.c_str(), &w, &h, &bits), 0);
    EXPECT_EQ(w, 900000);
    EXPECT_EQ(PicIO_PngRead(p.c_str()), 0u);
}

TEST(PngSave, PalettePicturesRoundTrip)
{
    struct Case { int bits; int width; };
    // The widths leave partly filled last bytes or padding. 33 pixels at 1 bit use 5 bytes of an
    // 8-byte row with a single pixel in the last one, 7 at 4 bits use 4 bytes with half of the
    // last one free, and 5 at 8 bits use 5 of 8.
    for (const Case c : {Case{1, 33}, Case{4, 7}, Case{8, 5}}) {
        const auto p = TempDir("palette") / ("p" + std::to_string(c.bits) + ".png");
        DibPtr src{PicIO_DibCreate(c.width, 4, c.bits)};
        const int colours = 1 << c.bits;
        uint8_t* table = DibPalette(src.get());
        for (int i = 0; i < colours; ++i) {
            // The casts wrap for high indexes, which does no harm because the table is only
            // compared with itself after the round trip.
            table[4 * i] = static_cast<uint8_t>(i * 7);
            table[4 * i + 1] = static_cast<uint8_t>(255 - i);
            table[4 * i + 2] = static_cast<uint8_t>(i * 13 + 1);
        }
        const int64_t stride = DibStride(c.width, c.bits);
        // Bytes of a row that carry pixels, rounded up. Only these are compared at the end, since
        // a PNG does not store the row padding.
        const int64_t used = (int64_t{c.width} * c.bits + 7) / 8;
        for (int y = 0; y < 4; ++y)
            for (int64_t b = 0; b < stride; ++b)
                DibBits(src.get())[y * stride + b] = b < used ? static_cast<uint8_t>(y * 37 + b * 11 + 5) : 0;
        // Bits beyond the width in the last byte carry no pixel.
        if (c.width * c.bits % 8)
            for (int y = 0; y < 4; ++y) DibBits(src.get())[y * stride + used - 1] &= static_cast<uint8_t>(0xFF << (8 - c.width * c.bits % 8));

        ASSERT_EQ(PicIO_PngSave(p.c_str(), src.get()), kPngSaveOk) << c.bits;
        // Without a gamma chunk the reader applies no correction, which the exact comparison of
        // the table depends on.
        EXPECT_EQ(Chunks(p), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"})) << "no ancillary chunks";
        DibPtr back{PicIO_PngRead(p.c_str())};
        ASSERT_NE(back.get(), 0u);
        const auto* h = DibHeader(back.get());
        EXPECT_EQ(h->biBitCount, c.bits);
        EXPECT_EQ(h->biWidth, c.width);
        EXPECT_EQ(h->biClrUsed, static_cast<uint32_t>(colours));
        EXPECT_EQ(std::memcmp(DibPalette(back.get()), table, 4 * colours), 0);
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(std::memcmp(DibBits(back.get()) + y * stride, DibBits(src.get()) + y * stride, used), 0) << c.bits << " row " << y;
    }
}

TEST(PngSave, RunLengthPictureIsSavedExpanded)
{
    const auto p = TempDir("rle") / "r.png";
    // 8-bit byte runs for 6 × 1: a run of three 5s, the literals 1 2 3, end of line, end of picture.
    const uint8_t stream[] = {0x03, 0x05, 0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    // The block holds the 40-byte header, six table entries and the stream. The header is filled
    // before the table and the stream are copied, because the place of the bits depends on its
    // entry count: 40 + 24 = 64.
    const DibHandle dib = PicIO_DibMalloc(40 + 4 * 6 + sizeof stream);
    DibPtr src{dib};
    auto* h = DibHeader(dib);
    *h = BitmapInfoHeader{40, 6, 1, 1, 8, 1, sizeof stream, 0, 0, 6, 0};
    for (int i = 0; i < 6; ++i) {
        const uint8_t entry[4] = {static_cast<uint8_t>(i * 40), static_cast<uint8_t>(i), static_cast<uint8_t>(250 - i), 0};
        std::memcpy(DibPalette(dib) + 4 * i, entry, 4);
    }
    std::memcpy(DibBits(dib), stream, sizeof stream);
    ASSERT_EQ(PicIO_PngSave(p.c_str(), dib), kPngSaveOk);
    DibPtr back{PicIO_PngRead(p.c_str())};
    ASSERT_NE(back.get(), 0u);
    EXPECT_EQ(DibHeader(back.get())->biBitCount, 8);
    // The table keeps its six entries and is not extended to 256, since no pixel goes beyond index
    // 5.
    EXPECT_EQ(DibHeader(back.get())->biClrUsed, 6u);
    EXPECT_EQ(std::memcmp(DibPalette(back.get()), DibPalette(dib), 24), 0);
    const uint8_t want[] = {5, 5, 5, 1, 2, 3};
    EXPECT_EQ(std::memcmp(DibBits(back.get()), want, 6), 0);
}

TEST(PngSave, TableLongerThanTheDepthKeepsTheReachableEntries)
{
    const auto p = TempDir("long-table") / "t.png";
    // A 1-bit picture with four table entries, although one bit reaches only entries 0 and 1. The
    // single row takes four bytes.
    const DibHandle dib = PicIO_DibMalloc(40 + 4 * 4 + 4);
    DibPtr src{dib};
    *DibHeader(dib) = BitmapInfoHeader{40, 3, 1, 1, 1, 0, 0, 0, 0, 4, 0};
    const uint8_t table[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    std::memcpy(DibPalette(dib), table, sizeof table);
    const uint8_t row[4] = {0xA0, 0, 0, 0}; // pixels 1, 0, 1
    std::memcpy(DibBits(dib), row, 4);
    ASSERT_EQ(PicIO_PngSave(p.c_str(), dib), kPngSaveOk);
    DibPtr back{PicIO_PngRead(p.c_str())};
    ASSERT_NE(back.get(), 0u);
    EXPECT_EQ(DibHeader(back.get())->biClrUsed, 2u);
    // Eight bytes are the two entries that remain, taken from the start of the table in their old
    // order.
    EXPECT_EQ(std::memcmp(DibPalette(back.get()), table, 8), 0);
    EXPECT_EQ(DibBits(back.get())[0], 0xA0);
}

TEST(PngSave, DirectColourPicturesBecomeRgb)
{
    // One pixel per case: what the picture holds and the red, green, blue read back.
    struct Case { int bits; std::vector<uint8_t> pixel; uint8_t r, g, b; };
    // 16-bit pixels are stored low byte first with five bits per channel, so {0x00, 0x7C} is
    // 0x7C00. A field is multiplied by 8: 31 gives 248 and not 255, 1 gives 8. The fourth byte of
    // a 32-bit pixel, here 99, is dropped.
    const Case cases[] = {
        {16, {0x00, 0x7C}, 248, 0, 0},   // red field 31
        {16, {0xE0, 0x03}, 0, 248, 0},   // green field 31
        {16, {0x01, 0x00}, 0, 0, 8},     // blue field 1
        {24, {10, 20, 30}, 30, 20, 10},
        {32, {10, 20, 30, 99}, 30, 20, 10},
    };
    for (const Case& c : cases) {
        const auto p = TempDir("direct") / ("d" + std::to_string(c.bits) + ".png");
        DibPtr src{PicIO_DibCreate(3, 2, c.bits)};
        // Top-left pixel is the case's pixel, everything else 0.
        const int64_t stride = DibStride(3, c.bits);
        // With two rows stored bottom-up, the top row begins one stride into the bits.
        std::memcpy(DibBits(src.get()) + stride, c.pixel.data(), c.pixel.size());
        ASSERT_EQ(PicIO_PngSave(p.c_str(), src.get()), kPngSaveOk) << c.bits;
        EXPECT_EQ(Chunks(p), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        DibPtr back{PicIO_PngRead(p.c_str())};
        ASSERT_NE(back.get(), 0u);
        EXPECT_EQ(DibHeader(back.get())->biBitCount, 24);
        const uint8_t* px = Row(back.get(), 0);
        EXPECT_EQ(px[0], c.b) << c.bits;
        EXPECT_EQ(px[1], c.g) << c.bits;
        EXPECT_EQ(px[2], c.r) << c.bits;
        // The remaining pixels must stay black. A wrong stride, a wrong pixel size or swapped rows
        // would move the coloured pixel or spread it into its neighbours.
        for (int i = 3; i < 9; ++i) EXPECT_EQ(px[i], 0) << c.bits;
        for (int i = 0; i < 9; ++i) EXPECT_EQ(Row(back.get(), 1)[i], 0) << c.bits;
    }
}

TEST(PngSave, RefusedPicturesLeaveTheTargetAlone)
{
    const auto dir = TempDir("refused");
    const auto existing = dir / "old.png";
    WriteBytes(existing, {'o', 'l', 'd'});
    // Each header is altered only after creation, so the block itself is properly allocated. Two
    // bits are refused here although the reader delivers such pictures: a 2-bit file can be read
    // but not saved again.
    DibPtr twoBit{PicIO_DibCreate(4, 4, 1)};
    DibHeader(twoBit.get())->biBitCount = 2;
    DibPtr oddBits{PicIO_DibCreate(4, 4, 8)};
    DibHeader(oddBits.get())->biBitCount = 12;
    DibPtr compressed1{PicIO_DibCreate(4, 4, 1)};
    DibHeader(compressed1.get())->biCompression = 1; // runs exist for 4 and 8 bits only
    struct Case { const char* name; DibHandle dib; int32_t code; };
    for (const Case c : {Case{"2 bits", twoBit.get(), kPngSaveBadBitCount}, Case{"12 bits", oddBits.get(), kPngSaveBadBitCount},
                         Case{"1 bit with runs", compressed1.get(), kPngSaveNotExpanded}}) {
        // Every case is tried on an existing file and on a new name, so a refusal must neither
        // shorten the old file nor create another.
        EXPECT_EQ(PicIO_PngSave(existing.c_str(), c.dib), c.code) << c.name;
        EXPECT_EQ(FileBytes(existing), (std::vector<uint8_t>{'o', 'l', 'd'})) << c.name;
        EXPECT_EQ(PicIO_PngSave((dir / "new.png").c_str(), c.dib), c.code) << c.name;
        EXPECT_FALSE(fs::exists(dir / "new.png")) << c.name << ": no empty file behind";
    }
    // Only old.png may remain, which also rules out a forgotten temporary file.
    EXPECT_EQ(EntriesIn(dir), 1u);
}

TEST(PngSave, PictureLibpngRefusesIsAFailureWithNoFileBehind)
{
    const auto dir = TempDir("too-wide");
    DibPtr wide{PicIO_DibCreate(1000001, 1, 24)}; // above libpng's width limit
    EXPECT_EQ(PicIO_PngSave((dir / "wide.png").c_str(), wide.get()), kPngSaveWriteFailed);
    DibPtr topDown{PicIO_DibCreate(4, 4, 24)};
    // A negative height marks a top-down picture. This one fails with the general write error and
    // not with a code of its own.
    DibHeader(topDown.get())->biHeight = -4;
    EXPECT_EQ(PicIO_PngSave((dir / "top-down.png").c_str(), topDown.get()), kPngSaveWriteFailed);
    // The folder must be empty, so a file begun before the failure has to be removed again.
    EXPECT_EQ(EntriesIn(dir), 0u);
}

TEST(PngSave, SaveReplacesAnExistingFileWhole)
{
    const auto dir = TempDir("replace");
    const auto target = dir / "p.png";
    // The old file is far longer than the new one. Writing over its beginning would leave a size
    // of 50000, so the limit of 200 bytes shows that nothing of it remains.
    WriteBytes(target, std::vector<uint8_t>(50000, 'x'));
    DibPtr src{PicIO_DibCreate(2, 2, 24)};
    ASSERT_EQ(PicIO_PngSave(target.c_str(), src.get()), kPngSaveOk);
    EXPECT_LT(fs::file_size(target), 200u);
    DibPtr back{PicIO_PngRead(target.c_str())};
    EXPECT_NE(back.get(), 0u);
    // One entry means that the saved picture took over the old name and no helper file stayed
    // behind.
    EXPECT_EQ(EntriesIn(dir), 1u);
}
