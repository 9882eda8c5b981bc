// libFuzzer target for the file icons: an icon file (".ico", ".png" or ".svg") made into a drive
// icon pair gives nothing or a 16 x 16 image of 24 bits with a 1-bit mask; icon texts and open
// commands (a desktop entry's Exec line) are taken apart within their own text.
//
// Input: a selector byte (0 ico, 1 png, 2 svg, anything else text only), then the bytes.
#include "Dib.h"
#include "FuzzSupport.h"
#include "LibraryBinding.h"
#include "modIconRead.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void CheckTexts(const std::string& text)
{
    const std::string self = "D:\\self.ico";
    std::string file;
    int32_t index = 0;
    ParseIconText(text, self, file, index);
    if (file != self && text.compare(0, file.size(), file) != 0) std::abort();
    if (index < -99999 || index > 99999) std::abort();
    if (index != 0 && (file.size() + 2 > text.size() || text[file.size()] != ',')) std::abort();
    const int32_t kind = ParseIconCommand(text, self, file, index);
    if ((kind != 0 && kind != 1) || index != 0) std::abort();
    if (kind == 1 && file.size() > text.size()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kavrel_fuzz::OwnFolder();
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::string_view bytes = kavrel_fuzz::Bytes(data + 1, size - 1);
    CheckTexts(std::string(bytes));
    static const char* const kNames[] = {"/icon.ico", "/icon.png", "/icon.svg"};
    if (data[0] > 2) return 0;
    const std::string path = kavrel_fuzz::OwnFolder() + kNames[data[0]];
    kavrel_fuzz::WriteWhole(path, bytes);
    DibHandle image = 0, mask = 0;
    if (ExtractSmallIconDib(image, mask, path, 0) == 1) {
        BitmapInfoHeader hi, hm;
        std::memcpy(&hi, reinterpret_cast<const void*>(image), sizeof hi);
        std::memcpy(&hm, reinterpret_cast<const void*>(mask), sizeof hm);
        if (hi.biWidth != 16 || hi.biHeight != 16 || hi.biBitCount != 24 || hi.biSizeImage != 768) std::abort();
        if (hm.biWidth != 16 || hm.biHeight != 16 || hm.biBitCount != 1 || hm.biSizeImage != 64) std::abort();
        KAVREL(PicIO_DibFree)(image);
        KAVREL(PicIO_DibFree)(mask);
    } else if (image || mask) {
        std::abort();
    }
    return 0;
}
