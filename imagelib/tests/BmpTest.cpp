/*
 * Checks reading, probing, saving and 24-bit conversion of BMP files. Suite files are read,
 * converted and compared pixel by pixel with reference renderings loaded through Qt, where a match
 * with one listed rendering is enough. Small files built in memory are then altered, cut or
 * extended to pin down single rules of the header, the table and the rows. Pictures are bottom-up
 * in memory with BGR pixels while the renderings are top-down RGB, so the comparison flips both.
 * Truncated copies sit in blocks of their own length so that a sanitizer can see reads past the
 * end.
 */
#include "Bmp.h"
#include "Dib.h"
#include "DibCore.h"
#include "FileIO.h"
#include "HostileFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kavrel;
using namespace kavrel_test;
using kavrel_hostile::Le16;
using kavrel_hostile::Le32;

namespace {

const fs::path kSuite = fs::path(KAVREL_FIXTURES) / "bmpsuite";

// Reads a little-endian 32-bit value byte by byte, so the offset needs no alignment. The caller
// must make sure that four bytes exist at that offset.
uint32_t Get32(const std::vector<uint8_t>& v, size_t at)
{
    return uint32_t{v[at]} | uint32_t{v[at + 1]} << 8 | uint32_t{v[at + 2]} << 16 | uint32_t{v[at + 3]} << 24;
}

// A BMP file in memory: 40-byte header, `colors` table entries (entry i = (i, i, i)), pixels.
std::vector<uint8_t> MakeBmp(int32_t w, int32_t h, int bits, uint32_t colors, const std::vector<uint8_t>& pixels,
                             uint32_t compression = 0)
{
    return kavrel_hostile::BmpFile(w, h, bits, compression, pixels, colors);
}

// refmap.txt: suite file → the reference renderings that show it.
std::map<std::string, std::vector<std::string>> RefMap()
{
    // The first word of a line is the key and the remaining words are its renderings. A file
    // listed without renderings still gets an empty entry, so callers have to tell an empty list
    // from a match.
    std::map<std::string, std::vector<std::string>> out;
    std::ifstream in(kSuite / "refmap.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string file, ref;
        words >> file;
        auto& refs = out[file];
        while (words >> ref) refs.push_back(ref);
    }
    return out;
}

// The first difference between a 24-bit picture and a rendering, or "" when they agree.
// 16-bit pictures keep five bits per channel (×8, no low-bit replication), so they are
// compared on the five high bits of the rendering.
std::string CompareToRef(DibHandle dib24, const fs::path& ref, bool fiveBits)
{
    QImage img(QString::fromStdString(ref.string()));
    if (img.isNull()) return "cannot load " + ref.string();
    img = img.convertToFormat(QImage::Format_RGB888);
    const auto* h = DibHeader(dib24);
    if (img.width() != h->biWidth || img.height() != h->biHeight)
        return "size " + std::to_string(h->biWidth) + "x" + std::to_string(h->biHeight) + " against " +
               std::to_string(img.width()) + "x" + std::to_string(img.height());
    const int64_t stride = DibStride(h->biWidth, 24);
    // The mask is applied to the rendering only. A full 5-bit channel arrives as 31 * 8 = 248, and
    // 255 & 0xF8 is 248 as well; the picture's own low bits must already be zero.
    const uint8_t mask = fiveBits ? 0xF8 : 0xFF;
    for (int y = 0; y < img.height(); ++y) {
        // Row 0 of the rendering is the top one, which is the last row in memory: in a picture 64
        // rows high it is found at row 63.
        const uint8_t* row = DibBits(dib24) + (h->biHeight - 1 - y) * stride;
        const uint8_t* want = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            const uint8_t b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
            if (r != (want[3 * x] & mask) || g != (want[3 * x + 1] & mask) || b != (want[3 * x + 2] & mask))
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(r) + "," +
                       std::to_string(g) + "," + std::to_string(b) + " against " + std::to_string(want[3 * x]) + "," +
                       std::to_string(want[3 * x + 1]) + "," + std::to_string(want[3 * x + 2]);
        }
    }
    return "";
}

} // namespace

// Files of the suite's good set that the reader supports: every one converts to its rendering.
TEST(BmpSuite, GoodFilesMatchTheirRenderings)
{
    const auto refs = RefMap();
    const char* supported[] = {"pal1", "pal1wb", "pal1bg", "pal4", "pal4gs", "pal4rle", "pal8", "pal8-0",
                               "pal8gs", "pal8rle", "pal8w126", "pal8w125", "pal8w124", "pal8topdown",
                               "pal8nonsquare", "pal8os2", "pal8v4", "pal8v5", "rgb16", "rgb24", "rgb24pal", "rgb32"};
    for (const char* name : supported) {
        const std::string key = std::string("g/") + name + ".bmp";
        SCOPED_TRACE(key);
        DibPtr read{PicIO_BmpRead((kSuite / key).c_str())};
        ASSERT_NE(read.get(), 0u);
        // Whatever header the file has, the reader hands out a 40-byte one with a positive height,
        // which also holds for the OS/2, v4, v5 and top-down files in this list.
        EXPECT_EQ(read->biSize, 40u);
        EXPECT_GT(read->biHeight, 0);
        DibPtr d24{PicIO_Bmp24(read.get())};
        ASSERT_NE(d24.get(), 0u);
        ASSERT_TRUE(IsDib24(d24.get()));
        // Without this check an empty list would skip the loop, leave diff empty and let the file
        // pass uncompared.
        ASSERT_FALSE(refs.at(key).empty());
        std::string diff;
        for (const auto& ref : refs.at(key)) {
            // The depth is taken from the picture as read, since the converted one is always 24
            // bits. The loop stops at the first match; otherwise diff keeps the difference from
            // the last rendering tried.
            diff = CompareToRef(d24.get(), kSuite / "ref" / ref, read->biBitCount == 16);
            if (diff.empty()) break;
        }
        EXPECT_EQ(diff, "");
    }
}

TEST(BmpSuite, BitfieldFilesDoNotConvert)
{
    for (const char* name : {"rgb16bfdef", "rgb16-565", "rgb16-565pal", "rgb32bf", "rgb32bfdef"}) {
        SCOPED_TRACE(name);
        DibPtr read{PicIO_BmpRead((kSuite / "g" / (std::string(name) + ".bmp")).c_str())};
        // The reader may refuse such a file or keep it marked with compression 3. In both cases
        // the conversion must give 0, and it accepts a null handle for the first.
        if (read.get()) {
            EXPECT_EQ(read->biCompression, 3u);
        }
        DibPtr d24{PicIO_Bmp24(read.get())};
        EXPECT_EQ(d24.get(), 0u);
    }
}

// Every file of the good and the questionable sets: a correct picture or 0, and nothing read
// past the data, also for every file cut short (run under the sanitizers).
TEST(BmpSuite, EveryFileGivesItsRenderingOrNothing)
{
    const auto refs = RefMap();
    int checked = 0;
    for (const char* set : {"g", "q"}) {
        for (const auto& entry : fs::directory_iterator(kSuite / set)) {
            const std::string key = std::string(set) + "/" + entry.path().filename().string();
            SCOPED_TRACE(key);
            DibPtr read{PicIO_BmpRead(entry.path().c_str())};
            DibPtr d24{PicIO_Bmp24(read.get())};
            if (d24.get()) {
                ++checked;
                ASSERT_TRUE(refs.count(key));
                // The starting text makes a file with an empty list of renderings fail instead of
                // passing unnoticed.
                std::string diff = "no rendering";
                for (const auto& ref : refs.at(key)) {
                    diff = CompareToRef(d24.get(), kSuite / "ref" / ref, read->biBitCount == 16);
                    if (diff.empty()) break;
                }
                EXPECT_EQ(diff, "");
            }
            // Cut copies, each in a heap block of exactly its length.
            const auto bytes = FileBytesChecked(entry.path());
            // The cuts fall at the end of the 14-byte file header, inside the information header,
            // at its end (54), shortly after it, at the end of a full 256-entry table (54 + 1024 =
            // 1078), at half the file and one byte before its end.
            for (size_t cut : {size_t{14}, size_t{20}, size_t{30}, size_t{54}, size_t{60}, size_t{100},
                               size_t{1078}, bytes.size() / 2, bytes.size() - 1}) {
                if (cut > bytes.size()) continue;
                std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
                // Spare capacity behind the data could hide a read past the end from the
                // sanitizer, so the block is asked to shrink to its contents.
                part.shrink_to_fit();
                DibPtr cutRead{BmpReadMemory(part.data(), part.size())};
                // The results are not compared: a short file may give a picture or 0. The calls
                // are made for their memory accesses, and the owners free whatever came back.
                DibPtr cut24{PicIO_Bmp24(cutRead.get())};
            }
        }
    }
    // Files that do not convert are skipped above, so a reader that refused everything would pass
    // without this lower limit.
    EXPECT_GT(checked, 30);
}

TEST(BmpRead, NormalisesHeaderRowsAndCounts)
{
    // pal8-0 sets every field it can to 0: the picture gets the defaults filled in.
    DibPtr d{PicIO_BmpRead((kSuite / "g/pal8-0.bmp").c_str())};
    ASSERT_NE(d.get(), 0u);
    // A colour count of 0 in the file becomes the real count for 8 bits, and the image size
    // becomes stride times height, so later code can use both fields directly.
    EXPECT_EQ(d->biClrUsed, 256u);
    EXPECT_EQ(d->biSizeImage, static_cast<uint32_t>(DibStride(d->biWidth, 8) * d->biHeight));

    // A v5 header and the top-down file give the same picture as the plain one.
    DibPtr plain{PicIO_BmpRead((kSuite / "g/pal8.bmp").c_str())};
    for (const char* other : {"g/pal8v5.bmp", "g/pal8topdown.bmp", "g/pal8os2.bmp"}) {
        SCOPED_TRACE(other);
        DibPtr o{PicIO_BmpRead((kSuite / other).c_str())};
        ASSERT_NE(o.get(), 0u);
        EXPECT_EQ(o->biSize, 40u);
        EXPECT_EQ(o->biHeight, plain->biHeight);
        EXPECT_EQ(o->biBitCount, 8);
        // The whole pixel area must match. For the top-down file this shows that its rows were
        // turned round and not merely given a positive height.
        EXPECT_EQ(std::memcmp(DibBits(o.get()), DibBits(plain.get()), static_cast<size_t>(DibImageSize(plain.operator->()))), 0);
    }
}

TEST(BmpRead, TrueColourFileSkipsItsTable)
{
    // 24 bits with a 16-entry table before the pixels: the table is skipped by bfOffBits.
    std::vector<uint8_t> px = {1, 2, 3, 0};
    // The sixteen entries take 64 bytes, and entry 0 is black. Table bytes mistaken for pixels
    // would therefore give 0 as the first byte, not 1.
    auto f = MakeBmp(1, 1, 24, 16, px);
    DibPtr d{BmpReadMemory(f.data(), f.size())};
    ASSERT_NE(d.get(), 0u);
    EXPECT_EQ(d->biClrUsed, 0u);
    EXPECT_EQ(DibBitsOffset(d.operator->()), 40);
    EXPECT_EQ(DibBits(d.get())[0], 1);
    EXPECT_EQ(DibBits(d.get())[2], 3);
}

TEST(BmpRead, RefusesBadHeadersBeforeAllocating)
{
    // The offsets used by the changes count from the start of the file, so the information header
    // begins at 14: width at 18, height at 22, bit count at 28, compression at 30, colour count at
    // 46. Offset 10 holds the position of the pixels.
    struct Case { const char* what; void (*mutate)(std::vector<uint8_t>&); };
    const Case cases[] = {
        {"not BM", [](std::vector<uint8_t>& f) { f[0] = 'X'; }},
        {"zero width", [](std::vector<uint8_t>& f) { Le32(f, 18, 0); }},
        {"negative width", [](std::vector<uint8_t>& f) { Le32(f, 18, 0xFFFFFFFF); }},
        {"zero height", [](std::vector<uint8_t>& f) { Le32(f, 22, 0); }},
        {"most negative height", [](std::vector<uint8_t>& f) { Le32(f, 22, 0x80000000); }},
        {"bit count 3", [](std::vector<uint8_t>& f) { Le16(f, 28, 3); }},
        {"bit count 64", [](std::vector<uint8_t>& f) { Le16(f, 28, 64); }},
        {"picture above 2 GiB", [](std::vector<uint8_t>& f) { Le32(f, 18, 70000); Le32(f, 22, 70000); }},
        {"byte runs at 4 bits", [](std::vector<uint8_t>& f) { Le32(f, 30, 1); }},
        {"JPEG inside", [](std::vector<uint8_t>& f) { Le32(f, 30, 4); }},
        {"header size 8", [](std::vector<uint8_t>& f) { Le32(f, 14, 8); }},
        {"header longer than the file", [](std::vector<uint8_t>& f) { Le32(f, 14, 124); }},
        {"table longer than the file", [](std::vector<uint8_t>& f) { Le32(f, 46, 0); Le16(f, 28, 8); }},
        {"pixels beyond the file", [](std::vector<uint8_t>& f) { Le32(f, 10, 100000); }},
    };
    // The base file is 14 + 40 + 64 + 8 = 126 bytes long. A 124-byte header would end at 138, and
    // a full 8-bit table needs 1024 bytes, so both cases run past its end. At 70000 by 70000 even
    // 4 bits per pixel need 2.45 billion bytes.
    const auto good = MakeBmp(2, 2, 4, 16, std::vector<uint8_t>(8, 0x11));
    {
        // The unchanged file has to be readable, otherwise the refusals below would not show that
        // the single change caused them.
        DibPtr d{BmpReadMemory(good.data(), good.size())};
        ASSERT_NE(d.get(), 0u);
    }
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so a file carries exactly one case's change.
        auto f = good;
        c.mutate(f);
        DibPtr d{BmpReadMemory(f.data(), f.size())};
        EXPECT_EQ(d.get(), 0u) << c.what;
    }
    EXPECT_EQ(PicIO_BmpRead((TestDir("bmp") / "missing.bmp").c_str()), 0u);
    EXPECT_EQ(PicIO_BmpRead(TestDir("bmp").c_str()), 0u) << "a folder";
    EXPECT_EQ(PicIO_BmpRead(nullptr), 0u);
}

TEST(BmpRead, ShortFileIsZeroFilled)
{
    // 2×3 at 8 bits: three rows of 4 bytes; the file ends in the middle of the second row.
    auto f = MakeBmp(2, 3, 8, 4, {7, 7, 0, 0, 8, 8, 0, 0, 9, 9, 0, 0});
    // Six pixel bytes remain, 7 7 0 0 8 8. The rest of the second row and the whole third row must
    // come back as zeros, and the picture keeps its declared height.
    f.resize(f.size() - 6);
    DibPtr d{BmpReadMemory(f.data(), f.size())};
    ASSERT_NE(d.get(), 0u);
    const std::vector<uint8_t> want = {7, 7, 0, 0, 8, 8, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(DibBits(d.get()), DibBits(d.get()) + 12), want);
}

TEST(BmpRead, TopDownShortFileKeepsItsTopRows)
{
    // Rows stored top first; the cut loses the bottom row, which is the first in memory.
    auto f = MakeBmp(1, -3, 8, 2, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    // The file stores rows 1, 2, 3 from the top, and the cut removes 3. After turning, memory
    // holds the missing bottom row as 0, then 2, then 1; filling from the front without regard to
    // the direction would put the gap in the wrong place.
    f.resize(f.size() - 4);
    DibPtr d{BmpReadMemory(f.data(), f.size())};
    ASSERT_NE(d.get(), 0u);
    EXPECT_EQ(d->biHeight, 3);
    EXPECT_EQ(DibBits(d.get())[0], 0);
    EXPECT_EQ(DibBits(d.get())[4], 2);
    EXPECT_EQ(DibBits(d.get())[8], 1);
}

TEST(BmpRead, RunLengthFileKeepsItsStream)
{
    const std::vector<uint8_t> stream = {3, 5, 0, 3, 1, 2, 3, 0, 0, 0, 0, 1};
    auto f = MakeBmp(6, 1, 8, 8, stream, 1);
    DibPtr d{BmpReadMemory(f.data(), f.size())};
    ASSERT_NE(d.get(), 0u);
    EXPECT_EQ(d->biCompression, 1u);
    // For run-length pictures the size field is the length of the stream, here 12, and not stride
    // times height, which would be 8. The stream is passed on unexpanded.
    EXPECT_EQ(d->biSizeImage, stream.size());
    EXPECT_EQ(std::vector<uint8_t>(DibBits(d.get()), DibBits(d.get()) + stream.size()), stream);
    // A declared stream length beyond the file is cut to what is there.
    Le32(f, 34, 5000);
    DibPtr cut{BmpReadMemory(f.data(), f.size())};
    ASSERT_NE(cut.get(), 0u);
    EXPECT_EQ(cut->biSizeImage, stream.size());
}

TEST(BmpInfo, Cases)
{
    const auto dir = TestDir("bmpinfo");
    // Eighteen bytes cover the file header and the header size field but stop before the width, so
    // there are no dimensions to report.
    WriteBytes(dir / "short.bmp", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0});
    // Sixty bytes are enough for both headers, so it is the missing BM signature that makes this
    // file fail.
    WriteBytes(dir / "notbm.bmp", std::vector<uint8_t>(60, 'x'));
    auto zeroBits = MakeBmp(2, 2, 8, 0, std::vector<uint8_t>(8));
    Le16(zeroBits, 28, 0);
    WriteBytes(dir / "zerobits.bmp", zeroBits);
    struct Case { fs::path file; int32_t rc, w, h, bits; };
    // A top-down file is refused here although the reader accepts it: the probe does not turn the
    // negative height into a positive one.
    const Case cases[] = {
        {kSuite / "g/pal8.bmp", 0, 127, 64, 8},
        {kSuite / "g/rgb24.bmp", 0, 127, 64, 24},
        {kSuite / "g/pal8os2.bmp", 0, 127, 64, 8},
        {kSuite / "g/pal8topdown.bmp", -1, 0, 0, 0},
        {dir / "missing.bmp", -1, 0, 0, 0},
        {dir / "short.bmp", -1, 0, 0, 0},
        {dir / "notbm.bmp", -1, 0, 0, 0},
        {dir / "zerobits.bmp", -1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The value -7 occurs in no expected result, so an output that was written on failure can
        // be told from one left alone.
        int32_t w = -7, h = -7, bits = -7;
        EXPECT_EQ(PicIO_BmpInfo(c.file.c_str(), &w, &h, &bits), c.rc) << c.file;
        if (c.rc == 0) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
            EXPECT_EQ(bits, c.bits);
        } else {
            EXPECT_EQ(w, -7) << "outputs untouched on failure";
        }
    }
}

TEST(BmpSave, EightBitFileIsPaddedToFourBytes)
{
    DibPtr d{PicIO_DibCreate(3, 1, 8)};
    DibBits(d.get())[0] = 1;
    DibBits(d.get())[1] = 2;
    DibBits(d.get())[2] = 3;
    const auto p = TestDir("bmpsave") / "p8.bmp";
    ASSERT_EQ(PicIO_BmpSave(p.c_str(), d.get()), 0);
    const auto f = FileBytesChecked(p);
    // The headers, the full table and one padded row make 14 + 40 + 1024 + 4 = 1082 bytes, which
    // is rounded up to 1084. The size field at offset 2 counts the two added zero bytes as well.
    ASSERT_EQ(f.size(), 1084u);
    EXPECT_EQ(Get32(f, 2), 1084u);
    EXPECT_EQ(Get32(f, 10), 1078u);
    EXPECT_EQ(Get32(f, 6), 0u);
    EXPECT_EQ(f[1078], 1);
    EXPECT_EQ(f[1082], 0);
    EXPECT_EQ(f[1083], 0);
    DibPtr back{PicIO_BmpRead(p.c_str())};
    ASSERT_NE(back.get(), 0u);
    EXPECT_EQ(std::memcmp(DibBits(back.get()), DibBits(d.get()), 4), 0);
}

TEST(BmpSave, NarrowTrueColourRoundTrip)
{
    const auto p = TestDir("bmpsave") / "w1.bmp";
    for (int height : {1, 5}) {
        DibPtr d{PicIO_DibCreate(1, height, 24)};
        // Each 24-bit row of one pixel has three colour bytes and one padding byte. The padding is
        // set to 0 so that the source is fully defined for the memcmp after the round trip.
        for (int i = 0; i < 4 * height; ++i) DibBits(d.get())[i] = static_cast<uint8_t>(i % 4 == 3 ? 0 : i);
        ASSERT_EQ(PicIO_BmpSave(p.c_str(), d.get()), 0);
        const auto f = FileBytesChecked(p);
        // 54 + 4 × height content bytes; bfSize rounds that up to a multiple of 4 with zeros.
        EXPECT_EQ(f.size(), 54u + 4u * height + 2u);
        EXPECT_EQ(Get32(f, 2), f.size());
        EXPECT_EQ(Get32(f, 10), 54u);
        DibPtr back{PicIO_BmpRead(p.c_str())};
        ASSERT_NE(back.get(), 0u);
        EXPECT_EQ(DibStride(back->biWidth, 24), 4);
        EXPECT_EQ(std::memcmp(DibBits(back.get()), DibBits(d.get()), static_cast<size_t>(4 * height)), 0);
    }
}

TEST(BmpSave, NoPictureIsAFailure)
{
    // Saving a null picture must fail before the file is created, so that no empty file is left
    // behind.
    const auto p = TestDir("bmpfull") / "none.bmp";
    EXPECT_EQ(PicIO_BmpSave(p.c_str(), 0), -1);
    EXPECT_FALSE(fs::exists(p));
}

TEST(Bmp24, PixelFormats)
{
    // Rows are compared only over the length of want, so a case lists just the pixels it is about
    // and leaves the rest of the row unchecked.
    struct Case {
        const char* what;
        int bits;
        uint32_t clrUsed;
        std::vector<uint8_t> table, pixels, want; // want: the bottom row's first pixels, BGR
    };
    const std::vector<uint8_t> whiteBlack = {255, 255, 255, 0, 0, 0, 0, 0};
    // Worked values: 0xFC00 without its top bit is 0x7C00, red 31, which gives 248. 0x40 starts
    // with bits 0, 1, 0 and so picks white, black, white. 0x1B is 00 01 10 11 and walks through
    // the four entries. Index 5 with a table of two entries gives black.
    const Case cases[] = {
        {"16 bits 0x7FFF", 16, 0, {}, {0xFF, 0x7F, 0x1F, 0x00, 0, 0, 0, 0}, {248, 248, 248, 248, 0, 0}},
        {"16 bits top bit ignored", 16, 0, {}, {0x00, 0xFC, 0, 0, 0, 0, 0, 0}, {0, 0, 248}},
        {"1 bit, table white then black", 1, 2, whiteBlack, {0x40, 0, 0, 0}, {255, 255, 255, 0, 0, 0, 255, 255, 255}},
        {"2 bits", 2, 4, {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0, 4, 4, 4, 0}, {0x1B, 0, 0, 0}, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}},
        {"4 bits", 4, 2, {9, 8, 7, 0, 6, 5, 4, 0}, {0x10, 0, 0, 0}, {6, 5, 4, 9, 8, 7}},
        {"8 bits index beyond the table", 8, 2, {9, 8, 7, 0, 6, 5, 4, 0}, {1, 0, 5, 0}, {6, 5, 4, 9, 8, 7, 0, 0, 0}},
        {"32 bits", 32, 0, {}, {1, 2, 3, 99, 4, 5, 6, 99}, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two pixels at 32 bits fill the eight bytes supplied, and at 16 bits they need four of
        // them. The palette cases take four pixels, which fit into one four-byte row at each of
        // their depths.
        const int32_t w = c.bits == 16 || c.bits == 32 ? 2 : 4;
        DibPtr src{MakeDib(w, 1, c.bits, c.clrUsed, 0, c.table, c.pixels)};
        DibPtr d{PicIO_Bmp24(src.get())};
        ASSERT_NE(d.get(), 0u);
        EXPECT_TRUE(IsDib24(d.get()));
        EXPECT_EQ(d->biSize, 40u);
        EXPECT_EQ(std::vector<uint8_t>(DibBits(d.get()), DibBits(d.get()) + c.want.size()), c.want);
    }
}

TEST(Bmp24, SetBitsOfOneBitPictureTakeEntryOne)
{
    for (bool blackFirst : {true, false}) {
        std::vector<uint8_t> table = {0, 0, 0, 0, 255, 255, 255, 0};
        // Swaps the two four-byte entries. A converter that took set bits for white without
        // looking at the table would pass the first round and fail this one.
        if (!blackFirst) std::swap_ranges(table.begin(), table.begin() + 4, table.begin() + 4);
        DibPtr src{MakeDib(8, 1, 1, 0, 0, table, {0xF0, 0, 0, 0})};
        DibPtr d{PicIO_Bmp24(src.get())};
        ASSERT_NE(d.get(), 0u);
        // 0xF0 sets the first four pixels, which must take entry 1 at table offset 4; the others
        // take entry 0. Both entries are grey, so the blue byte stands for the whole pixel.
        for (int x = 0; x < 8; ++x) EXPECT_EQ(DibBits(d.get())[3 * x], table[x < 4 ? 4 : 0]) << x;
    }
}

TEST(Bmp24, TrueColourCopyAndRefusals)
{
    DibPtr src{PicIO_DibCreate(3, 2, 24)};
    for (int i = 0; i < 24; ++i) DibBits(src.get())[i] = static_cast<uint8_t>(i);
    // A non-zero resolution makes the comparison notice a copy that builds a new header. The 64
    // bytes compared are the 40-byte header and two rows of 12 bytes.
    src->biXPelsPerMeter = 2835;
    DibPtr d{PicIO_Bmp24(src.get())};
    ASSERT_NE(d.get(), 0u);
    EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(d.get()), reinterpret_cast<void*>(src.get()), 64), 0)
        << "header and pixels copied as they are";

    // A 24-bit picture that carries a table: pixels come from after it, the copy has none.
    DibPtr withTable{MakeDib(1, 1, 24, 2, 0, std::vector<uint8_t>(8, 0xEE), {1, 2, 3, 0})};
    // The two table entries are filled with 0xEE, so pixels taken from right behind the header
    // would show 0xEE where 1 is expected.
    DibPtr t{PicIO_Bmp24(withTable.get())};
    ASSERT_NE(t.get(), 0u);
    EXPECT_TRUE(IsDib24(t.get()));
    EXPECT_EQ(DibBits(t.get())[0], 1);

    // A declared pixel size below stride × height: the missing rows stay black, nothing over-read.
    DibPtr shortBlock{MakeDib(1, 3, 8, 2, 0, {10, 10, 10, 0, 20, 20, 20, 0}, {1, 0, 0, 0})};
    DibPtr s{PicIO_Bmp24(shortBlock.get())};
    ASSERT_NE(s.get(), 0u);
    EXPECT_EQ(DibBits(s.get())[0], 20);
    // Offset 4 is the second row of the 24-bit result. Index 0 would have given 10 from the table,
    // so 0 shows that a missing row becomes black and is not looked up as entry 0.
    EXPECT_EQ(DibBits(s.get())[4], 0);

    // From here on each block has four pixel bytes, enough for its one pixel, so the refusals come
    // from the header: bit-field masks, an unsupported compression, a bit count of 0 and a
    // negative height.
    DibPtr bf{MakeDib(1, 1, 32, 0, 3, {}, {1, 2, 3, 4})};
    EXPECT_EQ(PicIO_Bmp24(bf.get()), 0u) << "bit-field masks";
    DibPtr rle24{MakeDib(1, 1, 24, 0, 4, {}, {1, 2, 3, 4})};
    EXPECT_EQ(PicIO_Bmp24(rle24.get()), 0u);
    DibPtr zeroBits{MakeDib(1, 1, 0, 0, 0, {}, {1, 2, 3, 4})};
    EXPECT_EQ(PicIO_Bmp24(zeroBits.get()), 0u);
    DibPtr topDown{MakeDib(1, -1, 24, 0, 0, {}, {1, 2, 3, 4})};
    EXPECT_EQ(PicIO_Bmp24(topDown.get()), 0u);
    EXPECT_EQ(PicIO_Bmp24(0), 0u);
}
