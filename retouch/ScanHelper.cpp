// retouch_scan_helper: one session with the scanner source manager (SANE) for Retouch, in a
// process of its own (ScanChannel.h says what it says). A backend's call may never return, or
// end with a lock of the process held for good; Retouch ends this process then, and the next
// scan starts a new one. The frames are relayed as the device sends them: Retouch checks them.
#include "HelperProcess.h"
#include "SaneLibrary.h"
#include "SaneLibraryApi.h"
#include "ScanChannel.h"

#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace twain;
namespace ch = twain::channel;

int g_fd = -1;
std::mutex g_sendLock;

bool Send(uint32_t kind, const void* payload, uint32_t bytes)
{
    std::lock_guard guard(g_sendLock);
    const ch::Header h{kind, bytes};
    return platform::SendOnChannel(g_fd, &h, sizeof h) && (bytes == 0 || platform::SendOnChannel(g_fd, payload, bytes));
}

bool SendStatus(uint32_t kind, int32_t status) { return Send(kind, &status, sizeof status); }

void PutU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

bool SendSources(int32_t status, const std::vector<SourceInfo>& sources)
{
    std::string out;
    out.append(reinterpret_cast<const char*>(&status), sizeof status);
    uint32_t count = 0;
    std::string entries;
    for (const SourceInfo& s : sources) {
        if (count == ch::kMaxSources) break;
        if (s.name.size() > ch::kMaxText) continue; // a name that cannot be sent cannot be opened either
        std::string e;
        for (std::string text : {s.name, s.vendor, s.model}) {
            if (text.size() > ch::kMaxText) text.resize(ch::kMaxText);
            PutU32(e, static_cast<uint32_t>(text.size()));
            e += text;
        }
        if (out.size() + 4 + entries.size() + e.size() > ch::kMaxListing) break;
        entries += e;
        ++count;
    }
    PutU32(out, count);
    out += entries;
    return Send(ch::kSources, out.data(), static_cast<uint32_t>(out.size()));
}

// The open device, its cancel and its closing, between the relay and the channel's watcher.
struct Device {
    std::mutex lock;
    const SaneApi* api = nullptr;
    SANE_Handle handle = nullptr;
    bool cancelled = false; // sane_cancel came for this scan
    bool stop = false;      // Retouch asked to stop, or went

    // Once per scan, while the device is open; calls come one at a time.
    void Cancel()
    {
        std::lock_guard guard(lock);
        stop = true;
        if (handle && !cancelled) {
            cancelled = true;
            api->cancel(handle);
        }
    }
};

// Ends the process kCloseBound after it is armed, whatever its library does. Made at the start,
// so that arming it asks nothing of malloc: a backend's thread that died inside malloc may hold
// its lock for good.
class Deadline {
public:
    Deadline()
    {
        std::thread([this] {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return armed_; });
            // Not a pause for something to happen: the most the closing is given.
            if (!wake_.wait_for(guard, ch::kCloseBound, [] { return false; })) ::_exit(3);
        }).detach();
    }
    void Arm()
    {
        std::lock_guard guard(lock_);
        armed_ = true;
        wake_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool armed_ = false;
};

// Reads what Retouch sends: a cancel, or the channel's end (Retouch went, or waits for the end).
// From either on the process has kCloseBound to close what it holds and end.
void Watch(Device& device, Deadline& deadline)
{
    for (;;) {
        char c = 0;
        if (!platform::ReceiveOnChannel(g_fd, &c, 1)) break;
        if (c == ch::kCancel) {
            // The bound first: the cancel itself may never return.
            deadline.Arm();
            device.Cancel();
        }
    }
    deadline.Arm();
    device.Cancel();
}

// Relays the frames of one scan until the last one ends, the device fails or Retouch stops it.
void Relay(Device& device, const SaneApi& api, SANE_Handle h)
{
    std::vector<SANE_Byte> buffer(ch::kMaxData);
    const auto capacity = static_cast<SANE_Int>(buffer.size());
    for (;;) {
        {
            std::lock_guard guard(device.lock);
            if (device.stop) return;
        }
        SANE_Parameters p{};
        SANE_Status st = api.start(h);
        if (st == SANE_STATUS_GOOD) st = api.getParameters(h, &p);
        int32_t frame[7] = {st, 0, 0, 0, 0, 0, 0};
        static_assert(sizeof(p.format) == sizeof(int32_t));
        std::memcpy(&frame[1], &p.format, sizeof frame[1]);
        frame[2] = p.last_frame != SANE_FALSE ? 1 : 0;
        frame[3] = p.bytes_per_line;
        frame[4] = p.pixels_per_line;
        frame[5] = p.lines;
        frame[6] = p.depth;
        if (!Send(ch::kFrame, frame, sizeof frame) || st != SANE_STATUS_GOOD) return;
        for (;;) {
            {
                std::lock_guard guard(device.lock);
                if (device.stop) return;
            }
            SANE_Int got = 0;
            st = api.read(h, buffer.data(), capacity, &got);
            if (st != SANE_STATUS_GOOD) break;
            // A count outside the buffer is the device's fault: the frame ends there.
            if (got < 0 || got > capacity) {
                st = SANE_STATUS_IO_ERROR;
                break;
            }
            if (got > 0 && !Send(ch::kData, buffer.data(), static_cast<uint32_t>(got))) return;
            if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!SendStatus(ch::kFrameEnd, st) || st != SANE_STATUS_EOF || p.last_frame != SANE_FALSE) return;
    }
}

int Run(int argc, char** argv)
{
    if (argc < 3) return 2;
    const std::string library = argv[1];
    const std::string request = argv[2];
    const std::string stored = argc > 3 ? argv[3] : "";
    if (request != "list" && request != "scan") return 2;

    // The watcher may still use them while the process ends.
    static Deadline deadline;
    static Device device;
    std::thread(Watch, std::ref(device), std::ref(deadline)).detach();

    SourceManager manager(library);
    const std::vector<SourceInfo> none;
    const std::vector<SourceInfo>& sources = manager.Status() == kTwainOk ? manager.Sources() : none;
    if (!SendSources(manager.Status(), sources)) return 1;
    if (request == "scan") {
        int32_t status = manager.Status();
        const int32_t i = DefaultSourceIndex(sources, stored);
        if (status == kTwainOk && i < 0) status = kNoSource;
        SANE_Handle h = nullptr;
        if (status == kTwainOk) {
            const SANE_Status st = manager.Api()->openDevice(sources[static_cast<size_t>(i)].name.c_str(), &h);
            status = st != SANE_STATUS_GOOD ? st : h ? kTwainOk : SANE_STATUS_INVAL;
        }
        if (!SendStatus(ch::kOpened, status)) return 1;
        if (status == kTwainOk) {
            {
                std::lock_guard guard(device.lock);
                device.api = manager.Api();
                device.handle = h;
                device.cancelled = false;
            }
            Relay(device, *manager.Api(), h);
            // A scan is ended with a cancel, whether its last frame came or not.
            {
                std::lock_guard guard(device.lock);
                if (!device.cancelled) manager.Api()->cancel(h);
                device.cancelled = true;
                device.handle = nullptr;
            }
            manager.Api()->close(h);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    g_fd = platform::OpenHelperChannel();
    if (g_fd < 0) return 2;
    // The manager is closed (sane_exit) as Run returns, before the word that it is.
    const int rc = Run(argc, argv);
    if (rc == 0) Send(ch::kClosed, nullptr, 0);
    // Ended at once: a backend's threads may still run, and no static goes from under them.
    ::_exit(rc);
}
