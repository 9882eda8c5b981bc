#include "ctlTwainCtrl.h"

#include "HelperProcess.h"
#include "ServiceWait.h"
#include "fomListSelect.h"
#include "fomScanProgress.h"
#include "modRetouchPicIO.h"
#include "modTwain.h"

#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace {

TwainCtrlMaker& Maker()
{
    static TwainCtrlMaker maker;
    return maker;
}

// How long a call may take before the wait window shows: a local scanner answers sooner, and
// the window would only flash.
constexpr int kWaitWindowDelayMs = 500;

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

bool SaneTwainCtrl::AwaitSane(std::function<void()> work, std::function<void()> stop, std::function<void()> whenAbandoned)
{
    const QPointer<SaneTwainCtrl> self(this);
    QWidget* owner = parentWidget() ? window() : nullptr;
    ServiceWait wait(owner, {QStringLiteral("fomScanWait"), QString::fromUtf8(kRetouchWindowTitle),
                             QString::fromUtf8("スキャナーの応答を待っています・・・"), 260, kWaitWindowDelayMs});
    waiting_ = true;
    wait_ = &wait;
    // Told on the scanner thread, under the call's lock: never once the call is abandoned below,
    // so the wait is alive whenever it is told.
    const std::shared_ptr<twain::SaneCall> call =
        twain::PostSaneCall(std::move(work), [&wait] { wait.Finish(); }, std::move(whenAbandoned));
    // Ends with the call, the wait window's キャンセル, the owner window closing, the control
    // going (TwainTerminate), or the program quitting.
    wait.Exec();
    const bool ended = call->Abandon();
    // Given up: the helper the work waits for is ended, and the work with it.
    if (!ended && stop) stop();
    if (self) {
        waiting_ = false;
        wait_ = nullptr;
    }
    return ended;
}

int32_t SaneTwainCtrl::SelectScanner()
{
    if (scan_ || waiting_) return twain::kBusy;
    // A whole session with the manager (its opening, the listing, its closing) runs in a helper,
    // waited for on the scanner thread, the window painted meanwhile; the manager is closed
    // again while the user chooses.
    auto found = std::make_shared<twain::SourceList>();
    auto slot = std::make_shared<twain::HelperSlot>();
    const QPointer<SaneTwainCtrl> self(this);
    const bool ended = AwaitSane([found, slot] { *found = twain::ListSources(*slot); }, [slot] { slot->Stop(); });
    if (!self || !ended) return twain::kGivenUp;
    if (found->status != twain::kTwainOk) return found->status;
    // The window closed while the manager was asked: nobody is left to choose.
    if (parentWidget() && !window()->isVisible()) return twain::kTwainOk;
    const std::vector<twain::SourceInfo>& sources = found->sources;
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
    // One wait at a time.
    if (waiting_) return {};
    auto name = std::make_shared<std::string>();
    auto slot = std::make_shared<twain::HelperSlot>();
    const std::string stored = twain::StoredSourceName();
    if (!AwaitSane([name, stored, slot] { *name = twain::DefaultSourceProductName(stored, *slot); },
                   [slot] { slot->Stop(); }))
        return {};
    return *name;
}

int32_t SaneTwainCtrl::GetDibFromScanner()
{
    int32_t rc = twain::kBusy;
    auto opening = std::make_shared<twain::SourceOpening>();
    if (!scan_ && !waiting_) {
        const QPointer<SaneTwainCtrl> self(this);
        const bool shown = parentWidget() && window()->isVisible();
        const std::string stored = twain::StoredSourceName();
        // A source that opened as the user gave up is closed again on the scanner thread.
        auto slot = std::make_shared<twain::HelperSlot>();
        const bool ended = AwaitSane([opening, stored, slot] { *opening = twain::OpenDefaultSource(stored, *slot); },
                                     [slot] { slot->Stop(); }, [opening] { opening->scan.reset(); });
        // What the call left is read only once it has ended; until then it is the scanner
        // thread's alone. A source opened for nobody is closed again there.
        std::shared_ptr<twain::SourceScan> opened = ended ? std::move(opening->scan) : nullptr;
        // A control destroyed meanwhile raises nothing.
        if (!self) {
            if (opened) twain::CloseSourceScan(std::move(opened));
            return twain::kGivenUp;
        }
        if (!ended || (shown && !window()->isVisible())) {
            // The user gave up, or the window closed: no picture, and nothing to tell.
            if (opened) twain::CloseSourceScan(std::move(opened));
            emit ScanSuccess(-2, 0);
            return twain::kGivenUp;
        }
        rc = opening->status;
        opening->scan = std::move(opened);
    }
    if (rc != twain::kTwainOk) {
        // Whatever was opened has been closed again before the event.
        emit ScanSuccess(-1, 0);
        return rc;
    }
    scan_ = std::move(opening->scan);
    scanProduct_ = opening->source.ProductName();
    twain::SourceScan* s = scan_.get();
    progress_ = new fomScanProgress(parentWidget() ? window() : nullptr,
                                    [s] { return s->Progress(); }, [this] { CancelScan(); });
    progress_->show();
    // The reader's end is taken up on this thread; a control destroyed meanwhile has made the
    // scan forget it first.
    s->Start([this] { QMetaObject::invokeMethod(this, [this] { ScanEnded(); }, Qt::QueuedConnection); });
    return twain::kTwainOk;
}

void SaneTwainCtrl::CancelScan()
{
    if (!scan_) return;
    // The reader stops at its next step; the device is told in its helper, which never keeps
    // this thread waiting.
    scan_->Stop();
    scan_->Cancel();
    // A source that has not stopped within the bound (its helper stopped, or deaf to its cancel)
    // is given up then, without the user asking again. The scan's closing counts its bound from
    // the same cancel.
    const std::weak_ptr<twain::SourceScan> cancelled = scan_;
    // A precise timer: a coarse one may come a twentieth of the bound late.
    QTimer::singleShot(twain::ScanCloseBound(), Qt::PreciseTimer, this, [this, cancelled] {
        const auto s = cancelled.lock();
        if (s && s == scan_) GiveUpScan();
    });
}

void SaneTwainCtrl::GiveUpScan()
{
    if (!scan_) return;
    // The source did not stop within the bound: its helper is ended, and the scan's end is
    // forgotten here.
    if (progress_) {
        progress_->Finish();
        progress_->deleteLater();
        progress_ = nullptr;
    }
    scan_->Forget();
    scan_->Kill();
    twain::CloseSourceScan(std::move(scan_));
    emit ScanSuccess(-2, 0);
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
    const QPointer<SaneTwainCtrl> self(this);
    // The helper went mid-scan without a word (it died, or was killed from outside): a failure
    // to tell, not the user's cancel.
    const bool lost = scan_->Lost();
    // Closed in its helper, waited for on the scanner thread; a device that does not answer its
    // closing keeps the user waiting at most the close's bound, and they may give up sooner:
    // the helper is ended either way, and the picture that came is theirs.
    const std::weak_ptr<platform::HelperProcess> helper = scan_->Helper();
    AwaitSane(
        [scan = std::move(scan_)]() mutable {
            scan->Cancel();
            scan.reset();
        },
        [helper] {
            if (const auto h = helper.lock()) h->Kill();
        });
    if (!self) return;
    if (dib.empty()) {
        emit ScanSuccess(lost ? -1 : -2, 0);
        return;
    }
    // The picture lives for the event only; the handler copies it.
    emit ScanSuccess(0, reinterpret_cast<DibHandle>(dib.data()));
}

void SaneTwainCtrl::TwainTerminate()
{
    // A wait ends at once; what it waited for is left to the scanner thread.
    if (wait_) wait_->Finish();
    // A running scan is cancelled and its device closed in its helper, waited for on the scanner
    // thread; no event follows, and nothing here waits for the device.
    delete progress_.data();
    progress_ = nullptr;
    if (scan_) {
        scan_->Forget();
        scan_->Stop();
        twain::CloseSourceScan(std::move(scan_));
    }
}
