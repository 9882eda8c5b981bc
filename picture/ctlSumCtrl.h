// The background thumbnail queue: an invisible control of the picture list that analyses one
// reserved file per 10 ms tick, so that a folder with many new pictures opens at once and its
// thumbnails fill in while the user works.
//
// Three reservation levels: 2 (the current item) is served last in, first out; 1 (the visible
// items) and 0 (every appended item) first in, first out. Served entries of a first-in-first-out
// level stay until the level empties, and keep blocking a new reservation of the same file.
// While files are waiting, the main window's caption shows how many and which one is being
// served, its cancel item is enabled and its pointer is the arrow with hourglass.
//
// No tick blocks the window on a large picture: files ahead in the queue whose every candidate
// type is one of the library's own readers (BMP, JPEG, PNG) are read and measured on worker
// threads, and the tick stores each finished result in the queue's order. A tick whose next
// file is still being read serves nothing and leaves everything as it was; other files are
// analysed on the tick itself.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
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

    // Worker threads that read pictures ahead of the ticks (at most 16): 0 analyses every file
    // on its tick. The default is the machine's cores, at most 8.
    void SetWorkerThreads(int32_t n);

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

    // One tick of timBackGround: serves one file unless the catalogue is busy.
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
        int32_t head = 0; // levels 0 and 1: the next entry to serve
        // How many entries 0 to count - 1 hold each ID, so that the duplicate check of a
        // reservation does not scan the level.
        std::unordered_map<int32_t, int32_t> present;
        int32_t Count() const { return static_cast<int32_t>(ids.size()); }
        void Clear();
        void Append(int32_t FID);
    };

    void UserControl_Initialize();
    void YoyakuTakeLast();
    void YoyakuTakeFirst(int32_t lvl);
    void YoyakuDrop(int32_t FID);
    void YoyakuCaption(const std::string& text);
    void Serve(int32_t FID, int32_t lvl);
    int32_t ReservedCount() const;
    // The next file to serve and its level; -1 when none waits.
    int32_t PeekNext(int32_t& lvl) const;
    // Hands the next files in serving order to the workers; drops work for files no longer
    // reserved.
    void TopUpWorkers();
    bool IsReserved(int32_t FID) const;

    Level levels_[3];
    std::unique_ptr<SumnailWorkers> workers_;
};
