/*
 * Drives the dialog that chooses keywords for files with simulated clicks and keys, and checks the
 * set, the count and the result it hands back. Edit does not return until the dialog closes, so
 * each test first arms a function with WhenShown; that function acts, copies what the widgets show
 * into locals and closes the dialog, and the checks on them follow Edit. In the fixture's
 * catalogue keywords 0 to 2 belong to 種類 and 3 to 6 to 内容. Position 0 of the class box means all
 * classes, so class 0 sits at position 1.
 */
#include "fomKeyWordEdit.h"

#include "KeyWordTestSupport.h"
#include "fomKeyWordSetup.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

using namespace kwtest;

namespace {

class KeyWordEdit : public KeyWordDialogs {
protected:
    // Ticks or unticks the row of that name with a click on its tick box.
    static void Tick(fomKeyWordEdit& f, const char* name)
    {
        // The name must match exactly one row. A failed assertion leaves this helper alone; the
        // calling test goes on.
        const auto found = f.lstKeyWord->findItems(QString::fromUtf8(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        const QRect r = f.lstKeyWord->visualItemRect(found[0]);
        // The tick box sits at the row's left end.
        QTest::mouseClick(f.lstKeyWord->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
    }
};

} // namespace

TEST_F(KeyWordEdit, OpensOnAllKeywordsWithTheSetTickedAndChangeChosen)
{
    fomKeyWordEdit f;
    std::string caption, lblB, lblK, lblM, crnt;
    std::vector<std::string> classes, all, tickedAll, shown, tickedShown, captions;
    bool changeChosen = false, okDefault = false;
    int row = -1;
    formtest::WhenShown(&f, [&] {
        caption = S(f.windowTitle());
        classes = Texts(f.cboBunrui);
        crnt = S(f.cboBunrui->currentText());
        all = Texts(f.lstKeyWord);
        tickedAll = Ticked(f.lstKeyWord);
        row = f.lstKeyWord->currentRow();
        lblB = S(f.lblBunrui->text());
        lblK = S(f.lblKeyWord->text());
        lblM = S(f.lblEditType->text());
        changeChosen = f.optEditType[0]->isChecked();
        okDefault = f.cmdOK->isDefault();
        for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{f.optEditType[0], f.optEditType[1], f.cmdKeyWordSetup,
                                                                         f.cmdOK, f.cmdCancel})
            captions.push_back(S(b->text()));
        formtest::SaveShot(&f, "fomKeyWordEdit");
        ChooseClass(f, 2);
        shown = Texts(f.lstKeyWord);
        tickedShown = Ticked(f.lstKeyWord);
        // Each change of class fills the list again and sets its ticks. Going through all the
        // positions shows that this filling is not mistaken for ticking by the user.
        ChooseClass(f, 1);
        ChooseClass(f, 0);
        QTest::keyClick(f.cboBunrui, Qt::Key_Return); // the default button confirms
    });
    // Deliberately not in ID order: 3 before 0 has to survive the dialog.
    std::vector<int32_t> keys = {3, 0};
    int32_t n = 2;
    // Starts true, so the false checked below must have been written by Edit.
    bool init = true;
    EXPECT_EQ(f.Edit(keys, n, init, "3 個のファイル"), 0);
    // Filling the lists never changed the set.
    EXPECT_EQ(keys, (std::vector<int32_t>{3, 0}));
    EXPECT_EQ(n, 2);
    EXPECT_FALSE(init);
    EXPECT_EQ(caption, "キーワードの編集 - 3 個のファイル");
    EXPECT_EQ(classes, (std::vector<std::string>{"（すべて）", "種類", "内容"}));
    EXPECT_EQ(crnt, "（すべて）");
    EXPECT_EQ(all, (std::vector<std::string>{"写真", "絵画", "漫画", "人物", "動物", "植物", "建物"}));
    EXPECT_EQ(tickedAll, (std::vector<std::string>{"写真", "人物"}));
    EXPECT_EQ(row, 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"人物", "動物", "植物", "建物"}));
    EXPECT_EQ(tickedShown, (std::vector<std::string>{"人物"}));
    EXPECT_EQ(lblB, "分類(&J)：");
    EXPECT_EQ(lblK, "ｷｰﾜｰﾄﾞ(&K)：");
    EXPECT_EQ(lblM, "編集方法(&M)：");
    EXPECT_TRUE(changeChosen);
    EXPECT_TRUE(okDefault);
    EXPECT_EQ(captions, (std::vector<std::string>{"変更", "追加", "編集(&E)...", "戻る", "キャンセル"}));
}

TEST_F(KeyWordEdit, TicksShapeTheSetAndTheChoiceTheResult)
{
    struct Case {
        const char* what;
        std::function<void(fomKeyWordEdit&)> act;
        int32_t result;
        std::vector<int32_t> keys;
    };
    // Each case starts from {3, 0}. Ticking appends the ID at the end and unticking takes it out,
    // so the order tells what was done. The result is 0 for 変更, 1 for 追加 and -1 for each way of
    // giving up.
    const std::vector<Case> cases = {
        {"untouched", [](fomKeyWordEdit& f) { f.cmdOK->click(); }, 0, {3, 0}},
        {"3 unticked and ticked again goes to the end",
         [](fomKeyWordEdit& f) {
             // 人物 is keyword 3, so the set goes from {3, 0} to {0} and then to {0, 3}.
             ChooseClass(f, 2);
             Tick(f, "人物");
             Tick(f, "人物");
             f.cmdOK->click();
         },
         0, {0, 3}},
        {"5 ticked and unticked stays out",
         [](fomKeyWordEdit& f) {
             Tick(f, "植物");
             Tick(f, "植物");
             f.cmdOK->click();
         },
         0, {3, 0}},
        {"ticks under two classes are kept in the order ticked",
         [](fomKeyWordEdit& f) {
             // 建物 is 6, 漫画 is 2 and 写真 is 0. The set grows to {3, 0, 6} and {3, 0, 6, 2}; 写真 was
             // ticked already, so its click takes 0 out and leaves {3, 6, 2}.
             ChooseClass(f, 2);
             Tick(f, "建物");
             ChooseClass(f, 1);
             Tick(f, "漫画");
             Tick(f, "写真");
             f.cmdOK->click();
         },
         0, {3, 6, 2}},
        {"Space on the current row ticks it",
         [](fomKeyWordEdit& f) {
             f.lstKeyWord->setFocus();
             // Row 1 of the full list is 絵画, keyword 1, which is not in the set yet and so is
             // appended.
             f.lstKeyWord->setCurrentRow(1);
             QTest::keyClick(f.lstKeyWord, Qt::Key_Space);
             f.cmdOK->click();
         },
         0, {3, 0, 1}},
        {"追加", [](fomKeyWordEdit& f) {
             QTest::mouseClick(f.optEditType[1], Qt::LeftButton);
             f.cmdOK->click();
         },
         1, {3, 0}},
        {"cancel after ticking", [](fomKeyWordEdit& f) {
             // Confirmed, these two clicks would give {3, 6}. The cancel must leave the caller's
             // vector alone, down to the spare 9.
             Tick(f, "写真");
             Tick(f, "建物");
             f.cmdCancel->click();
         },
         -1, {3, 0, 9}},
        {"Esc", [](fomKeyWordEdit& f) { QTest::keyClick(&f, Qt::Key_Escape); }, -1, {3, 0, 9}},
        {"close box", [](fomKeyWordEdit& f) { f.close(); }, -1, {3, 0, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fomKeyWordEdit f;
        formtest::WhenShown(&f, [&] { c.act(f); });
        // The spare entry past the count is no keyword of the set.
        std::vector<int32_t> keys = {3, 0, 9};
        int32_t n = 2;
        bool init = true;
        EXPECT_EQ(f.Edit(keys, n, init, ""), c.result);
        // Confirming cuts the vector down to the set, so its size is the count. Giving up leaves
        // three entries with a count of 2, so the size cannot serve as the expected count there.
        if (c.result < 0) {
            EXPECT_EQ(n, 2);
        } else {
            EXPECT_EQ(n, static_cast<int32_t>(c.keys.size()));
        }
        EXPECT_EQ(keys, c.keys);
        EXPECT_FALSE(init);
        // An empty description drops the dash from the caption as well.
        EXPECT_EQ(S(f.windowTitle()), "キーワードの編集");
    }
}

TEST_F(KeyWordEdit, KeywordsDeletedInTheSetupLeaveTheSetAndTheMarksAtOnce)
{
    struct Case {
        const char* what;
        bool deleteOne;
        std::vector<std::string> callsBeforeClosing;
        std::vector<int32_t> keysIfConfirmed;
    };
    const std::vector<Case> cases = {
        {"keyword 0 deleted", true, {"RefreshMarks"}, {3}},
        {"nothing changed", false, {}, {3, 0}},
    };
    // The setup deletes from the catalogue at once, so both ways of closing the edit dialog are
    // run to see what a cancel still holds back.
    for (bool confirm : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (confirm ? ", confirmed" : ", cancelled"));
            // The case before may have deleted keyword 0, so each one starts from a fresh
            // catalogue.
            Reset();
            if (c.deleteOne) box.Answer(platform::vbYes);
            fomKeyWordEdit f;
            std::vector<std::string> calls;
            std::vector<std::string> ticked, all;
            formtest::WhenShown(&f, [&] {
                // Armed before the click, because the click does not return until the setup has
                // closed. The lines after the click therefore already see what the setup changed.
                formtest::OnModal(
                    [&](QWidget* w) {
                        auto* setup = dynamic_cast<fomKeyWordSetup*>(w);
                        ASSERT_NE(setup, nullptr);
                        if (c.deleteOne) {
                            setup->lstKeyWord->setFocus();
                            setup->lstKeyWord->setCurrentRow(0); // 写真
                            QTest::keyClick(setup->lstKeyWord, Qt::Key_Delete);
                        }
                        setup->cmdOK->click();
                    },
                    &f);
                QTest::mouseClick(f.cmdKeyWordSetup, Qt::LeftButton);
                // Read while the dialog is still open. The same list is compared again after Edit,
                // which shows that closing adds no further refresh.
                calls = list.Names();
                ticked = Ticked(f.lstKeyWord);
                all = Texts(f.lstKeyWord);
                (confirm ? f.cmdOK : f.cmdCancel)->click();
            });
            std::vector<int32_t> keys = {3, 0};
            int32_t n = 2;
            bool init = false;
            EXPECT_EQ(f.Edit(keys, n, init, "a.jpg"), confirm ? 0 : -1);
            // Opening the setup is enough to turn this true; it happens also in the case where
            // nothing is deleted.
            EXPECT_TRUE(init);
            EXPECT_EQ(calls, c.callsBeforeClosing);
            EXPECT_EQ(list.Names(), c.callsBeforeClosing);
            // After a cancel the caller still has {3, 0}, even where keyword 0 has left the
            // catalogue.
            EXPECT_EQ(keys, confirm ? c.keysIfConfirmed : (std::vector<int32_t>{3, 0}));
            if (c.deleteOne) {
                EXPECT_EQ(all, (std::vector<std::string>{"絵画", "漫画", "人物", "動物", "植物", "建物"}));
                EXPECT_EQ(ticked, (std::vector<std::string>{"人物"}));
                // The first file held {3, 0, 5} and loses its 0; the other two did not have that
                // keyword.
                EXPECT_EQ(FileKeys(), (std::vector<std::vector<int32_t>>{{3, 5}, {6}, {4, 4}}));
            } else {
                EXPECT_EQ(ticked, (std::vector<std::string>{"写真", "人物"}));
            }
        }
    }
}

TEST_F(KeyWordEdit, AClassAddedInTheSetupIsOfferedAndADeletedOneGoes)
{
    fomKeyWordEdit f;
    std::vector<std::string> classes;
    std::string crnt;
    formtest::WhenShown(&f, [&] {
        ChooseClass(f, 2); // 内容, deleted in the setup
        formtest::OnModal(
            [&](QWidget* w) {
                auto* setup = dynamic_cast<fomKeyWordSetup*>(w);
                ASSERT_NE(setup, nullptr);
                // The new class moves up into position 2, where the deleted 内容 was chosen. Keeping
                // the old position would show 場所; the box has to go back to （すべて） instead.
                AddBunrui("場所");
                DeleteBunrui(1);
                setup->cmdOK->click();
            },
            &f);
        QTest::mouseClick(f.cmdKeyWordSetup, Qt::LeftButton);
        classes = Texts(f.cboBunrui);
        crnt = S(f.cboBunrui->currentText());
        f.cmdCancel->click();
    });
    std::vector<int32_t> keys;
    int32_t n = 0;
    bool init = false;
    EXPECT_EQ(f.Edit(keys, n, init, ""), -1);
    EXPECT_EQ(classes, (std::vector<std::string>{"（すべて）", "種類", "場所"}));
    EXPECT_EQ(crnt, "（すべて）");
}

TEST_F(KeyWordEdit, WithoutClassesOnlyAllIsOfferedAndNothingChosen)
{
    DataBase.Bunruis.Clear();
    fomKeyWordEdit f;
    std::vector<std::string> classes;
    // Set to other values than the expected ones, so that -1 and 0 must come from the dialog.
    int index = 0, rows = -1;
    formtest::WhenShown(&f, [&] {
        classes = Texts(f.cboBunrui);
        index = f.cboBunrui->currentIndex();
        rows = f.lstKeyWord->count();
        formtest::SaveShot(&f, "fomKeyWordEdit-noclass");
        f.cmdOK->click();
    });
    std::vector<int32_t> keys = {3};
    int32_t n = 1;
    bool init = true;
    EXPECT_EQ(f.Edit(keys, n, init, ""), 0);
    EXPECT_EQ(classes, (std::vector<std::string>{"（すべて）"}));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(rows, 0);
    // No row was listed, yet keyword 3 stays: the set is not gathered from the visible rows.
    EXPECT_EQ(keys, (std::vector<int32_t>{3}));
}
