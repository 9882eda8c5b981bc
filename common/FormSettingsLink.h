// The values of the settings record that the dialogs of this folder read and change: the memo
// editor's window placement and the run log's mode and line limit. The record itself belongs to
// the catalogue store, a later folder, whose BindFormSettings installs the binding at start-up.
// Before that, and in tests, FormSettingsStandIn keeps the values in memory with the record's
// defaults.
#pragma once

#include <cstdint>

// A window placement as the record keeps it: left, top, width and height in twips and the
// window state (0 normal, 1 minimised, 2 maximised). A width below 0: never placed.
struct FormPlacement {
    int32_t Left = -1;
    int32_t Top = -1;
    int32_t Width = -1;
    int32_t Height = -1;
    int32_t State = 0;
    bool operator==(const FormPlacement&) const = default;
};

class FormSettingsLink {
public:
    virtual ~FormSettingsLink() = default;
    virtual FormPlacement TextWin() const = 0;
    virtual void SetTextWin(const FormPlacement& placement) = 0;
    virtual int32_t LogOutMode() const = 0;
    virtual void SetLogOutMode(int32_t mode) = 0;
    virtual int32_t LogMaxLines() const = 0;
    virtual void SetLogMaxLines(int32_t lines) = 0;
};

// Plain fields at the record's defaults, until the record is bound.
class FormSettingsStandIn : public FormSettingsLink {
public:
    FormPlacement TextWin() const override { return textWin_; }
    void SetTextWin(const FormPlacement& placement) override { textWin_ = placement; }
    int32_t LogOutMode() const override { return logOutMode_; }
    void SetLogOutMode(int32_t mode) override { logOutMode_ = mode; }
    int32_t LogMaxLines() const override { return logMaxLines_; }
    void SetLogMaxLines(int32_t lines) override { logMaxLines_ = lines; }

private:
    FormPlacement textWin_;
    int32_t logOutMode_ = 0;
    int32_t logMaxLines_ = 100;
};

// The installed binding; SetFormSettings(nullptr) installs the stand-in again.
FormSettingsLink& FormSettings();
FormSettingsLink* SetFormSettings(FormSettingsLink* link);
