// The batch rename dialog and its three operations on files of test drive X:.
#include "PicListTestSupport.h"

#include "CatalogueAutoSave.h"
#include "FileComEntries.h"
#include "XdgFixture.h"
#include "modDataBase.h"
#include "fomRename.h"
#include "modKeyWordCtrl.h"
#include "modSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;

// Each test starts with the initial rename settings and an empty folder r on the test drive. Plain
// files are enough for the three operations, which work on names. Pictures are needed where the
// dialog's choice of set matters, because it counts pictures and other files separately. Tests
// compare the folder on disk with the names in the catalogue, since a rename has to change both.
class RenameTest : public piclist_test::PicListTest {
protected:
    void SetUp() override
    {
        PicListTest::SetUp();
        if (HasFatalFailure()) return;
        InitRenwSettings(Settings.Renw);
        Folder("r");
    }

    // A registered file r\<name> holding a few bytes.
    int32_t File(const std::string& name)
    {
        std::ofstream(x_.Host("r/" + name)) << "x";
        return Reg("r\\" + name);
    }
    std::vector<int32_t> Files(const std::vector<std::string>& names)
    {
        std::vector<int32_t> v;
        for (const std::string& n : names) v.push_back(File(n));
        return v;
    }
    // n analysed pictures p00.png ... in r\.
    std::vector<int32_t> Pictures(int32_t n)
    {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < n; ++i) {
            char name[16];
            // Two digits keep the names in number order when they are sorted as text, up to 100
            // pictures.
            std::snprintf(name, sizeof name, "p%02d.png", i);
            Picture(std::string("r\\") + name, 4, 4);
            const int32_t FID = Reg(std::string("r\\") + name);
            // Analysed files count as pictures in the dialog's sets; files made by File do not.
            Analyse(FID);
            v.push_back(FID);
        }
        return v;
    }
    std::set<std::string> OnDisk() const
    {
        std::set<std::string> names;
        // Folders are included, so a folder that holds a wanted name appears in the result too.
        for (const auto& e : fs::directory_iterator(x_.Host("r"))) names.insert(e.path().filename().string());
        return names;
    }
    // The dialog leaves its preview text in a property of the list widget, and the tests read it
    // there.
    static std::string Preview(const fomRename& d) { return d.txtConvList->property("previewText").toString().toStdString(); }
    static std::string Str(const QString& s) { return s.toStdString(); }
};

TEST_F(RenameTest, PreviewDigitCountAndSpinFollowTheStartNumber)
{
    const std::vector<int32_t> pics = Pictures(25);
    fomRename d;
    d.Prepare(pics, 25, {}, 0);
    EXPECT_EQ(d.cboSrcFile->currentIndex(), 0); // nothing selected: the shown pictures
    EXPECT_EQ(Str(d.lblSrcFileNum->text()), "25 個のファイル");
    EXPECT_EQ(Str(d.txtStart->text()), "1");
    EXPECT_EQ(Str(d.txtHead->text()), "HEAD");
    EXPECT_TRUE(d.optRenamePos[1]->isChecked());
    // The preview uses three sample names, not the files given. The last number is 1 + 25 - 1 =
    // 25, so numbers get two digits. The old name is filled up with blanks to 10 characters.
    EXPECT_EQ(Preview(d), "Abc.bmp    → AbcHEAD01.bmp\r\nDef.jpg    → DefHEAD02.jpg\r\nGhi.png    → GhiHEAD03.png");
    EXPECT_EQ(Str(d.txtEnd->text()), "25");

    // Three digits typed are more than the two that 25 needs, so the typed width wins and the last
    // number reads 025.
    d.txtStart->setText("001");
    EXPECT_EQ(d.DigitCount(), 3);
    EXPECT_EQ(Str(d.txtEnd->text()), "025");
    EXPECT_EQ(Str(d.chkKetaSoroe->text()), "桁数を 3 桁に揃える(&F)");
    d.txtStart->setText("x"); // not a number: the last valid start stays
    EXPECT_EQ(Str(d.txtEnd->text()), "025");

    // With equal digit counts on, a step keeps the typed width: 0009 becomes 0010.
    d.txtStart->setText("0009");
    QTest::keyClick(d.txtStart, Qt::Key_Up);
    EXPECT_EQ(Str(d.txtStart->text()), "0010");
    // The arrow keys stop at both ends, 99999999 and 0, instead of wrapping round or going below
    // zero.
    d.txtStart->setText("99999999");
    QTest::keyClick(d.txtStart, Qt::Key_Up);
    EXPECT_EQ(Str(d.txtStart->text()), "99999999");
    d.txtStart->setText("0");
    QTest::keyClick(d.txtStart, Qt::Key_Down);
    EXPECT_EQ(Str(d.txtStart->text()), "0");
    // With equal digit counts off, the step drops the leading zeros: 0009 becomes 10.
    d.chkKetaSoroe->setChecked(false);
    d.txtStart->setText("0009");
    QTest::keyClick(d.txtStart, Qt::Key_Up);
    EXPECT_EQ(Str(d.txtStart->text()), "10");

    d.optRenameMode[1]->click();
    d.txtKetaCount->setText("4");
    // A name without a number gets 0000, 3 becomes 0003, and 1234 already has four digits. Old
    // names longer than 10 characters are cut in the preview, hence "Ghi1234.pn".
    EXPECT_EQ(Preview(d), "Abc.bmp    → Abc0000.bmp\r\nDef3.jpg   → Def0003.jpg\r\nGhi1234.pn → Ghi1234.png");
    d.optRenameNoMode[1]->click();
    // The digit count has no part in removing duplicate numbers, so its box is disabled.
    EXPECT_FALSE(d.txtKetaCount->isEnabled());
    EXPECT_EQ(Preview(d), "Abc(1).bmp → Abc.bmp\r\nDef(2).jpg → Def.jpg\r\nGhi(3).png → Ghi.png");
}

TEST_F(RenameTest, AnEmptySetShowsOneDigitAndNoLastNumber)
{
    // With no files there is no last number to show, and the digit count falls back to the one
    // digit of the start number.
    Settings.Renw.StartNo = 0;
    fomRename d;
    d.Prepare({}, 0, {}, 0);
    EXPECT_EQ(Str(d.chkKetaSoroe->text()), "桁数を 1 桁に揃える(&F)");
    EXPECT_EQ(Str(d.txtEnd->text()), "");
    d.cmdExit_Click();
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "ファイルが選択されていません。");
    EXPECT_EQ(d.Result(), -1);
}

TEST_F(RenameTest, SetsHoldPresentFilesAndPicturesOnly)
{
    const std::vector<int32_t> pics = Pictures(2);
    const int32_t plain = File("notes.txt");
    const int32_t gone = File("gone.txt");
    // The file stays in the catalogue but is gone from the disk, so the sets must leave it out.
    fs::remove(x_.Host("r/gone.txt"));
    const std::vector<int32_t> shown{pics[0], pics[1], plain, gone};
    fomRename d;
    d.Prepare(shown, 4, {pics[1]}, 1);
    EXPECT_EQ(d.cboSrcFile->currentIndex(), 2); // a selected picture: the selected pictures
    // Entries 0 and 1 are the shown pictures and the shown files, 2 and 3 the same for the
    // selection. Four files are shown: two pictures, one text file and one missing, which gives 2
    // and 3.
    const std::vector<std::pair<int, std::string>> counts{
        {0, "2 個のファイル"}, {1, "3 個のファイル"}, {2, "1 個のファイル"}, {3, "1 個のファイル"}};
    for (const auto& [entry, text] : counts) {
        d.cboSrcFile->setCurrentIndex(entry);
        EXPECT_EQ(Str(d.lblSrcFileNum->text()), text) << entry;
    }
}

// One run of an operation over files made in r\ (others made first, not in the list).
struct EngineCase {
    const char* what;
    int mode; // 0 rename, 1 pad digits, 2 tidy duplicate numbers
    // Type 0 adds the header and a running number, type 1 the free text.
    int type;
    // 0 puts the addition before the name, 1 after it, 2 in place of it, and 3 replaces the
    // extension.
    int pos;
    const char* head;
    // Numbers are given as text, just as they would be typed into the dialog's boxes.
    const char* start;
    const char* text;
    bool pad;
    const char* keta;
    // 0 leaves a file alone when its new name is taken, 1 adds " (1)" and so on to the new name.
    int policy;
    std::vector<std::string> files;
    // Entries ending in a slash are made as folders, the others as files.
    std::vector<std::string> others;
    int renamed;
    // Compared with the whole folder, so the others are listed here as well.
    std::set<std::string> after;
};

// Files are renamed one after another with no look ahead. For 2.jpg and 1.jpg, renumbered from 1,
// the first wants 1.jpg, which is still held. Policy 0 skips it, and then 2.jpg is held as well,
// so nothing changes. Under policy 1 it becomes "1 (1).jpg", which frees 2.jpg for the second
// file.
TEST_F(RenameTest, OperationsTable)
{
    // Start 8 with three files ends at 10, so padding gives 08, 09, 10. Empty text before or after
    // a name changes nothing and does not count; as an extension it removes the dot too. Padding
    // to 2 keeps the last digits, so 1234 becomes 34. Padding to 0 removes the number, unless no
    // name would be left. A number in brackets is removed from abc(12) but not from def(1234567).
    const std::vector<EngineCase> cases{
        {"header, padded", 0, 0, 1, "HEAD", "8", "", true, "0", 0, {"a.jpg", "b.jpg", "c.jpg"}, {}, 3,
         {"aHEAD08.jpg", "bHEAD09.jpg", "cHEAD10.jpg"}},
        {"header, plain", 0, 0, 1, "HEAD", "8", "", false, "0", 0, {"a.jpg", "b.jpg", "c.jpg"}, {}, 3,
         {"aHEAD8.jpg", "bHEAD9.jpg", "cHEAD10.jpg"}},
        {"header before, leading blanks cut", 0, 0, 0, "  H", "1", "", false, "0", 0, {"a.jpg"}, {}, 1, {"H1a.jpg"}},
        {"replace, policy 0", 0, 1, 2, "", "1", "x", false, "0", 0, {"a.jpg", "b.jpg"}, {}, 1, {"x.jpg", "b.jpg"}},
        {"replace, policy 1", 0, 1, 2, "", "1", "x", false, "0", 1, {"a.jpg", "b.jpg"}, {}, 2, {"x.jpg", "x (1).jpg"}},
        {"extension", 0, 1, 3, "", "1", "png", false, "0", 0, {"a.jpg", "readme"}, {}, 2, {"a.png", "readme.png"}},
        {"extension in another case", 0, 1, 3, "", "1", "JPG", false, "0", 0, {"a.jpg"}, {}, 1, {"a.JPG"}},
        {"empty text before", 0, 1, 0, "", "1", "", false, "0", 0, {"a.jpg"}, {}, 0, {"a.jpg"}},
        {"empty text after", 0, 1, 1, "", "1", "", false, "0", 0, {"a.jpg"}, {}, 0, {"a.jpg"}},
        {"empty text replacing", 0, 1, 2, "", "1", "", false, "0", 0, {"a.jpg"}, {}, 1, {".jpg"}},
        {"empty text as extension", 0, 1, 3, "", "1", "", false, "0", 0, {"a.jpg"}, {}, 1, {"a"}},
        {"names held by later files, policy 0", 0, 0, 2, "", "1", "", false, "0", 0, {"2.jpg", "1.jpg"}, {}, 0,
         {"1.jpg", "2.jpg"}},
        {"names held by later files, policy 1", 0, 0, 2, "", "1", "", false, "0", 1, {"2.jpg", "1.jpg"}, {}, 2,
         {"1 (1).jpg", "2.jpg"}},
        {"a folder holds the name", 0, 1, 2, "", "1", "x", false, "0", 0, {"a.jpg"}, {"x.jpg/"}, 0, {"a.jpg", "x.jpg"}},
        {"pad to 4", 1, 0, 0, "", "1", "", false, "4", 0, {"Abc.bmp", "Def3.jpg", "Ghi1234.png"}, {}, 2,
         {"Abc0000.bmp", "Def0003.jpg", "Ghi1234.png"}},
        {"pad to 2", 1, 0, 0, "", "1", "", false, "2", 0, {"Ghi1234.png"}, {}, 1, {"Ghi34.png"}},
        {"pad to 0", 1, 0, 0, "", "1", "", false, "0", 0, {"Ghi1234.png"}, {}, 1, {"Ghi.png"}},
        {"digits only, pad to 0", 1, 0, 0, "", "1", "", false, "0", 0, {"123"}, {}, 0, {"123"}},
        {"duplicate number", 2, 0, 0, "", "1", "", false, "0", 0, {"abc(12).jpg", "def(1234567).jpg", "ghi.jpg"}, {}, 1,
         {"abc.jpg", "def(1234567).jpg", "ghi.jpg"}},
        {"duplicate number, plain name taken, policy 0", 2, 0, 0, "", "1", "", false, "0", 0, {"abc (3).jpg"}, {"abc.jpg"},
         0, {"abc (3).jpg", "abc.jpg"}},
        {"duplicate number, plain name taken, policy 1", 2, 0, 0, "", "1", "", false, "0", 1, {"abc (3).jpg"},
         {"abc.jpg"}, 1, {"abc (1).jpg", "abc.jpg"}},
    };
    for (const EngineCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(x_.Host("r"));
        fs::create_directories(x_.Host("r"));
        for (const std::string& o : c.others) {
            // The slash is only a mark for this table and is cut off before the folder is made.
            if (o.back() == '/')
                fs::create_directories(x_.Host("r/" + o.substr(0, o.size() - 1)));
            else
                std::ofstream(x_.Host("r/" + o)) << "o";
        }
        const std::vector<int32_t> FIDs = Files(c.files);
        const auto n = static_cast<int32_t>(FIDs.size());
        fomRename d;
        d.Prepare(FIDs, n, {}, 0);
        // The first entry counts pictures alone, and these files are not analysed.
        d.cboSrcFile->setCurrentIndex(1); // every shown file: the digit count follows their number
        d.txtHead->setText(QString::fromUtf8(c.head));
        d.txtStart->setText(QString::fromUtf8(c.start));
        d.txtText->setText(QString::fromUtf8(c.text));
        d.chkKetaSoroe->setChecked(c.pad);
        d.txtKetaCount->setText(QString::fromUtf8(c.keta));
        d.optRenameType[static_cast<size_t>(c.type)]->setChecked(true);
        d.optRenamePos[static_cast<size_t>(c.pos)]->setChecked(true);
        d.optSameMode[static_cast<size_t>(c.policy)]->setChecked(true);
        // The operations return the number of files renamed, which is compared with the table.
        const int32_t k = c.mode == 0 ? d.RenameFiles(FIDs, n) : c.mode == 1 ? d.ArrangeKeta(FIDs, n) : d.ArrangeDupNo(FIDs, n);
        EXPECT_EQ(k, c.renamed);
        EXPECT_EQ(OnDisk(), c.after);
        // The catalogue names what the disk holds.
        for (const int32_t FID : FIDs) EXPECT_TRUE(c.after.count(FL_GetName(FID))) << FL_GetName(FID);
        EXPECT_TRUE(box_.Calls().empty());
    }
}

TEST_F(RenameTest, PaddingBeyondTheLimitAndInvalidInputsRenameNothing)
{
    // The box is the object name of the input at fault, which the test looks up in the dialog.
    struct Bad {
        int mode, type;
        const char* head;
        const char* start;
        const char* text;
        const char* keta;
        const char* message;
        const char* box;
    };
    // Line breaks and tabs are refused like the characters a file name may not hold. A digit count
    // of 253 is over the limit.
    const std::vector<Bad> cases{
        {0, 0, "HEAD", "abc", "", "0", "開始番号が不正です。", "txtStart"},
        {0, 0, "HEAD", "-1", "", "0", "開始番号が不正です。", "txtStart"},
        {0, 0, "a/b", "1", "", "0", "ヘッダーの文字が不正です。", "txtHead"},
        {0, 1, "", "1", "a*b", "0", "テキストの文字が不正です。", "txtText"},
        {0, 0, "mi\nsc", "1", "", "0", "ヘッダーの文字が不正です。", "txtHead"},
        {0, 1, "", "1", "a\tb", "0", "テキストの文字が不正です。", "txtText"},
        {1, 0, "", "1", "", "253", "桁数の内容が不正です。", "txtKetaCount"},
        {1, 0, "", "1", "", "four", "桁数の内容が不正です。", "txtKetaCount"},
    };
    const std::vector<int32_t> FIDs = Files({"a1.jpg"});
    fomRename d;
    d.show();
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.message);
        box_ = platform::ScriptedMessageBox();
        d.Prepare({}, 0, {}, 0);
        d.txtHead->setText(QString::fromUtf8(c.head));
        d.txtText->setText(QString::fromUtf8(c.text));
        d.txtKetaCount->setText(QString::fromUtf8(c.keta));
        d.txtStart->setText(QString::fromUtf8(c.start));
        d.optRenameType[static_cast<size_t>(c.type)]->setChecked(true);
        const int32_t r = c.mode == 0 ? d.RenameFiles(FIDs, 1) : d.ArrangeKeta(FIDs, 1);
        // Invalid input gives -1, which differs from 0, a run that found nothing to rename.
        EXPECT_EQ(r, -1);
        ASSERT_EQ(box_.Calls().size(), 1u);
        EXPECT_EQ(box_.Calls()[0].text, c.message);
        EXPECT_EQ(box_.Calls()[0].style, platform::vbOKOnly | platform::vbExclamation);
        auto* focus = d.findChild<QLineEdit*>(QString::fromUtf8(c.box));
        // The whole text of the input at fault must be selected, so that typing replaces it. An
        // input that ends up empty has nothing to select and passes too.
        EXPECT_TRUE(focus->hasSelectedText() || focus->text().isEmpty());
        EXPECT_EQ(focus->selectedText(), focus->text());
        EXPECT_EQ(OnDisk(), std::set<std::string>{"a1.jpg"});
    }
}

TEST_F(RenameTest, TheCatalogueLearnsExactlyTheRenamedFiles)
{
    const std::vector<int32_t> FIDs = Files({"a.jpg", "b.jpg", "c.jpg"});
    const std::string bRecord = FL_GetName(FIDs[1]);
    // The record stays in the catalogue, so the rename of this file is tried and fails between two
    // that succeed.
    fs::remove(x_.Host("r/b.jpg")); // the disk refuses this one: it is gone
    clock_.SetNow(QDateTime(QDate(2024, 6, 2), QTime(9, 30, 0)));
    fomRename d;
    d.Prepare({}, 0, {}, 0);
    d.optRenameType[1]->setChecked(true);
    d.optRenamePos[0]->setChecked(true);
    d.txtText->setText("new_");
    // One failure does not stop the run: the third file is still renamed, and b keeps its old name
    // in the catalogue.
    EXPECT_EQ(d.RenameFiles(FIDs, 3), 2);
    EXPECT_EQ(FL_GetName(FIDs[0]), "new_a.jpg");
    EXPECT_EQ(FL_GetName(FIDs[1]), bRecord);
    EXPECT_EQ(FL_GetName(FIDs[2]), "new_c.jpg");
    EXPECT_EQ(OnDisk(), (std::set<std::string>{"new_a.jpg", "new_c.jpg"}));
}

TEST_F(RenameTest, AFullPathOverTheLimitIsNotRenamed)
{
    const int32_t FID = File("a.jpg");
    const std::string folderPath = FL_GetDirPath(FID);
    fomRename d;
    d.Prepare({}, 0, {}, 0);
    d.optRenameType[1]->setChecked(true);
    d.optRenamePos[2]->setChecked(true);
    // folder + name + ".jpg": 255 characters are renamed, 256 are not.
    const auto fits = static_cast<size_t>(255 - static_cast<int>(folderPath.size()) - 4);
    // The longer name comes first. It must leave the file as it was, so that the name one
    // character shorter can then be tried on the same file.
    d.txtText->setText(QString::fromStdString(std::string(fits + 1, 'n')));
    EXPECT_EQ(d.RenameFiles({FID}, 1), 0);
    d.txtText->setText(QString::fromStdString(std::string(fits, 'n')));
    EXPECT_EQ(d.RenameFiles({FID}, 1), 1);
}

TEST_F(RenameTest, NamesTooLongForTheHostAreReportedOnceForTheBatch)
{
    const std::vector<int32_t> FIDs = {File("a.jpg"), File("b.jpg"), File("c.jpg")};
    fomRename d;
    d.Prepare({}, 0, {}, 0);
    d.optRenameType[1]->setChecked(true);
    d.optRenamePos[2]->setChecked(true);
    std::string text;
    // 84 characters of three bytes in UTF-8 make 252 bytes, and with ".jpg" 256, one more than a
    // host name may have.
    for (int i = 0; i < 84; ++i) text += "写";
    d.txtText->setText(QString::fromStdString(text));
    EXPECT_EQ(d.RenameFiles(FIDs, 3), 0);
    // Three files fail for the same reason, but the user gets one box, not three.
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, text + ".jpg は名前が長すぎるため、このディスクには付けられません。");
    EXPECT_EQ(OnDisk(), (std::set<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
}

TEST_F(RenameTest, ANameTooLongForTheHostIsReportedNotSkipped)
{
    const int32_t FID = File("a.jpg");
    fomRename d;
    d.Prepare({}, 0, {}, 0);
    d.optRenameType[1]->setChecked(true);
    d.optRenamePos[2]->setChecked(true);
    // 88 characters fit the full path's limit; as 256 bytes the host takes no such name.
    std::string text;
    for (int i = 0; i < 84; ++i) text += "写";
    d.txtText->setText(QString::fromStdString(text));
    // The count is 0 here as for a skipped file, so the box is what tells the user why nothing
    // happened.
    EXPECT_EQ(d.RenameFiles({FID}, 1), 0);
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, text + ".jpg は名前が長すぎるため、このディスクには付けられません。");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbOKOnly | platform::vbExclamation);
    EXPECT_EQ(OnDisk(), std::set<std::string>{"a.jpg"});
    EXPECT_EQ(FL_GetName(FID), "a.jpg");
    // 255 bytes are taken.
    text.resize(text.size() - 3);
    text += "xx";
    d.txtText->setText(QString::fromStdString(text));
    EXPECT_EQ(d.RenameFiles({FID}, 1), 1);
    EXPECT_EQ(FL_GetName(FID), text + ".jpg");
}

TEST_F(RenameTest, ARenameOntoANameAGoneFileStillHoldsKeepsTheFilesOwnRecord)
{
    // a.jpg carries two keywords; b.jpg was deleted outside the program and is still catalogued.
    const int32_t a = File("a.jpg"), b = File("b.jpg");
    // The keywords exist before the record refers to them by their numbers.
    const int32_t photo = AddKeyWord("写真", -1), animal = AddKeyWord("動物", -1);
    FileInfoRec info;
    FL_InitInfo(info);
    info.FID = a;
    info.KeyCount = 2;
    info.KeyIDs.ReDim(3);
    info.KeyIDs[0] = photo;
    info.KeyIDs[1] = animal;
    ASSERT_EQ(FL_SetInfo(info), 0);
    // The record is used again for the second file, so it is reset first; otherwise the keywords
    // of a.jpg would go to b.jpg as well.
    FL_InitInfo(info);
    info.FID = b;
    info.FileMemo = "消したファイルのメモ";
    ASSERT_EQ(FL_SetInfo(info), 0);
    fs::remove(x_.Host("r/b.jpg"));

    fomRename d;
    d.Prepare({}, 0, {}, 0);
    d.optRenameType[1]->setChecked(true);
    d.optRenamePos[2]->setChecked(true);
    d.txtText->setText("b");
    // The name is free on the disk, so the rename goes through although the catalogue still has a
    // record for it.
    EXPECT_EQ(d.RenameFiles({a}, 1), 1);
    EXPECT_EQ(OnDisk(), std::set<std::string>{"b.jpg"});
    // One record holds b.jpg: the renamed file's, with its keywords and without the other memo.
    std::vector<int32_t> inFolder;
    FL_GetDirFIDs(inFolder, FL_GetDID(a));
    EXPECT_EQ(inFolder, std::vector<int32_t>{a});
    EXPECT_EQ(FL_FindFile(x_.Win("r\\b.jpg")), a);
    // The record of the missing file is dropped from the catalogue, and its number no longer leads
    // to an entry.
    EXPECT_EQ(FL_FileIndex(b), -1);
    FileInfoRec got;
    ASSERT_EQ(FL_GetInfo(got, a), 1);
    EXPECT_EQ(got.KeyCount, 2);
    EXPECT_EQ(got.KeyIDs[0], photo);
    EXPECT_EQ(got.KeyIDs[1], animal);
    // The memo written for the missing file must not pass to the renamed one.
    EXPECT_EQ(got.FileMemo, "");
    EXPECT_TRUE(box_.Calls().empty());
}

// The program killed right after a batch rename, with no exit save: what the disk's catalogue files
// hold, read into a fresh state, names every renamed file by its new name with its keywords and
// memo. Before, the files held the names of the last save and the next start lost both.
TEST_F(RenameTest, AKillRightAfterABatchRenameKeepsKeywordsAndMemosUnderTheNewNames)
{
    // Taken before the catalogue files are written and given back at the end of the test.
    ASSERT_EQ(DataBaseLock(), 0);
    CatalogueAutoSave autosave;
    // The test's own autosave is in place during the rename. The one from before is put back while
    // this local object still exists.
    CatalogueAutoSave* const old = InstallCatalogueAutoSave(&autosave);
    constexpr int32_t kFiles = 21;
    const int32_t key = AddKeyWord("旅行", -1);
    std::vector<int32_t> FIDs;
    // The memos are kept by file number, because the numbers stay the same when the names change.
    std::map<int32_t, std::string> memos;
    for (int32_t i = 0; i < kFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.jpg", i);
        const int32_t FID = File(name);
        FIDs.push_back(FID);
        FileInfoRec info;
        FL_InitInfo(info);
        info.FID = FID;
        info.FileMemo = std::string("メモ ") + name;
        info.KeyCount = 1;
        info.KeyIDs.ReDim(2);
        info.KeyIDs[0] = key;
        ASSERT_EQ(FL_SetInfo(info), 0);
        memos[FID] = info.FileMemo;
    }
    // The tagging was saved once it settled, under the old names.
    ASSERT_TRUE(autosave.SaveIfChanged());

    fomRename d;
    d.Prepare({}, 0, {}, 0);
    d.optRenameType[1]->setChecked(true);
    d.optRenamePos[0]->setChecked(true);
    d.txtText->setText("旅_");
    EXPECT_EQ(d.RenameFiles(FIDs, kFiles), kFiles);
    InstallCatalogueAutoSave(old);

    // The files are read into separate records, so the checks below see the disk and not the
    // catalogue in memory.
    CatalogueRecords disk;
    const std::array<std::string, 6> paths{DataBaseFile, SumnailDBFile, FileDBFile, FileInfoDBFile, FileExDBFile, PicInfoDBFile};
    const std::array<int32_t, 6> got = ReadCatalogueFiles(paths, disk);
    // The results follow the order of the paths: 0 is the main file, 2 the file records and 3 the
    // file information, the ones this test needs.
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[2], 1);
    EXPECT_EQ(got[3], 1);
    std::set<std::string> onDisk = OnDisk();
    EXPECT_EQ(onDisk.size(), static_cast<size_t>(kFiles));
    int32_t kept = 0;
    for (const std::string& name : onDisk) {
        SCOPED_TRACE(name);
        const FileRec* file = nullptr;
        for (int32_t s = 0; s < disk.files.Data.Count; ++s) {
            const FileRec& r = disk.files.Data.Recs[static_cast<size_t>(s)];
            // Records with a negative number are passed over, even if a name is still in them.
            if (r.FID >= 0 && r.FileName == name) file = &r;
        }
        ASSERT_NE(file, nullptr);
        const FileInfoRec* info = nullptr;
        for (int32_t s = 0; s < disk.infos.Data.Count; ++s) {
            const FileInfoRec& r = disk.infos.Data.Recs[static_cast<size_t>(s)];
            // The information has no file name of its own in this check; it is matched to the file
            // by number.
            if (r.FID == file->FID) info = &r;
        }
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->FileMemo, memos[file->FID]);
        // Each memo contains the old name, which ties a record to its file: "メモ f05.jpg" must now
        // belong to "旅_f05.jpg".
        EXPECT_EQ(name, "旅_" + memos[file->FID].substr(std::string("メモ ").size()));
        ASSERT_EQ(info->KeyCount, 1);
        EXPECT_EQ(info->KeyIDs[0], key);
        ++kept;
    }
    // Ensures that the loop went through all 21 files and did not pass on an empty folder.
    EXPECT_EQ(kept, kFiles);
    EXPECT_TRUE(box_.Calls().empty());
    DataBaseUnlock();
}

TEST_F(RenameTest, ARenameNeverReplacesAnEntryThatAppeared)
{
    const int32_t FID = File("a.jpg");
    std::ofstream(x_.Host("r/b.jpg")) << "keep";
    // Called directly, without the dialog's choice of a free name, as if b.jpg had appeared in
    // between. The rename itself has to refuse a taken name.
    EXPECT_EQ(RenameFIDFile(FID, "b.jpg", true), -1);
    std::ifstream in(x_.Host("r/b.jpg"));
    std::string kept;
    in >> kept;
    // The content is checked because the names alone would look the same if b.jpg had been
    // overwritten and a.jpg kept.
    EXPECT_EQ(kept, "keep");
    EXPECT_EQ(OnDisk(), (std::set<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_TRUE(box_.Calls().empty());
}

TEST_F(RenameTest, ARunStoresTheOptionsButNeverTheStartNumber)
{
    const std::vector<int32_t> pics = Pictures(3);
    fomRename d;
    d.Prepare(pics, 3, {}, 0);
    d.txtStart->setText("5");
    d.txtHead->setText(" IMG");
    // Not a number, but renaming with a header does not use the digit count, so the run goes on.
    // The setting holds 4 afterwards, not what was typed.
    d.txtKetaCount->setText("x");
    d.optSameMode[1]->setChecked(true);
    d.cmdExit_Click();
    EXPECT_EQ(d.Result(), 0);
    // The blank at the start of the header is kept here because the header follows the name. Three
    // files from 5 end at 7, so one digit is enough.
    EXPECT_EQ(OnDisk(), (std::set<std::string>{"p00 IMG5.png", "p01 IMG6.png", "p02 IMG7.png"}));
    const RenwSettingsRec& s = Settings.Renw;
    // The run began at 5, yet the setting does not hold 5, and the next dialog opens at 1 again.
    EXPECT_EQ(s.StartNo, 10000);
    EXPECT_EQ(s.TextHead, " IMG");
    EXPECT_EQ(s.KetaCount, 4);
    EXPECT_EQ(s.SameMode, 1);

    fomRename again;
    again.Prepare(pics, 3, {}, 0);
    EXPECT_EQ(Str(again.txtStart->text()), "1");
    EXPECT_EQ(Str(again.txtHead->text()), " IMG");
    EXPECT_TRUE(again.optSameMode[1]->isChecked());
}

TEST_F(RenameTest, TheExtensionQuestionDeclinedRenamesNothing)
{
    const std::vector<int32_t> pics = Pictures(1);
    // Type 1 at position 3 changes the extension, the choice that makes the dialog ask first.
    Settings.Renw.RenamePos = 3;
    Settings.Renw.RenameType = 1;
    Settings.Renw.TextData = "bmp";
    const RenwSettingsRec before = Settings.Renw;
    box_.Answer(platform::vbNo);
    fomRename d;
    d.Prepare(pics, 1, {}, 0);
    d.cmdExit_Click();
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "拡張子を変更すると、ファイルが使えなくなる可能性があります。\r\n\r\n続行しますか？");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbYesNo | platform::vbExclamation);
    EXPECT_EQ(d.Result(), -1);
    EXPECT_EQ(OnDisk(), std::set<std::string>{"p00.png"});
    // The question comes before the options are stored, so a No leaves the settings as they were.
    EXPECT_EQ(Settings.Renw, before);
}

TEST_F(RenameTest, TheDialogRunsFromTheKeyboardAndMouse)
{
    const std::vector<int32_t> pics = Pictures(2);
    int32_t result = 99;
    // Queued before the modal call, so it runs inside the dialog's event loop; ShowRenameDialog
    // returns after the dialog has closed.
    QTimer::singleShot(0, [&] {
        auto* d = dynamic_cast<fomRename*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        SaveShot(d, "fomRename");
        // Selecting the text first makes the typed 7 replace the start number instead of being
        // added to it. The arrow key then gives 8, so the files get 8 and 9.
        d->txtStart->selectAll();
        QTest::keyClicks(d->txtStart, "7");
        QTest::keyClick(d->txtStart, Qt::Key_Up);
        QTest::mouseClick(d->cmdExit, Qt::LeftButton);
    });
    result = ShowRenameDialog(nullptr, pics, 2, {}, 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(OnDisk(), (std::set<std::string>{"p00HEAD8.png", "p01HEAD9.png"}));

    QTimer::singleShot(0, [] {
        auto* d = dynamic_cast<fomRename*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        // Escape acts as Cancel: the dialog closes with -1 and no file is renamed.
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowRenameDialog(nullptr, pics, 2, {}, 0), -1);
}

} // namespace
