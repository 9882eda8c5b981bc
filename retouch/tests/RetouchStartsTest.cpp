// The editor's window reaches the screen at every start: the program started again and again
// with a picture of 17 million pixels on its command line (read off the window thread, behind
// the wait message), each time on a new X screen whose window manager (openbox) starts at the
// same moment, on a machine kept busy on every core. A map request made while the window manager
// is starting is lost about one time in two; the window must be framed all the same.
#include "TestTime.h"
#include "WindowManagerRun.h"
#include "XScreen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using wmtest::Atom;
using wmtest::Reply;

uint32_t Pid(xcb_connection_t* c, xcb_window_t w, xcb_atom_t pidAtom)
{
    Reply r(xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr), &std::free);
    auto* p = static_cast<xcb_get_property_reply_t*>(r.get());
    if (!p || p->format != 32 || xcb_get_property_value_length(p) < 4) return 0;
    uint32_t pid = 0;
    std::memcpy(&pid, xcb_get_property_value(p), sizeof pid);
    return pid;
}

// What the X server says of the process's main window (its window larger than 100 pixels): shown
// and framed (a child of the window manager's frame), mapped without a frame, or unmapped.
enum class Seen { None, Unmapped, Unframed, Framed };

Seen Look(xcb_connection_t* c, xcb_window_t root, uint32_t pid)
{
    const xcb_atom_t pidAtom = Atom(c, "_NET_WM_PID");
    Seen seen = Seen::None;
    // The main window is a child of the root (not framed yet) or of a frame that is one.
    std::vector<std::pair<xcb_window_t, xcb_window_t>> look; // window, its parent
    Reply tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    if (!tree) return seen;
    auto* t = static_cast<xcb_query_tree_reply_t*>(tree.get());
    const xcb_window_t* top = xcb_query_tree_children(t);
    for (int i = 0; i < xcb_query_tree_children_length(t); ++i) {
        look.emplace_back(top[i], root);
        Reply inner(xcb_query_tree_reply(c, xcb_query_tree(c, top[i]), nullptr), &std::free);
        auto* in = static_cast<xcb_query_tree_reply_t*>(inner.get());
        if (!in) continue;
        const xcb_window_t* kids = xcb_query_tree_children(in);
        for (int k = 0; k < xcb_query_tree_children_length(in); ++k) look.emplace_back(kids[k], top[i]);
    }
    for (const auto& [w, parent] : look) {
        if (Pid(c, w, pidAtom) != pid) continue;
        Reply g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
        Reply a(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &std::free);
        auto* geometry = static_cast<xcb_get_geometry_reply_t*>(g.get());
        auto* attributes = static_cast<xcb_get_window_attributes_reply_t*>(a.get());
        if (!geometry || !attributes || geometry->width <= 100) continue;
        const Seen here = attributes->map_state != XCB_MAP_STATE_VIEWABLE ? Seen::Unmapped
                          : parent == root                               ? Seen::Unframed
                                                                         : Seen::Framed;
        if (here > seen) seen = here;
    }
    return seen;
}

const char* Name(Seen s)
{
    switch (s) {
    case Seen::None: return "no window";
    case Seen::Unmapped: return "unmapped";
    case Seen::Unframed: return "mapped but not framed";
    case Seen::Framed: return "framed";
    }
    return "";
}

// Every core kept busy while it lives.
class BusyMachine {
public:
    BusyMachine()
    {
        const unsigned n = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            spinners_.emplace_back([this] {
                volatile uint64_t x = 0;
                while (!stop_.load(std::memory_order_relaxed)) x = x + 1;
            });
    }
    ~BusyMachine()
    {
        stop_ = true;
        for (std::thread& t : spinners_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

} // namespace

TEST(RetouchStarts, TheWindowReachesTheScreenAtEveryStartWhileTheWindowManagerStarts)
{
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (openbox.isEmpty() || QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "no Xvfb with openbox";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 4800 x 3600 in grey: more pixels than the editor reads on its window thread.
    QImage picture(4800, 3600, QImage::Format_Grayscale8);
    for (int y = 0; y < picture.height(); ++y) {
        uchar* row = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) row[x] = static_cast<uchar>((x / 19 + y / 7) & 0xFF);
    }
    const QString path = dir.filePath("large.png");
    ASSERT_TRUE(picture.save(path, "PNG"));
    picture = QImage();

    const QString program = QString::fromUtf8(KAVREL_BIN_DIR) + "/retouch";
    const BusyMachine busy;
    constexpr int kStarts = 6;
    for (int start = 0; start < kStarts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start + 1));
        QProcess server;
        const QString number = wmtest::StartScreen(server, QSize(1366, 768));
        ASSERT_FALSE(number.isEmpty()) << "Xvfb did not start";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", ":" + number);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        QProcess retouch, manager;
        retouch.setProcessEnvironment(env);
        manager.setProcessEnvironment(env);
        retouch.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        manager.setStandardOutputFile(QProcess::nullDevice());
        manager.setStandardErrorFile(QProcess::nullDevice());
        // Which of the two comes first changes from start to start.
        if (start % 2 == 0) {
            retouch.start(program, {path});
            manager.start(openbox, {});
        } else {
            manager.start(openbox, {});
            retouch.start(program, {path});
        }
        ASSERT_TRUE(retouch.waitForStarted(testtime::EventMs()));
        ASSERT_TRUE(manager.waitForStarted(testtime::EventMs()));

        xcb_connection_t* c = xcb_connect((":" + number).toLatin1().constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const auto pid = static_cast<uint32_t>(retouch.processId());
        Seen seen = Seen::None;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < testtime::EventMs() && retouch.state() == QProcess::Running) {
            seen = Look(c, root, pid);
            if (seen == Seen::Framed) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        xcb_disconnect(c);
        EXPECT_EQ(Name(seen), std::string(Name(Seen::Framed))) << "after " << waited.elapsed() << " ms";
        EXPECT_EQ(retouch.state(), QProcess::Running);

        wmtest::EndProcess(retouch);
        wmtest::EndProcess(manager);
        wmtest::EndProcess(server);
        if (HasFatalFailure()) return;
    }
}
