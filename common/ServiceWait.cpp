#include "ServiceWait.h"

#include "FormCommon.h"
#include "UserInput.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

// ---------------------------------------------------------------- the window

ServiceWaitWindow::ServiceWaitWindow(QWidget* parent, const QString& objectName, const QString& title,
                                     const QString& message, std::function<void()> cancel)
    : QDialog(parent), cancel_(std::move(cancel))
{
    kvform::SetUpSmallDialog(this, objectName);
    setWindowTitle(title);
    // Not modal by itself (ServiceWaitLook::modalOverOwner makes it modal over its parent, for
    // which it is transient): whoever waits holds the other windows' input back.
    setWindowModality(Qt::NonModal);

    lblMessage = kvform::MessageLabel(QStringLiteral("lblMessage"), this);
    lblMessage->setText(message);
    cmdCancel = kvform::DialogButton(QString::fromUtf8("キャンセル"), QStringLiteral("cmdCancel"), this);
    cmdCancel->setDefault(true);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { Cancel(); });

    all_ = new QVBoxLayout(this);
    all_->setContentsMargins(12, 12, 12, 12);
    all_->setSpacing(10);
    all_->addWidget(lblMessage);
    all_->addLayout(kvform::ButtonRow({cmdCancel}));
    all_->setSizeConstraint(QLayout::SetFixedSize);
}

void ServiceWaitWindow::AddAboveButtons(QWidget* widget) { all_->insertWidget(all_->count() - 1, widget); }

void ServiceWaitWindow::Cancel()
{
    if (cancelled_ || finished_) return;
    cancelled_ = true;
    cmdCancel->setEnabled(false);
    if (const auto cancel = std::move(cancel_)) cancel();
}

void ServiceWaitWindow::Finish()
{
    finished_ = true;
    close();
}

// Esc comes here whether or not the button may still be pressed.
void ServiceWaitWindow::reject() { Cancel(); }

void ServiceWaitWindow::closeEvent(QCloseEvent* event)
{
    if (finished_) {
        event->accept();
        return;
    }
    // The close box is a cancel; the window goes when its wait does.
    event->ignore();
    Cancel();
}

// ---------------------------------------------------------------- the wait

namespace {

ServiceWait* g_current = nullptr;

// The hourglass while the wait goes on.
struct WaitPointer {
    WaitPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitPointer() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// While the thread waits: the user's input to the windows open when the wait began is held back,
// the wait window and windows opened later take theirs; the owner window hidden ends the wait.
class ServiceWait::Hold : public QObject {
public:
    explicit Hold(ServiceWait& wait) : wait_(wait)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != wait.window_) held_.emplace_back(w);
        qApp->installEventFilter(this);
    }
    ~Hold() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Hide && wait_.owner_ && o == wait_.owner_ && !wait_.owner_->isVisible()) {
            wait_.Quit(End::OwnerClosed);
            return false;
        }
        if (!IsUserInput(e->type())) return false;
        auto* w = qobject_cast<QWidget*>(o);
        // A shortcut goes to its action, which no window owns: none runs meanwhile.
        if (!w) return e->type() == QEvent::Shortcut;
        const QWidget* top = w->window();
        if (top == wait_.window_) return false;
        for (const QPointer<QWidget>& held : held_)
            if (held == top) return true;
        return false;
    }

private:
    ServiceWait& wait_;
    std::vector<QPointer<QWidget>> held_;
};

ServiceWait::ServiceWait(QWidget* owner, ServiceWaitLook look, std::function<void()> cancelled)
    : owner_(owner), look_(std::move(look)), cancelled_(std::move(cancelled)), mailbox_(std::make_unique<QObject>())
{
    window_ = new ServiceWaitWindow(owner, look_.objectName, look_.title, look_.message, [this] {
        if (const auto told = std::move(cancelled_)) told();
        Quit(End::Cancelled);
    });
    if (look_.messageWidth > 0) window_->lblMessage->setMinimumWidth(look_.messageWidth);
    // Modal over the window it waits for: the window manager keeps a modal transient above its
    // parent, also where the parent is itself a modal dialog.
    if (look_.modalOverOwner && owner) window_->setWindowModality(Qt::WindowModal);
}

ServiceWait::~ServiceWait()
{
    // A Finish() still queued goes with its mailbox.
    mailbox_.reset();
    delete window_.data();
}

ServiceWait* ServiceWait::Current() { return g_current; }

void ServiceWait::Finish()
{
    finished_ = true;
    QMetaObject::invokeMethod(mailbox_.get(), [this] { Quit(End::Finished); }, Qt::QueuedConnection);
}

void ServiceWait::Quit(End end)
{
    if (!running_) return;
    running_ = false;
    end_ = end;
    loop_->quit();
}

ServiceWait::End ServiceWait::Exec()
{
    if (finished_) return End::Finished;
    QEventLoop loop;
    loop_ = &loop;
    running_ = true;
    end_ = End::Finished;
    outer_ = g_current;
    g_current = this;
    if (window_)
        QTimer::singleShot(look_.delayMs, window_, [this] {
            if (running_) window_->show();
        });
    QMetaObject::Connection gone;
    if (owner_) gone = QObject::connect(owner_, &QObject::destroyed, &loop, [this] { Quit(End::OwnerClosed); });
    {
        WaitPointer hourglass;
        Hold hold(*this);
        // A Finish() that came before the loop runs is taken up inside it.
        loop.exec();
    }
    QObject::disconnect(gone);
    running_ = false;
    loop_ = nullptr;
    g_current = outer_;
    if (window_) window_->Finish();
    return end_;
}
