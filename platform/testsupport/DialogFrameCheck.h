// What the dialog frame tests of both programs share, in the run on the window manager's screen
// (WindowManagerRun.h): waiting for the next dialog to show over a window, and checking a shown
// dialog as a user on a small screen meets it: its whole frame, title bar included, on the
// screen's free area; its command buttons on the screen without scrolling, and every other
// button reachable by scrolling its body, never by moving the window. Where the frame and the
// window are is asked of the X server (XScreen.h). A picture of the screen is saved for
// a person to look at (form-shots/frames-<width>x<height>-<name>.png).
#pragma once

#include "FormShots.h"
#include "WindowFrame.h"
#include "WindowManagerRun.h"
#include "XScreen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <functional>
#include <string>

namespace wmtest {

inline std::string RectText(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

inline QRect GlobalRect(const QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

// The scroll area of the window that holds the widget, if any.
inline QScrollArea* ScrollingAncestor(const QWidget* w, const QWidget* window)
{
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) return area;
    return nullptr;
}

// Which shown windows WhenShown waits for: modal ones only, or any dialog (a window that
// keeps its owner usable while it shows).
enum class Showing { Modal, AnyDialog };

// The shown window other than `under` and its owners that `showing` asks for, if any.
inline QWidget* ShownWindow(const QWidget* under, Showing showing = Showing::Modal)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w == under) continue;
        if (!w->isModal() && (showing == Showing::Modal || w->windowType() != Qt::Dialog)) continue;
        bool owner = false;
        for (const QWidget* p = under; p && !owner; p = p->parentWidget()) owner = p->window() == w;
        if (!owner) return w;
    }
    return nullptr;
}

// Calls f with the next such window that shows over `under` (none: over any window) from the
// event loop of whatever opens it; the caller deletes the timer once that has returned.
inline QTimer* WhenShown(const QWidget* under, std::function<void(QWidget*)> f, Showing showing = Showing::Modal)
{
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, under, showing, f = std::move(f)] {
        QWidget* w = ShownWindow(under, showing);
        if (!w) return;
        t->stop();
        f(w);
    });
    t->start();
    return t;
}

// Checks the shown window (see above) and saves the picture of the screen under `name`.
inline void ExpectFrameAndButtonsOnTheScreen(QWidget* w, const std::string& name)
{
    SCOPED_TRACE(name + " (" + w->objectName().toStdString() + ")");
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    // Qt learns a window's frame from the window manager a moment after framing, and now and
    // then, with windows shown in quick turn, not at all: the frame is then taken as the one
    // openbox puts around the program's other windows, which it frames alike.
    const auto frame = [&] { return w->geometry().marginsAdded(platform::FrameMarginsOf(w)); };
    const auto inside = [&] { return FrameOnTheScreen(w, area); };
    const auto where = [&] {
        return RectText(WhereTheServerHas(w).frame) + " in " + RectText(area) + " (Qt has the frame at " +
               RectText(frame()) + ")";
    };
    EventsUntil([&] { return Framed(w); }, 2000);
    EXPECT_TRUE(EventsUntil(inside)) << where();
    EventsUntil([] { return false; }, 100); // and it stays there
    EXPECT_TRUE(inside()) << where();
    EXPECT_FALSE(platform::FrameMarginsOf(w).isNull()) << "no frame known";
    const OnTheServer at = WhereTheServerHas(w);
    const QRect client = GlobalRect(w);
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(w) || b->window() != w) continue;
        SCOPED_TRACE(b->objectName().toStdString() + " " + b->text().toStdString());
        if (QScrollArea* body = ScrollingAncestor(b, w)) {
            body->ensureWidgetVisible(b, 0, 0);
            QApplication::processEvents();
            const QRect view = GlobalRect(body->viewport());
            EXPECT_TRUE(view.contains(GlobalRect(b))) << RectText(GlobalRect(b)) << " in the body's " << RectText(view);
        } else {
            EXPECT_TRUE(client.contains(GlobalRect(b))) << RectText(GlobalRect(b)) << " in the window's " << RectText(client);
        }
        EXPECT_TRUE(area.contains(OnTheScreen(b, at))) << RectText(OnTheScreen(b, at)) << " in " << RectText(area);
    }
    for (QScrollArea* body : w->findChildren<QScrollArea*>()) {
        body->horizontalScrollBar()->setValue(0);
        body->verticalScrollBar()->setValue(0);
    }
    QApplication::processEvents();
    const QRect all = screen->geometry();
    screen->grabWindow(0).save(
        FormShotPath("frames-" + std::to_string(all.width()) + "x" + std::to_string(all.height()) + "-" + name));
}

// Closes the window as its close box or Esc does.
inline void CloseShown(QWidget* w)
{
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    else w->close();
}

// Opens a window by `open` (which returns once it has closed, as a modal window's opening
// does) and checks it; where `nestedButton` names one of its buttons, the window that button
// opens is checked too. Each is closed as its close box does. `under`: the window it shows over.
inline void ExpectOpensOnTheScreen(const std::string& name, const std::function<void()>& open,
                                   const char* nestedButton = nullptr, const QWidget* under = nullptr,
                                   Showing showing = Showing::Modal)
{
    SCOPED_TRACE(name);
    bool opened = false;
    QTimer* watch = WhenShown(under, [&](QWidget* w) {
        opened = true;
        ExpectFrameAndButtonsOnTheScreen(w, name);
        if (nestedButton) {
            auto* b = w->findChild<QPushButton*>(QString::fromLatin1(nestedButton));
            EXPECT_NE(b, nullptr) << nestedButton;
            bool nestedOpened = false;
            QTimer* inner = WhenShown(w, [&](QWidget* n) {
                nestedOpened = true;
                const QString nested = n->objectName().isEmpty() ? QString::fromLatin1(nestedButton) : n->objectName();
                ExpectFrameAndButtonsOnTheScreen(n, name + "-" + nested.toStdString());
                CloseShown(n);
            });
            if (b) b->click();
            delete inner;
            EXPECT_TRUE(nestedOpened) << nestedButton << " opened nothing";
        }
        CloseShown(w);
    }, showing);
    open();
    delete watch;
    EXPECT_TRUE(opened) << "no window showed";
    QApplication::processEvents();
}

// The test's run on the window manager at each screen size a dialog must fit: 1366 x 768,
// 1024 x 600 and 640 x 480. Skips where this machine has no Xvfb with openbox.
inline void ExpectPassesOnEveryScreenSize(const char* filter)
{
    for (const QSize size : {QSize(1366, 768), QSize(1024, 600), QSize(640, 480)}) {
        const Run r = RunOnWindowManager(filter, size);
        if (!r.available) GTEST_SKIP() << "no Xvfb with openbox on this machine";
        EXPECT_EQ(r.exitCode, 0) << size.width() << "x" << size.height() << "\n" << r.output;
        EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
    }
}

} // namespace wmtest
