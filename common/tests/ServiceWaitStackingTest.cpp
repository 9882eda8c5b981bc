// The wait window over the window it waits for (a modal dialog over the main window, as the print
// dialog is): transient for it and modal over it, so that it cannot be buried under it and a
// click on it does nothing; on the screen of a window manager (Xvfb with openbox), clicks that
// the X server makes on the dialog and on the main window leave the wait window on top, with its
// キャンセル in reach.
#include "ServiceWait.h"

#include "FormShots.h"
#include "WindowManagerRun.h"
#include "XScreen.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace {

// Past this a test gives its wait up (Finish), so that a broken wait fails the test instead of
// hanging it; far beyond what the checks take.
constexpr int kBoundMs = 120000;

// A main window with a modal dialog over it, the dialog's button counting its clicks.
struct DialogOverMain {
    QWidget main;
    QDialog dialog{&main};
    QPushButton* button = new QPushButton(QStringLiteral("押す"), &dialog);
    int clicks = 0;

    DialogOverMain()
    {
        main.setWindowTitle(QStringLiteral("main"));
        main.move(20, 20);
        main.resize(600, 450);
        dialog.setWindowTitle(QString::fromUtf8("画像の印刷"));
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.resize(420, 320);
        button->setGeometry(10, 10, 90, 28);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
    void Show()
    {
        main.show();
        dialog.show();
    }
};

// Runs act inside the wait once its window shows; the wait is given up at the bound. Both timers
// go with the wait's window, so that neither outlives the wait.
void WhenTheWaitWindowShows(ServiceWait& wait, std::function<void(ServiceWaitWindow*)> act)
{
    ServiceWaitWindow* w = wait.Window();
    auto* probe = new QTimer(w);
    QObject::connect(probe, &QTimer::timeout, [probe, w, act = std::move(act)] {
        if (!w->isVisible()) return;
        probe->stop();
        act(w);
    });
    probe->start(5);
    QTimer::singleShot(kBoundMs, w, [&wait] { wait.Finish(); });
}

// The window manager manages the window (it stacks it) and it is on the screen.
bool Managed(QWidget* w) { return wmtest::StackingPlace(w) >= 0 && w->windowHandle() && w->windowHandle()->isExposed(); }

ServiceWaitLook Look()
{
    return {QStringLiteral("fomTestWait"), QString::fromUtf8("印刷"), QString::fromUtf8("応答を待っています・・・"), 200, 50, true};
}

} // namespace

// Transient for the dialog it waits for and modal over it (over nothing without a parent); a
// click that comes through the window system to the dialog reaches nothing, and the wait still
// ends with its キャンセル; after it the dialog takes the click.
TEST(ServiceWaitOver, TheWaitWindowIsModalOverTheWindowItWaitsFor)
{
    DialogOverMain windows;
    windows.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&windows.dialog));
    ServiceWait wait(&windows.dialog, Look());
    bool shown = false;
    WhenTheWaitWindowShows(wait, [&](ServiceWaitWindow* w) {
        shown = true;
        EXPECT_EQ(w->windowHandle()->transientParent(), windows.dialog.windowHandle());
        EXPECT_EQ(w->windowModality(), Qt::WindowModal);
        EXPECT_EQ(QGuiApplication::modalWindow(), w->windowHandle());
        QTest::mouseClick(windows.dialog.windowHandle(), Qt::LeftButton, {}, windows.button->geometry().center());
        w->cmdCancel->click();
    });
    EXPECT_EQ(wait.Exec(), ServiceWait::End::Cancelled);
    EXPECT_TRUE(shown);
    EXPECT_EQ(windows.clicks, 0);
    QTest::mouseClick(windows.dialog.windowHandle(), Qt::LeftButton, {}, windows.button->geometry().center());
    EXPECT_EQ(windows.clicks, 1);

    const ServiceWaitWindow alone(nullptr, QStringLiteral("fomTestWait"), QString::fromUtf8("印刷"),
                                  QString::fromUtf8("応答を待っています・・・"), [] {});
    EXPECT_EQ(alone.windowModality(), Qt::NonModal);
}

TEST(ServiceWaitOver, OnAWindowManagerTheWaitWindowStaysAboveTheWindowsItWaitsFor)
{
    if (wmtest::OnWindowManager()) GTEST_SKIP() << "the run on the window manager's screen";
    const wmtest::Run r = wmtest::RunOnWindowManager("ServiceWaitOnAWindowManager.*", QSize(1024, 768));
    if (!r.available) GTEST_SKIP() << "no Xvfb with openbox on this machine";
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}

TEST(ServiceWaitOnAWindowManager, ClicksOnTheWindowsBelowLeaveTheWaitWindowOnTop)
{
    if (!wmtest::OnWindowManager()) GTEST_SKIP() << "run by OnAWindowManagerTheWaitWindowStaysAboveTheWindowsItWaitsFor";
    DialogOverMain windows;
    windows.Show();
    const auto managed = [&] { return Managed(&windows.main) && Managed(&windows.dialog); };
    ASSERT_TRUE(wmtest::EventsUntil(managed, kBoundMs));

    ServiceWait wait(&windows.dialog, Look());
    std::string burying;
    const auto clicks = [&](ServiceWaitWindow* w) {
        ASSERT_TRUE(wmtest::EventsUntil([w] { return Managed(w); }, kBoundMs));
        const QPoint onButton = windows.button->mapToGlobal(windows.button->rect().center());
        const QPoint onMain = windows.main.mapToGlobal(QPoint(10, windows.main.height() - 10));
        ASSERT_FALSE(w->frameGeometry().contains(onButton));
        ASSERT_FALSE(windows.dialog.frameGeometry().contains(onMain));
        for (const auto& [name, at] : {std::pair{"the-dialog", onButton}, std::pair{"the-main-window", onMain}}) {
            ASSERT_TRUE(wmtest::ClickAt(at, kBoundMs)) << name << ": no click came (no XTEST on the X server?)";
            if (wmtest::StackingPlace(w) < wmtest::StackingPlace(&windows.dialog)) burying += std::string(" ") + name;
            w->screen()->grabWindow(0).save(FormShotPath(std::string("service-wait-after-a-click-on-") + name));
        }
        // Its キャンセル is in reach of the hand.
        ASSERT_TRUE(wmtest::ClickAt(w->cmdCancel->mapToGlobal(w->cmdCancel->rect().center()), kBoundMs));
    };
    WhenTheWaitWindowShows(wait, [&](ServiceWaitWindow* w) {
        clicks(w);
        if (::testing::Test::HasFatalFailure()) wait.Finish();
    });
    EXPECT_EQ(wait.Exec(), ServiceWait::End::Cancelled);
    EXPECT_EQ(burying, "") << "the dialog came over the wait window after a click on";
    EXPECT_EQ(windows.clicks, 0);
}
