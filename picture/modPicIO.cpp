/*
 * Moves pictures between packed blocks (a 40-byte header, a colour table, pixel rows), QImage
 * objects, PictureBox controls and PNG or JPEG files, leaving the pixel work to library routines
 * called through KAVREL. Saving goes from the box's picture through PictureToDib to a library
 * writer; showing goes the other way, through a 24-bit QImage whose memory the library fills.
 * Blocks needed only on the way are held in OwnedDib and freed on return, while a DibHandle that
 * is returned belongs to the caller. Functions that call the library catch every exception and
 * answer with their failure value, so callers need only test the result.
 */
#include "modPicIO.h"

#include "Bmp.h"
#include "Bmp256.h"
#include "DevBitmap.h"
#include "Dib.h"
#include "DibBlt.h"
#include "DriveTable.h"
#include "Jpg.h"
#include "LibraryBinding.h"
#include "PictureBox.h"
#include "Png.h"
#include "Strech.h"
#include "SystemServices.h"
#ifdef KAVREL_TEST_HOOKS
#include "PictureHooks.h"
#endif

#include <QPainter>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

OwnedDib::~OwnedDib()
{
    // An exception leaving a destructor would end the program, so a failing binding is swallowed
    // here.
    try {
        if (h) KAVREL(PicIO_DibFree)(h);
    } catch (...) {
    }
}

bool IsValidDib(DibHandle dib)
{
    if (dib == 0) return false;
    const auto* h = reinterpret_cast<const BitmapInfoHeader*>(dib);
    if (h->biSize != 40 || h->biPlanes != 1) return false;
    if (h->biWidth < 1 || h->biWidth > kMaxPictureSide || h->biHeight < 1 || h->biHeight > kMaxPictureSide) return false;
    // Both fields are unsigned in use; a value of 2^31 or more would turn negative in 32-bit
    // arithmetic, so it is refused.
    if (static_cast<int32_t>(h->biSizeImage) < 0 || static_cast<int32_t>(h->biClrUsed) < 0) return false;
    switch (h->biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
    }
}

int64_t DibTotalSize(DibHandle dib)
{
    if (dib == 0) return 0;
    const auto* h = reinterpret_cast<const BitmapInfoHeader*>(dib);
    int64_t colors = 0;
    if (h->biClrUsed > 0) colors = h->biClrUsed;
    else if (h->biBitCount <= 8) colors = int64_t{1} << h->biBitCount;
    // A top-down header counts its rows as well: the size never falls short of the pixels.
    const int64_t rowBytes = (std::llabs(int64_t{h->biWidth}) * h->biBitCount + 31) / 32 * 4;
    const int64_t rows = std::llabs(int64_t{h->biHeight});
    // A header no picture could fill (rows beyond 2^62 bytes) gives the largest size, which
    // no block holds, rather than a product that wraps.
    if (rows > 0 && rowBytes > (int64_t{1} << 62) / rows) return INT64_MAX;
    int64_t image = rowBytes * rows;
    // The header's image size counts only where it is larger, so a 0 there still gives the
    // computed rows.
    if (int64_t{h->biSizeImage} > image) image = h->biSizeImage;
    // A picture 3 wide and 2 high at 24 bits has rows of (72 + 31) / 32 * 4 = 12 bytes, so 40 + 0
    // + 24 = 64 bytes with no colours used. The sum cannot wrap, as the computed rows are at most
    // 2^62 bytes.
    return 40 + 4 * colors + image;
}

int64_t DibBitsOffset(DibHandle dib)
{
    if (dib == 0) return 0;
    const auto* h = reinterpret_cast<const BitmapInfoHeader*>(dib);
    if (h->biBitCount > 8) return 40;
    if (h->biClrUsed > 0) return 40 + 4 * int64_t{h->biClrUsed};
    // With 4 bits and no colour count the table has 16 entries, so the rows start at 40 + 64 =
    // 104.
    return 40 + 4 * (int64_t{1} << h->biBitCount);
}

void GetDibInfo(DibHandle dib, int32_t& width, int32_t& height, int32_t& bits)
{
    // The three outputs keep their old values for 0, so a caller must set them beforehand if it
    // reads them regardless.
    if (dib == 0) return;
    const auto* h = reinterpret_cast<const BitmapInfoHeader*>(dib);
    width = h->biWidth;
    height = h->biHeight;
    bits = h->biBitCount;
}

namespace {

// Folds every non-zero library code into the -1 that the save functions promise.
int32_t LibraryResult(int32_t rc) { return rc == 0 ? 0 : -1; }

#ifdef KAVREL_TEST_HOOKS
// The test build fails a 256-colour reduction (PictureHooks.h).
bool g_failNextReduction = false;
// Reading the flag also clears it, so one FailNextReduction call fails one reduction and later
// ones run normally.
bool FaultAtReduction() { return std::exchange(g_failNextReduction, false); }
#else
constexpr bool FaultAtReduction() { return false; }
#endif

} // namespace

// The block is built in a local vector and moved out at the very end, so `bytes` is unchanged
// whenever -1 is returned.
int32_t MakeSumnailBlock(DibHandle dib, std::vector<uint8_t>& bytes)
{
    try {
        if (!IsValidDib(dib)) return -1;
        OwnedDib reduced(KAVREL(PicIO_Bmp256Thumb)(dib));
        if (!reduced.h) return -1;
        const auto* h = reinterpret_cast<const BitmapInfoHeader*>(reduced.h);
        if (h->biBitCount != 8 || h->biWidth < 1 || h->biHeight < 1) return -1;
        // A colour count of 0 in the header means a full table, here 2^8 = 256 entries.
        int64_t n = h->biClrUsed > 0 ? int64_t{h->biClrUsed} : (int64_t{1} << h->biBitCount);
        if (n > 256) return -1;
        const int64_t stride = (int64_t{h->biWidth} * 8 + 31) / 32 * 4;
        const int64_t rows = stride * h->biHeight;
        const int64_t offset = DibBitsOffset(reduced.h);
        if (offset + rows > DibTotalSize(reduced.h)) return -1;
        const auto* base = reinterpret_cast<const uint8_t*>(reduced.h);
        // Rows, two count bytes, then three bytes a colour: a 30 x 20 thumbnail has rows of 32
        // bytes, so 640 + 2 + 768 = 1410 bytes with 256 colours.
        std::vector<uint8_t> out(static_cast<size_t>(rows + 2 + 3 * n));
        std::memcpy(out.data(), base + offset, static_cast<size_t>(rows));
        // Two bytes are needed because 256 does not fit in one: it is stored as 1, 0, and 16
        // colours as 0, 16.
        out[static_cast<size_t>(rows)] = static_cast<uint8_t>(n / 256);
        out[static_cast<size_t>(rows) + 1] = static_cast<uint8_t>(n % 256);
        for (int64_t i = 0; i < n; ++i) {
            // Table entries take four bytes in the packed picture; the fourth is dropped and the
            // order blue, green, red is kept.
            const uint8_t* e = base + 40 + 4 * i;
            uint8_t* o = out.data() + rows + 2 + 3 * i;
            o[0] = e[0];
            o[1] = e[1];
            o[2] = e[2];
        }
        bytes = std::move(out);
        return static_cast<int32_t>(bytes.size());
    } catch (...) {
        return -1;
    }
}

QImage DibToPicture(DibHandle dib)
{
    try {
        if (!IsValidDib(dib)) return {};
        const auto* h = reinterpret_cast<const BitmapInfoHeader*>(dib);
        QImage img(h->biWidth, h->biHeight, QImage::Format_BGR888);
        if (img.isNull()) return {};
        // A new QImage has undefined pixels, so anything the library does not paint comes out
        // black.
        img.fill(Qt::black);
        // Describes the image's own memory without copying it, so `img` must outlive `bm`. The row
        // length is passed along because QImage pads its rows to 4 bytes.
        KavrelBitmap bm{img.width(), img.height(), static_cast<int32_t>(img.bytesPerLine()), img.bits()};
        if (KAVREL(PicIO_DIBtoPicture)(&bm, 0, dib) != 0) return {};
        return img.convertToFormat(QImage::Format_RGB32);
    } catch (...) {
        return {};
    }
}

DibHandle PictureToDib(const QImage& picture)
{
    try {
        if (picture.isNull()) return 0;
        int32_t bits = 24;
        QList<QRgb> table;
        if (picture.format() == QImage::Format_Indexed8 || picture.format() == QImage::Format_Mono ||
            picture.format() == QImage::Format_MonoLSB) {
            table = picture.colorTable();
            // One bit is chosen only for a 1-bit image with at most two colours; an Indexed8 image
            // with two colours stays at 8. An indexed image with an empty table falls back to 24
            // bits.
            if (!table.isEmpty() && table.size() <= 256) bits = table.size() <= 2 && picture.depth() == 1 ? 1 : 8;
        }
        // The pixels are handed over in full colour at every depth; for 1 and 8 bits the palette
        // built below goes with them.
        QImage bgr = picture.convertToFormat(QImage::Format_BGR888);
        if (bgr.isNull()) return 0;
        KavrelBitmap bm{bgr.width(), bgr.height(), static_cast<int32_t>(bgr.bytesPerLine()), bgr.bits()};
        if (bits == 24) return KAVREL(PicIO_DdbToDib)(&bm, 0, 24, 0);
        // The colour table as a logical palette of the library heap.
        const auto n = static_cast<int32_t>(table.size());
        // Four bytes for version and count, then four per colour: 256 colours take 1028 bytes.
        OwnedDib pal(KAVREL(PicIO_DibMalloc)(4 + 4 * n));
        if (!pal.h) return 0;
        auto* lp = reinterpret_cast<KavrelLogPalette*>(pal.h);
        lp->palVersion = 0x300;
        lp->palNumEntries = static_cast<uint16_t>(n);
        KavrelPaletteEntry* e = KavrelPaletteEntries(lp);
        for (int32_t i = 0; i < n; ++i)
            e[i] = {static_cast<uint8_t>(qRed(table[i])), static_cast<uint8_t>(qGreen(table[i])),
                    static_cast<uint8_t>(qBlue(table[i])), 0};
        // The palette is freed only after this call has returned, so the library can read it
        // throughout.
        return KAVREL(PicIO_DdbToDib)(&bm, pal.h, bits, 0);
    } catch (...) {
        return 0;
    }
}

DibHandle PictureToDib24(const QImage& picture)
{
    try {
        OwnedDib dib(PictureToDib(picture));
        if (!dib.h) return 0;
        // The conversion makes a second block, and the first, in the picture's own depth, is freed
        // on return.
        return KAVREL(PicIO_Bmp24)(dib.h);
    } catch (...) {
        return 0;
    }
}

int32_t SavePicBoxPng(PictureBox& box, const std::string& path)
{
    try {
        OwnedDib dib(PictureToDib(box.Picture()));
        if (!dib.h) return -1;
        // The temporary host path lives until the whole expression ends, which keeps its c_str()
        // valid during the save.
        return LibraryResult(KAVREL(PicIO_PngSave)(platform::HostPath(path).c_str(), dib.h));
    } catch (...) {
        return -1;
    }
}

int32_t SavePicBoxJpg(PictureBox& box, const std::string& path, int32_t quality, bool progressive)
{
    try {
        OwnedDib dib(PictureToDib(box.Picture()));
        if (!dib.h) return -1;
        return LibraryResult(
            KAVREL(PicIO_JpgSave)(platform::HostPath(path).c_str(), dib.h, quality, progressive ? 1 : 0));
    } catch (...) {
        return -1;
    }
}

int32_t SavePicBoxPng256(PictureBox& box, const std::string& path)
{
    try {
        OwnedDib dib(PictureToDib(box.Picture()));
        if (!dib.h) return -1;
        // The reduced picture is a separate block, so both are held until the file is written.
        // Only a failure of this step shows the message; other failures just return -1.
        OwnedDib reduced(FaultAtReduction() ? 0 : KAVREL(PicIO_Bmp256)(dib.h));
        if (!reduced.h) {
            platform::MsgBox("256色減色に失敗しました。", platform::vbCritical);
            return -1;
        }
        return LibraryResult(KAVREL(PicIO_PngSave)(platform::HostPath(path).c_str(), reduced.h));
    } catch (...) {
        return -1;
    }
}

int32_t DrawDibToPicBox(PictureBox& box, DibHandle dib)
{
    try {
        if (!IsValidDib(dib)) return 0;
        const auto* h = reinterpret_cast<const BitmapInfoHeader*>(dib);
        // An invalid picture has been turned away by now with the box untouched. From here on the
        // box is cleared and resized, and stays so even if the drawing below fails.
        box.SetPicture(QImage());
        box.Move(box.Left(), box.Top(), h->biWidth, h->biHeight);
        // Only the true-colour branch: every screen here has more than 8 bits per pixel, so
        // the rows go straight onto the box's image and no palette is realised.
        QImage& canvas = box.Canvas();
        QImage bgr(h->biWidth, h->biHeight, QImage::Format_BGR888);
        if (bgr.isNull()) return 0;
        KavrelBitmap bm{bgr.width(), bgr.height(), static_cast<int32_t>(bgr.bytesPerLine()), bgr.bits()};
        if (KAVREL(PicIO_DIBtoPicture)(&bm, 0, dib) != 0) return 0;
        {
            // The inner scope ends the painter, and so its hold on the canvas, before the box is
            // asked to repaint.
            QPainter p(&canvas);
            p.drawImage(0, 0, bgr);
        }
        box.update();
        // A valid header has at least 1 bit per pixel, so this can't be mistaken for the 0 of a
        // failure.
        return h->biBitCount;
    } catch (...) {
        return 0;
    }
}

int32_t DrawDibStretch(PictureBox& box, DibHandle dib, int32_t mode)
{
    try {
        const int32_t w = box.ScaleWidth();
        const int32_t hgt = box.ScaleHeight();
        if (w <= 0 || hgt <= 0 || !dib) return -1;
        const auto* h = reinterpret_cast<const BitmapInfoHeader*>(dib);
        if (h->biWidth <= 0 || h->biHeight <= 0) return -1;
        // The resampled picture is always 24 bits whatever the source's depth, which is why the
        // return value is taken from the source's header.
        OwnedDib dst(KAVREL(PicIO_DibCreate)(w, hgt, 24));
        if (!dst.h) return -1;
        switch (mode) {
        case 0: KAVREL(DibQuickStrech)(dst.h, dib); break;
        case 1: KAVREL(DibStrech)(dst.h, dib); break;
        case 2: KAVREL(DibStrechLine)(dst.h, dib); break;
        default: break; // left blank
        }
        // The shared drawing routine checks the new picture too, so a box side above
        // kMaxPictureSide ends in -1.
        if (DrawDibToPicBox(box, dst.h) == 0) return -1;
        return h->biBitCount;
    } catch (...) {
        return -1;
    }
}

void BltDibToDC(QPainter& dc, int32_t x, int32_t y, int32_t w, int32_t h, DibHandle dib, int32_t sx, int32_t sy)
{
    try {
        if (w <= 0 || h <= 0) return;
        // The part is first cut into a block of its own, so only w x h pixels are converted to a
        // QImage, not the whole source. Any failure leaves `dc` undrawn and is not reported.
        OwnedDib part(KAVREL(PicIO_DibCreate)(w, h, 24));
        if (!part.h || KAVREL(PicIO_DibBlt)(part.h, 0, 0, w, h, dib, sx, sy) != 0) return;
        const QImage rows = DibToPicture(part.h);
        if (!rows.isNull()) dc.drawImage(x, y, rows);
    } catch (...) {
    }
}

#ifdef KAVREL_TEST_HOOKS
void picio_test::FailNextReduction() { g_failNextReduction = true; }
#endif
