// A second process for the catalogue tests, with KAVREL_HOME naming the program folder:
//   hold         takes the catalogue lock, says "locked" (or "refused") and waits to be killed;
//   try          takes the lock: exit 0 when it got it, 3 when refused;
//   save <tag>   loads the catalogue, marks every record with the tag (ChangeForSave), says
//                "saving" and saves the six files and unlocks; exit 0 when saved.
//   save-keyword <tag>
//                as save, with the change DeleteKeyWordForSave makes (a keyword deleted).
//   rename-chain <folder> <n>
//                makes "f0" in the folder and renames it to "f1", "f2" ... "f<n>", one rename
//                after another on a thread of its own; exit 0 when all were made.
//   make-folder <folder>
//                makes the folder "d" in the folder and syncs the folders this changed; exit 0
//                when synced, 6 when a sync failed.
//   remove-file <folder>
//                makes the file "f" in the folder and removes it, then removes it once more
//                (which finds no such file); exit 0 when both answered so.
#include "DataBaseHelper.h"

#include "HostFile.h"
#include "SystemServices.h"
#include "modDataBase.h"

#include <QCoreApplication>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    platform::ScriptedMessageBox box({platform::vbNo});
    platform::SetMessageBoxService(&box);
    if (mode == "hold" || mode == "try") {
        SetDataBasePath();
        const int32_t rc = DataBaseLock();
        if (mode == "try") return rc == 0 ? 0 : 3;
        std::printf(rc == 0 ? "locked\n" : "refused\n");
        std::fflush(stdout);
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if ((mode == "save" || mode == "save-keyword") && argc >= 3) {
        if (LoadDataBase() != 0) return 4;
        if (mode == "save") ChangeForSave(std::atoi(argv[2]));
        else DeleteKeyWordForSave(std::atoi(argv[2]));
        // The save attempt's steps after the settings (which are written key by key, each
        // synced, and have nothing to do with the six files): "saving" marks the start of the
        // catalogue files.
        std::printf("saving\n");
        std::fflush(stdout);
        ClearDataBaseAttr();
        if (WriteDataBaseFiles() != 0) return 5;
        DataBaseUnlock();
        return 0;
    }
    if (mode == "make-folder" && argc >= 3) {
        if (platform::host::MakeFolder(std::string(argv[2]) + "/d") != 0) return 4;
        return platform::host::SyncChangedFolders() == 0 ? 0 : 6;
    }
    if (mode == "remove-file" && argc >= 3) {
        const std::string file = std::string(argv[2]) + "/f";
        if (platform::host::CreateNewFile(file) != 0) return 4;
        if (platform::host::RemoveFile(file) != 0) return 5;
        return platform::host::RemoveFile(file) == ENOENT ? 0 : 6;
    }
    if (mode == "rename-chain" && argc >= 4) {
        const std::string folder = argv[2];
        const int n = std::atoi(argv[3]);
        if (platform::host::CreateNewFile(folder + "/f0") != 0) return 4;
        int rc = 0;
        std::thread worker([&] {
            for (int i = 1; i <= n && rc == 0; ++i)
                rc = platform::host::Rename(folder + "/f" + std::to_string(i - 1), folder + "/f" + std::to_string(i));
        });
        worker.join();
        return rc == 0 ? 0 : 5;
    }
    return 2;
}
