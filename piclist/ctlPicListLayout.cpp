// The picture list's layout and scrolling: the cell size, the strips of the thumbnail frames, the
// pane's geometry, the scroll bar, bringing an item into view and repainting the visible cells.
// Touches the geometry members and the bar; ctlPicListPaint.cpp paints each cell.
#include "ctlPicList.h"

#include "ctlPicListInternal.h"
#include "ColorModel.h"
#include "LibraryBinding.h"
#include "SystemServices.h"
#include "modHiddenMaskBlt.h"
#include "modSettings.h"
#include "modStdLib.h"

#include <QStyle>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// A line from (x1, y1) toward (x2, y2), the last point left out.
void StripLine(QImage& img, int32_t x1, int32_t y1, int32_t x2, int32_t y2, QRgb color)
{
    // Steps one pixel at a time and carries the error between the axes: from (0, 0) to (3, 1) it
    // sets (0, 0), (1, 0) and (2, 1). To colour the last pixel, a caller has to name an end one
    // step beyond it.
    const int32_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int32_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int32_t err = dx - dy;
    int32_t x = x1, y = y1;
    while (!(x == x2 && y == y2)) {
        // Points outside the image are skipped one by one, so the frame lines may begin or end
        // beyond the strip.
        if (x >= 0 && y >= 0 && x < img.width() && y < img.height())
            reinterpret_cast<QRgb*>(img.scanLine(y))[x] = color;
        const int32_t e2 = 2 * err;
        if (e2 > -dy) { err -= dy; x += sx; }
        if (e2 < dx) { err += dx; y += sy; }
    }
}

struct Polyline {
    // An index into the ramp of ten, not a colour value.
    int32_t color;
    std::vector<std::pair<int32_t, int32_t>> points;
};

// A strip filled with one ramp colour, then its lines.
QImage MakeStrip(int32_t W, int32_t H, const std::array<QRgb, 10>& ramp, int32_t fill,
                 const std::vector<Polyline>& lines)
{
    QImage img(W, H, QImage::Format_RGB32);
    if (img.isNull()) return img;
    img.fill(ramp[static_cast<size_t>(fill)]);
    // Lines are drawn in their given order, so a later one covers an earlier one where they cross.
    // An empty or single point list draws nothing.
    for (const auto& l : lines)
        for (size_t i = 0; i + 1 < l.points.size(); ++i)
            StripLine(img, l.points[i].first, l.points[i].second, l.points[i + 1].first, l.points[i + 1].second,
                      ramp[static_cast<size_t>(l.color)]);
    return img;
}

} // namespace

// ==================================================================== layout

void ctlPicList::SetListLayout()
{
    const platform::ScreenFacts screen = platform::Screen();
    // The strips are made as long as the longer side of the screen, so that one set serves
    // horizontal and vertical edges. The 1 keeps the length valid if no screen size is known.
    ScreenMax = std::max({screen.width, screen.height, 1});
    MarkHalfWidth = Settings.ViewSortMark != 0 ? std::max(picMark[2].width(), picMark[3].width()) / 2 : 0;
    // An icon 120 pixels wide with an offset of 8 gives cells 140 wide.
    CellWidth = picIcon[0].width() + 12 + Settings.ViewOfset;
    CellHeight = picIcon[0].height() + 12 + Settings.ViewOfset;
    if (Settings.FileNameFlg) {
        const double dpi = picPicList->logicalDpiY() > 0 ? picPicList->logicalDpiY() : 96;
        // A point is 1/72 inch, so a 9 point font at 96 dpi takes 12 pixels, plus 2 makes 14. Two
        // such lines and one more pixel add 29 to the cell height.
        NameLineHeight = Near(nameFont_.pointSizeF() * dpi / 72.0 + 2);
        CellHeight += 2 * NameLineHeight + 1;
    } else {
        NameLineHeight = 0;
    }
    picNameHeight = 2 * NameLineHeight;
    // Comes last because it needs ScreenMax from above.
    MakeFrameStrips();
}

// Builds a ramp from white at 0 over the full colour at 5 to its darkest shade at 9: first the
// saturation rises to S, then the brightness falls to 0.2. With S = 0 the entries 0 to 5 are all
// white and the rest are greys.
std::array<QRgb, 10> MakeFrameColors(double H, double S)
{
    static const double sat[10] = {0, 0.2, 0.4, 0.6, 0.8, 1, 1, 1, 1, 1};
    static const double val[10] = {1, 1, 1, 1, 1, 1, 0.8, 0.6, 0.4, 0.2};
    std::array<QRgb, 10> ramp{};
    for (size_t i = 0; i < 10; ++i) {
        int32_t r = 0, g = 0, b = 0;
        // The colour is taken from the packed return value, red in the lowest byte as ColorOf
        // expects; r, g and b only receive the outputs.
        const int32_t c = KAVREL(HSVtoRGB)(H, S * sat[i], val[i], &r, &g, &b);
        ramp[i] = ColorOf(static_cast<uint32_t>(c)).rgb();
    }
    return ramp;
}

void PaintPhotoFrame(std::array<QImage, 4>& strips, const std::array<QRgb, 10>& ramp, int32_t L)
{
    // A white inner edge and a thin dark line outside.
    const int32_t T = 6;
    int32_t W = L, H = T;
    // Each strip carries one corner at one of its ends: strip 1 the top left, 0 the bottom left, 3
    // the bottom right and 2 the top right. A strip that is shortened keeps its corner only if it
    // is cut at the other end.
    strips[1] = MakeStrip(W, H, ramp, 5, {{6, {{0, H}, {0, 0}, {W, 0}}}, {0, {{1, H}, {1, 1}, {W, 1}}}});
    W = T, H = L;
    strips[0] = MakeStrip(W, H, ramp, 5,
                          {{6, {{0, 0}, {0, H - 1}}}, {0, {{1, 0}, {1, H - 1}}}, {9, {{0, H - 1}, {W, H - 1}}},
                           {7, {{1, H - 2}, {W, H - 2}}}});
    W = L, H = T;
    // The end at -1 lies just above the strip. As a line leaves out its last point, row 0 is still
    // coloured.
    strips[3] = MakeStrip(W, H, ramp, 5, {{9, {{0, 5}, {W - 1, 5}, {W - 1, -1}}}, {7, {{0, 4}, {W - 2, 4}, {W - 2, -1}}}});
    W = T, H = L;
    strips[2] = MakeStrip(W, H, ramp, 5,
                          {{9, {{5, 0}, {5, H}}}, {7, {{4, 1}, {4, H}}}, {6, {{0, 0}, {W - 1, 0}}},
                           {0, {{0, 1}, {W - 2, 1}}}});
}

void PaintPictureFrame(std::array<QImage, 4>& strips, const std::array<QRgb, 10>& ramp, int32_t L)
{
    // Wood and metal: a bevel.
    const int32_t T = 6;
    int32_t W = L, H = T;
    // The ground is ramp entry 7; lines of the lighter entries 5 and 6 beside the darker 8 and 9
    // give the raised look.
    strips[1] = MakeStrip(W, H, ramp, 7,
                          {{5, {{W - 1, 1}, {1, 1}, {1, H}}}, {8, {{W - 1, 3}, {3, 3}, {3, H}}},
                           {8, {{W - 1, 5}, {5, 5}, {5, H}}}});
    W = T, H = L;
    strips[0] = MakeStrip(W, H, ramp, 7,
                          {{9, {{0, H - 1}, {W, H - 1}}}, {8, {{1, H - 2}, {W, H - 2}}}, {5, {{1, H - 3}, {1, -1}}},
                           {6, {{4, H - 4}, {W, H - 4}}}, {8, {{3, H - 5}, {3, -1}}}, {8, {{5, H - 7}, {5, -1}}}});
    W = L, H = T;
    strips[3] = MakeStrip(W, H, ramp, 7,
                          {{9, {{0, 5}, {W - 1, 5}, {W - 1, -1}}}, {8, {{0, 4}, {W - 2, 4}, {W - 2, -1}}},
                           {6, {{0, 2}, {W - 4, 2}, {W - 4, -1}}}, {6, {{0, 0}, {W - 6, 0}}}});
    W = T, H = L;
    strips[2] = MakeStrip(W, H, ramp, 7,
                          {{9, {{5, 0}, {5, H - 1}}}, {8, {{4, 1}, {4, H - 1}}}, {5, {{0, 1}, {W - 3, 1}}},
                           {6, {{2, 4}, {2, H - 1}}}, {8, {{0, 3}, {2, 3}}}, {6, {{0, 6}, {0, H - 1}}}});
}

void PaintFrameStyle(std::array<QImage, 4>& strips, int32_t style, int32_t L)
{
    // Cleared first, so a style other than 1 to 3 leaves four null images.
    for (auto& f : strips) f = QImage();
    if (style == 1) PaintPhotoFrame(strips, MakeFrameColors(55, 0.2), L);
    else if (style == 2) PaintPictureFrame(strips, MakeFrameColors(30, 0.6), L);
    else if (style == 3) PaintPictureFrame(strips, MakeFrameColors(30, 0), L);
}

// Entries 0 to 3 of picFrame hold the strips as painted, 4 to 7 the same strips mixed with the
// window colour by Settings.NothingPar. Without a frame style all eight stay null.
void ctlPicList::MakeFrameStrips()
{
    for (auto& f : picFrame) f = QImage();
    const int32_t style = Settings.FrameStyle;
    if (style < 1 || style > 3) return;
    std::array<QImage, 4> strips;
    PaintFrameStyle(strips, style, ScreenMax);
    for (size_t k = 0; k < 4; ++k) {
        picFrame[k] = strips[k];
        QImage faded(picFrame[k].size(), QImage::Format_RGB32);
        // The window colour has to be there before PercentBlt mixes the strip into it.
        faded.fill(SysRgb(platform::kColorWindow));
        PercentBlt(faded, 0, 0, faded.width(), faded.height(), picFrame[k], 0, 0, Settings.NothingPar);
        picFrame[k + 4] = faded;
    }
}

void ctlPicList::LayoutPane()
{
    const int32_t w = width(), h = height();
    const int32_t bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Height and width are applied separately, so a pane that has only one of them so far keeps
    // the other measure of its children.
    if (h > 0) {
        picPanel->setGeometry(0, 0, picPanel->width(), h);
        vscPicList->setGeometry(vscPicList->x(), 0, bar, h);
        picPicList->setGeometry(0, 0, picPicList->width(), h);
    }
    if (w > 0) {
        picPanel->setGeometry(0, 0, w, picPanel->height());
        if (w > bar) {
            vscPicList->move(w - bar, 0);
            picPicList->resize(w - bar, picPicList->height());
        }
    }
    const int32_t sw = picPicList->width(), sh = picPicList->height();
    // At least one column even in a pane narrower than a cell, because the row calculations divide
    // by Cols.
    Cols = std::max(1, CellWidth > 0 ? sw / CellWidth : 1);
    VisRows = CellHeight > 0 ? sh / CellHeight : 1;
    // Taken before VisRows is raised to 1. A pane 500 high with cells of 140 has 3 rows and a gap
    // of 80; one only 100 high has 0 rows and a gap of 100, and then counts as one row.
    BottomGap = sh - VisRows * CellHeight;
    VisRows = std::max(1, VisRows);
    picPicList->Cls();
    // Needs the new Cols and VisRows, and ListReView in turn needs the scroll value that this
    // leaves.
    ScrollReset();
    ListReView(true);
}

void ctlPicList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutPane();
}

void ctlPicList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ListView();
}

void ctlPicList::ScrollReset()
{
    const int32_t total = CeilDiv(ItemCount, Cols);
    if (VisRows < total) {
        if (!vscPicList->isEnabled()) vscPicList->setEnabled(true);
        // The highest value puts the last row at the bottom: 50 items in 4 columns make 13 rows,
        // and with 3 visible the bar runs from 0 to 10.
        vscPicList->setMaximum(total - VisRows);
        vscPicList->setPageStep(VisRows);
    } else if (vscPicList->isEnabled() || vscPicList->maximum() != 0) {
        vscPicList->setEnabled(false);
        vscPicList->setValue(0);
        vscPicList->setMaximum(0);
    }
}

void ctlPicList::vscPicList_Change()
{
    editing_->NameEditCancel(*this);
    TopRow = vscPicList->value();
    ListReView(true);
}

void ctlPicList::ListView()
{
    if (CrntIdx < 0) CrntIdx = 0;
    ListIdxView(CrntIdx, true);
}

// Turns a height in pixels into the first item of that row: with cells of 140 and 4 columns, y =
// 300 is row 2, item 8. The result may lie past the end, as ListIdxView clamps it.
void ctlPicList::ListPosView(int32_t, int32_t y) { ListIdxView((y / std::max(1, CellHeight)) * Cols, true); }

void ctlPicList::ListIdxView(int32_t Idx, bool RFlg)
{
    ScrollReset();
    if (ItemCount == 0) {
        ListReView(RFlg);
        return;
    }
    // ItemCount is above zero here, so the upper limit is at least 0, as std::clamp requires.
    const int32_t row = std::clamp(Idx / Cols, 0, CeilDiv(ItemCount, Cols) - 1);
    const int32_t v = vscPicList->value();
    if (row < v) {
        // A row above the view becomes the top row, flush with the upper edge. TopOffset is set
        // before the bar moves, because the repaint in vscPicList_Change reads it.
        TopOffset = 0;
        vscPicList->setValue(row);
    } else if (row < v + VisRows) {
        ListReView(RFlg);
    } else {
        // A row below the view becomes the last full one: row 7 with 3 visible rows gives a top
        // row of 5. The offset moves the cells down by the gap, so that this row ends at the
        // pane's lower edge and part of row 4 shows above.
        TopOffset = BottomGap;
        vscPicList->setValue(row - VisRows + 1);
    }
}

void ctlPicList::RefreshSurface() { picPicList->update(); }

void ctlPicList::ListReView(bool RFlg)
{
    try {
        SendStatus();
        picPicList->Cls();
        // At the very top there is no earlier row to show in the gap, so the cells start at the
        // edge.
        if (vscPicList->value() == 0) TopOffset = 0;
        TopRow = vscPicList->value();
        if (ItemCount > 0) {
            // With an offset, painting starts one row earlier to fill the gap. For 4 columns, 3
            // visible rows, TopRow 5 and an offset, items 16 to 31 are painted. The extra row
            // covers the partly visible one, and the 64-bit sum cannot overflow.
            const int32_t first = std::max(0, TopOffset > 0 ? Cols * (TopRow - 1) : Cols * TopRow);
            const int32_t last = static_cast<int32_t>(std::min<int64_t>(int64_t(first) + int64_t(Cols) * (VisRows + 1), ItemCount));
            std::vector<int32_t> waiting;
            for (int32_t i = first; i < last; ++i) {
                // The current item is left for last, so that no neighbour's cell is painted over
                // it.
                if (i == CrntIdx) continue;
                if (DrawItem(i, false) < 0) waiting.push_back(Items[static_cast<size_t>(i)].FID);
            }
            // A result below zero asks for the thumbnail again, with 2 as the last argument for
            // the current item and 1 for the others.
            if (CrntIdx >= first && CrntIdx < last && DrawItem(CrntIdx, false) < 0)
                queue_->SumnailReSet({Items[static_cast<size_t>(CrntIdx)].FID}, 1, 2);
            if (RFlg) RefreshSurface();
            if (!waiting.empty()) queue_->SumnailReSet(waiting, static_cast<int32_t>(waiting.size()), 1);
            return;
        }
        if (RFlg) RefreshSurface();
    } catch (...) {
    }
}

void ctlPicList::PictueReView(int32_t FID)
{
    try {
        SendStatus();
        const int32_t i = FindItem(FID);
        if (i < 0) return;
        const int32_t first = TopOffset > 0 ? Cols * (TopRow - 1) : Cols * TopRow;
        const int64_t last = int64_t(first) + int64_t(Cols) * (VisRows + 1);
        // The same range as in ListReView; an item outside it is not painted, as scrolling to it
        // repaints it anyway.
        if (i < first || i >= last) return;
        DrawItem(i, true);
        // Painted again after its neighbour, to keep the current item on top as in ListReView.
        if (CrntIdx >= first && CrntIdx < last && CrntIdx != i && CrntValid()) DrawItem(CrntIdx, true);
        RefreshSurface();
    } catch (...) {
    }
}
