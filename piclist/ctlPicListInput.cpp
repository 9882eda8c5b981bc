// The mouse and the keys on the picture list: the hit test, clicks and their selection rules,
// the drag start, the band, hovering, the cursor keys, the search by initial and the context
// menu. Moves the current item and the selection; paints the band and repaints the list.
#include "ctlPicList.h"

#include "ctlPicListInternal.h"
#include "PicListArt.h"
#include "SystemServices.h"
#include "modFileListCtrl.h"
#include "modPicLoad.h"
#include "modSettings.h"
#include "modStdLib.h"
#include "modStrings.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

// ==================================================================== mouse

void ctlPicList::ListCoords(double X, double Y, int32_t& x, int32_t& y) const
{
    // List coordinates: x is the widget's, y counts from the top of the first row however far the
    // list is scrolled. With TopRow 3, CellHeight 100 and TopOffset 0, a widget y of 20 becomes
    // 320, in row 3. DrawBand and picPicList_Click turn y back the same way.
    x = Near(X);
    y = Near(Y) - TopOffset + TopRow * CellHeight;
}

// Takes list coordinates and returns the item's index, or -1. mt tells what was hit: 3 the title
// mark, 2 the key mark, 1 the memo mark, 0 the picture or the name. It is not written on a miss,
// so callers set it to 0 beforehand.
int32_t ctlPicList::ItemHitTest(int32_t x, int32_t y, int32_t& mt) const
{
    if (x >= picPicList->width() || x < 0 || y < 0) return -1;
    const int32_t w = ColumnWidth();
    const int32_t m = (w - CellWidth) / 2;
    // The column is taken from the same shifted x as the place in the cell, and only among the
    // columns there are: the strip right of the last column hits nothing.
    const int32_t xs = x - MarkHalfWidth;
    // Division truncates toward zero, so without this test a small negative xs would count as
    // column 0.
    if (xs < 0) return -1;
    const int32_t col = xs / w;
    if (col >= Cols) return -1;
    const int32_t cx = xs % w;
    if (cx >= w - m || cx < m) return -1;
    // The product is taken in 64 bits and compared with ItemCount before it is narrowed to an
    // index.
    const int64_t idx64 = int64_t(y / CellHeight) * Cols + col;
    if (idx64 >= ItemCount) return -1;
    const auto Idx = static_cast<int32_t>(idx64);
    const int32_t cy = y % CellHeight;
    const ListItemRec& item = Items[static_cast<size_t>(Idx)];

    const int32_t t = Near(CellWidth - picIcon[0].width()) / 2;
    // m + t is the left edge of the centred icon, so u lies 12 pixels past its right edge and the
    // marks are measured back from there. With CellWidth 100, a 64 pixel icon and m = 5, t is 18
    // and u is 99: the title mark starts at 48, the key mark at 68, the memo mark at 79.
    const int32_t u = Near(picIcon[0].width() + m + t + 12);
    const int32_t markY = Settings.FileNameFlg ? CellHeight - picNameHeight - 17 : CellHeight - 16;
    const auto in = [](int32_t v, int32_t lo, int32_t len) { return v >= lo && v < lo + len; };
    // A mark counts if the item has it; otherwise the point falls through to the name and picture
    // tests below. Where marks overlap, the earlier test wins.
    if (!item.TitleText.empty() && in(cy, markY + 4, picMark[4].height()) && in(cx, u - 51, picMark[4].width())) {
        mt = 3;
        return Idx;
    }
    if (item.KeyCount > 0 && in(cy, markY + 1, picMark[1].height()) && in(cx, u - 31, picMark[1].width())) {
        mt = 2;
        return Idx;
    }
    if (item.MemoFlg && in(cy, markY + 1, picMark[0].height()) && in(cx, u - 20, picMark[0].width())) {
        mt = 1;
        return Idx;
    }
    // The two lowest lines of the cell belong to the name. The second one hits nothing when the
    // name fills a single line, and the strips beside the centred text hit nothing either.
    if (Settings.FileNameFlg && cy >= CellHeight - 2 * NameLineHeight) {
        if (cy >= CellHeight - NameLineHeight && item.NameWidth2 <= 0) return -1;
        const int32_t nw = std::max(item.NameWidth1, item.NameWidth2);
        const int32_t k = (w - nw) / 2;
        if (cx >= k && cx < w - k) {
            mt = 0;
            return Idx;
        }
        return -1;
    }
    int32_t pw, ph;
    // The hit area follows the size of what is drawn: the picture fitted into 64 by 64, plus 12
    // each way with a frame, or a fixed size for an item without a picture type.
    if (item.PicType >= 0) {
        FitSumnailSize(pw, ph, item.PicWidth, item.PicHeight, 64);
        pw = std::min(pw, 64);
        ph = std::min(ph, 64);
        if (Settings.FrameStyle != 0) {
            pw += 12;
            ph += 12;
        }
    } else if (FL_GetPmd(item.FID) < 0) {
        pw = 56;
        ph = 45;
    } else {
        pw = 44;
        ph = 32;
    }
    const int32_t k = (w - pw) / 2;
    if (cx < k || cx >= w - k) return -1;
    const int32_t n = Settings.FileNameFlg ? 2 * NameLineHeight : 0;
    const int32_t top = (CellHeight - ph - n) / 2;
    // With names shown the area runs down to the cell's end, but the name lines have already
    // returned above, so in effect it closes the gap between picture and name.
    const int32_t bottom = Settings.FileNameFlg ? CellHeight : CellHeight - top;
    if (cy >= top && cy < bottom) {
        mt = 0;
        return Idx;
    }
    return -1;
}

// Records the press in list coordinates; the move, release, click and double click handlers all
// work from DownX, DownY and DownIdx, so the press must come first.
void ctlPicList::picPicList_MouseDown(int32_t Button, int32_t Shift, double X, double Y)
{
    ListCoords(X, Y, DownX, DownY);
    DownShift = static_cast<int16_t>(Shift);
    DownButton = static_cast<int16_t>(Button);
    MoveX = DownX;
    MoveY = DownY;
    DownTime = Timer();
    if (FocusFlg == 0) FocusFlg = -1;
    int32_t mt = 0;
    DownIdx = ItemHitTest(DownX, DownY, mt);
    MouseMode = 0;
    const int32_t rowFirst = (DownY / CellHeight) * Cols;
    // Without a modifier, a press on empty ground clears the selection and one on an unselected
    // item selects it at once. A press on a selected item leaves the selection alone, so that a
    // drag can carry all of it; picPicList_MouseUp narrows it if no drag came.
    if (Shift == 0) {
        if (DownIdx < 0) {
            SetAllSel(false);
            ListReView(true);
        } else {
            CrntIdx = DownIdx;
            if (!Items[static_cast<size_t>(DownIdx)].SelFlg) ClickSelect(0);
            else ListIdxView(rowFirst, true);
        }
    } else if (DownIdx >= 0) {
        // With a modifier the item becomes current, but its selection waits for the release. On
        // empty ground nothing changes, so a band can add to what is selected.
        CrntIdx = DownIdx;
        ListIdxView(rowFirst, true);
    }
}

void ctlPicList::SetMouseArea(int32_t mt)
{
    if (mt > 0) picPicList->setCursor(PicListMouse(mt));
    else picPicList->unsetCursor();
    MouseIconArea = mt;
}

void ctlPicList::picPicList_MouseMove(int32_t Button, int32_t Shift, double X, double Y)
{
    int32_t x = 0, y = 0;
    ListCoords(X, Y, x, y);
    // A pointer still on the pressed point is no movement, so it starts neither a band nor a drag.
    if (x == DownX && y == DownY) return;
    bool refresh = false;
    if (BandFlg) {
        // Drawing the band again at its old corners takes it away. This has to happen before MoveX
        // and MoveY change and before ListIdxView can move the list.
        DrawBand(DownX, DownY, MoveX, MoveY);
        refresh = true;
    } else {
        // With no band up, the next one must start from an empty set; items left over from an
        // earlier band would otherwise be deselected by the first merge.
        BandIdxs.clear();
        BandTopIdx = -1;
    }
    MoveX = x;
    MoveY = y;
    int32_t mt = 0;
    const int32_t idx = ItemHitTest(x, y, mt);
    const bool held = Button == 1 || Button == 2;
    // The cursor for a mark is shown while hovering; a held button or leaving the mark brings back
    // the normal one.
    if (!held && idx >= 0 && mt != 0) {
        if (mt != MouseIconArea) {
            SetMouseArea(mt);
            refresh = true;
        }
    } else if (MouseIconArea > 0) {
        SetMouseArea(0);
        refresh = true;
    }
    if (!held) {
        const QString tip = idx < 0 ? QString()
                            : mt == 3 ? QString::fromStdString(Items[static_cast<size_t>(idx)].TitleText)
                                      : ShownName(Items[static_cast<size_t>(idx)].ItemName);
        // A held button after a press on empty ground draws the band. MouseMode 2 keeps the
        // release from acting as a click.
        if (picPicList->toolTip() != tip) picPicList->setToolTip(tip);
    } else if (DownIdx < 0) {
        MouseMode = 2;
        const int32_t r = (MoveY / CellHeight) * Cols;
        std::vector<int32_t> c = BandItems(DownX, DownY, MoveX, MoveY);
        // The merge touches just the items that entered or left since the last step. If it changed
        // nothing, the view is still brought along when the pointer reached another row.
        if (MergeSelection(c, BandIdxs, Shift)) {
            BandIdxs = std::move(c);
            ListIdxView(r, false);
        } else if (r != BandTopIdx) {
            ListIdxView(r, false);
        }
        BandTopIdx = r;
        DrawBand(DownX, DownY, MoveX, MoveY);
        BandFlg = -1;
        refresh = true;
    } else if (MouseMode != 1 && SelCount > 0 && idx != DownIdx) {
        // The pointer left the pressed item with the button held, long enough after the press; a
        // clock before the press (midnight passed) starts nothing until the next press.
        const float t = Timer();
        if (t >= DownTime && t > DownTime + 0.3f) {
            // Set before the drag starts, so that a further move does not start a second one and
            // the release is not taken for a click.
            MouseMode = 1;
            editing_->StartDrag(*this);
        }
    }
    if (refresh) RefreshSurface();
}

// Ends the band, or completes a click that was held back at the press.
void ctlPicList::picPicList_MouseUp(int32_t, int32_t, double, double)
{
    // The second drawing removes the band from the surface; BandFlg goes down afterwards so that
    // the next move does not draw it again.
    if (BandFlg) {
        DrawBand(DownX, DownY, MoveX, MoveY);
        RefreshSurface();
        BandFlg = 0;
    }
    if (MouseMode != 0) {
        MouseMode = 0;
        return;
    }
    // Uses the modifiers held at the press, not those at the release. Here Ctrl and Shift clicks
    // take effect, and a plain click on one of several selected items leaves it selected alone.
    if (DownButton == 1 && DownIdx >= 0) ClickSelect(DownShift);
}

void ctlPicList::picPicList_Click()
{
    int32_t mt = 0;
    // The press point is tested again, not the release point. As it is in list coordinates,
    // scrolling in between does not change the item.
    const int32_t idx = ItemHitTest(DownX, DownY, mt);
    if (DownButton == 1 && idx >= 0) ItemRecheck(Items[static_cast<size_t>(idx)].FID);
    if (DownButton == 2) {
        const auto x = static_cast<float>(DownX);
        // Back to widget coordinates for the receiver of the signal.
        const auto y = static_cast<float>(DownY - TopRow * CellHeight + TopOffset);
        // Without a modifier the menu is for the item under the press, or -1 on empty ground. With
        // one it is for the selection, wherever the pointer is.
        const int32_t FID = DownShift == 0 ? (idx >= 0 ? Items[static_cast<size_t>(idx)].FID : -1)
                                           : (SelCount > 0 ? FirstSelFID() : -1);
        emit RightClick(FID, x, y);
    }
}

void ctlPicList::picPicList_DblClick()
{
    int32_t mt = 0;
    const int32_t idx = ItemHitTest(DownX, DownY, mt);
    // The item must still be the current one, because OpenCurrent works from CrntIdx and not from
    // the point.
    if (idx >= 0 && idx == CrntIdx) OpenCurrent(DownShift, mt);
}

void ctlPicList::picPicList_GotFocus()
{
    FocusFlg = -1;
    ListReView(true);
}

void ctlPicList::picPicList_LostFocus()
{
    FocusFlg = 0;
    ListReView(true);
}

void ctlPicList::OpenCurrent(int32_t, int32_t mt)
{
    if (ItemCount > 0 && CrntIdx >= 0 && CrntIdx < ItemCount) emit DblClick(Items[static_cast<size_t>(CrntIdx)].FID, mt);
}

// Makes the current item the fixed corner of later Shift ranges. RangeIdxs holds what the range
// covers, so that RangeSelect can take back the items it no longer reaches.
void ctlPicList::SetAnchor()
{
    AnchorIdx = CrntIdx;
    RangeIdxs.clear();
    if (CrntValid() && Items[static_cast<size_t>(CrntIdx)].SelFlg) RangeIdxs.push_back(CrntIdx);
}

// The selection after the current item moved: Shift extends the range, none selects the item
// alone; with Ctrl a click toggles the item and a key move leaves the selection.
void ctlPicList::SelectAtCurrent(int32_t Shift, bool ctrlToggles)
{
    if (CrntValid()) {
        // Ctrl is tested first, so Ctrl with Shift acts as Ctrl alone, and the anchor stays where
        // it was.
        if (Shift & 2) {
            if (ctrlToggles) ToggleItemSel(CrntIdx);
        } else if (Shift & 1) {
            RangeSelect(Shift);
        } else {
            SetAllSel(false);
            // RangeIdxs comes out empty here, since the item is selected one line later. That does
            // no harm: every block from the anchor contains the anchor itself, so it never has to
            // be taken back.
            SetAnchor();
            SetItemSel(CrntIdx, true);
        }
        emit Click(Items[static_cast<size_t>(CrntIdx)].FID);
    }
    ListView();
}

void ctlPicList::CursorMove(int32_t Shift) { SelectAtCurrent(Shift, false); }

void ctlPicList::ClickSelect(int32_t Shift) { SelectAtCurrent(Shift, true); }

// The rectangle of cells with a and b at opposite corners. With 5 columns, 3 and 11 give columns 1
// to 3 of rows 0 to 2: 1, 2, 3, 6, 7, 8, 11, 12, 13. The order is ascending, as MergeSelection
// needs, and indices past the last item may occur.
std::vector<int32_t> ctlPicList::BlockItems(int32_t a, int32_t b, int32_t cols)
{
    const int32_t c1 = std::min(a % cols, b % cols), c2 = std::max(a % cols, b % cols);
    const int32_t r1 = std::min(a / cols, b / cols), r2 = std::max(a / cols, b / cols);
    std::vector<int32_t> out;
    for (int32_t r = r1; r <= r2; ++r)
        for (int32_t c = c1; c <= c2; ++c) out.push_back(r * cols + c);
    return out;
}

void ctlPicList::RangeSelect(int32_t Shift)
{
    // An index of -1 is taken as the first item, because the row and column arithmetic needs
    // indices from 0 up.
    std::vector<int32_t> c = BlockItems(std::max(0, AnchorIdx), std::max(0, CrntIdx), Cols);
    if (MergeSelection(c, RangeIdxs, Shift)) RangeIdxs = std::move(c);
}

// Turns the selection of oldIdxs into that of newIdxs and tells whether anything changed. Both
// lists must ascend. Old {2, 3, 4} and new {1, 2, 3}: 1 enters, 4 leaves, 2 and 3 are not touched.
bool ctlPicList::MergeSelection(const std::vector<int32_t>& newIdxs, const std::vector<int32_t>& oldIdxs, int32_t Shift)
{
    bool changed = false;
    // With Ctrl alone, entering flips an item and leaving flips it back, so a band that shrinks
    // restores what was there. Otherwise entering selects and leaving deselects.
    const bool toggle = Shift == 2;
    const auto enter = [&](int32_t i) {
        if (i < 0 || i >= ItemCount) return;
        if (toggle) {
            ToggleItemSel(i);
            // The result of SetItemSel is read as the item's state before the call: a change is
            // counted if it was not selected yet, and in leave if it was.
            changed = true;
        } else if (!SetItemSel(i, true)) {
            changed = true;
        }
    };
    const auto leave = [&](int32_t i) {
        if (i < 0 || i >= ItemCount) return;
        if (toggle) {
            ToggleItemSel(i);
            changed = true;
        } else if (SetItemSel(i, false)) {
            changed = true;
        }
    };
    size_t a = 0, b = 0;
    while (a < newIdxs.size() || b < oldIdxs.size()) {
        if (b >= oldIdxs.size() || (a < newIdxs.size() && newIdxs[a] < oldIdxs[b])) {
            enter(newIdxs[a++]);
        } else if (a >= newIdxs.size() || oldIdxs[b] < newIdxs[a]) {
            leave(oldIdxs[b++]);
        } else {
            ++a;
            ++b;
        }
    }
    return changed;
}

std::vector<int32_t> ctlPicList::BandItems(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    const int32_t W = picPicList->width();
    // x is held to the widget's width, so a pointer dragged out sideways counts as being at the
    // edge. y stays free, since the band may reach rows scrolled out of view.
    const int32_t xmin = std::clamp(std::min(x1, x2), 0, W), xmax = std::clamp(std::max(x1, x2), 0, W);
    const int32_t ymin = std::min(y1, y2), ymax = std::max(y1, y2);
    const int32_t w = ColumnWidth();
    // An item is caught when the band touches the 32 pixel core square in the middle of its
    // picture area; ox and oy are that square's offsets within column and row.
    const int32_t ox = (w - 32) / 2 + MarkHalfWidth;
    const int32_t oy = (CellHeight - 2 * NameLineHeight - 32) / 2;
    // Columns take the same rule as rows: an edge short of the first core square covers no
    // column, and only the columns there are count.
    int32_t fc = (xmin - ox) / w + ((xmin - ox) % w > 32 ? 1 : 0);
    int32_t lc = (xmax - ox) / w - ((xmax - ox) % w < 0 ? 1 : 0);
    int32_t fr = (ymin - oy) / CellHeight + ((ymin - oy) % CellHeight > 32 ? 1 : 0);
    int32_t lr = (ymax - oy) / CellHeight - ((ymax - oy) % CellHeight < 0 ? 1 : 0);
    fc = std::max(fc, 0);
    lc = std::min(lc, Cols - 1);
    fr = std::max(fr, 0);
    lr = std::min(lr, CeilDiv(ItemCount, Cols)); // rows past the list's end hold no items
    std::vector<int32_t> out;
    for (int32_t r = fr; r <= lr; ++r)
        for (int32_t c = fc; c <= lc; ++c) out.push_back(r * Cols + c);
    return out;
}

void ctlPicList::DrawBand(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (x1 == x2 && y1 == y2) return;
    // Undoes ListCoords with the scroll position of the moment, so a band is hit again exactly
    // only while TopRow and TopOffset are as they were when it was drawn.
    const int32_t dy = -TopRow * CellHeight + TopOffset;
    y1 += dy;
    y2 += dy;
    DrawFocusRect(picPicList->Image(), std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

int32_t ctlPicList::FirstSelFID() const
{
    if (ItemCount == 0 || SelCount <= 0) return -1;
    // The current item has precedence if it is selected; otherwise the lowest selected index
    // counts.
    if (CrntValid() && Items[static_cast<size_t>(CrntIdx)].SelFlg) return Items[static_cast<size_t>(CrntIdx)].FID;
    for (int32_t i = 0; i < ItemCount; ++i)
        if (Items[static_cast<size_t>(i)].SelFlg) return Items[static_cast<size_t>(i)].FID;
    return -1;
}

// ==================================================================== keys

void ctlPicList::picPicList_KeyDown(int32_t KeyCode, int32_t Shift)
{
    if (FocusFlg == 0) FocusFlg = -1;
    // The codes are Windows virtual key codes: 33 to 40 are the paging and cursor keys, 117 to 120
    // are F6 to F9, 93 is the menu key.
    switch (KeyCode) {
    case 38: CursorUp(Shift); break;
    case 37: CursorLeft(Shift); break;
    case 40: CursorDown(Shift); break;
    case 39: CursorRight(Shift); break;
    case 33: CursorPageUp(Shift); break;
    case 34: CursorPageDown(Shift); break;
    case 13: OpenCurrent(Shift, 0); break;
    case 32: SpaceSelect(Shift); break;
    case 36: CursorHome(Shift); break;
    case 35: CursorEnd(Shift); break;
    case 46: SelDelete(Shift); break;
    case 117: SameKeyNext(Shift, true); break;
    case 118: SameKeyPrev(Shift, true); break;
    case 119: SameKeyNext(Shift, false); break;
    case 120: SameKeyPrev(Shift, false); break;
    case 93: AppsMenu(Shift); break;
    case 65:
        // Ctrl+A selects everything, Ctrl with another modifier does nothing, and without Ctrl the
        // A is a search letter like the others.
        if (Shift == 2) {
            SetAllSel(true);
            ListReView(true);
        } else if (!(Shift & 2)) {
            FindByKey(KeyCode, Shift);
        }
        break;
    default:
        if (((KeyCode >= 65 && KeyCode <= 90) || (KeyCode >= 48 && KeyCode <= 57)) && !(Shift & 2))
            FindByKey(KeyCode, Shift);
        break;
    }
}

void ctlPicList::picPicList_KeyUp(int32_t, int32_t)
{
    if (CrntValid()) ItemRecheck(Items[static_cast<size_t>(CrntIdx)].FID);
}

void ctlPicList::CursorUp(int32_t Shift)
{
    if (ItemCount == 0) return;
    // In the first row there is nowhere to go, but an unselected current item still gets selected
    // by CursorMove. The other cursor methods keep the same rule at their ends.
    if (CrntIdx < Cols && Items[static_cast<size_t>(CrntIdx)].SelFlg) return;
    if (CrntIdx >= Cols) CrntIdx -= Cols;
    CursorMove(Shift);
}

void ctlPicList::CursorDown(int32_t Shift)
{
    if (ItemCount == 0) return;
    const int32_t n = ItemCount, c = CrntIdx;
    if (c + Cols < n) {
        CrntIdx = c + Cols;
        CursorMove(Shift);
    } else if (c / Cols >= (n - 1) / Cols) {
        if (!Items[static_cast<size_t>(c)].SelFlg) CursorMove(Shift);
    } else {
        CrntIdx = n - 1;
        CursorMove(Shift);
    }
}

void ctlPicList::CursorLeft(int32_t Shift)
{
    if (ItemCount == 0) return;
    if (CrntIdx < 1 && Items[static_cast<size_t>(CrntIdx)].SelFlg) return;
    // Steps by index, so from the first column it goes to the end of the row above.
    if (CrntIdx > 0) --CrntIdx;
    CursorMove(Shift);
}

void ctlPicList::CursorRight(int32_t Shift)
{
    if (ItemCount == 0) return;
    if (CrntIdx == ItemCount - 1 && Items[static_cast<size_t>(CrntIdx)].SelFlg) return;
    if (CrntIdx < ItemCount - 1) ++CrntIdx;
    CursorMove(Shift);
}

void ctlPicList::CursorPageUp(int32_t Shift)
{
    if (ItemCount == 0) return;
    if (CrntIdx < Cols && Items[static_cast<size_t>(CrntIdx)].SelFlg) return;
    if (CrntIdx >= Cols) {
        const int32_t c = CrntIdx - Cols * VisRows;
        // A page past the top lands in the first row, same column: 12 with 5 columns and 3 visible
        // rows gives -3, so it becomes 2.
        CrntIdx = c < 0 ? CrntIdx % Cols : c;
    }
    CursorMove(Shift);
}

void ctlPicList::CursorPageDown(int32_t Shift)
{
    if (ItemCount == 0) return;
    const int32_t n = ItemCount;
    if (CrntIdx / Cols >= (n - 1) / Cols) {
        if (!Items[static_cast<size_t>(CrntIdx)].SelFlg) CursorMove(Shift);
        return;
    }
    int64_t c = int64_t(CrntIdx) + int64_t(Cols) * VisRows;
    // A page past the end goes to the same column of the last row, or to the last item if that row
    // is too short. With 5 columns, 3 visible rows and 13 items, 4 leads to 19, then 14, then 12.
    if (c >= n) c = int64_t(Cols) * ((n - 1) / Cols) + CrntIdx % Cols;
    if (c >= n) c = n - 1;
    CrntIdx = static_cast<int32_t>(c);
    CursorMove(Shift);
}

void ctlPicList::CursorHome(int32_t Shift)
{
    if (ItemCount == 0) return;
    if (CrntIdx == 0 && Items[0].SelFlg) return;
    CrntIdx = 0;
    CursorMove(Shift);
}

void ctlPicList::CursorEnd(int32_t Shift)
{
    if (ItemCount == 0) return;
    if (CrntIdx == ItemCount - 1 && Items[static_cast<size_t>(CrntIdx)].SelFlg) return;
    CrntIdx = ItemCount - 1;
    CursorMove(Shift);
}

void ctlPicList::SpaceSelect(int32_t Shift)
{
    if (ItemCount == 0) return;
    // Ctrl toggles here because CursorMove leaves the selection alone with Ctrl; the call after it
    // then just reports the item and updates the view.
    if (Shift == 2) ToggleItemSel(CrntIdx);
    CursorMove(Shift);
}

void ctlPicList::FindByKey(int32_t KeyCode, int32_t Shift)
{
    if (ItemCount == 0) return;
    const float t = Timer();
    int32_t start;
    // Keys within a second of each other build one prefix, and the search includes the current
    // item, which may match the longer text too. After a pause it begins behind the current item,
    // so the same letter steps from match to match. A clock gone back past midnight counts as a
    // pause.
    if (t - FindTime <= 1.0f && t >= FindTime) {
        start = CrntIdx;
    } else {
        FindText.clear();
        start = CrntIdx + 1;
    }
    FindTime = t;
    FindText += static_cast<char>(KeyCode);
    const size_t n = FindText.size();
    const auto matches = [&](int32_t i) {
        const std::string& name = Items[static_cast<size_t>(i)].ItemName;
        // Letter and digit key codes equal their upper case ASCII characters, so the start of the
        // name is raised to upper case before comparing.
        return name.size() >= n && UCaseAscii(std::string_view(name).substr(0, n)) == FindText;
    };
    int32_t found = -1;
    for (int32_t i = std::max(0, start); i < ItemCount && found < 0; ++i)
        if (matches(i)) found = i;
    // Wraps around to the items before the start. After a pause that includes the current item, so
    // a sole match is found again instead of beeping.
    for (int32_t i = 0; i < std::min(start, ItemCount) && found < 0; ++i)
        if (matches(i)) found = i;
    if (found < 0) {
        platform::Beep();
        return;
    }
    CrntIdx = found;
    CursorMove(Shift);
}

void ctlPicList::SameKeyNext(int32_t Shift, bool sameRun)
{
    if (ItemCount == 0) return;
    const int32_t n = ItemCount;
    const auto g = [&](int32_t i) { return Items[static_cast<size_t>(i)].GroupIdx; };
    int32_t i = CrntIdx + 1;
    // Looks for the next item whose follower is in the same group (sameRun) or in another one,
    // which makes it the last of its group. For groups 1 1 2 3 3 3 from index 1, the first gives
    // 3, the second 2. The last item has no follower and is no target.
    for (; i <= n - 2; ++i)
        if ((g(i + 1) == g(i)) == sameRun) break;
    if (i < n - 1) {
        CrntIdx = i;
        CursorMove(Shift);
    } else {
        platform::Beep();
    }
}

void ctlPicList::SameKeyPrev(int32_t Shift, bool sameRun)
{
    if (ItemCount == 0) return;
    const auto g = [&](int32_t i) { return Items[static_cast<size_t>(i)].GroupIdx; };
    int32_t i = CrntIdx - 1;
    // The mirror of SameKeyNext: each item is compared with the one before it, so without sameRun
    // the stop is the first item of a group. Index 0 has no predecessor and is no target.
    for (; i >= 1; --i)
        if ((g(i - 1) == g(i)) == sameRun) break;
    if (i >= 1) {
        CrntIdx = i;
        CursorMove(Shift);
    } else {
        platform::Beep();
    }
}

void ctlPicList::AppsMenu(int32_t Shift)
{
    int32_t FID = -1;
    float x = 0, y = 0;
    // Without a modifier the menu belongs to the current item and opens at the middle of its cell,
    // in widget coordinates as from picPicList_Click. With one it belongs to the selection, and
    // the point stays 0, 0.
    if (Shift == 0) {
        if (ItemCount > 0 && CrntIdx >= 0 && CrntIdx < ItemCount) {
            const int32_t c = CrntIdx, w = ColumnWidth();
            FID = Items[static_cast<size_t>(c)].FID;
            y = static_cast<float>((c / Cols - TopRow) * CellHeight + (CellHeight - NameLineHeight) / 2 + TopOffset);
            x = static_cast<float>(w * (c % Cols) + (w - CellWidth) / 2 + CellWidth / 2 + MarkHalfWidth);
        }
    } else {
        FID = SelCount > 0 ? FirstSelFID() : -1;
    }
    emit RightClick(FID, x, y);
}
