// The scripted file dialog and input box: only programs that link the test build (the
// KAVREL_TEST_HOOKS target property, cmake/KavrelTestHooks.cmake) have them.
#include "InputBox.h"
#include "clsComDlg.h"

#include <utility>

std::optional<FileDialogAnswer> ScriptedFileDialog::Run(const FileDialogRequest& request)
{
    calls_.push_back(request);
    if (answers_.empty()) return std::nullopt;
    std::optional<FileDialogAnswer> a;
    if (answers_.front()) a = std::move(*answers_.front());
    answers_.pop_front();
    return a;
}

std::string ScriptedInputBox::Ask(const std::string& prompt, const std::string& title, const std::string& defaultText)
{
    calls_.push_back({prompt, title, defaultText});
    if (answers_.empty()) return {};
    std::optional<std::string> a = std::move(answers_.front());
    answers_.pop_front();
    return a.value_or(std::string());
}
