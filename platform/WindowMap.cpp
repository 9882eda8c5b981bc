#include "WindowMap.h"

#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

namespace {

constexpr int kFirstLookMs = 500;
constexpr int kLongestWaitMs = 8000;
constexpr int kGiveUpMs = 120000;

xcb_connection_t* XConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t WmStateAtom(xcb_connection_t* c)
{
    static xcb_connection_t* known = nullptr;
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (known != c) {
        const char name[] = "WM_STATE";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr), &std::free);
        if (!reply) return XCB_ATOM_NONE;
        atom = reply->atom;
        known = c;
    }
    return atom;
}

enum class OnScreen {
    Mapped,  // the X server maps it
    Managed, // a window manager has it (WM_STATE normal or iconic) and decides on its map
    Lost,    // unmapped, and no window manager took the request
    Gone,    // no such window any more
};

OnScreen AskTheServer(xcb_connection_t* c, xcb_window_t w)
{
    const xcb_atom_t wmState = WmStateAtom(c);
    const auto attributesAsked = xcb_get_window_attributes(c, w);
    const auto stateAsked = xcb_get_property(c, 0, w, wmState, wmState, 0, 2);
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, attributesAsked, nullptr), &std::free);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> state(
        xcb_get_property_reply(c, stateAsked, nullptr), &std::free);
    if (!attributes) return OnScreen::Gone;
    if (attributes->map_state != XCB_MAP_STATE_UNMAPPED) return OnScreen::Mapped;
    // ICCCM's states: 0 withdrawn, 1 normal, 3 iconic.
    if (wmState != XCB_ATOM_NONE && state && state->type == wmState && state->format == 32 &&
        xcb_get_property_value_length(state.get()) >= 4) {
        uint32_t value = 0;
        std::memcpy(&value, xcb_get_property_value(state.get()), sizeof value);
        if (value != 0) return OnScreen::Managed;
    }
    return OnScreen::Lost;
}

class MapWatch : public QObject {
public:
    explicit MapWatch(QWidget* window) : QObject(window), window_(window)
    {
        setObjectName(QStringLiteral("kavrel-map-watch"));
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
        timer_.start(waitMs_);
    }

    void Done()
    {
        timer_.stop();
        setObjectName(QString());
        deleteLater();
    }

private:
    void Look()
    {
        xcb_connection_t* c = XConnection();
        QWindow* handle = window_ ? window_->windowHandle() : nullptr;
        // Hidden by the program: nothing is owed.
        if (!c || !handle || !window_->isVisible()) return Done();
        const auto id = static_cast<xcb_window_t>(handle->winId());
        switch (AskTheServer(c, id)) {
        case OnScreen::Mapped:
        case OnScreen::Managed:
        case OnScreen::Gone: return Done();
        case OnScreen::Lost:
            // The request never reached a window manager that handled it: asked again, it goes
            // to the one managing the screen now (or, with none, maps the window itself). A
            // window manager that already has the request queued takes the second for a window
            // it manages, and leaves it.
            xcb_map_window(c, id);
            xcb_flush(c);
            break;
        }
        waited_ += waitMs_;
        if (waited_ >= kGiveUpMs) return Done();
        waitMs_ = std::min(waitMs_ * 2, kLongestWaitMs);
        timer_.start(waitMs_);
    }

    QPointer<QWidget> window_;
    QTimer timer_;
    int waitMs_ = kFirstLookMs;
    int waited_ = 0;
};

} // namespace

void MapUntilShown(QWidget* window)
{
    if (!window || !window->isWindow() || !XConnection()) return;
    for (QObject* child : window->children())
        if (child->objectName() == QLatin1String("kavrel-map-watch")) static_cast<MapWatch*>(child)->Done();
    new MapWatch(window);
}

} // namespace platform
