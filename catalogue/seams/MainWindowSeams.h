// The main window as the catalogue, the picture input and the thumbnail store see it: the
// owner of their dialogs, its caption, mouse pointer and repaint while long work runs, the
// cancel item of pending thumbnails, and its free-space check before a catalogue command. The
// main window is built later; it implements this interface and installs itself. Until then
// (and in tests) the scripted stand-in below answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

// The application title that captions begin with.
inline constexpr const char* kAppTitle = "Kavrel";

// Mouse pointers of the main window, with the system's values.
enum SumnailPointer : int32_t {
    vbDefault = 0,
    vbHourglass = 11,
    vbArrowHourglass = 13,
};

class IMainWindowStatus {
public:
    virtual ~IMainWindowStatus() = default;
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    // Repaints the window at once (a caption change shows during long work).
    virtual void Refresh() = 0;
    virtual void SetMousePointer(int32_t pointer) = 0;
    // mnuFileCancel, "予約の中止(&C)".
    virtual void SetFileCancelEnabled(bool enabled) = 0;
    // The window that owns the dialogs of the catalogue commands and the recycle-bin
    // operations of a selection delete; nullptr when there is no window.
    virtual QWidget* Owner() = 0;
    // Compares the free space of the program's drive with three times the catalogue's size
    // estimate plus 10 MiB; when it is short, mode 0 warns and lets the user stop, mode 1
    // refuses with a message naming the drive and its free space. result: -1 stop, 0 go on.
    virtual void CheckFreeSpace(int32_t mode, int32_t& result) = 0;
};

// Stand-in main window: remembers what it was told and answers the free-space check from a
// script (0, go on, once the script is used up).
class MainWindowStatusStandIn : public IMainWindowStatus {
public:
    std::string caption = "Kavrel";
    std::vector<std::string> captions; // every caption set, in order
    int32_t refreshes = 0;
    int32_t pointer = vbDefault;
    std::vector<int32_t> pointers;     // every pointer set, in order
    bool fileCancelEnabled = false;
    QWidget* owner = nullptr;
    std::vector<int32_t> freeSpaceAnswers; // answered in order
    std::vector<int32_t> freeSpaceModes;   // the modes asked, in order

    std::string Caption() const override { return caption; }
    void SetCaption(const std::string& text) override
    {
        caption = text;
        captions.push_back(text);
    }
    void Refresh() override { ++refreshes; }
    void SetMousePointer(int32_t value) override
    {
        pointer = value;
        pointers.push_back(value);
    }
    void SetFileCancelEnabled(bool enabled) override { fileCancelEnabled = enabled; }
    QWidget* Owner() override { return owner; }
    void CheckFreeSpace(int32_t mode, int32_t& result) override;
};

// The installed main window; a stand-in is made on first use when none was installed.
IMainWindowStatus& MainWindowStatus();
// Install (nullptr: the stand-in again); the caller keeps the object alive. Returns the one
// replaced (nullptr when the stand-in was installed).
IMainWindowStatus* SetMainWindowStatus(IMainWindowStatus* window);
// Sets the main window's caption and repaints it at once (long work does not yield between
// the steps whose progress the caption shows).
void ShowMainWinCaption(const std::string& caption);
