/*
 * Passes each question to the installed service, which is the Qt box until SetInputBoxService
 * swaps in another.
 */
#include "InputBox.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>

std::string QtInputBox::Ask(const std::string& prompt, const std::string& title, const std::string& defaultText)
{
    bool ok = false;
    const QString answer =
        QInputDialog::getText(QApplication::activeWindow(), QString::fromStdString(title), QString::fromStdString(prompt),
                              QLineEdit::Normal, QString::fromStdString(defaultText), &ok);
    // Confirming an empty text also gives "", so callers cannot tell it from a cancel.
    return ok ? answer.toStdString() : std::string();
}

namespace {
QtInputBox gReal;
InputBoxService* gService = &gReal;
} // namespace

InputBoxService* SetInputBoxService(InputBoxService* service)
{
    InputBoxService* old = gService;
    // The service is not owned and must outlive its installation; gService is never null.
    gService = service ? service : &gReal;
    return old;
}

std::string InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText)
{
    return gService->Ask(prompt, title, defaultText);
}
