// Every reader of the project, handed a FIFO, a folder or a device where a file should be,
// fails at once: nothing waits for a writer that never comes or reads an endless device.
#include "modDataBase.h"

#include "Bmp.h"
#include "Dib.h"
#include "DibCore.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "Huffman.h"
#include "Jpg.h"
#include "Png.h"
#include "Runlen.h"
#include "modDirList.h"
#include "modStdLib.h"
#include "modVolumeCtrl.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct Reader {
    const char* name;
    // True when the reader reports a failure for the host path.
    std::function<bool(const std::string& host)> fails;
};

std::vector<Reader> EveryReader(const fs::path& out)
{
    const std::string o = out.string();
    const auto win = [](const std::string& host) { return platform::WinPath(host); };
    int32_t w = 0, h = 0, b = 0;
    return {
        {"PicIO_BmpInfo", [=](const std::string& p) mutable { return PicIO_BmpInfo(p.c_str(), &w, &h, &b) != 0; }},
        {"PicIO_BmpRead", [](const std::string& p) { return !kavrel::DibPtr(PicIO_BmpRead(p.c_str())); }},
        {"PicIO_JpgInfo", [=](const std::string& p) mutable { return PicIO_JpgInfo(p.c_str(), &w, &h, &b) != 0; }},
        {"PicIO_JpgRead", [](const std::string& p) { return !kavrel::DibPtr(PicIO_JpgRead(p.c_str())); }},
        {"PicIO_PngInfo", [=](const std::string& p) mutable { return PicIO_PngInfo(p.c_str(), &w, &h, &b) != 0; }},
        {"PicIO_PngRead", [](const std::string& p) { return !kavrel::DibPtr(PicIO_PngRead(p.c_str())); }},
        {"EncodeHuffmanFile", [o](const std::string& p) { return EncodeHuffmanFile(o.c_str(), p.c_str()) != 0; }},
        {"DecodeHuffmanFile", [o](const std::string& p) { return DecodeHuffmanFile(o.c_str(), p.c_str()) != 0; }},
        {"EncodeRunlenFile", [o](const std::string& p) { return EncodeRunlenFile(o.c_str(), p.c_str()) != 0; }},
        {"DecodeRunlenFile", [o](const std::string& p) { return DecodeRunlenFile(o.c_str(), p.c_str()) != 0; }},
        {"ReadRecordFile(main)", [=](const std::string& p) { DataBaseRec r; return !ReadRecordFile(win(p), r); }},
        {"ReadRecordFile(side)", [=](const std::string& p) { FileDBRec r; return !ReadRecordFile(win(p), r); }},
        {"ReadTextFile", [=](const std::string& p) { return ReadTextFile(win(p), "default") == "default"; }},
        {"IsTextInFile", [=](const std::string& p) { return !IsTextInFile(win(p), "x"); }},
        {"ReadIconData", [=](const std::string& p) { std::string b; return ReadIconData(b, win(p), 0, 4) == -1; }},
    };
}

} // namespace

TEST(NonRegularInput, EveryReaderFailsWithinASecond)
{
    const fs::path dir = fs::path(platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("/tmp")) / "nonregular";
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path out = dir / "out.bin";
    for (const fs::path& input : {fifo, dir / "folder", fs::path("/dev/zero")}) {
        for (const Reader& r : EveryReader(out)) {
            SCOPED_TRACE(std::string(r.name) + " on " + input.string());
            auto result = std::async(std::launch::async, r.fails, input.string());
            if (result.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
                ADD_FAILURE() << "still waiting after a second";
                // Give the reader a writer that ends at once, so that the test can go on.
                if (input == fifo) std::ofstream{fifo};
            }
            EXPECT_TRUE(result.get()) << "reported success";
            EXPECT_FALSE(fs::exists(out)) << "an output file was made";
        }
    }
}
