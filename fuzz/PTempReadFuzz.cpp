// libFuzzer target for the print templates: any text read as a template gives a record whose
// counts match its arrays, whose frames stay within their bound and whose items carry the
// arguments of their type; the name the list reads belongs to a template. The pictures a
// template names go through the template picture loader: nothing, or a 24-bit picture within
// its bounds.
//
// Input: a selector byte (0 a template file, 1 a template picture), then the file's bytes.
#include "FuzzSupport.h"
#include "TextCodec.h"
#include "modPTemp.h"
#include "modPTempPhoto.h"
#include "modPicIO.h"

#include "Dib.h"
#include "LibraryBinding.h"

#include <QGuiApplication>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

bool LCaseFirst15(const std::string& text)
{
    static const char kWord[] = "printertemplate";
    for (size_t i = 0; i < 15; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kWord[i]) return false;
    }
    return true;
}

size_t Want(int32_t type, size_t& longs, size_t& texts)
{
    longs = texts = 0;
    switch (type) {
    case 0:
    case 10: return 1;
    case 1:
    case 3:
    case 4:
    case 11:
    case 12: longs = 1; return 0;
    case 2: texts = 1; return 0;
    case 100:
    case 106: texts = 1; return 4;
    case 101:
    case 102:
    case 103: return 4;
    case 104:
    case 105: return 3;
    default: std::abort();
    }
}

void CheckTemplate(const std::string& bytes)
{
    const std::string text = platform::DecodeTextFile(bytes);
    PTempRec t;
    const int32_t r = ParsePTemp(t, text, "X:\\PTemp\\f.kvt");
    const bool magic = text.size() >= 15 && LCaseFirst15(text);
    if ((r == 0) != magic) std::abort();
    if (!PTempNameOfText(text).empty() && r != 0) std::abort();
    if (r != 0) return;
    if (t.FrameCount < 0 || static_cast<size_t>(t.FrameCount) != t.Frames.size() || t.FrameCount > kMaxPhotoFrame + 1)
        std::abort();
    if (static_cast<size_t>(t.ItemCount) != t.Items.size()) std::abort();
    for (const PrintItemRec& item : t.Items) {
        size_t longs = 0, texts = 0;
        const size_t numbers = Want(item.ItemType, longs, texts);
        if (item.Numbers.size() != numbers || item.Longs.size() != longs || item.Texts.size() != texts) std::abort();
        if (item.NumberCount != static_cast<int32_t>(numbers) || item.LongCount != static_cast<int32_t>(longs) ||
            item.TextCount != static_cast<int32_t>(texts))
            std::abort();
        for (double n : item.Numbers)
            if (!std::isfinite(n)) std::abort();
        if ((item.ItemType == 100 || item.ItemType == 106) && item.Texts[0].empty()) std::abort();
    }
    for (int32_t i = 0; i < t.FrameCount; ++i)
        if (t.Frames[i].Overlay.Mode < INT32_MIN || !std::isfinite(t.Frames[i].Area.Width)) std::abort();
    if (!std::isfinite(t.Word.Size) || t.Word.Size == 0 || t.Word.Anchor < INT32_MIN) std::abort();
    if (t.Orientation == 2 && t.PaperWidth < t.PaperHeight) std::abort();
    if (FramesInUse(t) > t.FrameCount) std::abort();
}

void CheckPicture(const std::string& bytes)
{
    const DibHandle dib = PTempPictureOfBytes(bytes);
    if (!dib) return;
    int32_t w = 0, h = 0, bits = 0;
    if (!IsValidDib(dib)) std::abort();
    GetDibInfo(dib, w, h, bits);
    if (bits != 24 || int64_t{w} * h > 50'000'000) std::abort();
    KAVREL(PicIO_DibFree)(dib);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::string bytes(kavrel_fuzz::Bytes(data + 1, size - 1));
    if (data[0] == 0) CheckTemplate(bytes);
    else if (data[0] == 1) CheckPicture(bytes);
    return 0;
}
