/*
 * Runs the tool commands of the editing window from menu handler to finished picture: filters,
 * frame and resize. A test first queues what shall happen in the dialog, then calls the handler,
 * which opens that dialog and applies the choice to the picture or the selection. The results are
 * judged by pixels, undo picture, edit flag and message boxes, often against the same library call
 * made by the test itself. Failures are forced through the window's NewPicture and FilterPicture
 * hooks. RetouchSettings is shared by windows and tests, so values a test depends on are set there
 * or in the dialog first.
 */
#include "RetouchWindowTest.h"

#include "FilterDialogTestSupport.h"

#include "DibBlt.h"
#include "FormTestSupport.h"
#include "RetouchMode.h"
#include "Strech.h"
#include "ctlPreView.h"
#include "fomContrastSetup.h"
#include "fomFrameSetup.h"
#include "fomHistSetup.h"
#include "fomLevelSetup.h"
#include "fomPosterSetup.h"
#include "fomResizeSetup.h"
#include "fomRetouch.h"
#include "fomShadeSetup.h"
#include "fomValueSetup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <functional>

using namespace retouch_test;

namespace {

using Filters = WindowTest;

// Runs `script` inside the dialog's modal loop, then OK.
template <class Form>
void Confirm(Form& form, std::function<void(Form&)> script = {})
{
    // This queues the work and returns, so it must be called before the command that opens the
    // dialog. The script is copied because it runs after Confirm has returned; the form is held by
    // reference and must still exist then.
    formtest::WhenShown(&form, [&form, script] {
        if (script) script(form);
        QTest::mouseClick(form.cmdExit, Qt::LeftButton);
    });
}

template <class Form>
void CancelForm(Form& form)
{
    formtest::WhenShown(&form, [&form] { QTest::mouseClick(form.cmdCancel, Qt::LeftButton); });
}

} // namespace

TEST_F(Filters, AFilterOnASelectionSeesOnlyItAndLeavesTheRestAlone)
{
    auto win = Opened(120, 90);
    Select(*win, 20, 10, 70, 50);
    const DibHandle before = KAVREL(PicIO_DibCopy)(win->CrntDib);
    // The form type is written out because a lambda cannot be matched to
    // std::function<void(Form&)> by deduction.
    Confirm<fomShadeSetup>(win->ShadeSetup(), [](fomShadeSetup& f) { f.hscBar->setValue(4); });
    win->mnuToolShade_Click();
    EXPECT_TRUE(win->EditFlg);
    // SameOutside takes the right and bottom edges, while Cut below takes a width and height: 70 -
    // 20 = 50 and 50 - 10 = 40.
    EXPECT_TRUE(SameOutside(win->CrntDib, before, 20, 10, 70, 50));
    // Inside: the blur of the cut alone, its border the picture's edge.
    const DibHandle area = Cut(before, 20, 10, 50, 40);
    const RetouchParam blur = ShadeParam(4, 0);
    // Filtering the cut by itself fixes how the border is treated: a blur of the whole picture
    // would mix pixels from outside the selection into its edge and fail the comparison.
    const DibHandle expected = KAVREL(PictureRetouchDib)(0, area, &blur);
    const DibHandle now = Cut(win->CrntDib, 20, 10, 50, 40);
    EXPECT_TRUE(SameDib(now, expected));
    // Guards against a blur that does nothing, with which the comparison above would pass as well.
    EXPECT_FALSE(SameDib(now, area));
    win->mnuEditUndo_Click();
    EXPECT_TRUE(SameDib(win->CrntDib, before));
    for (DibHandle d : {before, area, expected, now}) KAVREL(PicIO_DibFree)(d);
}

TEST_F(Filters, ACancelledOrIdleDialogTakesNoUndoAndSetsNoFlag)
{
    auto win = Opened(64, 48);
    // The snapshot after this line covers all three runs below, so a change made by one of them
    // shows in the single check at the end.
    SetUndoApart(*win);
    const ModelState before(*win);
    // Contrast confirmed at strength 0, whatever the anchor.
    Confirm<fomContrastSetup>(win->ContrastSetup(), [](fomContrastSetup& f) { f.hscCenter->setValue(90); });
    win->mnuToolContrast_Click();
    // Contrast cancelled after a strength was set.
    formtest::WhenShown(&win->ContrastSetup(), [&] {
        win->ContrastSetup().hscBar->setValue(40);
        QTest::mouseClick(win->ContrastSetup().cmdCancel, Qt::LeftButton);
    });
    win->mnuToolContrast_Click();
    // Resize confirmed at the picture's own size.
    Confirm<fomResizeSetup>(win->ResizeSetup());
    win->mnuToolResize_Click();
    EXPECT_TRUE(before.Holds(*win));
    EXPECT_TRUE(boxes.Calls().empty());
    // The cancelled run came later and must not have replaced the 90 confirmed before it.
    EXPECT_EQ(RetouchSettings.ContAnchor, 90) << "the anchor chosen with OK is remembered";
}

// Contrast at strength 0 is dropped as no change, but levels confirmed with untouched values are
// applied and take an undo step.
TEST_F(Filters, LevelsAtTheirStartValuesStillCountAsAnEdit)
{
    auto win = Opened(64, 48);
    SetUndoApart(*win);
    const ModelState before(*win);
    // Created after the window has opened, so the last entry belongs to this command.
    retouch_testing::FilterLog calls;
    Confirm<fomLevelSetup>(win->LevelSetup());
    win->mnuToolLevel_Click();
    EXPECT_TRUE(SameDib(win->CrntDib, before.Picture())) << "the pixels stay";
    // The pixels cannot show that the filter ran, since they stay equal; the undo picture and the
    // flag do.
    EXPECT_TRUE(SameDib(win->UndoDib, before.Picture())) << "an undo step was taken: undo brings back this picture";
    EXPECT_TRUE(win->EditFlg);
    ASSERT_FALSE(calls.calls.empty());
    EXPECT_EQ(calls.calls.back().Mode, 3);
    EXPECT_EQ(calls.calls.back().P1, 0);
    EXPECT_EQ(calls.calls.back().P2, 0xFFFFFF);
}

TEST_F(Filters, AFilterThatCannotBeComputedChangesNothingAndSaysSo)
{
    struct Case {
        const char* name;
        bool selection;
        bool noArea;   // the selection's work area cannot be made: the dialog never comes
        bool noResult; // the library gives back no picture
    };
    // noArea and noResult fail at different moments: before the dialog is shown, and after it has
    // been confirmed.
    const Case cases[] = {
        {"whole picture, no result", false, false, true},
        {"selection, no result", true, false, true},
        {"selection, no work area", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScriptedMessageBox local;
        platform::SetMessageBoxService(&local);
        auto win = Opened(64, 48);
        SetUndoApart(*win);
        if (c.selection) Select(*win, 10, 10, 40, 30);
        const ModelState before(*win);
        // The hooks go in after the picture is open and the snapshot is taken, so the command is
        // the first to meet them.
        if (c.noArea) win->NewPicture = [](int32_t, int32_t) -> DibHandle { return 0; };
        if (c.noResult) win->FilterPicture = [](DibHandle, const RetouchParam&) -> DibHandle { return 0; };
        // Nothing is queued where no dialog will come, or the waiting script would be left over
        // for the next command.
        if (!c.noArea) Confirm<fomValueSetup>(win->ValueSetup(), [](fomValueSetup& f) { f.hscBar->setValue(30); });
        win->mnuToolValue_Click();
        EXPECT_TRUE(before.Holds(*win));
        ASSERT_EQ(local.Calls().size(), 1u);
        EXPECT_EQ(local.Calls()[0].text, "明るさ調整に失敗しました。");
        EXPECT_EQ(local.Calls()[0].style, platform::vbCritical);
        EXPECT_EQ(local.Calls()[0].title, "Retouch");
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // The same command once the library answers again.
        win->NewPicture = nullptr;
        // An empty hook makes the window use the library again. The retry shows that the failure
        // left nothing behind that blocks the next run.
        win->FilterPicture = nullptr;
        Confirm<fomValueSetup>(win->ValueSetup(), [](fomValueSetup& f) { f.hscBar->setValue(30); });
        win->mnuToolValue_Click();
        EXPECT_FALSE(SameDib(win->CrntDib, before.Picture()));
        EXPECT_TRUE(SameDib(win->UndoDib, before.Picture()));
        EXPECT_TRUE(win->EditFlg);
        platform::SetMessageBoxService(&boxes);
    }
}

TEST_F(Filters, TheHistogramsChoiceChoosesItsMode)
{
    auto win = Opened(64, 48);
    for (int flg : {0, 1}) {
        // A new log for each choice keeps the last entry from being one of the previous pass. The
        // picture may already be changed by then, but the mode alone is compared.
        retouch_testing::FilterLog calls;
        Confirm<fomHistSetup>(win->HistSetup(), [flg](fomHistSetup& f) { retouch_testing::Click(f.optHist[size_t(flg)]); });
        win->mnuToolHist_Click();
        ASSERT_FALSE(calls.calls.empty());
        EXPECT_EQ(calls.calls.back().Mode, flg == 0 ? 16 : 17);
    }
}

TEST_F(Filters, PosterisePreviewsTheWholePictureAndFiltersTheWorkArea)
{
    auto win = Opened(300, 100);
    Select(*win, 10, 10, 60, 60);
    const DibHandle before = KAVREL(PicIO_DibCopy)(win->CrntDib);
    QSize preview;
    Confirm<fomPosterSetup>(win->PosterSetup(), [&preview](fomPosterSetup& f) {
        // The buffer stays the preview's own, so it is measured while the dialog is open and not
        // freed here.
        const DibHandle crop = f.ctlPreView1->CropBuffer();
        preview = QSize(DibWidth(crop), DibHeight(crop));
    });
    win->mnuToolPoster_Click();
    // The picture is 3 to 1 and the selection 50 x 50, so a ratio above 2 tells them apart even if
    // the preview rounds its size.
    EXPECT_GT(preview.width(), 2 * preview.height()) << "the preview shows the wide picture, not the square selection";
    EXPECT_TRUE(SameOutside(win->CrntDib, before, 10, 10, 60, 60));
    EXPECT_FALSE(SameDib(win->CrntDib, before));
    KAVREL(PicIO_DibFree)(before);
}

TEST_F(Filters, AnOutsideFrameEnlargesTheCanvas)
{
    auto win = Opened(640, 480);
    // The dialog starts from these settings, so they must be in place before the command opens it.
    RetouchSettings.FrameMode = -1;
    RetouchSettings.FrameWidth = 16;
    RetouchSettings.FrameColor = 0x0000FF; // red
    const DibHandle before = KAVREL(PicIO_DibCopy)(win->CrntDib);
    Confirm<fomFrameSetup>(win->FrameSetup());
    win->mnuToolFrame_Click();
    // The frame is added on both sides: 640 + 2 * 16 = 672 and 480 + 2 * 16 = 512.
    EXPECT_EQ(win->DibInfo.biWidth, 672);
    EXPECT_EQ(win->DibInfo.biHeight, 512);
    // Pixels are stored blue, green, red, so red is byte 2 and byte 0 must be 0. The colour number
    // has red in its lowest byte instead.
    EXPECT_EQ(PixelAt(win->CrntDib, 0, 0)[2], 0xFF);
    EXPECT_EQ(PixelAt(win->CrntDib, 671, 511)[0], 0);
    EXPECT_EQ(std::memcmp(PixelAt(win->CrntDib, 16, 16), PixelAt(before, 0, 0), 3), 0);
    // The last picture pixel moves by the frame width too: 639 + 16 = 655 and 479 + 16 = 495.
    EXPECT_EQ(std::memcmp(PixelAt(win->CrntDib, 655, 495), PixelAt(before, 639, 479), 3), 0);
    EXPECT_TRUE(win->EditFlg);
    KAVREL(PicIO_DibFree)(before);

    // Width 0 does nothing.
    auto other = Opened(64, 48);
    Confirm<fomFrameSetup>(other->FrameSetup(), [](fomFrameSetup& f) {
        // Selected first so that the 0 replaces the width already shown; without that it would be
        // added to it.
        f.txtFrameWidth->selectAll();
        QTest::keyClicks(f.txtFrameWidth, "0");
    });
    SetUndoApart(*other);
    const ModelState unframed(*other);
    other->mnuToolFrame_Click();
    EXPECT_EQ(other->DibInfo.biWidth, 64);
    EXPECT_TRUE(unframed.Holds(*other));
}

TEST_F(Filters, AFrameThatCannotBeMadeChangesNothingAndSaysSo)
{
    RetouchSettings.FrameWidth = 8;
    // One mode for each way of making a frame, as the two depend on different hooks.
    for (const int32_t mode : {-1, 1}) {
        SCOPED_TRACE(mode);
        platform::ScriptedMessageBox local;
        platform::SetMessageBoxService(&local);
        RetouchSettings.FrameMode = mode;
        auto win = Opened(64, 48);
        SetUndoApart(*win);
        const ModelState before(*win);
        // Outside the picture a new canvas is made; inside, the library draws the frame.
        win->NewPicture = [](int32_t, int32_t) -> DibHandle { return 0; };
        // Both hooks fail in both passes, so neither way can succeed by falling back on the other.
        win->FilterPicture = [](DibHandle, const RetouchParam&) -> DibHandle { return 0; };
        Confirm<fomFrameSetup>(win->FrameSetup());
        win->mnuToolFrame_Click();
        EXPECT_TRUE(before.Holds(*win));
        EXPECT_EQ(win->DibInfo.biWidth, 64);
        ASSERT_EQ(local.Calls().size(), 1u);
        EXPECT_EQ(local.Calls()[0].text, "縁取りに失敗しました。");
        // A critical box, as for a filter without result; a resize that runs out of memory shows a
        // plain one.
        EXPECT_EQ(local.Calls()[0].style, platform::vbCritical);
        platform::SetMessageBoxService(&boxes);
    }
}

TEST_F(Filters, ResizeWithAndWithoutScaling)
{
    const auto size = [](fomResizeSetup& f, const char* w, const char* h, bool stretch) {
        // Keep-aspect goes off before any typing. If it stayed on, a height of 960 would set the
        // width to 960 * 640 / 480 = 1280 instead of 320.
        if (f.chkAspect->isChecked()) retouch_testing::Click(f.chkAspect);
        // Ticks are remembered from the last confirmed dialog, so each is clicked when it differs
        // and not blindly.
        if (f.chkStretch->isChecked() != stretch) retouch_testing::Click(f.chkStretch);
        // Comes after the stretch tick because the box for smoothing is disabled while stretching
        // is off.
        if (stretch && !f.chkLine->isChecked()) retouch_testing::Click(f.chkLine);
        f.txtWidth->selectAll();
        QTest::keyClicks(f.txtWidth, w);
        f.txtHeight->selectAll();
        QTest::keyClicks(f.txtHeight, h);
    };
    {
        auto win = Opened(640, 480);
        const DibHandle before = KAVREL(PicIO_DibCopy)(win->CrntDib);
        Confirm<fomResizeSetup>(win->ResizeSetup(), [&](fomResizeSetup& f) { size(f, "800", "600", false); });
        win->mnuToolResize_Click();
        ASSERT_EQ(win->DibInfo.biWidth, 800);
        ASSERT_EQ(win->DibInfo.biHeight, 600);
        // Without scaling the old picture keeps its place at the top left, so its last pixel stays
        // at (639, 479).
        EXPECT_EQ(std::memcmp(PixelAt(win->CrntDib, 639, 479), PixelAt(before, 639, 479), 3), 0);
        // One point right of the old picture, the far corner and one point below it. The bytes
        // joined with & give 0xFF when all three are 0xFF, which is white.
        for (auto [x, y] : {std::pair{640, 0}, std::pair{799, 599}, std::pair{0, 480}})
            EXPECT_EQ(PixelAt(win->CrntDib, x, y)[0] & PixelAt(win->CrntDib, x, y)[1] & PixelAt(win->CrntDib, x, y)[2], 0xFF);
        EXPECT_FALSE(RetouchSettings.ResizeSFlg) << "the flag chosen is remembered";
        KAVREL(PicIO_DibFree)(before);
    }
    auto win = Opened(640, 480);
    const DibHandle before = KAVREL(PicIO_DibCopy)(win->CrntDib);
    Confirm<fomResizeSetup>(win->ResizeSetup(), [&](fomResizeSetup& f) { size(f, "320", "960", true); });
    win->mnuToolResize_Click();
    ASSERT_EQ(win->DibInfo.biWidth, 320);
    ASSERT_EQ(win->DibInfo.biHeight, 960);
    // The expected picture is made in the window's order: 640 to 320 across at the old height of
    // 480 with the plain routine, then 480 to 960 down with the smoothing one. Another order, or
    // one step for both, need not give the same bytes.
    const DibHandle half = KAVREL(PicIO_DibCreate)(320, 480, 24);
    KAVREL(DibStrech)(half, before);
    const DibHandle expected = KAVREL(PicIO_DibCreate)(320, 960, 24);
    KAVREL(DibStrechLine)(expected, half);
    EXPECT_TRUE(SameDib(win->CrntDib, expected)) << "shrunk across first, then enlarged down";
    for (DibHandle d : {before, half, expected}) KAVREL(PicIO_DibFree)(d);
}

TEST_F(Filters, AResizeWhosePicturesCannotBeMadeChangesNothingAndSaysSo)
{
    // 640 x 480 to 320 x 960 with scaling and smoothing: a 320 x 480 picture first (the
    // intermediate one), then the 320 x 960 result.
    const QSize sizes[] = {{320, 480}, {320, 960}};
    for (const QSize missing : sizes) {
        // Joins both sizes into one number for the failure message: 320 x 480 becomes 3200480.
        SCOPED_TRACE(missing.width() * 10000 + missing.height());
        platform::ScriptedMessageBox local;
        platform::SetMessageBoxService(&local);
        auto win = Opened(640, 480);
        SetUndoApart(*win);
        const ModelState before(*win);
        // Fails for one size and makes the others. In the first pass the intermediate picture is
        // missing; in the second it is made and the result is missing, so the intermediate one has
        // to be given up.
        win->NewPicture = [missing](int32_t w, int32_t h) -> DibHandle {
            return QSize(w, h) == missing ? 0 : KAVREL(PicIO_DibCreate)(w, h, 24);
        };
        Confirm<fomResizeSetup>(win->ResizeSetup(), [](fomResizeSetup& f) {
            if (f.chkAspect->isChecked()) retouch_testing::Click(f.chkAspect);
            if (!f.chkStretch->isChecked()) retouch_testing::Click(f.chkStretch);
            if (!f.chkLine->isChecked()) retouch_testing::Click(f.chkLine);
            retouch_testing::Type(f.txtWidth, "320");
            retouch_testing::Type(f.txtHeight, "960");
        });
        win->mnuToolResize_Click();
        // A new picture starts out white, so taking it over before the scaling has worked would
        // lose the user's picture.
        EXPECT_TRUE(before.Holds(*win)) << "never an all-white picture";
        EXPECT_EQ(win->DibInfo.biWidth, 640);
        ASSERT_EQ(local.Calls().size(), 1u);
        EXPECT_EQ(local.Calls()[0].text, "メモリが不足しています。");
        EXPECT_EQ(local.Calls()[0].style, platform::vbOKOnly);
        EXPECT_EQ(local.Calls()[0].title, "Retouch");
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        platform::SetMessageBoxService(&boxes);
    }
}

// The anchor is a choice and is stored at close; the strengths used for contrast and blur must not
// reach the file under any key.
TEST_F(Filters, ChoicesReachTheStoreAtCloseStrengthsNever)
{
    auto win = Opened(64, 48);
    Confirm<fomContrastSetup>(win->ContrastSetup(), [](fomContrastSetup& f) {
        // 37 and 5 serve as markers to search for below, while 77 is the value that must be found.
        f.hscBar->setValue(37);
        f.hscCenter->setValue(77);
    });
    win->mnuToolContrast_Click();
    Confirm<fomShadeSetup>(win->ShadeSetup(), [](fomShadeSetup& f) { f.hscBar->setValue(5); });
    win->mnuToolShade_Click();
    // Both commands changed the picture, so closing asks whether to save. The answer has to be
    // waiting before Form_QueryUnload runs.
    boxes.Answer(platform::vbNo);
    ASSERT_EQ(win->Form_QueryUnload(), 0);
    // Opened after the window has agreed to close, so it reads what the close has written.
    QSettings store(QString::fromStdString(platform::SettingsFilePath("Kavrel")), QSettings::IniFormat);
    const QStringList keys = store.allKeys();
    EXPECT_TRUE(keys.contains(QStringLiteral("Retouch/Settings/ContAnchor"))) << keys.join(',').toStdString();
    EXPECT_EQ(store.value(QStringLiteral("Retouch/Settings/ContAnchor")).toString(), QStringLiteral("77"));
    // Looks at the values and not the key names, so a strength stored under an unexpected key is
    // caught too. A stored choice that happened to be 37 or 5 would also fail here, so new
    // settings need other values in this test.
    for (const QString& key : keys) {
        EXPECT_NE(store.value(key).toString(), QStringLiteral("37")) << key.toStdString();
        EXPECT_NE(store.value(key).toString(), QStringLiteral("5")) << key.toStdString();
    }
}
