// The main window's dialog and tool commands: what each hands its dialog (recording fakes in
// the entry points), what it does with the answer, the keyword, memo and title editors over
// the catalogue, the file-type and program lists, refresh, help and the support page.
#include "MainWinTestSupport.h"

#include "DialogEntriesTestSupport.h"
#include "KavrelCommandSeams.h"
#include "Printers.h"
#include "XdgFixture.h"
#include "fomPicTypeList.h"
#include "fomProgramList.h"
#include "fomTextEditer.h"
#include "fomTextInput.h"
#include "modFileListCtrl.h"
#include "modHelpCtrl.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <functional>

using namespace mainwin_test;

namespace {

// Notes the calls the window makes to its panes and does nothing else, so tests can check which
// were made and how many.
struct PanesSpy : IKavrelPanes {
    std::vector<std::string> calls;
    void ReloadPicList() override { calls.push_back("ReloadPicList"); }
    void OpenPropaty(int32_t FID) override { calls.push_back("OpenPropaty(" + std::to_string(FID) + ")"); }
};

std::vector<int32_t> Keys(int32_t fid)
{
    FileInfoRec rec;
    FL_GetInfo(rec, fid);
    // KeyCount, not the array's length, says how many keywords are valid; PutInfo sizes the array
    // one larger than its list.
    return std::vector<int32_t>(rec.KeyIDs.Items.begin(), rec.KeyIDs.Items.begin() + rec.KeyCount);
}

void PutInfo(int32_t fid, std::vector<int32_t> keys, const std::string& memo = "")
{
    FileInfoRec rec;
    FL_GetInfo(rec, fid);
    rec.KeyCount = static_cast<int32_t>(keys.size());
    // std::copy writes into elements that already exist and does not grow the array, so the room
    // is made first. The title keeps the value read, but the memo is overwritten, and leaving out
    // the argument clears it.
    rec.KeyIDs.ReDim(keys.size() + 1);
    std::copy(keys.begin(), keys.end(), rec.KeyIDs.Items.begin());
    rec.FileMemo = memo;
    FL_SetInfo(rec);
}

// The date is read from the file's own record, not from its information record, so it can still be
// checked once the information record has been removed.
double UpdDate(int32_t fid)
{
    FileRec rec;
    FL_GetRec(rec, fid);
    return rec.UpdDate;
}

} // namespace

class DialogCommands : public MainWinTest {
protected:
    void SetUp() override
    {
        MainWinTest::SetUp();
        if (HasFatalFailure()) return;
        W().SetPanes(&panes_);
    }
    void TearDown() override
    {
        // The entry points are one shared table, so it is emptied here; otherwise a later test's
        // window would find dialogs that this test had filled in.
        DialogEntries() = DialogEntryPoints{};
        MainWinTest::TearDown();
    }

    // Lists a folder of three pictures and returns their ids in list order: fids[0] is "a b.png",
    // fids[1] c.png and fids[2] d.png. Tests rely on that order when they check names.
    std::vector<int32_t> ShowThree()
    {
        const int32_t did = Folder("cmd");
        Picture("cmd\\a b.png", 8, 6, qRgb(200, 0, 0), qRgb(0, 0, 200));
        Picture("cmd\\c.png", 8, 6, qRgb(0, 200, 0), qRgb(0, 0, 200));
        Picture("cmd\\d.png", 8, 6, qRgb(0, 0, 200), qRgb(200, 200, 0));
        W().MenuInit();
        W().ctlPicList->AddDir(did);
        W().ctlPicList->YoyakuClear();
        std::vector<int32_t> fids;
        W().ctlPicList->ViewList(fids);
        return fids;
    }
    void Select(const std::vector<int32_t>& fids)
    {
        W().ctlPicList->AllSelect(false);
        for (int32_t f : fids) W().ctlPicList->SetSel(f, true);
    }
    // Reads the count held by the list's item, not the catalogue's. The two differ until the item
    // is refreshed, which is how tests see whether a refresh took place. The file must be in the
    // list.
    int32_t ItemKeyCount(int32_t fid) { return W().ctlPicList->Item(W().ctlPicList->FindItem(fid)).KeyCount; }

    PanesSpy panes_;
};

// ====================================================================== entry points

TEST_F(DialogCommands, AnEmptyEntryLeavesItsItemAndButtonDisabled)
{
    WindowFor(800, 600);
    const std::vector<QAction*> items = {
        W().mnuEditFileSearch, W().mnuPopupFileSearch, W().mnuPopup2FileSearch, W().mnuEditSearch, W().mnuPopupSearch,
        W().mnuPopup2Search,   W().mnuEditPicSearch,   W().mnuPopupPicSearch,   W().mnuFileKeyEdit, W().mnuPopupKeyWord,
        W().mnuToolKeyWord,    W().mnuToolRename,      W().mnuToolPicConv,      W().mnuToolHtml,    W().mnuFilePrint,
        W().mnuFilePrintSetup, W().mnuToolOption,      W().mnuVersion};
    for (QAction* a : items) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    {
        // The inner block limits how long the fakes stay installed. After it the entry points are
        // empty again, which the last part of the test needs.
        DialogFakes fakes;
        QTest::mouseClick(W().cmdButton[5], Qt::LeftButton); // file search
        EXPECT_TRUE(fakes.calls.empty()) << "filled after the window was made: not yet enabled";
        // Opening the menu looks again.
        emit W().mnuTool->aboutToShow();
        for (QAction* a : items) EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        QTest::mouseClick(W().cmdButton[5], Qt::LeftButton);
        QTest::mouseClick(W().cmdButton[6], Qt::LeftButton);
        EXPECT_EQ(fakes.calls, (std::vector<std::string>{"FileSearch", "KeySearch"}));
    }
    // Entry points filled right after the window was made count once the event loop runs.
    {
        // This window is made while the entry points are still empty, and its look at them is put
        // off to the event loop. So the items stay disabled until processEvents and are enabled
        // after it, with no menu opened.
        fomKavrel fresh;
        DialogFakes fakes;
        EXPECT_FALSE(fresh.mnuToolRename->isEnabled());
        QApplication::processEvents();
        EXPECT_TRUE(fresh.mnuToolRename->isEnabled());
        EXPECT_TRUE(fresh.mnuVersion->isEnabled());
    }
    // The fakes are gone by now. Looking again has to disable the items too, not just enable them.
    W().UpdateDialogItems();
    for (QAction* a : items) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // The memo editor, the lists and help need no entry point.
    for (QAction* a : {W().mnuFileMemoEdit, W().mnuToolPicType, W().mnuToolProgram, W().mnuHelpTopic, W().mnuHelpSuport})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
}

TEST_F(DialogCommands, EveryItemReachesItsDialog)
{
    DialogFakes fakes;
    // The fakes were filled after the window was made, so the items are still disabled, and a
    // disabled action does not trigger. The window has to look again first.
    W().UpdateDialogItems();
    const std::pair<QAction*, const char*> cases[] = {
        {W().mnuEditFileSearch, "FileSearch"}, {W().mnuPopupFileSearch, "FileSearch"}, {W().mnuPopup2FileSearch, "FileSearch"},
        {W().mnuEditSearch, "KeySearch"},      {W().mnuPopupSearch, "KeySearch"},      {W().mnuPopup2Search, "KeySearch"},
        {W().mnuFilePrintSetup, "PrintSetup"}, {W().mnuVersion, "Version"},
    };
    for (const auto& [item, call] : cases) {
        // Clearing the log for each item makes the comparison prove one call per trigger, with no
        // second dialog.
        fakes.calls.clear();
        item->trigger();
        EXPECT_EQ(fakes.calls, (std::vector<std::string>{call})) << item->objectName().toStdString();
    }
}

// ====================================================================== tools over the shown and selected files

TEST_F(DialogCommands, ToolsTakeTheShownAndTheSelectedFiles)
{
    DialogFakes fakes;
    W().UpdateDialogItems();
    struct Case {
        QAction* item;
        const char* name;
        // Whether the picture list must be reloaded once the dialog has done its work: so for
        // Rename and PicConv, not for HtmlMake and PrintOut.
        bool reloads;
    };
    const Case cases[] = {{W().mnuToolRename, "Rename", true},
                          {W().mnuToolPicConv, "PicConv", true},
                          {W().mnuToolHtml, "HtmlMake", false},
                          {W().mnuFilePrint, "PrintOut", false}};
    // Nothing shown, nothing selected.
    for (const Case& c : cases) c.item->trigger();
    // One warning for each of the four commands. The check comes before the dialog, so no fake has
    // been called.
    ASSERT_EQ(box_.Calls().size(), 4u);
    for (const auto& call : box_.Calls()) {
        EXPECT_EQ(call.text, "ファイルが表示されていません。");
        EXPECT_EQ(call.style, platform::vbExclamation);
    }
    EXPECT_TRUE(fakes.calls.empty());

    const auto fids = ShowThree();
    Select({fids[2]});
    for (const Case& c : cases) {
        // Zero and 2 are both successful results; -1 is a cancelled dialog. A reload is due for 0
        // as well, so the command must test for result >= 0 and not for a positive count.
        for (int32_t result : {0, 2, -1}) {
            fakes.calls.clear();
            panes_.calls.clear();
            fakes.result = result;
            c.item->trigger();
            EXPECT_EQ(fakes.calls, (std::vector<std::string>{std::string(c.name) + "(shown 3, selected 1)"})) << c.name;
            EXPECT_EQ(fakes.shown, fids);
            EXPECT_EQ(fakes.selected, (std::vector<int32_t>{fids[2]}));
            // Rename gives 1, 1 and 0 reloads for the three results; HtmlMake gives 0 for all
            // three.
            EXPECT_EQ(panes_.calls.size(), c.reloads && result >= 0 ? 1u : 0u) << c.name << " " << result;
        }
    }
    EXPECT_EQ(box_.Calls().size(), 4u);
}

TEST_F(DialogCommands, PrintingChecksThePrinterFirst)
{
    DialogFakes fakes;
    W().UpdateDialogItems();
    fakes.printer = "";
    // Nothing is shown at this point, yet the message is about the printer: that check comes
    // before the one for shown files.
    W().mnuFilePrint->trigger();
    ShowThree();
    W().mnuFilePrint->trigger();
    ASSERT_EQ(box_.Calls().size(), 2u);
    for (const auto& call : box_.Calls()) {
        EXPECT_EQ(call.text, "プリンタが正しく設定されているか確かめて下さい。");
        EXPECT_EQ(call.style, platform::vbOKOnly);
    }
    EXPECT_TRUE(fakes.calls.empty());
    // Without a printer entry point, the desktop's default printer is asked.
    DialogEntries().CurrentPrinterName = nullptr;
    platform::FakePrinters printers("");
    platform::PrinterList* old = platform::SetPrinters(&printers);
    W().mnuFilePrint->trigger();
    EXPECT_EQ(box_.Calls().size(), 3u);
    printers.SetCurrent("Office");
    W().mnuFilePrint->trigger();
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"PrintOut(shown 3, selected 0)"}));
    // The fake list is a local object, so it must not stay installed after the test. Null is
    // passed if the remembered list is that same object.
    platform::SetPrinters(old == &printers ? nullptr : old);
}

TEST_F(DialogCommands, PictureSearchTakesTheSelectedPictures)
{
    DialogFakes fakes;
    W().UpdateDialogItems();
    const auto fids = ShowThree();
    // Only the first and third pictures get picture information. The second is selected too but is
    // left out of the search without a message, so the dialog receives two of three.
    FL_PicAnalize(fids[0]);
    FL_PicAnalize(fids[2]);
    Select(fids);
    W().mnuEditPicSearch->trigger();
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"PicSearch(2)"}));
    EXPECT_EQ(fakes.selected, (std::vector<int32_t>{fids[0], fids[2]}));
    // Only a file without picture information; then nothing selected.
    for (const std::vector<int32_t>& sel : {std::vector<int32_t>{fids[1]}, std::vector<int32_t>{}}) {
        Select(sel);
        W().mnuPopupPicSearch->trigger();
    }
    EXPECT_EQ(fakes.calls.size(), 1u);
    ASSERT_EQ(box_.Calls().size(), 2u);
    EXPECT_EQ(box_.Calls()[0].text, "画像ファイルが選択されていません。");
    EXPECT_EQ(box_.Calls()[1].style, platform::vbExclamation);
}

// ====================================================================== keywords, memo, title

TEST_F(DialogCommands, KeywordsOfTheSelectionReplacedOrAdded)
{
    DialogFakes fakes;
    W().UpdateDialogItems();
    const auto fids = ShowThree();
    PutInfo(fids[0], {3, 1});
    PutInfo(fids[1], {1, 5}, "memo");
    Select(fids);
    // The clock moves on a day, so a date written from now on differs from the one the files got
    // when they were added.
    clock_.Advance(86400000);
    const double now = FL_Now();

    // Replace with nothing: every keyword goes; a file without memo and title loses its record.
    fakes.keysOut = {};
    fakes.result = 0;
    W().mnuFileKeyEdit->trigger();
    // The dialog gets the keywords of all selected files merged, without repeats and in ascending
    // order: {3, 1}, {1, 5} and an empty list give {1, 3, 5}.
    EXPECT_EQ(fakes.keysIn, (std::vector<int32_t>{1, 3, 5}));
    EXPECT_EQ(fakes.keyTitle, "3 個のファイル");
    EXPECT_EQ(FL_InfoIndex(fids[0]), -1);
    EXPECT_TRUE(Keys(fids[1]).empty());
    FileInfoRec rec;
    EXPECT_EQ(FL_GetInfo(rec, fids[1]), 1);
    EXPECT_EQ(rec.FileMemo, "memo");
    // Replacing stamps each selected file, even fids[2], which had no keywords to lose. Adding,
    // further down, stamps only a file that gained one.
    for (int32_t f : fids) EXPECT_EQ(UpdDate(f), now);

    // Add: only what a file lacks, in the dialog's order; a file that gains nothing is untouched.
    PutInfo(fids[0], {3});
    PutInfo(fids[1], {5, 7, 3});
    Select({fids[0], fids[1]});
    clock_.Advance(86400000);
    const double later = FL_Now();
    fakes.keysOut = {5, 3, 7};
    // The result selects the mode: 0 replaced the keywords above, 1 adds to them, and a negative
    // value means cancelled.
    fakes.result = 1;
    W().mnuPopupKeyWord->trigger();
    EXPECT_EQ(fakes.keysIn, (std::vector<int32_t>{3, 5, 7}));
    // The dialog returned {5, 3, 7}. The file has 3 already, so 5 and 7 are appended in that
    // order. The other file holds all three and keeps its own order, 5, 7, 3.
    EXPECT_EQ(Keys(fids[0]), (std::vector<int32_t>{3, 5, 7}));
    EXPECT_EQ(Keys(fids[1]), (std::vector<int32_t>{5, 7, 3}));
    EXPECT_EQ(UpdDate(fids[0]), later);
    // Still the date of the replacement a day earlier: neither PutInfo nor the add that changed
    // nothing has moved it.
    EXPECT_EQ(UpdDate(fids[1]), now);
    EXPECT_EQ(ItemKeyCount(fids[0]), 3) << "the item redrawn with its marks";

    // One file: its name as title; cancelled: nothing changes.
    Select({fids[0]});
    fakes.result = -1;
    W().Commands()->EditKeyWords();
    EXPECT_EQ(fakes.keyTitle, "a b.png");
    EXPECT_EQ(Keys(fids[0]), (std::vector<int32_t>{3, 5, 7}));
    EXPECT_EQ(UpdDate(fids[0]), later);
    // No selection: no dialog.
    Select({});
    fakes.calls.clear();
    W().mnuFileKeyEdit->trigger();
    EXPECT_TRUE(fakes.calls.empty());
}

TEST_F(DialogCommands, MemoEditorOfTheCurrentFile)
{
    const auto fids = ShowThree();
    W().ctlPicList->SetCrntFID(fids[0]);
    clock_.Advance(3600000);
    std::string caption;
    // The handler is set up before the trigger, because the trigger does not return until the
    // modal dialog has closed. The handler therefore has to close the dialog itself.
    OnModal([&](QWidget* w) {
        auto* dlg = dynamic_cast<fomTextEditer*>(w);
        ASSERT_NE(dlg, nullptr);
        caption = dlg->windowTitle().toStdString();
        SaveShot(dlg, "mainwin-memo");
        dlg->txtText->setPlainText(QStringLiteral("海の写真"));
        dlg->cmdOK->click();
    });
    W().mnuFileMemoEdit->trigger();
    EXPECT_EQ(caption, "メモの編集 - a b.png");
    FileInfoRec rec;
    ASSERT_EQ(FL_GetInfo(rec, fids[0]), 1);
    EXPECT_EQ(rec.FileMemo, "海の写真");
    EXPECT_EQ(UpdDate(fids[0]), FL_Now());
    // The list's item carries its own memo mark, so this shows that the item was refreshed as well
    // as the catalogue.
    EXPECT_NE(W().ctlPicList->Item(W().ctlPicList->FindItem(fids[0])).MemoFlg, 0);

    // Cancelled: the memo stays.
    OnModal([](QWidget* w) { dynamic_cast<fomTextEditer*>(w)->reject(); });
    W().mnuPopupMemo->trigger();
    FL_GetInfo(rec, fids[0]);
    EXPECT_EQ(rec.FileMemo, "海の写真");
}

TEST_F(DialogCommands, TitleEditorOffersTheNameWhenThereIsNoTitle)
{
    const auto fids = ShowThree();
    // The title editor works on the current file; no selection is made in this test.
    W().ctlPicList->SetCrntFID(fids[1]);
    std::string caption, prompt, offered;
    OnModal([&](QWidget* w) {
        auto* dlg = dynamic_cast<fomTextInput*>(w);
        ASSERT_NE(dlg, nullptr);
        caption = dlg->windowTitle().toStdString();
        prompt = dlg->lblMes->text().toStdString();
        offered = dlg->txtText->text().toStdString();
        SaveShot(dlg, "mainwin-title");
        // The offered name is confirmed without a change and still becomes a stored title, as the
        // checks below show. Until then it was only a suggestion.
        dlg->cmdExit->click();
    });
    W().Commands()->EditTitle();
    EXPECT_EQ(caption, "タイトルの編集");
    EXPECT_EQ(prompt, "\"c.png\" のタイトルを入力して下さい。");
    EXPECT_EQ(offered, "c.png");
    FileInfoRec rec;
    ASSERT_EQ(FL_GetInfo(rec, fids[1]), 1);
    EXPECT_EQ(rec.FileTitle, "c.png");
    EXPECT_EQ(W().ctlPicList->Item(W().ctlPicList->FindItem(fids[1])).TitleText, "c.png");

    // The stored title is offered next time; an empty entry clears it (and the empty record goes).
    OnModal([&](QWidget* w) {
        auto* dlg = dynamic_cast<fomTextInput*>(w);
        offered = dlg->txtText->text().toStdString();
        dlg->txtText->clear();
        dlg->cmdExit->click();
    });
    W().Commands()->EditTitle();
    EXPECT_EQ(offered, "c.png");
    // The title was all this record held, so clearing it removes the record and the lookup gives
    // -1.
    EXPECT_EQ(FL_InfoIndex(fids[1]), -1);
    // Nothing current: nothing opens.
    W().ctlPicList->DelAll();
    W().Commands()->EditTitle();
    W().Commands()->EditMemo();
}

// ====================================================================== setup, options, lists

TEST_F(DialogCommands, KeywordSetupAndOptionsRefreshOnlyWhenTheyChangedSomething)
{
    DialogFakes fakes;
    W().UpdateDialogItems();
    const auto fids = ShowThree();
    // Written straight to the catalogue, so the list's item still shows 0 keywords. It catches up
    // when the command refreshes the marks.
    PutInfo(fids[0], {4, 9});
    ASSERT_EQ(ItemKeyCount(fids[0]), 0);
    fakes.result = 0;
    W().mnuToolKeyWord->trigger();
    EXPECT_EQ(ItemKeyCount(fids[0]), 0) << "no keyword deleted: the marks are not read again";
    // The result is the number of keywords deleted. With 2 the marks are read again, and the item
    // shows the two keywords stored above.
    fakes.result = 2;
    W().mnuToolKeyWord->trigger();
    EXPECT_EQ(ItemKeyCount(fids[0]), 2);

    int rebuilds = 0;
    QObject::connect(W().ctlPicList, &ctlPicList::InitPList, [&] { ++rebuilds; });
    fakes.result = -1;
    W().mnuToolOption->trigger();
    EXPECT_EQ(rebuilds, 0);
    // For the options 0 already means accepted and rebuilds the list, unlike the keyword setup,
    // where 0 means that nothing was deleted.
    fakes.result = 0;
    W().mnuToolOption->trigger();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"KeyWordSetup", "KeyWordSetup", "Setup", "Setup"}));
}

TEST_F(DialogCommands, FileTypeAndProgramListsOpenModal)
{
    std::vector<std::string> opened;
    for (QAction* item : {W().mnuToolPicType, W().mnuToolProgram}) {
        OnModal([&](QWidget* w) {
            // The class name is noted first and then overwritten for the two expected dialogs. An
            // unexpected window leaves its name in the result, where the comparison shows it.
            opened.push_back(w->metaObject()->className());
            if (auto* t = dynamic_cast<fomPicTypeList*>(w)) {
                opened.back() = "fomPicTypeList";
                t->cmdExit->click();
            } else if (auto* p = dynamic_cast<fomProgramList*>(w)) {
                opened.back() = "fomProgramList";
                p->cmdExit->click();
            } else {
                // Any other window is closed as well, since the trigger would otherwise not return
                // from its modal loop.
                w->close();
            }
        });
        item->trigger();
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"fomPicTypeList", "fomProgramList"}));
}

// ====================================================================== refresh, help, support

TEST_F(DialogCommands, RefreshOnlyWithAFocusedPane)
{
    WindowFor(800, 600);
    // The label is allowed to take the focus, so that something other than a pane holds it when F5
    // arrives.
    W().lblDirName->setFocusPolicy(Qt::StrongFocus);
    W().lblDirName->setFocus();
    QTest::keyClick(&W(), Qt::Key_F5);
    W().mnuPopup2Reset->trigger();
    EXPECT_TRUE(panes_.calls.empty());
    EXPECT_EQ(W().ctlFolderList->RefreshDueTick(), -1);

    W().ctlPicList->picPicList->setFocus();
    QTest::keyClick(&W(), Qt::Key_F5);
    EXPECT_EQ(panes_.calls, (std::vector<std::string>{"ReloadPicList"}));
    // The picture list is reloaded at once, but the folder list's refresh is only scheduled, 100
    // ticks ahead. Before this RefreshDueTick was -1, for none due.
    EXPECT_EQ(W().ctlFolderList->RefreshDueTick(), platform::TickCount() + 100);
    // The timer is stopped so that the pending refresh does not run during the rest of the test.
    W().ctlFolderList->RefreshTimer().stop();
    W().ctlFolderList->setFocus();
    W().mnuPopup2Reset->trigger();
    // With the focus on the folder list the picture list is reloaded too, which makes one more
    // call.
    EXPECT_EQ(panes_.calls.size(), 2u);
    W().ctlFolderList->RefreshTimer().stop();
}

TEST_F(DialogCommands, HelpAndTheSupportPage)
{
    XdgFixture xdg;
    // The desktop entry makes a recording program the handler for https, so the test sees the
    // address without opening a browser. %u is replaced by the address and comes last, so the last
    // recorded argument is the page.
    xdg.Put("data/applications/browser.desktop", "[Desktop Entry]\nType=Application\nName=Browser\nExec=" +
                                                     xdg.Recorder("browser") + " %u\nMimeType=x-scheme-handler/https;\n");
    W().mnuHelpSuport->trigger();
    const auto rec = xdg.Recorded("browser");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->back(), fomKavrel::SupportPage);

    // The help file of the program, in a window of the main window's.
    const std::string saved = AppHelpFile;
    // The temporary stream is closed at the end of this statement, so the page is complete on disk
    // before the help command reads it.
    std::ofstream(x_.Host("Kavrel.html")) << "<html><head><title>Kavrel ヘルプ</title></head><body>help</body></html>";
    AppHelpFile = x_.Win("Kavrel.html");
    W().mnuHelpTopic->trigger();
    QWidget* help = nullptr;
    // The help window is looked up by the title given in the page. Windows that are not visible
    // are skipped, so one that was closed but still exists is not taken for it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Kavrel ヘルプ")) help = w;
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->parentWidget(), &W());
    help->close();
    // No help file: it says so.
    AppHelpFile = "";
    W().mnuHelpTopic->trigger();
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].style, platform::vbInformation);
    AppHelpFile = saved;
}
