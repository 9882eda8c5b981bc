// The image manager's main window: the menu bar, a tray of 17 toolbar buttons with the logo,
// the folder tree on a raised panel left of a splitter, the folder label and the picture list
// right of it, and three status labels at the bottom. It lays these out whenever its size
// changes, wraps the toolbar group by group, keeps the splitter within its limits, runs a
// button's menu command on the press and gives the focus back to the pane that had it.
//
// It is the main window that the catalogue, the picture input and the thumbnail queue reach
// through their seams: its caption, pointer, the cancel item of pending thumbnails, the owner
// of their dialogs, the free-space check, and the hidden work boxes picTmp, picTmp2 and
// picWhiteFileIcon. It installs itself for them while it lives.
#pragma once

#include "KavrelCommandSeams.h"
#include "MainWindowSeams.h"
#include "PictureSeams.h"

#include <QMainWindow>
#include <QPointer>
#include <QWindow>

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CatalogueAutoSave;
class PictureBox;
class QAction;
class QTimer;
class QFrame;
class QLabel;
class QMenu;
class QPoint;
class QToolButton;
class ctlFolderList;
class ctlPicList;
struct PopupMenuModel;
class fomLogo;
struct KavrelStartupParts;

// Number of toolbar buttons and of the picture list's sort keys.
inline constexpr int32_t kButtonCount = 17;
inline constexpr int32_t kSortKeyCount = 12;

// The menu whose command each toolbar button runs, by button index.
extern const std::array<const char*, kButtonCount> kButtonMenus;
// The tooltip of each toolbar button.
extern const std::array<const char*, kButtonCount> kButtonTips;

class fomKavrel : public QMainWindow, public IMainWindowSeam, public IMainWindowStatus, public IKavrelCommands,
                  public IKavrelPanes {
public:
    explicit fomKavrel(QWidget* parent = nullptr);
    ~fomKavrel() override;

    // ---- Layout
    // The inner width and height: the area below the menu bar.
    int32_t ScaleWidth() const;
    int32_t ScaleHeight() const;
    void Form_Resize();
    void ButtonArrange();
    void PanelArrange();
    // Moves the splitter to x (rounded), kept 30 pixels from the right edge and at least 60
    // from the left (the left limit wins in a narrow window), and places the panes beside it.
    void SpritMove(double x);
    // Dragging the splitter; positions within the splitter, button 1 left, 2 right, 4 middle.
    void picSprit_MouseDown(int32_t Button, double X);
    void picSprit_MouseMove(int32_t Button, double X);
    void picSprit_MouseUp(int32_t Button, double X);

    // ---- Focus: 0 none, 1 folder tree, 2 picture list, 3 viewer window
    int32_t GetFocusCtl();
    // n < 0: the pane remembered by the last GetFocusCtl.
    void SetFocusCtl(int32_t n);
    // The keys back to the pane that last had them (1 tree, 2 list) once this window has them
    // again after a dialog, a menu or a window of its own: the pane takes the focus when nothing
    // of the window holds it (or only the menu bar), draws itself focused, and the file commands
    // (F2, Delete, properties) follow it.
    void ReturnKeys();
    int32_t KeyPane() const { return keyPane_; }
    // A toolbar button was pressed (any button of the mouse): its menu's command runs when
    // that menu is enabled, and the focus goes back where it was.
    void cmdButton_MouseDown(int32_t Index);
    // The tray passes the focus on at once.
    void picTray_GotFocus();

    // ---- Menus
    // Once at start-up: the popup headers hidden, the popup sort menu filled from the View
    // menu, the stored sort key applied ascending.
    void MenuInit();
    // Sort by key Index; the same key again reverses the order.
    void mnuViewSortKey_Click(int32_t Index);
    // Empties the thumbnail reservations.
    void mnuFileCancel_Click();

    // ---- IMainWindowSeam: the hidden work boxes of the picture input
    PictureBox& picTmp() override { return *picTmp_; }
    PictureBox& picWhiteFileIcon() override { return *picWhiteFileIcon_; }
    // The HTML album's work box.
    PictureBox& picTmp2() { return *picTmp2_; }

    // ---- IMainWindowStatus
    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;
    void Refresh() override;
    void SetMousePointer(int32_t pointer) override;
    int32_t MousePointer() const { return mousePointer_; }
    void SetFileCancelEnabled(bool enabled) override;
    QWidget* Owner() override { return this; }
    void CheckFreeSpace(int32_t mode, int32_t& result) override { result = DiskFreeCheck(mode); }
    // Free space of the program's drive against three times the catalogue plus 10 MiB: mode 0
    // asks whether to go on, mode 1 refuses with a message; -1 stop, 0 go on (other modes 0).
    int32_t DiskFreeCheck(int32_t mode);

    // ---- Database, wallpaper
    // Help > database information: the file and thumbnail counts and sizes in one plain box.
    void mnuFileDataBase_Click();
    // Tools > database > optimise: refused when the program's drive is short of room, else
    // asked; drops stale file records and compacts the thumbnails under the busy flag, then
    // reports how much the catalogue shrank (0 bytes when declined).
    void mnuDBRestore_Click();
    // Tools > database > memo export: the memos of the selected files into the memo file
    // (MemoOutName, asked for) of each file's folder.
    void mnuToolDBMemoWrite_Click();
    // Writes the memos of the files (n of them, in this order) into the memo file of each
    // file's folder; the memos of consecutive files of one folder replace that file once. The
    // number written, or -(number written before the failure) - 1 with failedName the file
    // whose memo could not be written.
    static int32_t MemoExport(const std::vector<int32_t>& FIDs, int32_t n, std::string& failedName);
    // The file popup's wallpaper items: the picture at its own size (0), stretched to the
    // screen (1), or covering the screen with the excess cut off equally (2).
    void mnuPopupWallPaperNormal_Click();
    void mnuPopupWallPaperFitt_Click();
    void mnuPopupWallPaperAspect_Click();
    // Makes the current file the wallpaper, with a message when it cannot be: the file's, or
    // the desktop's when this desktop's wallpaper cannot be set from Kavrel.
    void WallPaperSet(int32_t mode);
    // 0 when the wallpaper was set; -2 when the picture was written but this desktop's
    // wallpaper cannot be set from here; -1 otherwise. "KavrelWP.bmp" changes only when the new
    // picture is written whole.
    int32_t WallPaperMake(int32_t mode);
    // "KavrelWP.bmp" in the program folder.
    static std::string WallPaperPath();
    // Connects the items above (the constructor calls it once).
    void ConnectDataBaseCommands();

    // ---- Controls
    QWidget* picClient = nullptr; // the area below the menu bar that everything is placed on
    QWidget* picTray = nullptr;
    std::array<QToolButton*, kButtonCount> cmdButton{};
    QLabel* picLogo = nullptr;
    QFrame* cmdPanel = nullptr;
    ::ctlFolderList* ctlFolderList = nullptr;
    QWidget* picSprit = nullptr;
    QLabel* lblDirName = nullptr;
    ::ctlPicList* ctlPicList = nullptr;
    std::array<QLabel*, 3> lblStatus{};

    QMenu* mnuFile = nullptr;
    QMenu* mnuFileShell = nullptr;
    QAction* mnuFileShellFolder = nullptr;
    QAction* mnuFileShellPart = nullptr;
    std::vector<QAction*> mnuFileShellNew;
    QAction* mnuFileDelete = nullptr;
    QAction* mnuFileRename = nullptr;
    QAction* mnuFilePropaty = nullptr;
    QAction* mnuFilePrintSetup = nullptr;
    QAction* mnuFilePrint = nullptr;
    QAction* mnuFileKeyEdit = nullptr;
    QAction* mnuFileMemoEdit = nullptr;
    QAction* mnuFileCancel = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuEdit = nullptr;
    QAction* mnuEditCut = nullptr;
    QAction* mnuEditCopy = nullptr;
    QAction* mnuEditPaste = nullptr;
    QAction* mnuEditAllSel = nullptr;
    QAction* mnuEditSelRev = nullptr;
    QMenu* mnuView = nullptr;
    QMenu* mnuViewSort = nullptr;
    std::vector<QAction*> mnuViewSortKey;
    QAction* mnuViewReset = nullptr;
    QMenu* mnuTool = nullptr;
    QAction* mnuEditFileSearch = nullptr;
    QAction* mnuEditSearch = nullptr;
    QAction* mnuEditPicSearch = nullptr;
    QAction* mnuToolRename = nullptr;
    QAction* mnuToolPicConv = nullptr;
    QAction* mnuToolHtml = nullptr;
    QMenu* mnuToolDB = nullptr;
    QAction* mnuToolDBMemoWrite = nullptr;
    QAction* mnuDBBackup = nullptr;
    QAction* mnuDBRollback = nullptr;
    QAction* mnuDBRestore = nullptr;
    QAction* mnuToolKeyWord = nullptr;
    QAction* mnuToolProgram = nullptr;
    QAction* mnuToolPicType = nullptr;
    QAction* mnuToolOption = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpTopic = nullptr;
    QAction* mnuHelpSuport = nullptr;
    QAction* mnuFileDataBase = nullptr;
    QAction* mnuVersion = nullptr;
    QMenu* mnuPopup = nullptr;
    QMenu* mnuProg0 = nullptr;
    std::vector<QAction*> mnuWinProg;
    std::vector<QAction*> mnuProg;
    QMenu* mnuPopupSendto = nullptr;
    std::vector<QAction*> mnuSendto;
    QAction* mnuPopupFileSearch = nullptr;
    QAction* mnuPopupSearch = nullptr;
    QAction* mnuPopupPicSearch = nullptr;
    QAction* mnuPopupSumnailRead = nullptr;
    QAction* mnuPopupKeyWord = nullptr;
    QAction* mnuPopupMemo = nullptr;
    QAction* mnuPopupTitle = nullptr;
    QAction* mnuPopupDelete = nullptr;
    QAction* mnuPopupRename = nullptr;
    QMenu* mnuPopupWallPaper = nullptr;
    QAction* mnuPopupWallPaperNormal = nullptr;
    QAction* mnuPopupWallPaperAspect = nullptr;
    QAction* mnuPopupWallPaperFitt = nullptr;
    QAction* mnuPopupClipboardCopy = nullptr;
    QAction* mnuPopupPropaty = nullptr;
    QMenu* mnuPopup2 = nullptr;
    std::vector<QAction*> mnuPopup2Prog;
    QMenu* mnuPopup2Sort = nullptr;
    std::vector<QAction*> mnuPopup2SortKey;
    QAction* mnuPopup2FileSearch = nullptr;
    QAction* mnuPopup2Search = nullptr;
    QAction* mnuPopup2Reset = nullptr;
    QMenu* mnuPopup3 = nullptr;
    QAction* mnuPopupCopy = nullptr;

    // The menu item each toolbar button mirrors.
    QAction* ButtonMenu(int32_t Index) const;

    // ---- The pane events and the commands reach each other through these (none: the call does
    // nothing); the window puts itself here for the side it implements, tests put stand-ins.
    IKavrelCommands* Commands() const { return commands_; }
    void SetCommands(IKavrelCommands* commands) { commands_ = commands; }
    IKavrelPanes* Panes() const { return panes_; }
    void SetPanes(IKavrelPanes* panes) { panes_ = panes; }

    // ---- Commands
    // The menu commands on files, the context menus and the dialogs and tools. A menu item's
    // Tag is its data() text. Connected once by the constructor; the window puts itself in as
    // the commands of its pane events.
    void ConnectCommands();
    // The items of dialogs whose entry point is still empty are disabled, the others enabled;
    // run at construction and whenever one of those menus opens, and by the program after it
    // filled the entry points.
    void UpdateDialogItems();
    // 1 the folder tree, 2 the picture list: the enabled pane with the keyboard focus, the tree
    // asked first; 0 neither.
    int32_t CommandPane() const;
    // IKavrelCommands
    void PopupMenuMake(int32_t FID) override;
    void EditKeyWords() override;
    void EditMemo() override;
    void EditTitle() override;
    // Writes a context-menu model into the menu items, loading items when more are needed and
    // hiding the rest.
    void ApplyPopupMenu(const PopupMenuModel& m);
    void FileSearch();
    void KeySearch();
    void PicSearch();
    void ToolRename();
    void ToolPicConv();
    void ToolHtml();
    void PrintFiles();
    // 0 when a printer is set up; else the message and -1.
    int32_t CheckPrinter();
    void mnuFileShellFolder_Click();
    void mnuFileShellNew_Click(int32_t Index);
    void mnuPopupDelete_Click();
    void mnuFileRename_Click();
    void mnuPopupRename_Click();
    void mnuFilePropaty_Click();
    void mnuPopupPropaty_Click();
    void mnuEditAllSel_Click();
    void mnuEditSelRev_Click();
    void mnuPopupSumnailRead_Click();
    void mnuPopupClipboardCopy_Click();
    void mnuPopupCopy_Click();
    void mnuSendto_Click(int32_t Index);
    void mnuProg_Click(int32_t Index);
    void mnuWinProg_Click(int32_t Index);
    void mnuPopup2Prog_Click(int32_t Index);
    void mnuToolKeyWord_Click();
    void mnuFilePrintSetup_Click();
    void mnuToolOption_Click();
    void mnuToolPicType_Click();
    void mnuToolProgram_Click();
    void mnuViewReset_Click();
    void mnuHelpTopic_Click();
    void mnuHelpSuport_Click();
    void mnuVersion_Click();
    // The maker's support page.
    static constexpr const char* SupportPage = "https://kavrel.github.io/support/";

    // ---- Pane events: the two panes report here and the window answers with the other pane's
    // members, the menus' states, the status labels, the launcher and the popup menus.
    // Connects the panes' events to the handlers below and installs the window as the panes
    // side of the commands and as the viewer's properties opener (once, from the constructor).
    void ConnectPanes();
    // Folder tree: open or close folders, albums and search results in the list (hourglass).
    void ctlFolderList_Click(int32_t DID, bool OpenFlg);
    void ctlFolderList_Clicks(const std::vector<int32_t>& DIDs, int32_t nDID, bool OpenFlg);
    void ctlFolderList_VClick(int32_t VFID, bool OpenFlg);
    void ctlFolderList_VClicks(const std::vector<int32_t>& VFIDs, int32_t nVFID, bool OpenFlg);
    void ctlFolderList_Refresh(int32_t DID);
    void ctlFolderList_VRefresh(int32_t VFID);
    void ctlFolderList_Delete(int32_t DID);
    // The current row changed or the tree took the focus: the menus from its CreateCheck.
    void ctlFolderList_SelFolder();
    void ctlFolderList_CtlLostFocus();
    // The New submenu (1), its document items (2), Rename (4), Delete (8), Properties (16).
    void CreateCheckMenus(int32_t mask);
    // Picture list
    void ctlPicList_Click(int32_t FID);
    // mt: 0 the picture (or Enter), 1 memo mark, 2 keyword mark, 3 title mark.
    void ctlPicList_DblClick(int32_t FID, int32_t mt);
    // x, y: pixels within the list.
    void ctlPicList_RightClick(int32_t FID, float x, float y);
    void ctlPicList_KillFiles(const std::vector<int32_t>& FIDs, int32_t nFID, int16_t TrashFlg);
    void ctlPicList_Status(const std::string& st1, const std::string& st2, const std::string& st3,
                           const std::string& st4, int32_t SelCnt);
    void DelDirList(int32_t DID);
    // Opens the selected files, each group of one program in one start.
    void OpenSelFiles();
    // ---- IKavrelPanes
    void ReloadPicList() override;
    void OpenPropaty(int32_t FID) override;
    // The popup of a file (FID < 0: of the empty list) at the mouse: 0 when the file's path is
    // the same after the menu closed, 1 when it changed, 2 when it was empty before.
    int32_t FileRightClick(int32_t FID);
    // A mouse button released on the folder label or status label Index (1 left, 2 right) at
    // (X, Y) within the label: the copy popup.
    void lblDirName_MouseUp(int32_t Button, int32_t X, int32_t Y);
    void lblStatus_MouseUp(int32_t Index, int32_t Button, int32_t X, int32_t Y);
    // The folder text and the single file's name last reported, and what the copy item copies.
    std::string DirNameText;
    std::string NameText;
    std::string CopyText;
    // Shows a popup menu at a screen point and returns when it closed; tests put a recorder here.
    std::function<void(QMenu* menu, const QPoint& at)> ExecPopupMenu;
    // The program launcher (ExecProgramFiles); tests put a recorder here.
    std::function<int32_t(int32_t id, const std::vector<std::string>& files, int32_t n, const std::string& verb)>
        ExecFiles;

    // ---- Form state
    int32_t FocusCtl = 0;
    // The pane that last had the keys, 0 before either had them.
    int32_t keyPane_ = 0;
    // The window that had the keys before the present one (a dialog or the help, when it closes).
    QPointer<QWindow> keysWindow_;
    bool keysWindowOurs_ = false; // whether that window belongs to this one
    void WatchKeys();
    // Activates this window when no shown window has the keys (a window of ours just closed or
    // was hidden).
    void TakeKeysBack();
    float SpritX = 0;

    // ---- Start-up and shutdown
    // The whole start-up before the window first shows: the library and the display checked,
    // the service objects made, the catalogue loaded (or reset), the free space checked, the log
    // started, the panes, menus and placement prepared. False when it stopped: the splash is
    // closed, nothing was written, no lock is held, and StartExitCode() is the program's exit code.
    bool Form_Load();
    int32_t StartExitCode() const { return startExitCode_; }
    // The image library and the display: 0 go on, -1 stop.
    int32_t DllCheck();
    // DllCheck's check of the image library, with its messages, for use before the window is
    // made: the window's panes draw through the library as they are built.
    static int32_t LibraryCheck();
    int32_t DisplayCheck();
    // The File > New submenu from the desktop's new-document types.
    void MakeShellNewMenu();
    // One close request: 1 keeps the window open. UnloadMode 0 is the user's close box, 1 the
    // program's own close (Kavrelの終了), 2 the desktop session ending, 3 a request from outside
    // (a signal). Only 0 asks, and only while thumbnails are queued; the others never ask.
    int32_t Form_QueryUnload(int32_t UnloadMode);
    // Closes the window as the program (1) or the outside (2, 3) does.
    void Unload(int32_t UnloadMode);
    void mnuFileExit_Click();
    // A second start asked: the window comes to the front, restored when minimised.
    void BringToFront();
    // The splash window (made on first use).
    fomLogo& Logo();
    // Whether the start-up completed, and whether the shutdown ran.
    bool Started() const { return started_; }
    bool ShutDown() const { return shutDown_; }
    // The steps of the start-up and the shutdown in the order they ran: each splash text as
    // "logo:" + text, the other steps by the name of what they call.
    std::vector<std::string> Steps;
    // Called once when a shutdown completed (the program ends its message loop there).
    std::function<void()> OnShutDown;
    // Called once when the shutdown begins, before anything is stored: from then on the program
    // takes no second start (the running-copy socket closes).
    std::function<void()> OnEnding;
    // A request from outside to end (a signal) while the start-up runs. A start that holds no
    // catalogue has nothing to save: it stops at once, a message it waits on closes, and
    // Form_Load returns false. One that holds it completes, and the caller ends it through the
    // shutdown. True when the start stops.
    bool EndDuringStart();

    // ---- The catalogue saved while the session goes on (CatalogueAutoSave.h)
    // Made and installed when the start-up completes, taken out by the shutdown, whose own save
    // stays the last. Its timer looks twice a second whether the changes have settled; it waits
    // while the thumbnail queue has files waiting, and stops with the shutdown.
    void StartAutoSave();
    void StopAutoSave();
    // One look of the timer, with now in milliseconds of the window's steady clock.
    bool AutoSaveTick(int64_t nowMs);
    // True while the thumbnail queue has files waiting or the window is not running.
    bool AutoSaveBusy() const;
    CatalogueAutoSave* AutoSave() const { return autoSave_.get(); }
    QTimer* AutoSaveTimer() const { return autoSaveTimer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildControls();
    // A loaded item of the popup sort menu at index i (made when missing).
    QAction* Popup2SortKeyItem(int32_t i);

    PictureBox* picTmp_ = nullptr;
    PictureBox* picTmp2_ = nullptr;
    PictureBox* picWhiteFileIcon_ = nullptr;
    std::string caption_;
    int32_t mousePointer_ = vbDefault;
    IMainWindowStatus* replacedStatus_ = nullptr;
    IKavrelCommands* commands_ = nullptr;
    IKavrelPanes* panes_ = nullptr;
    // ---- Start-up and shutdown
    void PlaceWindow();
    void StartStep(const char* name) { Steps.emplace_back(name); }
    void LogoStep(const std::string& text);
    bool StopStart(int32_t exitCode);
    KavrelStartupParts& Parts();
    std::unique_ptr<KavrelStartupParts, void (*)(KavrelStartupParts*)> parts_{nullptr, nullptr};
    int32_t startExitCode_ = 0;
    int32_t unloadMode_ = -1;
    bool started_ = false;
    bool shutDown_ = false;
    bool endAsked_ = false; // a request to end came during the start
    std::unique_ptr<CatalogueAutoSave> autoSave_;
    QTimer* autoSaveTimer_ = nullptr;
};

// The image manager: the program's whole run (a second start raises the running copy and ends
// with 0). programParts is called once the start-up completed, before the window shows: the
// program gives the window what lives in the folders built after it (the dialog entries).
int KavrelMain(int argc, char** argv, const std::function<void(fomKavrel&)>& programParts);

// The catalogue's folder "DataBase" (the program folder before the catalogue's paths are set).
std::string DataBaseFolder();
// The free bytes of the file system that holds the catalogue's folder "DataBase"; -1 when it
// cannot be asked. Tests install a reader of their own (it gets the folder's Windows path);
// nullptr puts the disk's back. Returns the one replaced.
int64_t DataBaseFreeBytes();
using FreeBytesReader = std::function<int64_t(const std::string& winFolder)>;
FreeBytesReader SetFreeBytesReader(FreeBytesReader reader);
