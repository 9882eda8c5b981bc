// The list on a high-resolution screen: the backing image holds the screen's device pixels, the
// names are drawn at that resolution, the thumbnails' stored pixels go onto the device pixels of
// their place, and the layout, the hit tests and the scrolling stay in the list's own pixels.
// Each test runs in a child process of this program that starts at a ratio of 2 (Qt's scale
// factor, or a second screen of ratio 2), since a process's ratio is fixed before its
// application starts; in the parent the test only starts the child and reads its result.
#include "PicListTestSupport.h"

#include "FormShots.h"
#include "RatioChild.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <fstream>

using namespace piclist_test;

namespace {

class PicListHiDpi : public PicListTest {
protected:
    static bool InChild(const QStringList& env, const QStringList& args = {}) { return testsupport::InRatioChild(env, args); }

    // A 64 x 64 picture of one-pixel black and white squares: its thumbnail is itself.
    void Checkered(const std::string& rel)
    {
        QImage img(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) img.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        ASSERT_TRUE(img.save(QString::fromStdString(x_.Host(rel))));
    }

    // Whether the device pixels of the list's rectangle r are all 2 x 2 blocks of one colour,
    // as a drawing at the list's own resolution made twice as large would be.
    bool OnlyBlocks(const QRect& r) const
    {
        const QImage& img = Surface();
        for (int y = 2 * r.top(); y < 2 * (r.bottom() + 1); y += 2)
            for (int x = 2 * r.left(); x < 2 * (r.right() + 1); x += 2) {
                const QRgb p = img.pixel(x, y);
                if (img.pixel(x + 1, y) != p || img.pixel(x, y + 1) != p || img.pixel(x + 1, y + 1) != p) return false;
            }
        return true;
    }
    // Device pixels of the list's rectangle r in the name's text colour.
    int TextPixels(const QRect& r) const
    {
        const QImage& img = Surface();
        int n = 0;
        for (int y = 2 * r.top(); y < 2 * (r.bottom() + 1); ++y)
            for (int x = 2 * r.left(); x < 2 * (r.right() + 1); ++x) n += (img.pixel(x, y) & 0xFFFFFF) != Sys(platform::kColorWindow);
        return n;
    }
};

} // namespace

TEST_F(PicListHiDpi, AtRatioTwoNamesAndThumbnailsTakeTheDevicePixelsAndTheLayoutStaysInListPixels)
{
    if (!InChild({QStringLiteral("QT_SCALE_FACTOR=2")})) return;
    ASSERT_EQ(list_->picPicList->devicePixelRatioF(), 2.0);
    Settings.FileNameFlg = true;
    Settings.FrameStyle = 2;
    list_->Refresh();
    const int32_t DID = Folder("旅行");
    const char* names[] = {"市松模様.png", "富士山の朝焼け.png", "京都・金閣寺.png", "海辺の夕日と二人で見た空.png", "桜.png",
                           "雪景色.png", "IMG_0001.png"};
    for (const char* name : names) {
        const std::string rel = std::string("旅行\\") + name;
        if (std::string(name) == "市松模様.png") {
            Checkered(rel);
        } else {
            const int w = 40 + static_cast<int>(std::string(name).size()) * 5, h = 50;
            QImage img(w, h, QImage::Format_RGB32);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 255) / w, (y * 255) / h, 160));
            ASSERT_TRUE(img.save(QString::fromStdString(x_.Host(rel))));
        }
        Analyse(Reg(rel));
    }
    Size(510, 200);
    list_->AddDir(DID);
    ASSERT_EQ(list_->ItemCount, 7);
    ASSERT_EQ(list_->Item(0).ItemName, "IMG_0001.png");

    // The layout in the list's pixels, as at a ratio of 1.
    EXPECT_EQ(list_->CellWidth, 101);
    EXPECT_EQ(list_->CellHeight, 130);
    EXPECT_EQ(list_->NameLineHeight, 14);
    EXPECT_EQ(list_->Cols, 5);
    EXPECT_EQ(list_->VisRows, 1);
    // The backing image: twice the pixels, drawn through its ratio.
    EXPECT_EQ(Surface().size(), QSize(2 * 510, 2 * 200));
    EXPECT_EQ(Surface().devicePixelRatio(), 2.0);
    // Hit tests in the list's pixels: the picture area of cell 1 (at 102 + 18, 18) and of cell 6.
    int32_t mt = -1;
    EXPECT_EQ(list_->ItemHitTest(120 + 32, 18 + 32, mt), 1);
    EXPECT_EQ(list_->ItemHitTest(120 + 32, 130 + 18 + 32, mt), 6);
    EXPECT_EQ(list_->ItemHitTest(505, 5, mt), -1);

    // The checkered thumbnail (item 1 by name) keeps every stored pixel: each one is a block of
    // 2 x 2 device pixels at its place, black and white by turns.
    const int32_t checker = list_->FindItem(Reg("旅行\\市松模様.png"));
    ASSERT_GE(checker, 0);
    const int ax = 102 * (checker % 5) + 18, ay = 130 * (checker / 5) + 18;
    for (int j = 0; j < 64; j += 9)
        for (int i = 0; i < 64; i += 7) {
            // The thumbnail keeps 256 colours: black and white come back nearly so.
            const bool white = (i + j) % 2 != 0;
            for (int d = 0; d < 4; ++d) {
                const int g = qGreen(Surface().pixel(2 * (ax + i) + d % 2, 2 * (ay + j) + d / 2));
                ASSERT_TRUE(white ? g > 220 : g < 30) << i << "," << j << " device " << d << ": " << g;
            }
        }

    // The names are drawn at the device resolution: their strokes are no 2 x 2 blocks. The
    // frame's strips and the placeholders are pictures of the list's pixels, made blocks.
    for (int32_t i = 0; i < 5; ++i) {
        const QRect name(102 * i + 1, 130 - 30 - 1, 99, 28);
        EXPECT_GT(TextPixels(name), 40) << i;
        EXPECT_FALSE(OnlyBlocks(name)) << "the name of item " << i << " is drawn at the list's resolution";
    }
    EXPECT_TRUE(OnlyBlocks(QRect(ax - 6, ay - 6, 6, 64))) << "the frame's left strip";

    // Scrolling moves by rows of the list's pixels; the current name's focus frame inverts
    // blocks, and drawing it twice leaves the image as it was.
    const QImage top = Surface().copy();
    list_->vscPicList->setValue(1);
    EXPECT_EQ(list_->TopRow, 1);
    EXPECT_NE(Surface(), top);
    list_->picPicList_MouseDown(1, 0, 120 + 32, 18 + 32);
    list_->picPicList_MouseUp(1, 0, 120 + 32, 18 + 32);
    EXPECT_EQ(list_->CrntIdx, 6) << "a press on the second row's second picture";
    list_->vscPicList->setValue(0);
    list_->CrntIdx = 2;
    list_->show();
    list_->picPicList->setFocus();
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(list_->picPicList, &in);
    const QImage before = Surface().copy();
    list_->ListReView(true);
    EXPECT_EQ(Surface(), before) << "a repaint draws the same device pixels";
    const QImage shot = list_->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(2 * list_->width(), 2 * list_->height()));
    ASSERT_TRUE(shot.save(FormShotPath("piclist-ratio2")));
}

TEST_F(PicListHiDpi, MovedToAScreenOfAnotherRatioTheBackingImageIsMadeAgain)
{
    // Two screens side by side, the second of ratio 2.
    const QString config = QString::fromStdString(x_.Host("screens.json"));
    if (!testsupport::IsRatioChild()) {
        std::ofstream f(config.toStdString(), std::ios::binary);
        f << (R"({"screens": [
            {"name": "one", "x": 0, "y": 0, "width": 1000, "height": 800, "logicalDpi": 96, "dpr": 1},
            {"name": "two", "x": 1000, "y": 0, "width": 1000, "height": 800, "logicalDpi": 96, "dpr": 2}]})");
        ASSERT_TRUE(f.flush());
    }
    if (!InChild({}, {QStringLiteral("-platform"), QStringLiteral("offscreen:configfile=") + config})) return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    const int32_t DID = Folder("p");
    Checkered("p\\a.png");
    Analyse(Reg("p\\a.png"));
    list_->AddDir(DID);
    list_->show();
    ASSERT_NE(list_->windowHandle(), nullptr);
    list_->windowHandle()->setScreen(screens[0]);
    QApplication::processEvents();
    list_->picPicList->repaint();
    ASSERT_EQ(Surface().devicePixelRatio(), 1.0);
    EXPECT_EQ(Surface().size(), QSize(510, 303));
    const QRgb at1 = Pixel(18 + 1, 18);
    for (QScreen* screen : {screens[1], screens[0], screens[1]}) {
        list_->windowHandle()->setScreen(screen);
        QApplication::processEvents();
        list_->picPicList->repaint();
        const qreal k = screen->devicePixelRatio();
        EXPECT_EQ(Surface().devicePixelRatio(), k);
        EXPECT_EQ(Surface().size(), QSize(static_cast<int>(510 * k), static_cast<int>(303 * k)));
        // The cell drawn again at the new ratio: the thumbnail's pixel (1, 0) at its place.
        EXPECT_EQ(Surface().pixel(static_cast<int>((18 + 1) * k), static_cast<int>(18 * k)) & 0xFFFFFF, at1);
        EXPECT_EQ(list_->Cols, 5);
    }
}
