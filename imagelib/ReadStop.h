// A read's stop request. The whole readers (BMP, JPEG, PNG, and the programs' TIFF) ask it
// between rows, or between libjpeg's units of work, and a read asked to stop ends as refused
// ("stopped") with everything it held given back. Across the library's C boundary the request
// is a 32-bit flag the caller owns (the PicIO_*ReadStoppable exports).
#pragma once

#include <atomic>
#include <cstdint>

namespace kavrel {

class ReadStop {
public:
    virtual ~ReadStop() = default;
    // True once the read is to end. Reads ask often: it must be cheap.
    virtual bool Asked() = 0;
};

// A caller's flag: the read stops once the flag holds a value other than 0. The caller may set
// it from any thread at any moment, as an atomic store (std::atomic_ref<int32_t>); it must live
// until the read returns. No flag (nullptr) never stops.
class FlagStop final : public ReadStop {
public:
    explicit FlagStop(const int32_t* flag) : flag_(flag) {}
    bool Asked() override
    {
        // The flag is the caller's own (never a constant object): read atomically, nothing more.
        return flag_ && std::atomic_ref<int32_t>(*const_cast<int32_t*>(flag_)).load(std::memory_order_relaxed) != 0;
    }

private:
    const int32_t* flag_;
};

// The owner's side of such a flag: asked from any thread while a read runs, its Flag() handed to
// the read (FlagStop, the PicIO_*ReadStoppable exports); cleared before the next read.
class ReadStopRequest {
public:
    void Ask() const { Ref().store(1, std::memory_order_relaxed); }
    void Clear() const { Ref().store(0, std::memory_order_relaxed); }
    bool Asked() const { return Ref().load(std::memory_order_relaxed) != 0; }
    const int32_t* Flag() const { return &flag_; }

private:
    std::atomic_ref<int32_t> Ref() const { return std::atomic_ref<int32_t>(flag_); }
    alignas(std::atomic_ref<int32_t>::required_alignment) mutable int32_t flag_ = 0;
};

// A request that comes at the n-th ask (n >= 1) and stays: tests and fuzz targets stop a read at
// each of the points where it can stop, with no clock involved. Asks() counts the asks so far;
// Came() tells whether the request came.
class StopAtAsk final : public ReadStop {
public:
    explicit StopAtAsk(int64_t n) : n_(n) {}
    bool Asked() override { return ++asks_ >= n_; }
    int64_t Asks() const { return asks_; }
    bool Came() const { return asks_ >= n_; }

private:
    int64_t n_;
    int64_t asks_ = 0;
};

// Whether a read with this request (none: nullptr) is to end now.
inline bool StopAsked(ReadStop* stop) { return stop && stop->Asked(); }

} // namespace kavrel
