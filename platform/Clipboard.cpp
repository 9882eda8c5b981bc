/*
 * Moves packed DIBs and images between byte buffers and Qt's clipboard. Writing wraps the DIB in a
 * 14-byte BMP file header, and reading checks the header's first two bytes and strips it again.
 * Readers fetch the current offer afresh on each call and treat a missing application like an
 * empty clipboard, so they keep no state between calls.
 */
#include "Clipboard.h"

#include <QBuffer>
#include <QImageReader>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstring>

namespace platform {

namespace {

QClipboard* Board()
{
    // The cast also gives null for a plain QCoreApplication, which has no clipboard to ask.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

const QMimeData* Offer()
{
    QClipboard* board = Board();
    return board ? board->mimeData() : nullptr;
}

// The top byte is widened first, since 0x80 or more shifted by 24 would not fit a signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

void PutLe32(char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = char(v >> (8 * i));
}

} // namespace

bool PutDibOnClipboard(const uint8_t* dib, size_t bytes)
{
    QClipboard* board = Board();
    // The upper bound keeps 14 + bytes within the int that sizes the QByteArray.
    if (!board || !dib || bytes < 40 || bytes > 0x7FFFFFFFu - 14) return false;
    const uint32_t clrUsed = Le32(dib + 32);
    const uint16_t bitCount = uint16_t(dib[14] | dib[15] << 8);
    // With 8 bits and no count set, 256 colours put the pixels at 14 + 40 + 1024 = 1078. 64-bit
    // sums keep a huge count from wrapping before the clamp below.
    const uint64_t colors = clrUsed ? clrUsed : (bitCount <= 8 ? uint64_t{1} << bitCount : 0);
    const uint64_t offBits = 14 + uint64_t{Le32(dib)} + 4 * colors;

    QByteArray file(int(14 + bytes), '\0');
    char* f = file.data();
    f[0] = 'B';
    f[1] = 'M';
    PutLe32(f + 2, uint32_t(14 + bytes));
    PutLe32(f + 10, offBits <= 14 + bytes ? uint32_t(offBits) : uint32_t(14 + bytes));
    std::memcpy(f + 14, dib, bytes);

    auto* mime = new QMimeData;
    mime->setData(kDibMimeType, file);
    QImage image;
    if (image.loadFromData(file, "BMP")) mime->setImageData(image);
    // The clipboard takes ownership of mime, so it is not deleted here.
    board->setMimeData(mime);
    return true;
}

bool ClipboardOffersDib()
{
    const QMimeData* m = Offer();
    return m && m->hasFormat(kDibMimeType);
}

namespace {

// The image form ClipboardImageBytes reads; empty when there is none.
QString ImageForm(const QMimeData* m)
{
    if (!m) return {};
    const QStringList formats = m->formats();
    if (formats.contains("image/png")) return "image/png";
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    for (const QString& f : formats)
        if (f.startsWith("image/") && f != kDibMimeType && readable.contains(f.toLatin1())) return f;
    return {};
}

} // namespace

bool ClipboardOffersImage()
{
    const QMimeData* m = Offer();
    return m && (m->hasImage() || !ImageForm(m).isEmpty());
}

bool ClipboardImageBytes(std::vector<uint8_t>& out, std::string& mimeType)
{
    const QMimeData* m = Offer();
    const QString form = ImageForm(m);
    // A null offer also ends here, because ImageForm returns an empty form for it.
    if (form.isEmpty()) return false;
    const QByteArray bytes = m->data(form);
    if (bytes.isEmpty()) return false;
    out.assign(reinterpret_cast<const uint8_t*>(bytes.constData()), reinterpret_cast<const uint8_t*>(bytes.constData()) + bytes.size());
    mimeType = form.toStdString();
    return true;
}

bool ClipboardDib(std::vector<uint8_t>& out)
{
    const QMimeData* m = Offer();
    if (!m || !m->hasFormat(kDibMimeType)) return false;
    const QByteArray file = m->data(kDibMimeType);
    // Exactly 14 bytes pass and leave out empty, so callers must check the size before reading a
    // DIB header.
    if (file.size() < 14 || file[0] != 'B' || file[1] != 'M') return false;
    out.assign(reinterpret_cast<const uint8_t*>(file.constData()) + 14,
               reinterpret_cast<const uint8_t*>(file.constData()) + file.size());
    return true;
}

QImage ClipboardImage()
{
    const QMimeData* m = Offer();
    if (!m || !m->hasImage()) return {};
    return qvariant_cast<QImage>(m->imageData());
}

} // namespace platform
