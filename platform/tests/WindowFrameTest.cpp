// The frame a window manager gives a program's windows, known before a new window is framed,
// and the placement made again once it is.
#include "WindowFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace {

QMargins OwnFrame(const QWidget& w)
{
    const QRect f = w.frameGeometry(), g = w.geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

} // namespace

TEST(WindowFrame, ANewWindowTakesTheFrameOfTheProgramsFramedWindows)
{
    QWidget owner;
    owner.setGeometry(100, 100, 300, 200);
    owner.show();
    QApplication::processEvents();
    const QMargins frame = OwnFrame(owner);
    if (frame.isNull()) GTEST_SKIP() << "this display frames no window";
    EXPECT_EQ(platform::FrameMarginsOf(&owner), frame);

    // Not shown yet: no frame of its own, the owner's.
    QWidget dialog(&owner, Qt::Dialog);
    dialog.resize(120, 80);
    EXPECT_EQ(platform::FrameMarginsOf(&dialog), frame);
    // A window the window manager does not frame has none.
    QWidget popup(&owner, Qt::Popup);
    EXPECT_EQ(platform::FrameMarginsOf(&popup), QMargins());
    QWidget bare(&owner, Qt::Dialog | Qt::FramelessWindowHint);
    EXPECT_EQ(platform::FrameMarginsOf(&bare), QMargins());
    // Shown once and hidden, a window keeps its own.
    dialog.show();
    QApplication::processEvents();
    const QMargins own = OwnFrame(dialog);
    dialog.hide();
    owner.hide();
    EXPECT_EQ(platform::FrameMarginsOf(&dialog), own);
    EXPECT_EQ(platform::FrameMarginsOf(nullptr), QMargins());
}

TEST(WindowFrame, PlacedAgainOnceWhenTheShownWindowIsFramed)
{
    QWidget w;
    w.setGeometry(50, 60, 200, 100);
    int first = 0, second = 0;
    platform::PlaceAgainOnceFramed(&w, [&] { ++first; });
    // A later request replaces an earlier one not made yet.
    platform::PlaceAgainOnceFramed(&w, [&] {
        ++second;
        w.move(w.pos() + QPoint(5, 5)); // the placement's own move does not place it again
    });
    QApplication::processEvents();
    EXPECT_EQ(second, 0) << "not shown, not framed";
    w.show();
    QApplication::processEvents();
    if (OwnFrame(w).isNull()) GTEST_SKIP() << "this display frames no window";
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    w.move(10, 10);
    w.resize(220, 120);
    QApplication::processEvents();
    EXPECT_EQ(second, 1);

    // Hidden before the frame is seen: forgotten.
    int third = 0;
    platform::PlaceAgainOnceFramed(&w, [&] { ++third; });
    w.hide();
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(third, 0);
}
