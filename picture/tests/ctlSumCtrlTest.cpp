// The background thumbnail queue, driven tick by tick: the order of its three levels, the
// duplicate checks, the caption, cancel item, pointer and reservation counter, and the busy flag.
#include "ctlSumCtrl.h"

#include "SumnailSeams.h"

#include <QCoreApplication>
#include <QThread>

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
        // Every file on its own tick here; the workers have their own tests.
        queue.SetWorkerThreads(0);
        for (int32_t FID = 0; FID < 20; ++FID) catalogue.files[FID] = {"C:\\p\\" + std::to_string(FID) + ".jpg", -1, -1};
        QObject::connect(&queue, &ctlSumCtrl::SumnailGet, [this](int32_t& FID, int32_t& RetVal) {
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

    MainWindowStatusStandIn window;
    SumnailCatalogueStandIn catalogue;
    ctlSumCtrl queue;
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

TEST_F(SumnailQueue, TheRealTimerServesTheReservations)
{
    queue.SumnailSet(1);
    queue.SumnailSet(2, 2);
    for (int i = 0; i < 200 && queue.timBackGround.isActive(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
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

#include "Jpg.h"
#include "PictureTestSupport.h"
#include "modDataBase.h"
#include "modPicTypeCtrl.h"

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

} // namespace

TEST_F(SumnailQueue, WorkersReadAheadAndTheTicksStoreInQueueOrder)
{
    using namespace picture_test;
    BindLibrary();
    const fs::path dir = TempDir("queue-workers");
    const auto savedTypes = DataBase.PicTypes;
    DataBase.PicTypes.Clear();
    PutType(2, "*.jpg");
    PutType(3, "*.gif");
    catalogue.files.clear();
    for (int32_t FID = 1; FID <= 6; ++FID) {
        const std::string name = FID == 4 ? "x.gif" : FID == 5 ? "missing.jpg" : "p" + std::to_string(FID) + ".jpg";
        if (FID != 4 && FID != 5) {
            Dib pic(MakeDib24(300 + FID, 200, [FID](int x, int y) {
                return std::array<uint8_t, 3>{static_cast<uint8_t>(x * FID), static_cast<uint8_t>(y), 90};
            }));
            ASSERT_EQ(PicIO_JpgSave((dir / name).c_str(), pic.h, 90, 0), 0);
        }
        catalogue.files[FID] = {Win(dir / name), -1, -1};
    }
    catalogue.analize = [this](int32_t FID) {
        catalogue.files[FID].Pmd = 0;
        return 0;
    };
    queue.SetWorkerThreads(2);
    for (int32_t FID = 1; FID <= 5; ++FID) queue.SumnailSet(FID);
    queue.SumnailSet(6, 2);
    int ticks = 0;
    for (; ticks < 2000 && queue.timBackGround.isActive(); ++ticks) {
        queue.timBackGround_Timer();
        QThread::msleep(1);
    }
    EXPECT_FALSE(queue.timBackGround.isActive());
    EXPECT_EQ(served, (std::vector<int32_t>{6, 1, 2, 3, 4, 5}));
    // Every JPEG was read on a worker, the missing one too (no picture); the GIF on its tick.
    std::vector<int32_t> prepared;
    for (const auto& p : catalogue.prepared) prepared.push_back(p.FID);
    EXPECT_EQ(prepared, (std::vector<int32_t>{6, 1, 2, 3, 5}));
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
    DataBase.PicTypes = savedTypes;
}
