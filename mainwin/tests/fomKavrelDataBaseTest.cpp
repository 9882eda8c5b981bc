// The main window's catalogue commands: database information, optimise and memo export.
#include "MainWinTestSupport.h"

#include "CatalogueState.h"
#include "HostFaults.h"
#include "InputBox.h"
#include "PicServices.h"
#include "TestDrive.h"
#include "TextCodec.h"
#include "modBackup.h"
#include "modStdLib.h"

#include <QAction>

namespace mainwin_test {
namespace {

// The picture services as installed, noting the busy flag at each thumbnail compaction.
class RecordingPicServices : public IPicServices {
public:
    // The wrapped services are held by reference and do the real work, so they must outlive this
    // object. SetPicServices keeps a pointer to the wrapper, so a test puts the old services back
    // before the wrapper leaves scope.
    explicit RecordingPicServices(IPicServices& inner) : inner_(inner) {}
    DibHandle AnalizePicFile(const std::string& path, PicInfoRec& rec) override { return inner_.AnalizePicFile(path, rec); }
    int32_t AddSumnail(DibHandle dib, const PicInfoRec& rec) override { return inner_.AddSumnail(dib, rec); }
    void DeleteSumnail(int32_t SID) override { inner_.DeleteSumnail(SID); }
    int32_t CopySumnail(int32_t SID) override { return inner_.CopySumnail(SID); }
    DibHandle GetSumnailDib(int32_t SID, int32_t w, int32_t h) override { return inner_.GetSumnailDib(SID, w, h); }
    int32_t GetSumnailSize(int32_t SID) override { return inner_.GetSumnailSize(SID); }
    void OptimizeSumnailFiles() override
    {
        // The flag is read before forwarding, so the entry shows what the caller had set on the
        // way in. One entry is added per call, which makes the vector a count of the compactions
        // too.
        busyAtCompaction.push_back(BusyFlg);
        inner_.OptimizeSumnailFiles();
        // The hook runs after the real compaction but still inside the optimise command, so a test
        // can change the catalogue halfway through. An empty std::function throws when called,
        // hence the check.
        if (duringCompaction) duringCompaction();
    }
    int32_t ReadInfoTxtMemo(std::string& memo, const std::string& path, int32_t memoType) override
    {
        return inner_.ReadInfoTxtMemo(memo, path, memoType);
    }
    std::vector<int16_t> busyAtCompaction;
    std::function<void()> duringCompaction;

private:
    IPicServices& inner_;
};

// Fixture with a scripted input box beside the message box script of the base. Answers have to be
// queued before a command is triggered, since the command asks and returns within that one call.
class DataBaseCommands : public MainWinTest {
protected:
    void SetUp() override
    {
        MainWinTest::SetUp();
        // A fatal assertion in the base only leaves the base function, so its outcome has to be
        // checked before going on. On this path oldInput_ stays null, and TearDown copes with
        // that.
        if (HasFatalFailure()) return;
        oldInput_ = SetInputBoxService(&input_);
    }
    void TearDown() override
    {
        // input_ dies with the fixture, so a pointer to it must not be installed again. If the
        // remembered service is that very box, null is passed instead.
        SetInputBoxService(oldInput_ == &input_ ? nullptr : oldInput_);
        // BusyFlg is a global, so a test that ended with it set would pass the busy state on to
        // the next one.
        BusyFlg = 0;
        MainWinTest::TearDown();
    }

    // A registered picture of X: with its memo ("" for none).
    int32_t File(const std::string& rel, const std::string& memo)
    {
        Picture(rel, 4, 4, qRgb(10, 20, 30), qRgb(40, 50, 60));
        const int32_t fid = FL_AddFile(x_.Win(rel));
        // This function returns a value, so gtest's ASSERT macros cannot be used here. A negative
        // id is reported and still handed on.
        EXPECT_GE(fid, 0) << rel;
        if (!memo.empty()) SetMemo(fid, memo);
        return fid;
    }
    static void SetMemo(int32_t fid, const std::string& memo)
    {
        // The record is read first and only the memo replaced, so the other fields go back as they
        // were read. FID is set by hand, so the record names its file whatever the read left
        // there.
        FileInfoRec info;
        FL_GetInfo(info, fid);
        info.FID = fid;
        info.FileMemo = memo;
        EXPECT_GE(FL_SetInfo(info), 0);
    }
    // The folders listed and exactly these files selected.
    void Select(const std::vector<int32_t>& dids, const std::vector<int32_t>& fids)
    {
        for (int32_t did : dids) W().ctlPicList->AddDir(did);
        // The selection is cleared before it is set, so files selected earlier do not add to the
        // counts the tests expect.
        W().ctlPicList->AllSelect(false);
        for (int32_t fid : fids) W().ctlPicList->SetSel(fid, true);
    }

    ScriptedInputBox input_;

private:
    InputBoxService* oldInput_ = nullptr;
};

// ---------------------------------------------------------------- database information

TEST_F(DataBaseCommands, InformationCountsEverySlotAndAddsTheKnownSizes)
{
    // Four slots: two files, one deleted but not yet optimised away, one whose size was never
    // read, one of 0 bytes; two thumbnail records.
    FileDB.Data.Count = 4;
    FileDB.Data.Recs.ReDim(5);
    // The expected total is 1000 + 1560 + 0 = 2,560 bytes, which is 2.5 KB at 1,024 bytes each.
    // The -1 is an unknown size and must be skipped; adding it would give 2,559. The 1560 belongs
    // to the deleted slot (FID -1), which counts both in the total and in the four files.
    const int32_t sizes[4] = {1000, 1560, -1, 0};
    const int32_t fids[4] = {1, -1, 3, 4};
    for (size_t i = 0; i < 4; ++i) {
        FileDB.Data.Recs[i].FID = fids[i];
        FileDB.Data.Recs[i].FileSize = sizes[i];
        FileDB.Data.Recs[i].FileName = "f" + std::to_string(i) + ".jpg";
    }
    SumnailDB.Data.Count = 2;
    SumnailDB.Data.Recs.ReDim(3);
    W().mnuFileDataBase->trigger();
    ASSERT_EQ(box_.Calls().size(), 1u);
    const auto& c = box_.Calls()[0];
    // The disk usage is worked out with the same two functions rather than written as a number,
    // because it depends on the catalogue's size at the time of the run.
    EXPECT_EQ(c.text, "Kavrel データベース情報\r\n\r\n管理ファイル数：\t4 個\r\n縮小画像登録数：\t2 枚\r\n"
                      "全ファイルのサイズ：\t2.5 KB （2,560 バイト）\r\n使用ディスク容量：\t" +
                          ByteSizeText(GetDataBaseSize()) + "\r\n\r\n");
    EXPECT_EQ(c.title, "Kavrel データベース情報");
    EXPECT_EQ(c.style, platform::vbOKOnly);
}

TEST_F(DataBaseCommands, InformationOfAnEmptyCatalogue)
{
    W().mnuFileDataBase_Click();
    ASSERT_EQ(box_.Calls().size(), 1u);
    // Below one KB the short form is already in bytes, so the text shows the same zero twice,
    // outside and inside the brackets.
    EXPECT_EQ(box_.Calls()[0].text, "Kavrel データベース情報\r\n\r\n管理ファイル数：\t0 個\r\n縮小画像登録数：\t0 枚\r\n"
                                    "全ファイルのサイズ：\t0 バイト （0 バイト）\r\n使用ディスク容量：\t" +
                                        ByteSizeText(GetDataBaseSize()) + "\r\n\r\n");
}

// ---------------------------------------------------------------- optimise

TEST_F(DataBaseCommands, OptimiseIsRefusedWhenTheProgramDriveCannotHoldItsWork)
{
    TestDrive t('T');
    t.Dir("prog");
    // The variable is set before SetDataBasePath is called, so the paths worked out there lie on
    // drive T.
    platform::host::SetEnv("KAVREL_HOME", t.Host("prog"));
    SetDataBasePath();
    // A drive that cannot say how much room it has counts as none.
    fs::remove_all(t.Host());
    W().mnuDBRestore->trigger();
    // One box in all: the refusal comes before the confirming question, which is not asked.
    ASSERT_EQ(box_.Calls().size(), 1u);
    // The drive is named as a file manager names the volume.
    EXPECT_EQ(box_.Calls()[0].text, "ドライブ TEST (" + t.Host() + ") のディスク残量が不足しているのでこの機能は使用できません。\r\n残り空き容量 " +
                                        ByteSizeText(-1));
    EXPECT_EQ(box_.Calls()[0].style, platform::vbExclamation);
}

TEST_F(DataBaseCommands, OptimiseDeclinedChangesNothingAndReportsNoBytes)
{
    const int32_t did = Folder("opt");
    File("opt\\a.png", "");
    const int32_t gone = File("opt\\b.png", "");
    // The picture goes from the disk but stays registered, so an optimise that ran in spite of the
    // No would drop its record and fail the checks below.
    fs::remove(x_.Host("opt\\b.png"));
    ASSERT_GE(did, 0);
    // A copy of the whole file table, so the comparison after the command covers more than the one
    // missing picture.
    const FileDBRec before = FileDB;
    box_.Answer(platform::vbNo);
    W().mnuDBRestore->trigger();
    // Declining does not end the command silently: the result message still follows the question,
    // with zero bytes.
    ASSERT_EQ(box_.Calls().size(), 2u);
    EXPECT_EQ(box_.Calls()[0].text, "データベースの最適化を行います。宜しいですか？");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbYesNo | platform::vbDefaultButton1);
    EXPECT_EQ(box_.Calls()[1].text, "0 バイト （0 バイト） の情報が整理されました。");
    EXPECT_EQ(box_.Calls()[1].style, platform::vbOKOnly);
    EXPECT_EQ(FileDB, before);
    EXPECT_FALSE(FL_GetPath(gone).empty());
}

TEST_F(DataBaseCommands, OptimiseHoldsTheBusyFlagAndReportsWhatWasDropped)
{
    ASSERT_GE(Folder("opt"), 0);
    const int32_t kept = File("opt\\a.png", "");
    const int32_t gone = File("opt\\b.png", "");
    fs::remove(x_.Host("opt\\b.png"));
    RecordingPicServices rec(PicServices());
    // The recorder is a local object, so the earlier services are put back right after the
    // command. That comes before the ASSERT further down, which could leave the function early.
    IPicServices* old = SetPicServices(&rec);
    const int64_t before = GetDataBaseSize();
    // No answer is queued for the question. The box's own reply lets the optimise go ahead, as the
    // dropped record shows.
    W().mnuDBRestore->trigger();
    const int64_t after = GetDataBaseSize();
    SetPicServices(old);
    // One element of value -1: the compaction ran once, and BusyFlg was -1 when it was entered.
    // The next check shows the flag back at 0.
    EXPECT_EQ(rec.busyAtCompaction, std::vector<int16_t>{-1});
    EXPECT_EQ(BusyFlg, 0);
    EXPECT_EQ(W().MousePointer(), vbDefault);
    EXPECT_FALSE(FL_GetPath(kept).empty());
    EXPECT_TRUE(FL_GetPath(gone).empty());
    EXPECT_LT(after, before);
    ASSERT_EQ(box_.Calls().size(), 2u);
    // The reported figure is the catalogue size before less the size after, taken by the test with
    // the same function around the command.
    EXPECT_EQ(box_.Calls()[1].text, ByteSizeText(before - after) + " の情報が整理されました。");
    EXPECT_EQ(box_.Calls()[1].style, platform::vbOKOnly);
}

// Nothing to drop frees nothing: the optimise registers no folders above the files' own (the
// catalogue would grow by them), and a catalogue that still comes out larger is no negative gain.
TEST_F(DataBaseCommands, OptimiseThatDropsNothingReportsNoBytes)
{
    for (const bool grows : {false, true}) {
        // Both rounds share one fixture and the box log keeps growing, so each round looks at its
        // boxes from this offset: 0 in the first round, 2 in the second.
        const size_t shown = box_.Calls().size();
        ASSERT_GE(Folder("deep\\er\\still"), 0);
        const int32_t kept = File("deep\\er\\still\\a.png", "");
        const int32_t folders = DataBase.Folders.Count;
        RecordingPicServices rec(PicServices());
        // The second round registers a folder in the middle of the optimise, so the catalogue ends
        // larger than it began. The difference is then negative and has to be reported as 0 bytes.
        if (grows) rec.duringCompaction = [this] { Folder("made\\meanwhile"); };
        IPicServices* old = SetPicServices(&rec);
        W().mnuDBRestore->trigger();
        SetPicServices(old);
        EXPECT_FALSE(FL_GetPath(kept).empty());
        // The added path has two levels but brings one folder row, so "made" is not registered
        // along with "made\\meanwhile". The optimise itself adds none.
        EXPECT_EQ(DataBase.Folders.Count, folders + (grows ? 1 : 0)) << grows;
        ASSERT_EQ(box_.Calls().size(), shown + 2);
        EXPECT_EQ(box_.Calls()[shown + 1].text, "0 バイト （0 バイト） の情報が整理されました。") << grows;
    }
}

// ---------------------------------------------------------------- memo export

TEST_F(DataBaseCommands, MemoExportWithNothingSelected)
{
    W().mnuToolDBMemoWrite->trigger();
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "ファイルが選択されていません。");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbInformation);
    // The selection is checked before the file name is asked for, so the input box has not been
    // opened.
    EXPECT_TRUE(input_.Calls().empty());
}

TEST_F(DataBaseCommands, MemoExportWritesEachMemoIntoItsFoldersFile)
{
    const int32_t one = Folder("one");
    const int32_t two = Folder("two");
    const int32_t a = File("one\\a.png", "空の色\r\n\r\n二行目");
    const int32_t b = File("one\\b.png", "");
    const int32_t c = File("one\\c.png", "");
    const int32_t d = File("two\\d.png", "");
    const int32_t e = File("two\\e.png", "e memo");
    // An older paragraph of a.png is replaced, another picture's kept.
    x_.Put("one\\Notes.txt", "z.png\r\nkeep me\r\n\r\na.png\r\nold\r\n\r\n");
    Select({one, two}, {a, b, c, d, e});
    // Two names refused, then the confirmed one.
    input_.Answer("a*b");
    input_.Answer("a\\b");
    input_.Answer("Notes.txt");
    // Three box answers: an OK for each refused name, then Yes to the question. The fourth box is
    // the closing report and has no answer queued.
    box_.Answer(platform::vbOK);
    box_.Answer(platform::vbOK);
    box_.Answer(platform::vbYes);
    W().mnuToolDBMemoWrite->trigger();
    ASSERT_EQ(input_.Calls().size(), 3u);
    for (const auto& q : input_.Calls()) {
        EXPECT_EQ(q.title, "メモの書き出し");
        EXPECT_EQ(q.prompt, "メモを書き出すファイル名を入力して下さい。");
        // The question offers the stored name each time it is repeated, not the name just refused.
        EXPECT_EQ(q.defaultText, "Memo.txt");
    }
    const auto& shown = box_.Calls();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, "\"a*b\" はファイル名として使用できません。");
    EXPECT_EQ(shown[0].style, platform::vbExclamation);
    EXPECT_EQ(shown[1].text, "\"a\\b\" はファイル名として使用できません。");
    // The question counts the selected files, five here, while the closing report counts the memos
    // written, two. Files without a memo are passed over and are no failure.
    EXPECT_EQ(shown[2].text, "選択中の 5 個のファイルのメモを同じフォルダの Notes.txt に書き出します。宜しいですか？");
    EXPECT_EQ(shown[2].style, platform::vbYesNo | platform::vbQuestion);
    EXPECT_EQ(shown[3].text, "2 個のメモを書き出しました。");
    EXPECT_EQ(shown[3].style, platform::vbInformation);
    EXPECT_EQ(Settings.MemoOutName, "Notes.txt");
    // A blank line ends a paragraph in this file format, so the empty line inside the memo is
    // written as a line with one space. The paragraph of a.png keeps its place after that of
    // z.png, with only its text replaced.
    EXPECT_EQ(x_.Get("one\\Notes.txt"), platform::EncodeTextFile("z.png\r\nkeep me\r\n\r\na.png\r\n空の色\r\n \r\n二行目\r\n\r\n"));
    EXPECT_EQ(x_.Get("two\\Notes.txt"), "e.png\r\ne memo\r\n\r\n");
    EXPECT_FALSE(x_.Exists("one\\Memo.txt"));
    EXPECT_EQ(W().MousePointer(), vbDefault);
}

TEST_F(DataBaseCommands, MemoExportDeclinedOrCancelledKeepsTheStoredName)
{
    const int32_t one = Folder("one");
    const int32_t a = File("one\\a.png", "memo");
    Select({one}, {a});
    input_.Answer("Notes.txt");
    box_.Answer(platform::vbNo);
    W().mnuToolDBMemoWrite_Click();
    // The entered name goes into the settings only after a Yes, so the No leaves the default in
    // place and no file is made.
    EXPECT_EQ(Settings.MemoOutName, "Memo.txt");
    EXPECT_FALSE(x_.Exists("one\\Notes.txt"));
    ASSERT_EQ(box_.Calls().size(), 1u);
    // An empty answer (the cancel) ends it before any question.
    input_.Answer(std::nullopt);
    W().mnuToolDBMemoWrite_Click();
    EXPECT_EQ(box_.Calls().size(), 1u);
    // Both logs run over the two commands: two names asked for, but still the one question of the
    // first round.
    EXPECT_EQ(input_.Calls().size(), 2u);
}

TEST_F(DataBaseCommands, MemoExportWithoutMemosSaysSo)
{
    const int32_t one = Folder("one");
    const int32_t a = File("one\\a.png", "");
    const int32_t b = File("one\\b.png", "");
    Select({one}, {a, b});
    input_.Answer("Memo.txt");
    box_.Answer(platform::vbYes);
    W().mnuToolDBMemoWrite_Click();
    ASSERT_EQ(box_.Calls().size(), 2u);
    // The question is asked before the memos are looked at, so the user can say Yes and still
    // learn that there was nothing to write. No empty file is left behind.
    EXPECT_EQ(box_.Calls()[1].text, "書き出したメモはありませんでした。");
    EXPECT_EQ(box_.Calls()[1].style, platform::vbInformation);
    EXPECT_FALSE(x_.Exists("one\\Memo.txt"));
}

TEST_F(DataBaseCommands, MemoExportStopsAtTheFirstFailureAndReportsWhatItWrote)
{
    // The second folder lies on a read-only drive.
    MediaDrive r('R', platform::DriveType::Fixed, "RO", 0x5678);
    // The fact is set before Map, so the drive is read-only from the moment it is mapped. The test
    // itself writes through the host path, which is how the pictures still get there.
    r.Facts().readOnly = true;
    r.Map();
    r.Dir("two");
    const int32_t one = Folder("one");
    const int32_t two = AddFolder(r.Win("two"), -1);
    ASSERT_GE(two, 0);
    const int32_t a = File("one\\a.png", "first");
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::gray);
    ASSERT_TRUE(img.save(QString::fromStdString(r.Host("two/e.png"))));
    ASSERT_TRUE(img.save(QString::fromStdString(r.Host("two/f.png"))));
    const int32_t e = FL_AddFile(r.Win("two\\e.png"));
    const int32_t f = FL_AddFile(r.Win("two\\f.png"));
    ASSERT_GE(e, 0);
    ASSERT_GE(f, 0);
    SetMemo(e, "second");
    SetMemo(f, "third");
    Select({one, two}, {a, e, f});
    input_.Answer("Memo.txt");
    box_.Answer(platform::vbYes);
    W().mnuToolDBMemoWrite_Click();
    const auto& shown = box_.Calls();
    // Three boxes: the question, the failure of e.png and the count. f.png lies in the same folder
    // and would fail too; a message for it would make four, so the export stopped at the first.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].text, "e.png のメモの書き出しに失敗しました。");
    EXPECT_EQ(shown[1].style, platform::vbExclamation);
    EXPECT_EQ(shown[2].text, "1 個のメモを書き出しました。");
    EXPECT_EQ(x_.Get("one\\Memo.txt"), "a.png\r\nfirst\r\n\r\n");
    EXPECT_FALSE(r.Exists("two\\Memo.txt"));
}

TEST_F(DataBaseCommands, MemoExportReplacesAFolderFileOncePerRunOfItsFiles)
{
    ASSERT_GE(Folder("one"), 0);
    ASSERT_GE(Folder("two"), 0);
    // In list order (by name): a, b, c of one; d, e of two; f of one again.
    const int32_t a = File("one\\a.png", "A");
    const int32_t b = File("one\\b.png", "B");
    const int32_t c = File("one\\c.png", "C");
    const int32_t d = File("two\\d.png", "D");
    const int32_t e = File("two\\e.png", "E");
    const int32_t f = File("one\\f.png", "F");
    // The syncs of one replacement.
    const uint64_t s0 = platform::host::SyncCount();
    ASSERT_EQ(platform::host::WriteFileAtomic(x_.Host("probe.txt"), "x"), 0);
    const uint64_t perSave = platform::host::SyncCount() - s0;
    ASSERT_GT(perSave, 0u);
    std::string failed;
    const uint64_t s1 = platform::host::SyncCount();
    EXPECT_EQ(fomKavrel::MemoExport({a, b, c, d, e, f}, 6, failed), 6);
    // Three writes for six memos: a, b and c go into one's file together, d and e into two's, then
    // f into one's again. A change of folder ends a run.
    EXPECT_EQ(platform::host::SyncCount() - s1, 3 * perSave);
    // The third write starts from the file the first one left, so a, b and c are still there when
    // f is added.
    EXPECT_EQ(x_.Get("one\\Memo.txt"), "a.png\r\nA\r\n\r\nb.png\r\nB\r\n\r\nc.png\r\nC\r\n\r\nf.png\r\nF\r\n\r\n");
    EXPECT_EQ(x_.Get("two\\Memo.txt"), "d.png\r\nD\r\n\r\ne.png\r\nE\r\n\r\n");
    // The same memos again leave the same files; n counts, not the list's length.
    EXPECT_EQ(fomKavrel::MemoExport({a, b, c, d, e, f}, 2, failed), 2);
    EXPECT_EQ(x_.Get("one\\Memo.txt"), "a.png\r\nA\r\n\r\nb.png\r\nB\r\n\r\nc.png\r\nC\r\n\r\nf.png\r\nF\r\n\r\n");
}

// Another picture's paragraph in another code page keeps its bytes; a memo the file cannot take
// without losing it is refused with a message, after the memos before it were written.
TEST_F(DataBaseCommands, MemoExportKeepsTheOtherParagraphsBytesOrRefuses)
{
    const int32_t one = Folder("one");
    const int32_t a = File("one\\a.png", "写真");
    const int32_t b = File("one\\b.png", "\xF0\x9F\x8C\x85"); // U+1F305 has no CP932 form
    // 0xE9 followed by a space is not valid UTF-8, so this file cannot be taken for UTF-8 text.
    // Its bytes have to be carried over as they are.
    const std::string latin1 = "z.png\r\ncaf\xE9 au lait \xB5\xB6\r\n\r\n";
    x_.Put("one\\Memo.txt", latin1);
    Select({one}, {a, b});
    input_.Answer("Memo.txt");
    box_.Answer(platform::vbYes);
    W().mnuToolDBMemoWrite_Click();
    // The old bytes come first, unchanged, and the new paragraph follows in CP932. It stays on
    // disk although the next memo of the same folder is refused.
    EXPECT_EQ(x_.Get("one\\Memo.txt"), latin1 + "a.png\r\n" + platform::ToCp932("写真") + "\r\n\r\n");
    const auto& shown = box_.Calls();
    // Four boxes: the question, the reason for the refusal, the picture it concerns and the count
    // of memos written before it.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[1].text, x_.Host("one/Memo.txt") +
                                 " には別の文字コードで書かれたメモがあり、このメモを書き加えるとそれらが読めなくなるため、"
                                 "書き込みませんでした。");
    EXPECT_EQ(shown[2].text, "b.png のメモの書き出しに失敗しました。");
    EXPECT_EQ(shown[3].text, "1 個のメモを書き出しました。");
}

TEST_F(DataBaseCommands, MemoExportNeverReplacesAMemoFileItCannotRead)
{
    ASSERT_GE(Folder("one"), 0);
    const int32_t a = File("one\\a.png", "A");
    const int32_t b = File("one\\b.png", "B");
    // A folder bearing the memo file's name exists but cannot be read as a file. The export must
    // fail at the first memo instead of starting a new file, so the picture named is a.png, not
    // b.png.
    x_.Dir("one\\Memo.txt");
    std::string failed;
    EXPECT_EQ(fomKavrel::MemoExport({a, b}, 2, failed), -1);
    EXPECT_EQ(failed, "a.png");
}

TEST_F(DataBaseCommands, MemoExportNeverTakesAPicturesName)
{
    const int32_t one = Folder("one");
    const int32_t a = File("one\\a.png", "memo");
    x_.Put("one\\IMG_0001.JPG", "JPEG bytes");
    Select({one}, {a});
    // The extension decides, whatever its case: photo.png does not exist in the folder and is
    // refused as well. The empty third answer then ends the questions.
    input_.Answer("IMG_0001.JPG");
    input_.Answer("photo.png");
    input_.Answer(std::nullopt);
    W().mnuToolDBMemoWrite_Click();
    ASSERT_EQ(box_.Calls().size(), 2u);
    EXPECT_EQ(box_.Calls()[0].text, "\"IMG_0001.JPG\" はファイル名として使用できません。");
    EXPECT_EQ(box_.Calls()[1].text, "\"photo.png\" はファイル名として使用できません。");
    EXPECT_EQ(x_.Get("one\\IMG_0001.JPG"), "JPEG bytes");
    EXPECT_EQ(Settings.MemoOutName, "Memo.txt");
}

} // namespace
} // namespace mainwin_test
