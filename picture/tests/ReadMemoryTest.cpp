// The one reservation of memory for every read in flight: reads side by side never hold more
// than the memory figure together, a read that does not fit waits its turn (in the order the
// reads asked), one that no moment could hold is refused, and a wait can be given up. The test
// build's memory figure (MemoryLimit.h) weighs every need, small ones too.
#include "ReadMemory.h"

#include "MemoryLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kFigure = 100'000;

class ReadMemory : public ::testing::Test {
protected:
    void SetUp() override { platform::SetAvailableMemoryForTests(kFigure); }
    void TearDown() override { platform::SetAvailableMemoryForTests(std::nullopt); }
};

// Until `n` reads wait, or `done` says the ones watched are over.
void UntilWaiting(int32_t n, const std::atomic<bool>& done)
{
    while (ReadReservation::Waiting() < n && !done) std::this_thread::yield();
}

} // namespace

// A read that fits beside the others starts at once; one that does not waits until memory is
// given back, and is refused only when nothing else is held and it still does not fit.
TEST_F(ReadMemory, AReadWaitsForTheMemoryOthersHoldAndIsRefusedOnlyAlone)
{
    struct Case {
        const char* what;
        int64_t held, need;
        bool waits, heldInTheEnd;
    };
    const Case cases[] = {
        {"fits beside", 40'000, 60'000, false, true},
        {"fits once the other is done", 60'000, 60'000, true, true},
        {"fits alone only", 1, kFigure, true, true},
        {"no moment holds it, beside another", 10'000, kFigure + 1, true, false},
        {"no moment holds it, alone", 0, kFigure + 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<ReadReservation> other;
        if (c.held > 0) other.emplace(c.held);
        std::atomic<bool> done{false};
        bool held = false, refused = false;
        std::thread reader([&] {
            const ReadReservation mine(c.need);
            held = mine.Held();
            refused = mine.Refused();
            done = true;
        });
        UntilWaiting(1, done);
        EXPECT_EQ(!done, c.waits);
        other.reset();
        reader.join();
        EXPECT_EQ(held, c.heldInTheEnd);
        EXPECT_EQ(refused, !c.heldInTheEnd);
        EXPECT_EQ(ReadReservation::Reserved(), 0);
        EXPECT_EQ(ReadReservation::Waiting(), 0);
    }
}

// A read that waits is never passed by a later one that would fit: a large read is not starved
// by a stream of smaller ones. Once memory is given back both go, in order. The two cannot be
// held together, so the smaller one starts only once the larger one is over: the order each
// notes while it holds its memory is the order they were given it.
TEST_F(ReadMemory, ReadsGoInTheOrderTheyAsked)
{
    std::optional<ReadReservation> first(std::in_place, 60'000);
    std::atomic<int> order{0};
    std::atomic<int> largeAt{-1}, smallAt{-1};
    std::atomic<bool> done{false};
    std::thread large([&] {
        const ReadReservation mine(70'000); // 60,000 + 70,000: waits
        largeAt = order++;
        EXPECT_TRUE(mine.Held());
    });
    UntilWaiting(1, done);
    std::thread small([&] {
        const ReadReservation mine(40'000); // 60,000 + 40,000 would fit; 70,000 + 40,000 not
        smallAt = order++;
        EXPECT_TRUE(mine.Held());
    });
    UntilWaiting(2, done);
    EXPECT_EQ(ReadReservation::Waiting(), 2);
    EXPECT_EQ(order.load(), 0);
    first.reset();
    large.join();
    small.join();
    EXPECT_LT(largeAt.load(), smallAt.load());
}

// Many reads on many threads, each holding its memory for a while: what they hold together
// never passes the figure, and every read is made.
TEST_F(ReadMemory, ReadsSideBySideNeverHoldMoreThanTheFigure)
{
    std::atomic<int64_t> inside{0}, most{0};
    std::atomic<int32_t> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<uint32_t>(t));
            for (int i = 0; i < 40; ++i) {
                const int64_t need = 10'000 + static_cast<int64_t>(random() % 80'000);
                const ReadReservation mine(need);
                ASSERT_TRUE(mine.Held());
                const int64_t now = inside += need;
                for (int64_t seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                std::this_thread::yield();
                inside -= need;
                ++made;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(made.load(), 8 * 40);
    EXPECT_LE(most.load(), kFigure);
    EXPECT_EQ(ReadReservation::Reserved(), 0);
}

// A wait ends without the memory once its reason to give up (its own, or its thread's scope)
// answers true; the thread's watch notes the read as short of memory, which a refusal is too.
// A reservation inside one the thread holds never waits for itself.
TEST_F(ReadMemory, AWaitCanBeGivenUpAndTheWatchNotesReadsShortOfMemory)
{
    for (const bool scope : {false, true}) {
        SCOPED_TRACE(scope ? "the thread's scope" : "its own");
        std::optional<ReadReservation> other(std::in_place, 60'000);
        std::atomic<bool> giveUp{false}, done{false};
        bool held = true, refused = true, noted = false;
        std::thread reader([&] {
            const ReadMemoryWatch watch;
            {
                const auto asked = [&] { return giveUp.load(); };
                std::optional<ReadWaitAbandon> abandon;
                if (scope) abandon.emplace(asked);
                const ReadReservation mine(60'000, scope ? std::function<bool()>{} : asked);
                held = mine.Held();
                refused = mine.Refused();
            }
            noted = watch.Short();
            done = true;
        });
        UntilWaiting(1, done);
        giveUp = true;
        ReadReservation::WakeWaiters();
        reader.join();
        EXPECT_FALSE(held);
        EXPECT_FALSE(refused);
        EXPECT_TRUE(noted);
        EXPECT_EQ(ReadReservation::Waiting(), 0);
    }
    {
        const ReadMemoryWatch watch;
        EXPECT_TRUE(ReadReservation(kFigure + 1).Refused());
        EXPECT_TRUE(watch.Short());
    }
    const ReadMemoryWatch watch;
    {
        const ReadReservation outer(60'000);
        const ReadReservation inner(30'000);
        EXPECT_TRUE(inner.Held());
        EXPECT_EQ(ReadReservation::Reserved(), 90'000);
        EXPECT_TRUE(ReadReservation(20'000).Refused());
    }
    EXPECT_TRUE(ReadReservation(kFigure).Held());
}
