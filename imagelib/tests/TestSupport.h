// Helpers the picture-library tests share: folders below
// the test root, whole files as bytes, pictures and bitmaps built in memory, and a file-size
// limit that makes the disk look full.
#pragma once

#include "Dib.h"
#include "DibCore.h"
#include "FileIO.h"
#include "FileSizeLimit.h"
#include "HostFile.h"
#include "KavrelApi.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kavrel_test {

using kavrel::DibPtr;

using Bgr = std::array<uint8_t, 3>;

// The folder `sub` below the test root (KAVREL_TEST_ROOT), made when missing.
inline std::filesystem::path TestDir(const std::filesystem::path& sub)
{
    const std::filesystem::path p = std::filesystem::path(platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("/tmp")) / sub;
    std::filesystem::create_directories(p);
    return p;
}

// The bytes of a file; none when it cannot be read.
inline std::vector<uint8_t> FileBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes of a file through the library's reader; a test failure when it cannot be read.
inline std::vector<uint8_t> FileBytesChecked(const std::filesystem::path& p)
{
    std::vector<uint8_t> out;
    EXPECT_TRUE(kavrel::ReadFileBytes(p.c_str(), out)) << p.string();
    return out;
}

inline void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes)
{
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Writes the file through the library's atomic write (a test failure when that fails) and gives
// its path.
inline std::string WriteFileChecked(const std::filesystem::path& p, const std::vector<uint8_t>& data)
{
    const std::string path = p.string();
    EXPECT_TRUE(kavrel::WriteFileAtomic(path.c_str(), data.data(), data.size()));
    return path;
}

inline size_t EntriesIn(const std::filesystem::path& dir)
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

// Blue, green, red of pixel (x, y) of a 24-bit picture, y counting rows in memory (bottom-up).
inline Bgr PixelAt(DibHandle d, int x, int y)
{
    const uint8_t* p = kavrel::DibBits(d) + y * kavrel::DibStride(kavrel::DibHeader(d)->biWidth, 24) + 3 * x;
    return {p[0], p[1], p[2]};
}

// The fields every picture the library makes carries: a 40-byte header of one plane, of the
// given size and depth.
inline void ExpectHeader(const BitmapInfoHeader* h, int32_t width, int32_t height, int bitCount)
{
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biWidth, width);
    EXPECT_EQ(h->biHeight, height);
    EXPECT_EQ(h->biPlanes, 1);
    EXPECT_EQ(h->biBitCount, bitCount);
}

// Entry i of a table of blue, green, red, reserved entries.
inline Bgr Entry(const uint8_t* table, int i) { return {table[4 * i], table[4 * i + 1], table[4 * i + 2]}; }

// A picture in memory, built like a caller would: 40-byte header, `table`, then `pixels`.
inline DibHandle MakeDib(int32_t w, int32_t h, int bits, uint32_t clrUsed, uint32_t compression,
                         const std::vector<uint8_t>& table, const std::vector<uint8_t>& pixels)
{
    const DibHandle d = kavrel::DibAlloc(static_cast<int64_t>(40 + table.size() + pixels.size()));
    auto* hd = kavrel::DibHeader(d);
    *hd = BitmapInfoHeader{};
    hd->biSize = 40;
    hd->biWidth = w;
    hd->biHeight = h;
    hd->biPlanes = 1;
    hd->biBitCount = static_cast<uint16_t>(bits);
    hd->biCompression = compression;
    hd->biSizeImage = static_cast<uint32_t>(pixels.size());
    hd->biClrUsed = clrUsed;
    auto* p = reinterpret_cast<uint8_t*>(d) + 40;
    if (!table.empty()) std::memcpy(p, table.data(), table.size());
    if (!pixels.empty()) std::memcpy(p + table.size(), pixels.data(), pixels.size());
    return d;
}

// A top-down BGR888 bitmap as the programs hand it over.
struct Bitmap {
    std::vector<uint8_t> bits;
    KavrelBitmap rec{};
    Bitmap(int w, int h, int stride) : bits(static_cast<size_t>(stride) * h, 0) { rec = {w, h, stride, bits.data()}; }
    uint8_t* At(int x, int yTop) { return bits.data() + yTop * rec.stride + 3 * x; }
};

} // namespace kavrel_test
