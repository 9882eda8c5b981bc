// The HTML album dialog: opening from the settings, the layout buttons, the name previews, the
// colours, the start checks in their order, a run and what it stores, stopping a run.
#include "HtmlAlbumTestSupport.h"

#include "BatchForms.h"
#include "HostServices.h"
#include "XdgFixture.h"
#include "fomHtmlMake.h"
#include "modSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

namespace fs = std::filesystem;

class HtmlDialog : public html_test::HtmlAlbumTest {
protected:
    void SetUp() override
    {
        HtmlAlbumTest::SetUp();
        if (HasFatalFailure()) return;
        // Settings outlives a single test, and the tests here write to it, so the album options go
        // back to their defaults before each one.
        InitHtmlSettings(Settings.Html);
        oldPicker_ = platform::SetFolderPicker(&picker_);
    }
    void TearDown() override
    {
        // The picker service holds a bare pointer, so picker_ must not stay installed once the
        // fixture is gone; an old pointer that is picker_ itself becomes null. After an early
        // return from SetUp, oldPicker_ is still null and null is installed.
        platform::SetFolderPicker(oldPicker_ == &picker_ ? nullptr : oldPicker_);
        HtmlAlbumTest::TearDown();
    }
    // A dialog over n shown pictures whose browser and chooser are recorders.
    std::unique_ptr<fomHtmlMake> Dialog(const std::vector<int32_t>& shown, const std::vector<int32_t>& selected = {})
    {
        auto d = std::make_unique<fomHtmlMake>();
        // Records the file and the style number as one string, so a test compares both at once, as
        // in "...\index.htm 1".
        d->OpenFile = [this](std::string_view file, int32_t style) {
            opened_.push_back(std::string(file) + " " + std::to_string(style));
            return 1;
        };
        // Records the colour the chooser was opened at and answers with chooserAnswer_, which a
        // test sets before it clicks.
        d->ChooseColor = [this](int32_t c) {
            chooserAt_.push_back(c);
            return chooserAnswer_;
        };
        d->Prepare(shown, static_cast<int32_t>(shown.size()), selected, static_cast<int32_t>(selected.size()));
        return d;
    }
    static std::string Str(const QString& s) { return s.toStdString(); }

    platform::ScriptedFolderPicker picker_;
    platform::FolderPicker* oldPicker_ = nullptr;
    std::vector<std::string> opened_;
    std::vector<int32_t> chooserAt_;
    // A colour in the order 0x00BBGGRR, or -1, the value the dialog also uses for the standard
    // colour.
    int32_t chooserAnswer_ = -1;
};

// The options are written before Dialog() because the dialog takes them over while it is being
// prepared. Without a selection the source box starts at entry 0 and counts the shown files; with
// one it starts at entry 2 and counts the selected ones.
TEST_F(HtmlDialog, OpensOnTheSetAndTheStoredOptions)
{
    const std::vector<int32_t> pics = Files(3);
    Settings.Html.StyleNo = 2;
    Settings.Html.MemoFlg = false;
    Settings.Html.ThumbType = 1;
    Settings.Html.FrameStyle = 9; // out of range: the default
    auto d = Dialog(pics);
    EXPECT_EQ(d->cboSrcFile->currentIndex(), 0);
    EXPECT_EQ(Str(d->cboSrcFile->itemText(1)), "表示中のすべてのファイル");
    EXPECT_EQ(Str(d->cboSrcFile->itemText(3)), "選択中のすべてのファイル");
    EXPECT_EQ(Str(d->lblSrcFileNum->text()), "3 個のファイル");
    EXPECT_TRUE(d->optStyle[2]->isChecked());
    EXPECT_TRUE(d->chkMemo->isEnabled());
    EXPECT_FALSE(d->chkMemo->isChecked());
    // The dialog is not shown in this test, so isVisible() would be false for the panel whatever
    // its state; isVisibleTo() asks whether it would appear along with the dialog.
    EXPECT_TRUE(d->frmSumQualtyPanel[1]->isVisibleTo(d.get()));
    EXPECT_FALSE(d->hscQualty->isEnabled());
    EXPECT_TRUE(d->optFrameStyle[2]->isChecked());
    EXPECT_EQ(Str(d->txtColor[0]->text()), "（標準）");
    EXPECT_EQ(Str(batchform::FileCountText(1234)), "1,234 個のファイル");

    auto selected = Dialog(pics, {pics[1]});
    EXPECT_EQ(selected->cboSrcFile->currentIndex(), 2);
    EXPECT_EQ(Str(selected->lblSrcFileNum->text()), "1 個のファイル");
}

// The source box is filled after it is laid out; as shown, however narrow the dialog, its text
// field holds every entry whole ("選択中の画像ファイル" was once cut to "選択中の画像ファ").
TEST_F(HtmlDialog, TheSourceBoxShowsEveryEntryWhole)
{
    auto d = Dialog(Files(2));
    // As narrow as the dialog goes (a small screen, or a size kept from an earlier opening).
    d->resize(1, d->height());
    // The widths are only final once the window has been laid out, hence the wait before
    // measuring.
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    QComboBox* box = d->cboSrcFile;
    QStyleOptionComboBox option;
    // The option is filled by hand because QComboBox keeps its own initStyleOption() protected;
    // the style needs the box's size, font and editable state to work out the text field.
    option.initFrom(box);
    option.editable = box->isEditable();
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    // A fatal check, since the loop below would pass without testing anything if the box were
    // empty.
    ASSERT_EQ(box->count(), 4);
    for (int i = 0; i < box->count(); ++i)
        EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->itemText(i))) << Str(box->itemText(i));
}

// One dialog goes through the three layouts in turn. The memo box is cleared and disabled in
// layouts 0 and 1, yet ticked again in layout 2, so passing through the others does not lose the
// choice.
TEST_F(HtmlDialog, LayoutButtonsSetTheMemoAndColumnBoxes)
{
    auto d = Dialog(Files(2));
    struct Row {
        int style;
        bool memoEnabled, memoTicked, columnsEnabled;
    };
    for (const Row& r : {Row{0, false, false, false}, Row{1, false, false, true}, Row{2, true, true, false}}) {
        SCOPED_TRACE(r.style);
        QTest::mouseClick(d->optStyle[static_cast<size_t>(r.style)], Qt::LeftButton);
        EXPECT_EQ(d->chkMemo->isEnabled(), r.memoEnabled);
        EXPECT_EQ(d->chkMemo->isChecked(), r.memoTicked);
        EXPECT_EQ(d->txtLowNums->isEnabled(), r.columnsEnabled);
        // Only the table layout uses the column box, here with its default of 5; the other layouts
        // count as one column whatever the box says.
        EXPECT_EQ(d->Cols(), r.style == 1 ? 5 : 1);
    }
}

// Numbers are padded to the digits of the last index: 25 files end at 24, so the first is 00,
// while 3 files end at 2 and start at 0. The default table holds 5 x 5 pictures, so 25 files fit
// page 0 and the 26th needs page1. One file gives a single name instead of a range, and no files
// still give page 0 but empty picture names.
TEST_F(HtmlDialog, NamePreviews)
{
    struct Case {
        int files;
        bool png;
        const char* page;
        const char* copies;
        const char* thumbs;
    };
    const std::vector<Case> cases{
        {25, false, "0", "00.* ～ pic24.*", "00.jpg ～ s24.jpg"}, {26, false, "0 ～ page1", "00.* ～ pic25.*", "00.jpg ～ s25.jpg"},
        {1, false, "0", "0.*", "0.jpg"},  {0, false, "0", "", ""}, {3, true, "0", "0.* ～ pic2.*", "0.png ～ s2.png"},
    };
    const std::vector<int32_t> all = Files(26);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        Settings.Html.StyleNo = 1;
        Settings.Html.ThumbType = c.png ? 1 : 0;
        auto d = Dialog(std::vector<int32_t>(all.begin(), all.begin() + c.files));
        EXPECT_EQ(Str(d->lblSubName->text()), c.page);
        EXPECT_EQ(Str(d->lblSrcName->text()), c.copies);
        EXPECT_EQ(Str(d->lblSumName->text()), c.thumbs);
    }
    auto d = Dialog(all);
    // The arrow keys step the row count but stop at its limits: Up leaves 999 and Down leaves 1.
    d->txtLineNums->setText("999");
    QTest::keyClick(d->txtLineNums, Qt::Key_Up);
    EXPECT_EQ(Str(d->txtLineNums->text()), "999");
    d->txtLineNums->setText("1");
    QTest::keyClick(d->txtLineNums, Qt::Key_Down);
    EXPECT_EQ(Str(d->txtLineNums->text()), "1");
    QTest::keyClick(d->txtLineNums, Qt::Key_Up);
    EXPECT_EQ(Str(d->txtLineNums->text()), "2");
    EXPECT_EQ(d->Rows(), 2);
}

TEST_F(HtmlDialog, ColoursAndQuality)
{
    // The text is #RRGGBB but the number is 0x00BBGGRR, so #00ff80 becomes 0x0080FF00. Either
    // letter case is accepted; a missing "#" or a character that is not a hex digit gives -1, the
    // same as the standard colour.
    const std::vector<std::pair<const char*, int32_t>> texts{
        {"#00ff80", 0x0080FF00}, {"#00FF80", 0x0080FF00}, {"00ff80", -1}, {"x00ff80", -1}, {"#00ff8g", -1}, {"（標準）", -1}};
    for (const auto& [text, color] : texts) EXPECT_EQ(ParseHtmlColor(text), color) << text;

    auto d = Dialog(Files(1));
    d->txtColor[0]->setText("#00ff80");
    EXPECT_EQ(d->Color(0), 0x0080FF00);
    EXPECT_EQ(d->lblCName[4]->palette().color(QPalette::Window), QColor(0, 255, 128));
    QTest::mouseClick(d->cmdClear[0], Qt::LeftButton);
    EXPECT_EQ(Str(d->txtColor[0]->text()), "（標準）");
    EXPECT_EQ(d->Color(0), -1);
    // Red is the low byte, so 0x00123456 must come back as #563412. The box holds no colour of its
    // own yet, and the chooser then opens at white.
    chooserAnswer_ = 0x00123456;
    QTest::mouseClick(d->cmdColor[2], Qt::LeftButton);
    EXPECT_EQ(chooserAt_, std::vector<int32_t>{0xFFFFFF});
    EXPECT_EQ(Str(d->txtColor[2]->text()), "#563412");
    EXPECT_EQ(d->lblCName[2]->palette().color(QPalette::WindowText), QColor(0x56, 0x34, 0x12));

    // The quality buttons are presets of the scroll bar and follow it both ways: 81 matches none,
    // so all are cleared; 95 ticks the third; clicking the first moves the bar to 60.
    d->SetJpegQualty(81);
    for (QRadioButton* b : d->optSumQualty) EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(Str(d->lblQualty->text()), "81 ％");
    d->hscQualty->setValue(95);
    EXPECT_TRUE(d->optSumQualty[2]->isChecked());
    QTest::mouseClick(d->optSumQualty[0], Qt::LeftButton);
    EXPECT_EQ(d->hscQualty->value(), 60);
}

// Each case spoils a dialog that could otherwise run, and expects one message, the focus on the
// field to correct, and nothing written.
TEST_F(HtmlDialog, StartChecksInOrder)
{
    const std::string missing = x_.Win("new\\album");
    struct Case {
        const char* what;
        std::function<void(fomHtmlMake&)> set;
        std::vector<platform::MsgBoxResult> answers;
        const char* message;
        const char* focus;
    };
    // The "rows x" case spoils the columns as well, yet the message is about the rows, because the
    // frame layout ignores the columns. In the last case copies would take the prefix "s" that the
    // thumbnails already use, so both would claim the same names.
    const std::vector<Case> cases{
        {"no folder", [](fomHtmlMake& d) { d.txtFolderName->clear(); }, {}, "HTMLを作成するフォルダが指定されていません。", "txtFolderName"},
        {"missing folder, cancelled", [&](fomHtmlMake& d) { d.txtFolderName->setText(QString::fromStdString(missing)); },
         {platform::vbCancel}, "HTMLを作成するフォルダが存在しません。作成しますか？", "txtFolderName"},
        {"table columns 0", [](fomHtmlMake& d) { d.optStyle[1]->click(); d.txtLowNums->setText("0"); }, {}, "列数の値が不正です。", "txtLowNums"},
        {"table columns x", [](fomHtmlMake& d) { d.optStyle[1]->click(); d.txtLowNums->setText("x"); }, {}, "列数の値が不正です。", "txtLowNums"},
        {"rows x", [](fomHtmlMake& d) { d.optStyle[0]->click(); d.txtLowNums->setText("x"); d.txtLineNums->setText("x"); }, {},
         "行数の値が不正です。", "txtLineNums"},
        {"top name", [](fomHtmlMake& d) { d.txtFileName->setText("a*b"); }, {}, "ファイル名に使えない文字が含まれています。", "txtFileName"},
        {"frames over contents", [](fomHtmlMake& d) { d.optStyle[0]->click(); d.txtFileName->setText("contents"); }, {},
         "フレーム形式では、トップページに contents、view の名前は使えません。", "txtFileName"},
        {"copies over thumbnails", [](fomHtmlMake& d) { d.optPicFile[0]->click(); d.txtSrcName->setText("s"); }, {},
         "コピー画像とサムネイルには別の名前を指定して下さい。", "txtSrcName"},
    };
    const std::vector<int32_t> pics = Files(2);
    x_.Dir("out");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box_ = platform::ScriptedMessageBox({c.answers.begin(), c.answers.end()});
        auto d = Dialog(pics);
        d->show();
        // A valid folder goes in first, so that the folder is a fault only in the cases that
        // replace it.
        d->txtFolderName->setText(QString::fromStdString(x_.Win("out")));
        c.set(*d);
        d->cmdExit_Click();
        // Exactly one message shows that the first failed check ends the start; fatal, because the
        // lines below read the first call.
        ASSERT_EQ(box_.Calls().size(), 1u);
        EXPECT_EQ(box_.Calls()[0].text, c.message);
        EXPECT_EQ(box_.Calls()[0].title, "");
        EXPECT_EQ(d->focusWidget(), d->findChild<QWidget*>(c.focus));
        EXPECT_EQ(d->Result(), -1);
        EXPECT_FALSE(fs::exists(x_.Host("out/index.htm")));
        // Cancelling the question must not leave even the upper folder of new\album behind.
        EXPECT_FALSE(fs::exists(x_.Host("new")));
    }
    // The list and frame layouts take any columns text.
    box_ = platform::ScriptedMessageBox();
    auto d = Dialog(pics);
    d->optStyle[2]->click();
    d->txtLowNums->setText("x");
    d->txtFolderName->setText(QString::fromStdString(x_.Win("out")));
    d->cmdExit_Click();
    EXPECT_EQ(d->Result(), 0);

    // Nothing to make: the first check.
    box_ = platform::ScriptedMessageBox();
    auto none = Dialog({});
    none->cmdExit_Click();
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "画像ファイルが選択されていません。");
}

// On OK the dialog makes both levels of new\album and carries on with the run in the same click.
TEST_F(HtmlDialog, AMissingFolderIsMadeOnRequest)
{
    const std::vector<int32_t> pics = Files(1);
    box_.Answer(platform::vbOK);
    auto d = Dialog(pics);
    d->txtFolderName->setText(QString::fromStdString(x_.Win("new\\album")));
    d->cmdExit_Click();
    EXPECT_EQ(box_.Calls()[0].style, platform::vbOKCancel | platform::vbQuestion);
    EXPECT_TRUE(fs::exists(x_.Host("new/album/index.htm")));
    EXPECT_EQ(d->Result(), 0);

    // A file where the folder should go: the creation fails.
    std::ofstream(x_.Host("blocker")) << "x";
    box_ = platform::ScriptedMessageBox({platform::vbOK});
    auto e = Dialog(pics);
    const std::string folder = x_.Win("blocker\\album");
    e->txtFolderName->setText(QString::fromStdString(folder));
    e->cmdExit_Click();
    // The question comes first, then the failure message, which gives the host path although the
    // box held the drive form. No run follows, so the result stays -1.
    ASSERT_EQ(box_.Calls().size(), 2u);
    EXPECT_EQ(box_.Calls()[1].text, "\"" + x_.Host("blocker/album") + "\"の作成に失敗しました。");
    EXPECT_EQ(e->Result(), -1);
}

TEST_F(HtmlDialog, TheFolderPickerReplacesTheTextWithAChosenFolder)
{
    x_.Dir("chosen");
    // Answers are used in order: the first click gets a folder, the second a cancel.
    picker_.Answer(x_.Host("chosen"));
    picker_.Answer(std::nullopt);
    auto d = Dialog(Files(1));
    d->txtFolderName->setText("C:\\before");
    QTest::mouseClick(d->cmdFolderName, Qt::LeftButton);
    ASSERT_EQ(picker_.Calls().size(), 1u);
    EXPECT_EQ(picker_.Calls()[0].title, "HTMLファイルを作成するフォルダを選択して下さい。");
    EXPECT_EQ(Str(d->txtFolderName->text()), x_.Host("chosen"));
    QTest::mouseClick(d->cmdFolderName, Qt::LeftButton); // cancelled: the text stays
    EXPECT_EQ(Str(d->txtFolderName->text()), x_.Host("chosen"));
    // The picker opens where the box's host path points.
    EXPECT_EQ(picker_.Calls()[1].startHost, x_.Host("chosen"));
}

// The album is opened and the options are stored only at the end of a successful run, so both are
// checked after the click returns.
TEST_F(HtmlDialog, ACompletedRunOpensTheAlbumAndStoresTheOptions)
{
    const std::vector<int32_t> pics = Files(7);
    x_.Dir("out");
    // A value other than the default, so that a run in the frame layout overwriting the columns
    // would show below.
    Settings.Html.LowNums = 4;
    auto d = Dialog(pics);
    d->optStyle[0]->click(); // frames: one column, no memo
    d->txtLineNums->setText("3");
    d->txtFolderName->setText(QString::fromStdString(x_.Host("out"))); // typed as a host path
    d->txtColor[1]->setText("#102030");
    d->cmdExit_Click();
    EXPECT_EQ(d->Result(), 0);
    EXPECT_EQ(opened_, std::vector<std::string>{x_.Win("out") + "\\index.htm 1"});
    // The page carries the time of the run, so this text depends on the fixture's clock standing
    // at that moment.
    EXPECT_NE(Page("index.htm").find("Kavrel 自動作成ページ 2024/05/01 10:00:00"), std::string::npos);
    EXPECT_TRUE(Has("page2")); // seven files, three rows of one: pages 0 to 2
    const HtmlSettingsRec& s = Settings.Html;
    EXPECT_EQ(s.StyleNo, 0);
    EXPECT_EQ(s.LowNums, 4); // only a table run stores the columns
    EXPECT_EQ(s.LineNums, 3);
    EXPECT_FALSE(s.MemoFlg);
    EXPECT_EQ(s.FolderName, x_.Win("out")); // the settings' own form, without the "\" the run added
    // Stored in the same byte order as the chooser's: #102030 becomes 0x00302010.
    EXPECT_EQ(s.textColor, 0x00302010);

    // The next opening in the list layout with the memo box cleared keeps it cleared.
    auto list = Dialog(pics);
    EXPECT_EQ(Str(list->txtFolderName->text()), x_.Host("out")); // shown as a host path
    list->optStyle[2]->click();
    list->chkMemo->setChecked(false);
    list->chkExecExplorer->setChecked(false);
    list->txtFolderName->setText(QString::fromStdString(x_.Win("out")));
    // The first run's entry has to go, or the check that nothing was opened would fail on it.
    opened_.clear();
    list->cmdExit_Click();
    EXPECT_TRUE(opened_.empty());
    auto again = Dialog(pics);
    EXPECT_TRUE(again->optStyle[2]->isChecked());
    EXPECT_FALSE(again->chkMemo->isChecked());
}

// ShowHtmlMakeDialog blocks in its own event loop, so the steps are queued on timers beforehand:
// the outer one fires once the dialog is up, the inner ones while a run handles events.
TEST_F(HtmlDialog, AStoppedRunKeepsTheDialogAndStoresNothing)
{
    const std::vector<int32_t> pics = Files(3);
    x_.Dir("out");
    // A copy, not a reference, so that it keeps the options as they were before the two stopped
    // runs.
    const HtmlSettingsRec before = Settings.Html;
    int32_t result = 99;
    QTimer::singleShot(0, [&] {
        auto* d = dynamic_cast<fomHtmlMake*>(QApplication::activeModalWidget());
        // A fatal check in a lambda leaves only the lambda; the test itself goes on.
        ASSERT_NE(d, nullptr);
        SaveShot(d, "fomHtmlMake");
        d->txtFolderName->setText(QString::fromStdString(x_.Win("out")));
        // The cancel button while the run goes: only a stop request, the dialog stays.
        QTimer::singleShot(0, [d] {
            EXPECT_TRUE(d->Running());
            EXPECT_FALSE(d->picPanel->isEnabled());
            QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
        });
        // The run happens inside this click, which returns only after the queued cancel has
        // stopped it; the next lines therefore see the dialog open and its panel enabled again.
        QTest::mouseClick(d->cmdExit, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(d->picPanel->isEnabled());
        // The close box while a second run goes: the dialog ends once the run has stopped.
        QTimer::singleShot(0, [d] { d->close(); });
        QTest::mouseClick(d->cmdExit, Qt::LeftButton);
    });
    result = ShowHtmlMakeDialog(nullptr, pics, 3, {}, 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(Settings.Html, before);
}

TEST_F(HtmlDialog, TheCloseBoxWhileARunCompletesIsACancel)
{
    // The close request reaches the dialog while the generator finishes its last page (here:
    // while it reports the finished album), too late for its own check.
    struct CloseOnDone : platform::MessageBoxService {
        // Must be set before the run starts, since Show() closes this widget without testing the
        // pointer.
        QWidget* dialog = nullptr;
        std::vector<std::string> texts;
        platform::MsgBoxResult Show(const std::string& text, int32_t, const std::string&) override
        {
            texts.push_back(text);
            // Closes the dialog from within its own run: the album is complete, but
            // cmdExit_Click() has not yet returned and must notice the close afterwards.
            if (text == "HTMLファイルの作成が完了しました。") dialog->close();
            return platform::vbOK;
        }
    } box;
    const std::vector<int32_t> pics = Files(3);
    x_.Dir("out");
    const HtmlSettingsRec before = Settings.Html;
    auto d = Dialog(pics);
    box.dialog = d.get();
    d->txtFolderName->setText(QString::fromStdString(x_.Win("out")));
    // Differs from the default of 5 rows, so a run that stored its options would make the
    // comparison with the earlier settings fail.
    d->txtLineNums->setText("7");
    d->show();
    platform::MessageBoxService* old = platform::SetMessageBoxService(&box);
    d->cmdExit_Click();
    // The box is a local object, so the former service goes back before the checks and before the
    // box is destroyed.
    platform::SetMessageBoxService(old);
    EXPECT_EQ(box.texts, std::vector<std::string>{"HTMLファイルの作成が完了しました。"});
    // The pages were finished, but the close request wins: the result is that of a cancel, the
    // browser is not opened and the options are not stored.
    EXPECT_EQ(d->Result(), -1);
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(Settings.Html, before);
}

} // namespace
