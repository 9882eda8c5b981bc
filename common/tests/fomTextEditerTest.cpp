#include "fomTextEditer.h"

#include "FormSettingsLink.h"
#include "FormTestSupport.h"
#include "SystemServices.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include <functional>

namespace {

using platform::ScriptedMessageBox;

QString U(const char* s) { return QString::fromUtf8(s); }

// Sends press and release directly to the widget, so the test depends neither on keyboard focus
// nor on an active window.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

// Qt's codes for letter keys equal the capital's character code, so "d" is sent as key 0x44 with
// the text "d".
void Type(QWidget* w, const char* text)
{
    for (const QChar c : QString::fromUtf8(text)) Key(w, c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

class TextEditerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldSettings_ = SetFormSettings(&settings_);
        oldBox_ = platform::SetMessageBoxService(&box_);
        oldScreen_ = platform::SetScreen(&screen_);
    }
    void TearDown() override
    {
        SetFormSettings(oldSettings_);
        platform::SetMessageBoxService(oldBox_);
        platform::SetScreen(oldScreen_);
    }
    // The script is registered before Edit, which does not return until the form is closed.
    int32_t Run(std::string& txt, const std::string& title, const std::function<void(fomTextEditer&)>& script)
    {
        fomTextEditer form;
        formtest::WhenShown(&form, [&] { script(form); });
        return form.Edit(txt, title);
    }

    FormSettingsStandIn settings_;
    ScriptedMessageBox box_;
    platform::FakeScreen screen_{{24, 1024, 768}};
    FormSettingsLink* oldSettings_ = nullptr;
    platform::MessageBoxService* oldBox_ = nullptr;
    platform::ScreenInfo* oldScreen_ = nullptr;
};

// The title follows the caption after a dash, and an empty title leaves the dash out too.
TEST_F(TextEditerTest, CaptionsAndButtons)
{
    const std::pair<std::string, const char*> cases[] = {{"", "メモの編集"}, {"t", "メモの編集 - t"},
                                                          {"夏の写真.jpg", "メモの編集 - 夏の写真.jpg"}};
    for (const auto& [title, caption] : cases) {
        std::string txt = "メモ";
        // A copy of the binding: clang before 16 cannot capture a structured binding.
        Run(txt, title, [&, caption = caption](fomTextEditer& f) {
            EXPECT_EQ(f.windowTitle(), U(caption));
            EXPECT_EQ(f.cmdClear->text(), U("クリア"));
            EXPECT_EQ(f.cmdOK->text(), U("OK"));
            EXPECT_EQ(f.cmdCancel->text(), U("ｷｬﾝｾﾙ"));
            for (auto* b : {f.cmdClear, f.cmdOK, f.cmdCancel}) {
                EXPECT_FALSE(b->isDefault());
                EXPECT_FALSE(b->autoDefault());
            }
            f.close();
        });
    }
}

// The editor shows CR LF as a single line break. That conversion must not count as an edit, or
// closing would ask, and the caller's string keeps its CR LF.
TEST_F(TextEditerTest, ClosingAtOnceAsksNothing)
{
    std::string txt = "一行目\r\n二行目";
    const int32_t r = Run(txt, "t", [](fomTextEditer& f) {
        EXPECT_EQ(f.txtText->toPlainText(), U("一行目\n二行目"));
        formtest::SaveShot(&f, "fomTextEditer");
        f.close();
    });
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(box_.Calls().empty());
    EXPECT_EQ(txt, "一行目\r\n二行目");
}

TEST_F(TextEditerTest, CloseBoxAfterTypingAsks)
{
    // Queued before the form opens and used in order: the first close gets No, the second Yes.
    box_.Answer(platform::vbNo);
    box_.Answer(platform::vbYes);
    std::string txt = "abc";
    const int32_t r = Run(txt, "", [](fomTextEditer& f) {
        // Typing goes in at the cursor, so it has to stand at the end for "abcd".
        f.txtText->moveCursor(QTextCursor::End);
        Type(f.txtText, "d");
        f.close(); // No: the window stays with its text
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.txtText->toPlainText(), "abcd");
        f.close(); // Yes
    });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(txt, "abc");
    ASSERT_EQ(box_.Calls().size(), 2u);
    EXPECT_EQ(box_.Calls()[0].text, "編集した内容が破棄されますが宜しいですか？");
    // The second button of Yes/No is No, so the default answer keeps the edited text.
    EXPECT_EQ(box_.Calls()[0].style, platform::vbYesNo | platform::vbDefaultButton2);
    EXPECT_EQ(box_.Calls()[0].title, "Kavrel");
}

// Cancel drops edits without the question that the close box asks; the empty call list at the end
// covers all three runs. The third run starts from the empty text left by the second.
TEST_F(TextEditerTest, CancelAndOk)
{
    std::string txt = "abc";
    int32_t r = Run(txt, "", [](fomTextEditer& f) {
        Type(f.txtText, "xyz");
        f.cmdCancel->click();
    });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(txt, "abc");

    r = Run(txt, "", [](fomTextEditer& f) {
        f.cmdClear->click();
        EXPECT_TRUE(f.txtText->toPlainText().isEmpty());
        f.cmdOK->click();
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(txt, "");

    r = Run(txt, "", [](fomTextEditer& f) {
        Type(f.txtText, "a");
        Key(f.txtText, Qt::Key_Return, Qt::NoModifier, "\r"); // a line break, not a button
        EXPECT_TRUE(f.isVisible());
        Type(f.txtText, "b");
        Key(f.txtText, Qt::Key_Escape); // nothing
        // Sent to the form as well, since Escape would close an ordinary Qt dialog.
        Key(&f, Qt::Key_Escape);
        EXPECT_TRUE(f.isVisible());
        f.cmdOK->click();
    });
    EXPECT_EQ(r, 0);
    // The line break typed with Return is handed back as CR LF.
    EXPECT_EQ(txt, "a\r\nb");
    EXPECT_TRUE(box_.Calls().empty());
}

// Both key presses carry the control character 1 as their text, as a keyboard would send it, and
// it must not end up in the memo. With Shift held as well, nothing is selected.
TEST_F(TextEditerTest, CtrlASelectsAllAndTypesNothing)
{
    std::string txt = "写真のメモ";
    const int32_t r = Run(txt, "", [](fomTextEditer& f) {
        f.txtText->moveCursor(QTextCursor::End);
        Key(f.txtText, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, QString(QChar(1)));
        EXPECT_FALSE(f.txtText->textCursor().hasSelection());
        Key(f.txtText, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
        const QTextCursor c = f.txtText->textCursor();
        EXPECT_EQ(c.selectionStart(), 0);
        // Five characters, so the selection runs from 0 to 5.
        EXPECT_EQ(c.selectionEnd(), 5);
        EXPECT_EQ(f.txtText->toPlainText(), U("写真のメモ"));
        Type(f.txtText, "z"); // replaces the selection
        EXPECT_EQ(f.txtText->toPlainText(), "z");
        f.cmdOK->click();
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(txt, "z");
}

// Placements are stored in twips, 15 to the pixel: (40, 30, 300, 200) becomes (600, 450, 4500,
// 3000). The last number is the window state, 0 normal and 2 maximised.
TEST_F(TextEditerTest, PlacementIsRemembered)
{
    std::string txt;
    Run(txt, "", [](fomTextEditer& f) {
        // A quarter of the 1024 × 768 screen from its corner, half its size.
        EXPECT_EQ(f.geometry(), QRect(256, 192, 512, 384));
        f.setGeometry(40, 30, 300, 200);
        f.close();
    });
    EXPECT_EQ(settings_.TextWin(), (FormPlacement{600, 450, 4500, 3000, 0}));

    Run(txt, "", [](fomTextEditer& f) {
        EXPECT_EQ(f.geometry(), QRect(40, 30, 300, 200));
        f.showMaximized();
        f.close();
    });
    // The normal rectangle is kept beside state 2, not the maximised size, so the window can
    // return to it.
    EXPECT_EQ(settings_.TextWin(), (FormPlacement{600, 450, 4500, 3000, 2}));

    Run(txt, "", [](fomTextEditer& f) {
        EXPECT_TRUE(f.isMaximized());
        f.showNormal();
        f.close();
    });
    EXPECT_EQ(settings_.TextWin().State, 0);
}

// A placement that is off the screens or has no positive size is replaced by the default
// rectangle. For example, -75000 twips is -5000 pixels, far beyond a window 300 wide.
TEST_F(TextEditerTest, UnusablePlacementsMeanTheDefault)
{
    const FormPlacement cases[] = {
        {-75000, -75000, 4500, 3000, 0}, // wholly off the screens
        {600, 450, 0, 3000, 0},          // no width
        {600, 450, 4500, -15, 0},
        {600, 450, 4500, 3000, 1},       // minimised: opens, normal, where it was
    };
    for (const auto& p : cases) {
        settings_.SetTextWin(p);
        std::string txt;
        Run(txt, "", [&](fomTextEditer& f) {
            // State 1 is the exception: its rectangle is good and is used, and only the minimised
            // state is ignored.
            if (p.State == 1) {
                EXPECT_EQ(f.geometry(), QRect(40, 30, 300, 200));
                EXPECT_FALSE(f.isMinimized());
            } else {
                EXPECT_EQ(f.geometry(), QRect(256, 192, 512, 384)) << p.Left << " " << p.Width << " " << p.Height;
            }
            f.close();
        });
    }
}

// The text takes the height less two button heights. The buttons sit in that strip with half a
// button height above and below, centred at a quarter, half and three quarters of the width: 100,
// 200 and 300 for a width of 400.
TEST_F(TextEditerTest, LayoutFollowsTheWindow)
{
    std::string txt;
    Run(txt, "", [](fomTextEditer& f) {
        const int b = f.cmdOK->height();
        const int w = f.cmdOK->width();
        f.resize(400, 300);
        EXPECT_EQ(f.txtText->geometry(), QRect(0, 0, 400, 300 - 2 * b));
        EXPECT_EQ(f.cmdClear->pos(), QPoint(100 - w / 2, 300 - 3 * b / 2));
        EXPECT_EQ(f.cmdOK->pos(), QPoint(200 - w / 2, 300 - 3 * b / 2));
        EXPECT_EQ(f.cmdCancel->pos(), QPoint(300 - w / 2, 300 - 3 * b / 2));
        formtest::SaveShot(&f, "fomTextEditer-400x300");
        // Exactly three button heights already counts as too low, so the positions worked out for
        // 300 remain.
        f.resize(400, 3 * b); // too low: the vertical layout stays
        EXPECT_EQ(f.txtText->geometry(), QRect(0, 0, 400, 300 - 2 * b));
        EXPECT_EQ(f.cmdOK->y(), 300 - 3 * b / 2);
        // Likewise four button widths is still too narrow, and the layout for 400 remains.
        f.resize(4 * w, 300); // too narrow: the horizontal layout stays
        EXPECT_EQ(f.txtText->width(), 400);
        EXPECT_EQ(f.cmdCancel->x(), 300 - w / 2);
        f.close();
    });
}

} // namespace
