/*
 * Drives the file search dialog with key and mouse events and checks what a search leaves behind:
 * result folders, calls on the panes, message boxes and the stored criteria. The dialog tests
 * share a fixture that catalogues six files under a scripted clock and points the global panes at
 * a recorder. Open queues a script and then enters Search, so a script runs while Search is
 * waiting and has to bring the dialog to its end. Day parsing and result titles are also tested
 * directly, with no dialog. Settings, the busy and abort flags, the panes and the clock are
 * globals, so what a test changes has to be put back for the next one.
 */
#include "fomSearchFile.h"

#include "DriveTable.h"
#include "FileSearchTestSupport.h"
#include "../../common/tests/FormTestSupport.h"
#include "SearchCommon.h"
#include "XdgFixture.h"
#include "fomCalendarSelect.h"
#include "modSettings.h"
#include "modVirtualCtrl.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The scripted "now". Day boxes and the calendar open on it, a day typed without a year takes its
// year from it, and the files are registered at it, so moving it changes many of the expected
// strings below.
const QDateTime kNow(QDate(2001, 3, 15), QTime(10, 5));

// toStdString gives UTF-8, so results compare directly with the Japanese literals in this source.
std::string S(const QString& q) { return q.toStdString(); }

// Returns the entries in index order, so one comparison fixes both the texts and their sequence.
std::vector<std::string> Items(const QComboBox* c)
{
    std::vector<std::string> out;
    for (int i = 0; i < c->count(); ++i) out.push_back(S(c->itemText(i)));
    return out;
}

// Presses the button once the title shows the text (at the engine's yield, as a user would).
class PressOnTitle : public QObject {
public:
    // The object hooks itself into the dialog's events. Qt drops a filter when its object is
    // destroyed, so a local declared after the dialog needs no explicit removal.
    PressOnTitle(QWidget* dialog, std::string title, std::function<void()> press)
        : title_(std::move(title)), press_(std::move(press))
    {
        dialog->installEventFilter(this);
        dialog_ = dialog;
    }
    // Compares the whole title, not a part of it. It returns false in every case so that the
    // dialog still handles its own title change.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == dialog_ && e->type() == QEvent::WindowTitleChange && !done_ && S(dialog_->windowTitle()) == title_) {
            // Set before the press is queued, so the same caption appearing again cannot queue a
            // second press.
            done_ = true;
            // The zero timer lets the title change finish first; the press then runs at the next
            // turn of the event loop. With the dialog as context, Qt discards the call if the
            // dialog is destroyed before that.
            QTimer::singleShot(0, dialog_, press_);
        }
        return false;
    }

private:
    QWidget* dialog_ = nullptr;
    std::string title_;
    std::function<void()> press_;
    bool done_ = false;
};

// Gives each dialog test a folder with three .jpg and three .png files, one album over it, and
// recording panes. The criteria start from InitSearchSettings, and a test sets the stored values
// it needs before it constructs the dialog.
class FileSearchDialog : public fstest::SearchCatalogue {
protected:
    FileSearchDialog() : SearchCatalogue("fsdlg", kNow) {}
    void SetUp() override
    {
        SearchCatalogue::SetUp();
        // With 1 a successful search is expected to call AllClose and then VOpn on the panes; with
        // 0 it is expected to call RefreshSearchList alone.
        Settings.AutoSearchMode = 1;
        InitSearchSettings(Settings.Search);
        // The recorder is a member of this fixture, so the global pointer must go back to its old
        // target in TearDown or it would outlive the object it points to.
        oldPanes_ = SetSearchPanes(&panes);
        // The cancel tests wait for the 0 % and 50 % captions of a run over just six files, so the
        // engine has to yield even in so short a run. TearDown sets 10 again.
        SetSearchYieldBudget(0);
        SearchAbortFlg = 0;
        BusyFlg = 0;
        // Six files in one folder of one album; shown in the list in this order.
        dir_ = Folder("p", true);
        for (const char* n : {"a1.jpg", "a2.jpg", "a3.jpg", "b1.png", "b2.png", "b3.png"}) drive_.Put(std::string("p\\") + n, "x");
        // The ids come in the order of the names: fids_[0] to fids_[2] are the a*.jpg files and
        // fids_[3] to fids_[5] the b*.png files. Several tests rely on these positions.
        fids_ = Files(dir_, {"a1.jpg", "a2.jpg", "a3.jpg", "b1.png", "b2.png", "b3.png"});
        album_ = Album("旅行", {dir_});
    }
    void TearDown() override
    {
        // The globals are restored while the fixture is still whole; the base class is taken down
        // last, mirroring SetUp.
        SetSearchYieldBudget(10);
        SetSearchPanes(oldPanes_);
        InitSearchSettings(Settings.Search);
        SearchAbortFlg = 0;
        BusyFlg = 0;
        SearchCatalogue::TearDown();
    }

    // Opens the dialog, runs the script inside it and returns Search's result.
    int32_t Open(fomSearchFile& f, std::function<void()> script)
    {
        // Queued before Search because Search does not return until the dialog is done. A script
        // ends it with Cancel, Escape or the close box, or by a search that has hits; otherwise
        // the test would hang.
        formtest::WhenShown(&f, std::move(script));
        return f.Search();
    }
    // Clicks an option on its round mark, where a user aims.
    static void Click(QRadioButton* opt) { QTest::mouseClick(opt, Qt::LeftButton, {}, QPoint(8, opt->height() / 2)); }
    // Replaces whatever the box holds: everything is selected, so the first key overwrites it. The
    // box must be enabled, so tests choose a period option before typing days or counts.
    static void Type(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        box->selectAll();
        // Typing an empty string sends no key at all and would leave the old text in place, so
        // clearing needs a real Delete on the selection.
        if (text.isEmpty()) QTest::keyClick(box, Qt::Key_Delete);
        else QTest::keyClicks(box, text);
    }
    // The texts of the message boxes in the order they came up. Tests that run several searches
    // replace box_ in between, so that the list covers one search.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& c : box_.Calls()) out.push_back(c.text);
        return out;
    }
    // New results are appended, so the latest sits at VFolderCount - 1. With no result the answer
    // is an empty string and the array is not touched.
    std::string LastResultTitle() const { return VFolderCount > 0 ? VFolders[static_cast<size_t>(VFolderCount - 1)].VFName : ""; }

    RecordingSearchPanes panes;
    int32_t dir_ = -1;
    int32_t album_ = -1;
    std::vector<int32_t> fids_;

private:
    ISearchPanes* oldPanes_ = nullptr;
};

TEST_F(FileSearchDialog, OpensWithTheLocationsAndTheStoredCriteria)
{
    Settings.Search.AID = -2; // no file shown: falls back to the first entry
    Settings.Search.SubFlg = false;
    Settings.Search.F_Name = "*.JPG";
    Settings.Search.F_Memo = "abc";
    Settings.Search.F_DateInfo = 9; // out of range: no date test
    // No period option has this number, so the first one is checked instead.
    Settings.Search.F_DateType = 7;
    Settings.Search.F_Month = "3";
    fomSearchFile f(nullptr, panes);
    Open(f, [&] {
        EXPECT_EQ(S(f.windowTitle()), "ファイル検索");
        EXPECT_EQ(Items(f.cboLocation), (std::vector<std::string>{"（アルバム全体）", "旅行"}));
        EXPECT_EQ(f.cboLocation->currentIndex(), 0);
        EXPECT_FALSE(f.chkSubDirFlg->isChecked());
        EXPECT_EQ(S(f.txtName->text()), "*.JPG");
        EXPECT_EQ(S(f.txtMemo->text()), "abc");
        EXPECT_TRUE(f.optDateInfo[0]->isChecked());
        EXPECT_TRUE(f.optDateType[0]->isChecked());
        EXPECT_EQ(f.cboDateInfo->count(), 6);
        EXPECT_FALSE(f.cboDateInfo->isEnabled());
        EXPECT_FALSE(f.txtStartDay->isEnabled());
        // The period options stay enabled without a date test, because clicking one is a way to
        // switch the test on.
        EXPECT_TRUE(f.optDateType[2]->isEnabled());
        // Empty day boxes open on today.
        EXPECT_EQ(S(f.txtStartDay->text()), "2001/03/15");
        EXPECT_EQ(S(f.txtEndDay->text()), "2001/03/15");
        EXPECT_EQ(S(f.txtMonth->text()), "3");
        EXPECT_EQ(S(f.txtDay->text()), "1");
        QTest::mouseClick(f.cmdCancel, Qt::LeftButton);
    });

    // With files shown, -2 is listed, chosen from the settings, and disables the subfolder box.
    panes.Shown = fids_;
    Settings.Search.AID = -2;
    // F_DateInfo counts from 1, with 0 for no date test, while the combo box counts from 0. A
    // stored 3 therefore selects index 2, the accessed files.
    Settings.Search.F_DateInfo = 3;
    Settings.Search.F_DateType = 2;
    fomSearchFile g(nullptr, panes);
    EXPECT_EQ(Open(g, [&] {
                  EXPECT_EQ(Items(g.cboLocation), (std::vector<std::string>{"（アルバム全体）", "（表示中ファイルから絞込み）", "旅行"}));
                  EXPECT_EQ(g.cboLocation->currentIndex(), 1);
                  EXPECT_FALSE(g.chkSubDirFlg->isEnabled());
                  EXPECT_TRUE(g.optDateInfo[1]->isChecked());
                  EXPECT_EQ(S(g.cboDateInfo->currentText()), "アクセスされたファイル");
                  EXPECT_TRUE(g.optDateType[2]->isChecked());
                  EXPECT_TRUE(g.txtDay->isEnabled());
                  g.cboLocation->setFocus();
                  // One step down moves from the shown files (index 1) to the album (index 2),
                  // where subfolders mean something again, so the box is enabled without reopening
                  // the dialog.
                  QTest::keyClick(g.cboLocation, Qt::Key_Down);
                  EXPECT_TRUE(g.chkSubDirFlg->isEnabled());
                  QTest::keyClick(g.cmdCancel, Qt::Key_Escape);
              }),
              -1);
}

TEST_F(FileSearchDialog, PeriodOptionSwitchesTheDateTestOnAndArrowsKeepCounts)
{
    fomSearchFile f(nullptr, panes);
    Open(f, [&] {
        formtest::SaveShot(&f, "fomSearchFile");
        SaveShot(&f, "fomSearchFile");
        EXPECT_TRUE(f.optDateInfo[0]->isChecked());
        // The dialog opened with no date test. Choosing a period must move the choice to
        // optDateInfo[1] by itself and enable the kind list, the days and the counts.
        Click(f.optDateType[2]);
        EXPECT_TRUE(f.optDateInfo[1]->isChecked());
        EXPECT_TRUE(f.cboDateInfo->isEnabled());
        EXPECT_TRUE(f.txtStartDay->isEnabled());
        EXPECT_TRUE(f.cmdEndDay->isEnabled());
        EXPECT_TRUE(f.txtHour->isEnabled());
        SaveShot(&f, "fomSearchFile-dates");

        struct Case {
            const char* text;
            Qt::Key key;
            const char* after;
        };
        // Up adds one and Down takes one away between 1 and 999: 998 becomes 999 and stays there,
        // and 1 does not go below 1. A 0 can still be entered by hand: Up makes it 1, Down leaves
        // it. Text that is no number is left alone.
        const Case cases[] = {
            {"5", Qt::Key_Up, "6"},   {"2", Qt::Key_Down, "1"}, {"1", Qt::Key_Down, "1"},
            {"999", Qt::Key_Up, "999"}, {"998", Qt::Key_Up, "999"}, {"abc", Qt::Key_Up, "abc"},
            {"0", Qt::Key_Up, "1"},   {"0", Qt::Key_Down, "0"},
        };
        for (QLineEdit* box : {f.txtMonth, f.txtDay, f.txtHour}) {
            for (const Case& c : cases) {
                box->setText(QString::fromUtf8(c.text));
                QTest::keyClick(box, c.key);
                EXPECT_EQ(S(box->text()), c.after) << c.text;
            }
        }
        // Going back to no date test disables the boxes again.
        Click(f.optDateInfo[0]);
        EXPECT_FALSE(f.txtDay->isEnabled());
        QTest::mouseClick(f.cmdCancel, Qt::LeftButton);
    });
}

TEST_F(FileSearchDialog, CalendarOpensOnTheBoxDateOrNow)
{
    fomSearchFile f(nullptr, panes);
    Open(f, [&] {
        Click(f.optDateType[0]);
        struct Case {
            const char* typed;
            const char* written;
        };
        // A date in another spelling opens there; no date opens on now (the scripted clock).
        for (const Case c : {Case{"2001/5/3", "2001/05/03"}, Case{"abc", "2001/03/15"}, Case{"", "2001/03/15"}}) {
            Type(f.txtEndDay, QString::fromUtf8(c.typed));
            std::string shown;
            // Registered before the button is clicked, since that click does not return until the
            // calendar has closed.
            formtest::OnModal(
                [&](QWidget* w) {
                    auto* cal = dynamic_cast<fomCalendarSelect*>(w);
                    ASSERT_NE(cal, nullptr);
                    // Kept for the failure text alone, to tell a calendar that opened on the wrong
                    // month from a day written back wrongly.
                    shown = S(cal->lblYear->text()) + " " + S(cal->lblMonth->text());
                    QTest::mouseClick(cal->cmdSelect, Qt::LeftButton);
                },
                &f);
            QTest::mouseClick(f.cmdEndDay, Qt::LeftButton);
            // Select is pressed without picking a day, so the box receives the date the calendar
            // opened on, rewritten with two-digit month and day: 2001/5/3 comes back as
            // 2001/05/03.
            EXPECT_EQ(S(f.txtEndDay->text()), c.written) << c.typed << " (calendar showed " << shown << ")";
        }
        // Cancelled: the box keeps its text.
        Type(f.txtStartDay, "2001/05/03");
        formtest::OnModal([](QWidget* w) { QTest::mouseClick(dynamic_cast<fomCalendarSelect*>(w)->cmdCancel, Qt::LeftButton); }, &f);
        QTest::mouseClick(f.cmdStartDay, Qt::LeftButton);
        EXPECT_EQ(S(f.txtStartDay->text()), "2001/05/03");
        QTest::mouseClick(f.cmdCancel, Qt::LeftButton);
    });
}

TEST_F(FileSearchDialog, InvalidDaysAndCountsAreRefusedAndNothingIsSaved)
{
    struct Case {
        int type;
        const char* start;
        const char* end;
        const char* count;
        const char* message;
    };
    // The period type decides which boxes are checked. Type 0 reads both days: 2001/02/29 fails
    // because 2001 is no leap year, and an empty start is refused too. Types 1, 2 and 3 read the
    // months, days and hours, and their rows hold valid days, so the message can come from the
    // count alone.
    const Case cases[] = {
        {0, "2001/13/40", "2001/05/31", "1", "日付指定が不正です。"},
        {0, "2001/05/01", "2001/02/29", "1", "日付指定が不正です。"},
        {0, "", "2001/05/31", "1", "日付指定が不正です。"},
        {1, "2001/05/01", "2001/05/31", "abc", "過去の月数が不正です。"},
        {2, "2001/05/01", "2001/05/31", "abc", "過去の日数が不正です。"},
        {3, "2001/05/01", "2001/05/31", "abc", "過去の時間数が不正です。"},
        {3, "2001/05/01", "2001/05/31", "", "過去の時間数が不正です。"},
        {2, "2001/05/01", "2001/05/31", "9e9", "過去の日数が不正です。"}, // no 32-bit whole number
    };
    for (const Case& c : cases) {
        // A fresh recorder for each case, so that the single call examined below belongs to this
        // case.
        box_ = platform::ScriptedMessageBox();
        // A copy, not a reference: it has to hold the values from before the dialog ran.
        const SearchSettingsRec before = Settings.Search;
        fomSearchFile f(nullptr, panes);
        const int32_t r = Open(f, [&] {
            Click(f.optDateType[static_cast<size_t>(c.type)]);
            Type(f.txtStartDay, QString::fromUtf8(c.start));
            Type(f.txtEndDay, QString::fromUtf8(c.end));
            // Picks the box that belongs to the period type. Type 0 falls through to the hours,
            // where the table's "1" plays no part in the day check.
            QLineEdit* count = c.type == 1 ? f.txtMonth : c.type == 2 ? f.txtDay : f.txtHour;
            Type(count, QString::fromUtf8(c.count));
            QTest::mouseClick(f.cmdSearch, Qt::LeftButton);
            EXPECT_TRUE(f.isVisible());
            EXPECT_TRUE(f.picPanel->isEnabled());
            // Cancel then closes at once.
            QTest::mouseClick(f.cmdCancel, Qt::LeftButton);
        });
        EXPECT_EQ(r, -1);
        // Exactly one box: the refusal. Cancelling afterwards must not bring up another.
        ASSERT_EQ(box_.Calls().size(), 1u) << c.message;
        EXPECT_EQ(box_.Calls()[0].text, c.message);
        EXPECT_EQ(box_.Calls()[0].style, platform::vbOKOnly);
        EXPECT_EQ(box_.Calls()[0].title, "Kavrel");
        // A refused input stops before the criteria are stored. A valid search without hits is
        // different: it does store them.
        EXPECT_EQ(Settings.Search, before) << c.message;
        EXPECT_EQ(VFolderCount, 0);
    }
}

TEST_F(FileSearchDialog, SearchMakesTheResultAndKeepsTheCriteria)
{
    fomSearchFile f(nullptr, panes);
    const int32_t r = Open(f, [&] {
        Type(f.txtName, "*.jpg");
        // Blanks alone are no memo condition: the title below shows no memo part, and F_Memo is
        // stored empty.
        Type(f.txtMemo, "  ");
        QTest::mouseClick(f.cmdSearch, Qt::LeftButton);
    });
    EXPECT_EQ(r, 0);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(LastResultTitle(), "ﾌｧｲﾙ該当 \"*.JPG\"");
    // Compared sorted, because this test makes no claim about the order of the hits.
    EXPECT_EQ(fstest::Sorted(VFolders[0].FIDs), fstest::Sorted({fids_[0], fids_[1], fids_[2]}));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"3 件のファイルが見つかりました"}));
    EXPECT_EQ(panes.Calls(), (std::vector<RecordingSearchPanes::Call>{{"AllClose", -1}, {"VOpn", VFolders[0].VFID}}));
    // A reference on purpose: the checks after the second search read the values that search
    // stored.
    const SearchSettingsRec& s = Settings.Search;
    EXPECT_EQ(s.AID, album_); // the stored 0 is the album's AID
    EXPECT_TRUE(s.SubFlg);
    EXPECT_EQ(s.F_Name, "*.JPG");
    EXPECT_EQ(s.F_Memo, "");
    EXPECT_EQ(s.F_DateInfo, 0);
    EXPECT_EQ(s.F_DateType, 0);
    // The day boxes opened on today, yet a search without a date test stores no days, so they will
    // follow the clock again next time.
    EXPECT_EQ(s.F_StartDay, "");
    EXPECT_EQ(s.F_EndDay, "");
    EXPECT_EQ(s.F_Month, "1");
    EXPECT_EQ(s.F_Day, "1");
    EXPECT_EQ(s.F_Hour, "1");

    // Reopened: the upper-cased pattern; "*.*" then searches every name and is kept as "".
    box_ = platform::ScriptedMessageBox();
    // The second search runs with the other mode, in which the result folder is still made but the
    // panes are just told to refresh their list.
    Settings.AutoSearchMode = 0;
    panes.Clear();
    fomSearchFile g(nullptr, panes);
    EXPECT_EQ(Open(g, [&] {
                  EXPECT_EQ(S(g.txtName->text()), "*.JPG");
                  Type(g.txtName, "*.*");
                  Click(g.optDateType[2]);
                  Type(g.txtDay, "7");
                  QTest::mouseClick(g.cmdSearch, Qt::LeftButton);
              }),
              0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"6 件のファイルが見つかりました"}));
    EXPECT_EQ(panes.Calls(), (std::vector<RecordingSearchPanes::Call>{{"RefreshSearchList", -1}}));
    EXPECT_EQ(LastResultTitle(), "ﾌｧｲﾙ該当 更新(過去7日間)");
    EXPECT_EQ(s.F_Name, "");
    EXPECT_EQ(s.F_DateInfo, 1);
    // Choosing the past-days option also switched F_DateInfo to 1. Of the three counts just F_Day
    // changes; months and hours keep their 1.
    EXPECT_EQ(s.F_DateType, 2);
    EXPECT_EQ(s.F_Day, "7");
    EXPECT_EQ(s.F_Month, "1");
    EXPECT_EQ(s.F_Hour, "1");
    EXPECT_EQ(s.F_StartDay, "");

    // A third opening shows the effect of storing "*.*" as an empty pattern: the name box comes up
    // empty.
    fomSearchFile h(nullptr, panes);
    Open(h, [&] {
        EXPECT_EQ(S(h.txtName->text()), "");
        QTest::mouseClick(h.cmdCancel, Qt::LeftButton);
    });
}

// A name typed as a person reads it finds a file whose host name cannot be a Windows name (the
// catalogue keeps it escaped); the title and the stored criteria keep what was typed.
TEST_F(FileSearchDialog, ATypedColonFindsTheNameThatHoldsIt)
{
    const int32_t colon = File(dir_, platform::HostNameToWin("a:bZ.jpg"));
    // Differs from the first name just in having an underscore for the colon. It must not be
    // found, which shows that the typed colon is matched as itself and not loosely.
    File(dir_, "a_bZ.jpg");
    // The byte FF cannot occur in valid UTF-8, so this host name has no proper text form. The
    // second search below looks for it.
    const int32_t odd = File(dir_, platform::HostNameToWin("x\xFF.jpg"));
    fomSearchFile f(nullptr, panes);
    const int32_t r = Open(f, [&] {
        Type(f.txtName, "a:b*");
        SaveShot(&f, "fomSearchFile-colon");
        QTest::mouseClick(f.cmdSearch, Qt::LeftButton);
    });
    EXPECT_EQ(r, 0);
    ASSERT_EQ(VFolderCount, 1);
    EXPECT_EQ(VFolders[0].FIDs, std::vector<int32_t>{colon});
    EXPECT_EQ(LastResultTitle(), "ﾌｧｲﾙ該当 \"A:B*\"");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"1 件のファイルが見つかりました"}));
    EXPECT_EQ(Settings.Search.F_Name, "A:B*");

    // U+FFFD, as the list shows a byte that begins no character, finds that file.
    box_ = platform::ScriptedMessageBox();
    fomSearchFile g(nullptr, panes);
    EXPECT_EQ(Open(g, [&] {
                  // Pasted: no key types U+FFFD.
                  g.txtName->setText(QString::fromUtf8("x\xEF\xBF\xBD.jpg"));
                  QTest::mouseClick(g.cmdSearch, Qt::LeftButton);
              }),
              0);
    // The second result is added behind the first, so the new folder is at index 1.
    ASSERT_EQ(VFolderCount, 2);
    EXPECT_EQ(VFolders[1].FIDs, std::vector<int32_t>{odd});
}

TEST_F(FileSearchDialog, NoHitsShowsTheMessageAndStays)
{
    fomSearchFile f(nullptr, panes);
    const int32_t r = Open(f, [&] {
        // An unclosed list takes no name.
        Type(f.txtName, "[abc");
        // With no hits the click returns while the dialog is still open, so the script can examine
        // it and must close it itself.
        QTest::mouseClick(f.cmdSearch, Qt::LeftButton);
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(f.picPanel->isEnabled());
        // The progress caption of the run has to be replaced by the plain title again.
        EXPECT_EQ(S(f.windowTitle()), "ファイル検索");
        QTest::mouseClick(f.cmdCancel, Qt::LeftButton);
    });
    EXPECT_EQ(r, -1);
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "該当するファイルはありませんでした");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbOKOnly | platform::vbInformation);
    EXPECT_EQ(box_.Calls()[0].title, "検索結果");
    EXPECT_EQ(VFolderCount, 0);
    // The criteria are kept, upper-cased, even though nothing was found and the dialog was
    // cancelled afterwards.
    EXPECT_EQ(Settings.Search.F_Name, "[ABC");
}

TEST_F(FileSearchDialog, CancelOrCloseDuringTheRun)
{
    // The shown files fix the order: three hits by 50 %.
    panes.Shown = fids_;
    // Three of six files examined make 50 %, and all three match A*. The title is compared as a
    // whole, so the spacing counts.
    const std::string atHalf = "ファイル検索 - 検索中(50 ％)  該当 3 件";
    struct Case {
        bool close;       // the close box, else Cancel
        const char* name; // pattern
        int32_t result;
        bool stays;
        const char* message;
    };
    // Stopping a run keeps the hits made so far: with A* both ways give the three files and end
    // the dialog. With Z* there is nothing to keep, so Cancel leaves the dialog open, while the
    // close box closes it after the message with result -1.
    const Case cases[] = {
        {false, "A*", 0, false, "3 件のファイルが見つかりました"},
        {true, "A*", 0, false, "3 件のファイルが見つかりました"},
        {false, "Z*", -1, true, "該当するファイルはありませんでした"},
        {true, "Z*", -1, false, "該当するファイルはありませんでした"},
    };
    for (const Case& c : cases) {
        box_ = platform::ScriptedMessageBox();
        ClearVFolders();
        Settings.Search.AID = -2;
        fomSearchFile f(nullptr, panes);
        bool stayed = false;
        // A list instead of a flag, so that the check below proves two things at once: the press
        // happened exactly once, and the panel was disabled at that moment.
        std::vector<bool> panelDuringRun;
        // For the no-hits cases the trigger is the first progress caption.
        const std::string trigger = c.result == 0 ? atHalf : "ファイル検索 - 検索中(0 ％) ";
        PressOnTitle press(&f, trigger, [&] {
            panelDuringRun.push_back(f.picPanel->isEnabled());
            EXPECT_TRUE(f.Running());
            if (c.close) f.close();
            else QTest::mouseClick(f.cmdCancel, Qt::LeftButton);
        });
        const int32_t r = Open(f, [&] {
            Type(f.txtName, QString::fromUtf8(c.name));
            QTest::mouseClick(f.cmdSearch, Qt::LeftButton);
            // The click on Search returns after the run has ended, so this reads the outcome of
            // the press made during it.
            stayed = f.isVisible();
            if (stayed) QTest::mouseClick(f.cmdCancel, Qt::LeftButton);
        });
        EXPECT_EQ(r, c.result) << c.close << c.name;
        EXPECT_EQ(stayed, c.stays) << c.close << c.name;
        EXPECT_EQ(panelDuringRun, (std::vector<bool>{false}));
        EXPECT_EQ(Messages(), (std::vector<std::string>{c.message}));
        if (c.result == 0) {
            ASSERT_EQ(VFolderCount, 1);
            EXPECT_EQ(VFolders[0].FIDs, (std::vector<int32_t>{fids_[0], fids_[1], fids_[2]}));
            EXPECT_EQ(VFolders[0].VFName, "ﾌｧｲﾙ該当 \"A*\"");
        } else {
            EXPECT_EQ(VFolderCount, 0);
        }
        // The flag is still raised when the next case begins, and that case nevertheless gets to
        // its 50 % caption: an old abort does not stop a new run.
        EXPECT_EQ(SearchAbortFlg, -1);
        EXPECT_EQ(BusyFlg, 0);
    }
}

TEST(FileSearchDay, TheFormsPeopleTypeInJapan)
{
    // "This year" is the clock's: a leap year, so that 2/29 is a day.
    platform::FakeClock clock(QDateTime(QDate(2024, 6, 1), QTime(9, 0)));
    // This test has no fixture, so it installs its clock itself and keeps the previous one to put
    // back at the end.
    platform::Clock* old = platform::SetClock(&clock);
    struct Case {
        const char* typed;
        QDate day; // invalid: no day
    };
    // A default-constructed QDate is invalid, which marks the rows where no day may be returned.
    const QDate none;
    // An era year counts from 1, so H13 is 1989 + 13 - 1 = 2001, and 元 stands for year 1. The day
    // must also lie inside the era it names: H31/4/30 is accepted and H31/5/1 is not, S64 ends on
    // 1/7, and H1 begins on 1/8. Both separators must be of the same kind, though full and half
    // width may be mixed.
    const Case cases[] = {
        {"2001/5/31", QDate(2001, 5, 31)},
        {"2001-05-31", QDate(2001, 5, 31)},
        {"2001.5.31", QDate(2001, 5, 31)},
        {"2001年5月31日", QDate(2001, 5, 31)},
        {" 2001/05/31 ", QDate(2001, 5, 31)},
        {"5/31", QDate(2024, 5, 31)},
        {"5-31", QDate(2024, 5, 31)},
        {"5月31日", QDate(2024, 5, 31)},
        {"2/29", QDate(2024, 2, 29)},
        {"H13/5/31", QDate(2001, 5, 31)},
        {"h13.5.31", QDate(2001, 5, 31)},
        {"平成13年5月31日", QDate(2001, 5, 31)},
        {"H13年5月31日", QDate(2001, 5, 31)},
        {"平成13/5/31", QDate(2001, 5, 31)},
        {"平成元年1月8日", QDate(1989, 1, 8)},
        {"R5/1/2", QDate(2023, 1, 2)},
        {"R元/5/1", QDate(2019, 5, 1)},
        {"令和元年5月1日", QDate(2019, 5, 1)},
        {"H31/4/30", QDate(2019, 4, 30)},
        {"S64/1/7", QDate(1989, 1, 7)},
        {"昭和元年12月25日", QDate(1926, 12, 25)},
        {"T1/7/30", QDate(1912, 7, 30)},
        {"大正15年12月24日", QDate(1926, 12, 24)},
        {"M45/7/29", QDate(1912, 7, 29)},
        {"明治1年1月1日", QDate(1868, 1, 1)},
        // Full-width digits, separators and era letters, as a Japanese input method types them.
        {"２００１/５/３１", QDate(2001, 5, 31)},
        {"２００１／５／３１", QDate(2001, 5, 31)},
        {"２００１－０５－３１", QDate(2001, 5, 31)},
        {"\u3000２００１．５．３１\u3000", QDate(2001, 5, 31)},
        {"２００１年５月３１日", QDate(2001, 5, 31)},
        {"５/３１", QDate(2024, 5, 31)},
        {"Ｈ１３/５/３１", QDate(2001, 5, 31)},
        {"ｈ13.5.31", QDate(2001, 5, 31)},
        {"平成１３年５月３１日", QDate(2001, 5, 31)},
        {"2001／5／31", QDate(2001, 5, 31)},
        // No day of the calendar.
        {"2001/2/30", none},
        {"2001/13/1", none},
        {"2001/0/10", none},
        {"2/30", none},
        {"2001年2月29日", none},
        // No day of the era it names.
        {"H31/5/1", none},
        {"H1/1/7", none},
        {"S64/1/8", none},
        {"T15/12/25", none},
        {"R0/1/1", none},
        {"平成0年1月8日", none},
        {"M45/7/30", none},
        // Not a form of a day.
        {"2001/5-31", none},
        {"01/5/31", none},
        {"0099/5/31", none},
        {"20010531", none},
        {"2001/5", none},
        {"2001年5月31", none},
        {"2001年5/31", none},
        {"5/31/2001", none},
        {"X13/5/31", none},
        {"平13/5/31", none},
        {"２００１/5-31", none},
        {"２００１５３１", none},
        {"2001/5/31 12:00", none},
        {"abc", none},
        {"", none},
    };
    for (const Case& c : cases) {
        const std::optional<QDate> day = fomSearchFile::ParseDay(c.typed);
        if (c.day.isValid()) {
            // An assertion that ends the test, because the next line dereferences the optional.
            ASSERT_TRUE(day.has_value()) << c.typed;
            EXPECT_EQ(*day, c.day) << c.typed;
        } else {
            // The streamed text is evaluated just on failure, that is, when there is a day to
            // dereference.
            EXPECT_FALSE(day.has_value()) << c.typed << " read as " << day->toString(Qt::ISODate).toStdString();
        }
    }
    platform::SetClock(old);
}

TEST_F(FileSearchDialog, EraAndKanjiDaysSearchAndAreKeptAsTyped)
{
    // The six files were registered on 2001-03-15 (the scripted clock, in 平成13).
    fomSearchFile f(nullptr, panes);
    EXPECT_EQ(Open(f, [&] {
                  Click(f.optDateType[0]);
                  f.cboDateInfo->setCurrentIndex(4); // Kavrelに登録されたファイル
                  // Has no year, so it is read as 2001/03/01 by the scripted clock. The title
                  // shows the resolved day, while the settings keep "3/1".
                  Type(f.txtStartDay, "3/1");
                  // Kanji arrive from the input method as a committed string.
                  Type(f.txtEndDay, "");
                  QInputMethodEvent typed;
                  typed.setCommitString(QStringLiteral("平成13年3月31日"));
                  // Sent straight to the box and handled before the call returns, so the text is
                  // in place when Search is clicked.
                  QApplication::sendEvent(f.txtEndDay, &typed);
                  QTest::mouseClick(f.cmdSearch, Qt::LeftButton);
              }),
              0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"6 件のファイルが見つかりました"}));
    EXPECT_EQ(LastResultTitle(), "ﾌｧｲﾙ該当 DB作成(01/03/01\uFF5E01/03/31)");
    EXPECT_EQ(Settings.Search.F_StartDay, "3/1");
    EXPECT_EQ(Settings.Search.F_EndDay, "平成13年3月31日");
}

TEST_F(FileSearchDialog, FullWidthDaysFromTheInputMethodSearch)
{
    // The six files were registered on 2001-03-15 (the scripted clock).
    fomSearchFile f(nullptr, panes);
    EXPECT_EQ(Open(f, [&] {
                  Click(f.optDateType[0]);
                  f.cboDateInfo->setCurrentIndex(4); // Kavrelに登録されたファイル
                  // The two days cover full-width separators and a mixture of both widths. Each
                  // box is emptied first, since it opens on today and a committed string would be
                  // added to that.
                  for (auto [box, day] : {std::pair{f.txtStartDay, u"２００１／３／１"}, std::pair{f.txtEndDay, u"２００１/３/３１"}}) {
                      Type(box, "");
                      QInputMethodEvent typed;
                      typed.setCommitString(QString::fromUtf16(day));
                      QApplication::sendEvent(box, &typed);
                  }
                  QTest::mouseClick(f.cmdSearch, Qt::LeftButton);
              }),
              0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"6 件のファイルが見つかりました"}));
    EXPECT_EQ(LastResultTitle(), "ﾌｧｲﾙ該当 DB作成(01/03/01\uFF5E01/03/31)");
    EXPECT_EQ(Settings.Search.F_StartDay, "２００１／３／１");
}

TEST(FileSearchTitle, PartsInOrder)
{
    // Builds the date value a condition holds for midnight of a day.
    const auto day = [](int y, int m, int d) { return kvdate::OleDateOf(QDate(y, m, d), 0); };
    FileSearchCond a;
    a.Name = "*.JPG";
    a.Memo = "abc";
    a.DateInfo = 1;
    a.DateType = kPeriodDays;
    a.StartDay = day(2001, 5, 1);
    a.EndDay = day(2001, 5, 31);
    // The parts follow in a fixed order: the quoted name, the memo in its brackets, the kind of
    // date, then the period with two-digit years.
    EXPECT_EQ(fomSearchFile::FileSearchTitle(a), "ﾌｧｲﾙ該当 \"*.JPG\"「abc」更新(01/05/01\uFF5E01/05/31)");
    FileSearchCond b;
    b.DateInfo = 6;
    b.DateType = kPeriodHours;
    b.Hour = 3;
    EXPECT_EQ(fomSearchFile::FileSearchTitle(b), "ﾌｧｲﾙ該当 DBアクセス(過去3時間)");
    b.DateInfo = 5;
    b.DateType = kPeriodPastDays;
    // Zero is a value like any other here and is printed, not dropped.
    b.Day = 0;
    EXPECT_EQ(fomSearchFile::FileSearchTitle(b), "ﾌｧｲﾙ該当 DB作成(過去0日間)");
    FileSearchCond c;
    // With no condition just the prefix is left, including its trailing space.
    EXPECT_EQ(fomSearchFile::FileSearchTitle(c), "ﾌｧｲﾙ該当 ");
}

TEST_F(FileSearchDialog, CountsAreTakenToWholeNumbersInTheTitle)
{
    fomSearchFile f(nullptr, panes);
    // All six files were registered in 2001-03-15 10:05 (the scripted clock): created within any
    // past period. "2.5" is taken as 2, halves to even.
    EXPECT_EQ(Open(f, [&] {
                  Click(f.optDateType[1]);
                  f.cboDateInfo->setFocus();
                  QTest::keyClick(f.cboDateInfo, Qt::Key_Down); // 作成されたファイル
                  Type(f.txtMonth, "2.5");
                  QTest::mouseClick(f.cmdSearch, Qt::LeftButton);
              }),
              0);
    EXPECT_EQ(LastResultTitle(), "ﾌｧｲﾙ該当 作成(過去2ヶ月間)");
    // The title shows the rounded count, but the text is stored as typed, so reopening the dialog
    // would show 2.5 again.
    EXPECT_EQ(Settings.Search.F_Month, "2.5");
    EXPECT_EQ(Settings.Search.F_DateInfo, 2);
    EXPECT_EQ(Settings.Search.F_DateType, 1);
}

TEST_F(FileSearchDialog, EntryPointMatchesTheMainWindowsSlot)
{
    // The main window's slot takes the owner and answers the dialog's result.
    std::function<int32_t(QWidget*)> entry = [this](QWidget* owner) { return ShowFileSearchDialog(owner, panes); };
    // The dialog is created inside the entry function, so the test has no variable for it and must
    // look the button up by its object name.
    formtest::OnModal([](QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton); });
    EXPECT_EQ(entry(nullptr), -1);
}

} // namespace
