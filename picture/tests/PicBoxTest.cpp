/*
 * Takes a three by two picture through the picture box routines and checks pixels, sizes and
 * return codes at the far end: packed into a palette block, drawn into a box or a painter, saved
 * to disk, and put on the clipboard. The tests that go through the picture library call
 * BindLibrary before anything else. The clipboard and the file table outlive a single test, so the
 * ClipboardCopy fixture empties the one and binds and unbinds the other around each of its tests.
 */
#include "Clipboard.h"
#include "DevBitmap.h"
#include "HostFile.h"
#include "Png.h"
#include "PictureBox.h"
#include "PictureHooks.h"
#include "PictureSeams.h"
#include "PictureTestSupport.h"
#include "SystemServices.h"
#include "modClipBoard.h"
#include "modPicIO.h"
#include "FormShots.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cstdlib>

using namespace picture_test;

namespace {

// The colour depends on x alone, so both rows are alike: these pixels tell a left-right mix-up,
// not an upside-down picture.
DibHandle RedBlue3x2()
{
    // Left column red, the rest blue.
    return MakeDib24(3, 2, [](int x, int) {
        return x == 0 ? std::array<uint8_t, 3>{255, 0, 0} : std::array<uint8_t, 3>{0, 0, 255};
    });
}

TEST(PicBoxRoutines, MakeSumnailBlockLayout)
{
    BindLibrary();
    Dib d(RedBlue3x2());
    std::vector<uint8_t> bytes;
    // 16 bytes: two rows of three one-byte indices, each padded to 4, make 8; the two-byte colour
    // count and two three-byte entries make the other 8.
    ASSERT_EQ(MakeSumnailBlock(d.h, bytes), 16);
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes[8], 0x00); // count, high byte first
    EXPECT_EQ(bytes[9], 0x02);
    // Two blue-green-red entries (the popularity palette's cell colours): the first column's
    // index names the red one, the other columns' the blue one.
    for (int row = 0; row < 2; ++row) {
        // The order of the two palette entries is left open: r is whichever index the red column
        // got, 0 or 1, and 1 - r is then the blue one.
        const uint8_t r = bytes[row * 4 + 0];
        ASSERT_LT(r, 2);
        EXPECT_EQ(bytes[row * 4 + 1], 1 - r);
        EXPECT_EQ(bytes[row * 4 + 2], 1 - r);
        const uint8_t* red = &bytes[10 + 3 * r];
        const uint8_t* blue = &bytes[10 + 3 * (1 - r)];
        EXPECT_GT(red[2], 200);
        EXPECT_LT(red[0], 40);
        EXPECT_GT(blue[0], 200);
        EXPECT_LT(blue[2], 40);
    }
    // The library rebuilds a picture of that size from the block.
    Dib back(PicIO_DbToDib(bytes.data(), 3, 2, 16));
    ASSERT_TRUE(back);
    EXPECT_EQ(back.Header().biWidth, 3);
    EXPECT_EQ(MakeSumnailBlock(0, bytes), -1);
}

TEST(PicBoxRoutines, DrawIntoTheBox)
{
    BindLibrary();
    PictureBox box;
    box.Move(7, 9, 20, 10);
    Dib d(RedBlue3x2());
    // The result equals the picture's 24 bits per pixel. The box keeps its position and shrinks
    // from 20 by 10 to the picture's 3 by 2.
    EXPECT_EQ(DrawDibToPicBox(box, d.h), 24);
    EXPECT_EQ(box.Left(), 7);
    EXPECT_EQ(box.Top(), 9);
    EXPECT_EQ(box.Width(), 3);
    EXPECT_EQ(box.Height(), 2);
    EXPECT_TRUE(box.Picture().isNull());
    EXPECT_EQ(box.Image().pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(box.Image().pixel(2, 0), qRgb(0, 0, 255));
    // A null picture gives 0 here, whereas DrawDibStretch below answers -1.
    EXPECT_EQ(DrawDibToPicBox(box, 0), 0);

    // Stretched to the box's inner size; mode 3 leaves a blank picture of that size.
    box.Move(0, 0, 6, 4);
    EXPECT_EQ(DrawDibStretch(box, d.h, 1), 24);
    // The 3 by 2 picture doubles to 6 by 4, so red covers columns 0 and 1 and the last column is
    // blue.
    EXPECT_EQ(box.Width(), 6);
    EXPECT_EQ(box.Image().pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(box.Image().pixel(5, 3), qRgb(0, 0, 255));
    box.Move(0, 0, 5, 4);
    EXPECT_EQ(DrawDibStretch(box, d.h, 3), 24);
    EXPECT_EQ(box.Width(), 5);
    EXPECT_EQ(box.Height(), 4);
    EXPECT_EQ(box.Image().pixel(0, 0), qRgb(0, 0, 0));
    // With no width there is nothing to stretch to, so the call fails even though the picture is
    // valid.
    box.Move(0, 0, 0, 4);
    EXPECT_EQ(DrawDibStretch(box, d.h, 0), -1);
    box.Move(0, 0, 4, 4);
    EXPECT_EQ(DrawDibStretch(box, 0, 0), -1);

    QImage target(4, 4, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter p(&target);
        // Source column 0 lands on x = 1 and column 1 on x = 2, so (1, 1) turns red, (2, 2) blue,
        // and (0, 0) outside the target area stays white.
        BltDibToDC(p, 1, 1, 2, 2, d.h, 0, 0);
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(2, 2), qRgb(0, 0, 255));
}

TEST(PicBoxRoutines, PicturesAndBoxesSaved)
{
    BindLibrary();
    const fs::path dir = TempDir("picbox-save");
    Dib d(RedBlue3x2());
    const QImage picture = DibToPicture(d.h);
    ASSERT_EQ(picture.size(), QSize(3, 2));
    EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 0, 0));
    Dib again(PictureToDib24(picture));
    ASSERT_TRUE(again);
    EXPECT_EQ(Rgb(again.h), Rgb(d.h));

    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 50)});
    indexed.setPixel(0, 0, 1);
    indexed.setPixel(1, 0, 0);
    // A palette image keeps its 8 bits through PictureToDib, while PictureToDib24 resolves the
    // indices: 1 then 0 gives 200, 100, 50 followed by 10, 20, 30.
    Dib eight(PictureToDib(indexed));
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight.Header().biBitCount, 8);
    Dib eight24(PictureToDib24(indexed));
    EXPECT_EQ(Rgb(eight24.h), (std::vector<uint8_t>{200, 100, 50, 10, 20, 30}));
    EXPECT_EQ(PictureToDib(QImage()), 0u);

    PictureBox box;
    box.SetPicture(picture);
    EXPECT_EQ(SavePicBoxPng(box, Win(dir / "a.png")), 0);
    Dib png(PicIO_PngRead((dir / "a.png").c_str()));
    ASSERT_TRUE(png);
    // PNG is lossless, so the pixels must match exactly; for the JPEG below only a non-empty file
    // is asked for.
    EXPECT_EQ(Rgb(png.h), Rgb(d.h));
    EXPECT_EQ(SavePicBoxJpg(box, Win(dir / "a.jpg"), 90, true), 0);
    EXPECT_GT(fs::file_size(dir / "a.jpg"), 0u);
    EXPECT_EQ(SavePicBoxPng256(box, Win(dir / "b.png")), 0);
    EXPECT_EQ(SavePicBoxPng(box, Win(dir / "no-such-folder" / "c.png")), -1);

    platform::ScriptedMessageBox boxes;
    platform::MessageBoxService* old = platform::SetMessageBoxService(&boxes);
    picio_test::FailNextReduction();
    EXPECT_EQ(SavePicBoxPng256(box, Win(dir / "d.png")), -1);
    platform::SetMessageBoxService(old);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "256色減色に失敗しました。");
    EXPECT_EQ(boxes.Calls()[0].style, platform::vbCritical);
    EXPECT_FALSE(fs::exists(dir / "d.png"));

    PictureBox empty;
    EXPECT_EQ(SavePicBoxPng(empty, Win(dir / "e.png")), -1);
}

TEST(PicBoxRoutines, BoxKeepsWhatWasDrawnAndTakesItsPictureSize)
{
    PictureBox box;
    box.SetBackColor(0x0000FF); // red, as 0x00BBGGRR
    box.Move(0, 0, 4, 3);
    EXPECT_EQ(box.Image().pixel(3, 2), qRgb(255, 0, 0));
    QImage pic(2, 2, QImage::Format_ARGB32);
    pic.fill(Qt::transparent);
    pic.setPixel(0, 0, qRgb(0, 255, 0));
    // Set before the picture arrives, so that SetPicture itself takes the box from 4 by 3 down to
    // 2 by 2.
    box.SetAutoSize(true);
    box.SetPicture(pic);
    EXPECT_EQ(box.Width(), 2);
    EXPECT_EQ(box.Height(), 2);
    EXPECT_EQ(box.Image().pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(box.Image().pixel(1, 1), qRgb(255, 0, 0)); // transparency shows the background
    box.SetAutoSize(false);
    // Growing from 2 by 2 to 3 by 3 adds a column and a row; they take the background colour, as
    // (2, 2) shows.
    box.Move(0, 0, 3, 3);
    EXPECT_EQ(box.Image().pixel(0, 0), qRgb(0, 255, 0)); // what was drawn stays
    EXPECT_EQ(box.Image().pixel(2, 2), qRgb(255, 0, 0));
    // The widget shows its persistent image.
    const QImage shown = box.grab().toImage();
    ASSERT_EQ(shown.size(), QSize(3, 3));
    EXPECT_EQ(shown.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(shown.pixel(2, 2), qRgb(255, 0, 0));
    box.Move(0, 0, 60, 40);
    SaveFormShot(&box, "PictureBox");
    box.SetBackColor(static_cast<int32_t>(0x80000005u)); // a system colour is accepted
    // The value reads back unchanged, high bit included, and not as the RGB colour it stands for.
    EXPECT_EQ(box.BackColor(), static_cast<int32_t>(0x80000005u));
}

class ClipboardCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        BindLibrary();
        SetFileTable(&table);
        dir = TempDir("clipboard-copy");
        // The clipboard is the process's: a copy of an earlier test, or of this one run before,
        // would still be on it.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override { SetFileTable(nullptr); }
    FileTableStandIn table;
    fs::path dir;
};

TEST_F(ClipboardCopy, FileToClipboard)
{
    Dib d(RedBlue3x2());
    ASSERT_EQ(PicIO_BmpSave((dir / "a.bmp").c_str(), d.h), 0);
    PicInfoRec info{};
    info.FID = 4;
    info.PicTypeNo = 1;
    table.files[4] = {Win(dir / "a.bmp"), 1, info};
    table.files[5] = {Win(dir / "a.bmp"), -1, PicInfoRec{}};          // not analysed
    table.files[6] = {Win(dir / "gone.bmp"), 1, info};               // missing
    table.files[7] = {"", 1, info};                                    // no path

    // Whatever an earlier test (or an earlier round of this one) left there goes first.
    QGuiApplication::clipboard()->clear();
    // Neither -1 nor 99 has an entry in the table. The refusals run before the good copy, so the
    // check after them proves that none put a picture on the clipboard.
    EXPECT_EQ(CopyFileToClipboard(-1), -1);
    EXPECT_EQ(CopyFileToClipboard(5), -1);
    EXPECT_EQ(CopyFileToClipboard(6), -1);
    EXPECT_EQ(CopyFileToClipboard(7), -1);
    EXPECT_EQ(CopyFileToClipboard(99), -1);
    EXPECT_FALSE(platform::ClipboardOffersDib());

    ASSERT_EQ(CopyFileToClipboard(4), 0);
    std::vector<uint8_t> dib;
    ASSERT_TRUE(platform::ClipboardDib(dib));
    // 40 bytes is the size of a BITMAPINFOHEADER; the check comes first because the next line
    // reads the buffer as a DIB through its address.
    ASSERT_GE(dib.size(), 40u);
    EXPECT_EQ(Rgb(reinterpret_cast<DibHandle>(dib.data())), Rgb(d.h));
    const QImage image = platform::ClipboardImage();
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    // The main window's work box must end up at 1 by 1 with no picture, so that no copy of the
    // image stays behind in it.
    PictureBox& work = MainWindow().picTmp();
    EXPECT_EQ(work.Width(), 1);
    EXPECT_EQ(work.Height(), 1);
    EXPECT_TRUE(work.Picture().isNull());
}

TEST_F(ClipboardCopy, BoxToClipboard)
{
    PictureBox box;
    box.Move(0, 0, 5, 4);
    box.SetBackColor(0xFF0000); // blue
    {
        QPainter p(&box.Canvas());
        // Drawn on the canvas and not set as a picture: the copy must carry both the green square
        // and the background around it.
        p.fillRect(0, 0, 2, 2, QColor(0, 255, 0));
    }
    ASSERT_EQ(CopyPicBoxToClipboard(box), 0);
    const QImage image = platform::ClipboardImage();
    ASSERT_EQ(image.size(), QSize(5, 4));
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(4, 3), qRgb(0, 0, 255));
    PictureBox& work = MainWindow().picTmp();
    EXPECT_EQ(work.Width(), 1);
    EXPECT_TRUE(work.Picture().isNull());

    PictureBox none;
    none.Move(0, 0, 0, 0);
    EXPECT_EQ(CopyPicBoxToClipboard(none), -1);
}

} // namespace
