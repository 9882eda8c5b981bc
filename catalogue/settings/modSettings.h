// The image manager's settings record: defaults at start-up, the values of the per-user
// settings store over them, written back at exit. Every section lies below "Settings" of the
// application "Kavrel"; each value is text (decimal numbers, flags as True and False). A
// missing key, or a value that does not fit its field, keeps the field's default.
#pragma once

#include "DataBaseRec.h"
#include "FormSettingsLink.h"
#include "modToolSettings.h"

#include <cstdint>
#include <string>

// A window's last placement: Left, Top, Width, Height and State (normal 0, minimised 1,
// maximised 2). A Width below 0 means that none was ever stored. The dialogs of the earlier
// folder see the same placement through their settings seam.
using WinPlacement = FormPlacement;

struct SettingsRec {
    Stamp4 Stamp{}; // the program's version stamp, saved as "Version"
    WinPlacement MainWin;
    WinPlacement ViewWin;
    WinPlacement TextWin;
    WinPlacement PreViewWin;
    int32_t SpritLeft = 168;
    bool FileViewFlg = true;
    bool FileNameFlg = true;
    bool SusieFlg = true;
    bool AutoRenameFlg = false;
    bool CursolViewFlg = false;
    int32_t FrameStyle = 2;
    int32_t ViewSortKey = 0;
    int32_t ViewSortOrder = 0;
    int32_t ViewSortMark = 0;
    int32_t PicMemoType = 0;
    int32_t ViewOfset = 25;
    int32_t ViewMode = 0;
    int32_t ViewerAnchor = 4;
    bool ViewTopMost = false;
    int32_t ViewBackColor = 0; // 0x00BBGGRR
    int32_t DelPeriod = 3;     // days
    int32_t DelMode = 0;
    int32_t FolderMode = 0;
    bool DesktopOpenFlg = true;
    std::string MemoOutName = "Memo.txt";
    int32_t LogOutMode = 0;
    int32_t LogMaxLines = 100;
    int32_t AutoSearchMode = 1;
    int32_t NothingPar = 20;
    int32_t VolumeMode = 1;
    HtmlSettingsRec Html;
    PrinterSettingsRec Printer;
    SearchSettingsRec Search;
    RenwSettingsRec Renw;
    PicConvSettingsRec PicConv;
    bool operator==(const SettingsRec&) const = default;
};

// The running program's settings.
extern SettingsRec Settings;

// Every field to its default: the program's stamp (set up by SetDataBasePath), no placements,
// the defaults above, and the five tool sections' defaults.
void InitSettings(SettingsRec& rec);
// Reads every key over the record.
void LoadSettings(SettingsRec& rec);
// Writes every key ("Version" first) and deletes the outdated "LastTreePos", all in one save
// of the store (one write of its file). False when the store could not be written; the caller
// decides whether to try again.
bool SaveSettings(const SettingsRec& rec);

// One placement; name is "MainWin", "ViewWin", "TextWin" or "PreViewWin" (section
// "Settings\" + name).
void InitWinPlacement(WinPlacement& placement);
void LoadWinPlacement(const std::string& name, WinPlacement& placement);
bool SaveWinPlacement(const std::string& name, const WinPlacement& placement);
void SaveWinPlacement(platform::SettingsSave& to, const std::string& name, const WinPlacement& placement);

// "Version" in section "Settings": byte 0 x 256 + byte 1, ".", byte 2, ".", byte 3 ("1.5.0").
bool SaveVersionKey(const Stamp4& stamp);
void SaveVersionKey(platform::SettingsSave& to, const Stamp4& stamp);
