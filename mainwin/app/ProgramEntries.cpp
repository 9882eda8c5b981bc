#include "ProgramEntries.h"

#include "DialogEntries.h"
#include "fomHtmlMake.h"
#include "fomKavrel.h"
#include "fomKeyWordEdit.h"
#include "fomKeyWordSetup.h"
#include "fomPicConv.h"
#include "fomRename.h"

void FillDialogEntries(fomKavrel& w)
{
    (void)w;
    DialogEntryPoints& e = DialogEntries();
    e.Rename = ShowRenameDialog;
    e.PicConv = ShowPicConvDialog;
    e.HtmlMake = ShowHtmlMakeDialog;
    e.KeyWordEdit = [](QWidget* owner, std::vector<int32_t>& Keys, int32_t& n, bool& InitFlg, std::string_view Title) {
        fomKeyWordEdit dialog(owner);
        return dialog.Edit(Keys, n, InitFlg, Title);
    };
    e.KeyWordSetup = [](QWidget* owner, std::vector<int32_t>& delkeys) {
        fomKeyWordSetup dialog(owner);
        return dialog.Edit(delkeys);
    };
}
