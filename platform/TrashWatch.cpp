/*
 * Keeps a QFileSystemWatcher on the trash folders, their "files" folders and the home trash's
 * parent. A directory change runs Rearm, which adds what is not yet watched, then the caller's
 * callback.
 */
#include "TrashWatch.h"

#include "HostFile.h"
#include "RecycleBin.h"

#include <QFileSystemWatcher>
#include <QString>
#include <QStringList>

namespace platform {

struct TrashWatch::Impl {
    QFileSystemWatcher watcher;
    std::function<void()> onChange;
};

TrashWatch::TrashWatch(std::function<void()> onChange) : d(std::make_unique<Impl>())
{
    d->onChange = std::move(onChange);
    auto changed = [this](const QString&) {
        // Comes first because the change may be a new trash folder, which must be watched from now
        // on.
        Rearm();
        if (d->onChange) d->onChange();
    };
    QObject::connect(&d->watcher, &QFileSystemWatcher::directoryChanged, changed);
    Rearm();
}

TrashWatch::~TrashWatch() = default;

void TrashWatch::Rearm()
{
    QStringList wanted;
    // The home trash is made on the first trashing: its parent tells of its arrival.
    const std::string home = HomeTrashFolder();
    if (!home.empty()) {
        const std::string::size_type slash = home.find_last_of('/');
        // "/a/b/Trash" gives "/a/b"; a parent of "/" is left out.
        if (slash != std::string::npos && slash > 0) wanted << QString::fromStdString(home.substr(0, slash));
    }
    if (const auto trashes = TrashFolders("")) {
        for (const std::string& t : *trashes) {
            wanted << QString::fromStdString(t);
            host::EntryStat st;
            // Watching a folder does not cover its subfolders' entries.
            if (host::StatPath(t + "/files", st) == 0 && st.IsFolder()) wanted << QString::fromStdString(t + "/files");
        }
    }
    const QStringList have = d->watcher.directories();
    QStringList add;
    // Repeated calls add only new paths; none is removed here.
    for (const QString& w : wanted)
        if (!have.contains(w) && !add.contains(w)) add << w;
    if (!add.isEmpty()) d->watcher.addPaths(add);
}

} // namespace platform
