// The items of the picture list: opening and closing folders and search results (counted per
// folder), filling an item from the catalogue and the disk, refreshing folders and marks, and
// releasing items. Touches the items, their index and the folder counts; sorts and shows through
// ctlPicListSort.cpp and ctlPicListLayout.cpp.
#include "ctlPicList.h"

#include "ctlPicListInternal.h"
#include "ColorModel.h"
#include "FileComEntries.h"
#include "LibraryBinding.h"
#include "fomCalendarSelect.h"
#include "modDataBase.h"
#include "modDirList.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "Sort.h"
#include "modPicTypeCtrl.h"
#include "modSettings.h"
#include "modStrings.h"
#include "modVirtualCtrl.h"

#include <QDate>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// "yyyy/mm/dd hh:mm:ss" of a catalogue date.
std::string DateTextOf(double date)
{
    QDate day;
    int32_t secs = 0;
    kvdate::OleDateParts(date, day, secs);
    const int y = day.year(), h = secs / 3600;
    char buf[32];
    // The hand-written branch has room for exactly four year digits and two hour digits. Anything
    // outside those ranges goes through snprintf, which widens the field instead of producing
    // characters that are not digits.
    if (y < 0 || y > 9999 || h > 99) {
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", y, day.month(), day.day(), h, (secs / 60) % 60,
                      secs % 60);
        return buf;
    }
    // The common case by hand: a list of 50,000 files formats 50,000 dates.
    const auto two = [](char* p, int v) {
        // Needs a value from 0 to 99: 47 gives '4' and '7', while 100 would give ':' as its first
        // character.
        p[0] = static_cast<char>('0' + v / 10);
        p[1] = static_cast<char>('0' + v % 10);
    };
    two(buf, y / 100);
    two(buf + 2, y % 100);
    buf[4] = '/';
    two(buf + 5, day.month());
    buf[7] = '/';
    two(buf + 8, day.day());
    buf[10] = ' ';
    two(buf + 11, h);
    buf[13] = ':';
    two(buf + 14, (secs / 60) % 60);
    buf[16] = ':';
    two(buf + 17, secs % 60);
    // The length is passed explicitly because this branch writes no terminating zero into buf.
    return std::string(buf, 19);
}

} // namespace

// While a member opens folders, each folder's reachability and path are asked once, the
// catalogue's clock read once, and the new items' thumbnail requests handed over together.
class ctlPicList::BatchScope {
public:
    // Scopes nest, as when AddVDirs calls AddVDir or RefreshFolder calls AddList. outer_ records
    // that a batch was already running, so that the inner scope leaves the caches to the outermost
    // one.
    explicit BatchScope(ctlPicList& list) : list_(list), outer_(list.batch_) { list_.batch_ = true; }
    ~BatchScope()
    {
        if (outer_) return;
        // An exception leaving a destructor would end the program. A failed hand-over is dropped
        // here, and the state below is still reset.
        try {
            list_.FlushQueued();
        } catch (...) {
        }
        // The cached answers hold only for one batch. Kept longer, they would hide a folder that
        // went away or moved, and a stale batchNow_ would date later items wrongly.
        list_.batch_ = false;
        list_.batchNow_ = 0;
        list_.infoSlots_.reset();
        list_.reachable_.clear();
        list_.folderPath_.clear();
    }
    // A copy would end the batch in its own destructor while the first scope still counts on it.
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;

private:
    ctlPicList& list_;
    bool outer_;
};

// ==================================================================== items

void ctlPicList::SortAndShow()
{
    // The sort comes first because ListView scrolls to CrntIdx, which is a position in the sorted
    // order.
    SortItems();
    ListView();
    SetAnchor();
}
//
// The members the host calls and the repaints catch every failure (memory, a broken library
// binding) at their own boundary: the step ends, and what was done before it stays.

int32_t ctlPicList::FindItem(int32_t FID) const
{
    // The answer is a position in Items and holds only until the next sort, release or clearing.
    // Whatever moves items has to renew itemIndex_ before the next lookup. -1 means not listed.
    const auto it = itemIndex_.find(FID);
    return it == itemIndex_.end() ? -1 : it->second;
}

// Rebuilds the whole index from the current order, so it has to run after Items and ItemCount
// agree. A FID stands in Items once, because AddItem counts repeats in RefCount instead of
// appending them.
void ctlPicList::ReindexItems()
{
    itemIndex_.clear();
    itemIndex_.reserve(static_cast<size_t>(ItemCount));
    for (int32_t i = 0; i < ItemCount; ++i) itemIndex_.emplace(Items[static_cast<size_t>(i)].FID, i);
    NameEditFollow();
}

// SetListLayout has to precede LayoutPane, which divides the pane by the cell size to get Cols and
// VisRows. The 1 in both keeps divisions by them valid until then.
void ctlPicList::Init()
{
    DirRefs.clear();
    VDirRefs.clear();
    Items.clear();
    itemIndex_.clear();
    CrntIdx = 0;
    ItemCount = 0;
    TopRow = 0;
    TopOffset = 0;
    VisRows = 1;
    Cols = 1;
    SelCount = 0;
    SortKeyNo = 0;
    SortOrderNo = 0;
    SortedFlg = true;
    vscPicList->setMinimum(0);
    EditIdx = -1;
    EditFID = -1;
    txtNameEdit->hide();
    nDragFID = 0;
    SetListLayout();
    LayoutPane();
    ListView();
}

void ctlPicList::Refresh()
{
    SetListLayout();
    emit InitPList();
    LayoutPane();
}

// Inside a batch both answers, yes and no, are kept, so one folder is treated the same for all its
// files even if it comes or goes meanwhile. Outside a batch the question is asked anew each time.
bool ctlPicList::FolderReachable(int32_t DID)
{
    if (!batch_) return IsDIDExist(DID);
    const auto it = reachable_.find(DID);
    if (it != reachable_.end()) return it->second;
    const bool r = IsDIDExist(DID);
    reachable_.emplace(DID, r);
    return r;
}

std::string ctlPicList::FolderPathOf(int32_t DID)
{
    if (!batch_) return GetFolderPath(DID);
    const auto it = folderPath_.find(DID);
    if (it != folderPath_.end()) return it->second;
    // emplace returns the entry it made, so the path is handed back without a second search.
    return folderPath_.emplace(DID, GetFolderPath(DID)).first->second;
}

double ctlPicList::ListNow()
{
    if (!batch_) return FL_Now();
    // 0 means that the clock has not been read in this batch. The first item reads it and the
    // later ones get the same time.
    if (batchNow_ == 0) batchNow_ = FL_Now();
    return batchNow_;
}

// In a batch the request only waits in queued_ until FlushQueued runs; outside one it goes to the
// queue at once.
void ctlPicList::QueueSumnail(int32_t FID)
{
    if (batch_) queued_.push_back(FID);
    else queue_->SumnailSet(FID, 0);
}

void ctlPicList::FlushQueued()
{
    if (queued_.empty()) return;
    std::vector<int32_t> FIDs;
    // Emptied before the hand-over, so that if SumnailSetMany throws, the flush in the BatchScope
    // destructor does not send the same requests again.
    FIDs.swap(queued_);
    queue_->SumnailSetMany(FIDs, 0);
}

// Refreshes an item from the catalogue and the disk but leaves SelFlg and RefCount alone, so it
// serves new and listed items alike. The result is the picture state: above zero the colours and
// sizes are filled in, below zero AddItem requests a thumbnail for a new item.
int32_t ctlPicList::FillItem(ListItemRec& item, int32_t FID, const Listed* listed)
{
    FileRec rec;
    // A failed read is replaced by an empty record, so nothing half filled reaches the item.
    if (FL_GetRec(rec, FID) != 0) rec = FileRec{};
    // The file's memo, title and keywords: while folders open, from one map of the table's
    // records instead of a search of the table per file.
    FileInfoRec own;
    const FileInfoRec* info = &own;
    if (batch_ && FID >= 0) {
        // Built by the first item of the batch that needs it. A FID without an entry keeps the
        // empty record in own, which gives no memo, no title and no keywords.
        if (!infoSlots_) infoSlots_ = std::make_unique<std::unordered_map<int32_t, int32_t>>(FL_InfoSlots());
        const auto it = infoSlots_->find(FID);
        if (it != infoSlots_->end())
            if (const FileInfoRec* r = FL_InfoAt(it->second)) info = r;
    } else {
        FL_GetInfo(own, FID);
    }
    FL_SetDate(FID, 0, ListNow());

    item.FID = FID;
    item.DID = rec.DID;
    item.ItemName = rec.FileName;
    LayoutItemName(item, *measure_, CellWidth);
    item.DirPath = FolderPathOf(rec.DID);
    item.FileSize = rec.FileSize;
    item.DateText = DateTextOf(rec.FileDate);
    item.DateText2 = item.DateText;

    PicInfoRec pic;
    int32_t state = FL_GetPicInfo(pic, FID);

    // The listing of the file's folder already asked for the file's facts: its answer stands
    // for a stat of the same path.
    FileStatRec st;
    // The facts count only if they are known and both folder and name agree with the catalogue's
    // record. Otherwise they could describe another file, and the disk is asked below.
    const ListedFileFacts* facts = listed && listed->facts && listed->facts->Known && listed->DID == rec.DID &&
                                           listed->name && *listed->name == rec.FileName
                                       ? listed->facts
                                       : nullptr;
    bool found = false;
    if (rec.DID >= 0 && !rec.FileName.empty() && FolderReachable(rec.DID)) {
        if (facts) {
            st.Written = facts->Written;
            // Keeps the low 32 bits as a signed number, so a file of 3,000,000,000 bytes is
            // compared as -1,294,967,296.
            st.Size = static_cast<int32_t>(static_cast<uint32_t>(facts->Size & 0xFFFFFFFFu));
            found = true;
        } else {
            // No separator is inserted, so the folder path has to end with one. A folder of the
            // same name does not count as the file.
            found = GetFileStat(item.DirPath + item.ItemName, st) == 0 && !st.IsFolder;
        }
    }
    if (found) {
        // Only minute and second are compared: 14:05:10 and 15:05:10 both give 5 x 60 + 10 = 310.
        // A shift by whole hours, as from daylight saving time, is therefore no change, while a
        // different size is one.
        if (MinuteSecond(rec.FileDate) != MinuteSecond(st.Written) || st.Size != rec.FileSize) {
            FL_UpdateStat(FID);
            FL_ClearPicInfo(FID);
            FL_SetDate(FID, 1, ListNow());
            // The picture facts read above belong to the old content. A state below zero keeps
            // them out of the item and makes AddItem request a new thumbnail.
            state = -1;
        }
        item.ExistFlg = -1;
    } else {
        item.ExistFlg = 0;
    }

    if (state > 0) {
        // The averages run from 0 to 10000 and are scaled to 0 to 255: 5000 gives 127.5, which
        // Near takes to the even neighbour 128.
        const int32_t r = Near(pic.AvgRed * 255.0 / 10000.0);
        const int32_t g = Near(pic.AvgGreen * 255.0 / 10000.0);
        const int32_t b = Near(pic.AvgBlue * 255.0 / 10000.0);
        double h = 0, s = 0, v = 0;
        KAVREL(RGBtoHSV)(r, g, b, &h, &s, &v);
        // Hue is kept in hundredths of a degree from -180 to 180, so 350 degrees becomes -1000 and
        // 10 degrees becomes 1000. Reds on either side of zero thus stay close together.
        item.HueVal = Near((h > 180 ? h - 360 : h) * 100);
        item.SatVal = Near(s * 10000);
        item.BrightVal = Near(v * 10000);
        item.PicWidth = pic.PicWidth;
        item.PicHeight = pic.PicHeight;
        item.PicType = pic.PicTypeNo;
        item.PicBits = pic.PicBits;
    } else {
        // Without picture facts the colours are 0, while sizes, type and bits are -1, which sets
        // them apart from real values.
        item.HueVal = item.SatVal = item.BrightVal = 0;
        item.PicWidth = item.PicHeight = item.PicType = item.PicBits = -1;
    }
    item.MemoFlg = info->FileMemo.empty() ? 0 : -1;
    item.TitleText = info->FileTitle;
    item.KeyCount = info->KeyCount;
    return state;
}

// A file shown by several open folders or search results is listed once and counted in RefCount,
// and each closing takes one off. Returns true only when a new item was appended. The new item
// goes to the end, so the caller sorts and shows afterwards.
bool ctlPicList::AddItem(int32_t FID, const Listed* listed)
{
    const int32_t i = FindItem(FID);
    if (i >= 0) {
        ListItemRec& item = Items[static_cast<size_t>(i)];
        ++item.RefCount;
        FillItem(item, FID, listed);
        return false;
    }
    // A negative or unregistered FID (a path the catalogue could not take) lists nothing.
    if (FL_FileIndex(FID) < 0) return false;
    // With FileViewFlg off, a file is left out only if the catalogue has no picture type for it
    // and its path matches none either. The path is looked up only when the first test gives 0.
    if (!Settings.FileViewFlg && FL_GetPicTypeNo(FID) == 0 && MatchPicType(FL_GetPath(FID)) == 0) return false;
    ListItemRec item;
    item.SelFlg = 0;
    item.RefCount = 1;
    // Filled before it is appended, so that a failure here leaves Items, itemIndex_ and ItemCount
    // as they were.
    const int32_t state = FillItem(item, FID, listed);
    Items.push_back(std::move(item));
    // ItemCount is still the old count, which is the position of the item just appended. The three
    // have to change together.
    itemIndex_.emplace(FID, ItemCount);
    ++ItemCount;
    // Sent only once the item can be found, so a receiver may look it up by its FID.
    emit ItemAdded(FID);
    if (state < 0) QueueSumnail(FID);
    return true;
}

// Returns 1 if the ID was not open and its items have to be added, 0 if only its count rose.
// Opening folder 7 twice leaves {7, 2}, and two releases are needed to close it.
int32_t ctlPicList::AddDirRef(std::vector<DirRef>& refs, int32_t ID)
{
    for (auto& r : refs)
        if (r.ID == ID) {
            ++r.Refs;
            return 0;
        }
    // Free slots, marked -1, are reused only after the whole list was searched. Taking one earlier
    // could enter an ID twice when its own entry stands further back.
    for (auto& r : refs)
        if (r.ID == -1) {
            r = {ID, 1};
            return 1;
        }
    refs.push_back({ID, 1});
    return 1;
}

// Returns 1 while the ID is still open elsewhere, 0 when this was the last release and its items
// have to go, and -1 if it was not open. The test against -1 keeps a free slot from being released
// as if it were an ID.
int32_t ctlPicList::ReleaseDirRef(std::vector<DirRef>& refs, int32_t ID)
{
    for (auto& r : refs)
        if (r.ID == ID && ID != -1) {
            if (--r.Refs > 0) return 1;
            r = {-1, 0};
            return 0;
        }
    return -1;
}

bool ctlPicList::ReadDirFIDs(int32_t DID, std::vector<int32_t>& FIDs, std::vector<std::string>* names,
                             std::vector<ListedFileFacts>* facts)
{
    // A folder that cannot be listed (unreadable, a read error part-way) is no empty folder: the
    // caller shows the catalogue's records and drops none.
    const std::string path = GetFolderPath(DID);
    std::vector<std::string> own;
    std::vector<std::string>& list = names ? *names : own;
    int32_t n = 0;
    FIDs.clear();
    if (facts) {
        n = ListDirFilesWithFacts(path, list, *facts);
        if (n < 0) return false;
        // The catalogue's name order, the facts following their names.
        SortNameList(list, *facts, n);
        FL_AddDirFiles(FIDs, DID, list, n, *facts);
    } else {
        n = ListDirFilesChecked(path, list);
        if (n < 0) return false;
        SortNameList(list, n);
        FL_AddDirFiles(FIDs, DID, list, n);
    }
    // Cuts or pads the result to one FID per name, so that FIDs, names and facts share their index
    // in AddDir. A padded -1 is turned away by AddItem.
    FIDs.resize(static_cast<size_t>(n), -1);
    return true;
}

void ctlPicList::AddDir(int32_t DID, bool VFlg)
{
    try {
        // A folder that is already open only gets a higher count: nothing is read, added or
        // sorted, whatever VFlg says.
        if (AddDirRef(DirRefs, DID) == 0) return;
        BatchScope batch(*this);
        std::vector<int32_t> FIDs;
        std::vector<std::string> names;
        std::vector<ListedFileFacts> facts;
        if (FolderReachable(DID) && ReadDirFIDs(DID, FIDs, &names, &facts)) {
            // Reached only after a complete listing. With the empty FIDs of a failed one, every
            // record of the folder would count as missing.
            FL_DelMissing(FIDs, static_cast<int32_t>(FIDs.size()), DID);
            Items.reserve(Items.size() + FIDs.size());
            for (size_t i = 0; i < FIDs.size(); ++i) {
                // Holds pointers into names and facts, so neither vector may change during this
                // loop.
                const Listed listed{DID, &names[i], &facts[i]};
                AddItem(FIDs[i], &listed);
            }
        } else {
            // The catalogue's records stand in for the listing. If the folder cannot be reached,
            // FillItem sets ExistFlg to 0 for each of them without asking the disk.
            FL_GetDirFIDs(FIDs, DID);
            for (int32_t FID : FIDs) AddItem(FID);
        }
        // Handed over before the repaint, whose own SumnailReSet for the visible cells then comes
        // after these requests.
        FlushQueued();
        if (VFlg) SortAndShow();
    } catch (...) {
    }
}

// Gathers the paths of all newly opened folders first and enters them in the catalogue with one
// call, then adds the items and sorts once. A DID that is already open, or given twice, only has
// its count raised.
void ctlPicList::AddDirs(const std::vector<int32_t>& DIDs, int32_t nDID)
{
    try {
        BatchScope batch(*this);
        const int32_t n = Counted(nDID, DIDs.size());
        std::vector<std::string> paths;
        std::vector<int32_t> FIDs;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t DID = DIDs[static_cast<size_t>(k)];
            if (AddDirRef(DirRefs, DID) != 1) continue;
            const std::string path = GetFolderPath(DID);
            std::vector<std::string> names;
            // -1 stands for an unreachable folder as well as for a failed listing, so both take
            // the catalogue's records below.
            const int32_t m = FolderReachable(DID) ? ListDirFilesChecked(path, names) : -1;
            if (m >= 0) {
                for (int32_t i = 0; i < m; ++i) paths.push_back(path + names[static_cast<size_t>(i)]);
            } else {
                std::vector<int32_t> dirFIDs;
                FL_GetDirFIDs(dirFIDs, DID);
                FIDs.insert(FIDs.end(), dirFIDs.begin(), dirFIDs.end());
            }
        }
        if (!paths.empty()) {
            const auto np = static_cast<int32_t>(paths.size());
            SortNameList(paths, np);
            std::vector<int32_t> pathFIDs;
            FL_AddFiles(pathFIDs, paths, np);
            pathFIDs.resize(paths.size(), -1);
            FIDs.insert(FIDs.end(), pathFIDs.begin(), pathFIDs.end());
        }
        for (int32_t FID : FIDs) AddItem(FID);
        FlushQueued();
        SortAndShow();
    } catch (...) {
    }
}

// Compares the disk with the list and touches only the difference. With 1, 2, 3 listed and 2, 3, 4
// on disk, 1 is released and 4 is added, while 2 and 3 keep their counts and selection.
void ctlPicList::RefreshFolder(int32_t DID)
{
    try {
        BatchScope batch(*this);
        if (!FolderReachable(DID)) return;
        const std::string path = GetFolderPath(DID);
        std::vector<int32_t> disk;
        // A folder that is unreachable or cannot be listed leaves the list unchanged, since
        // nothing is known about which files are gone.
        if (!ReadDirFIDs(DID, disk)) return;
        std::vector<int32_t> listed;
        for (int32_t i = 0; i < ItemCount; ++i) {
            ListItemRec& item = Items[static_cast<size_t>(i)];
            if (item.DID != DID) continue;
            item.DirPath = path;
            listed.push_back(item.FID);
        }
        const std::unordered_set<int32_t> diskSet(disk.begin(), disk.end());
        const std::unordered_set<int32_t> listedSet(listed.begin(), listed.end());
        std::vector<int32_t> gone, added;
        for (int32_t FID : listed)
            if (!diskSet.count(FID)) gone.push_back(FID);
        // -1 marks a file that the catalogue gave no FID, so there is nothing to add for it.
        for (int32_t FID : disk)
            if (FID >= 0 && !listedSet.count(FID)) added.push_back(FID);
        // Takes one reference from each, so a file that an open search result also shows stays
        // listed.
        if (!gone.empty()) ReleaseItems(gone, false);
        if (!added.empty()) AddList(added, static_cast<int32_t>(added.size()));
    } catch (...) {
    }
}

// Adds files that have joined the search result and renews the folder of those already listed, in
// case they moved. It removes nothing, and an empty or failed result changes nothing.
void ctlPicList::RefreshVFolder(int32_t VFID)
{
    try {
        std::vector<int32_t> FIDs, missing;
        if (GetVFolderFIDs(VFID, FIDs) <= 0) return;
        for (int32_t FID : FIDs) {
            const int32_t i = FindItem(FID);
            if (i < 0) {
                missing.push_back(FID);
                continue;
            }
            ListItemRec& item = Items[static_cast<size_t>(i)];
            item.DID = FL_GetDID(FID);
            item.DirPath = GetFolderPath(item.DID);
        }
        if (!missing.empty()) AddList(missing, static_cast<int32_t>(missing.size()));
    } catch (...) {
    }
}

// Rereads only what the user can write to a file's record, without the disk and without sorting,
// so the order and the scroll position stay.
void ctlPicList::RefreshMarks()
{
    for (int32_t i = 0; i < ItemCount; ++i) {
        ListItemRec& item = Items[static_cast<size_t>(i)];
        FileInfoRec info;
        FL_GetInfo(info, item.FID);
        item.MemoFlg = info.FileMemo.empty() ? 0 : -1;
        item.KeyCount = info.KeyCount;
        item.TitleText = info.FileTitle;
    }
    ListReView(true);
}

void ctlPicList::ReMake(const std::vector<int32_t>& FIDs, int32_t nFID)
{
    try {
        const int32_t n = Counted(nFID, FIDs.size());
        for (int32_t k = 0; k < n; ++k) {
            const int32_t FID = FIDs[static_cast<size_t>(k)];
            if (IsFIDExist(FID)) Reanalyse(FID);
        }
        ListReView(true);
    } catch (...) {
    }
}

void ctlPicList::Add(int32_t FID)
{
    AddItem(FID);
    SortItems();
    ListView();
}

// Raises the references of the items only; the counts in DirRefs and VDirRefs stay as they are. n
// limits how many entries of lst are taken.
void ctlPicList::AddList(const std::vector<int32_t>& lst, int32_t n)
{
    try {
        BatchScope batch(*this);
        const int32_t m = Counted(n, lst.size());
        for (int32_t k = 0; k < m; ++k) AddItem(lst[static_cast<size_t>(k)]);
        FlushQueued();
        SortItems();
        ListView();
    } catch (...) {
    }
}

void ctlPicList::AddVDir(int32_t VFID, bool VFlg)
{
    try {
        BatchScope batch(*this);
        // An open search result only gets a higher count, but unlike in AddDir the sort and
        // repaint below still run when VFlg is set.
        if (AddDirRef(VDirRefs, VFID) == 1) {
            std::vector<int32_t> FIDs;
            GetVFolderFIDs(VFID, FIDs);
            for (int32_t FID : FIDs) AddItem(FID);
        }
        FlushQueued();
        if (VFlg) SortAndShow();
    } catch (...) {
    }
}

void ctlPicList::AddVDirs(const std::vector<int32_t>& VFIDs, int32_t nVFID)
{
    try {
        BatchScope batch(*this);
        const int32_t n = Counted(nVFID, VFIDs.size());
        // Each call opens a nested scope, so the caches last over all the results, and false puts
        // off sorting to the single pass below.
        for (int32_t k = 0; k < n; ++k) AddVDir(VFIDs[static_cast<size_t>(k)], false);
        SortItems();
        // Done after the sort, so that Items[0] is the item shown first and not the one added
        // first.
        if (CrntIdx < 0 && SelCount == 0 && ItemCount > 0) {
            CrntIdx = 0;
            SetSel(Items[0].FID, true);
        }
        ListView();
        SetAnchor();
    } catch (...) {
    }
}

// A folder is answered from the items' present DID, a search result from the catalogue, because an
// item does not record which results it came from.
std::vector<int32_t> ctlPicList::ShownFIDs(bool folder, int32_t ID) const
{
    std::vector<int32_t> FIDs;
    if (!folder) {
        GetVFolderFIDs(ID, FIDs);
        return FIDs;
    }
    for (int32_t i = 0; i < ItemCount; ++i)
        if (Items[static_cast<size_t>(i)].DID == ID) FIDs.push_back(Items[static_cast<size_t>(i)].FID);
    return FIDs;
}

void ctlPicList::CloseShown(bool folders, const std::vector<int32_t>& IDs, int32_t n)
{
    // Every ID is released first; the items of those no longer shown at all go in one release.
    std::vector<int32_t> closed;
    for (int32_t k = 0; k < Counted(n, IDs.size()); ++k)
        if (ReleaseDirRef(folders ? DirRefs : VDirRefs, IDs[static_cast<size_t>(k)]) == 0) closed.push_back(IDs[static_cast<size_t>(k)]);
    if (closed.empty()) return;
    std::vector<int32_t> FIDs;
    for (int32_t ID : closed) {
        const std::vector<int32_t> v = ShownFIDs(folders, ID);
        FIDs.insert(FIDs.end(), v.begin(), v.end());
    }
    // A file in two closed search results stands in FIDs twice and loses one reference for each,
    // matching the two that AddItem counted.
    ReleaseItems(FIDs, false);
}

void ctlPicList::DelVDir(int32_t VFID) { CloseShown(false, {VFID}, 1); }
void ctlPicList::DelDir(int32_t DID) { CloseShown(true, {DID}, 1); }
void ctlPicList::DelVDirs(const std::vector<int32_t>& VFIDs, int32_t nVFID) { CloseShown(false, VFIDs, nVFID); }
void ctlPicList::DelDirs(const std::vector<int32_t>& DIDs, int32_t nDID) { CloseShown(true, DIDs, nDID); }

void ctlPicList::DelAll()
{
    CrntIdx = ItemCount = TopRow = SelCount = TopOffset = 0;
    DirRefs.clear();
    VDirRefs.clear();
    Items.clear();
    itemIndex_.clear();
    NameEditFollow();
    ListView();
}

// Works in two passes: the references are lowered first, while the positions from FindItem still
// hold, and then the items without any are dropped together. ForceFlg drops an item however many
// folders or results still show it.
void ctlPicList::ReleaseItems(const std::vector<int32_t>& FIDs, bool ForceFlg)
{
    for (int32_t FID : FIDs) {
        const int32_t i = FindItem(FID);
        if (i < 0) continue;
        ListItemRec& item = Items[static_cast<size_t>(i)];
        if (ForceFlg) {
            item.RefCount = 0;
        } else {
            --item.RefCount;
            // The item may stay through another reference, so its folder is read again in case the
            // file has moved.
            item.DID = FL_GetDID(FID);
            item.DirPath = GetFolderPath(item.DID);
        }
    }
    std::vector<ListItemRec> kept;
    kept.reserve(Items.size());
    for (int32_t i = 0; i < ItemCount; ++i) {
        ListItemRec& item = Items[static_cast<size_t>(i)];
        // Kept items are moved over in their old order, so no new sort is needed. A dropped item
        // that was selected also has to leave SelCount.
        if (item.RefCount >= 1) kept.push_back(std::move(item));
        else if (item.SelFlg) --SelCount;
    }
    Items = std::move(kept);
    ItemCount = static_cast<int32_t>(Items.size());
    // Positions have shifted, and the rebuild counts up to ItemCount, so it can only follow the
    // two lines above.
    ReindexItems();
    // With the current item at 9 and seven items left, it becomes 6. An empty list gives -1, which
    // ListView raises to 0.
    if (CrntIdx >= ItemCount) CrntIdx = ItemCount - 1;
    ListView();
}
