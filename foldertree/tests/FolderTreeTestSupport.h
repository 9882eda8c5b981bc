// The folder tree's test fixture: a tree whose outward calls and events are recorded, the
// machine's drives left out (only the letters a test maps are shown), a catalogue of its own,
// a fake clock, beeper and keyboard, and a checker of the row table's invariants.
#pragma once

#include "CatalogueTestSupport.h"
#include "DriveTable.h"
#include "MainWindowSeams.h"
#include "RecycleBin.h"
#include "TrashLimit.h"
#include "SystemServices.h"
#include "VolumeTestSupport.h"
#include "ctlFolderList.h"
#include "modAlbumCtrl.h"
#include "modSettings.h"
#include "modVirtualCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>

#include <functional>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The caption of a mounted drive's row: the volume as a file manager names it ("/",
// "LABEL (/media/me/LABEL)", or the mount point alone).
inline std::string DriveRow(char letter) { return platform::DriveForPeople(std::string(1, letter) + ":\\"); }

// Only the first n ids are written, whatever the vector's length: {4, 7, 0} with n = 2 gives
// "[4,7]", and n = 0 gives "[]". The index is unchecked, so n must not exceed ids.size().
inline std::string IdList(const std::vector<int32_t>& ids, int32_t n)
{
    std::string s = "[";
    for (int32_t i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(ids[static_cast<size_t>(i)]);
    return s + "]";
}

// A real ctlFolderList whose protected members are opened to the tests by the using lines, so a
// test can call a handler directly and then look at Rows. Overridden virtuals write outward calls
// to `calls`, and the connections made in the constructor write signals to `events`. A typical
// test acts on the tree, compares TakeCalls() or TakeEvents() with one expected string, and ends
// with Invariants().
class TestTree : public ctlFolderList {
public:
    using ctlFolderList::AddAlbumFolderRows;
    using ctlFolderList::AddFolderRow;
    using ctlFolderList::AddVFolderRow;
    using ctlFolderList::CancelNameEdit;
    using ctlFolderList::CountSubRows;
    using ctlFolderList::CreateAlbumRow;
    using ctlFolderList::DeleteAlbumRow;
    using ctlFolderList::OpenSubTree;
    using ctlFolderList::PopupRowID;
    using ctlFolderList::PressIdx;
    using ctlFolderList::picFolderList_OLECompleteDrag;
    using ctlFolderList::picFolderList_OLEStartDrag;
    using ctlFolderList::timHover_Timer;
    using ctlFolderList::SumChildCounts;
    using ctlFolderList::SwapRowBlocks;
    using ctlFolderList::mnuAlbumAdd_Click;
    using ctlFolderList::mnuFolderTitle_Click;
    using ctlFolderList::mnuFolderTreeClose_Click;
    using ctlFolderList::mnuFolderTreeOpen_Click;
    using ctlFolderList::BuildRootRows;
    using ctlFolderList::CollapseRow;
    using ctlFolderList::CreateCheck;
    using ctlFolderList::CrntIdx;
    using ctlFolderList::DeleteRow;
    using ctlFolderList::DeleteRowsOfVFID;
    using ctlFolderList::DragRowID;
    using ctlFolderList::ExpandRow;
    using ctlFolderList::ExpandRowsOfDID;
    using ctlFolderList::FindRowIdx;
    using ctlFolderList::FindRowInRoot;
    using ctlFolderList::FocusFlg;
    using ctlFolderList::GetRowLevel;
    using ctlFolderList::HookedFlg;
    using ctlFolderList::KeyTime;
    using ctlFolderList::ListChildRowIDs;
    using ctlFolderList::MoveCrnt;
    using ctlFolderList::NewRowID;
    using ctlFolderList::PageRows;
    using ctlFolderList::PressButton;
    using ctlFolderList::RaiseRefresh;
    using ctlFolderList::RaiseVRefresh;
    using ctlFolderList::RefreshFolderRow;
    using ctlFolderList::RemoveSubRows;
    using ctlFolderList::RescanCount;
    using ctlFolderList::RescanDrives;
    using ctlFolderList::RowTipText;
    using ctlFolderList::Rows;
    using ctlFolderList::SelectCrntOnly;
    using ctlFolderList::TopIdx;
    using ctlFolderList::UserControl_InitProperties;
    using ctlFolderList::UserControl_Resize;
    using ctlFolderList::picFolderList_KeyDown;
    using ctlFolderList::picFolderList_MouseDown;
    using ctlFolderList::picFolderList_MouseMove;
    using ctlFolderList::timRefresh_Timer;

    // The drive letters shown; the machine's own drives are left out.
    std::string letters = "CDE";
    // Calls the tree made outward, in order.
    std::vector<std::string> calls;
    // Events raised, in order.
    std::vector<std::string> events;

    // The connections are made after the base constructor has run, so signals raised while the
    // base is being built are not recorded.
    TestTree()
    {
        // The lambdas below take this helper by value because they outlive the constructor.
        auto b = [](bool f) { return std::string(f ? "1" : "0"); };
        connect(this, &ctlFolderList::Refresh, this, [this](int32_t d) { events.push_back("Refresh(" + std::to_string(d) + ")"); });
        connect(this, &ctlFolderList::VRefresh, this, [this](int32_t v) { events.push_back("VRefresh(" + std::to_string(v) + ")"); });
        connect(this, &ctlFolderList::Click,
                [this, b](int32_t d, bool f) { events.push_back("Click(" + std::to_string(d) + "," + b(f) + ")"); });
        connect(this, &ctlFolderList::VClick,
                [this, b](int32_t v, bool f) { events.push_back("VClick(" + std::to_string(v) + "," + b(f) + ")"); });
        // The ids are turned into text while the signal is being delivered, so the record stays as
        // it was even if the sender reuses its list. Ids 3 and 5 with a true flag are kept as
        // "Clicks([3,5],1)".
        connect(this, &ctlFolderList::Clicks, this, [this, b](const std::vector<int32_t>& ids, int32_t n, bool f) {
            events.push_back("Clicks(" + IdList(ids, n) + "," + b(f) + ")");
        });
        connect(this, &ctlFolderList::VClicks, this, [this, b](const std::vector<int32_t>& ids, int32_t n, bool f) {
            events.push_back("VClicks(" + IdList(ids, n) + "," + b(f) + ")");
        });
        // Kept as plain numbers in a list of its own, so TakeEvents() neither returns nor clears
        // them. A test that wants only the later ones must clear `appends` itself.
        connect(this, &ctlFolderList::Append, this, [this](int32_t d) { appends.push_back(d); });
        connect(this, &ctlFolderList::VAppend, this, [this](int32_t) { events.push_back("VAppend"); });
        connect(this, &ctlFolderList::CtlGotFocus, this, [this] { events.push_back("CtlGotFocus"); });
        connect(this, &ctlFolderList::CtlLostFocus, this, [this] { events.push_back("CtlLostFocus"); });
        connect(this, &ctlFolderList::SelFolder, this, [this] { events.push_back("SelFolder"); });
    }
    std::vector<int32_t> appends;

    // The bounds check matters: an idx of -1 becomes a huge size_t and at() throws, so a wrong row
    // fails the test and nothing is read outside the table.
    const FolderListRec& R(int32_t idx) const { return Rows.at(static_cast<size_t>(idx)); }
    // Index of the first row with that caption, -1 when none.
    int32_t Idx(const std::string& caption) const
    {
        for (size_t i = 0; i < Rows.size(); ++i)
            if (Rows[i].Caption == caption) return static_cast<int32_t>(i);
        return -1;
    }
    // An unknown caption gives -1 from Idx(), which makes R() throw. With equal captions the
    // topmost row is returned. The reference points into Rows, so fetch it again after a call that
    // adds or removes rows.
    const FolderListRec& ByCaption(const std::string& caption) const { return R(Idx(caption)); }
    std::string Captions() const
    {
        std::string s;
        for (const FolderListRec& r : Rows) s += (s.empty() ? "" : "|") + r.Caption;
        return s;
    }
    // Joins the events with single spaces and empties the list, so each call returns only what was
    // raised since the last one. Call it once after the preparation to drop the noise before the
    // step under test.
    std::string TakeEvents()
    {
        std::string s;
        for (const std::string& e : events) s += (s.empty() ? "" : " ") + e;
        events.clear();
        return s;
    }
    std::string TakeCalls()
    {
        std::string s;
        for (const std::string& e : calls) s += (s.empty() ? "" : " ") + e;
        calls.clear();
        return s;
    }
    // Null means that no plan in the list belongs to this row, so test the pointer before using
    // it.
    const TreeRowPlan* Plan(int32_t idx) const
    {
        for (const TreeRowPlan& p : LastPlans())
            if (p.Idx == idx) return &p;
        return nullptr;
    }

    // What the row table promises: display order, counts, one row per folder under a parent.
    std::string Invariants() const
    {
        // Breaches are gathered as text and the checks carry on, so one failure message shows them
        // all. An empty string means the table is sound.
        std::ostringstream bad;
        std::set<int32_t> ids;
        for (const FolderListRec& r : Rows)
            if (!ids.insert(r.RowID).second) bad << "RowID " << r.RowID << " twice; ";
        int32_t roots = 0;
        for (size_t i = 0; i < Rows.size(); ++i) {
            const FolderListRec& r = Rows[i];
            // A negative ParentID marks a top row, and a top row is its own root. Together with
            // the child check below, this gives every row of a subtree the RowID of its top row as
            // RootID.
            if (r.ParentID < 0) {
                ++roots;
                if (r.RootID != r.RowID) bad << "top row " << r.RowID << " RootID " << r.RootID << "; ";
            }
            // The children are counted by scanning the whole table and do not depend on row order.
            // A wrong ChildCount is therefore told apart from rows in the wrong place, which the
            // walk further down finds.
            int32_t kids = 0;
            std::set<int32_t> dids, vfids;
            for (const FolderListRec& c : Rows) {
                if (c.ParentID != r.RowID) continue;
                ++kids;
                if (c.RootID != r.RootID) bad << "row " << c.RowID << " RootID; ";
                // A negative DID means the row stands for no folder, so any number of those may
                // share a parent. The sets are made anew for each parent, so the same folder may
                // appear under two different parents.
                if (c.DID >= 0 && !dids.insert(c.DID).second) bad << "DID " << c.DID << " twice under " << r.RowID << "; ";
                if (c.VFID >= 0 && !vfids.insert(c.VFID).second) bad << "VFID twice; ";
            }
            if (kids != r.ChildCount) bad << "row " << r.RowID << " ChildCount " << r.ChildCount << " != " << kids << "; ";
            // SubCount is held only to this lower bound; the check does not work out its exact
            // value.
            if (r.SubCount < r.ChildCount) bad << "row " << r.RowID << " SubCount < ChildCount; ";
        }
        if (roots != RootCount()) bad << "RootCount " << RootCount() << " != " << roots << "; ";
        // Display order: walking by ChildCount alone visits every row with the right parent.
        size_t at = 0;
        // `at` is shared by all levels of the recursion and moves on by one row per visit. Take A
        // (2 children), B (1), C (0), D (0): the walk takes A, then B below A, C below B, and
        // returns to take D as A's second child, ending at 4. The test against Rows.size() stops a
        // count that is too large from reading past the end.
        std::function<void(int32_t, int32_t)> walk = [&](int32_t parent, int32_t n) {
            for (int32_t i = 0; i < n && at < Rows.size(); ++i) {
                const FolderListRec& r = Rows[at++];
                if (r.ParentID != parent) bad << "row " << r.RowID << " out of order; ";
                walk(r.RowID, r.ChildCount);
            }
        };
        walk(-1, RootCount());
        // Rows left over here are covered by no parent's ChildCount, for instance when a count is
        // one too small.
        if (at != Rows.size()) bad << "walk covers " << at << " of " << Rows.size() << " rows; ";
        // Negative values pass, as there may be no current row. In an empty table even 0 is
        // reported, so CrntIdx must be negative there.
        if (CrntIdx >= static_cast<int32_t>(Rows.size())) bad << "CrntIdx past the end; ";
        return bad.str();
    }

protected:
    int32_t DriveRoots(std::vector<std::string>& roots) override
    {
        std::vector<std::string> all;
        // The base still does the real listing and its order is kept; this override only filters
        // it. A letter in `letters` that the base does not report is not added.
        const int32_t n = ctlFolderList::DriveRoots(all);
        roots.clear();
        for (int32_t i = 0; i < n; ++i)
            if (letters.find(all[static_cast<size_t>(i)][0]) != std::string::npos) roots.push_back(all[static_cast<size_t>(i)]);
        return static_cast<int32_t>(roots.size());
    }
    void OpenTrashWindow() override { calls.push_back("OpenTrash"); }
    // The commands themselves are recorded only (the tests of the mouse and keys), unless a test
    // lets them run.
    void mnuFolderDel_Click() override
    {
        // With recording on, the base command does not run at all, so neither the catalogue nor
        // the disk changes and the test sees only which command a key or click led to.
        if (recordCommands)
            calls.push_back("Del");
        else
            ctlFolderList::mnuFolderDel_Click();
    }
    void mnuFolderNew_Click() override
    {
        if (recordCommands)
            calls.push_back("New");
        else
            ctlFolderList::mnuFolderNew_Click();
    }
    void ShowTreePopup(int32_t Idx) override
    {
        if (recordCommands)
            calls.push_back("Popup(" + std::to_string(Idx) + ")");
        else
            ctlFolderList::ShowTreePopup(Idx);
    }
    void MoveRowUp(int32_t RowID) override
    {
        if (recordCommands)
            calls.push_back("Up(" + std::to_string(RowID) + ")");
        else
            ctlFolderList::MoveRowUp(RowID);
    }
    void MoveRowDown(int32_t RowID) override
    {
        if (recordCommands)
            calls.push_back("Down(" + std::to_string(RowID) + ")");
        else
            ctlFolderList::MoveRowDown(RowID);
    }
    // Recorded whatever recordCommands says, and the base's drag is never started from here. The
    // row id is read at the moment of the call, so DragRowID must be set by then.
    void StartRowDrag() override { calls.push_back("Drag(" + std::to_string(DragRowID) + ")"); }

public:
    // Popups are never shown: what they offer is noted and the item named by `choose` is chosen.
    void ExecPopup(QMenu* menu, const QPoint& at) override
    {
        // The whole menu is noted before anything is chosen, because a triggered command may
        // change the menu or open another popup, which would overwrite these fields.
        popupAt = at;
        shownMenu = menu->objectName().toStdString();
        offered.clear();
        verbItems.clear();
        // Goes depth first, so a submenu's name comes directly before the names of its items. A
        // hidden submenu is skipped with everything in it, while a disabled one is left out by
        // name but still walked.
        std::function<void(QMenu*)> walk = [&](QMenu* m) {
            for (QAction* a : m->actions()) {
                if (a->isSeparator() || !a->isVisible()) continue;
                // Verb items all share one object name, so they are told apart by their text and
                // kept in a list of their own. Unlike `offered`, that list includes disabled
                // items, marked as in "Open|Print(off)".
                if (a->objectName() == "mnuFolderProg")
                    verbItems += (verbItems.empty() ? "" : "|") + a->text().toStdString() + (a->isEnabled() ? "" : "(off)");
                const std::string name = a->menu() ? a->menu()->objectName().toStdString() : a->objectName().toStdString();
                if (a->isEnabled() && name != "mnuFolderProg")
                    offered += (offered.empty() ? "" : " ") + name;
                if (a->menu()) walk(a->menu());
            }
        };
        walk(menu);
        if (choose.empty()) return;
        // The choice is copied and cleared before the trigger, so it serves one popup only. A
        // popup opened by the chosen command then finds no choice and just gets noted.
        const std::string item = choose;
        choose.clear();
        // The search goes through the menu's QObject descendants, submenus included. Where several
        // visible actions share the name, the first one found is triggered; where none matches,
        // nothing happens and the choice is used up.
        for (QAction* a : menu->findChildren<QAction*>(QString::fromStdString(item)))
            if (a->isVisible()) {
                a->trigger();
                return;
            }
    }
    int32_t DirVerbs(std::vector<std::string>& captions, std::vector<std::string>& verbs) override
    {
        // Each caption doubles as its verb, so the text in a "Verb(path,verb)" record is the
        // caption the test put into verbCaptions.
        captions = verbCaptions;
        verbs = verbCaptions;
        return static_cast<int32_t>(verbCaptions.size());
    }
    int32_t RunDirVerb(const std::string& path, const std::string& verb) override
    {
        calls.push_back("Verb(" + path + "," + verb + ")");
        return verbResult;
    }
    std::string PickAlbumFolder(const std::string& start) override
    {
        calls.push_back("Pick(" + start + ")");
        return picked;
    }
    void ShowFolderProps(const std::string& path) override { calls.push_back("Props(" + path + ")"); }
    int32_t AlbumPropertiesDialog(int32_t AID) override
    {
        calls.push_back("AlbumProps(" + std::to_string(AID) + ")");
        // Imitates the real dialog's results: -1 for cancel with nothing written, 0 for OK after
        // the colour is stored. The search mode is left alone either way.
        if (albumColor < 0) return -1;
        SetAlbumColor(AID, albumColor);
        return 0;
    }
    int32_t TrashItemCount() override { return trashCount; }
    void ShowTrashProperties() override { calls.push_back("TrashProps"); }

public:
    // Set it to false before the action when a test needs the command's real effect on rows, album
    // or disk. Calls such as the trash window, folder properties and row drag are recorded in both
    // cases.
    bool recordCommands = true;
    // Popups: the menu last offered, the point, its enabled items (visible ones, submenus by
    // their names, in menu order) and the verb items' captions; the item to choose next.
    std::string shownMenu;
    QPoint popupAt;
    std::string offered;
    std::string verbItems;
    std::string choose;
    std::vector<std::string> verbCaptions;
    int32_t verbResult = 0;
    std::string picked;
    int32_t albumColor = -1; // the album dialog's colour on OK; -1: cancelled
    int32_t trashCount = 0;
};

// C: is the machine's root (the catalogue's data folder lies on it), D: a removable disk
// labelled "MYDISK", E: a CD-ROM drive, T: a fixed disk for folder trees; the tree shows C:, D:
// and E: unless a test says otherwise.
class TreeTest : public CatalogueTest {
protected:
    TreeTest() : CatalogueTest("tree", QDateTime(QDate(2026, 5, 1), QTime(10, 0))) {}

    void SetUp() override
    {
        CatalogueTest::SetUp();
        platform::VolumeFacts c;
        c.type = platform::DriveType::Fixed;
        c.label = "";
        c.serial = 0xC0C0C0C0;
        c.fsName = "ext4";
        // C: is mapped before the tree is created, so the drive is there from the tree's first
        // look at the drives.
        platform::DriveTable::Instance().MapTestDrive('C', "/", c);
        platform::LimitTrashDrivesForTests(std::string());
        // Each setter hands back what was installed before; the old pointers are kept so that
        // TearDown can put them back.
        oldBeeper_ = platform::SetBeeper(&beeper_);
        oldKeyboard_ = platform::SetKeyboard(&keyboard_);
        oldWindow_ = SetMainWindowStatus(&window_);
        // These settings are global and TearDown does not restore them; every test gets them from
        // here, so a test may change them freely for itself.
        Settings.DesktopOpenFlg = true;
        Settings.FolderMode = 0;
        Settings.NothingPar = 20;
        DataBase.FolderListPos.clear();
        // Created last, after the drive, the fakes and the settings, so that its construction
        // already works with them.
        tree_ = std::make_unique<TestTree>();
        tree_->resize(240, 176); // a 160-pixel surface: ten rows
        SetFolderList(tree_.get());
    }

    void TearDown() override
    {
        // The global pointer is withdrawn before the tree is destroyed; otherwise code that goes
        // through it could reach a deleted widget.
        SetFolderList(nullptr);
        tree_.reset();
        SetMainWindowStatus(oldWindow_);
        // If the saved pointer is this fixture's own fake, null is passed, because the fake dies
        // with the fixture and must not stay installed. The beeper is handled the same way.
        platform::SetKeyboard(oldKeyboard_ == &keyboard_ ? nullptr : oldKeyboard_);
        platform::SetBeeper(oldBeeper_ == &beeper_ ? nullptr : oldBeeper_);
        platform::LimitTrashDrivesForTests(std::nullopt);
        platform::DriveTable::Instance().UnmapTestDrive('C');
        CatalogueTest::TearDown();
    }

    TestTree& t() { return *tree_; }
    // The album's folders in its order.
    std::vector<int32_t> AlbumDIDs(int32_t aid)
    {
        std::vector<int32_t> dids;
        const int32_t n = GetAlbumDIDs(aid, dids);
        // The returned count decides the length, not the size the vector came back with. A
        // negative count is raised to 0 and yields an empty list.
        dids.resize(static_cast<size_t>(std::max(n, 0)));
        return dids;
    }
    // The message boxes shown: text [style,title], in order.
    std::string Boxes()
    {
        // The list is not cleared here, so a second call in the same test returns the earlier
        // boxes again, followed by the new ones.
        std::string s;
        for (const auto& c : box_.Calls())
            s += (s.empty() ? "" : " / ") + c.text + " [" + std::to_string(c.style) + "," + c.title + "]";
        return s;
    }
    // A folder on a drive, made on the disk (unless absent) and registered.
    int32_t Folder(const TestDrive& d, const std::string& rel, bool make = true)
    {
        // With make = false the folder is registered in the catalogue without being created on the
        // disk, which gives a test a folder that is missing.
        if (make) d.Dir(rel);
        return AddFolder(d.Win(rel), -1);
    }
    int32_t Album(const std::string& name, const std::vector<int32_t>& dids, bool open = false,
                  const std::vector<int32_t>& openDIDs = {})
    {
        // The folders are added in the order of `dids`, which is the order AlbumDIDs() is expected
        // to return. The list of open folders is written only when one is given.
        const int32_t aid = CreateAlbum(name);
        for (int32_t d : dids) AddAlbumDID(aid, d);
        SetAlbumOpen(aid, open);
        if (!openDIDs.empty()) SetAlbumOpenDIDs(aid, openDIDs, static_cast<int32_t>(openDIDs.size()));
        return aid;
    }
    // Forget every presence answer of the volume table (a drive that just came or went).
    void Later() { clock_.Advance(11000); ClearVolumeCaches(); }

    // TearDown has to reset this. Members are destroyed in reverse order, so the fakes declared
    // below would otherwise be gone while the tree still lived.
    std::unique_ptr<TestTree> tree_;
    platform::FakeBeeper beeper_;
    platform::FakeKeyboard keyboard_;
    MainWindowStatusStandIn window_;

private:
    // What was installed before SetUp; borrowed pointers, not owned here.
    platform::Beeper* oldBeeper_ = nullptr;
    platform::KeyboardState* oldKeyboard_ = nullptr;
    IMainWindowStatus* oldWindow_ = nullptr;
};

// Compares with the empty string, so a failure prints the list of breaches. As a macro it reports
// the line of the calling test, and as an EXPECT it lets the test go on.
#define EXPECT_SOUND(tree) EXPECT_EQ((tree).Invariants(), "")
