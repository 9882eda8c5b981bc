// What the thumbnail store, the background queue and the folder memo files need of later
// folders, reached through seams: the main window's caption, pointer and cancel menu item, and
// the catalogue's picture-information table with its busy flag and reservation counter. The
// catalogue answers from its real tables unless a test installs another; the main window is a
// stand-in until the programs install theirs.
#pragma once

#include "DataBaseRec.h"
#include "MainWindowSeams.h"
#include "KavrelApi.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The main window (its caption, pointer and cancel item): MainWindowSeams.h, shared with the
// catalogue.

// The catalogue as the thumbnail store and queue see it.
class ISumnailCatalogue {
public:
    virtual ~ISumnailCatalogue() = default;
    // The file's full path; "" for an unregistered FID.
    virtual std::string FL_GetPath(int32_t FID) = 0;
    // -1 not analysed (also unregistered), 0 no picture information, 1 stored.
    virtual int32_t FL_GetPmd(int32_t FID) = 0;
    // The analysis step: reads the picture, stores its thumbnail and records the result.
    virtual int32_t FL_PicAnalize(int32_t FID) = 0;
    // The analysis step with the picture already read and measured elsewhere (the queue's
    // worker threads run AnalizePicFile on the file's path): everything FL_PicAnalize does after
    // AnalizePicFile, with its result. dib (0 when no type read the file) stays the caller's.
    virtual int32_t FL_PicAnalizePrepared(int32_t FID, const PicInfoRec& rec, DibHandle dib) = 0;
    // Builds the SID order of the picture-information records; FL_SIDToFID is valid after it.
    virtual void FL_MakeSIDIndex() = 0;
    // The FID whose picture information holds the SID; -1 when none.
    virtual int32_t FL_SIDToFID(int32_t SID) = 0;
    // The file is analysed again: its state -1, its picture information and thumbnail gone.
    virtual void FL_ClearPicInfo(int32_t FID) = 0;
    // The busy flag: set while a search, the database optimise or a backup runs.
    virtual bool BusyFlg() = 0;
    // The reservation counter the main window asks about before closing.
    virtual void SetYoyakuCount(int32_t count) = 0;
};

// The real catalogue (modFileListCtrl). The busy flag is the catalogue's `BusyFlg` (set by the
// backup, the optimise and the searches); the reservation counter belongs to the main window,
// which has none yet: it is kept here, for the main window to read.
class CatalogueSumnailSeam : public ISumnailCatalogue {
public:
    std::string FL_GetPath(int32_t FID) override;
    int32_t FL_GetPmd(int32_t FID) override;
    // The file's Pmd after the analysis.
    int32_t FL_PicAnalize(int32_t FID) override;
    int32_t FL_PicAnalizePrepared(int32_t FID, const PicInfoRec& rec, DibHandle dib) override;
    void FL_MakeSIDIndex() override;
    int32_t FL_SIDToFID(int32_t SID) override;
    void FL_ClearPicInfo(int32_t FID) override;
    bool BusyFlg() override;
    void SetYoyakuCount(int32_t count) override { yoyakuCount = count; }

    int32_t yoyakuCount = 0;
};

// The one real catalogue seam (what SumnailCatalogue() answers with when no test installed another).
CatalogueSumnailSeam& RealSumnailCatalogue();

// Stand-in catalogue: files registered by a test with their path, state and SID. The analysis
// step is whatever the test makes it (by default: the state becomes 0, no picture).
class SumnailCatalogueStandIn : public ISumnailCatalogue {
public:
    struct Entry {
        std::string path;
        int32_t Pmd = -1;
        int32_t SID = -1;
    };
    std::map<int32_t, Entry> files;
    bool busy = false;
    int32_t yoyakuCount = 0;
    std::vector<int32_t> analysed; // FIDs in the order they were analysed
    std::vector<int32_t> cleared;  // FIDs whose picture information was cleared
    std::function<int32_t(int32_t FID)> analize;
    // FIDs whose prepared analysis was stored, with the picture sizes it carried.
    struct Prepared {
        int32_t FID = -1;
        PicInfoRec rec;
        bool picture = false;
    };
    std::vector<Prepared> prepared;

    std::string FL_GetPath(int32_t FID) override;
    int32_t FL_GetPmd(int32_t FID) override;
    int32_t FL_PicAnalize(int32_t FID) override;
    // Records the call; the state becomes 1 with a picture, else 0; the result is that state.
    int32_t FL_PicAnalizePrepared(int32_t FID, const PicInfoRec& rec, DibHandle dib) override;
    void FL_MakeSIDIndex() override;
    int32_t FL_SIDToFID(int32_t SID) override;
    void FL_ClearPicInfo(int32_t FID) override;
    bool BusyFlg() override { return busy; }
    void SetYoyakuCount(int32_t count) override { yoyakuCount = count; }

private:
    std::map<int32_t, int32_t> sidIndex_;
};

// The installed seams: the real catalogue when none was installed (the main window's are in
// MainWindowSeams.h).
ISumnailCatalogue& SumnailCatalogue();
// Install (nullptr: the default again); the caller keeps the object alive.
void SetSumnailCatalogue(ISumnailCatalogue* catalogue);
