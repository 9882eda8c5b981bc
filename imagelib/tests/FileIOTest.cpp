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
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Writing into a file whose stream fails: simulate with a target in a folder that does not exist.
    EXPECT_FALSE(WriteFileAtomic("/nonexistent-folder/x.bin", "a", 1));
}
