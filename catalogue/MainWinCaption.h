// What the catalogue store asks of the main window while a long catalogue operation runs: its
// caption shows the progress after the application title, and it repaints at once. The main
// window implements the interface and installs itself; until then nothing is shown.
#pragma once

#include <string>

// The application title that captions begin with.
inline constexpr const char* kAppTitle = "Kavrel";

class IMainWinCaption {
public:
    virtual ~IMainWinCaption() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    // Repaints the window now (the operation does not yield to the event loop).
    virtual void Refresh() = 0;
};

// Installs the main window (nullptr: none); returns the one replaced.
IMainWinCaption* SetMainWinCaption(IMainWinCaption* window);
// Sets the caption and repaints, when a main window is installed.
void ShowMainWinCaption(const std::string& caption);
