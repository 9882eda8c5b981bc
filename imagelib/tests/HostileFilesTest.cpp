// Files made to hurt the readers: a colour table the file does not hold, and small files that
// declare huge pictures. Each must give a sound picture or be refused, quickly and without
// memory beyond the picture it declares; real pictures of every kind must still read.
#include "Bmp.h"
#include "HostileFiles.h"
#include "PeakHeap.h"
#include "Dib.h"
#include "DibCore.h"
#include "Jpg.h"
#include "Png.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace fs = std::filesystem;
using namespace kavrel;
using namespace kavrel_test;
using namespace kavrel_hostile;
using kavrel_peak_heap::PeakHeap;

namespace {

fs::path TempDir(const std::string& name) { return TestDir(fs::path("hostile") / name); }
fs::path Data(const char* name) { return fs::path(KAVREL_IMAGELIB_TEST_DATA) / name; }

} // namespace

// The 27-byte OS/2 file: 8 bits, core header, no colour table, one pixel byte. Its picture
// carries all 256 entries (black) and everything saved from it comes from the picture.
TEST(HostileFiles, EightBitOs2FileWithoutColourTable)
{
    const fs::path file = Data("os2-8bit-no-colour-table.bmp");
    ASSERT_EQ(fs::file_size(file), 27u);
    DibPtr d{PicIO_BmpRead(file.c_str())};
    ASSERT_NE(d.get(), 0u);
    const BitmapInfoHeader* h = DibHeader(d.get());
    EXPECT_EQ(h->biWidth, 1);
    EXPECT_EQ(h->biHeight, 1);
    EXPECT_EQ(h->biBitCount, 8);
    EXPECT_EQ(h->biClrUsed, 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(Entry(DibPalette(d.get()), i), (Bgr{0, 0, 0})) << i;
    EXPECT_EQ(DibBits(d.get())[0], 0);

    DibPtr d24{PicIO_Bmp24(d.get())};
    ASSERT_NE(d24.get(), 0u);
    EXPECT_EQ(PixelAt(d24.get(), 0, 0), (Bgr{0, 0, 0}));

    // Saved as BMP: headers, 256 black entries and one padded row of zeros, nothing else.
    const fs::path dir = TempDir("os2");
    ASSERT_EQ(PicIO_BmpSave((dir / "saved.bmp").c_str(), d.get()), 0);
    const auto saved = FileBytes(dir / "saved.bmp");
    // (The saver pads every file to a multiple of four bytes with zeros.)
    ASSERT_EQ(saved.size(), 54u + 1024 + 4 + 2);
    std::vector<uint8_t> want(54 + 1024 + 4 + 2, 0);
    want[0] = 'B';
    want[1] = 'M';
    Le32(want, 2, 1084);
    Le32(want, 10, 54 + 1024);
    Le32(want, 14, 40);
    Le32(want, 18, 1);
    Le32(want, 22, 1);
    Le16(want, 26, 1);
    Le16(want, 28, 8);
    Le32(want, 34, 4);
    Le32(want, 46, 256);
    EXPECT_EQ(saved, want);

    // Saved as PNG: a palette file that reads back to the same picture.
    ASSERT_EQ(PicIO_PngSave((dir / "saved.png").c_str(), d.get()), kPngSaveOk);
    DibPtr back{PicIO_PngRead((dir / "saved.png").c_str())};
    ASSERT_NE(back.get(), 0u);
    EXPECT_EQ(DibHeader(back.get())->biClrUsed, 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(Entry(DibPalette(back.get()), i), (Bgr{0, 0, 0})) << i;
}

// Every way a palette picture can come out of a BMP file with a short table or none: the
// picture always carries all the entries its depth reaches, the file's first.
TEST(HostileFiles, BmpPalettePicturesCarryEveryEntryTheirDepthReaches)
{
    struct Case { const char* what; int bits; uint32_t clrUsed; bool core; uint32_t tableBytes; };
    const Case cases[] = {
        {"8 bits, 2 entries", 8, 2, false, 8},
        {"4 bits, 1 entry", 4, 1, false, 4},
        {"1 bit, table cut by the pixel offset (core)", 1, 0, true, 3},
        {"8 bits, no table (core)", 8, 0, true, 0},
        {"8 bits, more entries than the depth reaches", 8, 300, false, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int headerSize = c.core ? 12 : 40;
        std::vector<uint8_t> f(14 + static_cast<size_t>(headerSize) + c.tableBytes);
        f[0] = 'B';
        f[1] = 'M';
        Le32(f, 10, static_cast<uint32_t>(f.size()));
        Le32(f, 14, static_cast<uint32_t>(headerSize));
        if (c.core) {
            Le16(f, 18, 4);
            Le16(f, 20, 2);
            Le16(f, 22, 1);
            Le16(f, 24, static_cast<uint32_t>(c.bits));
        } else {
            Le32(f, 18, 4);
            Le32(f, 22, 2);
            Le16(f, 26, 1);
            Le16(f, 28, static_cast<uint32_t>(c.bits));
            Le32(f, 46, c.clrUsed);
        }
        for (uint32_t i = 0; i < c.tableBytes; ++i) f[14 + headerSize + i] = static_cast<uint8_t>(0x40 + i);
        const std::vector<uint8_t> pixels(8, 0xFF); // the highest index everywhere
        f.insert(f.end(), pixels.begin(), pixels.end());
        Le32(f, 2, static_cast<uint32_t>(f.size()));

        DibPtr d{BmpReadMemory(f.data(), f.size())};
        ASSERT_NE(d.get(), 0u);
        const int64_t entries = int64_t{1} << c.bits;
        EXPECT_EQ(DibHeader(d.get())->biClrUsed, static_cast<uint32_t>(entries));
        EXPECT_EQ(DibBitsOffset(DibHeader(d.get())), 40 + 4 * entries);
        const int entrySize = c.core ? 3 : 4;
        const int64_t fileEntries = std::min<int64_t>(c.tableBytes / entrySize, entries);
        for (int64_t i = 0; i < entries; ++i) {
            const uint8_t* e = DibPalette(d.get()) + 4 * i;
            const uint8_t first = static_cast<uint8_t>(0x40 + entrySize * i);
            const Bgr want = i < fileEntries ? Bgr{first, static_cast<uint8_t>(first + 1), static_cast<uint8_t>(first + 2)} : Bgr{0, 0, 0};
            EXPECT_EQ((Bgr{e[0], e[1], e[2]}), want) << "entry " << i;
        }
        DibPtr d24{PicIO_Bmp24(d.get())};
        ASSERT_NE(d24.get(), 0u);
        const fs::path dir = TempDir("tables");
        EXPECT_EQ(PicIO_BmpSave((dir / "t.bmp").c_str(), d.get()), 0);
        EXPECT_EQ(PicIO_PngSave((dir / "t.png").c_str(), d.get()), kPngSaveOk);
        DibPtr back{PicIO_BmpRead((dir / "t.bmp").c_str())};
        ASSERT_NE(back.get(), 0u);
        EXPECT_EQ(std::memcmp(DibPalette(back.get()), DibPalette(d.get()), static_cast<size_t>(4 * entries)), 0);
    }
}

// Small files declaring huge pictures: each is refused for its reason before the picture gets
// memory, so the heap never holds more than the picture the file declares (the time each
// takes is measured by the hostile-file benchmark).
TEST(HostileFiles, SmallFilesDeclaringHugePicturesAreRefusedQuickly)
{
    const fs::path dir = TempDir("bombs");
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        bool jpeg;
        int expected; // a JpgRefusal or a BmpRefusal
        int64_t pictureBytes;
    };
    std::vector<Case> cases;
    {
        auto f = JpegFile(16, 16, false, false, 90, 128);
        ASSERT_TRUE(SetFrameSize(f, 26000, 26000));
        cases.push_back({"JPEG declaring 26000 x 26000", f, true, static_cast<int>(JpgRefusal::TooShortForBlocks), int64_t{78000} * 26000});
    }
    {
        auto f = JpegFile(16, 16, false, true, 90, 128);
        ASSERT_TRUE(SetFrameSize(f, 26000, 26000));
        cases.push_back({"progressive JPEG, 26000 x 26000, 999 scans, 2.2 MB", WithScansAndSize(f, 999, 2200000), true,
                         static_cast<int>(JpgRefusal::WorkBudget), int64_t{78000} * 26000});
    }
    {
        auto f = JpegFile(16, 16, false, true, 90, 128);
        ASSERT_TRUE(SetFrameSize(f, 16384, 16384));
        cases.push_back({"progressive JPEG, 16384 x 16384, 2000 scans, 1.25 MB", WithScansAndSize(f, 2000, 1250000), true,
                         static_cast<int>(JpgRefusal::TooManyScans), int64_t{49152} * 16384});
    }
    cases.push_back({"top-down BMP of 60 bytes declaring 26000 x 26000", BmpFile(26000, -26000, 24, 0, {1, 2, 3, 4, 5, 6}),
                     false, static_cast<int>(BmpRefusal::PixelsMostlyMissing), int64_t{78000} * 26000});
    cases.push_back({"run-length BMP of 72 bytes declaring 26000 x 26000", BmpFile(26000, 26000, 8, 1, {255, 9, 0, 2, 255, 255, 0, 1, 0, 1}, 2),
                     false, static_cast<int>(BmpRefusal::RleStreamTooShort), int64_t{26000} * 26000});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = dir / "bomb";
        WriteBytes(p, c.bytes);
        if (c.what.find("60 bytes") != std::string::npos) {
            EXPECT_EQ(c.bytes.size(), 60u);
        }
        int got = -1;
        const int64_t peak = PeakHeap([&] {
            DibPtr d;
            if (c.jpeg) {
                JpgRefusal why = JpgRefusal::None;
                d.reset(JpgReadFile(p.c_str(), &why));
                got = static_cast<int>(why);
            } else {
                BmpRefusal why = BmpRefusal::None;
                d.reset(BmpReadMemory(c.bytes.data(), c.bytes.size(), &why));
                got = static_cast<int>(why);
                EXPECT_EQ(PicIO_BmpRead(p.c_str()), 0u);
            }
            EXPECT_EQ(d.get(), 0u);
        });
        EXPECT_EQ(got, c.expected);
        if (peak >= 0) {
            EXPECT_LE(peak, c.pictureBytes) << "peak heap " << peak;
        }
        fs::remove(p);
    }
}

// Pictures as encoders write them, large and as cheap per block as JPEG allows (one flat
// colour, lowest quality, progressive too), are never refused by the size rules.
TEST(HostileFiles, RealPicturesAreNotRefused)
{
    const fs::path dir = TempDir("real");
    struct Case { const char* what; int w, h; bool grey, progressive; int quality; };
    for (const Case c : {Case{"flat colour, quality 1", 4000, 3000, false, false, 1},
                         Case{"flat colour, quality 1, progressive", 4000, 3000, false, true, 1},
                         Case{"flat grey, quality 1, progressive", 4000, 3000, true, true, 1},
                         Case{"flat colour, quality 95, progressive", 6000, 4000, false, true, 95}}) {
        SCOPED_TRACE(c.what);
        const fs::path p = dir / "photo.jpg";
        WriteBytes(p, JpegFile(c.w, c.h, c.grey, c.progressive, c.quality, 128));
        JpgRefusal why = JpgRefusal::Unreadable;
        DibPtr d{JpgReadFile(p.c_str(), &why)};
        EXPECT_EQ(why, JpgRefusal::None);
        ASSERT_NE(d.get(), 0u);
        EXPECT_EQ(DibHeader(d.get())->biWidth, c.w);
        EXPECT_NEAR(PixelAt(d.get(), c.w / 2, c.h / 2)[1], 128, 2);
    }

    // Our own encoder's output of a large picture, plain and progressive.
    DibPtr photo{PicIO_DibCreate(6000, 4000, 24)};
    ASSERT_NE(photo.get(), 0u);
    uint8_t* bits = DibBits(photo.get());
    for (int64_t i = 0; i < int64_t{DibStride(6000, 24)} * 4000; ++i) bits[i] = static_cast<uint8_t>((i * 7) ^ (i >> 11));
    for (const int progressive : {0, 1}) {
        const fs::path p = dir / "ours.jpg";
        ASSERT_EQ(PicIO_JpgSave(p.c_str(), photo.get(), 90, progressive), kJpgSaveOk);
        JpgRefusal why = JpgRefusal::Unreadable;
        DibPtr d{JpgReadFile(p.c_str(), &why)};
        EXPECT_EQ(why, JpgRefusal::None) << progressive;
        EXPECT_NE(d.get(), 0u);
    }
    // A BMP of the same picture, and a run-length BMP of a blank picture coded with the
    // longest runs, read back.
    const fs::path bmp = dir / "ours.bmp";
    ASSERT_EQ(PicIO_BmpSave(bmp.c_str(), photo.get()), 0);
    DibPtr b{PicIO_BmpRead(bmp.c_str())};
    EXPECT_NE(b.get(), 0u);
    std::vector<uint8_t> stream;
    for (int y = 0; y < 3000; ++y) {
        for (int x = 0; x < 4000; x += 255) stream.insert(stream.end(), {static_cast<uint8_t>(std::min(255, 4000 - x)), 0});
        stream.insert(stream.end(), {0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    auto rle = BmpFile(4000, 3000, 8, 1, stream, 2);
    BmpRefusal why = BmpRefusal::Malformed;
    DibPtr r{BmpReadMemory(rle.data(), rle.size(), &why)};
    EXPECT_EQ(why, BmpRefusal::None);
    EXPECT_NE(r.get(), 0u);
}

// Every file of the BMP suite's good set and of the PNG suite reads as before: the size rules
// refuse none of them.
TEST(HostileFiles, ConformanceFilesAreNotRefusedBySizeRules)
{
    int read = 0;
    for (const auto& e : fs::directory_iterator(fs::path(KAVREL_FIXTURES) / "bmpsuite" / "g")) {
        SCOPED_TRACE(e.path().filename().string());
        const auto bytes = FileBytes(e.path());
        BmpRefusal why = BmpRefusal::None;
        DibPtr d{BmpReadMemory(bytes.data(), bytes.size(), &why)};
        EXPECT_NE(why, BmpRefusal::PixelsMostlyMissing);
        EXPECT_NE(why, BmpRefusal::RleStreamTooShort);
        read += d.get() != 0;
    }
    EXPECT_GT(read, 20);
    for (const auto& e : fs::directory_iterator(fs::path(KAVREL_FIXTURES) / "pngsuite")) {
        if (e.path().extension() != ".png" || e.path().filename().string()[0] == 'x') continue;
        SCOPED_TRACE(e.path().filename().string());
        DibPtr d{PicIO_PngRead(e.path().c_str())};
        EXPECT_NE(d.get(), 0u);
    }
}
