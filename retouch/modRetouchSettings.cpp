/*
 * Keeps the editor's settings, window placement and file history in globals and copies them to and
 * from the settings store. Loading starts from the defaults and then overlays stored values, so a
 * rejected value leaves its default standing. The same key tables drive loading and saving, which
 * keeps the two in step. History holds nHistory paths plus one blank entry at the end, and the
 * loading and adding code both restore that size.
 */
#include "modRetouchSettings.h"

#include "SettingsValues.h"

#include <algorithm>
#include <iterator>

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
    // Starting from the field's value means a Load that leaves v alone changes nothing. A value
    // out of range is dropped, not clamped: a PostCNum of 300 leaves the default, not 256.
    int32_t v = field;
    kvsettings::Load(section, key, v);
    if (v >= low && v <= high) field = v;
}

// The numbers of "Retouch\Settings" with the values the editor can use; the save options come
// before the history, the dialogs' choices after it.
struct NumberKey {
    const char* key;
    int32_t RetouchSettingsRec::*field;
    // Both bounds are themselves allowed.
    int32_t low, high;
};
constexpr NumberKey kOptionKeys[] = {
    {"JpegQualty", &RetouchSettingsRec::JpegQualty, 0, 100},
    {"BmpQualty", &RetouchSettingsRec::BmpQualty, 0, 1},
    {"PngQualty", &RetouchSettingsRec::PngQualty, 0, 1},
    {"TiffQualty", &RetouchSettingsRec::TiffQualty, 0, 1},
};
constexpr NumberKey kChoiceKeys[] = {
    {"FrameMode", &RetouchSettingsRec::FrameMode, -1, 3},
    {"FrameColor", &RetouchSettingsRec::FrameColor, 0, 0xFFFFFF},
    {"FrameWidth", &RetouchSettingsRec::FrameWidth, 0, 16383},
    {"ContAnchor", &RetouchSettingsRec::ContAnchor, 0, 255},
    {"ShadeMode", &RetouchSettingsRec::ShadeMode, 0, 7},
    {"MonoWhite", &RetouchSettingsRec::MonoWhite, 0, 0xFFFFFF},
    {"MonoBlack", &RetouchSettingsRec::MonoBlack, 0, 0xFFFFFF},
    {"PostQFlg", &RetouchSettingsRec::PostQFlg, 6, 8},
    {"PostCNum", &RetouchSettingsRec::PostCNum, 2, 256},
    {"EnbosFlg", &RetouchSettingsRec::EnbosFlg, 0, 1},
};
struct FlagKey {
    const char* key;
    bool RetouchSettingsRec::*field;
};
constexpr FlagKey kFlagKeys[] = {
    {"ProFlg", &RetouchSettingsRec::ProFlg},
    {"ResizeAFlg", &RetouchSettingsRec::ResizeAFlg},
    {"ResizeSFlg", &RetouchSettingsRec::ResizeSFlg},
    {"ResizeLFlg", &RetouchSettingsRec::ResizeLFlg},
};
// The placement, in the order of its fields.
constexpr const char* kPlacementKeys[] = {"Left", "Top", "Width", "Height", "State"};
// The index must be below 5 and follows the order of kPlacementKeys, so a new field has to be
// added at the same place in both. The pointer leads into p itself.
int32_t* PlacementFields(RetouchPlacement& p, size_t i)
{
    int32_t* fields[] = {&p.Left, &p.Top, &p.Width, &p.Height, &p.State};
    return fields[i];
}

} // namespace

void SetDefaultSettings()
{
    // The major number takes two bytes, high byte first, so 1.5.0 becomes 0, 1, 5, 0.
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
    for (size_t i = 0; i < std::size(kPlacementKeys); ++i) {
        int32_t* field = PlacementFields(MainWinPlacement, i);
        // Index 4 is State, the one placement value with a range; position and size are taken as
        // stored.
        if (i == 4) LoadRanged(kMainWinSection, kPlacementKeys[i], *field, 0, 2);
        else kvsettings::Load(kMainWinSection, kPlacementKeys[i], *field);
    }

    RetouchSettingsRec& s = RetouchSettings;
    for (const NumberKey& k : kOptionKeys) LoadRanged(kRetouchSection, k.key, s.*k.field, k.low, k.high);
    for (const FlagKey& k : kFlagKeys) kvsettings::Load(kRetouchSection, k.key, s.*k.field);
    int32_t count = 0;
    // A stored count above kMaxHistory is rejected and count stays 0, so no history is read at
    // all.
    LoadRanged(kRetouchSection, "nHistory", count, 0, kMaxHistory);

    // The count read bounds the reading; the first empty entry ends it.
    History.assign(static_cast<size_t>(count) + 1, std::string());
    nHistory = 0;
    for (int32_t i = 0; i < count; ++i) {
        std::string entry;
        kvsettings::Load(kFileHistorySection, std::to_string(i).c_str(), entry);
        if (entry.empty()) break;
        History[static_cast<size_t>(i)] = entry;
        // nHistory follows the entries really read: with a count of 5 and entry 2 empty, it ends
        // at 2 and entries 3 and 4 are ignored.
        nHistory = i + 1;
    }
    History.resize(static_cast<size_t>(nHistory) + 1);

    // Earlier versions stored the posterise choice as 0 (posterisation) and 1 (reduction).
    int32_t post = -1;
    // Read separately without a range, because the table's 6 to 8 would drop the old values 0 and
    // 1. The initial -1 matches neither of them.
    kvsettings::Load(kRetouchSection, "PostQFlg", post);
    for (const NumberKey& k : kChoiceKeys) LoadRanged(kRetouchSection, k.key, s.*k.field, k.low, k.high);
    if (post == 0) s.PostQFlg = 7;
    else if (post == 1) s.PostQFlg = 6;
}

bool SaveSettings()
{
    // One save: every key of the editor lands in one write of the settings file.
    return kvsettings::SaveAlone([](platform::SettingsSave& to) {
        const auto put = [&to](const char* section, const std::string& key, const auto& value) {
            kvsettings::Save(to, section, key.c_str(), value);
        };
        for (size_t i = 0; i < std::size(kPlacementKeys); ++i)
            put(kMainWinSection, kPlacementKeys[i], *PlacementFields(MainWinPlacement, i));
        const RetouchSettingsRec& s = RetouchSettings;
        for (const NumberKey& k : kOptionKeys) put(kRetouchSection, k.key, s.*k.field);
        for (const FlagKey& k : kFlagKeys) put(kRetouchSection, k.key, s.*k.field);
        put(kRetouchSection, "nHistory", nHistory);
        // Only the used entries are written, not the blank one; the saved nHistory stops a later
        // load before any higher-numbered key.
        for (int32_t i = 0; i < nHistory; ++i)
            put(kFileHistorySection, std::to_string(i), History[static_cast<size_t>(i)]);
        for (const NumberKey& k : kChoiceKeys) put(kRetouchSection, k.key, s.*k.field);
    });
}

// Puts a path at the top of the history without listing it twice. From a, b, c, adding c gives c,
// a, b, and adding d gives d, a, b, c; in a full list a new path pushes out the last one.
void AddHistory(const std::string& path)
{
    History.resize(static_cast<size_t>(nHistory) + 1);
    const auto end = History.begin() + nHistory;
    // The comparison is exact, so paths differing only in letter case are separate entries.
    auto found = std::find(History.begin(), end, path);
    if (found == end) {
        if (nHistory < kMaxHistory) {
            History.emplace_back();
            ++nHistory;
        }
        // Taken afresh from begin(), since emplace_back may have moved the storage and made the
        // earlier iterators invalid.
        found = History.begin() + (nHistory - 1);
    }
    // The entries above the found (or the last) one move down one place.
    std::move_backward(History.begin(), found, found + 1);
    History[0] = path;
}
