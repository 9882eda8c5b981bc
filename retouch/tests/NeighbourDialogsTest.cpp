/*
 * Drives the setup dialogs for blur, sharpen, emboss, noise, posterise, resize and frame as a user
 * would, and checks what they show, what they ask of the library and what they give back. A test
 * hands a script to When and then calls View, which runs the script inside its modal loop and
 * returns once the script has closed the form. The caller's variables go in by reference, so the
 * results are read after View. The fixture's log collects the filter records in the order they are
 * sent, and its last entry tells what the latest action asked for.
 */
#include "FilterDialogTestSupport.h"
#include "SystemServices.h"
#include "ctlPreView.h"
#include "fomEnbosSetup.h"
#include "fomFrameSetup.h"
#include "fomNoiseSetup.h"
#include "fomPosterSetup.h"
#include "fomResizeSetup.h"
#include "fomShadeSetup.h"
#include "fomSharpSetup.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <functional>
#include <tuple>
#include <utility>
#include <vector>

using namespace retouch_testing;

namespace {

// Each test gets a fresh picture and an empty log. The log stops watching when it is destroyed, so
// no record reaches a vector that is gone.
class NeighbourDialogs : public ::testing::Test {
protected:
    // This runs once before the first fixture object is made, so the library is already bound when
    // the member picture is built.
    static void SetUpTestSuite() { BindLibrary(); }
    Dib pic{Ramp(400, 300)};
    FilterLog log;
};

// Labels and buttons have no common base class with a text() method, so the label is tried first
// and the rest are read as buttons. Pass only a label or a button: the second cast is used without
// a null check.
QString TextOf(QWidget* w)
{
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    return qobject_cast<QAbstractButton*>(w)->text();
}

// ---------------------------------------------------------------- captions

TEST_F(NeighbourDialogs, CaptionsOfEveryForm)
{
    fomShadeSetup shade;
    fomSharpSetup sharp;
    fomEnbosSetup enbos;
    fomNoiseSetup noise;
    fomPosterSetup poster;
    fomResizeSetup resize;
    fomFrameSetup frame;
    // The table holds plain pointers to the forms above, which stay alive to the end of the test.
    // The forms are never opened here; their captions are there as soon as they are constructed.
    const std::vector<std::tuple<QDialog*, const char*, QPushButton*, QPushButton*>> forms = {
        {&shade, "ぼかし設定", shade.cmdExit, shade.cmdCancel},
        {&sharp, "シャープ設定", sharp.cmdExit, sharp.cmdCancel},
        {&enbos, "エンボス設定", enbos.cmdExit, enbos.cmdCancel},
        {&noise, "ノイズ除去", noise.cmdExit, noise.cmdCancel},
        {&poster, "ポスタライズ／減色", poster.cmdExit, poster.cmdCancel},
        {&resize, "サイズ変更の設定", resize.cmdExit, resize.cmdCancel},
        {&frame, "縁取りの設定", frame.cmdExit, frame.cmdCancel}};
    for (const auto& [form, caption, ok, cancel] : forms) {
        EXPECT_EQ(form->windowTitle(), U(caption));
        EXPECT_EQ(ok->text(), QStringLiteral("OK"));
        // The default button is the one Enter presses, which OkAndEnterGiveTheValuesBack relies
        // on.
        EXPECT_TRUE(ok->isDefault());
        EXPECT_EQ(cancel->text(), U("キャンセル"));
    }
    // The ampersand marks the letter that serves as the Alt shortcut. text() returns it unchanged,
    // so it belongs to the expected string.
    const std::vector<std::pair<QWidget*, const char*>> texts = {
        {shade.rowShade.title, "半径(&R)"},   {shade.rowShade.left, "弱い"},      {shade.rowShade.right, "強い"},
        {shade.optMode[0], "通常(&N)"},       {shade.optMode[1], "拡張(&E)"},     {shade.chkFlg[0], "色相(&H)"},
        {shade.chkFlg[1], "彩度(&S)"},        {shade.chkFlg[2], "明度(&V)"},      {sharp.rowSharp.title, "強さ(&P)"},
        {sharp.rowSharp.left, "弱い"},        {sharp.rowSharp.right, "強い"},     {sharp.rowRect.title, "半径(&R)"},
        {enbos.rowEnbos.title, "強さ(&P)"},   {enbos.rowEnbos.left, "弱い"},      {enbos.rowEnbos.right, "強い"},
        {enbos.optFlg[0], "エンボス(&E)"},    {enbos.optFlg[1], "エンゲイブ(&G)"}, {noise.rowNoise.title, "半径(&R)"},
        {noise.rowNoise.left, "弱い"},        {noise.rowNoise.right, "強い"},     {poster.lblTitle, "色数(&C)"},
        {poster.lblLeft, "少ない"},           {poster.lblRight, "多い"},          {poster.optQFlg[0], "ポスタライズ"},
        {poster.optQFlg[1], "減色"},          {poster.chkGosa, "誤差拡散"},       {resize.Label5, "元の大きさ："},
        {resize.Label1, "幅(&W)："},          {resize.Label3, "Pixels"},          {resize.Label2, "高さ(&H)："},
        {resize.Label4, "Pixels"},            {resize.chkAspect, "縦横比を変化させない(&A)"},
        {resize.chkStretch, "変更に合わせて画像を伸縮する(&S)"},
        {resize.chkLine, "拡大で線形補間する(&L)"},
        {frame.Label3, "描画位置："},         {frame.optMode[0], "外側(&O)"},     {frame.optMode[1], "内側(&I)"},
        {frame.Label4, "スタイル："},         {frame.optType[0], "塗り潰し(&P)"}, {frame.optType[1], "ぼかし(&S)"},
        {frame.optType[2], "立体1(&B)"},      {frame.optType[3], "立体2(&F)"},    {frame.Label2, "太さ(&W)："},
        {frame.Label1, "縁の色(&C)："},       {frame.cmdFrameColor, "..."},
    };
    for (const auto& [w, text] : texts) EXPECT_EQ(TextOf(w), U(text));
    // Each row is a bar with its lowest value, its highest value and its page step. The posterise
    // bar starts at 2 and pages by 16, while the others start at 1 and page by 1.
    const std::vector<std::tuple<QScrollBar*, int, int, int>> bars = {
        {shade.hscBar, 1, 10, 1}, {sharp.hscBar, 1, 20, 1}, {sharp.hscRect, 1, 10, 1},
        {enbos.hscBar, 1, 20, 1}, {noise.hscBar, 1, 10, 1}, {poster.hscBar, 2, 256, 16}};
    for (const auto& [bar, lo, hi, large] : bars) {
        EXPECT_EQ(bar->minimum(), lo);
        EXPECT_EQ(bar->maximum(), hi);
        EXPECT_EQ(bar->singleStep(), 1);
        EXPECT_EQ(bar->pageStep(), large);
    }
    // The style buttons sit in their own container, apart from the place buttons.
    for (QRadioButton* t : frame.optType) EXPECT_EQ(t->parentWidget(), frame.Picture1);
}

// ---------------------------------------------------------------- cancel and OK

struct Outcome {
    // What View left in the caller's result: 0 after OK, -1 after a cancel.
    int32_t res;
    bool changed;
};

// Runs the same ending over all the forms, so that a new way of closing needs only one more entry
// in a test's table.
class NeighbourEnds : public NeighbourDialogs {
protected:
    // Each form opened, a control moved, then ended by `end`.
    std::vector<Outcome> RunAll(const std::function<void(QDialog&)>& end)
    {
        std::vector<Outcome> out;
        {
            fomShadeSetup f;
            // The result starts at 5, which is neither 0 nor -1, so a form that did not write it
            // would fail both tests.
            int32_t sha = 2, Flg = 0, res = 5;
            // The control is moved before the form is ended. Otherwise a cancel would have nothing
            // to discard, and OK would give back the values it was opened with.
            When(f, [&] { f.hscBar->setValue(4); end(f); });
            f.View(pic.h, sha, Flg, res);
            out.push_back({res, sha != 2 || Flg != 0});
        }
        {
            fomSharpSetup f;
            int32_t sha = 2, RECT = 3, res = 5;
            // Only the radius moves, from 3 to 5; one changed value is enough for the outcome to
            // count as changed.
            When(f, [&] { f.hscRect->setValue(5); end(f); });
            f.View(pic.h, sha, RECT, res);
            out.push_back({res, sha != 2 || RECT != 3});
        }
        {
            fomEnbosSetup f;
            int32_t enb = 2, Flg = 0, res = 5;
            // The click picks engrave, which turns the flag from 0 to 1 and leaves the strength at
            // 2.
            When(f, [&] { Click(f.optFlg[1]); end(f); });
            f.View(pic.h, enb, Flg, res);
            out.push_back({res, enb != 2 || Flg != 0});
        }
        {
            fomNoiseSetup f;
            int32_t noi = 2, res = 5;
            When(f, [&] { f.hscBar->setValue(1); end(f); });
            f.View(pic.h, noi, res);
            out.push_back({res, noi != 2});
        }
        {
            fomPosterSetup f;
            int32_t nPal = 16, QFlg = 7, res = 5;
            When(f, [&] { f.hscBar->setValue(8); end(f); });
            f.View(pic.h, nPal, QFlg, res);
            out.push_back({res, nPal != 16 || QFlg != 7});
        }
        {
            fomResizeSetup f;
            int32_t w = 400, h = 300, res = 5;
            bool a = false, s = true, l = false;
            When(f, [&] { Type(f.txtWidth, "200"); end(f); });
            f.View(w, h, a, s, l, res);
            // The flags went in as false, true and false, so a, !s and l are each true only when
            // that flag was altered.
            out.push_back({res, w != 400 || h != 300 || a || !s || l});
        }
        {
            fomFrameSetup f;
            int32_t fm = -1, fw = 16, fc = 0xFFFFFF, res = 5;
            // Typing replaces the width 16 with 8; the place and the colour stay as they were
            // passed in.
            When(f, [&] { Type(f.txtFrameWidth, "8"); end(f); });
            f.View(pic.h, fm, fw, fc, res);
            out.push_back({res, fm != -1 || fw != 16 || fc != 0xFFFFFF});
        }
        return out;
    }
};

// Three endings over seven forms give 21 outcomes, each with the result -1 and untouched
// variables. A form must therefore keep the user's changes to itself until OK.
TEST_F(NeighbourEnds, EscCancelAndTheCloseBoxLeaveTheCallersValues)
{
    const std::vector<std::pair<const char*, std::function<void(QDialog&)>>> ends = {
        {"Esc", [](QDialog& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"キャンセル", [](QDialog& f) { Click(f.findChild<QPushButton*>("cmdCancel")); }},
        {"close box", [](QDialog& f) { f.close(); }},
    };
    for (const auto& [name, end] : ends)
        for (const Outcome& o : RunAll(end)) {
            EXPECT_EQ(o.res, -1) << name;
            EXPECT_FALSE(o.changed) << name;
        }
}

TEST_F(NeighbourEnds, OkAndEnterGiveTheValuesBack)
{
    const std::vector<std::pair<const char*, std::function<void(QDialog&)>>> ends = {
        {"OK", [](QDialog& f) { Click(f.findChild<QPushButton*>("cmdExit")); }},
        {"Enter", [](QDialog& f) { QTest::keyClick(&f, Qt::Key_Return); }},
    };
    for (const auto& [name, end] : ends)
        for (const Outcome& o : RunAll(end)) {
            EXPECT_EQ(o.res, 0) << name;
            EXPECT_TRUE(o.changed) << name;
        }
}

// ---------------------------------------------------------------- start values

TEST_F(NeighbourDialogs, StartValuesOutsideTheBarsOpenAtTheirEnds)
{
    // The commands pass 0 for the radii and strengths: the dialogs open at 1 and OK gives 1.
    for (int32_t start : {0, -5}) {
        fomShadeSetup shade;
        int32_t sha = start, Flg = 0, res = -1;
        // No control is moved before OK, so the 1 given back comes from opening the form: 0 and -5
        // both lie below the bar's lowest value.
        When(shade, [&] { shade.cmdExit->click(); });
        shade.View(pic.h, sha, Flg, res);
        EXPECT_EQ(sha, 1);
        fomSharpSetup sharp;
        int32_t s = start, r = start;
        When(sharp, [&] { sharp.cmdExit->click(); });
        sharp.View(pic.h, s, r, res);
        // Strength and radius have a bar each, and both have to be raised to 1.
        EXPECT_EQ(std::make_pair(s, r), std::make_pair(1, 1));
        fomEnbosSetup enbos;
        int32_t enb = start, ef = 0;
        When(enbos, [&] { enbos.cmdExit->click(); });
        enbos.View(pic.h, enb, ef, res);
        EXPECT_EQ(enb, 1);
        fomNoiseSetup noise;
        int32_t noi = start;
        When(noise, [&] { noise.cmdExit->click(); });
        noise.View(pic.h, noi, res);
        EXPECT_EQ(noi, 1);
    }
    // The posterise dialog opens at the saved count, kept within 2 … 256.
    const std::pair<int32_t, int32_t> counts[] = {{64, 64}, {0, 2}, {1000, 256}};
    for (const auto& [saved, opened] : counts) {
        fomPosterSetup f;
        int32_t nPal = saved, QFlg = 6, res = -1;
        // A copy of the binding: clang before 16 cannot capture a structured binding.
        When(f, [&, opened = opened] {
            EXPECT_EQ(f.hscBar->value(), opened);
            EXPECT_EQ(f.lblPoster->text(), QString::number(opened));
            f.cmdExit->click();
        });
        f.View(pic.h, nPal, QFlg, res);
        EXPECT_EQ(nPal, opened);
    }
}

// ---------------------------------------------------------------- blur

TEST_F(NeighbourDialogs, BlurExtendedComponents)
{
    // The flag is a sum of the ticked boxes: 1 for hue, 2 for saturation, 4 for lightness. The
    // form opens here with 6, so the last two are ticked.
    fomShadeSetup f;
    int32_t sha = 3, Flg = 6, res = -1;
    When(f, [&] {
        EXPECT_EQ(f.ctlPreView1->Mode(), 1);
        EXPECT_EQ(f.lblShade->text(), QStringLiteral("3 Pixels"));
        EXPECT_TRUE(f.optMode[1]->isChecked());
        EXPECT_FALSE(f.chkFlg[0]->isChecked());
        EXPECT_TRUE(f.chkFlg[1]->isChecked());
        EXPECT_TRUE(f.chkFlg[2]->isChecked());
        // The record carries mode 14, the radius 3 and the flag 6. Only the last entry is
        // compared, so earlier renderings do not matter.
        EXPECT_EQ(log.calls.back(), (RetouchParam{14, 3, 6, 0}));
        // The normal blur turns the boxes off but keeps their ticks.
        Click(f.optMode[0]);
        // The normal blur has a mode of its own, 10, and sends 0 for the flag although the ticks
        // are still there.
        EXPECT_EQ(log.calls.back(), (RetouchParam{10, 3, 0, 0}));
        for (QCheckBox* c : f.chkFlg) EXPECT_FALSE(c->isEnabled());
        Click(f.optMode[1]);
        for (QCheckBox* c : f.chkFlg) EXPECT_TRUE(c->isEnabled());
        EXPECT_TRUE(f.chkFlg[2]->isChecked());
        Click(f.chkFlg[0]);
        // Ticking hue adds 1 to the kept 6, which makes 7; that is also what OK hands back.
        EXPECT_EQ(log.calls.back(), (RetouchParam{14, 3, 7, 0}));
        f.cmdExit->click();
    });
    f.View(pic.h, sha, Flg, res);
    EXPECT_EQ(Flg, 7);

    // Extended with no box ticked is the normal blur: the preview shows it and OK gives 0.
    Flg = 1;
    // The same form is opened again with the radius still 3. Hue is the only box ticked, so the
    // click clears the last one.
    When(f, [&] {
        Click(f.chkFlg[0]);
        EXPECT_EQ(log.calls.back(), (RetouchParam{10, 3, 0, 0}));
        f.cmdExit->click();
    });
    f.View(pic.h, sha, Flg, res);
    EXPECT_EQ(Flg, 0);
    // The flag 0 from the run before opens the form on the normal blur, with the boxes disabled
    // from the start.
    When(f, [&] {
        EXPECT_TRUE(f.optMode[0]->isChecked());
        EXPECT_FALSE(f.chkFlg[0]->isEnabled());
        f.cmdCancel->click();
    });
    f.View(pic.h, sha, Flg, res);
}

// ---------------------------------------------------------------- sharpen, emboss, noise

TEST_F(NeighbourDialogs, SharpEmbossAndNoiseRenderTheirBars)
{
    int32_t res = -1;
    {
        fomSharpSetup f;
        int32_t sha = 5, RECT = 2;
        When(f, [&] {
            EXPECT_EQ(log.calls.back(), (RetouchParam{11, 5, 2, 0}));
            // One arrow key moves the bar by its single step, from 2 to 3. The radius label and
            // the record follow, while the strength stays 5.
            QTest::keyClick(f.hscRect, Qt::Key_Right);
            EXPECT_EQ(f.lblRect->text(), QStringLiteral("3"));
            EXPECT_EQ(f.lblSharp->text(), QStringLiteral("5"));
            EXPECT_EQ(log.calls.back(), (RetouchParam{11, 5, 3, 0}));
            f.cmdExit->click();
        });
        f.View(pic.h, sha, RECT, res);
        EXPECT_EQ(RECT, 3);
    }
    {
        fomEnbosSetup f;
        int32_t enb = 4, Flg = 1;
        When(f, [&] {
            EXPECT_TRUE(f.optFlg[1]->isChecked());
            EXPECT_EQ(f.lblEnbos->text(), QStringLiteral("4"));
            EXPECT_EQ(log.calls.back(), (RetouchParam{12, 4, 1, 0}));
            // Emboss and engrave share mode 12 and differ only in the second parameter, which goes
            // from 1 to 0 here.
            Click(f.optFlg[0]);
            EXPECT_EQ(log.calls.back(), (RetouchParam{12, 4, 0, 0}));
            f.cmdExit->click();
        });
        f.View(pic.h, enb, Flg, res);
        EXPECT_EQ(Flg, 0);
    }
    {
        fomNoiseSetup f;
        // 10 is the top of this bar, so the value has to pass through unclipped.
        int32_t noi = 10;
        When(f, [&] {
            EXPECT_EQ(f.ctlPreView1->Mode(), 1);
            EXPECT_EQ(f.lblNoise->text(), QStringLiteral("10"));
            EXPECT_EQ(log.calls.back(), (RetouchParam{13, 10, 0, 0}));
            f.cmdExit->click();
        });
        f.View(pic.h, noi, res);
        EXPECT_EQ(noi, 10);
    }
}

// ---------------------------------------------------------------- posterise

TEST_F(NeighbourDialogs, PosterFollowsTheChosenMode)
{
    fomPosterSetup f;
    int32_t nPal = 64, QFlg = 8, res = -1;
    When(f, [&] {
        EXPECT_EQ(f.ctlPreView1->Mode(), 0);
        // Nothing is filtered while the form loads: one reduction, for the opening values.
        EXPECT_EQ(log.calls, (std::vector<RetouchParam>{{8, 64, 0, 0}}));
        EXPECT_TRUE(f.optQFlg[1]->isChecked());
        EXPECT_TRUE(f.chkGosa->isChecked());
        EXPECT_TRUE(f.chkGosa->isEnabled());
        EXPECT_EQ(f.lblTitle->text(), U("色数(&C)"));
        EXPECT_EQ(f.lblLeft->text(), U("少ない"));
        EXPECT_EQ(f.lblRight->text(), U("多い"));
        // Posterising keeps the count 64 but changes the mode from 8 to 7. The bar's labels change
        // their meaning from number of colours to strength, and diffusion is disabled without
        // losing its tick.
        Click(f.optQFlg[0]);
        EXPECT_EQ(f.lblTitle->text(), U("強度(&C)"));
        EXPECT_EQ(f.lblLeft->text(), U("強い"));
        EXPECT_EQ(f.lblRight->text(), U("弱い"));
        EXPECT_FALSE(f.chkGosa->isEnabled());
        EXPECT_TRUE(f.chkGosa->isChecked());
        EXPECT_EQ(log.calls.back(), (RetouchParam{7, 64, 0, 0}));
        f.cmdExit->click();
    });
    f.View(pic.h, nPal, QFlg, res);
    EXPECT_EQ(QFlg, 7);
    // Opened again on 7: the posterise labels; then on 6 the design labels come back.
    When(f, [&] {
        // The diffusion box was still ticked when the form closed. Opening on 7 clears it, so the
        // tick is set afresh from the mode passed in.
        EXPECT_TRUE(f.optQFlg[0]->isChecked());
        EXPECT_EQ(f.lblTitle->text(), U("強度(&C)"));
        EXPECT_FALSE(f.chkGosa->isChecked());
        f.cmdCancel->click();
    });
    f.View(pic.h, nPal, QFlg, res);
    // The cancel above left the mode at 7, so it is set to 6 by hand to see the labels go back on
    // the same form.
    QFlg = 6;
    When(f, [&] {
        EXPECT_TRUE(f.optQFlg[1]->isChecked());
        EXPECT_EQ(f.lblTitle->text(), U("色数(&C)"));
        EXPECT_TRUE(f.chkGosa->isEnabled());
        f.cmdCancel->click();
    });
    f.View(pic.h, nPal, QFlg, res);
}

// Mode 5 belongs to neither option button. The form then acts as colour reduction: it renders with
// mode 6, and OK returns 6 in place of the 5 it was given.
TEST_F(NeighbourDialogs, PosterWithAnUnknownModeSelectsNothing)
{
    fomPosterSetup f;
    int32_t nPal = 16, QFlg = 5, res = -1;
    When(f, [&] {
        EXPECT_FALSE(f.optQFlg[0]->isChecked());
        EXPECT_FALSE(f.optQFlg[1]->isChecked());
        EXPECT_EQ(f.lblTitle->text(), U("色数(&C)"));
        EXPECT_EQ(log.calls.back(), (RetouchParam{6, 16, 0, 0}));
        f.cmdExit->click();
    });
    f.View(pic.h, nPal, QFlg, res);
    EXPECT_EQ(QFlg, 6);
    // The first OK has overwritten the variable with 6, so 5 is put back before the second
    // opening.
    QFlg = 5;
    When(f, [&] {
        // Ticking diffusion turns 6 into 8 even though no option button is chosen.
        Click(f.chkGosa);
        EXPECT_EQ(log.calls.back(), (RetouchParam{8, 16, 0, 0}));
        f.cmdExit->click();
    });
    f.View(pic.h, nPal, QFlg, res);
    EXPECT_EQ(QFlg, 8);
}

} // namespace
