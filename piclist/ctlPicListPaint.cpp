// Painting a cell of the picture list into the surface's backing image: the thumbnail in its
// frame or the file's icon, the name, the selection and focus marks, the group mark and the
// title, keyword and memo marks. Reads the items and the settings; changes only the image.
#include "ctlPicList.h"

#include "ctlPicListInternal.h"
#include "Dib.h"
#include "LibraryBinding.h"
#include "PicListArt.h"
#include "PicListPaintCache.h"
#include "modFileListCtrl.h"
#include "modHiddenMaskBlt.h"
#include "modIconRead.h"
#include "modPicIO.h"
#include "modSettings.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {

// The backing image's size in the list's pixels.
QSize ListSize(const QImage& dest)
{
    // Dividing by the ratio gives the size in list pixels, the unit the cell layout uses. The cast
    // drops any fraction, so a 1001-pixel-wide image at ratio 1.5 counts as 667 wide and the
    // part-covered last pixel is left out.
    const qreal k = dest.devicePixelRatio();
    if (k == 1.0) return dest.size();
    return QSize(static_cast<int>(dest.width() / k), static_cast<int>(dest.height() / k));
}

// The w x h rectangle of src at (sx, sy) as the device pixels that (x, y, w, h) of the list
// covers on a backing image of ratio k: each pixel of these pictures of the list's own pixels
// (marks, frames, placeholders, icons) becomes a block, so they stay as crisp as they are.
QImage DevicePart(const QImage& src, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, qreal k)
{
    // Each size is the difference of two converted edges, not w times k. Rectangles that adjoin in
    // list pixels therefore share the same device edge, with neither gap nor overlap at fractional
    // ratios. The price is that the same w can come out a pixel different at another x.
    const int32_t dw = DevicePixel(x + w, k) - DevicePixel(x, k), dh = DevicePixel(y + h, k) - DevicePixel(y, k);
    if (dw <= 0 || dh <= 0) return QImage();
    // Fast scaling repeats source pixels and mixes none. KeyBlt depends on this, because a blended
    // pixel would no longer equal the key colour.
    return src.copy(sx, sy, w, h).scaled(dw, dh, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Copies a w x h rectangle of src at (sx, sy) to (x, y) of dest, clipped to both.
void Blt(QImage& dest, int32_t x, int32_t y, int32_t w, int32_t h, const QImage& src, int32_t sx, int32_t sy)
{
    if (src.isNull() || dest.isNull()) return;
    const QSize size = ListSize(dest);
    // A negative source origin moves the target by the same amount: sx = -3 adds 3 to x, takes 3
    // from w and sets sx to 0.
    if (sx < 0) { x -= sx; w += sx; sx = 0; }
    if (sy < 0) { y -= sy; h += sy; sy = 0; }
    // A target starting left of or above the image skips that part of the source: x = -4 with w =
    // 10 becomes x = 0, w = 6 and sx four larger.
    if (x < 0) { sx -= x; w += x; x = 0; }
    if (y < 0) { sy -= y; h += y; y = 0; }
    // This clip is in list pixels and comes before any scaling, so DevicePart receives a rectangle
    // that lies wholly within src.
    w = std::min({w, src.width() - sx, size.width() - x});
    h = std::min({h, src.height() - sy, size.height() - y});
    if (w <= 0 || h <= 0) return;
    const qreal k = dest.devicePixelRatio();
    // The rows below are copied as raw 4-byte pixels, so the source has to be RGB32 first, and
    // dest must hold 32-bit pixels too.
    const QImage s = k != 1.0 ? DevicePart(src, x, y, w, h, sx, sy, k).convertToFormat(QImage::Format_RGB32)
                     : src.format() == QImage::Format_RGB32 ? src
                                                            : src.convertToFormat(QImage::Format_RGB32);
    if (k != 1.0) {
        // DevicePart has already cut out the wanted piece, so reading starts at its origin. The
        // size is clipped again in device pixels because the converted edges may round past the
        // end of the image.
        x = DevicePixel(x, k), y = DevicePixel(y, k), sx = sy = 0;
        w = std::min(s.width(), dest.width() - x), h = std::min(s.height(), dest.height() - y);
    }
    for (int32_t r = 0; r < h; ++r)
        std::memcpy(dest.scanLine(y + r) + 4 * x, s.constScanLine(sy + r) + 4 * sx, static_cast<size_t>(w) * 4);
}

// ColorKeyBlt of the list's pixels onto a backing image of any ratio.
void KeyBlt(QImage& dest, int32_t x, int32_t y, int32_t w, int32_t h, const QImage& src, int32_t key, int32_t percent)
{
    const qreal k = dest.devicePixelRatio();
    if (k == 1.0) {
        ColorKeyBlt(dest, x, y, w, h, src, 0, 0, key, percent);
        return;
    }
    // Scaling comes before the key test, so the key is compared with whole enlarged blocks.
    // Callers pass the full size of src as w and h, since the copy starts at the source's origin.
    const QImage part = DevicePart(src, x, y, w, h, 0, 0, k);
    ColorKeyBlt(dest, DevicePixel(x, k), DevicePixel(y, k), part.width(), part.height(), part, 0, 0, key, percent);
}

// Fills the list's pixels l..r, t..b (inclusive).
void FillRect(QImage& dest, int32_t l, int32_t t, int32_t r, int32_t b, QRgb color)
{
    const qreal k = dest.devicePixelRatio();
    if (k != 1.0) {
        if (r < l || b < t) return;
        l = DevicePixel(l, k), t = DevicePixel(t, k);
        // The end is converted as the edge after the last pixel, then stepped back by one. At
        // ratio 2, list pixels 3 to 4 become device pixels 6 to 9; converting 4 itself would stop
        // at 8 and lose a column.
        r = DevicePixel(r + 1, k) - 1, b = DevicePixel(b + 1, k) - 1;
    }
    // By now the bounds are device pixels at every ratio, so they are clipped against the image's
    // own width and height.
    l = std::max(l, 0);
    t = std::max(t, 0);
    r = std::min(r, dest.width() - 1);
    b = std::min(b, dest.height() - 1);
    for (int32_t y = t; y <= b; ++y) {
        auto* line = reinterpret_cast<QRgb*>(dest.scanLine(y));
        for (int32_t x = l; x <= r; ++x) line[x] = color;
    }
}

} // namespace

// ==================================================================== painting

int32_t ctlPicList::DrawItem(int32_t Idx, bool EraseFlg)
{
    // Idx is used unchecked, so the caller must pass the index of an existing item. The drawing
    // order below matters: background and marks of selection first, then the picture, and the
    // small marks last so they stay on top.
    QImage& dc = picPicList->Image();
    const ListItemRec& item = Items[static_cast<size_t>(Idx)];
    const int32_t w = ColumnWidth();
    const int32_t row = Idx / Cols, col = Idx % Cols;
    // Rows count from the first one shown. With 5 columns and TopRow 2, item 13 is in row 2,
    // column 3, and its top is TopOffset itself.
    const int32_t top = TopOffset + (row - TopRow) * CellHeight;
    // The cell is centred in its column and then moved right by MarkHalfWidth, which leaves room
    // for the group mark at the column's left side.
    const int32_t left = w * col + (w - CellWidth) / 2 + MarkHalfWidth;
    // The inset that centres the icon across the cell is also used downwards, so the picture sits
    // as far from the top as from the side.
    const int32_t inset = Near(CellWidth - picIcon[0].width()) / 2;
    const int32_t ax = left + inset, ay = top + inset;
    // The three small marks are placed leftwards from this point. With left 10, inset 8 and a
    // 64-pixel icon it is 94, which puts the title mark at 43, the keyword mark at 63 and the memo
    // mark at 74.
    const int32_t markBase = Near(picIcon[0].width() + left + inset + 12);
    int32_t markY, groupY;
    if (Settings.FileNameFlg) {
        markY = Near(top + CellHeight - picNameHeight - 16 - 1);
        groupY = top + Near(CellHeight - picNameHeight) / 2;
    } else {
        markY = top + CellHeight - 16;
        groupY = top + CellHeight / 2;
    }
    // Both marks need FocusFlg: while it is zero, selected items are painted like the others
    // although their flags stay set.
    const bool CrntFlg = Idx == CrntIdx && FocusFlg != 0;
    const bool SelFlg = item.SelFlg != 0 && FocusFlg != 0;
    const bool ExistFlg = item.ExistFlg != 0;

    if (EraseFlg) FillRect(dc, left, top, left + CellWidth - 1, top + CellHeight - 1, SysRgb(platform::kColorWindow));
    if (Settings.FileNameFlg) {
        // The item at EditIdx gets no name, and with it no selection or focus mark, because in
        // this mode DrawItemName paints those around the text.
        if (Idx != EditIdx) DrawItemName(dc, left + 1, Near(top + CellHeight - picNameHeight - 1), item, SelFlg, CrntFlg, ExistFlg);
    } else if (CrntFlg || SelFlg) {
        // Without names the mark fills the entire cell, so it must be painted before the picture
        // or it would cover it.
        DrawCellMark(dc, left, top, CrntFlg, SelFlg);
    }
    if (Settings.ViewSortMark > 0) DrawGroupMark(dc, Idx, groupY);

    DibHandle dib = 0;
    const int32_t state = FL_GetSumnail(item.FID, dib);
    if (state == 1 && dib) {
        DrawSumnail(dc, dib, ax, ay, CrntFlg, ExistFlg);
        // DrawSumnail only reads the handle; this method frees it once the pixels have been
        // copied.
        KAVREL(PicIO_DibFree)(dib);
    } else if (state == 0) {
        // The icon's background must match what already lies in the cell. That is the highlight
        // colour only when DrawCellMark filled the cell; with names shown, only the name's box is
        // highlighted. The same colour later serves as the key for a missing file.
        const int32_t back = SelFlg && !Settings.FileNameFlg ? platform::SysColorValue(platform::kColorHighlight) : platform::SysColorValue(platform::kColorWindow);
        // The icon is drawn into picSum, a surface shared by all cells, so DrawFileIconTile has to
        // copy it before the next item is drawn. Any result but 0 falls back to the stock picture
        // picIcon[1].
        if (DrawListFileIcon(item.DirPath + item.ItemName, *picSum, back, ExistFlg) == 0)
            DrawFileIconTile(dc, ax, ay, back, ExistFlg);
        else
            DrawIconPic(dc, picIcon[1], ax, ay, ExistFlg);
    } else {
        if (dib) KAVREL(PicIO_DibFree)(dib);
        DrawIconPic(dc, picIcon[0], ax, ay, ExistFlg);
    }

    if (!item.TitleText.empty()) Blt(dc, markBase - 51, markY + 4, picMark[4].width(), picMark[4].height(), picMark[4], 0, 0);
    if (item.KeyCount > 0) Blt(dc, markBase - 31, markY + 1, picMark[1].width(), picMark[1].height(), picMark[1], 0, 0);
    if (item.MemoFlg) Blt(dc, markBase - 20, markY + 1, picMark[0].width(), picMark[0].height(), picMark[0], 0, 0);
    // State 1 without a picture is reported as -1, so the caller can tell the placeholder from a
    // thumbnail.
    return state == 1 && !dib ? -1 : state;
}

void ctlPicList::DrawCellMark(QImage& dc, int32_t x, int32_t y, bool CrntFlg, bool SelFlg)
{
    // FillRect takes the last pixel to fill, hence the -1, while DrawFocusRect below is given the
    // edges one past it. The focus mark follows the fill so that it stays visible.
    if (SelFlg) FillRect(dc, x, y, x + CellWidth - 1, y + CellHeight - 1, SysRgb(platform::kColorHighlight));
    if (CrntFlg) DrawFocusRect(dc, x, y, x + CellWidth, y + CellHeight);
}

void ctlPicList::DrawItemName(QImage& dc, int32_t x, int32_t y, const ListItemRec& item, bool SelFlg, bool CrntFlg,
                              bool ExistFlg)
{
    const int32_t w1 = item.NameWidth1, w2 = item.NameWidth2, c1 = item.NameChars1, c2 = item.NameChars2;
    int32_t boxWidth, off1, off2;
    // The wider line sets the box, with one pixel spare on each side, and the narrower line is
    // centred in it. Widths 60 and 40 give a box of 62 and offsets of 1 and 11.
    if (w1 > w2) {
        boxWidth = w1 + 2;
        off1 = 1;
        off2 = Near((w1 - w2) / 2.0 + 1);
    } else {
        boxWidth = w2 + 2;
        off1 = Near((w2 - w1) / 2.0 + 1);
        off2 = 1;
    }
    if (boxWidth > CellWidth - 2) boxWidth = CellWidth - 2;
    // The box is centred in the cell and then pushed back onto the surface. With x = 250, a box of
    // 62 and a surface of 300, the shift becomes -12 and the box starts at 238. The left edge is
    // tested last, so it wins when both sides are too tight.
    int32_t shift = ((CellWidth - 2) - boxWidth) / 2;
    const int32_t surfaceWidth = picPicList->width();
    if (surfaceWidth < x + boxWidth + shift) shift = Near(surfaceWidth - (x + boxWidth));
    if (x + shift < 0) shift = -x;
    const int32_t boxLeft = x + shift;

    const QString name = ShownName(item.ItemName);
    QString line1, line2;
    int32_t blockHeight;
    // A first-line count below 1 means the name fits on one line. Otherwise c1 and c2 count
    // characters of the text ShownName returns, so they must have been measured on that same text.
    if (c1 < 1) {
        line1 = name;
        blockHeight = NameLineHeight;
    } else {
        line1 = name.left(c1);
        // A positive c2 means that the second line was cut too, so it ends in dots; otherwise it
        // holds the whole rest of the name.
        line2 = c2 > 0 ? name.mid(c1, c2) + QStringLiteral("...") : name.mid(c1);
        blockHeight = 2 * NameLineHeight;
    }
    QColor text;
    if (SelFlg) {
        text = ExistFlg ? SysColor(platform::kColorHighlightText) : SysColor(platform::kColorGrayText);
        FillRect(dc, boxLeft, y, boxLeft + boxWidth - 1, y + blockHeight - 1, SysRgb(platform::kColorHighlight));
    } else {
        text = ExistFlg ? SysColor(platform::kColorWindowText) : SysColor(platform::kColorGrayText);
    }
    {
        // The painter lives in its own block so that it has finished with the image before
        // DrawFocusRect changes the same pixels.
        QPainter p(&dc);
        p.setFont(nameFont_);
        p.setPen(text);
        const int ascent = nameText_.Ascent(nameFont_);
        nameText_.Draw(p, nameFont_, QPoint(boxLeft + off1, y + 1 + ascent), line1);
        if (c1 >= 1) nameText_.Draw(p, nameFont_, QPoint(boxLeft + off2, y + NameLineHeight + 1 + ascent), line2);
    }
    if (CrntFlg) DrawFocusRect(dc, boxLeft, y, boxLeft + boxWidth, y + blockHeight);
}

void ctlPicList::DrawGroupMark(QImage& dc, int32_t Idx, int32_t y)
{
    // The first item has no predecessor to compare with, so it gets no mark.
    if (Idx <= 0) return;
    const int32_t w = ColumnWidth();
    const int32_t slotLeft = w * (Idx % Cols) + MarkHalfWidth;
    // Sorting stores in GroupIdx the index of the group's first item. For the values 0, 0, 2, 2,
    // item 2 differs from its predecessor and gets picMark[3], while item 3 gets picMark[2].
    const QImage& mark = Items[static_cast<size_t>(Idx)].GroupIdx == Items[static_cast<size_t>(Idx - 1)].GroupIdx
                             ? picMark[2]
                             : picMark[3];
    const int32_t x = std::max(0, slotLeft - mark.width() / 2);
    Blt(dc, x, y - mark.height() / 2, mark.width(), mark.height(), mark, 0, 0);
}

void ctlPicList::DrawSumnail(QImage& dc, uintptr_t dib, int32_t x, int32_t y, bool CrntFlg, bool ExistFlg)
{
    if (!IsValidDib(dib)) return;
    int32_t W = 0, H = 0, bits = 0;
    GetDibInfo(dib, W, H, bits);
    // The copying below reads three bytes per pixel, so another depth must not reach it.
    if (bits != 24) return;
    // The frame pieces come in two sets of four, in the order left, top, right, bottom: from 0 for
    // existing files and from 4 for missing ones.
    const size_t f = ExistFlg ? 0 : 4;
    int32_t dW, dH, sx, sy, dx, dy;
    const int32_t surfaceW = ListSize(dc).width(), surfaceH = ListSize(dc).height();
    if (!CrntFlg) {
        // An item that isn't current shows at most the middle 64 x 64 pixels. A 100 x 40 picture
        // gives dW 64 from sx 18, and dH 40 placed 12 down.
        dW = std::min(W, 64);
        dH = std::min(H, 64);
        sx = W > 64 ? (W - 64) / 2 : 0;
        sy = H > 64 ? (H - 64) / 2 : 0;
        dx = (64 - dW) / 2;
        dy = (64 - dH) / 2;
    } else {
        // The current item is shown in full, centred on its 64-pixel place, and may spread over
        // neighbouring cells. It is moved to keep 6 pixels for the frame: at x = 10 a width of 100
        // gives dx = -18, corrected to -4, so the picture starts at 6.
        dW = W;
        dH = H;
        sx = sy = 0;
        dx = (64 - W) / 2;
        if (surfaceW < x + W + dx + 6) dx = Near(surfaceW - (x + W + 6));
        if (x + dx < 6) dx = 6 - x;
        dy = (64 - H) / 2;
        if (surfaceH < y + H + dy + 6) dy = Near(surfaceH - (y + H + 6));
        if (y + dy < 6) dy = 6 - y;
    }
    if (Settings.FrameStyle > 0 && !picFrame[f].isNull()) {
        // The four strips interlock, each covering one corner. A 64 x 48 picture gives fw 70 and
        // fh 54: the top strip spans columns 0 to 69, the right one rows 0 to 53, the bottom one
        // columns 6 to 75 and the left one rows 6 to 59.
        const int32_t fx = x + dx - 6, fy = y + dy - 6, fw = dW + 6, fh = dH + 6, L = ScreenMax;
        const QImage& left = picFrame[f];
        const QImage& topS = picFrame[f + 1];
        const QImage& right = picFrame[f + 2];
        const QImage& bottom = picFrame[f + 3];
        // The left and bottom strips are cut from their far ends, so the end of the strip lands on
        // the corner it covers whatever the picture's size.
        if (fh > L) Blt(dc, fx, fy + 6, 6, L, left, 0, 0);
        else Blt(dc, fx, fy + 6, 6, fh, left, 0, left.height() - fh);
        Blt(dc, fx, fy, fw, 6, topS, 0, 0);
        Blt(dc, fx + fw, fy, 6, fh, right, 0, 0);
        if (fw > L) Blt(dc, fx + 6, fy + fh, L, 6, bottom, 0, 0);
        else Blt(dc, fx + 6, fy + fh, fw, 6, bottom, bottom.width() - fw, 0);
    }
    // The pixels, bottom-up rows of blue, green, red; the source rectangle counts its rows from
    // the picture's bottom row.
    const auto* bytes = reinterpret_cast<const uint8_t*>(dib) + DibBitsOffset(dib);
    // Stored rows are padded to a multiple of 4 bytes: a width of 50 needs 150 bytes but occupies
    // 152.
    const int64_t stride = ((int64_t(W) * 24 + 31) / 32) * 4;
    const qreal k = dc.devicePixelRatio();
    if (k != 1.0) {
        // On a high-resolution screen the stored pixels go straight onto the device pixels of
        // their place, never through a picture of the list's own size.
        QImage part(dW, dH, QImage::Format_RGB32);
        if (part.isNull()) return;
        for (int32_t r = 0; r < dH; ++r) {
            // Because sy counts from the bottom, the first row shown is H - sy - dH from the top.
            // A height of 101 has sy 18, so rows 19 to 82 are shown.
            const int32_t fromTop = H - sy - dH + r;
            auto* line = reinterpret_cast<QRgb*>(part.scanLine(r));
            if (fromTop < 0 || fromTop >= H) {
                // A new QImage has undefined contents, so a row without source pixels has to be
                // filled; the direct copy further down can simply skip it.
                std::fill(line, line + dW, SysRgb(platform::kColorWindow));
                continue;
            }
            const uint8_t* src = bytes + int64_t(H - 1 - fromTop) * stride;
            for (int32_t c = 0; c < dW; ++c) {
                const uint8_t* p = src + 3 * (sx + c);
                line[c] = qRgb(p[2], p[1], p[0]);
            }
        }
        QPainter p(&dc);
        // A whole ratio repeats each stored pixel; another one blends its neighbours.
        p.setRenderHint(QPainter::SmoothPixmapTransform, k != std::floor(k));
        // The painter works in list pixels because dc carries its ratio, so the rectangle isn't
        // converted here. It also clips at the image's edge.
        p.drawImage(QRect(x + dx, y + dy, dW, dH), part);
        return;
    }
    for (int32_t r = 0; r < dH; ++r) {
        const int32_t ty = y + dy + r;
        // This path writes straight into the image's memory, where nothing clips for it, so each
        // row and column is tested against the surface first.
        if (ty < 0 || ty >= surfaceH) continue;
        const int32_t fromTop = H - sy - dH + r; // row of the picture, counted from its top
        if (fromTop < 0 || fromTop >= H) continue;
        const uint8_t* src = bytes + int64_t(H - 1 - fromTop) * stride;
        auto* line = reinterpret_cast<QRgb*>(dc.scanLine(ty));
        for (int32_t c = 0; c < dW; ++c) {
            const int32_t tx = x + dx + c, s = sx + c;
            if (tx < 0 || tx >= surfaceW || s < 0 || s >= W) continue;
            const uint8_t* p = src + 3 * s;
            line[tx] = qRgb(p[2], p[1], p[0]);
        }
    }
}

void ctlPicList::DrawIconPic(QImage& dc, const QImage& source, int32_t x, int32_t y, bool ExistFlg)
{
    // A screen of placeholders: the icon's opaque runs, found once, copied cell after cell.
    if (ExistFlg) iconStamps_[&source == &picIcon[1] ? 1 : 0].Draw(dc, x, y, source, kPicListKeyColor);
    else KeyBlt(dc, x, y, source.width(), source.height(), source, kPicListKeyColor, Settings.NothingPar);
}

void ctlPicList::DrawFileIconTile(QImage& dc, int32_t x, int32_t y, int32_t BackColor, bool ExistFlg)
{
    const QImage tile = picSum->Image();
    // The margin comes from the width and is used on both axes, which centres a square tile: 32
    // pixels leave 16 on each side.
    const int32_t b = (64 - tile.width()) / 2;
    if (ExistFlg) Blt(dc, x + b, y + b, tile.width(), tile.height(), tile, 0, 0);
    else KeyBlt(dc, x + b, y + b, tile.width(), tile.height(), tile, BackColor, Settings.NothingPar);
}
