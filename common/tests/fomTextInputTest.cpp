/*
 * Exercises a modal text prompt from inside its own event loop and checks what the blocking calls
 * hand back. Edit and EditEx return only once the dialog has closed, so each test first registers
 * a callback with formtest::OnModal, which reads the widgets and then types or clicks while the
 * form is up. Callbacks store what they see in locals, and the expectations run after the call
 * returns. A callback has to end by closing the form, or the blocking call would wait on.
 */
#include "fomTextInput.h"

#include "FormTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

TEST(fomTextInput, OpensWithTheTextSelectedAndTypingReplacesIt)
{
    fomTextInput f;
    QString title, prompt, selected, ok, cancel;
    bool plain = false, okDefault = false;
    formtest::OnModal([&](QWidget*) {
        title = f.windowTitle();
        prompt = f.lblMes->text();
        selected = f.txtText->selectedText();
        plain = f.txtText->echoMode() == QLineEdit::Normal;
        ok = f.cmdExit->text();
        cancel = f.cmdCancel->text();
        okDefault = f.cmdExit->isDefault();
        formtest::SaveShot(&f, "fomTextInput");
        QTest::keyClicks(f.txtText, QStringLiteral("sunset"));
        QTest::keyClick(f.txtText, Qt::Key_Return);
    });
    EXPECT_EQ(f.Edit("夕焼け", "タイトルの設定", "画像のタイトルを入力してください"), "sunset");
    EXPECT_EQ(title.toStdString(), "タイトルの設定");
    EXPECT_EQ(prompt.toStdString(), "画像のタイトルを入力してください");
    EXPECT_EQ(selected.toStdString(), "夕焼け");
    EXPECT_TRUE(plain);
    EXPECT_EQ(ok.toStdString(), "OK");
    EXPECT_EQ(cancel.toStdString(), "キャンセル");
    EXPECT_TRUE(okDefault);
}

TEST(fomTextInput, EditGivesEmptyForCancelAndForAnEmptiedBox)
{
    struct Case {
        const char* name;
        std::function<void(fomTextInput&)> act;
        std::string result;
    } cases[] = {
        {"OK unchanged", [](fomTextInput& f) { f.cmdExit->click(); }, "jpg"},
        {"OK emptied", [](fomTextInput& f) { f.txtText->clear(); f.cmdExit->click(); }, ""},
        {"cancel", [](fomTextInput& f) { f.txtText->setText("x"); f.cmdCancel->click(); }, ""},
        {"Esc", [](fomTextInput& f) { QTest::keyClick(f.txtText, Qt::Key_Escape); }, ""},
        {"close box", [](fomTextInput& f) { f.close(); }, ""},
    };
    // One form serves all five rows, so each Edit call must overwrite what the last row left, such
    // as a cleared box or a cancel.
    fomTextInput f;
    for (const auto& c : cases) {
        formtest::OnModal([&](QWidget*) { c.act(f); });
        EXPECT_EQ(f.Edit("jpg", "拡張子", "拡張子を入力してください"), c.result) << c.name;
    }
}

TEST(fomTextInput, EditExTellsAnEmptyEntryFromACancel)
{
    fomTextInput f;
    std::string txt = "ラベル";
    formtest::OnModal([&](QWidget*) { f.txtText->clear(); f.cmdExit->click(); });
    // The return value tells accept (0) from cancel (-1), which Edit's empty string cannot do; txt
    // is written back on accept.
    EXPECT_EQ(f.EditEx(txt, "ボリュームラベル", "表示名を入力してください", ""), 0);
    EXPECT_EQ(txt, "");

    txt = "ラベル";
    // The box is changed before the cancel, so an unchanged txt shows that the edit was discarded.
    formtest::OnModal([&](QWidget*) { f.txtText->setText("別名"); f.cmdCancel->click(); });
    EXPECT_EQ(f.EditEx(txt, "ボリュームラベル", "表示名を入力してください", ""), -1);
    EXPECT_EQ(txt, "ラベル");

    txt = "ラベル";
    // Nothing is cleared first: the initial text is selected, so typing gives "disk2" and not
    // "ラベルdisk2".
    formtest::OnModal([&](QWidget*) { QTest::keyClicks(f.txtText, QStringLiteral("disk2")); f.cmdExit->click(); });
    EXPECT_EQ(f.EditEx(txt, "ボリュームラベル", "表示名を入力してください", ""), 0);
    EXPECT_EQ(txt, "disk2");
}

TEST(fomTextInput, PasswordCharacterHidesTheTextForThatCallOnly)
{
    fomTextInput f;
    std::string txt = "secret";
    QLineEdit::EchoMode mode = QLineEdit::Normal;
    int shownChar = 0;
    formtest::OnModal([&](QWidget*) {
        mode = f.txtText->echoMode();
        shownChar = f.txtText->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, f.txtText);
        formtest::SaveShot(&f, "fomTextInput-password");
        f.cmdExit->click();
    });
    EXPECT_EQ(f.EditEx(txt, "パスワード", "パスワードを入力してください", "＊"), 0);
    EXPECT_EQ(mode, QLineEdit::Password);
    // 0xFF0A is the code point of the full-width asterisk passed to EditEx.
    EXPECT_EQ(shownChar, 0xFF0A);
    EXPECT_EQ(txt, "secret");

    formtest::OnModal([&](QWidget*) { mode = f.txtText->echoMode(); f.cmdExit->click(); });
    EXPECT_EQ(f.Edit("plain", "t", "m"), "plain");
    EXPECT_EQ(mode, QLineEdit::Normal);
}

TEST(fomTextInput, CentredOnItsOwner)
{
    QWidget owner;
    owner.setGeometry(40, 60, 500, 400);
    owner.show();
    fomTextInput f(&owner);
    QPoint centre;
    formtest::OnModal([&](QWidget*) {
        centre = f.frameGeometry().center();
        f.cmdCancel->click();
    });
    f.Edit("", "t", "m");
    // The distance adds both axes, so being off by 2 across and 2 down still passes.
    EXPECT_LE((centre - owner.frameGeometry().center()).manhattanLength(), 4);
}
