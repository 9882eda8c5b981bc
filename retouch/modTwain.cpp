#include "modTwain.h"

#include "HostFile.h"
#include "LibraryBinding.h"
#include "ScanFrames.h"
#include "SettingsStore.h"

#include <sane/sane.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace twain {

struct SaneApi {
    decltype(&::sane_init) init = nullptr;
    decltype(&::sane_exit) exit = nullptr;
    decltype(&::sane_get_devices) getDevices = nullptr;
    decltype(&::sane_open) openDevice = nullptr;
    decltype(&::sane_close) close = nullptr;
    decltype(&::sane_get_parameters) getParameters = nullptr;
    decltype(&::sane_start) start = nullptr;
    decltype(&::sane_read) read = nullptr;
    decltype(&::sane_cancel) cancel = nullptr;
};

namespace {

std::atomic<int64_t> g_byteLimit{0};

template <class Fn>
bool Bind(void* lib, const char* name, Fn& out)
{
    out = reinterpret_cast<Fn>(platform::host::LibrarySymbol(lib, name));
    return out != nullptr;
}

} // namespace

// ---------------------------------------------------------------- SANE's thread

class SaneThread {
public:
    static SaneThread& Get()
    {
        // Never destroyed: a call abandoned to the thread may still run while the process ends.
        static SaneThread* const thread = new SaneThread;
        return *thread;
    }

    void Post(std::shared_ptr<SaneCall> call)
    {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(call));
        ++pending_;
        if (!started_) {
            started_ = true;
            std::thread([this] { Run(); }).detach();
        }
        wake_.notify_one();
    }

    int Pending()
    {
        std::lock_guard guard(lock_);
        return pending_;
    }

private:
    void Run()
    {
        for (;;) {
            std::shared_ptr<SaneCall> call;
            {
                std::unique_lock guard(lock_);
                wake_.wait(guard, [this] { return !queue_.empty(); });
                call = std::move(queue_.front());
                queue_.pop_front();
            }
            std::function<void()> work, ended, whenAbandoned;
            bool skip = false;
            {
                std::lock_guard guard(call->lock_);
                work = std::move(call->work_);
                whenAbandoned = std::move(call->whenAbandoned_);
                skip = call->abandoned_;
            }
            if (!skip && work) {
                try {
                    work();
                } catch (...) {
                }
            }
            {
                std::lock_guard guard(call->lock_);
                call->done_ = true;
                ended = std::move(call->ended_);
                if (!call->abandoned_) whenAbandoned = nullptr;
                // Told under the lock: a caller that abandons the call after this line is told
                // nothing more, and one that abandoned it before is never told.
                if (ended && !call->abandoned_) ended();
            }
            try {
                if (whenAbandoned) whenAbandoned();
            } catch (...) {
            }
            // What the work held (a session, a device) goes here, on this thread.
            work = nullptr;
            ended = nullptr;
            whenAbandoned = nullptr;
            call.reset();
            std::lock_guard guard(lock_);
            --pending_;
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<SaneCall>> queue_;
    int pending_ = 0;
    bool started_ = false;
};

bool SaneCall::Abandon()
{
    std::lock_guard guard(lock_);
    if (done_) return true;
    abandoned_ = true;
    return false;
}

bool SaneCall::Done() const
{
    std::lock_guard guard(lock_);
    return done_;
}

std::shared_ptr<SaneCall> PostSaneCall(std::function<void()> work, std::function<void()> ended,
                                       std::function<void()> whenAbandoned)
{
    auto call = std::make_shared<SaneCall>();
    call->work_ = std::move(work);
    call->ended_ = std::move(ended);
    call->whenAbandoned_ = std::move(whenAbandoned);
    SaneThread::Get().Post(call);
    return call;
}

int PendingSaneCalls() { return SaneThread::Get().Pending(); }

// ---------------------------------------------------------------- the library

const SaneApi* LoadSaneLibrary()
{
    // Each file is loaded once and kept: a device's backend may keep threads and handlers of its
    // own for the life of the process. Never destroyed: a call abandoned on SANE's thread may
    // still use an entry point while the process ends.
    static std::mutex* const lock = new std::mutex;
    static auto* const loaded = new std::map<std::string, std::unique_ptr<SaneApi>>;
    const std::string file = platform::MapLibraryName("twain_32.dll");
    std::lock_guard guard(*lock);
    if (const auto it = loaded->find(file); it != loaded->end()) return it->second.get();
    void* lib = platform::host::LoadLibrary(file);
    if (!lib) return nullptr;
    auto api = std::make_unique<SaneApi>();
    const bool complete = Bind(lib, "sane_init", api->init) && Bind(lib, "sane_exit", api->exit) &&
                          Bind(lib, "sane_get_devices", api->getDevices) && Bind(lib, "sane_open", api->openDevice) &&
                          Bind(lib, "sane_close", api->close) &&
                          Bind(lib, "sane_get_parameters", api->getParameters) &&
                          Bind(lib, "sane_start", api->start) && Bind(lib, "sane_read", api->read) &&
                          Bind(lib, "sane_cancel", api->cancel);
    if (!complete) {
        platform::host::UnloadLibrary(lib);
        return nullptr;
    }
    return loaded->emplace(file, std::move(api)).first->second.get();
}

std::string SourceInfo::ProductName() const
{
    if (vendor.empty()) return model;
    if (model.empty()) return vendor;
    return vendor + " " + model;
}

// ---------------------------------------------------------------- the source manager

SourceManager::SourceManager()
{
    api_ = LoadSaneLibrary();
    if (!api_) return;
    SANE_Int version = 0;
    const SANE_Status st = api_->init(&version, nullptr);
    if (st != SANE_STATUS_GOOD) {
        status_ = st;
        api_ = nullptr;
        return;
    }
    // Only the first major version of the interface is spoken here.
    if (SANE_VERSION_MAJOR(version) != 1) {
        api_->exit();
        api_ = nullptr;
        status_ = SANE_STATUS_UNSUPPORTED;
        return;
    }
    status_ = kTwainOk;
}

SourceManager::~SourceManager()
{
    if (api_) api_->exit();
}

const std::vector<SourceInfo>& SourceManager::Sources()
{
    if (listed_ || !api_) return sources_;
    listed_ = true;
    const SANE_Device** list = nullptr;
    if (api_->getDevices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return sources_;
    // The list is the library's; a device without a name cannot be opened and is left out.
    for (size_t i = 0; list[i] && i < 4096; ++i) {
        const SANE_Device* d = list[i];
        if (!d->name || !*d->name) continue;
        sources_.push_back({d->name, d->vendor ? d->vendor : "", d->model ? d->model : ""});
    }
    return sources_;
}

SourceList ListSources()
{
    SourceList list;
    SourceManager manager;
    list.status = manager.Status();
    if (list.status == kTwainOk) list.sources = manager.Sources();
    return list;
}

std::string DefaultSourceProductName(const std::string& stored)
{
    SourceManager manager;
    if (manager.Status() != kTwainOk) return {};
    const auto& all = manager.Sources();
    const int32_t i = DefaultSourceIndex(all, stored);
    return i < 0 ? std::string() : all[static_cast<size_t>(i)].ProductName();
}

SourceOpening OpenDefaultSource(const std::string& stored)
{
    SourceOpening out;
    auto manager = std::make_unique<SourceManager>();
    out.status = manager->Status();
    if (out.status != kTwainOk) return out;
    const auto& all = manager->Sources();
    const int32_t i = DefaultSourceIndex(all, stored);
    if (i < 0) {
        out.status = kNoSource;
        return out;
    }
    out.source = all[static_cast<size_t>(i)];
    auto scan = std::make_shared<SourceScan>(std::move(manager), out.source.name);
    out.status = scan->Status();
    // A device that would not open is closed again here, with the manager.
    if (out.status == kTwainOk) out.scan = std::move(scan);
    return out;
}

std::shared_ptr<SaneCall> CloseSourceScan(std::shared_ptr<SourceScan> scan, std::function<void()> ended)
{
    return PostSaneCall(
        [scan = std::move(scan)]() mutable {
            if (!scan) return;
            scan->Cancel();
            scan.reset();
        },
        std::move(ended));
}

int32_t DefaultSourceIndex(const std::vector<SourceInfo>& sources, const std::string& stored)
{
    if (sources.empty()) return -1;
    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i].name == stored) return static_cast<int32_t>(i);
    return 0;
}

std::string StoredSourceName() { return platform::GetSetting(kScannerApp, kScannerSection, kScannerKey, ""); }

bool StoreSourceName(const std::string& name)
{
    return platform::SaveSetting(kScannerApp, kScannerSection, kScannerKey, name);
}

void SetScanByteLimit(int64_t bytes) { g_byteLimit = bytes; }

// ---------------------------------------------------------------- one scan

SourceScan::SourceScan(std::unique_ptr<SourceManager> manager, const std::string& device) : manager_(std::move(manager))
{
    if (!manager_ || !manager_->Api()) {
        status_ = manager_ ? manager_->Status() : kNoScannerLibrary;
        return;
    }
    SANE_Handle h = nullptr;
    const SANE_Status st = manager_->Api()->openDevice(device.c_str(), &h);
    if (st != SANE_STATUS_GOOD || !h) {
        status_ = st != SANE_STATUS_GOOD ? st : SANE_STATUS_INVAL;
        return;
    }
    handle_ = h;
    status_ = kTwainOk;
}

SourceScan::~SourceScan()
{
    if (reader_.joinable()) {
        Cancel();
        reader_.join();
    }
    if (handle_) {
        // A scan is ended with a cancel, whether its last frame came or not.
        manager_->Api()->cancel(handle_);
        manager_->Api()->close(handle_);
    }
}

void SourceScan::Start(std::function<void()> done)
{
    done_ = std::move(done);
    reader_ = std::thread([this] { Read(); });
}

void SourceScan::Forget()
{
    std::lock_guard guard(doneLock_);
    done_ = nullptr;
}

void SourceScan::Cancel()
{
    cancel_ = true;
    if (deviceCancelled_.exchange(true)) return;
    if (handle_) manager_->Api()->cancel(handle_);
}

std::vector<uint8_t> SourceScan::TakeDib()
{
    if (reader_.joinable()) reader_.join();
    return std::move(dib_);
}

void SourceScan::Read()
{
    try {
        const SaneApi& api = *manager_->Api();
        const int64_t limit = g_byteLimit.load();
        ScanFrames frames(limit > 0 ? limit : ScanFrames::kDefaultByteLimit);
        std::vector<SANE_Byte> buffer(64 * 1024);
        const auto capacity = static_cast<SANE_Int>(buffer.size());
        bool whole = false;
        while (!whole && !cancel_) {
            if (api.start(handle_) != SANE_STATUS_GOOD) break;
            SANE_Parameters p{};
            if (api.getParameters(handle_, &p) != SANE_STATUS_GOOD) break;
            ScanFrame f;
            // The frame kind comes as the device sent it, maybe outside the kinds the type names.
            static_assert(sizeof(p.format) == sizeof(int32_t));
            std::memcpy(&f.format, &p.format, sizeof f.format);
            f.lastFrame = p.last_frame != SANE_FALSE;
            f.bytesPerLine = p.bytes_per_line;
            f.pixelsPerLine = p.pixels_per_line;
            f.lines = p.lines;
            f.depth = p.depth;
            if (!frames.BeginFrame(f)) break;
            progress_ = f.lines > 0 ? 0 : -1;
            bool frameEnded = false;
            while (!cancel_) {
                SANE_Int got = 0;
                const SANE_Status st = api.read(handle_, buffer.data(), capacity, &got);
                if (st == SANE_STATUS_EOF) {
                    frameEnded = frames.EndFrame();
                    break;
                }
                // A count outside the buffer is the device's fault, never a reason to read on.
                if (st != SANE_STATUS_GOOD || got < 0 || got > capacity) break;
                if (!frames.Feed(buffer.data(), static_cast<size_t>(got))) break;
                const int64_t expected = frames.FrameBytesExpected();
                if (expected > 0)
                    progress_ = static_cast<int>(std::min<int64_t>(1000, frames.FrameBytesReceived() * 1000 / expected));
                if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!frameEnded) break;
            whole = frames.Complete();
        }
        if (whole && !cancel_) dib_ = frames.TakeDib();
    } catch (...) {
        dib_.clear();
    }
    std::lock_guard guard(doneLock_);
    if (done_) done_();
}

} // namespace twain
