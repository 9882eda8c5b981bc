// The programs' one-line question box: a prompt, a title and a default answer; the answer is
// the text entered, "" when the user cancelled. An interface with the real box and a scripted
// one, so that tests answer the questions.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

class InputBoxService {
public:
    virtual ~InputBoxService() = default;
    virtual std::string Ask(const std::string& prompt, const std::string& title, const std::string& defaultText) = 0;
};

// QInputDialog, the default answer selected.
class QtInputBox : public InputBoxService {
public:
    std::string Ask(const std::string& prompt, const std::string& title, const std::string& defaultText) override;
};

// Records each question and answers from the script: a text is typed and confirmed, nullopt
// cancels; with the script used up it cancels. For tests: defined in
// testsupport/ScriptedDialogs.cpp, linked only by programs with the KAVREL_TEST_HOOKS target
// property (cmake/KavrelTestHooks.cmake).
class ScriptedInputBox : public InputBoxService {
public:
    struct Call {
        std::string prompt;
        std::string title;
        std::string defaultText;
    };
    void Answer(std::optional<std::string> answer) { answers_.push_back(std::move(answer)); }
    const std::vector<Call>& Calls() const { return calls_; }
    std::string Ask(const std::string& prompt, const std::string& title, const std::string& defaultText) override;

private:
    std::deque<std::optional<std::string>> answers_;
    std::vector<Call> calls_;
};

// Installs a service (nullptr: the real one again) and returns the one it replaces.
InputBoxService* SetInputBoxService(InputBoxService* service);
std::string InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText);
