#include "PrintServiceWait.h"

#include "FormCommon.h"
#include "Printers.h"
#include "UserInput.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

fomPrintWait::fomPrintWait(QWidget* parent, std::function<void()> cancel) : QDialog(parent), cancel_(std::move(cancel))
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomPrintWait"));
    setWindowTitle(QString::fromUtf8("印刷"));
    // Input to the other windows is held back by the wait itself; the window is not modal, so
    // that a modal dialog under it is not ended by it.
    setWindowModality(Qt::NonModal);

    lblMessage = kvform::MessageLabel(QStringLiteral("lblMessage"), this);
    lblMessage->setText(QString::fromUtf8("印刷サービス (CUPS) の応答を待っています・・・"));
    lblMessage->setMinimumWidth(340);
    cmdCancel = kvform::DialogButton(QString::fromUtf8("キャンセル"), QStringLiteral("cmdCancel"), this);
    cmdCancel->setDefault(true);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(12, 12, 12, 12);
    all->setSpacing(10);
    all->addWidget(lblMessage);
    all->addLayout(kvform::ButtonRow({cmdCancel}));
    all->setSizeConstraint(QLayout::SetFixedSize);
}

void fomPrintWait::cmdCancel_Click()
{
    if (!cancel_) return;
    const auto cancel = std::move(cancel_);
    cancel_ = nullptr;
    cancel();
}

void fomPrintWait::reject() { cmdCancel_Click(); }

void fomPrintWait::closeEvent(QCloseEvent* event)
{
    // The window goes with the wait; closing it is a cancel.
    event->ignore();
    cmdCancel_Click();
}

namespace {

// How long a wait goes before its window shows: a service that answers does so sooner, and the
// window would only flash.
constexpr int kWaitWindowDelayMs = 1000;
// How long the program's end waits for the work of waits given up.
constexpr int kEndWaitMs = 2000;

// One piece of work on its thread. The waiter is told under the lock, and only while it still
// waits, so the loop is alive whenever it is told.
struct Work {
    std::mutex lock;
    bool ended = false;
    QEventLoop* loop = nullptr;
};

// The threads of the works: each is joined by the next wait that finds it ended, or at the end.
struct Threads {
    std::mutex lock;
    std::condition_variable changed; // a work ended
    std::vector<std::pair<std::thread, std::shared_ptr<Work>>> running;

    void JoinEnded()
    {
        std::vector<std::thread> done;
        {
            std::lock_guard<std::mutex> g(lock);
            for (auto it = running.begin(); it != running.end();) {
                bool over;
                {
                    std::lock_guard<std::mutex> w(it->second->lock);
                    over = it->second->ended;
                }
                if (over) {
                    done.push_back(std::move(it->first));
                    it = running.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (std::thread& t : done) t.join();
    }
    // Waits at most about waitMs for the works to end; one still in the service's own waits
    // then (a document handed to a service that stopped answering, which libcups waits for
    // minutes) is left to end with the program.
    void JoinAll(int32_t waitMs)
    {
        std::unique_lock<std::mutex> g(lock);
        changed.wait_for(g, std::chrono::milliseconds(waitMs), [this] {
            for (auto& [t, w] : running) {
                std::lock_guard<std::mutex> l(w->lock);
                if (!w->ended) return false;
            }
            return true;
        });
        std::vector<std::pair<std::thread, std::shared_ptr<Work>>> all;
        all.swap(running);
        g.unlock();
        for (auto& [t, w] : all) {
            bool over;
            {
                std::lock_guard<std::mutex> l(w->lock);
                over = w->ended;
            }
            if (over) t.join();
            else t.detach();
        }
    }
};

Threads& WorkThreads()
{
    // Never destroyed: a work left to end with the program still finds it.
    static Threads* const threads = new Threads;
    return *threads;
}

QPointer<fomPrintWait> g_window;

// The hourglass while the service is waited for.
struct WaitPointer {
    WaitPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitPointer() { QApplication::restoreOverrideCursor(); }
};

// While the window thread waits: the user's input to every window but the wait window is held
// back, so that no command starts inside the wait; painting goes on.
class InputHold : public QObject {
public:
    explicit InputHold(QWidget* waitWindow) : waitWindow_(waitWindow) { qApp->installEventFilter(this); }
    ~InputHold() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (!IsUserInput(e->type())) return false;
        auto* w = qobject_cast<QWidget*>(o);
        // A shortcut goes to its action, which no window owns: none runs meanwhile.
        if (!w) return e->type() == QEvent::Shortcut;
        return !waitWindow_ || w->window() != waitWindow_;
    }

private:
    QPointer<QWidget> waitWindow_;
};

// Starts the work on a thread of its own with this thread's print server; the loop (null: none)
// is told when it ends.
std::shared_ptr<Work> StartWork(std::function<void()> work, QEventLoop* loop)
{
    Threads& threads = WorkThreads();
    auto state = std::make_shared<Work>();
    state->loop = loop;
    std::lock_guard<std::mutex> g(threads.lock);
    threads.running.emplace_back(std::thread([state, work = std::move(work), server = platform::PrintServer()] {
                                     platform::UsePrintServer(server);
                                     work();
                                     {
                                         std::lock_guard<std::mutex> w(state->lock);
                                         state->ended = true;
                                         if (state->loop)
                                             QMetaObject::invokeMethod(state->loop, &QEventLoop::quit, Qt::QueuedConnection);
                                     }
                                     // Under the threads' lock, not the work's: a waiter at the
                                     // end looks at every work under it.
                                     std::lock_guard<std::mutex> l(WorkThreads().lock);
                                     WorkThreads().changed.notify_all();
                                 }),
                                 state);
    return state;
}

} // namespace

bool AwaitPrintService(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app) || QThread::currentThread() != app->thread()) {
        work();
        return true;
    }
    Threads& threads = WorkThreads();
    threads.JoinEnded();
    static const bool joinAtQuit = [app] {
        // The program's end gives the work left behind a moment to end while the application is
        // still there, and never waits long for it: it is work the user gave up. A document
        // given up is never whole at the service unless the user was told that it may print, so
        // a withdrawal cut short by the end prints nothing either.
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { EndPrintServiceWork(); });
        return true;
    }();
    (void)joinAtQuit;

    QEventLoop loop;
    const std::shared_ptr<Work> state = StartWork(std::move(work), &loop);
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = QApplication::activeWindow();
    QPointer<fomPrintWait> wait = new fomPrintWait(owner, [&loop] { loop.quit(); });
    QTimer::singleShot(kWaitWindowDelayMs, wait, [wait] {
        if (!wait) return;
        wait->show();
        g_window = wait;
    });
    {
        WaitPointer hourglass;
        InputHold hold(wait);
        // Ends with the work, or with the wait window's キャンセル.
        loop.exec();
    }
    bool ended;
    {
        std::lock_guard<std::mutex> w(state->lock);
        state->loop = nullptr;
        ended = state->ended;
    }
    delete wait.data();
    if (ended) threads.JoinEnded();
    return ended;
}

fomPrintWait* PrintServiceWaitWindow() { return g_window && g_window->isVisible() ? g_window.data() : nullptr; }

void FinishAbandonedPrintServiceWork() { WorkThreads().JoinAll(PrintServiceWaitMs() * 3); }

void EndPrintServiceWork() { WorkThreads().JoinAll(kEndWaitMs); }
