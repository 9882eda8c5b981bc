/*
 * Checks that bound forms exchange their values with the Settings record in memory, and that the
 * settings file changes only once SaveSettings runs. The fixture gives each test default settings,
 * no stored file and a fake screen, then puts the shared record and screen back.
 */
#include "FormSettingsBinding.h"

#include "FormSettingsLink.h"
#include "SettingsStore.h"
#include "SystemServices.h"
#include "fomDebug.h"
#include "fomTextEditer.h"
#include "modDataBase.h"
#include "modSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <filesystem>

namespace {

const std::string kApp = "Kavrel";

std::string Stored(const std::string& section, const std::string& key)
{
    // The fallback text tells a key that was never written from one stored as "0".
    return platform::GetSetting(kApp, section, key, "<missing>");
}

class FormSettingsBinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDataBasePath();
        std::filesystem::remove(platform::SettingsFilePath(kApp));
        saved_ = Settings;
        InitSettings(Settings);
        BindFormSettings();
        oldScreen_ = platform::SetScreen(&screen_);
    }
    void TearDown() override
    {
        SetFormSettings(nullptr);
        // The fake screen is a member of the fixture, so the old pointer must return before the
        // fixture is destroyed.
        platform::SetScreen(oldScreen_);
        Settings = saved_;
        std::filesystem::remove(platform::SettingsFilePath(kApp));
    }

    SettingsRec saved_;
    platform::FakeScreen screen_{{24, 1024, 768}};
    platform::ScreenInfo* oldScreen_ = nullptr;
};

TEST_F(FormSettingsBinding, MemoEditorPlacementReachesTheStoreOnlyWithTheSave)
{
    fomTextEditer form;
    QTimer timer;
    // Edit does not return until the form closes, so the timer moves and cancels it from inside
    // that call; ticks before the form is visible do nothing.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!form.isVisible()) return;
        timer.stop();
        form.setGeometry(40, 30, 300, 200);
        form.cmdCancel->click();
    });
    timer.start(5);
    std::string txt = "memo";
    EXPECT_EQ(form.Edit(txt, ""), -1);
    // Cancelling still records the placement, at 15 units per pixel: 40 becomes 600 and 300
    // becomes 4500.
    EXPECT_EQ(Settings.TextWin, (WinPlacement{600, 450, 4500, 3000, 0}));
    EXPECT_EQ(Stored("Settings\\TextWin", "Width"), "<missing>");
    ASSERT_TRUE(SaveSettings(Settings));
    EXPECT_EQ(Stored("Settings\\TextWin", "Left"), "600");
    EXPECT_EQ(Stored("Settings\\TextWin", "Width"), "4500");
    EXPECT_EQ(Stored("Settings\\TextWin", "State"), "0");
}

TEST_F(FormSettingsBinding, DebugWindowChangesTheRecord)
{
    // Set before the form is constructed, which takes its initial display from the record.
    Settings.LogOutMode = 2;
    Settings.LogMaxLines = 250;
    fomDebug f;
    EXPECT_TRUE(f.optErrorLog[2]->isChecked());
    EXPECT_EQ(f.lblLogLines->text(), "250");
    f.optErrorLog[0]->click();
    EXPECT_EQ(Settings.LogOutMode, 0);
    EXPECT_EQ(Stored("Settings", "LogOutMode"), "<missing>");
    ASSERT_TRUE(SaveSettings(Settings));
    EXPECT_EQ(Stored("Settings", "LogOutMode"), "0");
    EXPECT_EQ(Stored("Settings", "LogMaxLines"), "250");
}

} // namespace
