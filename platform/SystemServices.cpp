/*
 * Backs five desktop services with Qt and the POSIX monotonic clock, and lets each be swapped
 * while the program runs. A free function such as MsgBox asks its service's slot for the current
 * implementation and forwards the call, so a swap takes effect from the next call on. The slots
 * are process-wide state built on first use, and need no set-up before the first call. The message
 * box code works from one style integer, whose bit fields select the buttons, icon and default
 * answer.
 */
#include "SystemServices.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <atomic>
#include <ctime>

namespace platform {

namespace {

template <class Service, class Real>
class Slot {
public:
    Service* Get()
    {
        Service* s = current_.load();
        return s ? s : &real_;
    }
    // Installs s (nullptr: the real one) and returns the service it replaces.
    Service* Set(Service* s)
    {
        // A single exchange gives two threads installing at once the service each really replaced,
        // which a separate load and store would not.
        Service* old = current_.exchange(s);
        return old ? old : &real_;
    }

private:
    // Held by value, so the fallback lives as long as the slot and Get never returns null.
    Real real_;
    // Not owned: an installed service must outlive its stay here and any call that has already
    // fetched it, since only the pointer itself is atomic.
    std::atomic<Service*> current_{nullptr};
};

template <class Service, class Real>
Slot<Service, Real>& SlotOf()
{
    // One slot for each pair of template arguments; the language makes its first construction
    // thread-safe.
    static Slot<Service, Real> slot;
    return slot;
}

auto& MessageBoxes() { return SlotOf<MessageBoxService, QtMessageBox>(); }
auto& Clocks() { return SlotOf<Clock, SystemClock>(); }
auto& Keyboards() { return SlotOf<KeyboardState, SystemKeyboard>(); }
auto& Screens() { return SlotOf<ScreenInfo, SystemScreen>(); }
auto& Beepers() { return SlotOf<Beeper, SystemBeeper>(); }

QMessageBox::StandardButton ButtonOf(MsgBoxResult r)
{
    switch (r) {
    case vbOK: return QMessageBox::Ok;
    case vbCancel: return QMessageBox::Cancel;
    case vbAbort: return QMessageBox::Abort;
    case vbRetry: return QMessageBox::Retry;
    case vbIgnore: return QMessageBox::Ignore;
    case vbYes: return QMessageBox::Yes;
    case vbNo: return QMessageBox::No;
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return QMessageBox::Ok;
}

QString Q(const std::string& s)
{
    // The explicit size keeps text after an embedded NUL.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

// ---------------------------------------------------------------- message boxes

std::vector<MsgBoxResult> MsgBoxAnswers(int32_t style)
{
    // The low three bits choose the button set; 6 and 7 name none and fall to a lone OK.
    switch (style & 7) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
    }
}

MsgBoxResult MsgBoxDefaultAnswer(int32_t style)
{
    const auto answers = MsgBoxAnswers(style);
    // Bits 8 and 9 hold the default's zero-based index: vbYesNo | vbDefaultButton2 is 260, and 260
    // >> 8 is 1, so the answer is vbNo. With vbDefaultButton3 the index 2 lies past those two
    // answers and gives vbYes.
    const size_t index = static_cast<size_t>((style >> 8) & 3);
    return index < answers.size() ? answers[index] : answers.front();
}

namespace {

// The box's text, title, icon and buttons for a style.
void DressBox(QMessageBox& box, const std::string& text, int32_t style, const std::string& title)
{
    box.setTextFormat(Qt::PlainText); // names and paths are never markup
    box.setText(Q(text));
    box.setWindowTitle(title.empty() ? QGuiApplication::applicationDisplayName() : Q(title));
    // The icon is compared as a whole field, because vbExclamation (48) has the bits of both
    // vbCritical (16) and vbQuestion (32).
    switch (style & 0x70) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    for (MsgBoxResult a : MsgBoxAnswers(style)) box.addButton(ButtonOf(a));
    // Comes after the buttons are added, as QMessageBox ignores a default it does not contain.
    box.setDefaultButton(ButtonOf(MsgBoxDefaultAnswer(style)));
}

} // namespace

MsgBoxResult QtMessageBox::Show(const std::string& text, int32_t style, const std::string& title)
{
    QMessageBox box(QApplication::activeWindow());
    DressBox(box, text, style, title);
    // Runs a nested event loop, so other handlers of the program can run before Show returns.
    box.exec();
    const auto answers = MsgBoxAnswers(style);
    QAbstractButton* clicked = box.clickedButton();
    for (MsgBoxResult a : answers)
        if (clicked && clicked == box.button(ButtonOf(a))) return a;
    // Closed without a button: Cancel where the box has one, else its only or default answer.
    for (MsgBoxResult a : answers)
        if (a == vbCancel) return a;
    // Reached by sets without Cancel: a closed vbYesNo box with the second button as default
    // answers vbNo.
    return answers.size() == 1 ? answers.front() : MsgBoxDefaultAnswer(style);
}

void QtMessageBox::Notify(const std::string& text, int32_t style, const std::string& title)
{
    // A window of its own that holds no other up: it goes when its button is pressed or it is
    // closed, and with the program at the latest.
    auto* box = new QMessageBox(QApplication::activeWindow());
    // Nobody keeps the pointer after show() returns, so closing the box has to free it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    DressBox(*box, text, style, title);
    box->show();
}

MessageBoxService* SetMessageBoxService(MessageBoxService* service)
{
    return MessageBoxes().Set(service);
}

MsgBoxResult MsgBox(const std::string& text, int32_t style, const std::string& title)
{
    return MessageBoxes().Get()->Show(text, style, title);
}

void Notify(const std::string& text, int32_t style, const std::string& title)
{
    // A service that overrides only Show receives this as a Show call, through the base class's
    // Notify.
    MessageBoxes().Get()->Notify(text, style, title);
}

// ---------------------------------------------------------------- clock

QDateTime SystemClock::Now() const
{
    return QDateTime::currentDateTime();
}

QDateTime SystemClock::NowUtc() const
{
    return QDateTime::currentDateTimeUtc();
}

int64_t SystemClock::TickCount() const
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened before multiplying, then cut to whole milliseconds: 12 s and 345678901 ns give
    // 12345.
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

Clock* SetClock(Clock* clock)
{
    return Clocks().Set(clock);
}

QDateTime Now()
{
    return Clocks().Get()->Now();
}

QDateTime NowUtc()
{
    return Clocks().Get()->NowUtc();
}

int64_t TickCount()
{
    return Clocks().Get()->TickCount();
}

// ---------------------------------------------------------------- keyboard

uint32_t SystemKeyboard::Modifiers() const
{
    // Queries the keys' state at this moment; keyboardModifiers() would give the state as of the
    // last events received.
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    uint32_t out = 0;
    if (m & Qt::ShiftModifier) out |= vbShiftMask;
    if (m & Qt::ControlModifier) out |= vbCtrlMask;
    if (m & Qt::AltModifier) out |= vbAltMask;
    return out;
}

KeyboardState* SetKeyboard(KeyboardState* keyboard)
{
    return Keyboards().Set(keyboard);
}

uint32_t KeyModifiers()
{
    return Keyboards().Get()->Modifiers();
}

// ---------------------------------------------------------------- screen

ScreenFacts SystemScreen::Facts() const
{
    ScreenFacts f;
    // With no screen the defaults of ScreenFacts stand: 24 colour bits and a size of 0 by 0.
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        f.colorBits = s->depth();
        f.width = s->size().width();
        f.height = s->size().height();
    }
    return f;
}

ScreenArea SystemScreen::AvailableAt(int32_t x, int32_t y) const
{
    const QScreen* s = QGuiApplication::screenAt(QPoint(x, y));
    // A point can lie on no screen, for example a window position saved while another monitor was
    // attached.
    if (!s) s = QGuiApplication::primaryScreen();
    // Callers must expect a zero-sized area when there is no screen at all.
    if (!s) return {};
    const QRect r = s->availableGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

ScreenInfo* SetScreen(ScreenInfo* screen)
{
    return Screens().Set(screen);
}

ScreenFacts Screen()
{
    return Screens().Get()->Facts();
}

ScreenArea AvailableScreenArea(int32_t x, int32_t y)
{
    return Screens().Get()->AvailableAt(x, y);
}

// ---------------------------------------------------------------- beep

void SystemBeeper::Beep()
{
    QApplication::beep();
}

Beeper* SetBeeper(Beeper* beeper)
{
    // The returned pointer can be passed back later to restore the earlier beeper, even when that
    // was the slot's own.
    return Beepers().Set(beeper);
}

void Beep()
{
    Beepers().Get()->Beep();
}

} // namespace platform
