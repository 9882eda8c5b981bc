/*
 * Forwards the catalogue's picture requests to free functions of the same names. For Susie types
 * it first copies the plug-in manager's listing into plain records, then hands them over in one
 * call. Installing registers a single shared link.
 */
#include "CatalogueLink.h"

#include "clsSpiCtrl.h"
#include "modPicTypeCtrl.h"
#include "modProgramCtrl.h"
#include "modSumCtrl.h"

#include <algorithm>
#include <utility>

// The leading :: selects the free function; without it the method would call itself endlessly.
void PictureCatalogueLink::InitPicTypeRec(PicTypeRec& rec) { ::InitPicTypeRec(rec); }

void PictureCatalogueLink::PutPicType(const PicTypeRec& rec) { ::PutPicType(rec); }

void PictureCatalogueLink::InitProgramRec(ProgramRec& rec) { ::InitProgramRec(rec); }

std::vector<SusiePluginPatterns> SusiePluginList(const clsSpiCtrl& spi)
{
    std::vector<std::string> files, infos;
    const int32_t n = spi.PluginList(files, infos);
    std::vector<SusiePluginPatterns> plugins;
    // Bounded by both count and list: a count of 3 with 2 names reads 2, and zero or less reads
    // none.
    for (int32_t i = 0; i < n && static_cast<size_t>(i) < files.size(); ++i) {
        SusiePluginPatterns plugin;
        plugin.SpiFile = files[static_cast<size_t>(i)];
        std::vector<std::string> sfxs;
        const int32_t m = spi.PluginSuffix(plugin.SpiFile, sfxs);
        plugin.SfxList.assign(sfxs.begin(), sfxs.begin() + std::min<size_t>(static_cast<size_t>(m), sfxs.size()));
        plugins.push_back(std::move(plugin));
    }
    return plugins;
}

void PictureCatalogueLink::AddSusiePicTypes()
{
    if (const clsSpiCtrl* spi = SpiCtrl()) {
        MakeSusiePicTypes(SusiePluginList(*spi));
        return;
    }
    const clsSpiCtrl own;
    MakeSusiePicTypes(SusiePluginList(own));
}

void PictureCatalogueLink::ResetSumnailStore()
{
    ++sumnailResets;
    if (resetSumnailStore) resetSumnailStore();
    else ::ResetSumnailStore();
}

PictureCatalogueLink& InstallPictureCatalogueLink()
{
    // Static, so the registered pointer outlives this call; repeated calls register the same
    // object.
    static PictureCatalogueLink link;
    SetDataBasePictureInput(&link);
    return link;
}
