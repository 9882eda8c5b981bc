/*
 * Checks reading whole files and replacing them in one step. WriteFileAtomic does this in one
 * call, while AtomicFile is opened, written to and then committed; until a commit succeeds, the
 * old file must keep its content. The failure tests each use a folder of their own, so counting
 * its entries reveals a leftover temporary file.
 */
#include "FileIO.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace kavrel;
using namespace kavrel_test;

TEST(FileIO, WriteThenReadBack)
{
    const auto p = (TestDir("fileio") / "a.bin").string();
    // The zero in the middle would cut the data short if it were handled as a string.
    const uint8_t data[] = {1, 2, 3, 0, 255};
    ASSERT_TRUE(WriteFileAtomic(p.c_str(), data, sizeof data));
    std::vector<uint8_t> got;
    ASSERT_TRUE(ReadFileBytes(p.c_str(), got));
    EXPECT_EQ(got, std::vector<uint8_t>(data, data + sizeof data));
    EXPECT_FALSE(ReadFileBytes(p.c_str(), got, 4)) << "larger than the bound";
    EXPECT_FALSE(ReadFileBytes(TestDir("fileio").string().c_str(), got)) << "a folder is no file";
    EXPECT_FALSE(ReadFileBytes((TestDir("fileio") / "missing").string().c_str(), got));
}

TEST(FileIO, AbortedWriteLeavesOldFileAndNoTemporary)
{
    const auto dir = TestDir("fileio") / "abort";
    fs::create_directories(dir);
    const auto p = (dir / "keep.bin").string();
    { std::ofstream(p) << "old"; }
    {
        AtomicFile f;
        ASSERT_TRUE(f.Open(p.c_str()));
        f.Write("new content", 11);
        // no Commit: the destructor aborts
    }
    std::vector<uint8_t> got;
    ASSERT_TRUE(ReadFileBytes(p.c_str(), got));
    EXPECT_EQ(std::string(got.begin(), got.end()), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(FileIO, FullDiskIsAFailure)
{
    // The disk fills up part-way through the write: the old file stays and nothing is left over.
    const auto dir = TestDir("fileio") / "full";
    fs::create_directories(dir);
    const auto p = (dir / "keep.bin").string();
    { std::ofstream(p) << "old"; }
    const std::vector<uint8_t> big(64 * 1024, 0x5A);
    // Starts as true, so the false expected below can only come from the call.
    bool wrote = true;
    WithFileSizeLimit([&] { wrote = WriteFileAtomic(p.c_str(), big.data(), big.size()); });
    EXPECT_FALSE(wrote);
    std::vector<uint8_t> got;
    ASSERT_TRUE(ReadFileBytes(p.c_str(), got));
    EXPECT_EQ(std::string(got.begin(), got.end()), "old");
    EXPECT_EQ(EntriesIn(dir), 1u);
    // And streamed in pieces through a stdio stream, as the encoders write.
    AtomicFile f;
    ASSERT_TRUE(f.Open(p.c_str()));
    WithFileSizeLimit([&] {
        // The results of fwrite are ignored on purpose: the stream remembers a failed write, and
        // Commit has to report it.
        for (int i = 0; i < 4; ++i) std::fwrite(big.data(), 1, big.size(), f.File());
        wrote = f.Commit();
    });
    EXPECT_FALSE(wrote);
    ASSERT_TRUE(ReadFileBytes(p.c_str(), got));
    EXPECT_EQ(std::string(got.begin(), got.end()), "old");
    // f is still alive here, so the failed Commit must itself have removed the temporary file,
    // without waiting for the destructor.
    EXPECT_EQ(EntriesIn(dir), 1u);
}
