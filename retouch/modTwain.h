// The connection to the scanner source manager behind the scanner control. On Linux the source
// manager "twain_32.dll" is SANE: the platform maps the name to the system's libsane, which is
// opened through the platform's library door at the first need (never linked, so a machine
// without it runs, with the scanner missing). The sources are SANE's devices; the default source
// is the one the user chose last (kept in the settings store under "Platform\Scanner"), else the
// first device the manager lists. Nothing is negotiated: a source scans with its own defaults.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace twain {

struct SaneApi;

// Failure codes besides SANE's own status values (SANE_STATUS_*, all positive).
constexpr int32_t kTwainOk = 0;
constexpr int32_t kNoScannerLibrary = -1; // the library is missing or lacks an entry point
constexpr int32_t kNoSource = -2;         // the manager lists no device
constexpr int32_t kBusy = -3;             // a scan is running already
constexpr int32_t kGivenUp = -4;          // the user stopped waiting for the manager

// The settings store's place for the default source's device name.
inline constexpr const char* kScannerApp = "Kavrel";
inline constexpr const char* kScannerSection = "Platform\\Scanner";
inline constexpr const char* kScannerKey = "Source";

// The library "twain_32.dll" maps to, with every entry point found; loaded once per file and
// kept for the life of the process. nullptr when the file cannot be loaded or lacks one.
const SaneApi* LoadSaneLibrary();

// ---------------------------------------------------------------- SANE's thread
// Every call into SANE (the manager's opening and closing, the listing, a device's opening,
// cancelling and closing) runs on one thread of its own, one call after another: a backend may
// keep its caller waiting without end (a network scanner that takes the connection and never
// answers), and SANE's sessions must never overlap. Only a scan's reads run on the scan's own
// reader. The thread is never joined: a call that nobody waits for any more is left to it, runs
// to its end whenever that comes, and the process may end meanwhile.
class SaneCall {
public:
    // The caller stops waiting. Work that has not started never starts; work that runs goes on
    // to its end, and then whenAbandoned runs on SANE's thread instead of ended. Answers whether
    // the work had ended already (then the caller takes its result as if it had waited).
    bool Abandon();
    bool Done() const;

private:
    friend class SaneThread;
    friend std::shared_ptr<SaneCall> PostSaneCall(std::function<void()>, std::function<void()>, std::function<void()>);
    mutable std::mutex lock_;
    std::function<void()> work_, ended_, whenAbandoned_;
    bool done_ = false;
    bool abandoned_ = false;
};

// Hands work to SANE's thread, behind every call handed before it. ended runs on SANE's thread
// once the work has ended, unless the caller has abandoned the call; whenAbandoned runs there
// instead when it has. Every function is destroyed on SANE's thread, so what they hold (a device,
// a session) is closed there too.
std::shared_ptr<SaneCall> PostSaneCall(std::function<void()> work, std::function<void()> ended = {},
                                       std::function<void()> whenAbandoned = {});
// Calls handed over and not yet ended, abandoned ones included.
int PendingSaneCalls();

struct SourceInfo {
    std::string name;   // SANE's device name ("test:0")
    std::string vendor;
    std::string model;
    // What a user reads: vendor and model.
    std::string ProductName() const;
};

// One session with the source manager: sane_init when made, sane_exit when it goes; made, used
// and destroyed on SANE's thread.
class SourceManager {
public:
    SourceManager();
    ~SourceManager();
    SourceManager(const SourceManager&) = delete;
    SourceManager& operator=(const SourceManager&) = delete;

    // kTwainOk when the manager is open, else kNoScannerLibrary or SANE's status.
    int32_t Status() const { return status_; }
    const SaneApi* Api() const { return api_; }
    // The devices the manager finds (local and network), listed at the first call.
    const std::vector<SourceInfo>& Sources();

private:
    const SaneApi* api_ = nullptr;
    int32_t status_ = kNoScannerLibrary;
    bool listed_ = false;
    std::vector<SourceInfo> sources_;
};

// The devices one whole session with the manager finds (sane_init, sane_get_devices and
// sane_exit, all on the calling thread, SANE's): status kTwainOk with the list, else the
// manager's failure and no list. The listing may take seconds, or never end (network scanners
// are asked).
struct SourceList {
    int32_t status = kNoScannerLibrary;
    std::vector<SourceInfo> sources;
};
SourceList ListSources();
// The default source's product name as one whole session with the manager finds it (on SANE's
// thread); "" when there is no manager or no source. stored: the stored choice.
std::string DefaultSourceProductName(const std::string& stored);

class SourceScan;
// A scan's opening on SANE's thread: the manager opened, the default source (the stored choice
// when listed, else the first device) found and opened. status kTwainOk with the source and its
// open scan, else the failing step's code and nothing left open.
struct SourceOpening {
    int32_t status = kNoScannerLibrary;
    SourceInfo source;
    std::shared_ptr<SourceScan> scan;
};
SourceOpening OpenDefaultSource(const std::string& stored);
// Hands an open scan to SANE's thread, which cancels it, waits for its reader and closes the
// device and the manager. The returned call ends once they are closed.
std::shared_ptr<SaneCall> CloseSourceScan(std::shared_ptr<SourceScan> scan, std::function<void()> ended = {});

// Of a listing, the index of the default source: the stored choice when listed, else 0; -1 for
// an empty list.
int32_t DefaultSourceIndex(const std::vector<SourceInfo>& sources, const std::string& stored);

// The stored choice of the default source ("" when none).
std::string StoredSourceName();
bool StoreSourceName(const std::string& name);

// For tests: the byte bound of a scanned picture (0 restores ScanFrames::kDefaultByteLimit).
void SetScanByteLimit(int64_t bytes);

// One acquisition from an open device. The device's data is read on a thread of its own; the
// result is the picture as a packed 24-bit DIB, or nothing when the scan failed, was
// cancelled or sent data that does not hold together. Made, cancelled and destroyed on SANE's
// thread (CloseSourceScan); the window's thread starts it, stops it and takes its picture.
class SourceScan {
public:
    // Opens the device under the manager, which the scan keeps until it goes.
    SourceScan(std::unique_ptr<SourceManager> manager, const std::string& device);
    // Cancels a running read and waits for the reader, then closes the device and the manager.
    // On SANE's thread.
    ~SourceScan();
    SourceScan(const SourceScan&) = delete;
    SourceScan& operator=(const SourceScan&) = delete;

    // kTwainOk when the device is open, else SANE's status.
    int32_t Status() const { return status_; }
    // Starts the reader; done() runs on the reader's thread as it ends, unless Forget() came
    // first.
    void Start(std::function<void()> done);
    // Drops done(): once it returns, the reader's end calls nothing.
    void Forget();
    // Tells the reader to stop at its next step, without a word to the device; any thread.
    void Stop() { cancel_ = true; }
    // Asks the device to stop (sane_cancel, once); the reader ends without a picture. On SANE's
    // thread, while the device is open.
    void Cancel();
    bool Cancelled() const { return cancel_.load(); }
    // Once the reader has ended: waits for its thread and hands over the picture (empty when
    // none came).
    std::vector<uint8_t> TakeDib();
    // How far the current frame is, 0 to 1000; -1 while that cannot be told.
    int Progress() const { return progress_.load(); }

private:
    void Read();

    std::unique_ptr<SourceManager> manager_;
    void* handle_ = nullptr;
    int32_t status_ = kNoScannerLibrary;
    std::thread reader_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> deviceCancelled_{false};
    std::atomic<int> progress_{-1};
    std::mutex doneLock_;
    std::function<void()> done_;
    std::vector<uint8_t> dib_;
};

} // namespace twain
