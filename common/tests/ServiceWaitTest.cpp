// The window thread's wait on work elsewhere: how it ends, what its window says and when it
// shows, the input it holds back and the input it lets through.
#include "ServiceWait.h"

#include "FormTestSupport.h"
#include "InputProbeWindow.h"
#include "TestTime.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

// Past this, a test gives its wait up (Finish), so that a broken wait fails the test rather than
// hanging it; long, as a busy machine may take seconds to show a window.
const int kTestBoundMs = testtime::EventMs();

ServiceWaitLook Look(int delayMs = 50)
{
    return {QStringLiteral("fomTestWait"), QString::fromUtf8("テスト"), QString::fromUtf8("応答を待っています・・・"), 200,
            delayMs};
}

// Calls act once the wait's window is shown, inside the wait.
class WhenWindowShows {
public:
    WhenWindowShows(ServiceWait& wait, std::function<void()> act) : wait_(wait), act_(std::move(act))
    {
        QObject::connect(&probe_, &QTimer::timeout, [this] {
            if (!act_ || !wait_.Window() || !wait_.Window()->isVisible()) return;
            probe_.stop();
            const auto act = std::move(act_);
            act_ = nullptr;
            act();
        });
        probe_.start(5);
        QObject::connect(&bound_, &QTimer::timeout, [this] {
            hit_ = true;
            wait_.Finish();
        });
        bound_.setSingleShot(true);
        bound_.start(kTestBoundMs);
    }
    bool Hit() const { return hit_; }

private:
    ServiceWait& wait_;
    std::function<void()> act_;
    QTimer probe_, bound_;
    bool hit_ = false;
};

} // namespace

// Each way a wait ends, told by Exec: the work's Finish (from another thread), the window's
// キャンセル, Esc or close box (the cancel told once, however often the user cancels), and the
// owner window hidden or destroyed. Meanwhile the hourglass shows, the window shows with its
// title and message, and the wait is the current one; after it, neither.
TEST(ServiceWait, EndsEachWayAndTellsWhich)
{
    using End = ServiceWait::End;
    struct Case {
        const char* name;
        End end;
        int cancels;
        std::function<void(ServiceWait&, std::unique_ptr<QWidget>&)> act;
    } cases[] = {
        {"finished from a thread", End::Finished, 0,
         [](ServiceWait& w, std::unique_ptr<QWidget>&) { std::thread([&w] { w.Finish(); }).join(); }},
        {"キャンセル", End::Cancelled, 1,
         [](ServiceWait& w, std::unique_ptr<QWidget>&) { QTest::mouseClick(w.Window()->cmdCancel, Qt::LeftButton); }},
        {"Esc twice", End::Cancelled, 1,
         [](ServiceWait& w, std::unique_ptr<QWidget>&) {
             QTest::keyClick(w.Window(), Qt::Key_Escape);
             QTest::keyClick(w.Window(), Qt::Key_Escape);
         }},
        {"close box, then キャンセル", End::Cancelled, 1,
         [](ServiceWait& w, std::unique_ptr<QWidget>&) {
             w.Window()->close();
             w.Window()->cmdCancel->click();
         }},
        {"owner hidden", End::OwnerClosed, 0, [](ServiceWait&, std::unique_ptr<QWidget>& owner) { owner->hide(); }},
        {"owner destroyed", End::OwnerClosed, 0, [](ServiceWait&, std::unique_ptr<QWidget>& owner) { owner.reset(); }},
    };
    for (const auto& c : cases) {
        auto owner = std::make_unique<QWidget>();
        owner->resize(300, 200);
        owner->show();
        int cancels = 0;
        ServiceWait wait(owner.get(), Look(), [&cancels] { ++cancels; });
        EXPECT_FALSE(wait.Window()->isVisible()) << c.name;
        bool hourglass = false, current = false;
        QString title, message, objectName;
        bool enabledBefore = false;
        WhenWindowShows shows(wait, [&] {
            hourglass = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            current = ServiceWait::Current() == &wait;
            title = wait.Window()->windowTitle();
            message = wait.Window()->lblMessage->text();
            objectName = wait.Window()->objectName();
            enabledBefore = wait.Window()->cmdCancel->isEnabled();
            c.act(wait, owner);
        });
        EXPECT_EQ(wait.Exec(), c.end) << c.name;
        EXPECT_FALSE(shows.Hit()) << c.name << ": the wait went on past the test's bound";
        EXPECT_EQ(cancels, c.cancels) << c.name;
        EXPECT_TRUE(hourglass) << c.name;
        EXPECT_TRUE(current) << c.name;
        EXPECT_TRUE(enabledBefore) << c.name;
        EXPECT_EQ(title.toStdString(), "テスト") << c.name;
        EXPECT_EQ(message.toStdString(), "応答を待っています・・・") << c.name;
        EXPECT_EQ(objectName.toStdString(), "fomTestWait") << c.name;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.name;
        EXPECT_EQ(ServiceWait::Current(), nullptr) << c.name;
        // The window goes with the wait; a cancel after it is told nothing.
        if (ServiceWaitWindow* w = wait.Window()) {
            EXPECT_FALSE(w->isVisible()) << c.name;
            w->cmdCancel->click();
        }
        EXPECT_EQ(cancels, c.cancels) << c.name;
    }
}

// Work that ended before the wait began (or that ends before the loop runs) is not waited for,
// and its window never shows.
TEST(ServiceWait, WorkEndedBeforeTheWaitIsNotWaitedFor)
{
    QWidget owner;
    owner.show();
    {
        ServiceWait wait(&owner, Look(0));
        wait.Finish();
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(wait.Exec(), ServiceWait::End::Finished);
        EXPECT_LT(t.elapsed(), kTestBoundMs);
        EXPECT_FALSE(wait.Window()->isVisible());
    }
    {
        // Told from a thread as the wait begins: taken up inside the loop.
        ServiceWait wait(nullptr, Look(kTestBoundMs));
        std::thread told([&wait] { wait.Finish(); });
        EXPECT_EQ(wait.Exec(), ServiceWait::End::Finished);
        told.join();
        EXPECT_FALSE(wait.Window()->isVisible());
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// While it waits, the windows open when it began take no input from the user (their buttons,
// their shortcuts), though they paint; the wait window and a window opened during the wait (a
// question) take theirs.
TEST(ServiceWait, HoldsTheInputOfTheWindowsOpenWhenItBegan)
{
    InputProbeWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testtime::EventMs()));

    QWidget later;
    auto* laterButton = new QPushButton("later", &later);
    int laterClicks = 0;
    QObject::connect(laterButton, &QPushButton::clicked, [&laterClicks] { ++laterClicks; });

    ServiceWait wait(&window, Look());
    int paintsBefore = 0;
    bool painted = false, windowActive = false;
    WhenWindowShows shows(wait, [&] {
        // Active, so that its shortcut would run if it were not held.
        window.activateWindow();
        windowActive = QTest::qWaitForWindowActive(&window, testtime::EventMs());
        window.Press();
        later.show();
        QTest::mouseClick(laterButton, Qt::LeftButton);
        paintsBefore = window.paints;
        window.update();
        QTimer* painting = new QTimer(&window);
        QObject::connect(painting, &QTimer::timeout, [&, painting] {
            if (window.paints == paintsBefore) return;
            painted = true;
            painting->stop();
            QTest::mouseClick(wait.Window()->cmdCancel, Qt::LeftButton);
        });
        painting->start(5);
    });
    EXPECT_EQ(wait.Exec(), ServiceWait::End::Cancelled);
    EXPECT_FALSE(shows.Hit()) << "the wait went on past the test's bound";
    EXPECT_TRUE(painted);
    EXPECT_EQ(window.clicks, 0);
    EXPECT_EQ(window.triggered, 0);
    EXPECT_EQ(laterClicks, 1);
    EXPECT_TRUE(windowActive);
    // After the wait the window takes its input again.
    later.close();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, testtime::EventMs()));
    window.Press();
    EXPECT_EQ(window.clicks, 1);
    EXPECT_EQ(window.triggered, 1);
}

// The window by itself, as a scanner's progress window uses it: cancelled once whatever the way,
// and closed only once finished.
TEST(ServiceWaitWindow, CancelsOnceAndClosesOnlyWhenFinished)
{
    int cancels = 0;
    ServiceWaitWindow w(nullptr, QStringLiteral("fomTestWait"), QString::fromUtf8("テスト"),
                        QString::fromUtf8("応答を待っています・・・"), [&cancels] { ++cancels; });
    w.AddAboveButtons(new QLabel("between"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.cmdCancel->text().toStdString(), "キャンセル");
    EXPECT_TRUE(w.cmdCancel->isDefault());
    w.close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.Cancelled());
    EXPECT_FALSE(w.cmdCancel->isEnabled());
    QTest::keyClick(&w, Qt::Key_Escape);
    w.close();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(w.isVisible());
    w.Finish();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(cancels, 1);
}
