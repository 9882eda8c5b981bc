// The program's dialogs on small screens under a window manager (openbox on screens of
// 1366 x 768, 1024 x 600 and 640 x 480): each opens from the main window as a user opens it,
// with its whole frame, title bar included, on the screen; its command buttons on the screen
// without scrolling, and every other button reachable by scrolling its body, never by moving
// the window. One run per screen size opens the dialogs in turn.
#include "MainWinTestSupport.h"

#include "DialogEntries.h"
#include "DialogFrameCheck.h"
#include "PrinterBackend.h"
#include "ProgramEntries.h"
#include "WindowManagerRun.h"
#include "fomKavrel.h"

#include <QAction>

#include <string>

using namespace mainwin_test;

namespace {

class DialogFrames : public MainWinTest {
protected:
    void SetUp() override
    {
        MainWinTest::SetUp();
        if (HasFatalFailure()) return;
        saved_ = DialogEntries();
        FillDialogEntries(W());
        // A printer to print on, so that the print dialog opens; the machine's own print
        // service is never asked.
        DialogEntries().CurrentPrinterName = [] { return std::string("Office"); };
        SetPrinterBackend(&printers_);
        const int32_t did = Folder("photos");
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
            Picture(std::string("photos\\") + n, 40, 30, qRgb(200, 0, 0), qRgb(0, 0, 200));
        emit W().ctlFolderList->Click(did, true);
        ASSERT_EQ(W().ctlPicList->ItemCount, 3);
        for (int32_t i = 0; i < 3; ++i) FL_PicAnalize(W().ctlPicList->Item(i).FID);
    }
    void TearDown() override
    {
        SetPrinterBackend(nullptr);
        DialogEntries() = saved_;
        MainWinTest::TearDown();
    }

    DialogEntryPoints saved_;
    ScriptedPrinterBackend printers_{{[] {
                                          ScriptedPrinter p;
                                          p.Name = "Office";
                                          p.Papers = {{9, 2100, 2970, "A4"}};
                                          return p;
                                      }()},
                                     "Office"};
};

class DialogFramesOnAWindowManager : public DialogFrames {};

// A dialog as the user opens it, and the one it opens in turn from its button, if any.
struct Opening {
    const char* name;
    QAction* fomKavrel::*item;
    const char* nestedButton; // the object name of the button that opens a second dialog
};

const Opening kOpenings[] = {
    {"file-search", &fomKavrel::mnuEditFileSearch, nullptr},
    {"keyword-search", &fomKavrel::mnuEditSearch, nullptr},
    {"picture-search", &fomKavrel::mnuEditPicSearch, nullptr},
    {"rename", &fomKavrel::mnuToolRename, nullptr},
    {"conversion", &fomKavrel::mnuToolPicConv, nullptr},
    {"html", &fomKavrel::mnuToolHtml, "cmdColor0"},
    {"print", &fomKavrel::mnuFilePrint, nullptr}, // its preview: print/tests, with templates to show
    {"printer-setup", &fomKavrel::mnuFilePrintSetup, nullptr},
    {"keyword-setup", &fomKavrel::mnuToolKeyWord, nullptr},
    {"keyword-edit", &fomKavrel::mnuFileKeyEdit, nullptr},
    {"memo-edit", &fomKavrel::mnuFileMemoEdit, nullptr},
    {"programs", &fomKavrel::mnuToolProgram, nullptr},
    {"file-types", &fomKavrel::mnuToolPicType, nullptr},
    {"options", &fomKavrel::mnuToolOption, nullptr},
    {"version", &fomKavrel::mnuVersion, nullptr},
};

} // namespace

TEST_F(DialogFrames, OnAWindowManagerEveryDialogLiesOnTheScreen)
{
    if (wmtest::OnWindowManager()) GTEST_SKIP() << "the run on the window manager's screen";
    wmtest::ExpectPassesOnEveryScreenSize("DialogFramesOnAWindowManager.*");
}

TEST_F(DialogFramesOnAWindowManager, EveryDialogOpensWithItsFrameAndButtonsOnTheScreen)
{
    if (!wmtest::OnWindowManager()) GTEST_SKIP() << "run by OnAWindowManagerEveryDialogLiesOnTheScreen";
    // The screen as it is.
    platform::SetScreen(nullptr);
    ASSERT_TRUE(wmtest::EventsUntil([&] { return wmtest::Framed(&W()); })) << "the window manager framed no window";
    W().ctlPicList->picPicList->setFocus();
    QTest::keyClick(W().ctlPicList->picPicList, Qt::Key_Right); // b.jpg, selected
    for (const Opening& o : kOpenings) wmtest::ExpectOpensOnTheScreen(o.name, [&] { (W().*o.item)->trigger(); }, o.nestedButton);
}
