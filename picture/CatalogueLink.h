// The picture input as the catalogue's defaults, load and reset reach it: the file-type and
// program tables, the Susie plug-in manager's types and the thumbnail index. The program
// installs it at start-up, before the catalogue is loaded.
#pragma once

#include "DataBaseSeams.h"
#include "modPicTypeCtrl.h"

#include <functional>
#include <vector>

class clsSpiCtrl;

class PictureCatalogueLink : public IDataBasePictureInput {
public:
    void InitPicTypeRec(PicTypeRec& rec) override;
    void PutPicType(const PicTypeRec& rec) override;
    void InitProgramRec(ProgramRec& rec) override;
    // Through the program's plug-in manager (SpiCtrl()); one listing of its own when none is made.
    void AddSusiePicTypes() override;
    void ResetSumnailStore() override;

    // Every rebuild is counted; it runs this in place of the thumbnail store's own rebuild
    // when set (tests watch the call with it).
    std::function<void()> resetSumnailStore;
    int32_t sumnailResets = 0;
};

// What the type table is told of the plug-ins: each listed plug-in (PluginList) with its
// patterns (PluginSuffix), in the manager's order.
std::vector<SusiePluginPatterns> SusiePluginList(const clsSpiCtrl& spi);

// The program's one link, installed into the catalogue.
PictureCatalogueLink& InstallPictureCatalogueLink();
