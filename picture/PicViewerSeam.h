// The picture viewer window (fomPicViewer) as the program launcher and the main window see it.
// The launcher's program 1 opens files in it, and the main window gives the focus back to it
// when it had it; until the viewer window installs itself, a recording stand-in takes the calls.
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
    // Whether the viewer window is shown.
    virtual bool Visible() const = 0;
    // Gives the keyboard focus to the viewer window.
    virtual void SetFocus() = 0;
    // A shown viewer shows this one file a moment after the last such call (the list's cursor
    // moved); a hidden viewer ignores it.
    virtual void ReView(const std::string& path) = 0;
    // Closes the viewer window (the program ends).
    virtual void Unload() = 0;
};

// Records every call, in order.
class PicViewerStandIn : public IPicViewer {
public:
    struct Call {
        std::string kind; // "View", "ViewList", "SetFocus", "ReView" or "Unload"
        std::vector<std::string> files;
        int32_t n = 0;
    };
    void View(const std::string& path) override { calls.push_back({"View", {path}, 1}); }
    void ViewList(const std::vector<std::string>& files, int32_t n) override { calls.push_back({"ViewList", files, n}); }
    bool Visible() const override { return visible; }
    void SetFocus() override { calls.push_back({"SetFocus", {}, 0}); }
    void ReView(const std::string& path) override { calls.push_back({"ReView", {path}, 1}); }
    void Unload() override { calls.push_back({"Unload", {}, 0}); }
    std::vector<Call> calls;
    bool visible = false; // a test shows the viewer by setting it
};

// The installed viewer; a stand-in made on first use when none was installed.
IPicViewer& PicViewer();
// Install (nullptr: the stand-in again); the caller keeps the object alive.
void SetPicViewer(IPicViewer* viewer);
// Whether a viewer is installed (false while the stand-in answers).
bool PicViewerInstalled();
