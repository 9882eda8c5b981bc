// Watches the user's trash folders so that a pane showing whether the recycle bin holds items
// learns of a change when it happens instead of counting the trash at every redraw.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class TrashWatch {
public:
    // onChange runs on the watcher's thread (the one that made it) after something in a trash
    // folder (its "files" folder included) came or went, or a home trash was made.
    explicit TrashWatch(std::function<void()> onChange);
    ~TrashWatch();
    TrashWatch(const TrashWatch&) = delete;
    TrashWatch& operator=(const TrashWatch&) = delete;
    // Takes up the trash folders there are now (a volume that arrived brings its own).
    void Rearm();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
