#include "FilterDialogTestSupport.h"
#include "SystemServices.h"
#include "fomResizeSetup.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace retouch_testing;

namespace {

class ResizeSetup : public ::testing::Test {
protected:
    void SetUp() override { previous = platform::SetMessageBoxService(&boxes); }
    void TearDown() override { platform::SetMessageBoxService(previous); }

    // Opens the dialog on w × h with the three flags and runs `script` in it.
    int32_t Run(int32_t& w, int32_t& h, bool& a, bool& s, bool& l, const std::function<void()>& script)
    {
        int32_t res = 5;
        When(f, script);
        f.View(w, h, a, s, l, res);
        return res;
    }

    fomResizeSetup f;
    platform::ScriptedMessageBox boxes;
    platform::MessageBoxService* previous = nullptr;
};

struct Coupling {
    int32_t w, h;
    bool widthBox; // typed into the width box, else the height box
    const char* typed;
    const char* other; // the other box afterwards
};

TEST_F(ResizeSetup, KeepAspectSetsTheOtherSizeInTheReferenceRatio)
{
    const Coupling cases[] = {
        {640, 480, true, "1280", "960"},
        {640, 480, false, "240", "320"},
        // Halves to the even neighbour: 4.5 → 4, 1.5 → 2.
        {4, 3, true, "6", "4"},
        {4, 3, true, "2", "2"},
        // A height below one half leaves the box alone.
        {1000, 1, true, "1", "1"},
        // The other box shows the whole number, beyond what the user may type.
        {1000, 1, false, "400", "400000"},
        // Text that is not a number, or no text, leaves the other box alone.
        {640, 480, true, "abc", "480"},
        {640, 480, true, "", "480"},
        {640, 480, true, "0", "480"},
    };
    for (const Coupling& c : cases) {
        SCOPED_TRACE(c.typed);
        int32_t w = c.w, h = c.h;
        bool a = true, s = true, l = true;
        Run(w, h, a, s, l, [&] {
            Type(c.widthBox ? f.txtWidth : f.txtHeight, c.typed);
            EXPECT_EQ((c.widthBox ? f.txtHeight : f.txtWidth)->text(), QString::fromLatin1(c.other));
            f.cmdCancel->click();
        });
    }
}

TEST_F(ResizeSetup, ShowsTheReferenceSizeAndStepsWithTheArrowKeys)
{
    int32_t w = 640, h = 480;
    bool a = true, s = true, l = true;
    const int32_t res = Run(w, h, a, s, l, [&] {
        EXPECT_EQ(f.lblOrgSize->text(), U("幅：640  高さ：480"));
        EXPECT_EQ(f.txtWidth->text(), QStringLiteral("640"));
        QTest::keyClick(f.txtWidth, Qt::Key_Up);
        EXPECT_EQ(f.txtWidth->text(), QStringLiteral("641"));
        EXPECT_EQ(f.txtHeight->text(), QStringLiteral("481"));
        f.cmdExit->click();
    });
    EXPECT_EQ(res, 0);
    EXPECT_EQ(w, 641);
    EXPECT_EQ(h, 481);

    w = 32767;
    h = 1;
    Run(w, h, a, s, l, [&] {
        QTest::keyClick(f.txtWidth, Qt::Key_Up);
        QTest::keyClick(f.txtHeight, Qt::Key_Down);
        EXPECT_EQ(f.txtWidth->text(), QStringLiteral("32767"));
        EXPECT_EQ(f.txtHeight->text(), QStringLiteral("1"));
        Type(f.txtHeight, "x");
        QTest::keyClick(f.txtHeight, Qt::Key_Up);
        EXPECT_EQ(f.txtHeight->text(), QStringLiteral("x"));
        f.cmdCancel->click();
    });
}

TEST_F(ResizeSetup, OkRefusesSizesOutsideOneTo32767)
{
    struct Bad {
        const char* width;
        const char* height;
        const char* message;
    };
    const Bad cases[] = {
        {"0", "10", "幅の設定が不正です。"},      {"32768", "10", "幅の設定が不正です。"},
        {"abc", "10", "幅の設定が不正です。"},    {"", "10", "幅の設定が不正です。"},
        {"10", "0", "高さの設定が不正です。"},    {"10", "99999", "高さの設定が不正です。"},
        {"10", "-1", "高さの設定が不正です。"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.width);
        int32_t w = 100, h = 50;
        bool a = false, s = true, l = false;
        const size_t before = boxes.Calls().size();
        const int32_t res = Run(w, h, a, s, l, [&] {
            Type(f.txtWidth, c.width);
            Type(f.txtHeight, c.height);
            f.cmdExit->click();
            EXPECT_TRUE(f.isVisible()); // the dialog stays open
            f.cmdCancel->click();
        });
        EXPECT_EQ(res, -1);
        ASSERT_EQ(boxes.Calls().size(), before + 1);
        EXPECT_EQ(boxes.Calls().back().text, c.message);
        EXPECT_EQ(boxes.Calls().back().style, platform::vbExclamation);
        EXPECT_EQ(boxes.Calls().back().title, "Retouch");
        EXPECT_EQ(w, 100);
    }

    // A width the other box set beyond the limit is refused too; later edits keep the ratio.
    int32_t w = 1000, h = 1;
    bool a = true, s = true, l = true;
    Run(w, h, a, s, l, [&] {
        Type(f.txtHeight, "400");
        f.cmdExit->click();
        EXPECT_EQ(boxes.Calls().back().text, "幅の設定が不正です。");
        Type(f.txtHeight, "2");
        EXPECT_EQ(f.txtWidth->text(), QStringLiteral("2000"));
        f.cmdExit->click();
    });
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(2000, 2));
}

TEST_F(ResizeSetup, FlagsFollowTheTicks)
{
    int32_t w = 64, h = 48;
    bool a = false, s = false, l = true;
    Run(w, h, a, s, l, [&] {
        EXPECT_FALSE(f.chkAspect->isChecked());
        EXPECT_FALSE(f.chkStretch->isChecked());
        EXPECT_TRUE(f.chkLine->isChecked());
        EXPECT_FALSE(f.chkLine->isEnabled());
        Click(f.chkStretch);
        EXPECT_TRUE(f.chkLine->isEnabled());
        Click(f.chkLine);
        Click(f.chkStretch);
        EXPECT_FALSE(f.chkLine->isEnabled());
        // Ticking keep-aspect makes the height follow the width at once.
        Type(f.txtWidth, "32");
        EXPECT_EQ(f.txtHeight->text(), QStringLiteral("48"));
        Click(f.chkAspect);
        EXPECT_EQ(f.txtHeight->text(), QStringLiteral("24"));
        f.cmdExit->click();
    });
    EXPECT_TRUE(a);
    EXPECT_FALSE(s);
    EXPECT_FALSE(l); // counted while its box is off
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(32, 24));
}

} // namespace
