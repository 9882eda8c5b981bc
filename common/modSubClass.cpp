#include "modSubClass.h"

#include <QEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace {

// One wheel notch of a mouse, in the units of the vertical delta.
constexpr int32_t kNotch = 120;

std::vector<WheelHookRec> g_hooks;

WheelHookRec* LiveEntry(const QObject* wnd)
{
    for (WheelHookRec& e : g_hooks)
        if (e.Live && e.hWnd == wnd) return &e;
    return nullptr;
}

void FreeEntries(const QObject* wnd)
{
    for (WheelHookRec& e : g_hooks) {
        if (!e.Live || e.hWnd != wnd) continue;
        e.Live = false;
        e.hWnd = nullptr;
        e.VBar = nullptr;
        e.HBar = nullptr;
        e.Pending = 0;
    }
}

// One step of the bar: toward the user (delta below 0) adds SmallChange, away subtracts it,
// clamped to Min and then Max.
void StepBar(QScrollBar* bar, int32_t delta)
{
    const int64_t v = static_cast<int64_t>(bar->value()) +
                      (delta <= 0 ? bar->singleStep() : -static_cast<int64_t>(bar->singleStep()));
    int64_t nv = std::max<int64_t>(v, bar->minimum());
    nv = std::min<int64_t>(nv, bar->maximum());
    if (nv != bar->value()) bar->setValue(static_cast<int>(nv)); // the bar raises its own change
}

// Stands in for the replaced window procedure: one filter serves every hooked window.
class WheelFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel) return false;
        WheelHookRec* e = LiveEntry(watched);
        if (!e) return false;
        const int32_t delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (delta == 0) return false; // a tilt or a scroll phase: nothing for the vertical wheel
        QScrollBar* bar = e->Kind == 0 ? e->VBar.data() : e->Kind == 1 ? e->HBar.data() : nullptr;
        if (!bar || !bar->isEnabled()) return false; // the window's own handling only
        // A mouse notch is one event of 120; a touchpad sends small deltas, and steps once per
        // 120 of them. A turn the other way starts afresh.
        if ((e->Pending < 0 && delta > 0) || (e->Pending > 0 && delta < 0)) e->Pending = 0;
        e->Pending += delta;
        while (std::abs(e->Pending) >= kNotch) {
            const int32_t step = e->Pending > 0 ? kNotch : -kNotch;
            e->Pending -= step;
            StepBar(bar, step);
        }
        // The notch is spent: neither the bar's own wheel handling nor a hooked window around
        // this one may step again.
        return true;
    }

    // A window that goes away while hooked leaves no entry that names it.
    void Gone(QObject* wnd) { FreeEntries(wnd); }
};

WheelFilter* Filter()
{
    static WheelFilter* filter = new WheelFilter;
    return filter;
}

void Hook(QWidget* wnd, int32_t kind, QScrollBar* bar)
{
    if (!wnd) return;
    if (WheelHookRec* e = LiveEntry(wnd)) {
        e->Kind = kind;
        (kind == 0 ? e->VBar : e->HBar) = bar;
        return;
    }
    WheelHookRec e;
    e.Live = true;
    e.hWnd = wnd;
    e.Kind = kind;
    (kind == 0 ? e.VBar : e.HBar) = bar;
    g_hooks.push_back(std::move(e));
    wnd->installEventFilter(Filter());
    QObject::connect(wnd, &QObject::destroyed, Filter(), &WheelFilter::Gone, Qt::UniqueConnection);
}

} // namespace

void HookWheelV(QWidget* hWnd, QScrollBar* bar) { Hook(hWnd, 0, bar); }
void HookWheelH(QWidget* hWnd, QScrollBar* bar) { Hook(hWnd, 1, bar); }

void UnhookWheel(QWidget* hWnd)
{
    if (!hWnd || !LiveEntry(hWnd)) return;
    FreeEntries(hWnd);
    hWnd->removeEventFilter(Filter());
    QObject::disconnect(hWnd, &QObject::destroyed, Filter(), &WheelFilter::Gone);
}

void UnhookWheelV(QWidget* hWnd) { UnhookWheel(hWnd); }
void UnhookWheelH(QWidget* hWnd) { UnhookWheel(hWnd); }

const std::vector<WheelHookRec>& WheelHooks() { return g_hooks; }
int32_t WheelHookCount() { return static_cast<int32_t>(g_hooks.size()); }
