/*
 * Connects the forms' settings interface to the global Settings record. Nothing is cached: each
 * getter reads the record and each setter writes it at once, converting window placements between
 * the two struct types on the way.
 */
#include "FormSettingsBinding.h"

#include "FormSettingsLink.h"
#include "modSettings.h"

namespace {

// The fields are matched by position, so their order must agree with FormPlacement's declaration.
FormPlacement ToForm(const WinPlacement& p) { return {p.Left, p.Top, p.Width, p.Height, p.State}; }

WinPlacement ToRecord(const FormPlacement& p) { return {p.Left, p.Top, p.Width, p.Height, p.State}; }

class SettingsRecFormLink : public FormSettingsLink {
public:
    FormPlacement TextWin() const override { return ToForm(Settings.TextWin); }
    void SetTextWin(const FormPlacement& placement) override { Settings.TextWin = ToRecord(placement); }
    int32_t LogOutMode() const override { return Settings.LogOutMode; }
    void SetLogOutMode(int32_t mode) override { Settings.LogOutMode = mode; }
    int32_t LogMaxLines() const override { return Settings.LogMaxLines; }
    void SetLogMaxLines(int32_t lines) override { Settings.LogMaxLines = lines; }
};

} // namespace

void BindFormSettings()
{
    // Static, so that the address handed over stays valid after this function returns.
    static SettingsRecFormLink link;
    SetFormSettings(&link);
}
