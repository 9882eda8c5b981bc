/*
 * Drives the program list and the program editor with key and mouse events and checks the widgets,
 * the questions asked and the stored rows. The fixture rebuilds the program table and puts
 * scripted message boxes and a scripted file dialog in place. Scripts queued before View or Edit
 * do the work while the form is open, and the assertions follow once it has closed. List tests
 * read the table back by id, while editor tests go through the shared row EditProgramRec, which
 * only an accepted OK changes. Paths exist in two forms, the host's in the boxes and the programs'
 * own in the table.
 */
#include "fomProgramList.h"

#include "SystemServices.h"
#include "TestDrive.h"
#include "clsComDlg.h"
#include "fomProgramEdit.h"
#include "modDataBase.h"
#include "modProgramCtrl.h"

#include "../../common/tests/FormTestSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

std::string S(const QString& q) { return q.toStdString(); }

QStringList Texts(const QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
    return out;
}

// Gives the ids in table order, cut to the count that ListProgram returns. Programs 0 and 1 are
// included although the dialog does not list them.
std::vector<int32_t> Programs()
{
    std::vector<int32_t> ids;
    ids.resize(static_cast<size_t>(ListProgram(ids)));
    return ids;
}

// The default program table with two more programs, scripted message boxes and file dialog.
class ProgramDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitProgramTable(DataBase);
        // The title doubles as the path, which is why the editor shows the same word in both boxes
        // later on.
        for (const char* title : {"GIMP", "Krita"}) {
            ProgramRec r;
            InitProgramRec(r);
            r.ProgTitle = title;
            r.ProgPath = title;
            AddProgram(r); // 102, 103
        }
        platform::SetMessageBoxService(&box);
        SetFileDialogRunner(&files);
    }
    void TearDown() override
    {
        // Both services were given addresses of fixture members, so they are let go before the
        // fixture is destroyed.
        platform::SetMessageBoxService(nullptr);
        SetFileDialogRunner(nullptr);
    }

    platform::ScriptedMessageBox box;
    // Answers are queued, std::nullopt standing for a cancelled choice, and each request is
    // recorded, so a test can check what the dialog was offered.
    ScriptedFileDialog files;
};

} // namespace

TEST_F(ProgramDialogs, ListShowsTheExternalProgramsOnly)
{
    fomProgramList f;
    std::string caption;
    QStringList lines;
    QStringList captions;
    // Set to the opposite of what is expected, so a script that does not run cannot pass.
    bool up = true, down = false, edit = false, del = false;
    formtest::WhenShown(&f, [&] {
        caption = S(f.windowTitle());
        lines = Texts(f.lstProgramList);
        for (QPushButton* b : {f.cmdAdd, f.cmdEdit, f.cmdDel, f.cmdUp, f.cmdDown, f.cmdExit}) captions << b->text();
        up = f.cmdUp->isEnabled();
        down = f.cmdDown->isEnabled();
        edit = f.cmdEdit->isEnabled();
        del = f.cmdDel->isEnabled();
        formtest::SaveShot(&f, "fomProgramList");
        QTest::keyClick(f.lstProgramList, Qt::Key_Escape);
    });
    f.View();
    EXPECT_EQ(caption, "ソフトウェアの設定");
    // Programs 0 and 1 are left out, so list rows 0 to 3 stand for ids 100 to 103. The row numbers
    // used in the tests below rest on this.
    EXPECT_EQ(lines, (QStringList{QString::fromUtf8("Kavrel レタッチ"), QString::fromUtf8("ペイント"), "GIMP", "Krita"}));
    EXPECT_EQ(captions, (QStringList{QString::fromUtf8("追加(&N)..."), QString::fromUtf8("編集(&E)..."),
                                     QString::fromUtf8("削除(&R)"), QString::fromUtf8("↑"), QString::fromUtf8("↓"),
                                     QString::fromUtf8("戻る")}));
    // The dialog opens with the first line current, so Up is off while the other buttons are on.
    EXPECT_FALSE(up);
    EXPECT_TRUE(down);
    EXPECT_TRUE(edit);
    EXPECT_TRUE(del);
}

TEST_F(ProgramDialogs, DeletingTwoSelectedLinesAfterTheQuestion)
{
    fomProgramList f;
    box.Answer(platform::vbNo);
    box.Answer(platform::vbYes);
    QStringList afterNo, afterYes;
    int current = -1;
    formtest::WhenShown(&f, [&] {
        f.lstProgramList->setCurrentRow(1);
        // The Select flag adds row 3 and makes it current without dropping row 1. Row 2 between
        // them stays unselected, so deleting a range instead of the selected lines would show.
        f.lstProgramList->setCurrentRow(3, QItemSelectionModel::Select);
        QTest::mouseClick(f.cmdDel, Qt::LeftButton);
        afterNo = Texts(f.lstProgramList);
        // Both rows are chosen again, so the second round does not depend on what the refused
        // deletion left selected. This time the Delete key is used in place of the button; both
        // ask the same question.
        f.lstProgramList->setCurrentRow(1);
        f.lstProgramList->setCurrentRow(3, QItemSelectionModel::Select);
        QTest::keyClick(f.lstProgramList, Qt::Key_Delete);
        afterYes = Texts(f.lstProgramList);
        current = f.lstProgramList->currentRow();
        f.cmdExit->click();
    });
    f.View();
    ASSERT_EQ(box.Calls().size(), 2u);
    EXPECT_EQ(box.Calls()[0].text, "選択中のソフトウェアの登録を削除します。宜しいですか？");
    EXPECT_EQ(box.Calls()[0].style, platform::vbYesNo);
    EXPECT_EQ(afterNo.size(), 4);
    EXPECT_EQ(afterYes, (QStringList{QString::fromUtf8("Kavrel レタッチ"), "GIMP"}));
    // The old current line (the fourth) is gone: the first becomes current.
    EXPECT_EQ(current, 0);
    // Rows 1 and 3 were programs 101 and 103. The others keep their ids and their order.
    EXPECT_EQ(Programs(), (std::vector<int32_t>{0, 1, 100, 102}));
}

TEST_F(ProgramDialogs, UpAndDownMoveTheCurrentProgram)
{
    fomProgramList f;
    std::vector<bool> upEnabled;
    int current = -1;
    QStringList afterUpOnFirst;
    int currentAfterUpOnFirst = -1;
    formtest::WhenShown(&f, [&] {
        upEnabled.push_back(f.cmdUp->isEnabled());
        // Up on the first line (the button forced on) moves nothing and only refills.
        f.cmdUp->setEnabled(true);
        QTest::mouseClick(f.cmdUp, Qt::LeftButton);
        afterUpOnFirst = Texts(f.lstProgramList);
        currentAfterUpOnFirst = f.lstProgramList->currentRow();
        // Row 2 is program 102. Two moves up turn 100 101 102 103 into 102 100 101 103, and the
        // selection follows, so the second click moves the same program.
        f.lstProgramList->setCurrentRow(2);
        QTest::mouseClick(f.cmdUp, Qt::LeftButton);
        QTest::mouseClick(f.cmdUp, Qt::LeftButton);
        upEnabled.push_back(f.cmdUp->isEnabled());
        f.lstProgramList->setCurrentRow(3);
        const bool downOnLast = f.cmdDown->isEnabled();
        // The third entry is the state of Down on the last line, not of Up; it shares the vector
        // because it is expected to be false too.
        upEnabled.push_back(downOnLast);
        f.lstProgramList->setCurrentRow(1);
        // Program 100 at row 1 changes places with 101, giving 102 101 100 103, and becomes
        // current at row 2.
        QTest::mouseClick(f.cmdDown, Qt::LeftButton);
        current = f.lstProgramList->currentRow();
        f.cmdExit->click();
    });
    f.View();
    // Up is off on the first line, Down on the last.
    EXPECT_EQ(upEnabled, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(afterUpOnFirst, (QStringList{QString::fromUtf8("Kavrel レタッチ"), QString::fromUtf8("ペイント"), "GIMP", "Krita"}));
    EXPECT_EQ(currentAfterUpOnFirst, 0);
    // Programs 0 and 1 keep their places in front: moving up stops at the first listed line, not
    // at the top of the table.
    EXPECT_EQ(Programs(), (std::vector<int32_t>{0, 1, 102, 101, 100, 103}));
    EXPECT_EQ(current, 2);
}

TEST_F(ProgramDialogs, AddAndEditGoThroughTheEditor)
{
    fomProgramList f;
    std::string caption, title, path;
    bool maxed = true, longNames = false;
    QStringList labels;
    formtest::WhenShown(&f, [&] {
        // Edit the current line (Enter in the list).
        f.lstProgramList->setCurrentRow(2);
        formtest::OnModal(
            [&](QWidget* w) {
                auto* e = dynamic_cast<fomProgramEdit*>(w);
                ASSERT_NE(e, nullptr);
                caption = S(e->windowTitle());
                title = S(e->txtCaption->text());
                path = S(e->txtPath->text());
                maxed = e->chkMaxWindow->isChecked();
                for (QLabel* l : {e->Label1, e->Label2, e->Label3, e->Label4}) labels << l->text();
                labels << e->chkMaxWindow->text() << e->chkLongName->text() << e->cmdExit->text() << e->cmdCancel->text();
                formtest::SaveShot(e, "fomProgramEdit");
                e->txtCaption->selectAll();
                QTest::keyClicks(e->txtCaption, "GNU Image");
                // Both boxes start unticked, so one click each turns them on; the stored row shows
                // this as LongFlg 1 and WinStyle 3.
                e->chkLongName->click();
                e->chkMaxWindow->click();
                e->cmdExit->click();
            },
            &f);
        // Enter in the list opens the editor on the current line, with the same effect as the Edit
        // button, and returns when the editor has closed.
        QTest::keyClick(f.lstProgramList, Qt::Key_Return);
        // Add a new one; the editor opens on an empty row.
        formtest::OnModal(
            [&](QWidget* w) {
                auto* e = dynamic_cast<fomProgramEdit*>(w);
                ASSERT_NE(e, nullptr);
                // Covers two things at once: the result is true if the box is ticked or if a title
                // is left over from the row edited before.
                longNames = e->chkLongName->isChecked() || !e->txtCaption->text().isEmpty();
                QTest::keyClicks(e->txtCaption, "View");
                QTest::keyClicks(e->txtPath, "eog");
                e->cmdExit->click();
            },
            &f);
        // The second handler is armed only after the first editor has closed, so each one meets
        // the dialog meant for it.
        QTest::mouseClick(f.cmdAdd, Qt::LeftButton);
        f.cmdExit->click();
    });
    f.View();
    EXPECT_EQ(caption, "ｿﾌﾄｳｪｱの設定");
    EXPECT_EQ(title, "GIMP");
    EXPECT_EQ(path, "GIMP");
    EXPECT_FALSE(maxed);
    EXPECT_FALSE(longNames);
    EXPECT_EQ(labels, (QStringList{QString::fromUtf8("タイトル(T&)："), QString::fromUtf8("プログラム(&P)："),
                                   QString::fromUtf8("形式："),
                                   QString::fromUtf8("ハイフン \"-\" のみを記入すると区分線を作成できます"),
                                   QString::fromUtf8("最大化(&M)"), QString::fromUtf8("長いファイル名(&L)"), "OK",
                                   QString::fromUtf8("キャンセル")}));
    ProgramRec gimp;
    ASSERT_EQ(GetProgram(gimp, 102), 0);
    EXPECT_EQ(gimp.ProgTitle, "GNU Image");
    // The tick box for a maximized window is stored as 3 when ticked and as 4 when not, as the
    // added row shows.
    EXPECT_EQ(gimp.WinStyle, 3);
    EXPECT_EQ(gimp.LongFlg, 1);
    ProgramRec added;
    // The table held ids up to 103, so the new program gets 104.
    ASSERT_EQ(GetProgram(added, 104), 0);
    EXPECT_EQ(added.ProgTitle, "View");
    EXPECT_EQ(added.ProgPath, "eog");
    EXPECT_EQ(added.WinStyle, 4);
    EXPECT_EQ(added.LongFlg, 0);
}

namespace {

// Opens the editor on its own, without the list. A test fills EditProgramRec as it needs, calls
// Run and then looks at the result and the row.
class ProgramEditor : public ProgramDialogs {
protected:
    void SetUp() override
    {
        ProgramDialogs::SetUp();
        InitProgramRec(EditProgramRec);
    }
    // Runs the editor with a script; its result.
    int32_t Run(const std::function<void(fomProgramEdit&)>& script)
    {
        // The row has to be filled before this point, since the editor loads it. Edit returns 0
        // after an accepted OK and -1 when the form was left any other way. Capturing script by
        // reference holds because Edit does not return until the form has closed.
        fomProgramEdit e;
        formtest::WhenShown(&e, [&] { script(e); });
        return e.Edit();
    }
    static void Type(QLineEdit* box, const char* text)
    {
        // Selecting first makes the typing replace the old text. An empty text presses no keys and
        // leaves the box as it was, so it stands for an empty entry only where the box was empty
        // before.
        box->selectAll();
        QTest::keyClicks(box, QString::fromUtf8(text));
    }
};

} // namespace

TEST_F(ProgramEditor, OKChecksTitleAndPath)
{
    // The answers are fed to the message box in order, asked lists the texts it must have shown,
    // and result is what Edit returns.
    struct Case {
        const char* title;
        const char* path;
        std::vector<platform::MsgBoxResult> answers;
        std::vector<std::string> asked;
        int32_t result;
    } cases[] = {
        {"", "gimp", {}, {"タイトルが入力されていません"}, -1},
        {"GIMP", "", {}, {"プログラムが指定されていません"}, -1},
        // A separator needs no program; with one it asks.
        {"-", "", {}, {}, 0},
        {"-", "gimp", {platform::vbCancel}, {"タイトルが区分線 \"-\" の場合は指定したプログラムは選択できません"}, -1},
        {"-", "gimp", {platform::vbOK}, {"タイトルが区分線 \"-\" の場合は指定したプログラムは選択できません"}, 0},
        {"GIMP", "gimp", {}, {}, 0},
    };
    for (const auto& c : cases) {
        // Each case gets its own box, so neither recorded calls nor unused answers carry over to
        // the next.
        platform::ScriptedMessageBox local;
        for (auto a : c.answers) local.Answer(a);
        platform::SetMessageBoxService(&local);
        // An accepted case writes into the row, so it is blanked again before each one.
        InitProgramRec(EditProgramRec);
        const int32_t r = Run([&](fomProgramEdit& e) {
            Type(e.txtCaption, c.title);
            Type(e.txtPath, c.path);
            QTest::mouseClick(e.cmdExit, Qt::LeftButton);
            // A refused OK leaves the editor open, and it has to be cancelled for Edit to return;
            // the -1 in the table comes from there. After an accepted OK the form is already gone.
            if (e.isVisible()) e.cmdCancel->click();
        });
        EXPECT_EQ(r, c.result) << c.title << "|" << c.path;
        std::vector<std::string> asked;
        for (const auto& call : local.Calls()) asked.push_back(call.text);
        EXPECT_EQ(asked, c.asked) << c.title << "|" << c.path;
        if (!local.Calls().empty()) {
            const int32_t style = local.Calls()[0].style;
            // The separator question can be declined and so has two buttons; a missing entry is
            // only reported. The | binds tighter than the conditional, so both flags belong to the
            // second branch.
            EXPECT_EQ(style, std::string(c.title) == "-" ? platform::vbOKCancel : platform::vbExclamation | platform::vbOKOnly);
        }
        if (r == 0) {
            EXPECT_EQ(EditProgramRec.ProgTitle, c.title);
            // Holds for the separator too: once the question is answered with OK, "-" is stored
            // together with the path "gimp".
            EXPECT_EQ(EditProgramRec.ProgPath, c.path); // stored as typed
        } else {
            // A title was typed in some of the refused cases, yet the row is still blank: nothing
            // is written until all checks have passed.
            EXPECT_EQ(EditProgramRec.ProgTitle, "");
        }
    }
}

TEST_F(ProgramEditor, ChosenProgramFillsAnEmptyTitle)
{
    TestDrive drive;
    drive.Put("tools/my.viewer.sh", "#!/bin/sh\n");
    drive.Put("tools/other", "#!/bin/sh\n");
    files.Answer(FileDialogAnswer{{drive.Host("tools/my.viewer.sh")}, 0});
    files.Answer(FileDialogAnswer{{drive.Host("tools/other")}, 1});
    files.Answer(std::nullopt);
    // No file is made under this name. The dialog is still offered its folder and "old" as the
    // name, so the path is only taken apart for that.
    EditProgramRec.ProgPath = drive.Win("tools\\old");
    std::vector<std::string> seen;
    const int32_t r = Run([&](fomProgramEdit& e) {
        QTest::mouseClick(e.cmdProgramSelect, Qt::LeftButton);
        // The title was empty, so it is taken from the chosen file without its folder and its last
        // extension: "my.viewer.sh" gives "my.viewer", the inner full stop staying.
        seen.push_back(S(e.txtCaption->text()) + "|" + S(e.txtPath->text()));
        // A title already there stays; the path follows the choice.
        QTest::mouseClick(e.cmdProgramSelect, Qt::LeftButton);
        seen.push_back(S(e.txtCaption->text()) + "|" + S(e.txtPath->text()));
        // A cancelled choice changes nothing.
        QTest::mouseClick(e.cmdProgramSelect, Qt::LeftButton);
        seen.push_back(S(e.txtCaption->text()) + "|" + S(e.txtPath->text()));
        e.cmdExit->click();
    });
    EXPECT_EQ(r, 0);
    // The box shows the host path; the table keeps the programs' form.
    EXPECT_EQ(seen, (std::vector<std::string>{"my.viewer|" + drive.Host("tools/my.viewer.sh"),
                                              "my.viewer|" + drive.Host("tools/other"),
                                              "my.viewer|" + drive.Host("tools/other")}));
    ASSERT_EQ(files.Calls().size(), 3u);
    const FileDialogRequest& q = files.Calls()[0];
    EXPECT_EQ(q.title, "ﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙの選択");
    // The program pair lists executable files; no pattern of its own remains.
    EXPECT_EQ(q.filters, (std::vector<FileDialogFilter>{{"実行ﾌｧｲﾙ(*.EXE)", {}, true}, {"全てのﾌｧｲﾙ(*.*)", {"*.*"}, false}}));
    EXPECT_EQ(q.filterIndex, 0);
    EXPECT_EQ(q.flags, 2625540);
    EXPECT_EQ(q.startHost, drive.Host("tools"));
    EXPECT_EQ(q.offeredName, "old");
    // The second request starts from what the first choice put into the path box, not from the row
    // as it was loaded.
    EXPECT_EQ(files.Calls()[1].startHost, drive.Host("tools"));
    EXPECT_EQ(files.Calls()[1].offeredName, "my.viewer.sh");
    EXPECT_EQ(EditProgramRec.ProgPath, drive.Win("tools\\other"));
    EXPECT_EQ(EditProgramRec.ProgTitle, "my.viewer");
}

TEST_F(ProgramEditor, ThePathBoxShowsHostPathsAndTakesEitherForm)
{
    TestDrive drive;
    // The first two are the same file written in the host's form and in the programs' form, and
    // both must be stored alike. The third has no folder and goes through unchanged.
    const struct {
        std::string typed;
        std::string stored;
    } cases[] = {
        {drive.Host("tools/gimp"), drive.Win("tools\\gimp")},
        {drive.Win("tools\\gimp"), drive.Win("tools\\gimp")},
        {"gimp", "gimp"}, // a bare name is found on PATH
    };
    for (const auto& c : cases) {
        // The row is set again for each case, because the OK of the one before has overwritten its
        // path.
        EditProgramRec.ProgTitle = "GIMP";
        EditProgramRec.ProgPath = drive.Win("tools\\old");
        std::string shown;
        const int32_t r = Run([&](fomProgramEdit& e) {
            shown = S(e.txtPath->text());
            e.txtPath->setText(QString::fromStdString(c.typed));
            QTest::mouseClick(e.cmdExit, Qt::LeftButton);
        });
        EXPECT_EQ(r, 0) << c.typed;
        // Read before the script replaces the text, so it shows the stored path turned into the
        // host's form on loading.
        EXPECT_EQ(shown, drive.Host("tools/old")) << c.typed;
        EXPECT_EQ(EditProgramRec.ProgPath, c.stored) << c.typed;
    }
}

TEST_F(ProgramEditor, ExeSelectAppendsNothing)
{
    TestDrive drive;
    drive.Put("prog", "#!/bin/sh\n");
    drive.Put("prog.", "#!/bin/sh\n");
    // Two files whose names differ only by the full stop at the end. Each must come back exactly
    // as chosen, with no extension added and no stop cut off.
    for (const char* name : {"prog", "prog."}) {
        files.Answer(FileDialogAnswer{{drive.Host(name)}, 0});
        EXPECT_EQ(fomProgramEdit::ExeSelect(nullptr, ""), drive.Win(name));
    }
    // Both answers are used up by now. The result is an empty string and not the path passed in,
    // so a caller can tell a cancel from a choice.
    EXPECT_EQ(fomProgramEdit::ExeSelect(nullptr, drive.Win("prog")), ""); // cancelled
}

TEST_F(ProgramEditor, LoadsTheRowAndCancelKeepsIt)
{
    EditProgramRec.ID = 100;
    EditProgramRec.ProgTitle = "Kavrel レタッチ";
    EditProgramRec.ProgPath = "retouch";
    // 3 and 1 are the values behind the two ticked boxes checked below.
    EditProgramRec.WinStyle = 3;
    EditProgramRec.LongFlg = 1;
    const ProgramRec before = EditProgramRec;
    bool maxed = false, longNames = false;
    int caret = -1;
    const int32_t r = Run([&](fomProgramEdit& e) {
        maxed = e.chkMaxWindow->isChecked();
        longNames = e.chkLongName->isChecked();
        // 7 is the length of "retouch": the caret stands behind the last character after loading.
        caret = e.txtPath->cursorPosition();
        // Changes the title first, so that Esc has something to discard. The key goes to the line
        // edit and must still close the form.
        Type(e.txtCaption, "x");
        QTest::keyClick(e.txtCaption, Qt::Key_Escape);
    });
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(maxed);
    EXPECT_TRUE(longNames);
    EXPECT_EQ(caret, 7);
    EXPECT_EQ(EditProgramRec, before);
}
