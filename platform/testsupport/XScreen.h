// The X screen of a run under a window manager (WindowManagerRun.h), as the user and the window
// manager meet it: a click made by the X server itself (its XTEST extension), which the window
// manager sees and acts on (it raises and focuses) before the program gets it, as it does a
// hand's click; the window manager's stacking order of the windows it manages; and where the
// server has a window's frame, which is what the user sees (Qt's own idea of a window's frame can
// lag behind the window manager's now and then, by the title bar's height). A test that uses it
// links libxcb.
#pragma once

#include "WindowManagerRun.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace wmtest {

// The program's own connection to the X server; null on any other platform.
inline xcb_connection_t* XConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// A reply of libxcb's, freed with it.
using Reply = std::unique_ptr<void, decltype(&std::free)>;

// The atom of the name on the connection; XCB_ATOM_NONE where the server gives none.
inline xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    Reply r(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
            &std::free);
    return r ? static_cast<xcb_intern_atom_reply_t*>(r.get())->atom : xcb_atom_t{XCB_ATOM_NONE};
}

inline xcb_extension_t& XTestExtension()
{
    static xcb_extension_t xtest = {"XTEST", 0};
    return xtest;
}

// XTEST's FakeInput request (minor opcode 2, nine words): one event of the type (4 press, 5
// release, 6 motion) with its detail (the button; 0 for a motion to an absolute place) at the
// place on the root window (for a motion).
inline void FakeInput(xcb_connection_t* c, uint8_t type, uint8_t detail, QPoint at = {})
{
    uint8_t request[36] = {};
    request[4] = type;
    request[5] = detail;
    if (type == 6) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const auto x = static_cast<int16_t>(at.x()), y = static_cast<int16_t>(at.y());
        std::memcpy(request + 12, &root, 4);
        std::memcpy(request + 24, &x, 2);
        std::memcpy(request + 26, &y, 2);
    }
    iovec parts[4] = {};
    parts[2].iov_base = request;
    parts[2].iov_len = sizeof request;
    xcb_protocol_request_t header = {2, &XTestExtension(), 2, 1};
    xcb_send_request(c, 0, parts + 2, &header);
}

// Counts the button releases that come to the program from the X server, whatever its windows
// make of them (a window a modal one blocks takes none): core events, or those of the X Input
// extension (XI_ButtonRelease), which Qt asks for where the server has it.
class ReleaseCount : public QAbstractNativeEventFilter {
public:
    explicit ReleaseCount(xcb_connection_t* c)
    {
        static const char kInput[] = "XInputExtension";
        if (xcb_query_extension_reply_t* input =
                xcb_query_extension_reply(c, xcb_query_extension(c, sizeof kInput - 1, kInput), nullptr)) {
            if (input->present) inputOpcode_ = input->major_opcode;
            std::free(input);
        }
        qApp->installNativeEventFilter(this);
    }
    ~ReleaseCount() override { qApp->removeNativeEventFilter(this); }
    ReleaseCount(const ReleaseCount&) = delete;
    ReleaseCount& operator=(const ReleaseCount&) = delete;
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        const int kind = e->response_type & 0x7F;
        constexpr uint16_t kXiButtonRelease = 5;
        if (kind == XCB_BUTTON_RELEASE) ++count;
        if (kind == XCB_GE_GENERIC && inputOpcode_ >= 0) {
            const auto* g = static_cast<const xcb_ge_generic_event_t*>(message);
            if (g->extension == inputOpcode_ && g->event_type == kXiButtonRelease) ++count;
        }
        return false;
    }
    int count = 0;

private:
    int inputOpcode_ = -1;
};

// A click of the left button at the place on the screen (global coordinates), made by the X
// server, and waited for (at most about ms) until it has come to the program's window there: the
// window manager takes a click on a window first and hands it on once it has acted on it (raised
// and focused), so its stacking holds what the click made of it by then. False where there is no
// X server, it has no XTEST, or the click did not come.
inline bool ClickAt(QPoint global, int ms)
{
    xcb_connection_t* c = XConnection();
    if (!c) return false;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &XTestExtension());
    if (!xtest || !xtest->present) return false;
    const ReleaseCount released(c);
    FakeInput(c, 6, 0, global);
    FakeInput(c, 4, 1);
    FakeInput(c, 5, 1);
    xcb_flush(c);
    return EventsUntil([&released] { return released.count > 0; }, ms);
}

// The windows the window manager manages, from the bottom of its stacking order to the top
// (_NET_CLIENT_LIST_STACKING); empty without an X server or such a window manager.
inline std::vector<uint32_t> StackingOrder()
{
    std::vector<uint32_t> order;
    xcb_connection_t* c = XConnection();
    if (!c) return order;
    static const char kName[] = "_NET_CLIENT_LIST_STACKING";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr);
    if (!atom) return order;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_property_reply_t* list =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    std::free(atom);
    if (!list) return order;
    if (list->format == 32) {
        const auto* ids = static_cast<const uint32_t*>(xcb_get_property_value(list));
        order.assign(ids, ids + xcb_get_property_value_length(list) / 4);
    }
    std::free(list);
    return order;
}

// The window's place in the stacking order, 0 at the bottom; -1 where it is not managed.
inline int StackingPlace(const QWidget* window)
{
    const std::vector<uint32_t> order = StackingOrder();
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == window->winId()) return static_cast<int>(i);
    return -1;
}

// Where the X server has a shown window: its frame (the window manager's window around it, the
// top-level window of the screen it lies in) and its own area, in the screen's coordinates.
// Empty rectangles where the server cannot tell.
struct OnTheServer {
    QRect frame, client;
};

inline OnTheServer WhereTheServerHas(const QWidget* w)
{
    OnTheServer at;
    xcb_connection_t* c = XConnection();
    if (!c || !w->windowHandle()) return at;
    const auto id = static_cast<xcb_window_t>(w->windowHandle()->winId());
    xcb_window_t top = id, root = XCB_NONE;
    for (;;) {
        Reply tree(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr), &std::free);
        const auto* t = static_cast<const xcb_query_tree_reply_t*>(tree.get());
        if (!t) return at;
        root = t->root;
        if (t->parent == t->root || t->parent == XCB_NONE) break;
        top = t->parent;
    }
    Reply g(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr), &std::free);
    Reply inRoot(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr), &std::free);
    const auto* geometry = static_cast<const xcb_get_geometry_reply_t*>(g.get());
    const auto* origin = static_cast<const xcb_translate_coordinates_reply_t*>(inRoot.get());
    if (!geometry || !origin) return at;
    const int border = geometry->border_width;
    at.frame = QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
    at.client = QRect(QPoint(origin->dst_x, origin->dst_y), w->size());
    return at;
}

// A widget's rectangle in the screen's coordinates, from where the server has its window.
inline QRect OnTheScreen(const QWidget* b, const OnTheServer& at)
{
    return {at.client.topLeft() + b->mapTo(b->window(), QPoint(0, 0)), b->size()};
}

// Whether the window manager framed the shown window and its whole frame lies in `area`, as the
// X server has them.
inline bool FrameOnTheScreen(const QWidget* w, const QRect& area)
{
    const OnTheServer at = WhereTheServerHas(w);
    return w->isVisible() && at.frame != at.client && area.contains(at.frame);
}

} // namespace wmtest
