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
