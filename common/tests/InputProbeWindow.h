// A window for the tests of a wait that holds the user's input back: it counts its paints, the
// clicks on its button and the runs of its shortcut (Ctrl+K), and presses both as the user would.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QPushButton>
#include <QTest>
#include <QWidget>

class InputProbeWindow : public QWidget {
public:
    InputProbeWindow()
    {
        resize(300, 200);
        button = new QPushButton("probe", this);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        addAction(action);
        QObject::connect(action, &QAction::triggered, [this] { ++triggered; });
    }

    // The user clicks the button and presses the shortcut.
    void Press()
    {
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(this, Qt::Key_K, Qt::ControlModifier);
    }

    QPushButton* button = nullptr;
    int paints = 0;
    int clicks = 0;
    int triggered = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};
