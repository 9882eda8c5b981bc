/*
 * Drives the options dialog through real widgets and checks what it shows of the global Settings
 * record and what it writes back. Each test puts values into Settings, opens a dialog over them,
 * works its controls and ends with OK, Cancel or Esc, then compares Settings with what was
 * expected. Settings must be filled before the dialog is opened, because the controls are read
 * from it at that moment. Message boxes go to a scripted service that records them, so a refusal
 * can be checked without anyone answering it. The last test goes through the registered entry
 * point instead, where the dialog runs modal.
 */
#include "fomSetup.h"

#include "DialogEntries.h"
#include "SystemServices.h"
#include "XdgFixture.h"
#include "modSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Keeps the process-wide state apart from test to test: both Settings and the message box service
// are swapped in SetUp and put back in TearDown, so a test may change Settings freely.
class Options : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copy is taken before the reset, so TearDown can return whatever was there before the
        // test, not just the defaults.
        saved_ = Settings;
        Settings = SettingsRec{};
        oldBox_ = platform::SetMessageBoxService(&box_);
    }
    void TearDown() override
    {
        // The dialog goes first, while the scripted box and the test's Settings are still in place
        // for anything its destruction may touch.
        dlg_.reset();
        // The address of box_ must not stay installed, since box_ dies with the fixture; if the
        // earlier service was that same address, null is set instead.
        platform::SetMessageBoxService(oldBox_ == &box_ ? nullptr : oldBox_);
        Settings = saved_;
    }

    // The dialog over the settings as they are now, shown and active.
    fomSetup& Open()
    {
        // Replaces the dialog of an earlier call, so a reference returned before is dangling from
        // here on. The new dialog is built before the old one is deleted, so both exist for a
        // moment.
        dlg_ = std::make_unique<fomSetup>();
        dlg_->show();
        dlg_->activateWindow();
        // The focus and key checks need an active window; a dialog that never gets active fails
        // here rather than in a later, less clear check.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
        return *dlg_;
    }
    // Clicks 8 pixels from the left edge at half height, where a check box or radio button has its
    // indicator. The centre of a wide box with a short caption may lie beyond the text, where Qt
    // ignores the click.
    static void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2)); }

    platform::ScriptedMessageBox box_;
    std::unique_ptr<fomSetup> dlg_;

private:
    SettingsRec saved_;
    platform::MessageBoxService* oldBox_ = nullptr;
};

// The text a control shows, whatever its kind.
std::string Caption(QWidget* w)
{
    // QAbstractButton covers check boxes, radio buttons and push buttons alike. A widget of none
    // of the three kinds gives its window title, which is empty if none was set.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().toStdString();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
    return w->windowTitle().toStdString();
}

// The controls are looked up by object name, not through the dialog's fields, so renaming an
// object breaks this test even where the field keeps its name.
TEST_F(Options, CaptionsByObjectName)
{
    fomSetup& d = Open();
    EXPECT_EQ(d.windowTitle().toStdString(), "オプション設定");
    const struct {
        const char* name;
        const char* caption;
    } rows[] = {
        {"optPage0", "アイコン"},
        {"optPage1", "ビュアー"},
        {"optPage2", "データベース"},
        {"optPage3", "その他"},
        {"cmdPage", ""},
        {"frmPage0", "アイコンの表示"},
        {"frmPage1", "ビュアー"},
        {"frmPage2", "データベースの登録"},
        {"frmPage3", "その他"},
        {"chkFileViewFlg", "全てのファイルを表示する(&A)"},
        {"chkFileNameFlg", "ファイル名を表示する(&N)"},
        {"chkSortMark", "ソートマークを表示する(&O)"},
        {"fraFrameStyle", "枠の種類(&E)"},
        {"optFrameStyle0", "なし"},
        {"optFrameStyle1", "写真"},
        {"optFrameStyle2", "額縁-木"},
        {"optFrameStyle3", "額縁-金属"},
        {"fraViewOfset", "アイコンの間隔(&I)"},
        {"optViewOfset0", "狭い"},
        {"optViewOfset1", "普通"},
        {"optViewOfset2", "広い"},
        {"fraNothingPar", "未実装ファイルの表示濃度(&T)"},
        {"lblNothingPar", "20 ％"},
        {"fraViewerAnchor", "表示の基準位置(&C)"},
        {"lblViewerAnchor", "中央"},
        {"chkViewMode", "ウィンドウに合わせて拡大/縮小する(&Z)"},
        {"chkResizeMode", "高画質で拡大/縮小する （遅い） (&L)"},
        {"chkCursolViewFlg", "常にカーソル位置の画像を表示する(&V)"},
        {"chkTopMost", "常に最前面に表示する(&T)"},
        {"fraBackColor", "背景色(&B)"},
        {"lblBackColor", "オブジェクト色"},
        {"chkSusieFlg", "Susie プラグインを自動認識する(&S)"},
        {"fraMemoType", "コメント情報(&M)"},
        {"optMemoType0", "なし"},
        {"optMemoType1", "画像から取得"},
        {"optMemoType2", "Info.txt から取得"},
        {"chkVolumeMode", "シリアル番号の無いドライブにマークファイルを作成する(&M)"},
        {"chkAutoSearchMode", "検索結果を自動で開く(&A)"},
        {"fraFolderMode", "フォルダの通常動作(&F)"},
        {"optFolderMode0", "単数"},
        {"optFolderMode1", "複数"},
        {"fraDelMode", "削除の通常動作(&K)"},
        {"optDelMode0", "ごみ箱"},
        {"optDelMode1", "削除"},
        {"fraDelPeriod", "不要情報の保存期間(&D)"},
        {"lblDelPeriodUnit", "日"},
        {"chkAutoRenameFlg", "自動リネーム機能を使用する(&R)"},
        {"cmdOK", "OK"},
        {"cmdCancel", "キャンセル"},
    };
    for (const auto& r : rows) {
        auto* w = d.findChild<QWidget*>(QString::fromLatin1(r.name));
        // Stops before Caption would use a null pointer, and names the missing object.
        ASSERT_NE(w, nullptr) << r.name;
        EXPECT_EQ(Caption(w), r.caption) << r.name;
    }
    // The disabled memo source, the disabled border, the default and cancel buttons.
    EXPECT_FALSE(d.optMemoType[1]->isEnabled());
    EXPECT_FALSE(d.cmdPage->isEnabled());
    EXPECT_TRUE(d.cmdOK->isDefault());
    EXPECT_EQ(d.txtDelPeriod->maxLength(), 5);
    EXPECT_EQ(d.hscNothingPar->minimum(), 0);
    EXPECT_EQ(d.hscNothingPar->maximum(), 100);
    EXPECT_EQ(d.hscNothingPar->singleStep(), 1);
    EXPECT_EQ(d.hscNothingPar->pageStep(), 10);
}

TEST_F(Options, PageButtonsShowOnePageAndItOpensOnTheFirst)
{
    fomSetup& d = Open();
    EXPECT_EQ(d.CurrentPage(), 0);
    EXPECT_TRUE(d.optPage[0]->isChecked());
    // The dialog opens on page 0, so this order makes each click a real change of page, and the
    // way back to the first is covered last.
    for (int i : {2, 3, 1, 0}) {
        Click(d.optPage[static_cast<size_t>(i)]);
        EXPECT_EQ(d.CurrentPage(), i);
        // A failure prints the two indices run together: 20 means page 2 was clicked and frame 0
        // is wrong.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(d.frmPage[static_cast<size_t>(k)]->isVisible(), k == i) << i << k;
    }
    // Every page lies over the same area.
    for (QWidget* f : d.frmPage) EXPECT_EQ(f->geometry(), d.frmPage[0]->geometry());
}

TEST_F(Options, DefaultsOpenAsStoredAndOkStoresThemUnchanged)
{
    fomSetup& d = Open();
    EXPECT_TRUE(d.chkFileViewFlg->isChecked());
    EXPECT_TRUE(d.chkFileNameFlg->isChecked());
    EXPECT_FALSE(d.chkSortMark->isChecked());
    EXPECT_TRUE(d.optFrameStyle[2]->isChecked());
    EXPECT_TRUE(d.optViewOfset[1]->isChecked());
    EXPECT_EQ(d.hscNothingPar->value(), 20);
    EXPECT_TRUE(d.optViewerAnchor[4]->isChecked());
    EXPECT_FALSE(d.chkViewMode->isChecked());
    // High quality depends on the fit box, which is off by default, so it cannot be ticked yet.
    EXPECT_FALSE(d.chkResizeMode->isEnabled());
    EXPECT_TRUE(d.optBackColor[0]->isChecked());
    EXPECT_TRUE(d.chkSusieFlg->isChecked());
    EXPECT_TRUE(d.optMemoType[0]->isChecked());
    EXPECT_TRUE(d.chkVolumeMode->isChecked());
    EXPECT_TRUE(d.chkAutoSearchMode->isChecked());
    EXPECT_TRUE(d.optFolderMode[0]->isChecked());
    EXPECT_TRUE(d.optDelMode[0]->isChecked());
    EXPECT_EQ(d.txtDelPeriod->text().toStdString(), "3");
    EXPECT_FALSE(d.chkAutoRenameFlg->isChecked());
    Click(d.cmdOK);
    EXPECT_EQ(d.Result(), 0);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(Settings, SettingsRec{});
}

// Gives the fields values other than those the dialog falls back to, so a control that is not
// loaded or not stored shows up as a difference. ViewOfset is left alone: it is stored as one of
// three steps and has its own test.
TEST_F(Options, EveryFieldGoesBackAsItsControlShowsIt)
{
    SettingsRec& s = Settings;
    s.FileViewFlg = false;
    s.FileNameFlg = false;
    s.ViewSortMark = 1;
    s.FrameStyle = 3;
    s.NothingPar = 55;
    s.ViewerAnchor = 8;
    s.ViewMode = 3;
    s.CursolViewFlg = true;
    s.ViewTopMost = true;
    s.ViewBackColor = 3;
    s.SusieFlg = false;
    s.PicMemoType = 2;
    s.AutoRenameFlg = true;
    s.FolderMode = 1;
    s.DelMode = 1;
    s.DelPeriod = 120;
    s.VolumeMode = 0;
    s.AutoSearchMode = 0;
    const SettingsRec before = s;
    fomSetup& d = Open();
    EXPECT_EQ(d.lblNothingPar->text().toStdString(), "55 ％");
    EXPECT_EQ(d.lblViewerAnchor->text().toStdString(), "右下");
    EXPECT_EQ(d.lblBackColor->text().toStdString(), "黒色");
    EXPECT_TRUE(d.chkResizeMode->isEnabled());
    EXPECT_TRUE(d.chkResizeMode->isChecked());
    Click(d.cmdOK);
    EXPECT_EQ(Settings, before);
}

// The spacing has three buttons but Settings may hold any number. In these rows, values below 25
// open as the narrow one and come back as 10, 25 itself stays, and values above it open as the
// wide one and come back as 40; so 24 becomes 10 and 30 becomes 40 just by pressing OK.
TEST_F(Options, StoredValuesMapThroughTheirControls)
{
    const struct {
        int32_t stored;
        int option;
        int32_t back;
    } ofsets[] = {{30, 2, 40}, {24, 0, 10}, {25, 1, 25}, {-5, 0, 10}, {41, 2, 40}};
    for (const auto& c : ofsets) {
        SCOPED_TRACE(c.stored);
        Settings = SettingsRec{};
        Settings.ViewOfset = c.stored;
        fomSetup& d = Open();
        EXPECT_TRUE(d.optViewOfset[static_cast<size_t>(c.option)]->isChecked());
        Click(d.cmdOK);
        EXPECT_EQ(Settings.ViewOfset, c.back);
    }
    // Bit 0 ticks the box; only 0 or 1 goes back.
    Settings = SettingsRec{};
    // 3 is binary 11: bit 0 is set, so the boxes are ticked, and the higher bit is lost when 1 is
    // stored.
    Settings.VolumeMode = 3;
    Settings.AutoSearchMode = 3;
    {
        fomSetup& d = Open();
        EXPECT_TRUE(d.chkVolumeMode->isChecked());
        EXPECT_TRUE(d.chkAutoSearchMode->isChecked());
        Click(d.cmdOK);
        EXPECT_EQ(Settings.VolumeMode, 1);
        EXPECT_EQ(Settings.AutoSearchMode, 1);
    }
    // 2 is binary 10: bit 0 is clear, so the boxes open unticked although the value is not zero,
    // and 0 is stored.
    Settings.VolumeMode = 2;
    Settings.AutoSearchMode = 2;
    {
        fomSetup& d = Open();
        EXPECT_FALSE(d.chkVolumeMode->isChecked());
        EXPECT_FALSE(d.chkAutoSearchMode->isChecked());
        Click(d.cmdOK);
        EXPECT_EQ(Settings.VolumeMode, 0);
        EXPECT_EQ(Settings.AutoSearchMode, 0);
    }
}

// A value outside a control's range opens on the default instead of the nearest end: a density of
// 150 shows 20, not 100. OK then stores those defaults, so the odd values are gone from Settings
// afterwards.
TEST_F(Options, ValuesNoControlCanShowOpenOnTheDefault)
{
    // 3 means both boxes ticked; 2 has no counterpart, as high quality cannot be on without the
    // fit box, so both open clear.
    Settings.ViewMode = 2;
    Settings.FrameStyle = 7;
    Settings.ViewerAnchor = 9;
    Settings.NothingPar = 150;
    Settings.ViewBackColor = -1;
    Settings.PicMemoType = 3;
    Settings.DelMode = 2;
    Settings.FolderMode = -1;
    fomSetup& d = Open();
    EXPECT_FALSE(d.chkViewMode->isChecked());
    EXPECT_FALSE(d.chkResizeMode->isChecked());
    EXPECT_TRUE(d.optFrameStyle[2]->isChecked());
    EXPECT_TRUE(d.optViewerAnchor[4]->isChecked());
    EXPECT_EQ(d.lblViewerAnchor->text().toStdString(), "中央");
    EXPECT_EQ(d.hscNothingPar->value(), 20);
    EXPECT_EQ(d.lblNothingPar->text().toStdString(), "20 ％");
    Click(d.cmdOK);
    EXPECT_EQ(Settings, SettingsRec{});
}

TEST_F(Options, ClearingTheFitBoxClearsAndDisablesHighQuality)
{
    Settings.ViewMode = 3;
    fomSetup& d = Open();
    Click(d.optPage[1]);
    ASSERT_TRUE(d.chkResizeMode->isChecked());
    Click(d.chkViewMode);
    EXPECT_FALSE(d.chkResizeMode->isChecked());
    EXPECT_FALSE(d.chkResizeMode->isEnabled());
    // A click on the disabled box changes nothing.
    Click(d.chkResizeMode);
    EXPECT_FALSE(d.chkResizeMode->isChecked());
    Click(d.cmdOK);
    EXPECT_EQ(Settings.ViewMode, 0);

    // The other direction: ticking the fit box only enables high quality, which needs its own
    // click before OK stores 3.
    Settings.ViewMode = 0;
    fomSetup& e = Open();
    Click(e.optPage[1]);
    Click(e.chkViewMode);
    EXPECT_TRUE(e.chkResizeMode->isEnabled());
    Click(e.chkResizeMode);
    Click(e.cmdOK);
    EXPECT_EQ(Settings.ViewMode, 3);
}

TEST_F(Options, LabelsFollowTheirControls)
{
    fomSetup& d = Open();
    QTest::keyClick(d.hscNothingPar, Qt::Key_PageUp);
    d.hscNothingPar->setValue(37);
    EXPECT_EQ(d.lblNothingPar->text().toStdString(), "37 ％");
    Click(d.optPage[1]);
    const char* names[9] = {"左上", "上", "右上", "左", "中央", "右", "左下", "下", "右下"};
    for (int i = 0; i < 9; ++i) {
        QRadioButton* b = d.optViewerAnchor[static_cast<size_t>(i)];
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
        EXPECT_EQ(d.lblViewerAnchor->text().toStdString(), names[i]);
    }
    const char* colours[4] = {"オブジェクト色", "背景色", "白色", "黒色"};
    // Starts away from the default option 0 so that the first click already changes the label, and
    // ends on 0, which is the value expected in Settings below.
    for (int i : {2, 1, 3, 0}) {
        Click(d.optBackColor[static_cast<size_t>(i)]);
        EXPECT_EQ(d.lblBackColor->text().toStdString(), colours[i]);
    }
    Click(d.cmdOK);
    EXPECT_EQ(Settings.NothingPar, 37);
    // The loop above ended on index 8, the bottom right anchor, and the button's index is what is
    // stored.
    EXPECT_EQ(Settings.ViewerAnchor, 8);
    EXPECT_EQ(Settings.ViewBackColor, 0);
}

TEST_F(Options, CancelStoresNothingWhateverPageIsShown)
{
    const SettingsRec before = Settings;
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        fomSetup& d = Open();
        // These controls lie on page 0, which is showing after opening, so they can be clicked;
        // those of the other pages are set directly below.
        Click(d.chkFileViewFlg);
        Click(d.optFrameStyle[0]);
        d.hscNothingPar->setValue(90);
        // Controls of the hidden pages too.
        d.chkTopMost->setChecked(true);
        d.optDelMode[1]->setChecked(true);
        d.txtDelPeriod->setText(QStringLiteral("77"));
        Click(d.optPage[static_cast<size_t>(page)]);
        // Pages 0 and 2 are left by the button, pages 1 and 3 by Esc; both must give -1 and leave
        // Settings alone.
        if (page % 2 == 0) Click(d.cmdCancel);
        else QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_EQ(d.Result(), -1);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(Settings, before);
    }
}

TEST_F(Options, ARetentionPeriodThatIsNoNumberOrNegativeIsRefused)
{
    for (const char* bad : {"abc", "-1", ""}) {
        SCOPED_TRACE(bad);
        const SettingsRec before = Settings;
        // The scripted box keeps its calls through the whole loop, so one new call is counted from
        // here rather than from zero.
        const size_t shown = box_.Calls().size();
        fomSetup& d = Open();
        Click(d.optPage[3]);
        // A valid change made along with the bad period: it must not be stored either, so the
        // period is checked before anything is written.
        Click(d.chkAutoRenameFlg);
        d.txtDelPeriod->setText(QString::fromUtf8(bad));
        Click(d.cmdOK);
        ASSERT_EQ(box_.Calls().size(), shown + 1);
        EXPECT_EQ(box_.Calls().back().text, "不要情報の保存期間が不正です。");
        EXPECT_EQ(box_.Calls().back().style, platform::vbExclamation);
        EXPECT_EQ(box_.Calls().back().title, "Kavrel");
        EXPECT_EQ(Settings, before);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.Result(), -1);
        EXPECT_EQ(QApplication::focusWidget(), d.txtDelPeriod);
        // The refused text is selected whole, ready to be typed over. For the empty text both
        // sides are empty.
        EXPECT_EQ(d.txtDelPeriod->selectedText(), d.txtDelPeriod->text());
    }
    fomSetup& d = Open();
    d.txtDelPeriod->setText(QStringLiteral("0"));
    Click(d.cmdOK);
    EXPECT_EQ(d.Result(), 0);
    EXPECT_EQ(Settings.DelPeriod, 0);
    fomSetup& e = Open();
    // Five digits are the most the field takes. A number entered as text may exceed the 10000 at
    // which the arrow keys stop.
    e.txtDelPeriod->setText(QStringLiteral("99999"));
    Click(e.cmdOK);
    EXPECT_EQ(Settings.DelPeriod, 99999);
}

// A step that would leave 0 to 10000 changes nothing, and text that is no number is left as it is.
// A leading blank is accepted and dropped: " 7" with Up gives "8".
TEST_F(Options, ArrowKeysStepThePeriodWithinZeroTo10000)
{
    fomSetup& d = Open();
    Click(d.optPage[3]);
    const struct {
        const char* start;
        Qt::Key key;
        const char* after;
    } cases[] = {
        {"9999", Qt::Key_Up, "10000"}, {"10000", Qt::Key_Up, "10000"}, {"1", Qt::Key_Down, "0"},
        {"0", Qt::Key_Down, "0"},      {"abc", Qt::Key_Up, "abc"},     {"abc", Qt::Key_Down, "abc"},
        {" 7", Qt::Key_Up, "8"},       {"12", Qt::Key_Down, "11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + (c.key == Qt::Key_Up ? " up" : " down"));
        d.txtDelPeriod->setText(QString::fromUtf8(c.start));
        QTest::keyClick(d.txtDelPeriod, c.key);
        EXPECT_EQ(d.txtDelPeriod->text().toStdString(), c.after);
    }
}

TEST_F(Options, TheEntryPointRunsTheDialogModal)
{
    DialogEntryPoints entries;
    FillOptionEntries(entries);
    ASSERT_TRUE(entries.Setup);
    ASSERT_TRUE(entries.Version);
    Settings.DelPeriod = 5;
    int pages = 0;
    // Setup blocks until the dialog closes, so the work is queued first and runs inside the
    // dialog's own event loop. The locals captured by reference are still alive then, because the
    // call has not returned.
    QTimer::singleShot(0, [&] {
        auto* d = dynamic_cast<fomSetup*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        for (int i = 0; i < 4; ++i) {
            d->optPage[static_cast<size_t>(i)]->click();
            SaveShot(d, "fomSetup-page" + std::to_string(i));
            ++pages;
        }
        d->txtDelPeriod->setText(QStringLiteral("6"));
        d->cmdOK->click();
    });
    EXPECT_EQ(entries.Setup(nullptr), 0);
    // Shows that the queued steps really ran through all four pages.
    EXPECT_EQ(pages, 4);
    EXPECT_EQ(Settings.DelPeriod, 6);
    QTimer::singleShot(0, [] {
        // Closing the window without a button counts as cancelling, so Setup returns -1.
        if (QWidget* d = QApplication::activeModalWidget()) d->close();
    });
    EXPECT_EQ(entries.Setup(nullptr), -1);
}

} // namespace
