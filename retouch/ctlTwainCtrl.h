// The scanner control that sits, unseen, on the editor's main window as `ctlTwain`. The main
// window calls SelectScanner and GetDibFromScanner and receives the scanned picture through the
// event ScanSuccess. Two implementations: the SANE client (SaneTwainCtrl) and a scripted
// stand-in (ScriptedTwainCtrl) for the tests of the main window's commands.
#pragma once

#include "KavrelApi.h"
#include "ServiceWait.h"
#include "fomScanProgress.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace twain {
class SourceScan;
}

class ctlTwainCtrl : public QWidget {
    Q_OBJECT
public:
    explicit ctlTwainCtrl(QWidget* parent = nullptr);
    ~ctlTwainCtrl() override;

    // Lets the user choose the default source. 0 when the source manager could be asked (the
    // user may still have cancelled), else a failure code. The SANE client asks the manager
    // for its devices off the window's thread, under the hourglass, the windows painted.
    virtual int32_t SelectScanner() = 0;
    // Starts a scan from the default source with the source's own window. 0 when the scan has
    // started; its result arrives later through ScanSuccess. Any other value means the scan
    // could not start, and ScanSuccess has been raised before the call returns: -1, or -2 when
    // the user gave up waiting for the source manager (nothing to tell then).
    virtual int32_t GetDibFromScanner() = 0;
    // The default source's product name; "" when there is no source or no source manager (or
    // the user gave up waiting for it).
    virtual std::string ProductName() = 0;

signals:
    // res 0: dib is the scanned picture, a packed DIB that lives only for the time of the event
    // (copy it, never keep or free it). res -2, dib 0: the source closed without a picture
    // (cancelled, failed, or its data refused). res -1, dib 0: the scan could not start, or the
    // source went away mid-scan (its helper died, or was killed from outside): a failure the
    // main window tells, never taken for the user's cancel. Always raised on the user-interface
    // thread.
    void ScanSuccess(int32_t res, DibHandle dib);
};

// The control the main window places: the SANE client, unless a test installed another maker.
ctlTwainCtrl* NewTwainCtrl(QWidget* parent);
using TwainCtrlMaker = std::function<ctlTwainCtrl*(QWidget* parent)>;
// Installs a maker (an empty one: the SANE client again); returns the one it replaces.
TwainCtrlMaker SetTwainCtrlMaker(TwainCtrlMaker maker);

// The SANE client. SANE runs in a helper process of ours, one for each listing or scan
// (modTwain.h), which the control talks to on the scanner thread; meanwhile the window thread
// waits (ServiceWait: the windows painted, their commands held back, and after a moment the wait
// window offers "キャンセル"). Giving up (that button, or the main window closing, or the
// control going) ends the wait at once and ends the helper, so that the next command starts
// afresh. The source's window is a modal progress window with "キャンセル": one cancel asks the
// source to stop, and a source that has not stopped within the closing's bound
// (twain::ScanCloseBound) is given up then (ScanSuccess(-2, 0), its helper ended). The helper's
// data are read on a thread of its own, and ScanSuccess is raised on the user-interface thread
// once the device is closed again (or its closing passed its bound, or was given up: a picture
// that came whole is handed on all the same). A helper that goes mid-scan without its word
// raises ScanSuccess(-1, 0), and the next scan starts a new one. Destroying the control during a
// scan (the main window closing) cancels the scan and closes the device in its helper, without
// an event and without waiting for it.
class SaneTwainCtrl : public ctlTwainCtrl {
    Q_OBJECT
public:
    explicit SaneTwainCtrl(QWidget* parent = nullptr);
    ~SaneTwainCtrl() override;

    int32_t SelectScanner() override;
    int32_t GetDibFromScanner() override;
    std::string ProductName() override;

    // True from a started scan until its device is closed again.
    bool Busy() const { return scan_ != nullptr; }
    // The source's window while a scan runs, else nullptr.
    fomScanProgress* ProgressWindow() const { return progress_; }
    // The wait window while the control waits for a helper (shown after a moment), else nullptr.
    ServiceWaitWindow* WaitWindow() const { return wait_ ? wait_->Window() : nullptr; }

private:
    // Runs work on the scanner thread and waits for it. True when it ended; false when the wait
    // was given up: stop then ends what the work waits for (its helper), the work is left to the
    // scanner thread, and whenAbandoned runs there once it ends. The control may be gone when it
    // returns.
    bool AwaitSane(std::function<void()> work, std::function<void()> stop, std::function<void()> whenAbandoned = {});
    void CancelScan();
    void GiveUpScan();
    void ScanEnded();
    void TwainTerminate();

    std::shared_ptr<twain::SourceScan> scan_; // released on the scanner thread only
    std::string scanProduct_;                 // the running scan's source
    bool waiting_ = false;                    // a call to a helper is waited for
    ServiceWait* wait_ = nullptr;
    QPointer<fomScanProgress> progress_;
};

// A scripted control: each GetDibFromScanner takes the next queued scan. A queued -1 (or an
// empty queue) fails at once, raising ScanSuccess(-1, 0) before the call returns, as the real
// control does; a queued 0 or -2 waits until Deliver() raises it (or, with autoDeliver, until
// the event loop runs), so a test sees the state between the call and the event. The picture
// of a delivered scan is freed right after its event, so a handler that keeps it shows up
// under AddressSanitizer. For tests: defined in testsupport/ScriptedTwainCtrl.cpp, linked only by
// programs with the KAVREL_TEST_HOOKS target property (cmake/KavrelTestHooks.cmake).
class ScriptedTwainCtrl : public ctlTwainCtrl {
public:
    explicit ScriptedTwainCtrl(QWidget* parent = nullptr) : ctlTwainCtrl(parent) {}

    // dib: the bytes of a packed DIB for res 0.
    void QueueScan(int32_t res, std::vector<uint8_t> dib = {});
    // Raises the pending scan's event now; false when no scan is pending.
    bool Deliver();
    bool Pending() const { return pending_ != nullptr; }

    int32_t SelectScanner() override;
    int32_t GetDibFromScanner() override;
    // Out of line, so that no guess of the optimiser copies it into the plain build.
    std::string ProductName() override;

    bool autoDeliver = false;
    int32_t selectResult = 0;
    std::string productName = "Scripted Scanner";
    int selectCalls = 0;
    int acquireCalls = 0;

private:
    struct Scan {
        int32_t res = -1;
        std::vector<uint8_t> dib;
    };
    std::deque<Scan> queue_;
    std::unique_ptr<Scan> pending_;
};
