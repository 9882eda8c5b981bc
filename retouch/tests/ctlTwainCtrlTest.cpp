// The scanner control against SANE's test backend (with the manager's configuration in a
// temporary folder: dll.conf naming "test" and a copy of the packaged test.conf with a few
// values changed), and against a scripted SANE library for what the test backend cannot send;
// both driven, as in the program, from the scanner helper beside the test program.
#include "ctlTwainCtrl.h"

#include "Bmp.h"
#include "Dib.h"
#include "FormTestSupport.h"
#include "HelperProcess.h"
#include "HostFile.h"
#include "InputProbeWindow.h"
#include "LibraryBinding.h"
#include "SettingsStore.h"
#include "SystemServices.h"
#include "fomListSelect.h"
#include "TestTime.h"
#include "ServiceWait.h"
#include "fomScanProgress.h"
#include "modStdLib.h"
#include "modTwain.h"
#include "sane/ScriptedSane.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace host = platform::host;

// One ScanSuccess as the handler saw it: the picture copied during the event, as the main
// window does with PicIO_Bmp24.
struct Event {
    int32_t res = 99;
    bool dibGiven = false;
    std::vector<uint8_t> copy;  // the 24-bit picture the library made of it
    bool onUiThread = false;
    bool windowGone = false;    // the source's window was closed before the event
    int width() const { return copy.empty() ? 0 : Le(4); }
    int height() const { return copy.empty() ? 0 : Le(8); }
    int bits() const { return copy.empty() ? 0 : copy[14] | copy[15] << 8; }
    int Le(size_t at) const
    {
        int32_t v;
        std::memcpy(&v, copy.data() + at, 4);
        return v;
    }
    // Every pixel byte of the picture equals v.
    bool AllPixels(uint8_t v) const
    {
        const size_t stride = (static_cast<size_t>(width()) * 3 + 3) / 4 * 4;
        for (int y = 0; y < height(); ++y)
            for (size_t x = 0; x < static_cast<size_t>(width()) * 3; ++x)
                if (copy[40 + stride * static_cast<size_t>(y) + x] != v) return false;
        return true;
    }
};

void Watch(ctlTwainCtrl& c, std::vector<Event>& events)
{
    QObject::connect(&c, &ctlTwainCtrl::ScanSuccess, &c, [&events, &c](int32_t res, DibHandle dib) {
        Event e;
        e.res = res;
        e.dibGiven = dib != 0;
        e.onUiThread = QThread::currentThread() == qApp->thread();
        auto* s = dynamic_cast<SaneTwainCtrl*>(&c);
        e.windowGone = !s || !s->ProgressWindow();
        if (dib) {
            const DibHandle t = KAVREL(PicIO_Bmp24)(dib);
            if (t) {
                const auto* h = reinterpret_cast<const BitmapInfoHeader*>(t);
                const size_t stride = (static_cast<size_t>(h->biWidth) * 3 + 3) / 4 * 4;
                const size_t size = 40 + stride * static_cast<size_t>(h->biHeight);
                const auto* p = reinterpret_cast<const uint8_t*>(t);
                e.copy.assign(p, p + size);
                KAVREL(PicIO_DibFree)(t);
            }
        }
        events.push_back(std::move(e));
    });
}

// Runs the event loop until n events came (or the limit of a wait for an event passed).
bool WaitFor(const std::vector<Event>& events, size_t n)
{
    QElapsedTimer t;
    t.start();
    while (events.size() < n && t.elapsed() < testtime::EventMs()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return events.size() >= n;
}

template <class Pred>
bool WaitUntil(Pred pred)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < testtime::EventMs()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pred();
}

// The closing's bound the tests of a bound set (the program's is 10 s), and the bound of such a
// test itself, the closing's and a busy machine's margin (testtime::MarginMs, short of the
// program's own bound): past it, the wait the control holds is given up, so that a test whose
// bound under test is gone fails in seconds instead of hanging.
constexpr std::chrono::milliseconds kShortCloseBound{300};

struct CloseBound {
    CloseBound() { twain::SetScanCloseBoundForTests(kShortCloseBound); }
    ~CloseBound() { twain::SetScanCloseBoundForTests(std::chrono::milliseconds(0)); }
};

// Started where the closing's bound begins, as near as the test sees it; where the test cannot
// see that moment, after what a helper takes to get there (floorMs, measured).
class TestBound {
public:
    explicit TestBound(SaneTwainCtrl* ctl, int floorMs = 0) : ctl_(ctl)
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            hit_ = true;
            if (ctl_ && ctl_->WaitWindow()) ctl_->WaitWindow()->cmdCancel->click();
        });
        timer_.start(floorMs + static_cast<int>(kShortCloseBound.count()) + testtime::MarginMs());
    }
    bool Hit() const { return hit_; }

private:
    QPointer<SaneTwainCtrl> ctl_;
    QTimer timer_;
    bool hit_ = false;
};

// SANE's configuration in a temporary folder, with the test backend's values of the packaged
// test.conf changed as a test asks.
class SaneTestBackend : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The SANE library reads where its configuration lies once for the process: every test
        // writes its files into one folder.
        static const std::string folder = [] {
            const std::string d = host::GetEnv("KAVREL_TEST_ROOT").value_or("/tmp") + "/sane-config";
            host::MakeFolders(d);
            host::SetEnv("SANE_CONFIG_DIR", d);
            return d;
        }();
        dir_ = folder;
        ASSERT_EQ(host::ReadWholeFile("/etc/sane.d/test.conf", packaged_, 1 << 20), 0) << "libsane1's test.conf";
        platform::MapScannerLibrary("");
        platform::DeleteSetting(twain::kScannerApp, twain::kScannerSection);
        Configure({});
    }
    void TearDown() override
    {
        twain::SetScanByteLimit(0);
        platform::DeleteSetting(twain::kScannerApp, twain::kScannerSection);
    }

    // test.conf with each key's line replaced; dll.conf naming the test backend (or nothing).
    void Configure(const std::map<std::string, std::string>& values, bool withBackend = true)
    {
        std::string out;
        std::map<std::string, bool> used;
        size_t at = 0;
        while (at < packaged_.size()) {
            size_t end = packaged_.find('\n', at);
            if (end == std::string::npos) end = packaged_.size();
            std::string line = packaged_.substr(at, end - at);
            const std::string key = line.substr(0, line.find(' '));
            if (const auto it = values.find(key); it != values.end() && !line.empty() && line[0] != '#') {
                line = key + " " + it->second;
                used[key] = true;
            }
            out += line + "\n";
            at = end + 1;
        }
        for (const auto& [key, value] : values) ASSERT_TRUE(used[key]) << "test.conf has no line " << key;
        ASSERT_EQ(host::WriteFileAtomic(dir_ + "/test.conf", out), 0);
        ASSERT_EQ(host::WriteFileAtomic(dir_ + "/dll.conf", withBackend ? std::string("test\n") : std::string()), 0);
    }

    // One scan: the events it raised.
    std::vector<Event> Scan(SaneTwainCtrl& c)
    {
        std::vector<Event> events;
        Watch(c, events);
        EXPECT_EQ(c.GetDibFromScanner(), 0);
        EXPECT_TRUE(c.Busy());
        EXPECT_TRUE(WaitFor(events, 1));
        QCoreApplication::processEvents();
        EXPECT_FALSE(c.Busy());
        QObject::disconnect(&c, &ctlTwainCtrl::ScanSuccess, nullptr, nullptr);
        return events;
    }

    std::string dir_;
    std::string packaged_;
};

} // namespace

TEST_F(SaneTestBackend, ScansOfEveryModeComeAs24BitPictures)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> values;
        int width, height;
        int fill; // every pixel byte, or -1 for a picture with content
    } cases[] = {
        {"colour 8", {{"mode", "Color"}, {"depth", "8"}, {"test-picture", "\"Color pattern\""}}, 157, 196, -1},
        {"colour 8 white", {{"mode", "Color"}, {"depth", "8"}, {"test-picture", "\"Solid white\""}}, 157, 196, 255},
        {"grey 8 white", {{"mode", "Gray"}, {"depth", "8"}, {"test-picture", "\"Solid white\""}}, 157, 196, 255},
        {"grey 8 black", {{"mode", "Gray"}, {"depth", "8"}, {"test-picture", "\"Solid black\""}}, 157, 196, 0},
        // A set bit is black.
        {"grey 1 black", {{"mode", "Gray"}, {"depth", "1"}, {"test-picture", "\"Solid black\""}}, 157, 196, 0},
        {"grey 1 white", {{"mode", "Gray"}, {"depth", "1"}, {"test-picture", "\"Solid white\""}}, 157, 196, 255},
        {"grey 16 white", {{"mode", "Gray"}, {"depth", "16"}, {"test-picture", "\"Solid white\""}}, 157, 196, 255},
        {"colour 1 black", {{"mode", "Color"}, {"depth", "1"}, {"test-picture", "\"Solid black\""}}, 157, 196, 0},
    };
    for (const auto& c : cases) {
        Configure(c.values);
        SaneTwainCtrl ctl;
        const auto events = Scan(ctl);
        ASSERT_EQ(events.size(), 1u) << c.name;
        const Event& e = events[0];
        EXPECT_EQ(e.res, 0) << c.name;
        EXPECT_TRUE(e.dibGiven) << c.name;
        EXPECT_TRUE(e.onUiThread) << c.name;
        EXPECT_TRUE(e.windowGone) << c.name;
        EXPECT_EQ(e.bits(), 24) << c.name;
        EXPECT_EQ(e.width(), c.width) << c.name;
        EXPECT_EQ(e.height(), c.height) << c.name;
        if (c.fill >= 0) {
            EXPECT_TRUE(e.AllPixels(static_cast<uint8_t>(c.fill))) << c.name;
        } else {
            EXPECT_FALSE(e.AllPixels(e.copy[40])) << c.name;
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.name;
    }
}

TEST_F(SaneTestBackend, ThreePassFramesMergeIntoThePictureOfOnePass)
{
    const std::map<std::string, std::string> pattern = {{"mode", "Color"}, {"test-picture", "\"Color pattern\""}};
    Configure(pattern);
    SaneTwainCtrl ctl;
    const auto one = Scan(ctl);
    auto three = pattern;
    three["three-pass"] = "true";
    Configure(three);
    const auto merged = Scan(ctl);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].res, 0);
    EXPECT_EQ(merged[0].width(), 157);
    EXPECT_EQ(merged[0].height(), 196);
    EXPECT_TRUE(merged[0].copy == one[0].copy);
}

TEST_F(SaneTestBackend, AHandScannerIsReadToTheEnd)
{
    Configure({{"mode", "Color"}, {"hand-scanner", "true"}, {"test-picture", "\"Solid white\""}});
    SaneTwainCtrl ctl;
    const auto events = Scan(ctl);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].res, 0);
    // Its fixed width of 11 cm at 50 dpi; its height is known only at the end.
    EXPECT_EQ(events[0].width(), 216);
    EXPECT_GT(events[0].height(), 0);
    EXPECT_TRUE(events[0].AllPixels(255));
}

TEST_F(SaneTestBackend, NoDeviceFailsAtOnce)
{
    Configure({}, false);
    SaneTwainCtrl ctl;
    std::vector<Event> events;
    Watch(ctl, events);
    EXPECT_NE(ctl.GetDibFromScanner(), 0);
    // Raised before the call returned, with nothing left open.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].res, -1);
    EXPECT_FALSE(events[0].dibGiven);
    EXPECT_FALSE(ctl.Busy());
    EXPECT_EQ(ctl.ProgressWindow(), nullptr);
    EXPECT_EQ(ctl.ProductName(), "");
    // The choice says so and offers nothing.
    int count = -1;
    QString prompt;
    formtest::OnModal([&](QWidget* w) {
        auto* f = dynamic_cast<fomListSelect*>(w);
        ASSERT_NE(f, nullptr);
        count = f->cboList->count();
        prompt = f->lblMessage->text();
        f->cmdCancel->click();
    });
    EXPECT_EQ(ctl.SelectScanner(), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(prompt.toStdString(), "スキャナーが見つかりません。");
    EXPECT_EQ(twain::StoredSourceName(), "");
}

TEST_F(SaneTestBackend, TheLibraryMappedAwayIsAMissingScanner)
{
    // What the main window asks at start-up to switch the scanner items off.
    EXPECT_TRUE(DllHasProc("twain_32.dll", ""));
    platform::MapScannerLibrary("/nonexistent/libsane-missing.so.1");
    EXPECT_FALSE(DllHasProc("twain_32.dll", ""));
    SaneTwainCtrl ctl;
    std::vector<Event> events;
    Watch(ctl, events);
    EXPECT_EQ(ctl.GetDibFromScanner(), twain::kNoScannerLibrary);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].res, -1);
    EXPECT_EQ(ctl.ProductName(), "");
    // No dialog: the manager cannot be asked.
    EXPECT_EQ(ctl.SelectScanner(), twain::kNoScannerLibrary);
    platform::MapScannerLibrary("");
}

TEST_F(SaneTestBackend, ChoosingASourceMakesItTheDefault)
{
    SaneTwainCtrl ctl;
    EXPECT_EQ(ctl.ProductName(), "Noname frontend-tester");
    QStringList items;
    QString selected, title, label, prompt;
    formtest::OnModal([&](QWidget* w) {
        auto* f = dynamic_cast<fomListSelect*>(w);
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < f->cboList->count(); ++i) items << f->cboList->itemText(i);
        selected = f->cboList->currentText();
        title = f->windowTitle();
        label = f->Label2->text();
        prompt = f->lblMessage->text();
        formtest::SaveShot(f, "ctlTwain-select");
        f->cboList->setCurrentIndex(1);
        f->cmdOK->click();
    });
    EXPECT_EQ(ctl.SelectScanner(), 0);
    EXPECT_EQ(items, (QStringList{"Noname frontend-tester (test:0)", "Noname frontend-tester (test:1)"}));
    EXPECT_EQ(selected, "Noname frontend-tester (test:0)");
    EXPECT_EQ(title.toStdString(), "スキャナーの選択");
    EXPECT_EQ(label.toStdString(), "スキャナー(&S)：");
    EXPECT_EQ(prompt.toStdString(), "読み込みに使うスキャナーを選んでください。");
    EXPECT_EQ(platform::GetSetting("Kavrel", "Platform\\Scanner", "Source"), "test:1");

    // The next choice opens at it; cancelling keeps it.
    formtest::OnModal([&](QWidget* w) {
        auto* f = dynamic_cast<fomListSelect*>(w);
        ASSERT_NE(f, nullptr);
        selected = f->cboList->currentText();
        f->cboList->setCurrentIndex(0);
        f->cmdCancel->click();
    });
    EXPECT_EQ(ctl.SelectScanner(), 0);
    EXPECT_EQ(selected, "Noname frontend-tester (test:1)");
    EXPECT_EQ(twain::StoredSourceName(), "test:1");

    Configure({{"mode", "Color"}});
    const auto events = Scan(ctl);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].res, 0);
}

TEST_F(SaneTestBackend, TheSourceWindowCancels)
{
    // A slow scan: one byte a read, a pause after each.
    const std::map<std::string, std::string> slow = {{"mode", "Color"}, {"read-limit", "true"}, {"read-limit-size", "1"},
                                                     {"read-delay", "true"}, {"read-delay-duration", "200000"}};
    Configure(slow);
    struct Case {
        const char* name;
        std::function<void(fomScanProgress*)> act;
    } cases[] = {
        {"キャンセル", [](fomScanProgress* p) { QTest::mouseClick(p->cmdCancel, Qt::LeftButton); }},
        {"Esc", [](fomScanProgress* p) { QTest::keyClick(p, Qt::Key_Escape); }},
        {"close box", [](fomScanProgress* p) { p->close(); }},
    };
    for (const auto& c : cases) {
        QWidget owner;
        owner.resize(400, 300);
        owner.show();
        auto* ctl = new SaneTwainCtrl(&owner);
        std::vector<Event> events;
        Watch(*ctl, events);
        ASSERT_EQ(ctl->GetDibFromScanner(), 0) << c.name;
        fomScanProgress* p = ctl->ProgressWindow();
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_TRUE(p->isVisible()) << c.name;
        EXPECT_EQ(p->windowModality(), Qt::ApplicationModal) << c.name;
        EXPECT_EQ(p->windowTitle().toStdString(), "レタッチツール") << c.name;
        EXPECT_EQ(p->cmdCancel->text().toStdString(), "キャンセル") << c.name;
        if (std::string(c.name) == "キャンセル") formtest::SaveShot(p, "fomScanProgress");
        c.act(p);
        ASSERT_TRUE(WaitFor(events, 1)) << c.name;
        EXPECT_EQ(events[0].res, -2) << c.name;
        EXPECT_TRUE(events[0].windowGone) << c.name;
        EXPECT_FALSE(ctl->Busy()) << c.name;
    }
}

TEST_F(SaneTestBackend, ClosingTheWindowDuringAScanClosesTheDevice)
{
    Configure({{"mode", "Color"}, {"read-limit", "true"}, {"read-limit-size", "1"}, {"read-delay", "true"},
               {"read-delay-duration", "200000"}});
    std::vector<Event> events;
    {
        auto owner = std::make_unique<QWidget>();
        auto* ctl = new SaneTwainCtrl(owner.get());
        Watch(*ctl, events);
        ASSERT_EQ(ctl->GetDibFromScanner(), 0);
        QTest::qWait(300);
        ASSERT_TRUE(ctl->Busy());
        owner.reset();
    }
    QTest::qWait(50);
    EXPECT_TRUE(events.empty());
    // The device and the manager are free again: the next scan runs.
    Configure({{"mode", "Color"}});
    SaneTwainCtrl again;
    const auto next = Scan(again);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].res, 0);
}

// ---------------------------------------------------------------- the scripted library

namespace {

class ScriptedSaneLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The script and the record, shared with the helper through a file.
        static const bool shared = [] {
            return host::SetEnv("KAVREL_SCRIPTED_SANE_STATE",
                                host::GetEnv("KAVREL_TEST_ROOT").value_or("/tmp") + "/scripted-sane-state") == 0;
        }();
        ASSERT_TRUE(shared);
        platform::MapScannerLibrary(KAVREL_SCRIPTED_SANE);
        lib_ = host::LoadLibrary(KAVREL_SCRIPTED_SANE);
        ASSERT_NE(lib_, nullptr);
        set_ = reinterpret_cast<decltype(set_)>(host::LibrarySymbol(lib_, "ScriptedSaneSet"));
        get_ = reinterpret_cast<decltype(get_)>(host::LibrarySymbol(lib_, "ScriptedSaneGetRecord"));
        release_ = reinterpret_cast<decltype(release_)>(host::LibrarySymbol(lib_, "ScriptedSaneRelease"));
        ASSERT_TRUE(set_ && get_ && release_);
        platform::DeleteSetting(twain::kScannerApp, twain::kScannerSection);
    }
    void TearDown() override
    {
        // Nothing a test left on SANE's thread runs into the next test.
        release_();
        EXPECT_TRUE(Settle());
        platform::MapScannerLibrary("");
        platform::DeleteSetting(twain::kScannerApp, twain::kScannerSection);
        host::UnloadLibrary(lib_);
    }

    // A script of one grey frame of w x h pixels.
    ScriptedSaneScript GreyScan(int w, int h)
    {
        pixels_.assign(static_cast<size_t>(w) * h, 0x80);
        ScriptedSaneScript s{};
        s.deviceCount = 2;
        s.frameCount = 1;
        s.frames[0].params = {SANE_FRAME_GRAY, SANE_TRUE, w, w, h, 8};
        s.frames[0].data = pixels_.data();
        s.frames[0].bytes = static_cast<long>(pixels_.size());
        s.frames[0].endStatus = SANE_STATUS_EOF;
        return s;
    }

    ScriptedSaneRecord Record()
    {
        ScriptedSaneRecord r{};
        get_(&r);
        return r;
    }

    // Whatever the client opened is closed again: each device after a cancel (SANE ends a scan
    // with one, whether its last frame came or not), and the manager.
    void ExpectAllClosed(const std::string& name)
    {
        const auto r = Record();
        EXPECT_EQ(r.openNow, 0) << name;
        EXPECT_EQ(r.initNow, 0) << name;
        EXPECT_EQ(r.closes, r.opens) << name;
        if (r.opens > 0) {
            EXPECT_GE(r.cancels, 1) << name;
            EXPECT_EQ(r.cancelledBeforeClose, 1) << name;
        }
        EXPECT_EQ(r.holding, 0) << name;
    }

    std::vector<Event> Scan(SaneTwainCtrl& c, int32_t* rc = nullptr)
    {
        std::vector<Event> events;
        Watch(c, events);
        const int32_t r = c.GetDibFromScanner();
        if (rc) *rc = r;
        if (r == 0) {
            EXPECT_TRUE(WaitFor(events, 1));
        }
        QCoreApplication::processEvents();
        QObject::disconnect(&c, &ctlTwainCtrl::ScanSuccess, nullptr, nullptr);
        return events;
    }

    // Until every call handed to SANE's thread has ended and every helper is gone, the event
    // loop running.
    static bool Settle()
    {
        return WaitUntil([] { return twain::PendingSaneCalls() == 0 && platform::LiveHelpers() == 0; });
    }

    void* lib_ = nullptr;
    void (*set_)(const ScriptedSaneScript*) = nullptr;
    void (*get_)(ScriptedSaneRecord*) = nullptr;
    void (*release_)() = nullptr;
    std::vector<uint8_t> pixels_;
};

} // namespace

TEST_F(ScriptedSaneLibrary, ReadsRunOffTheUserInterfaceThreadAndTheConnectionCloses)
{
    const auto script = GreyScan(3, 2);
    set_(&script);
    SaneTwainCtrl ctl;
    const auto events = Scan(ctl);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].res, 0);
    EXPECT_TRUE(events[0].onUiThread);
    EXPECT_EQ(events[0].width(), 3);
    EXPECT_TRUE(events[0].AllPixels(0x80));
    const auto r = Record();
    EXPECT_GT(r.reads, 0);
    // In the helper's process.
    EXPECT_NE(r.readPid, 0);
    EXPECT_NE(r.readPid, QCoreApplication::applicationPid());
    EXPECT_STREQ(r.openedName, "scripted:0");
    EXPECT_EQ(r.opens, 1);
    ExpectAllClosed("a scan");
}

TEST_F(ScriptedSaneLibrary, TheStoredSourceIsOpenedWhileTheManagerListsIt)
{
    auto script = GreyScan(1, 1);
    set_(&script);
    twain::StoreSourceName("scripted:1");
    SaneTwainCtrl ctl;
    EXPECT_EQ(ctl.ProductName(), "Scripted Scanner One");
    Scan(ctl);
    EXPECT_STREQ(Record().openedName, "scripted:1");
    // A source gone from the list: the first device instead.
    twain::StoreSourceName("scripted:7");
    set_(&script);
    Scan(ctl);
    EXPECT_STREQ(Record().openedName, "scripted:0");
}

TEST_F(ScriptedSaneLibrary, AScanThatCannotStartClosesWhatItOpened)
{
    struct Case {
        const char* name;
        SANE_Status init, open;
        int devices;
    } cases[] = {
        {"the manager refuses", SANE_STATUS_IO_ERROR, SANE_STATUS_GOOD, 2},
        {"no device", SANE_STATUS_GOOD, SANE_STATUS_GOOD, 0},
        {"the device refuses", SANE_STATUS_GOOD, SANE_STATUS_DEVICE_BUSY, 2},
    };
    for (const auto& c : cases) {
        auto s = GreyScan(1, 1);
        s.initStatus = c.init;
        s.openStatus = c.open;
        s.deviceCount = c.devices;
        set_(&s);
        SaneTwainCtrl ctl;
        int32_t rc = 0;
        const auto events = Scan(ctl, &rc);
        EXPECT_NE(rc, 0) << c.name;
        ASSERT_EQ(events.size(), 1u) << c.name;
        EXPECT_EQ(events[0].res, -1) << c.name;
        EXPECT_FALSE(ctl.Busy()) << c.name;
        ExpectAllClosed(c.name);
    }
}

TEST_F(ScriptedSaneLibrary, ScannerDataThatDoesNotHoldTogetherEndsTheScan)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedSaneScript&)> change;
    } cases[] = {
        {"a side above 32767", [](ScriptedSaneScript& s) { s.frames[0].params.pixels_per_line = 32768; s.frames[0].params.bytes_per_line = 32768; }},
        {"a height above 32767", [](ScriptedSaneScript& s) { s.frames[0].params.lines = 40000; }},
        {"rows shorter than their pixels", [](ScriptedSaneScript& s) { s.frames[0].params.bytes_per_line = 3; }},
        {"data beyond the rows", [](ScriptedSaneScript& s) { s.frames[0].params.lines = 1; }},
        {"a read that claims more than its buffer", [](ScriptedSaneScript& s) { s.overReport = 1 << 20; }},
        {"a negative count", [](ScriptedSaneScript& s) { s.overReport = -(1 << 20); }},
        {"a compressed frame", [](ScriptedSaneScript& s) { s.frames[0].params.format = static_cast<SANE_Frame>(0x0B); }},
        {"a broken end", [](ScriptedSaneScript& s) { s.frames[0].endStatus = SANE_STATUS_NO_MEM; }},
    };
    for (const auto& c : cases) {
        auto s = GreyScan(4, 3);
        c.change(s);
        set_(&s);
        SaneTwainCtrl ctl;
        const auto events = Scan(ctl);
        ASSERT_EQ(events.size(), 1u) << c.name;
        EXPECT_EQ(events[0].res, -2) << c.name;
        ExpectAllClosed(c.name);
    }
}

TEST_F(ScriptedSaneLibrary, AFailedOrCancelledReadGivesNoPicture)
{
    // The control says nothing to the user; the main window decides on a message.
    platform::ScriptedMessageBox box;
    auto* old = platform::SetMessageBoxService(&box);
    for (const SANE_Status status : {SANE_STATUS_IO_ERROR, SANE_STATUS_CANCELLED, SANE_STATUS_JAMMED}) {
        for (const long sent : {0L, 6L}) {
            auto s = GreyScan(4, 3);
            s.frames[0].bytes = sent;
            s.frames[0].endStatus = status;
            set_(&s);
            SaneTwainCtrl ctl;
            const auto events = Scan(ctl);
            const std::string name = std::to_string(status) + " after " + std::to_string(sent) + " bytes";
            ASSERT_EQ(events.size(), 1u) << name;
            EXPECT_EQ(events[0].res, -2) << name;
            EXPECT_FALSE(events[0].dibGiven) << name;
            EXPECT_EQ(QApplication::overrideCursor(), nullptr) << name;
            ExpectAllClosed(name);
        }
    }
    EXPECT_TRUE(box.Calls().empty());
    platform::SetMessageBoxService(old);
}

TEST_F(ScriptedSaneLibrary, APictureBeyondTheByteBoundEndsTheScan)
{
    const auto script = GreyScan(157, 196);
    set_(&script);
    twain::SetScanByteLimit(40 + 472 * 100); // a hundred rows of 157 pixels
    SaneTwainCtrl ctl;
    const auto events = Scan(ctl);
    twain::SetScanByteLimit(0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].res, -2);
    ExpectAllClosed("beyond the bound");
    // Within the bound the same scan comes whole.
    set_(&script);
    const auto whole = Scan(ctl);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].res, 0);
    EXPECT_EQ(whole[0].height(), 196);
}

TEST_F(ScriptedSaneLibrary, DestroyingTheControlMidScanCancelsAndClosesTheDevice)
{
    auto s = GreyScan(4, 3);
    s.holdUntilCancel = 1;
    set_(&s);
    std::vector<Event> events;
    {
        QWidget owner;
        auto* ctl = new SaneTwainCtrl(&owner);
        Watch(*ctl, events);
        ASSERT_EQ(ctl->GetDibFromScanner(), 0);
        ASSERT_TRUE(WaitUntil([&] { return Record().holding == 1; }));
        EXPECT_EQ(ctl->ProductName(), "Scripted Scanner Zero");
        // A second scan while one runs cannot start.
        EXPECT_EQ(ctl->GetDibFromScanner(), twain::kBusy);
        EXPECT_EQ(ctl->SelectScanner(), twain::kBusy);
        events.clear();
    }
    // Closed on SANE's thread, without the window's thread waiting for it.
    EXPECT_TRUE(WaitUntil([&] { return Record().closes == 1; }));
    ASSERT_TRUE(Settle());
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.empty());
    ExpectAllClosed("destroyed mid-scan");
}

// A helper that goes silent mid-scan. Deaf to its cancel (a network scanner that stops
// answering) or stopped (SIGSTOP), it answers nothing: one キャンセル is all it takes (the
// button goes off, the window says the reading is being stopped), and once the closing's bound
// has passed from that cancel the helper is ended in the middle of its read, the scan given up
// as the user's cancel (ScanSuccess(-2)). Killed from outside (kill -9), it is a failure the main
// window tells (ScanSuccess(-1)), not the user's cancel. Either way its window closes and the
// next scan runs at once.
TEST_F(ScriptedSaneLibrary, AHelperSilencedMidScanIsEndedWithinTheBoundOrToldAsAFailure)
{
    const CloseBound shorter;
    struct Case {
        const char* name;
        bool holdUntilCancel; // else the read is held whatever comes
        int signal;           // what the outside world sends the helper, 0 for nothing
        bool cancel;          // the user presses キャンセル once
        int32_t res;
    } cases[] = {
        {"deaf to its cancel", false, 0, true, -2},
        {"stopped", true, SIGSTOP, true, -2},
        {"killed", false, SIGKILL, false, -1},
    };
    for (const auto& c : cases) {
        auto s = GreyScan(4, 3);
        (c.holdUntilCancel ? s.holdUntilCancel : s.holdReads) = 1;
        set_(&s);
        QWidget owner;
        owner.resize(300, 200);
        owner.show();
        auto* ctl = new SaneTwainCtrl(&owner);
        std::vector<Event> events;
        Watch(*ctl, events);
        ASSERT_EQ(ctl->GetDibFromScanner(), 0) << c.name;
        ASSERT_TRUE(WaitUntil([&] { return Record().holding == 1; })) << c.name;
        const long helper = Record().readPid;
        ASSERT_GT(helper, 0) << c.name;
        // The outside world stops or kills the helper (the scripted record is not asked again
        // until the helper is gone).
        if (c.signal) {
            ASSERT_EQ(::kill(static_cast<pid_t>(helper), c.signal), 0) << c.name;
        }
        fomScanProgress* p = ctl->ProgressWindow();
        ASSERT_NE(p, nullptr) << c.name;
        QElapsedTimer t;
        t.start();
        // The helper went silent, and holds its read: from here on the closing's bound runs.
        const TestBound bound(ctl);
        if (c.cancel) {
            QTest::mouseClick(p->cmdCancel, Qt::LeftButton);
            EXPECT_FALSE(p->cmdCancel->isEnabled()) << c.name;
            EXPECT_EQ(p->lblMessage->text().toStdString(), "読み込みを中止しています・・・") << c.name;
            EXPECT_TRUE(events.empty()) << c.name;
        }
        ASSERT_TRUE(WaitUntil([&] { return !events.empty() || bound.Hit(); })) << c.name;
        EXPECT_FALSE(bound.Hit()) << c.name << ": the helper outlived the closing's bound";
        ASSERT_EQ(events.size(), 1u) << c.name;
        EXPECT_EQ(events[0].res, c.res) << c.name;
        EXPECT_FALSE(events[0].dibGiven) << c.name;
        EXPECT_TRUE(events[0].windowGone) << c.name;
        if (c.cancel) {
            EXPECT_GE(t.elapsed(), kShortCloseBound.count()) << c.name;
        }
        EXPECT_FALSE(ctl->Busy()) << c.name;
        // The helper went in the middle of its read, never released.
        ASSERT_TRUE(Settle()) << c.name;
        EXPECT_EQ(Record().closes, 0) << c.name;
        QTest::qWait(20);
        EXPECT_EQ(events.size(), 1u) << c.name;

        const auto again = GreyScan(2, 2);
        set_(&again);
        const auto next = Scan(*ctl);
        ASSERT_EQ(next.size(), 1u) << c.name;
        EXPECT_EQ(next[0].res, 0) << c.name;
        EXPECT_EQ(next[0].width(), 2) << c.name;
        ExpectAllClosed(c.name);
    }
}

// The manager is asked for its devices off the window's thread, as a network scanner may keep
// the answer for seconds: meanwhile the window paints under the hourglass and no scan starts,
// the whole session (its opening, listing and closing) runs on that one thread, and the choice
// opens once the list is in, with the pointer back.
TEST_F(ScriptedSaneLibrary, TheDevicesAreListedOffTheWindowThreadWhileTheWindowPaints)
{
    auto script = GreyScan(1, 1);
    script.holdDevices = 1;
    set_(&script);
    const auto release = reinterpret_cast<void (*)()>(host::LibrarySymbol(lib_, "ScriptedSaneRelease"));
    ASSERT_NE(release, nullptr);

    class Painted : public QWidget {
    public:
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent*) override { ++paints; }
    };
    Painted window;
    window.resize(200, 100);
    window.show();
    auto* ctl = new SaneTwainCtrl(&window);
    std::vector<Event> events;
    Watch(*ctl, events);

    // While the listing is held: the pointer, a scan asked for, a repaint asked for.
    int step = 0, paintsBefore = 0;
    bool painted = false;
    std::optional<Qt::CursorShape> pointer;
    int32_t scan = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (step == 0 && Record().listing == 1) {
            pointer = QApplication::overrideCursor() ? std::optional(QApplication::overrideCursor()->shape()) : std::nullopt;
            scan = ctl->GetDibFromScanner();
            paintsBefore = window.paints;
            window.update();
            step = 1;
        } else if (step == 1 && window.paints > paintsBefore) {
            painted = true;
            step = 2;
            release();
        }
    });
    probe.start(5);

    QStringList items;
    bool pointerAtChoice = true;
    formtest::OnModal([&](QWidget* w) {
        auto* f = dynamic_cast<fomListSelect*>(w);
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < f->cboList->count(); ++i) items << f->cboList->itemText(i);
        pointerAtChoice = QApplication::overrideCursor() != nullptr;
        f->cmdCancel->click();
    });
    EXPECT_EQ(ctl->SelectScanner(), 0);
    probe.stop();
    EXPECT_EQ(step, 2);
    EXPECT_TRUE(painted);
    ASSERT_TRUE(pointer.has_value());
    EXPECT_EQ(*pointer, Qt::WaitCursor);
    EXPECT_EQ(scan, twain::kBusy);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].res, -1);
    EXPECT_EQ(items, (QStringList{"Scripted Scanner Zero (scripted:0)", "Scripted Scanner One (scripted:1)"}));
    EXPECT_FALSE(pointerAtChoice);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    const auto r = Record();
    EXPECT_EQ(r.listings, 1);
    EXPECT_EQ(r.inits, 1);
    EXPECT_EQ(r.exits, 1);
    EXPECT_EQ(r.initNow, 0);
    EXPECT_NE(r.listPid, 0);
    EXPECT_NE(r.listPid, QCoreApplication::applicationPid());
    EXPECT_EQ(r.initPid, r.listPid);
    EXPECT_EQ(r.exitPid, r.listPid);
    EXPECT_EQ(r.opens, 0);
}

// A manager that never answers (a network scanner that takes the connection and stays silent),
// for each command that asks it: the window thread waits in a loop of its own, the window paints
// while its commands are held back, the wait window comes and its キャンセル ends the wait at
// once and ends the helper, in the middle of its call (no sane_exit under it): no choice and no
// second event come, and the next command works at once.
TEST_F(ScriptedSaneLibrary, AManagerThatDoesNotAnswerCanBeGivenUp)
{
    enum Command { Choose, Acquire, Name };
    for (const Command command : {Choose, Acquire, Name}) {
        const std::string name = command == Choose ? "choose" : command == Acquire ? "acquire" : "name";
        auto script = GreyScan(1, 1);
        script.holdDevices = 1;
        set_(&script);

        InputProbeWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << name;
        auto* ctl = new SaneTwainCtrl(&window);
        std::vector<Event> events;
        Watch(*ctl, events);

        int step = 0, paintsBefore = 0;
        bool painted = false, hourglass = false;
        QString title, message, cancelText;
        int heldAtCancel = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            ServiceWaitWindow* wait = ctl->WaitWindow();
            if (step == 0 && Record().listing == 1 && wait && wait->isVisible()) {
                hourglass = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
                title = wait->windowTitle();
                message = wait->lblMessage->text();
                cancelText = wait->cmdCancel->text();
                if (command == Choose) formtest::SaveShot(wait, "fomScanWait");
                // The window's button and its shortcut do nothing meanwhile.
                window.Press();
                paintsBefore = window.paints;
                window.update();
                step = 1;
            } else if (step == 1 && window.paints > paintsBefore) {
                painted = true;
                step = 2;
                heldAtCancel = Record().listing;
                QTest::mouseClick(wait->cmdCancel, Qt::LeftButton);
            }
        });
        probe.start(5);
        bool choiceShown = false;
        const auto watcher = formtest::OnModal([&](QWidget* w) {
            choiceShown = true;
            w->close();
        });

        int32_t rc = 0;
        std::string product = "unset";
        if (command == Choose) rc = ctl->SelectScanner();
        if (command == Acquire) rc = ctl->GetDibFromScanner();
        if (command == Name) product = ctl->ProductName();
        probe.stop();
        // The wait ended and the helper went while its call waited inside the library.
        ASSERT_TRUE(Settle()) << name;
        auto r = Record();
        EXPECT_EQ(r.listing, 1) << name;
        EXPECT_EQ(r.initNow, 1) << name;
        EXPECT_EQ(r.exits, 0) << name;
        EXPECT_EQ(step, 2) << name;
        EXPECT_EQ(heldAtCancel, 1) << name;
        EXPECT_TRUE(painted) << name;
        EXPECT_TRUE(hourglass) << name;
        EXPECT_EQ(window.clicks, 0) << name;
        EXPECT_EQ(window.triggered, 0) << name;
        EXPECT_EQ(title.toStdString(), "レタッチツール") << name;
        EXPECT_EQ(message.toStdString(), "スキャナーの応答を待っています・・・") << name;
        EXPECT_EQ(cancelText.toStdString(), "キャンセル") << name;
        EXPECT_EQ(ctl->WaitWindow(), nullptr) << name;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << name;
        if (command == Choose) {
            EXPECT_EQ(rc, twain::kGivenUp) << name;
        }
        if (command == Acquire) {
            EXPECT_EQ(rc, twain::kGivenUp) << name;
            // The user gave up: no picture, and no failure to tell.
            ASSERT_EQ(events.size(), 1u) << name;
            EXPECT_EQ(events[0].res, -2) << name;
            EXPECT_FALSE(ctl->Busy()) << name;
            EXPECT_EQ(ctl->ProgressWindow(), nullptr) << name;
        }
        if (command == Name) {
            EXPECT_EQ(product, "") << name;
        }

        // Nothing comes late.
        release_();
        QTest::qWait(20);
        formtest::Cancel(watcher);
        r = Record();
        EXPECT_EQ(r.listings, 1) << name;
        EXPECT_EQ(r.exitsWhileListing, 0) << name;
        EXPECT_EQ(r.exits, 0) << name;
        EXPECT_EQ(r.opens, 0) << name;
        EXPECT_FALSE(choiceShown) << name;
        EXPECT_EQ(events.size(), command == Acquire ? 1u : 0u) << name;
        EXPECT_FALSE(ctl->Busy()) << name;
        EXPECT_EQ(twain::StoredSourceName(), "") << name;

        // The scanner answers again: the name is asked afresh.
        const auto answering = GreyScan(1, 1);
        set_(&answering);
        EXPECT_EQ(ctl->ProductName(), "Scripted Scanner Zero") << name;
        ExpectAllClosed(name);
    }
}

// After giving up, the next command does not wait for the call left behind: its helper has
// gone, and a new session starts at once; the choice and the scan work as before.
TEST_F(ScriptedSaneLibrary, AfterGivingUpTheNextCommandStartsAfresh)
{
    auto script = GreyScan(2, 2);
    script.holdDevices = 1;
    set_(&script);
    QWidget window;
    window.resize(300, 200);
    window.show();
    auto* ctl = new SaneTwainCtrl(&window);

    QTimer giveUp;
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        if (Record().listing == 1 && ctl->WaitWindow()) ctl->WaitWindow()->cmdCancel->click();
    });
    giveUp.start(5);
    EXPECT_EQ(ctl->SelectScanner(), twain::kGivenUp);
    giveUp.stop();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Record().exits, 0);

    // Never released: the second choice asks a new helper, which is not held.
    script.holdDevices = 0;
    set_(&script);
    QStringList items;
    formtest::OnModal([&](QWidget* w) {
        auto* f = dynamic_cast<fomListSelect*>(w);
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < f->cboList->count(); ++i) items << f->cboList->itemText(i);
        f->cboList->setCurrentIndex(1);
        f->cmdOK->click();
    });
    EXPECT_EQ(ctl->SelectScanner(), twain::kTwainOk);
    EXPECT_EQ(items, (QStringList{"Scripted Scanner Zero (scripted:0)", "Scripted Scanner One (scripted:1)"}));
    EXPECT_EQ(twain::StoredSourceName(), "scripted:1");
    ASSERT_TRUE(Settle());
    auto r = Record();
    EXPECT_EQ(r.listings, 1);
    EXPECT_EQ(r.inits, 1);
    EXPECT_EQ(r.exits, 1);
    EXPECT_EQ(r.initsWhileOpen, 0);

    EXPECT_EQ(ctl->ProductName(), "Scripted Scanner One");
    const auto events = Scan(*ctl);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].res, 0);
    EXPECT_EQ(events[0].width(), 2);
    EXPECT_STREQ(Record().openedName, "scripted:1");
    ExpectAllClosed("after giving up");
    EXPECT_EQ(Record().initsWhileOpen, 0);
}

// Closing the main window ends a wait as キャンセル does, and a control that goes while it
// waits (the program quitting) returns at once: neither waits for the call left behind, whose
// helper is ended.
TEST_F(ScriptedSaneLibrary, ClosingTheWindowEndsTheWaitAndQuittingDoesNotWaitForTheCall)
{
    auto script = GreyScan(1, 1);
    script.holdDevices = 1;
    set_(&script);
    std::vector<Event> events;
    auto window = std::make_unique<QWidget>();
    window->resize(300, 200);
    window->show();
    auto* ctl = new SaneTwainCtrl(window.get());
    Watch(*ctl, events);

    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (Record().listing == 1 && ctl->WaitWindow()) {
            closer.stop();
            window->close();
        }
    });
    closer.start(5);
    EXPECT_EQ(ctl->GetDibFromScanner(), twain::kGivenUp);
    closer.stop();
    EXPECT_EQ(Record().listing, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].res, -2);
    EXPECT_FALSE(ctl->Busy());

    // The window and its control go while the next call waits in its own helper.
    window->show();
    QTimer quitter;
    QObject::connect(&quitter, &QTimer::timeout, [&] {
        // Once the second helper waits inside the library too.
        if (ctl && ctl->WaitWindow() && Record().listings == 2) {
            quitter.stop();
            ctl = nullptr;
            window.reset();
        }
    });
    quitter.start(5);
    EXPECT_EQ(ctl->ProductName(), "");
    quitter.stop();
    EXPECT_EQ(window, nullptr);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Record().listing, 1);
    EXPECT_EQ(Record().listings, 2);
    EXPECT_EQ(Record().exits, 0);

    release_();
    QTest::qWait(20);
    EXPECT_EQ(events.size(), 1u);
    const auto r = Record();
    EXPECT_EQ(r.exitsWhileListing, 0);
    EXPECT_EQ(r.opens, 0);
}

// ---------------------------------------------------------------- a helper not to be trusted

// What comes from the helper is checked as a scanner's data are: a size beyond its kind's bound
// is never read, counts beyond their message, a message out of its place or a helper that closes
// mid-frame end the scan without a picture (or, before the source opened, fail its start); a
// helper that goes mid-frame without a word fails the scan, to be told; and the helper is ended
// and reaped either way.
TEST(ScanHelperChannel, WhatDoesNotHoldTogetherEndsTheScan)
{
    twain::SetScanHelperProgram(KAVREL_FAKE_SCAN_HELPER);
    struct Case {
        const char* name;
        int32_t res;
    } cases[] = {
        {"whole", 0},
        {"listing-count", -1},
        {"listing-text-beyond", -1},
        {"listing-huge", -1},
        {"listing-unnamed", -1},
        {"opened-short", -1},
        {"silent", -1},
        {"data-huge", -2},
        {"data-above-bound", -2},
        {"data-empty", -2},
        {"data-before-frame", -2},
        {"frame-short", -2},
        {"frame-failed", -2},
        {"unknown-kind", -2},
        {"frame-twice", -2},
        {"end-without-frame", -2},
        {"dies-mid-frame", -2},
        {"closed-mid-frame", -2},
        {"header-cut", -2},
        // Gone without a word, as a helper that crashed: a failure to tell.
        {"ends-mid-frame", -1},
    };
    for (const auto& c : cases) {
        platform::MapScannerLibrary(c.name);
        SaneTwainCtrl ctl;
        std::vector<Event> events;
        Watch(ctl, events);
        const int32_t rc = ctl.GetDibFromScanner();
        if (rc == 0) {
            EXPECT_TRUE(WaitFor(events, 1)) << c.name;
        }
        ASSERT_EQ(events.size(), 1u) << c.name;
        EXPECT_EQ(events[0].res, c.res) << c.name;
        if (c.res == 0) {
            EXPECT_EQ(events[0].width(), 2) << c.name;
            EXPECT_EQ(events[0].height(), 2) << c.name;
        }
        EXPECT_FALSE(ctl.Busy()) << c.name;
        EXPECT_TRUE(WaitUntil([] { return twain::PendingSaneCalls() == 0 && platform::LiveHelpers() == 0; })) << c.name;
    }
    // A listing is checked alike: the choice is not offered.
    platform::MapScannerLibrary("listing-text-beyond");
    SaneTwainCtrl ctl;
    EXPECT_EQ(ctl.SelectScanner(), twain::kNoScannerLibrary);
    EXPECT_EQ(ctl.ProductName(), "");
    platform::MapScannerLibrary("whole");
    EXPECT_EQ(ctl.ProductName(), "Fake Scanner");
    platform::MapScannerLibrary("");
    twain::SetScanHelperProgram("");
}

// A helper that closes its channel and lives on: its end is awaited only for the closing's
// bound, then it is ended, after a listing and after a scan alike (whose picture came whole and
// is handed on).
TEST(ScanHelperChannel, AHelperThatLivesOnAfterItsChannelIsEndedWithinTheBound)
{
    twain::SetScanHelperProgram(KAVREL_FAKE_SCAN_HELPER);
    const CloseBound shorter;
    // What a helper that ends takes here and now to start, answer and end, for a listing and for
    // a scan: the floor the closing's bound comes on top of (the test cannot see the channel
    // close).
    platform::MapScannerLibrary("whole");
    QElapsedTimer measured;
    int listingFloorMs = 0, scanFloorMs = 0;
    {
        SaneTwainCtrl ctl;
        measured.start();
        EXPECT_EQ(ctl.ProductName(), "Fake Scanner");
        ASSERT_TRUE(WaitUntil([] { return twain::PendingSaneCalls() == 0 && platform::LiveHelpers() == 0; }));
        listingFloorMs = static_cast<int>(measured.elapsed());
        std::vector<Event> events;
        Watch(ctl, events);
        measured.start();
        ASSERT_EQ(ctl.GetDibFromScanner(), 0);
        ASSERT_TRUE(WaitFor(events, 1));
        ASSERT_TRUE(WaitUntil([] { return twain::PendingSaneCalls() == 0 && platform::LiveHelpers() == 0; }));
        scanFloorMs = static_cast<int>(measured.elapsed());
    }
    platform::MapScannerLibrary("lives-on");
    {
        SaneTwainCtrl ctl;
        const TestBound bound(&ctl, listingFloorMs);
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(ctl.ProductName(), "Fake Scanner");
        EXPECT_FALSE(bound.Hit()) << "the listing's helper outlived the closing's bound";
        EXPECT_GE(t.elapsed(), kShortCloseBound.count());
        EXPECT_TRUE(WaitUntil([] { return twain::PendingSaneCalls() == 0 && platform::LiveHelpers() == 0; }));
    }
    {
        SaneTwainCtrl ctl;
        std::vector<Event> events;
        Watch(ctl, events);
        const TestBound bound(&ctl, scanFloorMs);
        ASSERT_EQ(ctl.GetDibFromScanner(), 0);
        ASSERT_TRUE(WaitUntil([&] { return !events.empty() || bound.Hit(); }));
        EXPECT_FALSE(bound.Hit()) << "the scan's helper outlived the closing's bound";
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].res, 0);
        EXPECT_EQ(events[0].width(), 2);
        EXPECT_FALSE(ctl.Busy());
        EXPECT_TRUE(WaitUntil([] { return twain::PendingSaneCalls() == 0 && platform::LiveHelpers() == 0; }));
    }
    platform::MapScannerLibrary("");
    twain::SetScanHelperProgram("");
}

// Without the helper beside the program the scanner is missing, as without the library.
TEST(ScanHelperChannel, AMissingHelperIsAMissingScanner)
{
    twain::SetScanHelperProgram("/nonexistent/retouch_scan_helper");
    SaneTwainCtrl ctl;
    std::vector<Event> events;
    Watch(ctl, events);
    EXPECT_EQ(ctl.GetDibFromScanner(), twain::kNoScannerLibrary);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].res, -1);
    EXPECT_EQ(ctl.SelectScanner(), twain::kNoScannerLibrary);
    twain::SetScanHelperProgram("");
}

// ---------------------------------------------------------------- the stand-in and the maker

TEST(ScriptedTwainCtrl, ScansAsScripted)
{
    ScriptedTwainCtrl ctl;
    std::vector<Event> events;
    Watch(ctl, events);
    // A 1 x 1 grey picture of 8 bits with its colour table.
    std::vector<uint8_t> grey(40 + 256 * 4 + 4, 0);
    grey[0] = 40;
    grey[4] = 1;
    grey[8] = 1;
    grey[12] = 1;
    grey[14] = 8;
    for (int i = 0; i < 256; ++i) grey[40 + 4 * i] = grey[41 + 4 * i] = grey[42 + 4 * i] = static_cast<uint8_t>(i);
    grey[40 + 1024] = 200;
    ctl.QueueScan(0, grey);
    ctl.QueueScan(-2);
    ctl.QueueScan(-1);

    EXPECT_EQ(ctl.GetDibFromScanner(), 0);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(ctl.Pending());
    // One scan at a time.
    EXPECT_NE(ctl.GetDibFromScanner(), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].res, -1);
    EXPECT_TRUE(ctl.Deliver());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].res, 0);
    EXPECT_EQ(events[1].bits(), 24);
    EXPECT_TRUE(events[1].AllPixels(200));
    EXPECT_FALSE(ctl.Deliver());

    ctl.autoDeliver = true;
    EXPECT_EQ(ctl.GetDibFromScanner(), 0);
    ASSERT_TRUE(WaitFor(events, 3));
    EXPECT_EQ(events[2].res, -2);
    EXPECT_NE(ctl.GetDibFromScanner(), 0);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[3].res, -1);
    // An empty script is no scanner.
    EXPECT_NE(ctl.GetDibFromScanner(), 0);
    EXPECT_EQ(events.back().res, -1);
    EXPECT_EQ(ctl.acquireCalls, 5);
    EXPECT_EQ(ctl.SelectScanner(), 0);
    EXPECT_EQ(ctl.selectCalls, 1);
}

TEST(ScriptedTwainCtrl, TheMakerPlacesTheControlOnTheWindow)
{
    QWidget window;
    ctlTwainCtrl* real = NewTwainCtrl(&window);
    EXPECT_NE(dynamic_cast<SaneTwainCtrl*>(real), nullptr);
    EXPECT_EQ(real->parent(), &window);
    EXPECT_EQ(real->objectName(), "ctlTwain");
    window.show();
    EXPECT_FALSE(real->isVisible());
    const auto old = SetTwainCtrlMaker([](QWidget* parent) { return new ScriptedTwainCtrl(parent); });
    EXPECT_NE(dynamic_cast<ScriptedTwainCtrl*>(NewTwainCtrl(&window)), nullptr);
    SetTwainCtrlMaker(old);
    EXPECT_NE(dynamic_cast<SaneTwainCtrl*>(NewTwainCtrl(&window)), nullptr);
}
