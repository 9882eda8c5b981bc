/*
 * Forwards the shared dialogs' reads and writes straight to the global `Settings` record and keeps
 * no copy, so a value a dialog sets is at once what other readers of the record see.
 */
#include "FormSettingsBinding.h"

#include "FormSettingsLink.h"
#include "modSettings.h"

namespace {

class SettingsRecFormLink : public FormSettingsLink {
public:
    FormPlacement TextWin() const override { return Settings.TextWin; }
    void SetTextWin(const FormPlacement& placement) override { Settings.TextWin = placement; }
    int32_t LogOutMode() const override { return Settings.LogOutMode; }
    void SetLogOutMode(int32_t mode) override { Settings.LogOutMode = mode; }
    int32_t LogMaxLines() const override { return Settings.LogMaxLines; }
    void SetLogMaxLines(int32_t lines) override { Settings.LogMaxLines = lines; }
};

} // namespace

void BindFormSettings()
{
    // Static, because its address is handed on and must outlive this call.
    static SettingsRecFormLink link;
    SetFormSettings(&link);
}
