/*
 * Passes small generated pictures through the application's real clipboard and checks what comes
 * back, byte for byte for DIB offers and by colour for images. Pictures get there either through
 * ClipboardPutDib or as hand-made MIME offers, which also allow damaged ones, and are read back
 * with ClipboardGetDib or ClipboardReadFormat. The clipboard and the test figure for available
 * memory are shared by the whole process, so both have to be put back between uses.
 */
#include "ClipboardTransfer.h"

#include "Bmp256.h"
#include "Clipboard.h"
#include "Jpg.h"
#include "MemoryLimit.h"
#include "PictureTestSupport.h"
#include "modPicIO.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <optional>

using namespace picture_test;

namespace {

// Treats the handle as the address of one continuous block, so comparing two results covers the
// header and any palette as well as the pixels. The handle must not be zero.
std::vector<uint8_t> Bytes(DibHandle d)
{
    const auto* p = reinterpret_cast<const uint8_t*>(d);
    return std::vector<uint8_t>(p, p + DibTotalSize(d));
}

// Puts a 14-byte file header before the DIB with only the BM mark filled in. The size and pixel
// offset stay zero, and the reader still accepts such an offer, as the good case below shows.
QByteArray BmpFile(const std::vector<uint8_t>& dib)
{
    QByteArray f(14, '\0');
    f[0] = 'B';
    f[1] = 'M';
    f.append(reinterpret_cast<const char*>(dib.data()), qsizetype(dib.size()));
    return f;
}

// Sets the clipboard to exactly these offers.
void Offer(const QByteArray* bmp, const QImage* image)
{
    // The clipboard takes ownership of the object in setMimeData, so it is not deleted here. A
    // null argument leaves that kind of offer out altogether.
    auto* m = new QMimeData;
    if (bmp) m->setData("image/bmp", *bmp);
    if (image) m->setImageData(*image);
    QGuiApplication::clipboard()->setMimeData(m);
}

class Clipboard : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BindLibrary(); }
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
};

// Five pixels of 3 bytes make 15, so each row is padded to 16 and the padding gets tested too. The
// factors keep every channel within a byte: the last pixel, x 4 and y 2, is 200, 160, 72.
Dib Photo()
{
    return Dib(MakeDib24(5, 3, [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x * 50), uint8_t(y * 80), uint8_t(x * y * 9)}; }));
}

TEST_F(Clipboard, PutThenGetGivesTheSameBytes)
{
    Dib pic = Photo();
    const int64_t size = DibTotalSize(pic.h);
    EXPECT_EQ(ClipboardPutDib(pic.h), size);
    // The offer: the DIB behind a BMP file header, and an image of the same pixels.
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(m->hasFormat("image/bmp"));
    const QByteArray file = m->data("image/bmp");
    ASSERT_EQ(file.size(), 14 + size);
    EXPECT_EQ(file.left(2), QByteArray("BM"));
    // Two bytes are enough for the size: 14 + 40 + 3 rows of 16 is 102.
    EXPECT_EQ(uint8_t(file[2]) | uint8_t(file[3]) << 8, 14 + size);
    EXPECT_EQ(uint8_t(file[10]), 54) << "pixels right after the 40-byte header";
    ASSERT_TRUE(m->hasImage());
    const QImage image = qvariant_cast<QImage>(m->imageData());
    EXPECT_EQ(image.size(), QSize(5, 3));
    // The corner pixel differs in all three channels, so a flipped image or swapped red and blue
    // would show here.
    EXPECT_EQ(QColor(image.pixel(4, 2)), QColor(200, 160, 72));

    Dib back(ClipboardGetDib());
    ASSERT_TRUE(back);
    EXPECT_EQ(Bytes(back.h), Bytes(pic.h));
    Dib asBitmap(ClipboardReadFormat(kCfBitmap));
    EXPECT_EQ(Rgb(asBitmap.h), Rgb(pic.h));
    // A format number the reader does not serve gives a zero handle.
    EXPECT_EQ(ClipboardReadFormat(3), 0u);
}

TEST_F(Clipboard, EightBitStaysEightBitAsDibAndComesBack24BitAsImage)
{
    Dib pic = Photo();
    Dib eight(PicIO_Bmp256(pic.h));
    ASSERT_EQ(eight.Header().biBitCount, 8);
    EXPECT_EQ(ClipboardPutDib(eight.h), DibTotalSize(eight.h));
    // The palette of 256 entries at 4 bytes each lies between header and pixels, so the offset is
    // 1078. That no longer fits in one byte, hence the two that are joined here.
    EXPECT_EQ(uint8_t(QGuiApplication::clipboard()->mimeData()->data("image/bmp")[10]) |
                  uint8_t(QGuiApplication::clipboard()->mimeData()->data("image/bmp")[11]) << 8,
              14 + 40 + 1024);
    Dib back(ClipboardGetDib());
    ASSERT_TRUE(back);
    EXPECT_EQ(back.Header().biBitCount, 8);
    EXPECT_EQ(Bytes(back.h), Bytes(eight.h));

    // The same picture offered only as an image comes back with 24 bits.
    QImage indexed(5, 3, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 0)});
    // The two colours alternate like a chessboard, so the first two pixels checked below are
    // palette entries 0 and 1.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) indexed.setPixel(x, y, (x + y) & 1);
    Offer(nullptr, &indexed);
    Dib fromImage(ClipboardGetDib());
    ASSERT_TRUE(fromImage);
    EXPECT_EQ(fromImage.Header().biBitCount, 24);
    const std::vector<uint8_t> px = Rgb(fromImage.h);
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 6), (std::vector<uint8_t>{10, 20, 30, 200, 100, 0}));
}

TEST_F(Clipboard, DibOfferWinsAndBadDibsGiveNothing)
{
    Dib pic = Photo();
    const std::vector<uint8_t> dib = Bytes(pic.h);
    // Differs from the photo in size and colour, so a result taken from the image offer can't be
    // mistaken for the DIB.
    QImage other(7, 7, QImage::Format_RGB32);
    other.fill(Qt::green);

    const QByteArray good = BmpFile(dib);
    Offer(&good, &other);
    Dib both(ClipboardGetDib());
    EXPECT_EQ(Bytes(both.h), dib) << "with both offers the DIB is taken";

    struct Case {
        const char* name;
        QByteArray bmp;
    };
    std::vector<uint8_t> v5 = dib;
    // The first byte is the low byte of the header size, which changes from 40 to 124 while the
    // rest stays the same.
    v5[0] = 124;
    std::vector<uint8_t> topDown = dib;
    // Bytes 8 to 11 hold the height, low byte first. FD FF FF FF turns 3 into -3, which marks a
    // DIB stored from the top row down.
    topDown[8] = 0xFD;
    topDown[9] = topDown[10] = topDown[11] = 0xFF;
    QByteArray notBmp = good;
    notBmp[0] = 'X';
    const Case cases[] = {
        {"version-5 header", BmpFile(v5)},
        {"truncated", BmpFile(std::vector<uint8_t>(dib.begin(), dib.end() - 1))},
        {"header only in part", BmpFile(std::vector<uint8_t>(dib.begin(), dib.begin() + 30))},
        {"top-down", BmpFile(topDown)},
        {"no file header", notBmp},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        Offer(&c.bmp, &other);
        EXPECT_EQ(ClipboardGetDib(), 0u) << c.name << ": no fall back to the image";
    }
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(ClipboardGetDib(), 0u);
    EXPECT_EQ(ClipboardPutDib(0), 0);
}

} // namespace

// A JPEG offered as an image is decoded by libjpeg, which fills its store of every coefficient of
// a progressive file first: the store and the decoded image are weighed before anything is
// decoded, and a picture the process cannot hold gives nothing.
TEST_F(Clipboard, AJpegImageIsWeighedWithItsStoreBeforeItIsDecoded)
{
    // Takes the memory figure away again even when a failed ASSERT leaves the test early, so later
    // tests are not held to it.
    struct MemoryFigure {
        ~MemoryFigure() { platform::SetAvailableMemoryForTests(std::nullopt); }
    } restored;
    const Dib pic(MakeDib24(64, 48, [](int x, int y) { return std::array<uint8_t, 3>{uint8_t(x * 4), uint8_t(y * 5), 90}; }));
    const fs::path dir = TempDir("clipboard-jpeg");
    for (const bool progressive : {true, false}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const fs::path p = dir / "a.jpg";
        ASSERT_EQ(PicIO_JpgSave(p.c_str(), pic.h, 90, progressive ? 1 : 0), 0);
        const int64_t store = PicIO_JpgCoefficientBytes(p.c_str());
        EXPECT_EQ(store > 0, progressive);
        const std::vector<uint8_t> file = ReadBytes(p);
        auto* m = new QMimeData;
        // Offers the encoded file itself and not a QImage, so that the decoding is left to the
        // reader under test.
        m->setData("image/jpeg", QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size())));
        QGuiApplication::clipboard()->setMimeData(m);
        EXPECT_TRUE(platform::ClipboardOffersImage());
        // The picture at 24 bits, the store, and a byte more a pixel of the decoded image.
        const int64_t need = 64 * 48 * 4 + store;
        // Tries both sides of the limit: one byte too few gives nothing, the exact amount is
        // enough.
        for (const int64_t figure : {need - 1, need}) {
            platform::SetAvailableMemoryForTests(figure);
            const Dib got(ClipboardGetDib());
            EXPECT_EQ(static_cast<bool>(got), figure == need) << figure;
            if (got) {
                EXPECT_EQ(got.Header().biWidth, 64);
                EXPECT_EQ(got.Header().biHeight, 48);
            }
        }
        // Lifts the limit before the next round saves its file, and before the last check, where
        // an empty result must come from the bytes and not from a lack of memory.
        platform::SetAvailableMemoryForTests(std::nullopt);
    }
    // Bytes that are no JPEG under its name give nothing.
    auto* m = new QMimeData;
    m->setData("image/jpeg", QByteArray("not a picture"));
    QGuiApplication::clipboard()->setMimeData(m);
    EXPECT_EQ(ClipboardGetDib(), 0u);
}
