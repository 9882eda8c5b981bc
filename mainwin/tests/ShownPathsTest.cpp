// What a person reads and copies names files by their host paths, as a terminal or a file
// manager names them: no window shows the programs' drive-letter form, and the folder label's
// copy puts the host path on the clipboard.
#include "MainWinTestSupport.h"

#include "ShownTexts.h"
#include "XdgFixture.h"
#include "fomPicViewer.h"
#include "fomPropaty.h"
#include "DriveTable.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modVolumeCtrl.h"
#include "modPicString.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>

#include <fstream>
#include <functional>
#include <optional>

using namespace mainwin_test;

namespace {

class ShownPaths : public MainWinTest {
protected:
    void SetUp() override
    {
        MainWinTest::SetUp();
        if (HasFatalFailure()) return;
        W().ExecPopupMenu = [](QMenu*, const QPoint&) {};
        did_ = Folder("写真");
        Picture("写真\\a.png", 40, 30, qRgb(200, 0, 0), qRgb(0, 0, 200));
        fid_ = FL_AddFile(x_.Win("写真\\a.png"));
        ASSERT_GE(fid_, 0);
    }
    void TearDown() override
    {
        viewer_.reset();
        for (fomPropaty* f : W().findChildren<fomPropaty*>()) delete f;
        MainWinTest::TearDown();
    }

    // The main window with the picture's folder open in the list and the picture current.
    QWidget* MainWindow()
    {
        emit W().ctlFolderList->Click(did_, true);
        W().ctlPicList->SetCrntFID(fid_);
        QApplication::processEvents();
        return &W();
    }
    QWidget* Viewer()
    {
        viewer_ = std::make_unique<fomPicViewer>();
        viewer_->View(x_.Win("写真\\a.png"));
        return viewer_.get();
    }
    QWidget* Properties()
    {
        W().OpenPropaty(fid_);
        const QList<fomPropaty*> all = W().findChildren<fomPropaty*>(QStringLiteral("fomPropaty"), Qt::FindDirectChildrenOnly);
        return all.isEmpty() ? nullptr : all.back();
    }

    int32_t did_ = -1, fid_ = -1;
    std::unique_ptr<fomPicViewer> viewer_;
};

bool AnyHolds(const std::vector<std::string>& texts, const std::string& part)
{
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

} // namespace

TEST(ShownTextsSupport, DriveLetterPathsAreFoundWhereverTheyStand)
{
    const struct {
        const char* text;
        bool found;
    } cases[] = {
        {"X:\\photos", true},     {" c:\\a", true},        {"\"D:/x\"", true},         {"場所：E:\\", true},
        {"/home/me/X:\\", true},  {"/home/me/a.jpg", false}, {"H:120 S:3 V:4", false}, {"ab:\\x", false},
        {"12:\\", false},         {"C:", false},           {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HasDriveLetterPath(c.text), c.found) << c.text;
}

TEST_F(ShownPaths, NoWindowShowsADriveLetterPathAndEachShowsTheHostPath)
{
    const std::string folder = x_.Host("写真");
    // A label too narrow for the whole path (a long TMPDIR) shows it fitted, as its window fits it.
    const auto fitted = [](const QWidget* window, const QLabel* label, const std::string& winPath, const char* lead,
                           bool contents) {
        const FontTextSurface surface(window->font());
        const int width = contents ? label->contentsRect().width() : label->width();
        return FitPathForPeople(&surface, static_cast<float>(width), winPath, lead);
    };
    const struct {
        const char* window;
        std::function<QWidget*()> make;
        std::function<std::string(QWidget*)> shown; // a text of the window holds it
    } cases[] = {
        {"main window", [this] { return MainWindow(); },
         [&](QWidget*) { return fitted(&W(), W().lblDirName, x_.Win("写真"), " ", true); }},
        {"viewer", [this] { return Viewer(); }, [&](QWidget*) { return folder + "/a.png"; }},
        {"properties", [this] { return Properties(); },
         [&](QWidget* w) { return fitted(w, static_cast<fomPropaty*>(w)->lblFolder, x_.Win("写真"), "", false); }},
    };
    for (const auto& c : cases) {
        QWidget* w = c.make();
        ASSERT_TRUE(w) << c.window;
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << c.window;
        SaveShot(w, std::string("shown-paths-") + c.window);
        const std::vector<std::string> texts = ShownTexts(w);
        EXPECT_EQ(DriveLetterTexts(w), std::vector<std::string>{}) << c.window;
        const std::string shown = c.shown(w);
        EXPECT_TRUE(AnyHolds(texts, shown)) << c.window << ": no text holds " << shown;
        if (shown.find("...") == std::string::npos) {
            EXPECT_NE(shown.find(folder), std::string::npos) << c.window;
        }
    }
}

TEST_F(ShownPaths, TheFolderLabelShowsAndCopiesTheHostPath)
{
    MainWindow();
    const std::string folder = x_.Host("写真");
    const FontTextSurface surface(W().font());
    const std::string shown =
        FitPathForPeople(&surface, static_cast<float>(W().lblDirName->contentsRect().width()), x_.Win("写真"), " ");
    EXPECT_EQ(W().lblDirName->text().toStdString(), shown);
    if (shown.find("...") == std::string::npos) {
        EXPECT_EQ(shown, " " + folder);
    }
    // What is copied is always the whole host path.
    EXPECT_EQ(W().DirNameText, folder);

    // The right button on the label, then the popup's コピー.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), W().lblDirName->mapToGlobal(QPointF(5, 5)),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), W().lblDirName->mapToGlobal(QPointF(5, 5)),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(W().lblDirName, &press);
    QApplication::sendEvent(W().lblDirName, &release);
    EXPECT_EQ(W().CopyText, folder);
    QGuiApplication::clipboard()->clear();
    W().mnuPopupCopy_Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), folder);
}

TEST_F(ShownPaths, TheTreeNamesEachDriveAsAFileManagerDoes)
{
    W().ctlFolderList->Init();
    WindowFor(800, 600);
    std::vector<std::string> captions;
    for (const FolderListRec& r : W().ctlFolderList->RowTable()) captions.push_back(r.Caption);
    for (const std::string& c : captions) EXPECT_FALSE(HasDriveLetterPath(c)) << c;
    // The test drive X: is a volume labelled "DATA" mounted on its folder.
    EXPECT_NE(std::find(captions.begin(), captions.end(), "DATA (" + x_.Host() + ")"), captions.end());
    SaveShot(&W(), "shown-paths-tree");
}

// A private-use escape of the catalogue's names (U+F000-U+F7FF: EF 80-9F xx in UTF-8).
bool HoldsEscape(const std::string& t)
{
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        const auto b = static_cast<unsigned char>(t[i + 1]);
        if (static_cast<unsigned char>(t[i]) == 0xEF && b >= 0x80 && b <= 0x9F) return true;
    }
    return false;
}

// Names the disk holds that cannot be Windows names: the status line and every text of the main
// window read them as a file manager shows them, never the catalogue's private-use form.
TEST_F(ShownPaths, TheStatusShowsHostNamesAsAFileManagerDoes)
{
    const struct {
        std::string host;
        std::string shown;
    } cases[] = {
        {"co:lon.png", "co:lon.png"},
        {"back\\slash.png", "back\\slash.png"},
        {"bad\xFF\xFE.png", "bad\uFFFD\uFFFD.png"},
    };
    std::vector<int32_t> fids;
    for (const auto& c : cases) {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(qRgb(0, 120, 0));
        // Written by bytes under the host name: Qt would write U+FFFD for the bytes of no character.
        QByteArray png;
        QBuffer buffer(&png);
        ASSERT_TRUE(img.save(&buffer, "PNG"));
        std::ofstream(x_.Host("写真") + "/" + c.host, std::ios::binary).write(png.constData(), png.size());
        fids.push_back(FL_AddFile(x_.Win("写真\\" + platform::HostNameToWin(c.host))));
        ASSERT_GE(fids.back(), 0);
    }
    MainWindow();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.shown);
        W().ctlPicList->SetCrntFID(fids[i]);
        W().ctlPicList->ListReView(true);
        QApplication::processEvents();
        EXPECT_EQ(W().lblStatus[1]->text().toStdString(), " " + c.shown);
        EXPECT_EQ(W().NameText, c.shown);
        for (const std::string& t : ShownTexts(&W())) EXPECT_FALSE(HoldsEscape(t)) << t;
    }
    W().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
    SaveShot(&W(), "shown-host-names");
}

// A card that is out has no host path: the folder label names it by the label the catalogue
// remembers and the path on it, as the tree's drive rows name media by label.
TEST_F(ShownPaths, TheFolderLabelOfACardThatIsOutShowsItsLabelAndThePathOnIt)
{
    InstallMediumLabels();
    std::optional<MediaDrive> card(std::in_place, 'M', platform::DriveType::Removable, "KVCARD", 0x5678);
    card->Dir("DCIM\\100TEST");
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 160));
    ASSERT_TRUE(img.save(QString::fromStdString(card->Host("DCIM/100TEST/a.png")), "PNG"));
    const int32_t did = AddFolder(card->Win("DCIM\\100TEST"), -1);
    const int32_t fid = FL_AddFile(card->Win("DCIM\\100TEST\\a.png"));
    ASSERT_GE(did, 0);
    ASSERT_GE(fid, 0);
    card.reset(); // the card is taken out
    ClearVolumeCaches();
    emit W().ctlFolderList->Click(did, true);
    W().ctlPicList->SetCrntFID(fid);
    W().ctlPicList->ListReView(true);
    QApplication::processEvents();
    EXPECT_EQ(W().DirNameText, "KVCARD: /DCIM/100TEST");
    EXPECT_EQ(W().lblDirName->text().toStdString(), " KVCARD: /DCIM/100TEST");
    platform::SetOutMediumLabels({});
}
