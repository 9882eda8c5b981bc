// The catalogue saved while the session goes on: the settle timer of the main window.
#include "fomKavrel.h"

#include "CatalogueAutoSave.h"
#include "ctlPicList.h"
#include "ctlSumCtrl.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace {

// How often the timer looks whether the changes have settled: a comparison of two counters,
// so a save comes at most this much later than kSettleMs after the last change.
constexpr int kAutoSaveLookMs = 500;

} // namespace

void fomKavrel::StartAutoSave()
{
    if (autoSave_) return;
    autoSave_ = std::make_unique<CatalogueAutoSave>();
    // What the start-up loaded (or made) is what the files hold, or what the exit save writes.
    autoSave_->MarkSaved();
    autoSave_->SetBusy([this] { return AutoSaveBusy(); });
    InstallCatalogueAutoSave(autoSave_.get());
    autoSaveTimer_ = new QTimer(this);
    autoSaveTimer_->setObjectName(QStringLiteral("timAutoSave"));
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    connect(autoSaveTimer_, &QTimer::timeout, this, [this, clock] { AutoSaveTick(clock->elapsed()); });
    autoSaveTimer_->start(kAutoSaveLookMs);
}

void fomKavrel::StopAutoSave()
{
    if (autoSaveTimer_) {
        autoSaveTimer_->stop();
        delete autoSaveTimer_;
        autoSaveTimer_ = nullptr;
    }
    if (autoSave_ && InstalledCatalogueAutoSave() == autoSave_.get()) InstallCatalogueAutoSave(nullptr);
    autoSave_.reset();
}

bool fomKavrel::AutoSaveTick(int64_t nowMs)
{
    if (!autoSave_) return false;
    return autoSave_->Poll(nowMs);
}

bool fomKavrel::AutoSaveBusy() const
{
    if (!started_ || shutDown_) return true;
    if (!ctlPicList) return false;
    const ctlSumCtrl& queue = ctlPicList->SumCtrl();
    return std::max({queue.Waiting(0), queue.Waiting(1), queue.Waiting(2)}) > 0;
}
