// Drag and drop on the folder tree. A folder row is dragged out as its folder's path; album and
// virtual-folder rows go with an empty file list, known to the tree's own drop by DragRowID.
// The tree takes file lists ("text/uri-list" of local files on lettered drives) and acts by the
// row under the pointer: a folder row moves or copies into its folder, an album row adds
// folders, a search result adds files, the recycle bin deletes or trashes.
#include "ctlFolderList.h"

#include "CatalogueAutoSave.h"
#include "DriveTable.h"
#include "MainWindowSeams.h"
#include "SystemServices.h"
#include "TextCodec.h"
#include "modAlbumCtrl.h"
#include "modCommandJournal.h"
#include "modFileCtrl.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modMoveDelSub.h"
#include "modSettings.h"
#include "modStdLib.h"
#include "modStrings.h"
#include "modVirtualCtrl.h"

#include <QDrag>
#include <QMimeData>
#include <QTime>

#include <algorithm>

namespace {

const QString kFileList = QStringLiteral("text/uri-list");

float ClockSeconds() { return static_cast<float>(platform::Now().time().msecsSinceStartOfDay()) / 1000.0f; }

// Tests that the format is there, not that it holds anything: the empty list of an album row has
// to pass, or the tree would refuse its own drag.
bool HasFileList(const QMimeData* data) { return data && data->hasFormat(kFileList); }

// The dropped entries that are local files on a lettered drive, in order, as drive paths. Each
// URL is decoded to the bytes it stands for, so that a name that is no UTF-8 stays the file
// it is.
std::vector<std::string> DroppedPaths(const QMimeData* data)
{
    std::vector<std::string> paths;
    if (!data) return paths;
    const QByteArray list = data->data(kFileList);
    for (const std::string& url : platform::UriListItems(std::string_view(list.constData(), static_cast<size_t>(list.size())))) {
        const std::string host = platform::HostPathOfFileUrl(url);
        // An item that yields no host path, or no drive path below, is skipped, so the result can
        // be shorter than the list dropped. Callers count the result, not the list.
        if (host.empty()) continue;
        const std::string win = platform::WinPath(host);
        if (!win.empty()) paths.push_back(win);
    }
    return paths;
}

// The drag data of file URLs of host paths.
QByteArray FileList(const std::vector<std::string>& hostPaths)
{
    std::vector<std::string> urls;
    for (const std::string& host : hostPaths) urls.push_back(platform::FileUrl(host));
    const std::string list = platform::UriList(urls);
    return QByteArray(list.data(), static_cast<qsizetype>(list.size()));
}

bool IsDriveRoot(const std::string& path) { return !path.empty() && path == PathRootName(path) + "\\"; }

// Adds an id at the end unless it is negative or already there. DropTransfer gathers the folders
// to refresh this way, so a folder touched by ten files is refreshed once.
void NoteOnce(std::vector<int32_t>& ids, int32_t id)
{
    if (id >= 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

} // namespace

// ====================================================================== the drag out of the tree

int32_t ExecFileDrag(QWidget* source, QMimeData* data)
{
    // The QDrag takes over the data and Qt disposes of the QDrag itself, so nothing is deleted
    // here. exec returns when the drag has ended, by a drop or without one; move is the action
    // proposed by default.
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    return DropEffect(drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction));
}

void ctlFolderList::picFolderList_OLEStartDrag(QMimeData& Data, int32_t& AllowedEffects)
{
    // 7 is copy (1), move (2) and the adding to albums and virtual folders (4) together, the same
    // bits the drop side tests with & 7.
    AllowedEffects = 7;
    Data.clear();
    // The empty list goes in first, so that the early returns below still leave a drag the tree
    // accepts. Such a row is then known by DragRowID alone.
    Data.setData(kFileList, QByteArray());
    const int32_t d = GetRowDID(DragRowID);
    if (d < 0) return;
    const std::string path = GetFolderPath(d);
    if (path.empty()) return;
    const std::string host = platform::HostPath(CutBackSlash(path));
    if (!host.empty()) Data.setData(kFileList, FileList({host}));
}

void ctlFolderList::picFolderList_OLECompleteDrag(int32_t Effect)
{
    (void)Effect;
    // A drop on the tree has reset this already; a drag that ended elsewhere or was given up is
    // reset here. Left set, the id would make the next drag from outside look like one of the
    // tree's own rows.
    DragRowID = -1;
}

void ctlFolderList::StartRowDrag()
{
    // DragRowID must name the row before this runs. The data belongs to the drag from ExecFileDrag
    // on and is not touched afterwards. The tree's own drop handler can run inside that call,
    // before the completion below.
    auto* data = new QMimeData;
    int32_t allowed = 0;
    picFolderList_OLEStartDrag(*data, allowed);
    const int32_t effect = ExecFileDrag(DrawingSurface(), data);
    picFolderList_OLECompleteDrag(effect);
}

// ====================================================================== hovering

void ctlFolderList::HoverReset() { HoverTime = -1.0f; }

// Opens a row the pointer rests on. The first call for a row starts its clock, and later calls
// open it once between 2 and 3 seconds have passed: started at 10.0, a call at 11.9 does nothing,
// one at 12.1 expands, one at 13.0 is too late. A negative HoverTime means no row is being timed.
void ctlFolderList::HoverExpand(int32_t RowID)
{
    const float now = ClockSeconds();
    if (HoverTime < 0 || HoverRowID != RowID) {
        HoverTime = now;
        HoverRowID = RowID;
        return;
    }
    const float e = now - HoverTime;
    // The row is remembered by RowID, since indexes shift as rows open and close, and it may have
    // left the tree since the clock started.
    if (e >= 2.0f && e < 3.0f && FindRowIdx(HoverRowID) >= 0) {
        ExpandRow(HoverRowID);
        ListView();
    }
}

// Hovering borrows the Sel marks to show the drop target. This puts the mark back on the current
// row, or on none if CrntIdx is out of range, and leaves the redrawing to the caller.
void ctlFolderList::RestoreCrntSel()
{
    AllSel(false);
    if (CrntIdx >= 0 && CrntIdx < RowCount()) Rows[static_cast<size_t>(CrntIdx)].Sel = true;
}

// Shows row h as the drop target and scrolls so that its neighbours come into view. Both the
// drag-over handler and the timer call it, which keeps the tree scrolling while the pointer rests
// near an edge.
void ctlFolderList::HoverAt(int32_t h)
{
    if (h >= 0 && h < RowCount()) {
        HoverExpand(Rows[static_cast<size_t>(h)].RowID);
        AllSel(false);
        // HoverExpand may have changed the rows, so h is checked again before it is used as an
        // index.
        if (h < RowCount()) Rows[static_cast<size_t>(h)].Sel = true;
        ListIndexView(h);
        return;
    }
    AllSel(false);
    // Below the last row the view goes to the end of the tree; a negative h brings back the
    // current row. Neither has a row to time, so the hover clock is cleared.
    if (h >= RowCount())
        ListIndexView(RowCount() - 1);
    else
        ListCrntView();
    HoverReset();
}

void ctlFolderList::picFolderList_OLEDragOver(const QMimeData* Data, int32_t& Effect, int32_t Button, int32_t Shift,
                                              float X, float Y, int32_t State)
{
    (void)Button;
    (void)X;
    // State 1 ends the hovering: the timer, the remembered position, the clock and the borrowed
    // selection are all put back before the redraw.
    if (State == 1) {
        timHover.stop();
        DragOverY = -1.0f;
        HoverReset();
        RestoreCrntSel();
        FocusFlg = false;
        ListCrntView();
        return;
    }
    if (!HasFileList(Data) || (Effect & 7) == 0) {
        Effect = 0;
        return;
    }
    // Drawing shows Sel marks only while FocusFlg is set, so without this the target row would not
    // be highlighted.
    FocusFlg = true;
    DragOverY = Y;
    // The timer repeats the hover step for a pointer that stands still, so that opening and
    // scrolling do not depend on further drag-over calls.
    if (!timHover.isActive()) timHover.start();
    const int32_t h = RowAtY(Y);
    HoverAt(h);
    Effect = 0;
    if (h >= 0 && h < RowCount()) {
        const FolderListRec& r = Rows[static_cast<size_t>(h)];
        // Shift equal to 2 asks for a copy and any other value, 3 included, for a move; the drop
        // makes the same test, so the effect shown agrees with what is done. Rows that match none
        // of these cases keep effect 0.
        if (r.DID >= 0)
            Effect = Shift == 2 ? 1 : 2;
        else if (r.VFID >= 0 || r.AID >= 0)
            Effect = 4;
        else if (r.RowID == 3)
            Effect = 2;
    }
    DrawingSurface()->update();
}

void ctlFolderList::timHover_Timer()
{
    // A negative DragOverY means no drag is over the tree. Otherwise the row is looked up afresh,
    // as scrolling may have brought another one under the same Y.
    if (DragOverY < 0) {
        timHover.stop();
        return;
    }
    HoverAt(RowAtY(DragOverY));
}

// ====================================================================== the drop

void ctlFolderList::picFolderList_OLEDragDrop(const QMimeData* Data, int32_t& Effect, int32_t Button, int32_t Shift,
                                              float X, float Y)
{
    (void)Button;
    (void)X;
    timHover.stop();
    DragOverY = -1.0f;
    HoverReset();
    // The offer is kept aside and Effect cleared, so that each early return and each drop that
    // achieves nothing reports 0.
    const int32_t offered = Effect;
    Effect = 0;
    RestoreCrntSel();
    // The dragged row's id is taken before it is reset; the branches below need it. A negative g
    // means the drag came from outside the tree.
    const int32_t g = DragRowID;
    if (g < 0)
        FocusFlg = false;
    else
        DragRowID = -1;
    DragFlg = 0;
    if (!HasFileList(Data) || (offered & 7) == 0) return;
    const int32_t h = RowAtY(Y);
    if (h < 0 || h >= RowCount()) return;
    // Set after the last early return, so that the reset at the end is reached from here on by
    // every branch.
    MainWindowStatus().SetMousePointer(vbHourglass);
    std::vector<std::string> paths = DroppedPaths(Data);
    int32_t n = static_cast<int32_t>(paths.size());
    // A copy, because the drops below can add or remove rows and would leave a reference dangling.
    const FolderListRec r = Rows[static_cast<size_t>(h)];
    if (r.AID >= 0) {
        if (DropOnAlbum(r.RowID, paths, n, g) > 0) Effect = 4;
    } else if (r.RowID == 3) {
        int32_t c = 0;
        if (n > 0) {
            // A drive root is never deleted nor sent to the bin: it is not even asked about.
            paths.erase(std::remove_if(paths.begin(), paths.end(), IsDriveRoot), paths.end());
            const int32_t left = static_cast<int32_t>(paths.size());
            // Holding Shift (bit 1) turns the setting round: with DelMode 1 a plain drop deletes
            // for good and a Shift drop goes to the bin; with another mode it is the reverse.
            const bool forGood = (Settings.DelMode == 1) != ((Shift & 1) != 0);
            if (left > 0) c = forGood ? DeletePathsAsk(paths, left) : TrashPathsAsk(paths, left);
        } else {
            // No paths means the dragged thing may be an album or virtual-folder row, which g
            // identifies.
            c = DropRowOnTrash(g);
        }
        if (c > 0) Effect = 2;
    } else if (r.DID >= 0 && IsDIDExist(r.DID)) {
        if (Shift == 2) {
            if (DropCopy(r.DID, paths, n) > 0) Effect = 1;
        } else if (DropMove(r.DID, paths, n) > 0) {
            Effect = 2;
        }
    } else if (r.VFID >= 0) {
        if (DropOnVFolder(r.VFID, paths, n) > 0) Effect = 4;
    }
    SelectCrntOnly();
    MainWindowStatus().SetMousePointer(vbDefault);
}

int32_t ctlFolderList::DropOnAlbum(int32_t RowID, const std::vector<std::string>& paths, int32_t n, int32_t DragID)
{
    const int32_t AID = GetRowAID(RowID);
    if (AID < 0) return 0;
    int32_t c = 0;
    // From outside, each path that is an existing folder is registered and then put in the album;
    // files and folders that get no id are passed over.
    if (DragID < 0) {
        for (int32_t i = 0; i < n && i < static_cast<int32_t>(paths.size()); ++i) {
            if (!IsDirExist(paths[static_cast<size_t>(i)])) continue;
            const int32_t did = AddFolder(paths[static_cast<size_t>(i)], -1);
            if (did < 0) continue;
            AddAlbumDID(AID, did);
            ++c;
        }
    } else {
        // A row of the tree itself is added by its own folder id. Album and virtual-folder rows
        // carry none and are refused.
        const int32_t i = FindRowIdx(DragID);
        if (i < 0 || Rows[static_cast<size_t>(i)].DID < 0) return 0;
        const FolderListRec dragged = Rows[static_cast<size_t>(i)];
        // A folder dragged from under an album goes in without a look at the disk, so one that is
        // absent at the moment can still be put in another album. From elsewhere in the tree, the
        // first path must be an existing folder.
        if (GetRowAID(dragged.RootID) >= 0 || (n > 0 && !paths.empty() && IsDirExist(paths[0]))) {
            AddAlbumDID(AID, dragged.DID);
            c = 1;
        }
    }
    if (c > 0) ExpandRowShow(RowID);
    return c;
}

// Removes an album, after asking, or a virtual folder, without asking. A folder row gives 0 here,
// since real folders reach the bin by their paths.
int32_t ctlFolderList::DropRowOnTrash(int32_t DragID)
{
    if (DragID < 0) return 0;
    const int32_t i = FindRowIdx(DragID);
    if (i < 0) return 0;
    const FolderListRec r = Rows[static_cast<size_t>(i)];
    if (r.AID >= 0) {
        const std::string question = "アルバム「" + GetAlbumName(r.AID) + "」を削除します。宜しいですか？";
        if (platform::MsgBox(question, platform::vbYesNo, "") != platform::vbYes) return 0;
        DeleteAlbumRow(DragID);
        ListView();
        return 1;
    }
    if (r.VFID >= 0) {
        // The rows go before the virtual folder itself, so the tree holds no row for one that is
        // already deleted.
        DeleteRowsOfVFID(r.VFID);
        DeleteVFolder(r.VFID);
        return 1;
    }
    return 0;
}

int32_t ctlFolderList::DropOnVFolder(int32_t VFID, const std::vector<std::string>& paths, int32_t n)
{
    std::vector<std::string> kept;
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(paths.size()); ++i)
        if (IsFileExist(paths[static_cast<size_t>(i)])) kept.push_back(paths[static_cast<size_t>(i)]);
    const int32_t c = static_cast<int32_t>(kept.size());
    if (c == 0) return 0;
    std::vector<int32_t> fids;
    FL_AddFiles(fids, kept, c);
    const std::vector<int32_t> rows = RowIDsWith(&FolderListRec::VFID, VFID);
    // Signals VClick for those rows of the virtual folder that are open, with false before the
    // files are added and true after. The ids are looked up anew each time, since a receiver may
    // change the rows.
    auto raise = [&](bool open) {
        for (int32_t id : rows)
            if (const int32_t i = FindRowIdx(id); i >= 0 && Rows[static_cast<size_t>(i)].Opn) emit VClick(VFID, open);
    };
    raise(false);
    for (int32_t i = 0; i < c && i < static_cast<int32_t>(fids.size()); ++i)
        if (fids[static_cast<size_t>(i)] >= 0) AddVFolderFID(VFID, fids[static_cast<size_t>(i)]);
    raise(true);
    return c;
}

int32_t ctlFolderList::DropMove(int32_t DID, const std::vector<std::string>& paths, int32_t n)
{
    return DropTransfer(false, DID, paths, n);
}

int32_t ctlFolderList::DropCopy(int32_t DID, const std::vector<std::string>& paths, int32_t n)
{
    return DropTransfer(true, DID, paths, n);
}

int32_t ctlFolderList::DropTransfer(bool copy, int32_t DID, const std::vector<std::string>& paths, int32_t n)
{
    std::string dest = GetFolderPath(DID);
    if (dest.empty()) return 0;
    if (dest.back() != '\\') dest += '\\';
    // The catalogue is saved as soon as it follows what the drop did on the disk.
    const CatalogueCommand command;
    const int16_t unique = Settings.AutoRenameFlg ? -1 : 0;
    if (!copy) {
        // The registered files of a move are journaled before the first moves, so that a kill
        // part-way leaves the load to move the records of those that had moved.
        std::vector<int32_t> moving;
        std::vector<std::string> targets;
        for (int32_t i = 0; i < n && i < static_cast<int32_t>(paths.size()); ++i) {
            const std::string& s = paths[static_cast<size_t>(i)];
            const int32_t fid = FL_FindFile(s);
            // Left out of the journal are files the catalogue does not know, files already in the
            // destination, and entries that are not files, so dropped folders are not listed here.
            if (fid < 0 || dest + PathFileName(s) == s || !IsFileExist(s)) continue;
            moving.push_back(fid);
            targets.push_back(dest + PathFileName(s));
        }
        // Unjournaled nothing moves (the journal said why).
        if (!moving.empty() && JournalFileMoves(moving, targets, true) != 0) return 0;
    }
    std::vector<int32_t> changed;
    std::vector<int32_t> fids;
    std::vector<std::string> names; // a move: the new names; a copy: the copies' paths
    int32_t folders = 0, result = 0;
    bool files = false;
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(paths.size()); ++i) {
        const std::string& s = paths[static_cast<size_t>(i)];
        const std::string leaf = PathFileName(CutBackSlash(s));
        int32_t l = SubDirLevel(s, dest);
        if (l == 0 && IsDriveRoot(s)) l = -1;
        // Any level but 0 refuses this entry with a message and goes on with the next: -1 is a
        // root, 1 the same folder, anything else a destination inside the source.
        if (l != 0) {
            const char* reason = l == -1 ? "送り側がルートフォルダです。"
                                 : l == 1 ? "送り側と受け側のフォルダが同じです。"
                                          : "受け側のフォルダは送り側フォルダのサブフォルダです。";
            platform::MsgBox((leaf.empty() ? platform::PathForPeople(s) : leaf) + (copy ? " をコピーできません。" : " を移動できません。") + reason,
                             platform::vbCritical, copy ? "ファイルコピーのエラー" : "ファイル移動のエラー");
            continue;
        }
        std::string target = dest + leaf;
        if (IsDirExist(s)) {
            std::vector<int32_t> made;
            int32_t nMade = 0;
            const int32_t r = copy ? CopyDirTree(target, s, unique, made, nMade) : MoveDirTree(target, s, unique, made, nMade);
            if (r == 0) {
                ++folders;
                ++result;
            }
            if (!copy) {
                // Its rows and album entries go only when the source folder is really gone.
                const int32_t f = FindFolder(s, -1);
                if (f >= 0 && IsPathGone(s)) DelFolderInfoDID(f);
            }
            // Noted even when the tree operation failed, as folders may have been made before it
            // stopped.
            for (int32_t k = 0; k < nMade && k < static_cast<int32_t>(made.size()); ++k) NoteOnce(changed, made[static_cast<size_t>(k)]);
        } else if (IsFileExist(s)) {
            if (target == s) {
                // Dropped on its own folder: a move does nothing; a copy needs a new name.
                if (!copy || !unique) continue;
            }
            // Looked up before the disk changes, to know which record the incoming file may
            // displace. A copy does not look.
            const int32_t replaced = copy ? -1 : FL_FindFile(target);
            const std::string asked = target;
            int32_t r = 0;
            if (copy)
                r = unique ? CopyPathUnique(target, s) : CopyPath(target, s);
            else
                r = unique ? MovePathUnique(target, s) : MovePath(target, s);
            if (r != 0) {
                // A failed copy skips to the next entry; a failed move ends the loop. The
                // catalogue work below still runs for what had succeeded by then.
                if (copy) continue;
                break;
            }
            // The old path still finds the record, because the catalogue is updated after the
            // loop. When a unique name was chosen, target differs from asked and nothing was
            // replaced.
            const int32_t fid = FL_FindFile(s);
            // The file that was replaced leaves the catalogue: one record per path.
            if (replaced >= 0 && replaced != fid && target == asked) FL_Delete({replaced}, 1);
            if (fid >= 0) {
                fids.push_back(fid);
                names.push_back(copy ? target : PathFileName(target));
            }
            ++result;
            files = true;
        }
    }
    if (folders > 0) ExpandRowsOfDID(DID);
    const int32_t k = static_cast<int32_t>(fids.size());
    if (copy) {
        if (k > 0) FL_FileCopy2(names, fids, k);
        if (files) NoteOnce(changed, DID);
    } else {
        if (files) NoteOnce(changed, DID);
        if (k > 0) {
            // The source folders are read before FL_Rename files the records under DID; afterwards
            // they could no longer be told, and their views would not be refreshed.
            for (int32_t fid : fids) NoteOnce(changed, FL_GetDID(fid));
            FL_Rename(DID, fids, names, k);
        }
    }
    for (int32_t d : changed) RaiseRefresh(d);
    RaiseVRefresh(-1);
    return result;
}
