// "HFMN" files: header layout, round trips, refusals, and no output file on failure.
#include "FileIO.h"
#include "Huffman.h"
#include "HuffmanSampleData.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kavrel_test;
using Bytes = std::vector<uint8_t>;

namespace {

// Runs the file coder on real files in one test directory and checks the bytes on disk as well as
// the return codes. An input is written with Put, encoded from path to path, decoded again where
// the test calls for it, and read back for comparison. Both coder calls take the output path
// first. The tests share the directory, so their file names differ.
fs::path Dir() { return TestDir("huffman-files"); }

std::string Put(const std::string& name, const Bytes& data) { return WriteFileChecked(Dir() / name, data); }

// The top byte is widened to unsigned before its shift, because 0x80 or more moved up by 24 would
// reach the sign bit of an int. The caller must see to it that at + 3 lies inside b.
uint32_t Le32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

} // namespace

TEST(HuffmanFile, HeaderAndRoundTrip)
{
    const std::string in = Put("abra.txt", {'a', 'b', 'r', 'a', 'c', 'a', 'd', 'a', 'b', 'r', 'a'});
    const std::string coded = (Dir() / "abra.hfmn").string(), back = (Dir() / "abra.out").string();
    ASSERT_EQ(EncodeHuffmanFile(coded.c_str(), in.c_str()), 0);
    const Bytes file = FileBytesChecked(coded);
    // 16 header bytes, then the block: 269 bits of code lengths and 23 code bits make 292 bits,
    // rounded up to 37 bytes. A wrong size ends the test here, before the fixed offsets below are
    // read.
    ASSERT_EQ(file.size(), 16u + 37u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{'H', 'F', 'M', 'N', '0', '1', 0, 0}));
    EXPECT_EQ(Le32(file, 8), 37u);
    EXPECT_EQ(Le32(file, 12), 11u);
    Bytes block(37);
    ASSERT_EQ(EncodeHuffmanBuf(block.data(), 37, FileBytesChecked(in).data(), 11), 37);
    EXPECT_EQ(Bytes(file.begin() + 16, file.end()), block);

    ASSERT_EQ(DecodeHuffmanFile(back.c_str(), coded.c_str()), 0);
    EXPECT_EQ(FileBytesChecked(back), FileBytesChecked(in));
}

TEST(HuffmanFile, RoundTrips)
{
    Bytes all(256);
    for (int v = 0; v < 256; ++v) all[static_cast<size_t>(v)] = static_cast<uint8_t>(v);
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"one-symbol", Bytes(5000, 'z')},
        {"all-256-symbols", all},
        {"one-byte", Bytes{7}},
        {"near-uniform", kavrel_samples::NearUniform(65536)},
        {"catalogue", kavrel_samples::CatalogueLike(1 << 20)},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        const std::string in = Put(std::string(name) + ".bin", data);
        const std::string coded = in + ".hfmn", back = in + ".back";
        ASSERT_EQ(EncodeHuffmanFile(coded.c_str(), in.c_str()), 0);
        ASSERT_EQ(DecodeHuffmanFile(back.c_str(), coded.c_str()), 0);
        EXPECT_EQ(FileBytesChecked(back), data);
    }
}

TEST(HuffmanFile, EmptyInputMakesNoFile)
{
    // 33 coded bytes do not fit the capacity 0 + 0 + 32.
    const std::string in = Put("empty.bin", {});
    const std::string out = (Dir() / "empty.hfmn").string();
    EXPECT_EQ(EncodeHuffmanFile(out.c_str(), in.c_str()), -1);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(EncodeHuffmanFile(out.c_str(), (Dir() / "missing.bin").string().c_str()), -1);
    EXPECT_FALSE(fs::exists(out));
}

TEST(HuffmanFile, BadFilesAreRefusedAndLeaveTheOutputAlone)
{
    const Bytes data = kavrel_samples::CatalogueLike(3000);
    const std::string in = Put("good.bin", data), coded = (Dir() / "good.hfmn").string();
    ASSERT_EQ(EncodeHuffmanFile(coded.c_str(), in.c_str()), 0);
    const Bytes good = FileBytesChecked(coded);

    struct Case {
        const char* name;
        Bytes file;
    };
    std::vector<Case> cases;
    auto variant = [&](const char* name, auto change) {
        // Starts from the intact file again, so that a case holds just its own change.
        Bytes b = good;
        change(b);
        cases.push_back({name, b});
    };
    variant("version 02", [](Bytes& b) { b[5] = '2'; });
    variant("magic", [](Bytes& b) { b[0] = 'R'; });
    variant("coded length 0", [](Bytes& b) { b[8] = b[9] = b[10] = b[11] = 0; });
    // Byte 15 is the top byte of the little-endian length, so 0x80 sets the sign bit.
    variant("uncompressed length negative", [](Bytes& b) { b[15] = 0x80; });
    // 3100 is 0x0C1C, stored as 1C 0C; the two upper bytes are already zero for 3000.
    variant("uncompressed length 100 more", [](Bytes& b) { b[12] = 3100 & 0xFF, b[13] = 3100 >> 8; });
    // Gives 0x7FFFFFFF, the largest positive 32-bit length, which a test for negative values alone
    // lets through.
    variant("uncompressed length far beyond the coded bytes", [](Bytes& b) { b[12] = b[13] = b[14] = 0xFF, b[15] = 0x7F; });
    variant("coded bytes cut off", [](Bytes& b) { b.pop_back(); });
    variant("header only", [](Bytes& b) { b.resize(16); });
    variant("short header", [](Bytes& b) { b.resize(10); });

    const std::string out = (Dir() / "kept.out").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bad = Put("bad.hfmn", c.file);
        // Put back for every case, so that the comparison below shows what this one decode did to
        // an existing file.
        kavrel::WriteFileAtomic(out.c_str(), "old", 3);
        EXPECT_EQ(DecodeHuffmanFile(out.c_str(), bad.c_str()), -1);
        EXPECT_EQ(FileBytesChecked(out), (Bytes{'o', 'l', 'd'}));
    }
    // The reserved bytes are not examined.
    Bytes reserved = good;
    reserved[6] = 0x55;
    const std::string r = Put("reserved.hfmn", reserved);
    // Success replaces the old content that the refused files left in place.
    EXPECT_EQ(DecodeHuffmanFile(out.c_str(), r.c_str()), 0);
    EXPECT_EQ(FileBytesChecked(out), data);
}
