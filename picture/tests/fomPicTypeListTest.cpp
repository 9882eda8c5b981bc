/*
 * Drives the picture-type list, the type editor and the pattern box with key and mouse events,
 * then checks the widgets and the tables behind them. The fixture refills the shared tables and
 * routes message boxes to a scripted one. A dialog test queues a script with WhenShown, opens the
 * form with View or Edit, and asserts afterwards on what the script copied into locals. A nested
 * dialog needs its OnModal handler armed before the click that opens it. The editor tests work on
 * the shared row EditPicType, which OK changes and cancelling leaves alone.
 */
#include "fomPicTypeList.h"

#include "PicTypeTestSupport.h"
#include "SystemServices.h"
#include "fomPicTypeEdit.h"
#include "fomTextInput.h"
#include "modDataBase.h"
#include "modPicTypeCtrl.h"
#include "modProgramCtrl.h"

#include "../../common/tests/FormTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The default tables, a separator program among them, and scripted message boxes.
class PicTypeDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests delete, reorder and add rows in shared tables, so both tables start afresh
        // each time. The order of the two AddProgram calls also matters, as it decides which id
        // each program gets.
        picture_test::DefaultTypes();
        InitProgramTable(DataBase);
        ProgramRec sep;
        InitProgramRec(sep);
        // A title of just "-" makes the row a separator. Having one in the table pulls ids and row
        // numbers apart: the next program has id 103 but stands at row 4 of the editor's program
        // list, so a mix-up of the two shows in the tests below.
        sep.ProgTitle = "-";
        AddProgram(sep); // 102, never listed in the edit dialog
        ProgramRec gimp;
        InitProgramRec(gimp);
        gimp.ProgTitle = "GIMP";
        gimp.ProgPath = "gimp";
        AddProgram(gimp); // 103
        platform::SetMessageBoxService(&box);
    }
    // The service was given the address of box, a member of the fixture. It has to be let go
    // before the fixture is destroyed, or a later message box would reach a dead object.
    void TearDown() override { platform::SetMessageBoxService(nullptr); }

    // Copies the lines in display order, so a script can keep what a list held at one step after
    // the widget has been refilled.
    static QStringList Texts(const QListWidget* l)
    {
        QStringList out;
        for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
        return out;
    }
    static std::vector<int32_t> Types()
    {
        // The returned count, not the size of the vector, tells how many ids are valid.
        // ListPicType runs as the argument of resize, so ids is filled before it is cut to that
        // count. The ids come in table order, which is how the tests see a move or a deletion.
        std::vector<int32_t> ids;
        ids.resize(static_cast<size_t>(ListPicType(ids)));
        return ids;
    }

    // Answers are queued by the test and the calls are recorded in order, across every form opened
    // in that test. The OK-only refusals in the add test come without a queued answer.
    platform::ScriptedMessageBox box;
};

// toStdString gives UTF-8, so the result can be compared directly with the Japanese literals.
std::string S(const QString& q) { return q.toStdString(); }

// Answers the pattern box with text (typed over the preset) and notes what it showed.
struct SfxAnswer {
    // Overwritten each time the box opens, so after several rounds they describe the last one
    // only.
    std::string title, prompt, preset;
    void Arm(QWidget* outer, const QString& text, bool ok = true)
    {
        // Arm only registers the handler and returns, so text and ok are captured by value. The
        // SfxAnswer itself is captured by pointer and has to outlive the box.
        formtest::OnModal(
            [this, text, ok](QWidget* w) {
                auto* in = dynamic_cast<fomTextInput*>(w);
                // A failed ASSERT returns from this lambda only; the test around it goes on.
                ASSERT_NE(in, nullptr);
                title = S(in->windowTitle());
                prompt = S(in->lblMes->text());
                preset = S(in->txtText->text());
                formtest::SaveShot(in, "fomPicTypeEdit-sfx");
                // Without the selection the keys would go into the preset at the caret, and an
                // edit of "*.jpeg" would end up holding the old and the new pattern together.
                in->txtText->selectAll();
                QTest::keyClicks(in->txtText, text);
                (ok ? in->cmdExit : in->cmdCancel)->click();
            },
            outer);
    }
};

} // namespace

TEST_F(PicTypeDialogs, ListShowsEveryTypeTickedByItsFlagAndUntickingActsAtOnce)
{
    // Switched off in the table before the dialog exists, so the third entry must come up unticked
    // and the other five ticked.
    SetPicTypeEnabled(3, 0);
    fomPicTypeList f;
    QStringList names;
    std::vector<bool> ticked;
    // The starting values are the opposite of what is expected, so a script that does not run
    // fails the test instead of passing it by chance.
    bool addShown = true, delShown = true, exitDefault = false;
    std::string caption, note1, note2;
    int32_t enabledBeforeEsc = -1;
    // The four buttons that follow the selection, compared as one value. Enabled and visible are
    // separate matters: Delete counts as enabled in the first state although it is still hidden.
    struct State {
        bool edit, del, up, down;
        bool operator==(const State&) const = default;
    };
    auto state = [&] { return State{f.cmdEdit->isEnabled(), f.cmdDel->isEnabled(), f.cmdUp->isEnabled(), f.cmdDown->isEnabled()}; };
    State first{}, last{}, none{};
    formtest::WhenShown(&f, [&] {
        caption = S(f.windowTitle());
        names = Texts(f.lstPicTypeList);
        for (int i = 0; i < f.lstPicTypeList->count(); ++i) ticked.push_back(f.lstPicTypeList->item(i)->checkState() == Qt::Checked);
        addShown = f.cmdAdd->isVisible();
        delShown = f.cmdDel->isVisible();
        exitDefault = f.cmdExit->isDefault();
        note1 = S(f.Label1->text());
        note2 = S(f.Label2->text());
        first = state();
        formtest::SaveShot(&f, "fomPicTypeList");
        // On the last row Down goes off and Up comes on, the reverse of the first row.
        f.lstPicTypeList->setCurrentRow(f.lstPicTypeList->count() - 1);
        last = state();
        // clearSelection leaves the current row where it was. All four buttons must go off
        // nevertheless, so they have to follow the selection and not currentRow.
        f.lstPicTypeList->clearSelection();
        none = state();
        // Space on the first entry unticks it: the table changes before the dialog closes.
        f.lstPicTypeList->setCurrentRow(0);
        QTest::keyClick(f.lstPicTypeList, Qt::Key_Space);
        enabledBeforeEsc = GetPicTypeEnabled(1);
        // Esc closes the dialog but takes nothing back: type 1 is still off after View returns.
        QTest::keyClick(f.lstPicTypeList, Qt::Key_Escape);
    });
    f.View();

    EXPECT_EQ(caption, "ファイルタイプの設定");
    EXPECT_EQ(names, (QStringList{QString::fromUtf8("Bitmap イメージ"), QString::fromUtf8("JPEG イメージ"),
                                  QString::fromUtf8("GIFF イメージ"), QString::fromUtf8("ICON イメージ"),
                                  QString::fromUtf8("TIFF イメージ"), QString::fromUtf8("PNG イメージ")}));
    EXPECT_EQ(ticked, (std::vector<bool>{true, true, false, true, true, true}));
    EXPECT_FALSE(addShown);
    EXPECT_FALSE(delShown);
    EXPECT_TRUE(exitDefault);
    EXPECT_EQ(note1, "※1 左のチェックを外すと無効になります。");
    EXPECT_EQ(note2, "※2 対応する拡張子が重複する場合、上位にあるものが有効になります。");
    EXPECT_EQ(first, (State{true, true, false, true}));
    EXPECT_EQ(last, (State{true, true, true, false}));
    EXPECT_EQ(none, (State{false, false, false, false}));
    EXPECT_EQ(enabledBeforeEsc, 0);
    EXPECT_EQ(GetPicTypeEnabled(1), 0);
    EXPECT_FALSE(f.isVisible());
    // The unticked type no longer takes its files.
    std::vector<int32_t> ids;
    EXPECT_EQ(ListPicTypesOfFile(ids, "C:\\a.bmp"), 0);
}

TEST_F(PicTypeDialogs, UpAndDownSwapNeighboursAndFollowTheMovedType)
{
    fomPicTypeList f;
    int current = -1;
    formtest::WhenShown(&f, [&] {
        // Type 2 starts at row 1. The order goes 1 2 3, then 1 3 2, then 1 3 4 2, and Up brings it
        // back to 1 3 2 4. This works only if the current row moves along with the type; were it
        // to stay at row 1, the three clicks would end at 2 1 3.
        f.lstPicTypeList->setCurrentRow(1);
        QTest::mouseClick(f.cmdDown, Qt::LeftButton);
        QTest::mouseClick(f.cmdDown, Qt::LeftButton);
        QTest::mouseClick(f.cmdUp, Qt::LeftButton);
        current = f.lstPicTypeList->currentRow();
        QTest::mouseClick(f.cmdExit, Qt::LeftButton);
    });
    f.View();
    EXPECT_EQ(Types(), (std::vector<int32_t>{1, 3, 2, 4, 5, 6}));
    EXPECT_EQ(current, 2);
}

TEST_F(PicTypeDialogs, AddAndDeleteAreRevealedOnlyByARightPressWithShiftAndCtrl)
{
    fomPicTypeList f;
    std::vector<bool> shown;
    formtest::WhenShown(&f, [&] {
        // The first four each miss the right gesture by one point: no Ctrl, no Shift, Alt as well,
        // the wrong button. The right one has to come last, since once the buttons are out a later
        // press could not show that it reveals nothing.
        const std::pair<Qt::MouseButton, Qt::KeyboardModifiers> presses[] = {
            {Qt::RightButton, Qt::ShiftModifier},
            {Qt::RightButton, Qt::ControlModifier},
            {Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier},
            {Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier},
            {Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier},
        };
        for (const auto& [button, mods] : presses) {
            QTest::mousePress(f.cmdEdit, button, mods);
            QTest::mouseRelease(f.cmdEdit, button, mods);
            // A left click opens the editor: close it.
            shown.push_back(f.cmdAdd->isVisible() && f.cmdDel->isVisible());
        }
        formtest::SaveShot(&f, "fomPicTypeList-revealed");
        f.cmdExit->click();
    });
    // The left click with Shift and Ctrl is a plain click: it opens the editor, cancelled here.
    formtest::OnModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); }, &f);
    // The script and the handler for the editor are both in place by now. The script runs inside
    // View, and rejecting the editor that the fourth press opens lets its loop go on to the fifth.
    f.View();
    EXPECT_EQ(shown, (std::vector<bool>{false, false, false, false, true}));

    // The next opening hides them again.
    bool again = true;
    // The same form object is opened a second time, so the buttons have to be hidden on opening
    // and not just on construction. A script serves one opening and is queued anew for the next.
    formtest::WhenShown(&f, [&] {
        again = f.cmdAdd->isVisible();
        f.cmdExit->click();
    });
    f.View();
    EXPECT_FALSE(again);
}

TEST_F(PicTypeDialogs, DeleteKeyAsksAndDeletesEvenWhileTheButtonIsHidden)
{
    fomPicTypeList f;
    // Used up in this order: the first Delete press gets No, the second Yes.
    box.Answer(platform::vbNo);
    box.Answer(platform::vbYes);
    QStringList afterNo, afterYes;
    bool hidden = false;
    formtest::WhenShown(&f, [&] {
        hidden = !f.cmdDel->isVisible();
        f.lstPicTypeList->setCurrentRow(0);
        QTest::keyClick(f.lstPicTypeList, Qt::Key_Delete);
        afterNo = Texts(f.lstPicTypeList);
        // After No the row is still selected, so the key can be pressed again without choosing it
        // anew.
        QTest::keyClick(f.lstPicTypeList, Qt::Key_Delete);
        afterYes = Texts(f.lstPicTypeList);
        f.cmdExit->click();
    });
    f.View();
    EXPECT_TRUE(hidden);
    ASSERT_EQ(box.Calls().size(), 2u);
    EXPECT_EQ(box.Calls()[0].text, "\"Bitmap イメージ\" を削除します。宜しいですか？");
    EXPECT_EQ(box.Calls()[0].style, platform::vbYesNo); // no icon, Yes the default
    EXPECT_EQ(box.Calls()[0].title, "Kavrel");
    EXPECT_EQ(afterNo.size(), 6);
    EXPECT_EQ(afterYes.size(), 5);
    // Deleting type 1 does not renumber the others; they keep their ids 2 to 6.
    EXPECT_EQ(Types(), (std::vector<int32_t>{2, 3, 4, 5, 6}));
    // With nothing selected the key asks nothing.
    formtest::WhenShown(&f, [&] {
        f.lstPicTypeList->clearSelection();
        QTest::keyClick(f.lstPicTypeList, Qt::Key_Delete);
        f.cmdExit->click();
    });
    f.View();
    // The calls add up over both openings, so two still means that the last key press asked
    // nothing.
    EXPECT_EQ(box.Calls().size(), 2u);
}

TEST_F(PicTypeDialogs, EditOpensTheEditorOnTheSelectedTypeAndStoresItsOK)
{
    fomPicTypeList f;
    std::string caption, name, std;
    bool readOnly = false;
    QStringList programs, sfx;
    formtest::WhenShown(&f, [&] {
        f.lstPicTypeList->setCurrentRow(1);
        // Armed before Edit is clicked, because that click returns only when the editor has been
        // closed.
        formtest::OnModal(
            [&](QWidget* w) {
                auto* e = dynamic_cast<fomPicTypeEdit*>(w);
                ASSERT_NE(e, nullptr);
                caption = S(e->windowTitle());
                name = S(e->txtCaption->text());
                readOnly = e->txtCaption->isReadOnly();
                std = S(e->cboProgram->currentText());
                programs = Texts(e->lstProgram);
                sfx = Texts(e->lstSfx);
                formtest::SaveShot(e, "fomPicTypeEdit");
                // Takes out "*.jpe", the third pattern. The count read back from the table below
                // drops from 3 to 2 only if the editor's OK reaches the stored row.
                e->lstSfx->setCurrentRow(2);
                e->cmdSfxDel->click();
                e->cmdExit->click();
            },
            &f);
        QTest::mouseClick(f.cmdEdit, Qt::LeftButton);
        f.cmdExit->click();
    });
    f.View();
    EXPECT_EQ(caption, "ファイルタイプの設定");
    EXPECT_EQ(name, "JPEG イメージ");
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(std, "（ビュアー）");
    EXPECT_EQ(programs, (QStringList{QString::fromUtf8("（Windows標準）"), QString::fromUtf8("（ビュアー）"),
                                     QString::fromUtf8("Kavrel レタッチ"), QString::fromUtf8("ペイント"), "GIMP"}));
    EXPECT_EQ(sfx, (QStringList{"*.jpg", "*.jpeg", "*.jpe"}));
    PicTypeRec jpeg;
    ASSERT_EQ(GetPicType(jpeg, 2), 0);
    EXPECT_EQ(jpeg.nSfx, 2);
}

TEST_F(PicTypeDialogs, AddMakesANewTypeFromTheEditor)
{
    fomPicTypeList f;
    SfxAnswer answer;
    std::vector<std::string> refusals;
    bool editable = false;
    formtest::WhenShown(&f, [&] {
        // Add starts hidden, so the gesture that reveals it has to come before the click on it.
        QTest::mousePress(f.cmdEdit, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier);
        QTest::mouseRelease(f.cmdEdit, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier);
        formtest::OnModal(
            [&](QWidget* w) {
                auto* e = dynamic_cast<fomPicTypeEdit*>(w);
                ASSERT_NE(e, nullptr);
                editable = !e->txtCaption->isReadOnly();
                // Neither a name nor a pattern yet: OK refuses, naming what is missing.
                e->cmdExit->click();
                e->txtCaption->insert(QString::fromUtf8("WebP イメージ")); // typed as an input method would
                // The checks run one at a time, the name first. The first OK reported only the
                // name although both were missing; now that there is a name, this one reports the
                // pattern.
                e->cmdExit->click();
                answer.Arm(e, " *.WEBP ");
                QTest::mouseClick(e->cmdSfxAdd, Qt::LeftButton);
                formtest::SaveShot(e, "fomPicTypeEdit-new");
                e->cmdExit->click();
            },
            &f);
        QTest::mouseClick(f.cmdAdd, Qt::LeftButton);
        f.cmdExit->click();
    });
    f.View();
    EXPECT_TRUE(editable);
    ASSERT_EQ(box.Calls().size(), 2u);
    EXPECT_EQ(box.Calls()[0].text, "種類の名前が入力されていません");
    EXPECT_EQ(box.Calls()[1].text, "拡張子が登録されていません");
    for (const auto& c : box.Calls()) EXPECT_EQ(c.style, platform::vbExclamation | platform::vbOKOnly);
    EXPECT_EQ(answer.title, "拡張子の編集");
    EXPECT_EQ(answer.prompt, "拡張子を編集して下さい。\r\nワイルドカード(*,?)を使用して指定します。（例 *.bmp）");
    EXPECT_EQ(answer.preset, "");
    PicTypeRec added;
    // The new type gets id 100, well apart from the default types 1 to 6, and goes to the end of
    // the order.
    ASSERT_EQ(GetPicType(added, 100), 0);
    EXPECT_EQ(added.TypeName, "WebP イメージ");
    EXPECT_EQ(added.StdProg, 0); // left at the first program
    // NoProgs holds the programs that are not offered, so a count of zero means that every program
    // was left ticked.
    EXPECT_EQ(added.nNoProg, 0);
    ASSERT_EQ(added.nSfx, 1);
    // Typed as " *.WEBP ": the blanks went when the pattern was tidied, the capitals when the row
    // was stored.
    EXPECT_EQ(added.SfxList[0], "*.webp");
    EXPECT_EQ(Types().back(), 100);
}

TEST(PicTypeSfx, TidyingCutsBlanksAndLeadingFullStops)
{
    // Blanks and full stops are cut from the front in any mixture until another character comes,
    // so " . .jpg" gives "jpg" and ". *.x " gives "*.x". At the end only blanks go, so "a." keeps
    // its stop. Inner blanks and the case of the letters stay.
    const std::pair<const char*, const char*> cases[] = {
        {" *.BMP ", "*.BMP"}, {".bmp", "bmp"}, {" . .jpg", "jpg"}, {"..", ""}, {"   ", ""}, {"", ""},
        {"*.a b", "*.a b"},   {"a.", "a."},     {". *.x ", "*.x"},  {"\xE3\x80\x80*.bmp", "\xE3\x80\x80*.bmp"}, // a full-width blank stays
    };
    // The quotes make leading and trailing blanks visible in a failure message.
    for (const auto& [in, out] : cases) EXPECT_EQ(TidyPicTypeSfx(in), out) << '"' << in << '"';
}

namespace {

// A type edited directly: the editor over EditPicType.
class PicTypeEditor : public PicTypeDialogs {
protected:
    void SetUp() override
    {
        PicTypeDialogs::SetUp();
        EditPicType = picture_test::TypeRow(2, "JPEG イメージ", {"*.jpg", "*.jpeg", "*.jpe"});
        // The standard program is 100, and 101 is the one not offered. nNoProg tells how many
        // entries of NoProgs count; the array is given more room than that.
        EditPicType.StdProg = 100;
        EditPicType.nNoProg = 1;
        EditPicType.NoProgs.ReDim(2);
        EditPicType.NoProgs[0] = 101;
    }
};

} // namespace

TEST_F(PicTypeEditor, PatternsAddEditAndDelete)
{
    fomPicTypeEdit e;
    SfxAnswer a;
    struct Step {
        QStringList list;
        int current;
    };
    std::vector<Step> steps;
    auto note = [&] { steps.push_back({Texts(e.lstSfx), e.lstSfx->currentRow()}); };
    formtest::WhenShown(&e, [&] {
        note();
        // An existing pattern in other letters: selected, nothing added.
        a.Arm(&e, "*.JPE");
        // Patterns are compared without regard to case: "*.JPE" finds "*.jpe" at row 2, which
        // becomes current.
        e.cmdSfxAdd->click();
        note();
        // Cancelled or empty after tidying: nothing.
        a.Arm(&e, "x", false);
        e.cmdSfxAdd->click();
        a.Arm(&e, " . ");
        e.cmdSfxAdd->click();
        note();
        // Changed into another entry's pattern: the changed one goes, the other is selected.
        e.lstSfx->setCurrentRow(0);
        a.Arm(&e, "*.JPEG");
        // "*.jpg" at row 0 becomes "*.JPEG", which matches the "*.jpeg" next to it. Row 0 is
        // dropped, the existing entry moves up into its place and is current, with its own letters
        // kept.
        e.cmdSfxEdit->click();
        note();
        // A plain change replaces the text, letters as typed.
        a.Arm(&e, ".JFIF");
        e.cmdSfxEdit->click();
        note();
        // Deleting the last selects the new last.
        e.lstSfx->setCurrentRow(1);
        // Two patterns are left and row 1 goes, so the selection falls back to row 0.
        e.cmdSfxDel->click();
        note();
        e.cmdExit->click();
    });
    EXPECT_EQ(e.Edit(), 0);
    // Stops here on a wrong count, as the lines below index into steps.
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[0].list, (QStringList{"*.jpg", "*.jpeg", "*.jpe"}));
    EXPECT_EQ(steps[0].current, 0);
    EXPECT_EQ(steps[1].list, steps[0].list);
    EXPECT_EQ(steps[1].current, 2);
    EXPECT_EQ(steps[2].list, steps[0].list);
    EXPECT_EQ(steps[3].list, (QStringList{"*.jpeg", "*.jpe"}));
    EXPECT_EQ(steps[3].current, 0);
    EXPECT_EQ(steps[4].list, (QStringList{"JFIF", "*.jpe"}));
    // Left by the last box opened, the one that took ".JFIF": an edit starts from the current
    // pattern, while adding starts empty.
    EXPECT_EQ(a.preset, "*.jpeg");
    EXPECT_EQ(steps[5].list, QStringList{"JFIF"});
    EXPECT_EQ(steps[5].current, 0);
    ASSERT_EQ(EditPicType.nSfx, 1);
    EXPECT_EQ(EditPicType.SfxList[0], "JFIF"); // the table folds the letters when it stores the row
}

TEST_F(PicTypeEditor, StandardAndOfferedPrograms)
{
    fomPicTypeEdit e;
    std::string stdAtFirst, afterChoice, afterUntick;
    std::vector<bool> ticks;
    formtest::WhenShown(&e, [&] {
        stdAtFirst = S(e.cboProgram->currentText());
        // Rows 0 to 4 stand for programs 0, 1, 100, 101 and 103. Only row 3 is unticked, matching
        // the single entry 101 in NoProgs.
        for (int i = 0; i < e.lstProgram->count(); ++i) ticks.push_back(e.lstProgram->item(i)->checkState() == Qt::Checked);
        // Choosing ペイント as standard program ticks it.
        e.cboProgram->setFocus();
        // One step down leads from program 100 to 101, so the box also lists a program that is not
        // ticked at the time.
        QTest::keyClick(e.cboProgram, Qt::Key_Down);
        afterChoice = S(e.cboProgram->currentText());
        // Unticking the standard program gives the choice to the first.
        e.lstProgram->setCurrentRow(3);
        // Space toggles, so this also proves that the choice above ticked the row. Had it stayed
        // unticked, Space would tick it and 101 would be missing from NoProgs.
        QTest::keyClick(e.lstProgram, Qt::Key_Space);
        afterUntick = S(e.cboProgram->currentText());
        // GIMP unticked too: not offered.
        e.lstProgram->setCurrentRow(4);
        QTest::keyClick(e.lstProgram, Qt::Key_Space);
        e.cmdExit->click();
    });
    EXPECT_EQ(e.Edit(), 0);
    EXPECT_EQ(stdAtFirst, "Kavrel レタッチ");
    EXPECT_EQ(ticks, (std::vector<bool>{true, true, true, false, true}));
    EXPECT_EQ(afterChoice, "ペイント");
    EXPECT_EQ(afterUntick, "（Windows標準）");
    // 0 is the id of the first program, the one the choice fell back to.
    EXPECT_EQ(EditPicType.StdProg, 0);
    ASSERT_EQ(EditPicType.nNoProg, 2);
    EXPECT_EQ(EditPicType.NoProgs[0], 101);
    EXPECT_EQ(EditPicType.NoProgs[1], 103);
    EXPECT_EQ(EditPicType.nSfx, 3);
}

TEST_F(PicTypeEditor, CancelEscAndCloseKeepTheRow)
{
    const PicTypeRec before = EditPicType;
    // Three ways out without OK: the button, Esc pressed in a child widget, and closing the
    // window.
    const std::function<void(fomPicTypeEdit&)> ways[] = {
        [](fomPicTypeEdit& e) { e.cmdCancel->click(); },
        [](fomPicTypeEdit& e) { QTest::keyClick(e.lstSfx, Qt::Key_Escape); },
        [](fomPicTypeEdit& e) { e.close(); },
    };
    for (const auto& way : ways) {
        fomPicTypeEdit e;
        formtest::WhenShown(&e, [&] {
            e.lstSfx->setCurrentRow(0);
            // Changes the list first, so that there is something to throw away. The row is shared
            // by all three rounds, so a change that got through would show in the rounds after it
            // as well.
            e.cmdSfxDel->click();
            way(e);
        });
        EXPECT_EQ(e.Edit(), -1);
        EXPECT_EQ(EditPicType, before);
    }
}
