// The background thumbnail queue: an invisible control of the picture list that analyses the
// reserved files on a 10 ms timer, so that a folder with many new pictures opens at once and
// its thumbnails fill in while the user works.
//
// Three reservation levels: 2 (the current item) is served last in, first out; 1 (the visible
// items) and 0 (every appended item) first in, first out. Served entries of a first-in-first-out
// level stay until the level empties, and keep blocking a new reservation of the same file.
// While files are waiting, the main window's caption shows how many and which one is being
// served, or, after a tick that served none, which one is being read (a huge picture's read takes
// seconds to a minute, and the file served last already shows its thumbnail); its cancel item is
// enabled and its pointer is the arrow with hourglass.
//
// Files whose every candidate type is one of the library's own readers (BMP, JPEG, PNG) are read
// and measured on worker threads, the visible ones (levels 2 and 1) first and all at once, so
// that the first screen is decoded on every core the moment a folder opens; level 0 is read
// ahead only as far as the workers have room beside them, so the reads of a folder left behind
// are dropped when another one is shown. The window stays responsive by time, not by count: a
// tick stores, in the levels' order, every file a worker has finished and every file known
// already, and reads at most one other file itself, until about 8 ms of the tick are used;
// between ticks the window handles input. A huge picture (its header declares more than the
// whole-read budget) would hold a worker for seconds to a minute, and a progressive one waits
// for the huge reads' turn besides: the worker that takes one sets it aside for the huge-read
// lane, a thread of its own that reads them one at a time in the same order of need, so that
// the other files never wait behind them.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class SumnailWorkers;

class ctlSumCtrl : public QObject {
    Q_OBJECT
public:
    explicit ctlSumCtrl(QObject* parent = nullptr);
    ~ctlSumCtrl() override;

    // Worker threads that read pictures ahead of the ticks (at most 16), with the huge-read
    // lane beside them: 0 analyses every file on its tick. The default is the machine's cores,
    // at most 16.
    void SetWorkerThreads(int32_t n);
    // For tests, so that what a tick finds done does not depend on timing: FinishReads blocks
    // until the workers and the huge-read lane have finished every read handed to them;
    // PauseReads keeps them from taking the next one; PlannedReads are the files whose reads
    // wait for a worker, in the order the workers take them; SetAsideReads those waiting for
    // the huge-read lane, in the order it takes them (not the one it reads).
    void FinishReads();
    void PauseReads(bool paused);
    std::vector<int32_t> PlannedReads() const;
    std::vector<int32_t> SetAsideReads() const;
    // The reads of the process's queues that were stopped in progress (their file no longer
    // reserved, or the queue's threads ending) and so ended without a picture.
    static int64_t ReadsStopped();

    // The time of a tick's work: serving stops once this much of the tick is used.
    static constexpr int64_t kTickBudgetMicros = 8000;
    // The clock the budget is measured with, in microseconds from any origin; nullptr restores
    // the steady clock. Tests install their own.
    void SetTickClock(std::function<int64_t()> micros);

    // Empties all three levels and sets the reservation counter to 0; the timer stops at its
    // next tick.
    void SumnailClear();
    // Reserves one file on level lvl (0 to 2) unless it is already among the level's entries,
    // served entries of a first-in-first-out level included; starts the timer.
    void SumnailSet(int32_t FID, int32_t lvl = 0);
    // SumnailSet of each FID in turn, the timer restarted once at the end.
    void SumnailSetMany(const std::vector<int32_t>& FIDs, int32_t lvl = 0);
    // Replaces level lvl by the first nFID IDs of FIDs, in their order; starts the timer.
    void SumnailReSet(const std::vector<int32_t>& FIDs, int32_t nFID, int32_t lvl = 0);

    // One tick of timBackGround: serves what the time budget allows unless the catalogue is busy.
    void timBackGround_Timer();

    QTimer timBackGround;

    // Unserved entries of a level; the reservation count N is the largest of the three.
    int32_t Waiting(int32_t lvl) const;

Q_SIGNALS:
    // Raised once for every served file: RetVal is its picture-information state when it was
    // known, else the result of the analysis step.
    void SumnailGet(int32_t& FID, int32_t& RetVal);

private:
    struct Level {
        std::vector<int32_t> ids;
        // Levels 0 and 1: entries from head on that were served out of turn (a worker finished
        // them before the ones ahead); they count as served and head steps over them.
        std::vector<uint8_t> servedAhead;
        int32_t head = 0; // levels 0 and 1: the next entry to serve
        int32_t nServedAhead = 0;
        // How many entries 0 to count - 1 hold each ID, so that the duplicate check of a
        // reservation does not scan the level.
        std::unordered_map<int32_t, int32_t> present;
        int32_t Count() const { return static_cast<int32_t>(ids.size()); }
        void Clear();
        void Append(int32_t FID);
        // Levels 0 and 1: head past every entry served out of turn; the level emptied when
        // nothing waits.
        void SettleHead();
    };
    // A waiting file in serving order, with the level it waits on.
    struct Candidate {
        int32_t FID = -1;
        int32_t lvl = 0;
        bool windowRead = false; // not analysed and no worker reads it: read on the tick
    };

    void UserControl_Initialize();
    void YoyakuTake(int32_t lvl, int32_t pos);
    void YoyakuDrop(int32_t FID);
    void YoyakuCaption(const std::string& text);
    // The caption names the first of the candidates whose read a worker or the lane has in hand.
    void CaptionTheRead(const std::vector<Candidate>& cands);
    void Serve(int32_t FID, int32_t lvl);
    int32_t ReservedCount() const;
    // The position of a waiting entry of FID on a level; -1 when none.
    int32_t FindWaiting(int32_t lvl, int32_t FID) const;
    // The files the next ticks serve, in order: every waiting file of levels 2 and 1, then
    // level 0's while the workers have room; each file once.
    std::vector<Candidate> Candidates() const;
    // Hands the candidates to the workers, in serving order, and drops the reads of every
    // other file; returns the candidates.
    std::vector<Candidate> TopUpWorkers();
    bool IsReserved(int32_t FID) const;
    int64_t Now() const;

    Level levels_[3];
    std::unique_ptr<SumnailWorkers> workers_;
    std::function<int64_t()> clock_;
    bool refreshDue_ = false; // the caption changed since the main window last painted it
};
