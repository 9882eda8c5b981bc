#include "MemoryFacts.h"
#include "MemoryLimit.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace platform;

TEST(MemoryFacts, MemAvailableLineReadsInBytes)
{
    struct Case {
        const char* text;
        int64_t bytes;
    };
    const Case cases[] = {
        {"MemTotal:       24000000 kB\nMemFree:        16000000 kB\nMemAvailable:   18874368 kB\nBuffers: 1 kB\n",
         int64_t{18874368} * 1024},
        {"MemAvailable: 0 kB", 0},                          // the last line, without its newline
        {"MemTotal: 5 kB\nMemFree: 4 kB\n", -1},            // an old kernel without the estimate
        {"MemAvailable:   12 MB\n", -1},                    // a unit never written is no figure
        {"MemAvailable:   -5 kB\n", -1},
        {"MemAvailable:   lots kB\n", -1},
        {"XMemAvailable: 7 kB\nMemAvailable: 8 kB\n", 8 * 1024}, // the key starts its line
        {"MemAvailable: 99999999999999999999 kB\n", -1},     // beyond 64 bits
        {"MemAvailable: 9007199254740993 kB\n", -1},         // bytes beyond 64 bits
        {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(MemAvailableOf(c.text), c.bytes) << c.text;
}

TEST(MemoryFacts, TheMachinesFigureAndATestsFigure)
{
    SetAvailableMemoryForTests(std::nullopt);
    // Every Linux since 3.14 writes the estimate: a machine running the tests has some memory.
    EXPECT_GT(AvailableMemory(), 0);
    SetAvailableMemoryForTests(int64_t{12345});
    EXPECT_EQ(AvailableMemory(), 12345);
    SetAvailableMemoryForTests(int64_t{-1});
    EXPECT_EQ(AvailableMemory(), -1);
    SetAvailableMemoryForTests(std::nullopt);
    EXPECT_GT(AvailableMemory(), 0);
}
