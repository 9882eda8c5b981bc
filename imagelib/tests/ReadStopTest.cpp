// The whole readers, and the reduced and scaled reads of thumbnails, asked to stop: at every point
// where a read looks at the request it ends with no picture, says it was stopped and gives back
// everything it held (the sanitizer build's leak check sees the rest); a request that never comes
// leaves the picture as it was.
#include "Bmp.h"
#include "DibCore.h"
#include "Jpg.h"
#include "Png.h"
#include "ReadStop.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kavrel;
using namespace kavrel_test;

namespace {

fs::path TempDir() { return TestDir("readstop"); }

// A w × h 24-bit picture of a pattern that no row repeats.
DibPtr Pattern(int32_t w, int32_t h)
{
    DibPtr dib(DibNew(w, h, 24, 0));
    uint8_t* bits = DibBits(dib.get());
    const int64_t stride = DibStride(w, 24);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            uint8_t* p = bits + y * stride + 3 * x;
            p[0] = static_cast<uint8_t>(x * 7);
            p[1] = static_cast<uint8_t>(y * 5);
            p[2] = static_cast<uint8_t>(x + y);
        }
    return dib;
}

std::string Saved(const char* name, const std::function<int32_t(const char*, DibHandle)>& save, int32_t w, int32_t h)
{
    const std::string path = (TempDir() / name).string();
    const DibPtr dib = Pattern(w, h);
    EXPECT_EQ(save(path.c_str(), dib.get()), 0) << name;
    return path;
}

// The same BMP made top-down: the height negated (its rows then read in the other order).
std::string TopDown(const std::string& bottomUp)
{
    std::vector<uint8_t> bytes = FileBytes(bottomUp);
    int32_t height = 0;
    std::memcpy(&height, bytes.data() + 22, 4);
    height = -height;
    std::memcpy(bytes.data() + 22, &height, 4);
    const std::string path = bottomUp + ".topdown.bmp";
    WriteBytes(path, bytes);
    return path;
}

// One reader: the read with a request, answering whether it said it was stopped.
using StoppableRead = std::function<DibHandle(const std::string& path, ReadStop* stop, bool& stopped)>;

const StoppableRead kPng = [](const std::string& path, ReadStop* stop, bool& stopped) {
    PngRefusal why = PngRefusal::None;
    const DibHandle d = PngReadFile(path.c_str(), stop, &why);
    stopped = why == PngRefusal::Stopped;
    return d;
};
const StoppableRead kJpg = [](const std::string& path, ReadStop* stop, bool& stopped) {
    JpgRefusal why = JpgRefusal::None;
    const DibHandle d = JpgReadFile(path.c_str(), &why, stop);
    stopped = why == JpgRefusal::Stopped;
    return d;
};
const StoppableRead kBmp = [](const std::string& path, ReadStop* stop, bool& stopped) {
    BmpRefusal why = BmpRefusal::None;
    const DibHandle d = BmpReadFile(path.c_str(), &why, stop);
    stopped = why == BmpRefusal::Stopped;
    return d;
};

// The reduced and scaled reads of thumbnails, by block sides of 2 (a JPEG at the scale that keeps
// at least 8 × 6 pixels).
const StoppableRead kPngReduced = [](const std::string& path, ReadStop* stop, bool& stopped) {
    PngRefusal why = PngRefusal::None;
    int32_t w = 0, h = 0, bits = 0;
    const DibHandle d = PngReadFileReduced(path.c_str(), 2, &w, &h, &bits, stop, &why);
    stopped = why == PngRefusal::Stopped;
    return d;
};
const StoppableRead kBmpReduced = [](const std::string& path, ReadStop* stop, bool& stopped) {
    BmpRefusal why = BmpRefusal::None;
    int32_t w = 0, h = 0, bits = 0;
    const DibHandle d = BmpReadFileReduced(path.c_str(), 2, &w, &h, &bits, &why, stop);
    stopped = why == BmpRefusal::Stopped;
    return d;
};
const StoppableRead kJpgScaled = [](const std::string& path, ReadStop* stop, bool& stopped) {
    JpgRefusal why = JpgRefusal::None;
    const DibHandle d = JpgReadFileScaled(path.c_str(), 8, 6, &why, stop);
    stopped = why == JpgRefusal::Stopped;
    return d;
};

// An 8-bit run-length BMP of rows of literal runs (a new index every pixel), `rows` rows of 254
// pixels: 258 bytes of stream a row.
std::string LiteralRle8(const char* name, int32_t rows)
{
    std::vector<uint8_t> stream;
    for (int32_t y = 0; y < rows; ++y) {
        stream.insert(stream.end(), {0, 254});
        for (int x = 0; x < 254; ++x) stream.push_back(static_cast<uint8_t>(x + y));
        stream.insert(stream.end(), {0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    std::vector<uint8_t> b(54 + 1024, 0);
    const auto put = [&](size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<uint32_t>(b.size() + stream.size()));
    put(10, static_cast<uint32_t>(b.size()));
    put(14, 40);
    put(18, 254);
    put(22, static_cast<uint32_t>(rows));
    b[26] = 1;
    b[28] = 8;
    put(30, 1); // run-length, 8 bits
    put(34, static_cast<uint32_t>(stream.size()));
    put(46, 256);
    for (int i = 0; i < 256; ++i) b[static_cast<size_t>(54 + 4 * i)] = static_cast<uint8_t>(i);
    b.insert(b.end(), stream.begin(), stream.end());
    const std::string path = (TempDir() / name).string();
    WriteBytes(path, b);
    return path;
}

bool SameBlock(DibHandle a, DibHandle b)
{
    const int64_t n = DibTotalSize(DibHeader(a));
    return n == DibTotalSize(DibHeader(b)) &&
           std::memcmp(reinterpret_cast<const void*>(a), reinterpret_cast<const void*>(b), static_cast<size_t>(n)) == 0;
}

} // namespace

TEST(ReadStop, EveryReaderStopsWhereverItIsAskedAndKeepsNothing)
{
    const auto png = [](const char* p, DibHandle d) { return PicIO_PngSave(p, d); };
    const auto jpg = [](const char* p, DibHandle d) { return PicIO_JpgSave(p, d, 90, 0); };
    const auto progressive = [](const char* p, DibHandle d) { return PicIO_JpgSave(p, d, 90, 1); };
    const auto bmp = [](const char* p, DibHandle d) { return PicIO_BmpSave(p, d); };
    const std::string bigBmp = Saved("big.bmp", bmp, 1024, 1024); // three blocks of a MiB
    const fs::path suite = fs::path(KAVREL_FIXTURES) / "pngsuite";
    struct Case {
        const char* name;
        StoppableRead read;
        std::string path;
        int64_t minAsks; // a whole read asks at least this often: it can stop inside its rows
    };
    const Case cases[] = {
        {"png rows", kPng, Saved("rows.png", png, 40, 30), 31},
        {"png interlaced with alpha", kPng, (suite / "basi6a08.png").string(), 7 * 32},
        {"png palette", kPng, (suite / "basn3p04.png").string(), 32},
        {"jpeg baseline", kJpg, Saved("base.jpg", jpg, 64, 48), 3},
        {"jpeg progressive", kJpg, Saved("prog.jpg", progressive, 64, 48), 10},
        {"bmp blocks of rows", kBmp, bigBmp, 3},
        {"bmp top-down", kBmp, TopDown(Saved("small.bmp", bmp, 40, 30)), 15},
        // The reads of pictures too large to hold whole, for their thumbnails.
        {"png reduced", kPngReduced, Saved("reduced.png", png, 40, 30), 30},
        {"png reduced interlaced", kPngReduced, (suite / "basi6a08.png").string(), 32},
        {"bmp reduced rows", kBmpReduced, Saved("reduced.bmp", bmp, 40, 30), 30},
        {"bmp reduced run-length", kBmpReduced, LiteralRle8("reduced-rle8.bmp", 1000), 3}, // 64 KiB of stream a look
        {"bmp reduced top-down", kBmpReduced, TopDown(Saved("reduced-small.bmp", bmp, 40, 30)), 30},
        {"jpeg scaled progressive", kJpgScaled, Saved("scaled.jpg", progressive, 64, 48), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A request that never comes: the picture of the read without one, and how often it asks.
        StopAtAsk never(std::numeric_limits<int64_t>::max());
        bool stopped = true;
        const DibPtr whole(c.read(c.path, &never, stopped));
        ASSERT_TRUE(whole);
        EXPECT_FALSE(stopped);
        const int64_t asks = never.Asks();
        EXPECT_GE(asks, c.minAsks);
        bool plainStopped = true;
        const DibPtr plain(c.read(c.path, nullptr, plainStopped));
        ASSERT_TRUE(plain);
        EXPECT_TRUE(SameBlock(whole.get(), plain.get())) << "the request changes nothing of the picture";

        // Stopped at the first ask, the second, half-way and the last: no picture, stopped,
        // and no ask after the one that stopped it.
        for (const int64_t n : {int64_t{1}, int64_t{2}, asks / 2, asks}) {
            StopAtAsk stop(n);
            bool said = false;
            const DibPtr got(c.read(c.path, &stop, said));
            EXPECT_FALSE(got) << "asked at " << n;
            EXPECT_TRUE(said) << "asked at " << n;
            EXPECT_EQ(stop.Asks(), n);
        }
    }
}

TEST(ReadStop, TheExportsWatchTheCallersFlag)
{
    const DibPtr picture = Pattern(50, 40);
    const std::string png = (TempDir() / "flag.png").string();
    const std::string jpg = (TempDir() / "flag.jpg").string();
    const std::string bmp = (TempDir() / "flag.bmp").string();
    ASSERT_EQ(PicIO_PngSave(png.c_str(), picture.get()), 0);
    ASSERT_EQ(PicIO_JpgSave(jpg.c_str(), picture.get(), 90, 1), 0);
    ASSERT_EQ(PicIO_BmpSave(bmp.c_str(), picture.get()), 0);
    struct Case {
        const char* name;
        std::string path;
        DibHandle (*plain)(const char*);
        DibHandle (*stoppable)(const char*, const int32_t*);
    };
    const Case cases[] = {
        {"png", png, PicIO_PngRead, PicIO_PngReadStoppable},
        {"jpeg", jpg, PicIO_JpgRead, PicIO_JpgReadStoppable},
        {"bmp", bmp, PicIO_BmpRead, PicIO_BmpReadStoppable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DibPtr plain(c.plain(c.path.c_str()));
        ASSERT_TRUE(plain);
        int32_t flag = 0;
        const DibPtr clear(c.stoppable(c.path.c_str(), &flag));
        ASSERT_TRUE(clear);
        EXPECT_TRUE(SameBlock(clear.get(), plain.get()));
        const DibPtr none(c.stoppable(c.path.c_str(), nullptr));
        ASSERT_TRUE(none);
        EXPECT_TRUE(SameBlock(none.get(), plain.get()));
        for (const int32_t set : {1, -1}) {
            flag = set;
            EXPECT_EQ(c.stoppable(c.path.c_str(), &flag), 0u) << "flag " << set;
        }
    }
    // The thumbnails' reads alike: a PNG and a BMP reduced by blocks of 2, a JPEG scaled.
    int32_t w = 0, h = 0, bits = 0;
    struct Thumb {
        const char* name;
        std::function<DibHandle()> plain;
        std::function<DibHandle(const int32_t*)> stoppable;
    };
    const Thumb thumbs[] = {
        {"png reduced", [&] { return PicIO_PngReadReduced(png.c_str(), 2, &w, &h, &bits); },
         [&](const int32_t* stop) { return PicIO_PngReadReducedStoppable(png.c_str(), 2, &w, &h, &bits, stop); }},
        {"bmp reduced", [&] { return PicIO_BmpReadReduced(bmp.c_str(), 2, &w, &h, &bits); },
         [&](const int32_t* stop) { return PicIO_BmpReadReducedStoppable(bmp.c_str(), 2, &w, &h, &bits, stop); }},
        {"jpeg scaled", [&] { return PicIO_JpgReadScaled(jpg.c_str(), 8, 6, &w, &h); },
         [&](const int32_t* stop) { return PicIO_JpgReadScaledStoppable(jpg.c_str(), 8, 6, &w, &h, stop); }},
    };
    for (const Thumb& t : thumbs) {
        SCOPED_TRACE(t.name);
        const DibPtr plain(t.plain());
        ASSERT_TRUE(plain);
        int32_t flag = 0;
        for (const int32_t* stop : {static_cast<const int32_t*>(&flag), static_cast<const int32_t*>(nullptr)}) {
            const DibPtr clear(t.stoppable(stop));
            ASSERT_TRUE(clear);
            EXPECT_TRUE(SameBlock(clear.get(), plain.get()));
        }
        flag = 1;
        EXPECT_EQ(t.stoppable(&flag), 0u);
    }
}
