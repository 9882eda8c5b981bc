/*
 * Checks the texts of the version window as plain functions, then the window itself under
 * simulated mouse input and a fake keyboard. The text tests feed stamps, packed numbers and name
 * lists to the builders and compare the strings they return. The window tests share a fixture that
 * swaps two process-wide services, opens the window through one helper and puts both services
 * back. Held keys, mouse button and gesture flag together decide whether a double click on the
 * icon swaps this window for the developer window. The last test enters through the modal call,
 * which blocks until something inside its event loop closes it.
 */
#include "fomVersion.h"

#include "LibraryBinding.h"
#include "SystemServices.h"
#include "XdgFixture.h"
#include "clsSpiCtrl.h"
#include "fomDebug.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using Stamp = std::array<uint8_t, 4>;

TEST(VersionTexts, ProgramVersionShowsTheRevisionOnlyWhenThere)
{
    // The first two bytes form one number, high byte first: {1, 0, 10, 255} gives 1 * 256 + 0 =
    // 256, then 10 and 255. A last byte of 0 drops the third part.
    const struct {
        Stamp stamp;
        const char* text;
    } cases[] = {
        {{0, 1, 2, 0}, "Kavrel Version 1.2"},
        {{0, 1, 2, 3}, "Kavrel Version 1.2.3"},
        {{1, 0, 10, 255}, "Kavrel Version 256.10.255"},
        {{0, 0, 0, 0}, "Kavrel Version 0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(VersionText("Kavrel", c.stamp), c.text);
    EXPECT_EQ(VersionText("Retouch", {0, 1, 5, 0}), "Retouch Version 1.5");
}

TEST(VersionTexts, LibraryVersionShowsTheBuildOnlyWhenThere)
{
    // Major, minor and build sit in the three low bytes, so 0x0A0B0C reads 10.11.12. The top byte
    // is ignored: 0x7F020000 still reads 2.0.
    const struct {
        int32_t value;
        const char* text;
    } cases[] = {
        {0x010500, "libKavrel.so Version 1.5"},
        {0x010502, "libKavrel.so Version 1.5.2"},
        {0x0A0B0C, "libKavrel.so Version 10.11.12"},
        {0x7F000000 | 0x020000, "libKavrel.so Version 2.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(DllVersionText(c.value), c.text);
}

TEST(VersionTexts, PluginLinesAreFittedTo12BytesOfTheirCodePageForm)
{
    // A kana takes two bytes in the code page. "a" and five kana make 11 bytes and a sixth would
    // make 13, so the name stops there and gets one blank of padding before the separating blank.
    const std::vector<std::string> fnms = {"aあいうえおか.so", "x.so", ""};
    const std::vector<std::string> infos = {"First plug-in", "画像の読み込み", ""};
    EXPECT_EQ(PluginListText(fnms, infos, 2), "aあいうえお  First plug-in\r\nx.so         画像の読み込み");
    EXPECT_EQ(PluginListText({"ABCDEFGHIJKLMNOP.SO", ""}, {"d", ""}, 1), "ABCDEFGHIJKL d");
    EXPECT_EQ(PluginListText({""}, {""}, 0), "");
}

class VersionWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetKavrelLibraryFolder(KAVREL_BIN_DIR);
        oldKeys_ = platform::SetKeyboard(&keys_);
        oldSpi_ = SetSpiCtrl(nullptr);
    }
    void TearDown() override
    {
        // Both windows go while keys_ is still the installed keyboard.
        CloseDebugWindow();
        win_.reset();
        SetSpiCtrl(oldSpi_);
        // keys_ dies with the fixture, so its own address must not be put back as the old
        // keyboard; nullptr goes in instead.
        platform::SetKeyboard(oldKeys_ == &keys_ ? nullptr : oldKeys_);
    }
    // The reference is good until the next Open or TearDown, as win_ owns the window.
    fomVersion& Open(bool gesture)
    {
        win_ = std::make_unique<fomVersion>(nullptr, "Kavrel", Stamp{0, 1, 2, 3}, gesture);
        win_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(win_.get()));
        return *win_;
    }

    platform::FakeKeyboard keys_;
    std::unique_ptr<fomVersion> win_;

private:
    platform::KeyboardState* oldKeys_ = nullptr;
    clsSpiCtrl* oldSpi_ = nullptr;
};

TEST_F(VersionWindow, ShowsTheProgramTheLibraryAndNoPlugins)
{
    fomVersion& w = Open(true);
    EXPECT_EQ(w.windowTitle().toStdString(), "バージョン情報");
    EXPECT_EQ(w.lblVersion->text().toStdString(), "Kavrel Version 1.2.3");
    EXPECT_EQ(w.lblDllVersion->text().toStdString(), "libKavrel.so Version 1.5");
    EXPECT_FALSE(w.lblNotice->text().isEmpty());
    EXPECT_FALSE(w.lblAuthor->text().isEmpty());
    EXPECT_EQ(w.Label5->text().toStdString(), "利用可能な Susie プラグイン");
    EXPECT_EQ(w.txtSusiePlugins->toPlainText().toStdString(), "");
    EXPECT_TRUE(w.txtSusiePlugins->isReadOnly());
    EXPECT_EQ(w.cmdOk->text().toStdString(), "OK");
    EXPECT_FALSE(w.imgIcon->pixmap().isNull());
    // The look with two plug-ins listed.
    w.txtSusiePlugins->setPlainText(QString::fromStdString(
        PluginListText({"IFJPEG2K.SPI", "aあいうえおか.so", ""}, {"JPEG 2000 reader", "画像の読み込み", ""}, 2)));
    SaveShot(&w, "fomVersion");
    QTest::mouseClick(w.cmdOk, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(DebugWindow(), nullptr);
}

TEST_F(VersionWindow, CtrlShiftAndARightDoubleClickOnTheIconOpenTheDeveloperWindow)
{
    // Only the first row opens the window. Each other row changes just one of its conditions: the
    // button, a missing key or the gesture flag.
    const struct {
        uint32_t keys;
        Qt::MouseButton button;
        bool gesture;
        bool opens;
    } cases[] = {
        {platform::vbCtrlMask | platform::vbShiftMask, Qt::RightButton, true, true},
        {platform::vbCtrlMask | platform::vbShiftMask, Qt::LeftButton, true, false},
        {platform::vbCtrlMask | platform::vbShiftMask, Qt::MiddleButton, true, false},
        {platform::vbCtrlMask, Qt::RightButton, true, false},
        {platform::vbShiftMask, Qt::RightButton, true, false},
        {platform::vbCtrlMask | platform::vbShiftMask, Qt::RightButton, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.keys) + " " + std::to_string(c.button) + (c.gesture ? " gesture" : ""));
        fomVersion& w = Open(c.gesture);
        keys_.Hold(c.keys);
        QTest::mouseDClick(w.imgIcon, c.button);
        EXPECT_EQ(w.isVisible(), !c.opens);
        fomDebug* debug = DebugWindow();
        EXPECT_EQ(debug != nullptr, c.opens);
        if (debug) {
            EXPECT_TRUE(debug->isVisible());
            EXPECT_FALSE(debug->isModal());
        }
        // Closed within the loop, so that the next case cannot find this one's window.
        CloseDebugWindow();
        EXPECT_EQ(DebugWindow(), nullptr);
    }
}

TEST_F(VersionWindow, TheButtonRememberedIsTheLastPressBeforeTheDoubleClick)
{
    fomVersion& w = Open(true);
    EXPECT_EQ(w.IconButton(), 0);
    keys_.Hold(platform::vbCtrlMask | platform::vbShiftMask);
    // A right press, then a double click of the left: nothing.
    QTest::mousePress(w.imgIcon, Qt::RightButton);
    QTest::mouseRelease(w.imgIcon, Qt::RightButton);
    EXPECT_EQ(w.IconButton(), 2);
    QTest::mouseDClick(w.imgIcon, Qt::LeftButton);
    // The left button's 1 has replaced the right button's 2, so the earlier right press no longer
    // counts.
    EXPECT_EQ(w.IconButton(), 1);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(DebugWindow(), nullptr);
}

TEST_F(VersionWindow, ShownModalUntilOk)
{
    bool seen = false;
    // Queued before the blocking call, so it runs inside the modal loop. Another modal widget is
    // closed as well: the test then fails on seen instead of hanging.
    QTimer::singleShot(0, [&] {
        auto* w = dynamic_cast<fomVersion*>(QApplication::activeModalWidget());
        seen = w != nullptr;
        if (w) w->cmdOk->click();
        else if (QWidget* any = QApplication::activeModalWidget()) any->close();
    });
    ShowVersionWindow(nullptr, "Retouch", {0, 1, 5, 0}, false);
    EXPECT_TRUE(seen);
}

} // namespace
