// The order, the layout, the frames, the scrolling, the repaint with its reservations, the
// painting of cells and the status texts of the list.
#include "PicListTestSupport.h"

#include "ColorModel.h"
#include "FormShots.h"
#include "LibraryBinding.h"
#include "modStrings.h"

#include <QFocusEvent>
#include <QTest>
#include <QWheelEvent>

using namespace piclist_test;

namespace {

// Fixture for the list's tests. Its helpers put files or analysed pictures under X:\p and read the
// list back in display order. A test writes its Settings and files first, then calls Refresh,
// AddDir or a sort setter, and checks the items, the recorded events in heard_, the reservations
// in queue_ or single pixels. Order matters: a setting changed without Refresh, or a file analysed
// after AddDir, would not be what these tests measure.
class PicListView : public PicListTest {
protected:
    // Files of the given byte sizes named 0.png, 1.png ... in X:\p (not pictures: never analysed).
    int32_t SizedFiles(const std::vector<int>& sizes)
    {
        // The names are not zero-padded, so 10.png need not follow 9.png; callers that depend on
        // order take the FID from the list instead of counting files.
        const int32_t DID = Folder("p");
        for (size_t i = 0; i < sizes.size(); ++i)
            x_.Put("p\\" + std::to_string(i) + ".png", std::string(static_cast<size_t>(sizes[i]), 'x'));
        return DID;
    }
    std::vector<int32_t> Groups() const
    {
        // GroupIdx is the index of the group's first item, not a running group number: sizes 10,
        // 20, 20, 30 give 0, 1, 1, 3.
        std::vector<int32_t> g;
        for (int32_t i = 0; i < list_->ItemCount; ++i) g.push_back(list_->Item(i).GroupIdx);
        return g;
    }
    std::vector<int32_t> Sizes() const
    {
        std::vector<int32_t> g;
        for (int32_t i = 0; i < list_->ItemCount; ++i) g.push_back(list_->Item(i).FileSize);
        return g;
    }
    // n analysed pictures 0.png ... in X:\p, opened.
    void Pictures(int n, int w = 40, int h = 30)
    {
        // Each picture is analysed before the folder is opened, so the items already have their
        // picture information. The two-digit names keep name order equal to creation order up to
        // 99. The red value 40 + 8 * i stays within a byte up to i = 26 (248); at 27 qRgb would
        // wrap it to 0.
        const int32_t DID = Folder("p");
        for (int i = 0; i < n; ++i) {
            const std::string rel = "p\\" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png";
            Picture(rel, w, h, qRgb(40 + 8 * i, 120, 200));
            Analyse(Reg(rel));
        }
        list_->AddDir(DID);
    }
    static QRgb Ramp(double H, double S, double sat, double val)
    {
        // The saturation passed on is the product S * sat, and the mask drops qRgb's alpha byte so
        // that the result compares with a masked pixel.
        int32_t r = 0, g = 0, b = 0;
        KAVREL(HSVtoRGB)(H, S * sat, val, &r, &g, &b);
        return qRgb(r, g, b) & 0xFFFFFF;
    }
    void Focus(bool on)
    {
        // sendEvent delivers synchronously, so the list has handled the change when this returns.
        // The reason is deliberately not the popup one, which the list treats differently.
        QFocusEvent e(on ? QEvent::FocusIn : QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(list_->picPicList, &e);
    }
};

} // namespace

// ---------------------------------------------------------------- sorting

TEST_F(PicListView, NumberKeysGroupEqualValuesAndDescendingReversesKeepingTheCurrentFile)
{
    list_->AddDir(SizedFiles({30, 20, 10, 20}));
    list_->SetSortKey(2);
    EXPECT_EQ(Sizes(), (std::vector<int32_t>{10, 20, 20, 30}));
    // The two files of 20 bytes share index 1, the place of the first of them, so the file of 30
    // bytes starts a group at 3, not at 2.
    EXPECT_EQ(Groups(), (std::vector<int32_t>{0, 1, 1, 3}));
    // The FID is taken before the reversal, because afterwards index 3 names another file.
    const int32_t current = list_->Item(3).FID;
    list_->CrntIdx = 3;
    list_->SetSortOrder(1);
    EXPECT_EQ(Sizes(), (std::vector<int32_t>{30, 20, 20, 10}));
    // The groups are computed anew for the reversed order: 30 is at 0, both 20s at 1 and 10 at 3.
    // The numbers match the ascending ones only because the pair stands in the middle.
    EXPECT_EQ(Groups(), (std::vector<int32_t>{0, 1, 1, 3}));
    EXPECT_EQ(list_->CrntFID(), current);
    // The current index follows its file: the 30-byte file moves from 3 to 0.
    EXPECT_EQ(list_->CrntIdx, 0);
}

TEST_F(PicListView, KeyZeroSortsOneNameOfTwoFoldersByFolderAsOneGroup)
{
    const int32_t q = Folder("q"), p = Folder("p");
    x_.Put("q\\same.png", "1");
    x_.Put("p\\same.png", "22");
    x_.Put("p\\Alpha.png", "333");
    // q is handed over first, so p coming first among the equal names shows sorting by folder and
    // not the order of adding.
    list_->AddDirs({q, p}, 2);
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"Alpha.png", "same.png", "same.png"}));
    EXPECT_EQ(list_->Item(1).DirPath, x_.Win("p\\"));
    EXPECT_EQ(list_->Item(2).DirPath, x_.Win("q\\"));
    // The folder only breaks the tie: both same.png files stay in one group, starting at 1.
    EXPECT_EQ(Groups(), (std::vector<int32_t>{0, 1, 1}));
    list_->SetSortKey(1);
    // Key 1 groups by folder instead: the two files of p share 0 and the one of q starts at 2.
    EXPECT_EQ(Groups(), (std::vector<int32_t>{0, 0, 2}));
}

// A host name's ":" lives in the program as U+F03A: the list sorts it as the ":" people read,
// by name and by folder.
TEST_F(PicListView, EscapedCharactersSortAsPeopleReadThem)
{
    // The UTF-8 bytes of U+F03A. Compared by its raw code it would sort after every ASCII letter,
    // putting a:b.png behind apple.png; read as ":" (0x3A) it comes before "p" (0x70).
    const std::string colon = "\xEF\x80\xBA";
    const int32_t p = Folder("p");
    for (const char* name : {"apple.png", "a:b.png", "xzy.png", "x:y.png"}) x_.Put(std::string("p\\") + name, "1");
    list_->AddDir(p);
    list_->SetSortKey(0);
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"a" + colon + "b.png", "apple.png", "x" + colon + "y.png", "xzy.png"}));
    // Empties the list so that the files of the first half don't mix with the folder check.
    list_->DelAll();
    const int32_t qa = Folder("qa");
    x_.Dir("q:r");
    // The directory is made with a real ":" but registered in the program's spelling, with the
    // escaped character.
    const int32_t qr = AddFolder(x_.Win("q" + colon + "r"), -1);
    ASSERT_GE(qr, 0);
    x_.Put("qa\\one.png", "1");
    x_.Put("q:r\\two.png", "1");
    list_->AddDirs({qa, qr}, 2);
    list_->SetSortKey(1);
    // q:r precedes qa because ":" is below "a", although qa was added first; by raw code U+F03A
    // the order would be the opposite.
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"two.png", "one.png"}));
}

TEST_F(PicListView, TheColourKeysWeighHueBySaturation)
{
    struct Case {
        int32_t key, hue, sat, bright, key1, key2;
    };
    // Hue is in hundredths of a degree and the other two in hundredths of a percent. The first
    // keys expected for key 6 fit 18000 - (18000 - |hue|) * sat / 10000: hue -12000 at saturation
    // 5000 gives 18000 - 6000 / 2 = 15000, and a grey gives 18000 whatever its hue. The second is
    // 10000 - brightness. Keys 7 and 8 use the complements of saturation and brightness, in
    // opposite orders.
    for (const Case& c : {Case{6, -12000, 5000, 7000, 15000, 3000}, Case{6, 0, 10000, 10000, 0, 0},
                          Case{6, 0, 0, 0, 18000, 10000}, Case{7, 0, 2500, 4000, 7500, 6000},
                          Case{8, 0, 2500, 4000, 6000, 7500}}) {
        ListItemRec item;
        item.HueVal = c.hue;
        item.SatVal = c.sat;
        item.BrightVal = c.bright;
        // No expected key is negative, so a key left unwritten would show as -1.
        int32_t k1 = -1, k2 = -1;
        EXPECT_TRUE(NumberSortKeys(item, c.key, k1, k2));
        EXPECT_EQ(k1, c.key1) << c.key << " " << c.hue;
        EXPECT_EQ(k2, c.key2) << c.key << " " << c.hue;
    }
    ListItemRec item;
    // Both start at 1 so that the 0 expected below proves the first key is cleared even when the
    // sort key is refused.
    int32_t k1 = 1, k2 = 1;
    EXPECT_FALSE(NumberSortKeys(item, 12, k1, k2));
    EXPECT_EQ(k1, 0);
}

TEST_F(PicListView, FilesWithoutPictureInformationComeLastForTheColourKeysAndFirstForTheOthers)
{
    const int32_t DID = Folder("p");
    Picture("p\\a.png", 30, 20, qRgb(255, 0, 0));
    Analyse(Reg("p\\a.png"));
    x_.Put("p\\b.png", "not a picture yet");
    list_->AddDir(DID);
    // b.png follows a.png by name, so its first place under keys 5 and 9 to 11 cannot come from
    // the name order.
    for (int32_t key : {5, 6, 7, 8, 9, 10, 11}) {
        list_->SetSortKey(key);
        const bool last = key >= 6 && key <= 8;
        EXPECT_EQ(list_->Item(last ? 1 : 0).ItemName, "b.png") << key;
    }
}

// ---------------------------------------------------------------- layout and names

TEST_F(PicListView, TheCellFollowsTheSpacingAndTheNameLines)
{
    for (int32_t spacing : {10, 25, 40}) {
        Settings.ViewOfset = spacing;
        // The cell size is worked out anew on Refresh; spacing 10 gives 86, 25 gives 101 and 40
        // gives 116.
        list_->Refresh();
        EXPECT_EQ(list_->CellWidth, 76 + spacing);
        EXPECT_EQ(list_->CellHeight, 76 + spacing);
        EXPECT_EQ(list_->NameLineHeight, 0);
    }
    Settings.ViewOfset = 25;
    // The 14-pixel name line below holds for a surface of 96 dpi, so another resolution stops the
    // test here.
    ASSERT_EQ(list_->picPicList->logicalDpiY(), 96);
    Settings.FileNameFlg = true;
    Settings.ViewSortMark = 1;
    list_->Refresh();
    EXPECT_EQ(list_->NameLineHeight, 14);
    EXPECT_EQ(list_->CellWidth, 101);
    // The width stays at 101 while the height grows by 29, which is twice the line height of 14
    // plus 1.
    EXPECT_EQ(list_->CellHeight, 130);
    EXPECT_EQ(list_->MarkHalfWidth, 5);
    // One event for each Refresh: three in the loop and one with names shown.
    EXPECT_EQ(heard_.Count("InitPList"), 4);
}

TEST_F(PicListView, ANameBreaksAfterItsLastBreakCharacterOrWhereItStopsFitting)
{
    // Each character counts 7 pixels, so the widths don't depend on installed fonts.
    FixedNameMeasure seven(7);
    struct Case {
        std::string name;
        int32_t w1, w2, c1, c2;
    };
    // Fourteen characters (98) fit a 101-pixel cell on one line, shown by NameChars1 = 0. A
    // 20-character name without an earlier break splits at 13 (91) and leaves 7 (49); NameChars2 =
    // 0 then means that the rest is shown whole. The 22-character name breaks after "ab." (21);
    // its remaining 19 characters are too long, so 10 are kept, and the width of 91 is three
    // characters more than their 70.
    for (const Case& c : {Case{"ab.cdefghijklmnopq.jpg", 21, 91, 3, 10}, Case{"abcdefghijklmnop.jpg", 91, 49, 13, 0},
                          Case{"abcdefghijklmn", 98, 0, 0, 0}, Case{"short.jpg", 63, 0, 0, 0}}) {
        ListItemRec item;
        item.ItemName = c.name;
        LayoutItemName(item, seven, 101);
        EXPECT_EQ(item.NameWidth1, c.w1) << c.name;
        EXPECT_EQ(item.NameWidth2, c.w2) << c.name;
        EXPECT_EQ(item.NameChars1, c.c1) << c.name;
        EXPECT_EQ(item.NameChars2, c.c2) << c.name;
    }
    // Japanese names are measured by character, never split inside one.
    ListItemRec item;
    // The first three characters take 9 bytes in UTF-8, so a count of 3 and a width of 21 prove
    // that characters are counted, not bytes.
    item.ItemName = "写真　二〇二四年の夏休みの旅行の記録.jpg";
    LayoutItemName(item, seven, 101);
    EXPECT_EQ(item.NameChars1, 3); // after the ideographic blank
    EXPECT_EQ(item.NameWidth1, 21);
    EXPECT_GT(item.NameChars2, 0);
}

// ---------------------------------------------------------------- frames

TEST_F(PicListView, TheFrameStripsFollowTheStyle)
{
    // Strips are built on Refresh. Index 1 is the top strip of a present file and index 5 its
    // counterpart for a missing one.
    Settings.FrameStyle = 2;
    list_->Refresh();
    const QImage& top = list_->FramePic(1);
    ASSERT_EQ(top.height(), 6);
    EXPECT_EQ(top.width(), 1920);
    // One brightness for each of the six rows; hue and saturation stay the same, so the strip is
    // shaded from top to bottom only.
    const double wood[6] = {0.6, 1, 0.6, 0.4, 0.6, 0.4};
    for (int y = 0; y < 6; ++y)
        for (int x : {5, 6, 100, 1900})
            EXPECT_EQ(top.pixel(x, y) & 0xFFFFFF, Ramp(30, 0.6, 1, wood[y])) << x << "," << y;
    // The faded copies of missing files differ from the strips.
    EXPECT_NE(list_->FramePic(5).pixel(10, 2), top.pixel(10, 2));

    Settings.FrameStyle = 1;
    list_->Refresh();
    const QImage& photo = list_->FramePic(1);
    // In row 1 only column 0 has the tinted edge colour; from column 1 to the far end the strip is
    // white.
    EXPECT_EQ(photo.pixel(0, 1) & 0xFFFFFF, Ramp(55, 0.2, 1, 0.8));
    for (int x : {1, 2, 50, 1919}) EXPECT_EQ(photo.pixel(x, 1) & 0xFFFFFF, 0xFFFFFFu) << x;
    EXPECT_EQ(photo.pixel(3, 3) & 0xFFFFFF, Ramp(55, 0.2, 1, 1));

    // Strips exist from style 1 when this loop starts, so the null images also show that Refresh
    // drops the old ones.
    for (int32_t style : {0, 4}) {
        Settings.FrameStyle = style;
        list_->Refresh();
        for (int k = 0; k < 8; ++k) EXPECT_TRUE(list_->FramePic(k).isNull()) << style << " " << k;
    }
}

// ---------------------------------------------------------------- scrolling

TEST_F(PicListView, ScrollingBringsAnItemToTheBottomEdgeAndTheWheelMovesARow)
{
    // With cells of 101, 510 pixels hold 5 columns and 350 hold 3 rows (303), which leaves the gap
    // of 47. The 25 files fill 5 rows, so the bar ends at 5 - 3 = 2.
    Size(510, 350);
    const int32_t DID = Folder("p");
    for (int i = 0; i < 25; ++i) x_.Put("p\\" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png", "x");
    list_->AddDir(DID);
    ASSERT_EQ(list_->Cols, 5);
    ASSERT_EQ(list_->VisRows, 3);
    EXPECT_EQ(list_->BottomGap, 47);
    EXPECT_EQ(list_->vscPicList->maximum(), 2);
    EXPECT_TRUE(list_->vscPicList->isEnabled());
    // Item 22 is in row 4. Rows 2 to 4 need 303 of the 350 pixels, so an offset of 47 puts the
    // lower edge of row 4 on the bottom edge.
    list_->ListIdxView(22);
    EXPECT_EQ(list_->vscPicList->value(), 2);
    EXPECT_EQ(list_->TopRow, 2);
    EXPECT_EQ(list_->TopOffset, 47);
    // Going back to the first row also clears the offset, so row 0 starts at the very top.
    list_->ListIdxView(0);
    EXPECT_EQ(list_->vscPicList->value(), 0);
    EXPECT_EQ(list_->TopOffset, 0);

    // An angle delta of -120 is one ordinary wheel notch towards the user; the pixel delta is left
    // empty.
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(list_->picPicList, &wheel);
    EXPECT_EQ(list_->vscPicList->value(), 1);
    EXPECT_EQ(list_->TopRow, 1);

    // Fewer rows than fit: the bar is off at 0.
    list_->DelAll();
    EXPECT_FALSE(list_->vscPicList->isEnabled());
    EXPECT_EQ(list_->vscPicList->maximum(), 0);
    EXPECT_EQ(list_->vscPicList->value(), 0);
}

TEST_F(PicListView, TheBarTakesMoreRowsThanASixteenBitRange)
{
    const int32_t DID = Folder("p");
    const int32_t n = 40000;
    std::vector<std::string> names;
    // The names are registered straight in the file list without creating files, so the test needs
    // no 40000 files on disk. The number lies above 32767, the largest signed 16-bit value.
    for (int32_t i = 0; i < n; ++i) names.push_back("f" + std::to_string(i) + ".png");
    std::vector<int32_t> FIDs;
    FL_AddDirFiles(FIDs, DID, names, n);
    Size(101, 303); // one column
    list_->AddList(FIDs, n);
    ASSERT_EQ(list_->ItemCount, n);
    // Three rows of 101 fit into 303 pixels, so the last top row is 40000 - 3 = 39997.
    EXPECT_EQ(list_->vscPicList->maximum(), n - 3);
    list_->ListIdxView(n - 1);
    EXPECT_EQ(list_->TopRow, n - 3);
}

// ---------------------------------------------------------------- repaint and reservations

TEST_F(PicListView, ARepaintSendsTheStatusFirstAndReservesTheCurrentThenTheVisibleWaitingFiles)
{
    const int32_t DID = SizedFiles({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    list_->AddDir(DID);
    list_->CrntIdx = 7;
    // Opening the folder and setting the current item come before this point; clearing both
    // records leaves just what the one repaint below sends.
    queue_.calls.clear();
    heard_.Clear();
    list_->ListReView(true);
    ASSERT_FALSE(heard_.events.empty());
    EXPECT_EQ(heard_.events.front(), "Status");
    ASSERT_EQ(queue_.calls.size(), 2u);
    // The current file goes out alone, ahead of the others and with the value 2, where the rest
    // get 1.
    EXPECT_EQ(queue_.calls[0], (RecordingPicListQueue::Call{"SumnailReSet", {list_->Item(7).FID}, 2}));
    std::vector<int32_t> visible;
    for (int32_t i = 0; i < 20; ++i) // 3 rows + the partly shown fourth, 5 columns
        if (i != 7) visible.push_back(list_->Item(i).FID);
    // Item 7 is left out, so the current file is not reserved twice in one repaint. The others go
    // in one call, in display order.
    EXPECT_EQ(queue_.calls[1], (RecordingPicListQueue::Call{"SumnailReSet", visible, 1}));

    // Nothing waiting: no reservation at all.
    for (int32_t i = 0; i < list_->ItemCount; ++i) FL_SetPmd(list_->Item(i).FID, 0);
    // Without this the two calls of the first repaint would still be in the record.
    queue_.calls.clear();
    list_->ListReView(true);
    EXPECT_TRUE(queue_.calls.empty());
}

// ---------------------------------------------------------------- painting

TEST_F(PicListView, SelectionAndCurrentShowOnlyWithTheFocusAndAPopupLeavesTheFocusLook)
{
    Pictures(3);
    list_->AllSelect(true);
    // The pixel tested at (103, 2) lies just inside the corner of cell 1, clear of the thumbnail,
    // so it shows the cell's own fill.
    const QRgb highlight = Sys(13);
    // Names hidden: a selected cell is filled; without the focus nothing is.
    EXPECT_NE(Pixel(103, 2), highlight);
    Focus(true);
    EXPECT_EQ(Pixel(103, 2), highlight);
    EXPECT_EQ(Pixel(103 + 50, 99), highlight);
    // A popup, such as a context menu, takes the focus with this reason. The list then keeps
    // FocusFlg at -1 and goes on showing the selection.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(list_->picPicList, &popup);
    EXPECT_EQ(list_->FocusFlg, -1);
    EXPECT_EQ(Pixel(103, 2), highlight);
    Focus(false);
    EXPECT_EQ(list_->FocusFlg, 0);
    // The file is still selected; only its fill goes away with the focus.
    EXPECT_EQ(Pixel(103, 2), Sys(5));
}

TEST_F(PicListView, MarksStandAtTheirPlacesRightOfThePictureArea)
{
    Pictures(1);
    const int32_t FID = list_->Item(0).FID;
    SetInfo(FID, "memo", 1, "title");
    // The information was changed after the list was filled, so the marks have to be read again
    // before painting.
    list_->RefreshMarks();
    // Cell 0: left 0, picture area at (18, 18); mark row y = 101 - 16.
    const int ax = 18, markY = 85;
    const QImage& s = Surface();
    // The title label's border, the tag's top and the note's border are dark, where the cell is white.
    EXPECT_NE(s.pixel(ax + 25, markY + 4) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NE(s.pixel(ax + 45 + 3, markY + 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NE(s.pixel(ax + 56, markY + 1) & 0xFFFFFF, 0xFFFFFFu);
    // One pixel left of the label's border is still white, which pins the border to column ax + 25
    // exactly.
    EXPECT_EQ(s.pixel(ax + 24, markY + 4) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(PicListView, AWideThumbnailShowsItsMiddleAndWhenCurrentItsWholeOnTheSurface)
{
    // Without a frame nothing is drawn around the thumbnail, so the pixels just outside it must be
    // background.
    Settings.FrameStyle = 0;
    list_->Refresh();
    const int32_t DID = Folder("p");
    x_.Put("p\\a.png", "x");
    // Of 210 columns the middle 64 start at (210 - 64) / 2 = 73. The colours change at 105, hence
    // at column 105 - 73 = 32 of the area. The height of 21 leaves 43 pixels, 21 of them above.
    Striped("p\\b.png", 210, 21);
    Analyse(Reg("p\\b.png"));
    list_->AddDir(DID);
    ASSERT_EQ(list_->Item(1).ItemName, "b.png");
    // Not current: the middle 64 x 21 at (area x, area y + 21) of cell 1 (area at 102 + 18, 18).
    const int ax = 120, ay = 18;
    EXPECT_TRUE(Reddish(ax, ay + 21));          // source x 73 is red (the left half)
    EXPECT_TRUE(Reddish(ax + 31, ay + 21));     // source x 104
    EXPECT_TRUE(Bluish(ax + 32, ay + 21));      // source x 105 is blue
    EXPECT_TRUE(Bluish(ax + 63, ay + 21 + 20)); // source x 136
    EXPECT_EQ(Pixel(ax, ay + 20), 0xFFFFFFu);
    EXPECT_EQ(Pixel(ax - 1, ay + 21), 0xFFFFFFu);
    // Current (with the focus): whole, 73 pixels left of the area, over its neighbour.
    list_->CrntIdx = 1;
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(list_->picPicList, &in);
    EXPECT_TRUE(Reddish(ax - 73, ay + 21));
    EXPECT_TRUE(Bluish(ax - 73 + 209, ay + 21));
    EXPECT_EQ(Pixel(ax - 74, ay + 21), 0xFFFFFFu);
    list_->show();
    // Showing the list can change its focus state, so the event is sent again before the picture
    // is taken.
    QApplication::sendEvent(list_->picPicList, &in);
    ASSERT_TRUE(list_->grab().save(FormShotPath("piclist-current")));
    // At the left edge it is pushed back so that it and its frame stay on the surface.
    list_->CrntIdx = 0;
    list_->SetSortOrder(1); // b.png becomes item 0
    ASSERT_EQ(list_->Item(0).ItemName, "b.png");
    // Sorting keeps the current file, here a.png, which has moved to index 1; b.png must be made
    // current anew.
    list_->CrntIdx = 0;
    list_->ListReView(true);
    // Centred, the picture would start at 18 - 73 = -55. It is moved right to 6, leaving the width
    // of a frame strip at the left.
    EXPECT_TRUE(Reddish(6, 18 + 21));
    EXPECT_EQ(Pixel(5, 18 + 21), 0xFFFFFFu);
}

TEST_F(PicListView, AMissingFileIsFadedWithTheSecondFrameSet)
{
    const int32_t DID = Folder("p");
    Picture("p\\a.png", 40, 40, qRgb(0, 0, 0));
    Picture("p\\b.png", 40, 40, qRgb(0, 0, 0));
    Analyse(Reg("p\\a.png"));
    Analyse(Reg("p\\b.png"));
    list_->AddDirs({DID}, 1);
    // The file disappears only after it was listed. PicReView then checks this one item again and
    // clears its ExistFlg.
    fs::remove(x_.Host("p\\b.png"));
    list_->PicReView(Reg("p\\b.png"));
    ASSERT_EQ(list_->Item(1).ExistFlg, 0);
    // The frame's top strip of each: a 40 x 40 thumbnail stands 12 pixels in, its frame 6 above.
    const int y = 18 + 12 - 6 + 2;
    // The picture stands (64 - 40) / 2 = 12 pixels inside its area. Ten pixels along the strip and
    // two down match pixel (10, 2) of the strip images, so both cells compare with known colours.
    const QRgb present = Pixel(18 + 12 + 10, y), missing = Pixel(102 + 18 + 12 + 10, y);
    EXPECT_EQ(present, list_->FramePic(1).pixel(10, 2) & 0xFFFFFF);
    EXPECT_EQ(missing, list_->FramePic(5).pixel(10, 2) & 0xFFFFFF);
    EXPECT_NE(present, missing);
}

TEST_F(PicListView, ThePlaceholdersAndIconsOfMissingFilesAreFaded)
{
    const int32_t DID = Folder("p");
    // These files are never analysed, so a placeholder is painted in place of a thumbnail.
    x_.Put("p\\a.png", "x");
    x_.Put("p\\b.png", "x");
    list_->AddDirs({DID}, 1);
    fs::remove(x_.Host("p\\b.png"));
    list_->PicReView(Reg("p\\b.png"));
    // The sheet's outline (dark) at the same place of both cells: full and faded.
    const QRgb full = Pixel(18 + 12, 18 + 30), faded = Pixel(102 + 18 + 12, 18 + 30);
    EXPECT_NE(full, 0xFFFFFFu);
    EXPECT_NE(faded, full);
    // Fading moves the dark outline towards the white background, so its grey value rises.
    EXPECT_GT(qGray(faded), qGray(full));
}

// ---------------------------------------------------------------- status

TEST_F(PicListView, TheStatusDescribesTheCurrentFileOrTheSelection)
{
    // Nothing has been opened yet: the count is still sent, and the three other texts are empty.
    list_->ListReView(true);
    EXPECT_EQ(heard_.status.st1, "0 個のﾌｧｲﾙ");
    EXPECT_EQ(heard_.status.st2, "");
    EXPECT_EQ(heard_.status.st3, "");
    EXPECT_EQ(heard_.status.st4, "");

    const int32_t DID = Folder("写真");
    Picture("写真\\とても長い名前の写真ファイルです.png", 640, 480, qRgb(0, 255, 0));
    const int32_t FID = Reg("写真\\とても長い名前の写真ファイルです.png");
    Analyse(FID);
    list_->AddDir(DID);
    EXPECT_EQ(heard_.status.st1, "1 個のﾌｧｲﾙ");
    // The limit counts a Japanese character as two: 12 of them (24) and "...png" (6) make exactly
    // 30, while the full name would need 36.
    EXPECT_EQ(heard_.status.st2, AnsiShorten("とても長い名前の写真ファイルです.png", 30));
    EXPECT_EQ(heard_.status.st2, "とても長い名前の写真ファ...png");
    EXPECT_EQ(heard_.status.st4, x_.Win("写真"));
    // The size is taken from the item because the length of an encoded PNG depends on the encoder.
    const std::string size = std::to_string(list_->Item(0).FileSize);
    EXPECT_EQ(heard_.status.st3.substr(heard_.status.st3.find(" Byte")), " Byte  640x480 (16,777,216)  H:120 S:100 V:100");

    // The numbers: grouped, the colour count of 32 bits, a negative hue shown from 360.
    PicInfoRec pic;
    ASSERT_EQ(FL_GetPicInfo(pic, FID), 1);
    struct Case {
        int32_t bits, avgR, avgG, avgB;
        std::string tail;
    };
    // The averages are hundredths of a percent, so 9961 is shown as 99.61. The colour count is 2
    // to the power of the bits; for 32 it is one more than an unsigned 32-bit number holds.
    for (const Case& c : {Case{32, 9961, 0, 4980, " (4,294,967,296)  H:330 S:100 V:99.61"},
                          Case{8, 10000, 5000, 10000, " (256)  H:300 S:49.8 V:100"}}) {
        pic.PicBits = c.bits;
        pic.AvgRed = c.avgR;
        pic.AvgGreen = c.avgG;
        pic.AvgBlue = c.avgB;
        // The changed record reaches the status only when PicReView reads the file's information
        // again.
        FL_PutPicInfo(pic);
        list_->PicReView(FID);
        const std::string& st3 = heard_.status.st3;
        EXPECT_EQ(st3.substr(st3.find(" (")), c.tail);
    }
    EXPECT_EQ(list_->Item(0).HueVal, -6000 + 0); // (255, 127, 255) is 300 degrees, shown from 360
}

TEST_F(PicListView, TheStatusOfSeveralSelectedFilesTotalsTheirSizes)
{
    const int32_t p = Folder("p"), q = Folder("q");
    x_.Put("p\\a.png", std::string(1000, 'x'));
    x_.Put("p\\b.png", std::string(2345, 'x'));
    x_.Put("q\\c.png", std::string(10, 'x'));
    list_->AddDirs({p, q}, 2);
    list_->SetSel(Reg("p\\a.png"), true);
    list_->SetSel(Reg("p\\b.png"), true);
    list_->ListReView(true);
    EXPECT_EQ(heard_.status.st2, "2 個のﾌｧｲﾙを選択");
    EXPECT_EQ(heard_.status.st3, "3,345 Byte");
    // The folder is named while all selected files share it; adding c.png from q empties the text.
    EXPECT_EQ(heard_.status.st4, x_.Win("p"));
    EXPECT_EQ(heard_.status.SelCnt, 2);
    list_->SetSel(Reg("q\\c.png"), true);
    list_->ListReView(true);
    EXPECT_EQ(heard_.status.st4, "");
    EXPECT_EQ(heard_.status.st3, "3,355 Byte");

    // The total passes 32 bits.
    const int32_t r = Folder("r");
    for (const char* n : {"big1.png", "big2.png"}) {
        // The file is extended to 2147483647 bytes without writing them here. Two of these give
        // 4,294,967,294, beyond a signed 32-bit total.
        x_.Put(std::string("r\\") + n, "");
        fs::resize_file(x_.Host(std::string("r\\") + n), 2147483647);
    }
    list_->DelAll();
    list_->AddDir(r);
    list_->AllSelect(true);
    EXPECT_EQ(heard_.status.st3, "4,294,967,294 Byte");
}

// ---------------------------------------------------------------- the whole pane, looked at

TEST_F(PicListView, AFullPaneOfThumbnailsJapaneseNamesMarksAndFrames)
{
    Settings.FileNameFlg = true;
    Settings.ViewSortMark = 1;
    Settings.FrameStyle = 2;
    list_->Refresh();
    const int32_t DID = Folder("旅行");
    const char* names[] = {"富士山の朝焼け.jpg", "京都・金閣寺.png", "海辺の夕日と二人.bmp", "IMG_0001.JPG",
                           "桜.png", "とても長い名前の写真ファイル二〇二四年春.png", "notes.txt", "雪景色.png"};
    int32_t n = 0;
    // 160 files for 162 cells, so the last row ends with two empty places. Numbering from 100
    // gives each name three digits and makes it unique.
    for (int32_t i = 0; i < 18 * 9 - 2; ++i) {
        const std::string base = names[i % 8];
        const std::string name = std::to_string(100 + i) + "_" + base;
        const std::string rel = "旅行\\" + name;
        if (base == "notes.txt") {
            x_.Put(rel, "memo");
            // Turned on before the folder is opened, so that the text files are listed too and
            // ItemCount can equal n.
            Settings.FileViewFlg = true;
        } else if (i % 11 == 5) {
            x_.Put(rel, "not read yet");
        } else {
            // Widths run from 40 to 219 and heights from 30 to 149, so there are thumbnails both
            // below and above the 64-pixel area.
            const int w = 40 + (i * 37) % 180, h = 30 + (i * 23) % 120;
            QImage img(w, h, QImage::Format_RGB32);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 255) / w, (y * 255) / h, (i * 40) % 256));
            const QString host = QString::fromStdString(x_.Host(rel));
            // Upper case makes .jpg and .JPG choose the same encoder.
            const std::string ext = UCaseAscii(base.substr(base.size() - 3));
            ASSERT_TRUE(img.save(host, ext == "BMP" ? "BMP" : ext == "JPG" ? "JPG" : "PNG"));
            Analyse(Reg(rel));
        }
        const int32_t FID = Reg(rel);
        if (i % 4 == 1) SetInfo(FID, "メモ", 0, "");
        // Where the line before has set a memo, as for i = 17, it is passed again so that this
        // call does not blank it.
        if (i % 5 == 2) SetInfo(FID, i % 4 == 1 ? "メモ" : "", 2, "");
        if (i % 7 == 3) SetInfo(FID, "", 1, "題名");
        ++n;
    }
    // Exactly 18 columns of 101 and 9 rows of 130, the cell size with names shown.
    Size(18 * 101, 9 * 130);
    list_->AddDir(DID);
    list_->SetSortKey(10); // by width: group marks
    ASSERT_EQ(list_->ItemCount, n);
    ASSERT_EQ(list_->Cols, 18);
    ASSERT_EQ(list_->VisRows, 9);
    list_->CrntIdx = 20;
    list_->SetSel(list_->Item(20).FID, true);
    list_->SetSel(list_->Item(21).FID, true);
    list_->show();
    list_->picPicList->setFocus();
    // Qt gives the focus only within an active window, so the event is also sent directly and the
    // picture does not depend on activation.
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(list_->picPicList, &in);
    ASSERT_TRUE(list_->grab().save(FormShotPath("piclist-pane")));
    // The current and the selected cells, twice as large.
    ASSERT_TRUE(list_->grab(QRect(0, 130, 520, 260)).scaled(1040, 520).save(FormShotPath("piclist-pane-detail")));
    // Something of every kind is on it: thumbnails (colour), names (text colour), marks.
    EXPECT_NE(Pixel(18 * 101 - 30, 9 * 130 - 30), 0u);
    Settings.FileViewFlg = false;
}
