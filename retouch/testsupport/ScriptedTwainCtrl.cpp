// The scripted scanner control: only programs that link retouch's test build (the
// KAVREL_TEST_HOOKS target property, cmake/KavrelTestHooks.cmake) have it.
#include "ctlTwainCtrl.h"

#include <QTimer>

#include <utility>

void ScriptedTwainCtrl::QueueScan(int32_t res, std::vector<uint8_t> dib) { queue_.push_back({res, std::move(dib)}); }

std::string ScriptedTwainCtrl::ProductName() { return productName; }

int32_t ScriptedTwainCtrl::SelectScanner()
{
    ++selectCalls;
    return selectResult;
}

int32_t ScriptedTwainCtrl::GetDibFromScanner()
{
    ++acquireCalls;
    Scan next;
    // A request made while a scan is still pending takes nothing from the queue and is refused
    // below.
    if (!pending_ && !queue_.empty()) {
        next = std::move(queue_.front());
        queue_.pop_front();
    }
    if (pending_ || next.res == -1) {
        emit ScanSuccess(-1, 0);
        return 1;
    }
    pending_ = std::make_unique<Scan>(std::move(next));
    // Deliver runs from the event loop, after this call has returned 0, and not at all if the
    // control is destroyed first.
    if (autoDeliver) QTimer::singleShot(0, this, [this] { Deliver(); });
    return 0;
}

bool ScriptedTwainCtrl::Deliver()
{
    if (!pending_) return false;
    // Emptied before the signal, so a slot may ask for the next scan. The bytes behind the handle
    // live only until Deliver returns.
    const std::unique_ptr<Scan> scan = std::move(pending_);
    // A result of 0 without image bytes is reported as -2.
    if (scan->res == 0 && !scan->dib.empty())
        emit ScanSuccess(0, reinterpret_cast<DibHandle>(scan->dib.data()));
    else
        emit ScanSuccess(scan->res == 0 ? -2 : scan->res, 0);
    return true;
}
