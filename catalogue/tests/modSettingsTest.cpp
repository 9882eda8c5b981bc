/*
 * Checks that the settings record survives the trip through the INI store, and that the store
 * keeps its layout. Most tests fill a record with InitSettings, save or load it, then look at the
 * stored text through the platform calls or compare whole records. The fixture removes the store
 * file before and after each test, so the tests share no stored keys. Others count file parses,
 * disk syncs or printer queries, or damage the store on purpose, to pin down cost and failure
 * behaviour. InitSettings comes before each load, so a value that differs from the default can
 * only have come from the file.
 */
#include "modSettings.h"

#include "HostFaults.h"
#include "HostFile.h"
#include "Printers.h"
#include "SettingsStore.h"
#include "SettingsValues.h"
#include "modDataBase.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Has to be the name under which SaveSettings and LoadSettings keep the record, since the tests
// read and plant keys through it directly.
const std::string kApp = "Kavrel";

// Collects only the names, in a set, so a comparison ignores the order of the keys in the file but
// fails on a missing key as well as on an extra one.
std::set<std::string> KeysOf(const std::string& section)
{
    std::set<std::string> keys;
    for (const auto& kv : platform::GetAllSettings(kApp, section)) keys.insert(kv.first);
    return keys;
}

// The odd fallback text tells an absent key from one stored with an empty text: a DeviceName of ""
// passes only if the key was really written.
std::string Stored(const std::string& section, const std::string& key)
{
    return platform::GetSetting(kApp, section, key, "<missing>");
}

// Each test starts from an empty store, with no printer and the program's stamp set up.
class SettingsLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDataBasePath();
        fs::remove(platform::SettingsFilePath(kApp));
        oldPrinters_ = platform::SetPrinters(&printers_);
    }
    void TearDown() override
    {
        // If the list that was replaced had the same address as this fixture's own, putting it
        // back would register an object about to be destroyed, so null is passed instead.
        platform::SetPrinters(oldPrinters_ == &printers_ ? nullptr : oldPrinters_);
        fs::remove(platform::SettingsFilePath(kApp));
    }

    // Registered by address in SetUp, so it has to stay alive until TearDown has put another
    // pointer in its place.
    platform::FakePrinters printers_;
    platform::PrinterList* oldPrinters_ = nullptr;
};

// A record with every field away from its default, texts that an INI file must quote included.
SettingsRec Changed()
{
    SettingsRec r;
    InitSettings(r);
    r.MainWin = {10, 20, 300, 400, 2};
    r.ViewWin = {-5, 6, 7, 8, 1};
    r.TextWin = {1, 2, 3, 4, 0};
    r.PreViewWin = {0, 0, 640, 480, 2};
    r.SpritLeft = 240;
    r.FileViewFlg = false;
    r.FileNameFlg = false;
    r.SusieFlg = false;
    r.AutoRenameFlg = true;
    r.CursolViewFlg = true;
    r.FrameStyle = 1;
    r.ViewSortKey = 3;
    r.ViewSortOrder = 1;
    r.ViewSortMark = 2;
    r.PicMemoType = 1;
    r.ViewOfset = 40;
    r.ViewMode = 2;
    r.ViewerAnchor = 0;
    r.ViewTopMost = true;
    r.ViewBackColor = 0x00FFEEDD;
    r.DelPeriod = 30;
    r.DelMode = 1;
    r.FolderMode = 2;
    r.DesktopOpenFlg = false;
    // Comma, semicolon, hash, equals sign, quotes and a final backslash can each be misread in an
    // INI value, and the Japanese text adds characters outside ASCII.
    r.MemoOutName = "メモ, 一覧; #1 = \"x\"\\";
    r.LogOutMode = 3;
    r.LogMaxLines = 1000;
    r.AutoSearchMode = 0;
    r.NothingPar = 5;
    r.VolumeMode = 0;

    auto& p = r.Printer;
    p.DeviceName = "PDF printer";
    p.PTempFileName = "L判 ふち無し";
    // Both offsets are exact in binary, so they can be compared with == after the round trip, and
    // both have a fraction, so a wrong decimal mark would show.
    p.XOfset = 1.5f;
    p.YOfset = -0.25f;
    p.PrintQuality = -1;
    p.AutoRotation = 1;
    p.FittMode = 2;
    p.PaperSize = 9;

    auto& h = r.Html;
    h.StyleNo = 2;
    h.bgColor = 0x00C0C0C0;
    h.FileNameFlg = false;
    h.MemoFlg = false;
    h.LowNums = 3;
    h.LineNums = 4;
    h.FolderName = "album";
    h.TopFileName = "top";
    h.SfxType = 1;
    h.SubHeadName = "p";
    h.CopyFlg = true;
    h.ThumbHead = "t_";
    h.PicHead = "img";
    h.ThumbType = 1;
    h.FrameStyle = 0;
    h.JpegQualty = 95;
    h.PngQualty = 6;
    h.MinPageKeta = 2;
    h.MinThumbKeta = 3;
    h.ExecExplorerFlg = false;
    h.textColor = 0;
    h.linkColor = 0xFF;
    h.vlinkColor = 0xFF00;
    h.alinkColor = 0xFF0000;

    auto& s = r.Search;
    s.AID = 7;
    s.BNo = 2;
    s.SubFlg = false;
    s.S_Memo = "海 山";
    s.S_KeyType = 1;
    s.S_nKey = 3;
    // One element more than S_nKey counts: the final 0 lies past the count of 3 and does not come
    // back from a load. 2147483647 is the largest value an int32_t can hold.
    s.S_Key = {11, -2, 2147483647, 0};
    s.F_Name = "*.jpg";
    s.F_Memo = "memo";
    s.F_DateInfo = 1;
    s.F_DateType = 2;
    s.F_StartDay = "2002/03/04";
    s.F_EndDay = "2002/12/31";
    s.F_Month = "12";
    s.F_Day = "31";
    s.F_Hour = "23";
    s.P_Type = 1;
    s.P_HSV0 = 120;
    s.P_HSV1 = 50;
    s.P_HSV2 = 70;
    s.P_RevMode = 1;

    auto& n = r.Renw;
    n.RenameMode = 1;
    n.RenamePos = 0;
    n.RenameNoMode = 2;
    n.RenameType = 3;
    // Held as a whole number of ten-thousandths: 123456 / 10000 is stored as "12.3456", and the
    // default text "1" stands for 10000.
    n.StartNo = 123456; // 12.3456
    n.KetaFlg = false;
    n.TextData = "旅行";
    // The leading space is lost if the value is written without quotes, because spaces around a
    // bare INI value are trimmed on reading.
    n.TextHead = " lead";
    n.KetaCount = 6;
    n.SameMode = 2;

    auto& c = r.PicConv;
    c.PicType = 2;
    c.BmpDepth = 8;
    c.JpgQualty = 60;
    c.ProFlg = true;
    c.PngDepth = 24;
    c.TiffDepth = 1;
    // Differs from the 2 in Renw.SameMode, so a mix-up of the two sections that share this key
    // name is noticed.
    c.SameMode = 1;
    c.KillMode = 1;
    return r;
}

} // namespace

TEST_F(SettingsLayout, FirstRunSaveWritesEveryKey)
{
    // A key that the record does not hold. The exact key set expected for "Settings" lacks it, so
    // it has to be gone once the save is done.
    platform::SaveSetting(kApp, "Settings", "LastTreePos", "C:\\old");
    SettingsRec r;
    InitSettings(r);
    SettingsRec loaded = r;
    LoadSettings(loaded);
    EXPECT_EQ(loaded, r) << "an empty store leaves the defaults";
    ASSERT_TRUE(SaveSettings(loaded));

    // The sets are compared for equality, so a field newly added to the store needs an entry here.
    // No S_Key entries are listed for Search, because the default count of 0 writes none.
    const std::map<std::string, std::set<std::string>> expected = {
        {"Settings",
         {"Version", "SpritLeft", "FileViewFlg", "FileNameFlg", "SusieFlg", "AutoRenameFlg", "CursolViewFlg",
          "FrameStyle", "ViewSortKey", "ViewSortOrder", "ViewSortMark", "PicMemoType", "ViewOfset", "ViewMode",
          "ViewerAnchor", "ViewTopMost", "ViewBackColor", "DelPeriod", "DelMode", "FolderMode", "DesktopOpenFlg",
          "MemoOutName", "LogOutMode", "LogMaxLines", "AutoSearchMode", "NothingPar", "VolumeMode"}},
        {"Settings\\Printer",
         {"DeviceName", "PTempFileName", "XOfset", "YOfset", "PrintQuality", "AutoRotation", "FittMode", "PaperSize"}},
        {"Settings\\Search",
         {"AID", "BNo", "SubFlg", "S_Memo", "S_KeyType", "S_nKey", "F_Name", "F_Memo", "F_DateInfo", "F_DateType",
          "F_StartDay", "F_EndDay", "F_Month", "F_Day", "F_Hour", "P_Type", "P_HSV0", "P_HSV1", "P_HSV2",
          "P_RevMode"}},
        {"Settings\\Html",
         {"StyleNo", "bgColor", "FileNameFlg", "MemoFlg", "LowNums", "LineNums", "FolderName", "TopFileName",
          "SfxType", "SubHeadName", "CopyFlg", "ThumbHead", "PicHead", "ThumbType", "FrameStyle", "JpegQualty",
          "PngQualty", "MinPageKeta", "MinThumbKeta", "ExecExplorerFlg", "textColor", "linkColor", "vlinkColor",
          "alinkColor"}},
        {"Settings\\Renw",
         {"RenameMode", "RenamePos", "RenameNoMode", "RenameType", "StartNo", "KetaFlg", "TextData", "TextHead",
          "KetaCount", "SameMode"}},
        {"Settings\\PicConv",
         {"PicType", "BmpDepth", "JpgQualty", "ProFlg", "PngDepth", "TiffDepth", "SameMode", "KillMode"}},
    };
    for (const auto& [section, keys] : expected) EXPECT_EQ(KeysOf(section), keys) << section;
    for (const char* win : {"MainWin", "ViewWin", "TextWin", "PreViewWin"}) {
        const std::string section = std::string("Settings\\") + win;
        EXPECT_EQ(KeysOf(section), (std::set<std::string>{"Width", "Height", "Left", "Top", "State"}));
        for (const char* key : {"Width", "Height", "Left", "Top"}) EXPECT_EQ(Stored(section, key), "-1") << win;
        EXPECT_EQ(Stored(section, "State"), "0") << win;
    }
    // From here on the text form is pinned: flags are the words True and False, whole numbers have
    // no decimals, and a zero offset is "0", not "0.0".
    EXPECT_EQ(Stored("Settings", "Version"), "1.5.0");
    EXPECT_EQ(Stored("Settings", "FileViewFlg"), "True");
    EXPECT_EQ(Stored("Settings", "AutoRenameFlg"), "False");
    EXPECT_EQ(Stored("Settings", "SpritLeft"), "168");
    EXPECT_EQ(Stored("Settings", "MemoOutName"), "Memo.txt");
    EXPECT_EQ(Stored("Settings\\Printer", "PrintQuality"), "-4");
    EXPECT_EQ(Stored("Settings\\Printer", "XOfset"), "0");
    EXPECT_EQ(Stored("Settings\\Printer", "DeviceName"), "") << "no printer";
    EXPECT_EQ(Stored("Settings\\Renw", "StartNo"), "1");
    EXPECT_EQ(Stored("Settings\\Html", "TopFileName"), "index");
}

TEST_F(SettingsLayout, EveryFieldComesBackUnderAGermanNumberLocale)
{
    // A locale whose decimal mark is "," must not change what the store holds.
    const std::string oldNumeric = std::setlocale(LC_NUMERIC, nullptr);
    // A default-constructed locale is a copy of the current global one, so this has to come before
    // the global locale is changed.
    const std::locale oldGlobal;
    // Setting a locale that is not installed returns null and changes nothing, so stopping here
    // leaves the process as it was.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "setup.sh generates the de_DE.UTF-8 locale";
    std::locale::global(std::locale(std::locale::classic(), "de_DE.UTF-8", std::locale::numeric));
    // Installing a global C++ locale can also reset the C locale, so the C side is set again.
    // Streams follow the first and functions such as strtod and printf the second; both have to
    // use the comma here.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    const SettingsRec changed = Changed();
    // The result is kept in a variable and asserted once the old locales are back, as are the
    // stored texts read below.
    const bool saved = SaveSettings(changed);
    SettingsRec r;
    InitSettings(r);
    // Shows that the fresh record really differs, so the equality checked later is the work of the
    // load.
    ASSERT_NE(r, changed);
    LoadSettings(r);
    const std::string xOfset = Stored("Settings\\Printer", "XOfset");
    const std::string yOfset = Stored("Settings\\Printer", "YOfset");
    const std::string startNo = Stored("Settings\\Renw", "StartNo");

    std::locale::global(oldGlobal);
    // Restored from a copied string, because the storage behind the pointer that setlocale
    // returned may be overwritten by later calls.
    std::setlocale(LC_NUMERIC, oldNumeric.c_str());

    ASSERT_TRUE(saved);
    EXPECT_EQ(xOfset, "1.5");
    EXPECT_EQ(yOfset, "-0.25");
    EXPECT_EQ(startNo, "12.3456");
    // A load sizes the keyword list to the count.
    SettingsRec expected = changed;
    expected.Search.S_Key = {11, -2, 2147483647};
    EXPECT_EQ(r.Search.S_Key, expected.Search.S_Key);
    EXPECT_EQ(r, expected);
    EXPECT_EQ(r.Html.JpegQualty, 95);
    EXPECT_EQ(r.PicConv.SameMode, 1);
    EXPECT_EQ(r.Renw.SameMode, 2);
}

// Each row stores one key alone and loads it over the defaults. Flags accept words in either case
// and numbers: "0" gives False, "-1" and "true" give True. An unreadable "maybe" leaves
// FileViewFlg at its default True.
TEST_F(SettingsLayout, StoredTextsOutsideTheirFieldKeepTheDefault)
{
    struct Case {
        const char* section;
        const char* key;
        const char* text;
        std::string want; // the field's value after the load, as text
    };
    // Many rows sit just past a limit: 2147483648 is one above int32, 40000 exceeds the 16-bit
    // maximum of 32767, and 1e39 is beyond a float. StartNo is scaled by 10000, so
    // 922337203685477.5808 is one step above the int64 maximum while its negative just fits.
    // Halves round to the even step: 2.00005 is 20000.5 steps and becomes 20000, or "2"; 2.00015
    // is 20001.5 and becomes 20002, or "2.0002".
    const Case cases[] = {
        {"Settings", "FileViewFlg", "False", "False"},
        {"Settings", "FileViewFlg", "0", "False"},
        {"Settings", "AutoRenameFlg", "-1", "True"},
        {"Settings", "AutoRenameFlg", "true", "True"},
        {"Settings", "FileViewFlg", "maybe", "True"},
        {"Settings", "SpritLeft", "240", "240"},
        {"Settings", "SpritLeft", "abc", "168"},
        {"Settings", "SpritLeft", "99999999999", "168"},
        {"Settings", "SpritLeft", "", "168"},
        {"Settings", "SpritLeft", "12.5", "168"},
        {"Settings", "ViewBackColor", "-2147483648", "-2147483648"},
        {"Settings", "ViewBackColor", "2147483648", "0"},
        {"Settings\\Printer", "PrintQuality", "40000", "-4"},
        {"Settings\\Printer", "PrintQuality", "-32768", "-32768"},
        {"Settings\\Printer", "XOfset", "1e39", "0"},
        {"Settings\\Printer", "XOfset", "nan", "0"},
        {"Settings\\Printer", "XOfset", "1,5", "0"},
        {"Settings\\Renw", "StartNo", "922337203685477.5808", "1"},
        {"Settings\\Renw", "StartNo", "-922337203685477.5808", "-922337203685477.5808"},
        {"Settings\\Renw", "StartNo", "2.00005", "2"},
        {"Settings\\Renw", "StartNo", "2.00015", "2.0002"},
        {"Settings\\Search", "S_nKey", "-1", "0"},
        {"Settings\\Search", "S_nKey", "65537", "0"},
        {"Settings\\Search", "S_nKey", "2000000000", "0"},
    };
    for (const Case& c : cases) {
        // Without this the key of an earlier row would still be in the store and could hide a
        // default.
        fs::remove(platform::SettingsFilePath(kApp));
        ASSERT_TRUE(platform::SaveSetting(kApp, c.section, c.key, c.text));
        SettingsRec r;
        InitSettings(r);
        LoadSettings(r);
        const std::string section = c.section, key = c.key;
        // Stays empty for a key with no branch below, so a row with a new key needs its own branch
        // to pass.
        std::string got;
        if (key == "FileViewFlg") got = kvsettings::FlagText(r.FileViewFlg);
        else if (key == "AutoRenameFlg") got = kvsettings::FlagText(r.AutoRenameFlg);
        else if (key == "SpritLeft") got = std::to_string(r.SpritLeft);
        else if (key == "ViewBackColor") got = std::to_string(r.ViewBackColor);
        else if (key == "PrintQuality") got = std::to_string(r.Printer.PrintQuality);
        else if (key == "XOfset") got = kvsettings::SingleText(r.Printer.XOfset);
        else if (key == "StartNo") got = kvsettings::CurrencyText(r.Renw.StartNo);
        else if (key == "S_nKey") {
            got = std::to_string(r.Search.S_nKey);
            // The list has to match the count even when the stored count is refused: "2000000000"
            // must leave both at 0 and not size the list to it.
            EXPECT_EQ(r.Search.S_Key.size(), static_cast<size_t>(r.Search.S_nKey));
        }
        EXPECT_EQ(got, c.want) << section << " " << key << " = \"" << c.text << "\"";
    }
}

TEST_F(SettingsLayout, AHandGrownStoreLoadsFromOneReadOfTheFile)
{
    // The record's keys as a person left them among 20,000 keys of no one's, some out of range.
    std::string text = "[Settings]\n  SpritLeft = 240 \nFileViewFlg=false\nViewOfset=99999999999\n"
                       "MemoOutName=\"memo, 2024.txt\"\n";
    for (int i = 0; i < 20000; ++i) text += "Note" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    text += "[Settings\\MainWin]\nWidth=800\nState=abc\n[Settings\\Html]\nJpegQualty = 95\nLowNums=-\n";
    const std::string path = platform::SettingsFilePath(kApp);
    // The stream does not create folders, and on a fresh machine the settings folder may not exist
    // yet.
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream is closed at the end of the statement, so the whole text is in the file
    // before the load opens it.
    std::ofstream(path, std::ios::binary) << text;

    // The counter runs on across calls, so only differences from this value mean anything.
    const uint64_t before = platform::SettingsFileParses();
    SettingsRec r;
    InitSettings(r);
    LoadSettings(r);
    EXPECT_EQ(platform::SettingsFileParses() - before, 1u);
    EXPECT_EQ(r.SpritLeft, 240);
    EXPECT_FALSE(r.FileViewFlg);
    EXPECT_EQ(r.ViewOfset, 25); // out of range: the default
    EXPECT_EQ(r.MemoOutName, "memo, 2024.txt");
    EXPECT_EQ(r.MainWin.Width, 800);
    // "abc" here and the lone "-" of LowNums are not numbers, so both fields keep their defaults,
    // 0 and 5.
    EXPECT_EQ(r.MainWin.State, 0);
    EXPECT_EQ(r.Html.JpegQualty, 95);
    EXPECT_EQ(r.Html.LowNums, 5);

    // The editor changes a key meanwhile: the next load sees it.
    ASSERT_TRUE(platform::SaveSetting(kApp, "Settings", "SpritLeft", "300"));
    // Back to the defaults, so that 300 and 95 can only come from the second load.
    InitSettings(r);
    LoadSettings(r);
    EXPECT_EQ(r.SpritLeft, 300);
    EXPECT_EQ(r.Html.JpegQualty, 95);
    // The single-key save and the second load together may cost just one more parse of the file.
    EXPECT_EQ(platform::SettingsFileParses() - before, 2u);
}

TEST_F(SettingsLayout, DeletedKeyFallsBackToTheDefault)
{
    SettingsRec r = Changed();
    ASSERT_TRUE(SaveSettings(r));
    ASSERT_TRUE(platform::DeleteSetting(kApp, "Settings", "SpritLeft"));
    ASSERT_TRUE(platform::DeleteSetting(kApp, "Settings\\Html", "JpegQualty"));
    // Wipes the changed values out of the record; otherwise 240 and 95 could still be there from
    // before the save.
    InitSettings(r);
    LoadSettings(r);
    EXPECT_EQ(r.SpritLeft, 168);
    EXPECT_EQ(r.Html.JpegQualty, 80);
    // A neighbour of the deleted key in the same section still loads its stored 6, not a default.
    EXPECT_EQ(r.Html.PngQualty, 6);
}

TEST_F(SettingsLayout, TheWholeRecordIsOneWriteWithAtMostTwoSyncs)
{
    const SettingsRec r = Changed();
    const uint64_t before = platform::host::SyncCount();
    ASSERT_TRUE(SaveSettings(r));
    // One write of the file through the atomic writer: the file and its folder reach the disk.
    EXPECT_GE(platform::host::SyncCount() - before, 1u);
    EXPECT_LE(platform::host::SyncCount() - before, 2u);
    // 27 is the number of "Settings" keys listed in the first-run test, so the low sync count
    // cannot come from a save that left keys out.
    EXPECT_GE(platform::GetAllSettings(kApp, "Settings").size(), 27u);
    // At the next exit with nothing changed the file is not written at all.
    const uint64_t again = platform::host::SyncCount();
    // A save that finds nothing to write still reports success.
    ASSERT_TRUE(SaveSettings(r));
    EXPECT_EQ(platform::host::SyncCount(), again);
}

TEST_F(SettingsLayout, KeysAnotherProgramWroteAfterTheLoadSurviveTheSave)
{
    ASSERT_TRUE(SaveSettings(Changed()));
    SettingsRec r;
    InitSettings(r);
    LoadSettings(r);
    {
        // The editor, or anything else that writes the file with QSettings, meanwhile.
        QSettings other(QString::fromStdString(platform::SettingsFilePath(kApp)), QSettings::IniFormat);
        other.setValue("Retouch/LastFile", "C:\\写真\\a.jpg");
        // QSettings takes the first part of the path as the INI section and puts the rest in the
        // key name with a backslash. The store has to find the same entry as key Zoom of section
        // Settings\Retouch.
        other.setValue("Settings/Retouch/Zoom", 200);
        other.setValue("Settings/NotOurs", "kept");
        other.setValue("Settings/SpritLeft", 999); // a key of ours: the save writes our value
        // QSettings holds changes back until it syncs, so without this the file might not have
        // them yet; the status is meaningful only afterwards.
        other.sync();
        ASSERT_EQ(other.status(), QSettings::NoError);
    }
    // The record was loaded before the other program wrote, so the save has to merge its own keys
    // into the file as it is now. Writing back what the load saw would drop the foreign keys.
    r.SpritLeft = 111;
    r.Search.S_Memo = "川";
    ASSERT_TRUE(SaveSettings(r));
    EXPECT_EQ(Stored("Retouch", "LastFile"), "C:\\写真\\a.jpg");
    EXPECT_EQ(Stored("Settings\\Retouch", "Zoom"), "200");
    EXPECT_EQ(Stored("Settings", "NotOurs"), "kept");
    EXPECT_EQ(Stored("Settings", "SpritLeft"), "111");
    EXPECT_EQ(Stored("Settings\\Search", "S_Memo"), "川");
}

TEST_F(SettingsLayout, FewerKeywordsLeaveNoStaleEntries)
{
    SettingsRec r;
    InitSettings(r);
    r.Search.S_nKey = 5;
    r.Search.S_Key = {1, 2, 3, 4, 5, 0};
    ASSERT_TRUE(SaveSettings(r));
    // Going from five keywords to three has to delete the entries numbered 3 and 4, not just lower
    // the count.
    r.Search.S_nKey = 3;
    r.Search.S_Key = {7, 8, 9, 0};
    ASSERT_TRUE(SaveSettings(r));

    // Entry names are S_Key and a zero-padded index of six digits, starting at 0. S_KeyType shares
    // the prefix but is an ordinary field, so the filter leaves it out.
    std::set<std::string> entries;
    for (const std::string& k : KeysOf("Settings\\Search"))
        if (k.rfind("S_Key", 0) == 0 && k != "S_KeyType") entries.insert(k);
    EXPECT_EQ(entries, (std::set<std::string>{"S_Key000000", "S_Key000001", "S_Key000002"}));

    SettingsRec loaded;
    InitSettings(loaded);
    LoadSettings(loaded);
    EXPECT_EQ(loaded.Search.S_nKey, 3);
    EXPECT_EQ(loaded.Search.S_Key, (std::vector<int32_t>{7, 8, 9}));
}

TEST_F(SettingsLayout, DamagedStoredCountNeitherLoopsNorKeepsStaleEntries)
{
    // The load refuses this count, so it says nothing about which entries exist. The save has to
    // find stale ones by name, including the seven-digit S_Key1234567, whose index is past 999999.
    ASSERT_TRUE(platform::SaveSetting(kApp, "Settings\\Search", "S_nKey", "2147483647"));
    for (const char* k : {"S_Key000001", "S_Key000007", "S_Key1234567"})
        ASSERT_TRUE(platform::SaveSetting(kApp, "Settings\\Search", k, "9"));
    ASSERT_TRUE(platform::SaveSetting(kApp, "Settings\\Search", "S_Key7", "9")); // not an entry's name
    SettingsRec r;
    InitSettings(r);
    LoadSettings(r);
    EXPECT_EQ(r.Search.S_nKey, 0);
    r.Search.S_nKey = 2;
    r.Search.S_Key = {5}; // one entry short: the second is written as 0
    // A clean-up that walked up to the stored count would make about two billion steps; the
    // generous limit catches that without failing on a slow disk.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(SaveSearchSettings(r.Search));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(KeysOf("Settings\\Search").count("S_Key000007"), 0u);
    EXPECT_EQ(KeysOf("Settings\\Search").count("S_Key1234567"), 0u);
    EXPECT_EQ(Stored("Settings\\Search", "S_Key7"), "9");
    EXPECT_EQ(Stored("Settings\\Search", "S_Key000000"), "5");
    // Held "9" before the save, so this shows that the padding 0 was really written over the stale
    // entry.
    EXPECT_EQ(Stored("Settings\\Search", "S_Key000001"), "0");
    EXPECT_EQ(Stored("Settings\\Search", "S_nKey"), "2");
}

// The settings made anew name no printer and ask the desktop for none: printing asks for the
// default when it prints, so that the start never waits on the print service.
TEST_F(SettingsLayout, NewSettingsAskNoPrinter)
{
    struct Counting : platform::PrinterList {
        // Mutable because CurrentPrinterName is const and still has to count its calls.
        mutable int asked = 0;
        std::string CurrentPrinterName() const override
        {
            ++asked;
            return "Canon_iP7200";
        }
    } counting;
    platform::SetPrinters(&counting);
    SettingsRec r;
    // Set first to show that InitSettings clears a name already there, not just that a new record
    // starts empty.
    r.Printer.DeviceName = "old";
    InitSettings(r);
    EXPECT_EQ(r.Printer.DeviceName, "");
    EXPECT_EQ(counting.asked, 0);
    // The counting list is a local that dies when the test body ends, before TearDown runs, so the
    // fixture's list has to be registered again here.
    platform::SetPrinters(&printers_);
}

TEST_F(SettingsLayout, UnwritableStoreIsAFailure)
{
    const fs::path file = platform::SettingsFilePath(kApp);
    const fs::path folder = file.parent_path();
    const fs::path aside = folder.string() + ".aside";
    // Clears what an interrupted run may have left, since a folder cannot be renamed onto one that
    // has content.
    fs::remove_all(aside);
    if (fs::exists(folder)) {
        ASSERT_EQ(platform::host::Rename(folder.string(), aside.string()), 0);
    }
    {
        // A plain file in the folder's place makes it impossible to create the store file beneath
        // it, whatever rights the user has. The inner scope closes the stream before the save.
        std::ofstream(folder) << "not a folder";
    }
    SettingsRec r;
    InitSettings(r);
    // Only recorded here, so that the real folder is put back before the result is checked.
    const bool saved = SaveSettings(r);
    // Has to come before the rename, because a folder cannot take the name of an existing plain
    // file.
    fs::remove(folder);
    if (fs::exists(aside)) {
        EXPECT_EQ(platform::host::Rename(aside.string(), folder.string()), 0);
    }
    EXPECT_FALSE(saved);
}
