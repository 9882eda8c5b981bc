// Recording fakes in the place of the dialogs that the main window reaches through its entry
// points: each call is written down ("FileSearch", "Rename(shown 3, selected 1)", ...) and
// answered with the result the test set.
#pragma once

#include "DialogEntries.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mainwin_test {

struct DialogFakes {
    std::vector<std::string> calls;
    int32_t result = 0;               // what every dialog answers
    std::string printer = "Office";   // the current printer's name
    // The keyword assignment: the set it was handed and its title; it answers keys and result.
    std::vector<int32_t> keysIn;
    std::string keyTitle;
    std::vector<int32_t> keysOut;
    // The files the file-set dialogs and the picture search were handed.
    std::vector<int32_t> shown, selected;

    // Fills every entry point with a recorder (and empties them again on destruction).
    DialogFakes()
    {
        DialogEntryPoints& e = DialogEntries();
        e.FileSearch = [this](QWidget*) { return Call("FileSearch"); };
        e.KeySearch = [this](QWidget*) { return Call("KeySearch"); };
        e.PicSearch = [this](QWidget*, const std::vector<int32_t>& FIDs, int32_t n) {
            selected.assign(FIDs.begin(), FIDs.begin() + n);
            return Call("PicSearch(" + std::to_string(n) + ")");
        };
        e.KeyWordEdit = [this](QWidget*, std::vector<int32_t>& Keys, int32_t& n, bool&, std::string_view Title) {
            keysIn.assign(Keys.begin(), Keys.begin() + n);
            keyTitle = std::string(Title);
            if (result >= 0) {
                Keys = keysOut;
                n = static_cast<int32_t>(keysOut.size());
            }
            return Call("KeyWordEdit");
        };
        e.KeyWordSetup = [this](QWidget*, std::vector<int32_t>&) { return Call("KeyWordSetup"); };
        e.Rename = Sets("Rename");
        e.PicConv = Sets("PicConv");
        e.HtmlMake = Sets("HtmlMake");
        e.PrintOut = Sets("PrintOut");
        e.CurrentPrinterName = [this] { return printer; };
        e.PrintSetup = [this](QWidget*) { Call("PrintSetup"); };
        e.Setup = [this](QWidget*) { return Call("Setup"); };
        e.Version = [this](QWidget*) { Call("Version"); };
    }
    ~DialogFakes() { DialogEntries() = DialogEntryPoints{}; }
    DialogFakes(const DialogFakes&) = delete;
    DialogFakes& operator=(const DialogFakes&) = delete;

private:
    int32_t Call(std::string what)
    {
        calls.push_back(std::move(what));
        return result;
    }
    DialogEntryPoints::FileSetsDialog Sets(std::string name)
    {
        return [this, name](QWidget*, const std::vector<int32_t>& pFFIDs, int32_t pnFFID, const std::vector<int32_t>& pSFIDs,
                            int32_t pnSFID) {
            shown.assign(pFFIDs.begin(), pFFIDs.begin() + pnFFID);
            selected.assign(pSFIDs.begin(), pSFIDs.begin() + pnSFID);
            return Call(name + "(shown " + std::to_string(pnFFID) + ", selected " + std::to_string(pnSFID) + ")");
        };
    }
};

} // namespace mainwin_test
