/*
 * Checks how the editor's settings, window placement and file history travel between the settings
 * store and the global variables. Cases put raw text into the store or change the globals, call
 * LoadSettings or SaveSettings, and compare the other side. Load order matters: globals are first
 * set to something different, so a load that does nothing is noticed. The history tests also hold
 * to one rule, that the list has one element more than nHistory counts.
 */
#include "RetouchTestSupport.h"

#include "SettingsValues.h"
#include "modRetouchSettings.h"

#include <gtest/gtest.h>

using namespace retouch_test;

namespace {

class Settings : public RetouchTest {
protected:
    static void Put(const char* section, const std::string& key, const std::string& value)
    {
        // The assertion leaves only this helper, not the test that called it; the test is still
        // marked as failed.
        ASSERT_TRUE(platform::SaveSetting("Kavrel", section, key, value));
    }
    static std::string Get(const char* section, const std::string& key)
    {
        // The fallback text tells a missing key from one stored as empty.
        return platform::GetSetting("Kavrel", section, key, "<none>");
    }
};

} // namespace

TEST_F(Settings, AnEmptyStoreGivesEveryDefault)
{
    // The globals are made to differ from the defaults first, so the equality below can only come
    // from LoadSettings, which also has to empty the history.
    RetouchSettings.JpegQualty = 3;
    AddHistory("T:\\a.jpg");
    LoadSettings();
    EXPECT_EQ(RetouchSettings, RetouchSettingsRec{});
    const RetouchSettingsRec& s = RetouchSettings;
    EXPECT_EQ(s.JpegQualty, 80);
    EXPECT_FALSE(s.ProFlg);
    EXPECT_EQ(s.FrameMode, -1);
    EXPECT_EQ(s.FrameColor, 0xFFFFFF);
    EXPECT_EQ(s.FrameWidth, 16);
    EXPECT_EQ(s.ContAnchor, 128);
    EXPECT_EQ(s.MonoWhite, 0xFFFFFF);
    EXPECT_EQ(s.MonoBlack, 0);
    EXPECT_EQ(s.PostQFlg, 7);
    EXPECT_EQ(s.PostCNum, 16);
    EXPECT_TRUE(s.ResizeAFlg && s.ResizeSFlg && s.ResizeLFlg);
    EXPECT_EQ(nHistory, 0);
    // An empty history still has one element, the spare one behind the entries counted.
    EXPECT_EQ(History.size(), 1u);
    EXPECT_EQ(MainWinPlacement, (RetouchPlacement{-1, -1, -1, -1, 0}));
    EXPECT_EQ(RetouchVersionStamp, (std::array<uint8_t, 4>{0, 1, 5, 0}));
}

TEST_F(Settings, WhatIsSavedReadsBackAsWrittenBesideTheImageManagersKeys)
{
    // A key under the same application but outside the Retouch sections; the save must leave it
    // alone.
    Put("Settings", "SpritLeft", "200");
    // Zero is the lowest quality and a valid value, so it must not be mistaken for a missing one
    // and replaced by 80.
    RetouchSettings.JpegQualty = 0;
    RetouchSettings.ProFlg = true;
    RetouchSettings.TiffQualty = 1;
    RetouchSettings.ResizeLFlg = false;
    RetouchSettings.FrameColor = 0x123456;
    RetouchSettings.EnbosFlg = 1;
    MainWinPlacement = {1500, 3000, 9600, 7200, 2};
    AddHistory("T:\\b.jpg");
    AddHistory("T:\\a&b.png");
    // Copied before saving, so a change that SaveSettings made to the globals would also show in
    // the comparison.
    const RetouchSettingsRec saved = RetouchSettings;
    ASSERT_TRUE(SaveSettings());

    // Flags are stored as the words True and False, numbers as decimal text.
    EXPECT_EQ(Get("Retouch\\Settings", "ProFlg"), "True");
    EXPECT_EQ(Get("Retouch\\Settings", "ResizeLFlg"), "False");
    EXPECT_EQ(Get("Retouch\\Settings", "JpegQualty"), "0");
    EXPECT_EQ(Get("Retouch\\Settings\\MainWin", "Width"), "9600");
    // The newest entry has index 0, so the path added last is stored first, and its ampersand is
    // stored single.
    EXPECT_EQ(Get("Retouch\\Settings\\FileHistory", "0"), "T:\\a&b.png");
    EXPECT_EQ(Get("Settings", "SpritLeft"), "200") << "the image manager's keys stay";

    // Drops the changed values from memory, so that they can come back only from the store.
    SetDefaultSettings();
    LoadSettings();
    EXPECT_EQ(RetouchSettings, saved);
    EXPECT_EQ(MainWinPlacement, (RetouchPlacement{1500, 3000, 9600, 7200, 2}));
    ASSERT_EQ(nHistory, 2);
    EXPECT_EQ(History[0], "T:\\a&b.png");
    EXPECT_EQ(History[1], "T:\\b.jpg");
}

TEST_F(Settings, AStoredValueThatIsNoneOfItsKindMeansItsDefault)
{
    struct Case {
        const char* key;
        const char* text;
        int32_t RetouchSettingsRec::*field;
        int32_t expected;
    };
    // Rows on either side of a limit show where it lies: 101 and -1 fall back to 80 while 95 is
    // kept, and 16777216 is one more than the largest colour, 0xFFFFFF. PostQFlg is the exception:
    // a stored 1 is read as 6, not as the default 7, while 0 and 5 do give 7.
    const Case cases[] = {
        {"JpegQualty", "abc", &RetouchSettingsRec::JpegQualty, 80},
        {"JpegQualty", "101", &RetouchSettingsRec::JpegQualty, 80},
        {"JpegQualty", "-1", &RetouchSettingsRec::JpegQualty, 80},
        {"JpegQualty", "95", &RetouchSettingsRec::JpegQualty, 95},
        {"BmpQualty", "2", &RetouchSettingsRec::BmpQualty, 0},
        {"BmpQualty", "1", &RetouchSettingsRec::BmpQualty, 1},
        {"FrameMode", "4", &RetouchSettingsRec::FrameMode, -1},
        {"FrameColor", "16777216", &RetouchSettingsRec::FrameColor, 0xFFFFFF},
        {"FrameWidth", "99999", &RetouchSettingsRec::FrameWidth, 16},
        {"ContAnchor", "256", &RetouchSettingsRec::ContAnchor, 128},
        {"PostQFlg", "0", &RetouchSettingsRec::PostQFlg, 7},
        {"PostQFlg", "1", &RetouchSettingsRec::PostQFlg, 6},
        {"PostQFlg", "8", &RetouchSettingsRec::PostQFlg, 8},
        {"PostQFlg", "5", &RetouchSettingsRec::PostQFlg, 7},
        {"PostCNum", "1", &RetouchSettingsRec::PostCNum, 16},
        {"EnbosFlg", "2", &RetouchSettingsRec::EnbosFlg, 0},
    };
    for (const Case& c : cases) {
        Put("Retouch\\Settings", c.key, c.text);
        LoadSettings();
        EXPECT_EQ(RetouchSettings.*c.field, c.expected) << c.key << " = " << c.text;
        // Removes the key again, so that a row starts from a store without the previous row's
        // text.
        platform::DeleteSetting("Kavrel", "Retouch\\Settings", c.key);
    }
    // A flag is a bool and does not fit the table's integer field, so it is checked by itself;
    // text that is neither word gives the default, false.
    Put("Retouch\\Settings", "ProFlg", "maybe");
    LoadSettings();
    EXPECT_FALSE(RetouchSettings.ProFlg);
}

TEST_F(Settings, TheStoredHistoryCountIsCheckedAndTheFirstGapEndsIt)
{
    // Entry 1 is missing on purpose. With a count of 3, reading stops at the gap, so only entry 0
    // is taken and entry 2 is not moved up.
    Put("Retouch\\Settings\\FileHistory", "0", "T:\\zero.jpg");
    Put("Retouch\\Settings\\FileHistory", "2", "T:\\two.jpg");
    struct Case {
        const char* count;
        int32_t entries;
    };
    // A count that is negative, above the five entries kept, or no number at all gives an empty
    // history, although entry 0 exists. The largest integer also shows that the count is checked
    // before it is used as a size.
    for (const Case& c : {Case{"3", 1}, Case{"-1", 0}, Case{"6", 0}, Case{"2147483647", 0}, Case{"x", 0}}) {
        Put("Retouch\\Settings", "nHistory", c.count);
        LoadSettings();
        EXPECT_EQ(nHistory, c.entries) << c.count;
        EXPECT_EQ(History.size(), static_cast<size_t>(nHistory) + 1) << c.count;
    }
}

TEST_F(Settings, TheHistoryKeepsFiveNewestFirst)
{
    for (const char* p : {"1", "2", "3", "4", "5"}) AddHistory(p);
    // Only the first nHistory elements are compared, because the vector has the spare one behind
    // them.
    EXPECT_EQ(std::vector<std::string>(History.begin(), History.begin() + nHistory),
              (std::vector<std::string>{"5", "4", "3", "2", "1"}));
    AddHistory("6");
    EXPECT_EQ(std::vector<std::string>(History.begin(), History.begin() + nHistory),
              (std::vector<std::string>{"6", "5", "4", "3", "2"}))
        << "a sixth drops the oldest";
    // An entry that is already there is moved to the front and not added again, so the count stays
    // at five and nothing is dropped.
    AddHistory("4");
    EXPECT_EQ(std::vector<std::string>(History.begin(), History.begin() + nHistory),
              (std::vector<std::string>{"4", "6", "5", "3", "2"}))
        << "the third moves up, the others keep their order";
    AddHistory("T:\\A.jpg");
    AddHistory("T:\\a.jpg");
    EXPECT_EQ(History[0], "T:\\a.jpg");
    EXPECT_EQ(History[1], "T:\\A.jpg") << "letter case makes two entries";
    EXPECT_EQ(nHistory, 5);
    // Five entries and the spare element, even after the list has overflowed several times.
    EXPECT_EQ(History.size(), 6u);
}
