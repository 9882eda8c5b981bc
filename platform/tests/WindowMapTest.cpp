// A main window whose map request the window manager lost is mapped all the same. The tests run
// on a screen of their own with no window manager (Xvfb), where the test plays one: it takes the
// screen's map requests, loses the first ones of a window as a window manager starting or being
// replaced does, and handles the others as openbox does (a window asking to start as an icon is
// held as one, unmapped). The test's window manager is served on the test's own thread between
// the program's turns of its event loop, so that every request the program made before a turn is
// handled before the next: how many requests it sees does not hang on how busy the machine is.
#include "WindowManagerRun.h"
#include "WindowMap.h"
#include "XScreen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {

using wmtest::Atom;
using wmtest::Reply;

// A round trip on a connection: every request sent before it has been carried out by the server,
// and every event the server sent before its reply is in the connection's queue.
void Sync(xcb_connection_t* c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The window manager the tests play, on a connection of its own.
class LossyManager {
public:
    // Takes the screen; false where another client manages it.
    bool Start()
    {
        c_ = xcb_connect(nullptr, nullptr);
        if (!c_ || xcb_connection_has_error(c_)) return false;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        wmState_ = Atom(c_, "WM_STATE");
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* error =
            xcb_request_check(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &mask));
        if (error) {
            std::free(error);
            return false;
        }
        return true;
    }

    ~LossyManager()
    {
        if (c_) xcb_disconnect(c_);
    }

    // The first `n` map requests of each window are lost.
    void LoseFirst(int n) { lose_ = n; }

    int Requests(xcb_window_t w) { return requests_[w]; }

    // Handles every request the program made so far, and has the server carry out the answers
    // before the program's next turn.
    void Serve()
    {
        Sync(wmtest::XConnection());
        Sync(c_);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            const Reply hold(e, &std::free);
            switch (e->response_type & 0x7f) {
            case XCB_MAP_REQUEST: Map(reinterpret_cast<xcb_map_request_event_t*>(e)->window); break;
            case XCB_CONFIGURE_REQUEST: {
                const auto* r = reinterpret_cast<xcb_configure_request_event_t*>(e);
                uint32_t values[7];
                int n = 0;
                const uint16_t asked = r->value_mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                                        XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_BORDER_WIDTH);
                if (asked & XCB_CONFIG_WINDOW_X) values[n++] = static_cast<uint32_t>(r->x);
                if (asked & XCB_CONFIG_WINDOW_Y) values[n++] = static_cast<uint32_t>(r->y);
                if (asked & XCB_CONFIG_WINDOW_WIDTH) values[n++] = r->width;
                if (asked & XCB_CONFIG_WINDOW_HEIGHT) values[n++] = r->height;
                if (asked & XCB_CONFIG_WINDOW_BORDER_WIDTH) values[n++] = r->border_width;
                xcb_configure_window(c_, r->window, asked, values);
                xcb_flush(c_);
                break;
            }
            default: break;
            }
        }
        Sync(c_);
    }

private:
    void Map(xcb_window_t w)
    {
        if (++requests_[w] <= lose_) return;
        // WM_HINTS: flags, input, initial_state; the state hint is flag 2, iconic state 3.
        Reply hints(xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr),
                    &std::free);
        bool iconic = false;
        auto* h = static_cast<xcb_get_property_reply_t*>(hints.get());
        if (h && h->format == 32 && xcb_get_property_value_length(h) >= 12) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(h));
            iconic = (v[0] & 2) && v[2] == 3;
        }
        const uint32_t state[2] = {iconic ? 3u : 1u, XCB_NONE};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, wmState_, wmState_, 32, 2, state);
        if (!iconic) xcb_map_window(c_, w);
        xcb_flush(c_);
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t wmState_ = XCB_ATOM_NONE;
    int lose_ = 0;
    std::map<xcb_window_t, int> requests_;
};

bool Mapped(xcb_window_t w)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    Reply r(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &std::free);
    const auto* a = static_cast<xcb_get_window_attributes_reply_t*>(r.get());
    const bool mapped = a && a->map_state != XCB_MAP_STATE_UNMAPPED;
    r.reset();
    xcb_disconnect(c);
    return mapped;
}

bool Watched(const QWidget& w)
{
    for (const QObject* child : w.children())
        if (child->objectName() == QLatin1String("kavrel-map-watch")) return true;
    return false;
}

xcb_window_t Id(const QWidget& w) { return static_cast<xcb_window_t>(w.windowHandle()->winId()); }

} // namespace

TEST(WindowMap, OnABareScreenAWindowReachesTheScreenThoughItsRequestWasLost)
{
    if (wmtest::OnBareScreen() || wmtest::OnWindowManager()) GTEST_SKIP() << "the run on the test's own screen";
    const wmtest::Run r = wmtest::RunOnBareScreen("WindowMapOnABareScreen.*", QSize(1024, 768));
    if (!r.available) GTEST_SKIP() << "no Xvfb on this machine";
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ]"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[  SKIPPED ]"), std::string::npos) << r.output;
}

TEST(WindowMapOnABareScreen, TheMapIsAskedAgainUntilAWindowManagerTakesTheWindow)
{
    if (!wmtest::OnBareScreen()) GTEST_SKIP() << "run by OnABareScreenAWindowReachesTheScreenThoughItsRequestWasLost";
    struct Case {
        const char* name;
        int lost;        // map requests of the window the manager loses
        bool minimised;  // shown minimised: the manager holds it as an icon
        bool hidden;     // hidden by the program before it reached the screen
        int requests;    // map requests the manager saw in all
        bool mapped;
    };
    const Case cases[] = {
        {"mapped at once", 0, false, false, 1, true},
        {"first request lost", 1, false, false, 2, true},
        {"two requests lost", 2, false, false, 3, true},
        {"held as an icon", 0, true, false, 1, false},
        {"first request lost, then held as an icon", 1, true, false, 2, false},
        {"hidden by the program", 1, false, true, 1, false},
    };
    LossyManager manager;
    ASSERT_TRUE(manager.Start()) << "another client manages the test's screen";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager.LoseFirst(c.lost);
        QWidget window;
        window.setGeometry(100, 100, 240, 160);
        if (c.minimised) window.setWindowState(Qt::WindowMinimized);
        window.show();
        platform::MapUntilShown(&window);
        if (c.hidden) window.hide();
        // The watch ends once the window is on the screen, held as an icon, or hidden.
        ASSERT_TRUE(wmtest::EventsUntil(
            [&] {
                manager.Serve();
                return !Watched(window);
            },
            30000));
        EXPECT_EQ(manager.Requests(Id(window)), c.requests);
        EXPECT_EQ(Mapped(Id(window)), c.mapped);
    }
}

TEST(WindowMapOnABareScreen, AWindowNotWatchedStaysUnmappedOnceItsRequestIsLost)
{
    if (!wmtest::OnBareScreen()) GTEST_SKIP() << "run by OnABareScreenAWindowReachesTheScreenThoughItsRequestWasLost";
    LossyManager manager;
    ASSERT_TRUE(manager.Start()) << "another client manages the test's screen";
    manager.LoseFirst(1);
    // The fault itself: the same lost request leaves a window that is not watched off the screen,
    // while the watched one shown after it is mapped.
    QWidget bare, watched;
    bare.setGeometry(50, 50, 200, 120);
    watched.setGeometry(300, 50, 200, 120);
    bare.show();
    watched.show();
    platform::MapUntilShown(&watched);
    ASSERT_TRUE(wmtest::EventsUntil(
        [&] {
            manager.Serve();
            return Mapped(Id(watched));
        },
        30000));
    EXPECT_FALSE(Mapped(Id(bare)));
    EXPECT_EQ(manager.Requests(Id(bare)), 1);
    EXPECT_TRUE(bare.isVisible()) << "the program takes it for shown";
}

TEST(WindowMap, OffTheXServerNothingIsWatched)
{
    if (wmtest::OnBareScreen() || wmtest::OnWindowManager()) GTEST_SKIP() << "the tests' off-screen run";
    QWidget window;
    window.show();
    platform::MapUntilShown(&window);
    platform::MapUntilShown(nullptr);
    EXPECT_FALSE(Watched(window));
}
