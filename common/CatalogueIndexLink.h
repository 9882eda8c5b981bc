// The index checks and rebuilds of the catalogue's file and folder tables, as the debug window
// calls them. The tables belong to the catalogue store, a later folder, which installs its own
// binding; until then CatalogueIndexStandIn answers from a script and counts the calls.
#pragma once

#include <cstdint>

class CatalogueIndexLink {
public:
    virtual ~CatalogueIndexLink() = default;
    // 0 when the file table's orders are in order, -1 otherwise.
    virtual int32_t FL_CheckIndex() = 0;
    virtual void FL_ResetIndex() = 0;
    // 0 when the folder table's orders are in order, -1 otherwise.
    virtual int32_t CheckFolderIndex() = 0;
    virtual void ResetFolderIndex() = 0;
};

// Stand-in until the file and folder tables bind themselves: the checks answer the results set
// here (0 at first) and every call is counted.
class CatalogueIndexStandIn : public CatalogueIndexLink {
public:
    int32_t fileCheckResult = 0;
    int32_t folderCheckResult = 0;
    int32_t fileChecks = 0, fileResets = 0, folderChecks = 0, folderResets = 0;

    int32_t FL_CheckIndex() override { ++fileChecks; return fileCheckResult; }
    void FL_ResetIndex() override { ++fileResets; }
    int32_t CheckFolderIndex() override { ++folderChecks; return folderCheckResult; }
    void ResetFolderIndex() override { ++folderResets; }
};

// The installed binding; SetCatalogueIndex(nullptr) installs the stand-in again.
CatalogueIndexLink& CatalogueIndex();
CatalogueIndexLink* SetCatalogueIndex(CatalogueIndexLink* link);
