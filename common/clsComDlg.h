// The open-file and save-file dialogs behind a small property interface: the caller sets the
// title, the filter list, the flags, the owner and an initial path, sets Action to 1 (open) or
// 2 (save), and reads the chosen path back from FileName.
//
// The dialog itself is reached through a FileDialogRunner: the real one shows Qt's own (never
// the desktop's native) file dialog over host folders; tests install a scripted one. Paths go
// through the drive table both ways, so the caller sees drive-letter paths only.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

// The option flags of the system's file dialogs that change what the dialog does here; the
// others are carried unchanged and have no effect.
constexpr int32_t OFN_READONLY = 0x1;
constexpr int32_t OFN_OVERWRITEPROMPT = 0x2;
constexpr int32_t OFN_HIDEREADONLY = 0x4;
constexpr int32_t OFN_ALLOWMULTISELECT = 0x200;
constexpr int32_t OFN_PATHMUSTEXIST = 0x800;
constexpr int32_t OFN_FILEMUSTEXIST = 0x1000;
constexpr int32_t OFN_EXPLORER = 0x80000;
constexpr int32_t OFN_LONGNAMES = 0x200000;

// One pair of the filter list: the text the user sees and the patterns it stands for. The
// pattern "*.exe" (in any letter case) names programs, and programs here have no extension:
// it becomes the rule `programs`, which lists the files this user may execute.
struct FileDialogFilter {
    std::string description;
    std::vector<std::string> patterns;
    bool programs = false;
    bool operator==(const FileDialogFilter&) const = default;
};

// What the dialog is asked, in host terms.
struct FileDialogRequest {
    bool save = false;
    QWidget* owner = nullptr;
    std::string title;
    std::vector<FileDialogFilter> filters;
    int32_t filterIndex = 0;   // 0-based pair selected at first; -1 when there are no pairs
    std::string startHost;     // host folder to start in; "" leaves it to the dialog
    std::string offeredName;   // the name offered in the name box
    int32_t flags = 0;
};

// What the user chose: host paths (one, or several with OFN_ALLOWMULTISELECT) and the 0-based
// pair in force when the dialog closed.
struct FileDialogAnswer {
    std::vector<std::string> hostPaths;
    int32_t filterIndex = 0;
};

class FileDialogRunner {
public:
    virtual ~FileDialogRunner() = default;
    // Shows the dialog modally; nullopt when the user cancelled or the dialog failed.
    virtual std::optional<FileDialogAnswer> Run(const FileDialogRequest& request) = 0;
};

// Qt's file dialog, never the native one. The descriptions are shown without their patterns;
// under a pair of programs the folders and the files the user may execute are listed.
// Open: with OFN_FILEMUSTEXIST a missing name is refused, with OFN_ALLOWMULTISELECT several
// files may be chosen, else any name is taken. Save: an existing file is confirmed only with
// OFN_OVERWRITEPROMPT. No default extension is ever added.
class QtFileDialogRunner : public FileDialogRunner {
public:
    std::optional<FileDialogAnswer> Run(const FileDialogRequest& request) override;
};

// Records each request and answers from a script (cancel once the script is used up). For
// tests: defined in testsupport/ScriptedDialogs.cpp, linked only by programs with the
// KAVREL_TEST_HOOKS target property (cmake/KavrelTestHooks.cmake).
class ScriptedFileDialog : public FileDialogRunner {
public:
    void Answer(std::optional<FileDialogAnswer> answer) { answers_.push_back(std::move(answer)); }
    const std::vector<FileDialogRequest>& Calls() const { return calls_; }
    std::optional<FileDialogAnswer> Run(const FileDialogRequest& request) override;

private:
    std::deque<std::optional<FileDialogAnswer>> answers_;
    std::vector<FileDialogRequest> calls_;
};

// Installs a runner (nullptr: the real one again) and returns the one it replaces (nullptr
// for the real one).
FileDialogRunner* SetFileDialogRunner(FileDialogRunner* runner);

// The filter list "desc|pat;pat|desc|pat" as pairs; a last description without patterns is
// dropped, and an empty pattern list matches every file.
std::vector<FileDialogFilter> ParseDialogFilter(std::string_view filter);

class clsComDlg {
public:
    // Kept for callers; no default extension is ever applied.
    const std::string& DefaultExt() const { return DefaultExt_; }
    void DefaultExt(std::string_view v) { DefaultExt_ = v; }
    const std::string& DialogTitle() const { return DialogTitle_; }
    void DialogTitle(std::string_view v) { DialogTitle_ = v; }
    const std::string& Filter() const { return Filter_; }
    void Filter(std::string_view v) { Filter_ = v; }
    int32_t Flags() const { return Flags_; }
    void Flags(int32_t v) { Flags_ = v; }
    QWidget* OwnerhWnd() const { return OwnerhWnd_; }
    void OwnerhWnd(QWidget* v) { OwnerhWnd_ = v; }
    // In: the initial path (its folder is where the dialog starts, its name is offered).
    // Out: the chosen path; "" when the user cancelled or the choice lies on no drive. A
    // multiple choice is the folder and the names, separated by single NUL characters. A
    // chosen path comes back whole whatever its length.
    const std::string& FileName() const { return FileName_; }
    void FileName(std::string_view v) { FileName_ = v; }
    // In: the 1-based pair of Filter selected at first. Out: the pair chosen (kept on cancel).
    int32_t FilterIndex() const { return FilterIndex_; }
    void FilterIndex(int32_t v) { FilterIndex_ = v; }

    // 1 shows the open dialog, 2 the save dialog; returns when the user closed it. Any other
    // value does nothing.
    void Action(int16_t new_Action);

private:
    std::string DefaultExt_;
    std::string DialogTitle_;
    std::string Filter_;
    int32_t Flags_ = 0;
    QWidget* OwnerhWnd_ = nullptr;
    std::string FileName_;
    int32_t FilterIndex_ = 0;
};

// The program's one file dialog object, made by the main window at start-up; until one is
// installed, one of this module's own.
clsComDlg& ComDlg();
// Installs the program's dialog object (nullptr: this module's own again) and returns the one it
// replaces.
clsComDlg* SetComDlg(clsComDlg* dlg);
