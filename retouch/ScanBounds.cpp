// The scanner's closing bound (ScanChannel.h), which the test build lets a test shorten, so that
// a test of the bound ends in moments, and fails in moments when the bound is gone.
#include "ScanChannel.h"
#include "modTwain.h"

#include <atomic>

namespace twain {

#ifdef KAVREL_TEST_HOOKS

namespace {
std::atomic<int64_t> g_boundMs{0};
}

std::chrono::milliseconds ScanCloseBound()
{
    const int64_t ms = g_boundMs.load();
    return ms > 0 ? std::chrono::milliseconds(ms) : channel::kCloseBound;
}

void SetScanCloseBoundForTests(std::chrono::milliseconds bound) { g_boundMs = bound.count(); }

#else

std::chrono::milliseconds ScanCloseBound() { return channel::kCloseBound; }

#endif

} // namespace twain
