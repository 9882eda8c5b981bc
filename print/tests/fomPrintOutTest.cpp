// The print dialog over a catalogue on a recording printer: the four file lists, the template,
// quality and paper lists with their stored choices, the facts, the checks in their order, the
// print with its confirmation, cancel and stored settings, and the printer setup's paper refill.
#include "PrintCatalogueTestSupport.h"

#include "CatalogueState.h"
#include "HostFile.h"
#include "XdgFixture.h"
#include "fomPrintOut.h"
#include "fomPrintSetup.h"
#include "FormTestSupport.h"
#include "modPrintPage.h"
#include "FormShots.h"
#include "WindowManagerRun.h"
#include "XScreen.h"
#include "TestPrintServer.h"
#include "PrinterBackend.h"
#include "fomPreView.h"

#include <chrono>
#include <filesystem>
#include <tuple>

#include <QCheckBox>
#include <QFileInfo>
#include <QProcess>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QMessageBox>
#include <QPointer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace print_test;

namespace {

const char kOneSlot[] = "PrinterTemplate\r\nname=一枚\r\npapersize=A5\r\norientation=2\r\nunit=mm\r\nphotonumbers=1\r\n"
                        "photo0.area=10,10,100,100\r\nendtemplate\r\n";

class PrintDialog : public PrintCatalogueTest {
protected:
    PrintDialog() : PrintCatalogueTest("printdlg") {}
    void SetUp() override
    {
        PrintCatalogueTest::SetUp();
        if (HasFatalFailure()) return;
        savedPTemp_ = PTempPath;
        x_.Dir("PTemp");
        PTempPath = x_.Win("PTemp\\");
        WriteText(x_.Host("PTemp\\a-four.kvt"), kFourSlots);
        WriteText(x_.Host("PTemp\\b-one.kvt"), kOneSlot);
        platform::SetMessageBoxService(&boxes_);
    }
    void TearDown() override
    {
        platform::SetMessageBoxService(nullptr);
        PTempPath = savedPTemp_;
        PrintCatalogueTest::TearDown();
    }
    static std::string T(const QLabel* l) { return l->text().toStdString(); }
    static std::string T(const QComboBox* c) { return c->currentText().toStdString(); }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& c : boxes_.Calls()) out.push_back(c.text);
        return out;
    }
    void ChooseTemplate(fomPrintOut& f, const char* name)
    {
        const auto items = f.lstPTemp->findItems(QString::fromUtf8(name), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        QTest::mouseClick(f.lstPTemp->viewport(), Qt::LeftButton, {}, f.lstPTemp->visualItemRect(items[0]).center());
    }
    void ChooseSource(fomPrintOut& f, int32_t value)
    {
        f.cboSrcFile->setCurrentIndex(f.cboSrcFile->findData(value));
        f.cboSrcFile_Click();
    }
    // n pictures, registered and analysed.
    std::vector<int32_t> Pictures(int n)
    {
        std::vector<int32_t> out;
        for (int i = 0; i < n; ++i) out.push_back(Picture("p" + std::to_string(i) + ".png", kRed));
        return out;
    }
    platform::ScriptedMessageBox boxes_;

private:
    std::string savedPTemp_;
};

} // namespace

TEST_F(PrintDialog, OpensOnTheSelectedPicturesWhenThereAreAnyElseTheShownOnes)
{
    x_.Dir("pics");
    WriteText(x_.Host("pics\\notes.txt"), "text");
    const int32_t notes = FL_AddFile(x_.Win("pics\\notes.txt"));
    const std::vector<int32_t> pics = Pictures(3);
    const int32_t gone = Picture("gone.png", kBlue);
    std::filesystem::remove(x_.Host("pics\\gone.png"));

    fomPrintOut f;
    f.Open({pics[0], pics[1], pics[2], notes, gone}, 5, {notes, pics[1], gone}, 3);
    EXPECT_EQ(f.windowTitle().toStdString(), "画像の印刷");
    EXPECT_EQ(T(f.cboSrcFile), "選択中の画像ファイル");
    EXPECT_EQ(T(f.lblSrcFileNum), "1 個のファイル");
    // A file gone from the disk is in none of the lists; the order handed in is kept.
    EXPECT_EQ(f.SourceList(0), (std::vector<int32_t>{pics[0], pics[1], pics[2], notes}));
    EXPECT_EQ(f.SourceList(1), (std::vector<int32_t>{notes, pics[1]}));
    EXPECT_EQ(f.SourceList(2), (std::vector<int32_t>{pics[0], pics[1], pics[2]}));
    EXPECT_EQ(f.SourceList(3), (std::vector<int32_t>{pics[1]}));
    SaveShot(&f, "fomPrintOut");
    f.cmdCancel->click();
    EXPECT_EQ(f.Result(), -1);

    // Only a text file selected: the shown pictures, even when there are none.
    fomPrintOut g;
    g.Open({notes}, 1, {notes}, 1);
    EXPECT_EQ(T(g.cboSrcFile), "表示中の画像ファイル");
    EXPECT_EQ(T(g.lblSrcFileNum), "0 個のファイル");
    g.cmdExit->click();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"画像ファイルが選択されていません。"}));
    EXPECT_EQ(boxes_.Calls()[0].style, platform::vbExclamation);
    EXPECT_TRUE(g.isVisible());
}

TEST_F(PrintDialog, ListsAndStoredChoices)
{
    const std::vector<int32_t> pics = Pictures(1);
    struct Case {
        std::string temp;
        int16_t quality, paper;
        const char *wantTemp, *wantQuality, *wantPaper;
    };
    const Case cases[] = {
        {PTempPath + "b-one.kvt", -3, 11, "一枚", "中品質", "A5"},
        {PTempPath + "b-one.kvt", -4, 0, "一枚", "高品質", "変更しない"},
        // Names are compared exactly (a case-sensitive disk may hold both): another file.
        {PTempPath + "B-ONE.KVT", -1, 9, "四枚", "ドラフト印刷", "A4"},
        {"X:\\other\\b-one.kvt", 7, 43, "四枚", "ドラフト印刷", "自動選択"},
        {"", -1, -1, "四枚", "ドラフト印刷", "自動選択"},
    };
    for (const Case& c : cases) {
        Settings.Printer.PTempFileName = c.temp;
        Settings.Printer.PrintQuality = c.quality;
        Settings.Printer.PaperSize = c.paper;
        fomPrintOut f;
        f.Open(pics, 1, {}, 0);
        ASSERT_NE(f.lstPTemp->currentItem(), nullptr);
        EXPECT_EQ(f.lstPTemp->currentItem()->text().toStdString(), c.wantTemp) << c.temp;
        EXPECT_EQ(T(f.cboPrintQualty), c.wantQuality) << c.temp;
        EXPECT_EQ(T(f.cboPaperSize), c.wantPaper) << c.temp;
        f.cmdCancel->click();
    }
    fomPrintOut f;
    f.Open(pics, 1, {}, 0);
    const std::vector<std::pair<std::string, int>> qualities = {{"ドラフト印刷", -1}, {"低品質", -2}, {"中品質", -3}, {"高品質", -4}};
    ASSERT_EQ(f.cboPrintQualty->count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.cboPrintQualty->itemText(i).toStdString(), qualities[size_t(i)].first);
        EXPECT_EQ(f.cboPrintQualty->itemData(i).toInt(), qualities[size_t(i)].second);
    }
    // "変更しない" 0, "自動選択" -1, then the printer's papers with their codes.
    ASSERT_EQ(f.cboPaperSize->count(), 4);
    EXPECT_EQ(f.cboPaperSize->itemData(0).toInt(), 0);
    EXPECT_EQ(f.cboPaperSize->itemData(1).toInt(), -1);
    EXPECT_EQ(f.cboPaperSize->itemText(2).toStdString(), "A4");
    EXPECT_EQ(f.cboPaperSize->itemData(3).toInt(), 11);
    f.cmdCancel->click();
}

TEST_F(PrintDialog, FactsFollowTheTemplateTheSourceAndTheStart)
{
    const std::vector<int32_t> pics = Pictures(5);
    fomPrintOut f;
    f.Open(pics, 5, {}, 0);
    ChooseTemplate(f, "四枚");
    EXPECT_EQ(T(f.lblFileName), "a-four.kvt");
    EXPECT_EQ(T(f.lblPaperSize), "A4 (210 x 297)");
    EXPECT_EQ(T(f.lblPaperOrientation), "プリンタ規定値");
    EXPECT_EQ(T(f.lblPhotoNumber), "4 枚 (4 ヶ所)");
    EXPECT_EQ(T(f.lblTempOfs), "(1 ～ 4)");
    EXPECT_EQ(T(f.lblPaperNum), "2 ページ");
    QTest::keyClick(f.txtTempOfs, Qt::Key_Up);
    QTest::keyClick(f.txtTempOfs, Qt::Key_Up);
    EXPECT_EQ(f.txtTempOfs->text().toStdString(), "3");
    EXPECT_EQ(T(f.lblPaperNum), "2 ページ"); // start 3, 4 slots, 5 files
    QTest::keyClick(f.txtTempOfs, Qt::Key_Up);
    QTest::keyClick(f.txtTempOfs, Qt::Key_Up);
    EXPECT_EQ(f.txtTempOfs->text().toStdString(), "4"); // Up stops at the slots per page
    EXPECT_EQ(T(f.lblPaperNum), "2 ページ");
    f.txtTempOfs->setText("2");
    EXPECT_EQ(T(f.lblPaperNum), "2 ページ"); // start 2, 4 slots, 5 files
    ChooseTemplate(f, "一枚");
    EXPECT_EQ(T(f.lblPaperSize), "A5 (210 x 148)"); // the summary's size of a landscape page
    EXPECT_EQ(T(f.lblPaperOrientation), "横");
    EXPECT_EQ(T(f.lblTempOfs), "(1)");
    EXPECT_EQ(T(f.lblPaperNum), "5 ページ"); // the start is lowered to the one slot for the count
    SaveShot(&f, "fomPrintOut-one");
    f.cmdCancel->click();

    // Sizes are written as plain decimals, large or small.
    const std::pair<const char*, const char*> sizes[] = {{"100000 x 100000", "100000 x 100000 (100000 x 100000)"},
                                                         {"100.5 x 0.25", "100.5 x 0.25 (100.5 x 0.25)"},
                                                         {"1e6 x 2", "1e6 x 2 (1000000 x 2)"}};
    for (const auto& [paper, label] : sizes) {
        WriteText(x_.Host("PTemp\\c-size.kvt"),
                  std::string("PrinterTemplate\r\nname=寸法\r\nphotonumbers=1\r\npapersize=") + paper + "\r\n");
        fomPrintOut g;
        g.Open(pics, 5, {}, 0);
        ChooseTemplate(g, "寸法");
        EXPECT_EQ(T(g.lblPaperSize), label);
        g.cmdCancel->click();
    }
}

TEST_F(PrintDialog, TheSummaryAndTheSampleFollowAnEditOfTheChosenTemplate)
{
    const std::vector<int32_t> pics = Pictures(5);
    fomPrintOut f;
    f.Open(pics, 5, {}, 0);
    ChooseTemplate(f, "一枚");
    EXPECT_EQ(T(f.lblTempOfs), "(1)");
    EXPECT_EQ(T(f.lblPaperName), "A5");
    const QImage before = f.picPaper->Image();

    // Edited in an editor while the dialog is open: the next change of start, files or paper
    // shows the file as it is now.
    const std::string path = x_.Host("PTemp\\b-one.kvt");
    WriteText(path, "PrinterTemplate\r\nname=一枚\r\npapersize=A4\r\nunit=mm\r\nphotonumbers=3\r\n"
                    "photo0.area=10,10,50,50\r\nphoto1.area=70,10,50,50\r\nendtemplate\r\n");
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    f.txtTempOfs->setText("2");
    EXPECT_EQ(T(f.lblTempOfs), "(1 ～ 3)");
    EXPECT_EQ(T(f.lblPhotoNumber), "3 枚 (2 ヶ所)");
    EXPECT_EQ(T(f.lblPaperNum), "2 ページ");
    f.cboPaperSize->setCurrentIndex(f.cboPaperSize->findData(-1));
    f.cboPaperSize_Click();
    EXPECT_EQ(T(f.lblPaperName), "A4");
    EXPECT_NE(f.picPaper->Image(), before);
    f.cmdCancel->click();
}

TEST_F(PrintDialog, ChecksRunInOrderAndRefuseWithTheirMessages)
{
    const std::vector<int32_t> pics = Pictures(2);
    fomPrintOut f;
    f.Open(pics, 2, {}, 0);
    ChooseTemplate(f, "四枚");
    struct Case {
        const char *start, *copies;
        const char* message;
    };
    const Case cases[] = {
        {"0", "1", "印刷開始位置の値が不正です。"}, {"5", "1", "印刷開始位置の値が不正です。"},
        {"x", "1", "印刷開始位置の値が不正です。"}, {"1", "0", "印刷部数の値が不正です。"},
        {"1", "1000", "印刷部数の値が不正です。"},  {"1", "x", "印刷部数の値が不正です。"},
        {"0", "0", "印刷開始位置の値が不正です。"}, // the start is checked first
    };
    for (const Case& c : cases) {
        f.txtTempOfs->setText(c.start);
        f.txtCopies->setText(c.copies);
        const size_t before = boxes_.Calls().size();
        f.cmdExit->click();
        ASSERT_EQ(boxes_.Calls().size(), before + 1) << c.start << "/" << c.copies;
        EXPECT_EQ(boxes_.Calls().back().text, c.message);
        EXPECT_EQ(boxes_.Calls().back().style, platform::vbExclamation);
    }
    EXPECT_TRUE(printers_.CallsOf("image").empty());
    // Up at 999 copies stays; Down on letters leaves them.
    f.txtCopies->setText("999");
    QTest::keyClick(f.txtCopies, Qt::Key_Up);
    EXPECT_EQ(f.txtCopies->text().toStdString(), "999");
    f.txtCopies->setText("ab");
    QTest::keyClick(f.txtCopies, Qt::Key_Down);
    EXPECT_EQ(f.txtCopies->text().toStdString(), "ab");

    // A template file that vanished: nothing happens and nothing is shown.
    f.txtTempOfs->setText("1");
    f.txtCopies->setText("1");
    std::filesystem::remove(x_.Host("PTemp\\a-four.kvt"));
    const size_t before = boxes_.Calls().size();
    f.cmdExit->click();
    f.cmdPreView->click();
    EXPECT_EQ(boxes_.Calls().size(), before);
    f.cmdCancel->click();
}

TEST_F(PrintDialog, WithoutTemplatesNothingStarts)
{
    std::filesystem::remove(x_.Host("PTemp\\a-four.kvt"));
    std::filesystem::remove(x_.Host("PTemp\\b-one.kvt"));
    const std::vector<int32_t> pics = Pictures(1);
    fomPrintOut f;
    f.Open(pics, 1, {}, 0);
    EXPECT_EQ(f.lstPTemp->count(), 0);
    f.cmdExit->click();
    f.cmdPreView->click();
    EXPECT_TRUE(boxes_.Calls().empty());
    f.cmdCancel->click();
    EXPECT_EQ(f.Result(), -1);
}

TEST_F(PrintDialog, PrintAsksThenPrintsStoresTheSettingsAndCloses)
{
    const std::vector<int32_t> pics = Pictures(5);
    Settings.Printer.AutoRotation = 1;
    Settings.Printer.FittMode = 0;
    fomPrintOut f;
    f.Open(pics, 5, {}, 0);
    ChooseTemplate(f, "四枚");
    f.txtTempOfs->setText("3");
    f.optRotation[1]->setChecked(true);
    f.optFitt[2]->setChecked(true);
    f.cboPrintQualty->setCurrentIndex(1);
    f.cboPaperSize->setCurrentIndex(f.cboPaperSize->findData(11));

    // Cancel at the question: nothing printed, nothing stored.
    boxes_.Answer(platform::vbCancel);
    f.cmdExit->click();
    ASSERT_EQ(boxes_.Calls().size(), 1u);
    EXPECT_EQ(boxes_.Calls()[0].text, "現在の設定で印刷を開始します。宜しいですか？");
    EXPECT_EQ(boxes_.Calls()[0].style, platform::vbOKCancel);
    EXPECT_TRUE(printers_.CallsOf("image").empty());
    EXPECT_EQ(Settings.Printer.FittMode, 0);

    f.cmdExit->click(); // the script is used up: OK
    EXPECT_EQ(printers_.CallsOf("image").size(), 5u);
    EXPECT_EQ(printers_.CallsOf("newpage").size(), 1u); // slots 3-4, then 1-3
    EXPECT_FALSE(PrintJobState().Open);
    EXPECT_EQ(f.Result(), 0);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(Settings.Printer.AutoRotation, 3);
    EXPECT_EQ(Settings.Printer.FittMode, 2);
    EXPECT_EQ(Settings.Printer.PTempFileName, PTempPath + "a-four.kvt");
    EXPECT_EQ(Settings.Printer.PrintQuality, -2);
    EXPECT_EQ(Settings.Printer.PaperSize, 11);

    // The next opening comes back with those choices, start and copies at 1 again.
    fomPrintOut g;
    g.Open(pics, 5, {}, 0);
    EXPECT_TRUE(g.optRotation[1]->isChecked());
    EXPECT_TRUE(g.optFitt[2]->isChecked());
    EXPECT_EQ(T(g.cboPrintQualty), "低品質");
    EXPECT_EQ(T(g.cboPaperSize), "A5");
    EXPECT_EQ(g.txtTempOfs->text().toStdString(), "1");
    g.chkAutoRotation->click();
    EXPECT_FALSE(g.optRotation[0]->isEnabled());
    g.cmdCancel->click();
}

TEST_F(PrintDialog, CancelWhilePrintingKeepsThePagesSoFar)
{
    const std::vector<int32_t> pics = Pictures(10);
    fomPrintOut f;
    f.Open(pics, 10, {}, 0);
    ChooseTemplate(f, "一枚");
    // The click on Cancel is handled while the loop yields before a file: here once three
    // pictures are placed.
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (f.Printing() && printers_.CallsOf("image").size() == 3) QTest::mouseClick(f.cmdCancel, Qt::LeftButton);
    });
    clicker.start(0);
    f.cmdExit->click();
    clicker.stop();
    EXPECT_EQ(printers_.CallsOf("image").size(), 3u);
    EXPECT_EQ(printers_.CallsOf("newpage").size(), 2u);
    EXPECT_EQ(f.Result(), 0);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(Settings.Printer.PTempFileName, PTempPath + "b-one.kvt");
}

TEST_F(PrintDialog, PrinterSetupRefillsThePapersKeepingTheChosenCode)
{
    ScriptedPrinter photo = OfficePrinter("Photo");
    photo.Papers = {Postcard(), A5()};
    printers_.Backend().Scripts().push_back(photo);
    const std::vector<int32_t> pics = Pictures(1);
    fomPrintOut f;
    f.Open(pics, 1, {}, 0);
    f.cboPaperSize->setCurrentIndex(f.cboPaperSize->findData(11)); // A5
    for (const char* queue : {"Photo", "Office"}) {
        formtest::OnModal([queue](QWidget* w) {
            auto* setup = dynamic_cast<fomPrintSetup*>(w);
            ASSERT_NE(setup, nullptr);
            setup->cboPrinterName->setCurrentIndex(setup->cboPrinterName->findText(queue));
            setup->cmdOK->click();
        }, &f);
        f.cmdPrintSetup->click();
        EXPECT_EQ(Settings.Printer.DeviceName, queue);
        EXPECT_EQ(T(f.cboPaperSize), "A5") << queue;
    }
    // A code the new printer lacks: "自動選択".
    f.cboPaperSize->setCurrentIndex(f.cboPaperSize->findData(9)); // A4 of the office printer
    formtest::OnModal([](QWidget* w) {
        auto* setup = dynamic_cast<fomPrintSetup*>(w);
        ASSERT_NE(setup, nullptr);
        setup->cboPrinterName->setCurrentIndex(setup->cboPrinterName->findText("Photo"));
        setup->cmdOK->click();
    }, &f);
    f.cmdPrintSetup->click();
    EXPECT_EQ(T(f.cboPaperSize), "自動選択");
    EXPECT_EQ(f.cboPaperSize->itemText(2).toStdString(), "Japanese Postcard");
    f.cmdCancel->click();
}

TEST_F(PrintDialog, ADoubleClickOpensTheTemplateWithTheDesktopsProgram)
{
    XdgFixture desk;
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Editor\nExec=" + desk.Recorder("editor") +
                              " %f\nMimeType=text/plain;application/octet-stream;\n";
    desk.Put("data/applications/editor.desktop", entry);
    desk.Put("config/mimeapps.list",
             "[Default Applications]\ntext/plain=editor.desktop;\napplication/octet-stream=editor.desktop;\n");
    const std::vector<int32_t> pics = Pictures(1);
    fomPrintOut f;
    f.Open(pics, 1, {}, 0);
    const auto items = f.lstPTemp->findItems("一枚", Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    QTest::mouseDClick(f.lstPTemp->viewport(), Qt::LeftButton, {}, f.lstPTemp->visualItemRect(items[0]).center());
    const auto rec = desk.Recorded("editor");
    ASSERT_TRUE(rec);
    ASSERT_EQ(rec->size(), 2u);
    EXPECT_EQ((*rec)[1], x_.Host("PTemp\\b-one.kvt"));
    f.cmdCancel->click();
}

TEST_F(PrintDialog, APrintThatGoesNowhereIsToldAndTheDialogStaysOpen)
{
    const std::vector<int32_t> pics = Pictures(2);
    fomPrintOut f;
    f.Open(pics, 2, {}, 0);
    ChooseTemplate(f, "四枚");
    // The sample was drawn on the printer; then the print service stops.
    printers_.Backend().Scripts()[0].ServiceStopped = true;
    f.cmdExit->click();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"現在の設定で印刷を開始します。宜しいですか？",
                                                    "プリンタが正しく設定されているか確かめて下さい。\n\n"
                                                    "印刷サービス (CUPS) が応答しません。"}));
    EXPECT_EQ(boxes_.Calls().back().style, platform::vbOKOnly);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.Result(), -1);
    EXPECT_TRUE(f.picPanel->isEnabled());
    EXPECT_EQ(Settings.Printer.PTempFileName, "");
    EXPECT_FALSE(PrintJobState().Open);
    // With the service back the same dialog prints and closes.
    printers_.Backend().Scripts()[0].ServiceStopped = false;
    f.cmdExit->click();
    EXPECT_EQ(f.Result(), 0);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(Settings.Printer.PTempFileName, PTempPath + "a-four.kvt");
}

TEST_F(PrintDialog, AQueueThatRefusesJobsIsNoPrintAndAPausedOneIs)
{
    const std::vector<int32_t> pics = Pictures(2);
    fomPrintOut f;
    f.Open(pics, 2, {}, 0);
    ChooseTemplate(f, "四枚");
    ScriptedPrinter& queue = printers_.Backend().Scripts()[0];
    // cupsreject: no job, the printer message, the dialog open, nothing stored.
    queue.RefusesJobs = true;
    f.cmdExit->click();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"現在の設定で印刷を開始します。宜しいですか？",
                                                    "プリンタが正しく設定されているか確かめて下さい。"}));
    EXPECT_EQ(queue.Jobs, 0);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.Result(), -1);
    EXPECT_TRUE(f.picPanel->isEnabled());
    EXPECT_EQ(Settings.Printer.PTempFileName, "");
    // cupsaccept, cupsdisable: the paused queue would hold the job. The user is asked; declined,
    // no job, the dialog open, nothing stored.
    queue.RefusesJobs = false;
    queue.Paused = true;
    queue.Message = "jammed at tray 2";
    const std::string question = "プリンタが正しく設定されているか確かめて下さい。\n\nOffice: jammed at tray 2\n\n"
                                 "プリンタは停止中です。印刷はプリンタが再開されるまでキューで待機します。このまま印刷しますか？";
    boxes_.Answer(platform::vbOK);
    boxes_.Answer(platform::vbNo);
    f.cmdExit->click();
    ASSERT_EQ(Messages().size(), 4u);
    EXPECT_EQ(Messages()[3], question);
    EXPECT_EQ(boxes_.Calls()[3].style, platform::vbYesNo | platform::vbExclamation | platform::vbDefaultButton2);
    EXPECT_EQ(queue.Jobs, 0);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.Result(), -1);
    EXPECT_TRUE(f.picPanel->isEnabled());
    EXPECT_EQ(Settings.Printer.PTempFileName, "");
    // Sent all the same: the held job is a print.
    boxes_.Answer(platform::vbOK);
    boxes_.Answer(platform::vbYes);
    f.cmdExit->click();
    ASSERT_EQ(Messages().size(), 6u);
    EXPECT_EQ(Messages()[5], question);
    EXPECT_EQ(queue.Jobs, 1);
    EXPECT_EQ(f.Result(), 0);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(Settings.Printer.PTempFileName, PTempPath + "a-four.kvt");
}

// A print the service refused or made no job of is told with the service's own word on the
// queue where it said one (the reason given to cupsreject -r, say).
TEST_F(PrintDialog, ARefusedPrintIsToldWithTheServicesWord)
{
    const std::vector<int32_t> pics = Pictures(1);
    fomPrintOut f;
    f.Open(pics, 1, {}, 0);
    ChooseTemplate(f, "四枚");
    ScriptedPrinter& queue = printers_.Backend().Scripts()[0];
    const std::string plain = "プリンタが正しく設定されているか確かめて下さい。";
    const struct {
        const char* what;
        bool refuses, stopped;
        std::string message;
        std::string shown;
    } cases[] = {
        {"refused with a reason", true, false, "用紙交換中 - Paper change", plain + "\n\nOffice: 用紙交換中 - Paper change"},
        {"refused without one", true, false, "", plain},
        {"the service does not answer", false, true, "", plain + "\n\n印刷サービス (CUPS) が応答しません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        queue.RefusesJobs = c.refuses;
        queue.ServiceStopped = c.stopped;
        queue.Message = c.message;
        const size_t before = Messages().size();
        f.cmdExit->click();
        ASSERT_EQ(Messages().size(), before + 2);
        EXPECT_EQ(Messages()[before + 1], c.shown);
        EXPECT_EQ(boxes_.Calls().back().style, platform::vbOKOnly);
        EXPECT_TRUE(f.isVisible());
    }
    // The queue deleted from the service: said so under the printer message.
    queue.Name = "Office (deleted)";
    const size_t before = Messages().size();
    f.cmdExit->click();
    ASSERT_EQ(Messages().size(), before + 2);
    EXPECT_EQ(Messages()[before + 1], plain + "\n\nOffice: このプリンタは印刷サービスに登録されていません。");
    EXPECT_TRUE(f.isVisible());
    queue.Name = "Office";
    // The real box, as a person sees it: the service's word below the printer message.
    queue.RefusesJobs = true;
    queue.ServiceStopped = false;
    queue.Message = "Rejecting Jobs: 用紙交換中";
    platform::QtMessageBox real;
    platform::SetMessageBoxService(&real);
    std::vector<std::string> shown;
    QPointer<QMessageBox> answered; // null again once that box is gone
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == answered) return;
        answered = box;
        shown.push_back(box->text().toStdString());
        if (shown.size() == 2) SaveShot(box, "fomPrintOut-refused");
        box->button(QMessageBox::Ok)->click();
    });
    timer.start(10);
    f.cmdExit->click();
    timer.stop();
    platform::SetMessageBoxService(&boxes_);
    EXPECT_EQ(shown, (std::vector<std::string>{"現在の設定で印刷を開始します。宜しいですか？",
                                               plain + "\n\nOffice: Rejecting Jobs: 用紙交換中"}));
    queue.RefusesJobs = queue.ServiceStopped = false;
    queue.Message.clear();
    f.cmdCancel->click();
}

// On a print service of the test's own, as the desktop's printers: a stopped queue asks before
// the job goes (declined: no job; sent: the job waits in the queue), a deleted queue and a
// stopped service are said under the printer message.
TEST_F(PrintDialog, AStoppedQueueOfThePrintServiceAsksFirst)
{
    if (!TestPrintServer::Available()) GTEST_SKIP() << "no CUPS scheduler with cups-pdf on this machine";
    TestPrintServer server;
    server.Start();
    if (HasFatalFailure()) return;
    SystemPrinterBackend system;
    SetPrinterBackend(&system);
    struct Restore {
        ScriptedPrinterBackend& scripted;
        ~Restore() { SetPrinterBackend(&scripted); }
    } restore{printers_.Backend()};
    Settings.Printer.DeviceName = "PDF";
    ASSERT_EQ(server.Run("cupsdisable", {"-r", "jammed at tray 2", "PDF"}), 0);
    auto jobs = [&] {
        std::string out;
        server.Run("lpstat", {"-W", "not-completed", "-o", "PDF"}, &out);
        return out;
    };
    const std::string plain = "プリンタが正しく設定されているか確かめて下さい。";
    const std::string question = plain + "\n\nPDF: jammed at tray 2\n\n"
                                 "プリンタは停止中です。印刷はプリンタが再開されるまでキューで待機します。このまま印刷しますか？";
    const std::vector<int32_t> pics = Pictures(1);
    fomPrintOut f;
    f.Open(pics, 1, {}, 0);
    ChooseTemplate(f, "一枚");
    boxes_.Answer(platform::vbOK);
    boxes_.Answer(platform::vbNo);
    f.cmdExit->click();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"現在の設定で印刷を開始します。宜しいですか？", question}));
    EXPECT_EQ(platform::LatestJob("PDF"), 0);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(Settings.Printer.PTempFileName, "");

    // Sent all the same, in the real box: the job waits in the stopped queue.
    platform::QtMessageBox real;
    platform::SetMessageBoxService(&real);
    std::vector<std::string> shown;
    QPointer<QMessageBox> answered;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == answered) return;
        answered = box;
        shown.push_back(box->text().toStdString());
        if (shown.size() == 2) SaveShot(box, "fomPrintOut-held");
        box->button(shown.size() == 1 ? QMessageBox::Ok : QMessageBox::Yes)->click();
    });
    timer.start(10);
    f.cmdExit->click();
    timer.stop();
    platform::SetMessageBoxService(&boxes_);
    EXPECT_EQ(shown, (std::vector<std::string>{"現在の設定で印刷を開始します。宜しいですか？", question}));
    EXPECT_EQ(f.Result(), 0);
    EXPECT_EQ(platform::LatestJob("PDF"), 1);
    EXPECT_NE(jobs().find("PDF-1 "), std::string::npos) << jobs();

    // The queue deleted, then the service stopped: the dialog says which, and stays open.
    fomPrintOut g;
    g.Open(pics, 1, {}, 0);
    ChooseTemplate(g, "一枚");
    ASSERT_EQ(server.Run("lpadmin", {"-x", "PDF"}), 0);
    // Each print is a command of its own, as a click from the event loop is: it asks the service
    // anew, not what the opening learnt.
    QCoreApplication::processEvents();
    g.cmdExit->click();
    ASSERT_GE(Messages().size(), 4u);
    EXPECT_EQ(Messages().back(), plain + "\n\nPDF: このプリンタは印刷サービスに登録されていません。");
    EXPECT_TRUE(g.isVisible());
    server.Stop();
    QCoreApplication::processEvents();
    g.cmdExit->click();
    EXPECT_EQ(Messages().back(), plain + "\n\n印刷サービス (CUPS) が応答しません。");
    EXPECT_TRUE(g.isVisible());
    // Also where no printer was opened yet: the job finds none, and says why.
    SetPrinterBackend(&system);
    const size_t before = Messages().size();
    QCoreApplication::processEvents();
    g.cmdExit->click();
    ASSERT_EQ(Messages().size(), before + 2);
    EXPECT_EQ(Messages().back(), plain + "\n\n印刷サービス (CUPS) が応答しません。");
    EXPECT_TRUE(g.isVisible());
    g.cmdCancel->click();
}

// The job is named after the program, the template and the first picture, so that a queue's
// list and a PDF printer's file say what was printed.
TEST_F(PrintDialog, AJobIsNamedAfterTheTemplateAndTheFirstPicture)
{
    const int32_t first = Picture("海の家 1.png", kRed);
    const int32_t second = Picture("b.png", kBlue);
    fomPrintOut f;
    f.Open({first, second}, 2, {}, 0);
    ChooseTemplate(f, "一枚");
    printers_.Backend().Calls.clear();
    f.cmdExit->click();
    EXPECT_EQ(f.Result(), 0);
    const auto names = printers_.CallsOf("docname");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].Text, "Kavrel - 一枚 - 海の家 1.png");
    EXPECT_EQ(PrintDocName("", x_.Win("PTemp\\b-one.kvt"), -1), "Kavrel - b-one");
    // A name beyond the 255 bytes a print service takes is cut where a character ends: CUPS
    // would call the job "Untitled".
    std::string longName;
    for (int i = 0; i < 80; ++i) longName += "海";
    const int32_t third = Picture(longName + ".png", kRed); // 244 bytes
    fomPrintOut g;
    g.Open({third}, 1, {}, 0);
    ChooseTemplate(g, "一枚");
    printers_.Backend().Calls.clear();
    g.cmdExit->click();
    const auto cut = printers_.CallsOf("docname");
    ASSERT_EQ(cut.size(), 1u);
    // "Kavrel - 一枚 - " is 18 bytes: 79 of the 80 three-byte characters fit (255 bytes).
    EXPECT_EQ(cut[0].Text, "Kavrel - 一枚 - " + longName.substr(0, 3 * 79));
}

TEST_F(PrintDialog, FirstOpensLaidOutCentredOverItsOwnerOnTheScreen)
{
    const std::vector<int32_t> pics = Pictures(1);
    QWidget owner;
    const QRect area = owner.screen()->availableGeometry();
    owner.setGeometry(area);
    owner.show();
    fomPrintOut f(&owner);
    f.Open(pics, 1, {}, 0);
    QApplication::processEvents();
    SaveShot(&f, "fomPrintOut-placed");
    // The whole dialog at its laid-out size lies on the screen, centred over the owner.
    EXPECT_TRUE(area.contains(f.frameGeometry())) << f.frameGeometry().x() << "," << f.frameGeometry().y() << " "
                                                  << f.frameGeometry().width() << "x" << f.frameGeometry().height();
    EXPECT_LE((f.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);
    for (QPushButton* b : {f.cmdExit, f.cmdPreView, f.cmdCancel})
        EXPECT_TRUE(area.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()))) << b->text().toStdString();
    f.cmdCancel->click();
    // An owner in the screen's corner: the dialog is moved inside the screen.
    owner.setGeometry(area.right() - 200, area.bottom() - 150, 200, 150);
    fomPrintOut g(&owner);
    g.Open(pics, 1, {}, 0);
    EXPECT_TRUE(area.contains(g.frameGeometry()));
    g.cmdCancel->click();
}

TEST_F(PrintDialog, OnAScreenTooSmallForItTheControlsScrollAndTheCommandButtonsStayInView)
{
    const std::vector<int32_t> pics = Pictures(1);
    fomPrintOut f;
    f.Open(pics, 1, {}, 0);
    QApplication::processEvents();
    const int laidOut = f.picPanel->sizeHint().height();
    const auto inView = [&f](const QWidget* b) {
        return b->isVisible() && f.rect().contains(QRect(b->mapTo(&f, QPoint(0, 0)), b->size())) &&
               !f.scrPanel->isAncestorOf(b);
    };
    // A large screen: the laid-out dialog, nothing scrolls, the whole panel in view.
    f.PlaceInArea(QRect(0, 0, 1920, 1200));
    QApplication::processEvents();
    EXPECT_FALSE(f.scrPanel->verticalScrollBar()->isVisible());
    EXPECT_FALSE(f.scrPanel->horizontalScrollBar()->isVisible());
    EXPECT_GE(f.picPanel->height(), laidOut);
    EXPECT_EQ(f.scrPanel->viewport()->height(), f.picPanel->height());
    // Screens too low, and too low and narrow: the dialog as large as the free area, the
    // controls scroll, and every command button stays in the window on the screen, unscrolled.
    const int high = f.sizeHint().height();
    for (const QRect low : {QRect(0, 0, 1366, high - 100), QRect(0, 0, 1024, 568), QRect(0, 0, 600, 400)}) {
        SCOPED_TRACE(std::to_string(low.width()) + "x" + std::to_string(low.height()));
        f.PlaceInArea(low);
        QApplication::processEvents();
        if (low.width() == 1366) SaveShot(&f, "fomPrintOut-low-screen");
        EXPECT_TRUE(low.contains(f.frameGeometry())) << f.frameGeometry().width() << "x" << f.frameGeometry().height();
        EXPECT_TRUE(f.scrPanel->verticalScrollBar()->isVisible());
        EXPECT_GT(f.scrPanel->verticalScrollBar()->maximum(), 0);
        for (const QPushButton* b : {f.cmdPrintSetup, f.cmdPreView, f.cmdExit, f.cmdCancel})
            EXPECT_TRUE(inView(b)) << b->objectName().toStdString();
    }
    // Only as wide as needed: a screen as wide as before needs no sideways scrolling.
    f.PlaceInArea(QRect(0, 0, 1366, high - 100));
    QApplication::processEvents();
    EXPECT_FALSE(f.scrPanel->horizontalScrollBar()->isVisible());
    f.cmdCancel->click();
}

TEST_F(PrintDialog, WhileAPrintRunsOnlyCancelCanBePressed)
{
    const std::vector<int32_t> pics = Pictures(3);
    fomPrintOut f;
    f.Open(pics, 3, {}, 0);
    ChooseTemplate(f, "一枚");
    // The command buttons stand outside the panel that a print disables: they are disabled too.
    bool seen = false, othersOff = true, cancelOn = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!f.Printing()) return;
        seen = true;
        for (const QPushButton* b : {f.cmdPrintSetup, f.cmdPreView, f.cmdExit}) othersOff = othersOff && !b->isEnabled();
        cancelOn = cancelOn && f.cmdCancel->isEnabled();
    });
    watch.start(0);
    f.cmdExit->click();
    watch.stop();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(othersOff);
    EXPECT_TRUE(cancelOn);
    EXPECT_EQ(f.Result(), 0);
    for (const QPushButton* b : {f.cmdPrintSetup, f.cmdPreView, f.cmdExit}) EXPECT_TRUE(b->isEnabled());
}

#ifdef KAVREL_PDFTOPPM
TEST_F(PrintDialog, AQueuePaperWithoutAnOldCodePrintsOnItsSizeAndIsChosenAgain)
{
    // A queue's papers the old paper table has no code for: each has a code of its own.
    const std::filesystem::path dir = std::filesystem::path(x_.Host("out"));
    std::filesystem::create_directories(dir);
    ScriptedPrinter& queue = printers_.Backend().Scripts()[0];
    queue.PageSizes = {QPageSize(QPageSize::A4), QPageSize(QSizeF(11, 14), QPageSize::Inch, "11x14"),
                       QPageSize(QSizeF(225, 320), QPageSize::Millimeter, "SRA4")};
    printers_.Backend().SetPdfFolder(dir.string());
    SetPrinterBackend(&printers_.Backend()); // a fresh printer that prints into the folder
    const std::vector<int32_t> pics = Pictures(1);
    fomPrintOut f;
    f.Open(pics, 1, {}, 0);
    ChooseTemplate(f, "四枚");
    ASSERT_EQ(f.cboPaperSize->count(), 5);
    const int chosen = f.cboPaperSize->findText("11x14");
    ASSERT_GE(chosen, 0);
    const int code = f.cboPaperSize->itemData(chosen).toInt();
    EXPECT_NE(code, f.cboPaperSize->itemData(f.cboPaperSize->findText("SRA4")).toInt());
    f.cboPaperSize->setCurrentIndex(chosen);
    f.cboPaperSize_Click();
    f.cmdExit->click();
    ASSERT_EQ(f.Result(), 0);
    EXPECT_EQ(Settings.Printer.PaperSize, code);
    // The page is 11 x 14 inches: 220 x 280 pixels at 20 dpi.
    const QString out = QString::fromStdString((dir / "page").string());
    ASSERT_EQ(QProcess::execute(KAVREL_PDFTOPPM, {"-r", "20", "-png", "-singlefile",
                                                  QString::fromStdString((dir / "Office.pdf").string()), out}),
              0);
    const QImage page(out + ".png");
    EXPECT_EQ(page.size(), QSize(220, 280));
    // The next opening chooses the same paper again.
    fomPrintOut g;
    g.Open(pics, 1, {}, 0);
    EXPECT_EQ(T(g.cboPaperSize), "11x14");
    g.cmdCancel->click();
}

TEST_F(PrintDialog, ThePrintedDocumentHoldsThePages)
{
    const std::filesystem::path dir = std::filesystem::path(x_.Host("out"));
    std::filesystem::create_directories(dir);
    printers_.Backend().SetPdfFolder(dir.string());
    SetPrinterBackend(&printers_.Backend()); // a fresh printer that prints into the folder
    x_.Dir("pics");
    WriteText(x_.Host("pics\\notes.txt"), "text");
    const int32_t notes = FL_AddFile(x_.Win("pics\\notes.txt"));
    std::vector<int32_t> files = {Picture("r.png", kRed), notes, Picture("b.png", kBlue), Picture("g.png", kGreen),
                                  Picture("y.png", kYellow)};
    fomPrintOut f;
    f.Open(files, 5, {}, 0);
    ChooseSource(f, 0); // every shown file, the text file too
    ChooseTemplate(f, "四枚");
    f.cmdExit->click();
    ASSERT_EQ(f.Result(), 0);
    const QString out = QString::fromStdString((dir / "page").string());
    ASSERT_EQ(QProcess::execute(KAVREL_PDFTOPPM, {"-r", "20", "-png", QString::fromStdString((dir / "Office.pdf").string()), out}), 0);
    // Two pages: the first with red, the text file's empty slot, blue and green; the second with yellow.
    const QImage one(out + "-1.png"), two(out + "-2.png");
    ASSERT_FALSE(one.isNull());
    ASSERT_FALSE(two.isNull());
    EXPECT_FALSE(QFileInfo::exists(out + "-3.png"));
    SaveFormShot(one, "fomPrintOut-page1");
    const double px = one.width() / 210.0;
    auto at = [&](const QImage& page, int i) {
        return page.pixel(int(kMiddles[i][0] * px), int(kMiddles[i][1] * px));
    };
    EXPECT_TRUE(Near(at(one, 0), kRed));
    EXPECT_EQ(at(one, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_TRUE(Near(at(one, 2), kBlue));
    EXPECT_TRUE(Near(at(one, 3), kGreen));
    EXPECT_TRUE(Near(at(two, 0), kYellow));
    EXPECT_EQ(at(two, 1) & 0xFFFFFF, 0xFFFFFFu);
}

#ifdef KAVREL_PDFTOTEXT
// The shipped "A4 4枚" prints what its description says: under each picture its file name and
// then its size in pixels, width × height; an empty slot gets neither.
TEST_F(PrintDialog, TheShippedFourOnA4PrintsEachNameAndSize)
{
    ASSERT_EQ(InstallDefaultPTemps(PTempPath), 4);
    const std::filesystem::path dir = std::filesystem::path(x_.Host("out"));
    std::filesystem::create_directories(dir);
    printers_.Backend().SetPdfFolder(dir.string());
    SetPrinterBackend(&printers_.Backend()); // a fresh printer that prints into the folder
    const std::vector<int32_t> files = {Picture("wide.png", kRed, 120, 90), Picture("tall.png", kBlue, 60, 80),
                                        Picture("small.png", kGreen, 7, 5)};
    fomPrintOut f;
    f.Open(files, 3, {}, 0);
    ChooseTemplate(f, "A4 4枚");
    f.cmdExit->click();
    ASSERT_EQ(f.Result(), 0);
    const QString pdf = QString::fromStdString((dir / "Office.pdf").string());

    // The words on the page, in their places.
    const QString words = QString::fromStdString((dir / "words.txt").string());
    ASSERT_EQ(QProcess::execute(KAVREL_PDFTOTEXT, {"-layout", "-enc", "UTF-8", pdf, words}), 0);
    const QString text = QString::fromStdString(ReadAll(dir / "words.txt"));
    QStringList lines; // each line's words, the blanks around "×" (a matter of the layout) taken out
    for (const QString& l : text.split('\n'))
        if (!l.trimmed().isEmpty()) lines << l.simplified().replace(QRegularExpression(" ?× ?"), "×");
    // The top row (wide, tall), then the bottom row (small and an empty slot), then the page number.
    EXPECT_EQ(lines, (QStringList{"wide.png tall.png", "120×90 60×80", "small.png", "7×5", "1"})) << text.toStdString();

    // On the picture of the page: the size line lies below the name line, inside the frame's column.
    const QString out = QString::fromStdString((dir / "page").string());
    ASSERT_EQ(QProcess::execute(KAVREL_PDFTOPPM, {"-r", "100", "-png", "-singlefile", pdf, out}), 0);
    const QImage page(out + ".png");
    ASSERT_FALSE(page.isNull());
    SaveFormShot(page, "fomPrintOut-four-on-a4");
    const double px = page.width() / 210.0;
    // Whether anything is drawn in the band of millimetres (x0..x1, y0..y1).
    auto inked = [&](double x0, double y0, double x1, double y1) {
        for (int y = int(y0 * px); y < int(y1 * px); ++y)
            for (int x = int(x0 * px); x < int(x1 * px); ++x)
                if (qGray(page.pixel(x, y)) < 128) return true;
        return false;
    };
    for (const auto& [left, top, filled] : {std::tuple{12.0, 137.0, true}, std::tuple{108.0, 137.0, true},
                                            std::tuple{12.0, 271.0, true}, std::tuple{108.0, 271.0, false}}) {
        SCOPED_TRACE(std::to_string(int(left)) + "," + std::to_string(int(top)));
        EXPECT_EQ(inked(left, top - 6, left + 90, top), filled) << "the name";
        EXPECT_EQ(inked(left, top, left + 90, top + 5), filled) << "the size";
    }
}
#endif
#endif

// Under a window manager the frame comes a moment after show() returns. The print dialog and the
// preview still keep their whole frames, title bars included, on the screen at their first
// opening, with every command button on the screen: openbox on a screen of 1366 x 768, of
// 1024 x 600 and of 640 x 480 (the tests below, run there).
TEST_F(PrintDialog, OnAWindowManagerTheFramesLieOnTheScreen)
{
    if (wmtest::OnWindowManager()) GTEST_SKIP() << "the run on the window manager's screen";
    for (const QSize size : {QSize(1366, 768), QSize(1024, 600), QSize(640, 480)}) {
        const wmtest::Run r = wmtest::RunOnWindowManager("PrintWindowsOnAWindowManager.*", size);
        if (!r.available) GTEST_SKIP() << "no Xvfb with openbox on this machine";
        EXPECT_EQ(r.exitCode, 0) << size.width() << "x" << size.height() << "\n" << r.output;
        EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
    }
}

namespace {

class PrintWindowsOnAWindowManager : public PrintDialog {};

std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" + std::to_string(r.height());
}

} // namespace

TEST_F(PrintWindowsOnAWindowManager, FirstOpeningsKeepTheirFramesOnTheScreen)
{
    if (!wmtest::OnWindowManager()) GTEST_SKIP() << "run by OnAWindowManagerTheFramesLieOnTheScreen";
    // The screen as it is.
    platform::SetScreen(nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.x() + 40, area.y() + 60, area.width() / 2, area.height() / 2);
    owner.show();
    ASSERT_TRUE(wmtest::EventsUntil([&] { return wmtest::Framed(&owner); })) << "the window manager framed no window";
    const auto inside = [&](const QWidget* w) { return wmtest::FrameOnTheScreen(w, area); };
    const auto shown = [&](const QWidget* b) {
        return area.contains(wmtest::OnTheScreen(b, wmtest::WhereTheServerHas(b->window())));
    };
    const auto where = [&](const QWidget* w) {
        return Text(wmtest::WhereTheServerHas(w).frame) + " in " + Text(area) + " (Qt has the frame at " +
               Text(w->frameGeometry()) + ")";
    };

    const std::vector<int32_t> pics = Pictures(1);
    fomPrintOut f(&owner);
    f.Open(pics, 1, {}, 0);
    EXPECT_TRUE(wmtest::EventsUntil([&] { return inside(&f); })) << where(&f);
    wmtest::EventsUntil([] { return false; }, 300); // and it stays there
    EXPECT_TRUE(inside(&f)) << where(&f);
    // The command buttons lie on the screen without scrolling, in the dialog.
    const QRect client(f.mapToGlobal(QPoint(0, 0)), f.size());
    for (const QPushButton* b : {f.cmdPrintSetup, f.cmdPreView, f.cmdExit, f.cmdCancel}) {
        EXPECT_TRUE(shown(b)) << b->objectName().toStdString();
        EXPECT_TRUE(client.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()))) << b->objectName().toStdString();
    }
    const std::string size = std::to_string(f.screen()->geometry().width()) + "x" + std::to_string(f.screen()->geometry().height());
    f.screen()->grabWindow(0).save(FormShotPath("frames-" + size + "-print"));
    f.cmdCancel->click();

    // The preview, its stored placement as large as the screen, 20 pixels down.
    Settings.PreViewWin = WinPlacement{area.x() * 15, (area.y() + 20) * 15, area.width() * 15, area.height() * 15, 0};
    fomPreView p(&owner);
    p.Prepare(x_.Win("four.kvt"), 0, 0, -4, 1, 1, -1, pics, 1);
    p.show();
    EXPECT_TRUE(wmtest::EventsUntil([&] { return inside(&p); })) << where(&p);
    wmtest::EventsUntil([] { return false; }, 300);
    EXPECT_TRUE(inside(&p)) << where(&p);
    for (const QWidget* b : {static_cast<const QWidget*>(p.cmdPrintPage), static_cast<const QWidget*>(p.cmdExit)})
        EXPECT_TRUE(shown(b)) << b->objectName().toStdString();
    for (const QPushButton* b : p.findChildren<QPushButton*>()) {
        if (b->isVisibleTo(&p)) {
            EXPECT_TRUE(shown(b)) << b->objectName().toStdString();
        }
    }
    p.screen()->grabWindow(0).save(FormShotPath("frames-" + size + "-preview"));
    p.close();
}
