// The memory of the reads in flight: one reservation for every read of the process (the
// thumbnail queue's workers and its huge-read lane, the viewer, conversion, printing, the
// clipboard, Retouch's open). Each read weighs its need against the one memory fact
// (platform::MemoryHoldsBeside) less what the reads already running were promised, so that reads
// side by side never add up to more than the process may take, where each alone would fit.
//
// The ledger lives here, in the programs: the image library carries its own copy of the host
// module and keeps its own check of a single read, which the programs' reservations come before.
#pragma once

#include <cstdint>
#include <functional>

// Held around one read. A need the rule does not weigh (platform::MemoryWeighs: up to 16 MiB)
// is taken at once and counted nowhere. Any other starts when it fits beside the needs held, in
// the order the reads asked (a read never passes one that waits before it, so that a large one
// is not starved by smaller ones); until then it waits. It is refused only where no moment could
// hold it: nothing else is held and it still does not fit. A wait ends without the memory once
// `abandon` answers true (none given: the thread's ReadWaitAbandon), asked when the wait starts,
// whenever memory is given back, after WakeWaiters, and at least every tenth of a second. A
// thread that holds a reservation already never waits for another (it would wait for itself):
// the inner one is weighed beside the others and refused where it does not fit.
//
// Take it after the huge reads' turn (HugeReadTurn), never before: a thread that holds the turn
// may wait here, so no thread may hold memory here and wait for the turn.
class ReadReservation {
public:
    explicit ReadReservation(int64_t need, const std::function<bool()>& abandon = nullptr);
    ~ReadReservation();
    // The read may start.
    bool Held() const { return held_; }
    // No moment could hold the need: the read is not made, and it says nothing of the file.
    bool Refused() const { return refused_; }
    // How many reads wait at this moment (tests see a read wait without timing it), and the
    // bytes the reads in flight hold.
    static int32_t Waiting();
    static int64_t Reserved();
    // Has every waiter ask its `abandon` again (call it after making one answer true).
    static void WakeWaiters();
    ReadReservation(const ReadReservation&) = delete;
    ReadReservation& operator=(const ReadReservation&) = delete;

private:
    int64_t bytes_ = 0; // counted in the ledger: given back by the destructor
    bool held_ = false;
    bool refused_ = false;
};

// While it lives, the waits of this thread's reads that bring no reason of their own to give up
// (reservations and the huge reads' turn) give up once `abandon` answers true: the queue's
// workers set it for the file they read, so that a file no longer wanted, or the queue's end,
// never waits for memory. Scopes nest; the innermost counts.
class ReadWaitAbandon {
public:
    explicit ReadWaitAbandon(std::function<bool()> abandon);
    ~ReadWaitAbandon();
    // Whether the innermost scope of this thread answers true (false without one).
    static bool Asked();
    ReadWaitAbandon(const ReadWaitAbandon&) = delete;
    ReadWaitAbandon& operator=(const ReadWaitAbandon&) = delete;

private:
    std::function<bool()> abandon_;
    ReadWaitAbandon* outer_ = nullptr;
};

// While it lives, notes whether a read of this thread was not made for want of memory (its
// reservation refused or its wait given up): a read that gives no picture then says nothing of
// the file, which stays to be read again when memory allows. Watches nest; each sees the reads
// made while it lives.
class ReadMemoryWatch {
public:
    ReadMemoryWatch();
    ~ReadMemoryWatch();
    bool Short() const { return short_; }
    // Called by a reservation that is not held: every watch of the thread notes it.
    static void NoteShort();
    ReadMemoryWatch(const ReadMemoryWatch&) = delete;
    ReadMemoryWatch& operator=(const ReadMemoryWatch&) = delete;

private:
    bool short_ = false;
    ReadMemoryWatch* outer_ = nullptr;
};
