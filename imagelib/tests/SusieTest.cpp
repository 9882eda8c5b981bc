// The Susie bridge against plug-ins built with the tests (tests/plugins/FixturePlugin.c).
#include "Susie.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A full path is needed, because the bridge refuses relative names.
const std::string kFixture = KAVREL_SPI_DIR "/kvfixture.spi";
// Answers SpiInfo and SpiPicInfo but lacks the entry point that SpiPicDraw needs.
const std::string kNoPicture = KAVREL_SPI_DIR "/kvnopicture.spi";

bool IsLoaded(const std::string& path)
{
    // RTLD_NOLOAD returns a handle only for an object that is already loaded, but it also adds a
    // reference. Without the dlclose below, the probe itself would keep the plug-in in memory.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

std::string WriteText(const std::string& name, const std::string& text)
{
    const fs::path p = kavrel_test::TestDir("susie") / name;
    // The stream is a temporary and closes at the end of the statement, so the text is written out
    // before the path is handed to a plug-in.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
}

std::string InfoText(const std::string& plugin, int32_t infoNo, int32_t* rc = nullptr)
{
    // One byte more than the length passed on: the last zero stays in place and ends the string
    // even if all 256 bytes are filled.
    std::array<char, 257> buf{};
    const int32_t r = SpiInfo(plugin.c_str(), infoNo, buf.data(), 256);
    if (rc) *rc = r;
    return std::string(buf.data());
}

} // namespace

TEST(SusieBridge, InformationTextsAndAFreshLoadForEveryCall)
{
    // The probe sees a plug-in that someone holds loaded.
    void* held = dlopen(kFixture.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(held, nullptr) << dlerror();
    EXPECT_TRUE(IsLoaded(kFixture));
    dlclose(held);
    // The later checks mean nothing if the plug-in stays loaded here, so the test stops at once.
    ASSERT_FALSE(IsLoaded(kFixture));
    int32_t rc = 0;
    EXPECT_EQ(InfoText(kFixture, 0, &rc), "00IN");
    // The return value is the length of the text, 4 for "00IN" and 5 for "*.kft"; an information
    // number without text gives 0 and an empty string.
    EXPECT_EQ(rc, 4);
    EXPECT_EQ(InfoText(kFixture, 1), "Kavrel test plug-in");
    EXPECT_EQ(InfoText(kFixture, 2, &rc), "*.kft");
    EXPECT_EQ(rc, 5);
    EXPECT_EQ(InfoText(kFixture, 4, &rc), "");
    EXPECT_EQ(rc, 0);
    // The plug-in's call counter starts again at every call: nothing survives between them.
    EXPECT_EQ(InfoText(kFixture, 100), "1");
    EXPECT_EQ(InfoText(kFixture, 100), "1");
    EXPECT_FALSE(IsLoaded(kFixture));
}

TEST(SusieBridge, PictureInformationGoesToTheCallersRecord)
{
    const std::string file = WriteText("red.kft", "KFT 5 3 FF0000");
    for (int call = 0; call < 2; ++call) {
        SusieInfoRec info;
        // Filled with a pattern, so a field that is not written cannot pass for a right value by
        // chance.
        std::memset(&info, 0xAB, sizeof info);
        ASSERT_EQ(SpiPicInfo(kFixture.c_str(), file.c_str(), &info), 0);
        EXPECT_EQ(info.width, 5);
        EXPECT_EQ(info.height, 3);
        EXPECT_EQ(info.colorDepth, 24);
        // Both rounds must read 1, which shows that the second call carries nothing over from the
        // first.
        EXPECT_EQ(info.x_density, 1) << "call " << call;
    }
    EXPECT_FALSE(IsLoaded(kFixture));
}

TEST(SusieBridge, PictureBlocksBelongToTheCaller)
{
    // The text gives width, height and the colour in hexadecimal, red first.
    const std::string file = WriteText("teal.kft", "KFT 3 2 008080");
    for (int call = 0; call < 2; ++call) {
        void* info = nullptr;
        void* bits = nullptr;
        ASSERT_EQ(SpiPicDraw(kFixture.c_str(), file.c_str(), &info, &bits), 0);
        ASSERT_NE(info, nullptr);
        ASSERT_NE(bits, nullptr);
        // The plug-in is gone; its blocks stay valid and tell how much may be read from them.
        EXPECT_FALSE(IsLoaded(kFixture));
        ASSERT_GE(SpiBlockLength(info), 40u);
        BitmapInfoHeader hd;
        // Copied out, because the block is raw memory and the header is wanted as a typed record.
        std::memcpy(&hd, info, sizeof hd);
        EXPECT_EQ(hd.biWidth, 3);
        EXPECT_EQ(hd.biHeight, 2);
        EXPECT_EQ(hd.biBitCount, 24);
        EXPECT_EQ(hd.biXPelsPerMeter, 1) << "call " << call;
        // Three pixels take 9 bytes, padded to 12 for each of the two rows.
        ASSERT_GE(SpiBlockLength(bits), 2u * 12u);
        const auto* px = static_cast<const uint8_t*>(bits);
        // The offset skips one row of 12 bytes and two pixels of 3 bytes.
        EXPECT_EQ(px[12 + 6], 0x80); // blue of the last pixel of the second row
        EXPECT_EQ(px[12 + 7], 0x80);
        EXPECT_EQ(px[12 + 8], 0x00);
        // The blocks come from the C heap and the caller must release both with free.
        std::free(info);
        std::free(bits);
    }
    EXPECT_EQ(SpiBlockLength(nullptr), 0u);
}

TEST(SusieBridge, PluginFailuresPassThrough)
{
    const std::string notKft = WriteText("plain.txt", "hello");
    const std::string missing = (kavrel_test::TestDir("susie") / "missing.kft").string();
    struct Case { const std::string* file; int32_t rc; };
    // The codes are the plug-in's own, passed on unchanged: 2 for a file that is not in its format
    // and 6 for one that is missing.
    const Case cases[] = {{&notKft, 2}, {&missing, 6}};
    for (const Case& c : cases) {
        // The markers are compared and never followed. They show that a failed call leaves the
        // caller's pointers alone, so there is nothing to free.
        void* info = reinterpret_cast<void*>(0x1111);
        void* bits = reinterpret_cast<void*>(0x2222);
        EXPECT_EQ(SpiPicDraw(kFixture.c_str(), c.file->c_str(), &info, &bits), c.rc);
        EXPECT_EQ(info, reinterpret_cast<void*>(0x1111));
        EXPECT_EQ(bits, reinterpret_cast<void*>(0x2222));
        SusieInfoRec rec{};
        EXPECT_EQ(SpiPicInfo(kFixture.c_str(), c.file->c_str(), &rec), c.rc);
    }
}

TEST(SusieBridge, OnlyAFullPathToALoadableFileLoads)
{
    const fs::path dir = kavrel_test::TestDir("susie");
    const std::string text = WriteText("text.spi", "not a shared object");
    const std::string fifo = (dir / "fifo.spi").string();
    // The folder is shared by the suite and outlives the test: a run again finds its old pipe.
    fs::remove(fifo);
    // Opening a pipe for reading normally waits until a writer appears, so the bridge has to
    // refuse it without such an open, or the test would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = (dir / "folder.spi").string();
    fs::create_directories(folder);
    // A bare name the loader would find in its paths, and relative names it would take from the
    // working folder, are refused all the same.
    const fs::path oldCwd = fs::current_path();
    // The working folder belongs to the whole process. From here on the test uses EXPECT checks,
    // which do not return early, so the line that restores the folder is reached after a failed
    // check too.
    fs::current_path(KAVREL_SPI_DIR);
    // The last two names do exist in the folder just entered, so their refusal comes from the form
    // of the path and not from a missing file.
    const std::string paths[] = {text, fifo, folder, (dir / "missing.spi").string(), "", "libc.so.6",
                                 "kvfixture.spi", "./kvfixture.spi"};
    for (const std::string& p : paths) {
        std::array<char, 8> buf = {'k', 'e', 'p', 't', 0};
        EXPECT_EQ(SpiInfo(p.c_str(), 0, buf.data(), 8), kSpiCannotLoad) << p;
        EXPECT_STREQ(buf.data(), "kept");
        SusieInfoRec rec;
        std::memset(&rec, 0x5A, sizeof rec);
        EXPECT_EQ(SpiPicInfo(p.c_str(), "x.kft", &rec), kSpiCannotLoad) << p;
        // The value is the fill byte 0x5A repeated over a 32-bit field, so the record was not
        // written.
        EXPECT_EQ(rec.width, 0x5A5A5A5A);
        void* info = reinterpret_cast<void*>(0x1111);
        void* bits = reinterpret_cast<void*>(0x2222);
        EXPECT_EQ(SpiPicDraw(p.c_str(), "x.kft", &info, &bits), kSpiCannotLoad) << p;
        EXPECT_EQ(info, reinterpret_cast<void*>(0x1111));
        EXPECT_EQ(bits, reinterpret_cast<void*>(0x2222));
    }
    EXPECT_EQ(SpiInfo(nullptr, 0, nullptr, 0), kSpiCannotLoad);
    fs::current_path(oldCwd);
}

TEST(SusieBridge, MissingEntryPointGivesMinusThreeAndUnloads)
{
    const std::string file = WriteText("blue.kft", "KFT 1 1 0000FF");
    void* info = reinterpret_cast<void*>(0x1111);
    void* bits = reinterpret_cast<void*>(0x2222);
    EXPECT_EQ(SpiPicDraw(kNoPicture.c_str(), file.c_str(), &info, &bits), kSpiNoEntryPoint);
    EXPECT_EQ(info, reinterpret_cast<void*>(0x1111));
    EXPECT_EQ(bits, reinterpret_cast<void*>(0x2222));
    // The plug-in was loaded before the entry point was looked up, so the failing path has to
    // unload it as well.
    EXPECT_FALSE(IsLoaded(kNoPicture));
    // Its other entry points answer.
    EXPECT_EQ(InfoText(kNoPicture, 0), "00IN");
    SusieInfoRec rec{};
    EXPECT_EQ(SpiPicInfo(kNoPicture.c_str(), file.c_str(), &rec), 0);
    EXPECT_EQ(rec.width, 1);
    EXPECT_FALSE(IsLoaded(kNoPicture));
    // A shared object that is no plug-in at all lacks every entry point.
    const std::string lib = KAVREL_BIN_DIR "/libKavrel.so";
    EXPECT_EQ(SpiInfo(lib.c_str(), 0, nullptr, 0), kSpiNoEntryPoint);
    EXPECT_EQ(SpiPicInfo(lib.c_str(), file.c_str(), &rec), kSpiNoEntryPoint);
    EXPECT_EQ(SpiPicDraw(lib.c_str(), file.c_str(), &info, &bits), kSpiNoEntryPoint);
}

TEST(SusieBridge, ExportedByTheLibrary)
{
    void* lib = dlopen(KAVREL_BIN_DIR "/libKavrel.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using InfoFn = decltype(&SpiInfo);
    // The lookup uses the plain name, so the export needs C linkage; a mangled C++ name would give
    // null. Taking the type from the header keeps the pointer in step with the declaration.
    const auto info = reinterpret_cast<InfoFn>(dlsym(lib, "SpiInfo"));
    ASSERT_NE(info, nullptr);
    EXPECT_NE(dlsym(lib, "SpiPicInfo"), nullptr);
    EXPECT_NE(dlsym(lib, "SpiPicDraw"), nullptr);
    std::array<char, 16> buf{};
    EXPECT_EQ(info(kFixture.c_str(), 0, buf.data(), 16), 4);
    EXPECT_STREQ(buf.data(), "00IN");
    // The function pointer is dead once the library is closed, so the call through it must come
    // first.
    dlclose(lib);
}
