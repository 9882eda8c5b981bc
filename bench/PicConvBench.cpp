// The batch conversion of 20 photographs of 6000 × 4000 (24 MP) to JPEG, to PNG in 256 colours
// and to TIFF: the whole run per format, split into loading, reduction and writing measured
// step by step over the same files, and the process's peak resident size after the format's
// runs (run one format per process, --benchmark_filter, for a figure of its own). The JPEG run
// is raced by a plain libjpeg-turbo decode and encode of the same files in the same run.
#include "BenchCatalogue.h"
#include "BenchSupport.h"
#include "HugeFiles.h"

#include "Bmp256.h"
#include "Dib.h"
#include "DriveTable.h"
#include "Jpg.h"
#include "Png.h"
#include "SystemServices.h"
#include "TiffSubset.h"
#include "fomPicConv.h"
#include "modFolderCtrl.h"
#include "modPicLoad.h"
#include "../imagelib/tests/ReferenceJpeg.h"

#include <QApplication>

#include <jpeglib.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000, kHeight = 4000, kPhotos = 20;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "PicConvBench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kavrel_bench::UseBenchRuntimeDir();
    static QApplication app(argc, argv);
    return app;
}

const std::string& Root()
{
    static const std::string* root = [] {
        auto* home = new std::string(kavrel_bench::UseBenchHome());
        if (home->empty()) std::abort();
        return home;
    }();
    return *root;
}

void WritePhoto(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    kavrel_bench::WritePhotoJpeg(f, kWidth, kHeight);
    std::fclose(f);
}

// 20 analysed photographs in B:\conv; their IDs.
const std::vector<int32_t>& Photos()
{
    static std::vector<int32_t> FIDs = [] {
        App();
        std::filesystem::create_directories(Root() + "/DataBase");
        std::filesystem::create_directories(Root() + "/disk/conv");
        std::filesystem::create_directories(Root() + "/disk/out");
        SetDataBasePath();
        // Type IDs name the readers: 2 is the JPEG reader.
        kavrel_bench::FreshCatalogue({{"Bitmap", "*.bmp"}, {"JPEG", "*.jpg"}}, Root() + "/disk");
        AddFolder(kavrel_bench::DiskWin() + "\\conv", -1);
        WritePhoto(Root() + "/disk/conv/p00.jpg");
        std::vector<int32_t> v;
        for (int i = 0; i < kPhotos; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "p%02d.jpg", i);
            if (i > 0) std::filesystem::copy_file(Root() + "/disk/conv/p00.jpg", Root() + "/disk/conv/" + name);
            const int32_t FID = FL_AddFile(std::string(kavrel_bench::DiskWin() + "\\conv\\") + name);
            FL_PicAnalize(FID);
            v.push_back(FID);
        }
        return v;
    }();
    return FIDs;
}

// The new files of a run, taken away between iterations.
void RemoveOutputs()
{
    for (const auto& e : std::filesystem::directory_iterator(Root() + "/disk/conv"))
        if (e.path().filename().string().find(' ') != std::string::npos || e.path().extension() != ".jpg")
            std::filesystem::remove(e.path());
}

// The plain peer: libjpeg-turbo decodes each file to RGB rows and encodes them at quality 80.
void PlainJpegConvert(const std::string& in, const std::string& out)
{
    const int w = kWidth, h = kHeight;
    uint8_t* rgb = kavrel_reference::PlainJpegDecode(in.c_str(), JCS_RGB, 3, 1);
    if (!rgb) std::abort();
    FILE* f = std::fopen(out.c_str(), "wb");
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 80, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = rgb + static_cast<size_t>(c.next_scanline) * static_cast<size_t>(w) * 3;
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    std::free(rgb);
}

double PeakMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

fomPicConv::ConvOptions Format(int format)
{
    fomPicConv::ConvOptions o;
    o.format = format;
    o.value = format == 1 ? 80 : format == 2 ? 1 : 0;
    o.policy = 1;
    return o;
}

// range(0): 1 JPEG, 2 PNG 256 colours, 3 TIFF full colour.
void BM_Convert20Photos(benchmark::State& state)
{
    const auto& FIDs = Photos();
    const int format = static_cast<int>(state.range(0));
    const fomPicConv::ConvOptions o = Format(format);
    kavrel_bench::EnterBox box;
    platform::MessageBoxService* old = platform::SetMessageBoxService(&box);
    fomPicConv dialog;
    dialog.Prepare(FIDs, kPhotos, {}, 0);
    kavrel_bench::PeerTimes times;
    double load = 0, reduce = 0, write = 0;
    for (auto _ : state) {
        const auto t0 = kavrel_bench::Clock::now();
        const int32_t k = dialog.ConvertFiles(FIDs, kPhotos, o);
        const auto t1 = kavrel_bench::Clock::now();
        if (format == 1)
            for (int i = 0; i < kPhotos; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "p%02d.jpg", i);
                PlainJpegConvert(Root() + "/disk/conv/" + name, Root() + "/disk/out/" + name);
            }
        const auto t2 = kavrel_bench::Clock::now();
        if (k != kPhotos) state.SkipWithError("not every photo was converted");
        times.Add(state, t0, t1, format == 1 ? t2 : t1);
        RemoveOutputs();

        // The same work step by step, for the split.
        for (const int32_t FID : FIDs) {
            PicInfoRec info;
            FL_GetPicInfo(info, FID);
            const auto s0 = kavrel_bench::Clock::now();
            const DibHandle dib = LoadPicByType(FL_GetPath(FID), info, 0x00FFFFFF);
            const auto s1 = kavrel_bench::Clock::now();
            DibHandle reduced = 0;
            if (format == 2) reduced = PicIO_Bmp256(dib);
            const auto s2 = kavrel_bench::Clock::now();
            const std::string out = Root() + "/disk/out/step" + fomPicConv::kExtensions[static_cast<size_t>(format)];
            if (format == 1) PicIO_JpgSave(out.c_str(), dib, 80, 0);
            if (format == 2) PicIO_PngSave(out.c_str(), reduced);
            if (format == 3) SaveTiff24(dib, kavrel_bench::DiskWin() + "\\out\\step.tif");
            const auto s3 = kavrel_bench::Clock::now();
            if (reduced) PicIO_DibFree(reduced);
            PicIO_DibFree(dib);
            load += kavrel_bench::Seconds(s0, s1);
            reduce += kavrel_bench::Seconds(s1, s2);
            write += kavrel_bench::Seconds(s2, s3);
        }
    }
    platform::SetMessageBoxService(old);
    if (format == 1) times.Report(state, "peer: libjpeg-turbo decode + encode");
    state.counters["load_ms"] = benchmark::Counter(load * 1000, benchmark::Counter::kAvgIterations);
    state.counters["reduce_ms"] = benchmark::Counter(reduce * 1000, benchmark::Counter::kAvgIterations);
    state.counters["write_ms"] = benchmark::Counter(write * 1000, benchmark::Counter::kAvgIterations);
    state.counters["peak_rss_mib"] = PeakMiB();
}
BENCHMARK(BM_Convert20Photos)->Arg(1)->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
