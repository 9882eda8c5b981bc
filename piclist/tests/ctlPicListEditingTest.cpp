// Renaming a file in place in the list, and dragging the selected files out of it.
#include "PicListTestSupport.h"

#include "DriveTable.h"
#include "FormShots.h"
#include "TextCodec.h"
#include "ctlFolderList.h"
#include "modStdLib.h"
#include "modTextBoxCtrl.h"

#include <QDir>

#include <fstream>
#include <functional>

#include <QMimeData>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>
#include <QUrl>

using namespace piclist_test;

namespace {

class PicListEditingTest : public PicListTest {
protected:
    // Files of X:\p by name (plain files), the folder opened; the FIDs in list order.
    int32_t Open(const std::vector<std::string>& names)
    {
        const int32_t DID = Folder("p");
        for (const std::string& n : names) x_.Put("p\\" + n, "x");
        list_->AddDir(DID);
        return DID;
    }
    QPlainTextEdit* Box() { return list_->NameEditBox(); }
    // Starts renaming the item, replaces the text and ends with the key.
    void Type(int32_t idx, const std::string& text, Qt::Key key = Qt::Key_Return)
    {
        list_->CrntIdx = idx;
        list_->FileNameChange();
        ASSERT_EQ(list_->EditIdx, idx);
        Box()->setPlainText(QString::fromStdString(text));
        QTest::keyClick(Box(), key);
    }
    std::string Boxes()
    {
        std::string s;
        for (const auto& c : box_.Calls()) s += (s.empty() ? "" : " / ") + c.text + " [" + std::to_string(c.style) + "]";
        return s;
    }
    int32_t Idx(const std::string& name) const
    {
        for (int32_t i = 0; i < list_->ItemCount; ++i)
            if (list_->Item(i).ItemName == name) return i;
        return -1;
    }
    static std::string Repeat(const std::string& s, int n)
    {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    }
};

} // namespace

// ---------------------------------------------------------------- rename in place

TEST_F(PicListEditingTest, TheBoxOpensOverTheNameWithItSelectedAndGrowsALineAtATime)
{
    Open({"a.jpg", "b.jpg"});
    list_->show(); // the box wraps its lines as it is shown
    list_->CrntIdx = 1;
    list_->FileNameChange();
    EXPECT_EQ(list_->EditIdx, 1);
    EXPECT_FALSE(Box()->isHidden());
    EXPECT_EQ(Box()->toPlainText(), QStringLiteral("b.jpg"));
    EXPECT_EQ(Box()->textCursor().selectedText(), QStringLiteral("b.jpg"));
    EXPECT_EQ(Box()->width(), list_->CellWidth);
    const int32_t line = QFontMetrics(Box()->font()).lineSpacing();
    EXPECT_EQ(Box()->height(), line + 4); // one line of text
    EXPECT_EQ(Box()->y(), list_->CellHeight + list_->TopOffset - list_->TopRow * list_->CellHeight);
    Box()->setPlainText(QStringLiteral("x"));
    EXPECT_EQ(Box()->height(), line + 4);
    Box()->setPlainText(QString(60, QChar(u'長')));
    const int32_t lines = GetTextLineCount(Box());
    EXPECT_GT(lines, 2);
    EXPECT_EQ(Box()->height(), lines * line + 4);
    list_->grab().save(FormShotPath("ctlPicList-rename"));
    QTest::keyClick(Box(), Qt::Key_Escape);
    EXPECT_EQ(list_->EditIdx, -1);
    EXPECT_TRUE(Box()->isHidden());
    EXPECT_TRUE(x_.Exists("p\\b.jpg"));
}

TEST_F(PicListEditingTest, NamesThatCannotBeTakenKeepTheBoxOpenWithTheReason)
{
    Open({"a.jpg", "b.jpg"});
    x_.Dir("p\\sub");
    // "X:\p\" is 5 characters: a name of 251 makes 256.
    struct Case {
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        {"", "ファイル名を入力して下さい。"},
        {"  ", "ファイル名を入力して下さい。"},
        {"a:b.jpg", "ファイル名には : この文字は使えません。"},
        {"a?.jpg", "ファイル名には ? この文字は使えません。"},
        {"a\nb.jpg", "ファイル名には \u240A この文字は使えません。"},
        {"a\tb.jpg", "ファイル名には \u2409 この文字は使えません。"},
        {"a\x7F.jpg", "ファイル名には \u2421 この文字は使えません。"},
        // 104 characters, 304 bytes on the host: the disk would refuse it, the rename says so.
        {Repeat("写", 100) + ".jpg", Repeat("写", 100) + ".jpg は名前が長すぎるため、このディスクには付けられません。"},
        {std::string(247, 'n') + ".jpg", "ファイル名はフルパスで255文字以下でなければなりません。"},
        {"b.jpg", "指定された名前は既に存在しています。"},
        {"sub", "指定された名前は既に存在しています。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("<" + c.name + ">");
        const size_t before = box_.Calls().size();
        Type(Idx("a.jpg"), c.name);
        ASSERT_EQ(box_.Calls().size(), before + 1);
        EXPECT_EQ(box_.Calls().back().text, c.message);
        EXPECT_EQ(box_.Calls().back().style, platform::vbExclamation);
        EXPECT_GE(list_->EditIdx, 0);
        // (A selection shows a line break as U+2029.)
        EXPECT_EQ(Box()->textCursor().selectedText().replace(QChar(0x2029), u'\n'), Box()->toPlainText());
        if (c.name == "a\nb.jpg") {
            list_->show();
            list_->grab().save(FormShotPath("ctlPicList-rename-refused"));
            list_->hide();
        }
        QTest::keyClick(Box(), Qt::Key_Escape);
        EXPECT_EQ(list_->EditIdx, -1);
    }
    // 255 characters are taken.
    const std::string longest = std::string(246, 'n') + ".jpg";
    Type(Idx("a.jpg"), longest);
    EXPECT_EQ(list_->EditIdx, -1);
    EXPECT_TRUE(x_.Exists("p\\" + longest));
}

TEST_F(PicListEditingTest, ANewNameGoesToTheDiskAndTheCatalogueAndTheListSortsAgain)
{
    Open({"a.jpg", "b.jpg", "c.jpg"});
    const int32_t fa = list_->Item(Idx("a.jpg")).FID;
    // Only the letter case: no question of existence; a trailing blank goes.
    Type(Idx("a.jpg"), "A.jpg ");
    EXPECT_EQ(Boxes(), "");
    EXPECT_TRUE(x_.Exists("p\\A.jpg"));
    EXPECT_FALSE(x_.Exists("p\\a.jpg"));
    EXPECT_EQ(FL_GetPath(fa), x_.Win("p\\A.jpg"));
    EXPECT_EQ(list_->Item(list_->FindItem(fa)).ItemName, "A.jpg");
    Type(Idx("A.jpg"), "z.jpg");
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"b.jpg", "c.jpg", "z.jpg"}));
    EXPECT_EQ(FL_GetPath(fa), x_.Win("p\\z.jpg"));
    // Esc and an unchanged Enter only sort again.
    Type(Idx("b.jpg"), "q.jpg", Qt::Key_Escape);
    Type(Idx("b.jpg"), "b.jpg");
    EXPECT_TRUE(x_.Exists("p\\b.jpg"));
    EXPECT_EQ(Boxes(), "");
}

TEST_F(PicListEditingTest, TheBoxKeepsTheFileItWasOpenedOnWhileTheItemsMove)
{
    const int32_t DID = Open({"a.jpg", "b.jpg", "c.jpg"});
    list_->show();
    const int32_t fc = list_->Item(Idx("c.jpg")).FID;
    list_->CrntIdx = Idx("c.jpg");
    list_->FileNameChange();
    ASSERT_EQ(list_->EditIdx, 2);
    // A file appears and the folder is read again: every item after it moves on by one.
    x_.Put("p\\0.jpg", "x");
    list_->RefreshFolder(DID);
    list_->SortRefresh();
    ASSERT_EQ(ItemNames(), (std::vector<std::string>{"0.jpg", "a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(list_->EditIdx, 3);
    EXPECT_FALSE(Box()->isHidden());
    const QPoint followed = Box()->pos();
    Box()->setPlainText(QStringLiteral("z.jpg"));
    QTest::keyClick(Box(), Qt::Key_Return);
    EXPECT_TRUE(x_.Exists("p\\b.jpg"));
    EXPECT_TRUE(x_.Exists("p\\z.jpg"));
    EXPECT_FALSE(x_.Exists("p\\c.jpg"));
    EXPECT_EQ(FL_GetName(fc), "z.jpg");
    EXPECT_EQ(Boxes(), "");
    // The box had moved over its file's new cell, where it opens now.
    list_->CrntIdx = Idx("z.jpg");
    ASSERT_EQ(list_->CrntIdx, 3);
    list_->FileNameChange();
    EXPECT_EQ(Box()->pos(), followed);
    QTest::keyClick(Box(), Qt::Key_Escape);
}

TEST_F(PicListEditingTest, WhenItsFileLeavesTheListTheBoxClosesAndNothingIsRenamed)
{
    struct Case {
        const char* what;
        std::function<void(int32_t DID)> leave;
    };
    const Case cases[] = {
        {"deleted outside, folder read again",
         [this](int32_t DID) {
             fs::remove(x_.Host("p/c.jpg"));
             list_->RefreshFolder(DID);
         }},
        {"folder closed", [this](int32_t DID) { list_->DelDir(DID); }},
        {"list emptied", [this](int32_t) { list_->DelAll(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(x_.Host("p"));
        list_->Init();
        const int32_t DID = Open({"a.jpg", "b.jpg", "c.jpg"});
        list_->CrntIdx = Idx("c.jpg");
        list_->FileNameChange();
        ASSERT_EQ(list_->EditIdx, 2);
        Box()->setPlainText(QStringLiteral("z.jpg"));
        c.leave(DID);
        EXPECT_TRUE(Box()->isHidden());
        EXPECT_EQ(list_->EditIdx, -1);
        // Enter and Esc reach a closed box: nothing happens.
        QTest::keyClick(Box(), Qt::Key_Return);
        QTest::keyClick(Box(), Qt::Key_Escape);
        EXPECT_TRUE(x_.Exists("p\\a.jpg"));
        EXPECT_TRUE(x_.Exists("p\\b.jpg"));
        EXPECT_FALSE(x_.Exists("p\\z.jpg"));
        EXPECT_EQ(Boxes(), "");
    }
}

TEST_F(PicListEditingTest, EscClosesTheBoxAndLeavesANameWithBlanksAsItIs)
{
    // Names made elsewhere: a blank at the start, a line break inside.
    Open({" x.jpg", "mi\nsc.jpg"});
    for (const std::string name : {" x.jpg", "mi\nsc.jpg"}) {
        SCOPED_TRACE(name);
        Type(Idx(name), "other.jpg", Qt::Key_Escape);
        EXPECT_TRUE(Box()->isHidden());
        EXPECT_EQ(list_->EditIdx, -1);
        EXPECT_TRUE(x_.Exists("p\\" + name));
    }
    // Enter on such a name as it stands closes the box without a word: only a new name is checked.
    Type(Idx("mi\nsc.jpg"), "mi\nsc.jpg");
    EXPECT_TRUE(Box()->isHidden());
    EXPECT_FALSE(x_.Exists("p\\x.jpg"));
    EXPECT_FALSE(x_.Exists("p\\other.jpg"));
    EXPECT_EQ(Boxes(), "");
}

TEST_F(PicListEditingTest, ANameAGoneFileStillHoldsGoesToTheRenamedFile)
{
    Open({"a.jpg", "b.jpg"});
    const int32_t fa = list_->Item(Idx("a.jpg")).FID, fb = list_->Item(Idx("b.jpg")).FID;
    SetInfo(fa, "mine", 2, "");
    SetInfo(fb, "deleted file's memo", 0, "");
    fs::remove(x_.Host("p/b.jpg")); // outside the program; the list still shows it
    Type(Idx("a.jpg"), "b.jpg");
    EXPECT_EQ(Boxes(), "");
    EXPECT_EQ(FL_FindFile(x_.Win("p\\b.jpg")), fa);
    EXPECT_EQ(FL_FileIndex(fb), -1);
    FileInfoRec info;
    ASSERT_EQ(FL_GetInfo(info, fa), 1);
    EXPECT_EQ(info.FileMemo, "mine");
    EXPECT_EQ(info.KeyCount, 2);
    EXPECT_EQ(ItemNames(), std::vector<std::string>{"b.jpg"});
    EXPECT_EQ(list_->Item(0).FID, fa);
}

TEST_F(PicListEditingTest, AnAbsentFileCannotBeRenamedAndTheBoxsMessageDoesNotCommitAgain)
{
    Open({"a.jpg", "b.jpg"});
    // A file of a medium that is out of its drive now.
    int32_t outDID = -1;
    {
        MediaDrive r('R', platform::DriveType::Removable, "DISC", 0x0E0E0E0E);
        r.Put("out.jpg", "x");
        outDID = AddFolder(r.Win(""), -1);
        FL_AddFile(r.Win("out.jpg"));
    }
    clock_.Advance(11000);
    ClearVolumeCaches();
    list_->AddDir(outDID);
    const int32_t absent = Idx("out.jpg");
    ASSERT_GE(absent, 0);
    ASSERT_FALSE(list_->Item(absent).ExistFlg);
    list_->CrntIdx = absent;
    list_->FileNameChange();
    EXPECT_EQ(Boxes(), "未実装ファイルの名前は変更できません [48]");
    EXPECT_EQ(list_->EditIdx, -1);
    // A box that takes the focus, as a real one does, while the name is refused.
    class Taking : public platform::MessageBoxService {
    public:
        explicit Taking(QWidget* w) : w_(w) {}
        platform::MsgBoxResult Show(const std::string& text, int32_t style, const std::string&) override
        {
            shown.push_back(text);
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(w_, &out);
            return platform::MsgBoxDefaultAnswer(style);
        }
        std::vector<std::string> shown;

    private:
        QWidget* w_;
    } taking(Box());
    platform::SetMessageBoxService(&taking);
    list_->CrntIdx = Idx("a.jpg");
    list_->FileNameChange();
    Box()->setPlainText(QString());
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(Box(), &out);
    platform::SetMessageBoxService(&box_);
    EXPECT_EQ(taking.shown, std::vector<std::string>{"ファイル名を入力して下さい。"});
    EXPECT_GE(list_->EditIdx, 0);
    // Leaving with a good name commits.
    Box()->setPlainText(QStringLiteral("d.jpg"));
    QApplication::sendEvent(Box(), &out);
    EXPECT_EQ(list_->EditIdx, -1);
    EXPECT_TRUE(x_.Exists("p\\d.jpg"));
}

// ---------------------------------------------------------------- the drag out

TEST_F(PicListEditingTest, TheDragCarriesTheSelectedFilesInListOrder)
{
    Open({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    list_->AllSelect(false);
    list_->SetSel(list_->Item(3).FID, true);
    list_->SetSel(list_->Item(1).FID, true);
    // A selected file the catalogue forgot meanwhile puts no empty path in.
    list_->SetSel(list_->Item(2).FID, true);
    FL_Delete({list_->Item(2).FID}, 1);
    QMimeData data;
    int32_t allowed = 0;
    DragFlg = 0;
    ASSERT_TRUE(list_->picPicList_OLEStartDrag(data, allowed));
    EXPECT_EQ(allowed, 7);
    EXPECT_EQ(DragFlg, -1);
    EXPECT_EQ(list_->nDragFID, 3);
    ASSERT_EQ(data.urls().size(), 2);
    EXPECT_EQ(data.urls()[0], QUrl::fromLocalFile(QString::fromStdString(x_.Host("p/b.jpg"))));
    EXPECT_EQ(data.urls()[1], QUrl::fromLocalFile(QString::fromStdString(x_.Host("p/d.jpg"))));
    EXPECT_TRUE(data.hasFormat(QStringLiteral("text/uri-list")));
    list_->AllSelect(false);
    QMimeData none;
    EXPECT_FALSE(list_->picPicList_OLEStartDrag(none, allowed));
}

// The URLs carry each name's own bytes: a name that is no UTF-8 reaches the other program as
// the file it is, never as replacement characters.
TEST_F(PicListEditingTest, TheDragCarriesEachNamesOwnBytes)
{
    Open({"a b#1.jpg", "x\x93\xFA.jpg"});
    list_->AllSelect(true);
    QMimeData data;
    int32_t allowed = 0;
    ASSERT_TRUE(list_->picPicList_OLEStartDrag(data, allowed));
    const std::string folder = "file://" + platform::PercentEncodeUrlPath(x_.Host("p"));
    EXPECT_EQ(data.data(QStringLiteral("text/uri-list")).toStdString(),
              folder + "/a%20b%231.jpg\r\n" + folder + "/x%93%FA.jpg\r\n");
}

TEST_F(PicListEditingTest, AfterADropOutsideTheProgramTheHostRebuildsTwoSecondsLater)
{
    Open({"a.jpg", "b.jpg", "c.jpg"});
    struct Case {
        int32_t effect;
        int32_t dragFlg; // 0: the tree took the drop
        bool rebuild;
        bool reselect;
    };
    const Case cases[] = {
        {1, -1, true, true}, {2, -1, true, true}, {4, -1, false, true}, {2, 0, false, true}, {0, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.effect) + " " + std::to_string(c.dragFlg));
        list_->AllSelect(true);
        list_->CrntIdx = 1;
        QMimeData data;
        int32_t allowed = 0;
        list_->picPicList_OLEStartDrag(data, allowed);
        DragFlg = c.dragFlg;
        heard_.Clear();
        list_->picPicList_OLECompleteDrag(c.effect);
        EXPECT_EQ(heard_.Count("Click"), c.reselect ? 1 : 0);
        EXPECT_EQ(list_->SelCount, c.reselect ? 1 : 3);
        clock_.Advance(1900);
        list_->timInitPList_Timer();
        EXPECT_EQ(heard_.Count("InitPList"), 0);
        clock_.Advance(100);
        list_->timInitPList_Timer();
        EXPECT_EQ(heard_.Count("InitPList"), c.rebuild ? 1 : 0);
        list_->timInitPList_Timer();
        EXPECT_EQ(heard_.Count("InitPList"), c.rebuild ? 1 : 0);
        EXPECT_EQ(list_->nDragFID, c.effect == 0 ? 3 : 0);
    }
    // The list got shorter meanwhile: the last item becomes current.
    list_->CrntIdx = 2;
    QMimeData data;
    int32_t allowed = 0;
    list_->picPicList_OLEStartDrag(data, allowed);
    list_->DelAll();
    list_->picPicList_OLECompleteDrag(4);
    EXPECT_EQ(list_->CrntIdx, -1);
}

// ---------------------------------------------------------------- names the disk holds

namespace {

// Host names that cannot be Windows names, and what a file manager shows of them.
struct HostName {
    std::string host;
    std::string shown;
};
const HostName kHostNames[] = {
    {"co:lon.jpg", "co:lon.jpg"},
    {"back\\slash.jpg", "back\\slash.jpg"},
    {"file:", "file:"},                     // no picture: listed with every file shown
    {"bad\xFF\xFE.jpg", "bad\uFFFD\uFFFD.jpg"},
    {"tab\there.jpg", "tab\u2409here.jpg"}, // a control character as its picture, never a jump
};

class PicListHostNames : public PicListEditingTest {
protected:
    // The files of kHostNames made on the disk in X:\p under their host names, the folder opened.
    void OpenHostNames()
    {
        Settings.FileViewFlg = true;
        Settings.FileNameFlg = true;
        list_->Refresh();
        const int32_t DID = Folder("p");
        for (const HostName& n : kHostNames) std::ofstream(x_.Host("p") + "/" + n.host) << "x";
        list_->AddDir(DID);
        ASSERT_EQ(list_->ItemCount, static_cast<int32_t>(std::size(kHostNames)));
    }
    int32_t IdxOfHost(const std::string& host) const { return Idx(platform::HostNameToWin(host)); }
    static std::string NameForPeopleOf(const std::string& host) { return platform::NameForPeople(platform::HostNameToWin(host)); }
};

} // namespace

TEST_F(PicListHostNames, CellsStatusAndTipShowTheNamesAsAFileManagerDoes)
{
    OpenHostNames();
    list_->show();
    list_->NamePainter().RecordLines(true);
    list_->ListReView(true);
    list_->grab().save(FormShotPath("piclist-host-names"));
    const std::vector<QString> drawn = list_->NamePainter().DrawnLines();
    list_->NamePainter().RecordLines(false);
    for (const HostName& n : kHostNames) {
        SCOPED_TRACE(n.shown);
        const int32_t i = IdxOfHost(n.host);
        ASSERT_GE(i, 0);
        // The cell's line(s) read the shown name.
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), QString::fromStdString(n.shown)), drawn.end());
        // The status of the current file names it the same way.
        list_->CrntIdx = i;
        list_->ListReView(true);
        EXPECT_EQ(heard_.status.st2, n.shown);
        // So does the tip over its cell.
        EXPECT_EQ(ShownName(list_->Item(i).ItemName).toStdString(), n.shown);
    }
    for (const QString& line : drawn) {
        EXPECT_FALSE(line.contains(QChar(0xF03A)) || line.contains(QChar(0xF05C)) || line.contains(QChar(0xF7FF)) ||
                     line.contains(u'\t'))
            << line.toStdString();
    }
}

TEST_F(PicListHostNames, TheRenameBoxOpensOnTheShownNameAndWhatIsLeftKeepsItsBytes)
{
    OpenHostNames();
    struct Case {
        std::string host;    // the file renamed
        std::string typed;   // the box's text at Enter
        std::string renamed; // the host name on the disk after it ("" for none)
    };
    const Case cases[] = {
        {"co:lon.jpg", "co:lon.jpg", ""},                       // left as it was: nothing renamed
        {"co:lon.jpg", "co:lon2.jpg", "co:lon2.jpg"},
        {"back\\slash.jpg", "back\\slash-1.jpg", "back\\slash-1.jpg"},
        {"file:", "file: 2", "file: 2"},
        {"bad\xFF\xFE.jpg", "bad\uFFFD\uFFFD.jpg", ""},
        {"bad\xFF\xFE.jpg", "bad\uFFFD\uFFFD-2.jpg", "bad\xFF\xFE-2.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + " -> " + c.typed);
        // Each case starts from its file under its first name.
        const int32_t i = IdxOfHost(c.host);
        ASSERT_GE(i, 0);
        const int32_t FID = list_->Item(i).FID;
        list_->CrntIdx = i;
        list_->FileNameChange();
        ASSERT_EQ(list_->EditIdx, i);
        EXPECT_EQ(Box()->toPlainText().toStdString(), NameForPeopleOf(c.host));
        Box()->setPlainText(QString::fromStdString(c.typed));
        QTest::keyClick(Box(), Qt::Key_Return);
        EXPECT_EQ(Boxes(), "");
        EXPECT_EQ(list_->EditIdx, -1);
        const std::string now = c.renamed.empty() ? c.host : c.renamed;
        EXPECT_TRUE(fs::exists(x_.Host("p") + "/" + now));
        EXPECT_EQ(FL_GetPath(FID), x_.Win("p\\" + platform::HostNameToWin(now)));
        if (!c.renamed.empty()) {
            EXPECT_FALSE(fs::exists(x_.Host("p") + "/" + c.host));
            // Back to the first name for the next case, through the box too.
            list_->CrntIdx = list_->FindItem(FID);
            list_->FileNameChange();
            Box()->setPlainText(QString::fromStdString(NameForPeopleOf(c.host)));
            QTest::keyClick(Box(), Qt::Key_Return);
            EXPECT_TRUE(fs::exists(x_.Host("p") + "/" + c.host));
        }
    }
    // A ":" typed anew is refused as before.
    list_->CrntIdx = IdxOfHost("co:lon.jpg");
    list_->FileNameChange();
    Box()->setPlainText(QStringLiteral("co:lon:.jpg"));
    QTest::keyClick(Box(), Qt::Key_Return);
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls().back().text, "ファイル名には : この文字は使えません。");
    QTest::keyClick(Box(), Qt::Key_Escape);
    EXPECT_TRUE(fs::exists(x_.Host("p") + "/co:lon.jpg"));
}

// What the name held and the person left as it was never refuses the rename; only what the
// person wrote anew is judged, and the message names the character refused.
TEST_F(PicListEditingTest, OnlyWhatWasTypedAnewIsJudgedAndTheRefusedCharacterIsNamed)
{
    const int32_t DID = Folder("p");
    const std::string hosts[] = {"tab\there.jpg", "line\nfeed.jpg", "co:lon.jpg", "bad\xFF.jpg"};
    for (const std::string& h : hosts) std::ofstream(x_.Host("p") + "/" + h) << "x";
    list_->AddDir(DID);
    ASSERT_EQ(list_->ItemCount, 4);
    struct Case {
        std::string host;    // the file renamed
        std::string typed;   // the box's text at Enter
        std::string renamed; // the host name after it; "" when refused
        std::string refused; // the character the message names
    };
    const Case cases[] = {
        {"tab\there.jpg", "tab\u2409here-1.jpg", "tab\there-1.jpg", ""},
        {"line\nfeed.jpg", "line\u240Afeed-1.jpg", "line\nfeed-1.jpg", ""},
        {"co:lon.jpg", "co:lon-1.jpg", "co:lon-1.jpg", ""},
        {"bad\xFF.jpg", "bad\uFFFD-1.jpg", "bad\xFF-1.jpg", ""},
        {"tab\there.jpg", "tab\u2409here:.jpg", "", ":"},
        {"tab\there.jpg", "tab\u2409here*.jpg", "", "*"},
        {"tab\there.jpg", "tab\u2409here\t.jpg", "", "\u2409"},
        {"line\nfeed.jpg", "line\u240Afeed\\.jpg", "", "\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + " -> " + c.typed);
        const int32_t i = Idx(platform::HostNameToWin(c.host));
        ASSERT_GE(i, 0);
        const int32_t FID = list_->Item(i).FID;
        const size_t before = box_.Calls().size();
        Type(i, c.typed);
        if (c.renamed.empty()) {
            ASSERT_EQ(box_.Calls().size(), before + 1);
            EXPECT_EQ(box_.Calls().back().text, "ファイル名には " + c.refused + " この文字は使えません。");
            EXPECT_GE(list_->EditIdx, 0);
            QTest::keyClick(Box(), Qt::Key_Escape);
            EXPECT_TRUE(fs::exists(x_.Host("p") + "/" + c.host));
            continue;
        }
        EXPECT_EQ(box_.Calls().size(), before);
        EXPECT_EQ(list_->EditIdx, -1);
        EXPECT_TRUE(fs::exists(x_.Host("p") + "/" + c.renamed));
        EXPECT_FALSE(fs::exists(x_.Host("p") + "/" + c.host));
        EXPECT_EQ(FL_GetPath(FID), x_.Win("p\\" + platform::HostNameToWin(c.renamed)));
        // Back under its first name, the way it came.
        Type(list_->FindItem(FID), platform::NameForPeople(platform::HostNameToWin(c.host)));
        EXPECT_TRUE(fs::exists(x_.Host("p") + "/" + c.host));
    }
}

// The name font draws U+005C as a yen sign: a name's backslash is drawn as one, from a face that
// has it, while the line drawn keeps the real backslash.
TEST_F(PicListHostNames, ABackslashOfANameIsDrawnAsABackslash)
{
    OpenHostNames();
    list_->show();
    list_->NamePainter().RecordLines(true);
    list_->ListReView(true);
    const std::vector<QString> lines = list_->NamePainter().DrawnLines();
    const std::vector<int> apart = list_->NamePainter().DrawnBackslashes();
    list_->NamePainter().RecordLines(false);
    list_->grab().save(FormShotPath("piclist-backslash"));
    ASSERT_EQ(lines.size(), apart.size());
    bool seen = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        EXPECT_EQ(apart[i], lines[i].count(u'\\'));
        seen = seen || lines[i] == QStringLiteral("back\\slash.jpg");
    }
    EXPECT_TRUE(seen);
    // The box of a rename opens on the real backslash and draws it as one.
    const int32_t i = IdxOfHost("back\\slash.jpg");
    ASSERT_GE(i, 0);
    list_->CrntIdx = i;
    list_->FileNameChange();
    EXPECT_EQ(Box()->toPlainText(), QStringLiteral("back\\slash.jpg"));
    const QList<QTextLayout::FormatRange> formats = Box()->document()->firstBlock().layout()->formats();
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(formats[0].start, 4);
    list_->grab().save(FormShotPath("piclist-backslash-rename"));
    QTest::keyClick(Box(), Qt::Key_Escape);
}
