#include "WindowFrame.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace platform {

namespace {

// The frame of a window the window manager framed (a hidden window keeps the frame it had when
// it was shown last); none otherwise.
bool FramedMargins(const QWidget* w, QMargins& margins)
{
    if (!w || !w->isWindow()) return false;
    const QRect f = w->frameGeometry(), g = w->geometry();
    if (f == g) return false;
    margins = QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    return margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0 && margins.bottom() >= 0;
}

bool Decorated(const QWidget* w)
{
    const Qt::WindowType type = w->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop &&
           !(w->windowFlags() & Qt::FramelessWindowHint);
}

// Waits on a window's events for the frame to become known, and for it to change. The first
// frame Qt reports need not be the window manager's: before the window is framed, where a
// resize the program asked for has not been made yet, the X11 platform takes the difference
// between the window's old and new sizes for a frame, and keeps it until the next configure
// event. So the window is placed again whenever the frame it knows differs from the one it was
// last placed with; the real frame comes with the configure event of the framing.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* window, std::function<void()> place) : QObject(window), window_(window), place_(std::move(place))
    {
        setObjectName(QStringLiteral("kavrel-frame-watch"));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != window_) return false;
        switch (e->type()) {
        case QEvent::Hide: Done(); break;
        // Framing reparents and maps the window: it moves, is exposed and painted, is activated.
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::UpdateRequest:
        case QEvent::Paint:
        case QEvent::WindowActivate:
        case QEvent::WindowStateChange: {
            QMargins m;
            if (!place_ || !window_->isVisible() || !FramedMargins(window_, m)) break;
            // The placement moves the window again, and that move, its frame unchanged, must not
            // place it anew; nor do the user's later moves.
            if (placed_ && m == placedWith_) break;
            placed_ = true;
            placedWith_ = m;
            const std::function<void()> place = place_; // the placement may replace this watch
            place();
            break;
        }
        default: break;
        }
        return false;
    }

public:
    void Done()
    {
        setObjectName(QString());
        window_->removeEventFilter(this);
        deleteLater();
    }

private:
    QWidget* window_;
    std::function<void()> place_;
    bool placed_ = false;
    QMargins placedWith_;
};

} // namespace

QMargins FrameMarginsOf(const QWidget* window)
{
    QMargins m;
    if (!window) return m;
    if (FramedMargins(window, m)) return m;
    if (!Decorated(window)) return {};
    // The owner's frame, else any framed window's of the program.
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (owner && owner != window && Decorated(owner) && FramedMargins(owner, m)) return m;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != window && w->isVisible() && Decorated(w) && FramedMargins(w, m)) return m;
    return {};
}

void PlaceAgainOnceFramed(QWidget* window, std::function<void()> place)
{
    if (!window || !place) return;
    for (QObject* child : window->children())
        if (child->objectName() == QLatin1String("kavrel-frame-watch")) static_cast<FrameWatch*>(child)->Done();
    new FrameWatch(window, std::move(place));
}

} // namespace platform
