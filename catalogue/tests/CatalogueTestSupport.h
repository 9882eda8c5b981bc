// A fixture base for the catalogue tests that work on the shared tables.
#pragma once

#include "HostFile.h"
#include "IFolderList.h"
#include "LibraryBinding.h"
#include "SystemServices.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modSettings.h"
#include "modVirtualCtrl.h"
#include "modVolumeCtrl.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A folder tree that notes each folder the file table tells it of.
class FakeTree : public IFolderList {
public:
    int32_t DelFolderInfoDID(int32_t DID) override
    {
        heard.push_back(DID);
        return 0;
    }
    std::vector<int32_t> heard;
};

// Every test starts with a data folder of its own (under KAVREL_TEST_ROOT, named by the suite's
// prefix and the test), empty volume, folder, album and file tables, empty caches, VolumeMode 0
// and a scripted message box; with a start time given, a fake clock standing at it too. TearDown
// puts the seams and KAVREL_HOME back and empties the tables again, so the next suite in the same
// binary does not see this one's records.
class CatalogueTest : public ::testing::Test {
protected:
    explicit CatalogueTest(std::string prefix, std::optional<QDateTime> now = std::nullopt)
        : prefix_(std::move(prefix)), useClock_(now.has_value())
    {
        if (now) clock_.SetNow(*now);
    }

    void SetUp() override
    {
        const std::optional<std::string> root = platform::host::GetEnv("KAVREL_TEST_ROOT");
        ASSERT_TRUE(root);
        home_ = *root + "/" + prefix_ + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The folder is the test's by name, so a run of the test again finds what the run before
        // it saved there: it starts empty.
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
        savedHome_ = platform::host::GetEnv("KAVREL_HOME").value_or("");
        platform::host::SetEnv("KAVREL_HOME", home_);
        SetDataBasePath();
        platform::SetKavrelLibraryFolder(KAVREL_BIN_DIR);
        DataBase.Volumes.Clear();
        DataBase.Folders.Clear();
        DataBase.Albums.Clear();
        ClearVolumeCaches();
        Settings.VolumeMode = 0;
        ResetFolderIndex();
        InitFileDB(FileDB);
        InitFileInfoDB(FileInfoDB);
        InitPicInfoDB(PicInfoDB);
        ClearVFolders();
        if (useClock_) oldClock_ = platform::SetClock(&clock_);
        oldBox_ = platform::SetMessageBoxService(&box_);
    }

    // Derived fixtures take their own seams out first, then call this.
    void TearDown() override
    {
        if (useClock_) platform::SetClock(oldClock_ == &clock_ ? nullptr : oldClock_);
        platform::SetMessageBoxService(oldBox_ == &box_ ? nullptr : oldBox_);
        InitFileDB(FileDB);
        InitFileInfoDB(FileInfoDB);
        InitPicInfoDB(PicInfoDB);
        FL_ResetIndex();
        DataBase.Volumes.Clear();
        DataBase.Folders.Clear();
        DataBase.Albums.Clear();
        ResetFolderIndex();
        ClearVolumeCaches();
        platform::host::SetEnv("KAVREL_HOME", savedHome_);
    }

    std::string home_;
    std::string savedHome_;
    platform::FakeClock clock_;
    platform::ScriptedMessageBox box_;

private:
    std::string prefix_;
    bool useClock_;
    platform::Clock* oldClock_ = nullptr;
    platform::MessageBoxService* oldBox_ = nullptr;
};
