// Drawing and scrolling: what each row is drawn with (as a plan and in pixels), the two bars,
// and a look at the whole pane.
#include "FolderTreeTestSupport.h"

#include "FormShots.h"
#include "FormTestSupport.h"
#include "SystemColors.h"
#include "VolumeSeams.h"
#include "modIconRead.h"
#include "modTreePicture.h"

#include <QPainter>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

using platform::DriveType;

namespace {

class TreeDraw : public TreeTest {
protected:
    // n virtual folders under a collapsed computer row: 3 + n rows once the results are expanded.
    void VirtualRows(int32_t n, const std::string& prefix = "v")
    {
        Settings.DesktopOpenFlg = false;
        for (int32_t i = 0; i < n; ++i) AddVFolder(prefix + std::to_string(i), {}, 0);
        t().Init();
        t().ExpandRow(2);
        t().ListView();
    }
    std::string HomeTrash() const { return platform::host::GetEnv("XDG_DATA_HOME").value_or("") + "/Trash"; }
};

QColor Sys(int32_t index)
{
    const uint32_t v = platform::GetSysColor(index);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

// The darkest grey level in a rectangle of the surface.
int Darkest(const QImage& img, int x0, int y0, int w, int h)
{
    int best = 255;
    for (int y = y0; y < y0 + h && y < img.height(); ++y)
        for (int x = x0; x < x0 + w && x < img.width(); ++x) best = std::min(best, qGray(img.pixel(x, y)));
    return best;
}

bool Holds(const QImage& img, int x0, int y0, int w, int h, QColor c)
{
    for (int y = y0; y < y0 + h && y < img.height(); ++y)
        for (int x = x0; x < x0 + w && x < img.width(); ++x)
            if (img.pixelColor(x, y).rgb() == c.rgb()) return true;
    return false;
}

std::string Lines(const TreeRowPlan& p)
{
    std::string s;
    for (int32_t l : p.Lines) s += (s.empty() ? "" : ",") + std::to_string(l);
    return s;
}

} // namespace

TEST_F(TreeDraw, EachKindOfRowIsDrawnWithItsLinesPicturesAndCaptionColour)
{
    fs::create_directories(HomeTrash() + "/files");
    fs::create_directories(HomeTrash() + "/info");
    MediaDrive d('D', DriveType::Removable, "MYDISK", 0x11112222);
    MediaDrive e('E', DriveType::CdRom, "DISC", 0x33334444);
    MediaDrive f('F', DriveType::Remote, "", 0x55556666);
    MediaDrive g('G', DriveType::Removable, "", 0x77778888);
    MediaDrive m('M', DriveType::Removable, "", 0x9999AAAA);
    MediaDrive tt('T', DriveType::Fixed, "", 0x7E570001);
    e.Put("disc.ico", "icon");
    e.Put("AutoRun.inf", "[autorun]\r\nicon=disc.ico\r\n");
    tt.Dir("A");
    tt.Dir("Z\\deep");
    const int32_t away = Folder(m, "Away");
    SetAlbumColor(Album("青", {away}, true), 1);
    m.Unmap();
    Later();
    t().letters = "CDEFGT";
    t().resize(240, 16 + 16 * 20);
    t().Init();
    t().ExpandRow(t().ByCaption(DriveRow('T')).RowID);
    t().ExpandRow(t().ByCaption("Z").RowID);
    t().Opn(t().ByCaption("A").DID, true);
    const std::string mountedG = DriveRow('G');
    g.Unmap();
    Later();
    t().RefreshFolderRow(t().ByCaption(mountedG).RowID);
    t().ListView();
    EXPECT_SOUND(t());

    struct Case {
        std::string caption;
        const char* lines;
        int32_t base;
        int32_t overlay;
        int32_t percent;
    };
    const Case cases[] = {
        {"マイコンピュータ", "", 13, -1, 100},       // top level: no line column, expanded
        {DriveRow('C'), "0", 8, 10, 100},          // a drive with siblings below, not yet read
        {DriveRow('D'), "0", 4, 10, 100},          // removable
        {DriveRow('F'), "0", 6, 10, 100},          // remote
        {"G:\\", "6", 4, 10, 100},                 // absent drive row: its root, no children, full opacity
        {DriveRow('T'), "3", 8, 10, 100},          // the last drive, expanded
        {"A", "-1,6", 1, -1, 100},                 // an open folder without sub-folders
        {"Z", "-1,3", 0, -1, 100},                 // last child, expanded
        {"deep", "-1,-1,7", 0, -1, 100},           // last child of a last child
        {"Away", "7", 4, 10, 20},                  // absent folder directly in an album: faded
        {"検索結果", "", 14, -1, 100},
        {"ごみ箱", "", 16, -1, 100},
    };
    for (const Case& c : cases) {
        const int32_t idx = t().Idx(c.caption);
        ASSERT_NE(idx, -1) << c.caption;
        const TreeRowPlan* p = t().Plan(idx);
        ASSERT_NE(p, nullptr) << c.caption;
        EXPECT_EQ(Lines(*p), c.lines) << c.caption;
        EXPECT_EQ(p->Base, c.base) << c.caption;
        EXPECT_EQ(p->Overlay, c.overlay) << c.caption;
        EXPECT_EQ(p->Percent, c.percent) << c.caption;
        EXPECT_EQ(p->CaptionX, 16 * (static_cast<int32_t>(p->Lines.size()) + 1)) << c.caption;
        EXPECT_EQ(p->CaptionColor, static_cast<int32_t>(c.percent == 100 ? 0x80000008u : 0x80000011u)) << c.caption;
    }
    // The disc's own icon stands in for the CD-ROM picture, with the open mark over it.
    const TreeRowPlan* disc = t().Plan(t().Idx(DriveRow('E')));
    ASSERT_NE(disc, nullptr);
    EXPECT_TRUE(disc->VolumeIcon);
    EXPECT_EQ(disc->Base, -1);
    EXPECT_EQ(disc->Overlay, 10);
    // An expanded album of colour 1.
    EXPECT_EQ(t().Plan(t().Idx("青"))->Base, 103);

    // In pixels: the pictures at full strength, the absent one mixed away from its colours.
    const QImage& s = t().SurfaceImage();
    const TreeRowPlan* z = t().Plan(t().Idx("Z"));
    const TreeRowPlan* away2 = t().Plan(t().Idx("Away"));
    const TreeRowPlan* card = t().Plan(t().Idx(DriveRow('D')));
    EXPECT_EQ(s.pixelColor(z->CaptionX - 16 + 5, z->Y + 10).rgb(), TreeIcon(0).pixelColor(5, 10).rgb());
    EXPECT_EQ(s.pixelColor(card->CaptionX - 16 + 5, card->Y + 9).rgb(), TreeIcon(4).pixelColor(5, 9).rgb());
    EXPECT_NE(s.pixelColor(away2->CaptionX - 16 + 5, away2->Y + 9).rgb(), TreeIcon(4).pixelColor(5, 9).rgb());
    // Grey text is lighter than window text.
    EXPECT_GT(Darkest(s, away2->CaptionX, away2->Y, 30, 16), Darkest(s, z->CaptionX, z->Y, 30, 16));

    // Without the focus no selection shows; with it the current row's box does.
    t().CrntIdx = t().Idx("Z");
    t().SelectCrntOnly();
    EXPECT_FALSE(t().Plan(t().Idx("Z"))->Selected);
    EXPECT_FALSE(Holds(t().SurfaceImage(), z->CaptionX, z->Y, 20, 16, Sys(13)));
    t().FocusFlg = true;
    t().ListView();
    EXPECT_TRUE(t().Plan(t().Idx("Z"))->Selected);
    EXPECT_TRUE(t().Plan(t().Idx("Z"))->Focus);
    EXPECT_TRUE(Holds(t().SurfaceImage(), z->CaptionX, z->Y, 20, 16, Sys(13)));
    t().FocusFlg = false;

    // The bin shows full only after its trash changed, never by a recount at a redraw.
    std::ofstream(HomeTrash() + "/files/old.jpg") << "x";
    t().ListView();
    EXPECT_EQ(t().Plan(t().Idx("ごみ箱"))->Base, 16);
    QTRY_VERIFY_WITH_TIMEOUT((t().ListView(), t().Plan(t().Idx("ごみ箱"))->Base == 17), 5000);
    fs::remove(HomeTrash() + "/files/old.jpg");
    QTRY_VERIFY_WITH_TIMEOUT((t().ListView(), t().Plan(t().Idx("ごみ箱"))->Base == 16), 5000);
}

TEST_F(TreeDraw, TheVerticalBarFollowsThePageAndShowsARowWithOneMoreAroundIt)
{
    VirtualRows(7);
    ASSERT_EQ(t().RowCount(), 10);
    t().ListCrntView();
    EXPECT_FALSE(t().VerticalBar()->isEnabled());
    EXPECT_EQ(t().VerticalBar()->value(), 0);
    VirtualRows(1, "w");
    ASSERT_EQ(t().RowCount(), 11);
    t().ListCrntView();
    EXPECT_TRUE(t().VerticalBar()->isEnabled());
    EXPECT_EQ(t().VerticalBar()->maximum(), 1);

    VirtualRows(19, "x");
    ASSERT_EQ(t().RowCount(), 30);
    struct Case {
        int32_t idx;
        int32_t value;
    };
    const Case cases[] = {{5, 4}, {10, 5}, {14, 6}, {29, 20}, {0, 0}};
    for (const Case& c : cases) {
        t().ListIndexView(0);
        t().VerticalBar()->setValue(5);
        ASSERT_EQ(t().TopIndex(), 5);
        t().ListIndexView(c.idx);
        EXPECT_EQ(t().VerticalBar()->value(), c.value) << c.idx;
        EXPECT_EQ(t().TopIndex(), c.value) << c.idx;
    }
    // Only the visible rows and the one below them are drawn.
    EXPECT_EQ(t().LastPlans().size(), 11u);
}

TEST_F(TreeDraw, ADisabledBarShowsNoThumbAndNoRowsToScrollTo)
{
    // Ten rows fill the pane: nothing to scroll, from the start.
    VirtualRows(7);
    t().show();
    t().ListCrntView();
    QScrollBar* bar = t().VerticalBar();
    ASSERT_FALSE(bar->isEnabled());
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_FALSE(formtest::ShowsThumb(bar));
    EXPECT_FALSE(formtest::ShowsThumb(t().HorizontalBar()));
    formtest::SaveShot(&t(), "ctlFolderList-fits");
    // Eleven rows need the bar and its thumb; collapsed again, the bar is bare once more.
    VirtualRows(1, "w");
    t().ListCrntView();
    ASSERT_TRUE(bar->isEnabled());
    EXPECT_TRUE(formtest::ShowsThumb(bar));
    t().CollapseRow(2);
    t().ListCrntView();
    ASSERT_FALSE(bar->isEnabled());
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_FALSE(formtest::ShowsThumb(bar));
}

TEST_F(TreeDraw, ATooWideCaptionEnablesTheHorizontalBarAndCollapsingResetsIt)
{
    Settings.DesktopOpenFlg = false;
    AddVFolder("とても長い名前の検索結果です。とても長い名前の検索結果です。", {}, 0);
    t().Init();
    t().ExpandRow(2);
    t().ListView();
    EXPECT_TRUE(t().HorizontalBar()->isEnabled());
    EXPECT_GT(t().DrawingSurface()->width(), 240 - 16);
    t().HorizontalBar()->setValue(t().HorizontalBar()->maximum());
    EXPECT_EQ(t().DrawingSurface()->x(), -t().HorizontalBar()->maximum());
    t().CrntIdx = t().Idx("検索結果");
    t().CollapseRow(2);
    t().ListView();
    EXPECT_FALSE(t().HorizontalBar()->isEnabled());
    EXPECT_EQ(t().HorizontalBar()->value(), 0);
    EXPECT_EQ(t().DrawingSurface()->width(), 240 - 16);
    EXPECT_EQ(t().DrawingSurface()->x(), 0);
}

TEST_F(TreeDraw, AGrabOfThePaneShowsDrivesAlbumsAnAbsentFolderADiscIconAndJapaneseNames)
{
    MediaDrive d('D', DriveType::Removable, "MYDISK", 0x11112222);
    MediaDrive e('E', DriveType::CdRom, "写真ディスク", 0x33334444);
    MediaDrive m('M', DriveType::Removable, "", 0x9999AAAA);
    // A real icon file on the disc, read by the icon module.
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.setBrush(QColor(200, 40, 160));
        p.setPen(QColor(90, 0, 70));
        p.drawEllipse(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawEllipse(6, 6, 3, 3);
    }
    ASSERT_TRUE(icon.save(QString::fromStdString(e.Host("disc.ico")), "ICO"));
    e.Put("AutoRun.inf", "[autorun]\r\nicon=disc.ico\r\n");
    struct IconModule : IDriveIconRenderer {
        int32_t ExtractSmallIconDib(DibHandle& image, DibHandle& mask, const std::string& file, int32_t index) override
        {
            return ::ExtractSmallIconDib(image, mask, file, index);
        }
    } renderer;
    IDriveIconRenderer* const oldRenderer = SetDriveIconRenderer(&renderer);
    const int32_t trip = Folder(d, "旅行");
    Folder(d, "旅行\\京都");
    Folder(d, "旅行\\北海道");
    const int32_t away = Folder(m, "外付けの写真");
    const int32_t a1 = Album("家族のアルバム", {trip, away}, true, {trip});
    SetAlbumColor(a1, 2);
    const int32_t a2 = Album("風景", {trip}, false);
    SetAlbumColor(a2, 3);
    AddVFolder("キーワード「桜」", {}, 0);
    m.Unmap();
    Later();
    t().letters = "CDE";
    t().resize(260, 16 + 16 * 16);
    t().Init();
    t().ExpandRow(t().ByCaption(DriveRow('D')).RowID);
    t().ExpandRow(2);
    t().Opn(Folder(d, "旅行\\京都"), true);
    t().CrntIdx = t().Idx("家族のアルバム");
    t().FocusFlg = true;
    t().SelectCrntOnly();
    t().show();
    const QImage shot = t().grab().toImage();
    ASSERT_TRUE(shot.save(FormShotPath("foldertree-grab")));
    EXPECT_EQ(shot.width(), 260);
    EXPECT_TRUE(t().Plan(t().Idx(DriveRow('E')))->VolumeIcon);
    EXPECT_SOUND(t());
    SetDriveIconRenderer(oldRenderer);
}
