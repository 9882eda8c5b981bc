#include "ctlSumCtrl.h"

#include "Dib.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "LibraryBinding.h"
#include "ReadMemory.h"
#include "ReadStop.h"
#include "SumnailSeams.h"
#include "modPicLoad.h"
#include "modPicTypeCtrl.h"
#include "modStdLib.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>

// Reads and measures pictures for the queue on threads of its own. A job is made and planned on
// the window thread and its result taken back there; only the job's fields below the mutex are
// shared.
//
// A huge picture (above the whole-read budget, SumnailReadWeight) takes seconds to a minute to
// read even reduced, and a progressive one also waits for the huge reads' turn: the worker that
// takes one weighs its header and sets it aside for the huge-read lane, a thread of its own that
// reads such files one at a time, most needed first, while the workers go on with the others.
// The lane waits for the turn where the read needs it, so that no worker ever does; its wait is
// given up when the job is dropped or the workers stop.
class SumnailWorkers {
public:
    struct Job {
        int32_t FID = -1;
        std::string path;
        std::vector<int32_t> types; // candidate types, all read by the library's own readers
        // Written under the mutex: a worker or the lane took it (started), finished it (done,
        // with rec and dib), or the window thread no longer wants it (dropped: the thread that
        // has it frees it). A huge one waits in the lane (setAside) until the lane takes it, in
        // the order of the plan's rank.
        PicInfoRec rec{};
        DibHandle dib = 0;
        // No picture came only because memory was short: the file is left to be read again.
        bool memoryShort = false;
        bool started = false;
        bool done = false;
        std::atomic<bool> dropped{false}; // also asked by the lane's wait for the turn
        std::atomic<bool> huge{false};    // also asked by the window thread's planning
        bool setAside = false;
        bool turn = false; // its read takes the huge reads' turn
        size_t rank = 0;
        // Asked once nobody will take the read's picture: the job dropped or the queue ending.
        // The read in progress then ends at its next look, without a picture, where a huge one
        // would hold its thread and its memory for seconds to a minute.
        kavrel::ReadStopRequest stop;
    };

    explicit SumnailWorkers(int32_t threads)
    {
        for (int32_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
        lane_ = std::thread([this] { RunLane(); });
    }
    ~SumnailWorkers()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            stopping_ = true;
        }
        // The reads in progress end without waiting for their pictures (a dropped job's read was
        // stopped when it was dropped).
        for (auto& [fid, job] : jobs_) job->stop.Ask();
        cv_.notify_all();
        HugeReadTurn::WakeWaiters();
        ReadReservation::WakeWaiters();
        for (std::thread& t : threads_) t.join();
        lane_.join();
        for (auto& [fid, job] : jobs_) FreeDib(job->dib);
    }
    int32_t Threads() const { return static_cast<int32_t>(threads_.size()); }

    // Window thread: the job of a file, nullptr when there is none.
    std::shared_ptr<Job> Find(int32_t FID) const
    {
        const auto it = jobs_.find(FID);
        return it == jobs_.end() ? nullptr : it->second;
    }
    bool Done(const Job& job) const
    {
        std::lock_guard lock(mutex_);
        return job.done;
    }
    // Window thread: whether a worker or the lane has the file's read in hand (for the lane: its
    // wait for the huge reads' turn too).
    bool Reading(int32_t FID) const
    {
        const auto it = jobs_.find(FID);
        if (it == jobs_.end()) return false;
        std::lock_guard lock(mutex_);
        return it->second->started && !it->second->done;
    }
    // Window thread: whether the file's read is the huge-read lane's.
    bool Huge(int32_t FID) const
    {
        const auto it = jobs_.find(FID);
        return it != jobs_.end() && it->second->huge;
    }
    // Window thread: a job for the file, read once a Plan names it.
    void Add(int32_t FID, std::string path, std::vector<int32_t> types)
    {
        auto job = std::make_shared<Job>();
        job->FID = FID;
        job->path = std::move(path);
        job->types = std::move(types);
        jobs_[FID] = job;
    }
    // Window thread: the files whose reads are wanted, most needed first. Jobs not yet taken
    // are read in that order, the lane's in that order too; those no longer wanted are dropped
    // before a thread spends time on them. Reads already under way finish, and their results
    // stay for their file's turn.
    void Plan(const std::vector<int32_t>& wanted)
    {
        {
            std::lock_guard lock(mutex_);
            for (const auto& job : pending_) job->dropped = true;
            pending_.clear();
            for (const auto& job : aside_) job->dropped = true;
            for (size_t i = 0; i < wanted.size(); ++i) {
                const auto it = jobs_.find(wanted[i]);
                if (it == jobs_.end() || it->second->started) continue;
                Job& job = *it->second;
                job.dropped = false;
                job.rank = i;
                if (!job.setAside) pending_.push_back(it->second);
            }
            std::erase_if(aside_, [](const std::shared_ptr<Job>& job) { return job->dropped.load(); });
            idle_.notify_all();
        }
        std::vector<int32_t> forgotten;
        for (const auto& [fid, job] : jobs_)
            if (job->dropped) forgotten.push_back(fid);
        for (int32_t fid : forgotten) jobs_.erase(fid);
        cv_.notify_all();
    }
    // Window thread: takes the finished job out (its picture is then the caller's).
    void Take(int32_t FID) { jobs_.erase(FID); }
    // Window thread: forgets the job; its picture is freed now or when its thread finishes.
    void Drop(int32_t FID)
    {
        const auto it = jobs_.find(FID);
        if (it == jobs_.end()) return;
        const std::shared_ptr<Job> job = it->second;
        jobs_.erase(it);
        bool lanesTurn = false, reading = false, finished = false;
        {
            std::lock_guard lock(mutex_);
            finished = job->done;
            if (!finished) {
                job->dropped = true;
                job->stop.Ask();
                std::erase(pending_, job);
                std::erase(aside_, job);
                lanesTurn = job->started && job->turn;
                reading = job->started;
                idle_.notify_all();
            }
        }
        // The lane may be waiting for the huge reads' turn to read it, any thread for memory.
        if (lanesTurn) HugeReadTurn::WakeWaiters();
        if (reading) ReadReservation::WakeWaiters();
        if (finished) FreeDib(job->dib);
    }
    template <class Fn>
    void DropIf(Fn unwanted)
    {
        std::vector<int32_t> drop;
        for (const auto& [fid, job] : jobs_)
            if (unwanted(fid)) drop.push_back(fid);
        for (int32_t fid : drop) Drop(fid);
    }
    // Window thread: the files whose reads wait for a worker, in the order they are taken.
    std::vector<int32_t> Waiting() const
    {
        std::lock_guard lock(mutex_);
        std::vector<int32_t> out;
        for (const auto& job : pending_) out.push_back(job->FID);
        return out;
    }
    // Window thread: the files set aside for the huge-read lane, in the order it takes them.
    std::vector<int32_t> SetAside() const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<Job>> aside = aside_;
        std::stable_sort(aside.begin(), aside.end(), [](const auto& a, const auto& b) { return a->rank < b->rank; });
        std::vector<int32_t> out;
        for (const auto& job : aside) out.push_back(job->FID);
        return out;
    }
    void Pause(bool paused)
    {
        {
            std::lock_guard lock(mutex_);
            paused_ = paused;
        }
        cv_.notify_all();
    }
    // Blocks until no job is being read and none waits, in the lane neither (while paused:
    // none is being read).
    void Finish()
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return ((pending_.empty() && aside_.empty()) || paused_) && running_ == 0; });
    }

    static void FreeDib(DibHandle dib)
    {
        if (dib) KAVREL(PicIO_DibFree)(dib);
    }
    // Reads that ended without a picture because they were stopped, in the process.
    static int64_t Stopped() { return readsStopped_.load(); }

private:
    // The workers: each takes the next job of the plan, and reads it unless its header tells a
    // huge picture, which it sets aside for the lane.
    void Run()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] { return stop_ || (!paused_ && !pending_.empty()); });
                if (stop_) return;
                job = std::move(pending_.front());
                pending_.pop_front();
                if (job->dropped) {
                    idle_.notify_all();
                    continue;
                }
                job->started = true;
                ++running_;
            }
            bool huge = false, turn = false;
            const std::string host = platform::HostPath(job->path);
            for (int32_t id : job->types) {
                const SumnailReadWeight weight = WeighSumnailRead(host, id);
                huge = huge || weight != SumnailReadWeight::Ordinary;
                turn = turn || weight == SumnailReadWeight::HugeWithTurn;
            }
            if (huge) {
                std::lock_guard lock(mutex_);
                --running_;
                job->started = false;
                job->huge = true;
                job->turn = turn;
                if (!job->dropped) {
                    job->setAside = true;
                    aside_.push_back(job);
                }
                idle_.notify_all();
                cv_.notify_all();
                continue;
            }
            PicInfoRec rec{};
            bool memoryShort = false;
            const DibHandle dib = Read(*job, rec, memoryShort);
            Complete(*job, rec, dib, memoryShort);
        }
    }

    // The huge-read lane: the set-aside job of the best rank, one at a time.
    void RunLane()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] { return stop_ || (!paused_ && !aside_.empty()); });
                if (stop_) return;
                const auto best = std::min_element(aside_.begin(), aside_.end(),
                                                   [](const auto& a, const auto& b) { return a->rank < b->rank; });
                job = std::move(*best);
                aside_.erase(best);
                job->setAside = false;
                job->started = true;
                ++running_;
            }
            PicInfoRec rec{};
            DibHandle dib = 0;
            bool memoryShort = false;
            {
                const HugeReadTurn turn(job->turn, [&] { return stopping_.load() || job->dropped.load(); });
                if (!job->turn || turn.Held()) dib = Read(*job, rec, memoryShort);
                else memoryShort = true;
            }
            Complete(*job, rec, dib, memoryShort);
        }
    }

    // The type trial of the analysis, for types whose readers are the library's own; a read
    // stopped (Job::stop) tries no other type. A wait for memory is given up once the file is no
    // longer wanted or the workers stop; memoryShort: no picture came only for want of memory.
    DibHandle Read(const Job& job, PicInfoRec& rec, bool& memoryShort)
    {
        InitPicInfo(rec);
        rec.FID = job.FID;
        DibHandle dib = 0;
        const ReadWaitAbandon abandon([this, &job] { return stopping_.load() || job.dropped.load(); });
        const ReadMemoryWatch watch;
        try {
            if (IsFileExist(job.path))
                for (int32_t id : job.types) {
                    rec.PicTypeNo = id;
                    dib = MakeSumnailDib(job.path, 64, rec, job.stop.Flag());
                    if (dib) break;
                    if (job.stop.Asked()) {
                        ++readsStopped_;
                        break;
                    }
                }
        } catch (...) {
            FreeDib(dib);
            dib = 0;
        }
        memoryShort = !dib && watch.Short();
        return dib;
    }

    void Complete(Job& job, const PicInfoRec& rec, DibHandle dib, bool memoryShort)
    {
        std::lock_guard lock(mutex_);
        --running_;
        if (job.dropped) {
            FreeDib(dib);
        } else {
            job.rec = rec;
            job.dib = dib;
            job.memoryShort = memoryShort;
            job.done = true;
        }
        idle_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable idle_;
    std::deque<std::shared_ptr<Job>> pending_;
    std::vector<std::shared_ptr<Job>> aside_; // the lane's, in the order they were set aside
    int32_t running_ = 0;
    bool stop_ = false;
    std::atomic<bool> stopping_{false}; // stop_, for the lane's wait for the turn
    bool paused_ = false;
    std::vector<std::thread> threads_;
    std::thread lane_;
    std::unordered_map<int32_t, std::shared_ptr<Job>> jobs_; // window thread only
    static inline std::atomic<int64_t> readsStopped_{0};
};

namespace {

// One worker per core the process may run on (its affinity mask: taskset or a container may
// give it fewer than the machine has), at most 16.
int32_t DefaultWorkerThreads()
{
    return std::clamp(platform::host::UsableCores(), 1, 16);
}

// True when every candidate type of the file is read by the library's own readers, which
// may run on any thread.
bool WorkerCanRead(const std::string& path, std::vector<int32_t>& types)
{
    types.clear();
    if (path.empty() || ListPicTypesOfFile(types, path) < 1) return false;
    return std::all_of(types.begin(), types.end(), [](int32_t id) { return id == 1 || id == 2 || id == 6; });
}

// Level 0 is looked at this far ahead when no worker reads ahead.
constexpr size_t kAheadWithoutWorkers = 8;
// The most candidates of levels 2 and 1 a tick looks at.
constexpr size_t kMostVisible = 1024;

} // namespace

void ctlSumCtrl::Level::Clear()
{
    ids.clear();
    ids.shrink_to_fit();
    servedAhead.clear();
    servedAhead.shrink_to_fit();
    head = 0;
    nServedAhead = 0;
    present.clear();
}

void ctlSumCtrl::Level::Append(int32_t FID)
{
    ids.push_back(FID);
    servedAhead.push_back(0);
    ++present[FID];
}

void ctlSumCtrl::Level::SettleHead()
{
    while (head < Count() && servedAhead[static_cast<size_t>(head)]) {
        servedAhead[static_cast<size_t>(head)] = 0;
        --nServedAhead;
        ++head;
    }
    if (head >= Count()) Clear();
}

ctlSumCtrl::ctlSumCtrl(QObject* parent) : QObject(parent)
{
    UserControl_Initialize();
    connect(&timBackGround, &QTimer::timeout, this, [this] { timBackGround_Timer(); });
}

ctlSumCtrl::~ctlSumCtrl() = default;

void ctlSumCtrl::SetWorkerThreads(int32_t n)
{
    workers_.reset();
    n = std::clamp(n, 0, 16);
    if (n > 0) workers_ = std::make_unique<SumnailWorkers>(n);
}

void ctlSumCtrl::FinishReads()
{
    if (workers_) workers_->Finish();
}

void ctlSumCtrl::PauseReads(bool paused)
{
    if (workers_) workers_->Pause(paused);
}

std::vector<int32_t> ctlSumCtrl::PlannedReads() const { return workers_ ? workers_->Waiting() : std::vector<int32_t>{}; }

std::vector<int32_t> ctlSumCtrl::SetAsideReads() const { return workers_ ? workers_->SetAside() : std::vector<int32_t>{}; }

int64_t ctlSumCtrl::ReadsStopped() { return SumnailWorkers::Stopped(); }

void ctlSumCtrl::SetTickClock(std::function<int64_t()> micros) { clock_ = std::move(micros); }

int64_t ctlSumCtrl::Now() const
{
    if (clock_) return clock_();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void ctlSumCtrl::UserControl_Initialize()
{
    timBackGround.setInterval(10);
    for (Level& l : levels_) l.Clear();
    SetWorkerThreads(DefaultWorkerThreads());
}

void ctlSumCtrl::SumnailClear()
{
    for (Level& l : levels_) l.Clear();
    SumnailCatalogue().SetYoyakuCount(0);
}

void ctlSumCtrl::SumnailSet(int32_t FID, int32_t lvl)
{
    if (lvl < 0 || lvl > 2) return;
    Level& l = levels_[lvl];
    if (l.present.count(FID) != 0) return;
    timBackGround.start();
    l.Append(FID);
    // A file reserved as visible or current is read from now on, not from the next tick.
    if (lvl >= 1) TopUpWorkers();
}

void ctlSumCtrl::SumnailSetMany(const std::vector<int32_t>& FIDs, int32_t lvl)
{
    if (lvl < 0 || lvl > 2) return;
    Level& l = levels_[lvl];
    l.ids.reserve(l.ids.size() + FIDs.size());
    l.servedAhead.reserve(l.servedAhead.size() + FIDs.size());
    l.present.reserve(l.present.size() + FIDs.size());
    bool added = false;
    for (int32_t FID : FIDs) {
        if (l.present.count(FID) != 0) continue;
        l.Append(FID);
        added = true;
    }
    if (!added) return;
    timBackGround.start();
    if (lvl >= 1) TopUpWorkers();
}

void ctlSumCtrl::SumnailReSet(const std::vector<int32_t>& FIDs, int32_t nFID, int32_t lvl)
{
    if (lvl < 0 || lvl > 2) return;
    Level& l = levels_[lvl];
    const int32_t n = std::clamp<int64_t>(nFID, 0, static_cast<int64_t>(FIDs.size()));
    // The list repaints often with the same files still waiting: the level stays as it is and
    // the workers' plan with it.
    if (n > 0 && l.head == 0 && l.nServedAhead == 0 && l.Count() == n && std::equal(l.ids.begin(), l.ids.end(), FIDs.begin())) {
        timBackGround.start();
        return;
    }
    l.Clear();
    l.ids.reserve(static_cast<size_t>(n));
    l.servedAhead.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) l.Append(FIDs[static_cast<size_t>(i)]);
    timBackGround.start();
    // The files of a folder just shown are decoded on every worker at once.
    if (lvl >= 1) TopUpWorkers();
}

int32_t ctlSumCtrl::Waiting(int32_t lvl) const
{
    if (lvl < 0 || lvl > 2) return 0;
    const Level& l = levels_[lvl];
    return lvl == 2 ? l.Count() : l.Count() - l.head - l.nServedAhead;
}

int32_t ctlSumCtrl::ReservedCount() const { return std::max({Waiting(0), Waiting(1), Waiting(2)}); }

void ctlSumCtrl::timBackGround_Timer()
{
    if (SumnailCatalogue().BusyFlg()) return;
    const int64_t start = Now();
    IMainWindowStatus& win = MainWindowStatus();
    win.SetMousePointer(vbArrowHourglass);
    ISumnailCatalogue& cat = SumnailCatalogue();
    bool readHere = false;
    // The clock is looked at only after the first file is served: planning the tick may use
    // the whole budget on a loaded machine, and every tick must still make progress.
    bool servedOne = false;
    const std::vector<Candidate> cands = TopUpWorkers();
    for (const Candidate& c : cands) {
        if (servedOne && Now() - start >= kTickBudgetMicros) break;
        const int32_t pos = FindWaiting(c.lvl, c.FID);
        if (pos < 0) continue; // served already, from a higher level
        const auto job = workers_ ? workers_->Find(c.FID) : nullptr;
        if (job && !workers_->Done(*job)) continue; // still being read
        if (!job && cat.FL_GetPmd(c.FID) < 0) {
            // To be read: by a worker, from the next tick's planning on, or here, one file per tick.
            if (!c.windowRead || readHere) continue;
            readHere = true;
        }
        YoyakuTake(c.lvl, pos);
        servedOne = true;
    }
    if (Waiting(0) + Waiting(1) + Waiting(2) == 0) {
        timBackGround.stop();
        win.SetMousePointer(vbDefault);
        YoyakuCaption("");
    } else if (!servedOne) {
        CaptionTheRead(cands);
    }
    TopUpWorkers();
    // The caption's labels are painted once for all the files of the tick.
    if (refreshDue_) {
        refreshDue_ = false;
        win.Refresh();
    }
}

int32_t ctlSumCtrl::FindWaiting(int32_t lvl, int32_t FID) const
{
    const Level& l = levels_[lvl];
    if (l.present.count(FID) == 0) return -1;
    if (lvl == 2) {
        for (int32_t i = l.Count() - 1; i >= 0; --i)
            if (l.ids[static_cast<size_t>(i)] == FID) return i;
        return -1;
    }
    for (int32_t i = l.head; i < l.Count(); ++i)
        if (l.ids[static_cast<size_t>(i)] == FID && !l.servedAhead[static_cast<size_t>(i)]) return i;
    return -1;
}

std::vector<ctlSumCtrl::Candidate> ctlSumCtrl::Candidates() const
{
    std::vector<Candidate> out;
    std::unordered_set<int32_t> seen;
    auto consider = [&](int32_t FID, int32_t lvl) {
        if (seen.insert(FID).second) out.push_back({FID, lvl, false});
    };
    const Level& l2 = levels_[2];
    for (int32_t i = l2.Count() - 1; i >= 0 && out.size() < kMostVisible; --i) consider(l2.ids[static_cast<size_t>(i)], 2);
    const Level& l1 = levels_[1];
    for (int32_t i = l1.head; i < l1.Count() && out.size() < kMostVisible; ++i)
        if (!l1.servedAhead[static_cast<size_t>(i)]) consider(l1.ids[static_cast<size_t>(i)], 1);
    // Level 0 only as far as the workers have room beside the visible files: when another
    // folder is shown, the reads of the one left behind give way. The huge-read lane's files
    // take no worker's room.
    const size_t room = workers_ ? static_cast<size_t>(2 * workers_->Threads()) : kAheadWithoutWorkers;
    size_t inLane = 0;
    if (workers_)
        for (const Candidate& c : out) inLane += workers_->Huge(c.FID) ? 1 : 0;
    const Level& l0 = levels_[0];
    for (int32_t i = l0.head; i < l0.Count() && out.size() - inLane < room && out.size() < kMostVisible; ++i) {
        if (l0.servedAhead[static_cast<size_t>(i)]) continue;
        const int32_t FID = l0.ids[static_cast<size_t>(i)];
        if (seen.count(FID) != 0) continue;
        consider(FID, 0);
        if (workers_ && workers_->Huge(FID)) ++inLane;
    }
    return out;
}

bool ctlSumCtrl::IsReserved(int32_t FID) const
{
    for (const Level& l : levels_)
        if (l.present.count(FID) != 0) return true;
    return false;
}

std::vector<ctlSumCtrl::Candidate> ctlSumCtrl::TopUpWorkers()
{
    std::vector<Candidate> cands = Candidates();
    ISumnailCatalogue& cat = SumnailCatalogue();
    if (!workers_) {
        for (Candidate& c : cands) c.windowRead = cat.FL_GetPmd(c.FID) < 0;
        return cands;
    }
    workers_->DropIf([this](int32_t FID) { return !IsReserved(FID); });
    std::vector<int32_t> wanted;
    std::vector<int32_t> types;
    for (Candidate& c : cands) {
        if (workers_->Find(c.FID)) {
            wanted.push_back(c.FID);
            continue;
        }
        if (cat.FL_GetPmd(c.FID) >= 0) continue;
        const std::string path = cat.FL_GetPath(c.FID);
        if (WorkerCanRead(path, types)) {
            workers_->Add(c.FID, path, types);
            wanted.push_back(c.FID);
        } else {
            c.windowRead = true;
        }
    }
    workers_->Plan(wanted);
    return cands;
}

void ctlSumCtrl::YoyakuTake(int32_t lvl, int32_t pos)
{
    Level& l = levels_[lvl];
    const int32_t FID = l.ids[static_cast<size_t>(pos)];
    // The count shown still includes this file.
    YoyakuCaption(SumnailCatalogue().FL_GetPath(FID));
    if (lvl == 2) {
        l.ids.erase(l.ids.begin() + pos);
        l.servedAhead.erase(l.servedAhead.begin() + pos);
        if (--l.present[FID] == 0) l.present.erase(FID);
    } else {
        if (pos == l.head) {
            ++l.head;
        } else {
            l.servedAhead[static_cast<size_t>(pos)] = 1;
            ++l.nServedAhead;
        }
        l.SettleHead();
    }
    Serve(FID, lvl);
}

void ctlSumCtrl::Serve(int32_t FID, int32_t lvl)
{
    ISumnailCatalogue& cat = SumnailCatalogue();
    // A worker's finished reading of the file, if there is one (a tick serves no file that is
    // still being read).
    std::shared_ptr<SumnailWorkers::Job> job;
    if (workers_) {
        job = workers_->Find(FID);
        if (job && !workers_->Done(*job)) job = nullptr;
        if (job) workers_->Take(FID);
    }
    int32_t state = cat.FL_GetPmd(FID);
    // A read not made for want of memory is no verdict on the file: it stays to be analysed, and
    // its cell shows it waiting, until it is reserved again (shown again, or the next run).
    if (state < 0 && !(job && job->memoryShort))
        state = job ? cat.FL_PicAnalizePrepared(FID, job->rec, job->dib) : cat.FL_PicAnalize(FID);
    if (job) {
        SumnailWorkers::FreeDib(job->dib);
        job->dib = 0;
    }
    if (lvl >= 1) YoyakuDrop(FID);
    int32_t fid = FID;
    Q_EMIT SumnailGet(fid, state);
}

void ctlSumCtrl::YoyakuDrop(int32_t FID)
{
    Level& l = levels_[0];
    if (l.present.count(FID) == 0) return;
    const auto it = std::find(l.ids.begin(), l.ids.end(), FID);
    if (it == l.ids.end()) return;
    const int32_t i = static_cast<int32_t>(it - l.ids.begin());
    if (i < l.head) --l.head;
    else if (l.servedAhead[static_cast<size_t>(i)]) --l.nServedAhead;
    l.ids.erase(it);
    l.servedAhead.erase(l.servedAhead.begin() + i);
    if (--l.present[FID] == 0) l.present.erase(FID);
    l.SettleHead();
}

namespace {

std::string WaitingCaption(int32_t n, const std::string& path)
{
    return "Kavrel  予約数：" + std::to_string(n) + "件 － " + platform::PathForPeople(path);
}

} // namespace

void ctlSumCtrl::CaptionTheRead(const std::vector<Candidate>& cands)
{
    if (!workers_) return;
    for (const Candidate& c : cands) {
        if (FindWaiting(c.lvl, c.FID) < 0 || !workers_->Reading(c.FID)) continue;
        const std::string path = SumnailCatalogue().FL_GetPath(c.FID);
        // Set (and painted) only when it changes: the ticks go on every 10 ms while it reads.
        if (MainWindowStatus().Caption() != WaitingCaption(ReservedCount(), path)) YoyakuCaption(path);
        return;
    }
}

void ctlSumCtrl::YoyakuCaption(const std::string& text)
{
    const int32_t n = ReservedCount();
    IMainWindowStatus& win = MainWindowStatus();
    if (n >= 1) {
        win.SetCaption(WaitingCaption(n, text));
        win.SetFileCancelEnabled(true);
    } else {
        win.SetCaption("Kavrel");
        win.SetFileCancelEnabled(false);
    }
    refreshDue_ = true;
    SumnailCatalogue().SetYoyakuCount(n);
}
