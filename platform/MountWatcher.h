// Watches the mount table the drive table reads: the kernel marks an open mountinfo file with an
// exceptional condition whenever something is mounted or unmounted, and the watcher then has the
// table read its mounts again, which raises the table's arrival and removal notices.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

class DriveTable;

class MountWatcher : public QObject {
    Q_OBJECT
public:
    // Watches the mountinfo file of `table` from the calling thread's event loop. The table must
    // outlive the watcher.
    explicit MountWatcher(DriveTable& table, QObject* parent = nullptr);
    ~MountWatcher() override;

    // False when the file could not be opened: the table then learns of mounts only when asked
    // to refresh.
    bool IsWatching() const { return notifier_ != nullptr; }

private:
    void MountsChanged();

    DriveTable& table_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace platform
