/*
 * Opens the version window through the editor's menu and checks its text, and that a right
 * double-click on the icon with Ctrl and Shift held opens no debug window.
 */
#include "RetouchWindowTest.h"

#include "SystemServices.h"
#include "fomDebug.h"
#include "fomRetouch.h"
#include "fomVersion.h"
#include "modRetouchSettings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace retouch_test;

namespace {

class VersionMenu : public WindowTest {};

TEST_F(VersionMenu, ShowsTheSharedWindowForTheEditorWithoutTheGesture)
{
    auto win = Opened();
    platform::FakeKeyboard keys;
    keys.Hold(platform::vbCtrlMask | platform::vbShiftMask);
    platform::KeyboardState* old = platform::SetKeyboard(&keys);
    std::string version;
    bool stayed = false;
    // Queued before the trigger because the modal window blocks it; the callback runs inside that
    // window's event loop and must close it for the test to go on.
    QTimer::singleShot(0, [&] {
        auto* w = dynamic_cast<fomVersion*>(QApplication::activeModalWidget());
        if (!w) {
            if (QWidget* any = QApplication::activeModalWidget()) any->close();
            return;
        }
        version = w->lblVersion->text().toStdString();
        QTest::mouseDClick(w->imgIcon, Qt::RightButton);
        stayed = w->isVisible();
        w->cmdOk->click();
    });
    win->mnuHelpVersion->trigger();
    platform::SetKeyboard(old);
    EXPECT_EQ(version, VersionText("Retouch", RetouchVersionStamp));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(DebugWindow(), nullptr);
}

} // namespace
