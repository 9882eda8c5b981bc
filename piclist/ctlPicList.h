// The picture list: the right-hand pane of the main window, a grid of cells, one for each file
// of the folders and search results open in the folder tree. It reads the files of a folder
// from the disk (or, with the medium out, from the catalogue), registers new ones, keeps the
// items in the order of one of twelve sort keys, paints thumbnails, icons, names, marks and
// frames into a backing image, and turns mouse and keys into a current item, a selection and
// the events through which the main window acts.
//
// The main window drives it by its public members and handles its nine events, Qt signals here.
// Thumbnails not yet made are reserved on the embedded background queue (ctlSumCtrl) at three
// levels: 0 every appended item, 1 the visible ones, 2 the current one; each arrival repaints
// its one cell.
#pragma once

#include "IPicList.h"
#include "ITreePicList.h"
#include "PicListPaintCache.h"
#include "PicListSeams.h"
#include "PictureBox.h"
#include "ctlSumCtrl.h"

#include <QFont>
#include <QImage>
#include <QPlainTextEdit>
#include <QTimer>
#include <QScrollBar>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct ListedFileFacts;

// One cell of the list. Booleans are -1 true, 0 false.
struct ListItemRec {
    int32_t FID = -1;
    int32_t DID = -1;
    int32_t RefCount = 0;   // open folders and search results that list the file
    int16_t SelFlg = 0;
    int16_t ExistFlg = 0;   // the file was on the disk at the last fill
    std::string ItemName;
    int32_t NameWidth1 = 0; // the name layout under the picture
    int32_t NameWidth2 = 0;
    int32_t NameChars1 = 0; // UTF-16 units on the first line; 0 for a one-line name
    int32_t NameChars2 = 0; // units of the rest before "..."; 0 when the rest shows whole
    std::string DirPath;    // ends with "\"
    std::string DateText;   // the file time, "yyyy/mm/dd hh:mm:ss"
    std::string DateText2;  // the date of sort key 4: the file time too (the record keeps no creation time)
    int32_t FileSize = 0;
    int32_t HueVal = 0;     // hue x 100, -18000 .. 18000
    int32_t SatVal = 0;     // x 10000
    int32_t BrightVal = 0;  // x 10000
    int32_t PicWidth = -1;
    int32_t PicHeight = -1;
    int32_t PicType = -1;
    int32_t PicBits = -1;
    int16_t MemoFlg = 0;
    std::string TitleText;
    int32_t KeyCount = 0;
    int32_t GroupIdx = 0;   // first item of the item's run of equal sort keys
};

// What a person reads of an item's name (the catalogue's Windows form): the name as a file
// manager shows it (platform::NameForPeople). Sorting, finding and the file operations keep the
// Windows form.
QString ShownName(const std::string& name);
// The name layout of one name in a cell c pixels wide: NameWidth1/2, NameChars1/2 of the item.
void LayoutItemName(ListItemRec& item, NameMeasure& measure, int32_t c);
// The first n of a list of `size` entries: n limited to 0 .. size.
int32_t Counted(int32_t n, size_t size);
// The two numbers an item sorts by under a number key (2, 5 to 11); false (both 0) for a key
// that is no number key.
bool NumberSortKeys(const ListItemRec& item, int32_t key, int32_t& Key1, int32_t& Key2);

// The drawing surface: a widget showing the backing image, whose input goes to the list.
// The frame ramp: ten colours of one hue from white to dark, saturation scaled by S.
std::array<QRgb, 10> MakeFrameColors(double H, double S);
// The four sides of a frame (0 left and 2 right: 6 x L; 1 top and 3 bottom: L x 6) painted into
// the strips handed in: the photo frame, and the bevelled picture frame (wood, metal).
void PaintPhotoFrame(std::array<QImage, 4>& strips, const std::array<QRgb, 10>& ramp, int32_t L);
void PaintPictureFrame(std::array<QImage, 4>& strips, const std::array<QRgb, 10>& ramp, int32_t L);
// The strips of a frame style (0 none: empty, 1 photo, 2 wood, 3 metal).
void PaintFrameStyle(std::array<QImage, 4>& strips, int32_t style, int32_t L);

class PicListSurface : public QWidget {
public:
    explicit PicListSurface(ctlPicList& owner, QWidget* parent);
    // The backing image to draw on (it may no longer be clear).
    QImage& Image()
    {
        clear_ = false;
        return image_;
    }
    const QImage& Image() const { return image_; }
    // The backing image at the widget's size, cleared to the window colour.
    void Cls();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    ctlPicList& owner_;
    QImage image_;
    // Cleared to clearColor_ and not handed out for drawing since: a repaint of an emptied pane
    // followed by the opening of a folder clears the surface once, not twice.
    bool clear_ = false;
    QRgb clearColor_ = 0;
    bool afterDouble_ = false; // the release after a double click raises no click
};

class QMimeData;

class ctlPicList : public QWidget, public IPicList, public ITreePicList {
    Q_OBJECT
public:
    explicit ctlPicList(QWidget* parent = nullptr);
    ~ctlPicList() override;

    // ---- Thumbnail arrival and cancel ----
    void YoyakuClear() override;
    void PicReView(int32_t FID);

    // ---- Items ----
    void Init() override;
    // The display settings changed: layout again, InitPList raised (the host rebuilds the list),
    // then the pane laid out again.
    void Refresh();
    void ReMake(const std::vector<int32_t>& FIDs, int32_t nFID);
    void Add(int32_t FID);
    void AddList(const std::vector<int32_t>& lst, int32_t n);
    void AddDirs(const std::vector<int32_t>& DIDs, int32_t nDID);
    void AddDir(int32_t DID, bool VFlg = true);
    void RefreshFolder(int32_t DID);
    void RefreshVFolder(int32_t VFID);
    void RefreshMarks() override;
    void AddVDir(int32_t VFID, bool VFlg = true);
    void AddVDirs(const std::vector<int32_t>& VFIDs, int32_t nVFID);
    void DelVDir(int32_t VFID);
    void DelDir(int32_t DID);
    void DelVDirs(const std::vector<int32_t>& VFIDs, int32_t nVFID);
    void DelDirs(const std::vector<int32_t>& DIDs, int32_t nDID);
    void DelAll();

    // ---- View ----
    void ListView();
    void ListPosView(int32_t x, int32_t y);
    void ListIdxView(int32_t Idx, bool RFlg = true);
    void ScrollReset();
    void ListReView(bool RFlg = true);
    void PictueReView(int32_t FID);

    // ---- Selection, sort, deletion ----
    int32_t SelList(std::vector<int32_t>& FIDs);
    int32_t SelNameList(std::vector<std::string>& fnms);
    int32_t ViewList(std::vector<int32_t>& FIDs);
    bool Sel(int32_t FID) const;
    void SetSel(int32_t FID, bool vNewValue);
    int32_t CrntFID() const;
    void SetCrntFID(int32_t FID);
    int32_t CrntSelFID(int32_t FID) override;
    void FileNameChange() override;
    // The folder tree gives the list the focus (a new document to rename).
    void TakeFocus() override { setFocus(Qt::OtherFocusReason); }
    void AllSelect(bool vNewValue);
    void ReverceSelect();
    void DeleteSelect(int32_t Shift);
    void DeleteList(const std::vector<int32_t>& FIDs, int32_t nFID, int16_t TrashFlg) override;
    void SortRefresh();
    int32_t SortKey() const { return SortKeyNo; }
    void SetSortKey(int32_t vNewValue);
    int32_t SortOrder() const { return SortOrderNo; }
    void SetSortOrder(int32_t vNewValue);
    bool Sorted() const { return SortedFlg; }
    void SetSorted(bool vNewValue);
    void FolderTreeAnalysis(int32_t DID) override;
    // Its second half, after the walk: the paths sorted and registered, changed pictures cleared,
    // and what waits for analysis reserved.
    void AnalyseTreeFiles(std::vector<std::string>& paths);
    bool IsForcus() const { return FocusFlg != 0; }
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool vNewValue) { setEnabled(vNewValue); }

    // ---- State open to the host's tests and to the later rename and drag ----
    int32_t ItemCount = 0;
    int32_t CrntIdx = 0;
    int32_t SelCount = 0;
    // The item whose name is being edited (-1 none); it follows the file the box was opened on.
    int32_t EditIdx = -1;
    const ListItemRec& Item(int32_t i) const { return Items[static_cast<size_t>(i)]; }
    int32_t Cols = 1;
    int32_t VisRows = 1;
    int32_t BottomGap = 0;
    int32_t TopRow = 0;
    int32_t TopOffset = 0;
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    int32_t NameLineHeight = 0;
    int32_t MarkHalfWidth = 0;
    int32_t ScreenMax = 0;
    int16_t FocusFlg = 0;
    int32_t AnchorIdx = 0;
    int32_t ColumnWidth() const;
    int32_t FindItem(int32_t FID) const;
    // The surface, the scroll bar and the frame strips.
    PicListSurface* picPicList = nullptr;
    QScrollBar* vscPicList = nullptr;
    QWidget* picPanel = nullptr;
    const QImage& FramePic(int32_t k) const { return picFrame[static_cast<size_t>(k)]; }
    // The embedded background queue.
    ctlSumCtrl& SumCtrl() { return *ctlSumCtrl_; }

    // Where reservations go (nullptr: the embedded queue) and the rename and drag (nullptr: the
    // list's own); the caller keeps them alive.
    void SetQueue(IPicListQueue* queue);
    void SetEditing(IPicListEditing* editing);
    RecordingPicListEditing& EditingStandIn() { return editingStandIn_; }
    // Tests: the painter of the name lines, which can record what it draws.
    NameTextPainter& NamePainter() { return nameText_; }
    // The measure of names (nullptr: the surface's font); the next fill uses it.
    void SetNameMeasure(NameMeasure* measure);
    // The Windows clock of the panes: seconds since midnight.
    static float Timer();

    // ---- Rename in place and the drag of files out of the list ----
    QPlainTextEdit* NameEditBox() const { return txtNameEdit; }
    // Fills the drag data with the selected files (text/uri-list) and allows copy, move and
    // link (7); false when nothing is selected.
    bool picPicList_OLEStartDrag(QMimeData& Data, int32_t& AllowedEffects);
    // The drag ended with the target's effect (0 none, 1 copy, 2 move, 4 link).
    void picPicList_OLECompleteDrag(int32_t Effect);
    // The clock time (seconds since midnight) at which the host's rebuild is due after a drag
    // out of the program; -1 when none is due. The timer's step raises it once due.
    float InitPListDue() const { return InitPListDueTime; }
    void timInitPList_Timer();
    // The selected files of the drag under way, in list order.
    std::vector<int32_t> DragFIDs;
    int32_t nDragFID = 0;

    // ---- Input, as the surface hands it over (list coordinates are computed here) ----
    void picPicList_MouseDown(int32_t Button, int32_t Shift, double X, double Y);
    void picPicList_MouseMove(int32_t Button, int32_t Shift, double X, double Y);
    void picPicList_MouseUp(int32_t Button, int32_t Shift, double X, double Y);
    void picPicList_Click();
    void picPicList_DblClick();
    void picPicList_GotFocus();
    void picPicList_LostFocus();
    void picPicList_KeyDown(int32_t KeyCode, int32_t Shift);
    void picPicList_KeyUp(int32_t KeyCode, int32_t Shift);
    // Hit test in list coordinates: the item index or -1, mt the area (written on a hit only).
    int32_t ItemHitTest(int32_t x, int32_t y, int32_t& mt) const;
    // Cells touched by a band, ascending.
    std::vector<int32_t> BandItems(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void SetAnchor();

Q_SIGNALS:
    void Click(int32_t FID);
    void RightClick(int32_t FID, float x, float y);
    void DblClick(int32_t FID, int32_t mt);
    void KillFiles(const std::vector<int32_t>& FIDs, int32_t nFID, int16_t TrashFlg);
    void ItemAdded(int32_t FID);
    void Status(const std::string& st1, const std::string& st2, const std::string& st3, const std::string& st4,
                int32_t SelCnt);
    // Declared for the host and never raised.
    void StartDrag(const std::vector<int32_t>& FIDs, int32_t nFID);
    void CompleteDrag(int32_t Effect);
    void InitPList();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class PicListSurface;
    friend class PicListEditing;
    friend class PicListNameEdit;
    struct DirRef {
        int32_t ID = -1;
        int32_t Refs = 0;
    };

    // What a folder's listing learnt of a file: its folder, its name there and its facts.
    struct Listed {
        int32_t DID = -1;
        const std::string* name = nullptr;
        const ListedFileFacts* facts = nullptr;
    };
    class BatchScope;

    // Items
    bool AddItem(int32_t FID, const Listed* listed = nullptr);
    int32_t FillItem(ListItemRec& item, int32_t FID, const Listed* listed = nullptr);
    // A new item's thumbnail request: held while folders open, handed over in one go.
    void QueueSumnail(int32_t FID);
    void FlushQueued();
    // The catalogue's clock, read once while folders open.
    double ListNow();
    int32_t AddDirRef(std::vector<DirRef>& refs, int32_t ID);
    int32_t ReleaseDirRef(std::vector<DirRef>& refs, int32_t ID);
    void ReleaseItems(const std::vector<int32_t>& FIDs, bool ForceFlg);
    void ReindexItems();
    void SortAndShow();
    // The FIDs a shown folder (its items) or search result (its members) lists.
    std::vector<int32_t> ShownFIDs(bool folder, int32_t ID) const;
    void CloseShown(bool folders, const std::vector<int32_t>& IDs, int32_t n);
    // The reachable folder's files as FIDs (new ones registered); false when it cannot be listed.
    // With names and facts, each file's name and facts as the listing gave them (names[i] and
    // facts[i] for FIDs[i]).
    bool ReadDirFIDs(int32_t DID, std::vector<int32_t>& FIDs, std::vector<std::string>* names = nullptr,
                     std::vector<ListedFileFacts>* facts = nullptr);
    // Whether the folder's volume is present and the folder there, asked once per open.
    bool FolderReachable(int32_t DID);
    std::string FolderPathOf(int32_t DID);

    // Sort
    void SortItems();
    void SortItemsByText();
    void SortItemsByNumber();
    void PlaceSorted(const std::vector<int32_t>& order);

    // Layout
    void SetListLayout();
    void MakeFrameStrips();
    void LayoutPane();
    void vscPicList_Change();

    // Painting
    int32_t DrawItem(int32_t Idx, bool EraseFlg);
    void DrawCellMark(QImage& dc, int32_t x, int32_t y, bool CrntFlg, bool SelFlg);
    void DrawItemName(QImage& dc, int32_t x, int32_t y, const ListItemRec& item, bool SelFlg, bool CrntFlg,
                      bool ExistFlg);
    void DrawGroupMark(QImage& dc, int32_t Idx, int32_t y);
    void DrawSumnail(QImage& dc, uintptr_t dib, int32_t x, int32_t y, bool CrntFlg, bool ExistFlg);
    void DrawIconPic(QImage& dc, const QImage& source, int32_t x, int32_t y, bool ExistFlg);
    void DrawFileIconTile(QImage& dc, int32_t x, int32_t y, int32_t BackColor, bool ExistFlg);
    void RefreshSurface();

    // Selection and status
    bool SetItemSel(int32_t Idx, bool SelFlg);
    bool ToggleItemSel(int32_t Idx);
    void SetAllSel(bool SelFlg);
    void InvertSel();
    void SendStatus();
    int32_t DeleteSelFiles(int32_t Shift);
    void CollectTreeFiles(std::vector<std::string>& paths, int32_t DID, int32_t depth);

    // Mouse and keys
    void ListCoords(double X, double Y, int32_t& x, int32_t& y) const;
    void SelectAtCurrent(int32_t Shift, bool ctrlToggles);
    void CursorMove(int32_t Shift);
    void ClickSelect(int32_t Shift);
    void Reanalyse(int32_t FID);
    void RangeSelect(int32_t Shift);
    static std::vector<int32_t> BlockItems(int32_t Idx1, int32_t Idx2, int32_t cols);
    bool MergeSelection(const std::vector<int32_t>& newIdxs, const std::vector<int32_t>& oldIdxs, int32_t Shift);
    void DrawBand(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    int32_t FirstSelFID() const;
    void OpenCurrent(int32_t Shift, int32_t mt);
    void SetMouseArea(int32_t mt);
    bool CrntValid() const { return CrntIdx >= 0 && CrntIdx < ItemCount; }
    void CursorUp(int32_t Shift);
    void CursorDown(int32_t Shift);
    void CursorLeft(int32_t Shift);
    void CursorRight(int32_t Shift);
    void CursorPageUp(int32_t Shift);
    void CursorPageDown(int32_t Shift);
    void CursorHome(int32_t Shift);
    void CursorEnd(int32_t Shift);
    void SpaceSelect(int32_t Shift);
    void FindByKey(int32_t KeyCode, int32_t Shift);
    void SameKeyNext(int32_t Shift, bool sameRun);
    void SameKeyPrev(int32_t Shift, bool sameRun);
    void AppsMenu(int32_t Shift);
    void SelDelete(int32_t Shift);
    void ItemRecheck(int32_t FID);

    // Rename in place and the drag out
    void MakeEditing();
    void NameEditStart(int32_t Idx);
    // Where the box lies over an item's name, in the control's pixels.
    QPoint NameEditPlace(int32_t Idx) const;
    // After the items changed: EditIdx and the box follow the file; the box closes when it left.
    void NameEditFollow();
    // Hides the box, nothing renamed; resort sorts the list again and redraws it.
    void NameEditClose(bool resort);
    void NameEditCancel();
    void txtNameEdit_Change();
    void txtNameEdit_LostFocus();
    void DragStart();
    int32_t NameEditLineHeight() const;
    QPlainTextEdit* txtNameEdit = nullptr;
    int32_t EditFID = -1; // the file being renamed, -1 none
    int32_t EditKey = 0;
    bool NameEditCommitting = false;
    QTimer timInitPList;
    float InitPListDueTime = -1.0f;

    std::vector<ListItemRec> Items;
    std::unordered_map<int32_t, int32_t> itemIndex_; // FID -> item index
    std::vector<DirRef> DirRefs;
    std::vector<DirRef> VDirRefs;
    int32_t SortKeyNo = 0;
    int32_t SortOrderNo = 0;
    bool SortedFlg = true;

    // Input state
    std::vector<int32_t> RangeIdxs;
    int32_t DownIdx = -1;
    int32_t DownX = 0, DownY = 0, MoveX = 0, MoveY = 0;
    int32_t MouseIconArea = 0;
    int16_t BandFlg = 0;
    std::vector<int32_t> BandIdxs;
    int16_t DownShift = 0, DownButton = 0;
    float DownTime = 0;
    int32_t MouseMode = 0;
    std::string FindText;
    float FindTime = 0;
    int32_t BandTopIdx = -1;

    // Pictures of the pane
    std::array<QImage, 2> picIcon;
    std::array<QImage, 5> picMark;
    std::array<QImage, 8> picFrame;
    PictureBox* picSum = nullptr;
    int32_t picNameHeight = 0;
    QFont nameFont_;
    NameTextPainter nameText_;
    std::array<KeyedStamp, 2> iconStamps_; // of picIcon

    std::unique_ptr<ctlSumCtrl> ctlSumCtrl_;
    SumCtrlQueue realQueue_;
    IPicListQueue* queue_;
    PicListEditing realEditing_;
    RecordingPicListEditing editingStandIn_;
    IPicListEditing* editing_;
    std::unique_ptr<FontNameMeasure> fontMeasure_;
    NameMeasure* measure_;
    // Folder reachability while one member opens folders (cleared when it ends).
    std::unordered_map<int32_t, bool> reachable_;
    std::unordered_map<int32_t, std::string> folderPath_;
    bool batch_ = false;
    double batchNow_ = 0;
    std::unique_ptr<std::unordered_map<int32_t, int32_t>> infoSlots_; // FID -> slot of its information
    std::vector<int32_t> queued_;
};
