// Renaming rows of the tree in place: the box over the row, the names it refuses, folders on the
// disk and in the catalogue, albums and virtual folders, Enter, Esc, and leaving the box.
#include "FolderTreeTestSupport.h"

#include "BackslashText.h"
#include "DriveTable.h"
#include "FormCommon.h"
#include "FormTestSupport.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

using platform::DriveType;

namespace {

class TreeRename : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        t().recordCommands = false;
    }
    QLineEdit* Box() { return t().NameEditBox(); }
    // Starts renaming the row, replaces the box's text and ends with the key.
    void Type(int32_t idx, const std::string& text, Qt::Key key = Qt::Key_Return)
    {
        t().CrntIdx = idx;
        t().DirNameChange();
        ASSERT_EQ(t().EditingRowID(), t().R(idx).RowID);
        Box()->setText(QString::fromStdString(text));
        QTest::keyClick(Box(), key);
    }
    int32_t RowOf(int32_t DID, const std::string& album) { return t().FindRowIdx(t().FindRowInRoot(DID, t().ByCaption(album).RowID)); }
    static std::string Repeat(const std::string& s, int n)
    {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    }
};

// A message box that takes the focus from the rename box while it is shown, as a real one does.
class FocusTakingBox : public platform::MessageBoxService {
public:
    explicit FocusTakingBox(QWidget* box) : box_(box) {}
    platform::MsgBoxResult Show(const std::string& text, int32_t style, const std::string&) override
    {
        shown.push_back(text);
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(box_, &out);
        return platform::MsgBoxDefaultAnswer(style);
    }
    std::vector<std::string> shown;

private:
    QWidget* box_;
};

} // namespace

TEST_F(TreeRename, TheBoxOpensOverTheCaptionWithTheNameSelected)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "Photos");
    Album("Album", {x}, true);
    t().Init();
    t().CrntIdx = RowOf(x, "Album");
    t().DirNameChange();
    EXPECT_FALSE(Box()->isHidden());
    EXPECT_EQ(Box()->text(), QStringLiteral("Photos"));
    EXPECT_EQ(Box()->selectedText(), QStringLiteral("Photos"));
    EXPECT_EQ(Box()->maxLength(), 255);
    EXPECT_EQ(Box()->x(), 16 * 2);
    EXPECT_EQ(Box()->y(), 16 * t().CurrentIndex());
    Box()->setText(QStringLiteral("新しい名前のフォルダ"));
    formtest::SaveShot(&t(), "ctlFolderList-rename");
    // Scrolling takes the box away and renames nothing.
    t().VerticalBar()->setMaximum(5);
    t().VerticalBar()->setValue(1);
    EXPECT_TRUE(Box()->isHidden());
    EXPECT_EQ(t().EditingRowID(), -1);
    EXPECT_TRUE(d.Exists("Photos"));
}

TEST_F(TreeRename, NamesThatCannotBeTakenKeepTheBoxOpenWithTheReason)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X"), photos = Folder(d, "X\\Photos");
    d.Dir("X\\Other");
    d.Put("X\\file.txt", "f");
    Album("Album", {photos}, true);
    AddVFolder("v", {}, 0);
    t().Init();
    t().ExpandRow(2);
    (void)x;
    const std::string in = "フォルダ名を入力して下さい。";
    // The message names the character refused, a control character by its picture.
    const auto chars = [](const std::string& c) { return "フォルダ名には " + c + " この文字は使えません。"; };
    const std::string length = "フォルダ名はフルパスで255文字以下でなければなりません。";
    const std::string exists = "指定された名前は既に存在しています。";
    // "T:\X\" is 5 characters: a name of 251 makes 256.
    struct Case {
        std::string row;
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        {"Photos", "", in},
        {"Photos", "   ", in},
        {"Photos", "a/b", chars("/")},
        {"Photos", "a:b", chars(":")},
        {"Photos", "a*b", chars("*")},
        {"Photos", "a\"b", chars("\"")},
        {"Photos", "a|b", chars("|")},
        {"Photos", "mi\nsc2", chars("\u240A")},
        {"Photos", "a\tb", chars("\u2409")},
        {"Photos", "a\x1B" "b", chars("\u241B")},
        // 100 characters, 300 bytes on the host: the disk would refuse it, the rename says so.
        {"Photos", Repeat("写", 100), Repeat("写", 100) + " は名前が長すぎるため、このディスクには付けられません。"},
        {"Photos", std::string(251, 'n'), length},
        {"Photos", "Other", exists},
        {"Photos", "file.txt", exists},
        {"Album", "  ", "アルバム名を入力して下さい。"},
        {"v", "", in},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row + " <" + c.name + ">");
        const int32_t idx = c.row == "Photos" ? RowOf(photos, "Album") : t().Idx(c.row);
        const size_t before = box_.Calls().size();
        Type(idx, c.name);
        ASSERT_EQ(box_.Calls().size(), before + 1);
        EXPECT_EQ(box_.Calls().back().text, c.message);
        EXPECT_EQ(box_.Calls().back().style, platform::vbExclamation);
        EXPECT_EQ(t().EditingRowID(), t().R(idx).RowID);
        EXPECT_FALSE(Box()->isHidden());
        EXPECT_EQ(Box()->selectedText(), Box()->text());
        if (c.name == "mi\nsc2") formtest::SaveShot(&t(), "ctlFolderList-rename-refused");
        t().CancelNameEdit();
    }
    EXPECT_TRUE(d.Exists("X\\Photos"));
    // 255 characters are taken.
    Type(RowOf(photos, "Album"), std::string(250, 'n'));
    EXPECT_EQ(t().EditingRowID(), -1);
    EXPECT_TRUE(d.Exists("X\\" + std::string(250, 'n')));
    EXPECT_EQ(GetFolderPath(photos), d.Win("X\\" + std::string(250, 'n') + "\\"));
}

TEST_F(TreeRename, AFolderIsRenamedOnTheDiskAndInTheCatalogueWithExactNames)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t photos = Folder(d, "Photos"), sub = Folder(d, "Photos\\Sub");
    Album("Album", {photos}, true);
    t().letters = "T";
    t().Init();
    t().ExpandRow(t().ByCaption(DriveRow('T')).RowID);
    // Open in the album and under the drive: the list reads it again for each.
    t().Rows[static_cast<size_t>(RowOf(photos, "Album"))].Opn = true;
    t().Rows[static_cast<size_t>(t().FindRowIdx(t().FindRowInRoot(photos, 0)))].Opn = true;
    t().TakeEvents();
    // Only the letter case changes: a rename of its own.
    Type(RowOf(photos, "Album"), " photos ");
    EXPECT_EQ(Boxes(), "");
    EXPECT_TRUE(d.Exists("photos"));
    EXPECT_FALSE(d.Exists("Photos"));
    EXPECT_EQ(GetFolderPath(photos), d.Win("photos\\"));
    EXPECT_EQ(GetFolderPath(sub), d.Win("photos\\Sub\\"));
    EXPECT_EQ(t().R(RowOf(photos, "Album")).Caption, "photos");
    EXPECT_EQ(t().TakeEvents(), "Refresh(" + std::to_string(photos) + ") Refresh(" + std::to_string(photos) + ")");
    // Both spellings on the disk: the other one is another folder.
    d.Dir("Photos");
    Type(RowOf(photos, "Album"), "Photos");
    EXPECT_EQ(Boxes(), "指定された名前は既に存在しています。 [48,]");
    t().CancelNameEdit();
    EXPECT_SOUND(t());
}

TEST_F(TreeRename, RenamingAParentRefreshesTheOpenFoldersBelowItAndTheOpenSearchResults)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t pictures = Folder(d, "Pictures"), many = Folder(d, "Pictures\\many"), other = Folder(d, "Other");
    const int32_t vf = AddVFolder("v", {}, 0);
    Album("Album", {many, other}, true);
    t().letters = "T";
    t().Init();
    t().ExpandRow(2);
    t().ExpandRow(t().ByCaption(DriveRow('T')).RowID);
    // Open in the list: many (from the album), Other (not below Pictures), the search result.
    auto shown = [&](int32_t idx) { t().Rows[static_cast<size_t>(idx)].Opn = true; };
    shown(RowOf(many, "Album"));
    shown(RowOf(other, "Album"));
    shown(t().Idx("v"));
    t().TakeEvents();
    Type(t().FindRowIdx(t().FindRowInRoot(pictures, 0)), "Photos");
    EXPECT_EQ(Boxes(), "");
    EXPECT_EQ(GetFolderPath(many), d.Win("Photos\\many\\"));
    EXPECT_EQ(t().TakeEvents(), "Refresh(" + std::to_string(many) + ") VRefresh(" + std::to_string(vf) + ")");
}

TEST_F(TreeRename, EnterOnTheSameNameAndEscTouchNothing)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t photos = Folder(d, "Photos");
    const int32_t aid = Album("Album", {photos}, true);
    t().Init();
    t().Rows[static_cast<size_t>(RowOf(photos, "Album"))].Opn = true;
    t().TakeEvents();
    Type(RowOf(photos, "Album"), "Photos");
    EXPECT_EQ(t().EditingRowID(), -1);
    Type(RowOf(photos, "Album"), "Elsewhere", Qt::Key_Escape);
    EXPECT_EQ(t().EditingRowID(), -1);
    EXPECT_TRUE(Box()->isHidden());
    Type(t().Idx("Album"), "Trip", Qt::Key_Escape);
    EXPECT_TRUE(d.Exists("Photos"));
    EXPECT_EQ(GetFolderPath(photos), d.Win("Photos\\"));
    EXPECT_EQ(GetAlbumName(aid), "Album");
    EXPECT_EQ(t().TakeEvents(), "");
    EXPECT_EQ(Boxes(), "");
}

TEST_F(TreeRename, AlbumsAndVirtualFoldersTakeTheirNameInTheCatalogue)
{
    const int32_t aid = Album("Album", {});
    const int32_t vf = AddVFolder("v", {}, 0);
    t().Init();
    t().ExpandRow(2);
    Type(t().Idx("Album"), "旅行");
    Type(t().Idx("v"), "結果");
    EXPECT_EQ(GetAlbumName(aid), "旅行");
    EXPECT_EQ(GetVFolderName(vf), "結果");
    EXPECT_GE(t().Idx("旅行"), 0);
    EXPECT_GE(t().Idx("結果"), 0);
    EXPECT_GT(t().ByCaption("旅行").TextWidth, 0);
    EXPECT_EQ(Boxes(), "");
}

TEST_F(TreeRename, LeavingTheBoxCommitsOnceAndItsOwnMessageDoesNotCommitAgain)
{
    const int32_t aid = Album("Album", {});
    t().Init();
    t().CrntIdx = t().Idx("Album");
    t().DirNameChange();
    Box()->setText(QStringLiteral("Trip"));
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(Box(), &out);
    EXPECT_EQ(GetAlbumName(aid), "Trip");
    EXPECT_EQ(t().EditingRowID(), -1);

    FocusTakingBox taking(Box());
    platform::SetMessageBoxService(&taking);
    t().CrntIdx = t().Idx("Trip");
    t().DirNameChange();
    Box()->setText(QString());
    QApplication::sendEvent(Box(), &out);
    platform::SetMessageBoxService(&box_);
    EXPECT_EQ(taking.shown, std::vector<std::string>{"アルバム名を入力して下さい。"});
    EXPECT_EQ(t().EditingRowID(), t().R(t().Idx("Trip")).RowID);
    t().CancelNameEdit();
}

TEST_F(TreeRename, ADriveRowOrAnAbsentFolderCannotBeRenamed)
{
    MediaDrive d('D', DriveType::Removable, "MYDISK", 0x0D0D0D0D);
    t().letters = "D";
    t().Init();
    t().CrntIdx = t().Idx(DriveRow('D'));
    t().DirNameChange();
    EXPECT_EQ(Boxes(), d.Host() + " の名前を変更できません。アクセスできません。 [16,]");
    EXPECT_EQ(t().EditingRowID(), -1);
    EXPECT_TRUE(Box()->isHidden());
    // The computer row never takes a name.
    t().CrntIdx = 0;
    t().DirNameChange();
    EXPECT_EQ(t().EditingRowID(), -1);
}

// ---------------------------------------------------------------- names the disk holds

namespace {

// Folders whose host names cannot be Windows names, made on the disk and registered.
class TreeHostNames : public TreeRename {
protected:
    int32_t HostFolder(const TestDrive& d, const std::string& host)
    {
        fs::create_directories(d.Host() + "/" + host);
        return AddFolder(d.Win(platform::HostNameToWin(host)), -1);
    }
    static std::string Shown(const std::string& host) { return platform::NameForPeople(platform::HostNameToWin(host)); }
};

} // namespace

TEST_F(TreeHostNames, RowsShowFolderNamesAsAFileManagerDoes)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const struct {
        std::string host;
        std::string shown;
    } cases[] = {
        {"co:lon", "co:lon"},
        {"back\\slash", "back\\slash"},
        {"file:", "file:"},
        {"bad\xFF\xFE", "bad\uFFFD\uFFFD"},
        {"tab\there", "tab\u2409here"},
    };
    for (const auto& c : cases) HostFolder(d, c.host);
    t().letters = "T";
    t().Init();
    t().ExpandRow(t().ByCaption(DriveRow('T')).RowID);
    t().ListView();
    formtest::SaveShot(&t(), "ctlFolderList-host-names");
    std::vector<std::string> drawn;
    for (const TreeRowPlan& p : t().LastPlans()) drawn.push_back(p.Caption);
    for (const auto& c : cases) {
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), c.shown), drawn.end()) << c.shown;
        // The row itself keeps the catalogue's form, by which the tree sorts and finds it.
        EXPECT_GE(t().Idx(platform::HostNameToWin(c.host)), 0) << c.shown;
    }
}

TEST_F(TreeHostNames, TheRenameBoxOpensOnTheShownNameAndWhatIsLeftKeepsItsBytes)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    struct Case {
        std::string host;    // the folder renamed
        std::string typed;   // the box's text at Enter
        std::string renamed; // the host name on the disk after it ("" for none)
    };
    const Case cases[] = {
        {"co:lon", "co:lon", ""},
        {"co:lon", "co:lon2", "co:lon2"},
        {"back\\slash", "back\\slash-1", "back\\slash-1"},
        {"file:", "file: 2", "file: 2"},
        {"bad\xFF\xFE", "bad\uFFFD\uFFFD", ""},
        {"bad\xFF\xFE", "bad\uFFFD\uFFFD-2", "bad\xFF\xFE-2"},
    };
    std::map<std::string, int32_t> dids;
    for (const Case& c : cases)
        if (!dids.count(c.host)) dids[c.host] = HostFolder(d, c.host);
    t().letters = "T";
    t().Init();
    t().ExpandRow(t().ByCaption(DriveRow('T')).RowID);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + " -> " + c.typed);
        const int32_t DID = dids[c.host];
        const int32_t idx = t().FindRowIdx(t().FindRowInRoot(DID, 0));
        ASSERT_GE(idx, 0);
        t().CrntIdx = idx;
        t().DirNameChange();
        EXPECT_EQ(Box()->text().toStdString(), Shown(c.host));
        Box()->setText(QString::fromStdString(c.typed));
        QTest::keyClick(Box(), Qt::Key_Return);
        EXPECT_EQ(Boxes(), "");
        const std::string now = c.renamed.empty() ? c.host : c.renamed;
        EXPECT_TRUE(fs::is_directory(d.Host() + "/" + now));
        EXPECT_EQ(GetFolderPath(DID), d.Win(platform::HostNameToWin(now) + "\\"));
        if (!c.renamed.empty()) {
            EXPECT_FALSE(fs::exists(d.Host() + "/" + c.host));
            // Back to the first name for the next case, through the box too.
            Type(t().FindRowIdx(t().FindRowInRoot(DID, 0)), Shown(c.host));
            EXPECT_TRUE(fs::is_directory(d.Host() + "/" + c.host));
        }
    }
    // A ":" typed anew is refused as before.
    Type(t().FindRowIdx(t().FindRowInRoot(dids["co:lon"], 0)), "co:lon:");
    EXPECT_EQ(Boxes(), "フォルダ名には : この文字は使えません。 [48,]");
    t().CancelNameEdit();
    EXPECT_TRUE(fs::is_directory(d.Host() + "/co:lon"));
}

// What the folder's name held and the person left as it was never refuses the rename; only
// what the person wrote anew is judged, and the message names the character refused.
TEST_F(TreeHostNames, OnlyWhatWasTypedAnewIsJudgedAndTheRefusedCharacterIsNamed)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    struct Case {
        std::string host;    // the folder renamed
        std::string typed;   // the box's text at Enter
        std::string renamed; // the host name after it; "" when refused
        std::string refused; // the character the message names
    };
    const Case cases[] = {
        {"tab\there", "tab\u2409here-1", "tab\there-1", ""},
        {"line\nfeed", "line\u240Afeed-1", "line\nfeed-1", ""},
        {"co:lon", "co:lon-1", "co:lon-1", ""},
        {"bad\xFF", "bad\uFFFD-1", "bad\xFF-1", ""},
        {"tab\there", "tab\u2409here:", "", ":"},
        {"tab\there", "tab\u2409here*", "", "*"},
        {"tab\there", "tab\u2409he\tre", "", "\u2409"},
        {"line\nfeed", "line\u240Afeed\\", "", "\\"},
    };
    std::map<std::string, int32_t> dids;
    for (const Case& c : cases)
        if (!dids.count(c.host)) dids[c.host] = HostFolder(d, c.host);
    t().letters = "T";
    t().Init();
    t().ExpandRow(t().ByCaption(DriveRow('T')).RowID);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + " -> " + c.typed);
        const int32_t DID = dids[c.host];
        const size_t before = box_.Calls().size();
        Type(t().FindRowIdx(t().FindRowInRoot(DID, 0)), c.typed);
        if (c.renamed.empty()) {
            ASSERT_EQ(box_.Calls().size(), before + 1);
            EXPECT_EQ(box_.Calls().back().text, "フォルダ名には " + c.refused + " この文字は使えません。");
            EXPECT_GE(t().EditingRowID(), 0);
            t().CancelNameEdit();
            EXPECT_TRUE(fs::is_directory(d.Host() + "/" + c.host));
            continue;
        }
        EXPECT_EQ(box_.Calls().size(), before);
        EXPECT_EQ(t().EditingRowID(), -1);
        EXPECT_TRUE(fs::is_directory(d.Host() + "/" + c.renamed));
        EXPECT_FALSE(fs::exists(d.Host() + "/" + c.host));
        EXPECT_EQ(GetFolderPath(DID), d.Win(platform::HostNameToWin(c.renamed) + "\\"));
        // Back under its first name, the way it came.
        Type(t().FindRowIdx(t().FindRowInRoot(DID, 0)), Shown(c.host));
        EXPECT_TRUE(fs::is_directory(d.Host() + "/" + c.host));
    }
}

// A face that draws U+005C as a yen sign (the forms' Japanese face) draws a folder name's
// backslash apart, as one, from a face that has it; the caption keeps the real backslash. A face
// with a real backslash draws it itself.
TEST_F(TreeHostNames, ABackslashOfAFolderNameIsDrawnAsABackslash)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    for (const char* host : {"back\\slash", "two\\back\\slashes", "plain"}) HostFolder(d, host);
    t().letters = "T";
    t().Init();
    t().ExpandRow(t().ByCaption(DriveRow('T')).RowID);
    const QFont before = t().DrawingSurface()->font();
    for (const QFont& face : {kvform::GothicFont(9), QFont(kvtext::BackslashFamily(), 9)}) {
        SCOPED_TRACE(face.family().toStdString());
        t().DrawingSurface()->setFont(face);
        t().ListView();
        const bool apart = kvtext::NeedsBackslashFace(face);
        EXPECT_EQ(apart, face.family() != kvtext::BackslashFamily());
        if (apart) formtest::SaveShot(&t(), "ctlFolderList-backslash");
        std::map<std::string, int32_t> drawn;
        for (const TreeRowPlan& p : t().LastPlans()) drawn[p.Caption] = p.CaptionBackslashes;
        EXPECT_EQ(drawn.at("back\\slash"), apart ? 1 : 0);
        EXPECT_EQ(drawn.at("two\\back\\slashes"), apart ? 2 : 0);
        EXPECT_EQ(drawn.at("plain"), 0);
    }
    t().DrawingSurface()->setFont(before);
}
