// The run-length codec: block layout, capacities, damaged blocks and "RUNL" files.
#include "FileIO.h"
#include "Huffman.h"
#include "HuffmanSampleData.h"
#include "Runlen.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kavrel_test;
using Bytes = std::vector<uint8_t>;

namespace {

// Encodes into a buffer of exactly `capacity` bytes (so a sanitizer sees any overrun).
int32_t Encode(Bytes& out, const Bytes& in, uint32_t capacity)
{
    // The fill value keeps unwritten bytes from passing as zeros.
    out.assign(capacity, 0xCC);
    const int32_t n = EncodeRunlenBuf(out.data(), capacity, in.data(), static_cast<uint32_t>(in.size()));
    // On failure the buffer keeps its full capacity and filler, so callers look at the contents
    // after a result of 0 or more.
    if (n >= 0) out.resize(static_cast<size_t>(n));
    return n;
}

int32_t Decode(Bytes& out, const Bytes& in, uint32_t capacity)
{
    out.assign(capacity, 0xCC);
    const int32_t n = DecodeRunlenBuf(out.data(), capacity, in.data(), static_cast<uint32_t>(in.size()));
    if (n >= 0) out.resize(static_cast<size_t>(n));
    return n;
}

Bytes Repeat(const Bytes& unit, int times)
{
    Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

fs::path Dir() { return TestDir("runlen-files"); }

std::string Put(const std::string& name, const Bytes& data) { return WriteFileChecked(Dir() / name, data); }

} // namespace

// A block starts with the escape value and the unit size, 1 or 3. After that, escape, count and
// unit stand for a run, escape and 0 stand for one literal escape byte, and other bytes are
// literals. The escape is the rarest value from 0 to 254, the lowest one on a tie: {0, 0, 0, 0, 5}
// takes 1, as 0 occurs.
TEST(RunlenBuf, EncodedLayout)
{
    Bytes allButOne; // 0..254 three times each, 77 only twice: 77 is the escape
    for (int rep = 0; rep < 3; ++rep)
        for (int v = 0; v < 255; ++v)
            if (!(v == 77 && rep == 0)) allButOne.push_back(static_cast<uint8_t>(v));
    Bytes allEqual; // 0..254 equally often (255 is never the escape)
    for (int v = 0; v < 256; ++v) allEqual.push_back(static_cast<uint8_t>(v));

    struct Case {
        const char* name;
        Bytes in;
        uint32_t capacity;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"eight bytes 41: the last byte stays a literal", Bytes(8, 0x41), 7, {0x00, 0x01, 0x00, 0x07, 0x41, 0x41}},
        {"four triplets", Repeat({1, 2, 3}, 4), 12, {0x00, 0x03, 0x00, 0x03, 1, 2, 3, 1, 2, 3}},
        {"common zero: escape 1", {0, 0, 0, 0, 5}, 7, {0x01, 0x01, 0x01, 0x04, 0x00, 0x05}},
        {"three equal bytes stay literals", {9, 9, 9, 7}, 8, {0x00, 0x01, 9, 9, 9, 7}},
        {"four equal bytes make a run", {9, 9, 9, 9, 7}, 8, {0x00, 0x01, 0x00, 0x04, 9, 7}},
        {"empty input", {}, 2, {0x00, 0x01}},
        {"one byte", {0x00}, 4, {0x01, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        ASSERT_EQ(Encode(out, c.in, c.capacity), static_cast<int32_t>(c.expected.size()));
        EXPECT_EQ(out, c.expected);
    }
    Bytes out;
    // No runs: every byte is a literal, and each of the two escape values costs two bytes.
    ASSERT_EQ(Encode(out, allButOne, 2000), static_cast<int32_t>(2 + allButOne.size() + 2));
    EXPECT_EQ(out[0], 77);
    EXPECT_EQ(out[1], 1);
    // An escape value in the data is written as 77, 0, here between its neighbours 76 and 78. The
    // first pass over the values left 77 out, so the pattern must occur twice.
    const Bytes escaped = {76, 77, 0, 78};
    int found = 0;
    // The search begins after the two header bytes, and the step past each match keeps it from
    // being found again.
    for (auto it = out.begin() + 2; (it = std::search(it, out.end(), escaped.begin(), escaped.end())) != out.end(); ++it)
        ++found;
    EXPECT_EQ(found, 2);
    // All values tie, so the lowest, 0, becomes the escape.
    ASSERT_GT(Encode(out, allEqual, 2000), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 1);
}

TEST(RunlenBuf, CapacityStaysAboveTheOutput)
{
    Bytes out;
    // The block takes 6 bytes and needs a capacity of 7. Empty input is the exception: its two
    // header bytes may fill a capacity of 2, as the layout cases show.
    EXPECT_EQ(Encode(out, Bytes(8, 0x41), 6), -1);
    EXPECT_EQ(Encode(out, Bytes(8, 0x41), 7), 6);
    EXPECT_EQ(Encode(out, Bytes(8, 0x41), 1), -1);
    EXPECT_EQ(Encode(out, {}, 1), -1);
    EXPECT_EQ(Encode(out, {0x00}, 3), -1) << "a literal needs the written length plus one below the capacity";
    EXPECT_EQ(Encode(out, {0x00}, 4), 3);
}

TEST(RunlenBuf, DecodesRunsAndRefusesDamage)
{
    Bytes out;
    // Runs must end below the capacity, while literals may reach it. This fits the encoder, which
    // leaves the last unit of a closing run as literals, so a block still decodes into a buffer of
    // exactly the original size.
    EXPECT_EQ(Decode(out, {0x00, 0x01, 0x00, 0x05, 0x41}, 5), -1) << "the run would reach the capacity";
    ASSERT_EQ(Decode(out, {0x00, 0x01, 0x00, 0x05, 0x41}, 6), 5);
    EXPECT_EQ(out, Bytes(5, 0x41));
    // Escape 7, unit size 3: the run gives 1, 2, 3 twice, the pair 7, 0 gives a literal 7, and 9
    // stands for itself, 8 bytes in all.
    ASSERT_EQ(Decode(out, {0x07, 0x03, 0x07, 0x02, 1, 2, 3, 0x07, 0x00, 9}, 20), 8);
    EXPECT_EQ(out, (Bytes{1, 2, 3, 1, 2, 3, 7, 9}));
    ASSERT_EQ(Decode(out, {0x07, 0x01, 0x07, 0x01, 4}, 2), 1) << "a count of 1 is accepted";
    // A block with nothing but its header decodes to nothing, so a capacity of 0 is enough.
    ASSERT_EQ(Decode(out, {0x07, 0x01}, 0), 0);
    EXPECT_EQ(Decode(out, {0x07, 0x01, 5}, 0), -1);
    ASSERT_EQ(Decode(out, {0x07, 0x01, 5}, 1), 1) << "literals may fill the capacity";
    EXPECT_EQ(Decode(out, {0x07}, 10), -1);
    EXPECT_EQ(Decode(out, {}, 10), -1);
    EXPECT_EQ(Decode(out, {0x07, 0x01, 0x07}, 10), -1) << "escape as the last byte";
    EXPECT_EQ(Decode(out, {0x07, 0x03, 0x07, 0x02, 1, 2}, 10), -1) << "fewer than three bytes after the count";
    // 255 units of 255 bytes make 65025, which fits into 70000. The capacity is thus not the
    // reason for the refusal; the single byte left after the count is.
    EXPECT_EQ(Decode(out, {0x07, 0xFF, 0x07, 0xFF, 1}, 70000), -1) << "a unit longer than the input";
}

TEST(RunlenBuf, RoundTripsWithCapacityOfTheInput)
{
    Bytes pixels; // a small palette picture: flat areas and dithered rows
    kavrel_samples::Lcg rnd(9);
    // The upper half has flat stretches of 16 equal bytes, the lower half random values from 0 to
    // 3.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) pixels.push_back(static_cast<uint8_t>(y < 32 ? (x / 16) : (rnd.Next() % 4)));
    Bytes rgb; // a 24-bit picture with flat runs of triplets
    for (int i = 0; i < 3000; ++i) {
        // Each shade lasts for 97 triplets. Neighbouring bytes always differ, so no single-byte
        // runs exist and the gain has to come from a unit size of 3.
        const uint8_t shade = static_cast<uint8_t>(i / 97);
        rgb.insert(rgb.end(), {shade, static_cast<uint8_t>(shade + 1), 200});
    }
    Bytes escapes(600); // the escape value appears too
    // From byte 50 on, the zero at every seventh place cuts the runs to six bytes at most.
    for (size_t i = 0; i < escapes.size(); ++i) escapes[i] = static_cast<uint8_t>(i % 7 == 0 ? 0 : i / 50);
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"palette", pixels},
        {"triplets", rgb},
        {"escapes", escapes},
        {"long run", Bytes(100000, 3)},
        {"catalogue", kavrel_samples::CatalogueLike(20000)},
    };
    for (const auto& [name, in] : cases) {
        SCOPED_TRACE(name);
        Bytes block, back;
        // With the input size as capacity, success means that the block came out smaller than the
        // data. The 100000 equal bytes also need hundreds of runs, since a count is one byte.
        const int32_t n = Encode(block, in, static_cast<uint32_t>(in.size()));
        ASSERT_GT(n, 0);
        ASSERT_EQ(Decode(back, block, static_cast<uint32_t>(in.size())), static_cast<int32_t>(in.size()));
        EXPECT_EQ(back, in);
    }
    Bytes block;
    EXPECT_EQ(Encode(block, kavrel_samples::NearUniform(5000), 5000), -1) << "no gain, no block";
}

TEST(RunlenBuf, ArrayForm)
{
    const Bytes in(8, 0x41);
    Bytes out(6, 0xCC);
    EXPECT_EQ(EncodeRunlenBuf2(nullptr, 6, 100, in.data(), 8, 8), -1);
    EXPECT_EQ(EncodeRunlenBuf2(out.data(), 6, 100, nullptr, 8, 8), -1);
    EXPECT_EQ(EncodeRunlenBuf2(out.data(), 6, 100, in.data(), 7, 8), -1) << "length beyond the input array";
    // The block would fit into the stated capacity of 100, so this failure shows that the smaller
    // of array length and capacity counts.
    EXPECT_EQ(EncodeRunlenBuf2(out.data(), 6, 100, in.data(), 8, 8), -1) << "capacity cut to the 6-byte array";
    Bytes room(7);
    ASSERT_EQ(EncodeRunlenBuf2(room.data(), 7, 100, in.data(), 8, 8), 6);
    EXPECT_EQ(Bytes(room.begin(), room.begin() + 6), (Bytes{0x00, 0x01, 0x00, 0x07, 0x41, 0x41}));
}

TEST(RunlenFile, HeaderAndRoundTrip)
{
    const Bytes data = Repeat({10, 20, 30}, 500);
    const std::string in = Put("tri.bin", data), coded = in + ".runl", back = in + ".back";
    ASSERT_EQ(EncodeRunlenFile(coded.c_str(), in.c_str()), 0);
    const Bytes file = FileBytesChecked(coded);
    Bytes block;
    // The file must carry the same block that the buffer function makes with the input size as
    // capacity.
    const int32_t n = Encode(block, data, static_cast<uint32_t>(data.size()));
    ASSERT_GT(n, 0);
    Bytes expected = {'R', 'U', 'N', 'L', '0', '1', 0, 0};
    // The coded length comes first, then the original length, both low byte first: 1500 is stored
    // as DC 05 00 00. The block follows at byte 16.
    for (uint32_t v : {static_cast<uint32_t>(n), static_cast<uint32_t>(data.size())})
        for (int i = 0; i < 4; ++i) expected.push_back(static_cast<uint8_t>(v >> (8 * i)));
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(file, expected);
    ASSERT_EQ(DecodeRunlenFile(back.c_str(), coded.c_str()), 0);
    EXPECT_EQ(FileBytesChecked(back), data);
}

TEST(RunlenFile, FailuresMakeNoFile)
{
    const std::string noise = Put("noise.bin", kavrel_samples::NearUniform(4000));
    const std::string empty = Put("empty.bin", {});
    const std::string out = (Dir() / "none.runl").string();
    EXPECT_EQ(EncodeRunlenFile(out.c_str(), noise.c_str()), -1) << "incompressible";
    EXPECT_EQ(EncodeRunlenFile(out.c_str(), empty.c_str()), -1);
    EXPECT_EQ(EncodeRunlenFile(out.c_str(), (Dir() / "missing").string().c_str()), -1);
    // One check after the three calls is enough, because all of them were given the same output
    // path.
    EXPECT_FALSE(fs::exists(out));

    const Bytes data(1000, 5);
    const std::string in = Put("fives.bin", data), coded = in + ".runl";
    ASSERT_EQ(EncodeRunlenFile(coded.c_str(), in.c_str()), 0);
    const Bytes good = FileBytesChecked(coded);
    std::vector<std::pair<const char*, Bytes>> bad;
    // Each variant starts from a fresh copy of the good file, so it carries one kind of damage and
    // no other. Byte 5 belongs to the version, bytes 8 to 11 hold the coded length and bytes 12 to
    // 15 the original length.
    auto variant = [&](const char* name, auto change) {
        Bytes b = good;
        change(b);
        bad.emplace_back(name, b);
    };
    variant("version 02", [](Bytes& b) { b[5] = '2'; });
    variant("Huffman magic", [](Bytes& b) { b[0] = 'H', b[1] = 'F', b[2] = 'M', b[3] = 'N'; });
    // The header now promises 999 bytes while the block still yields 1000.
    variant("stored length one less", [](Bytes& b) { --b[12]; });
    // This makes the length 0x7FFFFFFF, the largest value a signed 32-bit integer can hold.
    variant("stored length far beyond", [](Bytes& b) { b[12] = b[13] = b[14] = 0xFF, b[15] = 0x7F; });
    // The header keeps the old coded length, which is now one more than the bytes that follow it.
    variant("coded bytes cut off", [](Bytes& b) { b.pop_back(); });
    variant("coded length 0", [](Bytes& b) { b[8] = b[9] = b[10] = b[11] = 0; });
    const std::string kept = (Dir() / "kept.out").string();
    for (const auto& [name, file] : bad) {
        SCOPED_TRACE(name);
        const std::string p = Put("bad.runl", file);
        // The old content is written again for every variant, so a decoder that replaced or
        // emptied the target is caught by the case that did it.
        kavrel::WriteFileAtomic(kept.c_str(), "old", 3);
        EXPECT_EQ(DecodeRunlenFile(kept.c_str(), p.c_str()), -1);
        EXPECT_EQ(FileBytesChecked(kept), (Bytes{'o', 'l', 'd'}));
    }
}
