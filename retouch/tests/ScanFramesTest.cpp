/*
 * Feeds hand-made scanner frames to ScanFrames and checks the 24-bit DIB that comes out, or that
 * none does. The calls keep one order: BeginFrame with the description of a frame, Feed with its
 * bytes in pieces, EndFrame, the same again for a further frame, then TakeDib. Assemble runs that
 * path and turns a refusal at any step into an empty vector, so the two table tests need just
 * frames and an expected result. The last two tests call the object directly to see its state
 * between the steps.
 */
#include "ScanFrames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A frame's description with the bytes sent for it. The two need not agree: a case may send fewer
// or more bytes than the description promises.
struct Sent {
    ScanFrame frame;
    std::vector<uint8_t> bytes;
};

// ppl counts the pixels of a row and bpl its bytes; they are separate so that a case can pad its
// rows or make them too short. A lines value of -1 stands for a height not known yet.
ScanFrame Frame(int32_t format, int32_t depth, int32_t ppl, int32_t lines, int32_t bpl, bool last = true)
{
    ScanFrame f;
    f.format = format;
    f.depth = depth;
    f.pixelsPerLine = ppl;
    f.lines = lines;
    f.bytesPerLine = bpl;
    f.lastFrame = last;
    return f;
}

// Sends the frames; the DIB, or empty when a step was refused.
std::vector<uint8_t> Assemble(const std::vector<Sent>& frames, int64_t limit = ScanFrames::kDefaultByteLimit)
{
    ScanFrames s(limit);
    for (const auto& f : frames) {
        if (!s.BeginFrame(f.frame)) return {};
        // In uneven pieces, as a device hands them over.
        for (size_t at = 0; at < f.bytes.size();) {
            // The piece sizes run 1, 2, 1, 2 at offsets 0, 1, 3, 4, cut to what is left, so a row
            // can arrive in parts. The size is at least 1, which lets the loop end.
            const size_t n = std::min<size_t>(f.bytes.size() - at, 1 + at % 3);
            if (!s.Feed(f.bytes.data() + at, n)) return {};
            at += n;
        }
        if (!s.EndFrame()) return {};
    }
    return s.TakeDib();
}

// memcpy reads the field at any alignment, in the machine's byte order, so the values match the
// DIB on a little-endian machine. The caller makes sure that at + 4 bytes exist.
int32_t Le32(const std::vector<uint8_t>& d, size_t at)
{
    int32_t v;
    std::memcpy(&v, d.data() + at, 4);
    return v;
}

// Blue, green, red of the pixel at (x, y) counted from the top, as "BBGGRR" hex.
std::string Pixel(const std::vector<uint8_t>& dib, int x, int y)
{
    const int w = Le32(dib, 4), h = Le32(dib, 8);
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
    // Rows lie bottom up after the 40-byte header, each padded to a multiple of 4 bytes. In a
    // picture 3 wide and 2 high a row takes 9 bytes, padded to 12, so the top row starts at 40 +
    // 12 = 52.
    const uint8_t* p = dib.data() + 40 + stride * static_cast<size_t>(h - 1 - y) + 3 * static_cast<size_t>(x);
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", p[0], p[1], p[2]);
    return text;
}

} // namespace

TEST(ScanFrames, PicturesOfEveryKindComeAs24Bits)
{
    // Two 16-bit samples in the machine's own byte order. The picture keeps their high bytes, 0xFF
    // and 0x80, which gives 0080FF in the 16-bit case.
    uint8_t w16[2], g16[2];
    const uint16_t white = 0xFFEE, grey = 0x8012;
    std::memcpy(w16, &white, 2);
    std::memcpy(g16, &grey, 2);
    // Pixels are listed left to right, upper row first. In "colour 1" the bits go red, green, blue
    // for one pixel after the other: 100 gives 0000FF and 011 gives FFFF00. With one short frame
    // of three, the height falls to the rows that all channels have, here one.
    struct Case {
        const char* name;
        std::vector<Sent> frames;
        int width, height;
        std::vector<std::string> topRowThenBottomRow;
    } cases[] = {
        {"grey 8", {{Frame(ScanFrame::Gray, 8, 2, 2, 2), {0x10, 0x20, 0x30, 0x40}}}, 2, 2, {"101010", "202020", "303030", "404040"}},
        // A set bit is black; bytes past the pixels a row needs are skipped.
        {"grey 1", {{Frame(ScanFrame::Gray, 1, 3, 2, 2), {0b10100000, 0xFF, 0b01000000, 0}}}, 3, 2,
         {"000000", "FFFFFF", "000000", "FFFFFF", "000000", "FFFFFF"}},
        {"colour 8", {{Frame(ScanFrame::Rgb, 8, 2, 1, 6), {0xFF, 0, 0, 0x01, 0x02, 0x03}}}, 2, 1, {"0000FF", "030201"}},
        {"colour 16, high bytes", {{Frame(ScanFrame::Rgb, 16, 1, 1, 6), {w16[0], w16[1], g16[0], g16[1], 0, 0}}}, 1, 1, {"0080FF"}},
        {"colour 1, a set bit is the channel on", {{Frame(ScanFrame::Rgb, 1, 2, 1, 1), {0b10001100}}}, 2, 1, {"0000FF", "FFFF00"}},
        {"three frames fill the channels",
         {{Frame(ScanFrame::Red, 8, 2, 1, 2, false), {0x11, 0x12}},
          {Frame(ScanFrame::Blue, 8, 2, 1, 2, false), {0x31, 0x32}},
          {Frame(ScanFrame::Green, 8, 2, 1, 2, true), {0x21, 0x22}}},
         2, 1, {"312111", "322212"}},
        // A hand scanner's height is known at the end; an unfinished row is dropped.
        {"unknown height", {{Frame(ScanFrame::Gray, 8, 1, -1, 1), {1, 2, 3}}}, 1, 3, {"010101", "020202", "030303"}},
        {"unknown height, half a row left", {{Frame(ScanFrame::Gray, 8, 2, -1, 2), {1, 1, 2}}}, 2, 1, {"010101", "010101"}},
        // A frame that ends early keeps what it sent.
        {"short frame", {{Frame(ScanFrame::Gray, 8, 1, 4, 1), {7, 8}}}, 1, 2, {"070707", "080808"}},
        {"three frames, one short",
         {{Frame(ScanFrame::Red, 8, 1, 2, 1, false), {1, 2}},
          {Frame(ScanFrame::Green, 8, 1, 2, 1, false), {3}},
          {Frame(ScanFrame::Blue, 8, 1, 2, 1, true), {5, 6}}},
         1, 1, {"050301"}},
    };
    for (const auto& c : cases) {
        const auto dib = Assemble(c.frames);
        // Must stop the test here: the header reads below would run past an empty vector.
        ASSERT_FALSE(dib.empty()) << c.name;
        EXPECT_EQ(Le32(dib, 0), 40) << c.name;
        EXPECT_EQ(Le32(dib, 4), c.width) << c.name;
        EXPECT_EQ(Le32(dib, 8), c.height) << c.name;
        // The 16-bit header fields, planes at 12 and bits per pixel at 14, are put together low
        // byte first; the shift binds tighter than the or.
        EXPECT_EQ(dib[12] | dib[13] << 8, 1) << c.name;
        EXPECT_EQ(dib[14] | dib[15] << 8, 24) << c.name;
        const size_t stride = (static_cast<size_t>(c.width) * 3 + 3) / 4 * 4;
        // For the 3 x 2 case the rows take 2 x 12 = 24 bytes, so the DIB has 64 bytes and the
        // image size at offset 20 says 24.
        EXPECT_EQ(dib.size(), 40 + stride * static_cast<size_t>(c.height)) << c.name;
        EXPECT_EQ(static_cast<size_t>(Le32(dib, 20)), stride * static_cast<size_t>(c.height)) << c.name;
        std::vector<std::string> got;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) got.push_back(Pixel(dib, x, y));
        EXPECT_EQ(got, c.topRowThenBottomRow) << c.name;
    }
}

TEST(ScanFrames, DataThatDoesNotHoldTogetherIsRefused)
{
    const std::vector<uint8_t> one(1, 0), six(6, 0);
    // Cases without a limit of their own take the default. The bounds are set one row short: 100 x
    // 100 pixels need 40 + 300 x 100 bytes where 99 rows are allowed, and 400 grey bytes at 4 a
    // row make 100 rows of 12 bytes against the same 99.
    struct Case {
        const char* name;
        std::vector<Sent> frames;
        int64_t limit = ScanFrames::kDefaultByteLimit;
    } cases[] = {
        {"width above 32767", {{Frame(ScanFrame::Gray, 8, 32768, 1, 32768), {}}}},
        {"height above 32767", {{Frame(ScanFrame::Gray, 8, 1, 32768, 1), one}}},
        {"no width", {{Frame(ScanFrame::Gray, 8, 0, 1, 1), one}}},
        {"no height", {{Frame(ScanFrame::Gray, 8, 1, 0, 1), one}}},
        {"height below -1", {{Frame(ScanFrame::Gray, 8, 1, -2, 1), one}}},
        {"rows shorter than their pixels", {{Frame(ScanFrame::Rgb, 8, 2, 1, 5), six}}},
        {"rows too long to hold", {{Frame(ScanFrame::Gray, 8, 1, 1, ScanFrames::kMaxBytesPerLine + 1), {}}}},
        {"depth 4", {{Frame(ScanFrame::Gray, 4, 2, 1, 1), one}}},
        {"an unknown format", {{Frame(5, 8, 1, 1, 1), one}}},
        {"data beyond the rows", {{Frame(ScanFrame::Gray, 8, 1, 1, 1), {1, 2}}}},
        {"more rows than a side may have", {{Frame(ScanFrame::Gray, 8, 1, -1, 1), std::vector<uint8_t>(32768, 9)}}},
        {"a picture beyond the bound", {{Frame(ScanFrame::Rgb, 8, 100, 100, 300), {}}}, 40 + 300 * 99},
        {"an unknown height growing beyond the bound", {{Frame(ScanFrame::Gray, 8, 4, -1, 4), std::vector<uint8_t>(400, 1)}}, 40 + 12 * 99},
        {"no row at all", {{Frame(ScanFrame::Gray, 8, 2, 2, 2), {1}}}},
        {"a later frame of another width",
         {{Frame(ScanFrame::Red, 8, 2, 1, 2, false), {1, 2}}, {Frame(ScanFrame::Green, 8, 3, 1, 3, false), {1, 2, 3}}}},
        {"a later frame with more rows",
         {{Frame(ScanFrame::Red, 8, 1, -1, 1, false), {1}}, {Frame(ScanFrame::Green, 8, 1, -1, 1, false), {1, 2}}}},
        {"a channel twice", {{Frame(ScanFrame::Red, 8, 1, 1, 1, false), one}, {Frame(ScanFrame::Red, 8, 1, 1, 1, false), one}}},
        {"grey after a channel", {{Frame(ScanFrame::Red, 8, 1, 1, 1, false), one}, {Frame(ScanFrame::Gray, 8, 1, 1, 1), one}}},
        {"the last frame leaves a channel empty",
         {{Frame(ScanFrame::Red, 8, 1, 1, 1, false), one}, {Frame(ScanFrame::Blue, 8, 1, 1, 1, true), one}}},
        {"a frame after the last", {{Frame(ScanFrame::Gray, 8, 1, 1, 1), one}, {Frame(ScanFrame::Gray, 8, 1, 1, 1), one}}},
    };
    for (const auto& c : cases) EXPECT_TRUE(Assemble(c.frames, c.limit).empty()) << c.name;
}

TEST(ScanFrames, ARefusedScanStaysRefused)
{
    ScanFrames s;
    ASSERT_TRUE(s.BeginFrame(Frame(ScanFrame::Gray, 8, 1, 1, 1)));
    const uint8_t bytes[] = {1, 2};
    // The frame holds one byte and gets two. From then on the object refuses each further step,
    // even a frame that would be good in a new one.
    EXPECT_FALSE(s.Feed(bytes, 2));
    EXPECT_TRUE(s.Failed());
    EXPECT_FALSE(s.EndFrame());
    EXPECT_FALSE(s.BeginFrame(Frame(ScanFrame::Gray, 8, 1, 1, 1)));
    EXPECT_TRUE(s.TakeDib().empty());
    // Bytes outside a frame are refused too.
    ScanFrames t;
    EXPECT_FALSE(t.Feed(bytes, 1));
    // A frame after the last refuses a whole picture (found by the fuzz target).
    ScanFrames u;
    ASSERT_TRUE(u.BeginFrame(Frame(ScanFrame::Gray, 8, 1, 1, 1)));
    ASSERT_TRUE(u.Feed(bytes, 1));
    ASSERT_TRUE(u.EndFrame());
    EXPECT_TRUE(u.Complete());
    // The picture was complete, yet the surplus frame takes that back: Complete turns false and no
    // DIB is given out.
    EXPECT_FALSE(u.BeginFrame(Frame(ScanFrame::Gray, 8, 1, 1, 1)));
    EXPECT_FALSE(u.Complete());
    EXPECT_TRUE(u.TakeDib().empty());
}

TEST(ScanFrames, TellsHowFarAFrameIs)
{
    ScanFrames s;
    ASSERT_TRUE(s.BeginFrame(Frame(ScanFrame::Gray, 8, 2, 3, 2)));
    // 3 rows of 2 bytes. The count below is in bytes, not rows: 3 bytes are one and a half rows
    // and are reported as 3.
    EXPECT_EQ(s.FrameBytesExpected(), 6);
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_TRUE(s.Feed(bytes, 3));
    EXPECT_EQ(s.FrameBytesReceived(), 3);
    ScanFrames hand;
    ASSERT_TRUE(hand.BeginFrame(Frame(ScanFrame::Gray, 8, 2, -1, 2)));
    // With the height unknown there is no total to expect, which is told by -1 and not by 0.
    EXPECT_EQ(hand.FrameBytesExpected(), -1);
}
