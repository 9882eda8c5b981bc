#include "CatalogueLink.h"

#include "clsSpiCtrl.h"
#include "modPicTypeCtrl.h"
#include "modProgramCtrl.h"
#include "modSumCtrl.h"

void PictureCatalogueLink::InitPicTypeRec(PicTypeRec& rec) { ::InitPicTypeRec(rec); }

void PictureCatalogueLink::PutPicType(const PicTypeRec& rec) { ::PutPicType(rec); }

void PictureCatalogueLink::InitProgramRec(ProgramRec& rec) { ::InitProgramRec(rec); }

void PictureCatalogueLink::AddSusiePicTypes()
{
    if (const clsSpiCtrl* spi = SpiCtrl()) {
        MakeSusiePicTypes(*spi);
        return;
    }
    const clsSpiCtrl own;
    MakeSusiePicTypes(own);
}

void PictureCatalogueLink::ResetSumnailStore()
{
    ++sumnailResets;
    if (resetSumnailStore) resetSumnailStore();
    else ::ResetSumnailStore();
}

PictureCatalogueLink& InstallPictureCatalogueLink()
{
    static PictureCatalogueLink link;
    SetDataBasePictureInput(&link);
    return link;
}
