// The mouse and the keys on the list: the order of the handlers, the hit test, the click rules,
// the drag start, the band, hovering, and every key.
#include "PicListTestSupport.h"

#include <QMouseEvent>
#include <QTest>

using namespace piclist_test;

namespace {

class PicListInput : public PicListTest {
protected:
    // n plain files 00.png ... in X:\p (the first `analysed` analysed, 640 x 480), opened.
    void Files(int n, int analysed = 0)
    {
        const int32_t DID = Folder("p");
        for (int i = 0; i < n; ++i) {
            const std::string rel = "p\\" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png";
            if (i < analysed) {
                Picture(rel, 640, 480);
                Analyse(Reg(rel));
            } else {
                x_.Put(rel, std::string(static_cast<size_t>(i + 1), 'x'));
            }
        }
        list_->AddDir(DID);
    }
    QWidget* S() const { return list_->picPicList; }
    void Send(QEvent::Type type, Qt::MouseButton button, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier,
              Qt::MouseButtons held = Qt::NoButton)
    {
        QMouseEvent e(type, QPointF(p), S()->mapToGlobal(QPointF(p)), button, held, m);
        QApplication::sendEvent(S(), &e);
    }
    void Press(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton)
    {
        Send(QEvent::MouseButtonPress, b, p, m, b);
    }
    void Release(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton)
    {
        Send(QEvent::MouseButtonRelease, b, p, m, Qt::NoButton);
    }
    void Move(QPoint p, Qt::MouseButtons held = Qt::NoButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        Send(QEvent::MouseMove, Qt::NoButton, p, m, held);
    }
    void ClickAt(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton)
    {
        Press(p, m, b);
        Release(p, m, b);
    }
    // The middle of item i's picture area (5 columns of 102, cells 101 high).
    static QPoint Cell(int i) { return QPoint(102 * (i % 5) + 50, 101 * (i / 5) + 50); }
    void Key(Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(S(), key, m); }
    int32_t FID(int i) const { return list_->Item(i).FID; }
    int32_t Hit(int x, int y, int32_t& mt) const
    {
        mt = -1;
        return list_->ItemHitTest(x, y, mt);
    }
};

} // namespace

// ---------------------------------------------------------------- the handlers' order

TEST_F(PicListInput, PressReleaseThenClickAndADoubleClickWithoutASecondPress)
{
    Files(3);
    ASSERT_TRUE(S()->hasMouseTracking());
    heard_.Clear();
    // A plain left click on an unselected item: Click at the press and again at the release.
    ClickAt(Cell(1));
    EXPECT_EQ(heard_.clicks, (std::vector<int32_t>{FID(1), FID(1)}));
    // The double click: the item opens; its release selects again but brings no click of its own.
    heard_.Clear();
    Send(QEvent::MouseButtonDblClick, Qt::LeftButton, Cell(1), Qt::NoModifier, Qt::LeftButton);
    Release(Cell(1));
    EXPECT_EQ(heard_.Count("DblClick " + std::to_string(FID(1)) + " 0"), 1);
    EXPECT_EQ(heard_.Count("Click"), 1); // the release's selection, not a press
    // A right click: the item is selected at the press, RightClick after the release.
    heard_.Clear();
    ClickAt(Cell(2) + QPoint(0, 3), Qt::NoModifier, Qt::RightButton);
    ASSERT_EQ(heard_.events.back(), "RightClick " + std::to_string(FID(2)) + " 254 53");
    EXPECT_EQ(heard_.clicks, std::vector<int32_t>{FID(2)});
    // With Shift: the first selected file, or -1 without a selection.
    list_->SetSel(FID(0), true);
    ClickAt(Cell(4), Qt::ShiftModifier, Qt::RightButton);
    EXPECT_EQ(heard_.events.back(), "RightClick " + std::to_string(FID(2)) + " 458 50");
    list_->AllSelect(false);
    ClickAt(Cell(4), Qt::ShiftModifier, Qt::RightButton);
    EXPECT_EQ(heard_.events.back(), "RightClick -1 458 50");
    // On empty space, without Shift: -1 after the press cleared the selection.
    list_->AllSelect(true);
    ClickAt(QPoint(400, 250), Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(heard_.events.back(), "RightClick -1 400 250");
    EXPECT_EQ(list_->SelCount, 0);
}

// ---------------------------------------------------------------- hit test

TEST_F(PicListInput, TheHitTestFindsPictureMarksAndNames)
{
    Files(6, 1);
    SetInfo(FID(0), "memo", 0, "");
    list_->RefreshMarks();
    struct Case {
        int x, y, idx, mt;
    };
    // Item 0 640 x 480: a 64 x 48 thumbnail in a 76 x 60 frame.
    for (const Case& c : {Case{13, 50, 0, 0}, Case{12, 50, -1, -1}, Case{88, 50, 0, 0}, Case{89, 50, -1, -1},
                          Case{50, 20, 0, 0}, Case{50, 19, -1, -1}, Case{50, 80, 0, 0}, Case{30, 81, -1, -1},
                          Case{80, 90, 0, 1}, Case{74, 86, 0, 1}, Case{85, 96, 0, 1}, Case{86, 90, -1, -1},
                          Case{80, 97, -1, -1},
                          // not analysed: the 56 x 45 sheet
                          Case{102 + 23, 50, 1, 0}, Case{102 + 22, 50, -1, -1}, Case{102 + 50, 28, 1, 0},
                          Case{102 + 50, 27, -1, -1},
                          Case{510, 50, -1, -1}, Case{50, 101 + 50, 5, 0}}) {
        int32_t mt = -1;
        EXPECT_EQ(list_->ItemHitTest(c.x, c.y, mt), c.idx) << c.x << "," << c.y;
        EXPECT_EQ(mt, c.mt) << c.x << "," << c.y;
    }
    // No memo: no mark there.
    SetInfo(FID(0), "", 0, "");
    list_->RefreshMarks();
    int32_t mt = -1;
    EXPECT_EQ(list_->ItemHitTest(80, 90, mt), -1);
}

TEST_F(PicListInput, WithNamesTheSecondLineOfAOneLineNameIsNoHit)
{
    Settings.FileNameFlg = true;
    list_->Refresh();
    Files(2);
    // Cells 130 high; the name lines are rows 102..115 and 116..129.
    int32_t mt = -1;
    EXPECT_EQ(list_->ItemHitTest(50, 108, mt), 0);
    EXPECT_EQ(mt, 0);
    mt = -1;
    EXPECT_EQ(list_->ItemHitTest(50, 120, mt), -1);
}

// The column comes from the same shifted x as the place inside the cell, and only columns that
// exist count: the strip right of the last column hits nothing (not the next row's first item),
// and the right end of a cell shifted for the group marks is that cell's.
TEST_F(PicListInput, TheHitTestStaysInsideTheColumnsThereAre)
{
    Settings.FileNameFlg = true;
    Settings.ViewSortMark = 1;
    list_->Refresh();
    Size(513, 390);
    const int32_t DID = Folder("p");
    for (int i = 0; i < 6; ++i)
        x_.Put("p\\" + std::to_string(i) + "_abcdefghijklmnopqrstuvwxyz.png", "x");
    list_->AddDir(DID);
    ASSERT_EQ(list_->Cols, 5);
    ASSERT_EQ(list_->ColumnWidth(), 102);
    ASSERT_GT(list_->Item(5).NameWidth1, 90);
    int32_t mt = -1;
    EXPECT_EQ(list_->ItemHitTest(511, 108, mt), 4); // the last column shifted right by 5
    Settings.ViewSortMark = 0;
    list_->Refresh();
    EXPECT_EQ(list_->ItemHitTest(500, 108, mt), 4);
    mt = -1;
    EXPECT_EQ(list_->ItemHitTest(511, 108, mt), -1); // not item 5 of the next row
    Settings.ViewSortMark = 1;
    list_->Refresh();
    // x 205: 200 after the shift of 5, the right end of column 1 (not column 2, as 205 \ 102 says).
    mt = -1;
    EXPECT_EQ(list_->ItemHitTest(205, 108, mt), 1);
    mt = -1;
    EXPECT_EQ(list_->ItemHitTest(4, 108, mt), -1);
}

// ---------------------------------------------------------------- click rules

TEST_F(PicListInput, ClickRulesPlainCtrlShiftAndASelectedItem)
{
    Files(15);
    heard_.Clear();
    ClickAt(Cell(3));
    EXPECT_EQ(heard_.clicks.size(), 2u);
    EXPECT_EQ(list_->AnchorIdx, 3);
    heard_.Clear();
    ClickAt(Cell(5), Qt::ControlModifier);
    EXPECT_EQ(heard_.clicks, std::vector<int32_t>{FID(5)});
    EXPECT_EQ(list_->AnchorIdx, 3);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{3, 5}));
    ClickAt(Cell(5), Qt::ControlModifier | Qt::ShiftModifier); // toggles too
    EXPECT_EQ(Selected(), std::vector<int32_t>{3});
    ClickAt(Cell(11), Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{1, 2, 3, 6, 7, 8, 11, 12, 13}));
    // Shift to a smaller block: the cells that left it are cleared.
    ClickAt(Cell(7), Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{2, 3, 7, 8}));
    // A press on a selected item changes nothing until the release, which keeps only it.
    Press(Cell(8));
    EXPECT_EQ(Selected(), (std::vector<int32_t>{2, 3, 7, 8}));
    Release(Cell(8));
    EXPECT_EQ(Selected(), std::vector<int32_t>{8});
    // A press on empty space clears the selection.
    ClickAt(QPoint(400, 250));
    EXPECT_EQ(list_->SelCount, 0);
}

// ---------------------------------------------------------------- drag

TEST_F(PicListInput, ADragStartsOnlyWhenThePointerLeavesThePressedItemLateEnough)
{
    Files(6);
    auto& edit = list_->EditingStandIn();
    list_->SetEditing(&edit);
    struct Case {
        int64_t ms;
        bool drags;
    };
    for (const Case& c : {Case{310, true}, Case{290, false}, Case{-1000, false}}) {
        list_->AllSelect(true);
        edit.calls.clear();
        Press(Cell(1));
        if (c.ms < 0) clock_.SetNow(clock_.Now().addMSecs(c.ms)); // the clock went back (midnight)
        else clock_.Advance(c.ms);
        Move(Cell(1) + QPoint(3, 0), Qt::LeftButton); // still on its item
        Move(Cell(2), Qt::LeftButton);
        Move(Cell(3), Qt::LeftButton);
        EXPECT_EQ(edit.Count("StartDrag"), c.drags ? 1 : 0) << c.ms;
        Release(Cell(3));
        // After a drag the release selects nothing; otherwise the pressed item alone.
        EXPECT_EQ(list_->SelCount, c.drags ? 6 : 1) << c.ms;
        clock_.Advance(5000);
    }
}

// ---------------------------------------------------------------- band

TEST_F(PicListInput, TheBandSelectsTheCoresItTouchesAndCtrlTogglesThem)
{
    Files(15);
    list_->AllSelect(false);
    const QImage before = Surface();
    Press(QPoint(5, 5));
    Move(QPoint(300, 40), Qt::LeftButton);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_NE(Surface(), before);
    Move(QPoint(140, 40), Qt::LeftButton);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{0, 1}));
    Release(QPoint(140, 40));
    // The band is gone: the surface is what a repaint draws.
    const QImage after = Surface();
    list_->ListReView(true);
    EXPECT_EQ(after, Surface());

    list_->AllSelect(false);
    list_->SetSel(FID(1), true);
    Press(QPoint(5, 5), Qt::ControlModifier);
    Move(QPoint(300, 40), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{0, 2}));
    Move(QPoint(140, 40), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(Selected(), std::vector<int32_t>{0});
    Release(QPoint(140, 40));

    // A band short of the first core squares covers no column.
    EXPECT_TRUE(list_->BandItems(0, 0, 30, 300).empty());
    EXPECT_EQ(list_->BandItems(5, 5, 300, 40), (std::vector<int32_t>{0, 1, 2}));
    // Columns beyond the last one are not taken.
    EXPECT_EQ(list_->BandItems(400, 5, 2000, 40), std::vector<int32_t>{4});
}

// ---------------------------------------------------------------- hovering

TEST_F(PicListInput, HoveringAMarkShowsItsPointerAndTheTipNamesTheFileOrItsTitle)
{
    Files(2, 1);
    SetInfo(FID(0), "memo", 0, "夏の題名");
    list_->RefreshMarks();
    Move(QPoint(80, 90));
    EXPECT_EQ(S()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(S()->toolTip().toStdString(), "00.png");
    Move(QPoint(18 + 25 + 2, 85 + 5)); // the title mark
    EXPECT_EQ(S()->toolTip().toStdString(), "夏の題名");
    Move(QPoint(50, 40));
    EXPECT_EQ(S()->cursor().shape(), Qt::ArrowCursor);
    Move(QPoint(450, 250));
    EXPECT_TRUE(S()->toolTip().isEmpty());
}

// ---------------------------------------------------------------- keys

TEST_F(PicListInput, ArrowsMoveAndSelectAsTheGridAllows)
{
    Files(8);
    ClickAt(Cell(3));
    heard_.Clear();
    Key(Qt::Key_Up); // first row, selected: nothing
    EXPECT_TRUE(heard_.clicks.empty());
    Key(Qt::Key_Down); // the next row is shorter: the last item
    EXPECT_EQ(list_->CrntIdx, 7);
    EXPECT_EQ(heard_.clicks, std::vector<int32_t>{FID(7)});
    Key(Qt::Key_Down); // last row, selected: stays
    EXPECT_EQ(list_->CrntIdx, 7);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{6, 7}));
    Key(Qt::Key_Home);
    EXPECT_EQ(Selected(), std::vector<int32_t>{0});
    Key(Qt::Key_End);
    EXPECT_EQ(list_->CrntIdx, 7);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(list_->CrntIdx, 2);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(list_->CrntIdx, 7);
    Key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(list_->SelCount, 0);
    Key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(Selected(), std::vector<int32_t>{7});
}

TEST_F(PicListInput, EnterOpensCtrlASelectsAllAndTheAppsKeyAsksForTheMenu)
{
    Files(10);
    ClickAt(Cell(7));
    heard_.Clear();
    Key(Qt::Key_Return);
    QTest::keyClick(S(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(heard_.Count("DblClick " + std::to_string(FID(7)) + " 0"), 2);
    Key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(list_->SelCount, 1);
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list_->SelCount, 10);
    Key(Qt::Key_Menu);
    EXPECT_EQ(heard_.events.back(), "RightClick " + std::to_string(FID(7)) + " 254 151");
    list_->CrntIdx = 2;
    Key(Qt::Key_Menu, Qt::ShiftModifier);
    EXPECT_EQ(heard_.events.back(), "RightClick " + std::to_string(FID(2)) + " 0 0");
    list_->DelAll();
    Key(Qt::Key_Menu);
    EXPECT_EQ(heard_.events.back(), "RightClick -1 0 0");
    heard_.Clear();
    Key(Qt::Key_Return);
    EXPECT_TRUE(heard_.events.empty());
}

TEST_F(PicListInput, TypingFindsNamesAndTheSameLetterLaterMovesOn)
{
    const int32_t DID = Folder("p");
    for (const char* n : {"apple.png", "Banana.png", "beach.png", "bird.png", "cat.png"}) x_.Put(std::string("p\\") + n, "x");
    list_->AddDir(DID);
    Key(Qt::Key_B);
    EXPECT_EQ(list_->Item(list_->CrntIdx).ItemName, "Banana.png");
    clock_.Advance(300);
    Key(Qt::Key_E); // "BE" within the second, from the current item on
    EXPECT_EQ(list_->Item(list_->CrntIdx).ItemName, "beach.png");
    clock_.Advance(1200);
    Key(Qt::Key_B);
    EXPECT_EQ(list_->Item(list_->CrntIdx).ItemName, "bird.png");
    clock_.Advance(1200);
    Key(Qt::Key_B); // wraps to the top
    EXPECT_EQ(list_->Item(list_->CrntIdx).ItemName, "Banana.png");
    clock_.Advance(1200);
    QTest::keyClick(S(), Qt::Key_1, Qt::KeypadModifier);
    EXPECT_EQ(beeper_.Count(), 0);
    Key(Qt::Key_Z);
    EXPECT_EQ(beeper_.Count(), 1);
    EXPECT_EQ(list_->Item(list_->CrntIdx).ItemName, "Banana.png");
}

TEST_F(PicListInput, F6ToF9JumpAlongRunsOfEqualKeys)
{
    const int32_t DID = Folder("p");
    const int sizes[] = {10, 20, 20, 30, 30};
    for (int i = 0; i < 5; ++i) x_.Put("p\\" + std::to_string(i) + ".png", std::string(static_cast<size_t>(sizes[i]), 'x'));
    list_->AddDir(DID);
    list_->SetSortKey(2);
    list_->CrntIdx = 0;
    Key(Qt::Key_F6);
    EXPECT_EQ(list_->CrntIdx, 1);
    Key(Qt::Key_F6);
    EXPECT_EQ(list_->CrntIdx, 3);
    Key(Qt::Key_F6);
    EXPECT_EQ(list_->CrntIdx, 3);
    EXPECT_EQ(beeper_.Count(), 1);
    Key(Qt::Key_F7);
    EXPECT_EQ(list_->CrntIdx, 2);
    Key(Qt::Key_F9);
    EXPECT_EQ(list_->CrntIdx, 1);
    Key(Qt::Key_F8);
    EXPECT_EQ(list_->CrntIdx, 2);
}
