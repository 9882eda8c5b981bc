#include "modToolSettings.h"

#include "SettingsStore.h"
#include "SettingsValues.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

using namespace kvsettings;

namespace {

const std::string kPrinter = "Settings\\Printer";
const std::string kSearch = "Settings\\Search";
const std::string kHtml = "Settings\\Html";
const std::string kRenw = "Settings\\Renw";
const std::string kPicConv = "Settings\\PicConv";

constexpr auto PrinterKeys = [](auto& r, auto&& v) {
    v("AutoRotation", r.AutoRotation);
    v("DeviceName", r.DeviceName);
    v("PTempFileName", r.PTempFileName);
    v("XOfset", r.XOfset);
    v("PrintQuality", r.PrintQuality);
    v("YOfset", r.YOfset);
    v("FittMode", r.FittMode);
    v("PaperSize", r.PaperSize);
};

constexpr auto HtmlKeys = [](auto& r, auto&& v) {
    v("bgColor", r.bgColor);
    v("textColor", r.textColor);
    v("linkColor", r.linkColor);
    v("vlinkColor", r.vlinkColor);
    v("alinkColor", r.alinkColor);
    v("CopyFlg", r.CopyFlg);
    v("FileNameFlg", r.FileNameFlg);
    v("FolderName", r.FolderName);
    v("LineNums", r.LineNums);
    v("LowNums", r.LowNums);
    v("MemoFlg", r.MemoFlg);
    v("MinPageKeta", r.MinPageKeta);
    v("MinThumbKeta", r.MinThumbKeta);
    v("PicHead", r.PicHead);
    v("SfxType", r.SfxType);
    v("StyleNo", r.StyleNo);
    v("SubHeadName", r.SubHeadName);
    v("ThumbHead", r.ThumbHead);
    v("ThumbType", r.ThumbType);
    v("FrameStyle", r.FrameStyle);
    v("JpegQualty", r.JpegQualty);
    v("PngQualty", r.PngQualty);
    v("TopFileName", r.TopFileName);
    v("ExecExplorerFlg", r.ExecExplorerFlg);
};

// The search keys; `keywords` stands where "S_nKey" and its entries go.
template <class Rec, class V, class K>
void SearchKeys(Rec& r, V&& v, K&& keywords)
{
    v("AID", r.AID);
    v("BNo", r.BNo);
    v("SubFlg", r.SubFlg);
    v("S_Memo", r.S_Memo);
    v("S_KeyType", r.S_KeyType);
    keywords();
    v("F_Name", r.F_Name);
    v("F_Memo", r.F_Memo);
    v("F_DateInfo", r.F_DateInfo);
    v("F_DateType", r.F_DateType);
    v("F_StartDay", r.F_StartDay);
    v("F_EndDay", r.F_EndDay);
    v("F_Month", r.F_Month);
    v("F_Day", r.F_Day);
    v("F_Hour", r.F_Hour);
    v("P_Type", r.P_Type);
    v("P_HSV0", r.P_HSV0);
    v("P_HSV1", r.P_HSV1);
    v("P_HSV2", r.P_HSV2);
    v("P_RevMode", r.P_RevMode);
}

constexpr auto RenwKeys = [](auto& r, auto&& v) {
    v("RenameMode", r.RenameMode);
    v("RenamePos", r.RenamePos);
    v("RenameNoMode", r.RenameNoMode);
    v("RenameType", r.RenameType);
    v("SameMode", r.SameMode);
    v.Currency("StartNo", r.StartNo);
    v("KetaFlg", r.KetaFlg);
    v("TextData", r.TextData);
    v("TextHead", r.TextHead);
    v("KetaCount", r.KetaCount);
};

constexpr auto PicConvKeys = [](auto& r, auto&& v) {
    v("BmpDepth", r.BmpDepth);
    v("JpgQualty", r.JpgQualty);
    v("KillMode", r.KillMode);
    v("PicType", r.PicType);
    v("PngDepth", r.PngDepth);
    v("TiffDepth", r.TiffDepth);
    v("ProFlg", r.ProFlg);
    v("SameMode", r.SameMode);
};

// "S_Key" and the index in six digits (more when it needs them).
std::string SearchKeyName(int32_t i)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "S_Key%06d", i);
    return buf;
}

// The index of a stored entry key ("S_Key" and at least six digits); -1 for any other key.
int64_t SearchKeyIndex(const std::string& key)
{
    constexpr std::string_view prefix = "S_Key";
    if (key.size() < prefix.size() + 6 || key.compare(0, prefix.size(), prefix) != 0) return -1;
    int64_t index = 0;
    for (size_t i = prefix.size(); i < key.size(); ++i) {
        const char c = key[i];
        if (c < '0' || c > '9') return -1;
        if (index <= (int64_t{1} << 40)) index = index * 10 + (c - '0'); // big enough is all that matters
    }
    // Only the names the entries really have ("S_Key000001", never "S_Key0000001").
    if (index <= INT32_MAX && SearchKeyName(static_cast<int32_t>(index)) != key) return -1;
    return index;
}

} // namespace

// ---------------------------------------------------------------- printer

void InitPrinterSettings(PrinterSettingsRec& rec)
{
    // No printer named: printing takes the desktop's default, asked when it prints. The print
    // service is not asked here, on the way to the main window, where one that does not answer
    // would hold the start.
    rec = PrinterSettingsRec();
}

void LoadPrinterSettings(PrinterSettingsRec& rec) { PrinterKeys(rec, KeyLoader{kPrinter}); }

void SavePrinterSettings(platform::SettingsSave& to, const PrinterSettingsRec& rec)
{
    SaveKeys(to, kPrinter, rec, PrinterKeys);
}

bool SavePrinterSettings(const PrinterSettingsRec& rec)
{
    return SaveAlone([&](platform::SettingsSave& to) { SavePrinterSettings(to, rec); });
}

// ---------------------------------------------------------------- search

void InitSearchSettings(SearchSettingsRec& rec) { rec = SearchSettingsRec(); }

void LoadSearchSettings(SearchSettingsRec& rec)
{
    KeyLoader l{kSearch};
    SearchKeys(rec, l, [&] {
        int32_t n = rec.S_nKey;
        l("S_nKey", n);
        // A damaged count must not size a huge array: out of range keeps the current count.
        if (n >= 0 && n <= kMaxSearchKeys) rec.S_nKey = n;
        const int32_t count = rec.S_nKey < 0 || rec.S_nKey > kMaxSearchKeys ? 0 : rec.S_nKey;
        rec.S_Key.assign(static_cast<size_t>(count), 0);
        for (int32_t i = 0; i < count; ++i) l(SearchKeyName(i).c_str(), rec.S_Key[static_cast<size_t>(i)]);
    });
}

void SaveSearchSettings(platform::SettingsSave& to, const SearchSettingsRec& rec)
{
    // The entries beyond the new count go: those the store really holds, found by listing the
    // section, so that a damaged stored count cannot start a loop over billions of keys.
    for (const auto& [key, value] : platform::GetAllSettings(kApp, kSearch)) {
        const int64_t index = SearchKeyIndex(key);
        if (index >= 0 && index >= rec.S_nKey) to.Delete(kSearch, key);
    }
    KeySaver s{to, kSearch};
    SearchKeys(rec, s, [&] {
        s("S_nKey", rec.S_nKey);
        for (int32_t i = 0; i < rec.S_nKey; ++i) {
            const size_t at = static_cast<size_t>(i);
            s(SearchKeyName(i).c_str(), at < rec.S_Key.size() ? rec.S_Key[at] : int32_t{0});
        }
    });
}

bool SaveSearchSettings(const SearchSettingsRec& rec)
{
    return SaveAlone([&](platform::SettingsSave& to) { SaveSearchSettings(to, rec); });
}

// ---------------------------------------------------------------- HTML album

void InitHtmlSettings(HtmlSettingsRec& rec) { rec = HtmlSettingsRec(); }

void LoadHtmlSettings(HtmlSettingsRec& rec) { HtmlKeys(rec, KeyLoader{kHtml}); }

void SaveHtmlSettings(platform::SettingsSave& to, const HtmlSettingsRec& rec) { SaveKeys(to, kHtml, rec, HtmlKeys); }

bool SaveHtmlSettings(const HtmlSettingsRec& rec)
{
    return SaveAlone([&](platform::SettingsSave& to) { SaveHtmlSettings(to, rec); });
}

// ---------------------------------------------------------------- batch rename

void InitRenwSettings(RenwSettingsRec& rec) { rec = RenwSettingsRec(); }

void LoadRenwSettings(RenwSettingsRec& rec) { RenwKeys(rec, KeyLoader{kRenw}); }

void SaveRenwSettings(platform::SettingsSave& to, const RenwSettingsRec& rec) { SaveKeys(to, kRenw, rec, RenwKeys); }

bool SaveRenwSettings(const RenwSettingsRec& rec)
{
    return SaveAlone([&](platform::SettingsSave& to) { SaveRenwSettings(to, rec); });
}

// ---------------------------------------------------------------- batch conversion

void InitPicConvSettings(PicConvSettingsRec& rec) { rec = PicConvSettingsRec(); }

void LoadPicConvSettings(PicConvSettingsRec& rec) { PicConvKeys(rec, KeyLoader{kPicConv}); }

void SavePicConvSettings(platform::SettingsSave& to, const PicConvSettingsRec& rec)
{
    SaveKeys(to, kPicConv, rec, PicConvKeys);
}

bool SavePicConvSettings(const PicConvSettingsRec& rec)
{
    return SaveAlone([&](platform::SettingsSave& to) { SavePicConvSettings(to, rec); });
}
