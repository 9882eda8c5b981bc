// The connection to the scanner source manager behind the scanner control. On Linux the source
// manager "twain_32.dll" is SANE (SaneLibrary.h), driven from a helper program of ours
// (retouch_scan_helper, ScanChannel.h), one process for each listing or scan: a backend's call
// that never returns, or that leaves a lock of the process held for good, holds only that
// process, which is ended when the user gives up or when closing a scan passes its bound, and
// the next command starts a new one. The sources are SANE's devices; the default source is the
// one the user chose last (kept in the settings store under "Platform\Scanner"), else the first
// device the manager lists. Nothing is negotiated: a source scans with its own defaults.
#pragma once

#include "SaneLibrary.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
class HelperProcess;
}

namespace twain {

// Whether the scanner library as the platform maps "twain_32.dll" is there with every entry
// point: all Retouch itself asks of it. It is loaded for the look and unloaded again; only the
// helper keeps it, with a session.
bool ScannerLibraryThere();

// How long closing a scan may take, from the cancel (or the closing) on, before its helper is
// ended: channel::kCloseBound (the test build may shorten it).
std::chrono::milliseconds ScanCloseBound();
// For tests: a shorter bound (0 restores the program's). Defined only in the test build of
// ScanBounds.cpp (KAVREL_TEST_HOOKS, cmake/KavrelTestHooks.cmake).
void SetScanCloseBoundForTests(std::chrono::milliseconds bound);

// The settings store's place for the default source's device name.
inline constexpr const char* kScannerApp = "Kavrel";
inline constexpr const char* kScannerSection = "Platform\\Scanner";
inline constexpr const char* kScannerKey = "Source";

// ---------------------------------------------------------------- the scanner thread
// SANE itself runs only in the helpers. Every command's talk with a helper (a listing, a scan's
// opening, a scan's closing) runs on one thread of Retouch's own, the scanner thread, one after
// another, so that two sessions never overlap: each starts its helper and waits for it there. A
// call nobody waits for any more is left to the thread; the caller's stop (HelperSlot::Stop)
// ends its helper, and with it the call. The thread is never joined.
class SaneCall {
public:
    // The caller stops waiting. Work that has not started never starts; work that runs goes on
    // to its end, and then whenAbandoned runs on the scanner thread instead of ended. Answers whether
    // the work had ended already (then the caller takes its result as if it had waited).
    bool Abandon();
    bool Done() const;

private:
    friend class ScannerThread;
    friend std::shared_ptr<SaneCall> PostSaneCall(std::function<void()>, std::function<void()>, std::function<void()>);
    mutable std::mutex lock_;
    std::function<void()> work_, ended_, whenAbandoned_;
    bool done_ = false;
    bool abandoned_ = false;
};

// Hands work to the scanner thread, behind every call handed before it. ended runs on that thread
// once the work has ended, unless the caller has abandoned the call; whenAbandoned runs there
// instead when it has. Every function is destroyed on the scanner thread, so what they hold (an
// open scan and its helper) is closed there too.
std::shared_ptr<SaneCall> PostSaneCall(std::function<void()> work, std::function<void()> ended = {},
                                       std::function<void()> whenAbandoned = {});
// Calls handed over and not yet ended, abandoned ones included.
int PendingSaneCalls();

// Where one call's helper is kept, so that whoever gives up on the call can end it: Stop() kills
// the helper started, and no helper starts afterwards.
class HelperSlot {
public:
    // Starts the scanner helper with the arguments; nullptr once stopped or when it cannot run.
    std::shared_ptr<platform::HelperProcess> Start(const std::vector<std::string>& args);
    void Stop();

private:
    std::mutex lock_;
    std::shared_ptr<platform::HelperProcess> helper_;
    bool stopped_ = false;
};

// The devices one whole session with the manager finds (a helper's sane_init, sane_get_devices
// and sane_exit; the calling thread, the scanner thread, waits for its end): status kTwainOk with the list,
// else the manager's failure and no list (kNoScannerLibrary too when the helper cannot run or
// says what does not hold together). The listing may take seconds, or never end (network
// scanners are asked) until the slot is stopped.
struct SourceList {
    int32_t status = kNoScannerLibrary;
    std::vector<SourceInfo> sources;
};
SourceList ListSources(HelperSlot& slot);
// The default source's product name as one whole session with the manager finds it (on the
// scanner thread); "" when there is no manager or no source. stored: the stored choice.
std::string DefaultSourceProductName(const std::string& stored, HelperSlot& slot);

class SourceScan;
// A scan's opening on the scanner thread: a helper started, its manager opened, the default source
// (the stored choice when listed, else the first device) found and opened. status kTwainOk with
// the source and its open scan, else the failing step's code and nothing left open.
struct SourceOpening {
    int32_t status = kNoScannerLibrary;
    SourceInfo source;
    std::shared_ptr<SourceScan> scan;
};
SourceOpening OpenDefaultSource(const std::string& stored, HelperSlot& slot);
// Hands an open scan to the scanner thread, which cancels it, waits for its reader and for the
// helper to close the device and the manager and end, at most ScanCloseBound() from the cancel,
// then ends the helper. The returned call ends once the helper has ended.
std::shared_ptr<SaneCall> CloseSourceScan(std::shared_ptr<SourceScan> scan, std::function<void()> ended = {});

// The stored choice of the default source ("" when none).
std::string StoredSourceName();
bool StoreSourceName(const std::string& name);

// For tests: the byte bound of a scanned picture (0 restores ScanFrames::kDefaultByteLimit).
void SetScanByteLimit(int64_t bytes);
// For tests: the helper program started in place of retouch_scan_helper ("" restores it).
void SetScanHelperProgram(const std::string& program);

// One acquisition from an open device, the device open in its helper. The helper's frames are read
// on a thread of its own and checked as a scanner's data are (ScanFrames): the result is the
// picture as a packed 24-bit DIB, or nothing when the scan failed, was cancelled, or the helper
// sent what does not hold together, or went without its word (Lost()). Made and destroyed on the
// scanner thread (CloseSourceScan); the window's thread starts it, stops it, ends its helper and
// takes its picture.
class SourceScan {
public:
    explicit SourceScan(std::shared_ptr<platform::HelperProcess> helper);
    // Cancels a running read and waits for the reader, then for the helper to close the device
    // and the manager and end (at most ScanCloseBound() from the first cancel, then it is
    // ended). On the scanner thread.
    ~SourceScan();
    SourceScan(const SourceScan&) = delete;
    SourceScan& operator=(const SourceScan&) = delete;

    // Starts the reader; done() runs on the reader's thread as it ends, unless Forget() came
    // first.
    void Start(std::function<void()> done);
    // Drops done(): once it returns, the reader's end calls nothing.
    void Forget();
    // Tells the reader to keep no picture, without a word to the device; any thread.
    void Stop() { cancel_ = true; }
    // Asks the device to stop (sane_cancel in the helper, once), and starts the closing's bound;
    // the reader ends without a picture. Any thread.
    void Cancel();
    // Ends the helper at once (a device deaf to its cancel); the reader ends without a picture.
    void Kill();
    bool Cancelled() const { return cancel_.load(); }
    // Once the reader has ended: whether the helper went mid-scan without its word, stopped by
    // nobody here (it died, or was killed from outside): a failure to tell, not a cancel.
    bool Lost() const { return lost_.load(); }
    // Once the reader has ended: waits for its thread and hands over the picture (empty when
    // none came).
    std::vector<uint8_t> TakeDib();
    // How far the current frame is, 0 to 1000; -1 while that cannot be told.
    int Progress() const { return progress_.load(); }
    // The helper, for ending it from a call that gave up on its closing.
    std::weak_ptr<platform::HelperProcess> Helper() const { return helper_; }

private:
    void Read();

    std::shared_ptr<platform::HelperProcess> helper_;
    std::thread reader_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> lost_{false};
    std::mutex boundLock_;
    bool cancelSent_ = false;                         // under boundLock_
    std::chrono::steady_clock::time_point closeBy_{}; // set by the first cancel, under boundLock_
    std::atomic<int> progress_{-1};
    std::mutex doneLock_;
    std::condition_variable readerEnd_;
    bool readerEnded_ = false;
    std::function<void()> done_;
    std::vector<uint8_t> dib_;
};

} // namespace twain
