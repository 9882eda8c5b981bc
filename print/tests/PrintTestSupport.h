// Helpers the printing tests share: scripted printers installed as the backend, pictures made
// through the library, template files in a temporary folder.
#pragma once

#include "Dib.h"
#include "PictureTestSupport.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "LibraryBinding.h"
#include "PrinterBackend.h"
#include "modPrinterLib.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace print_test {

namespace fs = std::filesystem;

inline void BindLibrary() { platform::SetKavrelLibraryFolder(KAVREL_BIN_DIR); }

inline PaperInfoRec A4() { return {9, 2100, 2970, "A4"}; }
inline PaperInfoRec A5() { return {11, 1480, 2100, "A5"}; }
inline PaperInfoRec Postcard() { return {43, 1000, 1480, "Japanese Postcard"}; }

// A printer of 600 dpi with A4 and A5 and margins of 5 mm left and right, 4 mm top, 6 mm bottom.
inline ScriptedPrinter OfficePrinter(std::string name = "Office")
{
    ScriptedPrinter p;
    p.Name = std::move(name);
    p.Location = "Room 2";
    p.Papers = {A4(), A5()};
    p.Dpi = 600;
    p.MaxDpi = 1200;
    p.MarginLeft = 5;
    p.MarginRight = 5;
    p.MarginTop = 4;
    p.MarginBottom = 6;
    return p;
}

// Installs scripted printers for one test and puts the system's back afterwards.
class ScriptedPrinters {
public:
    explicit ScriptedPrinters(std::vector<ScriptedPrinter> printers, std::string def = "")
        : backend_(std::move(printers), std::move(def))
    {
        BindLibrary();
        SetPrinterBackend(&backend_);
    }
    ~ScriptedPrinters() { SetPrinterBackend(nullptr); }
    ScriptedPrinters(const ScriptedPrinters&) = delete;
    ScriptedPrinters& operator=(const ScriptedPrinters&) = delete;
    ScriptedPrinterBackend& Backend() { return backend_; }
    std::vector<PrinterCall> CallsOf(const std::string& what) const
    {
        std::vector<PrinterCall> out;
        for (const PrinterCall& c : backend_.Calls)
            if (c.What == what) out.push_back(c);
        return out;
    }

private:
    ScriptedPrinterBackend backend_;
};

// Owns a picture of the library.
struct Dib : picture_test::Dib {
    using picture_test::Dib::Dib;
    int32_t Width() const { return Header().biWidth; }
    int32_t Height() const { return Header().biHeight; }
};

using picture_test::MakeDib24;

inline DibHandle Plain(int w, int h, std::array<uint8_t, 3> rgb = {200, 100, 50})
{
    return MakeDib24(w, h, [&](int, int) { return rgb; });
}

// {r, g, b} of pixel (x, y), y = 0 the top row.
inline std::array<uint8_t, 3> PixelAt(DibHandle d, int x, int y)
{
    const int w = reinterpret_cast<const int32_t*>(d + 4)[0];
    const int h = reinterpret_cast<const int32_t*>(d + 8)[0];
    const int stride = (w * 3 + 3) / 4 * 4;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(d) + 40 + (h - 1 - y) * stride + 3 * x;
    return {p[2], p[1], p[0]};
}

using picture_test::TempDir;
using picture_test::Win;

inline void WriteText(const fs::path& p, const std::string& bytes)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
}

inline std::string ReadAll(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

} // namespace print_test
