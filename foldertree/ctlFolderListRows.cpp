// The folder tree's rows: looking them up, building them (drives, folders, albums, virtual
// folders, search results, recycle bin), expanding, removing and refreshing them against the
// catalogue and the disk. Touches the row table and its counts; draws nothing itself.
#include "ctlFolderList.h"

#include "ctlFolderListInternal.h"
#include "DriveTable.h"
#include "FileComEntries.h"
#include "KeptRecords.h"
#include "clsLogCtrl.h"
#include "modAlbumCtrl.h"
#include "modDirList.h"
#include "modDriveCtrl.h"
#include "modFolderCtrl.h"
#include "modSettings.h"
#include "modStdLib.h"
#include "modVirtualCtrl.h"
#include "modVolumeCtrl.h"

#include <QFontMetrics>
#include <QString>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Only the first n entries count. n is clamped to the vector's size, so a negative n searches
// nothing and one that is too large cannot run past the end.
bool Contains(const std::vector<int32_t>& ids, int32_t n, int32_t id)
{
    const auto end = ids.begin() + std::clamp<int32_t>(n, 0, static_cast<int32_t>(ids.size()));
    return std::find(ids.begin(), end, id) != end;
}

// Drive rows keep the order of their letters, whatever names their captions show.
std::string SortCaption(const FolderListRec& r) { return r.DriveFlg ? GetFolderName(r.DID) : r.Caption; }

} // namespace

// ====================================================================== row lookups

int32_t ctlFolderList::FindRowIdx(int32_t RowID) const
{
    // RowIDs are unique; the row asked for last is often asked for again (a parent gaining
    // children one by one).
    const int32_t n = RowCount();
    // FindHint only says where to start. Each candidate is compared by RowID, so a hint left stale
    // by inserts or deletes costs time but cannot return a wrong row. A hint outside the table
    // falls back to a scan from the top.
    if (FindHint < 0 || FindHint >= n) {
        for (int32_t i = 0; i < n; ++i)
            if (Rows[static_cast<size_t>(i)].RowID == RowID) return FindHint = i;
        return -1;
    }
    // Outward from the hint: the rows asked for next (a new child, its parent, a neighbour)
    // stand close to it.
    for (int32_t d = 0; FindHint - d >= 0 || FindHint + d < n; ++d) {
        // With FindHint 5 and 8 rows the order is 5, 6, 4, 7, 3, 2, 1, 0. The test d > 0 below
        // keeps the hint itself from being looked at twice.
        if (const int32_t i = FindHint + d; i < n && Rows[static_cast<size_t>(i)].RowID == RowID) return FindHint = i;
        if (const int32_t i = FindHint - d; d > 0 && i >= 0 && Rows[static_cast<size_t>(i)].RowID == RowID)
            return FindHint = i;
    }
    return -1;
}

int32_t ctlFolderList::GetRowAID(int32_t RowID) const
{
    const int32_t i = FindRowIdx(RowID);
    return i < 0 ? -1 : Rows[static_cast<size_t>(i)].AID;
}

int32_t ctlFolderList::GetRowDID(int32_t RowID) const
{
    const int32_t i = FindRowIdx(RowID);
    return i < 0 ? -1 : Rows[static_cast<size_t>(i)].DID;
}

// One folder can have rows in several branches, such as under its drive and in albums, so the root
// decides which is meant. The first match in display order wins, and a negative DID is refused
// before it could match rows that hold no folder.
int32_t ctlFolderList::FindRowInRoot(int32_t DID, int32_t RootID) const
{
    if (DID < 0) return -1;
    for (const FolderListRec& r : Rows)
        if (r.DID == DID && r.RootID == RootID) return r.RowID;
    return -1;
}

int32_t ctlFolderList::FindVFolderRow(int32_t VFID, int32_t RootID) const
{
    if (VFID < 0) return -1;
    for (const FolderListRec& r : Rows)
        if (r.VFID == VFID && r.RootID == RootID) return r.RowID;
    return -1;
}

// Gives direct children only, in display order. The result holds RowIDs and not indexes, so a
// caller can delete or add rows while walking it. A negative ParentID yields nothing, although
// top-level rows carry one themselves.
int32_t ctlFolderList::ListChildRowIDs(std::vector<int32_t>& RowIDs, int32_t ParentID) const
{
    RowIDs.clear();
    for (const FolderListRec& r : Rows)
        if (r.ParentID == ParentID && ParentID >= 0) RowIDs.push_back(r.RowID);
    return static_cast<int32_t>(RowIDs.size());
}

// Climbs from parent to parent and counts the steps: a folder directly in an album is at level 1,
// its sub-folder at 2. A parent stands above its children, so only rows before the current one are
// searched, and the climb must end because the index keeps shrinking.
int32_t ctlFolderList::GetRowLevel(int32_t Idx) const
{
    if (Idx <= 0 || Idx >= RowCount()) return 0;
    int32_t depth = 0;
    int32_t at = Idx;
    while (Rows[static_cast<size_t>(at)].ParentID >= 0) {
        const int32_t parent = Rows[static_cast<size_t>(at)].ParentID;
        int32_t found = -1;
        for (int32_t i = 0; i < at; ++i)
            if (Rows[static_cast<size_t>(i)].RowID == parent) {
                found = i;
                break;
            }
        if (found < 0) break;
        ++depth;
        at = found;
    }
    return depth;
}

// A negative MaxRowID means "not known", and the table is then scanned once. IDs up to 3 are kept
// for the fixed rows, so the first one given out is 4. The ID is not reserved here: InsertRow
// raises the maximum, so two calls without an insert between them return the same number.
int32_t ctlFolderList::NewRowID() const
{
    if (MaxRowID < 0) {
        MaxRowID = 3;
        for (const FolderListRec& r : Rows) MaxRowID = std::max(MaxRowID, r.RowID);
    }
    return std::max(MaxRowID, 3) + 1;
}

int32_t ctlFolderList::FirstChildID(int32_t RowID) const
{
    for (const FolderListRec& r : Rows)
        if (r.ParentID == RowID && RowID >= 0) return r.RowID;
    return -1;
}

// Index just past the row's subtree: the rows stand in display order, so the subtree is the
// run of rows that the child counts account for.
int32_t ctlFolderList::SubtreeEnd(int32_t idx) const
{
    // pending counts the rows still owed to the subtree: each row met pays for itself and adds its
    // own children. For a row with two children, the first having one child, pending goes 2, 2, 1,
    // 0 and the end is idx + 4. A wrong ChildCount would shift every insert and removal that
    // relies on this, so whatever adds or erases rows must keep it exact.
    int32_t end = idx + 1;
    int32_t pending = Rows[static_cast<size_t>(idx)].ChildCount;
    while (pending > 0 && end < RowCount()) {
        pending += Rows[static_cast<size_t>(end)].ChildCount - 1;
        ++end;
    }
    return end;
}

// Directly beneath the computer row (RowID 0) or an album row, a folder gets the volume treatment
// of ApplyVolumeStep: icon, drive flag and label.
bool ctlFolderList::IsTopLevelFolderParent(int32_t ParentID) const
{
    return ParentID == 0 || GetRowAID(ParentID) >= 0;
}

// ====================================================================== building rows

namespace {
constexpr size_t kMaxCaptionWidths = 1 << 16;
} // namespace

std::string ShownCaption(const FolderListRec& r)
{
    // A folder's caption is its name in the catalogue's form, which sorts and finds rows; a
    // person reads it as a file manager shows it.
    return r.DID >= 0 ? platform::NameForPeople(r.Caption) : r.Caption;
}

void ctlFolderList::MeasureCaption(FolderListRec& rec) const
{
    // The widths belong to one font, so a font change replaces the whole cache along with its
    // metrics.
    if (!Metrics || Metrics->font != picFolderList->font()) Metrics.emplace(CaptionMetrics{picFolderList->font(), QFontMetrics(picFolderList->font()), {}});
    auto& widths = Metrics->widths;
    if (const auto it = widths.find(rec.Caption); it != widths.end()) {
        rec.TextWidth = it->second;
    } else {
        rec.TextWidth = Metrics->metrics.horizontalAdvance(QString::fromStdString(ShownCaption(rec)));
        if (widths.size() >= kMaxCaptionWidths) widths.clear(); // a bound, not a policy: start over
        widths.emplace(rec.Caption, rec.TextWidth);
    }
    rec.TextHeight = Metrics->metrics.height();
}

// The caller picks a pos that keeps display order: below the parent and between whole subtrees.
// This method only clamps it to the table, then updates everything that depends on the row:
// highest ID, current index and the parent's counts.
void ctlFolderList::InsertRow(int32_t pos, FolderListRec rec)
{
    pos = std::clamp(pos, 0, RowCount());
    // Read before rec is moved into the table.
    const int32_t parent = rec.ParentID;
    if (MaxRowID >= 0) MaxRowID = std::max(MaxRowID, rec.RowID);
    Rows.insert(Rows.begin() + pos, std::move(rec));
    // The current row stays on its row when rows come in above it.
    if (CrntIdx >= pos) ++CrntIdx;
    // Rows without a parent are counted in RootCountV, which DeleteRow lowers again.
    if (parent < 0) {
        ++RootCountV;
        return;
    }
    if (const int32_t p = FindRowIdx(parent); p >= 0) {
        FolderListRec& pr = Rows[static_cast<size_t>(p)];
        ++pr.ChildCount;
        // SubCount is what is known of the sub-folders on disk or in the catalogue and may exceed
        // the rows shown, but it may not fall below them.
        pr.SubCount = std::max(pr.SubCount, pr.ChildCount);
    }
}

// Expects rec.Caption to be the bare catalogue name, because the drive test reads it and the
// result overwrites it. A caller that refreshes a row must therefore put the plain name back
// first, or the label would be appended a second time.
void ctlFolderList::ApplyVolumeStep(FolderListRec& rec)
{
    const std::string name = rec.Caption;
    VolumeRec v;
    const bool known = GetVolume(v, rec.VID) == 0;
    if (known) {
        if (v.DriveType == kDriveRemovable) {
            rec.IconNo = 2;
        } else if (v.DriveType == kDriveRemote) {
            rec.IconNo = 3;
        } else if (v.DriveType == kDriveCdRom) {
            rec.IconNo = 1;
            // The disc may have been changed, so the volume's record is refreshed and read again
            // before its title and label go into the caption.
            if (IsVolumeOnline(rec.VID, false)) {
                RefreshVolume(rec.VID);
                GetVolume(v, rec.VID);
            }
        }
    }
    // True only for a bare root such as "D:\", three characters long. A deeper folder in an album
    // fails the test and keeps its name as the base of the caption.
    rec.DriveFlg = name.size() == 3 && name[1] == ':' && name[2] == '\\';
    // A mounted volume is named as a file manager names it ("/", "LABEL (/media/me/LABEL)");
    // one not mounted now keeps its root and the label the catalogue remembers.
    const std::string shown = rec.DriveFlg ? platform::DriveForPeople(name) : name;
    const bool mounted = shown != name;
    if (known && !v.Title.empty()) {
        rec.Caption = shown + "  <" + v.Title + ">";
        rec.LabelFlg = true;
    } else if (mounted) {
        rec.Caption = shown;
    } else if (known && !v.Label.empty()) {
        rec.Caption = name + "  [" + TreeLabelCase(v.Label) + "]";
    }
}

// A top-level row of a fixed kind (computer, search results, recycle bin) at the end.
void ctlFolderList::AppendFixedRow(int32_t RowID, int32_t IconNo, const char* caption, bool opn)
{
    FolderListRec rec;
    rec.RowID = RowID;
    rec.IconNo = IconNo;
    rec.Opn = opn;
    // A fixed row is its own root, and rows below inherit that value: 0 under the computer, 2
    // under the search results. A RootID of 4 or more therefore means an album, or a folder that
    // stands at the top level itself.
    rec.RootID = RowID;
    rec.Caption = caption;
    MeasureCaption(rec);
    InsertRow(RowCount(), std::move(rec));
}

// Only fills in the record. Its RowID is valid as long as no other row is inserted first, so the
// caller should pass it to InsertRow straight away.
FolderListRec ctlFolderList::AlbumRowRec(int32_t AID) const
{
    FolderListRec rec;
    rec.RowID = NewRowID();
    rec.RootID = rec.RowID;
    rec.AID = AID;
    rec.IconNo = AlbumIconNo(AID);
    rec.Caption = GetAlbumName(AID);
    rec.Opn = GetAlbumOpen(AID);
    MeasureCaption(rec);
    return rec;
}

// Icons go in steps of two from 100: colour 3 gives 106. Colours outside 0 to 6 are clamped, so 9
// gives 112 and -1 gives 100.
int32_t ctlFolderList::AlbumIconNo(int32_t AID) { return 100 + 2 * std::clamp(GetAlbumColor(AID), 0, 6); }

// Starts from an empty table and appends in display order: computer with its drives, albums with
// their folders, search results, recycle bin. Drives and album folders are added only where the
// branch was left open; the others wait for ExpandRow.
void ctlFolderList::BuildRootRows()
{
    Rows.clear();
    MaxRowID = -1;
    RootCountV = 0;
    // Kept at -1 while rows come in, since InsertRow would otherwise push the current index along.
    // It is set to the first row at the end.
    CrntIdx = -1;
    AppendFixedRow(0, 12, "マイコンピュータ", Settings.DesktopOpenFlg);
    if (Settings.DesktopOpenFlg) {
        std::vector<std::string> roots;
        const int32_t n = DriveRoots(roots);
        for (int32_t i = 0; i < n; ++i)
            if (const int32_t did = AddFolder(roots[static_cast<size_t>(i)], -1); did >= 0) AddFolderRow(did, 0);
    }
    std::vector<int32_t> aids;
    const int32_t na = ListAlbum(aids);
    for (int32_t a = 0; a < na; ++a) {
        const int32_t aid = aids[static_cast<size_t>(a)];
        const FolderListRec rec = AlbumRowRec(aid);
        const int32_t rowID = rec.RowID;
        // rec is copied and not moved, because its Opn is still needed to decide whether the
        // album's folders follow.
        InsertRow(RowCount(), rec);
        if (!rec.Opn) continue;
        std::vector<int32_t> dids;
        const int32_t nd = GetAlbumDIDs(aid, dids);
        // The folders left open in this album; AddAlbumFolderRows descends only into these.
        std::vector<int32_t> open;
        const int32_t nOpen = GetAlbumOpenDIDs(aid, open);
        for (int32_t i = 0; i < nd; ++i) AddAlbumFolderRows(dids[static_cast<size_t>(i)], rowID, open, nOpen);
    }
    AppendFixedRow(2, 14, "検索結果", false);
    AppendFixedRow(3, 16, "ごみ箱", false);
    CrntIdx = 0;
}

// A run holds indexes, which any foreign insert or delete can shift. It is trusted only while the
// table has the size last seen and the parent still stands at its remembered index; otherwise
// StartChildRun must take it anew.
bool ctlFolderList::ChildRunValid(const ChildRun& run, int32_t ParentID) const
{
    return run.ParentID == ParentID && run.RowsSeen == Rows.size() && run.ParentIdx >= 0 &&
           run.ParentIdx < RowCount() && Rows[static_cast<size_t>(run.ParentIdx)].RowID == ParentID;
}

// Takes one pass over the parent's subtree and keeps what adding many children needs: the rows by
// DID, the subtree's end, and the last child with its upper-case sort name. AddFolderRowIn then
// keeps these up to date itself, so a long listing does not rescan the subtree for each folder.
bool ctlFolderList::StartChildRun(ChildRun& run, int32_t ParentID) const
{
    run = ChildRun{};
    const int32_t p = FindRowIdx(ParentID);
    if (p < 0) return false;
    run.ParentID = ParentID;
    run.ParentIdx = p;
    run.End = SubtreeEnd(p);
    run.RowsSeen = Rows.size();
    for (int32_t i = p + 1; i < run.End; ++i) {
        const FolderListRec& r = Rows[static_cast<size_t>(i)];
        // Deeper descendants lie in the same range and are passed over; only direct children
        // count.
        if (r.ParentID != ParentID) continue;
        run.ChildRows.emplace(r.DID, r.RowID);
        run.LastChild = i;
    }
    if (run.LastChild >= 0)
        run.LastUpper = QString::fromStdString(SortCaption(Rows[static_cast<size_t>(run.LastChild)])).toUpper().toStdString();
    return true;
}

// Returns the RowID of the folder's row under this parent, new or already there, or -1 if it
// cannot be added. run may be null for a single insert. With listedNext the caller promises to
// list the sub-folders itself and to set SubCount afterwards.
int32_t ctlFolderList::AddFolderRowIn(int32_t DID, int32_t ParentID, ChildRun* run, bool listedNext)
{
    if (DID < 0) return -1;
    // A run describes the children of one parent row, so it has no use for a top-level folder.
    if (ParentID < 0) run = nullptr;
    if (run && !ChildRunValid(*run, ParentID) && !StartChildRun(*run, ParentID)) return -1;
    const int32_t pidx = run ? run->ParentIdx : FindRowIdx(ParentID);
    if (ParentID >= 0 && pidx < 0) return -1;
    if (run) {
        if (const auto it = run->ChildRows.find(DID); it != run->ChildRows.end()) return it->second;
    } else {
        // Children stand in their parent's subtree; top-level rows anywhere.
        const int32_t from = ParentID >= 0 ? pidx + 1 : 0;
        const int32_t to = ParentID >= 0 ? SubtreeEnd(pidx) : RowCount();
        for (int32_t i = from; i < to; ++i) {
            const FolderListRec& r = Rows[static_cast<size_t>(i)];
            if (r.ParentID == ParentID && r.DID == DID) return r.RowID;
        }
    }
    FolderListRec rec;
    rec.DID = DID;
    rec.VID = GetFolderVID(DID);
    rec.Caption = GetFolderName(DID);
    rec.ParentID = ParentID;
    // A top-level folder has no parent to inherit from. It gets -1 here and its own RowID further
    // down, once that is known.
    rec.RootID = pidx >= 0 ? Rows[static_cast<size_t>(pidx)].RootID : -1;
    const bool inAlbum = pidx >= 0 && Rows[static_cast<size_t>(pidx)].AID >= 0;
    if (ParentID == 0 || inAlbum) ApplyVolumeStep(rec);
    // Folders directly under the computer are not looked at on disk here. They are taken to exist
    // and to have a sub-folder, until RecheckExist or RefreshFolderRow finds out.
    if (ParentID == 0) {
        rec.ExistFlg = true;
        rec.SubCount = 1;
    } else {
        // Whether it is there and has sub-folders, in one look at the disk; a folder whose
        // sub-folders are listed next needs only the first.
        bool hasSubDir = false;
        // With listedNext, hasSubDir stays false and SubCount starts at 0, whatever the disk
        // holds.
        rec.ExistFlg = listedNext ? IsDIDExist(DID) : DiskFolderFacts(DID, hasSubDir);
        // Removed outside the program: only a sure "no such folder" on a volume in its drive
        // drops it; a folder that cannot be looked at stays, and so does one that holds what a
        // kept journal entry names (its files are on a medium that is out).
        if (!rec.ExistFlg && inAlbum && !IsKeptFolder(DID) && IsVolumeOnline(rec.VID, false) && IsPathGone(GetFolderPath(DID))) {
            DeleteFolderTree(DID);
            return -1;
        }
        if (rec.ExistFlg) {
            // For a folder that is there this is a yes or no, not a count. The real number comes
            // in when the folder is expanded.
            rec.SubCount = hasSubDir ? 1 : 0;
        } else if (rec.RootID >= 4) {
            // An absent folder in an album still shows what the catalogue holds beneath it, so it
            // can be expanded while its medium is out.
            std::vector<int32_t> kids;
            rec.SubCount = std::max(0, ListChildFolder(kids, DID));
        }
    }
    MeasureCaption(rec);
    // The ID is drawn this late because the calls above may add or delete rows, which could use
    // the number up or change the maximum.
    rec.RowID = NewRowID();
    if (ParentID < 0) rec.RootID = rec.RowID;
    // The catalogue may have changed the table meanwhile: the parent is looked up again.
    if (run && !ChildRunValid(*run, ParentID) && !StartChildRun(*run, ParentID)) return -1;
    int32_t pos = RowCount();
    std::string upper;
    if (ParentID >= 0) {
        const int32_t p = run ? run->ParentIdx : FindRowIdx(ParentID);
        if (p < 0) return -1;
        const int32_t end = run ? run->End : SubtreeEnd(p);
        // Album folders go to the end and so keep the order in which they are added. All other
        // parents sort their children by name.
        if (Rows[static_cast<size_t>(p)].AID >= 0) {
            pos = end;
        } else {
            pos = p + 1;
            upper = QString::fromStdString(SortCaption(rec)).toUpper().toStdString();
            auto lower = [&](int32_t i) {
                return TextComp(QString::fromStdString(SortCaption(Rows[static_cast<size_t>(i)])).toUpper().toStdString(), upper) < 0;
            };
            // Children listed from the disk come in name order: a new last child needs one comparison.
            int32_t lastChild = -1;
            bool afterLast = false;
            if (run) {
                // LastUpper saves converting the last child's name again for each new folder.
                lastChild = run->LastChild;
                afterLast = lastChild >= 0 && TextComp(run->LastUpper, upper) < 0;
            } else {
                // Steps from one direct child to the next by jumping over each child's whole
                // subtree.
                for (int32_t i = p + 1; i < end; i = SubtreeEnd(i))
                    if (Rows[static_cast<size_t>(i)].ParentID == ParentID) lastChild = i;
                afterLast = lastChild >= 0 && lower(lastChild);
            }
            if (afterLast) pos = end;
            // pos ends up behind the last child whose name sorts before the new one, subtree
            // included. With the parent at 10, A at 11 with two rows below it, C at 14 and E at
            // 15, a new D moves pos to 14, then 15, and E slides down to 16.
            for (int32_t i = p + 1; i < end && pos != end;) {
                const int32_t next = SubtreeEnd(i);
                if (Rows[static_cast<size_t>(i)].ParentID == ParentID && lower(i)) pos = next;
                i = next;
            }
        }
    }
    // Kept aside because rec is moved into the table on the next line.
    const int32_t rowID = rec.RowID;
    InsertRow(pos, std::move(rec));
    // The new row is the one asked for next (its own children, its facts).
    FindHint = pos;
    if (run) {
        // The parent stands above the new row; the subtree grew by one row.
        if (pos == run->End) {
            run->LastChild = pos;
            run->LastUpper = std::move(upper);
        } else if (pos <= run->LastChild) {
            ++run->LastChild;
        }
        ++run->End;
        // Must match the table after the insert, or the next ChildRunValid fails and the subtree
        // is scanned again.
        run->RowsSeen = Rows.size();
        run->ChildRows.emplace(DID, rowID);
    }
    // Sent last, when counts, hint and run agree again, because a directly connected slot runs
    // inside the emit and may ask for rows.
    emit Append(DID);
    return rowID;
}

// Adds the folder's row and, if the folder was left open, its children by recursion. If 7 and its
// child 9 are in OpenDIDs, the children of both are added, while the siblings of 9 get only their
// own rows.
void ctlFolderList::AddAlbumFolderRows(int32_t DID, int32_t ParentID, const std::vector<int32_t>& OpenDIDs, int32_t nOpen)
{
    const bool isOpen = Contains(OpenDIDs, nOpen, DID);
    const int32_t rowID = AddFolderRowIn(DID, ParentID, nullptr, isOpen);
    if (rowID < 0 || !isOpen) return;
    int32_t idx = FindRowIdx(rowID);
    if (idx < 0) return;
    std::vector<int32_t> kids;
    int32_t n = -1;
    // A negative n stands for "could not be listed", which is not the same as an empty folder with
    // 0.
    if (Rows[static_cast<size_t>(idx)].ExistFlg) n = ScanSubDIDs(DID, kids);
    // Absent, or present and unreadable: the catalogue's own children.
    if (n < 0 || !Rows[static_cast<size_t>(idx)].ExistFlg) n = ListChildFolder(kids, DID);
    n = std::max(n, 0);
    for (int32_t i = 0; i < n; ++i) AddAlbumFolderRows(kids[static_cast<size_t>(i)], rowID, OpenDIDs, nOpen);
    // The recursion has inserted rows and may have changed others, so the index is looked up again
    // before the counts are written.
    idx = FindRowIdx(rowID);
    if (idx >= 0) {
        FolderListRec& r = Rows[static_cast<size_t>(idx)];
        // Replaces the 0 that listedNext left. n can exceed ChildCount when a child was refused a
        // row.
        r.SubCount = std::max(n, r.ChildCount);
    }
}

int32_t ctlFolderList::AddVFolderRow(int32_t VFID)
{
    if (VFID < 0) return -1;
    if (const int32_t r = FindVFolderRow(VFID, 2); r >= 0) return r;
    const int32_t p = FindRowIdx(2);
    if (p < 0) return -1;
    // Virtual folder rows are placed as direct children of row 2 with nothing below them, so the
    // run of rows with ParentID 2 ends where the next one belongs.
    int32_t pos = p + 1;
    while (pos < RowCount() && Rows[static_cast<size_t>(pos)].ParentID == 2) ++pos;
    FolderListRec rec;
    rec.RowID = NewRowID();
    rec.VFID = VFID;
    rec.ParentID = 2;
    rec.RootID = 2;
    rec.Caption = GetVFolderName(VFID);
    MeasureCaption(rec);
    const int32_t rowID = rec.RowID;
    InsertRow(pos, std::move(rec));
    return rowID;
}

// ====================================================================== expanding and removing

int32_t ctlFolderList::ExpandRow(int32_t RowID)
{
    // Works by kind of row: computer, album, search results or folder. Only the folder branch
    // counts into the result, and it counts children that have a row afterwards, including those
    // that had one before.
    if (RowID < 0) {
        RunLog().Output(3, "ctlFolderList.ExpandRow: 行IDが不正です (" + std::to_string(RowID) + ")");
        return 0;
    }
    // Remembered by RowID, since rows added or dropped below would make an index point elsewhere.
    // It is turned back into an index at the end.
    const int32_t crntRow = CrntIdx >= 0 && CrntIdx < RowCount() ? Rows[static_cast<size_t>(CrntIdx)].RowID : -1;
    int32_t idx = FindRowIdx(RowID);
    if (idx < 0) return 0;
    int32_t added = 0;
    // A copy, because inserting rows can reallocate the table and leave a reference dangling.
    const FolderListRec row = Rows[static_cast<size_t>(idx)];
    if (RowID == 0) {
        Rows[static_cast<size_t>(idx)].Opn = true;
        // Also noted in the settings, which BuildRootRows reads to open the branch again.
        Settings.DesktopOpenFlg = true;
        std::vector<std::string> roots;
        const int32_t n = DriveRoots(roots);
        for (int32_t i = 0; i < n; ++i)
            if (const int32_t did = AddFolder(roots[static_cast<size_t>(i)], -1); did >= 0) AddFolderRow(did, 0);
    } else if (row.AID >= 0) {
        Rows[static_cast<size_t>(idx)].Opn = true;
        SetAlbumOpen(row.AID, true);
        std::vector<int32_t> dids;
        const int32_t n = GetAlbumDIDs(row.AID, dids);
        for (int32_t i = 0; i < n; ++i) AddFolderRow(dids[static_cast<size_t>(i)], RowID);
    } else if (RowID == 2) {
        Rows[static_cast<size_t>(idx)].Opn = true;
        std::vector<int32_t> vfids;
        std::vector<std::string> names;
        const int32_t n = ListVFolder(vfids, names);
        for (int32_t i = 0; i < n; ++i) AddVFolderRow(vfids[static_cast<size_t>(i)]);
        // One event for the whole set.
        emit VAppend(-1);
    } else if (row.DID >= 0) {
        const bool exist = RecheckExist(RowID);
        std::vector<int32_t> kids;
        int32_t n = 0;
        // Read again after RecheckExist, which may have refreshed a drive row and given it the
        // folder of another disc.
        const int32_t did = GetRowDID(RowID);
        if (did < 0) return 0;
        if (exist) {
            n = ScanSubDIDs(did, kids);
            // Catalogue folders missing from the disk are dropped only after a listing that
            // succeeded.
            if (n >= 0)
                DeleteMissingFolders(kids, n, did);
            else // unreadable is not empty: what the catalogue knows, and nothing dropped
                n = ListChildFolder(kids, did);
        } else if (row.RootID >= 4) {
            n = ListChildFolder(kids, did);
        }
        n = std::max(n, 0);
        // One run serves the whole loop; the first call fills it because an empty run does not
        // pass ChildRunValid.
        ChildRun run;
        for (int32_t i = 0; i < n; ++i)
            if (AddFolderRowIn(kids[static_cast<size_t>(i)], RowID, &run) >= 0) ++added;
        idx = FindRowIdx(RowID);
        if (idx >= 0) {
            FolderListRec& r = Rows[static_cast<size_t>(idx)];
            r.SubCount = std::max(n, r.ChildCount);
        }
    }
    if (crntRow >= 0) CrntIdx = FindRowIdx(crntRow);
    return added;
}

// Collects RowIDs before anything is changed, so callers may expand or delete while walking the
// list. An ID whose row has gone meanwhile is simply not found.
std::vector<int32_t> ctlFolderList::RowIDsWith(int32_t FolderListRec::*field, int32_t id) const
{
    std::vector<int32_t> ids;
    if (id < 0) return ids;
    for (const FolderListRec& r : Rows)
        if (r.*field == id) ids.push_back(r.RowID);
    return ids;
}

void ctlFolderList::ExpandRowsOfDID(int32_t DID)
{
    for (int32_t id : RowIDsWith(&FolderListRec::DID, DID)) ExpandRow(id);
}

// Removes everything below the row but keeps the row. On entry nDID and nVFID say how many entries
// of the lists are valid; what NoteOpen collects is appended and the counts are updated. No event
// is sent here: the caller passes the lists to RaiseClosed once its own changes are done. Returns
// the number of rows removed.
int32_t ctlFolderList::RemoveSubRows(int32_t RowID, std::vector<int32_t>& DIDs, int32_t& nDID,
                                     std::vector<int32_t>& VFIDs, int32_t& nVFID)
{
    const int32_t idx = FindRowIdx(RowID);
    if (idx < 0) return 0;
    const int32_t end = SubtreeEnd(idx);
    const int32_t n = end - idx - 1;
    int32_t crntRow = -1;
    bool crntSel = false;
    if (CrntIdx >= 0 && CrntIdx < RowCount()) {
        crntRow = Rows[static_cast<size_t>(CrntIdx)].RowID;
        crntSel = Rows[static_cast<size_t>(CrntIdx)].Sel;
        // A current row inside the removed part hands its place, and its selection state, to the
        // row that stays.
        if (CrntIdx > idx && CrntIdx < end) crntRow = RowID;
    }
    DIDs.resize(static_cast<size_t>(std::max(nDID, 0)));
    VFIDs.resize(static_cast<size_t>(std::max(nVFID, 0)));
    for (int32_t i = idx + 1; i < end; ++i) NoteOpen(Rows[static_cast<size_t>(i)], DIDs, VFIDs);
    nDID = static_cast<int32_t>(DIDs.size());
    nVFID = static_cast<int32_t>(VFIDs.size());
    Rows.erase(Rows.begin() + idx + 1, Rows.begin() + end);
    // The highest ID may have been among the erased rows, so NewRowID has to scan again.
    MaxRowID = -1;
    // SubCount is left alone: the sub-folders still exist even though their rows are gone.
    Rows[static_cast<size_t>(idx)].ChildCount = 0;
    CrntIdx = crntRow >= 0 ? FindRowIdx(crntRow) : CrntIdx;
    if (crntRow >= 0 && CrntIdx >= 0) Rows[static_cast<size_t>(CrntIdx)].Sel = crntSel;
    return n;
}

void ctlFolderList::RaiseClosed(const std::vector<int32_t>& DIDs, int32_t nDID, const std::vector<int32_t>& VFIDs,
                                int32_t nVFID)
{
    if (nDID > 0) emit Clicks(std::vector<int32_t>(DIDs.begin(), DIDs.begin() + nDID), nDID, false);
    if (nVFID > 0) emit VClicks(std::vector<int32_t>(VFIDs.begin(), VFIDs.begin() + nVFID), nVFID, false);
}

// Takes the subtree out first, while ChildCount still describes it, then lowers the parent's
// counts and erases the row itself. The closing events go out last, when the table is consistent.
void ctlFolderList::DeleteRow(int32_t RowID)
{
    int32_t idx = FindRowIdx(RowID);
    if (idx < 0) return;
    const FolderListRec row = Rows[static_cast<size_t>(idx)];
    std::vector<int32_t> DIDs, VFIDs;
    int32_t nDID = 0, nVFID = 0;
    NoteOpen(row, DIDs, VFIDs);
    nDID = static_cast<int32_t>(DIDs.size());
    nVFID = static_cast<int32_t>(VFIDs.size());
    if (row.ChildCount > 0) RemoveSubRows(RowID, DIDs, nDID, VFIDs, nVFID);
    idx = FindRowIdx(RowID);
    if (row.ParentID < 0) {
        --RootCountV;
    } else if (const int32_t p = FindRowIdx(row.ParentID); p >= 0) {
        // The parent loses one child row; what it knows of the disk drops with it.
        FolderListRec& pr = Rows[static_cast<size_t>(p)];
        pr.ChildCount = std::max(0, pr.ChildCount - 1);
        // A parent with SubCount 5 and ChildCount 3 goes to 4 and 2.
        pr.SubCount = std::max(pr.SubCount - 1, pr.ChildCount);
    }
    Rows.erase(Rows.begin() + idx);
    MaxRowID = -1;
    // A row removed above the current one shifts it up. If the current row itself goes, the row
    // after it takes over, or the one before it if it stood last.
    if (idx < CrntIdx || CrntIdx >= RowCount()) --CrntIdx;
    RaiseClosed(DIDs, nDID, VFIDs, nVFID);
}

void ctlFolderList::DeleteRowsOfVFID(int32_t VFID)
{
    for (int32_t id : RowIDsWith(&FolderListRec::VFID, VFID)) DeleteRow(id);
}

int32_t ctlFolderList::DelFolderInfoDID(int32_t DID)
{
    if (DID < 0) return 0;
    const std::vector<int32_t> ids = RowIDsWith(&FolderListRec::DID, DID);
    DelAlbumDIDAll(DID);
    for (int32_t id : ids) DeleteRow(id); // a row already gone with an earlier subtree is skipped
    return 0;
}

// ====================================================================== refreshing rows

void ctlFolderList::SyncChildRows(int32_t ParentID, const std::vector<int32_t>& DIDs, int32_t nDID)
{
    // A snapshot of IDs, because DeleteRow changes the table during the loop. Rows to be dropped
    // go first, then the missing ones are added, and a folder in both lists keeps its row with all
    // that is open below it.
    std::vector<int32_t> children;
    ListChildRowIDs(children, ParentID);
    for (int32_t id : children) {
        const int32_t did = GetRowDID(id);
        if (did >= 0 && !Contains(DIDs, nDID, did)) DeleteRow(id);
    }
    // A folder that has its row keeps it as it is.
    for (int32_t i = 0; i < nDID && i < static_cast<int32_t>(DIDs.size()); ++i) AddFolderRow(DIDs[static_cast<size_t>(i)], ParentID);
}

// Brings one folder row in line with disk and catalogue: existence, sub-folders, then volume and
// caption. Calls into the catalogue may change the table, so the row is looked up again after them
// and the method gives up if it has gone. Rows without a folder are left as they are.
int32_t ctlFolderList::RefreshFolderRow(int32_t RowID)
{
    int32_t idx = FindRowIdx(RowID);
    if (idx < 0 || Rows[static_cast<size_t>(idx)].DID < 0) return RowID;
    FolderListRec row = Rows[static_cast<size_t>(idx)];
    if (row.ParentID == 0) {
        const std::string path = GetFolderPath(row.DID);
        row.ExistFlg = !path.empty() && IsDirExist(path);
        if (row.ExistFlg) {
            // Another disc in the drive is another volume, so another folder.
            if (const int32_t did = AddFolder(path, -1); did >= 0) row.DID = did;
        }
    } else {
        row.ExistFlg = IsDIDExist(row.DID);
    }
    idx = FindRowIdx(RowID);
    if (idx < 0) return RowID;
    Rows[static_cast<size_t>(idx)].DID = row.DID;
    Rows[static_cast<size_t>(idx)].ExistFlg = row.ExistFlg;
    std::vector<int32_t> kids;
    if (row.ExistFlg) {
        if (Rows[static_cast<size_t>(idx)].ChildCount < 1) {
            // Nothing is shown below the row, so it is enough to know whether any sub-folder
            // exists.
            Rows[static_cast<size_t>(idx)].SubCount = DiskHasSubDir(row.DID) ? 1 : 0;
        } else {
            const int32_t n = ScanSubDIDs(row.DID, kids);
            // A folder that cannot be listed keeps its rows and its catalogue children.
            if (n >= 0) {
                SyncChildRows(RowID, kids, n);
                DeleteMissingFolders(kids, n, row.DID);
                if ((idx = FindRowIdx(RowID)) < 0) return RowID;
                Rows[static_cast<size_t>(idx)].SubCount = std::max(n, Rows[static_cast<size_t>(idx)].ChildCount);
            }
        }
    } else if (row.RootID == 0) {
        // Absent in the computer branch: no children, and the rows below it leave with what
        // was open in them closed.
        std::vector<int32_t> DIDs, VFIDs;
        int32_t nDID = 0, nVFID = 0;
        if (Rows[static_cast<size_t>(idx)].ChildCount > 0) RemoveSubRows(RowID, DIDs, nDID, VFIDs, nVFID);
        if ((idx = FindRowIdx(RowID)) < 0) return RowID;
        Rows[static_cast<size_t>(idx)].SubCount = 0;
        Rows[static_cast<size_t>(idx)].ChildCount = 0;
        RaiseClosed(DIDs, nDID, VFIDs, nVFID);
    } else {
        // Outside the computer branch an absent folder keeps what the catalogue knows. Rows are
        // matched to it only if the folder already shows some.
        const int32_t n = std::max(0, ListChildFolder(kids, row.DID));
        if (Rows[static_cast<size_t>(idx)].ChildCount > 0) SyncChildRows(RowID, kids, n);
        if ((idx = FindRowIdx(RowID)) < 0) return RowID;
        Rows[static_cast<size_t>(idx)].SubCount = std::max(n, Rows[static_cast<size_t>(idx)].ChildCount);
    }
    if ((idx = FindRowIdx(RowID)) < 0) return RowID;
    FolderListRec& r = Rows[static_cast<size_t>(idx)];
    r.VID = GetFolderVID(r.DID);
    // Back to the bare name and cleared flags, because ApplyVolumeStep builds on the plain
    // caption.
    r.Caption = GetFolderName(r.DID);
    r.VFID = -1;
    r.DriveFlg = false;
    r.LabelFlg = false;
    if (IsTopLevelFolderParent(r.ParentID)) {
        // Worked on as a copy: ApplyVolumeStep calls the volume catalogue, and r could not be
        // relied on if the table changed meanwhile.
        FolderListRec copy = r;
        ApplyVolumeStep(copy);
        if ((idx = FindRowIdx(RowID)) < 0) return RowID;
        FolderListRec& back = Rows[static_cast<size_t>(idx)];
        back.IconNo = copy.IconNo;
        back.DriveFlg = copy.DriveFlg;
        back.LabelFlg = copy.LabelFlg;
        back.Caption = copy.Caption;
    }
    MeasureCaption(Rows[static_cast<size_t>(idx)]);
    return RowID;
}

// Does nothing while the computer row is closed, since ExpandRow reads the drives anyway when it
// opens.
void ctlFolderList::RescanDrives()
{
    const int32_t top = FindRowIdx(0);
    if (top < 0 || !Rows[static_cast<size_t>(top)].Opn) return;
    std::vector<std::string> roots;
    const int32_t n = DriveRoots(roots);
    std::vector<int32_t> dids;
    // A root that could not be added stays in the list as -1, so dids has n entries and Contains
    // can take n as its length.
    for (int32_t i = 0; i < n; ++i) dids.push_back(AddFolder(roots[static_cast<size_t>(i)], -1));
    std::vector<int32_t> drives;
    ListChildRowIDs(drives, 0);
    for (int32_t id : drives) {
        const int32_t did = GetRowDID(id);
        if (!Contains(dids, n, did)) DeleteRow(FindRowInRoot(did, 0));
    }
    for (int32_t did : dids) AddFolderRow(did, 0); // a drive that has its row keeps it
}

// An absent drive row that is back gets a full refresh, because another disc may mean another
// folder. Any other folder row only has its flag updated. The row is looked up again before the
// flag is read or written.
bool ctlFolderList::RecheckExist(int32_t RowID)
{
    const int32_t idx = FindRowIdx(RowID);
    if (idx < 0) return false;
    const FolderListRec& r = Rows[static_cast<size_t>(idx)];
    if (r.DID < 0) return r.ExistFlg;
    if (r.ParentID == 0 && !r.ExistFlg) {
        if (IsDirExist(GetFolderPath(r.DID))) RefreshFolderRow(RowID);
        const int32_t again = FindRowIdx(RowID);
        return again >= 0 && Rows[static_cast<size_t>(again)].ExistFlg;
    }
    const bool exist = IsDIDExist(r.DID);
    if (const int32_t again = FindRowIdx(RowID); again >= 0) Rows[static_cast<size_t>(again)].ExistFlg = exist;
    return exist;
}

void ctlFolderList::SelectCrntOnly()
{
    if (Rows.empty()) return;
    // With no current row the first one becomes current, so the index used below is valid.
    if (CrntIdx < 0) CrntIdx = 0;
    // Clears the other rows first; done after the next line, it would take away the selection just
    // set.
    AllSel(false);
    Rows[static_cast<size_t>(CrntIdx)].Sel = true;
    ListCrntView();
}
