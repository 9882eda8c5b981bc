// The mouse and the keyboard on the folder tree: moving the current row, opening and closing
// rows, moving rows with Shift, the search by initial, clicks, hovering with its tips, and the
// focus. Moves the current row and the open state; repaints through the drawing.
#include "ctlFolderList.h"

#include "ctlFolderListInternal.h"
#include "DriveTable.h"
#include "MainWindowSeams.h"
#include "SystemServices.h"
#include "modAlbumCtrl.h"
#include "modFolderCtrl.h"
#include "modSettings.h"
#include "modVirtualCtrl.h"
#include "modVolumeCtrl.h"

#include <QAction>
#include <QString>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// [x]: the nearest whole number, halves to the even neighbour.
int32_t Round(double x) { return static_cast<int32_t>(std::nearbyint(x)); }

// Seconds since local midnight, single precision.
float SecondsNow()
{
    // Milliseconds since midnight run up to 86,400,000, more than a float holds exactly, so late
    // in the day the clock moves in steps of about 8 ms. It drops back to 0 at midnight, which
    // KeyFind allows for.
    return static_cast<float>(platform::Now().time().msecsSinceStartOfDay()) / 1000.0f;
}

// Closes an open folder or virtual-folder row, noting it; expanded rows of other kinds stay.
void CloseNoted(FolderListRec& r, std::vector<int32_t>& DIDs, std::vector<int32_t>& VFIDs)
{
    // The noting comes first: NoteOpen skips a row whose Opn is already false, so the reverse
    // order would leave both lists empty.
    NoteOpen(r, DIDs, VFIDs);
    if (r.DID >= 0 || r.VFID >= 0) r.Opn = false;
}

} // namespace

// ====================================================================== mouse and keyboard

void ctlFolderList::SetMenuState()
{
    // CreateCheck packs the permitted commands of the current row into bits, one bit per line
    // below. A virtual folder gives 12 (4 + 8), so just renaming and deleting are enabled.
    const int32_t c = CreateCheck();
    mnuFolderNew->setEnabled(c & 1);
    for (QAction* item : mnuFolderProg) item->setEnabled(c & 2);
    mnuFolderReName->setEnabled(c & 4);
    mnuFolderDel->setEnabled(c & 8);
    mnuFolderProperties->setEnabled(c & 16);
    mnuFolderTitle->setEnabled(c & 32);
}

// Callers set CrntIdx first and then call this, which makes the selection, the menu and the view
// follow it. An index outside Rows changes nothing.
void ctlFolderList::MoveCrnt(int32_t Shift)
{
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return;
    // Bit 2 keeps the selection as it is; bit 1 does so just on a row without a parent. SelFolder
    // is not emitted in these cases, though the view still follows the row.
    const bool keep = (Shift & 2) || ((Shift & 1) && Rows[static_cast<size_t>(CrntIdx)].ParentID < 0);
    if (!keep) {
        AllSel(false);
        Rows[static_cast<size_t>(CrntIdx)].Sel = true;
        SetMenuState();
        emit SelFolder();
    }
    ListCrntView();
    if (!hscFolderList->isEnabled() || CrntIdx < TopIdx || CrntIdx > TopIdx + PageRows) return;
    const int32_t g = picPanel->width() - kBar;
    const int32_t d = GetRowLevel(CrntIdx);
    const int32_t tw = Rows[static_cast<size_t>(CrntIdx)].TextWidth;
    // The row's span runs from one cell before its level to the end of its caption. If kW were 16,
    // level 2 with a 100 wide caption gives left 16, m 132 and right 148; with g 140 and v 0 the
    // right end is cut off, so the bar goes to 148 - 140 = 8.
    const int32_t left = d == 0 ? 0 : kW * d - kW;
    const int32_t m = d == 0 ? kW + tw : 2 * kW + tw;
    const int32_t right = left + m;
    const int32_t v = hscFolderList->value();
    if (m < g) {
        if (v > left)
            hscFolderList->setValue(left);
        else if (v + g < right)
            hscFolderList->setValue(right - g);
    } else {
        // A row at least as wide as the panel cannot fit, so the view is kept inside its span:
        // pulled back when it reaches past the right end, pushed on when it begins before the left
        // one.
        if (right < g + v)
            hscFolderList->setValue(right - g);
        else if (v < left)
            hscFolderList->setValue(left);
    }
}

void ctlFolderList::CrntHome(int32_t Shift)
{
    if (Rows.empty()) return;
    CrntIdx = 0;
    MoveCrnt(Shift);
}

void ctlFolderList::CrntEnd(int32_t Shift)
{
    if (Rows.empty()) return;
    CrntIdx = RowCount() - 1;
    MoveCrnt(Shift);
}

namespace {
// Rows that Shift+Up and Shift+Down move: album rows, virtual folders, folders directly in an album.
bool Movable(const FolderListRec& r, int32_t parentAID) { return parentAID >= 0 || r.AID >= 0 || r.ParentID == 2; }
} // namespace

// Bit 2 is tested first and scrolls the view without touching the current row; bit 1 moves the row
// itself; with neither, the current row goes up by one.
void ctlFolderList::CrntUp(int32_t Shift)
{
    if (Shift & 2) {
        if (vscFolderList->isEnabled() && vscFolderList->value() > vscFolderList->minimum())
            vscFolderList->setValue(vscFolderList->value() - vscFolderList->singleStep());
        return;
    }
    if (CrntIdx == 0) {
        // In a tree of one row there is nowhere to go, yet that row may be unselected, so the key
        // selects it. This bypasses MoveCrnt: no SelFolder is emitted and the menu is not set
        // again.
        if (RowCount() == 1 && !Rows[0].Sel) {
            Rows[0].Sel = true;
            ListCrntView();
        }
        return;
    }
    if (CrntIdx < 0) return;
    if (Shift & 1) {
        const FolderListRec& r = Rows[static_cast<size_t>(CrntIdx)];
        if (Movable(r, GetRowAID(r.ParentID))) {
            MoveRowUp(r.RowID);
            ListCrntView();
        }
        return;
    }
    --CrntIdx;
    MoveCrnt(Shift);
}

void ctlFolderList::CrntDown(int32_t Shift)
{
    if (Shift & 2) {
        if (vscFolderList->isEnabled() && vscFolderList->value() < vscFolderList->maximum())
            vscFolderList->setValue(vscFolderList->value() + vscFolderList->singleStep());
        return;
    }
    // With no current row (-1) and at least one row present this test fails, so plain Down goes on
    // to row 0. An empty tree gives -1 >= -1 and stops here.
    if (CrntIdx >= RowCount() - 1) {
        if (CrntIdx == 0 && RowCount() == 1 && !Rows[0].Sel) {
            Rows[0].Sel = true;
            ListCrntView();
        }
        return;
    }
    if (Shift & 1) {
        if (CrntIdx < 0) return;
        const FolderListRec& r = Rows[static_cast<size_t>(CrntIdx)];
        if (Movable(r, GetRowAID(r.ParentID))) {
            MoveRowDown(r.RowID);
            ListCrntView();
        }
        return;
    }
    ++CrntIdx;
    MoveCrnt(Shift);
}

void ctlFolderList::CrntPageUp(int32_t Shift)
{
    // A page is the number of whole rows in the panel less one, so one row of the old page stays
    // as a landmark: 10 whole rows give a step of 9. A very low panel still steps by 1.
    const int32_t p = std::max(1, picPanel->height() / kH - 1);
    if (CrntIdx < 1) return;
    CrntIdx = std::max(0, CrntIdx - p);
    MoveCrnt(Shift);
}

void ctlFolderList::CrntPageDown(int32_t Shift)
{
    const int32_t p = std::max(1, picPanel->height() / kH - 1);
    if (CrntIdx >= RowCount() - 1) return;
    CrntIdx = std::min(RowCount() - 1, CrntIdx + p);
    MoveCrnt(Shift);
}

void ctlFolderList::CrntLeft(int32_t Shift)
{
    // The comparison is exact, unlike the bit test in CrntUp: Shift and Ctrl together (3) act on
    // the tree and do not scroll.
    if (Shift == 2) {
        QScrollBar* h = hscFolderList;
        if (!h->isEnabled()) return;
        if (h->singleStep() < h->value() - h->minimum())
            h->setValue(h->value() - h->singleStep());
        else
            h->setValue(h->minimum());
        return;
    }
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return;
    // A copy, because CollapseRow takes rows out of Rows and r is read again afterwards for its
    // parent.
    const FolderListRec r = Rows[static_cast<size_t>(CrntIdx)];
    // Albums and the fixed rows carry their open state outside the row as well, so the album's
    // flag or the desktop setting is cleared along with Opn. Folders and virtual folders keep Opn
    // here: for them it is separate from whether their sub-rows are shown.
    if (r.DID < 0 && r.VFID < 0) {
        Rows[static_cast<size_t>(CrntIdx)].Opn = false;
        if (r.AID >= 0) SetAlbumOpen(r.AID, false);
        if (r.RowID == 0) Settings.DesktopOpenFlg = false;
        ListCrntView();
    }
    const int32_t n = CollapseRow(r.RowID);
    // Nothing was removed, so the row had no sub-rows to close and the key steps to its parent
    // instead. At a top row no parent is found and the current row stays.
    if (n < 1) {
        const int32_t p = FindRowIdx(r.ParentID);
        if (p >= 0) {
            CrntIdx = p;
            MoveCrnt(0);
        }
    }
}

void ctlFolderList::CrntRight(int32_t Shift)
{
    if (Shift == 2) {
        QScrollBar* h = hscFolderList;
        if (!h->isEnabled()) return;
        if (h->value() + h->singleStep() >= h->maximum())
            h->setValue(h->maximum());
        else
            h->setValue(h->value() + h->singleStep());
        return;
    }
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return;
    const int32_t rowID = Rows[static_cast<size_t>(CrntIdx)].RowID;
    // The first press on a closed row brings in its children; the next one finds a child and steps
    // onto it.
    const int32_t k = FirstChildID(rowID);
    if (k < 0) {
        ExpandRowShow(rowID);
        ListCrntView();
    } else {
        CrntIdx = FindRowIdx(k);
        MoveCrnt(0);
    }
}

// Returns the number of rows removed, which CrntLeft uses to choose between closing and stepping
// to the parent. The tree is redrawn before RaiseClosed gets the IDs gathered from the removed
// rows, so by then Rows already has its new shape.
int32_t ctlFolderList::CollapseRow(int32_t RowID)
{
    if (FirstChildID(RowID) < 0) return 0;
    std::vector<int32_t> DIDs, VFIDs;
    int32_t nDID = 0, nVFID = 0;
    const int32_t n = RemoveSubRows(RowID, DIDs, nDID, VFIDs, nVFID);
    if (n > 0) ListCrntView();
    RaiseClosed(DIDs, nDID, VFIDs, nVFID);
    return n;
}

void ctlFolderList::ExpandRowShow(int32_t RowID)
{
    const int32_t c = ExpandRow(RowID);
    // The index is looked up after ExpandRow, which may have changed Rows. Viewing i + ChildCount
    // aims at the last child: row 4 with 3 children asks for row 7.
    const int32_t i = FindRowIdx(RowID);
    if (c > 0 && i >= 0) ListIndexView(i + Rows[static_cast<size_t>(i)].ChildCount);
}

void ctlFolderList::OpenCrnt(int32_t Shift)
{
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return;
    const FolderListRec r = Rows[static_cast<size_t>(CrntIdx)];
    // For these rows opening means showing their sub-rows, so the arrow key methods do the work;
    // what follows below is for rows whose Opn is toggled by itself.
    if (r.AID >= 0 || r.RowID == 0 || r.RowID == 2) {
        if (r.Opn)
            CrntLeft(0);
        else
            CrntRight(0);
    } else if (r.RowID == 3) {
        OpenTrashWindow();
    } else {
        // RecheckExist may change Rows, so r is a copy and the index is looked up again by RowID.
        // Under root 0 a folder that does not exist is left alone; under other roots it can still
        // be toggled.
        const bool exist = RecheckExist(r.RowID);
        if (r.RootID == 0 && !exist) return;
        const int32_t idx = FindRowIdx(r.RowID);
        if (idx < 0) return;
        // FolderMode 1 toggles this row and leaves other open rows open; any other mode closes
        // them through OpenOnly. Shift swaps the two for one action.
        bool m = Settings.FolderMode == 1;
        if (Shift & 1) m = !m;
        const bool f = !Rows[static_cast<size_t>(idx)].Opn;
        if (m) {
            Rows[static_cast<size_t>(idx)].Opn = f;
            if (r.DID >= 0) emit Click(r.DID, f);
            if (r.VFID >= 0) emit VClick(r.VFID, f);
        } else {
            OpenOnly(r.RowID, f);
        }
    }
    ListView();
}

// Flags are changed in one pass and the signals wait until it is over, so no handler runs while
// Rows is being walked. Closings are reported before the Click or VClick of the target row. With
// OpenFlg false the target is closed too, and a target already in the wanted state raises no
// signal.
void ctlFolderList::OpenOnly(int32_t RowID, bool OpenFlg)
{
    std::vector<int32_t> DIDs, VFIDs;
    bool changed = false;
    int32_t did = -1, vfid = -1;
    for (FolderListRec& r : Rows) {
        if (r.RowID == RowID) {
            if (r.Opn != OpenFlg) {
                r.Opn = OpenFlg;
                changed = true;
                did = r.DID;
                vfid = r.VFID;
            }
        } else {
            CloseNoted(r, DIDs, VFIDs);
        }
    }
    if (changed || !DIDs.empty() || !VFIDs.empty()) ListView();
    RaiseClosed(DIDs, static_cast<int32_t>(DIDs.size()), VFIDs, static_cast<int32_t>(VFIDs.size()));
    if (changed) {
        if (did >= 0) emit Click(did, OpenFlg);
        if (vfid >= 0) emit VClick(vfid, OpenFlg);
    }
}

void ctlFolderList::AllClose()
{
    std::vector<int32_t> DIDs, VFIDs;
    for (FolderListRec& r : Rows) CloseNoted(r, DIDs, VFIDs);
    // Empty lists mean that no folder or virtual folder was open, so there is nothing to repaint
    // or report.
    if (DIDs.empty() && VFIDs.empty()) return;
    ListView();
    RaiseClosed(DIDs, static_cast<int32_t>(DIDs.size()), VFIDs, static_cast<int32_t>(VFIDs.size()));
}

void ctlFolderList::KeyFind(int32_t KeyCode, int32_t Shift)
{
    if (Rows.empty()) return;
    const float t = SecondsNow();
    int32_t start = CrntIdx;
    // After a pause of over a second, or when the clock has passed midnight, a new search begins
    // on the next row, so repeating a letter slowly steps through its matches. Within the second
    // the search includes the current row, which may still match the longer prefix: A then B looks
    // for AB from where A stopped.
    if (t - KeyTime > 1.0f || t < KeyTime) {
        KeyPrefix.clear();
        start = CrntIdx + 1;
    }
    // No current row gives start 0. A new search from the last row gives RowCount(), so the first
    // loop is skipped and the second wraps round from the top.
    start = std::clamp(start, 0, RowCount());
    KeyTime = t;
    // Key codes reach here as 65 to 90 or 48 to 57, the ASCII capitals and digits, so captions are
    // put in capitals before comparing and case does not matter.
    KeyPrefix += static_cast<char>(KeyCode);
    const QString prefix = QString::fromStdString(KeyPrefix);
    auto matches = [&](int32_t i) {
        return QString::fromStdString(Rows[static_cast<size_t>(i)].Caption).toUpper().startsWith(prefix);
    };
    int32_t found = -1;
    for (int32_t i = start; i < RowCount() && found < 0; ++i)
        if (matches(i)) found = i;
    for (int32_t i = 0; i < start && found < 0; ++i)
        if (matches(i)) found = i;
    if (found < 0) {
        // The current row stays, but the failed character remains in KeyPrefix until a pause
        // clears it.
        platform::Beep();
        return;
    }
    CrntIdx = found;
    MoveCrnt(Shift);
}

void ctlFolderList::picFolderList_KeyDown(int32_t KeyCode, int32_t Shift)
{
    if (!FocusFlg) FocusFlg = true;
    switch (KeyCode) {
    case vbKeyHome: CrntHome(Shift); break;
    case vbKeyEnd: CrntEnd(Shift); break;
    case vbKeyUp: CrntUp(Shift); break;
    case vbKeyDown: CrntDown(Shift); break;
    case vbKeyLeft: CrntLeft(Shift); break;
    case vbKeyRight:
        MainWindowStatus().SetMousePointer(vbHourglass);
        MainWindowStatus().Refresh();
        CrntRight(Shift);
        MainWindowStatus().SetMousePointer(vbDefault);
        break;
    case vbKeyPageUp: CrntPageUp(Shift); break;
    case vbKeyPageDown: CrntPageDown(Shift); break;
    case vbKeyReturn:
    case vbKeySpace:
        MainWindowStatus().SetMousePointer(vbHourglass);
        OpenCrnt(Shift);
        MainWindowStatus().SetMousePointer(vbDefault);
        break;
    case vbKeyDelete: mnuFolderDel_Click(); break;
    case vbKeyApps:
        if (CrntIdx >= 0) ShowTreePopup(CrntIdx);
        break;
    default:
        // Letters and digits search by initial. With bit 2 set they are left out, so Ctrl
        // combinations do not move the current row.
        if (((KeyCode >= 65 && KeyCode <= 90) || (KeyCode >= 48 && KeyCode <= 57)) && !(Shift & 2))
            KeyFind(KeyCode, Shift);
        break;
    }
}

// Y counts from the top of the visible part, so the rows scrolled away are added. If kH were 16,
// TopIdx 10 and Y 40 give 200 / 16 = row 12. The result can lie past the last row; callers must
// check it.
int32_t ctlFolderList::RowAtY(float Y) const { return Round(kH * TopIdx + Y) / kH; }

void ctlFolderList::picFolderList_MouseDown(int32_t Button, int32_t Shift, float X, float Y)
{
    if (!FocusFlg) {
        FocusFlg = true;
        emit CtlGotFocus();
    }
    // The press is remembered here for the click, double click and drag handlers, which act on
    // these values and not on a position of their own.
    PressButton = Button;
    PressX = X;
    PressY = Y;
    PressShift = Shift;
    PressIdx = RowAtY(Y);
    PressCol = Round(X) / kW + 1;
    PressTime = SecondsNow();
    if (PressIdx >= RowCount() || PressIdx < 0) return;
    const int32_t d = GetRowLevel(PressIdx);
    const FolderListRec& r = Rows[static_cast<size_t>(PressIdx)];
    // Columns count from 1, so the cell just before a row's icon has the number of its level: at
    // level 2 it spans kW to 2 * kW. A left press there opens or closes the sub-rows without
    // moving the current row; PressButton is then cleared so that neither a popup nor a drag
    // follows.
    if (Button == 1 && PressCol == d && r.SubCount > 0) {
        if (r.ChildCount > 0)
            CollapseRow(r.RowID);
        else
            ExpandRowShow(r.RowID);
        ListView();
        PressButton = 0;
        return;
    }
    CrntIdx = PressIdx;
    MoveCrnt(0);
}

void ctlFolderList::picFolderList_Click()
{
    if (PressButton == 2) ShowTreePopup(PressIdx);
}

void ctlFolderList::picFolderList_DblClick()
{
    MainWindowStatus().SetMousePointer(vbHourglass);
    // TopIdx is read afresh, so if the list has scrolled since the press, the point may lie over a
    // different row than CrntIdx and nothing opens.
    const int32_t r = Round(PressY) / kH + TopIdx;
    if (r == CrntIdx) OpenCrnt(PressShift);
    MainWindowStatus().SetMousePointer(vbDefault);
}

void ctlFolderList::picFolderList_MouseMove(int32_t Button, int32_t Shift, float X, float Y)
{
    (void)Shift;
    const int32_t r = RowAtY(Y);
    if (Button == 0) {
        picFolderList->setToolTip(QString::fromStdString(RowTipText(r)));
        return;
    }
    // A drag needs the left button held for over half a second and the pointer moved onto another
    // row, so a slightly shaky click does not start one. Row 0 cannot be dragged.
    if (PressButton == 1 && SecondsNow() > PressTime + 0.5f && (X != PressX || Y != PressY) && r != PressIdx &&
        PressIdx > 0 && PressIdx < RowCount()) {
        CrntIdx = PressIdx;
        DragRowID = Rows[static_cast<size_t>(PressIdx)].RowID;
        ListCrntView();
        StartRowDrag();
    }
}

std::string ctlFolderList::RowTipText(int32_t Idx) const
{
    if (Idx < 0 || Idx >= RowCount()) return {};
    const FolderListRec& r = Rows[static_cast<size_t>(Idx)];
    if (r.AID >= 0) {
        std::vector<int32_t> dids;
        return "登録フォルダ数 " + std::to_string(GetAlbumDIDs(r.AID, dids)) + " 個";
    }
    if (r.RowID == 2) return "検索結果数 " + std::to_string(GetVFolderCount()) + " 個";
    if (r.RowID == 3) return "ごみ箱";
    if (r.DID < 0) return r.Caption;
    const std::string root = GetVolumeRoot(r.VID) + "\\";
    const std::string name = GetFolderName(r.DID);
    // The volume's root as people read it: its mount point ("/" for the root file system).
    const std::string shownRoot = platform::PathForPeople(root);
    const char separator = shownRoot.empty() || shownRoot.front() != '/' ? '\\' : '/';
    std::string text = shownRoot;
    if (name != root) {
        // The separator is added just when missing, so a root shown as "/" does not become "//".
        if (text.empty() || text.back() != separator) text += separator;
        text += std::string("...") + separator + name;
    }
    const std::string title = GetVolumeTitle(r.VID);
    // The title wins over the label, and the brackets tell them apart: <title> or [label].
    if (!title.empty()) return text + "   <" + title + ">";
    const std::string label = GetVolumeLabel(r.VID);
    if (!label.empty()) return text + "   [" + TreeLabelCase(label) + "]";
    return text;
}

void ctlFolderList::picFolderList_GotFocus()
{
    FocusFlg = true;
    ListView();
    emit CtlGotFocus();
}

void ctlFolderList::picFolderList_LostFocus()
{
    FocusFlg = false;
    ListView();
    emit CtlLostFocus();
}
