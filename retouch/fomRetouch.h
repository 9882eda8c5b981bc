// The editor's one window: its loading starts the program and its closing ends it. It holds the
// editing model (the current picture, one level of undo and the picture as last opened or
// saved), opens and saves picture files, keeps the file history's menu, and shows the picture
// in a view of nine zoom factors with scroll bars, right-button panning, file drops, a status
// line of three fields and a selection drawn with the left button, whose frame blinks. Its
// menus and a toolbar of 29 buttons run the tool commands (filters with their setup dialogs,
// turns, mirrors, trimming, resizing, frames), the clipboard and the scanner commands.
#pragma once

#include "KavrelApi.h"
#include "Retouch.h"
#include "PictureSeams.h"
#include "clsComDlg.h"
#include "modRetouchPicIO.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class PictureBox;
class QAction;
class QLabel;
class QMenu;
class QMouseEvent;
class QScrollBar;
class QTimer;
class QToolButton;
class QUrl;
class clsSpiCtrl;
class ctlTwainCtrl;
class fomContrastSetup;
class fomEnbosSetup;
class fomFrameSetup;
class fomHSVSetup;
class fomHistSetup;
class fomLevelSetup;
class fomMonotoneSetup;
class fomNoiseSetup;
class fomPosterSetup;
class fomResizeSetup;
class fomShadeSetup;
class fomSharpSetup;
class fomValueSetup;

// The arguments of the command line as the one text the editor opens: joined by blanks.
std::string JoinCommandLine(int argc, char** argv);
// The program: Qt's Japanese texts, the window, its start-up and the message loop.
int RetouchMain(int argc, char** argv);

class fomRetouch : public QMainWindow, public IMainWindowSeam {
public:
    explicit fomRetouch(QWidget* parent = nullptr);
    ~fomRetouch() override;

    // Start-up with the whole command line: false when the program must end at once (the image
    // library is missing or too old); the window is then never shown.
    bool Form_Load(const std::string& commandLine);
    // The close sequence: -1 when the user cancelled and the window stays.
    int32_t Form_QueryUnload();

    // ---- editing model
    // The commands write into CrntDib, so it is always a picture of its own. UndoDib and OrgDib
    // are one picture while they hold the same (after an open or a save, until the next edit):
    // a huge picture is then held twice, not three times.
    DibHandle CrntDib = 0;       // the picture being edited; 0 = empty window
    DibHandle UndoDib = 0;       // before the last change
    DibHandle OrgDib = 0;        // as last opened or saved
    BitmapInfoHeader DibInfo{};  // the header of CrntDib
    std::string CrntFileName;    // "" = none
    bool EditFlg = false;        // unsaved changes

    // ---- selection, in picture pixels (right and bottom exclusive)
    bool SelFlg = false;
    int32_t SelLeft = 0, SelTop = 0, SelRight = 0, SelBottom = 0;
    bool MoveFlg = false;
    int16_t EdgeIndex = 0;
    int32_t AreaPhase = 0;

    // ---- view state
    int32_t ViewX = 0, ViewY = 0; // picture pixel at the view's top-left corner
    double ZoomRate = 1.0;        // screen pixels per picture pixel, 1/16 to 16
    double ViewScaleX = 1.0, ViewScaleY = 1.0; // picture pixels per screen pixel of the last drawing
    DibHandle ViewSrcDib = 0;     // the drawn part at 1:1
    DibHandle ViewDib = 0;        // the drawn part at screen size
    bool ScrollLock = false;      // the view itself moves a bar
    bool DragFlg = false;
    int16_t DragButton = 0;       // 1 left, 2 right
    int32_t DragX = 0, DragY = 0;

    // ---- controls
    QMenu* mnuFile = nullptr;
    QAction* mnuFileOpen = nullptr;
    QAction* mnuFileSave = nullptr;
    QAction* mnuFileSaveAs = nullptr;
    QAction* mnuFilePart0 = nullptr;
    QAction* mnuFileReadScanner = nullptr;
    QAction* mnuFileSelectScanner = nullptr;
    QAction* mnuFilePart1 = nullptr;
    std::vector<QAction*> mnuFileHistory;
    QAction* mnuFilePart2 = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuEdit = nullptr;
    QAction* mnuEditUndo = nullptr;
    QAction* mnuEditRetry = nullptr;
    QAction* mnuEditPart1 = nullptr;
    QAction* mnuEditCut = nullptr;
    QAction* mnuEditCopy = nullptr;
    QAction* mnuEditPaste = nullptr;
    QMenu* mnuView = nullptr;
    QAction* mnuViewZoomIn = nullptr;
    QAction* mnuViewZoomDown = nullptr;
    QMenu* mnuTool = nullptr;
    QAction* mnuToolResize = nullptr;
    QMenu* mnuToolRotation = nullptr;
    QAction* mnuToolRotationR = nullptr;
    QAction* mnuToolRotationL = nullptr;
    QMenu* mnuToolReverce = nullptr;
    QAction* mnuToolReverceH = nullptr;
    QAction* mnuToolReverceV = nullptr;
    QAction* mnuToolFrame = nullptr;
    QAction* mnuToolTrim = nullptr;
    QAction* mnuToolPart1 = nullptr;
    QAction* mnuToolValue = nullptr;
    QAction* mnuToolContrast = nullptr;
    QAction* mnuToolShade = nullptr;
    QAction* mnuToolSharp = nullptr;
    QAction* mnuToolMonotone = nullptr;
    QAction* mnuToolPoster = nullptr;
    QAction* mnuToolEnbos = nullptr;
    QAction* mnuToolNoise = nullptr;
    QAction* mnuToolHist = nullptr;
    QAction* mnuToolLevel = nullptr;
    QAction* mnuToolHSV = nullptr;
    QAction* mnuToolPart2 = nullptr;
    QAction* mnuToolSetup = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpTopic = nullptr;
    QAction* mnuHelpPart1 = nullptr;
    QAction* mnuHelpVersion = nullptr;
    // The toolbar strip and its buttons.
    static constexpr int kButtonCount = 29;
    QWidget* picTray = nullptr;
    std::array<QToolButton*, kButtonCount> cmdButton{};
    QWidget* picPanel = nullptr;
    PictureBox* picPicture = nullptr;
    QScrollBar* hscBar = nullptr;
    QScrollBar* vscBar = nullptr;
    std::array<PictureBox*, 4> picArea{}; // left, top, right, bottom side of the frame
    QTimer* timAreaView = nullptr;
    QWidget* picStatus = nullptr;
    std::array<QLabel*, 3> lblStatus{};
    // The wait message over the view while a large picture is read ("画像を読み込んでいます・・・").
    QLabel* lblLoading = nullptr;
    clsComDlg ComDlg;
    // How the opens show a long read: the window shows itself (at start-up) with the wait
    // message; a close or another open asked meanwhile stops the read and runs once it has
    // ended. Tests lower the size or hold the read.
    PictureReadWait LoadWait;

    // The hidden scratch box of the GIF and ICO loader.
    PictureBox& picTmp() override;
    PictureBox& picWhiteFileIcon() override;

    // ---- commands of the model
    int32_t CheckKavrelDll();
    int32_t SaveQuery();
    void OpenPicFile(const std::string& path);
    void CopyDibTo(DibHandle& dest, DibHandle src);
    int32_t SavePicture();
    int32_t SavePictureAs();
    void UndoPicture();
    void RevertPicture();
    void FreePictures();
    void BuildHistoryMenu();
    void mnuFileOpen_Click();
    void mnuFileSave_Click();
    void mnuFileSaveAs_Click();
    void mnuFileHistory_Click(int32_t index);
    void mnuEditUndo_Click() { UndoPicture(); }
    void mnuEditRetry_Click() { RevertPicture(); }
    void mnuHelpTopic_Click();
    void mnuHelpVersion_Click();

    // ---- menus, toolbar, layout and keys
    // Runs the command of the button's index; the button keeps no focus.
    void cmdButton_Click(int32_t index);
    // Places the buttons group by group, wrapping whole groups, and sizes the tray.
    void ArrangeToolbar();
    // The window's layout after a change of its size.
    void Form_Resize();
    // Keyboard scrolling; shift bit 0 is the Shift key.
    void Form_KeyDown(int key, int16_t shift);
    void ScrollUp(int16_t shift);
    void ScrollDown(int16_t shift);
    void ScrollLeft(int16_t shift);
    void ScrollRight(int16_t shift);
    void ScrollPageUp();
    void ScrollPageDown();

    // ---- tool commands
    // The selection cut out as a new 24-bit picture, or a copy of the whole picture; 0 when it
    // cannot be made.
    DibHandle GetWorkArea();
    // The area back into the selection's place, or as the whole picture; 0 does nothing.
    void PutWorkArea(DibHandle area);
    // A new 24-bit picture (black) for the tool commands; 0 when memory runs out.
    DibHandle NewPicture24(int32_t width, int32_t height);
    // The library calls of the tool commands that make pictures; tests put failing ones in
    // their place (empty: the image library's).
    std::function<DibHandle(int32_t width, int32_t height)> NewPicture;
    std::function<DibHandle(DibHandle area, const RetouchParam& param)> FilterPicture;
    void mnuToolResize_Click();
    void mnuToolRotationR_Click() { RotatePicture(3); }
    void mnuToolRotationL_Click() { RotatePicture(1); }
    void mnuToolReverceH_Click() { ReversePicture(0); }
    void mnuToolReverceV_Click() { ReversePicture(1); }
    void mnuToolFrame_Click();
    void mnuToolTrim_Click();
    void mnuToolValue_Click();
    void mnuToolContrast_Click();
    void mnuToolShade_Click();
    void mnuToolSharp_Click();
    void mnuToolMonotone_Click();
    void mnuToolPoster_Click();
    void mnuToolEnbos_Click();
    void mnuToolNoise_Click();
    void mnuToolHist_Click();
    void mnuToolLevel_Click();
    void mnuToolHSV_Click();
    void mnuToolSetup_Click();
    // The setup dialogs, each made on its first use and kept.
    fomContrastSetup& ContrastSetup();
    fomValueSetup& ValueSetup();
    fomMonotoneSetup& MonotoneSetup();
    fomLevelSetup& LevelSetup();
    fomHSVSetup& HSVSetup();
    fomPosterSetup& PosterSetup();
    fomShadeSetup& ShadeSetup();
    fomSharpSetup& SharpSetup();
    fomEnbosSetup& EnbosSetup();
    fomNoiseSetup& NoiseSetup();
    fomHistSetup& HistSetup();
    fomResizeSetup& ResizeSetup();
    fomFrameSetup& FrameSetup();

    // ---- clipboard and scanner
    void mnuEditCut_Click();
    void mnuEditCopy_Click();
    void mnuEditPaste_Click();
    // The scanner control, unseen on the window.
    ctlTwainCtrl* ctlTwain = nullptr;
    void mnuFileReadScanner_Click();
    void mnuFileSelectScanner_Click();
    void ctlTwain_ScanSuccess(int32_t res, DibHandle dib);
    // Takes a scanned picture in (a 24-bit copy of it); dib stays the scanner's.
    void TakePicture(DibHandle dib);
    // The clipboard transfer the commands use; tests put failing ones in their place.
    std::function<int32_t(DibHandle)> ClipboardPut;
    std::function<DibHandle()> ClipboardGet;

    // ---- view
    void ResetView();
    void RefreshView();
    void SetScrollBars();
    void DrawView();
    void PlacePicture();
    void ShowStatus();
    // The status fields' places after a change of their texts or of the strip's width.
    void LayoutStatus();
    bool ScrollBy(int32_t dx, int32_t dy);
    void SetViewCursor(int32_t mode);
    void mnuViewZoomIn_Click();
    void mnuViewZoomDown_Click();
    // Visible extent of the panel in screen pixels (without the bars).
    double VisW() const;
    double VisH() const;
    // Opens the first of the dropped files.
    void FileDrop(const std::vector<QUrl>& urls);

    // ---- selection
    void ClearSelection();
    bool NormalizeSelection();
    void MoveSelection(int32_t& dx, int32_t& dy);
    void ShowAreaFrame();
    void PaintAreaFrame();
    bool AutoScroll(int32_t x, int32_t y);
    void timAreaView_Timer();

    // Mouse on the picture and on the frame's sides; button 1 left, 2 right, 4 middle.
    void picPicture_MouseDown(int16_t button, double x, double y);
    void picPicture_MouseMove(double x, double y);
    void picPicture_MouseUp(int16_t button, double x, double y);
    void picPicture_DblClick();
    void picArea_MouseDown(int16_t index, int16_t button, double x, double y);
    void picArea_MouseMove(int16_t index, bool shift, double x, double y);
    void picArea_MouseUp(int16_t index, int16_t button, bool shift, double x, double y);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildMenus();
    void BuildToolbar();
    // The scanner control and its event.
    void BuildScanner();
    void BuildView();
    void LayoutPanel();
    void PlaceWindow();
    void FitFrameToScreen();
    // Fits the window once more when the desktop has framed it after the placement.
    void FitFrameOnceFramed();
    void StorePlacement();
    // The picture read becomes the one edited (taken over, not copied), and one copy of it the
    // picture to undo to and to revert to (made off the window thread for a large picture,
    // behind the wait message).
    void TakeOpenedPicture(DibHandle& d);
    // The picture shown is kept as the one to undo to and to revert to: one copy for both.
    void KeepAsOpened();
    // Frees one of the three model pictures unless another of them is the same picture; the
    // handle becomes 0.
    void ReleasePicture(DibHandle& dib);
    // The read's wait begins (the window shown, at start-up, with the wait message) or ends.
    void ShowLoadWait(bool waiting);
    // The wait message goes, once the picture read is in the window.
    void EndLoadWait();
    // Runs a command now, or while a read runs (behind the wait message) stops the read and keeps
    // the command, the last one asked, for the read's end: a close or an open.
    void RunWhenLoaded(std::function<void()> command);
    // The user's input a read lets through: the window's close and open commands (the File menu
    // with Alt+F, 開く with Ctrl+O, the toolbar's open button, a file dropped on the view).
    bool PassesDuringLoad(QObject* receiver, QEvent* input) const;
    // While a read runs, every menu command but those is off; the others come back as they were.
    void HoldMenusDuringLoad(bool hold);
    void PlaceLoadWait();
    // Turns the picture or the selection's content a quarter (type 1 left, 3 right).
    void RotatePicture(int32_t type);
    // Mirrors the work area (direction 0 left-right, 1 upside down).
    void ReversePicture(int32_t direction);
    // A filter command: the dialog answers the record to apply for the work area, or nothing
    // when cancelled or its test fails. `command` names it in the message of a failure.
    void RunFilter(const char* command, const std::function<bool(DibHandle area, RetouchParam& param)>& dialog);
    // A command's result for the work area (taken over; 0 = the command failed) becomes the
    // edit: into the selection's place, or as the whole picture. The picture before it becomes
    // the undo picture, the picture is marked modified and the view redrawn. False, with
    // nothing changed, when there is no result or no memory to keep the picture before it.
    bool TakeEdit(DibHandle& area);
    // The same with a new whole picture (taken over), whatever is selected.
    bool TakeNewPicture(DibHandle& picture);
    // The filter of the tool commands: FilterPicture, else the image library's.
    DibHandle Filtered(DibHandle src, const RetouchParam& param);
    // "<command>に失敗しました。": a command that changed nothing.
    void ToolFailed(const char* command);
    // Paste's and scanning's last steps for a 24-bit picture t made by the command (freed
    // here); false when the selection's area could not be made.
    bool TakeIn(DibHandle& t);
    // Copy and cut: the area's pixels to the clipboard; false (after the message) on failure.
    bool CopyArea(const char* failure);
    // After a save: the picture written is the one to undo to and revert to.
    void Saved();
    void Zoom(double factor);
    void PrepareViewBuffer(DibHandle& buffer, int32_t width, int32_t height);
    // The rectangle set by a gesture, ordered and cut to the picture, becomes the selection
    // with its frame; an empty one drops the selection.
    void TakeSelection();
    void LeftDragTo(double x, double y);
    void EdgeDragTo(int16_t index, bool shift, double x, double y);

    std::unique_ptr<PictureBox> picTmp_;
    std::unique_ptr<PictureBox> picWhiteFileIcon_;
    std::unique_ptr<clsSpiCtrl> spiCtrl_;
    bool edgeDrag_ = false; // the left button went down on a side of the frame
    bool scanWaiting_ = false; // a scan started and its event has not come
    fomContrastSetup* contrastSetup_ = nullptr;
    fomValueSetup* valueSetup_ = nullptr;
    fomMonotoneSetup* monotoneSetup_ = nullptr;
    fomLevelSetup* levelSetup_ = nullptr;
    fomHSVSetup* hsvSetup_ = nullptr;
    fomPosterSetup* posterSetup_ = nullptr;
    fomShadeSetup* shadeSetup_ = nullptr;
    fomSharpSetup* sharpSetup_ = nullptr;
    fomEnbosSetup* enbosSetup_ = nullptr;
    fomNoiseSetup* noiseSetup_ = nullptr;
    fomHistSetup* histSetup_ = nullptr;
    fomResizeSetup* resizeSetup_ = nullptr;
    fomFrameSetup* frameSetup_ = nullptr;
    bool loaded_ = false;
    bool unloaded_ = false;
    bool loading_ = false;        // a read runs behind the wait message
    std::function<void()> afterLoad_; // the close or open asked meanwhile
    std::vector<std::pair<QAction*, bool>> heldMenus_; // the menu commands held off, as they were
    bool frameFitPending_ = false;
    // The first status field's two parts, whole: the name, which is shortened in its middle where
    // the field is too narrow, and the size, which always shows.
    QString statusName_;
    QString statusSize_;
};
