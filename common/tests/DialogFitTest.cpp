/*
 * Checks how a dialog is fitted into a screen area. The placement rule is tested first as plain
 * arithmetic on rectangles; then one real dialog, built by BodyDialog around a scrolling body, is
 * fitted to several areas in turn while its scroll bars and buttons are examined. The last test
 * covers buttons that are enabled and disabled along with a panel they do not belong to.
 */
#include "DialogFit.h"

#include "FormTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// A dialog whose body of fixed-size blocks is w x h, with two command buttons below it.
struct BodyDialog {
    QDialog dialog;
    QWidget* body = new QWidget;
    QPushButton* inside = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QScrollArea* area = nullptr;

    BodyDialog(int w, int h)
    {
        auto* block = new QWidget(body);
        // The button's 30 pixels are taken off here, so block and button together are exactly h
        // high (700 = 670 + 30), given the zero margins and spacing.
        block->setFixedSize(w, h - 30);
        inside = new QPushButton("inside", body);
        inside->setFixedSize(80, 30);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(block);
        column->addWidget(inside, 0, Qt::AlignRight);
        ok = new QPushButton("OK", &dialog);
        cancel = new QPushButton("Cancel", &dialog);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(ok);
        row->addWidget(cancel);
        area = kvform::ScrollingBody(&dialog, body, row);
    }
    bool InView(const QWidget* b) const
    {
        return dialog.rect().contains(QRect(b->mapTo(&dialog, QPoint(0, 0)), b->size()));
    }
};

} // namespace

TEST(DialogFit, TheFrameIsAtMostTheAreaAndLiesInsideIt)
{
    const QMargins frame(1, 24, 1, 1);
    const QRect area(0, 0, 640, 480);
    const struct {
        const char* what;
        QSize laidOut, minimum;
        QPoint centre;
        QRect expected;
    } cases[] = {
        {"fits, centred", {300, 200}, {50, 50}, {320, 240}, {170, 128, 302, 225}},
        {"too high: as high as the area", {300, 900}, {50, 50}, {320, 240}, {170, 0, 302, 480}},
        {"too wide and high: the whole area", {900, 900}, {50, 50}, {320, 240}, {0, 0, 640, 480}},
        {"centred off the right edge: moved in", {300, 200}, {50, 50}, {630, 470}, {338, 255, 302, 225}},
        {"centred off the left and top: moved in", {300, 200}, {50, 50}, {0, 0}, {0, 0, 302, 225}},
        {"a minimum beyond the area: its title bar stays on the screen", {300, 900}, {300, 600}, {320, 900}, {170, 0, 302, 625}},
    };
    // QRect centres on the size less one: x = 320 - 301/2 = 170, y = 240 - 224/2 = 128. Moved in,
    // x = 640 - 302 = 338 and y = 480 - 225 = 255. In the last case the minimum, 600 + 25 = 625,
    // wins over the area's 480, with the top held at 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect got = kvform::FitFrame(c.laidOut, c.minimum, frame, area, c.centre);
        EXPECT_EQ(got, c.expected) << Text(got);
    }
}

TEST(DialogFit, TheBodyScrollsAndTheButtonsStayInViewOnlyWhereTheAreaIsTooSmall)
{
    BodyDialog d(500, 700);
    d.dialog.show();
    const struct {
        QRect area;
        bool down, across;
    } cases[] = {
        {{0, 0, 1920, 1200}, false, false},
        {{0, 0, 1024, 600}, true, false},
        {{0, 0, 400, 900}, false, true},
        {{0, 0, 400, 300}, true, true},
    };
    // One dialog goes through the cases in order, so a fit must also undo the one before: from the
    // 600 high area to the 900 high one it has to grow again, or the vertical bar would stay.
    for (const auto& c : cases) {
        SCOPED_TRACE(Text(c.area));
        kvform::FitInArea(&d.dialog, c.area);
        // Layout work may still be waiting as posted events; it has to run before sizes and bars
        // are read.
        QApplication::processEvents();
        EXPECT_TRUE(c.area.contains(d.dialog.frameGeometry())) << Text(d.dialog.frameGeometry());
        EXPECT_EQ(d.area->verticalScrollBar()->isVisible(), c.down);
        EXPECT_EQ(d.area->horizontalScrollBar()->isVisible(), c.across);
        EXPECT_TRUE(d.InView(d.ok));
        EXPECT_TRUE(d.InView(d.cancel));
        // The button on the body is reached by scrolling.
        d.area->ensureWidgetVisible(d.inside, 0, 0);
        QApplication::processEvents();
        const QRect view = d.area->viewport()->rect();
        EXPECT_TRUE(view.contains(QRect(d.inside->mapTo(d.area->viewport(), QPoint(0, 0)), d.inside->size())));
    }
    // Never larger than laid out, so a large screen shows no empty room.
    kvform::FitInArea(&d.dialog, QRect(0, 0, 1920, 1200));
    QApplication::processEvents();
    EXPECT_EQ(d.dialog.maximumSize(), d.dialog.size());
    formtest::SaveShot(&d.dialog, "DialogFit-laid-out");
    kvform::FitInArea(&d.dialog, QRect(0, 0, 400, 300));
    QApplication::processEvents();
    formtest::SaveShot(&d.dialog, "DialogFit-small-area");
}

TEST(DialogFit, ButtonsOutsideThePanelFollowItsEnabledState)
{
    QWidget panel;
    QPushButton run, cancel;
    // Without a parent, run would not get the panel's state from Qt itself. cancel is not in the
    // list and must stay enabled.
    kvform::EnableWith(&panel, {&run});
    panel.setEnabled(false);
    EXPECT_FALSE(run.isEnabled());
    EXPECT_TRUE(cancel.isEnabled());
    panel.setEnabled(true);
    EXPECT_TRUE(run.isEnabled());
}
