// Mouse-wheel hooks: turns of the wheel over chosen windows (a drawing box, a panel, a scroll bar)
// become steps of a scroll bar, which plain widgets do not do by themselves. A hooked window
// keeps every other event; a notch moves its bar once, however the windows are nested.
#pragma once

#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <cstdint>
#include <vector>

// One hooked window. Entries are never removed or reused: unhooking (or the window's end)
// only frees them.
struct WheelHookRec {
    bool Live = false;            // the system's non-zero OldProc
    const QObject* hWnd = nullptr; // the hooked window; only compared, never followed
    int32_t Kind = 0;             // 0: the wheel moves VBar; 1: it moves HBar
    QPointer<QScrollBar> VBar;
    QPointer<QScrollBar> HBar;
    int32_t Pending = 0;          // vertical delta not yet worth a step (touchpads)
};

// Hooks a window so that its vertical wheel moves a bar. Hooking a window that is hooked only
// changes its bar and kind.
void HookWheelV(QWidget* hWnd, QScrollBar* bar);
void HookWheelH(QWidget* hWnd, QScrollBar* bar);
// Both free the window's entry; a window that is not hooked is left as it is.
void UnhookWheelV(QWidget* hWnd);
void UnhookWheelH(QWidget* hWnd);
void UnhookWheel(QWidget* hWnd);

// The table, for those who look at it (tests).
const std::vector<WheelHookRec>& WheelHooks();
// The number of entries ever made (nWheelHook).
int32_t WheelHookCount();
