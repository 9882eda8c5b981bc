// The scripted message box and folder picker: only programs that link the platform layer's test
// build (the KAVREL_TEST_HOOKS target property, cmake/KavrelTestHooks.cmake) have them.
#include "HostServices.h"
#include "SystemServices.h"

#include <utility>

namespace platform {

MsgBoxResult ScriptedMessageBox::Show(const std::string& text, int32_t style, const std::string& title)
{
    calls_.push_back({text, style, title});
    if (answers_.empty()) return MsgBoxDefaultAnswer(style);
    const MsgBoxResult a = answers_.front();
    answers_.pop_front();
    return a;
}

std::optional<std::string> ScriptedFolderPicker::Pick(QWidget*, const std::string& title, const std::string& startHost)
{
    calls_.push_back({title, startHost});
    if (answers_.empty()) return std::nullopt;
    std::optional<std::string> a = std::move(answers_.front());
    answers_.pop_front();
    return a;
}

} // namespace platform
