/*
 * Checks message boxes, the clock, the keyboard, the screen and the beeper, each reached through
 * free functions that ask whichever service is set at the time. Most tests set a fake, call the
 * free functions, and put back the pointer that the setter returned. The fakes are locals, so that
 * has to happen before the test returns. The real message box is driven as well, by pressing its
 * buttons from code.
 */
#include "SystemServices.h"

#include "FormShots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <utility>

using namespace platform;

TEST(SystemServices, MessageBoxButtonsAndDefaults)
{
    struct Case { int32_t style; std::vector<MsgBoxResult> answers; MsgBoxResult def; };
    const Case cases[] = {
        {vbOKOnly, {vbOK}, vbOK},
        {vbOKOnly | vbDefaultButton3, {vbOK}, vbOK}, // a default beyond the buttons is the first
        {vbOKCancel | vbExclamation, {vbOK, vbCancel}, vbOK},
        {vbAbortRetryIgnore | vbDefaultButton2, {vbAbort, vbRetry, vbIgnore}, vbRetry},
        {vbYesNoCancel | vbQuestion | vbDefaultButton3, {vbYes, vbNo, vbCancel}, vbCancel},
        {vbYesNo | vbQuestion | vbDefaultButton2, {vbYes, vbNo}, vbNo},
        {vbRetryCancel | vbCritical, {vbRetry, vbCancel}, vbRetry},
    };
    // The style's default button is a place in the list of answers: vbYesNoCancel with
    // vbDefaultButton3 gives the third, vbCancel. Without such a flag it is the first.
    for (const auto& c : cases) {
        EXPECT_EQ(MsgBoxAnswers(c.style), c.answers) << c.style;
        EXPECT_EQ(MsgBoxDefaultAnswer(c.style), c.def) << c.style;
    }
}

TEST(SystemServices, ScriptedMessageBoxRecordsAndAnswers)
{
    ScriptedMessageBox script({vbNo, vbRetry});
    MessageBoxService* old = SetMessageBoxService(&script);
    EXPECT_EQ(MsgBox("上書きしますか?", vbYesNo | vbQuestion, "確認"), vbNo);
    EXPECT_EQ(MsgBox("読めません", vbRetryCancel | vbCritical), vbRetry);
    // The script used up: the default button answers.
    EXPECT_EQ(MsgBox("削除しますか?", vbYesNoCancel | vbDefaultButton2), vbNo);
    // Put back before the first ASSERT, which would leave the test at once and let the service
    // point to a script that no longer exists.
    SetMessageBoxService(old);

    ASSERT_EQ(script.Calls().size(), 3u);
    EXPECT_EQ(script.Calls()[0].text, "上書きしますか?");
    EXPECT_EQ(script.Calls()[0].style, vbYesNo | vbQuestion);
    EXPECT_EQ(script.Calls()[0].title, "確認");
    EXPECT_EQ(script.Calls()[1].title, "");
    EXPECT_EQ(script.Calls()[2].style, vbYesNoCancel | vbDefaultButton2);
}

// The real box shows the buttons, icon, default, title and text asked for, and answers the
// button pressed.
TEST(SystemServices, RealMessageBox)
{
    struct Case {
        int32_t style;
        // NoButton stands for closing the box without pressing anything.
        QMessageBox::StandardButton press;
        MsgBoxResult answer;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton def;
    };
    const Case cases[] = {
        {vbOKOnly | vbInformation, QMessageBox::Ok, vbOK, QMessageBox::Information, QMessageBox::Ok},
        {vbYesNo | vbQuestion | vbDefaultButton2, QMessageBox::Yes, vbYes, QMessageBox::Question, QMessageBox::No},
        {vbAbortRetryIgnore | vbCritical | vbDefaultButton3, QMessageBox::Retry, vbRetry, QMessageBox::Critical,
         QMessageBox::Ignore},
        {vbOKCancel | vbExclamation, QMessageBox::Cancel, vbCancel, QMessageBox::Warning, QMessageBox::Ok},
        {vbYesNoCancel, QMessageBox::NoButton, vbCancel, QMessageBox::NoIcon, QMessageBox::Yes}, // closed: Cancel
    };
    QtMessageBox real;
    for (const auto& c : cases) {
        bool seen = false;
        QTimer timer;
        // Show returns only when the box is answered, so the checks and the click run from a timer
        // inside the box's own event loop.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The box may not be up at the first tick. The timer repeats every 10 ms, so a later
            // tick tries again.
            if (!box) return;
            timer.stop();
            seen = true;
            // The tags and the "&" must reach the user as typed. A box left to guess the format
            // could take this text for rich text.
            EXPECT_EQ(box->text(), QString::fromUtf8("<b>写真</b> a&b"));
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->windowTitle(), QString::fromUtf8("題"));
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->standardButton(box->defaultButton()), c.def);
            EXPECT_EQ(static_cast<size_t>(box->buttons().size()), MsgBoxAnswers(c.style).size());
            if (c.press == QMessageBox::NoButton)
                box->reject();
            else
                box->button(c.press)->click();
        });
        timer.start(10);
        EXPECT_EQ(real.Show("<b>写真</b> a&b", c.style, "題"), c.answer) << c.style;
        // Shows that the checks in the timer ran at all, since a box that answered by itself would
        // skip them without a word.
        EXPECT_TRUE(seen) << c.style;
    }
}

// News for the user holds up no window: the call returns with the box shown, not modal, under
// the window the user works in, and the box goes when its button is pressed.
TEST(SystemServices, ANoticeHoldsUpNoWindow)
{
    QWidget main;
    main.resize(400, 300);
    main.show();
    main.activateWindow();
    QApplication::setActiveWindow(&main);
    QtMessageBox real;
    real.Notify("印刷されることがあるとお知らせした文書「<b>写真</b>」は、取り消しました。", vbOKOnly | vbInformation, "印刷");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QMessageBox* box = nullptr;
    // Notify hands back no pointer, so the box is looked for among the visible top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(box->text(), QString::fromUtf8("印刷されることがあるとお知らせした文書「<b>写真</b>」は、取り消しました。"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8("印刷"));
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    ASSERT_EQ(box->buttons().size(), 1);
    SaveFormShot(box, "notice");
    // Turns null by itself when the box is destroyed, so it can be tested after the click without
    // touching a dead object.
    QPointer<QMessageBox> gone(box);
    box->button(QMessageBox::Ok)->click();
    // A deletion left to deleteLater waits for its event, and no event loop runs here to deliver
    // it, so it is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

TEST(SystemServices, Clock)
{
    FakeClock fake(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)), 1000);
    Clock* old = SetClock(&fake);
    EXPECT_EQ(Now(), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)));
    EXPECT_EQ(TickCount(), 1000);
    fake.Advance(1500);
    // 1500 ms after 23:59:59 on 29 February of a leap year is half a second into 1 March. The tick
    // count moves by the same step, from 1000 to 2500.
    EXPECT_EQ(Now(), QDateTime(QDate(2024, 3, 1), QTime(0, 0, 0, 500)));
    EXPECT_EQ(TickCount(), 2500);
    fake.SetTickCount(7);
    EXPECT_EQ(TickCount(), 7);
    SetClock(old);

    // With no clock set, the time must come from the system: ticks do not run backwards, and Now
    // lies within five seconds of Qt's own reading.
    SetClock(nullptr);
    const int64_t a = TickCount();
    const int64_t b = TickCount();
    EXPECT_GE(b, a);
    EXPECT_LE(std::llabs(Now().msecsTo(QDateTime::currentDateTime())), 5000);
}

TEST(SystemServices, KeyboardScreenAndBeep)
{
    FakeKeyboard keys;
    KeyboardState* oldKeys = SetKeyboard(&keys);
    EXPECT_EQ(KeyModifiers(), 0u);
    keys.Hold(vbShiftMask | vbCtrlMask);
    // The masks are single bits that add up: shift and control together make 3.
    EXPECT_EQ(KeyModifiers(), 3u);
    SetKeyboard(oldKeys);
    EXPECT_EQ(KeyModifiers(), 0u); // nobody holds a key on the off-screen desktop

    FakeScreen screen({8, 640, 480});
    ScreenInfo* oldScreen = SetScreen(&screen);
    EXPECT_EQ(Screen().colorBits, 8);
    EXPECT_EQ(Screen().width, 640);
    EXPECT_EQ(Screen().height, 480);
    EXPECT_EQ(AvailableScreenArea(10, 10), (ScreenArea{0, 0, 640, 480})) << "no panel: the whole screen";
    screen.SetAvailable({0, 24, 640, 456});
    EXPECT_EQ(AvailableScreenArea(10, 10), (ScreenArea{0, 24, 640, 456}));
    SetScreen(oldScreen);
    EXPECT_GT(Screen().colorBits, 0);
    EXPECT_GT(Screen().width, 0);
    EXPECT_GT(Screen().height, 0);
    // The off-screen desktop's area, asked from a point off every screen too.
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{-5000, -5000}}) {
        const ScreenArea area = AvailableScreenArea(x, y);
        EXPECT_GT(area.width, 0);
        EXPECT_GT(area.height, 0);
        // The usable area may leave out panels but cannot be larger than the screen. Sizes are
        // only bounded here, because the real screen's measures are not known in advance.
        EXPECT_LE(area.width, Screen().width);
        EXPECT_LE(area.height, Screen().height);
    }

    FakeBeeper beeper;
    Beeper* oldBeeper = SetBeeper(&beeper);
    Beep();
    Beep();
    EXPECT_EQ(beeper.Count(), 2);
    SetBeeper(oldBeeper);
}
