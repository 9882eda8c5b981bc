// The folder tree pane of the main window: one list of rows for the computer with its drives and
// folders, the albums with their folders, the search results and the recycle bin. The rows stand
// in display order in one table (each row followed by its subtree); the pane paints the visible
// ones into a backing image, scrolls them with two bars, opens and closes folders for the
// picture list and tells the main window through its signals, which run the main window's
// handlers before the tree goes on. The catalogue tells the tree of folders it drops through
// IFolderList.
#pragma once

#include "IFolderList.h"
#include "ITreePicList.h"
#include "TreeSurface.h"

#include <QAction>
#include <QFont>
#include <QLineEdit>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// One row of the tree.
struct FolderListRec {
    int32_t RowID = -1;   // 0 computer, 2 search results, 3 recycle bin, others from 4
    int32_t IconNo = 0;   // base picture number of the row
    int32_t AID = -1;     // album rows
    int32_t DID = -1;     // folder rows (drive rows included)
    int32_t VID = -1;     // the folder's volume
    int32_t VFID = -1;    // virtual-folder rows
    bool Sel = false;     // selected
    bool Opn = false;     // folder rows: open in the picture list; computer, album, search results: expanded
    bool DriveFlg = false; // a top-level folder row whose name is a drive root
    int32_t SubCount = 0;   // child folders known to exist
    int32_t ChildCount = 0; // child rows in the table now
    int32_t ParentID = -1;
    int32_t RootID = -1;  // the top-level row of the branch
    bool ExistFlg = false; // folder rows: on the disk now
    std::string Caption;
    int32_t TextWidth = 0;
    int32_t TextHeight = 0;
    bool LabelFlg = false; // the caption carries the volume's display label
};

// How one row was drawn at the last full redraw: what tests and the eye check.
// What a person reads of a row's caption: a folder's name as a file manager shows it.
std::string ShownCaption(const FolderListRec& r);

struct TreeRowPlan {
    int32_t Idx = -1;
    int32_t Y = 0;
    std::vector<int32_t> Lines; // line pictures, one per column (-1: a blank column)
    int32_t Base = -1;          // row picture, -1 when a disc's own icon stood in its place
    int32_t Overlay = -1;       // the small folder mark, -1 none
    bool VolumeIcon = false;    // the disc's own icon was drawn
    int32_t Percent = 100;      // opacity of the row picture
    int32_t CaptionX = 0;
    int32_t CaptionColor = 0;   // a system colour value (0x80000000 + index)
    std::string Caption;        // the text drawn
    int32_t CaptionBackslashes = 0; // its backslashes drawn from a face with a real one
    bool Selected = false;
    bool Focus = false;
};

// -1 from the start of a drag of files out of the picture list; the tree sets it to 0 at every
// drop it takes, so that the list knows the drop was the tree's and asks for no rebuild.
extern int32_t DragFlg;

class QMimeData;

// Runs the drag of the data from the source widget (copy, move and link allowed) and gives the
// effect the target took: 1 copy, 2 move (a move the target did itself too), 4 link, 0 none.
int32_t ExecFileDrag(QWidget* source, QMimeData* data);

// A volume label as the tree shows it: first character in upper case, the rest in lower case.
std::string TreeLabelCase(const std::string& label);

class TreeNameEdit;
namespace platform {
class TrashWatch;
}

class ctlFolderList : public QWidget, public IFolderList, private TreeSurfaceInput {
    Q_OBJECT

public:
    explicit ctlFolderList(QWidget* parent = nullptr);
    ~ctlFolderList() override;

    // ---- Public members ----
    // Forgets a folder: its album entries and every row that shows it. Always 0.
    int32_t DelFolderInfoDID(int32_t DID) override;
    void ListCrntView();
    void ListIndexView(int32_t Idx);
    void ListView();
    void ListViewSub(const std::u16string& sp, int32_t pDID, int32_t& LIdx, int32_t nsID);
    void ListViewSubSub(const std::u16string& sp, int32_t Idx);
    // Closes every open folder and search result; expansions stay.
    void AllClose();
    // Expands the search results with a row for every virtual folder, and redraws.
    void RefreshSearchList();
    // md 0: a rescan 100 ms from now, md 1: 1500 ms; each call restarts the countdown.
    void RefreshFolderList(int32_t md) override;
    // The new-folder command for the current row.
    void MakeNewDir();
    // Stores the albums' expanded folders and the current row's position; always 0.
    int32_t OpenList();
    // What can be done with the current row: 1 create, 2 new documents, 4 rename, 8 delete,
    // 16 properties, 32 drive root.
    int32_t CreateCheck() const;
    int32_t SelectDirID() const;
    bool Sel(int32_t DID) const;
    void Sel(int32_t DID, bool vNewValue);
    void AllSel(bool vNewValue);
    bool Opn(int32_t DID) const;
    void Opn(int32_t DID, bool vNewValue);
    bool VOpn(int32_t VFID) const;
    void VOpn(int32_t VFID, bool vNewValue);
    // Builds the tree anew and makes the stored position current.
    void Init() override;
    // The open folders and open virtual folders, in table order; arrays of count + 1 entries.
    void AllOpenList(std::vector<int32_t>& DIDs, int32_t& nDID, std::vector<int32_t>& VFIDs, int32_t& nVFID) const;
    bool IsForcus() const override { return FocusFlg; }
    // The picture list the commands reach (none: those steps are left out).
    void SetPicList(ITreePicList* list) { PicListLink = list; }

    // ---- Folder and album commands ----
    // Adds a folder the user picks to the current album row.
    void AddAlbumFolder();
    // Deletes the current row's folder or virtual folder (Shift bit 0: the other way than DelMode).
    void DirDelete(int16_t Shift);
    // Deletes the folder or virtual folder of the row Id: 0 deleted, 1 not deleted, -1 nothing to delete.
    int32_t DirDeleteSub(int32_t Id, int16_t Shift);
    // A new document of the type (its extension) in the current folder: -1 nothing made, 0 made,
    // 1 made and being renamed in the picture list.
    int32_t FolderNewMake(const std::string& sfx);
    // The properties of the current folder or album.
    void FolderProperties();
    // Starts renaming the current row in place.
    void DirNameChange();
    // The rename box while a rename is under way (hidden otherwise).
    QLineEdit* NameEditBox() const { return txtNameEdit; }
    int32_t EditingRowID() const { return EditRowID; }
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }

    // ---- What the tree shows (read-only views for the main window's tests and ours) ----
    const std::vector<FolderListRec>& RowTable() const { return Rows; }
    int32_t RowCount() const { return static_cast<int32_t>(Rows.size()); }
    int32_t RootCount() const { return RootCountV; }
    int32_t CurrentIndex() const { return CrntIdx; }
    int32_t TopIndex() const { return TopIdx; }
    int32_t PageRowCount() const { return PageRows; }
    const std::vector<TreeRowPlan>& LastPlans() const { return Plans; }
    const QImage& SurfaceImage() const override { return Surface; }
    QScrollBar* VerticalBar() const { return vscFolderList; }
    QScrollBar* HorizontalBar() const { return hscFolderList; }
    QWidget* DrawingSurface() const;
    QTimer& RefreshTimer() { return timRefresh; }
    // Tick count (platform clock) at which the armed rescan is due; -1 when none is armed.
    int64_t RefreshDueTick() const { return timRefresh.isActive() ? RefreshArmedTick + timRefresh.interval() : -1; }
    QMenu* PopupMenu() const { return mnuPopup; }
    QMenu* SearchPopupMenu() const { return mnuSearch; }
    QMenu* TrashPopupMenu() const { return mnuTrash; }
    const std::vector<QAction*>& NewDocItems() const { return mnuFolderNewList; }

signals:
    void Refresh(int32_t DID);
    void VRefresh(int32_t VFID);
    void Click(int32_t DID, bool OpenFlg);
    void VClick(int32_t VFID, bool OpenFlg);
    void Clicks(const std::vector<int32_t>& DIDs, int32_t nDID, bool OpenFlg);
    void VClicks(const std::vector<int32_t>& VFIDs, int32_t nVFID, bool OpenFlg);
    void ClickCheck(int32_t DID, bool SubFlg);
    void Delete(int32_t DID);
    void VDelete(int32_t VFID);
    void Append(int32_t DID);
    void VAppend(int32_t VFID);
    void CtlGotFocus();
    void CtlLostFocus();
    void SelFolder();

protected:
    // ---- Rows ----
    int32_t FindRowIdx(int32_t RowID) const;
    int32_t GetRowAID(int32_t RowID) const;
    int32_t GetRowDID(int32_t RowID) const;
    int32_t FindRowInRoot(int32_t DID, int32_t RootID) const;
    int32_t FindVFolderRow(int32_t VFID, int32_t RootID) const;
    int32_t ListChildRowIDs(std::vector<int32_t>& RowIDs, int32_t ParentID) const;
    int32_t GetRowLevel(int32_t Idx) const;
    int32_t NewRowID() const;
    void BuildRootRows();
    int32_t AddFolderRow(int32_t DID, int32_t ParentID) { return AddFolderRowIn(DID, ParentID, nullptr); }
    void AddAlbumFolderRows(int32_t DID, int32_t ParentID, const std::vector<int32_t>& OpenDIDs, int32_t nOpen);
    int32_t AddVFolderRow(int32_t VFID);
    int32_t ExpandRow(int32_t RowID);
    void ExpandRowsOfDID(int32_t DID);
    int32_t RemoveSubRows(int32_t RowID, std::vector<int32_t>& DIDs, int32_t& nDID, std::vector<int32_t>& VFIDs,
                          int32_t& nVFID);
    void DeleteRow(int32_t RowID);
    void DeleteRowsOfVFID(int32_t VFID);
    int32_t RefreshFolderRow(int32_t RowID);
    void SyncChildRows(int32_t ParentID, const std::vector<int32_t>& DIDs, int32_t nDID);
    void RescanDrives();
    bool RecheckExist(int32_t RowID);
    void SelectCrntOnly();

    // ---- Refresh ----
    int32_t RaiseRefresh(int32_t DID);
    int32_t RaiseVRefresh(int32_t VFID);
    void timRefresh_Timer();
    int32_t RescanCount() const { return Rescans; }

    // ---- Set-up and layout ----
    void UserControl_InitProperties();
    void UserControl_Resize();
    void MakeLinePictures();
    void FillNewDocMenu();

    // ---- Mouse and keyboard ----
    void picFolderList_MouseDown(int32_t Button, int32_t Shift, float X, float Y) override;
    void picFolderList_MouseMove(int32_t Button, int32_t Shift, float X, float Y) override;
    void picFolderList_Click() override;
    void picFolderList_DblClick() override;
    void picFolderList_KeyDown(int32_t KeyCode, int32_t Shift) override;
    void picFolderList_GotFocus() override;
    void picFolderList_LostFocus() override;
    void MoveCrnt(int32_t Shift);
    void CrntUp(int32_t Shift);
    void CrntDown(int32_t Shift);
    void CrntHome(int32_t Shift);
    void CrntEnd(int32_t Shift);
    void CrntPageUp(int32_t Shift);
    void CrntPageDown(int32_t Shift);
    void CrntLeft(int32_t Shift);
    void CrntRight(int32_t Shift);
    void KeyFind(int32_t KeyCode, int32_t Shift);
    int32_t FirstChildID(int32_t RowID) const;
    int32_t CollapseRow(int32_t RowID);
    void ExpandRowShow(int32_t RowID);
    void OpenCrnt(int32_t Shift);
    void OpenOnly(int32_t RowID, bool OpenFlg);
    std::string RowTipText(int32_t Idx) const;
    void SetMenuState();
    // The row under a vertical position of the surface.
    int32_t RowAtY(float Y) const;

    // ---- Where the tree reaches out ----
    // The drive roots the computer row shows (all the machine's drives).
    virtual int32_t DriveRoots(std::vector<std::string>& roots);
    // The recycle bin's own window.
    virtual void OpenTrashWindow();
    // Shows a popup menu at a point of the control; the chosen item's command runs before it returns.
    virtual void ExecPopup(QMenu* menu, const QPoint& at);
    // The shell verbs of folders: captions and verbs.
    virtual int32_t DirVerbs(std::vector<std::string>& captions, std::vector<std::string>& verbs);
    // Runs a verb on a folder: below 0 when it failed.
    virtual int32_t RunDirVerb(const std::string& path, const std::string& verb);
    // The folder picker for "add to album": the chosen folder, "" when cancelled.
    virtual std::string PickAlbumFolder(const std::string& start);
    // The desktop's properties of a folder, and the album properties dialog (0 when applied).
    virtual void ShowFolderProps(const std::string& path);
    virtual int32_t AlbumPropertiesDialog(int32_t AID);
    // Items in the recycle bin (-1 when they cannot be counted), its properties.
    virtual int32_t TrashItemCount();
    virtual void ShowTrashProperties();
    // The drag of the row DragRowID out of the tree, as far as the drop and back.
    virtual void StartRowDrag();

    // ---- Commands of the popup menus ----
    virtual void mnuFolderDel_Click();
    virtual void mnuFolderNew_Click();
    virtual void ShowTreePopup(int32_t Idx);
    virtual void MoveRowUp(int32_t RowID);
    virtual void MoveRowDown(int32_t RowID);
    void ShowFolderPopup(int32_t Idx, int32_t X, int32_t Y);
    void ShowSearchPopup(int32_t Idx, int32_t X, int32_t Y);
    void ShowTrashPopup(int32_t Idx, int32_t X, int32_t Y);
    int32_t CreateAlbumRow(const std::string& name);
    void DeleteAlbumRow(int32_t RowID);
    void mnuAlbumAdd_Click();
    void mnuAlbumDelete_Click();
    void mnuFolderAdd_Click();
    void mnuFolderRemove_Click();
    void mnuVFolderNew_Click();
    void mnuFolderNewList_Click(int32_t Index);
    void mnuFolderProg_Click(int32_t Index);
    void mnuFolderProperties_Click();
    void mnuFolderTitle_Click();
    void mnuFolderReName_Click();
    void mnuFolderTreeOpen_Click();
    void mnuFolderTreeClose_Click();
    void mnuFolderTreeAnalysis_Click();
    void mnuFolderTreeClear_Click();
    void mnuFolderUp_Click();
    void mnuFolderDown_Click();
    void mnuSearchAllDelete_Click();
    void mnuTrashCrear_Click();
    void mnuTrashOpen_Click();
    void mnuTrashProperties_Click();
    int32_t OpenSubTree(int32_t RowID, std::vector<int32_t>& DIDs, int32_t& nDID);
    void SwapRowBlocks(int32_t a, int32_t b);
    // Start index and size of a movable row's block; false when the row is not movable.
    bool GetMoveBlock(int32_t RowID, int32_t& start, int32_t& size) const;
    int32_t CountSubRows(int32_t RowID) const;
    int32_t SumChildCounts(int32_t RowID) const;
    bool IsMovableRow(int32_t RowID) const;

    // ---- Drag and drop ----
    // Data: the drag's data (file lists are "text/uri-list"); effects 1 copy, 2 move, 4 link.
    void picFolderList_OLEStartDrag(QMimeData& Data, int32_t& AllowedEffects);
    void picFolderList_OLECompleteDrag(int32_t Effect);
    // State 0 entering, 1 leaving, 2 moving over; Effect in: the effects offered, out: the one taken.
    void picFolderList_OLEDragOver(const QMimeData* Data, int32_t& Effect, int32_t Button, int32_t Shift, float X,
                                   float Y, int32_t State) override;
    void picFolderList_OLEDragDrop(const QMimeData* Data, int32_t& Effect, int32_t Button, int32_t Shift, float X,
                                   float Y) override;
    void HoverExpand(int32_t RowID);
    void HoverReset();
    // The hover step again while a drag rests over the tree (the pointer sends no moves then).
    void timHover_Timer();
    int32_t DropMove(int32_t DID, const std::vector<std::string>& paths, int32_t n);
    int32_t DropCopy(int32_t DID, const std::vector<std::string>& paths, int32_t n);
    int32_t DropOnAlbum(int32_t RowID, const std::vector<std::string>& paths, int32_t n, int32_t DragID);
    int32_t DropOnVFolder(int32_t VFID, const std::vector<std::string>& paths, int32_t n);
    int32_t DropRowOnTrash(int32_t DragID);

    // ---- In-place rename ----
    void txtNameEdit_KeyDown(int32_t KeyCode, int32_t Shift);
    void txtNameEdit_LostFocus();
    void CancelNameEdit();

    // Whether the recycle bin holds items: counted at set-up and again only when a trash
    // folder changes, never by a redraw.
    bool TrashFull() const { return TrashHasItems; }
    void RecountTrash();

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // ---- State ----
    std::vector<FolderListRec> Rows;
    mutable int32_t FindHint = -1; // index of the row FindRowIdx found last
    mutable int32_t MaxRowID = -1; // the largest RowID in the table, -1 when not known
    int32_t RootCountV = 0;
    int32_t CrntIdx = -1;
    int32_t TopIdx = 0;
    int32_t PageRows = 0;
    bool FocusFlg = false;
    int32_t DrawWidth = 0;
    int32_t DragRowID = -1;
    int32_t HoverRowID = -1;
    float HoverTime = -1.0f;
    // Where a drag over the tree last was (surface coordinates); -1 when none is over it.
    float DragOverY = -1.0f;
    QTimer timHover;
    int32_t EditRowID = -1;
    bool EditKeyFlg = false;
    std::string EditOrgName;
    // The row the last popup was shown for (-1: below the rows); its commands act on that row.
    int32_t PopupRowID = -1;
    ITreePicList* PicListLink = nullptr;
    bool HookedFlg = false;
    int32_t PressButton = 0;
    float PressX = 0;
    float PressY = 0;
    int32_t PressShift = 0;
    int32_t PressIdx = -1;
    int32_t PressCol = 0;
    float PressTime = 0;
    std::string KeyPrefix;
    float KeyTime = 0;

private:
    friend class TreeNameEdit;
    void BuildMenus();
    void BuildNameEdit();
    // Runs a popup command on the popup's row: nothing when that row went meanwhile.
    void OnPopupRow(void (ctlFolderList::*command)());
    void PlaceNameEdit(int32_t idx);
    // After a folder's rename: Refresh for every open folder below it, VRefresh for every open
    // search result.
    void RaiseRefreshBelow(int32_t DID);
    // The hover over the row at index h (outside the table: below or above the rows).
    void HoverAt(int32_t h);
    void RestoreCrntSel();
    int32_t DropTransfer(bool copy, int32_t DID, const std::vector<std::string>& paths, int32_t n);
    bool NameEditCommitting = false;
    void InsertRow(int32_t pos, FolderListRec rec);
    // What a run of children added to one parent (a folder expanded) keeps between them: the
    // parent's place, the end of its subtree, its last child and the children's DIDs, so that
    // each new child is placed without walking the parent's subtree again. It stands for the
    // table only while the table has the rows it saw; otherwise it is made again.
    struct ChildRun {
        int32_t ParentID = -1;
        int32_t ParentIdx = -1;
        int32_t End = -1;
        size_t RowsSeen = 0;
        int32_t LastChild = -1;
        std::string LastUpper; // the last child's caption in upper case
        std::unordered_map<int32_t, int32_t> ChildRows; // DID -> RowID, the first row of each DID
    };
    bool StartChildRun(ChildRun& run, int32_t ParentID) const;
    bool ChildRunValid(const ChildRun& run, int32_t ParentID) const;
    // listedNext: the caller lists the folder's sub-folders itself right after, and sets the
    // row's count of them from that listing.
    int32_t AddFolderRowIn(int32_t DID, int32_t ParentID, ChildRun* run, bool listedNext = false);
    // An album's top-level row, not yet in the table; its picture by the album's colour.
    FolderListRec AlbumRowRec(int32_t AID) const;
    static int32_t AlbumIconNo(int32_t AID);
    void AppendFixedRow(int32_t RowID, int32_t IconNo, const char* caption, bool opn);
    // RowIDs of the rows whose field holds the ID, in table order; none for a negative ID.
    std::vector<int32_t> RowIDsWith(int32_t FolderListRec::*field, int32_t id) const;
    void ApplyVolumeStep(FolderListRec& rec);
    void MeasureCaption(FolderListRec& rec) const;
    int32_t SubtreeEnd(int32_t idx) const;
    bool IsTopLevelFolderParent(int32_t ParentID) const;
    void RaiseClosed(const std::vector<int32_t>& DIDs, int32_t nDID, const std::vector<int32_t>& VFIDs, int32_t nVFID);
    void SetVValue(int32_t value);
    void SetHScroll();
    void ExtendDrawWidth(int32_t right);
    void DrawTreeLine(int32_t picture, int32_t x, int32_t y);
    void DrawTreeIcon(int32_t picture, int32_t x, int32_t y, bool normal);
    bool DrawVolumeIcon(int32_t VID, int32_t x, int32_t y, bool present);
    void DrawCaption(const std::string& caption, int32_t x, int32_t y, int32_t width, int32_t height, bool selected,
                     bool focus, bool normal, TreeRowPlan& plan);
    void SetSurfaceWidth(int32_t width);

    QWidget* picPanel = nullptr;
    TreeSurface* picFolderList = nullptr;
    QScrollBar* vscFolderList = nullptr;
    QScrollBar* hscFolderList = nullptr;
    QTimer timRefresh;
    int64_t RefreshArmedTick = -1;
    int32_t Rescans = 0;
    QImage Surface;
    // The caption font's measures, made once per font, and the widths of the captions met
    // (a tree shows the same names again after each collapse and rebuild; shaping a caption
    // costs far more than finding it).
    struct CaptionMetrics {
        QFont font;
        QFontMetrics metrics;
        std::unordered_map<std::string, int32_t> widths;
    };
    mutable std::optional<CaptionMetrics> Metrics;
    QImage picLine[8];
    std::vector<TreeRowPlan> Plans;
    bool TrashHasItems = false;
    platform::TrashWatch* TrashWatcher = nullptr;

    QLineEdit* txtNameEdit = nullptr;

    QMenu* mnuPopup = nullptr;
    QMenu* mnuFolderWindows = nullptr;
    QMenu* mnuFolderShell = nullptr;
    QAction* mnuFolderNew = nullptr;
    std::vector<QAction*> mnuFolderProg;
    std::vector<QAction*> mnuFolderNewList;
    QAction* mnuFolderReName = nullptr;
    QAction* mnuFolderDel = nullptr;
    QAction* mnuFolderProperties = nullptr;
    QAction* mnuFolderTitle = nullptr;
    QAction* mnuFolderTreeOpen = nullptr;
    QAction* mnuFolderTreeClose = nullptr;
    QAction* mnuFolderTreeAnalysis = nullptr;
    QAction* mnuFolderTreeClear = nullptr;
    QAction* mnuFolderUp = nullptr;
    QAction* mnuFolderDown = nullptr;
    QAction* mnuAlbumAdd = nullptr;
    QAction* mnuAlbumDelete = nullptr;
    QAction* mnuFolderAdd = nullptr;
    QAction* mnuFolderRemove = nullptr;
    QMenu* mnuSearch = nullptr;
    QAction* mnuSearchAllDelete = nullptr;
    QMenu* mnuTrash = nullptr;
    QAction* mnuTrashCrear = nullptr;
};
