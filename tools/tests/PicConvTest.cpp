// The batch conversion dialog on pictures of test drive X:: formats read back, the existing-
// target policies, the sources' fate, the progress captions, cancelling and the stored options.
#include "PicListTestSupport.h"

#include "Bmp256.h"
#include "HostFaults.h"
#include "HostFile.h"
#include "LibraryBinding.h"
#include "SystemServices.h"
#include "TiffSubset.h"
#include "XdgFixture.h"
#include "fomPicConv.h"
#include "modSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>

namespace {

namespace fs = std::filesystem;
using Options = fomPicConv::ConvOptions;

// Each test starts with the initial conversion settings and an empty folder c on the test drive.
// The helpers make source pictures there and read back what a run left in the folder and in the
// trash. Most tests call ConvertFiles directly with options from Opt; the others press the
// dialog's buttons and take the options from Settings.PicConv.
class PicConvTest : public piclist_test::PicListTest {
protected:
    void SetUp() override
    {
        PicListTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure is
        // checked here before the drive is used.
        if (HasFatalFailure()) return;
        InitPicConvSettings(Settings.PicConv);
        Folder("c");
    }

    // An analysed picture c\<name> (saved by its extension; ".JPG" as JPEG).
    int32_t Pic(const std::string& name, int w = 24, int h = 16)
    {
        QImage img(w, h, QImage::Format_RGB32);
        // For the default 24 x 16 the values reach 230 and 225, so they fit a byte and the pixels
        // differ from one another. Larger sizes would pass 255 and wrap in qRgb.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 10, y * 15, 128));
        const std::string ext = name.substr(name.rfind('.') + 1);
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
        // With nullptr Qt picks the format from the extension.
        EXPECT_TRUE(img.save(QString::fromStdString(x_.Host("c/" + name)), QByteArray::fromStdString(ext).toUpper() == "JPG" ? "JPG" : nullptr));
        const int32_t FID = Reg("c\\" + name);
        // The analysis gives the file its picture information; a registered file without it is
        // passed over by a conversion.
        Analyse(FID);
        return FID;
    }
    std::set<std::string> OnDisk() const
    {
        // Folders are listed as well as files, which the test with a folder named b.jpg relies on.
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(x_.Host("c"))) names.insert(e.path().filename().string());
        return names;
    }
    static bool InTrash(const std::string& name)
    {
        // Looks by name in the trash under XDG_DATA_HOME and says false when the variable is not
        // set. A file left by an earlier case would count too, so tests that reuse names empty the
        // trash first.
        const std::optional<std::string> data = platform::host::GetEnv("XDG_DATA_HOME");
        return data && fs::exists(*data + "/Trash/files/" + name);
    }
    std::string Bytes(const std::string& name) const
    {
        // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty
        // string.
        std::ifstream in(x_.Host("c/" + name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static Options Opt(int format, int value, int policy, int srcMode, bool progressive = false)
    {
        // Formats are 0 BMP, 1 JPEG, 2 PNG and 3 TIFF. The value is the quality for JPEG; for the
        // others 0 means 24 bits and 1 means 8 bits. The policy for an existing target is 0 skip,
        // 1 numbered name, 2 old file to the trash, 3 replace. The source mode is 0 keep, 1 trash,
        // 2 delete.
        Options o;
        o.format = format;
        o.value = value;
        o.policy = policy;
        o.srcMode = srcMode;
        o.progressive = progressive;
        return o;
    }
};

TEST_F(PicConvTest, OpeningShowsTheSetAndTheStoredOptions)
{
    const int32_t a = Pic("a.png");
    const int32_t b = Pic("b.png");
    Settings.PicConv.PicType = 1;
    Settings.PicConv.JpgQualty = 73;
    fomPicConv d;
    d.Prepare({a, b}, 2, {}, 0);
    EXPECT_EQ(d.cboSrcFile->currentIndex(), 0);
    EXPECT_EQ(d.lblSrcFileNum->text().toStdString(), "2 個のファイル");
    EXPECT_EQ(d.windowTitle().toStdString(), "画像の一括変換");
    // The dialog has not been shown, so isVisible would be false for both frames. isVisibleTo
    // tells what would appear once it is shown.
    EXPECT_TRUE(d.frmQualty[1]->isVisibleTo(&d));
    EXPECT_FALSE(d.frmQualty[0]->isVisibleTo(&d));
    EXPECT_EQ(d.lblQualty->text().toStdString(), "73 ％");
    // 73 equals none of the preset qualities, so no preset button may be marked.
    for (QRadioButton* preset : d.optQualty) EXPECT_FALSE(preset->isChecked());
    d.optQualty[2]->click();
    EXPECT_EQ(d.hscQualty->value(), 95);
    EXPECT_EQ(d.JpegQualty(), 95);
    EXPECT_TRUE(d.optQualty[2]->isChecked());
    // One step down from 95 gives 94, which must also clear the mark of the preset that was just
    // clicked.
    QTest::keyClick(d.hscQualty, Qt::Key_Left);
    EXPECT_EQ(d.lblQualty->text().toStdString(), "94 ％");
    EXPECT_FALSE(d.optQualty[2]->isChecked());

    fomPicConv selected;
    // With one of the two files selected, the dialog opens on the second entry of the list and
    // counts the selection alone.
    selected.Prepare({a, b}, 2, {b}, 1);
    EXPECT_EQ(selected.cboSrcFile->currentIndex(), 1);
    EXPECT_EQ(selected.lblSrcFileNum->text().toStdString(), "1 個のファイル");
}

TEST_F(PicConvTest, FormatsAreReadBackInTheirDepth)
{
    struct Case {
        Options o;
        const char* ext;
        int bits; // the depth read back
    };
    // Both depths of the three lossless formats, and JPEG both baseline and progressive.
    const std::vector<Case> cases{
        {Opt(0, 0, 0, 0), "bmp", 24}, {Opt(0, 1, 0, 0), "bmp", 8}, {Opt(1, 80, 0, 0), "jpg", 24},
        {Opt(1, 60, 0, 0, true), "jpg", 24}, {Opt(2, 0, 0, 0), "png", 24}, {Opt(2, 1, 0, 0), "png", 8},
        {Opt(3, 0, 0, 0), "tif", 24}, {Opt(3, 1, 0, 0), "tif", 8},
    };
    fomPicConv d;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + std::to_string(c.o.value));
        // The folder is emptied for each case: under policy 0 a target left by the case before
        // would make the run skip the file.
        fs::remove_all(x_.Host("c"));
        fs::create_directories(x_.Host("c"));
        const int32_t FID = Pic("s.png"); // a PNG target exists already: it gets a numbered name
        Options o = c.o;
        // Converting s.png to PNG aims at the source's own name. Policy 0 would skip it, so that
        // format uses policy 1 and the result is "s (1).png".
        o.policy = c.o.format == 2 ? 1 : 0;
        d.Prepare({FID}, 1, {}, 0);
        ASSERT_EQ(d.ConvertFiles({FID}, 1, o), 1);
        const std::string out = c.o.format == 2 ? "s (1).png" : std::string("s.") + c.ext;
        ASSERT_TRUE(fs::exists(x_.Host("c/" + out))) << out;
        // QImageReader reads TIFF only where a plugin for it is installed, so the size and depth
        // come from the program's own reader.
        if (c.o.format == 3) {
            int32_t w = 0, h = 0, bits = 0;
            ASSERT_EQ(TiffFileInfo(x_.Win("c\\" + out), w, h, bits), 0);
            EXPECT_EQ(w, 24);
            EXPECT_EQ(h, 16);
            EXPECT_EQ(bits, c.bits);
        } else {
            QImageReader reader(QString::fromStdString(x_.Host("c/" + out)));
            const QImage img = reader.read();
            ASSERT_FALSE(img.isNull());
            EXPECT_EQ(img.size(), QSize(24, 16));
            // An indexed image counts as 8 bits and every other format as 24.
            EXPECT_EQ(img.format() == QImage::Format_Indexed8 ? 8 : 24, c.bits);
        }
        if (c.o.format == 1) {
            // A progressive JPEG starts its frame with SOF2, a baseline one with SOF0.
            const std::string bytes = Bytes(out);
            // In the coded picture data a byte 0xFF is followed by zero or a restart marker, so
            // that data cannot contain this pair by chance.
            EXPECT_EQ(bytes.find("\xFF\xC2") != std::string::npos, c.o.progressive);
        }
        EXPECT_TRUE(fs::exists(x_.Host("c/s.png"))); // source handling 0 keeps it
    }
}

TEST_F(PicConvTest, ExistingTargetsAndSources)
{
    // The set after holds the whole folder content when the run is over. oldInTrash is true
    // whether a.jpg went there as the source or as the replaced target, because here they are one
    // file.
    struct Case {
        const char* what;
        int policy, srcMode;
        std::set<std::string> after;
        bool oldInTrash;
        int converted;
    };
    // The source a.jpg is converted to a.jpg, so the target is taken from the start. Under
    // policies 2 and 3 the new picture sits where the source was, and deleting or trashing sources
    // afterwards must not remove it.
    const std::vector<Case> cases{
        {"numbered, trash source", 1, 1, {"a (1).jpg"}, true, 1},
        {"numbered, delete source", 1, 2, {"a (1).jpg"}, false, 1},
        {"numbered, keep source", 1, 0, {"a.jpg", "a (1).jpg"}, false, 1},
        {"skip", 0, 2, {"a.jpg"}, false, 0},
        {"recycle the old, delete sources", 2, 2, {"a.jpg"}, true, 1},
        {"recycle the old, trash sources", 2, 1, {"a.jpg"}, true, 1},
        {"replace the old, delete sources", 3, 2, {"a.jpg"}, false, 1},
        {"replace the old, keep sources", 3, 0, {"a.jpg"}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(x_.Host("c"));
        fs::create_directories(x_.Host("c"));
        // Earlier cases may have put an a.jpg in the trash, which InTrash would take for this
        // case's.
        if (const auto data = platform::host::GetEnv("XDG_DATA_HOME")) fs::remove_all(*data + "/Trash");
        const int32_t FID = Pic("a.jpg");
        const std::string before = Bytes("a.jpg");
        fomPicConv d;
        d.Prepare({FID}, 1, {}, 0);
        // The low quality of 30 makes the new file's bytes differ from the source, so a replaced
        // file can be told from an untouched one.
        EXPECT_EQ(d.ConvertFiles({FID}, 1, Opt(1, 30, c.policy, c.srcMode)), c.converted);
        EXPECT_EQ(OnDisk(), c.after);
        EXPECT_EQ(InTrash("a.jpg"), c.oldInTrash);
        if (c.policy >= 2) {
            EXPECT_NE(Bytes("a.jpg"), before); // the new picture took the place
        }
        if (c.policy == 0) {
            EXPECT_EQ(Bytes("a.jpg"), before);
        }
    }
}

TEST_F(PicConvTest, NothingWrittenThisRunAndNoFolderIsEverReplaced)
{
    // a.bmp and a.png both aim at a.jpg, while b.png aims at a name that a folder holds.
    const int32_t bmp = Pic("a.bmp");
    const int32_t png = Pic("a.png");
    fs::create_directories(x_.Host("c/b.jpg"));
    const int32_t b = Pic("b.png");
    for (const int policy : {2, 3}) {
        SCOPED_TRACE(policy);
        fs::remove(x_.Host("c/a.jpg"));
        fomPicConv d;
        d.Prepare({bmp, png, b}, 3, {}, 0);
        // One of three is converted. a.bmp takes a.jpg, a.png may not replace what this run has
        // just written, and the folder b.jpg stays under both replacing policies.
        EXPECT_EQ(d.ConvertFiles({bmp, png, b}, 3, Opt(1, 80, policy, 0)), 1);
        EXPECT_TRUE(fs::is_directory(x_.Host("c/b.jpg")));
    }
    // The later a.png was not converted, so its source stays even when sources are deleted.
    fs::remove(x_.Host("c/a.jpg"));
    fomPicConv d;
    d.Prepare({bmp, png}, 2, {}, 0);
    // Source mode 2 deletes a.bmp, the one source that was converted. b.jpg and b.png are not part
    // of this run and are still there.
    EXPECT_EQ(d.ConvertFiles({bmp, png}, 2, Opt(1, 80, 3, 2)), 1);
    EXPECT_EQ(OnDisk(), (std::set<std::string>{"a.jpg", "a.png", "b.jpg", "b.png"}));
}

TEST_F(PicConvTest, AnUpperCaseExtensionGetsANewFileAndLosesTheOld)
{
    const int32_t FID = Pic("a.JPG");
    fomPicConv d;
    d.Prepare({FID}, 1, {}, 0);
    // On the host a.JPG and a.jpg are two names, so policy 0 finds the target free. Deleting the
    // source then removes a.JPG and leaves the new picture.
    EXPECT_EQ(d.ConvertFiles({FID}, 1, Opt(1, 80, 0, 2)), 1);
    EXPECT_EQ(OnDisk(), std::set<std::string>{"a.jpg"});
}

TEST_F(PicConvTest, FilesThatCannotBeConvertedArePassedOver)
{
    const int32_t fine = Pic("fine.png");
    const int32_t reduced = Pic("r.bmp");
    std::ofstream(x_.Host("c/plain.txt")) << "text";
    const int32_t plain = Reg("c\\plain.txt"); // no picture information
    const int32_t gone = Pic("gone.png");
    fs::remove(x_.Host("c/gone.png"));
    fomPicConv d;
    // The set given here is empty; ConvertFiles works on the list passed to it.
    d.Prepare({}, 0, {}, 0);
    int calls = 0;
    // The lambda captures nothing and reaches the count through a static pointer. The pointer is
    // set again on each run of the test, since it refers to a local variable.
    static int* counter = nullptr;
    counter = &calls;
    d.SetReducer([](DibHandle dib) -> DibHandle {
        ++*counter;
        // A reducer that returns 0 has failed. This happens for r.bmp, which then gets no PNG.
        return *counter == 2 ? 0 : KAVREL(PicIO_Bmp256)(dib); // the second reduction fails
    });
    // Only fine.png is converted. Its own name is taken, so policy 1 writes "fine (1).png". The
    // text file and the missing picture do not reach the reducer, which leaves the count at 2.
    EXPECT_EQ(d.ConvertFiles({fine, reduced, plain, gone}, 4, Opt(2, 1, 1, 0)), 1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(OnDisk(), (std::set<std::string>{"fine.png", "fine (1).png", "r.bmp", "plain.txt"}));
    // Files passed over for these reasons are not reported, unlike those the disk refuses.
    EXPECT_TRUE(box_.Calls().empty());
}

// A disk that refuses the new pictures: a read-only volume (the drive table's flag) or a full
// one (the writer's ENOSPC). The files refused are named with the disk's reason, their
// sources stay whatever the source handling says, and only the others count.
TEST_F(PicConvTest, FilesTheDiskRefusesAreNamedWithItsReasonAndKeepTheirSources)
{
    // A case uses either the read-only flag or one injected failure, where step and error say at
    // which stage of the save it happens and with which errno. The refused names are listed in the
    // order of the run.
    struct Case {
        const char* what;
        int format, srcMode;
        bool readOnly;
        platform::host::SaveStep step; // the writer's failure, once
        int error;
        int converted;
        std::vector<std::string> refused;
        const char* reason;
        std::set<std::string> after;
    };
    using Step = platform::host::SaveStep;
    // The injected failure is used up by the first save, so a.bmp is refused and the other two are
    // converted. A read-only volume refuses all three. A full disk and an exceeded quota share one
    // text.
    const std::vector<Case> cases{
        {"read-only volume, JPEG, delete sources", 1, 2, true, Step::None, 0, 0, {"a.bmp", "b.bmp", "c.bmp"},
         "書き込みできません。", {"a.bmp", "b.bmp", "c.bmp"}},
        {"read-only volume, PNG, keep sources", 2, 0, true, Step::None, 0, 0, {"a.bmp", "b.bmp", "c.bmp"},
         "書き込みできません。", {"a.bmp", "b.bmp", "c.bmp"}},
        {"full disk while writing, TIFF, delete sources", 3, 2, false, Step::Write, ENOSPC, 2, {"a.bmp"},
         "ディスクの空き容量が不足しています。", {"a.bmp", "b.tif", "c.tif"}},
        {"full disk at the sync, TIFF, trash sources", 3, 1, false, Step::Sync, ENOSPC, 2, {"a.bmp"},
         "ディスクの空き容量が不足しています。", {"a.bmp", "b.tif", "c.tif"}},
        {"quota at the creation, TIFF, delete sources", 3, 2, false, Step::Create, EDQUOT, 2, {"a.bmp"},
         "ディスクの空き容量が不足しています。", {"a.bmp", "b.tif", "c.tif"}},
        {"device error, TIFF, delete sources", 3, 2, false, Step::Rename, EIO, 2, {"a.bmp"},
         "デバイス I/O エラーです。", {"a.bmp", "b.tif", "c.tif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(x_.Host("c"));
        fs::create_directories(x_.Host("c"));
        if (const auto data = platform::host::GetEnv("XDG_DATA_HOME")) fs::remove_all(*data + "/Trash");
        const std::vector<int32_t> FIDs{Pic("a.bmp"), Pic("b.bmp"), Pic("c.bmp")};
        // A new scripted box, so that the calls counted below belong to this case alone.
        box_ = platform::ScriptedMessageBox();
        // The pictures are made before the volume turns read-only.
        x_.Facts().readOnly = c.readOnly;
        x_.Map();
        if (c.step != Step::None) platform::host::FailNextSave(c.step, c.error);
        fomPicConv d;
        d.Prepare(FIDs, 3, {}, 0);
        const int32_t converted = d.ConvertFiles(FIDs, 3, Opt(c.format, 0, 0, c.srcMode));
        // The failure is disarmed and the volume made writable again before the checks, because a
        // failing ASSERT below would leave the test and skip this.
        platform::host::FailNextSave(Step::None, 0);
        x_.Facts().readOnly = false;
        x_.Map();
        EXPECT_EQ(converted, c.converted);
        EXPECT_EQ(OnDisk(), c.after);
        std::vector<fomPicConv::NotConverted> refused;
        for (const std::string& name : c.refused) refused.push_back({name, c.reason});
        EXPECT_EQ(d.NotConvertedFiles(), refused);
        ASSERT_EQ(box_.Calls().size(), 1u);
        // The expected text comes from the same function the dialog is compared with, so this
        // shows the right list and source mode were passed. The wording itself has its own test.
        EXPECT_EQ(box_.Calls()[0].text, fomPicConv::NotConvertedMessage(refused, c.srcMode));
        for (const std::string& name : c.refused) EXPECT_NE(box_.Calls()[0].text.find(name + " : " + c.reason), std::string::npos);
        EXPECT_EQ(box_.Calls()[0].style, platform::vbOKOnly | platform::vbExclamation);
        EXPECT_EQ(box_.Calls()[0].title, "画像の一括変換");
        // A refused file's source never went to the trash.
        for (const std::string& name : c.refused) EXPECT_FALSE(InTrash(name));
        // b.bmp reaches the trash only in the case that trashes sources and converts it.
        EXPECT_EQ(InTrash("b.bmp"), c.srcMode == 1 && c.converted > 0);
    }
}

TEST_F(PicConvTest, TheMessageAboutRefusedFiles)
{
    using NC = fomPicConv::NotConverted;
    // With source mode 0 the message does not say that the sources were left in place. With mode
    // 2, as in the next check, that line is added.
    EXPECT_EQ(fomPicConv::NotConvertedMessage({{"a.bmp", "書き込みできません。"}, {"b:1.bmp", "書き込みできません。"}}, 0),
              "次の 2 個のファイルは変換できませんでした。\r\n\r\na.bmp : 書き込みできません。\r\nb:1.bmp : 書き込みできません。");
    EXPECT_EQ(fomPicConv::NotConvertedMessage({{"a.bmp", "ディスクの空き容量が不足しています。"}}, 2),
              "次の 1 個のファイルは変換できませんでした。\r\nこれらの変換元のファイルはそのまま残してあります。\r\n\r\n"
              "a.bmp : ディスクの空き容量が不足しています。");
    // A long list names the first ten and counts the rest.
    std::vector<NC> many;
    // Twelve names, p0 to p11: the message ends its list at p9 and counts the last two.
    for (int i = 0; i < 12; ++i) many.push_back({"p" + std::to_string(i) + ".png", "書き込みできません。"});
    const std::string text = fomPicConv::NotConvertedMessage(many, 1);
    EXPECT_NE(text.find("p9.png : "), std::string::npos);
    EXPECT_EQ(text.find("p10.png"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\r\nほか 2 個"));
    struct Case {
        int error;
        const char* text;
    };
    // Two errno values can share a text, as EROFS and EACCES do. Error 0, where no reason is
    // known, gives the general text.
    for (const Case& c : {Case{EROFS, "書き込みできません。"}, Case{EACCES, "書き込みできません。"},
                          Case{ENOSPC, "ディスクの空き容量が不足しています。"}, Case{ENOENT, "パスが見つかりません。"},
                          Case{EIO, "デバイス I/O エラーです。"}, Case{ENAMETOOLONG, "パス/ファイル アクセス エラーです。"},
                          Case{0, "ファイルの書き込みに失敗しました。"}})
        EXPECT_EQ(fomPicConv::NotConvertedReason(c.error), c.text) << c.error;
}

// The whole run from the dialog on a read-only volume: the real message box, looked at, then
// the dialog closes as after any run.
TEST_F(PicConvTest, ARunOnAReadOnlyVolumeShowsTheMessage)
{
    const std::vector<int32_t> FIDs{Pic("a.bmp"), Pic("b.bmp")};
    Settings.PicConv.PicType = 1;
    Settings.PicConv.KillMode = 2;
    fomPicConv d;
    d.Prepare(FIDs, 2, {}, 0);
    d.show();
    SaveShot(&d, "fomPicConv-readonly");
    x_.Facts().readOnly = true;
    x_.Map();
    platform::QtMessageBox real;
    // The call returns the service used so far, which is put back below before the local one goes
    // out of scope.
    platform::MessageBoxService* const scripted = platform::SetMessageBoxService(&real);
    std::string shown;
    // The run yields while it converts: the box is looked for until it is there.
    QTimer watch;
    // cmdExit_Click does not return until the box is answered, so the answer has to come from a
    // timer started before it. The timer stops as soon as the box is found, so that events handled
    // during the screenshot do not enter this code again.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        watch.stop();
        shown = box->text().toStdString();
        SaveShot(box, "fomPicConv-notconverted");
        box->buttons().front()->click();
    });
    watch.start(0);
    d.cmdExit_Click();
    watch.stop();
    platform::SetMessageBoxService(scripted);
    x_.Facts().readOnly = false;
    x_.Map();
    EXPECT_EQ(shown, "次の 2 個のファイルは変換できませんでした。\r\nこれらの変換元のファイルはそのまま残してあります。\r\n\r\n"
                     "a.bmp : 書き込みできません。\r\nb.bmp : 書き込みできません。");
    // A run in which no file could be written still ends with 0; -1 is kept for a dialog that did
    // not run.
    EXPECT_EQ(d.Result(), 0);
    EXPECT_EQ(OnDisk(), (std::set<std::string>{"a.bmp", "b.bmp"}));
}

TEST_F(PicConvTest, CaptionsFollowTheRunAndCancelStopsBeforeTheNextFile)
{
    const std::vector<int32_t> FIDs{Pic("x.bmp"), Pic("y.bmp"), Pic("z.bmp")};
    // Sources are to be deleted, so the test can see that a cancelled run leaves them alone.
    Settings.PicConv.KillMode = 2;
    Settings.PicConv.PicType = 2;
    fomPicConv d;
    d.Prepare(FIDs, 3, {}, 0);
    d.show();
    std::vector<std::string> captions;
    QObject::connect(&d, &QWidget::windowTitleChanged, [&](const QString& t) {
        captions.push_back(t.toStdString());
        // The caption for the second file is set before that file is converted, so a click at this
        // moment leaves y.bmp unconverted.
        if (t.contains(QString::fromUtf8("(2／3)"))) {
            EXPECT_FALSE(d.cmdExit->isEnabled());
            EXPECT_TRUE(d.cmdCancel->isEnabled());
            QTest::mouseClick(d.cmdCancel, Qt::LeftButton); // the yield before file 2 sees it
        }
    });
    QTest::mouseClick(d.cmdExit, Qt::LeftButton);
    // A run cancelled halfway also gives 0. Its captions go straight back to the plain title: the
    // handling of the sources is left out, so even x.bmp, already converted, stays.
    EXPECT_EQ(d.Result(), 0);
    EXPECT_EQ(captions, (std::vector<std::string>{"画像の一括変換  変換中(1／3) - x.bmp", "画像の一括変換  変換中(2／3) - y.bmp",
                                                  "画像の一括変換"}));
    // The first file was converted; no source was deleted; the options were stored.
    EXPECT_EQ(OnDisk(), (std::set<std::string>{"x.bmp", "x.png", "y.bmp", "z.bmp"}));
    EXPECT_EQ(Settings.PicConv.KillMode, 2);
    EXPECT_FALSE(d.isVisible());

    // A whole run: the last captions are the handling of the sources and the plain title.
    captions.clear();
    // This dialog takes its options from the same settings, where KillMode is still 2, so y.bmp is
    // deleted after its conversion.
    fomPicConv all;
    all.Prepare({FIDs[1]}, 1, {}, 0);
    QObject::connect(&all, &QWidget::windowTitleChanged, [&](const QString& t) { captions.push_back(t.toStdString()); });
    all.cmdExit_Click();
    EXPECT_EQ(captions, (std::vector<std::string>{"画像の一括変換  変換中(1／1) - y.bmp", "画像の一括変換  後処理中", "画像の一括変換"}));
    EXPECT_FALSE(fs::exists(x_.Host("c/y.bmp")));
}

TEST_F(PicConvTest, ClosingTheWindowDuringARunCancelsIt)
{
    const std::vector<int32_t> FIDs{Pic("x.bmp"), Pic("y.bmp")};
    Settings.PicConv.PicType = 2;
    fomPicConv d;
    d.Prepare(FIDs, 2, {}, 0);
    d.show();
    QObject::connect(&d, &QWidget::windowTitleChanged, [&](const QString& t) {
        // Closing at the first caption comes before anything is written, so the folder ends with
        // just its two sources.
        if (t.contains(QString::fromUtf8("(1／2)"))) d.close();
    });
    d.cmdExit_Click();
    EXPECT_EQ(d.Result(), 0);
    EXPECT_EQ(OnDisk(), (std::set<std::string>{"x.bmp", "y.bmp"}));
}

TEST_F(PicConvTest, OnlyTheChosenFormatsValueIsStored)
{
    const int32_t FID = Pic("a.bmp");
    PicConvSettingsRec& s = Settings.PicConv;
    s.JpgQualty = 70;
    s.PicType = 3;
    fomPicConv d;
    d.Prepare({FID}, 1, {}, 0);
    d.optTiffDepth[1]->setChecked(true);
    // The quality is changed although TIFF is the chosen format. The stored value must stay at 70
    // while the TIFF depth is taken over.
    d.SetJpegQualty(20);
    d.optSameMode[1]->setChecked(true);
    d.optSrcMode[0]->setChecked(true);
    d.cmdExit_Click();
    EXPECT_EQ(d.Result(), 0);
    EXPECT_EQ(s.PicType, 3);
    EXPECT_EQ(s.TiffDepth, 1);
    EXPECT_EQ(s.JpgQualty, 70);
    EXPECT_EQ(s.SameMode, 1);
    EXPECT_TRUE(fs::exists(x_.Host("c/a.tif")));

    // Cancelled from the idle dialog: nothing stored, -1.
    const PicConvSettingsRec before = s;
    int32_t result = 99;
    // Queued before the modal call and run by the dialog's own event loop, since ShowPicConvDialog
    // returns only after the dialog has closed.
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<fomPicConv*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        SaveShot(dialog, "fomPicConv");
        dialog->SetJpegQualty(10);
        QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
    });
    result = ShowPicConvDialog(nullptr, {FID}, 1, {}, 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(s, before);
}

TEST_F(PicConvTest, AnEmptySetIsRefused)
{
    fomPicConv d;
    d.Prepare({}, 0, {}, 0);
    // The check for an empty set comes before any run, so the result is -1 and not 0.
    d.cmdExit_Click();
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "ファイルが選択されていません。");
    EXPECT_EQ(d.Result(), -1);
}

} // namespace
