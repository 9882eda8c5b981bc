/*
 * Runs the folder catalogue's add, find, list, path change and delete calls against the global
 * DataBase.Folders table and checks both their answers and the raw slots. The fixture maps a drive
 * X: and installs two fakes, one for the file table and one for the folder tree, which write into
 * a shared event list so that the order of deletions can be compared as text. Many tests end with
 * CheckFolderIndex, which must return 0 while the lookup orders agree with the records. The fakes
 * go in after the base SetUp and come out before the base TearDown.
 */
#include "modFolderCtrl.h"

#include "CatalogueTestSupport.h"
#include "DriveTable.h"
#include "FolderSeams.h"
#include "HostFile.h"
#include "LibraryBinding.h"
#include "SystemServices.h"
#include "VolumeTestSupport.h"
#include "modDataBase.h"
#include "modSettings.h"
#include "modVolumeCtrl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>

namespace fs = std::filesystem;
using platform::DriveType;

namespace {

// Writes every call in one event list, so that tests see the order of files, tree and records.
struct Recorder {
    std::vector<std::string> events;
};

// A file table in which folder DID holds the files 100 * DID and 100 * DID + 1.
class FakeFileTable : public IFolderFileTable {
public:
    explicit FakeFileTable(Recorder& r) : r_(r) {}
    int32_t FL_GetDirFIDs(std::vector<int32_t>& FIDs, int32_t DID) override
    {
        // The file IDs are derived from the folder, so an event text tells whose files were
        // deleted: folder 2 yields "files 200 201", and folder 0 yields "files 0 1".
        FIDs = {DID * 100, DID * 100 + 1};
        return 2;
    }
    void FL_Delete(const std::vector<int32_t>& FIDs, int32_t n) override
    {
        std::string e = "files";
        // Reads the first n entries and not FIDs.size(), since the count is passed separately and
        // the vector may be longer.
        for (int32_t i = 0; i < n; ++i) e += " " + std::to_string(FIDs[static_cast<size_t>(i)]);
        r_.events.push_back(e);
    }

private:
    Recorder& r_;
};

// The folder tree: notes each folder it hears of and whether its record was still there.
class FakeFolderList : public IFolderList {
public:
    explicit FakeFolderList(Recorder& r) : r_(r) {}
    int32_t DelFolderInfoDID(int32_t DID) override
    {
        // The path is looked up at the moment of the call. An unregistered DID gives an empty
        // path, so "held" proves that the record had not yet been freed when the tree was told.
        r_.events.push_back("tree " + std::to_string(DID) + (GetFolderPath(DID).empty() ? " gone" : " held"));
        return 0;
    }

private:
    Recorder& r_;
};

// Gives each test a catalogue with the fakes in place. rec_ is declared before files_ and tree_
// because both take a reference to it when they are constructed.
class Folders : public CatalogueTest {
protected:
    Folders() : CatalogueTest("folders") {}
    void SetUp() override
    {
        CatalogueTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so it has to be checked
        // here before the set-up goes on.
        if (HasFatalFailure()) return;
        SetFolderFileTable(&files_);
        SetFolderList(&tree_);
    }
    void TearDown() override
    {
        // The fakes are members of this object and die with it, so the global pointers to them
        // must be cleared here.
        SetFolderFileTable(nullptr);
        SetFolderList(nullptr);
        CatalogueTest::TearDown();
    }

    // Every live key once: what lookups rely on.
    static void ExpectDistinctKeys()
    {
        std::set<std::string> keys;
        // Runs to Count and not to the array's size, because the array keeps a spare element at
        // its end. Free slots have a negative DID and are passed over, and insert reports false
        // for a key that is already in the set.
        for (int32_t s = 0; s < DataBase.Folders.Count; ++s) {
            const FolderRec& r = DataBase.Folders.Recs[static_cast<size_t>(s)];
            if (r.DID >= 0) {
                EXPECT_TRUE(keys.insert(FolderKey(r.VID, r.Path)).second) << r.Path;
            }
        }
    }
    static int32_t SlotOf(int32_t DID) { return FolderIndex(DID); }

    MediaDrive x_{'X', DriveType::Fixed, "DATA", 0x1234};
    Recorder rec_;
    FakeFileTable files_{rec_};
    FakeFolderList tree_{rec_};
};

TEST_F(Folders, FirstFolderGetsDidZeroInSlotZero)
{
    EXPECT_EQ(AddFolder("X:\\Photos", -1), 0);
    EXPECT_EQ(DataBase.Folders.Count, 1);
    // One folder gives two elements: the array is kept one longer than Count, and the spare one is
    // in the free state, equal to a default FolderRec.
    ASSERT_EQ(DataBase.Folders.Recs.Size(), 2u);
    const FolderRec& r = DataBase.Folders.Recs[0];
    EXPECT_EQ(r.DID, 0);
    EXPECT_EQ(r.Path, "\\Photos\\");
    EXPECT_EQ(r.VID, GetFolderVID(0));
    EXPECT_GE(r.VID, 0);
    EXPECT_EQ(DataBase.Folders.Recs[1], FolderRec{});
    // The key of a slot is built from the volume ID and the path without its drive letter, so the
    // same path on two volumes gives two keys.
    EXPECT_EQ(FolderKeys[0], FolderKey(r.VID, "\\Photos\\"));
}

TEST_F(Folders, PathsAreOneFolderWithOrWithoutBackslashButNamesAreExact)
{
    // Both spellings exist on the disk, so the -1 for X:\photos below cannot be put down to a
    // folder that is not there; it shows that the catalogue compares names exactly.
    fs::create_directories(x_.Host("Photos"));
    fs::create_directories(x_.Host("photos"));
    const int32_t upper = AddFolder("X:\\Photos", -1);
    EXPECT_EQ(AddFolder("X:\\Photos\\", -1), upper);
    EXPECT_EQ(FindFolder("X:\\Photos\\", -1), upper);
    EXPECT_EQ(DataBase.Folders.Count, 1);
    EXPECT_EQ(FindFolder("X:\\photos", -1), -1);
    EXPECT_EQ(FindFolder("X:\\PHOTOS\\", -1), -1);

    const int32_t lower = AddFolder("X:\\photos", -1);
    EXPECT_NE(lower, upper);
    EXPECT_EQ(GetFolderPath(lower), "X:\\photos\\");
    EXPECT_EQ(GetFolderPath(upper), "X:\\Photos\\");
    // The root is registered after its children and still lists them, so the parent of a folder
    // follows from the paths and not from the order of registration.
    const int32_t root = AddFolder("X:\\", -1);
    std::vector<int32_t> kids;
    EXPECT_EQ(ListChildFolder(kids, root), 2);
    EXPECT_EQ(kids, (std::vector<int32_t>{upper, lower}));
    EXPECT_EQ(FindFolder("", -1), -1);
    EXPECT_EQ(AddFolder("", -1), -1);
}

// A new DID is one more than the largest in use, while the slot is the lowest free one. After 0
// and 2 are deleted the largest is 1, so D gets DID 2 in slot 0 and E gets DID 3 in slot 2. From
// then on DID and slot differ, and code must not use one for the other.
TEST_F(Folders, FreedLargestDidIsGivenAgainInTheLowestFreeSlot)
{
    EXPECT_EQ(AddFolder("X:\\A", -1), 0);
    EXPECT_EQ(AddFolder("X:\\B", -1), 1);
    EXPECT_EQ(AddFolder("X:\\C", -1), 2);
    DeleteFolders({0, 2}, 2);
    // A freed slot stays in the array with DID -1, VID -1 and an empty path; Count does not
    // shrink, and the slot waits for the next folder.
    EXPECT_EQ(DataBase.Folders.Recs[0].DID, -1);
    EXPECT_EQ(DataBase.Folders.Recs[0].VID, -1);
    EXPECT_EQ(DataBase.Folders.Recs[0].Path, "");
    EXPECT_EQ(AddFolder("X:\\D", -1), 2);
    EXPECT_EQ(SlotOf(2), 0);
    EXPECT_EQ(AddFolder("X:\\E", -1), 3);
    EXPECT_EQ(SlotOf(3), 2);
    EXPECT_EQ(DataBase.Folders.Count, 3);
    EXPECT_EQ(FindFolder("X:\\A", -1), -1);
    EXPECT_EQ(CheckFolderIndex(), 0);
}

TEST_F(Folders, AddFoldersRegistersTheMissingPathsInListOrder)
{
    const int32_t b = AddFolder("X:\\B", -1);
    AddFolder("X:\\Gone", -1);
    // Gone had DID 1 in slot 1. Freeing it leaves a hole in the table that the batch below has to
    // fill before it appends.
    DeleteFolders({1}, 1);
    std::vector<int32_t> dids;
    const std::vector<std::string> paths = {"X:\\C", "X:\\B\\", "X:\\D", "", "X:\\C", "nowhere", "X:\\E"};
    // The result is the number of list entries, 7, and not the number of folders added. An entry
    // that cannot be registered still takes its place in dids as -1, so the two lists stay
    // parallel.
    EXPECT_EQ(AddFolders(dids, paths, static_cast<int32_t>(paths.size()), -1), 7);
    // C takes the free slot 1, then D and E the new ones; a repeat is one folder, an empty or
    // rootless path none.
    EXPECT_EQ(dids, (std::vector<int32_t>{1, b, 2, -1, 1, -1, 3}));
    EXPECT_EQ(SlotOf(1), 1);
    EXPECT_EQ(SlotOf(2), 2);
    EXPECT_EQ(SlotOf(3), 3);
    EXPECT_EQ(GetFolderPath(3), "X:\\E\\");
    ExpectDistinctKeys();
    EXPECT_EQ(CheckFolderIndex(), 0);
    // All present: nothing new.
    EXPECT_EQ(AddFolders(dids, {"X:\\E", "X:\\C"}, 2, -1), 2);
    EXPECT_EQ(dids, (std::vector<int32_t>{3, 1}));
    // Four records remain for B, C, D and E; the repeats and the second call added none.
    EXPECT_EQ(DataBase.Folders.Count, 4);
}

// Paths of several volumes in one list: each path on its own volume, and each run of paths on
// one root asks the drive once.
TEST_F(Folders, AddFoldersFindsEachPathsVolumeAndAsksEachRootOnce)
{
    MediaDrive y('Y', DriveType::Fixed, "OTHER", 0x5678);
    // Both volumes are registered beforehand, so the probes counted later belong to finding a
    // known volume and not to registering a new one.
    const int32_t vx = AddVolume("X:\\"), vy = AddVolume("Y:\\");
    ASSERT_GE(vx, 0);
    ASSERT_GE(vy, 0);
    ASSERT_NE(vx, vy);
    // What one question about a drive costs in probes.
    platform::DriveTable::Instance().ResetProbeCounts();
    ASSERT_EQ(AddVolume("X:\\"), vx);
    const uint64_t perQuestion = platform::DriveTable::Instance().ProbeCount('X');
    // A cost of zero would make the comparisons of probe counts below hold whatever AddFolders
    // did.
    ASSERT_GT(perQuestion, 0u);
    platform::DriveTable::Instance().ResetProbeCounts();
    std::vector<int32_t> dids;
    const std::vector<std::string> paths = {"X:\\a", "X:\\b", "X:\\c", "Y:\\a", "Y:\\b", "X:\\d"};
    EXPECT_EQ(AddFolders(dids, paths, static_cast<int32_t>(paths.size()), -1), 6);
    const std::vector<int32_t> vids = {vx, vx, vx, vy, vy, vx};
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(GetFolderVID(dids[i]), vids[i]) << paths[i];
        EXPECT_EQ(GetFolderPath(dids[i]), paths[i] + "\\");
    }
    // The list holds two runs on X:, first a, b, c and then d after the Y: paths, so X: is asked
    // twice. The two Y: paths form one run and cost one question.
    EXPECT_EQ(platform::DriveTable::Instance().ProbeCount('X'), 2 * perQuestion);
    EXPECT_EQ(platform::DriveTable::Instance().ProbeCount('Y'), perQuestion);
    EXPECT_EQ(CheckFolderIndex(), 0);
}

// Insertion and rebuilding must sort by the same rule, or a bisection would look in the wrong
// half. The names mix characters for which byte order and UTF-16 order disagree. The first literal
// is split before "b" because the hex escape would otherwise take that letter as another digit.
TEST_F(Folders, KeysOrderByUtf16CodeUnitsInRebuildAndBisection)
{
    // U+F03A stands for a host ":"; the supplementary "𠮷" is a surrogate pair in UTF-16 and sorts
    // below it there, though above it by code point and by UTF-8 bytes.
    const std::vector<std::string> names = {"a\xEF\x80\xBA" "b", "\xF0\xA0\xAE\xB7", "z", "\xEF\xBD\x81", "A", "\xE3\x81\x82"};
    std::vector<int32_t> dids;
    for (const auto& n : names) dids.push_back(AddFolder("X:\\" + n, -1));
    auto expectFound = [&] {
        for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(FindFolder("X:\\" + names[i], -1), dids[i]) << i;
        EXPECT_EQ(CheckFolderIndex(), 0);
    };
    expectFound();
    // Until here the orders were kept up by single insertions. Dropping them makes the next lookup
    // rebuild them from the records, and the same names must be found again.
    ResetFolderIndex();
    expectFound();
    // The pair starts with D842, which is below F03A, although the UTF-8 bytes start with F0
    // against EF. A plain string comparison would give the opposite sign.
    EXPECT_LT(KeyCompare("\xF0\xA0\xAE\xB7", "\xEF\x80\xBA"), 0);
    EXPECT_GT(KeyCompare("\xEF\xBD\x81", "\xF0\xA0\xAE\xB7"), 0);
    EXPECT_LT(KeyCompare("a", "ab"), 0);
    EXPECT_EQ(KeyCompare("ab", "ab"), 0);
}

// The cases share one catalogue, and the first two rows lead to the same root folder. A root is
// its own name and its own parent, so code that climbs by GetParentPath has to stop there by
// itself.
TEST_F(Folders, RootsNamesAndParents)
{
    struct Case {
        const char* path;
        const char* full;
        const char* name;
        const char* parent;
    } cases[] = {
        {"X:\\", "X:\\", "X:\\", "X:\\"},
        {"X:", "X:\\", "X:\\", "X:\\"},
        {"X:\\Photos\\2001\\", "X:\\Photos\\2001\\", "2001", "X:\\Photos\\"},
        {"X:\\Photos", "X:\\Photos\\", "Photos", "X:\\"},
    };
    for (const Case& c : cases) {
        const int32_t did = AddFolder(c.path, -1);
        EXPECT_EQ(GetFolderPath(did), c.full) << c.path;
        EXPECT_EQ(GetFolderName(did), c.name) << c.path;
        EXPECT_EQ(GetParentPath(did), c.parent) << c.path;
    }
    FolderRec r;
    EXPECT_EQ(GetFolder(r, FindFolder("X:\\", -1)), 0);
    // A root is stored as a single backslash; the drive letter is put in front when a full path is
    // asked for.
    EXPECT_EQ(r.Path, "\\");
}

TEST_F(Folders, ListParentFolderRegistersTheAncestors)
{
    // Registers just the deepest folder, so A and the root get their records from
    // ListParentFolder. The list runs from the folder itself upwards, here three entries.
    const int32_t b = AddFolder("X:\\A\\B\\", -1);
    std::vector<int32_t> dids;
    ASSERT_EQ(ListParentFolder(dids, b), 3);
    EXPECT_EQ(dids[0], b);
    EXPECT_EQ(GetFolderPath(dids[1]), "X:\\A\\");
    EXPECT_EQ(GetFolderPath(dids[2]), "X:\\");
    // An unregistered DID is not refused: the list then holds that DID alone and the count is 1,
    // so a caller cannot tell from the result that the folder is unknown.
    EXPECT_EQ(ListParentFolder(dids, 77), 1);
    EXPECT_EQ(dids, std::vector<int32_t>{77});
}

TEST_F(Folders, ChangeFolderPathMovesTheTreeToTheNewVolume)
{
    MediaDrive y('Y', DriveType::Fixed, "OTHER", 0x5678);
    const int32_t a = AddFolder("X:\\A", -1);
    const int32_t ax = AddFolder("X:\\A\\X", -1);
    const int32_t ab = AddFolder("X:\\AB", -1);
    const int32_t xvid = GetFolderVID(a);
    // The result is the stored path from before the change, without drive letter. An empty result
    // means that nothing was changed, as for the unknown DID and the path without a root below.
    EXPECT_EQ(ChangeFolderPath(a, "Y:\\B"), "\\A\\");
    const int32_t yvid = GetFolderVID(a);
    EXPECT_NE(yvid, xvid);
    EXPECT_EQ(GetFolderPath(a), "Y:\\B\\");
    EXPECT_EQ(GetFolderPath(ax), "Y:\\B\\X\\");
    EXPECT_EQ(GetFolderVID(ax), yvid);
    EXPECT_EQ(GetFolderPath(ab), "X:\\AB\\");
    EXPECT_EQ(GetFolderVID(ab), xvid);
    EXPECT_EQ(FindFolder("Y:\\B\\X", -1), ax);
    EXPECT_EQ(FindFolder("X:\\A\\X", -1), -1);
    EXPECT_EQ(CheckFolderIndex(), 0);
    EXPECT_EQ(ChangeFolderPath(99, "Y:\\C"), "");
    EXPECT_EQ(ChangeFolderPath(a, "nowhere"), "");
    EXPECT_EQ(GetFolderPath(a), "Y:\\B\\");
    // No record held the new paths, so none had to be dropped and neither the files nor the tree
    // heard anything.
    EXPECT_TRUE(rec_.events.empty());
}

TEST_F(Folders, ChangeFolderPathDropsRecordsThatAlreadyHeldTheNewPaths)
{
    // \B\ and \B\X\ are left from folders that went away outside the program; \B\Y\ has no
    // counterpart in the moved tree.
    const int32_t a = AddFolder("X:\\A", -1);
    const int32_t ax = AddFolder("X:\\A\\X", -1);
    const int32_t b = AddFolder("X:\\B", -1);
    const int32_t bx = AddFolder("X:\\B\\X", -1);
    const int32_t by = AddFolder("X:\\B\\Y", -1);
    EXPECT_EQ(ChangeFolderPath(a, "X:\\B\\"), "\\A\\");
    // The moved folders would take the keys of b (DID 2) and bx (DID 3), so those two are deleted
    // with their files, each while its record is still held. by keeps its record because no moved
    // folder needs its path.
    EXPECT_EQ(rec_.events, (std::vector<std::string>{"files 200 201", "tree 2 held", "files 300 301", "tree 3 held"}));
    EXPECT_EQ(FindFolder("X:\\B", -1), a);
    EXPECT_EQ(FindFolder("X:\\B\\X", -1), ax);
    EXPECT_EQ(FindFolder("X:\\B\\Y", -1), by);
    EXPECT_EQ(GetFolderPath(b), "");
    EXPECT_EQ(GetFolderPath(bx), "");
    ExpectDistinctKeys();
    EXPECT_EQ(CheckFolderIndex(), 0);
    // A rebuild reads the records alone. If b had kept its path, two slots would share one key and
    // the lookup could end at either.
    ResetFolderIndex();
    EXPECT_EQ(FindFolder("X:\\B", -1), a);
}

TEST_F(Folders, ChildrenAreDirectTreeIsEveryDepth)
{
    const int32_t a = AddFolder("X:\\A", -1);
    const int32_t axy = AddFolder("X:\\A\\X\\Y", -1);
    const int32_t ax = AddFolder("X:\\A\\X", -1);
    AddFolder("X:\\AB", -1);
    // Differs from the tree of X:\A in case alone and must stay out of both lists.
    AddFolder("X:\\a\\Z", -1);
    std::vector<int32_t> dids;
    EXPECT_EQ(ListChildFolder(dids, a), 1);
    EXPECT_EQ(dids, std::vector<int32_t>{ax});
    EXPECT_EQ(ListFolderTree(dids, a), 2);
    // The tree comes in slot order, so axy stands before its own parent ax because it was
    // registered first. Callers cannot rely on parents coming before children.
    EXPECT_EQ(dids, (std::vector<int32_t>{axy, ax}));
    // A registered folder with nothing below gives 0, while an unknown one gives -1, so the two
    // can be told apart.
    EXPECT_EQ(ListFolderTree(dids, axy), 0);
    EXPECT_EQ(ListChildFolder(dids, 99), -1);
    EXPECT_EQ(ListFolderTree(dids, -1), -1);
}

TEST_F(Folders, DeleteFolderTreeTellsTheTreeAfterTheFilesAndFreesLast)
{
    const int32_t a = AddFolder("X:\\A", -1);
    const int32_t ax = AddFolder("X:\\A\\X", -1);
    AddFolder("X:\\B", -1);
    const int32_t axy = AddFolder("X:\\A\\X\\Y", -1);
    DeleteFolderTree(a);
    // The folders below go first, in slot order 1 and 3, and the named folder 0 goes last. For
    // each one the files are deleted, then the tree is told, and the record is freed after that.
    // X:\B with DID 2 does not appear.
    EXPECT_EQ(rec_.events, (std::vector<std::string>{"files 100 101", "tree 1 held", "files 300 301", "tree 3 held",
                                                     "files 0 1", "tree 0 held"}));
    EXPECT_EQ(GetFolderPath(a), "");
    EXPECT_EQ(GetFolderPath(ax), "");
    EXPECT_EQ(GetFolderPath(axy), "");
    EXPECT_EQ(GetFolderPath(2), "X:\\B\\");
    EXPECT_EQ(CheckFolderIndex(), 0);
    rec_.events.clear();
    DeleteFolderTree(a);
    EXPECT_TRUE(rec_.events.empty());
}

TEST_F(Folders, DeleteMissingFoldersDropsEachMissingChildThenItsTree)
{
    const int32_t p = AddFolder("X:\\P", -1);
    const int32_t c1 = AddFolder("X:\\P\\C1", -1);
    const int32_t c2 = AddFolder("X:\\P\\C2", -1);
    const int32_t c2s = AddFolder("X:\\P\\C2\\S", -1);
    const int32_t c3 = AddFolder("X:\\P\\C3", -1);
    const int32_t c1s = AddFolder("X:\\P\\C1\\S", -1);

    // The list names the children that still exist. With all three direct children in it, nothing
    // is dropped.
    DeleteMissingFolders({c1, c2, c3}, 3, p);
    EXPECT_TRUE(rec_.events.empty());
    // Children of p that are not listed are dropped: c2 (2), then c2s (3) below it, then c3 (4).
    // Here a folder goes before its tree, unlike in DeleteFolderTree. c1s is not listed either but
    // survives, since its parent c1 is. The unknown 999 has no effect.
    DeleteMissingFolders({c1, 999}, 2, p);
    EXPECT_EQ(rec_.events, (std::vector<std::string>{"files 200 201", "tree 2 held", "files 300 301", "tree 3 held",
                                                     "files 400 401", "tree 4 held"}));
    EXPECT_EQ(GetFolderPath(c2), "");
    EXPECT_EQ(GetFolderPath(c2s), "");
    EXPECT_EQ(GetFolderPath(c3), "");
    EXPECT_EQ(GetFolderPath(c1s), "X:\\P\\C1\\S\\");
    EXPECT_EQ(CheckFolderIndex(), 0);
    rec_.events.clear();
    // An empty list would mean that all children are gone, but the parent 999 is not registered,
    // so there is nothing to drop.
    DeleteMissingFolders({}, 0, 999);
    EXPECT_TRUE(rec_.events.empty());
}

TEST_F(Folders, RealFileTableOfAnEmptyCatalogueHoldsNoFiles)
{
    // Without the fake the calls reach the real file table. It has no files for the folder, so no
    // "files" event can appear and the tree's event stands alone.
    SetFolderFileTable(nullptr);
    const int32_t a = AddFolder("X:\\A", -1);
    DeleteFolderTree(a);
    EXPECT_EQ(rec_.events, std::vector<std::string>{"tree 0 held"});
    // Starts with an entry to show that the vector is emptied and not just left alone when there
    // are no files.
    std::vector<int32_t> fids = {5};
    EXPECT_EQ(FolderFL_GetDirFIDs(fids, 0), 0);
    EXPECT_TRUE(fids.empty());
}

TEST_F(Folders, CheckFolderIndexFindsADuplicateDid)
{
    AddFolder("X:\\A", -1);
    AddFolder("X:\\B", -1);
    EXPECT_EQ(CheckFolderIndex(), 0);
    DataBase.Folders.Recs[1].DID = 0;
    // The DID was written straight into the record, past the index. The reset makes the check work
    // on orders rebuilt from the damaged table and not on those from before the change.
    ResetFolderIndex();
    EXPECT_EQ(CheckFolderIndex(), -1);
}

TEST_F(Folders, LookupAfterAOneSidedRemovalRebuildsFirst)
{
    AddFolder("X:\\A", -1);
    AddFolder("X:\\B", -1);
    AddFolder("X:\\C", -1);
    // The catalogue store changed a DID behind the orders: the DID order no longer finds slot 0.
    DataBase.Folders.Recs[0].DID = 5;
    // Slot 0 can be taken out of one order but is no longer found in the other under its changed
    // DID. The orders would then disagree, so both are marked invalid and the next lookup rebuilds
    // them, after which DID 5 leads to X:\A\.
    RemoveFolderIndex(0);
    EXPECT_FALSE(FolderOrderValid);
    EXPECT_EQ(GetFolderPath(5), "X:\\A\\");
    EXPECT_TRUE(FolderOrderValid);
    EXPECT_EQ(FindFolder("X:\\C", -1), 2);
    EXPECT_EQ(CheckFolderIndex(), 0);
}

TEST_F(Folders, NegativeIdsNeverMatchAFreeSlot)
{
    AddFolder("X:\\A", -1);
    AddFolder("X:\\B", -1);
    // Leaves slot 0 free with DID -1, so a search that compared IDs without a check for negative
    // ones would match it when asked for -1.
    DeleteFolders({0}, 1);
    std::vector<int32_t> dids;
    FolderRec r;
    for (int32_t did : {-1, -2}) {
        EXPECT_EQ(FolderIndex(did), -1);
        EXPECT_EQ(GetFolderPath(did), "");
        EXPECT_EQ(GetFolderName(did), "");
        EXPECT_EQ(GetParentPath(did), "");
        EXPECT_EQ(GetFolderVID(did), -1);
        EXPECT_EQ(GetFolder(r, did), -1);
        EXPECT_EQ(ListFolderTree(dids, did), -1);
        EXPECT_EQ(ChangeFolderPath(did, "X:\\Z"), "");
    }
    DeleteFolders({-1}, 1);
    EXPECT_EQ(GetFolderPath(1), "X:\\B\\");
    EXPECT_EQ(FindFolder("X:\\A", -1), -1);
}

TEST_F(Folders, AddFolderIdentifiesTheVolumeOnce)
{
    MediaDrive t('T', DriveType::Removable, "CARD", 0);
    ASSERT_GE(AddVolume("T:\\"), 0);
    // A medium without serial beside a weak candidate: each identification asks.
    Settings.VolumeMode = 1;
    // Two answers are queued although one question is expected, so that a second identification
    // would also find an answer and show up in the count of calls.
    box_.Answer(platform::vbNo);
    box_.Answer(platform::vbNo);
    const int32_t did = AddFolder("T:\\A", -1);
    EXPECT_GE(did, 0);
    EXPECT_EQ(box_.Calls().size(), 1u);
}

TEST_F(Folders, RandomOperationsKeepBothOrders)
{
    // The fixed seed gives the same sequence of operations in each run, so a failing step number
    // can be reproduced.
    std::mt19937 rng(12345);
    std::map<std::string, int32_t> model; // stored path -> DID
    const char* parts[] = {"a", "B", "c\xEF\x80\xBA", "\xF0\xA0\xAE\xB7", "\xE5\x86\x99"};
    auto randomPath = [&] {
        std::string p = "\\";
        // One to three levels out of five names give 5 + 25 + 125 = 155 possible paths, few enough
        // for 400 steps to meet registered folders again and again.
        const int depth = 1 + static_cast<int>(rng() % 3);
        for (int d = 0; d < depth; ++d) p += std::string(parts[rng() % 5]) + "\\";
        return p;
    };
    for (int step = 0; step < 400; ++step) {
        const std::string p = randomPath();
        const int op = static_cast<int>(rng() % 4);
        // Half of the draws add a folder. The two deletions act when the path is registered;
        // otherwise the step changes nothing and just the check runs.
        if (op < 2) {
            const int32_t did = AddFolder("X:" + p, -1);
            if (model.count(p)) {
                EXPECT_EQ(did, model[p]);
            }
            model[p] = did;
        } else if (op == 2 && model.count(p)) {
            // Deletes this one folder and leaves those below it registered, so the model loses a
            // single entry. DeleteFolderTree in the next branch takes the whole tree.
            DeleteFolders({model[p]}, 1);
            model.erase(p);
        } else if (op == 3 && model.count(p)) {
            std::vector<int32_t> dids;
            ListFolderTree(dids, model[p]);
            DeleteFolderTree(model[p]);
            // Removes each path that starts with p, which includes p itself. As p ends in a
            // backslash, a neighbour with a longer name is not caught.
            for (auto it = model.begin(); it != model.end();)
                it = it->first.rfind(p, 0) == 0 ? model.erase(it) : std::next(it);
        }
        ASSERT_EQ(CheckFolderIndex(), 0) << step;
    }
    for (const auto& [p, did] : model) {
        EXPECT_EQ(FindFolder("X:" + p, -1), did);
        EXPECT_EQ(GetFolderPath(did), "X:" + p);
    }
    ExpectDistinctKeys();
    ResetFolderIndex();
    EXPECT_EQ(CheckFolderIndex(), 0);
    for (const auto& [p, did] : model) EXPECT_EQ(FindFolder("X:" + p, -1), did);
}

} // namespace
