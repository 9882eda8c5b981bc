// A bound of a test's own, for the tests of a bound: when the test is not over within its time
// (the bound under test was removed or broken, and a wait never ends), the program ends at once
// with a message naming the test, rather than hanging until ctest's own limit. The time is the
// test's own, scaled as every test time is where a machine is slower still.
#pragma once

#include "TestTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class TestDeadline {
public:
    explicit TestDeadline(std::chrono::seconds given)
    {
        const std::chrono::seconds limit = given * testtime::Factor();
        const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = t ? std::string(t->test_suite_name()) + "." + t->name() : std::string("a test");
        watch_ = std::thread([this, limit, name] {
            std::unique_lock<std::mutex> g(lock_);
            if (over_.wait_for(g, limit, [this] { return done_; })) return;
            std::fprintf(stderr, "%s: not over after %lld s; the bound it tests did not hold\n", name.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::_Exit(3);
        });
    }
    TestDeadline(const TestDeadline&) = delete;
    TestDeadline& operator=(const TestDeadline&) = delete;
    ~TestDeadline()
    {
        {
            std::lock_guard<std::mutex> g(lock_);
            done_ = true;
        }
        over_.notify_all();
        watch_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable over_;
    bool done_ = false;
    std::thread watch_;
};
