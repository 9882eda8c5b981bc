// The picture viewer: one modeless window, made on first use and kept to the end, that shows one
// file of a list at a time, at its natural size with scroll bars or fitted to the window (fast
// or smooth). A file that no picture type reads becomes a picture of its text, or a picture
// that says it cannot be shown. It loads the neighbour in the direction of travel ahead, so the
// next step shows at once. Keys, mouse and one popup menu move through the list, scroll, switch
// the view mode, delete, copy and open the properties.
#pragma once

#include "KavrelApi.h"
#include "PicViewerSeam.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PictureBox;
class QAction;
class QMenu;
class QScrollBar;
class QTimer;

class fomPicViewer : public QWidget, public IPicViewer {
public:
    explicit fomPicViewer(QWidget* parent = nullptr);
    ~fomPicViewer() override;

    // ---- IPicViewer
    void View(const std::string& fnm) override;
    void ViewList(const std::vector<std::string>& fnm, int32_t n) override;
    void ReView(const std::string& fnm) override;
    bool Visible() const override { return isVisible(); }
    void SetFocus() override;
    void Unload() override { close(); }

    // ---- Display
    // Shows entry index (the current one) and then loads a neighbour ahead: the hint's entry
    // when it is 0 or more, else the one in the direction of travel.
    void ViewPicture(int32_t index, int32_t hint);
    // Frees both pictures and empties the surface; the prefetched name stays.
    void ClearPicture();
    void Form_Resize();
    void timView_Timer();
    void DrawScrolledPart();

    // ---- Text and error pictures: new packed pictures the caller frees; 0 when none.
    DibHandle MakeTextPicture(const std::string& path);
    DibHandle MakeErrorPicture(const std::string& path);

    // ---- Commands of the keys, the mouse and the popup menu
    // key is a Qt key code, shift the modifier bits (Shift 1, Ctrl 2, Alt 4).
    void Form_KeyDown(int key, uint32_t shift);
    void NextPicture();
    void PrevPicture();
    void GoIndex(int32_t target);
    void ToggleIndex();
    void DeleteViewFile(uint32_t shift);
    void ShowViewPopup();
    void ScrollLeftStep(uint32_t shift);
    void ScrollRightStep(uint32_t shift);
    void ScrollUpStep(uint32_t shift);
    void ScrollDownStep(uint32_t shift);
    void ScrollPageUp();
    void ScrollPageDown();
    void mnuViewMode_Click();
    void mnuResizeMode_Click();
    void mnuFileDelete_Click();
    void mnuEditCopy_Click();
    void mnuEditVCopy_Click();
    void mnuPropaty_Click();

    // ---- State
    std::vector<std::string> FileNames;
    int32_t FileCount = 0;
    int32_t FileIndex = 0;
    int32_t PrevIndex = 0;
    DibHandle Dib = 0;
    int32_t DibKind = 0; // 0 natural size, 1 fitted fast, 3 fitted smooth
    int32_t DibWidth = 0;
    int32_t DibHeight = 0;
    int32_t DibBits = 0;
    std::string PreName;
    DibHandle PreDib = 0;
    int32_t PreKind = 0;
    int32_t ViewMode = 0;
    bool BusyFlg = false;
    bool PlaceFlg = false;
    // Mouse button (1 left, 2 right, 4 middle) and modifiers of the last press on the surface
    // or the panel.
    int32_t MouseButton = 0;
    uint32_t MouseShift = 0;
    // Files loaded (read as a picture, or made into a text or error picture), for those who
    // count the work (tests).
    int32_t LoadCount = 0;

    // ---- Parts of the window
    QWidget* picPanel = nullptr;
    PictureBox* picPic = nullptr;
    QScrollBar* vscPic = nullptr;
    QScrollBar* hscPic = nullptr;
    QWidget* picConer = nullptr;
    QTimer* timView = nullptr;
    QMenu* mnuPopup = nullptr;
    QAction* mnuViewMode = nullptr;
    QAction* mnuResizeMode = nullptr;
    QAction* mnuFileDelete = nullptr;
    QAction* mnuEditCopy = nullptr;
    QAction* mnuEditVCopy = nullptr;
    QAction* mnuPropaty = nullptr;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Form_Load();
    void Form_Activate();
    void Form_QueryUnload();
    void SetViewMenu();
    void SetBackColor();
    void SetViewCaption();
    // The entry's picture and its kind.
    DibHandle LoadViewData(const std::string& name, int32_t& kind);
    DibHandle ReadPictureFile(const std::string& name);
    void MoveDib(DibHandle dib, int32_t kind);
    void DrawFitPicture();
    void SaveViewWinPos();
    void OpenList(const std::vector<std::string>& fnm, int32_t n);
    // The mode ticks to the view mode, the prefetched name emptied, the entry shown again.
    void ApplyModeTicks();
    // A mode item's tick changed (the menu ticks a checkable item itself when it is chosen).
    void ViewModeTicked();
    void ResizeModeTicked();
    void StepBar(QScrollBar* bar, int64_t delta);
    void picPic_MouseDown(int32_t button, uint32_t shift);
    void picPic_Click();
    void picPic_DblClick();

    bool loaded_ = false;
    bool hooked_ = false;
    bool pressedOnPic_ = false;
    // The picture of a packed picture that is not 24-bit, made once per display for the
    // scrolled drawing.
    QImage* converted_ = nullptr;
};

// The window the program's viewer seam reaches, made on first use. Installed by the main
// window while it lives (unless a viewer is installed already); ends with the main window.
void InstallPicViewerWindow();
void RemovePicViewerWindow();
// The viewer window once made; nullptr before.
fomPicViewer* PicViewerWindow();

// Whether the viewer shows a file of this name as text when no picture type reads it: the
// extensions txt, text, c, cpp, h, me, doc and hed in any case, or none.
bool IsViewerTextName(const std::string& path);
// The first lines of a text file for the viewer, at most maxLines of them: no more than 1 MiB
// is read, through the regular-file opener (a FIFO or device gives nothing), cut after its last
// whole line when the file goes on, and decoded as text files are (BOM, UTF-8, else CP932).
// Line ends are CR LF, LF or CR. Nothing when the file cannot be read.
std::vector<std::string> ReadViewerText(const std::string& path, int32_t maxLines);
// The lines of bytes read from a text file, more telling whether the file goes on past them.
std::vector<std::string> ViewerTextLines(std::string bytes, bool more, int32_t maxLines);
inline constexpr int64_t kViewerTextBytes = int64_t{1} << 20;

// Opens the properties window of a catalogued file (the properties dialog's entry point; until
// one is set the calls are recorded).
using PropatyOpener = std::function<void(int32_t FID)>;
PropatyOpener SetViewerPropatyOpener(PropatyOpener open);
// The FIDs the viewer asked for while no opener was set.
std::vector<int32_t>& ViewerPropatyCalls();
