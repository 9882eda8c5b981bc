/*
 * Forwards each index check or reset to the tables' global function of the same name.
 */
#include "CatalogueIndexBinding.h"

#include "CatalogueIndexLink.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"

namespace {

class TablesIndexLink : public CatalogueIndexLink {
public:
    // The leading :: matters: without it the method would call itself without end.
    int32_t FL_CheckIndex() override { return ::FL_CheckIndex(); }
    void FL_ResetIndex() override { ::FL_ResetIndex(); }
    int32_t CheckFolderIndex() override { return ::CheckFolderIndex(); }
    void ResetFolderIndex() override { ::ResetFolderIndex(); }
};

} // namespace

void BindCatalogueIndex()
{
    // Static, so the pointer handed over stays valid after this call.
    static TablesIndexLink link;
    SetCatalogueIndex(&link);
}
