// Picture analysis: the type trial's thumbnail with its statistics from a 4000 × 3000 JPEG,
// beside the same decode and resampling done by hand with the library (so the ratio shows what
// the trial, the checks and the 24-bit copy add); and the GIF probe of a 64 MiB file beside a
// plain read of the 1 MiB it may look at.
#include "BenchSupport.h"
#include "Dib.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "Jpg.h"
#include "LibraryBinding.h"
#include "Strech.h"
#include "modDataBase.h"
#include "modPicLoad.h"
#include "modPicTypeCtrl.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kavrel_bench::Clock;
using kavrel_bench::PeerTimes;

// A file in the benchmark's temporary folder, which goes when the program ends.
std::string TempName(const char* name)
{
    // The folder is made on the first call and shared by later ones. An empty result must stop the
    // program, because the name would otherwise become "/photo.jpg" at the root of the disk.
    static const std::string folder = kavrel_bench::MakeTempFolder("kavrel-picloadbench");
    if (folder.empty()) std::abort();
    return folder + "/" + name;
}

void DefaultTypes()
{
    DataBase.PicTypes.Clear();
    const char* patterns[] = {"*.bmp", "*.jpg", "*.gif", "*.ico", "*.tif", "*.png"};
    // IDs start at 1 and the patterns at 0, so ID 2 takes patterns[1], "*.jpg".
    for (int32_t id = 1; id <= 6; ++id) {
        PicTypeRec r;
        InitPicTypeRec(r);
        r.ID = id;
        r.StdProg = 1;
        r.nSfx = 1;
        r.SfxList.ReDim(2);
        r.SfxList[0] = patterns[id - 1];
        PutPicType(r);
    }
}

const std::string& Jpeg()
{
    static const std::string host = [] {
        const std::string h = TempName("photo.jpg");
        const DibHandle dib = PicIO_DibCreate(4000, 3000, 24);
        // The pixels begin right after the 40-byte bitmap header, since a 24-bit picture has no
        // palette.
        uint8_t* bits = reinterpret_cast<uint8_t*>(dib) + 40;
        // A row is 4000 × 3 = 12000 bytes, already a multiple of 4, so no padding is needed. Byte
        // x = 100 of row 1 is (703 ^ 3) = 700, stored as 188.
        for (int64_t y = 0; y < 3000; ++y)
            for (int64_t x = 0; x < 12000; ++x) bits[y * 12000 + x] = static_cast<uint8_t>((x * 7 + y * 3) ^ (x >> 5));
        if (PicIO_JpgSave(h.c_str(), dib, 85, 0) != 0) std::abort();
        PicIO_DibFree(dib);
        return h;
    }();
    return host;
}

void BM_AnalizePicFileJpeg4000x3000(benchmark::State& state)
{
    DefaultTypes();
    // This call to Jpeg() also creates the file if need be, which keeps that work out of the timed
    // loop.
    const std::string win = platform::WinPath(Jpeg());
    PeerTimes t;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        PicInfoRec rec{};
        const DibHandle thumb = AnalizePicFile(win, rec);
        const auto t1 = Clock::now();
        const DibHandle src = PicIO_JpgRead(Jpeg().c_str());
        // 64 × 48 keeps the picture's shape: 4000 / 64 and 3000 / 48 are both 62.5.
        const DibHandle dst = PicIO_DibCreate(64, 48, 24);
        StrechStats stats{};
        const int32_t rc = DibStrechInfo(dst, src, &stats);
        const auto t2 = Clock::now();
        // Checks and frees come after t2, so neither side's time includes them.
        if (!thumb || rc != 0 || rec.PicWidth != 4000) state.SkipWithError("analysis failed");
        PicIO_DibFree(thumb);
        PicIO_DibFree(src);
        PicIO_DibFree(dst);
        t.Add(state, t0, t1, t2);
    }
    t.Report(state, "peer: the library's decode and resampling by hand");
}
BENCHMARK(BM_AnalizePicFileJpeg4000x3000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_GifProbe64MiB(benchmark::State& state)
{
    static const std::string host = [] {
        const std::string h = TempName("big.gif");
        std::string bytes = "GIF89a";
        // The lengths 7 and 11 must be given: the literals contain zero bytes, where a string
        // built from a bare pointer would end.
        bytes += std::string("\x01\x00\x01\x00\x00\x00\x00", 7);
        bytes += std::string("\x2C\0\0\0\0\x01\0\x01\0\0\x02", 11);
        // Each turn adds a length byte of 255 and that many data bytes, 256 in all. From the 24
        // bytes above, the file ends at 64 MiB + 24 bytes, with no closing block.
        while (bytes.size() < (size_t{64} << 20)) {
            bytes += '\xFF';
            bytes += std::string(255, '\x11');
        }
        if (platform::host::WriteFileAtomic(h, bytes) != 0) std::abort();
        return h;
    }();
    const std::string win = platform::WinPath(host);
    PeerTimes t;
    // Allocated and zeroed before the loop, so the peer's time holds no allocation of its buffer.
    std::vector<uint8_t> buf(size_t{1} << 20);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        PicInfoRec rec{};
        const int32_t rc = CheckGifFile(win, rec);
        const auto t1 = Clock::now();
        // The peer opens the file inside its timed part because CheckGifFile also starts from
        // nothing but a path.
        platform::host::ReadFile f;
        f.Open(host);
        const int64_t got = f.ReadAt(0, buf.data(), int64_t(buf.size()));
        benchmark::DoNotOptimize(buf.data());
        const auto t2 = Clock::now();
        if (rc != -1 || got != int64_t(buf.size())) state.SkipWithError("probe failed");
        t.Add(state, t0, t1, t2);
    }
    t.Report(state, "peer: a plain read of the first MiB");
}
BENCHMARK(BM_GifProbe64MiB)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

} // namespace

BENCHMARK_MAIN();
