// The time a test allows what it waits for, on a machine busy on every core (four times as many
// busy programs as cores, and disks at work, under the sanitizers). One rule for every test:
//  - A wait for an event (a window shown, a process started or ended, an answer) waits on the
//    event itself; its limit (EventMs) only ends a test whose event never comes, so it is long.
//  - A bound of the program under test (a closing's 300 ms) is never stretched: the test checks
//    that nothing happens before it, and allows a margin past it (MarginMs) for a busy machine
//    to act once it has passed.
// Both are set for the busy machine above and multiplied by KAVREL_TEST_TIME_FACTOR (a whole
// number, 1 when unset) where a machine is slower still (valgrind, an emulator, a debugger).
#pragma once

#include <chrono>
#include <cstdlib>

namespace testtime {

inline int Factor()
{
    static const int factor = [] {
        const char* v = std::getenv("KAVREL_TEST_TIME_FACTOR");
        const long n = v && *v ? std::strtol(v, nullptr, 10) : 1;
        return n < 1 ? 1 : n > 1000 ? 1000 : static_cast<int>(n);
    }();
    return factor;
}

// A time of the tests' own, scaled.
inline int Ms(int ms) { return ms * Factor(); }
inline std::chrono::milliseconds Scaled(std::chrono::milliseconds d) { return d * Factor(); }

// The limit of a wait for an event that comes at once on an idle machine.
inline int EventMs() { return Ms(60000); }
inline std::chrono::seconds EventLimit() { return std::chrono::seconds(EventMs() / 1000); }
// How long past a bound under test a busy machine may take to act on it: a few seconds, short of
// the longer bounds the programs keep where no test shortens them (10 s), which a test of a
// shortened bound must still tell from its own.
inline int MarginMs() { return Ms(5000); }

} // namespace testtime
