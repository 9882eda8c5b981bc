// The background thumbnail queue, driven tick by tick: the order of its three levels, the
// duplicate checks, the time budget of a tick (on a clock of the test's), the caption, cancel
// item, pointer and reservation counter, the busy flag, and the worker threads' reading.
#include "ctlSumCtrl.h"

#include "SumnailSeams.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SumnailQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainWindowStatus(&window);
        SetSumnailCatalogue(&catalogue);
        // No workers here: every file not analysed yet is read on a tick, one per tick. The
        // workers have their own tests.
        queue.SetWorkerThreads(0);
        // The tick's clock moves only as far as each served file (and each look at the clock,
        // standing for the tick's own planning) costs.
        queue.SetTickClock([this] { return now += lookMicros; });
        for (int32_t FID = 0; FID < 20; ++FID) catalogue.files[FID] = {"C:\\p\\" + std::to_string(FID) + ".jpg", -1, -1};
        QObject::connect(&queue, &ctlSumCtrl::SumnailGet, [this](int32_t& FID, int32_t& RetVal) {
            now += serveMicros;
            served.push_back(FID);
            results.push_back(RetVal);
            captionsWhenServed.push_back(window.caption);
        });
        catalogue.analize = [this](int32_t FID) {
            catalogue.files[FID].Pmd = 1;
            return 100 + FID;
        };
    }
    void TearDown() override
    {
        SetMainWindowStatus(nullptr);
        SetSumnailCatalogue(nullptr);
    }
    // Ticks until the timer stops (at most `limit` ticks).
    void RunDown(int limit = 100)
    {
        for (int i = 0; i < limit && queue.timBackGround.isActive(); ++i) queue.timBackGround_Timer();
    }

    // How many files each tick served, by ticks until the timer stops.
    std::vector<size_t> ServedPerTick(int limit = 100)
    {
        std::vector<size_t> per;
        for (int i = 0; i < limit && queue.timBackGround.isActive(); ++i) {
            const size_t before = served.size();
            queue.FinishReads();
            queue.timBackGround_Timer();
            per.push_back(served.size() - before);
        }
        return per;
    }

    MainWindowStatusStandIn window;
    SumnailCatalogueStandIn catalogue;
    ctlSumCtrl queue;
    int64_t now = 0;
    int64_t serveMicros = 0;
    int64_t lookMicros = 0;
    std::vector<int32_t> served, results;
    std::vector<std::string> captionsWhenServed;
};

} // namespace

TEST_F(SumnailQueue, LevelTwoIsLastInFirstOutAndTheOthersInOrder)
{
    EXPECT_EQ(queue.timBackGround.interval(), 10);
    EXPECT_FALSE(queue.timBackGround.isActive());
    queue.SumnailSet(1);
    queue.SumnailSet(2);
    queue.SumnailSet(3, 1);
    queue.SumnailSet(4, 1);
    queue.SumnailSet(5, 2);
    queue.SumnailSet(6, 2);
    queue.SumnailSet(7, 2);
    EXPECT_TRUE(queue.timBackGround.isActive());
    RunDown();
    EXPECT_EQ(served, (std::vector<int32_t>{7, 6, 5, 3, 4, 1, 2}));
    EXPECT_EQ(results, (std::vector<int32_t>{107, 106, 105, 103, 104, 101, 102}));
    EXPECT_FALSE(queue.timBackGround.isActive());
}

TEST_F(SumnailQueue, AFileIsServedOnceAndAnalysedOnce)
{
    // Waiting on level 0, reserved again there: nothing; on level 1 it is added there.
    queue.SumnailSet(1);
    queue.SumnailSet(1);
    EXPECT_EQ(queue.Waiting(0), 1);
    queue.SumnailSet(1, 1);
    EXPECT_EQ(queue.Waiting(1), 1);
    // On level 0, then on level 2: served once, from level 2, and gone from level 0.
    queue.SumnailSet(2);
    queue.SumnailSet(2, 2);
    queue.timBackGround_Timer();
    EXPECT_EQ(served, std::vector<int32_t>{2});
    EXPECT_EQ(queue.Waiting(0), 1);
    RunDown();
    EXPECT_EQ(served, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(catalogue.analysed, (std::vector<int32_t>{2, 1}));

    // A file analysed already is served with its state and not analysed again.
    catalogue.files[9].Pmd = 0;
    queue.SumnailSet(9);
    queue.SumnailSet(2, 2);
    RunDown();
    EXPECT_EQ(served, (std::vector<int32_t>{2, 1, 2, 9}));
    EXPECT_EQ(results.back(), 0);
    EXPECT_EQ(results[2], 1);
    EXPECT_EQ(catalogue.analysed, (std::vector<int32_t>{2, 1}));
}

// Many reservations in one call are those reservations one by one: order, duplicates (in the
// call and already waiting) and the timer alike.
TEST_F(SumnailQueue, ManyReservationsAtOnceAreTheOnesInTurn)
{
    queue.SumnailSetMany({}, 0);
    EXPECT_FALSE(queue.timBackGround.isActive());
    queue.SumnailSet(4);
    queue.SumnailSetMany({4}, 0);
    EXPECT_EQ(queue.Waiting(0), 1);
    queue.SumnailSetMany({3, 1, 3, 2}, 0);
    queue.SumnailSetMany({5, 6}, 2);
    queue.SumnailSetMany({7}, 3); // no such level: nothing
    EXPECT_EQ(queue.Waiting(0), 4);
    EXPECT_TRUE(queue.timBackGround.isActive());
    RunDown();
    EXPECT_EQ(served, (std::vector<int32_t>{6, 5, 4, 3, 1, 2}));
}

TEST_F(SumnailQueue, AServedIDBlocksANewReservationUntilItsLevelEmpties)
{
    queue.SumnailSet(1);
    queue.SumnailSet(2);
    queue.timBackGround_Timer();
    EXPECT_EQ(served, std::vector<int32_t>{1});
    queue.SumnailSet(1); // served, still in the level
    EXPECT_EQ(queue.Waiting(0), 1);
    // B reserved on level 2 and served from there: level 0 is empty and the timer stops.
    queue.SumnailSet(2, 2);
    queue.timBackGround_Timer();
    EXPECT_EQ(served, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(queue.Waiting(0), 0);
    EXPECT_FALSE(queue.timBackGround.isActive());
    // The level emptied, so the file can be reserved again.
    queue.SumnailSet(1);
    EXPECT_EQ(queue.Waiting(0), 1);
}

TEST_F(SumnailQueue, ReSetReplacesALevelAndClearLeavesTheTimerToItsNextTick)
{
    queue.SumnailSet(1, 2);
    queue.SumnailSet(2, 2);
    queue.SumnailReSet({5, 6, 7}, 1, 2);
    EXPECT_EQ(queue.Waiting(2), 1);
    queue.SumnailReSet({8, 9, 8, 4}, 3, 1); // no duplicate check
    EXPECT_EQ(queue.Waiting(1), 3);
    queue.SumnailReSet({}, 0, 0);
    RunDown();
    EXPECT_EQ(served, (std::vector<int32_t>{5, 8, 9, 8}));
    EXPECT_EQ(catalogue.analysed, (std::vector<int32_t>{5, 8, 9}));

    queue.SumnailSet(3);
    queue.SumnailSet(4, 1);
    EXPECT_EQ(catalogue.yoyakuCount, 0);
    queue.SumnailClear();
    EXPECT_EQ(catalogue.yoyakuCount, 0);
    EXPECT_EQ(queue.Waiting(0) + queue.Waiting(1) + queue.Waiting(2), 0);
    EXPECT_TRUE(queue.timBackGround.isActive());
    queue.timBackGround_Timer();
    EXPECT_FALSE(queue.timBackGround.isActive());
    EXPECT_EQ(served.size(), 4u);
    // Levels outside 0 to 2 are not there.
    queue.SumnailSet(3, 3);
    queue.SumnailSet(3, -1);
    EXPECT_FALSE(queue.timBackGround.isActive());
}

TEST_F(SumnailQueue, CaptionCancelItemPointerAndCounterFollowTheReservations)
{
    queue.SumnailSet(1);
    queue.SumnailSet(2);
    queue.SumnailSet(3, 1);
    queue.timBackGround_Timer();
    // Serving file 3 of level 1; level 0 holds two, so N is 2 with file 3 still counted on 1.
    // The caption names the file by its host path.
    EXPECT_EQ(captionsWhenServed[0], "Kavrel  予約数：2件 － /p/3.jpg");
    EXPECT_TRUE(window.fileCancelEnabled);
    EXPECT_EQ(window.pointer, vbArrowHourglass);
    EXPECT_EQ(catalogue.yoyakuCount, 2);
    queue.timBackGround_Timer();
    EXPECT_EQ(captionsWhenServed[1], "Kavrel  予約数：2件 － /p/1.jpg");
    queue.timBackGround_Timer();
    // During the last tick's serving the count still shows 1; afterwards the plain caption.
    EXPECT_EQ(captionsWhenServed[2], "Kavrel  予約数：1件 － /p/2.jpg");
    EXPECT_EQ(window.caption, "Kavrel");
    EXPECT_FALSE(window.fileCancelEnabled);
    EXPECT_EQ(window.pointer, vbDefault);
    EXPECT_EQ(catalogue.yoyakuCount, 0);
    EXPECT_FALSE(queue.timBackGround.isActive());
    EXPECT_GT(window.refreshes, 0);
}

TEST_F(SumnailQueue, WhileTheCatalogueIsBusyNothingHappens)
{
    queue.SumnailSet(1);
    queue.SumnailSet(2);
    queue.timBackGround_Timer();
    const std::string caption = window.caption;
    const size_t captions = window.captions.size();
    catalogue.busy = true;
    window.pointer = vbDefault;
    for (int i = 0; i < 5; ++i) queue.timBackGround_Timer();
    EXPECT_EQ(served, std::vector<int32_t>{1});
    EXPECT_EQ(window.caption, caption);
    EXPECT_EQ(window.captions.size(), captions);
    EXPECT_EQ(window.pointer, vbDefault);
    EXPECT_TRUE(queue.timBackGround.isActive());
    catalogue.busy = false;
    RunDown();
    EXPECT_EQ(served, (std::vector<int32_t>{1, 2}));
}

// A tick serves every file it need not read, in the levels' order, and reads one other file
// itself, until its time is used up; the rest waits for the next tick.
TEST_F(SumnailQueue, ATickServesWhatItsTimeAllowsAndReadsOneFileItself)
{
    struct Case {
        const char* what;
        int64_t serveMicros;
        std::vector<int32_t> known; // analysed already: nothing to read
        std::vector<size_t> perTick;
        std::vector<int32_t> served;
        int64_t lookMicros = 0; // each look at the clock: a loaded machine's planning
    };
    const std::vector<int32_t> inOrder = {7, 6, 3, 4, 1, 2, 5, 8};
    const std::vector<int32_t> all = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const Case& c : {Case{"all known, free", 0, all, {8}, inOrder},
                          Case{"all known, 3 ms each", 3000, all, {3, 3, 2}, inOrder},
                          Case{"all known, the budget exactly", 4000, all, {2, 2, 2, 2}, inOrder},
                          Case{"a file longer than the budget", 20000, all, {1, 1, 1, 1, 1, 1, 1, 1}, inOrder},
                          Case{"none known", 0, {}, {1, 1, 1, 1, 1, 1, 1, 1}, inOrder},
                          Case{"the known pass the reads that wait", 0, {6, 3, 1, 2, 8}, {6, 1, 1}, {7, 6, 3, 1, 2, 8, 4, 5}},
                          // A machine so loaded that planning a tick uses its whole time: every
                          // tick still serves its first file.
                          Case{"the planning used the budget", 0, all, {1, 1, 1, 1, 1, 1, 1, 1}, inOrder, 9000},
                          Case{"the planning used the budget, none known", 0, {}, {1, 1, 1, 1, 1, 1, 1, 1}, inOrder, 9000}}) {
        SCOPED_TRACE(c.what);
        served.clear();
        catalogue.analysed.clear();
        for (int32_t FID = 0; FID < 20; ++FID) catalogue.files[FID].Pmd = -1;
        for (int32_t FID : c.known) catalogue.files[FID].Pmd = 1;
        serveMicros = c.serveMicros;
        lookMicros = c.lookMicros;
        queue.SumnailSetMany({1, 2, 5, 8}, 0);
        queue.SumnailSetMany({3, 4}, 1);
        queue.SumnailSet(6, 2);
        queue.SumnailSet(7, 2);
        EXPECT_EQ(ServedPerTick(), c.perTick);
        EXPECT_EQ(served, c.served);
        EXPECT_FALSE(queue.timBackGround.isActive());
        EXPECT_EQ(window.caption, "Kavrel");
    }
}

// The caption follows every served file; the main window paints its labels once per tick.
TEST_F(SumnailQueue, ATickOfManyFilesCaptionsEachAndRefreshesOnce)
{
    for (int32_t FID = 1; FID <= 3; ++FID) catalogue.files[FID].Pmd = 1;
    queue.SumnailSetMany({1, 2, 3}, 0);
    const int refreshes = window.refreshes;
    queue.timBackGround_Timer();
    EXPECT_EQ(served, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(captionsWhenServed, (std::vector<std::string>{"Kavrel  予約数：3件 － /p/1.jpg", "Kavrel  予約数：2件 － /p/2.jpg",
                                                            "Kavrel  予約数：1件 － /p/3.jpg"}));
    EXPECT_EQ(window.caption, "Kavrel");
    EXPECT_EQ(window.refreshes, refreshes + 1);
    EXPECT_FALSE(queue.timBackGround.isActive());
}

// A file served before the ones ahead of it on its level counts as served there: it blocks a
// new reservation until the level empties, and the level's head steps over it.
TEST_F(SumnailQueue, AFileServedOutOfTurnStaysInItsLevelUntilItEmpties)
{
    catalogue.files[3].Pmd = 1;
    queue.SumnailSetMany({1, 2, 3, 4}, 0);
    queue.timBackGround_Timer();
    EXPECT_EQ(served, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(queue.Waiting(0), 2);
    queue.SumnailSet(3);
    EXPECT_EQ(queue.Waiting(0), 2);
    // File 2 from level 2 leaves level 0, whose head then passes file 3 to file 4.
    queue.SumnailSet(2, 2);
    queue.timBackGround_Timer();
    EXPECT_EQ(served, (std::vector<int32_t>{1, 3, 2}));
    EXPECT_EQ(queue.Waiting(0), 1);
    EXPECT_EQ(queue.Waiting(2), 0);
    queue.timBackGround_Timer();
    EXPECT_EQ(served, (std::vector<int32_t>{1, 3, 2, 4}));
    EXPECT_FALSE(queue.timBackGround.isActive());
    queue.SumnailSet(3);
    EXPECT_EQ(queue.Waiting(0), 1);
}

TEST_F(SumnailQueue, TheRealTimerServesTheReservations)
{
    queue.SumnailSet(1);
    queue.SumnailSet(2, 2);
    // Waits for the timer's ticks as long as a loaded machine may need, never a fixed time.
    const QDeadlineTimer deadline(120000);
    while (queue.timBackGround.isActive() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_FALSE(queue.timBackGround.isActive());
    EXPECT_EQ(served, (std::vector<int32_t>{2, 1}));
}

TEST_F(SumnailQueue, ManyReservationsCheckDuplicatesWithoutScanning)
{
    const int32_t n = 50000;
    for (int32_t FID = 0; FID < n; ++FID) queue.SumnailSet(FID);
    for (int32_t FID = 0; FID < n; ++FID) queue.SumnailSet(FID);
    EXPECT_EQ(queue.Waiting(0), n);
}

// ---- Worker threads ----

#include "../../imagelib/tests/JpegHeads.h"
#include "Jpg.h"
#include "MemoryLimit.h"
#include "PictureTestSupport.h"
#include "Png.h"
#include "ReadMemory.h"
#include "modDataBase.h"
#include "modPicLoad.h"
#include "modPicTypeCtrl.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace {

void PutType(int32_t id, const char* pattern)
{
    PicTypeRec t;
    InitPicTypeRec(t);
    t.ID = id;
    t.nSfx = 1;
    t.SfxList.ReDim(2);
    t.SfxList[0] = pattern;
    PutPicType(t);
}

// Pictures for the worker tests: JPEG files p<FID>.jpg of 300 + FID x 200, a GIF (x.gif, read on
// the tick) and a missing JPEG, registered in the stand-in catalogue.
class SumnailWorkersTest : public SumnailQueue {
protected:
    void SetUp() override
    {
        SumnailQueue::SetUp();
        picture_test::BindLibrary();
        dir = picture_test::TempDir("queue-workers");
        savedTypes = DataBase.PicTypes;
        DataBase.PicTypes.Clear();
        PutType(1, "*.bmp");
        PutType(2, "*.jpg");
        PutType(3, "*.gif");
        PutType(6, "*.png");
        catalogue.files.clear();
        catalogue.analize = [this](int32_t FID) {
            catalogue.files[FID].Pmd = 0;
            return 0;
        };
    }
    void TearDown() override
    {
        queue.SetWorkerThreads(0);
        DataBase.PicTypes = savedTypes;
        SumnailQueue::TearDown();
    }
    void Jpeg(int32_t FID)
    {
        using namespace picture_test;
        const std::string name = "p" + std::to_string(FID) + ".jpg";
        Dib pic(MakeDib24(300 + FID, 200, [FID](int x, int y) {
            return std::array<uint8_t, 3>{static_cast<uint8_t>(x * FID), static_cast<uint8_t>(y), 90};
        }));
        ASSERT_EQ(PicIO_JpgSave((dir / name).c_str(), pic.h, 90, 0), 0);
        catalogue.files[FID] = {picture_test::Win(dir / name), -1, -1};
    }
    void Other(int32_t FID, const char* name) { catalogue.files[FID] = {picture_test::Win(dir / name), -1, -1}; }
    // Files whose headers declare huge pictures and whose reads fail at once (nothing follows
    // the headers): a progressive JPEG of 20,000² (its coefficient store far above the budget,
    // so its read takes the huge reads' turn), a PNG of 26,700² and BMPs of 20,000², bottom-up
    // and top-down, of an unknown bit count.
    void HugeJpeg(int32_t FID)
    {
        const std::string name = "huge" + std::to_string(FID) + ".jpg";
        picture_test::WriteBytes(dir / name, kavrel_test::JpegHead(0xC2, 20000, 20000, {0x22, 0x11, 0x11}, 3));
        Other(FID, name.c_str());
    }
    void HugePng(int32_t FID)
    {
        std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        for (int i = 0; i < 2; ++i) b.insert(b.end(), {0, 0, 26700 >> 8, 26700 & 0xFF});
        b.insert(b.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
        uint32_t crc = 0xFFFFFFFFu; // over the chunk's type and data
        for (size_t i = 12; i < b.size(); ++i) {
            crc ^= b[i];
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xFFFFFFFFu;
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(crc >> (24 - 8 * k)));
        b.insert(b.end(), {0, 0, 0x10, 0, 'I', 'D', 'A', 'T', 0x78, 0x01});
        const std::string name = "huge" + std::to_string(FID) + ".png";
        picture_test::WriteBytes(dir / name, b);
        Other(FID, name.c_str());
    }
    void HugeBmp(int32_t FID, bool topDown)
    {
        std::vector<uint8_t> b(54, 0);
        auto put = [&](size_t at, uint32_t v) {
            for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        b[0] = 'B';
        b[1] = 'M';
        put(10, 54);
        put(14, 40);
        put(18, 20000);
        put(22, static_cast<uint32_t>(topDown ? -20000 : 20000));
        b[26] = 1;
        b[28] = 7;
        const std::string name = "huge" + std::to_string(FID) + ".bmp";
        picture_test::WriteBytes(dir / name, b);
        Other(FID, name.c_str());
    }
    // Files 1 and 2 progressive JPEGs, 3 the PNG, 4 and 5 the BMPs: the huge pictures of a
    // folder whose names sort them first.
    void HugeFiles()
    {
        HugeJpeg(1);
        HugeJpeg(2);
        HugePng(3);
        HugeBmp(4, false);
        HugeBmp(5, true);
    }
    // Ticks (yielding in between) while `go` holds.
    template <class Fn>
    void TickWhile(Fn go)
    {
        while (go()) {
            queue.timBackGround_Timer();
            std::this_thread::yield();
        }
    }
    // With files 1 to 5 reserved and the turn held by the test: ticks until one JPEG waits in
    // the lane for the turn and the four other huge files wait behind it; false as soon as
    // every worker waits for the turn instead.
    bool UntilTheLaneWaits()
    {
        TickWhile([&] { return HugeReadTurn::Waiting() < 2 && (queue.SetAsideReads().size() < 4 || HugeReadTurn::Waiting() < 1); });
        return HugeReadTurn::Waiting() == 1;
    }
    // The files in FID order (workers finish them in any order).
    static std::vector<int32_t> Sorted(std::vector<int32_t> FIDs)
    {
        std::sort(FIDs.begin(), FIDs.end());
        return FIDs;
    }
    bool Served(int32_t FID) const { return std::find(served.begin(), served.end(), FID) != served.end(); }
    std::vector<int32_t> Prepared() const
    {
        std::vector<int32_t> out;
        for (const auto& p : catalogue.prepared) out.push_back(p.FID);
        return out;
    }

    picture_test::fs::path dir;
    decltype(DataBase.PicTypes) savedTypes;
};

} // namespace

TEST_F(SumnailWorkersTest, WorkersReadAheadAndTheTicksStoreInQueueOrder)
{
    for (int32_t FID : {1, 2, 3, 6}) Jpeg(FID);
    Other(4, "x.gif");
    Other(5, "missing.jpg");
    queue.SetWorkerThreads(2);
    for (int32_t FID = 1; FID <= 5; ++FID) queue.SumnailSet(FID);
    queue.SumnailSet(6, 2);
    // Two workers look four files ahead: the current one and level 0's first three.
    EXPECT_EQ(ServedPerTick(), (std::vector<size_t>{4, 2}));
    EXPECT_FALSE(queue.timBackGround.isActive());
    EXPECT_EQ(served, (std::vector<int32_t>{6, 1, 2, 3, 4, 5}));
    // Every JPEG was read on a worker, the missing one too (no picture); the GIF on its tick.
    EXPECT_EQ(Prepared(), (std::vector<int32_t>{6, 1, 2, 3, 5}));
    EXPECT_EQ(catalogue.analysed, (std::vector<int32_t>{4}));
    ASSERT_EQ(catalogue.prepared.size(), 5u);
    EXPECT_TRUE(catalogue.prepared[1].picture);
    EXPECT_EQ(catalogue.prepared[1].rec.FID, 1);
    EXPECT_EQ(catalogue.prepared[1].rec.PicTypeNo, 2);
    EXPECT_EQ(catalogue.prepared[1].rec.PicWidth, 301);
    EXPECT_EQ(catalogue.prepared[1].rec.PicHeight, 200);
    EXPECT_GE(catalogue.prepared[1].rec.AvgLevel, 0);
    EXPECT_FALSE(catalogue.prepared[4].picture);
    EXPECT_EQ(results, (std::vector<int32_t>{1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(window.caption, "Kavrel");

    // Work in flight for files that are no longer reserved is dropped (and freed).
    for (auto& [fid, e] : catalogue.files) e.Pmd = -1;
    for (int32_t FID = 1; FID <= 3; ++FID) queue.SumnailSet(FID, 1);
    queue.timBackGround_Timer();
    queue.SumnailClear();
    queue.timBackGround_Timer();
    EXPECT_FALSE(queue.timBackGround.isActive());
    EXPECT_TRUE(queue.PlannedReads().empty());
}

// The visible files are handed to the workers the moment they are reserved, before level 0's;
// when another folder's files become the visible ones, the reads still waiting for the folder
// left behind are dropped, and they are read again when their turn on level 0 comes.
TEST_F(SumnailWorkersTest, TheVisibleFilesAreReadFirstAndAFolderLeftBehindGivesWay)
{
    for (int32_t FID = 1; FID <= 9; ++FID) Jpeg(FID);
    queue.SetWorkerThreads(2);
    queue.PauseReads(true);
    // The first folder: all on level 0, four read ahead.
    queue.SumnailSetMany({1, 2, 3, 4}, 0);
    queue.timBackGround_Timer();
    EXPECT_TRUE(served.empty());
    EXPECT_EQ(queue.PlannedReads(), (std::vector<int32_t>{1, 2, 3, 4}));
    // The second folder shown: its files on level 0, its visible ones on level 1.
    queue.SumnailSetMany({5, 6, 7, 8, 9}, 0);
    queue.SumnailReSet({7, 5, 6, 8}, 4, 1);
    EXPECT_EQ(queue.PlannedReads(), (std::vector<int32_t>{7, 5, 6, 8}));
    queue.SumnailSet(9, 2);
    EXPECT_EQ(queue.PlannedReads(), (std::vector<int32_t>{9, 7, 5, 6, 8}));
    // Read all at once: one tick stores them all.
    queue.PauseReads(false);
    queue.FinishReads();
    queue.PauseReads(true);
    queue.timBackGround_Timer();
    EXPECT_EQ(served, (std::vector<int32_t>{9, 7, 5, 6, 8}));
    EXPECT_EQ(Prepared(), served);
    // Level 0 then goes on with the first folder, its reads planned again.
    EXPECT_EQ(queue.PlannedReads(), (std::vector<int32_t>{1, 2, 3, 4}));
    queue.PauseReads(false);
    ServedPerTick();
    EXPECT_EQ(served, (std::vector<int32_t>{9, 7, 5, 6, 8, 1, 2, 3, 4}));
    EXPECT_TRUE(catalogue.analysed.empty());
    EXPECT_EQ(window.caption, "Kavrel");
}

// A tick stores the finished reads within its time, the next tick the rest, in the levels' order.
TEST_F(SumnailWorkersTest, FinishedReadsAreStoredWithinTheTicksTime)
{
    for (int32_t FID = 1; FID <= 6; ++FID) Jpeg(FID);
    queue.SetWorkerThreads(3);
    serveMicros = 3000;
    queue.SumnailReSet({1, 2, 3, 4, 5, 6}, 6, 1);
    EXPECT_EQ(ServedPerTick(), (std::vector<size_t>{3, 3}));
    EXPECT_EQ(served, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Prepared(), served);
}

// A folder whose huge pictures come first: while a read of a huge picture holds the huge reads'
// turn (a viewer's, here the test's), the workers weigh each huge file's header and set it
// aside for the huge-read lane, and read every other file meanwhile; the lane then reads the
// huge ones, one at a time, in the order they are needed.
TEST_F(SumnailWorkersTest, HugePicturesWaitInTheirLaneWhileTheOthersAreRead)
{
    HugeFiles();
    const std::vector<int32_t> ordinary = {6, 7, 8, 9, 10, 11};
    for (int32_t FID : ordinary) Jpeg(FID);
    queue.SetWorkerThreads(2);
    std::optional<HugeReadTurn> held(std::in_place, true);
    queue.SumnailReSet({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 11, 1);
    const auto allOrdinaryServed = [&] {
        return std::all_of(ordinary.begin(), ordinary.end(), [&](int32_t FID) { return Served(FID); });
    };
    // Stops as soon as every worker waits for the turn: nothing else could then be read.
    TickWhile([&] { return !allOrdinaryServed() && HugeReadTurn::Waiting() < 2; });
    ASSERT_TRUE(allOrdinaryServed()) << HugeReadTurn::Waiting() << " threads wait for the turn";
    // One JPEG waits in the lane for the turn, the other huge files behind it, in their order.
    ASSERT_TRUE(UntilTheLaneWaits());
    const std::vector<int32_t> aside = queue.SetAsideReads();
    const int32_t inLane = aside.front() == 1 ? 2 : 1;
    EXPECT_EQ(aside, (std::vector<int32_t>{3 - inLane, 3, 4, 5}));
    EXPECT_EQ(HugeReadTurn::Waiting(), 1);
    for (int32_t FID = 1; FID <= 5; ++FID) EXPECT_FALSE(Served(FID)) << FID;
    EXPECT_TRUE(queue.timBackGround.isActive());

    held.reset();
    queue.FinishReads();
    RunDown();
    EXPECT_FALSE(queue.timBackGround.isActive());
    // Served after all the others, in the queue's order.
    EXPECT_EQ(std::vector<int32_t>(served.begin() + 6, served.end()), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    // Each file once, every one read on a thread (the huge ones without a picture).
    EXPECT_EQ(Sorted(served), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_TRUE(catalogue.analysed.empty());
    for (const auto& p : catalogue.prepared) EXPECT_EQ(p.picture, p.FID > 5) << p.FID;
}

// While the lane reads a huge file (here it waits for the turn the test holds) and the other
// files are served, the caption names the file the lane reads, with the count of those still
// waiting, not the file served last, whose thumbnail is already shown; the ticks that follow set
// it no more.
TEST_F(SumnailWorkersTest, TheCaptionNamesTheHugeFileTheLaneReads)
{
    HugeFiles();
    const std::vector<int32_t> ordinary = {6, 7, 8};
    for (int32_t FID : ordinary) Jpeg(FID);
    queue.SetWorkerThreads(2);
    std::optional<HugeReadTurn> held(std::in_place, true);
    queue.SumnailReSet({1, 2, 3, 4, 5, 6, 7, 8}, 8, 1);
    const auto allOrdinaryServed = [&] {
        return std::all_of(ordinary.begin(), ordinary.end(), [&](int32_t FID) { return Served(FID); });
    };
    TickWhile([&] { return !allOrdinaryServed() && HugeReadTurn::Waiting() < 2; });
    ASSERT_TRUE(allOrdinaryServed()) << HugeReadTurn::Waiting() << " threads wait for the turn";
    ASSERT_TRUE(UntilTheLaneWaits());
    const int32_t inLane = queue.SetAsideReads().front() == 1 ? 2 : 1;
    queue.timBackGround_Timer();
    EXPECT_EQ(window.caption, "Kavrel  予約数：5件 － " + (dir / ("huge" + std::to_string(inLane) + ".jpg")).string());
    EXPECT_TRUE(window.fileCancelEnabled);
    const size_t captionsSet = window.captions.size();
    for (int i = 0; i < 3; ++i) queue.timBackGround_Timer();
    EXPECT_EQ(window.captions.size(), captionsSet);

    held.reset();
    queue.FinishReads();
    RunDown();
    EXPECT_EQ(window.caption, "Kavrel");
}

// Another folder shown while huge files wait in the lane: those waiting are dropped, the lane
// gives up its wait for the turn, and the new folder's files are read and served.
TEST_F(SumnailWorkersTest, AFolderLeftBehindTakesItsHugeFilesOutOfTheLane)
{
    HugeFiles();
    for (int32_t FID : {6, 7, 8}) Jpeg(FID);
    queue.SetWorkerThreads(2);
    std::optional<HugeReadTurn> held(std::in_place, true);
    queue.SumnailReSet({1, 2, 3, 4, 5}, 5, 1);
    ASSERT_TRUE(UntilTheLaneWaits());

    queue.SumnailClear();
    queue.SumnailReSet({6, 7, 8}, 3, 1);
    EXPECT_TRUE(queue.SetAsideReads().empty());
    // The lane's wait for the turn for a file no longer wanted ends without it.
    TickWhile([&] { return HugeReadTurn::Waiting() > 0 || queue.timBackGround.isActive(); });
    const std::vector<int32_t> newFolder = {6, 7, 8};
    EXPECT_EQ(Sorted(served), newFolder);
    held.reset();
    queue.FinishReads();
    RunDown();
    EXPECT_EQ(Sorted(served), newFolder);
    EXPECT_EQ(Sorted(Prepared()), newFolder);
}

// The queue's threads end while the lane waits for a turn someone else holds, and while huge
// files wait in the lane: nothing waits for the turn any longer, and nothing is left behind.
TEST_F(SumnailWorkersTest, TheWorkersEndWhileTheLaneWaitsForTheTurn)
{
    HugeFiles();
    queue.SetWorkerThreads(2);
    std::optional<HugeReadTurn> held(std::in_place, true);
    queue.SumnailReSet({1, 2, 3, 4, 5}, 5, 1);
    ASSERT_TRUE(UntilTheLaneWaits());
    queue.SetWorkerThreads(0);
    EXPECT_EQ(HugeReadTurn::Waiting(), 0);
    EXPECT_TRUE(queue.SetAsideReads().empty());
    held.reset();
    EXPECT_TRUE(served.empty());
}

// The huge-read lane's read in progress ends with its file no longer wanted: when the queue's
// threads end (the program closes) and when another folder is shown. A 16,000² one-bit PNG
// (black, a few hundred KB) is read reduced in seconds, far longer than the test takes to end
// it; the read says it was stopped, and nothing waits for it to run to its end. A test thread
// that a busy machine holds back for the whole read sees it end first: it tries again.
TEST_F(SumnailWorkersTest, TheLanesReadInProgressStopsWhenNobodyWantsItsPicture)
{
    {
        picture_test::Dib black(PicIO_DibCreate(16000, 16000, 1));
        ASSERT_TRUE(black);
        ASSERT_EQ(PicIO_PngSave((dir / "black.png").c_str(), black.h), 0);
    }
    Other(1, "black.png");
    Jpeg(2);
    for (const bool queueEnds : {true, false}) {
        SCOPED_TRACE(queueEnds ? "the queue ends" : "another folder is shown");
        bool stopped = false;
        for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
            queue.SetWorkerThreads(2);
            for (auto& [fid, e] : catalogue.files) e.Pmd = -1;
            served.clear();
            const int64_t stoppedBefore = ctlSumCtrl::ReadsStopped(), readsBefore = ReducedReadsMade();
            queue.SumnailReSet({1}, 1, 1);
            // Until the lane's reduced read of the file has begun.
            TickWhile([&] { return ReducedReadsMade() == readsBefore && !Served(1); });
            if (Served(1)) continue; // read whole before the test could end it
            if (queueEnds) {
                queue.SetWorkerThreads(0);
            } else {
                queue.SumnailClear();
                queue.SumnailReSet({2}, 1, 1);
                queue.FinishReads();
                RunDown();
                EXPECT_EQ(served, std::vector<int32_t>{2});
            }
            stopped = ctlSumCtrl::ReadsStopped() == stoppedBefore + 1;
            EXPECT_LE(ctlSumCtrl::ReadsStopped(), stoppedBefore + 1);
            // A read that ran to its end before the stop is no fault here; one stopped never
            // gives its picture.
            if (stopped) {
                EXPECT_FALSE(Served(1));
            }
        }
        EXPECT_TRUE(stopped) << "the lane's read was never stopped in five tries";
    }
}

namespace {

// The test build's memory figure for one test.
struct MemoryFigure {
    explicit MemoryFigure(int64_t bytes) { platform::SetAvailableMemoryForTests(bytes); }
    ~MemoryFigure() { platform::SetAvailableMemoryForTests(std::nullopt); }
};

} // namespace

// A worker's read that fits the memory alone, but not beside a read already in flight (here
// the test's, as the viewer's would be), waits for it; every worker's read does, and each is
// made once the memory is given back.
TEST_F(SumnailWorkersTest, AWorkersReadWaitsForTheMemoryOtherReadsHold)
{
    for (int32_t FID = 1; FID <= 3; ++FID) Jpeg(FID);
    // Each read holds about 180 KB; the test's read leaves room for none of them.
    const MemoryFigure figure(1 << 20);
    std::optional<ReadReservation> viewer(std::in_place, (1 << 20) - 100'000);
    ASSERT_TRUE(viewer->Held());
    queue.SetWorkerThreads(3);
    queue.SumnailReSet({1, 2, 3}, 3, 1);
    TickWhile([&] { return ReadReservation::Waiting() < 3 && served.empty(); });
    EXPECT_TRUE(served.empty());
    EXPECT_EQ(ReadReservation::Waiting(), 3);
    viewer.reset();
    queue.FinishReads();
    RunDown();
    EXPECT_EQ(Sorted(served), (std::vector<int32_t>{1, 2, 3}));
    ASSERT_EQ(catalogue.prepared.size(), 3u);
    for (const auto& p : catalogue.prepared) EXPECT_TRUE(p.picture) << p.FID;
}

// A file whose read no moment could hold is served without being stored: it stays unanalysed
// (its cell shows it waiting), not "no picture", and is read when it is reserved again once
// memory allows. The queue's end gives up a wait for memory.
TEST_F(SumnailWorkersTest, AFileRefusedForMemoryStaysToBeReadAgain)
{
    Jpeg(1);
    queue.SetWorkerThreads(2);
    {
        const MemoryFigure figure(50'000);
        queue.SumnailReSet({1}, 1, 1);
        queue.FinishReads();
        RunDown();
    }
    EXPECT_EQ(served, (std::vector<int32_t>{1}));
    EXPECT_EQ(results, (std::vector<int32_t>{-1}));
    EXPECT_TRUE(catalogue.prepared.empty());
    EXPECT_TRUE(catalogue.analysed.empty());
    EXPECT_EQ(catalogue.files[1].Pmd, -1);

    queue.SumnailReSet({1}, 1, 1);
    queue.FinishReads();
    RunDown();
    EXPECT_EQ(served, (std::vector<int32_t>{1, 1}));
    ASSERT_EQ(catalogue.prepared.size(), 1u);
    EXPECT_TRUE(catalogue.prepared[0].picture);
    EXPECT_EQ(catalogue.files[1].Pmd, 1);

    // The end of the queue while a read waits for memory.
    Jpeg(2);
    const MemoryFigure figure(1 << 20);
    const ReadReservation viewer((1 << 20) - 100'000);
    queue.SumnailReSet({2}, 1, 1);
    TickWhile([&] { return ReadReservation::Waiting() < 1; });
    queue.SetWorkerThreads(0);
    EXPECT_EQ(ReadReservation::Waiting(), 0);
    EXPECT_EQ(served, (std::vector<int32_t>{1, 1}));
}
