// The full-disk fixture every test binary shares: while it runs, this process may not make a
// file grow beyond a small limit, so a write fails part-way (EFBIG) as on a full disk.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace kavrel_test {

// Runs fn with files limited to `bytes`; SIGXFSZ is ignored meanwhile, so that the write
// reports the failure instead of ending the process.
template <class Fn>
void WithFileSizeLimit(Fn fn, uint64_t bytes = 4096)
{
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = bytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    fn();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
}

} // namespace kavrel_test
