#include "ClipboardTransfer.h"

#include "Clipboard.h"
#include "DevBitmap.h"
#include "Dib.h"
#include "JpegStore.h"
#include "LibraryBinding.h"
#include "modPicIO.h"
#include "modPicLoad.h"
#include "ReadMemory.h"

#include <QByteArray>

#include <cstring>
#include <limits>
#include <optional>
#include <vector>

int32_t ClipboardPutDib(DibHandle dib)
{
    const int64_t size = DibTotalSize(dib);
    if (size <= 0 || size > std::numeric_limits<int32_t>::max()) return 0;
    if (!platform::PutDibOnClipboard(reinterpret_cast<const uint8_t*>(dib), size_t(size))) return 0;
    return int32_t(size);
}

DibHandle ClipboardGetDib()
{
    if (platform::ClipboardOffersDib()) return ClipboardReadFormat(kCfDib);
    if (platform::ClipboardOffersImage()) return ClipboardReadFormat(kCfBitmap);
    return 0;
}

DibHandle ClipboardReadFormat(int32_t format)
{
    try {
        if (format == kCfDib) {
            std::vector<uint8_t> bytes;
            if (!platform::ClipboardDib(bytes)) return 0;
            // The block is untrusted: the header must be usable and the whole picture it
            // describes must lie within the bytes offered.
            if (bytes.size() < 40 || bytes.size() > size_t(std::numeric_limits<int32_t>::max())) return 0;
            const DibHandle dib = KAVREL(PicIO_DibMalloc)(int32_t(bytes.size()));
            if (!dib) return 0;
            std::memcpy(reinterpret_cast<void*>(dib), bytes.data(), bytes.size());
            if (IsValidDib(dib) && DibTotalSize(dib) <= int64_t(bytes.size())) return dib;
            KAVREL(PicIO_DibFree)(dib);
            return 0;
        }
        if (format == kCfBitmap) {
            QImage image;
            std::vector<uint8_t> bytes;
            std::string type;
            if (platform::ClipboardImageBytes(bytes, type)) {
                // Qt decodes a JPEG through libjpeg, which fills its store of every coefficient of
                // a progressive file, or one whose scans are not interleaved, before the first
                // row: the store and the decoded image (4 bytes a pixel) are weighed first, as
                // a file's read is, and a picture the process cannot hold is never begun.
                // They are reserved beside the other reads in flight while Qt decodes.
                int64_t w = 0, h = 0, store = 0;
                std::optional<ReadReservation> memory;
                if (type == "image/jpeg") {
                    if (!kavrel::JpegBytesHeader(bytes.data(), bytes.size(), w, h, store)) return 0;
                    memory.emplace(PictureReadBytes(w, h, store + w * h));
                    if (!memory->Held()) return 0;
                }
                image = QImage::fromData(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
            } else {
                image = platform::ClipboardImage();
            }
            if (image.isNull()) return 0;
            const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
            if (bgr.isNull()) return 0;
            KavrelBitmap bitmap{bgr.width(), bgr.height(), int32_t(bgr.bytesPerLine()), const_cast<uint8_t*>(bgr.constBits())};
            return KAVREL(PicIO_DdbToDib)(&bitmap, 0, 24, 0);
        }
    } catch (const platform::KavrelBindError&) {
    }
    return 0;
}
