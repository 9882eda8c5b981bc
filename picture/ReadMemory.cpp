#include "ReadMemory.h"

#include "MemoryFacts.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

struct Ledger {
    std::mutex mutex;
    std::condition_variable changed; // memory given back, the order moved, or a waiter may give up
    int64_t reserved = 0;
    uint64_t nextTicket = 0;
    std::deque<uint64_t> waiting; // the tickets of the reads that wait, in the order they asked
};

// Never destroyed: a read may still give its memory back while the program ends.
Ledger& TheLedger()
{
    static Ledger* const l = new Ledger;
    return *l;
}

// The memory fact can grow while nothing is given back (another program ends): the first waiter
// weighs again this often, and every waiter asks whether to give up.
constexpr auto kWeighAgain = std::chrono::milliseconds(100);

thread_local int32_t t_held = 0;
thread_local ReadWaitAbandon* t_abandon = nullptr;
thread_local ReadMemoryWatch* t_watch = nullptr;

} // namespace

ReadReservation::ReadReservation(int64_t need, const std::function<bool()>& abandon)
{
    if (need <= 0 || !platform::MemoryWeighs(need)) {
        held_ = true;
        return;
    }
    Ledger& l = TheLedger();
    std::unique_lock lock(l.mutex);
    if (t_held > 0) {
        held_ = platform::MemoryHoldsBeside(need, l.reserved);
        refused_ = !held_;
    } else {
        const auto givenUp = [&] { return abandon ? abandon() : ReadWaitAbandon::Asked(); };
        const uint64_t ticket = l.nextTicket++;
        l.waiting.push_back(ticket);
        for (;;) {
            if (givenUp()) break;
            if (l.waiting.front() == ticket) {
                if (platform::MemoryHoldsBeside(need, l.reserved)) {
                    held_ = true;
                    break;
                }
                if (l.reserved == 0) {
                    refused_ = true;
                    break;
                }
            }
            l.changed.wait_for(lock, kWeighAgain);
        }
        std::erase(l.waiting, ticket);
        // The next in order may fit too, or be refused now.
        l.changed.notify_all();
    }
    if (held_) {
        bytes_ = need;
        l.reserved += need;
        ++t_held;
    }
    lock.unlock();
    if (!held_) ReadMemoryWatch::NoteShort();
}

ReadReservation::~ReadReservation()
{
    if (bytes_ == 0) return;
    Ledger& l = TheLedger();
    std::lock_guard lock(l.mutex);
    l.reserved -= bytes_;
    --t_held;
    l.changed.notify_all();
}

int32_t ReadReservation::Waiting()
{
    Ledger& l = TheLedger();
    std::lock_guard lock(l.mutex);
    return static_cast<int32_t>(l.waiting.size());
}

int64_t ReadReservation::Reserved()
{
    Ledger& l = TheLedger();
    std::lock_guard lock(l.mutex);
    return l.reserved;
}

void ReadReservation::WakeWaiters()
{
    Ledger& l = TheLedger();
    // Under the lock, so that a waiter between its look at its reason to give up and its wait is
    // not passed by.
    std::lock_guard lock(l.mutex);
    l.changed.notify_all();
}

ReadWaitAbandon::ReadWaitAbandon(std::function<bool()> abandon) : abandon_(std::move(abandon)), outer_(t_abandon)
{
    t_abandon = this;
}

ReadWaitAbandon::~ReadWaitAbandon() { t_abandon = outer_; }

bool ReadWaitAbandon::Asked() { return t_abandon && t_abandon->abandon_ && t_abandon->abandon_(); }

ReadMemoryWatch::ReadMemoryWatch() : outer_(t_watch) { t_watch = this; }

ReadMemoryWatch::~ReadMemoryWatch() { t_watch = outer_; }

void ReadMemoryWatch::NoteShort()
{
    for (ReadMemoryWatch* w = t_watch; w; w = w->outer_) w->short_ = true;
}
