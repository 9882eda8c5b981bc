/*
 * Checks the reading of single frames and of file information from AVI files that the tests build
 * byte by byte. A spec of streams goes through MakeAvi, the bytes go to the reader, and FrameOf
 * turns the result into top-down RGB, where an empty vector means no picture. Expected pixels come
 * from the fixture's own colours or, for Motion JPEG, from libjpeg decoding the same data. Some
 * tests also set the available memory figure, a process-wide state that a small guard restores at
 * the end of the test.
 */
#include "AviFrame.h"
#include "MemoryLimit.h"
#include "modPicLoad.h"

#include "PictureTestSupport.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include <jpeglib.h>

using namespace picture_test;

namespace {

// ---- A small AVI writer for the fixtures ----

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    // Little-endian, as RIFF files need: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void PutId(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }
// Overwrites a size field that was written as 0 because the length was not known yet. The four
// bytes must already exist.
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Appends a chunk (padded to an even length).
void PutChunk(std::vector<uint8_t>& b, const char* id, const std::vector<uint8_t>& data)
{
    PutId(b, id);
    Put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1) b.push_back(0);
}

// One stream of the fixture. Fields can contradict each other on purpose, such as a stated length
// of 0 beside real frames.
struct Stream {
    const char* type = "vids";
    int16_t priority = 0;
    uint32_t start = 0;
    int64_t length = -1;      // -1: the number of frames
    std::vector<uint8_t> format; // strf
    std::vector<std::vector<uint8_t>> frames;
    const char* suffix = "db";
    // When it is not empty it needs an entry for each frame, since MakeAvi indexes it by the frame
    // number.
    std::vector<bool> keys;   // empty: every frame a key frame
};

// Width, height and totalFrames go only into the main header. They are independent of the streams'
// formats, so tests can tell which of the two the reader used.
struct AviSpec {
    std::vector<Stream> streams;
    int64_t mainStreams = -1; // -1: the number of streams
    uint32_t width = 0, height = 0, totalFrames = 0;
    bool index = true;
    bool absoluteIndex = false;
};

// Builds a 40-byte bitmap header with its palette behind it. A negative h survives the cast to
// unsigned as its two's complement, which marks a top-down picture. Palette entries are given as
// red, green, blue and stored as blue, green, red, 0.
std::vector<uint8_t> BitmapFormat(int w, int h, int bits, uint32_t compression,
                                  const std::vector<std::array<uint8_t, 3>>& palette = {})
{
    std::vector<uint8_t> f;
    Put32(f, 40);
    Put32(f, uint32_t(w));
    Put32(f, uint32_t(h));
    Put16(f, 1);
    Put16(f, uint16_t(bits));
    Put32(f, compression);
    Put32(f, 0);
    Put32(f, 0);
    Put32(f, 0);
    Put32(f, uint32_t(palette.size()));
    Put32(f, 0);
    for (const auto& c : palette) f.insert(f.end(), {c[2], c[1], c[0], 0});
    return f;
}

// The first character lands in the lowest byte, so Put32 writes the four letters in reading order.
// The casts to uint8_t keep a signed char from spreading its sign bit.
uint32_t FourCC(const char* s) { return uint8_t(s[0]) | uint8_t(s[1]) << 8 | uint8_t(s[2]) << 16 | uint32_t(uint8_t(s[3])) << 24; }

// Lists are built from the inside out: strh and strf into strl, strl into hdrl, hdrl into the
// file. The movi list and the RIFF header are written straight into the output with size 0, and
// their sizes are filled in once known.
std::vector<uint8_t> MakeAvi(const AviSpec& spec)
{
    std::vector<uint8_t> hdrl;
    PutId(hdrl, "hdrl");
    std::vector<uint8_t> avih;
    Put32(avih, 40000);
    Put32(avih, 0);
    Put32(avih, 0);
    Put32(avih, spec.index ? 0x10 : 0);
    Put32(avih, spec.totalFrames);
    Put32(avih, 0);
    // A test may state fewer streams here than really follow, which StreamChoice uses to bound the
    // search.
    Put32(avih, uint32_t(spec.mainStreams < 0 ? spec.streams.size() : spec.mainStreams));
    Put32(avih, 0);
    Put32(avih, spec.width);
    Put32(avih, spec.height);
    for (int i = 0; i < 4; ++i) Put32(avih, 0);
    PutChunk(hdrl, "avih", avih);
    for (const Stream& s : spec.streams) {
        std::vector<uint8_t> strl, strh;
        PutId(strl, "strl");
        PutId(strh, s.type);
        Put32(strh, 0);
        Put32(strh, 0);
        Put16(strh, uint16_t(s.priority));
        Put16(strh, 0);
        Put32(strh, 0);
        Put32(strh, 1);
        Put32(strh, 25);
        Put32(strh, s.start);
        // The stated length defaults to the number of frames; any value from 0 up replaces it
        // without changing the frames written.
        Put32(strh, uint32_t(s.length < 0 ? s.frames.size() : s.length));
        for (int i = 0; i < 5; ++i) Put32(strh, 0);
        PutChunk(strl, "strh", strh);
        PutChunk(strl, "strf", s.format);
        PutChunk(hdrl, "LIST", strl);
    }
    std::vector<uint8_t> out;
    PutId(out, "RIFF");
    Put32(out, 0);
    PutId(out, "AVI ");
    PutChunk(out, "LIST", hdrl);
    // movi: frame i of every stream in turn.
    const size_t moviAt = out.size();
    PutId(out, "LIST");
    Put32(out, 0);
    PutId(out, "movi");
    std::vector<uint8_t> idx;
    size_t most = 0;
    for (const Stream& s : spec.streams) most = std::max(most, s.frames.size());
    for (size_t i = 0; i < most; ++i)
        for (size_t n = 0; n < spec.streams.size(); ++n) {
            const Stream& s = spec.streams[n];
            // Streams may have different numbers of frames; a shorter one simply drops out of the
            // later rounds.
            if (i >= s.frames.size()) continue;
            // The chunk id is the stream number in two digits and the suffix: stream 0 with "db"
            // gives "00db". Audio streams get "wb" whatever their suffix says.
            char id[5] = {char('0' + n / 10), char('0' + n % 10), s.suffix[0], s.suffix[1], 0};
            if (std::string(s.type) == "auds") id[2] = 'w', id[3] = 'b';
            // Relative offsets count from the "movi" id, which stands at moviAt + 8. The first
            // chunk follows its four letters, so its offset is 4. The absolute form counts from
            // the start of the file.
            const uint32_t off = uint32_t(out.size() - (spec.absoluteIndex ? 0 : moviAt + 8));
            PutChunk(out, id, s.frames[i]);
            PutId(idx, id);
            Put32(idx, s.keys.empty() || s.keys[i] ? 0x10 : 0);
            Put32(idx, off);
            Put32(idx, uint32_t(s.frames[i].size()));
        }
    // Must come before the index is appended, because idx1 stands beside the movi list and does
    // not count in its size. The 8 bytes are the list's own id and size field.
    Set32(out, moviAt + 4, uint32_t(out.size() - moviAt - 8));
    if (spec.index) PutChunk(out, "idx1", idx);
    Set32(out, 4, uint32_t(out.size() - 8));
    return out;
}

// Rows of a 24-bit uncompressed frame (bottom-up, padded) for pixels fn(x, y), y = 0 the top.
template <class Fn>
std::vector<uint8_t> Frame24(int w, int h, Fn fn)
{
    // Rows are padded to 4 bytes: a width of 5 needs 15 bytes and gets 16.
    const int stride = (w * 3 + 3) / 4 * 4;
    std::vector<uint8_t> f(size_t(stride) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::array<uint8_t, 3> c = fn(x, y);
            // Row y = 0 goes to the end of the buffer, since the stored rows run from the bottom
            // up.
            uint8_t* p = f.data() + (h - 1 - y) * stride + 3 * x;
            p[0] = c[2];
            p[1] = c[1];
            p[2] = c[0];
        }
    return f;
}

std::vector<uint8_t> Solid(int w, int h, std::array<uint8_t, 3> c)
{
    return Frame24(w, h, [&](int, int) { return c; });
}

// The form that FrameOf returns: packed rows without padding, red first. Compare it with Solid,
// which gives the stored form of the same picture.
std::vector<uint8_t> SolidRgb(int w, int h, std::array<uint8_t, 3> c)
{
    std::vector<uint8_t> v;
    for (int i = 0; i < w * h; ++i) v.insert(v.end(), c.begin(), c.end());
    return v;
}

Stream Video24(int w, int h, std::vector<std::vector<uint8_t>> frames, int16_t priority = 0)
{
    Stream s;
    s.format = BitmapFormat(w, h, 24, 0);
    s.frames = std::move(frames);
    s.priority = priority;
    return s;
}

// Damaged input and frames out of range both come back as an empty vector, so tests compare
// against {} for a refusal. A picture that does come back must have 24 bits, whatever depth the
// stream had.
std::vector<uint8_t> FrameOf(const std::vector<uint8_t>& avi, int32_t frame = 0)
{
    Dib d(AviBytesToFrame(avi.data(), avi.size(), frame));
    if (!d) return {};
    EXPECT_EQ(d.Header().biBitCount, 24);
    return Rgb(d.h);
}

// ---- JPEG frames made and decoded by libjpeg-turbo for comparison ----

struct Err {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};
// The error handler of libjpeg must not return, so it jumps back to the setjmp of the function
// that started the work.
[[noreturn]] void ErrExit(j_common_ptr c) { std::longjmp(reinterpret_cast<Err*>(c->err)->jump, 1); }

// A colour frame's components are interleaved in one scan, or (separateScans) each in a scan of
// its own, sampled 4:4:4.
std::vector<uint8_t> EncodeJpeg(int w, int h, const std::vector<uint8_t>& rgb, bool grey = false, bool separateScans = false)
{
    // Each row is one scan with a single component, covering coefficients 0 to 63 with no bits
    // held back, so the three scans are still a sequential JPEG.
    static const jpeg_scan_info kOneScanEach[3] = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
    jpeg_compress_struct c{};
    Err e{};
    c.err = jpeg_std_error(&e.mgr);
    e.mgr.error_exit = ErrExit;
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // Set before the compressor is created, so that an error in any later call has a place to
    // return to. Such an error gives an empty vector.
    if (setjmp(e.jump)) {
        jpeg_destroy_compress(&c);
        return {};
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    if (grey) jpeg_set_colorspace(&c, JCS_GRAYSCALE);
    jpeg_set_quality(&c, 90, TRUE);
    if (separateScans) {
        // Factors of 1 for all components give each of them the full number of blocks. The store
        // size computed in the separate-scans test relies on that.
        for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
        c.scan_info = kOneScanEach;
        c.num_scans = 3;
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(rgb.data()) + size_t(c.next_scanline) * w * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    // The pointer and size given to jpeg_mem_dest are final only after this call. The buffer does
    // not belong to the compressor, so it is still valid after the destroy and is freed here.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(mem, mem + size);
    free(mem);
    return out;
}

std::vector<uint8_t> DecodeJpeg(const std::vector<uint8_t>& jpg)
{
    jpeg_decompress_struct d{};
    Err e{};
    d.err = jpeg_std_error(&e.mgr);
    e.mgr.error_exit = ErrExit;
    std::vector<uint8_t> out;
    if (setjmp(e.jump)) {
        jpeg_destroy_decompress(&d);
        return {};
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpg.data(), jpg.size());
    jpeg_read_header(&d, TRUE);
    // Set after the header was read, because jpeg_read_header fills in a default. Asking for RGB
    // makes a grey JPEG yield three bytes a pixel too, like the 24-bit frames it is compared with.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    out.resize(size_t(d.output_width) * d.output_height * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out.data() + size_t(d.output_scanline) * d.output_width * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

// The same JPEG without its DHT segments, as Motion JPEG frames are often stored.
std::vector<uint8_t> WithoutHuffmanTables(const std::vector<uint8_t>& jpg)
{
    std::vector<uint8_t> out(jpg.begin(), jpg.begin() + 2);
    size_t i = 2;
    while (i + 4 <= jpg.size()) {
        const uint8_t m = jpg[i + 1];
        // At the start of scan the walk must stop: coded data follows, which has no segment
        // lengths. It is copied whole after the loop.
        if (m == 0xDA) break;
        const size_t len = size_t(jpg[i + 2]) << 8 | jpg[i + 3];
        if (m != 0xC4) out.insert(out.end(), jpg.begin() + long(i), jpg.begin() + long(i + 2 + len));
        i += 2 + len;
    }
    out.insert(out.end(), jpg.begin() + long(i), jpg.end());
    return out;
}

class Avi : public ::testing::Test {
protected:
    // The reader calls library functions through bindings, which must exist before the first test;
    // once for the whole suite is enough.
    static void SetUpTestSuite() { BindLibrary(); }
};

// ---- Frames ----

TEST_F(Avi, Uncompressed24BitFirstFrame)
{
    // Each pixel differs from its neighbours in both directions, so swapped channels, a flipped
    // picture or a wrong row stride would show.
    auto pic = [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x * 40), uint8_t(y * 60), uint8_t(x + y)}; };
    AviSpec spec;
    // Width 5 leaves one padding byte a row, which a reader that ignores the padding would take
    // for pixel data.
    spec.streams = {Video24(5, 3, {Frame24(5, 3, pic), Solid(5, 3, {9, 9, 9})})};
    const std::vector<uint8_t> avi = MakeAvi(spec);
    Dib want(MakeDib24(5, 3, pic));
    EXPECT_EQ(FrameOf(avi), Rgb(want.h));
    EXPECT_EQ(FrameOf(avi, 1), SolidRgb(5, 3, {9, 9, 9}));
    EXPECT_EQ(FrameOf(avi, 2), std::vector<uint8_t>{}) << "the frame equal to the length";
    EXPECT_EQ(FrameOf(avi, -1), std::vector<uint8_t>{});
    // Through a file and the program path as well.
    const fs::path p = TempDir("avi-file") / "clip.avi";
    WriteBytes(p, avi);
    Dib d(ReadAviFrame(Win(p), 0));
    EXPECT_EQ(Rgb(d.h), Rgb(want.h));
    EXPECT_EQ(ReadAviFrame(Win(p.parent_path() / "missing.avi"), 0), 0u);
}

TEST_F(Avi, EightBitPaletteComesBack24Bit)
{
    AviSpec spec;
    Stream s;
    s.format = BitmapFormat(3, 2, 8, 0, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
    // Rows are 3 indexes and a padding byte. The second four are the top row, so the expected
    // picture starts blue, blue, green and then has red, green, blue.
    s.frames = {{0, 1, 2, 0, /*row 2 = top*/ 2, 2, 1, 0}};
    spec.streams = {s};
    EXPECT_EQ(FrameOf(MakeAvi(spec)),
              (std::vector<uint8_t>{0, 0, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST_F(Avi, TopDownAndOtherUncompressedDepths)
{
    AviSpec spec;
    Stream s;
    // A negative height means the first stored row is the top one. In 32 bits the fourth byte of
    // each pixel is filler, and the stored 1, 2, 3 is expected as red 3, green 2, blue 1.
    s.format = BitmapFormat(2, -2, 32, 0);
    s.frames = {{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}}; // top row first
    spec.streams = {s};
    EXPECT_EQ(FrameOf(MakeAvi(spec)), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
    s.format = BitmapFormat(2, 1, 16, 0);
    // The words are 0x7C00 and 0x001F in little-endian order. A full five-bit channel of 31
    // becomes 31 × 8 = 248.
    s.frames = {{0x00, 0x7C, 0x1F, 0x00}}; // 5-5-5: red, blue (five bits widened by the library as 248)
    spec.streams = {s};
    EXPECT_EQ(FrameOf(MakeAvi(spec)), (std::vector<uint8_t>{248, 0, 0, 0, 0, 248}));
    s.format = BitmapFormat(2, 1, 24, 0);
    // Two 24-bit pixels take 6 bytes, padded to 8. With only 3 present the frame must be refused
    // and not read past its end.
    s.frames = {{1, 2, 3}}; // shorter than one padded row
    spec.streams = {s};
    EXPECT_EQ(FrameOf(MakeAvi(spec)), std::vector<uint8_t>{});
}

TEST_F(Avi, RunLengthFramesAndDeltas)
{
    const std::vector<std::array<uint8_t, 3>> pal = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    AviSpec spec;
    Stream s;
    s.format = BitmapFormat(4, 2, 8, 1, pal);
    s.suffix = "dc";
    // Bottom row: a run of four 1s; top row: a literal run 2 3 1 (padded), then one 3.
    const std::vector<uint8_t> key = {4, 1, 0, 0, 0, 3, 2, 3, 1, 0, 1, 3, 0, 1};
    // The next frame moves one right on the bottom row and paints one pixel: a delta.
    const std::vector<uint8_t> delta = {0, 2, 1, 0, 1, 2, 0, 1};
    s.frames = {key, delta};
    // The second frame is marked as no key frame, so the reader has to start from frame 0 to draw
    // it.
    s.keys = {true, false};
    spec.streams = {s};
    const std::vector<uint8_t> avi = MakeAvi(spec);
    const std::vector<uint8_t> R = {255, 0, 0}, G = {0, 255, 0}, B = {0, 0, 255};
    auto row = [](std::initializer_list<std::vector<uint8_t>> px) {
        std::vector<uint8_t> v;
        for (const auto& p : px) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    std::vector<uint8_t> first = row({G, B, R, B, R, R, R, R});
    EXPECT_EQ(FrameOf(avi), first);
    std::vector<uint8_t> second = row({G, B, R, B, R, G, R, R});
    EXPECT_EQ(FrameOf(avi, 1), second) << "a delta frame drawn over its key frame";

    // RLE4: runs alternate the two nibbles.
    s.format = BitmapFormat(4, 1, 4, 2, pal);
    // A run of 4 with 0x12 gives the indexes 1, 2, 1, 2, hence red, green, red, green.
    s.frames = {{4, 0x12, 0, 1}};
    s.keys = {};
    spec.streams = {s};
    EXPECT_EQ(FrameOf(MakeAvi(spec)), row({R, G, R, G}));
    // A tiny stream that claims a huge picture is refused before any memory is given.
    s.format = BitmapFormat(30000, 30000, 8, 1, pal);
    s.frames = {{0, 1}};
    spec.streams = {s};
    EXPECT_EQ(FrameOf(MakeAvi(spec)), std::vector<uint8_t>{});
}

TEST_F(Avi, MotionJpegWithAndWithoutHuffmanTables)
{
    const int w = 40, h = 24;
    std::vector<uint8_t> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rgb.insert(rgb.end(), {uint8_t(x * 6), uint8_t(y * 10), uint8_t((x ^ y) * 4)});
    const std::vector<uint8_t> jpg = EncodeJpeg(w, h, rgb);
    ASSERT_FALSE(jpg.empty());
    // JPEG loses detail, so the expected pixels are libjpeg's own decoding and not the source
    // picture.
    const std::vector<uint8_t> reference = DecodeJpeg(jpg);
    const std::vector<uint8_t> bare = WithoutHuffmanTables(jpg);
    // Proves that tables were really taken out; otherwise both passes of the loop would test the
    // same frame.
    ASSERT_LT(bare.size(), jpg.size());
    for (const auto& frame : {jpg, bare}) {
        AviSpec spec;
        Stream s;
        s.format = BitmapFormat(w, h, 24, FourCC("MJPG"));
        s.suffix = "dc";
        s.frames = {frame};
        spec.streams = {s};
        EXPECT_EQ(FrameOf(MakeAvi(spec)), reference) << (frame.size() == jpg.size() ? "with tables" : "without");
    }
    // A grey frame, and a frame that is no JPEG.
    const std::vector<uint8_t> grey = EncodeJpeg(w, h, rgb, true);
    AviSpec spec;
    Stream s;
    s.format = BitmapFormat(w, h, 24, FourCC("MJPG"));
    s.frames = {WithoutHuffmanTables(grey)};
    spec.streams = {s};
    EXPECT_EQ(FrameOf(MakeAvi(spec)), DecodeJpeg(grey));
    // Only the start and end markers: the frame begins like a JPEG but holds no picture.
    s.frames = {{0xFF, 0xD8, 0xFF, 0xD9}};
    spec.streams = {s};
    EXPECT_EQ(FrameOf(MakeAvi(spec)), std::vector<uint8_t>{});
}

// A baseline JPEG stream of a 1000 x 1000 colour picture whose scan codes nothing, padded with
// comment segments to `padding` bytes: enough bytes for one bit per block, none of them scan data.
std::vector<uint8_t> CommentPaddedFrame(size_t padding, size_t scanBytes = 0)
{
    // The table segment's length of 67 is 2 bytes for the length, 1 for the table's id and 64
    // values. No Huffman tables are written, so the reader has to supply them for the decoded
    // case.
    std::vector<uint8_t> f = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    f.insert(f.end(), 64, 1); // one quantisation table of ones
    // 0x03E8 is 1000 for both height and width. The length 17 is 8 bytes and 3 for each of three
    // components, and 0x11 samples each component once in both directions.
    f.insert(f.end(), {0xFF, 0xC0, 0, 17, 8, 0x03, 0xE8, 0x03, 0xE8, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
    while (padding > 0) {
        // A segment's length field has 16 bits and counts itself, so 65533 bytes of text are the
        // most one comment can take. Larger paddings are spread over several segments.
        const size_t n = std::min<size_t>(padding, 65533);
        f.insert(f.end(), {0xFF, 0xFE, uint8_t((n + 2) >> 8), uint8_t(n + 2)});
        f.insert(f.end(), n, 'c');
        padding -= n;
    }
    f.insert(f.end(), {0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
    f.insert(f.end(), scanBytes, 0);
    f.insert(f.end(), {0xFF, 0xD9});
    return f;
}

// 46,875 blocks at one bit each are 5,859.4 bytes, rounded up to 5,860. The comments make the
// whole frame larger than that, so a check against the frame's length alone would accept it.
TEST_F(Avi, MotionJpegFramesNeedScanDataForEveryBlock)
{
    // 3 x 125 x 125 blocks need 5,860 bytes of scan data; the comments hold 8,000.
    AviSpec spec;
    Stream s;
    s.format = BitmapFormat(1000, 1000, 24, FourCC("MJPG"));
    s.suffix = "dc";
    s.frames = {CommentPaddedFrame(8000)};
    spec.streams = {s};
    const std::vector<uint8_t> avi = MakeAvi(spec);
    Dib d(AviBytesToFrame(avi.data(), avi.size(), 0));
    EXPECT_FALSE(d) << "comments are no scan data";
    // The same frame with its scan data there is decoded (to the grey of all-zero coefficients).
    s.frames = {CommentPaddedFrame(8000, 5860)};
    spec.streams = {s};
    const std::vector<uint8_t> coded = MakeAvi(spec);
    Dib e(AviBytesToFrame(coded.data(), coded.size(), 0));
    ASSERT_TRUE(e);
    EXPECT_EQ(e.Header().biWidth, 1000);
}

// A Motion JPEG frame whose scans are not interleaved (a scan for each component) is decoded into
// libjpeg's store of every coefficient first: the frame's size query counts the store, the read
// of the frame refuses, before it gets memory, a store and frame the process cannot hold, and
// kavrel weighs the file's read by its frame.
TEST_F(Avi, MotionJpegFrameOfSeparateScansIsWeighedWithItsStore)
{
    // The destructor puts the real memory figure back even when an ASSERT leaves the test early,
    // so later tests are not limited by it.
    struct MemoryFigure {
        ~MemoryFigure() { platform::SetAvailableMemoryForTests(std::nullopt); }
    } restored;
    const int w = 64, h = 48;
    const std::vector<uint8_t> rgb = SolidRgb(w, h, {30, 160, 90});
    const std::vector<uint8_t> separate = EncodeJpeg(w, h, rgb, false, true);
    const std::vector<uint8_t> interleaved = EncodeJpeg(w, h, rgb);
    ASSERT_FALSE(separate.empty());
    // 64 × 48 has 8 × 6 blocks in each of 3 components, so the store takes 144 × 128 = 18,432
    // bytes. The picture takes 9,216.
    const int64_t store = 3 * (w / 8) * (h / 8) * 128; // 4:4:4, 128 bytes a block
    const int64_t picture = int64_t{w} * 3 * h;         // rows of 192 bytes need no padding
    const fs::path dir = TempDir("avi-store");
    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
        uint32_t compression;
        int64_t store;
    };
    const Case cases[] = {
        {"separate scans", separate, FourCC("MJPG"), store},
        {"interleaved", interleaved, FourCC("MJPG"), 0},
        {"uncompressed", Solid(w, h, {30, 160, 90}), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AviSpec spec;
        Stream s;
        // The stream's format states another size: the frame's own header tells the real one.
        s.format = BitmapFormat(c.compression ? 8 : w, c.compression ? 8 : h, 24, c.compression);
        s.suffix = "dc";
        s.frames = {c.frame};
        spec.streams = {s};
        // The main header also states 8, so neither header of the file can supply the 64 × 48
        // expected below for the JPEG frames.
        spec.width = spec.height = 8;
        const std::vector<uint8_t> avi = MakeAvi(spec);
        const fs::path p = dir / (std::string(c.name) + ".avi");
        WriteBytes(p, avi);
        int32_t fw = 0, fh = 0;
        // Preset to a value no case expects, so an output that is left unwritten would be noticed.
        // It is set again before the file variant.
        int64_t kept = -1;
        ASSERT_EQ(AviBytesFrameSize(avi.data(), avi.size(), 0, fw, fh, kept), 0);
        EXPECT_EQ(fw, w);
        EXPECT_EQ(fh, h);
        EXPECT_EQ(kept, c.store);
        kept = -1;
        ASSERT_EQ(AviFrameSize(Win(p), 0, fw, fh, kept), 0);
        EXPECT_EQ(kept, c.store);
        EXPECT_EQ(AviBytesFrameSize(avi.data(), avi.size(), 1, fw, fh, kept), -1) << "no second frame";
        EXPECT_EQ(WholeReadBytes(p.string(), 10), picture + c.store);
        // The frame's read holds its store and the frame (with its 40-byte header) at once.
        for (const int64_t figure : {c.store + 40 + picture - 1, c.store + 40 + picture}) {
            platform::SetAvailableMemoryForTests(figure);
            const Dib d(AviBytesToFrame(avi.data(), avi.size(), 0));
            // The uncompressed frame is expected at both figures, since the limit under test
            // applies to the JPEG frames only.
            EXPECT_EQ(static_cast<bool>(d), figure == c.store + 40 + picture || !c.compression) << figure;
            if (d && c.compression) {
                EXPECT_EQ(Rgb(d.h), DecodeJpeg(c.frame));
            }
        }
        platform::SetAvailableMemoryForTests(std::nullopt);
    }
    EXPECT_EQ(WholeReadBytes((dir / "missing.avi").string(), 10), -1);
    const std::vector<uint8_t> none = {'R', 'I', 'F', 'F'};
    // The 7s show that a failed query leaves the size and store outputs alone.
    int32_t fw = 7, fh = 7;
    int64_t kept = 7;
    EXPECT_EQ(AviBytesFrameSize(none.data(), none.size(), 0, fw, fh, kept), -1);
    EXPECT_EQ(fw, 7);
    EXPECT_EQ(kept, 7);
}

// An AVI whose first frame's read is a huge one is set aside by the thumbnail queue with the turn,
// as IsHugePicture tells: a 2048 × 2048 frame of separate scans holds 25 MB of store beside its
// 12 MB.
TEST_F(Avi, AHugeFrameTakesTheHugeReadsTurn)
{
    struct MemoryFigure {
        ~MemoryFigure() { platform::SetAvailableMemoryForTests(std::nullopt); }
    } restored;
    const int w = 2048, h = 2048;
    const std::vector<uint8_t> rgb = SolidRgb(w, h, {200, 10, 10});
    const fs::path dir = TempDir("avi-huge");
    for (const bool separate : {true, false}) {
        SCOPED_TRACE(separate ? "separate scans" : "interleaved");
        AviSpec spec;
        Stream s;
        s.format = BitmapFormat(w, h, 24, FourCC("MJPG"));
        // Both passes hold the same picture and size; only the scan layout differs, so it alone
        // decides the expected weight.
        s.frames = {EncodeJpeg(w, h, rgb, false, separate)};
        spec.streams = {s};
        const fs::path p = dir / "a.avi";
        WriteBytes(p, MakeAvi(spec));
        // Reads beside others may hold half of 64 MiB: the store and the frame are more.
        platform::SetAvailableMemoryForTests(int64_t{64} << 20);
        EXPECT_EQ(IsHugePicture(p.string(), 10), separate);
        EXPECT_EQ(WeighSumnailRead(p.string(), 10), separate ? SumnailReadWeight::HugeWithTurn : SumnailReadWeight::Ordinary);
    }
}

TEST_F(Avi, StandardTablesAreLibjpegsDefaults)
{
    // The tables a compressor gets from jpeg_set_defaults are the standard's.
    jpeg_compress_struct c{};
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    // The colour space must be set before jpeg_set_defaults, which chooses its settings by it.
    c.in_color_space = JCS_RGB;
    c.input_components = 3;
    jpeg_set_defaults(&c);
    // The order must match the index that StandardHuffman takes: DC then AC of table 0, then DC
    // and AC of table 1.
    JHUFF_TBL* tables[4] = {c.dc_huff_tbl_ptrs[0], c.ac_huff_tbl_ptrs[0], c.dc_huff_tbl_ptrs[1], c.ac_huff_tbl_ptrs[1]};
    for (int k = 0; k < 4; ++k) {
        const auto& spec = avi_internal::StandardHuffman(k);
        int total = 0;
        for (int i = 0; i < 16; ++i) {
            // libjpeg counts the codes of length 1 to 16 in bits[1] to bits[16], so its index is
            // one ahead of counts.
            EXPECT_EQ(spec.counts[i], tables[k]->bits[i + 1]) << k << " " << i;
            total += spec.counts[i];
        }
        EXPECT_EQ(total, spec.valueCount) << k;
        for (int i = 0; i < spec.valueCount; ++i) EXPECT_EQ(spec.values[i], tables[k]->huffval[i]) << k << " " << i;
    }
    jpeg_destroy_compress(&c);
}

// Of several video streams the one with the lowest priority number wins, and the first one on a
// tie. A negative priority is taken at once: -1 wins over the later -5. Audio streams are passed
// over, and a chosen stream with no frames or an unsupported coding gives no picture.
TEST_F(Avi, StreamChoice)
{
    const auto red = Solid(2, 2, {255, 0, 0}), blue = Solid(2, 2, {0, 0, 255});
    struct Case {
        const char* name;
        std::vector<Stream> streams;
        std::vector<uint8_t> want;
    };
    Stream audio;
    audio.type = "auds";
    audio.format = {1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0};
    audio.frames = {{1, 2, 3, 4}};
    Stream xvid = Video24(2, 2, {red});
    xvid.format = BitmapFormat(2, 2, 24, FourCC("XVID"));
    Stream empty = Video24(2, 2, {red});
    // The frame is still in the file; only the stream header claims there are none.
    empty.length = 0;
    const Case cases[] = {
        {"audio only", {audio}, {}},
        {"priorities 3 and 1", {Video24(2, 2, {red}, 3), Video24(2, 2, {blue}, 1)}, SolidRgb(2, 2, {0, 0, 255})},
        {"equal priorities", {Video24(2, 2, {red}, 2), Video24(2, 2, {blue}, 2)}, SolidRgb(2, 2, {255, 0, 0})},
        {"audio then video", {audio, Video24(2, 2, {blue}, 5)}, SolidRgb(2, 2, {0, 0, 255})},
        {"negative priority ends the search", {Video24(2, 2, {red}, -1), Video24(2, 2, {blue}, -5)}, SolidRgb(2, 2, {255, 0, 0})},
        {"length 0", {empty}, {}},
        {"XVID", {xvid}, {}},
    };
    for (const Case& c : cases) {
        AviSpec spec;
        spec.streams = c.streams;
        EXPECT_EQ(FrameOf(MakeAvi(spec)), c.want) << c.name;
    }
    // The main header's stream count bounds the search.
    AviSpec spec;
    spec.streams = {Video24(2, 2, {red}, 3), Video24(2, 2, {blue}, 1)};
    // The second stream has the better priority but lies beyond the stated count, so the red first
    // stream is expected.
    spec.mainStreams = 1;
    EXPECT_EQ(FrameOf(MakeAvi(spec)), SolidRgb(2, 2, {255, 0, 0}));
}

TEST_F(Avi, StreamStartAndIndexForms)
{
    std::vector<std::vector<uint8_t>> frames;
    // Frame i is a red of 10 × i, so the colour that comes back tells which frame was read.
    for (int i = 0; i < 7; ++i) frames.push_back(Solid(2, 1, {uint8_t(10 * i), 0, 0}));
    Stream s = Video24(2, 1, frames);
    // The start value must not shift the numbering: frame 0 is still the first stored one and
    // frame 3 is the red of 30.
    s.start = 5;
    for (const bool index : {true, false})
        for (const bool absolute : {false, true}) {
            AviSpec spec;
            spec.streams = {s};
            spec.index = index;
            spec.absoluteIndex = absolute;
            const std::vector<uint8_t> avi = MakeAvi(spec);
            EXPECT_EQ(FrameOf(avi), SolidRgb(2, 1, {0, 0, 0})) << index << absolute;
            EXPECT_EQ(FrameOf(avi, 3), SolidRgb(2, 1, {30, 0, 0})) << index << absolute;
        }
    // An index whose offsets lead nowhere: the movi list is walked instead.
    AviSpec spec;
    spec.streams = {s};
    std::vector<uint8_t> avi = MakeAvi(spec);
    // The index is the last chunk, with one entry of 16 bytes for each of the 7 frames, so its
    // entries begin 112 bytes before the end. The offset is the field at byte 8 of an entry.
    const size_t idx = avi.size() - 7 * 16;
    for (int i = 0; i < 7; ++i) Set32(avi, idx + 16 * i + 8, 0x7FFFFFF0);
    EXPECT_EQ(FrameOf(avi, 2), SolidRgb(2, 1, {20, 0, 0}));
    // An empty chunk repeats the frame before it.
    s.frames[1].clear();
    spec.streams = {s};
    EXPECT_EQ(FrameOf(MakeAvi(spec), 1), SolidRgb(2, 1, {0, 0, 0}));
}

TEST_F(Avi, DamagedFilesGiveNoPicture)
{
    AviSpec spec;
    spec.streams = {Video24(4, 4, {Solid(4, 4, {1, 2, 3})})};
    const std::vector<uint8_t> good = MakeAvi(spec);
    // The undamaged file must give a picture first; otherwise every refusal below would prove
    // nothing.
    ASSERT_FALSE(FrameOf(good).empty());
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
    // 0 and 11 end before the 12-byte RIFF header is complete. Cutting 40 bytes removes the
    // 24-byte index chunk and the last 16 of the frame's 48 bytes.
    for (size_t cut : {size_t(0), size_t(11), size_t(60), good.size() / 2, good.size() - 40})
        cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + long(cut))});
    std::vector<uint8_t> noRiff = good;
    noRiff[0] = 'X';
    cases.push_back({"no RIFF", noRiff});
    std::vector<uint8_t> wide = good;
    // strf width far beyond 32767.
    const std::string_view tag = "strf";
    const size_t strf = size_t(std::search(wide.begin(), wide.end(), tag.begin(), tag.end()) - wide.begin());
    // The chunk's data begins 8 bytes after its id, and the width is the second field there.
    Set32(wide, strf + 8 + 4, 40000);
    cases.push_back({"width 40000", wide});
    std::vector<uint8_t> shortHeader = good;
    Set32(shortHeader, strf + 8, 400); // biSize beyond the strf chunk
    cases.push_back({"biSize beyond strf", shortHeader});
    std::vector<uint8_t> bigChunk = good;
    // The file ends with the only index entry, whose size field is at byte 12. Its offset is still
    // right, unlike in the test where the movi list is walked instead.
    Set32(bigChunk, good.size() - 16 + 12, 0xFFFFFF00); // the index claims a huge frame chunk
    cases.push_back({"index size beyond the file", bigChunk});
    for (const auto& [name, bytes] : cases) {
        Dib d(AviBytesToFrame(bytes.data(), bytes.size(), 0));
        EXPECT_FALSE(d) << name << " " << bytes.size();
    }
}

// ---- File information ----

TEST_F(Avi, FileInfoFromTheMainHeader)
{
    AviSpec spec;
    spec.streams = {Video24(2, 2, {Solid(2, 2, {1, 1, 1})})};
    // The values differ from the 2 × 2 stream and its single frame, so only the main header can
    // have supplied what is expected.
    spec.width = 320;
    spec.height = 240;
    spec.totalFrames = 99;
    const fs::path dir = TempDir("avi-info");
    WriteBytes(dir / "a.avi", MakeAvi(spec));
    int32_t w = -1, h = -1, n = -1;
    EXPECT_EQ(AviFileInfo(Win(dir / "a.avi"), w, h, n), 1);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(n, 99);

    AviSpec none;
    none.width = 64;
    none.height = 48;
    WriteBytes(dir / "none.avi", MakeAvi(none));
    // Without any stream the result is 0 and not -1, and the sizes are still filled in from the
    // header.
    EXPECT_EQ(AviFileInfo(Win(dir / "none.avi"), w, h, n), 0);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(n, 0);

    w = h = n = -7;
    // A well-formed RIFF start with another form type: the reader must look at "AVI " and not only
    // at "RIFF".
    WriteBytes(dir / "not.avi", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
    EXPECT_EQ(AviFileInfo(Win(dir / "not.avi"), w, h, n), -1);
    EXPECT_EQ(AviFileInfo(Win(dir / "missing.avi"), w, h, n), -1);
    // The values of -7 must survive both failures, so a caller can keep its defaults when the
    // result is -1.
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);
    EXPECT_EQ(n, -7);
}

} // namespace
