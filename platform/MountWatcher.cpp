#include "MountWatcher.h"

#include "DriveTable.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

MountWatcher::MountWatcher(DriveTable& table, QObject* parent) : QObject(parent), table_(table)
{
    fd_ = ::open(table.Sources().mountinfo.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return;
    // A change shows as an exceptional condition (a priority event to poll); the file is always
    // readable, so a read notifier would fire without end.
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, &MountWatcher::MountsChanged);
}

MountWatcher::~MountWatcher()
{
    delete notifier_; // before the descriptor it watches is closed
    notifier_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
}

void MountWatcher::MountsChanged()
{
    // The table reads the mounts through a descriptor of its own; this one only signals.
    table_.Refresh();
}

} // namespace platform
