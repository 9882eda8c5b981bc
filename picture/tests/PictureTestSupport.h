// Helpers the picture tests share: a temporary folder, pictures made with the library's
// objects, pixel access, and running the outside tools the tests compare against.
#pragma once

#include "Bmp.h"
#include "Dib.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "LibraryBinding.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace picture_test {

namespace fs = std::filesystem;

// Owns a picture handle of the library heap.
struct Dib {
    DibHandle h = 0;
    Dib() = default;
    explicit Dib(DibHandle d) : h(d) {}
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;
    ~Dib() { PicIO_DibFree(h); }
    explicit operator bool() const { return h != 0; }
    const BitmapInfoHeader& Header() const { return *reinterpret_cast<const BitmapInfoHeader*>(h); }
};

// Points the binding at the library beside the test binary, once.
inline void BindLibrary()
{
    platform::SetKavrelLibraryFolder(KAVREL_BIN_DIR);
}

// A fresh folder under the test root for one test.
inline fs::path TempDir(const std::string& name)
{
    fs::path p = fs::path(platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("/tmp")) / ("picture-" + name);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

inline std::string Win(const fs::path& host) { return platform::WinPath(host.string()); }

inline void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// A 24-bit picture whose pixel (x, y) (y = 0 the top row) is fn(x, y) as {r, g, b}.
template <class Fn>
DibHandle MakeDib24(int w, int h, Fn fn)
{
    const DibHandle d = PicIO_DibCreate(w, h, 24);
    if (!d) return 0;
    const int stride = (w * 3 + 3) / 4 * 4;
    uint8_t* bits = reinterpret_cast<uint8_t*>(d) + 40;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::array<uint8_t, 3> c = fn(x, y);
            uint8_t* p = bits + (h - 1 - y) * stride + 3 * x;
            p[0] = c[2];
            p[1] = c[1];
            p[2] = c[0];
        }
    return d;
}

// The pixels of a 24-bit picture as r, g, b bytes, top row first.
inline std::vector<uint8_t> Rgb(DibHandle d)
{
    const auto* h = reinterpret_cast<const BitmapInfoHeader*>(d);
    if (!d || h->biBitCount != 24 || h->biHeight <= 0) return {};
    const int w = h->biWidth, ht = h->biHeight, stride = (w * 3 + 3) / 4 * 4;
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(d) + 40 + 4 * h->biClrUsed;
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(w) * ht * 3);
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = bits + (ht - 1 - y) * stride + 3 * x;
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
    return out;
}

// Runs a shell command line of the test's own making; its standard output and exit status.
inline std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    if (status) *status = rc;
    return out;
}

inline std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

} // namespace picture_test
