/*
 * Joins a filter dialog's frame to the filter its derived class supplies: the preview's SetPicture
 * signal and the OK button end in virtual methods, and ShowModal runs the form between two copies
 * over the same pointer pairs.
 */
#include "FilterSetupForm.h"

#include "RetouchForms.h"
#include "ctlPreView.h"

#include <QPushButton>

FilterSetupForm::FilterSetupForm(QWidget* parent, const char* objectName, std::string_view caption) : QDialog(parent)
{
    rtform::SetUpDialog(this, QString::fromLatin1(objectName), caption, kControlsX + kControlsW + 8, 306);
    ctlPreView1 = new ctlPreView(this);
    ctlPreView1->setGeometry(8, 8, 254, 254);
    connect(ctlPreView1, &ctlPreView::SetPicture, this,
            [this](DibHandle destDIB, DibHandle srcDIB) { ctlPreView_SetPicture(destDIB, srcDIB); });
    rtform::AddExitButtons(this, cmdExit, cmdCancel, [this] {
        // Set before TakeValues runs, so an override can still change it; a negative value makes
        // ShowModal skip the copy back.
        result_ = 0;
        TakeValues();
        accept();
    });
}

int32_t FilterSetupForm::ShowModal(DibHandle dib, std::initializer_list<std::pair<int32_t*, int32_t*>> callerAndField)
{
    for (const auto& [caller, field] : callerAndField) *field = *caller;
    dib_ = dib;
    result_ = -1;
    Form_Load();
    exec();
    // Unloading the form frees the preview's pictures; the caller keeps its own.
    ctlPreView1->FreePreView();
    if (result_ >= 0)
        for (const auto& [caller, field] : callerAndField) *caller = *field;
    return result_;
}
