// A second process for the tests of file commands killed part-way, with KAVREL_HOME naming the
// program folder and drive X: mapped to the folder given:
//   rename <folder>     the batch rename of every file of X:\p to "R1.jpg", "R2.jpg", ...
//   movetree <folder>   the move of the folder X:\p to X:\dst\p
//   dropfiles <folder>  a drop of every file of X:\p onto its sub-folder X:\p\sub (a move)
//   dropdst <folder>    a drop of every file of X:\p onto X:\dst (a move)
//   renamedir <folder>  the folder tree's rename in place of X:\p to "album2"
//   movetree-walk, renamedir-walk, dropdst-walk <folder>
//                       as movetree, renamedir and dropdst with every rename answering that the
//                       target lies on another file system, so that each file is copied across
// Each loads the catalogue, runs the command with the session's save installed, as the image
// manager does, and exits 0; 7 when the command was done and the save after it failed (the
// failure reached the session's report, which in the image manager asks whether to try again).
// A further argument "log" turns the run log ("Kavrel.log" in the program folder) on;
// "medium=<identity>" has X:\dst stand for a medium of that identity mounted there (the drive
// table's test file system).
#include "CommandHelper.h"

#include "CatalogueAutoSave.h"
#include "FileComEntries.h"
#include "HostFaults.h"
#include "HostFile.h"
#include "SystemServices.h"
#include "clsLogCtrl.h"
#include "ctlFolderList.h"
#include "fomRename.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modMoveDelSub.h"
#include "modSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <string>
#include <vector>

namespace {

class DropTree : public ctlFolderList {
public:
    using ctlFolderList::DropMove;
};

std::vector<int32_t> FilesOf(const std::string& folder)
{
    std::vector<int32_t> fids;
    const int32_t n = FL_GetDirFIDs(fids, FindFolder(folder, -1));
    fids.resize(static_cast<size_t>(std::max(n, 0)));
    return fids;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    std::string mode = argv[1];
    if (mode.ends_with("-walk")) {
        mode.resize(mode.size() - 5);
        platform::host::SimulateCrossDevice(true);
    }
    platform::DriveTable::Instance().MapTestDrive('X', argv[2], CommandDriveFacts());
    platform::ScriptedMessageBox box({platform::vbNo});
    platform::SetMessageBoxService(&box);
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "log") RunLog().LogStart("Kavrel.log", 1, 1000);
        if (arg.starts_with("medium="))
            platform::DriveTable::Instance().SetTestFileSystem(std::string(argv[2]) + "/dst", arg.substr(7));
    }
    if (LoadDataBase() != 0) return 4;
    bool saveFailed = false;
    CatalogueAutoSave autosave({}, [&saveFailed](int32_t) {
        saveFailed = true;
        return false;
    });
    autosave.MarkSaved();
    InstallCatalogueAutoSave(&autosave);
    const std::vector<int32_t> fids = FilesOf("X:\\p\\");
    if (fids.empty()) return 5;
    int32_t result = -1;
    if (mode == "rename") {
        Settings.Renw.SameMode = 0;
        fomRename dialog;
        dialog.Prepare(fids, static_cast<int32_t>(fids.size()), {}, 0);
        dialog.optRenameMode[0]->setChecked(true);
        dialog.optRenameType[0]->setChecked(true);
        dialog.optRenamePos[2]->setChecked(true);
        dialog.chkKetaSoroe->setChecked(false);
        dialog.txtHead->setText("R");
        dialog.txtStart->setText("1");
        result = dialog.RenameFiles(fids, static_cast<int32_t>(fids.size())) == static_cast<int32_t>(fids.size()) ? 0 : 6;
    } else if (mode == "movetree") {
        std::vector<int32_t> made;
        int32_t count = 0;
        result = MoveDirTree("X:\\dst\\p", "X:\\p", 0, made, count) == 0 ? 0 : 6;
    } else if (mode == "renamedir") {
        // As the tree's rename in place does it.
        const CatalogueCommand command;
        const int32_t DID = FindFolder("X:\\p\\", -1);
        result = RenameDIDDir(DID, "X:\\album2") == 0 ? 0 : 6;
        if (result == 0) ChangeFolderPath(DID, "X:\\album2");
    } else if (mode == "dropfiles" || mode == "dropdst") {
        std::vector<std::string> paths;
        for (int32_t FID : fids) paths.push_back(FL_GetPath(FID));
        DropTree tree;
        const int32_t n = static_cast<int32_t>(paths.size());
        const char* onto = mode == "dropfiles" ? "X:\\p\\sub\\" : "X:\\dst\\";
        result = tree.DropMove(FindFolder(onto, -1), paths, n) == n ? 0 : 6;
    } else {
        return 2;
    }
    InstallCatalogueAutoSave(nullptr);
    DataBaseUnlock();
    return result == 0 && saveFailed ? 7 : result;
}
