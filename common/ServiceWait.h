// The window thread's wait on work that runs elsewhere and may never answer (a question to the
// print service on a thread of its own, a scanner's helper process): one machinery for every
// such wait. The thread waits in an event loop of its own, so the windows paint; the user's
// input to the windows that were open when the wait began is held back (no command of theirs
// starts inside the wait), while windows opened later (a question as the owner window closes)
// take it. After a delay a small window shows the wait's message over "キャンセル"; cancelling
// (the button, Esc or its close box) ends the wait at once, once. The owner window closing
// (hidden or destroyed) ends the wait too: nobody is left to wait for the answer. What the wait
// waited for is the caller's to end or to leave behind.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QCloseEvent;
class QEventLoop;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The small window of a wait: a message over "キャンセル", the default button. Every way of
// cancelling (the button, Esc, the close box) goes to cancel(), once: the button is off from then
// on. The window never closes of itself until Finish(): its owner decides when it goes. With a
// parent it is transient for the parent's window and window-modal over it: it stays above that
// window, which takes no input (its close box neither) while it shows.
class ServiceWaitWindow : public QDialog {
public:
    ServiceWaitWindow(QWidget* parent, const QString& objectName, const QString& title, const QString& message,
                      std::function<void()> cancel);

    // Puts a widget between the message and the button row.
    void AddAboveButtons(QWidget* widget);
    // The wait is over: the window closes, and may be closed from now on.
    void Finish();
    bool Cancelled() const { return cancelled_; }

    QLabel* lblMessage = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Cancel();

    std::function<void()> cancel_;
    QVBoxLayout* all_ = nullptr;
    bool cancelled_ = false;
    bool finished_ = false;
};

// What a wait's window says, and when it shows.
struct ServiceWaitLook {
    QString objectName;
    QString title;
    QString message;
    int messageWidth = 0;
    // How long the wait goes before its window shows: work that answers does so sooner, and the
    // window would only flash.
    int delayMs = 1000;
    // Whether the wait window is modal over the window it waits for (the print dialogs): a click
    // there neither acts nor raises that window over the wait window, whose キャンセル stays in
    // sight. Otherwise it is not modal by itself and only the held input keeps the windows still.
    bool modalOverOwner = false;
};

class ServiceWait {
public:
    enum class End {
        Finished,    // Finish() came
        Cancelled,   // the user cancelled in the wait window
        OwnerClosed, // the owner window was hidden or destroyed
    };

    // owner: the window the wait is for (the wait window's parent), or nullptr. cancelled runs
    // once, on the waiting thread, as the user cancels, before the wait ends.
    ServiceWait(QWidget* owner, ServiceWaitLook look, std::function<void()> cancelled = {});
    ~ServiceWait();
    ServiceWait(const ServiceWait&) = delete;
    ServiceWait& operator=(const ServiceWait&) = delete;

    // Waits, under the hourglass, until the wait ends; once.
    End Exec();
    // Ends the wait. From any thread, before or during Exec, as long as the object lives: the
    // caller keeps its own lock between this call and the object's end.
    void Finish();

    // The wait window (shown once the delay has passed), while the wait lives.
    ServiceWaitWindow* Window() const { return window_; }
    // The innermost wait going on, else nullptr.
    static ServiceWait* Current();

private:
    class Hold;
    void Quit(End end);

    QPointer<QWidget> owner_;
    ServiceWaitLook look_;
    std::function<void()> cancelled_;
    QPointer<ServiceWaitWindow> window_;
    std::unique_ptr<QObject> mailbox_; // Finish() is told through it, on the waiting thread
    std::atomic<bool> finished_{false};
    End end_ = End::Finished;
    bool running_ = false;
    QEventLoop* loop_ = nullptr;
    ServiceWait* outer_ = nullptr;
};
