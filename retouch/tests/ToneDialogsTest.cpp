/*
 * Drives the six tone dialogs (contrast, brightness, monotone, levels, HSB and histogram) as a
 * user would and checks their texts, the filter calls of their previews and the values they hand
 * back. A test gives When a script before it calls View; the script runs while View has the form
 * open, works the controls and ends the form. View takes the caller's values and result by
 * reference, so these are checked after it returns. The filter calls gather in the fixture's log
 * in order, which lets a script look at the last call or at the whole list.
 */
#include "FormTestSupport.h"
#include "PictureBox.h"
#include "FilterDialogTestSupport.h"
#include "ctlPreView.h"
#include "fomColorPalet.h"
#include "fomContrastSetup.h"
#include "fomHSVSetup.h"
#include "fomHistSetup.h"
#include "fomLevelSetup.h"
#include "fomMonotoneSetup.h"
#include "fomValueSetup.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <utility>
#include <vector>

using namespace retouch_testing;

namespace {

// The picture and the log are made anew for each test, so log.calls starts empty. The first number
// of a logged call tells the filters apart: 0 for contrast, 1 brightness, 2 monotone, 3 levels, 5
// HSB, 16 and 17 the two histogram options.
class ToneDialogs : public ::testing::Test {
protected:
    // googletest runs this once per suite, before the first fixture and its picture are built.
    // ToneEnds inherits it and is a suite of its own.
    static void SetUpTestSuite() { BindLibrary(); }
    Dib pic{Ramp(160, 120)};
    FilterLog log;
};

// ---------------------------------------------------------------- captions

TEST_F(ToneDialogs, CaptionsOfEveryForm)
{
    // The forms are built but not opened with View, so these texts and ranges must be in place
    // after construction alone.
    fomContrastSetup contrast;
    fomValueSetup value;
    fomMonotoneSetup mono;
    fomLevelSetup level;
    fomHSVSetup hsv;
    fomHistSetup hist;
    const std::vector<std::pair<FilterSetupForm*, const char*>> forms = {
        {&contrast, "コントラスト調整"}, {&value, "明るさ調整"}, {&mono, "モノトーン設定"},
        {&level, "レベル調整"},         {&hsv, "HSB調整"},     {&hist, "ヒストグラム平坦化"}};
    for (const auto& [form, caption] : forms) {
        EXPECT_EQ(form->windowTitle(), U(caption));
        EXPECT_EQ(form->cmdExit->text(), QStringLiteral("OK"));
        // Being the default button is what lets the Enter key end the form with OK.
        EXPECT_TRUE(form->cmdExit->isDefault());
        EXPECT_EQ(form->cmdCancel->text(), U("キャンセル"));
    }
    // The & marks the access key and is part of what text() returns, so it belongs in the expected
    // strings.
    const std::vector<std::pair<QWidget*, const char*>> texts = {
        {contrast.rowContrast.title, "強度(&C)"},
        {contrast.rowContrast.left, "弱い"},
        {contrast.rowContrast.right, "強い"},
        {contrast.rowCenter.title, "アンカー(&A)"},
        {contrast.rowCenter.left, "0"},
        {contrast.rowCenter.right, "255"},
        {value.rowValue.title, "明るさ(&V)"},
        {value.rowValue.left, "暗い"},
        {value.rowValue.right, "明るい"},
        {mono.optBlackColor[0], "白黒(&M)"},
        {mono.optBlackColor[1], "セピア(&S)"},
        {mono.optBlackColor[2], "カスタム(&C)"},
        {mono.Label1, "もっとも暗い色(&D)："},
        {mono.Label2, "もっとも明るい色(&L)："},
        {mono.cmdBlackColor, "..."},
        {mono.cmdWhiteColor, "..."},
        {level.optRGB[0], "RGB(&C)"},
        {level.optRGB[1], "赤(&R)"},
        {level.optRGB[2], "緑(&G)"},
        {level.optRGB[3], "青(&B)"},
        {level.rowWhite.title, "上限(&U)"},
        {level.rowBlack.title, "下限(&L)"},
        {level.rowBlack.left, "0"},
        {level.rowBlack.right, "255"},
        {level.cmdReset, "リセット(&S)"},
        {hsv.rowHSV[0].title, "色相(&H)"},
        {hsv.rowHSV[1].title, "彩度(&S)"},
        {hsv.rowHSV[2].title, "明度(&B)"},
        {hsv.lblLeft, "弱い"},
        {hsv.lblRight, "強い"},
        {hist.optHist[0], "明度のみ(&V)"},
        {hist.optHist[1], "色も平坦化(&C)"},
    };
    for (const auto& [w, text] : texts) {
        ASSERT_NE(w, nullptr) << text;
        // Whatever is not a label is taken as a button, so the table may hold labels and buttons,
        // nothing else.
        const QString shown = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text()
                                                       : qobject_cast<QAbstractButton*>(w)->text();
        EXPECT_EQ(shown, U(text));
    }
    // The bars' ranges and steps.
    const std::vector<std::tuple<QScrollBar*, int, int, int, int>> bars = {
        {contrast.hscBar, -128, 127, 1, 10}, {contrast.hscCenter, 0, 255, 1, 10}, {value.hscBar, -255, 255, 1, 10},
        {level.hscWhite, 0, 255, 1, 16},     {level.hscBlack, 0, 255, 1, 16},    {hsv.hscBar[0], -180, 180, 1, 10},
        {hsv.hscBar[1], -100, 100, 1, 10},   {hsv.hscBar[2], -100, 100, 1, 10}};
    // Each row gives the minimum, the maximum, the step of an arrow key and the step of a page.
    // The level bars page by 16, the others by 10.
    for (const auto& [bar, lo, hi, small, large] : bars) {
        EXPECT_EQ(bar->minimum(), lo);
        EXPECT_EQ(bar->maximum(), hi);
        EXPECT_EQ(bar->singleStep(), small);
        EXPECT_EQ(bar->pageStep(), large);
    }
    EXPECT_EQ(mono.txtBlackColor->validator() != nullptr, true);
}

// ---------------------------------------------------------------- cancel and OK

// Each form opened on values that differ from its design values, a control moved, then ended
// by `end`: the result and whether the caller's values came back changed.
struct Outcome {
    // RunAll starts it at 5, a value no ending gives, so the -1 or 0 found later was written by
    // the form.
    int32_t res;
    bool changed;
};

// Runs the same ending over the six forms, so that a new way to close a dialog needs one more
// entry in a test's list and no code per form.
class ToneEnds : public ToneDialogs {
protected:
    // Returns six outcomes in the order of the blocks. Each block has its own scope, so a form is
    // gone before the next is built. The control is moved before end is called; without that, an
    // OK could not be told from a cancel by the values.
    std::vector<Outcome> RunAll(const std::function<void(QDialog&)>& end)
    {
        std::vector<Outcome> out;
        {
            // Moving the strength from 10 to 20 is enough: one changed value of the two counts as
            // changed.
            fomContrastSetup f;
            int32_t con = 10, cen = 100, res = 5;
            When(f, [&] { f.hscBar->setValue(20); end(f); });
            f.View(pic.h, con, cen, res);
            out.push_back({res, con != 10 || cen != 100});
        }
        {
            fomValueSetup f;
            int32_t valu = -3, res = 5;
            When(f, [&] { f.hscBar->setValue(7); end(f); });
            f.View(pic.h, valu, res);
            out.push_back({res, valu != -3});
        }
        {
            fomMonotoneSetup f;
            // 0x010203 is neither the black nor the sepia preset, so the form opens on the custom
            // colours, where the text field takes input. The typed #102030 would come back as
            // 0x302010.
            int32_t bc = 0x010203, wC = 0xF0F0F0, res = 5;
            When(f, [&] { Type(f.txtBlackColor, "#102030"); end(f); });
            f.View(pic.h, bc, wC, res);
            out.push_back({res, bc != 0x010203 || wC != 0xF0F0F0});
        }
        {
            fomLevelSetup f;
            int32_t bc = 0x050505, wC = 0xF0F0F0, res = 5;
            When(f, [&] { f.hscBlack->setValue(20); end(f); });
            f.View(pic.h, bc, wC, res);
            out.push_back({res, bc != 0x050505 || wC != 0xF0F0F0});
        }
        {
            fomHSVSetup f;
            // The three values differ from each other and from 0. Moving the second bar to 50
            // would give 1, 50, 3.
            std::array<int32_t, 3> hsv{1, 2, 3};
            int32_t res = 5;
            When(f, [&] { f.hscBar[1]->setValue(50); end(f); });
            f.View(pic.h, hsv, res);
            out.push_back({res, hsv != std::array<int32_t, 3>{1, 2, 3}});
        }
        {
            fomHistSetup f;
            // The flag is the index of the chosen option, so choosing option 1 changes it from 0.
            int32_t Flg = 0, res = 5;
            When(f, [&] { Click(f.optHist[1]); end(f); });
            f.View(pic.h, Flg, res);
            out.push_back({res, Flg != 0});
        }
        return out;
    }
};

TEST_F(ToneEnds, EscCancelAndTheCloseBoxLeaveTheCallersValues)
{
    const std::vector<std::pair<const char*, std::function<void(QDialog&)>>> ends = {
        {"Esc", [](QDialog& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"キャンセル", [](QDialog& f) { QTest::mouseClick(f.findChild<QPushButton*>("cmdCancel"), Qt::LeftButton); }},
        {"close box", [](QDialog& f) { f.close(); }},
    };
    // Three endings over six forms. The control was moved in each, so unchanged values show that
    // the form threw the edit away and did not merely have nothing to return.
    for (const auto& [name, end] : ends)
        for (const Outcome& o : RunAll(end)) {
            EXPECT_EQ(o.res, -1) << name;
            EXPECT_FALSE(o.changed) << name;
        }
}

TEST_F(ToneEnds, OkAndEnterGiveTheValuesBack)
{
    const std::vector<std::pair<const char*, std::function<void(QDialog&)>>> ends = {
        {"OK", [](QDialog& f) { QTest::mouseClick(f.findChild<QPushButton*>("cmdExit"), Qt::LeftButton); }},
        {"Enter", [](QDialog& f) { QTest::keyClick(&f, Qt::Key_Return); }},
    };
    // Two endings over the same six forms, with 0 as the result of acceptance.
    for (const auto& [name, end] : ends)
        for (const Outcome& o : RunAll(end)) {
            EXPECT_EQ(o.res, 0) << name;
            EXPECT_TRUE(o.changed) << name;
        }
}

// ---------------------------------------------------------------- protocol

TEST_F(ToneDialogs, PreviewFirstThenTheControlsThenOneRender)
{
    fomContrastSetup f;
    int32_t con = 40, cen = 100, res = 0;
    int renders = 0;
    // Connected before View, so that the renders made while the form loads are counted too.
    QObject::connect(f.ctlPreView1, &ctlPreView::SetPicture, [&] { ++renders; });
    When(f, [&] {
        // The render inside Picture saw the design values (strength 0: no filter); then each
        // bar set by the form rendered, then the one render of the loading.
        EXPECT_EQ(renders, 4);
        // Four renders leave three calls, as the first ran at strength 0. The first call still has
        // the anchor at 128 because the strength bar is set before the anchor bar; the last
        // repeats the values of the second.
        EXPECT_EQ(log.calls, (std::vector<RetouchParam>{{0, 40, 128, 0}, {0, 40, 100, 0}, {0, 40, 100, 0}}));
        EXPECT_EQ(f.lblContrast->text(), QStringLiteral("+40"));
        EXPECT_EQ(f.lblCenter->text(), QStringLiteral("100"));
        // Labels change only with a render.
        {
            // The blocker keeps the bar's change from reaching the form: the bar stands at -7
            // while the label still says +40. It ends with this block, so later moves render
            // again.
            const QSignalBlocker quiet(f.hscBar);
            f.hscBar->setValue(-7);
        }
        EXPECT_EQ(f.lblContrast->text(), QStringLiteral("+40"));
        // A render asked for by the preview reads the bar itself, which is how the label catches
        // up to -7.
        f.ctlPreView1->RequestPicture();
        EXPECT_EQ(f.lblContrast->text(), QStringLiteral("-7"));
        f.hscBar->setValue(0);
        // Zero has no sign, unlike +40.
        EXPECT_EQ(f.lblContrast->text(), QStringLiteral("0"));
        f.cmdExit->click();
    });
    f.View(pic.h, con, cen, res);
    EXPECT_EQ(con, 0);
    EXPECT_EQ(cen, 100);
}

TEST_F(ToneDialogs, ContrastAtStrengthZeroCallsNoFilterButReturnsTheMovedAnchor)
{
    fomContrastSetup f;
    int32_t con = 0, cen = 128, res = -5;
    When(f, [&] {
        // Two arrow keys of one step each take the anchor from 128 to 130.
        QTest::keyClick(f.hscCenter, Qt::Key_Right);
        QTest::keyClick(f.hscCenter, Qt::Key_Right);
        EXPECT_EQ(f.lblCenter->text(), QStringLiteral("130"));
        // The unfiltered picture is on display.
        EXPECT_EQ(Pixel(f.ctlPreView1->DisplayBuffer(), 5, 5), Pixel(f.ctlPreView1->CropBuffer(), 5, 5));
        f.cmdExit->click();
    });
    f.View(pic.h, con, cen, res);
    // Covers the whole run, the loading included: at strength 0 neither opening the form nor
    // moving the anchor calls the filter.
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(res, 0);
    EXPECT_EQ(con, 0);
    EXPECT_EQ(cen, 130);
}

TEST_F(ToneDialogs, BrightnessLabelsAndPreview)
{
    fomValueSetup f;
    int32_t valu = 100, res = 0;
    When(f, [&] {
        EXPECT_EQ(f.lblValue->text(), QStringLiteral("+100"));
        f.hscBar->setValue(-255);
        EXPECT_EQ(f.lblValue->text(), QStringLiteral("-255"));
        // Taking 255 from a channel leaves 0 whatever it was, so the pixel is black for any test
        // picture.
        EXPECT_EQ(Pixel(f.ctlPreView1->picPicture->Image(), 10, 10), (std::array<uint8_t, 3>{0, 0, 0}));
        f.hscBar->setValue(0);
        EXPECT_EQ(f.lblValue->text(), QStringLiteral("0"));
        f.cmdExit->click();
    });
    f.View(pic.h, valu, res);
    EXPECT_EQ(valu, 0);
    // The bar went to 0 after -255, yet -255 is still the last call: brightness 0 shows the
    // picture without a filter.
    EXPECT_EQ(log.calls.back(), (RetouchParam{1, -255, 0, 0}));
}

// ---------------------------------------------------------------- monotone

TEST_F(ToneDialogs, MonotoneOpensOnThePresetOfTheDarkestColour)
{
    fomMonotoneSetup f;
    // The dark colour is black but the light one is red, 0x0000FF in the order blue, green, red.
    // The dark colour alone picks the preset, and the preset then replaces the red with white.
    int32_t bc = 0, wC = 0x0000FF, res = -1;
    When(f, [&] {
        EXPECT_TRUE(f.optBlackColor[0]->isChecked());
        EXPECT_EQ(f.txtBlackColor->text(), QStringLiteral("#000000"));
        EXPECT_EQ(f.txtWhiteColor->text(), QStringLiteral("#FFFFFF"));
        EXPECT_FALSE(f.txtBlackColor->isEnabled());
        EXPECT_FALSE(f.cmdWhiteColor->isEnabled());
        // The render of the loading is black and white; the one inside Picture had red.
        EXPECT_EQ(log.calls, (std::vector<RetouchParam>{{2, 0, 0x0000FF, 0}, {2, 0, 0xFFFFFF, 0}}));
        Click(f.optBlackColor[1]);
        EXPECT_EQ(f.txtBlackColor->text(), QStringLiteral("#402800"));
        EXPECT_EQ(f.txtWhiteColor->text(), QStringLiteral("#FFF0A0"));
        // The texts are written red first and the values hold red in the low byte: #402800 becomes
        // 0x002840 and #FFF0A0 becomes 0xA0F0FF.
        EXPECT_EQ(log.calls.back(), (RetouchParam{2, 0x002840, 0xA0F0FF, 0}));
        Click(f.optBlackColor[0]);
        f.cmdExit->click();
    });
    f.View(pic.h, bc, wC, res);
    EXPECT_EQ(res, 0);
    EXPECT_EQ(bc, 0);
    // White comes back, not the red passed in, as the form returns the colours of the chosen
    // preset.
    EXPECT_EQ(wC, 0xFFFFFF);
}

TEST_F(ToneDialogs, MonotoneCustomColourTexts)
{
    fomMonotoneSetup f;
    // A dark colour that belongs to no preset opens the third option, with the text fields
    // enabled. Its bytes turn round in the text: 0x123456 shows as #563412.
    int32_t bc = 0x123456, wC = 0xFFFFFF, res = -1;
    When(f, [&] {
        EXPECT_TRUE(f.optBlackColor[2]->isChecked());
        EXPECT_TRUE(f.txtBlackColor->isEnabled());
        EXPECT_EQ(f.txtBlackColor->text(), QStringLiteral("#563412"));
        Type(f.txtBlackColor, "#FF8000");
        EXPECT_EQ(log.calls.back(), (RetouchParam{2, 0x0080FF, 0xFFFFFF, 0}));
        const size_t n = log.calls.size();
        // Six characters, a G among the digits, no "#": nothing changes and nothing renders.
        for (const char* bad : {"#FF800", "#FF80G0", "1FF8000"}) Type(f.txtBlackColor, bad);
        // Compares the number of calls, since a needless render with the old colours would leave
        // the last entry looking the same.
        EXPECT_EQ(log.calls.size(), n);
        // Typing stops at seven characters.
        Type(f.txtWhiteColor, "#00FF00FF");
        EXPECT_EQ(f.txtWhiteColor->text(), QStringLiteral("#00FF00"));
        f.cmdExit->click();
    });
    f.View(pic.h, bc, wC, res);
    // The refused texts were typed after #FF8000, and that colour is still the one returned.
    EXPECT_EQ(bc, 0x0080FF);
    EXPECT_EQ(wC, 0x00FF00);
}

TEST_F(ToneDialogs, MonotoneColourChooser)
{
    fomMonotoneSetup f;
    int32_t bc = 0x123456, wC = 0xFFFFFF, res = -1;
    When(f, [&] {
        // Cancelled: nothing changes.
        formtest::OnModal([](QWidget* w) { static_cast<fomColorPalet*>(w)->cmdCancel->click(); }, &f);
        // The click does not return until the chooser is closed, so the steps for the chooser have
        // to be set up beforehand. The same holds for the second click below.
        f.cmdWhiteColor->click();
        EXPECT_EQ(f.txtWhiteColor->text(), QStringLiteral("#FFFFFF"));
        // A chosen colour goes into the text and renders.
        formtest::OnModal(
            [](QWidget* w) {
                auto* p = static_cast<fomColorPalet*>(w);
                // The chooser opens on the field's present colour, white, so red reads 255; this
                // also shows that the cancelled visit left nothing behind.
                EXPECT_EQ(p->txtRGB[0]->text(), QStringLiteral("255"));
                p->txtRGB[0]->setText(QStringLiteral("0"));
                p->txtRGB[1]->setText(QStringLiteral("128"));
                p->txtRGB[2]->setText(QStringLiteral("255"));
                p->cmdOK->click();
            },
            &f);
        f.cmdWhiteColor->click();
        EXPECT_EQ(f.txtWhiteColor->text(), QStringLiteral("#0080FF"));
        // Red 0, green 128 and blue 255 make the text #0080FF and the value 0xFF8000. The dark
        // colour passes through untouched.
        EXPECT_EQ(log.calls.back(), (RetouchParam{2, 0x123456, 0xFF8000, 0}));
        f.cmdExit->click();
    });
    f.View(pic.h, bc, wC, res);
    EXPECT_EQ(wC, 0xFF8000);
}

// ---------------------------------------------------------------- levels

TEST_F(ToneDialogs, LevelsMoveOneChannelOrAllTogether)
{
    fomLevelSetup f;
    int32_t bc = 0, wC = 0xFFFFFF, res = -1;
    // Reads the four labels afresh at each call, the common row first, then red, green and blue.
    // The helper below builds the expected list in the same order.
    const auto rows = [&f] {
        return std::vector<QString>{f.lblLevel[0]->text(), f.lblLevel[1]->text(), f.lblLevel[2]->text(),
                                    f.lblLevel[3]->text()};
    };
    const auto all = [](const char* a, const char* r, const char* g, const char* b) {
        return std::vector<QString>{QString::fromLatin1(a), QString::fromLatin1(r), QString::fromLatin1(g),
                                    QString::fromLatin1(b)};
    };
    When(f, [&] {
        EXPECT_TRUE(f.optRGB[0]->isChecked());
        EXPECT_EQ(rows(), all("0-255", "0-255", "0-255", "0-255"));
        EXPECT_EQ(f.hscBlack->value(), 0);
        EXPECT_EQ(f.hscWhite->value(), 255);
        Click(f.optRGB[1]);
        f.hscBlack->setValue(30);
        // The common row shows the smallest low level of the three channels. With red at 30 and
        // the others at 0 that is still 0.
        EXPECT_EQ(rows(), all("0-255", "30-255", "0-255", "0-255"));
        // Choosing another channel changes no level and leaves the filtered preview.
        Click(f.optRGB[2]);
        EXPECT_EQ(log.calls.back(), (RetouchParam{3, 30, 0xFFFFFF, 0}));
        Click(f.optRGB[0]);
        EXPECT_EQ(f.hscBlack->value(), 0);
        EXPECT_EQ(f.hscWhite->value(), 255);
        // On the common row a move shifts each channel by the same distance, here from 0 to 10.
        // Red therefore goes from 30 to 40 and keeps its lead over green and blue.
        f.hscBlack->setValue(10);
        EXPECT_EQ(rows(), all("10-255", "40-255", "10-255", "10-255"));
        EXPECT_EQ(log.calls.back(), (RetouchParam{3, 40 + 10 * 256 + 10 * 65536, 0xFFFFFF, 0}));
        // The high levels were all 255, so a shift of -55 puts them all at 200. The low levels
        // stay.
        f.hscWhite->setValue(200);
        EXPECT_EQ(rows(), all("10-200", "40-200", "10-200", "10-200"));
        f.cmdExit->click();
    });
    f.View(pic.h, bc, wC, res);
    EXPECT_EQ(bc, 40 + 10 * 256 + 10 * 65536);
    EXPECT_EQ(wC, 200 + 200 * 256 + 200 * 65536);
}

TEST_F(ToneDialogs, LevelsResetReturnsToTheFullRange)
{
    fomLevelSetup f;
    // Red is the low byte: the low levels are red 48, green 32, blue 16, and the high ones red
    // 224, green 208, blue 192. The common row spans the smallest low and the largest high,
    // 16-224.
    int32_t bc = 0x102030, wC = 0xC0D0E0, res = -1;
    When(f, [&] {
        // The RGB row: the smallest low level and the largest high level.
        EXPECT_EQ(f.lblLevel[0]->text(), QStringLiteral("16-224"));
        EXPECT_EQ(f.lblLevel[1]->text(), QStringLiteral("48-224"));
        Click(f.optRGB[3]);
        // Choosing blue loads the bars with that channel's own levels, 0x10 and 0xC0.
        EXPECT_EQ(f.hscBlack->value(), 16);
        EXPECT_EQ(f.hscWhite->value(), 192);
        Click(f.cmdReset);
        // Reset also goes back to the common row, although blue was chosen when it was clicked.
        EXPECT_TRUE(f.optRGB[0]->isChecked());
        for (QLabel* l : f.lblLevel) EXPECT_EQ(l->text(), QStringLiteral("0-255"));
        EXPECT_EQ(log.calls.back(), (RetouchParam{3, 0, 0xFFFFFF, 0}));
        f.cmdExit->click();
    });
    f.View(pic.h, bc, wC, res);
    EXPECT_EQ(bc, 0);
    EXPECT_EQ(wC, 0xFFFFFF);
}

// ---------------------------------------------------------------- HSB and histogram

TEST_F(ToneDialogs, HsbAtZeroCallsNothing)
{
    fomHSVSetup f;
    std::array<int32_t, 3> hsv{0, 0, 0};
    int32_t res = -1;
    When(f, [&] {
        // With the three values at 0 the loading renders without a filter call.
        EXPECT_TRUE(log.calls.empty());
        for (QLabel* l : f.lblHSV) EXPECT_EQ(l->text(), QStringLiteral("0"));
        f.hscBar[0]->setValue(-180);
        f.hscBar[2]->setValue(30);
        EXPECT_EQ(f.lblHSV[0]->text(), QStringLiteral("-180"));
        EXPECT_EQ(f.lblHSV[2]->text(), QStringLiteral("+30"));
        // The call carries hue, saturation and brightness in the order of the bars, with the
        // untouched saturation as 0.
        EXPECT_EQ(log.calls.back(), (RetouchParam{5, -180, 0, 30}));
        f.cmdExit->click();
    });
    f.View(pic.h, hsv, res);
    EXPECT_EQ(hsv, (std::array<int32_t, 3>{-180, 0, 30}));
}

TEST_F(ToneDialogs, HistogramOpensOnTheFlagsOption)
{
    fomHistSetup f;
    int32_t Flg = 1, res = -1;
    When(f, [&] {
        EXPECT_TRUE(f.optHist[1]->isChecked());
        // Option 1 calls filter 17, option 0 filter 16. The call is there without a click, so it
        // comes from the loading.
        EXPECT_EQ(log.calls.back(), (RetouchParam{17, 0, 0, 0}));
        f.cmdExit->click();
    });
    f.View(pic.h, Flg, res);
    EXPECT_EQ(Flg, 1);
    // The same form is opened a second time, so View has to work on a form that has already been
    // closed once. The log runs on from the first opening; the last entry is the one that counts.
    When(f, [&] {
        Click(f.optHist[0]);
        EXPECT_EQ(log.calls.back(), (RetouchParam{16, 0, 0, 0}));
        f.cmdExit->click();
    });
    f.View(pic.h, Flg, res);
    EXPECT_EQ(Flg, 0);
}

} // namespace
