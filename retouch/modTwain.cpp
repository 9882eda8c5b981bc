#include "modTwain.h"

#include "HelperProcess.h"
#include "LibraryBinding.h"
#include "ScanChannel.h"
#include "ScanFrames.h"
#include "SettingsStore.h"

#include <sane/sane.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

namespace twain {

namespace ch = channel;

namespace {

std::atomic<int64_t> g_byteLimit{0};
std::mutex g_helperLock;
std::string g_helperProgram;

std::string HelperProgram()
{
    std::lock_guard guard(g_helperLock);
    return g_helperProgram.empty() ? std::string(ch::kHelperProgram) : g_helperProgram;
}

// The most a message of each kind may carry; those of a fixed size must carry exactly that.
bool PayloadFits(uint32_t kind, uint32_t bytes)
{
    switch (kind) {
    case ch::kSources: return bytes >= 8 && bytes <= ch::kMaxListing;
    case ch::kOpened:
    case ch::kFrameEnd: return bytes == 4;
    case ch::kFrame: return bytes == ch::kFrameBytes;
    case ch::kData: return bytes >= 1 && bytes <= ch::kMaxData;
    case ch::kClosed: return bytes == 0;
    default: return false;
    }
}

// What reading the helper's next message came to.
enum class Heard {
    Message, // a message of a known kind and a size that fits it
    End,     // the channel ended (or broke), maybe in the middle of a message
    Unfit,   // a kind or a size that does not hold together
};

// The helper's next message; on End or Unfit the caller ends with what it has.
Heard NextMessage(platform::HelperProcess& helper, uint32_t& kind, std::vector<uint8_t>& payload)
{
    ch::Header h;
    if (!helper.Receive(&h, sizeof h)) return Heard::End;
    if (!PayloadFits(h.kind, h.bytes)) return Heard::Unfit;
    kind = h.kind;
    payload.resize(h.bytes);
    return h.bytes == 0 || helper.Receive(payload.data(), h.bytes) ? Heard::Message : Heard::End;
}

bool ReadMessage(platform::HelperProcess& helper, uint32_t& kind, std::vector<uint8_t>& payload)
{
    return NextMessage(helper, kind, payload) == Heard::Message;
}

int32_t I32(const std::vector<uint8_t>& p, size_t at)
{
    int32_t v;
    std::memcpy(&v, p.data() + at, sizeof v);
    return v;
}

// A listing's payload; false when its counts do not hold together.
bool ParseSources(const std::vector<uint8_t>& p, SourceList& out)
{
    size_t at = 0;
    const auto u32 = [&](uint32_t& v) {
        if (p.size() - at < 4) return false;
        std::memcpy(&v, p.data() + at, 4);
        at += 4;
        return true;
    };
    uint32_t status = 0, count = 0;
    if (!u32(status) || !u32(count) || count > ch::kMaxSources) return false;
    std::vector<SourceInfo> sources;
    for (uint32_t i = 0; i < count; ++i) {
        std::string texts[3];
        for (std::string& t : texts) {
            uint32_t n = 0;
            if (!u32(n) || n > ch::kMaxText || p.size() - at < n) return false;
            t.assign(reinterpret_cast<const char*>(p.data() + at), n);
            at += n;
        }
        // A device without a name cannot be opened.
        if (texts[0].empty()) return false;
        sources.push_back({texts[0], texts[1], texts[2]});
    }
    if (at != p.size()) return false;
    out.status = static_cast<int32_t>(status);
    // A manager that failed lists nothing.
    out.sources = out.status == kTwainOk ? std::move(sources) : std::vector<SourceInfo>{};
    return true;
}

std::chrono::milliseconds Left(std::chrono::steady_clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

// The helper's end once it has said all it will: it closes what it holds by itself and ends,
// within the bound (its channel's end is not its end: a helper may close the channel and live
// on), or is ended.
void Finish(platform::HelperProcess& helper, std::chrono::steady_clock::time_point until)
{
    helper.EndSending();
    if (!helper.AwaitEnd(Left(until)) || !helper.AwaitExit(Left(until))) helper.Kill();
    helper.Reap();
}

void Finish(platform::HelperProcess& helper) { Finish(helper, std::chrono::steady_clock::now() + ScanCloseBound()); }

std::vector<std::string> HelperArguments(const char* request, const std::string& stored)
{
    std::vector<std::string> args{platform::MapLibraryName("twain_32.dll"), request};
    if (!stored.empty()) args.push_back(stored);
    return args;
}

} // namespace

// ---------------------------------------------------------------- the scanner thread

class ScannerThread {
public:
    static ScannerThread& Get()
    {
        // Never destroyed: a call abandoned to the thread may still run while the process ends.
        static ScannerThread* const thread = new ScannerThread;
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
    ScannerThread::Get().Post(call);
    return call;
}

int PendingSaneCalls() { return ScannerThread::Get().Pending(); }

// ---------------------------------------------------------------- the helper

bool ScannerLibraryThere() { return ScannerLibraryThere(platform::MapLibraryName("twain_32.dll")); }

std::shared_ptr<platform::HelperProcess> HelperSlot::Start(const std::vector<std::string>& args)
{
    std::lock_guard guard(lock_);
    if (stopped_) return nullptr;
    helper_ = platform::HelperProcess::Start(HelperProgram(), args);
    return helper_;
}

void HelperSlot::Stop()
{
    std::lock_guard guard(lock_);
    stopped_ = true;
    if (helper_) helper_->Kill();
}

SourceList ListSources(HelperSlot& slot)
{
    SourceList list;
    const auto helper = slot.Start(HelperArguments("list", {}));
    if (!helper) return list;
    uint32_t kind = 0;
    std::vector<uint8_t> payload;
    if (!ReadMessage(*helper, kind, payload) || kind != ch::kSources || !ParseSources(payload, list)) list = {};
    Finish(*helper);
    return list;
}

std::string DefaultSourceProductName(const std::string& stored, HelperSlot& slot)
{
    const SourceList list = ListSources(slot);
    if (list.status != kTwainOk) return {};
    const int32_t i = DefaultSourceIndex(list.sources, stored);
    return i < 0 ? std::string() : list.sources[static_cast<size_t>(i)].ProductName();
}

SourceOpening OpenDefaultSource(const std::string& stored, HelperSlot& slot)
{
    SourceOpening out;
    const auto helper = slot.Start(HelperArguments("scan", stored));
    if (!helper) return out;
    SourceList list;
    uint32_t kind = 0;
    std::vector<uint8_t> payload;
    if (ReadMessage(*helper, kind, payload) && kind == ch::kSources && ParseSources(payload, list)) {
        out.status = list.status;
        if (list.status == kTwainOk) {
            if (ReadMessage(*helper, kind, payload) && kind == ch::kOpened) {
                out.status = I32(payload, 0);
                const int32_t i = DefaultSourceIndex(list.sources, stored);
                // The helper opens the source the same rule finds; without one nothing opened.
                if (out.status == kTwainOk && i < 0) out.status = kNoScannerLibrary;
                if (out.status == kTwainOk) {
                    out.source = list.sources[static_cast<size_t>(i)];
                    out.scan = std::make_shared<SourceScan>(helper);
                    return out;
                }
            } else {
                out.status = kNoScannerLibrary;
            }
        }
    }
    // A source that did not open: the helper closes the manager and ends.
    Finish(*helper);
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

std::string StoredSourceName() { return platform::GetSetting(kScannerApp, kScannerSection, kScannerKey, ""); }

bool StoreSourceName(const std::string& name)
{
    return platform::SaveSetting(kScannerApp, kScannerSection, kScannerKey, name);
}

void SetScanByteLimit(int64_t bytes) { g_byteLimit = bytes; }

void SetScanHelperProgram(const std::string& program)
{
    std::lock_guard guard(g_helperLock);
    g_helperProgram = program;
}

// ---------------------------------------------------------------- one scan

SourceScan::SourceScan(std::shared_ptr<platform::HelperProcess> helper) : helper_(std::move(helper)) {}

SourceScan::~SourceScan()
{
    Cancel();
    std::chrono::steady_clock::time_point until;
    {
        std::lock_guard guard(boundLock_);
        until = closeBy_;
    }
    helper_->EndSending();
    if (reader_.joinable()) {
        // The reader ends with the helper's next word, or with its end.
        {
            std::unique_lock guard(doneLock_);
            if (!readerEnd_.wait_until(guard, until, [this] { return readerEnded_; })) {
                guard.unlock();
                helper_->Kill();
            }
        }
        reader_.join();
    }
    Finish(*helper_, until);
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
    {
        // The closing's bound counts from the first cancel: a helper that does not answer it is
        // ended that long after, however the closing goes on. Set with the cancel itself, so
        // that whoever finds the cancel sent finds its bound too.
        std::lock_guard guard(boundLock_);
        if (cancelSent_) return;
        cancelSent_ = true;
        closeBy_ = std::chrono::steady_clock::now() + ScanCloseBound();
    }
    const char c = ch::kCancel;
    helper_->Send(&c, 1);
}

void SourceScan::Kill()
{
    cancel_ = true;
    helper_->Kill();
}

std::vector<uint8_t> SourceScan::TakeDib()
{
    if (reader_.joinable()) reader_.join();
    return std::move(dib_);
}

void SourceScan::Read()
{
    try {
        const int64_t limit = g_byteLimit.load();
        ScanFrames frames(limit > 0 ? limit : ScanFrames::kDefaultByteLimit);
        bool whole = false;
        bool inFrame = false;
        bool lastFrame = false;
        uint32_t kind = 0;
        std::vector<uint8_t> payload;
        Heard got = Heard::Message;
        // A stopped scan is read on to the helper's word that it stopped (or to its end): the
        // reader ends when the device does, not before.
        while (!whole && (got = NextMessage(*helper_, kind, payload)) == Heard::Message) {
            if (kind == ch::kFrame) {
                if (inFrame || I32(payload, 0) != SANE_STATUS_GOOD) break;
                ScanFrame f;
                // The frame kind comes as the device sent it, maybe outside the kinds the type names.
                f.format = I32(payload, 4);
                f.lastFrame = I32(payload, 8) != 0;
                f.bytesPerLine = I32(payload, 12);
                f.pixelsPerLine = I32(payload, 16);
                f.lines = I32(payload, 20);
                f.depth = I32(payload, 24);
                if (!frames.BeginFrame(f)) break;
                inFrame = true;
                lastFrame = f.lastFrame;
                progress_ = f.lines > 0 ? 0 : -1;
            } else if (kind == ch::kData) {
                if (!inFrame || !frames.Feed(payload.data(), payload.size())) break;
                const int64_t expected = frames.FrameBytesExpected();
                if (expected > 0)
                    progress_ = static_cast<int>(std::min<int64_t>(1000, frames.FrameBytesReceived() * 1000 / expected));
            } else if (kind == ch::kFrameEnd) {
                if (!inFrame || I32(payload, 0) != SANE_STATUS_EOF || !frames.EndFrame()) break;
                inFrame = false;
                whole = frames.Complete();
                // A last frame that leaves the picture unfinished ends the scan.
                if (!whole && lastFrame) break;
            } else {
                // The helper closed, or said what has no place here: the scan ended unfinished.
                break;
            }
        }
        // The channel's end before the picture came whole and before any word that the device
        // closed: the helper went, and nobody here stopped it.
        if (got == Heard::End && !whole && !cancel_) lost_ = true;
        if (whole && !cancel_) dib_ = frames.TakeDib();
    } catch (...) {
        dib_.clear();
    }
    std::lock_guard guard(doneLock_);
    readerEnded_ = true;
    readerEnd_.notify_all();
    if (done_) done_();
}

} // namespace twain
