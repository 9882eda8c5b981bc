// Drawing and scrolling the folder tree: the tree lines, pictures and captions of the visible
// rows into the backing image, the surface's width, and the two scroll bars. Reads the rows;
// changes only the image, the draw width and the bars.
#include "ctlFolderList.h"

#include "ctlFolderListInternal.h"
#include "BackslashText.h"
#include "Dib.h"
#include "LibraryBinding.h"
#include "modHiddenMaskBlt.h"
#include "modIconRead.h"
#include "modSettings.h"
#include "modTreePicture.h"
#include "modVolumeCtrl.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <string>

namespace {

// The strength, in percent, at which rows of absent folders are drawn. 0 and 100 are accepted; a
// setting outside that range, such as 150, gives 20.
int32_t NothingPercent()
{
    const int32_t p = Settings.NothingPar;
    return p >= 0 && p <= 100 ? p : 20;
}

} // namespace

// ====================================================================== drawing

void ctlFolderList::SetSurfaceWidth(int32_t width)
{
    picFolderList->resize(std::max(width, 1), picFolderList->height());
}

// Widens the area in use up to right; it does not shrink it. An image that is too narrow is
// replaced by a wider copy with 16 cells to spare, so that not every small step copies again. Call
// it before opening a painter on Surface, since the image may be exchanged.
void ctlFolderList::ExtendDrawWidth(int32_t right)
{
    if (right <= DrawWidth) return;
    DrawWidth = right;
    if (Surface.width() < DrawWidth) {
        QImage wider(DrawWidth + 16 * kW, std::max(Surface.height(), 1), QImage::Format_RGB32);
        wider.fill(SysColor(kSysWindow));
        QPainter p(&wider);
        p.drawImage(0, 0, Surface);
        p.end();
        Surface = std::move(wider);
    }
}

void ctlFolderList::DrawTreeLine(int32_t picture, int32_t x, int32_t y)
{
    const QImage& line = picLine[picture];
    ExtendDrawWidth(x + line.width());
    QPainter p(&Surface);
    p.drawImage(x, y, line);
}

void ctlFolderList::DrawTreeIcon(int32_t picture, int32_t x, int32_t y, bool normal)
{
    const QImage& icon = TreeIcon(picture);
    // Without a picture nothing is drawn and the width stays as it was.
    if (icon.isNull()) return;
    ExtendDrawWidth(x + icon.width());
    ColorKeyBlt(Surface, x, y, icon.width(), icon.height(), icon, 0, 0, kTreeKeyColor, normal ? 100 : NothingPercent());
}

bool ctlFolderList::DrawVolumeIcon(int32_t VID, int32_t x, int32_t y, bool present)
{
    DibHandle image = 0, mask = 0;
    // On false the caller draws a stock picture instead. Once the call has succeeded, both handles
    // are freed here, whether or not the drawing worked.
    if (GetVolumeIcon(image, mask, VID) != 1) return false;
    ExtendDrawWidth(x + kW);
    const int32_t drawn = DrawMaskedDib(Surface, x, y, image, mask, present ? 100 : NothingPercent());
    KAVREL(PicIO_DibFree)(image);
    KAVREL(PicIO_DibFree)(mask);
    return drawn == 1;
}

void ctlFolderList::DrawCaption(const std::string& caption, int32_t x, int32_t y, int32_t width, int32_t height,
                                bool selected, bool focus, bool normal, TreeRowPlan& plan)
{
    ExtendDrawWidth(x + width);
    QPainter p(&Surface);
    p.setFont(picFolderList->font());
    // An absent folder's caption is grey, but selection overrides that with the highlight colour.
    int32_t color = normal ? kSysWindowText : kSysGrayText;
    if (selected) {
        p.fillRect(x, y, width, kH, SysColor(kSysHighlight));
        color = kSysHighlightText;
    }
    p.setPen(SysColor(color));
    const QFontMetrics fm(p.font());
    // A backslash in a name is drawn as one, whatever the form's face makes of U+005C.
    plan.CaptionBackslashes = kvtext::DrawLine(p, QPointF(x, y + (kH - height) / 2 + fm.ascent()), QString::fromStdString(caption));
    plan.Caption = caption;
    if (focus) {
        QPen pen(SysColor(kSysWindowText));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A one-pixel outline covers one pixel more than the size given, so 1 is taken off to keep
        // it inside the caption's box.
        p.drawRect(x, y, width - 1, kH - 1);
    }
    plan.CaptionColor = color;
}

// Redraws the visible rows from scratch and fits the surface to them. With a panel of 220 and a
// bar of 20, drawing starts at width 200 on an image of 400; a caption ending at 260 makes the
// final width 260, and the horizontal bar gets a range of 60.
void ctlFolderList::ListView()
{
    const int32_t visible = picPanel->width() - kBar;
    DrawWidth = picPanel->width() > kBar ? visible : picFolderList->width();
    const int32_t h = std::max(picFolderList->height(), 1);
    Surface = QImage(std::max(DrawWidth * 2, 1), h, QImage::Format_RGB32);
    Surface.fill(SysColor(kSysWindow));
    Plans.clear();
    if (!Rows.empty()) {
        int32_t LIdx = 0;
        ListViewSub(u"", -1, LIdx, RootCountV);
    }
    Surface = Surface.copy(0, 0, std::max(DrawWidth, 1), h);
    SetSurfaceWidth(DrawWidth);
    SetHScroll();
    picFolderList->update();
}

// Rows is flat, each parent followed by its children, and ChildCount tells how many to take. LIdx
// is shared by all levels, so after a subtree it stands on the next sibling. The walk starts at
// row 0 even when scrolled, because a row's tree lines depend on its ancestors.
void ctlFolderList::ListViewSub(const std::u16string& sp, int32_t pDID, int32_t& LIdx, int32_t nsID)
{
    (void)pDID;
    for (int32_t i = 0; i < nsID; ++i) {
        if (LIdx > TopIdx + PageRows || LIdx >= RowCount()) return;
        const int32_t idx = LIdx++;
        const bool last = i == nsID - 1;
        ListViewSubSub(sp + (last ? u"└" : u"├"), idx);
        const FolderListRec& r = Rows[static_cast<size_t>(idx)];
        // Below a last child the column stays blank; below any other the vertical line runs on to
        // the next sibling.
        if (r.ChildCount >= 1) ListViewSub(sp + (last ? u"　" : u"｜"), r.DID, LIdx, r.ChildCount);
    }
}

void ctlFolderList::ListViewSubSub(const std::u16string& sp, int32_t Idx)
{
    // One row beyond PageRows is let through, for the row partly visible at the bottom.
    if (Idx < TopIdx || Idx > TopIdx + PageRows || Idx >= RowCount()) return;
    const FolderListRec& r = Rows[static_cast<size_t>(Idx)];
    TreeRowPlan plan;
    plan.Idx = Idx;
    plan.Y = (Idx - TopIdx) * kH;
    int32_t col = 0;
    // The first mark belongs to the top level, which has no lines, and is skipped. For ├｜└ the
    // vertical line goes in column 0, the corner in column 1 and the icon in column 2.
    for (size_t c = 1; c < sp.size(); ++c, ++col) {
        int32_t pic = -1;
        switch (sp[c]) {
        // SubCount below 1 gives the plain branch; otherwise the picture depends on whether child
        // rows are shown beneath. The corner below chooses likewise.
        case u'├': pic = r.SubCount < 1 ? 6 : (r.ChildCount > 0 ? 1 : 0); break;
        case u'└': pic = r.SubCount < 1 ? 7 : (r.ChildCount > 0 ? 3 : 2); break;
        case u'｜': pic = 4; break;
        default: break;
        }
        plan.Lines.push_back(pic);
        if (pic >= 0) DrawTreeLine(pic, col * kW, plan.Y);
    }
    // Rows without a folder id, and those whose ParentID is 0, are drawn at full strength even
    // when ExistFlg is not set.
    const bool normal = r.DID < 0 || r.ExistFlg || r.ParentID == 0;
    plan.Percent = normal ? 100 : NothingPercent();
    const int32_t overlay = r.Opn ? 11 : 10;
    switch (r.IconNo) {
    case 0:
        if (r.DriveFlg) {
            plan.Base = 8;
            plan.Overlay = overlay;
        } else {
            plan.Base = r.Opn ? 1 : 0;
        }
        break;
    case 1:
        plan.Overlay = overlay;
        // When the volume's own icon cannot be drawn, picture 2 takes its place; the overlay is
        // drawn over either.
        if (DrawVolumeIcon(r.VID, col * kW, plan.Y, r.ExistFlg))
            plan.VolumeIcon = true;
        else
            plan.Base = 2;
        break;
    case 2: plan.Base = 4; plan.Overlay = overlay; break;
    case 3: plan.Base = 6; plan.Overlay = overlay; break;
    case 12:
    case 14: plan.Base = r.IconNo + (r.Opn ? 1 : 0); break;
    case 16: plan.Base = TrashFull() ? 17 : 16; break;
    default: plan.Base = r.IconNo + (r.Opn ? 1 : 0); break;
    }
    if (plan.Base >= 0) DrawTreeIcon(plan.Base, col * kW, plan.Y, normal);
    if (plan.Overlay >= 0) DrawTreeIcon(plan.Overlay, col * kW, plan.Y, normal);
    ++col;
    plan.Focus = Idx == CrntIdx && FocusFlg;
    plan.Selected = FocusFlg && r.Sel;
    plan.CaptionX = col * kW;
    DrawCaption(ShownCaption(r), plan.CaptionX, plan.Y, r.TextWidth, r.TextHeight, plan.Selected, plan.Focus, normal, plan);
    Plans.push_back(std::move(plan));
}

void ctlFolderList::SetVValue(int32_t value)
{
    // setValue signals nothing when the value is unchanged, so the redraw has to be made directly
    // in that case.
    if (vscFolderList->value() == value)
        ListView();
    else
        vscFolderList->setValue(value); // its change handler redraws
}

void ctlFolderList::ListIndexView(int32_t Idx)
{
    if (PageRows < RowCount()) {
        // With 50 rows and a page of 20 the top row can go up to 30.
        vscFolderList->setMaximum(RowCount() - PageRows);
        vscFolderList->setEnabled(true);
        if (PageRows > 0) vscFolderList->setPageStep(PageRows);
    } else if (vscFolderList->isEnabled()) {
        vscFolderList->setValue(0);
        vscFolderList->setMaximum(0);
        vscFolderList->setEnabled(false);
    }
    if (Rows.empty()) {
        ListView();
        return;
    }
    const int32_t v = vscFolderList->value();
    const int32_t m = vscFolderList->maximum();
    // At or above the top edge, the view moves so that one row before Idx shows too: with the top
    // at 10, Idx 10 scrolls to 9.
    if (Idx <= v && Idx > 0) {
        SetVValue(Idx - 1);
    } else if (Idx >= v) {
        // With the top at 10, a page of 20 and 50 rows, Idx 28 just redraws. Idx 29, the last on
        // the page, scrolls to 11 so that the row after it shows; Idx 49 has none after it and
        // scrolls to 30.
        if (Idx + 1 < v + PageRows || Idx + 1 >= m + PageRows) {
            if (Idx < v + PageRows)
                ListView();
            else
                SetVValue(Idx - PageRows + 1);
        } else {
            SetVValue(Idx - PageRows + 2);
        }
    } else {
        SetVValue(Idx);
    }
}

void ctlFolderList::ListCrntView() { ListIndexView(CrntIdx < 0 ? 0 : CrntIdx); }

void ctlFolderList::SetHScroll()
{
    // The pixels by which the surface exceeds the panel's room beside the vertical bar; below 1
    // everything fits and the surface goes back to the left edge.
    const int32_t over = picFolderList->width() - (picPanel->width() - kBar);
    if (over < 1) {
        if (hscFolderList->isEnabled()) {
            hscFolderList->setValue(0);
            hscFolderList->setEnabled(false);
        }
        hscFolderList->setMaximum(0);
        picFolderList->move(0, picFolderList->y());
        return;
    }
    hscFolderList->setMaximum(over);
    hscFolderList->setPageStep(std::max(1, picFolderList->width() / 2));
    hscFolderList->setEnabled(true);
    // Done after the new maximum is set, which pulls an old value into range, so the surface is
    // not shifted past its right end.
    picFolderList->move(-hscFolderList->value(), picFolderList->y());
}
