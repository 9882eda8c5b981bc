/*
 * Checks how album thumbnails are cut, framed and saved. Most of the drawing tests use bitmaps
 * whose pixels encode their own position, so a shifted or flipped picture shows up as a wrong
 * colour. The strips for a frame style are prepared first, then a bitmap is drawn into the work
 * record's picTmp2 and the test reads that picture back. Tests that begin with a catalogue file go
 * through MakeHtmlThumb, which leaves its result in the same picTmp2 and fills a file record. The
 * last test runs whole album jobs and keeps their output for viewing by hand.
 */
#include "HtmlAlbumTestSupport.h"

#include "FormShots.h"
#include "ctlPicList.h"
#include "modPicIO.h"

#include <QTextBrowser>

namespace html_test {
namespace {

using HtmlThumbs = HtmlAlbumTest;

// A thumbnail whose every pixel tells its place: red = x, green = y (from the top), blue 77.
DibHandle Gradient(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // The mask wraps coordinates at 256. The largest side used here is 201, so no two columns or
    // rows share a value.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, 77));
    return PictureToDib24(img);
}

// Frees the bitmap at the end of the scope, also when a failed ASSERT leaves the test early. Do
// not copy it: both copies would free the same handle.
struct OwnedThumb {
    explicit OwnedThumb(DibHandle d) : dib(d) {}
    ~OwnedThumb() { KAVREL(PicIO_DibFree)(dib); }
    DibHandle dib;
};

// Drops the alpha byte. qRgb sets alpha to 255, so expected values are masked the same way before
// they are compared.
QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

TEST_F(HtmlThumbs, FramedThumbnailPlacesThePictureInsideTheFrame)
{
    PrepareFramePics(work_, 1);
    OwnedThumb t(Gradient(64, 48));
    DrawFramedThumb(work_, t.dib, 1);
    const QImage img = work_.picTmp2.Picture();
    // The frame adds 6 pixels on each side: 64 + 12 = 76 and 48 + 12 = 60.
    ASSERT_EQ(img.size(), QSize(76, 60));
    EXPECT_EQ(At(img, 6, 6), qRgb(0, 0, 77) & 0xFFFFFF);
    // The last picture pixel. Together with the first one it shows that the picture is neither
    // shifted nor scaled inside the frame.
    EXPECT_EQ(At(img, 6 + 63, 6 + 47), qRgb(63, 47, 77) & 0xFFFFFF);
    img.save(FormShotPath("html-photo-frame"));
}

// Each style's strips take only colours of its own ramp, and the frame is made of them.
TEST_F(HtmlThumbs, FrameStylesPaintTheirRamps)
{
    const struct {
        // Hue and saturation feed MakeFrameColors, which gives the ramp this style's pixels are
        // checked against.
        int32_t style;
        double hue, sat;
    } cases[] = {{1, 55, 0.2}, {2, 30, 0.6}, {3, 30, 0}};
    for (const auto& c : cases) {
        PrepareFramePics(work_, c.style);
        const auto ramp = MakeFrameColors(c.hue, c.sat);
        // Strips 0 and 2 are upright, 6 wide; strips 1 and 3 lie flat, 6 high.
        ASSERT_EQ(work_.picFrame[0].size(), QSize(6, 1920)) << c.style;
        ASSERT_EQ(work_.picFrame[1].size(), QSize(1920, 6)) << c.style;
        ASSERT_EQ(work_.picFrame[2].size(), QSize(6, 1920)) << c.style;
        ASSERT_EQ(work_.picFrame[3].size(), QSize(1920, 6)) << c.style;
        OwnedThumb t(Gradient(40, 30));
        DrawFramedThumb(work_, t.dib, c.style);
        const QImage img = work_.picTmp2.Picture();
        ASSERT_EQ(img.size(), QSize(52, 42));
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                // Skips the picture, columns 6 to 45 and rows 6 to 35 for a 40 x 30 bitmap. What
                // is left is frame.
                if (x >= 6 && x < 46 && y >= 6 && y < 36) continue;
                // The ramp is searched for whole QRgb values, so alpha is forced to opaque first.
                const QRgb p = img.pixel(x, y) | 0xFF000000;
                EXPECT_NE(std::find(ramp.begin(), ramp.end(), p), ramp.end()) << c.style << " at " << x << "," << y;
            }
        img.save(FormShotPath("html-frame" + std::to_string(c.style)));
    }
}

TEST_F(HtmlThumbs, StyleNoneIsExactlyTheCut)
{
    PrepareFramePics(work_, 0);
    // Style 0 leaves the four strips null, and the drawing below must work without them.
    for (const auto& s : work_.picFrame) EXPECT_TRUE(s.isNull());
    OwnedThumb t(Gradient(50, 40));
    DrawFramedThumb(work_, t.dib, 0);
    const QImage img = work_.picTmp2.Picture();
    ASSERT_EQ(img.size(), QSize(50, 40));
    for (int y = 0; y < 40; y += 13)
        for (int x = 0; x < 50; x += 7) EXPECT_EQ(At(img, x, y), qRgb(x, y, 77) & 0xFFFFFF);
}

TEST_F(HtmlThumbs, LongNarrowThumbnailShowsItsMiddle)
{
    OwnedThumb t(Gradient(200, 10));
    DrawFramedThumb(work_, t.dib, 0);
    const QImage img = work_.picTmp2.Picture();
    ASSERT_EQ(img.size(), QSize(64, 10));
    // 200 columns are cut to 64 by leaving out (200 - 64) / 2 = 68 on the left, so columns 68 to
    // 131 remain.
    EXPECT_EQ(qRed(img.pixel(0, 0)), 68);
    EXPECT_EQ(qRed(img.pixel(63, 9)), 131);
    // A tall one: rows counted from the bottom as stored, (h - 64) / 2 of them left out there.
    OwnedThumb tall(Gradient(10, 201));
    DrawFramedThumb(work_, tall.dib, 0);
    const QImage t2 = work_.picTmp2.Picture();
    ASSERT_EQ(t2.size(), QSize(10, 64));
    // (201 - 64) / 2 is 68 in whole numbers. The lowest row shown is therefore 200 - 68 = 132, and
    // the odd row left over is lost at the top.
    EXPECT_EQ(qGreen(t2.pixel(0, 63)), 201 - 1 - 68);
}

TEST_F(HtmlThumbs, StoredThumbnailIsUsedAndSaved)
{
    const auto FIDs = Files(1, 64, 48);
    SetInfo(FIDs[0], "memo", 0, "");
    HtmlFileInfo info;
    ASSERT_EQ(MakeHtmlThumb(work_, info, FIDs[0], 0), 0);
    EXPECT_EQ(info.FileName, "a0.png");
    EXPECT_EQ(info.FolderPath, x_.Win("pics") + "\\");
    EXPECT_EQ(info.FullPath, x_.Win("pics\\a0.png"));
    EXPECT_EQ(info.FileMemo, "memo");
    EXPECT_EQ(work_.picTmp2.Picture().size(), QSize(64, 48));
    // An invalid number and one that is not in the catalogue both give -1.
    EXPECT_EQ(MakeHtmlThumb(work_, info, -1, 0), -1);
    EXPECT_EQ(MakeHtmlThumb(work_, info, 4242, 0), -1);

    x_.Dir("out");
    for (const int32_t type : {0, 1}) {
        for (const int32_t q : {0, 1}) {
            const std::string name = "out\\t" + std::to_string(type) + std::to_string(q) + (type == 0 ? ".jpg" : ".png");
            // JPEG gets quality 80 in both rounds; for PNG the last argument is q itself, 0 and
            // then 1.
            ASSERT_EQ(SaveThumbFile(x_.Win(name), work_.picTmp2, type, type == 0 ? 80 : q), 0);
            const QImage saved(QString::fromStdString(x_.Host(name)));
            EXPECT_EQ(saved.size(), QSize(64, 48)) << name;
            // Limits instead of exact values, because JPEG changes colours slightly.
            EXPECT_TRUE(qRed(saved.pixel(30, 20)) > 180 && qBlue(saved.pixel(30, 20)) < 80) << name;
        }
    }
}

TEST_F(HtmlThumbs, NonPictureShowsItsIconOnTheAlbumBackground)
{
    Folder("docs");
    x_.Put("docs\\notes.txt", "text");
    const int32_t FID = Reg("docs\\notes.txt");
    Analyse(FID);
    for (const int32_t back : {0xFFFFFF, 0x0000FF}) {
        work_.picTmp2.SetBackColor(back);
        HtmlFileInfo info;
        ASSERT_EQ(MakeHtmlThumb(work_, info, FID, 1), 0);
        const QImage img = work_.picTmp2.Picture();
        ASSERT_EQ(img.size(), QSize(32, 32));
        // The album colour keeps red in its low byte, the reverse of QRgb: 0x0000FF must come out
        // as red.
        const QRgb want = qRgb(back & 0xFF, (back >> 8) & 0xFF, (back >> 16) & 0xFF) & 0xFFFFFF;
        EXPECT_EQ(At(img, 0, 0), want);
        bool other = false;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) other |= At(img, x, y) != want;
        EXPECT_TRUE(other) << "an icon is drawn";
        img.save(FormShotPath("html-icon" + std::to_string(back)));
    }
}

TEST_F(HtmlThumbs, UnreadableThumbnailIsABlankBox)
{
    const auto FIDs = Files(1);
    // Without picture information there is no thumbnail to use, yet the call still returns 0 and
    // draws a 32 x 32 box.
    FL_ClearPicInfo(FIDs[0]); // not analysed yet
    work_.picTmp2.SetBackColor(0x00FF00);
    HtmlFileInfo info;
    ASSERT_EQ(MakeHtmlThumb(work_, info, FIDs[0], 2), 0);
    const QImage img = work_.picTmp2.Picture();
    ASSERT_EQ(img.size(), QSize(32, 32));
    for (int y = 0; y < 32; y += 5)
        for (int x = 0; x < 32; x += 5) EXPECT_EQ(At(img, x, y), qRgb(0, 255, 0) & 0xFFFFFF);
}

// An album with Japanese names, its thumbnails framed, shown by a text browser and saved as a
// picture for a look.
TEST_F(HtmlThumbs, FramedAlbumPageAsAPicture)
{
    Folder("写真");
    std::vector<int32_t> FIDs;
    const QRgb colours[] = {qRgb(200, 40, 40), qRgb(40, 160, 60), qRgb(40, 60, 200), qRgb(220, 200, 40)};
    for (int i = 0; i < 4; ++i) {
        const std::string rel = "写真\\花 " + std::to_string(i) + ".png";
        Picture(rel, i % 2 ? 60 : 90, i % 2 ? 90 : 60, colours[i]);
        FIDs.push_back(Reg(rel));
        Analyse(FIDs.back());
    }
    HtmlJobRec job = Job(1, 4, 2, 2);
    job.FrameStyle = 2;
    job.ThumbType = 1;
    job.FileNameFlg = true;
    job.BackColor = 0xE0F0FF;
    work_.picTmp2.SetBackColor(job.BackColor);
    ASSERT_EQ(Run(job, FIDs), 0);
    const QImage s0 = Image("page0\\s0.png");
    // A 90 x 60 picture shrinks to 64 x 43, and the frame adds 12 both ways: 76 x 55.
    ASSERT_EQ(s0.size(), QSize(76, 55));
    ASSERT_TRUE(s0.save(FormShotPath("html-album-s0")));

    QTextBrowser view;
    // The page names its images relative to itself, so the browser needs the page's folder to find
    // them.
    view.setSearchPaths({QString::fromStdString(x_.Host("out/page0"))});
    view.setHtml(QString::fromStdString(Page("page0\\menu.htm")));
    view.resize(420, 330);
    ASSERT_TRUE(view.grab().save(FormShotPath("html-album-page")));

    // The table album and a frame album of the same pictures kept beside the form pictures, to
    // be opened in a browser by hand.
    HtmlJobRec frames = Job(0, 4, 2);
    frames.OutFolder = x_.Win("frames") + "\\";
    x_.Dir("frames");
    frames.FrameStyle = 1;
    frames.FileNameFlg = true;
    ASSERT_EQ(Run(frames, FIDs), 0);
    for (const char* dir : {"out", "frames"}) {
        const std::string to = FormShotsFolder() + "/html-album-" + dir;
        // A recursive copy without an overwrite option fails on files that exist, so the last
        // run's copy goes first.
        fs::remove_all(to);
        fs::copy(x_.Host(dir), to, fs::copy_options::recursive);
    }
}

} // namespace
} // namespace html_test
