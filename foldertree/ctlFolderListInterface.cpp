// The folder tree's interface to the main window and its open state: initialising and opening
// the tree from the catalogue's saved position, the selected and open folders and virtual
// folders, and the lists of what is open. Touches the rows' selection and open flags.
#include "ctlFolderList.h"

#include "ctlFolderListInternal.h"
#include "CatalogueState.h"
#include "modAlbumCtrl.h"
#include "modTreePosition.h"

#include <vector>

namespace {

// The first row whose field holds the ID; nullptr when none (a negative ID names no row).
template <class Rows>
auto FirstRowWith(Rows& rows, int32_t FolderListRec::*field, int32_t id) -> decltype(&rows[0])
{
    // Fields that do not apply to a row hold a negative ID, so without this test a search for -1
    // would return the first such row.
    if (id < 0) return nullptr;
    for (auto& r : rows)
        if (r.*field == id) return &r;
    return nullptr;
}

} // namespace

// ====================================================================== interface and open state

void ctlFolderList::Init()
{
    UserControl_InitProperties();
    BuildRootRows();
    UserControl_Resize();
    int32_t rowID = -1, aid = -1, did = -1;
    // The root rows must exist before the saved position is looked up in them. Without a readable
    // position CrntIdx is left as it is.
    if (!ReadTreePosition(DataBase.FolderListPos, rowID, aid, did)) return;
    int32_t found = -1;
    // The fixed rows are found by row ID, others by album and folder. A saved position with
    // neither a fixed row nor an album falls back to row 0.
    if (rowID == 0 || rowID == 2 || rowID == 3) {
        found = FindRowIdx(rowID);
    } else if (aid >= 0) {
        for (int32_t i = 0; i < RowCount() && found < 0; ++i) {
            const FolderListRec& r = Rows[static_cast<size_t>(i)];
            // Without a folder the album's own row is wanted, the one that is its own root. With a
            // folder the album must match too, since the same folder may stand under several
            // albums.
            if (did < 0 ? r.AID == aid && r.RowID == r.RootID : r.DID == did && GetRowAID(r.RootID) == aid) found = i;
        }
    }
    CrntIdx = found >= 0 ? found : 0;
    MoveCrnt(0);
}

// Stores which folder rows have sub-rows showing, grouped by album, and the current row's position
// for the next Init. It goes by ChildCount, not by Opn.
int32_t ctlFolderList::OpenList()
{
    ClearAlbumOpenDIDs();
    std::vector<int32_t> gathered;
    int32_t group = -1;
    bool any = false;
    for (const FolderListRec& r : Rows) {
        if (r.DID < 0 || r.ChildCount < 1) continue;
        const int32_t aid = GetRowAID(r.RootID);
        // A group is handed over when the album changes, so the rows of one album must stand
        // together: albums 4, 4, 7 give one call for 4 with two folders, and the call after the
        // loop gives 7. The flag any is needed because -1 is also a real group, that of folders
        // outside albums.
        if (any && aid != group) {
            SetAlbumOpenDIDs(group, gathered, static_cast<int32_t>(gathered.size()));
            gathered.clear();
        }
        group = aid;
        any = true;
        gathered.push_back(r.DID);
    }
    if (any) SetAlbumOpenDIDs(group, gathered, static_cast<int32_t>(gathered.size()));
    DataBase.FolderListPos.clear();
    if (CrntIdx >= 0 && CrntIdx < RowCount()) {
        const FolderListRec& r = Rows[static_cast<size_t>(CrntIdx)];
        DataBase.FolderListPos = MakeTreePosition(r.RowID, GetRowAID(r.RootID), r.DID);
    }
    return 0;
}

// Bits: 1 new folder, 2 the mnuFolderProg items, 4 rename, 8 delete, 16 properties, 32 title. An
// existing ordinary folder gives 31, an existing drive 51, a missing drive 32 and a missing folder
// 0. Icon 1 takes away bits 1 to 8.
int32_t ctlFolderList::CreateCheck() const
{
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return 0;
    const FolderListRec& r = Rows[static_cast<size_t>(CrntIdx)];
    if (r.RowID == 2) return 1;
    if (r.DID < 0) {
        if (r.VFID >= 0) return 4 | 8;
        if (r.AID >= 0) return 4 | 8 | 16;
        return 0;
    }
    const bool cd = r.IconNo == 1;
    int32_t c = 0;
    if (r.ExistFlg && !cd) c |= 1 | 2;
    if (r.ExistFlg && !r.DriveFlg && !cd) c |= 4 | 8;
    if (r.ExistFlg) c |= 16;
    if (r.DriveFlg) c |= 32;
    return c;
}

int32_t ctlFolderList::SelectDirID() const
{
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return -1;
    return Rows[static_cast<size_t>(CrntIdx)].DID;
}

bool ctlFolderList::Sel(int32_t DID) const
{
    const FolderListRec* r = FirstRowWith(Rows, &FolderListRec::DID, DID);
    return r && r->Sel;
}

void ctlFolderList::Sel(int32_t DID, bool vNewValue)
{
    // Where a folder has several rows, just the first is changed. Nothing is repainted; that is
    // left to the caller.
    if (FolderListRec* r = FirstRowWith(Rows, &FolderListRec::DID, DID)) r->Sel = vNewValue;
}

void ctlFolderList::AllSel(bool vNewValue)
{
    for (FolderListRec& r : Rows) r.Sel = vNewValue;
}

bool ctlFolderList::Opn(int32_t DID) const
{
    const FolderListRec* r = FirstRowWith(Rows, &FolderListRec::DID, DID);
    return r && r->Opn;
}

void ctlFolderList::Opn(int32_t DID, bool vNewValue)
{
    // Sets the flag without a repaint or a Click signal, unlike VOpn below.
    if (FolderListRec* r = FirstRowWith(Rows, &FolderListRec::DID, DID)) r->Opn = vNewValue;
}

bool ctlFolderList::VOpn(int32_t VFID) const
{
    const FolderListRec* r = FirstRowWith(Rows, &FolderListRec::VFID, VFID);
    return r && r->Opn;
}

void ctlFolderList::VOpn(int32_t VFID, bool vNewValue)
{
    // Virtual folder rows are children of row 2 and are absent while it is closed, so it is
    // expanded before the search. If the row is still not found, no signal is raised.
    ExpandRow(2);
    FolderListRec* r = FirstRowWith(Rows, &FolderListRec::VFID, VFID);
    if (!r) return;
    r->Opn = vNewValue;
    ListCrntView();
    emit VClick(VFID, vNewValue);
}

void ctlFolderList::AllOpenList(std::vector<int32_t>& DIDs, int32_t& nDID, std::vector<int32_t>& VFIDs,
                                int32_t& nVFID) const
{
    DIDs.clear();
    VFIDs.clear();
    for (const FolderListRec& r : Rows) NoteOpen(r, DIDs, VFIDs);
    // The counts are taken before a closing 0 is added to each list: open folders 5 and 9 give {5,
    // 9, 0} with nDID 2. Callers must go by the counts, not by the sizes.
    nDID = static_cast<int32_t>(DIDs.size());
    nVFID = static_cast<int32_t>(VFIDs.size());
    DIDs.resize(DIDs.size() + 1, 0);
    VFIDs.resize(VFIDs.size() + 1, 0);
}

void ctlFolderList::MakeNewDir() { mnuFolderNew_Click(); }
