#include "DialogFit.h"

#include "WindowFrame.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <vector>

namespace kvform {

namespace {

// The property that marks a window's scrolling body.
constexpr const char* kBodyProperty = "kavrelScrollingBody";

// A scroll area that asks for its body's whole laid-out size and can be made as small as a few
// scroll bars: the dialog around it opens at the body's size and shrinks only to fit a screen.
class BodyArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        const QWidget* w = widget();
        if (!w) return QScrollArea::sizeHint();
        const int f = 2 * frameWidth();
        return w->sizeHint().expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize()) + QSize(f, f);
    }
    QSize minimumSizeHint() const override
    {
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        return {4 * bar, 3 * bar};
    }
};

class FitWatch : public QObject {
public:
    explicit FitWatch(QWidget* window) : QObject(window), window_(window)
    {
        setObjectName(QStringLiteral("kavrel-fit-watch"));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // A shown window is placed before it is mapped; restoring a minimised one keeps its place.
        if (watched == window_ && e->type() == QEvent::Show && !e->spontaneous()) {
            QWidget* w = window_;
            FitInArea(w, FreeAreaFor(w));
            platform::PlaceAgainOnceFramed(w, [w] { FitInArea(w, FreeAreaFor(w)); });
        }
        return false;
    }

private:
    QWidget* window_;
};

class EnabledWatch : public QObject {
public:
    EnabledWatch(QWidget* panel, std::initializer_list<QWidget*> widgets) : QObject(panel), panel_(panel)
    {
        for (QWidget* w : widgets) widgets_.push_back(w);
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == panel_ && e->type() == QEvent::EnabledChange)
            for (const QPointer<QWidget>& w : widgets_)
                if (w) w->setEnabled(panel_->isEnabled());
        return false;
    }

private:
    QWidget* panel_;
    std::vector<QPointer<QWidget>> widgets_;
};

} // namespace

void EnableWith(QWidget* panel, std::initializer_list<QWidget*> widgets)
{
    if (panel) new EnabledWatch(panel, widgets);
}

QScrollArea* BodyScrollArea(QWidget* body, QWidget* parent)
{
    auto* area = new BodyArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(body);
    // The body's own background, not the viewport's.
    area->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    if (parent) parent->window()->setProperty(kBodyProperty, QVariant::fromValue(static_cast<QObject*>(area)));
    return area;
}

QScrollArea* ScrollingBody(QDialog* dialog, QWidget* body, QLayout* buttons, ButtonsAt at)
{
    QScrollArea* area = BodyScrollArea(body, dialog);
    if (area->objectName().isEmpty()) area->setObjectName(QStringLiteral("scrBody"));
    QBoxLayout* all = at == ButtonsAt::Bottom ? static_cast<QBoxLayout*>(new QVBoxLayout(dialog))
                                              : static_cast<QBoxLayout*>(new QHBoxLayout(dialog));
    all->setContentsMargins(12, 12, 12, 12);
    all->setSpacing(8);
    all->addWidget(area, 1);
    all->addLayout(buttons);
    FitOnShow(dialog);
    return area;
}

QRect FitFrame(QSize laidOut, QSize minimum, const QMargins& frame, const QRect& area, QPoint centre)
{
    const int mw = frame.left() + frame.right(), mh = frame.top() + frame.bottom();
    const int w = std::max(std::min(laidOut.width() + mw, area.width()), minimum.width() + mw);
    const int h = std::max(std::min(laidOut.height() + mh, area.height()), minimum.height() + mh);
    QRect f(0, 0, w, h);
    f.moveCenter(centre);
    if (f.right() > area.right()) f.moveRight(area.right());
    if (f.bottom() > area.bottom()) f.moveBottom(area.bottom());
    if (f.left() < area.left()) f.moveLeft(area.left());
    if (f.top() < area.top()) f.moveTop(area.top());
    return f;
}

void FitInArea(QWidget* window, const QRect& area)
{
    if (!window || !area.isValid()) return;
    const QMargins fm = platform::FrameMarginsOf(window);
    // The layouts asked for since the window was last measured are done first: a body filled in
    // after it was laid out (a dialog's entries that come just before it is shown) is then
    // measured at its present size, and the window fitted to that.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (auto* body = qobject_cast<QScrollArea*>(window->property(kBodyProperty).value<QObject*>())) body->updateGeometry();
    QLayout* l = window->layout();
    if (l) l->activate();
    // A window without a layout keeps the size it was given.
    QSize laidOut = l ? l->totalSizeHint().expandedTo(l->totalMinimumSize()) : window->size();
    const QSize minimum = l ? l->totalMinimumSize() : window->minimumSize();
    // Where the body scrolls one way, its bar takes room across it: the dialog grows by the
    // bar's width that way where it can, so that the body scrolls only the one way.
    const int roomW = area.width() - fm.left() - fm.right(), roomH = area.height() - fm.top() - fm.bottom();
    if (const auto* body = qobject_cast<QScrollArea*>(window->property(kBodyProperty).value<QObject*>())) {
        const int bar = body->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, body);
        bool tall = laidOut.height() > roomH, wide = laidOut.width() > roomW;
        if (tall) laidOut.rwidth() += bar;
        wide = wide || laidOut.width() > roomW;
        if (wide) laidOut.rheight() += bar;
        if (!tall && laidOut.height() > roomH) laidOut.rwidth() += bar;
    }
    // Nothing is asked of the window system that it has already: each change of a shown window's
    // size hints or geometry is a round trip with the window manager while it frames the window.
    if (window->maximumSize() != laidOut.expandedTo(minimum)) window->setMaximumSize(laidOut.expandedTo(minimum));
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QPoint centre = owner && owner->isVisible() ? owner->frameGeometry().center() : area.center();
    const QRect frame = FitFrame(laidOut, minimum, fm, area, centre);
    const QSize client(frame.width() - fm.left() - fm.right(), frame.height() - fm.top() - fm.bottom());
    if (window->size() != client) window->resize(client);
    // A window's position is its frame's.
    if (window->frameGeometry().topLeft() != frame.topLeft() || !window->testAttribute(Qt::WA_Moved)) window->move(frame.topLeft());
}

QRect FreeAreaFor(const QWidget* window)
{
    const QWidget* owner = window && window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QScreen* s = owner && owner->screen() ? owner->screen() : window ? window->screen() : nullptr;
    if (!s) s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

void FitOnShow(QWidget* window)
{
    if (!window) return;
    for (QObject* child : window->children())
        if (child->objectName() == QLatin1String("kavrel-fit-watch")) return;
    new FitWatch(window);
}

} // namespace kvform
