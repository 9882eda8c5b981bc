/*
 * One global hook links a window to a drive table. The table's notices pass through a listener to
 * the device procedure, which asks the folder tree for a delayed refresh and logs the event.
 * Hooking ends the earlier hook first, and the window's destruction ends the current one, so at
 * most one listener is registered.
 */
#include "modDeviceChange.h"

#include "IFolderList.h"
#include "MountWatcher.h"
#include "clsLogCtrl.h"

#include <QPointer>

#include <cstdio>
#include <string>

namespace {

struct DeviceHook {
    QPointer<QWidget> window;
    platform::DriveTable* table = nullptr;
    int64_t listener = 0;
    QPointer<platform::MountWatcher> watcher;
    QMetaObject::Connection windowGone;
    bool live = false;
};

DeviceHook g_hook;

std::string Hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}

} // namespace

void DeviceWndProc(const platform::DriveChange& change)
{
    if (!g_hook.live) return;
    const char* what = nullptr;
    if (change.event == platform::DriveEvent::Arrival)
        what = "デバイスの追加 ";
    else if (change.event == platform::DriveEvent::RemoveComplete)
        what = "デバイスの取り外し  ";
    else
        return;
    // The tree waits its longer delay: a volume that just came may not answer at once.
    if (IFolderList* tree = FolderList()) tree->RefreshFolderList(1);
    RunLog().Output(0, std::string(what) + "(" + Hex(change.unitMask) + "," + Hex(change.flags) + ")");
}

void HookDeviceChange(QWidget* hWnd, platform::DriveTable& table)
{
    UnhookDeviceChange();
    if (!hWnd) return;
    g_hook.window = hWnd;
    // Only the address is kept, so the table must outlive the hook: unhooking calls it again.
    g_hook.table = &table;
    g_hook.live = true;
    g_hook.listener = table.AddChangeListener([](const platform::DriveChange& c) { DeviceWndProc(c); });
    // The watcher belongs to the window, so that it never outlives the event loop it runs in.
    g_hook.watcher = new platform::MountWatcher(table, hWnd);
    g_hook.windowGone = QObject::connect(hWnd, &QObject::destroyed, [] { UnhookDeviceChange(); });
}

void UnhookDeviceChange()
{
    if (!g_hook.live) return;
    // Cleared first, so that a nested call during the teardown returns at the check above.
    g_hook.live = false;
    g_hook.table->RemoveChangeListener(g_hook.listener);
    QObject::disconnect(g_hook.windowGone);
    // Qt signals destroyed before it deletes a window's children, so the watcher is still there to
    // delete.
    delete g_hook.watcher.data();
    g_hook = DeviceHook{};
}

QWidget* DeviceHookWindow()
{
    return g_hook.live ? g_hook.window.data() : nullptr;
}
