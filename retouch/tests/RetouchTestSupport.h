// What the editor's tests share: a drive "T:" of their own, scripted message boxes and file
// dialogs, an empty settings store, and small pictures made with the image library.
#pragma once

#include "Bmp.h"
#include "Dib.h"
#include "DriveTable.h"
#include "Jpg.h"
#include "LibraryBinding.h"
#include "Png.h"
#include "SettingsStore.h"
#include "SystemServices.h"
#include "TestDrive.h"
#include "clsComDlg.h"
#include "modRetouchSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace retouch_test {

// The colour of pixel (x, y) of the test pictures, 0x00BBGGRR.
inline uint32_t PatternColour(int32_t x, int32_t y)
{
    return static_cast<uint32_t>((x * 7) & 0xFF) | static_cast<uint32_t>(((y * 5) & 0xFF) << 8) |
           static_cast<uint32_t>(((x + y) & 0xFF) << 16);
}

inline uint8_t* PixelAt(DibHandle dib, int32_t x, int32_t y)
{
    const auto* h = reinterpret_cast<const BitmapInfoHeader*>(dib);
    const int64_t stride = (int64_t{h->biWidth} * 3 + 3) / 4 * 4;
    return reinterpret_cast<uint8_t*>(dib) + 40 + (h->biHeight - 1 - y) * stride + x * 3;
}

// A 24-bit picture with a pattern of every colour; the caller frees it.
inline DibHandle MakePicture(int32_t w, int32_t h)
{
    const DibHandle dib = KAVREL(PicIO_DibCreate)(w, h, 24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = PatternColour(x, y);
            uint8_t* p = PixelAt(dib, x, y);
            p[0] = static_cast<uint8_t>(c >> 16);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c);
        }
    return dib;
}

inline int32_t DibWidth(DibHandle dib) { return reinterpret_cast<const BitmapInfoHeader*>(dib)->biWidth; }
inline int32_t DibHeight(DibHandle dib) { return reinterpret_cast<const BitmapInfoHeader*>(dib)->biHeight; }
inline int32_t DibBits(DibHandle dib) { return reinterpret_cast<const BitmapInfoHeader*>(dib)->biBitCount; }

// Byte equality of two packed pictures (header and pixels).
inline bool SameDib(DibHandle a, DibHandle b)
{
    if (!a || !b) return a == b;
    const auto* ha = reinterpret_cast<const BitmapInfoHeader*>(a);
    const auto* hb = reinterpret_cast<const BitmapInfoHeader*>(b);
    if (std::memcmp(ha, hb, 40) != 0 || ha->biBitCount != 24) return false;
    const size_t bytes = static_cast<size_t>((int64_t{ha->biWidth} * 3 + 3) / 4 * 4 * ha->biHeight);
    return std::memcmp(reinterpret_cast<const void*>(a + 40), reinterpret_cast<const void*>(b + 40), bytes) == 0;
}

enum class Kind { Jpeg, Png, Bmp };

// Writes a w × h pattern picture in the given format to a host path.
inline void PutPicture(const std::string& host, Kind kind, int32_t w = 64, int32_t h = 48)
{
    const DibHandle dib = MakePicture(w, h);
    int32_t r = -1;
    switch (kind) {
    case Kind::Jpeg: r = KAVREL(PicIO_JpgSave)(host.c_str(), dib, 90, 0); break;
    case Kind::Png: r = KAVREL(PicIO_PngSave)(host.c_str(), dib); break;
    case Kind::Bmp: r = KAVREL(PicIO_BmpSave)(host.c_str(), dib); break;
    }
    KAVREL(PicIO_DibFree)(dib);
    ASSERT_EQ(r, 0) << host;
}

// Every editor test: drive T:, scripted boxes and dialogs, no stored settings, a 1024 × 768
// screen.
class RetouchTest : public ::testing::Test {
protected:
    RetouchTest()
    {
        std::error_code ec;
        std::filesystem::remove(platform::SettingsFilePath("Kavrel"), ec);
        SetDefaultSettings();
        oldBox_ = platform::SetMessageBoxService(&boxes);
        SetFileDialogRunner(&dialogs);
        oldScreen_ = platform::SetScreen(&screen);
    }
    ~RetouchTest() override
    {
        platform::SetMessageBoxService(oldBox_);
        SetFileDialogRunner(nullptr);
        platform::SetScreen(oldScreen_);
    }

    // The box texts shown so far.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const auto& c : boxes.Calls()) out.push_back(c.text);
        return out;
    }
    // Answers the next file dialog with a path of the drive and a 1-based filter.
    void Choose(const std::string& rel, int32_t filter)
    {
        dialogs.Answer(FileDialogAnswer{{drive.Host(rel)}, filter - 1});
    }

    TestDrive drive{'T'};
    platform::ScriptedMessageBox boxes;
    ScriptedFileDialog dialogs;
    platform::FakeScreen screen{{24, 1024, 768}};

private:
    platform::MessageBoxService* oldBox_ = nullptr;
    platform::ScreenInfo* oldScreen_ = nullptr;
};

} // namespace retouch_test
