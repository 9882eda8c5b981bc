/*
 * Carries the tool settings records between memory and the settings store, one store section per
 * record. A load or save shows each key with its field to a small visitor, which reads the field
 * or writes it. The printer and HTML records have one key list that serves both directions; the
 * search, rename and conversion records list their keys twice, so a key added to their load must
 * be added to their save too. A save stops writing at the first refused key and returns false, and
 * the keys written before it are not rolled back.
 */
#include "modToolSettings.h"

#include "Printers.h"
#include "SettingsStore.h"
#include "SettingsValues.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

using namespace kvsettings;

namespace {

// Key names need to be unique only within a section: "SameMode" is stored under both kRenw and
// kPicConv.
const std::string kPrinter = "Settings\\Printer";
const std::string kSearch = "Settings\\Search";
const std::string kHtml = "Settings\\Html";
const std::string kRenw = "Settings\\Renw";
const std::string kPicConv = "Settings\\PicConv";

// Reads each key it is shown into the field.
struct Loader {
    // A reference, not a copy: it is bound to one of the section constants above, which outlive
    // every visitor made here.
    const std::string& section;
    template <class T>
    void operator()(const char* key, T& field) { Load(section, key, field); }
    // Has its own name because an int64_t passed to operator() would go through Load, not
    // LoadCurrency; Saver splits the two the same way, so a field must use the same route in both.
    void Currency(const char* key, int64_t& field) { LoadCurrency(section, key, field); }
};

// Writes each key it is shown until the store refuses one.
struct Saver {
    const std::string& section;
    // Once false it stays false, which turns all later calls into no-ops; callers can therefore
    // run the whole key list and look at it once at the end.
    bool ok = true;
    template <class T>
    void operator()(const char* key, const T& field)
    {
        if (ok) ok = Save(section, key, field);
    }
    void Currency(const char* key, int64_t field)
    {
        if (ok) ok = SaveCurrency(section, key, field);
    }
};

// Rec is deduced as const for a save and non-const for a load, so one list fits both. V&& takes
// the temporary Loader as well as a named Saver, and the latter by reference, so that the caller
// sees its ok afterwards.
template <class Rec, class V>
void PrinterKeys(Rec& r, V&& v)
{
    v("AutoRotation", r.AutoRotation);
    v("DeviceName", r.DeviceName);
    v("PTempFileName", r.PTempFileName);
    v("XOfset", r.XOfset);
    v("PrintQuality", r.PrintQuality);
    v("YOfset", r.YOfset);
    v("FittMode", r.FittMode);
    v("PaperSize", r.PaperSize);
}

// Works as PrinterKeys does. Changing a key string here changes it for load and save at once, and
// values stored under the old name are then no longer read.
template <class Rec, class V>
void HtmlKeys(Rec& r, V&& v)
{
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
}

// "S_Key" and the index in six digits (more when it needs them).
std::string SearchKeyName(int32_t i)
{
    char buf[32];
    // 12 gives "S_Key000012" and 1234567 gives "S_Key1234567"; the longest int32_t fits the buffer
    // easily.
    std::snprintf(buf, sizeof buf, "S_Key%06d", i);
    return buf;
}

// The index of a stored entry key ("S_Key" and at least six digits); -1 for any other key.
int64_t SearchKeyIndex(const std::string& key)
{
    constexpr std::string_view prefix = "S_Key";
    // The length test also keeps out the section's other keys that begin alike, such as
    // "S_KeyType".
    if (key.size() < prefix.size() + 6 || key.compare(0, prefix.size(), prefix) != 0) return -1;
    int64_t index = 0;
    for (size_t i = prefix.size(); i < key.size(); ++i) {
        const char c = key[i];
        if (c < '0' || c > '9') return -1;
        // Growth stops once the index passes 2^40, so a very long run of digits cannot overflow
        // int64_t, while the remaining characters are still checked to be digits.
        if (index <= (int64_t{1} << 40)) index = index * 10 + (c - '0'); // big enough is all that matters
    }
    // Only the names the entries really have ("S_Key000001", never "S_Key0000001").
    if (index <= INT32_MAX && SearchKeyName(static_cast<int32_t>(index)) != key) return -1;
    // An index above INT32_MAX skips the name check, since SearchKeyName takes an int32_t; it
    // exceeds any S_nKey, so SaveSearchSettings still removes its key.
    return index;
}

} // namespace

// ---------------------------------------------------------------- printer

void InitPrinterSettings(PrinterSettingsRec& rec)
{
    rec = PrinterSettingsRec();
    try {
        rec.DeviceName = platform::CurrentPrinterName();
    } catch (...) {
        // No printer name to be had: it stays "".
    }
}

void LoadPrinterSettings(PrinterSettingsRec& rec) { PrinterKeys(rec, Loader{kPrinter}); }

bool SavePrinterSettings(const PrinterSettingsRec& rec)
{
    // Named, unlike the Loader above, because ok has to be read after the list has run.
    Saver s{kPrinter};
    PrinterKeys(rec, s);
    return s.ok;
}

// ---------------------------------------------------------------- search

void InitSearchSettings(SearchSettingsRec& rec) { rec = SearchSettingsRec(); }

void LoadSearchSettings(SearchSettingsRec& rec)
{
    Loader l{kSearch};
    l("AID", rec.AID);
    l("BNo", rec.BNo);
    l("SubFlg", rec.SubFlg);
    l("S_Memo", rec.S_Memo);
    l("S_KeyType", rec.S_KeyType);
    // Read into a local first, so that a bad stored count never reaches the record.
    int32_t n = rec.S_nKey;
    l("S_nKey", n);
    // A damaged count must not size a huge array: out of range keeps the current count.
    if (n >= 0 && n <= kMaxSearchKeys) rec.S_nKey = n;
    // The count the caller brought in may be out of range itself; no entries are read then.
    const int32_t count = rec.S_nKey < 0 || rec.S_nKey > kMaxSearchKeys ? 0 : rec.S_nKey;
    // Sized before the loop, which writes by index; entries the record held before are dropped.
    rec.S_Key.assign(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i) l(SearchKeyName(i).c_str(), rec.S_Key[static_cast<size_t>(i)]);
    l("F_Name", rec.F_Name);
    l("F_Memo", rec.F_Memo);
    l("F_DateInfo", rec.F_DateInfo);
    l("F_DateType", rec.F_DateType);
    l("F_StartDay", rec.F_StartDay);
    l("F_EndDay", rec.F_EndDay);
    l("F_Month", rec.F_Month);
    l("F_Day", rec.F_Day);
    l("F_Hour", rec.F_Hour);
    l("P_Type", rec.P_Type);
    l("P_HSV0", rec.P_HSV0);
    l("P_HSV1", rec.P_HSV1);
    l("P_HSV2", rec.P_HSV2);
    l("P_RevMode", rec.P_RevMode);
}

bool SaveSearchSettings(const SearchSettingsRec& rec)
{
    // The entries beyond the new count go: those the store really holds, found by listing the
    // section, so that a damaged stored count cannot start a loop over billions of keys. A key
    // that cannot be deleted does not stop the save.
    for (const auto& [key, value] : platform::GetAllSettings(kApp, kSearch)) {
        const int64_t index = SearchKeyIndex(key);
        // With S_nKey 3, "S_Key000002" stays and "S_Key000003" goes; other keys give -1 and are
        // left alone.
        if (index >= 0 && index >= rec.S_nKey) platform::DeleteSetting(kApp, kSearch, key);
    }
    Saver s{kSearch};
    s("AID", rec.AID);
    s("BNo", rec.BNo);
    s("SubFlg", rec.SubFlg);
    s("S_Memo", rec.S_Memo);
    s("S_KeyType", rec.S_KeyType);
    s("S_nKey", rec.S_nKey);
    for (int32_t i = 0; i < rec.S_nKey && s.ok; ++i) {
        const size_t at = static_cast<size_t>(i);
        // A list shorter than S_nKey is filled up with 0, so the stored entries match the stored
        // count: S_nKey 3 with two keys writes 0 under "S_Key000002".
        s(SearchKeyName(i).c_str(), at < rec.S_Key.size() ? rec.S_Key[at] : int32_t{0});
    }
    s("F_Name", rec.F_Name);
    s("F_Memo", rec.F_Memo);
    s("F_DateInfo", rec.F_DateInfo);
    s("F_DateType", rec.F_DateType);
    s("F_Month", rec.F_Month);
    s("F_Day", rec.F_Day);
    s("F_Hour", rec.F_Hour);
    s("F_StartDay", rec.F_StartDay);
    s("F_EndDay", rec.F_EndDay);
    s("P_Type", rec.P_Type);
    s("P_HSV0", rec.P_HSV0);
    s("P_HSV1", rec.P_HSV1);
    s("P_HSV2", rec.P_HSV2);
    s("P_RevMode", rec.P_RevMode);
    return s.ok;
}

// ---------------------------------------------------------------- HTML album

void InitHtmlSettings(HtmlSettingsRec& rec) { rec = HtmlSettingsRec(); }

void LoadHtmlSettings(HtmlSettingsRec& rec) { HtmlKeys(rec, Loader{kHtml}); }

bool SaveHtmlSettings(const HtmlSettingsRec& rec)
{
    Saver s{kHtml};
    HtmlKeys(rec, s);
    return s.ok;
}

// ---------------------------------------------------------------- batch rename

void InitRenwSettings(RenwSettingsRec& rec) { rec = RenwSettingsRec(); }

void LoadRenwSettings(RenwSettingsRec& rec)
{
    Loader l{kRenw};
    l("KetaFlg", rec.KetaFlg);
    l("RenameMode", rec.RenameMode);
    l("RenamePos", rec.RenamePos);
    l("RenameNoMode", rec.RenameNoMode);
    l("RenameType", rec.RenameType);
    l("SameMode", rec.SameMode);
    // Must stay paired with the Currency call in SaveRenwSettings.
    l.Currency("StartNo", rec.StartNo);
    l("TextData", rec.TextData);
    l("TextHead", rec.TextHead);
    l("KetaCount", rec.KetaCount);
}

bool SaveRenwSettings(const RenwSettingsRec& rec)
{
    Saver s{kRenw};
    s("RenameMode", rec.RenameMode);
    s("RenamePos", rec.RenamePos);
    s("RenameNoMode", rec.RenameNoMode);
    s("RenameType", rec.RenameType);
    s("SameMode", rec.SameMode);
    s.Currency("StartNo", rec.StartNo);
    s("KetaFlg", rec.KetaFlg);
    s("TextData", rec.TextData);
    s("KetaCount", rec.KetaCount);
    s("TextHead", rec.TextHead);
    return s.ok;
}

// ---------------------------------------------------------------- batch conversion

void InitPicConvSettings(PicConvSettingsRec& rec) { rec = PicConvSettingsRec(); }

void LoadPicConvSettings(PicConvSettingsRec& rec)
{
    Loader l{kPicConv};
    l("BmpDepth", rec.BmpDepth);
    l("JpgQualty", rec.JpgQualty);
    l("KillMode", rec.KillMode);
    l("PicType", rec.PicType);
    l("PngDepth", rec.PngDepth);
    l("TiffDepth", rec.TiffDepth);
    l("ProFlg", rec.ProFlg);
    l("SameMode", rec.SameMode);
}

bool SavePicConvSettings(const PicConvSettingsRec& rec)
{
    // The order matters only when a key is refused: a refusal at "ProFlg" leaves the five keys
    // before it written, and "TiffDepth" and "SameMode" as they were.
    Saver s{kPicConv};
    s("BmpDepth", rec.BmpDepth);
    s("JpgQualty", rec.JpgQualty);
    s("KillMode", rec.KillMode);
    s("PicType", rec.PicType);
    s("PngDepth", rec.PngDepth);
    s("ProFlg", rec.ProFlg);
    s("TiffDepth", rec.TiffDepth);
    s("SameMode", rec.SameMode);
    return s.ok;
}
