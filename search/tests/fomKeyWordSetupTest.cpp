/*
 * Drives the dialog that maintains keyword classes and their keywords, and checks both what it
 * shows and what it does to the catalogue. Edit blocks until the dialog closes, so the actions are
 * armed beforehand with WhenShown and the answers to message boxes are queued before Edit is
 * called. Windows the dialog opens itself are handled by a function armed just before the click or
 * key that brings them up. Changes reach the catalogue at once; Edit returns the number of deleted
 * keyword IDs and lists them in its argument. Here position 0 of the class box is class 0, 種類, and
 * position 1 is 内容.
 */
#include "fomKeyWordSetup.h"

#include "KeyWordTestSupport.h"
#include "fomListSelect.h"
#include "fomTextInput.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <optional>

using namespace kwtest;

namespace {

class KeyWordSetup : public KeyWordDialogs {
protected:
    // Makes the row current with a click on it.
    static void ClickRow(fomKeyWordSetup& f, int row)
    {
        // The click goes to the viewport, because visualItemRect gives its rectangle in viewport
        // coordinates.
        const QRect r = f.lstKeyWord->visualItemRect(f.lstKeyWord->item(row));
        QTest::mouseClick(f.lstKeyWord->viewport(), Qt::LeftButton, {}, r.center());
    }
};

// One input box: what it showed, then the answer (a text typed over the preset, or a cancel).
struct InputSeen {
    std::string title, prompt, preset;
    // Tells a box that never came from one whose texts were all empty.
    bool shown = false;
};

// Arms the answer and returns at once, so it has to be called before the click or key that opens
// the box. The seen struct is held by reference and must outlive the box, while the answer is
// copied. No value means cancel; an empty text means a cleared field that is confirmed.
void AnswerInput(QWidget* outer, InputSeen& seen, std::optional<QString> answer, const char* shot = nullptr)
{
    formtest::OnModal(
        [&seen, answer, shot](QWidget* w) {
            auto* in = dynamic_cast<fomTextInput*>(w);
            ASSERT_NE(in, nullptr);
            seen = {S(in->windowTitle()), S(in->lblMes->text()), S(in->txtText->text()), true};
            if (shot) formtest::SaveShot(in, shot);
            if (!answer) {
                in->cmdCancel->click();
                return;
            }
            // With the whole preset selected, the first character typed replaces it. An empty
            // answer has no character to type, so the Delete key has to remove the preset.
            in->txtText->selectAll();
            if (answer->isEmpty())
                QTest::keyClick(in->txtText, Qt::Key_Delete);
            else
                Type(in->txtText, *answer);
            in->cmdExit->click();
        },
        outer);
}

} // namespace

TEST_F(KeyWordSetup, ShowsTheClassesAndTheFirstClassesKeywords)
{
    fomKeyWordSetup f;
    std::vector<std::string> classes, keys, captions;
    std::string caption, lblB, lblK, crntClass;
    bool okDefault = false;
    int row = -1;
    formtest::WhenShown(&f, [&] {
        caption = S(f.windowTitle());
        classes = Texts(f.cboBunrui);
        crntClass = S(f.cboBunrui->currentText());
        keys = Texts(f.lstKeyWord);
        row = f.lstKeyWord->currentRow();
        lblB = S(f.lblBunrui->text());
        lblK = S(f.lblKeyWord->text());
        for (QPushButton* b : {f.cmdBunruiAdd, f.cmdBunruiEdit, f.cmdBunruiDel, f.cmdKeyWordAdd, f.cmdKeyWordEdit,
                               f.cmdKeyWordDel, f.cmdKeyWordBunrui, f.cmdUp, f.cmdDown, f.cmdAsc, f.cmdDec, f.cmdOK})
            captions.push_back(S(b->text()));
        okDefault = f.cmdOK->isDefault();
        formtest::SaveShot(&f, "fomKeyWordSetup");
        QTest::keyClick(&f, Qt::Key_Escape);
    });
    // A leftover entry, to show that Edit empties the list even when nothing is deleted.
    std::vector<int32_t> del = {99};
    EXPECT_EQ(f.Edit(del), 0);
    EXPECT_TRUE(del.empty());
    EXPECT_EQ(caption, "キーワードの設定");
    EXPECT_EQ(classes, (std::vector<std::string>{"種類", "内容"}));
    EXPECT_EQ(crntClass, "種類");
    EXPECT_EQ(keys, (std::vector<std::string>{"写真", "絵画", "漫画"}));
    EXPECT_EQ(row, 0);
    EXPECT_EQ(lblB, "分類(&J)：");
    EXPECT_EQ(lblK, "ｷｰﾜｰﾄﾞ(&K)：");
    EXPECT_EQ(captions, (std::vector<std::string>{"追加(&A)...", "変更(&C)...", "削除(&D)", "追加(&N)...", "変更(&E)...",
                                                  "削除(&R)", "分類変更(&B)...", "↑", "↓", "昇", "降", "戻る"}));
    EXPECT_TRUE(okDefault);
}

// The first question is about the class, the second about the keywords it contains. A No to either
// one must leave the class, its keywords and the files' keywords as they were.
TEST_F(KeyWordSetup, DeletingAClassAsksTwiceThenDeletesItsKeywordsEverywhere)
{
    struct Case {
        const char* what;
        std::vector<platform::MsgBoxResult> answers;
        size_t questions;
        std::vector<int32_t> deleted;
    };
    // Class 内容 holds keywords 3 to 6, so two times Yes reports four IDs. A No to the first
    // question means the second is never asked, hence one question in the last case.
    const std::vector<Case> cases = {
        {"yes, yes", {platform::vbYes, platform::vbYes}, 2, {3, 4, 5, 6}},
        {"yes, no", {platform::vbYes, platform::vbNo}, 2, {}},
        {"no", {platform::vbNo}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // Answers are used up in the order queued, one for each question.
        for (auto a : c.answers) box.Answer(a);
        fomKeyWordSetup f;
        std::string crnt;
        std::vector<std::string> classes;
        formtest::WhenShown(&f, [&] {
            ChooseClass(f, 1);
            QTest::mouseClick(f.cmdBunruiDel, Qt::LeftButton);
            crnt = S(f.cboBunrui->currentText());
            classes = Texts(f.cboBunrui);
            // The close box reports the deletions as 戻る does.
            f.close();
        });
        std::vector<int32_t> del;
        // The return value is the length of the list: 4 after two times Yes, otherwise 0.
        EXPECT_EQ(f.Edit(del), static_cast<int32_t>(c.deleted.size()));
        EXPECT_EQ(del, c.deleted);
        // A fatal check, since the entries are read by index below and a second one exists only
        // where two questions were asked.
        ASSERT_EQ(box.Calls().size(), c.questions);
        EXPECT_EQ(box.Calls()[0].text, "\"内容\" を削除します。宜しいですか？");
        EXPECT_EQ(box.Calls()[0].style, platform::vbYesNo | platform::vbDefaultButton1);
        EXPECT_EQ(box.Calls()[0].title, "Kavrel");
        if (c.questions > 1) {
            EXPECT_EQ(box.Calls()[1].text,
                      "この分類は幾つかのキーワードを含んでいます。これらのキーワードはすべて削除されますが宜しいですか？");
            EXPECT_EQ(box.Calls()[1].style, platform::vbYesNo | platform::vbDefaultButton1);
            EXPECT_EQ(box.Calls()[1].title, "Kavrel");
        }
        if (c.deleted.empty()) {
            EXPECT_EQ(classes, (std::vector<std::string>{"種類", "内容"}));
            // After a refusal the box still shows 内容, the class that was to be deleted.
            EXPECT_EQ(crnt, "内容");
            EXPECT_EQ(FileKeys(), (std::vector<std::vector<int32_t>>{{3, 0, 5}, {6}, {4, 4}}));
            EXPECT_EQ(GetKeyWordName(3), "人物");
        } else {
            EXPECT_EQ(classes, (std::vector<std::string>{"種類"}));
            EXPECT_EQ(crnt, "種類");
            // From {3, 0, 5} only the 0 of the other class is left. {6} becomes empty, and {4, 4}
            // too, so both copies of a keyword listed twice are taken out.
            EXPECT_EQ(FileKeys(), (std::vector<std::vector<int32_t>>{{0}, {}, {}}));
            for (int32_t id : c.deleted) EXPECT_EQ(KeyWordIndex(id), -1);
            EXPECT_EQ(FindBunrui("内容"), -1);
        }
    }
}

// A new keyword can get the ID of one that was just deleted. Deleting 建物 frees ID 6, 乗物 takes it,
// and deleting 乗物 frees it again; the caller must still find 6 in the list once, with a return
// value of 1.
TEST_F(KeyWordSetup, AKeywordDeletedTwiceUnderOneIDIsReportedOnce)
{
    fomKeyWordSetup f;
    InputSeen add;
    int32_t newID = -1;
    std::vector<std::string> after;
    formtest::WhenShown(&f, [&] {
        ChooseClass(f, 1);
        ClickRow(f, 3); // 建物, the highest ID
        f.lstKeyWord->setFocus();
        QTest::keyClick(f.lstKeyWord, Qt::Key_Delete);
        AnswerInput(&f, add, QString::fromUtf8("乗物"));
        QTest::mouseClick(f.cmdKeyWordAdd, Qt::LeftButton);
        newID = FindKeyWord("乗物");
        // Adding makes the new keyword the current row, so Delete needs no click first. The ID was
        // read one line earlier, while the keyword still existed.
        QTest::keyClick(f.lstKeyWord, Qt::Key_Delete); // the new keyword is the current row
        after = Texts(f.lstKeyWord);
        QTest::keyClick(f.lstKeyWord, Qt::Key_Escape);
    });
    // Queued after the actions are armed but before Edit runs them, which is early enough for both
    // questions.
    box.Answer(platform::vbYes);
    box.Answer(platform::vbYes);
    std::vector<int32_t> del;
    EXPECT_EQ(f.Edit(del), 1);
    EXPECT_EQ(del, (std::vector<int32_t>{6}));
    EXPECT_EQ(newID, 6);
    ASSERT_EQ(box.Calls().size(), 2u);
    EXPECT_EQ(box.Calls()[0].text, "\"建物\" を削除します。宜しいですか？");
    EXPECT_EQ(box.Calls()[0].style, platform::vbYesNo | platform::vbDefaultButton2);
    EXPECT_EQ(box.Calls()[1].text, "\"乗物\" を削除します。宜しいですか？");
    EXPECT_EQ(add.title, "キーワードの追加");
    EXPECT_EQ(add.prompt, "\"内容\" に属する新たなキーワードを入力して下さい");
    EXPECT_EQ(add.preset, "");
    EXPECT_EQ(after, (std::vector<std::string>{"人物", "動物", "植物"}));
    // The second file lost its 6 with the first deletion, and the new keyword under the same ID
    // does not bring it back.
    EXPECT_EQ(FileKeys(), (std::vector<std::vector<int32_t>>{{3, 0, 5}, {}, {4, 4}}));
}

// One table for every command that opens an input box. Keywords and classes differ on blank input:
// a keyword takes the empty name, a class keeps its old one. Renaming to a name in use brings a
// message, even when it is the entry's own name, whereas adding an existing name stays silent.
TEST_F(KeyWordSetup, InputBoxesAndWhatTheirAnswersDo)
{
    struct Case {
        const char* what;
        int classIndex;
        int row;
        // A pointer to the member, because the dialog does not exist yet when the table is built;
        // it is bound to the dialog of each round at the click.
        QPushButton* fomKeyWordSetup::*button;
        std::optional<QString> answer;
        std::string title, prompt, preset;
        std::vector<std::string> message; // text, or nothing
        // Runs while the dialog is still open, so that it can read the widgets as well as the
        // catalogue.
        std::function<void(fomKeyWordSetup&)> then;
    };
    const std::vector<Case> cases = {
        {"keyword renamed to its own name", 1, 0, &fomKeyWordSetup::cmdKeyWordEdit, QString::fromUtf8("人物"), "キーワード名の変更",
         "キーワード名を編集して下さい", "人物", {"\"人物\" は既に使用されています"}, nullptr},
        {"keyword renamed to blanks gets an empty name", 1, 1, &fomKeyWordSetup::cmdKeyWordEdit, QStringLiteral("   "),
         "キーワード名の変更", "キーワード名を編集して下さい", "動物", {},
         [](fomKeyWordSetup& f) {
             // The three blanks are trimmed to nothing. Keyword 4 stays in its row under an empty
             // name and stays current.
             EXPECT_EQ(GetKeyWordName(4), "");
             EXPECT_EQ(Texts(f.lstKeyWord), (std::vector<std::string>{"人物", "", "植物", "建物"}));
             EXPECT_EQ(f.lstKeyWord->currentRow(), 1);
         }},
        {"keyword renamed", 1, 2, &fomKeyWordSetup::cmdKeyWordEdit, QString::fromUtf8(" 花 "), "キーワード名の変更",
         "キーワード名を編集して下さい", "植物", {},
         [](fomKeyWordSetup& f) {
             // The blanks around the new name are cut off, and the row keeps its place.
             EXPECT_EQ(Texts(f.lstKeyWord), (std::vector<std::string>{"人物", "動物", "花", "建物"}));
             EXPECT_EQ(f.lstKeyWord->currentRow(), 2);
         }},
        {"keyword renamed to another's name", 1, 2, &fomKeyWordSetup::cmdKeyWordEdit, QString::fromUtf8("写真"),
         "キーワード名の変更", "キーワード名を編集して下さい", "植物", {"\"写真\" は既に使用されています"},
         [](fomKeyWordSetup&) { EXPECT_EQ(GetKeyWordName(5), "植物"); }},
        {"class renamed to blanks keeps its name", 1, 0, &fomKeyWordSetup::cmdBunruiEdit, QStringLiteral("  "),
         "分類名の変更", "分類を編集して下さい", "内容", {},
         [](fomKeyWordSetup&) { EXPECT_EQ(GetBunruiName(1), "内容"); }},
        {"class renamed to its own name", 1, 0, &fomKeyWordSetup::cmdBunruiEdit, QString::fromUtf8("内容"), "分類名の変更",
         "分類を編集して下さい", "内容", {"\"内容\" は既に使用されています"}, nullptr},
        {"class renamed", 1, 0, &fomKeyWordSetup::cmdBunruiEdit, QString::fromUtf8("被写体"), "分類名の変更",
         "分類を編集して下さい", "内容", {},
         [](fomKeyWordSetup& f) {
             EXPECT_EQ(Texts(f.cboBunrui), (std::vector<std::string>{"種類", "被写体"}));
             // The renamed class stays the chosen one.
             EXPECT_EQ(S(f.cboBunrui->currentText()), "被写体");
         }},
        {"class added", 1, 0, &fomKeyWordSetup::cmdBunruiAdd, QString::fromUtf8("場所"), "分類の追加",
         "新たな分類を入力して下さい", "", {},
         [](fomKeyWordSetup& f) {
             EXPECT_EQ(Texts(f.cboBunrui), (std::vector<std::string>{"種類", "内容", "場所"}));
             EXPECT_EQ(S(f.cboBunrui->currentText()), "場所");
             // The new class is chosen straight away and has no keywords, so the list is empty.
             EXPECT_EQ(f.lstKeyWord->count(), 0);
         }},
        {"class of an existing name is chosen", 1, 0, &fomKeyWordSetup::cmdBunruiAdd, QString::fromUtf8("種類"),
         "分類の追加", "新たな分類を入力して下さい", "", {},
         [](fomKeyWordSetup& f) {
             EXPECT_EQ(f.cboBunrui->count(), 2);
             // The existing class is found and chosen, so the box goes from 内容 to 種類 and still has
             // two entries.
             EXPECT_EQ(S(f.cboBunrui->currentText()), "種類");
         }},
        {"class add cancelled", 1, 0, &fomKeyWordSetup::cmdBunruiAdd, std::nullopt, "分類の追加",
         "新たな分類を入力して下さい", "", {},
         [](fomKeyWordSetup& f) { EXPECT_EQ(f.cboBunrui->count(), 2); }},
        {"keyword of another class adds nothing and says nothing", 1, 2, &fomKeyWordSetup::cmdKeyWordAdd,
         QString::fromUtf8("写真"), "キーワードの追加", "\"内容\" に属する新たなキーワードを入力して下さい", "", {},
         [](fomKeyWordSetup& f) {
             // 写真 already belongs to 種類 and stays there. The count remains 7, but the list is
             // shown afresh, so the current row goes from 2 to 0.
             EXPECT_EQ(DataBase.KeyWords.Count, 7);
             EXPECT_EQ(Texts(f.lstKeyWord), (std::vector<std::string>{"人物", "動物", "植物", "建物"}));
             EXPECT_EQ(f.lstKeyWord->currentRow(), 0);
             EXPECT_EQ(ClassKeys(0), (std::vector<int32_t>{0, 1, 2}));
         }},
        {"keyword added becomes current", 0, 0, &fomKeyWordSetup::cmdKeyWordAdd, QString::fromUtf8("版画"),
         "キーワードの追加", "\"種類\" に属する新たなキーワードを入力して下さい", "", {},
         [](fomKeyWordSetup& f) {
             // The new keyword comes last, after 漫画, at row 3.
             EXPECT_EQ(Texts(f.lstKeyWord), (std::vector<std::string>{"写真", "絵画", "漫画", "版画"}));
             EXPECT_EQ(f.lstKeyWord->currentRow(), 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        fomKeyWordSetup f;
        InputSeen seen;
        bool stillOpen = false;
        formtest::WhenShown(&f, [&] {
            ChooseClass(f, c.classIndex);
            ClickRow(f, c.row);
            // Only the keyword rename box is saved as a picture; other buttons pass no name.
            AnswerInput(&f, seen, c.answer, c.button == &fomKeyWordSetup::cmdKeyWordEdit ? "fomKeyWordSetup-rename" : nullptr);
            QTest::mouseClick(f.*c.button, Qt::LeftButton);
            // Read after the input box has closed and before the button is clicked, so it shows
            // that answering the box did not close the dialog with it.
            stillOpen = f.isVisible();
            if (c.then) c.then(f);
            f.cmdOK->click();
        });
        std::vector<int32_t> del;
        // Renaming and adding delete nothing, so 0 comes back in each case.
        EXPECT_EQ(f.Edit(del), 0);
        EXPECT_TRUE(seen.shown);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(seen.title, c.title);
        EXPECT_EQ(seen.prompt, c.prompt);
        EXPECT_EQ(seen.preset, c.preset);
        // Also proves the silent cases silent: they expect no message, so a single unexpected one
        // fails here.
        ASSERT_EQ(box.Calls().size(), c.message.size());
        if (!c.message.empty()) {
            EXPECT_EQ(box.Calls()[0].text, c.message[0]);
            EXPECT_EQ(box.Calls()[0].style, platform::vbOKOnly | platform::vbExclamation);
            EXPECT_EQ(box.Calls()[0].title, "Kavrel");
        }
    }
}

TEST_F(KeyWordSetup, MovingAKeywordToAnotherClassShowsThatClass)
{
    fomKeyWordSetup f;
    std::string title, prompt, preset;
    std::vector<std::string> offered;
    std::string crnt;
    std::vector<std::string> keys;
    formtest::WhenShown(&f, [&] {
        ChooseClass(f, 1);
        ClickRow(f, 0);
        formtest::OnModal(
            [&](QWidget* w) {
                auto* chooser = dynamic_cast<fomListSelect*>(w);
                ASSERT_NE(chooser, nullptr);
                title = S(chooser->windowTitle());
                prompt = S(chooser->lblMessage->text());
                preset = S(chooser->cboList->currentText());
                // The keyword's present class is offered along with the others and is the one
                // preset.
                for (int i = 0; i < chooser->cboList->count(); ++i) offered.push_back(S(chooser->cboList->itemText(i)));
                formtest::SaveShot(chooser, "fomKeyWordSetup-move");
                chooser->cboList->setFocus();
                // From the preset 内容 at position 1, one step up reaches 種類 at position 0.
                QTest::keyClick(chooser->cboList, Qt::Key_Up);
                chooser->cmdOK->click();
            },
            &f);
        QTest::mouseClick(f.cmdKeyWordBunrui, Qt::LeftButton);
        crnt = S(f.cboBunrui->currentText());
        keys = Texts(f.lstKeyWord);
        f.cmdOK->click();
    });
    std::vector<int32_t> del;
    EXPECT_EQ(f.Edit(del), 0);
    EXPECT_EQ(title, "キーワードの移動");
    EXPECT_EQ(prompt, "\"人物\" の移動先の分類を選択してください｡");
    EXPECT_EQ(offered, (std::vector<std::string>{"種類", "内容"}));
    EXPECT_EQ(preset, "内容");
    EXPECT_EQ(crnt, "種類");
    // The keyword keeps its slot: it shows where its slot falls among the class's keywords.
    EXPECT_EQ(keys, (std::vector<std::string>{"写真", "絵画", "漫画", "人物"}));
    // Keyword 3 has left 内容, and the others keep their order.
    EXPECT_EQ(ClassKeys(1), (std::vector<int32_t>{4, 5, 6}));
}

TEST_F(KeyWordSetup, SortingAsksFirst)
{
    struct Case {
        const char* what;
        QPushButton* fomKeyWordSetup::*button;
        platform::MsgBoxResult answer;
        std::string question;
        std::vector<std::string> shown;
    };
    // The expected ascending order agrees with the characters' Unicode values: 人 is 4EBA, 動 is
    // 52D5, 建 is 5EFA and 植 is 690D. Descending is the exact reverse, and No leaves the order of
    // the catalogue.
    const std::vector<Case> cases = {
        {"ascending", &fomKeyWordSetup::cmdAsc, platform::vbYes, "\"内容\" のキーワードを昇順に並べ替えます。宜しいですか？",
         {"人物", "動物", "建物", "植物"}},
        {"descending", &fomKeyWordSetup::cmdDec, platform::vbYes, "\"内容\" のキーワードを降順に並べ替えます。宜しいですか？",
         {"植物", "建物", "動物", "人物"}},
        {"no", &fomKeyWordSetup::cmdAsc, platform::vbNo, "\"内容\" のキーワードを昇順に並べ替えます。宜しいですか？",
         {"人物", "動物", "植物", "建物"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        box.Answer(c.answer);
        fomKeyWordSetup f;
        std::vector<std::string> shown;
        std::string crnt;
        formtest::WhenShown(&f, [&] {
            ChooseClass(f, 1);
            ClickRow(f, 2); // 植物 stays current wherever it goes
            QTest::mouseClick(f.*c.button, Qt::LeftButton);
            shown = Texts(f.lstKeyWord);
            crnt = S(f.lstKeyWord->currentItem()->text());
            f.cmdOK->click();
        });
        std::vector<int32_t> del;
        f.Edit(del);
        ASSERT_EQ(box.Calls().size(), 1u);
        EXPECT_EQ(box.Calls()[0].text, c.question);
        // The default is the second button, so a hasty Return does not sort.
        EXPECT_EQ(box.Calls()[0].style, platform::vbYesNo | platform::vbDefaultButton2);
        EXPECT_EQ(box.Calls()[0].title, "Kavrel");
        EXPECT_EQ(shown, c.shown);
        // The current row follows the keyword, not the position: 植物 starts at row 2 and ends at
        // row 3 ascending or row 0 descending.
        EXPECT_EQ(crnt, "植物");
        // Sorting one class must not touch the order of the other.
        EXPECT_EQ(ClassKeys(0), (std::vector<int32_t>{0, 1, 2}));
    }
}

// The buttons swap a row with its visible neighbour, even when the two slots in the catalogue are
// not next to each other. Swapping with the next slot instead would exchange 漫画 with a keyword of
// 内容 and change nothing the user can see.
TEST_F(KeyWordSetup, UpAndDownExchangeTheShownRows)
{
    // 植物 (slot 5) joins 種類: between 漫画 (slot 2) and it lie two keywords of 内容.
    ASSERT_EQ(SetKeyWordBunrui(5, 0), 0);
    fomKeyWordSetup f;
    std::vector<std::string> afterUpOnFirst, afterDown, afterUp;
    int rowAfterDown = -1, rowAfterUp = -1;
    formtest::WhenShown(&f, [&] {
        // Row 0 is current when the dialog opens, and there is nothing above it to swap with.
        QTest::mouseClick(f.cmdUp, Qt::LeftButton);
        afterUpOnFirst = Texts(f.lstKeyWord);
        // 漫画 at row 2 goes down past 植物 and stays current, now at row 3.
        ClickRow(f, 2);
        QTest::mouseClick(f.cmdDown, Qt::LeftButton);
        afterDown = Texts(f.lstKeyWord);
        rowAfterDown = f.lstKeyWord->currentRow();
        QTest::mouseClick(f.cmdDown, Qt::LeftButton); // the last row: nothing
        // 絵画 at row 1 then goes up past 写真. The list read afterwards also shows that the second
        // Down, on the last row, changed nothing.
        ClickRow(f, 1);
        QTest::mouseClick(f.cmdUp, Qt::LeftButton);
        afterUp = Texts(f.lstKeyWord);
        rowAfterUp = f.lstKeyWord->currentRow();
        f.cmdOK->click();
    });
    std::vector<int32_t> del;
    f.Edit(del);
    EXPECT_EQ(afterUpOnFirst, (std::vector<std::string>{"写真", "絵画", "漫画", "植物"}));
    EXPECT_EQ(afterDown, (std::vector<std::string>{"写真", "絵画", "植物", "漫画"}));
    EXPECT_EQ(rowAfterDown, 3);
    EXPECT_EQ(afterUp, (std::vector<std::string>{"絵画", "写真", "植物", "漫画"}));
    EXPECT_EQ(rowAfterUp, 0);
    // 植物 and 漫画 have exchanged slots 2 and 5. The keywords of 内容 between them were passed over, so
    // their order is the same as before.
    EXPECT_EQ(KeyWordIndex(5), 2);
    EXPECT_EQ(KeyWordIndex(2), 5);
    EXPECT_EQ(ClassKeys(1), (std::vector<int32_t>{3, 4, 6}));
}

// The window has a default button, so Return in the class box or Enter in the list could close it.
// These keys must rename the chosen entry instead, and Delete in the class box must ask about the
// class. The visibility is noted after each one.
TEST_F(KeyWordSetup, KeysRenameAndDeleteWithoutClosing)
{
    fomKeyWordSetup f;
    InputSeen classBox, keyBox, dblBox;
    bool open1 = false, open2 = false, open3 = false, open4 = false;
    formtest::WhenShown(&f, [&] {
        f.cboBunrui->setFocus();
        // A fresh answer is armed before each key or double-click. All of them cancel, so the
        // names stay the same from one step to the next.
        AnswerInput(&f, classBox, std::nullopt);
        QTest::keyClick(f.cboBunrui, Qt::Key_Return);
        open1 = f.isVisible();
        f.lstKeyWord->setFocus();
        AnswerInput(&f, keyBox, std::nullopt);
        QTest::keyClick(f.lstKeyWord, Qt::Key_Enter);
        open2 = f.isVisible();
        AnswerInput(&f, dblBox, std::nullopt);
        // Row 1 is double-clicked while row 0 is current, so the preset 絵画 shows that the clicked
        // row is the one renamed.
        const QRect r = f.lstKeyWord->visualItemRect(f.lstKeyWord->item(1));
        QTest::mouseDClick(f.lstKeyWord->viewport(), Qt::LeftButton, {}, r.center());
        open3 = f.isVisible();
        f.cboBunrui->setFocus();
        QTest::keyClick(f.cboBunrui, Qt::Key_Delete); // answered No
        open4 = f.isVisible();
        f.cmdOK->click();
    });
    // The No for the Delete key in the class box. Because of it Edit returns 0 and a single
    // question is recorded.
    box.Answer(platform::vbNo);
    std::vector<int32_t> del;
    EXPECT_EQ(f.Edit(del), 0);
    EXPECT_TRUE(open1 && open2 && open3 && open4);
    EXPECT_EQ(classBox.title, "分類名の変更");
    EXPECT_EQ(classBox.preset, "種類");
    EXPECT_EQ(keyBox.title, "キーワード名の変更");
    EXPECT_EQ(keyBox.preset, "写真");
    EXPECT_EQ(dblBox.preset, "絵画");
    ASSERT_EQ(box.Calls().size(), 1u);
    EXPECT_EQ(box.Calls()[0].text, "\"種類\" を削除します。宜しいですか？");
}

// With no current keyword, Return, Delete, a double-click and the five buttons have no row to work
// on. None of them may open a window, ask a question or close the dialog.
TEST_F(KeyWordSetup, WithAnEmptyKeywordListTheKeywordCommandsDoNothing)
{
    AddBunrui("空");
    fomKeyWordSetup f;
    bool anything = false;
    bool open = false;
    formtest::WhenShown(&f, [&] {
        ChooseClass(f, 2);
        // Whatever window would come is noted and closed.
        const QPointer<QTimer> watcher = formtest::OnModal(
            [&](QWidget* w) {
                // Expected not to run. Closing the window keeps the test from hanging if one does
                // come.
                anything = true;
                w->close();
            },
            &f);
        f.lstKeyWord->setFocus();
        QTest::keyClick(f.lstKeyWord, Qt::Key_Return);
        QTest::keyClick(f.lstKeyWord, Qt::Key_Delete);
        QTest::mouseDClick(f.lstKeyWord->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        for (QPushButton* b : {f.cmdKeyWordEdit, f.cmdKeyWordDel, f.cmdKeyWordBunrui, f.cmdUp, f.cmdDown})
            QTest::mouseClick(b, Qt::LeftButton);
        // Gives a window that opens with a delay the time to show up before the watcher is
        // stopped.
        QTest::qWait(30);
        // The watcher saw no window, so it would otherwise stay armed while the dialog closes. The
        // QPointer becomes null by itself if the timer has been destroyed.
        formtest::Cancel(watcher);
        open = f.isVisible();
        f.cmdOK->click();
    });
    std::vector<int32_t> del;
    EXPECT_EQ(f.Edit(del), 0);
    EXPECT_FALSE(anything);
    EXPECT_TRUE(open);
    EXPECT_TRUE(box.Calls().empty());
}

// The entry is chosen when the box opens but renamed only after it closes. If it disappears in
// between, the rename must fail with a message and must not give the new name to another entry.
TEST_F(KeyWordSetup, ARenameOfAnEntryGoneMeanwhileFails)
{
    struct Case {
        const char* what;
        QPushButton* fomKeyWordSetup::*button;
        // Deletes the entry straight from the catalogue, without passing through the dialog.
        std::function<void()> behindTheBox;
    };
    const std::vector<Case> cases = {
        {"keyword", &fomKeyWordSetup::cmdKeyWordEdit, [] { DeleteKeyWord(3); }},
        {"class", &fomKeyWordSetup::cmdBunruiEdit, [] { DeleteBunrui(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        fomKeyWordSetup f;
        formtest::WhenShown(&f, [&] {
            ChooseClass(f, 1);
            formtest::OnModal(
                [&](QWidget* w) {
                    auto* in = dynamic_cast<fomTextInput*>(w);
                    ASSERT_NE(in, nullptr);
                    // The deletion comes before the confirmation, so the dialog still holds
                    // keyword 3 or class 1 when it tries to rename it.
                    c.behindTheBox();
                    in->txtText->selectAll();
                    Type(in->txtText, QString::fromUtf8("新名"));
                    in->cmdExit->click();
                },
                &f);
            QTest::mouseClick(f.*c.button, Qt::LeftButton);
            f.cmdOK->click();
        });
        std::vector<int32_t> del;
        f.Edit(del);
        ASSERT_EQ(box.Calls().size(), 1u);
        EXPECT_EQ(box.Calls()[0].text, "変更に失敗しました");
        EXPECT_EQ(box.Calls()[0].style, platform::vbOKOnly | platform::vbExclamation);
        // Both tables are searched in both cases: the new name must not have ended up among the
        // keywords or among the classes.
        EXPECT_EQ(FindKeyWord("新名"), -1);
        EXPECT_EQ(FindBunrui("新名"), -1);
    }
}
