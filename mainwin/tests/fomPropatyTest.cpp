// The properties window: what it shows of a catalogued file, its attribute boxes on Linux, and
// how many of them the main window and the viewer open.
#include "MainWinTestSupport.h"

#include "BackslashText.h"
#include "DriveTable.h"
#include "FormCommon.h"
#include "HostFile.h"
#include "QtTranslations.h"
#include "XdgFixture.h"
#include "fomCalendarSelect.h"
#include "fomPicViewer.h"
#include "fomPropaty.h"
#include "modDirList.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modPicString.h"
#include "modStdLib.h"
#include "modVolumeCtrl.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include <sys/stat.h>

using namespace mainwin_test;

namespace {

class Propaty : public MainWinTest {
protected:
    // A registered picture file of w x h (JPEG by its name) written at the given local time.
    int32_t File(const std::string& rel, int w, int h, const QDateTime& written = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)))
    {
        Picture(rel, w, h, qRgb(220, 60, 40), qRgb(40, 90, 220));
        platform::host::SetWrittenTime(x_.Host(rel), {written.toSecsSinceEpoch(), 0});
        const int32_t fid = FL_AddFile(x_.Win(rel));
        EXPECT_GE(fid, 0);
        return fid;
    }
    // The newest properties window of the main window.
    fomPropaty* Open(int32_t fid)
    {
        W().OpenPropaty(fid);
        const QList<fomPropaty*> all = W().findChildren<fomPropaty*>(QStringLiteral("fomPropaty"), Qt::FindDirectChildrenOnly);
        EXPECT_FALSE(all.isEmpty());
        return all.isEmpty() ? nullptr : all.back();
    }
    static std::string T(const QLabel* l) { return l->text().toStdString(); }
    static double Ole(int y, int mo, int d, int h, int mi, int s) { return kvdate::OleDateOf(QDate(y, mo, d), h * 3600 + mi * 60 + s); }
    uint32_t Mode(const std::string& rel)
    {
        platform::host::EntryStat st;
        EXPECT_EQ(platform::host::StatPath(x_.Host(rel), st), 0);
        return st.mode & 07777;
    }
    void TearDown() override
    {
        for (fomPropaty* f : W().findChildren<fomPropaty*>()) delete f;
        MainWinTest::TearDown();
    }
};

} // namespace

TEST(PropatyTexts, DatesAndCounts)
{
    const struct {
        double date;
        int32_t mask;
        const char* text;
    } dates[] = {
        {kvdate::OleDateOf(QDate(2024, 3, 5), 7 * 3600 + 8 * 60 + 9), 0, "2024年3月5日 07:08:09"},
        {kvdate::OleDateOf(QDate(2024, 3, 5), 7 * 3600 + 8 * 60 + 9), 1, "2024年3月5日"},
        {kvdate::OleDateOf(QDate(1999, 12, 31), 23 * 3600 + 59 * 60 + 59), 0, "1999年12月31日 23:59:59"},
        {kvdate::OleDateOf(QDate(2026, 11, 20), 0), 0, "2026年11月20日 00:00:00"},
    };
    for (const auto& c : dates) EXPECT_EQ(PropatyDateText(c.date, c.mask), c.text);
    // An unset file time (1601-01-01) is no date; a day later than 1601-01-03 is one.
    EXPECT_LE(kvdate::OleDateOf(QDate(1601, 1, 1), 0), kNoFileTime);
    EXPECT_LE(kvdate::OleDateOf(QDate(1601, 1, 3), 0), kNoFileTime);
    EXPECT_GT(kvdate::OleDateOf(QDate(1601, 1, 4), 0), kNoFileTime);

    const struct {
        int64_t n;
        const char* text;
    } counts[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1024, "1,024"}, {16777216, "16,777,216"},
                  {int64_t{1} << 32, "4,294,967,296"}, {-1234, "-1,234"}};
    for (const auto& c : counts) EXPECT_EQ(PropatyNumberText(c.n), c.text);
}

TEST_F(Propaty, APictureShowsItsThumbnailNumbersDatesAndVolume)
{
    Folder("photos");
    const int32_t fid = File("photos\\a.jpg", 1024, 768);
    FL_PicAnalize(fid);
    FL_SetDate(fid, 2, Ole(2024, 3, 6, 10, 11, 12));
    SetVolumeTitle(GetFolderVID(FL_GetDID(fid)), "Trip");

    fomPropaty* f = Open(fid);
    ASSERT_TRUE(f);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    SaveShot(f, "propaty-picture");
    EXPECT_EQ(f->windowTitle().toStdString(), "a.jpgのプロパティ");
    EXPECT_FALSE(f->isModal());
    EXPECT_EQ(f->parentWidget(), &W());
    // The 64 x 48 thumbnail, centred in the picture area.
    EXPECT_EQ(f->picIcon->geometry(), QRect(8, 16, 64, 48));
    EXPECT_EQ(T(f->lblPicInfo), "幅：1,024  高さ：768  色数：16,777,216 色");
    EXPECT_EQ(T(f->lblPicInfo2), "ﾌｧｲﾙﾀｲﾌﾟ：JPEG イメージ");
    EXPECT_EQ(T(f->lblFileName), "a.jpg");
    EXPECT_EQ(T(f->lblShortName), "a.jpg");
    EXPECT_EQ(T(f->lblVolume), "DATA  <Trip>");
    EXPECT_EQ(f->DeviceIcon, 3);
    EXPECT_FALSE(f->picDriveIcon->Picture().isNull());
    // The host path, as a file manager shows it: whole where it fits the label (a long TMPDIR
    // may not), else fitted.
    const FontTextSurface surface(f->font());
    const std::string folder = FitPathForPeople(&surface, static_cast<float>(f->lblFolder->width()), x_.Win("photos"));
    EXPECT_EQ(T(f->lblFolder), folder);
    if (folder.find("...") == std::string::npos) {
        EXPECT_EQ(folder, x_.Host("photos"));
    }
    FileRec rec;
    ASSERT_EQ(FL_GetRec(rec, fid), 0);
    EXPECT_EQ(T(f->lblFileSize), ByteSizeText(rec.FileSize));
    EXPECT_EQ(T(f->lblDbSize), ByteSizeText(FL_GetDBSize(fid)));

    EXPECT_EQ(T(f->lblUDate), "2024年3月5日 07:08:09");
    FileStatRec st;
    ASSERT_EQ(GetFileStat(x_.Win("photos\\a.jpg"), st), 0);
    EXPECT_EQ(T(f->lblADate), PropatyDateText(st.Accessed, 1));
    // The creation time only where the file system keeps one.
    platform::host::EntryStat sx;
    ASSERT_EQ(platform::host::StatPath(x_.Host("photos\\a.jpg"), sx), 0);
    EXPECT_EQ(T(f->lblCDate), sx.hasBirth ? PropatyDateText(st.Created, 0) : std::string());
    EXPECT_EQ(T(f->lblDbCDate), "2024年3月6日 10:11:12");
    EXPECT_EQ(T(f->lblDbUDate), "2024年3月6日 10:11:12");
    EXPECT_EQ(T(f->lblDbADate), "2024年3月6日 10:11:12");

    EXPECT_FALSE(f->picKeyMark->isVisible());
    EXPECT_FALSE(f->picMemoMark->isVisible());
    EXPECT_TRUE(f->chkReadOnly->isEnabled());
    EXPECT_FALSE(f->chkReadOnly->isChecked());
    for (QCheckBox* b : {f->chkHidden, f->chkArchive, f->chkSystem}) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_FALSE(b->isChecked());
    }
    EXPECT_FALSE(f->cmdExit->isEnabled());
    EXPECT_TRUE(f->cmdProperties->isEnabled());
    EXPECT_TRUE(f->cmdOK->isDefault());
    const std::vector<std::pair<QPushButton*, const char*>> buttons = {
        {f->cmdProperties, "標準情報"}, {f->cmdOK, "OK"}, {f->cmdCancel, "キャンセル"}, {f->cmdExit, "適用"}};
    for (const auto& [b, caption] : buttons) EXPECT_EQ(b->text().toStdString(), caption);
    EXPECT_EQ(f->chkReadOnly->text().toStdString(), "読み取り専用(&R)");
    EXPECT_EQ(f->chkHidden->text().toStdString(), "隠しファイル(&D)");
    EXPECT_EQ(f->chkArchive->text().toStdString(), "アーカイブ(&C)");
    EXPECT_EQ(f->chkSystem->text().toStdString(), "システム");
}

// A picture's type has one name in the window: the program's own name for the type, in both the
// type row and the picture's file type, whether the picture was read or not. A file of no picture
// type is described as the MIME database describes it in Japanese, the programs' language (they
// install Qt's Japanese at start).
TEST_F(Propaty, ATypeHasOneName)
{
    platform::InstallQtTranslations();
    ClearIconCache();
    Folder("photos");
    x_.Put("photos\\notes.txt", "plain words\n");
    const int32_t text = FL_AddFile(x_.Win("photos\\notes.txt"));
    ASSERT_GE(text, 0);
    const struct {
        int32_t fid;
        bool analysed;
        const char* type;
        const char* picType;
        const char* shot;
    } files[] = {
        {File("photos\\a.jpg", 32, 24), true, "JPEG イメージ", "ﾌｧｲﾙﾀｲﾌﾟ：JPEG イメージ", "propaty-type-jpeg"},
        {File("photos\\b.png", 32, 24), true, "PNG イメージ", "ﾌｧｲﾙﾀｲﾌﾟ：PNG イメージ", "propaty-type-png"},
        {File("photos\\c.jpg", 32, 24), false, "JPEG イメージ", "", "propaty-type-unread"},
        {text, false, "平文テキストドキュメント", "", "propaty-type-text"},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.type);
        if (c.analysed) FL_PicAnalize(c.fid);
        fomPropaty* f = Open(c.fid);
        ASSERT_TRUE(f);
        EXPECT_EQ(T(f->lblFileInfo), c.type);
        EXPECT_EQ(T(f->lblPicInfo2), c.picType);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
        SaveShot(f, c.shot);
        f->close();
    }
    platform::RemoveQtTranslations();
    ClearIconCache();
}

TEST_F(Propaty, VolumeTextsAndDriveIconsByDriveType)
{
    using platform::DriveType;
    const struct {
        DriveType type;
        const char* label;
        const char* title;
        const char* text;
        int32_t icon;
    } cases[] = {
        {DriveType::Removable, "", "Trip", "<Trip>", 1},
        {DriveType::CdRom, "DISC", "", "DISC", 0},
        {DriveType::Remote, "share", "家族", "share  <家族>", 2},
        {DriveType::RamDisk, "RAM", "", "RAM", -1},
    };
    char letter = 'Q';
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MediaDrive drive(letter, c.type, c.label, 0x5150u + static_cast<uint32_t>(letter));
        ++letter;
        drive.Dir("d");
        drive.Put("d\a.jpg", "bytes");
        const int32_t fid = FL_AddFile(drive.Win("d\a.jpg"));
        ASSERT_GE(fid, 0);
        SetVolumeTitle(GetFolderVID(FL_GetDID(fid)), c.title);
        fomPropaty* f = Open(fid);
        ASSERT_TRUE(f);
        EXPECT_EQ(T(f->lblVolume), c.text);
        EXPECT_EQ(f->DeviceIcon, c.icon);
        EXPECT_EQ(f->picDriveIcon->Picture().isNull(), c.icon < 0);
        // Not analysed yet: an empty 32 x 32 box at 24, 24 and no picture lines.
        EXPECT_EQ(f->picIcon->geometry(), QRect(24, 24, 32, 32));
        EXPECT_EQ(T(f->lblPicInfo), "");
        EXPECT_EQ(T(f->lblPicInfo2), "");
        f->close();
    }
}

TEST_F(Propaty, AnUnsetFileTimeShowsNoDate)
{
    Folder("old");
    // 1600-06-01: before any time a file can really hold.
    const int32_t fid = File("old\a.jpg", 10, 10, QDateTime(QDate(1600, 6, 1), QTime(0, 0, 0)));
    FileStatRec st;
    ASSERT_EQ(GetFileStat(x_.Win("old\a.jpg"), st), 0);
    if (st.Written > kNoFileTime) GTEST_SKIP() << "the file system keeps no time that early";
    fomPropaty* f = Open(fid);
    ASSERT_TRUE(f);
    EXPECT_EQ(T(f->lblUDate), "");
    // The catalogue's column has no such test.
    FileRec rec;
    ASSERT_EQ(FL_GetRec(rec, fid), 0);
    EXPECT_EQ(T(f->lblDbUDate), PropatyDateText(rec.UpdDate, 0));
}

TEST_F(Propaty, AFileNoTypeReadsShowsItsIconAndTheMarksOfItsMemoAndKeywords)
{
    Folder("docs");
    x_.Put("docs\\note.jpg", "not a picture at all");
    const int32_t fid = FL_AddFile(x_.Win("docs\\note.jpg"));
    FL_PicAnalize(fid);
    ASSERT_EQ(FL_GetPmd(fid), 0);
    const struct {
        const char* memo;
        int32_t keys;
        bool memoMark, keyMark;
    } cases[] = {{"", 0, false, false}, {"旅行のメモ", 0, true, false}, {"", 2, false, true}, {"メモ", 1, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.memo + std::to_string(c.keys));
        FileInfoRec info;
        FL_InitInfo(info);
        info.FID = fid;
        info.FileMemo = c.memo;
        info.KeyCount = c.keys;
        info.KeyIDs.ReDim(static_cast<size_t>(c.keys) + 1);
        for (int32_t k = 0; k < c.keys; ++k) info.KeyIDs[static_cast<size_t>(k)] = k + 1;
        FL_SetInfo(info);
        fomPropaty* f = Open(fid);
        ASSERT_TRUE(f);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
        EXPECT_EQ(f->picMemoMark->isVisible(), c.memoMark);
        EXPECT_EQ(f->picKeyMark->isVisible(), c.keyMark);
        EXPECT_EQ(f->picKeyMark->geometry(), QRect(40, 77, 16, 16));
        EXPECT_EQ(f->picMemoMark->geometry(), QRect(56, 77, 16, 16));
        // The file's icon, 32 x 32 with its corner at 24, 24.
        EXPECT_EQ(f->picIcon->geometry(), QRect(24, 24, 32, 32));
        EXPECT_EQ(T(f->lblPicInfo), "");
        if (c.memoMark && c.keyMark) {
            const QImage shot = SaveShot(f, "propaty-icon-marks");
            // Both marks drew something of their own over the window's colour.
            const QRgb window = f->palette().color(QPalette::Window).rgb();
            bool memoDrawn = false, keyDrawn = false;
            for (int y = 77; y < 93; ++y)
                for (int x = 0; x < 16; ++x) {
                    keyDrawn |= shot.pixel(40 + x, y) != window;
                    memoDrawn |= shot.pixel(56 + x, y) != window;
                }
            EXPECT_TRUE(memoDrawn);
            EXPECT_TRUE(keyDrawn);
        }
        f->close();
    }
}

TEST_F(Propaty, ALargerWorkPictureIsCutFromItsCentre)
{
    fomPropaty f(&W());
    QImage work(100, 80, QImage::Format_RGB32);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) work.setPixel(x, y, qRgb(x * 2, y * 3, 7));
    f.picSum->Move(0, 0, 100, 80);
    f.picSum->SetPicture(work);
    f.ShowWorkPicture();
    EXPECT_EQ(f.picIcon->geometry(), QRect(8, 8, 64, 64));
    EXPECT_EQ(f.picIcon->Picture(), work.copy(18, 8, 64, 64));
    // One side larger, the other smaller.
    f.picSum->Move(0, 0, 90, 20);
    f.picSum->SetPicture(work.copy(0, 0, 90, 20));
    f.ShowWorkPicture();
    EXPECT_EQ(f.picIcon->geometry(), QRect(8, 30, 64, 20));
    EXPECT_EQ(f.picIcon->Picture(), work.copy(13, 0, 64, 20));
}

TEST_F(Propaty, AnAbsentFileShowsWhatTheCatalogueKnows)
{
    Folder("photos");
    const int32_t fid = File("photos\\gone.jpg", 80, 60);
    FileRec rec;
    ASSERT_EQ(FL_GetRec(rec, fid), 0);
    fs::remove(x_.Host("photos\\gone.jpg"));
    fomPropaty* f = Open(fid);
    ASSERT_TRUE(f);
    EXPECT_EQ(T(f->lblShortName), "(不明)");
    EXPECT_EQ(T(f->lblCDate), "(不明)");
    EXPECT_EQ(T(f->lblADate), "(不明)");
    EXPECT_EQ(T(f->lblUDate), PropatyDateText(rec.FileDate, 0));
    EXPECT_EQ(T(f->lblUDate), "2024年3月5日 07:08:09");
    for (QCheckBox* b : {f->chkReadOnly, f->chkHidden, f->chkArchive, f->chkSystem}) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_FALSE(b->isChecked());
    }
    EXPECT_FALSE(f->cmdExit->isEnabled());
    EXPECT_FALSE(f->cmdProperties->isEnabled());
    EXPECT_EQ(f->windowTitle().toStdString(), "gone.jpgのプロパティ");
}

TEST_F(Propaty, AnUnregisteredFileLeavesTheDesignTexts)
{
    fomPropaty* f = Open(987654);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle().toStdString(), "ﾌﾟﾛﾊﾟﾃｨ");
    EXPECT_EQ(T(f->lblFileName), "");
    EXPECT_TRUE(box_.Calls().empty());
}

TEST_F(Propaty, ReadOnlyIsTheWriteBitsAndApplyingKeepsTheRest)
{
    Folder("p");
    File("p\\a.jpg", 20, 20);
    const int32_t fid = FL_FindFile(x_.Win("p\\a.jpg"));
    fs::permissions(x_.Host("p\\a.jpg"), static_cast<fs::perms>(0664));
    fomPropaty* f = Open(fid);
    ASSERT_TRUE(f);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    EXPECT_FALSE(f->chkReadOnly->isChecked());
    EXPECT_FALSE(f->cmdExit->isEnabled()) << "opening ticks without enabling 適用";

    QTest::mouseClick(f->chkReadOnly, Qt::LeftButton);
    EXPECT_TRUE(f->chkReadOnly->isChecked());
    EXPECT_TRUE(f->cmdExit->isEnabled());
    EXPECT_EQ(Mode("p\\a.jpg"), 0664u) << "nothing before 適用";
    QTest::mouseClick(f->cmdExit, Qt::LeftButton);
    EXPECT_EQ(Mode("p\\a.jpg"), 0444u) << "every write bit cleared";
    EXPECT_FALSE(f->cmdExit->isEnabled());
    EXPECT_TRUE(f->isVisible());

    // A new window sees it read-only; unticking and OK sets the owner's write bit alone.
    f->close();
    f = Open(fid);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->chkReadOnly->isChecked());
    QTest::mouseClick(f->chkReadOnly, Qt::LeftButton);
    QPointer<fomPropaty> gone(f);
    QTest::mouseClick(f->cmdOK, Qt::LeftButton);
    EXPECT_EQ(Mode("p\\a.jpg"), 0644u);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull()) << "OK closes the window";

    // Cancel applies nothing pending.
    f = Open(fid);
    QTest::mouseClick(f->chkReadOnly, Qt::LeftButton);
    QTest::mouseClick(f->cmdCancel, Qt::LeftButton);
    EXPECT_EQ(Mode("p\\a.jpg"), 0644u);
}

TEST_F(Propaty, AHiddenFileIsADotFile)
{
    Folder("p");
    x_.Put("p\\.secret.jpg", "x");
    const int32_t fid = FL_AddFile(x_.Win("p\\.secret.jpg"));
    fomPropaty* f = Open(fid);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->chkHidden->isChecked());
    EXPECT_FALSE(f->chkHidden->isEnabled());
    EXPECT_FALSE(f->chkArchive->isChecked());
    EXPECT_FALSE(f->chkSystem->isChecked());
}

TEST_F(Propaty, SeveralWindowsAtOnceFromTheMainWindowAndTheViewer)
{
    Folder("p");
    const int32_t a = File("p\\a.jpg", 20, 20);
    const int32_t b = File("p\\b.jpg", 20, 20);
    fomPropaty* fa = Open(a);
    // The properties command reaches the window through the seam.
    W().Panes()->OpenPropaty(b);
    // The viewer's properties item opens one too.
    PropatyOpener opener = SetViewerPropatyOpener(nullptr);
    ASSERT_TRUE(opener);
    opener(a);
    SetViewerPropatyOpener(opener);
    const QList<fomPropaty*> all = W().findChildren<fomPropaty*>(QStringLiteral("fomPropaty"), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(all.size(), 3);
    for (fomPropaty* f : all) EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(all[0], fa);
    EXPECT_EQ(all[1]->windowTitle().toStdString(), "b.jpgのプロパティ");
    EXPECT_EQ(all[2]->windowTitle().toStdString(), "a.jpgのプロパティ");
    int32_t result = 0;
    auto* direct = new fomPropaty(&W());
    direct->Edit(b, result);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(direct->isVisible());
}

TEST_F(Propaty, CtrlCCopiesTheWholeWorkPictureAndTheGestureShowsTheIDs)
{
    Folder("p");
    const int32_t fid = File("p\\a.jpg", 120, 90);
    FL_PicAnalize(fid);
    fomPropaty* f = Open(fid);
    ASSERT_TRUE(f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(f->chkReadOnly, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(64, 48));
    EXPECT_FALSE(f->chkReadOnly->isChecked());
    EXPECT_TRUE(box_.Calls().empty());

    // Shift + Ctrl + a right double-click on the picture: the catalogue's identifiers.
    QTest::mouseDClick(f->picIcon, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(5, 5));
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, FileIDsText(fid));
    // Without Ctrl: nothing.
    QTest::mouseDClick(f->picIcon, Qt::RightButton, Qt::ShiftModifier, QPoint(5, 5));
    EXPECT_EQ(box_.Calls().size(), 1u);
}

// The window the properties command opens has the keys until it closes: keys as the window
// system delivers them reach it, not the list behind it (the arrows move nothing there, the
// File menu's Alt+F, R opens no second window), and Esc and its buttons close it. Then the pane
// that had the keys has them again.
TEST_F(Propaty, TheCommandsWindowHasTheKeysUntilItClosesThenThePaneHasThemAgain)
{
    const int32_t DID = Folder("p");
    const int32_t a = File("p\\a.jpg", 20, 20);
    File("p\\b.jpg", 20, 20);
    File("p\\c.jpg", 20, 20);
    W().ctlPicList->AddDir(DID);
    const auto windows = [this] {
        return W().findChildren<fomPropaty*>(QStringLiteral("fomPropaty"), Qt::FindDirectChildrenOnly);
    };
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWindow* keys = QGuiApplication::focusWindow();
        ASSERT_NE(keys, nullptr);
        QTest::keyClick(keys, k, m);
    };
    const struct {
        const char* how;
        std::function<void(fomPropaty*)> close;
    } cases[] = {
        {"Esc", [&](fomPropaty*) { key(Qt::Key_Escape); }},
        {"キャンセル", [](fomPropaty* f) { f->cmdCancel->click(); }},
        {"OK", [](fomPropaty* f) { f->cmdOK->click(); }},
        {"Enter", [&](fomPropaty*) { key(Qt::Key_Return); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        W().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
        ASSERT_EQ(W().ctlPicList->CrntSelFID(a), 0);
        QWidget* pane = W().ctlPicList->picPicList;
        pane->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(W().ctlPicList->IsForcus());
        const int32_t crnt = W().ctlPicList->CrntIdx;
        ASSERT_TRUE(W().mnuFilePropaty->isEnabled());
        W().mnuFilePropaty->trigger();
        ASSERT_EQ(windows().size(), 1);
        QPointer<fomPropaty> f = windows().front();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
        // The command's own follow-ups, and those of the activation, are done.
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), f.data());
        QWidget* keysAt = QApplication::focusWidget();
        EXPECT_TRUE(keysAt && (keysAt == f || f->isAncestorOf(keysAt))) << (keysAt ? keysAt->objectName().toStdString() + "/" + keysAt->metaObject()->className() : "none");
        key(Qt::Key_Down);
        key(Qt::Key_Right);
        EXPECT_EQ(W().ctlPicList->CrntIdx, crnt);
        key(Qt::Key_F, Qt::AltModifier);
        key(Qt::Key_R);
        QApplication::processEvents();
        EXPECT_EQ(windows().size(), 1);
        EXPECT_EQ(QApplication::activeWindow(), f.data());

        c.close(f);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(f.isNull());
        EXPECT_TRUE(windows().isEmpty());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), pane);
        EXPECT_TRUE(W().ctlPicList->IsForcus());
        // The keys move the list again.
        key(Qt::Key_Right);
        EXPECT_NE(W().ctlPicList->CrntIdx, crnt);
    }
}

// The forms' face draws U+005C as a yen sign: the name line of the window, and the status line
// of the main window naming the current file, draw a backslash of the name as one, their texts
// keeping the real backslash.
TEST_F(Propaty, ABackslashOfTheNameIsDrawnAsABackslash)
{
    const int32_t DID = Folder("p");
    // The file under its host name, a real backslash in it.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(qRgb(40, 90, 220));
    ASSERT_TRUE(picture.save(QString::fromStdString(x_.Host("p") + "/back\\slash.jpg"), "JPG"));
    const int32_t fid = FL_AddFile(x_.Win("p\\" + platform::HostNameToWin("back\\slash.jpg")));
    ASSERT_GE(fid, 0);
    EXPECT_TRUE(IsFIDExist(fid));
    FL_PicAnalize(fid);
    fomPropaty* f = Open(fid);
    ASSERT_TRUE(f);
    EXPECT_EQ(T(f->lblFileName), "back\\slash.jpg");
    EXPECT_EQ(f->windowTitle().toStdString(), "back\\slash.jpgのプロパティ");
    f->grab().save(ShotPath("fomPropaty-backslash"));
    auto* name = dynamic_cast<kvtext::NameLabel*>(f->lblFileName);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->LastBackslashes(), 1);

    W().ctlPicList->AddDir(DID);
    W().ctlPicList->SetCrntFID(fid);
    auto* status = dynamic_cast<kvtext::NameLabel*>(W().lblStatus[1]);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text().toStdString(), " back\\slash.jpg");
    // The main window draws in the desktop's face, which may draw a yen sign or a backslash.
    for (const QFont& face : {kvform::GothicFont(9), QFont(kvtext::BackslashFamily(), 9)}) {
        SCOPED_TRACE(face.family().toStdString());
        status->setFont(face);
        const QImage shot = W().grab().toImage();
        const bool apart = kvtext::NeedsBackslashFace(face);
        EXPECT_EQ(status->LastBackslashes(), apart ? 1 : 0);
        if (apart) shot.save(ShotPath("fomKavrel-backslash"));
    }
}
