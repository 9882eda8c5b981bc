/*
 * Fills the program's settings record with defaults, lays the stored values over them and writes
 * the record back. InitSettings has to run before LoadSettings, because a load leaves a field
 * alone when its key is missing or unusable. One key list per section serves both directions, with
 * a visitor deciding whether each field is read or written. The tool sections are handled by their
 * own functions, called from here in the same three stages.
 */
#include "modSettings.h"

#include "CatalogueState.h"
#include "SettingsStore.h"
#include "SettingsValues.h"

using namespace kvsettings;

SettingsRec Settings;

namespace {

const std::string kSettings = "Settings";

// The order must match the cases of PlacementOf, or one window's placement would be stored under
// another's name.
const char* const kPlacements[] = {"MainWin", "ViewWin", "TextWin", "PreViewWin"};

// A template, so that a load gets a writable placement and a save, which holds a const record, a
// const one.
template <class Rec>
auto& PlacementOf(Rec& rec, int i)
{
    switch (i) {
    case 0: return rec.MainWin;
    case 1: return rec.ViewWin;
    case 2: return rec.TextWin;
    default: return rec.PreViewWin;
    }
}

// The keys of section "Settings" in the record's order, each shown to the visitor with its field.
constexpr auto MainKeys = [](auto& r, auto&& v) {
    // The quoted names are what the store holds. Renaming one, even to mend its spelling, would
    // orphan the saved value and bring back the default.
    v("SpritLeft", r.SpritLeft);
    v("FileViewFlg", r.FileViewFlg);
    v("FileNameFlg", r.FileNameFlg);
    v("SusieFlg", r.SusieFlg);
    v("AutoRenameFlg", r.AutoRenameFlg);
    v("CursolViewFlg", r.CursolViewFlg);
    v("FrameStyle", r.FrameStyle);
    v("ViewSortKey", r.ViewSortKey);
    v("ViewSortOrder", r.ViewSortOrder);
    v("ViewSortMark", r.ViewSortMark);
    v("PicMemoType", r.PicMemoType);
    v("ViewOfset", r.ViewOfset);
    v("ViewMode", r.ViewMode);
    v("ViewerAnchor", r.ViewerAnchor);
    v("ViewTopMost", r.ViewTopMost);
    v("ViewBackColor", r.ViewBackColor);
    v("DelPeriod", r.DelPeriod);
    v("DelMode", r.DelMode);
    v("FolderMode", r.FolderMode);
    v("DesktopOpenFlg", r.DesktopOpenFlg);
    v("MemoOutName", r.MemoOutName);
    v("LogOutMode", r.LogOutMode);
    v("LogMaxLines", r.LogMaxLines);
    v("AutoSearchMode", r.AutoSearchMode);
    v("NothingPar", r.NothingPar);
    v("VolumeMode", r.VolumeMode);
};

constexpr auto PlacementKeys = [](auto& p, auto&& v) {
    v("Width", p.Width);
    v("Height", p.Height);
    v("Left", p.Left);
    v("Top", p.Top);
    v("State", p.State);
};

} // namespace

void InitWinPlacement(WinPlacement& placement) { placement = WinPlacement(); }

void LoadWinPlacement(const std::string& name, WinPlacement& placement)
{
    // Kept in a local because KeyLoader holds only a reference to the section name.
    const std::string section = kSettings + "\\" + name;
    PlacementKeys(placement, KeyLoader{section});
}

void SaveWinPlacement(platform::SettingsSave& to, const std::string& name, const WinPlacement& placement)
{
    SaveKeys(to, kSettings + "\\" + name, placement, PlacementKeys);
}

// Commits a save of its own; code already filling a save uses the overload above, so that all goes
// out in one write.
bool SaveWinPlacement(const std::string& name, const WinPlacement& placement)
{
    return SaveAlone([&](platform::SettingsSave& to) { SaveWinPlacement(to, name, placement); });
}

void SaveVersionKey(platform::SettingsSave& to, const Stamp4& stamp)
{
    // The first two bytes form one number: {0, 1, 5, 0} gives "1.5.0", and {1, 2, 3, 4} gives
    // "258.3.4".
    const std::string text = std::to_string(stamp[0] * 256 + stamp[1]) + "." + std::to_string(stamp[2]) + "." +
                             std::to_string(stamp[3]);
    Save(to, kSettings, "Version", text);
}

bool SaveVersionKey(const Stamp4& stamp)
{
    return SaveAlone([&](platform::SettingsSave& to) { SaveVersionKey(to, stamp); });
}

void InitSettings(SettingsRec& rec)
{
    rec = SettingsRec();
    // Must follow the reset above, which clears the stamp.
    SetVersionStamp(rec.Stamp);
    for (int i = 0; i < 4; ++i) InitWinPlacement(PlacementOf(rec, i));
    InitPrinterSettings(rec.Printer);
    InitHtmlSettings(rec.Html);
    InitSearchSettings(rec.Search);
    InitRenwSettings(rec.Renw);
    InitPicConvSettings(rec.PicConv);
}

// The stored "Version" is not read back, so the record keeps the stamp set by InitSettings and the
// next save writes that one.
void LoadSettings(SettingsRec& rec)
{
    for (int i = 0; i < 4; ++i) LoadWinPlacement(kPlacements[i], PlacementOf(rec, i));
    MainKeys(rec, KeyLoader{kSettings});
    LoadPrinterSettings(rec.Printer);
    LoadHtmlSettings(rec.Html);
    LoadSearchSettings(rec.Search);
    LoadRenwSettings(rec.Renw);
    LoadPicConvSettings(rec.PicConv);
}

bool SaveSettings(const SettingsRec& rec)
{
    // The lambda only gathers changes; SaveAlone commits them after it returns, and that result is
    // what the caller gets.
    return SaveAlone([&](platform::SettingsSave& to) {
        SaveVersionKey(to, rec.Stamp);
        for (int i = 0; i < 4; ++i) SaveWinPlacement(to, kPlacements[i], PlacementOf(rec, i));
        SaveKeys(to, kSettings, rec, MainKeys);
        SavePrinterSettings(to, rec.Printer);
        SaveHtmlSettings(to, rec.Html);
        SaveSearchSettings(to, rec.Search);
        SaveRenwSettings(to, rec.Renw);
        SavePicConvSettings(to, rec.PicConv);
        // The tree position of older versions is no longer kept.
        to.Delete(kSettings, "LastTreePos");
    });
}
