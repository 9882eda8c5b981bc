// The dialogs the main window's commands open but that live in folders built after it (the
// searches and keyword dialogs in search/, the batch tools in tools/, printing in print/) and the
// main window's own option and version windows. The main window reaches each through an entry
// point that the program fills at start-up; an entry still empty leaves its menu item, and so
// its toolbar button, disabled. Tests fill them with recording fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

struct DialogEntryPoints {
    // A batch tool or the print dialog over the shown files (pFFIDs, pnFFID) and the selected
    // ones (pSFIDs, pnSFID): the dialog's result, -1 when cancelled.
    using FileSetsDialog =
        std::function<int32_t(QWidget* owner, const std::vector<int32_t>& pFFIDs, int32_t pnFFID,
                              const std::vector<int32_t>& pSFIDs, int32_t pnSFID)>;

    // The three searches: 0 when a result was shown, -1 otherwise.
    std::function<int32_t(QWidget* owner)> FileSearch;
    std::function<int32_t(QWidget* owner)> KeySearch;
    std::function<int32_t(QWidget* owner, const std::vector<int32_t>& FIDs, int32_t nFID)> PicSearch;
    // Keyword assignment: the working set of keyword IDs (n of them), InitFlg, the title; 0 for
    // replace, 1 for add, -1 cancelled.
    std::function<int32_t(QWidget* owner, std::vector<int32_t>& Keys, int32_t& n, bool& InitFlg,
                          std::string_view Title)>
        KeyWordEdit;
    // Keyword setup: the IDs of the keywords it deleted; the count, or -1 when cancelled.
    std::function<int32_t(QWidget* owner, std::vector<int32_t>& delkeys)> KeyWordSetup;
    FileSetsDialog Rename;
    FileSetsDialog PicConv;
    FileSetsDialog HtmlMake;
    FileSetsDialog PrintOut;
    // The name of the printer a print job would use ("" when none is set up).
    std::function<std::string()> CurrentPrinterName;
    // What the print command says when that name is "": the printer message, with the print
    // service's word when it said something (none set: the message alone).
    std::function<std::string()> NoPrinterText;
    std::function<void(QWidget* owner)> PrintSetup;
    // The options dialog: 0 when settings were stored, -1 when cancelled.
    std::function<int32_t(QWidget* owner)> Setup;
    std::function<void(QWidget* owner)> Version;
};

// The program's one set of entry points.
DialogEntryPoints& DialogEntries();
