#include "ctlTwainCtrl.h"

#include "fomListSelect.h"
#include "fomScanProgress.h"
#include "modTwain.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <thread>

namespace {

TwainCtrlMaker& Maker()
{
    static TwainCtrlMaker maker;
    return maker;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The hourglass while the source manager looks for its devices, which may take a while when
// network scanners are asked.
struct WaitPointer {
    WaitPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitPointer() { QApplication::restoreOverrideCursor(); }
};

// Runs work on a thread of its own and returns once it has ended. Meanwhile this thread's event
// loop goes on, so that the windows repaint and the hourglass shows, but the user's input waits
// until the work is done: no command of the window starts while it runs.
void RunOffWindowThread(const std::function<void()>& work)
{
    QEventLoop loop;
    std::thread worker([&] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
}

} // namespace

// ---------------------------------------------------------------- the control's interface

ctlTwainCtrl::ctlTwainCtrl(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ctlTwain"));
    // A control without a face: it never shows on the window it sits on.
    setVisible(false);
}

ctlTwainCtrl::~ctlTwainCtrl() = default;

ctlTwainCtrl* NewTwainCtrl(QWidget* parent)
{
    if (Maker()) return Maker()(parent);
    return new SaneTwainCtrl(parent);
}

TwainCtrlMaker SetTwainCtrlMaker(TwainCtrlMaker maker)
{
    TwainCtrlMaker old = std::move(Maker());
    Maker() = std::move(maker);
    return old;
}

// ---------------------------------------------------------------- the SANE client

SaneTwainCtrl::SaneTwainCtrl(QWidget* parent) : ctlTwainCtrl(parent) {}

SaneTwainCtrl::~SaneTwainCtrl() { TwainTerminate(); }

int32_t SaneTwainCtrl::SelectScanner()
{
    if (scan_ || listing_) return twain::kBusy;
    // A whole session with the manager (its opening, the listing, its closing) runs on a thread
    // of its own, the window painted meanwhile; the manager is closed again while the user
    // chooses.
    twain::SourceList found;
    const QPointer<SaneTwainCtrl> self(this);
    {
        WaitPointer wait;
        listing_ = true;
        RunOffWindowThread([&found] { found = twain::ListSources(); });
        if (!self) return twain::kTwainOk;
        listing_ = false;
    }
    if (found.status != twain::kTwainOk) return found.status;
    // The window closed while the manager was asked: nobody is left to choose.
    if (parentWidget() && !window()->isVisible()) return twain::kTwainOk;
    const std::vector<twain::SourceInfo>& sources = found.sources;
    std::vector<std::string> entries;
    for (const twain::SourceInfo& source : sources) entries.push_back(source.ProductName() + " (" + source.name + ")");
    const int32_t idx = twain::DefaultSourceIndex(sources, twain::StoredSourceName());
    fomListSelect dlg(window());
    dlg.Label2->setText(QString::fromUtf8("スキャナー(&S)："));
    const std::string mes = sources.empty() ? "スキャナーが見つかりません。" : "読み込みに使うスキャナーを選んでください。";
    const int32_t chosen = dlg.Edit(entries, static_cast<int32_t>(entries.size()), mes, "スキャナーの選択", idx);
    if (chosen >= 0 && chosen < static_cast<int32_t>(sources.size()))
        twain::StoreSourceName(sources[static_cast<size_t>(chosen)].name);
    return twain::kTwainOk;
}

std::string SaneTwainCtrl::ProductName()
{
    // The manager is open while a scan runs; its source is the default one.
    if (scan_) return scanProduct_;
    // One session at a time: the listing's is open.
    if (listing_) return {};
    twain::SourceManager manager;
    if (manager.Status() != twain::kTwainOk) return {};
    twain::SourceInfo source;
    return manager.DefaultSource(source) ? source.ProductName() : std::string();
}

int32_t SaneTwainCtrl::GetDibFromScanner()
{
    int32_t rc = twain::kBusy;
    std::unique_ptr<twain::SourceScan> scan;
    twain::SourceInfo source;
    if (!scan_ && !listing_) {
        auto manager = std::make_unique<twain::SourceManager>();
        rc = manager->Status();
        if (rc == twain::kTwainOk && !manager->DefaultSource(source)) rc = twain::kNoSource;
        if (rc == twain::kTwainOk) {
            scan = std::make_unique<twain::SourceScan>(std::move(manager), source.name);
            rc = scan->Status();
        }
    }
    if (rc != twain::kTwainOk) {
        // Whatever was opened is closed again before the event.
        scan.reset();
        emit ScanSuccess(-1, 0);
        return rc;
    }
    scan_ = std::move(scan);
    scanProduct_ = source.ProductName();
    twain::SourceScan* s = scan_.get();
    progress_ = new fomScanProgress(parentWidget() ? window() : nullptr, Q(source.ProductName()),
                                    [s] { return s->Progress(); }, [s] { s->Cancel(); });
    progress_->show();
    // The reader's end is taken up on this thread; a control destroyed meanwhile drops it.
    s->Start([this] { QMetaObject::invokeMethod(this, [this] { ScanEnded(); }, Qt::QueuedConnection); });
    return twain::kTwainOk;
}

void SaneTwainCtrl::ScanEnded()
{
    if (!scan_) return;
    std::vector<uint8_t> dib = scan_->TakeDib();
    // The source's window goes first (it asks the scan for its progress), then the connection
    // is torn down, and only then is the picture handed on.
    if (progress_) {
        progress_->Finish();
        progress_->deleteLater();
        progress_ = nullptr;
    }
    scan_.reset();
    if (dib.empty()) {
        emit ScanSuccess(-2, 0);
        return;
    }
    // The picture lives for the event only; the handler copies it.
    emit ScanSuccess(0, reinterpret_cast<DibHandle>(dib.data()));
}

void SaneTwainCtrl::TwainTerminate()
{
    // A running scan is cancelled and its device closed; no event follows.
    delete progress_.data();
    progress_ = nullptr;
    scan_.reset();
}

// ---------------------------------------------------------------- the scripted stand-in

void ScriptedTwainCtrl::QueueScan(int32_t res, std::vector<uint8_t> dib) { queue_.push_back({res, std::move(dib)}); }

int32_t ScriptedTwainCtrl::SelectScanner()
{
    ++selectCalls;
    return selectResult;
}

int32_t ScriptedTwainCtrl::GetDibFromScanner()
{
    ++acquireCalls;
    Scan next;
    if (!pending_ && !queue_.empty()) {
        next = std::move(queue_.front());
        queue_.pop_front();
    }
    if (pending_ || next.res == -1) {
        emit ScanSuccess(-1, 0);
        return 1;
    }
    pending_ = std::make_unique<Scan>(std::move(next));
    if (autoDeliver) QTimer::singleShot(0, this, [this] { Deliver(); });
    return 0;
}

bool ScriptedTwainCtrl::Deliver()
{
    if (!pending_) return false;
    const std::unique_ptr<Scan> scan = std::move(pending_);
    if (scan->res == 0 && !scan->dib.empty())
        emit ScanSuccess(0, reinterpret_cast<DibHandle>(scan->dib.data()));
    else
        emit ScanSuccess(scan->res == 0 ? -2 : scan->res, 0);
    return true;
}
