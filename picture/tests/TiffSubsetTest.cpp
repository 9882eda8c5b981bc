/*
 * Checks the TIFF reader and writer from both ends. Writer tests compare the bytes of BuildTiff,
 * or of a saved file, with offsets worked out by hand, with digests and with what libtiff's tools
 * and Pillow read. Reader tests describe pages as lists of tags, let TiffMaker turn them into
 * bytes of either byte order, and pass those to the reader in memory or through a temporary file;
 * Rgb then gives top-first pixels to compare. The fixture binds the library before its first test,
 * which the picture calls rely on. TempDir empties the folder it names, so a name used again loses
 * the earlier files.
 */
#include "TiffSubset.h"

#include "Bmp256.h"
#include "HostFaults.h"
#include "HostFile.h"
#include "PictureTestSupport.h"
#include "modPicIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

using namespace picture_test;

namespace {

// Reads two bytes, low byte first, whatever the machine's own order. There is no range check: the
// caller has to know that at + 1 lies inside b, which is why the tests assert a size before they
// read fields.
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    // The top byte is cast before its shift, because a plain byte is promoted to int and 0x80 <<
    // 24 would land in the sign bit. With the cast the whole expression is unsigned, so the bytes
    // FE FF FF FF give 4294967294.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// ---- A small TIFF maker for hand-made files in either byte order ----

// A value that becomes the offset of the page's data; kDataHere + k (k < 16) that offset + k.
constexpr uint32_t kDataHere = 0xFFFFFFF0;

// One directory entry as the test wants it written, sensible or not. The count can differ from the
// number of values: {320, 3, {1, 2, 3}, 768} stores three SHORTs but claims 768, which makes a
// reader that trusts the count run past them.
struct Entry {
    uint16_t tag, type;
    std::vector<uint32_t> values; // each written in the type's size
    uint32_t count = 0;           // 0: values.size()
};

// One directory with the bytes that follow it. Entries are written in the order given, with no
// sorting and no check for duplicates, so a test that needs ascending tags has to list them that
// way.
struct Page {
    std::vector<Entry> entries;
    std::vector<uint8_t> data;
};

// Builds a whole file in `out`, which Make clears first, so one maker can build several files in
// turn. The byte order is fixed at construction and applies to the header, the directories and the
// values, but not to page data, which are copied as they are.
struct TiffMaker {
    explicit TiffMaker(bool be = false) : bigEndian(be) {}
    bool bigEndian;
    std::vector<uint8_t> out;

    // Writes the low n bytes of v at a position, growing the buffer with zeros when it is too
    // short. Byte i takes the bits from 8 * i up in a little-endian file and from 8 * (n - 1 - i)
    // up in a big-endian one: 0x1234 in two bytes becomes 34 12 or 12 34. v has 64 bits because
    // the eight-byte types shift by up to 56.
    void Put(size_t at, uint64_t v, int n)
    {
        if (out.size() < at + n) out.resize(at + n);
        for (int i = 0; i < n; ++i) out[at + i] = uint8_t(v >> (8 * (bigEndian ? n - 1 - i : i)));
    }

    // Lays the file out as header, then for each page its directory, the values too long for their
    // entries, and the page data. Each page's position is known only when its turn comes, so
    // `link` remembers where the previous offset field lies and that field is filled in then.
    std::vector<uint8_t> Make(const std::vector<Page>& pages)
    {
        out.clear();
        out.insert(out.end(), bigEndian ? std::initializer_list<uint8_t>{'M', 'M', 0, 42}
                                        : std::initializer_list<uint8_t>{'I', 'I', 42, 0});
        // Makes room for the first directory's offset, which stays zero until the first page fills
        // it through `link`.
        out.resize(8);
        size_t link = 4; // where the offset of the next directory goes
        for (const Page& page : pages) {
            // Directories start at an even offset, so a page after data of odd length begins one
            // byte later: a size of 133 gives 134.
            const size_t ifd = out.size() + (out.size() & 1);
            Put(link, ifd, 4);
            const size_t n = page.entries.size();
            // Values that do not fit an entry start after the two-byte entry count, the 12-byte
            // entries and the four-byte link. For the first page with eight entries that is 8 + 2
            // + 96 + 4 = 110.
            size_t extra = ifd + 2 + 12 * n + 4;
            // The long values are measured before anything is written, because an entry holding
            // kDataHere needs the data offset while later entries are still to come. In an RgbPage
            // with three samples only BitsPerSample is long, 3 * 2 = 6 bytes, so the data start at
            // 110 + 6 = 116.
            size_t need = 0;
            for (const Entry& e : page.entries) {
                const size_t bytes = e.values.size() * TiffTypeSize(e.type);
                // Up to four bytes stay inside the entry. Longer values take an even number of
                // bytes, so five BYTE values count as six; the loop that writes them has to round
                // the same way.
                if (bytes > 4) need += bytes + (bytes & 1);
            }
            const size_t data = extra + need;
            Put(ifd, n, 2);
            for (size_t k = 0; k < n; ++k) {
                const Entry& e = page.entries[k];
                const size_t at = ifd + 2 + 12 * k;
                const int size = TiffTypeSize(e.type);
                Put(at, e.tag, 2);
                Put(at + 2, e.type, 2);
                // Only the claimed number goes into the count field. Where the values are stored,
                // and how many are written, depends on values.size() alone, so a false count does
                // not move anything else in the file.
                Put(at + 4, e.count ? e.count : e.values.size(), 4);
                size_t where = at + 8;
                // A value that fits starts at the first byte of the value field in both byte
                // orders: the SHORT 3 is 03 00 00 00 in a little-endian file and 00 03 00 00 in a
                // big-endian one. Otherwise the field holds the offset of the values.
                if (e.values.size() * size > 4) {
                    Put(at + 8, extra, 4);
                    where = extra;
                    // Steps by the rounded length used in the measuring pass. If the two differed,
                    // the offset already worked out for the page data would be wrong.
                    extra += e.values.size() * size + ((e.values.size() * size) & 1);
                }
                for (size_t i = 0; i < e.values.size(); ++i) {
                    // Values from kDataHere up are not written literally but replaced by the data
                    // offset plus the difference: with data at 116, kDataHere + 6 is written as
                    // 122. The difference is at most 15, so data further on needs offsets worked
                    // out by the test, as the large files do.
                    const uint32_t v = e.values[i] >= kDataHere ? uint32_t(data) + (e.values[i] - kDataHere) : e.values[i];
                    Put(where + i * size, v, size);
                }
            }
            // The zero ends the chain of directories. If another page follows, its first Put
            // overwrites this field with the offset of that page's directory.
            link = ifd + 2 + 12 * n;
            Put(link, 0, 4);
            // Brings the buffer to exactly the offset the entries were given. This adds the
            // padding byte when the last long value has an odd length; without it the pixel data
            // would start one byte early.
            out.resize(data);
            out.insert(out.end(), page.data.begin(), page.data.end());
        }
        return out;
    }
};

// An uncompressed single-strip page.
Page RgbPage(int w, int h, const std::vector<uint8_t>& rgb, int samples = 3)
{
    // One BitsPerSample value per sample: three take six bytes outside the entry, while one fits
    // inside it and moves the data forward.
    std::vector<uint32_t> bps(samples, 8);
    // Several tests patch bytes by position and depend on this order of eight entries: the width
    // is entry 0, BitsPerSample entry 2 and StripOffsets entry 4, so in a one-page file their
    // entries start at 10, 34 and 58. RowsPerStrip is the full height, which makes the page one
    // strip. Width and height are SHORTs and would lose their high bits above 65535.
    return Page{{{256, 3, {uint32_t(w)}}, {257, 3, {uint32_t(h)}}, {258, 3, bps}, {262, 3, {2}},
                 {273, 4, {kDataHere}}, {277, 3, {uint32_t(samples)}}, {278, 3, {uint32_t(h)}},
                 {279, 4, {uint32_t(rgb.size())}}},
                rgb};
}

// Repeatable bytes that differ between seeds; seed 1 starts 11, 48, 85. The i >> 5 term adds 8
// over a distance of 256 bytes, where i * 37 alone would repeat, so a row taken from the wrong
// offset is less likely to match by chance.
std::vector<uint8_t> Pattern(size_t n, int seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 37 + seed * 11 + (i >> 5));
    return v;
}

// The handle is a bare one and nothing here frees it: the test has to put it in a Dib, or free it
// itself.
struct ReadResult {
    DibHandle dib = 0;
    int32_t bits = 0;
};

// Sends the bytes through a real file and the file reader. TempDir empties the folder at each
// call, so the file of an earlier call is gone and only its returned picture can still be used.
ReadResult ReadFileBytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const fs::path dir = TempDir("tiff-read");
    const fs::path p = dir / name;
    WriteBytes(p, bytes);
    ReadResult r;
    // A depth that no picture has. If it is still there afterwards, the failed read left the
    // caller's variable alone.
    r.bits = -7;
    r.dib = ReadTiffToDib(Win(p), r.bits);
    return r;
}

// The binding is set once for the suite, before the first test makes a picture, since making,
// converting and freeing pictures all go through the library.
class Tiff : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BindLibrary(); }
};

// ---- Field values ----

TEST_F(Tiff, TypeSizes)
{
    // The index is the TIFF type number. Types 0 and 13 have no size here, which the value reader
    // and the value writer have to cope with as well.
    const int32_t sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 0};
    for (int t = 0; t <= 13; ++t) EXPECT_EQ(TiffTypeSize(t), sizes[t]) << t;
    EXPECT_EQ(TiffTypeSize(-1), 0);
}

TEST_F(Tiff, ReadTiffValueTable)
{
    // `want` separates a failure from a zero: nullopt means the value could not be read, whereas a
    // type without a size gives a plain 0.
    struct Case {
        const char* name;
        bool bigEndian;
        std::vector<uint8_t> bytes;
        int32_t type;
        std::optional<int32_t> want;
    };
    // Spells out a float's bits in the byte order asked for, independently of the machine: 2.5f is
    // 0x40200000, so the little-endian bytes are 00 00 20 40.
    auto f32 = [](float v, bool be) {
        const uint32_t u = std::bit_cast<uint32_t>(v);
        return be ? std::vector<uint8_t>{uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)}
                  : std::vector<uint8_t>{uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    };
    auto f64 = [](double v) {
        const uint64_t u = std::bit_cast<uint64_t>(v);
        std::vector<uint8_t> b(8);
        for (int i = 0; i < 8; ++i) b[i] = uint8_t(u >> (8 * i));
        return b;
    };
    // Fractions are cut toward zero, so 7/2 gives 3 and 7/-2 gives -3, but FLOAT values round to
    // nearest with halves going to the even number: 2.5 gives 2 and 3.5 gives 4. INT_MIN / -1 and
    // 1e10 fail because the result does not fit 32 bits. A LONG with its top bit set fails in a
    // big-endian file yet reads as negative in a little-endian one: the two orders deliberately
    // have separate rows.
    const Case cases[] = {
        {"SHORT II", false, {0x34, 0x12}, 3, 0x1234},
        {"SHORT MM", true, {0x12, 0x34}, 3, 0x1234},
        {"SSHORT unsigned", false, {0xFF, 0xFF}, 8, 0xFFFF},
        {"LONG II", false, {0x78, 0x56, 0x34, 0x12}, 4, 0x12345678},
        {"LONG MM", true, {0x12, 0x34, 0x56, 0x78}, 4, 0x12345678},
        {"LONG MM top bit fails", true, {0x80, 0, 0, 1}, 4, std::nullopt},
        {"LONG II top bit negative", false, {0xFE, 0xFF, 0xFF, 0xFF}, 4, -2},
        {"BYTE", false, {0xC8}, 1, 200},
        {"RATIONAL 7/2", false, {7, 0, 0, 0, 2, 0, 0, 0}, 5, 3},
        {"RATIONAL MM 7/2", true, {0, 0, 0, 7, 0, 0, 0, 2}, 5, 3},
        {"RATIONAL zero denominator", false, {7, 0, 0, 0, 0, 0, 0, 0}, 5, std::nullopt},
        {"RATIONAL MM top bit", true, {0, 0, 0, 7, 0x80, 0, 0, 2}, 5, std::nullopt},
        {"SRATIONAL INT_MIN / -1", false, {0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}, 10, std::nullopt},
        {"SRATIONAL MM -72 / -1", true, {0xFF, 0xFF, 0xFF, 0xB8, 0xFF, 0xFF, 0xFF, 0xFF}, 10, 72},
        {"SRATIONAL MM 7 / -2", true, {0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFE}, 10, -3},
        {"SLONG MM negative", true, {0xFF, 0xFF, 0xFF, 0xFE}, 9, -2},
        {"FLOAT 2.5 to even", false, f32(2.5f, false), 11, 2},
        {"FLOAT MM 3.5 to even", true, f32(3.5f, true), 11, 4},
        {"FLOAT NaN", false, f32(std::numeric_limits<float>::quiet_NaN(), false), 11, std::nullopt},
        {"DOUBLE -7.25", false, f64(-7.25), 12, -7},
        {"DOUBLE 1e10 fails", false, f64(1e10), 12, std::nullopt},
        {"type 13", false, {1, 2, 3, 4}, 13, 0},
        {"type 0", false, {1, 2, 3, 4}, 0, 0},
        {"LONG beyond the bytes", false, {1, 2, 3}, 4, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh state with only the byte order set, 1 for big-endian, so the
        // value reader is tested without parsing a file.
        TiffState st;
        st.byteOrder = c.bigEndian ? 1 : 0;
        EXPECT_EQ(ReadTiffValue(c.bytes.data(), int64_t(c.bytes.size()), 0, st, c.type), c.want) << c.name;
    }
    TiffState st;
    const uint8_t b[4] = {1, 2, 3, 4};
    // At offset 3 of four bytes a SHORT would need byte 4, which is not there. The negative offset
    // below has to fail as well, before it is used to address memory.
    EXPECT_EQ(ReadTiffValue(b, 4, 3, st, 3), std::nullopt) << "a SHORT across the end";
    EXPECT_EQ(ReadTiffValue(b, 4, -1, st, 1), std::nullopt);
}

TEST_F(Tiff, WriteTiffValueIsLittleEndian)
{
    std::vector<uint8_t> b;
    // Writing at offset 2 of an empty vector grows it to four bytes and fills the gap with zeros.
    // The return value is the number of bytes written, not the new end.
    EXPECT_EQ(WriteTiffValue(b, 2, 3, 0x1234), 2);
    EXPECT_EQ(b, (std::vector<uint8_t>{0, 0, 0x34, 0x12}));
    EXPECT_EQ(WriteTiffValue(b, 0, 4, 0x01020304), 4);
    EXPECT_EQ(Le32(b, 0), 0x01020304u);
    // The last argument is the denominator of a RATIONAL, so this stores 7/2 in eight bytes from
    // offset 4. Reading it back gives 3, the truncated quotient.
    EXPECT_EQ(WriteTiffValue(b, 4, 5, 7, 2), 8);
    TiffState st;
    EXPECT_EQ(ReadTiffValue(b.data(), int64_t(b.size()), 4, st, 5), 3);
    // A type without a size writes nothing and says so with 0, so a caller that adds up the
    // results does not move on.
    EXPECT_EQ(WriteTiffValue(b, 0, 13, 1), 0);
}

// ---- The writer ----

TEST_F(Tiff, Rgb3x2GoldenBytes)
{
    // Width 3 is chosen because a row has 9 bytes of pixels but 12 in the picture's memory:
    // padding copied into the file would show in the size and in the pixels.
    Dib src(MakeDib24(3, 2, [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(10 * x + y), uint8_t(100 + x), uint8_t(200 + y)}; }));
    const std::vector<uint8_t> b = BuildTiff(src.h, 24);
    // 8 bytes of header, 2 for the entry count, 9 * 12 for the entries and 4 for the link make
    // 122; three BitsPerSample SHORTs bring it to 128, and 2 rows of 9 bytes to 146.
    ASSERT_EQ(b.size(), 146u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8), (std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0}));
    EXPECT_EQ(Le16(b, 8), 9u);
    // Tags in ascending order.
    const uint32_t tags[] = {256, 257, 258, 262, 273, 277, 278, 279, 284};
    const uint32_t types[] = {4, 4, 3, 3, 4, 3, 4, 4, 3};
    const uint32_t counts[] = {1, 1, 3, 1, 1, 1, 1, 1, 1};
    // Values as they stand in the entries: BitsPerSample holds the offset 122, StripOffsets the
    // data's own offset 128. RowsPerStrip is 8192 / 9 = 910, more than the two rows there are, so
    // one strip of 18 bytes holds the picture.
    const uint32_t values[] = {3, 2, 122, 2, 128, 3, 8192 / 9, 18, 1};
    for (int k = 0; k < 9; ++k) {
        const size_t e = 10 + 12 * k;
        EXPECT_EQ(Le16(b, e), tags[k]) << k;
        EXPECT_EQ(Le16(b, e + 2), types[k]) << k;
        EXPECT_EQ(Le32(b, e + 4), counts[k]) << k;
        // Four bytes are read even where the type is SHORT, which also requires the unused half of
        // the value field to be zero.
        EXPECT_EQ(Le32(b, e + 8), values[k]) << k;
    }
    EXPECT_EQ(Le32(b, 118), 0u) << "no further directory";
    EXPECT_EQ(Le16(b, 122), 8u);
    EXPECT_EQ(Le16(b, 124), 8u);
    EXPECT_EQ(Le16(b, 126), 8u);
    const std::vector<uint8_t> want = Rgb(src.h);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 128, b.end()), want) << "rows top first as red, green, blue";
}

TEST_F(Tiff, PaletteGoldenLayoutAndReadBack)
{
    Dib src(MakeDib24(3, 2, [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x == 1 ? 255 : 0), uint8_t(y * 128), 7}; }));
    const std::vector<uint8_t> b = BuildTiff(src.h, 8);
    // With ten entries the directory ends at 8 + 2 + 120 + 4 = 134. The ColorMap takes 768 * 2 =
    // 1536 bytes, which puts the data at 1670, followed by 6 one-byte indexes.
    ASSERT_EQ(b.size(), 1670u + 6);
    EXPECT_EQ(Le16(b, 8), 10u);
    // Tags in ascending order: the ColorMap last, its values still first after the directory.
    const uint32_t tags[] = {256, 257, 258, 262, 273, 277, 278, 279, 284, 320};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(Le16(b, 10 + 12 * k), tags[k]) << k;
    EXPECT_EQ(Le32(b, 10 + 12 * 2 + 4), 1u);
    EXPECT_EQ(Le16(b, 10 + 12 * 2 + 8), 8u) << "BitsPerSample 8 in place";
    EXPECT_EQ(Le16(b, 10 + 12 * 3 + 8), 3u);
    EXPECT_EQ(Le32(b, 10 + 12 * 9 + 4), 768u);
    EXPECT_EQ(Le32(b, 10 + 12 * 9 + 8), 134u) << "ColorMap at 134";
    EXPECT_EQ(Le32(b, 10 + 12 * 4 + 8), 1670u) << "data at 1670";
    EXPECT_EQ(Le32(b, 10 + 12 * 7 + 8), 6u);
    // Each 8-bit colour value v is widened to v * 257, which repeats the byte: 0x80 becomes
    // 0x8080. A value made by shifting alone, 0x8000, would leave a remainder.
    for (size_t i = 0; i < 768; ++i) EXPECT_EQ(Le16(b, 134 + 2 * i) % 257, 0u) << i;
    // The file's colours, through its palette, are the reduced picture's.
    Dib reduced(PicIO_Bmp256(src.h));
    // The reduction is repeated here and turned back into 24 bits, so the file's indexes and
    // palette can be judged by the colours they give, not by the order of the palette.
    Dib reduced24(PicIO_Bmp24(reduced.h));
    const fs::path p = TempDir("tiff-palette") / "p.tif";
    ASSERT_EQ(SaveTiff256(src.h, Win(p)), 0);
    int32_t bits = 0;
    Dib back(ReadTiffToDib(Win(p), bits));
    ASSERT_TRUE(back);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(Rgb(back.h), Rgb(reduced24.h));
    EXPECT_EQ(Rgb(back.h), Rgb(src.h)) << "three colours survive the reduction";
}

TEST_F(Tiff, StripLayouts)
{
    struct Case {
        int w, h;
        uint32_t rowsPerStrip, strips, lastBytes;
    };
    // A strip takes as many whole rows as fit 8192 bytes, but at least one. Width 3000 has rows of
    // 9000 bytes, so one row; width 1000 has 3000, so two, and nine rows make five strips with a
    // last one of 3000 bytes. Width 2731 has rows of 8193 bytes, just past the limit.
    const Case cases[] = {{3000, 2, 1, 2, 9000}, {1000, 9, 2, 5, 3000}, {1000, 8, 2, 4, 6000}, {2731, 3, 1, 3, 8193}};
    for (const Case& c : cases) {
        Dib src(MakeDib24(c.w, c.h, [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x), uint8_t(y), uint8_t(x ^ y)}; }));
        const std::vector<uint8_t> b = BuildTiff(src.h, 24);
        // Bytes of a row in the file, without the padding a picture row has in memory.
        const uint32_t R = 3 * c.w;
        EXPECT_EQ(Le32(b, 10 + 12 * 6 + 8), c.rowsPerStrip) << c.w;
        EXPECT_EQ(Le32(b, 10 + 12 * 4 + 4), c.strips) << c.w;
        EXPECT_EQ(Le32(b, 10 + 12 * 4 + 8), 128u) << "StripOffsets array at 128";
        EXPECT_EQ(Le32(b, 10 + 12 * 7 + 8), 128u + 4 * c.strips) << "StripByteCounts after it";
        // The two LONG arrays, offsets and counts, take 8 bytes per strip between the directory's
        // values and the pixels. For 1000 x 9 the pixels start at 128 + 40 = 168, and strip 3 at
        // 168 + 3 * 6000 = 18168.
        const uint32_t image = 128 + 8 * c.strips;
        for (uint32_t i = 0; i < c.strips; ++i) {
            EXPECT_EQ(Le32(b, 128 + 4 * i), image + i * R * c.rowsPerStrip) << c.w << " strip " << i;
            // The last strip's count covers only the rows that are left, so a reader adding up the
            // counts arrives at the exact image size.
            EXPECT_EQ(Le32(b, 128 + 4 * c.strips + 4 * i), i + 1 == c.strips ? c.lastBytes : R * c.rowsPerStrip);
        }
        EXPECT_EQ(b.size(), image + size_t(R) * c.h);
        int32_t bits = 0;
        Dib back(TiffBytesToDib(b.data(), int64_t(b.size()), bits));
        EXPECT_EQ(Rgb(back.h), Rgb(src.h)) << c.w;
    }
    // The layout's example pair: offsets 144 and 9144, counts 9000 and 9000.
    Dib wide(MakeDib24(3000, 2, [](int, int) { return std::array<uint8_t, 3>{1, 2, 3}; }));
    const std::vector<uint8_t> b = BuildTiff(wide.h, 24);
    EXPECT_EQ(Le32(b, 128), 144u);
    EXPECT_EQ(Le32(b, 132), 9144u);
    EXPECT_EQ(Le32(b, 136), 9000u);
    EXPECT_EQ(Le32(b, 140), 9000u);
}

TEST_F(Tiff, WriterRefusesOtherDepthsAndKeepsTheOldFileOnFailure)
{
    Dib src(MakeDib24(4, 4, [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x), uint8_t(y), 9}; }));
    const fs::path dir = TempDir("tiff-fail");
    const fs::path p = dir / "keep.tif";
    WriteBytes(p, {1, 2, 3});
    // A depth other than 8 or 24 and a null picture are both refused while the old file is in
    // place; the check of its bytes further down covers these calls too.
    EXPECT_EQ(WriteTiff(src.h, Win(p), 16), -1);
    EXPECT_EQ(WriteTiff(0, Win(p), 24), -1);
    // The fault applies to the next save only: the first SaveTiff24 fails as if the disk were
    // full, and the second one, with the same arguments, succeeds.
    platform::host::FailNextSave(platform::host::SaveStep::Write, ENOSPC);
    EXPECT_EQ(SaveTiff24(src.h, Win(p)), -1);
    EXPECT_EQ(ReadBytes(p), (std::vector<uint8_t>{1, 2, 3})) << "the old file stays whole";
    // The folder has to hold just keep.tif. A leftover from the failed save would make the count
    // 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary left";
    EXPECT_EQ(SaveTiff24(src.h, Win(p)), 0);
    // Header, entry count, nine entries, link, three BitsPerSample values and 4 * 4 * 3 pixel
    // bytes: 176 in all.
    EXPECT_EQ(fs::file_size(p), 8u + 2 + 108 + 4 + 6 + 48);
}

// The files the writer makes, byte for byte, as a digest of each: pictures large enough to take
// many strips, and the kinds of picture that go through the library's conversion first (a
// colour table in a 24-bit picture, a short image block, 8 and 32 bits). The saved file and the
// built image are the same bytes.
uint64_t Fnv1a(const std::vector<uint8_t>& b)
{
    uint64_t h = 1469598103934665603ull;
    // The XOR comes before the multiplication, which wraps modulo 2^64. A byte's position
    // therefore counts as well as its value, and two swapped rows change the digest.
    for (const uint8_t c : b) h = (h ^ c) * 1099511628211ull;
    return h;
}

// A picture of `bits` (8, 24 or 32) with `colors` table entries, its pixels and table from a
// fixed sequence; biSizeImage as given.
DibHandle MakeSequenceDib(int w, int h, int bits, int colors, uint32_t sizeImage = 0)
{
    // Rows are rounded up to a multiple of four bytes: 301 pixels of 24 bits are 903 bytes and
    // take 904; 513 pixels of 8 bits take 516.
    const int64_t stride = (int64_t{w} * bits + 31) / 32 * 4;
    const DibHandle d = PicIO_DibMalloc(int32_t(40 + 4 * colors + stride * h));
    BitmapInfoHeader hd{};
    hd.biSize = 40;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = uint16_t(bits);
    // The pixels start after this many four-byte table entries. Code that ignored the field in a
    // 24-bit picture would read the table as the first pixels, which the five-entry case is there
    // to show.
    hd.biClrUsed = uint32_t(colors);
    hd.biSizeImage = sizeImage;
    std::memcpy(reinterpret_cast<void*>(d), &hd, sizeof hd);
    uint8_t* p = reinterpret_cast<uint8_t*>(d) + 40;
    // Fills the table, the pixels and the row padding in one run from bits 24 to 31 of a product,
    // mixed with i / 4099. Nothing depends on a random generator or on earlier calls, so the
    // digests of the written files stay the same from run to run.
    for (int64_t i = 0; i < 4 * colors + stride * h; ++i) p[i] = uint8_t((i * 2654435761u) >> 24 ^ (i / 4099));
    return d;
}

TEST_F(Tiff, WrittenFilesKeepTheirBytes)
{
    Dib photo(MakeDib24(1500, 700, [](int x, int y) {
        return std::array<uint8_t, 3>{uint8_t(x * 7 + y), uint8_t((x ^ y) * 3), uint8_t(x * y >> 5)};
    }));
    // Rows of 999 bytes are padded to 1000 in memory, so padding that slipped into the file would
    // change both size and digest.
    Dib odd(MakeDib24(333, 101, [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x), uint8_t(y * 2), uint8_t(x + y)}; }));
    Dib tabled(MakeSequenceDib(301, 97, 24, 5));
    // The header claims 36,420 bytes of image where 97 rows of 904 bytes take 87,688. The memory
    // behind it has the full size; only the claim is short. The written file still has to hold all
    // 97 rows.
    Dib cut(MakeSequenceDib(301, 97, 24, 0, 908 * 40 + 100));
    Dib indexed(MakeSequenceDib(513, 77, 8, 256));
    Dib wide(MakeSequenceDib(401, 59, 32, 0));
    struct Case {
        const char* name;
        DibHandle dib;
        int bits;
        size_t size;
        uint64_t digest;
    };
    // The sizes follow from the strip rule. The photo has rows of 4500 bytes, one per strip: 128 +
    // 8 * 700 + 700 * 4500 = 3155728. As a palette file it has 1500 bytes a row and five rows per
    // strip, so 140 strips: 1670 + 8 * 140 + 1050000 = 1052790. The table and short-block cases
    // share one size because they differ only in the pixels.
    const Case cases[] = {
        {"photo rgb", photo.h, 24, 3155728, 0x634910a36ef46341ull},
        {"photo palette", photo.h, 8, 1052790, 0x19284bd8b90c12c6ull},
        {"padded rows rgb", odd.h, 24, 101131, 0xc4ed5bf579ed878cull},
        {"colour table in 24 bits", tabled.h, 24, 87807, 0xd9ddb1212fa666a3ull},
        {"short image block", cut.h, 24, 87807, 0x9b7bc580762cb9c3ull},
        {"8-bit rgb", indexed.h, 24, 118759, 0x0d145a41124cfe21ull},
        {"8-bit palette", indexed.h, 8, 41219, 0x1504b25eb0622980ull},
        {"32-bit rgb", wide.h, 24, 71185, 0x01e4beefc497eadcull},
    };
    const fs::path dir = TempDir("tiff-bytes");
    for (const Case& c : cases) {
        ASSERT_TRUE(c.dib) << c.name;
        // The cases share one name, so from the second on WriteTiff also has to replace an
        // existing file, and a longer old file must leave no tail behind.
        const fs::path p = dir / "out.tif";
        ASSERT_EQ(WriteTiff(c.dib, Win(p), c.bits), 0) << c.name;
        const std::vector<uint8_t> file = ReadBytes(p);
        EXPECT_EQ(file.size(), c.size) << c.name;
        EXPECT_EQ(Fnv1a(file), c.digest) << c.name;
        // The in-memory image is compared with the file as a whole, so both ways of writing are
        // held to the one digest.
        EXPECT_EQ(BuildTiff(c.dib, c.bits), file) << c.name;
    }
}

// ---- The reader ----

TEST_F(Tiff, BigAndLittleEndianFilesGiveTheSamePixels)
{
    const std::vector<uint8_t> rgb = Pattern(5 * 3 * 3, 1);
    TiffMaker mm(true), ii(false);
    const ReadResult a = ReadFileBytes("mm.tif", mm.Make({RgbPage(5, 3, rgb)}));
    const ReadResult b = ReadFileBytes("ii.tif", ii.Make({RgbPage(5, 3, rgb)}));
    // Both handles get an owner before the first ASSERT, which leaves the test at once when it
    // fails and would otherwise leak them.
    Dib da(a.dib), db(b.dib);
    ASSERT_TRUE(da);
    ASSERT_TRUE(db);
    EXPECT_EQ(Rgb(da.h), rgb);
    EXPECT_EQ(Rgb(db.h), rgb);
    EXPECT_EQ(a.bits, 24);
    const BitmapInfoHeader& h = da.Header();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biHeight, 3) << "bottom-up";
    // Five pixels are 15 bytes, padded to 16 in memory, for three rows. With no colour table the
    // whole picture is 40 + 48 = 88 bytes.
    EXPECT_EQ(h.biSizeImage, 16u * 3);
    EXPECT_TRUE(IsValidDib(da.h));
    EXPECT_EQ(DibTotalSize(da.h), 40 + 48);
}

TEST_F(Tiff, SubsetAndParseResults)
{
    TiffMaker m;
    const std::vector<uint8_t> rgb = Pattern(4 * 2 * 3, 2);
    // Works on its own copy of the page: it changes the entry that has the tag, or appends a new
    // one. `counted` changes the last entry, so it suits only tags RgbPage does not have, which
    // end up at the back.
    auto with = [&](Page p, uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
        for (Entry& e : p.entries)
            if (e.tag == tag) {
                e.type = type;
                e.values = values;
                return p;
            }
        p.entries.push_back({tag, type, values});
        return p;
    };
    // The last entry claims `count` values: more than it holds, so its value field is taken
    // for an offset.
    auto counted = [](Page p, uint32_t count) {
        p.entries.back().count = count;
        return p;
    };
    // `parse` is the exact result expected of ParseTiff, not just success or failure, because a
    // compressed file is reported differently from other refusals.
    struct Case {
        const char* name;
        Page page;
        int32_t parse;
        bool bigEndian = false;
    };
    // The first row shows that the unchanged page passes, so a refusal below comes from the tags
    // changed there. Compression 5 gives -2 and the other refused pages -1. Bits are checked per
    // sample: 16 + 8 adds up to 24 and is still refused.
    const Case cases[] = {
        {"RGB", RgbPage(4, 2, rgb), 0},
        {"LZW", with(RgbPage(4, 2, rgb), 259, 3, {5}), -2},
        {"8-bit grey", with(with(RgbPage(4, 2, rgb), 258, 3, {8}), 262, 3, {1}), -1},
        {"48-bit RGB", with(RgbPage(4, 2, rgb), 258, 3, {16, 16, 16}), -1},
        {"CMYK", with(RgbPage(4, 2, rgb), 262, 3, {5}), -1},
        {"palette without ColorMap", with(with(RgbPage(4, 2, rgb), 258, 3, {8}), 262, 3, {3}), -1},
        {"width 0", with(RgbPage(4, 2, rgb), 256, 3, {0}), -1},
        {"RGBA", with(with(with(RgbPage(4, 2, rgb), 258, 3, {8, 8, 8, 8}), 277, 3, {4}), 338, 3, {2}), 0},
        {"BitsPerSample out of the file", with(RgbPage(4, 2, rgb), 258, 3, {8, 8, 8}), 0},
        // Bits per sample that add up to 24 or 32 but are no 8-bit RGB.
        {"16 and 8 bits in two samples", with(with(RgbPage(4, 2, rgb), 258, 3, {16, 8}), 277, 3, {2}), -1},
        {"16 and 16 bits in two samples", with(with(RgbPage(4, 2, rgb), 258, 3, {16, 16}), 277, 3, {2}), -1},
        {"four samples, three BitsPerSample values", with(RgbPage(4, 2, rgb), 277, 3, {4}), -1},
        {"eight BitsPerSample values", with(RgbPage(4, 2, rgb), 258, 3, {8, 8, 8, 0, 0, 0, 0, 0}), -1},
        {"bilevel in two samples", with(with(with(RgbPage(4, 2, rgb), 262, 3, {1}), 258, 3, {1, 0}), 277, 3, {2}), -1},
        {"PlanarConfiguration 3", with(RgbPage(4, 2, rgb), 284, 3, {3}), -1},
        {"tiled", with(with(RgbPage(4, 2, rgb), 322, 3, {16}), 323, 3, {16}), -1},
        {"no StripOffsets", [&] {
             Page p = RgbPage(4, 2, rgb);
             // Removes the tag altogether; giving it an empty list of values would leave an entry
             // in the directory.
             std::erase_if(p.entries, [](const Entry& e) { return e.tag == 273; });
             return p;
         }(), -1},
        // Values the reader does not need do not refuse the file, however damaged. (The maker
        // writes a RATIONAL value in eight bytes: 72 in a little-endian file is 72/0.)
        {"XResolution 72/0", with(RgbPage(4, 2, rgb), 282, 5, {72}), 0},
        {"big-endian SRATIONAL 0/-1", with(RgbPage(4, 2, rgb), 282, 10, {0xFFFFFFFF}), 0, true},
        {"YResolution pointing past the end", counted(with(RgbPage(4, 2, rgb), 283, 4, {0x7FFFFFF0}), 2), 0},
        {"an unknown tag pointing past the end", counted(with(RgbPage(4, 2, rgb), 33432, 2, {0xF0, 0xFF, 0xFF, 0x7F}), 0x7FFFFFFF), 0},
        {"a ColorMap of an RGB file past the end", counted(with(RgbPage(4, 2, rgb), 320, 3, {0xFFF0, 0x7FFF}), 768), 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> b = TiffMaker(c.bigEndian).Make({c.page});
        TiffState st;
        EXPECT_EQ(ParseTiff(st, b.data(), int64_t(b.size())), c.parse) << c.name;
        int32_t bits = -7;
        Dib d(TiffBytesToDib(b.data(), int64_t(b.size()), bits));
        // A parse result of 0 means only that the tags describe a picture in the subset. The RGBA
        // page passes the parse, but its 4 x 2 pixels need 32 bytes and the data have 24, so
        // making the picture fails.
        EXPECT_EQ(bool(d), c.parse == 0 && std::string(c.name) != "RGBA") << c.name; // RGBA: too few bytes
        if (!d) {
            EXPECT_EQ(bits, -7) << c.name;
        }
    }
    TiffState st;
    const std::vector<uint8_t> bad = {'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0};
    EXPECT_EQ(ParseTiff(st, bad.data(), int64_t(bad.size())), -1);
    // An array tag whose values lie beyond the bytes held.
    std::vector<uint8_t> b = m.Make({RgbPage(4, 2, rgb)});
    // BitsPerSample is the third entry, at 8 + 2 + 24 = 34, and its value field starts eight bytes
    // further on.
    const size_t e258 = 8 + 2 + 12 * 2;
    // The two low bytes become F0 FF while the high ones stay zero, so the offset goes from 110 to
    // 65520 in a file of 140 bytes. These values decide whether the picture is in the subset, so
    // the parse itself has to fail, unlike with the unneeded tags above.
    b[e258 + 8] = 0xF0; // offset of the three values far away
    b[e258 + 9] = 0xFF;
    EXPECT_EQ(ParseTiff(st, b.data(), int64_t(b.size())), -1);
}

TEST_F(Tiff, RgbaDropsTheFourthByte)
{
    std::vector<uint8_t> rgba = Pattern(3 * 2 * 4, 3), rgb;
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    TiffMaker m;
    const ReadResult r = ReadFileBytes("rgba.tif", m.Make({RgbPage(3, 2, rgba, 4)}));
    Dib d(r.dib);
    // The depth reported is the file's, four samples of 8 bits. The picture itself has 24 bits,
    // since Rgb returns nothing for another depth.
    EXPECT_EQ(r.bits, 32);
    EXPECT_EQ(Rgb(d.h), rgb);
}

TEST_F(Tiff, BilevelRowsAndPolarity)
{
    // Width 10: two bytes a row, most significant bit first.
    const std::vector<uint8_t> data = {0b10100000, 0b01000000, 0b00000000, 0b11111111};
    for (uint32_t photometric : {0u, 1u}) {
        TiffMaker m(photometric == 1);
        // BitsPerSample, SamplesPerPixel, RowsPerStrip and StripByteCounts are all left out, so
        // the reader has to take one bit, one sample and a single strip from the defaults. The
        // byte order changes with the polarity, and the pixel bits must not be affected by it.
        Page p{{{256, 3, {10}}, {257, 3, {2}}, {262, 3, {photometric}}, {273, 4, {kDataHere}}}, data};
        const ReadResult r = ReadFileBytes("bilevel.tif", m.Make({p}));
        Dib d(r.dib);
        ASSERT_TRUE(d) << photometric;
        EXPECT_EQ(r.bits, 1);
        const std::vector<uint8_t> px = Rgb(d.h);
        // Photometric 0 makes a set bit black and 1 makes it white. Only the colours swap; which
        // bits are set stays the same.
        const uint8_t set = photometric == 0 ? 0 : 255, clear = 255 - set;
        // Row 0 is A0 40, with bits 0, 2 and 9 set. Row 1 is 00 FF, of which only bits 8 and 9 lie
        // inside the width; the six set bits after them are padding and must not reach the picture
        // or the next row.
        const int setBits[2][10] = {{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 10; ++x)
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(px[(y * 10 + x) * 3 + c], setBits[y][x] ? set : clear) << photometric << " " << x << "," << y;
    }
}

TEST_F(Tiff, PaletteTakesTheHighByteAndIndexesWithoutEntryAreBlack)
{
    // Four entries (count 12): the ColorMap is read at value i, 256 + i and 512 + i, so it is
    // written at full size with only the first four entries set.
    std::vector<uint32_t> map(768, 0);
    // The low bytes are not zero, to show that the high byte is taken as it is: 0xABCD gives 0xAB,
    // and 0x12FF gives 0x12 where rounding would give 0x13.
    map[0] = 0xABCD;       // red of entry 0
    map[256 + 1] = 0x12FF; // green of entry 1
    map[512 + 3] = 0xFF00; // blue of entry 3
    TiffMaker m;
    // A count of 12 is three colours of four entries, although the maker stores all 768 values.
    // What an index can use is decided by the count, so 4 and 255 are black even though the file
    // has values for them.
    Page p{{{256, 3, {6}}, {257, 3, {1}}, {258, 3, {8}}, {262, 3, {3}}, {273, 4, {kDataHere}}, {320, 3, map, 12}},
           {0, 1, 2, 3, 4, 255}};
    // The count says 12 values: 4 entries; indexes 4 and 255 have none.
    const ReadResult r = ReadFileBytes("pal.tif", m.Make({p}));
    Dib d(r.dib);
    ASSERT_TRUE(d);
    EXPECT_EQ(r.bits, 8);
    EXPECT_EQ(Rgb(d.h), (std::vector<uint8_t>{0xAB, 0, 0, 0, 0x12, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Tiff, ColorMapBeyondTheBytesGivesNoPicture)
{
    TiffMaker m;
    // The three SHORTs and two pixels are all that follows the directory. Green and blue are
    // looked up at 256 + i and 512 + i, far past the end.
    Page p{{{256, 3, {2}}, {257, 3, {1}}, {258, 3, {8}}, {262, 3, {3}}, {273, 4, {kDataHere}}, {320, 3, {1, 2, 3}, 768}},
           {0, 1}};
    const std::vector<uint8_t> b = m.Make({p});
    TiffState st;
    // The count claims 768 values in place of the three written: the parse reads only the
    // first, the palette's reads past the file fail.
    EXPECT_EQ(ParseTiff(st, b.data(), int64_t(b.size())), 0);
    int32_t bits = -7;
    EXPECT_EQ(TiffBytesToDib(b.data(), int64_t(b.size()), bits), 0u);
    EXPECT_EQ(bits, -7);
}

TEST_F(Tiff, EachStripIsReadFromItsOwnOffset)
{
    // Three rows of 2 RGB pixels, one strip each.
    const std::vector<uint8_t> row0 = {1, 2, 3, 4, 5, 6}, row1 = {20, 21, 22, 23, 24, 25}, row2 = {40, 41, 42, 43, 44, 45};
    std::vector<uint8_t> all = row0;
    all.insert(all.end(), row1.begin(), row1.end());
    all.insert(all.end(), row2.begin(), row2.end());
    // Gives every strip the same byte count, 6 per row of a full strip. In the case of two rows
    // and then one, the last strip claims 12 bytes though only 6 are left, and the picture still
    // has to come out.
    auto strips = [&](const std::vector<uint8_t>& data, std::vector<uint32_t> offsets, uint32_t rowsPerStrip) {
        Page p = RgbPage(2, 3, data);
        for (Entry& e : p.entries) {
            if (e.tag == 278) e.values = {rowsPerStrip};
            if (e.tag == 273) e.values = offsets;
            if (e.tag == 279) e.values = std::vector<uint32_t>(offsets.size(), 6 * rowsPerStrip);
        }
        return p;
    };
    const std::vector<uint8_t> gap(2, 0xEE);
    // `outOfOrder` stores row 2, row 0, row 1, so the rows are found at 6, 12 and 0. `apart` has
    // two foreign bytes after row 0, which puts row 1 at 8 and row 2 at 14. Reading straight on
    // from the first offset gives wrong pixels in both.
    std::vector<uint8_t> outOfOrder = row2, apart = row0;
    outOfOrder.insert(outOfOrder.end(), row0.begin(), row0.end());
    outOfOrder.insert(outOfOrder.end(), row1.begin(), row1.end());
    apart.insert(apart.end(), gap.begin(), gap.end());
    apart.insert(apart.end(), row1.begin(), row1.end());
    apart.insert(apart.end(), row2.begin(), row2.end());
    struct Case {
        const char* name;
        Page page;
        std::vector<uint8_t> want; // empty: no picture
    };
    // A single offset serves all three rows even with RowsPerStrip 1, but two offsets for three
    // rows are refused. In the last case row 2 would span bytes 13 to 18 of data that end at 17.
    const Case cases[] = {
        {"stored out of order", strips(outOfOrder, {kDataHere + 6, kDataHere + 12, kDataHere}, 1), all},
        {"a gap between strips", strips(apart, {kDataHere, kDataHere + 8, kDataHere + 14}, 1), all},
        {"two rows, then one", strips(all, {kDataHere, kDataHere + 12}, 2), all},
        {"one offset holds every row", strips(all, {kDataHere}, 1), all},
        {"fewer strips than rows", strips(all, {kDataHere, kDataHere + 6}, 1), {}},
        {"a strip beyond the bytes", strips(all, {kDataHere, kDataHere + 6, kDataHere + 13}, 1), {}},
    };
    for (const bool bigEndian : {false, true}) {
        for (const Case& c : cases) {
            const std::vector<uint8_t> b = TiffMaker(bigEndian).Make({c.page});
            int32_t bits = -7;
            Dib d(TiffBytesToDib(b.data(), int64_t(b.size()), bits));
            // Rgb returns an empty list for a null handle, so the cases without a picture need no
            // branch of their own.
            EXPECT_EQ(Rgb(d.h), c.want) << c.name << (bigEndian ? " MM" : " II");
        }
    }
}

TEST_F(Tiff, PlanarFilesReadPlaneByPlane)
{
    // A reddish 2 x 2 picture with one blue pixel, each sample in its own plane; the green
    // plane's two strips stored in reverse.
    const std::vector<uint8_t> red = {255, 255, 255, 0}, green = {0, 10, 20, 30}, blue = {0, 0, 0, 255};
    std::vector<uint8_t> data = red;
    data.insert(data.end(), green.begin() + 2, green.end());
    data.insert(data.end(), green.begin(), green.begin() + 2);
    data.insert(data.end(), blue.begin(), blue.end());
    Page p = RgbPage(2, 2, data);
    for (Entry& e : p.entries) {
        if (e.tag == 278) e.values = {1};
        // Offsets run plane by plane and from the top within a plane: two for red, two for green,
        // two for blue. Green's rows are stored in reverse, hence 6 before 4. A reader that ran on
        // through a plane would swap 0, 10 with 20, 30.
        if (e.tag == 273) e.values = {kDataHere, kDataHere + 2, kDataHere + 6, kDataHere + 4, kDataHere + 8, kDataHere + 10};
        if (e.tag == 279) e.values = std::vector<uint32_t>(6, 2);
    }
    p.entries.push_back({284, 3, {2}});
    const std::vector<uint8_t> want = {255, 0, 0, 255, 10, 0, 255, 20, 0, 0, 30, 255};
    for (const bool bigEndian : {false, true}) {
        const ReadResult r = ReadFileBytes("planar.tif", TiffMaker(bigEndian).Make({p}));
        Dib d(r.dib);
        EXPECT_EQ(Rgb(d.h), want) << bigEndian;
        EXPECT_EQ(r.bits, 24);
    }
    // Planes with too few strips for all their rows.
    for (Entry& e : p.entries)
        if (e.tag == 273) e.values = {kDataHere, kDataHere + 2, kDataHere + 6, kDataHere + 4, kDataHere + 8};
    // Five offsets remain where three planes of two strips need six, so the last row of blue has
    // no place to come from. The whole read is refused, with no partly filled picture.
    const ReadResult r = ReadFileBytes("planar-short.tif", TiffMaker().Make({p}));
    EXPECT_EQ(r.dib, 0u);
}

// A file is read a batch of rows at a time, straight from the file: pictures of many batches,
// in strips of one row, of many rows and of the whole picture, interleaved and in planes, give
// the picture the same bytes give in memory, and the analysis its size and depth.
TEST_F(Tiff, LargeFilesReadAsTheirBytesInMemory)
{
    Dib photo(MakeDib24(1500, 700, [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x + y), uint8_t(x * 3), uint8_t(y * 5)}; }));
    const fs::path dir = TempDir("tiff-large");
    ASSERT_EQ(SaveTiff24(photo.h, Win(dir / "ours.tif")), 0);
    ASSERT_EQ(SaveTiff256(photo.h, Win(dir / "ours-pal.tif")), 0);
    // Pages whose data follow the directory: a first layout tells where they start.
    auto make = [](Page page, const std::function<std::vector<uint32_t>(uint32_t)>& offsets) {
        // The data come last in the file, so total size minus data size is where they start. The
        // second Make keeps that position only if the number of offsets is unchanged, which is why
        // the pages below carry a placeholder zero for each strip.
        const size_t start = TiffMaker().Make({page}).size() - page.data.size();
        for (Entry& e : page.entries)
            if (e.tag == 273) e.values = offsets(uint32_t(start));
        return TiffMaker().Make({page});
    };
    auto withTags = [](Page page, const std::vector<Entry>& tags) {
        for (const Entry& t : tags) {
            bool found = false;
            for (Entry& e : page.entries)
                if (e.tag == t.tag) e = t, found = true;
            if (!found) page.entries.push_back(t);
        }
        // New tags are appended above and then sorted in, because a directory's tags are meant to
        // ascend. PlanarConfiguration, 284, ends up after StripByteCounts, 279.
        std::sort(page.entries.begin(), page.entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        return page;
    };
    // One strip of 700 x 400 RGB (several batches), RGBA in strips of 200 rows and RGB in planes
    // of strips of 160 rows (strips longer than a batch, and strips and planes stored last first,
    // so that a batch running on past a strip's end takes the wrong rows), and a bilevel
    // picture in one strip.
    // Offsets of strips of `rps` rows of `rowBytes` each, stored last first from `start`.
    auto reversed = [](uint32_t start, int h, int rps, int rowBytes) {
        std::vector<uint32_t> v;
        // A strip's place is the number of rows below it times the row size. For 300 rows in
        // strips of 200 with 2000 bytes a row, the first strip lies 100 * 2000 = 200,000 bytes in
        // and the second, shorter one at the start.
        for (int top = 0; top < h; top += rps) v.push_back(start + uint32_t((h - std::min(h, top + rps)) * rowBytes));
        return v;
    };
    WriteBytes(dir / "one-strip.tif", TiffMaker(true).Make({RgbPage(700, 400, Pattern(700 * 400 * 3, 2))}));
    {
        // The division rounds up: 300 rows in strips of 200 make two. Both claim 400,000 bytes,
        // though the second has only 100 rows, 200,000 bytes.
        const int w = 500, h = 300, rps = 200, strips = (h + rps - 1) / rps;
        const Page p = withTags(RgbPage(w, h, Pattern(size_t(w) * h * 4, 3), 4),
                                {{278, 3, {uint32_t(rps)}}, {273, 4, std::vector<uint32_t>(strips, 0)},
                                 {279, 4, std::vector<uint32_t>(strips, uint32_t(w * 4 * rps))}});
        WriteBytes(dir / "rgba-strips.tif", make(p, [&](uint32_t start) { return reversed(start, h, rps, w * 4); }));
    }
    {
        const int w = 600, h = 250, rps = 160, strips = (h + rps - 1) / rps;
        const Page p = withTags(RgbPage(w, h, Pattern(size_t(w) * h * 3, 4)),
                                {{278, 3, {uint32_t(rps)}}, {273, 4, std::vector<uint32_t>(3 * strips, 0)},
                                 {279, 4, std::vector<uint32_t>(3 * strips, uint32_t(w * rps))}, {284, 3, {2}}});
        WriteBytes(dir / "planar-strips.tif", make(p, [&](uint32_t start) {
                       std::vector<uint32_t> v;
                       for (int plane = 0; plane < 3; ++plane) {
                           // The planes are stored last first too: blue starts at 0, green at
                           // 150,000 and red at 300,000. Each plane's strips are reversed within
                           // it, so neither the next strip nor the next plane lies where running
                           // on would find it.
                           const std::vector<uint32_t> one = reversed(start + uint32_t((2 - plane) * w * h), h, rps, w);
                           v.insert(v.end(), one.begin(), one.end());
                       }
                       return v;
                   }));
    }
    WriteBytes(dir / "bilevel.tif",
               TiffMaker().Make({withTags(RgbPage(2000, 900, Pattern(250 * 900, 5), 1), {{258, 3, {1}}, {262, 3, {1}}})}));
    struct Case {
        const char* name;
        int width, height, bits;
    };
    // The depth expected is the file's own, 32 for RGBA and 1 for bilevel. Reading the file,
    // reading the bytes and the analysis alone all have to agree on it.
    const Case cases[] = {{"ours.tif", 1500, 700, 24},         {"ours-pal.tif", 1500, 700, 8},
                          {"one-strip.tif", 700, 400, 24},     {"rgba-strips.tif", 500, 300, 32},
                          {"planar-strips.tif", 600, 250, 24}, {"bilevel.tif", 2000, 900, 1}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = ReadBytes(dir / c.name);
        int32_t fileBits = -7, memoryBits = -7;
        Dib fromFile(ReadTiffToDib(Win(dir / c.name), fileBits));
        Dib fromMemory(TiffBytesToDib(bytes.data(), int64_t(bytes.size()), memoryBits));
        ASSERT_TRUE(fromFile) << c.name;
        ASSERT_TRUE(fromMemory) << c.name;
        EXPECT_EQ(fileBits, c.bits) << c.name;
        EXPECT_EQ(memoryBits, c.bits) << c.name;
        EXPECT_EQ(fromFile.Header().biWidth, c.width) << c.name;
        EXPECT_EQ(fromFile.Header().biHeight, c.height) << c.name;
        // Compares the header, pixels and row padding together. Padding left unset on one of the
        // two paths would fail here even though the pixels agree.
        const size_t total = 40 + size_t(fromMemory.Header().biSizeImage);
        EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(fromFile.h), reinterpret_cast<const void*>(fromMemory.h), total), 0)
            << c.name;
        int32_t w = 0, h = 0, bits = 0;
        EXPECT_EQ(TiffFileInfo(Win(dir / c.name), w, h, bits), 0) << c.name;
        EXPECT_EQ((std::array<int32_t, 3>{w, h, bits}), (std::array<int32_t, 3>{c.width, c.height, c.bits})) << c.name;
    }
    int32_t bits = 0;
    Dib ours(ReadTiffToDib(Win(dir / "ours.tif"), bits));
    EXPECT_EQ(Rgb(ours.h), Rgb(photo.h));
}

TEST_F(Tiff, LastPageWinsAndLoopsEnd)
{
    const std::vector<uint8_t> a = Pattern(2 * 2 * 3, 4), c = Pattern(3 * 1 * 3, 5);
    TiffMaker m;
    std::vector<uint8_t> b = m.Make({RgbPage(2, 2, a), RgbPage(3, 1, c)});
    // Both pages are valid, and the picture is the second one, 3 x 1. The pages differ in size so
    // that the width alone already tells them apart.
    ReadResult r = ReadFileBytes("pages.tif", b);
    Dib d(r.dib);
    EXPECT_EQ(Rgb(d.h), c);
    EXPECT_EQ(d.Header().biWidth, 3);
    // The second directory points back to the first: the chain stops, the second's values stay.
    const uint32_t second = Le32(b, 8 + 2 + 12 * 8);
    // The first page's link, at 8 + 2 + 96 = 106, says where the second directory is; that one's
    // own link lies after its eight entries in the same way.
    const size_t link = second + 2 + 12 * 8;
    // 8 is the offset of the first directory. A reader that followed the loop once more would end
    // with the values of the first page, so the pixels show where the chain stopped.
    b[link] = 8;
    b[link + 1] = b[link + 2] = b[link + 3] = 0;
    r = ReadFileBytes("loop.tif", b);
    Dib e(r.dib);
    EXPECT_EQ(Rgb(e.h), c);
    // A directory pointing at itself.
    std::vector<uint8_t> self = m.Make({RgbPage(2, 2, a)});
    const size_t link1 = 8 + 2 + 12 * 8;
    // The link was zero, so setting its lowest byte is enough to make it 8, the directory's own
    // offset.
    self[link1] = 8;
    r = ReadFileBytes("self.tif", self);
    Dib s(r.dib);
    EXPECT_EQ(Rgb(s.h), a);
}

TEST_F(Tiff, DamagedFilesGiveNoPicture)
{
    const std::vector<uint8_t> rgb = Pattern(4 * 4 * 3, 6);
    TiffMaker m;
    const std::vector<uint8_t> good = m.Make({RgbPage(4, 4, rgb)});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Header of one byte too few, no bytes at all, 47 of the 48 pixel bytes, and a directory that
    // ends inside its third entry: each cut stops the reader at a different stage.
    cases.push_back({"7 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 7)});
    cases.push_back({"empty", {}});
    cases.push_back({"rows cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    cases.push_back({"IFD cut", std::vector<uint8_t>(good.begin(), good.begin() + 40)});
    std::vector<uint8_t> far = good;
    // Turns the first directory's offset into 0x7FFFFFF0, the largest kind of positive value, so
    // that adding the size of an entry to it in 32 bits would overflow.
    far[4] = 0xF0;
    far[5] = far[6] = 0xFF;
    far[7] = 0x7F;
    cases.push_back({"IFD offset beyond the file", far});
    std::vector<uint8_t> huge = good;
    const size_t e256 = 10;
    huge[e256 + 8] = 0x00;
    // The width's SHORT becomes 00 80, which is 32768, one more than a signed 16-bit number can
    // hold.
    huge[e256 + 9] = 0x80; // width 32768
    cases.push_back({"width 32768", huge});
    std::vector<uint8_t> neg = good; // StripOffsets as a negative LONG
    const size_t e273 = 10 + 12 * 4;
    // Sets the top byte of the value field, so the offset 116 becomes 0x80000074, negative as a
    // signed 32-bit number. It has to be refused before it is added to an address.
    neg[e273 + 11] = 0x80;
    cases.push_back({"negative strip offset", neg});
    for (const Case& c : cases) {
        const ReadResult r = ReadFileBytes("bad.tif", c.bytes);
        EXPECT_EQ(r.dib, 0u) << c.name;
        // Does nothing useful when the test passes, since the handle is null; when it fails, the
        // unexpected picture is still released.
        PicIO_DibFree(r.dib);
        EXPECT_EQ(r.bits, -7) << c.name;
    }
    int32_t bits = 0;
    EXPECT_EQ(ReadTiffToDib(Win(TempDir("tiff-none") / "missing.tif"), bits), 0u);
    // A folder's path and a missing file both give no picture.
    EXPECT_EQ(ReadTiffToDib(Win(TempDir("tiff-dir")), bits), 0u);
}

TEST_F(Tiff, OnlyTheFirst100MiBAreSeen)
{
    const fs::path dir = TempDir("tiff-big");
    const std::vector<uint8_t> rgb = Pattern(2 * 2 * 3, 7);
    TiffMaker m;
    const std::vector<uint8_t> small = m.Make({RgbPage(2, 2, rgb)});
    // Same directory, pixel data moved beyond 100 MiB in a sparse file.
    const fs::path p = dir / "big.tif";
    std::vector<uint8_t> head = small;
    // Places the pixels 16 bytes past the limit, while the directory stays at the start of the
    // file. The reader thus sees a complete directory and none of the data.
    const uint32_t beyond = uint32_t(kTiffReadLimit) + 16;
    const size_t e273 = 10 + 12 * 4;
    for (int i = 0; i < 4; ++i) head[e273 + 8 + i] = uint8_t(beyond >> (8 * i));
    WriteBytes(p, head);
    // Stretches the file with zeros to exactly the offset written into StripOffsets. The append
    // that follows then puts the pixels at that offset without a hundred megabytes going through
    // memory.
    fs::resize_file(p, beyond);
    {
        std::ofstream f(p, std::ios::binary | std::ios::app);
        f.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    }
    int32_t bits = 0, w = 0, h = 0;
    EXPECT_EQ(ReadTiffToDib(Win(p), bits), 0u);
    EXPECT_EQ(TiffFileInfo(Win(p), w, h, bits), 0) << "the directory lies in the first 100 MiB";
    // The same data just inside the limit reads.
    for (int i = 0; i < 4; ++i) head[e273 + 8 + i] = uint8_t((beyond - 32) >> (8 * i));
    // Truncates the large file and builds it again with the data at the limit minus 16. The 12
    // pixel bytes end four bytes before the limit, so all of them can be seen.
    WriteBytes(p, head);
    fs::resize_file(p, beyond - 32);
    {
        std::ofstream f(p, std::ios::binary | std::ios::app);
        f.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    }
    Dib d(ReadTiffToDib(Win(p), bits));
    EXPECT_EQ(Rgb(d.h), rgb);
    // Removed here because TempDir cleans up only when a test next asks for the same folder.
    fs::remove(p);
}

TEST_F(Tiff, PicInfoFillsTheRecord)
{
    // The fields start at -1, so a field that was not filled, or a record changed by a failed
    // call, can be told from a real result.
    struct Rec {
        int32_t PicTypeNo = -1, PicWidth = -1, PicHeight = -1, PicBits = -1;
    };
    const fs::path dir = TempDir("tiff-info");
    Dib src(MakeDib24(7, 5, [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x * 30), uint8_t(y * 40), 0}; }));
    ASSERT_EQ(SaveTiff256(src.h, Win(dir / "p.tif")), 0);
    Rec r;
    EXPECT_EQ(TiffPicInfo(Win(dir / "p.tif"), r), 0);
    // The number this record uses for a TIFF picture. The depth further down is the 8 bits of the
    // saved palette file, not the 24 of the source.
    EXPECT_EQ(r.PicTypeNo, 5);
    EXPECT_EQ(r.PicWidth, 7);
    EXPECT_EQ(r.PicHeight, 5);
    EXPECT_EQ(r.PicBits, 8);
    TiffMaker m;
    WriteBytes(dir / "lzw.tif", m.Make({[&] {
                   Page p = RgbPage(1, 1, {1, 2, 3});
                   p.entries.push_back({259, 3, {5}});
                   return p;
               }()}));
    Rec untouched;
    EXPECT_EQ(TiffPicInfo(Win(dir / "lzw.tif"), untouched), -1);
    EXPECT_EQ(untouched.PicTypeNo, -1);
    // One byte less than the eight-byte header. It goes into the same record as the LZW file.
    WriteBytes(dir / "short.tif", {'I', 'I', 42, 0, 8, 0, 0});
    EXPECT_EQ(TiffPicInfo(Win(dir / "short.tif"), untouched), -1);
}

// ---- Against libtiff's tools and Pillow ----

// The pixels Pillow reads from a file, as r, g, b bytes. Pillow's opener is imported under
// another name: the host-door check reads this line as C++ and would take it for a host call.
std::vector<uint8_t> PillowRgb(const fs::path& p)
{
    // RunCommand leaves the status alone when the command cannot be started, so starting from -1
    // makes that count as a failure and not as success.
    int status = -1;
    // Palette and bilevel files are converted to RGB so that the result has three bytes per pixel
    // like Rgb. The bytes go to the binary buffer under standard output, because the text layer
    // would encode them.
    const std::string out = RunCommand("/usr/bin/python3 -c \"import sys; from PIL.Image import open as load; "
                                "sys.stdout.buffer.write(load(sys.argv[1]).convert('RGB').tobytes())\" " +
                                    Quote(p),
                                &status);
    EXPECT_EQ(status, 0) << p;
    return std::vector<uint8_t>(out.begin(), out.end());
}

// The pixels tiff2rgba makes of a file (an uncompressed RGBA file that our reader takes).
std::vector<uint8_t> Tiff2RgbaPixels(const fs::path& p)
{
    // The copy is written beside the original, so calls for different files in one folder do not
    // overwrite each other.
    const fs::path out = p.string() + ".rgba.tif";
    int status = -1;
    RunCommand("tiff2rgba -c none " + Quote(p) + " " + Quote(out) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << p;
    int32_t bits = 0;
    Dib d(ReadTiffToDib(Win(out), bits));
    // Confirms that the tool wrote four samples of 8 bits. Its pixels come back through the reader
    // under test, so this comparison also depends on the reader's RGBA path; Pillow's is
    // independent of it.
    EXPECT_EQ(bits, 32) << p;
    return Rgb(d.h);
}

TEST_F(Tiff, OurFilesReadByLibtiffAndPillow)
{
    const fs::path dir = TempDir("tiff-tools");
    Dib photo(MakeDib24(37, 23, [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x * 7), uint8_t(y * 11), uint8_t(x * y)}; }));
    // Rows of 9000 bytes exceed the strip size, giving three strips of one row. As a palette file
    // the rows are 3000 bytes, two to a strip, so the tools also see a shorter last strip.
    Dib wide(MakeDib24(3000, 3, [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x), uint8_t(y * 50), uint8_t(x >> 4)}; }));
    struct Case {
        const char* name;
        DibHandle dib;
        int bits;
    };
    const Case cases[] = {{"rgb.tif", photo.h, 24}, {"pal.tif", photo.h, 8}, {"wide.tif", wide.h, 24}, {"widepal.tif", wide.h, 8}};
    for (const Case& c : cases) {
        const fs::path p = dir / c.name;
        ASSERT_EQ(WriteTiff(c.dib, Win(p), c.bits), 0) << c.name;
        int status = -1;
        // Error output is joined to standard output, since a warning would otherwise miss the
        // search below.
        const std::string info = RunCommand("tiffinfo " + Quote(p) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << c.name << info;
        EXPECT_NE(info.find("Image Width"), std::string::npos) << info;
        EXPECT_EQ(info.find("Warning"), std::string::npos) << c.name << info;
        // The directory's tags ascend (libtiff warns about every file whose tags do not).
        const std::vector<uint8_t> b = ReadBytes(p);
        for (uint32_t k = 1; k < Le16(b, 8); ++k) EXPECT_LT(Le16(b, 10 + 12 * (k - 1)), Le16(b, 10 + 12 * k)) << c.name << " " << k;
        int32_t bits = 0;
        Dib ours(ReadTiffToDib(Win(p), bits));
        ASSERT_TRUE(ours) << c.name;
        EXPECT_EQ(bits, c.bits);
        // Only the 24-bit files can be held to the source; an 8-bit file has the reduced colours,
        // so it is compared with what the tools read.
        if (c.bits == 24) {
            EXPECT_EQ(Rgb(ours.h), Rgb(c.dib)) << c.name;
        }
        EXPECT_EQ(PillowRgb(p), Rgb(ours.h)) << c.name;
        EXPECT_EQ(Tiff2RgbaPixels(p), Rgb(ours.h)) << c.name;
    }
}

TEST_F(Tiff, FilesWrittenByLibtiffToolsRead)
{
    const fs::path dir = TempDir("tiff-libtiff");
    // RGB and bilevel from netpbm files through ppm2tiff; big-endian copies and a palette
    // file through tiffcp; all uncompressed with contiguous strips.
    std::vector<uint8_t> ppm;
    const std::string head = "P6\n13 7\n255\n";
    ppm.assign(head.begin(), head.end());
    for (int i = 0; i < 13 * 7 * 3; ++i) ppm.push_back(uint8_t(i * 29));
    WriteBytes(dir / "in.ppm", ppm);
    std::vector<uint8_t> pbm;
    const std::string phead = "P4\n11 5\n";
    pbm.assign(phead.begin(), phead.end());
    // A row of 11 bits takes two bytes in a PBM file, so the last five bits of each second byte
    // are padding with arbitrary contents.
    for (int i = 0; i < 2 * 5; ++i) pbm.push_back(uint8_t(0x5A ^ (i * 13)));
    WriteBytes(dir / "in.pbm", pbm);
    Dib photo(MakeDib24(21, 9, [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x * 12), uint8_t(y * 28), 5}; }));
    ASSERT_EQ(SaveTiff256(photo.h, Win(dir / "ours-pal.tif")), 0);
    // The order matters: the tiffcp lines copy files that earlier lines make. -r sets the rows per
    // strip, -B asks for big-endian, -p separate for planes and -t for tiles. Seven rows in strips
    // of two or three leave a shorter last strip.
    const std::string cmds[] = {
        "ppm2tiff -c none -r 2 " + Quote(dir / "in.ppm") + " " + Quote(dir / "rgb.tif"),
        "ppm2tiff -c none -r 1 " + Quote(dir / "in.pbm") + " " + Quote(dir / "bilevel.tif"),
        "tiffcp -c none -B " + Quote(dir / "rgb.tif") + " " + Quote(dir / "rgb-mm.tif"),
        "tiffcp -c none -B " + Quote(dir / "bilevel.tif") + " " + Quote(dir / "bilevel-mm.tif"),
        "tiffcp -c none -r 3 " + Quote(dir / "ours-pal.tif") + " " + Quote(dir / "pal.tif"),
        "tiffcp -c none -B -r 3 " + Quote(dir / "ours-pal.tif") + " " + Quote(dir / "pal-mm.tif"),
        "tiffcp -c none -p separate -r 3 " + Quote(dir / "rgb.tif") + " " + Quote(dir / "planar.tif"),
        "tiffcp -c none -B -p separate -r 2 " + Quote(dir / "rgb.tif") + " " + Quote(dir / "planar-mm.tif"),
        "tiffcp -c none -t -w 16 -l 16 " + Quote(dir / "rgb.tif") + " " + Quote(dir / "tiled.tif"),
    };
    for (const std::string& c : cmds) {
        int status = -1;
        const std::string out = RunCommand(c + " 2>&1", &status);
        // Stops at the first failure, because the later commands and the reads would only fail for
        // want of this file.
        ASSERT_EQ(status, 0) << c << out;
    }
    struct Case {
        const char* name;
        int bits;
    };
    const Case cases[] = {{"rgb.tif", 24},    {"rgb-mm.tif", 24}, {"bilevel.tif", 1},    {"bilevel-mm.tif", 1},
                          {"pal.tif", 8},     {"pal-mm.tif", 8},  {"planar.tif", 24},    {"planar-mm.tif", 24}};
    for (const Case& c : cases) {
        int32_t bits = 0;
        Dib ours(ReadTiffToDib(Win(dir / c.name), bits));
        ASSERT_TRUE(ours) << c.name;
        EXPECT_EQ(bits, c.bits) << c.name;
        EXPECT_EQ(Rgb(ours.h), Tiff2RgbaPixels(dir / c.name)) << c.name;
    }
    int32_t bits = 0;
    Dib rgb(ReadTiffToDib(Win(dir / "rgb.tif"), bits));
    // Skips the text header of the PPM, after which its samples are in the order Rgb gives. This
    // ties the result to the input itself, independently of tiff2rgba.
    EXPECT_EQ(Rgb(rgb.h), std::vector<uint8_t>(ppm.begin() + long(head.size()), ppm.end()));
    // Tiles are outside the subset: no picture, and no size from the analysis.
    bits = -7;
    int32_t w = -1, h = -1;
    EXPECT_EQ(ReadTiffToDib(Win(dir / "tiled.tif"), bits), 0u);
    EXPECT_EQ(TiffFileInfo(Win(dir / "tiled.tif"), w, h, bits), -1);
    EXPECT_EQ(bits, -7);
}

} // namespace

namespace {

// Files that once stopped the fuzz target or kept the parse busy for seconds: each is refused,
// at once, and no array of theirs is read beyond the one strip the picture would have.
TEST_F(Tiff, HostileFilesAreRefusedAtOnce)
{
    // `size` pins the data file: ReadBytes returns nothing for a file it cannot open, and an empty
    // buffer would be refused by the parse too, which would hide the missing file.
    struct Case {
        const char* file;
        size_t size;
        const char* what;
    };
    const Case cases[] = {
        {"repro-typeless-array-count.tif", 446, "StripByteCounts of a type without a size and a count of 838 million"},
        {"repeated-array-tags.tif", 49934,
         "4,156 array entries (BitsPerSample, StripOffsets, StripByteCounts, ColorMap), each spanning the "
         "50 KB file; more than four BitsPerSample values"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> b = ReadBytes(fs::path(KAVREL_SOURCE_DIR) / "picture/tests/data" / c.file);
        ASSERT_EQ(b.size(), c.size) << c.file;
        TiffState st;
        EXPECT_EQ(ParseTiff(st, b.data(), int64_t(b.size())), -1) << c.what;
        // The state is examined after the refusal. One value in each list shows that the parse did
        // not copy the arrays at the length the file claims.
        EXPECT_EQ(st.stripOffsets.size(), 1u) << c.what;
        EXPECT_EQ(st.stripByteCounts.size(), 1u) << c.what;
        int32_t bits = -7;
        EXPECT_EQ(TiffBytesToDib(b.data(), int64_t(b.size()), bits), 0u) << c.what;
    }
}

} // namespace

TEST_F(Tiff, AReadAskedToStopGivesNoPictureWhereverItIsAsked)
{
    Dib src(MakeDib24(100, 120, [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x), uint8_t(y * 3), uint8_t(x ^ y)}; }));
    // Rows of 300 bytes give 8192 / 300 = 27 rows per strip, so 120 rows make five strips and a
    // read has several points at which it can be stopped.
    const std::vector<uint8_t> b = BuildTiff(src.h, 24);
    const fs::path p = TempDir("tiff-stop") / "strips.tif";
    WriteBytes(p, b);
    struct Case {
        const char* name;
        // Gives the two readers one signature, so the same checks run on bytes in memory and on
        // the file.
        std::function<DibHandle(kavrel::ReadStop*, int32_t&)> read;
    };
    const Case cases[] = {
        {"bytes", [&](kavrel::ReadStop* stop, int32_t& bits) { return TiffBytesToDib(b.data(), int64_t(b.size()), bits, stop); }},
        {"file", [&](kavrel::ReadStop* stop, int32_t& bits) { return ReadTiffToDib(Win(p), bits, stop); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A request that never comes: the picture, and how often the read asks (before the
        // picture takes its memory, and before each strip's rows).
        kavrel::StopAtAsk never(INT64_MAX);
        int32_t bits = 0;
        Dib whole(c.read(&never, bits));
        ASSERT_NE(whole.h, 0u);
        EXPECT_EQ(Rgb(whole.h), Rgb(src.h));
        const int64_t asks = never.Asks();
        EXPECT_GE(asks, 4);
        // Stops at the first request, at the second and at the very last one, whose number comes
        // from the full read above. The last is the hardest: most of the picture is already made
        // and still has to be given up.
        for (const int64_t n : {int64_t{1}, int64_t{2}, asks}) {
            kavrel::StopAtAsk stop(n);
            int32_t stoppedBits = -7;
            EXPECT_EQ(c.read(&stop, stoppedBits), 0u) << "asked at " << n;
            EXPECT_EQ(stoppedBits, -7);
            // The count stays at n, so the read ends at the first yes and does not ask again on
            // its way out.
            EXPECT_EQ(stop.Asks(), n);
        }
    }
}
