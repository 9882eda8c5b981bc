#include "modCommandJournal.h"

#include "CatalogueAutoSave.h"
#include "CatalogueTestSupport.h"
#include "DriveTable.h"
#include "FileComEntries.h"
#include "HostFile.h"
#include "PicInfoSeams.h"
#include "RecordCodec.h"
#include "SealedRecord.h"
#include "VolumeTestSupport.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modMoveDelSub.h"
#include "modStdLib.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using platform::DriveType;

namespace {

class JournalNoPicInfo : public IFilePicInfoTable {
public:
    void FL_DelPicInfo(int32_t) override {}
    void FL_CopyPicInfo(int32_t, int32_t) override {}
    void ResetPicInfoOrder() override {}
};

// ---------------------------------------------------------------- the reader

JournalStep SampleStep()
{
    JournalEntry a;
    a.folder = "X:\\pics\\";
    a.name = "a.jpg";
    a.newPath = "X:\\pics\\写真 1.jpg";
    a.device = 0x801;
    a.inode = 12345;
    a.size = 4096;
    a.written = 1700000000123456789;
    JournalEntry gone = a;
    gone.name = "b.jpg";
    gone.newPath.clear();
    JournalEntry folder;
    folder.kind = JournalEntry::kFolder;
    folder.folder = "X:\\";
    folder.name = "pics";
    folder.newPath = "X:\\photos";
    folder.targetDevice = 1;
    folder.targetInode = 2;
    folder.newDevice = 0x801;
    folder.born = 1690000000987654321;
    folder.volume = "uuid:3f1c7a52-9a4e-4c1e-8d67-2b7e0d5e9a10";
    folder.newVolume = folder.volume;
    a.newDevice = 0x700000003;
    // An identity holds the host's bytes as they are: a label need not be text.
    a.volume = "mount:/";
    a.newVolume = std::string("label:\xE5\x86\x99\xFF card|vfat");
    return {a, gone, folder};
}

TEST(CommandJournalCodec, WhatIsWrittenReadsBackWhole)
{
    const std::vector<JournalStep> steps = {SampleStep(), {}, SampleStep()};
    const auto back = DecodeCommandJournal(EncodeCommandJournal(steps));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, steps);
    const auto none = DecodeCommandJournal(EncodeCommandJournal({}));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

// The bytes are the layout, field by field, whichever way the writer takes for an entry (plain
// ASCII texts, or a text the catalogue keeps in another form).
TEST(CommandJournalCodec, TheBytesAreTheLayoutFieldByField)
{
    JournalStep step = SampleStep();
    JournalEntry plain = step[0];
    plain.newPath = "X:\\pics\\b 2.jpg";
    step.push_back(plain);
    const std::vector<JournalStep> steps = {step, {}, {plain}};
    RecordWriter w;
    w.Put(int32_t{4});
    w.Put(static_cast<int32_t>(steps.size()));
    for (const JournalStep& s : steps) {
        w.Put(static_cast<int32_t>(s.size()));
        for (const JournalEntry& e : s) {
            w.Put(e.kind);
            w.Put(e.folder);
            w.Put(e.name);
            w.Put(e.newPath);
            for (const uint64_t v : {e.device, e.inode, e.targetDevice, e.targetInode, e.size})
                w.Put(static_cast<int64_t>(v));
            w.Put(e.written);
            w.Put(static_cast<int64_t>(e.newDevice));
            w.Put(e.born);
            for (const std::string* id : {&e.volume, &e.newVolume}) {
                w.Put(static_cast<int16_t>(id->size()));
                w.Raw(id->data(), id->size());
            }
        }
    }
    EXPECT_EQ(EncodeCommandJournal(steps), SealRecord("KVJRNL01", w.Bytes));
}

// The fuzz target's seeds of whole journals are journals this reader takes.
TEST(CommandJournalCodec, TheFuzzSeedsOfWholeJournalsRead)
{
    for (const char* name : {"rename", "steps", "folder", "japanese", "empty", "rename-facts", "layout3-devices", "layout3-folder-born", "layout4-volumes"}) {
        std::ifstream in(std::string(KAVREL_SOURCE_DIR) + "/fuzz/seeds/CommandJournalFuzz/" + name, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        ASSERT_FALSE(bytes.empty()) << name;
        const auto steps = DecodeCommandJournal(std::string_view(bytes).substr(1));
        ASSERT_TRUE(steps) << name;
        EXPECT_EQ(DecodeCommandJournal(EncodeCommandJournal(*steps)), steps) << name;
    }
}

// The payload of a well-sealed journal with a lie inside it.
std::string SealedPayload(const std::function<void(RecordWriter&)>& fill)
{
    RecordWriter w;
    fill(w);
    return SealRecord("KVJRNL01", w.Bytes);
}

TEST(CommandJournalCodec, DamagedCutOrLyingJournalsAreRefused)
{
    const std::string good = EncodeCommandJournal({SampleStep()});
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x20;
    std::string magic = good;
    magic[0] = 'X';
    const auto entry = [](RecordWriter& w, uint8_t kind, std::string folder, std::string name, std::string to) {
        w.Put(kind);
        w.Put(folder);
        w.Put(name);
        w.Put(to);
        for (int i = 0; i < 4; ++i) w.Put(int64_t{0});
    };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut in the head", good.substr(0, 10)},
        {"cut before the checksum", good.substr(0, good.size() - 1)},
        {"a byte more", good + "x"},
        {"a byte flipped", flipped},
        {"another magic", magic},
        {"another version", SealedPayload([](RecordWriter& w) { w.Put(int32_t{5}); w.Put(int32_t{0}); })},
        {"a size below zero", SealedPayload([&](RecordWriter& w) {
             w.Put(int32_t{2}); w.Put(int32_t{1}); w.Put(int32_t{1});
             entry(w, 0, "X:\\", "a", "X:\\b");
             w.Put(int64_t{-1}); w.Put(int64_t{0});
         })},
        {"a second layout's entry without its size and time", SealedPayload([&](RecordWriter& w) {
             w.Put(int32_t{2}); w.Put(int32_t{1}); w.Put(int32_t{1});
             entry(w, 0, "X:\\", "a", "X:\\b");
         })},
        {"steps beyond the bytes", SealedPayload([](RecordWriter& w) { w.Put(int32_t{1}); w.Put(int32_t{1000000}); })},
        {"entries beyond the bytes",
         SealedPayload([](RecordWriter& w) { w.Put(int32_t{1}); w.Put(int32_t{1}); w.Put(int32_t{0x7FFFFFFF}); })},
        {"an unknown kind", SealedPayload([&](RecordWriter& w) {
             w.Put(int32_t{1}); w.Put(int32_t{1}); w.Put(int32_t{1});
             entry(w, 7, "X:\\", "a", "X:\\b");
         })},
        {"a removed folder", SealedPayload([&](RecordWriter& w) {
             w.Put(int32_t{1}); w.Put(int32_t{1}); w.Put(int32_t{1});
             entry(w, 1, "X:\\", "a", "");
         })},
        {"a name with a folder in it", SealedPayload([&](RecordWriter& w) {
             w.Put(int32_t{1}); w.Put(int32_t{1}); w.Put(int32_t{1});
             entry(w, 0, "X:\\", "d\\a", "X:\\b");
         })},
        {"a folder part \"..\"", SealedPayload([&](RecordWriter& w) {
             w.Put(int32_t{1}); w.Put(int32_t{1}); w.Put(int32_t{1});
             entry(w, 0, "X:\\pics\\..\\..\\", "a", "X:\\b");
         })},
        {"a folder part \".\"", SealedPayload([&](RecordWriter& w) {
             w.Put(int32_t{1}); w.Put(int32_t{1}); w.Put(int32_t{1});
             entry(w, 0, "X:\\.\\", "a", "X:\\b");
         })},
        {"a name \"..\"", SealedPayload([&](RecordWriter& w) {
             w.Put(int32_t{1}); w.Put(int32_t{1}); w.Put(int32_t{1});
             entry(w, 1, "X:\\pics\\", "..", "X:\\b");
         })},
        {"a name with a slash", SealedPayload([&](RecordWriter& w) {
             w.Put(int32_t{1}); w.Put(int32_t{1}); w.Put(int32_t{1});
             entry(w, 0, "X:\\pics\\", "d/a", "X:\\b");
         })},
        {"a new place through \"..\"", SealedPayload([&](RecordWriter& w) {
             w.Put(int32_t{1}); w.Put(int32_t{1}); w.Put(int32_t{1});
             entry(w, 0, "X:\\pics\\", "a", "X:\\pics\\../../etc/b");
         })},
        {"a file's birth time", SealedPayload([&](RecordWriter& w) {
             w.Put(int32_t{3}); w.Put(int32_t{1}); w.Put(int32_t{1});
             entry(w, 0, "X:\\", "a", "X:\\b");
             for (int i = 0; i < 3; ++i) w.Put(int64_t{0});
             w.Put(int64_t{5});
         })},
        {"a second layout's entry in the third", SealedPayload([&](RecordWriter& w) {
             w.Put(int32_t{3}); w.Put(int32_t{1}); w.Put(int32_t{1});
             entry(w, 0, "X:\\", "a", "X:\\b");
             w.Put(int64_t{0}); w.Put(int64_t{0});
         })},
        {"a third layout's entry in the fourth", SealedPayload([&](RecordWriter& w) {
             w.Put(int32_t{4}); w.Put(int32_t{1}); w.Put(int32_t{1});
             entry(w, 0, "X:\\", "a", "X:\\b");
             for (int i = 0; i < 4; ++i) w.Put(int64_t{0});
         })},
        {"an identity longer than any kept", SealedPayload([&](RecordWriter& w) {
             w.Put(int32_t{4}); w.Put(int32_t{1}); w.Put(int32_t{1});
             entry(w, 0, "X:\\", "a", "X:\\b");
             for (int i = 0; i < 4; ++i) w.Put(int64_t{0});
             const std::string id(platform::kMaxFileSystemIdentity + 1, 'u');
             w.Put(static_cast<int16_t>(id.size()));
             w.Raw(id.data(), id.size());
             w.Put(int16_t{0});
         })},
        {"an identity's length below zero", SealedPayload([&](RecordWriter& w) {
             w.Put(int32_t{4}); w.Put(int32_t{1}); w.Put(int32_t{1});
             entry(w, 0, "X:\\", "a", "X:\\b");
             for (int i = 0; i < 4; ++i) w.Put(int64_t{0});
             w.Put(int16_t{-1});
             w.Put(int16_t{0});
         })},
        {"an identity beyond the bytes", SealedPayload([&](RecordWriter& w) {
             w.Put(int32_t{4}); w.Put(int32_t{1}); w.Put(int32_t{1});
             entry(w, 0, "X:\\", "a", "X:\\b");
             for (int i = 0; i < 4; ++i) w.Put(int64_t{0});
             w.Put(int16_t{0});
             w.Put(int16_t{40});
             w.Raw("uuid:", 5);
         })},
        {"a folder without its drive", SealedPayload([&](RecordWriter& w) {
             w.Put(int32_t{1}); w.Put(int32_t{1}); w.Put(int32_t{1});
             entry(w, 0, "pics\\", "a", "X:\\b");
         })},
        {"bytes after the last step", SealedPayload([&](RecordWriter& w) {
             w.Put(int32_t{1}); w.Put(int32_t{0}); w.Put(uint8_t{0});
         })},
    };
    for (const Case& c : cases) EXPECT_FALSE(DecodeCommandJournal(c.bytes)) << c.what;
}

// A journal of the first layout (entries without size and time), left by a kill under an older
// build, still reads: its entries are judged by identity alone.
TEST(CommandJournalCodec, AJournalOfTheFirstLayoutStillReads)
{
    const std::string bytes = SealedPayload([](RecordWriter& w) {
        w.Put(int32_t{1});
        w.Put(int32_t{1});
        w.Put(int32_t{1});
        w.Put(uint8_t{0});
        w.Put(std::string("X:\\pics\\"));
        w.Put(std::string("a.jpg"));
        w.Put(std::string("X:\\pics\\b.jpg"));
        for (int64_t v : {int64_t{0x801}, int64_t{12345}, int64_t{0}, int64_t{0}}) w.Put(v);
    });
    const auto steps = DecodeCommandJournal(bytes);
    ASSERT_TRUE(steps);
    ASSERT_EQ(steps->size(), 1u);
    ASSERT_EQ((*steps)[0].size(), 1u);
    const JournalEntry& e = (*steps)[0][0];
    EXPECT_EQ(e.newPath, "X:\\pics\\b.jpg");
    EXPECT_EQ(e.inode, 12345u);
    EXPECT_EQ(e.size, 0u);
    EXPECT_EQ(e.written, 0);
}

// ---------------------------------------------------------------- the settle

class Journal : public CatalogueTest {
protected:
    Journal() : CatalogueTest("journal") {}
    void SetUp() override
    {
        CatalogueTest::SetUp();
        if (HasFatalFailure()) return;
        FL_ResetIndex();
        SetFilePicInfoTable(&pics_);
        // Nothing of an earlier test's journal in memory.
        (void)SettleCommandJournal({});
    }
    void TearDown() override
    {
        platform::DriveTable::Instance().SetTestDeviceGone(Device(), false);
        platform::DriveTable::Instance().SetTestFileSystem(x_.Host("dest"), "");
        InstallCatalogueAutoSave(nullptr);
        (void)SettleCommandJournal({});
        SetFilePicInfoTable(nullptr);
        CatalogueTest::TearDown();
    }

    // Registered files of X:\p, each with the memo of its own name.
    std::map<std::string, int32_t> Files(const std::vector<std::string>& names)
    {
        std::map<std::string, int32_t> fids;
        fs::create_directories(x_.Host("p"));
        for (const std::string& n : names) {
            x_.Put("p\\" + n, n);
            const int32_t FID = FL_AddFile(x_.Win("p\\" + n));
            FileInfoRec info;
            FL_InitInfo(info);
            info.FID = FID;
            info.FileMemo = "memo " + n;
            info.KeyCount = 1;
            info.KeyIDs.ReDim(1);
            info.KeyIDs[0] = 7;
            EXPECT_GE(FL_SetInfo(info), 0);
            fids[n] = FID;
        }
        return fids;
    }
    std::string Memo(const std::string& name)
    {
        const int32_t FID = FL_FindFile(x_.Win("p\\" + name));
        if (FID < 0) return "(none)";
        FileInfoRec info;
        return FL_GetInfo(info, FID) == 1 ? info.FileMemo : "(bare)";
    }
    // One step of renames in X:\p, each entry with the identity of its file now (an entry for a
    // name no file has yet gets none, as in a swap through a temporary name).
    int32_t JournalRenames(const std::vector<std::pair<std::string, std::string>>& renames)
    {
        JournalStep step;
        for (const auto& [from, to] : renames) {
            JournalEntry e;
            e.folder = x_.Win("p\\");
            e.name = from;
            e.newPath = x_.Win("p\\" + to);
            platform::host::EntryStat st;
            if (platform::host::StatPath(x_.Host("p/" + from), st, false) == 0) {
                e.device = st.device;
                e.inode = st.inode;
            }
            step.push_back(e);
        }
        return JournalCommandStep(step);
    }
    void Rename(const std::string& from, const std::string& to) { ASSERT_EQ(platform::host::Rename(x_.Host("p/" + from), x_.Host("p/" + to)), 0); }
    // The device of the test drive's file system.
    uint64_t Device() const
    {
        platform::host::EntryStat st;
        return platform::host::StatPath(x_.Host(), st) == 0 ? st.device : 0;
    }
    // No file records, X:\p gone, and X:\dest an empty folder that stands for a medium of the
    // identity mounted there ("": a plain folder of the drive).
    void FreshDest(const std::string& identity)
    {
        FileDB = FileDBRec{};
        FL_ResetIndex();
        std::error_code ec;
        fs::remove_all(x_.Host("p"), ec);
        fs::remove_all(x_.Host("dest"), ec);
        fs::create_directories(x_.Host("dest"));
        platform::DriveTable::Instance().SetTestFileSystem(x_.Host("dest"), identity);
    }
    // The medium on X:\dest taken out, its mount point left an empty folder (where another
    // file system may stand); and put back.
    void DestOut() const
    {
        ASSERT_EQ(platform::host::Rename(x_.Host("dest"), x_.Host("dest-out")), 0);
        fs::create_directories(x_.Host("dest"));
    }
    void DestBack() const
    {
        fs::remove(x_.Host("dest"));
        ASSERT_EQ(platform::host::Rename(x_.Host("dest-out"), x_.Host("dest")), 0);
    }
    // The journal file as given, as a kill would leave it.
    void PutJournal(const std::vector<JournalStep>& steps) const
    {
        ASSERT_EQ(platform::host::WriteFileAtomic((fs::path(home_) / "DataBase" / "KavrelJ.dat").string(),
                                                  EncodeCommandJournal(steps)), 0);
    }
    bool JournalOnDisk() const { return fs::exists(fs::path(home_) / "DataBase" / "KavrelJ.dat"); }
    JournalSettlement Settle(bool saves = true)
    {
        return SettleCommandJournal([this, saves] {
            ++saves_;
            return saves;
        });
    }

    MediaDrive x_{'X', DriveType::Fixed, "DATA", 0x1234};
    JournalNoPicInfo pics_;
    int saves_ = 0;
};

// A batch of renames killed anywhere: each record is where its file is, with its memo.
TEST_F(Journal, RenamesSettleByTheFilesIdentity)
{
    using Renames = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        Renames journaled;
        Renames done; // on the disk before the kill
        std::map<std::string, std::string> memos; // name now -> the memo it must have
    } cases[] = {
        {"all carried out", {{"a.jpg", "x.jpg"}, {"b.jpg", "y.jpg"}}, {{"a.jpg", "x.jpg"}, {"b.jpg", "y.jpg"}},
         {{"x.jpg", "memo a.jpg"}, {"y.jpg", "memo b.jpg"}, {"a.jpg", "(none)"}, {"b.jpg", "(none)"}}},
        {"killed after the first", {{"a.jpg", "x.jpg"}, {"b.jpg", "y.jpg"}}, {{"a.jpg", "x.jpg"}},
         {{"x.jpg", "memo a.jpg"}, {"b.jpg", "memo b.jpg"}, {"y.jpg", "(none)"}}},
        {"killed before the first", {{"a.jpg", "x.jpg"}}, {}, {{"a.jpg", "memo a.jpg"}, {"x.jpg", "(none)"}}},
        {"a chain: b to d, then a to b", {{"b.jpg", "d.jpg"}, {"a.jpg", "b.jpg"}}, {{"b.jpg", "d.jpg"}, {"a.jpg", "b.jpg"}},
         {{"d.jpg", "memo b.jpg"}, {"b.jpg", "memo a.jpg"}, {"a.jpg", "(none)"}}},
        {"a chain killed half-way", {{"b.jpg", "d.jpg"}, {"a.jpg", "b.jpg"}}, {{"b.jpg", "d.jpg"}},
         {{"d.jpg", "memo b.jpg"}, {"a.jpg", "memo a.jpg"}, {"b.jpg", "(none)"}}},
        {"a swap through a temporary", {{"a.jpg", "t.jpg"}, {"b.jpg", "a.jpg"}, {"t.jpg", "b.jpg"}},
         {{"a.jpg", "t.jpg"}, {"b.jpg", "a.jpg"}, {"t.jpg", "b.jpg"}},
         {{"a.jpg", "memo b.jpg"}, {"b.jpg", "memo a.jpg"}, {"t.jpg", "(none)"}}},
        {"a swap killed before its last", {{"a.jpg", "t.jpg"}, {"b.jpg", "a.jpg"}, {"t.jpg", "b.jpg"}},
         {{"a.jpg", "t.jpg"}, {"b.jpg", "a.jpg"}},
         {{"t.jpg", "memo a.jpg"}, {"a.jpg", "memo b.jpg"}, {"b.jpg", "(none)"}}},
        {"a numbered name taken instead", {{"a.jpg", "c.jpg"}}, {{"a.jpg", "c (1).jpg"}},
         {{"c (1).jpg", "memo a.jpg"}, {"c.jpg", "memo c.jpg"}, {"a.jpg", "(none)"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitFileDB(FileDB);
        InitFileInfoDB(FileInfoDB);
        FL_ResetIndex();
        fs::remove_all(x_.Host("p"));
        const auto fids = Files({"a.jpg", "b.jpg", "c.jpg"});
        ASSERT_EQ(JournalRenames(c.journaled), 0);
        EXPECT_TRUE(JournalOnDisk());
        for (const auto& [from, to] : c.done) Rename(from, to);
        const JournalSettlement s = Settle();
        EXPECT_FALSE(s.setAside);
        EXPECT_EQ(s.kept, 0);
        for (const auto& [name, memo] : c.memos) EXPECT_EQ(Memo(name), memo) << name;
        // A record moves: the file keeps its FID, and with it everything keyed by it.
        for (const auto& [from, to] : c.done) {
            if (FL_FindFile(x_.Win("p\\" + to)) >= 0 && Memo(to) == "memo " + from) {
                EXPECT_EQ(FL_FindFile(x_.Win("p\\" + to)), fids.at(from));
            }
        }
        EXPECT_FALSE(JournalOnDisk());
        EXPECT_FALSE(CommandJournalPending());
    }
}

// Each entry of a batch has its own file's identity, size and time, and a move's entry the
// identity of what stands at its new place: also a batch large enough to be read on several
// threads, whose answers must not change places.
TEST_F(Journal, EveryEntryOfALargeBatchHasItsFilesIdentity)
{
    struct Case {
        int files;
        bool targets;
    };
    for (const Case c : {Case{70, false}, Case{70, true}, Case{4500, true}}) {
        std::vector<std::string> names;
        for (int i = 0; i < c.files; ++i) names.push_back("n" + std::to_string(i) + ".jpg");
        const auto fids = Files(names);
        std::vector<int32_t> FIDs;
        std::vector<std::string> paths;
        std::map<std::string, std::string> onto; // the file at an entry's new place, if any
        for (size_t i = 0; i < names.size(); ++i) {
            FIDs.push_back(fids.at(names[i]));
            // Every third entry's new place holds the next file (a move onto it would replace it).
            const std::string to = i % 3 == 0 ? names[(i + 1) % names.size()] : "R" + names[i];
            paths.push_back(x_.Win("p\\" + to));
            if (i % 3 == 0) onto[names[i]] = to;
        }
        ASSERT_EQ(JournalFileMoves(FIDs, paths, c.targets), 0);
        const std::vector<JournalStep> steps = CommandJournalSteps();
        ASSERT_EQ(steps.size(), 1u);
        ASSERT_EQ(steps[0].size(), names.size());
        const auto stat = [this](const std::string& name) {
            platform::host::EntryStat st;
            EXPECT_EQ(platform::host::StatPath(x_.Host("p/" + name), st, false), 0) << name;
            return st;
        };
        for (size_t i = 0; i < names.size(); ++i) {
            const JournalEntry& e = steps[0][i];
            ASSERT_EQ(e.name, names[i]);
            const platform::host::EntryStat st = stat(e.name);
            EXPECT_EQ(e.device, st.device) << e.name;
            EXPECT_EQ(e.inode, st.inode) << e.name;
            EXPECT_EQ(e.size, st.size) << e.name;
            EXPECT_EQ(e.written, st.written.seconds * 1000000000 + st.written.nanoseconds) << e.name;
            const auto target = onto.find(e.name);
            if (c.targets && target != onto.end()) {
                const platform::host::EntryStat there = stat(target->second);
                EXPECT_EQ(e.targetDevice, there.device) << e.name;
                EXPECT_EQ(e.targetInode, there.inode) << e.name;
            } else {
                EXPECT_EQ(e.targetInode, 0u) << e.name;
            }
        }
        RetireCommandJournal();
        FileDB = FileDBRec{};
        FL_ResetIndex();
        std::error_code ec;
        fs::remove_all(x_.Host("p"), ec);
    }
}

// A batch from more folders than the process may hold open at once: every entry still has its
// file's identity (the journal never keeps every folder of a large tree open).
TEST_F(Journal, ABatchFromMoreFoldersThanDescriptorsHasEveryIdentity)
{
    constexpr int kFolders = 300;
    std::vector<int32_t> FIDs;
    std::vector<std::string> paths;
    for (int i = 0; i < kFolders; ++i) {
        const std::string dir = "m" + std::to_string(i);
        fs::create_directories(x_.Host(dir));
        x_.Put(dir + "\\a.jpg", dir);
        FIDs.push_back(FL_AddFile(x_.Win(dir + "\\a.jpg")));
        ASSERT_GE(FIDs.back(), 0) << dir;
        paths.push_back(x_.Win(dir + "\\b.jpg"));
    }
    // Room for a hundred more descriptors than are open now, while the step is journaled.
    size_t open = 0;
    for ([[maybe_unused]] const auto& fd : fs::directory_iterator("/proc/self/fd")) ++open;
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit few = before;
    few.rlim_cur = std::min<rlim_t>(before.rlim_cur, open + 100);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    const int32_t journaled = JournalFileMoves(FIDs, paths, false);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    ASSERT_EQ(journaled, 0);
    const std::vector<JournalStep> steps = CommandJournalSteps();
    ASSERT_EQ(steps.size(), 1u);
    ASSERT_EQ(steps[0].size(), static_cast<size_t>(kFolders));
    for (int i = 0; i < kFolders; ++i) {
        const JournalEntry& e = steps[0][static_cast<size_t>(i)];
        platform::host::EntryStat st;
        ASSERT_EQ(platform::host::StatPath(x_.Host("m" + std::to_string(i) + "/a.jpg"), st, false), 0);
        EXPECT_EQ(e.inode, st.inode) << e.folder;
        EXPECT_EQ(e.size, st.size) << e.folder;
    }
}

// A file at the new place with the journaled inode but another size or time is not the journaled
// file (a new one that took a freed inode): its record stays where it is, nothing moves onto it.
TEST_F(Journal, AFileThatTookAJournaledInodeIsNotTheJournaledFile)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change; // done to the file at its new place
        bool moves;
    } cases[] = {
        {"the file itself", [](const fs::path&) {}, true},
        {"another size", [](const fs::path& p) { std::ofstream(p, std::ios::app) << "more"; }, false},
        {"another time", [](const fs::path& p) {
             platform::host::EntryStat st;
             ASSERT_EQ(platform::host::StatPath(p.string(), st), 0);
             ASSERT_EQ(platform::host::SetWrittenTime(p.string(), {st.written.seconds - 3600, st.written.nanoseconds}), 0);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitFileDB(FileDB);
        InitFileInfoDB(FileInfoDB);
        FL_ResetIndex();
        fs::remove_all(x_.Host("p"));
        const auto fids = Files({"f1.jpg", "f2.jpg"});
        ASSERT_EQ(JournalFileMoves({fids.at("f2.jpg")}, {x_.Win("p\\R2.jpg")}, false), 0);
        Rename("f2.jpg", "R2.jpg");
        c.change(x_.Host("p/R2.jpg"));
        Settle();
        EXPECT_EQ(Memo("R2.jpg"), c.moves ? "memo f2.jpg" : "(none)");
        EXPECT_EQ(Memo("f2.jpg"), c.moves ? "(none)" : "memo f2.jpg");
        EXPECT_EQ(Memo("f1.jpg"), "memo f1.jpg");
    }
}

// A move across file systems killed after the copy took its name and before the source went:
// both files are there, and each has the tags; the temporary of a copy killed earlier is swept.
TEST_F(Journal, ACopyWhoseSourceStayedGetsTheTagsTooAndAKilledCopysTemporaryGoes)
{
    const auto fids = Files({"a.jpg"});
    fs::create_directories(x_.Host("q"));
    AddFolder(x_.Win("q"), -1);
    ASSERT_EQ(JournalFileMoves({fids.at("a.jpg")}, {x_.Win("q\\a.jpg")}, true), 0);
    ASSERT_EQ(platform::host::CopyFile(x_.Host("p/a.jpg"), x_.Host("q/a.jpg")), 0);
    // What a copy killed before had written of the file's bytes.
    x_.Put("q\\.kv0123456789ab", "a.j");
    const JournalSettlement s = Settle();
    EXPECT_EQ(s.copied, 1);
    EXPECT_EQ(Memo("a.jpg"), "memo a.jpg");
    const int32_t copy = FL_FindFile(x_.Win("q\\a.jpg"));
    ASSERT_GE(copy, 0);
    EXPECT_NE(copy, fids.at("a.jpg"));
    FileInfoRec info;
    ASSERT_EQ(FL_GetInfo(info, copy), 1);
    EXPECT_EQ(info.FileMemo, "memo a.jpg");
    EXPECT_FALSE(fs::exists(x_.Host("q/.kv0123456789ab")));
}

TEST_F(Journal, AMoveThatReplacedAFileDropsThatFilesRecord)
{
    const auto fids = Files({"a.jpg", "x.jpg"});
    ASSERT_EQ(JournalRenames({{"a.jpg", "x.jpg"}}), 0);
    Rename("a.jpg", "x.jpg");
    const JournalSettlement s = Settle();
    EXPECT_EQ(s.moved, 1);
    EXPECT_EQ(s.dropped, 1);
    EXPECT_EQ(Memo("x.jpg"), "memo a.jpg");
    EXPECT_EQ(FL_FileIndex(fids.at("x.jpg")), -1);
    EXPECT_EQ(saves_, 1);
}

TEST_F(Journal, ACopyToAnotherFileSystemCountsOnlyOnceItsSourceIsGone)
{
    struct Case {
        const char* what;
        bool sourceGone;
        bool copyAtTarget;
        const char* memoAtTarget;
        const char* memoAtSource;
    } cases[] = {
        {"copied, source removed", true, true, "memo a.jpg", "(none)"},
        {"killed between the copy and the removal", false, true, "(none)", "memo a.jpg"},
        {"killed before the copy", false, false, "(none)", "memo a.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitFileDB(FileDB);
        InitFileInfoDB(FileInfoDB);
        FL_ResetIndex();
        fs::remove_all(x_.Host("p"));
        const auto fids = Files({"a.jpg"});
        // The entry as a move to another file system journals it: the target's device differs.
        JournalEntry e;
        e.folder = x_.Win("p\\");
        e.name = "a.jpg";
        e.newPath = x_.Win("p\\z.jpg");
        platform::host::EntryStat st;
        ASSERT_EQ(platform::host::StatPath(x_.Host("p/a.jpg"), st, false), 0);
        // Another file system that is mounted: the journaled device of an entry whose file system
        // is not mounted keeps it waiting.
        const std::set<uint64_t> mounted = platform::MountedDevices();
        const auto other = std::find_if(mounted.begin(), mounted.end(), [&](uint64_t d) { return d != st.device; });
        ASSERT_NE(other, mounted.end());
        e.device = *other;
        e.inode = st.inode;
        ASSERT_EQ(JournalCommandStep({e}), 0);
        if (c.copyAtTarget) {
            ASSERT_EQ(platform::host::CopyFile(x_.Host("p/a.jpg"), x_.Host("p/z.jpg")), 0);
        }
        if (c.sourceGone) fs::remove(x_.Host("p/a.jpg"));
        Settle();
        EXPECT_EQ(Memo("z.jpg"), c.memoAtTarget);
        EXPECT_EQ(Memo("a.jpg"), c.memoAtSource);
    }
}

TEST_F(Journal, RemovedSourcesLeaveOnlyWhenReallyGone)
{
    const auto fids = Files({"a.jpg", "b.jpg"});
    ASSERT_EQ(JournalFileRemovals({x_.Win("p\\a.jpg"), x_.Win("p\\b.jpg"), x_.Win("p\\unregistered.jpg")}), 0);
    ASSERT_EQ(CommandJournalSteps().size(), 1u);
    EXPECT_EQ(CommandJournalSteps()[0].size(), 2u);
    fs::remove(x_.Host("p/a.jpg"));
    const JournalSettlement s = Settle();
    EXPECT_EQ(s.dropped, 1);
    EXPECT_EQ(Memo("a.jpg"), "(none)");
    EXPECT_EQ(Memo("b.jpg"), "memo b.jpg");
}

TEST_F(Journal, AFolderRenameCarriesEveryRecordBelowIt)
{
    const auto fids = Files({"a.jpg"});
    fs::create_directories(x_.Host("p/sub"));
    x_.Put("p\\sub\\s.jpg", "s");
    const int32_t below = FL_AddFile(x_.Win("p\\sub\\s.jpg"));
    const int32_t DID = FindFolder(x_.Win("p\\"), -1);
    ASSERT_GE(DID, 0);
    ASSERT_EQ(JournalFolderMove(DID, x_.Win("q")), 0);
    ASSERT_EQ(platform::host::Rename(x_.Host("p"), x_.Host("q")), 0);
    const JournalSettlement s = Settle();
    EXPECT_EQ(s.moved, 1);
    EXPECT_EQ(GetFolderPath(DID), x_.Win("q\\"));
    EXPECT_EQ(FL_FindFile(x_.Win("q\\a.jpg")), fids.at("a.jpg"));
    EXPECT_EQ(FL_FindFile(x_.Win("q\\sub\\s.jpg")), below);
}

// A folder at the new place with the journaled device and inode is the journaled folder only when
// its birth time (where none was journaled: the catalogued files found in it) agrees. A folder
// made anew that took the freed inode, with other files in it, takes no record.
TEST_F(Journal, AFolderMadeAnewOnTheFreedInodeIsNotTheJournaledFolder)
{
    struct Case {
        const char* what;
        bool madeAnew;  // the old folder removed and the new one made, on the old inode
        bool withBirth; // the journal holds the birth time (the file system keeps one)
    } cases[] = {
        {"renamed, birth time journaled", false, true},
        {"renamed, no birth time journaled", false, false},
        {"made anew, birth time journaled", true, true},
        {"made anew, no birth time journaled", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitFileDB(FileDB);
        InitFileInfoDB(FileInfoDB);
        FL_ResetIndex();
        DataBase.Folders.Clear();
        ResetFolderIndex();
        fs::remove_all(x_.Host("p"));
        fs::remove_all(x_.Host("q"));
        const auto fids = Files({"a.jpg", "b.jpg"});
        const int32_t DID = FindFolder(x_.Win("p\\"), -1);
        ASSERT_GE(DID, 0);
        ASSERT_EQ(JournalFolderMove(DID, x_.Win("q")), 0);
        JournalEntry e = CommandJournalSteps().at(0).at(0);
        platform::host::EntryStat was;
        ASSERT_EQ(platform::host::StatPath(x_.Host("p"), was, false), 0);
        EXPECT_EQ(e.born, was.hasBirth ? was.born.seconds * 1000000000 + was.born.nanoseconds : 0);
        if (!c.withBirth) e.born = 0;
        if (c.madeAnew) {
            fs::remove_all(x_.Host("p"));
            // A file system's clock for birth times may move only every few milliseconds: the new
            // folder is made again until its birth time is its own, as a folder made later is.
            const auto bornOf = [](const platform::host::EntryStat& st) {
                return st.hasBirth ? st.born.seconds * 1000000000 + st.born.nanoseconds : 0;
            };
            platform::host::EntryStat st;
            for (int tries = 0;; ++tries) {
                fs::create_directories(x_.Host("q"));
                x_.Put("q\\other.jpg", "other");
                ASSERT_EQ(platform::host::StatPath(x_.Host("q"), st, false), 0);
                if (!st.hasBirth || bornOf(st) != bornOf(was) || tries == 1000) break;
                fs::remove_all(x_.Host("q"));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_TRUE(!st.hasBirth || bornOf(st) != bornOf(was));
            // The file system may give the new folder the freed inode: here it always does.
            e.inode = st.inode;
        } else {
            ASSERT_EQ(platform::host::Rename(x_.Host("p"), x_.Host("q")), 0);
        }
        PutJournal({{e}});
        const JournalSettlement s = Settle();
        if (c.madeAnew) {
            EXPECT_EQ(s.moved, 0);
            EXPECT_EQ(GetFolderPath(DID), x_.Win("p\\"));
            EXPECT_EQ(FL_FindFile(x_.Win("p\\a.jpg")), fids.at("a.jpg"));
            EXPECT_LT(FL_FindFile(x_.Win("q\\a.jpg")), 0);
        } else {
            EXPECT_EQ(s.moved, 1);
            EXPECT_EQ(GetFolderPath(DID), x_.Win("q\\"));
            EXPECT_EQ(FL_FindFile(x_.Win("q\\b.jpg")), fids.at("b.jpg"));
        }
        EXPECT_FALSE(JournalOnDisk());
    }
}

// Where no birth time tells (the file system keeps none for folders, as ext2 and some network
// and FUSE file systems), the folder at the new place is the journaled one only when the
// catalogued files in it have their names, sizes and modification times: a folder made anew
// with files of the same names and sizes but other contents, written at other times, takes no
// record. A copy that kept the times to the whole second (as ext2 keeps them) still agrees.
TEST_F(Journal, AFolderWithoutABirthTimeIsKnownByItsFilesNamesSizesAndTimes)
{
    constexpr int64_t kSecond = 1000000000;
    const platform::host::TimeStamp base{1600000000, 700000000};
    struct Case {
        const char* what;
        bool identity;        // the journal holds the folder's device and inode (and no birth time)
        int64_t shiftA, shiftB; // nanoseconds from each file's catalogued time at the new place
        bool matched;
    } cases[] = {
        {"by identity, the same times", true, 0, 0, true},
        {"by identity, the times to the whole second", true, -700000000, -700000000, true},
        {"by identity, other times", true, 3600 * kSecond, 3600 * kSecond, false},
        {"by identity, one file's time other", true, 0, -10 * kSecond, false},
        {"without identity, the same times", false, 0, 0, true},
        {"without identity, other times", false, 86400 * kSecond, 86400 * kSecond, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitFileDB(FileDB);
        InitFileInfoDB(FileInfoDB);
        FL_ResetIndex();
        DataBase.Folders.Clear();
        ResetFolderIndex();
        fs::remove_all(x_.Host("p"));
        fs::remove_all(x_.Host("q"));
        const auto fids = Files({"a.jpg", "b.jpg"});
        for (const auto& [name, FID] : fids) {
            ASSERT_EQ(platform::host::SetWrittenTime(x_.Host("p/" + name), base), 0);
            FL_UpdateStat(FID);
        }
        const int32_t DID = FindFolder(x_.Win("p\\"), -1);
        ASSERT_GE(DID, 0);
        ASSERT_EQ(JournalFolderMove(DID, x_.Win("q")), 0);
        JournalEntry e = CommandJournalSteps().at(0).at(0);
        e.born = 0;
        // The old folder gone, a new one made with files of the same names and sizes (other
        // contents) at the given times.
        fs::remove_all(x_.Host("p"));
        fs::create_directories(x_.Host("q"));
        for (const auto& [name, shift] : {std::pair{"a.jpg", c.shiftA}, std::pair{"b.jpg", c.shiftB}}) {
            x_.Put(std::string("q\\") + name, "x.jpg");
            const int64_t t = base.seconds * kSecond + base.nanoseconds + shift;
            ASSERT_EQ(platform::host::SetWrittenTime(x_.Host(std::string("q/") + name), {t / kSecond, t % kSecond}), 0);
        }
        platform::host::EntryStat st;
        ASSERT_EQ(platform::host::StatPath(x_.Host("q"), st, false), 0);
        e.device = c.identity ? st.device : 0;
        e.inode = c.identity ? st.inode : 0;
        PutJournal({{e}});
        const JournalSettlement s = Settle();
        if (c.matched) {
            EXPECT_EQ(s.moved, 1);
            EXPECT_EQ(GetFolderPath(DID), x_.Win("q\\"));
            EXPECT_EQ(FL_FindFile(x_.Win("q\\a.jpg")), fids.at("a.jpg"));
            EXPECT_EQ(FL_FindFile(x_.Win("q\\b.jpg")), fids.at("b.jpg"));
        } else {
            EXPECT_EQ(s.moved, 0);
            EXPECT_EQ(GetFolderPath(DID), x_.Win("p\\"));
            EXPECT_EQ(FL_FindFile(x_.Win("p\\a.jpg")), fids.at("a.jpg"));
            EXPECT_LT(FL_FindFile(x_.Win("q\\a.jpg")), 0);
        }
        EXPECT_FALSE(JournalOnDisk());
    }
}

// A move onto a file system mounted on a folder (no letter of its own): when that file system is
// not mounted at the next load, its empty mount point tells nothing, and the entries wait; the
// first load that has it again settles them.
TEST_F(Journal, EntriesOnAFileSystemThatIsNotMountedWaitForIt)
{
    const auto fids = Files({"a.jpg", "b.jpg"});
    fs::create_directories(x_.Host("dest"));
    ASSERT_EQ(JournalFileMoves({fids.at("a.jpg"), fids.at("b.jpg")}, {x_.Win("dest\\a.jpg"), x_.Win("dest\\b.jpg")}, true), 0);
    const JournalStep step = CommandJournalSteps().at(0);
    EXPECT_EQ(step.at(0).newDevice, Device());
    // Killed after the first file moved; then the file system goes, its mount point left empty.
    ASSERT_EQ(platform::host::Rename(x_.Host("p/a.jpg"), x_.Host("dest/a.jpg")), 0);
    ASSERT_NO_FATAL_FAILURE(DestOut());
    platform::DriveTable::Instance().SetTestDeviceGone(Device(), true);
    JournalSettlement s = Settle();
    EXPECT_EQ(s.kept, 2);
    EXPECT_EQ(s.moved + s.dropped + s.unchanged, 0);
    EXPECT_EQ(saves_, 0);
    EXPECT_TRUE(JournalOnDisk());
    EXPECT_EQ(FL_FindFile(x_.Win("p\\a.jpg")), fids.at("a.jpg"));

    // Mounted again.
    platform::DriveTable::Instance().SetTestDeviceGone(Device(), false);
    ASSERT_NO_FATAL_FAILURE(DestBack());
    s = Settle();
    EXPECT_EQ(s.moved, 1);
    EXPECT_EQ(s.kept, 0);
    EXPECT_EQ(FL_FindFile(x_.Win("dest\\a.jpg")), fids.at("a.jpg"));
    EXPECT_EQ(FL_FindFile(x_.Win("p\\b.jpg")), fids.at("b.jpg"));
    EXPECT_FALSE(JournalOnDisk());

    // An entry that names its new place's file system by a device number alone (an earlier
    // layout's) that the place is not on now waits, without any test seam.
    JournalEntry e = step.at(1);
    e.volume.clear();
    e.newVolume.clear();
    e.newDevice = (uint64_t{0x7FFF} << 32) | 0x7FFF;
    PutJournal({{e}});
    s = Settle();
    EXPECT_EQ(s.kept, 1);
    EXPECT_TRUE(JournalOnDisk());
    fs::remove(fs::path(home_) / "DataBase" / "KavrelJ.dat");
}

// A medium mounted on X:\dest (a file system of its own, stood there by the drive table's test
// API): the entries name it by its identity. While it is out, another medium under the same
// device number (mounted on X:\dest itself, or elsewhere with X:\dest an empty folder) settles
// nothing; back under another number than the journal's, the medium settles every entry.
TEST_F(Journal, EntriesNameTheirMediumByItsIdentityNotByItsDeviceNumber)
{
    const std::string dest = x_.Host("dest");
    const std::string medium = "uuid:5e1f-medium";
    struct Case {
        const char* what;
        bool onItsMountPoint; // the other medium stands on X:\dest, else X:\dest is an empty folder
    } cases[] = {{"another medium on its mount point", true}, {"another medium elsewhere", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        saves_ = 0;
        FreshDest(medium);
        const auto fids = Files({"a.jpg", "b.jpg"});
        ASSERT_EQ(JournalFileMoves({fids.at("a.jpg"), fids.at("b.jpg")}, {x_.Win("dest\\a.jpg"), x_.Win("dest\\b.jpg")},
                                   true), 0);
        const std::string drive = platform::DriveTable::Instance().FileSystemAt(x_.Host()).identity;
        ASSERT_FALSE(drive.empty());
        const std::vector<JournalStep> written = CommandJournalSteps();
        ASSERT_EQ(written.size(), 1u);
        for (const JournalEntry& e : written.at(0)) {
            EXPECT_EQ(e.volume, drive);
            EXPECT_EQ(e.newVolume, medium);
            EXPECT_EQ(e.newDevice, Device());
        }
        // Killed after the first file moved; the medium goes, another takes its number.
        ASSERT_EQ(platform::host::Rename(x_.Host("p/a.jpg"), x_.Host("dest/a.jpg")), 0);
        ASSERT_NO_FATAL_FAILURE(DestOut());
        platform::DriveTable::Instance().SetTestFileSystem(dest, c.onItsMountPoint ? "uuid:another" : "");
        if (!c.onItsMountPoint) platform::DriveTable::Instance().SetTestFileSystem(x_.Host("elsewhere"), "uuid:another");
        JournalSettlement s = Settle();
        EXPECT_EQ(s.kept, 2);
        EXPECT_EQ(s.moved + s.dropped + s.unchanged + s.copied, 0);
        EXPECT_EQ(saves_, 0);
        EXPECT_TRUE(JournalOnDisk());
        EXPECT_EQ(FL_FindFile(x_.Win("p\\a.jpg")), fids.at("a.jpg"));
        platform::DriveTable::Instance().SetTestFileSystem(x_.Host("elsewhere"), "");

        // The journal as written when the medium had another device number than now.
        std::vector<JournalStep> steps = CommandJournalSteps();
        for (JournalStep& step : steps)
            for (JournalEntry& e : step) e.newDevice = (uint64_t{7} << 32) | 0;
        PutJournal(steps);
        ASSERT_NO_FATAL_FAILURE(DestBack());
        platform::DriveTable::Instance().SetTestFileSystem(dest, medium);
        s = Settle();
        EXPECT_EQ(s.moved, 1);
        EXPECT_EQ(s.unchanged, 1);
        EXPECT_EQ(s.kept, 0);
        EXPECT_EQ(FL_FindFile(x_.Win("dest\\a.jpg")), fids.at("a.jpg"));
        EXPECT_EQ(FL_FindFile(x_.Win("p\\b.jpg")), fids.at("b.jpg"));
        EXPECT_FALSE(JournalOnDisk());
    }
}

// Files moved onto a medium on X:\dest, killed after a.jpg went (copied and its source removed)
// and b.jpg was copied (its source not yet removed). Another file system stands at the medium's
// place under its identity, without what the command put there (a copy of the medium made
// before): a.jpg is at neither place, which proves nothing, and b.jpg's copy may stand on the
// real medium: both entries wait, their records where they were. The medium back, a.jpg's record
// moves (its FID) and b.jpg's copy gets a copy of its record. On one file system (the drive's
// own), a file at neither place was taken away after the command: its entry settles as before.
TEST_F(Journal, AnEntryFoundAtNeitherPlaceWaitsForTheMediumItWasMovedOnto)
{
    struct Case {
        const char* what;
        std::string medium; // the identity X:\dest stands for, "" for the drive's own file system
    } cases[] = {{"onto a medium", "uuid:7c0e-moved-onto"}, {"on the drive's own file system", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        saves_ = 0;
        FreshDest(c.medium);
        const auto fids = Files({"a.jpg", "b.jpg"});
        ASSERT_EQ(JournalFileMoves({fids.at("a.jpg"), fids.at("b.jpg")}, {x_.Win("dest\\a.jpg"), x_.Win("dest\\b.jpg")},
                                   true), 0);
        ASSERT_EQ(platform::host::Rename(x_.Host("p/a.jpg"), x_.Host("dest/a.jpg")), 0);
        ASSERT_EQ(platform::host::CopyFile(x_.Host("p/b.jpg"), x_.Host("dest/b.jpg")), 0);
        // The stand-in: X:\dest as it was before the move, under the same identity.
        ASSERT_NO_FATAL_FAILURE(DestOut());
        JournalSettlement s = Settle();
        if (c.medium.empty()) {
            EXPECT_EQ(s.kept, 0);
            EXPECT_EQ(s.unchanged, 2);
            EXPECT_FALSE(JournalOnDisk());
            fs::remove_all(x_.Host("dest-out"));
            continue;
        }
        EXPECT_EQ(s.kept, 2);
        EXPECT_EQ(s.moved + s.dropped + s.unchanged + s.copied, 0);
        EXPECT_EQ(saves_, 0);
        EXPECT_TRUE(JournalOnDisk());
        EXPECT_EQ(FL_FindFile(x_.Win("p\\a.jpg")), fids.at("a.jpg"));
        EXPECT_EQ(FL_FindFile(x_.Win("p\\b.jpg")), fids.at("b.jpg"));

        // The medium back.
        ASSERT_NO_FATAL_FAILURE(DestBack());
        s = Settle();
        EXPECT_EQ(s.moved, 1);
        EXPECT_EQ(s.copied, 1);
        EXPECT_EQ(s.kept, 0);
        EXPECT_EQ(FL_FindFile(x_.Win("dest\\a.jpg")), fids.at("a.jpg"));
        EXPECT_EQ(FL_FindFile(x_.Win("p\\b.jpg")), fids.at("b.jpg"));
        const int32_t copy = FL_FindFile(x_.Win("dest\\b.jpg"));
        ASSERT_GE(copy, 0);
        FileInfoRec info;
        ASSERT_EQ(FL_GetInfo(info, copy), 1);
        EXPECT_EQ(info.FileMemo, "memo b.jpg");
        EXPECT_FALSE(JournalOnDisk());
    }
}

// An entry of an earlier layout names its places' file systems by device number alone. On a
// drive's own file system (whose letter the drive table keeps by the volume's identity) it
// settles as before; on a file system mounted on a folder, under a number another medium may have
// taken, only what the entry's own facts prove there settles it, and the rest waits.
TEST_F(Journal, AnEntryKnownByItsDeviceNumberAloneSettlesOnAnotherMediumOnlyByItsOwnFacts)
{
    struct Case {
        const char* what;
        bool onMedium;   // X:\dest stands for a file system mounted there, else it is the drive's
        bool moved;      // the file is at its new place, else nothing happened
        bool removal;    // the entry removes the file (which is gone), else it moves it there
        bool settles;
    } cases[] = {
        {"on the drive, nothing done", false, false, false, true},
        {"on the drive, a removed file gone", false, false, true, true},
        {"on a medium, the file found by its facts", true, true, false, true},
        {"on a medium, nothing there", true, false, false, false},
        {"on a medium, a removed file gone", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshDest(c.onMedium ? "uuid:legacy-medium" : "");
        const std::string from = c.onMedium && c.removal ? "dest" : "p";
        const auto fids = Files({"a.jpg"});
        if (from == "dest") {
            ASSERT_EQ(platform::host::Rename(x_.Host("p/a.jpg"), x_.Host("dest/a.jpg")), 0);
            FL_MoveFiles({fids.at("a.jpg")}, {x_.Win("dest\\a.jpg")}, 1);
        }
        platform::host::EntryStat st;
        ASSERT_EQ(platform::host::StatPath(x_.Host(from + "/a.jpg"), st, false), 0);
        JournalEntry e;
        e.folder = x_.Win(from + "\\");
        e.name = "a.jpg";
        e.newPath = c.removal ? std::string() : x_.Win("dest\\a.jpg");
        e.device = st.device;
        e.inode = st.inode;
        e.size = st.size;
        e.written = st.written.seconds * 1000000000 + st.written.nanoseconds;
        e.newDevice = c.removal ? 0 : Device();
        PutJournal({{e}});
        if (c.moved) {
            ASSERT_EQ(platform::host::Rename(x_.Host("p/a.jpg"), x_.Host("dest/a.jpg")), 0);
        }
        if (c.removal) {
            ASSERT_EQ(platform::host::RemoveFile(x_.Host(from + "/a.jpg")), 0);
        }
        const JournalSettlement s = Settle();
        EXPECT_EQ(s.kept, c.settles ? 0 : 1);
        EXPECT_EQ(JournalOnDisk(), !c.settles);
        const int32_t FID = FL_FindFile(c.moved ? x_.Win("dest\\a.jpg") : x_.Win(from + "\\a.jpg"));
        if (c.removal && c.settles) {
            EXPECT_LT(FID, 0);
        } else {
            EXPECT_EQ(FID, fids.at("a.jpg"));
        }
        std::error_code ec;
        fs::remove(fs::path(home_) / "DataBase" / "KavrelJ.dat", ec);
        (void)SettleCommandJournal({});
    }
}

// The temporaries of a killed copy are swept only where the catalogue vouches for the folder:
// one it holds records of files in, or the new folder of an entry whose copy the settle found
// there (AKilledCopysTemporaryIsSweptOnlyWhereTheEntrysCopyWasFound). Every folder lies below the
// catalogued drive root: a journal that names any other folder, also one below a catalogued
// folder or the new folder of a catalogued record's entry that nothing reached, sweeps nothing.
TEST_F(Journal, AKilledCopysTemporaryIsSweptOnlyWhereTheCatalogueVouchesForTheFolder)
{
    const auto fids = Files({"a.jpg"});
    AddFolder(x_.Win(), -1);
    AddFolder(x_.Win("p\\sub"), -1);
    ASSERT_GE(FindFolder(x_.Win(), -1), 0);
    struct Case {
        const char* what;
        bool folder;           // a folder's entry (of X:\p\sub), else a file's (of a.jpg)
        std::string oldPlace;  // the entry's old folder; "nowhere" holds no record
        std::string newPlace;  // a file's new folder, or the folder's new path
        std::string temporary; // the folder that holds the temporary
        bool swept;
    } cases[] = {
        {"a folder holding records, for an entry of no record", false, "nowhere", "p", "p", true},
        {"the new folder of a catalogued file's entry, its copy not there", false, "p", "q\\made", "q\\made", false},
        {"the new folder of a catalogued folder's entry, not it", true, "p", "walked", "walked", false},
        {"below the catalogued root, for an entry of no record", false, "nowhere", "home\\me\\.ssh", "home\\me\\.ssh",
         false},
        {"a catalogued folder without records, for an entry of no record", false, "nowhere", "p\\sub", "p\\sub", false},
        {"below a folder holding records, for an entry of no record", false, "nowhere", "p\\other", "p\\other", false},
        {"below the new folder of a catalogued file's entry", false, "p", "r", "r\\deeper", false},
        {"the new folder of a folder's entry that is no record", true, "nowhere", "walked2", "walked2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(x_.Host(c.temporary));
        x_.Put(c.temporary + "\\.kv0123456789ab", "a temporary");
        JournalEntry e;
        e.kind = c.folder ? JournalEntry::kFolder : JournalEntry::kFile;
        e.folder = x_.Win(c.oldPlace + "\\");
        e.name = c.folder ? "sub" : "a.jpg";
        e.newPath = x_.Win(c.folder ? c.newPlace : c.newPlace + "\\a.jpg");
        // What stood at the new place when the entry was journaled, as the journal notes it.
        if (platform::host::EntryStat st; platform::host::StatPath(platform::HostPath(e.newPath), st, false) == 0) {
            e.targetDevice = st.device;
            e.targetInode = st.inode;
        }
        PutJournal({{e}});
        (void)Settle();
        EXPECT_EQ(fs::exists(x_.Host(c.temporary) + "/.kv0123456789ab"), !c.swept);
        EXPECT_EQ(FL_FindFile(x_.Win("p\\a.jpg")), fids.at("a.jpg"));
        EXPECT_EQ(Memo("a.jpg"), "memo a.jpg");
        ASSERT_GE(FindFolder(x_.Win("p\\sub\\"), -1), 0);
        EXPECT_FALSE(JournalOnDisk());
    }
}

// A journal crafted with entries of catalogued files and a folder, with their real facts, whose
// new places lie outside what the catalogue holds (a folder standing for ~/.ssh, another for
// /tmp/victim): nothing moved, no temporary there goes, and the entries are set aside. Where an
// entry's file or folder is found at its new place by its identity (a file moved there, a folder
// renamed there), that folder's temporaries go; so do those of the folder a walk made, where a
// temporary holds the bytes of a file the walk was copying there, and only there.
TEST_F(Journal, AKilledCopysTemporaryIsSweptOnlyWhereTheEntrysCopyWasFound)
{
    const auto fids = Files({"a.jpg", "b.jpg", "c.jpg"});
    for (const char* folder : {"alpha", "beta", "gamma", "delta"}) {
        fs::create_directories(x_.Host(folder));
        x_.Put(std::string(folder) + "\\in.jpg", std::string("the bytes of ") + folder);
        ASSERT_GE(FL_AddFile(x_.Win(std::string(folder) + "\\in.jpg")), 0);
    }
    struct Case {
        const char* what;
        bool folder;           // a folder's entry, else a file's
        std::string from;      // the file (in X:\p) or the folder (in X:\)
        std::string to;        // its new place
        bool moved;            // the file or folder really went there (renamed)
        std::string temporary; // what the temporary in the new folder holds
        bool swept;
    } cases[] = {
        {"a file's entry into ~/.ssh", false, "a.jpg", "home\\me\\.ssh\\x", false, "a.jpg", false},
        {"a file's entry into /tmp/victim", false, "b.jpg", "tmp\\victim\\x", false, "b.jpg", false},
        {"a folder's entry onto ~/.ssh", true, "alpha", "home\\me\\.ssh", false, "the bytes of alpha", false},
        {"a file moved there", false, "c.jpg", "q2\\c.jpg", true, "a temporary", true},
        {"a folder renamed there", true, "beta", "walked3", true, "a temporary", true},
        {"a folder walked there, its first copy killed at its rename", true, "gamma", "walked4", false,
         "the bytes of gamma", true},
        {"a folder walked there, killed in its first copy", true, "gamma", "walked5", false, "the bytes", true},
        {"a folder walked there, the temporary of no file of it", true, "delta", "walked6", false, "the bytes of alpha",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool walked = c.to.starts_with("walked") && !c.moved;
        const std::string newFolder = c.folder ? c.to : c.to.substr(0, c.to.rfind('\\'));
        fs::create_directories(x_.Host(c.folder ? PathDirName(c.to) : newFolder));
        if (!c.folder) fs::create_directories(x_.Host(newFolder));
        const int32_t DID = c.folder ? FindFolder(x_.Win(c.from + "\\"), -1) : -1;
        ASSERT_EQ(c.folder ? JournalFolderMove(DID, x_.Win(c.to)) : JournalFileMoves({fids.at(c.from)}, {x_.Win(c.to)}, true),
                  0);
        // A walk (across file systems) journals the folder's files too, makes the new folder and
        // copies into it; killed in its first copy, the folder holds only that copy's temporary.
        if (walked) {
            ASSERT_EQ(JournalTreeFileMoves(x_.Win(c.to + "\\"), x_.Win(c.from + "\\")), 0);
            fs::create_directories(x_.Host(c.to));
        } else if (c.folder && !c.moved) {
            fs::create_directories(x_.Host(newFolder));
        }
        if (c.moved) {
            ASSERT_EQ(platform::host::Rename(x_.Host(c.folder ? c.from : "p/" + c.from), x_.Host(c.to)), 0);
        }
        x_.Put(newFolder + "\\.kv0123456789ab", c.temporary);
        const JournalSettlement s = Settle();
        EXPECT_EQ(s.moved, c.moved ? 1 : 0);
        EXPECT_EQ(s.aside, c.moved || walked ? 0 : 1);
        EXPECT_EQ(fs::exists(x_.Host(newFolder) + "/.kv0123456789ab"), !c.swept);
        if (c.folder) {
            EXPECT_GE(FindFolder(x_.Win((c.moved ? c.to : c.from) + "\\"), -1), 0);
            EXPECT_LT(FindFolder(x_.Win((c.moved ? c.from : c.to) + "\\"), -1), 0);
        } else {
            EXPECT_EQ(FL_FindFile(c.moved ? x_.Win(c.to) : x_.Win("p\\" + c.from)), fids.at(c.from));
            EXPECT_EQ(Memo(c.from), c.moved ? "(none)" : "memo " + c.from);
            if (!c.moved) {
                EXPECT_LT(FindFolder(x_.Win(newFolder + "\\"), -1), 0);
            }
        }
        EXPECT_FALSE(JournalOnDisk());
    }
}

// A journal crafted to act outside the catalogue, of the newest layout and written long ago (its
// file's time proves nothing): a file's entry without an identity into ~/.ssh/id_x, one with the
// size and time of a file in a folder outside the catalogue, and inside the catalogue one that
// only a place would prove and one that only its size and time would. No record moves or is
// copied, no folder becomes catalogued, no temporary anywhere goes; the three entries that prove
// nothing leave the journal for a set-aside file that holds exactly them.
TEST_F(Journal, ACraftedJournalChangesNothingOutsideTheCatalogue)
{
    const auto fids = Files({"a.jpg", "b.jpg", "c.jpg", "e.jpg"});
    for (const char* gone : {"a.jpg", "b.jpg", "c.jpg", "e.jpg"}) fs::remove(x_.Host(std::string("p/") + gone));
    fs::create_directories(x_.Host("home/me/.ssh"));
    fs::create_directories(x_.Host("tmp/victim"));
    fs::create_directories(x_.Host("q"));
    x_.Put("home\\me\\.ssh\\id_x", "a private key");
    x_.Put("tmp\\victim\\photo.jpg", "someone's photo");
    x_.Put("p\\d.jpg", "a file the catalogue does not hold");
    x_.Put("q\\e.jpg", "not e.jpg");
    const std::vector<std::string> temporaries = {"home\\me\\.ssh", "tmp\\victim", "q", "p"};
    for (const std::string& t : temporaries) x_.Put(t + "\\.kv0123456789ab", "a temporary");
    const std::string volume = platform::DriveTable::Instance().FileSystemAt(x_.Host()).identity;
    ASSERT_FALSE(volume.empty());
    const auto entry = [&](const std::string& name, const std::string& to, const std::string& factsOf) {
        JournalEntry e;
        e.folder = x_.Win("p\\");
        e.name = name;
        e.newPath = x_.Win(to);
        e.volume = e.newVolume = volume;
        e.newDevice = Device();
        if (!factsOf.empty()) {
            platform::host::EntryStat st;
            EXPECT_EQ(platform::host::StatPath(x_.Host(factsOf), st, false), 0);
            e.device = st.device;
            e.inode = st.inode + 1000003; // not the file's own
            e.size = st.size;
            e.written = st.written.seconds * 1000000000 + st.written.nanoseconds;
        }
        return e;
    };
    const JournalStep aside = {
        entry("a.jpg", "home\\me\\.ssh\\id_x", ""),
        entry("b.jpg", "tmp\\victim\\photo.jpg", "tmp/victim/photo.jpg"),
        entry("c.jpg", "p\\d.jpg", ""),
    };
    JournalStep step = aside;
    step.push_back(entry("e.jpg", "q\\e.jpg", "q/e.jpg"));
    PutJournal({step});
    const fs::path journal = fs::path(home_) / "DataBase" / "KavrelJ.dat";
    ASSERT_EQ(platform::host::SetWrittenTime(journal.string(), {946684800, 0}), 0);

    const JournalSettlement s = Settle();
    EXPECT_EQ(s.moved + s.copied, 0);
    EXPECT_EQ(s.aside, 3);
    EXPECT_FALSE(s.setAside);
    EXPECT_FALSE(JournalOnDisk());
    for (const std::string& t : temporaries) EXPECT_TRUE(fs::exists(x_.Host(t) + "/.kv0123456789ab")) << t;
    EXPECT_EQ(x_.Get("home\\me\\.ssh\\id_x"), "a private key");
    for (const char* folder : {"home\\me\\.ssh\\", "home\\me\\", "tmp\\victim\\", "q\\"})
        EXPECT_LT(FindFolder(x_.Win(folder), -1), 0) << folder;
    for (const char* file : {"home\\me\\.ssh\\id_x", "tmp\\victim\\photo.jpg", "p\\d.jpg", "q\\e.jpg"})
        EXPECT_LT(FL_FindFile(x_.Win(file)), 0) << file;
    for (const auto& [name, FID] : fids) EXPECT_EQ(FL_FindFile(x_.Win("p\\" + name)), FID) << name;
    // Set aside as a journal that fails its check is, holding the entries that prove nothing.
    EXPECT_NE(s.asidePath.find("KavrelJ.dat.bad-"), std::string::npos) << s.asidePath;
    std::string bytes;
    ASSERT_EQ(platform::host::ReadWholeFile(platform::HostPath(s.asidePath), bytes, 1 << 20), 0);
    const auto setAside = DecodeCommandJournal(bytes);
    ASSERT_TRUE(setAside);
    EXPECT_EQ(*setAside, std::vector<JournalStep>{aside});
}

// Files moved onto a medium on X:\dest, walked into the new folder X:\dest\p, killed at the
// rename of its first copy: the folder holds that copy's temporary. The next start has another
// medium at X:\dest, or none (its mount point a folder of the drive): the entries wait, and the
// journal is written anew. The medium back, the entries settle as nothing done and the temporary
// goes with them.
TEST_F(Journal, TheSettleOfAKeptEntrySweepsTheTemporaryItsCopyLeft)
{
    const std::string dest = x_.Host("dest");
    const std::string medium = "uuid:3a9c-walked-onto";
    for (const char* standIn : {"uuid:another", ""}) {
        SCOPED_TRACE(*standIn ? "another medium at its place" : "its mount point a folder of the drive");
        FreshDest(medium);
        const auto fids = Files({"a.jpg", "b.jpg"});
        ASSERT_GE(AddFolder(x_.Win("dest"), -1), 0);
        ASSERT_EQ(JournalTreeFileMoves(x_.Win("dest\\p\\"), x_.Win("p\\")), 0);
        fs::create_directories(x_.Host("dest/p"));
        ASSERT_EQ(platform::host::CopyFile(x_.Host("p/a.jpg"), x_.Host("dest/p/.kv0123456789ab")), 0);

        ASSERT_NO_FATAL_FAILURE(DestOut());
        platform::DriveTable::Instance().SetTestFileSystem(dest, standIn);
        JournalSettlement s = Settle();
        EXPECT_EQ(s.kept, 2);
        EXPECT_TRUE(JournalOnDisk());

        ASSERT_NO_FATAL_FAILURE(DestBack());
        platform::DriveTable::Instance().SetTestFileSystem(dest, medium);
        s = Settle();
        EXPECT_EQ(s.kept, 0);
        EXPECT_EQ(s.unchanged, 2);
        EXPECT_FALSE(fs::exists(x_.Host("dest/p/.kv0123456789ab")));
        for (const auto& [name, FID] : fids) EXPECT_EQ(FL_FindFile(x_.Win("p\\" + name)), FID) << name;
        EXPECT_FALSE(JournalOnDisk());
    }
}

// A catalogued folder the sweep would look in (one holding records, an entry's new folder)
// replaced by a symbolic link to another place, or a catalogued folder above it so replaced: the
// temporaries there are never swept through the link.
TEST_F(Journal, AKilledCopysTemporaryIsNeverSweptThroughALinkInACataloguedFoldersPlace)
{
    const auto fids = Files({"a.jpg"});
    struct Case {
        const char* what;
        std::string folder;   // the catalogued folder holding a record, an entry's new folder
        std::string replaced; // the catalogued folder replaced by a link, "" for none
    } cases[] = {
        {"the folder itself", "q1", "q1"},
        {"a catalogued folder above it", "r2\\q2", "r2"},
        {"no link", "q3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(x_.Host(c.folder));
        x_.Put(c.folder + "\\in.jpg", "in");
        ASSERT_GE(FL_AddFile(x_.Win(c.folder + "\\in.jpg")), 0);
        if (!c.replaced.empty()) {
            ASSERT_GE(AddFolder(x_.Win(c.replaced), -1), 0);
        }
        ASSERT_EQ(JournalFileMoves({fids.at("a.jpg")}, {x_.Win(c.folder + "\\a.jpg")}, true), 0);
        // Killed before the move; the folder (or the one above it) then gives way to a link to
        // another folder, which holds what has the form of a killed copy's temporary.
        std::string holder = c.folder;
        if (!c.replaced.empty()) {
            const std::string elsewhere = "elsewhere-" + c.replaced;
            holder = elsewhere + c.folder.substr(c.replaced.size());
            fs::create_directories(x_.Host(holder));
            fs::remove_all(x_.Host(c.replaced));
            fs::create_directory_symlink(x_.Host(elsewhere), x_.Host(c.replaced));
        }
        x_.Put(holder + "\\.kv0123456789ab", "another place's file");
        (void)Settle();
        EXPECT_EQ(fs::exists(x_.Host(holder) + "/.kv0123456789ab"), !c.replaced.empty());
        EXPECT_EQ(FL_FindFile(x_.Win("p\\a.jpg")), fids.at("a.jpg"));
        EXPECT_FALSE(JournalOnDisk());
    }
}

// A journal larger than the commands of the catalogue can write is set aside unread, named as a
// damaged one is; a command whose journal would grow beyond that bound goes unjournaled.
TEST_F(Journal, AJournalLargerThanTheCatalogueCanWriteIsSetAside)
{
    const auto fids = Files({"a.jpg"});
    JournalEntry e;
    e.folder = x_.Win("p\\");
    e.name = "a.jpg";
    e.newPath = x_.Win("p\\x.jpg");
    platform::host::EntryStat st;
    ASSERT_EQ(platform::host::StatPath(x_.Host("p/a.jpg"), st, false), 0);
    e.device = st.device;
    e.inode = st.inode;
    // Well-formed entries, so many that no command of this catalogue writes them.
    const int64_t bound = CommandJournalBound();
    JournalStep big;
    while (static_cast<int64_t>(EncodeCommandJournal({big}).size()) <= bound) {
        for (int i = 0; i < 64; ++i) big.push_back(e);
    }
    ASSERT_EQ(platform::host::Rename(x_.Host("p/a.jpg"), x_.Host("p/x.jpg")), 0);
    EXPECT_EQ(JournalCommandStep(big), -1);
    EXPECT_FALSE(JournalOnDisk());
    PutJournal({big});
    const JournalSettlement s = Settle();
    EXPECT_TRUE(s.setAside);
    EXPECT_NE(s.asidePath.find("KavrelJ.dat.bad-"), std::string::npos) << s.asidePath;
    EXPECT_EQ(s.moved, 0);
    EXPECT_FALSE(JournalOnDisk());
    EXPECT_EQ(Memo("a.jpg"), "memo a.jpg");
    // One command's journal of it is well within.
    PutJournal({{e}});
    EXPECT_EQ(Settle().moved, 1);
    EXPECT_EQ(Memo("x.jpg"), "memo a.jpg");
}

TEST_F(Journal, EntriesOfADriveThatIsOutWaitForALaterLoad)
{
    const auto fids = Files({"a.jpg", "b.jpg"});
    ASSERT_EQ(JournalRenames({{"a.jpg", "x.jpg"}}), 0);
    Rename("a.jpg", "x.jpg");
    x_.Unmap();
    ClearVolumeCaches();
    JournalSettlement s = Settle();
    EXPECT_EQ(s.kept, 1);
    EXPECT_EQ(s.moved, 0);
    EXPECT_EQ(saves_, 0);
    EXPECT_TRUE(JournalOnDisk());
    // A command of this run and its save leave the kept entry in the journal.
    JournalEntry later;
    later.folder = x_.Win("p\\");
    later.name = "b.jpg";
    ASSERT_EQ(JournalCommandStep({later}), 0);
    EXPECT_EQ(CommandJournalSteps().size(), 2u);
    RetireCommandJournal();
    EXPECT_EQ(CommandJournalSteps().size(), 1u);
    EXPECT_TRUE(JournalOnDisk());

    x_.Map();
    ClearVolumeCaches();
    s = Settle();
    EXPECT_EQ(s.moved, 1);
    EXPECT_EQ(Memo("x.jpg"), "memo a.jpg");
    EXPECT_FALSE(JournalOnDisk());
}

TEST_F(Journal, ADamagedJournalIsSetAsideAndActsOnNothing)
{
    const auto fids = Files({"a.jpg"});
    ASSERT_EQ(JournalRenames({{"a.jpg", "x.jpg"}}), 0);
    Rename("a.jpg", "x.jpg");
    const fs::path file = fs::path(home_) / "DataBase" / "KavrelJ.dat";
    std::string bytes;
    ASSERT_EQ(platform::host::ReadWholeFile(file.string(), bytes, 1 << 20), 0);
    bytes[bytes.size() - 6] ^= 1;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    const JournalSettlement s = Settle();
    EXPECT_TRUE(s.setAside);
    EXPECT_NE(s.asidePath.find("KavrelJ.dat.bad-"), std::string::npos) << s.asidePath;
    EXPECT_EQ(s.moved, 0);
    EXPECT_FALSE(JournalOnDisk());
    int aside = 0;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        if (e.path().filename().string().starts_with("KavrelJ.dat.bad-")) ++aside;
    EXPECT_EQ(aside, 1);
    // The catalogue is left as the files are: the disk decides at the next listing.
    EXPECT_EQ(Memo("a.jpg"), "memo a.jpg");
}

TEST_F(Journal, AFailedSaveKeepsTheJournalForTheNextLoad)
{
    const auto fids = Files({"a.jpg"});
    ASSERT_EQ(JournalRenames({{"a.jpg", "x.jpg"}}), 0);
    Rename("a.jpg", "x.jpg");
    const std::vector<JournalStep> before = CommandJournalSteps();
    (void)Settle(false);
    EXPECT_EQ(saves_, 1);
    EXPECT_EQ(Memo("x.jpg"), "memo a.jpg");
    EXPECT_TRUE(JournalOnDisk());
    EXPECT_TRUE(CommandJournalPending());
    // Settled again from the catalogue as the disk holds it, it finds the same.
    InitFileDB(FileDB);
    InitFileInfoDB(FileInfoDB);
    FL_ResetIndex();
    const auto again = Files({"a.jpg"});
    fs::remove(x_.Host("p/a.jpg"));
    EXPECT_EQ(Settle().moved, 1);
    EXPECT_EQ(Memo("x.jpg"), "memo a.jpg");
    EXPECT_FALSE(JournalOnDisk());
}

// The command's end removes the journal once its save went through, and keeps it otherwise
// until a later save does.
TEST_F(Journal, TheCommandsEndRemovesTheJournalAfterItsSave)
{
    const auto fids = Files({"a.jpg", "b.jpg"});
    bool saves = false;
    CatalogueAutoSave autosave([&saves] { return saves ? 0 : kSaveFailedFiles; }, [](int32_t) { return false; });
    autosave.MarkSaved();
    InstallCatalogueAutoSave(&autosave);
    {
        const CatalogueCommand command;
        ASSERT_EQ(RenameFIDFile(fids.at("a.jpg"), "x.jpg"), 0);
        EXPECT_TRUE(JournalOnDisk());
        FL_SetName(fids.at("a.jpg"), "x.jpg");
    }
    EXPECT_TRUE(JournalOnDisk());
    saves = true;
    EXPECT_TRUE(autosave.SaveIfChanged());
    EXPECT_FALSE(JournalOnDisk());
    {
        const CatalogueCommand command;
        ASSERT_EQ(RenameFIDFile(fids.at("b.jpg"), "y.jpg"), 0);
        FL_SetName(fids.at("b.jpg"), "y.jpg");
        EXPECT_TRUE(JournalOnDisk());
    }
    EXPECT_FALSE(JournalOnDisk());
    EXPECT_EQ(autosave.Saves(), 2);
}

TEST_F(Journal, AMoveOfAFolderTreeJournalsItsRegisteredFilesInOneStep)
{
    const auto fids = Files({"a.jpg", "b.jpg"});
    fs::create_directories(x_.Host("dst"));
    AddFolder(x_.Win("dst"), -1);
    std::vector<int32_t> made;
    int32_t count = 0;
    {
        // An outer command (a drop of several items) keeps the journal to its own end.
        const CatalogueCommand drop;
        ASSERT_EQ(MoveDirTree(x_.Win("dst\\p"), x_.Win("p"), 0, made, count), 0);
        const std::vector<JournalStep> steps = CommandJournalSteps();
        ASSERT_EQ(steps.size(), 1u);
        std::set<std::string> to;
        for (const JournalEntry& e : steps[0]) {
            EXPECT_EQ(e.folder, x_.Win("p\\"));
            EXPECT_NE(e.inode, 0u);
            to.insert(e.newPath);
        }
        EXPECT_EQ(to, (std::set<std::string>{x_.Win("dst\\p\\a.jpg"), x_.Win("dst\\p\\b.jpg")}));
        EXPECT_TRUE(JournalOnDisk());
    }
    EXPECT_EQ(FL_FindFile(x_.Win("dst\\p\\a.jpg")), fids.at("a.jpg"));
    // No session's save: the end of the command has no one to wait for.
    EXPECT_FALSE(JournalOnDisk());
}

} // namespace
