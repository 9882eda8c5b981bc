// The whole readers asked to stop: at every point where a read looks at the request it ends with
// no picture, says it was stopped and gives back everything it held (the sanitizer build's leak
// check sees the rest); a request that never comes leaves the picture as it was.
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
}
