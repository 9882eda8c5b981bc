/*
 * Exercises what the retouch window shows and how it answers the mouse: zoom, scroll bars, status
 * line, panning, dropped files, selection and its blinking frame. Tests write generated pictures
 * to a test drive, load them into a real window and then either send Qt events or call handlers
 * and set fields directly. Where fields are set by hand, ShowStatus, ShowAreaFrame or RefreshView
 * must follow before labels or frame are checked. Many expected numbers rest on a view of exactly
 * 400 x 300 screen pixels, or on the first start's window size of 640 x 480.
 */
#include "RetouchTestSupport.h"

#include "DriveTable.h"
#include "FormTestSupport.h"
#include "HostFile.h"

#include "FormShots.h"
#include "PictureBox.h"
#include "fomRetouch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cmath>

using namespace retouch_test;

namespace {

class View : public RetouchTest {
protected:
    // A shown window whose view is visW × visH screen pixels, with a w × h picture.
    std::unique_ptr<fomRetouch> Shown(int32_t w, int32_t h, int visW = 400, int visH = 300)
    {
        PutPicture(drive.Host("pic.bmp"), Kind::Bmp, w, h);
        auto win = std::make_unique<fomRetouch>();
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(win->Form_Load(drive.Win("pic.bmp")));
        win->show();
        Resize(*win, visW, visH);
        return win;
    }
    static void Resize(fomRetouch& win, int visW, int visH)
    {
        // The panel gets the wanted view plus the room the two scroll bars ask for, and the window
        // is made larger than the panel. Events are then processed so that the new layout is in
        // force before VisW and VisH are checked; the scroll arithmetic in the tests depends on
        // these exact sizes.
        win.picPanel->setFixedSize(visW + win.vscBar->sizeHint().width(), visH + win.hscBar->sizeHint().height());
        win.resize(std::max(visW + 60, 300), visH + 120);
        QApplication::processEvents();
        ASSERT_EQ(win.VisW(), visW);
        ASSERT_EQ(win.VisH(), visH);
    }
    static QPoint At(double x, double y) { return QPoint(static_cast<int>(x), static_cast<int>(y)); }
    // Field 0 holds the name and size, field 1 the zoom and field 2 the selection.
    static std::string Status(const fomRetouch& win, int i) { return win.lblStatus[static_cast<size_t>(i)]->text().toStdString(); }
    // Whether a framed label shows its whole text: the label keeps half an "x" free on each side.
    static ::testing::AssertionResult Fits(const QLabel* label)
    {
        const QFontMetrics metrics = label->fontMetrics();
        // A negative indent means that QLabel chooses its own, which for a framed label is half
        // the width of an "x"; it is worked out here in the same way so that the needed width
        // includes it on both sides.
        const int indent = label->indent() >= 0 ? label->indent() : metrics.horizontalAdvance(QLatin1Char('x')) / 2;
        const int needed = metrics.horizontalAdvance(label->text()) + 2 * indent;
        const int room = label->contentsRect().width();
        // Enough room inside the label is not sufficient: its right edge must also lie within the
        // strip. QRect's right() is the last pixel, hence width - 1.
        if (needed <= room && label->geometry().right() <= label->parentWidget()->width() - 1)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << label->text().toStdString() << "\" needs " << needed
                                             << " pixels, has " << room << " from x " << label->x() << " in a strip of "
                                             << label->parentWidget()->width();
    }
};

} // namespace

TEST_F(View, ZoomKeepsTheCentreAndStopsAtItsEnds)
{
    {
        auto win = Shown(1000, 100);
        win->hscBar->setValue(300);
        EXPECT_EQ(win->ViewX, 300);
        // The 400-pixel view starts at 300, so its centre is 500. At zoom 2 it covers 200 picture
        // pixels, and the origin becomes 500 - 100 = 400.
        win->mnuViewZoomIn_Click();
        EXPECT_EQ(win->ViewX, 400) << "picture pixel 500 stays at the centre";
        EXPECT_EQ(Status(*win, 1), "2倍");
    }
    {
        auto win = Shown(300, 100);
        EXPECT_FALSE(win->hscBar->isEnabled());
        win->mnuViewZoomIn_Click();
        // At zoom 1 the whole picture fits and its centre is 150; at zoom 2 the view covers 200
        // pixels, so the origin is 150 - 100 = 50.
        EXPECT_EQ(win->ViewX, 50);
        EXPECT_TRUE(win->hscBar->isEnabled());
        // Zooming out again caps the origin at w - vw.
        win->hscBar->setValue(win->hscBar->maximum());
        win->mnuViewZoomDown_Click();
        // Back at zoom 1 the 400-pixel view is wider than the 300-pixel picture, so w - vw would
        // be negative; the origin ends at 0 and the bar is disabled again.
        EXPECT_EQ(win->ViewX, 0);
        EXPECT_FALSE(win->hscBar->isEnabled());
    }
    {
        auto win = Shown(1000, 1000);
        win->hscBar->setValue(900);
        win->mnuViewZoomDown_Click();
        // At one half the 400-pixel view covers 800 picture pixels, so the origin can be 200 at
        // most.
        EXPECT_EQ(win->ViewX, 1000 - 800) << "capped at w - vw";
        EXPECT_EQ(Status(*win, 1), "1／2");
        // The last text is repeated because the fourth step must leave the zoom at its lower end.
        const char* expected[] = {"1／4", "1／8", "1／16", "1／16"};
        for (const char* text : expected) {
            win->mnuViewZoomDown_Click();
            EXPECT_EQ(Status(*win, 1), text);
        }
        EXPECT_EQ(win->ZoomRate, 1.0 / 16);
        // Eight doublings lead from 1/16 to 16; the other four steps must change nothing.
        for (int i = 0; i < 12; ++i) win->mnuViewZoomIn_Click();
        EXPECT_EQ(win->ZoomRate, 16.0);
        EXPECT_EQ(Status(*win, 1), "16倍");
        win->ZoomRate = 1.0;
        win->ShowStatus();
        EXPECT_EQ(Status(*win, 1), "等倍");
    }
}

TEST_F(View, TheStatusLineShowsNameSizeAndSelection)
{
    PutPicture(drive.Host("a&b.jpg"), Kind::Jpeg, 64, 48);
    fomRetouch win;
    ASSERT_TRUE(win.Form_Load(drive.Win("a&b.jpg")));
    // The ampersand must come through as it is, neither doubled nor dropped.
    EXPECT_EQ(Status(win, 0), " a&b.jpg  (64 x 48)");
    EXPECT_EQ(Status(win, 2), "");
    struct Case {
        int32_t l, t, r, b;
        const char* text;
    };
    // The far edges are exclusive, so 10 to 110 is 100 wide. The shorter side counts as 1.00 in
    // the ratio: 100x50 gives 2.00:1.00 and 50x100 gives 1.00:2.00.
    const Case cases[] = {
        {10, 20, 110, 70, " 選択範囲 (10,20)-(110,70)  100x50   縦横比 2.00:1.00"},
        {0, 0, 50, 100, " 選択範囲 (0,0)-(50,100)  50x100   縦横比 1.00:2.00"},
        {5, 5, 35, 35, " 選択範囲 (5,5)-(35,35)  30x30   縦横比 1.00:1.00"},
    };
    for (const Case& c : cases) {
        win.SelFlg = true;
        win.SelLeft = c.l, win.SelTop = c.t, win.SelRight = c.r, win.SelBottom = c.b;
        win.ShowStatus();
        EXPECT_EQ(Status(win, 2), c.text);
    }
}

TEST_F(View, AtTheFirstStartSizeEveryStatusFieldShowsItsWholeText)
{
    // A camera's name and size, a selection with four-digit corners, every zoom's text.
    PutPicture(drive.Host("IMG_0001.bmp"), Kind::Bmp, 1600, 1200);
    fomRetouch win;
    ASSERT_TRUE(win.Form_Load(drive.Win("IMG_0001.bmp")));
    win.show();
    QApplication::processEvents();
    ASSERT_EQ(win.size(), QSize(640, 480)) << "the first start's size";
    win.SelFlg = true;
    win.SelLeft = 1024, win.SelTop = 1000, win.SelRight = 1599, win.SelBottom = 1199;
    win.ShowAreaFrame();
    // The rate is set without stepping through the zoom commands, since only the length of the
    // text matters here: a fraction, the word for actual size and a two-digit factor.
    for (const double zoom : {1.0 / 16, 1.0, 16.0}) {
        win.ZoomRate = zoom;
        win.ShowStatus();
        for (const QLabel* label : win.lblStatus) EXPECT_TRUE(Fits(label));
        EXPECT_LE(win.lblStatus[2]->geometry().right(), win.picStatus->width() - 1);
    }
    win.ZoomRate = 1.0;
    win.ShowStatus();
    formtest::SaveShot(&win, "fomRetouch-640x480");
}

TEST_F(View, TheNameFieldTakesTheWidthItsTextNeeds)
{
    // Names of up to 30 characters, Japanese ones too, with two- to four-digit sizes: at the
    // first start's size the whole name and size show, and the other fields theirs.
    struct Case {
        const char* name;
        Kind kind;
        int32_t w, h;
    };
    const Case cases[] = {
        {"sunset_beach_01.jpg", Kind::Jpeg, 640, 480},
        {"IMG_20231225_123456.jpg", Kind::Jpeg, 4000, 3000},
        {"family_trip_2023_summer_01.png", Kind::Png, 1024, 768},
        {"夏休みの家族旅行で撮った海辺の夕焼けと花火大会の写真.bmp", Kind::Bmp, 96, 64},
        {"a.bmp", Kind::Bmp, 32, 24},
    };
    fomRetouch win;
    ASSERT_TRUE(win.Form_Load(""));
    win.show();
    QApplication::processEvents();
    ASSERT_EQ(win.size(), QSize(640, 480)) << "the first start's size";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QString counts UTF-16 units, so a Japanese character here counts as one, although it
        // takes three bytes in the UTF-8 literal.
        ASSERT_LE(QString::fromUtf8(c.name).size(), 30);
        PutPicture(drive.Host(c.name), c.kind, c.w, c.h);
        // All names go through one window, so the name field must both widen and shrink from one
        // case to the next.
        win.OpenPicFile(drive.Win(c.name));
        ASSERT_EQ(Status(win, 0), " " + std::string(c.name) + "  (" + std::to_string(c.w) + " x " + std::to_string(c.h) + ")");
        for (const QLabel* label : win.lblStatus) EXPECT_TRUE(Fits(label));
        EXPECT_EQ(win.lblStatus[2]->geometry().right(), win.picStatus->width() - 1) << "the last field reaches the edge";
        // The fields stay in their order without overlapping.
        EXPECT_LT(win.lblStatus[0]->geometry().right(), win.lblStatus[1]->x());
        EXPECT_LT(win.lblStatus[1]->geometry().right(), win.lblStatus[2]->x());
        // c refers into the array, so the pointer difference is the index of the case and gives
        // each picture its own name.
        formtest::SaveShot(&win, "fomRetouch-status-" + std::to_string(&c - cases));
    }
    // A selection takes its room back from the name; with a short name both show whole, and the
    // name field never gets narrower than its text while there is room.
    win.SelFlg = true;
    // The loop ended with a.bmp, so this is the short name beside a 30x20 selection.
    win.SelLeft = 1, win.SelTop = 2, win.SelRight = 31, win.SelBottom = 22;
    win.ShowStatus();
    for (const QLabel* label : win.lblStatus) EXPECT_TRUE(Fits(label));
    win.SelFlg = false;
    win.ShowStatus();
    EXPECT_EQ(Status(win, 2), "");
    // A wider window leaves the name field as wide as before; the last field takes the rest.
    const int nameWidth = win.lblStatus[0]->width();
    win.resize(900, 480);
    QApplication::processEvents();
    EXPECT_EQ(win.lblStatus[0]->width(), nameWidth);
    EXPECT_EQ(win.lblStatus[2]->geometry().right(), win.picStatus->width() - 1);
}

TEST_F(View, ANameTooLongForItsFieldIsShortenedInItsMiddleAndTheSizeShows)
{
    // 30-character names beside a selection at the first start's size: the name loses its
    // middle to an ellipsis, its two ends and the picture's size show, and nothing is cut.
    struct Case {
        const char* name;
        Kind kind;
        int32_t w, h;
    };
    const Case cases[] = {
        {"abcdefghijklmnopqrstuvwxyz0123.jpg", Kind::Jpeg, 800, 600},
        {"夏休みの家族旅行で撮った海辺の夕焼けと花火大会の写真です.jpg", Kind::Jpeg, 800, 600},
        {"IMG_20231225_123456_HDR_PANO_1.bmp", Kind::Bmp, 4000, 3000},
    };
    fomRetouch win;
    ASSERT_TRUE(win.Form_Load(""));
    win.show();
    QApplication::processEvents();
    ASSERT_EQ(win.size(), QSize(640, 480)) << "the first start's size";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        ASSERT_GE(name.size(), 30);
        PutPicture(drive.Host(c.name), c.kind, c.w, c.h);
        win.OpenPicFile(drive.Win(c.name));
        const std::string size = "  (" + std::to_string(c.w) + " x " + std::to_string(c.h) + ")";
        win.SelFlg = true;
        win.SelLeft = 100, win.SelTop = 200, win.SelRight = 700, win.SelBottom = 500;
        win.ShowStatus();
        const QString shown = win.lblStatus[0]->text();
        ASSERT_TRUE(shown.endsWith(QString::fromStdString(size))) << shown.toStdString();
        // Takes off the leading space and the size suffix to leave the shortened name. The suffix
        // is plain ASCII, so its byte count equals its character count.
        const QString shownName = shown.mid(1, shown.size() - 1 - static_cast<int>(size.size()));
        // U+2026 is the single ellipsis character, not three dots.
        EXPECT_TRUE(shownName.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_LT(shownName.size(), name.size());
        EXPECT_EQ(shownName.front(), name.front());
        EXPECT_EQ(shownName.back(), name.back());
        for (const QLabel* label : win.lblStatus) EXPECT_TRUE(Fits(label));
        EXPECT_LT(win.lblStatus[0]->geometry().right(), win.lblStatus[1]->x());
        EXPECT_LT(win.lblStatus[1]->geometry().right(), win.lblStatus[2]->x());
        formtest::SaveShot(&win, "fomRetouch-status-elided-" + std::to_string(&c - cases));

        // Without the selection, or in a window wide enough for both, the whole name returns.
        win.SelFlg = false;
        win.ShowStatus();
        EXPECT_EQ(Status(win, 0), " " + std::string(c.name) + size);
        win.SelFlg = true;
        // The selection text is back, so here the extra width alone must make room for the whole
        // name.
        win.resize(1000, 480);
        QApplication::processEvents();
        win.ShowStatus();
        EXPECT_EQ(Status(win, 0), " " + std::string(c.name) + size);
        for (const QLabel* label : win.lblStatus) EXPECT_TRUE(Fits(label));
        // Narrowing the window shortens the name again without a new text.
        win.resize(640, 480);
        QApplication::processEvents();
        EXPECT_TRUE(win.lblStatus[0]->text().endsWith(QString::fromStdString(size)));
        EXPECT_TRUE(win.lblStatus[0]->text().contains(QChar(0x2026)));
        for (const QLabel* label : win.lblStatus) EXPECT_TRUE(Fits(label));
        // The next name is opened without a selection, as the first one was.
        win.SelFlg = false;
    }
}

TEST_F(View, TheStatusShowsANameAsTheDiskHoldsIt)
{
    // Host names that cannot be Windows names reach the status line as a file manager shows
    // them, never in the program's own escaped form.
    const struct {
        const char* host;
        const char* shown;
    } cases[] = {
        {"co:lon.bmp", "co:lon.bmp"},
        {"bad\xFF\xFE.bmp", "bad\xEF\xBF\xBD\xEF\xBF\xBD.bmp"},
    };
    fomRetouch win;
    ASSERT_TRUE(win.Form_Load(""));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        PutPicture(drive.Host(c.host), Kind::Bmp, 32, 24);
        const std::string winPath = platform::WinPath(drive.Host(c.host));
        ASSERT_FALSE(winPath.empty());
        // Confirms that the path really differs from the host name; without that, the status check
        // below would prove nothing about turning it back.
        ASSERT_EQ(winPath.find(c.host), std::string::npos) << "the program keeps the name in its own form";
        win.OpenPicFile(winPath);
        EXPECT_EQ(Status(win, 0), " " + std::string(c.shown) + "  (32 x 24)");
    }
}

TEST_F(View, ADisabledBarShowsNoThumb)
{
    // The empty window, then a picture that fits, after one that did not.
    fomRetouch win;
    ASSERT_TRUE(win.Form_Load(""));
    win.show();
    QApplication::processEvents();
    for (QScrollBar* bar : {win.hscBar, win.vscBar}) {
        EXPECT_FALSE(bar->isEnabled());
        EXPECT_FALSE(formtest::ShowsThumb(bar)) << "empty window";
    }
    formtest::SaveShot(&win, "fomRetouch-empty");
    PutPicture(drive.Host("big.bmp"), Kind::Bmp, 2000, 1500);
    PutPicture(drive.Host("small.bmp"), Kind::Bmp, 100, 60);
    win.OpenPicFile(drive.Win("big.bmp"));
    for (QScrollBar* bar : {win.hscBar, win.vscBar}) {
        ASSERT_TRUE(bar->isEnabled());
        EXPECT_TRUE(formtest::ShowsThumb(bar)) << "an enabled bar keeps its thumb";
    }
    win.OpenPicFile(drive.Win("small.bmp"));
    for (QScrollBar* bar : {win.hscBar, win.vscBar}) {
        EXPECT_FALSE(bar->isEnabled());
        EXPECT_FALSE(formtest::ShowsThumb(bar)) << "a picture that fits";
    }
    formtest::SaveShot(&win, "fomRetouch-fits");
}

TEST_F(View, ASmallPictureIsCentredAndPanningScrollsPicturePixels)
{
    {
        auto win = Shown(100, 60);
        EXPECT_FALSE(win->hscBar->isEnabled());
        EXPECT_FALSE(win->vscBar->isEnabled());
        // The space left over is halved: (400 - 100) / 2 = 150 and (300 - 60) / 2 = 120.
        EXPECT_EQ(win->picPicture->geometry(), QRect(150, 120, 100, 60));
    }
    auto win = Shown(1000, 800);
    // Zoom 2 makes the two units differ: 10 screen pixels would be 5 picture pixels if panning
    // followed the zoom.
    win->mnuViewZoomIn_Click();
    win->hscBar->setValue(0);
    // The drawing buffers are marked where no drawing writes (a field of their headers that a
    // new picture has 0 in): a buffer made again would lose the mark, whatever its address.
    const auto mark = [](DibHandle d) -> int32_t& { return reinterpret_cast<BitmapInfoHeader*>(d)->biXPelsPerMeter; };
    mark(win->ViewSrcDib) = 2835;
    mark(win->ViewDib) = 3780;
    QTest::mousePress(win->picPicture, Qt::RightButton, {}, QPoint(100, 100));
    EXPECT_EQ(win->picPicture->cursor().shape(), Qt::OpenHandCursor);
    QTest::mouseMove(win->picPicture, QPoint(95, 100));
    // The release also moves the view. Both positions count from the press at 100, so the total is
    // 10 and not 5 + 10.
    QTest::mouseRelease(win->picPicture, Qt::RightButton, {}, QPoint(90, 100));
    EXPECT_EQ(win->ViewX, 10) << "10 screen pixels are 10 picture pixels at any zoom";
    EXPECT_EQ(win->hscBar->value(), 10);
    EXPECT_EQ(win->picPicture->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(mark(win->ViewSrcDib), 2835) << "the buffers are kept while their size holds";
    EXPECT_EQ(mark(win->ViewDib), 3780);

    // Only 3 pixels are left before the end, so a pan by 10 has to be cut short.
    win->hscBar->setValue(win->hscBar->maximum() - 3);
    QTest::mousePress(win->picPicture, Qt::RightButton, {}, QPoint(100, 100));
    QTest::mouseRelease(win->picPicture, Qt::RightButton, {}, QPoint(90, 100));
    EXPECT_EQ(win->ViewX, win->hscBar->maximum()) << "stops at the bar's end";
}

TEST_F(View, ADropOpensTheFirstFileAfterTheQuestion)
{
    auto win = Shown(64, 48);
    PutPicture(drive.Host("a.jpg"), Kind::Jpeg, 30, 20);
    PutPicture(drive.Host("b.jpg"), Kind::Jpeg);
    drive.Dir("folder");
    const auto drop = [&](QWidget* target, const std::vector<std::string>& rel) {
        QList<QUrl> urls;
        for (const std::string& r : rel) urls << QUrl::fromLocalFile(QString::fromStdString(drive.Host(r)));
        QMimeData data;
        data.setUrls(urls);
        // The events are sent straight to the widget. sendEvent returns only after delivery, so
        // data can live on the stack here.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent ev(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &ev);
    };
    // An undo picture and the edit flag make the window count as changed, which is what brings up
    // the question before another file is opened.
    win->CopyDibTo(win->UndoDib, win->CrntDib);
    win->EditFlg = true;
    // Cancel must keep the present picture and also hold back the notice about several files, so
    // just one call is counted.
    boxes.Answer(platform::vbCancel);
    drop(win->picPanel, {"a.jpg", "b.jpg"});
    ASSERT_EQ(boxes.Calls().size(), 1u) << "the question comes first";
    EXPECT_EQ(win->CrntFileName, drive.Win("pic.bmp"));

    boxes.Answer(platform::vbNo);
    drop(win->picPicture, {"a.jpg", "b.jpg"});
    // The cancelled question, the question answered with No and then the notice about several
    // files make three.
    ASSERT_EQ(boxes.Calls().size(), 3u);
    EXPECT_EQ(boxes.Calls()[2].text, "複数の画像を同時に開くことはできません。\n\"a.jpg\" のみを開きます。");
    EXPECT_EQ(boxes.Calls()[2].style, platform::vbInformation);
    EXPECT_EQ(boxes.Calls()[2].title, "Retouch");
    EXPECT_EQ(win->CrntFileName, drive.Win("a.jpg"));
    EXPECT_EQ(win->DibInfo.biWidth, 30);
    // The history names it by its host path (its head cut to fit the menu).
    const std::string host = drive.Host("a.jpg");
    // A path of more than 30 bytes is shown as three dots and its last 27 bytes, again 30 in all.
    EXPECT_EQ(win->mnuFileHistory[0]->text().toStdString(), host.size() <= 30 ? host : "..." + host.substr(host.size() - 27));

    // Neither drop may ask or report anything, and b.jpg must not be opened in place of the
    // missing first file.
    drop(win->picPanel, {"folder"});
    drop(win->picPanel, {"missing.jpg", "b.jpg"});
    EXPECT_EQ(win->CrntFileName, drive.Win("a.jpg")) << "a folder or a missing first file is ignored";
    EXPECT_EQ(boxes.Calls().size(), 3u);
}

TEST_F(View, TheLeftButtonDrawsMovesAndDropsTheSelection)
{
    auto win = Shown(200, 100);
    QWidget* pic = win->picPicture;
    const auto drag = [&](QWidget* on, QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
        QTest::mousePress(on, Qt::LeftButton, mods, from);
        // A move event carries no modifiers here: with Shift the release alone moves.
        if (mods == Qt::NoModifier) QTest::mouseMove(on, (from + to) / 2);
        QTest::mouseRelease(on, Qt::LeftButton, mods, to);
    };
    // This QRect constructor takes the far corner as inclusive, so the rectangle is one larger
    // than the selection each way. That does no harm because the expected values are built in the
    // same way.
    const auto sel = [&] { return QRect(QPoint(win->SelLeft, win->SelTop), QPoint(win->SelRight, win->SelBottom)); };
    const QPoint origin = pic->pos();
    // A 200 x 100 picture in the 400 x 300 view leaves 100 pixels on each side.
    ASSERT_EQ(origin, QPoint(100, 100));

    drag(pic, QPoint(10, 10), QPoint(20, 15));
    ASSERT_TRUE(win->SelFlg);
    EXPECT_EQ(win->SelRight - win->SelLeft, 10);
    EXPECT_EQ(win->SelBottom - win->SelTop, 5);

    // Hovering inside shows the open hand, pressing there the closed hand, outside the arrow.
    drag(pic, QPoint(5, 5), QPoint(60, 40));
    EXPECT_EQ(sel(), QRect(QPoint(5, 5), QPoint(60, 40)));
    QTest::mouseMove(pic, QPoint(30, 25));
    EXPECT_EQ(pic->cursor().shape(), Qt::OpenHandCursor);
    QTest::mousePress(pic, Qt::LeftButton, {}, QPoint(30, 25));
    EXPECT_EQ(pic->cursor().shape(), Qt::ClosedHandCursor);
    // Releasing inside the selection without moving keeps it; the next drag still has it to move.
    QTest::mouseRelease(pic, Qt::LeftButton, {}, QPoint(30, 25));
    QTest::mouseMove(pic, QPoint(90, 60));
    EXPECT_EQ(pic->cursor().shape(), Qt::ArrowCursor);

    // Moved against the left edge it stops at 0 and keeps its size.
    drag(pic, QPoint(30, 25), QPoint(5, 25));
    // Moving by -25 would put the left side at -20. It stops at 0, and the width of 55 is kept, so
    // the right side is at 55.
    EXPECT_EQ(win->SelLeft, 0);
    EXPECT_EQ(win->SelRight, 55);

    // A click without moving drops it; a drag past the edges is cut at them.
    QTest::mouseClick(pic, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_FALSE(win->SelFlg);
    QTest::mousePress(pic, Qt::LeftButton, {}, QPoint(150, 50));
    // The handlers are called directly to give a point outside the 200 x 100 picture; x 260 is cut
    // to 200 and y 130 to 100.
    win->picPicture_MouseMove(260, 130);
    win->picPicture_MouseUp(1, 260, 130);
    EXPECT_EQ(sel(), QRect(QPoint(150, 50), QPoint(200, 100)));

    // The left side dragged past the right stops one pixel before it.
    win->SelLeft = 50, win->SelTop = 20, win->SelRight = 80, win->SelBottom = 60;
    win->ShowAreaFrame();
    // picArea[0] is the left side. Moving it by 60 would take it from 50 to 110, past the right
    // side at 80, so it stops at 79.
    drag(win->picArea[0], QPoint(1, 10), QPoint(61, 10));
    EXPECT_EQ(win->SelLeft, 79);
    EXPECT_EQ(win->SelRight, 80);

    // With Shift the right side 10 pixels out moves the left side 10 pixels the other way.
    win->SelLeft = 5, win->SelRight = 150;
    win->ShowAreaFrame();
    drag(win->picArea[2], QPoint(1, 10), QPoint(11, 10), Qt::ShiftModifier);
    EXPECT_EQ(win->SelLeft, 0) << "moved to -5, then cut to the picture";
    EXPECT_EQ(win->SelRight, 150);
    EXPECT_TRUE(win->SelFlg);

    QTest::mouseDClick(pic, Qt::LeftButton, {}, QPoint(60, 40));
    EXPECT_FALSE(win->SelFlg);
    // With no selection left there is no frame to blink, so the timer must have stopped.
    EXPECT_FALSE(win->timAreaView->isActive());
}

TEST_F(View, TheFrameInvertsThePictureBeneathInTwoPhases)
{
    auto win = Shown(200, 100);
    win->SelFlg = true;
    win->SelLeft = 20, win->SelTop = 10, win->SelRight = 80, win->SelBottom = 60;
    win->ShowAreaFrame();
    EXPECT_TRUE(win->timAreaView->isActive());
    EXPECT_EQ(win->timAreaView->interval(), 500);
    EXPECT_EQ(win->picArea[0]->geometry(), QRect(20, 10, 3, 50));
    EXPECT_EQ(win->picArea[1]->geometry(), QRect(20, 10, 60, 3));
    // The bands lie inside the selection: the right one starts at 80 - 3 = 77 and the bottom one
    // at 60 - 3 = 57.
    EXPECT_EQ(win->picArea[2]->geometry(), QRect(77, 10, 3, 50));
    EXPECT_EQ(win->picArea[3]->geometry(), QRect(20, 57, 60, 3));

    // The picture's own image, without the frame over it, is the reference for both phases.
    const QImage beneath = win->picPicture->Image();
    const auto check = [&](uint32_t mask) {
        const QImage shot = win->picPicture->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The points take in the first and last column of the left band, and (79, 59), where the
        // right and bottom bands overlap. That corner must come out inverted once, since inverting
        // twice would give back the plain picture. The mask & 0xFFFFFF leaves the unused top byte
        // out of the comparison.
        for (const QPoint p : {QPoint(20, 30), QPoint(22, 30), QPoint(50, 10), QPoint(79, 59), QPoint(50, 59)})
            EXPECT_EQ(shot.pixel(p) & 0xFFFFFF, (beneath.pixel(p) ^ mask) & 0xFFFFFF) << p.x() << "," << p.y();
        // These points lie one pixel beyond a band, on its inner or outer side.
        for (const QPoint p : {QPoint(23, 30), QPoint(50, 13), QPoint(19, 30), QPoint(80, 30)})
            EXPECT_EQ(shot.pixel(p) & 0xFFFFFF, beneath.pixel(p) & 0xFFFFFF) << "outside the 3-pixel band " << p.x();
    };
    check(0xFFFFFF);
    // The timer's handler is called directly, so the test need not wait 500 milliseconds for a
    // phase.
    win->timAreaView_Timer();
    EXPECT_EQ(win->AreaPhase, 1);
    check(0xFFFF00); // red and green inverted, blue kept
    win->timAreaView_Timer();
    check(0xFFFFFF);
    // This moves on to phase 1 again, so that the reset by ShowAreaFrame can be seen.
    win->timAreaView_Timer();
    win->ShowAreaFrame();
    EXPECT_EQ(win->AreaPhase, 0) << "phase 0 whenever placed";
    check(0xFFFFFF);
}

TEST_F(View, ASelectionNarrowerThanAScreenPixelHasNoFrame)
{
    auto win = Shown(1000, 800);
    for (int i = 0; i < 4; ++i) win->mnuViewZoomDown_Click();
    ASSERT_EQ(win->ZoomRate, 1.0 / 16);
    win->SelFlg = true;
    // The width of 8 picture pixels is half a screen pixel at 1/16, while the height of 200 still
    // gives more than 12. One side that is too small is enough to hide all the bands.
    win->SelLeft = 96, win->SelTop = 100, win->SelRight = 104, win->SelBottom = 300;
    win->ShowAreaFrame();
    win->ShowStatus();
    EXPECT_TRUE(win->SelFlg);
    // The selection itself stays and is reported at its true size; only its frame is missing.
    EXPECT_NE(Status(*win, 2).find("8x200"), std::string::npos);
    for (PictureBox* box : win->picArea) EXPECT_FALSE(box->isVisible());
}

TEST_F(View, APictureOfLessThanOneScreenPixelIsNotDrawn)
{
    auto win = Shown(8, 8);
    for (int i = 0; i < 4; ++i) win->mnuViewZoomDown_Click();
    ASSERT_EQ(win->ZoomRate, 1.0 / 16);
    // At 1/16 the 8 x 8 picture is half a screen pixel, drawn as 0 wide. A scale divided by such a
    // size would be infinite or not a number and would spoil later coordinates.
    EXPECT_TRUE(std::isfinite(win->ViewScaleX));
    EXPECT_TRUE(std::isfinite(win->ViewScaleY));
    win->SelFlg = true;
    win->SelLeft = 0, win->SelTop = 0, win->SelRight = 8, win->SelBottom = 8;
    win->RefreshView();
    for (PictureBox* box : win->picArea) EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(win->picPicture->width(), 0);
}

TEST_F(View, AutoScrollStepsOnePicturePixelPerFiveScreenPixels)
{
    auto win = Shown(1000, 800);
    win->hscBar->setValue(50);
    win->vscBar->setValue(50);
    EXPECT_TRUE(win->AutoScroll(-7, 10));
    // Seven pixels outside count as two steps, since a part of five is rounded up: 50 - 2 = 48.
    // The y of 10 is inside the view, so ViewY stays.
    EXPECT_EQ(win->ViewX, 48);
    EXPECT_EQ(win->ViewY, 50);
    EXPECT_TRUE(win->AutoScroll(10, 300));
    // Rows 0 to 299 are visible, so 300 is one pixel outside and already gives a full step.
    EXPECT_EQ(win->ViewY, 51) << "the first row below the view";
    EXPECT_FALSE(win->AutoScroll(10, 10)) << "nothing while the pointer rests inside";
    EXPECT_EQ(win->ViewX, 48);

    // Zoom 16 in a panel a few pixels wide draws nothing and does not fail.
    Resize(*win, 3, 3);
    // Four doublings reach zoom 16, where a single picture pixel is wider than the whole 3-pixel
    // view.
    for (int i = 0; i < 4; ++i) win->mnuViewZoomIn_Click();
    EXPECT_EQ(win->ZoomRate, 16.0);
    win->RefreshView();
}

TEST_F(View, LookAtTheWindowWithASelectionAtZoomTwo)
{
    // The environment variable may name a picture to use in place of the generated one, so the
    // checks below do not depend on its content.
    const auto photo = platform::host::GetEnv("KAVREL_SHOT_PHOTO");
    auto win = std::make_unique<fomRetouch>();
    if (photo) {
        ASSERT_TRUE(win->Form_Load("\"" + *photo + "\""));
    } else {
        PutPicture(drive.Host("pic.bmp"), Kind::Bmp, 320, 240);
        ASSERT_TRUE(win->Form_Load(drive.Win("pic.bmp")));
    }
    win->show();
    win->resize(720, 540);
    QApplication::processEvents();
    win->mnuViewZoomIn_Click();
    QTest::mousePress(win->picPicture, Qt::LeftButton, {}, QPoint(120, 80));
    QTest::mouseMove(win->picPicture, QPoint(300, 200));
    // At zoom 2 the drag spans 300 x 220 screen pixels, which is 150 x 110 picture pixels.
    QTest::mouseRelease(win->picPicture, Qt::LeftButton, {}, QPoint(420, 300));
    EXPECT_TRUE(win->SelFlg);
    const QImage shot = win->grab().toImage();
    // The saved picture is meant to be looked at; the test itself checks only that a selection
    // exists and the grab is not empty.
    SaveFormShot(shot, "retouch-zoom2");
    EXPECT_FALSE(shot.isNull());
}
