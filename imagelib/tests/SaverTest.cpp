// What every picture saver promises, BMP, JPEG and PNG alike: a save that cannot finish leaves
// the old file as it was and nothing beside it, and a file that cannot be made is a failure.
#include "Bmp.h"
#include "Dib.h"
#include "DibCore.h"
#include "HostFaults.h"
#include "HostFile.h"
#include "Jpg.h"
#include "Png.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

using namespace kavrel;
using namespace kavrel_test;
namespace fs = std::filesystem;

namespace {

struct Saver {
    const char* name;
    const char* extension;
    int32_t (*save)(const char* path, DibHandle dib);
    int32_t cannotCreate; // the result for a file that cannot be made
    int32_t writeFailed;  // the result for a write that fails part-way
};

const Saver kSavers[] = {
    {"bmp", ".bmp", PicIO_BmpSave, -1, -1},
    {"jpg", ".jpg", [](const char* p, DibHandle d) { return PicIO_JpgSave(p, d, 100, 0); }, kJpgSaveCannotCreate,
     kJpgSaveWriteFailed},
    {"png", ".png", PicIO_PngSave, kPngSaveCannotCreate, kPngSaveWriteFailed},
};

// A 24-bit picture of noise: it compresses in no format, so every file of it is large.
DibPtr Noise(int w, int h, uint32_t seed)
{
    DibPtr d{PicIO_DibCreate(w, h, 24)};
    for (int64_t i = 0; i < DibStride(w, 24) * h; ++i)
        DibBits(d.get())[i] = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    return d;
}

} // namespace

TEST(Savers, WriteErrorIsAFailureAndKeepsTheOldFile)
{
    const DibPtr src = Noise(256, 256, 7);
    for (const Saver& s : kSavers) {
        const fs::path dir = TestDir(fs::path("savers") / s.name / "write-error");
        const fs::path target = dir / (std::string("photo") + s.extension);
        const std::vector<uint8_t> old(100, 'x');
        WriteBytes(target, old);

        // Files this process writes may not grow beyond 4 KiB: a disk that fills up mid-write.
        int32_t rc = 0;
        ASSERT_NO_FATAL_FAILURE(WithFileSizeLimit([&] { rc = s.save(target.c_str(), src.get()); })) << s.name;

        EXPECT_EQ(rc, s.writeFailed) << s.name;
        EXPECT_EQ(PicIO_SaveError(), EFBIG) << s.name; // the disk's reason
        EXPECT_EQ(FileBytes(target), old) << s.name;
        EXPECT_EQ(EntriesIn(dir), 1u) << s.name << ": the temporary file is gone";
    }
}

TEST(Savers, UncreatableFileIsAFailure)
{
    const DibPtr src{PicIO_DibCreate(4, 4, 24)};
    for (const Saver& s : kSavers) {
        const fs::path p = TestDir(fs::path("savers") / s.name / "uncreatable") / "no-such-folder" / (std::string("x") + s.extension);
        EXPECT_EQ(s.save(p.c_str(), src.get()), s.cannotCreate) << s.name;
        EXPECT_EQ(PicIO_SaveError(), ENOENT) << s.name;
        EXPECT_FALSE(fs::exists(p)) << s.name;
    }
}

// Why a save failed on the disk, at every step of the atomic writer; a save that went through,
// or one refused before the disk (no picture), says 0.
TEST(Savers, TheDisksReasonIsKeptForTheCaller)
{
    using platform::host::SaveStep;
    const DibPtr src = Noise(64, 64, 3);
    struct Case {
        SaveStep step;
        int error;
    };
    const Case cases[] = {{SaveStep::Create, ENOSPC}, {SaveStep::Write, ENOSPC}, {SaveStep::Sync, EIO},
                          {SaveStep::Rename, EROFS}, {SaveStep::Create, EDQUOT}};
    for (const Saver& s : kSavers) {
        const fs::path dir = TestDir(fs::path("savers") / s.name / "reason");
        const fs::path target = dir / (std::string("photo") + s.extension);
        for (const Case& c : cases) {
            platform::host::FailNextSave(c.step, c.error);
            EXPECT_NE(s.save(target.c_str(), src.get()), 0) << s.name << " " << c.error;
            platform::host::FailNextSave(SaveStep::None, 0);
            EXPECT_EQ(PicIO_SaveError(), c.error) << s.name << " step " << static_cast<int>(c.step);
            EXPECT_FALSE(fs::exists(target)) << s.name;
            EXPECT_EQ(EntriesIn(dir), 0u) << s.name;
        }
        EXPECT_EQ(s.save(target.c_str(), src.get()), 0) << s.name;
        EXPECT_EQ(PicIO_SaveError(), 0) << s.name;
        platform::host::FailNextSave(SaveStep::Write, ENOSPC);
        EXPECT_NE(s.save(target.c_str(), 0), 0) << s.name;
        platform::host::FailNextSave(SaveStep::None, 0);
        EXPECT_EQ(PicIO_SaveError(), 0) << s.name;
        fs::remove(target);
    }
}
