// The last-used choices of the printing, search, HTML-album, batch-rename and batch-conversion
// dialogs: five parts of the settings record, each in its own section of the settings store
// below "Settings". A missing key, or a value that does not fit its field, keeps the field's
// current value when loading.
#pragma once

#include "SettingsValues.h"

#include <cstdint>
#include <string>
#include <vector>

// Section "Settings\Printer".
struct PrinterSettingsRec {
    std::string DeviceName;    // the chosen printer's device name, "" for the desktop's default
    std::string PTempFileName;
    float XOfset = 0;
    float YOfset = 0;
    int16_t PrintQuality = -4;
    int16_t AutoRotation = 0;
    int32_t FittMode = 0;
    int16_t PaperSize = -1;
    bool operator==(const PrinterSettingsRec&) const = default;
};

// Section "Settings\Search". S_Key holds S_nKey keyword IDs, stored as "S_Key000000",
// "S_Key000001", ...; a load sizes it to S_nKey entries.
struct SearchSettingsRec {
    int32_t AID = 0;
    int32_t BNo = -1;
    bool SubFlg = true;
    std::string S_Memo;
    int32_t S_KeyType = 0;
    std::vector<int32_t> S_Key;
    int32_t S_nKey = 0;
    std::string F_Name;
    std::string F_Memo;
    int32_t F_DateInfo = 0;
    int32_t F_DateType = 0;
    std::string F_StartDay;
    std::string F_EndDay;
    std::string F_Month = "1";
    std::string F_Day = "1";
    std::string F_Hour = "1";
    int32_t P_Type = 0;
    int32_t P_HSV0 = -1;
    int32_t P_HSV1 = -1;
    int32_t P_HSV2 = -1;
    int32_t P_RevMode = 0;
    bool operator==(const SearchSettingsRec&) const = default;
};

// The most keyword entries a stored search may hold; a stored S_nKey outside 0 to this keeps
// the field's current value.
inline constexpr int32_t kMaxSearchKeys = 65536;

// Section "Settings\Html". Colours are 0x00BBGGRR, -1 for "not set".
struct HtmlSettingsRec {
    int32_t StyleNo = 0;
    int32_t bgColor = -1;
    bool FileNameFlg = true;
    bool MemoFlg = true;
    int32_t LowNums = 5;
    int32_t LineNums = 5;
    std::string FolderName;
    std::string TopFileName = "index";
    int32_t SfxType = 0;
    std::string SubHeadName = "page";
    bool CopyFlg = false;
    std::string ThumbHead = "s";
    std::string PicHead = "pic";
    int32_t ThumbType = 0;
    int32_t FrameStyle = 2;
    int32_t JpegQualty = 80;
    int32_t PngQualty = 0;
    int32_t MinPageKeta = 0;
    int32_t MinThumbKeta = 0;
    bool ExecExplorerFlg = true;
    int32_t textColor = -1;
    int32_t linkColor = -1;
    int32_t vlinkColor = -1;
    int32_t alinkColor = -1;
    bool operator==(const HtmlSettingsRec&) const = default;
};

// Section "Settings\Renw".
struct RenwSettingsRec {
    int32_t RenameMode = 0;
    int32_t RenamePos = 1;
    int32_t RenameNoMode = 0;
    int32_t RenameType = 0;
    int64_t StartNo = 10000; // a currency amount times 10,000: 1
    bool KetaFlg = true;
    std::string TextData = "TEXT";
    std::string TextHead = "HEAD";
    int32_t KetaCount = 4;
    int32_t SameMode = 0;
    bool operator==(const RenwSettingsRec&) const = default;
};

// Section "Settings\PicConv".
struct PicConvSettingsRec {
    int32_t PicType = 0;
    int32_t BmpDepth = 0;
    int32_t JpgQualty = 80;
    bool ProFlg = false;
    int32_t PngDepth = 0;
    int32_t TiffDepth = 0;
    int32_t SameMode = 0;
    int32_t KillMode = 0;
    bool operator==(const PicConvSettingsRec&) const = default;
};

// Init sets the defaults above (no printer named: printing asks the desktop's default when it
// prints); Load reads every key over the record; Save writes every key in one save of the store
// and answers false when the store could not be written, or adds every key to a larger save.
void InitPrinterSettings(PrinterSettingsRec& rec);
void LoadPrinterSettings(PrinterSettingsRec& rec);
bool SavePrinterSettings(const PrinterSettingsRec& rec);
void SavePrinterSettings(platform::SettingsSave& to, const PrinterSettingsRec& rec);

void InitSearchSettings(SearchSettingsRec& rec);
void LoadSearchSettings(SearchSettingsRec& rec);
// Also deletes every stored "S_Key" entry at or beyond the new S_nKey; entries missing from
// S_Key below S_nKey are written as 0.
bool SaveSearchSettings(const SearchSettingsRec& rec);
void SaveSearchSettings(platform::SettingsSave& to, const SearchSettingsRec& rec);

void InitHtmlSettings(HtmlSettingsRec& rec);
void LoadHtmlSettings(HtmlSettingsRec& rec);
bool SaveHtmlSettings(const HtmlSettingsRec& rec);
void SaveHtmlSettings(platform::SettingsSave& to, const HtmlSettingsRec& rec);

void InitRenwSettings(RenwSettingsRec& rec);
void LoadRenwSettings(RenwSettingsRec& rec);
bool SaveRenwSettings(const RenwSettingsRec& rec);
void SaveRenwSettings(platform::SettingsSave& to, const RenwSettingsRec& rec);

void InitPicConvSettings(PicConvSettingsRec& rec);
void LoadPicConvSettings(PicConvSettingsRec& rec);
bool SavePicConvSettings(const PicConvSettingsRec& rec);
void SavePicConvSettings(platform::SettingsSave& to, const PicConvSettingsRec& rec);

namespace kvsettings {

// Adds a section's keys, as its key list shows them, to a save: one helper for every section
// of the settings record.
template <class Rec, class Keys>
void SaveKeys(platform::SettingsSave& to, const std::string& section, const Rec& rec, const Keys& keys)
{
    keys(rec, KeySaver{to, section});
}

} // namespace kvsettings
