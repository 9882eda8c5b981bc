// The thumbnail store: SIDs and data files, coding choice, reading checks, the cache, copies and
// the compaction with its captions and failures.
#include "modSumCtrl.h"

#include "HostFaults.h"
#include "HostFile.h"
#include "Huffman.h"
#include "Runlen.h"
#include "PictureTestSupport.h"
#include "SumnailSeams.h"
#include "SystemServices.h"
#include "modDataBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

using namespace picture_test;

namespace {

class SumnailStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        BindLibrary();
        dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The trailing backslash is needed: the file names below are appended directly to this
        // prefix.
        DataBasePath = Win(dir) + "\\";
        // The optimise saves the whole catalogue as one commit.
        DataBaseFile = DataBasePath + "Kavrel.dat";
        SumnailDBFile = DataBasePath + "KavrelS.dat";
        FileDBFile = DataBasePath + "KavrelF.dat";
        FileInfoDBFile = DataBasePath + "KavrelI.dat";
        FileExDBFile = DataBasePath + "KavrelX.dat";
        PicInfoDBFile = DataBasePath + "KavrelP.dat";
        // The index has to be filled before ResetSumnailStore, which works on the records it
        // finds; a later test relies on it to sort them.
        InitSumnailDB(SumnailDB);
        ResetSumnailStore();
        SetMainWindowStatus(&window);
        SetSumnailCatalogue(&catalogue);
        platform::SetMessageBoxService(&boxes);
    }
    void TearDown() override
    {
        ClearSumnailCache();
        SetMainWindowStatus(nullptr);
        SetSumnailCatalogue(nullptr);
        platform::SetMessageBoxService(nullptr);
    }

    // A 4 × 3 picture of two colours; `seed` tells pictures apart.
    static DibHandle Picture(int seed, int w = 4, int h = 3)
    {
        // A chequerboard: odd x + y gives `seed`, even gives 255 - seed. The two can't be equal
        // for a seed from 0 to 255, as their sum is odd, so such a picture has exactly two colours
        // and a predictable RawSize.
        return MakeDib24(w, h, [seed](int x, int y) {
            return std::array<uint8_t, 3>{static_cast<uint8_t>((x + y) % 2 ? seed : 255 - seed), 10, 20};
        });
    }
    static int32_t Add(int seed)
    {
        Dib d(Picture(seed));
        return AddSumnail(d.h, PicInfoRec{});
    }
    // Looks the position up on each call because sorting the index moves records. For the same
    // reason a test that needs a record's old values after a change must copy it rather than keep
    // the reference.
    const SumnailRec& Rec(int32_t SID)
    {
        const int32_t pos = FindSumnail(SID);
        EXPECT_GE(pos, 0) << SID;
        return SumnailDB.Data.Recs[pos];
    }
    fs::path DataFile(int32_t n) const { return dir / SumnailFileName(n); }

    fs::path dir;
    MainWindowStatusStandIn window;
    SumnailCatalogueStandIn catalogue;
    platform::ScriptedMessageBox boxes;
};

// Builds a thumbnail's raw layout: 8-bit rows padded to 4 bytes, the colour count as two bytes
// with the high one first, then three bytes per colour. Block(8, 4, 3, 1) gives 8 × 4 + 2 + 3 × 3
// = 43 bytes; a width of 5 would also take 8 bytes a row.
std::vector<uint8_t> Block(int w, int h, int colours, uint8_t fill)
{
    const int stride = (w * 8 + 31) / 32 * 4;
    std::vector<uint8_t> b(static_cast<size_t>(stride * h), fill);
    b.push_back(static_cast<uint8_t>(colours / 256));
    b.push_back(static_cast<uint8_t>(colours % 256));
    for (int i = 0; i < colours; ++i) b.insert(b.end(), {static_cast<uint8_t>(i), 0, 0});
    return b;
}

} // namespace

TEST(SumnailCoding, ChoiceSavesMoreThanOnePercentAndRunLengthWinsATie)
{
    // Raw size, Huffman size and run-length size, then the expected coding: 0 is raw, 2 run-length
    // and 3 Huffman. A size of 0 counts as no result rather than as a perfect saving, which is why
    // 1000, 0, 0 stays raw.
    struct Case { int32_t n, h, r, coding; };
    const Case cases[] = {
        {1000, 989, 1000, 3}, // 989 < 990
        {1000, 990, 1000, 0}, // 0.99 × 1000 is 990.0: no saving of more than 1 %
        {1000, 600, 600, 2},  // a tie goes to run-length
        {1000, 599, 600, 3},
        {1000, 700, 500, 2},
        {1000, -1, 500, 2},   // a failed coder counts as n
        {1000, 0, 0, 0},
        {1000, 500, -1, 3},
        {1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.h << " " << c.r);
        EXPECT_EQ(ChooseSumnailCoding(c.n, c.h, c.r), c.coding);
    }
    EXPECT_EQ(SumnailFileName(12), "SD000012.dat");
    EXPECT_EQ(SumnailFileName(0), "SD000000.dat");
}

TEST_F(SumnailStore, SIDsFillAThousandToAFileAndTheLargestFreedSIDIsReused)
{
    ASSERT_EQ(Add(1), 0);
    EXPECT_EQ(Rec(0).FileNo, 0);
    EXPECT_EQ(Rec(0).Offset, 0);
    EXPECT_EQ(Rec(0).SrcForm, 2);
    // Three rows of 4 bytes, the two-byte colour count and two palette entries of 3 bytes: 12 + 2
    // + 6 = 20.
    EXPECT_EQ(Rec(0).RawSize, 4 * 3 + 2 + 3 * 2);
    EXPECT_EQ(GetSumnailSize(0), Rec(0).StoredSize + 40);
    // With SID 0 from above this makes 1001 thumbnails, one more than a data file takes, so SID
    // 1000 has to open file 1 at offset 0.
    for (int i = 1; i <= 1000; ++i) ASSERT_EQ(Add(i % 200), i);
    EXPECT_EQ(Rec(999).FileNo, 0);
    EXPECT_EQ(Rec(1000).FileNo, 1);
    EXPECT_EQ(Rec(1000).Offset, 0);
    EXPECT_EQ(Rec(999).Offset + Rec(999).StoredSize, static_cast<int32_t>(fs::file_size(DataFile(0))));
    // The array is larger than the number of records in use, so loops over it must stop at Count
    // and not at Size().
    EXPECT_GT(SumnailDB.Data.Recs.Size(), static_cast<size_t>(SumnailDB.Data.Count));

    // The freed record still counts for the append offset until its slot is taken again.
    const SumnailRec last = Rec(1000);
    DeleteSumnail(1000);
    EXPECT_EQ(GetSumnailSize(1000), 0);
    EXPECT_EQ(FindSumnail(1000), -1);
    // A new SID is one above the largest in use. With 1000 freed the largest is 999, so 1000 comes
    // back.
    ASSERT_EQ(Add(7), 1000);
    // Deleting doesn't give the bytes in the data file back; the new thumbnail is appended behind
    // the old ones instead of starting at 0.
    EXPECT_EQ(Rec(1000).Offset, last.Offset + last.StoredSize);
    EXPECT_EQ(SumnailDB.Data.Count, 1001);

    // A freed slot in the middle is taken by the next thumbnail, which gets a new SID.
    DeleteSumnail(5);
    const int32_t before = SumnailDB.Data.Count;
    // SID 5 isn't handed out again, since 1000 is still in use and the next SID is 1001. Only the
    // record slot is reused, so Count stays the same.
    ASSERT_EQ(Add(8), 1001);
    EXPECT_EQ(SumnailDB.Data.Count, before);
    // The file goes with the new SID, 1001 / 1000 = 1, although the slot it took belonged to a
    // thumbnail in file 0.
    EXPECT_EQ(Rec(1001).FileNo, 1);
    EXPECT_EQ(GetSumnailSize(-1), 0);
    EXPECT_EQ(FindSumnail(-1), -1);
}

TEST_F(SumnailStore, AThumbnailComesBackAsItWasStored)
{
    // Four flat quadrants: the first component changes at x = 20 and the second at y = 15, so
    // swapped axes or a flipped picture would fail the comparison below.
    Dib pic(MakeDib24(40, 30, [](int x, int y) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(x < 20 ? 200 : 10), static_cast<uint8_t>(y < 15 ? 30 : 90), 60};
    }));
    const int32_t SID = AddSumnail(pic.h, PicInfoRec{});
    ASSERT_EQ(SID, 0);
    // 40 × 30 is below the thumbnail size and keeps it.
    Dib back(GetSumnailDib(SID, 40, 30));
    ASSERT_TRUE(back);
    EXPECT_EQ(back.Header().biWidth, 40);
    EXPECT_EQ(back.Header().biHeight, 30);
    EXPECT_EQ(back.Header().biBitCount, 24);
    // The popularity palette keeps each colour within a few steps.
    const std::vector<uint8_t> got = Rgb(back.h), want = Rgb(pic.h);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 16) << i;
    EXPECT_EQ(got[0], got[3]);
    // Byte 3 × 39 starts the last pixel of the first row, which lies in the other half of the
    // picture; the palette mustn't merge the two halves.
    EXPECT_NE(got[0], got[3 * 39]);
    EXPECT_EQ(GetSumnailDib(SID + 1, 40, 30), 0u);
    // A null picture is refused before any record is taken, as the unchanged Count shows.
    EXPECT_EQ(AddSumnail(0, PicInfoRec{}), -1);
    EXPECT_EQ(SumnailDB.Data.Count, 1);
}

TEST_F(SumnailStore, ReadingChecksEveryOffsetSizeAndDecodedLength)
{
    const std::vector<uint8_t> raw = Block(8, 4, 3, 1);
    const int32_t n = static_cast<int32_t>(raw.size());
    std::vector<uint8_t> huff(static_cast<size_t>(n) + 600);
    const int32_t h = EncodeHuffmanBuf(huff.data(), static_cast<int32_t>(huff.size()), raw.data(), n);
    // The static Huffman stream goes directly behind the first one in the same buffer, so one
    // insert can later append both.
    const int32_t s = enHuffman(huff.data() + h, static_cast<int32_t>(huff.size()) - h, raw.data(), n);
    std::vector<uint8_t> runs(static_cast<size_t>(n));
    const int32_t r = EncodeRunlenBuf(runs.data(), static_cast<uint32_t>(n), raw.data(), static_cast<uint32_t>(n));
    // The three lengths serve as offsets and sizes from here on; a coder that failed would make
    // the ranges below meaningless.
    ASSERT_GT(h, 0);
    ASSERT_GT(s, 0);
    ASSERT_GT(r, 0);
    // The file holds raw at 0, Huffman at n, static Huffman at n + h and run-length at n + h + s,
    // and ends at n + h + s + r. The cases below point into this layout.
    std::vector<uint8_t> file(raw);
    file.insert(file.end(), huff.begin(), huff.begin() + h + s);
    file.insert(file.end(), runs.begin(), runs.begin() + r);
    WriteBytes(DataFile(3), file);

    // The records list SID, file, source form, coding, RawSize, Offset and StoredSize, then three
    // fields not used here. Raw reading goes by RawSize: the unknown codings succeed with a
    // StoredSize of 5. The "short file" case starts at n + 1 and asks for h + s + r bytes, which
    // ends exactly one byte past the end.
    struct Case { const char* what; SumnailRec rec; int32_t result; };
    const Case cases[] = {
        {"raw", {0, 3, 2, 0, n, 0, n, 0, 0, 0}, 0},
        {"unknown coding reads raw", {0, 3, 2, 7, n, 0, 5, 0, 0, 0}, 0},
        {"negative coding reads raw", {0, 3, 2, -2, n, 0, 5, 0, 0, 0}, 0},
        {"Huffman", {0, 3, 2, 3, n, n, h, 0, 0, 0}, 0},
        {"static Huffman", {0, 3, 2, 1, n, n + h, s, 0, 0, 0}, 0},
        {"run-length", {0, 3, 2, 2, n, n + h + s, r, 0, 0, 0}, 0},
        {"decoded length above RawSize", {0, 3, 2, 2, n - 1, n + h + s, r, 0, 0, 0}, -1},
        {"decoded length below RawSize", {0, 3, 2, 2, n + 1, n + h + s, r, 0, 0, 0}, -1},
        {"static Huffman short of RawSize", {0, 3, 2, 1, n + 1, n + h, s, 0, 0, 0}, -1},
        {"short file", {0, 3, 2, 3, n, n + 1, h + s + r, 0, 0, 0}, -1},
        {"raw past the end", {0, 3, 2, 0, n, n + h + s + r - 2, n, 0, 0, 0}, -1},
        {"negative offset", {0, 3, 2, 0, n, -4, n, 0, 0, 0}, -1},
        {"negative stored size", {0, 3, 2, 3, n, n, -5, 0, 0, 0}, -1},
        {"zero raw size", {0, 3, 2, 0, 0, 0, 0, 0, 0, 0}, -1},
        {"huge raw size", {0, 3, 2, 3, 0x7fffffff, n, h, 0, 0, 0}, -1},
        {"missing file", {0, 4, 2, 0, n, 0, n, 0, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> out;
        EXPECT_EQ(ReadSumnailData(c.rec, out), c.result);
        if (c.result == 0) {
            EXPECT_EQ(out, raw);
        }
    }
    std::vector<uint8_t> out;
    // ReadSumnailFile returns the number of bytes read, unlike ReadSumnailData, where 0 means
    // success. An empty read is therefore 0 and no error, while a read that runs one byte over the
    // end gives -1 and not the 3 bytes available.
    EXPECT_EQ(ReadSumnailFile(out, SumnailFilePath(3), 0, 0), 0);
    EXPECT_EQ(ReadSumnailFile(out, SumnailFilePath(3), 2, 4), 4);
    EXPECT_EQ(ReadSumnailFile(out, SumnailFilePath(3), static_cast<int64_t>(file.size()) - 3, 4), -1);
}

TEST_F(SumnailStore, ADataFileThatLostItsTailServesNothingOfTheLostPart)
{
    ASSERT_EQ(Add(1), 0);
    ASSERT_EQ(Add(2), 1);
    // Cuts just the last byte of thumbnail 1. Thumbnail 0 lies wholly before the cut and must
    // still load; thumbnail 1 must fail rather than be shown in part.
    fs::resize_file(DataFile(0), static_cast<uintmax_t>(Rec(1).Offset + Rec(1).StoredSize - 1));
    Dib first(GetSumnailDib(0, 4, 3));
    EXPECT_TRUE(first);
    EXPECT_EQ(GetSumnailDib(1, 4, 3), 0u);
    std::vector<uint8_t> out;
    EXPECT_EQ(ReadSumnailData(Rec(1), out), -1);
}

TEST_F(SumnailStore, TheCacheKeepsItsSizeDropsTheOldestAndForgetsDeletedThumbnails)
{
    // 101 thumbnails, one more than the cache holds.
    for (int i = 0; i <= 100; ++i) ASSERT_EQ(Add(i), i);
    {
        Dib d(GetSumnailDib(0, 4, 3));
        ASSERT_TRUE(d);
    }
    // A hit comes at the cached size whatever the caller asks.
    Dib hit(GetSumnailDib(0, 400, 300));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.Header().biWidth, 4);
    EXPECT_EQ(hit.Header().biHeight, 3);
    // Fills the cache to its 100 entries, SIDs 0 to 99, with 0 as the oldest.
    for (int i = 1; i < 100; ++i) Dib(GetSumnailDib(i, 4, 3));
    EXPECT_EQ(SumnailCacheCount(), 100);
    Dib again(GetSumnailDib(0, 4, 3)); // a hit does not move the entry
    // Loading the 101st picture pushes out SID 0 even though it was asked for a moment ago:
    // entries leave in the order they were loaded, not by last use.
    Dib newest(GetSumnailDib(100, 4, 3));
    EXPECT_EQ(SumnailCacheCount(), 100);

    // With the data file gone only what is cached can still be served: 1 to 100, not 0.
    fs::remove(DataFile(0));
    EXPECT_EQ(GetSumnailDib(0, 4, 3), 0u);
    Dib one(GetSumnailDib(1, 4, 3));
    EXPECT_TRUE(one);
    // A deleted thumbnail is not served from the cache.
    DeleteSumnail(1);
    EXPECT_EQ(GetSumnailDib(1, 4, 3), 0u);
    EXPECT_EQ(SumnailCacheCount(), 99);
    ClearSumnailCache();
    EXPECT_EQ(SumnailCacheCount(), 0);
    // SID 2 was still cached before the clear; with the data file gone there is nowhere left to
    // get it from.
    EXPECT_EQ(GetSumnailDib(2, 4, 3), 0u);
}

TEST_F(SumnailStore, CopiesTakeANewSIDAndTheIndexSortsLazily)
{
    ASSERT_EQ(Add(1), 0);
    ASSERT_EQ(Add(2), 1);
    // Adding only marks the index unsorted. The next FindSumnail sorts it, so a run of adds
    // doesn't pay for a sort each time.
    EXPECT_FALSE(IsSumnailIndexSorted());
    ASSERT_EQ(FindSumnail(1), 1);
    EXPECT_TRUE(IsSumnailIndexSorted());
    const int32_t copy = CopySumnail(0);
    ASSERT_EQ(copy, 2);
    EXPECT_FALSE(IsSumnailIndexSorted());
    Dib a(GetSumnailDib(0, 4, 3)), b(GetSumnailDib(copy, 4, 3));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Rgb(a.h), Rgb(b.h));
    // The copy has its own bytes at the end of the file rather than sharing the source's, so
    // deleting one of them can't affect the other.
    EXPECT_EQ(Rec(copy).Offset, Rec(1).Offset + Rec(1).StoredSize);
    EXPECT_EQ(CopySumnail(9), -1);
    EXPECT_EQ(CopySumnail(-1), -1);

    // A source whose bytes are gone: the copy fails and its record stays without bytes.
    fs::resize_file(DataFile(0), 0);
    const int32_t count = SumnailDB.Data.Count;
    EXPECT_EQ(CopySumnail(1), -1);
    // The record is taken before the source's bytes are read, so Count grows although the copy
    // returns -1.
    EXPECT_EQ(SumnailDB.Data.Count, count + 1);

    // Sorting puts free slots first and the SIDs in order.
    DeleteSumnail(1);
    ResetSumnailStore();
    EXPECT_TRUE(IsSumnailIndexSorted());
    const auto& recs = SumnailDB.Data.Recs.Items;
    EXPECT_EQ(recs[0].SID, -1);
    for (int32_t i = 2; i < SumnailDB.Data.Count; ++i) EXPECT_LT(recs[i - 1].SID, recs[i].SID);
}

// ---- Compaction ----

namespace {

// An index of `k` kept thumbnails over old data files, each thumbnail's stored bytes filled
// with its SID, plus records nobody holds; the catalogue maps SIDs to files whose paths sort
// in the reverse order of the SIDs.
struct OldStore {
    std::map<int32_t, std::vector<uint8_t>> bytes; // SID → stored bytes
};

// Fills the global SumnailDB, the data files and the catalogue directly, without AddSumnail, and
// returns the bytes expected for the kept SIDs. SIDs from k up are the unheld ones: they have
// records and bytes but no catalogue entry.
OldStore MakeOldStore(const fs::path& dir, SumnailCatalogueStandIn& cat, int32_t k, int32_t unheld)
{
    OldStore old;
    std::map<int32_t, std::vector<uint8_t>> files;
    std::vector<SumnailRec> recs;
    for (int32_t SID = 0; SID < k + unheld; ++SID) {
        const int32_t fileNo = 2 + SID % 4; // scattered over SD000002 to SD000005
        std::vector<uint8_t>& f = files[fileNo];
        const int32_t size = 5 + SID % 7;
        std::vector<uint8_t> b(static_cast<size_t>(size), static_cast<uint8_t>(SID));
        // The other bytes hold only the low 8 bits, so the first takes the high ones to tell SIDs
        // 256 apart from each other. SID 300 gets 5 + 300 % 7 = 11 bytes: a 1, then ten times 44.
        b[0] = static_cast<uint8_t>(SID >> 8);
        // The offset is the file's length before its bytes are appended, so the records in a file
        // lie end to end.
        SumnailRec r{SID, fileNo, 2, 0, size, static_cast<int32_t>(f.size()), size, 0, 0, 0};
        f.insert(f.end(), b.begin(), b.end());
        recs.push_back(r);
        if (SID < k) {
            old.bytes[SID] = b;
            char path[64];
            // The zero padding makes text order equal number order. With k = 2500, SID 2499 gets
            // 000001.jpg and SID 0 gets 002500.jpg.
            std::snprintf(path, sizeof path, "C:\\pics\\%06d.jpg", k - SID);
            // Catalogue keys are 1000 above the SIDs, so a mix-up of the two shows in the tests.
            cat.files[1000 + SID] = {path, 1, SID};
        }
    }
    // A freed record, which compaction must drop along with the unheld ones. It counts towards
    // Count.
    recs.push_back(SumnailRec{-1, 2, 2, 0, 4, 0, 4, 0, 0, 0});
    for (const auto& [n, b] : files) WriteBytes(dir / SumnailFileName(n), b);
    SumnailDB.Data.Count = static_cast<int32_t>(recs.size());
    SumnailDB.Data.Recs.ReDim(recs.size() + 1);
    std::copy(recs.begin(), recs.end(), SumnailDB.Data.Recs.Items.begin());
    return old;
}

// Lists folders as well as files; the failed rename test depends on that.
std::set<std::string> DataFolderNames(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The names of the six catalogue files the optimise saves, with the data files given.
std::set<std::string> WithCatalogue(std::set<std::string> names)
{
    names.insert({"Kavrel.dat", "KavrelS.dat", "KavrelF.dat", "KavrelI.dat", "KavrelX.dat", "KavrelP.dat"});
    return names;
}

} // namespace

TEST_F(SumnailStore, CompactionFillsAThousandToAFileInPathOrder)
{
    const int32_t k = 2500;
    const OldStore old = MakeOldStore(dir, catalogue, k, 30);
    WriteBytes(dir / "SD000009.$$$", {1, 2, 3}); // left by an earlier run that was killed
    OptimizeSumnailFiles();
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(window.caption, "Kavrel");

    // An exact match, so it also proves that the old files 3 to 5 and the leftover SD000009.$$$
    // are gone.
    EXPECT_EQ(DataFolderNames(dir),
              WithCatalogue({"SD000000.dat", "SD000001.dat", "SD000002.dat"}));
    ASSERT_EQ(SumnailDB.Data.Count, k);
    // Paths sort in the reverse order of the SIDs, so the largest SID comes first.
    std::vector<uint8_t> files[3] = {ReadBytes(dir / "SD000000.dat"), ReadBytes(dir / "SD000001.dat"),
                                     ReadBytes(dir / "SD000002.dat")};
    int32_t perFile[3] = {0, 0, 0};
    for (int32_t i = 0; i < k; ++i) {
        const SumnailRec& r = SumnailDB.Data.Recs[i];
        // Records change places but keep their SIDs, so the catalogue's references stay valid.
        // Position 0 holds SID 2499, whose path sorts first.
        ASSERT_EQ(r.SID, k - 1 - i);
        ASSERT_EQ(r.FileNo, i / 1000);
        ++perFile[r.FileNo];
        const std::vector<uint8_t>& want = old.bytes.at(r.SID);
        ASSERT_EQ(r.StoredSize, static_cast<int32_t>(want.size()));
        ASSERT_LE(static_cast<size_t>(r.Offset + r.StoredSize), files[r.FileNo].size());
        ASSERT_TRUE(std::equal(want.begin(), want.end(), files[r.FileNo].begin() + r.Offset)) << r.SID;
    }
    EXPECT_EQ(perFile[0], 1000);
    EXPECT_EQ(perFile[1], 1000);
    EXPECT_EQ(perFile[2], 500);
    // The new index is on the disk at once.
    SumnailDBRec saved;
    ASSERT_TRUE(ReadRecordFile(SumnailDBFile, saved));
    EXPECT_EQ(saved.Data.Count, k);
    // Only the first k records are compared, as the arrays may hold spare slots behind Count.
    EXPECT_TRUE(std::equal(saved.Data.Recs.Items.begin(), saved.Data.Recs.Items.begin() + k,
                           SumnailDB.Data.Recs.Items.begin()));
    EXPECT_TRUE(catalogue.cleared.empty());
}

TEST_F(SumnailStore, CompactionCaptionsShowItsProgress)
{
    MakeOldStore(dir, catalogue, 800, 0);
    OptimizeSumnailFiles();
    // The caption changes every 100 of the 800 thumbnails, a step of 12.5 %. Halves round to the
    // even number: 12.5 shows as 12, 37.5 as 38, 62.5 as 62 and 87.5 as 88. There is no caption
    // for 100 %.
    const std::vector<std::string> want = {
        "Kavrel - 縮小画像整理中(前処理)", "Kavrel - 縮小画像整理中(0 ％)",  "Kavrel - 縮小画像整理中(12 ％)",
        "Kavrel - 縮小画像整理中(25 ％)",  "Kavrel - 縮小画像整理中(38 ％)", "Kavrel - 縮小画像整理中(50 ％)",
        "Kavrel - 縮小画像整理中(62 ％)",  "Kavrel - 縮小画像整理中(75 ％)", "Kavrel - 縮小画像整理中(88 ％)",
        "Kavrel - 縮小画像整理中(後処理)", "Kavrel",
    };
    EXPECT_EQ(window.captions, want);
    EXPECT_GE(window.refreshes, static_cast<int32_t>(want.size()));
}

TEST_F(SumnailStore, CompactionWithNothingKeptLeavesNoDataFile)
{
    MakeOldStore(dir, catalogue, 0, 12);
    OptimizeSumnailFiles();
    // The old data files go even though no new one replaces them, and the catalogue is still
    // saved.
    EXPECT_EQ(DataFolderNames(dir), WithCatalogue({}));
    EXPECT_EQ(SumnailDB.Data.Count, 0);
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(window.captions.back(), "Kavrel");
}

TEST_F(SumnailStore, ACompactionThatFailsLeavesEverythingAsItWas)
{
    for (const auto step : {platform::host::SaveStep::Write, platform::host::SaveStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        // The second pass starts from an empty folder, catalogue and message list; anything left
        // from the first would spoil the snapshot or the count of one message.
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        catalogue.files.clear();
        // Assigned in place, so the pointer registered in SetUp stays valid.
        boxes = platform::ScriptedMessageBox();
        MakeOldStore(dir, catalogue, 1500, 5);
        const SumnailDBRec before = SumnailDB;
        std::map<std::string, std::vector<uint8_t>> filesBefore;
        for (const auto& e : fs::directory_iterator(dir)) filesBefore[e.path().filename().string()] = ReadBytes(e.path());

        // Armed only after the old store and the snapshots are complete, so that the failure falls
        // within the compaction.
        platform::host::FailNextSave(step, EIO);
        OptimizeSumnailFiles();
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, "最適化処理に失敗しました。");
        EXPECT_EQ(boxes.Calls()[0].style, platform::vbCritical);
        EXPECT_EQ(window.caption, "Kavrel");
        EXPECT_TRUE(SumnailDB == before);
        std::map<std::string, std::vector<uint8_t>> filesAfter;
        for (const auto& e : fs::directory_iterator(dir)) filesAfter[e.path().filename().string()] = ReadBytes(e.path());
        // Comparing names and bytes also shows that no temporary file stays behind and that no
        // catalogue file was written.
        EXPECT_EQ(filesAfter, filesBefore);
    }
}

TEST_F(SumnailStore, AThumbnailTheCompactionCannotReadIsDroppedAndItsFileAnalysedAgain)
{
    MakeOldStore(dir, catalogue, 10, 0);
    // SID 3 points past the end of its file.
    SumnailDB.Data.Recs[3].Offset = 1 << 20;
    Dib cached(GetSumnailDib(0, 4, 3)); // nothing decodable; the cache must end up empty anyway
    OptimizeSumnailFiles();
    // One unreadable thumbnail isn't a failure of the whole run: it is dropped without a message,
    // and its file, key 1000 + 3, is cleared.
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(SumnailDB.Data.Count, 9);
    EXPECT_EQ(catalogue.cleared, std::vector<int32_t>{1003});
    EXPECT_EQ(catalogue.files[1003].Pmd, -1);
    EXPECT_EQ(SumnailCacheCount(), 0);
    for (int32_t i = 0; i < SumnailDB.Data.Count; ++i) EXPECT_NE(SumnailDB.Data.Recs[i].SID, 3);
    // The next thumbnail gets a SID no file holds.
    EXPECT_EQ(Add(1), 10);
}

TEST_F(SumnailStore, ARenameThatFailsKeepsTheFilesBeforeItAndAnalysesTheRestAgain)
{
    const OldStore old = MakeOldStore(dir, catalogue, 2500, 0);
    // Nothing can be renamed over a folder that holds something.
    fs::create_directories(dir / "SD000001.dat" / "x");
    OptimizeSumnailFiles();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "最適化処理に失敗しました。");
    EXPECT_EQ(window.caption, "Kavrel");
    // File 0 holds its new thumbnails and the index names exactly those.
    ASSERT_EQ(SumnailDB.Data.Count, 1000);
    const std::vector<uint8_t> file0 = ReadBytes(dir / "SD000000.dat");
    for (int32_t i = 0; i < 1000; ++i) {
        const SumnailRec& r = SumnailDB.Data.Recs[i];
        ASSERT_EQ(r.FileNo, 0);
        const std::vector<uint8_t>& want = old.bytes.at(r.SID);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), file0.begin() + r.Offset)) << r.SID;
    }
    // The thumbnails meant for the other files are gone and their files analysed again.
    EXPECT_EQ(catalogue.cleared.size(), 1500u);
    // SD000001.dat in this list is the blocking folder, not a data file; the old files 2 to 5 are
    // gone.
    EXPECT_EQ(DataFolderNames(dir), WithCatalogue({"SD000000.dat", "SD000001.dat"}));
    EXPECT_TRUE(fs::is_directory(dir / "SD000001.dat"));
}
