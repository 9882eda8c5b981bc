// A save killed at random points: every catalogue file is whole, old or new, and the next
// start loads.
#include "modDataBase.h"

#include "DataBaseHelper.h"
#include "DataBaseSeams.h"
#include "HostFile.h"
#include "RecordCodec.h"
#include "SystemServices.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using platform::host::GetEnv;
using platform::host::SetEnv;

namespace {

const char* const kSix[] = {"Kavrel.dat", "KavrelS.dat", "KavrelF.dat", "KavrelI.dat", "KavrelX.dat", "KavrelP.dat"};

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void ClearCatalogue()
{
    DataBase = DataBaseRec{};
    SumnailDB = SumnailDBRec{};
    FileDB = FileDBRec{};
    FileInfoDB = FileInfoDBRec{};
    FileExDB = FileExDBRec{};
    PicInfoDB = PicInfoDBRec{};
    ResetFolderIndex();
    FL_ResetIndex();
}

template <class Rec>
void Sized(SideDBRec<Rec>& rec, int32_t n)
{
    rec.Data.Count = n;
    rec.Data.Recs.ReDim(static_cast<size_t>(n) + 1);
}

// What the helper will write: the files as they are, read, marked with the tag, encoded.
std::vector<std::string> Predict(const fs::path& data, int tag)
{
    DataBaseRec d;
    SumnailDBRec s;
    FileDBRec f;
    FileInfoDBRec i;
    FileExDBRec x;
    PicInfoDBRec p;
    EXPECT_TRUE(DecodeRecord(Slurp(data / kSix[0]), d));
    EXPECT_TRUE(DecodeRecord(Slurp(data / kSix[1]), s));
    EXPECT_TRUE(DecodeRecord(Slurp(data / kSix[2]), f));
    EXPECT_TRUE(DecodeRecord(Slurp(data / kSix[3]), i));
    EXPECT_TRUE(DecodeRecord(Slurp(data / kSix[4]), x));
    EXPECT_TRUE(DecodeRecord(Slurp(data / kSix[5]), p));
    std::swap(DataBase, d);
    std::swap(SumnailDB, s);
    std::swap(FileDB, f);
    std::swap(FileInfoDB, i);
    std::swap(FileExDB, x);
    std::swap(PicInfoDB, p);
    ChangeForSave(tag);
    std::vector<std::string> out = {EncodeRecord(DataBase), EncodeRecord(SumnailDB), EncodeRecord(FileDB),
                                    EncodeRecord(FileInfoDB), EncodeRecord(FileExDB), EncodeRecord(PicInfoDB)};
    ClearCatalogue();
    return out;
}

struct SaveRun {
    bool finished = false;
    int64_t saveMs = 0; // from "saving" to the end
};

// Starts a save with the tag; kills it delayUs after it said "saving" (never when negative).
SaveRun RunSave(int tag, int64_t delayUs)
{
    QProcess process;
    process.setProgram(QString(KAVREL_BIN_DIR) + "/kavrel_database_helper");
    process.setArguments({"save", QString::number(tag)});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    SaveRun run;
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(120000)) break;
    }
    EXPECT_EQ(process.readLine().trimmed().toStdString(), "saving");
    QElapsedTimer timer;
    timer.start();
    if (delayUs >= 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        process.kill();
    }
    process.waitForFinished(120000);
    run.saveMs = timer.elapsed();
    run.finished = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}

} // namespace

TEST(DataBaseKill, KilledSavesLeaveEveryFileWholeOldOrNew)
{
    const auto root = GetEnv("KAVREL_TEST_ROOT");
    ASSERT_TRUE(root);
    const std::string savedHome = GetEnv("KAVREL_HOME").value_or("");
    const fs::path home = fs::path(*root) / "killed" / "kavrel";
    const fs::path data = home / "DataBase";
    SetEnv("KAVREL_HOME", home.string());
    platform::ScriptedMessageBox box;
    platform::SetMessageBoxService(&box);

    // A catalogue of 50,000 files with information, thumbnails and picture information.
    ClearCatalogue();
    ASSERT_EQ(LoadDataBase(), 0);
    constexpr int32_t kFiles = 50000;
    Sized(FileDB, kFiles);
    Sized(FileInfoDB, kFiles);
    Sized(SumnailDB, kFiles);
    Sized(PicInfoDB, kFiles);
    for (int32_t i = 0; i < kFiles; ++i) {
        const size_t k = static_cast<size_t>(i);
        FileRec& f = FileDB.Data.Recs[k];
        f.FID = i;
        f.DID = 0;
        f.FileName = "IMG_" + std::to_string(100000 + i) + ".JPG";
        f.FileSize = 1000 + i;
        FileInfoRec& info = FileInfoDB.Data.Recs[k];
        info.FID = i;
        info.FileMemo = i % 7 == 0 ? "海辺の写真" : "";
        SumnailDB.Data.Recs[k].SID = i;
        PicInfoDB.Data.Recs[k].FID = i;
        PicInfoDB.Data.Recs[k].SID = i;
    }
    ASSERT_EQ(SaveDataBaseSub(), 0);
    ClearCatalogue();

    // One save that runs to its end measures how long the window for a kill is.
    std::vector<std::string> expectNew = Predict(data, 1);
    const SaveRun whole = RunSave(1, -1);
    ASSERT_TRUE(whole.finished);
    for (size_t i = 0; i < 6; ++i) ASSERT_EQ(Slurp(data / kSix[i]), expectNew[i]) << kSix[i];
    const int64_t windowUs = std::max<int64_t>(whole.saveMs, 20) * 1200;

    QRandomGenerator random(20261212);
    int allOld = 0, allNew = 0, mixed = 0;
    for (int run = 0; run < 50; ++run) {
        const int tag = run + 2;
        // The helper's load finishes a commit the last killed save left: that is where this
        // save starts from.
        SetDataBasePath();
        SettleLeftCommit();
        std::vector<std::string> old;
        for (const char* name : kSix) old.push_back(Slurp(data / name));
        expectNew = Predict(data, tag);
        const int64_t delay = static_cast<int64_t>(random.bounded(static_cast<quint64>(windowUs)));
        RunSave(tag, delay);
        // Renames go in file order, so the new files are a leading run of the six.
        size_t newCount = 0;
        bool inOrder = true;
        for (size_t i = 0; i < 6; ++i) {
            const std::string now = Slurp(data / kSix[i]);
            ASSERT_TRUE(fs::exists(data / kSix[i])) << run << " " << kSix[i];
            const bool isOld = now == old[i];
            const bool isNew = now == expectNew[i];
            ASSERT_TRUE(isOld || isNew) << "run " << run << ": " << kSix[i] << " is neither version";
            if (isNew && !isOld) {
                if (newCount != i) inOrder = false;
                ++newCount;
            }
        }
        EXPECT_TRUE(inOrder) << run;
        if (newCount == 0) ++allOld;
        else if (newCount == 6) ++allNew;
        else ++mixed;
    }
    std::printf("killed saves: %d left all six old, %d all new, %d during the renames\n", allOld, allNew, mixed);

    // The next start loads, removes what the killed saves left, and saves.
    ClearCatalogue();
    std::vector<std::string> aside;
    ASSERT_EQ(LoadDataBase(aside), 0);
    EXPECT_TRUE(aside.empty());
    EXPECT_EQ(FileDB.Data.Count, kFiles);
    for (const auto& e : fs::directory_iterator(data))
        EXPECT_FALSE(platform::host::IsSaveLeftoverName(e.path().filename().string())) << e.path();
    EXPECT_FALSE(fs::exists(data / "KavrelC.dat"));
    ASSERT_EQ(SaveDataBaseSub(), 0);
    ClearCatalogue();
    platform::SetMessageBoxService(nullptr);
    SetEnv("KAVREL_HOME", savedHome);
}
