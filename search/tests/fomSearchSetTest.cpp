/*
 * Exercises the keyword search dialog by clicks, keys and committed text, and compares the stored
 * criteria, result folders, pane calls and messages with what a user should get. The fixture
 * catalogues two keyword classes and four files in one album. Open starts the dialog with a script
 * that runs once it shows, and the script has to see it closed. Runs are interrupted by a zero
 * timer queued just before the search button is clicked, which fires while that click is still
 * being handled. Title building is checked on its own as well.
 */
#include "SearchTestSupport.h"

#include "XdgFixture.h"
#include "fomSearchSet.h"
#include "modVirtualCtrl.h"

#include "../../common/tests/FormTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace searchtest;

namespace {

std::string S(const QString& q) { return q.toStdString(); }

// Text typed as an input method commits it (Japanese has no key of its own).
void Type(QWidget* w, const QString& text)
{
    // The event goes directly to the widget, whether or not it has the focus, and is handled
    // before the function returns.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(w, &commit);
}

std::vector<std::string> Texts(const QComboBox* c)
{
    std::vector<std::string> out;
    for (int i = 0; i < c->count(); ++i) out.push_back(S(c->itemText(i)));
    return out;
}

// Lists the rows on display, or with tickedOnly just the checked ones. Ticked keywords of a class
// that is not on display do not appear here; WorkingSet has those.
std::vector<std::string> Rows(const QListWidget* l, bool tickedOnly = false)
{
    std::vector<std::string> out;
    for (int i = 0; i < l->count(); ++i)
        if (!tickedOnly || l->item(i)->checkState() == Qt::Checked) out.push_back(S(l->item(i)->text()));
    return out;
}

// The catalogue is laid out so that conditions can be told apart: A has 写真 and 絵画, B has 絵画 alone,
// C has nothing, and D has no keyword but the memo "Sunset". No file has 人物 or 動物.
class SearchSet : public SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        const int32_t kind = AddBunrui("種類");
        photo = AddKeyWord("写真", kind);
        painting = AddKeyWord("絵画", kind);
        AddKeyWord("漫画", kind);
        const int32_t content = AddBunrui("内容");
        person = AddKeyWord("人物", content);
        animal = AddKeyWord("動物", content);
        AddKeyWord("植物", content);
        AddKeyWord("建物", content);
        A = File("p\\A.jpg");
        B = File("p\\B.jpg");
        C = File("p\\C.jpg");
        D = File("p\\D.jpg");
        Info(D, {}, "Sunset");
        Info(B, {painting});
        Info(A, {photo, painting});
        trip = Album("旅行", {Dir("p\\")});
    }

    // Opens the dialog and runs the script once it shows; the script must close it.
    int32_t Open(std::function<void(fomSearchSet&)> script)
    {
        fomSearchSet f(nullptr, panes);
        formtest::WhenShown(&f, [&] { script(f); });
        return f.Search();
    }
    // Steps with the arrow keys so that the dialog reacts as it does to a user. The index must be
    // that of an existing entry, because the loops run until it is reached.
    static void Choose(QComboBox* box, int index)
    {
        box->setFocus();
        while (box->currentIndex() < index) QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > index) QTest::keyClick(box, Qt::Key_Up);
    }
    static void Tick(fomSearchSet& f, const char* name)
    {
        const auto found = f.lstKeyWord->findItems(QString::fromUtf8(name), Qt::MatchExactly);
        // Exactly one row must match, which also makes sure that the class holding the keyword is
        // on display.
        ASSERT_EQ(found.size(), 1);
        const QRect r = f.lstKeyWord->visualItemRect(found[0]);
        // Item rectangles are in viewport coordinates, so the click goes to the viewport. Ten
        // pixels from the left edge is where the check box lies, not the text.
        QTest::mouseClick(f.lstKeyWord->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
    }
    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> out;
        for (const auto& c : box_.Calls()) out.push_back(c.text);
        return out;
    }

    int32_t photo = -1, painting = -1, person = -1, animal = -1;
    int32_t A = -1, B = -1, C = -1, D = -1, trip = -1;
};

TEST_F(SearchSet, OpensWithItsCaptionsListsAndTheLastCriteria)
{
    SearchSettingsRec& s = Settings.Search;
    s.AID = trip;
    s.SubFlg = false;
    // Counts the classes from 0, while the combo box has （全て） in front. So 1 selects 内容, the third
    // entry.
    s.BNo = 1;
    s.S_KeyType = 1;
    s.S_Key = {animal, 99, photo}; // 99: a keyword deleted since
    s.S_nKey = 3;
    s.S_Memo = "夕日";
    const int32_t r = Open([&](fomSearchSet& f) {
        EXPECT_EQ(S(f.windowTitle()), "ｷｰﾜｰﾄﾞ検索");
        EXPECT_EQ(S(f.lblKeyWord->text()), "キーワード(&K)：");
        EXPECT_EQ(S(f.lblLocation->text()), "探す場所(&L)：");
        EXPECT_EQ(S(f.chkSubDirFlg->text()), "サブフォルダも探す(&S)");
        EXPECT_EQ(S(f.lblMemo->text()), "メモに含まれる文字列(&M)：");
        EXPECT_EQ(S(f.optType[0]->text()), "OR(&O)");
        EXPECT_EQ(S(f.lblType[2]->text()), "すべて含まない");
        EXPECT_EQ(S(f.cmdSearch->text()), "検索");
        EXPECT_EQ(S(f.cmdCancel->text()), "キャンセル");
        EXPECT_EQ(Texts(f.cboLocation), (std::vector<std::string>{"（アルバム全体）", "旅行", "（データベース全体）"}));
        EXPECT_EQ(S(f.cboLocation->currentText()), "旅行");
        EXPECT_FALSE(f.chkSubDirFlg->isChecked());
        EXPECT_TRUE(f.chkSubDirFlg->isEnabled());
        EXPECT_EQ(Texts(f.cboBunrui), (std::vector<std::string>{"（全て）", "種類", "内容"}));
        EXPECT_EQ(S(f.cboBunrui->currentText()), "内容");
        EXPECT_TRUE(f.optType[1]->isChecked());
        EXPECT_EQ(Rows(f.lstKeyWord), (std::vector<std::string>{"人物", "動物", "植物", "建物"}));
        EXPECT_EQ(Rows(f.lstKeyWord, true), (std::vector<std::string>{"動物"}));
        // The deleted keyword is dropped and the order is kept. 写真 belongs to the class that is
        // not on display, so it has no row, yet it still counts for the search.
        EXPECT_EQ(f.WorkingSet(), (std::vector<int32_t>{animal, photo}));
        EXPECT_EQ(S(f.txtMemo->text()), "夕日");
        EXPECT_EQ(f.txtMemo->maxLength(), 1024);
        SaveShot(&f, "fomSearchSet");
        Click(f.cmdCancel);
    });
    EXPECT_EQ(r, -1);
}

TEST_F(SearchSet, TheShownFilesEntryAndItsFallBack)
{
    struct Case {
        std::vector<int32_t> shown;
        int32_t AID;
        int32_t kind;
        std::string chosen;
        bool subEnabled;
        bool or_;
    };
    // The shown-files entry exists just while there are shown files. Without them, or with an
    // unknown AID such as 55, the choice falls back to the whole album entry, where subfolders can
    // be chosen.
    const std::vector<Case> cases = {
        {{}, kLocShown, 0, "（アルバム全体）", true, true},
        {{A}, kLocShown, 1, "（表示中ファイルから絞込み）", false, false},
        {{A}, 55, 7, "（アルバム全体）", true, true}, // a kind out of range means OR
    };
    for (const Case& c : cases) {
        panes.Shown = c.shown;
        Settings.Search.AID = c.AID;
        Settings.Search.S_KeyType = c.kind;
        Open([&](fomSearchSet& f) {
            EXPECT_EQ(S(f.cboLocation->currentText()), c.chosen);
            EXPECT_EQ(f.cboLocation->count(), c.shown.empty() ? 3 : 4);
            EXPECT_EQ(f.chkSubDirFlg->isEnabled(), c.subEnabled);
            // The tick stays even where the box is disabled, so the stored choice survives.
            EXPECT_TRUE(f.chkSubDirFlg->isChecked());
            EXPECT_EQ(f.optType[0]->isChecked(), c.or_);
            QTest::keyClick(&f, Qt::Key_Escape);
        });
    }
}

TEST_F(SearchSet, TheWholeCatalogueRefusesNotAndKeepsTheDisabledValues)
{
    const SearchSettingsRec before = Settings.Search;
    const int32_t r = Open([&](fomSearchSet& f) {
        Click(f.optType[2]);
        Click(f.chkSubDirFlg); // unticked
        // With no shown files the list has three entries, and index 2 is the whole database.
        Choose(f.cboLocation, 2);
        EXPECT_EQ(S(f.cboLocation->currentText()), "（データベース全体）");
        // The option is disabled but remains checked. That is why pressing Search can still meet
        // NOT and has to refuse it.
        EXPECT_FALSE(f.optType[2]->isEnabled());
        EXPECT_TRUE(f.optType[2]->isChecked());
        EXPECT_FALSE(f.chkSubDirFlg->isEnabled());
        EXPECT_FALSE(f.chkSubDirFlg->isChecked());
        Click(f.cmdSearch);
        ASSERT_EQ(box_.Calls().size(), 1u);
        EXPECT_EQ(box_.Calls()[0].text, "データベース全体は NOT による検索はできません。");
        EXPECT_EQ(box_.Calls()[0].style, platform::vbOKOnly | platform::vbExclamation);
        EXPECT_EQ(box_.Calls()[0].title, "Kavrel");
        EXPECT_TRUE(f.isVisible());
        // Back on an album both come back as they were.
        Choose(f.cboLocation, 1);
        EXPECT_TRUE(f.optType[2]->isEnabled());
        EXPECT_TRUE(f.chkSubDirFlg->isEnabled());
        Click(f.cmdCancel);
    });
    EXPECT_EQ(r, -1);
    // The refusal comes before anything is stored, and the later Cancel stores nothing either.
    EXPECT_EQ(Settings.Search, before);
    EXPECT_TRUE(panes.Calls().empty());
    EXPECT_EQ(GetVFolderCount(), 0);
}

TEST_F(SearchSet, HitsMakeTheResultFolderAndCloseTheDialog)
{
    for (int32_t mode : {1, 0}) {
        Settings.AutoSearchMode = mode;
        panes.Clear();
        ClearVFolders();
        box_ = platform::ScriptedMessageBox();
        // Each round starts from default criteria, so the second does not inherit the ticks of the
        // first.
        Settings.Search = SearchSettingsRec{};
        const int32_t r = Open([&](fomSearchSet& f) {
            // A keyword of one class and one of another: both count.
            Choose(f.cboBunrui, 1);
            Tick(f, "写真");
            Choose(f.cboBunrui, 2);
            Tick(f, "人物");
            f.txtMemo->setFocus();
            // A memo of blanks must not count as a condition; the title expected below has no memo
            // part.
            QTest::keyClicks(f.txtMemo, "  ");
            // Enter presses the search button, the dialog's default.
            if (mode == 1) Click(f.cmdSearch);
            else QTest::keyClick(f.txtMemo, Qt::Key_Return);
        });
        EXPECT_EQ(r, 0) << mode;
        std::vector<int32_t> VFIDs;
        std::vector<std::string> names;
        ASSERT_EQ(ListVFolder(VFIDs, names), 1);
        EXPECT_EQ(names[0], "ｷｰﾜｰﾄﾞ該当 \"写真\", \"人物\"(OR) 検索");
        std::vector<int32_t> got;
        GetVFolderFIDs(VFIDs[0], got);
        // A is the one file with 写真, and no file has 人物. Finding A shows that the two ticks are
        // joined by OR; with AND there would be no hit.
        EXPECT_EQ(got, (std::vector<int32_t>{A}));
        using Call = RecordingSearchPanes::Call;
        if (mode == 1) EXPECT_EQ(panes.Calls(), (std::vector<Call>{{"AllClose", -1}, {"VOpn", VFIDs[0]}}));
        else EXPECT_EQ(panes.Calls(), (std::vector<Call>{{"RefreshSearchList", -1}}));
        EXPECT_EQ(Shown(), (std::vector<std::string>{"1 件のファイルが見つかりました"}));
        EXPECT_EQ(box_.Calls()[0].title, "検索結果");
        EXPECT_EQ(box_.Calls()[0].style, platform::vbOKOnly | platform::vbInformation);
        EXPECT_EQ(BusyFlg, 0);
    }
}

TEST_F(SearchSet, NoHitsLeaveTheDialogOpenAndTheCriteriaAreStoredAnyway)
{
    bool open = false;
    const int32_t r = Open([&](fomSearchSet& f) {
        Choose(f.cboBunrui, 1);
        Tick(f, "絵画");
        Click(f.optType[1]);
        f.txtMemo->setFocus();
        // Begins with a full-width space and ends with an ordinary one. Both are trimmed, so "Sun"
        // is stored.
        Type(f.txtMemo, QString::fromUtf8("　Sun "));
        Click(f.chkSubDirFlg);
        Click(f.cmdSearch);
        open = f.isVisible();
        EXPECT_EQ(Rows(f.lstKeyWord, true), (std::vector<std::string>{"絵画"}));
        EXPECT_TRUE(f.optType[1]->isChecked());
        EXPECT_TRUE(f.picPanel->isEnabled());
        Click(f.cmdCancel);
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(r, -1);
    // AND joins the keyword with the memo: A and B have 絵画 but no such memo, and D has the memo
    // but not the keyword, so nothing matches.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"該当するファイルはありませんでした"}));
    const SearchSettingsRec& s = Settings.Search;
    EXPECT_EQ(s.AID, trip);
    EXPECT_FALSE(s.SubFlg);
    EXPECT_EQ(s.BNo, 0);
    EXPECT_EQ(s.S_Memo, "Sun");
    EXPECT_EQ(s.S_KeyType, 1);
    EXPECT_EQ(s.S_nKey, 1);
    EXPECT_EQ(s.S_Key, (std::vector<int32_t>{painting}));
    EXPECT_EQ(GetVFolderCount(), 0);
}

TEST_F(SearchSet, TheShownFilesAreTakenWhenSearchIsPressed)
{
    panes.Shown = {A};
    Settings.Search.AID = kLocShown;
    const int32_t r = Open([&](fomSearchSet& f) {
        // Changed after the dialog has opened. The result must hold these two files and not A, so
        // the list is read when Search is pressed.
        panes.Shown = {D, B};
        Click(f.cmdSearch);
    });
    EXPECT_EQ(r, 0);
    std::vector<int32_t> VFIDs, got;
    std::vector<std::string> names;
    ASSERT_EQ(ListVFolder(VFIDs, names), 1);
    GetVFolderFIDs(VFIDs[0], got);
    // The files were shown as D, B, but the result lists B first.
    EXPECT_EQ(got, (std::vector<int32_t>{B, D}));
    // Without keyword and memo no condition is left, so all shown files are hits and the title is
    // the bare prefix.
    EXPECT_EQ(names[0], "ｷｰﾜｰﾄﾞ該当 ");
}

TEST_F(SearchSet, CancelDuringTheRunFindsNothingAndKeepsTheDialog)
{
    bool runningSeen = false, panelDisabled = false;
    const int32_t r = Open([&](fomSearchSet& f) {
        // Queued before the click, because the click returns only when the run is over. The timer
        // fires during the run, when Running is true and BusyFlg is -1.
        QTimer::singleShot(0, [&] {
            runningSeen = f.Running() && BusyFlg == -1;
            panelDisabled = !f.picPanel->isEnabled();
            // The cancel button must still work while picPanel is disabled, or a run could not be
            // stopped.
            Click(f.cmdCancel);
        });
        Click(f.cmdSearch);
        EXPECT_TRUE(f.isVisible());
        EXPECT_FALSE(f.Running());
        EXPECT_TRUE(f.picPanel->isEnabled());
        EXPECT_EQ(S(f.windowTitle()), "ｷｰﾜｰﾄﾞ検索");
        EXPECT_EQ(S(f.cboLocation->currentText()), "旅行");
        // The first Cancel just ended the run; this second one closes the dialog.
        Click(f.cmdCancel);
    });
    EXPECT_TRUE(runningSeen);
    EXPECT_TRUE(panelDisabled);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"該当するファイルはありませんでした"}));
    EXPECT_EQ(Settings.Search.AID, trip); // stored all the same
    EXPECT_EQ(GetVFolderCount(), 0);
    EXPECT_EQ(BusyFlg, 0);
}

TEST_F(SearchSet, EscapeDuringTheRunCancelsLikeTheButton)
{
    bool open = false;
    Open([&](fomSearchSet& f) {
        // The same interruption as in the test before, but by key: Escape during a run stops the
        // run and must not close the dialog.
        QTimer::singleShot(0, [&] { QTest::keyClick(f.cmdCancel, Qt::Key_Escape); });
        Click(f.cmdSearch);
        open = f.isVisible();
        Click(f.cmdCancel);
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"該当するファイルはありませんでした"}));
}

TEST_F(SearchSet, ClosingTheWindowDuringTheRunStopsItAndClosesWithoutAResult)
{
    const int32_t r = Open([&](fomSearchSet& f) {
        QTimer::singleShot(0, [&] { f.close(); });
        // Needs no Cancel after it: the close request made during the run closes the dialog once
        // the run has stopped.
        Click(f.cmdSearch);
    });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(GetVFolderCount(), 0);
    EXPECT_TRUE(panes.Calls().empty());
    // Unlike Cancel during a run, closing the window does not even bring up the message about no
    // hits.
    EXPECT_TRUE(box_.Calls().empty());
    EXPECT_EQ(BusyFlg, 0);
}

TEST_F(SearchSet, ResultTitles)
{
    const int32_t manga = FindKeyWord("漫画");
    struct Case {
        std::vector<int32_t> keys;
        int32_t kind;
        std::string memo;
        std::string title;
    };
    // One keyword is shown without its kind. Two and three are listed by name with the kind behind
    // them. Five show the first name and the total, which includes that first one. Without
    // keywords the kind is left out, even if it is NOT, and an id that no longer exists gives an
    // empty name.
    const std::vector<Case> cases = {
        {{photo}, kKeyAnd, "", "ｷｰﾜｰﾄﾞ該当 \"写真\" 検索"},
        {{photo, painting}, kKeyAnd, "abc", "ｷｰﾜｰﾄﾞ該当 \"写真\", \"絵画\"(AND) 「abc」検索"},
        {{photo, painting, manga}, kKeyNot, "", "ｷｰﾜｰﾄﾞ該当 \"写真\", \"絵画\", \"漫画\"(NOT) 検索"},
        {{photo, painting, manga, person, animal}, kKeyOr, "", "ｷｰﾜｰﾄﾞ該当 \"写真\" 他、5個(OR) 検索"},
        {{}, kKeyOr, "", "ｷｰﾜｰﾄﾞ該当 "},
        {{}, kKeyNot, "夕日", "ｷｰﾜｰﾄﾞ該当 「夕日」検索"},
        {{77}, kKeyOr, "", "ｷｰﾜｰﾄﾞ該当 \"\" 検索"}, // a keyword gone meanwhile
    };
    for (const Case& c : cases) EXPECT_EQ(fomSearchSet::KeySearchTitle(c.keys, c.kind, c.memo), c.title);
}

TEST_F(SearchSet, TheEntryOpensTheDialogOverTheOwnersPanes)
{
    // Registered first, because the entry function returns only after the dialog has closed.
    formtest::OnModal([](QWidget* w) {
        EXPECT_EQ(S(w->windowTitle()), "ｷｰﾜｰﾄﾞ検索");
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowKeySearchDialog(nullptr, panes), -1);
    // Opening the dialog through the entry asks the panes it was given exactly once.
    EXPECT_EQ(panes.ViewListCalls, 1);
}

} // namespace
