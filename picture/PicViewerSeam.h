// The picture viewer window (fomPicViewer) as the program launcher sees it. The launcher's
// program 1 opens files in it; until the viewer window installs itself, a recording stand-in
// takes the calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IPicViewer {
public:
    virtual ~IPicViewer() = default;
    // Opens the viewer on one picture ("" opens it empty).
    virtual void View(const std::string& path) = 0;
    // Opens the viewer on the first n pictures of files, starting with the first.
    virtual void ViewList(const std::vector<std::string>& files, int32_t n) = 0;
};

// Records every call, in order.
class PicViewerStandIn : public IPicViewer {
public:
    struct Call {
        std::string kind; // "View" or "ViewList"
        std::vector<std::string> files;
        int32_t n = 0;
    };
    void View(const std::string& path) override { calls.push_back({"View", {path}, 1}); }
    void ViewList(const std::vector<std::string>& files, int32_t n) override { calls.push_back({"ViewList", files, n}); }
    std::vector<Call> calls;
};

// The installed viewer; a stand-in made on first use when none was installed.
IPicViewer& PicViewer();
// Install (nullptr: the stand-in again); the caller keeps the object alive.
void SetPicViewer(IPicViewer* viewer);
