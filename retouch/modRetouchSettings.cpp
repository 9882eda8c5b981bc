#include "modRetouchSettings.h"

#include "SettingsValues.h"

#include <algorithm>
#include <functional>

RetouchSettingsRec RetouchSettings;
RetouchPlacement MainWinPlacement;
std::vector<std::string> History(1);
int32_t nHistory = 0;
std::array<uint8_t, 4> RetouchVersionStamp{};

namespace {

constexpr int32_t kVersionMajor = 1;
constexpr int32_t kVersionMinor = 5;
constexpr int32_t kVersionRevision = 0;

// Reads a number and keeps it only when it lies in [low, high]; otherwise the default stays.
void LoadRanged(const char* section, const char* key, int32_t& field, int32_t low, int32_t high)
{
    int32_t v = field;
    kvsettings::Load(section, key, v);
    if (v >= low && v <= high) field = v;
}

void LoadColour(const char* key, int32_t& field) { LoadRanged(kRetouchSection, key, field, 0, 0xFFFFFF); }

} // namespace

void SetDefaultSettings()
{
    RetouchVersionStamp = {static_cast<uint8_t>(kVersionMajor / 256), static_cast<uint8_t>(kVersionMajor % 256),
                           static_cast<uint8_t>(kVersionMinor), static_cast<uint8_t>(kVersionRevision)};
    MainWinPlacement = RetouchPlacement{};
    RetouchSettings = RetouchSettingsRec{};
    nHistory = 0;
    History.assign(1, std::string());
}

void LoadSettings()
{
    SetDefaultSettings();
    RetouchPlacement& p = MainWinPlacement;
    kvsettings::Load(kMainWinSection, "Left", p.Left);
    kvsettings::Load(kMainWinSection, "Top", p.Top);
    kvsettings::Load(kMainWinSection, "Width", p.Width);
    kvsettings::Load(kMainWinSection, "Height", p.Height);
    LoadRanged(kMainWinSection, "State", p.State, 0, 2);

    RetouchSettingsRec& s = RetouchSettings;
    LoadRanged(kRetouchSection, "JpegQualty", s.JpegQualty, 0, 100);
    kvsettings::Load(kRetouchSection, "ProFlg", s.ProFlg);
    LoadRanged(kRetouchSection, "BmpQualty", s.BmpQualty, 0, 1);
    LoadRanged(kRetouchSection, "PngQualty", s.PngQualty, 0, 1);
    LoadRanged(kRetouchSection, "TiffQualty", s.TiffQualty, 0, 1);
    int32_t count = 0;
    LoadRanged(kRetouchSection, "nHistory", count, 0, kMaxHistory);

    // The count read bounds the reading; the first empty entry ends it.
    History.assign(static_cast<size_t>(count) + 1, std::string());
    nHistory = 0;
    for (int32_t i = 0; i < count; ++i) {
        std::string entry;
        kvsettings::Load(kFileHistorySection, std::to_string(i).c_str(), entry);
        if (entry.empty()) break;
        History[static_cast<size_t>(i)] = entry;
        nHistory = i + 1;
    }
    History.resize(static_cast<size_t>(nHistory) + 1);

    kvsettings::Load(kRetouchSection, "ResizeAFlg", s.ResizeAFlg);
    kvsettings::Load(kRetouchSection, "ResizeSFlg", s.ResizeSFlg);
    kvsettings::Load(kRetouchSection, "ResizeLFlg", s.ResizeLFlg);
    LoadRanged(kRetouchSection, "FrameMode", s.FrameMode, -1, 3);
    LoadColour("FrameColor", s.FrameColor);
    LoadRanged(kRetouchSection, "FrameWidth", s.FrameWidth, 0, 16383);
    LoadRanged(kRetouchSection, "ContAnchor", s.ContAnchor, 0, 255);
    LoadRanged(kRetouchSection, "ShadeMode", s.ShadeMode, 0, 7);
    LoadColour("MonoWhite", s.MonoWhite);
    LoadColour("MonoBlack", s.MonoBlack);
    // Earlier versions stored the posterise choice as 0 (posterisation) and 1 (reduction).
    int32_t post = s.PostQFlg;
    kvsettings::Load(kRetouchSection, "PostQFlg", post);
    if (post == 0) post = 7;
    else if (post == 1) post = 6;
    if (post >= 6 && post <= 8) s.PostQFlg = post;
    LoadRanged(kRetouchSection, "PostCNum", s.PostCNum, 2, 256);
    LoadRanged(kRetouchSection, "EnbosFlg", s.EnbosFlg, 0, 1);
}

bool SaveSettings()
{
    bool ok = true;
    const auto put = [&ok](const char* section, const std::string& key, const auto& value) {
        if (ok) ok = kvsettings::Save(section, key.c_str(), value);
    };
    const RetouchPlacement& p = MainWinPlacement;
    put(kMainWinSection, "Left", p.Left);
    put(kMainWinSection, "Top", p.Top);
    put(kMainWinSection, "Width", p.Width);
    put(kMainWinSection, "Height", p.Height);
    put(kMainWinSection, "State", p.State);

    const RetouchSettingsRec& s = RetouchSettings;
    put(kRetouchSection, "JpegQualty", s.JpegQualty);
    put(kRetouchSection, "ProFlg", s.ProFlg);
    put(kRetouchSection, "BmpQualty", s.BmpQualty);
    put(kRetouchSection, "PngQualty", s.PngQualty);
    put(kRetouchSection, "TiffQualty", s.TiffQualty);
    put(kRetouchSection, "nHistory", nHistory);
    for (int32_t i = 0; i < nHistory; ++i) put(kFileHistorySection, std::to_string(i), History[static_cast<size_t>(i)]);
    put(kRetouchSection, "ResizeAFlg", s.ResizeAFlg);
    put(kRetouchSection, "ResizeSFlg", s.ResizeSFlg);
    put(kRetouchSection, "ResizeLFlg", s.ResizeLFlg);
    put(kRetouchSection, "FrameMode", s.FrameMode);
    put(kRetouchSection, "FrameColor", s.FrameColor);
    put(kRetouchSection, "FrameWidth", s.FrameWidth);
    put(kRetouchSection, "ContAnchor", s.ContAnchor);
    put(kRetouchSection, "ShadeMode", s.ShadeMode);
    put(kRetouchSection, "MonoWhite", s.MonoWhite);
    put(kRetouchSection, "MonoBlack", s.MonoBlack);
    put(kRetouchSection, "PostQFlg", s.PostQFlg);
    put(kRetouchSection, "PostCNum", s.PostCNum);
    put(kRetouchSection, "EnbosFlg", s.EnbosFlg);
    return ok;
}

void AddHistory(const std::string& path)
{
    History.resize(static_cast<size_t>(nHistory) + 1);
    const auto end = History.begin() + nHistory;
    auto found = std::find(History.begin(), end, path);
    if (found == end) {
        if (nHistory < kMaxHistory) {
            History.emplace_back();
            ++nHistory;
        }
        found = History.begin() + (nHistory - 1);
    }
    // The entries above the found (or the last) one move down one place.
    std::move_backward(History.begin(), found, found + 1);
    History[0] = path;
}
