// The print preview window over a catalogue on test drive X: (real thumbnails from the store),
// a recording printer, a scripted message box, a fake screen, keyboard beeper and clock.
#include "PrintCatalogueTestSupport.h"

#include "PrnPreviewBox.h"
#include "XdgFixture.h"
#include "clsLogCtrl.h"
#include "fomPreView.h"
#include "modIconRead.h"
#include "modStdLib.h"
#include "modSumCtrl.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

using namespace print_test;

namespace {

class PreViewTest : public PrintCatalogueTest {
protected:
    PreViewTest() : PrintCatalogueTest("preview") {}
    void SetUp() override
    {
        PrintCatalogueTest::SetUp();
        win_ = std::make_unique<fomPreView>();
    }
    void TearDown() override
    {
        win_.reset();
        PrintCatalogueTest::TearDown();
    }
    // Opens the window on the files without its modal loop.
    void Open(const std::vector<int32_t>& files, int32_t start = 1, const std::string& temp = "four.kvt")
    {
        win_->Prepare(x_.Win(temp), 0, 0, -4, start, 1, -1, files, static_cast<int32_t>(files.size()));
        win_->show();
        QApplication::processEvents();
    }
    // The colour at a place of the page (millimetres from the paper's corner).
    QRgb At(double xMm, double yMm) const
    {
        const QImage page = win_->picPreView->Image();
        const double px = page.width() / 210.0;
        return page.pixel(static_cast<int>(xMm * px), static_cast<int>(yMm * px)) & 0xFFFFFF;
    }
    QRgb Slot(int i) const { return At(kMiddles[i][0], kMiddles[i][1]); }
    std::string Label() const { return win_->lblPage->text().toStdString(); }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(win_.get(), static_cast<Qt::Key>(key), mods); }

    std::unique_ptr<fomPreView> win_;
};

} // namespace

TEST_F(PreViewTest, TheOpeningIsLogged)
{
    RunLog().LogStart("preview.log", 3, 100);
    const std::vector<int32_t> none(5, -1);
    win_->Prepare("X:\\t.kvt", 1, 0, -4, 3, 1, -1, none, 5);
    RunLog().LogEnd();
    const std::string log = ReadTextFile(RunLog().LogFileName(), "");
    EXPECT_NE(log.find("PreView nm(X:\\t.kvt) f(0) q(-4) t(3) s(-1) n(5)"), std::string::npos) << log;
}

TEST_F(PreViewTest, FirstPlacementThenTheStoredOne)
{
    Open({});
    EXPECT_EQ(win_->geometry(), QRect(320, 180, 1280, 720));
    EXPECT_EQ(win_->windowTitle().toStdString(), "印刷プレビュー");
    win_->setGeometry(100, 50, 900, 600);
    QApplication::processEvents();
    win_->close();
    EXPECT_EQ(Settings.PreViewWin, (WinPlacement{100 * 15, 50 * 15, 900 * 15, 600 * 15, 0}));
    Open({});
    EXPECT_EQ(win_->geometry(), QRect(100, 50, 900, 600));
    // Closed while maximised: the normal rectangle and state 2; the next opening is maximised.
    win_->setWindowState(Qt::WindowMaximized);
    QApplication::processEvents();
    win_->close();
    EXPECT_EQ(Settings.PreViewWin, (WinPlacement{100 * 15, 50 * 15, 900 * 15, 600 * 15, 2}));
    Open({});
    EXPECT_TRUE(win_->windowState().testFlag(Qt::WindowMaximized));
    win_->close();
}

TEST_F(PreViewTest, PagesOfAStartSlot)
{
    const std::vector<int32_t> files = {Picture("a.png", kRed), Picture("b.png", kGreen), Picture("c.png", kBlue),
                                        Picture("d.png", kYellow), Picture("e.png", kCyan)};
    Open(files, 3);
    EXPECT_EQ(win_->PageCount, 2);
    EXPECT_EQ(Label(), "1／2");
    EXPECT_FALSE(win_->cmdBack->isEnabled());
    EXPECT_TRUE(win_->cmdNext->isEnabled());
    EXPECT_EQ(Slot(0), 0xFFFFFFu);
    EXPECT_EQ(Slot(1), 0xFFFFFFu);
    EXPECT_TRUE(Near(Slot(2), kRed));
    EXPECT_TRUE(Near(Slot(3), kGreen));
    EXPECT_EQ(win_->LastJob.StartSlot, 3);
    EXPECT_EQ(win_->LastJob.FirstPage, 1);
    SaveShot(win_.get(), "preview-window");
    QTest::mouseClick(win_->cmdNext, Qt::LeftButton);
    EXPECT_EQ(Label(), "2／2");
    EXPECT_TRUE(Near(Slot(0), kBlue));
    EXPECT_TRUE(Near(Slot(1), kYellow));
    EXPECT_TRUE(Near(Slot(2), kCyan));
    EXPECT_EQ(Slot(3), 0xFFFFFFu);
    EXPECT_EQ(win_->LastJob.StartSlot, 1);
    EXPECT_EQ(win_->LastJob.FirstPage, 2);
    EXPECT_EQ(win_->LastJob.TotalPages, 2);
    EXPECT_EQ(win_->LastJob.FileCount, 5);
    EXPECT_TRUE(win_->cmdBack->isEnabled());
    EXPECT_FALSE(win_->cmdNext->isEnabled());
    SaveShot(win_.get(), "preview-window-page2");
}

TEST_F(PreViewTest, ThumbnailsUnlessHighQuality)
{
    // The files change after their analysis: the normal preview shows the stored thumbnails,
    // so it opened no picture file; high quality reads the files.
    const std::vector<int32_t> files = {Picture("a.png", kRed), Picture("b.png", kRed), Picture("c.png", kRed),
                                        Picture("d.png", kRed), Picture("e.png", kRed)};
    for (const char* name : {"a.png", "b.png"}) {
        QImage img(120, 90, QImage::Format_RGB32);
        img.fill(kBlue);
        ASSERT_TRUE(img.save(QString::fromStdString(x_.Host(std::string("pics\\") + name))));
    }
    Open(files);
    EXPECT_TRUE(Near(Slot(0), kRed));
    QTest::mouseClick(win_->chkQualty, Qt::LeftButton);
    EXPECT_TRUE(win_->chkQualty->isChecked());
    EXPECT_TRUE(Near(Slot(0), kBlue));
    EXPECT_TRUE(Near(Slot(1), kBlue));
    // Clearing waits for the next rebuild.
    QTest::mouseClick(win_->chkQualty, Qt::LeftButton);
    EXPECT_FALSE(win_->chkQualty->isChecked());
    EXPECT_TRUE(Near(Slot(0), kBlue));
    Key(Qt::Key_Right);
    EXPECT_TRUE(Near(Slot(0), kRed)); // page 2's first file, as it was analysed
    Key(Qt::Key_Left);
    EXPECT_TRUE(Near(Slot(0), kRed));
}

TEST_F(PreViewTest, AFileThatIsNoPictureShowsItsIcon)
{
    x_.Dir("pics");
    WriteText(x_.Host("pics\\readme.txt"), "hello");
    const int32_t text = FL_AddFile(x_.Win("pics\\readme.txt"));
    ASSERT_GE(text, 0);
    Open({text, Picture("a.png", kRed)});
    EXPECT_TRUE(Near(Slot(1), kRed));
    // The icon, 32 x 32, fitted into the first frame: something other than the paper there.
    int32_t inked = 0;
    for (double y = 14; y < 128; y += 2)
        for (double x = 14; x < 100; x += 2) inked += At(x, y) != 0xFFFFFFu;
    EXPECT_GT(inked, 100);
    SaveShot(win_.get(), "preview-icon");
}

TEST_F(PreViewTest, PagingKeysBeepAtTheEnds)
{
    std::vector<int32_t> files;
    for (int i = 0; i < 10; ++i) files.push_back(Picture("p" + std::to_string(i) + ".png", kRed));
    Open(files); // 3 pages of 4
    ASSERT_EQ(win_->PageCount, 3);
    Key(Qt::Key_Left);
    EXPECT_EQ(beeper_.Count(), 1);
    EXPECT_EQ(win_->CurrentPage, 0);
    Key(Qt::Key_Right);
    EXPECT_EQ(win_->CurrentPage, 1);
    EXPECT_EQ(Label(), "2／3");
    Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(win_->CurrentPage, 2);
    Key(Qt::Key_Right);
    EXPECT_EQ(beeper_.Count(), 2);
    EXPECT_EQ(win_->CurrentPage, 2);
    Key(Qt::Key_Left);
    EXPECT_EQ(win_->CurrentPage, 1);
    Key(Qt::Key_Right);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(win_->CurrentPage, 0);
    EXPECT_EQ(Label(), "1／3");
    // The keys reach the window also after a button had the focus.
    QTest::mouseClick(win_->cmdNext, Qt::LeftButton);
    QTest::keyClick(win_->cmdNext, Qt::Key_Right);
    EXPECT_EQ(win_->CurrentPage, 2);
}

TEST_F(PreViewTest, ScrollingByKeysAndWheel)
{
    Open({Picture("a.png", kRed)});
    QScrollBar* bar = win_->vscBar;
    const int panel = win_->picPanel->height();
    ASSERT_EQ(panel, 720 - win_->picCtrl->height());
    ASSERT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->maximum(), win_->picPreView->Height() - panel);
    const int small = panel / 10, large = panel;
    EXPECT_EQ(bar->singleStep(), small);
    EXPECT_EQ(bar->pageStep(), large);
    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        int value;
    };
    const Step steps[] = {{Qt::Key_Down, Qt::NoModifier, small},
                          {Qt::Key_Down, Qt::ShiftModifier, small + large},
                          {Qt::Key_PageDown, Qt::NoModifier, bar->maximum()}, // capped at the end
                          {Qt::Key_Up, Qt::NoModifier, bar->maximum() - small},
                          {Qt::Key_PageUp, Qt::NoModifier, bar->maximum() - small - large},
                          {Qt::Key_Up, Qt::ShiftModifier, 0}};
    for (const Step& s : steps) {
        Key(s.key, s.mods);
        EXPECT_EQ(bar->value(), s.value) << s.key;
        EXPECT_EQ(win_->picPreView->y(), -s.value);
    }
    // One notch of the wheel over the page, then over the bar.
    auto wheel = [](QWidget* w, int delta) {
        QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    };
    wheel(win_->picPreView, -120);
    EXPECT_EQ(bar->value(), small);
    wheel(bar, -120);
    EXPECT_EQ(bar->value(), 2 * small);
    wheel(win_->picPreView, 120);
    EXPECT_EQ(bar->value(), small);
    // After closing and opening again the wheel still scrolls.
    win_->close();
    Open({});
    bar->setValue(0);
    wheel(win_->picPreView, -120);
    EXPECT_EQ(bar->value(), small);
}

TEST_F(PreViewTest, APageNoTallerThanThePanelDisablesTheBar)
{
    WriteText(x_.Host("wide.kvt"),
                          "PrinterTemplate\r\nname=横\r\npapersize=A4\r\norientation=2\r\nphotonumbers=1\r\n"
                          "photo0.area=20,20,257,170\r\nendtemplate\r\n");
    Settings.PreViewWin = WinPlacement{0, 0, 400 * 15, 700 * 15, 0};
    Open({Picture("a.png", kGreen)}, 1, "wide.kvt");
    EXPECT_LE(win_->picPreView->Height(), win_->picPanel->height());
    EXPECT_FALSE(win_->vscBar->isEnabled());
    EXPECT_EQ(win_->vscBar->value(), 0);
    EXPECT_EQ(win_->picPreView->y(), 0);
    Key(Qt::Key_Down);
    EXPECT_EQ(win_->vscBar->value(), 0);
    SaveShot(win_.get(), "preview-landscape");
}

TEST_F(PreViewTest, PrintingThePageOnShow)
{
    const std::vector<int32_t> files = {Picture("a.png", kRed), Picture("b.png", kGreen), Picture("c.png", kBlue),
                                        Picture("d.png", kYellow), Picture("e.png", kCyan)};
    win_->Prepare(x_.Win("four.kvt"), 3, 2, -3, 3, 2, 9, files, 5);
    win_->show();
    QApplication::processEvents();
    QTest::mouseClick(win_->cmdNext, Qt::LeftButton);
    printers_.Backend().Calls.clear();
    // No: nothing printed, nothing stored.
    box_.Answer(platform::vbNo);
    QTest::mouseClick(win_->cmdPrintPage, Qt::LeftButton);
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "表示中のページを印刷します。宜しいですか？");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbYesNo);
    EXPECT_EQ(box_.Calls()[0].title, "");
    EXPECT_TRUE(printers_.CallsOf("image").empty());
    EXPECT_EQ(Settings.Printer.PTempFileName, "");
    // Yes: page 2 printed at full size with its own number and the page count.
    box_.Answer(platform::vbYes);
    QTest::mouseClick(win_->cmdPrintPage, Qt::LeftButton);
    std::vector<std::string> texts;
    for (const PrinterCall& c : printers_.CallsOf("text")) texts.push_back(c.Text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "2頁"), texts.end()) << ::testing::PrintToString(texts);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "全2頁"), texts.end());
    const std::vector<PrinterCall> images = printers_.CallsOf("image");
    ASSERT_EQ(images.size(), 3u);
    // The file itself, not its thumbnail: cropped to the turned frame (118 x 90), then turned.
    EXPECT_EQ(images[0].ImageWidth, 90);
    EXPECT_EQ(images[0].ImageHeight, 118);
    EXPECT_TRUE(printers_.CallsOf("newpage").empty());
    EXPECT_EQ(win_->LastJob.Copies, 2);
    EXPECT_EQ(win_->LastJob.Quality, -3);
    EXPECT_EQ(win_->LastJob.PaperCode, 9);
    EXPECT_EQ(Settings.Printer.AutoRotation, 3);
    EXPECT_EQ(Settings.Printer.FittMode, 2);
    EXPECT_EQ(Settings.Printer.PTempFileName, x_.Win("four.kvt"));
    EXPECT_EQ(Settings.Printer.PrintQuality, -3);
    EXPECT_EQ(Settings.Printer.PaperSize, 9);
    EXPECT_EQ(Label(), "2／2"); // the page on show stays
}

TEST_F(PreViewTest, SettingsAreStoredAlsoWhenThePrinterFails)
{
    Open({Picture("a.png", kRed)});
    printers_.Backend().Scripts()[0].CannotOpen = true;
    SetPrinterBackend(&printers_.Backend());
    printers_.Backend().Calls.clear();
    box_.Answer(platform::vbYes);
    QTest::mouseClick(win_->cmdPrintPage, Qt::LeftButton);
    EXPECT_TRUE(printers_.CallsOf("image").empty());
    EXPECT_EQ(Settings.Printer.PTempFileName, x_.Win("four.kvt"));
}

TEST_F(PreViewTest, APrintedPageThatDoesNotReachThePrinterIsTold)
{
    Open({Picture("a.png", kRed)});
    box_.Answer(platform::vbYes);
    // The queue refuses jobs (cupsreject): the page is no print, and the user is told.
    printers_.Backend().Scripts()[0].RefusesJobs = true;
    QTest::mouseClick(win_->cmdPrintPage, Qt::LeftButton);
    ASSERT_EQ(box_.Calls().size(), 2u);
    EXPECT_EQ(box_.Calls()[1].text, "プリンタが正しく設定されているか確かめて下さい。");
    EXPECT_EQ(box_.Calls()[1].style, platform::vbOKOnly);
    EXPECT_EQ(printers_.Backend().Scripts()[0].Jobs, 0);
    // Paused, the queue would hold the page: the user is asked first. Declined, no job and
    // nothing more told; sent all the same, a print.
    printers_.Backend().Scripts()[0].RefusesJobs = false;
    printers_.Backend().Scripts()[0].Paused = true;
    printers_.Backend().Scripts()[0].Message = "jammed at tray 2";
    const std::string question = "プリンタが正しく設定されているか確かめて下さい。\n\nOffice: jammed at tray 2\n\n"
                                 "プリンタは停止中です。印刷はプリンタが再開されるまでキューで待機します。このまま印刷しますか？";
    box_.Answer(platform::vbYes);
    box_.Answer(platform::vbNo);
    QTest::mouseClick(win_->cmdPrintPage, Qt::LeftButton);
    ASSERT_EQ(box_.Calls().size(), 4u);
    EXPECT_EQ(box_.Calls()[3].text, question);
    EXPECT_EQ(printers_.Backend().Scripts()[0].Jobs, 0);
    box_.Answer(platform::vbYes);
    box_.Answer(platform::vbYes);
    QTest::mouseClick(win_->cmdPrintPage, Qt::LeftButton);
    ASSERT_EQ(box_.Calls().size(), 6u);
    EXPECT_EQ(box_.Calls()[5].text, question);
    EXPECT_EQ(printers_.Backend().Scripts()[0].Jobs, 1);
    // The queue deleted, with no printer opened since: the page finds none, and is told why.
    const ScriptedPrinter office = printers_.Backend().Scripts()[0];
    printers_.Backend().Scripts().clear();
    SetPrinterBackend(&printers_.Backend());
    box_.Answer(platform::vbYes);
    QTest::mouseClick(win_->cmdPrintPage, Qt::LeftButton);
    ASSERT_EQ(box_.Calls().size(), 8u);
    EXPECT_EQ(box_.Calls()[7].text,
              "プリンタが正しく設定されているか確かめて下さい。\n\nOffice: このプリンタは印刷サービスに登録されていません。");
    printers_.Backend().Scripts().push_back(office);
    win_->close();
}

TEST_F(PreViewTest, AtItsSmallestWidthTheScrollBarStaysInTheWindow)
{
    Open({Picture("a.png", kRed)});
    win_->resize(900, 500);
    QApplication::processEvents();
    win_->resize(win_->minimumWidth(), 500);
    QApplication::processEvents();
    EXPECT_EQ(win_->width(), 520);
    EXPECT_EQ(win_->picPanel->width(), 520);
    EXPECT_EQ(win_->vscBar->geometry().right(), 519);
    EXPECT_EQ(win_->picPreView->Width(), 520 - win_->vscBar->width());
    win_->close();
}

TEST(PreViewPlacement, TheFrameLiesInTheFreeAreaOfTheScreen)
{
    // A screen of 1366 x 768 with a panel of 32 pixels at the top; frames of 4 pixels with a
    // title bar of 28.
    const QRect area(0, 32, 1366, 736);
    const QMargins frame(4, 28, 4, 4);
    const QSize minimum(520, 160);
    struct Case {
        const char* what;
        QRect client;
        QMargins frame;
        QRect placed; // the frame
    };
    const Case cases[] = {
        {"inside stays", QRect(100, 200, 600, 400), frame, QRect(96, 172, 608, 432)},
        {"the client at the screen's top: the title bar comes down", QRect(50, 0, 600, 400), frame,
         QRect(46, 32, 608, 432)},
        {"taller than the free area: cut to it", QRect(0, 0, 800, 768), frame, QRect(0, 32, 808, 736)},
        {"off to the right and below", QRect(2000, 1500, 600, 400), frame, QRect(758, 336, 608, 432)},
        {"smaller than the smallest", QRect(10, 100, 100, 20), frame, QRect(6, 72, 528, 192)},
        {"no frame known yet", QRect(50, 0, 600, 400), QMargins(), QRect(50, 32, 600, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PlaceFrameInArea(c.client, c.frame, area, minimum), c.placed);
    }
}

TEST_F(PreViewTest, TheModalWindowClosesWithEscape)
{
    const std::vector<int32_t> files = {Picture("a.png", kRed)};
    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = win_->isVisible() && Label() == "1／1";
        QTest::keyClick(win_.get(), Qt::Key_Escape);
    });
    win_->PreView(x_.Win("four.kvt"), 0, 0, -4, 1, 1, -1, files, 1);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(win_->isVisible());
    EXPECT_TRUE(win_->Closing);
    EXPECT_GE(Settings.PreViewWin.Width, 0);
}

TEST_F(PreViewTest, ListsOf32768FilesOrMorePageToTheirEnd)
{
    // 40,001 entries of the same picture, four to a page from slot 1: 10,001 pages.
    const std::vector<int32_t> files(40001, Picture("a.png", kRed));
    Open(files);
    EXPECT_EQ(win_->PageCount, 10001);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(win_->CurrentPage, 10000);
    EXPECT_EQ(Label(), "10001／10001");
    EXPECT_EQ(win_->LastJob.FirstPage, 10001);
    EXPECT_TRUE(Near(Slot(0), kRed));
    EXPECT_EQ(Slot(1), 0xFFFFFFu);
}

TEST_F(PreViewTest, AReopenedWindowShowsItsOwnJob)
{
    WriteText(x_.Host("one.kvt"), "PrinterTemplate\r\nname=一枚\r\npapersize=A4\r\nunit=mm\r\nphotonumbers=1\r\n"
                                  "photo0.area=20,20,170,250\r\nendtemplate\r\n");
    const std::vector<int32_t> files = {Picture("a.png", kRed), Picture("b.png", kGreen), Picture("c.png", kBlue),
                                        Picture("d.png", kYellow), Picture("e.png", kCyan)};
    Open(files, 1);
    EXPECT_EQ(Label(), "1／2");
    EXPECT_TRUE(Near(Slot(0), kRed));
    win_->close();
    // Back in the dialog another template is chosen, with the same placement of the window.
    Open({files[1], files[2], files[3], files[4]}, 1, "one.kvt");
    EXPECT_EQ(Label(), "1／4");
    EXPECT_EQ(win_->LastJob.TemplatePath, x_.Win("one.kvt"));
    EXPECT_TRUE(Near(At(105, 145), kGreen));
    EXPECT_EQ(Slot(1), 0xFFFFFFu); // one frame over the page: nothing of the four slots left over
    SaveShot(win_.get(), "preview-reopened");
    // The page printed from there is the one on show.
    printers_.Backend().Calls.clear();
    box_.Answer(platform::vbYes);
    QTest::mouseClick(win_->cmdPrintPage, Qt::LeftButton);
    ASSERT_EQ(printers_.CallsOf("image").size(), 1u);
    EXPECT_EQ(Settings.Printer.PTempFileName, x_.Win("one.kvt"));
    win_->close();
}

TEST_F(PreViewTest, TheWindowKeepsItsBarAndAPageAndStaysOnTheScreen)
{
    // A placement stored far off the screen and too small to use.
    Settings.PreViewWin = WinPlacement{5000 * 15, 4000 * 15, 120 * 15, 30 * 15, 0};
    Open({Picture("a.png", kRed)});
    const QRect g = win_->frameGeometry();
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
    EXPECT_GE(g.width(), win_->picCtrl->width());
    EXPECT_GT(win_->picPanel->height(), 100);
    for (QWidget* w : {static_cast<QWidget*>(win_->cmdExit), static_cast<QWidget*>(win_->cmdPrintPage),
                       static_cast<QWidget*>(win_->cmdNext)})
        EXPECT_TRUE(win_->rect().contains(QRect(w->mapTo(win_.get(), QPoint(0, 0)), w->size())));
    SaveShot(win_.get(), "preview-smallest");
    // The window cannot be made smaller than that, and what is stored opens as it was.
    win_->resize(120, 30);
    QApplication::processEvents();
    EXPECT_EQ(win_->size(), win_->minimumSize());
    win_->close();
    const WinPlacement stored = Settings.PreViewWin;
    EXPECT_EQ(stored.Width, win_->minimumWidth() * 15);
    Open({});
    EXPECT_EQ(win_->size(), win_->minimumSize());
    // A placement larger than the screen is cut to the screen.
    win_->close();
    Settings.PreViewWin = WinPlacement{-300 * 15, -200 * 15, 4000 * 15, 3000 * 15, 0};
    Open({});
    EXPECT_EQ(win_->frameGeometry(), QRect(0, 0, 1920, 1080)); // the frame on the screen
    win_->close();
}
