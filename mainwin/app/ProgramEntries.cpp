/*
 * Stores a callable for each dialog in the table that DialogEntries() returns, so the main window
 * can open dialogs without building them itself. Nothing opens during the fill; a dialog is made
 * only when its entry is called.
 */
#include "ProgramEntries.h"

#include "DialogEntries.h"
#include "SearchCommon.h"
#include "fomHtmlMake.h"
#include "fomKavrel.h"
#include "fomKeyWordEdit.h"
#include "fomKeyWordSetup.h"
#include "fomPicConv.h"
#include "fomPicSearchSet.h"
#include "fomPrintOut.h"
#include "fomPrintSetup.h"
#include "modPrintPage.h"
#include "fomRename.h"
#include "fomSearchFile.h"
#include "fomSearchSet.h"
#include "fomSetup.h"

void FillDialogEntries(fomKavrel& w)
{
    // A reference, not a copy: the assignments below replace whatever the shared table held,
    // including an entry a test has substituted.
    DialogEntryPoints& e = DialogEntries();
    // The searches act on the window's tree and list, handed to them here.
    e.FileSearch = [&w](QWidget* owner) {
        // Built anew on each call, so it takes the pane pointers w holds at that moment, and it
        // lives until the dialog function returns.
        PaneSearchAdapter panes(w.ctlFolderList, w.ctlPicList);
        return ShowFileSearchDialog(owner, panes);
    };
    e.KeySearch = [&w](QWidget* owner) {
        PaneSearchAdapter panes(w.ctlFolderList, w.ctlPicList);
        return ShowKeySearchDialog(owner, panes);
    };
    e.PicSearch = [&w](QWidget* owner, const std::vector<int32_t>& FIDs, int32_t nFID) {
        PaneSearchAdapter panes(w.ctlFolderList, w.ctlPicList);
        return ShowPicSearchDialog(owner, panes, FIDs, nFID);
    };
    e.KeyWordEdit = [](QWidget* owner, std::vector<int32_t>& Keys, int32_t& n, bool& InitFlg, std::string_view Title) {
        // The dialog lasts for this call only; edits come back through the caller's references.
        fomKeyWordEdit dialog(owner);
        return dialog.Edit(Keys, n, InitFlg, Title);
    };
    e.KeyWordSetup = [](QWidget* owner, std::vector<int32_t>& delkeys) {
        fomKeyWordSetup dialog(owner);
        return dialog.Edit(delkeys);
    };
    e.Rename = ShowRenameDialog;
    e.PicConv = ShowPicConvDialog;
    e.HtmlMake = ShowHtmlMakeDialog;
    e.PrintOut = ShowPrintOutDialog;
    e.CurrentPrinterName = CurrentPrinterDeviceName;
    e.NoPrinterText = [] { return NoPrinterText(); };
    e.PrintSetup = ShowPrintSetupDialog;
    // Fills the entries not assigned above, Setup and Version among them, so it has to precede the
    // menu update.
    FillOptionEntries(e);
    // The menu items and their buttons follow the entries now filled.
    w.UpdateDialogItems();
}
