#include "modSubClass.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QWheelEvent>

#include <memory>
#include <vector>

namespace {

// Delivers a wheel event as the window system does: to the widget under the pointer, then to
// each parent in turn for as long as the event is left unaccepted.
void Wheel(QWidget* target, int dy, Qt::KeyboardModifiers mods = Qt::NoModifier, int dx = 0)
{
    for (QWidget* w = target; w; w = w->parentWidget()) {
        QWheelEvent ev(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(dx, dy), Qt::NoButton, mods, Qt::NoScrollPhase,
                       false);
        ev.setAccepted(true);
        const bool handled = QApplication::sendEvent(w, &ev);
        if (handled && ev.isAccepted()) return;
    }
}

std::unique_ptr<QScrollBar> Bar(Qt::Orientation o, int value = 50, int step = 3, int min = 0, int max = 100)
{
    auto bar = std::make_unique<QScrollBar>(o);
    bar->setRange(min, max);
    bar->setSingleStep(step);
    bar->setPageStep(20);
    bar->setValue(value);
    return bar;
}

int LiveHooks()
{
    int n = 0;
    for (const auto& e : WheelHooks()) n += e.Live;
    return n;
}

} // namespace

TEST(WheelHook, NotchStepsTheBarBySmallChangeWithinItsRange)
{
    struct Case {
        const char* what;
        int value, dy;
        Qt::KeyboardModifiers mods;
        int want;
    };
    const Case cases[] = {
        {"toward the user", 50, -120, Qt::NoModifier, 53},
        {"away from the user", 50, 120, Qt::NoModifier, 47},
        {"with Ctrl", 50, -120, Qt::ControlModifier, 53},
        {"with Shift", 50, 120, Qt::ShiftModifier, 47},
        {"clamped at Max", 99, -120, Qt::NoModifier, 100},
        {"clamped at Min", 2, 120, Qt::NoModifier, 0},
        {"at Max already", 100, -120, Qt::NoModifier, 100},
        {"without vertical delta", 50, 0, Qt::NoModifier, 50},
        {"two notches at once", 50, -240, Qt::NoModifier, 56},
    };
    for (const Case& c : cases) {
        QWidget box;
        auto bar = Bar(Qt::Vertical, c.value);
        HookWheelV(&box, bar.get());
        QSignalSpy changed(bar.get(), &QScrollBar::valueChanged);
        Wheel(&box, c.dy, c.mods, c.dy == 0 ? 120 : 0);
        EXPECT_EQ(bar->value(), c.want) << c.what;
        // One change event per step that moved the bar.
        EXPECT_EQ(changed.count(), c.want == c.value ? 0 : c.dy == -240 ? 2 : 1) << c.what;
        UnhookWheelV(&box);
    }
}

TEST(WheelHook, DisabledBarStaysAndTheWindowKeepsTheEvent)
{
    QWidget parent;
    QWidget* box = new QWidget(&parent);
    auto bar = Bar(Qt::Vertical);
    auto outer = Bar(Qt::Vertical);
    HookWheelV(box, bar.get());
    bar->setEnabled(false);
    Wheel(box, -120);
    EXPECT_EQ(bar->value(), 50);
    // The box's own handling had it, and left it to the window around it, as before the hook.
    HookWheelV(&parent, outer.get());
    Wheel(box, -120);
    EXPECT_EQ(bar->value(), 50);
    EXPECT_EQ(outer->value(), 53);
    UnhookWheel(box);
    UnhookWheel(&parent);
}

TEST(WheelHook, HorizontalHookMovesTheHorizontalBarByTheVerticalWheel)
{
    QWidget box;
    auto v = Bar(Qt::Vertical);
    auto h = Bar(Qt::Horizontal, 10, 5);
    HookWheelH(&box, h.get());
    Wheel(&box, -120);
    EXPECT_EQ(h->value(), 15);
    Wheel(&box, 120);
    Wheel(&box, 120);
    EXPECT_EQ(h->value(), 5);
    // Hooking the window again only changes its bar and kind.
    const int entries = WheelHookCount();
    HookWheelV(&box, v.get());
    EXPECT_EQ(WheelHookCount(), entries);
    Wheel(&box, -120);
    EXPECT_EQ(v->value(), 53);
    EXPECT_EQ(h->value(), 5);
    UnhookWheelH(&box);
}

TEST(WheelHook, OneStepPerNotchHoweverHooked)
{
    // Hooked twice.
    QWidget box;
    auto bar = Bar(Qt::Vertical);
    HookWheelV(&box, bar.get());
    HookWheelV(&box, bar.get());
    Wheel(&box, -120);
    EXPECT_EQ(bar->value(), 53);
    UnhookWheel(&box);

    // The scroll bar itself: its own wheel handling does not add a second step.
    QWidget pane;
    auto* own = new QScrollBar(Qt::Vertical, &pane);
    own->setRange(0, 100);
    own->setSingleStep(3);
    own->setValue(50);
    HookWheelV(own, own);
    Wheel(own, -120);
    EXPECT_EQ(own->value(), 53);

    // A hooked box inside a hooked panel, both on the one bar.
    QWidget panel;
    QWidget* inner = new QWidget(&panel);
    auto shared = Bar(Qt::Vertical);
    HookWheelV(&panel, shared.get());
    HookWheelV(inner, shared.get());
    Wheel(inner, -120);
    EXPECT_EQ(shared->value(), 53);
    Wheel(&panel, 120);
    EXPECT_EQ(shared->value(), 50);
    UnhookWheel(own);
    UnhookWheel(inner);
    UnhookWheel(&panel);
}

TEST(WheelHook, TouchpadStepsOncePerNotchOfDelta)
{
    QWidget box;
    auto bar = Bar(Qt::Vertical);
    HookWheelV(&box, bar.get());
    const struct {
        int dy;
        int want;
    } steps[] = {{-40, 50}, {-40, 50}, {-40, 53}, {-100, 53}, {-20, 56}, {-60, 56}, {30, 56}, {90, 53}};
    for (const auto& s : steps) {
        Wheel(&box, s.dy);
        EXPECT_EQ(bar->value(), s.want) << s.dy;
    }
    UnhookWheel(&box);
}

TEST(WheelHook, UnhookedAndDestroyedWindowsAreLeftAlone)
{
    auto bar = Bar(Qt::Vertical);
    {
        QWidget box;
        HookWheelV(&box, bar.get());
        UnhookWheelV(&box);
        UnhookWheelV(&box); // not hooked: nothing
        Wheel(&box, -120);
        EXPECT_EQ(bar->value(), 50);
        // Hooked again: served by a new entry.
        const int entries = WheelHookCount();
        HookWheelV(&box, bar.get());
        EXPECT_EQ(WheelHookCount(), entries + 1);
        Wheel(&box, -120);
        EXPECT_EQ(bar->value(), 53);
    }
    // The box went away while hooked: no entry names it any longer.
    EXPECT_EQ(LiveHooks(), 0);
    for (const auto& e : WheelHooks()) {
        EXPECT_EQ(e.hWnd, nullptr);
        EXPECT_TRUE(e.VBar.isNull());
    }

    // A new window at the same address is not served by the old entry.
    {
        auto box = std::make_unique<QWidget>();
        HookWheelV(box.get(), bar.get());
        box.reset();
        auto again = std::make_unique<QWidget>();
        Wheel(again.get(), -120);
        EXPECT_EQ(bar->value(), 53);
    }

    // The bar went away: the wheel moves nothing and nothing breaks.
    QWidget box;
    auto gone = Bar(Qt::Vertical);
    HookWheelV(&box, gone.get());
    gone.reset();
    Wheel(&box, -120);
    UnhookWheel(&box);
    EXPECT_EQ(LiveHooks(), 0);
}
