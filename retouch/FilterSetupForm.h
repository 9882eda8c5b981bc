// The frame every filter setup dialog with a live preview shares: the preview control on the
// left, the dialog's own controls on the right, OK and キャンセル at the bottom, and the order of
// one View: the caller's values are kept in the form, the result is -1 until OK, the form loads
// (preview first, then the controls, then one render), runs modally and unloads (the preview's
// pictures freed). The values go back to the caller only when the result is 0.
#pragma once

#include "KavrelApi.h"

#include <QDialog>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <string_view>

class ctlPreView;
class QPushButton;

class FilterSetupForm : public QDialog {
public:
    ctlPreView* ctlPreView1 = nullptr;
    QPushButton* cmdExit = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Where the dialog's own controls start and how wide they may be.
    static constexpr int kControlsX = 272;
    static constexpr int kControlsW = 240;

protected:
    FilterSetupForm(QWidget* parent, const char* objectName, std::string_view caption);

    // One View: each caller's value copied into its field of the form, the form loaded for
    // picture `dib`, shown modally and unloaded; after OK each field copied back to the caller.
    // The result code.
    int32_t ShowModal(DibHandle dib, std::initializer_list<std::pair<int32_t*, int32_t*>> callerAndField);
    // The form's loading: the preview's Picture first, then the controls, then one render.
    virtual void Form_Load() = 0;
    // The preview's render: labels, then the filter from srcDIB into destDIB.
    virtual void ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB) = 0;
    // OK: the values taken from the controls into the form (the result is then 0).
    virtual void TakeValues() {}

    DibHandle dib_ = 0;
    int32_t result_ = -1;
};
