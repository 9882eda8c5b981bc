// Every picture of the public PNG suite reads, and equals an independent decode within 1 per
// channel. The reference is Qt's PNG reader (QImage) taking the samples as stored, with the
// reader's rules applied here in floating point: 16 bits to 8, gamma from the file's value to
// 2.2, alpha composited over black, palette and single-colour transparency ignored (the
// reference reads the file without its transparency chunk).
#include "Dib.h"
#include "DibCore.h"
#include "Png.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kavrel;
using namespace kavrel_test;

namespace {

// What the test needs of a file's chunks, read directly from its bytes.
struct PngFacts {
    int depth = 0;
    int colourType = 0;
    double gamma = 0;              // 0 when the file gives none
    std::vector<uint8_t> opaque;   // the file without its transparency chunk
};

uint32_t BigEndian(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

PngFacts ReadFacts(const fs::path& p)
{
    const std::vector<uint8_t> b = FileBytes(p);
    PngFacts f;
    f.opaque.assign(b.begin(), b.begin() + std::min<size_t>(8, b.size()));
    bool sRGB = false;
    for (size_t pos = 8; pos + 12 <= b.size();) {
        const uint32_t len = BigEndian(&b[pos]);
        const std::string type(reinterpret_cast<const char*>(&b[pos + 4]), 4);
        const uint8_t* data = &b[pos + 8];
        if (pos + 12 + len > b.size()) break;
        if (type == "IHDR") {
            f.depth = data[8];
            f.colourType = data[9];
        } else if (type == "gAMA" && len == 4) {
            f.gamma = BigEndian(data) / 100000.0;
        } else if (type == "sRGB") {
            sRGB = true;
        }
        if (type != "tRNS") f.opaque.insert(f.opaque.end(), b.begin() + pos, b.begin() + pos + 12 + len);
        pos += 12 + len;
    }
    // libpng takes an sRGB chunk as its standard gamma when the file has no gAMA.
    if (sRGB && f.gamma == 0) f.gamma = 0.45455;
    return f;
}

// Blue, green, red of pixel (x, y), counted from the top, of a 24-bit or palette picture
// (the palette through the picture's own table, for every depth including 2 bits).
void PixelAt(DibHandle dib, int x, int y, uint8_t bgr[3])
{
    const auto* h = DibHeader(dib);
    const uint8_t* row = DibBits(dib) + (h->biHeight - 1 - y) * DibStride(h->biWidth, h->biBitCount);
    if (h->biBitCount == 24) {
        for (int i = 0; i < 3; ++i) bgr[i] = row[3 * x + i];
        return;
    }
    const int bits = h->biBitCount;
    const int perByte = 8 / bits;
    const int shift = 8 - bits * (x % perByte + 1);
    const unsigned index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
    EXPECT_LT(index, h->biClrUsed);
    const uint8_t* entry = DibPalette(dib) + 4 * index;
    for (int i = 0; i < 3; ++i) bgr[i] = entry[i];
}

std::vector<fs::path> SuiteFiles()
{
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(fs::path(KAVREL_FIXTURES) / "pngsuite"))
        if (e.path().extension() == ".png") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST(PngSuite, EveryFileReadsAndEqualsTheReferenceDecode)
{
    const auto files = SuiteFiles();
    ASSERT_GT(files.size(), 150u);
    for (const auto& p : files) {
        SCOPED_TRACE(p.filename().string());
        const PngFacts facts = ReadFacts(p);
        const bool palette = facts.colourType == 3;
        const bool alpha = facts.colourType == 4 || facts.colourType == 6;

        int32_t w = 0, h = 0, bits = 0;
        ASSERT_EQ(PicIO_PngInfo(p.c_str(), &w, &h, &bits), 0);
        EXPECT_EQ(bits, palette ? facts.depth : 24);

        DibPtr d{PicIO_PngRead(p.c_str())};
        ASSERT_NE(d.get(), 0u);
        const auto* hdr = DibHeader(d.get());
        ExpectHeader(hdr, w, h, palette ? facts.depth : 24);
        EXPECT_EQ(hdr->biCompression, 0u);
        EXPECT_EQ(hdr->biSizeImage, static_cast<uint32_t>(DibStride(w, hdr->biBitCount) * h));
        if (palette) {
            EXPECT_GT(hdr->biClrUsed, 0u);
            EXPECT_LE(hdr->biClrUsed, 1u << facts.depth);
        } else {
            EXPECT_EQ(hdr->biClrUsed, 0u);
        }

        const QImage ref = QImage::fromData(facts.opaque.data(), static_cast<int>(facts.opaque.size()), "PNG");
        ASSERT_FALSE(ref.isNull());
        ASSERT_EQ(ref.width(), w);
        ASSERT_EQ(ref.height(), h);
        const double exponent = facts.gamma > 0 ? 1.0 / (facts.gamma * 2.2) : 1.0;
        int mismatches = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // 16-bit samples: libpng corrects gamma with more than the 8 bits it keeps,
                // so the result may lie anywhere between the correction of the full sample
                // and that of its high byte; 8-bit samples come as v × 257.
                const QRgba64 c = ref.pixelColor(x, y).rgba64();
                const unsigned v16[3] = {c.blue(), c.green(), c.red()};
                auto high = [&](unsigned v) { return (facts.depth == 16 ? v >> 8 : v / 257) / 255.0; };
                auto full = [&](unsigned v) { return facts.depth == 16 ? v / 65535.0 : high(v); };
                const double a = alpha ? high(c.alpha()) : 1.0;
                uint8_t got[3];
                PixelAt(d.get(), x, y, got);
                for (int i = 0; i < 3; ++i) {
                    const long r1 = std::lround(std::pow(full(v16[i]), exponent) * 255.0 * a);
                    const long r2 = std::lround(std::pow(high(v16[i]), exponent) * 255.0 * a);
                    if ((got[i] < std::min(r1, r2) - 1 || got[i] > std::max(r1, r2) + 1) && ++mismatches <= 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << i << ": got " << int(got[i])
                                      << ", reference " << r1 << " (full sample) or " << r2 << " (high byte)";
                }
            }
        EXPECT_EQ(mismatches, 0);
    }
}
