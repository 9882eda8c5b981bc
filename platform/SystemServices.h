// Small services the programs ask of the desktop: message boxes, the clock, the keyboard
// modifiers, the screen and the beep. Each is an interface with a real implementation and a
// scripted one, so that tests answer the questions, set the time and press the keys.
// The free functions below go through the implementation currently installed (the real one
// unless a test installed another).
#pragma once

#include <QDateTime>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace platform {

// ---------------------------------------------------------------- message boxes

// The style is buttons | icon | default button, with the system's values.
enum MsgBoxStyle : int32_t {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};

enum MsgBoxResult : int32_t {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
};

// The answers of a style's buttons, left to right.
std::vector<MsgBoxResult> MsgBoxAnswers(int32_t style);
// The answer of the style's default button (the first button when the default names none).
MsgBoxResult MsgBoxDefaultAnswer(int32_t style);

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Shows the box and returns the answer of the button pressed.
    virtual MsgBoxResult Show(const std::string& text, int32_t style, const std::string& title) = 0;
    // Shows a box that holds up no window and waits for nobody: news the user reads when they
    // will (a box with one button). By default as Show.
    virtual void Notify(const std::string& text, int32_t style, const std::string& title) { Show(text, style, title); }
};

// The real box, over QMessageBox (plain text, never markup; an empty title is the program's name).
class QtMessageBox : public MessageBoxService {
public:
    MsgBoxResult Show(const std::string& text, int32_t style, const std::string& title) override;
    void Notify(const std::string& text, int32_t style, const std::string& title) override;
};

// Records every box shown and answers from a script; with the script used up it answers the
// default button, as a user pressing Enter would. For tests: its calls are defined in
// testsupport/ScriptedServices.cpp, which only programs with the KAVREL_TEST_HOOKS target
// property link (cmake/KavrelTestHooks.cmake).
class ScriptedMessageBox : public MessageBoxService {
public:
    struct Call {
        std::string text;
        int32_t style = 0;
        std::string title;
    };
    explicit ScriptedMessageBox(std::deque<MsgBoxResult> answers = {}) : answers_(std::move(answers)) {}
    void Answer(MsgBoxResult answer) { answers_.push_back(answer); }
    const std::vector<Call>& Calls() const { return calls_; }
    MsgBoxResult Show(const std::string& text, int32_t style, const std::string& title) override;

private:
    std::deque<MsgBoxResult> answers_;
    std::vector<Call> calls_;
};

// Installs a service (nullptr: the real one again) and returns the one it replaces.
MessageBoxService* SetMessageBoxService(MessageBoxService* service);
MsgBoxResult MsgBox(const std::string& text, int32_t style = vbOKOnly, const std::string& title = "");
// A box that holds up no window (MessageBoxService::Notify).
void Notify(const std::string& text, int32_t style = vbOKOnly | vbInformation, const std::string& title = "");

// ---------------------------------------------------------------- clock

class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time.
    virtual QDateTime Now() const = 0;
    // The same moment in UTC: for measuring ages, which then need no time-zone lookup.
    virtual QDateTime NowUtc() const { return Now().toUTC(); }
    // Milliseconds of a monotonic clock; 64 bits, so it never wraps.
    virtual int64_t TickCount() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime Now() const override;
    QDateTime NowUtc() const override;
    int64_t TickCount() const override;
};

class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime now = QDateTime(QDate(2000, 1, 1), QTime(0, 0)), int64_t tick = 0)
        : now_(std::move(now)), tick_(tick) {}
    void SetNow(const QDateTime& now) { now_ = now; }
    void SetTickCount(int64_t tick) { tick_ = tick; }
    // Moves both the time and the tick count on.
    void Advance(int64_t ms) { now_ = now_.addMSecs(ms); tick_ += ms; }
    QDateTime Now() const override { return now_; }
    int64_t TickCount() const override { return tick_; }

private:
    QDateTime now_;
    int64_t tick_;
};

Clock* SetClock(Clock* clock);
QDateTime Now();
QDateTime NowUtc();
int64_t TickCount();

// ---------------------------------------------------------------- keyboard modifiers

// The system's shift-state bits.
enum KeyModifier : uint32_t {
    vbShiftMask = 1,
    vbCtrlMask = 2,
    vbAltMask = 4,
};

class KeyboardState {
public:
    virtual ~KeyboardState() = default;
    // The modifier keys held now, as vbShiftMask | vbCtrlMask | vbAltMask.
    virtual uint32_t Modifiers() const = 0;
};

class SystemKeyboard : public KeyboardState {
public:
    uint32_t Modifiers() const override;
};

class FakeKeyboard : public KeyboardState {
public:
    void Hold(uint32_t modifiers) { mods_ = modifiers; }
    uint32_t Modifiers() const override { return mods_; }

private:
    uint32_t mods_ = 0;
};

KeyboardState* SetKeyboard(KeyboardState* keyboard);
uint32_t KeyModifiers();

// ---------------------------------------------------------------- screen

struct ScreenFacts {
    int32_t colorBits = 24;
    int32_t width = 0;  // pixels
    int32_t height = 0; // pixels
};

// A part of the desktop in pixels: the area that windows may take, without the panels and docks.
struct ScreenArea {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const ScreenArea&) const = default;
};

class ScreenInfo {
public:
    virtual ~ScreenInfo() = default;
    virtual ScreenFacts Facts() const = 0;
    // The available area of the screen that holds the point (the primary one when none does).
    virtual ScreenArea AvailableAt(int32_t x, int32_t y) const = 0;
};

// The primary screen.
class SystemScreen : public ScreenInfo {
public:
    ScreenFacts Facts() const override;
    ScreenArea AvailableAt(int32_t x, int32_t y) const override;
};

// One screen; its available area is the whole screen unless a test sets one (a panel).
class FakeScreen : public ScreenInfo {
public:
    explicit FakeScreen(ScreenFacts facts = {24, 1024, 768}) : facts_(facts) {}
    void Set(ScreenFacts facts) { facts_ = facts; }
    void SetAvailable(ScreenArea area) { available_ = area; }
    ScreenFacts Facts() const override { return facts_; }
    ScreenArea AvailableAt(int32_t, int32_t) const override
    {
        return available_.width > 0 ? available_ : ScreenArea{0, 0, facts_.width, facts_.height};
    }

private:
    ScreenFacts facts_;
    ScreenArea available_;
};

ScreenInfo* SetScreen(ScreenInfo* screen);
ScreenFacts Screen();
ScreenArea AvailableScreenArea(int32_t x, int32_t y);

// ---------------------------------------------------------------- beep

class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void Beep() = 0;
};

class SystemBeeper : public Beeper {
public:
    void Beep() override;
};

class FakeBeeper : public Beeper {
public:
    void Beep() override { ++count_; }
    int Count() const { return count_; }

private:
    int count_ = 0;
};

Beeper* SetBeeper(Beeper* beeper);
void Beep();

} // namespace platform
