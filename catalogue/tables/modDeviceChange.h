// Watches for volumes that arrive or leave while the image manager runs: the folder tree is
// asked to refresh itself soon after, and each event is written to the run log. The main window
// hooks itself while it loads (before the tree builds its rows) and unhooks while it closes.
#pragma once

#include "DriveTable.h"

#include <QWidget>

// Starts listening for the drives of `table` (the machine's drive table unless a test gives its
// own) on behalf of the window, and watches the mount table. A second hook replaces the first.
// The hook ends with the window if it was not removed before.
void HookDeviceChange(QWidget* hWnd, platform::DriveTable& table = platform::DriveTable::Instance());
// Ends the hook; without one, does nothing.
void UnhookDeviceChange();

// The hooked window; nullptr when none is hooked.
QWidget* DeviceHookWindow();

// What the hook does with one arrival or removal notice (the system's device procedure).
void DeviceWndProc(const platform::DriveChange& change);
