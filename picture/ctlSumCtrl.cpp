#include "ctlSumCtrl.h"

#include "Dib.h"
#include "DriveTable.h"
#include "LibraryBinding.h"
#include "SumnailSeams.h"
#include "modPicLoad.h"
#include "modPicTypeCtrl.h"
#include "modStdLib.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>

// Reads and measures pictures for the queue on threads of its own. A job is handed over on the
// window thread and its result taken back there; only the job's fields below the mutex are
// shared.
class SumnailWorkers {
public:
    struct Job {
        int32_t FID = -1;
        std::string path;
        std::vector<int32_t> types; // candidate types, all read by the library's own readers
        // Written by the worker, read by the window thread once done is set (under the mutex).
        PicInfoRec rec{};
        DibHandle dib = 0;
        bool done = false;
        bool dropped = false; // the window thread no longer wants it: the worker frees it
    };

    explicit SumnailWorkers(int32_t threads)
    {
        for (int32_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
    }
    ~SumnailWorkers()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        for (std::thread& t : threads_) t.join();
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
    size_t InFlight() const { return jobs_.size(); }
    void Submit(int32_t FID, std::string path, std::vector<int32_t> types)
    {
        auto job = std::make_shared<Job>();
        job->FID = FID;
        job->path = std::move(path);
        job->types = std::move(types);
        jobs_[FID] = job;
        {
            std::lock_guard lock(mutex_);
            pending_.push_back(job);
        }
        cv_.notify_one();
    }
    // Window thread: takes the finished job out (its picture is then the caller's).
    void Take(int32_t FID) { jobs_.erase(FID); }
    // Window thread: forgets the job; its picture is freed now or when the worker finishes.
    void Drop(int32_t FID)
    {
        const auto it = jobs_.find(FID);
        if (it == jobs_.end()) return;
        {
            std::lock_guard lock(mutex_);
            if (!it->second->done) {
                it->second->dropped = true;
                jobs_.erase(it);
                return;
            }
        }
        FreeDib(it->second->dib);
        jobs_.erase(it);
    }
    template <class Fn>
    void DropIf(Fn unwanted)
    {
        std::vector<int32_t> drop;
        for (const auto& [fid, job] : jobs_)
            if (unwanted(fid)) drop.push_back(fid);
        for (int32_t fid : drop) Drop(fid);
    }

    static void FreeDib(DibHandle dib)
    {
        if (dib) KAVREL(PicIO_DibFree)(dib);
    }

private:
    void Run()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] { return stop_ || !pending_.empty(); });
                if (stop_) return;
                job = std::move(pending_.front());
                pending_.pop_front();
                if (job->dropped) continue;
            }
            // The type trial of the analysis, for types whose readers are the library's own.
            PicInfoRec rec{};
            InitPicInfo(rec);
            rec.FID = job->FID;
            DibHandle dib = 0;
            try {
                if (IsFileExist(job->path))
                    for (int32_t id : job->types) {
                        rec.PicTypeNo = id;
                        dib = MakeSumnailDib(job->path, 64, rec);
                        if (dib) break;
                    }
            } catch (...) {
                FreeDib(dib);
                dib = 0;
            }
            std::lock_guard lock(mutex_);
            if (job->dropped) {
                FreeDib(dib);
                continue;
            }
            job->rec = rec;
            job->dib = dib;
            job->done = true;
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<Job>> pending_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
    std::unordered_map<int32_t, std::shared_ptr<Job>> jobs_; // window thread only
};

namespace {

int32_t DefaultWorkerThreads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return static_cast<int32_t>(std::clamp(n, 1u, 8u));
}

// True when every candidate type of the file is read by the library's own readers, which
// may run on any thread.
bool WorkerCanRead(const std::string& path, std::vector<int32_t>& types)
{
    types.clear();
    if (path.empty() || ListPicTypesOfFile(types, path) < 1) return false;
    return std::all_of(types.begin(), types.end(), [](int32_t id) { return id == 1 || id == 2 || id == 6; });
}

} // namespace

void ctlSumCtrl::Level::Clear()
{
    ids.clear();
    ids.shrink_to_fit();
    head = 0;
    present.clear();
}

void ctlSumCtrl::Level::Append(int32_t FID)
{
    ids.push_back(FID);
    ++present[FID];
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
}

void ctlSumCtrl::SumnailSetMany(const std::vector<int32_t>& FIDs, int32_t lvl)
{
    if (lvl < 0 || lvl > 2) return;
    Level& l = levels_[lvl];
    l.ids.reserve(l.ids.size() + FIDs.size());
    l.present.reserve(l.present.size() + FIDs.size());
    bool added = false;
    for (int32_t FID : FIDs) {
        if (l.present.count(FID) != 0) continue;
        l.Append(FID);
        added = true;
    }
    if (added) timBackGround.start();
}

void ctlSumCtrl::SumnailReSet(const std::vector<int32_t>& FIDs, int32_t nFID, int32_t lvl)
{
    if (lvl < 0 || lvl > 2) return;
    Level& l = levels_[lvl];
    l.Clear();
    const int32_t n = std::clamp<int64_t>(nFID, 0, static_cast<int64_t>(FIDs.size()));
    l.ids.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) l.Append(FIDs[static_cast<size_t>(i)]);
    timBackGround.start();
}

int32_t ctlSumCtrl::Waiting(int32_t lvl) const
{
    if (lvl < 0 || lvl > 2) return 0;
    const Level& l = levels_[lvl];
    return lvl == 2 ? l.Count() : l.Count() - l.head;
}

int32_t ctlSumCtrl::ReservedCount() const { return std::max({Waiting(0), Waiting(1), Waiting(2)}); }

void ctlSumCtrl::timBackGround_Timer()
{
    if (SumnailCatalogue().BusyFlg()) return;
    IMainWindowStatus& win = MainWindowStatus();
    win.SetMousePointer(vbArrowHourglass);
    TopUpWorkers();
    int32_t lvl = -1;
    const int32_t next = PeekNext(lvl);
    if (next >= 0 && workers_) {
        // The next file is still being read on a worker: this tick leaves everything as it is.
        const auto job = workers_->Find(next);
        if (job && !workers_->Done(*job)) return;
    }
    if (lvl == 2) YoyakuTakeLast();
    else if (lvl >= 0) YoyakuTakeFirst(lvl);
    if (Waiting(0) + Waiting(1) + Waiting(2) == 0) {
        timBackGround.stop();
        win.SetMousePointer(vbDefault);
        YoyakuCaption("");
    }
    TopUpWorkers();
}

int32_t ctlSumCtrl::PeekNext(int32_t& lvl) const
{
    lvl = -1;
    if (Waiting(2) > 0) {
        lvl = 2;
        return levels_[2].ids.back();
    }
    for (int32_t l : {1, 0})
        if (Waiting(l) > 0) {
            lvl = l;
            return levels_[l].ids[static_cast<size_t>(levels_[l].head)];
        }
    return -1;
}

bool ctlSumCtrl::IsReserved(int32_t FID) const
{
    for (const Level& l : levels_)
        if (l.present.count(FID) != 0) return true;
    return false;
}

void ctlSumCtrl::TopUpWorkers()
{
    if (!workers_) return;
    workers_->DropIf([this](int32_t FID) { return !IsReserved(FID); });
    // The next files in serving order, each once.
    const size_t ahead = static_cast<size_t>(2 * workers_->Threads());
    std::vector<int32_t> order;
    std::unordered_set<int32_t> seen;
    auto consider = [&](int32_t FID) {
        if (order.size() < ahead && seen.insert(FID).second) order.push_back(FID);
    };
    const Level& l2 = levels_[2];
    for (int32_t i = l2.Count() - 1; i >= 0 && order.size() < ahead; --i) consider(l2.ids[static_cast<size_t>(i)]);
    for (int32_t l : {1, 0})
        for (int32_t i = levels_[l].head; i < levels_[l].Count() && order.size() < ahead; ++i)
            consider(levels_[l].ids[static_cast<size_t>(i)]);
    ISumnailCatalogue& cat = SumnailCatalogue();
    std::vector<int32_t> types;
    for (int32_t FID : order) {
        if (workers_->Find(FID) || cat.FL_GetPmd(FID) >= 0) continue;
        const std::string path = cat.FL_GetPath(FID);
        if (WorkerCanRead(path, types)) workers_->Submit(FID, path, types);
    }
}

void ctlSumCtrl::YoyakuTakeLast()
{
    Level& l = levels_[2];
    const int32_t FID = l.ids.back();
    YoyakuCaption(SumnailCatalogue().FL_GetPath(FID));
    l.ids.pop_back();
    if (--l.present[FID] == 0) l.present.erase(FID);
    Serve(FID, 2);
}

void ctlSumCtrl::YoyakuTakeFirst(int32_t lvl)
{
    Level& l = levels_[lvl];
    const int32_t FID = l.ids[static_cast<size_t>(l.head)];
    YoyakuCaption(SumnailCatalogue().FL_GetPath(FID));
    if (++l.head >= l.Count()) l.Clear();
    Serve(FID, lvl);
}

void ctlSumCtrl::Serve(int32_t FID, int32_t lvl)
{
    ISumnailCatalogue& cat = SumnailCatalogue();
    // A worker's finished reading of the file, if there is one.
    std::shared_ptr<SumnailWorkers::Job> job;
    if (workers_) {
        job = workers_->Find(FID);
        if (job && !workers_->Done(*job)) job = nullptr; // cannot happen: ticks wait for it
        if (job) workers_->Take(FID);
    }
    int32_t state = cat.FL_GetPmd(FID);
    if (state < 0) state = job ? cat.FL_PicAnalizePrepared(FID, job->rec, job->dib) : cat.FL_PicAnalize(FID);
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
    l.ids.erase(it);
    if (--l.present[FID] == 0) l.present.erase(FID);
    if (l.head >= l.Count()) l.Clear();
}

void ctlSumCtrl::YoyakuCaption(const std::string& text)
{
    const int32_t n = ReservedCount();
    IMainWindowStatus& win = MainWindowStatus();
    if (n >= 1) {
        win.SetCaption("Kavrel  予約数：" + std::to_string(n) + "件 － " + platform::PathForPeople(text));
        win.SetFileCancelEnabled(true);
    } else {
        win.SetCaption("Kavrel");
        win.SetFileCancelEnabled(false);
    }
    win.Refresh();
    SumnailCatalogue().SetYoyakuCount(n);
}
