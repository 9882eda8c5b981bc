// What the sources of the editor's window share inside the window: the hourglass of a command
// and the freeing of a picture handle.
#pragma once

#include "KavrelApi.h"
#include "LibraryBinding.h"

#include <QApplication>
#include <QWidget>

// The hourglass while a command works; the window is repainted so that it shows at once.
class Hourglass {
public:
    explicit Hourglass(QWidget* window) : window_(window)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        window_->repaint();
    }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    QWidget* window_;
};

inline void FreeDib(DibHandle& dib)
{
    if (dib) KAVREL(PicIO_DibFree)(dib);
    dib = 0;
}
